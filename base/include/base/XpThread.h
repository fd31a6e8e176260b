#pragma once
// Threads and process start-up.
//
// XpThread is the only way the system starts threads. Every thread it starts
// computes with rounding toward zero and runs with the user's default locale
// before its body runs; xpInitProcess gives the main thread the same rounding
// (and leaves its locale alone). XpFpuRoundingGuard switches a scope to
// round-to-nearest.

#include <pthread.h>

#include <climits>
#include <cstdint>

#include "base/XpResult.h"
#include "base/XpSyncObject.h"

using XpThreadBody = uint32_t (*)(void* argument);

// Thread priorities on the scale the programs use: -2 lowest .. 2 highest,
// with -15 idle and 15 time-critical at the ends.
inline constexpr int32_t XP_THREAD_PRIORITY_IDLE = -15;
inline constexpr int32_t XP_THREAD_PRIORITY_LOWEST = -2;
inline constexpr int32_t XP_THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int32_t XP_THREAD_PRIORITY_NORMAL = 0;
inline constexpr int32_t XP_THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int32_t XP_THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int32_t XP_THREAD_PRIORITY_TIME_CRITICAL = 15;

// Create's default: the new thread runs at its creator's priority.
inline constexpr int32_t XP_THREAD_PRIORITY_INHERIT = INT32_MIN;

class XpThread {
public:
    // Starts a thread running body(argument); null when it cannot be started.
    // The thread takes `priority` before body runs and before Create
    // returns, so none of its work runs at another one; a priority the
    // system refuses (an unprivileged process may not raise one) leaves it
    // at its creator's.
    static XpThread* Create(XpThreadBody body, void* argument, int32_t priority = XP_THREAD_PRIORITY_INHERIT);
    // The calling thread's priority.
    static int32_t CurrentPriority();

    // Waits for the thread, deletes it and answers the body's result;
    // 0x8206 for null, 0x8205 when a thread would join itself (nothing is
    // deleted in either case).
    static XpResult Join(XpThread* thread);

    // Lets the thread run on without waiting for it.
    virtual ~XpThread();

    XpThread(const XpThread&) = delete;
    XpThread& operator=(const XpThread&) = delete;

    bool IsCurrent() const;
    bool operator==(const XpThread& other) const { return m_id == other.m_id; }
    uint32_t GetId() const { return m_id; }

    int32_t GetPriority() const;
    // 0, or 0x8207 when the system refuses (an unprivileged process may
    // lower a thread's priority but not raise it back).
    XpResult SetPriority(int32_t priority);
    XpResult RaisePriority();
    XpResult LowerPriority();

private:
    XpThread() = default;
    static void* StartRoutine(void* record);

    pthread_t m_handle{};
    bool m_hasHandle = false;
    uint32_t m_id = 0; // set by Create before it returns
};

// The kernel's id of the calling thread (never 0).
uint32_t xpCurrentThreadId();
// The kernel's id of the calling process: a child made by fork has its own,
// and none of its parent's threads but the one that forked.
uint32_t xpCurrentProcessId();

void xpYield();
void xpSleep(uint32_t milliseconds);

// Round-to-nearest for the lifetime of the guard; restores the previous
// rounding mode on destruction. Affects only the calling thread.
class XpFpuRoundingGuard {
public:
    XpFpuRoundingGuard();
    ~XpFpuRoundingGuard();
    XpFpuRoundingGuard(const XpFpuRoundingGuard&) = delete;
    XpFpuRoundingGuard& operator=(const XpFpuRoundingGuard&) = delete;

private:
    int m_savedMode;
};

// Process start-up settings for the main thread: rounding toward zero, and
// the time zone read once before any other thread starts.
// Answers the rounding mode now in force (a <cfenv> FE_* value).
int xpInitProcess();

// Gives the calling thread the environment of threads started by XpThread:
// rounding toward zero and the user's default locale (per thread).
void xpInitThreadEnvironment();
