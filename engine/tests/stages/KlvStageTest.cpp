/*
 * Checks the KLV stage at two levels: its static arithmetic helpers on hand-picked codes, and run
 * and apply on small red, green and blue planes. The fixture builds the processor's tables and
 * attaches the stage to that processor; a test that changes the record rebuilds the tables before
 * it calls apply. Plane tests compare the samples afterwards with a snapshot or with fixed values.
 * The tests expect run to obey the KLV switch and the cancel flag, and apply to map whatever the
 * switch says.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "StageProcessor.h"
#include "engine/core/EngineResult.h"
#include "engine/stages/KlvStage.h"

namespace klv_stage_test {

using namespace vize_moriva;

namespace {

struct Planes {
    PlaneBuffer red{"r"}, green{"g"}, blue{"b"};

    Planes(int32_t w, int32_t h)
    {
        for (PlaneBuffer* p : {&red, &green, &blue}) {
            // EXPECT, not ASSERT: gtest's fatal assertions return from the function, which a
            // constructor does not allow.
            EXPECT_EQ(p->allocate(w, h, 0), 0);
            p->clear();
        }
    }
    // Copies the three allocations end to end, red first, so a snapshot stays as it was when the
    // stage later writes to the planes.
    std::vector<int16_t> all() const
    {
        std::vector<int16_t> v;
        for (const PlaneBuffer* p : {&red, &green, &blue})
            v.insert(v.end(), p->allocation(), p->allocation() + p->sampleCount());
        return v;
    }
};

class KlvStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        processor.rebuildTables();
        stage.attach(&processor);
    }

    // Every sample of the three planes set to value.
    static void fill(Planes& p, int16_t value)
    {
        for (PlaneBuffer* plane : {&p.red, &p.green, &p.blue})
            plane->fill(value);
    }

    // Declared before the stage, so it is destroyed after the stage that is attached to it.
    StageProcessor processor;
    KlvStage stage;
};

TEST_F(KlvStageTest, RunLeavesThePlanesAloneWithKlvOffWhileApplyMapsAnyway)
{
    Planes p(64, 48);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> dist(0, 16383);
    for (PlaneBuffer* plane : {&p.red, &p.green, &p.blue})
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                *plane->pixel(x, y) = static_cast<int16_t>(dist(rng));
    const auto before = p.all();
    const InclusiveRect rect{0, 0, 63, 47};
    char cancel = 0;
    EXPECT_EQ(stage.run(RenderSettings{}, &cancel, rect, p.red, p.green, p.blue), 0);
    EXPECT_EQ(p.all(), before);

    processor.adjustment().userEnableKLV = 1;
    // With KLV on, a raised flag makes run return 0 with the planes untouched, so a result of 0
    // alone does not prove that anything was mapped.
    cancel = 1;
    EXPECT_EQ(stage.run(RenderSettings{}, &cancel, rect, p.red, p.green, p.blue), 0);
    EXPECT_EQ(p.all(), before);

    processor.adjustment().userEnableKLV = 0;
    // cancel is still 1 here: apply must change the planes despite both the flag and the switch.
    EXPECT_EQ(stage.apply(&cancel, rect, p.red, p.green, p.blue), 0);
    EXPECT_NE(p.all(), before);
}

TEST_F(KlvStageTest, LocalContrastVanishesForEqualCodesAndForUnitGainRatio)
{
    for (int32_t t : {0, 20000, KlvStage::kGreyCode, 52000, KlvStage::kWhiteCode, kKlvMaxCode}) {
        // m = o gives t = u: no local contrast term, whatever the gain.
        EXPECT_EQ(KlvStage::localContrast(t, t, 4096, 9000), t) << t;
        EXPECT_EQ(KlvStage::localContrast(t, t, 3000, 1000), t) << t;
        // lumaGain = curveSlope: k = 0.
        EXPECT_EQ(KlvStage::localContrast(t, 30000, 5000, 5000), t) << t;
    }
    // A gain above the slope moves t away from the target.
    EXPECT_GT(KlvStage::localContrast(40000, 30000, 4096, 8192), 40000);
    // A slope of 0 offers no gain ratio; the code must come back unchanged.
    EXPECT_EQ(KlvStage::localContrast(40000, 30000, 0, 8192), 40000);
}

TEST_F(KlvStageTest, CarryColourKeepsCodeDistancesAtUnitChromaGainAndLeavesBlackAlone)
{
    const int32_t codes[3] = {30000, 32000, 35000};
    int32_t out[3];
    // 4096 is unit gain: 30000 lies 2000 below the old luma 32000, so it lands at 38000, 2000
    // below the new luma 40000.
    KlvStage::carryColour(codes, 32000, 40000, 4096, out);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(out[k] - 40000, codes[k] - 32000);
    // An old luma of 0 returns the input codes, even with twice the unit gain.
    KlvStage::carryColour(codes, 0, 40000, 8192, out);
    EXPECT_EQ(out[0], codes[0]);
    EXPECT_EQ(out[2], codes[2]);
    // A gain above unity spreads the colours around the new luma.
    KlvStage::carryColour(codes, 32000, 40000, 8192, out);
    EXPECT_GT(out[2] - out[0], codes[2] - codes[0]);
}

TEST_F(KlvStageTest, BlackPixelsDecodeToOneAndMixByTheRaiseWeight)
{
    struct Case {
        uint16_t raiseMix;
        int16_t expected;
    };
    // The expected samples equal 2 * raiseMix / 256 rounded down: 255 gives 510 / 256 = 1, and 127
    // gives 254 / 256 = 0.
    for (const Case& c : {Case{256, 2}, Case{255, 1}, Case{128, 1}, Case{127, 0}, Case{0, 0}}) {
        processor.record().klvRaiseMix = c.raiseMix;
        processor.rebuildTables();
        Planes p(16, 12);
        fill(p, 0);
        EXPECT_EQ(stage.apply(nullptr, InclusiveRect{0, 0, 15, 11}, p.red, p.green, p.blue), 0);
        EXPECT_EQ(*p.red.pixel(3, 4), c.expected) << c.raiseMix;
        EXPECT_EQ(*p.blue.pixel(15, 11), c.expected) << c.raiseMix;
    }
}

TEST_F(KlvStageTest, ZeroMixesKeepTheInputUpToItsLowestBit)
{
    processor.record().klvRaiseMix = 0;
    processor.record().klvLowerMix = 0;
    processor.rebuildTables();
    Planes p(40, 30);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> dist(0, 32767);
    for (PlaneBuffer* plane : {&p.red, &p.green, &p.blue})
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                *plane->pixel(x, y) = static_cast<int16_t>(dist(rng));
    auto before = p.all();
    ASSERT_EQ(stage.apply(nullptr, InclusiveRect{0, 0, 39, 29}, p.red, p.green, p.blue), 0);
    // The samples are 0 to 32767, so clearing bit 0 rounds odd ones down: 32767 becomes 32766.
    for (auto& v : before)
        v = static_cast<int16_t>(v & ~1);
    EXPECT_EQ(p.all(), before);
}

TEST_F(KlvStageTest, BlockTargetsSitAtTheCentresSmoothedWithTheirNeighbours)
{
    uint16_t table[48];
    // The factor (i * 7) % 13 makes adjacent entries differ, so a wrong row or column shows in the
    // result; the largest entry is 30000 + 997 * 12 = 41964.
    for (int32_t i = 0; i < 48; ++i)
        table[i] = static_cast<uint16_t>(30000 + 997 * ((i * 7) % 13));
    auto t = [&](int32_t row, int32_t col) -> int32_t { return table[row * 8 + col]; };
    // Level 800 x 600: blocks 100 x 100, no offsets; block (3, 2) centred
    // at (350, 250).
    const int32_t got = KlvStage::blockTarget(350, 250, table, 8, 6, 100, 100, 0, 0);
    // Weights 1, 2, 1 along the row first, then down the column, each pass dropping its fraction.
    // Rows 1 to 3 give 38723, 36231 and 33738, and those give 36230; the table's own entry for the
    // block is 32991.
    auto m1 = [&](int32_t row) { return (t(row, 2) + 2 * t(row, 3) + t(row, 4)) / 4; };
    EXPECT_EQ(got, (m1(1) + 2 * m1(2) + m1(3)) / 4);
    EXPECT_NE(got, t(2, 3));

    // The top-left corner takes column and row -1 as 0.
    const int32_t corner = KlvStage::blockTarget(50, 50, table, 8, 6, 100, 100, 0, 0);
    auto m1Edge = [&](int32_t row) { return (t(row, 0) + 2 * t(row, 0) + t(row, 1)) / 4; };
    EXPECT_EQ(corner, (m1Edge(0) + 2 * m1Edge(0) + m1Edge(1)) / 4);
    // Outer half-blocks stay inside the table.
    for (int32_t x : {0, 799})
        for (int32_t y : {0, 599})
            EXPECT_GT(KlvStage::blockTarget(x, y, table, 8, 6, 100, 100, 0, 0), 0);
}

TEST_F(KlvStageTest, CurveLookupInterpolatesAndStopsAtTheCurvesEnd)
{
    std::vector<uint16_t> x(256), y(256);
    for (int32_t i = 0; i < 256; ++i) {
        x[i] = static_cast<uint16_t>(i * 200);
        // From i = 147 on the sum exceeds 65535 and the cast keeps its low 16 bits; y[255] is
        // 65003. The checks read y itself, so they hold either way.
        y[i] = static_cast<uint16_t>(1000 + 3 * i * i);
    }
    const KlvStage::Curve curve{x.data(), y.data(), 256};
    EXPECT_EQ(KlvStage::curveLookup(0, curve), 1000);
    EXPECT_EQ(KlvStage::curveLookup(2000, curve), y[10]);
    // 2100 is half-way between x[10] = 2000 and x[11] = 2200: (1300 + 1363) / 2 = 1331, the
    // fraction dropped.
    EXPECT_EQ(KlvStage::curveLookup(2100, curve), (y[10] + y[11]) / 2);
    EXPECT_EQ(KlvStage::curveLookup(51000, curve), y[255]);
    // Codes beyond the last x (51000) come from files: they must not reach
    // past the curve.
    EXPECT_EQ(KlvStage::curveLookup(kKlvMaxCode, curve), y[255]);
    // With every x at 0 no segment has a width to interpolate over; the code must pass through
    // unchanged.
    std::fill(x.begin(), x.end(), 0);
    EXPECT_EQ(KlvStage::curveLookup(1234, curve), 1234);
}

TEST_F(KlvStageTest, RefusesRectanglesOutsideThePlanes)
{
    Planes p(16, 12);
    fill(p, 500);
    const auto before = p.all();
    // Rectangles include their last column and row, so x1 = 16 is one past the end of a plane 16
    // wide.
    EXPECT_EQ(stage.apply(nullptr, InclusiveRect{0, 0, 16, 11}, p.red, p.green, p.blue), kEngineNotAvailable);
    EXPECT_EQ(stage.apply(nullptr, InclusiveRect{-1, 0, 3, 3}, p.red, p.green, p.blue), kEngineNotAvailable);
    EXPECT_EQ(p.all(), before);
    KlvStage detached;
    char cancel = 0;
    // The rectangle fits the planes, so this error comes from the absent processor and differs
    // from the one for a bad rectangle.
    EXPECT_EQ(detached.run(RenderSettings{}, &cancel, InclusiveRect{0, 0, 3, 3}, p.red, p.green, p.blue),
              kEngineCannotOpen);
}

} // namespace

} // namespace klv_stage_test
