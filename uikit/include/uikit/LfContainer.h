#pragma once
// Containers: controls that hold other controls.
//
// LfContainer owns its children through shared pointers (in insertion
// order), lets its layout (LfLayout.h) measure it and place them, lays
// itself out before its children (so a tree is realized top-down: a
// parent's window exists before its children make theirs), paints itself
// and then marks what it painted over in each child, and coalesces layout
// requests: while it stays dirty, any number of requests between two
// layout passes post one relayout message (kind 31) to itself.
//
// Painting children: Qt paints the child windows that the painted area
// reaches right after the container, in the same pass (a buffered child
// presents its buffer there again), so painting never asks a window for an
// update: that update would paint the container under the child again,
// and painting would go on for ever. A transparent child (no background of
// its own) has the area marked in its buffer, so that its pass draws it
// again over the container's new drawing; a child without a painter is sent
// its paint message, which it handles without one.
//
// Removing a child destroys its window and clears its parent link; the
// child is destroyed unless someone else holds it. Unrealizing a container
// drops all its children.
//
// LfPanel is the container with a toolkit window of its own (an
// LfHostWidget inside its parent control's window, or inside the host's
// for a root), hidden when the panel is, with the arrow cursor.
//
// User-interface thread only.

#include <vector>

#include "base/XpSharedPtr.h"
#include "uikit/LfControl.h"

class LfLayout;

class ILfContainer {
public:
    virtual XpRect containerClientRect() const = 0;
    virtual int32_t childCount() const = 0;
    virtual bool containsChild(const XpSharedPtr<LfControl>& child) const { return indexOfChild(child) >= 0; }
    // The first child at the same address, or −1.
    virtual int32_t indexOfChild(const XpSharedPtr<LfControl>& child) const = 0;
    // Empty for an index out of range.
    virtual XpSharedPtr<LfControl> childAt(int32_t index) const = 0;

protected:
    ~ILfContainer() = default;
};

class LfContainer : public LfControl, public ILfContainer {
public:
    LfContainer() = default;
    ~LfContainer() override;

    // ILfContainer.
    XpRect containerClientRect() const override { return clientRect(); }
    int32_t childCount() const override { return static_cast<int32_t>(m_children.size()); }
    int32_t indexOfChild(const XpSharedPtr<LfControl>& child) const override;
    XpSharedPtr<LfControl> childAt(int32_t index) const override;

    // LfView / LfControl.
    ILfContainer* asContainer() override { return this; }
    // (−1, −1) without a layout; else the layout's content size plus the
    // insets on each axis that is not negative.
    XpSize contentSize() override;
    void setNeedsLayout(bool deep) override;
    void updateLayout() override;
    void attachedToWindow(ILfContainer* container) override;
    void paint(LfPainter* painter) override;
    void unrealize() override;
    void onInternal(LfPrivateInternalMessage& message) override;

    // Replaces the layout (nothing is marked for layout).
    void setLayout(const XpSharedPtr<LfLayout>& layout) { m_layout = layout; }
    const XpSharedPtr<LfLayout>& layout() const { return m_layout; }

    virtual void layoutChildren();
    virtual void applyLayout();
    // Takes the child (it is placed at the next layout pass).
    virtual void addChild(const XpSharedPtr<LfControl>& child);
    // Nothing for an index out of range.
    virtual void removeChildAt(int32_t index);
    virtual void removeChild(const XpSharedPtr<LfControl>& child);
    virtual void removeAllChildren();
    virtual void paintContents(LfPainter* painter) = 0;
    virtual void paintChildren(LfPainter* painter);

private:
    void purgeToolTips();

    std::vector<XpSharedPtr<LfControl>> m_children;
    XpSharedPtr<LfLayout> m_layout;
};

class LfPanel : public LfContainer {
public:
    LfPanel() = default;

    void createNativeWindow() override;
    void paintContents(LfPainter*) override {}
    void afterRealize() override {}
};
