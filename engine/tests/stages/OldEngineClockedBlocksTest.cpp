#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/stages/BayerBlockA.h"
#include "engine/stages/BayerBlockB.h"
#include "engine/stages/OldEngineClockedBlocks.h"
#include "engine/stages/OldEnginePixelChain.h"
#include "stages/HostileSettings.h"
#include "stages/OldEngineSettings.h"

namespace old_engine_clocked_blocks_test {

using namespace vize_moriva;
using namespace vize_moriva::old_engine;
using vize_moriva::test::identityTable;
using vize_moriva::test::plainOutput;

TEST(OldEngineArithmetic, SharedFunctions)
{
    // The 27-bit product of the matrix multiplier wraps at exactly 2^26.
    EXPECT_EQ(productShift7(-4096, -16384), -524288);
    EXPECT_EQ(productShift7(4096, 16384), -524288);
    EXPECT_EQ(productShift7(4095, -16384), (4095 * -16384) >> 7);
    EXPECT_EQ(productShift7(-1, 1), -1); // arithmetic shift

    EXPECT_EQ(halveRounded(3), 2);
    EXPECT_EQ(halveRounded(-3), -1);
    EXPECT_EQ(halveRounded(-4), -2);

    struct Segment {
        int32_t f, j, t;
    };
    for (const Segment& c : {Segment{0, 0, 0}, {7, 0, 112}, {255, 31, 112}, {256, 0x20, 0}, {511, 0x2F, 120},
                             {512, 0x30, 0}, {1023, 0x3F, 124}, {1024, 0x40, 0}, {2047, 0x4F, 126},
                             {2048, 0x50, 0}, {4095, 0x5F, 127}}) {
        EXPECT_EQ(gammaSegment(c.f).j, c.j) << c.f;
        EXPECT_EQ(gammaSegment(c.f).t, c.t) << c.f;
    }

    // Within the knee values pass; beyond it the excess shrinks, a negative
    // excess rounding down.
    EXPECT_EQ(kneeCompress(40, 48, 2), 40);
    EXPECT_EQ(kneeCompress(-40, 48, 2), -40);
    EXPECT_EQ(kneeCompress(60, 48, 2), 51);
    EXPECT_EQ(kneeCompress(-61, 48, 2), -52);

    EXPECT_EQ(signedStepScale(100, 1, 0), 75);
    EXPECT_EQ(signedStepScale(100, 2, 0), 50);
    EXPECT_EQ(signedStepScale(100, 3, 0), 25);
    EXPECT_EQ(signedStepScale(-100, 3, 2), -50);
    EXPECT_EQ(signedStepScale(-100, 3, 9), -100);

    // 1/4 + 1/2 + 1 + 2 of 7: the fraction truncated or rounded.
    EXPECT_EQ(coeffMultiply(7, 15), 7 + 14 + ((3 + 7) >> 1));
    EXPECT_EQ(coeffMultiply(5, 1), 1);
    EXPECT_EQ(coeffMultiplyRounded(5, 1), 1);
    EXPECT_EQ(coeffMultiply(6, 1), 1);
    EXPECT_EQ(coeffMultiplyRounded(6, 1), 2);

    EXPECT_EQ(signed8(127), 127);
    EXPECT_EQ(signed8(128), -128);
    EXPECT_EQ(signed15(16383), 16383);
    EXPECT_EQ(signed15(16384), -16384);
    EXPECT_EQ(signed4(8), -8);
    EXPECT_EQ(signed3(7), -1);
}

TEST(OldEngineArithmetic, GammaLookupInterpolatesItsSegments)
{
    const AsicGam table = identityTable();
    for (int32_t v = -4095; v <= 4095; ++v)
        ASSERT_EQ(gammaLookup(table.values, 128, v), v) << v;
    // Negative magnitudes keep their low twelve bits.
    EXPECT_EQ(gammaLookup(table.values, 128, -5000), -(5000 & 0xFFF));

    // A steep curve saturates at 4095, in both signs.
    AsicGam steep{};
    for (int32_t j = 0; j <= 96; ++j)
        steep.values[384 + j] = static_cast<uint16_t>(std::min(j * 200, 65535));
    EXPECT_EQ(gammaLookup(steep.values, 384, 4000), 4095);
    EXPECT_EQ(gammaLookup(steep.values, 384, -4000), -4095);
    // Half-way through segment 1 of width 8: (200 + 400) / 2.
    EXPECT_EQ(gammaLookup(steep.values, 384, 12), 300);
}

namespace {

struct FrontEndHarness {
    int32_t columnParity = 0, rowParity = 0, valid = 1, sample = 0;
    int32_t l1 = -7, l2 = -7, l3 = -7, l4 = -7;
    std::unique_ptr<RawFrontEnd> block;

