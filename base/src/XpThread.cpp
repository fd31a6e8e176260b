#include "base/XpThread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <clocale>
#include <ctime>
#include <new>

namespace {

// Shared by the creator and the new thread, and freed by whichever lets go
// last: the new thread publishes its id here, never in the XpThread, which
// the creator may delete as soon as Create returns.
struct StartRecord {
    XpThreadBody body;
    void* argument;
    int32_t priority;
    std::atomic<uint32_t> id{0};
    std::atomic<int> holders{2};

    void Release()
    {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

// The user's default locale, made once for the process and shared by every
// thread that takes it: locale objects are read-only once made, and one
// object spares each thread loading (and the C library unloading) its own.
locale_t UserDefaultLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "", locale_t{});
    return locale;
}

// The nice value the process was started with (by "nice", say): normal
// priority. Read once, from the main thread.
int ProcessNice()
{
    static const int base = [] {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        return nice == -1 && errno != 0 ? 0 : nice;
    }();
    return base;
}

// Priorities map onto nice values around the process's own: each step is
// five nice levels.
int NiceFromPriority(int32_t priority)
{
    if (priority <= XP_THREAD_PRIORITY_IDLE)
        return 19;
    if (priority >= XP_THREAD_PRIORITY_TIME_CRITICAL)
        return -20;
    if (priority < XP_THREAD_PRIORITY_LOWEST)
        priority = XP_THREAD_PRIORITY_LOWEST;
    if (priority > XP_THREAD_PRIORITY_HIGHEST)
        priority = XP_THREAD_PRIORITY_HIGHEST;
    const int nice = ProcessNice() - 5 * priority;
    return nice < -20 ? -20 : nice > 19 ? 19 : nice;
}

// The priority a nice value reads back as. Near either end of the nice
// range several steps come to one value (under "nice -n 15" one step down
// is already the lowest, 19): it reads back as the step nearest normal that
// gives it, so that a thread lowered by one step reads one step lower.
int32_t PriorityFromNice(int nice)
{
    const int base = ProcessNice();
    if (nice == base)
        return XP_THREAD_PRIORITY_NORMAL;
    const int32_t away = nice > base ? -1 : 1;
    for (int32_t p = away; p >= XP_THREAD_PRIORITY_LOWEST && p <= XP_THREAD_PRIORITY_HIGHEST; p += away) {
        if (NiceFromPriority(p) == nice)
            return p;
    }
    if (nice >= 19)
        return XP_THREAD_PRIORITY_IDLE;
    if (nice <= -20)
        return XP_THREAD_PRIORITY_TIME_CRITICAL;
    int32_t p = -(nice - base) / 5;
    if (p < XP_THREAD_PRIORITY_LOWEST)
        p = XP_THREAD_PRIORITY_LOWEST;
    if (p > XP_THREAD_PRIORITY_HIGHEST)
        p = XP_THREAD_PRIORITY_HIGHEST;
    return p;
}

} // namespace

uint32_t xpCurrentThreadId()
{
    thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

uint32_t xpCurrentProcessId()
{
    return static_cast<uint32_t>(::getpid());
}

void xpInitThreadEnvironment()
{
    std::fesetround(FE_TOWARDZERO);
    if (const locale_t user = UserDefaultLocale(); user != locale_t{})
        uselocale(user); // no usable user locale: the thread keeps "C"
}

void* XpThread::StartRoutine(void* raw)
{
    StartRecord* record = static_cast<StartRecord*>(raw);
    xpInitThreadEnvironment();
    // The priority is the thread's own before anyone sees it run.
    if (record->priority != XP_THREAD_PRIORITY_INHERIT)
        setpriority(PRIO_PROCESS, static_cast<id_t>(xpCurrentThreadId()), NiceFromPriority(record->priority));

    XpThreadBody body = record->body;
    void* argument = record->argument;
    record->id.store(xpCurrentThreadId(), std::memory_order_release);
    record->id.notify_all();
    record->Release();
    uint32_t code = body(argument);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(code));
}

