/*
 * Checks the arithmetic of rectangles, sizes, colours and geographic positions against results
 * worked out by hand. The table-driven tests send each row through the same calls and add a trace,
 * so a failure names its row. Output variables are often filled with odd values first, which shows
 * that a call really wrote them. Only the test of real conversions depends on thread state: it
 * measures before, inside and after the life of a rounding guard.
 */
#include "base/XpGeometry.h"

#include "base/XpThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Failure messages find this through argument-dependent lookup, so it stands at global scope
// beside the type; inside the test namespace GoogleTest would not see it and would print raw
// bytes.
static std::ostream& operator<<(std::ostream& os, const XpRect& r)
{
    return os << '(' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ')';
}

static std::ostream& operator<<(std::ostream& os, const XpColor& c)
{
    return os << '(' << c.GetRed() << ", " << c.GetGreen() << ", " << c.GetBlue() << ", " << c.GetAlpha() << ')';
}

namespace xp_geometry_test {

namespace {

TEST(XpRectTest, BasicsAndExclusiveEdges)
{
    // The far corner is origin plus size: 2 + 10 = 12 and 3 + 20 = 23. Right and bottom lie just
    // outside, so the width is a plain difference.
    XpRect r(XpPoint(2, 3), XpSize(10, 20));
    EXPECT_EQ(r, XpRect(2, 3, 12, 23));
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_EQ(r.Size(), XpSize(10, 20));
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_TRUE(XpRect().IsEmpty());
    EXPECT_TRUE(XpRect(0, 0, 10, 0).IsEmpty());
    // A negative width counts as empty too: 4 - 5 = -1.
    EXPECT_TRUE(XpRect(5, 0, 4, 10).IsEmpty());

    const XpRect box(0, 0, 10, 10);
    EXPECT_FALSE(box.Contains(XpPoint(10, 5)));
    EXPECT_FALSE(box.Contains(XpPoint(5, 10)));
    EXPECT_TRUE(box.Contains(XpPoint(9, 9)));
    EXPECT_TRUE(box.Contains(XpPoint(0, 0)));
    EXPECT_FALSE(box.Contains(XpPoint(-1, 0)));

    // Both axes are reversed, so Normalize has to swap left with right and top with bottom
    // independently.
    XpRect inverted(10, 20, 0, 5);
    inverted.Normalize();
    EXPECT_EQ(inverted, XpRect(0, 5, 10, 20));

    XpRect moved = box;
    moved.Offset(3, -2);
    EXPECT_EQ(moved, XpRect(3, -2, 13, 8));
    moved.OffsetBy(XpPoint(-3, 2));
    EXPECT_EQ(moved, box);
    moved.Inflate(1, 2);
    EXPECT_EQ(moved, XpRect(-1, -2, 11, 12));
    // The four amounts go left, top, right, bottom, each pushing its edge outward: from (-1, -2,
    // 11, 12) to (-1-1, -2-2, 11+3, 12+4).
    moved.InflateEdges(1, 2, 3, 4);
    EXPECT_EQ(moved, XpRect(-2, -4, 14, 16));
    moved.SetEmpty();
    EXPECT_EQ(moved, XpRect());
    EXPECT_NE(XpPoint(1, 2), XpPoint(1, 3));
}

TEST(XpRectTest, IntersectUniteIntersects)
{
    // When overlaps is false the intersection must be all zeros, not merely some empty rectangle.
    struct Case {
        XpRect a, b;
        XpRect intersection;
        bool overlaps;
        XpRect bounds;
        bool unitedNonEmpty;
    };
    const Case cases[] = {
        // Touching edges do not overlap.
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, false, {0, 0, 20, 10}, true},
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, true, {0, 0, 15, 15}, true},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true, {0, 0, 10, 10}, true},
        // An empty rectangle is ignored by Unite, wherever it lies.
        {{-7, -7, -7, 3}, {5, 5, 8, 8}, {0, 0, 0, 0}, false, {5, 5, 8, 8}, true},
        {{5, 5, 8, 8}, {}, {0, 0, 0, 0}, false, {5, 5, 8, 8}, true},
        {{}, {3, 3, 1, 1}, {0, 0, 0, 0}, false, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
        // Starts with a non-empty value, so a call that returned false without resetting the
        // result would be caught.
        XpRect r(1, 2, 3, 4);
        EXPECT_EQ(r.Intersect(c.a, c.b), c.overlaps);
        EXPECT_EQ(r, c.intersection);
        EXPECT_EQ(XpRect::Intersects(c.a, c.b), c.overlaps);
        EXPECT_EQ(c.a.Intersects(c.b), c.overlaps);
        XpRect u(1, 2, 3, 4);
        EXPECT_EQ(u.Unite(c.a, c.b), c.unitedNonEmpty);
        EXPECT_EQ(u, c.bounds);
    }
}

