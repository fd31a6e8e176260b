/*
 * Shows a small overview of the pane's image with a red frame around the part now visible, and
 * scrolls the pane when that frame is dragged. Pane coordinates become window coordinates through
 * m_scale and m_margin in visibleRect(), which both painting and the hit test use, so the frame
 * drawn is the frame that can be grabbed. A drag runs from onLeftDown through onMouseMove to
 * onLeftUp, with m_dragging, m_pressPoint and m_scrolled as its state.
 */
#include "pellora/preview/NavigationWindow.h"

#include <cmath>

#include "base/XpThread.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfMenu.h"

namespace pellora {

NavigationWindow::NavigationWindow(Pane* pane) : m_pane(pane) {}

XpRect NavigationWindow::visibleRect() const
{
    if (!m_pane)
        return XpRect();
    const XpFpuRoundingGuard nearest;
    const XpPoint at = m_pane->scrollPosition();
    const double zoom = m_pane->zoomRatio();
    const XpSize client = m_pane->clientSize();
    // The client size is in screen pixels, so dividing by the zoom gives image pixels: 800 at a
    // zoom of 0.5 covers 1600. With a scroll position of 1000, a scale of 0.1 and a margin of 2,
    // the frame then runs from 102 to 262.
    const int32_t w = zoom > 0 ? static_cast<int32_t>(client.x / zoom) : 0;
    const int32_t h = zoom > 0 ? static_cast<int32_t>(client.y / zoom) : 0;
    auto scaled = [this](int32_t v) { return static_cast<int32_t>(v * m_scale) + m_margin; };
    return XpRect(scaled(at.x), scaled(at.y), scaled(at.x + w), scaled(at.y + h));
}

void NavigationWindow::handleMessage(LfMessage& message)
{
    if (message.handled)
        return;
    LfPanel::handleMessage(message);
}

void NavigationWindow::onLeftDown(LfMouseMessage& message)
{
    m_pressPoint = XpPoint(message.x, message.y);
    m_scrolled = XpPoint(0, 0);
    setFocus();
    const XpRect shown = visibleRect();
    // The right and bottom edges lie outside, so an empty frame can't be grabbed.
    const bool inside = message.x >= shown.left && message.x < shown.right && message.y >= shown.top &&
                        message.y < shown.bottom;
    m_dragging = inside && m_pane && m_pane->bestImage();
    lfSetCursor(1, window());
}

void NavigationWindow::onMouseMove(LfMouseMessage& message)
{
    // The left button must be the only one held. Moves made with another button down are skipped,
    // not lost, because the next accepted move measures from the press point again. The scale test
    // also guards the divisions below.
    if (!m_dragging || message.heldButtons != LF_BUTTON_LEFT || !m_pane || m_scale <= 0)
        return;
    // The whole drag's scroll so far, less what was scrolled already. The
    // division rounds to nearest, so that 5 pixels at a scale of 0.1 are
    // the 50 image pixels they stand for.
    const XpFpuRoundingGuard nearest;
    const XpPoint wanted(static_cast<int32_t>((message.x - m_pressPoint.x) / m_scale),
                         static_cast<int32_t>((message.y - m_pressPoint.y) / m_scale));
    // Working from the total keeps truncation from adding up: at a scale of 0.3, three moves of
    // one pixel want 3, 6 and 10 in total and so scroll by 3, 3 and 4, where separate conversions
    // would give 9.
    const XpPoint step(wanted.x - m_scrolled.x, wanted.y - m_scrolled.y);
    m_scrolled = wanted;
    if (step.x != 0 || step.y != 0)
        m_pane->scrollBy(step.x, step.y, (message.modifiers & LF_MOD_CTRL) != 0);
}

void NavigationWindow::onLeftUp(LfMouseMessage&)
{
    if (m_pane)
        m_pane->commitDragAll();
    lfSetCursor(0, window());
    m_dragging = false;
}

void NavigationWindow::paintContents(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own)
        return;
    const XpRect client = clientRect();
    const XpSharedPtr<XpPixmapBase> image = m_pane ? m_pane->bestImage() : XpSharedPtr<XpPixmapBase>();
    // With no usable image the window is plain black, without frames.
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        own->fillRect(client, XpColor(0, 0, 0));
        return;
    }
    own->frameRect(client, XpColor(0, 0, 0));
    const XpRect inner(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
    own->frameRect(inner, XpColor(255, 255, 255));
    const XpRect picture(inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1);
    XpRect source = m_pane->imageSource();
    // Limits the source to pixels the image has. If nothing is left, the whole image is drawn
    // instead.
    if (!source.Intersect(XpRect(source), XpRect(0, 0, image->GetWidth(), image->GetHeight())))
        source = XpRect();
    if (source.Width() <= 0 || source.Height() <= 0)
        source = XpRect(0, 0, image->GetWidth(), image->GetHeight());
    own->drawDIB(*image, picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top,
                 source.left, source.top, source.Width(), source.Height());
    // Comes last so that the picture doesn't cover it.
    own->frameRect(visibleRect(), XpColor(255, 0, 0));
}

} // namespace pellora
