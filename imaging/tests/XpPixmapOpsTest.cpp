/*
 * Exercises the crop, paste, fill, sharpen, YCbCr and byte-clamp helpers on small pixmaps whose
 * results can be worked out by hand. Most crop and paste checks start from a gradient whose
 * channels encode the pixel's own coordinates, so reading one result pixel tells which source
 * pixel landed there. Functions that return a new pixmap hand over a raw pointer, which the tests
 * put in a unique_ptr at once and check for null before reading. The YCbCr test chains its stages:
 * the planes unpacked from a 4:2:2 buffer are the input of the interleaving step.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imaging/XpPixmapOps.h"

namespace xp_pixmap_ops_test {

namespace {

// A BGRA pixmap whose pixel (x, y) holds blue x, green y, red x + y, alpha 255.
std::unique_ptr<XpPixmapBgra> Gradient(int32_t w, int32_t h)
{
    auto p = std::make_unique<XpPixmapBgra>();
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(p->Allocate(w, h), XP_OK);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            XpPixelBGRA<uint8_t>& px = p->GetPixelRow(y)[x];
            px.blue = static_cast<uint8_t>(x);
            px.green = static_cast<uint8_t>(y);
            // The cast wraps modulo 256. The largest gradient used here is 100 x 80, where x + y
            // peaks at 178, so no channel wraps and coordinates stay readable.
            px.red = static_cast<uint8_t>(x + y);
            px.alpha = 255;
        }
    return p;
}

// Returns a reference into the pixmap's own block, so it is good only while that pixmap lives and
// keeps its block. The coordinates are not checked here.
const XpPixelBGRA<uint8_t>& At(const XpPixmapBgra& p, int32_t x, int32_t y)
{
    return p.GetPixelRow(y)[x];
}

} // namespace

TEST(XpCropPixmap, ClipsToTheSource)
{
    auto src = Gradient(100, 80);
    // Right and bottom are exclusive. Clipping to 100 x 80 leaves (0, 0, 50, 80), so the result is
    // 50 wide and 80 high and its last pixel is source pixel (49, 79).
    std::unique_ptr<XpPixmapBgra> crop(xpCropPixmap(*src, XpRect(-10, -10, 50, 200)));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->GetWidth(), 50);
    EXPECT_EQ(crop->GetHeight(), 80);
    EXPECT_EQ(At(*crop, 49, 79).blue, 49);
    EXPECT_EQ(At(*crop, 49, 79).green, 79);

    std::unique_ptr<XpPixmapBgra> inner(xpCropPixmap(*src, XpRect(10, 20, 13, 22)));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetWidth(), 3);
    EXPECT_EQ(At(*inner, 0, 0).blue, 10);
    // Crop pixel (2, 1) comes from source pixel (10 + 2, 20 + 1), hence green 21.
    EXPECT_EQ(At(*inner, 2, 1).green, 21);

    // Nothing left after clipping.
    EXPECT_EQ(xpCropPixmap(*src, XpRect(100, 0, 120, 10)), nullptr);
    // An inverted rectangle, with left beyond right, counts as empty too.
    EXPECT_EQ(xpCropPixmap(*src, XpRect(20, 0, 10, 10)), nullptr);
    EXPECT_EQ(xpCropPixmap(XpPixmapBgra(), XpRect(0, 0, 10, 10)), nullptr);

    XpPixmapYCbCr ycc;
    ASSERT_EQ(ycc.Allocate(4, 4), XP_OK);
    ycc.GetPixelRow(3)[3].cr = 99;
    // The rectangle is clipped to (2, 2, 4, 4), so the marked source pixel (3, 3) ends up at (1,
    // 1).
    std::unique_ptr<XpPixmapYCbCr> yccCrop(xpCropPixmap(ycc, XpRect(2, 2, 9, 9)));
    ASSERT_NE(yccCrop, nullptr);
    EXPECT_EQ(yccCrop->GetWidth(), 2);
    EXPECT_EQ(yccCrop->GetPixelRow(1)[1].cr, 99);
}

TEST(XpCropPixmap, InPlaceRefusesRectanglesOutsideThePixmap)
{
    auto p = Gradient(100, 80);
    uint8_t* block = p->GetData();
    // The same rectangle that the copying crop clips is refused here: the in-place form demands
    // one that lies inside the pixmap and is not empty. A refusal leaves both block and size as
    // they were.
    EXPECT_EQ(xpCropPixmapInPlace(*p, XpRect(-10, -10, 50, 200)), XP_E_FAIL);
    EXPECT_EQ(xpCropPixmapInPlace(*p, XpRect(0, 0, 101, 80)), XP_E_FAIL);
    EXPECT_EQ(xpCropPixmapInPlace(*p, XpRect(5, 5, 5, 9)), XP_E_FAIL);
    EXPECT_EQ(p->GetData(), block);
    EXPECT_EQ(p->GetWidth(), 100);

    ASSERT_EQ(xpCropPixmapInPlace(*p, XpRect(30, 40, 100, 80)), XP_OK);
    EXPECT_EQ(p->GetWidth(), 70);
    EXPECT_EQ(p->GetHeight(), 40);
    EXPECT_EQ(At(*p, 0, 0).blue, 30);
    // Pixel (69, 39) was (99, 79) before the crop, the last pixel of the gradient.
    EXPECT_EQ(At(*p, 69, 39).green, 79);

    XpPixmapRgb16 rgb16;
    ASSERT_EQ(rgb16.Allocate(4, 3), XP_OK);
    rgb16.GetPixelRow(2)[3].blue = 4321;
    // Six-byte pixels: the marked pixel (3, 2) moves by (1, 1) to (2, 1).
    ASSERT_EQ(xpCropPixmapInPlace(rgb16, XpRect(1, 1, 4, 3)), XP_OK);
    EXPECT_EQ(rgb16.GetWidth(), 3);
    EXPECT_EQ(rgb16.GetPixelRow(1)[2].blue, 4321);

    XpPixmapRgb8 rgb8;
    ASSERT_EQ(rgb8.Allocate(4, 3), XP_OK);
    rgb8.GetPixelRow(0)[1].red = 17;
    ASSERT_EQ(xpCropPixmapInPlace(rgb8, XpRect(1, 0, 2, 1)), XP_OK);
    // One pixel of three bytes remains, so the reported size shrinks with the crop.
    EXPECT_EQ(rgb8.GetSize(), 3u);
    EXPECT_EQ(rgb8.GetPixelRow(0)[0].red, 17);
}

TEST(XpPastePixmap, DropsWhatFallsOutside)
{
    XpPixmapBgra dst;
    ASSERT_EQ(dst.Allocate(100, 100), XP_OK);
    // Zero alpha marks untouched pixels. The gradient's alpha is 255, so alpha tells a pasted
    // pixel from the background even where blue is 0 in both.
    xpFillPixmap(dst, 0, 0, 0, 0);
    auto src = Gradient(10, 10);
    // Columns 95 to 99 take source columns 0 to 4 and the other five are dropped, so (99, 9)
    // receives source pixel (4, 9).
    ASSERT_EQ(xpPastePixmap(dst, *src, 95, 0), XP_OK);
    EXPECT_EQ(At(dst, 95, 0).blue, 0);
    EXPECT_EQ(At(dst, 95, 0).alpha, 255);
    EXPECT_EQ(At(dst, 99, 9).blue, 4);
    EXPECT_EQ(At(dst, 99, 9).green, 9);
    EXPECT_EQ(At(dst, 94, 0).alpha, 0);
    EXPECT_EQ(At(dst, 95, 10).alpha, 0);

    // Pasting a pixmap onto itself is an error, and so are negative offsets; overhang is dropped
    // only past the right and bottom edges.
    EXPECT_EQ(xpPastePixmap(dst, dst, 0, 0), XP_E_FAIL);
    EXPECT_EQ(xpPastePixmap(dst, *src, -1, 0), XP_E_FAIL);
    EXPECT_EQ(xpPastePixmap(dst, *src, 0, -1), XP_E_FAIL);
    XpPixmapBgra empty;
    EXPECT_EQ(xpPastePixmap(empty, *src, 0, 0), XP_E_FAIL);
    // An empty source is a successful no-op, whereas an empty destination is an error.
    EXPECT_EQ(xpPastePixmap(dst, empty, 0, 0), XP_OK);
    EXPECT_EQ(xpPastePixmap(dst, *src, 100, 200), XP_OK); // entirely outside
}

TEST(XpFillPixmap, WritesBlueGreenRedAlpha)
{
    XpPixmapBgra p;
    ASSERT_EQ(p.Allocate(3, 2), XP_OK);
    // The arguments run red, green, blue, alpha while memory holds blue first, so 1, 2, 3, 4 is
    // stored as the bytes 3, 2, 1, 4.
    xpFillPixmap(p, 1, 2, 3, 4);
    for (size_t i = 0; i < p.GetSize(); i += 4) {
        EXPECT_EQ(p.GetData()[i], 3);
        EXPECT_EQ(p.GetData()[i + 1], 2);
        EXPECT_EQ(p.GetData()[i + 2], 1);
        EXPECT_EQ(p.GetData()[i + 3], 4);
    }
}

TEST(XpSharpenPixmap, FlatStaysFlatAndALonePeakIsolates)
{
    XpPixmapBgra flat;
    ASSERT_EQ(flat.Allocate(6, 5), XP_OK);
    xpFillPixmap(flat, 90, 90, 90, 90);
    // The centre weighs 40 and its eight neighbours -1 apiece, over 32. The weights sum to 32, so
    // a flat area keeps its value: (3600 - 720) / 32 = 90.
    ASSERT_EQ(xpSharpenPixmap(flat), XP_OK);
    for (size_t i = 0; i < flat.GetSize(); ++i)
        ASSERT_EQ(flat.GetData()[i], 90);

    XpPixmapBgra peak;
    ASSERT_EQ(peak.Allocate(5, 5), XP_OK);
    xpFillPixmap(peak, 0, 0, 0, 0);
    peak.GetPixelRow(2)[2] = XpPixelBGRA<uint8_t>{{}, 255, 255, 255, 255};
    XpPixmapBgra out;
    ASSERT_EQ(out.Allocate(5, 5), XP_OK);
    ASSERT_EQ(xpSharpenPixmapInto(out, peak), XP_OK);
    // 40 x 255 / 32 is about 318, which has to be clamped to 255 rather than wrap.
    EXPECT_EQ(At(out, 2, 2).red, 255);
    EXPECT_EQ(At(out, 2, 2).alpha, 255);
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 1; x <= 3; ++x) {
            // A neighbour of the peak gets -255 / 32, about -8, which clamps to 0.
            if (x != 2 || y != 2) {
                EXPECT_EQ(At(out, x, y).green, 0) << x << ", " << y;
            }
        }

    // A small step: (40 x 100 - (5 x 100 + 3 x 60)) / 32 = 103.75, floored.
    XpPixmapBgra step;
    ASSERT_EQ(step.Allocate(3, 3), XP_OK);
    xpFillPixmap(step, 100, 100, 100, 100);
    for (int32_t x = 0; x < 3; ++x)
        step.GetPixelRow(2)[x].blue = 60;
    // Source and destination are the same pixmap here, yet the result must be computed from the
    // unsharpened neighbours.
    ASSERT_EQ(xpSharpenPixmap(step), XP_OK);
    EXPECT_EQ(At(step, 1, 1).blue, 103);
    EXPECT_EQ(At(step, 1, 2).blue, 60); // the last row is copied
    // Column 0 lacks a full set of neighbours and keeps its value.
    EXPECT_EQ(At(step, 0, 1).blue, 100);

    XpPixmapBgra other;
    ASSERT_EQ(other.Allocate(4, 5), XP_OK);
    // Destination and source must agree in size: 4 x 5 against 5 x 5 fails.
    EXPECT_EQ(xpSharpenPixmapInto(other, peak), XP_E_FAIL);
}

TEST(XpYCbCr, UnpackInterleaveAndConvert)
{
    // 4 x 2 pixels of 4:2:2: Y0 Cb Y1 Cr per pair.
    const uint8_t buffer[16] = {10, 100, 11, 150, 12, 101, 13, 151,   // row 0
                                20, 200, 21, 250, 22, 201, 23, 251};  // row 1
    // A pitch of 0 means tightly packed rows, here 4 pixels x 2 bytes = 8 bytes.
    std::unique_ptr<XpPixmapYCbCrPlanar> planar(xpUnpackYCbCr422(buffer, 4, 2, 0));
    ASSERT_NE(planar, nullptr);
    EXPECT_EQ(planar->GetPlane(0)->GetRow(1)[3], 23);
    // Chroma is halved both ways, 4 x 2 giving 2 x 1. The two source rows share one chroma row, Cb
    // being taken from the first and Cr from the second.
    ASSERT_EQ(planar->GetPlane(1)->GetWidth(), 2);
    ASSERT_EQ(planar->GetPlane(1)->GetHeight(), 1);
    EXPECT_EQ(planar->GetPlane(1)->GetRow(0)[0], 100); // Cb from row 0
    EXPECT_EQ(planar->GetPlane(1)->GetRow(0)[1], 101);
    EXPECT_EQ(planar->GetPlane(2)->GetRow(0)[0], 250); // Cr from row 1
    EXPECT_EQ(planar->GetPlane(2)->GetRow(0)[1], 251);

    EXPECT_EQ(xpUnpackYCbCr422(buffer, 4, 2, 7), nullptr); // pitch shorter than a row
    EXPECT_EQ(xpUnpackYCbCr422(buffer, 4, 2, -8), nullptr);
    EXPECT_EQ(xpUnpackYCbCr422(nullptr, 4, 2, 0), nullptr);

    std::unique_ptr<XpPixmapYCbCr> ycc(xpInterleaveYCbCr(*planar));
    ASSERT_NE(ycc, nullptr);
    // Pixel (3, 1) uses chroma sample (3 / 2, 1 / 2) = (1, 0), hence Cb 101 and Cr 251.
    const XpPixelYCbCr<uint8_t>& p = ycc->GetPixelRow(1)[3];
    EXPECT_EQ(p.y, 23);
    EXPECT_EQ(p.cb, 101);
    EXPECT_EQ(p.cr, 251);

    // Odd sizes repeat the last chroma row and column; a one-row image has
    // no chroma and gets neutral values.
    XpPixmapYCbCrPlanar odd;
    // 3 x 3 luma has a single chroma sample, as 3 / 2 rounds down to 1. Pixel (2, 2) would need
    // sample (1, 1) and falls back to (0, 0).
    ASSERT_EQ(odd.Allocate(3, 3), XP_OK);
    odd.GetPlane(1)->GetRow(0)[0] = 77;
    odd.GetPlane(2)->GetRow(0)[0] = 88;
    std::unique_ptr<XpPixmapYCbCr> oddOut(xpInterleaveYCbCr(odd));
    ASSERT_NE(oddOut, nullptr);
    EXPECT_EQ(oddOut->GetPixelRow(2)[2].cb, 77);
    EXPECT_EQ(oddOut->GetPixelRow(2)[2].cr, 88);
    XpPixmapYCbCrPlanar thin;
    ASSERT_EQ(thin.Allocate(4, 1), XP_OK);
    std::unique_ptr<XpPixmapYCbCr> thinOut(xpInterleaveYCbCr(thin));
    ASSERT_NE(thinOut, nullptr);
    EXPECT_EQ(thinOut->GetPixelRow(0)[3].cb, 128);

    // Full-range conversion.
    struct Case {
        // Input channels first, then the expected output in BGRA memory order.
        uint8_t y, cb, cr;
        uint8_t blue, green, red;
    } cases[] = {
        {255, 128, 128, 255, 255, 255},
        {0, 128, 128, 0, 0, 0},
        {76, 85, 255, 0, 0, 255},   // red
        {150, 44, 21, 2, 255, 0},   // green
        {128, 128, 128, 129, 127, 129}, // Cb, Cr 128 are 128 above zero once widened
    };
    XpPixmapYCbCr in;
    ASSERT_EQ(in.Allocate(5, 1), XP_OK);
    // The bound, the width of the input row and the number of cases must stay equal. The leading
    // empty braces fill the aggregate's first element, so the channel values start with the
    // second.
    for (int i = 0; i < 5; ++i)
        in.GetPixelRow(0)[i] = XpPixelYCbCr<uint8_t>{{}, cases[i].y, cases[i].cb, cases[i].cr};
    std::unique_ptr<XpPixmapBgra> bgra(xpYCbCrToBgra(in));
    ASSERT_NE(bgra, nullptr);
    for (int i = 0; i < 5; ++i) {
        const XpPixelBGRA<uint8_t>& px = At(*bgra, i, 0);
        EXPECT_EQ(px.blue, cases[i].blue) << i;
        EXPECT_EQ(px.green, cases[i].green) << i;
        EXPECT_EQ(px.red, cases[i].red) << i;
        EXPECT_EQ(px.alpha, 255) << i;
    }
}

TEST(XpClampByte, Bounds)
{
    // Covers both sides of the range, its two ends and a value inside it.
    EXPECT_EQ(xpClampByte(-5), 0);
    EXPECT_EQ(xpClampByte(0), 0);
    EXPECT_EQ(xpClampByte(128), 128);
    EXPECT_EQ(xpClampByte(255), 255);
    EXPECT_EQ(xpClampByte(1000), 255);
}

} // namespace xp_pixmap_ops_test
