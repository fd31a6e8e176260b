// Pixmap drawing into 24-bit buffers: the per-pixel rules as a table, and
// every route held against a plain per-pixel reference on seeded data.

#include <gtest/gtest.h>

#include <random>

#include "imaging/XpPixmap.h"
#include "uikit/LfPixmapDraw.h"

namespace lf_pixmap_draw_test {

namespace {

// The coordinates must lie inside an allocated pixmap, because nothing is checked here. They are
// 64 bits wide, so the address arithmetic also holds for the 40000-pixel source below. The pointer
// is writable even for a const pixmap, which lets the fill helpers and the reference share this
// one accessor.
uint8_t* pixel(const XpPixmapBase& pixmap, int64_t x, int64_t y)
{
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    return plane->GetData() + y * plane->GetStride() + x * (plane->GetBitsPerPixel() / 8);
}

// Each colour byte takes its own draw from std::mt19937, whose sequence is fixed by the standard,
// so the same type, size and seed give the same picture again and a failing combination can be
// repeated. 32-bit pixels take extra draws for their alpha, so the two formats diverge even with
// equal seeds.
template <class Pixmap>
std::unique_ptr<Pixmap> seeded(int32_t width, int32_t height, uint32_t seed)
{
    auto pixmap = std::make_unique<Pixmap>();
    EXPECT_EQ(pixmap->Allocate(width, height), 0);
    std::mt19937 random(seed);
    const int32_t bytes = pixmap->GetBitsPerPixel(0) / 8;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixel(*pixmap, x, y);
            for (int32_t k = 0; k < bytes; ++k)
                p[k] = static_cast<uint8_t>(random());
            // Plenty of fully transparent and fully opaque pixels.
            if (bytes == 4 && random() % 3 == 0)
                p[3] = random() % 2 ? 0 : 255;
        }
    }
    return pixmap;
}

// Rows are set one at a time through pixel(), since the stride may be larger than width × 3.
std::unique_ptr<XpPixmapBgrBitmap> filled(int32_t width, int32_t height, uint8_t value)
{
    auto pixmap = std::make_unique<XpPixmapBgrBitmap>();
    EXPECT_EQ(pixmap->Allocate(width, height), 0);
    for (int32_t y = 0; y < height; ++y)
        std::memset(pixel(*pixmap, 0, y), value, static_cast<size_t>(width) * 3);
    return pixmap;
}

// Compares only the width × 3 bytes of each row, so padding at the end of a row cannot cause a
// difference. The size is taken from a, so b must be at least as large, and both must be 24-bit
// pixmaps.
bool sameBytes(const XpPixmapBase& a, const XpPixmapBase& b)
{
    for (int32_t y = 0; y < a.GetHeight(); ++y) {
        if (std::memcmp(pixel(a, 0, y), pixel(b, 0, y), static_cast<size_t>(a.GetWidth()) * 3) != 0)
            return false;
    }
    return true;
}

