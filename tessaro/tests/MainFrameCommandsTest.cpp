// The converter's main window at work: prompts posted from other threads,
// drops of files and of pellora's items, the toolbar's drop-down menus, the
// Send-To entries of the File menu, the states of its commands and the
// fading of the palettes. Headless.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "MainFrameFixture.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfApplication.h"
#include "framework/BfCommand.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfExportParameters.h"
#include "framework/BfNotification.h"
#include "framework/BfOperationSettings.h"
#include "framework/BfPendingVersions.h"
#include "tessaro/controls/ControlImages.h"
#include "ui/DlgMessage.h"
#include "tessaro/app/MainFrame.h"
#include "tessaro/palettes/PaletteBars.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/document/QuintaraToolBar.h"
#include "ui/UiApp.h"
#include "ui/UiClipboard.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiDocument.h"
#include "ui/UiDropTarget.h"
#include "ui/UiMdiChild.h"
#include "ui/UiString.h"
#include "ui/UiView.h"

namespace main_frame_commands_test {

namespace {

// Builds a real CMainFrame without a display and checks how it answers prompts, drops, toolbar
// menus, numbered commands, pointer moves and screen changes. The fixture stands between the
// window and the outside: Start() installs hooks that record what the frame asks for and hand back
// answers, the current document among them, and then creates the frame. Tests set those fixture
// members first, send a command through the application's router or call the frame directly, let
// queued events run with Settle(), and compare the records. Prompts take a longer path, posted by
// a worker thread while the test's own thread keeps serving events, since the handler has to run
// there.
const XpRect kScreen(0, 0, 1920, 1080);
// The work area is 40 rows shorter than the screen, as with a task bar along the bottom. Start()
// hands both to the frame as its one monitor, so palette positions do not depend on the machine
// running the tests.
const XpRect kWork(0, 0, 1920, 1040);

// A prompt of any type, as the framework's posters make them.
class TypedPrompt final : public BfNotificationWithPrompt {
public:
    // The base class is built with the warning kind whatever type is asked for; the type a test
    // chooses is reported through getType() alone. That lets a test post a bare number such as 5
    // as well as the named types.
    TypedPrompt(int32_t type, int32_t code, XpSharedPtr<BfDocument> document = {})
        : BfNotificationWithPrompt(std::move(document), bfNotificationCode(code), XpSharedPtr<BfObject>(),
                                   bfPromptKindWarning),
          m_type(type)
    {
    }
    int32_t getType() const override { return m_type; }

private:
    int32_t m_type;
};

// A command that changes nothing and reports success, there to fill an undo history with chosen
// ids. It holds its document through the base class while the document's history holds the
// command, so a test that pushes steps has to clear the history at its end.
class Step final : public BfCommand {
public:
    Step(XpSharedPtr<BfDocument> document, int32_t id) : BfCommand(std::move(document)), m_id(id) {}
    int32_t getId() const override { return m_id; }
    XpResult redo() override { return XP_OK; }
    XpResult undo() override { return XP_OK; }
    XpResult execute() override { return XP_OK; }
    // The undo list test needs neighbours with the same id to stay separate entries: its ten
    // pushes of 10010 in a row must count as ten.
    XpResult merge(XpSharedPtr<BfCommand>) override { return 1; }

private:
    int32_t m_id;
};

// One object is both the widget placed in a window and the view registered with the frame, so the
// same pointer goes to setWidget() and to addView().
class View final : public QWidget, public UiView {};

class Document final : public UiDocument {
public:
    bool onNewDocument() override { return true; }
};

class DocumentWindow final : public QWidget, public UiFrame {
public:
    // The view becomes a Qt child of the window and is deleted with it, so nothing else may delete
    // it. addView() then ties it to the document.
    explicit DocumentWindow(UiDocument& document)
    {
        auto* view = new View;
        view->setParent(this);
        addView(view, &document);
    }
    void activateFrame() override {}
};

// A copy of the prompt's fields taken inside the handler, so that a test can compare them after
// the prompt has been answered and released. Start() fills it by position, so a new or moved field
// has to be matched there.
struct Shown {
    int32_t type;
    int32_t code;
    std::string text;
    uint32_t buttons;
    std::string checkBox;
    std::string key;
};

class MainFrameCommandsTest : public MainFrameFixture {
protected:
    MainFrameCommandsTest()
    {
        // Answers the application's message boxes without showing one. The answer is read at the
        // time of the call, so a test can change messageAnswer between two commands, and the
        // counter tells whether a question was put at all.
        app->setMessageHandler([this](const XpString&, uint32_t) {
            ++asked;
            return messageAnswer;
        });
    }

