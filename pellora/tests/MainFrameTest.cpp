// pellora's main window as the program makes it: the controller over the
// real workspace manager, thumbnail browser and root panel, on the headless
// platform; a generated folder imported and shown; commands, placement,
// start and close.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QGuiApplication>

#include <filesystem>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfNotification.h"
#include "pellora/common/PlFramework.h"
#include "fixtures/XpTempDir.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIView.h"
#include "uikit/LfMessage.h"
#include "pellora/browser/BrowserFilterComboBox.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/MainFrameMenuState.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/app/RootPanel.h"
#include "ui/UiStatusBar.h"
// Last: the JPEG library's header defines FAR.
#include "PelloraRunFolder.h"

namespace main_frame_test {

using namespace pellora;

namespace {

// Sums the absolute differences of the three colour channels, so the result runs from 0 to 765 and
// alpha has no part in it. A pixel of (60, 70, 190) against (50, 70, 200) gives 10 + 0 + 10 = 20:
// near enough for the limit of 40 in the layout test, too far for the limit of 12 in the flat JPEG
// test.
int distance(QRgb a, uint8_t r, uint8_t g, uint8_t b)
{
    return std::abs(qRed(a) - r) + std::abs(qGreen(a) - g) + std::abs(qBlue(a) - b);
}

using MainFrameTest = pellora_test::MainFrameFixture;

} // namespace

// Renders the window once per layout and looks in the browser view's part of the picture for a
// pixel close to the colour of each generated image. Finding all the colours proves that the
// imported files were decoded and painted, not merely listed.
TEST_F(MainFrameTest, ImportedFolderIsShownInBothLayouts)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    ASSERT_EQ(paths.size(), 4u);
    // Filled before the window is made, because the start looks at this list when it decides about
    // the chooser. The paths still go in one by one through addPath below; the last check of the
    // test depends on this line.
    pendingOpenList() = paths;
    auto frame = makeFrame();
    frame->window().resize(1100, 760);
    frame->window().show();
    pump();
    for (const XpString& path : paths)
        frame->addPath(path, true, true);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    pump(20);

    for (const bool previewLayout : {true, false}) {
        SCOPED_TRACE(previewLayout ? "preview layout" : "thumbnail layout");
        frame->configuration().layoutMode() = previewLayout;
        bool allFound = false;
        QImage picture;
        // The view draws on its own timer: wait until every colour shows.
        const bool shown = waitFor([&] {
            // Each try asks for a redraw and lets the events run before it grabs. Without that,
            // the loop could keep reading the same outdated picture until the wait runs out.
            frame->rootPanel().invalidate();
            pump();
            picture = frame->window().grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The browser view's part of the window.
            QWidget* view = frame->browserViewManager().getBrowserView()->window();
            // QWidget::mapTo needs the target to be an ancestor of the widget, so that is checked
            // first. A null view, or one living in another window, gives an empty rectangle, and
            // the try counts as failed rather than searching the whole window.
            const QRect area = view && frame->window().isAncestorOf(view)
                                   ? QRect(view->mapTo(&frame->window(), QPoint(0, 0)), view->size())
                                   : QRect();
            allFound = !area.isEmpty();
            if (area.isEmpty())
                return false;
            for (const pellora_test::RunImage& image : pellora_test::runImages()) {
                bool found = false;
                // Every second pixel in both directions is enough, since any patch of 2 by 2
                // pixels or more contains a sampled one. QRect's bottom and right are the last
                // pixels inside, hence the <= in the loops, and the first match ends both.
                for (int y = area.top(); y <= area.bottom() && !found; y += 2)
                    for (int x = area.left(); x <= area.right() && !found; x += 2)
                        found = distance(picture.pixel(x, y), image.red, image.green, image.blue) <= 40;
                allFound = allFound && found;
            }
            return allFound;
        });
        // The picture is saved before the result is checked and whatever it is, so a failed run
        // leaves the last grab to look at.
        xpSaveTestRender(picture, previewLayout ? QStringLiteral("pellora-main-window-preview.png")
                                                : QStringLiteral("pellora-main-window-thumbnails.png"));
        EXPECT_TRUE(shown);
    }
    EXPECT_EQ(choosers, 0) << "files on the command line keep the chooser away";
}

