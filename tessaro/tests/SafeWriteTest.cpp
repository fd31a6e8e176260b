// Writing files as a user does it on the converter's main window, when the
// files change underneath: a RAW file replaced by another picture of the
// same second, a batch that writes where an open window saves, an export
// over a link, a write that fails at its last step or is cancelled, and
// the messages that name the file being written. Headless.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QRadioButton>
#include <QApplication>
#include <QThread>

#include "MainFrameProgramFixture.h"
#include "base/XpFileReplacement.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/PlainTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfViewBatch.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpTiffTagManager.h"
#include "platform/XpCms.h"
#include "tessaro/dialogs/DlgSaveFile.h"
#include "tessaro/document/QuintaraDoc.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "XpTestPaths.h"

namespace safe_write_test {

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    return xpfixtures::XpTempDir::ReadFile(path);
}

// The names in a folder, sorted.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
}

bool DecodesAsJpeg(const std::string& path)
{
    XpFile file(XpString::FromUtf8(path));
    if (file.Open(XP_FILE_READ, XP_SHARE_READ) != XP_OK)
        return false;
    return XpImageIoJpeg().ReadRgbImageReduced(file, 0, nullptr, 1) != nullptr;
}

// The write steps (every disk write, the sync and the rename of a
// replacement) made while the document's writer runs, counted; the one
// numbered failAt fails as a full disk would, and with cancel the first of
// them cancels the writer instead.
struct WriteSteps {
    static inline std::atomic<int32_t> count{0};
    static inline std::atomic<int32_t> failAt{0};
    static inline std::atomic<bool> cancel{false};
    static inline std::atomic<BfDocument*> document{nullptr};

    static XpResult Step()
    {
        BfDocument* about = document.load();
        const XpSharedPtr<BfDocumentWriter> writer = about ? about->writer() : XpSharedPtr<BfDocumentWriter>();
        if (!writer || !writer->isRunning())
            return XP_OK;
        const int32_t step = ++count;
        if (cancel.load())
            writer->cancel();
        return step == failAt.load() ? XP_E_FILE_DISK_FULL : XP_OK;
    }
    static void Reset(BfDocument* about, int32_t fail, bool cancelling = false)
    {
        count = 0;
        failAt = fail;
        cancel = cancelling;
        document = about;
        xpSetWriteStepHook(&WriteSteps::Step);
    }
    static void Remove()
    {
        xpSetWriteStepHook(nullptr);
        document = nullptr;
    }
};

// Another picture put over a file at one moment of its document's save, by
// a rename as a copy tool does: before the writer's n-th open of the file
// for reading (before the save writes anything), at its n-th write step
// (the last one comes just before the rename that puts the new file in
// place), or right after that rename. With no moment chosen the opens and
// the steps of a save are only counted.
struct Slip {
    static inline std::mutex lock;  // guards path and other
    static inline std::string path;
    static inline std::string other;
    static inline std::atomic<BfDocument*> document{nullptr};
    static inline std::atomic<int32_t> opens{0};
    static inline std::atomic<int32_t> steps{0};
    static inline std::atomic<int32_t> atOpen{0};
    static inline std::atomic<int32_t> atStep{0};
    static inline std::atomic<bool> afterRename{false};

    // On the document's writing thread, while it writes.
    static bool Writing()
    {
        BfDocument* about = document.load();
        const XpSharedPtr<BfDocumentWriter> writer = about ? about->writer() : XpSharedPtr<BfDocumentWriter>();
        return writer && writer->isRunning() && QThread::currentThread() != qApp->thread();
    }
    static void Put()
    {
        std::lock_guard<std::mutex> guard(lock);
        const std::string slipped = path + ".slipped";
        std::ofstream(slipped, std::ios::binary) << other;
        fs::rename(slipped, path);
    }
    static bool Watched(const XpString& at)
    {
        std::lock_guard<std::mutex> guard(lock);
        return fs::path(at.ToUtf8()).filename() == fs::path(path).filename();
    }
    static void Moment(XpFileMoment moment, const XpString& at)
    {
        if (!Watched(at) || !Writing())
            return;
        if (moment == XpFileMoment::kOpening && steps.load() == 0 && ++opens == atOpen.load())
            Put();
        if (moment == XpFileMoment::kReplaced && afterRename.exchange(false))
            Put();
    }
    static XpResult Step()
    {
        if (Writing() && ++steps == atStep.load())
            Put();
        return XP_OK;
    }
    static void Arm(BfDocument* about, const std::string& file, const std::string& bytes, int32_t open, int32_t step,
                    bool after)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            path = file;
            other = bytes;
        }
        opens = 0;
        steps = 0;
        atOpen = open;
        atStep = step;
        afterRename = after;
        document = about;
        xpSetFileMomentHook(&Slip::Moment);
        xpSetWriteStepHook(&Slip::Step);
    }
    static void Remove()
    {
        xpSetFileMomentHook(nullptr);
        xpSetWriteStepHook(nullptr);
        document = nullptr;
    }
};

