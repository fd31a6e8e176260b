/*
 * Checks how a pixmap is cut into tiles and in which order the conversion tasks on those tiles are
 * to run. A grid is built into a tile array, can be copied to another pixmap and turned with it;
 * tasks on such tiles are then sorted in their queue and given priorities that can be compared
 * across queues. The helpers build pixmaps, tiles and tasks without a document or source tile, and
 * the tasks are ordered but not run. A tile refers to its pixmap only weakly, so each test has to
 * hold the pixmap for as long as its level matters.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "framework/BfDocument.h"
#include "framework/BfPixmapCache.h"
#include "framework/convert/BfConvertTaskComposite.h"
#include "framework/convert/BfConverterZoomImage.h"
#include "framework/convert/BfTileLayout.h"

namespace bf_tile_layout_test {

namespace {

XpSharedPtr<BfPixmap> cache(int32_t width, int32_t height, int32_t level = BfPixmap::kDefaultLevel)
{
    XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(6));
    EXPECT_EQ(pixmap->allocate(width, height), XP_OK);
    pixmap->setLevel(level);
    return pixmap;
}

// Copies the rectangles out in tile order, so one comparison checks the positions, the count and
// the sequence.
std::vector<XpRect> rectsOf(const BfTileArray& tiles)
{
    std::vector<XpRect> rects;
    for (const XpSharedPtr<BfTile>& tile : tiles)
        rects.push_back(tile->rect());
    return rects;
}

// Stands for a converter that is not a zoom one; the ordering tests need the two kinds to tell
// apart.
class NullConverter final : public BfConverter {
public:
    XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile>, XpSharedPtr<BfTile>) override { return XP_OK; }
};

// Builds a task with just what the ordering looks at: the converter's kind, and the destination
// tile with its pixmap.
XpSharedPtr<BfConvertTask> taskOn(const XpSharedPtr<BfPixmap>& pixmap, const XpRect& rect, bool zoom = false)
{
    // The casts give both branches the common base type; the conditional operator can't combine
    // pointers to two sibling classes.
    XpSharedPtr<BfConverter> converter(zoom ? static_cast<BfConverter*>(new BfConverterZoomImage)
                                            : static_cast<BfConverter*>(new NullConverter));
    XpSharedPtr<BfTile> tile(new BfTile(pixmap, rect));
    return XpSharedPtr<BfConvertTask>(
        new BfConvertTask(XpSharedPtr<BfDocument>(), converter, XpSharedPtr<BfTile>(), tile));
}

TEST(BfTileLayoutTest, GridCutsRowsLeftToRightAndKeepsMarginsOut)
{
    const XpSharedPtr<BfPixmap> pixmap = cache(600, 300);
    BfTileArray tiles;
    ASSERT_EQ(buildTileGrid(pixmap, XpSize(256, 256), tiles, 0), XP_OK);
    // 600 x 300 in cells of 256 gives 3 columns and 2 rows; the last column is 88 wide and the
    // last row 44 high.
    const std::vector<XpRect> plain = {{0, 0, 256, 256},     {256, 0, 512, 256},   {512, 0, 600, 256},
                                       {0, 256, 256, 300},   {256, 256, 512, 300}, {512, 256, 600, 300}};
    EXPECT_EQ(rectsOf(tiles), plain);
    for (const XpSharedPtr<BfTile>& tile : tiles) {
        EXPECT_FALSE(tile->isDone());
        EXPECT_EQ(tile->pixmap().lock().get(), pixmap.get());
    }

    ASSERT_EQ(buildTileGrid(pixmap, XpSize(256, 256), tiles, 8), XP_OK);
    // Still 6 and not 12: a new grid replaces the tiles already in the array.
    ASSERT_EQ(tiles.size(), 6u);
    // The margin trims only the image's outer edges. Inner cell borders stay at multiples of 256,
    // so the first tile starts at 8 but still ends at 256.
    EXPECT_EQ(tiles.front()->rect(), XpRect(8, 8, 256, 256));
    EXPECT_EQ(tiles.back()->rect(), XpRect(512, 256, 592, 292));

    // A margin that swallows a cell leaves it all zero rather than inverted.
    ASSERT_EQ(buildTileGrid(pixmap, XpSize(256, 256), tiles, 100), XP_OK);
    // With a margin of 100 the usable rows end at 200, above the second row's start at 256. The
    // empty tile keeps its place, so index 3 is still the first cell of that row.
    EXPECT_EQ(tiles[3]->rect(), XpRect());

    EXPECT_EQ(buildTileGrid(XpSharedPtr<BfPixmap>(), XpSize(256, 256), tiles, 0), XP_E_MISSING_OBJECT);
    EXPECT_EQ(buildTileGrid(pixmap, XpSize(0, 256), tiles, 0), XP_E_FILE_ARG);
    // The array held tiles from the last good call, so a failed call must clear it and not leave
    // an old layout behind.
    EXPECT_TRUE(tiles.empty());
}

TEST(BfTileLayoutTest, CopiedLayoutBelongsToTheNewPixmapNotDoneAndTurns)
{
    const XpSharedPtr<BfPixmap> from = cache(400, 300);
    ASSERT_EQ(buildTileGrid(from, XpSize(256, 256), from->tiles(), 0), XP_OK);
    // Marks the originals done, so a copy that took over the state would be noticed.
    from->tiles().setAllDone();
    const XpSharedPtr<BfPixmap> to = cache(300, 400);
    ASSERT_TRUE(copyTileLayout(to, from->tiles(), to->tiles()));
    ASSERT_EQ(rectsOf(to->tiles()), rectsOf(from->tiles()));
    for (const XpSharedPtr<BfTile>& tile : to->tiles()) {
        EXPECT_FALSE(tile->isDone());
        EXPECT_EQ(tile->pixmap().lock().get(), to.get());
    }

    // The size passed is the one before the turn, 400 x 300, although the pixmap already has the
    // turned size. Until this call the copied rectangles are still in the old orientation.
    rotateTileLayout(to->tiles(), 400, 300, 1);
    XpRect turned(0, 0, 256, 256);
    turned.Rotate(1, 400, 300);
    EXPECT_EQ(to->tiles().front()->rect(), turned);
    rotateTileLayout(to->tiles(), 300, 400, 0);
    EXPECT_EQ(to->tiles().front()->rect(), turned);
}

TEST(BfTileLayoutTest, OrderPutsSmallLevelsThenViewThenZoomThenCentre)
{
    const XpRect visible(0, 0, 100, 100);
    EXPECT_EQ(bfTileDistance(XpRect(0, 0, 100, 100), visible), 0);
    // The centres lie 100 apart and the result is 200, so it is not a plain pixel distance between
    // centres but a measure for ranking tiles.
    EXPECT_EQ(bfTileDistance(XpRect(100, 0, 200, 100), visible), 200);

    const XpSharedPtr<BfPixmap> small = cache(600, 600, 0);
    const XpSharedPtr<BfPixmap> preview = cache(600, 600, 1);
    const XpSharedPtr<BfConvertTask> smallOutOfView = taskOn(small, {300, 300, 400, 400});
    const XpSharedPtr<BfConvertTask> previewInView = taskOn(preview, {0, 0, 100, 100});
    const XpSharedPtr<BfConvertTask> previewFar = taskOn(preview, {50, 50, 150, 150});
    const XpSharedPtr<BfConvertTask> previewZoomFarther = taskOn(preview, {90, 90, 190, 190}, true);
    const XpSharedPtr<BfConvertTask> previewOutOfView = taskOn(preview, {200, 200, 300, 300});

    // Queued in a mixed order, so the expected sequence can only come from sorting. Level decides
    // first, which puts the small image ahead although it is out of view; zoom then beats the
    // nearer tile at the same level.
    std::deque<XpSharedPtr<BfConvertTask>> tasks = {previewOutOfView, previewFar, previewInView, previewZoomFarther,
                                                    smallOutOfView};
    orderConvertTasks(tasks, visible, 0);
    const std::deque<XpSharedPtr<BfConvertTask>> expected = {smallOutOfView, previewZoomFarther, previewInView,
                                                             previewFar, previewOutOfView};
    ASSERT_EQ(tasks.size(), expected.size());
    for (size_t i = 0; i < tasks.size(); ++i)
        EXPECT_EQ(tasks[i].get(), expected[i].get()) << i;
    // n = 5: level 0 first at 40005, the level-1 tasks 30004 down to 30001.
    EXPECT_EQ(smallOutOfView->getPriority(), 40005);
    EXPECT_EQ(previewZoomFarther->getPriority(), 30004);
    EXPECT_EQ(previewOutOfView->getPriority(), 30001);
}

TEST(BfTileLayoutTest, PrioritiesFollowTheOrderAndTheLevel)
{
    const XpSharedPtr<BfPixmap> preview = cache(600, 600, 1);
    std::deque<XpSharedPtr<BfConvertTask>> three = {taskOn(preview, {200, 0, 300, 100}),
                                                    taskOn(preview, {0, 0, 100, 100}),
                                                    taskOn(preview, {100, 0, 200, 100})};
    orderConvertTasks(three, XpRect(0, 0, 100, 100), 0);
    // The priorities fit base + (4 - level) x 10000 + rank from the back: level 1 gives 30000, and
    // the first of three tasks adds 3.
    EXPECT_EQ(three[0]->getPriority(), 30003);
    EXPECT_EQ(three[1]->getPriority(), 30002);
    EXPECT_EQ(three[2]->getPriority(), 30001);
    // The deque itself is reordered: the nearest tile was queued second and is now in front.
    EXPECT_EQ(three[0]->destinationTile()->rect(), XpRect(0, 0, 100, 100));

    std::deque<XpSharedPtr<BfConvertTask>> one = {taskOn(cache(10, 10, 0), {0, 0, 10, 10})};
    orderConvertTasks(one, XpRect(0, 0, 100, 100), 0);
    // Ranks end at 1, not 0, so a lone level-0 task gets 40000 + 1.
    EXPECT_EQ(one[0]->getPriority(), 40001);
}

// RAW documents convert at base 0, JPEG and TIFF ones 10000 above; the
// comparison slot sits 100000 above its document's current image, so that
// every level of it comes before any of the current image, and a RAW
// document's comparison before a JPEG's current image.
TEST(BfTileLayoutTest, RawDocumentsAndTheComparisonSlotHaveTheirBasePriorities)
{
    struct Case {
        int32_t kind;
        int32_t imageIndex;
        int32_t base;
    };
    // The step of 100000 is larger than all the others together: a JPEG's current image at level 0
    // starts at 10000 + 40000, still far below any comparison slot.
    for (const Case& c : {Case{BfDocument::kKindRaw, 0, 0}, Case{BfDocument::kKindRaw, 1, 100000},
                          Case{BfDocument::kKindJpeg, 0, 10000}, Case{BfDocument::kKindTiff, 0, 10000},
                          Case{BfDocument::kKindJpeg, 1, 110000}})
        EXPECT_EQ(bfConversionBasePriority(c.kind, c.imageIndex), c.base) << c.kind << "/" << c.imageIndex;

    // Full size (level 3) of a RAW document's current image and the
    // comparison's, and the preview (level 1) of a JPEG document.
    const XpSharedPtr<BfPixmap> fullSize = cache(600, 600, 3);
    const XpSharedPtr<BfPixmap> comparisonFullSize = cache(600, 600, 3);
    const XpSharedPtr<BfPixmap> preview = cache(600, 600, 1);
    std::deque<XpSharedPtr<BfConvertTask>> current = {taskOn(fullSize, {0, 0, 100, 100})};
    std::deque<XpSharedPtr<BfConvertTask>> compared = {taskOn(comparisonFullSize, {0, 0, 100, 100})};
    std::deque<XpSharedPtr<BfConvertTask>> jpeg = {taskOn(preview, {0, 0, 100, 100})};
    // Three separate queues, each ordered with its own base. With one task per queue the rank is 1
    // throughout, so the priorities differ only by base and level.
    orderConvertTasks(current, XpRect(0, 0, 100, 100), bfConversionBasePriority(BfDocument::kKindRaw, 0));
    orderConvertTasks(compared, XpRect(0, 0, 100, 100), bfConversionBasePriority(BfDocument::kKindRaw, 1));
    orderConvertTasks(jpeg, XpRect(0, 0, 100, 100), bfConversionBasePriority(BfDocument::kKindJpeg, 0));
    EXPECT_EQ(current[0]->getPriority(), 10001);
    EXPECT_EQ(compared[0]->getPriority(), 110001);
    EXPECT_EQ(jpeg[0]->getPriority(), 40001);
    EXPECT_GT(compared[0]->getPriority(), jpeg[0]->getPriority());
    EXPECT_GT(jpeg[0]->getPriority(), current[0]->getPriority());
}

TEST(BfTileLayoutTest, CompositeIsOrderedByItsLastStepAndAReleasedPixmapAsLevelZero)
{
    const XpRect visible(0, 0, 100, 100);
    const XpSharedPtr<BfPixmap> engine = cache(600, 600, 0);
    const XpSharedPtr<BfPixmap> display = cache(600, 600, 1);
    XpSharedPtr<BfConvertTaskComposite> composite(new BfConvertTaskComposite(XpSharedPtr<BfDocument>()));
    // The two steps differ in level, zoom, view and rectangle, so each field of the record shows
    // which step it was taken from.
    composite->addSubTask(taskOn(engine, {0, 0, 100, 100}));
    composite->addSubTask(taskOn(display, {500, 500, 600, 600}, true));
    const BfTileOrderRecord record = bfTileOrderRecord(composite, visible);
    EXPECT_EQ(record.task.get(), composite.get());
    EXPECT_EQ(record.level, 1);
    EXPECT_TRUE(record.isZoom);
    EXPECT_FALSE(record.inView);
    EXPECT_EQ(record.rect, XpRect(500, 500, 600, 600));

    XpSharedPtr<BfPixmap> released = cache(600, 600, 3);
    const XpSharedPtr<BfConvertTask> orphan = taskOn(released, {0, 0, 100, 100});
    // Drops the only strong reference. The task's tile survives with its rectangle, so view and
    // position are still known, but the level 3 went with the pixmap.
    released = XpSharedPtr<BfPixmap>();
    const BfTileOrderRecord gone = bfTileOrderRecord(orphan, visible);
    EXPECT_EQ(gone.level, 0);
    EXPECT_TRUE(gone.inView);
    EXPECT_EQ(gone.rect, XpRect(0, 0, 100, 100));

    // An empty composite has nothing to be ordered by.
    const BfTileOrderRecord empty =
        bfTileOrderRecord(XpSharedPtr<BfConvertTask>(new BfConvertTaskComposite(XpSharedPtr<BfDocument>())), visible);
    // With no last step there is no tile to read, and the record keeps neutral values: an all-zero
    // rectangle that does not count as in view.
    EXPECT_EQ(empty.level, 0);
    EXPECT_FALSE(empty.inView);
    EXPECT_EQ(empty.rect, XpRect());
}

} // namespace

} // namespace bf_tile_layout_test
