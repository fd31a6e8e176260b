/*
 * A button drawn from four images: normal, pressed, disabled and hover, in that order. The setters
 * store bitmap ids and mark them as not loaded; loadImages does the work on reloadImages or at the
 * next paint. The mouse handlers keep m_pressed and m_hover, from which lookIndex picks the image
 * to show.
 */
#include "tessaro/controls/PixmapButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "tessaro/controls/ControlImages.h"

PixmapButton::PixmapButton(QWidget* parent) : QAbstractButton(parent)
{
    setMouseTracking(true);
    // Only the images show: no background is filled behind them.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PixmapButton::~PixmapButton() = default;

void PixmapButton::setBitmapStrip(uint32_t id)
{
    m_stripId = id;
    m_needsLoading = true;
}

void PixmapButton::setBitmaps(uint32_t normal, uint32_t pressed, uint32_t disabled, uint32_t hover)
{
    m_imageIds = {normal, pressed, disabled, hover};
    // loadImages prefers a strip whenever its id is not 0, so an earlier one has to be cleared.
    m_stripId = 0;
    m_needsLoading = true;
}

void PixmapButton::reloadImages()
{
    // Without a native window yet, loading and resizing wait for showEvent, which calls this
    // again.
    if (!testAttribute(Qt::WA_WState_Created)) {
        m_loadWhenShown = true;
        return;
    }
    loadImages();
    if (const XpPixmapBgrBitmap& normal = normalImage(); normal.GetData()) {
        resize(normal.GetWidth(), normal.GetHeight());
        updateGeometry();
    }
    update();
}

QColor PixmapButton::faceColor() const { return palette().color(QPalette::Button); }

bool PixmapButton::composeStrip(uint32_t id, int32_t count, XpPixmapBgrBitmap* images) const
{
    const std::unique_ptr<XpPixmapBase> strip = tessaroLoadBitmap(id);
    if (!strip || count <= 0)
        return false;
    // The images lie one below another in equal heights: a strip of 82 rows with a count of 4
    // gives 20 each, from rows 0, 20, 40 and 60, and the last 2 rows are not used. The images
    // array must have room for count entries.
    const int32_t h = strip->GetHeight() / count;
    if (h <= 0)
        return false;
    for (int32_t i = 0; i < count; ++i)
        tessaroComposeImage(*strip, i * h, strip->GetWidth(), h, faceColor(), 255, images[i]);
    return true;
}

void PixmapButton::loadImages()
{
    if (!m_needsLoading)
        return;
    if (m_stripId != 0) {
        composeStrip(m_stripId, 4, m_images.data());
    } else {
        for (size_t i = 0; i < 4; ++i) {
            // An id of 0 leaves that image as it is.
            if (m_imageIds[i] == 0)
                continue;
            if (const std::unique_ptr<XpPixmapBase> bitmap = tessaroLoadBitmap(m_imageIds[i]))
                tessaroComposeImage(*bitmap, 0, bitmap->GetWidth(), bitmap->GetHeight(), faceColor(), 255,
                                    m_images[i]);
        }
    }
    // Cleared even when a bitmap failed to load, or each paint would try the files again.
    m_needsLoading = false;
}

int32_t PixmapButton::lookIndex() const
{
    // The flags can be set together, so the order decides: disabled wins over pressed, and pressed
    // over hover.
    if (!isEnabled())
        return 2;
    if (m_pressed)
        return 1;
    if (m_hover)
        return 3;
    return 0;
}

const XpPixmapBgrBitmap& PixmapButton::shownImage() const { return m_images[size_t(lookIndex())]; }

const XpPixmapBgrBitmap& PixmapButton::normalImage() const { return m_images[0]; }

QSize PixmapButton::sizeHint() const
{
    const XpPixmapBgrBitmap& normal = normalImage();
    return normal.GetData() ? QSize(normal.GetWidth(), normal.GetHeight()) : QSize(16, 16);
}

void PixmapButton::paintEvent(QPaintEvent*)
{
    loadImages();
    const QImage shown = tessaroImageOf(shownImage());
    if (shown.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), shown);
}

void PixmapButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void PixmapButton::onButtonUp(const QPoint&)
{
    if (m_pressed) {
        m_pressed = false;
        update();
    }
}

void PixmapButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Runs before QAbstractButton's handler, which emits clicked, so that slots find the look
    // already updated.
    if (event->button() == Qt::LeftButton)
        onButtonUp(event->position().toPoint());
    QAbstractButton::mouseReleaseEvent(event);
}

void PixmapButton::mouseMoveEvent(QMouseEvent* event)
{
    const bool hover = rect().contains(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void PixmapButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PixmapButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    if (m_loadWhenShown) {
        m_loadWhenShown = false;
        reloadImages();
    }
}
