#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <utility>

#include "engine/core/EngineResult.h"
#include "engine/stages/OldEngineLineFilters.h"
#include "engine/stages/OldEngineRowChain.h"
#include "stages/HostileSettings.h"

namespace old_engine_line_filters_test {

using namespace vize_moriva;

namespace {

using ColourLine = OldEngineLine<uint16_t>;

ColourLine lineOf(uint16_t value)
{
    ColourLine line;
    line.fill(value);
    return line;
}

uint16_t widened(int32_t x)
{
    return static_cast<uint16_t>(x * 256 - (x >> 1));
}

} // namespace

TEST(OldEngineLineFilters, RangesOutsideTheLinesAreRefused)
{
    const CameraParameterBlock p;
    const ColourLine input = lineOf(0x80);
    EXPECT_TRUE(oldEngineLineRangeFits(2, kOldEngineLineLength - 3));
    EXPECT_FALSE(oldEngineLineRangeFits(1, 100));
    EXPECT_FALSE(oldEngineLineRangeFits(10, kOldEngineLineLength - 2));
    EXPECT_TRUE(oldEngineSupportsWidth(4000));
    EXPECT_FALSE(oldEngineSupportsWidth(4001));

    ChromaRegionFilter chroma(p);
    LumaLineBuffer luma(p);
    LumaColumnFilter column(p);
    ApertureFilter aperture(p);
    for (const auto& [first, last] : std::initializer_list<std::pair<int32_t, int32_t>>{
             {1, 100}, {-40, 8}, {100, kOldEngineLineLength - 2}, {kOldEngineLineLength, kOldEngineLineLength + 8}}) {
        EXPECT_THROW(chroma.process(input, first, last), error);
        EXPECT_THROW(luma.process(input, first, last), error);
        EXPECT_THROW(column.process(luma, first, last), error);
        EXPECT_THROW(aperture.process(RegionFlagSum(p).output(), column.output(), column.output(), column.output(),
                                      input, first, last),
                     error);
    }
    // Nothing was written and no ring moved.
    EXPECT_EQ(chroma.ringIndex(), 0);
    EXPECT_EQ(luma.ringIndex(), 0);
    EXPECT_EQ(column.ringIndex(), 0);
    EXPECT_EQ(chroma.colourLine(0)[10], 255);
    EXPECT_EQ(aperture.output()[10], 255);

    // The widest range is accepted.
    chroma.process(input, 2, kOldEngineLineLength - 3);
    EXPECT_EQ(chroma.ringIndex(), 1);
}

TEST(ChromaRegionFilter, ClassesAndAdjustedColour)
{
    CameraParameterBlock p;
    for (int32_t k = 0; k < 4; ++k) {
        p.P[350 + 2 * k] = 64; // strengths
        p.P[358 + 2 * k] = 32; // distance gains: t = d
    }
    p.P[340] = p.P[342] = p.P[344] = 64;
    p.P[382] = 0xF;

    // Pairs at 10, 12, 14: a neutral pixel, one 10 above neutral in Cb, one
    // far off.
    ColourLine input = lineOf(0);
    input[10] = 128, input[11] = 128;
    input[12] = 138, input[13] = 128;
    input[14] = 0x1F0, input[15] = 0x150; // the low bytes count: 240, 80
    ChromaRegionFilter filter(p);
    filter.process(input, 10, 15);
    const auto& flags = filter.regionFlags(0);
    const auto& out = filter.colourLine(0);
    EXPECT_EQ(flags[5], 3); // distance 0: nearest class
    EXPECT_EQ(flags[6], 2); // distance 16
    EXPECT_EQ(flags[7], 0); // far
    EXPECT_EQ(out[10], widened(128));
    EXPECT_EQ(out[11], widened(128));
    // Strength 64 pulls the 10 of Cb by a quarter toward the centre.
    EXPECT_EQ(out[12], widened(135));
    EXPECT_EQ(out[13], widened(128));
    // Far colours keep their value (weight 1 of 256 rounds away).
    EXPECT_EQ(out[14], widened(239));
    EXPECT_EQ(out[15], widened(80));
    EXPECT_EQ(out[16], 255); // beyond the range: untouched
    EXPECT_EQ(filter.ringIndex(), 1);

    // A region that is not enabled records class 0.
    p.P[382] = 0xE;
    ChromaRegionFilter disabled(p);
    disabled.process(input, 10, 15);
    EXPECT_EQ(disabled.regionFlags(0)[5], 0);
}

TEST(ChromaRegionFilter, BypassPassesColourButClassifies)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> byte(0, 255);
    CameraParameterBlock p;
    for (int32_t k = 0; k < 4; ++k) {
        p.P[350 + 2 * k] = 200;
        p.P[358 + 2 * k] = 20 + k;
        p.P[366 + 2 * k] = k - 2;
        p.P[374 + 2 * k] = 3 - k;
    }
    p.P[340] = 10, p.P[342] = 30, p.P[344] = 60;
    p.P[346] = 5, p.P[348] = -7;
    p.P[382] = 0xB;
    CameraParameterBlock bypass = p;
    bypass.P[384] = 1;

