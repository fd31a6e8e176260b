/*
 * Builds events, semaphores, reader-writer locks and waits on several objects from one pattern. A
 * LockUntil takes the object's state lock, tests its condition in a loop and sleeps in
 * WaitForChange; whoever changes the state calls NotifyChange under the same lock. That wakes the
 * threads asleep on the object and signals the registered multi-waiters, which sleep on a wake-up
 * object instead. XpMultiLockOne and XpMultiLockAll wait in their constructors, leave the outcome
 * in m_result and, if told to, release what they got in their destructors.
 */
#include "base/XpWaitable.h"

#include <algorithm>
#include <array>

#include "base/XpThread.h"

// ---------------------------------------------------------------------------
// Deadlines

XpWaitDeadline::XpWaitDeadline(int32_t seconds)
{
    // A negative time means no limit and zero a single try. A positive time is turned into a fixed
    // point once, so a wait that wakes and sleeps many times still ends after the given seconds in
    // total.
    if (seconds < 0) {
        m_kind = Kind::Never;
    } else if (seconds == 0) {
        m_kind = Kind::Now;
    } else {
        m_kind = Kind::At;
        m_when = Clock::now() + std::chrono::seconds(seconds);
    }
}

bool XpWaitDeadline::HasPassed() const
{
    switch (m_kind) {
    case Kind::Never:
        return false;
    case Kind::Now:
        return true;
    case Kind::At:
        break;
    }
    return Clock::now() >= m_when;
}

// ---------------------------------------------------------------------------
// Common base

void XpComboSyncObject::AddWaiter(XpMultiWaiterBase* waiter)
{
    StateLock lock = LockState();
    // A waiter is kept once, so a list that names an object twice still leads to one signal per
    // change.
    if (std::find(m_waiters.begin(), m_waiters.end(), waiter) == m_waiters.end())
        m_waiters.push_back(waiter);
}

void XpComboSyncObject::RemoveWaiter(XpMultiWaiterBase* waiter)
{
    // NotifyChange signals under this same lock, so once this method returns the object no longer
    // calls the waiter, which may then be destroyed.
    StateLock lock = LockState();
    auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (it != m_waiters.end())
        m_waiters.erase(it);
}

// Needs the state lock held; it is given up only during the sleep. XP_OK means no more than "look
// again", even after the time ran out or a spurious wake-up: the caller tests its condition once
// more, and the next call reports the timeout.
XpResult XpComboSyncObject::WaitForChange(StateLock& lock, const XpWaitDeadline& deadline)
{
    if (deadline.HasPassed())
        return XP_E_TIMEOUT;
    if (deadline.IsInfinite())
        m_changed.wait(lock);
    else
        m_changed.wait_until(lock, deadline.When());
    return XP_OK;
}

// The caller must hold the state lock. All threads are woken, not just one, since readers and
// writers wait for different conditions on the same variable.
void XpComboSyncObject::NotifyChange()
{
    m_changed.notify_all();
    // Lock order: this object's state, then the wake-up object's.
    for (XpMultiWaiterBase* waiter : m_waiters)
        waiter->Signal();
}

// ---------------------------------------------------------------------------
// Manual-reset event

XpManualEvent::XpManualEvent(bool signalled) : m_signalled(signalled)
{
}

XpResult XpManualEvent::LockUntil(const XpWaitDeadline& deadline)
{
    StateLock lock = LockState();
    while (!m_signalled) {
        if (XpResult r = WaitForChange(lock, deadline); r != XP_OK)
            return r;
    }
    return XP_OK;
}

XpResult XpManualEvent::Set(bool signalled)
{
    StateLock lock = LockState();
    m_signalled = signalled;
    // Clearing the event lets nobody go on, so only setting it is announced.
    if (signalled)
        NotifyChange();
    return XP_OK;
}

bool XpManualEvent::IsSet() const
{
    StateLock lock = LockState();
    return m_signalled;
}

// ---------------------------------------------------------------------------
// Semaphore

XpSemaphore::XpSemaphore(uint32_t initialCount, uint32_t maximum)
    : m_count(initialCount), m_maximum(maximum)
{
}

XpResult XpSemaphore::LockUntil(const XpWaitDeadline& deadline)
{
    StateLock lock = LockState();
    while (m_count == 0) {
        if (XpResult r = WaitForChange(lock, deadline); r != XP_OK)
            return r;
    }
    --m_count;
    return XP_OK;
}

XpResult XpSemaphore::Unlock()
{
    StateLock lock = LockState();
    // At the maximum the release is dropped and XP_OK still returned: with a maximum of 2, a count
    // of 2 stays 2.
    if (m_maximum == UNLIMITED || m_count < m_maximum)
        ++m_count;
    if (m_count > 0)
        NotifyChange();
    return XP_OK;
}

// ---------------------------------------------------------------------------
// Reader-writer lock