XpThread* XpThread::Create(XpThreadBody body, void* argument, int32_t priority)
{
    if (!body)
        return nullptr;
    XpThread* thread = new (std::nothrow) XpThread;
    if (!thread)
        return nullptr;
    StartRecord* record = new (std::nothrow) StartRecord{body, argument, priority};
    if (!record) {
        delete thread;
        return nullptr;
    }
    if (pthread_create(&thread->m_handle, nullptr, &XpThread::StartRoutine, record) != 0) {
        delete record;
        delete thread;
        return nullptr;
    }
    thread->m_hasHandle = true;
    record->id.wait(0, std::memory_order_acquire);
    thread->m_id = record->id.load(std::memory_order_acquire);
    record->Release();
    return thread;
}

XpResult XpThread::Join(XpThread* thread)
{
    if (!thread || !thread->m_hasHandle)
        return XP_E_INVALID_HANDLE;
    if (thread->IsCurrent())
        return XP_E_SELF_JOIN;
    void* exitValue = nullptr;
    int rc = pthread_join(thread->m_handle, &exitValue);
    if (rc != 0)
        return xpSyncResultFromErrno(rc);
    thread->m_hasHandle = false;
    delete thread;
    return static_cast<XpResult>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(exitValue)));
}

XpThread::~XpThread()
{
    if (m_hasHandle)
        pthread_detach(m_handle);
}

bool XpThread::IsCurrent() const
{
    return m_id == xpCurrentThreadId();
}

int32_t XpThread::CurrentPriority()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(xpCurrentThreadId()));
    if (nice == -1 && errno != 0)
        return XP_THREAD_PRIORITY_NORMAL;
    return PriorityFromNice(nice);
}

int32_t XpThread::GetPriority() const
{
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(m_id));
    if (nice == -1 && errno != 0)
        return XP_THREAD_PRIORITY_NORMAL;
    return PriorityFromNice(nice);
}

XpResult XpThread::SetPriority(int32_t priority)
{
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(m_id), NiceFromPriority(priority)) != 0)
        return XP_E_PRIORITY_REFUSED;
    return XP_OK;
}

XpResult XpThread::RaisePriority()
{
    return SetPriority(GetPriority() + 1);
}

XpResult XpThread::LowerPriority()
{
    return SetPriority(GetPriority() - 1);
}

void xpYield()
{
    sched_yield();
}

void xpSleep(uint32_t milliseconds)
{
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

XpFpuRoundingGuard::XpFpuRoundingGuard() : m_savedMode(std::fegetround())
{
    std::fesetround(FE_TONEAREST);
}

XpFpuRoundingGuard::~XpFpuRoundingGuard()
{
    std::fesetround(m_savedMode);
}

int xpInitProcess()
{
    // Heap tuning and DPI awareness of the original platform have no
    // counterpart here; the arithmetic environment is what matters.
    std::fesetround(FE_TOWARDZERO);
    // The C library reads the time zone lazily, on whichever thread first
    // converts a time; read it here, before any thread starts, so that
    // later conversions on several threads find it set and leave it alone.
    tzset();
    return std::fegetround();
}

// In a build with the leak checker, what it leaves out of its report in
// every program (each one links this file for xpInitProcess): the font
// configuration library loses a few hundred bytes reading its configuration
// when the user's configuration folder has a long path (about a hundred
// bytes), memory that no caller can give back; on an X server, the message
// bus library keeps a buffer of the accessibility bus's connection, which the
// toolkit opens for every program with windows, to the end of the process.
#if defined(__SANITIZE_ADDRESS__)
#define XP_LEAK_SUPPRESSIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XP_LEAK_SUPPRESSIONS 1
#endif
#endif
#if defined(XP_LEAK_SUPPRESSIONS)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
#endif
