/*
 * Tests a document object and its small value parts: zoom and selection state, paths, the recorded
 * identity of a RAW file, the lazily made RAW file object and the access lock. Most tests build a
 * fresh document or settings object, drive it through its setters and read the result back. The
 * file tests write synthetic RAW files into a test folder, so the answers depend on real bytes and
 * names. The threaded tests gather results in atomics or separate slots and judge them after
 * joining. The last test swaps a handler shared beyond the document and must put it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "BfTestFiles.h"
#include "engine/core/RawImageFile.h"
#include "base/XpDateTime.h"
#include "base/XpFileOperation.h"
#include "fixtures/RawFixtures.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentLockCheck.h"
#include "framework/BfNotificationManager.h"
#include "imaging/XpImageIoRaw.h"

namespace bf_document_test {

using xpfixtures::BuildRawFile;
using xpfixtures::RawTagLayout;
using xpfixtures::RawFormat;

namespace {

TEST(BfViewSettings, ZoomStaysWithinAnEighthAndFourTimes)
{
    struct Case {
        double factor;
        double stored;
    };
    // Each row gives the factor passed in and the zoom expected back. Both limits are themselves
    // accepted, a negative factor ends at the lower limit like 0.1 does, and infinity ends at the
    // upper one. The expected values are exact in binary, so plain equality is enough.
    const Case cases[] = {
        {0.1, 0.125}, {5.0, 4.0}, {0.125, 0.125}, {4.0, 4.0}, {1.0, 1.0}, {-2.0, 0.125}, {INFINITY, 4.0},
    };
    for (const Case& c : cases) {
        BfViewSettings settings;
        settings.setZoom(c.factor);
        EXPECT_EQ(settings.zoom(), c.stored) << c.factor;
    }

    // NaN is ignored instead of being clamped. The default of 0.2 lies strictly between the
    // limits, so a clamp to either end would show up here.
    BfViewSettings settings;
    EXPECT_EQ(settings.zoom(), 0.2);
    settings.setZoom(NAN);
    EXPECT_EQ(settings.zoom(), 0.2);

    // At a limit only the step away from it is offered: at 4.0 zooming out, at 0.125 zooming in.
    settings.setZoom(4.0);
    EXPECT_FALSE(settings.canZoomIn());
    EXPECT_TRUE(settings.canZoomOut());
    settings.setZoom(0.125);
    EXPECT_TRUE(settings.canZoomIn());
    EXPECT_FALSE(settings.canZoomOut());
}

TEST(BfViewSettings, PoppingGivesBackTheZoomsPushedAway)
{
    BfViewSettings settings;
    // Popping with nothing pushed answers 0.0 and leaves the zoom alone. As 0.0 is below the
    // smallest zoom that can be set, a caller can tell it from a remembered factor.
    EXPECT_EQ(settings.popZoom(), 0.0);
    EXPECT_EQ(settings.zoom(), 0.2);

    // A push stores the zoom in force and then sets the new one. After this line the stack holds
    // 0.2; the next push adds 1.0 and asks for 10.0, which is clamped to 4.0. The pops therefore
    // answer 1.0, then 0.2, then 0.0 for the empty stack.
    settings.pushZoom(1.0);
    EXPECT_EQ(settings.zoom(), 1.0);
    settings.pushZoom(10.0);
    EXPECT_EQ(settings.zoom(), 4.0);
    // Popping answers the factor; the caller decides whether to apply it.
    EXPECT_EQ(settings.popZoom(), 1.0);
    EXPECT_EQ(settings.zoom(), 4.0);
    EXPECT_EQ(settings.popZoom(), 0.2);
    EXPECT_EQ(settings.popZoom(), 0.0);
}

TEST(BfImageSelection, ClearingForgetsTheSlotButKeepsTheRectangle)
{
    BfImageSelection selection;
    EXPECT_FALSE(selection.isActive());
    // With nothing selected the index is 2, not a negative number. Code must ask isActive or
    // isActiveOn before using the index.
    EXPECT_EQ(selection.imageIndex(), 2);

    const XpRect rect(10, 20, 110, 220);
    selection.set(1, rect);
    EXPECT_TRUE(selection.isActiveOn(1));
    EXPECT_FALSE(selection.isActiveOn(0));

    selection.clear();
    EXPECT_FALSE(selection.isActive());
    EXPECT_FALSE(selection.isActiveOn(1));
    // Slot 2 is the interesting one: it equals the index kept after clearing, yet it must not
    // count as active. A bare comparison of indexes would answer true here.
    EXPECT_FALSE(selection.isActiveOn(2));
    EXPECT_EQ(selection.imageIndex(), 2);
    EXPECT_EQ(selection.rect().right, rect.right);
    EXPECT_EQ(selection.rect().bottom, rect.bottom);
}

TEST(BfDocument, ANewDocumentIsEmptyAndOwnsItsVersionList)
{
    BfDocument document(BfDocument::kKindJpeg);
    EXPECT_EQ(document.kind(), 2);
    EXPECT_FALSE(document.isLoaded());
    EXPECT_EQ(document.isBatchDocument(), 0);
    EXPECT_TRUE(document.filePath().IsEmpty());
    // The version list points back to the document that holds it, so its address must match this
    // very object.
    EXPECT_EQ(document.versions().document(), &document);

    const BfImageInformation& info = document.imageInformation();
    EXPECT_EQ(info.fileColorSpace(), 0);
    EXPECT_EQ(info.colorSpace(), 1);
    EXPECT_EQ(info.orientation(), 0);
    EXPECT_EQ(info.tileSize(), XpSize(256, 256));
    EXPECT_TRUE(info.imageArea().IsEmpty());
    EXPECT_EQ(info.frameCode(), 0);
    EXPECT_EQ(info.aspectMaskMode(), 0);
    EXPECT_TRUE(info.tagManager().IsNull());
    EXPECT_EQ(document.viewSettings().zoom(), 0.2);
    EXPECT_FALSE(document.viewSettings().isCompareMode());
}

TEST(BfDocument, AConvertedFileIsReadAndWrittenWhileTheOpenedOneNamesTheDocument)
{
    BfDocument document(BfDocument::kKindRaw);
    document.setPath(u"/photos/trip/IMG_0042.VZK");
    EXPECT_EQ(document.filePath(), u"/photos/trip/IMG_0042.VZK");
    EXPECT_EQ(document.readPath(), u"/photos/trip/IMG_0042.VZK");
    EXPECT_EQ(document.writePath(), u"/photos/trip/IMG_0042.VZK");
    EXPECT_EQ(document.fileName(), u"IMG_0042.VZK");

    // Redirecting the read path moves the write path with it, so edits go into the converted file.
    // The file path and file name still come from the opened file.
    document.setReadPath(u"/tmp/IMG_004200000001.QM2");
    EXPECT_EQ(document.filePath(), u"/photos/trip/IMG_0042.VZK");
    EXPECT_EQ(document.fileName(), u"IMG_0042.VZK");
    EXPECT_EQ(document.readPath(), u"/tmp/IMG_004200000001.QM2");
    EXPECT_EQ(document.writePath(), u"/tmp/IMG_004200000001.QM2");
}

// The RAW file a document recorded, changed in place: what the browser
// rewrites (a rating; the orientation, with the date of the change) leaves
// it the document's file, taken as it is now; another file's bytes written
// into it are not, though of the same shot, samples and size.
TEST(BfDocument, ARecordedFileRewrittenInPlaceIsTakenAndAnotherFilesBytesAreNot)
{
    BfTestFolder folder;
    xpfixtures::RawFileOptions options;
    options.width = 96;
    options.height = 64;
    const xpfixtures::RawFile own = xpfixtures::WriteRawFile(options);
    ASSERT_TRUE(own.error.empty()) << own.error;
    // Builds a complete second file from the shared options with one change applied to a copy, so
    // a row differs from the document's own file in just that respect.
    const auto otherWith = [&options](const std::function<void(xpfixtures::RawFileOptions&)>& change) {
        xpfixtures::RawFileOptions changed = options;
        change(changed);
        const xpfixtures::RawFile other = xpfixtures::WriteRawFile(changed);
        EXPECT_TRUE(other.error.empty()) << other.error;
        return std::string(other.bytes.begin(), other.bytes.end());
    };
    const XpString path = folder.file("a.VZK");
    // Truncating and refilling the existing file keeps its node, which deleting and recreating it
    // might not. The node check in the loop relies on this.
    const auto writeInPlace = [&path](const std::string& bytes) {
        std::ofstream(path.ToUtf8(), std::ios::binary | std::ios::trunc) << bytes;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool taken;
    };
    // The first three rows are changes the document must accept, including none at all. The last
    // two put in bytes built with another seed or colour mode, which must be refused.
    const Case cases[] = {
        {"unchanged", [] {}, true},
        {"rated", [&] { EXPECT_EQ(XpImageIoQMT_RAW().WriteRating(path, 4), XP_OK); }, true},
        {"turned, with the date of the change",
         [&] {
             XpImageIoQMT_RAW io;
             EXPECT_EQ(io.SetOrientation(path, 1), XP_OK);
             EXPECT_EQ(io.SetDateTime(path, XpDateTime(2025, 1, 2, 3, 4, 5), false), XP_OK);
         },
         true},
        {"another file's private data",
         [&] { writeInPlace(otherWith([](xpfixtures::RawFileOptions& o) { o.seed ^= 0x01010101u; })); }, false},
        {"another file's colour mode",
         [&] { writeInPlace(otherWith([](xpfixtures::RawFileOptions& o) { o.colorModeParameter = 1; })); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts again from the original bytes, because the row before may have changed
        // the file. The identity is taken after this write and before the change, so it describes
        // the file the document recorded.
        ASSERT_EQ(xpfixtures::SaveRawFile(own.bytes, path.ToUtf8()), "");
        XpFileIdentity identity;
        ASSERT_TRUE(XpFileOperation::GetFileIdentity(path, &identity));
        BfDocument document(BfDocument::kKindRaw);
        document.setFileRecord(path, identity);
        c.change();
        XpFileIdentity now;
        ASSERT_TRUE(XpFileOperation::GetFileIdentity(path, &now));
        // Node and size must be unchanged, or the row would prove little: a refusal could then
        // come from those alone instead of from what is in the file.
        ASSERT_EQ(now.node, identity.node);
        ASSERT_EQ(now.size, identity.size);
        EXPECT_EQ(document.takeRewrittenFile(path), c.taken);
        // Taken, the file as it is now is the document's.
        EXPECT_EQ(document.recordedFileChanged(path), !c.taken && !(now == identity));
    }
}

TEST(BfDocument, SavingNeedsARawConversionForQmtQm2AndConvertedVzkFiles)
{
    BfTestFolder folder;
    // Writes a RAW file with the given software text and returns its path, since for this
    // extension the answer depends on the contents.
    const auto vzk = [&](const std::string& name, const std::string& software) {
        RawTagLayout layout;
        layout.format = RawFormat::Vzk;
        layout.software = software;
        const std::vector<uint8_t> bytes = BuildRawFile(layout);
        return folder.write(name, std::string(bytes.begin(), bytes.end()));
    };
    struct Case {
        XpString path;
        int32_t kind;
        bool conversion;
    };
    // For QM2 and QMT the extension decides, in upper, lower or mixed case. For VZK the software
    // text does: "VAVO-R420" alone needs no conversion, while "VAVO-R420 v1.02" does. A VZK file
    // that cannot be read answers false, and so does the bare name "qm2", which has no extension.
    const Case cases[] = {
        {folder.file("a.qm2"), BfDocument::kKindRaw, true},
        {folder.file("b.QMT"), BfDocument::kKindRaw, true},
        {folder.file("c.Qmt"), BfDocument::kKindRaw, true},
        {vzk("d.VZK", "VAVO-R420"), BfDocument::kKindRaw, false},
        {vzk("e.VZK", "VAVO-R420 v1.02"), BfDocument::kKindRaw, true},
        {folder.file("missing.VZK"), BfDocument::kKindRaw, false},
        {folder.file("f.JPG"), BfDocument::kKindJpeg, false},
        {folder.file("g.TIF"), BfDocument::kKindTiff, false},
        {folder.file("qm2"), BfDocument::kKindRaw, false},
    };
    for (const Case& c : cases) {
        BfDocument document(c.kind);
        document.setPath(c.path);
        EXPECT_EQ(document.requiresRawConversionOnSave(), c.conversion) << c.path.ToUtf8();
    }
}

TEST(BfDocument, OnlyARawDocumentHasARawFileAndAlwaysTheSameOne)
{
    BfDocument jpeg(BfDocument::kKindJpeg);
    EXPECT_EQ(jpeg.rawFile(), nullptr);
    EXPECT_EQ(jpeg.rawFile(), nullptr);
    BfDocument tiff(BfDocument::kKindTiff);
    EXPECT_EQ(tiff.rawFile(), nullptr);

    BfDocument raw(BfDocument::kKindRaw);
    RawImageFile* file = raw.rawFile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(raw.rawFile(), file);

    // Threads asking at once for the first time all get one and the same
    // file (the others made are not leaked: the sanitiser checks).
    for (int round = 0; round < 20; ++round) {
        // A new document each round, because only the first request for the RAW file can race;
        // later ones find it already made.
        BfDocument document(BfDocument::kKindRaw);
        // The slots exist before any thread starts and each thread writes its own, so they need no
        // lock. The index is captured by value because the loop goes on changing it.
        std::vector<RawImageFile*> seen(4, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = document.rawFile(); });
        for (std::thread& t : threads)
            t.join();
        for (RawImageFile* f : seen)
            EXPECT_EQ(f, document.rawFile());
    }
}

// Readers check that no writer is inside while they read, writers that they
// are alone, through both levels of their re-entered lock. Readers keep the
// lock busy without pause: writers get their turns only because a waiting
// writer holds new readers back.
TEST(BfDocument, AccessLockKeepsWritersAloneAndLetsThemThroughBusyReaders)
{
    BfDocument document(BfDocument::kKindRaw);
    std::atomic<int> readersInside{0};
    std::atomic<int> writersInside{0};
    std::atomic<int> writersDone{0};
    std::atomic<bool> readerSawWriter{false};
    std::atomic<bool> writerSawOthers{false};
    std::atomic<bool> zoomTorn{false};
    constexpr int kWriters = 2;
    constexpr int kRounds = 200;

    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            // Readers stop only when both writers have finished, so a lock that starved the
            // writers would make this test hang instead of failing an expectation.
            while (writersDone.load() < kWriters) {
                BfDocumentReadLock read(document);
                ++readersInside;
                if (writersInside.load() != 0)
                    readerSawWriter = true;
                // The zoom is read twice under one lock with a yield between, giving a writer the
                // chance to slip in. Any difference means the lock let one through.
                const double zoom = document.viewSettings().zoom();
                std::this_thread::yield();
                if (document.viewSettings().zoom() != zoom)
                    zoomTorn = true;
                // The count drops before the lock is released at the end of the scope. The other
                // way round, a writer entering at once could still see this reader and raise a
                // false alarm.
                --readersInside;
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                BfDocumentWriteLock outer(document);
                BfDocumentWriteLock inner(document);
                if (++writersInside != 1 || readersInside.load() != 0)
                    writerSawOthers = true;
                // Writer 0 sets 0.25 to 0.449 and writer 1 sets 0.5 to 0.699. All lie inside the
                // zoom limits and no two are equal, so clamping cannot hide a write from a reader.
                document.viewSettings().setZoom(0.25 * (w + 1) + 0.001 * round);
                std::this_thread::yield();
                if (readersInside.load() != 0)
                    writerSawOthers = true;
                --writersInside;
            }
            ++writersDone;
        });
    }
    for (std::thread& t : writers)
        t.join();
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(writersDone.load(), kWriters);
    EXPECT_FALSE(readerSawWriter.load());
    EXPECT_FALSE(writerSawOthers.load());
    EXPECT_FALSE(zoomTorn.load());
}

} // namespace

namespace {

// The handler captures nothing, so it reports through these: how often it was called, and the lock
// count passed to it last.
std::atomic<int32_t> g_lockedWaits{0};
std::atomic<int32_t> g_locksSeen{0};

} // namespace

// A wait that serves windows, entered while the thread holds a document
// lock, is reported (tests fail on it); without a lock it is not.
TEST(BfDocument, AWaitServingWindowsUnderADocumentLockIsReported)
{
    // The handler is replaced for this test because the waits below break the rule on purpose. The
    // previous one is kept to be restored at the end.
    const BfLockedWaitHandler previous = bfSetLockedWaitHandler([](const char*, int32_t held) {
        ++g_lockedWaits;
        g_locksSeen = held;
    });
    BfDocument document(BfDocument::kKindJpeg);
    bfPumpApplicationMessages();
    EXPECT_EQ(g_lockedWaits, 0);
    {
        BfDocumentReadLock lock(document);
        EXPECT_EQ(bfDocumentLocksHeld(), 1);
        bfPumpApplicationMessages();
        EXPECT_EQ(g_lockedWaits, 1);
        EXPECT_EQ(g_locksSeen, 1);
    }
    {
        BfDocumentWriteLock outer(document);
        BfDocumentWriteLock inner(document);  // the writer re-enters
        // The check answers false and calls the handler with the count of 2, as a re-entered lock
        // counts once per level.
        EXPECT_FALSE(bfCheckNoDocumentLock("test"));
        EXPECT_EQ(g_locksSeen, 2);
        // Another thread holds none of them.
        std::thread([] { EXPECT_TRUE(bfCheckNoDocumentLock("other thread")); }).join();
    }
    EXPECT_EQ(bfDocumentLocksHeld(), 0);
    EXPECT_TRUE(bfCheckNoDocumentLock("test"));
    // Two reports in all: the wait under the read lock and the check under the write locks. The
    // checks that answered true added none.
    EXPECT_EQ(g_lockedWaits, 2);
    bfSetLockedWaitHandler(previous);
}

} // namespace bf_document_test
