#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "engine/core/PlaneBuffer.h"
#include "engine/tables/ColorLut3DSet.h"
#include "engine/tables/ColorRenderingBuilder.h"
#include "engine/tables/ContrastCurves.h"
#include "engine/tables/Lut3D.h"
#include "engine/tables/YcComp3DLut.h"
#include "tables/StandInProcessor.h"

namespace color_lut3_d_set_test {

using namespace vize_moriva;

namespace {

using MarkArray = std::array<int32_t, 11>;

// exposure, balance, cameraMatrix, lumaWeight, ycComp, hueSat, gamma, tone,
// contrast, beginningLut, mainLut
MarkArray marksOf(const ColorLut3DSet& set)
{
    // Flattening the named marks lets one comparison cover them all. The order must match the enum
    // in EachChangeMarksItsTables, whose values index this array.
    const ColorLut3DSet::Marks& m = set.marks();
    return {m.exposure, m.balance,  m.cameraMatrix, m.lumaWeight,   m.ycComp, m.hueSat,
            m.gamma,    m.tone,     m.contrast,     m.beginningLut, m.mainLut};
}

// A camera record with straight curves, an identity camera matrix and
// plain levels.
void fillRecord(CameraProcessingRecord& r)
{
    for (int32_t i = 0; i < CameraProcessingValues::kCurveLength; ++i) {
        r.gammaCurve[i] = static_cast<int16_t>(i);
        r.toneCurve[i] = static_cast<int16_t>(4 * i);
    }
    // Index 4 * k hits 0, 4 and 8, the diagonal of a matrix stored in rows of three; 1024 stands
    // for 1.0.
    for (int32_t k = 0; k < 3; ++k) {
        r.fourColorMatrix[4 * k] = 1024;
        r.rgbGain[k] = 1024;
    }
    // The weights add up to 64. The set scales them by 128, so that they add up to 8192 and the
    // middle one reads back as 38 * 128 = 4864.
    r.lumaWeights[0] = 19;
    r.lumaWeights[1] = 38;
    r.lumaWeights[2] = 7;
    r.levelScale = 1024;
    // Matrix 0 serves white balance mode 1 alone, while other modes add further matrices to matrix
    // 1. With 0 and 1 as identities and the rest zero, either way gives the identity.
    for (int32_t m = 0; m < 6; ++m)
        for (int32_t k = 0; k < 3; ++k)
            r.colorMatrices[m][4 * k] = m == 0 || m == 1 ? 1024 : 0;
    for (int32_t x = 0; x < 8; ++x)
        r.hueSatBlocks[1][x] = x < 4 ? 0 : 1024;
    r.hueRegionParameters[0] = 1; // no region pull
}

// GoogleTest constructs a new fixture for each test, so a test may alter the record without
// affecting the next one.
class ColorLut3DSetTest : public ::testing::Test {
protected:
    ColorLut3DSetTest()
    {
        fillRecord(processor.record());
        processor.installColorBalance();
    }

