#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "base/XpMemoryFile.h"
#include "engine/core/KernelForms.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/tables/Lut3D.h"

namespace lut3_d_test {

using namespace vize_moriva;

namespace {

constexpr int32_t kN = Lut3D::kNodesPerAxis;

// A table with its axes built (exponent 1.5) and the identity nodes.
void makeIdentity(Lut3D& lut)
{
    ASSERT_EQ(lut.allocate(kN, kN, kN), 0);
    lut.buildAxisTables(1.5);
    lut.prepareIdentity();
}

// Every node component set to value: lookups then answer the sum of their
// weights times value / 512.
void fillNodes(Lut3D& lut, int16_t value)
{
    for (int32_t u = 0; u < kN; ++u)
        for (int32_t v = 0; v < kN; ++v)
            for (int32_t y = 0; y < kN; ++y)
                lut.setNode(y, u, v, value, value, value);
    lut.buildLookupCells();
    lut.buildPlaneCells();
}

// A colour difference whose axis position lies at fraction f of cell i.
int16_t differenceAt(const Lut3D& lut, int32_t cell, int32_t fraction)
{
    const int32_t wanted = cell * 2048 + fraction - 32768;
    for (int32_t v = -32768; v <= 32767; ++v)
        if (lut.axisPosition(v) == wanted)
            return static_cast<int16_t>(v);
    ADD_FAILURE() << "no colour difference at position " << wanted;
    return 0;
}

YccColor lookupOne(const Lut3D& lut, int32_t y, int32_t r, int32_t b)
{
    int16_t c0 = static_cast<int16_t>(y), c1 = static_cast<int16_t>(r), c2 = static_cast<int16_t>(b);
    lut.lookup(&c0, &c1, &c2, 1);
    return YccColor{c0, c1, c2};
}

bool sameColour(const YccColor& a, const YccColor& b)
{
    return a.y == b.y && a.ry == b.ry && a.by == b.by;
}

struct Planes {
    PlaneBuffer ry, y, by;
    explicit Planes(int32_t w, int32_t h)
    {
        EXPECT_EQ(ry.allocate(w, h, 8), 0);
        EXPECT_EQ(y.allocate(w, h, 8), 0);
        EXPECT_EQ(by.allocate(w, h, 8), 0);
        ry.fill(0);
        y.fill(0);
        by.fill(0);
    }
    void set(int32_t x, int32_t row, int16_t luma, int16_t r, int16_t b)
    {
        *y.pixel(x, row) = luma;
        *ry.pixel(x, row) = r;
        *by.pixel(x, row) = b;
    }
};

std::vector<uint8_t> streamBytes(XpMemoryFile& file)
{
    const auto* p = static_cast<const uint8_t*>(file.GetBuffer());
    return std::vector<uint8_t>(p, p + file.GetSize());
}

} // namespace

// The axes are exact wherever the power is: the test thread rounds toward
// zero, which must not pull 27 (the position 288 to the power 1.5) down to 26.
TEST(Lut3D, AxisTablesRemapTheColourDifferences)
{
    ASSERT_EQ(std::fegetround(), FE_TOWARDZERO);
    Lut3D lut("main 3D-LUT", 115, 119);
    ASSERT_EQ(lut.allocate(kN, kN, kN), 0);
    lut.buildAxisTables(1.5);
    EXPECT_EQ(lut.axisValue(2048), 512);
    EXPECT_EQ(lut.axisPosition(2048), 5160);
    EXPECT_EQ(lut.axisValue(288), 27);
    EXPECT_EQ(lut.axisValue(800), 125);
    EXPECT_EQ(lut.axisValue(0), 0);
    EXPECT_EQ(lut.axisPosition(0), 0);
    EXPECT_EQ(lut.axisValue(32768), 32767);
    EXPECT_EQ(lut.axisPosition(32768), 32767);
    EXPECT_EQ(lut.axisValue(-32768), -32767);
    EXPECT_EQ(lut.axisPosition(-32768), -32767);
    for (int32_t v = 1; v <= 32768; ++v) {
        ASSERT_EQ(lut.axisValue(-v), -lut.axisValue(v)) << v;
        ASSERT_EQ(lut.axisPosition(-v), -lut.axisPosition(v)) << v;
        ASSERT_GE(lut.axisPosition(v), lut.axisPosition(v - 1)) << v;
    }
}

TEST(Lut3D, AllocateServesOnlyTheGridTheInterpolationKnows)
{
    Lut3D lut("main 3D-LUT", 115, 119);
    EXPECT_FALSE(lut.isAllocated());
    EXPECT_EQ(lut.allocate(17, 33, 33), 4);
    EXPECT_EQ(lut.allocate(33, 33, 65), 4);
    EXPECT_EQ(lut.allocate(-33, 33, 33), 4);
    EXPECT_FALSE(lut.isAllocated());
    EXPECT_EQ(lut.sizeY(), 0);
    EXPECT_EQ(lut.allocate(kN, kN, kN), 0);
    EXPECT_TRUE(lut.isAllocated());
    EXPECT_FALSE(lut.isReady());
    // A refused size leaves nothing behind, not the previous tables.
    EXPECT_EQ(lut.allocate(32, 32, 32), 4);
    EXPECT_FALSE(lut.isAllocated());
}

TEST(Lut3D, IdentityKeepsNodesAndLumaEnds)
{
    Lut3D lut("creative 3D-LUT", 115, 115);
    makeIdentity(lut);
    EXPECT_TRUE(lut.isReady());
    const YccColor first = lut.getNode(0, 0, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.ry, -32767);
    EXPECT_EQ(first.by, -32767);
    const YccColor last = lut.getNode(32, 32, 32);
    EXPECT_EQ(last.y, 16383);
    EXPECT_EQ(last.ry, 32766); // the axis value at position 32767
    EXPECT_EQ(last.by, 32766);
    EXPECT_EQ(lut.getNode(7, 16, 20).y, 7 * 512);
    EXPECT_EQ(lut.getNode(7, 16, 20).ry, 0);
    EXPECT_EQ(lut.getNode(7, 16, 20).by, 4096); // position 4 x 2048, a quarter to the power 1.5

    Planes planes(4, 2);
    planes.set(1, 1, 0, 0, 0);
    planes.set(2, 0, 16383, 0, 0);
    lut.applyToPlanes(0, 0, 0, 3, 1, &planes.ry, &planes.y, &planes.by);
    EXPECT_EQ(*planes.y.pixel(1, 1), 0);
    EXPECT_EQ(*planes.ry.pixel(1, 1), 0);
    EXPECT_EQ(*planes.by.pixel(1, 1), 0);
    // Luma 16383 lies in the last cell with fraction 511: (1 x 15872 + 511 x
    // 16383) >> 9.
    EXPECT_EQ(*planes.y.pixel(2, 0), 16382);

    // On a node the fractions are 0 and the node comes back unchanged.
    for (int32_t iy = 0; iy < 32; ++iy) {
        const YccColor c = lookupOne(lut, iy * 512, 0, 0);
        EXPECT_EQ(c.y, iy * 512);
        EXPECT_EQ(c.ry, 0);
        EXPECT_EQ(c.by, 0);
    }
    const YccColor top = lookupOne(lut, 16383, 0, 0);
    EXPECT_EQ(top.y, 16382);

    // Luma outside 0..16383 is read at the nearest end.
    EXPECT_EQ(lookupOne(lut, -300, 900, -900).y, lookupOne(lut, 0, 900, -900).y);
    EXPECT_EQ(lookupOne(lut, 32767, 900, -900).ry, lookupOne(lut, 16383, 900, -900).ry);
}

TEST(Lut3D, MostNegativeDifferenceFallsIntoTheFirstCell)
{
    Lut3D lut("main 3D-LUT", 115, 119);
    ASSERT_EQ(lut.allocate(kN, kN, kN), 0);
    lut.buildAxisTables(1.5);
    // Component 1 tells the R - Y node index, component 2 the B - Y one.
    for (int32_t u = 0; u < kN; ++u)
        for (int32_t v = 0; v < kN; ++v)
            for (int32_t y = 0; y < kN; ++y)
                lut.setNode(y, u, v, 0, static_cast<int16_t>(u * 512), static_cast<int16_t>(v * 512));
    lut.buildLookupCells();
    lut.buildPlaneCells();
    // -32768 reads the axis entry -32767: position 1 of cell 0, whose second
    // corner weighs nothing.
    const YccColor c = lookupOne(lut, 0, -32768, -32768);
    EXPECT_EQ(c.ry, 0);
    EXPECT_EQ(c.by, 0);
    // 32767 lies at position 32767, the far end of cell 31 (fraction 2047):
    // the corner (0, 1, 1) takes (2047 x ((512 x 2047) >> 3)) >> 19 = 511 of
    // the weight and node 32 gives (511 x 16384) >> 9.
    const YccColor d = lookupOne(lut, 0, 32767, 32767);
    EXPECT_EQ(d.ry, 16352);
    EXPECT_EQ(d.by, 16352);
}

TEST(Lut3D, WeightsOfTheTwoLookups)
{
    Lut3D lut("main 3D-LUT", 115, 119);
    ASSERT_EQ(lut.allocate(kN, kN, kN), 0);
    lut.buildAxisTables(1.5);
    fillNodes(lut, 512);

    // lookup: weights are not renormalised.
    struct Case {
        int32_t fy, fr, fb;
        int32_t sum;
    };
    const Case cases[] = {
        {256, 1024, 1024, 512}, // the centre of a cell
        {300, 1000, 1000, 506},
        {1, 1, 1, 510},
        {0, 0, 0, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fractions " << c.fy << ", " << c.fr << ", " << c.fb);
        const int16_t r = differenceAt(lut, 30, c.fr);
        const int16_t b = differenceAt(lut, 29, c.fb);
        const YccColor out = lookupOne(lut, 5 * 512 + c.fy, r, b);
        EXPECT_EQ(out.y, c.sum);
        EXPECT_EQ(out.ry, c.sum);
        EXPECT_EQ(out.by, c.sum);
    }

    // applyToPlanes: the first corner takes what the others leave, so the
    // weights sum to exactly 512 everywhere.
    Planes planes(64, 64);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> luma(0, 16383), difference(-32768, 32767);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            planes.set(x, y, static_cast<int16_t>(luma(random)), static_cast<int16_t>(difference(random)),
                       static_cast<int16_t>(difference(random)));
    planes.set(0, 0, 16383, -32768, 32767);
    lut.applyToPlanes(0, 0, 0, 63, 63, &planes.ry, &planes.y, &planes.by);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            ASSERT_EQ(*planes.y.pixel(x, y), 512) << x << ", " << y;
            ASSERT_EQ(*planes.ry.pixel(x, y), 512) << x << ", " << y;
            ASSERT_EQ(*planes.by.pixel(x, y), 512) << x << ", " << y;
        }
}

// The two cell layouts must carry the same corners: on the nodes' own
// values, both lookups agree up to their different weight rounding.
TEST(Lut3D, BothLookupsReadTheSameCorners)
{
    Lut3D lut("main 3D-LUT", 115, 119);
    ASSERT_EQ(lut.allocate(kN, kN, kN), 0);
    lut.buildAxisTables(1.5);
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> node(-8000, 8000);
    for (int32_t u = 0; u < kN; ++u)
        for (int32_t v = 0; v < kN; ++v)
            for (int32_t y = 0; y < kN; ++y)
                lut.setNode(y, u, v, static_cast<int16_t>(node(random)), static_cast<int16_t>(node(random)),
                            static_cast<int16_t>(node(random)));
    lut.buildLookupCells();
    lut.buildPlaneCells();

    Planes planes(32, 32);
    std::vector<int16_t> c0, c1, c2;
    std::uniform_int_distribution<int32_t> luma(0, 16383), difference(-32768, 32767);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            c0.push_back(static_cast<int16_t>(luma(random)));
            c1.push_back(static_cast<int16_t>(difference(random)));
            c2.push_back(static_cast<int16_t>(difference(random)));
            planes.set(x, y, c0.back(), c1.back(), c2.back());
        }
    lut.lookup(c0.data(), c1.data(), c2.data(), static_cast<int32_t>(c0.size()));
    lut.applyToPlanes(0, 0, 0, 31, 31, &planes.ry, &planes.y, &planes.by);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const size_t i = static_cast<size_t>(y * 32 + x);
            // At most 8 weights of the lookup lose up to 1/512 each.
            ASSERT_NEAR(*planes.y.pixel(x, y), c0[i], 8 * 8000 / 512 + 2) << x << ", " << y;
            ASSERT_NEAR(*planes.ry.pixel(x, y), c1[i], 8 * 8000 / 512 + 2) << x << ", " << y;
            ASSERT_NEAR(*planes.by.pixel(x, y), c2[i], 8 * 8000 / 512 + 2) << x << ", " << y;
        }
}

