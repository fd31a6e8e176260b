/*
 * Paints checkable palette buttons from bitmap strips, with the text, the icon or both.
 * PaletteButtonSkin loads the caps and the middle piece once and can serve many buttons; a strip
 * holds one band per state, stacked from top to bottom. PaletteButton tracks hover and press,
 * turns them into a state number and hands that to the skin. The skin must be set before the icon,
 * because setIcon composes the icon over the skin's background and does nothing without one.
 */
#include "tessaro/palettes/PaletteButton.h"

#include <algorithm>
#include <cstring>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "imaging/XpBitmap.h"
#include "tessaro/controls/ControlImages.h"

namespace {

// Composes the bitmap over the face colour, which settles its transparency once for all later
// painting. If the bitmap cannot be loaded, the part is left as it was.
void LoadPart(uint32_t id, const QColor& face, XpPixmapBgrBitmap& part)
{
    const std::unique_ptr<XpPixmapBase> bitmap = tessaroLoadBitmap(id);
    const XpPlaneBase* plane = bitmap ? bitmap->GetPlane(0) : nullptr;
    if (plane)
        tessaroComposeImage(*bitmap, 0, plane->GetWidth(), plane->GetHeight(), face, 255, part);
}

int32_t BandHeight(const XpPixmapBgrBitmap& part) { return part.GetHeight() / PaletteButtonSkin::kStates; }

} // namespace

// --- PaletteButtonSkin --------------------------------------------------------

PaletteButtonSkin::PaletteButtonSkin(const QColor& face) : m_face(face)
{
    LoadPart(kLeftCap, face, m_leftCap);
    LoadPart(kMiddle, face, m_middle);
    LoadPart(kRightCap, face, m_rightCap);
}

// Copies the band of one state, which starts at row state * band; a part without an image is
// skipped, and the rest of the button is still drawn.
void PaletteButtonSkin::drawPart(QPainter& painter, const XpPixmapBgrBitmap& part, int32_t x, int32_t y, int32_t state)
{
    const QImage image = tessaroImageOf(part);
    if (image.isNull())
        return;
    const int32_t band = BandHeight(part);
    painter.drawImage(QPoint(x, y), image, QRect(0, state * band, part.GetWidth(), band));
}

void PaletteButtonSkin::paint(QPainter& painter, const QRect& rect, int32_t state, const QString& text,
                              const XpPixmapBgrBitmap* iconStrip) const
{
    if (rect.isEmpty())
        return;
    // Keeps the band inside the strip whatever number the caller passes.
    state = std::clamp(state, 0, kStates - 1);
    // In the device pixels of the painter's screen, so that the caption
    // stays sharp at twice the scale.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A button of 100 by 24 at a ratio of 2 gets 200 by 48 pixels, while the painter on the canvas
    // goes on counting in 100 by 24.
    QImage canvas(rect.size() * ratio, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(m_face);
    QPainter p(&canvas);
    p.setFont(painter.font());
    drawPart(p, m_leftCap, 0, 0, state);
    // Repeats the middle piece from column 2 to width - 3, that is 2 to 97 on a button 100 wide.
    // The right cap is drawn afterwards because it has to lie on top.
    for (int32_t x = 2; x <= rect.width() - 3; ++x)
        drawPart(p, m_middle, x, 0, state);
    drawPart(p, m_rightCap, rect.width() - m_rightCap.GetWidth(), 0, state);

    QRect textRect(0, 0, rect.width(), rect.height());
    if (iconStrip && iconStrip->GetData()) {
        const int32_t iconHeight = iconStrip->GetHeight() / kStates;
        drawPart(p, *iconStrip, 4, (rect.height() - iconHeight) / 2, state);
        // An icon 16 wide takes columns 4 to 19; the text starts at 16 + 7 + 3 = 26 once the
        // margin below is added.
        textRect.setLeft(iconStrip->GetWidth() + 7);
    }
    textRect.adjust(3, 3, -3, -3);
    p.setPen(state == 3 ? QColor(200, 200, 200) : QColor(0, 0, 0));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    // Painting on the canvas has to end before the canvas itself is drawn as an image.
    p.end();
    painter.drawImage(rect.topLeft(), canvas);
}

// Builds one picture of the icon per state, each over the background the button has in that state,
// so that painting needs no blending. It takes 32-bit icons with a size above zero and returns
// false for others or when the strip cannot be allocated. Of buttonRect just the height matters.
bool PaletteButtonSkin::makeIconStrip(XpPixmapBgrBitmap& strip, const XpPixmapBase& icon, const QRect& buttonRect) const
{
    const XpPlaneBase* plane = icon.GetPlane(0);
    if (!plane || plane->GetBitsPerPixel() != 32 || plane->GetWidth() <= 0 || plane->GetHeight() <= 0)
        return false;
    const int32_t w = plane->GetWidth();
    const int32_t h = plane->GetHeight();
    if (strip.Allocate(w, h * kStates) != XP_OK)
        return false;
    // The face colour remains where the middle piece has no row to offer, or where it failed to
    // load.
    fillPixmapBGR24(strip, uint8_t(m_face.red()), uint8_t(m_face.green()), uint8_t(m_face.blue()));
    // Centres the icon: 16 rows in a height of 24 give a shift of 4, so icon row 0 lies over band
    // row 4. For an icon taller than the button the shift is negative, and the rows outside the
    // band are passed over.
    const int32_t shift = (buttonRect.height() - h) / 2;
    const int32_t band = BandHeight(m_middle);
    for (int32_t s = 0; s < kStates; ++s) {
        // The button's own background of that state under the icon: the
        // middle band's first column, at the rows the icon covers.
        if (m_middle.GetData())
            for (int32_t r = 0; r < h; ++r) {
                const int32_t source = r + shift;
                if (source < 0 || source >= band)
                    continue;
                const auto* from = reinterpret_cast<const uint8_t*>(m_middle.GetPixelRow(s * band + source));
                auto* to = reinterpret_cast<uint8_t*>(strip.GetPixelRow(s * h + r));
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(to + size_t(x) * 3, from, 3);
            }
        // State 3 is the disabled one, so its icon is blended in weakly, at 64.
        if (s == 3)
            blendBGRAOntoBGR24WithOpacity(strip, 0, s * h, w, h, icon, 0, 0, 64);
        else
            blendBGRAOntoBGR24(strip, 0, s * h, w, h, icon, 0, 0);
    }
    return true;
}

// --- PaletteButton ------------------------------------------------------------

PaletteButton::PaletteButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    refreshToolTip();
}