class SafeWriteTest : public MainFrameProgramFixture {
protected:
    SafeWriteTest()
    {
        // The question whether to save an edited window that closes: No.
        messageAnswer = bfPromptNo;
        QuintaraDoc::services().pipeNotice = [](const XpString&) {};
    }
    ~SafeWriteTest() override
    {
        // The frame outlives this part of the fixture: a prompt of its
        // closing steps must not reach the list that goes with it.
        if (frame)
            frame->setPromptHandler([](BfNotificationWithPrompt&) { return int32_t(bfPromptOk); });
        WriteSteps::Remove();
        Slip::Remove();
        QuintaraDoc::resetServices();
    }

    // The program's main window; its prompts are kept and answered Yes
    // where asked, else OK.
    void StartProgram()
    {
        Start();
        frame->setPromptHandler([this](BfNotificationWithPrompt& prompt) {
            asked.push_back(prompt.getMessage().ToUtf8());
            return int32_t(prompt.getStyle() & bfPromptYes ? bfPromptYes : bfPromptOk);
        });
    }

    // A small generated RAW file, as written. It names a display about its
    // own size, as a camera names its screen: a save renders each version's
    // preview fitted to that display, and the default one, far larger than
    // the picture, would have every save enlarge them all to it.
    std::string WriteRawOf(const std::string& name, xpfixtures::RawFormat format, int32_t model, uint32_t width,
                           const std::string& date)
    {
        return WriteRawTo(Native(name), format, model, width, date);
    }
    static std::string WriteRawTo(const std::string& path, xpfixtures::RawFormat format, int32_t model,
                                  uint32_t width, const std::string& date)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = model;
        options.width = width;
        options.height = 64;
        options.displayWidth = width + width / 4;
        options.displayHeight = 80;
        options.dateTime = date;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        EXPECT_EQ(xpfixtures::SaveRawFile(raw.bytes, path), "");
        return std::string(raw.bytes.begin(), raw.bytes.end());
    }

    std::string WriteJpeg(const std::string& name)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.pixel = xpfixtures::Flat(200, 120, 40);
        WriteBytes(name, xpfixtures::MakeJpeg(recipe));
        return Native(name);
    }

    // File > Save; waits until the write has answered: the window saved,
    // or a message arrived (a refusal is posted by the writing thread).
    std::vector<std::string> Save(QuintaraDoc& doc)
    {
        asked.clear();
        EXPECT_TRUE(RunMenuItem(uiIdFileSave));
        EXPECT_TRUE(WaitFor([&] { return !doc.isModified() || !asked.empty(); }));
        Settle();
        return asked;
    }

    // File > Save As into path; waits until the writer has ended and its
    // messages arrived. The messages.
    std::vector<std::string> SaveAs(QuintaraDoc& doc, int32_t type, const std::string& path)
    {
        asked.clear();
        AnswerSaveAs(type, path);
        EXPECT_TRUE(RunMenuItem(uiIdFileSaveAs));
        EXPECT_TRUE(WaitFor(
            [&] {
                const XpSharedPtr<BfDocumentWriter> writer = doc.document()->writer();
                return writer && writer->isFinished();
            }));
        // An error prompt of the writer follows its end.
        const XpSharedPtr<BfDocumentWriter> writer = doc.document()->writer();
        if (writer && writer->result() != XP_OK && writer->result() != BF_S_WRITE_CANCELLED) {
            EXPECT_TRUE(WaitFor([&] { return !asked.empty(); }));
        }
        Settle();
        return asked;
    }

    // A window's save refused: the file named, and how to keep the edit.
    static std::string Refusal(const std::string& name)
    {
        return bfGetFileErrorString(XP_E_FILE_CREATE_FAILED, XpString::FromUtf8(name), true).ToUtf8() + " " +
               bfGetString(u"Errors/DocumentWrite/KeepWithSaveAs").ToUtf8();
    }

    std::vector<std::string> asked;
};

} // namespace