    ColourLine input;
    for (uint16_t& v : input)
        v = static_cast<uint16_t>(byte(random));
    ChromaRegionFilter adjusting(p), passing(bypass);
    adjusting.process(input, 100, 1099);
    passing.process(input, 100, 1099);
    int32_t changed = 0;
    for (int32_t i = 100; i < 1100; ++i) {
        ASSERT_EQ(passing.colourLine(0)[i], widened(input[i]));
        changed += adjusting.colourLine(0)[i] != widened(input[i]);
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(passing.regionFlags(0), adjusting.regionFlags(0));

    // The fixed colour and the inversion come before the bypass.
    bypass.P[210] = 1;
    bypass.P[212] = 0x130; // low byte 0x30
    bypass.P[214] = 0x40;
    bypass.P[204] = 1;
    ChromaRegionFilter fixed(bypass);
    fixed.process(input, 100, 101);
    EXPECT_EQ(fixed.colourLine(0)[100], widened(255 - 0x30));
    EXPECT_EQ(fixed.colourLine(0)[101], widened(255 - 0x40));
}

namespace {

// The luma filters of a row chain over lines whose value is constant along
// the line: `value(row)`.
struct LumaRows {
    LumaLineBuffer buffer;
    LumaColumnFilter column;
    LumaColumnCurvature curvature;
    AdaptiveNoiseFilter noise;
    RegionFlagSum sums;

    explicit LumaRows(const CameraParameterBlock& p) : buffer(p), column(p), curvature(p), noise(p), sums(p) {}

