#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/CameraParameterSet.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/ColorLut3DSet.h"
#include "engine/tables/KlvSettings.h"
#include "engine/tables/NoiseReductionTables.h"
#include "tables/StandInProcessor.h"

namespace development_processor_test {

using namespace vize_moriva;

namespace {

// A processor over a 12 x 12 raw plane of green, red / blue, green cells,
// whose camera multipliers are red 1.5 and blue 2.0 (kept per site).
class GrayPointTest : public ::testing::Test {
protected:
    GrayPointTest()
    {
        CameraProcessingRecord& r = processor.record();
        r.modelCode = 1;
        const int32_t codes[4] = {1, 0, 2, 1};
        const int16_t gains[4] = {1024, 1536, 2048, 1024};
        for (int32_t k = 0; k < 4; ++k) {
            r.cfaPattern[k] = codes[k];
            r.siteGain[k] = gains[k];
            r.blackLevel[k] = 64;
        }
        EXPECT_EQ(plane.allocate(12, 12, 0), 0);
        processor.setRawPlane(&plane);
    }

    // Levels above the black level of 64.
    void fill(int32_t green, int32_t red, int32_t blue)
    {
        for (int32_t y = 0; y < plane.height(); ++y)
            for (int32_t x = 0; x < plane.width(); ++x)
                *plane.pixel(x, y) = static_cast<int16_t>(64 + ((x + y) % 2 == 0 ? green : (y % 2 == 0 ? red : blue)));
    }

    std::pair<float, float> gains(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        float red = 0, blue = 0;
        processor.grayPointGains(x0, y0, x1, y1, red, blue);
        return {red, blue};
    }

    StandInProcessor processor;
    PlaneBuffer plane;
};

} // namespace

TEST_F(GrayPointTest, MeasuresTheCellsAndBlendsWithTheCameraWhereTheAreaIsDarkOrBright)
{
    fill(2000, 1000, 4000);
    // Corners in any order; one sample is widened to all four sites.
    EXPECT_EQ(gains(5, 5, 5, 5), std::make_pair(2.0f, 0.5f));
    EXPECT_EQ(gains(9, 9, 2, 2), std::make_pair(2.0f, 0.5f));

    // Brightness 95: trusted 95 / 300, the rest from the camera.
    fill(100, 50, 200);
    const float w = 95.0f * 0.0033333334f;
    const auto dark = gains(0, 0, 11, 11);
    EXPECT_NEAR(dark.first, (1 - w) * 1.5f + w * 2.0f, 1e-5);
    EXPECT_NEAR(dark.second, (1 - w) * 2.0f + w * 0.5f, 1e-5);

    // Near clipping the camera's multipliers alone.
    fill(16000, 16000, 16000);
    EXPECT_EQ(gains(0, 0, 11, 11), std::make_pair(1.5f, 2.0f));
    // So below the black level (a negative brightness).
    fill(-50, -40, -60);
    EXPECT_EQ(gains(0, 0, 11, 11), std::make_pair(1.5f, 2.0f));

    // A red mean of 0 measures 32, limited to 5 once trusted fully; in a
    // dark area the 32 shows in the blend (brightness 30: w = 0.1).
    fill(2000, 0, 2000);
    EXPECT_EQ(gains(0, 0, 11, 11).first, 5.0f);
    fill(40, 0, 60);
    const float w30 = 30.0f * 0.0033333334f;
    EXPECT_NEAR(gains(0, 0, 11, 11).first, (1 - w30) * 1.5f + w30 * 32.0f, 1e-5);
}

TEST_F(GrayPointTest, UnknownLayoutsEmptyAreasAndMissingDataFallBack)
{
    fill(2000, 1000, 4000);
    // All sites green: nothing to measure, gains 1 (brightness 1 is dark,
    // so mostly the camera's).
    for (int32_t& code : processor.record().cfaPattern)
        code = 1;
    const auto unknown = gains(0, 0, 11, 11);
    EXPECT_NEAR(unknown.first, 1.0f * 0.0033333334f + (1 - 0.0033333334f) * 1.0f, 1e-5);

    processor.record().cfaPattern[1] = 0;
    processor.record().cfaPattern[2] = 2;
    // Wholly outside the plane: the camera's multipliers (red from site 1,
    // blue from site 2).
    EXPECT_EQ(gains(100, 100, 120, 120), std::make_pair(1.5f, 2.0f));
    EXPECT_EQ(gains(-50, -50, -40, -40), std::make_pair(1.5f, 2.0f));

    // Red, green and blue multipliers for model 0.
    processor.record().modelCode = 0;
    processor.record().rgbGain[0] = 2048;
    processor.record().rgbGain[2] = 1024;
    EXPECT_EQ(gains(100, 100, 120, 120), std::make_pair(2.0f, 1.0f));

    processor.setRawPlane(nullptr);
    EXPECT_EQ(gains(0, 0, 11, 11), std::make_pair(1.0f, 1.0f));
}

namespace {

// A processor set up over a 16 x 16 plane, and the record of one colour
// mode of a class-1 camera with its parameter set, as a format reader hands
// them out.
class ProcessorTest : public ::testing::Test {
protected:
    ProcessorTest() : record("File Mode")
    {
        EXPECT_EQ(plane.allocate(16, 16, 0), 0);
        record.asShot = 1;
        record.colorMode = 4;
        record.colorModeParameter = 1;
        record.modelCode = 2;
        record.modelClass = 1;
        record.effectMode = 5;
        record.klvGainExponent = 256; // KLV gain 2.0
        record.nrAmountBase[0] = 96;  // strength 3.0 at amount 0
        record.parameterSet = &parameters;
        parameters.modelCode = 2;
        parameters.parameterBlock->P[46] = 400;
        parameters.parameterBlock->P[322] = 50;
    }

