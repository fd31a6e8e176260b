#pragma once
// UIAdapterForWin<T>: the base of a window (of class T) that receives the
// callbacks of a framework object's window-side hook (BfUIPlug): the
// application's notifications for the main frame, a view's notifications
// and redraw requests for the window that shows the view.
//
// The framework calls the hook on its dispatcher threads. The adapter moves
// each callback to the user-interface thread as a sent call (UiTaskBridge):
// the dispatcher waits until the window has run notify or redraw there, and
// gets notify's answer, whether the window took the notification (the
// application answers Cancel for a prompt that nobody took). A callback made
// on the user-interface thread itself runs at once.
//
// The hook's context is not the window but a number that names it, looked up
// under a lock for each callback: once the window is closed (closeAdapter, or
// its destruction), late callbacks that a dispatcher still holds find nothing
// and answer false / 0, waiting ones are released, and queued ones are
// dropped. A window closes its adapter before its own members go: in its
// destructor or earlier (the adapter's own destructor closes it too, but
// then the derived part is gone already, which is safe only because nothing
// runs between the two on the user-interface thread).

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "framework/BfUIPlug.h"
#include "ui/UiTaskBridge.h"

class BfNotification;

class UiWindowAdapter {
public:
    UiWindowAdapter();
    virtual ~UiWindowAdapter();
    UiWindowAdapter(const UiWindowAdapter&) = delete;
    UiWindowAdapter& operator=(const UiWindowAdapter&) = delete;

    // On the user-interface thread: whether the window took the
    // notification / the answer to a redraw request.
    virtual bool notify(XpSharedPtr<BfNotification> notification) = 0;
    virtual int32_t redraw() = 0;

    // Installs / removes the adapter's callbacks in the hook.
    void connectPlug(BfUIPlug& plug);
    static void disconnectPlug(BfUIPlug& plug);

    // The callbacks and the context that connectPlug installs, for callers
    // that install them themselves (BfApplicationStart).
    static bool notifyCallback(XpSharedPtr<BfNotification> notification, void* context);
    static int32_t redrawCallback(void* context);
    void* plugContext() const;

    // The window's target for its own posted and sent calls.
    const UiTaskTarget& taskTarget() const { return m_target; }
    // User-interface thread: no callback reaches the window any more.
    void closeAdapter();

private:
    UiTaskTarget m_target;
    const uintptr_t m_serial;
};

template <class T>
class UIAdapterForWin : public UiWindowAdapter {
public:
    int32_t redraw() override { return 0; }
};
