#include <benchmark/benchmark.h>

#include <cstdint>

#include "framework/BfDocument.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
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
#include "imaging/XpPixmap.h"
#include "records/ColorConversion.h"

// A 24-megapixel engine result (6000 x 4000) converted on one thread, tile
// by tile (256 x 256, as the convert manager cuts it), into the display
// cache and into an 8-bit RGB pixmap. Beside them, the bare loop over the
// same planes: one table look-up per sample into the same BGRA pixels. The
// ratio to it is the cost of the colour work above reading and writing the
// pixels.

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int32_t kTile = 256;

using Bgra = XpPixelBGRA<uint8_t>;
using Rgb8 = XpPixelRGB<uint8_t>;

// Like a photograph: smooth gradients over the whole range with a little
// noise; made once for all benchmarks.
const XpSharedPtr<BfPixmap>& engineImage()
{
    static const XpSharedPtr<BfPixmap> image = [] {
        XpSharedPtr<BfPixmap> pixmap(new BfPixmapMoriva);
        pixmap->allocate(kWidth, kHeight);
        const vize_moriva::TWPixmap* planes = static_cast<BfPixmapMoriva&>(*pixmap).twPixmap();
        uint32_t state = 7;
        for (int32_t y = 0; y < kHeight; ++y) {
            int16_t* r = planes->red().row(y);
            int16_t* g = planes->green().row(y);
            int16_t* b = planes->blue().row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                const int32_t noise = static_cast<int32_t>((state >> 22) & 127);
                r[x] = static_cast<int16_t>((x * 16383 / kWidth + noise) % 16384);
                g[x] = static_cast<int16_t>((y * 16383 / kHeight + noise) % 16384);
                b[x] = static_cast<int16_t>(((x + y) * 8191 / (kWidth + kHeight) + 4096 + noise) % 16384);
            }
        }
        return pixmap;
    }();
    return image;
}

template <class T>
XpSharedPtr<BfPixmap> destination()
{
    XpSharedPtr<BfPixmap> pixmap;
    if constexpr (std::is_same_v<T, BfPixmapCache>)
        pixmap = XpSharedPtr<BfPixmap>(new BfPixmapCache(6));
    else
        pixmap = XpSharedPtr<BfPixmap>(new T);
    pixmap->allocate(kWidth, kHeight);
    return pixmap;
}

template <class Dst, class Converter>
void convertImage(benchmark::State& state, int32_t optionFlags = 0)
{
    vize_moriva::initColorConversionTables();
    const XpSharedPtr<BfPixmap>& engine = engineImage();
    const XpSharedPtr<BfPixmap> out = destination<Dst>();
    const XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    Converter converter(0, optionFlags);
    converter.prepare(document, 0, nullptr);
    std::vector<std::pair<XpSharedPtr<BfTile>, XpSharedPtr<BfTile>>> tiles;
    for (int32_t y = 0; y < kHeight; y += kTile) {
        for (int32_t x = 0; x < kWidth; x += kTile) {
            const XpRect rect(x, y, std::min(x + kTile, kWidth), std::min(y + kTile, kHeight));
            tiles.emplace_back(XpSharedPtr<BfTile>(new BfTile(engine, rect)), XpSharedPtr<BfTile>(new BfTile(out, rect)));
        }
    }
    for (auto _ : state) {
        for (const auto& [source, target] : tiles) {
            if (converter.convert(document, source, target) != XP_OK)
                state.SkipWithError("convert failed");
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

// The bare loop: each sample through one 65,536-entry table into BGRA.
void BM_BareTableCopy(benchmark::State& state)
{
    vize_moriva::initColorConversionTables();
    const XpSharedPtr<BfPixmap>& engine = engineImage();
    const XpSharedPtr<BfPixmap> out = destination<BfPixmapCache>();
    const vize_moriva::TWPixmap* planes = static_cast<BfPixmapMoriva&>(*engine).twPixmap();
    auto* pixels = static_cast<XpPixmapBgra*>(out->pixels());
    const int16_t* table = vize_moriva::srgbEncode8() + vize_moriva::kTableCentre;
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const int16_t* r = planes->red().row(y);
            const int16_t* g = planes->green().row(y);
            const int16_t* b = planes->blue().row(y);
            Bgra* p = pixels->GetPixelRow(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                p[x].blue = static_cast<uint8_t>(table[b[x]]);
                p[x].green = static_cast<uint8_t>(table[g[x]]);
                p[x].red = static_cast<uint8_t>(table[r[x]]);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_BareTableCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A member of the family by its policies.
template <class Dst, class Pixel, class Work, template <class> class Out, template <class> class Out2, class Hist,
          class Tone, template <class> class Oob = BfPixelOobCheckerNoCheck>
using Member = BfConverterPixmap<BfPixmapMoriva, Dst,
                                 BfPixelConverter<Work, Out<Pixel>, Out2<Pixel>, Hist, Tone, Oob<Pixel>,
                                                  BfInternalOutputNoValue>>;

// Straight curves, no histogram, no marks: the direct output alone.
void BM_DisplayDirect(benchmark::State& state)
{
    convertImage<BfPixmapCache, Member<BfPixmapCache, Bgra, BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfWide65RGBtosRGB,
                                       BfPixelNoHistogram, BfPixelToneCurveIsStraight>>(state);
}
BENCHMARK(BM_DisplayDirect)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Rgb8Direct(benchmark::State& state)
{
    convertImage<BfPixmapRGB_8, Member<BfPixmapRGB_8, Rgb8, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoAdobeRGB,
                                       BfWide65RGBtoAdobeRGB, BfPixelNoHistogram, BfPixelToneCurveIsStraight>>(state);
}
BENCHMARK(BM_Rgb8Direct)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The member that does the most per pixel: the sRGB working space and
// output, tone curves, histograms and all three marks.
void BM_DisplayToneHistogramMarks(benchmark::State& state)
{
    convertImage<BfPixmapCache, Member<BfPixmapCache, Bgra, BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfWide65RGBtosRGB,
                                       BfPixelHistogram, BfPixelToneCurve, BfPixelOobChecker>>(state, 7);
}
BENCHMARK(BM_DisplayToneHistogramMarks)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// An export through tone curves from Adobe RGB into 8-bit sRGB.
void BM_Rgb8ToneAdobeToSrgb(benchmark::State& state)
{
    convertImage<BfPixmapRGB_8, Member<BfPixmapRGB_8, Rgb8, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtosRGB,
                                       BfWide65RGBtosRGB, BfPixelNoHistogram, BfPixelToneCurve>>(state);
}
BENCHMARK(BM_Rgb8ToneAdobeToSrgb)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