    DevelopmentProcessor processor;
    PlaneBuffer plane;
    CameraProcessingRecord record;
    CameraParameterSet parameters;
};

} // namespace

TEST_F(ProcessorTest, SetupMakesTheMembersAndLinksThem)
{
    // Before setup nothing is there, and handing things over does nothing.
    UserAdjuster adjuster;
    processor.setAdjuster(adjuster);
    processor.setCameraRecord(record, &adjuster);
    processor.rebuild();
    EXPECT_EQ(processor.cameraRecord(), nullptr);
    EXPECT_EQ(processor.applyAdjuster(), 0);

    ASSERT_EQ(processor.setup(&plane, nullptr), 0);
    ASSERT_NE(processor.cameraRecord(), nullptr);
    EXPECT_EQ(processor.cameraRecord()->name(), "");
    ASSERT_NE(processor.adjuster(), nullptr);
    EXPECT_EQ(processor.adjuster()->userColorTemp, 6000);
    ASSERT_NE(processor.noiseReductionTables(), nullptr);
    ASSERT_NE(processor.colorBalance(), nullptr);
    ASSERT_NE(processor.klvSettings(), nullptr);
    ASSERT_NE(processor.colorLutSet(), nullptr);
    EXPECT_EQ(processor.colorLutSet()->processor(), &processor);
    EXPECT_EQ(processor.rawPlane(), &plane);
    EXPECT_EQ(processor.colorMode(), 0);
    EXPECT_EQ(processor.colorModeParameter(), -1);
    EXPECT_EQ(processor.modelCode(), -1);

    // A second setup replaces everything.
    const NoiseReductionTables* first = processor.noiseReductionTables();
    processor.setCameraRecord(record, nullptr);
    ASSERT_EQ(processor.setup(&plane, nullptr), 0);
    EXPECT_NE(processor.noiseReductionTables(), first);
    EXPECT_EQ(processor.modelCode(), -1);
}

TEST_F(ProcessorTest, RecordAdjustmentAndRebuildReachEveryTable)
{
    ASSERT_EQ(processor.setup(&plane, nullptr), 0);
    UserAdjuster adjuster;
    adjuster.userEnableNR = 1;
    adjuster.userEnableKLV = 1;
    adjuster.userExposure = -600;
    processor.setCameraRecord(record, &adjuster);
    EXPECT_TRUE(processor.asShot());
    EXPECT_EQ(processor.colorMode(), 4);
    EXPECT_EQ(processor.colorModeParameter(), 1);
    EXPECT_EQ(processor.modelCode(), 2);
    EXPECT_EQ(processor.modelClass(), 1);
    // The copy keeps the processor's name and takes the link.
    EXPECT_EQ(processor.cameraRecord()->name(), "");
    EXPECT_EQ(processor.cameraRecord()->parameterSet, &parameters);
    EXPECT_EQ(processor.adjuster()->userExposure, -600);

    processor.setAdjuster(adjuster);
    EXPECT_TRUE(processor.noiseReductionTables()->enabled());
    EXPECT_EQ(processor.klvSettings()->cachedKlvEnable(), 1);
    processor.rebuild();
    EXPECT_EQ(processor.noiseReductionTables()->noiseStrength(0), 96);
    EXPECT_EQ(processor.klvSettings()->klvGain(), 512);
    // Class 1: the parameter set developed with the adjustment (exposure
    // -1: a quarter of the gain).
    EXPECT_EQ(parameters.exposure, -1.0f);
    EXPECT_EQ(parameters.baseParameterBlock->P[46], 100);
    EXPECT_EQ(parameters.baseParameterBlock->P[312], 1);
    EXPECT_EQ(parameters.baseParameterBlock->P[322], 23);

    // Other classes leave the set alone.
    record.modelClass = 0;
    processor.setCameraRecord(record, nullptr);
    adjuster.userExposure = 0;
    processor.setAdjuster(adjuster);
    processor.rebuild();
    EXPECT_EQ(parameters.exposure, -1.0f);

    // Equal adjustments compare equal between processors.
    DevelopmentProcessor other;
    EXPECT_FALSE(processor.sameAdjusterAs(other));
    ASSERT_EQ(other.setup(&plane, nullptr), 0);
    other.setAdjuster(adjuster);
    EXPECT_TRUE(processor.adjusterEquals(other));
    adjuster.userHue = 5;
    other.setAdjuster(adjuster);
    EXPECT_TRUE(processor.adjusterDiffersFrom(other));
}

TEST_F(ProcessorTest, AdjustmentInTheParameterSetsUnits)
{
    ASSERT_EQ(processor.setup(&plane, nullptr), 0);
    UserAdjuster a;
    a.userColorTemp = 9000;
    a.userExposure = 300;
    a.userTempAdjust = 250;
    a.userColorRendering = -40;
    a.userContrast = 100;
    a.userThreshold = -3;
    a.userEffectMode = 1;
    a.userWhiteBalanceMode = 0;
    parameters.grayPointRedGain = 2.5f;
    processor.setCameraRecord(record, &a);
    EXPECT_EQ(processor.applyAdjuster(), 0);
    EXPECT_EQ(parameters.colorTemperature, 1.0f);
    EXPECT_EQ(parameters.exposure, 0.5f);
    EXPECT_EQ(parameters.temperatureAdjust, 0.5f);
    EXPECT_EQ(parameters.colorRendering, -0.4f);
    EXPECT_EQ(parameters.contrast, 1.0f);
    EXPECT_EQ(parameters.threshold, -0.03f);
    // Effect 1 is the camera's own; grey points untouched outside mode 3.
    EXPECT_EQ(parameters.effectMode, 5);
    EXPECT_EQ(parameters.whiteBalanceMode, 0);
    EXPECT_EQ(parameters.grayPointRedGain, 2.5f);

    a.userEffectMode = 3;
    a.userWhiteBalanceMode = 3;
    processor.setCameraRecord(record, &a);
    processor.applyAdjuster();
    EXPECT_EQ(parameters.effectMode, 3);
    // A grey point on an all-zero plane measures nothing trustworthy: the
    // camera's multipliers (none stored here, so limited to 0.2).
    EXPECT_EQ(parameters.grayPointRedGain, 0.2f);

    // Without a parameter set nothing happens.
    record.parameterSet = nullptr;
    processor.setCameraRecord(record, nullptr);
    EXPECT_EQ(processor.applyAdjuster(), 0);
}

// Tiles read the tables while the adjustment changes: every reader holds
// the read lock for its whole "tile", so a rebuild never runs under it
// (the thread sanitizer run shows any overlap), and the generation tells
// a reader that its tile is stale.
TEST_F(ProcessorTest, RebuildsNeverOverlapTilesAndCountGenerations)
{
    ASSERT_EQ(processor.setup(&plane, nullptr), 0);
    processor.setCameraRecord(record, nullptr);
    const uint64_t start = processor.generation();
    UserAdjuster adjuster;
    adjuster.userEnableNR = 1;
    processor.setAdjuster(adjuster);
    processor.rebuild();
    EXPECT_EQ(processor.generation(), start + 1);

    std::atomic<bool> stop{false};
    std::atomic<int32_t> mixed{0};
    std::atomic<int32_t> reading{0};
    std::vector<std::thread> tiles;
    for (int32_t t = 0; t < 3; ++t) {
        tiles.emplace_back([&] {
            while (!stop.load()) {
                const auto lock = processor.readTables();
                const NoiseReductionTables& nr = *processor.noiseReductionTables();
                // Within one tile the tables belong to one adjustment: the
                // same values before and after the rest of the tile's work
                // (the counter stands for it, and keeps the reads apart).
                const int32_t strength = nr.noiseStrength(0);
                const int32_t weight = nr.blendWeights(0)[4000];
                reading.fetch_add(1);
                if (nr.noiseStrength(0) != strength || nr.blendWeights(0)[4000] != weight)
                    mixed.fetch_add(1);
            }
        });
    }
    // Every reader at work before the adjustments change.
    while (reading.load() < 3)
        std::this_thread::yield();
    for (int32_t amount = -100; amount <= 100; amount += 10) {
        adjuster.userNRAmout = amount;
        processor.setAdjuster(adjuster);
        processor.rebuild();
    }
    stop.store(true);
    for (std::thread& t : tiles)
        t.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(processor.generation(), start + 22);
}

} // namespace development_processor_test
