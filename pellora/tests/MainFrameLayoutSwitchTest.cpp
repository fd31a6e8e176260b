// The two layouts of pellora's main window and what goes over between them:
// the focus goes with the item (into the previews the active pane shows the
// tile last clicked and takes the keys; back in the grid the first selected
// tile has the focus), the strip selects several tiles as the grid does,
// a selection of several survives the switch either way, the grid opens at
// the focused tile, and removing the first items leaves the grid on the first
// one left.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QTreeWidgetItem>

#include "MainFrameFixture.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "browser/XfNotification.h"
#include "browser/XfObject.h"
#include "framework/BfNotification.h"
#include "base/XpFileOperation.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/MainFrameFragment.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/preview/PreviewToolbar.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/common/PreviewKey.h"
#include "pellora/app/RootPanel.h"
#include "fixtures/raw/RawFileWriter.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_layout_switch_test {

using namespace pellora;

namespace {

using Tile = XpSharedPtr<browser::BbUIObjectContents>;

class MainFrameLayoutSwitchTest : public pellora_test::MainFrameFixture {
protected:
    // Small JPEGs named so that they sort as they were written.
    std::vector<XpString> writePictures(int32_t count)
    {
        std::vector<XpString> paths;
        for (int32_t i = 0; i < count; ++i) {
            xpfixtures::JpegRecipe recipe;
            recipe.width = 64;
            recipe.height = 48;
            const uint8_t level = uint8_t(30 + (i * 47) % 200);
            recipe.pixel = [level](int, int, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = level; };
            char name[32];
            std::snprintf(name, sizeof name, "pics/p%03d.jpg", int(i));
            paths.push_back(WriteBytes(name, xpfixtures::MakeJpeg(recipe)));
        }
        return paths;
    }

    // The main window with the pictures imported, in the layout asked for
    // (the strip below the previews in the preview layout).
    std::unique_ptr<MainFrame> frameWith(const std::vector<XpString>& paths, bool previewLayout,
                                         int width = 1100, int height = 760)
    {
        pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
        auto frame = makeFrame();
        frame->configuration().layoutMode() = previewLayout;
        frame->configuration().thumbnailMode() = 1;
        frame->window().resize(width, height);
        frame->window().show();
        pump();
        frame->importPaths(paths);
        // The import complete: a report of its listing coming after a test's
        // keys would select its first tile again.
        EXPECT_TRUE(waitFor([&] {
            return fileCount(*frame) == int32_t(paths.size()) && frame->configuration().hasSelection().get() &&
                   !frame->workspaceManager().isSelectFirstAfterImport();
        }));
        return frame;
    }

    static PlBaseView& canvas(MainFrame& frame)
    {
        return *dynamic_cast<PlBaseView*>(frame.browserViewManager().getBrowserView().get());
    }
    static PlUIStyleContents* style(MainFrame& frame)
    {
        const XpSharedPtr<browser::BbUIView> view = frame.browserViewManager().getView();
        return view ? dynamic_cast<PlUIStyleContents*>(view->getStyle()) : nullptr;
    }

    // The tile of the file in the style shown now.
    static Tile tileOf(MainFrame& frame, const XpString& path)
    {
        std::vector<Tile> tiles;
        frame.browserViewManager().getTiles(tiles, false);
        for (const Tile& tile : tiles)
            if (tile->getContents() && tile->getContents()->getPath() == path && tile->getVersionIndex() == -1)
                return tile;
        return Tile();
    }

    // The selected files, in the view's order.
    static std::vector<std::string> selectedPaths(MainFrame& frame)
    {
        std::vector<Tile> tiles;
        frame.browserViewManager().getSelectedTiles(tiles);
        std::vector<std::string> out;
        for (const Tile& tile : tiles)
            out.push_back(tile->getContents()->getPath().ToUtf8());
        return out;
    }
    static std::vector<std::string> pathsAt(const std::vector<XpString>& paths, std::initializer_list<int> indices)
    {
        std::vector<std::string> out;
        for (int i : indices)
            out.push_back(paths[size_t(i)].ToUtf8());
        return out;
    }

