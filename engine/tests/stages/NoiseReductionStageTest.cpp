#include <gtest/gtest.h>

#include <algorithm>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "StageProcessor.h"
#include "engine/core/EngineResult.h"
#include "engine/core/KernelForms.h"
#include "engine/stages/NoiseReductionStage.h"

namespace noise_reduction_stage_test {

using namespace vize_moriva;

namespace {

constexpr int32_t kLevelWidth = 300;
constexpr int32_t kLevelHeight = 280;
constexpr InclusiveRect kFirstTile{0, 0, 255, 255};
constexpr InclusiveRect kEdgeTile{256, 256, 299, 279}; // 44 x 24
// 37 x 19: rows of every pass end in a group of neither eight nor sixteen.
constexpr InclusiveRect kOddTile{101, 40, 137, 58};
constexpr int16_t kUnwritten = -1;

// A raw level whose samples are value(x, y), margins reflected.
std::unique_ptr<PlaneBuffer> rawLevel(const std::function<int16_t(int32_t, int32_t)>& value, int32_t margin = 22)
{
    auto plane = std::make_unique<PlaneBuffer>("raw");
    EXPECT_EQ(plane->allocate(kLevelWidth, kLevelHeight, margin), 0);
    for (int32_t y = 0; y < kLevelHeight; ++y)
        for (int32_t x = 0; x < kLevelWidth; ++x)
            *plane->pixel(x, y) = value(x, y);
    plane->fillMargins();
    return plane;
}

// Red 1000, green 2000, blue 3000 in the red-green / green-blue layout.
int16_t constantBayer(int32_t x, int32_t y)
{
    if ((y & 1) == 0)
        return (x & 1) == 0 ? 1000 : 2000;
    return (x & 1) == 0 ? 2000 : 3000;
}

std::unique_ptr<PlaneBuffer> workPlane()
{
    auto plane = std::make_unique<PlaneBuffer>("work");
    EXPECT_EQ(plane->allocate(256, 256, 8), 0);
    // The whole block, its tail included: the tests compare whole blocks.
    auto* block = const_cast<int16_t*>(plane->allocation());
    std::fill(block, block + plane->sampleCount(), kUnwritten);
    return plane;
}

int32_t tileWidth(const InclusiveRect& r)
{
    return r.x1 - r.x0 + 1;
}
int32_t tileHeight(const InclusiveRect& r)
{
    return r.y1 - r.y0 + 1;
}

class NoiseReductionStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CameraProcessingRecord& rec = processor.record();
        const int32_t rggb[4] = {0, 1, 1, 2};
        std::copy(rggb, rggb + 4, rec.cfaPattern);
        rec.levelScale = 256;
        processor.adjustment().userEnableNR = 1;
        rebuild();
        ASSERT_EQ(stage.setup(nullptr, 256), 0);
        stage.attach(&processor);
    }

    void rebuild() { processor.rebuildTables(); }

    // Sigma 0 everywhere, and blend weights all 1024 (keep) or all 0.
    void sigmaZeroWithBlend(bool keep)
    {
        CameraProcessingRecord& rec = processor.record();
        rec.nrNoiseOffset = 0;
        rec.nrNoiseSlope = 0;
        for (int32_t i = 0; i < 4; ++i)
            rec.nrBlendLower[i] = rec.nrBlendUpper[i] = keep ? -1 : 40000;
        rebuild();
    }

    int process(const InclusiveRect& tile, const PlaneBuffer& raw, PlaneBuffer& work, char cancel = 0)
    {
        return stage.process(RenderSettings{}, &cancel, tile, raw, work);
    }

    StageProcessor processor;
    NoiseReductionStage stage;
};

TEST_F(NoiseReductionStageTest, ReciprocalsAreRoundedSoEqualTapsDoNotAlwaysAverageToThemselves)
{
    const int32_t expected[26] = {1024, 1024, 512, 341, 256, 205, 171, 146, 128, 114, 102, 93, 85,
                                  79,   73,   68,  64,  60,  57,  54,  51,  49,  47,  45,  43,  41};
    for (int32_t n = 0; n <= 25; ++n)
        EXPECT_EQ(stage.reciprocal(n), expected[n]) << n;
    // Three equal taps: (3 v 341) >> 10 = (1023 v) >> 10.
    EXPECT_EQ(3 * stage.reciprocal(3), 1023);
    EXPECT_EQ(25 * stage.reciprocal(25), 1025);
}

