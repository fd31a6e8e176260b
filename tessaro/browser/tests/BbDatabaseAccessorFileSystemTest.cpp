/*
 * Runs a file-system database accessor against a real temporary directory and checks the records,
 * notifications and file changes that come out. The fixture joins the accessor to a contents tree,
 * a notification sender and a command scheduler; queued commands run on the scheduler's worker,
 * and their outcome comes back as notifications that a recorder logs. Tests therefore start an
 * operation, wait on the recorder's signal and then look at the tree, the disk or the log. Where
 * the queue itself is examined, the commands are locked first so that the worker cannot drain it
 * meanwhile. The watch's callbacks are mostly called by hand, and hooks hold a listing or the
 * watch's thread at a chosen moment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BbTestWait.h"
#include "base/XpFile.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpDevelopmentParameters.h"
#include "imaging/XpImageIoRaw.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawEngineBridge.h"
#include "engine/core/RawImageFile.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpPixmap.h"
#include "tessaro_browser/BbCommandScheduler.h"
#include "tessaro_browser/BbContentsTree.h"
#include "tessaro_browser/BbDatabaseAccessorFileSystem.h"
#include "tessaro_browser/BbDiskCache.h"
#include "tessaro_browser/BbUrl.h"

namespace bb_database_accessor_file_system_test {

using namespace tessaro_browser;

namespace {

// A notification flattened into plain values and names, so that it can still be compared after the
// records it spoke of have changed or gone.
struct Seen {
    int32_t kind;
    int32_t subKind;
    int32_t code;
    std::string about; // the record's name
    // Names of the records in the notification's set, in its order; empty when it carried no set.
    std::vector<std::string> set;
};

// Notifications arrive on other threads than the test's, so the log is shared and is guarded by
// the signal's lock.
class Recorder : public BbContentsObserver {
public:
    void notify(const BbContentsNotificationPtr& n) override
    {
        // The entry is built before the lock is taken. A notification without contents gets an
        // empty name, which keeps the log free of null records.
        Seen seen{n->kind(), n->subKind(), n->code(), n->contents() ? n->contents()->name().ToUtf8() : "", {}};
        if (n->contentsSet())
            for (const auto& record : *n->contentsSet())
                seen.set.push_back(record->name().ToUtf8());
        {
            // The inner scope ends before changed() is called, so a waiter that wakes up does not
            // find the lock still held by this thread.
            auto guard = signal.lock();
            log.push_back(seen);
        }
        signal.changed();
    }
    // Waits for a notification of that kind, sub-kind and code about name.
    bool waitFor(int32_t kind, int32_t subKind, int32_t code, const std::string& about)
    {
        // Satisfied at once if a matching entry is already logged. To wait for a new one, empty
        // the log with take() first or compare against an earlier count, as list() does.
        return signal.waitFor([&] { return count(kind, subKind, code, about) > 0; });
    }
    // Takes no lock itself: it is meant for predicates given to signal.waitFor(). Code outside
    // such a wait goes through locked().
    size_t count(int32_t kind, int32_t subKind, int32_t code, const std::string& about)
    {
        return size_t(std::count_if(log.begin(), log.end(), [&](const Seen& s) {
            return s.kind == kind && s.subKind == subKind && s.code == code && s.about == about;
        }));
    }
    // The same count for callers that are not inside a wait; it holds the lock while the log is
    // walked.
    size_t locked(int32_t kind, int32_t subKind, int32_t code, const std::string& about)
    {
        auto guard = signal.lock();
        return count(kind, subKind, code, about);
    }
    // Hands over the log and leaves it empty in one step under the lock, so no notification is
    // lost or seen twice, and later waits match only what arrives afterwards.
    std::vector<Seen> take()
    {
        auto guard = signal.lock();
        std::vector<Seen> out;
        out.swap(log);
        return out;
    }

    bbtest::BbTestSignal signal;
    std::vector<Seen> log;
};

std::vector<uint8_t> jpeg(int width, int height)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    return xpfixtures::MakeJpeg(recipe);
}

// Each test gets its own directory, tree and worker, so leftover files or queued commands of one
// test cannot reach the next.
class BbDatabaseAccessorFileSystemTest : public ::testing::Test {
protected:
    // The cache folder, the broken-file picture and the watch interval are all set before
    // initialize(), and the observer is added before it too, so nothing sent from then on is
    // missed.
    BbDatabaseAccessorFileSystemTest()
    {
        std::filesystem::create_directory(temp.Native("cache"));
        ::chmod(temp.Native("cache").c_str(), 0700);
        // 32 by 24 is small and unlike the other pictures' sizes, so a width of 32 later
        // identifies this picture.
        temp.WriteBytes("broken.jpg", jpeg(32, 24));
        accessor.setCacheFolder(temp.Path("cache"));
        accessor.setBrokenFileImagePath(temp.Path("broken.jpg"));
        accessor.setWatchInterval(3600 * 1000); // the tests drive the callbacks
        sender.addObserver(&recorder);
        accessor.initialize();
    }
    ~BbDatabaseAccessorFileSystemTest() override
    {
        // The worker stops first, while the accessor, tree and recorder its commands use still
        // exist; the members are destroyed only after this body has ended.
        scheduler.stopExecutor();
        sender.removeObserver(&recorder);
    }

    XpString folderId(const std::string& name) const { return bbPathToUrl(temp.Path(name), true); }
    XpString fileId(const std::string& name) const { return bbPathToUrl(temp.Path(name), false); }

    // Opens the folder and waits until it is listed.
    XpSharedPtr<BbContents> list(const std::string& name)
    {
        // exists() has to come before the find(): the record is taken from the tree on the next
        // line and used without a null check, and nothing else here puts it there.
        EXPECT_TRUE(accessor.exists(folderId(name)));
        const XpSharedPtr<BbContents> folder = tree.find(folderId(name));
        // Counts the listing ends already logged. When a folder is listed a second time the log
        // holds one end from before, so the wait below needs two; waiting for just any end would
        // return before the new listing was done.
        const size_t before = recorder.locked(1, 4, 0, folder->name().ToUtf8());
        EXPECT_EQ(accessor.openFolder(folderId(name), 0), XP_OK);
        EXPECT_TRUE(recorder.signal.waitFor(
            [&] { return recorder.count(1, 4, 0, folder->name().ToUtf8()) > before; }));
        return folder;
    }
    // Waits until the queued work has been carried out. The ASSERT leaves only this helper when it
    // times out; the calling test carries on with its failure recorded.
    void idle()
    {
        // An empty queue alone is not enough, as the last command may have been taken out and
        // still be running.
        ASSERT_TRUE(bbtest::eventually([&] { return scheduler.queue().isEmpty() && scheduler.executor().isIdle(); }));
        scheduler.lockCommands(); // the command that emptied the queue has ended
        scheduler.unlockCommands();
    }
    // The kinds in queue order. The result is stable only between lockCommands() and
    // unlockCommands(); otherwise the worker may take commands out at the same time.
    std::vector<int32_t> queuedKinds()
    {
        std::vector<int32_t> kinds;
        for (const BbCommandPtr& command : scheduler.queue().snapshot())
            kinds.push_back(command->kind());
        return kinds;
    }

    // The order of the members matters: the accessor holds pointers to the scheduler, sender and
    // tree, so it is declared last, built after them and destroyed before them. The directory
    // comes first and outlives them all.
    xpfixtures::XpTempDir temp;
    Recorder recorder;
    BbContentsTree tree;
    BbContentsNotificationSender sender;
    BbCommandScheduler scheduler;
    BbDatabaseAccessorFileSystem accessor{&scheduler, &sender, &tree};
};

// Keeps the children's own order, so comparing with a vector checks the sorting as well as the
// content.
std::vector<std::string> names(const XpSharedPtr<BbContents>& folder)
{
    std::vector<std::string> out;
    const BbContentsSetPtr children = folder->children();
    for (const auto& child : *children)
        out.push_back(child->name().ToUtf8());
    return out;
}

// The names a view shows after the notifications about the folder, taken
// in order: a listing's end sets them, removals and additions change them.
std::set<std::string> shownAfter(const std::vector<Seen>& log, const std::string& folder)
{
    // For example, a listing's end with a, b and c, then a removal of b and an addition of d,
    // gives a, c and d. If the removal came before the listing's end, b would be back in the
    // result, which is how a wrong order shows.
    std::set<std::string> shown;
    for (const Seen& seen : log) {
        if (seen.about != folder)
            continue;
        // A listing's end replaces the whole set rather than adding to it, so names from an
        // earlier listing do not linger.
        if (seen.kind == 1 && seen.subKind == 4)
            shown = std::set<std::string>(seen.set.begin(), seen.set.end());
        else if (seen.kind == 3)
            for (const std::string& name : seen.set)
                shown.erase(name);
        else if (seen.kind == 5)
            shown.insert(seen.set.begin(), seen.set.end());
    }
    return shown;
}

} // namespace

// Checks what a listing takes in, then that listing the folder again keeps the existing records
// together with their thumbnails.
TEST_F(BbDatabaseAccessorFileSystemTest, AListingHoldsSubFoldersAndImagesOnly)
{
    // The extension is matched whatever its case, and the paths need not exist: the type comes
    // from the name alone.
    EXPECT_EQ(BbDatabaseAccessorFileSystem::getFileType(u"/x/a.JpE"), kBbFileTypeJpeg);
    EXPECT_EQ(BbDatabaseAccessorFileSystem::getFileType(u"/x/a.QM2"), kBbFileTypeQm2);
    EXPECT_EQ(BbDatabaseAccessorFileSystem::getFileType(u"/x/a.Tiff"), kBbFileTypeTiff);
    EXPECT_EQ(BbDatabaseAccessorFileSystem::getFileType(u"/x/a.txt"), kBbFileTypeOther);

    temp.WriteBytes("pics/a.jpg", jpeg(64, 48));
    temp.WriteBytes("pics/B.JPG", jpeg(64, 48));
    temp.Write("pics/c.TIF", "not read while listing");
    temp.Write("pics/note.txt", "text");
    std::filesystem::create_directories(temp.Native("pics/sub"));
    const XpSharedPtr<BbContents> folder = list("pics");
    // The order is by character code, so the capital B (0x42) comes before a (0x61). The text file
    // is left out, while c.TIF is listed although its content is no image.
    EXPECT_EQ(names(folder), (std::vector<std::string>{"B.JPG", "a.jpg", "c.TIF", "sub/"}));
    const XpSharedPtr<BbContents> a = folder->findChild(u"a.jpg");
    EXPECT_EQ(a->path(), temp.Path("pics/a.jpg"));
    EXPECT_EQ(a->fileType(), kBbFileTypeJpeg);
    EXPECT_GT(a->size(), 0u);
    EXPECT_TRUE(a->date().IsValid());
    EXPECT_TRUE(folder->findChild(u"sub/")->isFolder());

    // Thumbnails read once are kept by the next listing of the folder.
    ASSERT_EQ(accessor.createCommands(BbContentsListPtr(new BbContentsList{a, folder->findChild(u"B.JPG")}),
                                      {{kBbCommandReadThumbnail, 4}}),
              XP_OK);
    // B.JPG is the second of the two in the list; idle() then covers whatever is still running, so
    // the thumbnail of a.jpg can be checked directly.
    ASSERT_TRUE(recorder.waitFor(7, 1, kBbCommandReadThumbnail, "B.JPG"));
    idle();
    EXPECT_TRUE(a->thumbnail());
    // The number of reads reported so far. After the second listing and another request it must be
    // the same, which shows that the kept thumbnail spared a new read.
    const size_t thumbnails = recorder.locked(7, 1, kBbCommandReadThumbnail, "a.jpg");
    list("pics");
    // Compares addresses: the listing must reuse the record itself, since an equal but new one
    // would have lost its thumbnail.
    EXPECT_EQ(folder->findChild(u"a.jpg").get(), a.get());
    accessor.createCommands(BbContentsListPtr(new BbContentsList{a}), {{kBbCommandReadThumbnail, 4}});
    idle();
    EXPECT_EQ(recorder.locked(7, 1, kBbCommandReadThumbnail, "a.jpg"), thumbnails);
}

// Holds one listing in its hook while a second folder is opened, and checks that the first is
// reported as interrupted before the second starts.
TEST_F(BbDatabaseAccessorFileSystemTest, OpeningAnotherFolderInterruptsAListing)
{
    for (int i = 0; i < 5; ++i)
        temp.WriteBytes("big/" + std::to_string(i) + ".jpg", jpeg(8, 8));
    temp.WriteBytes("small/x.jpg", jpeg(8, 8));
    ASSERT_TRUE(accessor.exists(folderId("big")));
    ASSERT_TRUE(accessor.exists(folderId("small")));
    // Only the first call of the hook blocks; the later calls, including those for the second
    // folder, return at once. Both flags are atomic because the worker and the test's thread share
    // them.
    std::atomic<bool> first{true};
    std::atomic<bool> entered{false};
    accessor.setListingHook([&] {
        if (!first.exchange(false))
            return;
        entered = true;
        // The listing stays at its first entry until the next folder is
        // being opened.
        bbtest::eventually([&] { return accessor.isListingStopped(); });
    });
    ASSERT_EQ(accessor.openFolder(folderId("big"), 0), XP_OK);
    // The second folder may be opened only when the first listing is really under way; otherwise
    // the first could be dropped from the queue without having begun.
    ASSERT_TRUE(bbtest::eventually([&] { return entered.load(); }));
    // This call is also what frees the hook, which waits for isListingStopped().
    ASSERT_EQ(accessor.openFolder(folderId("small"), 0), XP_OK);
    ASSERT_TRUE(recorder.waitFor(1, 4, 0, "small/"));
    const std::vector<Seen> log = recorder.take();
    std::vector<std::string> listing;
    for (const Seen& s : log)
        if (s.kind == 1)
            listing.push_back(s.about + " " + std::to_string(s.subKind) + " " + std::to_string(s.code));
    // Each entry is name, sub-kind and code. The listing of big begins (2) and ends as interrupted
    // (5, code 5) with no normal end (4), and the one of small follows completely.
    EXPECT_EQ(listing, (std::vector<std::string>{"big/ 2 0", "big/ 5 5", "small/ 2 0", "small/ 4 0"}));
}

TEST_F(BbDatabaseAccessorFileSystemTest, LargeImagesHistogramsAndBrokenFiles)
{
    temp.WriteBytes("pics/good.jpg", jpeg(400, 300));
    temp.Write("pics/bad.jpg", "this is no JPEG stream at all");
    const XpSharedPtr<BbContents> folder = list("pics");
    const XpSharedPtr<BbContents> good = folder->findChild(u"good.jpg");
    const XpSharedPtr<BbContents> bad = folder->findChild(u"bad.jpg");

    // With the commands locked the worker cannot take the cache save before the queue is read. The
    // save is all that is queued, so the large image itself was made by the call and not by a
    // later command.
    scheduler.lockCommands();
    ASSERT_EQ(accessor.readLargeImage(good), XP_OK);
    EXPECT_EQ(queuedKinds(), std::vector<int32_t>{kBbCommandSaveDiskCache});
    scheduler.unlockCommands();
    ASSERT_TRUE(good->largeImage());
    // 400 by 300 is scaled to a width of 220, and the height follows as 300 * 220 / 400 = 165.
    EXPECT_EQ(good->largeImage()->GetWidth(), 220);
    EXPECT_EQ(good->largeImage()->GetHeight(), 165);
    ASSERT_TRUE(recorder.waitFor(7, 1, kBbCommandCreateHistogram, "good.jpg"));
    EXPECT_TRUE(recorder.waitFor(7, 1, kBbCommandReadLargeImage, "good.jpg"));
    idle();
    EXPECT_TRUE(accessor.diskCache()->isThumbnailCached(temp.Path("pics/good.jpg")));
    // The cache has it now: a second read saves nothing.
    good->clearImages();
    scheduler.lockCommands();
    ASSERT_EQ(accessor.readLargeImage(good), XP_OK);
    EXPECT_TRUE(queuedKinds().empty());
    scheduler.unlockCommands();

    // An unreadable file shows the stand-in, without histogram or cache
    // entry; the worker fills the list while the watch's thread empties it.
    std::atomic<bool> done{false};
    // Calls onNoChange() without pause while the worker reads the bad file, so adding to and
    // emptying the broken-file list overlap as often as possible.
    std::thread watchThread([&] {
        while (!done)
            accessor.onNoChange(temp.Path("pics"));
    });
    for (int i = 0; i < 20; ++i) {
        bad->clearImages();
        accessor.createCommands(BbContentsListPtr(new BbContentsList{bad}), {{kBbCommandReadLargeImage, 2}});
        idle();
    }
    done = true;
    watchThread.join();
    // The last onNoChange() may have queued work of its own. It has to finish and the log has to
    // be emptied, or the checks below would see its results.
    idle();
    recorder.take();
    bad->clearImages();
    scheduler.lockCommands();
    ASSERT_EQ(accessor.readLargeImage(bad), XP_OK);
    EXPECT_TRUE(queuedKinds().empty());
    scheduler.unlockCommands();
    ASSERT_TRUE(bad->largeImage());
    EXPECT_EQ(bad->largeImage()->GetWidth(), 32);
    EXPECT_EQ(accessor.brokenFileCount(), 1u);
    EXPECT_FALSE(accessor.diskCache()->isThumbnailCached(temp.Path("pics/bad.jpg")));
    ASSERT_TRUE(recorder.waitFor(7, 1, kBbCommandReadLargeImage, "bad.jpg"));
    // Checked after the large image was reported, and the queue held no further command, so a
    // histogram is not merely late.
    EXPECT_EQ(recorder.locked(7, 1, kBbCommandCreateHistogram, "bad.jpg"), 0u);

    // The next quiet interval tries it again.
    scheduler.lockCommands();
    accessor.onNoChange(temp.Path("pics"));
    EXPECT_EQ(accessor.brokenFileCount(), 0u);
    EXPECT_FALSE(bad->largeImage());
    // The cancel stands ahead of the new read; the other way round it could drop the very command
    // that is to try the file again.
    EXPECT_EQ(queuedKinds(), (std::vector<int32_t>{kBbCommandCancelCommands, kBbCommandReadFileInfo}));
    scheduler.unlockCommands();
    EXPECT_TRUE(recorder.waitFor(6, 1, 0, "pics/"));

    // Without an installed picture one is drawn: a frame crossed out.
    BbDatabaseAccessorFileSystem bare(&scheduler, &sender, &tree);
    bare.setCacheFolder(temp.Path("cache"));
    bare.setBrokenFileImagePath(temp.Path("missing.jpg"));
    bare.initialize();
    bad->clearImages();
    ASSERT_EQ(bare.readLargeImage(bad), XP_OK);
    const auto* drawn = dynamic_cast<const XpPixmapBgra*>(bad->largeImage().get());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->GetWidth(), 220);
    // Column 0 is the left edge and has the frame's 128. Column 110 is the middle of the 220 wide
    // picture: row 82 meets the crossing lines (200), row 20 the plain ground (224).
    EXPECT_EQ(drawn->GetPixelRow(80)[0].red, 128);
    EXPECT_EQ(drawn->GetPixelRow(82)[110].red, 200);
    EXPECT_EQ(drawn->GetPixelRow(20)[110].red, 224);
    // The local accessor is destroyed at the end of this body, before the fixture's destructor
    // stops the worker, so a command still naming it must be prevented from running here.
    scheduler.stopExecutor();
}

// Calls the watch's callbacks by hand and checks for each what happens to the records, the queue
// and the notifications.
TEST_F(BbDatabaseAccessorFileSystemTest, TheWatchsReportsBecomeRecordsAndNotifications)
{
    temp.WriteBytes("pics/a.jpg", jpeg(16, 16));
    const XpSharedPtr<BbContents> folder = list("pics");
    idle();
    // Empties the log so that the waits below cannot be met by notifications of the first listing.
    recorder.take();

    temp.WriteBytes("pics/new.jpg", jpeg(16, 16));
    temp.Write("pics/new.txt", "ignored");
    accessor.onFileAdded(temp.Path("pics/new.jpg"));
    accessor.onFileAdded(temp.Path("pics/new.txt"));
    ASSERT_TRUE(recorder.waitFor(5, 1, 0, "pics/"));
    EXPECT_EQ(names(folder), (std::vector<std::string>{"a.jpg", "new.jpg"}));
    EXPECT_TRUE(folder->findChild(u"new.jpg")->date().IsValid());

    const XpSharedPtr<BbContents> a = folder->findChild(u"a.jpg");
    // An empty pixmap will do, because the test only asks whether the record still has a
    // thumbnail.
    a->setThumbnail(XpSharedPtr<XpPixmapBase>(new XpPixmapBgra()));
    scheduler.lockCommands();
    // A save of the old picture waits in the queue when the change is reported; written
    // afterwards, it would put an outdated thumbnail into the cache.
    scheduler.schedule(BbCommandPtr(new BbCommandSaveDiskCache(a, XpSharedPtr<XpPixmapBase>(), {}, {}, &accessor)),
                       true);
    accessor.onFileChanged(temp.Path("pics/a.jpg"));
    EXPECT_FALSE(a->thumbnail());
    // The new commands stand before the older save, with the cancel in front, so the save can be
    // dropped before its turn comes.
    EXPECT_EQ(queuedKinds(),
              (std::vector<int32_t>{kBbCommandCancelCommands, kBbCommandReadFileInfo, kBbCommandSaveDiskCache}));
    scheduler.unlockCommands();
    ASSERT_TRUE(recorder.waitFor(6, 1, 0, "pics/"));
    // The cancel ran first: the pending cache save is gone.
    ASSERT_TRUE(recorder.waitFor(7, 1, kBbCommandReadFileInfo, "a.jpg"));
    idle();

    // The file is deleted first and reported second, the order in which a real watch would see it.
    std::filesystem::remove(temp.Native("pics/new.jpg"));
    accessor.onFileRemoved(temp.Path("pics/new.jpg"));
    ASSERT_TRUE(recorder.waitFor(3, 1, 0, "pics/"));
    EXPECT_EQ(names(folder), std::vector<std::string>{"a.jpg"});

    std::filesystem::remove_all(temp.Native("pics"));
    accessor.onFolderRemoved(temp.Path("pics"));
    ASSERT_TRUE(recorder.signal.waitFor([&] {
        return std::any_of(recorder.log.begin(), recorder.log.end(), [](const Seen& s) {
            // The removed folder is identified by the set of the notification, not by the record
            // it is about.
            return s.kind == 8 && s.set == std::vector<std::string>{"pics/"};
        });
    }));
    EXPECT_FALSE(tree.contains(folderId("pics")));
}

// However late the watch's thread gets to run, what changes on disk after
// the listing read the folder is reported: a file deleted right after a
// folder opened does not stay in the browser.
TEST_F(BbDatabaseAccessorFileSystemTest, AChangeBeforeTheWatchsThreadRunsIsReported)
{
    temp.WriteBytes("pics/a.jpg", jpeg(16, 16));
    temp.WriteBytes("pics/b.jpg", jpeg(16, 16));
    // Replaces the fixture's long interval, since this test needs the watch to find the changes by
    // itself.
    accessor.setWatchInterval(20);
    // The thread is held as it begins, until the disk has changed.
    const auto changed = std::make_shared<std::atomic<bool>>(false);
    accessor.folderWatch()->SetRunHook([changed] { bbtest::eventually([&] { return changed->load(); }); });
    const XpSharedPtr<BbContents> folder = list("pics");
    // The listing has ended and the watch's thread is still held, so it must compare with the
    // state the listing read. If it took its own first look at the disk now, both changes would go
    // unnoticed.
    std::filesystem::remove(temp.Native("pics/a.jpg"));
    temp.WriteBytes("pics/c.jpg", jpeg(16, 16));
    *changed = true;

    ASSERT_TRUE(recorder.waitFor(3, 1, 0, "pics/"));
    ASSERT_TRUE(recorder.waitFor(5, 1, 0, "pics/"));
    idle();
    // The records and the view are checked separately: the tree could be right while a
    // notification was missing or came in the wrong order.
    EXPECT_EQ(names(folder), (std::vector<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_EQ(shownAfter(recorder.take(), "pics/"), (std::set<std::string>{"b.jpg", "c.jpg"}));
}

// What the watch reports while the folder is being listed is carried out
// once the listing has ended: a removal is not lost on a record the listing
// had not made yet, and the view hears of it after the listing.
TEST_F(BbDatabaseAccessorFileSystemTest, WhatTheWatchReportsDuringAListingFollowsIt)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        temp.WriteBytes(std::string("pics/") + name, jpeg(16, 16));
    // Makes the disk change just once, as the hook may be called again for later entries.
    bool first = true;
    accessor.setListingHook([&] {
        if (!std::exchange(first, false))
            return;
        // The folder's entries are read already; before any record is made
        // one file goes and another comes, and the watch says so from its
        // own thread.
        std::filesystem::remove(temp.Native("pics/b.jpg"));
        temp.WriteBytes("pics/d.jpg", jpeg(16, 16));
        // The join inside the hook keeps the listing from going on until both callbacks have
        // returned. They therefore have to hold the reports and return; waiting for the listing's
        // end would block both threads for good.
        std::thread watch([&] {
            accessor.onFileRemoved(temp.Path("pics/b.jpg"));
            accessor.onFileAdded(temp.Path("pics/d.jpg"));
        });
        watch.join();
    });
    const XpSharedPtr<BbContents> folder = list("pics");
    idle();
    const std::vector<std::string> onDisk{"a.jpg", "c.jpg", "d.jpg"};
    EXPECT_EQ(names(folder), onDisk);
    // The view hears of the held reports after the listing's end, from the
    // notifications' own thread.
    const std::set<std::string> shown(onDisk.begin(), onDisk.end());
    EXPECT_TRUE(recorder.signal.waitFor([&] { return shownAfter(recorder.log, "pics/") == shown; }));
    // Repeats the comparison on the taken log, so that after a timeout the failure message prints
    // both sets.
    EXPECT_EQ(shownAfter(recorder.take(), "pics/"), shown);
}

// Covers the result codes for orientation changes, pasting settings, and copying and moving with
// an overwrite prompt.
TEST_F(BbDatabaseAccessorFileSystemTest, FileOperations)
{
    struct Mapping {
        XpResult written;
        bool readOnly;
        XpResult answer;
    };
    // The same write error can give different answers: 0x8108 becomes 0x8307 for a read-only file
    // and 0x830A otherwise, whereas 0 stays 0.
    for (const Mapping m : {Mapping{0, false, 0}, Mapping{0x8108, true, 0x8307}, Mapping{0x8108, false, 0x830A},
                            Mapping{0x8601, false, 0x830B}, Mapping{0x8109, false, 0x8309},
                            Mapping{0x8105, true, 0x8309}})
        EXPECT_EQ(BbDatabaseAccessorFileSystem::orientationResult(m.written, m.readOnly), m.answer) << m.written;
    temp.WriteBytes("pics/plain.jpg", jpeg(16, 16));
    temp.Write("pics/x.qm2", "not really a RAW file");
    temp.Write("pics/x.txt", "t");
    // The made JPEG has no orientation tag to change, which is a different answer from a file type
    // that no reader handles.
    EXPECT_EQ(accessor.setOrientation(fileId("pics/plain.jpg"), 6), kBbNoOrientationTag);
    EXPECT_EQ(accessor.setOrientation(fileId("pics/x.txt"), 6), kBbNoReader);

    EXPECT_EQ(accessor.copyDevelopmentParameters(fileId("pics/plain.jpg")), XP_OK);
    const std::string qm2 = temp.Read("pics/x.qm2");
    // The file has a RAW extension but no RAW content: the paste still answers XP_OK, and the
    // bytes must be unchanged.
    EXPECT_EQ(accessor.pasteDevelopmentParameters(fileId("pics/x.qm2")), XP_OK);
    EXPECT_EQ(temp.Read("pics/x.qm2"), qm2);

    // Copying into a folder that holds one of the names asks first.
    temp.Write("src/one.jpg", "new one");
    temp.Write("src/two.jpg", "new two");
    temp.Write("dst/one.jpg", "old one");
    std::vector<std::string> asked;
    // What the prompt returns. With 8 the existing file stays and the remaining items go on, with
    // 4 it is replaced, and with 2 it stays as well.
    int32_t answer = 8;
    accessor.setOverwritePrompt([&](const XpString& message) {
        asked.push_back(message.ToUtf8());
        return answer;
    });
    EXPECT_EQ(accessor.copyItems({fileId("src/one.jpg")}, folderId("dst")), XP_OK);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("one.jpg"), std::string::npos);
    EXPECT_EQ(temp.Read("dst/one.jpg"), "old one");
    EXPECT_EQ(accessor.copyItems({fileId("src/one.jpg"), fileId("src/two.jpg")}, folderId("dst")), XP_OK);
    EXPECT_EQ(temp.Read("dst/one.jpg"), "old one");
    EXPECT_EQ(temp.Read("dst/two.jpg"), "new two");
    answer = 4;
    EXPECT_EQ(accessor.moveItems({fileId("src/one.jpg"), fileId("src/two.jpg")}, folderId("dst")), XP_OK);
    EXPECT_EQ(temp.Read("dst/one.jpg"), "new one");
    EXPECT_FALSE(std::filesystem::exists(temp.Native("src/one.jpg")));
    // One question for each name already present: one in the first copy, one in the second
    // (two.jpg was not there yet) and two in the move, which makes four.
    EXPECT_EQ(asked.size(), 4u);
    temp.Write("src/three.jpg", "3");
    temp.Write("dst/three.jpg", "old 3");
    answer = 2;
    EXPECT_EQ(accessor.copyItems({fileId("src/three.jpg")}, folderId("dst")), XP_OK);
    EXPECT_EQ(temp.Read("dst/three.jpg"), "old 3");
    EXPECT_EQ(accessor.copyItems({fileId("src/missing.jpg")}, folderId("dst")), kBbCopyFailed);

    // A file that fails does not stop the others; it is recorded with the
    // system's reason.
    temp.Write("src/four.jpg", "4");
    BbFileFailures failures;
    // The missing file is put first on purpose: four.jpg arrives only if the work goes on after a
    // failure, while the overall answer still reports it.
    EXPECT_EQ(accessor.copyItems({fileId("src/missing.jpg"), fileId("src/four.jpg")}, folderId("dst"), &failures),
              kBbCopyFailed);
    EXPECT_EQ(temp.Read("dst/four.jpg"), "4");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, temp.Path("src/missing.jpg"));
    EXPECT_EQ(failures[0].code, XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(failures[0].systemError, ENOENT);
}

// Puts settings on the clipboard as the accessor expects them, pastes them into a RAW file and
// reads them back through the engine.
TEST_F(BbDatabaseAccessorFileSystemTest, SettingsArePastedOnlyIntoFilesTheWriterCanWrite)
{
    xpfixtures::RawFileOptions options;
    options.width = 64;
    options.height = 48;
    const xpfixtures::RawFile vzk = xpfixtures::WriteRawFile(options);
    ASSERT_TRUE(vzk.error.empty()) << vzk.error;
    temp.WriteBytes("pics/direct.vzk", vzk.bytes);
    temp.WriteBytes("pics/reference.vzk", vzk.bytes);
    // A precondition of the test: if the made file were not a direct .VZK, the paste below would
    // check a different path.
    ASSERT_TRUE(xpIsDirectVzk(temp.Path("pics/direct.vzk")));

    // Settings that differ from the file's own, through the engine.
    vize_moriva::installRawEngine();
    vize_moriva::RawImageFile asShot;
    ASSERT_EQ(asShot.open(temp.Path("pics/direct.vzk"), false), vize_moriva::kEngineOk);
    // A copy, because the adjuster belongs to the file object, which is closed on the next line.
    UserAdjuster settings(*asShot.adjuster());
    asShot.close();
    settings.userExposure = 150;
    settings.userSaturation = 2;
    XpDevelopmentParameters parameters;
    parameters.SetAdjuster(settings);
    // Uses the accessor's own clipboard format, so the paste finds the settings just as if
    // copyDevelopmentParameters() had put them there.
    ASSERT_EQ(parameters.SaveToClipboard(BbDatabaseAccessorFileSystem::parametersClipboardFormat()), XP_OK);

    // A direct .VZK takes them: the file read back holds the pasted settings.
    EXPECT_EQ(accessor.pasteDevelopmentParameters(fileId("pics/direct.vzk")), XP_OK);
    const std::string original(vzk.bytes.begin(), vzk.bytes.end());
    EXPECT_NE(temp.Read("pics/direct.vzk"), original);
    // A fresh object reads the file from disk, so the values cannot come from memory left over
    // from the paste.
    vize_moriva::RawImageFile pasted;
    ASSERT_EQ(pasted.open(temp.Path("pics/direct.vzk"), true), vize_moriva::kEngineOk);
    EXPECT_EQ(pasted.adjuster()->userExposure, 150);
    EXPECT_EQ(pasted.adjuster()->userSaturation, 2);
    pasted.close();
    // Another file is left as it is.
    const std::string reference = temp.Read("pics/reference.vzk");
    temp.Write("pics/plain.txt", "t");
    // A type that takes no settings is not an error: the answer is XP_OK and the content stays.
    EXPECT_EQ(accessor.pasteDevelopmentParameters(fileId("pics/plain.txt")), XP_OK);
    EXPECT_EQ(temp.Read("pics/plain.txt"), "t");
    EXPECT_EQ(temp.Read("pics/reference.vzk"), reference);
    // Settings are copied only from .qmt and .qm2 files.
    EXPECT_EQ(accessor.copyDevelopmentParameters(fileId("pics/direct.vzk")), XP_OK);
}

} // namespace bb_database_accessor_file_system_test