// x.VZK open and edited; another frame of the same second put in its place,
// by a rename over it or copied into it: File > Save refuses, naming the
// file, and the other frame's bytes stay. Saves before that, one after the
// other, go through: the document's own writes are its file.
TEST_F(SafeWriteTest, ReplacedFileOfTheSameSecondIsRefused)
{
    StartProgram();
    const std::string date = "2024:05:06 07:08:09";
    fs::create_directories(Native("burst"));
    struct Case {
        const char* how;
        bool rename;
    };
    for (const Case& c : {Case{"renamed over it", true}, Case{"copied into it", false}}) {
        SCOPED_TRACE(c.how);
        const std::string name = std::string("frame-") + (c.rename ? "a" : "b") + ".VZK";
        const std::string path = Native("pictures/" + name);
        WriteRawOf("pictures/" + name, xpfixtures::RawFormat::Vzk, 258, 96, date);
        QuintaraDoc* doc = OpenLoaded(path);
        ASSERT_NE(doc, nullptr);
        for (int32_t exposure : {20, 40}) {
            SetExposure(*doc, exposure);
            EXPECT_TRUE(Save(*doc).empty());
            EXPECT_FALSE(doc->isModified());
        }

        SetExposure(*doc, 60);
        const std::string other = WriteRawOf("burst/next.VZK", xpfixtures::RawFormat::Vzk, 258, 96, date);
        if (c.rename)
            fs::rename(Native("burst/next.VZK"), path);
        else
            fs::copy_file(Native("burst/next.VZK"), path, fs::copy_options::overwrite_existing);
        EXPECT_EQ(Save(*doc), std::vector<std::string>{Refusal(name)});
        EXPECT_EQ(Bytes(path), other);
        EXPECT_TRUE(doc->isModified());
        // Asked again, it refuses again.
        EXPECT_EQ(Save(*doc), std::vector<std::string>{Refusal(name)});
        EXPECT_EQ(Bytes(path), other);
        EXPECT_TRUE(fs::remove(Native("burst/next.VZK")) || c.rename);
    }
}

// x.VZK open and edited; another frame of the same second is put in its
// place at each moment at which a save could still be misled: before each
// of the save's reads of the file, and just before the rename that would
// replace it. The save is refused, naming the file, and the other frame's
// bytes stay. A save whose file is replaced right after its own rename
// goes through, but the document does not take that other file for its
// own: the next save is refused.
TEST_F(SafeWriteTest, AFileReplacedDuringASaveIsNeitherReadNorOverwritten)
{
    StartProgram();
    const std::string date = "2024:05:06 07:08:09";
    fs::create_directories(Native("burst"));
    const std::string other = WriteRawOf("burst/next.VZK", xpfixtures::RawFormat::Vzk, 258, 96, date);
    const auto open = [&](const std::string& name) {
        WriteRawOf("pictures/" + name, xpfixtures::RawFormat::Vzk, 258, 96, date);
        return OpenLoaded(Native("pictures/" + name));
    };

    // The reads and the write steps of a save, counted.
    QuintaraDoc* counted = open("counted.VZK");
    ASSERT_NE(counted, nullptr);
    SetExposure(*counted, 20);
    Slip::Arm(counted->document().get(), Native("pictures/counted.VZK"), other, 0, 0, false);
    EXPECT_TRUE(Save(*counted).empty());
    Slip::Remove();
    const int32_t opens = Slip::opens;
    const int32_t steps = Slip::steps;
    ASSERT_GE(opens, 1);
    ASSERT_GE(steps, 2);

    struct Case {
        std::string what;
        int32_t open;
        int32_t step;
    };
    std::vector<Case> cases;
    for (int32_t n = 1; n <= opens; ++n)
        cases.push_back({"before read " + std::to_string(n), n, 0});
    cases.push_back({"before the rename", 0, steps});
    int32_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "frame-" + std::to_string(number++) + ".VZK";
        QuintaraDoc* doc = open(name);
        ASSERT_NE(doc, nullptr);
        SetExposure(*doc, 40);
        Slip::Arm(doc->document().get(), Native("pictures/" + name), other, c.open, c.step, false);
        EXPECT_EQ(Save(*doc), std::vector<std::string>{Refusal(name)});
        Slip::Remove();
        EXPECT_TRUE(Bytes(Native("pictures/" + name)) == other) << "the other picture was overwritten";
        EXPECT_TRUE(doc->isModified());
    }

    SCOPED_TRACE("right after the rename");
    QuintaraDoc* doc = open("frame-last.VZK");
    ASSERT_NE(doc, nullptr);
    const std::string path = Native("pictures/frame-last.VZK");
    SetExposure(*doc, 40);
    Slip::Arm(doc->document().get(), path, other, 0, 0, true);
    EXPECT_TRUE(Save(*doc).empty());
    Slip::Remove();
    EXPECT_TRUE(Bytes(path) == other);
    EXPECT_FALSE(doc->isModified());
    SetExposure(*doc, 60);
    EXPECT_EQ(Save(*doc), std::vector<std::string>{Refusal("frame-last.VZK")});
    EXPECT_TRUE(Bytes(path) == other) << "the other picture was overwritten";
    EXPECT_TRUE(doc->isModified());
}

