#pragma once
// Whole-pixmap operations around decoding and scaling: cropping, pasting,
// filling, sharpening, and turning YCbCr data into planar, interleaved or
// BGRA pixmaps.
//
// Operations that create a pixmap return it (the caller owns it) or null
// when it cannot be allocated; operations in place return a result code
// and leave the pixmap as it was when they fail.

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "imaging/XpPixmap.h"

// A new pixmap with the part of the source inside the rectangle (right and
// bottom exclusive), clipped to the source. Null when nothing is left after
// clipping or memory runs out.
XpPixmapBgra* xpCropPixmap(const XpPixmapBgra& source, const XpRect& rect);
XpPixmapYCbCr* xpCropPixmap(const XpPixmapYCbCr& source, const XpRect& rect);

// Cuts the pixmap down to the rectangle. 0x8000 when the rectangle is empty
// or reaches outside the pixmap (it is not clipped); 0x8401 when memory
// runs out.
XpResult xpCropPixmapInPlace(XpPixmapBgra& pixmap, const XpRect& rect);
XpResult xpCropPixmapInPlace(XpPixmapRgb8& pixmap, const XpRect& rect);
XpResult xpCropPixmapInPlace(XpPixmapRgb16& pixmap, const XpRect& rect);

// Copies the source into the destination with its top-left corner at
// (x, y); what lies beyond the destination's right or bottom edge is
// dropped. 0x8000 when the destination is empty while the source is not,
// when both are the same pixmap, or when x or y is negative.
XpResult xpPastePixmap(XpPixmapBgra& destination, const XpPixmapBgra& source, int32_t x, int32_t y);

// Every pixel becomes the colour.
void xpFillPixmap(XpPixmapBgra& pixmap, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// Sharpening: the first and last row and the first and last pixel of every
// row are kept; every inner sample (alpha included) becomes
// floor((40 x centre - the sum of its eight neighbours) / 32), clamped to
// 0..255. A flat area keeps its value.
// In place: 0, or 0x8401 (the pixmap untouched).
XpResult xpSharpenPixmap(XpPixmapBgra& pixmap);
// Into a destination of the source's size: 0; 0x8000 when the sizes
// differ. Sharpening a pixmap into itself works in place.
XpResult xpSharpenPixmapInto(XpPixmapBgra& destination, const XpPixmapBgra& source);

// A planar YCbCr pixmap from 4:2:2 rows (Y0 Cb Y1 Cr for each pixel pair),
// `pitch` bytes apart (0: 2 x width). Cb comes from the even source rows, Cr
// from the odd rows below them. Null for a negative size, a pitch shorter
// than a row, or exhausted memory. The buffer must hold height rows.
XpPixmapYCbCrPlanar* xpUnpackYCbCr422(const uint8_t* buffer, int32_t width, int32_t height, int32_t pitch);

// An interleaved YCbCr pixmap from a planar one; each chroma sample serves
// a 2 x 2 block, and pixels beyond the chroma planes repeat their last row
// or column. An image one pixel wide or high (no chroma) gets neutral 128.
XpPixmapYCbCr* xpInterleaveYCbCr(const XpPixmapYCbCrPlanar& source);

// BGRA (alpha 255) from full-range YCbCr with the JFIF coefficients in
// 10-bit fixed point, computed on 16-bit widened samples.
XpPixmapBgra* xpYCbCrToBgra(const XpPixmapYCbCr& source);

// 0 for values <= 0, 255 for values >= 255, others unchanged.
inline uint8_t xpClampByte(int32_t value)
{
    return static_cast<uint8_t>(value <= 0 ? 0 : value >= 255 ? 255 : value);
}
