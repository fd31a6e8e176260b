/*
 * Checks the pixmap kinds behind the common BfPixmap interface: the display cache, the packed RGB
 * pixmaps, the raw-data pixmap and the three-plane engine pixmap. The tests allocate a pixmap,
 * write recognisable values through its pixel storage, then clone, rotate or draw it and look for
 * those values in the result. Besides pixels, a pixmap carries a type, a source, an orientation, a
 * colour space and a list of tiles, and the clone tests check that such attributes travel along.
 * Allocation comes first wherever pixels are touched, since a pixmap without it has none.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfPixmapQMT.h"
#include "framework/BfPixmapRGB_16.h"
#include "framework/BfPixmapRGB_8.h"
#include "imaging/XpPixmap.h"
#include "platform/XpPaintTarget.h"

namespace bf_pixmap_test {

namespace {

// Channels are cut to their low 8 bits, so coordinates stay distinguishable up to 255; alpha is
// fixed at opaque.
XpPixelBGRA<uint8_t> bgra(int32_t blue, int32_t green, int32_t red)
{
    XpPixelBGRA<uint8_t> pixel;
    pixel.blue = uint8_t(blue);
    pixel.green = uint8_t(green);
    pixel.red = uint8_t(red);
    pixel.alpha = 255;
    return pixel;
}

// A cache of width x height whose pixel (x, y) holds the colour
// (x, y, x ^ y, 255): every pixel tells where it came from.
XpSharedPtr<BfPixmap> numberedCache(int32_t width, int32_t height, int32_t code = BfPixmap::kTypeDisplay)
{
    XpSharedPtr<BfPixmap> cache(new BfPixmapCache(code));
    EXPECT_EQ(cache->allocate(width, height), XP_OK);
    // The cast relies on the cache keeping its pixels as an XpPixmapBgra; pixelAt depends on the
    // same thing, so both helpers fit cache pixmaps and not the RGB or engine kinds.
    auto* pixels = static_cast<XpPixmapBgra*>(cache->pixels());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            pixels->GetPixelRow(y)[x] = bgra(x, y, x ^ y);
    }
    return cache;
}

XpPixelBGRA<uint8_t> pixelAt(const BfPixmap& pixmap, int32_t x, int32_t y)
{
    return static_cast<const XpPixmapBgra*>(pixmap.pixels())->GetPixelRow(y)[x];
}

bool samePixel(const XpPixelBGRA<uint8_t>& a, const XpPixelBGRA<uint8_t>& b)
{
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}

void addTile(const XpSharedPtr<BfPixmap>& pixmap, const XpRect& rect, bool done)
{
    // The tile refers back to its pixmap through a reference that has to be locked before use,
    // while the pixmap's list holds the tile itself.
    XpSharedPtr<BfTile> tile(new BfTile(pixmap, rect));
    if (done)
        tile->setDone();
    pixmap->tiles().push_back(tile);
}

TEST(BfPixmapCache, CloneCopiesPixelsTilesAndAttributesIntoItsOwnPixmap)
{
    XpSharedPtr<BfPixmap> cache = numberedCache(5, 3, 7);
    XpSharedPtr<BfPixmap> source(new BfPixmapCache(6));
    cache->setSource(source);
    cache->setLevel(1);
    cache->setOrientation(2);
    cache->setColorSpace(2);
    addTile(cache, XpRect(0, 0, 3, 3), true);
    addTile(cache, XpRect(3, 0, 5, 3), false);

    XpSharedPtr<BfPixmap> copy = cache->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->type(), 7);
    EXPECT_EQ(copy->width(), 5);
    EXPECT_EQ(copy->height(), 3);
    // The source is shared rather than cloned: the copy points at the very same pixmap object.
    EXPECT_EQ(copy->source(), source);
    EXPECT_EQ(copy->level(), 1);
    EXPECT_EQ(copy->orientation(), 2);
    EXPECT_EQ(copy->colorSpace(), 2);
    // Different buffer addresses together with equal bytes show a deep copy, so later changes to
    // one pixmap's pixels do not reach the other.
    EXPECT_NE(copy->pixels()->GetData(), cache->pixels()->GetData());
    EXPECT_EQ(std::memcmp(copy->pixels()->GetData(), cache->pixels()->GetData(), cache->pixels()->GetSize()), 0);

    // The tiles are the clone's own: they name it, keep rectangles and done
    // flags, and are not the original's objects.
    ASSERT_EQ(copy->tiles().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy->tiles()[i], cache->tiles()[i]);
        EXPECT_EQ(copy->tiles()[i]->pixmap().lock(), copy);
        EXPECT_EQ(copy->tiles()[i]->rect(), cache->tiles()[i]->rect());
        EXPECT_EQ(copy->tiles()[i]->isDone(), cache->tiles()[i]->isDone());
    }
}

TEST(BfPixmapCache, RotateToTurnsPixelsAndTilesCounterClockwise)
{
    struct Case {
        int32_t from;
        int32_t to;
        int32_t quarterTurns;
    };
    // The number of turns is (to - from) modulo 4: from 3 to 0 is one turn, from 1 to 0 is three,
    // and equal orientations leave the pixels where they were.
    const Case cases[] = {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {3, 0, 1}, {1, 0, 3}, {2, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const int32_t w = 4, h = 2;
        // A second, identical cache stays unrotated as the reference, because rotateTo changes the
        // pixmap it is called on.
        XpSharedPtr<BfPixmap> original = numberedCache(w, h);
        XpSharedPtr<BfPixmap> cache = numberedCache(w, h);
        cache->setOrientation(c.from);
        addTile(cache, XpRect(0, 0, 3, 2), false);

        cache->rotateTo(c.to);

        EXPECT_EQ(cache->orientation(), c.to);
        // An odd number of quarter turns swaps the sides, so the 4 x 2 pixmap becomes 2 x 4.
        const bool across = c.quarterTurns % 2 == 1;
        ASSERT_EQ(cache->width(), across ? h : w);
        ASSERT_EQ(cache->height(), across ? w : h);
        // Every pixel lands where its one-pixel rectangle turns to.
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                XpRect spot(x, y, x + 1, y + 1);
                // Rotate takes the size before the turn. With one turn in a 4 x 2 pixmap, the spot
                // at (3, 0) moves to (0, 0) and the one at (0, 0) moves to (0, 3).
                spot.Rotate(c.quarterTurns, w, h);
                EXPECT_TRUE(samePixel(pixelAt(*cache, spot.left, spot.top), pixelAt(*original, x, y)))
                    << x << "," << y;
            }
        }
        // Tiles turn by the same rule as pixels: after one quarter turn the rectangle (0, 0, 3, 2)
        // is (0, 1, 2, 4).
        XpRect tile(0, 0, 3, 2);
        tile.Rotate(c.quarterTurns, w, h);
        EXPECT_EQ(cache->tiles()[0]->rect(), tile);
    }

    // The case to remember: 0 -> 1 puts the old top-right pixel top-left.
    XpSharedPtr<BfPixmap> cache = numberedCache(4, 2);
    cache->rotateTo(1);
    // The pixel at (3, 0) holds the colour (3, 0, 3 ^ 0), hence the expected 3, 0, 3.
    EXPECT_TRUE(samePixel(pixelAt(*cache, 0, 0), bgra(3, 0, 3)));
}

TEST(BfPixmapCache, DrawCopiesTheSourceRectangleOntoTheTarget)
{
    XpSharedPtr<BfPixmap> pixmap = numberedCache(40, 100);
    const auto& cache = static_cast<const BfPixmapCache&>(*pixmap);

    // One to one, the bottom ten rows from column 0: the case a top-down
    // bitmap gets wrong most easily.
    XpPaintTarget target(50, 20);
    // The arguments are the target position and size, then the source position and size. Source
    // row 90 + y therefore appears in target row 3 + y, shifted right by 5 columns.
    cache.draw(target, 5, 3, 40, 10, 0, 90, 40, 10);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const uint8_t* p = target.GetBits() + (3 + y) * target.GetStride() + (5 + x) * 4;
            ASSERT_EQ(p[0], x);
            // Green carries the source row, which is at least 90 here, so a stray pixel shows up
            // in this byte even where blue is 0 because it came from column 0.
            ASSERT_EQ(p[1], 90 + y);
            ASSERT_EQ(p[2], x ^ (90 + y));
        }
    }
    // Around the target rectangle nothing changed.
    EXPECT_EQ(target.GetBits()[(2 * target.GetStride()) + 5 * 4 + 1], 0);

    // Stretched twice as large with the nearest pixel: (x, y) shows (x / 2, y / 2).
    XpPaintTarget stretched(20, 20);
    stretched.SetStretchMode(XP_STRETCH_COLORONCOLOR);
    cache.draw(stretched, 0, 0, 20, 20, 10, 20, 10, 10);
    // Target pixel (13, 7) is taken from source pixel (10 + 6, 20 + 3), which is (16, 23); the
    // integer halves drop the remainder.
    const uint8_t* p = stretched.GetBits() + 7 * stretched.GetStride() + 13 * 4;
    EXPECT_EQ(p[0], 10 + 13 / 2);
    EXPECT_EQ(p[1], 20 + 7 / 2);

    // drawUnscaled is the one-to-one draw.
    XpPaintTarget unscaled(50, 20);
    cache.drawUnscaled(unscaled, 5, 3, 0, 90, 40, 10);
    EXPECT_EQ(std::memcmp(unscaled.GetBits(), target.GetBits(), size_t(target.GetStride()) * 20), 0);

    // Without pixels, or outside the pixmap, nothing is drawn.
    XpPaintTarget untouched(10, 10);
    BfPixmapCache empty(6);
    empty.draw(untouched, 0, 0, 10, 10, 0, 0, 10, 10);
    // This source rectangle starts inside the 40 x 100 pixmap and runs past it to column 45 and
    // row 105. It is refused as a whole and not clipped to the 5 x 5 pixels that exist.
    cache.draw(untouched, 0, 0, 10, 10, 35, 95, 10, 10);
    // Looks at the green byte of each pixel; a copied one would hold a row number of 95 or more.
    for (int32_t i = 0; i < untouched.GetStride() * 10; i += 4)
        ASSERT_EQ(untouched.GetBits()[i + 1], 0);
}

TEST(BfPixmap, AllocateRefusesBadSizesAndLeavesNoPixels)
{
    BfPixmapCache cache(6);
    EXPECT_EQ(cache.allocate(-1, 10), XP_E_INVALID_ARG);
    EXPECT_EQ(cache.pixels(), nullptr);
    EXPECT_EQ(cache.allocate(100000, 100000), XP_E_INVALID_ARG); // 40 GB of pixels
    EXPECT_EQ(cache.pixels(), nullptr);
    // A refused allocation records no size either, and the pixmap can still be allocated properly
    // afterwards.
    EXPECT_EQ(cache.width(), 0);
    EXPECT_EQ(cache.allocate(3, 2), XP_OK);
    EXPECT_EQ(cache.width(), 3);
}

TEST(BfPixmap, IsCompleteUntilItGetsASource)
{
    XpSharedPtr<BfPixmap> data(new BfPixmapQMT);
    XpSharedPtr<BfPixmap> engine(new BfPixmapMoriva);
    EXPECT_TRUE(data->isComplete());
    EXPECT_TRUE(engine->isComplete());
    // Neither pixmap has been allocated, so attaching the source is the one change between the two
    // answers of isComplete.
    engine->setSource(data);
    EXPECT_FALSE(engine->isComplete());
    EXPECT_EQ(engine->source(), data);
}

TEST(BfPixmapRGB, EightAndSixteenBitPixmapsHoldPackedRgbRowsAndCloneThem)
{
    const struct {
        XpSharedPtr<BfPixmap> pixmap;
        int32_t type, bytesPerPixel;
    } kinds[] = {{XpSharedPtr<BfPixmap>(new BfPixmapRGB_8), BfPixmap::kTypeRgb8, 3},
                 {XpSharedPtr<BfPixmap>(new BfPixmapRGB_16), BfPixmap::kTypeRgb16, 6}};
    for (const auto& k : kinds) {
        EXPECT_EQ(k.pixmap->type(), k.type);
        ASSERT_EQ(k.pixmap->allocate(5, 3), XP_OK);
        const XpPlaneBase* plane = k.pixmap->pixels()->GetPlane(0);
        ASSERT_NE(plane, nullptr);
        // For 8-bit samples a row of 5 pixels takes 15 bytes and is not padded to 16, so code that
        // walks these rows must use the stride and not assume alignment to four bytes.
        EXPECT_EQ(plane->GetStride(), 5 * k.bytesPerPixel); // rows without gaps
        EXPECT_EQ(plane->GetBitsPerPixel(), 8 * k.bytesPerPixel);
        EXPECT_EQ(plane->GetChannelMask(), XP_CHANNEL_RED | XP_CHANNEL_GREEN | XP_CHANNEL_BLUE);
        EXPECT_EQ(k.pixmap->pixels()->GetPlaneCount(), 1);
        // The mark goes into the last of the three rows, so a clone that stopped short would be
        // noticed.
        plane->GetRow(2)[4] = 0x5A;
        k.pixmap->setColorSpace(2);
        const XpSharedPtr<BfPixmap> copy = k.pixmap->clone();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->type(), k.type);
        EXPECT_EQ(copy->pixels()->GetPlane(0)->GetRow(2)[4], 0x5A);
        EXPECT_EQ(copy->colorSpace(), 2);
        // The failed call also drops the 5 x 3 pixels that were there before: after an error the
        // pixmap is empty and does not keep its former content.
        EXPECT_EQ(k.pixmap->allocate(-1, 3), XP_E_INVALID_ARG);
        EXPECT_EQ(k.pixmap->pixels(), nullptr);
    }
}

TEST(BfPixmapQMT, CarriesTheRawSizeWithoutAllocatingIt)
{
    XpSharedPtr<BfPixmap> data(new BfPixmapQMT);
    EXPECT_EQ(data->type(), BfPixmap::kTypeRawData);
    // 6000 x 4000 16-bit samples would be 48 MB; nothing is allocated.
    ASSERT_EQ(data->allocate(6000, 4000), XP_OK);
    EXPECT_EQ(data->width(), 6000);
    EXPECT_EQ(data->height(), 4000);
    const XpPixmapBase* storage = data->pixels();
    // The storage answers a pointer and a size although no sample memory stands behind them, and
    // the plane below answers null. The size describes the raw image and must not be taken as a
    // number of readable bytes.
    EXPECT_NE(storage->GetData(), nullptr);
    EXPECT_EQ(storage->GetSize(), size_t(2) * 6000 * 4000);
    ASSERT_NE(storage->GetPlane(0), nullptr);
    // 6000 samples of 2 bytes give 12000 bytes in a row.
    EXPECT_EQ(storage->GetPlane(0)->GetStride(), 12000);
    EXPECT_EQ(storage->GetPlane(0)->GetBitsPerSample(), 16);
    EXPECT_EQ(storage->GetPlane(0)->GetData(), nullptr);
    EXPECT_EQ(storage->GetPlane(1), nullptr);
    EXPECT_EQ(data->allocate(-5, 4), XP_E_INVALID_ARG);

    ASSERT_EQ(data->allocate(300, 200), XP_OK);
    data->setOrientation(3);
    data->setColorSpace(2);
    XpSharedPtr<BfPixmap> copy = data->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->type(), BfPixmap::kTypeRawData);
    EXPECT_EQ(copy->width(), 300);
    EXPECT_EQ(copy->height(), 200);
    EXPECT_EQ(copy->orientation(), 3);
    EXPECT_EQ(copy->colorSpace(), 2);
}

TEST(BfPixmapMoriva, HoldsThreeSixteenBitPlanesAndClonesThem)
{
    XpSharedPtr<BfPixmap> engine(new BfPixmapMoriva);
    EXPECT_EQ(engine->type(), BfPixmap::kTypeEngine);
    // A new engine pixmap starts in colour space 3. The test later sets 1, so the clone's value
    // cannot be mistaken for this default.
    EXPECT_EQ(engine->colorSpace(), 3);
    ASSERT_EQ(engine->allocate(3, 2), XP_OK);
    const XpPixmapBase* planes = static_cast<BfPixmapMoriva&>(*engine).enginePixmap();
    ASSERT_NE(planes, nullptr);
    EXPECT_EQ(planes->GetPlaneCount(), 3);
    const uint32_t channels[] = {XP_CHANNEL_RED, XP_CHANNEL_GREEN, XP_CHANNEL_BLUE};
    for (int32_t k = 0; k < 3; ++k) {
        ASSERT_NE(planes->GetPlane(k), nullptr);
        EXPECT_EQ(planes->GetChannelMask(k), channels[k]);
        EXPECT_EQ(planes->GetBitsPerSample(k), 16);
        // The planes get 0x4000, 0x3FFF and 0x3FFE, different values at the same position, so
        // mixed-up channels would be detected.
        reinterpret_cast<int16_t*>(planes->GetPlane(k)->GetRow(1))[2] = int16_t(0x4000 - k);
    }
    // The same samples through the engine's plane views.
    const vize_moriva::TWPixmap* tw = static_cast<BfPixmapMoriva&>(*engine).twPixmap();
    // The view is the same object seen through another type. Both pointers are compared as
    // XpPixmapBase, and samples written through one are read through the other without a copy.
    ASSERT_EQ(static_cast<const XpPixmapBase*>(tw), planes);
    EXPECT_EQ(tw->red().row(1)[2], 0x4000);
    EXPECT_EQ(tw->blue().row(1)[2], 0x4000 - 2);
    addTile(engine, XpRect(0, 0, 3, 2), true);
    engine->setColorSpace(1);

    XpSharedPtr<BfPixmap> copy = engine->clone();
    ASSERT_TRUE(copy);
    const XpPixmapBase* copied = static_cast<BfPixmapMoriva&>(*copy).enginePixmap();
    EXPECT_NE(copied, planes);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(reinterpret_cast<int16_t*>(copied->GetPlane(k)->GetRow(1))[2], 0x4000 - k);
    EXPECT_EQ(copy->colorSpace(), 1);
    ASSERT_EQ(copy->tiles().size(), 1u);
    EXPECT_TRUE(copy->tiles()[0]->isDone());

    // copyTo leaves the target's planes as they are.
    XpSharedPtr<BfPixmap> target(new BfPixmapMoriva);
    // copyTo hands back the target it was given. The tile list is carried over but the pixels are
    // not, so a target that was not allocated still has none.
    ASSERT_EQ(engine->copyTo(target), target);
    EXPECT_EQ(target->pixels(), nullptr);
    EXPECT_EQ(target->tiles().size(), 1u);
}

} // namespace

} // namespace bf_pixmap_test
