// The converter without a mouse: from the picture the keys reach every
// palette (F6, Shift+F6), go round a palette's controls (Tab) and back to
// the picture (Escape), and each setting changes the developed picture;
// Alt and a letter reach every item of every menu (no two items of a menu
// share a key). The real main window, headless; keys go to the widget with
// the keyboard focus, as the window system sends them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include "MainFrameProgramFixture.h"
#include "UiRealWindows.h"
#include "XpTestMenus.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/ChildFrame.h"
#include "tessaro/DevelopmentEditBox.h"
#include "tessaro/DevelopmentPalettes.h"
#include "tessaro/PaletteManager.h"
#include "tessaro/QuintaraView.h"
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
    static void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QWidget* focus = QApplication::focusWidget();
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

} // namespace main_frame_keyboard_test