TEST_F(MainFrameTest, StartupChooserRunsOnceAfterTheFirstSizeOnlyWithoutFiles)
{
    {
        auto frame = makeFrame();
        frame->window().show();
        EXPECT_TRUE(waitFor([&] { return choosers == 1; }));
        // A second size change must not bring the chooser again. The rounds of events after it
        // give a late second call time to be counted.
        frame->window().resize(1000, 700);
        pump(10);
        EXPECT_EQ(choosers, 1);
    }
    // The counter starts again for the second window. The listed workspace is never written by
    // this test, so its place in the list is enough to hold the chooser back, whether or not the
    // file can be opened.
    choosers = 0;
    pendingOpenList() = {XpString::FromUtf8(Native("work.PLW"))};
    auto frame = makeFrame();
    frame->window().show();
    pump(10);
    // Checked before the counter: a count of 0 means something only once the first size has been
    // dealt with, which is the moment the chooser would have come.
    EXPECT_TRUE(frame->firstSizeHandled());
    EXPECT_EQ(choosers, 0);
}

TEST_F(MainFrameTest, CancelledCloseKeepsTheWindowAndWritesTheSettings)
{
    auto frame = makeFrame();
    frame->window().show();
    pump();
    // A changed setting makes the workspace differ from its baseline.
    frame->configuration().viewMode() = 3;
    // Set before close(), because the question is asked and answered inside that call.
    // QWidget::close() returns false when the window refuses the close event.
    boxes.answer = WorkspaceManager::kCancel;
    EXPECT_FALSE(frame->window().close());
    pump();
    EXPECT_TRUE(frame->window().isVisible());
    EXPECT_FALSE(boxes.shown.empty()) << "the unsaved-change question was asked";
    // The settings file has to exist although the close was cancelled, so writing the settings
    // does not wait for the user's answer.
    EXPECT_TRUE(std::filesystem::exists(Native("settings/config.xml")));

    // The settings written at a close name the workspace in use.
    ASSERT_TRUE(frame->workspaceManager().saveWorkspace(XpString::FromUtf8(Native("work.PLW")), false));
    // Another change after the save, so that the workspace differs again and the close has a
    // question for Cancel to answer. Without a difference there would be nothing to hold the
    // window open.
    frame->configuration().viewMode() = 2;
    EXPECT_FALSE(frame->window().close());
    EXPECT_NE(Read("settings/config.xml").find("work.PLW"), std::string::npos);
}

TEST_F(MainFrameTest, UnreadableSettingsAreSetAsideAndToldOnce)
{
    // The property list breaks off inside the dictionary, so no XML parser can accept it. It must
    // be on disk before makeFrame(), which reads the settings.
    Write("settings/config.xml", "<plist><dict><key>ViewMode");
    {
        auto frame = makeFrame();
        // ASSERT rather than EXPECT, because the next line calls front(), which is undefined on an
        // empty vector.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown.front().find("config.xml.unreadable"), std::string::npos) << boxes.shown.front();
        // The file set aside must hold the same bytes as before, so nothing the user had is lost
        // when the defaults take over.
        EXPECT_EQ(Read("settings/config.xml.unreadable"), "<plist><dict><key>ViewMode");
        EXPECT_EQ(frame->configuration().viewMode().get(), 1) << "the defaults";
    }
    // The settings written at the end are read at the next start, silently.
    boxes.shown.clear();
    // The first window is gone by now, its block having ended. Had the unreadable file stayed in
    // place, this start would show the message a second time.
    auto again = makeFrame();
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFrameTest, PlacementKeepsTheWindowOnAScreen)
{
    auto frame = makeFrame();
    // A window of 1000 by 700 whose corner lies at 20000, 20000, far beyond an ordinary screen, as
    // after a monitor was taken away. Placement has to bring at least part of it back.
    frame->configuration().windowRect() = XpRect(20000, 20000, 21000, 20700);
    // The maximised state is switched off so that the stored rectangle decides the placement.
    frame->configuration().windowMaxMode() = false;
    frame->applyWindowPlacementNow();
    frame->window().show();
    pump();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.intersects(frame->window().geometry()))
        << frame->window().x() << "," << frame->window().y();
    // Too small a stored size gives the smallest window.
    frame->configuration().windowRect() = XpRect(10, 10, 300, 200);
    frame->applyWindowPlacementNow();
    pump();
    // The stored rectangle from 10, 10 to 300, 200 is 290 wide and 190 high, so both sides have to
    // grow to reach the minimum of 800 by 600.
    EXPECT_GE(frame->window().width(), 800);
    EXPECT_GE(frame->window().height(), 600);
    // The size the user gives is stored.
    frame->window().resize(900, 650);
    // The events of the resize run before the placement is stored. 900 by 650 lies above the
    // minimum, so it must come back unchanged.
    pump();
    frame->storeWindowPlacement();
    EXPECT_EQ(frame->configuration().windowRect().get().Width(), 900);
    EXPECT_EQ(frame->configuration().windowRect().get().Height(), 650);
}

