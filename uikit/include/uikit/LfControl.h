#pragma once
// LfControl: a view that owns a toolkit window (an LfHostWidget, or a Qt
// widget of a native control), a painter and per-kind message handlers.
//
// A control is realized at its first layout pass (updateLayout): its peer
// is made (LfBaseUIControl: the window, the command table of the window's
// child widgets, the tooltip manager of a root), then its window
// (createNativeWindow, the subclass's), then its tooltip is registered.
// The layout pass then brings the window's visibility and geometry in line
// with the view (syncNativeBounds). Taking a control out of its tree
// (clearParent) destroys its window, forgets its peer and clears its parent
// link, so that a control added elsewhere gets a new window at its next
// layout pass.
//
// The root of a tree has a host record (setHostWindow): a bare
// LfBaseUIBase whose widget is a window outside the toolkit (the
// application's main view); the root's window becomes its child, and the
// root's peer owns the tree's tooltip manager.
//
// Messages (LfMessage.h) reach dispatchMessage, which calls the handler of
// the message's kind; a handler marks the message handled to consume it.
// A delegate-command message (user kind 9) invokes its link. Everything
// runs on the user-interface thread; other threads post or send messages
// (LfView::postMessage, sendMessage), which travel through the window's
// task target.

#include <memory>

#include <QPointer>
#include <QWidget>

#include "base/XpSharedPtr.h"
#include "uikit/LfCommandTable.h"
#include "uikit/LfPainter.h"
#include "uikit/LfView.h"

class LfControl;
class LfHostWidget;
class LfToolTipManager;
class LfWindowProcedure;

// A window handle: the control that owns it (null for a foreign window),
// its widget and the procedure that translates the widget's events (null
// for a foreign window).
class LfBaseUIBase {
public:
    explicit LfBaseUIBase(LfControl* owner = nullptr, QWidget* window = nullptr)
        : owner(owner)
        , window(window)
    {
    }
    virtual ~LfBaseUIBase() = default;

    LfControl* owner;
    QPointer<QWidget> window;
    LfWindowProcedure* procedure = nullptr;
};

// The peer of a control.
class LfBaseUIControl : public LfBaseUIBase {
public:
    explicit LfBaseUIControl(LfControl* owner)
        : LfBaseUIBase(owner)
    {
    }
    ~LfBaseUIControl() override;

    // Its own manager (a root's); otherwise the manager of the nearest
    // control above the owner; empty at the top of a tree without one.
    virtual XpSharedPtr<LfToolTipManager> toolTipManager() const;
    virtual void setToolTipManager(const XpSharedPtr<LfToolTipManager>& manager) { m_toolTipManager = manager; }

    LfCommandTable& commandTable() { return m_commandTable; }

private:
    LfCommandTable m_commandTable;
    XpSharedPtr<LfToolTipManager> m_toolTipManager;
};

class LfControl : public LfView {
public:
    LfControl();
    ~LfControl() override;

    // LfView.
    bool isRealized() const override { return m_peer != nullptr; }
    // Leaves the tree: destroys the window and clears the parent link.
    void clearParent() override;
    LfControl* control() override { return this; }
    void setToolTip(const XpString& text, bool remove) override;
    void setFocus() override;
    bool hasFocus() const override;
    XpPoint clientToScreen(const XpPoint& point) const override;
    XpPoint screenToClient(const XpPoint& point) const override;
    void updateLayout() override;
    void invalidateRect(const XpRect* rect) override;
    XpRect paintRect() const override;
    bool hasPaintArea() const override;
    void updateNow() override;
    LfPainter* beginPaint(XpRect& updateRect, bool& paintAll) override;
    void endPaint() override;
    bool painterFlag() const override { return m_doubleBuffered; }
    bool hasNoPainter() const override { return m_noPainter; }
    bool isTransparent() const override { return m_transparent; }
    LfPainter* painter() const override { return m_painter.get(); }
    void dispatchMessage(LfMessage& message) override;
    bool postNativeMessage(const XpSharedPtr<LfMessage>& message) override;
    bool sendNativeMessage(const XpSharedPtr<LfMessage>& message) override;

