/*
 * Exercises how a pixmap's tiles are found, marked done and turned, and how a task converts one
 * source tile into one destination tile. The tile tests cut a 400 x 300 pixmap into four tiles and
 * query them by point, by area and by state. The task tests pair tiles of such pixmaps with a
 * converter that either copies pixels or blocks until cancelled, then drive the task the way a
 * queue worker would. A task's result is followed from the converter through run and finish up to
 * the transaction that holds the task. Tiles refer to their pixmap without keeping it alive, so
 * each test must hold the pixmap itself for as long as conversion should succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/BfConvertTask.h"
#include "framework/BfPixmapCache.h"
#include "framework/convert/BfTileLayout.h"
#include "imaging/XpPixmap.h"

namespace bf_convert_task_test {

namespace {

XpSharedPtr<BfPixmap> cache(int32_t width, int32_t height)
{
    XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(6));
    // A failed allocation is recorded but does not stop the test, because the fatal ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_EQ(pixmap->allocate(width, height), XP_OK);
    return pixmap;
}

// A 2 x 2 grid of 256-pixel tiles over a 400 x 300 pixmap.
void cutGrid(const XpSharedPtr<BfPixmap>& pixmap)
{
    // Right and bottom are exclusive, so neighbours share an edge value but no pixel. The order is
    // row by row, and tests rely on it by index: tile 1 is the 144 x 256 one at the top right,
    // tile 3 the 144 x 44 one at the bottom right.
    const XpRect rects[] = {{0, 0, 256, 256}, {256, 0, 400, 256}, {0, 256, 256, 300}, {256, 256, 400, 300}};
    for (const XpRect& rect : rects)
        pixmap->tiles().push_back(XpSharedPtr<BfTile>(new BfTile(pixmap, rect)));
}

// Copies the source tile's pixels into the destination tile, as a display
// converter writes its tile; 0x8402 when a tile's pixmap is gone.
class CopyConverter final : public BfConverter {
public:
    XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile> source, XpSharedPtr<BfTile> destination) override
    {
        ++calls;
        // Locking takes an owning reference to each pixmap for the whole copy, so neither can be
        // released while its rows are being written or read.
        const XpSharedPtr<BfPixmap> from = source->pixmap().lock();
        const XpSharedPtr<BfPixmap> to = destination->pixmap().lock();
        if (!from || !to)
            return XP_E_MISSING_OBJECT;
        // The destination's rectangle addresses both pixmaps, so the source must cover the same
        // coordinates.
        const XpRect& rect = destination->rect();
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            for (int32_t x = rect.left; x < rect.right; ++x) {
                static_cast<XpPixmapBgra*>(to->pixels())->GetPixelRow(y)[x] =
                    static_cast<XpPixmapBgra*>(from->pixels())->GetPixelRow(y)[x];
            }
        }
        return XP_OK;
    }

    std::atomic<int32_t> calls{0};
};

// Converts until it is cancelled.
class WaitingConverter final : public BfConverter {
public:
    XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile>, XpSharedPtr<BfTile>) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_inside = true;
        m_changed.notify_all();
        // Waiting releases the mutex, which lets cancel() take it. The predicate also covers a
        // cancel that came first: the flag is already set and the wait returns at once.
        m_changed.wait(lock, [this] { return m_cancelled; });
        return XP_E_FAIL;
    }

    XpResult cancel() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cancelled = true;
        m_changed.notify_all();
        // A value no other call here returns, so a test can tell that the task handed back this
        // converter's own answer.
        return 0x1234;
    }

    void waitUntilInside()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Both waits share one condition variable, so a wake-up meant for the other side is
        // possible; the predicate sends this one back to waiting until the converter has been
        // entered.
        m_changed.wait(lock, [this] { return m_inside; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_cancelled = false;
};

// What a convert-manager worker does with a task it takes from its queue.
XpResult runAsWorker(BfConvertTask& task)
{
    // A cancelled task skips run() and counts as XP_OK, yet it is still finished below, so that
    // its transaction can end.
    const XpResult result = task.isCancelled() ? XP_OK : task.run();
    task.finish(result);
    return result;
}

TEST(BfTileArray, TileAtTakesRightAndBottomEdgesAsTheNeighbours)
{
    XpSharedPtr<BfPixmap> pixmap = cache(400, 300);
    cutGrid(pixmap);
    const BfTileArray& tiles = pixmap->tiles();
    struct Case {
        XpPoint point;
        int32_t tile; // -1: none
    };
    // The edge at 256 belongs to the tile that starts there: x = 255 is still in tile 0, x = 256
    // is in tile 1. The last pixel is (399, 299), so x = 400 or y = 300 finds nothing.
    const Case cases[] = {{{0, 0}, 0},     {{255, 255}, 0}, {{256, 0}, 1},   {{255, 256}, 2},
                          {{256, 256}, 3}, {{399, 299}, 3}, {{400, 10}, -1}, {{10, 300}, -1},
                          {{-1, 0}, -1}};
    for (const Case& c : cases) {
        const XpSharedPtr<BfTile> found = tiles.tileAt(c.point);
        if (c.tile < 0) {
            EXPECT_FALSE(found) << c.point.x << "," << c.point.y;
        } else {
            EXPECT_EQ(found, tiles[size_t(c.tile)]) << c.point.x << "," << c.point.y;
        }
    }
}

TEST(BfTileArray, DoneTestsCountOnlyTheTilesThatMatter)
{
    BfTileArray empty;
    // With no tiles there is none left undone, so both questions are answered with true.
    EXPECT_TRUE(empty.allDone());
    EXPECT_TRUE(empty.allDoneIn(XpRect(0, 0, 100, 100)));

    XpSharedPtr<BfPixmap> pixmap = cache(400, 300);
    cutGrid(pixmap);
    BfTileArray& tiles = pixmap->tiles();
    EXPECT_FALSE(tiles.allDone());
    tiles[0]->setDone();
    tiles[2]->markDone();
    EXPECT_TRUE(tiles.allDoneIn(XpRect(0, 0, 256, 300)));   // the left column
    // The right edge of 257 takes in column 256, the first of tile 1, which is not done.
    EXPECT_FALSE(tiles.allDoneIn(XpRect(0, 0, 257, 300)));  // one column into the right ones
    EXPECT_TRUE(tiles.allDoneIn(XpRect(500, 0, 600, 100))); // touches no tile
    EXPECT_TRUE(tiles.isAreaDone(XpRect(0, 0, 10, 10)));
    tiles.setAllDone();
    EXPECT_TRUE(tiles.allDone());
    tiles.clearAllDone();
    EXPECT_FALSE(tiles.allDoneIn(XpRect(0, 0, 1, 1)));
}

// A tile done once holds a picture even while it is developed again; the
// layout a computed pixmap takes from its source gives it tiles that hold
// nothing yet, though the source's tiles are all done.
TEST(BfTileArray, ATileRemembersItWasDevelopedButACopiedLayoutStartsBlank)
{
    XpSharedPtr<BfPixmap> source = cache(400, 300);
    cutGrid(source);
    BfTileArray& tiles = source->tiles();
    EXPECT_FALSE(tiles.allDeveloped());
    // Setting and then clearing leaves each tile not done but developed, the state the two copies
    // below treat differently.
    tiles.setAllDone();
    tiles.clearAllDone();
    EXPECT_FALSE(tiles.allDone());
    EXPECT_TRUE(tiles.allDeveloped());

    XpSharedPtr<BfPixmap> computed = cache(400, 300);
    ASSERT_TRUE(copyTileLayout(computed, tiles, computed->tiles()));
    ASSERT_EQ(computed->tiles().size(), tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(computed->tiles()[i]->rect(), tiles[i]->rect());
        EXPECT_FALSE(computed->tiles()[i]->wasDeveloped());
        EXPECT_FALSE(computed->tiles()[i]->isDone());
    }
    // A copy of a pixmap keeps what its tiles hold.
    XpSharedPtr<BfPixmap> copy = cache(400, 300);
    ASSERT_TRUE(copy->tiles().assignCopy(copy, tiles));
    EXPECT_TRUE(copy->tiles().allDeveloped());
    EXPECT_FALSE(copy->tiles().allDone());
}

TEST(BfTileArray, TurnsItsRectanglesWithThePixmap)
{
    XpSharedPtr<BfPixmap> pixmap = cache(400, 300);
    cutGrid(pixmap);
    // The size passed is the one before the turn. Tile 1, (256, 0, 400, 256), becomes left = old
    // top 0, top = 400 - 400 = 0, right = old bottom 256, bottom = 400 - 256 = 144. Turning back
    // therefore passes 300 x 400.
    pixmap->tiles().rotate(1, 400, 300);
    EXPECT_EQ(pixmap->tiles()[1]->rect(), XpRect(0, 0, 256, 144));
    pixmap->tiles().rotate(-1, 300, 400);
    EXPECT_EQ(pixmap->tiles()[1]->rect(), XpRect(256, 0, 400, 256));
}

TEST(BfConvertTask, RunConvertsTheTileThroughItsConverter)
{
    XpSharedPtr<BfPixmap> source = cache(400, 300);
    XpSharedPtr<BfPixmap> destination = cache(400, 300);
    cutGrid(source);
    cutGrid(destination);
    // Pixel (300, 280) lies inside tile 3, the only tile this task converts.
    static_cast<XpPixmapBgra*>(source->pixels())->GetPixelRow(280)[300].green = 2;
    XpSharedPtr<CopyConverter> converter(new CopyConverter);
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindJpeg));
    BfConvertTask task(document, converter, source->tiles()[3], destination->tiles()[3]);
    EXPECT_EQ(task.document(), document);
    EXPECT_EQ(task.converter(), converter);
    EXPECT_EQ(task.destinationTile(), destination->tiles()[3]);

    EXPECT_EQ(runAsWorker(task), XP_OK);
    EXPECT_EQ(converter->calls, 1);
    EXPECT_EQ(static_cast<XpPixmapBgra*>(destination->pixels())->GetPixelRow(280)[300].green, 2);
    EXPECT_FALSE(task.isRunning());
    EXPECT_EQ(task.getResult(), XP_OK);
    // A finished task never converts again.
    EXPECT_EQ(task.run(), XP_OK);
    EXPECT_EQ(converter->calls, 1);

    BfConvertTask withoutConverter(document, XpSharedPtr<BfConverter>(), source->tiles()[0], destination->tiles()[0]);
    EXPECT_EQ(withoutConverter.run(), XP_E_FAIL);
}

TEST(BfConvertTask, CancelledBeforeItsRunItNeverConverts)
{
    XpSharedPtr<BfPixmap> source = cache(400, 300);
    cutGrid(source);
    XpSharedPtr<CopyConverter> converter(new CopyConverter);
    // One tile can serve as both source and destination because the converter is never reached.
    XpSharedPtr<BfConvertTask> task(
        new BfConvertTask(XpSharedPtr<BfDocument>(), converter, source->tiles()[0], source->tiles()[0]));
    BfTransactionManager manager;
    XpSharedPtr<BfTransaction> transaction = manager.createTransaction(XpSharedPtr<BfDocument>());
    transaction->addObject(task);

    EXPECT_EQ(task->cancel(), XP_OK);
    EXPECT_EQ(runAsWorker(*task), XP_OK);
    EXPECT_EQ(task->run(), XP_OK);
    EXPECT_EQ(converter->calls, 0);
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(task->getOutput(), 0);
    // The cancelled task was the transaction's only object, so finishing it ends the transaction,
    // and cancelling does not count as an error.
    EXPECT_TRUE(transaction->isFinished());
    EXPECT_EQ(transaction->getResult(), XP_OK);
}

TEST(BfConvertTask, CancellingARunningTaskStopsItsConverter)
{
    XpSharedPtr<BfPixmap> source = cache(400, 300);
    cutGrid(source);
    XpSharedPtr<WaitingConverter> converter(new WaitingConverter);
    BfConvertTask task(XpSharedPtr<BfDocument>(), converter, source->tiles()[0], source->tiles()[1]);

    XpResult runResult = XP_OK;
    std::thread worker([&] { runResult = task.run(); });
    // Without this wait the cancel could arrive before run() starts, and the converter would never
    // be entered.
    converter->waitUntilInside();
    EXPECT_TRUE(task.isRunning());
    EXPECT_EQ(task.cancel(), 0x1234);
    worker.join();
    // Reading the result is free of a race only after join(); its initial XP_OK shows that the
    // thread really stored the failure.
    EXPECT_EQ(runResult, XP_E_FAIL);
    EXPECT_FALSE(task.isRunning());
    EXPECT_TRUE(task.isCancelled());
}

TEST(BfConvertTask, AFailedRunIsReportedByItsTransaction)
{
    XpSharedPtr<BfPixmap> source = cache(400, 300);
    XpSharedPtr<BfPixmap> destination = cache(400, 300);
    cutGrid(source);
    cutGrid(destination);
    XpSharedPtr<CopyConverter> converter(new CopyConverter);
    XpSharedPtr<BfConvertTask> converted(
        new BfConvertTask(XpSharedPtr<BfDocument>(), converter, source->tiles()[0], destination->tiles()[0]));
    XpSharedPtr<BfConvertTask> orphaned(
        new BfConvertTask(XpSharedPtr<BfDocument>(), converter, source->tiles()[1], destination->tiles()[1]));
    BfTransactionManager manager;
    XpSharedPtr<BfTransaction> transaction = manager.createTransaction(XpSharedPtr<BfDocument>());
    transaction->addObject(converted);
    transaction->addObject(orphaned);

    EXPECT_EQ(runAsWorker(*converted), XP_OK);
    // The destination pixmap is released (a writer dropped it) while its
    // tiles still wait in the queue.
    const XpSharedPtr<BfTile> tile = destination->tiles()[1];
    // Drops the last owning reference to the pixmap. The tile itself survives through the local
    // pointer and the task, but locking its pixmap now yields null.
    destination.reset();
    EXPECT_EQ(runAsWorker(*orphaned), XP_E_MISSING_OBJECT);
    EXPECT_FALSE(tile->isDone());

    // The conversion ended, but not well: it must not read as a success.
    EXPECT_TRUE(transaction->isFinished());
    // Progress counts finished objects whatever their result, so it reaches 100 here; the single
    // failure still outweighs the other task's XP_OK in the transaction's result.
    EXPECT_EQ(transaction->getProgress(), 100);
    EXPECT_EQ(orphaned->getResult(), XP_E_MISSING_OBJECT);
    EXPECT_EQ(transaction->getResult(), XP_E_MISSING_OBJECT);
}

} // namespace

} // namespace bf_convert_task_test
