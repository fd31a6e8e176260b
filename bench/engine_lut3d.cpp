#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/KernelForms.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/tables/Lut3D.h"
#include "engine/tables/YcComp3DLut.h"

// The colour stage's 3D-LUT pass over one engine tile (256 x 256 with the
// work planes' margin of 8), and the builders' lookup of the same colours
// held in arrays. Beside them, the same tile read and written back without
// a table: the ratio shows what the trilinear gather costs on top of
// touching the planes. The pass runs in the scalar form (exact:0) and in
// the exact vector form (exact:1), which gives the same bytes, in SSE2
// (isa:0) or AVX2 (isa:1, SSE2 on a processor without it); 2026-12-13, a
// shared AMD EPYC at load average 9, medians of three: 845 us scalar,
// 470 us SSE2, 370 us AVX2. Then the start-up build of one YcComp table.

namespace {

using namespace vize_moriva;

constexpr int32_t kTile = 256;

struct Tile {
    PlaneBuffer ry{"ry"}, y{"y"}, by{"by"};
    std::vector<int16_t> c0, c1, c2;
    Lut3D lut{"main 3D-LUT", 115, 119};

    Tile()
    {
        ry.allocate(kTile, kTile, 8);
        y.allocate(kTile, kTile, 8);
        by.allocate(kTile, kTile, 8);
        lut.allocate(Lut3D::kNodesPerAxis, Lut3D::kNodesPerAxis, Lut3D::kNodesPerAxis);
        lut.buildAxisTables(1.5);
        lut.prepareIdentity();
        refill();
    }
    // Like a photograph: smooth gradients over the whole luma range and
    // moderate colour, with a little noise.
    void refill()
    {
        uint32_t state = 5;
        c0.clear();
        c1.clear();
        c2.clear();
        for (int32_t row = 0; row < kTile; ++row)
            for (int32_t x = 0; x < kTile; ++x) {
                state = state * 1664525u + 1013904223u;
                const int32_t noise = static_cast<int32_t>((state >> 20) & 255) - 128;
                const auto luma = static_cast<int16_t>(x * 63 + row + 128 + noise);
                const auto r = static_cast<int16_t>(row * 24 - 3072 + noise);
                const auto b = static_cast<int16_t>(3072 - x * 24 - noise);
                *y.pixel(x, row) = luma;
                *ry.pixel(x, row) = r;
                *by.pixel(x, row) = b;
                c0.push_back(luma);
                c1.push_back(r);
                c2.push_back(b);
            }
    }
};

Tile& Shared()
{
    static Tile* tile = new Tile;
    return *tile;
}

void SetRate(benchmark::State& state)
{
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTile * kTile / 1e6, benchmark::Counter::kIsRate);
}

void BM_TileWithoutTable(benchmark::State& state)
{
    Tile& t = Shared();
    for (auto _ : state) {
        for (int32_t row = 0; row < kTile; ++row) {
            int16_t* a = t.ry.row(row);
            int16_t* l = t.y.row(row);
            int16_t* b = t.by.row(row);
            for (int32_t x = 0; x < kTile; ++x) {
                const int16_t luma = l[x];
                l[x] = a[x];
                a[x] = b[x];
                b[x] = luma;
            }
        }
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_ApplyToPlanes(benchmark::State& state)
{
    Tile& t = Shared();
    const ExactVectorFormsOverride forms(state.range(0) != 0);
    const VectorIsaOverride isa(state.range(1) != 0 ? VectorIsa::Avx2 : VectorIsa::Sse2);
    for (auto _ : state) {
        t.lut.applyToPlanes(0, 0, 0, kTile - 1, kTile - 1, &t.ry, &t.y, &t.by);
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_LookupArrays(benchmark::State& state)
{
    Tile& t = Shared();
    for (auto _ : state) {
        t.lut.lookup(t.c0.data(), t.c1.data(), t.c2.data(), static_cast<int32_t>(t.c0.size()));
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_BuildYcCompTable(benchmark::State& state)
{
    for (auto _ : state) {
        YcComp3DLut lut(0);
        benchmark::DoNotOptimize(lut.isAllocated());
    }
}

} // namespace

BENCHMARK(BM_TileWithoutTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyToPlanes)
    ->ArgNames({"exact", "isa"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupArrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildYcCompTable)->Unit(benchmark::kMillisecond);
