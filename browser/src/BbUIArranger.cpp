/*
 * Manages the visible section of the content for an arranger. Scrolling moves the objects
 * themselves, so their bounds stay relative to the view, and getOffsetToShow compares them
 * directly with the client area.
 */
#include "browser/BbUIArranger.h"

#include "browser/BbUIObject.h"
#include "browser/BbUIObjectVisitor.h"
#include "browser/BbUIStyle.h"

namespace browser {

XpRect BbUIArranger::getClientRect() const
{
    return XpRect(m_margins.left, m_margins.top, m_viewRect.Width() - m_margins.right,
                  m_viewRect.Height() - m_margins.bottom);
}

bool BbUIArranger::scrollTo(const XpRect& rect)
{
    // The objects move against the view: from top 100 to 150 they shift by -50. A mere change of
    // size is stored but returns false.
    const XpPoint old(m_viewRect.left, m_viewRect.top);
    m_viewRect = rect;
    if (old.x == rect.left && old.y == rect.top)
        return false;
    if (m_style) {
        if (const XpSharedPtr<BbUIObjectComposite> root = m_style->getRootObject()) {
            BbUIOffsetMoveVisitor scroll(old.x - rect.left, old.y - rect.top);
            root->accept(scroll);
        }
        m_style->updateVisibleObjects();
    }
    return true;
}

bool BbUIArranger::tick(int32_t)
{
    return false;
}

XpRect BbUIArranger::getShownExtent(const BbUIObject& object) const
{
    return object.getBounds();
}

XpPoint BbUIArranger::getOffsetToShow(const BbUIObject& object) const
{
    const XpRect b = getShownExtent(object);
    const XpRect c = getClientRect();
    XpPoint offset;
    // Horizontally only an object fully outside counts, vertically one that is cut off does too.
    // With a client bottom of 590, a bottom of 620 gives an offset of 30.
    if (b.right <= c.left)
        offset.x = b.left - c.left;
    else if (b.left >= c.right)
        offset.x = b.right - c.right;
    if (b.top < c.top)
        offset.y = b.top - c.top;
    else if (b.bottom > c.bottom)
        offset.y = b.bottom - c.bottom;
    return offset;
}

} // namespace browser
