#pragma once
// Waitable synchronisation objects and waits on several of them.
//
// Every waitable object derives from XpComboSyncObject: a state lock guarding
// the object's fields and one change signal that wakes every thread waiting
// for any change of that state. Each object can also wake registered
// multi-object waiters; XpMultiLockOne waits until any one of several objects
// can be taken, XpMultiLockAll until all of them are.
//
// Time-outs are whole seconds, -1 (any negative value) meaning without limit.
// A time-out is a deadline fixed when the call starts: wake-ups on the way
// never extend it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"

class XpMultiWaiterBase;

// The moment a wait gives up: never, at once, or at a point in time.
class XpWaitDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // Negative seconds wait without limit, 0 does not wait at all.
    explicit XpWaitDeadline(int32_t seconds);

    bool IsInfinite() const { return m_kind == Kind::Never; }
    bool IsImmediate() const { return m_kind == Kind::Now; }
    bool HasPassed() const;
    Clock::time_point When() const { return m_when; }

private:
    enum class Kind { Never, Now, At };
    Kind m_kind;
    Clock::time_point m_when{};
};

class XpComboSyncObject : public XpSyncObject {
public:
    XpComboSyncObject() = default;
    ~XpComboSyncObject() override = default;
    XpComboSyncObject(const XpComboSyncObject&) = delete;
    XpComboSyncObject& operator=(const XpComboSyncObject&) = delete;

    XpResult Lock() final { return LockUntil(XpWaitDeadline(XP_INFINITE)); }
    XpResult TryLock() final { return LockUntil(XpWaitDeadline(0)); }
    XpResult TimedLock(int32_t seconds) override { return LockUntil(XpWaitDeadline(seconds)); }

    // Takes the object, giving up with 0x8201 once the deadline has passed.
    virtual XpResult LockUntil(const XpWaitDeadline& deadline) = 0;

    // Registers a multi-object waiter to be signalled on every change (once,
    // however often it is added), or removes it.
    void AddWaiter(XpMultiWaiterBase* waiter);
    void RemoveWaiter(XpMultiWaiterBase* waiter);

protected:
    using StateLock = std::unique_lock<std::mutex>;

    // Every operation on the object's state holds this lock.
    StateLock LockState() const { return StateLock(m_state); }

    // With the state lock held: releases it until the next change (or a
    // spurious wake-up) and takes it again. Answers 0x8201 without waiting
    // when the deadline has already passed, else 0; callers re-check their
    // condition after every return.
    XpResult WaitForChange(StateLock& lock, const XpWaitDeadline& deadline);

    // With the state lock held: wakes every waiting thread, then signals the
    // registered multi-object waiters in registration order.
    void NotifyChange();

private:
    mutable std::mutex m_state;
    std::condition_variable m_changed;
    std::vector<XpMultiWaiterBase*> m_waiters;
};

// Manual-reset event: TimedLock waits until the flag is set and leaves it set.
class XpManualEvent final : public XpComboSyncObject {
public:
    explicit XpManualEvent(bool signalled = false);

    XpResult LockUntil(const XpWaitDeadline& deadline) override;
    // Sets the flag.
    XpResult Unlock() override { return Set(true); }
    XpResult Set(bool signalled);
    bool IsSet() const;

private:
    bool m_signalled;
};

// Counting semaphore with an optional maximum.
class XpSemaphore final : public XpComboSyncObject {
public:
    static constexpr uint32_t UNLIMITED = 0xFFFFFFFFu;

    explicit XpSemaphore(uint32_t initialCount = 0, uint32_t maximum = UNLIMITED);

    // Takes one unit.
    XpResult LockUntil(const XpWaitDeadline& deadline) override;
    // Gives one unit back, never beyond the maximum; always 0.
    XpResult Unlock() override;

private:
    uint64_t m_count;
    uint32_t m_maximum;
};

// Reader-writer lock. Writers take precedence: once a writer waits, no new
// reader enters. The writer may re-enter (one Unlock per level); a writer must
// not ask for the shared lock and a reader must not ask for the exclusive one
// (see XpRwLockEx for both).
class XpRwLock final : public XpComboSyncObject {
public:
    XpRwLock() = default;

    // The exclusive (writer) lock.
    XpResult LockUntil(const XpWaitDeadline& deadline) override;
    XpResult TimedLockShared(int32_t seconds) { return LockSharedUntil(XpWaitDeadline(seconds)); }
    XpResult TryLockShared() { return TimedLockShared(0); }
    XpResult LockSharedUntil(const XpWaitDeadline& deadline);
    // Releases whichever lock the calling thread holds.
    XpResult Unlock() override;

private:
    int32_t m_readers = 0;
    int32_t m_writerLevels = 0;
    int32_t m_waitingWriters = 0;
    uint32_t m_writer = 0;
};

// Reader-writer lock that knows its readers by thread: the only reader may
// take the exclusive lock, a writer asking for the shared lock gets one more
// writer level, and a reader may re-enter while a writer waits.
class XpRwLockEx final : public XpComboSyncObject {
public:
    XpRwLockEx() = default;

    XpResult LockUntil(const XpWaitDeadline& deadline) override;
    XpResult TimedLockShared(int32_t seconds) { return LockSharedUntil(XpWaitDeadline(seconds)); }
    XpResult TryLockShared() { return TimedLockShared(0); }
    XpResult LockSharedUntil(const XpWaitDeadline& deadline);
    XpResult Unlock() override;

private:
    struct Reader {
        uint32_t thread;
        int32_t levels;
    };
    Reader* FindReader(uint32_t thread);
    bool MustWriterWait(uint32_t thread) const;

