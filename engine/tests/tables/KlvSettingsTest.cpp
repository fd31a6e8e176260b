#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/tables/KlvSettings.h"
#include "tables/StandInProcessor.h"

namespace klv_settings_test {

using namespace vize_moriva;

namespace {

class KlvSettingsTest : public ::testing::Test {
protected:
    KlvSettingsTest()
    {
        settings.attach(&processor);
        // Ten control points far enough apart for either slider.
        const uint16_t x[10] = {0, 4000, 8000, 12000, 16000, 36000, 44000, 48000, 52000, 57343};
        const uint16_t y[10] = {0, 6000, 10000, 14000, 18000, 38000, 44000, 48000, 52000, 57343};
        for (int32_t k = 0; k < 10; ++k) {
            processor.record().klvControlPoints[2 * k] = x[k];
            processor.record().klvControlPoints[2 * k + 1] = y[k];
        }
    }

    void adjust(int32_t enable, int32_t shadow, int32_t highlight)
    {
        UserAdjuster a;
        a.userEnableKLV = enable;
        a.userKLVShadow = shadow;
        a.userKLVHilite = highlight;
        settings.setFromAdjuster(a);
        EXPECT_EQ(settings.rebuild(), 0);
    }

    void setBlockTable(int32_t cols, int32_t rows)
    {
        CameraProcessingRecord& r = processor.record();
        r.klvBlockColumns = static_cast<uint16_t>(cols);
        r.klvBlockRows = static_cast<uint16_t>(rows);
        for (int32_t k = 0; k < CameraProcessingValues::kKlvBlockCapacity; ++k)
            r.klvBlockTable[k] = static_cast<int16_t>(1000 * (k + 1));
        settings.setCameraRecord();
    }