// shot.QMT open and edited in a window, whose save writes shot.VZK beside
// it; a batch writes a shot.VZK of another picture there. The batch's
// question names the window; the window's next save is refused and the
// batch's file stays.
TEST_F(SafeWriteTest, ABatchThatReplacedAnOpenFileIsNotOverwritten)
{
    StartProgram();
    // The batch's destination must be a folder it takes, whatever the
    // temporary folder's path holds.
    xpfixtures::PlainTempDir plain;
    fs::create_directories(plain.Native("pictures"));
    fs::create_directories(plain.Native("incoming"));
    WriteRawTo(plain.Native("pictures/shot.QMT"), xpfixtures::RawFormat::Qmt, 2, 96, "2024:05:06 07:08:09");
    WriteRawTo(plain.Native("incoming/shot.VZK"), xpfixtures::RawFormat::Vzk, 258, 128, "2024:05:06 07:08:09");
    QuintaraDoc* doc = OpenLoaded(plain.Native("pictures/shot.QMT"));
    ASSERT_NE(doc, nullptr);
    SetExposure(*doc, 30);

    BfViewBatch* batch = bfCreateView<BfViewBatch>();
    BatchSettings settings;
    settings.sourceFolder = plain.Path("incoming");
    settings.destinationFolder = plain.Path("pictures");
    settings.exportParameters.setType(BfExportParameters::kTypeRaw);
    asked.clear();
    ASSERT_EQ(batch->prepare(settings), XP_OK);
    EXPECT_EQ(asked, std::vector<std::string>{bfFormatString(u"Messages/Batch/OverWriteOpened", XpString(u"shot.VZK"),
                                                             XpString(u"shot.QMT"))
                                                  .ToUtf8()});
    ASSERT_EQ(batch->start(settings), XP_OK);
    ASSERT_TRUE(WaitFor([&] { return batch->hasFinished(); }));
    Settle();
    batch->detach();
    const std::string written = plain.Native("pictures/shot.VZK");
    ASSERT_TRUE(fs::exists(written));
    const std::string batchBytes = Bytes(written);

    asked.clear();
    EXPECT_TRUE(RunMenuItem(uiIdFileSave));
    const std::string refusal = Refusal("shot.VZK");
    EXPECT_TRUE(WaitFor([&] { return std::find(asked.begin(), asked.end(), refusal) != asked.end(); }))
        << (asked.empty() ? std::string("no message") : asked.back());
    Settle();
    EXPECT_EQ(Bytes(written), batchBytes);
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->pathName(), plain.Path("pictures/shot.QMT"));

    // Saved again, its progress dialog closing as done before the writer's
    // refusal reached it (another end heard first): the window keeps its
    // file and its edit all the same.
    QuintaraDoc::services().runProgress = [](DlgProgress&) { return int32_t(1); };
    asked.clear();
    EXPECT_TRUE(RunMenuItem(uiIdFileSave));
    EXPECT_TRUE(WaitFor([&] { return std::find(asked.begin(), asked.end(), refusal) != asked.end(); }))
        << (asked.empty() ? std::string("no message") : asked.back());
    Settle();
    EXPECT_EQ(Bytes(written), batchBytes);
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->pathName(), plain.Path("pictures/shot.QMT"));
}

