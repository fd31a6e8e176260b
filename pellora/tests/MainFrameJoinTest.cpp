// pellora's main window driving the workspace manager: menu commands run
// the manager's File and View handlers, the socket's requests are carried
// out by the manager (and wait while the start-up chooser runs), the batch
// command and the palettes hang off the window, and the browser's toolbar
// controls sit in the root panel's title row.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include "MainFrameFixture.h"
#include "XpTestModal.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "base/XpFileOperation.h"
#include "browser/BbUIObject.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/batch/DlgBatch.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/app/RootPanel.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiString.h"
#include "uikit/LfView.h"
// Last: the JPEG library's header defines FAR.
#include "PelloraRunFolder.h"

namespace main_frame_join_test {

using namespace pellora;

namespace {

class MainFrameJoinTest : public pellora_test::MainFrameFixture {
protected:
    // The frame at a size that shows the browser's controls.
    std::unique_ptr<MainFrame> makeFrame(std::function<void(MainFrame&)> chooser = {})
    {
        auto frame = MainFrameFixture::makeFrame(std::move(chooser));
        frame->window().resize(1100, 760);
        return frame;
    }

    // File/Add files with the chooser answering the paths.
    static void importThroughTheMenu(MainFrame& frame, const std::vector<XpString>& paths)
    {
        PlWorkspaceChoosers fileChoosers;
        fileChoosers.addFiles = [paths] { return paths; };
        frame.workspaceManager().setChoosers(fileChoosers);
        frame.window().commandAction(210)->trigger();
    }

    // Selects the tile of the file named so, or the tiles of the files.
    static bool selectTileOf(MainFrame& frame, const std::string& name)
    {
        return selectTilesOf(frame, {name});
    }
    static bool selectTilesOf(MainFrame& frame, const std::vector<std::string>& names)
    {
        frame.browserViewManager().clearSelection();
        size_t found = 0;
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles)
            for (const std::string& name : names)
                if (tile->getVersionIndex() == -1 && tile->getContents() &&
                    tile->getContents()->getPath().ToUtf8().ends_with(name)) {
                    frame.browserViewManager().selectTile(tile, true);
                    ++found;
                }
        frame.workspaceManager().updateSelectionState();
        return found == names.size();
    }

};

} // namespace

TEST_F(MainFrameJoinTest, MenuCommandsRunTheWorkspaceManagersHandlers)
{
    pendingOpenList() = {XpString(u"pending")};
    auto frame = makeFrame();
    frame->window().show();
    QCoreApplication::processEvents();
    LfConfiguration& c = frame->configuration();

    // View/Thumbnail layout: the layout switches and the palettes of the
    // preview layout go, as the manager's handler does it.
    c.layoutMode() = true;
    ASSERT_NE(frame->parametersPalette(), nullptr);
    ASSERT_NE(frame->histogramPalette(), nullptr);
    frame->parametersPalette()->show();
    frame->histogramPalette()->show();
    frame->window().commandAction(311)->trigger();
    EXPECT_FALSE(c.layoutMode().get());
    EXPECT_EQ(frame->rootPanel().arrangement(), 2);
    EXPECT_FALSE(frame->parametersPalette()->isVisible());
    EXPECT_FALSE(frame->histogramPalette()->isVisible());

    // One preview pane: the pane count and the preview layout together.
    c.layoutMode() = true;
    c.viewMode() = 4;
    frame->window().commandAction(330)->trigger();
    EXPECT_EQ(c.viewMode().get(), 1);
    EXPECT_TRUE(c.layoutMode().get());

    // All palettes in the thumbnail layout: only the information palette's
    // setting turns on (the others belong to the preview layout).
    c.layoutMode() = false;
    for (LfConfiguration::BoolValue* flag :
         {&c.paletteNavigation(), &c.paletteImageInfo(), &c.paletteDevelopmentInfo(), &c.paletteHistogramInfo()})
        *flag = false;
    frame->window().commandAction(360)->trigger();
    EXPECT_TRUE(c.paletteImageInfo().get());
    EXPECT_FALSE(c.paletteNavigation().get());
    EXPECT_FALSE(c.paletteDevelopmentInfo().get());
    EXPECT_FALSE(c.paletteHistogramInfo().get());
}

