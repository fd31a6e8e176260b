/*
 * Tracks which rectangles of a pixmap are finished. A tile keeps a done bit and, above it, a
 * generation number in one atomic word: clearDone starts a new generation, and setDoneIf marks the
 * tile only if its generation is still the one the caller names. The developed flag is separate
 * and survives clearDone, so outdated content can be told from none.
 */
#include "framework/BfTile.h"

#include <algorithm>
#include <new>

#include "framework/BfPixmap.h"

// --- BfTile -------------------------------------------------------------------

BfTile::BfTile(const XpSharedPtr<BfPixmap>& pixmap, const XpRect& rect) : m_pixmap(pixmap), m_rect(rect) {}

BfTile::~BfTile() = default;

void BfTile::clearDone()
{
    uint32_t state = m_state.load(std::memory_order_acquire);
    // Counts the generation up and leaves the done bit 0: 7 (generation 3, done) becomes 8
    // (generation 4, not done). A failed exchange reloads state, so the next try starts from the
    // current value.
    while (!m_state.compare_exchange_weak(state, ((state >> 1) + 1) << 1, std::memory_order_acq_rel))
        ;
}

bool BfTile::setDoneIf(uint32_t generation)
{
    uint32_t state = m_state.load(std::memory_order_acquire);
    // If a clear comes in between, the failed exchange brings the new generation into state and
    // the loop ends, so late work cannot mark the tile done.
    while ((state >> 1) == generation) {
        if (m_state.compare_exchange_weak(state, state | kDoneBit, std::memory_order_acq_rel)) {
            m_developed.store(true, std::memory_order_release);
            return true;
        }
    }
    return false;
}

// --- BfTileArray ----------------------------------------------------------------

bool BfTileArray::allDone() const
{
    // An empty array counts as all done.
    return std::all_of(begin(), end(), [](const XpSharedPtr<BfTile>& tile) { return tile->isDone(); });
}

bool BfTileArray::allDeveloped() const
{
    return std::all_of(begin(), end(), [](const XpSharedPtr<BfTile>& tile) { return tile->wasDeveloped(); });
}

bool BfTileArray::allDoneIn(const XpRect& rect) const
{
    return std::all_of(begin(), end(), [&rect](const XpSharedPtr<BfTile>& tile) {
        // Tiles outside the rectangle do not hold up the answer.
        return tile->isDone() || !XpRect::Intersects(tile->rect(), rect);
    });
}

void BfTileArray::clearAllDone()
{
    for (const XpSharedPtr<BfTile>& tile : *this)
        tile->clearDone();
}

void BfTileArray::setAllDone()
{
    for (const XpSharedPtr<BfTile>& tile : *this)
        tile->setDone();
}

XpSharedPtr<BfTile> BfTileArray::tileAt(const XpPoint& point) const
{
    const auto found =
        std::find_if(begin(), end(), [&point](const XpSharedPtr<BfTile>& tile) { return tile->rect().Contains(point); });
    return found == end() ? XpSharedPtr<BfTile>() : *found;
}

bool BfTileArray::assignCopy(const XpSharedPtr<BfPixmap>& owner, const BfTileArray& source)
{
    // Built aside, so that source may be this array.
    std::vector<XpSharedPtr<BfTile>> copies;
    try {
        copies.reserve(source.size());
        for (const XpSharedPtr<BfTile>& tile : source) {
            XpSharedPtr<BfTile> copy(new BfTile(owner, tile->rect()));
            // setDone carries the developed state over, and clearDone then takes back only the
            // done state. In the reverse order an outdated tile would be copied as done.
            if (tile->wasDeveloped())
                copy->setDone();
            if (!tile->isDone())
                copy->clearDone();
            copies.push_back(copy);
        }
    } catch (const std::bad_alloc&) {
        // A failed copy leaves the array empty, not with its former tiles.
        clear();
        return false;
    }
    swap(copies);
    return true;
}

void BfTileArray::rotate(int32_t turns, int32_t width, int32_t height)
{
    // width and height are the size before the turn, as replacePixels passes them.
    if ((turns & 3) == 0)
        return;
    for (const XpSharedPtr<BfTile>& tile : *this) {
        XpRect rect = tile->rect();
        rect.Rotate(turns, width, height);
        tile->setRect(rect);
    }
}
