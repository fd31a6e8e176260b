// Files open into image windows while the main window goes on serving the
// user: the reading runs on a thread of its own, and the window comes once
// the document is read.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "MainFrameProgramFixture.h"
#include "base/XpFileOperation.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "framework/BfApplication.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfViewDevelopment.h"
#include "framework/BfViewHistogram.h"
#include "framework/BfViewNavigator.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/app/TessaroStartup.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserWnd.h"
#include "ui/DlgMessage.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiMdiChild.h"
#include "ui/UiPrompt.h"
#include "ui/UiRecentFileList.h"

namespace open_in_background_test {

namespace {

class OpenInBackgroundTest : public MainFrameProgramFixture {
protected:
    int32_t ImageWindows() const
    {
        int32_t count = 0;
        for (UiMdiChild* child : frame->childFrames())
            count += dynamic_cast<CChildFrame*>(child) ? 1 : 0;
        return count;
    }
    static int32_t FrameworkDocuments()
    {
        BfDocumentManager* manager = bfDocumentManager();
        return manager ? manager->documentCount() : -1;
    }
    // The files of the image windows, in the order the windows were made.
    std::vector<std::string> WindowFiles() const
    {
        std::vector<std::string> files;
        for (UiMdiChild* child : frame->childFrames())
            if (auto* image = dynamic_cast<CChildFrame*>(child))
                if (QuintaraDoc* doc = image->quintaraDocument())
                    files.push_back(XpFileOperation::GetFileName(doc->pathName()).ToUtf8());
        return files;
    }
    // Whether every document asked for so far but the one of the damaged
    // file has been read: what the user sees before answering a box late.
    bool AllReadButDamaged()
    {
        const XpString damaged = XpString::FromUtf8(Native("pictures/c.VZK"));
        for (UiDocument* document : app->documents()) {
            auto* doc = dynamic_cast<QuintaraDoc*>(document);
            if (!doc || document == app->docTemplates().front()->findDocument(damaged))
                continue;
            if (!doc->document() || !doc->document()->isLoaded())
                return false;
        }
        return true;
    }
    // Prompts show as the program's message boxes over the main window,
    // each answered with OK by a user who takes the time to let every other
    // file be read first.
    // `beforeAnswer` runs as the user is about to answer.
    void AnswerPromptsLate(std::function<void()> beforeAnswer = {})
    {
        frame->setPromptHandler([this, beforeAnswer](BfNotificationWithPrompt& prompt) {
            prompts.push_back(prompt.getMessage().ToUtf8());
            QTimer late;
            QObject::connect(&late, &QTimer::timeout, [this, &late, beforeAnswer] {
                auto* box = dynamic_cast<DlgMessage*>(QApplication::activeModalWidget());
                if (!box || !AllReadButDamaged())
                    return;
                auto* ok = dynamic_cast<QPushButton*>(uiFindControl(box, DlgMessage::kIdOk));
                if (!ok || !ok->isVisible())
                    return;
                late.stop();
                if (beforeAnswer)
                    beforeAnswer();
                ok->click();
            });
            late.start(5);
            return uiShowPrompt(prompt, frame.get());
        });
    }
};

// Five files asked for at once all start reading before any event is
// served: each is a document still opening, with no window yet, found by
// its path (asking again gives the same document) and counted for the
// limit: a sixth waits, since one of them may yet be refused, and is
// refused with the warning once all five have opened. Served, each gets
// its window, read and titled by its file.
TEST_F(OpenInBackgroundTest, SeveralFilesOpenWhileTheWindowIsServed)
{
    std::vector<std::string> paths;
    for (const char* name : {"a.VZK", "b.VZK", "c.VZK", "d.VZK", "e.VZK", "f.VZK"})
        paths.push_back(WriteRaw(name));
    Start();
    std::vector<QuintaraDoc*> opening;
    for (size_t i = 0; i + 1 < paths.size(); ++i) {
        auto* document = dynamic_cast<QuintaraDoc*>(windows->open(XpString::FromUtf8(paths[i])));
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(document->isOpening());
        EXPECT_TRUE(document->views().empty()) << "no window before the file is read";
        opening.push_back(document);
    }
    EXPECT_EQ(windows->open(XpString::FromUtf8(paths[2])), opening[2]) << "one document per file";
    EXPECT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));
    EXPECT_EQ(windows->open(XpString::FromUtf8(paths.back())), nullptr);
    EXPECT_TRUE(messages.empty()) << "not before the five have answered";
    EXPECT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));

    ASSERT_TRUE(WaitFor([&] {
        for (QuintaraDoc* document : opening)
            if (document->isOpening() || !document->document() || !document->document()->isLoaded())
                return false;
        return true;
    }));
    SettlePrompts();
    ASSERT_TRUE(WaitFor([this] { return !messages.empty(); }));
    EXPECT_EQ(ImageWindows(), tessaro_browser::kBrowserDocumentLimit);
    EXPECT_EQ(FrameworkDocuments(), tessaro_browser::kBrowserDocumentLimit);
    for (size_t i = 0; i < opening.size(); ++i) {
        EXPECT_EQ(opening[i]->pathName().ToUtf8(), paths[i]);
        EXPECT_EQ(opening[i]->document()->filePath().ToUtf8(), paths[i]);
        EXPECT_FALSE(opening[i]->views().empty());
    }
    EXPECT_EQ(messages.size(), 1u) << "nothing told but the limit";
}