TEST_F(MainFrameJoinTest, BrowserControlsSitInTheRootPanel)
{
    auto frame = makeFrame();
    const RootPanelParts& parts = frame->rootPanel().parts();
    ASSERT_TRUE(parts.filterCombo);
    ASSERT_TRUE(parts.countDisplay);
    ASSERT_TRUE(parts.versionShowButton);
    ASSERT_TRUE(parts.versionHideButton);
    const RootPanel& root = frame->rootPanel();
    EXPECT_EQ(parts.filterCombo->parent(), static_cast<LfView*>(root.titlePanel().get()));
    EXPECT_EQ(parts.countDisplay->parent(), static_cast<LfView*>(root.countPanel().get()));
    EXPECT_EQ(parts.versionShowButton->parent(), static_cast<LfView*>(root.versionPanel().get()));
    EXPECT_EQ(parts.versionHideButton->parent(), static_cast<LfView*>(root.versionPanel().get()));
    // The filter box works on the settings' rating filter.
    frame->configuration().findMode() = 3;
    EXPECT_EQ(frame->browserViewManager().findMode.get(), 3);
}

TEST_F(MainFrameJoinTest, PipeRequestsWaitForTheChooserAndAddThroughTheManager)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    ASSERT_EQ(paths.size(), 4u);
    const std::string socket = Native("pellora.sock");
    int32_t heldWhileChooser = -1;
    int32_t tilesWhileChooser = -1;
    auto frame = makeFrame([&](MainFrame& f) {
        // A second start sends a file while the chooser is open.
        f.pipeDispatcher()->dispatchPipeMessages(openListMessages({paths[3]}));
        QCoreApplication::processEvents();
        heldWhileChooser = f.pipeDispatcher()->heldCount();
        tilesWhileChooser = tileCount(f);
    });
    ASSERT_TRUE(frame->startPipeServer(socket));
    frame->window().show();
    ASSERT_TRUE(waitFor([&] { return heldWhileChooser >= 0; }));
    EXPECT_EQ(heldWhileChooser, 1);
    EXPECT_EQ(tilesWhileChooser, 0);

    // Once it ended, the held request runs; the first import into the empty
    // workspace selects its first tile.
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({paths[3]}); }));
    EXPECT_TRUE(waitFor([&] { return frame->configuration().hasSelection().get(); }));
    EXPECT_FALSE(frame->configuration().workspaceEmpty().get());

    // Over the socket: the rest of the folder.
    ASSERT_TRUE(sendPipeMessages(socket, openListMessages({paths[0], paths[1], paths[2]})));
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    frame->stopPipeServer();
}

// A second start hands over a workspace file that cannot be read: the
// window says why, as File > Open does, rather than only emptying itself.
TEST_F(MainFrameJoinTest, HandedOverWorkspaceThatCannotBeReadSaysWhy)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    auto frame = makeFrame();
    frame->window().show();
    importThroughTheMenu(*frame, paths);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    const XpString cut = XpString::FromUtf8(Native("cut.PLW"));
    Write("cut.PLW", std::string(100, '\x01'));
    boxes.shown.clear();
    boxes.answer = 8; // Go on without saving the imported pictures.
    frame->pipeDispatcher()->dispatchPipeMessages(openListMessages({cut}));
    ASSERT_TRUE(waitFor([&] { return !boxes.shown.empty() && boxes.shown.back().find("cut.PLW") != std::string::npos; }))
        << (boxes.shown.empty() ? std::string("no box") : boxes.shown.back());
    EXPECT_EQ(boxes.shown.back(), frame->workspaceManager().loadErrorText(cut).ToUtf8());
}

TEST_F(MainFrameJoinTest, BatchCommandShowsTheDialogOnlyForASelection)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    pendingOpenList() = paths;
    auto frame = makeFrame();
    frame->window().show();
    QCoreApplication::processEvents();
    importThroughTheMenu(*frame, paths);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths) && fileCount(*frame) == 4; }));

    // No selection: nothing shows.
    frame->browserViewManager().clearSelection();
    frame->workspaceManager().updateSelectionState();
    EXPECT_EQ(xptest::answerWithoutWindow([&] {
                  frame->onCommand(510);
                  return 0;
              }),
              0);

    // A RAW tile selected: the batch dialog over it, its output in the
    // documents' collections folder.
    ASSERT_TRUE(selectTileOf(*frame, "red.VZK"));
    bool shown = false;
    std::vector<XpString> offered;
    XpString output;
    xptest::whenModal([&](QWidget& modal) {
        auto* dialog = dynamic_cast<DlgBatch*>(&modal);
        shown = dialog != nullptr;
        if (dialog) {
            offered = dialog->paths();
            for (QLineEdit* box : dialog->findChildren<QLineEdit*>())
                if (uiId(box) == DlgBatch::kIdDestination)
                    output = uiFromQString(box->text());
        }
        dynamic_cast<UiDialog&>(modal).endDialog(2);
    });
    frame->window().commandAction(510)->trigger();
    EXPECT_TRUE(shown);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].ToUtf8().ends_with("red.VZK"));
    EXPECT_TRUE(output.ToUtf8().ends_with("Tessaro/Collections"));
    // Offered, not made: only a run into it makes it.
    EXPECT_FALSE(XpFileOperation::FolderExists(output));
}

