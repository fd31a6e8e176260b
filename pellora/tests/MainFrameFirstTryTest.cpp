// pellora's main window as the program makes it: commands reached through
// the menus work on the first try after the selected file was written or
// switched to another version or renamed on disk and back, and the counter
// counts as filtered out only what the rating filter hides. Headless.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "MainFrameFixture.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfDevelopmentParameters.h"
#include "pellora/browser/BrowserFilterComboBox.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFolderDialog.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_first_try_test {

using namespace pellora;

namespace {

// Runs the steps on the next modal window of type T (looked for every few
// milliseconds, at most 60 s).
template <class T>
void whenModalOf(std::function<void(T&)> steps)
{
    auto* poll = new QTimer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QObject::connect(poll, &QTimer::timeout, [poll, steps, end] {
        auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!modal && std::chrono::steady_clock::now() < end)
            return;
        poll->stop();
        poll->deleteLater();
        if (!modal) {
            ADD_FAILURE() << "no " << typeid(T).name() << " came up";
            return;
        }
        steps(*modal);
    });
    poll->start(5);
}

class MainFrameFirstTry : public pellora_test::MainFrameFixture {
protected:
    MainFrameFirstTry() { std::filesystem::create_directories(Native("pictures")); }

    XpString writeRaw(const std::string& name)
    {
        xpfixtures::RawFileOptions options;
        options.width = 128;
        options.height = 96;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return WriteBytes("pictures/" + name, raw.bytes);
    }

