#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/CameraParameterSet.h"
#include "engine/core/GammaSegmentCurve.h"

namespace camera_parameter_recompute_test {

using namespace vize_moriva;

namespace {

// The raised-contrast curve, as the camera documents it, for the checks.
constexpr int32_t kRaised[80] = {
    0,   1,   3,   7,   11,  15,  21,  28,  35,  45,  54,  64,  75,   87,   100,  113,  128,  143,  160,  177,
    195, 214, 234, 255, 276, 299, 322, 346, 372, 398, 425, 452, 480,  511,  551,  593,  635,  675,  713,  736,
    760, 779, 796, 812, 827, 841, 854, 867, 879, 890, 901, 912, 923,  933,  943,  952,  961,  971,  980,  988,
    998, 1006, 1016, 1027, 1041, 1056, 1072, 1088, 1104, 1120, 1136, 1152, 1168, 1184, 1200, 1216, 1232, 1248,
    1264, 1280};

// The expected gains are worked out at run time, under the rounding the code
// runs under (toward zero, set by the test program's start-up as by the
// program's), and rounded to single precision where the code rounds. Both
// go through volatile values: an optimising build otherwise folds an
// expectation at compile time under the compiler's own rounding, or its
// vectoriser drops the rounding to single precision, and expects 800 where
// the code rightly computes 799.
template <class T>
T atRunTime(T value)
{
    volatile T kept = value;
    return kept;
}

float single(double value)
{
    volatile float kept = static_cast<float>(value);
    return kept;
}

// A set as a format reader leaves it: a tone table whose data set 1 rises
// by 8 output levels per segment, registers with recognisable values, and
// white-balance triples whose red and blue fall with the temperature.
class RecomputeTest : public ::testing::Test {
protected:
    RecomputeTest()
    {
        set.modelCode = 0;
        uint16_t* d3 = set.asicGam->dataSet(3);
        for (int32_t i = 0; i < 128; ++i)
            d3[i] = static_cast<uint16_t>(100 * i + 37);
        uint16_t* d1 = set.asicGam->dataSet(1);
        for (int32_t k = 0; k < 128; ++k)
            d1[128 + k] = static_cast<uint16_t>(32 * k);
        d1[127] = 32; // last level (32 + 4064) / 4 = 1024

        int32_t* b = set.parameterBlock->P;
        for (int32_t k = 0; k < CameraParameterBlock::kFieldCount; ++k)
            b[k] = 1000 + k;
        b[46] = 300;
        b[62] = 20;
        b[64] = -20;  // low byte 0xEC
        b[66] = 0x17F; // low byte 0x7F
        b[68] = 0;
        b[70] = 100;
        b[72] = 50;
        b[74] = 60;
        b[76] = 70;
        b[152] = 0;   // gains in P[50] and P[52]
        b[50] = 5000; // above the limit
        b[52] = 700;
        b[260] = 200;
        b[264] = 500;
        b[266] = 640;
        b[268] = 600;
        b[322] = 40;
        b[530] = 100;
        b[540] = 2;
        b[542] = 1;
        b[544] = 8;

        // Triple j: red 1000 - 40 j, blue 300 + 40 j.
        for (int32_t j = 0; j < 16; ++j) {
            set.whiteBalanceGains[j][0] = 1000 - 40 * j;
            set.whiteBalanceGains[j][1] = 256;
            set.whiteBalanceGains[j][2] = 300 + 40 * j;
        }
    }

    const int32_t* B() const { return set.parameterBlock->P; }
    const int32_t* W() const { return set.baseParameterBlock->P; }
    const uint16_t* D() const { return set.asicGam->dataSet(3); }
    const uint16_t* E() const { return set.baseAsicGam->dataSet(3); }

    // The red and blue gains of the old path after recompute.
    std::pair<int32_t, int32_t> gains()
    {
        set.recompute();
        return {W()[50], W()[52]};
    }

