// The converter without a mouse: from the picture the keys reach every
// palette (F6, Shift+F6), go round a palette's controls (Tab) and back to
// the picture (Escape), and each setting changes the developed picture;
// Alt and a letter reach every item of every menu (no two items of a menu
// share a key). The real main window, headless; keys go to the widget with
// the keyboard focus, as the window system sends them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "MainFrameProgramFixture.h"
#include "UiRealWindows.h"
#include "XpTestMenus.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/controls/DevelopmentEditBox.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/document/QuintaraView.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiPaletteFocus.h"
#include "ui/UiString.h"

namespace main_frame_keyboard_test {

namespace {

class MainFrameKeyboardTest : public MainFrameProgramFixture {
protected:
    void ReachEverySettingByKeyboard();

    // A key as the window system delivers it: to the widget with the focus.
    // On an X server a window the last key activated takes the focus in the
    // server's time; the server keeps the next key for it meanwhile.
    static void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QWidget* focus = nullptr;
        WaitFor([&focus] { return (focus = QApplication::focusWidget()) != nullptr; });
        ASSERT_NE(focus, nullptr) << "no widget has the keyboard focus";
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(focus, &down);
        if (QWidget* still = QApplication::focusWidget()) {
            QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
            QCoreApplication::sendEvent(still, &up);
        }
        Settle();
    }
    static void TypeText(const QString& text)
    {
        for (const QChar c : text) {
            int key = int(c.unicode());
            if (c.isDigit())
                key = int(Qt::Key_0) + c.digitValue();
            else if (c == QLatin1Char('.'))
                key = int(Qt::Key_Period);
            Type(key, Qt::NoModifier, QString(c));
        }
    }
    // Waits for the focus to settle where the keys sent it (a window
    // activated first).
    static bool FocusOn(const QWidget* widget)
    {
        return WaitFor([widget] { return QApplication::focusWidget() == widget; });
    }

    // The picture of the active window, given the keys as a click into it
    // gives them.
    QuintaraView* ClickIntoPicture()
    {
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        if (!child)
            return nullptr;
        QuintaraView* picture = child->rightView();
        const bool focused = WaitFor([&] {
            if (QApplication::activeWindow() != frame.get())
                frame->activateWindow();
            picture->setFocus(Qt::MouseFocusReason);
            return QApplication::focusWidget() == picture;
        });
        return focused ? picture : nullptr;
    }

    // The title of the active window, as the Window menu names it.
    std::string ActiveTitle() const
    {
        UiMdiChild* active = frame->activeChild();
        return active ? active->windowTitle().remove(QStringLiteral("[*]")).toStdString() : std::string();
    }

    // The windows the Window menu lists, in its order, and the one it checks.
    std::vector<std::string> WindowMenu(std::string* checked = nullptr)
    {
        QMenu* menu = frame->menu(CMainFrame::kMenuWindow);
        emit menu->aboutToShow();
        std::vector<std::string> names;
        for (QAction* entry : menu->actions()) {
            if (!entry->property("xpWindowEntry").toBool())
                continue;
            // "&1 name": the access key and its space go.
            QString text = entry->text();
            if (text.startsWith(QLatin1Char('&')))
                text = text.mid(text.indexOf(QLatin1Char(' ')) + 1);
            names.push_back(text.toStdString());
            if (checked && entry->isChecked())
                *checked = names.back();
        }
        return names;
    }

    // Chooses the window in the Window menu.
    bool ChooseInWindowMenu(const std::string& name)
    {
        QMenu* menu = frame->menu(CMainFrame::kMenuWindow);
        emit menu->aboutToShow();
        for (QAction* entry : menu->actions())
            if (entry->property("xpWindowEntry").toBool() && entry->text().endsWith(QString::fromStdString(" " + name))) {
                entry->trigger();
                Settle();
                return true;
            }
        return false;
    }

