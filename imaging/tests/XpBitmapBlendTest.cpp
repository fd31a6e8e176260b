// The fills and the blends onto 24-bit and 32-bit pixmaps with an opacity,
// held against plain per-pixel loops written from the blending rules, on
// seeded pixmaps whose alphas include 0, 255 and values between.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imaging/XpBitmap.h"

namespace xp_bitmap_blend_test {

namespace {

using Bgra = XpPixelBGRA<uint8_t>;
using Bgr = XpPixelBGR<uint8_t>;

// Every byte comes from a generator started with the given seed, so two pixmaps of one size and
// seed hold equal pixels. The tests rely on this to start a blended pixmap and its reference from
// the same state.
template <class Pixmap>
void Seed(Pixmap& p, int32_t w, int32_t h, uint32_t seed)
{
    ASSERT_EQ(p.Allocate(w, h), XP_OK);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < h; ++y) {
        // The row is filled as raw bytes, w times the pixel size: 57 for 19 pixels of 24 bits, 76
        // for 32 bits. Bytes past the last pixel of a row are not written.
        auto* row = reinterpret_cast<uint8_t*>(p.GetPixelRow(y));
        for (int32_t i = 0; i < w * int32_t(sizeof(*p.GetPixelRow(0))); ++i)
            row[i] = uint8_t(random());
    }
}

// Alphas of the source: every third pixel transparent or opaque.
void MarkAlphas(XpPixmapBgra& p)
{
    for (int32_t y = 0; y < p.GetHeight(); ++y)
        for (int32_t x = 0; x < p.GetWidth(); ++x) {
            // Since 7 % 6 is 1, the pattern moves one column left per row: alpha 0 falls on
            // columns 0, 6, 12 in row 0 and on 5, 11, 17 in row 1. The other four values of k keep
            // the seeded alpha.
            const int32_t k = (x + 7 * y) % 6;
            if (k == 0)
                p.GetPixelRow(y)[x].alpha = 0;
            else if (k == 1)
                p.GetPixelRow(y)[x].alpha = 255;
        }
}

int32_t Floor(int32_t v, int32_t shift) // v / 2^shift rounded down
{
    // Integer division truncates toward zero, so negative values are first moved away from it:
    // Floor(-1, 8) is -((1 + 255) / 256) = -1, where plain division would give 0.
    return v >= 0 ? v / (1 << shift) : -((-v + (1 << shift) - 1) / (1 << shift));
}

// The rules one pixel at a time.
Bgr Over24(Bgr d, Bgra s)
{
    if (s.alpha == 0)
        return d;
    // An opaque source must be copied, because the formula would fall short: from 0 to 255 with
    // alpha 255 it gives 65025 / 256 = 254.
    if (s.alpha == 255)
        return Bgr{{}, s.blue, s.green, s.red};
    auto c = [&](uint8_t dv, uint8_t sv) { return uint8_t(dv + Floor(s.alpha * (sv - dv), 8)); };
    return Bgr{{}, c(d.blue, s.blue), c(d.green, s.green), c(d.red, s.red)};
}

Bgr Over24Opacity(Bgr d, Bgra s, int32_t opacity)
{
    if (s.alpha == 0)
        return d;
    // Alpha 255 has no shortcut once there is an opacity. With opacity 128, e is 32640, and 255
    // over 0 gives 127.
    const int32_t e = s.alpha * opacity;
    auto c = [&](uint8_t dv, uint8_t sv) { return uint8_t(dv + Floor(e * (sv - dv), 16)); };
    return Bgr{{}, c(d.blue, s.blue), c(d.green, s.green), c(d.red, s.red)};
}

Bgra Over32Opacity(Bgra d, Bgra s, int32_t opacity)
{
    const int32_t e = s.alpha * opacity;
    // A transparent destination has no colour worth mixing, so it takes the source's colour whole
    // and only the alpha is scaled: 255 with opacity 128 gives 127. This holds for source alpha 0
    // too, which still replaces the colour bytes.
    if (d.alpha == 0)
        return Bgra{{}, s.blue, s.green, s.red, uint8_t(e / 256)};
    auto c = [&](uint8_t dv, uint8_t sv) { return uint8_t(dv + Floor(e * (sv - dv), 16)); };
    return Bgra{{}, c(d.blue, s.blue), c(d.green, s.green), c(d.red, s.red),
                uint8_t(d.alpha + (255 - d.alpha) * e / 65536)};
}

template <class P>
std::vector<uint8_t> Bytes(const P& p)
{
    // Only the pixels of each row are gathered, so bytes between rows cannot make two pixmaps
    // differ.
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < p.GetHeight(); ++y) {
        auto* row = reinterpret_cast<const uint8_t*>(p.GetPixelRow(y));
        out.insert(out.end(), row, row + p.GetWidth() * sizeof(*p.GetPixelRow(0)));
    }
    return out;
}

