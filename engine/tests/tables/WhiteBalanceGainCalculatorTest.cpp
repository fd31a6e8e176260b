#include <gtest/gtest.h>

#include <array>

#include "base/XpThread.h"
#include "engine/tables/WhiteBalanceGainCalculator.h"
#include "tables/StandInProcessor.h"

namespace white_balance_gain_calculator_test {

using namespace vize_moriva;

namespace {

using Gains = std::array<int32_t, 3>;

// References at 2500, 3200, 4500, 6000 and 8500 K in the tenth, eleventh,
// twelfth, fourteenth and sixteenth triples; the thirteenth and fifteenth
// hold values that must not be read.
constexpr int16_t kRed[5] = {1200, 1500, 1900, 2200, 2600};
constexpr int16_t kBlue[5] = {3000, 2600, 2000, 1700, 1300};
constexpr int32_t kReferenceTriple[5] = {9, 10, 11, 13, 15};

class WhiteBalanceGainCalculatorTest : public ::testing::Test {
protected:
    WhiteBalanceGainCalculatorTest() : set(&processor)
    {
        CameraProcessingRecord& r = processor.record();
        for (int32_t j = 0; j < 5; ++j) {
            r.presetGains[kReferenceTriple[j]][0] = kRed[j];
            r.presetGains[kReferenceTriple[j]][1] = 1024;
            r.presetGains[kReferenceTriple[j]][2] = kBlue[j];
        }
        for (int32_t unused : {12, 14})
            for (int16_t& v : r.presetGains[unused])
                v = 9999;
        // The first preset (white-balance mode 4) lies at 4500 K.
        r.presetGains[0][0] = 1900;
        r.presetGains[0][1] = 1024;
        r.presetGains[0][2] = 2000;
    }

    Gains compute(int32_t mode, int32_t kelvin, int32_t adjust, int32_t rendering, Gains before = {0, 0, 0})
    {
        WhiteBalanceGainCalculator calculator;
        calculator.setAsShotGains(&set, asShot[0], asShot[1], asShot[2]);
        calculator.setWhiteBalanceMode(mode);
        calculator.setColorTemp(kelvin);
        calculator.setTempAdjust(adjust);
        calculator.setColorRendering(rendering);
        calculator.setGreyPointGains(grey[0], grey[1], grey[2]);
        int16_t gains[3] = {int16_t(before[0]), int16_t(before[1]), int16_t(before[2])};
        EXPECT_EQ(calculator.compute(gains), 0);
        return {gains[0], gains[1], gains[2]};
    }

