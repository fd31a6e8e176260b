#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "base/XpThread.h"
#include "engine/tables/NoiseReductionTables.h"
#include "tables/StandInProcessor.h"

namespace noise_reduction_tables_test {

using namespace vize_moriva;

namespace {

// The tables are built inside a render, which rounds to nearest.
class NoiseReductionTablesTest : public ::testing::Test {
protected:
    NoiseReductionTablesTest() { tables.attach(&processor); }

    void build(int32_t amount, int32_t chroma, int32_t edge)
    {
        UserAdjuster a;
        a.userEnableNR = 1;
        a.userNRAmout = amount;
        a.userNRChroma = chroma;
        a.userNREdge = edge;
        tables.setFromAdjuster(a);
        XpFpuRoundingGuard nearest;
        ASSERT_EQ(tables.build(), 0);
    }

    StandInProcessor processor;
    NoiseReductionTables tables;
};

} // namespace

TEST_F(NoiseReductionTablesTest, AmountScalesStrengthAndNegativeAmountsLowerTheBlendLimits)
{
    CameraProcessingRecord& r = processor.record();
    r.nrAmountBase[0] = 70;
    r.nrAmountBase[1] = 35;
    r.nrAmountBase[2] = 100;

    build(0, 0, 0);
    EXPECT_TRUE(tables.enabled());
    // trunc(A * 0.03125 * 32) is A itself; the limits stay 0 and 8184.
    EXPECT_EQ(tables.noiseStrength(0), 70);
    EXPECT_EQ(tables.noiseStrength(1), 35);
    EXPECT_EQ(tables.noiseStrength(2), 100);
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t* w = tables.blendWeights(c);
        EXPECT_EQ(w[0], 0);
        EXPECT_EQ(w[64], (8 * 64) >> 6); // slope trunc(65536 / 8184) = 8
        EXPECT_EQ(w[8184], 1023);
        EXPECT_EQ(w[8185], 1024);
        EXPECT_EQ(w[32767], 1024);
    }

    // Half strength and half limits at -50.
    build(-50, 0, 0);
    EXPECT_EQ(tables.noiseStrength(0), 35);
    EXPECT_EQ(tables.blendWeights(0)[4092], 1023);
    EXPECT_EQ(tables.blendWeights(0)[4093], 1024);

    // -100: no strength, both limits 0, so a step right after 0 (the
    // limits are equal: no slope is computed).
    build(-100, 0, 0);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(tables.noiseStrength(c), 0);
        EXPECT_EQ(tables.blendWeights(c)[0], 0);
        EXPECT_EQ(tables.blendWeights(c)[1], 1024);
        EXPECT_EQ(tables.sigmaTable(c)[5000], 0);
    }
}

TEST_F(NoiseReductionTablesTest, BlendLimitsComeGreenFirstAndEqualOrCrossedLimitsGiveSteps)
{
    CameraProcessingRecord& r = processor.record();
    // Record entries: channel 1, channel 0, channel 2.
    r.nrBlendLower[0] = 500;
    r.nrBlendUpper[0] = 500; // green: equal limits
    r.nrBlendLower[1] = 2046;
    r.nrBlendUpper[1] = 0; // red: lower above upper, as the record fill leaves it
    r.nrBlendLower[2] = 100;
    r.nrBlendUpper[2] = 103; // blue: a rise over three steps
    build(0, 0, 0);

    const int32_t* green = tables.blendWeights(1);
    EXPECT_EQ(green[499], 0);
    EXPECT_EQ(green[500], 0);
    EXPECT_EQ(green[501], 1024);

    const int32_t* red = tables.blendWeights(0);
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(red[2045], 0);
    EXPECT_EQ(red[2046], 1024);

    const int32_t* blue = tables.blendWeights(2);
    EXPECT_EQ(blue[100], 0);
    EXPECT_EQ(blue[101], 341); // slope 21845
    EXPECT_EQ(blue[103], 1023);
    EXPECT_EQ(blue[104], 1024);
}

TEST_F(NoiseReductionTablesTest, ChromaThresholds)
{
    CameraProcessingRecord& r = processor.record();
    r.nrChromaBase[0] = 500;
    r.nrChromaBase[1] = 700;
    r.nrChromaBase[2] = 500;
    struct Case {
        int32_t chroma, red, green, blue;
    };
    // Red and green reach 2500 at 50 already, blue reaches 1500 only at 100.
    for (const Case& c : {Case{-100, 0, 0, 0}, Case{-50, 250, 350, 250}, Case{0, 500, 700, 500},
                          Case{25, 1500, 1600, 750}, Case{50, 2500, 2500, 1000}, Case{75, 2500, 2500, 1250},
                          Case{100, 2500, 2500, 1500}}) {
        build(0, c.chroma, 0);
        EXPECT_EQ(tables.chromaThreshold(0), c.red) << c.chroma;
        EXPECT_EQ(tables.chromaThreshold(1), c.green) << c.chroma;
        EXPECT_EQ(tables.chromaThreshold(2), c.blue) << c.chroma;
    }
    // The camera's default blue base reaches 1500 at 100 too.
    r.nrChromaBase[2] = 512;
    build(0, 100, 0);
    EXPECT_EQ(tables.chromaThreshold(2), 1500);
}

