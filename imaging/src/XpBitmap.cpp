/*
 * Turns stored bitmaps into pixmaps, blends 32-bit BGRA pixels onto BGRA or BGR24 pixmaps, shrinks
 * pixmaps by block averaging, and puts the result on a paint target. Loading runs from path to
 * file mapping to DIB parser, which checks the bounds before rows are copied. Blends first take a
 * surface view of each pixmap, then clip in 64 bits, then work row by row. Scaled drawing joins
 * these parts: it reads back the visible target pixels, optionally box-reduces the source, blends
 * the scaled source over them and writes them back. No state is kept between calls, and the blits
 * return silently when a pixmap has the wrong format.
 */
#include "imaging/XpBitmap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "XpSurface.h"
#include "base/XpFileOperation.h"
#include "base/XpMemoryFile.h"
#include "platform/XpPaintTarget.h"

namespace {

using Bgra = XpPixelBGRA<uint8_t>;

// Plane 0 of a 32-bit BGRA pixmap; false for any other pixmap.
bool BgraSurface(const XpPixmapBase& pixmap, XpSurface& surface)
{
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    // The surface is written only on success and points at the plane's own pixels, so it has to be
    // taken after the pixmap is allocated and not used once that memory is replaced.
    if (!plane || plane->GetBitsPerPixel() != 32 || plane->GetChannelMask() != Bgra::kChannelMask ||
        !plane->GetData())
        return false;
    surface = XpSurface{plane->GetData(), plane->GetWidth(), plane->GetHeight(), plane->GetStride()};
    return true;
}

// --- Decoding ----------------------------------------------------------------

constexpr uint32_t kBitmapFileHeaderBytes = 14;
constexpr uint32_t kBitmapInfoHeaderBytes = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Built byte by byte, so the pointer needs no alignment and the host byte order does not matter:
// 28 00 00 00 gives 40.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The caller must have checked that height rows of stride bytes can be read from rows. The new
// pixmap belongs to the caller; null means that it could not be allocated.
template <class Pixmap>
XpPixmapBase* DecodeRows(const uint8_t* rows, int32_t width, int32_t height, uint64_t stride)
{
    std::unique_ptr<Pixmap> pixmap(new (std::nothrow) Pixmap);
    if (!pixmap || pixmap->Allocate(width, height) != XP_OK)
        return nullptr;
    // Stored rows and pixmap rows may be padded differently, so the copy stops at the shorter of
    // the two strides and overruns neither side.
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(stride, uint64_t(pixmap->GetStride())));
    // The first stored row is the bottom row of the image.
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(pixmap->GetPixelRow(height - 1 - i), rows + uint64_t(i) * stride, bytes);
    return pixmap.release();
}

// --- Blits -------------------------------------------------------------------

// The rectangle [left, right) x [top, bottom) in 64 bits.
struct Span {
    int64_t left, top, right, bottom;
    // Inverted bounds count as empty too, which is the form Intersect returns for rectangles that
    // do not meet.
    bool IsEmpty() const { return !(left < right && top < bottom); }
};