    // Installs the hooks before createFrame(), so that whatever the frame does while it is being
    // created already finds them. The document source reads the member at each call, which lets a
    // test switch documents later by assigning to current.
    void Start()
    {
        frame = std::make_unique<CMainFrame>();
        frame->setMonitorSource([] { return std::vector<UiMonitor>{{kScreen, kWork, true}}; });
        frame->setPromptHandler([this](BfNotificationWithPrompt& prompt) {
            shown.push_back({prompt.getType(), int32_t(prompt.getCode()), prompt.getMessage().ToUtf8(),
                             prompt.getStyle() & bfPromptButtonsMask, prompt.getCheckBoxText().ToUtf8(),
                             prompt.getSuppressKey().ToUtf8()});
            // The prompts are posted from a worker, yet the handler must run on the thread that
            // owns the widgets; a prompt delivered on the poster's thread fails here.
            EXPECT_EQ(std::this_thread::get_id(), uiThread);
            // Answers are looked up by the message text, so prompts in one test need different
            // texts to get different answers. A text without an entry is answered with OK.
            const auto it = answers.find(prompt.getMessage().ToUtf8());
            return it == answers.end() ? int32_t(bfPromptOk) : it->second;
        });
        frame->setCurrentDocumentSource([this] { return current; });
        frame->setFileOpener([this](const XpString& path) { opened.push_back(path.ToUtf8()); });
        createFrame({u"/x"}); // no photo-editor search
    }

    // Posts the prompts on a thread of their own, each waited for in turn,
    // while this thread serves the window; their results.
    std::vector<int32_t> PostFromWorker(const std::vector<XpSharedPtr<BfNotification>>& posted)
    {
        // A result stays at -1 when its wait does not end in XP_OK, which keeps a prompt that got
        // no answer apart from one that did.
        std::vector<int32_t> results(posted.size(), -1);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            // The next prompt is posted after the wait for the previous one has ended, so the
            // records in shown follow the order of the list.
            for (size_t i = 0; i < posted.size(); ++i) {
                bfPostNotification(posted[i]);
                if (posted[i]->waitForResult(xpfixtures::kWaitBudgetSeconds) == XP_OK)
                    results[i] = posted[i]->getResult();
            }
            done = true;
        });
        // This thread has to keep processing events while the worker waits, because the answers
        // are given here. Joining at once would block the very thread the worker is waiting for.
        WaitFor([&] { return done.load(); });
        worker.join();
        // Runs what the last prompt may have left in the event queue, so that callers see its
        // effects, such as a window closed after the message.
        Settle();
        return results;
    }

    static XpSharedPtr<BfNotification> Prompt(int32_t type, int32_t code, const char* text,
                                              XpSharedPtr<BfDocument> document = {})
    {
        // The object is a TypedPrompt although the pointer returned is of the base type, which is
        // why tests that set buttons or a check box may cast it back with static_cast.
        auto* prompt = new TypedPrompt(type, code, std::move(document));
        prompt->setMessage(XpString::FromUtf8(text));
        return XpSharedPtr<BfNotification>(prompt);
    }

    // The state the router's update pass gives a command.
    static UiCmdUI Update(uint32_t id)
    {
        // The item carries an id and no menu entry or button, so tests read the state the command
        // handlers set without needing a widget to show it.
        UiCmdUI item(id);
        UiApp::instance()->commandRouter().update(item);
        return item;
    }

    // Paths are kept in UTF-8, the form in which the file opener records them, so the two can be
    // compared directly.
    std::string Dropped(const std::string& name) { return Path(name).ToUtf8(); }

    std::vector<Shown> shown;
    int32_t messageAnswer = bfPromptOk;
    int asked = 0;
    std::map<std::string, int32_t> answers;
    std::vector<std::string> opened;
    XpSharedPtr<BfDocument> current;
    // Taken while the fixture is constructed, on the thread that runs the test, and compared in
    // the prompt handler.
    const std::thread::id uiThread = std::this_thread::get_id();
};

std::unique_ptr<QMimeData> FileDrag(const std::vector<std::string>& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data->setUrls(urls);
    return data;
}

std::unique_ptr<QMimeData> ItemDrag(const std::u16string& text)
{
    auto data = std::make_unique<QMimeData>();
    // The text is copied as UTF-16 in the machine's byte order, two bytes a unit, and closed with
    // a two-byte zero: three characters make 3 * 2 + 2 = 8 bytes.
    QByteArray bytes(reinterpret_cast<const char*>(text.data()), qsizetype(text.size() * 2));
    bytes.append(2, '\0');
    data->setData(uiMimeTypeOfFormat("vizeRawApp_Clipboard"), bytes);
    return data;
}

// --- Prompts ----------------------------------------------------------------------

