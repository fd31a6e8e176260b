// pellora's main window opening workspaces whose pictures have namesakes
// elsewhere on the disk: a workspace that never moved opens the pictures
// it was saved with, one moved with its pictures opens them where they are
// now, and one copied while its pictures are also where it was saved asks
// once which, naming both folders. One picture rated through the menu
// changes that file on disk and no other, and the workspace saved again
// names the files it showed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QAction>

#include "MainFrameFixture.h"
#include "XpTestModal.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIView.h"
#include "fixtures/raw/RawFileWriter.h"
#include "pellora/app/MainFrame.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/WorkspaceManager.h"

namespace main_frame_workspace_places_test {

using namespace pellora;
using browser::BbUIObjectContents;

namespace {

// Answers the question which pictures a workspace takes with `pictures`,
// every other box with No (an unsaved workspace is left as it is).
class PlacesBoxes : public PlMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override
    {
        if (type == WorkspaceManager::kPicturesType) {
            questions.push_back(text.ToUtf8());
            return pictures;
        }
        others.push_back(text.ToUtf8());
        return kPlAnswerNo;
    }
    std::vector<std::string> questions;
    std::vector<std::string> others;
    int32_t pictures = kPlAnswerNo;
};

class MainFrameWorkspacePlacesTest : public pellora_test::MainFrameFixture {
protected:
    MainFrameWorkspacePlacesTest()
    {
        m_previous = setPlMessageBoxHost(&places);
        // A file "to open" keeps the start-up chooser away.
        pendingOpenList() = {XpString(u"pending")};
    }
    ~MainFrameWorkspacePlacesTest() override { setPlMessageBoxHost(m_previous); }

    // A generated RAW file, which keeps its rating in the file.
    XpString raw(const std::string& name)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Qm2;
        options.modelCode = 1;
        options.width = 96;
        options.height = 64;
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(file.error.empty()) << file.error;
        return WriteBytes(name, file.bytes);
    }

    void copy(const std::string& from, const std::string& to)
    {
        std::filesystem::create_directories(std::filesystem::path(Native(to)).parent_path());
        std::filesystem::copy(Native(from), Native(to), std::filesystem::copy_options::recursive);
    }

    static XpSharedPtr<BbUIObjectContents> tileOf(MainFrame& frame, const XpString& path)
    {
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        for (const XpSharedPtr<BbUIObjectContents>& tile : tiles)
            if (tile->getContents() && tile->getContents()->getPath() == path && tile->getVersionIndex() == -1)
                return tile;
        return {};
    }