TEST(XpRectTest, FitAndFillSizes)
{
    // Fit is the largest size of the same proportions inside W x H, fill the smallest that covers
    // it. Quotients are truncated: 400x300 in 100x100 fits as 100 x (300*100/400 = 75) and fills
    // as (400*100/300 = 133) x 100.
    struct Case {
        int32_t w, h, W, H;
        int32_t fitW, fitH, fillW, fillH;
    };
    // Rows with a zero side pin exact results that are not symmetric: 0x300 fits as 0x100, but
    // 400x0 fits as 0x0. In the last row the fill height is 2000000000 * 2000000000 / 1, which
    // still fits 64 bits before it is limited to INT32_MAX.
    const Case cases[] = {
        {400, 300, 100, 100, 100, 75, 133, 100},
        {300, 400, 100, 100, 75, 100, 100, 133},
        {200, 100, 400, 200, 400, 200, 400, 200},
        {0, 300, 100, 100, 0, 100, 0, 0},
        {400, 0, 100, 100, 0, 0, 0, 0},
        {400, 300, 100, 0, 0, 0, 0, 0},
        {0, 300, 0, 100, 0, 0, 0, 100},
        // Products beyond 32 bits (sizes above 46,341 pixels).
        {100000, 50000, 60000, 60000, 60000, 30000, 120000, 60000},
        {60000, 90000, 50000, 50000, 33333, 50000, 50000, 75000},
        // A quotient beyond 32 bits saturates instead of wrapping.
        {1, 2000000000, 2000000000, 1, 0, 1, 2000000000, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << 'x' << c.h << " in " << c.W << 'x' << c.H);
        int32_t w = -1, h = -1;
        xpFitSize(c.w, c.h, c.W, c.H, w, h);
        EXPECT_EQ(XpSize(w, h), XpSize(c.fitW, c.fitH));
        w = h = -1;
        xpFillSize(c.w, c.h, c.W, c.H, w, h);
        EXPECT_EQ(XpSize(w, h), XpSize(c.fillW, c.fillH));
    }
}

TEST(XpRectTest, FitIntoAndFillIntoCentre)
{
    // The fitted size is 100x75; the spare height of 25 is halved to 12, giving top 12 and bottom
    // 12 + 75 = 87.
    XpRect r(0, 0, 400, 300);
    r.FitInto(XpRect(0, 0, 100, 100));
    EXPECT_EQ(r, XpRect(0, 12, 100, 87));

    // Only the size of the old rectangle matters, not its position; the target's origin is added
    // to the centring offset, 20 + 12 = 32.
    r = XpRect(7, 7, 407, 307);
    r.FitInto(XpRect(10, 20, 110, 120));
    EXPECT_EQ(r, XpRect(10, 32, 110, 107));

    // Halves of a negative difference are truncated toward zero.
    r = XpRect(0, 0, 400, 300);
    // The filled width is 133, so the offset is (100 - 133) / 2 = -16 and the right edge -16 + 133
    // = 117. Rounding down would give -17 and 116.
    r.FillInto(XpRect(0, 0, 100, 100));
    EXPECT_EQ(r, XpRect(-16, 0, 117, 100));

    r = XpRect(0, 0, 100000, 50000);
    r.FitInto(XpRect(0, 0, 60000, 60000));
    EXPECT_EQ(r, XpRect(0, 15000, 60000, 45000));
}

