#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/stages/BayerBlockA.h"

namespace bayer_block_a_test {

using vize_moriva::BayerBlockA;
using vize_moriva::CameraParameterBlock;
using vize_moriva::old_engine::reciprocal8192;

namespace {

struct Harness {
    int32_t l7 = 0, l9 = 0, l5 = 0;
    int32_t T[8] = {}; // T1 .. T7 at 1 .. 7
    int32_t l6 = -1, l23 = -1, l20 = -1, l21 = -1, l22 = -1;
    std::unique_ptr<BayerBlockA> block;

    explicit Harness(const CameraParameterBlock& p)
        : block(std::make_unique<BayerBlockA>(p, &l7, &l9, &l5, &T[1], &T[2], &T[3], &T[4], &T[5], &T[6], &T[7],
                                              &l6, &l23, &l20, &l21, &l22))
    {
    }
};

} // namespace

TEST(BayerBlockA, TapsOffGiveTheOffset)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> tap(0, 4092);
    for (int32_t offsetFlag : {0, 1}) {
        CameraParameterBlock p;
        p.P[82] = 0;
        p.P[102] = offsetFlag;
        p.P[386] = p.P[500] = 1;
        p.P[396] = 100; // a detail gain that would show any detail
        Harness h(p);
        for (int32_t step = 0; step < 60; ++step) {
            for (int32_t k = 1; k <= 7; ++k)
                h.T[k] = tap(random);
            h.l7 = step & 1;
            h.l9 = (step / 8) & 1;
            h.block->step();
        }
        const int32_t offset = offsetFlag ? 256 : 128;
        EXPECT_EQ(h.l20, -offset);
        EXPECT_EQ(h.l21, -offset);
        EXPECT_EQ(h.l22, -offset);
        EXPECT_EQ(h.l23, 0);
    }
}

TEST(BayerBlockA, ReciprocalAndDirectionRatio)
{
    struct Case {
        int32_t v, r;
    };
    for (const Case& c : {Case{0, 0}, {1, 8191}, {2, 4096}, {3, 2731}, {5, 1638}, {7, 1170}, {4095, 2},
                          {4096, 0}, {-1, 0}})
        EXPECT_EQ(reciprocal8192(c.v), c.r) << c.v;

    EXPECT_EQ(BayerBlockA::directionRatio(0, 0), 128);
    // Kx / (Kx + Ky) = 1 makes a product of 8191 or 8192: saturated at 255
    // rather than rounded to 256.
    EXPECT_EQ(BayerBlockA::directionRatio(1, 0), 255);
    EXPECT_EQ(BayerBlockA::directionRatio(2, 0), 255);
    EXPECT_EQ(BayerBlockA::directionRatio(1, 1), 128);
    EXPECT_EQ(BayerBlockA::directionRatio(0, 5), 0);
    for (int32_t kx = 0; kx <= 2047; kx += 7)
        for (int32_t ky = 0; ky <= 2047; ky += 5) {
            const int32_t r = BayerBlockA::directionRatio(kx, ky);
            ASSERT_GE(r, 0);
            ASSERT_LE(r, 255);
            if (kx + ky != 0 && kx * reciprocal8192(kx + ky) >= 8176) {
                ASSERT_EQ(r, 255);
            }
        }
}

TEST(BayerBlockA, SelectSmallest)
{
    struct Case {
        int32_t a, b, c;
        bool quarter, signTestOff;
        int32_t result;
    };
    for (const Case& t : {
             Case{10, 20, 10, false, false, 10},   // |a| = |c| < |b|: c
             Case{10, 20, -10, false, true, -10},  // the same c, sign test off
             Case{10, 20, -10, false, false, 5},   // c of the other sign: a halved
             Case{10, 20, -10, true, false, 2},    // ... or quartered
             Case{10, 4, 4, false, false, 4},      // |b| = |c| < |a|: b
             Case{10, -4, 4, false, false, 5},     // b of the other sign
             Case{-10, -4, 4, false, false, -4},   // b of a's sign
             Case{7, 7, -7, false, false, 7},      // all equal: a
             Case{-7, 7, 7, false, false, -7},
             Case{9, 3, 2, false, false, 2},       // the smallest
             Case{2, -1, 3, false, false, 1},      // b of the other sign: a >> 1
             Case{-9, 0, 5, false, false, -5},     // 0 counts as positive: other sign, -9 >> 1
         })
        EXPECT_EQ(BayerBlockA::selectSmallest(t.a, t.b, t.c, t.quarter, t.signTestOff), t.result)
            << t.a << " " << t.b << " " << t.c;
}

TEST(BayerBlockA, ValidFlagAfterFourteenSteps)
{
    CameraParameterBlock p;
    p.P[82] = 1;
    Harness h(p);
    for (int32_t step = 0; step < 40; ++step) {
        h.l5 = step >= 5 ? 1 : 0;
        h.block->step();
        ASSERT_EQ(h.l6, step >= 5 + 14 ? 1 : 0) << step;
    }
}

namespace {

// L21 of a run in which the vertical detail is constant (the curvature of
// T2, T4, T6) and, when `changeAt` >= 0, the level (from T3 and T5 alone)
// jumps at that step; the parities make every step a site where the level
// comes from T3 + T5 and the detail from the curvature.
std::vector<int32_t> l21WithLevelJump(int32_t changeAt)
{
    CameraParameterBlock p;
    p.P[82] = 1;
    p.P[386] = 1;    // detail on
    p.P[392] = 4;    // vertical detail at unit weight; the others 0
    p.P[396] = 20;   // gain 20 plus the ramp of the level above 3
    p.P[398] = 1;
    p.P[414] = 100;  // knee far away
    p.P[110] = 1;    // no median clamp: V comes from T4 alone
    Harness h(p);
    std::vector<int32_t> out;
    for (int32_t step = 0; step < 60; ++step) {
        h.l7 = h.l9 = step & 1;
        h.T[2] = h.T[6] = 0;
        h.T[4] = 100;
        h.T[3] = h.T[5] = (changeAt >= 0 && step >= changeAt) ? 400 : 0;
        h.block->step();
        out.push_back(h.l21);
    }
    return out;
}

} // namespace

TEST(BayerBlockA, LevelGainActsOneStepLate)
{
    // The level that changes at step 30 sets the gain register at step 30;
    // the detail uses it at step 31, the detail register hands it on at
    // step 32 and L21 shows it ten steps later.
    const std::vector<int32_t> steady = l21WithLevelJump(-1);
    const std::vector<int32_t> jump = l21WithLevelJump(30);
    EXPECT_NE(steady[29], -128); // the detail shows
    int32_t firstDifference = -1;
    for (size_t k = 0; k < steady.size(); ++k)
        if (steady[k] != jump[k]) {
            firstDifference = static_cast<int32_t>(k);
            break;
        }
    EXPECT_EQ(firstDifference, 30 + 1 + 1 + 10);
}

} // namespace bayer_block_a_test