    XpString writeJpeg(const std::string& name)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        return WriteBytes("pictures/" + name, xpfixtures::MakeJpeg(recipe));
    }

    // A development-settings file with the exposure raised.
    XpString writeSettings()
    {
        BfDevelopmentParameters parameters;
        UserAdjuster settings = *parameters.GetAdjuster();
        settings.userExposure = 150;
        parameters.SetAdjuster(settings);
        const XpString path = Path("bright.xml");
        EXPECT_EQ(parameters.writeFile(path), XP_OK);
        return path;
    }

    static XpSharedPtr<browser::BbUIObjectContents> tileOf(MainFrame& frame, const XpString& path, int32_t version)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles)
            if (tile->getContents() && tile->getContents()->getPath() == path && tile->getVersionIndex() == version)
                return tile;
        return {};
    }

    // The tile selected alone and focused, as after a click. The view tells
    // its selection only while it is not being laid out again (after the
    // version tiles were shown, say): the window's state is taken once the
    // view reports the tile selected.
    static void click(MainFrame& frame, const XpSharedPtr<browser::BbUIObjectContents>& tile)
    {
        ASSERT_TRUE(tile);
        frame.browserViewManager().clearSelection();
        const XpSharedPtr<browser::BbUIView> view = frame.browserViewManager().getView();
        view->setObjectSelected(tile, true, false);
        if (view->getStyle())
            view->getStyle()->setFocus(tile, true);
        ASSERT_TRUE(waitFor([&] {
            std::vector<XpSharedPtr<browser::BbUIObjectContents>> selected;
            frame.browserViewManager().getSelectedTiles(selected);
            return selected.size() == 1 && selected[0] == tile;
        }));
        frame.workspaceManager().updateSelectionState();
    }

    // The menu item, enabled as the menu shows it, clicked.
    static void clickMenuItem(MainFrame& frame, uint32_t command)
    {
        frame.updateMenuDisplay();
        QAction* action = frame.window().commandAction(command);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << "command " << command;
        action->trigger();
    }

    // Image > Copy to Folder into the folder, chosen in the folder chooser.
    void copyTo(MainFrame& frame, const std::string& folder)
    {
        std::filesystem::create_directories(Native(folder));
        const QString chosen = uiToQString(Path(folder));
        bool asked = false;
        whenModalOf<UiFolderDialog>([&asked, chosen](UiFolderDialog& dialog) {
            asked = true;
            dialog.selectFile(chosen);
            dialog.accept();
        });
        clickMenuItem(frame, 530);
        EXPECT_TRUE(asked) << "the folder was asked for";
    }

    std::vector<std::string> filesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Native(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

// Image > Apply Development Settings writes the file and makes its tiles
// again: Copy to Folder right after it copies the file, as it does after a
// switch to another version and after the file was renamed on disk and
// back, each without a click on the tile in between.
TEST_F(MainFrameFirstTry, CopyToFolderAfterApplyingSettings)
{
    const XpString raw = writeRaw("shot.VZK");
    const XpString other = writeRaw("other.VZK");
    auto frame = frameWithImported({raw, other});
    click(*frame, tileOf(*frame, raw, -1));

    const XpString settings = writeSettings();
    whenModalOf<UiFileDialog>([settings](UiFileDialog& dialog) {
        dialog.selectFile(uiToQString(settings));
        dialog.accept();
    });
    clickMenuItem(*frame, 512);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({raw, other}); }));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    BrowserViewManager& browser = frame->browserViewManager();
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> selected;
    browser.getSelectedTiles(selected);
    ASSERT_EQ(selected.size(), 1u) << "the written file stays selected";
    EXPECT_EQ(selected[0]->getContents()->getPath(), raw);
    const XpSharedPtr<browser::BbUIView> view = browser.getView();
    EXPECT_EQ(view->getStyle()->getFocusObject().get(), selected[0].get()) << "and focused";

    copyTo(*frame, "after-settings");
    EXPECT_EQ(filesIn("after-settings"), std::vector<std::string>{"shot.VZK"});

    // A version made current with the version tiles shown.
    frame->configuration().showVersion() = true;
    pump(20);
    const int32_t versions = selected[0]->getContents()->getVersionCount();
    ASSERT_GE(versions, 1);
    click(*frame, tileOf(*frame, raw, versions - 1));
    clickMenuItem(*frame, 505);
    pump(20);
    copyTo(*frame, "after-switch");
    EXPECT_EQ(filesIn("after-switch"), std::vector<std::string>{"shot.VZK"});
    frame->configuration().showVersion() = false;
    pump(20);

    // Renamed on disk and back: the file's mark follows, its selection stays.
    click(*frame, tileOf(*frame, other, -1));
    std::filesystem::rename(Native("pictures/other.VZK"), Native("pictures/other-renamed.VZK"));
    browser.checkFollowedFilesOnDisk(true);
    pump(20);
    std::filesystem::rename(Native("pictures/other-renamed.VZK"), Native("pictures/other.VZK"));
    browser.checkFollowedFilesOnDisk(true);
    // Back under its name, its pictures are read again on the browser's
    // worker; the next step takes the file away once that read is through
    // (a read still under way would mark it read after it has gone).
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({raw, other}); }));
    copyTo(*frame, "after-rename");
    EXPECT_EQ(filesIn("after-rename"), std::vector<std::string>{"other.VZK"});

    // Away, and back as a file with versions it did not have: its tiles are
    // made anew, and the new ones are selected and focused as the old were.
    const XpSharedPtr<browser::BbContents> record = tileOf(*frame, other, -1)->getContents();
    const int32_t versionsBefore = record->getVersionCount();
    std::filesystem::rename(Native("pictures/other.VZK"), Native("pictures/other-renamed.VZK"));
    browser.checkFollowedFilesOnDisk(true);
    pump(20);
    std::filesystem::copy_file(Native("pictures/shot.VZK"), Native("pictures/other.VZK"));
    browser.checkFollowedFilesOnDisk(true);
    pump(20);
    ASSERT_NE(record->getVersionCount(), versionsBefore);
    selected.clear();
    browser.getSelectedTiles(selected);
    ASSERT_EQ(selected.size(), 1u) << "the file's new tile stays selected";
    EXPECT_EQ(selected[0]->getContents()->getPath(), other);
    EXPECT_EQ(view->getStyle()->getFocusObject().get(), selected[0].get()) << "and focused";
    copyTo(*frame, "after-new-versions");
    EXPECT_EQ(filesIn("after-new-versions"), std::vector<std::string>{"other.VZK"});
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// The counter of the toolbar: with no rating filter every file counts once
// and is shown, whether a file has stored versions or not and whether the
// version tiles are shown or hidden; a rating filter hides files, which the
// counter then tells.
TEST_F(MainFrameFirstTry, CounterCountsOnlyFilteredItems)
{
    const XpString raw = writeRaw("shot.VZK");
    const std::vector<XpString> paths{raw, writeJpeg("a.jpg"), writeJpeg("b.jpg")};
    auto frame = frameWithImported(paths);
    BrowserViewManager& browser = frame->browserViewManager();

    // A version exists once development settings are applied.
    click(*frame, tileOf(*frame, raw, -1));
    const XpString settings = writeSettings();
    whenModalOf<UiFileDialog>([settings](UiFileDialog& dialog) {
        dialog.selectFile(uiToQString(settings));
        dialog.accept();
    });
    clickMenuItem(*frame, 512);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    const XpSharedPtr<browser::BbUIObjectContents> stack = tileOf(*frame, raw, -1);
    ASSERT_TRUE(stack);
    const int32_t versions = stack->getContents()->getVersionCount();
    ASSERT_GE(versions, 1);

    auto counted = [&](int32_t shown, int32_t total) {
        return waitFor([&] {
            browser.updateCounts();
            return browser.shownCount.get() == shown && browser.totalCount.get() == total;
        });
    };
    struct Case {
        const char* what;
        bool showVersions;
        int32_t findMode;
        int32_t shown;
        int32_t total;
    };
    // The RAW file rated three stars, the JPEGs not rated.
    browser.setRatingForContents({stack->getContents()}, 2);
    const Case cases[] = {
        {"versions hidden, no filter", false, -1, 3, 3},
        {"versions shown, no filter", true, -1, 2 + versions, 2 + versions},
        {"versions hidden, rated files only", false, 6, 1, 3},
        {"versions shown, unrated files only", true, 0, 2, 2 + versions},
        {"versions hidden again, no filter", false, -1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->configuration().showVersion() = c.showVersions;
        frame->configuration().findMode() = c.findMode;
        EXPECT_TRUE(counted(c.shown, c.total))
            << browser.shownCount.get() << " of " << browser.totalCount.get();
        EXPECT_EQ(BrowserContentCountDisplay::counterText(browser.shownCount.get(), browser.totalCount.get()),
                  BrowserContentCountDisplay::counterText(c.shown, c.total));
    }
}

} // namespace main_frame_first_try_test
