/*
 * A button that shows one bitmap in a Windows-style frame. The image is composed twice when it is
 * set, at full and at reduced opacity; painting picks one by the enabled state and centres it.
 */
#include "tessaro/controls/GrayButton.h"

#include <QPainter>
#include <qdrawutil.h>

#include "tessaro/controls/ControlImages.h"

namespace {

constexpr int32_t kFrame = 6; // the frame's share of the button's size
constexpr int32_t kDisabledOpacity = 128;

} // namespace

GrayButton::GrayButton(QWidget* parent) : QAbstractButton(parent) {}

void GrayButton::setImage(uint32_t bitmapId)
{
    // A bitmap that fails to load leaves the old images and size in place.
    const std::unique_ptr<XpPixmapBase> bitmap = tessaroLoadBitmap(bitmapId);
    if (!bitmap)
        return;
    // The face colour is baked into the images, so a palette changed later reaches them only
    // through another setImage.
    const QColor face = palette().color(QPalette::Button);
    const int32_t w = bitmap->GetWidth();
    const int32_t h = bitmap->GetHeight();
    tessaroComposeImage(*bitmap, 0, w, h, face, 255, m_normal);
    tessaroComposeImage(*bitmap, 0, w, h, face, kDisabledOpacity, m_disabled);
    resize(m_normal.GetWidth() + kFrame, m_normal.GetHeight() + kFrame);
    updateGeometry();
    update();
}

void GrayButton::setCheck(bool checked)
{
    m_checked = checked;
    update();
}

QSize GrayButton::sizeHint() const
{
    return QSize(m_normal.GetWidth() + kFrame, m_normal.GetHeight() + kFrame);
}

void GrayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    const XpPixmapBgrBitmap* image = &m_normal;
    int32_t shift = 0;
    if (!isEnabled()) {
        // A flat frame round the face.
        painter.fillRect(r, palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        image = &m_disabled;
    } else {
        // m_checked is kept apart from Qt's own checked state; either one holds the button down.
        const bool pushed = isDown() || isChecked() || m_checked;
        const QBrush face = palette().brush(QPalette::Button);
        qDrawWinButton(&painter, r, palette(), pushed, &face);
        shift = pushed ? 1 : 0;
    }
    const QImage shown = tessaroImageOf(*image);
    if (shown.isNull())
        return;
    // A 24-pixel image in a 30-pixel button starts at 3, or at 4 when pushed, so it moves with the
    // face.
    painter.drawImage(QPoint(shift + (r.width() - shown.width()) / 2, shift + (r.height() - shown.height()) / 2),
                      shown);
}