TEST_F(MainFrameCommandsTest, PromptsFromWorkersAreShownByTypeAndTheirAnswersStored)
{
    Start();
    // The texts "fatal" and "boxed" are left out on purpose and fall back to OK, which the result
    // checked last relies on.
    answers = {{"answered yes", bfPromptYes}, {"answered no", bfPromptNo}, {"plain", bfPromptNo}};
    auto withBox = Prompt(bfNotificationTypeWarning, 7, "boxed");
    static_cast<BfNotificationWithPrompt*>(withBox.get())->setButtons(bfPromptYes | bfPromptNo);
    static_cast<BfNotificationWithPrompt*>(withBox.get())->setCheckBoxText(u"Never again");
    static_cast<BfNotificationWithPrompt*>(withBox.get())->setSuppressKey(u"BoxedKey");

    const std::vector<int32_t> results = PostFromWorker({
        Prompt(bfNotificationTypeInternal, 5, "internal"),
        Prompt(bfNotificationTypeProgress, 6, "progress"),
        Prompt(bfNotificationTypeInformation, 28, "answered yes"),
        Prompt(bfNotificationTypeError, 29, "answered no"),
        Prompt(bfNotificationTypeError, 30, "plain"),
        Prompt(5, 31, "fatal"),
        withBox,
    });

    // Seven prompts are posted and the first two are not shown, so an index into shown is the
    // index into results less two: the fatal prompt is shown[3] and results[5], the boxed one
    // shown[4] and results[6].
    ASSERT_EQ(shown.size(), 5u) << "internal and progress notifications are never shown";
    EXPECT_EQ(shown[0].text, "answered yes");
    EXPECT_EQ(shown[3].type, 5);
    EXPECT_EQ(shown[4].buttons, uint32_t(bfPromptYes | bfPromptNo));
    EXPECT_EQ(shown[4].checkBox, "Never again");
    EXPECT_EQ(shown[4].key, "BoxedKey");
    EXPECT_NE(results[0], bfPromptOk);
    EXPECT_NE(results[1], bfPromptOk);
    EXPECT_EQ(results[2], bfPromptYes);
    EXPECT_EQ(results[3], bfPromptNo);
    EXPECT_EQ(results[4], bfPromptNo) << "other codes store the answer itself";
    EXPECT_EQ(results[5], bfPromptOk);
}

TEST_F(MainFrameCommandsTest, ThePromptDialogShowsTheNotificationModally)
{
    Start();
    // An empty handler takes away the recorder set in Start(), so the frame falls back to its own
    // dialog and shown stays empty.
    frame->setPromptHandler({});
    auto posted = Prompt(bfNotificationTypeWarning, 12, "Keep the changes?");
    auto* prompt = static_cast<BfNotificationWithPrompt*>(posted.get());
    prompt->setButtons(bfPromptYes | bfPromptNo);
    prompt->setCheckBoxText(u"Do not ask again");
    prompt->setSuppressKey(u"KeepChanges");

    std::string text;
    std::string box;
    std::vector<std::string> buttons;
    bool ownedByTheMainWindow = false;
    // The dialog is modal and runs inside the event loop this thread serves, so the test cannot go
    // on to answer it in a straight line. The timer looks every 5 ms from within that loop until a
    // modal widget is up.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        // Stopped before anything is read or clicked, so that a further tick cannot collect the
        // buttons a second time.
        answer.stop();
        // A window of the main window's, so that it stands above the
        // palettes floating over it rather than under them.
        ownedByTheMainWindow = dialog->parentWidget() == frame.get();
        if (auto* label = qobject_cast<QLabel*>(uiFindControl(dialog, DlgMessage::kIdText)))
            text = label->text().toStdString();
        if (auto* check = qobject_cast<QCheckBox*>(uiFindControl(dialog, DlgMessage::kIdCheckBox)))
            box = check->text().toStdString();
        // Hidden buttons are passed over, so the count of two covers what the user could press and
        // not all that the dialog may contain.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isVisible())
                buttons.push_back(button->text().toStdString());
        // The click ends the modal loop and provides the answer; until it comes the worker goes on
        // waiting for its result.
        if (auto* yes = qobject_cast<QPushButton*>(uiFindControl(dialog, DlgMessage::kIdYes)))
            yes->click();
    });
    answer.start();
    const std::vector<int32_t> results = PostFromWorker({posted});
    EXPECT_EQ(text, "Keep the changes?");
    EXPECT_TRUE(ownedByTheMainWindow);
    EXPECT_EQ(box, "Do not ask again");
    EXPECT_EQ(buttons.size(), 2u);
    EXPECT_EQ(results[0], bfPromptYes);
}

