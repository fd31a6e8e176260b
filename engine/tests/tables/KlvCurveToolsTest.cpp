#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/XpThread.h"
#include "engine/tables/KlvCurveTools.h"

namespace klv_curve_tools_test {

using namespace vize_moriva;

TEST(KlvCodeTables, EncodeAndDecode)
{
    struct Case {
        int32_t in, out;
    };
    const Case encodes[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 4096}, {4, 8192}, {2949, 47210},
                            {16383, 57343}, {16384, 57343}, {1000000, 57343}};
    for (const Case& c : encodes)
        EXPECT_EQ(klvEncode(c.in), c.out) << "encode " << c.in;
    const Case decodes[] = {{-1, 1}, {0, 1}, {4096, 2}, {57343, 16381}, {57344, 16384},
                            {0xEFFF, 32762}, {65535, 65524}, {70000, 65524}};
    for (const Case& c : decodes)
        EXPECT_EQ(klvDecode(c.in), c.out) << "decode " << c.in;
}

// The test thread rounds toward zero; the tables hold the values of
// arithmetic rounded to nearest, and a code decodes to at most its value.
TEST(KlvCodeTables, TablesAreBuiltOnceWithPinnedRounding)
{
    std::vector<std::thread> threads;
    const KlvCodeTables* seen[4] = {};
    for (int32_t i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] {
            xpInitThreadEnvironment();
            seen[i] = &klvCodeTables();
        });
    for (std::thread& t : threads)
        t.join();
    const KlvCodeTables& tables = klvCodeTables();
    for (const KlvCodeTables* s : seen)
        EXPECT_EQ(s, &tables);

    XpFpuRoundingGuard nearest;
    for (int32_t i = 1; i < kKlvLogTableSize; ++i) {
        ASSERT_EQ(tables.log[i], static_cast<int32_t>(4096.0 * std::log2(static_cast<double>(i)))) << i;
        const int32_t back = tables.decode(tables.encode(i));
        ASSERT_LE(back, i) << i;
        ASSERT_GE(back, i - i / 4096 - 1) << i;
    }
    for (int32_t i = 0; i < kKlvExpTableSize; ++i)
        ASSERT_EQ(tables.exp[i], static_cast<int32_t>(std::exp2(i / 4096.0))) << i;
}

