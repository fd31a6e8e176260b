#pragma once
// The choice of a BfConverterPixmap instance from the facts of a request,
// shared by the factory's sources: each destination kind instantiates its
// members in a source of its own.

#include <cstdint>
#include <new>
#include <type_traits>

#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/convert/BfConverterPixmap.h"
#include "framework/convert/BfDirectOutput.h"
#include "framework/convert/BfOutputSpaces.h"
#include "framework/convert/BfPixelConverter.h"
#include "framework/convert/BfPixelHistogram.h"
#include "framework/convert/BfPixelOobChecker.h"
#include "framework/convert/BfPixelToneCurve.h"
#include "framework/convert/BfWorkingSpaces.h"

// What decides the instance of an engine-to-output step.
struct BfConverterRequest {
    int32_t workingSpace = 0; // 1 sRGB, 2 Adobe RGB, 3 wide-gamut D50
    int32_t outputSpace = 0;
    bool straight = true;   // all four tone curves straight
    bool histogram = false; // caches only
    int32_t optionFlags = 0;
    int32_t orientation = 0;
};

// The members of the display caches (types 6 to 9) and of the 8-bit and
// 16-bit RGB pixmaps; empty for a space outside 1..3 or out of memory.
XpSharedPtr<BfConverter> bfChooseCacheConverter(const BfConverterRequest& request);
XpSharedPtr<BfConverter> bfChooseRgb8Converter(const BfConverterRequest& request);
XpSharedPtr<BfConverter> bfChooseRgb16Converter(const BfConverterRequest& request);

namespace bf_converter_choice {

template <class Dst, class Work, class Out, class Out2, class Hist, class Tone, class Oob>
XpSharedPtr<BfConverter> make(const BfConverterRequest& r)
{
    using Instance =
        BfConverterPixmap<BfPixmapMoriva, Dst, BfPixelConverter<Work, Out, Out2, Hist, Tone, Oob, BfInternalOutputNoValue>>;
    auto* converter = new (std::nothrow) Instance(r.orientation, r.optionFlags);
    return converter ? XpSharedPtr<BfConverter>(converter) : XpSharedPtr<BfConverter>();
}

// Tone and marks; the marks only on the caches.
template <class Dst, class Pixel, class Work, class Out, class Out2, class Hist>
XpSharedPtr<BfConverter> chooseToneAndMarks(const BfConverterRequest& r)
{
    constexpr bool cache = std::is_same_v<Dst, BfPixmapCache>;
    using S = BfPixelToneCurveIsStraight;
    using T = BfPixelToneCurve;
    using NoCheck = BfPixelOobCheckerNoCheck<Pixel>;
    if constexpr (cache) {
        using Check = BfPixelOobChecker<Pixel>;
        if (r.optionFlags != 0)
            return r.straight ? make<Dst, Work, Out, Out2, Hist, S, Check>(r) : make<Dst, Work, Out, Out2, Hist, T, Check>(r);
    }
    return r.straight ? make<Dst, Work, Out, Out2, Hist, S, NoCheck>(r) : make<Dst, Work, Out, Out2, Hist, T, NoCheck>(r);
}

template <class Dst, class Pixel, class Work, class Out, class Out2>
XpSharedPtr<BfConverter> choosePolicies(const BfConverterRequest& r)
{
    if constexpr (std::is_same_v<Dst, BfPixmapCache>) {
        if (r.histogram)
            return chooseToneAndMarks<Dst, Pixel, Work, Out, Out2, BfPixelHistogram>(r);
    }
    return chooseToneAndMarks<Dst, Pixel, Work, Out, Out2, BfPixelNoHistogram>(r);
}

// A working space: its Work policy and its Out policies by output space.
template <class WorkT, template <class> class ToSrgb, template <class> class ToAdobeRgb, template <class> class ToWide50>
struct WorkingSpace {
    using Work = WorkT;
    template <class Pixel>
    using Srgb = ToSrgb<Pixel>;
    template <class Pixel>
    using AdobeRgb = ToAdobeRgb<Pixel>;
    template <class Pixel>
    using Wide50 = ToWide50<Pixel>;
};
using SrgbWorking = WorkingSpace<BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfsRGBtoAdobeRGB, BfsRGBtoWide50RGB>;
using AdobeRgbWorking =
    WorkingSpace<BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtosRGB, BfAdobeRGBtoAdobeRGB, BfAdobeRGBtoWide50RGB>;
using Wide50Working =
    WorkingSpace<BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtosRGB, BfWide50RGBtoAdobeRGB, BfWide50RGBtoWide50RGB>;

template <class Dst, class Pixel, class Space>
XpSharedPtr<BfConverter> chooseOutput(const BfConverterRequest& r)
{
    using Work = typename Space::Work;
    switch (r.outputSpace) {
    case 1: return choosePolicies<Dst, Pixel, Work, typename Space::template Srgb<Pixel>, BfWide65RGBtosRGB<Pixel>>(r);
    case 2:
        return choosePolicies<Dst, Pixel, Work, typename Space::template AdobeRgb<Pixel>, BfWide65RGBtoAdobeRGB<Pixel>>(r);
    case 3:
        return choosePolicies<Dst, Pixel, Work, typename Space::template Wide50<Pixel>, BfWide65RGBtoWide50RGB<Pixel>>(r);
    default: return XpSharedPtr<BfConverter>();
    }
}

template <class Dst, class Pixel>
XpSharedPtr<BfConverter> chooseWorking(const BfConverterRequest& r)
{
    switch (r.workingSpace) {
    case 1: return chooseOutput<Dst, Pixel, SrgbWorking>(r);
    case 2: return chooseOutput<Dst, Pixel, AdobeRgbWorking>(r);
    case 3: return chooseOutput<Dst, Pixel, Wide50Working>(r);
    default: return XpSharedPtr<BfConverter>();
    }
}

} // namespace bf_converter_choice
