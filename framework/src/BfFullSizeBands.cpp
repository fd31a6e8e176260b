/*
 * Keeps the 8-bit RGB rows of a full-size image in bands one tile high and converts them into the
 * level's planes tile by tile. begin() checks the size, storeRows() takes rows strictly in order,
 * and widenTile() or widenAll() consumes them. Each band has a count of unfinished tiles touching
 * it, and its memory is freed when that count reaches zero. m_bandLock guards the band pointers,
 * not the pixels behind them.
 */
#include "framework/BfFullSizeBands.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "imaging/XpPixmap.h"
#include "platform/XpCms.h"

#include "BfEngineRows.h"

BfFullSizeBands::BfFullSizeBands(const XpSharedPtr<BfPixmap>& level, int32_t tileHeight, int32_t colorSpace,
                                 std::unique_ptr<XpCmsTransform> fromProfile, bool mirrored)
    : m_level(level),
      m_size(level ? XpSize(level->width(), level->height()) : XpSize(0, 0)),
      m_bandHeight(std::max(tileHeight, 1)),
      m_colorSpace(colorSpace),
      m_fromProfile(std::move(fromProfile)),
      m_mirrored(mirrored)
{
    // Rounds up so that a partial band counts: 1000 rows in bands of 256 give 1255 / 256 = 4, the
    // last with 232 rows.
    const size_t bands = m_size.y > 0 ? size_t((m_size.y + m_bandHeight - 1) / m_bandHeight) : 0;
    m_bands.resize(bands);
    m_undone.reset(new std::atomic<int32_t>[bands]);
    for (size_t b = 0; b < bands; ++b)
        m_undone[b].store(0, std::memory_order_relaxed);
    if (!m_level)
        return;
    for (const XpSharedPtr<BfTile>& tile : m_level->tiles()) {
        // Tiles skipped here are never counted, and widenTile() returns for them before
        // tileDone(), so the counts stay balanced.
        if (tile->isDone() || tile->rect().IsEmpty())
            continue;
        int32_t first = 0, last = -1;
        bandsOf(tile->rect(), first, last);
        for (int32_t b = first; b <= last; ++b)
            m_undone[size_t(b)].fetch_add(1, std::memory_order_relaxed);
    }
}

BfFullSizeBands::~BfFullSizeBands() = default;

void BfFullSizeBands::bandsOf(const XpRect& rect, int32_t& first, int32_t& last) const
{
    const int32_t bands = int32_t(m_bands.size());
    // The bottom edge is exclusive, hence the minus one: with bands of 256, rows 256 to 512 touch
    // band 1 only. The clamps keep the loops over first to last inside the array.
    first = std::clamp(rect.top / m_bandHeight, 0, bands);
    last = std::clamp((rect.bottom - 1) / m_bandHeight, -1, bands - 1);
}

XpResult BfFullSizeBands::begin(int32_t width, int32_t height) const
{
    return width == m_size.x && height == m_size.y && m_size.x > 0 ? XP_OK : XP_E_IMAGE_DATA;
}

XpResult BfFullSizeBands::storeRows(int32_t first, int32_t count, const uint8_t* pixels, size_t stride)
{
    // Rows must continue exactly where the last call ended. Comparing with the rows left, rather
    // than adding first and count, avoids overflow.
    if (first != m_rowsReceived || count < 0 || count > m_size.y - first)
        return XP_E_IMAGE_DATA;
    const size_t rowBytes = size_t(m_size.x) * 3;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = first + i;
        const size_t b = size_t(y / m_bandHeight);
        std::unique_ptr<uint8_t[]>& band = m_bands[b];
        if (!band) {
            // Only the last band may be lower.
            const int32_t rows = std::min(m_bandHeight, m_size.y - int32_t(b) * m_bandHeight);
            std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[rowBytes * size_t(rows)]);
            if (!made)
                return XP_E_OUT_OF_MEMORY;
            std::lock_guard<std::mutex> hold(m_bandLock);
            band = std::move(made);
        }
        const uint8_t* from = pixels + size_t(i) * stride;
        uint8_t* to = band.get() + size_t(y % m_bandHeight) * rowBytes;
        if (!m_mirrored) {
            std::copy_n(from, rowBytes, to);
            continue;
        }
        // Pixel x lands at width - 1 - x with its three bytes in order: in a row of 4 pixels (12
        // bytes), pixel 0 goes to byte 9 and pixel 3 to byte 0.
        for (size_t x = 0; x < size_t(m_size.x); ++x)
            std::copy_n(from + 3 * x, 3, to + rowBytes - 3 * (x + 1));
    }
    m_rowsReceived += count;
    return XP_OK;
}