TEST_F(MainFrameCommandsTest, AnUnreadableDocumentClosesItsActiveWindowAfterTheMessage)
{
    Start();
    frame->showWindow();
    XpSharedPtr<BfDocument> shownDocument(new BfDocument(BfDocument::kKindRaw));
    XpSharedPtr<BfDocument> other(new BfDocument(BfDocument::kKindRaw));
    auto* child = new UiMdiChild(frame.get());
    auto* view = new View;
    child->setWidget(view);
    child->addView(view);
    child->setActiveView(view);
    child->show();
    frame->mdiArea()->setActiveSubWindow(child);
    Settle();
    // The frame has to regard this window as the active one, otherwise the window would stay open
    // below for the wrong reason.
    ASSERT_EQ(frame->activeChild(), child);
    // Ties the one view to shownDocument and gives a null pointer for other views, so the window
    // can be matched with a prompt about its own document.
    frame->setViewDocumentLookup([&](UiView& v) { return &v == view ? shownDocument : XpSharedPtr<BfDocument>(); });
    // A QPointer turns null when the window is deleted, so the last check accepts a window that is
    // hidden and one that is already gone.
    QPointer<UiMdiChild> watched(child);

    // Three near misses, each differing from the closing case in one point: another document, a
    // warning in place of an error, and code 10003 in place of 10002.
    PostFromWorker({Prompt(bfNotificationTypeError, 10002, "other", other),
                    Prompt(bfNotificationTypeWarning, 10002, "a warning", shownDocument),
                    Prompt(bfNotificationTypeError, 10003, "another code", shownDocument)});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(watched && watched->isVisible()) << "only an error about the window's own document closes it";

    PostFromWorker({Prompt(bfNotificationTypeError, 10002, "unreadable", shownDocument)});
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(!watched || !watched->isVisible());
}

// --- Drops ----------------------------------------------------------------------------

TEST_F(MainFrameCommandsTest, DragsOfOpenableFilesAndOfItemsAreAccepted)
{
    Start();
    struct Case {
        std::vector<std::string> files;
        uint32_t effect;
    };
    // The first name shows that an extension in capitals counts. In the second case one file that
    // can be opened is enough for the whole drag, though the text file beside it is not.
    const Case cases[] = {
        {{Dropped("a.QM2")}, uiDropEffectCopy},
        {{Dropped("notes.txt"), Dropped("b.jpg")}, uiDropEffectCopy},
        {{Dropped("notes.txt")}, uiDropEffectNone},
    };
    for (const Case& c : cases) {
        auto data = FileDrag(c.files);
        EXPECT_EQ(frame->onDragOver(UiDataObject(data.get()), 0, QPoint()), c.effect) << c.files[0];
    }
    // An item is a path, then its command and version after a question mark, closed by a hash
    // sign.
    auto items = ItemDrag(u"/p/x.qmt?Command=1&Version=2#");
    EXPECT_EQ(frame->onDragOver(UiDataObject(items.get()), 0, QPoint()), uiDropEffectCopy);
    auto nothing = std::make_unique<QMimeData>();
    nothing->setText("text");
    EXPECT_EQ(frame->onDragOver(UiDataObject(nothing.get()), 0, QPoint()), uiDropEffectNone);

    // A disabled window refuses the same kind of file that was accepted above, during the drag and
    // at the drop, and nothing is left in the queue.
    frame->setEnabled(false);
    auto raw = FileDrag({Dropped("a.QM2")});
    EXPECT_EQ(frame->onDragOver(UiDataObject(raw.get()), 0, QPoint()), uiDropEffectNone);
    EXPECT_EQ(frame->onDropEx(UiDataObject(raw.get()), 1, 1, QPoint()), int32_t(uiDropEffectNone));
    EXPECT_EQ(frame->pendingFiles().count(), 0);
}

TEST_F(MainFrameCommandsTest, DroppedPathsWaitOnceEachAndOpenInArrivalOrder)
{
    Start();
    // A name far longer than any fixed buffer is taken whole.
    const std::string longName = Dropped(std::string(600, 'n') + ".jpg");
    // Two of the three names are queued and the text file is skipped; the drop still reports a
    // copy because something was taken.
    auto first = FileDrag({Dropped("one.qmt"), Dropped("skip.txt"), longName});
    EXPECT_EQ(frame->onDropEx(UiDataObject(first.get()), 1, 1, QPoint()), int32_t(uiDropEffectCopy));
    auto again = FileDrag({Dropped("one.qmt")});
    EXPECT_EQ(frame->onDropEx(UiDataObject(again.get()), 1, 1, QPoint()), int32_t(uiDropEffectNone))
        << "a path still waiting is not queued twice";
    auto none = FileDrag({Dropped("skip.txt")});
    EXPECT_EQ(frame->onDropEx(UiDataObject(none.get()), 1, 1, QPoint()), int32_t(uiDropEffectNone));

    const std::u16string three = QString::fromStdString(Dropped("three.qmt")).toStdU16String();
    const std::u16string one = QString::fromStdString(Dropped("one.qmt")).toStdU16String();
    // The list has one new path and one already waiting, so the drop counts as a copy and the
    // queue grows from two to three. The text after the last hash sign adds no entry.
    auto items = ItemDrag(three + u"?Command=1&Version=4#" + one + u"?Command=1&Version=7#tail");
    EXPECT_EQ(frame->onDropEx(UiDataObject(items.get()), 1, 1, QPoint()), int32_t(uiDropEffectCopy));
    EXPECT_EQ(frame->pendingFiles().count(), 3);
    EXPECT_EQ(pendingVersionByPath().find(XpString::FromUtf8(Dropped("three.qmt"))), std::optional<int32_t>(4));
    EXPECT_FALSE(pendingVersionByPath().find(XpString::FromUtf8(Dropped("one.qmt"))).has_value())
        << "the waiting path keeps what it had, its version included";

    EXPECT_TRUE(opened.empty()) << "opened on the posted message, not during the drop";
    // The posted message is handled here, and the files open in the order they arrived across both
    // drops, the item after the files.
    Settle();
    EXPECT_EQ(opened, (std::vector<std::string>{Dropped("one.qmt"), longName, Dropped("three.qmt")}));
    EXPECT_EQ(frame->pendingFiles().count(), 0);
    // The versions are reached through a free function and not through the frame, so they are
    // emptied by hand to keep them out of later tests.
    pendingVersionByPath().clear();
}