    StandInProcessor processor;
    KlvSettings settings;
};

} // namespace

TEST_F(KlvSettingsTest, GainFollowsTheExponentAndOnlyWhileSwitchedOn)
{
    struct Case {
        uint16_t exponent, gain;
    };
    // The low 11 bits are a signed exponent in 1/256, limited to -1..1.
    for (const Case& c : {Case{0, 256}, Case{256, 512}, Case{300, 512}, Case{0x700, 128}, Case{0x600, 128},
                          Case{128, 362}, Case{0x800 + 256, 512}}) {
        processor.record().klvGainExponent = c.exponent;
        settings.setCameraRecord();
        adjust(0, 0, 0);
        EXPECT_EQ(settings.klvGain(), 256) << c.exponent;
        adjust(1, 0, 0);
        EXPECT_EQ(settings.klvGain(), c.gain) << c.exponent;
    }
}

TEST_F(KlvSettingsTest, AdjustmentsNoteWhatChanged)
{
    EXPECT_EQ(settings.klvGain(), 256);
    adjust(0, 0, 0); // the first adjustment differs from the cached -1s
    EXPECT_EQ(settings.changeFlags(), 0b1011);
    adjust(0, 0, 0);
    EXPECT_EQ(settings.changeFlags(), 0);
    adjust(0, 20, 0);
    EXPECT_EQ(settings.changeFlags(), KlvSettings::kShadowChanged);
    adjust(1, 20, -5);
    EXPECT_EQ(settings.changeFlags(), KlvSettings::kHighlightChanged | KlvSettings::kEnableChanged);
    EXPECT_EQ(settings.cachedKlvHilite(), -5);
    EXPECT_EQ(settings.cachedKlvShadow(), 20);
    EXPECT_EQ(settings.cachedKlvEnable(), 1);
}

TEST_F(KlvSettingsTest, SlidersMoveTheShadowAndHighlightPoints)
{
    adjust(1, 0, 0);
    EXPECT_EQ(settings.curveX()[3], 12000);
    EXPECT_EQ(settings.curveX()[4], 16000);
    EXPECT_EQ(settings.curveX()[5], 36000);

    adjust(1, 100, 100);
    EXPECT_EQ(settings.curveX()[3], 12000 + 4096);
    EXPECT_EQ(settings.curveX()[4], 16000 + 4096);
    EXPECT_EQ(settings.curveX()[5], 36000 - 4096);
    EXPECT_EQ(settings.curveX()[6], 44000);

    // Nothing changed: the curve is not rebuilt, even from a new record.
    processor.record().klvControlPoints[2 * 6] = 1;
    adjust(1, 100, 100);
    EXPECT_EQ(settings.curveX()[6], 44000);
}

TEST_F(KlvSettingsTest, SlopeBetweenPointsFourAndSix)
{
    adjust(1, 0, 0);
    EXPECT_EQ(settings.curveSlope(), (44000 - 18000) * 4096 / (44000 - 16000));
    // Points 4, 5 and 6 in one place: no run, slope 1.
    for (int32_t k : {4, 5, 6}) {
        processor.record().klvControlPoints[2 * k] = 30000;
        processor.record().klvControlPoints[2 * k + 1] = 30000;
    }
    adjust(0, 0, 0);
    EXPECT_EQ(settings.curveX()[4], settings.curveX()[6]);
    EXPECT_EQ(settings.curveSlope(), 1);
}

TEST_F(KlvSettingsTest, CurveRunsThroughTheControlPointsRange)
{
    adjust(1, 0, 0);
    const uint16_t* x = settings.curve0();
    const uint16_t* y = settings.curve1();
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(x[255], 57343);
    EXPECT_EQ(x[128], static_cast<uint16_t>(128 / 255.0 * 57343));
    EXPECT_EQ(y[0], 0);
    EXPECT_EQ(y[255], 57343);
    for (int32_t i = 1; i < 256; ++i)
        ASSERT_GE(y[i], y[i - 1]) << i;

    // Identity points give the identity, up to the spline's rounding at
    // the unevenly spaced points (a few codes of 4096 per doubling).
    for (int32_t k = 0; k < 10; ++k)
        processor.record().klvControlPoints[2 * k + 1] = processor.record().klvControlPoints[2 * k];
    adjust(0, 0, 0);
    int32_t worst = 0;
    for (int32_t i = 0; i < 256; ++i)
        worst = std::max(worst, std::abs(int32_t{y[i]} - x[i]));
    EXPECT_LE(worst, 8);

    // A highlight point pulled too far left is moved back so that the rise
    // from point 1 stays within twice the run: 4000 + (38000 - 6000) / 2.
    for (int32_t k = 0; k < 10; ++k)
        processor.record().klvControlPoints[2 * k + 1] = static_cast<uint16_t>(k == 5 ? 38000 : k * 6000);
    processor.record().klvControlPoints[2 * 5] = 22000;
    adjust(1, 0, 100);
    EXPECT_EQ(settings.curveX()[5], 20000);
}

TEST_F(KlvSettingsTest, GainsAndMixesAreLimited)
{
    CameraProcessingRecord& r = processor.record();
    r.klvChromaGain = 512;
    r.klvLumaGain = 5000;
    r.klvRaiseMix = 128;
    r.klvLowerMix = 600;
    r.klvLumaWeights[0] = 77;
    r.klvLumaWeights[1] = 150;
    r.klvLumaWeights[2] = 29;
    settings.setCameraRecord();
    adjust(1, 0, 0);
    EXPECT_EQ(settings.chromaGain(), 512 * 16);
    EXPECT_EQ(settings.lumaGain(), 2047 * 16);
    EXPECT_EQ(settings.raiseMix(), 128);
    EXPECT_EQ(settings.lowerMix(), 511);
    EXPECT_EQ(settings.klvLumaWeight(0), 77);
    EXPECT_EQ(settings.klvLumaWeight(2), 29);
}

TEST_F(KlvSettingsTest, BlockTargetsAreSpreadOverEightBySixBlocks)
{
    // A full 8 x 6 table is taken as it stands.
    setBlockTable(8, 6);
    for (int32_t k = 0; k < KlvSettings::kBlockCount; ++k)
        EXPECT_EQ(settings.blockTargets()[k], 1000 * (k + 1)) << k;

    // 4 columns by 3 rows: each record value covers 2 x 2 blocks.
    setBlockTable(4, 3);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(settings.blockTargets()[y * 8 + x], 1000 * ((y / 2) * 4 + x / 2 + 1)) << x << "," << y;

    // 3 columns: blocks that straddle two record values take their mean.
    setBlockTable(3, 6);
    EXPECT_EQ(settings.blockTargets()[0], 1000);
    EXPECT_EQ(settings.blockTargets()[2], (2 * 1000 + 2000) / 3);
    EXPECT_EQ(settings.blockTargets()[7], 3000);

    // Larger tables are cut to their first 8 x 6 values, taken eight to a
    // row.
    setBlockTable(10, 9);
    EXPECT_EQ(settings.blockTargets()[8], 9000);

    // Codes above the top are limited.
    processor.record().klvBlockTable[0] = static_cast<int16_t>(0xF800);
    processor.record().klvBlockColumns = 48;
    processor.record().klvBlockRows = 6;
    settings.setCameraRecord();
    EXPECT_EQ(settings.blockTargets()[0], 0xEFFF);
    EXPECT_EQ(settings.blockTargets()[47], static_cast<uint16_t>(48000));

    for (auto size : {std::pair{0, 6}, std::pair{8, 0}, std::pair{0, 0}}) {
        setBlockTable(size.first, size.second);
        for (int32_t k = 0; k < KlvSettings::kBlockCount; ++k)
            ASSERT_EQ(settings.blockTargets()[k], 0xB86A) << size.first << "x" << size.second;
    }
}

} // namespace klv_settings_test
