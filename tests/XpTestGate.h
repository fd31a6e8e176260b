#pragma once
// A gate a worker thread stops at: the worker calls passAndHold() where the
// test wants it held, the test waits until it got there, looks at what it
// wants to see meanwhile, and lets it go with release().

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "fixtures/WaitBudget.h"

class XpTestGate {
public:
    // Called by the worker: says it has arrived, then waits to be let go.
    void passAndHold()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_arrived = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }

    // True when the worker arrived within the limit.
    bool waitUntilArrived(std::chrono::seconds limit = xpfixtures::kWaitBudget)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, limit, [this] { return m_arrived; });
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_released = false;
};
