#pragma once
// Tiles: the units in which pixels are converted.
//
// A pixmap that is computed from another one owns a BfTileArray: the
// rectangles into which its conversion is cut, each with a done flag. One
// convert task turns one source tile into one destination tile. The done
// flags tell the views, the histograms and the writers whether a pixmap, or
// a part of it, is up to date.
//
// A tile refers to its pixmap weakly: a pixmap released on another thread
// (the full-size pixmap a writer drops after saving, for example) does not
// wait for the tasks that still hold its tiles; those tasks find the pixmap
// gone and end with 0x8402.
//
// Threads: done flags are written by the convert workers and read anywhere
// without a lock. Clearing a tile's done flag starts a new generation of
// it: a task made for an earlier generation (earlier settings) may still
// be converting, and marks the tile done only while the generation it was
// made for stands. A task holds the tile's write lock while it writes the
// tile's pixels and marks it done, so that nothing else writes into a tile
// that is being developed. Rectangles and the array itself are filled and turned by
// whoever builds the conversion, under the document's locks and while no
// task of the pixmap runs; the workers only read them.

#include <cstdint>
#include <atomic>
#include <mutex>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "framework/BfObject.h"

class BfPixmap;

class BfTile : public BfObject {
public:
    // A tile of the pixmap (kept weakly) covering rect, in the pixmap's
    // pixel coordinates, right and bottom exclusive; not done.
    BfTile(const XpSharedPtr<BfPixmap>& pixmap, const XpRect& rect);
    ~BfTile() override;
    BfTile(const BfTile&) = delete;
    BfTile& operator=(const BfTile&) = delete;

    // A new weak reference to the pixmap; lock it, and take an expired one
    // as "the pixmap is gone".
    XpWeakPtr<BfPixmap> pixmap() const { return m_pixmap; }

    const XpRect& rect() const { return m_rect; }
    // Used when a pixmap and its tiles are turned by quarter turns.
    void setRect(const XpRect& rect) { m_rect = rect; }

    bool isDone() const { return (m_state.load(std::memory_order_acquire) & kDoneBit) != 0; }
    void setDone()
    {
        m_developed.store(true, std::memory_order_release);
        m_state.fetch_or(kDoneBit, std::memory_order_acq_rel);
    }
    // Not done; starts the tile's next generation.
    void clearDone();
    // Counts the clearings of the done flag.
    uint32_t generation() const { return m_state.load(std::memory_order_acquire) >> 1; }
    // Marks the tile done if it is still of the generation; false, leaving
    // it as it is, when it was cleared since.
    bool setDoneIf(uint32_t generation);
    // Held while a task writes the tile's pixels and marks it done.
    std::mutex& writeLock() { return m_writeLock; }
    // Whether the tile was done at least once: its pixels hold a picture,
    // though of earlier settings while it is not done again; a tile never
    // done holds nothing but the pixmap's blank pixels.
    bool wasDeveloped() const { return m_developed.load(std::memory_order_acquire); }
    // The engine's names for setDone.
    void markDone() { setDone(); }

private:
    const XpWeakPtr<BfPixmap> m_pixmap;
    XpRect m_rect;
    static constexpr uint32_t kDoneBit = 1;
    // The generation, shifted left by one, and the done bit.
    std::atomic<uint32_t> m_state{0};
    std::atomic<bool> m_developed{false};
    std::mutex m_writeLock;
};

// The tiles of one pixmap, in the order they were cut (rows top to bottom,
// each left to right, for a grid).
class BfTileArray : public std::vector<XpSharedPtr<BfTile>> {
public:
    BfTileArray() = default;
    virtual ~BfTileArray() = default;
    BfTileArray(const BfTileArray&) = delete;
    BfTileArray& operator=(const BfTileArray&) = delete;

    // Every tile is done; true for an empty array.
    bool allDone() const;
    // Every tile that meets rect is done; true when none meets it.
    bool allDoneIn(const XpRect& rect) const;
    // Every tile was done at least once; true for an empty array.
    bool allDeveloped() const;
    void clearAllDone();
    void setAllDone();
    // The first tile, in array order, that contains the point (right and
    // bottom exclusive, so a point on a tile's right edge belongs to its
    // neighbour); empty when none does.
    XpSharedPtr<BfTile> tileAt(const XpPoint& point) const;

    // The engine's names for the operations above.
    bool isAreaDone(const XpRect& rect) const { return allDoneIn(rect); }
    void clearDone() { clearAllDone(); }
    void markAllDone() { setAllDone(); }

    // Replaces the tiles with new tiles of owner that have the rectangles
    // and done flags of source's tiles, in the same order. False when
    // memory runs out; the array is then empty.
    bool assignCopy(const XpSharedPtr<BfPixmap>& owner, const BfTileArray& source);

    // Turns every rectangle by quarter turns (counter-clockwise, taken
    // modulo 4) inside a frame of width x height, as the pixels are turned.
    void rotate(int32_t turns, int32_t width, int32_t height);
};
