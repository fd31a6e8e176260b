#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/tables/ColorAdjustmentBuilder.h"
#include "engine/tables/HueSaturationBuilders.h"
#include "engine/tables/HueSaturationTable.h"
#include "engine/tables/Lut3D.h"
#include "engine/tables/YcComp3DLut.h"
#include "fixtures/raw/RawCameraData.h"
#include "records/ColorConversion.h"

namespace color_adjustment_builder_test {

using namespace vize_moriva;

namespace {

constexpr double kTurn = 6.283185307179586;

// The angle of (u, v) in turns, 0..1.
double turnsOf(int32_t u, int32_t v)
{
    double a = std::atan2(double(v), double(u)) / kTurn;
    return a < 0 ? a + 1 : a;
}

// The signed difference of two angles in turns, -0.5..0.5.
double turnDifference(double a, double b)
{
    double d = a - b;
    return d - std::round(d);
}

YccColor working(int32_t type, int32_t y, int32_t u, int32_t v)
{
    YccColor out;
    convertYccColorToWorking(type, YccColor{static_cast<int16_t>(y), static_cast<int16_t>(u), static_cast<int16_t>(v)},
                             out);
    return out;
}

class ColorAdjustmentBuilderTest : public ::testing::Test {
protected:
    ColorAdjustmentBuilderTest()
    {
        beginning.allocate(33, 33, 33);
        beginning.buildAxisTables(1.5);
        beginning.prepareIdentity();
        main.allocate(33, 33, 33);
        main.buildAxisTables(1.5);
        plane.allocate(129, 129);
        plane.initCoordinates();
        // Above 256 the plane is not read.
        builder.setModelClass(300);
    }

    // Every node of the main table against the expected colour before the
    // working-space conversion.
    template <class Expected>
    void expectNodes(int32_t type, Expected expected)
    {
        for (int32_t i = 0; i < 33; i += 4)
            for (int32_t j = 0; j < 33; ++j)
                for (int32_t k = 0; k < 33; ++k) {
                    const YccColor in = beginning.getNode(i, j, k);
                    int32_t y = in.y, u = in.ry, v = in.by;
                    expected(y, u, v);
                    const YccColor want = working(type, y, u, v);
                    const YccColor got = main.getNode(i, j, k);
                    ASSERT_EQ(got.y, want.y) << i << ' ' << j << ' ' << k;
                    ASSERT_EQ(got.ry, want.ry) << i << ' ' << j << ' ' << k;
                    ASSERT_EQ(got.by, want.by) << i << ' ' << j << ' ' << k;
                }
    }