// The vector forms of both passes, in each instruction set, give the
// scalar form's bytes on noisy mosaics: with the camera's noise model, with
// every tap taken, with only the centre, on samples over the whole 16-bit
// range, with records whose detail gains, limits and offsets lie beyond
// what the 32-bit lanes hold (those rows or groups fall back to the scalar
// loop), and on tiles whose rows end inside a group of eight or sixteen.
TEST_F(NoiseReductionStageTest, TheVectorFormGivesTheScalarFormsBytes)
{
    std::mt19937 random(11);
    auto noisy = rawLevel([&](int32_t x, int32_t y) {
        return static_cast<int16_t>(std::clamp<int32_t>(constantBayer(x, y) * (1 + (x / 40) % 4) +
                                                            int32_t(random() % 900) - 450,
                                                        0, 16383));
    });
    // Samples over the whole 16-bit range: detail parts beyond 16 bits keep
    // their low bits, smooth parts are limited.
    auto wild = rawLevel([&](int32_t, int32_t) { return static_cast<int16_t>(random()); });
    for (int setting = 0; setting < 6; ++setting) {
        const auto& raw = setting == 3 || setting == 4 ? wild : noisy;
        CameraProcessingRecord& rec = processor.record();
        if (setting == 4) {
            // Gains at and beyond the lanes' reach, a negative limit and a
            // sigma whose square is limited.
            const int32_t gains[3] = {100000, 65535, -65535};
            std::copy(gains, gains + 3, rec.nrEdgeBase);
            rec.nrEdgeLimitBase[0] = -300;
            rec.nrNoiseOffset = 1 << 20;
            rec.levelScale = 1024; // the chroma pass's scale at the lanes' reach
            const int16_t balance[4] = {2560, 1024, 1024, 1900}; // red and blue beyond the compander's top
            std::copy(balance, balance + 4, rec.siteGain);
            rebuild();
        } else if (setting == 5) {
            // Offsets beyond +-2^30, a scale and a black level beyond
            // the lanes' reach.
            rec.nrPedestal = (1 << 30) + 5;
            rec.levelScale = 1026;
            rec.chromaBlackR = -40000;
            rebuild();
        } else if (setting > 0) {
            sigmaZeroWithBlend(setting == 1);
        }
        for (const InclusiveRect& tile : {kFirstTile, kEdgeTile, kOddTile}) {
            auto scalar = workPlane();
            {
                const ExactVectorFormsOverride reference(false);
                ASSERT_EQ(process(tile, *raw, *scalar), 0);
            }
            for (VectorIsa isa : {VectorIsa::Sse2, VectorIsa::Avx2}) {
                if (!vectorIsaSupported(isa))
                    continue; // the processor lacks it: the other set runs in its place
                SCOPED_TRACE(::testing::Message() << "setting " << setting << ", tile at " << tile.x0 << ", "
                                                  << vectorIsaName(isa));
                const VectorIsaOverride forced(isa);
                auto vector = workPlane();
                RenderSettings settings;
                settings[RenderSettings::kVectorKernels] = 1;
                char cancel = 0;
                ASSERT_EQ(stage.process(settings, &cancel, tile, *raw, *vector), 0);
                for (int32_t r = -8; r < tileHeight(tile) + 8; ++r)
                    for (int32_t c = -8; c < tileWidth(tile) + 8; ++c)
                        ASSERT_EQ(*vector->pixel(c, r), *scalar->pixel(c, r)) << c << "," << r;
            }
        }
    }
}

TEST_F(NoiseReductionStageTest, ConstantMosaicHasNoDetailAndAveragesAllTwentyFiveTapsWhenTheReferenceIsKept)
{
    sigmaZeroWithBlend(true);
    auto raw = rawLevel(constantBayer);
    auto work = workPlane();
    ASSERT_EQ(process(kFirstTile, *raw, *work), 0);

    const PlaneBuffer& detail = *stage.detailPlane();
    const PlaneBuffer& result = *stage.channelResult();
    for (int32_t r = -20; r < 256 + 20; ++r)
        for (int32_t c = -20; c < 256 + 20; ++c)
            ASSERT_EQ(*detail.pixel(c, r), 0) << c << "," << r;
    // Sigma 0 still takes every tap equal to the reference, which with
    // blend 1024 is the site's own smooth value v + 576: the mean of 25
    // equal taps is L + (L >> 10).
    for (int32_t r = -12; r < 256 + 12; ++r)
        for (int32_t c = -12; c < 256 + 12; ++c) {
            const int32_t v = constantBayer(c & 1, r & 1);
            const int32_t smooth = v + 576;
            ASSERT_EQ(*result.pixel(c, r), v + (smooth >> 10)) << c << "," << r;
        }
}

