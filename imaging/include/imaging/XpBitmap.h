#pragma once
// Bitmaps, blits and alpha blending: decoding bitmap data (BMP files and
// headerless bitmap resources) into pixmaps, alpha-blending copies between
// 32-bit pixmaps (one to one, scaled by nearest neighbour, scaled
// bilinearly), fast box reductions by 2, 4, 8 and 16, and drawing pixmaps
// onto a paint target (a window's or an off-screen surface).
//
// Pixels are blue, green, red, alpha (XpPixelBGRA), alpha 255 opaque and 0
// transparent, colours not premultiplied; rows top-down. The blits, the
// reductions and the draws take any pixmap whose plane 0 is 32-bit BGRA
// (XpPixmapBgra, XpPixmapBgraBitmap) and do nothing with other pixmaps.
//
// Blending a source pixel S onto a destination pixel D, a = alpha of S:
//   a = 0: D stays; a = 255: D becomes S;
//   otherwise colour c: D + ((a x (S - D)) >> 8) (shift rounding toward
//   minus infinity), alpha: D + (((255 - D) x a) >> 8).

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "imaging/XpPixel.h"
#include "imaging/XpPixmap.h"

class XpPaintTarget;

// --- Decoding ------------------------------------------------------------------
//
// The data is a bitmap info header (40 bytes or a larger version), with or
// without the 14-byte file header ("BM"), followed by bottom-up rows of 24 or
// 32 bits per pixel, uncompressed (or with the three colour masks after a
// 40-byte header, which are not applied). The result is a new
// XpPixmapBgrBitmap (24 bits) or XpPixmapBgraBitmap (32 bits; alpha taken as
// stored) that the caller owns, the bitmap's bottom row as its last row.
// Null for top-down bitmaps, other bit counts, compressed data, a header
// below 40 bytes, rows that run past the data, or when memory runs out.

XpPixmapBase* xpDecodeDib(const void* bytes, uint64_t length);
// The bitmap resource `name` (such as "RateStar.bmp") of a resource module:
// the file of that name in the module's folder, with or without its file
// header.
XpPixmapBase* xpLoadBitmapResource(const XpString& module, const XpString& name);
// A bitmap file, mapped into memory while it is decoded.
XpPixmapBase* xpLoadBitmapFile(const XpString& path);

// --- Blending ------------------------------------------------------------------

inline void xpBlendPixel(XpPixelBGRA<uint8_t>& d, const XpPixelBGRA<uint8_t>& s)
{
    const int32_t a = s.alpha;
    if (a == 0)
        return;
    if (a == 255) {
        d = s;
        return;
    }
    d.blue = static_cast<uint8_t>(d.blue + ((a * (s.blue - d.blue)) >> 8));
    d.green = static_cast<uint8_t>(d.green + ((a * (s.green - d.green)) >> 8));
    d.red = static_cast<uint8_t>(d.red + ((a * (s.red - d.red)) >> 8));
    d.alpha = static_cast<uint8_t>(d.alpha + (((255 - d.alpha) * a) >> 8));
}

// Blends the width x height block of the source at (sourceX, sourceY) onto
// the destination at (x, y), one to one; the parts outside either pixmap
// are cut off.
void xpAlphaBlit(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                 const XpPixmapBase& source, int32_t sourceX, int32_t sourceY);

// --- Fills and blends with 24-bit destinations and an opacity -----------------
//
// Each blends the width x height block of a 32-bit BGRA source at
// (sourceX, sourceY) onto the destination at (x, y), one to one and cut to
// both pixmaps like xpAlphaBlit, and does nothing when a pixmap is not of
// the kind named. With a = source alpha, S source and D destination values:
//
// blendBGRAOntoBGRAWithOpacity (opacity 0..255), E = a x opacity: a
//   destination with alpha 0 takes the source colour with alpha E >> 8;
//   otherwise colour D + (((S - D) x E) >> 16), alpha
//   D + (((255 - D) x E) >> 16).
// blendBGRAOntoBGR24: a = 0 leaves D, a = 255 copies S, otherwise
//   D + ((a x (S - D)) >> 8), as xpBlendPixel without the alpha.
// blendBGRAOntoBGR24WithOpacity: a = 0 leaves D, otherwise
//   D + (((a x opacity) x (S - D)) >> 16); a half opacity therefore shows
//   even opaque source pixels half over the destination.
// Shifts round toward minus infinity.

