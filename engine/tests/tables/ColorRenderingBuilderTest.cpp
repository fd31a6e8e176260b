#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/tables/ColorRenderingBuilder.h"
#include "engine/tables/KlvSettings.h"
#include "engine/tables/Lut3D.h"
#include "tables/StandInProcessor.h"

namespace color_rendering_builder_test {

using namespace vize_moriva;

namespace {

constexpr int32_t kZero = 32768;

class ColorRenderingBuilderTest : public ::testing::Test {
protected:
    ColorRenderingBuilderTest() : gamma(65536), tone(65536), inverseGamma(65536), inverseTone(16384), weights(16384, 1024)
    {
        // Straight gamma and tone tables: their inverses are the identity.
        for (int32_t i = 0; i < 65536; ++i)
            gamma[i] = tone[i] = static_cast<int16_t>(i - kZero);
        CameraProcessingRecord& r = processor.record();
        r.levelScale = 1024;
        r.modelCode = 0; // red, green, blue multipliers
        r.rgbGain[0] = 2048;
        r.rgbGain[1] = 1024;
        r.rgbGain[2] = 1536;
        r.blackLevel[0] = 256; // first green
        r.blackLevel[1] = 512; // red
        r.blackLevel[2] = 128; // blue
        r.blackLevel[3] = 256; // second green
        for (int32_t k = 0; k < 3; ++k)
            r.colorMatrices[0][4 * k] = 1024;
        processor.installColorBalance();
        luma[0] = 2432;
        luma[1] = 4864;
        luma[2] = 896;

        builder.setCameraRecord(&processor.record());
        builder.setSources(nullptr, &processor);
        builder.setGammaTable(gamma.data(), inverseGamma.data());
        builder.setToneTable(tone.data(), inverseTone.data());
        builder.setLumaWeights(luma);
        builder.setExposureGain(64);
        builder.setCameraMatrix(identity, 64, unitGains, balance);
        builder.setHighlightWeights(weights.data());
        builder.setRenderingParameters(0, 1, rendering);
        lut.allocate(33, 33, 33);
        lut.buildAxisTables(1.5);
    }