    // Runs the step, answering each modal window that comes up meanwhile
    // with Escape typed where its keyboard focus is, once the focus is in
    // it; the kinds of the windows answered. A window that never takes the
    // keys is ended, as a failure.
    static std::vector<std::string> EscapeEveryModal(const std::function<void()>& step)
    {
        std::vector<std::string> seen;
        int waited = 0;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&seen, &waited] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus->window() != modal) {
                if (++waited > 1500) {
                    ADD_FAILURE() << modal->metaObject()->className() << " never took the keys";
                    xptest::endModalWindows();
                }
                return;
            }
            waited = 0;
            seen.push_back(modal->metaObject()->className());
            QTest::keyClick(focus, Qt::Key_Escape);
        });
        poll.start();
        step();
        WaitFor([] { return !QApplication::activeModalWidget(); });
        poll.stop();
        return seen;
    }

    void FocusComesBackAfterEveryDialog();
    void F6ReachesEveryDevelopmentSetting();

    // The developed picture the window shows, once all of it is developed.
    static QImage Developed(QuintaraView& pane)
    {
        const XpSharedPtr<BfPixmap> pixmap = pane.imageView().displayPixmap();
        if (!pixmap || pixmap->level() != 3 || !pixmap->tiles().allDone())
            return QImage();
        return PixelsOf(*pixmap);
    }
    // Waits until the picture developed differs from `before`.
    static QImage ChangedFrom(QuintaraView& pane, const QImage& before)
    {
        QImage now;
        WaitFor([&] {
            now = Developed(pane);
            return !now.isNull() && now != before;
        });
        return now;
    }
};

} // namespace

