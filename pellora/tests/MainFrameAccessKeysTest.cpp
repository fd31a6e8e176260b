// pellora's menus and its own dialogs from the keyboard: Alt and a letter
// reach every item of every menu of the real main window and every button of
// the dialogs it opens, no two items of one menu or dialog sharing a key.
// Headless.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenuBar>

#include "BrowserTestFiles.h"
#include "MainFrameFixture.h"
#include "XpTestMenus.h"
#include "XpTestModal.h"
#include "XpTestPdf.h"
#include "pellora/app/MainFrame.h"
#include "pellora/print/DlgIndexPrintPreview.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/DlgPageSetup.h"
#include "ui/DlgPrintPreview.h"

namespace main_frame_access_keys_test {

using pellora::DlgIndexPrintPreview;
using pellora::DlgOperationSelect;

namespace {

class MainFrameAccessKeysTest : public pellora_test::MainFrameFixture {};

// The window is a T and has the keyboard focus.
template <class T>
bool isA(QWidget& window)
{
    const QWidget* focus = QApplication::focusWidget();
    return dynamic_cast<T*>(&window) != nullptr && focus && focus->window() == &window;
}

} // namespace

// Every menu and sub-menu, opened with pictures in the workspace and one of
// them selected: no two items share an access key.
TEST_F(MainFrameAccessKeysTest, AccessKeysAreUniqueInEveryMenu)
{
    const std::vector<XpString> paths = {WriteBytes("pics/a.jpg", browsertest::jpegOf(48, 32, 200, 60, 40)),
                                         WriteBytes("pics/b.jpg", browsertest::jpegOf(48, 32, 40, 60, 200))};
    auto frame = frameWithImported(paths);
    QMenuBar* bar = frame->window().menuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    const std::vector<std::string> clashes = xptest::accessKeyClashes(*bar);
    EXPECT_TRUE(clashes.empty()) << ::testing::PrintToString(clashes);
}

// pellora's own dialogs as File > New (the start-up chooser), File > Print,
// File > Print Index and the PDF printer's Properties open them: every
// button, and every label that names a field, has a key of its own, and
// Alt with the key typed where the focus is presses it.
TEST_F(MainFrameAccessKeysTest, OwnDialogsAnswerToTheirKeys)
{
    const XpString picture = WriteBytes("pics/a.jpg", browsertest::jpegOf(48, 32, 200, 60, 40));
    auto frame = frameWithImported({picture});
    showInPlace(*frame, picture);
    frame->workspaceManager().updateSelectionState();

    // Checks the dialog up now and leaves it by Alt and its key.
    auto check = [](QWidget& dialog, int leaveBy, bool& left) {
        const std::vector<std::string> faults = xptest::dialogAccessKeyFaults(dialog);
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        typeKey(leaveBy, Qt::AltModifier);
        // A button pressed by its key shows itself pressed a moment first.
        left = waitFor([&] { return QApplication::activeModalWidget() != &dialog; });
        if (!left)
            xptest::endModalWindows();
    };
    const struct {
        const char* dialog;
        uint32_t command;
        bool (*isIt)(QWidget&);
        int leaveBy;   // with Alt: Start Empty, Cancel
        bool paper;    // its Properties open the paper dialog first
    } cases[] = {
        {"print", 221, isA<DlgPrintPreview>, Qt::Key_C, true},
        {"index print", 220, isA<DlgIndexPrintPreview>, Qt::Key_C, false},
        {"start-up chooser", 200, isA<DlgOperationSelect>, Qt::Key_S, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        bool shown = false;
        bool left = false;
        xptest::whenModalIs(
            c.isIt,
            [&](QWidget& dialog) {
                shown = true;
                if (!c.paper) {
                    check(dialog, c.leaveBy, left);
                    return;
                }
                // Its own keys, then Alt+R opens the paper dialog of the PDF
                // printer, checked and left by Alt+C. The window system gives
                // the focus back to the print dialog, which the headless
                // platform does not: it is ended here.
                const std::vector<std::string> faults = xptest::dialogAccessKeyFaults(dialog);
                EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
                xptest::choosePdfPrinter(dynamic_cast<DlgPrintPreview&>(dialog));
                bool paperLeft = false;
                xptest::whenModalIs(isA<DlgPageSetup>, [&](QWidget& paper) { check(paper, Qt::Key_C, paperLeft); },
                                    "paper dialog");
                typeKey(Qt::Key_R, Qt::AltModifier);
                EXPECT_TRUE(waitFor([&] { return paperLeft; })) << "Alt+R opens the paper dialog, Alt+C leaves it";
                left = true;
                xptest::endModalWindows();
            },
            c.dialog);
        frame->updateMenuDisplay();
        QAction* command = frame->window().commandAction(c.command);
        ASSERT_TRUE(command && command->isEnabled());
        command->trigger();
        ASSERT_TRUE(waitFor([&] { return shown && !QApplication::activeModalWidget(); }));
        EXPECT_TRUE(left);
    }
}

} // namespace main_frame_access_keys_test