    // A set holds on to the address of its processor, so this must outlive it; sets local to a
    // test body are gone before the fixture is destroyed.
    StandInProcessor processor;
};

TEST_F(ColorLut3DSetTest, BuildWidensTheContrastCurvesAndMarksTheOneShotTables)
{
    ColorLut3DSet set;
    ASSERT_EQ(set.build(&processor), 0);
    EXPECT_EQ(marksOf(set), (MarkArray{-1, -1, 1, 1, 1, 1, -1, -1, -1, -1, -1}));
    ASSERT_NE(set.mainLut(), nullptr);
    EXPECT_TRUE(set.mainLut()->isAllocated());
    EXPECT_EQ(set.mainLut()->typeOut(), 119);

    // Four entries per point, straight between points; the identity from
    // entry 320 on.
    const int16_t* low = set.lowContrastCurve();
    // Curve points are scaled by 16, and each quarter step adds 4 times the difference to the next
    // point. Low points 1 and 2 are 96 and 135, so entry 7, three quarters of the way between
    // them, is 1536 + 12 * 39 = 2004.
    const int16_t* high = set.highContrastCurve();
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(low[1], 4 * 96);
    EXPECT_EQ(low[4], 16 * 96);
    EXPECT_EQ(low[7], 16 * 96 + 12 * (135 - 96));
    EXPECT_EQ(high[6], 16 * 0 + 8 * (1 - 0));
    // Entries 316 and 319 come before the identity part and check that the last widened segment
    // already meets it without a step.
    for (int32_t j : {316, 319, 320, 400, 511}) {
        EXPECT_EQ(low[j], 64 * j) << j;
        EXPECT_EQ(high[j], 64 * j) << j;
    }
}

TEST_F(ColorLut3DSetTest, FirstUpdateMarksEverythingAndSettingsOutsideColourMarkNothing)
{
    ColorLut3DSet set;
    ASSERT_EQ(set.build(&processor), 0);
    UserAdjuster a;
    set.update(a);
    EXPECT_EQ(marksOf(set), (MarkArray{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    set.rebuild();
    // The one-shot marks are served; the others stay until the next update.
    EXPECT_EQ(marksOf(set), (MarkArray{1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1}));

    a.userEffectMode = 3;
    a.userApComGain = 40;
    a.userOvershoot = 10;
    a.userThreshold = 5;
    a.userEnableNR = 1;
    a.userNRAmout = 30;
    a.userNRChroma = -20;
    // Marks are decided afresh by each update: those still at 1 after the rebuild drop to 0 here,
    // while the effect mode is taken over although nothing is marked.
    set.update(a);
    EXPECT_EQ(marksOf(set), MarkArray{});
    EXPECT_EQ(set.effectMode(), 3);
}

TEST_F(ColorLut3DSetTest, EachChangeMarksItsTables)
{
    // The values are positions in MarkArray, in the order marksOf returns them.
    enum { E, B, CM, LW, YC, HS, G, T, C, BL, ML };
    struct Case {
        const char* name;
        // Set before the first update, so that the mode itself is not part of the change.
        // Temperature and grey point count only in certain modes.
        int32_t whiteBalanceMode;
        std::function<void(UserAdjuster&)> change;
        std::vector<int> marked;
    };
    const std::vector<Case> cases = {
        {"colour mode", 1, [](UserAdjuster& a) { a.userSelectColorMode = 4; }, {E, B, CM, LW, YC, HS, G, T, C, BL, ML}},
        {"exposure", 1, [](UserAdjuster& a) { a.userExposure = 90; }, {E, BL, ML}},
        {"temperature", 2, [](UserAdjuster& a) { a.userColorTemp = 4000; }, {B, BL, ML}},
        {"rendering", 1, [](UserAdjuster& a) { a.userColorRendering = 20; }, {B, BL, ML}},
        {"grey point, mode 3", 3, [](UserAdjuster& a) { a.userGrayPointX1 = 40; }, {B, BL, ML}},
        {"grey point, mode 1", 1, [](UserAdjuster& a) { a.userGrayPointX1 = 40; }, {}},
        {"contrast", 1, [](UserAdjuster& a) { a.userContrast = -30; }, {C, BL, ML}},
        {"saturation", 1, [](UserAdjuster& a) { a.userSaturation = 30; }, {ML}},
        {"hue", 1, [](UserAdjuster& a) { a.userHue = -7; }, {ML}},
        {"hue turn", 1, [](UserAdjuster& a) { a.userFlagHueTurnBlock = 0; }, {CM, G, T, HS, BL, ML}},
        {"KLV", 1, [](UserAdjuster& a) { a.userKLVShadow = 25; }, {BL, ML}},
    };
    for (const Case& c : cases) {
        ColorLut3DSet set;
        ASSERT_EQ(set.build(&processor), 0);
        UserAdjuster a;
        a.userWhiteBalanceMode = c.whiteBalanceMode;
        set.update(a);
        // Serves the one-shot marks of the first update. A 1 in those places after the next update
        // can then come only from the change under test.
        set.rebuild();
        c.change(a);
        set.update(a);
        MarkArray expected{};
        for (int m : c.marked)
            expected[m] = 1;
        EXPECT_EQ(marksOf(set), expected) << c.name;
    }
}

TEST_F(ColorLut3DSetTest, ExposureGainDoublesPerThreeHundredSteps)
{
    ColorLut3DSet set;
    ASSERT_EQ(set.build(&processor), 0);
    UserAdjuster a;
    // The gain is 64 * 2^(exposure / 300), with 64 as unit gain: -600 gives 64 / 4 = 16. One set
    // runs through all the steps, so a gain multiplied onto the previous one, instead of replacing
    // it, would fail at -300.
    for (auto [exposure, gain] : {std::pair{0, 64}, {300, 128}, {-300, 32}, {-600, 16}}) {
        a.userExposure = exposure;
        set.update(a);
        set.rebuild();
        EXPECT_EQ(set.exposureGain(), gain) << exposure;
    }
}

TEST_F(ColorLut3DSetTest, ColourModeParameterChoosesTheYcCompTable)
{
    // Zero and negative parameters select variant 0, positive ones variant 1.
    for (auto [parameter, variant] : {std::pair{0, 0}, {-1, 0}, {1, 1}, {5, 1}}) {
        processor.setColorModeParameter(parameter);
        ColorLut3DSet set;
        ASSERT_EQ(set.build(&processor), 0);
        set.update(UserAdjuster{});
        set.rebuild();
        ASSERT_NE(set.ycCompLut(), nullptr);
        // Compares addresses: the set must point at the shared instance, and an equal copy would
        // not pass.
        EXPECT_EQ(set.ycCompLut(), &ycCompInstance(variant)) << parameter;
    }
}

TEST_F(ColorLut3DSetTest, SecondRebuildWithoutUpdateGivesTheSameTables)
{
    ColorLut3DSet set;
    ASSERT_EQ(set.build(&processor), 0);
    UserAdjuster a;
    a.userSaturation = 40;
    a.userHue = 12;
    a.userContrast = 25;
    a.userExposure = -120;
    set.update(a);
    set.rebuild();

    // The set's pointers lead to storage that the second rebuild may rewrite, so the first results
    // must be copied out; otherwise each table would be compared with itself.
    auto copyOf = [](const int16_t* table, int32_t n) { return std::vector<int16_t>(table, table + n); };
    const auto gamma = copyOf(set.gammaTable(), ColorLut3DSet::kTableLength);
    const auto tone = copyOf(set.toneTable(), ColorLut3DSet::kTableLength);
    const auto inverseGamma = copyOf(set.inverseGammaTable(), ColorLut3DSet::kTableLength);
    const auto inverseTone = copyOf(set.inverseToneTable(), ColorLut3DSet::kInverseToneLength);
    const auto weights = copyOf(set.highlightWeights(), ColorLut3DSet::kInverseToneLength);
    const auto balance = copyOf(set.balanceMatrix(), 9);
    Lut3D beginning("b", 0, 0), main("m", 0, 0);
    ASSERT_EQ(beginning.assign(*set.beginningLut()), 0);
    ASSERT_EQ(main.assign(*set.mainLut()), 0);

    // The exposure, balance, gamma, tone, contrast and LUT marks are still 1, so this works on
    // them again. A step that built on its own earlier output, instead of its sources, would drift
    // here.
    set.rebuild();
    EXPECT_EQ(copyOf(set.gammaTable(), ColorLut3DSet::kTableLength), gamma);
    EXPECT_EQ(copyOf(set.toneTable(), ColorLut3DSet::kTableLength), tone);
    EXPECT_EQ(copyOf(set.inverseGammaTable(), ColorLut3DSet::kTableLength), inverseGamma);
    EXPECT_EQ(copyOf(set.inverseToneTable(), ColorLut3DSet::kInverseToneLength), inverseTone);
    EXPECT_EQ(copyOf(set.highlightWeights(), ColorLut3DSet::kInverseToneLength), weights);
    EXPECT_EQ(copyOf(set.balanceMatrix(), 9), balance);
    EXPECT_TRUE(set.beginningLut()->equals(beginning));
    EXPECT_TRUE(set.mainLut()->equals(main));
}

TEST_F(ColorLut3DSetTest, HueTurnOffLeavesHighlightWeightsAndBalanceMatrixAlone)
{
    // A camera matrix that is not the identity, so that a balance matrix
    // built from it would show.
    processor.record().fourColorMatrix[0] = 2048;
    ColorLut3DSet set;
    ASSERT_EQ(set.build(&processor), 0);
    UserAdjuster a;
    a.userFlagHueTurnBlock = 0;
    set.update(a);
    set.rebuild();
    for (int32_t i : {0, 8000, 16383})
        EXPECT_EQ(set.highlightWeights()[i], 0) << i;
    // 1024 is the identity's 1.0; the inverse of the camera matrix would show 512.
    EXPECT_EQ(set.balanceMatrix()[0], 1024);
    EXPECT_EQ(set.renderingBuilder()->renderingMode(), 0);

    // Turning the flag on must bring back the camera matrix step, although the earlier rebuild has
    // already served its one-shot mark. The balance matrix is the inverse, so 2.0 in the camera
    // matrix becomes 0.5, or 512.
    a.userFlagHueTurnBlock = 1;
    set.update(a);
    set.rebuild();
    EXPECT_EQ(set.highlightWeights()[0], 1024);
    EXPECT_EQ(set.balanceMatrix()[0], 512);
    EXPECT_EQ(set.cameraMatrix()[0], 2048);
    EXPECT_EQ(set.lumaWeights()[1], 38 * 128);
}

TEST_F(ColorLut3DSetTest, HighlightWeightsFallFromLowerToUpperLimit)
{
    // The tone curve's inverse is the identity up to 20480, so weight i
    // follows the limits 12800 and 16320 directly.
    ColorLut3DSet set;
    ASSERT_EQ(set.build(&processor), 0);
    set.update(UserAdjuster{});
    set.rebuild();
    // Expected weights start from the stored inverse, not from i, because an inverse entry can lie
    // one below its index.
    const int16_t* t = set.inverseToneTable();
    const int16_t* w = set.highlightWeights();
    for (int32_t i : {0, 6000, 12800, 14000, 16000, 16383}) {
        const int32_t lo = 12800, hi = 16320;
        // The weight falls in a straight line from 1024 to 0 over 3520 steps and is truncated: a t
        // of 14000 gives 1024 - 1024 * 1200 / 3520 = 674.9, stored as 674.
        const int32_t expected =
            t[i] <= lo ? 1024 : t[i] >= hi ? 0 : static_cast<int32_t>(-1024.0 / (hi - lo) * (t[i] - lo) + 1024);
        EXPECT_EQ(w[i], expected) << i;
    }
    EXPECT_EQ(w[0], 1024);
    EXPECT_LT(w[16000], 1024);
}

TEST_F(ColorLut3DSetTest, ProcessorDevelopsThroughTheSet)
{
    DevelopmentProcessor real;
    ASSERT_EQ(real.setup(nullptr, nullptr), 0);
    CameraProcessingRecord record;
    fillRecord(record);
    UserAdjuster a;
    a.userSaturation = 20;
    // The real processor creates and drives its own set, so no build or update is called here; its
    // rebuild must reach the tables.
    real.setCameraRecord(record, &a);
    real.setAdjuster(a);
    real.rebuild();
    const ColorLut3DSet* set = real.colorLutSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->processor(), &real);
    // The adjuster leaves exposure at its default, which must come out as unit gain.
    EXPECT_EQ(set->exposureGain(), 64);
    // The main table is filled: a light grey node is light.
    EXPECT_GT(set->mainLut()->getNode(24, 16, 16).y, 4000);
}

} // namespace

} // namespace color_lut3_d_set_test
