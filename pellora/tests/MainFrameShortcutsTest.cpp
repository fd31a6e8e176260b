// The main window's shortcuts as the user types them, wherever the keyboard
// focus is: in the zoom box, in the rating filter box, in a palette, and in
// the thumbnail view reached by Tab, which then takes the arrow keys as
// after a click.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QTreeWidgetItem>
#include <QWidget>

#include "BrowserTestFiles.h"
#include "MainFrameFixture.h"
#include "browser/BbUIObject.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/MainFrameMenuState.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/preview/PreviewToolbar.h"
#include "pellora/app/RootPanel.h"
#include "ui/UiPaletteContents.h"
#include "uikit/LfAttachedControl.h"

namespace main_frame_shortcuts_test {

using namespace pellora;

namespace {

class MainFrameShortcutsTest : public pellora_test::MainFrameFixture {
protected:
    std::vector<XpString> writePictures(int32_t count)
    {
        std::vector<XpString> paths;
        for (int32_t i = 0; i < count; ++i)
            paths.push_back(WriteBytes("pics/p" + std::to_string(i) + ".jpg",
                                       browsertest::jpegOf(48, 32, uint8_t(30 + 40 * i), 120, uint8_t(200 - 30 * i))));
        return paths;
    }

    static void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { typeKey(key, modifiers); }

    // Tab until the widget has the focus; false when a round of the window's
    // controls never reached it.
    static bool tabTo(const QWidget* widget)
    {
        for (int i = 0; i < 40 && QApplication::focusWidget() != widget; ++i) {
            type(Qt::Key_Tab);
            if (::testing::Test::HasFatalFailure())
                return false;
        }
        return QApplication::focusWidget() == widget;
    }

    static std::string focusName()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->metaObject()->className() : "nothing";
    }
};

} // namespace

