/*
 * Runs the file-system accessor and its file reader against real files written to a temporary
 * directory. Most tests go through a fixture whose accessor has neither scheduler nor sender: they
 * write a file, make a record of it, call a read method directly and look at the record's pixmaps,
 * sizes and version states. Pictures have flat, known colours, so the pixel in the middle tells
 * which source was read. The tests of queueing and background reading build their own scheduler
 * and stop it before their accessor is destroyed, because the worker uses that accessor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "BrowserTestFiles.h"
#include "fixtures/XpTestLog.h"
#include "BrowserTestStrings.h"
#include "browser/BbCommand.h"
#include "browser/BbContentsFlat.h"
#include "browser/BbContentsNotification.h"
#include "browser/BbDatabaseAccessorOnFileSystem.h"
#include "browser/BbPixmapKeeper.h"
#include "browser/XfNotification.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpPixmap.h"

namespace bb_database_accessor_test {

using namespace browser;
using browsertest::Bytes;

namespace {

// An accessor over a flat database of files, as pellora's reads them.
class FlatAccessor final : public BbDatabaseAccessorOnFileSystem {
public:
    // Scheduler and sender may be null, as in the fixture. The read methods are then called
    // directly on the test's thread.
    FlatAccessor(BbCommandScheduler* scheduler, BbContentsNotificationSender* sender,
                 XpSharedPtr<BbPixmapKeeper> keeper)
        : BbDatabaseAccessorOnFileSystem(scheduler, sender, std::move(keeper))
    {
    }

    // A key is the path alone, which matches the flat table: it takes no records that have a
    // parent.
    bool isValidKey(const BbContentsKey& key) const override { return key.getPathCount() == 1; }
    XpString getKeyPath(const BbContentsKey& key) const override { return key.getLastPath(); }
    bool contains(const BbContentsKey& key) const override { return m_database.contains(key); }
    XpSharedPtr<BbContents> findContents(const BbContentsKey& key) const override
    {
        XpSharedPtr<BbContents> found;
        m_database.find(key, &found);
        return found;
    }
    XpSharedPtr<BbContentsVector> getAllContents() const override { return XpSharedPtr<BbContentsVector>(); }
    // The new record stays in added even when the table refuses it as a duplicate. Its id is drawn
    // before the add, so a refusal also uses up an id.
    XpResult addContents(const XpString& path) override
    {
        added = makeContents(path);
        added->setPathAndTypeAt(path, static_cast<int32_t>(xpGetFileType(path)), 0);
        added->setId(m_database.allocateId());
        return m_database.add(added, nullptr) ? XP_OK : BB_E_BAD_REQUEST;
    }
    XpResult removeContents(const XpSharedPtr<BbContentsVector>&) override { return BB_E_NOT_SUPPORTED_HERE; }
    // Reports XP_OK whatever the two reads return. Tests that need the result of a read call it
    // themselves.
    XpResult readContents(const XpSharedPtr<BbContents>& contents, int32_t) override
    {
        readFileInformation(contents);
        readTags(contents);
        return XP_OK;
    }

    // The record of a file, with its file information read.
    XpSharedPtr<BbContents> record(const XpString& path)
    {
        // The file must exist and its path must be new to this accessor, since a second add of the
        // same path fails. EXPECT is used because gtest's ASSERT macros cannot stand in a function
        // that returns a value.
        EXPECT_EQ(addContents(path), XP_OK);
        EXPECT_EQ(readFileInformation(added), XP_OK);
        return added;
    }

    // The record made by the latest addContents(), which itself returns only a result code.
    XpSharedPtr<BbContents> added;

protected:
    // The two root types that the type tests narrow down and restore.
    std::vector<int32_t> collectRoots() override { return {0x10000100, 0x20001100}; }

private:
    BbContentsFlat m_database;
};

// Gives null for a null pixmap as well as for one of another pixel format.
const XpPixmapBgra* bgra(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    return dynamic_cast<const XpPixmapBgra*>(pixmap.get());
}

struct Colour {
    int blue, green, red;
};

// The colour at the middle of a pixmap (BGRA bytes).
Colour middle(const XpSharedPtr<XpPixmapBase>& pixmap)
{
    const XpPixmapBgra* image = bgra(pixmap);
    const uint8_t* row = image->GetPlane(0)->GetRow(image->GetHeight() / 2);
    // Four bytes to a pixel: for 160 x 120 this is row 60, byte 320. The middle lies away from the
    // edges, where scaling could mix in other values, and the tests compare it with thresholds
    // because JPEG does not keep colours exactly.
    const uint8_t* p = row + 4 * (image->GetWidth() / 2);
    return Colour{p[0], p[1], p[2]};
}

// The order of the members matters. The accessor is built from the keeper, so the keeper comes
// first, and the directory is declared before both so that its files outlast them.
class BbDatabaseAccessorTest : public ::testing::Test {
protected:
    BbDatabaseAccessorTest() : keeper(new BbPixmapKeeper(536870912)), accessor(nullptr, nullptr, keeper) {}

    XpString write(const std::string& name, const Bytes& bytes) { return temp.WriteBytes(name, bytes); }

    xpfixtures::XpTempDir temp;
    XpSharedPtr<BbPixmapKeeper> keeper;
    FlatAccessor accessor;
};

} // namespace

TEST_F(BbDatabaseAccessorTest, RequestsAndTheGate)
{
    BbCommandScheduler scheduler(nullptr);
    // Paused, the worker takes nothing, so the queue can be inspected after each request.
    scheduler.pause(true);
    FlatAccessor queued(&scheduler, nullptr, keeper);
    const XpString path = write("a.jpg", browsertest::jpegOf(32, 32, 1, 2, 3));
    // The same request meets three answers in turn: 0xC003 before open(), 0xC202 while the path
    // has no record, and XP_OK once it has one.
    EXPECT_EQ(queued.enumerate(BbContentsKey(path), 0), 0xC003);
    ASSERT_EQ(queued.open(), XP_OK);
    EXPECT_EQ(queued.enumerate(BbContentsKey(path), 0), 0xC202);
    queued.addContents(path);
    EXPECT_EQ(queued.enumerate(BbContentsKey(path), 0), XP_OK);
    // A refused request queues nothing: the list below still holds just the 0x301 left by
    // enumerate().
    EXPECT_EQ(queued.requestImage(queued.added, 775, false, false, 0), 0xC002);
    EXPECT_EQ(scheduler.queue().codesAt(2), (std::vector<int32_t>{0x301}));
    // This request ends up ahead of the 0x301 that was queued before it.
    EXPECT_EQ(queued.requestImage(queued.added, 0x306, true, false, 0), XP_OK);
    EXPECT_EQ(scheduler.queue().codesAt(2), (std::vector<int32_t>{0x306, 0x301}));
    // Cancelling empties the queue at this level and leaves the accessor marked as cancelled.
    EXPECT_EQ(queued.cancelReads(), XP_OK);
    EXPECT_TRUE(queued.isCancelled());
    EXPECT_FALSE(scheduler.queue().hasCommands(2));

    // The gate starts open, so there is nothing to unblock, and closing it twice is refused with
    // the same code.
    EXPECT_EQ(queued.unblock(), 0xC300);
    EXPECT_EQ(queued.block(), XP_OK);
    EXPECT_EQ(queued.block(), 0xC300);
    std::atomic<bool> through{false};
    // The thread may reach the gate before or after start() opens it, and both orders must let it
    // through. If the gate stayed shut, join() would not return.
    std::thread waiter([&] {
        queued.waitUnblocked();
        through = true;
    });
    EXPECT_EQ(queued.start(), XP_OK);   // opens the gate
    waiter.join();
    EXPECT_TRUE(through);
    EXPECT_TRUE(queued.isStarted());
    // Locals are destroyed in reverse order, so the accessor goes before the scheduler. Stopping
    // first makes sure that no command is still using it.
    scheduler.stop();
}

TEST_F(BbDatabaseAccessorTest, FileTypes)
{
    ASSERT_EQ(accessor.open(), XP_OK);
    // Keeps the roots that belong to the group: 0x10000100 stays and 0x20001100 drops out.
    accessor.selectTypeGroup(0x10000000);
    EXPECT_EQ(accessor.getWorkingTypes(), (std::vector<int32_t>{0x10000100}));
    EXPECT_TRUE(accessor.isAcceptedType(0x10000100));
    EXPECT_FALSE(accessor.isAcceptedType(0x20001100));
    accessor.selectTypeGroup(0x40000000);   // not a group: nothing changes
    EXPECT_EQ(accessor.getWorkingTypes(), (std::vector<int32_t>{0x10000100}));
    // Collects the roots again, which undoes the narrowing by group.
    accessor.refreshRoots();
    EXPECT_EQ(accessor.getWorkingTypes(), (std::vector<int32_t>{0x10000100, 0x20001100}));
    // A type that is not among the roots is dropped, here 0x30000000.
    accessor.setWorkingTypes({0x20001100, 0x30000000});
    EXPECT_EQ(accessor.getWorkingTypes(), (std::vector<int32_t>{0x20001100}));
}

TEST_F(BbDatabaseAccessorTest, MapResult)
{
    const XpString writable = write("w.jpg", browsertest::jpegOf(8, 8, 1, 1, 1));
    const XpString readOnly = write("r.jpg", browsertest::jpegOf(8, 8, 1, 1, 1));
    // Replaces all permission bits, leaving the owner's read bit. The two files then differ in
    // being writable, which decides between 0xC308 and 0xC30B for the same code 0x8108.
    std::filesystem::permissions(temp.Native("r.jpg"), std::filesystem::perms::owner_read);
    struct Case {
        XpResult code;
        const XpString* path;
        XpResult mapped;
    };
    // Zero stays zero. The last two rows share 0xC30A although their codes differ.
    const Case cases[] = {
        {0, &writable, 0},           {0x8108, &readOnly, 0xC308}, {0x8108, &writable, 0xC30B},
        {0x8105, &writable, 0xC306}, {0x8601, &writable, 0xC30C}, {0x8605, &writable, 0xC309},
        {0x8110, &writable, 0xC30A}, {0x8000, &writable, 0xC30A},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BbFileIo::mapResult(c.code, *c.path), c.mapped) << std::hex << c.code;
}

// The colours tell the sources apart: the side file is blue, the EXIF thumbnail red and the main
// JPEG picture green. The small-thumbnail flag marks one made by a fitted read instead of taken
// ready-made from a file.
TEST_F(BbDatabaseAccessorTest, ThumbnailSources)
{
    // A JPEG with a THM side file: the side file's picture, flag clear.
    const XpString withThm = write("side.jpg", browsertest::jpegWithExifThumbnail());
    const XpString thm = write("side.thm", browsertest::jpegOf(160, 120, 0, 0, 230));
    XpSharedPtr<BbContents> contents = accessor.record(withThm);
    contents->addPath(thm, kBbTypeThm);
    EXPECT_EQ(accessor.readThumbnail(contents, false), XP_OK);
    // The index -1 stands for the file's own picture; 0 and above are its versions.
    XpSharedPtr<XpPixmapBase> thumbnail = contents->getThumbnail(-1);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(bgra(thumbnail)->GetWidth(), 160);
    EXPECT_GT(middle(thumbnail).blue, 200);
    EXPECT_FALSE(contents->isSmallThumbnail());
    EXPECT_EQ(contents->getVersionState(-1), bbVersionRead);
    // Once there, not read again unless forced.
    EXPECT_EQ(accessor.readThumbnail(contents, false), 0xC401);
    // Forcing reads the thumbnail again although the record already holds one.
    EXPECT_EQ(accessor.readThumbnail(contents, true), XP_OK);

    // Without side file: the EXIF thumbnail as it is.
    contents = accessor.record(write("plain.jpg", browsertest::jpegWithExifThumbnail()));
    EXPECT_EQ(accessor.readThumbnail(contents, false), XP_OK);
    thumbnail = contents->getThumbnail(-1);
    ASSERT_TRUE(thumbnail);
    EXPECT_GT(middle(thumbnail).red, 180);
    EXPECT_EQ(bgra(thumbnail)->GetWidth(), 160);
    EXPECT_FALSE(contents->isSmallThumbnail());

    // A RAW file without a thumbnail: a fitted read, flag set.
    contents = accessor.record(write("bare.qm2", browsertest::rawFile(xpfixtures::RawFormat::Qm2, false)));
    EXPECT_EQ(accessor.readThumbnail(contents, false), XP_OK);
    thumbnail = contents->getThumbnail(-1);
    ASSERT_TRUE(thumbnail);
    EXPECT_LE(bgra(thumbnail)->GetWidth(), 160);
    EXPECT_LE(bgra(thumbnail)->GetHeight(), 160);
    EXPECT_TRUE(contents->isSmallThumbnail());

    // With one: the embedded thumbnail, flag clear.
    contents = accessor.record(write("full.qm2", browsertest::rawFile(xpfixtures::RawFormat::Qm2, true)));
    EXPECT_EQ(accessor.readThumbnail(contents, false), XP_OK);
    EXPECT_FALSE(contents->isSmallThumbnail());

    // A burst grid: always a fitted read.
    contents = accessor.record(write("burst.jpg", browsertest::jpegWithExifThumbnail()));
    // The type is changed on the record after the file was read. The file still carries its red
    // EXIF thumbnail, so the green found below shows that the thumbnail was passed over.
    contents->setFileTypeAt(kBbTypeBurstGrid, 0);
    EXPECT_EQ(accessor.readThumbnail(contents, false), XP_OK);
    thumbnail = contents->getThumbnail(-1);
    ASSERT_TRUE(thumbnail);
    EXPECT_GT(middle(thumbnail).green, 150);
    EXPECT_TRUE(contents->isSmallThumbnail());

    // A TIFF keeps its whole image for display: it is fitted into 160 x 160.
    const XpString tiff = temp.Path("big.tif");
    ASSERT_TRUE(browsertest::writeTiff(tiff, 3000, 2000));
    contents = accessor.record(tiff);
    EXPECT_EQ(accessor.readThumbnail(contents, false), XP_OK);
    thumbnail = contents->getThumbnail(-1);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(bgra(thumbnail)->GetWidth(), 160);
    // 2000 * 160 / 3000 is 106.67, and the fraction is cut off.
    EXPECT_EQ(bgra(thumbnail)->GetHeight(), 106);
    EXPECT_GT(middle(thumbnail).blue, 200);
    EXPECT_LT(middle(thumbnail).red, 40);
}

TEST_F(BbDatabaseAccessorTest, VanishedFilesAndLargeImages)
{
    const XpString path = write("gone.jpg", browsertest::jpegWithExifThumbnail());
    XpSharedPtr<BbContents> contents = accessor.record(path);
    // Removed after the record was made, so the reads start from a record that looks valid and
    // find no file.
    std::filesystem::remove(temp.Native("gone.jpg"));
    EXPECT_EQ(accessor.readThumbnail(contents, false), 0xC401);
    EXPECT_EQ(contents->getVersionState(-1), bbVersionMissing);
    // Reset by hand, so that the missing state checked next must come from readLargeImage() itself
    // and not from the thumbnail read before it.
    contents->setVersionState(bbVersionUnknown, -1);
    EXPECT_EQ(accessor.readLargeImage(contents, {320, 240}, false), 0xC401);
    EXPECT_EQ(contents->getVersionState(-1), bbVersionMissing);
    EXPECT_EQ(accessor.readFileInformation(contents), 0xC306);

    // Large images fitted to the tile; the same size again reads nothing.
    contents = accessor.record(write("large.jpg", browsertest::jpegWithExifThumbnail()));
    // The tile is square but the picture is 640 x 480, so it is halved to 320 x 240 and keeps its
    // shape.
    EXPECT_EQ(accessor.readLargeImage(contents, {320, 320}, false), XP_OK);
    const XpSharedPtr<XpPixmapBase> large = contents->getLargeImage();
    ASSERT_TRUE(large);
    EXPECT_EQ(bgra(large)->GetWidth(), 320);
    EXPECT_EQ(bgra(large)->GetHeight(), 240);
    // On the way it made a sharpened 160-pixel thumbnail.
    ASSERT_TRUE(contents->getThumbnail(-1));
    EXPECT_EQ(bgra(contents->getThumbnail(-1))->GetWidth(), 160);
    EXPECT_TRUE(contents->isSmallThumbnail());
    // Besides the result code, the unchanged pointer shows that the pixmap already there was kept.
    // A null record gives the same code.
    EXPECT_EQ(accessor.readLargeImage(contents, {320, 320}, false), 0xC002);
    EXPECT_EQ(contents->getLargeImage().get(), large.get());
    EXPECT_EQ(accessor.readLargeImage(XpSharedPtr<BbContents>(), {320, 320}, false), 0xC002);
}

TEST_F(BbDatabaseAccessorTest, TagsAndRatings)
{
    // The rating as stored in the file: 0 none, else stars - 1, at most 4.
    for (const auto& [stored, rating] : std::vector<std::pair<int32_t, int32_t>>{{0, -3}, {3, 2}, {9, 4}, {1, 0}}) {
        // With the rule above, 3 gives 2, 1 gives 0, and 9 would give 8 but is held at 4. A stored
        // 0 is reported as -3, which keeps "no rating" apart from the 0 that a stored 1 gives.
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Qm2;
        o.modelCode = 1;
        o.rating = stored;
        o.keepDecoded = false;
        // The stored value is part of the name because the accessor keeps its records and would
        // refuse the same path twice.
        const XpString path = write("rated" + std::to_string(stored) + ".qm2", xpfixtures::WriteRawFile(o).bytes);
        const XpSharedPtr<BbContents> contents = accessor.record(path);
        EXPECT_EQ(accessor.readTags(contents), XP_OK);
        EXPECT_EQ(contents->getRating(), rating) << stored;
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_TRUE(contents->getImageSize(&width, &height));
    }

    const XpSharedPtr<BbContents> jpeg = accessor.record(write("tags.jpg", browsertest::jpegWithExifThumbnail()));
    EXPECT_EQ(accessor.readTags(jpeg), XP_OK);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(jpeg->getImageSize(&width, &height));
    // The size is that of the main picture, not of the 160-pixel thumbnail inside the file.
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    XpDateTime shot;
    ASSERT_TRUE(shot.Parse(u"2007:05:03 10:20:30"));
    EXPECT_EQ(jpeg->getDateTimeOriginal().ToTime64(), shot.ToTime64());
    // A file without a rating reads the same as a stored 0.
    EXPECT_EQ(jpeg->getRating(), -3);

    // A file whose reader finds no size leaves the size unknown.
    const XpSharedPtr<BbContents> broken = accessor.record(write("broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
    // Making the record succeeded even for this file, since file information does not depend on a
    // readable picture. The tag read is what fails.
    EXPECT_EQ(accessor.readTags(broken), 0xC401);
    EXPECT_FALSE(broken->getImageSize(&width, &height));
    EXPECT_EQ(accessor.readTags(XpSharedPtr<BbContents>()), 0xC002);
}

TEST_F(BbDatabaseAccessorTest, VersionThumbnailsOfADirectVzk)
{
    // A file named .vzk that needs no conversion, with three stored versions.
    const XpString path = write(
        "versions.vzk", browsertest::rawFile(xpfixtures::RawFormat::Qm2, true,
                                             browsertest::coloredVersions({0xE00000, 0x00E000, 0x0000E0}), 1));
    const XpSharedPtr<BbContents> contents = accessor.record(path);
    EXPECT_EQ(contents->getVersionCount(), 3);
    // Taken from the last argument given to rawFile(), an index counted from 0.
    EXPECT_EQ(contents->getCurrentVersion(), 1);
    ASSERT_TRUE(contents->getVersionPreviews());
    EXPECT_TRUE(contents->hasVersionStack());

    // One that stores no versions: a list read, empty, one version and no
    // stack; until the file is read again, when it holds versions.
    const XpString single = write("single.vzk", browsertest::rawFile(xpfixtures::RawFormat::Qm2, true, {}, 1));
    const XpSharedPtr<BbContents> none = accessor.record(single);
    ASSERT_TRUE(none->getVersionPreviews());
    EXPECT_EQ(none->getVersionPreviews()->count(), 0);
    EXPECT_EQ(none->getVersionCount(), 1);
    EXPECT_FALSE(none->hasVersionStack());
    // Overwrites the file under the same path. The record still shows its old state until the next
    // call reads the information again.
    write("single.vzk", browsertest::rawFile(xpfixtures::RawFormat::Qm2, true,
                                             browsertest::coloredVersions({0xE00000, 0x00E000, 0x0000E0}), 1));
    EXPECT_EQ(accessor.readFileInformation(none), XP_OK);
    EXPECT_EQ(none->getVersionCount(), 3);
    EXPECT_TRUE(none->hasVersionStack());

    // The stored versions are red, green and blue in that order, so index 2 has to come out blue.
    EXPECT_EQ(accessor.readVersionThumbnail(contents, false, 2), XP_OK);
    const XpSharedPtr<XpPixmapBase> third = contents->getThumbnail(2);
    ASSERT_TRUE(third);
    EXPECT_GT(middle(third).blue, 180);
    EXPECT_LE(bgra(third)->GetWidth(), 160);
    EXPECT_EQ(contents->getVersionState(2), bbVersionRead);
    // As with the file's own thumbnail, a version already read is not read again without force.
    EXPECT_EQ(accessor.readVersionThumbnail(contents, false, 2), 0xC401);
    // An index past the versions reads the file's own image.
    EXPECT_TRUE(accessor.io().readVersionPreview(*contents, 7));
    EXPECT_TRUE(accessor.io().readVersionPreview(*contents, -1));

    // A plain file has one version and no previews.
    const XpSharedPtr<BbContents> plain = accessor.record(write("plain.jpg", browsertest::jpegWithExifThumbnail()));
    EXPECT_EQ(plain->getVersionCount(), 1);
    EXPECT_EQ(plain->getCurrentVersion(), 0);
    // Version 0 exists by count, but there is no stored preview to read, so the call fails and the
    // version is marked as failed.
    EXPECT_EQ(accessor.readVersionThumbnail(plain, false, 0), 0xC401);
    EXPECT_EQ(plain->getVersionState(0), bbVersionFailed);
}

// A version's preview is drawn at the shape of the camera's display: the
// picture of a portrait sensor stretched into it is given back the file's
// shape, so that its thumbnail is not squashed; a preview of the file's
// shape stays as it is.
TEST_F(BbDatabaseAccessorTest, VersionPreviewsKeepTheShapeOfTheFile)
{
    for (const bool portrait : {true, false}) {
        SCOPED_TRACE(portrait ? "portrait sensor" : "landscape sensor");
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Qm2;
        o.modelCode = 1;
        // Both cases store the same 400 x 300 preview, so the shape of the result can differ only
        // through the size of the sensor.
        o.width = portrait ? 192 : 256;
        o.height = portrait ? 256 : 192;
        o.previewWidth = 320;
        o.previewHeight = 240;
        o.versions = browsertest::coloredVersions({0x00E000});  // 400 x 300, as a display draws it
        o.keepDecoded = false;
        const XpString path = write(portrait ? "tall.vzk" : "wide.vzk", xpfixtures::WriteRawFile(o).bytes);
        const XpSharedPtr<BbContents> contents = accessor.record(path);
        ASSERT_TRUE(contents->getVersionPreviews());
        const XpSharedPtr<XpPixmapBase> preview = accessor.io().readVersionPreview(*contents, 0);
        ASSERT_TRUE(preview);
        const double shape = double(preview->GetWidth()) / preview->GetHeight();
        // The expected shapes are 192 / 256 = 0.75 and 256 / 192 = 1.33. The margin forgives
        // rounding by one pixel (100 / 74 = 1.35), while a preview left at 4:3 in the portrait
        // case is far outside it.
        EXPECT_NEAR(shape, portrait ? 0.75 : 4.0 / 3.0, 0.03) << preview->GetWidth() << " x " << preview->GetHeight();
        // A quarter of the stored 400 pixels; restoring the shape must not make the preview
        // larger.
        EXPECT_EQ(std::max(preview->GetWidth(), preview->GetHeight()), 100) << "the preview's longer side";
        EXPECT_GT(middle(preview).green, 180);

        EXPECT_EQ(accessor.readVersionThumbnail(contents, false, 0), XP_OK);
        const XpSharedPtr<XpPixmapBase> thumbnail = contents->getThumbnail(0);
        ASSERT_TRUE(thumbnail);
        // The comparison is strict, so a square thumbnail fails the portrait case.
        EXPECT_EQ(thumbnail->GetWidth() < thumbnail->GetHeight(), portrait);
    }
}

TEST_F(BbDatabaseAccessorTest, WritingOrientationWhileTheWorkerReads)
{
    BbContentsNotificationSender sender;
    BbCommandScheduler scheduler(nullptr);
    FlatAccessor worker(&scheduler, &sender, keeper);
    ASSERT_EQ(worker.open(), XP_OK);
    std::vector<XpSharedPtr<BbContents>> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(worker.record(write("read" + std::to_string(i) + ".jpg", browsertest::jpegWithExifThumbnail())));
        // Queues six reads that the worker may still be busy with while this thread rewrites the
        // other file below.
        worker.requestImage(records.back(), bbCommandReadThumbnail, false, false, 0);
    }
    const XpString written = write("written.jpg", browsertest::jpegWithExifThumbnail());
    for (int32_t rotation = 0; rotation < 4; ++rotation)
        EXPECT_EQ(BbFileIo::writeValue(written, rotation), XP_OK);
    // A path without a file gives 0xC306, and a type that cannot take the value gives 0xC309.
    EXPECT_EQ(BbFileIo::writeValue(temp.Path("missing.jpg"), 1), 0xC306);
    EXPECT_EQ(BbFileIo::writeValue(write("x.avi", Bytes{1, 2, 3}), 1), 0xC309);
    // Wait for the reads through the worker's own order: a last request.
    xpfixtures::Log done;
    // Logs the name of the record in a notification, skipping those that carry no record. It
    // writes to a Log because the test thread waits for the entry.
    struct Marker final : BbContentsObserver {
        explicit Marker(xpfixtures::Log& log) : log(log) {}
        void notify(const BbContentsNotification& n) override
        {
            if (n.getContents())
                log.add(n.getContents()->getName().ToUtf8());
        }
        xpfixtures::Log& log;
    } marker(done);
    sender.addObserver(&marker);
    const XpSharedPtr<BbContents> last = worker.record(write("last.jpg", browsertest::jpegWithExifThumbnail()));
    worker.requestImage(last, bbCommandReadThumbnail, false, false, 0);
    // The last read was queued behind the other six with the same flags, so once its notification
    // arrives they are finished and their thumbnails can be checked.
    ASSERT_TRUE(done.waitFor(last->getName().ToUtf8()));
    for (const auto& contents : records)
        EXPECT_TRUE(contents->getThumbnail(-1));
    // The marker is detached first because it is destroyed before the sender. The scheduler then
    // stops before the sender, since a read still running may want to send.
    sender.removeObserver(&marker);
    scheduler.stop();
    sender.stop();
}

TEST_F(BbDatabaseAccessorTest, ErrorsReachTheUserAsPrompts)
{
    browsertest::ShippedStringsApplication application;
    struct Shown {
        xpfixtures::Log log;
        // Static, because the application takes a plain function and passes the object back as
        // context. Returning false leaves a notification that is not a prompt unhandled.
        static bool take(XpSharedPtr<BfNotification> notification, void* context)
        {
            auto* prompt = dynamic_cast<XfNotificationWithPrompt*>(notification.get());
            if (!prompt)
                return false;
            static_cast<Shown*>(context)->log.add(prompt->getMessage().ToUtf8() + "|" +
                                                  std::to_string(prompt->getStyleFlags()) + "|" +
                                                  (XfNotification::of(notification)->getSubject() ? "subject" : "none"));
            prompt->setResult(bfPromptOk);
            return true;
        }
    } shown;
    application.setHandlers(&Shown::take, nullptr, &shown);
    accessor.reportError(0x8105, u"x.jpg");
    ASSERT_TRUE(shown.log.waitForCount(1));
    // The style appears in decimal because std::to_string() wrote it. "none" means that the
    // notification carries no subject.
    EXPECT_EQ(shown.log.entries()[0], "The file cannot be found.|" + std::to_string(0x3001) + "|none");
    // The handlers hold a pointer to shown, which is destroyed before the application, so they are
    // taken out while it still exists.
    application.setHandlers(nullptr, nullptr, nullptr);
}

TEST_F(BbDatabaseAccessorTest, DeletingMovesTheFileToTheTrash)
{
    const char* old = ::getenv("XDG_DATA_HOME");
    // Copied at once, because a later setenv() may invalidate the pointer that getenv() returned.
    const std::string kept = old ? old : "";
    ::setenv("XDG_DATA_HOME", temp.Native("data").c_str(), 1);
    const XpString path = write("doomed.jpg", browsertest::jpegOf(8, 8, 1, 2, 3));
    const XpSharedPtr<BbContents> contents = accessor.record(path);
    EXPECT_FALSE(accessor.isReadOnly(contents));
    // A null record is refused with 0xC000, before the real deletion is tried.
    EXPECT_EQ(accessor.deleteContents(XpSharedPtr<BbContents>()), 0xC000);
    EXPECT_EQ(accessor.deleteContents(contents), XP_OK);
    EXPECT_FALSE(std::filesystem::exists(temp.Native("doomed.jpg")));
    // The file is moved, not erased: it turns up under the data directory set above, so the user's
    // own trash is not touched.
    EXPECT_TRUE(std::filesystem::exists(temp.Native("data/Trash/files/doomed.jpg")));
    // An unset variable has to be unset again, not left empty, or later tests in this process
    // would see a different environment. The checks above are all EXPECTs, so this part is reached
    // even when one fails.
    if (old)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST_F(BbDatabaseAccessorTest, QueriesNobodyCallsYet)
{
    // Image quality: missing, unreadable, fine.
    const XpSharedPtr<BbContents> fine = accessor.record(write("fine.jpg", browsertest::jpegWithExifThumbnail()));
    EXPECT_EQ(accessor.readImageQuality(fine), XP_OK);
    const XpSharedPtr<BbContents> broken = accessor.record(write("bad.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
    EXPECT_EQ(accessor.readImageQuality(broken), 0xC30A);
    // The record remains, but the quality is read from the file each time, so the call that
    // succeeded above now reports a missing file.
    std::filesystem::remove(temp.Native("fine.jpg"));
    EXPECT_EQ(accessor.readImageQuality(fine), 0xC306);

    // Colour-space class and sizes.
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.colorSpace = 0xFFFF;
    o.keepDecoded = false;
    const XpString adobe = write("adobe.qm2", xpfixtures::WriteRawFile(o).bytes);
    // The colour-space class comes from the file: 2 for this RAW file, 1 for the plain JPEG below.
    EXPECT_EQ(accessor.io().getColorSpaceClass(adobe), 2);
    const XpString plain = write("plain.jpg", browsertest::jpegWithExifThumbnail());
    EXPECT_EQ(accessor.io().getColorSpaceClass(plain), 1);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(accessor.io().getImageSizeOfPath(plain, &width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // The lowest byte is masked off, so the check covers the file type and ignores finer
    // distinctions within it.
    EXPECT_EQ(BbFileIo::getFileTypeByContent(plain) & 0xFFFFFF00, 0x10000100);
}

TEST_F(BbDatabaseAccessorTest, AskingTheUser)
{
    browsertest::ShippedStringsApplication application;
    struct Window {
        xpfixtures::Log log;
        static bool take(XpSharedPtr<BfNotification> notification, void* context)
        {
            auto* prompt = dynamic_cast<XfNotificationWithPrompt*>(notification.get());
            if (!prompt)
                return false;
            static_cast<Window*>(context)->log.add(prompt->getMessage().ToUtf8() + "|" +
                                                   std::to_string(prompt->getStyleFlags()));
            // askWarning() has its answer when it returns, so this result is what ends up in the
            // caller's variable.
            prompt->setResult(bfPromptYes);
            return true;
        }
    } window;
    application.setHandlers(&Window::take, nullptr, &window);
    int32_t answer = 0;
    // The argument avi is put into the text found under the string path, which gives the message
    // "avi file".
    accessor.askWarning(&answer, u"Strings/FileFilter/Other/Type", u"avi", true);
    EXPECT_EQ(answer, bfPromptYes);
    EXPECT_EQ(window.log.entries(), (std::vector<std::string>{"avi file|" + std::to_string(0x2000 | 12)}));
    // 32 answers for every further question.
    answer = 32;
    // The answer is read as well as written: holding 32 on entry, it suppresses the prompt, so the
    // log still has one entry.
    accessor.askWarning(&answer, u"Strings/FileFilter/Other/Type", u"avi", false);
    EXPECT_EQ(answer, 32);
    EXPECT_EQ(window.log.entries().size(), 1u);
    application.setHandlers(nullptr, nullptr, nullptr);
}

// Image files (side files, version pictures) are read fitted into 160 x 160
// by the decoder first, the reduced read at a quarter size only when that
// fails: a quarter of a side file's 160 x 120 would be too small to show, and
// a quarter of a camera's picture far too large to keep per tile.
TEST(BbFileIoThumbnails, ImageFilesAreReadFittedNotAtAQuarter)
{
    xpfixtures::XpTempDir temp;
    const BbFileIo io;
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // The longer side becomes 160 in all four cases. The last one is enlarged, 64 x 48 by 2.5 to
    // 160 x 120. A quarter-size read would give 40 x 30 for the first and 400 x 300 for the
    // second.
    for (const Case& c : {Case{160, 120, 160, 120}, Case{1600, 1200, 160, 120}, Case{1200, 1600, 120, 160},
                          Case{64, 48, 160, 120}}) {
        xpfixtures::JpegRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.pixel = xpfixtures::Flat(10, 20, 30);
        // Each case overwrites the same file, so a picture kept from the pass before would show up
        // as a wrong size.
        const XpString path = temp.WriteBytes("side.jpg", xpfixtures::MakeJpeg(recipe));
        const XpSharedPtr<XpPixmapBase> read = io.readImageFile(path);
        ASSERT_TRUE(read) << c.width;
        EXPECT_EQ(read->GetWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(read->GetHeight(), c.expectedHeight) << c.width << " x " << c.height;
    }
}

// A flat JPEG of any shape gives a flat thumbnail of its colour, whichever
// way it is read: scaled by the decoder, fitted afterwards or copied small.
TEST(BbFileIoThumbnails, FlatJpegsOfEveryShapeStayFlat)
{
    xpfixtures::XpTempDir temp;
    const BbFileIo io;
    // Covers portrait, landscape, smaller than the target, larger, and a strip so thin that its
    // height comes to about 7 pixels once fitted.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{240, 320}, {320, 240}, {64, 48}, {1000, 700}, {161, 7}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        xpfixtures::JpegRecipe recipe;
        recipe.width = w;
        recipe.height = h;
        recipe.pixel = [](int, int, uint8_t rgb[3]) {
            rgb[0] = 50;
            rgb[1] = 70;
            rgb[2] = 200;
        };
        const XpString path = temp.WriteBytes("flat.jpg", xpfixtures::MakeJpeg(recipe));
        // 0 is the read scaled to 160 x 160, 1 the reader for image files, and 2 the decoder's own
        // thumbnail, which then replaces the picture read on the line below.
        for (const int way : {0, 1, 2}) {
            const bool scaled = way == 0;
            XpSharedPtr<XpPixmapBase> read = scaled ? io.readScaled(path, 160, 160) : io.readImageFile(path);
            if (way == 2) {
                const XpSharedPtr<XpImageIo> jpeg = xpCreateImageIo(XP_FILE_TYPE_JPEG);
                std::unique_ptr<XpPixmapBgra> t = jpeg->ReadThumbnail(path);
                // The decoder may have no thumbnail to give for a file; that way is then skipped
                // and not counted as a failure.
                if (!t)
                    continue;
                // release() hands the pixmap over to the shared pointer, which from then on is its
                // owner.
                read = XpSharedPtr<XpPixmapBase>(t.release());
            }
            ASSERT_TRUE(read);
            const auto* pixmap = dynamic_cast<const XpPixmapBgra*>(read.get());
            ASSERT_NE(pixmap, nullptr);
            int off = 0;
            for (int32_t y = 0; y < pixmap->GetHeight(); ++y) {
                const XpPixelBGRA<uint8_t>* row = pixmap->GetPixelRow(y);
                // The comparison binds last, so a pixel adds 1 when its three differences together
                // exceed 12, and otherwise 0. For example, 52, 73, 196 differs by 2 + 3 + 4 = 9
                // and passes; 54, 75, 196 differs by 13 and counts.
                for (int32_t x = 0; x < pixmap->GetWidth(); ++x)
                    off += std::abs(row[x].red - 50) + std::abs(row[x].green - 70) + std::abs(row[x].blue - 200) > 12;
            }
            // Not a single pixel may be off, so a stray row or column at an edge is enough to
            // fail.
            EXPECT_EQ(off, 0) << pixmap->GetWidth() << " x " << pixmap->GetHeight() << (scaled ? " scaled" : " fitted");
        }
    }
}

} // namespace bb_database_accessor_test
