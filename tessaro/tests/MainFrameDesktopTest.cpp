// The converter's main window on a desktop, as a photographer meets it: the
// keys start in the picture (also after a second start handed a file over),
// the window comes back from maximised at the user's own size, and the
// palettes step aside for the file browser and stay under every modal
// dialog. Each runs headless, on an X server without a window manager, and
// under window managers that frame, place and activate windows by their own
// rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "MainFrameProgramFixture.h"
#include "UiRealWindows.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserWnd.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/palettes/PaletteBars.h"
#include "tessaro/palettes/PaletteManager.h"
#include "ui/DlgPrintPreview.h"
#include "ui/UiFileDialog.h"
#include "ui/UiProfile.h"

namespace main_frame_desktop_test {

namespace {

// Where a test runs: headless, on a bare X server, under a window manager.
enum class Desktop { Headless, BareX, Metacity, Xfwm4 };

std::string DesktopName(const ::testing::TestParamInfo<Desktop>& info)
{
    switch (info.param) {
    case Desktop::Headless: return "headless";
    case Desktop::BareX: return "bareX";
    case Desktop::Metacity: return "metacity";
    case Desktop::Xfwm4: return "xfwm4";
    }
    return "other";
}

class MainFrameDesktopTest : public MainFrameProgramFixture {
protected:
    // The window as the program makes it: on the desktop's own monitors,
    // shown in the stored state.
    void StartAsTheProgram()
    {
        frame = std::make_unique<CMainFrame>();
        frame->setPromptHandler([this](BfNotificationWithPrompt& prompt) {
            prompts.push_back(prompt.getMessage().ToUtf8());
            return int32_t(bfPromptOk);
        });
        createFrame({u"/x"}, false);
        windows = std::make_unique<TessaroImageWindows>(static_cast<TessaroApp&>(*app), *frame);
        frame->setClosingImageWindows([this] {
            if (windows)
                windows->closeAll();
        });
        frame->showWindow();
        Settle();
    }

    // The palette windows on the screen.
    std::vector<QWidget*> ShownPalettes() const
    {
        std::vector<QWidget*> shown;
        for (int32_t i = 0; i < CMainFrame::kPaletteCount; ++i)
            if (QWidget* bar = frame->palette(CMainFrame::Palette(i)); bar && bar->isWindow() && bar->isVisible())
                shown.push_back(bar);
        return shown;
    }

    // Every palette shown has been put on the screen by the window system.
    bool PalettesOnTheScreen() const
    {
        const std::vector<QWidget*> shown = ShownPalettes();
        return !shown.empty() && std::all_of(shown.begin(), shown.end(), [](QWidget* bar) {
            return bar->windowHandle() && bar->windowHandle()->isExposed();
        });
    }

    QuintaraView* Picture() const
    {
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        return child ? child->rightView() : nullptr;
    }

    // On X: the window the server gives the keys to (the palettes' and the
    // main window's own windows, whatever frames a manager put around them).
    static std::optional<uint32_t> ServerFocus()
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || QGuiApplication::platformName() != QStringLiteral("xcb") || !x11->connection())
            return std::nullopt;
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr);
        if (!focus)
            return std::nullopt;
        const uint32_t window = focus->focus;
        free(focus);
        return window;
    }

    // The keys are in the picture: the toolkit's focus, and on X the
    // server's too.
    bool KeysInThePicture() const
    {
        QuintaraView* picture = Picture();
        if (!picture || QApplication::focusWidget() != picture || QApplication::activeWindow() != frame.get())
            return false;
        const std::optional<uint32_t> server = ServerFocus();
        return !server || *server == uint32_t(frame->winId());
    }

    // On X, as the window manager's maximise button does: the manager is
    // asked, the program is told afterwards.
    static void MaximiseAsTheUserDoes(QWidget& window)
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        xcb_connection_t* connection = x11->connection();
        auto atom = [connection](const char* name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
            const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
            free(reply);
            return value;
        };
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window.winId());
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = 1; // add
        message.data.data32[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT");
        message.data.data32[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        message.data.data32[3] = 2; // the user's own request
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
    }

    // The primary screen's work area as the desktop says it.
    static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    void TheKeysStartInThePicture();
    // How the window is maximised: by the program, or through the window
    // manager as its button does (the program told afterwards).
    enum class UserMaximises { InTheProgram, ThroughTheManager };
    void TheWindowRestoresToTheUsersSize(UserMaximises how);
    // placesKept: whether each palette comes back at the very place it left.
    void PalettesStepAsideForTheBrowserAndDialogs(bool realWindows, bool placesKept);
};