    StandInProcessor processor;
    std::vector<int16_t> gamma, tone, inverseGamma, inverseTone, weights;
    int16_t luma[3] = {};
    const int16_t identity[12] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024, 0, 0, 0};
    const int16_t unitGains[3] = {1024, 1024, 1024};
    int16_t balance[9] = {};
    int16_t rendering[9] = {};
    ColorRenderingBuilder builder;
    Lut3D lut{"beggining 3D-LUT", 115, 115};
};

TEST_F(ColorRenderingBuilderTest, InverseTablesFindTheLastEntryBelowEachValue)
{
    // A gamma table that doubles: input 499 is the last one below 1000.
    for (int32_t i = 0; i < 65536; ++i)
        gamma[i] = static_cast<int16_t>(std::clamp(2 * (i - kZero), -32768, 32767));
    builder.setGammaTable(gamma.data(), inverseGamma.data());
    EXPECT_EQ(inverseGamma[kZero + 0], 0);
    EXPECT_EQ(inverseGamma[kZero + 1000], 499);
    EXPECT_EQ(inverseGamma[kZero + 1001], 500);
    EXPECT_EQ(inverseGamma[kZero - 1000], -499);
    EXPECT_EQ(inverseTone[0], 0);
    EXPECT_EQ(inverseTone[16383], 16382);
}

TEST_F(ColorRenderingBuilderTest, ModeOffCarriesTheGridColours)
{
    builder.setRenderingMode(0);
    ASSERT_EQ(builder.build(lut), 0);
    for (int32_t i = 0; i < 33; ++i)
        for (int32_t j = 0; j < 33; ++j)
            for (int32_t k = 0; k < 33; ++k) {
                const YccColor c = lut.getNode(i, j, k);
                const int32_t u = lut.axisValue(j == 32 ? 32767 : (j - 16) * 2048);
                const int32_t v = lut.axisValue(k == 32 ? 32767 : (k - 16) * 2048);
                ASSERT_EQ(c.y, i == 32 ? 16383 : 512 * i);
                // Truncated twice on the way through green and back.
                ASSERT_LE(std::abs(c.ry - u), 1) << j << ' ' << k;
                ASSERT_LE(std::abs(c.by - v), 1) << j << ' ' << k;
            }
}

TEST_F(ColorRenderingBuilderTest, ExposureBelowUnitIsRaisedForNodesButNotForTheBalanceMatrix)
{
    builder.setExposureGain(32);
    EXPECT_EQ(builder.exposureGain(), 64);
    builder.setCameraMatrix(identity, 32, unitGains, balance);
    // Half the exposure doubles the inverse.
    EXPECT_EQ(balance[0], 2048);
    EXPECT_EQ(balance[4], 2048);
    EXPECT_EQ(balance[1], 0);
}

TEST_F(ColorRenderingBuilderTest, SingularScaledMatrixGivesTheIdentity)
{
    const int16_t twoEqualRows[12] = {1024, 512, 0, 1024, 512, 0, 0, 0, 1024, 0, 0, 0};
    // Gains so small that the scaled matrix vanishes after the shifts.
    const int16_t tinyGains[3] = {1, 1, 1};
    for (const int16_t* gains : {unitGains, tinyGains}) {
        const int16_t* matrix = gains == unitGains ? twoEqualRows : identity;
        std::fill(std::begin(balance), std::end(balance), int16_t{77});
        builder.setCameraMatrix(matrix, 64, gains, balance);
        EXPECT_EQ(std::vector<int16_t>(balance, balance + 9),
                  (std::vector<int16_t>{1024, 0, 0, 0, 1024, 0, 0, 0, 1024}));
    }
}

TEST_F(ColorRenderingBuilderTest, ChannelMaximaWithoutKlvAreThePlainRawMaxima)
{
    builder.prepare();
    // (16368 - black) at level scale 1.0, red x 2.0 and blue x 1.5; green
    // the mean of both greens.
    EXPECT_EQ(builder.maxRed(), std::min((16368 - 512) * 512 >> 8, 32767));
    EXPECT_EQ(builder.maxBlue(), (16368 - 128) * 384 >> 8);
    EXPECT_EQ(builder.maxGreen(), 16368 - 256);
}

// With KLV on, the maxima are what the KLV stage makes of each one alone:
// a neutral KLV (straight curve, unit gains and mixes) keeps them up to
// the rounding of its logarithmic codes, which takes each a little down.
TEST_F(ColorRenderingBuilderTest, ChannelMaximaWithKlvOnGoThroughTheKlvStage)
{
    builder.prepare();
    const int32_t plain[3] = {builder.maxRed(), builder.maxGreen(), builder.maxBlue()};

    KlvSettings klv;
    UserAdjuster adjuster;
    adjuster.userEnableKLV = 1;
    klv.setFromAdjuster(adjuster);
    klv.rebuild();
    ASSERT_NE(klv.cachedKlvEnable(), 0);
    builder.setSources(&klv, &processor);
    builder.prepare();
    const int32_t processed[3] = {builder.maxRed(), builder.maxGreen(), builder.maxBlue()};
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_LT(processed[c], plain[c]) << c;
        EXPECT_GE(processed[c], plain[c] - plain[c] / 2048 - 2) << c;
    }
}

TEST_F(ColorRenderingBuilderTest, DarkColoursKeepTheirDifferencesUpToTheHighlightWeight)
{
    builder.prepare();
    weights[2000] = 512;
    int16_t node[3];
    builder.renderNode(2000, 300, -200, node);
    EXPECT_EQ(node[0], 2000);
    EXPECT_EQ(node[1], 150);
    EXPECT_EQ(node[2], -100);
    EXPECT_EQ(builder.highlightFactor(100, 100, 100), 128);
}

