#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/XpThread.h"
#include "engine/tables/YcComp3DLut.h"

namespace yc_comp3_d_lut_test {

using namespace vize_moriva;

namespace {

double hueOf(double cb, double cr)
{
    double h = std::atan2(cr, cb) * 57.29564553093965;
    if (h < 0.0)
        h += 360.0;
    return h == 360.0 ? 0.0 : h;
}

} // namespace

TEST(YcComp3DLut, GridAxesAndFixedNodes)
{
    const YcComp3DLut& lut = ycCompInstance(0);
    EXPECT_EQ(lut.name(), "ycComp 3D-LUT");
    EXPECT_EQ(lut.typeIn(), 115);
    EXPECT_EQ(lut.typeOut(), 119);
    EXPECT_EQ(lut.sizeY(), 33);
    EXPECT_TRUE(lut.isAllocated());

    const int32_t values[] = {0,     512,   1448,  2660,  4096,  5724,  7524,  9482, 11585,
                              13824, 16190, 18679, 21283, 23998, 26820, 29744, 32766};
    for (int32_t i = 16; i <= 32; ++i) {
        const int32_t position = i == 32 ? 32767 : (i - 16) * 2048;
        EXPECT_EQ(lut.axisValue(position), values[i - 16]) << i;
        if (i > 16) {
            EXPECT_EQ(lut.axisValue(-position), -values[i - 16]) << i;
        }
    }
    EXPECT_EQ(lut.axisValue(-32768), -32767); // A(0)
    EXPECT_EQ(lut.nodeColor(32, 16, 16).y, 16383 / 16384.0);

    struct Case {
        int32_t yi, ui, vi;
        int16_t y, ry, by;
    };
    const Case cases[] = {
        {0, 16, 16, -1, -1, -1}, // black: no chroma, nothing beyond the edge
        {0, 20, 16, -1, 0, 0},   // black with chroma: the edge has none
        {0, 0, 32, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.yi << ", " << c.ui << ", " << c.vi);
        const YccColor n = lut.getNode(c.yi, c.ui, c.vi);
        EXPECT_EQ(n.y, c.y);
        EXPECT_EQ(n.ry, c.ry);
        EXPECT_EQ(n.by, c.by);
    }
    // Greys keep their lightness less the 1 every node takes off; their
    // colour differences are 0 up to the matrices' last bits.
    EXPECT_EQ(lut.getNode(32, 16, 16).y, 16382); // white is 16383 / 16384
    EXPECT_EQ(lut.getNode(16, 16, 16).y, 8191);
    EXPECT_LE(std::abs(lut.getNode(32, 16, 16).ry), 1);
    EXPECT_LE(std::abs(lut.getNode(16, 16, 16).by), 1);
}

TEST(YcComp3DLut, CurvesHoldTheirSixDecimalValues)
{
    struct Case {
        int32_t i;
        double value;
    };
    const Case excess[] = {{0, 0.0},        {1, 0.003333},   {85, 0.283333},  {86, 0.283725},
                           {170, 0.316667}, {171, 0.316765}, {254, 0.324902}, {255, 0.325}};
    for (const Case& c : excess)
        EXPECT_EQ(YcComp3DLut::excessCurve(c.i), c.value) << "E[" << c.i << "]";
    const Case shift[] = {{0, 0.0}, {1, 0.093478}, {64, 0.49338}, {127, 0.648979}, {128, 0.65}, {255, 0.65}};
    for (const Case& c : shift)
        EXPECT_EQ(YcComp3DLut::shiftCurve(c.i), c.value) << "F[" << c.i << "]";
}

TEST(YcComp3DLut, CompressionSteps)
{
    // b = 2 and a chroma more than 1 + 254/255 times the edge chroma: the
    // end of the excess curve.
    EXPECT_DOUBLE_EQ(YcComp3DLut::chromaExpansion(1.0 + 254.0 / 255.0 + 1e-9, 2.0), 1.325);
    EXPECT_DOUBLE_EQ(YcComp3DLut::chromaExpansion(5.0, 2.0), 1.325);
    // Just beyond the edge the widening starts from nothing.
    EXPECT_NEAR(YcComp3DLut::chromaExpansion(1.0 + 1e-9, 2.0), 1.0, 1e-6);
    // Half way: x = 127.5 blends E[127] and E[128] equally.
    EXPECT_DOUBLE_EQ(YcComp3DLut::chromaExpansion(1.5, 2.0),
                     1.0 + 0.5 * YcComp3DLut::excessCurve(127) + 0.5 * YcComp3DLut::excessCurve(128));

    EXPECT_EQ(YcComp3DLut::lightnessShift(1.0), 0.65);  // at the cusp lightness
    EXPECT_EQ(YcComp3DLut::lightnessShift(0.0), 0.0);   // at the far end: lightness kept
    EXPECT_EQ(YcComp3DLut::lightnessShift(-0.5), 0.0);
    EXPECT_EQ(YcComp3DLut::lightnessShift(2.0), 0.65);
    // Below one half of a step F holds its lower entry, above it blends.
    EXPECT_DOUBLE_EQ(YcComp3DLut::lightnessShift(10.25 / 255.0), YcComp3DLut::shiftCurve(10));
    EXPECT_NEAR(YcComp3DLut::lightnessShift(10.75 / 255.0),
                0.25 * YcComp3DLut::shiftCurve(10) + 0.75 * YcComp3DLut::shiftCurve(11), 1e-12);
}

TEST(YcComp3DLut, ColoursInsideKeepTheirValuesOutsideKeepTheirHue)
{
    const YcComp3DLut& lut = ycCompInstance(0);
    const YcbcrColor inside = lut.ycCompColor(0.5, 0.01, -0.02);
    EXPECT_EQ(inside.y, 0.5);
    EXPECT_EQ(inside.cb, 0.01);
    EXPECT_EQ(inside.cr, -0.02);

    for (double hue = 2.5; hue < 360.0; hue += 17.0)
        for (double y : {0.1, 0.3, 0.5, 0.8, 0.95}) {
            SCOPED_TRACE(testing::Message() << "hue " << hue << ", y " << y);
            const double c = 0.6;
            const double angle = hue * 0.017453333333333335;
            const YcbcrColor out = lut.ycCompColor(y, c * std::cos(angle), c * std::sin(angle));
            const double chroma = std::hypot(out.cb, out.cr);
            EXPECT_LT(chroma, c);
            EXPECT_GT(chroma, 0.0);
            // The hue turns back through cosine and sine of degrees taken with
            // pi as 3.1416, which moves it by less than 0.002 degrees.
            EXPECT_NEAR(hueOf(out.cb, out.cr), hue, 0.002);
            EXPECT_GE(out.y, 0.0);
            EXPECT_LE(out.y, 1.0);
        }

    // At white the edge has no chroma: a coloured white becomes neutral.
    const YcbcrColor white = lut.ycCompColor(1.0, 0.2, 0.1);
    EXPECT_EQ(white.y, 1.0);
    EXPECT_EQ(white.cb, 0.0);
    EXPECT_EQ(white.cr, 0.0);
}

// A hue that comes out as 360 degrees is taken as 0: the result is the one
// at exactly 0 degrees, bit for bit, whatever the caller's rounding.
TEST(YcComp3DLut, HueOf360IsZero)
{
    const YcComp3DLut& lut = ycCompInstance(1);
    const YcbcrColor atZero = lut.ycCompColor(0.5, 0.5, 0.0);
    const YcbcrColor below = lut.ycCompColor(0.5, 0.5, -1e-300);
    EXPECT_LT(atZero.cb, 0.5); // compressed
    EXPECT_EQ(below.y, atZero.y);
    EXPECT_EQ(below.cb, atZero.cb);
    EXPECT_EQ(below.cr, atZero.cr);
    // A Cr of -0 with a negative Cb is 180 degrees, not -180.
    const YcbcrColor negativeZero = lut.ycCompColor(0.5, -0.5, -0.0);
    const YcbcrColor positiveZero = lut.ycCompColor(0.5, -0.5, 0.0);
    EXPECT_NEAR(negativeZero.cb, positiveZero.cb, 1e-6);
    EXPECT_NEAR(negativeZero.y, positiveZero.y, 1e-6);
}

// The two variants differ only in the cusp chroma of 30 to 325 degrees:
// hues from 330 up to 360 and from 0 to 25 give identical nodes.
TEST(YcComp3DLut, VariantsAgreeWhereTheirCuspsDo)
{
    const YcComp3DLut& v0 = ycCompInstance(0);
    const YcComp3DLut& v1 = ycCompInstance(1);
    EXPECT_EQ(v0.variant(), 0);
    EXPECT_EQ(v1.variant(), 1);
    EXPECT_EQ(&ycCompInstance(7), &v1);

    XpFpuRoundingGuard nearest; // the hues exactly as the build saw them
    int32_t same = 0, moved = 0, differ = 0;
    for (int32_t yi = 0; yi < 33; ++yi)
        for (int32_t ui = 0; ui < 33; ++ui)
            for (int32_t vi = 0; vi < 33; ++vi) {
                const YcbcrColor in = v0.nodeColor(yi, ui, vi);
                const double hue = hueOf(in.cb, in.cr);
                const YccColor a = v0.getNode(yi, ui, vi);
                const YccColor b = v1.getNode(yi, ui, vi);
                const bool equal = a.y == b.y && a.ry == b.ry && a.by == b.by;
                if (hue >= 330.0 || hue <= 25.0) {
                    ASSERT_TRUE(equal) << yi << ", " << ui << ", " << vi << " hue " << hue;
                    ++same;
                    const YccColor plain = {static_cast<int16_t>(in.y * 16384.0 - 1.0), 0, 0};
                    moved += a.y != plain.y;
                } else {
                    differ += !equal;
                }
            }
    EXPECT_GT(same, 3000);
    EXPECT_GT(moved, 1000); // many of them were compensated
    EXPECT_GT(differ, 1000);
}

// Built in a thread that rounds toward zero, a table equals the shared one,
// which the first of several threads asking at once built.
TEST(YcComp3DLut, BuiltOnceAndTheSameWhateverTheThreadsRounding)
{
    const YcComp3DLut* seen[4] = {};
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] {
            xpInitThreadEnvironment();
            seen[i] = &ycCompInstance(i & 1);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(seen[0], &ycCompInstance(0));
    EXPECT_EQ(seen[2], &ycCompInstance(0));
    EXPECT_EQ(seen[1], &ycCompInstance(1));
    EXPECT_EQ(initYcCompInstances(), 0);

    ASSERT_EQ(std::fegetround(), FE_TOWARDZERO);
    YcComp3DLut fresh(1);
    EXPECT_TRUE(fresh.equals(ycCompInstance(1)));
    EXPECT_FALSE(fresh.equals(ycCompInstance(0)));
}

// Through the lookup an in-gamut colour on a node passes unchanged (but for
// the 1 the nodes take off), and one far outside comes back much closer to
// grey.
TEST(YcComp3DLut, LookupCompensatesEngineColours)
{
    const YcComp3DLut& lut = ycCompInstance(0);
    int16_t y[2] = {8192, 8192}, ry[2] = {512, 30000}, by[2] = {-512, 0};
    lut.lookup(y, ry, by, 2);
    EXPECT_NEAR(y[0], 8191, 1);
    EXPECT_NEAR(ry[0], 511, 1);
    EXPECT_NEAR(by[0], -513, 1);
    EXPECT_LT(ry[1], 15000);
    EXPECT_GT(ry[1], 0);
}

} // namespace yc_comp3_d_lut_test