// The reference, the long way: every destination pixel on its own,
// 64-bit arithmetic, no tables, no clipping shortcuts.
void reference(XpPixmapBase& to, int64_t dx, int64_t dy, int64_t dw, int64_t dh, const XpPixmapBase& from, int64_t sx,
               int64_t sy, int64_t sw, int64_t sh, int32_t opacity, bool smooth)
{
    // Only the low byte of the opacity counts: 256 becomes 0 and draws nothing, 384 becomes 128.
    const int64_t o = opacity & 0xFF;
    // Leaving here on empty or negative sizes also keeps the divisions by dw, dh, sw and sh below
    // from dividing by zero.
    if (o == 0 || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    const bool alpha = from.GetBitsPerPixel(0) == 32;
    const int64_t fw = from.GetWidth();
    const int64_t fh = from.GetHeight();
    const bool same = dw == sw && dh == sh;
    // Source pixels per destination pixel in 16.16 fixed point, rounded down: 2 source pixels over
    // 4 give 32768, half a pixel.
    const int64_t stepX = sw * 65536 / dw;
    const int64_t stepY = sh * 65536 / dh;
    // The clipped source and its image in the destination.
    const int64_t kl = std::max<int64_t>(sx, 0), kt = std::max<int64_t>(sy, 0);
    const int64_t kr = std::min(sx + sw, fw), kb = std::min(sy + sh, fh);
    // The left and top edges are measured from the start of the rectangle, the right and bottom
    // ones from its end, and each division truncates toward zero. With sx = -6, sw = 30, dx = 2
    // and dw = 37, kl is 0 and ml = 6 × 37 / 30 + 2 = 9. With sx = 40, sw = 30, dx = 3, dw = 17
    // and a source 60 wide, mr = -10 × 17 / 30 + 20 = 15.
    const int64_t ml = (kl - sx) * dw / sw + dx, mt = (kt - sy) * dh / sh + dy;
    const int64_t mr = (kr - (sx + sw)) * dw / sw + dx + dw, mb = (kb - (sy + sh)) * dh / sh + dy + dh;

    for (int64_t y = 0; y < to.GetHeight(); ++y) {
        for (int64_t x = 0; x < to.GetWidth(); ++x) {
            if (x < dx || x >= dx + dw || y < dy || y >= dy + dh)
                continue;
            int64_t value[4];
            if (same) {
                // Equal sizes map one to one, so the mapped edges are not needed: a pixel whose
                // source lies outside the pixmap is simply left as it was.
                const int64_t fx = sx + x - dx, fy = sy + y - dy;
                if (fx < 0 || fy < 0 || fx >= fw || fy >= fh)
                    continue;
                // A 24-bit source has no fourth byte; the condition supplies 255 without reading
                // it.
                for (int32_t c = 0; c < 4; ++c)
                    value[c] = c < 3 || alpha ? pixel(from, fx, fy)[c] : 255;
            } else {
                if (kl >= kr || kt >= kb || x < ml || x >= mr || y < mt || y >= mb)
                    continue;
                if (!smooth) {
                    const int64_t fx = sx + (((x - dx) * stepX) >> 16), fy = sy + (((y - dy) * stepY) >> 16);
                    // The rounded step and the rounded edge can disagree, so the source index is
                    // tested again. In the example with ml = 9, the step is 53137 and column 9
                    // gives 7 × 53137 >> 16 = 5, hence source column -1, which is skipped.
                    if (fx < kl || fx >= kr || fy < kt || fy >= kb)
                        continue;
                    for (int32_t c = 0; c < 4; ++c)
                        value[c] = c < 3 || alpha ? pixel(from, fx, fy)[c] : 255;
                } else {
                    // Turns a destination offset into the first of two neighbouring source indexes
                    // and the weight of the second. The index is held between 0 and size - 2, so
                    // index + 1 can always be read; this needs a source of at least 2 x 2. The
                    // limit is the whole pixmap, not the source rectangle, so samples at the
                    // rectangle's edge may mix in pixels from beyond it.
                    auto sample = [](int64_t i, int64_t step, int64_t start, int64_t size, int64_t& index,
                                     int64_t& fraction) {
                        const int64_t p = i * step + 8;
                        index = start + p / 65536;
                        fraction = p % 65536;
                        if (index < 0) {
                            index = 0;
                            fraction = 0;
                        } else if (index > size - 2) {
                            index = size - 2;
                            fraction = 0xFFFF;
                        }
                    };
                    int64_t i, fx, j, fy;
                    sample(x - dx, stepX, sx, fw, i, fx);
                    sample(y - dy, stepY, sy, fh, j, fy);
                    for (int32_t c = 0; c < 4; ++c) {
                        if (c == 3 && !alpha) {
                            value[c] = 255;
                            continue;
                        }
                        // Both rows are mixed horizontally and cut to whole numbers before the
                        // vertical mix. Mixing in another order or rounding once at the end could
                        // give values that differ by one.
                        const int64_t h0 = (pixel(from, i, j)[c] * (65536 - fx) + pixel(from, i + 1, j)[c] * fx) / 65536;
                        const int64_t h1 =
                            (pixel(from, i, j + 1)[c] * (65536 - fx) + pixel(from, i + 1, j + 1)[c] * fx) / 65536;
                        value[c] = ((h0 * (65536 - fy) + h1 * fy) / 65536) % 256;
                    }
                }
            }
            uint8_t* d = pixel(to, x, y);
            const int64_t a = value[3];
            for (int32_t c = 0; c < 3; ++c) {
                const int64_t s = value[c];
                int64_t result;
                // Opacity 255 must copy exactly, and the general formula would not: 200 over 17
                // gives 17 + floor(255 × 183 / 256) = 199. Alpha 0 and 255 are set apart for the
                // same reason. The floor rounds falling differences down as well: at opacity 128,
                // 0 over 255 gives 255 - 128 = 127. When alpha and opacity both apply, their
                // product is divided once by 65536, not in two rounded steps.
                if (!alpha)
                    result = o == 255 ? s : d[c] + (int64_t)std::floor(o * (s - d[c]) / 256.0);
                else if (o == 255)
                    result = a == 0 ? d[c] : a == 255 ? s : d[c] + (int64_t)std::floor(a * (s - d[c]) / 256.0);
                else
                    result = d[c] + (int64_t)std::floor(a * o * (s - d[c]) / 65536.0);
                d[c] = static_cast<uint8_t>(result & 0xFF);
            }
        }
    }
}

using Dispatcher = void (*)(XpPixmapBase&, int32_t, int32_t, int32_t, int32_t, const XpPixmapBase&, int32_t, int32_t,
                            int32_t, int32_t, int32_t);

} // namespace