// Every pixel of a 32-bit BGRA / 24-bit BGR pixmap set to the colour.
void fillPixmapBGRA32(XpPixmapBase& pixmap, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void fillPixmapBGR24(XpPixmapBase& pixmap, uint8_t red, uint8_t green, uint8_t blue);

void blendBGRAOntoBGRAWithOpacity(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                                  const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t opacity);
void blendBGRAOntoBGR24(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        const XpPixmapBase& source, int32_t sourceX, int32_t sourceY);
void blendBGRAOntoBGR24WithOpacity(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                                   const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t opacity);

// Blends the source rectangle onto the destination rectangle, scaled by
// nearest neighbour or bilinearly. Nothing happens when a size is not
// positive; equal sizes blit one to one. Only the part of the destination
// rectangle that shows a part of the source rectangle inside the source
// pixmap is drawn. The bilinear form reads neighbours up to the edges of the
// source pixmap; a source one pixel wide or high repeats that pixel.
void xpAlphaBlitNearest(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                        int32_t sourceHeight);
void xpAlphaBlitBilinear(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                         const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                         int32_t sourceHeight);

// --- Box reductions --------------------------------------------------------------
//
// Allocates the destination (ceil(w / k) x ceil(h / k)) and fills it: every
// full k x k block of the source gives the average of its pixels, all four
// channels. When the width is not a multiple of k, the last column averages
// the k pixels of the first source column of the incomplete block; when the
// height is not, the last row averages the k pixels of the first source row
// of the incomplete block; the corner pixel is that one source pixel.
// 0; 0x8604 when a pixmap is not 32-bit BGRA, source and destination are
// one pixmap, or the factor is not 2, 4, 8 or 16; the allocation's code.

XpResult xpBoxReduce(const XpPixmapBase& source, XpPixmapBase& destination, int32_t factor);
XpResult xpBoxReduceBy2(const XpPixmapBase& source, XpPixmapBase& destination);
XpResult xpBoxReduceBy4(const XpPixmapBase& source, XpPixmapBase& destination);
XpResult xpBoxReduceBy8(const XpPixmapBase& source, XpPixmapBase& destination);
XpResult xpBoxReduceBy16(const XpPixmapBase& source, XpPixmapBase& destination);

// --- Drawing -------------------------------------------------------------------
//
// Both draw the source rectangle (sourceX, sourceY, sourceWidth,
// sourceHeight) of a 32-bit pixmap into the rectangle (x, y, width, height)
// of the target, replacing what is there (the alpha channel does not
// blend with the target's pixels), within the target's clip box. The quality
// that applies is the reduction quality when the pixmap is drawn smaller,
// else the enlargement quality.

// Through the target's own stretching: filtered when the quality that
// applies is not 0, else nearest pixel.
void xpDrawPixmap(XpPaintTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
                  const XpPixmapBase& pixmap, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                  int32_t sourceHeight, int32_t reductionQuality, int32_t enlargementQuality);

// Resamples only the visible part with the blits above: the target's pixels
// are read, the source is blended onto them (transparent source pixels keep
// what the target showed), and the result is drawn one to one. Quality 0 is
// nearest neighbour, any other bilinear; quality 3 when both sizes shrink
// first box-reduces the source (xpPreReductionFactor). When both sizes do not
// change the same way, the smaller quality applies.
void xpDrawPixmapScaled(XpPaintTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
                        const XpPixmapBase& pixmap, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                        int32_t sourceHeight, int32_t reductionQuality, int32_t enlargementQuality);
// The same; the pixmap reference is released once drawn.
void xpDrawPixmapScaled(XpPaintTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
                        XpSharedPtr<XpPixmapBase> pixmap, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                        int32_t sourceHeight, int32_t reductionQuality, int32_t enlargementQuality);

// The box reduction applied before a bilinear reduction from sourceWidth to
// targetWidth: half the first k of 2, 4, 8, 16, 32 with sourceWidth / k <
// targetWidth; 1 (none) when that is 1 or no such k exists.
int32_t xpPreReductionFactor(int32_t sourceWidth, int32_t targetWidth);
