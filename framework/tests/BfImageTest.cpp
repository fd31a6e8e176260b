/*
 * Checks how a BfImage keeps pixmaps by level and type number, and what it derives from them:
 * rectangles, coordinate conversion, partner copies, invalidation and histograms. The helpers
 * build chains in which RAW data (type 4) is the source of an engine result (5), and that the
 * source of a display pixmap (6). The source links matter throughout: a pixmap without a source
 * sets its level's size, while computed ones are copied on unlinking and cleared on invalidation.
 * Pixmaps are compared by pointer, which tells a shared one from a copy. The last test covers the
 * two images a BfDocument holds.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfPixmapQMT.h"

namespace bf_image_test {

namespace {

// The extra arguments go to T's constructor, as the type number 6 does for BfPixmapCache. A failed
// allocation is reported but does not stop the test, so the pixmap is returned either way.
template <class T, class... Args>
XpSharedPtr<BfPixmap> sized(int32_t width, int32_t height, Args... args)
{
    XpSharedPtr<BfPixmap> pixmap(new T(args...));
    EXPECT_EQ(pixmap->allocate(width, height), XP_OK);
    return pixmap;
}

// Returns the same pixmap it was given, now linked to its source and looking finished. The pixmap
// must already be allocated, because the tile takes its rectangle from the width and height.
XpSharedPtr<BfPixmap> computedFrom(const XpSharedPtr<BfPixmap>& source, XpSharedPtr<BfPixmap> pixmap)
{
    pixmap->setSource(source);
    // One tile over the whole pixmap is enough: once it is done, allDone() holds until an
    // invalidation clears it.
    XpSharedPtr<BfTile> tile(new BfTile(pixmap, XpRect(0, 0, pixmap->width(), pixmap->height())));
    tile->setDone();
    pixmap->tiles().push_back(tile);
    return pixmap;
}

// Keeps its own references, so a test can still compare and inspect the pixmaps after the image
// has replaced or dropped them.
struct Chain {
    XpSharedPtr<BfPixmap> data, engine, display;
};

// A RAW slot's level: RAW data (4) -> engine result (5) -> display (6).
Chain rawChain(BfImage& image, int32_t level, int32_t width, int32_t height)
{
    // The three pixmaps share one size, and each is linked to the one before it. The data goes
    // into the image first; having no source, it is the one that sets the level's size and image
    // rectangle.
    Chain chain;
    chain.data = sized<BfPixmapQMT>(width, height);
    chain.engine = computedFrom(chain.data, sized<BfPixmapMoriva>(width, height));
    chain.display = computedFrom(chain.engine, sized<BfPixmapCache>(width, height, 6));
    image.setPixmap(chain.data, level);
    image.setPixmap(chain.engine, level);
    image.setPixmap(chain.display, level);
    return chain;
}

// An engine pixmap that cannot be cloned, as when memory runs out.
class UnclonableEngine final : public BfPixmapMoriva {
public:
    // The empty pointer is what makes unlinkPartner(false) answer XP_E_OUT_OF_MEMORY.
    XpSharedPtr<BfPixmap> clone() const override { return XpSharedPtr<BfPixmap>(); }
};

// A pixmap without a source defines its level: size, image rectangle from the origin, and margin
// 0. The same rules explain why callers set a rectangle or margin of their own only after storing
// the data.
TEST(BfImage, SourceLessPixmapsSetTheLevelRecord)
{
    BfImage image;
    XpSharedPtr<BfPixmap> data = sized<BfPixmapQMT>(3000, 2000);
    image.setPixmap(data, 3);
    EXPECT_EQ(data->level(), 3);
    EXPECT_EQ(image.levelSize(3), XpSize(3000, 2000));
    EXPECT_EQ(image.levelImageRect(3), XpRect(0, 0, 3000, 2000));
    EXPECT_EQ(image.levelMargin(3), 0);

    // A computed pixmap changes none of them, whatever its size.
    image.setLevelImageRect(3, XpRect(10, 10, 2990, 1990));
    // Rectangle and margin now differ from what storing a pixmap would set. If the 20 x 30 pixmap
    // below touched the record, the rectangle would no longer read (10, 10, 2990, 1990).
    image.setLevelMargin(3, 4);
    image.setPixmap(computedFrom(data, sized<BfPixmapCache>(20, 30, 6)), 3);
    EXPECT_EQ(image.levelSize(3), XpSize(3000, 2000));
    EXPECT_EQ(image.levelImageRect(3), XpRect(10, 10, 2990, 1990));
    EXPECT_EQ(image.levelMargin(3), 4);

    // Storing a pixmap of the same type replaces the old one.
    XpSharedPtr<BfPixmap> other = sized<BfPixmapQMT>(300, 200);
    image.setPixmap(other, 3);
    EXPECT_EQ(image.pixmap(4, 3), other);
    EXPECT_EQ(image.levelImageRect(3), XpRect(0, 0, 300, 200));

    // Asking about a level that was never filled is allowed and gives false, an empty pointer or
    // an empty rectangle.
    EXPECT_FALSE(image.hasLevel(1));
    EXPECT_FALSE(image.pixmap(4, 1));
    EXPECT_EQ(image.levelImageRect(1), XpRect());
}

// bestPixmap answers with the display pixmap at the end of the source links, completePixmap with
// the source-less pixmap they start from.
TEST(BfImage, BestPixmapIsTheEndOfTheChainAndCompletePixmapItsStart)
{
    BfImage image;
    const Chain chain = rawChain(image, 1, 800, 600);
    EXPECT_EQ(image.bestPixmap(1), chain.display);
    EXPECT_EQ(image.completePixmap(1), chain.data);

    // A lone source-less engine result has no chain to end.
    image.setPixmap(sized<BfPixmapMoriva>(640, 480), 0);
    // The two differ here: the engine result has no source, so it counts as the complete pixmap of
    // level 0, yet it is not offered as the best one.
    EXPECT_FALSE(image.bestPixmap(0));
    EXPECT_EQ(image.completePixmap(0), image.pixmap(5, 0));
    EXPECT_FALSE(image.bestPixmap(2));
    EXPECT_FALSE(image.completePixmap(2));
}

TEST(BfImage, ConvertRectScalesBetweenLevelsInsideTheirMargins)
{
    BfImage image;
    // RAW-data pixmaps: sizes without pixels.
    image.setPixmap(sized<BfPixmapQMT>(4000, 3000), 3);
    image.setPixmap(sized<BfPixmapQMT>(800, 600), 1);

    // Level 3 is five times level 1, so 400 * 800 / 4000 = 80 and 300 * 600 / 3000 = 60. All four
    // edges are multiples of 5, which is why the way back restores them exactly.
    XpRect rect(400, 300, 800, 600);
    EXPECT_TRUE(image.convertRect(rect, 4, 3, 1));
    EXPECT_EQ(rect, XpRect(80, 60, 160, 120));
    EXPECT_TRUE(image.convertRect(rect, 4, 1, 3));
    EXPECT_EQ(rect, XpRect(400, 300, 800, 600));

    // Truncated toward zero, also left of the image.
    XpPoint point(-7, 14);
    EXPECT_TRUE(image.convertPoint(point, 4, 3, 1));
    // -7 * 800 / 4000 is -1.4 and becomes -1, where rounding down would give -2; 14 * 600 / 3000
    // is 2.8 and becomes 2.
    EXPECT_EQ(point, XpPoint(-1, 2));

    // Margins are skipped on both sides: 8 + 784 (x - 0) / 4000.
    image.setLevelMargin(1, 8);
    rect = XpRect(2000, 0, 4000, 3000);
    EXPECT_TRUE(image.convertRect(rect, 4, 3, 1));
    // The margin of 8 leaves 784 x 584 of the 800 x 600 pixels. The left edge 2000 is half of
    // 4000, hence 8 + 392; the bottom edge 3000 lands on 8 + 584.
    EXPECT_EQ(rect, XpRect(8 + 392, 8, 8 + 784, 8 + 584));

    // Equal levels answer true untouched, even without pixmaps; a missing
    // pixmap, or a level without area inside its margins, answers false.
    point = XpPoint(5, 6);
    EXPECT_TRUE(image.convertPoint(point, 5, 2, 2));
    EXPECT_EQ(point, XpPoint(5, 6));
    // No pixmap of type 5 was stored at either level, and level 0 has none of type 4. The point
    // must come through both failures unchanged.
    EXPECT_FALSE(image.convertPoint(point, 5, 3, 1));
    EXPECT_FALSE(image.convertPoint(point, 4, 3, 0));
    EXPECT_EQ(point, XpPoint(5, 6));
    // Twice 400 uses up the full width of 800 and more than the height of 600, so no area is left
    // to scale from.
    image.setLevelMargin(1, 400);
    EXPECT_FALSE(image.convertPoint(point, 4, 1, 3));
    EXPECT_EQ(point, XpPoint(5, 6));
}

// Level rectangles are kept unturned; pixmapRect and pixmapMaskRect turn them by the orientation
// of the pixmap asked for. Orientation 1 makes 3000 x 2000 into 2000 x 3000.
TEST(BfImage, PixmapRectTurnsTheImageRectangleWithThePixmap)
{
    BfImage image;
    XpSharedPtr<BfPixmap> data = sized<BfPixmapQMT>(3000, 2000);
    image.setPixmap(data, 3);
    XpSharedPtr<BfPixmap> display = computedFrom(data, sized<BfPixmapCache>(20, 30, 6));
    display->setOrientation(1);
    image.setPixmap(display, 3);
    image.setLevelMaskRect(3, XpRect(0, 156, 3000, 1844));

    EXPECT_EQ(image.pixmapRect(6, 3), XpRect(0, 0, 2000, 3000));
    EXPECT_EQ(image.pixmapRect(4, 3), XpRect(0, 0, 3000, 2000));
    EXPECT_EQ(image.pixmapRect(7, 3), XpRect(0, 0, 3000, 2000)); // missing type: unturned
    EXPECT_EQ(image.pixmapRect(6, 1), XpRect());                  // missing level: empty
    // The mask's rows 156 to 1844 become columns. The band lies symmetrically in the 2000 rows, so
    // it shows the swap of axes; the uneven rectangle further down shows the direction.
    EXPECT_EQ(image.pixmapMaskRect(6, 3), XpRect(156, 0, 1844, 3000));
    EXPECT_EQ(image.maskRect(4, 3), XpRect(0, 156, 3000, 1844));

    // Asked with the orientation a pixmap not made yet will have: turned
    // so; a pixmap that is there keeps its own.
    image.setLevelImageRect(3, XpRect(100, 50, 3000, 2000));
    // Orientation 1 takes the old y as x and 3000 - x as y: the left edge 100 becomes the bottom
    // 2900. Orientation 3 turns the other way, x = 2000 - y, so the top edge 50 becomes the right
    // edge 1950.
    EXPECT_EQ(image.pixmapRect(7, 3, 1), XpRect(50, 0, 2000, 2900));
    EXPECT_EQ(image.pixmapRect(7, 3, 3), XpRect(0, 100, 1950, 3000));
    EXPECT_EQ(image.pixmapRect(7, 3, 0), XpRect(100, 50, 3000, 2000));
    // The display pixmap exists with orientation 1, so the 3 passed here has no effect.
    EXPECT_EQ(image.pixmapRect(6, 3, 3), image.pixmapRect(6, 3));
    EXPECT_EQ(image.pixmapRect(6, 1, 1), XpRect());
}

// copyToPartner first shares everything between the two slots. unlinkPartner(false) then gives the
// comparison slot clones of its engine and display pixmaps, while the data from the file stays
// shared.
TEST(BfImage, UnlinkedComparisonSlotOwnsItsComputedPixmapsAndSharesTheData)
{
    BfDocument document(BfDocument::kKindRaw);
    BfImage& current = document.image(0);
    BfImage& comparison = document.image(1);
    // Levels 0, 1 and 3 are filled and level 2 is left out, so unlinking also has to get past a
    // gap.
    Chain chains[] = {rawChain(current, 0, 240, 160), rawChain(current, 1, 800, 600),
                      rawChain(current, 3, 480, 360)};
    current.histogram(3)[10] = 42;
    current.developmentParameters().SetName(u"kept");
    BfTransactionManager transactions;
    current.setConversion(transactions.createTransaction(XpSharedPtr<BfDocument>()));

    current.copyToPartner(comparison);
    EXPECT_TRUE(current.hasPartner());
    EXPECT_TRUE(comparison.hasPartner());
    EXPECT_EQ(comparison.pixmap(5, 1), chains[1].engine);
    EXPECT_EQ(comparison.conversionTransaction(), current.conversionTransaction());
    EXPECT_EQ(comparison.histogram(3)[10], 42u);
    EXPECT_EQ(comparison.developmentParameters().GetName(), XpString(u"kept"));

    ASSERT_EQ(comparison.unlinkPartner(false), XP_OK);
    // Unlinking from one side ends the link for both. Only the slot that unlinks lets go of the
    // conversion; the other keeps its own.
    EXPECT_FALSE(current.hasPartner());
    EXPECT_FALSE(comparison.hasPartner());
    EXPECT_FALSE(comparison.conversionTransaction());
    EXPECT_TRUE(current.conversionTransaction());

    const int32_t levels[] = {0, 1, 3};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(levels[i]);
        const int32_t level = levels[i];
        const XpSharedPtr<BfPixmap> data = comparison.pixmap(4, level);
        const XpSharedPtr<BfPixmap> engine = comparison.pixmap(5, level);
        const XpSharedPtr<BfPixmap> display = comparison.pixmap(6, level);
        EXPECT_EQ(data, chains[i].data);
        ASSERT_TRUE(engine);
        ASSERT_TRUE(display);
        EXPECT_NE(engine, chains[i].engine);
        EXPECT_NE(display, chains[i].display);
        // The clones must be linked to each other. A display clone still pointing at the old
        // engine pixmap would tie slot 1 to results that belong to slot 0.
        EXPECT_EQ(display->source(), engine);
        EXPECT_EQ(engine->source(), data);
        EXPECT_EQ(engine->level(), level);
        EXPECT_EQ(comparison.bestPixmap(level), display);
        // Slot 0 keeps its own chain.
        EXPECT_EQ(current.pixmap(5, level), chains[i].engine);
        EXPECT_EQ(chains[i].display->source(), chains[i].engine);
    }
    // The transaction manager is declared after the document and so is destroyed before it. Slot 0
    // gives up its transaction here, while the manager still exists.
    current.setConversion(XpSharedPtr<BfTransaction>());
}

// Level 1 holds the engine pixmap that cannot be cloned and level 3 an ordinary chain, so the test
// sees how far the copying got before it stopped.
TEST(BfImage, UnlinkStopsWithOutOfMemoryWhenAPixmapCannotBeCloned)
{
    BfImage current, comparison;
    const Chain full = rawChain(current, 3, 400, 300);
    XpSharedPtr<BfPixmap> data = sized<BfPixmapQMT>(80, 60);
    XpSharedPtr<BfPixmap> engine = computedFrom(data, sized<UnclonableEngine>(80, 60));
    XpSharedPtr<BfPixmap> display = computedFrom(engine, sized<BfPixmapCache>(80, 60, 6));
    current.setPixmap(data, 1);
    current.setPixmap(engine, 1);
    current.setPixmap(display, 1);

    current.copyToPartner(comparison);
    EXPECT_EQ(comparison.unlinkPartner(false), XP_E_OUT_OF_MEMORY);
    // Level 1 got its own display pixmap, linked to the engine pixmap it
    // still shares; level 3, after the failure, was not reached.
    EXPECT_NE(comparison.pixmap(6, 1), display);
    EXPECT_EQ(comparison.pixmap(6, 1)->source(), engine);
    EXPECT_EQ(comparison.pixmap(5, 1), engine);
    EXPECT_EQ(comparison.pixmap(6, 3), full.display);
    // The slot no longer has a partner even though the copying failed, so a caller cannot take the
    // error to mean that the link is still there.
    EXPECT_FALSE(comparison.hasPartner());

    // Keeping the pixmaps shared unlinks without copying.
    BfImage shared;
    current.copyToPartner(shared);
    EXPECT_EQ(shared.unlinkPartner(true), XP_OK);
    EXPECT_EQ(shared.pixmap(6, 3), full.display);
}

// Invalidation follows the source links towards the display and not back: type 5 takes 6 with it,
// type 6 leaves 5 alone.
TEST(BfImage, InvalidationClearsComputedTilesAndWhatDependsOnThem)
{
    BfImage image;
    const Chain chain = rawChain(image, 1, 800, 600);
    // The helper gives tiles to computed pixmaps only. The data needs one of its own so that its
    // done state can be checked.
    chain.data->tiles().push_back(XpSharedPtr<BfTile>(new BfTile(chain.data, XpRect(0, 0, 800, 600))));
    chain.data->tiles().setAllDone();

    // The engine result is out of date: so is the display computed from it.
    image.invalidateType(5);
    EXPECT_FALSE(chain.engine->tiles().allDone());
    EXPECT_FALSE(chain.display->tiles().allDone());
    EXPECT_TRUE(chain.data->tiles().allDone());

    // Only the display: the engine result stays done.
    chain.engine->tiles().setAllDone();
    // Both are marked done again, so that the next call alone accounts for what is cleared.
    chain.display->tiles().setAllDone();
    image.invalidateType(6);
    EXPECT_TRUE(chain.engine->tiles().allDone());
    EXPECT_FALSE(chain.display->tiles().allDone());

    // Everything computed; the data read from the file stays done.
    chain.display->tiles().setAllDone();
    image.invalidateAll();
    EXPECT_FALSE(chain.engine->tiles().allDone());
    EXPECT_FALSE(chain.display->tiles().allDone());
    EXPECT_TRUE(chain.data->tiles().allDone());
}

TEST(BfImage, LevelsAndTypesCanBeRemovedAndRecoloured)
{
    BfImage image;
    const Chain preview = rawChain(image, 1, 800, 600);
    const Chain full = rawChain(image, 3, 1200, 900);
    XpWeakPtr<BfPixmap> gone = full.display;

    // The colour space is set by type on all levels that hold it: both data pixmaps change, the
    // engine result keeps its 3.
    image.setPixmapColorSpace(4, 2);
    EXPECT_EQ(preview.data->colorSpace(), 2);
    EXPECT_EQ(full.data->colorSpace(), 2);
    EXPECT_EQ(full.engine->colorSpace(), 3);

    image.removePixmapType(6);
    EXPECT_FALSE(image.hasPixmap(6, 1));
    EXPECT_FALSE(image.hasPixmap(6, 3));
    // This removes one type on one level, unlike the call above, which cleared type 6 from both.
    image.removePixmap(5, 1);
    EXPECT_FALSE(image.hasPixmap(5, 1));
    EXPECT_TRUE(image.hasPixmap(4, 1));
    image.removeLevel(1);
    EXPECT_FALSE(image.hasLevel(1));
    image.clearLevels();
    EXPECT_FALSE(image.hasLevel(3));
    EXPECT_FALSE(gone.expired()); // still held by `full`
}

// Histogram i has its one count in bin i, so counts added to the wrong histogram would show up as
// well as lost ones.
TEST(BfImage, HistogramsCountedOnSeveralThreadsAddUp)
{
    BfImage image;
    XpHistogram counts[BfImage::kHistogramCount];
    for (int32_t i = 0; i < BfImage::kHistogramCount; ++i)
        counts[i][size_t(i)] = 1;
    std::vector<std::thread> workers;
    for (int32_t t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int32_t n = 0; n < 250; ++n) {
                image.addHistograms(counts);
                image.addSelectedHistograms(counts);
            }
        });
    }
    // These copies run while the workers are adding. Their contents depend on timing, so nothing
    // is checked until the threads have joined.
    XpHistogram seen[BfImage::kHistogramCount];
    for (int32_t n = 0; n < 100; ++n)
        image.copyHistograms(seen);
    for (std::thread& worker : workers)
        worker.join();

    // Four threads with 250 rounds each give 1000 in each marked bin.
    image.copyHistograms(seen);
    for (int32_t i = 0; i < BfImage::kHistogramCount; ++i)
        EXPECT_EQ(seen[i][size_t(i)], 1000u);
    // Clears the plain histograms only; the selected ones, added in the same loop, still hold
    // their 1000.
    image.clearHistograms();
    image.copyHistograms(seen);
    EXPECT_EQ(seen[0].Sum(0, 256), 0u);
    image.copySelectedHistograms(seen);
    EXPECT_EQ(seen[3][3], 1000u);
}

// The weak pointer outlives the inner block, where the document and the local reference both end.
// It expires only if nothing else still holds the pixmap.
TEST(BfDocument, HasTwoImageSlotsWhosePixmapsGoWithIt)
{
    XpWeakPtr<BfPixmap> pixmap;
    {
        XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindJpeg));
        EXPECT_NE(&document->image(0), &document->image(1));
        XpSharedPtr<BfPixmap> engine = sized<BfPixmapMoriva>(64, 48);
        document->image(1).setPixmap(engine, 3);
        pixmap = engine;
    }
    EXPECT_TRUE(pixmap.expired());
}

} // namespace

} // namespace bf_image_test