// A picture open in its window, saved, is a source of a folder's batch
// like any other: the batch asks nothing, converts it from its file, and
// the window keeps its file as it was. Edited and not saved, it is named
// in the batch's question.
TEST_F(SafeWriteTest, BatchConvertsAnOpenSavedSource)
{
    StartProgram();
    xpfixtures::PlainTempDir plain;
    fs::create_directories(plain.Native("pictures"));
    fs::create_directories(plain.Native("out"));
    const std::string bytes =
        WriteRawTo(plain.Native("pictures/shot.VZK"), xpfixtures::RawFormat::Vzk, 258, 96, "2024:05:06 07:08:09");
    WriteRawTo(plain.Native("pictures/next.VZK"), xpfixtures::RawFormat::Vzk, 258, 128, "2024:05:06 07:08:10");
    QuintaraDoc* doc = OpenLoaded(plain.Native("pictures/shot.VZK"));
    ASSERT_NE(doc, nullptr);

    BfViewBatch* batch = bfCreateView<BfViewBatch>();
    BatchSettings settings;
    settings.sourceFolder = plain.Path("pictures");
    settings.destinationFolder = plain.Path("out");
    settings.exportParameters.setType(BfExportParameters::kTypeJpeg);
    asked.clear();
    ASSERT_EQ(batch->prepare(settings), XP_OK);
    EXPECT_TRUE(asked.empty()) << asked.front();
    ASSERT_EQ(batch->start(settings), XP_OK);
    ASSERT_TRUE(WaitFor([&] { return batch->hasFinished(); }));
    Settle();
    EXPECT_TRUE(fs::exists(plain.Native("out/shot.JPG")));
    EXPECT_TRUE(fs::exists(plain.Native("out/next.JPG")));
    EXPECT_EQ(Bytes(plain.Native("pictures/shot.VZK")), bytes);
    EXPECT_EQ(doc->pathName(), plain.Path("pictures/shot.VZK"));
    EXPECT_FALSE(doc->isModified());

    SetExposure(*doc, 30);
    settings.destinationFolder = plain.Path("again");
    fs::create_directories(plain.Native("again"));
    asked.clear();
    ASSERT_EQ(batch->prepare(settings), XP_OK);
    EXPECT_EQ(asked, std::vector<std::string>{bfFormatString(u"Messages/Batch/SourceUnsaved", XpString(u"shot.VZK"))
                                                  .ToUtf8()});
    batch->detach();
}