// Ctrl+S, Ctrl+O and Ctrl+I run their commands with the focus in the zoom
// box, in the rating filter box, in the Information palette's list and in
// the thumbnail view; each box and the list keep the arrow keys for
// themselves, and the thumbnail view, reached by Tab, moves the selection
// with them as after a click.
TEST_F(MainFrameShortcutsTest, ShortcutsWorkFromEveryControl)
{
    const std::vector<XpString> paths = writePictures(4);
    auto frame = frameWithImported(paths);
    LfConfiguration& c = frame->configuration();
    // The program's main window takes the program's shortcuts.
    m_app.setMainFrame(&frame->window());
    frame->window().activateWindow();
    ASSERT_TRUE(waitFor([&] { return frame->window().isActiveWindow(); }));
    // At 100 %: fitting the picture to the window disables the zoom box.
    frame->window().commandAction(344)->trigger();
    pump();

    int saved = 0, opened = 0, added = 0;
    PlWorkspaceChoosers choosers;
    choosers.saveWorkspace = [&] { ++saved; return XpString(); };
    choosers.openWorkspace = [&] { ++opened; return XpString(); };
    choosers.addFiles = [&] { ++added; return std::vector<XpString>(); };
    frame->workspaceManager().setChoosers(choosers);

    const RootPanelParts& parts = frame->rootPanel().parts();
    auto* toolbar = dynamic_cast<PreviewToolbar*>(parts.previewToolbar.get());
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(parts.filterCombo);
    QWidget* const zoomBox = toolbar->zoomCombo()->window();
    QWidget* const filterBox = parts.filterCombo->window();
    QWidget* const thumbnails = frame->browserViewManager().getBrowserView()->window();
    ASSERT_TRUE(zoomBox && filterBox && thumbnails);
    ASSERT_TRUE(waitFor([&] { return zoomBox->isEnabled() && filterBox->isEnabled(); }));

    auto selectedPaths = [&] {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame->browserViewManager().getSelectedTiles(tiles);
        std::vector<std::string> out;
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles)
            out.push_back(tile->getContents()->getPath().ToUtf8());
        return out;
    };
    // The import selected its first file. Five stars (in the workspace
    // only): the rating filter's next step, one star or more, keeps it
    // shown and selected, however soon the view applies the filter.
    ASSERT_EQ(selectedPaths(), std::vector<std::string>{paths[0].ToUtf8()});
    PlDatabaseAccessor* accessor = PlApplication::getInstance()->getDatabaseAccessor();
    const XpSharedPtr<browser::BbContents> rated = accessor->findContents(PlDatabaseAccessor::makeKey(paths[0]));
    ASSERT_TRUE(rated);
    rated->setRating(4);

    // The Information palette, shown for the selection, leaves the keyboard
    // with the main window.
    c.paletteImageInfo() = true;
    DlgInformation* palette = frame->informationPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(waitFor([&] { return palette->isVisible() && palette->list()->topLevelItemCount() > 0; }));
    EXPECT_TRUE(palette->testAttribute(Qt::WA_ShowWithoutActivating));

    // The main window's controls are reached by Tab (the headless platform
    // makes every window it shows the active one, the palette too: the
    // main window is made active again first); the palette's list by a
    // click into it.
    auto byTab = [&](QWidget* widget) {
        return [&frame, widget] {
            frame->window().activateWindow();
            return waitFor([&] { return frame->window().isActiveWindow(); }) && tabTo(widget);
        };
    };
    auto intoThePalette = [&] {
        palette->activateWindow();
        palette->list()->setFocus(Qt::MouseFocusReason);
        return waitFor([&] { return QApplication::focusWidget() == palette->list(); });
    };
    const std::vector<std::string> first{paths[0].ToUtf8()};
    struct Control {
        const char* name;
        std::function<bool()> reach;
        // The arrow keys act on the control, never on another.
        std::function<void()> arrows;
    };
    const Control controls[] = {
        {"the zoom box", byTab(zoomBox),
         [&] {
             const double ratio = c.previewZoomRatio().get();
             type(Qt::Key_Down);
             EXPECT_NE(c.previewZoomRatio().get(), ratio) << "the zoom list steps";
             type(Qt::Key_Up);
             EXPECT_EQ(c.previewZoomRatio().get(), ratio);
             EXPECT_EQ(selectedPaths(), first);
         }},
        {"the filter box", byTab(filterBox),
         [&] {
             type(Qt::Key_Down);
             EXPECT_NE(c.findMode().get(), -1) << "the rating filter steps";
             type(Qt::Key_Up);
             EXPECT_EQ(c.findMode().get(), -1);
             pump(10);
             EXPECT_EQ(selectedPaths(), first);
         }},
        {"the Information palette", intoThePalette,
         [&] {
             QTreeWidgetItem* row = palette->list()->currentItem();
             type(Qt::Key_Down);
             EXPECT_NE(palette->list()->currentItem(), row) << "the list's row moves";
             EXPECT_EQ(selectedPaths(), first);
         }},
        {"the thumbnail view", byTab(thumbnails),
         [&] {
             // Reached by Tab, the view moves the selection as after a click,
             // and the status bar follows.
             type(Qt::Key_Right);
             EXPECT_TRUE(waitFor([&] { return selectedPaths() == std::vector<std::string>{paths[1].ToUtf8()}; }))
                 << ::testing::PrintToString(selectedPaths());
             type(Qt::Key_Left);
             EXPECT_TRUE(waitFor([&] { return selectedPaths() == first; }))
                 << ::testing::PrintToString(selectedPaths());
             EXPECT_TRUE(waitFor([&] { return frame->window().statusText() == selectionStatusText({paths[0]}); }));
         }},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        // Each command as typed, the focus brought back first (Open gives
        // it to the main window when it is done).
        struct Shortcut {
            int key;
            const int* count;
        };
        for (const Shortcut& shortcut : {Shortcut{Qt::Key_S, &saved}, Shortcut{Qt::Key_O, &opened},
                                         Shortcut{Qt::Key_I, &added}}) {
            ASSERT_TRUE(control.reach()) << "the focus is on " << focusName();
            const int before = *shortcut.count;
            type(shortcut.key, Qt::ControlModifier);
            EXPECT_EQ(*shortcut.count, before + 1) << "Ctrl+" << char(shortcut.key);
        }
        ASSERT_TRUE(control.reach()) << "the focus is on " << focusName();
        control.arrows();
    }
    EXPECT_EQ(saved, 4);
    EXPECT_EQ(opened, 4);
    EXPECT_EQ(added, 4);
}

// Ctrl+Q, shown beside File > Exit, ends the program as that item does,
// typed with the focus in the thumbnail view: the unsaved workspace is
// asked about once each time; Cancel keeps the window, No ends it.
TEST_F(MainFrameShortcutsTest, CtrlQEndsAsFileExitDoes)
{
    const std::vector<XpString> paths = writePictures(1);
    struct Way {
        const char* name;
        std::function<void(MainFrame&)> ask;
    };
    const Way ways[] = {
        {"File > Exit", [](MainFrame& frame) { frame.window().commandAction(57665)->trigger(); }},
        {"Ctrl+Q", [](MainFrame&) { type(Qt::Key_Q, Qt::ControlModifier); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        auto frame = frameWithImported(paths);
        EXPECT_TRUE(frame->window().commandAction(57665)->text().endsWith(QStringLiteral("\tCtrl+Q")));
        m_app.setMainFrame(&frame->window());
        frame->window().activateWindow();
        ASSERT_TRUE(waitFor([&] { return frame->window().isActiveWindow(); }));
        ASSERT_TRUE(tabTo(frame->browserViewManager().getBrowserView()->window())) << focusName();

        boxes.shown.clear();
        boxes.answer = WorkspaceManager::kCancel;
        way.ask(*frame);
        pump();
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(frame->window().isVisible()) << "Cancel keeps the window";

        boxes.answer = 8;  // No
        way.ask(*frame);
        pump();
        EXPECT_EQ(boxes.shown.size(), 2u);
        EXPECT_FALSE(frame->window().isVisible()) << "No ends it";
        m_app.setMainFrame(nullptr);
    }
}

} // namespace main_frame_shortcuts_test
