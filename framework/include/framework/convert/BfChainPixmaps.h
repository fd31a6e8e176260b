#pragma once
// The pixmaps of a conversion chain.
//
// createPixmap makes an empty pixmap of any type code. pixmapForLevel is
// the get-or-create of one level's pixmap computed from another: an
// existing pixmap of the type and level is kept as it is, so that a chain
// is built once and rebuilt only when its pixmaps were removed.
// prepareLevelPixmaps makes the pixmaps of all four levels of an image for
// a destination type. For a RAW image it puts an engine pixmap between the
// RAW data and the destination; that engine pixmap owns no pixels: it views
// the developed planes of the matching engine level of the document's RAW
// file (level 0 of the image: engine level 2, a fifteenth; 1: engine level
// 1, a fifth; 2 and 3: engine level 0, full size), which the RAW converter
// fills and the output converters read. The engine pixmap must therefore
// not outlive the document's RAW file, which the document closes only
// after its images are released.
//
// Threads: called by the chain builder with the document's locks held,
// while no task of the image's pixmaps runs.

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"

// 1 BfPixmapRGB_8, 2 BfPixmapRGB_16, 4 BfPixmapQMT, 5 BfPixmapMoriva, 6 to 9
// BfPixmapCache of that code; empty for another code or when memory runs
// out.
XpSharedPtr<BfPixmap> createPixmap(int32_t type);

// The image's pixmap of the type at the level when there is one; otherwise a
// new one of width x height (height x width for rotation 1 or 3), computed
// from source, turned by rotation, with layout's tile rectangles turned
// likewise and none done, stored in the image at the level. Empty for an
// unknown type or when memory runs out. A pixmap whose pixels cannot be
// allocated is stored without them and with no tiles, so that no converter
// writes into it.
XpSharedPtr<BfPixmap> pixmapForLevel(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, int32_t type,
                                     int32_t level, const XpSharedPtr<BfPixmap>& source, int32_t width,
                                     int32_t height, const BfTileArray& layout, int32_t rotation);

// Makes the destination pixmaps of every level of the image that has its
// data (a level without data counts as done), cutting the data into tiles
// first when it has none: the whole pixmap for level 0, the document's tile
// size for the others, inside the level's margin; the data's tiles are all
// done. Turned by the document's orientation unless noRotation. True when
// every level is done; false when a pixmap cannot be made, or when the RAW
// file has no developed planes for an engine pixmap (the remaining levels
// are then left as they are).
bool prepareLevelPixmaps(const XpSharedPtr<BfDocument>& document, int32_t destinationType, int32_t imageIndex,
                         bool noRotation);

// The engine level whose planes show an image level.
int32_t bfEngineLevelOf(int32_t imageLevel);