TEST_F(MainFrameTest, MenuCommandsChangeTheSettingsAndTheCheckMarksFollow)
{
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().show();
    pump();
    // A rating filter holds only while the workspace has files.
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    ASSERT_EQ(paths.size(), 4u);
    frame->importPaths({paths[3]});
    // Both conditions are needed: the thumbnail has been read and the browser has its tile. After
    // that no import work is left to change settings while the commands run.
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({paths[3]}) && fileCount(*frame) == 1; }));
    LfConfiguration& c = frame->configuration();
    struct Case {
        uint32_t command;
        uint32_t checked;
    };
    // The commands run one after another on the same window and their effects add up, so their
    // order matters. Where two related ids follow each other, as 311 and 310, the later one stays
    // in force, and the checks after the loop read what the whole row left behind.
    for (const Case& k : {Case{311, 311}, Case{310, 310}, Case{321, 321}, Case{320, 320}, Case{332, 332},
                          Case{343, 343}, Case{340, 340}, Case{352, 352}, Case{424, 424}, Case{433, 433},
                          Case{410, 410}}) {
        frame->onCommand(k.command);
        pump();
        // A null action would crash the next line, so a missing command stops the test here.
        ASSERT_NE(frame->window().commandAction(k.checked), nullptr);
        EXPECT_TRUE(frame->window().commandAction(k.checked)->isChecked()) << k.command;
    }
    EXPECT_EQ(c.viewMode().get(), 3);
    EXPECT_EQ(c.gridMode().get(), 100);
    // One command has to change two settings: previewMode goes off and the ratio becomes 2.0.
    frame->onCommand(345);
    EXPECT_FALSE(c.previewMode().get());
    EXPECT_DOUBLE_EQ(c.previewZoomRatio().get(), 2.0);
    // A ratio between the steps (0.3 from a workspace) checks 100 %.
    c.previewZoomRatio() = 0.3;
    pump();
    // The whole group is checked, not just the expected item. Command 345 ran just before, so this
    // also catches a mark left standing on it when the ratio changes without a command.
    for (uint32_t id = 340; id <= 346; ++id)
        EXPECT_EQ(frame->window().commandAction(id)->isChecked(), id == 344) << id;
    // The command is a toggle. The first call hides the toolbar and the second brings it back, so
    // these checks rely on the toolbar being shown at the start.
    frame->onCommand(300);
    EXPECT_FALSE(c.showToolbar().get());
    EXPECT_TRUE(frame->rootPanel().parts().mainToolbar->isHidden());
    frame->onCommand(300);
    EXPECT_FALSE(frame->rootPanel().parts().mainToolbar->isHidden());
}

