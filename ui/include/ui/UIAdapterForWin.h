#pragma once
// UIAdapterForWin<T>: the base of a window (of class T) that receives the
// callbacks of a framework object's window-side hook (BfUIPlug): the
// application's notifications for the main frame, a view's notifications
// and redraw requests for the window that shows the view.
//
// The framework calls the hook on its dispatcher threads. The adapter moves
// each callback to the user-interface thread (UiTaskBridge):
// - what nobody waits for (redraw requests, notifications that are not
//   synchronous) from another thread is posted: the dispatcher goes on at
//   once (a notification counts as taken, a redraw request answers 0). Posted work for one window
//   is gathered: one task runs the notifications gathered so far in the
//   order they came and then one redraw for every redraw request among
//   them, so ten requests made while the window is busy become one paint;
// - a synchronous notification (a prompt whose poster waits for the answer)
//   is a sent call: the window first runs what was posted before it, then
//   notify, and the dispatcher gets notify's answer, whether the window took
//   the notification (the application answers Cancel for a prompt that
//   nobody took). The dispatcher waits at most sendBoundMs for the window to
//   begin (a window stuck in other work does not hold every dispatcher);
//   past the bound the notification counts as not taken.
// A callback made on the user-interface thread itself runs at once (after
// what other threads posted before it), with the window's answer.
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
#include <memory>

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

    // The longest a dispatcher waits for the window to begin a synchronous
    // notification (milliseconds).
    static constexpr int32_t kDefaultSendBoundMs = 5000;
    void setSendBound(int32_t milliseconds);
    int32_t sendBound() const;

    // User-interface thread: runs what was posted to the window and has not
    // run yet (as the posted task would).
    void runPosted();

    struct Posted;  // opaque

private:
    UiTaskTarget m_target;
    const uintptr_t m_serial;
    std::shared_ptr<Posted> m_posted;
};

template <class T>
class UIAdapterForWin : public UiWindowAdapter {
public:
    int32_t redraw() override { return 0; }
};
