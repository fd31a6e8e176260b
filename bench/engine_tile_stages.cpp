/*
 * Times in-place tile processing against the copy that must precede it. One shared tile keeps
 * untouched noise planes and working planes; each iteration copies the first into the second, then
 * runs a stage on the working planes. The copy is inside the timed loop, so a stage's own cost is
 * its time less that of the copy benchmark.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "engine/stages/ColorStage.h"
#include "engine/stages/KlvStage.h"
#include "engine/tables/KlvSettings.h"

// One 256 x 256 tile through the colour stage in its scalar form (form:0)
// and its vector form (form:1), beside a plain copy of the three planes, so
// that each reads as a ratio; and one tile through the KLV adjustment
// beside the same copy.

namespace {

using namespace vize_moriva;

constexpr int32_t kTile = 256;
// The corners are inclusive: 0 to 255 covers 256 pixels a side.
const InclusiveRect kRect{0, 0, kTile - 1, kTile - 1};

struct Tile {
    PlaneBuffer source[3], planes[3];
    std::vector<int16_t> identity = std::vector<int16_t>(65536);
    ColorStageTables tables;

    Tile()
    {
        // The fixed seed gives the same noise on every run; shifting a 32-bit draw right by 18
        // leaves 14 bits, so samples span 0 to 16383.
        std::mt19937 generator(21);
        for (int32_t k = 0; k < 3; ++k) {
            source[k].allocate(kTile, kTile, 8);
            planes[k].allocate(kTile, kTile, 8);
            for (int32_t y = 0; y < kTile; ++y)
                for (int32_t x = 0; x < kTile; ++x)
                    *source[k].pixel(x, y) = static_cast<int16_t>(generator() >> 18);
        }
        for (int32_t i = 0; i < 65536; ++i)
            identity[i] = static_cast<int16_t>(i - 32768);
        // All three tables point into this object's own vector, which must therefore not be
        // resized or outlived. Entry 0 holds -32768 and entry 32768 holds 0.
        tables.gammaTable = tables.toneTable = tables.inverseGammaTable = identity.data();
        tables.chromaHigh = 12000;
        tables.chromaSlope = 100;
        tables.chromaLowRatio = 2000;
    }
    void reset()
    {
        for (int32_t k = 0; k < 3; ++k)
            planes[k].copyFrom(source[k]);
    }
};

Tile& Shared()
{
    // Built on first use, before the caller's timed loop, and never deleted.
    static Tile* tile = new Tile;
    return *tile;
}

void BM_CopyTile(benchmark::State& state)
{
    Tile& t = Shared();
    for (auto _ : state) {
        t.reset();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
}
BENCHMARK(BM_CopyTile);

void BM_ColorStage(benchmark::State& state)
{
    Tile& t = Shared();
    RenderSettings settings;
    settings[RenderSettings::kVectorKernels] = static_cast<int32_t>(state.range(0));
    ColorStage stage;
    stage.attach(&t.tables);
    for (auto _ : state) {
        t.reset();
        // Sources and destinations are the same planes, so without the reset each iteration would
        // start from the previous one's output.
        stage.run(settings, nullptr, kRect, t.planes[0], t.planes[1], t.planes[2], t.planes[0], t.planes[1],
                  t.planes[2]);
        stage.toRgb(settings, nullptr, kRect, t.planes[0], t.planes[1], t.planes[2]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
}
BENCHMARK(BM_ColorStage)->ArgName("form")->Arg(0)->Arg(1);

void BM_KlvStage(benchmark::State& state)
{
    Tile& t = Shared();
    KlvSettings settings;
    KlvStage stage;
    for (auto _ : state) {
        t.reset();
        stage.map(settings, kRect, t.planes[0], t.planes[1], t.planes[2]);
        benchmark::ClobberMemory();
    }
    // Items are pixels, 65536 per iteration, as in the copy benchmark, so the rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
}
BENCHMARK(BM_KlvStage);

} // namespace