    FrontEndHarness(const CameraParameterBlock& parameters, const AsicGam& table)
        : block(std::make_unique<RawFrontEnd>(parameters, table, &columnParity, &rowParity, &valid, &sample, &l1,
                                              &l2, &l3, &l4))
    {
    }
    int32_t run(int32_t row, int32_t column, int32_t value)
    {
        rowParity = row;
        columnParity = column;
        sample = value;
        block->step();
        return l4;
    }
};

} // namespace

TEST(RawFrontEnd, ZeroGainGivesTheOffset)
{
    const AsicGam table = identityTable();
    for (int32_t offsetFlag : {0, 1}) {
        CameraParameterBlock p;
        p.P[148] = offsetFlag;
        p.P[46] = 0;
        p.P[38] = 100;
        p.P[48] = p.P[50] = p.P[52] = p.P[54] = 512;
        FrontEndHarness h(p, table);
        for (int32_t sample : {0, 1, 100, 4000, 16383, 65535})
            for (int32_t site = 0; site < 4; ++site)
                EXPECT_EQ(h.run(site >> 1, site & 1, sample), offsetFlag ? 256 : 128);
    }
}

TEST(RawFrontEnd, SitesLevelsAndLimits)
{
    const AsicGam table = identityTable();
    CameraParameterBlock p;
    p.P[46] = 64; // level >> 6 is the sample above black
    p.P[38] = 10, p.P[40] = 20, p.P[42] = 30, p.P[44] = 40;
    p.P[48] = p.P[50] = p.P[52] = p.P[54] = 512; // d >> 9 halves once more
    p.P[78] = 63; // no ceiling below 4095
    FrontEndHarness h(p, table);

    // Black level of the site: column parity selects bit 0, row parity bit
    // 1, each against its phase setting; a row parity of -1 (odd row above
    // the image) counts as odd.
    EXPECT_EQ(h.run(0, 0, 410), 100 + 128);
    EXPECT_EQ(h.run(0, 1, 420), 100 + 128);
    EXPECT_EQ(h.run(1, 0, 430), 100 + 128);
    EXPECT_EQ(h.run(-1, 1, 440), 100 + 128);
    EXPECT_EQ(h.l2, -1);
    EXPECT_EQ(h.l1, 1);
    EXPECT_EQ(h.l3, 1);

    p.P[0] = 1;
    p.P[6] = 1;
    p.P[48] = 1024; // white-balance site 0 doubles
    FrontEndHarness phased(p, table);
    // With the phases flipped, column 0 of row 0 takes the black level of
    // site 1, and column 0 of row 1 the (doubled) white balance of site 0.
    EXPECT_EQ(phased.run(0, 0, 420), 100 + 128);
    EXPECT_EQ(phased.run(1, 0, 240), 100 + 128);

    // Far above black the output saturates; never above 4092.
    EXPECT_EQ(h.run(0, 0, 65535), 4092);
    p.P[148] = 1;
    FrontEndHarness high(p, table);
    EXPECT_EQ(high.run(0, 0, 20000), 4092);
    // Far below black: the negative side of the curve, then the limit 0.
    EXPECT_EQ(h.run(0, 0, -20000), 0);

    // The clip setting bounds positive values before the curve.
    CameraParameterBlock clipped = p;
    clipped.P[78] = 0;
    clipped.P[148] = 0;
    FrontEndHarness clip(clipped, table);
    EXPECT_EQ(clip.run(0, 0, 10 + 4 * 4000), 0xC3C + 128);
}

namespace {

struct DelayHarness {
    int32_t l1 = 0, l2 = 0, l3 = 0, l4 = 0;
    int32_t l7 = 0, l9 = 0, l5 = 0;
    int32_t taps[10] = {};
    std::unique_ptr<LineDelayChain> block;