    static std::string focusPath(MainFrame& frame)
    {
        PlUIStyleContents* contents = style(frame);
        const XpSharedPtr<browser::BbUIObject> focus = contents ? contents->getFocusObject() : nullptr;
        const auto* tile = dynamic_cast<const browser::BbUIObjectContents*>(focus.get());
        return tile && tile->getContents() ? tile->getContents()->getPath().ToUtf8() : std::string();
    }

    // A press and release of the left button on the file's tile, on the
    // thumbnail view's window as the user makes them.
    void click(MainFrame& frame, const XpString& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        PlBaseView& view = canvas(frame);
        Tile tile;
        ASSERT_TRUE(waitFor([&] {
            tile = tileOf(frame, path);
            return tile && !view.isTicking() && !tile->getPreviousBounds().IsEmpty();
        })) << path.ToUtf8();
        QWidget* widget = view.window();
        ASSERT_NE(widget, nullptr);
        const XpRect b = tile->getPreviousBounds();
        const QPoint at((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        ASSERT_TRUE(widget->rect().contains(at)) << path.ToUtf8() << " at " << at.x() << "," << at.y();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            QCoreApplication::sendEvent(widget, &event);
        }
        pump(10);
    }

    static void press(MainFrame& frame, int key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* widget = canvas(frame).window();
        ASSERT_NE(widget, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(widget, &up);
        pump(10);
    }

    // The layout switched through its menu item, once the view settled.
    void switchLayout(MainFrame& frame, bool previewLayout)
    {
        frame.window().commandAction(previewLayout ? 310 : 311)->trigger();
        pump(10);
        ASSERT_TRUE(waitFor([&] { return frame.configuration().layoutMode().get() == previewLayout; }));
        ASSERT_TRUE(waitFor([&] { return !canvas(frame).isTicking(); }));
    }

    static std::string activePanePath(MainFrame& frame)
    {
        const XpSharedPtr<PreviewPane> pane = frame.previewViewManager().activePane();
        const XpSharedPtr<Preview> preview = pane ? pane->getPreview() : XpSharedPtr<Preview>();
        return preview ? preview->getPath().ToUtf8() : std::string();
    }

    // The tile lies inside the canvas as it is drawn now.
    static bool shown(MainFrame& frame, const Tile& tile)
    {
        PlUIStyleContents* contents = style(frame);
        if (!contents || !tile)
            return false;
        const XpRect viewport = canvas(frame).clientRect();
        const XpRect b = tile->getPreviousBounds();
        return !b.IsEmpty() && b.top >= 0 && b.left >= 0 && b.bottom <= viewport.Height() &&
               b.right <= viewport.Width() && contents->getViewRect().top == canvas(frame).scrollPosition().y;
    }
};

} // namespace

// Ctrl-clicks in the grid leave the focus on the tile last clicked: the
// previews open on that picture, read afresh, with the keys in the active
// pane. Back in the grid the first selected tile has the focus and the grid
// has the keys; the selection of three is whole both ways.
TEST_F(MainFrameLayoutSwitchTest, LayoutSwitchHandsOverTheFocus)
{
    const std::vector<XpString> paths = writePictures(6);
    auto frame = frameWith(paths, false);
    click(*frame, paths[1]);
    click(*frame, paths[4], Qt::ControlModifier);
    click(*frame, paths[2], Qt::ControlModifier);
    ASSERT_EQ(selectedPaths(*frame), pathsAt(paths, {1, 2, 4}));
    ASSERT_EQ(focusPath(*frame), paths[2].ToUtf8());

    const XpSharedPtr<Preview> before = frame->previewViewManager().getPanePreview(0);
    switchLayout(*frame, true);
    EXPECT_TRUE(waitFor([&] { return activePanePath(*frame) == paths[2].ToUtf8(); }))
        << "the pane shows " << activePanePath(*frame);
    pump(20);
    EXPECT_EQ(activePanePath(*frame), paths[2].ToUtf8()) << "and keeps showing it";
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(waitFor([&] { return pane->hasFocus(); })) << "the active pane takes the keys";
    EXPECT_FALSE(canvas(*frame).hasFocus());
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {1, 2, 4}));
    EXPECT_EQ(focusPath(*frame), paths[2].ToUtf8());
    EXPECT_TRUE(waitFor([&] {
        const XpSharedPtr<Preview> now = frame->previewViewManager().getPanePreview(0);
        return now && now != before && now->isCompleted();
    })) << "the picture read afresh";