// The skin is borrowed and must live as long as the button may paint. An icon composed with an
// earlier skin is not rebuilt, so setIcon has to be called again after a change.
void PaletteButton::setSkin(const PaletteButtonSkin* skin)
{
    m_skin = skin;
    update();
}

void PaletteButton::setIcon(uint32_t bitmapId)
{
    if (!m_skin || bitmapId == 0)
        return;
    const std::unique_ptr<XpPixmapBase> icon = tessaroLoadBitmap(bitmapId);
    if (!icon)
        return;
    // Composed in a strip of its own first, so that an icon of the wrong format leaves the present
    // one in place.
    XpPixmapBgrBitmap strip;
    // The height of 24 matches sizeHint; the background behind the icon would be out of line on a
    // button of another height.
    if (m_skin->makeIconStrip(strip, *icon, QRect(0, 0, 16, 24))) {
        m_iconStrip.Release();
        m_iconStrip.Allocate(strip.GetWidth(), strip.GetHeight());
        for (int32_t y = 0; y < strip.GetHeight(); ++y)
            std::memcpy(m_iconStrip.GetPixelRow(y), strip.GetPixelRow(y), size_t(strip.GetWidth()) * 3);
        update();
    }
}

void PaletteButton::setDisplayMode(int32_t mode)
{
    m_displayMode = std::clamp(mode, 0, 2);
    refreshToolTip();
    update();
}

void PaletteButton::refreshToolTip()
{
    // Icon-only buttons tell their text as a tip.
    setToolTip(m_displayMode == iconOnly ? text() : QString());
}

// Picks the band: 0 at rest, 1 under the pointer, 2 checked or pressed, 3 disabled, 4 checked or
// pressed under the pointer. Disabled outweighs the others, so a checked button shows 3 while it
// is disabled.
int32_t PaletteButton::drawingState() const
{
    if (!isEnabled())
        return 3;
    if (isChecked() || m_pressed)
        return m_hover ? 4 : 2;
    return m_hover ? 1 : 0;
}

QSize PaletteButton::sizeHint() const { return QSize(100, 24); }

void PaletteButton::paintEvent(QPaintEvent*)
{
    if (!m_skin)
        return;
    QPainter painter(this);
    painter.setFont(font());
    const QString shownText = m_displayMode == iconOnly ? QString() : text();
    const XpPixmapBgrBitmap* icon = m_displayMode == textOnly ? nullptr : &m_iconStrip;
    m_skin->paint(painter, rect(), drawingState(), shownText, icon);
}

void PaletteButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void PaletteButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        // Cleared before the base class sees the release, since that may emit clicked, and a slot
        // should find the press already over.
        m_pressed = false;
        update();
        refreshToolTip();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void PaletteButton::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held, Qt goes on sending moves from outside the widget, so hover is judged
    // by the position and not by the arrival of the event.
    const bool hover = rect().contains(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void PaletteButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaletteButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PaletteButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The state number depends on being enabled, so the button has to be drawn anew.
    if (event->type() == QEvent::EnabledChange)
        update();
}

bool PaletteButton::event(QEvent* event)
{
    // The tip follows the text as it is when the tip is asked for.
    if (event->type() == QEvent::ToolTip) {
        refreshToolTip();
        // Where the text is already on the button, the event ends here and no tip is looked for.
        if (m_displayMode != iconOnly)
            return true;
    }
    return QAbstractButton::event(event);
}