// A document closed while its file is read (all windows closed, the program
// ending) leaves nothing: no window comes later, the framework holds no
// document, and the file opens again afterwards.
TEST_F(OpenInBackgroundTest, ClosingWhileReadingLeavesNothing)
{
    const std::string path = WriteRaw("a.VZK", 1536, 1024);
    const std::string other = WriteRaw("b.VZK");
    Start();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(windows->open(XpString::FromUtf8(path)), nullptr);
        ASSERT_NE(windows->open(XpString::FromUtf8(other)), nullptr);
        if (round == 1) { // one of them read already, perhaps the other not yet
            ASSERT_TRUE(WaitFor([this] { return ImageWindows() >= 1; }));
        }
        windows->closeAll();
        EXPECT_TRUE(app->documents().empty());
        EXPECT_EQ(FrameworkDocuments(), 0);
        SettlePrompts();
        EXPECT_EQ(ImageWindows(), 0);
        EXPECT_EQ(FrameworkDocuments(), 0);
        EXPECT_TRUE(messages.empty());
    }
    QuintaraDoc* again = OpenLoaded(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pathName().ToUtf8(), path);
    EXPECT_EQ(ImageWindows(), 1);
}

// The browser's files opened at once with Enter, a damaged one among them,
// the prompts answered only once every other file has been read: each file
// that can be read gets its window, in the order of the selection, also
// when nothing is opened after the damaged one; the damaged one takes no
// place among the five (the next file opens in its stead), and the
// palettes show the window in front. Five and six files fit in the five
// places (with five, another start hands over a file while the box is up:
// it waits for the answer and opens after them); of seven, the last is
// refused with the limit warning once the five are open. Each round after
// the first runs after Close All and View > Browser, through the same main
// window.
TEST_F(OpenInBackgroundTest, OpenAllThroughPromptsGivesEveryWindow)
{
    for (const char* name : {"a.VZK", "b.VZK", "d.VZK", "e.VZK"})
        WriteRaw(name);
    const xpfixtures::RawFile damaged =
        xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::NotTiff, xpfixtures::RawFileOptions());
    ASSERT_EQ(xpfixtures::SaveRawFile(damaged.bytes, Native("pictures/c.VZK")), "");
    std::filesystem::create_directories(Native("elsewhere"));
    const std::string handed = WriteRaw("h.VZK");
    std::filesystem::rename(handed, Native("elsewhere/h.VZK"));
    xpfixtures::ScopedEnv pictures("XDG_PICTURES_DIR", Native("pictures"));
    Start(true);
    HandOverReceiver receiver([this](const XpString& path) { windows->openHandedOver(path); });
    std::function<void()> duringBox;
    AnswerPromptsLate([&duringBox] {
        if (duringBox)
            duringBox();
        duringBox = nullptr;
    });
    const std::string limit = bfGetString(u"Warnings/FileBrowser/CantOpenFiles").ToUtf8().substr(0, 20);

    struct Round {
        const char* added;
        size_t files;
        bool handOver;
        std::vector<std::string> windows;
        bool limitWarned;
    };
    const Round rounds[] = {
        {nullptr, 5, true, {"a.VZK", "b.VZK", "d.VZK", "e.VZK", "h.VZK"}, false},
        {"f.VZK", 6, false, {"a.VZK", "b.VZK", "d.VZK", "e.VZK", "f.VZK"}, false},
        {"g.VZK", 7, false, {"a.VZK", "b.VZK", "d.VZK", "e.VZK", "f.VZK"}, true},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.files);
        if (round.handOver)
            duringBox = [&] {
                receiver.receive(XpString::FromUtf8(Native("elsewhere/h.VZK")));
                EXPECT_EQ(receiver.queuedCount(), 1) << "held while the box is up";
            };
        if (round.added) {
            WriteRaw(round.added);
            ASSERT_TRUE(RunMenuItem(32826)) << "Close All";
            ASSERT_TRUE(WaitFor([this] { return app->documents().empty(); }));
            ASSERT_TRUE(RunMenuItem(CMainFrame::kCmdBrowser));
        }
        auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(frame->browserFrame());
        ASSERT_NE(browser, nullptr);
        tessaro_browser::BrowserMainView* view = browser->form()->browserView();
        ASSERT_TRUE(WaitFor([&] { return view->objects().size() == round.files; }));
        prompts.clear();
        messages.clear();
        view->selectAll();
        view->keyAction(tessaro_browser::kBbKeyOpen, 0);

        ASSERT_TRUE(WaitFor([&] { return WindowFiles().size() == round.windows.size() && browser->waitingCount() == 0; }))
            << WindowFiles().size();
        SettlePrompts();
        EXPECT_EQ(WindowFiles(), round.windows) << "one window per readable file, in the order asked";
        EXPECT_EQ(app->documents().size(), round.windows.size()) << "no document without its window";
        EXPECT_EQ(FrameworkDocuments(), int32_t(round.windows.size()));
        ASSERT_EQ(prompts.size(), round.limitWarned ? 2u : 1u);
        EXPECT_EQ(prompts[0].find(limit), std::string::npos) << "first the damaged file's box: " << prompts[0];
        if (round.limitWarned) {
            EXPECT_NE(prompts[1].find(limit), std::string::npos) << prompts[1];
        }
        EXPECT_TRUE(messages.empty());

        // The palettes show the window in front, the last one made, once
        // the news of the current document has reached them (it comes over
        // the bus's asynchronous queue, which a prompt overtakes).
        auto* active = dynamic_cast<CChildFrame*>(frame->activeChild());
        ASSERT_NE(active, nullptr);
        const XpSharedPtr<BfDocument> shown = active->quintaraDocument()->document();
        EXPECT_EQ(XpFileOperation::GetFileName(shown->filePath()).ToUtf8(), round.windows.back());
        EXPECT_TRUE(WaitFor([&] { return frame->paletteManager()->developmentView()->document().get() == shown.get(); }));
        EXPECT_TRUE(WaitFor([&] { return frame->navigatorPalette()->view().document().get() == shown.get(); }));
        EXPECT_TRUE(WaitFor([&] { return frame->histogramPalette()->view().document().get() == shown.get(); }));
    }
}

