#include <gtest/gtest.h>

#include "engine/core/PlaneBuffer.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "tables/StandInProcessor.h"

namespace color_balance_settings_test {

using namespace vize_moriva;

namespace {

// Codes go in site order. The tests below pair 0 with red, 1 with green and 2 with blue, so 1, 0,
// 2, 1 describes the cell that fillCells paints.
void setCodes(CameraProcessingRecord& r, int32_t c0, int32_t c1, int32_t c2, int32_t c3)
{
    r.cfaPattern[0] = c0;
    r.cfaPattern[1] = c1;
    r.cfaPattern[2] = c2;
    r.cfaPattern[3] = c3;
}

// A raw plane of green, red / blue, green cells with one level per colour.
void fillCells(PlaneBuffer& plane, int16_t green, int16_t red, int16_t blue)
{
    // Even x + y is green; of the rest, even rows are red and odd rows blue. So (1, 0) is red and
    // (0, 1) is blue.
    for (int32_t y = 0; y < plane.height(); ++y)
        for (int32_t x = 0; x < plane.width(); ++x)
            *plane.pixel(x, y) = (x + y) % 2 == 0 ? green : (y % 2 == 0 ? red : blue);
}

} // namespace

TEST(ColorBalanceSettings, RecognisesTheTwoSpecialLayouts)
{
    StandInProcessor processor;
    ColorBalanceSettings& balance = processor.installColorBalance();
    struct Case {
        int32_t codes[4];
        bool a, b;
    };
    // The last case differs from the first only in its fourth code, and the 11 that makes layout B
    // in first place gives neither layout there.
    for (const Case& c : {Case{{1, 0, 2, 1}, true, false}, Case{{11, 0, 2, 1}, false, true},
                          Case{{0, 1, 1, 2}, false, false}, Case{{1, 0, 2, 11}, false, false}}) {
        setCodes(processor.record(), c.codes[0], c.codes[1], c.codes[2], c.codes[3]);
        balance.rebuild();
        EXPECT_EQ(balance.patternA(), c.a) << c.codes[0];
        EXPECT_EQ(balance.patternB(), c.b) << c.codes[0];
    }
}

TEST(ColorBalanceSettings, FactorsFromRedGreenBlueMultipliersWithUnusableOnesNeutral)
{
    StandInProcessor processor;
    CameraProcessingRecord& r = processor.record();
    r.modelCode = 0; // multipliers kept as red, green, blue
    setCodes(r, 1, 0, 2, 1);
    // Zero and negative multipliers both fall back to 1.0. Usable ones count in 1/1024, so 2048
    // gives 2.0 and 1536 gives 1.5.
    r.rgbGain[0] = 0;
    r.rgbGain[1] = -5;
    r.rgbGain[2] = 2048;
    r.referenceRgbGain[0] = -1024;
    r.referenceRgbGain[2] = 1536;
    r.siteGain[1] = 512;
    r.blackLevel[0] = 0;
    r.blackLevel[1] = 40;
    r.levelScale = 0;
    const ColorBalanceSettings& balance = processor.installColorBalance();

    EXPECT_EQ(balance.rgbGain(0), 1.0f);
    EXPECT_EQ(balance.rgbGain(1), 1.0f);
    EXPECT_EQ(balance.rgbGain(2), 2.0f);
    EXPECT_EQ(balance.whiteBalanceRed(), 1.0f);
    EXPECT_EQ(balance.whiteBalanceBlue(), 2.0f);
    EXPECT_EQ(balance.referenceRed(), 1.0f);
    EXPECT_EQ(balance.referenceBlue(), 1.5f);
    EXPECT_EQ(balance.siteGain(0), 1.0f);
    EXPECT_EQ(balance.siteGain(1), 0.5f);
    EXPECT_EQ(balance.levelScale(), 1.0f);
    // Channel levels are taken as they are, 0 included.
    EXPECT_EQ(balance.channelLevel(0), 0.0f);
    // Levels are divided by 16: 40 / 16 = 2.5.
    EXPECT_EQ(balance.channelLevel(1), 2.5f);
    EXPECT_EQ(balance.grayPointRed(), 1.0f);

    // The level scale counts in 1/256, so 384 gives 1.5, while the 0 above gave the neutral 1.0.
    r.levelScale = 384;
    processor.colorBalance()->rebuild();
    EXPECT_EQ(balance.levelScale(), 1.5f);
}

TEST(ColorBalanceSettings, PerSiteMultipliersGiveRedAndBlueByTheSitesColour)
{
    StandInProcessor processor;
    CameraProcessingRecord& r = processor.record();
    r.modelCode = 1;
    setCodes(r, 1, 0, 2, 1);
    const int16_t asShot[4] = {1024, 2048, 1536, 1024};
    const int16_t reference[4] = {1024, 1792, 1280, 1024};
    for (int32_t k = 0; k < 4; ++k) {
        r.siteGain[k] = asShot[k];
        r.referenceSiteGain[k] = reference[k];
    }
    r.rgbGain[0] = 4096; // not read for per-site multipliers
    const ColorBalanceSettings& balance = processor.installColorBalance();
    // Code 0 stands at site 1, so red is 2048 / 1024 = 2.0; code 2 at site 2 gives blue 1536 /
    // 1024 = 1.5. Reading rgbGain[0] would have given 4.0.
    EXPECT_EQ(balance.whiteBalanceRed(), 2.0f);
    EXPECT_EQ(balance.whiteBalanceBlue(), 1.5f);
    EXPECT_EQ(balance.referenceRed(), 1.75f);
    EXPECT_EQ(balance.referenceBlue(), 1.25f);

    // A cell without a red site keeps red neutral.
    setCodes(r, 1, 1, 2, 1);
    processor.colorBalance()->rebuild();
    EXPECT_EQ(balance.whiteBalanceRed(), 1.0f);
    EXPECT_EQ(balance.whiteBalanceBlue(), 1.5f);
}

TEST(ColorBalanceSettings, GreyPointGainsAreMeasuredOnlyInGreyPointMode)
{
    StandInProcessor processor;
    CameraProcessingRecord& r = processor.record();
    r.modelCode = 1;
    setCodes(r, 1, 0, 2, 1);
    PlaneBuffer plane;
    ASSERT_EQ(plane.allocate(16, 16, 0), 0);
    fillCells(plane, 2000, 1000, 4000);
    processor.setRawPlane(&plane);
    UserAdjuster& a = processor.adjustment();
    a.userWhiteBalanceMode = 3;
    a.userGrayPointX0 = 2;
    a.userGrayPointY0 = 2;
    a.userGrayPointX1 = 9;
    a.userGrayPointY1 = 9;

    ColorBalanceSettings& balance = processor.installColorBalance();
    // The gains bring red and blue to the green level: 2000 / 1000 = 2.0 and 2000 / 4000 = 0.5.
    EXPECT_FLOAT_EQ(balance.grayPointRed(), 2.0f);
    EXPECT_FLOAT_EQ(balance.grayPointBlue(), 0.5f);
    // Measuring the same scene again must give the same gain, not one multiplied onto the last.
    balance.rebuild();
    EXPECT_FLOAT_EQ(balance.grayPointRed(), 2.0f);

    // Another mode keeps the last measurement, even of another scene.
    fillCells(plane, 2000, 2000, 2000);
    a.userWhiteBalanceMode = 1;
    balance.rebuild();
    EXPECT_FLOAT_EQ(balance.grayPointRed(), 2.0f);
    EXPECT_FLOAT_EQ(balance.grayPointBlue(), 0.5f);
    // Back in mode 3 the equal levels are measured at last: 2000 / 2000 = 1.0.
    a.userWhiteBalanceMode = 3;
    balance.rebuild();
    EXPECT_FLOAT_EQ(balance.grayPointRed(), 1.0f);
}

TEST(ColorBalanceSettings, ResetAndComparison)
{
    StandInProcessor processor;
    processor.record().levelScale = 512;
    ColorBalanceSettings& balance = processor.installColorBalance();
    ColorBalanceSettings other;
    EXPECT_TRUE(balance != other);
    EXPECT_EQ(balance.reset(), 0);
    // Reset leaves 0, as in a newly constructed object, and not the neutral 1.0 that a rebuild
    // makes of a zero level scale.
    EXPECT_EQ(balance.levelScale(), 0.0f);
    EXPECT_TRUE(balance == other);
}

} // namespace color_balance_settings_test
