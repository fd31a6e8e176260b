#pragma once
// BfFullSizeBands: the full size of a large JPEG held as its decoded 8-bit
// RGB (3 bytes a pixel, as stored in the file: neither turned nor
// colour-converted, only flipped left to right when the file stores a
// mirror image, as the open reads it; a file profile of none of the known
// spaces is converted from as a tile is widened, as the open does row by
// row) while the level's engine planes (6 bytes a pixel) are
// filled only where a conversion needs them. A window at 100 % then costs
// the 8-bit picture and the tiles around the part it shows, not the whole
// level in 16 bits beside it.
//
// The JPEG document's full-size read decodes the file into it (begin,
// storeRows); the first step of each full-size tile's conversion
// widens that tile into the engine planes and marks it done (widenTile); a
// conversion of the whole level (an export, a print) widens every tile,
// band after band (widenAll). The rows are kept in bands as high as the
// level's tiles, and a band is let go as soon as every tile over it is
// done: a level widened whole never stands in both forms at once for more
// than a band.
//
// Threads: filled by one thread before it is shared. widenTile and widenAll
// may then run on any number of convert workers at once: a tile is widened
// under its write lock (held by the conversion task that widens it, taken
// by widenAll), and a band is released only once no tile that reads it
// remains undone.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"

class BfPixmap;
class BfTile;
class XpCmsTransform;

class BfFullSizeBands final {
public:
    // For the level's engine pixmap, allocated and cut into tiles whose
    // rows of tiles start every tileHeight rows; the file's colour space
    // (1 sRGB, 2 Adobe RGB); the transform from the file's own profile, or
    // null when the file is in its colour space; whether the file stores a
    // mirror image (its rows are then kept flipped).
    BfFullSizeBands(const XpSharedPtr<BfPixmap>& level, int32_t tileHeight, int32_t colorSpace,
                    std::unique_ptr<XpCmsTransform> fromProfile, bool mirrored);
    ~BfFullSizeBands();
    BfFullSizeBands(const BfFullSizeBands&) = delete;
    BfFullSizeBands& operator=(const BfFullSizeBands&) = delete;

    // The decoded size, before any row: 0x8600 when it is not the level's
    // (the file changed).
    XpResult begin(int32_t width, int32_t height) const;
    // `count` decoded rows from row `first` on, 8-bit RGB, each `stride`
    // bytes after the previous, in order; 0x8401 when a band cannot be
    // made, 0x8600 for rows out of order or outside the picture.
    XpResult storeRows(int32_t first, int32_t count, const uint8_t* pixels, size_t stride);
    // Every row of the picture came.
    bool isComplete() const { return m_rowsReceived == m_size.y && m_size.y > 0; }

    // Widens the tile of the level into the engine planes and marks it
    // done; the caller holds the tile's write lock, as a conversion task
    // holds the tiles it writes. 0 at once for a tile that is done. 0x8402 for a tile of
    // another pixmap, 0x8600 for rows that never came.
    XpResult widenTile(BfTile& tile);
    // Widens every tile that is not done, band after band, letting each
    // band go once done; 0x8115 once `cancelled` is set, leaving the rest.
    XpResult widenAll(const std::atomic<bool>& cancelled);

    // The bytes of 8-bit rows held now.
    size_t heldBytes() const;

private:
    // The bands rect's rows lie in.
    void bandsOf(const XpRect& rect, int32_t& first, int32_t& last) const;
    // One tile done: its bands' counts go down, and a band whose count
    // reaches zero is let go.
    void tileDone(const XpRect& rect);

    const XpSharedPtr<BfPixmap> m_level;
    const XpSize m_size;
    const int32_t m_bandHeight;
    const int32_t m_colorSpace;
    const std::unique_ptr<XpCmsTransform> m_fromProfile;
    const bool m_mirrored;
    int32_t m_rowsReceived = 0;
    mutable std::mutex m_bandLock; // guards m_bands' pointers
    std::vector<std::unique_ptr<uint8_t[]>> m_bands;
    // For each band, the tiles over it that are not done.
    std::unique_ptr<std::atomic<int32_t>[]> m_undone;
};