    explicit DelayHarness(int32_t rowLength)
    {
        const CameraParameterBlock p;
        block = std::make_unique<LineDelayChain>(rowLength, p, &l1, &l2, &l3, &l4, &l7, &l9, &l5, &taps[0],
                                                 &taps[1], &taps[2], &taps[3], &taps[4], &taps[5], &taps[6],
                                                 &taps[7], &taps[8], &taps[9]);
    }
};

} // namespace

TEST(LineDelayChain, TapsAreTheSameColumnOfEarlierRows)
{
    for (int32_t n : {1, 3, 17}) {
        DelayHarness h(n);
        std::vector<int32_t> fed;
        for (int32_t step = 0; step < 12 * n + 5; ++step) {
            const int32_t value = 1000 + 7 * step;
            fed.push_back(value);
            h.l4 = value;
            h.l1 = step & 1, h.l2 = (step / n) & 1, h.l3 = step > 2;
            h.block->step();
            for (int32_t k = 0; k <= 9; ++k) {
                const int32_t back = step - k * n;
                ASSERT_EQ(h.taps[k], back >= 0 ? fed[back] : 0) << "n " << n << " step " << step << " tap " << k;
            }
            ASSERT_EQ(h.l7, h.l1);
            ASSERT_EQ(h.l9, h.l2);
            ASSERT_EQ(h.l5, h.l3);
        }
    }
    EXPECT_THROW(DelayHarness(0), error);
}

namespace {

// A YcOutputBlock fed from link values the test sets.
struct OutputHarness {
    int32_t l8 = 0, l6 = 0;
    int32_t in[11] = {}; // L20 .. L30
    int32_t luma = -1, chroma = -1, word = -1;
    std::unique_ptr<YcOutputBlock> block;