TEST(Lut3D, ApplyToPlanesTouchesOnlyItsRectangle)
{
    Lut3D lut("main 3D-LUT", 115, 119);
    ASSERT_EQ(lut.allocate(kN, kN, kN), 0);
    lut.buildAxisTables(1.5);
    fillNodes(lut, 512);
    Planes planes(8, 8);
    lut.applyToPlanes(0, 2, 3, 4, 5, &planes.ry, &planes.y, &planes.by);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x <= 4 && y >= 3 && y <= 5;
            EXPECT_EQ(*planes.y.pixel(x, y), inside ? 512 : 0) << x << ", " << y;
        }
    // A rectangle reaching outside a plane changes nothing.
    Planes other(8, 8);
    lut.applyToPlanes(0, 0, 0, 8, 7, &other.ry, &other.y, &other.by);
    lut.applyToPlanes(0, -1, 0, 3, 3, &other.ry, &other.y, &other.by);
    lut.applyToPlanes(0, 0, 0, 3, 3, &other.ry, nullptr, &other.by);
    EXPECT_EQ(*other.y.pixel(0, 0), 0);
    EXPECT_EQ(*other.y.pixel(3, 3), 0);
}

TEST(Lut3D, AssignAndEquals)
{
    Lut3D a("main 3D-LUT", 115, 119);
    makeIdentity(a);
    Lut3D b("beggining 3D-LUT", 115, 115);
    EXPECT_FALSE(b.equals(a));
    ASSERT_EQ(b.assign(a), 0);
    EXPECT_TRUE(b.equals(a)); // names and type codes do not count
    EXPECT_TRUE(b.isReady());
    EXPECT_EQ(b.name(), "beggining 3D-LUT");
    b.setNode(3, 4, 5, 1, 2, 3);
    EXPECT_FALSE(b.isReady());

    EXPECT_FALSE(b.equals(a));
    b.setNode(3, 4, 5, a.getNode(3, 4, 5).y, a.getNode(3, 4, 5).ry, a.getNode(3, 4, 5).by);
    EXPECT_TRUE(b.equals(a));
    // The cells count too: a node changed without finishing differs.
    b.setNode(0, 0, 0, 99, 99, 99);
    // A table filled node by node is ready once both kinds of cells are
    // built from its nodes again (the colour builders fill the main table
    // so), and not before.
    b.buildPlaneCells();
    EXPECT_FALSE(b.isReady());
    b.buildLookupCells();
    EXPECT_TRUE(b.isReady());
    b.setNode(0, 0, 0, a.getNode(0, 0, 0).y, a.getNode(0, 0, 0).ry, a.getNode(0, 0, 0).by);
    EXPECT_FALSE(b.isReady());
    EXPECT_FALSE(b.equals(a));
}