// Runs the test body where its parameter says.
#define RUN_ON(desktop)                                                                \
    do {                                                                               \
        switch (desktop) {                                                             \
        case Desktop::Headless: break;                                                 \
        case Desktop::BareX: UI_RUN_IN_REAL_WINDOWS(); break;                          \
        case Desktop::Metacity: UI_RUN_IN_REAL_WINDOWS_UNDER(UiWindowManager::Metacity); break; \
        case Desktop::Xfwm4: UI_RUN_IN_REAL_WINDOWS_UNDER(UiWindowManager::Xfwm4); break; \
        }                                                                              \
    } while (false)

} // namespace

// The program starts with a picture: once its palettes are on the screen,
// the keys are in the picture (a window manager may have given them to a
// palette it mapped), and Tab hides and shows the palettes. A second start
// hands another picture over: the keys are in its picture again.
void MainFrameDesktopTest::TheKeysStartInThePicture()
{
    StartAsTheProgram();
    ASSERT_NE(OpenLoaded(WriteRaw("first.VZK", 480, 320)), nullptr);
    PaletteManager& palettes = *frame->paletteManager();
    ASSERT_TRUE(WaitFor([&] { return PalettesOnTheScreen(); }));
    EXPECT_TRUE(WaitFor([&] { return KeysInThePicture(); }))
        << "the keys are with "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "nobody");
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return !palettes.palettesVisible(); })) << "Tab hides the palettes";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return palettes.palettesVisible() && PalettesOnTheScreen(); }))
        << "and shows them again";

    // A second start hands a picture over.
    const std::string second = WriteRaw("second.VZK", 320, 480);
    windows->openHandedOver(XpString::FromUtf8(second));
    ASSERT_TRUE(WaitFor([&] {
        return frame->activeChild() && frame->activeChild()->windowTitle().contains(QStringLiteral("second"));
    }));
    SettlePrompts();
    ASSERT_TRUE(WaitFor([&] { return PalettesOnTheScreen(); }));
    EXPECT_TRUE(WaitFor([&] { return KeysInThePicture(); }))
        << "after the hand-over the keys are with "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "nobody");
    focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return !palettes.palettesVisible(); })) << "Tab hides the palettes";
}

// The first start fits the whole window, frame and all, to the work area.
// The user makes it smaller and maximises it (where there is a window
// manager, with its button): the next start is maximised, and the restore
// gives 900 x 600 back, on the screen.
void MainFrameDesktopTest::TheWindowRestoresToTheUsersSize(UserMaximises underAWindowManager)
{
    StartAsTheProgram();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), xpfixtures::kWaitBudgetMilliseconds));
    const QRect work = WorkArea();
    if (frame->isMaximized()) {
        // A window manager may maximise a window as large as the screen:
        // its restore must stay on the screen too.
        frame->showNormal();
        ASSERT_TRUE(WaitFor([&] { return !frame->isMaximized(); }));
    }
    EXPECT_TRUE(WaitFor([&] { return frame->frameGeometry() == work; }))
        << "first start: the frame " << frame->frameGeometry().width() << "x" << frame->frameGeometry().height()
        << " at " << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " on " << work.width()
        << "x" << work.height();

    const QRect users(work.topLeft() + QPoint(60, 50), QSize(work.width() * 2 / 3, work.height() * 2 / 3));
    frame->setGeometry(users);
    ASSERT_TRUE(WaitFor([&] { return frame->geometry() == users; }));
    if (underAWindowManager == UserMaximises::ThroughTheManager) {
        MaximiseAsTheUserDoes(*frame);
        ASSERT_NO_FATAL_FAILURE();
    } else {
        frame->showMaximized();
    }
    ASSERT_TRUE(WaitFor([&] { return frame->isMaximized(); }));
    ExitByMenu();
    EXPECT_EQ(app->profile().getInt(u"WindowPlacement", u"ShowCmd", -1), 3);
    EXPECT_EQ(app->profile().getInt(u"WindowPlacement", u"NormalPosition_Right", 0) -
                  app->profile().getInt(u"WindowPlacement", u"NormalPosition_Left", 0),
              users.width())
        << "the user's size is stored, not the maximised one";
    EXPECT_EQ(app->profile().getInt(u"WindowPlacement", u"NormalPosition_Bottom", 0) -
                  app->profile().getInt(u"WindowPlacement", u"NormalPosition_Top", 0),
              users.height());

    // The next start: maximised; the restore gives the user's size.
    StartAsTheProgram();
    ASSERT_TRUE(WaitFor([&] { return frame->isMaximized(); }));
    frame->showNormal();
    EXPECT_TRUE(WaitFor([&] { return !frame->isMaximized() && frame->geometry().size() == users.size(); }))
        << frame->geometry().width() << "x" << frame->geometry().height();
    EXPECT_TRUE(work.contains(frame->frameGeometry())) << "on the screen";
}

