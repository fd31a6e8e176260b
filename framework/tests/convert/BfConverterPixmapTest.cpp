// The converter family and its tile loop: orientation, failures, the direct
// output conversions and concurrent tiles.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BfConvertFixture.h"
#include "records/ColorConversion.h"

namespace bf_converter_pixmap_test {

using namespace bf_convert_test;

namespace {

// A straight member without histogram and marks: only the direct output
// runs, so the working space and the tone-path output take no part.
template <class Pixel, template <class> class Out2, class Work = BfWide65RGBtosRGB_fixed>
using Straight = Member<Pixel, Work, BfNoOutput, Out2, BfPixelNoHistogram, BfPixelToneCurveIsStraight>;

// Output space codes: 1 sRGB, 2 Adobe RGB, 3 wide-gamut D50.
struct DirectMatrix {
    int32_t n[3][3];
};

// The direct conversion of one engine pixel, written out step by step:
// linearise, matrix (Q13) >> 11, clamp, 16-bit encode.
Rgb16 directReference(int32_t space, Samples s)
{
    static const DirectMatrix matrices[] = {
        {{{14306, -6820, 707}, {-1555, 10614, -867}, {-96, -739, 9029}}},
        {{{9790, -1855, 258}, {-1555, 10613, -866}, {-157, -272, 8620}}},
        {{{7852, 245, 93}, {44, 8255, -108}, {-29, -20, 8242}}},
    };
    const DirectMatrix& m = matrices[space - 1];
    const int16_t* decode = vize_moriva::gammaDecodeQ14();
    const uint16_t* encode = space == 1 ? vize_moriva::srgbEncode16() : vize_moriva::gammaEncode16();
    const int32_t lin[3] = {decode[32768 + s.r], decode[32768 + s.g], decode[32768 + s.b]};
    int32_t e[3];
    for (int32_t i = 0; i < 3; ++i) {
        int32_t v = (m.n[i][0] * lin[0] + m.n[i][1] * lin[1] + m.n[i][2] * lin[2]) >> 11;
        v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
        e[i] = encode[v];
    }
    Rgb16 p;
    p.red = static_cast<uint16_t>(e[0]);
    p.green = static_cast<uint16_t>(e[1]);
    p.blue = static_cast<uint16_t>(e[2]);
    return p;
}

} // namespace

TEST(BfConverterPixmap, TurnsTheTileIntoTheDestinationByItsOrientation)
{
    // A 3 x 2 source rectangle at (1, 1) turned once lands on (1, 3, 3, 6).
    const XpSharedPtr<BfPixmap> engine = engineImage(5, 4, scrambled);
    const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapRGB_16>(4, 6);
    Straight<Rgb16, BfWide65RGBtosRGB> converter(1, 0);
    const XpSharedPtr<BfDocument> document = newDocument();
    ASSERT_EQ(converter.convert(document, tileOf(engine, XpRect(1, 1, 4, 3)), tileOf(out, XpRect(1, 3, 3, 6))),
              XP_OK);
    const struct {
        int32_t sx, sy, dx, dy;
    } landings[] = {{3, 1, 1, 3}, {1, 1, 1, 5}, {1, 2, 2, 5}, {3, 2, 2, 3}, {2, 1, 1, 4}};
    for (const auto& l : landings) {
        const Rgb16 expected = directReference(1, scrambled(l.sx, l.sy));
        const Rgb16& got = pixelAt<Rgb16>(out, l.dx, l.dy);
        EXPECT_EQ(got.red, expected.red) << l.sx << "," << l.sy;
        EXPECT_EQ(got.green, expected.green);
        EXPECT_EQ(got.blue, expected.blue);
    }
    // Nothing outside the destination rectangle was written.
    EXPECT_EQ(pixelAt<Rgb16>(out, 0, 3).red, 0xA7A7);
    EXPECT_EQ(pixelAt<Rgb16>(out, 3, 4).red, 0xA7A7);
    EXPECT_EQ(pixelAt<Rgb16>(out, 1, 2).red, 0xA7A7);
}

TEST(BfConverterPixmap, EveryOrientationPlacesEveryPixelAsTheImageTurns)
{
    // Whole 7 x 5 images and an inner tile, turned as XpRect::Rotate turns
    // rectangles: source (x, y) lands on (x, y), (y, W-1-x), (W-1-x, H-1-y)
    // and (H-1-y, x).
    constexpr int32_t W = 7, H = 5;
    const XpSharedPtr<BfPixmap> engine = engineImage(W, H, scrambled);
    const XpSharedPtr<BfDocument> document = newDocument();
    for (int32_t turns = 0; turns < 4; ++turns) {
        const bool across = turns & 1;
        for (const XpRect& source : {XpRect(0, 0, W, H), XpRect(2, 1, 6, 4)}) {
            const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapRGB_16>(across ? H : W, across ? W : H);
            XpRect target = source;
            target.Rotate(turns, W, H);
            Straight<Rgb16, BfWide65RGBtoAdobeRGB> converter(turns, 0);
            ASSERT_EQ(converter.convert(document, tileOf(engine, source), tileOf(out, target)), XP_OK);
            int32_t written = 0;
            for (int32_t y = 0; y < H; ++y) {
                for (int32_t x = 0; x < W; ++x) {
                    const int32_t dx[] = {x, y, W - 1 - x, H - 1 - y};
                    const int32_t dy[] = {y, W - 1 - x, H - 1 - y, x};
                    const Rgb16& got = pixelAt<Rgb16>(out, dx[turns], dy[turns]);
                    if (!source.Contains(XpPoint(x, y))) {
                        EXPECT_EQ(got.green, 0xA7A7) << turns << ": " << x << "," << y;
                        continue;
                    }
                    ++written;
                    const Rgb16 expected = directReference(2, scrambled(x, y));
                    ASSERT_EQ(got.red, expected.red) << turns << ": " << x << "," << y;
                    ASSERT_EQ(got.green, expected.green);
                    ASSERT_EQ(got.blue, expected.blue);
                }
            }
            EXPECT_EQ(written, source.Width() * source.Height());
        }
    }
}

TEST(BfConverterPixmap, RefusesWhatItCannotConvertAndChangesNothing)
{
    const XpSharedPtr<BfPixmap> engine = engineImage(8, 6, Samples{8000, 8000, 8000});
    const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(8, 6);
    const XpSharedPtr<BfDocument> document = newDocument();
    const std::vector<uint8_t> before = bytesOf(out);
    const XpRect whole(0, 0, 8, 6);

    // Orientations outside 0..3 are an error, not a silent success.
    for (int32_t turns : {4, -1, 7}) {
        Straight<Bgra, BfWide65RGBtosRGB> converter(turns, 0);
        EXPECT_EQ(converter.convert(document, tileOf(engine, whole), tileOf(out, whole)), BF_CONVERT_INVALID_ARG)
            << turns;
    }

    Straight<Bgra, BfWide65RGBtosRGB> converter(0, 0);
    const struct {
        XpRect source, destination;
    } unusable[] = {
        {XpRect(0, 0, 9, 6), XpRect(0, 0, 9, 6)},   // beyond both pixmaps
        {XpRect(-1, 0, 3, 2), XpRect(0, 0, 4, 2)},  // beyond the engine pixmap
        {XpRect(0, 0, 4, 2), XpRect(5, 0, 9, 2)},   // beyond the destination
        {XpRect(0, 0, 4, 2), XpRect(0, 0, 3, 2)},   // sizes differ
        {XpRect(0, 0, 4, 2), XpRect(0, 0, 2, 4)},   // turned size, not turned
        {XpRect(0, 0, 4, 2), XpRect(4, 0, 0, 2)},   // destination right < left
    };
    for (const auto& u : unusable)
        EXPECT_EQ(converter.convert(document, tileOf(engine, u.source), tileOf(out, u.destination)),
                  BF_CONVERT_INVALID_ARG);

    // Pixmaps of other classes than the instance's.
    const XpSharedPtr<BfPixmap> rgb = destinationImage<BfPixmapRGB_8>(8, 6);
    EXPECT_EQ(converter.convert(document, tileOf(engine, whole), tileOf(rgb, whole)), BF_CONVERT_INVALID_ARG);
    EXPECT_EQ(converter.convert(document, tileOf(out, whole), tileOf(out, whole)), BF_CONVERT_INVALID_ARG);
    // An engine pixmap without planes.
    const XpSharedPtr<BfPixmap> bare(new BfPixmapMoriva);
    EXPECT_EQ(converter.convert(document, tileOf(bare, XpRect(0, 0, 1, 1)), tileOf(out, XpRect(0, 0, 1, 1))),
              BF_CONVERT_INVALID_ARG);

    // Sources without rows or columns convert nothing and are no error,
    // inverted ones too.
    const struct {
        XpRect source, destination;
    } empty[] = {
        {XpRect(2, 2, 2, 5), XpRect(2, 2, 2, 5)},
        {XpRect(1, 3, 6, 3), XpRect(0, 0, 0, 0)},
        {XpRect(4, 0, 2, 2), XpRect(0, 0, 2, 2)}, // right < left
        {XpRect(0, 3, 4, 2), XpRect(0, 0, 4, 1)}, // bottom < top
    };
    for (const auto& e : empty)
        EXPECT_EQ(converter.convert(document, tileOf(engine, e.source), tileOf(out, e.destination)), XP_OK);
    EXPECT_EQ(bytesOf(out), before);
}

TEST(BfConverterPixmap, ReleasedPixmapsAnswer8402AndChangeNothing)
{
    XpSharedPtr<BfPixmap> engine = engineImage(4, 4, Samples{16383, 0, 0});
    XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(4, 4);
    const XpSharedPtr<BfTile> source = wholeTile(engine);
    const XpSharedPtr<BfTile> destination = wholeTile(out);
    const XpSharedPtr<BfDocument> document = newDocument();
    // A counting member: neither failure counts a pixel.
    Member<Bgra, BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfWide65RGBtosRGB, BfPixelHistogram,
           BfPixelToneCurveIsStraight>
        converter(0, 0);
    auto counted = [&] {
        XpHistogram h[BfImage::kHistogramCount];
        document->image(0).copyHistograms(h);
        uint32_t sum = 0;
        for (const XpHistogram& channel : h)
            sum += channel.Sum(0, 256);
        return sum;
    };

    // The source is gone: the destination keeps its pixels.
    engine = XpSharedPtr<BfPixmap>();
    EXPECT_EQ(converter.convert(document, source, destination), XP_E_MISSING_OBJECT);
    EXPECT_EQ(bytesOf(out), std::vector<uint8_t>(bytesOf(out).size(), kPattern));

    // The destination is gone.
    engine = engineImage(4, 4, Samples{16383, 0, 0});
    out = XpSharedPtr<BfPixmap>();
    EXPECT_EQ(converter.convert(document, wholeTile(engine), destination), XP_E_MISSING_OBJECT);
    EXPECT_EQ(counted(), 0u);
    // Without a document or a tile nothing can be converted either.
    const XpSharedPtr<BfPixmap> other = destinationImage<BfPixmapCache>(4, 4);
    EXPECT_EQ(converter.convert(XpSharedPtr<BfDocument>(), wholeTile(engine), wholeTile(other)),
              XP_E_MISSING_OBJECT);
    EXPECT_EQ(converter.convert(document, XpSharedPtr<BfTile>(), wholeTile(other)), XP_E_MISSING_OBJECT);
    EXPECT_EQ(converter.cancel(), XP_OK);
}

TEST(BfDirectOutput, EnginePrimariesAndWhiteInTheThreeOutputSpaces)
{
    const XpSharedPtr<BfDocument> document = newDocument();
    const uint16_t* gamma = vize_moriva::gammaEncode16();
    const struct {
        Samples in;
        int32_t space;
        uint8_t r, g, b;
    } cases[] = {
        {{16383, 0, 0}, 3, 251, 23, 0},
        {{16383, 0, 0}, 1, 255, 0, 0},
        {{0, 16383, 0}, 3, 51, 255, 0},
        {{16383, 16383, 16383}, 1, 255, 255, 255},
        {{16383, 16383, 16383}, 2, 255, 255, 255},
        {{16383, 16383, 16383}, 3, 255, 255, 255},
        {{0, 0, 0}, 1, 0, 0, 0},
        {{0, 0, 0}, 3, 0, 0, 0},
        // 100 of 16384 linearises to 0; a sample below 0 (a file colour
        // outside the engine's gamut) to a value below 0, -7, which Adobe
        // RGB's green takes through its negative weight of the engine's red.
        {{-500, 100, 0}, 2, 0, 3, 0},
    };
    for (const auto& c : cases) {
        const XpSharedPtr<BfPixmap> engine = engineImage(1, 1, c.in);
        const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(1, 1);
        Straight<Bgra, BfWide65RGBtosRGB> srgb(0, 0);
        Straight<Bgra, BfWide65RGBtoAdobeRGB> adobe(0, 0);
        Straight<Bgra, BfWide65RGBtoWide50RGB> wide(0, 0);
        BfConverter* converters[] = {&srgb, &adobe, &wide};
        ASSERT_EQ(converters[c.space - 1]->convert(document, wholeTile(engine), wholeTile(out)), XP_OK);
        const Bgra& p = pixelAt<Bgra>(out, 0, 0);
        EXPECT_EQ(p.red, c.r) << c.in.r << "," << c.in.g << "," << c.in.b << " in " << c.space;
        EXPECT_EQ(p.green, c.g);
        EXPECT_EQ(p.blue, c.b);
        EXPECT_EQ(p.alpha, kPattern); // never written
    }

    // Full engine green in the wide-gamut D50 space: the sums 1959, 66027
    // (clamped to 65535) and -160 (clamped to 0), stored as whole entries.
    const XpSharedPtr<BfPixmap> engine = engineImage(1, 1, Samples{0, 16383, 0});
    const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapRGB_16>(1, 1);
    Straight<Rgb16, BfWide65RGBtoWide50RGB> converter(0, 0);
    ASSERT_EQ(converter.convert(document, wholeTile(engine), wholeTile(out)), XP_OK);
    EXPECT_EQ(pixelAt<Rgb16>(out, 0, 0).red, gamma[1959]);
    EXPECT_EQ(pixelAt<Rgb16>(out, 0, 0).green, gamma[65535]);
    EXPECT_EQ(pixelAt<Rgb16>(out, 0, 0).blue, gamma[0]);
}

TEST(BfDirectOutput, EightBitPixelsAreTheHighBytesOfTheSixteenBitOnes)
{
    // The same tile through the three pixel types of one output space; and
    // the straight members of the three working spaces write the same.
    const XpSharedPtr<BfPixmap> engine = engineImage(16, 9, scrambled);
    const XpSharedPtr<BfDocument> document = newDocument();
    const XpSharedPtr<BfPixmap> wide = destinationImage<BfPixmapRGB_16>(16, 9);
    const XpSharedPtr<BfPixmap> narrow = destinationImage<BfPixmapRGB_8>(16, 9);
    const XpSharedPtr<BfPixmap> cache = destinationImage<BfPixmapCache>(16, 9);
    const XpSharedPtr<BfPixmap> cacheAdobe = destinationImage<BfPixmapCache>(16, 9);
    const XpSharedPtr<BfPixmap> cacheWide = destinationImage<BfPixmapCache>(16, 9);
    Straight<Rgb16, BfWide65RGBtoWide50RGB> toWide(0, 0);
    Straight<Rgb8, BfWide65RGBtoWide50RGB> toNarrow(0, 0);
    Straight<Bgra, BfWide65RGBtoWide50RGB> toCache(0, 0);
    Straight<Bgra, BfWide65RGBtoWide50RGB, BfWide65RGBtoAdobeRGB_fixed> fromAdobe(0, 0);
    Straight<Bgra, BfWide65RGBtoWide50RGB, BfWide65RGBtoWide50RGB_fixed> fromWide(0, 0);
    const std::pair<BfConverter*, XpSharedPtr<BfPixmap>> runs[] = {
        {&toWide, wide}, {&toNarrow, narrow}, {&toCache, cache}, {&fromAdobe, cacheAdobe}, {&fromWide, cacheWide}};
    for (const auto& [converter, out] : runs)
        ASSERT_EQ(converter->convert(document, wholeTile(engine), wholeTile(out)), XP_OK);
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const Rgb16& w = pixelAt<Rgb16>(wide, x, y);
            const Rgb16 expected = directReference(3, scrambled(x, y));
            ASSERT_EQ(w.red, expected.red);
            ASSERT_EQ(w.green, expected.green);
            ASSERT_EQ(w.blue, expected.blue);
            const Rgb8& n = pixelAt<Rgb8>(narrow, x, y);
            const Bgra& c = pixelAt<Bgra>(cache, x, y);
            ASSERT_EQ(n.red, w.red >> 8);
            ASSERT_EQ(n.green, w.green >> 8);
            ASSERT_EQ(n.blue, w.blue >> 8);
            ASSERT_EQ(c.red, n.red);
            ASSERT_EQ(c.green, n.green);
            ASSERT_EQ(c.blue, n.blue);
            ASSERT_EQ(c.alpha, kPattern);
        }
    }
    EXPECT_EQ(bytesOf(cache), bytesOf(cacheAdobe));
    EXPECT_EQ(bytesOf(cache), bytesOf(cacheWide));
}

