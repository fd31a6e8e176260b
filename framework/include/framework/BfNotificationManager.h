#pragma once
// The notification bus of one application.
//
// Any thread posts a notification and returns at once; two dispatcher
// threads owned by the manager deliver it to the registered observers, one
// for asynchronous notifications (results, progress, redraw requests) and one
// for synchronous ones (prompts whose poster waits for the answer), so a
// waiting prompt never holds up the other traffic. Each queue is delivered
// in posting order.
//
// Observers are called newest registration first, or in registration order
// when the manager is made so (see BfObserverOrder). An asynchronous
// notification stops at the first observer after which it is handled,
// unless it propagates; a synchronous one reaches every observer. Each pass
// calls the observers of a snapshot of the list taken when the pass began,
// skipping those removed meanwhile. No lock of the manager is held while an
// observer runs.
//
// Observers are not owned, except that deleteObserver destroys one: at once
// when no pass is running, otherwise when the last running pass ends. From
// the moment of that call the observer is never called again.
//
// Destroying the manager stops both dispatchers after the notification each
// is delivering, and releases the notifications still queued undelivered;
// prompts among them are answered with Cancel, so that no poster waits for
// ever.
//
// Locks nest only as deferred-deletion list, then running calls, then live
// list, then observer list.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "base/XpWaitable.h"

class BfNotification;
class IBfNotificationObserver;
class XpThread;

// The order in which a pass calls the observers, fixed for the bus's life.
enum class BfObserverOrder : int32_t {
    newestFirst,        // the application registers first and is called last
    registrationOrder,  // the first observer registered is called first
};

class BfNotificationManager {
public:
    // Starts the asynchronous and then the synchronous dispatcher.
    explicit BfNotificationManager(BfObserverOrder order = BfObserverOrder::newestFirst);
    // Stops and joins both dispatchers, then releases what is still queued.
    virtual ~BfNotificationManager();
    BfNotificationManager(const BfNotificationManager&) = delete;
    BfNotificationManager& operator=(const BfNotificationManager&) = delete;

    // Registers an observer in front of the others (behind them in
    // registration order). Registering one twice
    // has it called twice per notification. Null is ignored.
    void addObserver(IBfNotificationObserver* observer);
    // Removes one registration; an unknown observer is ignored. A pass in
    // progress no longer calls it.
    void removeObserver(IBfNotificationObserver* observer);
    // The same, then waits until no dispatcher is inside the observer any
    // more, so that the caller may destroy it while the bus runs on (a call
    // running on the caller's own thread is not waited for). The call waited
    // for must not itself wait for the caller.
    void removeObserverAndWait(IBfNotificationObserver* observer);
    // Only the list of observers that may be called.
    void addLiveObserver(IBfNotificationObserver* observer);
    void removeLiveObserver(IBfNotificationObserver* observer);
    // True when the observer may no longer be called.
    bool isObserverRemoved(IBfNotificationObserver* observer) const;

    // Unregisters the observer (every registration of it) and destroys it,
    // after the passes in progress have ended. Safe from inside its own
    // notify and from any other thread; handing the same observer in again
    // before it was destroyed changes nothing.
    void deleteObserver(IBfNotificationObserver* observer);
    // Destroys the observers waiting for deletion when no pass is running.
    void deletePendingObservers();

    // The observer called at the end of every pass, after the others (also
    // after a pass that stopped early), so that it answers what none of them
    // did; null removes it. It must stay alive until it is removed or the
    // bus is destroyed.
    void setClosingObserver(IBfNotificationObserver* observer);

    // Queues the notification for delivery; never waits. Null is ignored.
    // After stop, a prompt is answered with Cancel at once.
    void postNotification(XpSharedPtr<BfNotification> notification);

    // Tells both dispatchers to stop after the notification each is
    // delivering; queued notifications stay undelivered. The destructor
    // calls it first.
    void stop();

private:
    struct Queue {
        explicit Queue(bool synchronous) : synchronous(synchronous) {}

        const bool synchronous;
        XpCriticalSection lock;
        std::deque<XpSharedPtr<BfNotification>> items;
        // Set once the queue no longer takes notifications.
        bool closed = false;
        XpSemaphore available;   // one unit per queued notification
        XpManualEvent stopEvent;
        XpThread* thread = nullptr;
    };

    static uint32_t dispatchAsynchronous(void* manager);
    static uint32_t dispatchSynchronous(void* manager);
    void dispatch(Queue& queue);
    void deliver(const XpSharedPtr<BfNotification>& notification, bool stopWhenHandled);
    // Closes the queue and answers the prompts left in it.
    void drain(Queue& queue);

    bool isLive(IBfNotificationObserver* observer) const;
    // Records that this thread calls the observer, when it is live; the
    // record ends with endCall.
    bool beginCall(IBfNotificationObserver* observer);
    void endCall(IBfNotificationObserver* observer);
    // Removes every registration of the observer from both lists.
    void unregisterAll(IBfNotificationObserver* observer);
    // With the deferred-deletion lock held and no pass running: unregisters
    // the pending observers and hands them over for destruction.
    std::vector<IBfNotificationObserver*> takePendingObservers();
    static void destroy(const std::vector<IBfNotificationObserver*>& observers);

    const BfObserverOrder m_order;
    // In calling order.
    std::vector<IBfNotificationObserver*> m_observers;
    mutable XpCriticalSection m_observersLock;
    // In registration order; only these are called.
    std::vector<IBfNotificationObserver*> m_liveObservers;
    mutable XpCriticalSection m_liveLock;
    // The observer each dispatcher is calling now, with the thread's id.
    // Guarded by m_callsLock, which is taken before m_liveLock.
    std::vector<std::pair<IBfNotificationObserver*, uint32_t>> m_calls;
    std::mutex m_callsLock;
    std::condition_variable m_callEnded;
    std::vector<IBfNotificationObserver*> m_pendingDeletion;
    // Guards m_pendingDeletion and m_dispatchDepth: a pass is counted under
    // this lock before it takes its snapshot, so deleteObserver never
    // destroys an observer that a pass may still call.
    XpCriticalSection m_deferredLock;
    int32_t m_dispatchDepth = 0;
    std::atomic<IBfNotificationObserver*> m_closingObserver{nullptr};

    Queue m_asynchronous{false};
    Queue m_synchronous{true};
};

// Runs at most one of the calling thread's private messages (the program's
// messages 0x9388 to 0x9392) and answers true, or false when none is waiting.
// Threads that wait for an answer call it between their polls.
bool bfPumpApplicationMessages();