// A file read behind the windows leaves the current document and the
// palettes to the window in front until its own window comes, also while
// it waits for an earlier file's box to be answered.
TEST_F(OpenInBackgroundTest, ThePalettesStayWithTheWindowInFrontWhileAFileIsRead)
{
    const std::string first = WriteRaw("a.VZK");
    const std::string later = WriteRaw("d.VZK", 1536, 1024);
    ASSERT_EQ(xpfixtures::SaveRawFile(xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::NotTiff,
                                                                     xpfixtures::RawFileOptions())
                                          .bytes,
                                      Native("pictures/c.VZK")),
              "");
    Start();
    QuintaraDoc* front = OpenLoaded(first);
    ASSERT_NE(front, nullptr);
    SettlePrompts();
    const XpSharedPtr<BfDocument> shown = front->document();
    struct Seen {
        bool answered = false;
        BfDocument* current = nullptr;
        BfDocument* palettes = nullptr;
    } seen;
    AnswerPromptsLate([this, &seen] {
        seen.answered = true;
        seen.current = bfDocumentManager()->currentDocument().get();
        seen.palettes = frame->paletteManager()->developmentView()->document().get();
    });
    ASSERT_NE(windows->open(XpString::FromUtf8(Native("pictures/c.VZK"))), nullptr);
    ASSERT_NE(windows->open(XpString::FromUtf8(later)), nullptr);
    ASSERT_TRUE(WaitFor([this] { return WindowFiles().size() == 2; }));
    SettlePrompts();
    ASSERT_TRUE(seen.answered);
    EXPECT_EQ(seen.current, shown.get()) << "d.VZK, read but with no window yet, became the current document";
    EXPECT_EQ(seen.palettes, shown.get());
    // Its window come, it is the one in front.
    EXPECT_EQ(WindowFiles(), (std::vector<std::string>{"a.VZK", "d.VZK"}));
    auto* active = dynamic_cast<CChildFrame*>(frame->activeChild());
    ASSERT_NE(active, nullptr);
    // The palettes take it once the news of the current document has
    // reached them over the bus's asynchronous queue.
    const XpSharedPtr<BfDocument> inFront = active->quintaraDocument()->document();
    EXPECT_TRUE(WaitFor([&] { return frame->paletteManager()->developmentView()->document().get() == inFront.get(); }));
    EXPECT_EQ(XpFileOperation::GetFileName(active->quintaraDocument()->pathName()).ToUtf8(), "d.VZK");
}

