#pragma once
// TileState: the 256 x 256 tile grid of one level of a raw tile document and
// how far each tile has been developed.
//
// Tiles are numbered row by row from the top left; their rectangles are
// inclusive. States: 100 nothing of the tile is valid; 200 noise
// reduction, demosaicing and KLV are done (the level's work planes hold the
// tile for the current settings); 10000 the tile is finished (planes 1 to 3
// hold its developed RGB); 0 is answered for a tile outside the grid, which
// is never processed.
//
// Several threads develop tiles of one level at once. States are atomic,
// so any thread may read any tile's state; a thread writes a tile's state
// only while it holds that tile's claim (claim/release), which keeps two
// renders whose requests meet in one tile from developing it at the same
// time. init, lowerTo and resetAll run while no tile is in flight (the
// document's DevelopmentLock held exclusively, or before any render).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "records/ColorConversion.h"

namespace vize_moriva {

class TileState {
public:
    static constexpr int32_t kTileSize = 256;
    static constexpr int32_t kNothingValid = 100;
    static constexpr int32_t kRawDone = 200;
    static constexpr int32_t kFinished = 10000;

    TileState() = default;
    virtual ~TileState() = default;
    TileState(const TileState&) = delete;
    TileState& operator=(const TileState&) = delete;

    // A grid of (width + 255) / 256 x (height + 255) / 256 tiles, each at
    // 100. 0; 2 for a negative size; 3 when memory runs out, the previous
    // grid then staying as it was.
    int init(int32_t width, int32_t height);

    // 0 outside 0 .. count - 1.
    int32_t state(int32_t tile) const;
    // Ignored outside 0 .. count - 1.
    void setState(int32_t state, int32_t tile);
    // Every tile above state takes it.
    void lowerTo(int32_t state);
    // Every tile to 100.
    void resetAll();
    // The tile's inclusive rectangle, clipped to the level; all four 0
    // outside 0 .. count - 1.
    InclusiveRect rect(int32_t tile) const;

    // Waits until no other thread develops the tile, then marks it as
    // developed by the caller; false (nothing claimed) for a tile outside
    // the grid.
    bool claim(int32_t tile);
    // Ends the caller's claim.
    void release(int32_t tile);

    int32_t tileSize() const { return kTileSize; }
    int32_t count() const { return m_count; }
    int32_t columns() const { return m_columns; }
    int32_t rows() const { return m_rows; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    std::unique_ptr<std::atomic<int32_t>[]> m_states;
    int32_t m_count = 0;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;

    std::mutex m_claimMutex;
    std::condition_variable m_claimReleased;
    std::vector<uint8_t> m_claimed;
};

} // namespace vize_moriva
