/*
 * Shared and exclusive locking on one mutex and condition variable, in which a waiting writer
 * holds back new readers and a writer can turn into a reader without letting another writer in
 * between.
 */
#include "engine/core/DevelopmentLock.h"

namespace vize_moriva {

void DevelopmentLock::lock()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    // Counted before waiting, so that a steady stream of readers cannot starve the writer.
    ++m_waitingWriters;
    m_changed.wait(guard, [this] { return !m_writing && m_sharedOwners == 0; });
    --m_waitingWriters;
    m_writing = true;
}

void DevelopmentLock::unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_writing = false;
    }
    m_changed.notify_all();
}

void DevelopmentLock::lock_shared()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return !m_writing && m_waitingWriters == 0; });
    ++m_sharedOwners;
}

void DevelopmentLock::unlock_shared()
{
    bool last;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        last = --m_sharedOwners == 0;
    }
    // Earlier leavers cannot free a writer, so they wake nobody.
    if (last)
        m_changed.notify_all();
}

void DevelopmentLock::unlockToShared()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_writing = false;
        ++m_sharedOwners;
    }
    m_changed.notify_all();
}

} // namespace vize_moriva