// --- Toolbar drop-downs --------------------------------------------------------------

TEST_F(MainFrameCommandsTest, UndoListOffersTenNamedStepsAndEachUndoesItsDepth)
{
    Start();
    EXPECT_EQ(frame->makeDropDownMenu(57600), nullptr) << "no menu for other buttons";
    current = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
    BfCommandHistory& history = current->commandHistory();
    for (int i = 0; i < 10; ++i)
        history.push(XpSharedPtr<BfCommand>(new Step(current, 10010)));
    history.push(XpSharedPtr<BfCommand>(new Step(current, 19999)));
    // The newest entry is an unfinished command wrapping a step; the menu has to name it by the
    // step inside, id 10010.
    history.push(XpSharedPtr<BfCommand>(
        new BfCommandUnfinished(XpSharedPtr<BfCommand>(new Step(current, 10010)))));
    ASSERT_EQ(history.undoCount(), 12);

    std::unique_ptr<QMenu> menu(frame->makeDropDownMenu(57643));
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    // Twelve steps can be undone but the menu stops at ten, so the two oldest are not offered.
    ASSERT_EQ(items.size(), 10);
    // The text is found under the id less 10000: 10010 gives key 10 and 19999 gives key 9999. The
    // latter reads the same as the entry "Other", the text for steps without a name of their own.
    const QString named = uiToQString(bfGetGroupString(u"Commands", u"10"));
    const QString other = uiToQString(bfGetGroupString(u"Commands", u"9999"));
    EXPECT_FALSE(named.isEmpty());
    // The newest step comes first: the wrapped command was pushed last and is item 0, and the
    // 19999 before it is item 1.
    EXPECT_EQ(items[0]->text(), named) << "the wrapped command names a drag";
    EXPECT_EQ(items[1]->text(), other);
    EXPECT_EQ(other, uiToQString(bfGetGroupString(u"Commands", u"Other")));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(uiId(items[i]), 32100u + uint32_t(i));

    std::unique_ptr<QMenu> redo(frame->makeDropDownMenu(57644));
    ASSERT_NE(redo, nullptr);
    // With nothing to redo the menu exists and is empty, unlike the null pointer returned for a
    // button that has no menu.
    EXPECT_TRUE(redo->actions().isEmpty());
    history.clear(); // the commands hold their document
}

TEST_F(MainFrameCommandsTest, PaletteGroupsShowAllWhenAnyIsHiddenElseHideAll)
{
    Start();
    PaletteManager& palettes = *frame->paletteManager();
    // The palette manager is told of a raw document throughout, while the frame asks for current,
    // so the disabled state checked next comes from the frame having no document.
    palettes.setDocumentSource([] { return PaletteManager::DocumentState{BfDocument::kKindRaw, true, 0}; });
    EXPECT_FALSE(Update(32300).isEnabled()) << "no document";
    current = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
    frame->setImageWindowActive(true);
    EXPECT_TRUE(Update(32300).isEnabled());

    BaseDialogBar* histogram = frame->palette(CMainFrame::kHistogram);
    BaseDialogBar* navigator = frame->palette(CMainFrame::kNavigator);
    BaseDialogBar* information = frame->palette(CMainFrame::kInformation);
    // One palette shown and one hidden is the mixed state in which the group command has to show
    // all. The second run starts with all three visible and has to hide them.
    palettes.setPaletteVisible(histogram, true);
    palettes.setPaletteVisible(navigator, false);
    app->commandRouter().execute(32300);
    EXPECT_TRUE(palettes.isPaletteVisible(histogram) && palettes.isPaletteVisible(navigator) &&
                palettes.isPaletteVisible(information));
    app->commandRouter().execute(32300);
    EXPECT_FALSE(palettes.isPaletteVisible(histogram) || palettes.isPaletteVisible(navigator) ||
                 palettes.isPaletteVisible(information));

    const bool curveForRaw = palettes.isPaletteEnabledFor(frame->palette(CMainFrame::kToneCurve), 1);
    // The tone curve is the member that depends on the kind of document: the group has four
    // palettes with it and three without.
    EXPECT_EQ(frame->paletteGroup(32301).size(), curveForRaw ? 4u : 3u);
    current = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindJpeg));
    const bool curveForJpeg = palettes.isPaletteEnabledFor(frame->palette(CMainFrame::kToneCurve), 2);
    EXPECT_EQ(frame->paletteGroup(32301).size(), curveForJpeg ? 4u : 3u);
}

