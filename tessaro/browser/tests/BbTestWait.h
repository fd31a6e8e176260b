#pragma once
// Bounded waits for what another thread records: a test waits for a
// condition to become true, never sleeps for a fixed time, and fails instead
// of hanging when the condition never comes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace bbtest {

// Something to wait on: threads change state under `lock()` and call
// `changed()`; the test waits for a condition on that state.
class BbTestSignal {
public:
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }
    void changed() { m_changed.notify_all(); }

    // True when the condition held within the limit (generous: 20 s).
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(20000))
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, limit, condition);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace bbtest

namespace bbtest {

// For states that nobody signals (counters of another thread): looks again
// and again, giving the processor away in between, for at most 20 s.
inline bool eventually(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace bbtest
