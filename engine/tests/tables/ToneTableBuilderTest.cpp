#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/XpThread.h"
#include "engine/core/CameraParameterSet.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/tables/ColorLut3DSet.h"
#include "engine/tables/ToneTableBuilder.h"

namespace tone_table_builder_test {

using namespace vize_moriva;

namespace {

constexpr int32_t kZero = ToneTableBuilder::kTableZero;

// The sRGB-shaped ramp the highlights are fitted to, written out.
double srgbRamp(int32_t o)
{
    const double t = o / 2044.0;
    const double s = t < 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1 / 2.4) - 0.055;
    return std::min(860 * s, 2044.0);
}

// The tables are built inside a render, which rounds to nearest.
class ToneTableBuilderTest : public ::testing::Test {
protected:
    ToneTableBuilderTest() : curve(512), table(ToneTableBuilder::kTableLength), scratch(ToneTableBuilder::kScratchLength)
    {
        EXPECT_EQ(builder.allocate(), 0);
        builder.setGammaCurve(curve.data());
        builder.setToneCurve(curve.data());
        // Contrast curves twice and half the neutral 64 i.
        for (int32_t i = 0; i < 512; ++i) {
            high[i] = static_cast<int16_t>(std::min(128 * i, 32767));
            low[i] = static_cast<int16_t>(32 * i);
        }
    }

    int32_t at(int32_t input) const { return table[kZero + input]; }

    XpFpuRoundingGuard nearest;
    ToneTableBuilder builder;
    std::vector<int16_t> curve;
    std::vector<int16_t> table;
    std::vector<int16_t> scratch;
    int16_t high[512];
    int16_t low[512];
};

} // namespace

TEST_F(ToneTableBuilderTest, ContrastScalesTowardsTheContrastCurves)
{
    struct Case {
        int32_t y, entry, contrast, adjusted;
    };
    for (const Case& c : {Case{0, 9, 0, 0}, Case{1000, 9, 0, 1000}, Case{32767, 511, 0, 32767}, Case{-5, 9, 0, 0},
                          Case{1000, 9, 100, 2000}, Case{1000, 9, -100, 500}, Case{1000, 9, 50, 1500},
                          Case{1000, 9, -50, 750}, Case{-1000, 9, 100, 0},
                          // Entry 0, where the curves meet the neutral line at 0, keeps its value.
                          Case{1000, 0, 100, 1000}, Case{1000, 0, -100, 1000}})
        EXPECT_EQ(ToneTableBuilder::contrastAdjusted(c.y, c.entry, low, high, c.contrast), c.adjusted)
            << c.y << " " << c.contrast;
}

// The camera's own contrast curves, as the colour look-up table set widens
// them, are neutral from entry 320 on: no contrast may change a curve value
// there, while below it the extreme settings bend the curve.
TEST_F(ToneTableBuilderTest, TheWidenedContrastCurvesLeaveTheirNeutralPartAlone)
{
    DevelopmentProcessor processor;
    ColorLut3DSet set;
    ASSERT_EQ(set.build(&processor), 0);
    const int16_t* lowCurve = set.lowContrastCurve();
    const int16_t* highCurve = set.highContrastCurve();
    for (int32_t contrast : {-100, -37, 0, 50, 100})
        for (int32_t entry : {320, 400, 511})
            EXPECT_EQ(ToneTableBuilder::contrastAdjusted(12345, entry, lowCurve, highCurve, contrast), 12345)
                << contrast << " at " << entry;
    EXPECT_GT(ToneTableBuilder::contrastAdjusted(12345, 100, lowCurve, highCurve, -100), 12345);
    EXPECT_LT(ToneTableBuilder::contrastAdjusted(12345, 100, lowCurve, highCurve, 100), 12345);
}

TEST_F(ToneTableBuilderTest, PlainGammaInterpolatesSixteenStepsPerEntryAndMirrors)
{
    for (int32_t m = 0; m < 512; ++m)
        curve[m] = static_cast<int16_t>(10 + 2 * m + (m % 3));
    ASSERT_EQ(builder.buildGammaTable(table.data()), 0);
    EXPECT_EQ(at(16 * 100 + 5), 16 * curve[100] + 5 * (curve[101] - curve[100]));
    // From 8191 on the last entry, repeated.
    for (int32_t x : {8191, 8192, 20000, 32767})
        EXPECT_EQ(at(x), 16 * curve[511]) << x;
    for (int32_t x : {1, 777, 8192, 32767})
        EXPECT_EQ(at(-x), -at(x)) << x;
    EXPECT_EQ(at(0), -16 * curve[0]);
    EXPECT_EQ(table[0], table[1]);
}

