#pragma once
// Bounded waits for what another thread records: a test waits for a
// condition to become true, never sleeps for a fixed time, and fails instead
// of hanging when the condition never comes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <atomic>
#include <mutex>
#include <thread>

#include "fixtures/Eventually.h"
#include "fixtures/WaitBudget.h"
#include "tessaro_browser/BbCommand.h"

namespace bbtest {

// Something to wait on: threads change state under `lock()` and call
// `changed()`; the test waits for a condition on that state.
class BbTestSignal {
public:
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }
    void changed() { m_changed.notify_all(); }

    // True when the condition held within the limit (the tests' wait budget).
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = xpfixtures::kWaitBudget)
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

// For states that nobody signals (counters of another thread).
inline bool eventually(const std::function<bool()>& condition)
{
    return xpfixtures::Eventually(condition);
}

// A command that holds the worker: it says when it has begun and runs until
// released, so that a test knows what the worker is doing meanwhile.
class BbHeldWorker {
public:
    tessaro_browser::BbCommandPtr command(int32_t priority = 9)
    {
        return tessaro_browser::BbCommandPtr(new Hold(*this, priority));
    }
    bool waitUntilHeld() { return signal.waitFor([this] { return m_held; }); }
    void release()
    {
        {
            auto guard = signal.lock();
            m_released = true;
        }
        signal.changed();
    }
    bool finished() const { return m_finished.load(); }

    BbTestSignal signal;

private:
    class Hold : public tessaro_browser::BbCommand {
    public:
        Hold(BbHeldWorker& owner, int32_t priority) : BbCommand(0x103, priority, true), m_owner(owner) {}
        XpResult execute() override
        {
            {
                auto guard = m_owner.signal.lock();
                m_owner.m_held = true;
            }
            m_owner.signal.changed();
            m_owner.signal.waitFor([this] { return m_owner.m_released; });
            m_owner.m_finished = true;
            return XP_OK;
        }

    private:
        BbHeldWorker& m_owner;
    };

    bool m_held = false;
    bool m_released = false;
    std::atomic<bool> m_finished{false};
};

} // namespace bbtest
