#include "RunOnThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "base/XpThread.h"

namespace vize_moriva {

namespace {

// More threads than any call asks for on this machine's processors: the
// pool stops growing there and further shares run on their callers.
constexpr size_t kMostPoolThreads = 256;

// setEngineThreadLimit's cap; 0 for none.
std::atomic<int32_t> g_threadLimit{0};

// One call's shares: how many are still running on pool threads.
struct Batch {
    void (*run)(void*, int32_t) = nullptr;
    void* context = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    int32_t running = 0;
};

class Pool {
public:
    Pool() : m_process(xpCurrentProcessId())
    {
        m_idle.reserve(kMostPoolThreads);
        m_all.reserve(kMostPoolThreads);
    }

    // Hands share `index` of batch to an idle thread, starting one when
    // none is idle; false when no thread can take it.
    bool hand(Batch& batch, int32_t index)
    {
        Thread* thread = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            forgetThreadsAfterFork();
            if (m_forked)
                return false;
            if (!m_idle.empty()) {
                thread = m_idle.back();
                m_idle.pop_back();
            }
        }
        if (!thread)
            thread = start();
        if (!thread)
            return false;
        {
            std::lock_guard<std::mutex> guard(thread->mutex);
            thread->batch = &batch;
            thread->index = index;
        }
        thread->handed.notify_one();
        return true;
    }

private:
    struct Thread {
        Pool* pool = nullptr;
        std::mutex mutex;
        std::condition_variable handed;
        Batch* batch = nullptr;
        int32_t index = 0;
        XpThread* handle = nullptr;
    };

    // In a child made by fork the parent's pool threads do not exist, and
    // starting threads in a child of a process with threads is not safe
    // everywhere (the thread checker refuses it): the child runs every
    // share on its calling thread, which gives the same results. The
    // records of the parent's threads stay listed and untouched, as the
    // child cannot tell what they hold. Under m_mutex.
    void forgetThreadsAfterFork()
    {
        const uint32_t process = xpCurrentProcessId();
        if (process == m_process)
            return;
        m_process = process;
        m_idle.clear();
        m_forked = true;
    }

    Thread* start()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_started >= kMostPoolThreads)
                return nullptr;
            ++m_started;
        }
        // Kept for the life of the process, as the thread is.
        auto* thread = new (std::nothrow) Thread;
        if (thread) {
            thread->pool = this;
            // Recorded before the thread runs, so that it is never read
            // and written at once.
            std::unique_lock<std::mutex> own(thread->mutex);
            if (XpThread* handle = XpThread::Create(&Pool::body, thread)) {
                thread->handle = handle;
                own.unlock();
                std::lock_guard<std::mutex> guard(m_mutex);
                try {
                    m_all.push_back(thread);
                } catch (const std::bad_alloc&) {
                    // Unlisted, the thread serves all the same.
                }
                return thread;
            }
            own.unlock();
            delete thread;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        --m_started;
        return nullptr;
    }

    static uint32_t body(void* argument)
    {
        auto* thread = static_cast<Thread*>(argument);
        for (;;) {
            Batch* batch = nullptr;
            int32_t index = 0;
            {
                std::unique_lock<std::mutex> guard(thread->mutex);
                thread->handed.wait(guard, [&] { return thread->batch != nullptr; });
                batch = thread->batch;
                index = thread->index;
                thread->batch = nullptr;
            }
            std::fesetround(FE_TOWARDZERO);
            batch->run(batch->context, index);
            // Idle again before the caller may return, so that its next
            // call finds this thread.
            {
                std::lock_guard<std::mutex> guard(thread->pool->m_mutex);
                thread->pool->m_idle.push_back(thread);
            }
            std::lock_guard<std::mutex> guard(batch->mutex);
            if (--batch->running == 0)
                batch->finished.notify_all();
        }
        return 0;
    }

    std::mutex m_mutex;
    std::vector<Thread*> m_idle;
    // Every thread started, idle or not.
    std::vector<Thread*> m_all;
    size_t m_started = 0;
    uint32_t m_process;
    bool m_forked = false;
};

Pool& pool()
{
    // Never destroyed: its threads wait on it until the process ends.
    static Pool* instance = new Pool;
    return *instance;
}

} // namespace

int32_t engineThreadCount()
{
    int32_t processors = std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = std::clamp(CPU_COUNT(&allowed), 1, processors);
    const int32_t limit = g_threadLimit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(processors, limit) : processors;
}

void setEngineThreadLimit(int32_t limit)
{
    g_threadLimit.store(std::max(0, limit), std::memory_order_relaxed);
}

void runSharesOnPool(int32_t count, void (*run)(void* context, int32_t index), void* context)
{
    if (count <= 0)
        return;
    Batch batch;
    batch.run = run;
    batch.context = context;
    std::vector<int32_t> left;
    left.reserve(static_cast<size_t>(count));
    batch.running = count - 1;
    for (int32_t k = 1; k < count; ++k)
        if (!pool().hand(batch, k)) {
            std::lock_guard<std::mutex> guard(batch.mutex);
            --batch.running;
            left.push_back(k);
        }
    run(context, 0);
    for (int32_t k : left)
        run(context, k);
    std::unique_lock<std::mutex> guard(batch.mutex);
    batch.finished.wait(guard, [&] { return batch.running == 0; });
}

} // namespace vize_moriva