TEST_F(MainFrameTest, RootPanelArrangementsAndTheSplitter)
{
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().resize(1200, 800);
    frame->window().show();
    pump();
    LfConfiguration& c = frame->configuration();
    RootPanel& root = frame->rootPanel();
    const auto& parts = root.parts();
    // The first argument is the layout and the second the thumbnail mode, as the settings below
    // confirm: preview layout with mode 0 gives arrangement 0, with mode 1 arrangement 1. The
    // thumbnail layout has the code 2, and a mode such as 7 gives 3.
    EXPECT_EQ(RootPanel::arrangementCode(false, 0), 2);
    EXPECT_EQ(RootPanel::arrangementCode(true, 0), 0);
    EXPECT_EQ(RootPanel::arrangementCode(true, 1), 1);
    EXPECT_EQ(RootPanel::arrangementCode(true, 7), 3);

    // Beside: strip, splitter and previews side by side; the title rows 34.
    c.layoutMode() = true;
    c.thumbnailCollapse() = false;
    c.thumbnailMode() = 0;
    c.viewMode() = 2;
    c.layoutThumbWidth() = 300;
    // All the settings are made first and laid out in this round of events. Bounds read before it
    // would still describe the earlier arrangement.
    pump();
    EXPECT_EQ(root.arrangement(), 0);
    EXPECT_EQ(root.titlePanel()->bounds().Height(), RootPanel::kTitleRowHeight);
    EXPECT_EQ(root.splitter()->bounds().Width(), RootPanel::kSplitterThickness);
    EXPECT_FALSE(root.splitter()->isHidden());
    // The + 1 lets the edges touch: a strip ending at 300 beside a splitter starting at 300
    // passes, one ending at 301 overlaps and fails.
    EXPECT_LT(parts.browserView->bounds().right, root.splitter()->bounds().left + 1);
    EXPECT_GE(parts.panes[0]->bounds().left, root.splitter()->bounds().right);
    EXPECT_FALSE(parts.panes[1]->isHidden());
    EXPECT_TRUE(parts.panes[2]->isHidden());
    EXPECT_EQ(parts.panes[0]->bounds().top, parts.panes[1]->bounds().top) << "two panes side by side";

    // Below: the previews above the splitter and the strip.
    c.thumbnailMode() = 1;
    c.viewMode() = 4;
    pump();
    EXPECT_EQ(root.arrangement(), 1);
    // The splitter now lies flat between the previews and the strip, so its thickness is its
    // height, where it was its width in the arrangement before.
    EXPECT_EQ(root.splitter()->bounds().Height(), RootPanel::kSplitterThickness);
    EXPECT_GE(root.titlePanel()->bounds().top, root.splitter()->bounds().bottom);
    EXPECT_EQ(parts.panes[0]->bounds().top, parts.panes[1]->bounds().top);
    EXPECT_GT(parts.panes[2]->bounds().top, parts.panes[0]->bounds().top) << "two rows of two";

    // The splitter's lines and grip (a horizontal bar here).
    root.splitter()->invalidate();
    pump();
    ASSERT_NE(root.splitter()->window(), nullptr);
    const QImage bar = root.splitter()->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    xpSaveTestRender(bar, QStringLiteral("pellora-splitter.png"));
    // The edge lines are the two topmost and the two bottommost rows, so the lower ones are
    // counted from the height. Column 5 is far from the grip in the middle and shows the plain
    // bar.
    const int h = bar.height();
    EXPECT_EQ(bar.pixel(5, 0), qRgb(215, 214, 207));
    EXPECT_EQ(bar.pixel(5, 1), qRgb(248, 247, 241));
    EXPECT_EQ(bar.pixel(5, h - 2), qRgb(171, 167, 155));
    EXPECT_EQ(bar.pixel(5, h - 1), qRgb(143, 140, 130));
    // The grip is centred, so its position follows from the size of the bar: at a width of 900, cx
    // is 449 and the sampled column 441. It is compared with column 5 of the same row, because the
    // bar's shade may differ between rows.
    const int cx = bar.width() / 2 - 1, cy = h / 2 - 1;
    EXPECT_NE(bar.pixel(cx - 8, cy), bar.pixel(5, cy)) << "the grip's first square";

    // Requested sizes are kept within 0 to 600; below 100 the strip collapses.
    c.layoutThumbWidth() = 700;
    // Read back with no events in between, so the limit is applied as the value is set. The same
    // holds for the collapse: -5 becomes 0, which is below 100, and the flag is already on.
    EXPECT_EQ(c.layoutThumbWidth().get(), 600);
    c.layoutThumbWidth() = -5;
    EXPECT_EQ(c.layoutThumbWidth().get(), 0);
    EXPECT_TRUE(c.thumbnailCollapse().get());
    pump();
    EXPECT_FALSE(root.splitter()->isHidden()) << "the handle that brings the strip back";
    EXPECT_TRUE(parts.browserView->isHidden());
    c.layoutThumbWidth() = 250;
    EXPECT_FALSE(c.thumbnailCollapse().get());
    pump();

    // Dragging the splitter (strip below: upwards makes it larger).
    LfMouseMessage down(LF_MSG_LEFT_DOWN);
    down.x = 50;
    down.y = 5;
    down.heldButtons = LF_BUTTON_LEFT;
    root.splitter()->dispatchMessage(down);
    LfMouseMessage move(LF_MSG_MOUSE_MOVE);
    move.x = 50;
    move.heldButtons = LF_BUTTON_LEFT;
    // The strip is 250 high here, so the pointer moves from 5 to 5 + (250 - 95) = 160, which is
    // 155 downwards. With the strip below the splitter that makes it smaller: 250 - 155 = 95, just
    // under the 100 at which it collapses.
    move.y = 5 + (c.layoutThumbWidth().get() - 95);
    root.splitter()->dispatchMessage(move);
    EXPECT_TRUE(c.thumbnailCollapse().get()) << c.layoutThumbWidth().get();
    // Collapsed, a drag below 100 does nothing; a double-click restores.
    root.splitter()->dispatchMessage(down);
    // 5 - 50 = -45, upwards and so in the direction that enlarges the strip, but 50 is short of
    // the 100 needed to open it again.
    move.y = down.y - 50;
    root.splitter()->dispatchMessage(move);
    EXPECT_TRUE(c.thumbnailCollapse().get());
    LfMouseMessage twice(LF_MSG_LEFT_DOUBLE_CLICK);
    root.splitter()->dispatchMessage(twice);
    EXPECT_FALSE(c.thumbnailCollapse().get());

    // No panes: no preview toolbar and no information bar either.
    c.viewMode() = 0;
    pump();
    for (const auto& pane : parts.panes)
        EXPECT_TRUE(pane->isHidden());
    EXPECT_TRUE(parts.previewToolbar->isHidden());
    EXPECT_TRUE(parts.infoBar->isHidden());
    // The thumbnail layout hides the preview area and the splitter.
    c.viewMode() = 1;
    // View mode 1 replaces the 0 from above, so a hidden pane is now the work of the layout and
    // not of the mode without panes.
    c.layoutMode() = false;
    pump();
    EXPECT_TRUE(parts.panes[0]->isHidden());
    EXPECT_TRUE(root.splitter()->isHidden());
    EXPECT_FALSE(parts.browserView->isHidden());
}

