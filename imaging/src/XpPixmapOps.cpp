/*
 * Crops, pastes, fills and sharpens pixmaps and converts YCbCr data to BGRA. The conversion can
 * run in three steps, each output feeding the next: packed 4:2:2 bytes to planes, planes to
 * interleaved pixels, interleaved pixels to BGRA. Cropping and sharpening in place build the
 * result in a second pixmap and swap it in, so a failed allocation leaves the caller's pixels as
 * they were. Functions that return a pointer give the caller a new pixmap to own, or nullptr.
 */
#include "imaging/XpPixmapOps.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "XpParallel.h"
#include "XpSurface.h"

namespace {

// Copies width x height pixels from (left, top) of the source to the
// destination's top-left corner.
void CopyRect(const XpSurface& src, int32_t left, int32_t top, const XpSurface& dst, int32_t x, int32_t y,
              int32_t width, int32_t height, int32_t bytesPerPixel)
{
    // Widened before multiplying, so a wide row cannot overflow 32 bits. Callers clip the
    // rectangle first; no bounds are checked here.
    const size_t bytes = static_cast<size_t>(width) * bytesPerPixel;
    const ptrdiff_t srcOffset = static_cast<ptrdiff_t>(left) * bytesPerPixel;
    const ptrdiff_t dstOffset = static_cast<ptrdiff_t>(x) * bytesPerPixel;
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(dst.Row<uint8_t>(y + r) + dstOffset, src.Row<const uint8_t>(top + r) + srcOffset, bytes);
}

// Returns the part of the rectangle that lies inside the source. On a 100 x 80 source, a rectangle
// from (-10, 20) to (50, 200) is clipped to left 0, top 20, right 50, bottom 80, so the result is
// 50 x 60.
template <class Pixmap>
Pixmap* Crop(const Pixmap& source, const XpRect& rect)
{
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, source.GetWidth());
    const int32_t bottom = std::min(rect.bottom, source.GetHeight());
    // Tested after clipping, so this also catches a rectangle wholly outside the source, where an
    // edge has passed its opposite.
    if (!source.GetData() || right <= left || bottom <= top)
        return nullptr;
    std::unique_ptr<Pixmap> result(new (std::nothrow) Pixmap);
    if (!result || result->Allocate(right - left, bottom - top) != XP_OK)
        return nullptr;
    CopyRect(xpSurfaceOf(source), left, top, xpSurfaceOf(*result), 0, 0, right - left, bottom - top,
             Pixmap::Pixel::kBytesPerPixel);
    return result.release();
}

// Unlike Crop, this refuses a rectangle that reaches outside the pixmap instead of clipping it.
template <class Pixmap>
XpResult CropInPlace(Pixmap& pixmap, const XpRect& rect)
{
    if (rect.left < 0 || rect.top < 0 || rect.right > pixmap.GetWidth() || rect.bottom > pixmap.GetHeight() ||
        rect.IsEmpty())
        return XP_E_FAIL;
    Pixmap result;
    XpResult r = result.Allocate(rect.Width(), rect.Height());
    if (r != XP_OK)
        return r;
    CopyRect(xpSurfaceOf(pixmap), rect.left, rect.top, xpSurfaceOf(result), 0, 0, rect.Width(), rect.Height(),
             Pixmap::Pixel::kBytesPerPixel);
    pixmap.Swap(result);
    return XP_OK;
}

// Sharpens rows [first, last) of the source into the destination.
void SharpenRows(const XpSurface& src, const XpSurface& dst, int32_t first, int32_t last)
{
    const int32_t h = src.height;
    const size_t rowBytes = static_cast<size_t>(src.width) * 4;
    for (int32_t y = first; y < last; ++y) {
        const uint8_t* mid = src.Row<const uint8_t>(y);
        uint8_t* d = dst.Row<uint8_t>(y);
        // Border pixels lack a full ring of eight neighbours, so they are copied unchanged.
        // Leaving here for the first and last row also keeps the up and dn rows below inside the
        // image.
        if (y == 0 || y == h - 1 || src.width <= 2) {
            std::memcpy(d, mid, rowBytes);
            continue;
        }
        const uint8_t* up = src.Row<const uint8_t>(y - 1);
        const uint8_t* dn = src.Row<const uint8_t>(y + 1);
        const int32_t end = static_cast<int32_t>(rowBytes) - 4;
        std::memcpy(d, mid, 4);
        for (int32_t i = 4; i < end; ++i) {
            // i counts bytes, so i - 4 and i + 4 are the same channel of the pixels left and
            // right, alpha included. The weights add up to 40 - 8 = 32, so a flat area keeps its
            // value: 4000 - 800 = 3200, and 3200 >> 5 = 100. A centre of 110 among 100s gives 112;
            // a centre of 0 among 255s gives -64, hence the clamp.
            const int32_t around = up[i - 4] + up[i] + up[i + 4] + mid[i - 4] + mid[i + 4] + dn[i - 4] + dn[i] +
                                   dn[i + 4];
            // (40 c - sum) * 8 >> 8, that is floor((40 c - sum) / 32).
            d[i] = xpClampByte((40 * mid[i] - around) >> 5);
        }
        std::memcpy(d + end, mid + end, 4);
    }
}