TEST(Lut3D, StreamFormRoundTrips)
{
    Lut3D lut("main 3D-LUT", 115, 119);
    makeIdentity(lut);
    lut.setNode(1, 2, 3, -5, 300, -32768);
    lut.buildLookupCells();
    lut.buildPlaneCells();

    XpMemoryFile file;
    ASSERT_EQ(lut.write(file), 0);
    const std::vector<uint8_t> bytes = streamBytes(file);
    ASSERT_EQ(bytes.size(), 215663u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 115);
    EXPECT_EQ(bytes[2], 119);
    EXPECT_EQ(bytes[3], 33);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(std::memcmp(&bytes[9], "main 3D-LUT\0\0", 13), 0);
    EXPECT_EQ(bytes[40], 0);
    // Node (1, 2, 3): iY outermost, then iU, then iV.
    const size_t at = 41 + 6 * ((1 * 33 + 2) * 33 + 3);
    EXPECT_EQ(bytes[at], 0xFB);
    EXPECT_EQ(bytes[at + 1], 0xFF);
    EXPECT_EQ(bytes[at + 2], 0x2C);
    EXPECT_EQ(bytes[at + 3], 0x01);
    EXPECT_EQ(bytes[at + 4], 0x00);
    EXPECT_EQ(bytes[at + 5], 0x80);

    ASSERT_EQ(file.Seek(0, XP_SEEK_BEGIN), 0);
    Lut3D back("", 0, 0);
    ASSERT_EQ(back.read(file), 0);
    EXPECT_EQ(back.name(), "main 3D-LUT");
    EXPECT_EQ(back.typeIn(), 115);
    EXPECT_EQ(back.typeOut(), 119);
    EXPECT_EQ(back.sizeY(), 33);
    EXPECT_EQ(back.sizeU(), 33);
    EXPECT_EQ(back.sizeV(), 33);
    EXPECT_FALSE(back.isReady());
    EXPECT_EQ(back.getNode(1, 2, 3).y, -5);
    EXPECT_EQ(back.getNode(1, 2, 3).ry, 300);
    EXPECT_EQ(back.getNode(1, 2, 3).by, -32768);
    // Axes and cells are not part of the stream: built, the tables agree.
    back.buildAxisTables(1.5);
    back.buildLookupCells();
    back.buildPlaneCells();
    EXPECT_TRUE(back.equals(lut));
}