// For disjoint input such as [0, 10) and [20, 30) this gives left 20 and right 10, so callers must
// test IsEmpty before using the extent.
Span Intersect(const Span& a, const Span& b)
{
    return Span{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// What a scaled blit draws: the destination pixels (inside the destination
// pixmap) that show source pixels inside the source pixmap, and the steps
// from destination to source in 16.16 fixed point.
struct ScaledArea {
    Span drawn;
    Span source; // the source rectangle cut to the source pixmap
    // A step of 65536 moves one source pixel per destination pixel; 32768 shows each source pixel
    // about twice.
    int64_t xStep = 0;
    int64_t yStep = 0;
};

// All four sizes must be positive because they are divisors here; StartScaledBlit makes sure of
// that. Returns false when nothing is visible, and area.drawn is then not to be used.
bool PlanScaledBlit(const XpSurface& d, int32_t x, int32_t y, int32_t w, int32_t h, const XpSurface& s, int32_t sx,
                    int32_t sy, int32_t sw, int32_t sh, ScaledArea& area)
{
    area.xStep = (int64_t(sw) << 16) / w;
    area.yStep = (int64_t(sh) << 16) / h;
    const Span target = Intersect(Span{x, y, int64_t(x) + w, int64_t(y) + h}, Span{0, 0, d.width, d.height});
    // The cut must be known to be non-empty before it is mapped: then its offsets from sx and sy
    // lie between 0 and the source size, and their products with w or h fit easily in 64 bits.
    area.source = Intersect(Span{sx, sy, int64_t(sx) + sw, int64_t(sy) + sh}, Span{0, 0, s.width, s.height});
    if (target.IsEmpty() || area.source.IsEmpty())
        return false;
    // The cut source rectangle seen in destination coordinates.
    const Span mapped{x + (area.source.left - sx) * w / sw, y + (area.source.top - sy) * h / sh,
                      x + (area.source.right - sx) * w / sw, y + (area.source.bottom - sy) * h / sh};
    // Example: 100 source columns from sx = -10 go to 50 columns at x = 0, and the source is 60
    // wide. The cut source is [0, 60), which maps to 10 * 50 / 100 = 5 and 70 * 50 / 100 = 35, so
    // columns 5 to 34 are drawn.
    area.drawn = Intersect(target, mapped);
    return !area.drawn.IsEmpty();
}

// Finds the two neighbouring source positions for one destination offset, and the weight of the
// second in 1/65536. Size is the extent of the whole pixmap, so near the edge of a source
// rectangle the second tap may lie outside the rectangle, but not outside the pixmap.
void BilinearTaps(int64_t offset, int64_t step, int32_t start, int32_t size, int32_t& first, int32_t& second,
                  uint32_t& fraction)
{
    // The small addition makes up for a truncated step. Enlarging 100 to 300 gives a step of
    // 21845, and offset 3 gives 65535, just short of pixel 1; with 8 added it is 65543, which is
    // pixel 1 with fraction 7.
    const int64_t p = offset * step + 8;
    int64_t c = start + (p >> 16);
    fraction = uint32_t(p & 0xFFFF);
    // The last position that still has a neighbour after it. A pixmap one pixel wide gives 0, and
    // both taps then fall on that pixel.
    const int64_t last = std::max(size - 2, 0);
    if (c < 0) {
        c = 0;
        fraction = 0;
    } else if (c > last) {
        // Past the end, the weight goes almost wholly to the last pixel: with size 10, position 9
        // becomes taps 8 and 9 with fraction 65535.
        c = last;
        fraction = 0xFFFF;
    }
    first = int32_t(c);
    second = std::min(first + 1, size - 1);
}

// --- Box reduction ---------------------------------------------------------------

XpResult BoxReduce(const XpPixmapBase& source, XpPixmapBase& destination, int32_t k, int32_t shift)
{
    // Averages k x k blocks. The shift must be the base-2 logarithm of k * k, for example 4 for k
    // = 4, because full blocks are divided by shifting.
    XpSurface s;
    // Source and destination must differ, since the destination is allocated anew while s still
    // points at the source pixels.
    if (&source == &destination || !BgraSurface(source, s))
        return XP_E_INVALID_ARG;
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t fullW = w / k;
    const int32_t fullH = h / k;
    const bool partW = w % k != 0;
    const bool partH = h % k != 0;
    // The size is rounded up: 10 x 7 pixels with k = 4 give 2 full columns and a partial one, and
    // 1 full row and a partial one, so 3 x 2.
    if (const XpResult result = destination.Allocate(fullW + partW, fullH + partH); result != XP_OK)
        return result;
    XpSurface d;
    // The destination's format can be checked only once it has pixel data. On a mismatch it is
    // released, so the caller is not left with an unfilled pixmap.
    if (!BgraSurface(destination, d)) {
        destination.Release();
        return XP_E_INVALID_ARG;
    }

    // Four channel sums per output column, cleared for each block row. The largest, 256 pixels of
    // 255 for k = 16, is 65280 and fits with room to spare.
    std::vector<uint32_t> sums(size_t(fullW + partW) * 4);
    for (int32_t by = 0; by < fullH + partH; ++by) {
        const bool lastRow = by == fullH; // the incomplete block row
        // Just the first pixel row of an incomplete block row is read. That row is sure to exist,
        // while the k - 1 below it may lie beyond the pixmap.
        const int32_t rows = lastRow ? 1 : k;
        std::fill(sums.begin(), sums.end(), 0u);
        for (int32_t r = 0; r < rows; ++r) {
            const Bgra* row = s.Row<Bgra>(by * k + r);
            for (int32_t bx = 0; bx < fullW; ++bx) {
                uint32_t* sum = &sums[size_t(bx) * 4];
                // The incomplete row sums k pixels of one row, a full block k x k.
                for (int32_t c = 0; c < k; ++c) {
                    const Bgra& p = row[bx * k + c];
                    sum[0] += p.blue;
                    sum[1] += p.green;
                    sum[2] += p.red;
                    sum[3] += p.alpha;
                }
            }
            if (partW) {
                // Only the first column of the incomplete block.
                const Bgra& p = row[fullW * k];
                uint32_t* sum = &sums[size_t(fullW) * 4];
                sum[0] += p.blue;
                sum[1] += p.green;
                sum[2] += p.red;
                sum[3] += p.alpha;
            }
        }
        Bgra* out = d.Row<Bgra>(by);
        for (int32_t bx = 0; bx < fullW + partW; ++bx) {
            const uint32_t* sum = &sums[size_t(bx) * 4];
            const bool lastColumn = bx == fullW;
            uint32_t v[4];
            // The divisor has to match the number of pixels summed: k * k in a full block, k on
            // the right or bottom edge, one in the corner. With k = 4 and every pixel at 100, that
            // is 1600 >> 4, 400 / 4 and plain 100. Fractions are dropped.
            for (int c = 0; c < 4; ++c) {
                if (lastRow && lastColumn)
                    v[c] = sum[c];
                else if (lastRow || lastColumn)
                    v[c] = sum[c] / uint32_t(k);
                else
                    v[c] = sum[c] >> shift;
            }
            out[bx] = Bgra{{}, uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
        }
    }
    return XP_OK;
}

// Passes on the pixel pointer without copying, so the pixmap must stay alive and unchanged in size
// while the result is in use.
XpPixelRows RowsOf(const XpSurface& s)
{
    return XpPixelRows{s.data, s.width, s.height, static_cast<int32_t>(s.stride)};
}

} // namespace

// --- Decoding ------------------------------------------------------------------------

XpPixmapBase* xpDecodeDib(const void* bytes, uint64_t length)
{
    // Accepts a bitmap with or without the file header in front. The caller owns the returned
    // pixmap; malformed, truncated or unsupported data gives null.
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Requiring 40 bytes up front also keeps length - header from wrapping below zero once the
    // 14-byte file header is subtracted.
    if (!data || length < kBitmapInfoHeaderBytes)
        return nullptr;
    // Without a file header the data begins with the header size, whose bytes for 40 are 28 00 and
    // cannot be taken for "BM".
    const uint64_t header = data[0] == 'B' && data[1] == 'M' ? kBitmapFileHeaderBytes : 0;
    if (length - header < kBitmapInfoHeaderBytes)
        return nullptr;
    const uint8_t* info = data + header;
    const uint32_t headerSize = Le32(info);
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t height = static_cast<int32_t>(Le32(info + 8));
    const uint16_t bitCount = static_cast<uint16_t>(info[14] | info[15] << 8);
    const uint32_t compression = Le32(info + 16);
    // Height must be positive, as it is a divisor below and the rows are read as bottom-up; the
    // negative height that marks a top-down bitmap is refused.
    if (headerSize < kBitmapInfoHeaderBytes || width <= 0 || height <= 0 || bitCount == 0)
        return nullptr;
    if (compression != kBiRgb && compression != kBiBitfields)
        return nullptr;

    // The rows follow the header, and the three colour masks that a 40-byte
    // header of a bit-field bitmap has behind it; everything in 64 bits, and
    // every row must lie inside the data.
    const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
    // With the file header and a 40-byte info header the rows start at 54, or at 66 when the three
    // masks follow.
    const uint64_t rows = header + headerSize +
                          (compression == kBiBitfields && headerSize == kBitmapInfoHeaderBytes ? 12 : 0);
    // Dividing the remaining length avoids the product stride * height, which could overflow even
    // 64 bits. The first test must come first, or length - rows would wrap. Example: 3 x 2 pixels
    // of 24 bits have a stride of 12, so with rows at 54 the data must hold at least 78 bytes.
    if (rows > length || stride > (length - rows) / uint64_t(height))
        return nullptr;

    if (bitCount == 24)
        return DecodeRows<XpPixmapBgrBitmap>(data + rows, width, height, stride);
    if (bitCount == 32)
        return DecodeRows<XpPixmapBgraBitmap>(data + rows, width, height, stride);
    // Other depths, palette bitmaps among them, are not decoded.
    return nullptr;
}

// Module is used as the leading part of a path and name as a file below it, so the "resource" is
// an ordinary bitmap file.
XpPixmapBase* xpLoadBitmapResource(const XpString& module, const XpString& name)
{
    if (name.IsEmpty())
        return nullptr;
    return xpLoadBitmapFile(XpFileOperation::JoinPath(module, name));
}

XpPixmapBase* xpLoadBitmapFile(const XpString& path)
{
    XpMemoryMappedFile file;
    if (file.Open(path, 0, XpMemoryMappedFile::kReadOnly, XpMemoryMappedFile::kShared, 0, 0) != XP_OK)
        return nullptr;
    XpMemoryMappedFile::View view;
    // Decoding copies the rows into the pixmap's own memory, so the result does not depend on the
    // mapping and outlives it. It stays null if mapping or decoding fails.
    XpPixmapBase* pixmap = nullptr;
    if (file.MapView(view) == XP_OK)
        pixmap = xpDecodeDib(view.GetAddress(), view.GetSize());
    file.Close();
    return pixmap;
}

// --- Blits ---------------------------------------------------------------------------

namespace {

using Bgr = XpPixelBGR<uint8_t>;

// The 24-bit counterpart of BgraSurface, with the same rules for the surface it fills.
bool BgrSurface(const XpPixmapBase& pixmap, XpSurface& surface)
{
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    if (!plane || plane->GetBitsPerPixel() != 24 || plane->GetChannelMask() != Bgr::kChannelMask ||
        !plane->GetData())
        return false;
    surface = XpSurface{plane->GetData(), plane->GetWidth(), plane->GetHeight(), plane->GetStride()};
    return true;
}

// Calls blend(out, in, count) for each row of the part of the width x
// height block that lies inside both surfaces, the source block at
// (sourceX, sourceY) going to (x, y).
template <class Out, class Blend>
void BlitRows(const XpSurface& d, int32_t x, int32_t y, int32_t width, int32_t height, const XpSurface& s,
              int32_t sourceX, int32_t sourceY, Blend blend)
{
    // Each of the four values is how far the block overhangs one side of either surface, and the
    // larger overhang is cut from both blocks so that they stay aligned. Example: x = -5, sourceX
    // = 2, width 20, destination 10 wide, source 30 wide: left is 5 and right is 5, so source
    // columns 7 to 16 go to destination columns 0 to 9.
    const int64_t left = std::max({-int64_t(x), -int64_t(sourceX), int64_t(0)});
    const int64_t right = std::max({int64_t(x) + width - d.width, int64_t(sourceX) + width - s.width, int64_t(0)});
    const int64_t top = std::max({-int64_t(y), -int64_t(sourceY), int64_t(0)});
    const int64_t bottom =
        std::max({int64_t(y) + height - d.height, int64_t(sourceY) + height - s.height, int64_t(0)});
    const int64_t w = int64_t(width) - left - right;
    const int64_t h = int64_t(height) - top - bottom;
    // Also catches a zero or negative width or height, since the cuts are never negative.
    if (w <= 0 || h <= 0)
        return;
    for (int64_t j = 0; j < h; ++j)
        blend(d.Row<Out>(int32_t(y + top + j)) + (x + left), s.Row<Bgra>(int32_t(sourceY + top + j)) + (sourceX + left),
              w);
}

// D + ((factor x (S - D)) >> shift), the shift rounding toward minus infinity.
inline uint8_t Move(uint8_t d, uint8_t s, int32_t factor, int32_t shift)
{
    // The result stays between d and s as long as factor is from 0 to below 1 << shift, so the
    // cast loses nothing. With d = 100, s = 200, factor 128 and shift 8 it is 100 + 50. Rounding
    // favours decreases: at factor 1, d = 10 falls to 9 for s = 9 but stays 10 for s = 11.
    return static_cast<uint8_t>(d + ((factor * (int32_t(s) - int32_t(d))) >> shift));
}

} // namespace

void xpAlphaBlit(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                 const XpPixmapBase& source, int32_t sourceX, int32_t sourceY)
{
    XpSurface d, s;
    if (!BgraSurface(destination, d) || !BgraSurface(source, s))
        return;
    BlitRows<Bgra>(d, x, y, width, height, s, sourceX, sourceY, [](Bgra* out, const Bgra* in, int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            xpBlendPixel(out[i], in[i]);
    });
}

// Overwrites the pixels, alpha included, without blending. It goes row by row because the stride
// may be wider than the pixels.
void fillPixmapBGRA32(XpPixmapBase& pixmap, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    XpSurface d;
    if (!BgraSurface(pixmap, d))
        return;
    // The pixel takes its channels as blue, green, red, the reverse of the parameters.
    const Bgra colour{{}, blue, green, red, alpha};
    for (int32_t j = 0; j < d.height; ++j)
        std::fill_n(d.Row<Bgra>(j), d.width, colour);
}

void fillPixmapBGR24(XpPixmapBase& pixmap, uint8_t red, uint8_t green, uint8_t blue)
{
    XpSurface d;
    if (!BgrSurface(pixmap, d))
        return;
    const Bgr colour{{}, blue, green, red};
    for (int32_t j = 0; j < d.height; ++j)
        std::fill_n(d.Row<Bgr>(j), d.width, colour);
}

void blendBGRAOntoBGRAWithOpacity(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                                  const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t opacity)
{
    XpSurface d, s;
    if (!BgraSurface(destination, d) || !BgraSurface(source, s))
        return;
    // The clamp keeps alpha * opacity within 0 to 65025, below the 65536 that a shift by 16
    // divides by, as Move requires.
    const int32_t o = std::clamp(opacity, 0, 255);
    BlitRows<Bgra>(d, x, y, width, height, s, sourceX, sourceY, [o](Bgra* out, const Bgra* in, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            // The combined weight: alpha 128 at opacity 128 is 16384, a quarter of 65536. The
            // highest weight, 65025, is a little under one, so white over opaque black gives 253.
            const int32_t e = in[i].alpha * o;
            Bgra& p = out[i];
            // A fully transparent destination pixel has no colour worth mixing in, so the source
            // colour is taken unchanged, and e >> 8 scales the weight to a byte, at most 254.
            if (p.alpha == 0) {
                p = Bgra{{}, in[i].blue, in[i].green, in[i].red, static_cast<uint8_t>(e >> 8)};
                continue;
            }
            p.blue = Move(p.blue, in[i].blue, e, 16);
            p.green = Move(p.green, in[i].green, e, 16);
            p.red = Move(p.red, in[i].red, e, 16);
            // Coverage only grows: alpha 100 with e = 16384 gains 155 * 16384 >> 16 = 38 and
            // becomes 138.
            p.alpha = static_cast<uint8_t>(p.alpha + (((255 - p.alpha) * e) >> 16));
        }
    });
}

void blendBGRAOntoBGR24(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        const XpPixmapBase& source, int32_t sourceX, int32_t sourceY)
{
    XpSurface d, s;
    if (!BgrSurface(destination, d) || !BgraSurface(source, s))
        return;
    BlitRows<Bgr>(d, x, y, width, height, s, sourceX, sourceY, [](Bgr* out, const Bgra* in, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            const int32_t a = in[i].alpha;
            if (a == 0)
                continue;
            // Opaque pixels are copied because Move with weight 255 of 256 would fall short: from
            // 0 towards 255 it reaches just 254. The skip for alpha 0 merely saves work, as a zero
            // weight changes nothing.
            if (a == 255) {
                out[i] = Bgr{{}, in[i].blue, in[i].green, in[i].red};
                continue;
            }
            out[i].blue = Move(out[i].blue, in[i].blue, a, 8);
            out[i].green = Move(out[i].green, in[i].green, a, 8);
            out[i].red = Move(out[i].red, in[i].red, a, 8);
        }
    });
}