// The caller should hold the tile's writeLock(), as widenAll() does: two calls finishing the same
// tile would lower its band counts twice.
XpResult BfFullSizeBands::widenTile(BfTile& tile)
{
    if (tile.pixmap().lock() != m_level)
        return XP_E_MISSING_OBJECT;
    if (tile.isDone())
        return XP_OK;
    const XpRect rect = tile.rect();
    if (rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > m_size.x || rect.bottom > m_size.y ||
        rect.bottom > m_rowsReceived)
        return XP_E_IMAGE_DATA;
    const XpPixmapBase* planes = m_level->pixels();
    if (!planes || planes->GetPlaneCount() < 3)
        return XP_E_MISSING_OBJECT;
    const size_t rowBytes = size_t(m_size.x) * 3;
    std::vector<uint16_t> converted;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* band = nullptr;
        {
            // The lock covers only the pointer lookup. The band outlives it because this
            // unfinished tile is still in the band's count until tileDone().
            std::lock_guard<std::mutex> hold(m_bandLock);
            band = m_bands[size_t(y / m_bandHeight)].get();
        }
        if (!band)
            return XP_E_IMAGE_DATA;
        const uint8_t* row = band + size_t(y % m_bandHeight) * rowBytes + size_t(rect.left) * 3;
        if (XpResult r = convertFileRow(*planes, rect.left, y, row, rect.Width(), m_colorSpace, m_fromProfile.get(),
                                        converted))
            return r;
    }
    tile.setDone();
    tileDone(rect);
    return XP_OK;
}

void BfFullSizeBands::tileDone(const XpRect& rect)
{
    int32_t first = 0, last = -1;
    bandsOf(rect, first, last);
    for (int32_t b = first; b <= last; ++b) {
        // fetch_sub returns the value before the subtraction, so 1 means this was the last
        // unfinished tile of the band.
        if (m_undone[size_t(b)].fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Declared before the lock guard and so destroyed after it: the memory is freed once
            // m_bandLock is released.
            std::unique_ptr<uint8_t[]> released;
            std::lock_guard<std::mutex> hold(m_bandLock);
            released.swap(m_bands[size_t(b)]);
        }
    }
}

XpResult BfFullSizeBands::widenAll(const std::atomic<bool>& cancelled)
{
    if (!m_level)
        return XP_E_MISSING_OBJECT;
    // The tiles of each band together, so that the band goes before the
    // next one is read.
    std::vector<XpSharedPtr<BfTile>> tiles(m_level->tiles().begin(), m_level->tiles().end());
    std::stable_sort(tiles.begin(), tiles.end(), [this](const XpSharedPtr<BfTile>& a, const XpSharedPtr<BfTile>& b) {
        return a->rect().top / m_bandHeight < b->rect().top / m_bandHeight;
    });
    for (size_t i = 0; i < tiles.size(); ++i) {
        // Cancellation is looked at only between bands, so a started band is finished. Tiles
        // already done stay done, and a later call passes over them.
        if (i > 0 && tiles[i]->rect().top / m_bandHeight != tiles[i - 1]->rect().top / m_bandHeight &&
            cancelled.load(std::memory_order_acquire))
            return XP_E_FILE_CANCELLED;
        if (tiles[i]->rect().IsEmpty())
            continue;
        std::lock_guard<std::mutex> writing(tiles[i]->writeLock());
        if (XpResult r = widenTile(*tiles[i]))
            return r;
    }
    return XP_OK;
}

size_t BfFullSizeBands::heldBytes() const
{
    const size_t rowBytes = size_t(m_size.x) * 3;
    size_t held = 0;
    std::lock_guard<std::mutex> hold(m_bandLock);
    for (size_t b = 0; b < m_bands.size(); ++b) {
        // Counts the last band at its real, possibly lower, height, matching what storeRows()
        // allocated.
        if (m_bands[b])
            held += rowBytes * size_t(std::min(m_bandHeight, m_size.y - int32_t(b) * m_bandHeight));
    }
    return held;
}