    OutputHarness(const CameraParameterBlock& p, const AsicGam& table)
        : block(std::make_unique<YcOutputBlock>(p, table, &l8, &l6, &in[0], &in[1], &in[2], &in[3], &in[4],
                                                &in[5], &in[6], &in[7], &in[8], &in[9], &in[10], &luma, &chroma,
                                                &word))
    {
    }
    int32_t step()
    {
        block->step();
        EXPECT_EQ(word, (luma << 8) | chroma);
        return word;
    }
};

} // namespace

TEST(YcOutputBlock, NeutralChromaWithoutGains)
{
    const AsicGam table = identityTable();
    std::mt19937 random(42);
    std::uniform_int_distribution<int32_t> value(-2048, 4092);
    for (int32_t invert : {0, 1}) {
        CameraParameterBlock p = plainOutput(); // chroma gains and offsets all 0
        p.P[252] = invert;
        OutputHarness h(p, table);
        for (int32_t step = 0; step < 200; ++step) {
            for (int32_t& v : h.in)
                v = value(random);
            h.l8 = step & 1;
            ASSERT_EQ(h.step() & 0xFF, invert ? 127 : 128) << step;
        }
    }
}

TEST(YcOutputBlock, LumaByteFromTheCurve)
{
    const AsicGam table = identityTable();
    struct Case {
        int32_t level, invert, lowerLimit, byte;
    };
    for (const Case& c : {Case{1017, 0, 0, 254}, {1018, 0, 0, 255}, {1019, 0, 0, 255}, {2000, 0, 0, 255},
                          {500, 0, 0, 125}, {0, 0, 3, 12},
                          // inverted in ten bits before the lower limit: 1018 -> 5 -> 16
                          {1018, 1, 1, 4}}) {
        CameraParameterBlock p = plainOutput();
        p.P[176] = 2;   // luma from the alternative source C
        p.P[156] = 5;   // C = L20
        p.P[196] = c.invert;
        p.P[182] = c.lowerLimit;
        OutputHarness h(p, table);
        h.in[0] = c.level;
        int32_t word = 0;
        for (int32_t step = 0; step < 40; ++step)
            word = h.step();
        EXPECT_EQ(word >> 8, c.byte) << c.level;
    }
}

namespace {

// The chroma bytes of a run in which a highlight flag is raised at one step
// (through the detail input, or through block B's colour flag L30); the
// colour difference is constant, and the chroma path delays it without
// mixing neighbouring steps, so a suppressed step shows as one byte of 128.
std::vector<int32_t> chromaWithOneFlag(int32_t window, bool throughColourFlag)
{
    const AsicGam table = identityTable();
    CameraParameterBlock p = plainOutput();
    p.P[254] = 6;                                // no pairing, smoothing or filter
    p.P[70] = p.P[72] = p.P[74] = p.P[76] = 64;  // unit second gains
    p.P[276] = 1;                                // flag from the detail
    p.P[266] = 0;
    p.P[280] = 1;                                // and from L30
    p.P[270] = window;
    p.P[272] = p.P[274] = window;
    OutputHarness h(p, table);
    h.l8 = 1;
    h.in[0] = 300, h.in[1] = 200, h.in[2] = 200;
    std::vector<int32_t> bytes;
    for (int32_t step = 0; step < 80; ++step) {
        h.in[3] = (!throughColourFlag && step == 40) ? 64 : 0; // detail: |d| / 8 > 0
        h.in[10] = (throughColourFlag && step == 40) ? 3 : 0;
        bytes.push_back(h.step() & 0xFF);
    }
    return bytes;
}

std::vector<int32_t> suppressedSteps(const std::vector<int32_t>& bytes)
{
    std::vector<int32_t> steps;
    for (size_t k = 30; k < bytes.size(); ++k)
        if (bytes[k] == 128)
            steps.push_back(static_cast<int32_t>(k));
    return steps;
}

} // namespace

TEST(YcOutputBlock, HighlightWindowAroundTheFlag)
{
    const std::vector<int32_t> plain = chromaWithOneFlag(0, false);
    EXPECT_NE(plain[30], 128); // a colour difference shows
    const std::vector<int32_t> single = suppressedSteps(plain);
    ASSERT_EQ(single.size(), 1u);

    // The colour flag of block B, delayed by 7, suppresses the same step:
    // window 0 counts exactly the flag of 7 steps earlier.
    EXPECT_EQ(suppressedSteps(chromaWithOneFlag(0, true)), single);

    // Window 1 takes the flags of 6 .. 8 steps earlier, window 2 of 5 .. 9.
    EXPECT_EQ(suppressedSteps(chromaWithOneFlag(1, false)),
              (std::vector<int32_t>{single[0] - 1, single[0], single[0] + 1}));
    EXPECT_EQ(suppressedSteps(chromaWithOneFlag(2, false)).size(), 5u);
}

// Settings straight from a file can hold any value: the blocks must keep
// every table read inside the table and every output in its range.
TEST(OldEngineClockedBlocks, AnySettingsStayInRange)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> sampleValue(0, 65535);
    for (int32_t round = 0; round < 24; ++round) {
        CameraParameterBlock p = test::hostileSettings(random, round);
        p.P[152] = round % 2;
        AsicGam table;
        for (uint16_t& v : table.values)
            v = static_cast<uint16_t>(sampleValue(random));
        const int32_t rowLength = 24;
        OldEnginePixelChain chain(rowLength, p, table);
        for (int32_t step = 0; step < 12 * rowLength; ++step) {
            chain.feed(sampleValue(random), (step / rowLength) % 2, step % 2);
            chain.step();
            ASSERT_GE(chain.link(4), 0);
            ASSERT_LE(chain.link(4), 4092);
            ASSERT_GE(chain.word(), 0);
            ASSERT_LE(chain.word(), 0xFFFF);
        }
    }
}

} // namespace old_engine_clocked_blocks_test
