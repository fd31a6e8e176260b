/*
 * Carries notifications from the threads that post them to the registered observers on one worker
 * thread. post() queues an entry and signals m_pending; run() wakes on that signal, takes the
 * front entry and hands it to deliver(), which calls the observers under the observer lock. stop()
 * ends the loop through an event, so entries still queued then are not delivered.
 */
#include "tessaro_browser/BbContentsNotification.h"

#include <algorithm>

#include "base/XpThread.h"

namespace tessaro_browser {

BbContentsNotification::BbContentsNotification(int32_t kind, int32_t subKind,
                                               const XpSharedPtr<BbContents>& contents,
                                               const BbContentsSetPtr& contentsSet, int32_t code)
    : m_kind(kind), m_subKind(subKind), m_contents(contents), m_contentsSet(contentsSet), m_code(code)
{
}

BbContentsNotification::BbContentsNotification(int32_t kind, int32_t subKind,
                                               const XpSharedPtr<BbContents>& contents, int32_t code)
    : BbContentsNotification(kind, subKind, contents, BbContentsSetPtr(), code)
{
}

BbContentsSetPtr bbSetOf(const XpSharedPtr<BbContents>& contents)
{
    BbContentsSetPtr set(new BbContentsSet());
    if (contents)
        set->insert(contents);
    return set;
}

BbContentsNotificationSender::BbContentsNotificationSender()
{
    m_thread = XpThread::Create(&BbContentsNotificationSender::threadBody, this);
}

BbContentsNotificationSender::~BbContentsNotificationSender()
{
    stop();
}

// Called on the worker thread itself, for instance from an observer's notify, this only sets the
// event, because a thread that joins itself never returns. m_thread stays set then, and a later
// call from another thread still joins it.
void BbContentsNotificationSender::stop()
{
    m_stopEvent.Set(true);
    if (m_thread && !m_thread->IsCurrent()) {
        XpThread::Join(m_thread);
        m_thread = nullptr;
    }
}

void BbContentsNotificationSender::addObserver(BbContentsObserver* observer)
{
    XpSingleLock lock(&m_observerLock);
    m_observers.push_back(observer);
}

void BbContentsNotificationSender::removeObserver(BbContentsObserver* observer)
{
    XpSingleLock lock(&m_observerLock);
    const auto found = std::find(m_observers.begin(), m_observers.end(), observer);
    if (found != m_observers.end())
        m_observers.erase(found);
}

void BbContentsNotificationSender::post(const BbContentsNotificationPtr& notification)
{
    XpSingleLock lock(&m_queueLock);
    m_queue.push_back(notification);
    m_pending.Unlock();
}

uint32_t BbContentsNotificationSender::threadBody(void* sender)
{
    static_cast<BbContentsNotificationSender*>(sender)->run();
    return 0;
}

void BbContentsNotificationSender::run()
{
    for (;;) {
        // A set stop wins over pending notifications.
        XpMultiLockOne wait(false, &m_stopEvent, &m_pending, nullptr, XP_INFINITE);
        // Index 1 is m_pending, the second object in the wait; any other result ends the thread.
        if (wait.GetIndex() != 1)
            return;
        BbContentsNotificationPtr next;
        {
            XpSingleLock lock(&m_queueLock);
            if (m_queue.empty())
                continue;
            next = m_queue.front();
            m_queue.pop_front();
        }
        deliver(next);
    }
}

void BbContentsNotificationSender::deliver(const BbContentsNotificationPtr& notification)
{
    // Held through all the calls, so removeObserver() on another thread waits for the delivery
    // under way to end.
    XpSingleLock lock(&m_observerLock);
    // An observer may remove itself or another one from inside notify (the
    // lock is its owner's again): each is checked before its call.
    const std::vector<BbContentsObserver*> observers = m_observers;
    for (size_t i = 0; i < observers.size(); ++i) {
        // Called once per registration, as long as it is still registered.
        const size_t before = static_cast<size_t>(std::count(observers.begin(), observers.begin() + i, observers[i]));
        // With the snapshot {A, B, A}, before is 1 for the last entry. If A took back one
        // registration in its first call, m_observers holds it once, 1 <= 1, and the second call
        // is left out.
        if (static_cast<size_t>(std::count(m_observers.begin(), m_observers.end(), observers[i])) <= before)
            continue;
        observers[i]->notify(notification);
    }
}

} // namespace tessaro_browser
