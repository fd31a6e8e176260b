/*
 * Checks bitmap decoding, alpha blits, box reductions and drawing into a paint target on small
 * images whose result can be worked out by hand. Decoding tests build the bytes from a layout,
 * change one or two of its fields and look at the pixmap or the null that comes back. Blit and
 * reduction tests start from pixmaps of one colour, overwrite a few pixels and compare single
 * results. Drawing tests read the target's own memory. Tests share no state, but several draw
 * repeatedly into one target, so within them the order of calls and the current clip matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/BitmapBuilder.h"
#include "imaging/XpBitmap.h"
#include "platform/XpPaintTarget.h"

namespace xp_bitmap_test {

using xpfixtures::DibLayout;
using xpfixtures::MakeDib;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Bgra = XpPixelBGRA<uint8_t>;

// The result is owned by the returned pointer, and a refusal becomes an empty one. Callers often
// pass a temporary vector that is gone before the pixels are read, so the pixmap must not point
// into the input.
std::unique_ptr<XpPixmapBase> Decode(const Bytes& bytes)
{
    return std::unique_ptr<XpPixmapBase>(xpDecodeDib(bytes.data(), bytes.size()));
}

// A BGRA pixmap filled with one colour.
std::unique_ptr<XpPixmapBgra> Filled(int32_t w, int32_t h, Bgra colour)
{
    // EXPECT is used because gtest's ASSERT macros return without a value and so work only in
    // functions that return void.
    auto p = std::make_unique<XpPixmapBgra>();
    EXPECT_EQ(p->Allocate(w, h), XP_OK);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p->GetPixelRow(y)[x] = colour;
    return p;
}

// Arguments run blue, green, red, alpha, so Px(0, 0, 255, 255) is opaque red.
Bgra Px(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return Bgra{{}, b, g, r, a}; }

bool Same(const Bgra& a, const Bgra& b)
{
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}

// Channels are turned into numbers because a uint8_t sent to a stream would print as a character.
std::string Show(const Bgra& p)
{
    return std::to_string(p.blue) + "," + std::to_string(p.green) + "," + std::to_string(p.red) + "," +
           std::to_string(p.alpha);
}

Bgra TargetPixel(const XpPaintTarget& t, int32_t x, int32_t y)
{
    // Rows are found by the stride in bytes and pixels by four bytes each, with row 0 at the start
    // of the bits.
    const uint8_t* p = t.GetBits() + y * t.GetStride() + x * 4;
    return Px(p[0], p[1], p[2], p[3]);
}

} // namespace

// --- Decoding ----------------------------------------------------------------

TEST(XpBitmapTest, DibRowsAreStoredBottomUp)
{
    // The same pixels must come out with and without a file header in front.
    for (bool fileHeader : {false, true}) {
        DibLayout layout;
        layout.fileHeader = fileHeader;
        const auto pixmap = Decode(MakeDib(layout));
        ASSERT_TRUE(pixmap);
        auto* bgra = dynamic_cast<XpPixmapBgraBitmap*>(pixmap.get());
        ASSERT_TRUE(bgra);
        ASSERT_EQ(bgra->GetWidth(), 3);
        ASSERT_EQ(bgra->GetHeight(), 2);
        // The first pixmap row is the last stored row; alpha as stored.
        EXPECT_TRUE(Same(bgra->GetPixelRow(0)[2], Px(64 + 16, 64 + 17, 64 + 18, 64 + 19)));
        // The second pixmap row is the first stored one, so its first pixel holds the lowest
        // values.
        EXPECT_TRUE(Same(bgra->GetPixelRow(1)[0], Px(0, 1, 2, 3)));
    }

    // Three 24-bit pixels take 9 bytes, and DIB rows are padded to a multiple of four, so the
    // second stored row starts at byte 12. A step of 9 would read the wrong values.
    DibLayout rgb;
    rgb.bitCount = 24;
    const auto pixmap = Decode(MakeDib(rgb));
    auto* bgr = dynamic_cast<XpPixmapBgrBitmap*>(pixmap.get());
    ASSERT_TRUE(bgr);
    const auto& p = bgr->GetPixelRow(0)[2];
    EXPECT_EQ(p.blue, 64 + 16);
    EXPECT_EQ(p.red, 64 + 18);
}

TEST(XpBitmapTest, RowsStartAfterTheHeaderAndItsColourMasks)
{
    DibLayout masks;
    // In the DIB format, compression 3 means bit fields: three 4-byte masks stand between a
    // 40-byte header and the rows, which therefore start at byte 52.
    masks.compression = 3;
    DibLayout large;
    // The longer header must be skipped by its stored size; assuming 40 bytes would read header
    // fields as pixels.
    large.headerSize = 124;
    large.fileHeader = true;
    for (const DibLayout& layout : {masks, large}) {
        const auto pixmap = Decode(MakeDib(layout));
        auto* bgra = dynamic_cast<XpPixmapBgraBitmap*>(pixmap.get());
        ASSERT_TRUE(bgra) << layout.headerSize;
        EXPECT_TRUE(Same(bgra->GetPixelRow(1)[0], Px(0, 1, 2, 3))) << layout.headerSize;
    }
}

TEST(XpBitmapTest, RefusedAndDamagedBitmapsGiveNull)
{
    // Each layout departs from the default in one field, so a bitmap accepted by mistake points to
    // a single missing check.
    DibLayout topDown, eightBit, oldHeader, noWidth, compressed, noBits;
    // A negative height marks a DIB whose rows are stored from the top down.
    topDown.height = -2;
    eightBit.bitCount = 8;
    oldHeader.headerSize = 12;
    noWidth.width = 0;
    compressed.compression = 1;
    noBits.bitCount = 0;
    for (const DibLayout& layout : {topDown, eightBit, oldHeader, noWidth, compressed, noBits})
        EXPECT_FALSE(Decode(MakeDib(layout))) << layout.height << " " << layout.bitCount << " " << layout.headerSize;

    // Fewer than 40 bytes, and a file header without a whole info header.
    EXPECT_FALSE(Decode(Bytes(39, 0)));
    Bytes shortFile = MakeDib(DibLayout{.fileHeader = true});
    // 50 bytes exceed the 40 of an info header, but the 14-byte file header leaves only 36 of
    // them. A check of the total length alone would let this through.
    shortFile.resize(50);
    EXPECT_FALSE(Decode(shortFile));

    // Rows that fit the length but not behind the headers: one byte short.
    Bytes cut = MakeDib(DibLayout{.fileHeader = true});
    cut.pop_back();
    EXPECT_FALSE(Decode(cut));

    // Sizes whose row bytes would wrap in 32 bits.
    DibLayout huge;
    huge.width = 0x7FFFFFFF;
    huge.height = 0x7FFFFFFF;
    EXPECT_FALSE(Decode(MakeDib(huge)));
    // Wrapped to 32 bits, a row would seem to need only four bytes, which even a tiny buffer has.
    // The size must be worked out without wrapping for this to be refused.
    huge.width = 0x08000001; // 32 x width wraps to 32
    huge.height = 1;
    EXPECT_FALSE(Decode(MakeDib(huge)));
    EXPECT_EQ(xpDecodeDib(nullptr, 100), nullptr);
}

TEST(XpBitmapTest, BitmapFilesAndResourcesAreDecoded)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array
    // rather than a pointer to a literal.
    char folder[] = "/tmp/xpbitmap.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const Bytes file = MakeDib(DibLayout{.fileHeader = true});
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before it is loaded.
    std::ofstream(std::string(folder) + "/RateStar.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), file.size());
    const Bytes resource = MakeDib(DibLayout{});
    std::ofstream(std::string(folder) + "/Badge.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(resource.data()), resource.size());
    std::ofstream(std::string(folder) + "/Empty.bmp");

    const XpString module = XpString::FromUtf8(folder);
    std::unique_ptr<XpPixmapBase> a(xpLoadBitmapFile(module + XpString(u"/RateStar.bmp")));
    // The resource loader takes the folder as its module and the resource name as a file inside
    // it, so RateStar.bmp is reached by both loaders.
    std::unique_ptr<XpPixmapBase> b(xpLoadBitmapResource(module, u"RateStar.bmp"));
    std::unique_ptr<XpPixmapBase> c(xpLoadBitmapResource(module, u"Badge.bmp"));
    for (const auto* p : {a.get(), b.get(), c.get()}) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetWidth(), 3);
    }
    // A missing file, an empty one and a folder in place of a file all give null.
    EXPECT_EQ(xpLoadBitmapResource(module, u"Missing.bmp"), nullptr);
    EXPECT_EQ(xpLoadBitmapFile(module + XpString(u"/Empty.bmp")), nullptr);
    EXPECT_EQ(xpLoadBitmapFile(module), nullptr);
    fs::remove_all(folder);
}

// --- Blending ----------------------------------------------------------------

TEST(XpBitmapTest, BlendRule)
{
    // Colour moves toward the source by alpha / 256, and alpha grows by the same share of what is
    // missing to 255. In the first case blue is 100 + 128 * 100 / 256 = 150 and alpha is 255 * 128
    // / 256 = 127. A destination alpha of 0 gets no special treatment: blue becomes 150, not 200.
    // In the second case -255 / 256 rounds down to -1, so red drops to 254.
    const struct {
        Bgra source, destination, result;
    } cases[] = {
        {Px(200, 0, 0, 128), Px(100, 0, 0, 0), Px(150, 0, 0, 127)},
        {Px(0, 0, 0, 1), Px(0, 0, 255, 255), Px(0, 0, 254, 255)},   // shift rounds toward minus infinity
        {Px(0, 0, 255, 1), Px(0, 0, 0, 0), Px(0, 0, 0, 0)},
        {Px(9, 9, 9, 0), Px(1, 2, 3, 4), Px(1, 2, 3, 4)},           // transparent: unchanged
        {Px(9, 8, 7, 255), Px(1, 2, 3, 4), Px(9, 8, 7, 255)},       // opaque: copied
    };
    for (const auto& c : cases) {
        auto source = Filled(1, 1, c.source);
        auto destination = Filled(1, 1, c.destination);
        xpAlphaBlit(*destination, 0, 0, 1, 1, *source, 0, 0);
        EXPECT_TRUE(Same(destination->GetPixelRow(0)[0], c.result)) << Show(destination->GetPixelRow(0)[0]);
    }
}

TEST(XpBitmapTest, OneToOneBlitIsCutToBothPixmaps)
{
    auto source = Filled(10, 3, Px(0, 0, 0, 255));
    // Blue holds the column and green the row, so each copied pixel tells where it came from.
    for (int32_t x = 0; x < 10; ++x)
        for (int32_t y = 0; y < 3; ++y)
            source->GetPixelRow(y)[x] = Px(uint8_t(x), uint8_t(y), 0, 255);

    // x = -5 skips the five leftmost columns of the block.
    auto destination = Filled(10, 3, Px(99, 99, 99, 255));
    // Destination column 0 takes source column 5 and column 4 takes column 9. The block ends
    // there, so columns 5 to 9 keep 99.
    xpAlphaBlit(*destination, -5, 0, 10, 1, *source, 0, 0);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(destination->GetPixelRow(0)[x].blue, x < 5 ? x + 5 : 99) << x;

    // A block running off the right and bottom of the destination and
    // starting above the source.
    destination = Filled(10, 3, Px(99, 99, 99, 255));
    // Of the six columns only 7 to 9 fit, taking source columns 2 to 4. Block row 0 would need
    // source row -1, and block rows 2 and 3 fall below the destination, so only destination row 2
    // is written, from source row 0.
    xpAlphaBlit(*destination, 7, 1, 6, 4, *source, 2, -1);
    EXPECT_EQ(destination->GetPixelRow(1)[7].blue, 99); // from source row -1: cut
    EXPECT_TRUE(Same(destination->GetPixelRow(2)[7], Px(2, 0, 0, 255)));
    EXPECT_TRUE(Same(destination->GetPixelRow(2)[9], Px(4, 0, 0, 255)));

    // Nothing visible: nothing happens.
    destination = Filled(10, 3, Px(99, 99, 99, 255));
    // The three calls are empty for different reasons: the block starts past the destination's
    // right edge, starts past the source's right edge, or has no width.
    xpAlphaBlit(*destination, 10, 0, 5, 1, *source, 0, 0);
    xpAlphaBlit(*destination, 0, 0, 5, 1, *source, 10, 0);
    xpAlphaBlit(*destination, 0, 0, 0, 1, *source, 0, 0);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(destination->GetPixelRow(0)[x].blue, 99);
}

TEST(XpBitmapTest, NearestBlitScalesAndStaysInsideTheSource)
{
    auto source = Filled(2, 2, Px(0, 0, 0, 255));
    source->GetPixelRow(0)[1] = Px(10, 0, 0, 255);
    source->GetPixelRow(1)[0] = Px(20, 0, 0, 255);
    source->GetPixelRow(1)[1] = Px(30, 0, 0, 255);

    auto destination = Filled(4, 4, Px(99, 0, 0, 255));
    // Twice the size in both directions, so each source pixel becomes a block of two by two.
    xpAlphaBlitNearest(*destination, 0, 0, 4, 4, *source, 0, 0, 2, 2);
    const int expected[4][4] = {{0, 0, 10, 10}, {0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 30, 30}};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(destination->GetPixelRow(y)[x].blue, expected[y][x]) << x << "," << y;

    // A source rectangle that starts one column left of the pixmap, tripled:
    // the first drawn column's truncated step (3 x 21845 >> 16 = 0) points at
    // that missing column; it takes the pixmap's edge pixel instead.
    destination = Filled(9, 2, Px(99, 0, 0, 255));
    xpAlphaBlitNearest(*destination, 0, 0, 9, 2, *source, -1, 0, 3, 2);
    // Columns 0 to 2 belong to the missing source column and stay 99. Columns 4 to 6 step to 1,
    // which is pixmap column 0, and column 7 gives 7 x 21845 >> 16 = 2, which is pixmap column 1
    // with its 10.
    const int row0[9] = {99, 99, 99, 0, 0, 0, 0, 10, 10};
    for (int32_t x = 0; x < 9; ++x)
        EXPECT_EQ(destination->GetPixelRow(0)[x].blue, row0[x]) << x;

    // Reduction by two takes every other pixel.
    auto wide = Filled(4, 1, Px(0, 0, 0, 255));
    for (int32_t x = 0; x < 4; ++x)
        wide->GetPixelRow(0)[x].blue = uint8_t(x * 10);
    destination = Filled(2, 1, Px(99, 0, 0, 255));
    xpAlphaBlitNearest(*destination, 0, 0, 2, 1, *wide, 0, 0, 4, 1);
    EXPECT_EQ(destination->GetPixelRow(0)[0].blue, 0);
    EXPECT_EQ(destination->GetPixelRow(0)[1].blue, 20);
}

TEST(XpBitmapTest, BilinearBlitInterpolatesAndClampsAtTheEdges)
{
    auto source = Filled(2, 2, Px(0, 0, 0, 255));
    source->GetPixelRow(0)[1] = Px(200, 0, 0, 255);
    source->GetPixelRow(1)[1] = Px(200, 0, 0, 255);
    auto destination = Filled(4, 2, Px(99, 0, 0, 0));
    xpAlphaBlitBilinear(*destination, 0, 0, 4, 2, *source, 0, 0, 2, 2);
    // Each destination column advances half a source pixel. Column 1 lies midway between 0 and 200
    // and gives 100; columns 2 and 3 both take the right-hand pixel, as there is nothing beyond it
    // to mix in. The 199 fixes the rounding.
    const int expected[4] = {0, 100, 199, 199};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(destination->GetPixelRow(y)[x].blue, expected[x]) << x << "," << y;
            // The destination started with alpha 0, so 255 shows that the opaque source reached
            // this pixel.
            EXPECT_EQ(destination->GetPixelRow(y)[x].alpha, 255);
        }

    // A source one pixel wide and high repeats that pixel.
    auto dot = Filled(1, 1, Px(7, 8, 9, 255));
    destination = Filled(3, 3, Px(0, 0, 0, 255));
    xpAlphaBlitBilinear(*destination, 0, 0, 3, 3, *dot, 0, 0, 1, 1);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_TRUE(Same(destination->GetPixelRow(y)[x], Px(7, 8, 9, 255)));

    // Partly outside both pixmaps, and sizes that are not positive.
    destination = Filled(3, 3, Px(5, 5, 5, 255));
    // No pixels are compared after these three calls; they just have to return.
    xpAlphaBlitBilinear(*destination, -2, -2, 8, 8, *source, -1, -1, 4, 4);
    xpAlphaBlitBilinear(*destination, 0, 0, 0, 3, *source, 0, 0, 2, 2);
    xpAlphaBlitNearest(*destination, 0, 0, 3, 3, *source, 0, 0, 2, -1);
}

// --- Box reductions ---------------------------------------------------------------

TEST(XpBitmapTest, BoxReductionAveragesBlocksAndUsesTheFirstLineOfIncompleteOnes)
{
    auto source = Filled(10, 10, Px(0, 0, 0, 255));
    // Blue is 10 * column + row, so a block average depends on both directions, while green and
    // red show each one alone.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            source->GetPixelRow(y)[x] = Px(uint8_t(x * 10 + y), uint8_t(x), uint8_t(y), 255);

    XpPixmapBgra reduced;
    ASSERT_EQ(xpBoxReduceBy4(*source, reduced), XP_OK);
    // Sizes are rounded up: ten pixels make two full blocks of four and a third block with only
    // columns 8 and 9.
    ASSERT_EQ(reduced.GetWidth(), 3);
    ASSERT_EQ(reduced.GetHeight(), 3);
    auto at = [&](int32_t x, int32_t y) { return reduced.GetPixelRow(y)[x]; };
    // Averages are cut, not rounded: blue is 16.5 and becomes 16, green and red are 1.5 and become
    // 1.
    EXPECT_TRUE(Same(at(0, 0), Px(16, 1, 1, 255)));  // 264 / 16, 24 / 16
    EXPECT_TRUE(Same(at(1, 1), Px(60, 5, 5, 255)));
    // Last column: source column 8 in the rows of the block.
    EXPECT_TRUE(Same(at(2, 0), Px(81, 8, 1, 255)));  // (80 + 81 + 82 + 83) / 4
    EXPECT_TRUE(Same(at(2, 1), Px(85, 8, 5, 255)));
    // Last row: source row 8 in the columns of the block.
    EXPECT_TRUE(Same(at(0, 2), Px(23, 1, 8, 255)));  // (8 + 18 + 28 + 38) / 4
    // Corner: source pixel (8, 8).
    EXPECT_TRUE(Same(at(2, 2), Px(88, 8, 8, 255)));

    // With ten pixels a side, factor 2 divides evenly, factor 8 leaves a partial second block, and
    // factor 16 has only a partial one.
    const struct {
        int32_t factor, width, height;
    } sizes[] = {{2, 5, 5}, {8, 2, 2}, {16, 1, 1}};
    for (const auto& s : sizes) {
        XpPixmapBgraBitmap out;
        ASSERT_EQ(xpBoxReduce(*source, out, s.factor), XP_OK);
        EXPECT_EQ(out.GetWidth(), s.width);
        EXPECT_EQ(out.GetHeight(), s.height);
    }
    auto grey = Filled(32, 16, Px(40, 50, 60, 70));
    XpPixmapBgra out;
    // The same output pixmap serves three reductions in a row, so each call has to give it a new
    // size: 2 x 1, then 4 x 2, then 16 columns. A uniform source must keep its colour and its
    // alpha of 70.
    ASSERT_EQ(xpBoxReduceBy16(*grey, out), XP_OK);
    EXPECT_TRUE(Same(out.GetPixelRow(0)[1], Px(40, 50, 60, 70)));
    ASSERT_EQ(xpBoxReduceBy8(*grey, out), XP_OK);
    EXPECT_TRUE(Same(out.GetPixelRow(1)[3], Px(40, 50, 60, 70)));
    ASSERT_EQ(xpBoxReduceBy2(*grey, out), XP_OK);
    EXPECT_EQ(out.GetWidth(), 16);

    // Refused are an unsupported factor, an output that is also the source, and a 24-bit pixmap on
    // either side.
    EXPECT_EQ(xpBoxReduce(*source, out, 3), XP_E_INVALID_ARG);
    EXPECT_EQ(xpBoxReduceBy2(out, out), XP_E_INVALID_ARG);
    XpPixmapBgrBitmap rgb;
    ASSERT_EQ(rgb.Allocate(4, 4), XP_OK);
    EXPECT_EQ(xpBoxReduceBy2(rgb, out), XP_E_INVALID_ARG);
    EXPECT_EQ(xpBoxReduceBy2(*source, rgb), XP_E_INVALID_ARG);
}

TEST(XpBitmapTest, PreReductionBeforeLargeBilinearReductions)
{
    // Apart from the 40 times case, each value is the largest power of two not above the ratio: 3
    // gives 2, leaving a reduction of 1.5 to the bilinear step.
    EXPECT_EQ(xpPreReductionFactor(2000, 100), 16); // 20 times smaller
    EXPECT_EQ(xpPreReductionFactor(4000, 100), 1);  // 40 times smaller: none
    EXPECT_EQ(xpPreReductionFactor(300, 100), 2);
    EXPECT_EQ(xpPreReductionFactor(150, 100), 1);
    EXPECT_EQ(xpPreReductionFactor(800, 100), 8);
}

// --- Drawing ---------------------------------------------------------------------------

TEST(XpBitmapTest, DrawCopiesIntoTheTargetWithinItsClip)
{
    XpPaintTarget target(8, 6);
    ASSERT_TRUE(target.IsValid());
    auto pixmap = Filled(2, 2, Px(10, 20, 30, 0)); // alpha is not used by the target
    pixmap->GetPixelRow(1)[1] = Px(40, 50, 60, 128);

    // The 2 x 2 pixmap lands on columns 3 and 4 and rows 2 and 3. Pixel (5, 3), just right of it,
    // must still be the opaque black of a new target.
    xpDrawPixmap(target, 3, 2, 2, 2, *pixmap, 0, 0, 2, 2, 0, 0);
    EXPECT_TRUE(Same(TargetPixel(target, 3, 2), Px(10, 20, 30, 255)));
    EXPECT_TRUE(Same(TargetPixel(target, 4, 3), Px(40, 50, 60, 255)));
    EXPECT_TRUE(Same(TargetPixel(target, 5, 3), Px(0, 0, 0, 255)));

    // Enlarged by nearest pixel, clipped to the left half.
    target.SetClipRect(XpPaintRect{0, 0, 4, 6});
    // At twice the size, target pixel (3, 3) comes from pixmap pixel (1, 1) and (1, 1) from (0,
    // 0). The clip's right edge is exclusive: column 3 is drawn and column 4 is not.
    xpDrawPixmap(target, 0, 0, 4, 4, *pixmap, 0, 0, 2, 2, 1, 0);
    EXPECT_TRUE(Same(TargetPixel(target, 3, 3), Px(40, 50, 60, 255)));
    EXPECT_TRUE(Same(TargetPixel(target, 1, 1), Px(10, 20, 30, 255)));
    EXPECT_TRUE(Same(TargetPixel(target, 4, 3), Px(40, 50, 60, 255))); // from the first draw
    EXPECT_TRUE(Same(TargetPixel(target, 4, 0), Px(0, 0, 0, 255)));
    EXPECT_EQ(target.GetStretchMode(), XP_STRETCH_COLORONCOLOR); // restored
}

TEST(XpBitmapTest, ScaledDrawBlendsOntoWhatTheTargetShows)
{
    // The target over rows of our own: drawn into without a copy.
    std::vector<uint8_t> rows(6 * 4 * 4, 0);
    // The target draws straight into the vector, which must therefore outlive it and keep its
    // size; being declared first, it is destroyed last.
    XpPaintTarget target(rows.data(), 6, 4, 6 * 4);
    auto background = Filled(6, 4, Px(100, 100, 100, 255));
    xpDrawPixmap(target, 0, 0, 6, 4, *background, 0, 0, 6, 4, 0, 0);
    EXPECT_EQ(rows[0], 100);

    // Transparent pixels keep the background, half transparent ones blend.
    auto overlay = Filled(3, 2, Px(0, 0, 0, 0));
    overlay->GetPixelRow(0)[0] = Px(200, 200, 200, 128);
    overlay->GetPixelRow(1)[2] = Px(10, 20, 30, 255);
    // Each overlay pixel covers two by two target pixels. The half transparent one gives 100 + 128
    // * 100 / 256 = 150 at (0, 0) and (1, 1); the opaque one, at column 2 of row 1, fills columns
    // 4 and 5 of rows 2 and 3.
    xpDrawPixmapScaled(target, 0, 0, 6, 4, *overlay, 0, 0, 3, 2, 0, 0);
    EXPECT_TRUE(Same(TargetPixel(target, 0, 0), Px(150, 150, 150, 255)));
    EXPECT_TRUE(Same(TargetPixel(target, 1, 1), Px(150, 150, 150, 255)));
    EXPECT_TRUE(Same(TargetPixel(target, 3, 0), Px(100, 100, 100, 255)));
    EXPECT_TRUE(Same(TargetPixel(target, 5, 3), Px(10, 20, 30, 255)));
    // Row 3, column 5, byte 2 is the red channel, read from the vector itself to show that the
    // draw reached it.
    EXPECT_EQ(rows[(3 * 6 + 5) * 4 + 2], 30);

    // Only the visible part is drawn.
    target.SetClipRect(XpPaintRect{4, 0, 6, 4});
    auto red = Filled(2, 2, Px(0, 0, 255, 255));
    // This overload takes a shared pointer, so release() hands the pixmap over and leaves a single
    // owner.
    xpDrawPixmapScaled(target, 0, 0, 6, 4, XpSharedPtr<XpPixmapBase>(red.release()), 0, 0, 2, 2, 1, 1);
    EXPECT_TRUE(Same(TargetPixel(target, 4, 0), Px(0, 0, 255, 255)));
    EXPECT_TRUE(Same(TargetPixel(target, 3, 0), Px(100, 100, 100, 255)));
}

TEST(XpBitmapTest, ScaledDrawOfTheSameSizeDrawsTheWholeBlock)
{
    // A source rectangle from column 0 that reaches the bottom row without
    // covering the whole height: every pixel arrives, the bottom-left one too.
    XpPaintTarget target(4, 4);
    auto pixmap = Filled(3, 5, Px(0, 0, 0, 255));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x)
            pixmap->GetPixelRow(y)[x] = Px(uint8_t(10 * y + x), 1, 2, 255);
    // Source rows 2 to 4 land on target rows 1 to 3. Blue is 10 * row + column, so the top-left
    // pixel must read 20 and the bottom-left one 40.
    xpDrawPixmapScaled(target, 1, 1, 3, 3, *pixmap, 0, 2, 3, 3, 0, 0);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(TargetPixel(target, 1 + x, 1 + y).blue, 10 * (y + 2) + x) << x << "," << y;
    EXPECT_EQ(TargetPixel(target, 0, 0).blue, 0);

    // Reduced with box pre-reduction (quality 3) of a uniform pixmap.
    auto large = Filled(100, 50, Px(60, 70, 80, 255));
    // The width shrinks 25 times. 100 is not a multiple of 8 or 16, yet averaging a uniform pixmap
    // must not change its colour, even where blocks are incomplete.
    xpDrawPixmapScaled(target, 0, 0, 4, 2, *large, 0, 0, 100, 50, 3, 0);
    EXPECT_TRUE(Same(TargetPixel(target, 3, 1), Px(60, 70, 80, 255)));
}

} // namespace xp_bitmap_test
