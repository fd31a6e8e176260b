#pragma once
// Helpers of the output converter tests: engine pixmaps with chosen samples,
// destination pixmaps pre-filled with a pattern (so that pixels a converter
// must not touch are seen), tiles, and the converters by their policies.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfPixmapRGB_16.h"
#include "framework/BfPixmapRGB_8.h"
#include "framework/BfTile.h"
#include "framework/convert/BfConverterPixmap.h"
#include "framework/convert/BfDirectOutput.h"
#include "framework/convert/BfOutputSpaces.h"
#include "framework/convert/BfPixelConverter.h"
#include "framework/convert/BfPixelHistogram.h"
#include "framework/convert/BfPixelOobChecker.h"
#include "framework/convert/BfPixelToneCurve.h"
#include "framework/convert/BfWorkingSpaces.h"
#include "imaging/XpDevelopmentParameters.h"
#include "imaging/XpPixmap.h"

namespace bf_convert_test {

using Bgra = XpPixelBGRA<uint8_t>;
using Rgb8 = XpPixelRGB<uint8_t>;
using Rgb16 = XpPixelRGB<uint16_t>;

struct Samples {
    int16_t r = 0;
    int16_t g = 0;
    int16_t b = 0;
};

// An engine pixmap of width x height whose sample (x, y) is f(x, y).
inline XpSharedPtr<BfPixmap> engineImage(int32_t width, int32_t height,
                                         const std::function<Samples(int32_t, int32_t)>& f)
{
    XpSharedPtr<BfPixmap> pixmap(new BfPixmapMoriva);
    EXPECT_EQ(pixmap->allocate(width, height), XP_OK);
    vize_moriva::TWPixmap* planes = static_cast<BfPixmapMoriva&>(*pixmap).twPixmap();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Samples s = f(x, y);
            planes->red().row(y)[x] = s.r;
            planes->green().row(y)[x] = s.g;
            planes->blue().row(y)[x] = s.b;
        }
    }
    return pixmap;
}

// One colour everywhere.
inline XpSharedPtr<BfPixmap> engineImage(int32_t width, int32_t height, Samples s)
{
    return engineImage(width, height, [s](int32_t, int32_t) { return s; });
}

// Samples that differ from pixel to pixel and cover 0..16383.
inline Samples scrambled(int32_t x, int32_t y)
{
    const uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    return {static_cast<int16_t>(h % 16384), static_cast<int16_t>((h >> 7) % 16384),
            static_cast<int16_t>((h >> 15) % 16384)};
}

inline constexpr uint8_t kPattern = 0xA7;

// A destination of type T (a cache of type 6 for BfPixmapCache) whose every
// byte holds kPattern.
template <class T>
XpSharedPtr<BfPixmap> destinationImage(int32_t width, int32_t height, int32_t colorSpace = 1)
{
    XpSharedPtr<BfPixmap> pixmap;
    if constexpr (std::is_same_v<T, BfPixmapCache>)
        pixmap = XpSharedPtr<BfPixmap>(new BfPixmapCache(6));
    else
        pixmap = XpSharedPtr<BfPixmap>(new T);
    EXPECT_EQ(pixmap->allocate(width, height), XP_OK);
    XpPixmapBase* storage = pixmap->pixels();
    std::fill(storage->GetData(), storage->GetData() + storage->GetSize(), kPattern);
    pixmap->setColorSpace(colorSpace);
    return pixmap;
}

// Pixel (x, y) of a destination's plane.
template <class Pixel>
Pixel& pixelAt(const XpSharedPtr<BfPixmap>& pixmap, int32_t x, int32_t y)
{
    const XpPlaneBase* plane = pixmap->pixels()->GetPlane(0);
    return reinterpret_cast<Pixel*>(plane->GetRow(y))[x];
}

inline std::vector<uint8_t> bytesOf(const XpSharedPtr<BfPixmap>& pixmap)
{
    const XpPixmapBase* storage = pixmap->pixels();
    return std::vector<uint8_t>(storage->GetData(), storage->GetData() + storage->GetSize());
}

inline XpSharedPtr<BfTile> tileOf(const XpSharedPtr<BfPixmap>& pixmap, const XpRect& rect)
{
    return XpSharedPtr<BfTile>(new BfTile(pixmap, rect));
}

inline XpSharedPtr<BfTile> wholeTile(const XpSharedPtr<BfPixmap>& pixmap)
{
    return tileOf(pixmap, XpRect(0, 0, pixmap->width(), pixmap->height()));
}

inline XpSharedPtr<BfDocument> newDocument(int32_t workingSpace = 1)
{
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    document->imageInformation().setColorSpace(workingSpace);
    return document;
}

// The destination pixmap class and pixel type of each other.
template <class Pixel>
struct DestinationOf;
template <>
struct DestinationOf<Bgra> {
    using Type = BfPixmapCache;
};
template <>
struct DestinationOf<Rgb8> {
    using Type = BfPixmapRGB_8;
};
template <>
struct DestinationOf<Rgb16> {
    using Type = BfPixmapRGB_16;
};

// A member of the family by its policies; Out and Out2 and the checkers
// take the pixel type.
template <class Pixel, class Work, template <class> class Out, template <class> class Out2, class Hist, class Tone,
          template <class> class Oob = BfPixelOobCheckerNoCheck>
using Member =
    BfConverterPixmap<BfPixmapMoriva, typename DestinationOf<Pixel>::Type,
                      BfPixelConverter<Work, Out<Pixel>, Out2<Pixel>, Hist, Tone, Oob<Pixel>, BfInternalOutputNoValue>>;

// Replaces tone curve index (0 red, 1 green, 2 blue, 3 master) of the slot
// by the points: the first two become the ends, the others are inserted.
inline void setCurve(BfImage& image, int32_t index, const std::vector<XpSerialize::Point>& points)
{
    XpToneCurve* curve = image.developmentParameters().GetToneCurve(index);
    curve->Reset();
    for (size_t i = 0; i < points.size(); ++i) {
        if (i < 2)
            curve->SetControlPoint(static_cast<int32_t>(i), points[i]);
        else
            curve->InsertControlPoint(points[i]);
    }
}

} // namespace bf_convert_test