// Exports of a JPEG picture: over a link to a file of mode 0600 the link
// stays and leads to the new picture, which keeps the mode; a write that
// fails at one of its last steps (the last data written, the sync, the
// rename) and one cancelled while writing leave the folder as it was; a
// temporary file a killed export left behind is gone after the next one.
TEST_F(SafeWriteTest, ExportKeepsLinksAndLeavesNoTemporary)
{
    StartProgram();
    QuintaraDoc* doc = OpenLoaded(WriteJpeg("pictures/picture.jpg"));
    ASSERT_NE(doc, nullptr);
    fs::create_directories(Native("kept"));
    const std::string real = Native("kept/real.jpg");
    Write("kept/real.jpg", "the old picture");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    const std::string link = Native("pictures/link.jpg");
    fs::create_symlink("../kept/real.jpg", link);

    EXPECT_TRUE(SaveAs(*doc, BfExportParameters::kTypeJpeg, link).empty());
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("../kept/real.jpg"));
    EXPECT_TRUE(DecodesAsJpeg(real));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Names(Native("kept")), std::set<std::string>{"real.jpg"});
    const std::set<std::string> before = Names(Native("pictures"));
    EXPECT_EQ(before, (std::set<std::string>{"link.jpg", "picture.jpg"}));

    // The steps of a whole export, counted.
    BfDocument* document = doc->document().get();
    WriteSteps::Reset(document, 0);
    EXPECT_TRUE(SaveAs(*doc, BfExportParameters::kTypeJpeg, Native("pictures/counted.jpg")).empty());
    const int32_t steps = WriteSteps::count;
    WriteSteps::Remove();
    ASSERT_GE(steps, 3);
    ASSERT_TRUE(fs::remove(Native("pictures/counted.jpg")));

    const std::string failed = bfGetFileErrorString(XP_E_FILE_DISK_FULL, XpString(u"failed.jpg"), true).ToUtf8();
    for (int32_t last = 0; last < 3; ++last) {
        SCOPED_TRACE(steps - last);
        WriteSteps::Reset(document, steps - last);
        EXPECT_EQ(SaveAs(*doc, BfExportParameters::kTypeJpeg, Native("pictures/failed.jpg")),
                  std::vector<std::string>{failed});
        WriteSteps::Remove();
        EXPECT_EQ(Names(Native("pictures")), before);
    }
    // Failed over an existing file: that file stays as it was.
    WriteSteps::Reset(document, steps);
    EXPECT_EQ(SaveAs(*doc, BfExportParameters::kTypeJpeg, link).size(), 1u);
    WriteSteps::Remove();
    EXPECT_TRUE(DecodesAsJpeg(real));
    EXPECT_EQ(Names(Native("kept")), std::set<std::string>{"real.jpg"});

    // Cancelled at its first write.
    WriteSteps::Reset(document, 0, true);
    EXPECT_TRUE(SaveAs(*doc, BfExportParameters::kTypeJpeg, Native("pictures/cancelled.jpg")).empty());
    WriteSteps::Remove();
    EXPECT_EQ(doc->document()->writer()->result(), BF_S_WRITE_CANCELLED);
    EXPECT_EQ(Names(Native("pictures")), before);

    // A killed export's temporary file, still there: the next export into
    // the folder removes it.
    Write("pictures/.vize-writing-3.jpg", "half a picture");
    const std::string leftover = Native("pictures/.vize-writing-3.jpg");
    ASSERT_TRUE(xpIsReplacementTemporaryName(u".vize-writing-3.jpg"));
    EXPECT_TRUE(SaveAs(*doc, BfExportParameters::kTypeJpeg, Native("pictures/next.jpg")).empty());
    EXPECT_FALSE(fs::exists(leftover));
    std::set<std::string> after = before;
    after.insert("next.jpg");
    EXPECT_EQ(Names(Native("pictures")), after);
}

// Messages about a failed write name the file being written, not the
// picture it is written from; a RAW file saved as after its source was
// deleted says that the source is missing, not the file written.
TEST_F(SafeWriteTest, WriteFailuresNameTheFileWritten)
{
    StartProgram();
    WriteRawOf("pictures/source.VZK", xpfixtures::RawFormat::Vzk, 258, 96, "2024:05:06 07:08:09");
    QuintaraDoc* doc = OpenLoaded(Native("pictures/source.VZK"));
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char* what;
        int32_t type;
        const char* target;
        std::function<void()> before;
        // The message shown.
        std::string message;
    };
    auto failure = [](XpResult code, const char* name) {
        return bfGetFileErrorString(code, XpString::FromUtf8(name), true).ToUtf8();
    };
    const Case cases[] = {
        {"a full disk during an export", BfExportParameters::kTypeJpeg, "full/out.jpg",
         [&] { WriteSteps::Reset(doc->document().get(), 1); }, failure(XP_E_FILE_DISK_FULL, "out.jpg")},
        {"a read-only file exported over", BfExportParameters::kTypeJpeg, "full/locked.jpg",
         [this] {
             Write("full/locked.jpg", "locked");
             fs::permissions(Native("full/locked.jpg"), fs::perms::owner_read);
         },
         failure(XP_E_FILE_ACCESS, "locked.jpg")},
        {"a RAW file saved as into a new folder after its source was deleted", BfExportParameters::kTypeRaw,
         "new folder/copy.VZK",
         [this] {
             fs::create_directories(Native("new folder"));
             fs::remove(Native("pictures/source.VZK"));
         },
         "copy.VZK cannot be saved. The RAW file it is saved from cannot be found."},
    };
    fs::create_directories(Native("full"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const std::vector<std::string> seen = SaveAs(*doc, c.type, Native(c.target));
        WriteSteps::Remove();
        EXPECT_EQ(seen, std::vector<std::string>{c.message});
        for (const std::string& message : seen)
            EXPECT_EQ(message.find("source.VZK"), std::string::npos) << message;
    }
}

