/*
 * Draws the panels and the toggle button from bitmaps and system colours. A toggle holds one
 * StateImage per look; each mouse, enable or toggle event calls refreshState, which picks the look
 * from the current state and repaints only if it differs from the one displayed. PlPixmapPanel
 * then paints background, frame and pixmap in that order. Pixmaps are shared between looks and
 * compared by pointer.
 */
#include "pellora/common/PlPanels.h"

#include <memory>

#include "pellora/common/PlBitmapFolder.h"
#include "pellora/common/PlSystemColors.h"
#include "uikit/LfControlPainter.h"

namespace pellora {

// --- Bitmaps -------------------------------------------------------------------

bool StateImage::operator==(const StateImage& other) const
{
    if (pixmap.get() != other.pixmap.get() || offset != other.offset || framed != other.framed)
        return false;
    // The colours are not drawn without a frame, so a difference in them alone must not cause a
    // repaint.
    return !framed || (frameColour == other.frameColour && fillColour == other.fillColour);
}

XpSharedPtr<XpPixmapBase> loadButtonBitmap(const XpString& name)
{
    std::unique_ptr<XpPixmapBase> loaded = loadTileBitmap(name);
    if (!loaded)
        return XpSharedPtr<XpPixmapBase>();
    // A bitmap that already has alpha is handed over as it is, ownership included. A BGR one is
    // converted below, and any other format gives null.
    if (dynamic_cast<XpPixmapBgraBitmap*>(loaded.get()))
        return XpSharedPtr<XpPixmapBase>(loaded.release());
    auto* bgr = dynamic_cast<XpPixmapBgrBitmap*>(loaded.get());
    if (!bgr)
        return XpSharedPtr<XpPixmapBase>();
    auto* bgra = new XpPixmapBgraBitmap;
    // The shared pointer takes ownership before Allocate, so the early return on failure frees the
    // bitmap.
    XpSharedPtr<XpPixmapBase> result(bgra);
    if (bgra->Allocate(bgr->GetWidth(), bgr->GetHeight()) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    for (int32_t y = 0; y < bgr->GetHeight(); ++y) {
        const auto* from = bgr->GetPixelRow(y);
        auto* to = bgra->GetPixelRow(y);
        // The source has no alpha, so every pixel becomes fully opaque.
        for (int32_t x = 0; x < bgr->GetWidth(); ++x)
            to[x] = {{}, from[x].blue, from[x].green, from[x].red, 255};
    }
    return result;
}

// Returns null for a null, empty or non-BGRA pixmap. The result is a new bitmap; the source is
// shared by the other looks and must not change.
XpSharedPtr<XpPixmapBase> makeDisabledImage(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    auto* source = dynamic_cast<XpPixmapBgraBitmap*>(pixmap.get());
    if (!source || source->GetWidth() <= 0 || source->GetHeight() <= 0)
        return XpSharedPtr<XpPixmapBase>();
    auto* grey = new XpPixmapBgraBitmap;
    XpSharedPtr<XpPixmapBase> result(grey);
    if (grey->Allocate(source->GetWidth(), source->GetHeight()) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    for (int32_t y = 0; y < source->GetHeight(); ++y) {
        const auto* from = source->GetPixelRow(y);
        auto* to = grey->GetPixelRow(y);
        for (int32_t x = 0; x < source->GetWidth(); ++x) {
            const int32_t level = static_cast<int32_t>(0.3 * from[x].red + 0.59 * from[x].green + 0.11 * from[x].blue);
            // Halving and adding 127 keeps the grey between 127 and 254, which looks washed out.
            // Pure red (255, 0, 0) has level 76 and is shown as 76 / 2 + 127 = 165; black becomes
            // 127. Alpha is kept, so the shape stays.
            const auto shown = static_cast<uint8_t>(level / 2 + 127);
            to[x] = {{}, shown, shown, shown, from[x].alpha};
        }
    }
    return result;
}

// --- PlColorPanel --------------------------------------------------------------

PlColorPanel::PlColorPanel(const XpColor* shared) : m_colour(shared ? shared : &m_ownColour) {}

// Here m_colour points to the panel's own copy. The other constructor points to the caller's
// colour, which must outlive the panel and whose changes show at the next paint.
PlColorPanel::PlColorPanel(const XpColor& colour) : m_ownColour(colour), m_colour(&m_ownColour) {}

// The target is held weakly: if that view is gone, the click moves no focus.
void PlColorPanel::giveFocus()
{
    if (XpSharedPtr<LfView> target = m_focusTarget.lock())
        target->setFocus();
}

// The base handler runs first, so the target has the last word on the focus. The right and middle
// buttons work the same way.
void PlColorPanel::onLeftDown(LfMouseMessage& message)
{
    LfPanel::onLeftDown(message);
    giveFocus();
}

void PlColorPanel::onRightDown(LfMouseMessage& message)
{
    LfPanel::onRightDown(message);
    giveFocus();
}

void PlColorPanel::onMiddleDown(LfMouseMessage& message)
{
    LfPanel::onMiddleDown(message);
    giveFocus();
}

void PlColorPanel::paintContents(LfPainter* painter)
{
    if (auto* own = dynamic_cast<LfControlPainter*>(painter))
        own->fillAll(colour());
}

// --- PlPixmapPanel -------------------------------------------------------------

PlPixmapPanel::PlPixmapPanel(bool transparent) : PlColorPanel(&systemColors().buttonFace)
{
    setTransparent(transparent);
    setDoubleBuffered(true);
}

// A fixed size leaves out the margins, but the insets are added in both cases. Without a pixmap 22
// by 22 is assumed: with margins of 2 on each side that makes 26 by 26 before insets.
XpSize PlPixmapPanel::contentSize()
{
    XpSize size = m_fixedSize;
    if (!m_useFixedSize) {
        const XpPixmapBase* pixmap = m_displayed.pixmap.get();
        size = pixmap ? XpSize(pixmap->GetWidth(), pixmap->GetHeight()) : XpSize(22, 22);
        size.x += m_margins.left + m_margins.right;
        size.y += m_margins.top + m_margins.bottom;
    }
    const XpRect in = insets();
    return XpSize(size.x + in.left + in.right, size.y + in.top + in.bottom);
}

void PlPixmapPanel::paintContents(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own)
        return;
    if (!isTransparent())
        own->fillAll(colour());
    const XpRect client = clientRect();
    if (m_displayed.framed) {
        // The fill stays one pixel inside the client area, leaving the edge to the frame drawn
        // after it.
        own->fillRect(XpRect(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1),
                      m_displayed.fillColour);
        own->frameRoundedRect(client, m_displayed.frameColour);
    }
    if (const XpPixmapBase* pixmap = m_displayed.pixmap.get()) {
        const int32_t w = pixmap->GetWidth();
        const int32_t h = pixmap->GetHeight();
        // Centres the pixmap and then applies the look's offset: a client from 0 to 40, a pixmap
        // 16 wide and an offset of -1 give x = 20 - 1 - 8 = 11.
        const int32_t x = (client.left + client.right) / 2 + m_displayed.offset.x - w / 2;
        const int32_t y = (client.top + client.bottom) / 2 + m_displayed.offset.y - h / 2;
        own->drawPixmap(*pixmap, x, y, w, h, 0, 0, w, h, 255);
    }
}

// --- PlToggleControl -----------------------------------------------------------

PlToggleControl::PlToggleControl() : PlPixmapPanel(false)
{
    setTrackMouseHover(true);
    const XpColor frame(77, 77, 77);
    m_images[Normal] = {{}, XpPoint(0, 0), false, frame, XpColor(224, 224, 224)};
    // The offsets nudge the picture sideways, one pixel left on hover and one right when on or
    // pressed. Normal and Disabled have no frame, so their colours are not used.
    m_images[Hover] = {{}, XpPoint(-1, 0), true, frame, XpColor(224, 224, 224)};
    m_images[On] = {{}, XpPoint(1, 0), true, frame, XpColor(240, 240, 240)};
    m_images[Pressed] = {{}, XpPoint(1, 0), true, frame, XpColor(255, 255, 255)};
    m_images[Disabled] = {{}, XpPoint(0, 0), false, frame, XpColor(224, 224, 224)};
    setDisplayedImage(m_images[Normal]);
    // Keeps the picture in step when toggled is changed from code and not by a click.
    toggled.changeLinks().add(LfDelegate<PlToggleControl, bool, &PlToggleControl::refreshOnToggle>(this));
}

// A failed load leaves every look without a pixmap, as makeDisabledImage returns null for null;
// frames are still drawn.
void PlToggleControl::loadPixmap(const XpString& name)
{
    const XpSharedPtr<XpPixmapBase> pixmap = loadButtonBitmap(name);
    for (Look look : {Normal, Hover, On, Pressed})
        m_images[look].pixmap = pixmap;
    m_images[Disabled].pixmap = makeDisabledImage(pixmap);
    refreshState();
}

// The order of the tests is the priority: disabled, then pressed, then hover, then the toggle
// state. A toggled button under the mouse uses the Pressed look, so it differs from both plain
// hover and plain on.
const StateImage& PlToggleControl::currentImage() const
{
    if (!isEnabled())
        return m_images[Disabled];
    if (pressedButtons() == LF_BUTTON_LEFT)
        return m_images[Pressed];
    if (m_hover)
        return m_images[toggled.get() ? Pressed : Hover];
    return m_images[toggled.get() ? On : Normal];
}

void PlToggleControl::refreshState()
{
    const StateImage& wanted = currentImage();
    // Mouse moves arrive constantly, so an unchanged look must not invalidate the panel.
    if (wanted == displayedImage())
        return;
    setDisplayedImage(wanted);
    invalidate();
}

// The base call comes first because currentImage reads isEnabled().
void PlToggleControl::setEnabled(bool enabled)
{
    PlPixmapPanel::setEnabled(enabled);
    refreshState();
}

void PlToggleControl::onLeftDown(LfMouseMessage& message)
{
    refreshState();
    PlPixmapPanel::onLeftDown(message);
}

void PlToggleControl::onLeftUp(LfMouseMessage& message)
{
    refreshState();
    if (!isEnabled())
        return;
    // onClicked runs before the event, and toggled is read after it, so listeners receive any
    // change that onClicked made. A disabled button has returned by now and fires nothing.
    onClicked();
    clicked.fire(toggled.get());
    message.handled = true;
}

void PlToggleControl::onMouseMove(LfMouseMessage&)
{
    refreshState();
}

void PlToggleControl::onMouseEnter()
{
    // m_hover must change before the refresh, which reads it to choose the look.
    m_hover = true;
    refreshState();
}

void PlToggleControl::onMouseLeave()
{
    m_hover = false;
    refreshState();
}

// --- PlText --------------------------------------------------------------------

PlText::PlText(const XpString& text, int32_t fontFlags, uint32_t alignment, const XpColor* textColour,
               const XpRect& margins, bool transparent, const XpColor* backgroundColour)
    : LfText(text, fontFlags, alignment, textColour ? *textColour : XpColor(0, 0, 0), margins, transparent,
             backgroundColour ? *backgroundColour : XpColor(255, 255, 255))
    , m_textColour(textColour ? textColour : &systemColors().windowText)
    , m_backgroundColour(backgroundColour ? backgroundColour : &systemColors().buttonFace)
{
}

} // namespace pellora
