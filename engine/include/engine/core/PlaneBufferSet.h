#pragma once
// PlaneBufferSet: three plane buffers (red, green, blue) shared by the
// engine pixmaps that show them.
//
// A set is created with one share, held by its creator. Every further
// holder takes a share with addShare and gives it back with releaseShare;
// the set deletes itself, its buffers and its lock when the last share goes.
// The share count changes only atomically, so holders on different threads
// need no lock for it. The set's critical section lives and dies with it,
// for holders that change the buffers together.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/XpSyncObject.h"
#include "engine/core/PlaneBuffer.h"

namespace vize_moriva {

class PlaneBufferSet {
public:
    static constexpr int32_t kPlaneCount = 3;

    // No buffers, one share. Create sets with new: the last releaseShare
    // deletes them.
    PlaneBufferSet() = default;

    PlaneBufferSet(const PlaneBufferSet&) = delete;
    PlaneBufferSet& operator=(const PlaneBufferSet&) = delete;

    // Frees any buffers held, then makes three unnamed buffers of width x
    // height without margins. Answers the set, or null (with no buffers)
    // when any of the three is not valid afterwards: memory ran out, or the
    // size has no samples.
    PlaneBufferSet* allocate(int32_t width, int32_t height);

    // Buffer 0 red, 1 green, 2 blue; null before allocate and for other
    // indices.
    PlaneBuffer* buffer(int32_t index) const
    {
        return index >= 0 && index < kPlaneCount ? m_buffers[index].get() : nullptr;
    }
    PlaneBuffer* red() const { return m_buffers[0].get(); }
    PlaneBuffer* green() const { return m_buffers[1].get(); }
    PlaneBuffer* blue() const { return m_buffers[2].get(); }

    XpCriticalSection& lock() { return m_lock; }

    // Takes one more share; answers the new count.
    int32_t addShare();
    // Gives one share back and answers the new count; at 0 (or below) the
    // set deletes itself, and must not be touched again.
    int32_t releaseShare();
    int32_t shareCount() const { return m_shares.load(std::memory_order_acquire); }

private:
    ~PlaneBufferSet() = default;
    void freeBuffers();

    std::unique_ptr<PlaneBuffer> m_buffers[kPlaneCount];
    std::atomic<int32_t> m_shares{1};
    XpCriticalSection m_lock;
};

} // namespace vize_moriva
