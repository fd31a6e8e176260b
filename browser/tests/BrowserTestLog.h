#pragma once
// What the observers of a test saw, in order, with a bounded wait for an
// entry (at most ten seconds, never a sleep).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace browsertest {

class Log {
public:
    void add(std::string entry)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_entries.push_back(std::move(entry));
        }
        m_changed.notify_all();
    }

    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }

    bool waitFor(const std::string& entry) const
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
        });
    }

    // Waits until there are at least count entries.
    bool waitForCount(size_t count) const
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_entries.size() >= count; });
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_entries;
};

} // namespace browsertest
