#pragma once
// The user-interface thread and the others: every window runs on the
// user-interface thread, and no other thread touches a widget. Work that
// another thread has for a window goes there as a call:
//
// - posted (UiTaskTarget::post): queued, and run in order by the
//   user-interface thread's event loop; the poster goes on at once;
// - sent (UiTaskTarget::send): the sender blocks until the user-interface
//   thread has run the call. Sent calls run in the order they were sent,
//   from the event loop (also a modal dialog's) and from the polls of a
//   user-interface thread that waits for an answer itself
//   (BfNotification::waitForResult, BfTransaction::waitForCompletion pump
//   the program's private messages, which serve them), so a dispatcher
//   thread that needs the user's answer while the user-interface thread
//   waits for that dispatcher cannot dead-lock. A call sent from the
//   user-interface thread runs at once. Sent calls may go before posted
//   calls that wait: a wait cannot run posted calls, and must still serve
//   the senders.
//
// Each window owns a target (UiTaskTarget) and closes it when it goes away:
// posted calls for it that have not run yet are dropped, senders waiting
// for it are released (send answers false), and later calls are refused.
// Threads keep a copy of the target, never a pointer to the window.
//
// UiTaskBridge is the program's one bridge, made on the user-interface
// thread (the application object makes it) after the QApplication and kept
// until every other thread that posts, sends or pumps has ended. It installs
// the message pump that wakes the Qt event loop (XpQtMessagePump). shutdown
// stops serving: every waiting sender is released and later calls are
// refused; call it before the user-interface thread joins a thread that may
// be sending to a window (the notification bus's dispatchers). The
// destructor shuts down and puts back the pump that was current before.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class XpMessagePump;
class XpQtMessagePump;

class UiTaskTarget {
public:
    // A new, open target.
    UiTaskTarget();

    // Queues the call for the user-interface thread; false (nothing queued)
    // when the target is closed, the call empty or there is no bridge.
    bool post(uint32_t message, std::function<void()> call) const;
    // Runs the call on the user-interface thread and answers once it has
    // run (true), or at once with false when the target is closed (before
    // or while waiting), the call empty or no bridge serves.
    bool send(uint32_t message, std::function<void()> call) const;
    // A send whose wait is bounded: XP_OK once the call has run;
    // XP_E_TIMEOUT when the user-interface thread has not begun the call
    // within timeoutMs (the call is then taken back and never runs);
    // XP_E_ABANDONED when the target is closed (before or while waiting),
    // the call empty or no bridge serves. A call that has begun runs to its
    // end before the sender goes on (it may use the sender's data), so the
    // bound is on the wait for the user-interface thread, not on the call.
    // From the user-interface thread the call runs at once.
    int32_t sendWithin(uint32_t message, std::function<void()> call, int32_t timeoutMs) const;

    // User-interface thread: closes the target (every copy of it).
    void close() const;
    bool isClosed() const;

    friend bool operator==(const UiTaskTarget& a, const UiTaskTarget& b) { return a.m_state == b.m_state; }

    struct State;  // opaque

private:

    std::shared_ptr<State> m_state;
};

class UiTaskBridge {
public:
    // On the user-interface thread, with a QApplication in place; the
    // bridge becomes the current one.
    UiTaskBridge();
    ~UiTaskBridge();
    UiTaskBridge(const UiTaskBridge&) = delete;
    UiTaskBridge& operator=(const UiTaskBridge&) = delete;

    // The current bridge; null when there is none.
    static UiTaskBridge* instance();
    // Whether the calling thread is the current bridge's user-interface
    // thread (false without a bridge).
    static bool isGuiThread();

    std::thread::id guiThread() const;
    // Sent calls waiting to run.
    std::size_t pendingSendCount() const;
    // Runs the sent calls that are waiting, in order, when called on the
    // user-interface thread; the number run.
    std::size_t serveSends();

    // Stops serving, as described above. Idempotent.
    void shutdown();

    // Calls for the application rather than for one window (closed by
    // shutdown).
    const UiTaskTarget& applicationTarget() const { return m_applicationTarget; }

    struct Core;  // opaque

private:

    std::shared_ptr<Core> m_core;
    std::unique_ptr<XpQtMessagePump> m_pump;
    XpMessagePump* m_previousPump = nullptr;
    UiTaskTarget m_applicationTarget;
};
