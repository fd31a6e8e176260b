#include "XpParallel.h"

#include <algorithm>
#include <cfenv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/XpThread.h"

namespace {

// Below this much work per band a band costs more than it saves.
constexpr int64_t kWorkPerBand = int64_t{1} << 20;
constexpr int32_t kMaxBands = 32;

int32_t CoreCount()
{
    static const int32_t cores = [] {
        unsigned n = std::thread::hardware_concurrency();
        return static_cast<int32_t>(std::clamp<unsigned>(n, 1u, static_cast<unsigned>(kMaxBands)));
    }();
    return cores;
}

// One call of xpRunBands: its bands are claimed one at a time, by the
// calling thread and by idle workers. Lives on the caller's stack; the
// caller returns only when every band has finished.
struct Job {
    XpBandJob* job;
    int32_t count;
    int32_t bands;
    int roundingMode;
    int32_t next = 0; // next band to claim (under the pool's lock)
    int32_t done = 0; // bands finished (under the pool's lock)
};

// Workers started once, on first use, and kept for the life of the process:
// starting threads for every call would cost more than many of the calls.
class BandPool {
public:
    static BandPool& Instance()
    {
        static BandPool pool(CoreCount() - 1);
        return pool;
    }

    void Run(Job& job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_threads.empty()) {
            m_queue.push_back(&job);
            m_wake.notify_all();
        }
        while (RunOneBand(job, lock)) {
        }
        m_finished.wait(lock, [&] { return job.done == job.bands; });
        auto it = std::find(m_queue.begin(), m_queue.end(), &job);
        if (it != m_queue.end())
            m_queue.erase(it);
    }

private:
    explicit BandPool(int32_t workers)
    {
        for (int32_t i = 0; i < workers; ++i) {
            if (XpThread* thread = XpThread::Create(&BandPool::WorkerMain, this))
                m_threads.push_back(thread);
        }
    }

    ~BandPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (XpThread* thread : m_threads)
            XpThread::Join(thread);
    }

    static uint32_t WorkerMain(void* self)
    {
        static_cast<BandPool*>(self)->WorkerLoop();
        return 0;
    }

    void WorkerLoop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            Job& job = *m_queue.front();
            if (!RunOneBand(job, lock))
                m_queue.pop_front(); // every band of it is taken
        }
    }

    // Claims the next band of the job and runs it with the lock released.
    // False when no band was left. A claimed band keeps the job alive: its
    // caller waits for it.
    bool RunOneBand(Job& job, std::unique_lock<std::mutex>& lock)
    {
        if (job.next >= job.bands)
            return false;
        const int32_t band = job.next++;
        lock.unlock();
        const int mode = std::fegetround();
        std::fesetround(job.roundingMode);
        const int32_t first = static_cast<int32_t>(static_cast<int64_t>(job.count) * band / job.bands);
        const int32_t last = static_cast<int32_t>(static_cast<int64_t>(job.count) * (band + 1) / job.bands);
        job.job->Run(first, last);
        std::fesetround(mode);
        lock.lock();
        if (++job.done == job.bands)
            m_finished.notify_all();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;     // a job was queued, or the pool stops
    std::condition_variable m_finished; // a job's last band finished
    std::deque<Job*> m_queue;
    bool m_stop = false;
    std::vector<XpThread*> m_threads;
};

} // namespace

void xpRunBands(int32_t count, int64_t workPerItem, XpBandJob& job)
{
    if (count <= 0)
        return;
    const int64_t total = static_cast<int64_t>(count) * std::max<int64_t>(workPerItem, 1);
    const int64_t wanted = std::min<int64_t>({total / kWorkPerBand, CoreCount(), count});
    if (wanted <= 1) {
        job.Run(0, count);
        return;
    }
    Job work{&job, count, static_cast<int32_t>(wanted), std::fegetround()};
    BandPool::Instance().Run(work);
}
