/*
 * Runs a UiApp with one document template through opening, refusing, closing, saving and
 * restarting, and checks which objects exist and which callbacks ran. The document, view and frame
 * classes count their live instances, and documents and views also append to a shared log, so a
 * test can compare the order of events. The fixture points the registry store at a temporary
 * folder before it builds the app, then answers the app's questions through a handler with a
 * preset reply. An opened path yields a document from the template's first factory and a frame
 * with two views from its second.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "base/XpFileOperation.h"
#include "base/XpRegistry.h"
#include "fixtures/XpTempDir.h"
#include "ui/UiApp.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiDocument.h"
#include "ui/UiFrame.h"
#include "ui/UiProfile.h"
#include "ui/UiRecentFileList.h"
#include "ui/UiView.h"

namespace ui_doc_template_test {

namespace {

// Shared by all documents and views of a test; the fixture's constructor empties it, so each test
// compares only its own events.
std::vector<std::string> g_log;

class ImageDocument final : public UiDocument {
public:
    ImageDocument() { ++live; }
    ~ImageDocument() override { --live; }

    bool onNewDocument() override { return false; }  // no empty documents
    bool onOpenDocument(const XpString& path) override
    {
        g_log.push_back("open");
        // The base class opens the file first, so refusesNext turns down a document whose file was
        // read well. If the base fails, the flag no longer matters.
        return UiDocument::onOpenDocument(path) && !refusesNext;
    }
    bool onSaveDocument(const XpString& path) override
    {
        // Only the file name is logged, as the temporary folder's path differs between runs.
        g_log.push_back("save " + XpFileOperation::GetFileName(path).ToUtf8());
        return UiDocument::onSaveDocument(path);
    }
    void onCloseDocument() override
    {
        g_log.push_back("close");
        UiDocument::onCloseDocument();
    }

    // The fixture does not reset this count. A test that expects 0 relies on the fixture's
    // destructor to have destroyed the app, and with it the documents an earlier test left open.
    static inline int live = 0;
    static inline bool refusesNext = false;
};

class ImageView final : public QWidget, public UiView {
public:
    explicit ImageView(QWidget* parent) : QWidget(parent) { ++live; }
    ~ImageView() override { --live; }
    void onInitialUpdate() override { g_log.push_back("initial update"); }

    static inline int live = 0;
};

// A document's window: two image panes side by side.
class ChildFrame final : public QWidget, public UiFrame {
public:
    explicit ChildFrame(UiDocument& document)
    {
        ++live;
        comparison = new ImageView(this);
        current = new ImageView(this);
        // The order of adding matters, not that of creation: current goes in first, and the
        // opening test expects it to be the frame's active view.
        addView(current, &document);
        addView(comparison, &document);
    }
    ~ChildFrame() override { --live; }
    void activateFrame() override { show(); }

    ImageView* comparison;
    ImageView* current;
    static inline int live = 0;
};

class MainFrame final : public UiFrame {
public:
    UiFrame* activeChildFrame() const override { return activeChild; }
    // Set by a test to put a child frame into the command chain. The pointer is borrowed and must
    // be cleared before that frame is destroyed.
    UiFrame* activeChild = nullptr;
};

class UiDocTemplateTest : public xpfixtures::XpTempDirTest {
protected:
    UiDocTemplateTest()
    {
        // Comes before start(), so that the profile the app is given there is kept in the test's
        // own folder.
        XpRegistry::SetStoreFolder(Path("registry"));
        g_log.clear();
        // A static flag outlives the test that set it, so it is cleared here for the next one.
        ImageDocument::refusesNext = false;
        start();
        image = Path("IMG_0001.qm2");
        Write("IMG_0001.qm2", "raw");
        Write("IMG_0002.qm2", "raw");
    }
    ~UiDocTemplateTest() override
    {
        // The app goes while the store folder is still the test's and while mainFrame, to which it
        // holds a pointer, still exists.
        app.reset();
        XpRegistry::SetStoreFolder(XpString());
    }

    // The start-up of a program: profile, recent files, template, main frame.
    void start()
    {
        app = std::make_unique<UiApp>();
        app->setRegistryKey(u"Vize Corporation");
        app->setProfileName(u"tessaro\\2.0");
        app->setRecentFileList(std::make_unique<UiRecentFileList>(u"Recent File List", u"File%d", 5, 30));
        auto docTemplate = std::make_unique<UiDocTemplate>(
            129, [] { return std::make_unique<ImageDocument>(); },
            [](UiDocument& document) -> UiFrame* { return new ChildFrame(document); });
        docTemplate->setFilter(u"RAW images", u".qm2");
        // Taken before the move, which leaves docTemplate empty. The app owns the template, so
        // templ is valid only as long as this app and is renewed by each start().
        templ = docTemplate.get();
        app->addDocTemplate(std::move(docTemplate));
        app->setMainFrame(&mainFrame);
        // The handler reads answer when it is called, so a test can change the reply between two
        // questions.
        app->setMessageHandler([this](const XpString& text, uint32_t) {
            messages.push_back(text.ToUtf8());
            return answer;
        });
    }

    static bool ourWindowsLeft()
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            // Casts across from QWidget to the other base class, which finds ChildFrame and
            // ImageView. MainFrame is no QWidget and so is not counted.
            if (dynamic_cast<UiFrame*>(widget) || dynamic_cast<UiView*>(widget))
                return true;
        }
        return false;
    }

    MainFrame mainFrame;
    std::unique_ptr<UiApp> app;
    UiDocTemplate* templ = nullptr;
    XpString image;
    std::vector<std::string> messages;
    uint32_t answer = bfPromptOk;
};

TEST_F(UiDocTemplateTest, OpeningMakesDocumentFrameAndViews)
{
    UiDocument* document = app->openDocumentFile(image);
    ASSERT_NE(document, nullptr);
    // One initial update for each of the two panes, both after the document has been opened.
    EXPECT_EQ(g_log, (std::vector<std::string>{"open", "initial update", "initial update"}));
    EXPECT_EQ(document->pathName(), image);
    EXPECT_EQ(document->title(), u"IMG_0001.qm2");
    EXPECT_FALSE(document->isModified());
    ASSERT_EQ(document->frames().size(), 1u);
    auto* frame = dynamic_cast<ChildFrame*>(document->frames().front());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(document->views().size(), 2u);
    EXPECT_EQ(frame->current->document(), document);
    EXPECT_EQ(frame->activeView(), frame->current);
    EXPECT_EQ(app->recentFileList()->at(0), image);

    // Commands reach the active pane, then its document.
    mainFrame.activeChild = frame;
    EXPECT_EQ(app->commandRouter().chain(),
              (std::vector<UiCmdTarget*>{frame->current, document, frame, &mainFrame, app.get()}));

    // The same file again: the open document, not a second one.
    EXPECT_EQ(app->openDocumentFile(Root() + u"/./IMG_0001.qm2"), document);
    EXPECT_EQ(ImageDocument::live, 1);
    // Names differing in case are different files, hence different
    // documents (the document manager and the pending versions agree).
    Write("img_0001.qm2", "raw");
    UiDocument* other = app->openDocumentFile(Path("img_0001.qm2"));
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, document);
    EXPECT_EQ(ImageDocument::live, 2);
    // mainFrame outlives the app, whose end destroys the child frame; the pointer must not be left
    // to dangle until then.
    mainFrame.activeChild = nullptr;
}

TEST_F(UiDocTemplateTest, RefusedOpenLeavesNothingBehind)
{
    ImageDocument::refusesNext = true;
    EXPECT_EQ(app->openDocumentFile(image), nullptr);
    // The document was told that it closes, as any other.
    EXPECT_EQ(g_log, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(ImageDocument::live, 0);
    EXPECT_EQ(ChildFrame::live, 0);
    EXPECT_EQ(ImageView::live, 0);
    EXPECT_FALSE(ourWindowsLeft());
    EXPECT_TRUE(app->documents().empty());
    EXPECT_EQ(app->recentFileList()->count(), 0);

    // A file that cannot be read is refused by the document itself, which
    // tells the user.
    ImageDocument::refusesNext = false;
    EXPECT_EQ(app->openDocumentFile(Path("missing.qm2")), nullptr);
    // The count covers the whole test: one message here also shows that the refusal through
    // refusesNext raised none.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing.qm2"), std::string::npos);
    EXPECT_EQ(ImageDocument::live + ChildFrame::live + ImageView::live, 0);

    // A new empty document is refused as well: the command line without a
    // file opens no window (start-up goes on, as the main frame exists).
    EXPECT_TRUE(app->processShellCommand(UiApp::parseCommandLine({})));
    EXPECT_TRUE(app->documents().empty());
    EXPECT_FALSE(ourWindowsLeft());
}

TEST_F(UiDocTemplateTest, ClosingTheLastViewClosesTheDocument)
{
    UiDocument* first = app->openDocumentFile(image);
    UiDocument* second = app->openDocumentFile(Path("IMG_0002.qm2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ImageDocument::live, 2);

    // The document's window goes: the document goes with it.
    QPointer<QWidget> frame = dynamic_cast<ChildFrame*>(first->frames().front());
    // The QPointer turns null when the widget is deleted. It is checked without events being
    // processed in between, so destroyFrame() must delete the frame at once, not later. From here
    // first dangles too.
    first->frames().front()->destroyFrame();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(app->documents(), (std::vector<UiDocument*>{second}));

    // The document goes: its window goes with it.
    frame = dynamic_cast<ChildFrame*>(second->frames().front());
    templ->closeDocument(second);
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(app->documents().empty());
    EXPECT_EQ(ImageView::live, 0);
}

TEST_F(UiDocTemplateTest, ModifiedDocumentAsksBeforeItCloses)
{
    UiDocument* document = app->openDocumentFile(image);
    ASSERT_NE(document, nullptr);
    document->setModifiedFlag(true);

    // Cancel makes saveAllModified() fail, No lets it succeed with the document still modified,
    // and Yes saves and clears the flag. The flag survives the first two, so each of the three
    // calls asks once, which gives the three messages counted below.
    answer = bfPromptCancel;
    EXPECT_FALSE(app->saveAllModified());
    answer = bfPromptNo;
    EXPECT_TRUE(app->saveAllModified());
    EXPECT_TRUE(document->isModified());
    answer = bfPromptYes;
    EXPECT_TRUE(app->saveAllModified());
    EXPECT_FALSE(document->isModified());
    EXPECT_EQ(g_log.back(), "save IMG_0001.qm2");
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("IMG_0001.qm2"), std::string::npos);
}

TEST_F(UiDocTemplateTest, CommandLineAndRecentFilesOpenDocuments)
{
    struct Case {
        std::vector<XpString> arguments;
        UiCommandLineInfo::ShellCommand command;
        const char16_t* file;
    };
    // Arguments such as /v3 and -x are passed over, and the first remaining one is the file: of
    // a.qm2 and b.qm2, only a.qm2 is taken.
    const Case cases[] = {
        {{}, UiCommandLineInfo::FileNew, u""},
        {{u"/v3", u"-x"}, UiCommandLineInfo::FileNew, u""},
        {{u"/v3", u"a.qm2", u"b.qm2"}, UiCommandLineInfo::FileOpen, u"a.qm2"},
    };
    for (const Case& c : cases) {
        const UiCommandLineInfo info = UiApp::parseCommandLine(c.arguments);
        EXPECT_EQ(info.shellCommand, c.command);
        EXPECT_EQ(info.fileName, c.file);
    }

    UiCommandLineInfo open;
    open.shellCommand = UiCommandLineInfo::FileOpen;
    open.fileName = Path("IMG_0002.qm2");
    EXPECT_TRUE(app->processShellCommand(open));
    // Opened after IMG_0002.qm2, so the recent list has IMG_0001.qm2 at 0 and IMG_0002.qm2 at 1.
    ASSERT_NE(app->openDocumentFile(image), nullptr);
    app->closeAllDocuments();
    EXPECT_EQ(ImageDocument::live, 0);

    // The list goes to the profile at exit and comes back at the next start.
    app->exitInstance();
    // The old app must be gone before start(): its assignment would otherwise build the new app
    // while the old one still exists.
    app.reset();
    start();
    // Fetched after the restart, as the former list went with the former app.
    UiRecentFileList* recent = app->recentFileList();
    ASSERT_EQ(recent->count(), 2);
    EXPECT_EQ(recent->at(0), image);

    // Choosing an entry opens it; an entry whose file is gone leaves the list.
    EXPECT_TRUE(app->commandRouter().execute(uiIdFileMruFirst + 1));
    EXPECT_EQ(app->documents().size(), 1u);
    EXPECT_EQ(recent->at(0), Path("IMG_0002.qm2"));
    std::filesystem::remove(Native("IMG_0001.qm2"));
    // Opening IMG_0002.qm2 moved it to the front, so the same command now means IMG_0001.qm2,
    // whose file has just been removed. The list drops from 2 entries to 1, and the document
    // already open stays the only one.
    app->commandRouter().execute(uiIdFileMruFirst + 1);
    EXPECT_EQ(recent->count(), 1);
    EXPECT_EQ(app->documents().size(), 1u);
}

} // namespace

} // namespace ui_doc_template_test
