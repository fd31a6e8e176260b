/*
 * Holds an ordered list of child controls, places them through a layout object and paints them
 * after its own contents. Turning dirty posts one relayout message, whose arrival runs
 * updateLayout: the container is realized first, the children are placed, and then each child
 * updates itself. A child that leaves is unrealized through clearParent, so its window does not
 * outlive its membership.
 */
#include "uikit/LfContainer.h"

#include "ui/UiString.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfHostWidget.h"
#include "uikit/LfLayout.h"
#include "uikit/LfToolTipManager.h"

LfContainer::~LfContainer()
{
    if (!m_children.empty())
        removeAllChildren();
}

int32_t LfContainer::indexOfChild(const XpSharedPtr<LfControl>& child) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() == child.get())
            return static_cast<int32_t>(i);
    }
    return -1;
}

XpSharedPtr<LfControl> LfContainer::childAt(int32_t index) const
{
    if (index < 0 || index >= childCount())
        return XpSharedPtr<LfControl>();
    return m_children[static_cast<size_t>(index)];
}

XpSize LfContainer::contentSize()
{
    if (!m_layout)
        return XpSize(-1, -1);
    XpSize content = m_layout->measure(*this).content;
    const XpRect margins = insets();
    // A negative size means unknown and stays so. Content of 100 by -1 with left and right margins
    // of 4 and 6 answers 110 by -1.
    if (content.x >= 0)
        content.x += margins.left + margins.right;
    if (content.y >= 0)
        content.y += margins.top + margins.bottom;
    return content;
}

void LfContainer::setNeedsLayout(bool deep)
{
    if (deep) {
        for (const XpSharedPtr<LfControl>& child : m_children)
            child->setNeedsLayout(true);
    }
    // Read before the base call sets the flag. Only the step from clean to dirty posts a message,
    // so several requests before the next layout cost one pass.
    const bool wasDirty = needsLayout();
    LfControl::setNeedsLayout(deep);
    if (!wasDirty)
        postMessage(XpSharedPtr<LfMessage>(new LfPrivateInternalMessage(LfPrivateInternalMessage::RELAYOUT)));
}

void LfContainer::updateLayout()
{
    // Read first because the base call clears the flag. That call also realizes the container,
    // giving the children a parent window before they are placed. layoutChildren runs even for a
    // clean container, as a child may be dirty by itself.
    const bool wasDirty = needsLayout();
    LfControl::updateLayout();
    if (wasDirty) {
        applyLayout();
        attachedToWindow(this);
    }
    layoutChildren();
}

void LfContainer::attachedToWindow(ILfContainer* container)
{
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->attachedToWindow(container);
}

void LfContainer::layoutChildren()
{
    // By index: a child's layout may change the list.
    for (size_t i = 0; i < m_children.size(); ++i) {
        // Our own reference keeps the child alive if its layout takes it out of the list.
        XpSharedPtr<LfControl> child = m_children[i];
        child->updateLayout();
    }
}

void LfContainer::applyLayout()
{
    if (m_layout)
        m_layout->place(*this);
}

void LfContainer::addChild(const XpSharedPtr<LfControl>& child)
{
    if (!child)
        return;
    child->setParent(this);
    m_children.push_back(child);
}

void LfContainer::removeChildAt(int32_t index)
{
    if (index < 0 || index >= childCount())
        return;
    // Held past the erase, so the child is still there for clearParent, which runs when the list
    // no longer shows it.
    XpSharedPtr<LfControl> child = m_children[static_cast<size_t>(index)];
    m_children.erase(m_children.begin() + index);
    child->clearParent();
    purgeToolTips();
}

void LfContainer::removeChild(const XpSharedPtr<LfControl>& child)
{
    for (int32_t i = 0; i < childCount(); ++i) {
        if (m_children[static_cast<size_t>(i)].get() == child.get())
            removeChildAt(i);
    }
}

void LfContainer::removeAllChildren()
{
    std::vector<XpSharedPtr<LfControl>> leaving;
    // The list is emptied before a child is torn down, so code that runs meanwhile sees no
    // half-removed children.
    leaving.swap(m_children);
    for (const XpSharedPtr<LfControl>& child : leaving)
        child->clearParent();
    // Releases children held only here, so they are gone before the tool tips are purged.
    leaving.clear();
    purgeToolTips();
}

void LfContainer::purgeToolTips()
{
    if (!peer())
        return;
    if (XpSharedPtr<LfToolTipManager> manager = peer()->toolTipManager())
        manager->purge();
}

void LfContainer::paint(LfPainter* painter)
{
    paintContents(painter);
    paintChildren(painter);
}

void LfContainer::paintChildren(LfPainter* painter)
{
    const XpRect painted = painter ? painter->paintRect() : clientRect();
    for (size_t i = 0; i < m_children.size(); ++i) {
        XpSharedPtr<LfControl> child = m_children[i];
        const XpRect box = child->bounds();
        XpRect area;
        if (!area.Intersect(painted, box))
            continue;
        // Moves the area into the child's own coordinates. With 0,0 to 100,100 painted and a child
        // from 80,90 to 120,130, the overlap 80,90 to 100,100 becomes 0,0 to 20,10.
        area.Offset(-box.left, -box.top);
        // Qt paints every child window the painted area reaches right after
        // the container, in this same pass: a child's window is never asked
        // for an update from here, for that update would paint the container
        // under it again, which would ask again, for ever.
        if (child->hasNoPainter() || !child->painter()) {
            // LfControl's onPaint returns at once without a painter, so this message matters to a
            // subclass that handles painting itself.
            LfBaseMessage paintMessage(LF_MSG_PAINT);
            child->dispatchMessage(paintMessage);
        } else if (child->isTransparent()) {
            // Its drawing lies over the container's: its pass in this paint
            // draws the area again rather than only presenting its buffer.
            if (auto* own = dynamic_cast<LfControlPainter*>(child->painter()))
                own->surface().addDirtyRect(&area);
        }
    }
}

void LfContainer::unrealize()
{
    // Children go first, while this window still exists, because Qt deletes child widgets with
    // their parent. They also leave the list, so realizing the container again starts it empty.
    removeAllChildren();
    LfControl::unrealize();
}

void LfContainer::onInternal(LfPrivateInternalMessage& message)
{
    if (message.code != LfPrivateInternalMessage::RELAYOUT)
        return;
    updateLayout();
    message.handled = true;
}

void LfPanel::createNativeWindow()
{
    XpSharedPtr<LfControl> keep = sharedThis<LfControl>();
    // The widget comes back hidden, so its place and title are set before it is shown.
    LfHostWidget* widget = makeHostWidget();
    const XpRect box = bounds();
    widget->setGeometry(box.left, box.top, box.Width(), box.Height());
    widget->setWindowTitle(uiToQString(text()));
    widget->setVisible(!isHidden());
}