// From the picture, keys only: F6 reaches the exposure box (the first
// development palette), a value typed and entered develops the picture
// anew; F6 on to the white-balance palette, Tab to its choices, the arrow
// keys to the colour temperature, Tab to the temperature box, a value
// entered develops it anew; Escape goes back to the picture, where Tab
// still hides and shows the palettes. Shift+F6 goes back the way F6 came.
void MainFrameKeyboardTest::ReachEverySettingByKeyboard()
{
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK", 480, 320)), nullptr);
    auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
    ASSERT_NE(child, nullptr);
    QuintaraView& picture = *child->rightView();
    BfViewDevelopment& view = *frame->paletteManager()->developmentView();
    auto* exposure = dynamic_cast<DlgDevelopmentExposure*>(frame->palette(CMainFrame::kExposure));
    auto* balance = dynamic_cast<DlgDevelopmentWhiteBalance*>(frame->palette(CMainFrame::kWhiteBalance));
    ASSERT_TRUE(exposure && balance);
    DevelopmentEditBox* exposureBox = exposure->valueBox(DlgDevelopmentExposure::kBox);
    DevelopmentEditBox* temperatureBox = balance->valueBox(DlgDevelopmentWhiteBalance::kTemperatureBox);
    ASSERT_TRUE(exposureBox && temperatureBox);
    ASSERT_TRUE(WaitFor([&] { return exposure->isVisible() && balance->isVisible() && exposureBox->isEnabled(); }));
    QImage before;
    ASSERT_TRUE(WaitFor([&] { return !(before = Developed(picture)).isNull(); }));

    // The picture has the keyboard (as after a click into it).
    ASSERT_TRUE(WaitFor([&] {
        if (QApplication::activeWindow() != frame.get())
            frame->activateWindow();
        picture.setFocus();
        return QApplication::focusWidget() == &picture;
    }));

    Type(Qt::Key_F6);
    ASSERT_TRUE(FocusOn(exposureBox)) << "F6 goes to the exposure box";
    Type(Qt::Key_F6, Qt::ShiftModifier);
    ASSERT_TRUE(FocusOn(&picture)) << "Shift+F6 goes back to the picture";
    Type(Qt::Key_F6);
    ASSERT_TRUE(FocusOn(exposureBox));
    // Reached from the keyboard, the box's text is selected: typing
    // replaces it.
    const int32_t exposureBefore = view.getExposure();
    TypeText(QStringLiteral("1.5"));
    Type(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return view.getExposure() != exposureBefore; })) << exposureBox->text().toStdString();
    const QImage brighter = ChangedFrom(picture, before);
    ASSERT_FALSE(brighter.isNull());
    EXPECT_NE(brighter, before) << "the exposure develops the picture anew";

    // On to the white balance: F6 from palette to palette.
    for (int i = 0; i < 20 && frame->paletteFocus()->currentStop() != balance; ++i)
        Type(Qt::Key_F6);
    ASSERT_EQ(frame->paletteFocus()->currentStop(), balance);
    // The choices are one group: Tab goes to the one chosen, the arrow keys
    // choose another.
    QWidget* choice = uiFindControl(balance, DlgDevelopmentWhiteBalance::kChoiceButtons[1]);
    ASSERT_NE(choice, nullptr);
    for (int i = 0; i < 30 && !qobject_cast<QRadioButton*>(QApplication::focusWidget()); ++i)
        Type(Qt::Key_Tab);
    ASSERT_NE(qobject_cast<QRadioButton*>(QApplication::focusWidget()), nullptr) << "Tab reaches the choices";
    for (int i = 0; i < 4 && QApplication::focusWidget() != choice; ++i)
        Type(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), choice) << "the arrow keys reach the colour temperature";
    ASSERT_TRUE(WaitFor([&] { return view.getWhiteBalanceChoice() == 1 && temperatureBox->isEnabled(); }));
    for (int i = 0; i < 30 && QApplication::focusWidget() != temperatureBox; ++i)
        Type(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), temperatureBox) << "Tab reaches the temperature box";
    EXPECT_EQ(frame->paletteFocus()->currentStop(), balance) << "Tab stays in the palette";
    TypeText(QStringLiteral("3000"));
    Type(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(WaitFor([&] { return view.getColorTemperature() == 3000; })) << temperatureBox->text().toStdString();
    const QImage warmer = ChangedFrom(picture, brighter);
    ASSERT_FALSE(warmer.isNull());
    EXPECT_NE(warmer, brighter) << "the temperature develops the picture anew";

    // Typing into the box stays while the palette shows what the new
    // development brings; Escape brings the value back first, and the next
    // goes back to the picture, where Tab is the palettes' again.
    TypeText(QStringLiteral("5"));
    ASSERT_TRUE(temperatureBox->isModified());
    Settle();
    EXPECT_EQ(temperatureBox->text(), QStringLiteral("5"));
    Type(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), temperatureBox);
    EXPECT_EQ(temperatureBox->text(), uiToQString(temperatureBox->lastSetText()));
    Type(Qt::Key_Escape);
    ASSERT_TRUE(FocusOn(&picture)) << "Escape goes back to the picture";
    PaletteManager& palettes = *frame->paletteManager();
    ASSERT_TRUE(palettes.palettesVisible());
    Type(Qt::Key_Tab);
    EXPECT_FALSE(palettes.palettesVisible());
    Type(Qt::Key_Tab);
    EXPECT_TRUE(palettes.palettesVisible());
}

TEST_F(MainFrameKeyboardTest, EverySettingReachableByKeyboard)
{
    ReachEverySettingByKeyboard();
}

// The same on an X server, where the window system activates the palettes'
// windows and the main window in its own time.
TEST_F(MainFrameKeyboardTest, EverySettingReachableByKeyboardOnAnXServer)
{
    UI_RUN_IN_REAL_WINDOWS();
    ReachEverySettingByKeyboard();
}

// Started as the program starts, on an X server without a window manager
// (where nothing else gives them), the main window has the keys without a
// click, also once a picture and its palettes have opened: Alt+F opens the
// File menu.
TEST_F(MainFrameKeyboardTest, TheStartedProgramHasTheKeysOnAnXServer)
{
    UI_RUN_IN_REAL_WINDOWS();
    Start(false, [this] { frame->showWindow(); });
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    ASSERT_TRUE(WaitFor([this] { return frame->palette(CMainFrame::kContainer1)->isVisible(); }));
    EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == frame.get(); }))
        << "the keys are with "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "no window");
    QMenu* file = frame->menu(CMainFrame::kMenuFile);
    Type(Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([file] { return file->isVisible(); })) << "Alt+F opens the File menu";
    file->hide();
}