void blendBGRAOntoBGR24WithOpacity(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                                   const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t opacity)
{
    XpSurface d, s;
    if (!BgrSurface(destination, d) || !BgraSurface(source, s))
        return;
    const int32_t o = std::clamp(opacity, 0, 255);
    BlitRows<Bgr>(d, x, y, width, height, s, sourceX, sourceY, [o](Bgr* out, const Bgra* in, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            const int32_t e = in[i].alpha * o;
            // A shortcut without effect on the result, since e is 0 here and Move would return the
            // old value.
            if (in[i].alpha == 0)
                continue;
            out[i].blue = Move(out[i].blue, in[i].blue, e, 16);
            out[i].green = Move(out[i].green, in[i].green, e, 16);
            out[i].red = Move(out[i].red, in[i].red, e, 16);
        }
    });
}

namespace {

// The start of a scaled blend: nothing for an empty rectangle, and the plain
// blend when the sizes agree. Answers whether the caller blends the planned
// area between the two surfaces.
bool StartScaledBlit(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                     const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                     int32_t sourceHeight, XpSurface& d, XpSurface& s, ScaledArea& area)
{
    // Must precede the planning, which divides by these sizes.
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return false;
    // The plain blend does its own format checks and clipping. False here means that the work is
    // done, so callers must simply return and not treat it as an error.
    if (width == sourceWidth && height == sourceHeight) {
        xpAlphaBlit(destination, x, y, width, height, source, sourceX, sourceY);
        return false;
    }
    // The order matters: planning reads both surfaces, and the short circuit lets it run only
    // after both have been filled.
    return BgraSurface(destination, d) && BgraSurface(source, s) &&
           PlanScaledBlit(d, x, y, width, height, s, sourceX, sourceY, sourceWidth, sourceHeight, area);
}

} // namespace