TEST_F(MainFrameTest, StatusTextFollowsTheSelection)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    pendingOpenList() = paths;
    auto frame = makeFrame();
    frame->window().show();
    pump();
    for (const XpString& path : paths)
        frame->addPath(path, true, true);
    pump(10);
    BrowserViewManager& browser = frame->browserViewManager();
    // The imports done: the last has selected its first file.
    ASSERT_TRUE(waitFor([&] {
        // Waiting for both matters, since an import selects its first file when it ends. A late
        // one would replace the selection made below and change the status text.
        return fileCount(*frame) == int32_t(paths.size()) && frame->configuration().hasSelection().get();
    }));
    pump(10);
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
    browser.getTiles(tiles, true);
    // Cleared first, so that the tile selected next is the whole selection and the expected text
    // needs one path.
    browser.clearSelection();
    browser.selectTile(tiles[0], false);
    frame->selectionChanged();
    pump();
    // The path as the status bar shows it: shortened when it is long (a
    // deep temporary folder makes it so).
    EXPECT_EQ(frame->window().statusText(), selectionStatusText({tiles[0]->getContents()->getPath()}));
    EXPECT_TRUE(frame->configuration().hasSelection().get());
}

TEST_F(MainFrameTest, PromptsOfOtherThreadsAreShownOnTheWindowsThreadAndAnswered)
{
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().show();
    pump();
    std::vector<std::string> shown;
    const std::thread::id uiThread = std::this_thread::get_id();
    bool onUiThread = true;
    // The handler takes the place of the message box and must be set before the worker posts
    // anything. It runs on the window's thread, the same one that reads its results later, so the
    // list and the flag need no lock.
    frame->setPromptHandler([&](BfNotificationWithPrompt& prompt) {
        shown.push_back(prompt.getMessage().ToUtf8());
        onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
        return prompt.getType() == bfNotificationTypeWarning ? int32_t(bfPromptYes) : int32_t(bfPromptOk);
    });
    // A warning and an information prompt, each posted by a worker that
    // waits for the answer.
    std::vector<int32_t> answers(2, -1);
    // Starting at -1 keeps a wait that never ran from passing for the expected 0.
    std::vector<XpResult> waits(2, -1);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        XpSharedPtr<BfNotificationWithPrompt> warning(new BfNotificationWarning({}, bfNotificationCode(0x30), {}));
        warning->setMessage(u"The disk is nearly full.");
        warning->setButtons(bfPromptYes | bfPromptNo);
        postBfNotification(warning);
        // The wait has a limit, so a prompt nobody answers ends in a failed check and not in a
        // worker that can never be joined. The second prompt is posted after this one returns,
        // which fixes the order of the messages.
        waits[0] = warning->waitForResult(xpfixtures::kWaitBudgetSeconds);
        answers[0] = warning->getResult();
        XpSharedPtr<BfNotificationWithPrompt> information(
            new BfNotificationInformation({}, bfNotificationCode(0x31), {}));
        information->setMessage(u"The batch has ended.");
        postBfNotification(information);
        waits[1] = information->waitForResult(xpfixtures::kWaitBudgetSeconds);
        answers[1] = information->getResult();
        done = true;
    });
    // This thread has to keep handling events while the worker waits, because the prompts are
    // answered here. Joining at once would leave each thread waiting for the other until the
    // limits ran out.
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    // Joined before the answers are compared: the worker writes both vectors, and after the join
    // they can be read without a lock.
    worker.join();
    EXPECT_EQ(shown, (std::vector<std::string>{"The disk is nearly full.", "The batch has ended."}));
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(waits, (std::vector<XpResult>{0, 0}));
    EXPECT_EQ(answers, (std::vector<int32_t>{int32_t(bfPromptYes), int32_t(bfPromptOk)}));
}