// Every menu of the main window and each of its sub-menus, opened with two
// pictures and an edit (Undo names it), recent files, a program to send to
// and the Window menu's list: no two items of one menu share an access key.
TEST_F(MainFrameKeyboardTest, AccessKeysAreUniqueInEveryMenu)
{
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    ASSERT_NE(OpenLoaded(WriteRaw("b.VZK")), nullptr);
    ASSERT_TRUE(RunMenuItem(32776)) << "Rotate 90° Right";
    BfConfiguration& configuration = *bfApplication()->getConfiguration();
    BfExportParameters editor;
    editor.name() = u"Editor";
    configuration.addRegisteredApplication(editor);
    Settle();
    const std::vector<std::string> clashes = xptest::accessKeyClashes(*frame->menuBar());
    EXPECT_TRUE(clashes.empty()) << ::testing::PrintToString(clashes);
    configuration.removeRegisteredApplication(0);

    // Alt+E, R rotates the picture to the right (Redo has a key of its own).
    QMenu* edit = frame->menu(CMainFrame::kMenuEdit);
    emit edit->aboutToShow();
    for (QAction* item : edit->actions()) {
        if (uiId(item) == 32776) {
            EXPECT_EQ(xptest::accessKey(item->text()), QLatin1Char('R'));
        }
    }
}

// Ctrl+W typed in a picture closes it and makes the picture used before it
// the active window, again and again; the file browser behind them comes
// forward only when the last picture is gone, and the palettes step aside
// for it.
TEST_F(MainFrameKeyboardTest, ClosingAPictureActivatesTheOneBeforeIt)
{
    Start(true);
    for (const char* name : {"a.VZK", "b.VZK", "c.VZK"})
        ASSERT_NE(OpenLoaded(WriteRaw(name)), nullptr);
    ASSERT_TRUE(WaitFor([this] { return frame->browserShown(); }));
    auto title = [this] {
        UiMdiChild* active = frame->activeChild();
        return active ? active->windowTitle().remove(QStringLiteral("[*]")).toStdString() : std::string();
    };
    for (const char* next : {"b.VZK", "a.VZK"}) {
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        ASSERT_NE(child, nullptr);
        QuintaraView* picture = child->rightView();
        ASSERT_TRUE(WaitFor([&] {
            if (QApplication::activeWindow() != frame.get())
                frame->activateWindow();
            picture->setFocus();
            return QApplication::focusWidget() == picture;
        }));
        Type(Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return title() == next; })) << "after Ctrl+W: " << title();
        EXPECT_TRUE(frame->paletteManager()->imageWindowActive());
    }
    frame->activateWindow();
    ASSERT_TRUE(RunMenuItem(uiIdFileClose));
    ASSERT_TRUE(WaitFor([this] { return frame->activeChild() == frame->browserFrame(); }));
    EXPECT_FALSE(frame->paletteManager()->imageWindowActive());
    for (int p = 0; p < CMainFrame::kPaletteCount; ++p) {
        BaseDialogBar* bar = frame->palette(CMainFrame::Palette(p));
        EXPECT_FALSE(bar->isWindow() && bar->isVisible()) << "palette " << p << " over the browser";
    }
}