// A camera curve in 12-bit units (up to 4095) puts 16 times its values past
// the 16-bit range: the tables saturate there, never turning negative for a
// non-negative input (a wrap blackened the highlights and banded the sky),
// and a curve that fits is built exactly as before.
TEST_F(ToneTableBuilderTest, CurvesPastTheSixteenBitRangeSaturateInsteadOfWrapping)
{
    for (int32_t m = 0; m < 512; ++m)
        curve[m] = static_cast<int16_t>(std::min(4095, 8 * m + 3));
    for (int32_t contrast : {0, 100}) {
        SCOPED_TRACE(::testing::Message() << "contrast " << contrast);
        ASSERT_EQ(builder.buildGammaTable(table.data()), 0);
        // (Entry 0 holds minus the curve's first value.)
        for (int32_t x = 1; x < kZero; ++x) {
            ASSERT_GE(at(x), 0) << "gamma at " << x;
            ASSERT_LE(at(-x), 0) << "gamma at " << -x;
            ASSERT_GE(at(x), at(x - 1)) << "gamma at " << x;
        }
        EXPECT_EQ(at(16 * 100), 16 * curve[100]) << "below the limit as before";
        EXPECT_EQ(at(8191), 32767);
        EXPECT_EQ(at(-8191), -32768);
        ASSERT_EQ(builder.buildToneTable(table.data(), scratch.data(), low, high, contrast), 0);
        for (int32_t x = 1; x < kZero; ++x)
            ASSERT_GE(at(x), 0) << "tone at " << x;
        ASSERT_EQ(builder.buildToneTableHueTurn(table.data(), scratch.data(), low, high, contrast), 0);
        for (int32_t x = 0; x < kZero; ++x)
            ASSERT_GE(at(x), 0) << "hue-turn tone at " << x;
    }
}

TEST_F(ToneTableBuilderTest, HueTurnGammaWithoutACrossingMeetsTheRampAt2400)
{
    // A straight camera curve lies under the sRGB ramp up to the top of the
    // search, so the ramp is scaled to meet it at 2400, where the camera
    // ramp reads 568 (between 544 at 2304 and 576 at 2432).
    for (int32_t m = 0; m < 512; ++m)
        curve[m] = static_cast<int16_t>(2 * m);
    ASSERT_EQ(builder.buildGammaTableHueTurn(table.data()), 0);
    const uint16_t* fitted = builder.fittedGamma();
    const double scale = 568 / srgbRamp(2400);
    // Beyond 1.6 * 2400 + 1800 the scaled ramp alone.
    for (int32_t i : {5700, 8000, 12345, 16384})
        EXPECT_NEAR(fitted[i], std::trunc(srgbRamp(i) * scale + 0.5), 1) << i;
    // Well below it the camera's own curve.
    EXPECT_EQ(fitted[1000], 242);
    EXPECT_EQ(fitted[400], 96);

    // Two table entries per fitted value, the second halfway, mirrored.
    EXPECT_EQ(at(2 * 1000), 16 * 242);
    EXPECT_EQ(at(2 * 1000 + 1), (16 * fitted[1000] + 16 * fitted[1001]) >> 1);
    EXPECT_EQ(at(-2 * 1000), -16 * 242);
    EXPECT_EQ(at(0), -16 * fitted[0]);
    EXPECT_EQ(table[0], -16 * fitted[16384]);
}

