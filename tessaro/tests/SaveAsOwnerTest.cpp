// File > Save As belongs to the main window, as Open and the other dialogs
// do: its dialog opens over the main window (the window manager keeps it
// there, above the palettes), and after Escape the keyboard is back in the
// picture that had it, not with the palette on top.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include "MainFrameProgramFixture.h"
#include "UiRealWindows.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraView.h"
#include "ui/UiModalOrder.h"

namespace save_as_owner_test {

namespace {

class SaveAsOwnerTest : public MainFrameProgramFixture {
protected:
    void SaveAsBelongsToTheMainWindow();
    void TypeANameRefused(QWidget& dialog);
};

} // namespace

// In the name box, a name no file may have: the warning belongs to the main
// window too, stands above the dialog and has the keys; after OK the keys
// are back in the name box, the dialog still up.
void SaveAsOwnerTest::TypeANameRefused(QWidget& dialog)
{
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a:b"));
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    bool warned = false;
    xptest::whenModalOf<QMessageBox>([&](QMessageBox& box) {
        warned = true;
        ASSERT_NE(box.windowHandle(), nullptr);
        EXPECT_EQ(box.windowHandle()->transientParent(), frame->windowHandle());
        EXPECT_EQ(UiModalOrder::runningModals().back(), &box) << "the warning stands above the dialog";
        const bool focused = WaitFor([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window() == &box;
        });
        EXPECT_TRUE(focused) << "the warning has the keyboard";
        xptest::press(focused ? *QApplication::focusWidget() : box, Qt::Key_Return);
    });
    xptest::press(*QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(warned);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == name; }))
        << "the keyboard is with "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

// Twice: the dialog is the main window's, stands above the palettes and
// has the keys; after Escape the picture has them again. The first time a
// refused name's warning comes between.
void SaveAsOwnerTest::SaveAsBelongsToTheMainWindow()
{
    struct Restore {
        ~Restore() { QuintaraDoc::resetServices(); }
    } restore;
    QuintaraDoc::resetServices();
    Start();
    // The program's own message boxes: no test answer stands in for them.
    app->setMessageHandler({});
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
    ASSERT_NE(child, nullptr);
    QuintaraView& picture = *child->rightView();
    QWidget* histogram = frame->palette(CMainFrame::kHistogram);
    ASSERT_TRUE(WaitFor([&] { return histogram->isVisible(); }));
    // The main window away from the middle of the screen, where a dialog
    // that belongs to nothing would open.
    frame->showNormal();
    frame->setGeometry(QRect(QPoint(40, 60), QSize(560, 380)));
    if (uiUnderAWindowManager())
        ASSERT_TRUE(WaitFor([&] { return frame->frameGeometry() != frame->geometry(); }))
            << "the window manager never framed the main window";
    ASSERT_TRUE(WaitFor([&] { return frame->geometry().size() == QSize(560, 380); }));
    // The picture has the keyboard (as after a click into it).
    ASSERT_TRUE(WaitFor([&] {
        if (QApplication::activeWindow() != frame.get())
            frame->activateWindow();
        picture.setFocus(Qt::MouseFocusReason);
        return QApplication::focusWidget() == &picture;
    }));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bool shown = false;
        xptest::whenModal([&](QWidget& dialog) {
            shown = dynamic_cast<DlgSaveFile*>(&dialog) != nullptr;
            EXPECT_EQ(dialog.parentWidget(), frame.get());
            ASSERT_NE(dialog.windowHandle(), nullptr);
            EXPECT_EQ(dialog.windowHandle()->transientParent(), frame->windowHandle());
            // Over the main window, not in the middle of the screen.
            EXPECT_TRUE(WaitFor([&] { return frame->frameGeometry().contains(dialog.frameGeometry().center()); }))
                << "the dialog's middle is at " << dialog.frameGeometry().center().x() << ","
                << dialog.frameGeometry().center().y();
            // A palette raised meanwhile stays under the dialog.
            EXPECT_TRUE(UiModalOrder::isBlocked(histogram));
            const bool focused = WaitFor([&] {
                return QApplication::focusWidget() && QApplication::focusWidget()->window() == &dialog;
            });
            EXPECT_TRUE(focused) << "the dialog has the keyboard";
            // On a screen: no palette covers it.
            if (std::getenv(kUiRealWindowsVariable))
                EXPECT_TRUE(WaitFor([&] {
                    return uiShowsOnTop(&dialog, dialog.mapToGlobal(dialog.rect().center()));
                })) << "the dialog is under another window";
            if (round == 0 && focused)
                TypeANameRefused(dialog);
            xptest::press(QApplication::focusWidget() ? *QApplication::focusWidget() : dialog, Qt::Key_Escape);
        });
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFileSaveAs));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(WaitFor([&] {
            return QApplication::activeWindow() == frame.get() && QApplication::focusWidget() == &picture;
        })) << "the keyboard is with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

TEST_F(SaveAsOwnerTest, SaveAsBelongsToTheMainWindow)
{
    SaveAsBelongsToTheMainWindow();
}

// The same on an X server without a window manager: only the program gives
// the activation to the dialog and back.
TEST_F(SaveAsOwnerTest, SaveAsBelongsToTheMainWindowOnAnXServer)
{
    UI_RUN_IN_REAL_WINDOWS();
    SaveAsBelongsToTheMainWindow();
}

// Under a window manager, as on a user's desktop: it places the dialog,
// stacks it and hands the activation on as the dialogs come and go.
TEST_F(SaveAsOwnerTest, SaveAsBelongsToTheMainWindowUnderAWindowManager)
{
    UI_RUN_IN_REAL_WINDOWS_UNDER_A_WINDOW_MANAGER();
    SaveAsBelongsToTheMainWindow();
}

} // namespace save_as_owner_test
