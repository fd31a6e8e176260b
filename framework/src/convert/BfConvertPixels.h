#pragma once
// Access to the 32-bit BGRA pixels of the display pixmaps for the small
// converters that work on them in place or copy them.

#include <cstdint>

#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "imaging/XpPixmap.h"

namespace bf_convert_pixels {

// The first byte of row y of plane 0 when the pixmap holds 32-bit pixels;
// null otherwise.
inline uint8_t* bgraRow(const BfPixmap& pixmap, int32_t y)
{
    const XpPixmapBase* storage = pixmap.pixels();
    if (!storage || storage->GetPlaneCount() < 1)
        return nullptr;
    const XpPlaneBase* plane = storage->GetPlane(0);
    if (!plane || plane->GetBitsPerPixel() != 32 || y < 0 || y >= plane->GetHeight())
        return nullptr;
    return plane->GetRow(y);
}

inline bool isBgra(const BfPixmap& pixmap)
{
    return pixmap.height() > 0 && bgraRow(pixmap, 0) != nullptr;
}

// rect cut to the pixmap's pixels.
inline XpRect clipToPixmap(const XpRect& rect, const BfPixmap& pixmap)
{
    XpRect clipped;
    clipped.Intersect(rect, XpRect(0, 0, pixmap.width(), pixmap.height()));
    return clipped;
}

// The pixmap a converter that works in place changes: the tile's, locked.
// Empty when the document or the tile is missing or the pixmap is gone.
inline XpSharedPtr<BfPixmap> inPlacePixmap(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfTile>& tile)
{
    if (!document || !tile)
        return XpSharedPtr<BfPixmap>();
    return tile->pixmap().lock();
}

} // namespace bf_convert_pixels