TEST_F(NoiseReductionStageTest, ReferenceAtTheLocalMeanWithSigmaZeroTakesOnlyTheCentre)
{
    sigmaZeroWithBlend(false);
    auto raw = rawLevel(constantBayer);
    auto work = workPlane();
    ASSERT_EQ(process(kFirstTile, *raw, *work), 0);
    const PlaneBuffer& result = *stage.channelResult();
    for (int32_t r = -12; r < 256 + 12; r += 7)
        for (int32_t c = -12; c < 256 + 12; c += 5)
            EXPECT_EQ(*result.pixel(c, r), constantBayer(c & 1, r & 1)) << c << "," << r;
}

TEST_F(NoiseReductionStageTest, GreenSitesOnlyPassThroughTheCompanderAndBack)
{
    processor.record().chromaBlackG = 100;
    rebuild();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dist(0, 16000);
    auto raw = rawLevel([&](int32_t, int32_t) { return static_cast<int16_t>(dist(rng)); });
    auto work = workPlane();
    ASSERT_EQ(process(kFirstTile, *raw, *work), 0);

    const PlaneBuffer& input = *stage.channelResult();
    int32_t changed = 0;
    for (int32_t r = -8; r < 256 + 8; ++r)
        for (int32_t c = -8; c < 256 + 8; ++c) {
            if (((c + r) & 1) == 0)
                continue; // red or blue
            // Unit gain and level scale 256 (s = 128): K(I - black) and back.
            const int32_t in = *input.pixel(c, r);
            const int32_t companded = NoiseReductionStage::compand(in - 100);
            const int32_t back = std::min(NoiseReductionStage::expand(companded) + 100, 32767);
            ASSERT_EQ(*work->pixel(c, r), back) << c << "," << r;
            changed += back != in;
        }
    EXPECT_GT(changed, 0); // the compander loses bits above 2000
}

TEST_F(NoiseReductionStageTest, LayoutsOtherThanRedGreenGreenBlueAreTakenAsGreenRedBlueGreen)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> dist(0, 12000);
    auto raw = rawLevel([&](int32_t, int32_t) { return static_cast<int16_t>(dist(rng)); });
    auto result = [&](std::initializer_list<int32_t> cfa) {
        std::copy(cfa.begin(), cfa.end(), processor.record().cfaPattern);
        rebuild();
        auto work = workPlane();
        EXPECT_EQ(process(kFirstTile, *raw, *work), 0);
        return std::vector<int16_t>(work->allocation(), work->allocation() + work->sampleCount());
    };
    const auto grbg = result({1, 0, 2, 1});
    EXPECT_EQ(result({11, 0, 2, 1}), grbg);
    EXPECT_EQ(result({2, 1, 1, 0}), grbg);
    EXPECT_NE(result({0, 1, 1, 2}), grbg);
}

TEST_F(NoiseReductionStageTest, EdgeTilesWriteTheirOwnSizeWithItsMargin)
{
    auto raw = rawLevel(constantBayer);
    for (bool enabled : {true, false}) {
        processor.adjustment().userEnableNR = enabled ? 1 : 0;
        rebuild();
        auto work = workPlane();
        ASSERT_EQ(process(kEdgeTile, *raw, *work), 0);
        const int32_t w = tileWidth(kEdgeTile), h = tileHeight(kEdgeTile);
        for (int32_t r = -8; r < 256 + 8; ++r)
            for (int32_t c = -8; c < 256 + 8; ++c) {
                const bool inside = r < h + 8 && c < w + 8;
                const int16_t v = *work->pixel(c, r);
                if (!inside) {
                    ASSERT_EQ(v, kUnwritten) << c << "," << r;
                } else if (!enabled) { // a plain copy of the raw tile
                    ASSERT_EQ(v, *raw->pixel(kEdgeTile.x0 + c, kEdgeTile.y0 + r)) << c << "," << r;
                } else {
                    ASSERT_GE(v, 0) << c << "," << r;
                }
            }
    }
}