    CameraParameterSet set;
};

std::string text(void (CameraParameterSet::*format)(char*, int32_t, float) const, float x, int32_t length = 32)
{
    const CameraParameterSet set;
    char buffer[40];
    std::fill(buffer, buffer + sizeof buffer, 'x');
    (set.*format)(buffer, length, x);
    return buffer;
}

} // namespace

TEST_F(RecomputeTest, ResetDevelopsAsTheCamera)
{
    set.contrast = 0.5f;
    set.exposure = 0.5f;
    set.effectMode = 3;
    set.reset();
    EXPECT_EQ(set.effectMode, 1);
    EXPECT_EQ(set.whiteBalanceMode, 1);
    EXPECT_EQ(set.contrast, 0.0f);
    EXPECT_EQ(set.exposure, 0.0f);

    for (int32_t i = 0; i < 80; ++i)
        ASSERT_EQ(E()[i], D()[i]) << i;
    EXPECT_EQ(W()[46], 300);
    for (int32_t f : {270, 280, 526, 538, 546, 560, 310, 330, 248, 252, 194})
        EXPECT_EQ(W()[f], B()[f]) << f;
    for (int32_t f : {70, 72, 74, 76, 530, 540, 542, 544})
        EXPECT_EQ(W()[f], B()[f]) << f;
    // Hue registers as bytes.
    EXPECT_EQ(W()[62], 20);
    EXPECT_EQ(W()[64], 0xEC);
    EXPECT_EQ(W()[66], 0x7F);
    // Gains limited to 0..4095; the noise filter's registers.
    EXPECT_EQ(W()[50], 4095);
    EXPECT_EQ(W()[52], 700);
    EXPECT_EQ(W()[312], 1);
    EXPECT_EQ(W()[322], 23);
    // Thresholds through the curve and back.
    EXPECT_EQ(W()[260], 200);
    EXPECT_EQ(W()[264], 500);
    EXPECT_EQ(W()[266], 640);
    EXPECT_EQ(W()[268], 600);

    // Running it again changes nothing.
    const CameraParameterBlock first(*set.baseParameterBlock);
    set.recompute();
    for (int32_t k = 0; k < CameraParameterBlock::kFieldCount; ++k)
        ASSERT_EQ(W()[k], first.P[k]) << k;

    for (const auto& [stored, limited] : {std::pair{-5, 1}, {0, 1}, {7, 7}, {23, 23}}) {
        set.parameterBlock->P[322] = stored;
        set.recompute();
        EXPECT_EQ(W()[322], limited) << stored;
    }
    // Limited to 255 before the curve; its raw level is truncated, so the
    // way back lands a little lower.
    set.parameterBlock->P[260] = 400;
    // Raw levels are limited to 1024, where the curve gives 768.
    set.parameterBlock->P[268] = 800;
    set.recompute();
    EXPECT_EQ(W()[260], 252);
    EXPECT_EQ(W()[268], 768);
}

TEST_F(RecomputeTest, ContrastBendsTheToneTableTowardsTheCameraCurves)
{
    set.reset();
    set.contrast = 1.0f;
    set.recompute();
    EXPECT_EQ(E()[0], 0);
    for (int32_t i = 0; i < 80; ++i)
        ASSERT_EQ(E()[i], int32_t{D()[i]} * kRaised[i] / (16 * (i + 1))) << i;
    for (int32_t i = 65; i < 80; ++i)
        ASSERT_EQ(E()[i], D()[i]) << i;

    // Halfway down: entry 0 halfway between 16 and 96 (3.5 times).
    set.contrast = -0.5f;
    set.recompute();
    EXPECT_EQ(E()[0], static_cast<int32_t>(56.0 / 16 * D()[0]));
    // A steep bend of a high value is limited, not wrapped.
    set.asicGam->dataSet(3)[0] = 60000;
    set.contrast = -1.0f;
    set.recompute();
    EXPECT_EQ(E()[0], 65535);
}

TEST_F(RecomputeTest, ExposureMovesTheGainAndTheThresholds)
{
    set.reset();
    set.exposure = -1.0f;
    set.recompute();
    EXPECT_EQ(W()[46], 300 / 4);
    // A quarter of the gain: thresholds 1/4 as far up the raw levels.
    EXPECT_LT(W()[264], 500);

    set.exposure = 1.0f;
    set.recompute();
    EXPECT_EQ(W()[46], 511);
    set.exposure = 0.25f; // 0.25 * 0.65625 of the way to 511
    set.recompute();
    EXPECT_EQ(W()[46], static_cast<int32_t>(300 + 0.25 * 0.65625 * 211));
}

TEST_F(RecomputeTest, EffectsAndSaturation)
{
    set.reset();
    struct Case {
        int32_t effect;
        int32_t saturation[4];
        int32_t fields[5]; // P[248], P[250], P[194], P[196], P[252]
    };
    const int32_t* b = B();
    for (const Case& c : {Case{1, {100, 50, 60, 70}, {b[248], b[250], b[194], b[196], b[252]}},
                          Case{2, {100, 50, 60, 70}, {0, 0, 0, 0, 0}}, Case{3, {0, 0, 0, 0}, {244, 16, 0, 0, 0}},
                          Case{4, {0, 0, 0, 0}, {0, 0, 0, 0, 0}}, Case{5, {100, 50, 60, 70}, {0, 0, 1, 0, 0}},
                          Case{6, {100, 50, 60, 70}, {0, 0, 0, 1, 1}}}) {
        set.effectMode = c.effect;
        set.recompute();
        const int32_t fields[5] = {248, 250, 194, 196, 252};
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(W()[70 + 2 * k], c.saturation[k]) << c.effect;
        for (int32_t k = 0; k < 5; ++k)
            EXPECT_EQ(W()[fields[k]], c.fields[k]) << c.effect;
    }

    // Empty saturation registers: the usual ones for effects 2, 5, 6.
    for (int32_t f : {70, 72, 74, 76})
        set.parameterBlock->P[f] = 0;
    set.effectMode = 2;
    set.saturation = 0.5f;
    set.recompute();
    EXPECT_EQ(W()[70], 111 + (255 - 111) / 2);
    EXPECT_EQ(W()[72], static_cast<int32_t>(48 + 0.5 * (255 - 48)));
    // Saturation -1 empties them; effects 3 and 4 are not scaled.
    set.saturation = -1.0f;
    set.recompute();
    EXPECT_EQ(W()[74], 0);
    set.effectMode = 3;
    set.recompute();
    EXPECT_EQ(W()[70], 0);
}

TEST_F(RecomputeTest, HueAndSharpeningMoveTheirRegisters)
{
    set.reset();
    set.hue = 1.0f;
    set.apComGain = -1.0f;
    set.overshoot = 1.0f; // towards 0
    set.undershoot = -1.0f; // towards 3
    set.threshold = 0.5f;
    set.recompute();
    EXPECT_EQ(W()[62], 127);
    EXPECT_EQ(W()[64], 0x80); // -128
    EXPECT_EQ(W()[66], 127);
    EXPECT_EQ(W()[68], 0x80);
    EXPECT_EQ(W()[530], 0);
    EXPECT_EQ(W()[540], 0);
    EXPECT_EQ(W()[542], 3);
    EXPECT_EQ(W()[544], static_cast<int32_t>(8 + 0.5 * 7));
}

TEST_F(RecomputeTest, WhiteBalanceOfTheOldPath)
{
    set.reset();
    // Presets: mode 5 is triple 0, mode 12 triple 10.
    set.whiteBalanceMode = 5;
    EXPECT_EQ(gains(), std::make_pair(1000, 300));
    set.whiteBalanceMode = 12;
    EXPECT_EQ(gains(), std::make_pair(600, 700));
    // +500 K along the span the preset lies in: triple 10 is below triple 8
    // (3200 K) on other models, so the 3200..4500 K slope (7 - 8) / 1300.
    set.temperatureAdjust = 1.0f;
    EXPECT_EQ(gains(), std::make_pair(600 + static_cast<int32_t>(single(atRunTime(40.0) / 1300) * 500.0),
                                      700 + static_cast<int32_t>(single(atRunTime(-40.0) / 1300) * 500.0)));
    set.temperatureAdjust = 0;

    // Mode 13: the camera's own gains, red and blue or per site.
    set.whiteBalanceMode = 13;
    set.colorGains[0] = 900;
    set.colorGains[2] = 400;
    set.cfaGains[1] = 800;
    set.cfaGains[2] = 500;
    EXPECT_EQ(gains(), std::make_pair(900, 400));
    set.modelCode = 1;
    EXPECT_EQ(gains(), std::make_pair(800, 500));

    // Mode 2, other models: 5500..6500 K between triples 6 and 4, 4500 to
    // 5500 K between 7 and 6; 4500 K on the span above it.
    set.modelCode = 2;
    set.whiteBalanceMode = 2;
    set.colorTemperature = -1000.0f / 3000; // 5000 K
    const double t5000 = set.colorTemperature * 3000.0 + 6000;
    const float t2red = single((atRunTime(760.0) - 720.0) * 0.001);
    EXPECT_EQ(gains().first, static_cast<int32_t>(720 + t2red * (t5000 - 4500)));
    set.colorTemperature = -0.5f; // 4500 K
    EXPECT_EQ(gains(), std::make_pair(720, 580));
    set.colorTemperature = 0; // 6000 K: from triple 6 by the upper slope
    EXPECT_EQ(gains(), std::make_pair(static_cast<int32_t>(760 + double(single(atRunTime(80) * 0.001)) * 500),
                                      static_cast<int32_t>(540 + double(single(atRunTime(-80) * 0.001)) * 500)));

    // Model 256 at exactly 6000 K takes the 4500..6000 K span from triple
    // 7: with a slope that float rounding leaves short, one below triple 5.
    set.modelCode = 256;
    int32_t diff = 1;
    while (double(single(atRunTime(diff) * (1.0 / 1500))) * 1500.0 >= diff)
        ++diff;
    set.whiteBalanceGains[5][0] = 720 + diff; // triple 7 is 720
    EXPECT_EQ(gains().first, 720 + diff - 1);
    set.colorTemperature = 0.5f; // 7500 K: triple 5 + s1 * 1500
    const float s1 = single((atRunTime(880.0) - (720 + diff)) * 0.0004);
    EXPECT_EQ(gains().first, static_cast<int32_t>(720 + diff + s1 * 1500.0));

    // Mode 3: grey-point gains of 16 or more are 4095.
    set.whiteBalanceMode = 3;
    set.grayPointRedGain = 16.0f;
    set.grayPointBlueGain = 1.5f;
    EXPECT_EQ(gains(), std::make_pair(4095, 384));

    // Colour rendering bends both to 0 or 4095.
    set.colorRendering = -1.0f;
    EXPECT_EQ(gains(), std::make_pair(0, 0));
    set.colorRendering = 1.0f;
    EXPECT_EQ(gains(), std::make_pair(4095, 4095));
    set.colorRendering = 0.5f; // a quarter of the way up
    EXPECT_EQ(gains().second, static_cast<int32_t>(384 + 0.25 * (4095 - 384)));

    // Gains kept in P[56] and P[60].
    set.parameterBlock->P[152] = 1;
    set.colorRendering = 0;
    set.recompute();
    EXPECT_EQ(W()[56], 4095);
    EXPECT_EQ(W()[60], 384);
}

TEST_F(RecomputeTest, ModelsWithoutAToneCurveKeepTheThresholdsAndSetsWithoutBlocksNothing)
{
    set.modelCode = 7;
    set.exposure = -1.0f;
    set.recompute();
    for (int32_t f : {260, 264, 266, 268})
        EXPECT_EQ(W()[f], B()[f]);

    // A set left without blocks by a failed copy recomputes nothing.
    set.baseParameterBlock.reset();
    set.reset();
    EXPECT_EQ(set.effectMode, 1);
}

TEST(GammaSegmentCurve, BreakpointsAndBothDirections)
{
    GammaSegmentCurve curve;
    EXPECT_EQ(curve.breakpoint(0), 0);
    EXPECT_EQ(curve.breakpoint(31), 62);
    EXPECT_EQ(curve.breakpoint(32), 64);
    EXPECT_EQ(curve.breakpoint(96), 1024);
    EXPECT_EQ(curve.breakpoint(104), 2048);
    EXPECT_EQ(curve.breakpoint(127), 15360);
    EXPECT_EQ(curve.breakpoint(128), 16384);

    uint16_t data[256] = {};
    for (int32_t k = 0; k < 128; ++k)
        data[128 + k] = static_cast<uint16_t>(32 * k + 1);
    data[127] = 33; // (33 + 4065) / 4 = 1024 in integers
    curve.load(data);
    EXPECT_EQ(curve.level(1), 33 / 4.0);
    EXPECT_EQ(curve.level(128), 1024);

    // Rounded half up between breakpoints, with the sign kept backwards.
    EXPECT_EQ(curve.forward(0), 0);
    EXPECT_EQ(curve.forward(1), static_cast<int32_t>(0.25 + 4 * 1 + 0.5));
    EXPECT_EQ(curve.forward(16384), 1024);
    EXPECT_DOUBLE_EQ(curve.inverse(0.25 + 8 * 10), 20);
    EXPECT_DOUBLE_EQ(curve.inverse(-(0.25 + 8 * 10)), -20);
    EXPECT_EQ(curve.inverse(0), 0);
    // Levels the curve starts at or never reaches.
    EXPECT_EQ(curve.inverse(0.1), 0);
    EXPECT_GT(curve.inverse(5000), 16384);
    EXPECT_GT(curve.inverse(1020), 15360); // only the last segment reaches it
}

TEST(CameraParameterSetTexts, FormatsAndValues)
{
    using S = CameraParameterSet;
    struct Case {
        void (S::*format)(char*, int32_t, float) const;
        float x;
        const char* expected;
    };
    for (const Case& c : {Case{&S::formatPercent, 0.375f, "+38 %"}, Case{&S::formatPercent, -0.375f, "-38 %"},
                          Case{&S::formatPercent, 2.0f, "+100 %"}, Case{&S::formatPercent, -0.004f, "+0 %"},
                          Case{&S::formatExposure, 0.375f, "+0.75 EV"}, Case{&S::formatExposure, -3.0f, "-2.00 EV"},
                          Case{&S::formatTemperature, 0.5f, "7500 K"}, Case{&S::formatTemperature, 2.0f, "12000 K"},
                          Case{&S::formatMixPercent, 0.0f, "  +0 %"}, Case{&S::formatMixPercent, 0.375f, "M +38 %"},
                          Case{&S::formatMixPercent, -0.5f, "G +50 %"},
                          Case{&S::formatTemperatureAdjust, -0.5f, "-250 K"}})
        EXPECT_EQ(text(c.format, c.x), c.expected) << c.x;

    // Cut to the caller's buffer, never beyond 32 bytes.
    EXPECT_EQ(text(&S::formatExposure, 0.375f, 4), "+0.");
    EXPECT_EQ(text(&S::formatTemperature, 0.5f, 1), "");
    char untouched[4] = "abc";
    S().formatPercent(untouched, 0, 1.0f);
    EXPECT_STREQ(untouched, "abc");

    const S set;
    EXPECT_EQ(set.percentValue(0.375f), 37.5f);
    EXPECT_EQ(set.percentValue(-2.0f), -100.0f);
    EXPECT_EQ(set.exposureValue(0.5f), 1.0f);
    EXPECT_EQ(set.temperatureValue(2.0f), 12000.0f);
    EXPECT_EQ(set.mixPercentValue(-0.25f), 25.0f);
    EXPECT_EQ(set.temperatureAdjustValue(3.0f), 500.0f);
}

} // namespace camera_parameter_recompute_test
