/*
 * Tests a disk cache of thumbnails and histograms, and the base behaviour of a database accessor
 * by way of a fake one. The cache tests write records for a small source file and read them back
 * through the same cache, and one of them also checks the bytes in the cache file. A record counts
 * only while the source file's times match those stored with it, so the tests change either side
 * to make it stale. The accessor test holds the worker busy to see which queued commands survive
 * when a folder is opened.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <thread>

#include "BbFakeAccessor.h"
#include "BbTestWait.h"
#include "base/XpFile.h"
#include "fixtures/XpTempDir.h"
#include "base/XpMemoryFile.h"
#include "imaging/XpHistogram.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpScale.h"
#include "imaging/XpPixmap.h"
#include "tessaro_browser/BbCommandScheduler.h"
#include "tessaro_browser/BbContentsTree.h"
#include "tessaro_browser/BbDatabaseAccessor.h"
#include "tessaro_browser/BbDiskCache.h"

namespace bb_disk_cache_test {

using namespace tessaro_browser;

namespace {

// Gives each test a source file and an empty cache folder. The source's content does not matter,
// as the pictures are handed to the cache directly and only the file's path and times count.
class BbDiskCacheTest : public ::testing::Test {
protected:
    BbDiskCacheTest()
    {
        temp.Write("src/x.jpg", "x");
        std::filesystem::create_directory(temp.Native("cache"));
        ::chmod(temp.Native("cache").c_str(), 0700);
    }

    std::unique_ptr<BbDiskCache> open()
    {
        auto cache = std::make_unique<BbDiskCache>(temp.Path("cache"), 160, 120);
        // Waits for the loader, so that a lookup right after opening is not answered before the
        // existing records are known.
        cache->WaitForLoader();
        return cache;
    }

    XpString source() const { return temp.Path("src/x.jpg"); }

    xpfixtures::XpTempDir temp;
};

// Calls paint with the column first, then the row, and a reference to the pixel to fill in.
std::unique_ptr<XpPixmapBgra> picture(int32_t width, int32_t height,
                                      const std::function<void(int, int, XpPixelBGRA<uint8_t>&)>& paint)
{
    auto pixmap = std::make_unique<XpPixmapBgra>();
    pixmap->Allocate(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            paint(x, y, pixmap->GetPixelRow(y)[x]);
    return pixmap;
}

void flat(int, int, XpPixelBGRA<uint8_t>& p)
{
    p.red = 200;
    p.green = 100;
    p.blue = 50;
    p.alpha = 255;
}

} // namespace

TEST_F(BbDiskCacheTest, ThumbnailsAreFittedIntoTheirSizeAndDecodeToTheirPicture)
{
    auto cache = open();
    EXPECT_FALSE(cache->isThumbnailCached(source()));
    EXPECT_FALSE(cache->readThumbnail(source()));
    struct Case {
        int32_t width, height, thumbWidth, thumbHeight;
    };
    // The picture is fitted into 160 by 120. For 220 by 147 the width decides: 147 * 160 / 220 =
    // 106.9, cut to 106. For 300 by 300 the height decides and gives 120 by 120. Both go to the
    // same source, so the second replaces the first.
    for (const Case c : {Case{220, 147, 160, 106}, Case{300, 300, 120, 120}}) {
        ASSERT_EQ(cache->writeThumbnail(source(), *picture(c.width, c.height, flat), nullptr, nullptr), XP_OK);
        EXPECT_TRUE(cache->isThumbnailCached(source()));
        const XpSharedPtr<XpPixmapBase> thumb = cache->readThumbnail(source());
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->GetWidth(), c.thumbWidth);
        EXPECT_EQ(thumb->GetHeight(), c.thumbHeight);
        // Against the colour painted: a flat picture survives the JPEG
        // round trip within a few levels.
        const auto* bgra = dynamic_cast<const XpPixmapBgra*>(thumb.get());
        ASSERT_NE(bgra, nullptr);
        // The middle pixel lies away from the edges, where scaling could have mixed in something
        // else.
        const XpPixelBGRA<uint8_t>& centre = bgra->GetPixelRow(c.thumbHeight / 2)[c.thumbWidth / 2];
        EXPECT_NEAR(centre.red, 200, 4);
        EXPECT_NEAR(centre.green, 100, 4);
        EXPECT_NEAR(centre.blue, 50, 4);
    }
    // A changed source file makes the record stale.
    XpDateTime old(2001, 2, 3, 4, 5, 6);
    // Sets only the modification time; the content stays the same, so the times alone make the
    // record invalid.
    XpFile(source()).ApplyTimes(nullptr, &old, nullptr);
    EXPECT_FALSE(cache->isThumbnailCached(source()));
    EXPECT_FALSE(cache->readThumbnail(source()));
    // Written with the times of the file as it was read, it is valid for
    // exactly those.
    XpDateTime created;
    XpDateTime modified;
    ASSERT_EQ(XpFile(source()).GetTimes(&created, &modified, nullptr), XP_OK);
    // A time slightly before the file's own stands for a picture read before the file was changed:
    // the write succeeds, but the record must not be taken as current.
    const XpDateTime earlier(modified.ToTime64() - 50);
    ASSERT_EQ(cache->writeThumbnail(source(), *picture(40, 30, flat), &created, &earlier), XP_OK);
    EXPECT_FALSE(cache->isThumbnailCached(source()));
    ASSERT_EQ(cache->writeThumbnail(source(), *picture(40, 30, flat), &created, &modified), XP_OK);
    EXPECT_TRUE(cache->isThumbnailCached(source()));
}

// The encoder must lower the quality when a thumbnail's stream is too large, instead of refusing
// to store it.
TEST_F(BbDiskCacheTest, ANoisyThumbnailIsEncodedSmallerUntilItFits)
{
    auto cache = open();
    // A fixed seed gives the same noise in every run, so the stream's size does not vary between
    // runs.
    std::mt19937 random(11);
    const auto noise = picture(160, 120, [&](int, int, XpPixelBGRA<uint8_t>& p) {
        p.red = uint8_t(random());
        p.green = uint8_t(random());
        p.blue = uint8_t(random());
        p.alpha = 255;
    });
    {
        // At the usual quality the stream would not fit a record.
        XpPixmapBgra small;
        small.Allocate(160, 120);
        // The noise already has the cache's size of 160 by 120. A larger picture would be smoothed
        // by the scaling and might compress well enough to fit.
        xpScalePixmapInto(small, *noise);
        XpMemoryFile stream;
        ASSERT_EQ(xpEncodeJpeg(small, stream, 64), XP_OK);
        EXPECT_GT(stream.GetSize(), 4096);
    }
    ASSERT_EQ(cache->writeThumbnail(source(), *noise, nullptr, nullptr), XP_OK);
    EXPECT_TRUE(cache->isThumbnailCached(source()));
    const XpSharedPtr<XpPixmapBase> thumb = cache->readThumbnail(source());
    ASSERT_TRUE(thumb);
    // The full width shows that the stream was made smaller by its quality and not by shrinking
    // the picture.
    EXPECT_EQ(thumb->GetWidth(), 160);
}

TEST_F(BbDiskCacheTest, AHistogramRecordHoldsFourHistogramsTheLastOneUsed)
{
    XpHistogram counts;
    // The counts are all different and none is zero, so a shifted or missing entry shows up
    // against the empty histograms.
    for (uint32_t i = 0; i < 256; ++i)
        counts[i] = i * 3 + 1;
    {
        // The cache lives in its own scope so that it is destroyed, and its file closed, before
        // the bytes are read below.
        auto cache = open();
        XpHistogram none;
        // Without a record for the source, reading answers with an error code instead of an empty
        // histogram.
        EXPECT_EQ(cache->readHistogram(source(), none), 0x8105);
        ASSERT_EQ(cache->writeHistogram(source(), counts), XP_OK);
        XpHistogram back;
        ASSERT_EQ(cache->readHistogram(source(), back), XP_OK);
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(back[i], counts[i]) << i;
    }
    const std::string data = xpfixtures::XpTempDir::ReadFile(temp.Native("cache/.Vize_tessaro_BrowserDiskCache"));
    // 2,048 bytes come before the record's data and 4,096 follow: four histograms of 256 counts
    // with 4 bytes each, 1,024 bytes apiece.
    ASSERT_EQ(data.size(), 6144u);
    // Bytes 1056 and 1057 are put together low byte first and match the 4,096 bytes of data.
    EXPECT_EQ(uint8_t(data[1056]) | (uint8_t(data[1057]) << 8), 4096);
    EXPECT_EQ(data.substr(2048, 3072), std::string(3072, '\0'));
    // The last 1,024 bytes: little-endian counts.
    EXPECT_EQ(uint8_t(data[2048 + 3072 + 4 * 10]), 31);
}

TEST(BbDatabaseAccessorTest, RecordsFoldersAndUnsupportedOperations)
{
    const XpSharedPtr<BbContents> parent(new BbContentsComposite(u"file:///d/", XpSharedPtr<BbContents>()));
    // The trailing slash alone makes the record a folder and stays part of its identity.
    const XpSharedPtr<BbContents> folder = BbDatabaseAccessor::createContents(u"sub/", parent);
    const XpSharedPtr<BbContents> file = BbDatabaseAccessor::createContents(u"sub", parent);
    EXPECT_TRUE(folder->isFolder());
    EXPECT_FALSE(file->isFolder());
    EXPECT_EQ(folder->identity(), XpString(u"file:///d/sub/"));
    EXPECT_EQ(folder->parent().get(), parent.get());
    // createContents() links the record to its parent but does not enter it among the parent's
    // children; that is left to the caller.
    EXPECT_TRUE(parent->children()->empty());

    BbCommandScheduler scheduler;
    BbContentsNotificationSender sender;
    BbContentsTree tree;
    bbtest::BbFakeAccessor accessor(&scheduler, &sender, &tree);
    EXPECT_FALSE(accessor.isInitialized());
    EXPECT_EQ(accessor.initialize(), XP_OK);
    EXPECT_TRUE(accessor.isInitialized());
    EXPECT_EQ(accessor.unsupportedOperation1(u"x"), 0x8000);
    EXPECT_EQ(accessor.unsupportedOperation2(u"x"), 0x8000);
    EXPECT_EQ(accessor.unsupportedOperation3(u"x", u"y", u"z"), 0x8000);
    EXPECT_EQ(accessor.unsupportedOperation4(u"x"), 0x8000);

    // Opening a folder drops the old reading work, keeps the cache writes
    // and queues the listing.
    EXPECT_EQ(accessor.openFolder(u"file:///d/", 0), kBbNoParentLevel);
    ASSERT_EQ(tree.addIdentity(u"file:///d/"), XP_OK);
    const XpSharedPtr<BbContents> record = BbDatabaseAccessor::createContents(u"x.jpg", tree.find(u"file:///d/"));
    // The worker is held busy so that both wait when the folder is opened.
    bbtest::BbHeldWorker held;
    scheduler.schedule(held.command(), true);
    ASSERT_TRUE(held.waitUntilHeld());
    scheduler.schedule(BbCommandPtr(new BbCommandReadThumbnail(record, &accessor)), true);
    scheduler.schedule(
        BbCommandPtr(new BbCommandSaveDiskCache(record, XpSharedPtr<XpPixmapBase>(), {}, {}, &accessor)), true);
    // Opens the folder on its own thread, so that the worker can be released from here even if the
    // opening has to wait for the held command.
    std::thread opener([&] { EXPECT_EQ(accessor.openFolder(u"file:///d/", 1), XP_OK); });
    held.release();
    opener.join();
    ASSERT_TRUE(bbtest::eventually([&] { return scheduler.queue().isEmpty() && scheduler.executor().isIdle(); }));
    // The read may have slipped in before the folder was opened; once the
    // old work was dropped only the cache write and the listing run.
    // (The cache write may run before or after the listing, as the worker
    // or the opening took the command lock first.)
    auto calls = accessor.fake.calls();
    // Only a thumbnail read at the front is forgiven. One after the drop would stay in the list
    // and fail the comparison.
    if (!calls.empty() && calls.front().first == "thumbnail")
        calls.erase(calls.begin());
    // Sorted by name in descending order, save comes before enum whichever ran first, which
    // matches the expected list below.
    std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const std::vector<bbtest::BbFakeRecordOperations::Call> expected = {{"save", record.get()},
                                                                         {"enum", tree.find(u"file:///d/").get()}};
    EXPECT_EQ(calls, expected);

    BbContentsListPtr list(new BbContentsList{record});
    scheduler.lockCommands();
    ASSERT_EQ(accessor.createCommands(list, {{0x103, 4}}), XP_OK);
    // The request is queued as a single control command; the thumbnail read appears only after the
    // worker has carried that out.
    ASSERT_EQ(scheduler.queue().controlCount(), 1u);
    EXPECT_EQ(scheduler.queue().snapshot().front()->kind(), kBbCommandCreateCommands);
    scheduler.unlockCommands();
    // The last call so far was a save or a listing, so this cannot be met by the earlier thumbnail
    // read, and back() has an entry to look at.
    ASSERT_TRUE(bbtest::eventually([&] { return accessor.fake.calls().back().first == "thumbnail"; }));
}

} // namespace bb_disk_cache_test
