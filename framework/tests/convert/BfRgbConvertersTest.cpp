// The members that write 8-bit and 16-bit RGB pixmaps for the document
// writers, held against the display members.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BfConvertFixture.h"
#include "framework/convert/BfOutputSpaces.h"

namespace bf_rgb_converters_test {

using namespace bf_convert_test;

namespace {

// Unequal sides make a forgotten swap of width and height show up in the odd turns.
constexpr int32_t W = 13, H = 6;

// A document whose curves bend every channel a little.
XpSharedPtr<BfDocument> curvedDocument(int32_t workingSpace)
{
    // The curves go into slot 0, the slot that the converters in convertTurned read, since they
    // are never prepared for another one. Curve 1, green's own, keeps its straight line, so green
    // bends through the master curve at index 3.
    XpSharedPtr<BfDocument> document = newDocument(workingSpace);
    BfDevelopmentParameters& parameters = document->image(0).developmentParameters();
    parameters.GetToneCurve(3)->InsertControlPoint({0.4, 0.5});
    parameters.GetToneCurve(0)->InsertControlPoint({0.6, 0.55});
    parameters.GetToneCurve(2)->SetControlPoint(0, {0.0, 0.05});
    return document;
}

// Converts the whole engine image with the given number of quarter turns and returns the
// destination. A failed conversion is recorded by EXPECT_EQ but the pixmap is still returned, so
// the caller's comparison runs as well.
template <class Pixel, class Work, template <class> class Out, template <class> class Out2, class Tone>
XpSharedPtr<BfPixmap> convertTurned(const XpSharedPtr<BfDocument>& document, const XpSharedPtr<BfPixmap>& engine,
                                    int32_t turns, int32_t flags = 0)
{
    using Dst = typename DestinationOf<Pixel>::Type;
    // Odd turns swap the sides: the 13 x 6 image needs a 6 x 13 destination after 1 or 3 turns.
    const bool across = turns & 1;
    const XpSharedPtr<BfPixmap> out = destinationImage<Dst>(across ? H : W, across ? W : H);
    XpRect source(0, 0, W, H), target = source;
    // The target rectangle is turned within the unturned size W x H and by the same count the
    // converter gets; the two have to agree for the tiles to match.
    target.Rotate(turns, W, H);
    Member<Pixel, Work, Out, Out2, BfPixelNoHistogram, Tone> converter(turns, flags);
    EXPECT_EQ(converter.convert(document, tileOf(engine, source), tileOf(out, target)), XP_OK);
    return out;
}

// One working space, output space and tone policy into the three pixel
// types, in every orientation: each 8-bit channel is the high byte of the
// 16-bit one, and the display pixel holds the same bytes.
template <class Work, template <class> class Out, template <class> class Out2, class Tone>
void expectSameNumbers(int32_t workingSpace)
{
    // Engine image and document are shared by all turns and pixel types, so within one turn a
    // difference can come only from the pixel type.
    const XpSharedPtr<BfPixmap> engine = engineImage(W, H, scrambled);
    const XpSharedPtr<BfDocument> document = curvedDocument(workingSpace);
    for (int32_t turns = 0; turns < 4; ++turns) {
        const auto wide = convertTurned<Rgb16, Work, Out, Out2, Tone>(document, engine, turns);
        const auto narrow = convertTurned<Rgb8, Work, Out, Out2, Tone>(document, engine, turns);
        const auto display = convertTurned<Bgra, Work, Out, Out2, Tone>(document, engine, turns);
        // The loop bounds come from the turned image, 13 x 6 or 6 x 13. The three images have the
        // same size because they share the turn.
        for (int32_t y = 0; y < wide->height(); ++y) {
            for (int32_t x = 0; x < wide->width(); ++x) {
                const Rgb16& w = pixelAt<Rgb16>(wide, x, y);
                const Rgb8& n = pixelAt<Rgb8>(narrow, x, y);
                const Bgra& d = pixelAt<Bgra>(display, x, y);
                // The shift drops the low byte and does not round: 0x7FFF must give 127, not 128.
                // A failed ASSERT leaves only this helper, so the remaining space pairs of the
                // test still run.
                ASSERT_EQ(n.red, w.red >> 8) << turns << ": " << x << "," << y;
                ASSERT_EQ(n.green, w.green >> 8);
                ASSERT_EQ(n.blue, w.blue >> 8);
                ASSERT_EQ(d.red, n.red);
                ASSERT_EQ(d.green, n.green);
                ASSERT_EQ(d.blue, n.blue);
            }
        }
    }
}

// Padded rows: each row of a 16-bit RGB pixmap 4-byte aligned, so the
// stride exceeds width x 6 for odd widths.
class PaddedRgb16 final : public BfPixmapRGB_16 {
public:
    using Storage = XpPixmap<XpPixmapDesc<XpDefaultAllocator, XpPlaneDesc<XpPixelRGB<uint16_t>, 4, 1, 1>,
                                          XpPlaneDescNull<uint16_t, 4>, XpPlaneDescNull<uint16_t, 4>,
                                          XpPlaneDescNull<uint16_t, 4>>>;
    // Only the storage is replaced, so an Rgb16 member takes this pixmap like a packed
    // BfPixmapRGB_16 and has to learn the row distance from the plane.
    XpResult createStorage() override { return adoptStorage(new Storage); }
};

} // namespace

TEST(BfRgbConverters, EightBitSixteenBitAndDisplayMembersComputeTheSameNumbers)
{
// The first argument is the document's working space and goes with Work: 1 for sRGB, 2 for Adobe
// RGB, 3 for Wide50. The macro expands to two statements, so it can't be the body of an if or a
// loop without braces.
#define BF_EXPECT_SAME(space, Work, Out, Out2)                                    \
    expectSameNumbers<Work, Out, Out2, BfPixelToneCurve>(space);                  \
    expectSameNumbers<Work, Out, Out2, BfPixelToneCurveIsStraight>(space)
    // Each line runs 2 tone policies x 4 turns x 3 pixel types, 24 conversions. The nine lines
    // cover three working spaces by three output spaces.
    BF_EXPECT_SAME(1, BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfWide65RGBtosRGB);
    BF_EXPECT_SAME(1, BfWide65RGBtosRGB_fixed, BfsRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB);
    BF_EXPECT_SAME(1, BfWide65RGBtosRGB_fixed, BfsRGBtoWide50RGB, BfWide65RGBtoWide50RGB);
    BF_EXPECT_SAME(2, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtosRGB, BfWide65RGBtosRGB);
    BF_EXPECT_SAME(2, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB);
    BF_EXPECT_SAME(2, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoWide50RGB, BfWide65RGBtoWide50RGB);
    BF_EXPECT_SAME(3, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtosRGB, BfWide65RGBtosRGB);
    BF_EXPECT_SAME(3, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtoAdobeRGB, BfWide65RGBtoAdobeRGB);
    BF_EXPECT_SAME(3, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtoWide50RGB, BfWide65RGBtoWide50RGB);
#undef BF_EXPECT_SAME
}

TEST(BfRgbConverters, StraightMembersOfOneOutputSpaceWriteTheSameImage)
{
    // Groups A (sRGB), B (Adobe RGB) and C (wide-gamut D50): the working
    // space plays no part on the direct path; the tone path differs.
    const XpSharedPtr<BfPixmap> engine = engineImage(W, H, scrambled);
    // One document with bent curves serves all the conversions here: the straight policy must
    // ignore both its curves and its working space.
    const XpSharedPtr<BfDocument> document = curvedDocument(1);
    using S = BfPixelToneCurveIsStraight;
    // Bytes can be compared only within a group, as each group has its own pixel type and turn:
    // 8-bit turned once, 16-bit turned twice, 16-bit unturned.
    const std::vector<uint8_t> a = bytesOf(convertTurned<Rgb8, BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfWide65RGBtosRGB, S>(document, engine, 1));
    EXPECT_EQ(a, bytesOf(convertTurned<Rgb8, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtosRGB, BfWide65RGBtosRGB, S>(document, engine, 1)));
    EXPECT_EQ(a, bytesOf(convertTurned<Rgb8, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtosRGB, BfWide65RGBtosRGB, S>(document, engine, 1)));
    const std::vector<uint8_t> b = bytesOf(convertTurned<Rgb16, BfWide65RGBtosRGB_fixed, BfsRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB, S>(document, engine, 2));
    EXPECT_EQ(b, bytesOf(convertTurned<Rgb16, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB, S>(document, engine, 2)));
    EXPECT_EQ(b, bytesOf(convertTurned<Rgb16, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtoAdobeRGB, BfWide65RGBtoAdobeRGB, S>(document, engine, 2)));
    const std::vector<uint8_t> c = bytesOf(convertTurned<Rgb16, BfWide65RGBtosRGB_fixed, BfsRGBtoWide50RGB, BfWide65RGBtoWide50RGB, S>(document, engine, 0));
    EXPECT_EQ(c, bytesOf(convertTurned<Rgb16, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoWide50RGB, BfWide65RGBtoWide50RGB, S>(document, engine, 0)));
    EXPECT_EQ(c, bytesOf(convertTurned<Rgb16, BfWide65RGBtoWide50RGB_fixed, BfWide50RGBtoWide50RGB, BfWide65RGBtoWide50RGB, S>(document, engine, 0)));
    using T = BfPixelToneCurve;
    // Same pixel type, turn and output space as a, but with the curves applied. Without the bent
    // curves of the document this inequality would have much less to rest on.
    EXPECT_NE(a, bytesOf(convertTurned<Rgb8, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtosRGB, BfWide65RGBtosRGB, T>(document, engine, 1)));
}

TEST(BfRgbConverters, RowsFollowThePlaneStrideAndOnlyMappedPixelsAreWritten)
{
    const XpSharedPtr<BfPixmap> engine = engineImage(5, 4, scrambled);
    XpSharedPtr<BfPixmap> padded(new PaddedRgb16);
    ASSERT_EQ(padded->allocate(3, 5), XP_OK);
    const XpPlaneBase* plane = padded->pixels()->GetPlane(0);
    // 18 bytes of pixels rounded up to a multiple of 4. The padding checks below need this, since
    // in packed rows byte 18 would already belong to the next row.
    ASSERT_EQ(plane->GetStride(), 20); // beyond 3 x 6
    // The pattern is put in by hand because this pixmap does not come from destinationImage. Plane
    // 0 is the only plane that isn't null, so the fill from its start reaches every row with its
    // padding.
    std::fill(plane->GetData(), plane->GetData() + padded->pixels()->GetSize(), kPattern);
    const XpSharedPtr<BfPixmap> packed = destinationImage<BfPixmapRGB_16>(3, 5);

    // The 2 x 3 source rectangle (1, 1, 4, 3) turned once lands on (1, 1, 3, 4)
    // of a 3 x 5 destination (image 5 x 4).
    const XpSharedPtr<BfDocument> document = newDocument();
    Member<Rgb16, BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfWide65RGBtosRGB, BfPixelNoHistogram, BfPixelToneCurve>
        converter(1, 0);
    // One converter writes both pixmaps, so their pixels may differ only if the row distance is
    // mishandled.
    for (const XpSharedPtr<BfPixmap>& out : {padded, packed})
        ASSERT_EQ(converter.convert(document, tileOf(engine, XpRect(1, 1, 4, 3)), tileOf(out, XpRect(1, 1, 3, 4))),
                  XP_OK);
    const XpPlaneBase* packedPlane = packed->pixels()->GetPlane(0);
    for (int32_t y = 0; y < 5; ++y) {
        // The pixels and, in the padded rows, the two bytes of padding.
        EXPECT_EQ(0, std::memcmp(plane->GetRow(y), packedPlane->GetRow(y), 18)) << y;
        EXPECT_EQ(plane->GetRow(y)[18], kPattern);
        EXPECT_EQ(plane->GetRow(y)[19], kPattern);
        for (int32_t x = 0; x < 3; ++x) {
            // The target (1, 1, 3, 4) excludes its right and bottom edges: columns 1 and 2, rows 1
            // to 3, 6 of the 15 pixels. The column's upper limit is the loop's own.
            const bool mapped = x >= 1 && y >= 1 && y < 4;
            // 0xA7A7 is the fill pattern in both bytes of a channel. The check relies on no
            // converted green having that value, which matters when the engine samples or the
            // output space are changed.
            EXPECT_EQ(pixelAt<Rgb16>(packed, x, y).green == 0xA7A7, !mapped) << x << "," << y;
        }
    }
}

TEST(BfRgbConverters, SameSpaceToneMembersStoreTheCurveResults)
{
    // Working white and black through the Adobe RGB member with straight
    // tables: curve results 65535 and 0 (8-bit 255 and 0) stored whole.
    const XpSharedPtr<BfDocument> document = newDocument(2);
    // The left pixel is full white and the right one black, so a single conversion gives both ends
    // of the range.
    const XpSharedPtr<BfPixmap> engine = engineImage(2, 1, [](int32_t x, int32_t) {
        return x == 0 ? Samples{16383, 16383, 16383} : Samples{0, 0, 0};
    });
    const XpSharedPtr<BfPixmap> out16 = destinationImage<BfPixmapRGB_16>(2, 1);
    const XpSharedPtr<BfPixmap> out8 = destinationImage<BfPixmapRGB_8>(2, 1);
    Member<Rgb16, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB, BfPixelNoHistogram,
           BfPixelToneCurve>
        sixteen(0, 0);
    Member<Rgb8, BfWide65RGBtoAdobeRGB_fixed, BfAdobeRGBtoAdobeRGB, BfWide65RGBtoAdobeRGB, BfPixelNoHistogram,
           BfPixelToneCurve>
        eight(0, 0);
    ASSERT_EQ(sixteen.convert(document, wholeTile(engine), wholeTile(out16)), XP_OK);
    ASSERT_EQ(eight.convert(document, wholeTile(engine), wholeTile(out8)), XP_OK);
    // Working (16383, 16382, 16381): luma 65526, curve results of the
    // rebuilt channels; black stays 0.
    BfPixelToneCurve tone;
    ASSERT_EQ(tone.prepare(document->image(0)), XP_OK);
    // The expected values come from a separate tone object with the same slot's tables. They can
    // be compared directly because working and output space are the same and no further matrix
    // follows the curves.
    const BfToned white = tone.apply({16383, 16382, 16381});
    EXPECT_EQ(pixelAt<Rgb16>(out16, 0, 0).red, white.r);
    EXPECT_EQ(pixelAt<Rgb16>(out16, 0, 0).green, white.g);
    EXPECT_EQ(pixelAt<Rgb16>(out16, 0, 0).blue, white.b);
    EXPECT_EQ(pixelAt<Rgb8>(out8, 0, 0).red, white.r >> 8);
    // Pins the number itself, independent of the tone object: 16-bit results from 65280 up have
    // the high byte 255.
    EXPECT_EQ(pixelAt<Rgb8>(out8, 0, 0).red, 255);
    EXPECT_EQ(pixelAt<Rgb16>(out16, 1, 0).red, 0);
    EXPECT_EQ(pixelAt<Rgb8>(out8, 1, 0).blue, 0);
}

TEST(BfRgbConverters, OptionFlagsAndBadOrientationsOnRgbMembers)
{
    const XpSharedPtr<BfPixmap> engine = engineImage(W, H, scrambled);
    const XpSharedPtr<BfDocument> document = curvedDocument(3);
    using Work = BfWide65RGBtoWide50RGB_fixed;
    // The flags mean nothing to the RGB members.
    EXPECT_EQ(bytesOf(convertTurned<Rgb8, Work, BfWide50RGBtosRGB, BfWide65RGBtosRGB, BfPixelToneCurve>(document, engine, 3, 7)),
              bytesOf(convertTurned<Rgb8, Work, BfWide50RGBtosRGB, BfWide65RGBtosRGB, BfPixelToneCurve>(document, engine, 3, 0)));
    // An orientation of 4 writes nothing and is reported.
    const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapRGB_16>(W, H);
    Member<Rgb16, Work, BfWide50RGBtoWide50RGB, BfWide65RGBtoWide50RGB, BfPixelNoHistogram, BfPixelToneCurve> turned(4, 0);
    // The tiles are valid and of equal size, so the orientation is the only thing to reject. The
    // constructor accepts it and convert reports it.
    EXPECT_EQ(turned.convert(document, wholeTile(engine), wholeTile(out)), BF_CONVERT_INVALID_ARG);
    // Compares the whole buffer, so even a single pixel written before the error was returned
    // would show.
    EXPECT_EQ(bytesOf(out), std::vector<uint8_t>(bytesOf(out).size(), kPattern));
}

} // namespace bf_rgb_converters_test