TEST_F(NoiseReductionTablesTest, DetailGainAndLimit)
{
    CameraProcessingRecord& r = processor.record();
    r.nrEdgeBase[0] = 179;
    r.nrEdgeBase[1] = 256;
    r.nrEdgeBase[2] = 128;
    r.nrEdgeLimitBase[0] = 9000; // above the top: used as 8184

    build(0, 0, 0);
    EXPECT_EQ(tables.detailGain(0), 179);
    EXPECT_EQ(tables.detailGain(1), 256);
    EXPECT_EQ(tables.detailGain(2), 128);
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(tables.detailLimit(c), 8184);

    build(0, 0, 100);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(tables.detailGain(c), 0);
        EXPECT_EQ(tables.detailLimit(c), 8184);
    }

    // A negative slider moves the limit towards 8184: halfway at -50.
    r.nrEdgeLimitBase[0] = 1000;
    build(0, 0, -50);
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_NEAR(tables.detailLimit(c), 4592, 1);
    EXPECT_NEAR(tables.detailGain(1), 256, 1);
    EXPECT_NEAR(tables.detailGain(2), 192, 1);
}

TEST_F(NoiseReductionTablesTest, SigmaTablesAreMadeByTheBuildFromTheNoiseModel)
{
    // Default noise model: levels 760..3747, offset 180, slope 96; strength
    // 70 gives a slope of (96 * 70 * 3) >> 8 = 78 and an offset of 147.
    build(0, 0, 0);
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t* sigma = tables.sigmaTable(c);
        EXPECT_EQ(sigma[0], 147);
        EXPECT_EQ(sigma[760], 147);
        EXPECT_EQ(sigma[2000], ((1240 * 78) >> 12) + 147);
        EXPECT_EQ(sigma[3747], ((2987 * 78) >> 12) + 147);
        EXPECT_EQ(sigma[32767], sigma[3747]);
    }
}

TEST_F(NoiseReductionTablesTest, HostileCameraValuesStayInRange)
{
    CameraProcessingRecord& r = processor.record();
    for (int32_t c = 0; c < 3; ++c) {
        r.nrAmountBase[c] = INT_MAX;
        r.nrEdgeBase[c] = INT_MIN;
        r.nrChromaBase[c] = INT_MIN;
    }
    r.nrBlendLower[0] = INT_MIN;
    r.nrBlendUpper[0] = INT_MAX;
    r.nrBlendLower[1] = -5;
    r.nrBlendUpper[1] = -4;
    r.nrNoiseSlope = INT_MAX;
    r.nrNoiseOffset = INT_MIN;
    r.nrNoiseLow = INT_MAX;
    r.nrNoiseHigh = INT_MIN;
    r.nrEdgeLimitBase[0] = INT_MIN;
    for (int32_t amount : {INT_MIN, -100, 0, INT_MAX}) {
        build(amount, amount, amount);
        for (int32_t c = 0; c < 3; ++c) {
            for (int32_t i = 0; i < NoiseReductionTables::kTableLength; i += 97) {
                EXPECT_GE(tables.sigmaTable(c)[i], 0);
                EXPECT_LE(tables.sigmaTable(c)[i], 16383);
                EXPECT_GE(tables.blendWeights(c)[i], 0);
                EXPECT_LE(tables.blendWeights(c)[i], 1024);
            }
        }
    }
}

TEST_F(NoiseReductionTablesTest, WithoutARecordNothingChanges)
{
    build(0, 0, 0);
    processor.dropRecord();
    build(-100, 100, 100);
    EXPECT_EQ(tables.noiseStrength(0), 70);
    EXPECT_EQ(tables.detailGain(0), 179);
    EXPECT_EQ(tables.nrAmount(), -100);
}

TEST_F(NoiseReductionTablesTest, TablesOfTheSameInputsAreSharedAndOthersAreMadeAnew)
{
    // Before any build every table reads zero.
    NoiseReductionTables other;
    other.attach(&processor);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(other.sigmaTable(c)[1000], 0);
        EXPECT_EQ(other.blendWeights(c)[32767], 0);
    }

    const auto copyOf = [](const NoiseReductionTables& t) {
        std::vector<int32_t> values;
        for (int32_t c = 0; c < 3; ++c) {
            values.insert(values.end(), t.sigmaTable(c), t.sigmaTable(c) + NoiseReductionTables::kTableLength);
            values.insert(values.end(), t.blendWeights(c), t.blendWeights(c) + NoiseReductionTables::kTableLength);
        }
        return values;
    };
    build(-40, 0, 0);
    const std::vector<int32_t> lowered = copyOf(tables);
    build(30, 0, 0);
    const std::vector<int32_t> raised = copyOf(tables);
    EXPECT_NE(lowered, raised);

    // Another instance with the same inputs reads the very same tables.
    UserAdjuster a;
    a.userEnableNR = 1;
    a.userNRAmout = 30;
    other.setFromAdjuster(a);
    {
        XpFpuRoundingGuard nearest;
        ASSERT_EQ(other.build(), 0);
    }
    EXPECT_EQ(other.sigmaTable(0), tables.sigmaTable(0));
    EXPECT_EQ(other.blendWeights(2), tables.blendWeights(2));

    // Back to the first inputs: their values again, while the other
    // instance keeps its own.
    build(-40, 0, 0);
    EXPECT_EQ(copyOf(tables), lowered);
    EXPECT_EQ(copyOf(other), raised);

    // A change of the camera's noise model makes other sigma tables.
    processor.record().nrNoiseSlope += 40;
    build(-40, 0, 0);
    EXPECT_NE(tables.sigmaTable(1)[3000], lowered[NoiseReductionTables::kTableLength * 2 + 3000]);
    EXPECT_EQ(copyOf(other), raised);
}

} // namespace noise_reduction_tables_test