TEST_F(MainFrameCommandsTest, DropDownMenuOpensBelowItsButtonAndRunsTheChosenCommand)
{
    Start();
    frame->showWindow();
    current = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindJpeg));
    frame->setImageWindowActive(true);
    PaletteManager& palettes = *frame->paletteManager();
    BaseDialogBar* navigator = frame->palette(CMainFrame::kNavigator);
    // The palette starts hidden, so that its becoming visible proves the chosen entry ran its
    // command.
    palettes.setPaletteVisible(navigator, false);
    Settle();
    QToolButton* button = frame->toolBar()->button(32300);
    ASSERT_NE(button, nullptr);

    QPoint openedAt;
    std::vector<uint32_t> ids;
    // Opening the menu blocks until it is closed, so the choice is made by a timer that fires
    // inside the menu's own loop.
    QTimer choose;
    choose.setInterval(5);
    QObject::connect(&choose, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        choose.stop();
        // Position and ids are read while the menu is open, since Return closes it.
        openedAt = menu->pos();
        for (QAction* action : menu->actions()) {
            ids.push_back(uiId(action));
            if (uiId(action) == 32901)
                menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    choose.start();
    QMenu* arrowMenu = frame->toolBar()->action(32300)->menu();
    ASSERT_NE(arrowMenu, nullptr);
    uint32_t chosen = 0;
    // Connected before the menu opens, because the choice is made and reported before showMenu()
    // returns.
    QObject::connect(arrowMenu, &QMenu::triggered, [&](QAction* action) { chosen = uiId(action); });
    // The arrow's menu, as a click on the arrow opens it.
    button->showMenu();
    EXPECT_EQ(chosen, 32901u);
    EXPECT_EQ(ids, (std::vector<uint32_t>{32902, 32901, 32903}));
    EXPECT_EQ(openedAt, button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_TRUE(palettes.isPaletteVisible(navigator)) << "the chosen command ran";
}

TEST_F(MainFrameCommandsTest, CloseAllClosesTheDocumentsOnceAgreedAndThenTheBrowser)
{
    Start();
    auto owned = std::make_unique<UiDocTemplate>(
        129, [] { return std::make_unique<Document>(); },
        [](UiDocument& document) -> UiFrame* { return new DocumentWindow(document); });
    // The template is moved into the application on the next line, so this plain pointer is what
    // the test uses afterwards; it does not own the template.
    UiDocTemplate* documents = owned.get();
    app->addDocTemplate(std::move(owned));
    UiDocument* document = documents->openDocumentFile(XpString());
    ASSERT_NE(document, nullptr);
    document->setModifiedFlag(true);
    QPointer<UiMdiChild> browser(new UiMdiChild(frame.get()));
    browser->show();
    frame->setBrowserFrame(browser.data(), [] { return false; }, [] {});

    // Cancel keeps everything open: the command still counts as handled and returns true, the
    // question is put once, and neither the document nor the browser is closed.
    messageAnswer = bfPromptCancel;
    EXPECT_TRUE(frame->runCommand(32826));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(app->documents().size(), 1u) << "saving was not agreed";
    EXPECT_TRUE(browser && !browser->isHidden());

    // No gives up the changes but agrees to the closing, so the document goes and the browser
    // follows it.
    messageAnswer = bfPromptNo;
    EXPECT_TRUE(frame->runCommand(32826));
    EXPECT_TRUE(app->documents().empty());
    EXPECT_TRUE(!browser || browser->isHidden());
}

// --- Send To ---------------------------------------------------------------------

TEST_F(MainFrameCommandsTest, SendToEntriesFollowTheRegisteredApplications)
{
    Start();
    QMenu file;
    QAction* open = file.addAction("Open");
    uiSetId(open, 57601);
    QAction* placeholder = file.addAction("Send To");
    // The placeholder has the id that the first real entry takes over, 32000.
    uiSetId(placeholder, 32000);
    QAction* exit = file.addAction("Exit");
    uiSetId(exit, 57665);
    BfConfiguration& configuration = *bfApplication()->getConfiguration();
    auto texts = [&] {
        std::vector<std::string> out;
        for (QAction* action : file.actions())
            out.push_back(action->text().toStdString());
        return out;
    };

    // With no application registered the placeholder remains, disabled, so the menu keeps its
    // place for the entries.
    app->commandRouter().updateMenu(&file);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Open", "Send To", "Exit"}));
    EXPECT_FALSE(file.actions()[1]->isEnabled());

    for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
        BfExportParameters parameters;
        parameters.name() = name;
        configuration.addRegisteredApplication(parameters);
    }
    app->commandRouter().updateMenu(&file);
    std::vector<std::string> expected{"Open"};
    // The labels count from 1 and the ids from 32000: Alpha is "&1" with id 32000, Gamma "&3" with
    // id 32002. The ampersand makes the digit the entry's shortcut key.
    int n = 1;
    for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"})
        expected.push_back("&" + std::to_string(n++) + " " + bfFormatString(u"Strings/SendTo", XpString(name)).ToUtf8());
    expected.push_back("Exit");
    EXPECT_EQ(texts(), expected);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(uiId(file.actions()[i]), 32000u + uint32_t(i - 1));
    // To look at: XP_RENDER_DIR=<folder> writes send-to-menu.png.
    if (const char* dir = std::getenv("XP_RENDER_DIR")) {
        file.adjustSize();
        file.grab().save(QString::fromUtf8(dir) + "/send-to-menu.png");
    }

    // Removes the first entry until none is left, since the later ones move up. This also empties
    // the configuration again and leads to the check that the placeholder comes back.
    while (configuration.registeredApplicationCount() > 0)
        configuration.removeRegisteredApplication(0);
    app->commandRouter().updateMenu(&file);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Open", "Send To", "Exit"}));
    EXPECT_FALSE(file.actions()[1]->isEnabled());
}

TEST_F(MainFrameCommandsTest, ToolbarArrowMenusAndMenuPlaceholdersAreFilledWhenTheyOpen)
{
    Start();
    QAction* group = frame->toolBar()->action(32302);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->menu(), nullptr);
    // The signal is sent by hand, so the menu is filled as it would be on opening, without a popup
    // that blocks the test.
    emit group->menu()->aboutToShow();
    ASSERT_EQ(group->menu()->actions().size(), 1);
    EXPECT_EQ(uiId(group->menu()->actions()[0]), 32920u);
    EXPECT_EQ(group->menu()->actions()[0]->text(), uiText(u"Strings/PaletteTitle/VersionStack"));

    QMenu window;
    // There is nothing to list in place of this placeholder, so the update removes it together
    // with the separator, and the entry after them remains.
    uiSetId(window.addAction("(none)"), 32900);
    window.addSeparator();
    uiSetId(window.addAction("Kept"), 57601);
    app->commandRouter().updateMenu(&window);
    ASSERT_EQ(window.actions().size(), 1);
    EXPECT_EQ(window.actions()[0]->text(), "Kept");
}

