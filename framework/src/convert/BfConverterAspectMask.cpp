/*
 * Darkens the pixels of a tile that lie outside the image's mask rectangle by halving their bytes
 * in place. prepare stores the image index with which convert looks up the rectangle. convert
 * changes the pixmap of the source tile and ignores the destination tile, so a second run over the
 * same tile halves the pixels again.
 */
#include "framework/convert/BfConverterAspectMask.h"

#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfTile.h"
#include "BfConvertPixels.h"

using bf_convert_pixels::bgraRow;
using bf_convert_pixels::clipToPixmap;

namespace {

// Halves the four bytes of the pixels [from, to) of a row.
void halve(uint8_t* row, int32_t from, int32_t to)
{
    // Pixels 2 to 5 exclusive cover bytes 8 to 19; a span with from equal to to touches nothing.
    for (uint8_t* p = row + 4 * static_cast<ptrdiff_t>(from); p < row + 4 * static_cast<ptrdiff_t>(to); ++p)
        *p = static_cast<uint8_t>(*p >> 1);
}

} // namespace

BfConverterAspectMask::BfConverterAspectMask() = default;

BfConverterAspectMask::~BfConverterAspectMask() = default;

XpResult BfConverterAspectMask::prepare(XpSharedPtr<BfDocument>, int32_t imageIndex, const void*)
{
    m_imageIndex = imageIndex;
    return XP_OK;
}

XpResult BfConverterAspectMask::convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                                        XpSharedPtr<BfTile>)
{
    const XpSharedPtr<BfPixmap> pixmap = bf_convert_pixels::inPlacePixmap(document, source);
    if (!pixmap)
        return XP_E_MISSING_OBJECT;
    const XpRect frame = document->image(m_imageIndex).maskRect(pixmap->type(), pixmap->level());
    if (frame.IsEmpty())
        return XP_OK;
    const XpRect r = clipToPixmap(source->rect(), *pixmap);
    XpRect kept;
    kept.Intersect(frame, r); // all 0 when the tile lies outside the frame
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = bgraRow(*pixmap, y);
        if (!row)
            continue;
        if (kept.IsEmpty() || y < kept.top || y >= kept.bottom) {
            halve(row, r.left, r.right);
        } else {
            // In rows that cross the frame, the two side strips are halved. With r at 0..100 and
            // kept at 20..100, the second span is empty.
            halve(row, r.left, kept.left);
            halve(row, kept.right, r.right);
        }
    }
    return XP_OK;
}
