#pragma once
// DevelopmentLock: keeps tile work and a change of the development tables
// apart.
//
// Any number of threads may develop tiles of one document at once (shared
// ownership), while handing the document a new adjustment and rebuilding
// its tables takes the lock alone (exclusive ownership): no tile then runs
// half with the old tables and half with the new ones, and no tile of an
// older render marks itself finished after the adjustment lowered the tile
// states. A waiting exclusive owner holds back new shared owners, so a
// stream of tile work never starves a settings change; tile work takes the
// lock per tile, so a change waits at most for the tiles in flight.
//
// Not recursive either way. Meets the standard SharedLockable
// requirements: use it with std::shared_lock and std::unique_lock.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vize_moriva {

class DevelopmentLock {
public:
    DevelopmentLock() = default;
    DevelopmentLock(const DevelopmentLock&) = delete;
    DevelopmentLock& operator=(const DevelopmentLock&) = delete;

    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();
    // Held alone, becomes held shared without being let go: no other
    // exclusive owner comes between (other shared owners may join at once).
    void unlockToShared();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int32_t m_sharedOwners = 0;
    int32_t m_waitingWriters = 0;
    bool m_writing = false;
};

} // namespace vize_moriva