// After every dialog, message and prompt, ended with Escape, the keys are
// where they were, in the picture, and act there: Alt+F opens the File
// menu. The program's own boxes show (no test answers stand in for them).
void MainFrameKeyboardTest::FocusComesBackAfterEveryDialog()
{
    Start();
    QuintaraDoc* doc = OpenLoaded(WriteRaw("a.VZK", 192, 128));
    // The program's own boxes from here on; the test's answers come back at
    // the end, whatever stopped it.
    app->setMessageHandler({});
    frame->setPromptHandler({});
    struct Answers {
        MainFrameKeyboardTest& test;
        ~Answers()
        {
            MainFrameKeyboardTest* owner = &test;
            test.app->setMessageHandler([owner](const XpString&, uint32_t) { return owner->messageAnswer; });
            test.frame->setPromptHandler([](BfNotificationWithPrompt&) { return int32_t(bfPromptOk); });
        }
    } answers{*this};
    ASSERT_NE(doc, nullptr);
    // A file that is no picture: its reading ends with an error message.
    const std::string broken = Native("pictures/broken.VZK");
    std::ofstream(broken) << "not a picture";
    constexpr uint32_t kCmdPreferences = 32842;

    struct Case {
        const char* what;
        std::function<void()> step;
    };
    const Case cases[] = {
        {"File > Open (Ctrl+O)", [] { Type(Qt::Key_O, Qt::ControlModifier); }},
        {"the batch dialog (Ctrl+B)", [] { Type(Qt::Key_B, Qt::ControlModifier); }},
        {"Preferences", [this] { ASSERT_TRUE(RunMenuItem(kCmdPreferences)); }},
        {"the error message of a file that cannot be read",
         [this, &broken] {
             ASSERT_NE(windows->open(XpString::FromUtf8(broken)), nullptr);
             // Read on its own thread: the message comes once the reading
             // fails, and the window closes after it.
             EXPECT_TRUE(WaitFor([this] { return app->documents().size() == 1; }));
             SettlePrompts();
         }},
        {"the question whether to save a changed picture (Ctrl+W, Cancel)",
         [this, doc] {
             SetExposure(*doc, 40);
             ASSERT_TRUE(ClickIntoPicture());
             Type(Qt::Key_W, Qt::ControlModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuintaraView* picture = ClickIntoPicture();
        ASSERT_NE(picture, nullptr);
        const std::vector<std::string> seen = EscapeEveryModal(c.step);
        EXPECT_FALSE(seen.empty()) << "no dialog was shown";
        Settle();
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == picture; }))
            << "the keys are with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        EXPECT_TRUE(WaitFor([&] { return frame->isActiveWindow(); }));
        // Alt+F opens the File menu.
        QMenu* file = frame->menu(CMainFrame::kMenuFile);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_F, Qt::AltModifier);
        EXPECT_TRUE(WaitFor([file] { return file->isVisible(); })) << "Alt+F opens the File menu";
        file->hide();
        Settle();
    }
    EXPECT_EQ(app->documents().size(), size_t(1)) << "the changed picture stays open";
    EXPECT_TRUE(doc->isModified());
    doc->setModifiedFlag(false);
}

TEST_F(MainFrameKeyboardTest, FocusComesBackAfterEveryDialog)
{
    FocusComesBackAfterEveryDialog();
}

// The same on an X server without a window manager, where nothing but the
// program gives the activation back.
TEST_F(MainFrameKeyboardTest, FocusComesBackAfterEveryDialogOnAnXServer)
{
    UI_RUN_IN_REAL_WINDOWS();
    FocusComesBackAfterEveryDialog();
}

// And under a window manager, which gives the activation by its own rules.
TEST_F(MainFrameKeyboardTest, FocusComesBackAfterEveryDialogUnderAWindowManager)
{
    UI_RUN_IN_REAL_WINDOWS_UNDER_A_WINDOW_MANAGER();
    FocusComesBackAfterEveryDialog();
}