// Draws single pixels at equal sizes, so no scaling is involved and the expected values, written
// out by hand, check the blending independently of reference().
TEST(LfPixmapDraw, PerPixelRules)
{
    struct Case {
        const char* what;
        bool alphaSource;
        uint8_t destination, source, alpha;
        int32_t opacity;
        uint8_t expected;
    };
    // For rows without an alpha source the alpha column is not used. The first row is floor(128 ×
    // 255 / 256) = 127, and "alpha x opacity up" is floor(255 × 254 × 255 / 65536) = 252.
    const Case cases[] = {
        {"constant 128", false, 0, 255, 255, 128, 127},
        {"constant 255 copies", false, 17, 200, 255, 255, 200},
        {"constant 0 draws nothing", false, 17, 200, 255, 0, 17},
        {"constant 256 is 0", false, 17, 200, 255, 256, 17},
        {"constant 384 is 128", false, 0, 255, 255, 384, 127},
        {"alpha x opacity up", true, 0, 255, 255, 254, 252},
        // 255 + floor(255 × 254 × −255 / 65536) = 255 − 253.
        {"alpha x opacity down", true, 255, 0, 255, 254, 2},
        {"alpha 128 opaque", true, 0, 255, 128, 255, 127},
        {"alpha 255 opaque copies", true, 9, 201, 255, 255, 201},
        {"alpha 0 opaque leaves", true, 9, 201, 0, 255, 9},
        {"alpha 0 blended leaves", true, 9, 201, 0, 100, 9},
    };
    for (const Case& c : cases) {
        auto to = filled(1, 1, c.destination);
        if (c.alphaSource) {
            XpPixmapBgra from;
            ASSERT_EQ(from.Allocate(1, 1), 0);
            uint8_t* p = pixel(from, 0, 0);
            p[0] = p[1] = p[2] = c.source;
            p[3] = c.alpha;
            lfDrawPixmap32(*to, 0, 0, 1, 1, from, 0, 0, 1, 1, c.opacity);
        } else {
            auto from = filled(1, 1, c.source);
            lfDrawPixmap24(*to, 0, 0, 1, 1, *from, 0, 0, 1, 1, c.opacity);
        }
        EXPECT_EQ(pixel(*to, 0, 0)[0], c.expected) << c.what;
        EXPECT_EQ(pixel(*to, 0, 0)[2], c.expected) << c.what;
    }
}