    Lut3D beginning{"beggining 3D-LUT", 115, 115};
    Lut3D main{"main 3D-LUT", 115, 119};
    HueSaturationTable plane;
    ColorAdjustmentBuilder builder;
};

TEST_F(ColorAdjustmentBuilderTest, SaturationScalesDifferencesFromNoneToDoubleWithClamping)
{
    builder.setSaturation(-100);
    EXPECT_EQ(builder.saturationGain(), 0);
    ASSERT_EQ(builder.build(main, beginning, plane, nullptr), 0);
    expectNodes(1, [](int32_t&, int32_t& u, int32_t& v) { u = v = 0; });

    builder.setSaturation(100);
    EXPECT_EQ(builder.saturationGain(), 2048);
    ASSERT_EQ(builder.build(main, beginning, plane, nullptr), 0);
    expectNodes(1, [](int32_t&, int32_t& u, int32_t& v) {
        u = std::clamp(2 * u, -32768, 32767);
        v = std::clamp(2 * v, -32768, 32767);
    });
}

TEST_F(ColorAdjustmentBuilderTest, NeutralSettingsConvertTheBeginningColours)
{
    // Hue 0 skips the rotation: nothing but the conversion, here of the
    // wide type for colour-mode parameter 1.
    builder.setColorModeParameter(1);
    ASSERT_EQ(builder.build(main, beginning, plane, nullptr), 0);
    expectNodes(2, [](int32_t&, int32_t&, int32_t&) {});
}

TEST_F(ColorAdjustmentBuilderTest, HueTurnsByWholeStepsOfATurn)
{
    struct Case {
        int32_t hue;
        double turns;
    };
    for (const Case c : {Case{1, -2.0 / 1024}, Case{-1, 1.0 / 1024}, Case{10, -20.0 / 1024}, Case{-64, 64.0 / 1024}}) {
        for (auto [u0, v0] : {std::pair{8000, 3000}, {-5000, 9000}, {0, -12000}, {7000, 7000}}) {
            int32_t u = u0, v = v0;
            ColorAdjustmentBuilder::rotateHue(c.hue, u, v);
            // The angle is first cut down to whole steps, so it lands up to
            // one step short of the exact turn; the radius stays.
            const double turned = turnDifference(turnsOf(u, v), turnsOf(u0, v0));
            EXPECT_LE(turned, c.turns + 1e-4) << c.hue;
            EXPECT_GE(turned, c.turns - 1.0 / 1024 - 1e-4) << c.hue;
            EXPECT_NEAR(std::hypot(u, v), std::hypot(u0, v0), 2.0) << c.hue;
        }
    }
    // Every result lies on the grid of 1/1024 turns (up to the truncation of
    // the coordinates, 1/8192 of a radian at this radius).
    for (auto [u0, v0] : {std::pair{8000, 3000}, {-5000, 6000}, {300, -8100}}) {
        int32_t u = u0, v = v0;
        ColorAdjustmentBuilder::rotateHue(3, u, v);
        const double steps = turnsOf(u, v) * 1024;
        EXPECT_NEAR(steps, std::round(steps), 0.05) << u0 << ' ' << v0;
    }
}

TEST_F(ColorAdjustmentBuilderTest, NegativeDifferenceAxisCountsAsAngleZeroMirrored)
{
    // v = 0 and u < 0: angle 0 turned by phi, then mirrored, ends at pi - phi
    // where (-u, -1) just beside it ends at pi + phi.
    int32_t u = -8192, v = 0;
    ColorAdjustmentBuilder::rotateHue(1, u, v);
    EXPECT_NEAR(turnDifference(turnsOf(u, v), 0.5), 2.0 / 1024, 1e-4);
    int32_t u2 = -8192, v2 = -1;
    ColorAdjustmentBuilder::rotateHue(1, u2, v2);
    EXPECT_LT(turnDifference(turnsOf(u2, v2), 0.5), 0.0);
}

TEST_F(ColorAdjustmentBuilderTest, HuePlaneIsReadUpToModelClass256AndCompensationOnlyWithHueTurn)
{
    // A plane that halves every colour difference.
    for (int32_t i = 0; i < 129; ++i)
        for (int32_t j = 0; j < 129; ++j) {
            const HueSaturationTable::Target t = plane.cell(i, j);
            const uint32_t packed = uint16_t(t.u / 2) | uint32_t(uint16_t(t.v / 2)) << 16;
            plane.setCell(i, j, static_cast<int32_t>(packed), 1024);
        }
    builder.setModelClass(256);
    ASSERT_EQ(builder.build(main, beginning, plane, nullptr), 0);
    const YccColor in = beginning.getNode(20, 24, 10);
    const HueSaturationTable::Target moved = plane.lookup(in.ry, in.by);
    const YccColor want = working(1, in.y, moved.u, moved.v);
    EXPECT_EQ(main.getNode(20, 24, 10).ry, want.ry);
    EXPECT_EQ(main.getNode(20, 24, 10).by, want.by);

    // With the hue-turn flag the YcComp table is required and applied.
    builder.setModelClass(300);
    builder.setHueTurnBlock(1);
    EXPECT_EQ(builder.build(main, beginning, plane, nullptr), 2);
    const YcComp3DLut& comp = ycCompInstance(0);
    ASSERT_EQ(builder.build(main, beginning, plane, &comp), 0);
    int16_t c0 = in.y, c1 = in.ry, c2 = in.by;
    comp.lookup(&c0, &c1, &c2, 1);
    const YccColor compensated = working(1, c0, c1, c2);
    EXPECT_EQ(main.getNode(20, 24, 10).ry, compensated.ry);
    EXPECT_EQ(main.getNode(20, 24, 10).by, compensated.by);
}

TEST_F(ColorAdjustmentBuilderTest, NodesKeptFromAnEarlierBuildAreTheNodesOfAFreshBuild)
{
    // The main table's nodes as a build computes them, with nothing kept.
    const auto built = [&] {
        ColorAdjustmentBuilder::clearSharedNodes();
        EXPECT_EQ(builder.build(main, beginning, plane, nullptr), 0);
        return std::vector<int16_t>(main.nodeData(), main.nodeData() + main.nodeValueCount());
    };
    // ... and as a build makes them when earlier builds may have left theirs.
    const auto taken = [&] {
        EXPECT_EQ(builder.build(main, beginning, plane, nullptr), 0);
        EXPECT_TRUE(main.isReady());
        return std::vector<int16_t>(main.nodeData(), main.nodeData() + main.nodeValueCount());
    };

    builder.setSaturation(30);
    const std::vector<int16_t> first = built();
    EXPECT_EQ(taken(), first);

    // Every input the nodes depend on makes other nodes, never the kept ones.
    builder.setSaturation(31);
    const std::vector<int16_t> saturated = built();
    EXPECT_NE(saturated, first);
    builder.setSaturation(30);
    EXPECT_EQ(taken(), first);
    builder.setSaturation(31);
    EXPECT_EQ(taken(), saturated);
    builder.setSaturation(30);

    const YccColor node = beginning.getNode(7, 20, 11);
    beginning.setNode(7, 20, 11, node.y, static_cast<int16_t>(node.ry + 900), node.by);
    EXPECT_EQ(taken(), built());
    EXPECT_NE(taken(), first);
    beginning.setNode(7, 20, 11, node.y, node.ry, node.by);
    EXPECT_EQ(taken(), first);

    // The plane counts only where it is read: up to model class 256.
    const HueSaturationTable::Target cell = plane.cell(64, 70);
    plane.setCell(64, 70, static_cast<int32_t>(uint16_t(cell.u / 2) | uint32_t(uint16_t(cell.v / 2)) << 16), 1024);
    EXPECT_EQ(taken(), first);
    builder.setModelClass(256);
    const std::vector<int16_t> halved = built();
    plane.setCell(64, 70, static_cast<int32_t>(uint16_t(cell.u) | uint32_t(uint16_t(cell.v)) << 16), 1024);
    const std::vector<int16_t> identityPlane = built();
    EXPECT_NE(halved, identityPlane);
    plane.setCell(64, 70, static_cast<int32_t>(uint16_t(cell.u / 2) | uint32_t(uint16_t(cell.v / 2)) << 16), 1024);
    EXPECT_EQ(taken(), halved);

    // The compression tables count with the hue-turn flag.
    builder.setModelClass(300);
    builder.setHueTurnBlock(1);
    ColorAdjustmentBuilder::clearSharedNodes();
    ASSERT_EQ(builder.build(main, beginning, plane, &ycCompInstance(0)), 0);
    const std::vector<int16_t> variant0(main.nodeData(), main.nodeData() + main.nodeValueCount());
    ASSERT_EQ(builder.build(main, beginning, plane, &ycCompInstance(1)), 0);
    const std::vector<int16_t> variant1(main.nodeData(), main.nodeData() + main.nodeValueCount());
    ColorAdjustmentBuilder::clearSharedNodes();
    ASSERT_EQ(builder.build(main, beginning, plane, &ycCompInstance(1)), 0);
    EXPECT_EQ(std::vector<int16_t>(main.nodeData(), main.nodeData() + main.nodeValueCount()), variant1);
    ASSERT_EQ(builder.build(main, beginning, plane, &ycCompInstance(0)), 0);
    EXPECT_EQ(std::vector<int16_t>(main.nodeData(), main.nodeData() + main.nodeValueCount()), variant0);
}

class OlderHueSatBuilderTest : public ::testing::Test {
protected:
    OlderHueSatBuilderTest()
    {
        for (int32_t b = 0; b < 6; ++b)
            for (int32_t x = 0; x < 8; ++x)
                blocks[b][x] = static_cast<int16_t>(100 * b + x);
        builder.setParameterBlocks(blocks, w13, w1, 0);
        regions[0] = 1;
        builder.setRegionParameters(regions);
        table.allocate(129, 129);
    }