// F6 from the picture goes through every development palette, those folded
// to their captions too: each it reaches is opened, shows its controls, and
// has the keys in its first control; a value typed into a palette that was
// folded develops the picture anew.
void MainFrameKeyboardTest::F6ReachesEveryDevelopmentSetting()
{
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK", 480, 320)), nullptr);
    PaletteManager& palettes = *frame->paletteManager();
    std::vector<ChildPaletteBar*> settings;
    for (const CMainFrame::Palette stack : {CMainFrame::kContainer1, CMainFrame::kContainer2, CMainFrame::kContainer3})
        if (auto* parent = dynamic_cast<DlgPaletteParent*>(frame->palette(stack)))
            for (UiPaletteBar* child : parent->children())
                if (auto* setting = dynamic_cast<ChildPaletteBar*>(child))
                    settings.push_back(setting);
    ASSERT_GE(settings.size(), size_t(12));
    auto* hue = dynamic_cast<DlgDevelopmentHue*>(frame->palette(CMainFrame::kHue));
    ASSERT_NE(hue, nullptr);
    ASSERT_TRUE(WaitFor([&] { return frame->palette(CMainFrame::kContainer1)->isVisible(); }));
    // Hue and Sharpness folded to their captions, as View > Palettes folds
    // them.
    auto* sharpness = dynamic_cast<ChildPaletteBar*>(frame->palette(CMainFrame::kSharpness));
    ASSERT_NE(sharpness, nullptr);
    for (ChildPaletteBar* folded : {static_cast<ChildPaletteBar*>(hue), sharpness}) {
        if (palettes.isPaletteVisible(folded)) {
            ASSERT_TRUE(RunMenuItem(folded->showHideCommandId()));
        }
        ASSERT_TRUE(WaitFor([&] { return folded->height() == PaletteManager::kCaptionStrip; }));
    }
    QuintaraView* picture = ClickIntoPicture();
    ASSERT_NE(picture, nullptr);

    std::vector<ChildPaletteBar*> reached;
    for (int i = 0; i < 40; ++i) {
        QWidget* before = frame->paletteFocus()->currentStop();
        Type(Qt::Key_F6);
        // A folded palette takes the keys once it is laid out open.
        WaitFor([&] {
            QWidget* now = frame->paletteFocus()->currentStop();
            return (now && now != before) || QApplication::focusWidget() == picture;
        });
        auto* stop = dynamic_cast<ChildPaletteBar*>(frame->paletteFocus()->currentStop());
        if (QApplication::focusWidget() == picture)
            break;
        if (!stop)
            continue;
        SCOPED_TRACE(stop->windowTitle().toStdString());
        reached.push_back(stop);
        EXPECT_TRUE(palettes.isPaletteVisible(stop)) << "opened";
        EXPECT_TRUE(WaitFor([&] { return stop->height() > PaletteManager::kCaptionStrip; })) << "unfolded";
        EXPECT_EQ(QApplication::focusWidget(), UiPaletteFocus::entryControl(stop)) << "the keys in its first control";
        EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->hasFocus());
    }
    for (ChildPaletteBar* setting : settings)
        EXPECT_NE(std::find(reached.begin(), reached.end(), setting), reached.end())
            << setting->windowTitle().toStdString() << " is not reached";

    // Shift+F6 back to Hue, a value typed there.
    BfViewDevelopment& view = *frame->paletteManager()->developmentView();
    for (int i = 0; i < 40 && frame->paletteFocus()->currentStop() != hue; ++i)
        Type(Qt::Key_F6, Qt::ShiftModifier);
    ASSERT_EQ(frame->paletteFocus()->currentStop(), hue);
    DevelopmentEditBox* box = hue->valueBox(DlgDevelopmentHue::kBox);
    ASSERT_EQ(QApplication::focusWidget(), box);
    QImage before;
    ASSERT_TRUE(WaitFor([&] { return !(before = Developed(*picture)).isNull(); }));
    const int32_t hueBefore = view.getHue();
    TypeText(QStringLiteral("12"));
    Type(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return view.getHue() != hueBefore; })) << box->text().toStdString();
    EXPECT_FALSE(ChangedFrom(*picture, before).isNull()) << "the hue develops the picture anew";
}

TEST_F(MainFrameKeyboardTest, F6ReachesEveryDevelopmentSetting)
{
    F6ReachesEveryDevelopmentSetting();
}

TEST_F(MainFrameKeyboardTest, F6ReachesEveryDevelopmentSettingOnAnXServer)
{
    UI_RUN_IN_REAL_WINDOWS();
    F6ReachesEveryDevelopmentSetting();
}

