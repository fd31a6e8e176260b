#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "engine/tables/HueSaturationTable.h"

namespace hue_saturation_table_test {

using vize_moriva::HueSaturationTable;

namespace {

int32_t packed(int16_t u, int16_t v)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16) | static_cast<uint16_t>(u));
}

} // namespace

TEST(HueSaturationTable, HueAnglesOfTheGrid)
{
    HueSaturationTable table;
    ASSERT_EQ(table.allocate(129, 129), 0);
    EXPECT_EQ(table.rows(), 129);
    EXPECT_EQ(table.cols(), 129);
    for (int32_t c = 0; c < 129; ++c)
        EXPECT_EQ(table.hue(64, c), 0) << c; // the centre row
    EXPECT_EQ(table.hue(128, 64), 0);
    EXPECT_EQ(table.hue(0, 64), 511);     // pi x 512 x 0.3183098861837905 lies just below 512
    EXPECT_EQ(table.hue(96, 128), 180);   // atan2(1, 0.5) is 180.44 1024ths of a turn
    EXPECT_EQ(table.hue(128, 0), 895);    // -pi/4, turned positive: just below 896
    for (int32_t r = 0; r < 129; ++r)
        for (int32_t c = 0; c < 129; ++c) {
            ASSERT_GE(table.hue(r, c), 0);
            ASSERT_LT(table.hue(r, c), 1024);
            ASSERT_EQ(table.cell(r, c).gain, 1024);
        }
}

TEST(HueSaturationTable, AllocateRefusesSizesItCannotServe)
{
    HueSaturationTable table;
    ASSERT_EQ(table.allocate(129, 129), 0);
    EXPECT_EQ(table.allocate(2, 129), 2);
    EXPECT_EQ(table.rows(), 0);
    EXPECT_EQ(table.cols(), 0);
    EXPECT_EQ(table.allocate(129, 0), 2);
    EXPECT_EQ(table.allocate(-5, 129), 2);
    EXPECT_EQ(table.allocate(5000, 5), 2);
    // An empty table answers the identity.
    const HueSaturationTable::Target t = table.lookup(1200, -3400);
    EXPECT_EQ(t.u, 1200);
    EXPECT_EQ(t.v, -3400);
    EXPECT_EQ(t.gain, 1024);
}

TEST(HueSaturationTable, CoordinatesCellsAndBilinearLookup)
{
    HueSaturationTable table;
    ASSERT_EQ(table.allocate(129, 129), 0);
    table.initCoordinates();
    EXPECT_EQ(table.cell(0, 0).u, -32768);
    EXPECT_EQ(table.cell(0, 0).v, -32768);
    EXPECT_EQ(table.cell(64, 65).u, 0);
    EXPECT_EQ(table.cell(64, 65).v, 512);
    EXPECT_EQ(table.cell(128, 127).u, 32767);
    EXPECT_EQ(table.cell(128, 127).v, 32256);

    // At the last input both fractions are 511/512: weights 0, 15, 15 and
    // 8160 of 8192.
    const HueSaturationTable::Target top = table.lookup(32767, 32767);
    EXPECT_EQ(top.u, (15 * 32256 + 15 * 32767 + 8160 * 32767) >> 13);
    EXPECT_EQ(top.v, (15 * 32767 + 15 * 32256 + 8160 * 32767) >> 13);
    EXPECT_EQ(top.gain, (8190 * 1024) >> 13);

    // The identity comes back up to the weights' truncation.
    for (int32_t a = -32768; a <= 32767; a += 997)
        for (int32_t b = -32768; b <= 32767; b += 1301) {
            const HueSaturationTable::Target t = table.lookup(static_cast<int16_t>(a), static_cast<int16_t>(b));
            ASSERT_LE(std::abs(t.u - a), 16) << a << ", " << b;
            ASSERT_LE(std::abs(t.v - b), 16) << a << ", " << b;
            ASSERT_GE(t.gain, 1023) << a << ", " << b;
        }

    // The lowest input reads cell (0, 0) alone; setCell keeps the hue.
    const int16_t hue = table.hue(0, 0);
    table.setCell(0, 0, packed(1234, -2000), 777);
    const HueSaturationTable::Target corner = table.lookup(-32768, -32768);
    EXPECT_EQ(corner.u, 1234);
    EXPECT_EQ(corner.v, -2000);
    EXPECT_EQ(corner.gain, 777);
    EXPECT_EQ(table.hue(0, 0), hue);
    table.setCell(3, 4, static_cast<int32_t>(0xFFFE0005u), 900);
    EXPECT_EQ(table.cell(3, 4).u, 5);
    EXPECT_EQ(table.cell(3, 4).v, -2);
    EXPECT_EQ(table.cell(3, 4).gain, 900);

    // Half-way between four cells each counts a quarter.
    table.setCell(10, 20, packed(1000, 0), 1024);
    table.setCell(10, 21, packed(2000, 0), 1024);
    table.setCell(11, 20, packed(3000, 0), 1024);
    table.setCell(11, 21, packed(4000, 0), 1024);
    EXPECT_EQ(table.lookup(-32768 + 10 * 512 + 256, -32768 + 20 * 512 + 256).u, 2500);
    // Rows follow the first coordinate: a quarter of the way down, a
    // quarter of the way across.
    EXPECT_EQ(table.lookup(-32768 + 10 * 512 + 128, -32768 + 20 * 512).u, 1500);
    EXPECT_EQ(table.lookup(-32768 + 10 * 512, -32768 + 20 * 512 + 128).u, 1250);
}

} // namespace hue_saturation_table_test