XpResult XpRwLock::LockUntil(const XpWaitDeadline& deadline)
{
    const uint32_t self = xpCurrentThreadId();
    StateLock lock = LockState();
    // Counted before the first test, so that new readers stop in LockSharedUntil and a steady flow
    // of them cannot keep the writer out.
    ++m_waitingWriters;
    XpResult result = XP_OK;
    // The owner passes straight through and gains a level. Readers are a bare count here, so a
    // thread's own read blocks it too: it must give up the read before it asks to write.
    while (m_readers != 0 || (m_writerLevels != 0 && m_writer != self)) {
        if ((result = WaitForChange(lock, deadline)) != XP_OK)
            break;
    }
    --m_waitingWriters;
    if (result != XP_OK) {
        // Readers held back by this writer may enter now.
        if (m_waitingWriters == 0)
            NotifyChange();
        return result;
    }
    ++m_writerLevels;
    m_writer = self;
    return XP_OK;
}

XpResult XpRwLock::LockSharedUntil(const XpWaitDeadline& deadline)
{
    StateLock lock = LockState();
    // The owner is not let through here, so a writing thread has to unlock before it asks to read.
    while (m_writerLevels != 0 || m_waitingWriters != 0) {
        if (XpResult r = WaitForChange(lock, deadline); r != XP_OK)
            return r;
    }
    ++m_readers;
    return XP_OK;
}

XpResult XpRwLock::Unlock()
{
    const uint32_t self = xpCurrentThreadId();
    StateLock lock = LockState();
    if (m_writer == self && m_writerLevels > 0) {
        if (--m_writerLevels == 0)
            m_writer = 0;
    } else if (m_readers > 0) {
        --m_readers;
    }
    if (m_readers == 0 || m_writerLevels == 0)
        NotifyChange();
    return XP_OK;
}

// ---------------------------------------------------------------------------
// Reader-writer lock with readers known by thread

XpRwLockEx::Reader* XpRwLockEx::FindReader(uint32_t thread)
{
    auto it = std::find_if(m_readers.begin(), m_readers.end(),
                           [thread](const Reader& r) { return r.thread == thread; });
    return it == m_readers.end() ? nullptr : &*it;
}

// With thread 7 as the only reader, 7 may write; with 7 and 9 reading, even 7 waits until 9 has
// left. Two readers that both ask to write therefore hold each other up until one gives in.
bool XpRwLockEx::MustWriterWait(uint32_t thread) const
{
    if (m_writer != 0 && m_writer != thread)
        return true;
    if (m_readers.size() > 1)
        return true;
    // The only reader may upgrade.
    return m_readers.size() == 1 && m_readers.front().thread != thread;
}

XpResult XpRwLockEx::LockUntil(const XpWaitDeadline& deadline)
{
    const uint32_t self = xpCurrentThreadId();
    StateLock lock = LockState();
    ++m_waitingWriters;
    XpResult result = XP_OK;
    while (MustWriterWait(self)) {
        if ((result = WaitForChange(lock, deadline)) != XP_OK)
            break;
    }
    --m_waitingWriters;
    if (result != XP_OK) {
        if (m_waitingWriters == 0)
            NotifyChange();
        return result;
    }
    ++m_writerLevels;
    m_writer = self;
    return XP_OK;
}

XpResult XpRwLockEx::LockSharedUntil(const XpWaitDeadline& deadline)
{
    const uint32_t self = xpCurrentThreadId();
    StateLock lock = LockState();
    if (m_writer == self) {
        // The writer reads under its own lock: one more writer level.
        ++m_writerLevels;
        return XP_OK;
    }
    if (Reader* reader = FindReader(self)) {
        // A thread that already reads re-enters at once: making it wait for a
        // writer that itself waits for this reader would never end.
        ++reader->levels;
        return XP_OK;
    }
    while (m_writer != 0 || m_waitingWriters != 0) {
        if (XpResult r = WaitForChange(lock, deadline); r != XP_OK)
            return r;
    }
    m_readers.push_back({self, 1});
    return XP_OK;
}

XpResult XpRwLockEx::Unlock()
{
    const uint32_t self = xpCurrentThreadId();
    StateLock lock = LockState();
    // A thread that upgraded holds both kinds of lock, and the write levels go first. After
    // LockSharedUntil and LockUntil, the first Unlock clears m_writer and leaves the thread
    // reading; the second removes its reader entry.
    if (m_writer == self) {
        if (m_writerLevels > 0)
            --m_writerLevels;
        if (m_writerLevels == 0)
            m_writer = 0;
    } else if (Reader* reader = FindReader(self)) {
        if (--reader->levels <= 0)
            m_readers.erase(m_readers.begin() + (reader - m_readers.data()));
    }
    if (m_readers.empty() || m_writerLevels == 0)
        NotifyChange();
    return XP_OK;
}

// ---------------------------------------------------------------------------
// Multi-object waits

XpMultiWaiterBase::XpMultiWaiterBase(bool unlockOnDestruction, XpComboSyncObject* wakeUp)
    : m_wakeUp(wakeUp), m_unlockOnDestruction(unlockOnDestruction)
{
    // A wake-up object passed in is not owned and must outlive this waiter; m_ownWakeUp holds only
    // the one made here.
    if (!m_wakeUp) {
        m_ownWakeUp = std::make_unique<XpSemaphore>();
        m_wakeUp = m_ownWakeUp.get();
    }
}