TEST(XpRectTest, RotateAndRotateBack)
{
    // One turn is a quarter turn counterclockwise: the new top is frame width minus old right, 100
    // - 30 = 70, and the new left is the old top, 5. Turns count modulo 4, so 5 acts as 1 and -1
    // as 3.
    const XpRect r(10, 5, 30, 15);
    struct Case {
        int turns;
        XpRect expected;
    };
    // Frame 100 wide, 50 high.
    const Case cases[] = {
        {0, {10, 5, 30, 15}},
        {1, {5, 70, 15, 90}},
        {2, {70, 35, 90, 45}},
        {3, {35, 10, 45, 30}},
        {5, {5, 70, 15, 90}},
        {-1, {35, 10, 45, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        XpRect t = r;
        t.Rotate(c.turns, 100, 50);
        EXPECT_EQ(t, c.expected);
        EXPECT_EQ(t.Width() * t.Height(), r.Width() * r.Height());
        // Back with the size of the turned frame.
        const bool odd = (c.turns & 1) != 0;
        t.RotateBack(c.turns, odd ? 50 : 100, odd ? 100 : 50);
        EXPECT_EQ(t, r);
    }
}

TEST(XpColorTest, ColorRefAndComponents)
{
    EXPECT_EQ(XpColor(), XpColor(0, 0, 0, 255));

    // Red sits in the lowest byte, then green, then blue; alpha is not part of the value and
    // becomes 255.
    const XpColor c(0x00332211u);
    EXPECT_EQ(c, XpColor(0x11, 0x22, 0x33, 255));
    EXPECT_EQ(c.ToColorRef(), 0x00332211u);
    // The high byte of a colour value is ignored; components keep their low 8 bits.
    EXPECT_EQ(XpColor(0xFF332211u), c);
    EXPECT_EQ(XpColor(0x111, -1, 0x33, 7).ToColorRef(), 0x0033FF11u);

    XpColor s;
    // The integer setters keep the low 8 bits: 300 - 256 = 44, -1 becomes 255 and 256 becomes 0.
    // The constructor stores components unmasked, which the arithmetic tests rely on.
    s.SetRed(300);
    s.SetGreen(-1);
    s.SetBlue(255);
    s.SetAlpha(256);
    EXPECT_EQ(s, XpColor(44, 255, 255, 0));

    EXPECT_EQ(XpColor(255, 0, 51, 255).GetRedFloat(), 1.0f);
    EXPECT_EQ(XpColor(255, 0, 51, 255).GetGreenFloat(), 0.0f);
    EXPECT_NEAR(XpColor(255, 0, 51, 255).GetBlueFloat(), 0.2f, 1e-6f);
}

TEST(XpColorTest, IntegerArithmeticServesBlending)
{
    // Blending needs intermediate values that are negative or above 255. The steps below build (a
    // - b) * weight / 256 + b, with weight 128 for an even mix.
    const XpColor a(200, 100, 50, 255), b(100, 100, 100, 255);
    EXPECT_EQ(a + b, XpColor(300, 200, 150, 510));  // no clamping
    EXPECT_EQ(a - b, XpColor(100, 0, -50, 0));
    EXPECT_EQ((a - b) * 128 >> 8, XpColor(50, 0, -25, 0));  // arithmetic shift
    // The parentheses around the shift are needed because + binds tighter than >>.
    EXPECT_EQ(((a - b) * 128 >> 8) + b, XpColor(150, 100, 75, 255));
    EXPECT_EQ(XpColor(-7, 7, 9, 255) / 2, XpColor(-3, 3, 4, 127));
    // Division by zero returns the colour unchanged instead of trapping.
    EXPECT_EQ(a / 0, a);
    EXPECT_EQ(XpColor(1, 2, 3, 4) << 33, XpColor(2, 4, 6, 8));  // count & 31
    EXPECT_EQ(XpColor(-8, 8, 16, 32) >> 35, XpColor(-1, 1, 2, 4));

    // Step by step: (2, 3, 4, 5), (2, 3, 4, 4), (6, 9, 12, 12), then halved to (3, 4, 6, 6), where
    // 9 / 2 loses its remainder. The two shifts cancel out.
    XpColor c(1, 2, 3, 4);
    c += XpColor(1, 1, 1, 1);
    c -= XpColor(0, 0, 0, 1);
    c *= 3;
    c /= 2;
    c <<= 1;
    c >>= 1;
    EXPECT_EQ(c, XpColor(3, 4, 6, 6));
    // Overflowing sums wrap instead of trapping.
    EXPECT_EQ((XpColor(INT32_MAX, 0, 0, 0) + XpColor(1, 0, 0, 0)).GetRed(), INT32_MIN);
}

// Real conversions follow the thread's rounding: truncation by default,
// nearest (ties to even) inside a guard.
TEST(XpColorTest, RealConversionsFollowTheRoundingMode)
{
    struct Expect {
        int32_t fromHalf, fromNegative, timesOneAndHalf, negTimesOneAndHalf, halved;
    };
    // The same calls run under both rounding modes, so any difference comes from the guard alone.
    // The exact values are 127.5, -2.55, 7.5, -7.5 and 127.5.
    auto measure = [] {
        XpColor c;
        c.SetRed(0.5f);
        c.SetGreen(-0.01f);  // -2.55
        Expect e;
        e.fromHalf = c.GetRed();
        e.fromNegative = c.GetGreen();
        e.timesOneAndHalf = (XpColor(5, 0, 0, 0) * 1.5f).GetRed();
        e.negTimesOneAndHalf = (XpColor(-5, 0, 0, 0) * 1.5f).GetRed();
        e.halved = (XpColor(255, 0, 0, 0) / 2.0f).GetRed();
        return e;
    };

    const Expect byDefault = measure();
    EXPECT_EQ(byDefault.fromHalf, 127);
    EXPECT_EQ(byDefault.fromNegative, -2);
    EXPECT_EQ(byDefault.timesOneAndHalf, 7);
    EXPECT_EQ(byDefault.negTimesOneAndHalf, -7);
    EXPECT_EQ(byDefault.halved, 127);

    {
        // The ties go to the even neighbour: 127.5 to 128, 7.5 to 8, -7.5 to -8. The guard must
        // stay in this inner block, because its end restores truncation, which the check after the
        // block confirms.
        XpFpuRoundingGuard nearest;
        const Expect guarded = measure();
        EXPECT_EQ(guarded.fromHalf, 128);
        EXPECT_EQ(guarded.fromNegative, -3);
        EXPECT_EQ(guarded.timesOneAndHalf, 8);
        EXPECT_EQ(guarded.negTimesOneAndHalf, -8);
        EXPECT_EQ(guarded.halved, 128);
    }
    EXPECT_EQ(measure().fromHalf, 127);

    // Out-of-range and NaN results give the FPU's integer-indefinite value.
    XpColor c;
    c.SetRed(std::numeric_limits<float>::quiet_NaN());
    c.SetGreen(1e30f);
    EXPECT_EQ(c.GetRed(), INT32_MIN);
    EXPECT_EQ(c.GetGreen(), INT32_MIN);
    EXPECT_EQ(XpColor(3, 3, 3, 3) / 0.0f, XpColor(3, 3, 3, 3));
}

TEST(XpGeoPositionTest, ValidityAndAreas)
{
    // The default 1000 lies outside both coordinate ranges, so an unset position is invalid
    // without a separate flag.
    const XpGeoPosition unset;
    EXPECT_EQ(unset.latitude, 1000.0);
    EXPECT_EQ(unset.longitude, 1000.0);
    EXPECT_FALSE(unset.IsValid());

    const XpGeoPosition tokyo(35.0, 139.0);
    EXPECT_TRUE(tokyo.IsValid());
    // The bounds go maximum latitude, minimum latitude, maximum longitude, minimum longitude.
    EXPECT_TRUE(tokyo.IsInside(40, 30, 140, 130));
    EXPECT_FALSE(tokyo.IsInside(34, 30, 140, 130));
    EXPECT_TRUE(tokyo.IsInside(35, 35, 139, 139));  // bounds are inclusive

    EXPECT_TRUE(XpGeoPosition(-90.0, 180.0).IsValid());
    EXPECT_FALSE(XpGeoPosition(90.5, 0.0).IsValid());
    EXPECT_FALSE(XpGeoPosition(0.0, -180.5).IsValid());

    const double nan = std::nan("");
    // Comparisons with NaN are false, so the range checks must be phrased to reject it rather than
    // let it pass.
    EXPECT_FALSE(XpGeoPosition(nan, 0.0).IsValid());
    EXPECT_FALSE(XpGeoPosition(0.0, nan).IsInside(90, -90, 180, -180));

    EXPECT_EQ(tokyo, XpGeoPosition(35.0, 139.0));
    // Equality is exact, without a tolerance; NaN therefore differs even from itself.
    EXPECT_NE(tokyo, XpGeoPosition(35.0, 139.0000001));
    EXPECT_NE(XpGeoPosition(nan, 0.0), XpGeoPosition(nan, 0.0));
}

} // namespace

} // namespace xp_geometry_test
