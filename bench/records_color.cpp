/*
 * Times three conversions over one shared 12-megapixel image set and reports each as megapixels
 * per second. The plain split and the RGB conversion both write the same three planes, and the
 * screen conversion reads those planes into a four-byte-per-pixel buffer. What it reads is
 * therefore whatever ran before it, or zeros when it runs alone.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "records/ColorConversion.h"

// Bringing an 8-bit RGB image of 12 megapixels (4000 x 3000, a JPEG from a
// camera) into the three working planes, and the way back to screen pixels.
// Beside them, the same image split into three 16-bit planes without any
// colour work: the ratio shows what the table lookups and matrices cost on
// top of touching the memory.

namespace {

using namespace vize_moriva;

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

struct Images {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t{3} * kWidth * kHeight);
    std::vector<int16_t> planes[3];
    std::vector<uint8_t> screen = std::vector<uint8_t>(size_t{4} * kWidth * kHeight);

    Images()
    {
        uint32_t state = 22;
        for (auto& v : rgb) {
            // Unsigned wraparound is intended; the fixed seed gives the same bytes on each run,
            // and the top byte is taken because the low bits of such a generator repeat quickly.
            state = state * 1664525u + 1013904223u;
            v = static_cast<uint8_t>(state >> 24);
        }
        for (auto& p : planes)
            p.assign(size_t{kWidth} * kHeight, 0);
    }
    // Borrows the vector's storage, so the plane must not be resized while the view is in use; i
    // is 0 to 2.
    SamplePlane plane(int32_t i) { return SamplePlane{planes[i].data(), kWidth, kWidth, kHeight}; }
};

Images& Shared()
{
    // Built on first use and never deleted, so setup stays outside the timed loops.
    static Images* images = new Images;
    return *images;
}

constexpr InclusiveRect kWhole{0, 0, kWidth - 1, kHeight - 1};

void SetRate(benchmark::State& state)
{
    // Ten iterations in half a second give 120 MP / 0.5 s = 240 MP/s.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_SplitWithoutColourWork(benchmark::State& state)
{
    Images& im = Shared();
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint8_t* p = im.rgb.data() + size_t{3} * kWidth * y;
            int16_t* out[3] = {im.planes[0].data() + size_t{kWidth} * y, im.planes[1].data() + size_t{kWidth} * y,
                               im.planes[2].data() + size_t{kWidth} * y};
            for (int32_t x = 0; x < kWidth; ++x, p += 3)
                for (int32_t c = 0; c < 3; ++c)
                    out[c][x] = static_cast<int16_t>(p[c] * 64);
        }
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_Rgb8ToWorking(benchmark::State& state)
{
    Images& im = Shared();
    // Called before the loop, so its cost is not timed.
    initColorConversionTables();
    for (auto _ : state) {
        if (convertRgb8ToWorking(kColorTypeSrgb, im.rgb.data(), kWidth, im.plane(0), im.plane(1), im.plane(2),
                                 kWhole) != 0) {
            state.SkipWithError("conversion refused");
            return;
        }
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_WorkingToScreen(benchmark::State& state)
{
    Images& im = Shared();
    initColorConversionTables();
    for (auto _ : state) {
        if (convertWorkingToScreen(im.plane(0), im.plane(1), im.plane(2), kWhole, im.screen.data(), 4 * kWidth) != 0) {
            state.SkipWithError("conversion refused");
            return;
        }
        // Makes the compiler treat the stores as observed, so it cannot drop them.
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

} // namespace

BENCHMARK(BM_SplitWithoutColourWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb8ToWorking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkingToScreen)->Unit(benchmark::kMillisecond);
