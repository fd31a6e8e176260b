#pragma once
// BfPixmap: the framework's pixel buffer. It wraps a pixmap of the imaging
// library with what the conversion needs: the zoom level it belongs to, the
// pixmap it is computed from, its tiles, and the orientation and colour
// space of its pixels.
//
// The image slots (BfImage) keep pixmaps by level and type code; every
// concrete class answers its code, which is also its key inside a level:
//   1 8-bit RGB, 2 16-bit RGB (the output pixmaps),
//   4 the RAW file's data (BfPixmapQMT: dimensions only),
//   5 the engine's result (BfPixmapMoriva: three 16-bit planes),
//   6 to 9 display and print caches (BfPixmapCache: 32-bit BGRA).
// A pixmap with a source is computed tile by tile from it; isComplete tells
// the two kinds apart, and the chain of sources of a level reads
// RAW data (4) -> engine result (5) -> display cache (6).
//
// Pixmaps are held through XpSharedPtr: by their slot, by the pixmaps
// computed from them and by running tasks; tiles refer back to them weakly.
//
// Threads: storage, size and tiles are set up under the document's locks
// while no task writes into the pixmap; convert tasks then write the pixels
// of distinct tiles concurrently. Level, orientation, colour space and
// source may be read from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "framework/BfObject.h"
#include "framework/BfTile.h"

class XpPixmapBase;

class BfPixmap : public BfObject {
public:
    // Type codes.
    static constexpr int32_t kTypeRgb8 = 1;
    static constexpr int32_t kTypeRgb16 = 2;
    static constexpr int32_t kTypeRawData = 4;
    static constexpr int32_t kTypeEngine = 5;
    static constexpr int32_t kTypeDisplay = 6;   // the first cache code
    static constexpr int32_t kTypeLastCache = 9;

    // The level a new pixmap belongs to: full size.
    static constexpr int32_t kDefaultLevel = 3;

    BfPixmap();
    // Deletes the pixels; lets go of the source and the tiles.
    ~BfPixmap() override;
    BfPixmap(const BfPixmap&) = delete;
    BfPixmap& operator=(const BfPixmap&) = delete;

    virtual int32_t type() const = 0;
    // A new pixmap of the same class with a copy of the pixels, tiles and
    // attributes (through copyTo); empty when memory runs out.
    virtual XpSharedPtr<BfPixmap> clone() const = 0;
    // Turns the pixels to the orientation (quarter turns counter-clockwise
    // relative to the file's image). Only the display caches turn; the
    // others do nothing.
    virtual void rotateTo(int32_t orientation);
    // Drops the current pixels, makes empty storage (createStorage) and
    // allocates it at width x height. 0; 0x8401 when memory runs out,
    // 0x8102 for a negative or absurd size; the pixmap then has no pixels.
    virtual XpResult allocate(int32_t width, int32_t height);
    // Gives the pixmap empty storage of its class's layout; 0, or 0x8401.
    virtual XpResult createStorage() = 0;
    // Allocates target (a pixmap of this class) at this pixmap's size, then
    // copies the pixels, the tiles (new tiles of target, with the same
    // rectangles and done flags), the source, level, orientation and colour
    // space. Answers target, or empty when target cannot be allocated.
    virtual XpSharedPtr<BfPixmap> copyTo(const XpSharedPtr<BfPixmap>& target) const;

    int32_t level() const { return m_level.load(std::memory_order_relaxed); }
    void setLevel(int32_t level) { m_level.store(level, std::memory_order_relaxed); }
    int32_t orientation() const { return m_orientation.load(std::memory_order_relaxed); }
    void setOrientation(int32_t orientation) { m_orientation.store(orientation & 3, std::memory_order_relaxed); }
    // 1 sRGB, 2 Adobe RGB, 3 Wide Gamut RGB.
    int32_t colorSpace() const { return m_colorSpace.load(std::memory_order_relaxed); }
    void setColorSpace(int32_t colorSpace) { m_colorSpace.store(colorSpace, std::memory_order_relaxed); }

    BfTileArray& tiles() { return m_tiles; }
    const BfTileArray& tiles() const { return m_tiles; }

    // The pixmap this one is computed from; empty for one that is read from
    // the file.
    XpSharedPtr<BfPixmap> source() const;
    void setSource(const XpSharedPtr<BfPixmap>& source);
    // Nothing is computed into this pixmap from another one.
    bool isComplete() const { return !source(); }

    // The pixel storage (null before allocate) and its size (0 x 0 then).
    XpPixmapBase* pixels() const { return m_pixels; }
    int32_t width() const;
    int32_t height() const;

    // Installs pixels turned to orientation: the tile rectangles are turned
    // by the difference of the orientations within the old size, the old
    // pixels are deleted and the pixmap owns the new ones.
    void replacePixels(int32_t orientation, XpPixmapBase* pixels);

protected:
    // For createStorage: replaces the storage (deleting the old one).
    void setPixels(XpPixmapBase* pixels);
    // Installs new storage; 0, or 0x8401 for null (it could not be made).
    XpResult adoptStorage(XpPixmapBase* storage);
    // The attribute part of copyTo (tiles, source, level, orientation,
    // colour space); answers target, or empty when memory runs out.
    XpSharedPtr<BfPixmap> copyAttributesTo(const XpSharedPtr<BfPixmap>& target) const;

private:
    XpPixmapBase* m_pixels = nullptr;
    BfTileArray m_tiles;
    std::atomic<int32_t> m_level{kDefaultLevel};
    mutable std::mutex m_sourceLock; // guards m_source
    XpSharedPtr<BfPixmap> m_source;
    std::atomic<int32_t> m_orientation{0};
    std::atomic<int32_t> m_colorSpace{1};
};

// A new pixmap of class T held by a shared pointer; empty when memory runs
// out.
template <class T, class... Args>
XpSharedPtr<BfPixmap> bfNewPixmap(Args&&... args)
{
    try {
        return XpSharedPtr<BfPixmap>(new T(std::forward<Args>(args)...));
    } catch (const std::bad_alloc&) {
        return XpSharedPtr<BfPixmap>();
    }
}