    // The gains are computed inside a render, which rounds to nearest.
    XpFpuRoundingGuard nearest;
    StandInProcessor processor;
    StandInLutSet set;
    float asShot[3] = {1.0f, 1.0f, 1.0f};
    float grey[3] = {1.0f, 1.0f, 1.0f};
};

} // namespace

TEST_F(WhiteBalanceGainCalculatorTest, AsShotWithoutAdjustmentIsUnity)
{
    asShot[0] = 1.7f;
    asShot[2] = 2.3f;
    EXPECT_EQ(compute(1, 6000, 0, 0), (Gains{1024, 1024, 1024}));
}

TEST_F(WhiteBalanceGainCalculatorTest, TemperatureOfARedGain)
{
    const CameraProcessingValues& r = processor.record();
    struct Case {
        int32_t red, kelvin;
    };
    for (const Case& c : {Case{1200, 2500}, Case{1350, 2850}, Case{1900, 4500}, Case{2000, 5000}, Case{2200, 6000},
                          Case{2600, 8500},
                          // Beyond the references the outer spans go on.
                          Case{1100, 2500 - 233}, Case{3000, 11000}})
        EXPECT_EQ(WhiteBalanceGainCalculator::temperatureOf(r, c.red), c.kelvin) << c.red;

    // A span without width in gain answers its upper temperature.
    CameraProcessingRecord& flat = processor.record();
    flat.presetGains[10][0] = 1200; // 3200 K equal to 2500 K
    flat.presetGains[15][0] = 2200; // 8500 K equal to 6000 K
    EXPECT_EQ(WhiteBalanceGainCalculator::temperatureOf(flat, 1100), 2500);
    EXPECT_EQ(WhiteBalanceGainCalculator::temperatureOf(flat, 2300), 8500);
    EXPECT_EQ(WhiteBalanceGainCalculator::temperatureOf(flat, 2100), 4500 + 1000);
}

TEST_F(WhiteBalanceGainCalculatorTest, ColourTemperatureInterpolatesAndExtrapolatesTheReferences)
{
    asShot[0] = 2.0f;
    asShot[2] = 0.5f;
    const int32_t kelvins[5] = {2500, 3200, 4500, 6000, 8500};
    for (int32_t j = 0; j < 5; ++j)
        EXPECT_EQ(compute(2, kelvins[j], 0, 0), (Gains{kRed[j] / 2, 1024, kBlue[j] * 2})) << kelvins[j];

    // Halfway between 4500 and 6000 K.
    const Gains mid = compute(2, 5250, 0, 0);
    EXPECT_NEAR(mid[0], 2050 / 2, 1);
    EXPECT_NEAR(mid[2], 1850 * 2, 2);

    // Below 2500 K along the first span, above 8500 K along the last.
    const Gains cold = compute(2, 2000, 0, 0);
    EXPECT_NEAR(cold[0], (1200 - 300 * 500 / 700.0) / 2, 1);
    EXPECT_NEAR(cold[2], (3000 + 400 * 500 / 700.0) * 2, 2);
    const Gains warm = compute(2, 9500, 0, 0);
    EXPECT_NEAR(warm[0], (2600 + 400 * 1000 / 2500.0) / 2, 1);
    EXPECT_NEAR(warm[2], (1300 - 400 * 1000 / 2500.0) * 2, 2);

    // An as-shot gain that cannot divide counts as neutral.
    asShot[0] = 0.0f;
    EXPECT_EQ(compute(2, 6000, 0, 0)[0], 2200);
}

TEST_F(WhiteBalanceGainCalculatorTest, PresetsMoveAlongTheSpanOfTheirTemperature)
{
    // Mode 4 lies at 4500 K: the fine adjustment follows the 4500 to
    // 6000 K span.
    EXPECT_EQ(compute(4, 0, 0, 0), (Gains{1900, 1024, 2000}));
    const Gains moved = compute(4, 0, 100, 0);
    EXPECT_EQ(moved[0], 1900 + int32_t(300 * double(0.00066666666f) * 100));
    EXPECT_EQ(moved[1], 1024);
    EXPECT_EQ(moved[2], 2000 + int32_t(float(-300 * double(0.00066666666f)) * 100.0));

    // Relative to the as-shot gains.
    asShot[0] = 2.0f;
    asShot[2] = 0.25f;
    EXPECT_EQ(compute(4, 0, 0, 0), (Gains{950, 1024, 8000}));
}

TEST_F(WhiteBalanceGainCalculatorTest, CameraReferenceModeTakesTheReferenceMultipliers)
{
    CameraProcessingRecord& r = processor.record();
    r.modelCode = 0;
    r.referenceRgbGain[0] = 1536;
    r.referenceRgbGain[2] = 2048;
    processor.installColorBalance();
    EXPECT_EQ(compute(13, 0, 0, 0), (Gains{1536, 1024, 2048}));
}

TEST_F(WhiteBalanceGainCalculatorTest, GreyPointAndUnknownModes)
{
    grey[0] = 2.0f;
    grey[2] = 0.5f;
    asShot[2] = 0.5f;
    EXPECT_EQ(compute(3, 0, 0, 0), (Gains{2048, 1024, 1024}));
    // Outside 1..13 the gains passed in stay.
    EXPECT_EQ(compute(0, 0, 0, 0, {700, 800, 900}), (Gains{700, 800, 900}));
    EXPECT_EQ(compute(14, 0, 0, 0, {700, 800, 900}), (Gains{700, 800, 900}));
}

TEST_F(WhiteBalanceGainCalculatorTest, ColourRenderingShiftsRedAndBlueAgainstGreen)
{
    EXPECT_EQ(compute(1, 0, 0, 100), (Gains{1638, 1024, 1638}));
    EXPECT_EQ(compute(1, 0, 0, -100), (Gains{409, 1024, 409}));
    EXPECT_EQ(compute(1, 0, 0, 0), (Gains{1024, 1024, 1024}));
    const Gains kept = compute(0, 0, 0, 50, {1000, 1000, 1000});
    EXPECT_NEAR(kept[0], 1264, 1); // 1.6 ^ 0.5
    EXPECT_EQ(kept[1], 1000);
}

} // namespace white_balance_gain_calculator_test
