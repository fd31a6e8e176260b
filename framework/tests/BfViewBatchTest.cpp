/*
 * Drives the batch conversion view from its settings to the files it writes. The fixture starts an
 * application with temporary folders and a window that answers prompts; prepare turns the settings
 * into a final list of inputs and output names, and start converts them one after another. What a
 * run did is read from two sides: the notifications recorded on the bus, boiled down to a list of
 * texts and codes, and the files left in the destination. Tests that need an exact moment, such as
 * a cancel during writing, hook the batch's steps and hold the convert workers still meanwhile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BfTestAppWindow.h"
#include "BfTestBusRecorder.h"
#include "BfTestFiles.h"
#include "BfTestWait.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpRegistry.h"
#include "base/XpThread.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/PlainTempDir.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfConvertManager.h"
#include "framework/BfConvertRequest.h"
#include "framework/BfConvertTask.h"
#include "framework/BfConverter.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfTransaction.h"
#include "framework/BfViewBatch.h"
#include "framework/BfViewProgress.h"
#include "imaging/XpImageIoJpeg.h"
#include "base/XpFile.h"

namespace bf_view_batch_test {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> utf8(const std::vector<XpString>& texts)
{
    std::vector<std::string> out;
    for (const XpString& text : texts)
        out.push_back(text.ToUtf8());
    return out;
}

std::vector<XpString> wide(std::initializer_list<const char*> texts)
{
    std::vector<XpString> out;
    for (const char* text : texts)
        out.push_back(XpString::FromUtf8(text));
    return out;
}

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, which fails a comparison with expected content.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds every worker of a convert manager with a task above all others,
// until released.
class WorkerGate {
public:
    explicit WorkerGate(BfConvertManager& workers) : m_workers(workers) {}
    // A test that leaves early through a failed ASSERT still opens the gate here; otherwise the
    // workers would stay blocked in convert.
    ~WorkerGate() { release(); }

    // Queues one holder for each worker and returns when all of them are inside convert. A worker
    // blocked in one holder cannot take a second, so as many holders as workers means that no
    // worker is left for other tasks. It must not be called from a worker, which would then wait
    // for itself.
    void close(const XpSharedPtr<BfDocument>& document)
    {
        class Holder final : public BfConverter {
        public:
            explicit Holder(WorkerGate& gate) : m_gate(gate) {}
            XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile>, XpSharedPtr<BfTile>) override
            {
                std::unique_lock<std::mutex> guard(m_gate.m_lock);
                ++m_gate.m_holding;
                m_gate.m_changed.notify_all();
                // Waiting gives up the lock, so the other holders can count themselves in and
                // close can read the count. The condition is checked before sleeping and after
                // each wake-up, so a release that came first is not missed and a stray wake-up
                // does not let the worker go.
                m_gate.m_changed.wait(guard, [this] { return m_gate.m_open; });
                return XP_OK;
            }

        private:
            WorkerGate& m_gate;
        };
        {
            // The gate is shut and the count cleared before the first task is queued, because a
            // worker may start a holder at once. With m_open still true that holder would run
            // straight through.
            std::lock_guard<std::mutex> guard(m_lock);
            m_open = false;
            m_holding = 0;
        }
        const int32_t count = m_workers.workerCount();
        for (int32_t i = 0; i < count; ++i) {
            XpSharedPtr<BfConvertTask> task(
                new BfConvertTask(document, XpSharedPtr<BfConverter>(new Holder(*this)), {}, {}));
            // Set before the task is queued, so that the holder already ranks ahead of waiting
            // work when the queue receives it.
            task->setPriority(2000000);
            m_workers.addTask(task);
        }
        std::unique_lock<std::mutex> guard(m_lock);
        // Running out of time fails the test without leaving it, so the code after it still gets
        // to release the holders that did arrive.
        EXPECT_TRUE(m_changed.wait_for(guard, xpfixtures::kWaitBudget, [&] { return m_holding == count; }));
    }
    // May be called more than once, and before any close: it only sets the flag and wakes whoever
    // waits. All must be woken, since every holder sleeps on the same condition.
    void release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    BfConvertManager& m_workers;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock, like m_open. It counts the holders that entered since the last close and
    // is not lowered when they leave.
    int32_t m_holding = 0;
    bool m_open = true;
};

// A batch whose steps a test can act on.
class WatchedBatch final : public BfViewBatch {
public:
    // Called by the batch in the middle of its run, which stands still at that step until the
    // function returns. Set it before start. The index is the file's position in the settings,
    // counted from 0.
    std::function<void(Step, int32_t)> onStep;

protected:
    void reached(Step step, int32_t index) override
    {
        if (onStep)
            onStep(step, index);
    }
};

// Gives each test a fresh application, a source folder and a destination folder, with helpers to
// prepare a batch, run it and read back its messages and pictures. Views are let go with detach,
// never deleted.
class BfViewBatchTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test's body from running, so the tests can use the
    // application and its managers without checking them.
    void SetUp() override
    {
        application = window.startApplication(registryFolder.path());
        ASSERT_TRUE(application);
        documents = application->getDocumentManager();
        controller = application->getDocumentController();
        fs::create_directories(source());
        fs::create_directories(destination());
    }
    void TearDown() override
    {
        // The application ends while its registry folder is still set, and before the window and
        // folders go as members. Only then is the store folder taken back, so that the next test
        // does not inherit this one's.
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    std::string source() const { return folder.path().ToUtf8() + "/in"; }
    // The outputs go where the batch takes a folder, whatever characters
    // the temporary folder's path holds.
    std::string destination() const { return output.Native("out"); }

    // A small .VZK file of the fixture writer (a model that records its
    // valid area), its private block scrambled with the seed.
    void writeRaw(const std::string& path, uint32_t seed = 0x2F6A91C3, uint32_t width = 96)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Vzk;
        options.modelCode = 259;
        // The width is the caller's and serves to tell pictures apart; the height stays 64, which
        // expectJpeg counts on.
        options.width = width;
        options.height = 64;
        options.seed = seed;
        // The writer returns an empty text on success, so any other text appears in the failure
        // message.
        ASSERT_EQ(xpfixtures::WriteRawFileTo(options, path), "");
    }
    // The content is no real picture. That is enough for prepare, which takes such files by their
    // names, but not for a run that has to develop them.
    static void touch(const std::string& path, const std::string& text = "x")
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Tests take new settings for each prepare, because prepare writes into them: the files become
    // relative paths, and the output names, source folder and name prefix may change as well.
    BatchSettings folderBatch(int32_t type = BfExportParameters::kTypeJpeg) const
    {
        BatchSettings settings;
        settings.sourceFolder = XpString::FromUtf8(source());
        settings.destinationFolder = XpString::FromUtf8(destination());
        settings.exportParameters.setType(type);
        return settings;
    }

    // The messages of the preparation's prompts since the last call.
    std::vector<std::string> promptsSeen()
    {
        // Prompts still on their way are brought in first; otherwise one could be missed here and
        // turn up in the next call's result.
        window.flushPrompts();
        std::vector<std::string> out;
        const auto prompts = window.prompts();
        // The window keeps all prompts, so reading starts after those already taken. The type
        // check must come before the cast, which does not check for itself.
        for (size_t i = m_promptsTaken; i < prompts.size(); ++i)
            if (prompts[i]->getType() == bfNotificationTypeWarning)
                out.push_back(static_cast<const BfNotificationWithPrompt&>(*prompts[i]).getMessage().ToUtf8());
        // Everything seen counts as taken, including prompts of other types that were left out of
        // the result.
        m_promptsTaken = prompts.size();
        return out;
    }
    static std::string text(const char16_t* key) { return bfGetString(key).ToUtf8(); }
    static std::string text(const char16_t* key, const std::string& argument)
    {
        return bfFormatString(key, XpString::FromUtf8(argument)).ToUtf8();
    }
    // The run's closing count: converted, the failed files' names, skipped.
    static std::string summary(int32_t converted, const std::string& failed, int32_t failedCount, int32_t skipped)
    {
        // The names decide the wording: with an empty list the failed count is not shown at all.
        // The skipped files follow as a second sentence only when there are some, so summary(2,
        // "", 0, 3) gives the plain count and then the three skipped.
        XpString line = failed.empty() ? bfFormatString(u"Messages/Batch/Summary", converted)
                                       : bfFormatString(u"Messages/Batch/SummaryFailed", converted, failedCount,
                                                        XpString::FromUtf8(failed));
        if (skipped > 0)
            line += u" " + bfFormatString(u"Messages/Batch/SummarySkipped", skipped);
        return line.ToUtf8();
    }

    // What a run told, in order: the batch messages' texts, and "#<code>"
    // for 20032, 20037 and 20038.
    static std::vector<std::string> story(const std::vector<XpSharedPtr<BfNotification>>& seen)
    {
        std::vector<std::string> out;
        for (const auto& n : seen) {
            if (n->getType() != bfNotificationTypeInternal)
                continue;
            if (n->getCode() == bfNotificationBatchMessage) {
                // A message without a text payload becomes "(no text)" in the story, which then
                // fails the comparison in the test rather than crashing here.
                const auto* data = dynamic_cast<const BfData<XpString>*>(n->getData().get());
                out.push_back(data ? data->value().ToUtf8() : "(no text)");
            } else if (n->getCode() == bfNotificationBatchFinished || n->getCode() == bfNotificationBatchItemFinished ||
                       n->getCode() == bfNotificationOperationCancelled) {
                out.push_back(std::string("#").append(std::to_string(n->getCode())));
            }
        }
        return out;
    }

    // Prepares and runs the batch under a progress view that follows it;
    // what the run told.
    std::vector<std::string> run(WatchedBatch& batch, BatchSettings& settings)
    {
        // Listens before prepare and start, so that no early message of the run is lost.
        BfTestBusRecorder recorder(*application->getNotificationManager());
        EXPECT_EQ(batch.prepare(settings), XP_OK);
        EXPECT_EQ(batch.start(settings), XP_OK);
        BfViewProgress* progress = bfCreateView<BfViewProgress>();
        // Taken after prepare, which may have dropped files; the count has to match what the batch
        // will really go through.
        progress->setItemCount(static_cast<int32_t>(settings.files.size()));
        progress->start(true);
        const std::vector<std::string> told = awaitStory(batch, recorder);
        EXPECT_FALSE(progress->isActive());
        progress->detach();
        return told;
    }
    // What the batch told once it ended: everything up to its 20037, which
    // is posted last.
    static std::vector<std::string> awaitStory(WatchedBatch& batch, BfTestBusRecorder& recorder)
    {
        // The flag and the messages arrive separately: the batch can have finished while its last
        // notifications are still to be delivered. Hence a second wait, for the messages.
        EXPECT_TRUE(bfEventually([&] { return batch.hasFinished(); }));
        std::vector<XpSharedPtr<BfNotification>> seen;
        // Each flush yields only part of the messages, so they are gathered in order until the
        // closing code is among them. If it never comes, the wait fails and the story so far is
        // returned, which shows how far the run got.
        EXPECT_TRUE(bfEventually([&] {
            const auto more = recorder.flush();
            seen.insert(seen.end(), more.begin(), more.end());
            return std::any_of(seen.begin(), seen.end(),
                               [](const auto& n) { return n->getCode() == bfNotificationBatchFinished; });
        }));
        return story(seen);
    }

    // Prompts about a document that reached the window: none may, for a batch.
    std::vector<std::string> documentPrompts()
    {
        // Looks at all prompts since the window started and leaves the mark of promptsSeen alone,
        // so the two can be used in one test in either order.
        window.flushPrompts();
        std::vector<std::string> out;
        for (const auto& n : window.prompts())
            if (n->getDocument())
                out.push_back(static_cast<const BfNotificationWithPrompt&>(*n).getMessage().ToUtf8());
        return out;
    }

    // A failed ASSERT leaves only this helper, not the test, which goes on to its other files. The
    // path in the message tells which one it was.
    static void expectJpeg(const std::string& path, int32_t width = 96)
    {
        XpFile file(XpString::FromUtf8(path));
        ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK) << path;
        const auto pixels = XpImageIoJpeg().ReadRgbImageReduced(file, 0, nullptr, 1);
        ASSERT_TRUE(pixels) << path;
        EXPECT_EQ(pixels->GetWidth(), width);
        EXPECT_EQ(pixels->GetHeight(), 64);
    }
    // The decoded pixels of a JPEG file, red, green and blue of each in
    // turn; empty when it does not decode.
    static std::string jpegPixels(const std::string& path)
    {
        XpFile file(XpString::FromUtf8(path));
        if (file.Open(XP_FILE_READ, XP_SHARE_READ) != XP_OK)
            return {};
        const auto pixels = XpImageIoJpeg().ReadRgbImageReduced(file, 0, nullptr, 1);
        std::string out;
        // The test of the pointer in the loop's condition turns a failed decode into an empty
        // result. Two such results would compare equal, so callers check the file with expectJpeg
        // first.
        for (int32_t y = 0; pixels && y < pixels->GetHeight(); ++y)
            for (int32_t x = 0; x < pixels->GetWidth(); ++x) {
                const auto& pixel = pixels->GetPixelRow(y)[x];
                out += {char(pixel.red), char(pixel.green), char(pixel.blue)};
            }
        return out;
    }
    std::vector<std::string> leftTemporaries() const
    {
        std::vector<std::string> out;
        // Two kinds of names count as left over: those beginning with "tmp_" and those the file
        // replacement recognises as its own. Only the top level of the destination is searched.
        for (const std::string& name : bfFolderNames(destination()))
            if (name.rfind("tmp_", 0) == 0 || xpIsReplacementTemporaryName(XpString::FromUtf8(name)))
                out.push_back(name);
        return out;
    }

    BfTestFolder registryFolder;
    BfTestFolder folder;
    xpfixtures::PlainTempDir output;
    BfTestAppWindow window; // outlives the application
    BfApplication* application = nullptr;
    BfDocumentManager* documents = nullptr;
    BfDocumentController* controller = nullptr;

private:
    // How many of the window's prompts promptsSeen has already been through.
    size_t m_promptsTaken = 0;
};

} // namespace

// Needs no application, because makeOutputNames works on the settings alone.
TEST(BfViewBatchNames, OutputNamesAreNumberedOrToldApartAndNeverShared)
{
    struct Case {
        const char* what;
        bool numbered;
        int32_t type;
        std::vector<XpString> inputs;
        std::vector<std::string> outputs;
    };
    // A title shared by two inputs gets its format appended, in capitals. Names are compared
    // without regard to case, so a.qmt after a.QMT would also become a_QMT and gets a number,
    // a_QMT_2. Where that name belongs to the third input, a_QMT_2.QM2, the number moves on to 3.
    // Inputs in different folders do not clash, while numbered names count on across folders.
    const Case cases[] = {
        {"numbered, in input order", true, BfExportParameters::kTypeJpeg, wide({"z.QM2", "a.QMT", "sub/m.VZK"}),
         {"trip00001.JPG", "trip00002.JPG", "sub/trip00003.JPG"}},
        {"one title in two formats", false, BfExportParameters::kTypeTiff, wide({"a.QMT", "a.VZK"}),
         {"a_QMT.TIF", "a_VZK.TIF"}},
        {"a lone name", false, BfExportParameters::kTypeTiff, wide({"b.QM2"}), {"b.TIF"}},
        {"raw back into raw", false, BfExportParameters::kTypeRaw, wide({"c.QM2", "d.QMT"}), {"c.VZK", "d.VZK"}},
        {"a suffixed name taken by another input", false, BfExportParameters::kTypeTiff,
         wide({"a.QMT", "a.QM2", "a_QMT.QM2"}), {"a_QMT.TIF", "a_QM2.TIF", "a_QMT_2.TIF"}},
        {"names differing in case only", false, BfExportParameters::kTypeTiff, wide({"a.QMT", "a.qmt"}),
         {"a_QMT.TIF", "a_QMT_2.TIF"}},
        {"a number already in use is passed over", false, BfExportParameters::kTypeTiff,
         wide({"a.QMT", "a.qmt", "a_QMT_2.QM2"}), {"a_QMT.TIF", "a_QMT_3.TIF", "a_QMT_2.TIF"}},
        {"same name in two folders", false, BfExportParameters::kTypeJpeg, wide({"x/a.QM2", "y/a.QM2"}),
         {"x/a.JPG", "y/a.JPG"}},
    };
    for (const Case& c : cases) {
        BatchSettings settings;
        settings.numberedNames = c.numbered;
        settings.namePrefix = u"trip";
        settings.exportParameters.setType(c.type);
        settings.files = c.inputs;
        EXPECT_EQ(utf8(BfViewBatch::makeOutputNames(settings)), c.outputs) << c.what;
    }
}

TEST_F(BfViewBatchTest, PreparationCollectsChecksAndRefuses)
{
    const std::string in = source();
    // One name with a lower-case extension, one file that is not raw, and two files called
    // img1.QMT on different levels, for the cases on order, filtering and equal names.
    for (const char* name :
         {"img10.QM2", "img2.QM2", "notes.jpg", "IMG3.vzk", "sub/img1.QMT", "sub/deep/x.QM2", "sub/deep/img1.QMT"})
        touch(in + "/" + name);
    fs::create_directories(folder.path().ToUtf8() + "/jpegs");
    touch(folder.path().ToUtf8() + "/jpegs/a.JPG");
    // The characters as the error texts list them; the expected prompts are built by putting this
    // string into the message.
    const std::string list = "\\ / : , ; * ? \" < > | ";

    // The change is applied to a fresh folder batch before prepare. The files are compared only
    // where success is expected, the prompts in every case, so an unexpected question fails a
    // successful case too.
    struct Case {
        const char* what;
        std::function<void(BatchSettings&)> change;
        XpResult result;
        std::vector<std::string> files;
        std::vector<std::string> prompts;
    };
    // Logical order compares digits as numbers and ignores case: img2, IMG3, img10, where plain
    // text order would put img10 before img2. A folder's own files come before those of its
    // subfolders.
    const std::vector<Case> cases = {
        {"a folder in logical order, RAW files only", [](BatchSettings&) {}, XP_OK,
         {"img2.QM2", "IMG3.vzk", "img10.QM2"}, {}},
        {"with its subfolders", [](BatchSettings& s) { s.includeSubfolders = true; }, XP_OK,
         {"img2.QM2", "IMG3.vzk", "img10.QM2", "sub/img1.QMT", "sub/deep/img1.QMT", "sub/deep/x.QM2"}, {}},
        {"chosen files", [&](BatchSettings& s) {
             s.useFileList = true;
             s.files = wide({(in + "/img10.QM2").c_str(), (in + "/notes.jpg").c_str()});
             // Deliberately wrong: with a file list, prepare works out the source folder from the
             // files themselves, which is checked below.
             s.sourceFolder = u"/elsewhere";
         },
         XP_OK, {"img10.QM2"}, {}},
        {"chosen files of several folders", [&](BatchSettings& s) {
             s.useFileList = true;
             // The folder common to sub, sub/deep and the source itself is the source, so the
             // files become paths relative to it and keep the order in which they were chosen.
             s.files = wide({(in + "/sub/img1.QMT").c_str(), (in + "/sub/deep/x.QM2").c_str(),
                             (in + "/img2.QM2").c_str()});
         },
         XP_OK, {"sub/img1.QMT", "sub/deep/x.QM2", "img2.QM2"}, {}},
        {"chosen files of one name in two folders", [&](BatchSettings& s) {
             s.useFileList = true;
             // Here the common folder is sub, so one file has no folder part and the other only
             // "deep/".
             s.files = wide({(in + "/sub/img1.QMT").c_str(), (in + "/sub/deep/img1.QMT").c_str()});
         },
         XP_OK, {"img1.QMT", "deep/img1.QMT"}, {}},
        {"JPEG files only", [&](BatchSettings& s) { s.sourceFolder = folder.file("jpegs"); }, XP_E_FAIL, {},
         {text(u"Messages/Batch/EmptyFile")}},
        {"no source folder", [&](BatchSettings& s) { s.sourceFolder = folder.file("gone"); }, XP_E_FILE_PATH_NOT_FOUND,
         {}, {bfGetErrorString(XP_E_FILE_PATH_NOT_FOUND, folder.file("gone")).ToUtf8()}},
        {"a prefix with a colon", [](BatchSettings& s) {
             s.numberedNames = true;
             s.namePrefix = u" :x";
         },
         XP_E_FAIL, {}, {text(u"Errors/File/InvalidFileName", list)}},
        {"leading blanks of a prefix", [](BatchSettings& s) {
             s.numberedNames = true;
             s.namePrefix = u"  x";
         },
         XP_OK, {"img2.QM2", "IMG3.vzk", "img10.QM2"}, {}},
        {"no destination", [](BatchSettings& s) { s.destinationFolder = XpString(); }, XP_E_FAIL, {},
         {text(u"Errors/MakeFolder/InvalidName")}},
        {"a destination with a refused name", [&](BatchSettings& s) { s.destinationFolder = XpString::FromUtf8(output.Native("a;b/c")); },
         XP_E_FAIL, {}, {text(u"Errors/File/InvalidFolderName", list)}},
    };
    for (const Case& c : cases) {
        BatchSettings settings = folderBatch();
        c.change(settings);
        BfViewBatch* batch = bfCreateView<BfViewBatch>();
        EXPECT_EQ(batch->prepare(settings), c.result) << c.what;
        // After a refusal the file list is not looked at; just the result and the prompts count.
        if (c.result == XP_OK) {
            EXPECT_EQ(utf8(settings.files), c.files) << c.what;
            EXPECT_EQ(settings.outputNames.size(), settings.files.size()) << c.what;
        }
        EXPECT_EQ(promptsSeen(), c.prompts) << c.what;
        if (c.what == std::string("leading blanks of a prefix")) {
            // The blanks are removed in the settings themselves, so the caller sees the prefix
            // that the names were made with.
            EXPECT_EQ(settings.namePrefix, u"x");
            EXPECT_EQ(utf8(settings.outputNames), (std::vector<std::string>{"x00001.JPG", "x00002.JPG", "x00003.JPG"}));
        }
        if (c.what == std::string("chosen files")) {
            EXPECT_EQ(settings.sourceFolder.ToUtf8(), in + "/");
        }
        if (c.what == std::string("chosen files of several folders")) {
            EXPECT_EQ(settings.sourceFolder.ToUtf8(), in + "/");
            // Chosen files go side by side into the destination: sub/deep/x.QM2 becomes x.JPG,
            // without its folders. A batch of a folder with subfolders keeps the tree.
            EXPECT_EQ(utf8(settings.outputNames), (std::vector<std::string>{"img1.JPG", "x.JPG", "img2.JPG"}));
        }
        if (c.what == std::string("chosen files of one name in two folders")) {
            EXPECT_EQ(settings.sourceFolder.ToUtf8(), in + "/sub/");
            // Without their folders both files would be img1.JPG. The format is appended, and as
            // that is the same too, the second gets a number.
            EXPECT_EQ(utf8(settings.outputNames), (std::vector<std::string>{"img1_QMT.JPG", "img1_QMT_2.JPG"}));
        }
        batch->detach();
    }
}

TEST_F(BfViewBatchTest, OpenDocumentsAndAMissingDestinationAreAskedAbout)
{
    touch(source() + "/a.QM2");
    BfViewBatch* batch = bfCreateView<BfViewBatch>();

    // A source open as a document, with nothing unsaved, is converted from
    // its file without a question (BatchConvertsAnOpenSavedSource).
    const XpSharedPtr<BfDocument> openSource =
        documents->createDocument(BfDocumentManager::kRaw, false, XpString::FromUtf8(source() + "/a.QM2"));
    BatchSettings saved = folderBatch();
    EXPECT_EQ(batch->prepare(saved), XP_OK);
    EXPECT_TRUE(promptsSeen().empty());
    // Closed again, so that the refusal that follows can come only from the open destination.
    documents->removeDocument(openSource);

    // A destination open as a document: the refusal names it.
    for (const std::string& open : {destination() + "/a.JPG"}) {
        // No such file exists in the destination. The document's path alone, equal to the output
        // made for a.QM2, is enough for a refusal.
        const XpSharedPtr<BfDocument> document =
            documents->createDocument(BfDocumentManager::kRaw, false, XpString::FromUtf8(open));
        BatchSettings settings = folderBatch();
        EXPECT_EQ(batch->prepare(settings), XP_E_FILE_ALREADY_OPEN) << open;
        const XpString name = XpFileOperation::GetLastComponent(XpString::FromUtf8(open));
        const std::vector<std::string> seen = promptsSeen();
        EXPECT_EQ(seen, std::vector<std::string>{bfFormatString(u"Messages/Batch/AlreadyOpened", name).ToUtf8()});
        // The comparison above builds its text from the same message, so it would hold even if
        // that message had no place for the name. This check makes sure the name is really in it.
        EXPECT_TRUE(!seen.empty() && seen[0].find(name.ToUtf8()) != std::string::npos);
        documents->removeDocument(document);
    }

    // A missing destination is made, with its parents, only after OK.
    const std::string missing = output.Native("new/deeper");
    // Captured by reference, so changing the variable later changes the reply without setting a
    // new answer function.
    int32_t answer = bfPromptCancel;
    window.setAnswer([&](const BfNotificationWithPrompt& prompt) {
        EXPECT_EQ(prompt.getStyle() & bfPromptButtonsMask, uint32_t(bfPromptOk | bfPromptCancel));
        return answer;
    });
    BatchSettings settings = folderBatch();
    settings.destinationFolder = XpString::FromUtf8(missing);
    EXPECT_EQ(batch->prepare(settings), XP_E_FAIL);
    EXPECT_EQ(promptsSeen(), std::vector<std::string>{text(u"Warnings/MakeFolder/NotExists", missing)});
    // After Cancel not even the parent folder may have been made.
    EXPECT_FALSE(fs::exists(output.Native("new")));
    answer = bfPromptOk;
    EXPECT_EQ(batch->prepare(settings), XP_OK);
    EXPECT_EQ(promptsSeen().size(), 1u);
    EXPECT_TRUE(fs::is_directory(missing));

    // Spelt with final separators, as a typed or chosen folder may be, it
    // is made once and taken.
    const std::string spelt = output.Native("other/deeper") + "//";
    settings = folderBatch();
    settings.destinationFolder = XpString::FromUtf8(spelt);
    EXPECT_EQ(batch->prepare(settings), XP_OK);
    EXPECT_EQ(promptsSeen(), std::vector<std::string>{text(u"Warnings/MakeFolder/NotExists", spelt)});
    EXPECT_TRUE(fs::is_directory(output.Native("other/deeper")));
    batch->detach();
}

TEST_F(BfViewBatchTest, TheOverwriteQuestionKeepsRemovesOrEnds)
{
    for (const char* name : {"a.QM2", "b.QM2", "c.QM2", "d.QM2"})
        touch(source() + "/" + name);
    // There is no d.JPG, so d.QM2 raises no question and stays in the list. This is why four files
    // lead to three questions at most.
    for (const char* name : {"a.JPG", "b.JPG", "c.JPG"})
        touch(destination() + "/" + name);

    // Each answer goes to one question in turn: yes, no, yes for a, b and c drops only b. Cancel
    // at the second question ends the preparation there, and the answer for all files leaves just
    // the first question asked.
    struct Case {
        const char* what;
        std::vector<int32_t> answers;
        XpResult result;
        std::vector<std::string> files;
        size_t questions;
    };
    const Case cases[] = {
        {"no to one file", {bfPromptYes, bfPromptNo, bfPromptYes}, XP_OK, {"a.QM2", "c.QM2", "d.QM2"}, 3},
        {"cancel", {bfPromptYes, bfPromptCancel}, XP_E_FAIL, {}, 2},
        {"yes to all", {bfPromptFifth}, XP_OK, {"a.QM2", "b.QM2", "c.QM2", "d.QM2"}, 1},
    };
    for (const Case& c : cases) {
        size_t asked = 0;
        window.setAnswer([&](const BfNotificationWithPrompt& prompt) {
            EXPECT_EQ(prompt.getStyle() & bfPromptButtonsMask, 30u);
            // Once the answers run out, any further question is cancelled, so one question too
            // many shows up as a failed prepare and a wrong count. The function refers to
            // variables of this turn of the loop and is therefore set anew in each.
            return asked < c.answers.size() ? c.answers[asked++] : bfPromptCancel;
        });
        BatchSettings settings = folderBatch();
        BfViewBatch* batch = bfCreateView<BfViewBatch>();
        EXPECT_EQ(batch->prepare(settings), c.result) << c.what;
        const auto prompts = promptsSeen();
        EXPECT_EQ(prompts.size(), c.questions) << c.what;
        if (!prompts.empty()) {
            // The question names the output that would be replaced, not the source file.
            EXPECT_EQ(prompts[0], text(u"Messages/Batch/OverWrite", "a.JPG"));
        }
        if (c.result == XP_OK) {
            EXPECT_EQ(utf8(settings.files), c.files) << c.what;
            EXPECT_EQ(settings.outputNames.size(), c.files.size());
        }
        batch->detach();
    }
}

TEST_F(BfViewBatchTest, ARunReportsEachFileAndGoesOnAfterOneThatCannotBeRead)
{
    writeRaw(source() + "/first.VZK", 1);
    // The extension gets this file through the preparation; the failure comes only when the run
    // tries to read it.
    touch(source() + "/second.QM2", std::string(4096, '\x5A'));
    writeRaw(source() + "/third.VZK", 3);
    BatchSettings settings = folderBatch();
    WatchedBatch* batch = bfCreateView<WatchedBatch>();
    // Starts at normal, so the check after the run also fails if the step is never reached. The
    // priority has to be read during a step, while the batch's thread is at work.
    int32_t priority = XP_THREAD_PRIORITY_NORMAL;
    batch->onStep = [&](WatchedBatch::Step step, int32_t index) {
        if (step == WatchedBatch::Step::beforeExport && index == 0)
            priority = batch->batchThread()->GetPriority();
    };

    const auto told = run(*batch, settings);
    // A converted file gives two messages, its start and its completion. The unreadable one gives
    // its start, the error and 20038 instead, and the run goes on with the third. The closing
    // count is two converted and one failed.
    EXPECT_EQ(told, (std::vector<std::string>{
                        text(u"Messages/Batch/Proccessing", "first.VZK"),
                        text(u"Messages/Batch/CompleteProcessing", "first.VZK"),
                        text(u"Messages/Batch/Proccessing", "second.QM2"),
                        // The reader's error, as a batch message.
                        bfGetFileErrorString(XP_E_NOT_THIS_FORMAT, u"second.QM2", false).ToUtf8(),
                        "#20038",
                        text(u"Messages/Batch/Proccessing", "third.VZK"),
                        text(u"Messages/Batch/CompleteProcessing", "third.VZK"),
                        text(u"Messages/Batch/BatchComplete"),
                        summary(2, "second.QM2", 1, 0),
                        "#20037",
                    }));
    // The reader's error prompt was answered by the batch, never shown.
    EXPECT_TRUE(documentPrompts().empty());
    EXPECT_LE(priority, XP_THREAD_PRIORITY_BELOW_NORMAL);
    expectJpeg(destination() + "/first.JPG");
    expectJpeg(destination() + "/third.JPG");
    // The unreadable file leaves nothing behind, neither an output nor a temporary file.
    EXPECT_EQ(bfFolderNames(destination()), (std::vector<std::string>{"first.JPG", "third.JPG"}));
    // Every batch document was closed again.
    EXPECT_EQ(documents->documentCount(), 0);
    batch->detach();
}

// A folder with its subfolders goes into the same tree of folders below
// the destination, each level made as its first file reaches it: into an
// empty destination that exists and into one the preparation makes.
TEST_F(BfViewBatchTest, BatchIntoSubfoldersWritesEveryFile)
{
    // Each level's file a picture of its own width.
    struct File {
        const char* input;
        const char* output;
        uint32_t width;
    };
    // The widths differ so that an output written under another file's name is noticed; the seed
    // is the same for all three.
    const File files[] = {{"top.VZK", "top.JPG", 96}, {"sub/e.VZK", "sub/e.JPG", 80},
                          {"sub/deeper/f.VZK", "sub/deeper/f.JPG", 112}};
    for (const File& file : files)
        writeRaw(source() + "/" + file.input, 0x2F6A91C3, file.width);
    window.setAnswer([](const BfNotificationWithPrompt&) { return int32_t(bfPromptOk); });
    // Every folder and file below a folder, by relative path.
    const auto tree = [](const std::string& root) {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            out.push_back(fs::relative(entry.path(), root).string());
        // Directory iteration has no fixed order, so the paths are sorted before they are
        // compared.
        std::sort(out.begin(), out.end());
        return out;
    };

    std::vector<std::string> firstPictures;
    // The first destination exists already. The second lacks its parent too, has blanks in its
    // name and ends in a separator, so prepare has to ask and then make it.
    for (const std::string& into : {destination(), output.Native("made/by the batch") + "/"}) {
        SCOPED_TRACE(into);
        BatchSettings settings = folderBatch();
        settings.includeSubfolders = true;
        settings.destinationFolder = XpString::FromUtf8(into);
        WatchedBatch* batch = bfCreateView<WatchedBatch>();
        // The messages give only the file's name, e.VZK and not sub/e.VZK, while the order is top
        // level first and then downwards.
        EXPECT_EQ(run(*batch, settings), (std::vector<std::string>{
                                             text(u"Messages/Batch/Proccessing", "top.VZK"),
                                             text(u"Messages/Batch/CompleteProcessing", "top.VZK"),
                                             text(u"Messages/Batch/Proccessing", "e.VZK"),
                                             text(u"Messages/Batch/CompleteProcessing", "e.VZK"),
                                             text(u"Messages/Batch/Proccessing", "f.VZK"),
                                             text(u"Messages/Batch/CompleteProcessing", "f.VZK"),
                                             text(u"Messages/Batch/BatchComplete"),
                                             summary(3, "", 0, 0),
                                             "#20037",
                                         }));
        batch->detach();
        EXPECT_EQ(tree(into), (std::vector<std::string>{"sub", "sub/deeper", "sub/deeper/f.JPG", "sub/e.JPG",
                                                        "top.JPG"}));

        // Each output is its own file's picture, the same whichever
        // destination it went to.
        std::vector<std::string> pictures;
        for (const File& file : files) {
            expectJpeg(into + "/" + file.output, int32_t(file.width));
            pictures.push_back(jpegPixels(into + "/" + file.output));
        }
        // The first turn stores its pictures as the measure, and the second has to match them
        // pixel for pixel.
        if (firstPictures.empty())
            firstPictures = pictures;
        else
            EXPECT_TRUE(pictures == firstPictures);
    }
    // One question over both turns: the existing destination raised none.
    EXPECT_EQ(promptsSeen(), std::vector<std::string>{
                                 text(u"Warnings/MakeFolder/NotExists", output.Native("made/by the batch") + "/")});
    EXPECT_EQ(documents->documentCount(), 0);
}

TEST_F(BfViewBatchTest, CancelWhileTheThirdOfFiveIsWrittenKeepsItsTargetAndSkipsTheRest)
{
    for (int i = 1; i <= 5; ++i)
        writeRaw(source() + "/f" + std::to_string(i) + ".VZK", uint32_t(i));
    // The third file's target exists with known content, which must survive when its conversion is
    // cancelled.
    touch(destination() + "/f3.JPG", "the earlier f3");
    // Agrees to overwriting everything, so f3 stays in the batch and its writing really starts.
    window.setAnswer([](const BfNotificationWithPrompt&) { return int32_t(bfPromptFifth); });
    BatchSettings settings = folderBatch();
    WatchedBatch* batch = bfCreateView<WatchedBatch>();
    WorkerGate gate(*application->getConvertManager());
    // Used only for the tasks that hold the workers; it is not part of the batch.
    const XpSharedPtr<BfDocument> holderDocument(new BfDocument(BfDocument::kKindRaw));
    bool writerCancelled = false;
    batch->onStep = [&](WatchedBatch::Step step, int32_t index) {
        // Counted from 0, so this is the third file, f3. The first two are converted undisturbed.
        if (index != 2)
            return;
        if (step == WatchedBatch::Step::beforeExport) {
            // Its development cannot run until the cancel reached the writer.
            gate.close(holderDocument);
        } else if (step == WatchedBatch::Step::waitingForWriter) {
            // The request carries this document and names its writing as the operation to cancel,
            // unlike the next test, where it belongs to no document.
            const XpSharedPtr<BfDocument> document = batch->document();
            bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
                document, bfNotificationCancelRequest,
                XpSharedPtr<BfObject>(new BfData<bfNotificationCode>(bfOperationDocumentWrite)), false, true)));
            // The workers may go on only after the writer has taken the cancel. Released earlier,
            // they could finish the picture first and f3 would be converted after all.
            writerCancelled = bfEventually([&] { return document->writer()->isCancelled(); });
            gate.release();
        }
    };

    const auto told = run(*batch, settings);
    EXPECT_TRUE(writerCancelled);
    // The file being written reports 20032, its skipping and 20038. The two files never begun give
    // only their skip message. All three count as skipped and none as failed: two converted, three
    // skipped.
    std::vector<std::string> expected = {
        text(u"Messages/Batch/Proccessing", "f1.VZK"), text(u"Messages/Batch/CompleteProcessing", "f1.VZK"),
        text(u"Messages/Batch/Proccessing", "f2.VZK"), text(u"Messages/Batch/CompleteProcessing", "f2.VZK"),
        text(u"Messages/Batch/Proccessing", "f3.VZK"), "#20032", text(u"Messages/Batch/SkipProcessing", "f3.VZK"),
        "#20038",
        text(u"Messages/Batch/SkipProcessing", "f4.VZK"), text(u"Messages/Batch/SkipProcessing", "f5.VZK"),
        text(u"Messages/Batch/BatchComplete"), summary(2, "", 0, 3), "#20037",
    };
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(batch->isCancelRequested());
    EXPECT_TRUE(batch->isStopped());
    // The old content is intact, so the cancelled writing never touched the target itself.
    EXPECT_EQ(readAll(destination() + "/f3.JPG"), "the earlier f3");
    EXPECT_TRUE(leftTemporaries().empty());
    EXPECT_EQ(bfFolderNames(destination()), (std::vector<std::string>{"f1.JPG", "f2.JPG", "f3.JPG"}));
    EXPECT_TRUE(documentPrompts().empty());
    batch->detach();
}

TEST_F(BfViewBatchTest, ACancelBetweenTheExportAndItsWaitSkipsThatFile)
{
    for (int i = 1; i <= 3; ++i)
        writeRaw(source() + "/g" + std::to_string(i) + ".VZK", uint32_t(i));
    BatchSettings settings = folderBatch(BfExportParameters::kTypeTiff);
    settings.exportParameters.setBitCount(8);
    WatchedBatch* batch = bfCreateView<WatchedBatch>();
    WorkerGate gate(*application->getConvertManager());
    const XpSharedPtr<BfDocument> holderDocument(new BfDocument(BfDocument::kKindRaw));
    batch->onStep = [&](WatchedBatch::Step step, int32_t index) {
        // The second file, g2: one file before it is complete and one after it has not begun.
        if (index != 1)
            return;
        if (step == WatchedBatch::Step::beforeExport) {
            // With the workers held, the export can start but not finish, so the cancel is sure to
            // come before its end.
            gate.close(holderDocument);
        } else if (step == WatchedBatch::Step::exportStarted) {
            // The progress dialog's request, for no document in particular.
            bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
                XpSharedPtr<BfDocument>(), bfNotificationCancelRequest,
                XpSharedPtr<BfObject>(new BfData<bfNotificationCode>(bfOperationDocumentWrite)), false, true)));
            // The gate stays shut until the batch itself has noted the request; otherwise g2 might
            // be complete by the time the batch looks for a cancel.
            EXPECT_TRUE(bfEventually([&] { return batch->isCancelRequested(); }));
            gate.release();
        }
    };

    const auto told = run(*batch, settings);
    // g2 had been started, so it reports 20032 and 20038 around its skip message; g3 only its skip
    // message. One file is converted and two are skipped.
    EXPECT_EQ(told, (std::vector<std::string>{
                        text(u"Messages/Batch/Proccessing", "g1.VZK"),
                        text(u"Messages/Batch/CompleteProcessing", "g1.VZK"),
                        text(u"Messages/Batch/Proccessing", "g2.VZK"),
                        "#20032",
                        text(u"Messages/Batch/SkipProcessing", "g2.VZK"),
                        "#20038",
                        text(u"Messages/Batch/SkipProcessing", "g3.VZK"),
                        text(u"Messages/Batch/BatchComplete"),
                        summary(1, "", 0, 2),
                        "#20037",
                    }));
    // The started writer was stopped too: nothing of g2 was written.
    EXPECT_EQ(bfFolderNames(destination()), std::vector<std::string>{"g1.TIF"});
    batch->detach();
}

TEST_F(BfViewBatchTest, TilesOfABatchDocumentQueueBehindEveryTileOfAnOpenImage)
{
    // Writes a wide, low JPEG of 1280 by 24 pixels and opens it through the controller, so that
    // even a request for a part of it makes several tasks.
    auto openJpeg = [&](const std::string& name) {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 1280;
        recipe.height = 24;
        const std::vector<uint8_t> bytes = xpfixtures::MakeJpeg(recipe);
        const std::string path = source() + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Begins as a failure, so the check passes only if openDocument really reports success.
        XpResult result = XP_E_FAIL;
        const XpSharedPtr<BfDocument> document = controller->openDocument(XpString::FromUtf8(path), &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        return document;
    };
    const XpSharedPtr<BfDocument> batchDocument = openJpeg("batch.jpg");
    const XpSharedPtr<BfDocument> image = openJpeg("image.jpg");
    ASSERT_TRUE(batchDocument && image);
    // This mark is the only thing that sets the two documents apart; their pictures come from the
    // same recipe.
    batchDocument->setBatchDocument(1);

    // One worker, held, so that the queue stands still.
    BfConvertManager workers(1, application->getTransactionManager());
    BfDocumentController own(documents, &workers, application->getTransactionManager());
    // Declared after the manager and so destroyed before it: the worker is released before the
    // manager goes.
    WorkerGate gate(workers);
    gate.close(image);

    // The batch asks first, and for its small levels, which an image's
    // own order would run first.
    BfConvertRequest request;
    request.visibleRect = XpRect(0, 0, 1280, 24);
    const XpSharedPtr<BfTransaction> batchWork = own.requestConversion(batchDocument, &request, false);
    // The open image asks second, and only for its right-hand 256 columns. Had the order of asking
    // decided, the batch's tasks would stand first.
    request.visibleRect = XpRect(1024, 0, 1280, 24);
    const XpSharedPtr<BfTransaction> imageWork = own.requestConversion(image, &request, false);
    ASSERT_TRUE(batchWork && imageWork);

    const auto queue = workers.queuedTasks();
    // The queue holds exactly the tasks of both requests. The holder is not among them, because
    // the worker has already taken it.
    ASSERT_EQ(int32_t(queue.size()), batchWork->objectCount() + imageWork->objectCount());
    std::vector<int32_t> owners; // 0 image, 1 batch, in queue order
    for (const auto& task : queue) {
        const auto* convert = dynamic_cast<const BfConvertTask*>(task.get());
        ASSERT_TRUE(convert);
        owners.push_back(convert->document().get() == batchDocument.get() ? 1 : 0);
    }
    // Sorted means that all zeros come before the first one: 0 0 1 1 passes, 0 1 0 does not. The
    // two counts below make sure that each side has several tasks, without which the order would
    // prove little.
    EXPECT_TRUE(std::is_sorted(owners.begin(), owners.end()));
    EXPECT_GT(std::count(owners.begin(), owners.end(), 0), 3);
    EXPECT_GT(std::count(owners.begin(), owners.end(), 1), 3);

    gate.release();
    // The requests are seen through to their end before the test's own manager and controller are
    // destroyed.
    ASSERT_TRUE(bfEventually([&] { return batchWork->isFinished() && imageWork->isFinished(); }));
}

TEST_F(BfViewBatchTest, AParameterSetIsAppliedToEveryFileAndTheViewRunsAgain)
{
    writeRaw(source() + "/scene.VZK", 7);
    // The second run writes over the first one's scene.JPG, so the overwrite question is agreed to
    // in advance.
    window.setAnswer([](const BfNotificationWithPrompt&) { return int32_t(bfPromptFifth); });
    WatchedBatch* batch = bfCreateView<WatchedBatch>();
    // Adds up the green values of all pixels as a simple measure of brightness. A file that does
    // not decode gives 0 and so fails the comparison at the end.
    auto brightness = [&] {
        XpFile file(XpString::FromUtf8(destination() + "/scene.JPG"));
        EXPECT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
        const auto pixels = XpImageIoJpeg().ReadRgbImageReduced(file, 0, nullptr, 1);
        double sum = 0;
        if (pixels)
            for (int32_t y = 0; y < pixels->GetHeight(); ++y)
                for (int32_t x = 0; x < pixels->GetWidth(); ++x)
                    sum += pixels->GetPixelRow(y)[x].green;
        return sum;
    };

    BatchSettings settings = folderBatch();
    // Working on, done, the end and its count, and the end's code.
    EXPECT_EQ(run(*batch, settings).size(), 5u);
    const double asShot = brightness();

    // One stop brighter, taken by the same view for a second run.
    settings = folderBatch();
    // Switches the settings' own development parameters on for every file. The first run left it
    // alone and gives the picture to compare with.
    settings.useParameterSet = true;
    UserAdjuster* adjuster = settings.developmentParameters.GetAdjuster();
    adjuster->userSelectColorMode = 1;
    adjuster->userExposure = 300;
    const auto told = run(*batch, settings);
    EXPECT_EQ(told[1], text(u"Messages/Batch/CompleteProcessing", "scene.VZK"));
    // A stop doubles linear light; in the 8-bit sRGB output the bright
    // parts of this scene saturate, so the sum grows by clearly more than
    // a tenth but less than a third.
    EXPECT_GT(brightness(), asShot * 1.1);
    batch->detach();
}

TEST_F(BfViewBatchTest, ChosenFilesKeepTheirVersionsAndAVersionAFileLacksLeavesItAsItIs)
{
    writeRaw(source() + "/a/scene.VZK", 7);
    touch(source() + "/a/notes.JPG");
    writeRaw(source() + "/b/other.VZK", 8);
    window.setAnswer([](const BfNotificationWithPrompt&) { return int32_t(bfPromptFifth); });

    // The versions stay beside the files prepare leaves.
    BatchSettings chosen = folderBatch();
    chosen.useFileList = true;
    chosen.files = wide({(source() + "/a/scene.VZK").c_str(), (source() + "/a/notes.JPG").c_str(),
                         (source() + "/b/other.VZK").c_str()});
    // One entry per file, by position. When prepare drops notes.JPG its 5 must go too, leaving 2
    // and -1; otherwise other.VZK would take over the version meant for the dropped file.
    chosen.versions = {2, 5, -1};
    BfViewBatch* check = bfCreateView<BfViewBatch>();
    ASSERT_EQ(check->prepare(chosen), XP_OK);
    EXPECT_EQ(utf8(chosen.files), (std::vector<std::string>{"a/scene.VZK", "b/other.VZK"}));
    EXPECT_EQ(chosen.versions, (std::vector<int32_t>{2, -1}));
    check->detach();

    // A file without stored versions is developed as it is.
    WatchedBatch* batch = bfCreateView<WatchedBatch>();
    // Converts the one file with the given versions and returns the green sum of the result. Each
    // call overwrites the same scene.JPG, so the sums are to be compared and not the files.
    auto outputWith = [&](std::vector<int32_t> versions) {
        BatchSettings settings = folderBatch();
        settings.useFileList = true;
        settings.files = wide({(source() + "/a/scene.VZK").c_str()});
        settings.versions = std::move(versions);
        const std::vector<std::string> told = run(*batch, settings);
        EXPECT_EQ(told.size(), 5u) << ::testing::PrintToString(told);
        XpFile output(XpString::FromUtf8(destination() + "/scene.JPG"));
        EXPECT_EQ(output.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
        const auto pixels = XpImageIoJpeg().ReadRgbImageReduced(output, 0, nullptr, 1);
        double sum = 0;
        if (pixels)
            for (int32_t y = 0; y < pixels->GetHeight(); ++y)
                for (int32_t x = 0; x < pixels->GetWidth(); ++x)
                    sum += pixels->GetPixelRow(y)[x].green;
        return sum;
    };
    const double asItIs = outputWith({});
    EXPECT_GT(asItIs, 0.0);
    // The file has no version 3, and the batch develops it as it is instead of failing. Sums of
    // whole numbers are exact in a double here, so plain equality will do.
    EXPECT_EQ(outputWith({3}), asItIs);
    batch->detach();
}

TEST_F(BfViewBatchTest, AFileNoDocumentCanBeMadeOfIsReportedAsNotSupported)
{
    // Settings handed to start as they are, without the preparation's
    // filter: nothing can open the text file.
    touch(source() + "/notes.txt");
    BatchSettings settings = folderBatch();
    settings.files = wide({"notes.txt"});
    // Prepare is left out, so the names have to be given by hand, one for each file and in the
    // same order.
    settings.outputNames = wide({"notes.JPG"});
    WatchedBatch* batch = bfCreateView<WatchedBatch>();
    BfTestBusRecorder recorder(*application->getNotificationManager());
    // There is no progress view in this test, so the notice that progress has started, which
    // follows, is posted by hand. The recorder is already listening.
    ASSERT_EQ(batch->start(settings), XP_OK);
    bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
        XpSharedPtr<BfDocument>(), bfNotificationProgressStarted, XpSharedPtr<BfObject>(), false, true)));
    EXPECT_EQ(awaitStory(*batch, recorder), (std::vector<std::string>{
                               text(u"Messages/Batch/Proccessing", "notes.txt"),
                               text(u"Errors/DocumentRead/NonSupportedFile", "notes.txt"),
                               "#20038",
                               text(u"Messages/Batch/BatchComplete"),
                               summary(0, "notes.txt", 1, 0),
                               "#20037",
                           }));
    // The output name was given, yet nothing may be created when the source cannot be opened.
    EXPECT_TRUE(bfFolderNames(destination()).empty());
    batch->detach();
}


// A picture open in an image window is a source like any other: with
// nothing unsaved it is converted from its file, asking nothing, and its
// window keeps it. With changes not saved the question names it: Yes
// converts the file as saved, No leaves it out (named as skipped), Cancel
// starts nothing.
TEST_F(BfViewBatchTest, BatchConvertsAnOpenSavedSource)
{
    writeRaw(source() + "/open.VZK", 5);
    writeRaw(source() + "/other.VZK", 6);
    XpResult result = XP_E_FAIL;
    const XpSharedPtr<BfDocument> open =
        controller->openDocument(XpString::FromUtf8(source() + "/open.VZK"), &result, nullptr);
    ASSERT_EQ(result, XP_OK);
    ASSERT_TRUE(open);
    // The picture has to be fully loaded first, so that the batch meets a finished open document
    // and the later check of its state means something.
    ASSERT_TRUE(bfEventually([&] { return BfDocumentController::isDocumentLoaded(open); }));

    WatchedBatch* batch = bfCreateView<WatchedBatch>();
    BatchSettings settings = folderBatch();
    const auto told = run(*batch, settings);
    EXPECT_TRUE(promptsSeen().empty());
    EXPECT_EQ(told.front(), text(u"Messages/Batch/Proccessing", "open.VZK"));
    EXPECT_EQ(told[1], text(u"Messages/Batch/CompleteProcessing", "open.VZK"));
    expectJpeg(destination() + "/open.JPG");
    expectJpeg(destination() + "/other.JPG");
    // The batch must neither close the window's document nor put another in its place: looking up
    // the path still finds the same object.
    EXPECT_EQ(documents->findDocument(XpString::FromUtf8(source() + "/open.VZK")), open);
    EXPECT_TRUE(BfDocumentController::isDocumentLoaded(open));

    // Changed in its window, not saved.
    open->commandHistory().push(XpSharedPtr<BfCommand>(
        new BfCommandDevelopment(open, 10011, BfDevelopmentParameters(open->image(0).developmentParameters()))));
    // The command holds a copy of the parameters already in use, so the picture is the same.
    // Having a command in the history that is not saved is what counts as a change.
    ASSERT_TRUE(open->commandHistory().isModified());
    const std::string question = text(u"Messages/Batch/SourceUnsaved", "open.VZK");
    struct Case {
        int32_t answer;
        XpResult result;
        std::vector<std::string> files;
    };
    // No leaves out only the changed file, Yes keeps both, and Cancel makes prepare fail. Only
    // prepare is called in this loop, so no case leaves outputs that the next would have to ask
    // about.
    for (const Case& c : {Case{bfPromptNo, XP_OK, {"other.VZK"}}, Case{bfPromptYes, XP_OK, {"open.VZK", "other.VZK"}},
                          Case{bfPromptCancel, XP_E_FAIL, {}}}) {
        SCOPED_TRACE(c.answer);
        window.setAnswer([&](const BfNotificationWithPrompt& prompt) {
            EXPECT_EQ(prompt.getStyle() & bfPromptButtonsMask, uint32_t(bfPromptCancel | bfPromptYes | bfPromptNo));
            return c.answer;
        });
        settings = folderBatch();
        // An empty folder of its own: open.JPG and other.JPG from the first run would otherwise
        // bring overwrite questions, and exactly one question is expected.
        settings.destinationFolder = XpString::FromUtf8(output.Native("again"));
        fs::create_directories(output.Native("again"));
        EXPECT_EQ(batch->prepare(settings), c.result);
        EXPECT_EQ(promptsSeen(), std::vector<std::string>{question});
        if (c.result == XP_OK)
            EXPECT_EQ(utf8(settings.files), c.files);
    }
    // Left out, the run names it as skipped.
    window.setAnswer([](const BfNotificationWithPrompt&) { return int32_t(bfPromptNo); });
    settings = folderBatch();
    settings.destinationFolder = XpString::FromUtf8(output.Native("again"));
    // The file left out during prepare is still reported, ahead of the files that are converted.
    EXPECT_EQ(run(*batch, settings).front(), text(u"Messages/Batch/SkipProcessing", "open.VZK"));
    EXPECT_FALSE(fs::exists(output.Native("again/open.JPG")));
    expectJpeg(output.Native("again/other.JPG"));
    // The batch has neither saved nor dropped the changes made in the window.
    EXPECT_TRUE(open->commandHistory().isModified());
    batch->detach();
    controller->closeDocument(open);
}

} // namespace bf_view_batch_test
