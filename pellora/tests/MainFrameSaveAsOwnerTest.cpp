// File > Save As of the workspace belongs to the main window: its dialog
// opens over it (the window manager keeps it there), and after Escape the
// keyboard is back in the window that had it, not with a palette.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QWindow>

#include "BrowserTestFiles.h"
#include "MainFrameFixture.h"
#include "XpTestModal.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PlPalettes.h"
#include "ui/UiFileDialog.h"

namespace main_frame_save_as_owner_test {

using namespace pellora;

namespace {

class MainFrameSaveAsOwnerTest : public pellora_test::MainFrameFixture {};

} // namespace

TEST_F(MainFrameSaveAsOwnerTest, SaveAsBelongsToTheMainWindow)
{
    std::vector<XpString> paths;
    for (int32_t i = 0; i < 2; ++i)
        paths.push_back(WriteBytes("pics/p" + std::to_string(i) + ".jpg", browsertest::jpegOf(48, 32, 90, 120, 60)));
    auto frame = frameWithImported(paths);
    m_app.setMainFrame(&frame->window());
    // A palette up beside the window, as the user keeps it.
    frame->configuration().paletteImageInfo().set(true);
    ASSERT_TRUE(waitFor([&] { return frame->informationPalette() && frame->informationPalette()->isVisible(); }));
    QWidget* const thumbnails = frame->browserViewManager().getBrowserView()->window();
    ASSERT_NE(thumbnails, nullptr);
    ASSERT_TRUE(waitFor([&] {
        if (!frame->window().isActiveWindow())
            frame->window().activateWindow();
        thumbnails->setFocus(Qt::MouseFocusReason);
        return QApplication::focusWidget() == thumbnails;
    }));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bool shown = false;
        xptest::whenModal([&](QWidget& dialog) {
            shown = dynamic_cast<UiFileDialog*>(&dialog) != nullptr;
            EXPECT_EQ(dialog.parentWidget(), &frame->window());
            ASSERT_NE(dialog.windowHandle(), nullptr);
            EXPECT_EQ(dialog.windowHandle()->transientParent(), frame->window().windowHandle());
            const bool focused = waitFor([&] {
                return QApplication::focusWidget() && QApplication::focusWidget()->window() == &dialog;
            });
            EXPECT_TRUE(focused) << "the dialog has the keyboard";
            xptest::press(focused ? *QApplication::focusWidget() : dialog, Qt::Key_Escape);
        });
        frame->window().commandAction(203)->trigger();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(waitFor([&] {
            return QApplication::activeWindow() == &frame->window() && QApplication::focusWidget() == thumbnails;
        })) << "the keyboard is with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

} // namespace main_frame_save_as_owner_test