// The block (x, y, w, h) of the destination gets the source from (sx, sy),
// pixels outside either pixmap left alone: the reference of all three.
template <class D, class F>
void Reference(D& d, const XpPixmapBgra& s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, F f)
{
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            // Clipping is a test on each pixel, not arithmetic on the rectangle. For x = -4 and y
            // = -3 the first pixel written is (0, 0), taken from source pixel (4, 3).
            const int32_t dx = x + i, dy = y + j, px = sx + i, py = sy + j;
            if (dx < 0 || dy < 0 || dx >= d.GetWidth() || dy >= d.GetHeight() || px < 0 || py < 0 ||
                px >= s.GetWidth() || py >= s.GetHeight())
                continue;
            d.GetPixelRow(dy)[dx] = f(d.GetPixelRow(dy)[dx], s.GetPixelRow(py)[px]);
        }
}

struct Placement {
    int32_t x, y, w, h, sx, sy;
};

// Inside, and cut at every edge of either pixmap.
const Placement kPlacements[] = {
    {0, 0, 23, 17, 0, 0}, {3, 2, 10, 9, 4, 5}, {-4, -3, 30, 30, 0, 0}, {15, 10, 20, 20, 2, 1}, {2, 2, 9, 9, -3, -2}};

} // namespace

TEST(XpBitmapBlendTest, BlendsMatchTheRulesPixelByPixel)
{
    XpPixmapBgra source;
    Seed(source, 23, 17, 1);
    MarkAlphas(source);
    for (const Placement& p : kPlacements) {
        for (int32_t opacity : {64, 128}) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y << " " << p.w << "x" << p.h << " opacity " << opacity);
            XpPixmapBgrBitmap got24, want24;
            Seed(got24, 19, 15, 2);
            // With equal starting bytes, comparing the whole pixmaps also shows a write outside
            // the clipped block.
            Seed(want24, 19, 15, 2);
            blendBGRAOntoBGR24WithOpacity(got24, p.x, p.y, p.w, p.h, source, p.sx, p.sy, opacity);
            Reference(want24, source, p.x, p.y, p.w, p.h, p.sx, p.sy,
                      [&](Bgr d, Bgra s) { return Over24Opacity(d, s, opacity); });
            EXPECT_EQ(Bytes(got24), Bytes(want24));

            XpPixmapBgra got32, want32;
            Seed(got32, 19, 15, 3);
            // Destination alphas 0 and 255 among the others too.
            MarkAlphas(got32);
            Seed(want32, 19, 15, 3);
            MarkAlphas(want32);
            blendBGRAOntoBGRAWithOpacity(got32, p.x, p.y, p.w, p.h, source, p.sx, p.sy, opacity);
            Reference(want32, source, p.x, p.y, p.w, p.h, p.sx, p.sy,
                      [&](Bgra d, Bgra s) { return Over32Opacity(d, s, opacity); });
            EXPECT_EQ(Bytes(got32), Bytes(want32));
        }
        XpPixmapBgrBitmap got, want;
        Seed(got, 19, 15, 4);
        Seed(want, 19, 15, 4);
        blendBGRAOntoBGR24(got, p.x, p.y, p.w, p.h, source, p.sx, p.sy);
        Reference(want, source, p.x, p.y, p.w, p.h, p.sx, p.sy, Over24);
        EXPECT_EQ(Bytes(got), Bytes(want));
    }
}

TEST(XpBitmapBlendTest, FillsSetEveryPixelAndRefuseOtherKinds)
{
    XpPixmapBgrBitmap bgr;
    ASSERT_EQ(bgr.Allocate(5, 3), XP_OK);
    // The fill takes red, green, blue, while the pixel type lists blue first; three different
    // values reveal swapped channels.
    fillPixmapBGR24(bgr, 10, 20, 30);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const Bgr p = bgr.GetPixelRow(y)[x];
            EXPECT_EQ(p.red, 10);
            EXPECT_EQ(p.green, 20);
            EXPECT_EQ(p.blue, 30);
        }
    XpPixmapBgra bgra;
    ASSERT_EQ(bgra.Allocate(3, 2), XP_OK);
    fillPixmapBGRA32(bgra, 1, 2, 3, 4);
    const Bgra q = bgra.GetPixelRow(1)[2];
    EXPECT_EQ(q.red, 1);
    EXPECT_EQ(q.green, 2);
    EXPECT_EQ(q.blue, 3);
    EXPECT_EQ(q.alpha, 4);

    // The wrong kind of pixmap is left alone, whichever the side.
    fillPixmapBGR24(bgra, 9, 9, 9);
    EXPECT_EQ(bgra.GetPixelRow(0)[0].red, 1);
    fillPixmapBGRA32(bgr, 9, 9, 9, 9);
    EXPECT_EQ(bgr.GetPixelRow(0)[0].red, 10);
    blendBGRAOntoBGR24(bgr, 0, 0, 3, 2, bgr, 0, 0);
    blendBGRAOntoBGR24(bgra, 0, 0, 3, 2, bgra, 0, 0);
    EXPECT_EQ(bgra.GetPixelRow(0)[0].red, 1);
    EXPECT_EQ(bgr.GetPixelRow(0)[0].red, 10);
}

} // namespace xp_bitmap_blend_test