TEST_F(NoiseReductionStageTest, ValuesThatWouldDivideByZeroKeepTheChannelFilterResult)
{
    auto raw = rawLevel(constantBayer);
    // A level scale below 2, and an as-shot red multiplier of 1/1024
    // (below 1/256, so its gain truncates to 0).
    for (int32_t which = 0; which < 2; ++which) {
        CameraProcessingRecord& rec = processor.record();
        rec.levelScale = which == 0 ? 1 : 256;
        const int16_t siteGains[4] = {static_cast<int16_t>(which == 1 ? 1 : 1024), 1024, 1024, 1024};
        std::copy(siteGains, siteGains + 4, rec.siteGain);
        rebuild();
        auto work = workPlane();
        ASSERT_EQ(process(kFirstTile, *raw, *work), 0);
        for (int32_t r = -8; r < 256 + 8; r += 3)
            for (int32_t c = -8; c < 256 + 8; c += 3)
                ASSERT_EQ(*work->pixel(c, r), *stage.channelResult()->pixel(c, r)) << which;
    }
}

TEST_F(NoiseReductionStageTest, RefusesWhatItCannotFilterAndWritesNothingWhenCancelled)
{
    auto raw = rawLevel(constantBayer);
    auto work = workPlane();
    EXPECT_EQ(process(kFirstTile, *raw, *work, 1), 0);
    EXPECT_EQ(*work->pixel(0, 0), kUnwritten);

    auto thinRaw = rawLevel(constantBayer, 8); // neighbours 22 samples out are missing
    EXPECT_EQ(process(kFirstTile, *thinRaw, *work), kEngineNotAvailable);
    EXPECT_EQ(process(InclusiveRect{0, 0, 256, 10}, *raw, *work), kEngineNotAvailable);
    EXPECT_EQ(process(InclusiveRect{10, 10, 9, 20}, *raw, *work), kEngineNotAvailable);
    PlaneBuffer small;
    ASSERT_EQ(small.allocate(100, 100, 8), 0);
    EXPECT_EQ(process(kFirstTile, *raw, small), kEngineNotAvailable);

    NoiseReductionStage detached;
    ASSERT_EQ(detached.setup(nullptr, 256), 0);
    char cancel = 0;
    EXPECT_EQ(detached.process(RenderSettings{}, &cancel, kFirstTile, *raw, *work), kEngineCannotOpen);
    EXPECT_EQ(*work->pixel(0, 0), kUnwritten);
    EXPECT_EQ(NoiseReductionStage().process(RenderSettings{}, &cancel, kFirstTile, *raw, *work),
              kEngineNotAvailable);
    EXPECT_EQ(NoiseReductionStage().setup(nullptr, 0), kEngineNotAvailable);
}

TEST_F(NoiseReductionStageTest, StagesOnSeveralThreadsShareTheTablesAndOnlyReadThem)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> dist(0, 9000);
    auto raw = rawLevel([&](int32_t, int32_t) { return static_cast<int16_t>(dist(rng)); });
    const InclusiveRect tiles[2] = {kFirstTile, kEdgeTile};
    std::unique_ptr<PlaneBuffer> alone[2], together[2];
    for (int32_t i = 0; i < 2; ++i) {
        alone[i] = workPlane();
        ASSERT_EQ(process(tiles[i], *raw, *alone[i]), 0);
        together[i] = workPlane();
    }
    NoiseReductionStage stages[2];
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(stages[i].setup(nullptr, 256), 0);
        stages[i].attach(&processor);
        threads.emplace_back([&, i] {
            const auto hold = processor.readTables();
            char cancel = 0;
            stages[i].process(RenderSettings{}, &cancel, tiles[i], *raw, *together[i]);
        });
    }
    for (auto& t : threads)
        t.join();
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(std::equal(alone[i]->allocation(), alone[i]->allocation() + alone[i]->sampleCount(),
                               together[i]->allocation()));
}

} // namespace

} // namespace noise_reduction_stage_test