TEST_F(MainFrameTest, ThumbnailDragLeavingThePanelBecomesADragToOtherPrograms)
{
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().resize(1000, 700);
    frame->window().show();
    pump();
    std::vector<std::vector<XpString>> drags;
    // Records each request, so the test needs no real drag session on the platform.
    frame->setImageDragStarter([&](const std::vector<XpString>& paths, const PlDragPreviewRequest& picture) {
        drags.push_back(paths);
        EXPECT_TRUE(picture) << "the drag carries the first item's picture";
    });
    const std::vector<XpString> items = {XpString::FromUtf8(Native("a.jpg")), XpString::FromUtf8(Native("b.VZK"))};
    // The second key carries the number 2 beside its path. The drag is expected to hand over just
    // the two file paths, in the order of the keys.
    const std::vector<PreviewKey> keys = {PreviewKey(browser::BbContentsKey(items[0]), -1),
                                          PreviewKey(browser::BbContentsKey(items[1]), 2)};
    const XpPoint inside = frame->rootPanel().clientToScreen(XpPoint(40, 200));
    EXPECT_FALSE(frame->checkExternalDrag(inside, keys));
    EXPECT_TRUE(drags.empty());
    // x = -30 lies 30 pixels left of the panel at the same height as the point before, so leaving
    // the panel is the one thing that differs. Both points are turned into screen coordinates,
    // which checkExternalDrag takes.
    const XpPoint outside = frame->rootPanel().clientToScreen(XpPoint(-30, 200));
    EXPECT_TRUE(frame->checkExternalDrag(outside, keys));
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0], items);
}

TEST_F(MainFrameTest, DroppedImageAndLinkToAFolderAreBothImported)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    ASSERT_EQ(paths.size(), 4u);
    pellora_test::writeRunFolder(*this, "other", "other.plist");
    std::filesystem::create_directory_symlink(Native("other"), Native("link"));
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().show();
    pump();
    Write("notes.txt", "not a picture");
    Write("list.txt", "nor this");
    // Two files pellora does not read in one drop: one warning.
    frame->window().dropFiles({paths[3], XpString::FromUtf8(Native("link")), XpString::FromUtf8(Native("notes.txt")),
                               XpString::FromUtf8(Native("list.txt"))});
    PlDatabaseAccessor* accessor = PlApplication::getInstance()->getDatabaseAccessor();
    ASSERT_NE(accessor, nullptr);
    // 1 + 4 = 5, the two text files adding nothing. The count is right as soon as the drop
    // returns, while the tiles follow later and are waited for below.
    EXPECT_EQ(accessor->getAllContents()->size(), 5u) << "the image and the four files behind the link";
    EXPECT_EQ(boxes.shown.size(), 1u) << "one warning for the whole import";

    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 5; })) << fileCount(*frame);
    EXPECT_TRUE(waitFor([&] { return !frame->configuration().workspaceEmpty().get(); }));
}

// A RAW file that stores no versions is one picture: once the information
// and thumbnail of every dropped file are read, the counter reads as many of
// as many as there are files, with the version tiles shown or hidden.
TEST_F(MainFrameTest, CounterCountsEachFileWithoutStoredVersionsOnce)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    ASSERT_EQ(paths.size(), 4u);
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().show();
    pump();
    frame->window().dropFiles({XpString::FromUtf8(Native("pics"))});
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    BrowserViewManager& browser = frame->browserViewManager();
    // Hidden and then shown again, so the change is tried in both directions and tiles left over
    // from an earlier state would show in the counts.
    for (const bool showVersions : {true, false, true}) {
        SCOPED_TRACE(showVersions ? "version tiles shown" : "version tiles hidden");
        frame->configuration().showVersion() = showVersions;
        EXPECT_TRUE(waitFor([&] {
            // The counts are worked out afresh on each try; otherwise the wait would look at the
            // same number over and over.
            browser.updateCounts();
            return browser.shownCount.get() == 4;
        })) << browser.shownCount.get();
        EXPECT_EQ(browser.totalCount.get(), 4);
        EXPECT_EQ(tileCount(*frame), 4) << "one tile per file";
        EXPECT_EQ(BrowserContentCountDisplay::counterText(browser.shownCount.get(), browser.totalCount.get()),
                  BrowserContentCountDisplay::counterText(4, 4));
    }
}