XpMultiWaiterBase::~XpMultiWaiterBase() = default;

void XpMultiWaiterBase::Signal()
{
    // Runs while the changed object's state lock is held. With a semaphore as the wake-up object,
    // a signal that comes before the waiter sleeps is counted and not lost.
    m_wakeUp->Unlock();
}

XpResult XpMultiWaiterBase::CheckObjects(std::span<XpComboSyncObject* const> objects) const
{
    // A watched wake-up object would signal itself from inside its own
    // state lock.
    for (XpComboSyncObject* object : objects) {
        // One null entry refuses the whole list, before any object in it has been locked.
        if (!object || object == m_wakeUp)
            return XP_E_INVALID_HANDLE;
    }
    return XP_OK;
}

void XpMultiWaiterBase::Register(std::span<XpComboSyncObject* const> objects)
{
    for (XpComboSyncObject* object : objects)
        object->AddWaiter(this);
}

void XpMultiWaiterBase::Unregister(std::span<XpComboSyncObject* const> objects)
{
    for (XpComboSyncObject* object : objects)
        object->RemoveWaiter(this);
}

XpResult XpMultiWaiterBase::WaitForWakeUp(const XpWaitDeadline& deadline)
{
    // Uses up one signal. It tells that something changed but not which object, so the objects
    // have to be tried again afterwards.
    return m_wakeUp->LockUntil(deadline);
}

XpMultiLockOne::XpMultiLockOne(bool unlockOnDestruction, std::span<XpComboSyncObject* const> objects,
                               XpComboSyncObject* wakeUp, int32_t seconds)
    : XpMultiWaiterBase(unlockOnDestruction, wakeUp)
{
    Wait(objects, seconds);
}

XpMultiLockOne::XpMultiLockOne(bool unlockOnDestruction, XpComboSyncObject* first, XpComboSyncObject* second,
                               XpComboSyncObject* wakeUp, int32_t seconds)
    : XpMultiLockOne(unlockOnDestruction, std::array{first, second}, wakeUp, seconds)
{
}

void XpMultiLockOne::Wait(std::span<XpComboSyncObject* const> objects, int32_t seconds)
{
    const XpWaitDeadline deadline(seconds);
    if (objects.empty()) {
        // Nothing could ever be acquired.
        m_result = XP_E_INVALID_HANDLE;
        return;
    }
    if ((m_result = CheckObjects(objects)) != XP_OK)
        return;
    // Tries in list order, so of several free objects the one with the lowest index wins. m_index
    // and m_object are set only on success, when exactly one object has been locked.
    m_result = RetryUntil(objects, deadline, [&] {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->TryLock() == XP_OK) {
                m_index = static_cast<int32_t>(i);
                m_object = objects[i];
                return true;
            }
        }
        return false;
    });
}

XpMultiLockOne::~XpMultiLockOne()
{
    if (m_unlockOnDestruction && m_object)
        m_object->Unlock();
}

XpMultiLockAll::XpMultiLockAll(bool unlockOnDestruction, std::span<XpComboSyncObject* const> objects,
                               XpComboSyncObject* wakeUp, int32_t seconds)
    : XpMultiWaiterBase(unlockOnDestruction, wakeUp)
{
    Wait(objects, seconds);
}

XpMultiLockAll::XpMultiLockAll(bool unlockOnDestruction, XpComboSyncObject* first, XpComboSyncObject* second,
                               XpComboSyncObject* wakeUp, int32_t seconds)
    : XpMultiLockAll(unlockOnDestruction, std::array{first, second}, wakeUp, seconds)
{
}

void XpMultiLockAll::Wait(std::span<XpComboSyncObject* const> objects, int32_t seconds)
{
    const XpWaitDeadline deadline(seconds);
    if ((m_result = CheckObjects(objects)) != XP_OK)
        return;

    std::vector<int32_t> pending(objects.size());
    for (size_t i = 0; i < pending.size(); ++i)
        pending[i] = static_cast<int32_t>(i);
    // Room is made before the first lock is taken, so push_back cannot run out of memory between
    // locking an object and recording it.
    m_indexes.reserve(objects.size());
    m_objects.reserve(objects.size());

    // Objects already locked stay locked and leave pending, so a later try covers only the rest.
    // Going from the back, erase moves only entries already visited. If 0, 1 and 2 are all free,
    // m_indexes becomes 2, 1, 0.
    m_result = RetryUntil(objects, deadline, [&] {
        for (size_t k = pending.size(); k-- > 0;) {
            XpComboSyncObject* object = objects[static_cast<size_t>(pending[k])];
            if (object->TryLock() == XP_OK) {
                m_indexes.push_back(pending[k]);
                m_objects.push_back(object);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        return pending.empty();
    });
}

XpMultiLockAll::~XpMultiLockAll()
{
    if (!m_unlockOnDestruction)
        return;
    // After a timeout m_objects holds those locked so far, and they are released here, not in
    // Wait.
    for (XpComboSyncObject* object : m_objects)
        object->Unlock();
}