// --- Command states ----------------------------------------------------------------

TEST_F(MainFrameCommandsTest, CommandStatesFollowToolsPalettesAndWindows)
{
    Start();
    BfApplication& framework = *bfApplication();
    // The tool commands run in step with the modes: with mode 1 set 32835 is checked and 32834 is
    // not, and running 32836 sets mode 2.
    framework.getOperationSettings()->setOperationMode(1);
    EXPECT_EQ(Update(32834).checkState(), 0);
    EXPECT_EQ(Update(32835).checkState(), 1);
    EXPECT_TRUE(Update(32835).isRadio());
    app->commandRouter().execute(32836);
    EXPECT_EQ(framework.getOperationSettings()->getOperationMode(), 2);

    PaletteManager& palettes = *frame->paletteManager();
    EXPECT_FALSE(Update(32913).isEnabled()) << "no image window";
    EXPECT_FALSE(Update(32902).isEnabled());
    current = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindJpeg));
    frame->setImageWindowActive(true);
    EXPECT_TRUE(Update(32913).isEnabled());
    EXPECT_EQ(Update(32913).checkState(), 0);
    palettes.setPaletteVisible(frame->palette(CMainFrame::kHistogram), true);
    EXPECT_TRUE(Update(32902).isEnabled());
    EXPECT_EQ(Update(32902).checkState(), 1);
    app->commandRouter().execute(32902);
    EXPECT_EQ(Update(32902).checkState(), 0);
    // Whether the tone curve applies to a JPEG is asked first, so the check is made just when the
    // palette is one that does not apply.
    if (!palettes.isPaletteEnabledFor(frame->palette(CMainFrame::kToneCurve), BfDocument::kKindJpeg)) {
        EXPECT_FALSE(Update(32912).isEnabled()) << "a palette that does not apply is disabled";
    }

    app->commandRouter().execute(32913);
    EXPECT_FALSE(palettes.palettesVisible());
    // The command is checked while the palettes are hidden, the reverse of the single palettes'
    // toggles, which are checked while theirs is visible.
    EXPECT_EQ(Update(32913).checkState(), 1);
    EXPECT_FALSE(Update(32902).isEnabled()) << "toggles wait while the palettes are hidden";
    EXPECT_FALSE(Update(32783).isEnabled());
    EXPECT_FALSE(Update(32826).isEnabled()) << "no window to close";
}