    // The paths the browser shows, sorted.
    static std::vector<std::string> shown(MainFrame& frame)
    {
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        std::vector<std::string> paths;
        for (const XpSharedPtr<BbUIObjectContents>& tile : tiles)
            if (tile->getContents() && tile->getVersionIndex() == -1)
                paths.push_back(tile->getContents()->getPath().ToUtf8());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // A click on the file's tile, as the user makes it.
    static void click(MainFrame& frame, const XpString& path)
    {
        const XpSharedPtr<BbUIObjectContents> tile = tileOf(frame, path);
        ASSERT_TRUE(tile) << path.ToUtf8();
        frame.browserViewManager().revealItem(tile->getContents()->getLocation(), -1);
        auto* canvas = dynamic_cast<PlBaseView*>(frame.browserViewManager().getBrowserView().get());
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(waitFor([&] { return !canvas->isTicking() && !tile->getPreviousBounds().IsEmpty(); }));
        const XpSharedPtr<browser::BbUIView> view = frame.browserViewManager().getView();
        const XpRect bounds = tile->getPreviousBounds();
        const XpPoint centre((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        view->clickAt(0, centre);
        view->releaseAt(0, centre);
        ASSERT_TRUE(waitFor([&] { return tile->isSelected(); })) << path.ToUtf8();
        pump(10);
    }

    // The item paths a workspace file stores, sorted.
    static std::vector<std::string> storedPaths(const std::string& bytes)
    {
        const auto at = [&bytes](size_t offset, auto value) {
            std::memcpy(&value, bytes.data() + offset, sizeof(value));
            return value;
        };
        const int32_t rows = at(48, int32_t());
        const int32_t columns = at(52, int32_t());
        size_t offset = 80 + (rows > 0 && columns > 0 ? size_t(rows * columns) : 0) * 28;
        const uint64_t count = at(offset, uint64_t());
        offset += 8;
        std::vector<std::string> paths;
        for (uint64_t i = 0; i < count && offset + 4032 <= bytes.size(); ++i, offset += 4032) {
            std::u16string path;
            for (size_t c = offset + 4; at(c, char16_t()) != 0; c += 2)
                path.push_back(at(c, char16_t()));
            paths.push_back(XpString(std::u16string_view(path)).ToUtf8());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    PlacesBoxes places;

private:
    PlMessageBoxHost* m_previous = nullptr;
};

} // namespace

// Each row: pictures imported and saved with their workspace, then the
// disk changed as a photographer changes it, the workspace opened through
// File > Open, its first picture rated four stars through the menu.
TEST_F(MainFrameWorkspacePlacesTest, AWorkspaceOpensThePicturesItWasSavedWith)
{
    struct Case {
        const char* what;
        std::string root;                    // the row's own folder
        std::vector<std::string> pictures;   // imported, in the root
        std::string saved;                   // where the workspace is saved
        std::vector<std::pair<std::string, std::string>> copies;   // made after the save
        std::vector<std::pair<std::string, std::string>> moves;    // made after the copies
        std::vector<std::string> namesakes;   // every file of the names (unchanged but one)
        std::string opened;
        int32_t answer;   // the answer to the question; 0 when none is to be asked
        std::vector<std::string> shown;   // the pictures the workspace opens; the first is rated
    };
    const Case cases[] = {
        {"never moved, namesakes one folder up and in a subfolder",
         "never",
         {"shoot/small/a.qm2", "shoot/small/b.qm2"},
         "shoot/w.PLW",
         {{"shoot/small/a.qm2", "shoot/a.qm2"},
          {"shoot/small/b.qm2", "shoot/b.qm2"},
          {"shoot/small/a.qm2", "shoot/small/small/a.qm2"},
          {"shoot/small/b.qm2", "shoot/small/small/b.qm2"}},
         {},
         {"shoot/a.qm2", "shoot/small/small/a.qm2"},
         "shoot/w.PLW",
         0,
         {"shoot/small/a.qm2", "shoot/small/b.qm2"}},
        {"kept apart from its pictures, copies beside it",
         "apart",
         {"shoot/a.qm2", "shoot/b.qm2"},
         "elsewhere/w.PLW",
         {{"shoot", "elsewhere/shoot"}},
         {},
         {"elsewhere/shoot/a.qm2"},
         "elsewhere/w.PLW",
         0,
         {"shoot/a.qm2", "shoot/b.qm2"}},
        {"kept above its pictures, copies beside them",
         "above",
         {"elsewhere/shoot/a.qm2", "elsewhere/shoot/b.qm2"},
         "w.PLW",
         {{"elsewhere/shoot", "shoot"}},
         {},
         {"shoot/a.qm2"},
         "w.PLW",
         0,
         {"elsewhere/shoot/a.qm2", "elsewhere/shoot/b.qm2"}},
        {"moved with its pictures, the original gone",
         "moved",
         {"old/shoot/a.qm2", "old/shoot/day/b.qm2"},
         "old/shoot/w.PLW",
         {},
         {{"old", "new"}},
         {},
         "new/shoot/w.PLW",
         0,
         {"new/shoot/a.qm2", "new/shoot/day/b.qm2"}},
        {"copied to a backup, the original back, the backup chosen",
         "backup",
         {"shoot/a.qm2", "shoot/day/b.qm2"},
         "shoot/w.PLW",
         {{"shoot", "backup/shoot"}},
         {},
         {"shoot/a.qm2"},
         "backup/shoot/w.PLW",
         kPlAnswerYes,
         {"backup/shoot/a.qm2", "backup/shoot/day/b.qm2"}},
        {"copied to a backup, the original back and chosen",
         "original",
         {"shoot/a.qm2", "shoot/day/b.qm2"},
         "shoot/w.PLW",
         {{"shoot", "backup/shoot"}},
         {},
         {"backup/shoot/a.qm2"},
         "backup/shoot/w.PLW",
         kPlAnswerNo,
         {"shoot/a.qm2", "shoot/day/b.qm2"}},
    };

    auto frame = makeFrame();
    frame->window().resize(1100, 760);
    frame->window().show();
    pump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto in = [&c](const std::string& name) { return c.root + "/" + name; };
        // File > New, its chooser of what to do next closed.
        xptest::whenModal([](QWidget& modal) {
            if (auto* chooser = dynamic_cast<DlgOperationSelect*>(&modal))
                chooser->endDialog(-1);
        });
        frame->window().commandAction(200)->trigger();
        pump();
        ASSERT_EQ(fileCount(*frame), 0);
        std::vector<XpString> pictures;
        for (const std::string& name : c.pictures)
            pictures.push_back(raw(in(name)));
        chooseAndAddFiles(*frame, pictures);
        ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(pictures) && fileCount(*frame) == int32_t(pictures.size()); }));
        const XpString saved = Path(in(c.saved));
        std::filesystem::create_directories(std::filesystem::path(saved.ToUtf8()).parent_path());
        frame->workspaceManager().setSaveAsChooser([saved] { return saved; });
        frame->window().commandAction(203)->trigger();
        ASSERT_TRUE(XpFileOperation::FileExists(saved));

        for (const auto& [from, to] : c.copies)
            copy(in(from), in(to));
        for (const auto& [from, to] : c.moves)
            std::filesystem::rename(Native(in(from)), Native(in(to)));
        std::vector<XpString> expected;
        for (const std::string& name : c.shown)
            expected.push_back(Path(in(name)));
        // Every file of the row's names, as it is before the rating.
        std::map<std::string, std::string> before;
        for (const std::string& name : c.shown)
            before[in(name)] = Read(in(name));
        for (const std::string& name : c.namesakes)
            before[in(name)] = Read(in(name));

        places.questions.clear();
        places.others.clear();
        places.pictures = c.answer;
        PlWorkspaceChoosers opening;
        opening.openWorkspace = [this, &c, &in] { return Path(in(c.opened)); };
        frame->workspaceManager().setChoosers(opening);
        frame->window().commandAction(201)->trigger();
        ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == int32_t(expected.size()); }));
        const std::vector<std::string> opened = shown(*frame);
        std::vector<XpString> openedPaths;
        for (const std::string& path : opened)
            openedPaths.push_back(XpString::FromUtf8(path));
        ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(openedPaths); }));
        std::vector<std::string> wanted;
        for (const XpString& path : expected)
            wanted.push_back(path.ToUtf8());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(opened, wanted);
        if (c.answer == 0) {
            EXPECT_TRUE(places.questions.empty()) << places.questions.front();
        } else {
            // Once, naming the folder it was saved in and the one it is in.
            ASSERT_EQ(places.questions.size(), 1u);
            const std::string& question = places.questions.front();
            for (const std::string& folder : {in("shoot"), in("backup/shoot")})
                EXPECT_NE(question.find(xpGetDisplayPath(Path(folder)).ToUtf8()), std::string::npos) << question;
        }

        // Four stars, through the menu, on the tile of the first picture's
        // name (whichever file the workspace took for it).
        const std::string name = std::filesystem::path(c.shown.front()).filename().string();
        const auto tile = std::find_if(opened.begin(), opened.end(), [&name](const std::string& path) {
            return std::filesystem::path(path).filename().string() == name;
        });
        ASSERT_NE(tile, opened.end());
        click(*frame, XpString::FromUtf8(*tile));
        QAction* fourStars = frame->window().commandAction(404);
        ASSERT_TRUE(waitFor([&] {
            frame->updateMenuDisplay();
            return fourStars->isEnabled();
        }));
        fourStars->trigger();
        const auto anyChanged = [&] {
            for (const auto& [file, bytes] : before)
                if (Read(file) != bytes)
                    return true;
            return false;
        };
        EXPECT_TRUE(waitFor(anyChanged)) << "no file took the rating";
        const std::string rated = in(c.shown.front());
        EXPECT_TRUE(Read(rated) != before[rated]) << rated << " keeps its bytes";
        for (const auto& [file, bytes] : before)
            if (file != rated)
                EXPECT_TRUE(Read(file) == bytes) << file << " was changed";

        // Saved again, the workspace names the files it showed.
        frame->window().commandAction(202)->trigger();
        pump();
        EXPECT_EQ(storedPaths(Read(in(c.opened))), wanted);
        EXPECT_TRUE(places.others.empty()) << places.others.front();
    }
}

} // namespace main_frame_workspace_places_test