// Runs each route with each geometry and opacity on fresh pixels, 4 × 9 × 6 = 216 combinations. A
// route's smooth flag must agree with its function, because it selects the sampling the reference
// uses.
TEST(LfPixmapDraw, EveryRouteMatchesTheReferenceOnSeededData)
{
    struct Route {
        const char* name;
        Dispatcher draw;
        bool alpha;
        bool smooth;
    };
    const Route routes[] = {{"24 nearest", lfDrawPixmap24, false, false},
                            {"24 bilinear", lfDrawPixmap24Smooth, false, true},
                            {"32 nearest", lfDrawPixmap32, true, false},
                            {"32 bilinear", lfDrawPixmap32Smooth, true, true}};
    struct Geometry {
        int32_t dx, dy, dw, dh, sx, sy, sw, sh;
    };
    const Geometry geometries[] = {
        {0, 0, 40, 30, 0, 0, 40, 30},     // same size
        {-5, -7, 40, 30, 3, 2, 40, 30},   // same size, reaching out at the top left
        {30, 20, 40, 30, 0, 0, 40, 30},   // reaching past the buffer
        {5, 4, 23, 17, 2, 3, 50, 41},     // shrinking
        {-9, -3, 61, 47, 1, 1, 13, 11},   // enlarging, off the top left
        {2, 2, 37, 29, -6, -4, 30, 25},   // source rectangle reaching out of the source
        {3, 1, 17, 9, 40, 30, 30, 30},    // source rectangle mostly past the source
        {0, 0, 3, 2, 0, 0, 60, 45},       // a tiny thumbnail
        {0, 0, 0, 10, 0, 0, 10, 10},      // nothing
    };
    // 254 lies just below the copying case 255, and 256 + 77 must act as 77.
    const int32_t opacities[] = {255, 128, 1, 254, 0, 256 + 77};
    uint32_t seed = 1;
    for (const Route& route : routes) {
        for (const Geometry& g : geometries) {
            for (int32_t opacity : opacities) {
                std::unique_ptr<XpPixmapBase> from;
                if (route.alpha)
                    from = seeded<XpPixmapBgra>(60, 45, ++seed);
                else
                    from = seeded<XpPixmapBgrBitmap>(60, 45, ++seed);
                auto drawn = seeded<XpPixmapBgrBitmap>(50, 40, ++seed);
                // Cloned before drawing, so the comparison also catches pixels changed outside the
                // area that should be drawn.
                auto expected = std::unique_ptr<XpPixmapBase>(drawn->Clone());
                route.draw(*drawn, g.dx, g.dy, g.dw, g.dh, *from, g.sx, g.sy, g.sw, g.sh, opacity);
                reference(*expected, g.dx, g.dy, g.dw, g.dh, *from, g.sx, g.sy, g.sw, g.sh, opacity, route.smooth);
                EXPECT_TRUE(sameBytes(*drawn, *expected))
                    << route.name << " at " << g.dx << "," << g.dy << " " << g.dw << "x" << g.dh << " from " << g.sx
                    << "," << g.sy << " " << g.sw << "x" << g.sh << " opacity " << opacity;
            }
        }
    }
}

TEST(LfPixmapDraw, EqualSizesGiveTheSameBytesThroughEveryRoute)
{
    auto from = seeded<XpPixmapBgra>(20, 20, 7);
    auto viaSame = seeded<XpPixmapBgrBitmap>(30, 30, 8);
    auto viaNearest = std::unique_ptr<XpPixmapBase>(viaSame->Clone());
    auto viaBilinear = std::unique_ptr<XpPixmapBase>(viaSame->Clone());
    // The destination starts at -3, so clipping has to agree between the three functions too.
    lfAlphaBlend32(*viaSame, -3, 4, 18, 18, *from, 1, 0, 99);
    lfStretchAlphaBlend32(*viaNearest, -3, 4, 18, 18, *from, 1, 0, 18, 18, 99);
    lfSmoothAlphaBlend32(*viaBilinear, -3, 4, 18, 18, *from, 1, 0, 18, 18, 99);
    EXPECT_TRUE(sameBytes(*viaSame, *viaNearest));
    EXPECT_TRUE(sameBytes(*viaSame, *viaBilinear));
}

TEST(LfPixmapDraw, BilinearOnlyBelowTheWholeSourceSize)
{
    auto from = seeded<XpPixmapBgrBitmap>(40, 30, 11);
    struct Case {
        int32_t dw, dh;
        bool smooth;
    };
    // The source rectangle is 10 x 10: 20 x 15 enlarges it, yet stays below
    // the whole pixmap, so it is smoothed.
    for (const Case& c : {Case{20, 15, true}, Case{40, 15, false}, Case{20, 30, false}, Case{39, 29, true}}) {
        auto drawn = filled(64, 64, 0);
        auto expected = filled(64, 64, 0);
        // This function chooses the sampling itself; c.smooth only tells the reference which
        // choice to expect.
        lfDrawPixmap(*drawn, 0, 0, c.dw, c.dh, *from, 5, 5, 10, 10, 255);
        reference(*expected, 0, 0, c.dw, c.dh, *from, 5, 5, 10, 10, 255, c.smooth);
        EXPECT_TRUE(sameBytes(*drawn, *expected)) << c.dw << "x" << c.dh;
    }
}