void xpAlphaBlitNearest(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                        int32_t sourceHeight)
{
    XpSurface d, s;
    ScaledArea area;
    if (!StartScaledBlit(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, d, s,
                         area))
        return;

    // Source columns of the drawn columns. The truncated step can land one
    // pixel before the cut source rectangle at its first drawn column; such
    // positions take its edge pixel, never a pixel outside the pixmap.
    const Span& drawn = area.drawn;
    // The column mapping is the same for all rows, so it is worked out once. With 100 source
    // columns on 200, the step is 32768 and offset 3 reads column 98304 >> 16 = 1.
    std::vector<int32_t> columns(size_t(drawn.right - drawn.left));
    for (int64_t X = drawn.left; X < drawn.right; ++X) {
        const int64_t c = sourceX + (((X - x) * area.xStep) >> 16);
        columns[size_t(X - drawn.left)] = int32_t(std::clamp(c, area.source.left, area.source.right - 1));
    }
    for (int64_t Y = drawn.top; Y < drawn.bottom; ++Y) {
        // Rows get the same truncation and the same clamp to the cut source rectangle as columns.
        const int64_t r = std::clamp(sourceY + (((Y - y) * area.yStep) >> 16), area.source.top, area.source.bottom - 1);
        const Bgra* in = s.Row<Bgra>(int32_t(r));
        Bgra* out = d.Row<Bgra>(int32_t(Y)) + drawn.left;
        for (size_t i = 0; i < columns.size(); ++i)
            xpBlendPixel(out[i], in[columns[i]]);
    }
}