TEST(Lut3D, StreamNamesAreCutToTheirField)
{
    Lut3D longName("a name of far more than thirty-one characters", 1, 2);
    ASSERT_EQ(longName.allocate(kN, kN, kN), 0);
    longName.buildAxisTables(1.5);
    longName.prepareIdentity();
    XpMemoryFile file;
    ASSERT_EQ(longName.write(file), 0);
    std::vector<uint8_t> bytes = streamBytes(file);
    EXPECT_EQ(bytes[40], 0);

    Lut3D back("", 0, 0);
    ASSERT_EQ(file.Seek(0, XP_SEEK_BEGIN), 0);
    ASSERT_EQ(back.read(file), 0);
    EXPECT_EQ(back.name(), "a name of far more than thirty-");

    // A field without a zero byte gives all 32 characters.
    std::memset(&bytes[9], 'x', 32);
    XpMemoryFile full(bytes.data(), bytes.size(), false);
    ASSERT_EQ(back.read(full), 0);
    EXPECT_EQ(back.name(), std::string(32, 'x'));
}

TEST(Lut3D, BadStreamsAreRefusedAndLoseNothing)
{
    Lut3D source("main 3D-LUT", 115, 119);
    makeIdentity(source);
    XpMemoryFile file;
    ASSERT_EQ(source.write(file), 0);
    const std::vector<uint8_t> good = streamBytes(file);

    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> patch;
        size_t length;
    };
    const Case cases[] = {
        {"leading byte not B", 0, {'A'}, good.size()},
        {"32 luma nodes", 3, {32, 0}, good.size()},
        {"65535 nodes on every axis", 3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, good.size()},
        {"no nodes", 3, {0, 0, 0, 0, 0, 0}, good.size()},
        {"one byte short", 0, {}, good.size() - 1},
        {"header only", 0, {}, 41},
        {"half a header", 0, {}, 20},
        {"empty", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.length));
        std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        XpMemoryFile stream(bytes.empty() ? nullptr : bytes.data(), bytes.size(), false);

        Lut3D target("creative 3D-LUT", 115, 115);
        makeIdentity(target);
        target.setNode(4, 4, 4, 7, 7, 7);
        EXPECT_EQ(target.read(stream), 4);
        EXPECT_EQ(target.name(), "creative 3D-LUT");
        EXPECT_EQ(target.typeOut(), 115);
        EXPECT_EQ(target.getNode(4, 4, 4).y, 7);
        EXPECT_EQ(target.getNode(5, 5, 5).y, 5 * 512);
    }

    // A table without nodes has nothing to write.
    Lut3D empty("empty", 0, 0);
    XpMemoryFile out;
    EXPECT_EQ(empty.write(out), 2);
    EXPECT_EQ(out.GetSize(), 0);
}

