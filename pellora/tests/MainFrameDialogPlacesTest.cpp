// pellora's dialogs stand over the window they were opened from: the file
// choosers (Open Workspace, Save Workspace As, Add Files, the Add Folder
// and Copy to Folder choosers, the development settings' Save As), the
// print dialog and the print-to-file name asked over it open centred over
// their window, never in the middle of the screen or at a corner of the
// window. Headless, and once more on an X server under a window manager.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "BrowserTestFiles.h"
#include "MainFrameFixture.h"
#include "UiRealWindows.h"
#include "XpTestModal.h"
#include "XpTestPdf.h"
#include "base/XpRegistry.h"
#include "pellora/app/MainFrame.h"
#include "pellora/common/PlLaunchers.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "framework/BfApplication.h"
#include "ui/DlgPrintPreview.h"
#include "ui/UiWindowPlacement.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFolderDialog.h"

namespace main_frame_dialog_places_test {

using namespace pellora;

namespace {

// Where a dialog stands against its window, for the failure's message.
std::string placeText(const QWidget& dialog, const QWidget& window)
{
    const QRect d = dialog.frameGeometry();
    const QRect w = window.frameGeometry();
    return "the dialog at " + std::to_string(d.x()) + "," + std::to_string(d.y()) + " " + std::to_string(d.width()) +
           "x" + std::to_string(d.height()) + ", its window at " + std::to_string(w.x()) + "," +
           std::to_string(w.y()) + " " + std::to_string(w.width()) + "x" + std::to_string(w.height());
}

class DialogPlaces : public pellora_test::MainFrameFixture {
protected:
    // The window shown at the place with a picture selected (File > Print
    // needs one); the dialogs are opened from its menus in turn, and each
    // must come up with its centre inside the window it belongs to, that
    // window its parent.
    void dialogsStandOver(const QRect& place)
    {
        std::filesystem::create_directories(Native("pics"));
        const XpString picture = WriteBytes("pics/a.jpg", browsertest::jpegOf(48, 32, 200, 60, 40));
        auto frame = frameWithImported({picture});
        QWidget& window = frame->window();
        window.setGeometry(place);
        ASSERT_TRUE(waitFor([&] { return window.isVisible() && window.frameGeometry().intersects(place); }));
        pump(10);
        frame->configuration().layoutMode() = false;
        clickFile(*frame, picture);
        frame->workspaceManager().updateSelectionState();
        // The real choosers, and No to whether the workspace is to be saved
        // first.
        frame->workspaceManager().setChoosers(PlWorkspaceChoosers());
        boxes.answer = 8;

        // Waits until the dialog stands over the window (the window system
        // may place it after it is shown), then says whether it does.
        auto standsOver = [](QWidget& dialog, QWidget& over) {
            const bool owned = dialog.parentWidget() && dialog.parentWidget()->window() == &over;
            EXPECT_TRUE(owned) << "the dialog belongs to no window, or to another";
            const bool centred = waitFor([&] {
                return dialog.isVisible() && over.frameGeometry().contains(dialog.frameGeometry().center());
            });
            EXPECT_TRUE(centred) << placeText(dialog, over);
        };
        struct Way {
            const char* name;
            std::function<void()> open;
        };
        const Way ways[] = {
            {"File > Open Workspace", [&] { frame->window().commandAction(201)->trigger(); }},
            {"File > Save Workspace As", [&] { frame->window().commandAction(203)->trigger(); }},
            {"File > Add Files", [&] { frame->window().commandAction(210)->trigger(); }},
            {"File > Add Folder", [&] { frame->window().commandAction(211)->trigger(); }},
            {"Copy to Folder", [] {
                 XpString folder;
                 chooseFolder(folder);
             }},
            {"Export Development Settings", [] {
                 XpString path;
                 chooseParametersFile(path, true, u"a-ver000.VZK");
             }},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            bool shown = false;
            xptest::whenModalIs([](QWidget& modal) { return qobject_cast<QFileDialog*>(&modal) != nullptr; },
                                [&](QWidget& modal) {
                                    shown = true;
                                    standsOver(modal, window);
                                    xptest::endModalWindows();
                                },
                                way.name);
            way.open();
            EXPECT_TRUE(shown);
            ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        }

        // File > Print, and the name of the file the PDF printer writes,
        // asked over the print dialog. The dialog was last closed in the
        // screen's lower right corner, away from the window.
        SCOPED_TRACE("File > Print");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (XpRegistry* key = bfOpenRegistryKey(u"Print")) {
            const QRect last(screen.bottomRight() - QPoint(779, 539), QSize(780, 540));
            uiWriteNormalPosition([key](const char16_t* name, int32_t value) { key->SetInt(name, value); }, last);
            XpRegistry::Close(key);
        }
        bool printShown = false;
        bool nameShown = false;
        xptest::whenModalOf<DlgPrintPreview>([&](DlgPrintPreview& dialog) {
            printShown = true;
            standsOver(dialog, window);
            ASSERT_TRUE(waitFor([&] { return dialog.control<QComboBox>(dialog.ids().printers)->count() > 0; }));
            xptest::choosePdfPrinter(dialog);
            xptest::whenModalOf<UiFileDialog>([&](UiFileDialog& save) {
                nameShown = true;
                standsOver(save, dialog);
                save.reject();
            });
            dialog.executeCommand(dialog.ids().print);
            dialog.endDialog(2);
        });
        frame->updateMenuDisplay();
        QAction* print = frame->window().commandAction(221);
        ASSERT_TRUE(print && print->isEnabled());
        print->trigger();
        EXPECT_TRUE(printShown);
        EXPECT_TRUE(nameShown);
        ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    }
};

} // namespace

// The window is placed off the middle of the screen, its right and lower
// edges short of the screen's centre: a dialog centred on the screen stands
// outside it. Each dialog, kept on the screen, still has its centre inside.
TEST_F(DialogPlaces, DialogsStandOverTheirWindow)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(screen.center() - QPoint(801, 601), QSize(800, 600));
    ASSERT_FALSE(place.contains(screen.center()));
    dialogsStandOver(place);
}

// The same under a window manager, which frames the windows and places
// them by its own rules: the window stands right of the screen's centre.
TEST_F(DialogPlaces, DialogsStandOverTheirWindowUnderARealWindowManager)
{
    UI_RUN_IN_REAL_WINDOWS_UNDER_A_WINDOW_MANAGER();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    dialogsStandOver(QRect(screen.center() + QPoint(40, -300), QSize(800, 600)));
}

} // namespace main_frame_dialog_places_test