    // K that passes the mixed differences straight: no cross terms, unit
    // gains.
    void useStraightCoefficients()
    {
        for (int32_t b = 0; b < 6; ++b)
            for (int32_t x = 0; x < 8; ++x)
                blocks[b][x] = b == 0 ? (x < 4 ? 0 : 1024) : 0;
        builder.setParameterBlocks(blocks, w13, w1, 1);
        builder.setWhiteBalanceMode(1);
    }

    int16_t blocks[6][8] = {};
    int16_t w13[4] = {1024, 0, 0, 512};
    int16_t w1[4] = {0, 512, 0, 0};
    int16_t regions[22] = {};
    OlderCameraHueSatBuilder builder;
    HueSaturationTable table;
};

TEST_F(OlderHueSatBuilderTest, WhiteBalanceModeChoosesTheCoefficientBlock)
{
    // Block b holds 100 b + x.
    struct Case {
        int32_t mode;
        uint8_t asShot;
        int32_t k3; // expected K[3]
    };
    for (const Case c : {Case{1, 1, 3}, Case{1, 0, 103 + ((512 * 303) >> 10)},
                         Case{13, 0, 103 + ((1024 * 203 + 512 * 503) >> 10)}, Case{11, 0, 103 + 203},
                         Case{12, 0, 103 + 503}, Case{7, 0, 103 + 403}, Case{10, 0, 103 + 403}, Case{0, 0, 103 + 303},
                         Case{3, 1, 103 + 303}, Case{-4, 0, 103 + 303}, Case{14, 0, 103 + 303}}) {
        builder.setParameterBlocks(blocks, w13, w1, c.asShot);
        builder.setWhiteBalanceMode(c.mode);
        builder.computeCoefficients();
        EXPECT_EQ(builder.coefficients()[3], c.k3) << c.mode << ' ' << int(c.asShot);
    }
    // As shot: P0 unchanged, whatever the other blocks hold.
    builder.setParameterBlocks(blocks, w13, w1, 1);
    builder.setWhiteBalanceMode(1);
    builder.computeCoefficients();
    EXPECT_TRUE(std::equal(blocks[0], blocks[0] + 8, builder.coefficients()));
}

TEST_F(OlderHueSatBuilderTest, RegionsOffLeavesTheMixedChroma)
{
    builder.setWhiteBalanceMode(0);
    ASSERT_EQ(builder.build(table, 1), 0);
    HueSaturationTable identity;
    identity.allocate(129, 129);
    identity.initCoordinates();
    for (auto [i, j] : {std::pair{0, 0}, {64, 64}, {10, 100}, {128, 3}, {77, 41}}) {
        const HueSaturationTable::Target in = identity.cell(i, j);
        int32_t u, v;
        builder.mixChroma(in.u, in.v, 1, u, v);
        EXPECT_EQ(table.cell(i, j).u, u) << i << ' ' << j;
        EXPECT_EQ(table.cell(i, j).v, v) << i << ' ' << j;
        EXPECT_EQ(table.cell(i, j).gain, 0);
    }
}

TEST_F(OlderHueSatBuilderTest, RegionStrengthZeroPullsNothing)
{
    regions[0] = 0;
    regions[3] = regions[4] = regions[5] = 1024; // radial gains 1.0
    for (int32_t q = 0; q < 4; ++q) {
        regions[6 + q] = 0;     // strength
        regions[10 + q] = 1024; // radius scale
        regions[14 + 2 * q] = 640;
        regions[15 + 2 * q] = 640;
    }
    builder.setRegionParameters(regions);
    // Near the centre (10, 10) in 8-bit chroma steps.
    const int32_t u = static_cast<int32_t>((1.401988 * 12) * 64), v = static_cast<int32_t>((1.771978 * 12) * 64);
    int32_t u2, v2;
    builder.pullTowardRegion(u, v, u2, v2);
    EXPECT_LE(std::abs(u2 - u), 2);
    EXPECT_LE(std::abs(v2 - v), 2);

    // Full strength: the colour lands on the centre.
    for (int32_t q = 0; q < 4; ++q)
        regions[6 + q] = 1024;
    builder.setRegionParameters(regions);
    builder.pullTowardRegion(u, v, u2, v2);
    EXPECT_NEAR(u2, (0.000037 * 10 + 1.401988 * 10) * 64, 1.0);
    EXPECT_NEAR(v2, (1.771978 * 10 + 0.000135 * 10) * 64, 1.0);
}

TEST_F(OlderHueSatBuilderTest, FlagZeroLimitsTheMixedChromaToEightBits)
{
    useStraightCoefficients();
    builder.computeCoefficients();
    // Strong red: the mixed red difference is far beyond 127.
    int32_t uFree, vFree, uLimited, vLimited;
    builder.mixChroma(8000, 0, 1, uFree, vFree);
    builder.mixChroma(8000, 0, 0, uLimited, vLimited);
    const double a = 8000 / 64.0;
    const double p = 1.509332 * a, q = 0.509332 * a;
    EXPECT_EQ(uFree, static_cast<int32_t>((1.401988 * p + 0.000037 * q) * 64));
    // The red mix is cut to 127; the blue one (q, about 64) is inside.
    EXPECT_EQ(uLimited, static_cast<int32_t>((1.401988 * 127 + 0.000037 * q) * 64));
    EXPECT_EQ(vLimited, static_cast<int32_t>((1.771978 * q + 0.000135 * 127) * 64));
    EXPECT_EQ(vFree, static_cast<int32_t>((1.771978 * q + 0.000135 * p) * 64));
    // Small colours are the same either way.
    builder.mixChroma(1000, -700, 1, uFree, vFree);
    builder.mixChroma(1000, -700, 0, uLimited, vLimited);
    EXPECT_EQ(uFree, uLimited);
    EXPECT_EQ(vFree, vLimited);
}

// The hue block reads the colour differences (R - Y, B - Y) as (R - G,
// B - G) and answers them as scaled differences: "no cross terms, unit
// gains" is not neutral but turns and roughly doubles every colour (the
// fixture camera's saturated, shifted colours), and zero gains drop every
// colour (its grey QM2 files). The test camera's neutral block keeps each
// colour within half a percent of its size.
TEST_F(OlderHueSatBuilderTest, TheNeutralBlockKeepsColoursWhereStraightCoefficientsMoveThem)
{
    const auto mixed = [this](const int16_t (&block)[8], int32_t u, int32_t v) {
        for (int32_t b = 0; b < 6; ++b)
            std::copy_n(b == 0 ? block : blocks[b], 8, blocks[b]);
        builder.setParameterBlocks(blocks, w13, w1, 1);
        builder.setWhiteBalanceMode(1);
        builder.computeCoefficients();
        int32_t uOut = 0, vOut = 0;
        builder.mixChroma(u, v, 1, uOut, vOut);
        return std::pair{uOut, vOut};
    };
    constexpr int16_t kStraight[8] = {0, 0, 0, 0, 1024, 1024, 1024, 1024};
    constexpr int16_t kNone[8] = {};
    for (auto [u, v] : {std::pair{3000, -2000}, {-2500, 1500}, {800, 2600}, {-1200, -3100}}) {
        SCOPED_TRACE(::testing::Message() << u << ", " << v);
        const auto [nu, nv] = mixed(xpfixtures::kNeutralHueBlock, u, v);
        EXPECT_NEAR(nu, u, 0.005 * std::hypot(u, v) + 1);
        EXPECT_NEAR(nv, v, 0.005 * std::hypot(u, v) + 1);
        const auto [su, sv] = mixed(kStraight, u, v);
        EXPECT_GT(std::hypot(su, sv), 1.5 * std::hypot(u, v));
        EXPECT_EQ(mixed(kNone, u, v), (std::pair{0, 0}));
    }
}

TEST(NewerHueSatBuilder, LeavesThePlaneAsItIs)
{
    HueSaturationTable table;
    table.allocate(129, 129);
    table.initCoordinates();
    NewerCameraHueSatBuilder builder;
    builder.setSizes(129, 129);
    EXPECT_EQ(builder.build(table), 0);
    EXPECT_EQ(table.cell(0, 0).u, -32768);
    EXPECT_EQ(table.cell(128, 128).v, 32767);
    EXPECT_EQ(table.cell(5, 5).gain, 1024);
}

} // namespace

} // namespace color_adjustment_builder_test