TEST_F(ToneTableBuilderTest, HueTurnGammaRunsSmoothlyFromTheCameraIntoTheRamp)
{
    // A camera curve that rises above the ramp and then flattens under it.
    for (int32_t m = 0; m < 512; ++m)
        curve[m] = static_cast<int16_t>(std::min(6 * m, 1000));
    ASSERT_EQ(builder.buildGammaTableHueTurn(table.data()), 0);
    const uint16_t* fitted = builder.fittedGamma();
    for (int32_t i : {8400, 12000, 16384})
        EXPECT_NEAR(fitted[i], std::trunc(srgbRamp(i) + 0.5), 1) << i;
    EXPECT_EQ(fitted[16384], 2044);
    int32_t steepest = 0;
    for (int32_t i = 0; i < 16384; ++i)
        steepest = std::max(steepest, std::abs(fitted[i + 1] - fitted[i]));
    EXPECT_LE(steepest, 8);
}

TEST_F(ToneTableBuilderTest, PlainToneSpreadsEntriesOverSixtyFourInputsUpTo20480)
{
    for (int32_t m = 0; m < 512; ++m)
        curve[m] = static_cast<int16_t>(4 * m);
    ASSERT_EQ(builder.buildToneTable(table.data(), scratch.data(), low, high, 0), 0);
    // 16 * 4m + l: the identity below 20480, then the value of entry 319.
    for (int32_t x : {1, 63, 64, 1000, 20479})
        EXPECT_EQ(at(x), x) << x;
    for (int32_t x : {20480, 30000, 32767})
        EXPECT_EQ(at(x), 16 * 4 * 319) << x;
    for (int32_t x : {1, 1000, 20480, 32767})
        EXPECT_EQ(at(-x), -at(x)) << x;
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(table[0], table[1]);

    // Contrast +100 and -100 follow the contrast curves: twice and half.
    ASSERT_EQ(builder.buildToneTable(table.data(), scratch.data(), low, high, 100), 0);
    EXPECT_EQ(at(64 * 100), 16 * 800);
    ASSERT_EQ(builder.buildToneTable(table.data(), scratch.data(), low, high, -100), 0);
    EXPECT_EQ(at(64 * 100), 16 * 200);
}

TEST_F(ToneTableBuilderTest, HueTurnToneFollowsTheCurveUpToTheShoulderAndBlackensNonPositiveInputs)
{
    for (int32_t m = 0; m < 512; ++m)
        curve[m] = static_cast<int16_t>(m);
    ASSERT_EQ(builder.buildToneTableHueTurn(table.data(), scratch.data(), low, high, 0), 0);
    // Below the shoulder's bend (entry 170) the curve passes straight.
    for (int32_t i : {1, 10, 100, 169})
        EXPECT_EQ(at(64 * i), 16 * i) << i;
    // Above its top (1020 from entry 320) the curve's value at 1020 / 4.
    for (int32_t x : {16 * 1280, 32767})
        EXPECT_EQ(at(x), 16 * 255) << x;
    for (int32_t x = -32768; x <= 0; ++x)
        ASSERT_EQ(at(x), 0) << x;
}

TEST(ToneTableBuilder, RefusesToBuildWithoutCurveOrWorkVectors)
{
    ToneTableBuilder builder;
    std::vector<int16_t> table(ToneTableBuilder::kTableLength), scratch(ToneTableBuilder::kScratchLength);
    int16_t curve[512] = {};
    EXPECT_EQ(builder.buildGammaTable(table.data()), 2);
    EXPECT_EQ(builder.buildToneTable(table.data(), scratch.data(), curve, curve, 0), 2);
    builder.setGammaCurve(curve);
    builder.setToneCurve(curve);
    EXPECT_EQ(builder.buildGammaTableHueTurn(table.data()), 3);
    EXPECT_EQ(builder.buildToneTableHueTurn(table.data(), scratch.data(), curve, curve, 0), 3);
    EXPECT_EQ(builder.fittedGamma(), nullptr);
    EXPECT_EQ(builder.buildGammaTable(table.data()), 0);
}

TEST(AsicGam, DumpListsEveryDataSet)
{
    CameraParameterSet set;
    set.asicGam->dataSet(3)[127] = 0xABC;
    const std::string text = set.asicGam->dumpText();
    EXPECT_EQ(text.rfind("\nAsicGam <", 0), 0u);
    EXPECT_NE(text.find("\tdata_set0:\n\t\t  0: 0x0000\n"), std::string::npos);
    EXPECT_NE(text.find("\tdata_set3:\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t127: 0x0abc\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 4 + 896);
}

} // namespace tone_table_builder_test