void xpAlphaBlitBilinear(XpPixmapBase& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                         const XpPixmapBase& source, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                         int32_t sourceHeight)
{
    XpSurface d, s;
    ScaledArea area;
    if (!StartScaledBlit(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, d, s,
                         area))
        return;

    // Two neighbouring source columns or rows, and the weight of the second in 1/65536.
    struct Tap {
        int32_t first, second;
        uint32_t fraction;
    };
    const Span& drawn = area.drawn;
    std::vector<Tap> columns(size_t(drawn.right - drawn.left));
    for (int64_t X = drawn.left; X < drawn.right; ++X) {
        Tap& tap = columns[size_t(X - drawn.left)];
        // Clamps against the full pixmap width, not the cut source rectangle, unlike the
        // nearest-pixel version.
        BilinearTaps(X - x, area.xStep, sourceX, s.width, tap.first, tap.second, tap.fraction);
    }
    for (int64_t Y = drawn.top; Y < drawn.bottom; ++Y) {
        Tap row;
        BilinearTaps(Y - y, area.yStep, sourceY, s.height, row.first, row.second, row.fraction);
        const uint8_t* upper = s.Row<uint8_t>(row.first);
        const uint8_t* lower = s.Row<uint8_t>(row.second);
        const uint32_t fy = row.fraction;
        Bgra* out = d.Row<Bgra>(int32_t(Y)) + drawn.left;
        for (size_t i = 0; i < columns.size(); ++i) {
            const Tap& tap = columns[i];
            const uint32_t fx = tap.fraction;
            const uint8_t* ul = upper + size_t(tap.first) * 4;
            const uint8_t* ur = upper + size_t(tap.second) * 4;
            const uint8_t* ll = lower + size_t(tap.first) * 4;
            const uint8_t* lr = lower + size_t(tap.second) * 4;
            uint8_t v[4];
            for (int c = 0; c < 4; ++c) {
                // Mixes along the row first, then between the two rows. The weights add up to
                // 65536, so the sums stay below 2^24 and fit in 32 bits. With ul = 100, ur = 200
                // and fx = 32768, top is 150; with bottom 50 and fy = 16384 the result is 125.
                const uint32_t top = (fx * ur[c] + (65536 - fx) * ul[c]) >> 16;
                const uint32_t bottom = (fx * lr[c] + (65536 - fx) * ll[c]) >> 16;
                v[c] = uint8_t((top * (65536 - fy) + bottom * fy) >> 16);
            }
            xpBlendPixel(out[i], Bgra{{}, v[0], v[1], v[2], v[3]});
        }
    }
}

