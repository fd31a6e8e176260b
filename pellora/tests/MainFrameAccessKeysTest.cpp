// pellora's menus and its own dialogs from the keyboard: Alt and a letter
// reach every item of every menu of the real main window and every button of
// the dialogs it opens, no two items of one menu or dialog sharing a key.
// Headless.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include "BrowserTestFiles.h"
#include "MainFrameFixture.h"
#include "XpTestMenus.h"
#include "XpTestModal.h"
#include "XpTestPdf.h"
#include "pellora/app/MainFrame.h"
#include "pellora/print/DlgIndexPrintPreview.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "uikit/LfMenu.h"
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

// The menus a right click on a thumbnail opens, in the thumbnail layout and
// in the preview layout (where it is the active pane's menu): every item,
// in the menu and its sub-menus, has a key no other item of its menu has.
TEST_F(MainFrameAccessKeysTest, ContextMenusGiveEveryItemItsOwnKey)
{
    const XpString picture = WriteBytes("pics/a.jpg", browsertest::jpegOf(48, 32, 200, 60, 40));
    auto frame = frameWithImported({picture});
    std::vector<std::string> faults;
    int menus = 0;
    const LfPopupMenu::Tracker previous =
        LfPopupMenu::setTracker([&](QMenu& menu, const XpPoint&, QWidget*) -> QAction* {
            ++menus;
            std::vector<QMenu*> open{&menu};
            while (!open.empty()) {
                QMenu* shown = open.back();
                open.pop_back();
                xptest::addAccessKeyClashes(shown->actions(), shown->title().toStdString(), faults);
                for (QAction* item : shown->actions()) {
                    if (item->isSeparator())
                        continue;
                    if (xptest::accessKey(item->text()).isNull())
                        faults.push_back("'" + item->text().toStdString() + "' has no key");
                    if (item->menu())
                        open.push_back(item->menu());
                }
            }
            return nullptr;
        });
    const struct {
        const char* menu;
        bool previewLayout;
    } cases[] = {{"thumbnail menu", false}, {"preview menu", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        frame->configuration().layoutMode() = c.previewLayout;
        settle(*frame);
        faults.clear();
        const int before = menus;
        // A right click in the middle of the file's tile.
        XpSharedPtr<browser::BbUIObjectContents> tile;
        ASSERT_TRUE(waitFor([&] {
            tile = tileOf(*frame, picture);
            return tile && atRest(*frame) && !tile->getPreviousBounds().IsEmpty();
        }));
        QWidget* widget = canvas(*frame).window();
        const XpRect b = tile->getPreviousBounds();
        const QPoint at((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(widget->mapToGlobal(at)),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
        pump(5);
        EXPECT_EQ(menus, before + 1) << "the right click opens one menu";
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    }
    LfPopupMenu::setTracker(previous);
}

} // namespace main_frame_access_keys_test