// Files new to the browser are laid out as they come, also in a window that
// already shows others: every tile the filter shows gets a place of its
// own inside the view's scroll range.
TEST_F(MainFrameTest, ImportedFilesAreLaidOutAsTheyCome)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    ASSERT_EQ(paths.size(), 4u);
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().resize(1000, 700);
    frame->window().show();
    pump();
    // contentSize(), the scroll range the tiles are measured against, is called on PlBaseView, so
    // the browser view is cast and a failed cast ends the test.
    auto* view = dynamic_cast<PlBaseView*>(frame->browserViewManager().getBrowserView().get());
    ASSERT_NE(view, nullptr);
    // Every shown tile placed, apart from the others, inside the range.
    const auto laidOut = [&](size_t files) {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame->browserViewManager().getTiles(tiles, true);
        std::vector<XpRect> places;
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles) {
            // Tiles the filter hides need no place and are left out, both here and in the final
            // number.
            if (tile->getDisplayLevel() <= 0)
                continue;
            const XpRect b = tile->getBounds();
            const XpSize range = view->contentSize();
            // An edge exactly on the end of the range still counts as inside: in a range 500 wide,
            // a tile ending at 500 passes and one ending at 501 fails.
            if (b.IsEmpty() || b.right > range.x || b.bottom > range.y)
                return false;
            for (const XpRect& other : places)
                if (other.Intersects(b))
                    return false;
            places.push_back(b);
        }
        // The exact number is asked for, so a file whose tile is still missing or hidden fails the
        // try even when the others are well placed.
        return places.size() == files;
    };
    // Into the empty strip of the preview layout, then beside them.
    frame->configuration().layoutMode() = true;
    frame->importPaths({paths[0]});
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead({paths[0]}) && laidOut(1); }));
    frame->window().dropFiles({paths[3]});
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead({paths[0], paths[3]}) && laidOut(2); }));
    // The same in the thumbnail layout.
    frame->configuration().layoutMode() = false;
    EXPECT_TRUE(waitFor([&] { return laidOut(2); }));
    frame->window().dropFiles({paths[1], paths[2]});
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths) && laidOut(4); }));
}

TEST_F(MainFrameTest, DroppedWorkspaceThatCannotBeReadIsReportedAndTheTitleStays)
{
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().show();
    pump();
    const QString title = frame->window().windowTitle();
    EXPECT_EQ(title.toStdString(), "pellora");
    Write("broken.PLW", "<plist><dict><key>Header</key>");
    boxes.answer = 8;  // go on without saving
    frame->window().dropFiles({XpString::FromUtf8(Native("broken.PLW"))});
    pump();
    // Makes sure there is a last message to read. The question about saving may come before the
    // error, which is why the newest message is examined and not the first.
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_NE(boxes.shown.back().find("cannot be opened"), std::string::npos) << boxes.shown.back();
    EXPECT_EQ(frame->window().windowTitle(), title);
}

TEST_F(MainFrameTest, TethraCommandIsEnabledExactlyWhileItsProgramExists)
{
    pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
    auto frame = makeFrame();
    frame->window().show();
    pump();
    Write("tethra", "#!/bin/sh\n");
    frame->configuration().tethraProgramPath() = XpString::FromUtf8(Native("tethra"));
    // The state of the command is brought up to date by this call, so it follows each change of
    // the path below: an existing file, a missing one and an empty path.
    frame->updateMenuDisplay();
    EXPECT_TRUE(frame->window().commandAction(240)->isEnabled());
    frame->configuration().tethraProgramPath() = XpString::FromUtf8(Native("gone"));
    frame->updateMenuDisplay();
    EXPECT_FALSE(frame->window().commandAction(240)->isEnabled());
    frame->configuration().tethraProgramPath() = XpString();
    frame->updateMenuDisplay();
    EXPECT_FALSE(frame->window().commandAction(240)->isEnabled());
}