// View > File Browser and a click into it: no palette stands over the
// browser; the picture chosen again brings every palette back where it
// stood. The print dialog and its file dialog stay above every palette,
// also when a second start brings the window and its palettes forward
// while they wait.
void MainFrameDesktopTest::PalettesStepAsideForTheBrowserAndDialogs(bool realWindows, bool placesKept)
{
    if (realWindows) {
        // The desktop's own screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect work = WorkArea();
        monitorScreen = XpRect(screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1);
        monitorWork = XpRect(work.left(), work.top(), work.right() + 1, work.bottom() + 1);
    }
    Start(true);
    if (realWindows)
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), xpfixtures::kWaitBudgetMilliseconds));
    QuintaraDoc* doc = OpenLoaded(WriteRaw("scene.VZK", 480, 320));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(WaitFor([&] { return frame->browserShown() && PalettesOnTheScreen(); }));
    std::vector<std::pair<QWidget*, QRect>> before;
    for (QWidget* bar : ShownPalettes())
        before.emplace_back(bar, bar->frameGeometry());
    ASSERT_GE(before.size(), size_t(4));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(RunMenuItem(CMainFrame::kCmdBrowser));
        auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(frame->browserFrame());
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(WaitFor([&] { return frame->activeChild() == browser; }));
        QWidget* view = browser->form()->browserView();
        ASSERT_NE(view, nullptr);
        QWidget* target = view;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
            target = area->viewport();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
        Settle();
        EXPECT_TRUE(WaitFor([&] { return ShownPalettes().empty(); })) << ShownPalettes().size() << " over the browser";

        // Back to the picture through the Window menu.
        QMenu* menu = frame->menu(CMainFrame::kMenuWindow);
        emit menu->aboutToShow();
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->property("xpWindowEntry").toBool() && action->text().endsWith(QStringLiteral("scene.VZK")))
                entry = action;
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_TRUE(WaitFor([&] { return frame->activeChild() && frame->activeChild() != browser; }));
        EXPECT_TRUE(WaitFor([&] {
            if (!PalettesOnTheScreen())
                return false;
            return std::all_of(before.begin(), before.end(), [&](const std::pair<QWidget*, QRect>& was) {
                return was.first->isVisible() && (!placesKept || was.first->frameGeometry() == was.second);
            });
        })) << "the palettes come back as they were";
        if (placesKept)
            for (const auto& [bar, place] : before)
                EXPECT_EQ(bar->frameGeometry(), place) << bar->windowTitle().toStdString();
    }
    if (!realWindows)
        return;

    // The print dialog and, over it, its file dialog: each stays above the
    // palettes while a second start brings the main window forward.
    DlgPrintPreview* print = frame->printPreviewDialog();
    ASSERT_NE(print, nullptr);
    print->setDocument(doc->document());
    auto abovePalettes = [this](QWidget& dialog) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, xpfixtures::kWaitBudgetMilliseconds));
        frame->bringToFront();
        for (QWidget* bar : ShownPalettes())
            bar->raise();
        Settle();
        // Where a palette lies over the dialog's place, the dialog shows.
        int checked = 0;
        for (QWidget* bar : ShownPalettes()) {
            const QRect both = bar->frameGeometry().intersected(dialog.frameGeometry());
            if (both.width() < 50 || both.height() < 50)
                continue;
            ++checked;
            const QPoint middle = both.center();
            EXPECT_TRUE(WaitFor([&] { return uiShowsOnTop(&dialog, middle); }))
                << bar->windowTitle().toStdString() << " over " << dialog.windowTitle().toStdString();
        }
        const QPoint centre = dialog.frameGeometry().center();
        EXPECT_TRUE(WaitFor([&] { return uiShowsOnTop(&dialog, centre); }));
        return checked;
    };
    bool fileDialogSeen = false;
    xptest::whenModalOf<DlgPrintPreview>([&](DlgPrintPreview& dialog) {
        // Over the palettes' corner of the screen.
        const QRect palettesPlace = before.front().second;
        dialog.move(std::max(0, palettesPlace.center().x() - dialog.width() / 2),
                    std::max(0, palettesPlace.center().y() - dialog.height() / 2));
        Settle();
        abovePalettes(dialog);
        UiFileDialog file(UiFileDialog::Save, &dialog);
        xptest::whenModalOf<UiFileDialog>([&](UiFileDialog& fileDialog) {
            fileDialogSeen = true;
            fileDialog.move(dialog.pos() + QPoint(40, 40));
            Settle();
            abovePalettes(fileDialog);
            fileDialog.reject();
        });
        file.doModal();
        dialog.endDialog(2);
    });
    print->DoModal();
    EXPECT_TRUE(fileDialogSeen);
}

