/*
 * Holds a set of equally sized planes without margins, shared by a count that deletes the set when
 * it runs out.
 */
#include "engine/core/PlaneBufferSet.h"

#include <new>

namespace vize_moriva {

PlaneBufferSet* PlaneBufferSet::allocate(int32_t width, int32_t height)
{
    freeBuffers();
    for (auto& buffer : m_buffers) {
        buffer.reset(new (std::nothrow) PlaneBuffer);
        if (!buffer || buffer->allocate(width, height, 0) != 0 || !buffer->isValid()) {
            // One failed plane drops them all, so the caller gets a complete set or null.
            freeBuffers();
            return nullptr;
        }
    }
    return this;
}

void PlaneBufferSet::freeBuffers()
{
    for (auto& buffer : m_buffers)
        buffer.reset();
}

int32_t PlaneBufferSet::addShare()
{
    return m_shares.fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t PlaneBufferSet::releaseShare()
{
    const int32_t count = m_shares.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count <= 0)
        delete this;
    // The local copy is returned because the object may be gone.
    return count;
}

} // namespace vize_moriva
