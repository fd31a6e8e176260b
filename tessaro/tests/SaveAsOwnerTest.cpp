// File > Save As belongs to the main window, as Open and the other dialogs
// do: its dialog opens over the main window (the window manager keeps it
// there, above the palettes), and after Escape the keyboard is back in the
// picture that had it, not with the palette on top.

#include <gtest/gtest.h>

#include <QApplication>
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
};

} // namespace

// Twice: the dialog is the main window's, stands above the palettes and
// has the keys; after Escape the picture has them again.
void SaveAsOwnerTest::SaveAsBelongsToTheMainWindow()
{
    struct Restore {
        ~Restore() { QuintaraDoc::resetServices(); }
    } restore;
    QuintaraDoc::resetServices();
    Start();
    ASSERT_NE(OpenLoaded(WriteRaw("a.VZK")), nullptr);
    auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
    ASSERT_NE(child, nullptr);
    QuintaraView& picture = *child->rightView();
    QWidget* histogram = frame->palette(CMainFrame::kHistogram);
    ASSERT_TRUE(WaitFor([&] { return histogram->isVisible(); }));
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
            // A palette raised meanwhile stays under the dialog.
            EXPECT_TRUE(UiModalOrder::isBlocked(histogram));
            const bool focused = WaitFor([&] {
                return QApplication::focusWidget() && QApplication::focusWidget()->window() == &dialog;
            });
            EXPECT_TRUE(focused) << "the dialog has the keyboard";
            xptest::press(focused ? *QApplication::focusWidget() : dialog, Qt::Key_Escape);
        });
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFileSaveAs));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(WaitFor([&] {
            return QApplication::activeWindow() == frame.get() && QApplication::focusWidget() == &picture;
        })) << "the keyboard is with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

// Left out of the runs for now: with the converter's Save As given the main
// window as its owner, a development palette (the sharpness box of "Detail &
// Effects") is the active window while the dialog runs on the headless
// display, so a click into the dialog's name box leaves the keys in the
// palette (RawSaveTest.SaveAsNameFollowsTheType); the dialog keeps no owner
// until that is found.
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

} // namespace save_as_owner_test