    switchLayout(*frame, false);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {1, 2, 4}));
    EXPECT_EQ(focusPath(*frame), paths[1].ToUtf8()) << "the first selected tile";
    EXPECT_TRUE(waitFor([&] { return canvas(*frame).hasFocus(); })) << "the grid takes the keys";

    // The same walk twice gives the same hand-over.
    click(*frame, paths[5], Qt::ControlModifier);
    switchLayout(*frame, true);
    EXPECT_TRUE(waitFor([&] { return activePanePath(*frame) == paths[5].ToUtf8(); }));
    switchLayout(*frame, false);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {1, 2, 4, 5}));
    EXPECT_EQ(focusPath(*frame), paths[1].ToUtf8());
}

// The strip selects as the grid does: Shift+Right and Shift-click take a
// range from the anchor, Ctrl-click adds or drops one tile and the pane shows
// the tile last clicked. The selection goes over to the grid and back whole,
// and the first Shift-click in the grid runs from the same anchor.
TEST_F(MainFrameLayoutSwitchTest, StripSelectsSeveral)
{
    const std::vector<XpString> paths = writePictures(8);
    auto frame = frameWith(paths, true);
    click(*frame, paths[0]);
    press(*frame, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {0, 1})) << "Shift+Right";
    click(*frame, paths[3], Qt::ShiftModifier);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {0, 1, 2, 3})) << "Shift-click";
    click(*frame, paths[5], Qt::ControlModifier);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {0, 1, 2, 3, 5})) << "Ctrl-click adds";
    EXPECT_TRUE(waitFor([&] { return activePanePath(*frame) == paths[5].ToUtf8(); }))
        << "the pane shows " << activePanePath(*frame);
    click(*frame, paths[2], Qt::ControlModifier);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {0, 1, 3, 5})) << "Ctrl-click drops";
    // The menus count what is selected: several files for a batch.
    frame->updateMenuDisplay();
    EXPECT_TRUE(frame->configuration().hasSelection().get());

    switchLayout(*frame, false);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {0, 1, 3, 5})) << "into the grid";
    switchLayout(*frame, true);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {0, 1, 3, 5})) << "back into the strip";

    // In the grid, Shift-click runs from the anchor set in the strip (its
    // first plain click), not from the clicked tile alone.
    switchLayout(*frame, false);
    click(*frame, paths[6], Qt::ShiftModifier);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {0, 1, 2, 3, 4, 5, 6}));
    // A plain click in the strip still selects one.
    switchLayout(*frame, true);
    click(*frame, paths[4]);
    EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {4}));
}

