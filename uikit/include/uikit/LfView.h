#pragma once
// LfView: everything that occupies a rectangle in the toolkit's tree. It
// holds the geometry (bounds in the parent's client coordinates, insets,
// minimum and preferred sizes, −1 meaning "not set" per axis), the state a
// user sees (hidden, enabled, pressed buttons, text, tooltip), the parent
// link and the layout-dirty flag. A view has no window and paints nothing:
// the operations that need one are implemented by LfControl.
//
// Through ILfLayoutable a layout sizes and places a view without knowing
// its class.
//
// Views belong to the user-interface thread; other threads reach them only
// by posting a message (postMessage goes through the control's window).

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "uikit/LfMessage.h"
#include "uikit/LfObject.h"

class ILfContainer;
class LfControl;
class LfLayoutContext;
class LfPainter;

// The four sizes a layout asks of an item, −1 in a component meaning "not
// set". The preferred size bounds what an item receives from above, the
// minimum size from below; the content size is what the item asks for,
// and the current size stands in for a content size that is not set.
struct LfSizeHints {
    XpSize current{-1, -1};
    XpSize preferred{-1, -1};
    XpSize minimum{-1, -1};
    XpSize content{-1, -1};

    // The size capped by a defined preferred size, then raised to a
    // defined minimum (the minimum wins), per axis.
    static XpSize clampSize(const LfSizeHints& hints, const XpSize& size);
    // Two items one after the other along an axis: current, minimum and
    // content sizes add up the defined components; a preferred component
    // is the sum only when both are defined.
    static LfSizeHints combineSerial(const LfSizeHints& a, const LfSizeHints& b);
    // Two items side by side: the larger defined current, minimum and
    // content components, the smaller defined preferred one.
    static LfSizeHints combineParallel(const LfSizeHints& a, const LfSizeHints& b);

    friend bool operator==(const LfSizeHints&, const LfSizeHints&) = default;
};

class ILfLayoutable {
public:
    virtual ~ILfLayoutable() = default;
    // The pass asking (views ignore it; sub-layouts run in it).
    virtual LfSizeHints sizeHints(LfLayoutContext* context) = 0;
    virtual bool isView() const = 0;
    // The layout places the item.
    virtual void setLayoutRect(LfLayoutContext* context, const XpRect& rect) = 0;
};

class LfView : public LfObject, public ILfLayoutable {
public:
    LfView() = default;
    ~LfView() override = default;

    // ILfLayoutable: (bounds size, preferred, minimum, contentSize()).
    LfSizeHints sizeHints(LfLayoutContext* context = nullptr) override;
    bool isView() const override { return true; }
    // Bounds become the rectangle; when they changed the view is
    // invalidated and marked for layout.
    void setLayoutRect(LfLayoutContext* context, const XpRect& rect) override;

    virtual bool isRealized() const = 0;
    virtual LfView* parent() const { return m_parent; }
    virtual void setParent(LfView* parent) { m_parent = parent; }
    virtual void clearParent() { m_parent = nullptr; }
    // The nearest control: the parent's for a plain view, itself for a control.
    virtual LfControl* control();
    virtual bool isContainer() { return asContainer() != nullptr; }
    virtual ILfContainer* asContainer() { return nullptr; }

    // Stored; the window follows at the next layout pass.
    virtual void setHidden(bool hidden);
    virtual bool isHidden() const { return m_hidden; }
    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const { return m_enabled; }
    virtual void setCapturesMouse(bool captures) { m_capturesMouse = captures; }
    virtual bool capturesMouse() const { return m_capturesMouse; }
    virtual void setPressedButtons(int32_t buttons) { m_pressedButtons = buttons; }
    virtual int32_t pressedButtons() const { return m_pressedButtons; }
    virtual bool isPressed() const { return m_pressedButtons != 0; }
    virtual void setText(const XpString& text) { m_text = text; }
    virtual XpString text() const { return m_text; }
    virtual XpString toolTip() const { return m_toolTip; }
    virtual bool hasToolTip() const { return m_toolTipActive; }
    // Stores the text; the tooltip is active unless remove.
    virtual void setToolTip(const XpString& text, bool remove);
    virtual void setFocus() = 0;
    virtual bool hasFocus() const = 0;
    // (insets.left, insets.top, width − insets.right, height − insets.bottom).
    virtual XpRect clientRect() const;
    // What the content asks for, −1 per axis for no wish.
    virtual XpSize contentSize() = 0;
    virtual XpPoint clientToScreen(const XpPoint& point) const = 0;
    virtual XpPoint screenToClient(const XpPoint& point) const = 0;

    // Marks the view (and, with deep, a container's descendants) for
    // layout and tells the parent.
    virtual void setNeedsLayout(bool deep);
    virtual void updateLayout() = 0;
    virtual void relayout();
    // The upward notification path; passed on to the root.
    virtual void childNeedsLayout(LfView* child, bool flag);
    virtual void attachedToWindow(ILfContainer*) {}

    // Null rect: the whole view.
    virtual void invalidateRect(const XpRect* rect) = 0;
    virtual XpRect paintRect() const = 0;
    virtual bool hasPaintArea() const = 0;
    virtual void updateNow() = 0;
    virtual void repaint();
    virtual LfPainter* beginPaint(XpRect& updateRect, bool& paintAll) = 0;
    virtual void endPaint() = 0;
    virtual bool painterFlag() const = 0;
    virtual bool hasNoPainter() const = 0;
    virtual bool isTransparent() const = 0;
    virtual LfPainter* painter() const = 0;
    virtual void paint(LfPainter* painter) = 0;
    virtual void dispatchMessage(LfMessage& message) = 0;
    // Delivery through the control's window: later (post) or now (send,
    // which blocks a thread other than the user-interface thread until the
    // message was handled). False when there is no window to deliver to;
    // the message is then released.
    virtual bool postNativeMessage(const XpSharedPtr<LfMessage>& message) = 0;
    virtual bool sendNativeMessage(const XpSharedPtr<LfMessage>& message) = 0;

    XpRect bounds() const { return m_bounds; }
    // Stores; a changed rectangle invalidates the view and marks it for layout.
    void setBounds(const XpRect& bounds);
    XpRect insets() const { return m_insets; }
    // Stores and marks for layout, changed or not.
    void setInsets(const XpRect& insets);
    XpSize minimumSize() const { return m_minimumSize; }
    void setMinimumSize(const XpSize& size);
    XpSize preferredSize() const { return m_preferredSize; }
    void setPreferredSize(const XpSize& size);
    bool needsLayout() const { return m_needsLayout; }
    void clearNeedsLayout() { m_needsLayout = false; }
    void invalidate() { invalidateRect(nullptr); }

    bool postMessage(const XpSharedPtr<LfMessage>& message) { return postNativeMessage(message); }
    bool sendMessage(const XpSharedPtr<LfMessage>& message) { return sendNativeMessage(message); }

protected:
    // Stores the bounds as the window reports them: no invalidation, no
    // layout flag.
    void setBoundsQuietly(const XpRect& bounds) { m_bounds = bounds; }

private:
    LfView* m_parent = nullptr;
    bool m_hidden = false;
    bool m_enabled = true;
    bool m_capturesMouse = true;
    int32_t m_pressedButtons = 0;
    XpString m_text;
    XpString m_toolTip;
    bool m_toolTipActive = false;
    XpRect m_bounds;
    XpRect m_insets;
    XpSize m_minimumSize{-1, -1};
    XpSize m_preferredSize{-1, -1};
    bool m_needsLayout = true;
};