// Closing a picture activates the one used before it, however it was
// reached: the Window menu, Ctrl+F6, a click.
TEST_F(MainFrameKeyboardTest, ClosingActivatesTheWindowUsedBefore)
{
    Start();
    for (const char* name : {"scene.VZK", "doc1.VZK", "doc2.VZK", "doc3.VZK"})
        ASSERT_NE(OpenLoaded(WriteRaw(name)), nullptr);
    ASSERT_EQ(ActiveTitle(), "doc3.VZK");
    auto closeByKeys = [this](const char* next) {
        ASSERT_NE(ClickIntoPicture(), nullptr);
        Type(Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&] { return ActiveTitle() == next; })) << "after Ctrl+W: " << ActiveTitle();
    };

    // From doc3 to the scene through the Window menu; closed, doc3 comes back.
    ASSERT_TRUE(ChooseInWindowMenu("scene.VZK"));
    ASSERT_EQ(ActiveTitle(), "scene.VZK");
    closeByKeys("doc3.VZK");
    // Ctrl+F6 from doc3 goes round to doc1; closed, doc3 again.
    ASSERT_NE(ClickIntoPicture(), nullptr);
    Type(Qt::Key_F6, Qt::ControlModifier);
    ASSERT_EQ(ActiveTitle(), "doc1.VZK");
    closeByKeys("doc3.VZK");
    // A click on doc2; closed, doc3 again, the last.
    auto* doc2 = dynamic_cast<CChildFrame*>(frame->childFrames().front());
    ASSERT_NE(doc2, nullptr);
    ASSERT_EQ(doc2->windowTitle().remove(QStringLiteral("[*]")).toStdString(), "doc2.VZK");
    // On its caption, the main window active first as the window system
    // makes it on a click (a palette shown meanwhile may have had it).
    ASSERT_TRUE(WaitFor([&] {
        if (QApplication::activeWindow() != frame.get())
            frame->activateWindow();
        return QApplication::activeWindow() == frame.get();
    }));
    QTest::mouseClick(doc2, Qt::LeftButton, {}, QPoint(doc2->width() / 2, 4));
    ASSERT_TRUE(WaitFor([&] { return ActiveTitle() == "doc2.VZK"; })) << ActiveTitle();
    closeByKeys("doc3.VZK");
}

// Ctrl+Tab and Ctrl+F6 go through every open window in the order the Window
// menu lists them, the file browser among them, and round again;
// Ctrl+Shift+Tab and Ctrl+Shift+F6 go the other way.
TEST_F(MainFrameKeyboardTest, WindowSwitchingReachesEveryWindow)
{
    Start(true);
    for (const char* name : {"a.VZK", "b.VZK", "c.VZK"})
        ASSERT_NE(OpenLoaded(WriteRaw(name)), nullptr);
    ASSERT_TRUE(WaitFor([this] { return frame->browserShown(); }));
    const std::vector<std::string> listed = WindowMenu();
    ASSERT_EQ(listed.size(), size_t(4)) << ::testing::PrintToString(listed);
    struct Keys {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    const Keys ways[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {"Ctrl+Shift+F6", Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, -1},
    };
    // The Window menu names the keys beside its commands.
    for (const auto& [id, keys] : {std::pair{uiIdNextWindow, "Ctrl+F6"}, std::pair{uiIdPrevWindow, "Ctrl+Shift+F6"}}) {
        QAction* item = MenuAction(id);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->text().endsWith(QLatin1Char('\t') + QLatin1String(keys))) << item->text().toStdString();
    }
    const int count = int(listed.size());
    ASSERT_NE(ClickIntoPicture(), nullptr);
    for (const Keys& way : ways) {
        SCOPED_TRACE(way.name);
        std::string checked;
        WindowMenu(&checked);
        int at = int(std::find(listed.begin(), listed.end(), checked) - listed.begin());
        ASSERT_LT(at, count);
        for (int press = 0; press < count + 1; ++press) {
            ASSERT_NE(QApplication::focusWidget(), nullptr) << "press " << press << " active window "
                << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
            Type(way.key, way.modifiers);
            at = (at + way.step + count) % count;
            ASSERT_TRUE(WaitFor([&] { return ActiveTitle() == listed[size_t(at)]; }))
                << "press " << press << ": " << ActiveTitle() << ", not " << listed[size_t(at)];
            WindowMenu(&checked);
            EXPECT_EQ(checked, listed[size_t(at)]);
        }
    }
}

} // namespace main_frame_keyboard_test
