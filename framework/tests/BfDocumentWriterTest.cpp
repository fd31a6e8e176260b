/*
 * Runs the document writers against files in a test folder and checks three things after each run:
 * the result, what is left on disk and which notifications were posted. The fixture starts an
 * application whose window records notifications, installs a substitute for the full-size
 * development and lays out a target with known contents. Its run() gives a writer to the document,
 * starts it, waits and drains the posted messages, so that codes() and errors() speak of the
 * latest run. Implementations with a fixed answer replace the encoding step where a test is about
 * the flow around it. The tests at the end call the saving and export helpers directly and start
 * no writer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestFiles.h"
#include "BfTestRawFile.h"
#include "BfTestAppWindow.h"
#include "fixtures/ProcessFolders.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpRegistry.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentSaving.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfDocumentWriterJPEG.h"
#include "framework/BfDocumentWriterQMT.h"
#include "framework/BfDocumentWriterTIFF.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfPixmapRGB_16.h"
#include "framework/BfPixmapRGB_8.h"
#include "framework/BfVersionList.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"

namespace bf_document_writer_test {

namespace {

namespace fs = std::filesystem;

// Small enough that the colour ramps of makePixmap fit in 8 bits: the largest red is 47 * 5 = 235
// and the largest green 31 * 7 = 217. A larger size would wrap around in the RGB8 pixmap.
constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 32;

// The controller's side of the development: fills slot 0 with a pixmap of
// the asked type, leaves part of it undone, makes nothing, or never ends
// until the writer withdraws the conversions.
class Development final : public IBfFullSizeDevelopment {
public:
    // kFill and kFillIncomplete both put a pixmap in the slot and differ only in the second tile.
    // kNothing ends its work normally but leaves the slot empty, and kNever leaves the work open.
    enum Mode { kFill, kFillIncomplete, kNothing, kNever };

    // Does its whole work before it returns, so except with kNever the transaction is already
    // finished when the writer gets it. Every call is recorded, which lets a test prove that no
    // development was asked for.
    XpSharedPtr<BfTransaction> developFullSize(const XpSharedPtr<BfDocument>& document, int32_t type,
                                               int32_t colorSpace) override
    {
        // Guards the lists, the counter and m_pending, because a request and a cancellation can
        // come from different threads. The tests read the public fields without the lock, and do
        // so only once wait() has returned.
        std::lock_guard<std::mutex> guard(m_lock);
        types.push_back(type);
        colorSpaces.push_back(colorSpace);
        // The transaction's number is the count of types recorded so far, this call included, so
        // the first one gets 1.
        XpSharedPtr<BfTransaction> transaction(new BfTransaction(nullptr, document, int32_t(types.size())));
        XpSharedPtr<BfTransactionObject> work(new BfTransactionObject());
        transaction->addObject(work);
        // The open work is kept so that cancelAllConversions can end it; until then a writer
        // waiting for this transaction gets no answer.
        if (mode == kNever) {
            m_pending = work;
            return transaction;
        }
        // The pixmap goes into the slot before finish(), so that whoever waits for the work finds
        // the pixmap there when it wakes.
        if (mode != kNothing)
            document->image(0).setPixmap(makePixmap(type, mode == kFillIncomplete), BfImage::kLevelFull);
        work->finish(0);
        return transaction;
    }

    // Counts every call, even one with nothing pending. The work is marked as cancelled before it
    // is finished, so that a waiter released by finish() already sees the cancellation.
    void cancelAllConversions(const XpSharedPtr<BfDocument>&) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++cancels;
        if (m_pending) {
            m_pending->cancel();
            m_pending->finish(0);
        }
    }

    // Red rises along x, green along y, blue is fixed.
    static XpSharedPtr<BfPixmap> makePixmap(int32_t type, bool incomplete)
    {
        // Static and public because the area test also puts such a pixmap into the document
        // itself, to spare the writer a development.
        XpSharedPtr<BfPixmap> pixmap = type == BfPixmap::kTypeRgb16 ? bfNewPixmap<BfPixmapRGB_16>()
                                                                   : bfNewPixmap<BfPixmapRGB_8>();
        EXPECT_EQ(pixmap->allocate(kWidth, kHeight), XP_OK);
        const XpPlaneBase* plane = pixmap->pixels()->GetPlane(0);
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = plane->GetRow(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                // The pixel at (10, 20), for example, gets 50, 140 and 90; the TIFF test looks for
                // just these values in the written file.
                const int32_t rgb[3] = {x * 5, y * 7, 90};
                for (int32_t c = 0; c < 3; ++c) {
                    // Times 257 repeats the byte in both halves of the 16-bit value: 50 becomes
                    // 12850, which is 0x3232. Shifting right by 8 therefore gives the 8-bit value
                    // back exactly.
                    if (type == BfPixmap::kTypeRgb16)
                        reinterpret_cast<uint16_t*>(row)[x * 3 + c] = uint16_t(rgb[c] * 257);
                    else
                        row[x * 3 + c] = uint8_t(rgb[c]);
                }
            }
        }
        // Two tiles share the pixmap: rows 0 to 15 and rows 16 to 31. The pixels are filled in
        // both; only the done mark of the lower tile tells a complete development from an
        // incomplete one.
        XpSharedPtr<BfTile> done(new BfTile(pixmap, XpRect(0, 0, kWidth, kHeight / 2)));
        XpSharedPtr<BfTile> rest(new BfTile(pixmap, XpRect(0, kHeight / 2, kWidth, kHeight)));
        done->setDone();
        if (!incomplete)
            rest->setDone();
        pixmap->tiles().push_back(done);
        pixmap->tiles().push_back(rest);
        return pixmap;
    }

    // Set by a test before it starts a writer; developFullSize reads it at each call.
    Mode mode = kFill;
    std::vector<int32_t> types;
    std::vector<int32_t> colorSpaces;
    int32_t cancels = 0;

private:
    std::mutex m_lock;
    // The work of the latest kNever request, empty until there has been one.
    XpSharedPtr<BfTransactionObject> m_pending;
};

// An implementation whose writing the test decides: it records what it was
// given and answers `answer`, or cancels its own writer while writing.
class ScriptedImpl final : public BfDocumentWriterImpl {
public:
    // No refresh and colour space 1 are fixed; the tests vary only the area mode and the answer.
    ScriptedImpl(int32_t areaMode, XpResult answer) : BfDocumentWriterImpl(false, 1, areaMode), m_answer(answer) {}

    int32_t pixmapType() const override { return BfPixmap::kTypeRgb8; }
    XpResult write(const BfPixmap&, const XpSharedPtr<XpTiffTagManager>&, XpFile& file, const XpRect& crop,
                   bool removeFrameTag) override
    {
        this->crop = crop;
        this->removeFrameTag = removeFrameTag;
        uint64_t written = 0;
        // Puts seven bytes into the file before answering. After a failure or a cancellation the
        // target must not show them, and after a success they are its whole content.
        file.Write("partial", 7, &written);
        // Cancels from inside the write, yet still returns m_answer. With XP_OK as the answer, a
        // cancelled result can only come from the writer noticing the cancellation afterwards.
        if (cancelWhileWriting)
            cancelWhileWriting->cancel();
        return m_answer;
    }
    XpSharedPtr<XpTiffTagManager> readTagManager(const XpString&) override { return {}; }
    // Without a thread the writer cannot begin, which makes start() fail in a way a test can bring
    // about at will.
    XpThread* createThread() override { return failThread ? nullptr : BfDocumentWriterImpl::createThread(); }

    // Starts at -1 so that a write that never happened is not mistaken for one that was given an
    // empty rectangle.
    XpRect crop{-1, -1, -1, -1};
    bool removeFrameTag = false;
    bool failThread = false;
    // A plain pointer back to the writer this implementation was given to; a shared one would make
    // the two keep each other alive. The test holds the writer for as long as the write runs.
    BfTransactionObject* cancelWhileWriting = nullptr;

private:
    const XpResult m_answer;
};

// The constructor takes nothing but a ScriptedImpl, and that is what the static_cast in impl()
// relies on.
class ScriptedWriter final : public BfDocumentWriter {
public:
    explicit ScriptedWriter(ScriptedImpl* impl) : BfDocumentWriter(impl) {}
    ScriptedImpl& impl() { return *static_cast<ScriptedImpl*>(implementation()); }
};

// A RAW write-back that records what it would write and answers `answer`.
class RecordingRawImpl final : public BfDocumentWriterImplQMT {
public:
    explicit RecordingRawImpl(XpResult answer) : BfDocumentWriterImplQMT(false, 1, 3), m_answer(answer) {}

    // Touches no file. The keys are copied out during the call, because the list belongs to the
    // caller and the test compares it with the file's own list after the run. The new file
    // identity is left as it came.
    XpResult writeVersions(const XpString& source, const XpString& target, vize_moriva::RawVersionList& list,
                           int32_t rotation, const XpStringA& captureDate, const XpFileIdentity*,
                           XpFileIdentity&) override
    {
        this->source = source;
        this->target = target;
        for (int32_t i = 0; i < list.count(); ++i)
            keys.push_back(list.at(i)->key());
        currentKey = list.currentKey();
        this->rotation = rotation;
        date.assign(captureDate.GetString(), size_t(captureDate.GetLength()));
        return m_answer;
    }

    XpString source;
    XpString target;
    std::vector<int32_t> keys;
    // Neither -1 here nor -1 in rotation is a value the tests expect, so a call that never came
    // shows up as a mismatch.
    int32_t currentKey = -1;
    int32_t rotation = -1;
    std::string date;

private:
    const XpResult m_answer;
};

class RawWriter final : public BfDocumentWriter {
public:
    explicit RawWriter(RecordingRawImpl* impl) : BfDocumentWriter(impl) {}
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a lost target
// fails the comparison with "old picture" instead of stopping the test.
std::string readText(const XpString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds what a writer needs around it: application, recording window, development and document. A
// test may put another document into doc, as the RAW tests do, and run(), errors() and TearDown
// then work with that one.
class BfDocumentWriterTest : public ::testing::Test {
protected:
    // The application comes first, since the rest of the fixture works inside it, and the
    // development is installed before any writer can ask for one. source.jpg is only a path here,
    // no file of that name is made; out.jpg does exist, so that a test can see whether it was
    // replaced.
    void SetUp() override
    {
        ASSERT_TRUE(window.startApplication(registryFolder.path()));
        bfSetFullSizeDevelopment(&development);
        doc = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindJpeg));
        doc->setPath(files.file("source.jpg"));
        target = files.write("out.jpg", "old picture");
    }
    // Undoes SetUp from the inside out: the document lets go of its writer while the application
    // still exists, and the global pointer to development is cleared before that member is
    // destroyed. The registry's folder is reset last, because the folder it names goes away with
    // the fixture.
    void TearDown() override
    {
        doc->setWriter(XpSharedPtr<BfDocumentWriter>());
        bfSetFullSizeDevelopment(nullptr);
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    // Starts the writer, waits for it and for everything it posted.
    XpResult run(const XpSharedPtr<BfDocumentWriter>& writer, const XpString& path)
    {
        doc->setWriter(writer);
        // Marks where this run's notifications begin; those of an earlier run in the same test
        // stay in the window's list and must not be counted again.
        const size_t before = window.seen().size();
        // start() is expected to succeed even for a target that will be refused. Such refusals
        // come back through wait(), which is the result run() returns.
        EXPECT_EQ(writer->start(doc, path), XP_OK);
        const XpResult result = writer->wait();
        // Drained only after wait(), when the writer has nothing more to post. Flushing earlier
        // could miss the last notifications.
        window.flushPrompts();
        window.flush();
        const auto seen = window.seen();
        // Replaces the previous contents, so codes() and errors() describe the latest run alone.
        posted.assign(seen.begin() + ptrdiff_t(before), seen.end());
        return result;
    }

    // The codes posted, in order, prompts (see errors), progress and
    // markers left out.
    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> out;
        for (const auto& n : posted)
            if (n->getCode() != bfNotificationGeneric && n->getType() != bfNotificationTypeProgress &&
                !n->isSynchronous())
                out.push_back(n->getCode());
        return out;
    }
    // Collects the messages of the error notifications and checks on the way that each one carries
    // the write operation's code and the fixture's document. The cast rests on error notifications
    // being prompts.
    std::vector<XpString> errors() const
    {
        std::vector<XpString> out;
        for (const auto& n : posted)
            if (n->getType() == bfNotificationTypeError) {
                EXPECT_EQ(n->getCode(), bfOperationDocumentWrite);
                EXPECT_EQ(n->getDocument().get(), doc.get());
                out.push_back(static_cast<const BfNotificationWithPrompt&>(*n).getMessage());
            }
        return out;
    }
    // The names in the test folder other than the document's.
    std::vector<std::string> entries() const { return files.names(); }

    // Members are destroyed in reverse order, so both folders outlive the window, the development
    // and the document declared after them.
    BfTestFolder registryFolder;
    BfTestFolder files;
    BfTestAppWindow window;
    Development development;
    XpSharedPtr<BfDocument> doc;
    XpString target;
    // Filled by run(), or by the test itself where a writer is started another way.
    std::vector<XpSharedPtr<BfNotification>> posted;
};

} // namespace

TEST_F(BfDocumentWriterTest, JpegReplacesTheTargetThroughAHiddenTemporaryOfItsOwn)
{
    // Names of other programs' temporaries are left alone.
    files.write("tmp_0.tmp", "someone's");
    // A folder takes up a name just as a file does, so the writer has to cope with both kinds of
    // occupied names.
    fs::create_directory(files.file("tmp_1.tmp").ToUtf8());
    XpSharedPtr<XpTiffTagManager> oldTags(new XpTiffTagManager());
    doc->imageInformation().setTagManager(oldTags);

    // The arguments are refresh, colour space, area mode and quality. Refresh is on here, which is
    // why the document's tags are expected to change below; area mode 3 keeps the whole picture.
    XpSharedPtr<BfDocumentWriter> writer(new BfDocumentWriterJPEG(true, 1, 3, 90));
    EXPECT_EQ(run(writer, target), XP_OK);
    EXPECT_EQ(writer->result(), XP_OK);
    EXPECT_FALSE(writer->isRunning());
    EXPECT_EQ(writer->path(), target);
    EXPECT_EQ(XpFileOperation::GetFolder(writer->temporaryPath()), XpFileOperation::GetFolder(target));
    EXPECT_TRUE(xpIsReplacementTemporaryName(XpFileOperation::GetLastComponent(writer->temporaryPath())));
    // The temporary's path can still be asked for after the run, but the file itself is gone: only
    // the target and the two foreign entries remain.
    EXPECT_EQ(entries(), (std::vector<std::string>{"out.jpg", "tmp_0.tmp", "tmp_1.tmp"}));
    EXPECT_EQ(readText(files.file("tmp_0.tmp")), "someone's");

    XpImageIoJpeg reader;
    XpFile written(target);
    ASSERT_EQ(written.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    const auto pixels = reader.ReadRgbImageReduced(written, 0, nullptr, 1);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->GetWidth(), kWidth);
    EXPECT_EQ(pixels->GetHeight(), kHeight);

    // An 8-bit development in the writer's colour space, removed again.
    EXPECT_EQ(development.types, std::vector<int32_t>{BfPixmap::kTypeRgb8});
    EXPECT_EQ(development.colorSpaces, std::vector<int32_t>{1});
    EXPECT_FALSE(doc->image(0).hasPixmap(BfPixmap::kTypeRgb8, BfImage::kLevelFull));

    // Refreshed: the written file's tags replace the document's.
    const XpSharedPtr<XpTiffTagManager> tags = doc->imageInformation().tagManager();
    ASSERT_TRUE(tags);
    // A different object, not the old one changed in place, so code that still holds the old
    // manager keeps its own state.
    EXPECT_NE(tags.get(), oldTags.get());
    EXPECT_TRUE(tags->HasIfds());

    // Progress from 0 to 100 % under the write's code, then written and
    // images changed.
    EXPECT_EQ(codes(), (std::vector<int32_t>{bfNotificationDocumentWritten, bfNotificationImagesInvalid}));
    // The number of steps is left open; what counts is that there is progress and that it ends at
    // 100.
    std::vector<int32_t> percents;
    for (const auto& n : posted)
        if (n->getType() == bfNotificationTypeProgress) {
            EXPECT_EQ(n->getCode(), bfOperationDocumentWrite);
            percents.push_back(static_cast<const BfNotificationProgress&>(*n).getPercent());
        }
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

// The refusal comes before any pixels are made, as the empty list of developments shows. The
// images are still declared invalid at the end, and the error names the file without its folder.
TEST_F(BfDocumentWriterTest, ReadOnlyTargetIsRefusedByNameAndNothingIsWritten)
{
    ASSERT_EQ(XpFileOperation::SetReadOnly(target, true), XP_OK);
    XpSharedPtr<BfDocumentWriter> writer(new BfDocumentWriterJPEG(false, 1, 3, 90));
    EXPECT_EQ(run(writer, target), XP_E_FILE_ACCESS);
    EXPECT_EQ(readText(target), "old picture");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.jpg"});
    EXPECT_TRUE(development.types.empty());
    EXPECT_EQ(codes(), std::vector<int32_t>{bfNotificationImagesInvalid});
    EXPECT_EQ(errors(), std::vector<XpString>{bfGetFileErrorString(XP_E_FILE_ACCESS, XpString(u"out.jpg"), true)});
    XpFileOperation::SetReadOnly(target, false);
}

TEST_F(BfDocumentWriterTest, CancelledWriterKeepsTheTargetAndLeavesNoTemporaryFile)
{
    // Cancelled by a request on the bus while it waits for the development.
    {
        development.mode = Development::kNever;
        XpSharedPtr<BfDocumentWriter> writer(new BfDocumentWriterJPEG(false, 1, 3, 90));
        doc->setWriter(writer);
        // Started directly and not through run(), which would block in wait() before the cancel
        // requests could be posted.
        ASSERT_EQ(writer->start(doc, target), XP_OK);
        // A request for another operation or document changes nothing.
        XpSharedPtr<BfDocument> other(new BfDocument(BfDocument::kKindJpeg));
        bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
            doc, bfNotificationCancelRequest, XpSharedPtr<BfObject>(new BfData<bfNotificationCode>(bfOperationDocumentPrint)),
            false, true)));
        bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
            other, bfNotificationCancelRequest, XpSharedPtr<BfObject>(new BfData<bfNotificationCode>(bfOperationDocumentWrite)),
            false, true)));
        // Delivers both foreign requests before the check. Without it isCancelled() could be false
        // merely because they had not arrived yet.
        window.flush();
        EXPECT_FALSE(writer->isCancelled());
        bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
            doc, bfNotificationCancelRequest, XpSharedPtr<BfObject>(new BfData<bfNotificationCode>(bfOperationDocumentWrite)),
            false, true)));
        EXPECT_EQ(writer->wait(), BF_S_WRITE_CANCELLED);
        // Just one withdrawal: neither the request for printing nor the one for the other document
        // reached the development.
        EXPECT_EQ(development.cancels, 1);
        // Clears out what this writer posted, so that it lands in the window's list before the
        // next run takes its starting mark.
        window.flushPrompts();
        window.flush();
    }
    // Cancelled while the image is written.
    development.mode = Development::kFill;
    // The write itself answers XP_OK, so the cancelled result expected below must win over a
    // successful write.
    auto* impl = new ScriptedImpl(3, XP_OK);
    XpSharedPtr<BfDocumentWriter> writer(new ScriptedWriter(impl));
    impl->cancelWhileWriting = writer.get();
    EXPECT_EQ(run(writer, target), BF_S_WRITE_CANCELLED);
    EXPECT_TRUE(writer->isFinished());
    // The cancellation takes the place of the written notification, and there is no error prompt:
    // a cancelled write is not a failed one.
    EXPECT_EQ(codes(), (std::vector<int32_t>{bfNotificationOperationCancelled, bfNotificationImagesInvalid}));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(readText(target), "old picture");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.jpg"});
}

TEST_F(BfDocumentWriterTest, FailuresReportAnErrorAndKeepTheTarget)
{
    // The image writer fails: the file being written is named.
    {
        XpSharedPtr<BfDocumentWriter> writer(new ScriptedWriter(new ScriptedImpl(3, XP_E_FILE_DISK_FULL)));
        EXPECT_EQ(run(writer, target), XP_E_FILE_DISK_FULL);
        // No written notification after a failure, but the images are declared invalid all the
        // same, as after a success.
        EXPECT_EQ(codes(), std::vector<int32_t>{bfNotificationImagesInvalid});
        EXPECT_EQ(errors(), std::vector<XpString>{bfGetFileErrorString(XP_E_FILE_DISK_FULL, XpString(u"out.jpg"), true)});
        EXPECT_EQ(readText(target), "old picture");
        EXPECT_EQ(entries(), std::vector<std::string>{"out.jpg"});
    }
    // The development ends without a pixmap, or with part of it undone:
    // no endless wait, nothing written.
    for (Development::Mode mode : {Development::kNothing, Development::kFillIncomplete}) {
        // Both modes end the transaction normally, so the writer has to look at the slot and its
        // tiles and not just at the end of the work.
        development.mode = mode;
        XpSharedPtr<BfDocumentWriter> writer(new BfDocumentWriterJPEG(false, 1, 3, 90));
        EXPECT_EQ(run(writer, target), XP_E_OUT_OF_MEMORY) << mode;
        EXPECT_EQ(errors().size(), 1u);
        EXPECT_EQ(readText(target), "old picture");
        EXPECT_EQ(entries(), std::vector<std::string>{"out.jpg"});
        // The pixmap left half done is taken out of the slot as well, so no later reader can find
        // it and take it for a finished one.
        EXPECT_FALSE(doc->image(0).hasPixmap(BfPixmap::kTypeRgb8, BfImage::kLevelFull));
    }
    // The target cannot be replaced (a folder of that name): the folder
    // stays and the written file goes.
    development.mode = Development::kFill;
    const XpString folder = files.file("folder.jpg");
    // The folder gets a file inside, so that it is not empty and a replacement cannot simply put
    // the picture in its place.
    fs::create_directory(folder.ToUtf8());
    files.write("folder.jpg/inside", "x");
    XpSharedPtr<BfDocumentWriter> writer(new BfDocumentWriterJPEG(false, 1, 3, 90));
    // Which error comes back is left open, since it depends on how the system refuses to replace a
    // folder; it must only not be a success.
    EXPECT_NE(run(writer, folder), XP_OK);
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder.jpg", "out.jpg"}));
    EXPECT_EQ(readText(files.file("folder.jpg/inside")), "x");
}

TEST_F(BfDocumentWriterTest, AreaModeChoosesTheRectangleAndTheFrameTag)
{
    BfImageInformation& information = doc->imageInformation();
    // Three different rectangles for the image area, the trimmed level and the mask, so that a
    // wrong choice cannot pass by coincidence.
    information.setImageArea(XpRect(2, 3, 40, 30));
    const XpRect trimmed(4, 4, 20, 20);
    const XpRect mask(0, 5, 48, 27);
    struct Case {
        int32_t areaMode;
        int32_t aspectMode;
        XpRect crop;
        bool removeFrameTag;
    };
    // Mode 0 takes the image area, 1 the level's image rectangle, 3 an empty rectangle and 4 the
    // mask. With modes 0 and 4 the frame tag goes only while an aspect frame is set; the case of
    // mode 3 keeps it despite the 16:9 frame, and that of mode 1 removes it without any frame.
    const Case cases[] = {
        {0, 0, XpRect(2, 3, 40, 30), false},
        {0, BfImageInformation::kAspectFrame16_9, XpRect(2, 3, 40, 30), true},
        {3, BfImageInformation::kAspectFrame16_9, XpRect(), false},
        {4, 0, mask, false},
        {4, BfImageInformation::kAspectFrame1080, mask, true},
        {1, 0, trimmed, true},
    };
    for (const Case& c : cases) {
        information.setAspectMaskMode(c.aspectMode);
        // The level's rectangles are set once the development made the
        // pixmap; a pixmap that is there already and done is taken as is.
        doc->image(0).setPixmap(Development::makePixmap(BfPixmap::kTypeRgb8, false), BfImage::kLevelFull);
        doc->image(0).setLevelImageRect(BfImage::kLevelFull, trimmed);
        doc->image(0).setLevelMaskRect(BfImage::kLevelFull, mask);
        // A new implementation for each case, so that crop and removeFrameTag start from their
        // initial values. The pointer stays usable because writer lives to the end of the loop
        // body.
        auto* impl = new ScriptedImpl(c.areaMode, XP_OK);
        XpSharedPtr<BfDocumentWriter> writer(new ScriptedWriter(impl));
        EXPECT_EQ(run(writer, target), XP_OK) << c.areaMode;
        EXPECT_EQ(impl->crop, c.crop) << c.areaMode << " " << c.aspectMode;
        EXPECT_EQ(impl->removeFrameTag, c.removeFrameTag) << c.areaMode << " " << c.aspectMode;
        EXPECT_EQ(readText(target), "partial");
    }
    // The finished pixmap put into the slot was used in all the cases: the writer never asked for
    // a development.
    EXPECT_TRUE(development.types.empty());
}

// The profile comes with the program's code: no file beside the program
// is needed, and none is looked for.
TEST_F(BfDocumentWriterTest, ExportsOutsideSrgbEmbedTheProfileOfTheirSpace)
{
    // Space 1 is the sRGB case and must embed nothing. Spaces 2 and 3 must embed byte for byte
    // what xpColorSpaceProfile returns for them.
    for (int32_t space : {1, 2, 3}) {
        XpSharedPtr<BfDocumentWriter> writer(new BfDocumentWriterJPEG(false, space, 3, 90));
        ASSERT_EQ(run(writer, target), XP_OK);
        XpImageIoJpeg reader;
        XpFile written(target);
        ASSERT_EQ(written.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
        const std::vector<uint8_t> embedded = reader.ReadIccProfileBytes(written, 0);
        if (space == 1)
            EXPECT_TRUE(embedded.empty());
        else
            EXPECT_EQ(embedded, xpColorSpaceProfile(space)) << space;
    }
    // The list gathers over the three runs, so each export asked for a development of its own, in
    // its own colour space.
    EXPECT_EQ(development.colorSpaces, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(BfDocumentWriterTest, TiffDevelopsThePixmapOfItsDepth)
{
    for (int32_t bits : {16, 8}) {
        // Cleared because the list is compared as a whole and would otherwise still hold the
        // 16-bit request in the second pass.
        development.types.clear();
        XpSharedPtr<BfDocumentWriter> writer(new BfDocumentWriterTIFF(false, 2, 3, bits));
        // In the first pass the target does not exist yet, in the second it replaces the 16-bit
        // file, so both ways of putting the result in place are used.
        const XpString path = files.file("out.tif");
        ASSERT_EQ(run(writer, path), XP_OK) << bits;
        const int32_t type = bits == 16 ? BfPixmap::kTypeRgb16 : BfPixmap::kTypeRgb8;
        EXPECT_EQ(development.types, std::vector<int32_t>{type});
        EXPECT_FALSE(doc->image(0).hasPixmap(type, BfImage::kLevelFull));

        XpImageIoTiff reader;
        XpFile written(path);
        ASSERT_EQ(written.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
        // The reader delivers 16-bit samples for either depth, so one comparison of the upper byte
        // serves both files.
        const auto pixels = reader.ReadImageRgb16(written, nullptr);
        ASSERT_TRUE(pixels) << bits;
        ASSERT_EQ(pixels->GetWidth(), kWidth);
        // Lossless: the pixel at (10, 20) comes back.
        const uint16_t* row = reinterpret_cast<const uint16_t*>(pixels->GetPlane(0)->GetRow(20));
        // Three samples to a pixel, so x = 10 starts at index 30. The expected values come from
        // the ramps: 10 * 5 = 50, 20 * 7 = 140 and the fixed 90.
        EXPECT_EQ(row[30] >> 8, 50) << bits;
        EXPECT_EQ(row[31] >> 8, 140) << bits;
        EXPECT_EQ(row[32] >> 8, 90) << bits;
    }
}

TEST_F(BfDocumentWriterTest, StartFailuresAreReportedOnceAndTheDocumentKeepsTheWriter)
{
    XpSharedPtr<BfDocumentWriter> unstarted(new BfDocumentWriterJPEG(false, 1, 3, 90));
    // Without a document the failure comes straight from start(). It happens before the mark below
    // is taken, so its notifications, if it has any, play no part in the checks.
    EXPECT_EQ(unstarted->start(XpSharedPtr<BfDocument>(), target), XP_E_FILE_OPEN_FAILED);

    auto* impl = new ScriptedImpl(3, XP_OK);
    impl->failThread = true;
    XpSharedPtr<BfDocumentWriter> writer(new ScriptedWriter(impl));
    const size_t before = window.seen().size();
    // Goes through the helper that also attaches the writer to the document, not through run(),
    // which expects start() to succeed. The failure is returned here at once, as there is no
    // thread whose result could be waited for.
    EXPECT_EQ(bfStartDocumentWriter(doc, writer, target), XP_E_SYNC_SYSTEM);
    EXPECT_EQ(doc->writer().get(), writer.get());
    EXPECT_FALSE(writer->isRunning());
    window.flushPrompts();
    window.flush();
    const auto seen = window.seen();
    posted.assign(seen.begin() + ptrdiff_t(before), seen.end());
    // Not even the images are declared invalid, unlike after a failure inside a running writer:
    // nothing ran that could have changed them.
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(errors(), std::vector<XpString>{bfGetFileErrorString(XP_E_SYNC_SYSTEM, XpString(u"out.jpg"), true)});
    EXPECT_EQ(readText(target), "old picture");
}

TEST_F(BfDocumentWriterTest, RawWriteBackStoresEveryVersionOnceAndTakesEffectOnlyWhenWritten)
{
    // A file of 12 versions, version 3 current; the document loads the
    // first ten, drops version 5 and adds one, which it makes current.
    XpSharedPtr<BfDocument> raw(new BfDocument(BfDocument::kKindRaw));
    raw->setPath(files.file("photo.qm2"));
    auto* file = new BfTestRawFile;
    // The file gets the keys 0 to 11. Each version's exposure is 100 plus its key, which later
    // shows whether the contents moved along with the keys.
    for (int32_t key = 0; key < 12; ++key)
        file->addVersion(key);
    file->list.setCurrentIndex(3);
    ASSERT_TRUE(raw->setRawFile(file));
    BfVersionList& versions = raw->versions();
    versions.loadFromRawFile(-1);
    // Keys 0 to 9 are loaded; 10 and 11 stay in the file alone, and the write must carry them over
    // without the document knowing them.
    ASSERT_EQ(versions.count(), 10);
    versions.removeVersion(5);
    BfVersionData added;
    const int32_t addedId = versions.addVersion(added, true);
    // The document numbers on from its own highest id, 9, and so arrives at 10, a key the file
    // already uses for a version that was not loaded. This clash is the heart of the test.
    ASSERT_EQ(addedId, 10);
    versions.setCurrentVersionId(addedId);
    raw->imageInformation().setOrientation(1);
    XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager());
    ASSERT_TRUE(tags->Create());
    ASSERT_TRUE(tags->Root()->AddIfd(new XpTiffTagIFD()));
    // Tag 36867 is the Exif date and time of the original picture; the writer passes it on as the
    // capture date, checked below in refused->date.
    tags->IfdAt(0)->SetAscii(36867, "2024:01:02 03:04:05");
    raw->imageInformation().setTagManager(tags);
    // From here on run(), errors() and TearDown work with the RAW document.
    doc = raw;

    // Version 0, the document's versions but 0 in order, then the file's
    // versions it never loaded; the file's 10 moves to a free key.
    const std::vector<int32_t> written{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 11};
    // Reads the file's list afresh at each call, so the same lambda shows it before, between and
    // after the writes.
    const auto fileKeys = [&] {
        std::vector<int32_t> keys;
        for (int32_t i = 0; i < file->list.count(); ++i)
            keys.push_back(file->list.at(i)->key());
        return keys;
    };
    const std::vector<int32_t> before = fileKeys();

    // A refused write (the capture dates differ) leaves the file's list as
    // it was.
    auto* refused = new RecordingRawImpl(XP_E_FILE_CREATE_FAILED);
    XpSharedPtr<BfDocumentWriter> first(new RawWriter(refused));
    EXPECT_EQ(run(first, files.file("photo.vzk")), XP_E_FILE_CREATE_FAILED);
    EXPECT_EQ(refused->keys, written);
    // The implementation was offered the complete new list with the added version current, while
    // the file's own list still has version 3 current. The list is thus prepared apart and taken
    // over only on success.
    EXPECT_EQ(refused->currentKey, 10);
    EXPECT_EQ(refused->source, raw->readPath());
    EXPECT_EQ(refused->target, files.file("photo.vzk"));
    EXPECT_EQ(refused->rotation, 1);
    EXPECT_EQ(refused->date, "2024:01:02 03:04:05");
    EXPECT_EQ(fileKeys(), before);
    EXPECT_EQ(file->list.currentKey(), 3);
    EXPECT_EQ(codes(), std::vector<int32_t>{bfNotificationImagesInvalid});
    // The message names photo.qm2, the document's file, although the target given to the writer is
    // photo.vzk.
    EXPECT_EQ(errors(), std::vector<XpString>{bfGetFileErrorString(XP_E_FILE_CREATE_FAILED, XpString(u"photo.qm2"), true)});

    auto* accepted = new RecordingRawImpl(XP_OK);
    XpSharedPtr<BfDocumentWriter> second(new RawWriter(accepted));
    EXPECT_EQ(run(second, files.file("photo.vzk")), XP_OK);
    EXPECT_EQ(accepted->keys, written);
    EXPECT_EQ(fileKeys(), written);
    EXPECT_EQ(file->list.currentKey(), 10);
    // Tells contents from keys: index 0 must still hold the file's version 0 with 100 + 0, and
    // index 11 the unloaded version 11 with 100 + 11.
    EXPECT_EQ(file->list.at(0)->getAdjuster().userExposure, 100);
    EXPECT_EQ(file->list.at(11)->getAdjuster().userExposure, 111);
    EXPECT_EQ(codes(), (std::vector<int32_t>{bfNotificationDocumentWritten, bfNotificationImagesInvalid}));

    // Written again, as a second save writes it: the version the document
    // added is its own now, not one of the file's it never loaded; every
    // version is written once more, under the same key.
    auto* again = new RecordingRawImpl(XP_OK);
    // The file's list now has twelve entries, of which 12 and 11 are still unknown to the
    // document. If 10 were counted among them too, it would appear twice or be given another key.
    XpSharedPtr<BfDocumentWriter> third(new RawWriter(again));
    EXPECT_EQ(run(third, files.file("photo.vzk")), XP_OK);
    EXPECT_EQ(again->keys, written);
    EXPECT_EQ(fileKeys(), written);
    EXPECT_EQ(file->list.currentKey(), 10);
}

TEST_F(BfDocumentWriterTest, RawWriteBackWritesACurrentVersionPastTheTenthOnceWithItsEdits)
{
    // The file's current version is its twelfth: the document loads it
    // with the first ten, and the user edits it.
    XpSharedPtr<BfDocument> raw(new BfDocument(BfDocument::kKindRaw));
    raw->setPath(files.file("photo.qm2"));
    auto* file = new BfTestRawFile;
    for (int32_t key = 0; key < 12; ++key)
        file->addVersion(key);
    file->list.setCurrentIndex(11);
    ASSERT_TRUE(raw->setRawFile(file));
    raw->versions().loadFromRawFile(-1);
    // Eleven and not ten: the first ten, and the current version on top because it lies beyond
    // them.
    ASSERT_EQ(raw->versions().count(), 11);
    ASSERT_EQ(raw->versions().appliedVersionId(), 11);
    BfDevelopmentParameters& edited = raw->versions().findVersion(11)->parameters();
    // A copy is changed and set back through SetAdjuster. The reference in edited points into the
    // document's own version, so the edit is part of what the writer later collects.
    vize_moriva::UserAdjuster adjuster = *edited.GetAdjuster();
    adjuster.userExposure = 555;
    edited.SetAdjuster(adjuster);
    doc = raw;

    auto* impl = new RecordingRawImpl(XP_OK);
    XpSharedPtr<BfDocumentWriter> writer(new RawWriter(impl));
    EXPECT_EQ(run(writer, files.file("photo.vzk")), XP_OK);
    // Version 0, the document's versions (11 among them, as edited), then
    // the one it never loaded; 11 stays current and appears once.
    const std::vector<int32_t> written{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10};
    EXPECT_EQ(impl->keys, written);
    EXPECT_EQ(impl->currentKey, 11);
    ASSERT_EQ(file->list.count(), 12);
    EXPECT_EQ(file->list.currentKey(), 11);
    // The order changes but no key does: 11 comes before 10 because the document knows it, and 10
    // follows as the one left over. Nothing clashes here, so no version needs a new key.
    EXPECT_EQ(file->list.at(10)->key(), 11);
    EXPECT_EQ(file->list.at(10)->getAdjuster().userExposure, 555);
    // The version that was never loaded keeps its 100 + 10, so the user's 555 went to version 11
    // alone.
    EXPECT_EQ(file->list.at(11)->getAdjuster().userExposure, 110);
    EXPECT_EQ(file->list.at(0)->getAdjuster().userExposure, 100);
}

// --- Saving and export pieces ------------------------------------------------

TEST(BfDocumentSavingTest, QualityStepsReadTheirKeys)
{
    EXPECT_EQ(bfJpegQualityKey(0), u"Strings/Quality/LowValue");
    EXPECT_EQ(bfJpegQualityKey(1), u"Strings/Quality/MiddleValue");
    EXPECT_EQ(bfJpegQualityKey(2), u"Strings/Quality/HighValue");
    EXPECT_EQ(bfJpegQualityKey(3), u"Strings/Quality/MaxValue");
    // A step outside 0 to 3, on either side, falls back to the key of the high quality.
    EXPECT_EQ(bfJpegQualityKey(5), u"Strings/Quality/HighValue");
    EXPECT_EQ(bfJpegQualityKey(-1), u"Strings/Quality/HighValue");
}

TEST(BfDocumentSavingTest, QualityTextBecomesANumberFrom1To100)
{
    BfTestApplication application;
    struct Case {
        const char16_t* text;
        int32_t quality;
    };
    // Text without a leading number, and numbers below 1, give 70; numbers above 100 give 100,
    // even one too large for 32 bits. Leading blanks and a plus sign are accepted and letters
    // after the digits ignored, so " 42x" gives 42.
    const Case cases[] = {
        {u"85", 85}, {u"0", 70},   {u"abc", 70},  {u"", 70},      {u"150", 100},
        {u"-5", 70}, {u" 42x", 42}, {u"+100", 100}, {u"1", 1}, {u"99999999999", 100},
    };
    for (const Case& c : cases) {
        application.setString(u"Strings/Quality/HighValue", c.text);
        EXPECT_EQ(bfJpegQuality(2), c.quality) << XpString(c.text).ToUtf8();
        // Step 5 has no key of its own and reads the high value, so it must follow each text just
        // as step 2 does.
        EXPECT_EQ(bfJpegQuality(5), c.quality);
    }
    application.setString(u"Strings/Quality/LowValue", u"30");
    EXPECT_EQ(bfJpegQuality(0), 30);
}

TEST(BfDocumentSavingTest, ExportFilesAreNumberedPerExtensionAndMadeExclusively)
{
    BfTestFolder folder;
    folder.write("EXP00001.JPG", "a");
    folder.write("EXP00002.JPG", "b");
    XpString path;
    // The function creates the file as well as choosing its name, so the number is already taken
    // when the call returns. With 1 and 2 present the next one is 3.
    EXPECT_EQ(bfCreateExportFile(folder.path(), BfExportParameters::kTypeJpeg, path), XP_OK);
    EXPECT_EQ(path, folder.file("EXP00003.JPG"));
    EXPECT_TRUE(XpFileOperation::FileExists(path));
    // Another extension is counted apart; a link is never written through.
    fs::create_symlink(folder.file("elsewhere").ToUtf8(), folder.file("EXP00001.TIF").ToUtf8());
    // The link points to nothing, so a check that follows links would call the name free. Number 1
    // counts as taken nevertheless, and "elsewhere" must not come into being through it.
    EXPECT_EQ(bfCreateExportFile(folder.path(), BfExportParameters::kTypeTiff, path), XP_OK);
    EXPECT_EQ(path, folder.file("EXP00002.TIF"));
    EXPECT_FALSE(fs::exists(folder.file("elsewhere").ToUtf8()));
    EXPECT_EQ(bfCreateExportFile(folder.path(), BfExportParameters::kTypeRaw, path), XP_OK);
    EXPECT_EQ(path, folder.file("EXP00001.VZK"));

    XpString untouched(u"kept");
    // An unknown type fails before the path is assigned, so a caller's earlier value survives.
    EXPECT_EQ(bfCreateExportFile(folder.path(), 0, untouched), XP_E_FAIL);
    EXPECT_EQ(untouched, u"kept");
    // A missing folder is an error; the helper does not leave a file path behind as if it had
    // succeeded.
    EXPECT_NE(bfCreateExportFile(folder.file("missing"), BfExportParameters::kTypeJpeg, path), XP_OK);
}

TEST(BfDocumentSavingTest, PrivateExportFolderIsTheUsersOwnAndMadeAgainWhenGone)
{
    // Declared before tmp, so the variable is restored before the folder it names is destroyed.
    const xpfixtures::XpTempDir temp;
    const xpfixtures::ScopedEnv tmp("TMPDIR", temp.Dir().string());
    bfRemovePrivateExportFolder(); // one an earlier test left in another folder
    const XpString first = bfPrivateExportFolder();
    ASSERT_FALSE(first.IsEmpty());
    // A second call gives the same folder again, so all exports of a run gather in one place.
    EXPECT_EQ(bfPrivateExportFolder(), first);
    EXPECT_EQ(XpFileOperation::GetFolder(first), xpGetSpecialFolderPath(XP_FOLDER_TEMP, false));
    EXPECT_EQ(XpFileOperation::GetFolder(first), temp.Root() + u"/");
    EXPECT_TRUE(XpFileOperation::GetFileName(first).ToUtf8().starts_with("vize-export-" + std::to_string(::getpid()) + "-"))
        << first.ToUtf8() << ": named with its process, so that a later start knows when it is left over";
    // Read, write and enter for the owner and nothing for group or others, that is mode 0700.
    EXPECT_EQ(fs::status(first.ToUtf8()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Removed behind the helper's back. The next call must check that its remembered folder still
    // exists and not merely hand out the old path.
    ASSERT_EQ(XpFileOperation::RemoveFolder(first), XP_OK);
    const XpString again = bfPrivateExportFolder();
    EXPECT_TRUE(XpFileOperation::FolderExists(again));

    // At the end an empty folder goes; one that holds exports handed to
    // another program stays for it.
    bfRemovePrivateExportFolder();
    EXPECT_FALSE(XpFileOperation::FolderExists(again));
    const XpString handedOut = bfPrivateExportFolder();
    temp.Write(XpFileOperation::GetFileName(handedOut).ToUtf8() + "/EXP00001.JPG", "picture");
    bfRemovePrivateExportFolder();
    EXPECT_TRUE(XpFileOperation::FolderExists(handedOut));

    // A later start removes the folders of ended runs, exports and all, and
    // keeps those of runs that go on (this one's).
    const std::string ended = xpfixtures::MakeProcessFolder(temp.Dir().string(), "vize-export-",
                                                            xpfixtures::EndedProcessId(), "Ab12Cd", {"EXP00001.TIF"});
    // Goes by the process id in the folder's name: the made-up folder carries the id of an ended
    // process and goes, file included, while handedOut carries this process's id and stays.
    bfRemoveAbandonedExportFolders();
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(XpFileOperation::FolderExists(handedOut));
    // Done by hand because both helpers leave this folder alone, one for its contents and the
    // other for its living process.
    fs::remove_all(handedOut.ToUtf8());
}

TEST(BfDocumentSavingTest, ExportWriterFollowsTheRecordsType)
{
    BfTestApplication application;
    // Quality step 0 reads this key, so 33 in the finished writer shows that the record's step was
    // looked up and not used as a number itself.
    application.setString(u"Strings/Quality/LowValue", u"33");
    BfExportParameters p;
    p.setType(BfExportParameters::kTypeJpeg);
    p.setQuality(0);
    p.setColorSpace(2);
    const XpSharedPtr<BfDocumentWriter> jpeg = bfCreateExportWriter(p);
    ASSERT_TRUE(jpeg);
    // The cast checks the kind of writer; the settings below are read from the image writer it
    // will use for encoding.
    const auto* jpegImpl = dynamic_cast<BfDocumentWriterImplJPEG*>(jpeg->implementation());
    ASSERT_NE(jpegImpl, nullptr);
    EXPECT_EQ(jpegImpl->imageWriter().GetQuality(), 33);
    EXPECT_TRUE(jpegImpl->imageWriter().IsAdobeRgb());
    // An export leaves the document as it is, so it must not take over the written file's tags.
    EXPECT_FALSE(jpegImpl->refreshes());

    p.setType(BfExportParameters::kTypeTiff);
    p.setBitCount(16);
    const XpSharedPtr<BfDocumentWriter> tiff = bfCreateExportWriter(p);
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->implementation()->pixmapType(), BfPixmap::kTypeRgb16);

    p.setType(BfExportParameters::kTypeRaw);
    const XpSharedPtr<BfDocumentWriter> raw = bfCreateExportWriter(p);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->implementation()->pixmapType(), BfPixmap::kTypeRawData);

    // A type on either side of the known ones gives no writer at all, so a caller has to check for
    // an empty pointer before starting it.
    for (int32_t type : {0, 4}) {
        p.setType(type);
        EXPECT_FALSE(bfCreateExportWriter(p)) << type;
    }
}

TEST(BfDocumentSavingTest, ConvertedFileIsDeletedOnlyWhenItIsNotTheDocumentsOwn)
{
    BfTestFolder folder;
    EXPECT_EQ(bfDeleteConvertedFile(XpSharedPtr<BfDocument>()), XP_E_FILE_STATE);

    // The read path reaches the picture's own file another way: nothing is
    // deleted, neither the file nor the way to it.
    const struct {
        const char* what;
        const char* readPath;
    } ways[] = {
        {"another case", "A.VZK"},
        {"a link to it", "link.qm2"},
        {"a hard link to it", "hard.qm2"},
        {"through a folder and back", "sub/../a.vzk"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // A folder of its own for each way, so that a deletion in one case cannot hide or cause a
        // failure in the next.
        BfTestFolder own;
        const std::string file = own.write("a.vzk", "raw").ToUtf8();
        fs::create_directory(own.file("sub").ToUtf8());
        fs::create_symlink(file, own.file("link.qm2").ToUtf8());
        fs::create_hard_link(file, own.file("hard.qm2").ToUtf8());
        XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
        document->setPath(XpString::FromUtf8(file));
        document->setReadPath(own.file(way.readPath));
        EXPECT_EQ(bfDeleteConvertedFile(document), XP_E_FILE_STATE);
        // Checked one by one, because deleting just the link or the hard link would leave the
        // picture's contents readable and go unnoticed.
        EXPECT_EQ(xpfixtures::XpTempDir::ReadFile(file), "raw");
        EXPECT_TRUE(fs::is_symlink(own.file("link.qm2").ToUtf8()));
        EXPECT_TRUE(fs::exists(own.file("hard.qm2").ToUtf8()));
    }

    folder.write("a.vzk", "raw");
    XpSharedPtr<BfDocument> converted(new BfDocument(BfDocument::kKindRaw));
    converted->setPath(folder.file("a.vzk"));
    // Here the read path is a separate file next to the document's own, which is the one
    // arrangement in which deleting is allowed.
    converted->setReadPath(folder.write("converted.qm2", "qm2"));
    EXPECT_EQ(bfDeleteConvertedFile(converted), XP_OK);
    EXPECT_FALSE(XpFileOperation::FileExists(folder.file("converted.qm2")));
    EXPECT_TRUE(XpFileOperation::FileExists(folder.file("a.vzk")));
    // The document's read path still names the deleted file, so a second call finds nothing and
    // says so; a.vzk is not touched in its place.
    EXPECT_EQ(bfDeleteConvertedFile(converted), XP_E_FILE_NOT_FOUND);
}

} // namespace bf_document_writer_test
