// Counting the whole-image histograms while converting.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BfConvertFixture.h"
#include "framework/convert/BfOutputSpaces.h"

namespace bf_pixel_histogram_test {

using namespace bf_convert_test;

namespace {

// A snapshot of one image's histograms, copied on construction. Later conversions don't change it,
// so tests build a new one after each step they check. Channels 0 to 3 are red, green, blue and
// luminance.
struct Counts {
    XpHistogram h[BfImage::kHistogramCount];

    explicit Counts(const BfImage& image) { image.copyHistograms(h); }
    uint32_t total(int32_t channel) const { return h[channel].Sum(0, 256); }
    // The single bin of each channel that holds counts; -1 when there are
    // none or several.
    int32_t onlyBin(int32_t channel) const
    {
        int32_t found = -1;
        for (uint32_t b = 0; b < 256; ++b) {
            if (h[channel][b] != 0) {
                if (found >= 0)
                    return -1;
                found = static_cast<int32_t>(b);
            }
        }
        return found;
    }
};

// The bins one pixel of working values counts into.
template <class Tone>
std::vector<int32_t> binsOf(const Tone& tone, const BfRgb& w)
{
    // A fresh image for each call keeps earlier pixels out of the bins. The counts are copied only
    // after finish has handed them to the image.
    BfImage image;
    BfPixelHistogram hist;
    hist.prepare(image);
    const BfToned t = tone.apply(w);
    hist.count(t.r, t.g, t.b, t.y);
    hist.finish(image);
    const Counts counts(image);
    return {counts.onlyBin(0), counts.onlyBin(1), counts.onlyBin(2), counts.onlyBin(3)};
}

// The local image is gone when the caller uses the result, so the prepared tone curve must not
// depend on it any more.
BfPixelToneCurve straightTables()
{
    BfImage image;
    BfPixelToneCurve tone;
    EXPECT_EQ(tone.prepare(image), XP_OK);
    return tone;
}

// The parameters are ordered by how often the tests change them, not as Member takes them:
// out-of-bounds check, tone curve, histogram here, the reverse there. The plain form counts, uses
// straight curves and checks no bounds.
template <template <class> class Oob = BfPixelOobCheckerNoCheck, class Tone = BfPixelToneCurveIsStraight,
          class Hist = BfPixelHistogram>
using Display = Member<Bgra, BfWide65RGBtosRGB_fixed, BfsRGBtosRGB, BfWide65RGBtosRGB, Hist, Tone, Oob>;

} // namespace

TEST(BfPixelHistogram, WorkingValuesCountIntoTheirBins)
{
    const BfPixelToneCurve curved = straightTables();
    const BfPixelToneCurveIsStraight straight;
    // 16384 is full scale and lands in bin 255. Half of it lands in 128, except in blue, where 127
    // is expected. Full red alone gives a luminance of about 0.299 * 255 = 76. The table-based and
    // the straight tone curve must agree on every row.
    const struct {
        BfRgb w;
        std::vector<int32_t> bins;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0, 0}},
        {{16384, 16384, 16384}, {255, 255, 255, 255}},
        {{8192, 8192, 8192}, {128, 128, 127, 128}},
        {{16384, 0, 0}, {255, 0, 0, 76}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(binsOf(curved, c.w), c.bins) << c.w.r << "," << c.w.g << "," << c.w.b;
        EXPECT_EQ(binsOf(straight, c.w), c.bins) << c.w.r << "," << c.w.g << "," << c.w.b;
    }
    // Unclamped straight values count into the end bins.
    EXPECT_EQ(binsOf(straight, {20000, 20000, 20000}), (std::vector<int32_t>{255, 255, 255, 255}));
    EXPECT_EQ(binsOf(straight, {-100, -100, -100}), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(BfPixelHistogram, EveryPixelOfTheTileCountsOnceInEveryOrientation)
{
    const XpSharedPtr<BfPixmap> engine = engineImage(9, 7, scrambled);
    for (int32_t turns = 0; turns < 4; ++turns) {
        const XpSharedPtr<BfDocument> document = newDocument();
        // An odd number of quarter turns swaps width and height, so the 9 x 7 image needs a 7 x 9
        // destination.
        const bool across = turns & 1;
        const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(across ? 7 : 9, across ? 9 : 7);
        // The tile is 5 x 3 and lies off centre in the image; its 15 pixels are the total expected
        // in each channel. Rotate takes the size of the unturned image to find the matching
        // target.
        const XpRect source(1, 2, 6, 5);
        XpRect target = source;
        target.Rotate(turns, 9, 7);
        Display<BfPixelOobCheckerNoCheck, BfPixelToneCurve> converter(turns, 0);
        ASSERT_EQ(converter.convert(document, tileOf(engine, source), tileOf(out, target)), XP_OK);
        const Counts counts(document->image(0));
        for (int32_t channel = 0; channel < 4; ++channel)
            EXPECT_EQ(counts.total(channel), 15u) << turns;
        // Repeated without a clear, the tile counts again; an empty one adds
        // nothing.
        ASSERT_EQ(converter.convert(document, tileOf(engine, source), tileOf(out, target)), XP_OK);
        // Left and right are equal, so the tile has no pixels. That counts as success, and the
        // total stays at 15 + 15 = 30.
        ASSERT_EQ(converter.convert(document, tileOf(engine, XpRect(1, 2, 1, 5)), tileOf(out, XpRect(0, 0, 0, 3))),
                  XP_OK);
        EXPECT_EQ(Counts(document->image(0)).total(3), 30u);
        EXPECT_EQ(Counts(document->image(1)).total(3), 0u); // never prepared: slot 0
    }
}

TEST(BfPixelHistogram, ParallelTilesLoseNoCount)
{
    // Sixteen tiles of one image through one converter on eight threads, all
    // counting into the same slot, against the same tiles one by one.
    constexpr int32_t W = 256, H = 128, Tile = 32;
    const XpSharedPtr<BfPixmap> engine = engineImage(W, H, scrambled);
    const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(W, H);
    const XpSharedPtr<BfDocument> together = newDocument();
    const XpSharedPtr<BfDocument> alone = newDocument();
    Display<BfPixelOobCheckerNoCheck, BfPixelToneCurve> converter(0, 0);
    // The slot number stays in the converter, while the image comes from the document given to
    // convert. That is why the serial run below also counts into slot 1 of its own document
    // without another prepare.
    converter.prepare(together, 1, nullptr);
    std::vector<XpRect> rects;
    // Steps of 32 across and 64 down give 8 * 2 = 16 tiles that don't overlap, so threads share
    // the histogram but no output pixels.
    for (int32_t y = 0; y < H; y += 64)
        for (int32_t x = 0; x < W; x += Tile)
            rects.emplace_back(x, y, x + Tile, y + 64);
    for (int32_t round = 0; round < 3; ++round) {
        std::vector<std::thread> workers;
        for (int32_t t = 0; t < 8; ++t) {
            // t is captured by value because the loop changes it while the threads run. Worker t
            // takes tiles t and t + 8, one from each row of tiles.
            workers.emplace_back([&, t] {
                for (size_t i = t; i < rects.size(); i += 8)
                    EXPECT_EQ(converter.convert(together, tileOf(engine, rects[i]), tileOf(out, rects[i])), XP_OK);
            });
        }
        // Joining inside the round keeps two rounds from writing the same tile at once, and makes
        // the counts complete before they are read.
        for (std::thread& worker : workers)
            worker.join();
    }
    for (int32_t round = 0; round < 3; ++round)
        for (const XpRect& rect : rects)
            ASSERT_EQ(converter.convert(alone, tileOf(engine, rect), tileOf(out, rect)), XP_OK);
    const Counts parallel(together->image(1));
    const Counts serial(alone->image(1));
    for (int32_t channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(parallel.total(channel), 3u * W * H);
        // Equal totals could still hide counts in the wrong bin, so each bin is compared with the
        // serial run.
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(parallel.h[channel][b], serial.h[channel][b]) << channel << ": " << b;
    }
    EXPECT_EQ(Counts(together->image(0)).total(0), 0u);
}

TEST(BfPixelHistogram, NothingIsCountedWithoutTheHistogramPolicyOrThePixmaps)
{
    XpSharedPtr<BfPixmap> engine = engineImage(4, 4, scrambled);
    const XpSharedPtr<BfPixmap> out = destinationImage<BfPixmapCache>(4, 4);
    const XpSharedPtr<BfDocument> document = newDocument();
    Display<BfPixelOobCheckerNoCheck, BfPixelToneCurve, BfPixelNoHistogram> silent(0, 0);
    ASSERT_EQ(silent.convert(document, wholeTile(engine), wholeTile(out)), XP_OK);
    EXPECT_EQ(Counts(document->image(0)).total(0), 0u);

    Display<> counting(0, 0);
    // The tile is made while the engine image still exists. Once the image is released below, the
    // same tile has no pixmap, and the call must fail without adding counts.
    const XpSharedPtr<BfTile> source = wholeTile(engine);
    ASSERT_EQ(counting.convert(document, source, wholeTile(out)), XP_OK);
    EXPECT_EQ(Counts(document->image(0)).total(3), 16u);
    engine = XpSharedPtr<BfPixmap>();
    EXPECT_EQ(counting.convert(document, source, wholeTile(out)), XP_E_MISSING_OBJECT);
    Display<> turnedTooFar(5, 0);
    // The temporary engine image lives until the end of this statement, so the refusal comes from
    // the turn count of 5 and not from a lost pixmap.
    EXPECT_EQ(turnedTooFar.convert(document, wholeTile(engineImage(4, 4, scrambled)), wholeTile(out)),
              BF_CONVERT_INVALID_ARG);
    // Still the 4 * 4 pixels of the one successful conversion; neither refused call added to them.
    EXPECT_EQ(Counts(document->image(0)).total(3), 16u);
}

} // namespace bf_pixel_histogram_test
