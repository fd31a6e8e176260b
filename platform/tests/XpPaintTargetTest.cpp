#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/XpPaintTarget.h"

namespace xp_paint_target_test {

namespace {

// Rows of w x h pixels: blue = x, green = y, red = 7, fourth byte 0.
std::vector<uint8_t> Rows(int32_t w, int32_t h)
{
    std::vector<uint8_t> rows(size_t(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &rows[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
            p[3] = 0;
        }
    return rows;
}

} // namespace

TEST(XpPaintTargetTest, DrawsIntoTheCallersRowsAndKeepsThemOpaque)
{
    std::vector<uint8_t> surface(4 * 3 * 4, 0x55);
    XpPaintTarget target(surface.data(), 4, 3, 16);
    ASSERT_TRUE(target.IsValid());
    EXPECT_EQ(target.GetBits(), surface.data());

    const std::vector<uint8_t> source = Rows(3, 3);
    const XpPixelRows rows{source.data(), 3, 3, 12};
    ASSERT_TRUE(target.StretchBits(1, 1, 2, 2, rows, 1, 1, 2, 2));
    const uint8_t* p = &surface[(1 * 4 + 2) * 4]; // target (2, 1) = source (2, 1)
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], 7);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(surface[0], 0x55); // outside the rectangle

    // Source rectangles outside the rows, sizes that are not positive.
    EXPECT_FALSE(target.StretchBits(0, 0, 2, 2, rows, 2, 2, 2, 2));
    EXPECT_FALSE(target.StretchBits(0, 0, 2, 2, rows, -1, 0, 2, 2));
    EXPECT_FALSE(target.StretchBits(0, 0, 0, 2, rows, 0, 0, 2, 2));
    EXPECT_FALSE(XpPaintTarget(surface.data(), 4, 3, 15).IsValid());
    EXPECT_FALSE(XpPaintTarget(0, 3).IsValid());
}

TEST(XpPaintTargetTest, StretchModesAndClip)
{
    XpPaintTarget target(4, 1);
    EXPECT_EQ(target.GetClipBox(), (XpPaintRect{0, 0, 4, 1}));
    EXPECT_EQ(target.SetStretchMode(XP_STRETCH_HALFTONE), XP_STRETCH_COLORONCOLOR);
    EXPECT_EQ(target.SetStretchMode(99), XP_STRETCH_HALFTONE);
    EXPECT_EQ(target.GetStretchMode(), XP_STRETCH_COLORONCOLOR);

    // Nearest pixel doubles each source pixel; the clip keeps the last one.
    std::vector<uint8_t> source = Rows(2, 1);
    source[4] = 200;
    target.SetClipRect(XpPaintRect{-5, 0, 3, 9});
    EXPECT_EQ(target.GetClipBox(), (XpPaintRect{0, 0, 3, 1}));
    ASSERT_TRUE(target.StretchBits(0, 0, 4, 1, XpPixelRows{source.data(), 2, 1, 8}, 0, 0, 2, 1));
    std::vector<uint8_t> read(4 * 4, 9);
    target.ReadBits(0, 0, read.data(), 4, 1, 16);
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[4], 0);
    EXPECT_EQ(read[8], 200);
    EXPECT_EQ(read[12], 0); // clipped: still black

    // Filtered enlargement lies between the two pixels.
    target.ResetClip();
    target.SetStretchMode(XP_STRETCH_HALFTONE);
    ASSERT_TRUE(target.StretchBits(0, 0, 4, 1, XpPixelRows{source.data(), 2, 1, 8}, 0, 0, 2, 1));
    std::fill(read.begin(), read.end(), 9);
    target.ReadBits(-1, 0, read.data(), 4, 1, 16); // the first pixel lies outside: kept
    EXPECT_EQ(read[0], 9);
    EXPECT_EQ(read[4], 0);
    EXPECT_GT(read[8], 0);
    EXPECT_LT(read[8], 200);
}

} // namespace xp_paint_target_test
