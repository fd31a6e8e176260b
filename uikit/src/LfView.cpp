/*
 * Stores a view's bounds, insets, size limits and state, and turns changes to them into layout
 * requests and repaints. The setters that affect layout store their value and call setNeedsLayout,
 * which marks this view and tells the parent; the notice then climbs parent by parent. Setting
 * equal bounds does nothing, so a layout pass that places a view where it already is asks for no
 * further work.
 */
#include "uikit/LfView.h"

LfSizeHints LfView::sizeHints(LfLayoutContext*)
{
    LfSizeHints hints;
    hints.current = XpSize(m_bounds.Width(), m_bounds.Height());
    hints.preferred = m_preferredSize;
    hints.minimum = m_minimumSize;
    hints.content = contentSize();
    return hints;
}

void LfView::setLayoutRect(LfLayoutContext*, const XpRect& rect)
{
    if (rect == m_bounds)
        return;
    m_bounds = rect;
    invalidateRect(nullptr);
    setNeedsLayout(false);
}

LfControl* LfView::control()
{
    return m_parent ? m_parent->control() : nullptr;
}

void LfView::setHidden(bool hidden)
{
    m_hidden = hidden;
    setNeedsLayout(false);
}

void LfView::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsLayout(false);
}

void LfView::setToolTip(const XpString& text, bool remove)
{
    m_toolTip = text;
    m_toolTipActive = !remove;
}

XpRect LfView::clientRect() const
{
    // In the view's own coordinates: 100 x 50 with insets of 5 gives (5, 5, 95, 45).
    return XpRect(m_insets.left, m_insets.top, m_bounds.Width() - m_insets.right, m_bounds.Height() - m_insets.bottom);
}

void LfView::setNeedsLayout(bool)
{
    m_needsLayout = true;
    if (m_parent)
        m_parent->childNeedsLayout(this, true);
}

void LfView::relayout()
{
    setNeedsLayout(false);
    updateLayout();
}

void LfView::childNeedsLayout(LfView*, bool)
{
    // This view is not marked itself, it just passes the notice on.
    if (m_parent)
        m_parent->childNeedsLayout(this, false);
}

void LfView::repaint()
{
    invalidateRect(nullptr);
    updateNow();
}

void LfView::setBounds(const XpRect& bounds)
{
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    invalidateRect(nullptr);
    setNeedsLayout(false);
}

void LfView::setInsets(const XpRect& insets)
{
    m_insets = insets;
    setNeedsLayout(false);
}

void LfView::setMinimumSize(const XpSize& size)
{
    m_minimumSize = size;
    setNeedsLayout(false);
}

void LfView::setPreferredSize(const XpSize& size)
{
    m_preferredSize = size;
    setNeedsLayout(false);
}