// --- Box reductions -----------------------------------------------------------------

XpResult xpBoxReduce(const XpPixmapBase& source, XpPixmapBase& destination, int32_t factor)
{
    // Pairs each factor with the shift that divides by its square, such as 8 and 6 for 64 pixels.
    // Other factors are refused before the destination is touched.
    switch (factor) {
    case 2:
        return BoxReduce(source, destination, 2, 2);
    case 4:
        return BoxReduce(source, destination, 4, 4);
    case 8:
        return BoxReduce(source, destination, 8, 6);
    case 16:
        return BoxReduce(source, destination, 16, 8);
    default:
        return XP_E_INVALID_ARG;
    }
}

XpResult xpBoxReduceBy2(const XpPixmapBase& source, XpPixmapBase& destination)
{
    return BoxReduce(source, destination, 2, 2);
}

XpResult xpBoxReduceBy4(const XpPixmapBase& source, XpPixmapBase& destination)
{
    return BoxReduce(source, destination, 4, 4);
}

XpResult xpBoxReduceBy8(const XpPixmapBase& source, XpPixmapBase& destination)
{
    return BoxReduce(source, destination, 8, 6);
}

XpResult xpBoxReduceBy16(const XpPixmapBase& source, XpPixmapBase& destination)
{
    return BoxReduce(source, destination, 16, 8);
}

