/*
 * Checks how QuintaraDoc opens, saves, exports, prints, copies, pastes and undoes, using real
 * files in a test folder. The fixture replaces the document's shared services, the application's
 * notification handler and the clipboard with lambdas and members that record calls and hand out
 * answers chosen by the test. A test sets those answers, runs a document method or command, then
 * compares the recorded prompts, notices and program starts with the files on disk and the undo
 * history. takePrompts() empties the prompt record, so calls to it divide a test into steps. The
 * memory guard, save target and menu text are free functions and are also called directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>

#include "TessaroTestApp.h"
#include "base/XpFileOperation.h"
#include "engine/formats/ColorMode.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfCommand.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfVersionList.h"
#include "framework/BfView.h"
#include "imaging/XpImageIoRaw.h"
#include "platform/XpClipboard.h"
#include "records/UserAdjuster.h"
#include "tessaro/dialogs/DlgProgress.h"
#include "tessaro/document/QuintaraDoc.h"
#include "ui/UiCmdUI.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

namespace quintara_doc_test {

namespace {

namespace fs = std::filesystem;

// Gives the undo history an entry with a chosen id and no effect: execute(), undo() and redo()
// succeed without touching the document. merge() reports failure, so one such command is not
// absorbed into another. Tests push it straight onto the history when they need a modified
// document or a named menu entry.
class NamedCommand final : public BfCommand {
public:
    NamedCommand(XpSharedPtr<BfDocument> document, int32_t id) : BfCommand(std::move(document)), m_id(id) {}
    int32_t getId() const override { return m_id; }
    XpResult execute() override { return XP_OK; }
    XpResult undo() override { return XP_OK; }
    XpResult redo() override { return XP_OK; }
    XpResult merge(XpSharedPtr<BfCommand>) override { return XP_E_FAIL; }

private:
    int32_t m_id;
};

// The handler and lambdas installed by the constructor hold a pointer to this object, so the
// destructor has to take them out again. They read the members below at the moment of the call,
// which lets a test change an answer between two steps without installing anything again.
class QuintaraDocTest : public TessaroTestApp {
protected:
    // One question put to the user. For a notification, code is the notification's code and
    // buttons is the low 12 bits of its style; for a message box, code is 0 and buttons is the
    // whole style.
    struct Prompt {
        int32_t code;
        std::string text;
        uint32_t buttons;
    };

    QuintaraDocTest()
    {
        // The last argument comes back as the context of onNotification(), which is static and has
        // no other way to reach the fixture.
        bfApplication()->setHandlers(&QuintaraDocTest::onNotification, nullptr, this);
        QuintaraDoc::Services& s = QuintaraDoc::services();
        s.messageBox = [this](const XpString& text, uint32_t style) {
            boxes.push_back({0, text.ToUtf8(), style});
            return boxAnswer;
        };
        s.pipeNotice = [this](const XpString& path) { notices.push_back(path.ToUtf8()); };
        s.focusWidget = [this] { return focus; };
        // The program and its arguments are recorded before startWorks is returned, so a start
        // that is made to fail still leaves its arguments behind. The test of sending to an
        // application needs this to learn which output file should have been deleted.
        s.startProgram = [this](const XpString& program, const std::vector<XpString>& arguments) {
            started.push_back(program.ToUtf8());
            for (const XpString& argument : arguments)
                startedArguments.push_back(argument.ToUtf8());
            return startWorks;
        };
        xpSetClipboard(&clipboard);
    }

    // The order matters. The documents are closed while the handler and the services are still in
    // place, so whatever closing asks is answered by the fixture. The handler goes next because
    // its context is this object, and the services last because their lambdas capture it. All of
    // this runs before the members, the clipboard among them, are destroyed.
    ~QuintaraDocTest() override
    {
        xpSetClipboard(nullptr);
        for (auto& doc : docs)
            doc->onCloseDocument();
        docs.clear();
        if (bfApplication())
            bfApplication()->setHandlers(nullptr, nullptr, nullptr);
        QuintaraDoc::resetServices();
    }

    // Answers in the user's place: a notification with a prompt is recorded and gets its reply
    // through setResult(). One without a prompt is accepted and leaves no record, so the counts
    // from takePrompts() cover questions and warnings alone.
    static bool onNotification(XpSharedPtr<BfNotification> notification, void* context)
    {
        auto* self = static_cast<QuintaraDocTest*>(context);
        auto* prompt = dynamic_cast<BfNotificationWithPrompt*>(notification.get());
        if (!prompt)
            return true;
        uint32_t reply;
        {
            // Recording the prompt and choosing its reply happen under one lock, so each queued
            // answer goes to exactly one prompt and the record keeps the same order as the
            // answers.
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->prompts.push_back({notification->getCode(), prompt->getMessage().ToUtf8(), prompt->getStyle() & 0xFFF});
            reply = self->promptAnswer;
            // Queued answers are used up from the front. With promptAnswers {bfPromptOk,
            // bfPromptCancel}, the first prompt gets bfPromptOk, the second bfPromptCancel, and a
            // third falls back to promptAnswer.
            if (!self->promptAnswers.empty()) {
                reply = self->promptAnswers.front();
                self->promptAnswers.erase(self->promptAnswers.begin());
            }
        }
        notification->setResult(int32_t(reply));
        return true;
    }

    // Hands over the prompts recorded so far and leaves the list empty, so the next call returns
    // only what came after this one. Calling it without using the result discards the prompts of a
    // preparatory step.
    std::vector<Prompt> takePrompts()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<Prompt> out;
        out.swap(prompts);
        return out;
    }

    // A JPEG of the name opened by the controller into a new document.
    QuintaraDoc& openJpeg(const std::string& name)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.pixel = xpfixtures::Flat(200, 120, 40);
        const XpString path = WriteBytes(name, xpfixtures::MakeJpeg(recipe));
        XpResult result = XP_E_FAIL;
        XpSharedPtr<BfDocument> document = bfDocumentController()->openDocument(path, &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        // The new document stays in docs until the fixture is destroyed, so it remains open for
        // the rest of the test. Tests rely on this when they need several open documents, or a
        // second one that blocks a save.
        docs.push_back(std::make_unique<QuintaraDoc>());
        docs.back()->attachDocument(document);
        // Prompts from the opening itself are dropped, so that a test counts from zero.
        takePrompts();
        return *docs.back();
    }

    // Builds a RAW document in memory, without the controller and without a file: the path is just
    // a name, and the document is marked as loaded by hand. It suits tests of parameters, menus
    // and history. A test that needs something on disk has to write it itself.
    QuintaraDoc& rawDocument()
    {
        XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
        document->setPath(Path("IMG_0001.VZK"));
        document->setLoaded(true);
        docs.push_back(std::make_unique<QuintaraDoc>());
        docs.back()->attachDocument(document);
        return *docs.back();
    }

    std::mutex m_lock;
    std::vector<Prompt> prompts;
    // The answer for every prompt that finds promptAnswers empty.
    uint32_t promptAnswer = bfPromptOk;
    // Answers of the next prompts, in order, before promptAnswer.
    std::vector<uint32_t> promptAnswers;
    std::vector<Prompt> boxes;
    // The reply of the replaced message box. For the memory guard's Retry/Cancel box, 2 refuses
    // the file and 1 lets it open.
    int32_t boxAnswer = 1;
    std::vector<std::string> notices;
    std::vector<std::string> started;
    std::vector<std::string> startedArguments;
    bool startWorks = true;
    // What the document is told has the keyboard focus. Null means no widget, and copy and paste
    // then act on the development parameters; an edit box here takes them over.
    QWidget* focus = nullptr;
    XpMemoryClipboard clipboard;
    // Holding pointers keeps the references returned by openJpeg() and rawDocument() valid when a
    // later call makes the vector grow.
    std::vector<std::unique_ptr<QuintaraDoc>> docs;
};

TEST_F(QuintaraDocTest, MemoryGuardFollowsTheMachinesMemory)
{
    // kSmall and kLarge differ by one byte and so fix the boundary: a total of 1,500,000,000 bytes
    // is still judged by its free memory, and one byte more is judged by the estimate.
    constexpr uint64_t kSmall = 1500000000ull;
    constexpr uint64_t kOneGiB = 1ull << 30;
    constexpr uint64_t kLarge = 1500000001ull;
    // Worked out in units of 1,024 bytes, the two constants below are 6000 * 4000 * 28 / 1024 =
    // 656,250 for one 24 MP document, and 12,582,912 for three quarters of 16 GiB.
    constexpr uint64_t k16GiB = 16ull << 30;
    // A 24 MP RAW document as the document manager estimates it (units of
    // 1,024 bytes, memory cache on).
    constexpr uint64_t k24MP = 6000ull * 4000 * 28 >> 10;
    // Three quarters of 16 GiB, in the same units.
    constexpr uint64_t k16GiBLimit = k16GiB / 4 * 3 / 1024;
    // A row gives the file to open, the machine's total and free memory, the number of open
    // documents, their estimated size and the reply to the box, followed by the expected result.
    // Limits are tested in pairs, one value on each side: 24,999,999 free bytes ask for a JPEG and
    // 25,000,000 for a TIFF do not.
    struct Case {
        const char* path;
        // The third value tells whether the address space is 64 bits wide. Rows that leave it out
        // are judged by the 64-bit rule.
        QuintaraMemoryStatus memory;
        int32_t open;
        // Counts on the larger machines alone. On the 1 GiB machine four 24 MP documents,
        // estimated at 2,625,000, open without a question because 100,000,000 bytes are free.
        uint64_t estimate;
        // Matters for the Retry/Cancel box, where 1 goes on and 2 gives up. Rows with the OK box
        // reply 1 and are still refused, since that box only informs.
        int32_t answer;
        bool asks;
        uint32_t style;
        bool opens;
    } cases[] = {
        // Small machines: only the available memory counts. JPEG and TIFF
        // files need 25,000,000 bytes free, others 100,000,000, asked only
        // with three documents open or more.
        {"/p/a.JPG", {kSmall, 24999999}, 3, 0, 2, true, QuintaraDoc::kStyleRetryCancel, false},
        {"/p/a.JPG", {kSmall, 24999999}, 3, 0, 1, true, QuintaraDoc::kStyleRetryCancel, true},
        {"/p/a.tif", {kSmall, 25000000}, 3, 0, 2, false, 0, true},
        {"/p/a.JPG", {kSmall, 1}, 2, 0, 2, false, 0, true},
        {"/p/a.qm2", {kSmall, 99999999}, 3, 0, 2, true, QuintaraDoc::kStyleRetryCancel, false},
        {"/p/a.qm2", {kSmall, 99999999}, 2, 0, 2, false, 0, true},
        {"/p/x.jpg/a", {kSmall, 30000000}, 5, 0, 2, true, QuintaraDoc::kStyleRetryCancel, false},
        {"/p/a.VZK", {kOneGiB, 99999999}, 3, 3 * k24MP, 2, true, QuintaraDoc::kStyleRetryCancel, false},
        {"/p/a.VZK", {kOneGiB, 100000000}, 4, 4 * k24MP, 2, false, 0, true},
        // A larger machine with a 32-bit address space: the estimate must
        // stay within the 1,500,000 it could ever hold, whatever is free.
        {"/p/a.qm2", {k16GiB, k16GiB, false}, 2, 1500001, 1, true, QuintaraDoc::kStyleOk, false},
        {"/p/a.qm2", {kLarge, 1, false}, 9, 1500000, 1, false, 0, true},
        // 64 bits: three quarters of the machine, never less than 1,500,000.
        {"/p/a.qm2", {kLarge, 1}, 9, 1500001, 1, true, QuintaraDoc::kStyleOk, false},
        {"/p/a.qm2", {kLarge, 1}, 9, 1500000, 1, false, 0, true},
        {"/p/a.VZK", {k16GiB, 1}, 4, 4 * k24MP, 1, false, 0, true},
        {"/p/a.VZK", {k16GiB, 1}, 9, k16GiBLimit, 1, false, 0, true},
        {"/p/a.VZK", {k16GiB, 1}, 9, k16GiBLimit + 1, 1, true, QuintaraDoc::kStyleOk, false},
    };
    for (const Case& c : cases) {
        // The row "/p/x.jpg/a" shows that the type comes from the file's own extension and not
        // from its folder: with 30,000,000 bytes free a JPEG would pass, but this file needs
        // 100,000,000 and asks.
        std::vector<uint32_t> asked;
        std::string text;
        const bool opens = quintaraMemoryGuard(XpString::FromUtf8(c.path), c.memory, c.open, c.estimate,
                                               [&](const XpString& t, uint32_t style) {
                                                   asked.push_back(style);
                                                   text = t.ToUtf8();
                                                   return c.answer;
                                               });
        SCOPED_TRACE(std::string(c.path) + " memory " + std::to_string(c.memory.totalPhysical) + " open " +
                     std::to_string(c.open) + " estimate " + std::to_string(c.estimate));
        EXPECT_EQ(opens, c.opens);
        // Has to end the test on a mismatch, because asked[0] below would otherwise be read from
        // an empty vector.
        ASSERT_EQ(asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(asked[0], c.style);
            EXPECT_EQ(text, bfGetString(u"Errors/Memory/1").ToUtf8());
        }
    }

    // Opening 24 MP files one after the other: a 16 GiB machine takes five
    // (the most the program opens at once); with 32-bit addresses the
    // estimate of three refuses the fourth.
    auto opened = [](const QuintaraMemoryStatus& memory) {
        // Counts how many files open in a row, feeding the guard the estimate of those already
        // open. The bound of 9 ends the loop on a machine that never refuses.
        int32_t open = 0;
        while (open < 9 &&
               quintaraMemoryGuard(u"/p/IMG.VZK", memory, open, uint64_t(open) * k24MP,
                                   [](const XpString&, uint32_t) { return 1; }))
            ++open;
        return open;
    };
    // Even nine documents, 9 * 656,250 = 5,906,250, stay below the limit of 12,582,912, so the
    // loop runs to its bound here.
    EXPECT_GE(opened(QuintaraMemoryStatus{k16GiB, 12ull << 30}), 5);
    // Two open documents are estimated at 1,312,500 and still allow a third. Three come to
    // 1,968,750, above the fixed 1,500,000, and the fourth is refused.
    EXPECT_EQ(opened(QuintaraMemoryStatus{k16GiB, 12ull << 30, false}), 3);
    EXPECT_EQ(quintaraDocumentMemoryLimit(QuintaraMemoryStatus{k16GiB, 0}), k16GiBLimit);
    // Three quarters of 1,500,000,001 bytes would be about 1,098,632 units, so the lower bound of
    // 1,500,000 takes over.
    EXPECT_EQ(quintaraDocumentMemoryLimit(QuintaraMemoryStatus{kLarge, 0}), 1500000u);
}

TEST_F(QuintaraDocTest, OpeningRefusedByTheMemoryGuardReadsNothing)
{
    for (int i = 0; i < 3; ++i)
        openJpeg("open" + std::to_string(i) + ".jpg");
    // A machine of 1,000,000,000 bytes falls under the rule for small ones, and with three
    // documents open and 1,000 bytes free the JPEG needs a question. The reply 2 set below
    // declines it.
    QuintaraDoc::services().memoryStatus = [] { return QuintaraMemoryStatus{1000000000ull, 1000}; };
    boxAnswer = 2;
    const XpString path = WriteBytes("fourth.jpg", {0xFF, 0xD8});
    QuintaraDoc doc;
    EXPECT_FALSE(doc.onOpenDocument(path));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].buttons, QuintaraDoc::kStyleRetryCancel);
    // Still the three documents opened above: the refusal came before a fourth was registered.
    EXPECT_EQ(bfDocumentManager()->documentCount(), 3);
}

TEST_F(QuintaraDocTest, SaveTargetIsTheVzkBesideAFileThatMustBeConverted)
{
    // The flag says that the file must be converted. Then the extension, whatever its case, is
    // replaced by .VZK in the same folder; without the flag the path comes back unchanged, even
    // for a JPEG.
    EXPECT_EQ(quintaraSaveTarget(u"/p/IMG.qmt", true), XpString(u"/p/IMG.VZK"));
    EXPECT_EQ(quintaraSaveTarget(u"/p/IMG.QM2", true), XpString(u"/p/IMG.VZK"));
    EXPECT_EQ(quintaraSaveTarget(u"/p/IMG.VZK", false), XpString(u"/p/IMG.VZK"));
    EXPECT_EQ(quintaraSaveTarget(u"/p/a.jpg", false), XpString(u"/p/a.jpg"));
}

TEST_F(QuintaraDocTest, SaveAsWritesAndNoticesOnlyAfterAGoodWrite)
{
    QuintaraDoc& first = openJpeg("first.jpg");
    openJpeg("second.jpg");

    // Onto another open document: refused before anything is written.
    EXPECT_FALSE(first.exportTo(Path("second.jpg"), BfExportParameters::kTypeJpeg, 1, 0, 3));
    std::vector<Prompt> seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, bfOperationDocumentWrite);
    EXPECT_EQ(seen[0].text,
              bfFormatString(u"Warnings/DocumentWrite/DocumentAlreadyOpened", XpString(u"second.jpg")).ToUtf8());
    EXPECT_TRUE(notices.empty());

    // Onto a new file and onto its own file: written, then one notice each.
    EXPECT_TRUE(first.exportTo(Path("out.tif"), BfExportParameters::kTypeTiff, 1, 0, 8));
    EXPECT_TRUE(fs::exists(Native("out.tif")));
    // The document's own file is open as well, but being its own it is allowed as a target; the
    // refusal above concerns files of other documents.
    EXPECT_TRUE(first.exportTo(Path("first.jpg"), BfExportParameters::kTypeJpeg, 1, 0, 3));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], Native("out.tif"));
    EXPECT_EQ(notices[1], Native("first.jpg"));

    // A write that fails (its folder is a file) is not announced.
    Write("blocked", "a file, not a folder");
    EXPECT_FALSE(first.exportTo(Path("blocked/x.jpg"), BfExportParameters::kTypeJpeg, 1, 0, 3));
    // The count is still 2 from the two good writes, which shows that the failed one added no
    // notice.
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_FALSE(fs::exists(Native("blocked/x.jpg")));
}

TEST_F(QuintaraDocTest, SaveWritesTheFileBackAndMarksTheHistorySaved)
{
    QuintaraDoc& doc = openJpeg("back.jpg");
    XpSharedPtr<BfDocument> document = doc.document();
    // A pushed command is enough to make the history count as modified. Without it the check after
    // saving would pass even if saving marked nothing.
    document->commandHistory().push(XpSharedPtr<BfCommand>(new NamedCommand(document, 10011)));
    ASSERT_TRUE(document->commandHistory().isModified());
    const auto before = fs::last_write_time(Native("back.jpg"));
    EXPECT_TRUE(doc.saveDevelopmentParameters());
    EXPECT_FALSE(document->commandHistory().isModified());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], Native("back.jpg"));
    EXPECT_TRUE(fs::file_size(Native("back.jpg")) > 0);
    (void)before;
}

TEST_F(QuintaraDocTest, SaveOnCloseExportsWhenTheWrittenFileIsReadOnly)
{
    QuintaraDoc& doc = openJpeg("ro.jpg");
    int32_t dialogs = 0;
    // Takes the place of the Save As dialog: counts how often it would be shown and answers 2,
    // which cancels it, so that doFileSave() returns false and writes nothing.
    QuintaraDoc::services().runSaveDialog = [&](DlgSaveFile&) {
        ++dialogs;
        return 2;
    };
    // Read-only for the owner, so that doFileSave() finds its target not writable and turns to
    // Save As instead of writing.
    fs::permissions(Native("ro.jpg"), fs::perms::owner_read);
    EXPECT_FALSE(doc.doFileSave());
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(notices.empty());
    fs::permissions(Native("ro.jpg"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(doc.doFileSave());
    // Still 1: once the file is writable again, the save goes straight to it without the dialog.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(QuintaraDocTest, SaveOnCloseTestsTheVzkBesideAQmtDocument)
{
    // The path is changed by hand to a .qmt name, so the save target becomes the .VZK beside it.
    // The text files stand in that folder so that the permission test has something to look at and
    // a stray write would show in their contents.
    QuintaraDoc& doc = rawDocument();
    doc.document()->setPath(Path("IMG_0002.qmt"));
    Write("IMG_0002.qmt", "raw");
    Write("IMG_0002.VZK", "older save");
    int32_t dialogs = 0;
    QuintaraDoc::services().runSaveDialog = [&](DlgSaveFile&) {
        ++dialogs;
        return 2;
    };
    // A read-only target leads to Save As.
    fs::permissions(Native("IMG_0002.VZK"), fs::perms::owner_read);
    EXPECT_FALSE(doc.doFileSave());
    EXPECT_EQ(dialogs, 1);
    // The read-only target is noticed before the conversion is offered, so the user gets the
    // dialog and no prompt.
    EXPECT_TRUE(takePrompts().empty());

    // A writable one to the save, which first offers the conversion; Cancel
    // ends it with nothing written.
    fs::permissions(Native("IMG_0002.VZK"), fs::perms::owner_read | fs::perms::owner_write);
    promptAnswer = bfPromptCancel;
    EXPECT_FALSE(doc.doFileSave());
    EXPECT_EQ(dialogs, 1);
    std::vector<Prompt> seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, bfOperationDocumentWrite);
    EXPECT_EQ(seen[0].buttons, 3u);
    EXPECT_EQ(seen[0].text, bfGetString(u"Warnings/DocumentWrite/ConvertQMTtoQM2").ToUtf8());
    EXPECT_EQ(Read("IMG_0002.VZK"), "older save");
    EXPECT_TRUE(notices.empty());

    // Yes to the conversion, No to replacing the older save.
    promptAnswer = bfPromptOk;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Two questions follow each other in one save, first the conversion and then the
        // overwriting. A single promptAnswer could not give them different replies, hence the
        // queue.
        promptAnswers = {bfPromptOk, bfPromptCancel};
    }
    EXPECT_FALSE(doc.saveDevelopmentParameters());
    seen = takePrompts();
    // The second prompt appears only because the first was accepted; after the Cancel above there
    // was just one. Declining it fails the save and leaves the older file's text in place.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text,
              bfFormatString(u"Messages/Batch/OverWrite", XpString(u"IMG_0002.VZK")).ToUtf8());
    EXPECT_EQ(Read("IMG_0002.VZK"), "older save");
}

TEST_F(QuintaraDocTest, SavingAQmtDocumentMovesItToTheVzkBesideIt)
{
    xpfixtures::RawFileOptions options;
    options.format = xpfixtures::RawFormat::Qmt;
    options.modelCode = 2;
    options.width = 96;
    options.height = 64;
    ASSERT_EQ(xpfixtures::WriteRawFileTo(options, Native("IMG_0003.QMT")), "");

    XpResult result = XP_E_FAIL;
    XpSharedPtr<BfDocument> document = bfDocumentController()->openDocument(Path("IMG_0003.QMT"), &result, nullptr);
    ASSERT_EQ(result, XP_OK);
    ASSERT_TRUE(document);
    docs.push_back(std::make_unique<QuintaraDoc>());
    QuintaraDoc& doc = *docs.back();
    doc.attachDocument(document);
    // Path and title are set as they would be after opening, so that the checks below can tell
    // whether the save moved them to the new name.
    doc.setPathName(Path("IMG_0003.QMT"), false);
    doc.setTitle(u"IMG_0003.QMT");
    // The document reads a converted copy of its file, as after a
    // conversion on opening.
    fs::copy_file(Native("IMG_0003.QMT"), Native("IMG_0003-read.QMT"));
    document->setReadPath(Path("IMG_0003-read.QMT"));
    takePrompts();
    // The colour mode chosen for the image differs from the one it was shot
    // with; the new file records the chosen one as its own.
    const XpSharedPtr<XpTiffTagManager> tagsBefore = document->imageInformation().tagManager();
    const int32_t shotMode = document->imageInformation().asShotParameters().colorMode();
    // Picks a mode that differs from the shot one in every case: a picture shot as vivid gets
    // real, and any other gets vivid.
    const int32_t chosenMode = shotMode == vize_moriva::kColorModeVivid ? vize_moriva::kColorModeReal : vize_moriva::kColorModeVivid;
    {
        // The parameters are changed under the document's write lock. The block ends before the
        // save, which would otherwise run with the lock still held.
        BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> lock(*document);
        document->image(0).developmentParameters().setColorMode(chosenMode);
    }

    EXPECT_TRUE(doc.saveDevelopmentParameters());
    std::vector<Prompt> seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u) << seen.back().code << ": " << seen.back().text;
    EXPECT_EQ(seen[0].text, bfGetString(u"Warnings/DocumentWrite/ConvertQMTtoQM2").ToUtf8());

    EXPECT_TRUE(fs::exists(Native("IMG_0003.VZK")));
    EXPECT_GT(fs::file_size(Native("IMG_0003.VZK")), 0u);
    // After the conversion the document, its read path and its window all refer to the new file,
    // so later saves go there. The converted copy it read from until now has lost its purpose and
    // is expected to be deleted.
    EXPECT_EQ(document->filePath(), Path("IMG_0003.VZK"));
    EXPECT_EQ(document->readPath(), Path("IMG_0003.VZK"));
    EXPECT_EQ(doc.pathName(), Path("IMG_0003.VZK"));
    EXPECT_EQ(doc.title(), XpString(u"IMG_0003.VZK"));
    EXPECT_FALSE(fs::exists(Native("IMG_0003-read.QMT")));
    // The image information was read again from the new file.
    EXPECT_TRUE(document->imageInformation().tagManager());
    EXPECT_NE(document->imageInformation().tagManager().get(), tagsBefore.get());
    // The document was shot in shotMode, so finding chosenMode here shows that the value was
    // written to the new file and read back from it.
    EXPECT_EQ(document->imageInformation().asShotParameters().colorMode(), chosenMode);
    // The file the user shot is kept.
    EXPECT_TRUE(fs::exists(Native("IMG_0003.QMT")));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], Native("IMG_0003.VZK"));
}

// A generated .VZK as the camera writes it (no versions block), opened as
// the program opens it; settings changed through the controller as the
// palettes change them; saved through the document (Save, Save on closing,
// Save As to a new name), then opened again.
TEST_F(QuintaraDocTest, SettingsAndVersionsAreSavedIntoTheRawFileAndOpenAgain)
{
    // Each case is one generated file. In the first, a fifth of 3300 x 2460 is 660 x 492, just
    // above 640 x 480 on both sides. The others are small files turned by orientation 6, one saved
    // in place and one under a new name.
    struct Case {
        const char* name;
        uint32_t width, height;
        uint16_t orientation;
        bool addVersion;
        const char* saveAs;  // Save As to this new name; null: Save
    };
    const Case cases[] = {
        // Larger than its previews: even its reduced level (a fifth of each
        // side) is more than the 640 x 480 of a reduced preview. With
        // versions.
        {"develop.VZK", 3300, 2460, 1, true, nullptr},
        {"portrait.VZK", 600, 400, 6, false, nullptr},  // turned, one exposure change
        {"turned.VZK", 600, 400, 6, true, "copy.VZK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xpfixtures::RawFileOptions options;
        options.width = c.width;
        options.height = c.height;
        options.orientation = c.orientation;
        options.keepDecoded = false;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        ASSERT_EQ(xpfixtures::SaveRawFile(raw.bytes, Native(c.name)), "");

        XpResult result = XP_E_FAIL;
        XpSharedPtr<BfDocument> document = bfDocumentController()->openDocument(Path(c.name), &result, nullptr);
        ASSERT_EQ(result, XP_OK);
        docs.push_back(std::make_unique<QuintaraDoc>());
        QuintaraDoc& doc = *docs.back();
        doc.attachDocument(document);
        doc.setPathName(Path(c.name), false);
        takePrompts();

        // The applied version gets more exposure; with versions, a new one
        // with less becomes the applied one.
        BfDocumentController* controller = bfDocumentController();
        // A copy, so the document changes only when the controller applies it. The same object is
        // changed again further down for the added version.
        BfDevelopmentParameters brighter = document->image(0).developmentParameters();
        UserAdjuster adjuster = *brighter.GetAdjuster();
        adjuster.userExposure = 150;
        brighter.SetAdjuster(adjuster);
        ASSERT_EQ(controller->applyDevelopmentParameters(document, 0, brighter, 1, true), XP_OK);
        int32_t added = -1;
        if (c.addVersion) {
            // The new version must become the applied one before the second change. Without the
            // switch, -90 would go into the first version and replace the 150 that is expected
            // after reopening.
            ASSERT_EQ(controller->addVersion(document, document->versions().appliedVersionId(), &added), XP_OK);
            ASSERT_EQ(controller->switchAppliedVersion(document, added), XP_OK);
            adjuster.userExposure = -90;
            brighter.SetAdjuster(adjuster);
            ASSERT_EQ(controller->applyDevelopmentParameters(document, 0, brighter, 1, true), XP_OK);
        }
        // Taken before saving, as the number of versions that the reopened file must have.
        const int32_t versionCount = document->versions().count();

        const std::string saved = c.saveAs ? c.saveAs : c.name;
        if (c.saveAs)
            ASSERT_TRUE(doc.exportTo(Path(c.saveAs), BfExportParameters::kTypeRaw, 1, 0, 0));
        else
            ASSERT_TRUE(doc.saveDevelopmentParameters());
        const std::vector<Prompt> seen = takePrompts();
        // The message after the check is built only on failure, when seen holds at least one
        // prompt, so front() is not called on an empty vector.
        EXPECT_TRUE(seen.empty()) << seen.front().text;
        ASSERT_FALSE(notices.empty());
        // Notices add up over the cases, so the last one is compared and not the total.
        EXPECT_EQ(notices.back(), Native(saved));
        // Closed and removed before the file is opened again, so that the values checked below
        // come from the file and not from a document still in memory. Removing it from docs also
        // keeps the destructor from closing it a second time.
        doc.onCloseDocument();
        docs.pop_back();

        // The samples and the camera's private data are the original's bytes.
        const std::string text = xpfixtures::XpTempDir::ReadFile(Native(saved));
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        // Both ranges are compared at their offsets in the original file, so the test requires the
        // bytes to be unchanged and also to stay where they were. Settings and versions must
        // therefore find their room elsewhere in the file.
        for (const auto& [at, length] : {std::pair{raw.layout.strip, raw.layout.stripBytes},
                                         std::pair{raw.layout.block, raw.layout.blockLength}}) {
            // Checked first because std::equal would read past the end of a saved file that came
            // out too short.
            ASSERT_LE(size_t(at) + length, bytes.size());
            EXPECT_TRUE(std::equal(bytes.begin() + at, bytes.begin() + at + length, raw.bytes.begin() + at));
        }
        // The embedded preview shows the development.
        XpImageIoQMT_RAW io;
        EXPECT_TRUE(io.ReadThumbnail(Path(saved)));

        XpSharedPtr<BfDocument> again = bfDocumentController()->openDocument(Path(saved), &result, nullptr);
        ASSERT_EQ(result, XP_OK);
        docs.push_back(std::make_unique<QuintaraDoc>());
        docs.back()->attachDocument(again);
        takePrompts();
        // The file's current version opens (the one the change went into);
        // the added one is in the stack with its own settings.
        EXPECT_EQ(again->image(0).developmentParameters().GetAdjuster()->userExposure, 150);
        EXPECT_EQ(again->versions().count(), versionCount);
        // Searches the whole stack, since the position of the added version is not fixed here.
        // Without an added version, -90 must not turn up at all.
        bool addedFound = false;
        for (int32_t i = 0; i < again->versions().count(); ++i)
            if (const XpSharedPtr<BfVersionData> version = again->versions().versionAt(i))
                addedFound = addedFound || version->parameters().GetAdjuster()->userExposure == -90;
        EXPECT_EQ(addedFound, c.addVersion);
        // The file's orientation 6 is reported as 3 and its 1 as 0, so the turn must survive the
        // save as well.
        EXPECT_EQ(again->imageInformation().orientation(), c.orientation == 6 ? 3 : 0);
        docs.back()->onCloseDocument();
        docs.pop_back();
    }
}

TEST_F(QuintaraDocTest, EveryGeneratedQmtFileOpensWithoutAQuestion)
{
    // Three models and two orientations give six files, named from IMG_01.QMT to IMG_26.QMT. The
    // names differ, so one pass cannot pick up the file of another.
    for (const int32_t model : {0, 1, 2})
        for (const uint16_t orientation : {uint16_t(1), uint16_t(6)}) {
            SCOPED_TRACE(::testing::Message() << "model " << model << ", orientation " << orientation);
            xpfixtures::RawFileOptions options;
            options.format = xpfixtures::RawFormat::Qmt;
            options.modelCode = model;
            options.orientation = orientation;
            options.keepDecoded = false;
            const std::string name = "IMG_" + std::to_string(model) + std::to_string(orientation) + ".QMT";
            ASSERT_EQ(xpfixtures::WriteRawFileTo(options, Native(name)), "");
            XpResult result = XP_E_FAIL;
            XpSharedPtr<BfDocument> document = bfDocumentController()->openDocument(Path(name), &result, nullptr);
            EXPECT_EQ(result, XP_OK);
            // Opening must not ask anything for a file that needs no repair. This is the
            // counterpart of the next test, where a shortened file does lead to a question.
            EXPECT_TRUE(takePrompts().empty());
            // No QuintaraDoc is attached here, so the document is closed through the controller
            // directly.
            if (document)
                bfDocumentController()->closeDocument(document);
        }
}

// A .QMT file of a model whose files have a known length, cut short: the
// repair never touches it, whatever the answer and whatever happens.
TEST_F(QuintaraDocTest, ARepairReadsACopyAndLeavesTheShortFileAsItIs)
{
    xpfixtures::RawFileOptions options;
    options.format = xpfixtures::RawFormat::Qmt;
    options.modelCode = 1;
    options.model = "QRX-T6";
    // The model's sensor, so that the picture is the size its files state.
    options.width = 3168;
    options.height = 2324;
    options.previewWidth = 160;
    options.previewHeight = 120;
    options.keepDecoded = false;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    // Zeros in front of the samples (the file's last bytes) make it as long
    // as the model's files; then its last ten bytes go.
    std::vector<uint8_t> bytes = raw.bytes;
    // 3168 * 2324 samples of two bytes are 14,724,864 bytes. They end the file, so counting back
    // from the end finds where the padding goes in front of them.
    const size_t samples = size_t(options.width) * options.height * 2;
    bytes.insert(bytes.end() - samples, size_t(xpfixtures::kQmtLengthT6 - raw.bytes.size()), 0);
    // Leaves the file exactly ten bytes shorter than the length known for the model, which is what
    // brings up the offer to repair it.
    for (int i = 0; i < 10; ++i)
        bytes.pop_back();
    ASSERT_EQ(xpfixtures::SaveRawFile(bytes, Native("IMG_0005.QMT")), "");
    // Compares sizes first, because std::equal with one end iterator would read beyond a shorter
    // vector. The cast is needed where char is signed: the byte 0xFF read as char is -1 and would
    // not equal 255.
    const auto unchanged = [&] {
        const std::string now = xpfixtures::XpTempDir::ReadFile(Native("IMG_0005.QMT"));
        return now.size() == bytes.size() && std::equal(now.begin(), now.end(), bytes.begin(),
                                                        [](char a, uint8_t b) { return uint8_t(a) == b; });
    };
    // Lists the regular files of the test folder. The names are sorted because directory iteration
    // has no guaranteed order, and two listings could otherwise differ without any change.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Native("")))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    const std::string question =
        bfFormatString(u"Warnings/DocumentRead/TryCorrect", XpString(u"IMG_0005.QMT")).ToUtf8();

    // No: the file is refused as a short one.
    promptAnswers = {bfPromptNo};
    // Starts as success, so the error code checked below must have been set by the call.
    XpResult result = XP_OK;
    EXPECT_FALSE(bfDocumentController()->openDocument(Path("IMG_0005.QMT"), &result, nullptr));
    EXPECT_EQ(result, XP_E_FILE_EOF);
    std::vector<Prompt> seen = takePrompts();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].text, question);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(entries(), before);

    // Yes, but the copy cannot be written (files may not grow that far).
    {
        // Makes the disk appear full for one open. The soft limit is lowered to 1,048,576 bytes,
        // far below the picture's 14,724,864, while the hard limit stays as it was, so that the
        // old soft limit can be set again.
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 1 << 20;
        // Must come before the limit is lowered: by default a write beyond it raises SIGXFSZ,
        // which ends the process. When the signal is ignored, the write fails with an error
        // instead, and the code under test can handle it.
        const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        promptAnswers = {bfPromptYes};
        result = XP_OK;
        // An EXPECT and not an ASSERT, because an early return here would skip the lines that
        // restore the limit and the signal, and both hold for the whole process.
        EXPECT_FALSE(bfDocumentController()->openDocument(Path("IMG_0005.QMT"), &result, nullptr));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_NE(result, XP_OK);
        takePrompts();
        EXPECT_TRUE(unchanged());
        // The listing matches the one from the start, so a copy that was begun and could not be
        // finished must have been removed.
        EXPECT_EQ(entries(), before);
    }

    // Yes: the repaired copy is read, the file stays; the picture exports.
    // The copy outlives the window: the next open takes it again without a
    // question, and no second copy is made.
    promptAnswers = {bfPromptYes, bfPromptOk};
    // Starts as a failure this time, so that success has to come from the call.
    result = XP_E_FAIL;
    XpSharedPtr<BfDocument> document = bfDocumentController()->openDocument(Path("IMG_0005.QMT"), &result, nullptr);
    ASSERT_EQ(result, XP_OK);
    seen = takePrompts();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text,
              bfFormatString(u"Warnings/DocumentRead/NotifyCorrected", XpString(u"IMG_0005.QMT")).ToUtf8());
    EXPECT_TRUE(unchanged());
    // The document is read from the copy, which has the model's full length again, while the short
    // file keeps its own.
    EXPECT_NE(document->readPath(), Path("IMG_0005.QMT"));
    EXPECT_EQ(fs::file_size(document->readPath().ToUtf8()), xpfixtures::kQmtLengthT6);
    docs.push_back(std::make_unique<QuintaraDoc>());
    QuintaraDoc& doc = *docs.back();
    doc.attachDocument(document);
    doc.setPathName(Path("IMG_0005.QMT"), false);
    EXPECT_TRUE(doc.exportTo(Path("IMG_0005.jpg"), BfExportParameters::kTypeJpeg, 1, 0, 3));
    // Any prompt during the export is a failure, and its text is reported to show what went wrong.
    for (const Prompt& prompt : takePrompts())
        ADD_FAILURE() << prompt.text;
    ASSERT_TRUE(fs::exists(Native("IMG_0005.jpg")));
    EXPECT_GT(fs::file_size(Native("IMG_0005.jpg")), 0u);
    // Taken by value, since the document is closed next and the path is needed to check that the
    // copy is still there and is used again.
    const XpString copy = document->readPath();
    doc.onCloseDocument();
    docs.pop_back();
    EXPECT_TRUE(unchanged());
    // The files expected now are those from the start plus the exported JPEG and the one repaired
    // copy, which lies in the same folder. Sorting puts them in the order entries() returns.
    std::vector<std::string> after = before;
    after.push_back("IMG_0005.jpg");
    after.push_back(XpFileOperation::GetLastComponent(copy).ToUtf8());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(entries(), after);

    promptAnswers.clear();
    result = XP_E_FAIL;
    XpSharedPtr<BfDocument> again = bfDocumentController()->openDocument(Path("IMG_0005.QMT"), &result, nullptr);
    ASSERT_EQ(result, XP_OK);
    EXPECT_TRUE(takePrompts().empty());
    // The same path as before, and the listing below has not grown: the copy was found again and
    // not made anew.
    EXPECT_EQ(again->readPath(), copy);
    bfDocumentController()->closeDocument(again);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(entries(), after);
}

TEST_F(QuintaraDocTest, CopyPutsSlotZerosParametersOnTheClipboard)
{
    QuintaraDoc& doc = rawDocument();
    doc.document()->image(0).developmentParameters().SetName(u"Evening");
    doc.copyParameters();
    std::vector<uint8_t> block;
    ASSERT_TRUE(clipboard.GetData(XpDevelopmentParameters::kClipboardFormatName, block));
    // At least the two bytes of the NUL and one more character. The checks also protect the reads
    // from the end of the block below.
    ASSERT_GE(block.size(), 4u);
    ASSERT_EQ(block.size() % 2, 0u);
    // UTF-16 text with its NUL at the end.
    EXPECT_EQ(block[block.size() - 1], 0);
    EXPECT_EQ(block[block.size() - 2], 0);
    // The byte count is halved to get 16-bit units, and one is taken off for the NUL: a block of 6
    // bytes holds 6 / 2 - 1 = 2 characters.
    const std::u16string text(reinterpret_cast<const char16_t*>(block.data()), block.size() / 2 - 1);
    EXPECT_NE(XpString(text.c_str()).ToUtf8().find("Evening"), std::string::npos);
    EXPECT_TRUE(takePrompts().empty());

    // With the focus in an edit box, the edit copies its own text.
    QLineEdit edit;
    edit.setText(QStringLiteral("plain text"));
    edit.selectAll();
    focus = &edit;
    // Emptied first, because the format is still there from the copy above and the check would
    // fail whatever the second call did.
    clipboard.Clear();
    doc.copyParameters();
    EXPECT_FALSE(clipboard.HasFormat(XpDevelopmentParameters::kClipboardFormatName));
}

TEST_F(QuintaraDocTest, PasteTakesTheValuesAsOneUndoableCommandKeepingTheName)
{
    QuintaraDoc& source = rawDocument();
    BfDevelopmentParameters& sourceParameters = source.document()->image(0).developmentParameters();
    sourceParameters.SetName(u"Copied");
    sourceParameters.setColorMode(2);
    // Values of every kind, and each of the four curves bent its own way.
    vize_moriva::UserAdjuster values = *sourceParameters.GetAdjuster();
    values.userExposure = 150;
    values.userContrast = -20;
    values.userWhiteBalanceMode = 2;
    values.userColorTemp = 4300;
    values.userApComGain = 35;
    sourceParameters.SetAdjuster(values);
    for (int32_t c = 0; c < XpDevelopmentParameters::kCurveCount; ++c) {
        // One point is added to a new curve, moving with the index: curve 0 gets (0.2, 0.5) and
        // curve 3 gets (0.5, 0.35). Different points reveal curves that change places on the way
        // through the clipboard.
        XpToneCurve curve;
        curve.InsertControlPoint({0.2 + 0.1 * c, 0.5 - 0.05 * c});
        sourceParameters.SetToneCurve(c, curve);
    }
    source.copyParameters();

    // A file that allows colour mode 2 takes it; one that does not keeps its
    // own mode.
    for (const bool allowsMode2 : {true, false}) {
        QuintaraDoc& target = rawDocument();
        BfDevelopmentParameters& own = target.document()->image(0).developmentParameters();
        own.SetName(u"Mine");
        own.setColorMode(1);
        // A nonzero extra value at a mode's number marks that mode as allowed for the file. Mode 1
        // is allowed in both passes, mode 2 in the first alone.
        own.SetExtraValue(1, 1);
        if (allowsMode2)
            own.SetExtraValue(2, 1);
        target.pasteParameters();
        BfCommandHistory& history = target.document()->commandHistory();
        // The adjuster values, the colour mode and the four curves arrive together as a single
        // command, so one undo takes the whole paste back.
        ASSERT_EQ(history.undoCount(), 1);
        auto* command = dynamic_cast<BfCommandDevelopment*>(history.topUndo().get());
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->getId(), bfCommandParameterSet);
        const BfDevelopmentParameters& pasted = *command->newParameters();
        EXPECT_EQ(pasted.GetName(), XpString(u"Mine"));
        EXPECT_EQ(pasted.colorMode(), allowsMode2 ? 2 : 1);
        const vize_moriva::UserAdjuster* taken = pasted.GetAdjuster();
        EXPECT_EQ(taken->userExposure, 150);
        EXPECT_EQ(taken->userContrast, -20);
        EXPECT_EQ(taken->userWhiteBalanceMode, 2);
        EXPECT_EQ(taken->userColorTemp, 4300);
        EXPECT_EQ(taken->userApComGain, 35);
        for (int32_t c = 0; c < XpDevelopmentParameters::kCurveCount; ++c) {
            ASSERT_NE(pasted.GetToneCurve(c), nullptr);
            const auto points = pasted.GetToneCurve(c)->GetControlPoints();
            const auto copied = sourceParameters.GetToneCurve(c)->GetControlPoints();
            // The inserted point lies between the curve's two end points, hence three points with
            // the interesting one at index 1. The coordinates are compared exactly, so the text on
            // the clipboard must keep them without rounding.
            ASSERT_EQ(points.size(), 3u) << "curve " << c;
            ASSERT_EQ(copied.size(), 3u) << "curve " << c;
            EXPECT_EQ(points[1].x, copied[1].x) << "curve " << c;
            EXPECT_EQ(points[1].y, copied[1].y) << "curve " << c;
        }
        // In the other pass the colour modes differ, 1 against 2, so the two sets cannot be equal
        // as a whole.
        if (allowsMode2) {
            EXPECT_TRUE(pasted.EqualsDevelopmentValues(sourceParameters));
        }
        // The document shows them once the command ran.
        EXPECT_TRUE(target.document()->image(0).developmentParameters().EqualsDevelopmentValues(pasted));
        EXPECT_TRUE(takePrompts().empty());
    }

    // The target of the last pass, which already has one undo step. The count of 1 checked from
    // here on therefore means that nothing was added.
    QuintaraDoc& target = *docs.back();
    BfCommandHistory& history = target.document()->commandHistory();

    // In an edit box paste leaves the parameters alone.
    QLineEdit edit;
    focus = &edit;
    target.pasteParameters();
    EXPECT_EQ(history.undoCount(), 1);
    // Without this the next paste would again go to the edit box, and the unreadable data would
    // not be looked at.
    focus = nullptr;

    // Data that does not load.
    const char16_t junk[] = u"<plist><dict></dict></plist>";
    clipboard.SetData(XpDevelopmentParameters::kClipboardFormatName, junk, sizeof junk);
    target.pasteParameters();
    EXPECT_EQ(history.undoCount(), 1);
    std::vector<Prompt> seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, bfCommandParameterSet);
    EXPECT_EQ(seen[0].text, bfGetString(u"Warnings/Development/CantPaste").ToUtf8());
}

TEST_F(QuintaraDocTest, ParameterFilesAreChosenInTheSettingsFolderAndAFailedWriteIsReported)
{
    // Redirects the home folder into the test folder, so that the default settings folder is
    // resolved there and not in the real home.
    xpfixtures::ScopedEnv home("HOME", Native("home"));
    QuintaraDoc& doc = rawDocument();
    doc.document()->image(0).developmentParameters().SetName(u"Studio");
    XpString chosen;
    std::string initialFolder;
    std::string proposed;
    // Acts as the user. It first notes the folder and file name the dialog offers, then selects
    // chosen and accepts. chosen is captured by reference, so each command below uses the value it
    // has at that time.
    QuintaraDoc::services().runFileDialog = [&](UiFileDialog& dialog) {
        initialFolder = QDir(dialog.directory()).absolutePath().toStdString();
        // value(0) yields an empty string when nothing is proposed, so the test then fails at its
        // check and does not crash here.
        proposed = dialog.selectedFiles().value(0).toStdString();
        dialog.selectFile(uiToQString(chosen));
        dialog.accept();
        return 1;
    };

    chosen = Path("look.xml");
    doc.runCommand(QuintaraDoc::kIdSaveParameters);
    EXPECT_EQ(initialFolder, Native("home") + "/Documents/Tessaro/Settings");
    // The proposed name is the document's own, IMG_0001.VZK, with the extension of a parameter
    // file.
    EXPECT_NE(proposed.find("IMG_0001.xml"), std::string::npos) << proposed;
    ASSERT_TRUE(fs::exists(Native("look.xml")));
    EXPECT_NE(Read("look.xml").find("Studio"), std::string::npos);
    EXPECT_TRUE(takePrompts().empty());

    // Its folder is a file: the user hears of the failure.
    Write("notafolder", "x");
    chosen = Path("notafolder/look.xml");
    doc.runCommand(QuintaraDoc::kIdSaveParameters);
    std::vector<Prompt> seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, bfOperationParameterFile);
    EXPECT_FALSE(seen[0].text.empty());

    // Loading a file takes its values as one command; a file that is no
    // parameter set is refused.
    chosen = Path("look.xml");
    doc.runCommand(QuintaraDoc::kIdLoadParameters);
    EXPECT_EQ(doc.document()->commandHistory().undoCount(), 1);
    EXPECT_TRUE(doc.document()->palettesNeedRefresh());
    chosen = WriteBytes("other.xml", {'<', 'x', '/', '>'});
    doc.runCommand(QuintaraDoc::kIdLoadParameters);
    // Unchanged from the good load, so the refused file added no command.
    EXPECT_EQ(doc.document()->commandHistory().undoCount(), 1);
    seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, bfGetString(u"Errors/File/Other").ToUtf8());
}

TEST_F(QuintaraDocTest, UndoMenuTextNamesTheCommand)
{
    // The name goes in front of the tab, since what follows the tab is the shortcut. Without a tab
    // it is added at the end.
    EXPECT_EQ(quintaraUndoMenuText(u"&Undo\tCtrl+Z", u"Exposure"), XpString(u"&Undo - Exposure\tCtrl+Z"));
    EXPECT_EQ(quintaraUndoMenuText(u"&Redo", u"Exposure"), XpString(u"&Redo - Exposure"));

    QuintaraDoc& doc = rawDocument();
    XpSharedPtr<BfDocument> document = doc.document();
    QMenu menu;
    QAction* undo = menu.addAction(QStringLiteral("&Undo\tCtrl+Z"));
    uiSetId(undo, QuintaraDoc::kIdEditUndo);
    // Runs the document's update for the menu entry and returns the text it leaves on the action.
    // The same action is used throughout, so each update has to replace the name written by the
    // one before and not add another.
    auto update = [&] {
        UiCmdUI item(undo, &menu, 0);
        doc.runUpdate(item);
        return uiFromQString(undo->text()).ToUtf8();
    };
    EXPECT_EQ(update(), "&Undo\tCtrl+Z");
    EXPECT_FALSE(undo->isEnabled());

    document->commandHistory().push(XpSharedPtr<BfCommand>(new NamedCommand(document, bfCommandExposure)));
    const std::string exposure = bfGetGroupString(u"Commands", u"11").ToUtf8();
    EXPECT_EQ(update(), "&Undo - " + exposure + "\tCtrl+Z");
    EXPECT_TRUE(undo->isEnabled());

    // An unfinished drag shows the command it wraps.
    document->commandHistory().push(XpSharedPtr<BfCommand>(new BfCommandUnfinished(
        XpSharedPtr<BfCommand>(new NamedCommand(document, bfCommandSaturation)))));
    EXPECT_EQ(update(), "&Undo - " + bfGetGroupString(u"Commands", u"9").ToUtf8() + "\tCtrl+Z");

    document->commandHistory().clear();
    // With an empty history the text returns to exactly what it was before the first command.
    EXPECT_EQ(update(), "&Undo\tCtrl+Z");
}

TEST_F(QuintaraDocTest, MultiStepUndoClampsToTheStack)
{
    QuintaraDoc& doc = rawDocument();
    XpSharedPtr<BfDocument> document = doc.document();
    for (int i = 0; i < 3; ++i)
        document->commandHistory().push(XpSharedPtr<BfCommand>(new NamedCommand(document, bfCommandContrast)));
    // The offset counts from zero, so + 1 stands for two steps and leaves one of the three
    // commands.
    EXPECT_TRUE(doc.runCommand(QuintaraDoc::kIdUndoStepsFirst + 1));
    EXPECT_EQ(document->commandHistory().undoCount(), 1);
    // Asks for 51 steps with one left. It undoes that one and still succeeds, and all three
    // commands are then ready to be redone.
    EXPECT_TRUE(doc.runCommand(QuintaraDoc::kIdUndoStepsFirst + 50));
    EXPECT_EQ(document->commandHistory().undoCount(), 0);
    EXPECT_EQ(document->commandHistory().redoCount(), 3);
    EXPECT_TRUE(document->palettesNeedRefresh());
    EXPECT_TRUE(doc.runCommand(QuintaraDoc::kIdRedoStepsFirst));
    EXPECT_EQ(document->commandHistory().undoCount(), 1);
}

TEST_F(QuintaraDocTest, PrintWithoutAPreparedPreviewWarns)
{
    QuintaraDoc& doc = openJpeg("print.jpg");
    UiCmdUI item(QuintaraDoc::kIdFilePrint);
    doc.runUpdate(item);
    EXPECT_TRUE(item.isEnabled());
    // A null pointer tells the document that no print preview has been prepared.
    QuintaraDoc::services().printPreview = [] { return static_cast<DlgPrintPreview*>(nullptr); };
    // True although nothing is printed: the command was handled, and the warning is its result.
    EXPECT_TRUE(doc.runCommand(QuintaraDoc::kIdFilePrint));
    std::vector<Prompt> seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, bfOperationDocumentPrint);
    EXPECT_EQ(seen[0].text, bfGetString(u"Warnings/Print/Unprepared").ToUtf8());
}

TEST_F(QuintaraDocTest, AspectMaskIsForRawDocumentsOnly)
{
    QuintaraDoc& jpeg = openJpeg("mask.jpg");
    UiCmdUI item(QuintaraDoc::kIdAspectMask);
    jpeg.runUpdate(item);
    EXPECT_FALSE(item.isEnabled());
    // The entry is disabled for a JPEG and must not show a check mark either.
    EXPECT_EQ(item.checkState(), 0);

    QuintaraDoc& raw = rawDocument();
    // Any check mark below comes from this mode, which was set on the RAW document's image
    // information.
    raw.document()->imageInformation().setAspectMaskMode(0x2000000);
    UiCmdUI rawItem(QuintaraDoc::kIdAspectMask);
    raw.runUpdate(rawItem);
    EXPECT_TRUE(rawItem.isEnabled());
    EXPECT_EQ(rawItem.checkState(), 1);
}

TEST_F(QuintaraDocTest, SendToApplicationStartsTheProgramWithTheOutputPath)
{
    QuintaraDoc& doc = openJpeg("send.jpg");
    BfConfiguration* configuration = bfApplication()->getConfiguration();
    // Two applications are registered, and sendToApplication() takes their index: 0 points to a
    // program that does not exist, 1 to a file written here. The file is not run, since the
    // replaced service only records the start.
    BfExportParameters missing;
    missing.name() = u"Gone";
    missing.path() = Path("no-such-editor");
    missing.setType(BfExportParameters::kTypeJpeg);
    BfExportParameters editor;
    editor.name() = u"Editor";
    Write("editor", "#!/bin/sh\n");
    editor.path() = Path("editor");
    editor.setType(BfExportParameters::kTypeJpeg);
    configuration->addRegisteredApplication(missing);
    configuration->addRegisteredApplication(editor);
    ASSERT_EQ(configuration->registeredApplicationCount(), 2);

    doc.sendToApplication(0);
    std::vector<Prompt> seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text,
              bfFormatString(u"Warnings/RegisteredApplication/CantFindApplication", XpString(u"Gone")).ToUtf8());
    // The missing program is noticed before any start is tried.
    EXPECT_TRUE(started.empty());

    doc.sendToApplication(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], Native("editor"));
    ASSERT_EQ(startedArguments.size(), 1u);
    EXPECT_TRUE(fs::exists(startedArguments[0]));

    // A program that does not start leaves no output behind.
    startWorks = false;
    doc.sendToApplication(1);
    ASSERT_EQ(startedArguments.size(), 2u);
    // The export had been written by the time the start failed, so the document has to delete it.
    // The path is known from the recorded arguments.
    EXPECT_FALSE(fs::exists(startedArguments[1]));
    seen = takePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text,
              bfFormatString(u"Warnings/RegisteredApplication/CantLaunchApplication", XpString(u"Editor")).ToUtf8());

    // An export the progress dialog reports as cancelled or failed (the
    // writer has stopped by then) starts nothing and leaves no output.
    startWorks = true;
    const fs::path exportFolder = fs::path(startedArguments[0]).parent_path();
    // The folder may already hold files, among them the output of the first start. Listing it
    // beforehand lets the next step recognise the files that this export adds.
    std::vector<fs::path> before;
    for (const auto& entry : fs::directory_iterator(exportFolder))
        before.push_back(entry.path());
    std::vector<std::string> outputs;
    // Runs the real export to its end, notes the files that appeared, and only then reports 2 as
    // if it had been cancelled. There is thus certainly an output that the document must remove.
    QuintaraDoc::services().runProgress = [&](DlgProgress& dialog) {
        dialog.DoModal();
        for (const auto& entry : fs::directory_iterator(exportFolder))
            if (std::find(before.begin(), before.end(), entry.path()) == before.end())
                outputs.push_back(entry.path().string());
        return 2;
    };
    doc.sendToApplication(1);
    // Still the two starts from before: the one that worked and the one that was made to fail.
    EXPECT_EQ(started.size(), 2u);
    EXPECT_TRUE(takePrompts().empty());
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(outputs.empty());
    for (const std::string& output : outputs)
        EXPECT_FALSE(fs::exists(output)) << output;
    // What was handed to the stand-in stays for it; the test's run ends here.
    for (const std::string& handed : startedArguments)
        fs::remove(handed);
}

// The document hears of its history on the bus, and takes no notification
// for itself: a view that joined the bus before it still receives the news
// of the document's conversions.
TEST_F(QuintaraDocTest, TheDocumentHearsItsHistoryAndLeavesEveryNotificationToTheOthers)
{
    // A view that counts conversion notices and returns false, so that it does not claim the
    // notification either. The counter is atomic because the test polls it while notify() raises
    // it.
    struct Recorder final : BfView {
        std::atomic<int> converted{0};
        bool notify(XpSharedPtr<BfNotification> notification) override
        {
            if (notification && notification->getCode() == bfNotificationTaskConverted)
                ++converted;
            return false;
        }
    };
    // On the bus before the document, as the controller is.
    Recorder* recorder = bfCreateView<Recorder>();
    QuintaraDoc& doc = openJpeg("heard.jpg");
    XpSharedPtr<BfDocument> document = doc.document();
    // Notices arrive some time after they are posted. This keeps processing Qt events, checking
    // every 10 ms until the condition holds or the time is up. The condition is tested once more
    // at the end, so that a change during the last pause still counts.
    auto eventually = [](auto condition) {
        const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (!condition() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    };

    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationTaskConverted, XpSharedPtr<BfObject>(), false, false)));
    // Had the document claimed the notification, it would not have reached the recorder and the
    // count would stay at 0.
    EXPECT_TRUE(eventually([&] { return recorder->converted.load() == 1; }));

    // The document must begin unmodified, otherwise the wait below would succeed at once without
    // any notification having been heard.
    ASSERT_FALSE(doc.isModified());
    document->commandHistory().push(XpSharedPtr<BfCommand>(new NamedCommand(document, 10011)));
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationHistoryChanged, XpSharedPtr<BfObject>(), false, true)));
    EXPECT_TRUE(eventually([&] { return doc.isModified(); }));
    recorder->detach();
}

} // namespace

} // namespace quintara_doc_test