// The exact vector form of applyToPlanes gives the scalar form's bytes: a
// table of random nodes over the whole 16-bit range, colours everywhere in
// and beyond it (luma below 0 and above 16383, the axis ends), on a
// rectangle inside larger planes.
TEST(Lut3D, TheExactVectorFormOfThePlaneApplyGivesTheScalarBytes)
{
    if (!exactVectorFormsBuilt())
        GTEST_SKIP() << "no vector forms in this build";
    Lut3D lut("random", 0, 0);
    makeIdentity(lut);
    std::mt19937 random(19);
    std::uniform_int_distribution<int32_t> any(-32768, 32767);
    for (int32_t u = 0; u < kN; ++u)
        for (int32_t v = 0; v < kN; ++v)
            for (int32_t y = 0; y < kN; ++y)
                lut.setNode(y, u, v, static_cast<int16_t>(any(random)), static_cast<int16_t>(any(random)),
                            static_cast<int16_t>(any(random)));
    lut.buildLookupCells();
    lut.buildPlaneCells();

    // Rows of 66 pixels: groups of eight and sixteen and a tail.
    Planes source(70, 40);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 70; ++x) {
            const auto luma = static_cast<int16_t>(any(random) / 2 + 8192);
            source.set(x, y, luma, static_cast<int16_t>(any(random)), static_cast<int16_t>(any(random)));
        }
    const int16_t ends[] = {-32768, -1, 0, 16383, 16384, 32767};
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 6; ++j)
            source.set(2 + i, 3 + j, ends[i], ends[j], ends[5 - j]);
    const auto applied = [&](bool exactForms, VectorIsa isa) {
        const ExactVectorFormsOverride forms(exactForms);
        const VectorIsaOverride set(isa);
        auto planes = std::make_unique<Planes>(70, 40);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 70; ++x)
                planes->set(x, y, *source.y.pixel(x, y), *source.ry.pixel(x, y), *source.by.pixel(x, y));
        lut.applyToPlanes(0, 1, 2, 66, 38, &planes->ry, &planes->y, &planes->by);
        return planes;
    };
    const auto scalar = applied(false, VectorIsa::Sse2);
    for (VectorIsa isa : {VectorIsa::Sse2, VectorIsa::Avx2}) {
        if (!vectorIsaSupported(isa))
            continue; // the processor lacks it
        SCOPED_TRACE(vectorIsaName(isa));
        const auto exact = applied(true, isa);
        const PlaneBuffer* pairs[3][2] = {{&scalar->y, &exact->y}, {&scalar->ry, &exact->ry}, {&scalar->by, &exact->by}};
        for (const auto& pair : pairs)
            for (int32_t y = 0; y < 40; ++y)
                for (int32_t x = 0; x < 70; ++x)
                    ASSERT_EQ(*pair[0]->pixel(x, y), *pair[1]->pixel(x, y)) << x << ", " << y;
    }
}