// --- Drawing ---------------------------------------------------------------------------

int32_t xpPreReductionFactor(int32_t sourceWidth, int32_t targetWidth)
{
    // Halves for as long as the reduced width still covers the target, leaving the rest to the
    // bilinear step. From 1000 to 300, 500 is enough but 250 is not, so the factor is 2. An
    // enlargement returns 1 on the first pass.
    for (int32_t k = 2; k <= 32; k *= 2) {
        if (sourceWidth / k < targetWidth)
            return k / 2;
    }
    return 1;
}

void xpDrawPixmap(XpPaintTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
                  const XpPixmapBase& pixmap, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                  int32_t sourceHeight, int32_t reductionQuality, int32_t enlargementQuality)
{
    XpSurface s;
    if (!BgraSurface(pixmap, s))
        return;
    // Width alone decides here, and equal widths count as an enlargement.
    const int32_t quality = width < sourceWidth ? reductionQuality : enlargementQuality;
    const int32_t previous = target.SetStretchMode(quality != 0 ? XP_STRETCH_HALFTONE : XP_STRETCH_COLORONCOLOR);
    target.StretchBits(x, y, width, height, RowsOf(s), sourceX, sourceY, sourceWidth, sourceHeight);
    // The target keeps its mode between calls, so the caller's mode is put back.
    target.SetStretchMode(previous);
}

