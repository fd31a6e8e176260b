/*
 * Exercises the preview of a picture from its key to its document: ordering and hashing of keys,
 * image slots and rectangle, change signals, and the loader that opens a document on a thread of
 * its own. The loader tests come in two kinds. One hands the loader a fake controller that writes
 * down the calls it gets and is steered through atomic flags shared with the loader's thread; the
 * other runs the real framework on raw files written on the spot. Where a result depends on
 * another thread, the test first waits, within a time budget, for the state it needs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "base/XpFileOperation.h"
#include "engine/core/RawImageFile.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "imaging/XpPixmap.h"
#include "pellora/common/BfDocumentLoader.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/preview/Preview.h"
#include "uikit/LfLruCacheMap.h"

namespace preview_test {

using namespace pellora;
using browser::BbContentsKey;

namespace {

// Pixels are left unfilled, since the tests look only at sizes and pointer identity. The returned
// shared pointer takes over the new pixmap; a failed allocation is reported as a test failure but
// does not stop the caller.
XpSharedPtr<XpPixmapBase> pixmapOf(int32_t width, int32_t height)
{
    auto* pixmap = new XpPixmapBgra();
    EXPECT_EQ(pixmap->Allocate(width, height), XP_OK);
    return XpSharedPtr<XpPixmapBase>(pixmap);
}

// Builds a fresh key on every call, so two calls with equal arguments compare by value and share
// no object.
PreviewKey keyOf(const char16_t* path, int32_t version)
{
    return PreviewKey(BbContentsKey(XpString(path)), version);
}

// Waits at most the tests' wait budget for the condition, yielding
// meanwhile.
bool eventually(const std::function<bool()>& condition)
{
    // A steady clock keeps the deadline fixed when the system time is changed. The condition is
    // tested before the clock, so one that already holds succeeds whatever time is left, and it
    // gets one more look after every yield.
    const auto deadline = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A document controller that records what the loader asks of it. Its open
// runs like the engine's: it polls the open's cancel token and gives up
// when it is cancelled, or returns once the test lets it go.
class RecordingController final : public BfDocumentLoader::Controller {
public:
    // Runs on the loader's thread while the test watches the flags. A missing cancel token is
    // tolerated: the wait then ends only through letGo or the time budget.
    XpSharedPtr<BfDocument> openDocument(const XpString& path, XpResult* result,
                                         const BfDocumentOpenOptions& options) override
    {
        add("open " + XpFileOperation::GetFileName(path).ToUtf8());
        // Set after the call is recorded, so a test that has seen entered also finds the open at
        // the head of calls().
        entered = true;
        const bool cancelled = eventually([&] {
            return letGo.load() || (options.cancelToken && options.cancelToken->isCancelled());
        });
        // True only when the wait ended through the token. If letGo is set as well, the open
        // counts as let go, and a wait that ran out of time leaves this false.
        sawCancel = cancelled && !letGo.load();
        if (failOpen) {
            *result = XP_E_FILE_DATA;
            return XpSharedPtr<BfDocument>();
        }
        *result = XP_OK;
        // A document is handed back even after a cancel. That gives the loader something to close
        // when it is dropped in the middle of an open.
        return XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
    }
    void cancelAllConversions(const XpSharedPtr<BfDocument>& document) override { add("stop", document); }
    void closeRawFile(const XpSharedPtr<BfDocument>& document) override { add("close raw", document); }
    void closeDocument(const XpSharedPtr<BfDocument>& document) override { add("close", document); }

    std::vector<std::string> calls() const
    {
        // Returns a copy made under the lock, so a test can compare the list while the loader's
        // thread may still add to it.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }

    // These three are atomic because the test and the loader's thread use them at the same time.
    // failOpen is a plain bool, so it has to be set before the loader is built.
    std::atomic<bool> entered{false};
    std::atomic<bool> letGo{false};
    std::atomic<bool> sawCancel{false};
    bool failOpen = false;

private:
    void add(const std::string& call, const XpSharedPtr<BfDocument>& document = XpSharedPtr<BfDocument>())
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A null document marks the entry: closing nothing is recorded as "close (none)" and fails
        // the exact list comparisons. Entries that begin with "open" are exempt, as they are
        // recorded before a document exists.
        m_calls.push_back(call + (document ? "" : (call.rfind("open", 0) == 0 ? "" : " (none)")));
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
};

} // namespace

TEST(PreviewKey, OrdersByContentsKeyThenVersionAndHashesForTheCaches)
{
    // The contents key decides first: path a before path b whatever the versions.
    EXPECT_LT(keyOf(u"/p/a.qm2", 1), keyOf(u"/p/b.qm2", 0));
    EXPECT_EQ(keyOf(u"/p/a.qm2", 1).compare(keyOf(u"/p/b.qm2", 0)), -1);
    // With equal paths the version decides, so version 0 comes before version 1.
    EXPECT_LT(keyOf(u"/p/a.qm2", 0), keyOf(u"/p/a.qm2", 1));
    // More paths order after fewer, whatever they say.
    const PreviewKey twoPaths(BbContentsKey(std::vector<XpString>{XpString(u"/a"), XpString(u"/a")}), -1);
    EXPECT_LT(keyOf(u"/z", 5), twoPaths);

    // A default key has no paths and version -1, and equals a key built explicitly from those
    // parts.
    const PreviewKey empty;
    EXPECT_EQ(empty.getVersion(), -1);
    EXPECT_EQ(empty.getContentsKey().getPathCount(), 0u);
    EXPECT_EQ(empty, PreviewKey(BbContentsKey(), -1));

    const PreviewKey key = keyOf(u"/p/a.qm2", 3);
    // The version is multiplied in unsigned 32-bit arithmetic and added to the hash of the
    // contents key, so version 3 adds three times the constant and version 0 adds nothing.
    EXPECT_EQ(key.hash(), BbContentsKey(XpString(u"/p/a.qm2")).hash() + 3u * 0x5346131u);
    // Version -1 wraps in 32 bits.
    EXPECT_EQ(keyOf(u"/p/a.qm2", -1).hash(), BbContentsKey(XpString(u"/p/a.qm2")).hash() - 0x5346131u);
    EXPECT_EQ(std::hash<PreviewKey>()(key), key.hash());

    // Two versions of one path must be separate entries: removing version 1 below has to leave
    // version 0 with its value 10.
    LfUtil::LRUCacheMap<PreviewKey, int32_t> cache(12);
    cache.put(keyOf(u"/p/a.qm2", 0), 10);
    cache.put(keyOf(u"/p/a.qm2", 1), 11);
    EXPECT_EQ(cache.size(), 2u);
    // A key built again from the same path finds its entry.
    const XpString again = XpString(u"/p/") + XpString(u"a.qm2");
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(cache.get(PreviewKey(BbContentsKey(again), 1)), nullptr);
    EXPECT_EQ(*cache.get(PreviewKey(BbContentsKey(again), 1)), 11);
    EXPECT_TRUE(cache.remove(keyOf(u"/p/a.qm2", 1)));
    EXPECT_FALSE(cache.contains(keyOf(u"/p/a.qm2", 1)));
    ASSERT_NE(cache.get(keyOf(u"/p/a.qm2", 0)), nullptr);
    EXPECT_EQ(*cache.get(keyOf(u"/p/a.qm2", 0)), 10);
}

// Follows one preview through its states in order; each step relies on the slots filled by the
// steps before it.
TEST(Preview, SlotsRectangleAndCompletion)
{
    Preview preview(keyOf(u"/p/a.qm2", 2), 1);
    EXPECT_EQ(preview.getPaneIndex(), 1);
    EXPECT_EQ(preview.getVersion(), 2);
    EXPECT_FALSE(preview.bestImage());
    EXPECT_EQ(preview.getImageRect(), XpRect(0, 0, 0, 0));

    // Only the quick image: no rectangle yet.
    const XpSharedPtr<XpPixmapBase> quick = pixmapOf(64, 48);
    preview.setQuickImage(quick);
    EXPECT_EQ(preview.getImageRect(), XpRect(0, 0, 0, 0));
    EXPECT_EQ(preview.getImageSize(false), XpPoint(0, 0));
    EXPECT_EQ(preview.bestImage().get(), quick.get());

    // The developed image stands for its own extent while no rectangle is stored.
    const XpSharedPtr<XpPixmapBase> developed = pixmapOf(300, 200);
    preview.setDevelopedImage(developed);
    EXPECT_TRUE(preview.hasDevelopedImage());
    EXPECT_EQ(preview.getImageRect(), XpRect(0, 0, 300, 200));
    EXPECT_EQ(preview.getImageSize(false), XpPoint(300, 200));
    EXPECT_EQ(preview.bestImage().get(), quick.get());  // B before A
    // A stored rectangle takes precedence over the extent of the developed image. Its size is the
    // difference of its edges: 610 - 10 = 600 wide and 420 - 20 = 400 high, although the developed
    // image is 300 by 200.
    preview.setImageRect(XpRect(10, 20, 610, 420));
    EXPECT_EQ(preview.getImageRect(), XpRect(10, 20, 610, 420));
    EXPECT_EQ(preview.getImageSize(true), XpPoint(600, 400));

    const XpSharedPtr<XpPixmapBase> third = pixmapOf(8, 8);
    // The third slot wins over both others. It is emptied again below so that the completion check
    // can tell the quick image from the developed one.
    preview.setImageC(third);
    EXPECT_EQ(preview.bestImage().get(), third.get());
    preview.setImageC(XpSharedPtr<XpPixmapBase>());

    // Completion lets the quick image go.
    EXPECT_FALSE(preview.isCompleted());
    // Until here bestImage() gave the quick image. With that slot emptied by completion, the
    // answer falls through to the developed one.
    preview.setCompleted(true);
    EXPECT_TRUE(preview.isCompleted());
    EXPECT_FALSE(preview.getQuickImage());
    EXPECT_EQ(preview.bestImage().get(), developed.get());

    EXPECT_FALSE(preview.isReleased());
    preview.setReleased(true);
    EXPECT_TRUE(preview.isReleased());

    Preview::InformationLines lines{{XpString(u"ISO"), XpString(u"200")}};
    preview.setInformationLines(lines);
    EXPECT_EQ(preview.getInformationLines(), lines);
}

TEST(Preview, SignalsFireTheirLinksWithTheRectangle)
{
    // The links are passed as temporaries, so what they record lives outside them and is reached
    // by pointer. clone() copies that pointer, and every copy therefore writes to the same vector
    // or counter.
    struct Target : public LfLink<XpRect> {
        std::vector<XpRect>* seen;
        explicit Target(std::vector<XpRect>* s) : seen(s) {}
        bool invoke(const XpRect& rect) override
        {
            seen->push_back(rect);
            return true;
        }
        bool isAlive() const override { return true; }
        LfLink<XpRect>* clone() const override { return new Target(*this); }
    };
    struct Count : public LfLink<void> {
        int* count;
        explicit Count(int* c) : count(c) {}
        // The comma operator counts first and then yields true as the result.
        bool invoke() override { return ++*count, true; }
        bool isAlive() const override { return true; }
        LfLink<void>* clone() const override { return new Count(*this); }
    };
    Preview preview(keyOf(u"/p/a.jpg", -1), 0);
    std::vector<XpRect> rects;
    int information = 0, changed = 0, completed = 0;
    preview.addImageRectLink(Target(&rects));
    preview.addInformationChangedLink(Count(&information));
    preview.addDocumentChangedLink(Count(&changed));
    preview.addCompletedLink(Count(&completed));
    preview.fireImageRect(XpRect(0, 0, 256, 256));
    preview.fireInformationChanged();
    preview.fireDocumentChanged();
    preview.fireCompleted();
    // Completion is fired twice on purpose: the signal is not limited to one shot, so the count
    // below is 2 while the others stay at 1.
    preview.fireCompleted();
    EXPECT_EQ(rects, std::vector<XpRect>{XpRect(0, 0, 256, 256)});
    EXPECT_EQ(information, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(completed, 2);
}

TEST(Preview, SlotsAndRectangleCanBeReplacedWhileAnotherThreadCopiesThem)
{
    Preview preview(keyOf(u"/p/a.qm2", 0), 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The rounds mix filled and empty values. Odd rounds set a quick image and even ones clear
        // it; the rectangle is stored only when i is a multiple of 3 and otherwise reset, so the
        // reader also meets the fallback to the developed image's extent.
        for (int32_t i = 1; i <= 300; ++i) {
            preview.setDevelopedImage(pixmapOf(i, i));
            preview.setQuickImage(i % 2 ? pixmapOf(2, 2) : XpSharedPtr<XpPixmapBase>());
            preview.setImageRect(i % 3 ? XpRect() : XpRect(0, 0, i, i));
        }
        stop = true;
    });
    int32_t seen = 0;
    while (!stop) {
        // Holding its own shared pointer keeps the pixmap alive for the reader even when the
        // writer replaces the slot right after this line.
        const XpSharedPtr<XpPixmapBase> best = preview.bestImage();
        const XpRect rect = preview.getImageRect();
        // The copy stays whole while the writer replaces the slot.
        if (best && best->GetPlane(0))
            seen += best->GetPlane(0)->GetWidth() > 0;
        // Holds in every round, because the stored rectangles and the extent of a developed image
        // both start at 0.
        EXPECT_EQ(rect.left, 0);
    }
    writer.join();
    // The last round is i = 300, a multiple of 3, so the stored rectangle is the one that remains.
    // It is read after the join, when no writer is left.
    EXPECT_EQ(preview.getImageRect(), XpRect(0, 0, 300, 300));
    (void)seen;
}

TEST(BfDocumentLoader, DroppingTheLastHolderCancelsWaitsAndClosesOnce)
{
    auto controller = std::make_shared<RecordingController>();
    auto loader = std::make_unique<BfDocumentLoader>(XpString(u"/p/slow.qm2"), controller);
    // Without this wait the loader could be dropped before its open had begun, and the test would
    // not cover a running open. letGo stays false throughout, so only the cancel can end the open
    // early.
    ASSERT_TRUE(eventually([&] { return controller->entered.load(); }));
    EXPECT_FALSE(loader->isDone());
    EXPECT_FALSE(loader->getDocument());

    // Dropping the loader cancels the open; the open returns only once it
    // saw the cancel, so the destructor has joined a thread that was running.
    std::thread dropper([&] { loader.reset(); });
    dropper.join();
    EXPECT_TRUE(controller->sawCancel);
    // Opened meanwhile all the same: closed once, conversions stopped first.
    EXPECT_EQ(controller->calls(), (std::vector<std::string>{"open slow.qm2", "stop", "close raw", "close"}));
}

TEST(BfDocumentLoader, AFinishedOpenKeepsItsDocumentAndAFailedOneClosesNothing)
{
    auto controller = std::make_shared<RecordingController>();
    // Set before the loader exists, so the open returns without waiting.
    controller->letGo = true;
    {
        BfDocumentLoader loader(XpString(u"/p/a.qm2"), controller);
        ASSERT_TRUE(loader.waitUntilDone(xpfixtures::kWaitBudgetMilliseconds));
        EXPECT_TRUE(loader.isDone());
        EXPECT_TRUE(loader.getDocument());
        EXPECT_EQ(loader.getResult(), XP_OK);
        EXPECT_FALSE(controller->sawCancel);
    }
    // Checked after the inner scope, since it is the loader's destructor that stops the
    // conversions and closes the document.
    EXPECT_EQ(controller->calls(), (std::vector<std::string>{"open a.qm2", "stop", "close raw", "close"}));

    auto failing = std::make_shared<RecordingController>();
    failing->letGo = true;
    failing->failOpen = true;
    {
        BfDocumentLoader loader(XpString(u"/p/broken.qm2"), failing);
        ASSERT_TRUE(loader.waitUntilDone(xpfixtures::kWaitBudgetMilliseconds));
        EXPECT_FALSE(loader.getDocument());
        EXPECT_EQ(loader.getResult(), XP_E_FILE_DATA);
    }
    // The open gave no document, so neither a stop nor a close may follow.
    EXPECT_EQ(failing->calls(), std::vector<std::string>{"open broken.qm2"});
}

TEST(BfDocumentLoader, APreviewStartsAndResetsItsLoaderForItsPath)
{
    auto controller = std::make_shared<RecordingController>();
    controller->letGo = true;
    Preview preview(keyOf(u"/p/c.qm2", -1), 0);
    EXPECT_EQ(preview.getPath(), XpString(u"/p/c.qm2"));  // no workspace: the key's own path
    EXPECT_FALSE(preview.getLoader());
    preview.startLoader(controller);
    // This second holder outlives resetLoader() below. The preview gives up only its own share, so
    // the loader is not destroyed there and no stop or close is recorded yet.
    const XpSharedPtr<BfDocumentLoader> loader = preview.getLoader();
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->getPath(), XpString(u"/p/c.qm2"));
    ASSERT_TRUE(loader->waitUntilDone(xpfixtures::kWaitBudgetMilliseconds));
    preview.resetLoader();
    EXPECT_FALSE(preview.getLoader());
    EXPECT_EQ(controller->calls(), std::vector<std::string>{"open c.qm2"});  // still held here
}

// With the real framework: the token reaches the engine through the
// document controller's open.
class BfDocumentLoaderFramework : public pellora_test::PlFrameworkFixture {
protected:
    // Writes a small 256 by 192 raw file into the fixture's temporary folder and returns its path.
    // A writer error is reported with its text, but the path is returned all the same.
    XpString writeQm2(const std::string& name)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Qm2;
        options.modelCode = 1;
        options.width = 256;
        options.height = 192;
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(file.error.empty()) << file.error;
        return temp.WriteBytes(name, file.bytes);
    }
};

TEST_F(BfDocumentLoaderFramework, ACancelledTokenEndsTheRealOpenAndAnotherOpenCompletes)
{
    const XpString path = writeQm2("cancel.qm2");
    const std::filesystem::path folderBefore = std::filesystem::current_path();

    auto cancelled = std::make_shared<vize_moriva::RawCancelToken>();
    // Cancelled before the open starts, so the outcome does not depend on timing.
    cancelled->cancel();
    BfDocumentOpenOptions options;
    options.cancelToken = cancelled;
    // Starts as success, so the cancelled code checked below can only have come from the open.
    XpResult result = XP_OK;
    EXPECT_FALSE(getBfDocumentController()->openDocument(path, &result, nullptr, options));
    EXPECT_EQ(result, XP_E_FILE_CANCELLED);

    // A loader whose open completes in the same process.
    {
        BfDocumentLoader loader(path);
        ASSERT_TRUE(loader.waitUntilDone(xpfixtures::kWaitBudgetMilliseconds));
        EXPECT_EQ(loader.getResult(), XP_OK);
        // Declared after the loader, this handle is released before the loader is destroyed, and
        // the count checked after the scope sees no holder left from the test.
        const XpSharedPtr<BfDocument> document = loader.getDocument();
        ASSERT_TRUE(document);
        EXPECT_TRUE(BfDocumentController::isDocumentLoaded(document));
        EXPECT_EQ(getBfDocumentManager()->documentCount(), 1);
    }
    // Its destruction closed it.
    EXPECT_EQ(getBfDocumentManager()->documentCount(), 0);
    // Cancelling went through the token alone: no marker file anywhere.
    EXPECT_FALSE(std::filesystem::exists(folderBefore / vize_moriva::RawImageFile::kAbortMarkerName));
}

TEST_F(BfDocumentLoaderFramework, ALoaderCancelledWhileOpeningLeavesNoDocument)
{
    const XpString path = writeQm2("dropped.qm2");
    auto loader = std::make_unique<BfDocumentLoader>(path);
    // The cancel races with the open that has just started, so both endings are accepted; a
    // missing document must, however, be explained by the cancel and not by another error.
    loader->cancel();
    ASSERT_TRUE(loader->waitUntilDone(xpfixtures::kWaitBudgetMilliseconds));
    // Either the engine saw the cancel, or the open had passed its last check.
    if (!loader->getDocument()) {
        EXPECT_EQ(loader->getResult(), XP_E_FILE_CANCELLED);
    }
    // Whichever way the race went, destroying the loader must leave the manager with no document.
    loader.reset();
    EXPECT_EQ(getBfDocumentManager()->documentCount(), 0);
}

// The workspace record behind a key.
TEST(PreviewWorkspace, AnswersTheRecordItsImageSizeAndTheVersion)
{
    xpfixtures::XpTempDir resources("PlResources");
    xpfixtures::XpTempDir files("PreviewFiles");
    ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
    PlDatabaseAccessor* accessor = PlApplication::getInstance()->getDatabaseAccessor();
    const XpString path = files.WriteBytes("a.jpg", browsertest::jpegOf(48, 32, 30, 90, 200));
    ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
    const XpSharedPtr<browser::BbContents> record = accessor->findContents(PlDatabaseAccessor::makeKey(path));
    ASSERT_TRUE(record);
    // Deliberately unlike the file's real 48 by 32 pixels, so the size answered below can be
    // traced to the record.
    record->setImageSize(4000, 3000);

    Preview preview(PreviewKey(PlDatabaseAccessor::makeKey(path), 1), 0);
    EXPECT_EQ(preview.getPath(), path);
    EXPECT_EQ(preview.getContents().get(), record.get());
    const PreviewContents shown = preview.getPreviewContents();
    EXPECT_EQ(shown.contents.get(), record.get());
    EXPECT_EQ(shown.versionIndex, 1);
    // With no image or rectangle set, true lets the size fall back to the workspace record, while
    // false counts only what the preview itself holds and gives 0 by 0.
    EXPECT_EQ(preview.getImageSize(true), XpPoint(4000, 3000));
    EXPECT_EQ(preview.getImageSize(false), XpPoint(0, 0));

    // A key the workspace does not hold.
    Preview stranger(keyOf(u"/nowhere/b.jpg", -1), 0);
    EXPECT_FALSE(stranger.getContents());
    EXPECT_FALSE(stranger.getPreviewContents().contents);
    EXPECT_EQ(stranger.getImageSize(true), XpPoint(0, 0));
    // The application is reached through a global instance, so it is taken down here to keep its
    // workspace out of later tests.
    pellora::destroyPlApplication();
}

} // namespace preview_test