// The information palette describes the picture the active pane shows,
// however the pane came to show it: Ctrl-clicks that leave the first
// selected tile elsewhere, the keys moving through the strip, and another
// pane made active in a layout of two.
TEST_F(MainFrameLayoutSwitchTest, InformationPaletteFollowsTheActivePane)
{
    const std::vector<XpString> paths = writePictures(6);
    auto frame = frameWith(paths, true);
    frame->configuration().paletteImageInfo() = true;
    DlgInformation* information = frame->informationPalette();
    ASSERT_NE(information, nullptr);
    const auto described = [&] {
        const QTreeWidgetItem* first = information->list()->topLevelItem(0);
        return first ? uiFromQString(first->text(1)).ToUtf8() : std::string();
    };
    const auto name = [&](int i) { return XpFileOperation::GetLastComponent(paths[size_t(i)]).ToUtf8(); };
    const auto follows = [&](int i) {
        return waitFor([&] {
            return activePanePath(*frame) == paths[size_t(i)].ToUtf8() && described() == name(i) &&
                   information->isVisible();
        });
    };

    click(*frame, paths[1]);
    EXPECT_TRUE(follows(1)) << activePanePath(*frame) << " described as " << described();
    click(*frame, paths[4], Qt::ControlModifier);
    EXPECT_TRUE(follows(4)) << activePanePath(*frame) << " described as " << described();
    click(*frame, paths[3], Qt::ControlModifier);
    ASSERT_EQ(selectedPaths(*frame), pathsAt(paths, {1, 3, 4}));
    EXPECT_TRUE(follows(3)) << activePanePath(*frame) << " described as " << described();
    click(*frame, paths[4], Qt::ShiftModifier);
    EXPECT_TRUE(follows(4)) << activePanePath(*frame) << " described as " << described();
    press(*frame, Qt::Key_Right, Qt::NoModifier);
    EXPECT_TRUE(follows(5)) << activePanePath(*frame) << " described as " << described();

    // Two panes, the second showing another picture, made active.
    frame->window().commandAction(331)->trigger();
    ASSERT_TRUE(waitFor([&] { return frame->configuration().viewMode().get() == 2; }));
    PreviewViewManager& previews = frame->previewViewManager();
    const XpSharedPtr<PreviewPane> first = previews.activePane();
    ASSERT_TRUE(first);
    const Tile other = tileOf(*frame, paths[0]);
    ASSERT_TRUE(other);
    const int32_t firstPosition = previews.getPanePreview(0) == first->getPreview() ? 0 : 1;
    previews.setPaneContents(PreviewKey(other->getLocation(), -1), 1 - firstPosition);
    int32_t otherId = -1;
    ASSERT_TRUE(waitFor([&] {
        for (int32_t id = 0; id < 4; ++id) {
            const XpSharedPtr<Preview> preview = previews.getPanePreviewById(id);
            if (preview && preview->getPath() == paths[0] && id != first->index())
                otherId = id;
        }
        return otherId >= 0;
    }));
    previews.setActivePaneID(otherId);
    EXPECT_TRUE(follows(0)) << activePanePath(*frame) << " described as " << described();
    previews.setActivePaneID(first->index());
    EXPECT_TRUE(follows(5)) << activePanePath(*frame) << " described as " << described();
}

// Removing the first hundred of two hundred files from the workspace, with
// the grid at its top: the grid shows the first file left at its top.
TEST_F(MainFrameLayoutSwitchTest, RemovingTheFirstItemsShowsTheFirstOneLeft)
{
    const std::vector<XpString> paths = writePictures(200);
    auto frame = frameWith(paths, false);
    BrowserViewManager& browser = frame->browserViewManager();
    ASSERT_TRUE(waitFor([&] { return !canvas(*frame).isTicking(); }));
    EXPECT_EQ(canvas(*frame).scrollPosition().y, 0);
    browser.clearSelection();
    for (int i = 0; i < 100; ++i)
        browser.getView()->setObjectSelected(tileOf(*frame, paths[size_t(i)]), true, false);
    frame->workspaceManager().updateSelectionState();
    ASSERT_EQ(selectedPaths(*frame).size(), 100u);
    frame->updateMenuDisplay();
    frame->window().commandAction(540)->trigger();  // Remove from Workspace
    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 100; }));
    Tile first;
    EXPECT_TRUE(waitFor([&] {
        first = tileOf(*frame, paths[100]);
        return first && !canvas(*frame).isTicking() && shown(*frame, first) && first->getPreviousBounds().top < 40;
    })) << "scrolled to " << canvas(*frame).scrollPosition().y;
    EXPECT_EQ(canvas(*frame).scrollPosition().y, 0);
}