void xpDrawPixmapScaled(XpPaintTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
                        const XpPixmapBase& pixmap, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                        int32_t sourceHeight, int32_t reductionQuality, int32_t enlargementQuality)
{
    XpSurface s;
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || !BgraSurface(pixmap, s))
        return;
    // Just the part inside the clip box is read, blended and written, which keeps the temporary
    // pixmap small even for a huge destination rectangle.
    const XpPaintRect clip = target.GetClipBox();
    const Span visible =
        Intersect(Span{x, y, int64_t(x) + width, int64_t(y) + height}, Span{clip.left, clip.top, clip.right, clip.bottom});
    if (visible.IsEmpty())
        return;
    const int32_t vx = int32_t(visible.left);
    const int32_t vy = int32_t(visible.top);
    const int32_t vw = int32_t(visible.right - visible.left);
    const int32_t vh = int32_t(visible.bottom - visible.top);

    if (width == sourceWidth && height == sourceHeight) {
        const int32_t previous = target.SetStretchMode(XP_STRETCH_HALFTONE);
        // The source origin moves by as much as was clipped off: with x = -20 and the clip
        // starting at 0, reading starts at sourceX + 20.
        target.StretchBits(vx, vy, vw, vh, RowsOf(s), int32_t(sourceX + (vx - x)), int32_t(sourceY + (vy - y)), vw,
                           vh);
        target.SetStretchMode(previous);
        return;
    }

    // The visible part, starting as the target shows it, so that transparent
    // source pixels keep it.
    XpPixmapBgra visiblePart;
    if (visiblePart.Allocate(vw, vh) != XP_OK)
        return;
    target.ReadBits(vx, vy, visiblePart.GetData(), vw, vh, visiblePart.GetStride());
    // Where the full destination rectangle starts inside visiblePart, zero or negative. Passing
    // the unclipped rectangle keeps the scale steps independent of the clip, so partial repaints
    // line up.
    const int32_t ox = int32_t(int64_t(x) - vx);
    const int32_t oy = int32_t(int64_t(y) - vy);

    const bool shrinks = width < sourceWidth && height < sourceHeight;
    const bool grows = width > sourceWidth && height > sourceHeight;
    // If one axis shrinks while the other does not, or one keeps its size, the lower of the two
    // qualities applies.
    const int32_t quality = shrinks ? reductionQuality
                            : grows ? enlargementQuality
                                    : std::min(reductionQuality, enlargementQuality);
    if (quality == 0) {
        xpAlphaBlitNearest(visiblePart, ox, oy, width, height, pixmap, sourceX, sourceY, sourceWidth, sourceHeight);
    } else if (quality == 3 && (shrinks || grows)) {
        // The bilinear blend reads just two positions per axis, so a strong reduction would pass
        // over source pixels; averaging blocks first lets them count. When enlarging, the factor
        // is 1 and the original pixmap is used, as it also is if the reduction fails.
        const int32_t factor = xpPreReductionFactor(sourceWidth, width);
        XpPixmapBgra reduced;
        if (factor > 1 && xpBoxReduce(pixmap, reduced, factor) == XP_OK) {
            // The source rectangle on the reduced pixmap.
            const int64_t rw = reduced.GetWidth(), rh = reduced.GetHeight();
            // Scales by the real size ratio, not by the factor, because the reduced size is
            // rounded up. A pixmap 1000 wide reduced to 250 turns columns 200 to 600 into 50 to
            // 150. Both edges are mapped and then subtracted, so adjoining source rectangles still
            // meet.
            const int64_t left = int64_t(sourceX) * rw / s.width;
            const int64_t right = (int64_t(sourceX) + sourceWidth) * rw / s.width;
            const int64_t top = int64_t(sourceY) * rh / s.height;
            const int64_t bottom = (int64_t(sourceY) + sourceHeight) * rh / s.height;
            xpAlphaBlitBilinear(visiblePart, ox, oy, width, height, reduced, int32_t(left), int32_t(top),
                                int32_t(right - left), int32_t(bottom - top));
        } else {
            xpAlphaBlitBilinear(visiblePart, ox, oy, width, height, pixmap, sourceX, sourceY, sourceWidth,
                                sourceHeight);
        }
    } else {
        xpAlphaBlitBilinear(visiblePart, ox, oy, width, height, pixmap, sourceX, sourceY, sourceWidth, sourceHeight);
    }

    XpSurface v;
    BgraSurface(visiblePart, v);
    const int32_t previous = target.SetStretchMode(XP_STRETCH_HALFTONE);
    // The sizes match, so the blended pixels are written back without scaling.
    target.StretchBits(vx, vy, vw, vh, RowsOf(v), 0, 0, vw, vh);
    target.SetStretchMode(previous);
}

void xpDrawPixmapScaled(XpPaintTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
                        XpSharedPtr<XpPixmapBase> pixmap, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                        int32_t sourceHeight, int32_t reductionQuality, int32_t enlargementQuality)
{
    // An empty pointer draws nothing. The by-value parameter keeps the pixmap alive during the
    // drawing.
    if (pixmap)
        xpDrawPixmapScaled(target, x, y, width, height, *pixmap, sourceX, sourceY, sourceWidth, sourceHeight,
                           reductionQuality, enlargementQuality);
    pixmap.reset();
}