// Flat JPEGs, upright and lying, are painted flat in the thumbnail layout:
// every pixel inside each picture (but its outermost ring, where smoothing
// meets the tile) is the file's colour, not only some of them.
TEST_F(MainFrameTest, FlatJpegsArePaintedFlatInTheThumbnailLayout)
{
    struct Flat {
        const char* name;
        int width, height;
        uint8_t red, green, blue;
    };
    // One upright picture with the ratio 0.75 and one lying with 1.33, so a swapped or squeezed
    // side is noticed. The colours are 180 + 130 + 170 = 480 apart, so a limit of 12 can never
    // take one for the other.
    const Flat flats[] = {{"blue.jpg", 240, 320, 50, 70, 200}, {"yellow.jpg", 320, 240, 230, 200, 30}};
    std::vector<XpString> paths;
    for (const Flat& flat : flats) {
        xpfixtures::JpegRecipe recipe;
        recipe.width = flat.width;
        recipe.height = flat.height;
        recipe.pixel = [flat](int, int, uint8_t rgb[3]) {
            rgb[0] = flat.red;
            rgb[1] = flat.green;
            rgb[2] = flat.blue;
        };
        paths.push_back(WriteBytes(std::string("pics/") + flat.name, xpfixtures::MakeJpeg(recipe)));
    }
    pendingOpenList() = paths;
    auto frame = makeFrame();
    frame->window().resize(1100, 760);
    frame->window().show();
    pump();
    frame->configuration().layoutMode() = false;
    for (const XpString& path : paths)
        frame->addPath(path, true, true);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    pump(20);

    // The box around every pixel of a colour: stripes would still reach
    // across the whole picture, so the box is the picture's rectangle.
    const auto boxOf = [](const QImage& picture, const QRect& area, const Flat& flat) {
        // Starts as a null rectangle, which a union with the first matching pixel replaces. A
        // colour that is not there leaves a width and height of 0. Every pixel is visited, since a
        // skipped one could be the outermost.
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (distance(picture.pixel(x, y), flat.red, flat.green, flat.blue) <= 12)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    QImage picture;
    QRect area;
    // The view draws on its own timer: wait until both pictures show whole.
    const bool shown = waitFor([&] {
        frame->rootPanel().invalidate();
        pump();
        picture = frame->window().grab().toImage().convertToFormat(QImage::Format_RGB32);
        QWidget* view = frame->browserViewManager().getBrowserView()->window();
        area = view && frame->window().isAncestorOf(view)
                   ? QRect(view->mapTo(&frame->window(), QPoint(0, 0)), view->size())
                   : QRect();
        if (area.isEmpty())
            return false;
        for (const Flat& flat : flats) {
            const QRect box = boxOf(picture, area, flat);
            // The size is tested first, which also keeps a height of 0 out of the division. For
            // the upright file a box of 120 by 160 gives 0.75 and passes; one still cut off at 120
            // by 140 gives 0.86, is more than 0.05 away, and the wait goes on.
            if (box.width() < 40 || box.height() < 40 ||
                std::abs(double(box.width()) / box.height() - double(flat.width) / flat.height) > 0.05)
                return false;
        }
        return true;
    });
    xpSaveTestRender(picture, QStringLiteral("pellora-flat-jpegs-thumbnails.png"));
    // The picture and the area come from the last try, so going on makes sense only if that try
    // showed both files whole.
    ASSERT_TRUE(shown);
    for (const Flat& flat : flats) {
        SCOPED_TRACE(flat.name);
        // Takes two pixels off each side. The box is at least 40 by 40 here, so at least 36 by 36
        // = 1296 pixels remain and the total cannot be 0.
        const QRect box = boxOf(picture, area, flat).adjusted(2, 2, -2, -2);
        int64_t wrong = 0, total = 0;
        QRgb first = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                ++total;
                if (distance(picture.pixel(x, y), flat.red, flat.green, flat.blue) > 12) {
                    if (!wrong)
                        first = picture.pixel(x, y);
                    ++wrong;
                }
            }
        // Allows up to one pixel in a hundred to be off, in whole numbers and so without rounding.
        // Of 1296 pixels, 12 wrong ones pass (1200) and 13 fail (1300). The first wrong colour is
        // kept for the message.
        EXPECT_LE(wrong * 100, total) << wrong << " of " << total << " pixels off, first " << qRed(first) << " "
                                      << qGreen(first) << " " << qBlue(first);
    }
}

} // namespace main_frame_test