// Axis tables built again for the same exponent are kept; another exponent,
// or a table allocated anew, builds them afresh, so every table ends with
// the axes its exponent gives.
TEST(Lut3D, AxisTablesAreBuiltAgainOnlyForAnotherExponent)
{
    Lut3D square("square", 0, 0), reused("reused", 0, 0);
    ASSERT_EQ(square.allocate(kN, kN, kN), 0);
    ASSERT_EQ(reused.allocate(kN, kN, kN), 0);
    square.buildAxisTables(2.0);
    reused.buildAxisTables(1.5);
    reused.buildAxisTables(1.5);
    EXPECT_EQ(reused.axisValue(288), 27) << "(288 / 32768)^1.5 x 32768";
    reused.buildAxisTables(2.0);
    for (int32_t v : {-32768, -1000, -1, 0, 1, 288, 20000, 32768}) {
        EXPECT_EQ(reused.axisPosition(v), square.axisPosition(v)) << v;
        EXPECT_EQ(reused.axisValue(v), square.axisValue(v)) << v;
    }
    ASSERT_EQ(reused.allocate(kN, kN, kN), 0);
    EXPECT_EQ(reused.axisPosition(20000), 0) << "a new allocation holds no axes";
    reused.buildAxisTables(2.0);
    EXPECT_EQ(reused.axisPosition(20000), square.axisPosition(20000));
}