    // Feeds row `row`; from the fifth row on, runs the window filters too.
    void feed(int32_t row, int32_t value, int32_t first, int32_t last)
    {
        buffer.process(lineOf(static_cast<uint16_t>(0x300 | value)), first, last);
        if (row < 4)
            return;
        column.process(buffer, first, last);
        curvature.process(buffer, first, last);
        noise.process(sums.output(), buffer, first, last);
    }
};

int32_t rowValue(int32_t row)
{
    return (row * row * 7 + 3 * row) % 256;
}

} // namespace

TEST(LumaLineFilters, WindowsHoldTheLastFiveLinesOldestFirst)
{
    CameraParameterBlock p;
    p.P[322] = 1;      // centre weight 1; noise filter off (P[312] = 0)
    CameraParameterBlock centre = p;
    centre.P[552] = 1; // centre line only
    centre.P[558] = 1; // curvature at distance 2
    LumaRows rows(p), centred(centre);
    for (int32_t row = 0; row < 12; ++row) {
        rows.feed(row, rowValue(row), 6, 40);
        centred.feed(row, rowValue(row), 6, 40);
        if (row < 4)
            continue;
        const int32_t v0 = rowValue(row - 4), v1 = rowValue(row - 3), v2 = rowValue(row - 2),
                      v3 = rowValue(row - 1), v4 = rowValue(row);
        const int32_t i = 20;
        EXPECT_EQ(rows.column.output()[i], ((((v4 + v0) >> 1) + 2 * (v3 + v1) + 3 * v2) + 1) >> 1) << row;
        EXPECT_EQ(centred.column.output()[i], 4 * v2) << row;
        EXPECT_EQ(rows.curvature.output()[i], 2 * v2 - v3 - v1) << row;
        EXPECT_EQ(centred.curvature.output()[i], 2 * v2 - v4 - v0) << row;
        // The noise filter off with centre weight 1: (b * 8191) >> 5 of the
        // middle line.
        EXPECT_EQ(rows.noise.output()[i], (v2 * 8191) >> 5) << row;
    }
    // Outside the range the lines keep their first filling.
    EXPECT_EQ(rows.column.output()[41], 255);

    // Masked and complemented luma.
    CameraParameterBlock masked;
    masked.P[206] = masked.P[208] = 1;
    LumaLineBuffer buffer(masked);
    buffer.process(lineOf(0x7F3B), 6, 9);
    EXPECT_EQ(buffer.line(0)[6], 255 - 0x20);
}

TEST(AdaptiveNoiseFilter, SelectiveMean)
{
    // The centre and its neighbours: rows above, at and below the middle
    // line of the window hold 90, 100 and 110, and column 21 of the middle
    // row 160.
    const auto run = [](const CameraParameterBlock& p, int32_t tolerance) {
        CameraParameterBlock q = p;
        q.P[330] = q.P[328] = q.P[326] = q.P[324] = tolerance;
        LumaLineBuffer buffer(q);
        AdaptiveNoiseFilter noise(q);
        RegionFlagSum sums(q);
        const int32_t values[5] = {0, 90, 100, 110, 0};
        for (int32_t row = 0; row < 5; ++row) {
            ColourLine line = lineOf(static_cast<uint16_t>(values[row]));
            if (row == 2)
                line[21] = 160;
            buffer.process(line, 6, 40);
        }
        noise.process(sums.output(), buffer, 6, 40);
        return noise.output()[20];
    };
    CameraParameterBlock p;
    p.P[312] = 1;
    p.P[322] = 2;
    // Tolerance 10: the seven neighbours at 90, 100 and 110; 160 stays
    // out. n = 7 + 2, 8192 / 9 = 910.2.
    EXPECT_EQ(run(p, 10), ((90 * 3 + 100 + 110 * 3 + 2 * 100) * 910) >> 5);
    // Tolerance 0: only the neighbour of equal value (100 at column 19).
    EXPECT_EQ(run(p, 0), ((100 + 2 * 100) * 2731) >> 5);
    // Pairs of opposite neighbours must both qualify: 160 drops its
    // partner, the 100 at column 19.
    CameraParameterBlock pairs = p;
    pairs.P[314] = 1;
    EXPECT_EQ(run(pairs, 10), ((90 * 3 + 110 * 3 + 2 * 100) * 1024) >> 5);
    // Nothing qualifies and bit 0 of P[316] is set: the cross of four
    // direct neighbours, with the centre weight of P[320].
    CameraParameterBlock cross = p;
    cross.P[316] = 1;
    cross.P[320] = 4;
    EXPECT_EQ(run(cross, -1), ((90 + 100 + 160 + 110 + 4 * 100) * 1024) >> 5);
}

TEST(ApertureFilter, SharpeningSteps)
{
    CameraParameterBlock p;
    RegionFlagSum sums(p);
    OldEngineLine<int32_t> row, gain, column;
    row.fill(0), gain.fill(64), column.fill(0);
    ColourLine luma = lineOf(0);
    const int32_t values[6] = {0, 1, 511, 10000, 60000, 65535};
    for (int32_t k = 0; k < 6; ++k)
        luma[10 + k] = static_cast<uint16_t>(values[k]);

    // No detail coefficients: the denoised luma times 511/512.
    row.fill(50), column.fill(-30);
    ApertureFilter plain(p);
    plain.process(sums.output(), row, gain, column, luma, 10, 15);
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(plain.output()[10 + k], values[k] - (values[k] >> 9)) << values[k];

    // Row detail 64 at unit weight and gain 64: 4096, cored by 256, the
    // part beyond the knee 2048 halved, then halved by the scale mode.
    CameraParameterBlock q;
    q.P[528] = 4;
    q.P[544] = 1;
    q.P[548] = 4;
    q.P[546] = 1;
    q.P[540] = 2;
    row.fill(64);
    ApertureFilter sharpening(q);
    sharpening.process(sums.output(), row, gain, column, luma, 13, 13);
    const int32_t v = 10000 + (2048 + ((4096 - 256 - 2048) >> 1)) / 2;
    EXPECT_EQ(sharpening.output()[13], v - (v >> 9));

    // A negative detail lands below 0: clamped.
    row.fill(-64);
    sharpening.process(sums.output(), row, gain, column, luma, 10, 10);
    EXPECT_EQ(sharpening.output()[10], 0);
}

TEST(LevelGainCurve, ClampsAfterRounding)
{
    CameraParameterBlock p;
    p.P[530] = 100;          // 2a / 2 = 100 in the mid-tones
    p.P[532] = 7;            // slope 8 above 4 * 10 + 3
    p.P[534] = 10;
    p.P[536] = 15;           // slope 16 below 4 * 10
    p.P[538] = 10;
    LevelGainCurve curve(p);
    OldEngineLine<int32_t> in;
    in.fill(0);
    const int32_t levels[6] = {0, 38, 41, 43, 60, 255};
    const int32_t gains[6] = {0, 84, 100, 100, 168, 255};
    for (int32_t k = 0; k < 6; ++k)
        in[10 + k] = levels[k];
    curve.process(in, 10, 15);
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(curve.output()[10 + k], gains[k]) << levels[k];
}

TEST(OldEngineLineFilters, RowFiltersOnASpike)
{
    OldEngineLine<int32_t> spike;
    spike.fill(0);
    spike[100] = 64;
    struct Case {
        int32_t index, curvature, curvature2, smooth3, smooth5, curve3, curve5;
    };
    CameraParameterBlock longFilters, shortFilters;
    shortFilters.P[554] = shortFilters.P[564] = shortFilters.P[556] = 1;
    LumaRowCurvature c1(longFilters), c2(shortFilters);
    LumaRowSmoother s5(longFilters), s3(shortFilters);
    CurvatureRowSmoother r5(longFilters), r3(shortFilters);
    c1.process(spike, 96, 104), c2.process(spike, 96, 104);
    s5.process(spike, 96, 104), s3.process(spike, 96, 104);
    r5.process(spike, 96, 104), r3.process(spike, 96, 104);
    for (const Case& c : {Case{100, 32, 32, 8, 6, 32, 24}, {99, -16, 0, 4, 4, 16, 16}, {98, 0, -16, 0, 1, 0, 4},
                          {97, 0, 0, 0, 0, 0, 0}}) {
        EXPECT_EQ(c1.output()[c.index], c.curvature) << c.index;
        EXPECT_EQ(c2.output()[c.index], c.curvature2) << c.index;
        EXPECT_EQ(s3.output()[c.index], c.smooth3) << c.index;
        EXPECT_EQ(s5.output()[c.index], c.smooth5) << c.index;
        EXPECT_EQ(r3.output()[c.index], c.curve3) << c.index;
        EXPECT_EQ(r5.output()[c.index], c.curve5) << c.index;
    }
}

// Settings straight from a file can hold any value; the filters stay inside
// their lines whatever they are.
TEST(OldEngineLineFilters, AnySettingsStayInsideTheLines)
{
    std::mt19937 random(9);
    std::uniform_int_distribution<int32_t> sample(0, 0xFFFF);
    for (int32_t round = 0; round < 12; ++round) {
        auto p = std::make_unique<CameraParameterBlock>(test::hostileSettings(random, round));
        p->P[550] = round % 2;
        auto chain = std::make_unique<OldEngineRowChain>(*p);
        ColourLine high, low;
        for (int32_t row = 0; row < 10; ++row) {
            for (int32_t i = 0; i < kOldEngineLineLength; ++i) {
                high[i] = static_cast<uint16_t>(sample(random));
                low[i] = static_cast<uint16_t>(sample(random));
            }
            chain->processRow(high, low, 0, 2, kOldEngineLineLength - 3, row);
        }
        for (int32_t i = 0; i < kOldEngineLineLength; ++i)
            ASSERT_LE(chain->levelGain().output()[i], 255);
    }
}

} // namespace old_engine_line_filters_test