TEST_F(ColorRenderingBuilderTest, ExposedValuesAboveTheRangeWrapIntoZoneZero)
{
    builder.prepare();
    const int32_t g = builder.maxGreen();
    // All three channels clipped: the colour differences shrink.
    EXPECT_LT(builder.highlightFactor(32000, g, 24000), 128);
    // The same values pushed past 32767 wrap negative and count as dark.
    EXPECT_EQ(builder.highlightFactor(static_cast<int16_t>(40000), static_cast<int16_t>(40000),
                                      static_cast<int16_t>(40000)),
              128);
    // Through a node: with a balance matrix of 2.0, exposure x2 puts a light
    // colour into the clipped zones, where its differences vanish; x4
    // wraps every channel, and the colour keeps its differences.
    const int16_t halfGains[3] = {512, 512, 512};
    builder.setCameraMatrix(identity, 64, halfGains, balance);
    ASSERT_EQ(balance[0], 2048);
    int16_t node[3];
    builder.setExposureGain(128);
    builder.renderNode(12000, 512, 512, node);
    EXPECT_EQ(node[1], 0);
    builder.setExposureGain(256);
    builder.renderNode(12000, 512, 512, node);
    EXPECT_EQ(node[1], 512);
    EXPECT_EQ(node[2], 512);
}

TEST_F(ColorRenderingBuilderTest, FileValuesThatWouldDivideByZeroAreNeutral)
{
    // A green luma weight of 0 takes the standard one.
    const int16_t noGreen[3] = {2432, 0, 896};
    builder.setLumaWeights(noGreen);
    EXPECT_EQ(builder.inverseGreenWeight(), static_cast<int16_t>(8192.0 / (4809 / 8192.0)));

    // t8 of 0: the highlight shape stays straight instead of dividing by 0.
    processor.record().fixedRegs[13] = 0;
    builder.prepare();
    // Green thresholds all at the maximum: the green interval of a colour
    // at the maximum has zero length.
    processor.record().fixedRegs[5 + 1] = 64; // low green = max green
    processor.record().fixedRegs[5 + 4] = 64; // mid green = max green
    const int32_t g = builder.maxGreen();
    const int32_t f = builder.highlightFactor(builder.maxRed() - 10, g, 1000);
    EXPECT_GE(f, 0);
    EXPECT_LE(f, 128);
    ASSERT_EQ(builder.build(lut), 0);
}

TEST_F(ColorRenderingBuilderTest, RenderingMatrixFollowsTheWhiteBalanceMode)
{
    CameraProcessingRecord& r = processor.record();
    for (int32_t m = 0; m < 6; ++m)
        r.colorMatrices[m][0] = static_cast<int16_t>(100 * (m + 1)); // as-shot 100, base 200, S11 300, ...
    r.colorMatrices[1][1] = 32000;
    r.colorMatrices[3][1] = 1000; // Sdef: base + Sdef wraps
    r.colorMatrixWeights[0][0] = 1024;
    r.colorMatrixWeights[0][3] = 512;
    for (auto [mode, expected] :
         {std::pair{1, 100}, {11, 200 + 300}, {12, 200 + 600}, {8, 200 + 500}, {0, 200 + 400}, {13, 200 + 300 + 300}}) {
        builder.setRenderingParameters(300, mode, rendering);
        EXPECT_EQ(rendering[0], expected) << mode;
    }
    builder.setRenderingParameters(300, 0, rendering);
    EXPECT_EQ(rendering[1], static_cast<int16_t>(33000));
}

TEST_F(ColorRenderingBuilderTest, MissingTablesAreRefused)
{
    ColorRenderingBuilder empty;
    EXPECT_EQ(empty.build(lut), 2);
    Lut3D unallocated("x", 115, 115);
    EXPECT_EQ(builder.build(unallocated), 2);
}

} // namespace

} // namespace color_rendering_builder_test