TEST(LfPixmapDraw, BilinearHoldsTheLastIndexWithFullFraction)
{
    // One row 0, 255 enlarged to 4: the last column is reached only as the
    // second sample of its neighbour, and full weight stops at 254.
    XpPixmapBgrBitmap from;
    // Two equal rows give the vertical mix a second row to read without changing any value.
    ASSERT_EQ(from.Allocate(2, 2), 0);
    for (int32_t y = 0; y < 2; ++y) {
        std::memset(pixel(from, 0, y), 0, 3);
        std::memset(pixel(from, 1, y), 255, 3);
    }
    // The starting value 9 is none of the expected results, so a pixel left undrawn would show.
    auto to = filled(4, 4, 9);
    lfSmoothCopy24(*to, 0, 0, 4, 4, from, 0, 0, 2, 2, 255);
    EXPECT_EQ(pixel(*to, 0, 0)[0], 0);
    EXPECT_EQ(pixel(*to, 1, 0)[0], 127);  // p = 32,776: index 0, half way
    EXPECT_EQ(pixel(*to, 2, 0)[0], 254);  // index 1 is past width − 2: held at 0, fraction 0xFFFF
    EXPECT_EQ(pixel(*to, 3, 0)[0], 254);
    EXPECT_EQ(pixel(*to, 3, 3)[1], 254);
}

TEST(LfPixmapDraw, SourcesWiderThan32767AreScaledIn64Bits)
{
    auto from = seeded<XpPixmapBgra>(40000, 3, 21);
    auto drawn = seeded<XpPixmapBgrBitmap>(120, 4, 22);
    auto expected = std::unique_ptr<XpPixmapBase>(drawn->Clone());
    // 39990 × 65536 is 2,620,784,640, beyond the signed 32-bit maximum of 2,147,483,647, so the
    // horizontal step needs 64-bit arithmetic. The height stays 3, but the differing widths still
    // make this a scaled draw.
    lfDrawPixmap32(*drawn, 1, 0, 101, 3, *from, 7, 0, 39990, 3, 255);
    reference(*expected, 1, 0, 101, 3, *from, 7, 0, 39990, 3, 255, false);
    EXPECT_TRUE(sameBytes(*drawn, *expected));

    // And smoothed into a larger buffer.
    auto smoothDrawn = seeded<XpPixmapBgrBitmap>(120, 4, 23);
    auto smoothExpected = std::unique_ptr<XpPixmapBase>(smoothDrawn->Clone());
    lfDrawPixmap32Smooth(*smoothDrawn, 0, 0, 119, 2, *from, 0, 0, 40000, 3, 200);
    reference(*smoothExpected, 0, 0, 119, 2, *from, 0, 0, 40000, 3, 200, true);
    EXPECT_TRUE(sameBytes(*smoothDrawn, *smoothExpected));
}

TEST(LfPixmapDraw, UnsuitablePixmapsAreNotDrawn)
{
    auto to = filled(8, 8, 5);
    // Taken before the calls, so one comparison at the end covers them together.
    auto before = std::unique_ptr<XpPixmapBase>(to->Clone());
    XpPixmapBgra unallocated;
    lfDrawPixmap32(*to, 0, 0, 8, 8, unallocated, 0, 0, 8, 8, 255);
    auto wrongKind = seeded<XpPixmapBgra>(8, 8, 3);
    lfCopy24(*to, 0, 0, 8, 8, *wrongKind, 0, 0);  // a 32-bit source for a 24-bit routine
    XpPixmapBgra wrongDestination;
    ASSERT_EQ(wrongDestination.Allocate(8, 8), 0);
    lfCopy24(wrongDestination, 0, 0, 8, 8, *to, 0, 0);
    lfDrawPixmap24(*to, 0, 0, 8, -1, *to, 0, 0, 8, 8, 255);
    EXPECT_TRUE(sameBytes(*to, *before));
}

} // namespace lf_pixmap_draw_test