// File > Save As, TIFF, 16 bits, Wide Gamut RGB, as a user picks them: the
// file carries the wide-gamut profile, says it is uncalibrated, and its red
// read through that profile is the red of the picture.
TEST_F(SafeWriteTest, AWideGamutTiffSavedAsCarriesItsProfile)
{
    StartProgram();
    xpfixtures::JpegRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.quality = 100;
    recipe.pixel = xpfixtures::Flat(255, 0, 0);
    WriteBytes("red.jpg", xpfixtures::MakeJpeg(recipe));
    QuintaraDoc* doc = OpenLoaded(Native("red.jpg"));
    ASSERT_NE(doc, nullptr);

    const std::string target = Native("wide.tif");
    QuintaraDoc::services().runSaveDialog = [&](DlgSaveFile& dialog) {
        xptest::whenModal([&](QWidget&) {
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            for (int32_t n = 0; n < 3 && dialog.exportParameters().type() != BfExportParameters::kTypeTiff; ++n)
                xptest::press(*types, Qt::Key_Down);
            ASSERT_EQ(dialog.exportParameters().type(), BfExportParameters::kTypeTiff);
            qobject_cast<QRadioButton*>(uiFindControl(&dialog, DlgSaveFile::kIdBitCount16))->click();
            auto* spaces = qobject_cast<QComboBox*>(uiFindControl(&dialog, DlgSaveFile::kIdColorSpace));
            ASSERT_NE(spaces, nullptr);
            for (int32_t n = 0;
                 n < 3 && dialog.exportParameters().colorSpace() != BfExportParameters::kColorSpaceWideGamutRGB; ++n)
                xptest::press(*spaces, Qt::Key_Down);
            ASSERT_EQ(dialog.exportParameters().colorSpace(), BfExportParameters::kColorSpaceWideGamutRGB);
            dialog.setOverwritePrompt(false);
            dialog.selectFile(QString::fromStdString(target));
            dialog.accept();
        });
        return dialog.DoModal();
    };
    asked.clear();
    ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
    ASSERT_TRUE(WaitFor([&] {
        const XpSharedPtr<BfDocumentWriter> writer = doc->document()->writer();
        return writer && writer->isFinished();
    }));
    Settle();
    EXPECT_TRUE(asked.empty());

    XpFile file(XpString::FromUtf8(target));
    ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    XpImageIoTiff tiff;
    const std::vector<uint8_t> profile = tiff.ReadIccProfileBytes(file, 0);
    EXPECT_EQ(xpColorSpaceOfProfile(profile), XP_COLOR_SPACE_WIDE_GAMUT);
    const XpSharedPtr<XpTiffTagManager> tags = tiff.ReadTagManagerFromStream(file, 0);
    ASSERT_TRUE(tags && tags->ExifIfd());
    EXPECT_EQ(tags->ExifIfd()->FindShort(40961), 0xFFFF);
    EXPECT_EQ(tags->IfdAt(0)->FindShort(258), 16);
    const auto pixels = tiff.ReadImageRgb16At(file, 0, nullptr);
    ASSERT_TRUE(pixels);
    const auto& px = pixels->GetPixelRow(24)[32];
    uint16_t rgb[3] = {px.red, px.green, px.blue};
    const auto toSrgb = xpRgb16TransformFromProfile(profile, XP_COLOR_SPACE_SRGB);
    ASSERT_TRUE(toSrgb);
    toSrgb->ConvertRow(rgb, rgb, 1);
    EXPECT_GE(rgb[0] / 257, 245);
    EXPECT_LE(rgb[1] / 257, 10);
    EXPECT_LE(rgb[2] / 257, 10);

    // The same profiles lie beside the program, for the display conversion
    // and for other programs.
    for (int32_t space : {XP_COLOR_SPACE_SRGB, XP_COLOR_SPACE_ADOBE_RGB, XP_COLOR_SPACE_WIDE_GAMUT}) {
        const fs::path beside =
            fs::path(TESSARO_TEST_PROGRAM).parent_path() / xpColorSpaceProfileFileName(space).ToUtf8();
        std::ifstream in(beside, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(xpColorSpaceOfProfile(bytes), space) << beside;
    }
}

} // namespace safe_write_test