    int32_t m_waitingWriters = 0;
    std::vector<Reader> m_readers; // in order of arrival
    uint32_t m_writer = 0;
    int32_t m_writerLevels = 0;
};

// Recursive mutex shared by name between processes of the same user: a lock
// file in the user's runtime folder (or the temporary folder), held with
// flock while some thread of this object owns the mutex. An empty name makes
// a mutex of this object alone. Only the time-outs -1 and 0 are supported.
class XpMutex final : public XpComboSyncObject {
public:
    explicit XpMutex(const XpString& name);
    ~XpMutex() override;

    // 0x8206 at once for a time-out other than -1 and 0.
    XpResult TimedLock(int32_t seconds) override;
    XpResult LockUntil(const XpWaitDeadline& deadline) override;
    // Releases one level held by the calling thread.
    XpResult Unlock() override;

    // The file behind a named mutex (empty for an unnamed one).
    const std::string& GetLockPath() const { return m_path; }

    // The lock file's name for a mutex name: safe characters kept, every
    // other code unit escaped, long names shortened with a hash.
    static std::string LockFileName(std::u16string_view name);

private:
    uint32_t m_owner = 0;
    int32_t m_levels = 0;
    int m_fd = -1;
    XpResult m_openResult = XP_OK;
    std::string m_path;
};

// A wait on several objects, made entirely in the constructor. The wake-up
// object is signalled (Unlock) by every change of a watched object and waited
// for (LockUntil) between attempts; the callers pass a semaphore with count 0
// and no maximum. A null wake-up object makes the waiter use its own.
class XpMultiWaiterBase {
public:
    virtual ~XpMultiWaiterBase();
    XpMultiWaiterBase(const XpMultiWaiterBase&) = delete;
    XpMultiWaiterBase& operator=(const XpMultiWaiterBase&) = delete;

    XpResult GetResult() const { return m_result; }

protected:
    XpMultiWaiterBase(bool unlockOnDestruction, XpComboSyncObject* wakeUp);

    // Watched objects that can be waited for: no null, not the wake-up
    // object itself. 0x8206 when the list is unusable.
    XpResult CheckObjects(std::span<XpComboSyncObject* const> objects) const;
    void Register(std::span<XpComboSyncObject* const> objects);
    void Unregister(std::span<XpComboSyncObject* const> objects);
    XpResult WaitForWakeUp(const XpWaitDeadline& deadline);

    // Makes attempts until one answers true, waiting for a change of the
    // objects between them; 0, or 0x8201 once the deadline has passed. The
    // waiter is registered before the first attempt, so that no change after
    // a failed attempt goes unnoticed.
    template <class Attempt>
    XpResult RetryUntil(std::span<XpComboSyncObject* const> objects, const XpWaitDeadline& deadline,
                        Attempt&& attempt)
    {
        Register(objects);
        XpResult result = XP_OK;
        while (!attempt() && (result = WaitForWakeUp(deadline)) == XP_OK) {
        }
        Unregister(objects);
        return result;
    }

    XpComboSyncObject* m_wakeUp;
    XpResult m_result = XP_OK;
    bool m_unlockOnDestruction;

private:
    friend class XpComboSyncObject;
    // Called by a watched object under its state lock.
    void Signal();

    std::unique_ptr<XpSemaphore> m_ownWakeUp;
};

// Takes the first of the objects (in list order) that can be taken.
class XpMultiLockOne final : public XpMultiWaiterBase {
public:
    XpMultiLockOne(bool unlockOnDestruction, std::span<XpComboSyncObject* const> objects,
                   XpComboSyncObject* wakeUp, int32_t seconds);
    XpMultiLockOne(bool unlockOnDestruction, XpComboSyncObject* first, XpComboSyncObject* second,
                   XpComboSyncObject* wakeUp, int32_t seconds);
    ~XpMultiLockOne() override;

    // Index of the acquired object, -1 when none was.
    int32_t GetIndex() const { return m_index; }
    XpComboSyncObject* GetObject() const { return m_object; }

private:
    void Wait(std::span<XpComboSyncObject* const> objects, int32_t seconds);

    int32_t m_index = -1;
    XpComboSyncObject* m_object = nullptr;
};

// Takes all of the objects; those acquired before a failure stay acquired
// (and are released by the destructor only when asked to).
class XpMultiLockAll final : public XpMultiWaiterBase {
public:
    XpMultiLockAll(bool unlockOnDestruction, std::span<XpComboSyncObject* const> objects,
                   XpComboSyncObject* wakeUp, int32_t seconds);
    XpMultiLockAll(bool unlockOnDestruction, XpComboSyncObject* first, XpComboSyncObject* second,
                   XpComboSyncObject* wakeUp, int32_t seconds);
    ~XpMultiLockAll() override;

    // Indexes and objects in the order they were acquired.
    const std::vector<int32_t>& GetIndexes() const { return m_indexes; }
    const std::vector<XpComboSyncObject*>& GetObjects() const { return m_objects; }

private:
    void Wait(std::span<XpComboSyncObject* const> objects, int32_t seconds);

    std::vector<int32_t> m_indexes;
    std::vector<XpComboSyncObject*> m_objects;
};