TEST(KlvCurveTools, SplineFollowsItsControlPoints)
{
    // Worked by hand: at 150 the segment is 1 (100..200), tau 2048;
    // A = 300 + (-300 x 100 - 100 x 100) / 600 = 234, B = 267, C = 233,
    // D = 200 + (800 x 100 + 100 x 200) / 900 = 311; halving three times:
    // 250, 250, 272 -> 250, 261 -> 255.
    const int32_t x[] = {0, 100, 200, 400};
    const int32_t y[] = {0, 300, 200, 1000};
    struct Case {
        int32_t at, value;
    };
    const Case cases[] = {
        {-1, 0},    // before the first point
        {401, 0},   // after the last
        {0, 0},     // the first point itself
        {100, 234}, // an inner point gives its pulled end point A, not 300
        {150, 255},
        {300, 613}, // last segment: A 311, B 466, C 734, D 1000
        {400, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KlvCurveTools::splineAt(x, y, 4, c.at), c.value) << "at " << c.at;

    // Bisection over ten points finds the segment wherever the position is:
    // on a straight line the value stays within the truncation of the
    // thirds and halvings.
    const int32_t xs[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const int32_t ys[] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
    for (int32_t at = 0; at <= 90; ++at) {
        const int32_t v = KlvCurveTools::splineAt(xs, ys, 10, at);
        EXPECT_LE(v, 10 * at) << at;
        EXPECT_GE(v, 10 * at - 4) << at;
    }
    EXPECT_EQ(KlvCurveTools::splineAt(xs, ys, 10, 55), 549);

    // A segment of zero width has no step to divide by: it gives its start,
    // A = 500 + (200 x 10) / 30.
    const int32_t flat[] = {0, 40, 50, 50, 100};
    const int32_t rise[] = {0, 400, 500, 700, 1000};
    EXPECT_EQ(KlvCurveTools::splineAt(flat, rise, 5, 50), 566);
}

TEST(KlvCurveTools, IdentityPointsGiveNearlyTheIdentity)
{
    uint16_t x[10], y[10];
    for (int32_t i = 0; i < 10; ++i)
        x[i] = y[i] = static_cast<uint16_t>(i * 6371 + (i == 9 ? 4 : 0)); // up to 57343
    uint16_t curve0[256], curve1[256];
    KlvCurveTools().buildCurve(x, y, curve0, curve1, 10, 256, 0, 128);
    EXPECT_EQ(x[3], 3 * 6371);
    EXPECT_EQ(x[4], 4 * 6371);
    EXPECT_EQ(x[5], 5 * 6371);
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(curve0[i], static_cast<int32_t>(static_cast<double>(i) / 255 * 57343)) << i;
        // The truncating thirds and halvings lose a few codes, never more
        // than 4.
        EXPECT_LE(curve1[i], curve0[i]) << i;
        EXPECT_GE(curve1[i] + 4, curve0[i]) << i;
    }
    EXPECT_EQ(curve0[255], 57343);
    EXPECT_EQ(curve1[0], 0);
}

TEST(KlvCurveTools, InnerPointsAreKeptWithinTheSlope)
{
    uint16_t x[10] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 50000, 57343};
    uint16_t y[10] = {0, 1000, 2000, 3000, 4000, 30000, 31000, 32000, 33000, 57343};
    uint16_t curve0[256], curve1[256];
    KlvCurveTools().buildCurve(x, y, curve0, curve1, 10, 256, 0, 128);
    // Point 5 moves right until its rise from point 1 is at most twice the
    // run: 1000 + (29000 x 128 >> 8); points 3 and 4 then stay within the
    // same slope below it: 15500 - (27000 x 128 >> 8), 15500 - 13000.
    EXPECT_EQ(x[5], 15500);
    EXPECT_EQ(x[3], 2000);
    EXPECT_EQ(x[4], 2500);
    EXPECT_EQ(x[2], 2000); // untouched, now level with point 3
    for (int32_t i = 1; i < 256; ++i)
        EXPECT_GE(curve0[i], curve0[i - 1]);

    // The shift moves point 5 left first, as far as the slope allows.
    uint16_t xi[10], yi[10];
    for (int32_t i = 0; i < 10; ++i)
        xi[i] = yi[i] = static_cast<uint16_t>(i * 6000);
    KlvCurveTools().buildCurve(xi, yi, curve0, curve1, 10, 256, 1000, 128);
    EXPECT_EQ(xi[5], 29000);
    KlvCurveTools().buildCurve(xi, yi, curve0, curve1, 10, 256, 20000, 128);
    EXPECT_EQ(xi[5], 6000 + 12000); // 9000 was too steep from point 1
}

TEST(KlvCurveTools, CurvesStayInsideTheirRange)
{
    // Points that fall and rise again pull the spline below zero; a stored
    // curve value cannot be negative.
    uint16_t x[10] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 57343};
    uint16_t y[10] = {60000, 0, 60000, 0, 60000, 0, 60000, 0, 60000, 0};
    uint16_t curve0[256], curve1[256];
    KlvCurveTools().buildCurve(x, y, curve0, curve1, 10, 256, 0, 128);
    // Point 5 would have to lie left of 0 to keep the slope to point 8.
    EXPECT_EQ(x[5], 0);
    int32_t xs[10], ys[10];
    for (int32_t i = 0; i < 10; ++i) {
        xs[i] = x[i];
        ys[i] = y[i];
    }
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t raw = KlvCurveTools::splineAt(xs, ys, 10, curve0[i]);
        EXPECT_EQ(curve1[i], raw < 0 ? 0 : (raw > 65535 ? 65535 : raw)) << i;
    }

    // Too few points or entries: nothing is written.
    uint16_t untouched[4] = {7, 7, 7, 7};
    uint16_t px[8] = {}, py[8] = {};
    KlvCurveTools().buildCurve(px, py, untouched, untouched, 8, 4, 0, 128);
    KlvCurveTools().buildCurve(x, y, untouched, untouched, 10, 1, 0, 128);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[3], 7);
}

} // namespace klv_curve_tools_test