// The two surfaces must not share memory: a row reads its neighbours above and below, which could
// already be sharpened, perhaps by another thread.
void Sharpen(const XpSurface& src, const XpSurface& dst)
{
    xpParallelBands(src.height, int64_t{src.width} * 4 * 10,
                    [&](int32_t first, int32_t last) { SharpenRows(src, dst, first, last); });
}

} // namespace

XpPixmapBgra* xpCropPixmap(const XpPixmapBgra& source, const XpRect& rect)
{
    return Crop(source, rect);
}

XpPixmapYCbCr* xpCropPixmap(const XpPixmapYCbCr& source, const XpRect& rect)
{
    return Crop(source, rect);
}

XpResult xpCropPixmapInPlace(XpPixmapBgra& pixmap, const XpRect& rect)
{
    return CropInPlace(pixmap, rect);
}

XpResult xpCropPixmapInPlace(XpPixmapRgb8& pixmap, const XpRect& rect)
{
    return CropInPlace(pixmap, rect);
}

XpResult xpCropPixmapInPlace(XpPixmapRgb16& pixmap, const XpRect& rect)
{
    return CropInPlace(pixmap, rect);
}

// Copies the source to (x, y) and cuts off what passes the right or bottom edge. A negative
// position or pasting a pixmap into itself fails.
XpResult xpPastePixmap(XpPixmapBgra& destination, const XpPixmapBgra& source, int32_t x, int32_t y)
{
    if ((!destination.GetData() && source.GetData()) || &destination == &source || x < 0 || y < 0)
        return XP_E_FAIL;
    if (!source.GetData())
        return XP_OK;
    // Negative when x lies beyond the right edge, as in 100 - 120 = -20; then nothing is copied
    // and the call still succeeds.
    const int32_t columns = std::min<int64_t>(source.GetWidth(), int64_t{destination.GetWidth()} - x);
    const int32_t rows = std::min<int64_t>(source.GetHeight(), int64_t{destination.GetHeight()} - y);
    if (columns > 0 && rows > 0)
        CopyRect(xpSurfaceOf(source), 0, 0, xpSurfaceOf(destination), x, y, columns, rows, 4);
    return XP_OK;
}

void xpFillPixmap(XpPixmapBgra& pixmap, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    if (!pixmap.GetData())
        return;
    const XpSurface s = xpSurfaceOf(pixmap);
    XpPixelBGRA<uint8_t> colour;
    colour.blue = blue;
    colour.green = green;
    colour.red = red;
    colour.alpha = alpha;
    xpParallelBands(s.height, int64_t{s.width}, [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y)
            std::fill_n(s.Row<XpPixelBGRA<uint8_t>>(y), s.width, colour);
    });
}

XpResult xpSharpenPixmap(XpPixmapBgra& pixmap)
{
    if (!pixmap.GetData())
        return XP_OK;
    XpPixmapBgra result;
    XpResult r = result.Allocate(pixmap.GetWidth(), pixmap.GetHeight());
    if (r != XP_OK)
        return r;
    Sharpen(xpSurfaceOf(pixmap), xpSurfaceOf(result));
    pixmap.Swap(result);
    return XP_OK;
}

// The destination must already have the source's size; it is not reallocated. Passing the same
// pixmap twice takes the in-place route, because Sharpen cannot read and write the same rows.
XpResult xpSharpenPixmapInto(XpPixmapBgra& destination, const XpPixmapBgra& source)
{
    if (&destination == &source)
        return xpSharpenPixmap(destination);
    if (destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight())
        return XP_E_FAIL;
    if (source.GetData() && destination.GetData())
        Sharpen(xpSurfaceOf(source), xpSurfaceOf(destination));
    return XP_OK;
}