TEST_F(MainFrameJoinTest, PalettesFollowTheSettingsAndTheSelection)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    pendingOpenList() = paths;
    auto frame = makeFrame();
    frame->window().show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->firstSizeHandled());
    LfConfiguration& c = frame->configuration();
    c.paletteImageInfo() = false;
    importThroughTheMenu(*frame, paths);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths) && fileCount(*frame) == 4; }));
    DlgInformation* information = frame->informationPalette();
    ASSERT_NE(information, nullptr);

    ASSERT_TRUE(selectTileOf(*frame, "yellow.jpg"));
    EXPECT_FALSE(information->isVisible());
    // The image information command shows it with the file's lines.
    frame->window().commandAction(362)->trigger();
    EXPECT_TRUE(c.paletteImageInfo().get());
    EXPECT_TRUE(information->isVisible());
    EXPECT_GT(information->list()->topLevelItemCount(), 0);

    // Closed by the user: the setting goes off and stays so.
    information->closeByUser();
    EXPECT_FALSE(c.paletteImageInfo().get());
    EXPECT_FALSE(information->isVisible());

    // Without a selection it shows the active pane's picture; in the
    // thumbnail layout, without panes, it goes whatever the settings say.
    c.paletteImageInfo() = true;
    frame->updateMenuDisplay();
    EXPECT_TRUE(information->isVisible());
    frame->browserViewManager().clearSelection();
    frame->workspaceManager().updateSelectionState();
    frame->updateMenuDisplay();
    EXPECT_EQ(information->isVisible(), c.layoutMode().get() && c.activePaneHasPreview().get());
    frame->window().commandAction(311)->trigger();
    frame->updateMenuDisplay();
    EXPECT_FALSE(information->isVisible());
}

// Development settings live in RAW files: the commands that export and apply
// them wait for a selection holding one, and a mixed selection keeps them
// (the JPEGs in it are named when the command runs).
TEST_F(MainFrameJoinTest, DevelopmentSettingsCommandsNeedARawFile)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    const XpString second = WriteBytes("pics/white.jpg", [] {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.pixel = [](int, int, uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 250; };
        return xpfixtures::MakeJpeg(recipe);
    }());
    std::vector<XpString> all = paths;
    all.push_back(second);
    pendingOpenList() = all;
    auto frame = makeFrame();
    frame->window().show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->firstSizeHandled());
    importThroughTheMenu(*frame, all);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(all) && fileCount(*frame) == 5; }));
    LfConfiguration& c = frame->configuration();

    struct Case {
        std::vector<std::string> selected;
        bool enabled;
    };
    for (const bool previewLayout : {true, false}) {
        frame->window().commandAction(previewLayout ? 310 : 311)->trigger();
        ASSERT_TRUE(waitFor([&] { return c.layoutMode().get() == previewLayout; }));
        for (const Case& k : {Case{{"yellow.jpg"}, false}, Case{{"yellow.jpg", "white.jpg"}, false},
                              Case{{"red.VZK"}, true}, Case{{"yellow.jpg", "red.VZK"}, true}}) {
            ASSERT_TRUE(selectTilesOf(*frame, k.selected)) << k.selected.front();
            frame->updateMenuDisplay();
            const std::string what = k.selected.front() + (k.selected.size() > 1 ? " and more" : "") +
                                     (previewLayout ? " (previews)" : " (grid)");
            ASSERT_TRUE(c.hasSelection().get()) << what;
            // Export reads the active pane: the grid has none to read.
            EXPECT_EQ(frame->window().commandAction(511)->isEnabled(), k.enabled && previewLayout) << what;
            EXPECT_EQ(frame->window().commandAction(512)->isEnabled(), k.enabled) << what;
        }
    }
}

} // namespace main_frame_join_test
