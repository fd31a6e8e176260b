#include <benchmark/benchmark.h>

#include <cstdint>

#include "imaging/XpScale.h"

// Scaling a 24-megapixel BGRA image (6000 x 4000, a camera's full
// resolution) to a browser preview (1/8) and to a display-sized image.

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// One shared source with some texture, so that no pass sees constant data.
const XpPixmapBgra& Source()
{
    static XpPixmapBgra* source = [] {
        auto* p = new XpPixmapBgra;
        if (p->Allocate(kWidth, kHeight) != XP_OK)
            return p;
        uint32_t state = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = p->GetPlane(0)->GetRow(y);
            for (int32_t i = 0; i < kWidth * 4; ++i) {
                state = state * 1664525u + 1013904223u;
                row[i] = static_cast<uint8_t>((i / 4 + y) ^ (state >> 27));
            }
        }
        return p;
    }();
    return *source;
}

enum Mode { kStandard, kLanczos3 };

void Scale(benchmark::State& state, int32_t width, int32_t height, Mode mode)
{
    const XpPixmapBgra& source = Source();
    XpPixmapBgra target;
    if (!source.GetData() || target.Allocate(width, height) != XP_OK) {
        state.SkipWithError("no memory for the images");
        return;
    }
    for (auto _ : state) {
        XpResult r = mode == kStandard ? xpScalePixmapInto(target, source) : xpScalePixmapIntoLanczos3(target, source);
        if (r != XP_OK) {
            state.SkipWithError("scaling failed");
            return;
        }
        benchmark::DoNotOptimize(target.GetData());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

} // namespace

// Area averaging along both axes (8 source pixels per target pixel).
static void BM_ScaleEighth(benchmark::State& state)
{
    Scale(state, kWidth / 8, kHeight / 8, kStandard);
}
BENCHMARK(BM_ScaleEighth)->Unit(benchmark::kMillisecond)->UseRealTime();

// Area averaging at an uneven ratio (6000 -> 1616 and 4000 -> 1080).
static void BM_ScaleTo1616x1080(benchmark::State& state)
{
    Scale(state, 1616, 1080, kStandard);
}
BENCHMARK(BM_ScaleTo1616x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// The single 2 x 2 box pass.
static void BM_ScaleHalf(benchmark::State& state)
{
    Scale(state, kWidth / 2, kHeight / 2, kStandard);
}
BENCHMARK(BM_ScaleHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Lanczos3Eighth(benchmark::State& state)
{
    Scale(state, kWidth / 8, kHeight / 8, kLanczos3);
}
BENCHMARK(BM_Lanczos3Eighth)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Lanczos3To1616x1080(benchmark::State& state)
{
    Scale(state, 1616, 1080, kLanczos3);
}
BENCHMARK(BM_Lanczos3To1616x1080)->Unit(benchmark::kMillisecond)->UseRealTime();