class MainFrameDesktopPlacesTest : public MainFrameDesktopTest, public ::testing::WithParamInterface<Desktop> {};

TEST_P(MainFrameDesktopPlacesTest, TheKeysStartInThePicture)
{
    RUN_ON(GetParam());
    TheKeysStartInThePicture();
}

// Without a window manager nobody maximises the window: not there.
class MainFrameRestoreTest : public MainFrameDesktopTest, public ::testing::WithParamInterface<Desktop> {};

TEST_P(MainFrameRestoreTest, TheWindowRestoresToTheUsersSize)
{
    RUN_ON(GetParam());
    // xfwm4 takes no maximise request from outside its frame's button.
    TheWindowRestoresToTheUsersSize(GetParam() == Desktop::Metacity ? UserMaximises::ThroughTheManager
                                                                    : UserMaximises::InTheProgram);
}

TEST_P(MainFrameDesktopPlacesTest, PalettesStepAsideForTheBrowserAndDialogs)
{
    RUN_ON(GetParam());
    // Under metacity the placement lays some palettes out anew when they
    // come back the second time (its frames come late): they come back
    // shown, but not all at their places yet.
    PalettesStepAsideForTheBrowserAndDialogs(GetParam() != Desktop::Headless, GetParam() != Desktop::Metacity);
}

INSTANTIATE_TEST_SUITE_P(Anywhere, MainFrameDesktopPlacesTest,
                         ::testing::Values(Desktop::Headless, Desktop::BareX), DesktopName);
INSTANTIATE_TEST_SUITE_P(UnderAWindowManager, MainFrameDesktopPlacesTest,
                         ::testing::Values(Desktop::Metacity, Desktop::Xfwm4), DesktopName);
INSTANTIATE_TEST_SUITE_P(Headless, MainFrameRestoreTest, ::testing::Values(Desktop::Headless), DesktopName);
INSTANTIATE_TEST_SUITE_P(UnderAWindowManager, MainFrameRestoreTest,
                         ::testing::Values(Desktop::Metacity, Desktop::Xfwm4), DesktopName);

} // namespace main_frame_desktop_test
