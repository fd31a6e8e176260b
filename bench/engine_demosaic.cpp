#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "engine/stages/DemosaicKernels.h"

// The demosaic kernels over one whole 256 x 256 tile with its margin, each
// in its scalar form (form:0, what previews use) and its vector form
// (form:1, conversions with "UseSIMD"), so that every pair reads as a
// ratio. Last, the kernels a Bayer tile runs through, one after another, in
// either form.

namespace {

using namespace vize_moriva;

constexpr int32_t kTile = 256;
constexpr int32_t kPlaneCount = 22;

// Work planes of a 12-bit mosaic (noise), and two planes of a level for
// sharpening.
struct Work {
    PlaneBuffer planes[kPlaneCount];
    PlaneBuffer detail, luma;

    Work()
    {
        std::mt19937 generator(33);
        for (PlaneBuffer& p : planes) {
            p.allocate(kTile, kTile, 8);
            for (int32_t y = -8; y < kTile + 8; ++y)
                for (int32_t x = -8; x < kTile + 8; ++x)
                    *p.pixel(x, y) = static_cast<int16_t>(generator() >> 20);
        }
        detail.allocate(kTile, kTile, 8);
        luma.allocate(kTile, kTile, 8);
        for (int32_t y = 0; y < kTile; ++y) {
            for (int32_t x = 0; x < kTile; ++x) {
                *detail.pixel(x, y) = static_cast<int16_t>((generator() >> 20) - 2048);
                *luma.pixel(x, y) = static_cast<int16_t>(generator() >> 18);
            }
        }
    }
    PlaneBuffer& operator[](int32_t i) { return planes[i]; }
};

Work& Shared()
{
    static Work* work = new Work;
    return *work;
}

template <class Kernel>
void BM_Kernel(benchmark::State& state, Kernel kernel)
{
    const bool vector = state.range(0) != 0;
    if (vector && !DemosaicKernels::vectorFormsBuilt()) {
        state.SkipWithError("this build has no vector forms");
        return;
    }
    RenderSettings settings;
    settings[RenderSettings::kVectorKernels] = vector ? 1 : 0;
    Work& work = Shared();
    for (auto _ : state) {
        kernel(settings, work);
        benchmark::ClobberMemory();
    }
    state.counters["tiles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

using K = DemosaicKernels;
using S = const RenderSettings&;
constexpr int32_t T = kTile;

constexpr int16_t kGain[4] = {1024, 1900, 1500, 1024};
constexpr uint16_t kBlack[4] = {256, 256, 256, 256};
constexpr int32_t kPattern[4] = {1, 0, 2, 1};
constexpr int16_t kMatrix[9] = {1400, -300, -76, -200, 1300, -76, 20, -400, 1404};
constexpr int16_t kFourth[3] = {100, 300, -50};

void KernelsOfABayerTile(S s, Work& p)
{
    PlaneBuffer &input = p[0], &mosaic = p[1], &redSamples = p[2], &greenSamples = p[3], &blueSamples = p[4];
    PlaneBuffer &greenRows = p[5], &greenColumns = p[6], &greenAverage = p[7], &curvatureColumns = p[8];
    PlaneBuffer &curvatureRows = p[9], &edge = p[10], &weight = p[11], &red = p[12], &green = p[13], &blue = p[14];
    PlaneBuffer &detail = p[15], &boost = p[16], &a = p[17], &b = p[18], &c = p[19], &d = p[20], &e = p[21];
    K::copyPlane(s, T, T, input, mosaic);
    K::subtractBlackAndBalance(s, T, T, mosaic, kGain, kBlack, 512);
    K::splitByColor(s, T, T, mosaic, redSamples, greenSamples, blueSamples, kPattern);
    K::halfBinomialRows(s, T, T, greenSamples, greenRows);
    K::halfBinomialColumns(s, T, T, greenSamples, greenColumns);
    K::binomialColumns(s, T, T, greenRows, greenAverage);
    K::curvatureColumns2(s, T, T, greenRows, curvatureColumns);
    K::curvatureRows2(s, T, T, greenColumns, curvatureRows);
    K::edgeEnergy(s, T, T, curvatureColumns, curvatureRows, edge, a);
    K::directionWeight(s, T, T, curvatureColumns, curvatureRows, weight, 256, 1, 4096);
    K::blendDirections(s, T, T, 4096, weight, greenRows, greenColumns, green);
    K::colorDifference(s, T, T, 1, 256, redSamples, green, red);
    K::colorDifference(s, T, T, 2, 256, blueSamples, green, blue);
    K::interpolateQuarter(s, T, T, red, red, b);
    K::interpolateQuarter(s, T, T, blue, blue, b);
    K::blur3x3(s, T, T, red, red, b);
    K::blur3x3(s, T, T, blue, blue, b);
    K::addScaledGreen(s, T, T, 256, green, red);
    K::addScaledGreen(s, T, T, 256, green, blue);
    K::detailPlane(s, T, T, green, detail, a, b, c, d);
    K::attenuateDetail(s, T, T, 512, 400, edge, detail);
    K::clampToNeighbours(s, T, T, detail, a, 1);
    K::copyPlane(s, T, T, a, detail);
    K::shapeDetail(s, T, T, detail);
    K::edgeBoost(s, T, T, 128, 30, 64, 30, greenAverage, boost, e, d, a, b);
    K::addPlanes(s, T, T, boost, red, red);
    K::addPlanes(s, T, T, boost, green, green);
    K::addPlanes(s, T, T, boost, blue, blue);
}

} // namespace

#define KERNEL(name, call) \
    BENCHMARK_CAPTURE(BM_Kernel, name, [](S s, Work& p) { call; })->ArgName("form")->Arg(0)->Arg(1)

KERNEL(subtractBlackAndBalance, K::subtractBlackAndBalance(s, T, T, p[1], kGain, kBlack, 512));
KERNEL(splitByColor, K::splitByColor(s, T, T, p[0], p[1], p[2], p[3], kPattern));
KERNEL(directionWeight, K::directionWeight(s, T, T, p[0], p[1], p[2], 256, 1, 4096));
KERNEL(blendDirections, K::blendDirections(s, T, T, 4096, p[0], p[1], p[2], p[3]));
KERNEL(attenuateDetail, K::attenuateDetail(s, T, T, 512, 400, p[0], p[1]));
KERNEL(mixFourColors, K::mixFourColors(s, T, T, p[0], p[1], p[2], p[3], p[0], p[1], p[2], kMatrix, kFourth));
KERNEL(copyPlane, K::copyPlane(s, T, T, p[0], p[1]));
KERNEL(addPlanes, K::addPlanes(s, T, T, p[0], p[1], p[2]));
KERNEL(halfBinomialRows, K::halfBinomialRows(s, T, T, p[0], p[1]));
KERNEL(halfBinomialColumns, K::halfBinomialColumns(s, T, T, p[0], p[1]));
KERNEL(binomialColumns, K::binomialColumns(s, T, T, p[0], p[1]));
KERNEL(curvatureRows2, K::curvatureRows2(s, T, T, p[0], p[1]));
KERNEL(curvatureColumns2, K::curvatureColumns2(s, T, T, p[0], p[1]));
KERNEL(blur3x3InPlace, K::blur3x3(s, T, T, p[1], p[1], p[2]));
KERNEL(interpolateQuarterInPlace, K::interpolateQuarter(s, T, T, p[1], p[1], p[2]));
KERNEL(edgeEnergy, K::edgeEnergy(s, T, T, p[0], p[1], p[2], p[3]));
KERNEL(colorDifference, K::colorDifference(s, T, T, 1, 256, p[0], p[1], p[2]));
KERNEL(detailPlane, K::detailPlane(s, T, T, p[0], p[1], p[2], p[3], p[4], p[5]));
KERNEL(clampToNeighbours, K::clampToNeighbours(s, T, T, p[0], p[1], 2));
KERNEL(shapeDetail, K::shapeDetail(s, T, T, p[1]));
KERNEL(edgeBoost, K::edgeBoost(s, T, T, 128, 30, 64, 30, p[0], p[1], p[2], p[3], p[4], p[5]));
KERNEL(applySharpening, K::applySharpening(s, T, T, 0, 0, T - 1, T - 1, 64, 64, 256, 10, p.detail, p.luma));
KERNEL(kernelsOfABayerTile, KernelsOfABayerTile(s, p));