    // Flags: stored; they take effect when the window or painter is made,
    // or at the next message.
    void setNativePaint(bool on) { m_nativePaint = on; }
    bool nativePaint() const { return m_nativePaint; }
    void setNoPainter(bool on) { m_noPainter = on; }
    void setClipChildren(bool on) { m_clipChildren = on; }
    bool clipChildren() const { return m_clipChildren; }
    void setTransparent(bool on) { m_transparent = on; }
    void setDoubleBuffered(bool on) { m_doubleBuffered = on; }
    void setTrackMouseHover(bool on) { m_trackMouseHover = on; }
    bool trackMouseHover() const { return m_trackMouseHover; }
    // The keyboard focus reaches the control by Tab as well as by a click
    // (a control that takes keys of its own, as a box does); applied to the
    // window at once or when it is made.
    void setTabStop(bool on);
    bool tabStop() const { return m_tabStop; }
    void setHostWindow(LfBaseUIBase* host) { m_host = host; }
    LfBaseUIBase* hostWindow() const { return m_host; }
    bool hasHostWindow() const { return m_host != nullptr; }
    bool realizeNow();

    LfBaseUIControl* peer() const { return m_peer.get(); }
    // The control's window; null before realization and after unrealize.
    QWidget* window() const;
    // The widget that a child control's window goes into: the parent
    // control's window, or the host's for a root.
    QWidget* parentWindow();

    virtual void createPeer();
    virtual void realize();
    virtual void unrealize();
    virtual void createNativeWindow() = 0;
    virtual void applyToolTip();
    virtual void afterRealize() {}
    virtual void destroyNativeWindow();
    virtual void afterUnrealize() {}
    virtual void syncNativeBounds();
    virtual void readNativeBounds();
    // Makes the painter unless the no-painter flag is set (none yet).
    virtual void createPainter();
    virtual void handleMessage(LfMessage& message);

    virtual void onCreate();
    virtual void onDestroy() {}
    virtual void onSize() { readNativeBounds(); }
    virtual void onLeftDoubleClick(LfMouseMessage&) {}
    virtual void onLeftDown(LfMouseMessage&) {}
    virtual void onLeftUp(LfMouseMessage&) {}
    virtual void onLeftReserved(LfMessage&) {}
    virtual void onRightDoubleClick(LfMouseMessage&) {}
    virtual void onRightDown(LfMouseMessage&) {}
    virtual void onRightUp(LfMouseMessage&) {}
    virtual void onRightReserved(LfMessage&) {}
    virtual void onMiddleDoubleClick(LfMouseMessage&) {}
    virtual void onMiddleDown(LfMouseMessage&) {}
    virtual void onMiddleUp(LfMouseMessage&) {}
    virtual void onMiddleReserved(LfMessage&) {}
    virtual void onFourthDoubleClick(LfMessage&) {}
    virtual void onFourthDown(LfMessage&) {}
    virtual void onFourthUp(LfMessage&) {}
    virtual void onFourthReserved(LfMessage&) {}
    virtual void onMouseWheel(LfMouseMessage&) {}
    virtual void onMouseMove(LfMouseMessage&) {}
    virtual void onMouseEnter() {}
    virtual void onMouseLeave() {}
    virtual void onKeyDown(LfKeyMessage&) {}
    virtual void onKeyUp(LfKeyMessage&) {}
    virtual void onFocusGained() {}
    virtual void onFocusLost() {}
    virtual void onPaint();
    virtual void onPaintPreparation() {}
    virtual void onEnable() { setEnabled(true); }
    virtual void onDisable() { setEnabled(false); }
    // Routes a child widget's command notification through the table.
    virtual void onNativeMessage(LfNativeMessage& message);
    virtual void onInternal(LfPrivateInternalMessage&) {}
    // A user message; a delegate command invokes its link.
    virtual void onUserMessage(LfMessage& message);

protected:
    // Makes the control's window: an LfHostWidget inside parentWindow(),
    // hidden when the view is, then delivers the create message.
    LfHostWidget* makeHostWidget();
    void setPainter(std::unique_ptr<LfPainter> painter) { m_painter = std::move(painter); }

private:
    std::unique_ptr<LfBaseUIControl> m_peer;
    bool m_nativePaint = false;
    bool m_noPainter = false;
    bool m_clipChildren = false;
    bool m_transparent = false;
    bool m_doubleBuffered = false;
    bool m_trackMouseHover = false;
    bool m_tabStop = false;
    LfBaseUIBase* m_host = nullptr;
    std::unique_ptr<LfPainter> m_painter;
};
