/*
 * Tracks a plane cut into square tiles: one atomic state value per tile says how far its data is
 * valid, and one claim flag gives a single holder at a time the right to work on it. init sizes
 * both tables for the plane. claim and release bracket the work on a tile, while states are read
 * and written without the mutex, which guards just the claim flags.
 */
#include "engine/core/TileState.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/core/EngineResult.h"

namespace vize_moriva {

int TileState::init(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return kEngineNotAvailable;
    // Rounded up, so a partial tile at the edge counts; the 64-bit sum cannot overflow for sizes
    // near the int32_t limit.
    const int32_t columns = static_cast<int32_t>((int64_t{width} + kTileSize - 1) / kTileSize);
    const int32_t rows = static_cast<int32_t>((int64_t{height} + kTileSize - 1) / kTileSize);
    // The cap also keeps the 32-bit product below from overflowing.
    if (int64_t{columns} * rows > (int64_t{1} << 24))
        return kEngineOutOfMemory; // far beyond any plane the engine can hold
    const int32_t count = columns * rows;
    std::unique_ptr<std::atomic<int32_t>[]> states(new (std::nothrow) std::atomic<int32_t>[count > 0 ? count : 1]);
    if (!states)
        return kEngineOutOfMemory;
    try {
        std::lock_guard<std::mutex> guard(m_claimMutex);
        m_claimed.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return kEngineOutOfMemory;
    }
    for (int32_t i = 0; i < count; ++i)
        states[i].store(kNothingValid, std::memory_order_relaxed);
    m_states = std::move(states);
    m_count = count;
    m_columns = columns;
    m_rows = rows;
    m_width = width;
    m_height = height;
    return kEngineOk;
}

int32_t TileState::state(int32_t tile) const
{
    if (tile < 0 || tile >= m_count)
        return 0;
    return m_states[tile].load(std::memory_order_acquire);
}

void TileState::setState(int32_t state, int32_t tile)
{
    // Release pairs with the acquire in state(): a thread that sees the new value also sees what
    // was written before it.
    if (tile >= 0 && tile < m_count)
        m_states[tile].store(state, std::memory_order_release);
}

void TileState::lowerTo(int32_t state)
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_states[i].load(std::memory_order_relaxed) > state)
            m_states[i].store(state, std::memory_order_relaxed);
}

void TileState::resetAll()
{
    for (int32_t i = 0; i < m_count; ++i)
        m_states[i].store(kNothingValid, std::memory_order_relaxed);
}

InclusiveRect TileState::rect(int32_t tile) const
{
    if (tile < 0 || tile >= m_count || m_columns == 0)
        return InclusiveRect{0, 0, 0, 0};
    const int32_t left = (tile % m_columns) * kTileSize;
    const int32_t top = (tile / m_columns) * kTileSize;
    return InclusiveRect{left, top, std::min(m_width - 1, left + kTileSize - 1),
                         std::min(m_height - 1, top + kTileSize - 1)};
}

bool TileState::claim(int32_t tile)
{
    std::unique_lock<std::mutex> guard(m_claimMutex);
    if (tile < 0 || tile >= static_cast<int32_t>(m_claimed.size()))
        return false;
    m_claimReleased.wait(guard, [&] { return m_claimed[tile] == 0; });
    m_claimed[tile] = 1;
    return true;
}

void TileState::release(int32_t tile)
{
    {
        std::lock_guard<std::mutex> guard(m_claimMutex);
        if (tile < 0 || tile >= static_cast<int32_t>(m_claimed.size()))
            return;
        m_claimed[tile] = 0;
    }
    // One condition variable serves all tiles, so waking a single waiter might pick a thread
    // waiting for another tile and leave the right one asleep.
    m_claimReleased.notify_all();
}

} // namespace vize_moriva