TEST_F(MainFrameCommandsTest, BatchGetsTheBrowsersSelection)
{
    Start();
    std::vector<std::vector<std::string>> runs;
    frame->setBatchRunner([&](QWidget*, const std::vector<XpString>& files, const XpString& folder) {
        // The folder goes first and the files after it, so one list holds a whole run.
        std::vector<std::string> got{folder.ToUtf8()};
        for (const XpString& f : files)
            got.push_back(f.ToUtf8());
        runs.push_back(got);
        return 2;
    });
    // Run before a browser exists: the batch still starts, with an empty folder and no files,
    // which is recorded as a list of one empty string.
    app->commandRouter().execute(32854);
    auto* browser = new UiMdiChild(frame.get());
    frame->setBrowserFrame(browser, [] { return false; }, [] {});
    frame->setBrowserSelection([] {
        return std::make_pair(std::vector<XpString>{u"/f/a.qmt"}, XpString(u"/f"));
    });
    app->commandRouter().execute(32854);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{""}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"/f", "/f/a.qmt"}));
}

// --- Fading -------------------------------------------------------------------------

TEST_F(MainFrameCommandsTest, PalettesFadeByThePointerUnlessTheButtonIsHeld)
{
    Start();
    BfConfiguration& configuration = *bfApplication()->getConfiguration();
    configuration.setUseTransparentPalette(true);
    configuration.setActivePaletteAlpha(90);
    configuration.setInactivePaletteAlpha(40);
    BaseDialogBar* histogram = frame->palette(CMainFrame::kHistogram);
    BaseDialogBar* navigator = frame->palette(CMainFrame::kNavigator);
    frame->paletteManager()->setPaletteVisible(histogram, true);
    frame->paletteManager()->setPaletteVisible(navigator, true);
    // The two palettes are moved apart so that a point inside one cannot also lie in the other;
    // the assertion below makes sure of it.
    histogram->move(100, 100);
    navigator->move(800, 100);
    Settle();
    const QPoint inside = histogram->floatingFrameRect().center();
    ASSERT_FALSE(navigator->floatingFrameRect().contains(inside));

    frame->fadePalettes(inside, Qt::NoButton);
    // The palette under the pointer heads for the active value and the other for the inactive one.
    // These are targets, which the fade timer works towards, and not yet the opacity on screen.
    EXPECT_EQ(histogram->targetOpacity(), 90);
    EXPECT_EQ(navigator->targetOpacity(), 40);
    EXPECT_TRUE(histogram->fadeTimer().isActive());

    // The application's mouse events lead there.
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(navigator->floatingFrameRect().center()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The global position lies at the navigator's centre and decides which palette is active, so
    // the two values change places.
    QCoreApplication::sendEvent(navigator, &move);
    EXPECT_EQ(navigator->targetOpacity(), 90);
    EXPECT_EQ(histogram->targetOpacity(), 40);

    // The pointer is back over the histogram, which would make it 90 again, but with the button
    // held it stays at 40, as during a drag.
    frame->fadePalettes(inside, Qt::LeftButton);
    EXPECT_EQ(histogram->targetOpacity(), 40) << "nothing changes while the button is held";

    configuration.setUseTransparentPalette(false);
    frame->fadePalettes(inside, Qt::NoButton);
    // With transparency off the current opacity itself is full at once; no events are processed
    // between the call and this check.
    EXPECT_EQ(histogram->currentOpacity(), 100);
    EXPECT_EQ(navigator->currentOpacity(), 100);
}

TEST_F(MainFrameCommandsTest, ScreenChangesBringPalettesBackOntoAMonitor)
{
    Start();
    frame->showWindow();
    frame->setImageWindowActive(true);
    BaseDialogBar* histogram = frame->palette(CMainFrame::kHistogram);
    frame->paletteManager()->setPaletteVisible(histogram, true);
    Settle();
    // Far outside the one monitor of 1920 by 1080 that Start() reports, as if a second screen had
    // been taken away.
    histogram->move(5000, 4000);
    Settle();
    // As the window system reports a monitor that changed its size.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The screen's geometry has not changed; the signal alone has to make the frame check its
    // palettes against the monitors.
    emit screen->geometryChanged(screen->geometry());
    Settle();
    // An overlap is enough: the palette must be within reach again, not wholly on the screen.
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).intersects(histogram->frameGeometry()));
}

} // namespace

} // namespace main_frame_commands_test