TEST(BfConverterPixmap, TilesConvertedAtOnceEqualTilesConvertedOneAfterTheOther)
{
    // Eight tiles of one 512 x 96 image through one converter object, on
    // eight threads at once and then one after the other.
    constexpr int32_t W = 512, H = 96, Tile = 64;
    const XpSharedPtr<BfPixmap> engine = engineImage(W, H, scrambled);
    const XpSharedPtr<BfPixmap> together = destinationImage<BfPixmapCache>(H, W);
    const XpSharedPtr<BfPixmap> alone = destinationImage<BfPixmapCache>(H, W);
    const XpSharedPtr<BfDocument> document = newDocument();
    Straight<Bgra, BfWide65RGBtosRGB> converter(3, 0);

    auto pair = [&](const XpSharedPtr<BfPixmap>& out, int32_t i, XpSharedPtr<BfTile>& s, XpSharedPtr<BfTile>& d) {
        const XpRect rect(i * Tile, 0, (i + 1) * Tile, H);
        XpRect turned = rect;
        turned.Rotate(3, W, H);
        s = tileOf(engine, rect);
        d = tileOf(out, turned);
    };
    std::vector<std::thread> workers;
    std::vector<XpResult> results(W / Tile, XP_E_FAIL);
    for (int32_t i = 0; i < W / Tile; ++i) {
        workers.emplace_back([&, i] {
            XpSharedPtr<BfTile> s, d;
            pair(together, i, s, d);
            results[i] = converter.convert(document, s, d);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int32_t i = 0; i < W / Tile; ++i) {
        EXPECT_EQ(results[i], XP_OK);
        XpSharedPtr<BfTile> s, d;
        pair(alone, i, s, d);
        ASSERT_EQ(converter.convert(document, s, d), XP_OK);
    }
    EXPECT_EQ(bytesOf(together), bytesOf(alone));
    EXPECT_EQ(pixelAt<Bgra>(alone, 0, 0).alpha, kPattern);
}

} // namespace bf_converter_pixmap_test