// Tables with the same nodes share their finished cells: a table built
// from the store holds the bytes a table built afresh holds, and a table
// that changes its nodes afterwards leaves the other's cells as they were.
TEST(Lut3D, TablesWithTheSameNodesShareCellsAndNeverChangeEachOther)
{
    Lut3D::clearSharedArrays();
    Lut3D first("first", 0, 0), second("second", 0, 0);
    makeIdentity(first);
    const YccColor before = lookupOne(first, 5000, 1200, -700);
    makeIdentity(second);
    EXPECT_TRUE(second.equals(first));
    EXPECT_TRUE(second.isReady());

    second.setNode(10, 16, 16, 1, 2, 3);
    second.buildLookupCells();
    second.buildPlaneCells();
    EXPECT_FALSE(second.equals(first));
    EXPECT_TRUE(sameColour(lookupOne(first, 5000, 1200, -700), before));

    Lut3D::clearSharedArrays();
    Lut3D afresh("afresh", 0, 0);
    makeIdentity(afresh);
    EXPECT_TRUE(afresh.equals(first)) << "a table built afresh holds the shared bytes";

    // The store keeps only the latest few arrays.
    for (int16_t value = 1; value <= 2 * Lut3D::kSharedCellArrays; ++value) {
        Lut3D table("table", 0, 0);
        ASSERT_EQ(table.allocate(kN, kN, kN), 0);
        table.buildAxisTables(1.5);
        fillNodes(table, value);
        EXPECT_LE(Lut3D::sharedCellArrayCount(), Lut3D::kSharedCellArrays);
    }
    EXPECT_EQ(Lut3D::sharedCellArrayCount(), Lut3D::kSharedCellArrays);
}

// Files opened on several threads at once build the same tables through the
// shared store; each thread ends with the bytes of a table built alone.
TEST(Lut3D, TablesBuiltOnSeveralThreadsAtOnceAgree)
{
    constexpr int16_t kValues[] = {100, 200, 300};
    std::vector<std::unique_ptr<Lut3D>> expected;
    for (int16_t value : kValues) {
        Lut3D::clearSharedArrays();
        auto table = std::make_unique<Lut3D>("expected", 0, 0);
        ASSERT_EQ(table->allocate(kN, kN, kN), 0);
        table->buildAxisTables(1.5);
        fillNodes(*table, value);
        expected.push_back(std::move(table));
    }
    Lut3D::clearSharedArrays();
    std::atomic<int32_t> mismatches{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int32_t round = 0; round < 3; ++round) {
                const int32_t which = (t + round) % 3;
                Lut3D table("threaded", 0, 0);
                if (table.allocate(kN, kN, kN) != 0) {
                    ++mismatches;
                    continue;
                }
                table.buildAxisTables(1.5);
                fillNodes(table, kValues[which]);
                if (!table.equals(*expected[size_t(which)]) ||
                    !sameColour(lookupOne(table, 8000, 300, -300), lookupOne(*expected[size_t(which)], 8000, 300, -300)))
                    ++mismatches;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace lut3_d_test
