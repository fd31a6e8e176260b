/*
 * Delivers posted notifications to registered observers on one worker thread, in the order of
 * posting. post() queues a notification and signals the worker, which takes them out one at a time
 * and calls the observers in turn. Separate locks guard the queue, the observer list and the
 * thread pointer, so posting does not wait for a delivery in progress.
 */
#include "browser/BbContentsNotification.h"

#include <algorithm>
#include <utility>

#include "base/XpThread.h"

namespace browser {

BbContentsNotification::BbContentsNotification(int32_t kind, int32_t subkind, XpSharedPtr<BbContents> contents,
                                               int32_t code, BbContentsKey key)
    : BbContentsNotification(kind, subkind, std::move(contents), XpSharedPtr<BbContentsVector>(), code,
                             std::move(key))
{
}

BbContentsNotification::BbContentsNotification(int32_t kind, int32_t subkind, XpSharedPtr<BbContents> contents,
                                               XpSharedPtr<BbContentsVector> records, int32_t code,
                                               BbContentsKey key)
    : m_kind(kind), m_subkind(subkind), m_contents(std::move(contents)), m_records(std::move(records)),
      m_code(code), m_key(std::move(key))
{
}

BbContentsNotificationSender::BbContentsNotificationSender()
{
    // Started in the constructor body, when the locks, queue and events that the worker uses
    // already exist.
    m_thread = XpThread::Create(&BbContentsNotificationSender::run, this);
}

BbContentsNotificationSender::~BbContentsNotificationSender()
{
    stop();
    // Undelivered notifications go with the queue.
}

void BbContentsNotificationSender::post(std::unique_ptr<BbContentsNotification> notification)
{
    if (!notification)
        return;
    XpSingleLock guard(&m_queueLock);
    m_queue.push_back(std::move(notification));
    m_available.Unlock();
}

void BbContentsNotificationSender::addObserver(BbContentsObserver* observer)
{
    if (!observer)
        return;
    XpSingleLock guard(&m_observersLock);
    m_observers.push_back(observer);
}

// Removes one registration, so an observer added twice stays registered once. Waits for a delivery
// in progress to finish.
void BbContentsNotificationSender::removeObserver(BbContentsObserver* observer)
{
    XpSingleLock guard(&m_observersLock);
    const auto found = std::find(m_observers.begin(), m_observers.end(), observer);
    if (found != m_observers.end())
        m_observers.erase(found);
}

// Swapping the pointer under the lock lets only one caller join the thread; later calls, including
// the destructor's, return at once. Must not be called from an observer, as the worker would then
// wait for itself.
void BbContentsNotificationSender::stop()
{
    XpThread* thread = nullptr;
    {
        XpSingleLock guard(&m_threadLock);
        std::swap(thread, m_thread);
    }
    if (!thread)
        return;
    m_stopEvent.Set(true);
    XpThread::Join(thread);
}

// Turns false as soon as stop() takes the pointer, even if the worker is still finishing a
// delivery.
bool BbContentsNotificationSender::isRunning() const
{
    XpSingleLock guard(&m_threadLock);
    return m_thread != nullptr;
}

uint32_t BbContentsNotificationSender::run(void* argument)
{
    static_cast<BbContentsNotificationSender*>(argument)->deliverAll();
    return 0;
}

void BbContentsNotificationSender::deliverAll()
{
    XpSemaphore wakeUp(0, XpSemaphore::UNLIMITED);
    for (;;) {
        {
            // The stop event comes first: once set, queued notifications stay
            // undelivered.
            XpMultiLockOne wait(false, &m_stopEvent, &m_available, &wakeUp, XP_INFINITE);
            if (wait.GetIndex() != 1)
                return;
        }
        std::unique_ptr<BbContentsNotification> notification;
        {
            XpSingleLock guard(&m_queueLock);
            if (m_queue.empty())
                continue;
            notification = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Held through all the calls, so notify() must not add or remove observers, which would
        // change the list during the loop. The notification is declared before this guard and so
        // is destroyed after the lock is released.
        XpSingleLock guard(&m_observersLock);
        for (BbContentsObserver* observer : m_observers)
            observer->notify(*notification);
    }
}

} // namespace browser