// Splits packed rows of Y Cb Y Cr bytes into three planes. A pitch of 0 means rows without
// padding, so a width of 640 steps 1280 bytes; a pitch that is negative or shorter than a row is
// refused.
XpPixmapYCbCrPlanar* xpUnpackYCbCr422(const uint8_t* buffer, int32_t width, int32_t height, int32_t pitch)
{
    const int64_t rowBytes = 2 * int64_t{width};
    const int64_t step = pitch == 0 ? rowBytes : pitch;
    if (!buffer || width < 0 || height < 0 || step < rowBytes)
        return nullptr;
    std::unique_ptr<XpPixmapYCbCrPlanar> result(new (std::nothrow) XpPixmapYCbCrPlanar);
    if (!result || result->Allocate(width, height) != XP_OK)
        return nullptr;

    const XpPlaneBase* yPlane = result->GetPlane(0);
    const XpPlaneBase* cbPlane = result->GetPlane(1);
    const XpPlaneBase* crPlane = result->GetPlane(2);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = buffer + y * step;
        uint8_t* d = yPlane->GetRow(y);
        for (int32_t x = 0; x < width; ++x)
            d[x] = s[2 * x];
    }
    const int32_t chromaWidth = cbPlane->GetWidth();
    for (int32_t r = 0; r < cbPlane->GetHeight(); ++r) {
        // Chroma is not averaged over the two rows: Cb comes from the even row and Cr from the odd
        // one. For k = 3 these are bytes 13 and 15, which belong to pixels 6 and 7.
        const uint8_t* even = buffer + 2 * r * step;
        const uint8_t* odd = even + step;
        uint8_t* cb = cbPlane->GetRow(r);
        uint8_t* cr = crPlane->GetRow(r);
        for (int32_t k = 0; k < chromaWidth; ++k) {
            cb[k] = even[4 * k + 1];
            cr[k] = odd[4 * k + 3];
        }
    }
    return result.release();
}

XpPixmapYCbCr* xpInterleaveYCbCr(const XpPixmapYCbCrPlanar& source)
{
    if (!source.GetData())
        return nullptr;
    std::unique_ptr<XpPixmapYCbCr> result(new (std::nothrow) XpPixmapYCbCr);
    if (!result || result->Allocate(source.GetWidth(), source.GetHeight()) != XP_OK)
        return nullptr;

    const XpPlaneBase* yPlane = source.GetPlane(0);
    const XpPlaneBase* cbPlane = source.GetPlane(1);
    const XpPlaneBase* crPlane = source.GetPlane(2);
    const int32_t width = source.GetWidth();
    const int32_t chromaWidth = cbPlane->GetWidth();
    const int32_t chromaHeight = cbPlane->GetHeight();
    const bool hasChroma = chromaWidth > 0 && chromaHeight > 0;
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        const uint8_t* ys = yPlane->GetRow(y);
        XpPixelYCbCr<uint8_t>* d = result->GetPixelRow(y);
        // Without chroma planes the picture becomes grey: 128 is the midpoint of Cb and Cr.
        if (!hasChroma) {
            for (int32_t x = 0; x < width; ++x) {
                d[x].y = ys[x];
                d[x].cb = 128;
                d[x].cr = 128;
            }
            continue;
        }
        // Each chroma sample serves a 2 x 2 block. Rows past the doubled chroma height reuse the
        // last chroma row, as columns do below: with a width of 5 and a chroma width of 2, x = 4
        // takes column 1.
        const int32_t cy = y < 2 * chromaHeight ? y / 2 : chromaHeight - 1;
        const uint8_t* cb = cbPlane->GetRow(cy);
        const uint8_t* cr = crPlane->GetRow(cy);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t cx = x < 2 * chromaWidth ? x / 2 : chromaWidth - 1;
            d[x].y = ys[x];
            d[x].cb = cb[cx];
            d[x].cr = cr[cx];
        }
    }
    return result.release();
}

XpPixmapBgra* xpYCbCrToBgra(const XpPixmapYCbCr& source)
{
    if (!source.GetData())
        return nullptr;
    std::unique_ptr<XpPixmapBgra> result(new (std::nothrow) XpPixmapBgra);
    if (!result || result->Allocate(source.GetWidth(), source.GetHeight()) != XP_OK)
        return nullptr;

    const XpSurface src = xpSurfaceOf(source);
    const XpSurface dst = xpSurfaceOf(*result);
    auto to8 = [](int32_t v16) -> uint8_t { return static_cast<uint8_t>((v16 <= 0 ? 0 : v16 >= 65535 ? 65535 : v16) >> 8); };
    xpParallelBands(src.height, int64_t{src.width} * 16, [&](int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const XpPixelYCbCr<uint8_t>* s = src.Row<const XpPixelYCbCr<uint8_t>>(y);
            XpPixelBGRA<uint8_t>* d = dst.Row<XpPixelBGRA<uint8_t>>(y);
            for (int32_t x = 0; x < src.width; ++x) {
                // Fixed point: 257 spreads a byte over 0 to 65535, and the factors are scaled by
                // 1024, so 1436 stands for about 1.402. With y and cr both 255, red is (65535 *
                // 1024 + 1436 * 32767) >> 10 = 111485, which to8 limits to 255. Sums stay below
                // 127 million, inside 32 bits.
                const int32_t luma = s[x].y * 257 * 1024;
                const int32_t cb = s[x].cb * 257 - 32768;
                const int32_t cr = s[x].cr * 257 - 32768;
                d[x].red = to8((luma + 1436 * cr) >> 10);
                d[x].green = to8((luma - 731 * cr - 352 * cb) >> 10);
                d[x].blue = to8((luma + 1815 * cb) >> 10);
                d[x].alpha = 255;
            }
        }
    });
    return result.release();
}
