/*
 * Drives a BayerBlockB one step at a time and checks the values it leaves in its output integers.
 * The harness owns ten taps, the two inputs l9 and l7 and seven outputs, and hands the block the
 * address of each; a test writes the inputs, calls step and reads the outputs. Most tests hold the
 * taps still for 40 or 60 steps, so that the values settle before they are compared. One test
 * compares two blocks after each step instead, and the thresholds are also tested directly through
 * a static function.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "engine/stages/BayerBlockB.h"

namespace bayer_block_b_test {

using vize_moriva::BayerBlockB;
using vize_moriva::CameraParameterBlock;

namespace {

struct Harness {
    // The block reads these through the pointers given at construction, so a test sets them before
    // each step.
    int32_t t[10] = {}; // L10 .. L19
    int32_t l9 = 0, l7 = 0;
    int32_t l24 = -1, l27 = -1, l25 = -1, l26 = -1, l28 = -1, l29 = -1, l30 = -1;
    std::unique_ptr<BayerBlockB> block;

    // The block is given addresses of this object's members, so a harness has to stay where it was
    // constructed; a moved one would leave the block pointing at the old members.
    explicit Harness(const CameraParameterBlock& p)
        : block(std::make_unique<BayerBlockB>(p, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8],
                                              &t[9], &l9, &l7, &l24, &l27, &l25, &l26, &l28, &l29, &l30))
    {
    }
    // Sorted by number, unlike the constructor, which takes l27 before l25.
    std::array<int32_t, 7> outputs() const { return {l24, l25, l26, l27, l28, l29, l30}; }
    // Steps `count` times with every tap at `value`.
    void run(int32_t count, int32_t value)
    {
        for (int32_t step = 0; step < count; ++step) {
            for (int32_t& tap : t)
                tap = value;
            // l7 alternates 0, 1, 0, 1 from the first step.
            l7 = step & 1;
            block->step();
        }
    }
};

} // namespace

TEST(BayerBlockB, VerticalModesZeroAndOneAgree)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> tap(0, 4092);
    CameraParameterBlock p;
    p.P[128] = 3;
    p.P[420] = p.P[426] = 1;
    p.P[436] = p.P[438] = 5;
    p.P[284] = 1;
    p.P[294] = p.P[298] = 1;
    p.P[302] = 4;
    // q is copied once the shared parameters are set, so the two blocks differ in P[126] alone.
    CameraParameterBlock q = p;
    p.P[126] = 0;
    q.P[126] = 1;
    Harness a(p), b(q);
    for (int32_t step = 0; step < 200; ++step) {
        for (int32_t k = 0; k < 10; ++k)
            a.t[k] = b.t[k] = tap(random);
        a.l7 = b.l7 = step & 1;
        // l9 changes every 16 steps while l7 changes at each one, so both values of l9 meet both
        // values of l7.
        a.l9 = b.l9 = (step / 16) & 1;
        a.block->step();
        b.block->step();
        ASSERT_EQ(a.outputs(), b.outputs()) << step;
    }
}

TEST(BayerBlockB, ZeroTapsGiveTheOffset)
{
    for (int32_t offsetFlag : {0, 1})
        for (int32_t mode = 0; mode < 8; ++mode) {
            CameraParameterBlock p;
            p.P[122] = offsetFlag;
            p.P[126] = mode;
            p.P[124] = mode & 1;
            p.P[128] = mode & 3;
            p.P[132] = mode;
            p.P[134] = mode % 6;
            Harness h(p);
            h.run(60, 0);
            const int32_t offset = offsetFlag ? 256 : 128;
            // The order is that of outputs(): l24 to l28 carry the negative offset, while l29 and
            // l30 rest at plain 0.
            EXPECT_EQ(h.outputs(), (std::array<int32_t, 7>{-offset, -offset, -offset, -offset, -offset, 0, 0}))
                << "mode " << mode;
        }
}

TEST(BayerBlockB, PlaneOutputLimits)
{
    struct Case {
        int32_t tap, plane;
    };
    // A value that has gone negative (bit 13 set) reads 0; above 4092 the
    // plane saturates.
    for (const Case& c : {Case{4000, 4000}, {4092, 4092}, {5000, 4092}, {-5, 0}, {-8192, 0}})
        for (int32_t planeFilter : {0, 1}) {
            CameraParameterBlock p;
            p.P[124] = planeFilter;
            Harness h(p);
            h.run(40, c.tap);
            // The offset of 128 is taken off after the limit: a tap of 5000 gives 4092 - 128 =
            // 3964, and one of -5 gives 0 - 128 = -128.
            EXPECT_EQ(h.l24, c.plane - 128) << c.tap;
            EXPECT_EQ(h.l25, c.plane - 128) << c.tap;
            EXPECT_EQ(h.l26, c.plane - 128) << c.tap;
            EXPECT_EQ(h.l27, c.plane - 128) << c.tap;
        }
}

TEST(BayerBlockB, LumaModeSevenWithPlainPairs)
{
    for (int32_t plain : {0, 1}) {
        CameraParameterBlock p;
        p.P[132] = 7;
        p.P[134] = 5; // the vertical luma as it is
        p.P[130] = plain;
        Harness h(p);
        for (int32_t step = 0; step < 60; ++step) {
            for (int32_t& tap : h.t)
                tap = 0;
            h.t[3] = 100, h.t[4] = 200, h.t[5] = 300, h.t[6] = 1000;
            h.l7 = step & 1;
            h.block->step();
        }
        // The pair t4 + t5 halved, or with the side taps t3 and t6 taken
        // off: (5 * 500 - 1100) / 4, halved.
        EXPECT_EQ(h.l28, (plain ? 250 : 175) - 128);
    }
}

TEST(BayerBlockB, FlagThresholdsCompareStrictly)
{
    // Levels 1 and 3 start above the two limits of a pair, level 2 above their midpoint: (10 + 30)
    // / 2 = 20 for sa and sb, (40 + 60) / 2 = 50 for sc.
    const BayerBlockB::FlagThresholds t{10, 30, 40, 60};
    struct Case {
        int32_t sa, sb, sc, flag;
    };
    for (const Case& c : {Case{10, 0, 0, 0}, {11, 0, 0, 1}, {20, 0, 0, 1}, {21, 0, 0, 2}, {30, 0, 0, 2},
                          {31, 0, 0, 3}, {0, 31, 0, 3}, {0, 21, 0, 2}, {0, 0, 40, 0}, {0, 0, 41, 1},
                          {0, 0, 50, 1}, {0, 0, 51, 2}, {0, 0, 60, 2}, {0, 0, 61, 3}})
        EXPECT_EQ(BayerBlockB::levelFlag(c.sa, c.sb, c.sc, t), c.flag) << c.sa << " " << c.sb << " " << c.sc;

    // A strong colour difference between the rows raises the flag, when
    // the flag is enabled.
    for (int32_t enabled : {0, 1}) {
        CameraParameterBlock p;
        p.P[284] = enabled;
        p.P[282] = 1;
        p.P[294] = p.P[298] = 1;
        // The same four limits as in t above, now given through the parameters.
        p.P[302] = 10, p.P[304] = 30, p.P[306] = 40, p.P[308] = 60;
        Harness h(p);
        for (int32_t step = 0; step < 40; ++step) {
            for (int32_t& tap : h.t)
                tap = 0;
            h.t[3] = h.t[5] = 4000;
            h.block->step();
        }
        EXPECT_EQ(h.l30, enabled ? 3 : 0);
    }
}

} // namespace bayer_block_b_test