// Going back to the grid from the strip, the grid opens where the focused
// tile is, not at the place it had when it was left: far down the list from
// a grid left at its top, and back at the top from a grid left far down.
TEST_F(MainFrameLayoutSwitchTest, GridOpensAtTheFocusedTile)
{
    const std::vector<XpString> paths = writePictures(200);
    auto frame = frameWith(paths, false);
    ASSERT_TRUE(waitFor([&] { return !canvas(*frame).isTicking(); }));
    ASSERT_EQ(canvas(*frame).scrollPosition().y, 0);
    ASSERT_FALSE(shown(*frame, tileOf(*frame, paths[196]))) << "the window holds only a part of the grid";

    struct Walk {
        const char* name;
        int key;     // from the strip's first tile clicked
        int arrow;   // then this many steps back
        size_t shows;
    };
    const Walk walks[] = {
        {"far down from a grid at its top", Qt::Key_End, 3, 196},
        {"the top from a grid far down", Qt::Key_Home, 0, 0},
        {"far down once more", Qt::Key_End, 1, 198},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        switchLayout(*frame, true);
        press(*frame, walk.key, Qt::NoModifier);
        for (int i = 0; i < walk.arrow; ++i)
            press(*frame, walk.key == Qt::Key_End ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
        ASSERT_TRUE(waitFor([&] { return focusPath(*frame) == paths[walk.shows].ToUtf8(); }))
            << "the strip's focus is on " << focusPath(*frame);
        ASSERT_EQ(selectedPaths(*frame), pathsAt(paths, {int(walk.shows)}));

        switchLayout(*frame, false);
        Tile tile;
        EXPECT_TRUE(waitFor([&] {
            tile = tileOf(*frame, paths[walk.shows]);
            return tile && !canvas(*frame).isTicking() && shown(*frame, tile);
        })) << "the grid scrolled to " << canvas(*frame).scrollPosition().y;
        EXPECT_EQ(focusPath(*frame), paths[walk.shows].ToUtf8());
        // It stays there once the grid is at rest.
        pump(20);
        EXPECT_TRUE(shown(*frame, tile));
    }
}

// The strip moved from below the previews to beside them and back (View >
// Thumbnails): the selected picture in the middle of it stays in view each
// time, even when the scrolls the keys asked for in the row reach the
// window only after the strip went beside (a busy machine).
TEST_F(MainFrameLayoutSwitchTest, TheStripKeepsTheSelectionInViewOnEitherSide)
{
    const std::vector<XpString> paths = writePictures(60);
    auto frame = frameWith(paths, true);
    ASSERT_EQ(frame->configuration().thumbnailMode().get(), 1) << "the strip starts below";
    // A picture in the middle of the strip, reached by the keys.
    press(*frame, Qt::Key_End, Qt::NoModifier);
    for (int i = 0; i < 29; ++i)
        press(*frame, Qt::Key_Left, Qt::NoModifier);
    ASSERT_TRUE(waitFor([&] { return focusPath(*frame) == paths[30].ToUtf8(); }))
        << "the focus is on " << focusPath(*frame) << ", " << selectedPaths(*frame).size() << " selected";
    for (const uint32_t side : {320u, 321u, 320u}) {
        SCOPED_TRACE(side == 320 ? "beside" : "below");
        frame->window().commandAction(side)->trigger();
        pump(10);
        Tile tile;
        EXPECT_TRUE(waitFor([&] {
            tile = tileOf(*frame, paths[30]);
            return tile && !canvas(*frame).isTicking() && shown(*frame, tile);
        })) << "the strip scrolled to " << canvas(*frame).scrollPosition().x << ","
            << canvas(*frame).scrollPosition().y;
        EXPECT_EQ(selectedPaths(*frame), pathsAt(paths, {30}));
    }
}

// Scrolls the keys asked for while the strip lay below the previews, reaching
// the window only after it went beside them (as the notification bus hands
// them over on a busy machine): one for another tile is dropped, and one for
// the selected tile shows it where it lies in the column, not at the row's
// place (which the column would take as its start).
TEST_F(MainFrameLayoutSwitchTest, ScrollsAskedForInTheRowDoNotMoveTheStripBeside)
{
    const std::vector<XpString> paths = writePictures(60);
    auto frame = frameWith(paths, true);
    press(*frame, Qt::Key_End, Qt::NoModifier);
    for (int i = 0; i < 29; ++i)
        press(*frame, Qt::Key_Left, Qt::NoModifier);
    ASSERT_TRUE(waitFor([&] { return focusPath(*frame) == paths[30].ToUtf8(); })) << focusPath(*frame);
    ASSERT_TRUE(waitFor([&] { return !canvas(*frame).isTicking(); }));
    const XpPoint rowPlace = canvas(*frame).scrollPosition();
    ASSERT_GT(rowPlace.x, 0);
    const Tile selected = tileOf(*frame, paths[30]);
    const Tile other = tileOf(*frame, paths[45]);
    ASSERT_TRUE(selected && other);

    frame->window().commandAction(320)->trigger();
    pump(10);
    ASSERT_TRUE(waitFor([&] { return !canvas(*frame).isTicking() && shown(*frame, selected); }));
    for (const Tile& asked : {other, selected}) {
        const XpSharedPtr<BfNotification> late(new browser::XfNotificationInternal(
            XpSharedPtr<browser::XfObject>(), XpSharedPtr<browser::XfPointer>(new browser::XfPointer(asked.get())),
            browser::bbViewCodeScrollTo,
            XpSharedPtr<browser::XfObject>(new browser::XfData<XpPoint>(XpPoint(rowPlace.x + 400, 0))), false, true));
        UiWindowAdapter::notifyCallback(late, canvas(*frame).plugContext());
    }
    pump(10);
    EXPECT_TRUE(waitFor([&] { return !canvas(*frame).isTicking(); }));
    EXPECT_TRUE(shown(*frame, selected)) << "the strip scrolled to " << canvas(*frame).scrollPosition().x << ","
                                         << canvas(*frame).scrollPosition().y;

    // Once the user scrolls the strip, a tile asked for is shown where it
    // lies now.
    canvas(*frame).scrollTo(0, 0, true);
    const XpSharedPtr<BfNotification> asked(new browser::XfNotificationInternal(
        XpSharedPtr<browser::XfObject>(), XpSharedPtr<browser::XfPointer>(new browser::XfPointer(other.get())),
        browser::bbViewCodeScrollTo, XpSharedPtr<browser::XfObject>(new browser::XfData<XpPoint>(XpPoint(0, 0))),
        false, true));
    UiWindowAdapter::notifyCallback(asked, canvas(*frame).plugContext());
    EXPECT_TRUE(waitFor([&] { return !canvas(*frame).isTicking() && shown(*frame, other); }))
        << "the strip scrolled to " << canvas(*frame).scrollPosition().x << "," << canvas(*frame).scrollPosition().y;
}

// A workspace saved with a picture in the middle of the strip (or of the
// grid) and opened again from the history: the strip opens at the picture
// the active pane shows, the grid at its first picture, wherever the
// listing's portions left the place of the workspace before; and no tile of
// the workspace before keeps the focus.
TEST_F(MainFrameLayoutSwitchTest, ReopenedWorkspaceOpensAtThePanesPicture)
{
    const std::vector<XpString> paths = writePictures(60);
    for (const bool previewLayout : {true, false}) {
        SCOPED_TRACE(previewLayout ? "strip" : "grid");
        auto frame = frameWith(paths, previewLayout);
        press(*frame, Qt::Key_End, Qt::NoModifier);
        for (int i = 0; i < 29; ++i)
            press(*frame, Qt::Key_Left, Qt::NoModifier);
        ASSERT_TRUE(waitFor([&] { return focusPath(*frame) == paths[30].ToUtf8(); }))
            << "the focus is on " << focusPath(*frame) << ", " << selectedPaths(*frame).size() << " selected";
        if (previewLayout)
            ASSERT_TRUE(waitFor([&] { return activePanePath(*frame) == paths[30].ToUtf8(); }));
        const XpString saved = XpString::FromUtf8(Native(previewLayout ? "strip.PLW" : "grid.PLW"));
        QAction* recall = saveAsAndRecall(*frame, saved);
        ASSERT_NE(recall, nullptr);
        const Tile before = tileOf(*frame, paths[30]);
        recall->trigger();
        pump(10);
        const size_t shows = previewLayout ? 30 : 0;
        Tile tile;
        EXPECT_TRUE(waitFor([&] {
            tile = tileOf(*frame, paths[shows]);
            return fileCount(*frame) == 60 && tile && tile != before && !canvas(*frame).isTicking() &&
                   shown(*frame, tile);
        })) << "the browser scrolled to " << canvas(*frame).scrollPosition().x << ","
            << canvas(*frame).scrollPosition().y;
        if (previewLayout) {
            EXPECT_EQ(activePanePath(*frame), paths[30].ToUtf8());
        }
        pump(20);
        EXPECT_TRUE(shown(*frame, tile)) << "and stays there";
        const XpSharedPtr<browser::BbUIObject> focus = style(*frame)->getFocusObject();
        EXPECT_TRUE(!focus || focus == tileOf(*frame, paths[30])) << "a tile of the workspace before";
        EXPECT_NE(focus, before);
    }
}

namespace {

class MainFrameMenuCasesTest : public MainFrameLayoutSwitchTest {
protected:
    // The check marks of the View menu's zoom items, 340 to 346.
    static std::set<uint32_t> zoomChecks(MainFrame& frame)
    {
        frame.updateMenuDisplay();
        std::set<uint32_t> checked;
        for (uint32_t id = 340; id <= 346; ++id)
            if (frame.window().commandAction(id)->isChecked())
                checked.insert(id);
        return checked;
    }
};

} // namespace

// The zoom items and the palettes as the menus and the window show them:
// a ratio between the steps (0.3 from a workspace) checks and shows 100 %;
// the development palette shows for a RAW file with settings and hides for
// a JPEG and for a RAW file that has none (its document never opened),
// rather than showing an empty list.
TEST_F(MainFrameMenuCasesTest, MenuStateCases)
{
    xpfixtures::RawFileOptions options;
    options.format = xpfixtures::RawFormat::Qm2;
    options.modelCode = 1;
    options.width = 96;
    options.height = 64;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    const XpString good = WriteBytes("pics/a-good.QM2", raw.bytes);
    // The same file cut after its first kilobyte: listed, but it never opens.
    const XpString damaged =
        WriteBytes("pics/b-damaged.QM2", std::vector<uint8_t>(raw.bytes.begin(), raw.bytes.begin() + 1024));
    xpfixtures::JpegRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    recipe.pixel = [](int, int, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 128; };
    const XpString jpeg = WriteBytes("pics/c.jpg", xpfixtures::MakeJpeg(recipe));

    auto frame = frameWith({good, damaged, jpeg}, true);
    LfConfiguration& c = frame->configuration();

    struct ZoomCase {
        const char* name;
        bool fit;
        double ratio;
        uint32_t checked;
        int32_t listItem;  // the toolbar's list
    };
    const ZoomCase zooms[] = {
        {"fit", true, 1.0, 340, 3},
        {"25 %", false, 0.25, 341, 0},
        {"75 %", false, 0.75, 343, 2},
        {"200 %", false, 2.0, 345, 4},
        {"400 %", false, 4.0, 346, 5},
        {"0.3 from a workspace", false, 0.3, 344, 3},
        {"1.5 between steps", false, 1.5, 344, 3},
        {"100 %", false, 1.0, 344, 3},
    };
    const auto* toolbar = dynamic_cast<const PreviewToolbar*>(frame->rootPanel().parts().previewToolbar.get());
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(toolbar->zoomCombo()->count(), 6) << "the six steps, nothing else";
    for (const ZoomCase& z : zooms) {
        SCOPED_TRACE(z.name);
        c.previewMode() = z.fit;
        c.previewZoomRatio() = z.ratio;
        EXPECT_EQ(zoomChecks(*frame), std::set<uint32_t>{z.checked});
        EXPECT_EQ(toolbar->zoomCombo()->currentIndex(), z.listItem);
    }

    // The development palette, its menu item ticked.
    c.paletteDevelopmentInfo() = true;
    DlgParametersView* palette = frame->parametersPalette();
    ASSERT_NE(palette, nullptr);
    struct PaletteCase {
        const XpString* file;
        bool shown;
    };
    for (const PaletteCase& p : {PaletteCase{&good, true}, PaletteCase{&damaged, false},
                                 PaletteCase{&jpeg, false}, PaletteCase{&good, true}}) {
        SCOPED_TRACE(p.file->ToUtf8());
        click(*frame, *p.file);
        const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
        ASSERT_TRUE(waitFor([&] {
            const XpSharedPtr<Preview> preview = pane->getPreview();
            return preview && preview->getPath() == *p.file && preview->isCompleted();
        }));
        pump(10);
        if (p.shown) {
            EXPECT_TRUE(waitFor([&] { return palette->isVisible(); }));
        }
        EXPECT_EQ(palette->isVisible(), p.shown);
    }
}

} // namespace main_frame_layout_switch_test
