/*
 * Runs the document controller inside a real application and checks opening, closing, undo,
 * display conversions, histograms and the full-size development used by writers. The application
 * delivers its notifications to Window, which may be called from another thread, answers prompts
 * and stores what it gets under a lock. A test acts, waits for a notification or for the end of a
 * transaction, and then looks at the notifications taken out and at the state of the document.
 * Opening a file through the helpers already removes the notifications of the opening, so later
 * waits start with a mostly empty list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BfTestFiles.h"
#include "BfTestWait.h"
#include "base/XpRegistry.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfCommand.h"
#include "framework/BfConvertManager.h"
#include "framework/BfConvertRequest.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"
#include "framework/convert/BfChainPixmaps.h"
#include "framework/convert/BfConvertTaskComposite.h"
#include "framework/IBfDocumentViewServices.h"
#include "XpTestPaths.h"

namespace bf_document_controller_test {

namespace {

// The window side: answers every prompt with OK and records what reaches it.
class Window {
public:
    // Static because the application takes a plain function together with a context pointer, which
    // leads back to the window object.
    static bool handle(XpSharedPtr<BfNotification> notification, void* context)
    {
        Window* window = static_cast<Window*>(context);
        // A synchronous notification has a sender waiting for its result. Answering it here lets
        // that sender go on without a user.
        if (notification->isSynchronous())
            notification->setResult(bfPromptOk);
        // Guards m_seen against the test thread, which takes the list out while further
        // notifications may arrive.
        std::lock_guard<std::mutex> guard(window->m_lock);
        window->m_seen.push_back(notification);
        window->m_changed.notify_all();
        return true;
    }

    // Waits (at most the tests' wait budget) until a notification with the code has
    // arrived; answers every one seen so far and starts afresh.
    std::vector<XpSharedPtr<BfNotification>> takeUntil(int32_t code, int32_t type = bfNotificationTypeInternal)
    {
        // The condition is tested before the first wait, so a notification that is already there
        // returns at once. While waiting the lock is released, otherwise handle could not add
        // anything.
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, xpfixtures::kWaitBudget, [&] {
            for (const auto& n : m_seen)
                if (n->getCode() == code && n->getType() == type)
                    return true;
            return false;
        });
        // Everything seen is taken, including what came before or just after the notification
        // waited for. When the wait runs out, the list is returned all the same, so it is up to
        // the caller to check that the notification is in it.
        std::vector<XpSharedPtr<BfNotification>> seen;
        seen.swap(m_seen);
        return seen;
    }

    // What has arrived so far, taken without waiting.
    std::vector<XpSharedPtr<BfNotification>> takeSeen()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<XpSharedPtr<BfNotification>> seen;
        seen.swap(m_seen);
        return seen;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock. The shared pointers keep the notifications alive after their sender has
    // let them go.
    std::vector<XpSharedPtr<BfNotification>> m_seen;
};

// Picks out the internal notifications of one document, compared by address, and keeps their order
// of arrival.
std::vector<int32_t> codesOf(const std::vector<XpSharedPtr<BfNotification>>& seen, const BfDocument* document)
{
    std::vector<int32_t> codes;
    for (const auto& n : seen)
        if (n->getDocument().get() == document && n->getType() == bfNotificationTypeInternal)
            codes.push_back(n->getCode());
    return codes;
}

// The last notification of the code and type seen; null when none.
const BfNotification* lastOf(const std::vector<XpSharedPtr<BfNotification>>& seen, int32_t code, int32_t type)
{
    // Searches from the newest backwards. The pointer returned is owned by the list passed in and
    // is valid only as long as that list.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
        if ((*it)->getCode() == code && (*it)->getType() == type)
            return it->get();
    return nullptr;
}

// Writes down its undo and redo calls. Executing is not logged, so the log stays empty until the
// history is walked. The log is held by reference and has to be there for as long as commands are
// undone or redone.
class LoggedCommand final : public BfCommand {
public:
    LoggedCommand(XpSharedPtr<BfDocument> document, std::vector<std::string>& log)
        : BfCommand(std::move(document)), m_log(log)
    {
    }
    int32_t getId() const override { return 10011; }
    XpResult execute() override { return XP_OK; }
    XpResult undo() override { return note("undo"); }
    XpResult redo() override { return note("redo"); }
    XpResult merge(XpSharedPtr<BfCommand>) override { return XP_E_FAIL; }

private:
    XpResult note(const char* what)
    {
        m_log.push_back(what);
        return XP_OK;
    }
    std::vector<std::string>& m_log;
};

class BfDocumentControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the application is created, so that it finds the test's own registry
        // from the start.
        XpRegistry::SetStoreFolder(registryFolder.path());
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(BF_TEST_RESOURCE_DIR);
        start.notificationHandler = &Window::handle;
        start.context = &window;
        application = bfCreateApplication(start);
        controller = application->getDocumentController();
        documents = application->getDocumentManager();
    }
    void TearDown() override
    {
        // Closes the documents still open.
        bfDestroyApplication();
        // Changed only after the application has gone, which may still use the registry while it
        // closes.
        XpRegistry::SetStoreFolder(XpString());
    }

    XpString writeJpeg(const std::string& name, int width, int height)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.pixel = xpfixtures::Flat(250, 20, 10);
        const std::vector<uint8_t> bytes = xpfixtures::MakeJpeg(recipe);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when the path is returned.
        std::ofstream(folder.file(name).ToUtf8(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return folder.file(name);
    }

    XpSharedPtr<BfDocument> openJpeg(const std::string& name, int width, int height)
    {
        XpResult result = XP_E_FAIL;
        XpSharedPtr<BfDocument> document = controller->openDocument(writeJpeg(name, width, height), &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        // Waits for the first-open note, which follows the reading, and discards what has arrived
        // up to then. Tests can then wait for their own notifications without meeting those of the
        // opening.
        window.takeUntil(bfOperationDocumentRead, bfNotificationTypeInformation);
        return document;
    }

    XpSharedPtr<BfDocument> openRaw(const std::string& name, uint32_t width, uint32_t height)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Vzk;
        options.modelCode = 259;
        options.width = width;
        options.height = height;
        EXPECT_EQ(xpfixtures::WriteRawFileTo(options, folder.file(name).ToUtf8()), "");
        XpResult result = XP_E_FAIL;
        XpSharedPtr<BfDocument> document = controller->openDocument(folder.file(name), &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        // A RAW file has no first-open note (only JPEG and TIFF files do): the
        // read's own end is what sets its notifications aside.
        window.takeUntil(bfNotificationDocumentRead);
        return document;
    }

    // The pixels of a pixmap row by row, without the rows' padding.
    static std::vector<uint8_t> pixelsOf(const BfPixmap& pixmap)
    {
        std::vector<uint8_t> out;
        // Covers a pixmap without pixels as well as one without a plane; both give an empty
        // vector, so callers have to check for emptiness before they compare.
        const XpPlaneBase* plane = pixmap.pixels() ? pixmap.pixels()->GetPlane(0) : nullptr;
        if (!plane || !plane->GetData())
            return out;
        // Only the visible part of a row, without its padding: 600 pixels of 24 bits are 1800
        // bytes, however large the stride is. Two pixmaps with different strides can then be
        // compared byte by byte.
        const size_t rowBytes = static_cast<size_t>(plane->GetWidth()) * plane->GetBitsPerPixel() / 8;
        for (int32_t y = 0; y < plane->GetHeight(); ++y) {
            // Widened before the multiplication, so the offset of a late row in a large picture
            // does not overflow 32 bits.
            const uint8_t* row = plane->GetData() + static_cast<ptrdiff_t>(y) * plane->GetStride();
            out.insert(out.end(), row, row + rowBytes);
        }
        return out;
    }

    // The levels and priorities of a conversion's tasks, in its order.
    static std::vector<std::pair<int32_t, int32_t>> levelsAndPriorities(const XpSharedPtr<BfTransaction>& t)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < t->objectCount(); ++i) {
            const auto task = xpDynamicPointerCast<BfConvertTaskComposite>(t->objectAt(i));
            // The last step of a composite task writes the pixmap the conversion was asked for, so
            // its tile tells the level. This needs a composite task with at least one step.
            const auto tile = task->subTaskAt(task->subTaskCount() - 1)->destinationTile();
            // The tile refers to its pixmap weakly. The pixmap must still be held elsewhere, here
            // by the document's image.
            out.emplace_back(tile->pixmap().lock()->level(), task->getPriority());
        }
        return out;
    }

    BfTestFolder registryFolder;
    BfTestFolder folder;
    // Destroyed before the two folders but after TearDown has ended the application, which holds
    // its address as the context.
    Window window; // outlives the application
    BfApplication* application = nullptr;
    BfDocumentController* controller = nullptr;
    BfDocumentManager* documents = nullptr;
};

TEST_F(BfDocumentControllerTest, AnUnsupportedFileIsReportedAndWaitedFor)
{
    // Starts as XP_OK here, the opposite of the other tests, because this time a failure has to be
    // stored.
    XpResult result = XP_OK;
    EXPECT_FALSE(controller->openDocument(u"/photos/d.png", &result, nullptr));
    EXPECT_EQ(result, XP_E_FILE_OPEN_FAILED);
    const auto seen = window.takeUntil(bfOperationDocumentRead, bfNotificationTypeError);
    const auto* prompt = dynamic_cast<const BfNotificationWithPrompt*>(
        lastOf(seen, bfOperationDocumentRead, bfNotificationTypeError));
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->isAnswered()); // the opening waited for it
    const XpString expected = bfFormatString(u"Errors/DocumentRead/NonSupportedFile", XpString(u"d.png"));
    EXPECT_FALSE(expected.IsEmpty());
    EXPECT_EQ(prompt->getMessage(), expected);
    // The refused file must not leave a document behind in the manager.
    EXPECT_EQ(documents->documentCount(), 0);

    // A document without a reader cannot be read.
    const XpSharedPtr<BfDocument> readerless(new BfDocument(BfDocument::kKindJpeg));
    EXPECT_EQ(controller->startReading(readerless), XP_E_FILE_OPEN_FAILED);
}

// Opens a good JPEG and checks the note that follows it, then a broken one, which must not disturb
// the document already open.
TEST_F(BfDocumentControllerTest, AJpegIsReadAndFollowedByItsFirstOpenNote)
{
    XpResult result = XP_E_FAIL;
    const XpSharedPtr<BfDocument> document = controller->openDocument(writeJpeg("a.jpg", 64, 16), &result, nullptr);
    ASSERT_TRUE(document);
    EXPECT_EQ(result, XP_OK);
    // Already true when openDocument returns, without waiting for any notification.
    EXPECT_TRUE(document->isLoaded());
    EXPECT_EQ(documents->currentDocument(), document);
    const auto seen = window.takeUntil(bfOperationDocumentRead, bfNotificationTypeInformation);
    const auto* note = dynamic_cast<const BfNotificationWithPrompt*>(
        lastOf(seen, bfOperationDocumentRead, bfNotificationTypeInformation));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->getMessage(), bfGetString(u"Messages/DocumentRead/OpenJPEGFileAtFirst"));
    EXPECT_EQ(note->getCheckBoxText(), bfGetString(u"Messages/NotDisplayedAgain"));
    // The key under which the note can be switched off is the last part of its message key.
    EXPECT_EQ(note->getSuppressKey(), XpString(u"OpenJPEGFileAtFirst"));

    // A file that does not read leaves nothing open.
    std::ofstream(folder.file("broken.jpg").ToUtf8()) << "not a picture";
    EXPECT_FALSE(controller->openDocument(folder.file("broken.jpg"), &result, nullptr));
    EXPECT_NE(result, XP_OK);
    // The one left is a.jpg; the document for the broken file has been taken away again.
    EXPECT_EQ(documents->documentCount(), 1);
}

TEST_F(BfDocumentControllerTest, ClosingTheCurrentDocumentMakesThePreviousOneCurrent)
{
    // Documents made directly in the manager, without a file. c is made last and is the current
    // one when it is closed, so b, made just before it, has to follow.
    const XpSharedPtr<BfDocument> a = documents->createDocument(2, true);
    const XpSharedPtr<BfDocument> b = documents->createDocument(2, true);
    const XpSharedPtr<BfDocument> c = documents->createDocument(2, true);
    // Only c is marked loaded, so that the check after closing can see the mark being removed.
    c->setLoaded(true);

    EXPECT_EQ(controller->closeDocument(c), XP_OK);
    // Waits for the change of the current document, which comes after the news of the closing, so
    // one call collects both.
    auto seen = window.takeUntil(bfNotificationCurrentDocument);
    EXPECT_EQ(codesOf(seen, c.get()), std::vector<int32_t>{bfNotificationDocumentClosed});
    EXPECT_EQ(codesOf(seen, b.get()), std::vector<int32_t>{bfNotificationCurrentDocument});
    EXPECT_FALSE(c->isLoaded());
    EXPECT_EQ(documents->currentDocument(), b);

    EXPECT_EQ(controller->closeDocument(a), XP_OK);
    seen = window.takeUntil(bfNotificationDocumentClosed);
    EXPECT_EQ(codesOf(seen, a.get()), std::vector<int32_t>{bfNotificationDocumentClosed});
    // Closing a document that is not current leaves b current, and nothing is announced for b.
    EXPECT_TRUE(codesOf(seen, b.get()).empty());
    EXPECT_EQ(documents->documentCount(), 1);

    // Activating a window makes its document current.
    const XpSharedPtr<BfDocument> d = documents->createDocument(2, false);
    EXPECT_EQ(controller->setCurrentDocument(d), XP_OK);
    EXPECT_EQ(documents->currentDocument(), d);
    seen = window.takeUntil(bfNotificationCurrentDocument);
    EXPECT_EQ(codesOf(seen, d.get()), std::vector<int32_t>{bfNotificationCurrentDocument});
}

TEST_F(BfDocumentControllerTest, ClosingDeletesTheFileAVzkWasConvertedInto)
{
    const XpSharedPtr<BfDocument> document = documents->createDocument(1, true);
    document->setPath(folder.file("IMG0001.VZK"));
    // Without a separate read path there is no converted file to delete, and the call says so with
    // XP_E_FILE_STATE.
    EXPECT_EQ(controller->deleteConvertedFile(document), XP_E_FILE_STATE);
    std::ofstream(folder.file("IMG000100000000.QM2").ToUtf8()) << "x";
    // The document is now read from a file with another name than its own, which is what marks
    // that file as converted and due for deletion.
    document->setReadPath(folder.file("IMG000100000000.QM2"));
    EXPECT_EQ(controller->closeDocument(document), XP_OK);
    // A file that cannot be opened for reading is taken as deleted; it was written a few lines
    // above.
    EXPECT_FALSE(std::ifstream(folder.file("IMG000100000000.QM2").ToUtf8()).good());
    EXPECT_EQ(controller->deleteConvertedFile(XpSharedPtr<BfDocument>()), XP_E_FILE_STATE);
}

// An owner lets a RAW document go while somebody else still converts it
// (a print renders the document a preview opened): the file closes as one
// operation, after the conversion running then, with the pixmaps that show
// its planes, and the borrower's requests after it start nothing.
TEST_F(BfDocumentControllerTest, ClosingARawFileWaitsForItsConversionsAndRefusesLaterOnes)
{
    const XpSharedPtr<BfDocument> document = openRaw("borrowed.VZK", 600, 420);
    ASSERT_TRUE(document);
    // Proves that the file is open at this point, so that the width of 0 after closing means
    // something.
    ASSERT_GT(document->rawFile()->width(), 0);
    BfConvertRequest request;
    request.visibleRect = XpRect(0, 0, 600, 420);
    // Every request withdraws the conversion before it, so the loop below keeps starting new
    // transactions instead of getting the running one back.
    request.cancelRunning = true;
    std::vector<XpSharedPtr<BfTransaction>> started;
    started.push_back(controller->requestConversion(document, &request, false));
    ASSERT_TRUE(started.back());

    // The borrower asks again and again, each time for pixmaps made afresh
    // over the file's planes, while the owner closes on its own thread.
    std::atomic<bool> closing{false};
    // Written by the closing thread and read by the loop below, hence atomic.
    std::atomic<bool> closed{false};
    std::thread owner([&] {
        // Set before the call and closed after it, so the loop can tell a request made during the
        // closing from one made before.
        closing = true;
        EXPECT_EQ(controller->closeRawFile(document), XP_OK);
        closed = true;
    });
    int32_t askedWhileClosing = 0;
    // The loop alternates between these two. In round 0 it removes the display pixmaps and asks
    // for RGB, in round 1 it removes RGB and asks for display, so the type asked for was removed
    // one round earlier and must be made again.
    const int32_t types[2] = {BfPixmap::kTypeDisplay, BfPixmap::kTypeRgb8};
    for (int32_t i = 0; !closed; ++i) {
        {
            // The braces release the write lock before the request. Held any longer, it would
            // stand in the way of the request and of the thread that closes the file.
            BfDocumentWriteLock write(*document);
            document->image(0).removePixmapType(types[i % 2]);
        }
        request.pixmapType = types[(i + 1) % 2];
        // Null as soon as the file refuses conversions, so only transactions that really started
        // are kept for the check at the end.
        if (const XpSharedPtr<BfTransaction> t = controller->requestConversion(document, &request, false))
            started.push_back(t);
        askedWhileClosing += closing ? 1 : 0;
    }
    // Joined before the state is examined, so nothing below runs beside the closing.
    owner.join();
    // At least one request has to fall into the time of the closing, otherwise the test would not
    // have tried the overlap at all.
    EXPECT_GT(askedWhileClosing, 0);

    EXPECT_FALSE(document->isLoaded());
    // The raw file object is still there after closing; only its content is gone, which shows as a
    // width of 0.
    EXPECT_EQ(document->rawFile()->width(), 0) << "closed";
    // No pixmap of either type may remain at any level, since these pixmaps show planes that
    // belong to the closed file.
    for (const int32_t type : types)
        for (int32_t level = 0; level <= BfImage::kLevelFull; ++level)
            EXPECT_FALSE(document->image(0).pixmap(type, level)) << type << " " << level;
    for (const XpSharedPtr<BfTransaction>& t : started)
        EXPECT_TRUE(t->isFinished()) << "withdrawn and waited for, never left on a closed file";
    EXPECT_FALSE(controller->requestConversion(document, &request, false));
    EXPECT_FALSE(controller->developFullSize(document, BfPixmap::kTypeRgb8, 1));
    // The owner's close of the document follows; a JPEG has no RAW file.
    EXPECT_EQ(controller->closeDocument(document), XP_OK);
    EXPECT_FALSE(documents->findDocument(document->filePath()));
    const XpSharedPtr<BfDocument> jpeg = openJpeg("plain.jpg", 64, 48);
    ASSERT_TRUE(jpeg);
    // A document without a RAW file answers XP_OK and stays loaded; the call is no error, it just
    // has nothing to close.
    EXPECT_EQ(controller->closeRawFile(jpeg), XP_OK);
    EXPECT_TRUE(jpeg->isLoaded());
}

TEST_F(BfDocumentControllerTest, UndoStepsStopAtTheHistorysDepth)
{
    const XpSharedPtr<BfDocument> document = documents->createDocument(2, true);
    std::vector<std::string> log;
    // Three executed commands give an undo depth of 3. The log is still empty afterwards, because
    // executing is not logged.
    for (int i = 0; i < 3; ++i)
        document->commandProcessor().execute(XpSharedPtr<BfCommand>(new LoggedCommand(document, log)));
    EXPECT_EQ(controller->undoSteps(document, 5), XP_OK);
    EXPECT_TRUE(log.empty()); // not loaded: nothing happens
    document->setLoaded(true);
    // Asks for 5 steps with 3 available: the three are undone, and running out of steps is not an
    // error.
    EXPECT_EQ(controller->undoSteps(document, 5), XP_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"undo", "undo", "undo"}));
    EXPECT_EQ(controller->redoSteps(document, 1), XP_OK);
    EXPECT_EQ(log.back(), "redo");
    // All three were undone and one was redone, which leaves one command to undo.
    EXPECT_EQ(document->commandHistory().undoCount(), 1);
}

TEST_F(BfDocumentControllerTest, FinishedTilesBecomeOneUpdateRectanglePerLevel)
{
    const XpSharedPtr<BfDocument> document = documents->createDocument(2, true);
    document->setLoaded(true);
    const XpSharedPtr<BfPixmap> display = createPixmap(BfPixmap::kTypeDisplay);
    // The chain's intermediate pixmap. It gets the same level as the display pixmap, so only its
    // type can keep its tile out of the update rectangle.
    const XpSharedPtr<BfPixmap> engine = createPixmap(BfPixmap::kTypeEngine);
    ASSERT_EQ(display->allocate(512, 256), XP_OK);
    document->image(0).setPixmap(display, 3);
    engine->setLevel(3);
    XpSharedPtr<BfConvertTaskComposite> composite(new BfConvertTaskComposite(document));
    // Builds a step that could never run, without converter and source tile. The controller's
    // handling of a finished task is tested here, and it needs only the destination.
    const auto step = [&](const XpSharedPtr<BfPixmap>& pixmap, const XpRect& rect) {
        return XpSharedPtr<BfConvertTask>(new BfConvertTask(document, XpSharedPtr<BfConverter>(),
                                                            XpSharedPtr<BfTile>(), XpSharedPtr<BfTile>(new BfTile(pixmap, rect))));
    };
    composite->addSubTask(step(engine, XpRect(0, 0, 256, 256)));
    composite->addSubTask(step(display, XpRect(0, 0, 256, 256)));
    // Joined with the tile before it: columns 0 to 256 and 256 to 512 become one rectangle of 512
    // x 256.
    composite->addSubTask(step(display, XpRect(256, 0, 512, 256)));
    // Posted by hand in place of a finished conversion; the controller answers it by posting the
    // update rectangle.
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationTaskConverted, composite, false, false)));
    auto seen = window.takeUntil(bfNotificationUpdateRect);
    std::vector<const BfUpdateRect*> rects;
    for (const auto& n : seen)
        if (n->getCode() == bfNotificationUpdateRect)
            rects.push_back(dynamic_cast<const BfUpdateRect*>(n->getData().get()));
    ASSERT_EQ(rects.size(), 1u);
    ASSERT_TRUE(rects[0]);
    EXPECT_EQ(rects[0]->level(), 3);
    EXPECT_EQ(rects[0]->rect(), XpRect(0, 0, 512, 256));
    // Equal to the rectangle itself because level 3 is the full size, so nothing has to be scaled.
    EXPECT_EQ(rects[0]->rectAtFullSize(), XpRect(0, 0, 512, 256));

    // The end of a conversion shows 100 %, with or without a conversion.
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationConversionFinished, XpSharedPtr<BfObject>(), false, true)));
    // Progress uses the same code as the update rectangles, so only the type tells the two apart.
    seen = window.takeUntil(bfNotificationUpdateRect, bfNotificationTypeProgress);
    const auto* progress = dynamic_cast<const BfNotificationProgress*>(
        lastOf(seen, bfNotificationUpdateRect, bfNotificationTypeProgress));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->getPercent(), 100);
}

TEST_F(BfDocumentControllerTest, ConversionsRunTheSmallLevelsFirst)
{
    // Small enough to be converted at levels 0, 1 and 3 only; level 2 is not made for this size.
    const XpSharedPtr<BfDocument> document = openJpeg("small.jpg", 200, 16);
    ASSERT_TRUE(document);
    BfConvertRequest request;
    request.pixmapType = BfPixmap::kTypeDisplay;
    request.visibleRect = XpRect(0, 0, 200, 16);
    const XpSharedPtr<BfTransaction> conversion = controller->requestConversion(document, &request, false);
    ASSERT_TRUE(conversion);
    // JPEG documents go before RAW ones: 10000 above.
    EXPECT_EQ(levelsAndPriorities(conversion),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 50003}, {1, 40002}, {3, 20001}}));
    // Waited for so that the second request below really finds everything done, and not a
    // conversion still running.
    ASSERT_TRUE(bfEventually([&] { return conversion->isFinished(); }));
    window.takeUntil(bfNotificationUpdateRect, bfNotificationTypeProgress);
    EXPECT_TRUE(document->image(0).pixmap(BfPixmap::kTypeDisplay, 3)->tiles().allDone());

    // Everything is done: nothing is built.
    EXPECT_FALSE(controller->requestConversion(document, &request, false));

    // Only level 0 and the level asked for.
    const XpSharedPtr<BfDocument> single = openJpeg("single.jpg", 200, 16);
    // The other fields of the request stay as they were, so the missing level 1 comes from this
    // flag alone.
    request.singleLevel = true;
    const XpSharedPtr<BfTransaction> two = controller->requestConversion(single, &request, false);
    ASSERT_TRUE(two);
    const auto levels = levelsAndPriorities(two);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].first, 0);
    EXPECT_EQ(levels[1].first, 3);
    ASSERT_TRUE(bfEventually([&] { return two->isFinished(); }));
}

TEST_F(BfDocumentControllerTest, ARunningConversionIsReprioritisedAndCanBeWithdrawn)
{
    const XpSharedPtr<BfDocument> document = openJpeg("busy.jpg", 1280, 24);
    ASSERT_TRUE(document);
    // A convert manager of one worker, held by a task until the test lets go.
    BfConvertManager workers(1, application->getTransactionManager());
    // A second controller over the same documents but with its own workers, so the tasks it queues
    // cannot be taken by the workers of the application.
    BfDocumentController own(documents, &workers, application->getTransactionManager());
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    // A converter that blocks the only worker for as long as the body given to it lasts.
    class Holder final : public BfConverter {
    public:
        std::function<void()> body;
        XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile>, XpSharedPtr<BfTile>) override
        {
            body();
            return XP_OK;
        }
    };
    XpSharedPtr<Holder> holder(new Holder);
    // Reports that the worker has arrived and then waits. The wait gives up the lock, so the test
    // thread can see holding and later set release.
    holder->body = [&] {
        std::unique_lock<std::mutex> guard(lock);
        holding = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
    };
    workers.addTask(XpSharedPtr<BfConvertTask>(
        new BfConvertTask(document, holder, XpSharedPtr<BfTile>(), XpSharedPtr<BfTile>())));
    {
        // From here on the single worker is busy, so tasks queued below stay in the queue and
        // their number can be compared.
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return holding; });
    }

    BfConvertRequest request;
    request.visibleRect = XpRect(0, 0, 256, 24);
    const XpSharedPtr<BfTransaction> first = own.requestConversion(document, &request, false);
    ASSERT_TRUE(first);
    // Nothing can leave the queue now, so any change in this number would come from the second
    // request.
    const int32_t queued = workers.queuedTaskCount();
    EXPECT_GT(queued, 3);
    // Moves the visible part from the left end to the right end, columns 1024 to 1280, while the
    // conversion is still waiting.
    request.visibleRect = XpRect(1024, 0, 1280, 24);
    // The same transaction comes back and no task is added: the tasks waiting are kept and no
    // second conversion is built.
    EXPECT_EQ(own.requestConversion(document, &request, false), first);
    EXPECT_EQ(workers.queuedTaskCount(), queued);

    // Returns while the worker is still held, so this form of withdrawing does not wait for the
    // conversion to end.
    own.cancelConversion(document, 0, false);
    EXPECT_FALSE(document->image(0).conversionTransaction());
    {
        // Both the flag and the notification are made under the lock, so the worker cannot miss
        // them between testing the flag and going to sleep.
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(bfEventually([&] { return first->isFinished(); }));
    // Withdrawn: drained without converting.
    EXPECT_FALSE(document->image(0).pixmap(BfPixmap::kTypeDisplay, 3)->tiles().allDone());
}

// First lets a display conversion finish, then selects an area and expects one histogram task and
// two notifications whose order is left open.
TEST_F(BfDocumentControllerTest, ASelectionStartsItsHistogram)
{
    const XpSharedPtr<BfDocument> document = openJpeg("sel.jpg", 1280, 24);
    ASSERT_TRUE(document);
    BfConvertRequest request;
    request.visibleRect = XpRect(0, 0, 1280, 24);
    const XpSharedPtr<BfTransaction> conversion = controller->requestConversion(document, &request, false);
    ASSERT_TRUE(conversion);
    ASSERT_TRUE(bfEventually([&] { return conversion->isFinished(); }));
    // Clears away the news of the conversion, so that what is taken below belongs to the
    // selection.
    window.takeUntil(bfNotificationConversionFinished);

    EXPECT_EQ(controller->setSelection(document, 0, XpRect(100, 2, 300, 20)), XP_OK);
    const XpSharedPtr<BfTransaction> histogram = document->image(0).selectionHistogramTransaction();
    ASSERT_TRUE(histogram);
    ASSERT_EQ(histogram->objectCount(), 1);
    // Above the 20001 of the full-size display level of a JPEG and below the 40002 of its level 1.
    EXPECT_EQ(histogram->objectAt(0)->getPriority(), 30001);
    // The histogram may end before the selection's news is out.
    std::vector<int32_t> codes = codesOf(window.takeUntil(bfNotificationSelectedAreaHistogram), document.get());
    // The first wait may already have taken both. Only if the change of selection is not among
    // them is a second wait made; waiting without this check would use up the whole time budget
    // for news already taken.
    if (std::find(codes.begin(), codes.end(), bfNotificationSelectionChanged) == codes.end()) {
        const std::vector<int32_t> later = codesOf(window.takeUntil(bfNotificationSelectionChanged), document.get());
        codes.insert(codes.end(), later.begin(), later.end());
    }
    EXPECT_NE(std::find(codes.begin(), codes.end(), bfNotificationSelectionChanged), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), bfNotificationSelectedAreaHistogram), codes.end());
    EXPECT_TRUE(document->selection().isActiveOn(0));
}

} // namespace

// Starts a display conversion and a development for a writer together, and checks that the writer
// gets a transaction of its own and a finished pixmap.
TEST_F(BfDocumentControllerTest, AWriterWaitsForADevelopmentOfItsOwn)
{
    const XpSharedPtr<BfDocument> document = openJpeg("save.jpg", 1280, 24);
    ASSERT_TRUE(document);
    // The application hands the controller to the writers.
    EXPECT_EQ(bfFullSizeDevelopment(), controller->writerDevelopment());

    BfConvertRequest display;
    display.visibleRect = XpRect(0, 0, 1280, 24);
    const XpSharedPtr<BfTransaction> shown = controller->requestConversion(document, &display, false);
    ASSERT_TRUE(shown);
    // Whatever the display does meanwhile, the writer gets a conversion of
    // its own, into its pixmap type, and every tile of it is done when it
    // ends.
    const XpSharedPtr<BfTransaction> own =
        bfFullSizeDevelopment()->developFullSize(document, BfPixmap::kTypeRgb8, 1);
    ASSERT_TRUE(own);
    // requestConversion hands back a conversion that is already running; a writer's development
    // must not, because its end has to mean that the writer's own pixmap is done.
    EXPECT_NE(own, shown);
    ASSERT_TRUE(bfEventually([&] { return own->isFinished() && shown->isFinished(); }));
    EXPECT_EQ(own->getResult(), XP_OK);
    const XpSharedPtr<BfPixmap> written = document->image(0).pixmap(BfPixmap::kTypeRgb8, 3);
    ASSERT_TRUE(written);
    // A finished transaction alone would not be enough, since a withdrawn one finishes too. Every
    // tile must really have been converted.
    EXPECT_TRUE(written->tiles().allDone());

    // Nothing left to develop: nothing started. A document not loaded: the same.
    EXPECT_FALSE(controller->developFullSize(document, BfPixmap::kTypeRgb8, 1));
    EXPECT_FALSE(controller->developFullSize(XpSharedPtr<BfDocument>(), BfPixmap::kTypeRgb8, 1));
}

// Develops a RAW file for export in one step and then once more through the engine's full-size
// planes, and demands equal bytes for 8 and 16 bits. The engine's build counter shows which way
// was taken.
TEST_F(BfDocumentControllerTest, ARawExportWritesTheChainsPixelsWithoutTheEnginesFullSizePlanes)
{
    // 3 x 2 engine tiles, the last column and row narrow.
    const XpSharedPtr<BfDocument> document = openRaw("export.VZK", 600, 420);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->rawFile());
    // Owned by the raw file and used only to read its build counter, so the document has to stay
    // open.
    const vize_moriva::RawTileDocument* engine = document->rawFile()->tileDocument();
    ASSERT_TRUE(engine);
    BfImage& slot = document->image(0);
    const int32_t types[] = {BfPixmap::kTypeRgb8, BfPixmap::kTypeRgb16};

    // A withdrawn export ends at once; its pixmap is developed anew later.
    const XpSharedPtr<BfTransaction> withdrawn = controller->developFullSize(document, types[0], 1);
    ASSERT_TRUE(withdrawn);
    EXPECT_EQ(controller->cancelAllConversions(document), XP_OK);
    // Checked without waiting: cancelAllConversions returns only when the withdrawn conversion is
    // over.
    EXPECT_TRUE(withdrawn->isFinished());
    // Marks whatever the withdrawn export has already converted as out of date, so the next
    // development covers the whole picture.
    slot.invalidateType(types[0]);
    // A conversion withdrawn whole announces no end: what it said before is
    // set aside.
    window.takeSeen();

    // The writers' development: one step from the RAW data, the full-size
    // level of the engine never made.
    std::vector<uint8_t> exported[2];
    for (int32_t i = 0; i < 2; ++i) {
        const XpSharedPtr<BfTransaction> own = controller->developFullSize(document, types[i], 1);
        ASSERT_TRUE(own);
        // A single task for the whole picture, where the chain would bring a task for every piece.
        ASSERT_EQ(own->objectCount(), 1);
        ASSERT_TRUE(bfEventually([&] { return own->isFinished(); }));
        EXPECT_EQ(own->getResult(), XP_OK);
        const XpSharedPtr<BfPixmap> written = slot.pixmap(types[i], 3);
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->tiles().allDone());
        // The source is the complete pixmap and not the engine's, which shows that the pixels come
        // from the RAW data in one step.
        EXPECT_EQ(written->source(), slot.completePixmap(3));
        // Copied out, because the pixmap itself is removed before the chain develops the same type
        // again.
        exported[i] = pixelsOf(*written);
        // The document's progress advanced tile by tile on the way.
        const std::vector<XpSharedPtr<BfNotification>> seen = window.takeUntil(bfNotificationConversionFinished);
        // Looks for progress strictly between 0 and 100: a start and an end alone would not show
        // that the single task reports on its way.
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const XpSharedPtr<BfNotification>& n) {
            const auto* progress = dynamic_cast<const BfNotificationProgress*>(n.get());
            return progress && n->getDocument() == document && progress->getPercent() > 0 &&
                   progress->getPercent() < 100;
        }));
        // Nothing left to develop: nothing started.
        EXPECT_FALSE(controller->developFullSize(document, types[i], 1));
    }
    // Level 0 of the engine is its full size, which the framework calls level 3. It has not been
    // built for either of the two exports.
    EXPECT_EQ(engine->levelBuildCount(0), 0);
    EXPECT_FALSE(slot.pixmap(BfPixmap::kTypeEngine, 3));

    // The chain through the engine's full-size planes gives the same pixels.
    for (int32_t i = 0; i < 2; ++i) {
        // Removed and not just invalidated, so that the new pixmap takes its source from the
        // engine instead of keeping the complete one.
        slot.removePixmapType(types[i]);
        BfConvertRequest request;
        request.pixmapType = types[i];
        request.colorSpace = 1;
        request.level = 3;
        request.singleLevel = true;
        request.flags = 3;
        const XpSharedPtr<BfTransaction> chain = controller->requestConversion(document, &request, true);
        ASSERT_TRUE(chain);
        ASSERT_TRUE(bfEventually([&] { return chain->isFinished(); }));
        EXPECT_EQ(chain->getResult(), XP_OK);
        const XpSharedPtr<BfPixmap> developed = slot.pixmap(types[i], 3);
        ASSERT_TRUE(developed);
        EXPECT_TRUE(developed->tiles().allDone());
        ASSERT_TRUE(developed->source());
        // Makes sure that the comparison below is between two different ways and not the same way
        // taken twice.
        EXPECT_EQ(developed->source()->type(), BfPixmap::kTypeEngine);
        const std::vector<uint8_t> pixels = pixelsOf(*developed);
        // Two empty vectors would compare as equal, so emptiness has to be excluded first.
        ASSERT_FALSE(pixels.empty());
        // Compared inside EXPECT_TRUE so that a difference does not print the buffers; 600 x 420
        // pixels of 24 bits are already 756000 bytes.
        EXPECT_TRUE(pixels == exported[i]) << "type " << types[i];
        // Not all bytes may be zero, otherwise two black pictures would pass as equal.
        EXPECT_NE(std::count(pixels.begin(), pixels.end(), uint8_t{0}), static_cast<ptrdiff_t>(pixels.size()));
    }
    // Built once for both types: the second conversion uses the planes that the first one had
    // made.
    EXPECT_EQ(engine->levelBuildCount(0), 1);

    // Once the type follows the engine's planes, a writer's development
    // converts through them as the display does.
    slot.invalidateType(BfPixmap::kTypeRgb8);
    const XpSharedPtr<BfTransaction> again = controller->developFullSize(document, BfPixmap::kTypeRgb8, 1);
    ASSERT_TRUE(again);
    ASSERT_TRUE(bfEventually([&] { return again->isFinished(); }));
    EXPECT_EQ(again->getResult(), XP_OK);
    // Index 0 is the 8-bit export from the first loop, so the bytes are the same whichever way a
    // writer's development goes.
    EXPECT_TRUE(pixelsOf(*slot.pixmap(BfPixmap::kTypeRgb8, 3)) == exported[0]);
}

// Uses only the interface that the views see: the current document, conversions, display pixmaps
// with and without fall-back, and the visible area.
TEST_F(BfDocumentControllerTest, TheViewsReachTheOpenDocumentThroughTheApplication)
{
    IBfDocumentViewServices* services = bfDocumentViewServices();
    ASSERT_TRUE(services);
    EXPECT_FALSE(services->currentDocument());
    const XpSharedPtr<BfDocument> document = openJpeg("shown.jpg", 1280, 24);
    ASSERT_TRUE(document);
    EXPECT_EQ(services->currentDocument(), document);

    // Before any display conversion: nothing at full size, and the fall-back
    // finds the highest lower level that has a display pixmap.
    BfConvertRequest request;
    request.visibleRect = XpRect(0, 0, 1280, 24);
    const XpSharedPtr<BfTransaction> conversion = services->requestConversion(document, request, 0);
    ASSERT_TRUE(conversion);
    ASSERT_TRUE(bfEventually([&] { return conversion->isFinished(); }));
    // The last argument says whether a lower level will do. With false, only a pixmap of exactly
    // level 3 is returned.
    const XpSharedPtr<BfPixmap> full = services->displayPixmap(document, BfPixmap::kTypeDisplay, 0, 3, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->level(), 3);
    // Takes away the full-size pixmap but leaves the lower levels, the state in which the two
    // kinds of request have to differ.
    document->image(0).removePixmap(BfPixmap::kTypeDisplay, 3);
    EXPECT_FALSE(services->displayPixmap(document, BfPixmap::kTypeDisplay, 0, 3, false));
    const XpSharedPtr<BfPixmap> lower = services->displayPixmap(document, BfPixmap::kTypeDisplay, 0, 3, true);
    ASSERT_TRUE(lower);
    EXPECT_LT(lower->level(), 3);
    // A null document gives no pixmap, even when a lower level would be accepted.
    EXPECT_FALSE(services->displayPixmap(XpSharedPtr<BfDocument>(), BfPixmap::kTypeDisplay, 0, 3, true));

    // The visible area: stored and announced once; the same again is no news.
    window.takeUntil(bfNotificationConversionFinished);
    EXPECT_EQ(services->setVisibleRect(document, XpRect(0, 0, 640, 24)), XP_OK);
    EXPECT_EQ(document->viewSettings().visibleRect(), XpRect(0, 0, 640, 24));
    EXPECT_EQ(services->setVisibleRect(document, XpRect(0, 0, 640, 24)), XP_OK);
    const std::vector<int32_t> codes = codesOf(window.takeUntil(bfNotificationVisibleAreaChanged), document.get());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), bfNotificationVisibleAreaChanged), 1);
}

} // namespace bf_document_controller_test
