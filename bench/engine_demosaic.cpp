/*
 * Measures demosaic work in tiles per second, first kernel by kernel and then through a complete
 * DemosaicStage. Each KERNEL line wraps one call in a lambda, which BM_Kernel runs with the
 * settings of the chosen form and the shared work planes. BM_DemosaicTile uses the same planes but
 * has the stage read its camera values from a Source. The planes are filled once and not restored
 * between passes or benchmarks, so a run starts from whatever earlier ones left in them.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "engine/stages/DemosaicKernels.h"
#include "engine/stages/DemosaicStage.h"
#include "records/UserAdjuster.h"

// The demosaic kernels over one whole 256 x 256 tile with its margin, each
// in its scalar form (form:0, what previews use) and its vector form
// (form:1, conversions with "UseSIMD"), so that every pair reads as a
// ratio. Last, one tile through the whole demosaic stage, either chain in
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
        // The fixed seed gives the same noise in every run of the program, so both forms and
        // repeated runs start from equal data.
        std::mt19937 generator(33);
        for (PlaneBuffer& p : planes) {
            p.allocate(kTile, kTile, 8);
            // The loops run from -8 to 263 in both directions, filling the margin of 8 as well as
            // the tile. Shifting a 32-bit random number right by 20 leaves 12 bits, 0 to 4095,
            // which fits int16_t.
            for (int32_t y = -8; y < kTile + 8; ++y)
                for (int32_t x = -8; x < kTile + 8; ++x)
                    *p.pixel(x, y) = static_cast<int16_t>(generator() >> 20);
        }
        // These draw on the same generator after the planes, so a change to kPlaneCount also
        // changes their noise.
        detail.allocate(kTile, kTile, 8);
        luma.allocate(kTile, kTile, 8);
        for (int32_t y = 0; y < kTile; ++y) {
            // detail is centred on zero, from -2048 to 2047, while luma keeps 14 bits, 0 to 16383.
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
    // Built on the first call and kept until the process ends. Callers fetch it before their timed
    // loop, so that the allocation and filling are not measured.
    static Work* work = new Work;
    return *work;
}

// The settings of the form the first argument names; false, with the
// benchmark skipped, when this build lacks the vector forms.
bool formSettings(benchmark::State& state, RenderSettings& settings)
{
    const bool vector = state.range(0) != 0;
    // Only form:1 can be refused; the scalar form runs in every build.
    if (vector && !DemosaicKernels::vectorFormsBuilt()) {
        state.SkipWithError("this build has no vector forms");
        return false;
    }
    settings[RenderSettings::kVectorKernels] = vector ? 1 : 0;
    return true;
}

template <class Kernel>
void BM_Kernel(benchmark::State& state, Kernel kernel)
{
    RenderSettings settings;
    // The benchmark is already marked as skipped here, so returning without entering the loop is
    // enough.
    if (!formSettings(state, settings))
        return;
    Work& work = Shared();
    for (auto _ : state) {
        kernel(settings, work);
        // The kernels leave their results in the planes, so the compiler must assume that this
        // memory is read after each pass.
        benchmark::ClobberMemory();
    }
    // kIsRate divides the count by the measured time: 1000 passes in half a second read as 2000
    // tiles/s.
    state.counters["tiles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

using K = DemosaicKernels;
using S = const RenderSettings&;
constexpr int32_t T = kTile;

constexpr int16_t kGain[4] = {1024, 1900, 1500, 1024};
constexpr uint16_t kBlack[4] = {256, 256, 256, 256};
constexpr int32_t kPattern[4] = {1, 0, 2, 1};
// Each group of three adds up to 1024, for example 1400 - 300 - 76.
constexpr int16_t kMatrix[9] = {1400, -300, -76, -200, 1300, -76, 20, -400, 1404};
constexpr int16_t kFourth[3] = {100, 300, -50};

// What the stage reads: a camera record in the ranges real files carry.
struct Source : DemosaicSource {
    CameraProcessingRecord camera;
    UserAdjuster adjuster;
    DemosaicColorBalance balance;

    explicit Source(bool fourColor)
    {
        std::copy_n(kGain, 4, camera.siteGain);
        std::copy_n(kBlack, 4, camera.blackLevel);
        camera.levelScale = 512;
        camera.edgeBoostGain = 128;
        camera.edgeBoostThreshold = 30;
        camera.crossBoostGain = 64;
        camera.crossBoostThreshold = 30;
        camera.detailEdgeSlope = 512;
        camera.detailEdgeThreshold = 400;
        camera.directionContrast = 512;
        camera.directionBias = 64;
        camera.impulseMode = 1;
        camera.redSmoothing = 256;
        camera.blueSmoothing = 256;
        camera.redGreenFactor = 256;
        camera.blueGreenFactor = 256;
        camera.chromaSuppression = 160;
        std::copy_n(kMatrix, 9, camera.fourColorMatrix);
        std::copy_n(kFourth, 3, camera.fourthColorWeights);
        // Differs from kPattern only in its first entry, 11 in place of 1, and is used together
        // with patternB set to 1.
        const int32_t four[4] = {11, 0, 2, 1};
        std::copy_n(fourColor ? four : kPattern, 4, camera.cfaPattern);
        balance.patternB = fourColor ? 1 : 0;
        balance.whiteBalanceRed = 1.8f;
        balance.whiteBalanceBlue = 1.4f;
    }
    // The pointers handed out lead into this object, so it must outlive their use by the stage.
    const CameraProcessingValues* cameraRecord() const override { return &camera; }
    const UserAdjuster* userAdjuster() const override { return &adjuster; }
    DemosaicColorBalance colorBalance() const override { return balance; }
};

// One whole tile through the demosaic stage: the Bayer chain (chain:0) or
// the four-colour chain (chain:1), in either form.
void BM_DemosaicTile(benchmark::State& state)
{
    RenderSettings settings;
    if (!formSettings(state, settings))
        return;
    // Declared before the stage and therefore destroyed after it, so the attached pointer stays
    // valid for the stage's whole life.
    Source source(state.range(1) != 0);
    DemosaicStage stage;
    if (stage.setup(nullptr, kTile) != 0) {
        state.SkipWithError("no memory for the work planes");
        return;
    }
    stage.attach(&source);
    Work& work = Shared();
    const uint8_t go = 0;
    for (auto _ : state) {
        // The corners are inclusive: 0 to kTile - 1 covers all 256 columns and rows.
        stage.run(settings, go, 0, 0, kTile - 1, kTile - 1, work[0], work[1], work[2], work[3], work[4]);
        benchmark::ClobberMemory();
    }
    state.counters["tiles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// The call is pasted into the lambda's body, so it has to use the parameter names s and p. Its
// commas sit inside the kernel's own parentheses, which keeps it a single macro argument.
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
// p[1] is passed twice, so this measures the case where two of the kernel's planes coincide; p[2]
// stays separate.
KERNEL(blur3x3InPlace, K::blur3x3(s, T, T, p[1], p[1], p[2]));
KERNEL(interpolateQuarterInPlace, K::interpolateQuarter(s, T, T, p[1], p[1], p[2]));
KERNEL(edgeEnergy, K::edgeEnergy(s, T, T, p[0], p[1], p[2], p[3]));
KERNEL(colorDifference, K::colorDifference(s, T, T, 1, 256, p[0], p[1], p[2]));
KERNEL(detailPlane, K::detailPlane(s, T, T, p[0], p[1], p[2], p[3], p[4], p[5]));
KERNEL(clampToNeighbours, K::clampToNeighbours(s, T, T, p[0], p[1], 2));
KERNEL(shapeDetail, K::shapeDetail(s, T, T, p[1]));
KERNEL(edgeBoost, K::edgeBoost(s, T, T, 128, 30, 64, 30, p[0], p[1], p[2], p[3], p[4], p[5]));
// Takes the two planes made for sharpening instead of the numbered ones, with a rectangle that
// spans the whole tile.
KERNEL(applySharpening, K::applySharpening(s, T, T, 0, 0, T - 1, T - 1, 64, 64, 256, 10, p.detail, p.luma));
// The order of the names must match the code: formSettings reads the form from range(0) and
// BM_DemosaicTile the chain from range(1). The product gives four runs, of which {1, 0} is the
// vector form of the Bayer chain.
BENCHMARK(BM_DemosaicTile)->ArgNames({"form", "chain"})->ArgsProduct({{0, 1}, {0, 1}});
