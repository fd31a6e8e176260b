/*
 * Queues notifications and delivers them to observers on two dispatcher threads, one for
 * synchronous notifications and one for the rest. postNotification puts an item in its queue and
 * signals it; dispatch takes items one at a time, and deliver walks a snapshot of the observers,
 * then calls the closing observer. An observer in the snapshot is called only if it is still in
 * the live list, which is kept apart from the ordered list. Deletion is put off while
 * m_dispatchDepth is above zero. Where locks nest, m_deferredLock or m_callsLock is taken before
 * m_liveLock or m_observersLock.
 */
#include "framework/BfNotificationManager.h"

#include <algorithm>
#include <utility>

#include "base/XpThread.h"
#include "framework/BfDocumentLockCheck.h"
#include "framework/BfNotification.h"
#include "framework/IBfNotificationObserver.h"
#include "platform/XpMessagePump.h"

namespace {

using ObserverList = std::vector<IBfNotificationObserver*>;

void eraseFirst(ObserverList& list, IBfNotificationObserver* observer)
{
    const auto found = std::find(list.begin(), list.end(), observer);
    if (found != list.end())
        list.erase(found);
}

void eraseAll(ObserverList& list, IBfNotificationObserver* observer)
{
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

bool contains(const ObserverList& list, IBfNotificationObserver* observer)
{
    return std::find(list.begin(), list.end(), observer) != list.end();
}

// A prompt that will never be shown gets the answer of its Cancel button.
void answerUnshown(const XpSharedPtr<BfNotification>& notification)
{
    if (notification->isSynchronous())
        notification->answerIfUnanswered(bfPromptCancel);
}

} // namespace

BfNotificationManager::BfNotificationManager(BfObserverOrder order) : m_order(order)
{
    m_asynchronous.thread = XpThread::Create(&BfNotificationManager::dispatchAsynchronous, this);
    m_synchronous.thread = XpThread::Create(&BfNotificationManager::dispatchSynchronous, this);
    // A queue without its dispatcher would keep its prompts waiting for ever.
    for (Queue* queue : {&m_asynchronous, &m_synchronous}) {
        if (!queue->thread) {
            XpSingleLock guard(&queue->lock);
            queue->closed = true;
        }
    }
}

BfNotificationManager::~BfNotificationManager()
{
    stop();
    if (m_synchronous.thread)
        XpThread::Join(m_synchronous.thread);
    if (m_asynchronous.thread)
        XpThread::Join(m_asynchronous.thread);
    m_synchronous.thread = nullptr;
    m_asynchronous.thread = nullptr;
    // Posted while the dispatchers were finishing their last pass.
    drain(m_asynchronous);
    drain(m_synchronous);
    deletePendingObservers();
}

// Does not join the threads, so it can return while a dispatcher is still finishing a delivery.
// Prompts left in the queues are answered by drain.
void BfNotificationManager::stop()
{
    m_asynchronous.stopEvent.Set(true);
    m_synchronous.stopEvent.Set(true);
    drain(m_asynchronous);
    drain(m_synchronous);
}

void BfNotificationManager::drain(Queue& queue)
{
    std::deque<XpSharedPtr<BfNotification>> left;
    {
        XpSingleLock guard(&queue.lock);
        // Closing and emptying under one lock leaves no gap: a post either lands in the batch
        // taken here or finds the queue closed and is dealt with by postNotification itself.
        queue.closed = true;
        left.swap(queue.items);
    }
    // Released outside the lock: the last reference may run any destructor.
    for (const XpSharedPtr<BfNotification>& notification : left)
        answerUnshown(notification);
}

// --- Observers ----------------------------------------------------------------

void BfNotificationManager::addObserver(IBfNotificationObserver* observer)
{
    if (!observer)
        return;
    // Made live before it is listed; the other way round, a pass copying the list in between would
    // skip it as removed.
    addLiveObserver(observer);
    XpSingleLock guard(&m_observersLock);
    // With A, B and C added in turn, registration order calls A, B, C; the other order calls C, B,
    // A.
    if (m_order == BfObserverOrder::registrationOrder)
        m_observers.push_back(observer);
    else
        m_observers.insert(m_observers.begin(), observer);
}

void BfNotificationManager::removeObserver(IBfNotificationObserver* observer)
{
    removeLiveObserver(observer);
    XpSingleLock guard(&m_observersLock);
    eraseFirst(m_observers, observer);
}

void BfNotificationManager::addLiveObserver(IBfNotificationObserver* observer)
{
    if (!observer)
        return;
    XpSingleLock guard(&m_liveLock);
    m_liveObservers.push_back(observer);
}

void BfNotificationManager::removeLiveObserver(IBfNotificationObserver* observer)
{
    XpSingleLock guard(&m_liveLock);
    eraseFirst(m_liveObservers, observer);
}

void BfNotificationManager::removeObserverAndWait(IBfNotificationObserver* observer)
{
    removeObserver(observer);
    // A dispatcher that found the observer live before the removal may still
    // be inside it.
    const uint32_t self = xpCurrentThreadId();
    std::unique_lock<std::mutex> lock(m_callsLock);
    // Calls on the current thread are left out, since an observer that removes itself from inside
    // notify would otherwise wait for its own return.
    m_callEnded.wait(lock, [&] {
        return std::none_of(m_calls.begin(), m_calls.end(), [&](const auto& call) {
            return call.first == observer && call.second != self;
        });
    });
}

// Checks liveness and records the call under one lock. As removeObserverAndWait removes first and
// looks at the calls second, it either finds the call recorded and waits for it, or its removal
// makes this return false. A true result must be paired with endCall on the same thread, or a
// waiter would block for good.
bool BfNotificationManager::beginCall(IBfNotificationObserver* observer)
{
    std::lock_guard<std::mutex> lock(m_callsLock);
    if (!isLive(observer))
        return false;
    m_calls.emplace_back(observer, xpCurrentThreadId());
    return true;
}

void BfNotificationManager::endCall(IBfNotificationObserver* observer)
{
    {
        std::lock_guard<std::mutex> lock(m_callsLock);
        const auto call = std::find(m_calls.begin(), m_calls.end(), std::make_pair(observer, xpCurrentThreadId()));
        if (call != m_calls.end())
            m_calls.erase(call);
    }
    m_callEnded.notify_all();
}

bool BfNotificationManager::isObserverRemoved(IBfNotificationObserver* observer) const
{
    return !isLive(observer);
}

bool BfNotificationManager::isLive(IBfNotificationObserver* observer) const
{
    XpSingleLock guard(&m_liveLock);
    return contains(m_liveObservers, observer);
}

void BfNotificationManager::unregisterAll(IBfNotificationObserver* observer)
{
    {
        XpSingleLock guard(&m_liveLock);
        eraseAll(m_liveObservers, observer);
    }
    XpSingleLock guard(&m_observersLock);
    eraseAll(m_observers, observer);
}

// Takes ownership of the observer. With no pass running it is unregistered and destroyed here;
// otherwise it is parked until the last running pass ends. A second request for a parked observer
// is dropped, which keeps it from being deleted twice.
void BfNotificationManager::deleteObserver(IBfNotificationObserver* observer)
{
    if (!observer)
        return;
    {
        XpSingleLock guard(&m_deferredLock);
        if (contains(m_pendingDeletion, observer))
            return;
        if (m_dispatchDepth != 0) {
            // A running pass may hold it in its snapshot: it stays alive
            // until the passes end, but is not called any more.
            XpSingleLock liveGuard(&m_liveLock);
            eraseAll(m_liveObservers, observer);
            m_pendingDeletion.push_back(observer);
            return;
        }
        // No pass is running, and none can start before it is unregistered.
        unregisterAll(observer);
    }
    delete observer;
}

void BfNotificationManager::deletePendingObservers()
{
    ObserverList doomed;
    {
        XpSingleLock guard(&m_deferredLock);
        if (m_dispatchDepth != 0)
            return;
        doomed = takePendingObservers();
    }
    destroy(doomed);
}

// The caller must hold m_deferredLock, so that no pass can start in between. Swapping empties the
// list, so a parked observer is handed out once; its entry in the ordered list, left in place when
// deletion was put off, goes here.
std::vector<IBfNotificationObserver*> BfNotificationManager::takePendingObservers()
{
    ObserverList doomed;
    doomed.swap(m_pendingDeletion);
    for (IBfNotificationObserver* observer : doomed)
        unregisterAll(observer);
    return doomed;
}

void BfNotificationManager::destroy(const std::vector<IBfNotificationObserver*>& observers)
{
    for (IBfNotificationObserver* observer : observers)
        delete observer;
}

// --- Posting and delivery -------------------------------------------------------

void BfNotificationManager::postNotification(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return;
    Queue& queue = notification->isSynchronous() ? m_synchronous : m_asynchronous;
    {
        XpSingleLock guard(&queue.lock);
        if (!queue.closed) {
            queue.items.push_back(std::move(notification));
            queue.available.Unlock();
            return;
        }
    }
    answerUnshown(notification);
}

uint32_t BfNotificationManager::dispatchAsynchronous(void* manager)
{
    BfNotificationManager* self = static_cast<BfNotificationManager*>(manager);
    self->dispatch(self->m_asynchronous);
    self->deletePendingObservers();
    return 0;
}

uint32_t BfNotificationManager::dispatchSynchronous(void* manager)
{
    BfNotificationManager* self = static_cast<BfNotificationManager*>(manager);
    self->dispatch(self->m_synchronous);
    return 0;
}

void BfNotificationManager::setClosingObserver(IBfNotificationObserver* observer)
{
    m_closingObserver.store(observer, std::memory_order_release);
}

void BfNotificationManager::dispatch(Queue& queue)
{
    XpSemaphore wakeUp(0, XpSemaphore::UNLIMITED);
    for (;;) {
        {
            // The stop event comes first: once it is set the loop ends, even
            // with notifications still queued. A failed wait ends it as well.
            XpMultiLockOne wait(false, &queue.stopEvent, &queue.available, &wakeUp, XP_INFINITE);
            if (wait.GetIndex() != 1)
                break;
        }
        XpSharedPtr<BfNotification> notification;
        {
            XpSingleLock guard(&queue.lock);
            // A count in available can outlast its item, because drain empties the queue without
            // taking counts back.
            if (queue.items.empty())
                continue;
            notification = std::move(queue.items.front());
            queue.items.pop_front();
        }
        deliver(notification, !queue.synchronous);
        notification.reset();
        xpYield();
    }
}

void BfNotificationManager::deliver(const XpSharedPtr<BfNotification>& notification, bool stopWhenHandled)
{
    {
        XpSingleLock guard(&m_deferredLock);
        // Raised before the list is copied: from here on deleteObserver parks observers instead of
        // destroying them, so it cannot free one that the snapshot points to.
        ++m_dispatchDepth;
    }
    ObserverList snapshot;
    {
        XpSingleLock guard(&m_observersLock);
        // Working on a copy lets observers add or remove others from inside notify without
        // upsetting the loop.
        snapshot = m_observers;
    }

    for (IBfNotificationObserver* observer : snapshot) {
        if (beginCall(observer)) {
            try {
                observer->notify(notification);
            } catch (...) {
                // An observer's failure stays with it; the others still get
                // the notification.
            }
            endCall(observer);
        }
        // Handling ends the pass only for a queue not marked synchronous and a notification that
        // does not propagate. A handled progress notification, built as propagating, still goes on
        // to the later observers.
        if (stopWhenHandled && notification->isHandled() && !notification->isPropagating())
            break;
    }
    // The closing observer is called last even when the loop stopped early, and without a liveness
    // check; setting it to null turns this off.
    if (IBfNotificationObserver* closing = m_closingObserver.load(std::memory_order_acquire)) {
        try {
            closing->notify(notification);
        } catch (...) {
        }
    }

    ObserverList doomed;
    {
        XpSingleLock guard(&m_deferredLock);
        // With both dispatchers delivering, the depth is 2: the first to finish brings it to 1 and
        // leaves parked observers alone, the second reaches 0 and takes them.
        if (--m_dispatchDepth == 0)
            doomed = takePendingObservers();
    }
    destroy(doomed);
}

bool bfPumpApplicationMessages()
{
    // Checked before pumping, because pumping can run message handlers on this thread.
    bfCheckNoDocumentLock("bfPumpApplicationMessages");
    return xpPumpAppMessage();
}
