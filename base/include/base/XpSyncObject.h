#pragma once
// The lock interface every lock of the system implements, the in-process
// critical section, and the scoped lock through which code takes them.

#include <cstdint>
#include <mutex>

#include "base/XpResult.h"

// Time-outs of waiting operations are whole seconds; -1 waits without limit.
inline constexpr int32_t XP_INFINITE = -1;

class XpSyncObject {
public:
    virtual XpResult Lock() = 0;
    virtual XpResult Unlock() = 0;
    // 0 when the lock was taken at once, else a code.
    virtual XpResult TryLock() = 0;
    virtual ~XpSyncObject() = default;

    // Only waitable objects support a time-out; the others answer
    // "invalid handle or object".
    virtual XpResult TimedLock(int32_t seconds);
};

// In-process lock used by every manager and list; recursive for its owner.
class XpCriticalSection final : public XpSyncObject {
public:
    XpCriticalSection() = default;
    XpCriticalSection(const XpCriticalSection&) = delete;
    XpCriticalSection& operator=(const XpCriticalSection&) = delete;

    XpResult Lock() override;
    XpResult Unlock() override;
    // A critical section cannot be tried: always 0x8203.
    XpResult TryLock() override;

private:
    std::recursive_mutex m_mutex;
};

// Locks for one scope; unlocks at the end only when the lock succeeded.
// A null object locks nothing and reads as success.
class XpSingleLock {
public:
    explicit XpSingleLock(XpSyncObject* object);
    XpSingleLock(XpSyncObject* object, int32_t seconds);
    virtual ~XpSingleLock();

    XpSingleLock(const XpSingleLock&) = delete;
    XpSingleLock& operator=(const XpSingleLock&) = delete;

    XpResult GetResult() const { return m_result; }
    bool IsLocked() const { return m_object != nullptr && m_result == XP_OK; }

private:
    XpSyncObject* m_object;
    XpResult m_result;
};

// Outcomes of a wait on the system's objects, as our waits report them.
enum class XpWaitOutcome { Signalled, Abandoned, TimedOut, Failed };

// Maps errno of the calling thread: 0 → 0, EBADF/EINVAL → 0x8206,
// EPERM → 0x8202, anything else → 0x8200.
XpResult xpSyncResultFromLastError();
XpResult xpSyncResultFromErrno(int error);
// Signalled → 0, Abandoned → 0x8204, TimedOut → 0x8201, Failed → the last error.
XpResult xpSyncResultFromWait(XpWaitOutcome outcome);