// A recent file answers once its opening has ended: a file that opens with
// its window made; a file that cannot be read with none, and leaves the
// list.
TEST_F(OpenInBackgroundTest, RecentFilesAnswerOnceTheOpeningHasEnded)
{
    const std::string good = WriteRaw("good.VZK", 1536, 1024);
    const std::string gone = Native("pictures/gone.VZK");
    ASSERT_EQ(xpfixtures::SaveRawFile(xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::NotTiff,
                                                                     xpfixtures::RawFileOptions())
                                          .bytes,
                                      gone),
              "");
    app->addToRecentFileList(XpString::FromUtf8(gone));
    app->addToRecentFileList(XpString::FromUtf8(good));
    Start();
    auto* tessaro = static_cast<TessaroApp*>(app.get());

    struct Answer {
        bool answered = false;
        UiDocument* document = nullptr;
        bool hadWindow = false;
    };
    Answer first;
    tessaro->onOpenRecentFile(uiIdFileMruFirst, [&first](UiDocument* document) {
        first.answered = true;
        first.document = document;
        first.hadWindow = document && !document->views().empty();
    });
    EXPECT_FALSE(first.answered) << "not before the file is read";
    ASSERT_TRUE(WaitFor([&first] { return first.answered; }));
    ASSERT_NE(first.document, nullptr);
    EXPECT_TRUE(first.hadWindow);
    EXPECT_EQ(first.document->pathName().ToUtf8(), good);

    Answer second;
    tessaro->onOpenRecentFile(uiIdFileMruFirst + 1, [&second](UiDocument* document) {
        second.answered = true;
        second.document = document;
    });
    EXPECT_FALSE(second.answered);
    ASSERT_TRUE(WaitFor([&second] { return second.answered; }));
    EXPECT_EQ(second.document, nullptr);
    SettlePrompts();
    ASSERT_EQ(app->recentFileList()->count(), 1) << "the file that cannot be read left the list";
    EXPECT_EQ(app->recentFileList()->at(0).ToUtf8(), good);
}

} // namespace

} // namespace open_in_background_test
