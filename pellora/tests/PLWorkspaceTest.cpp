// The workspace file object on pellora's browser side: saving the items of
// the accessor, loading them back, the hold on the file and safe saving.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "base/XpFileLock.h"
#include "base/XpFileReplacement.h"
#include "browser/BbCommand.h"
#include "browser/BbCore.h"
#include "fixtures/XpTempDir.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"

namespace pl_workspace_test {

using namespace browser;
using namespace pellora;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readAll(const XpString& path)
{
    const std::string text = xpfixtures::XpTempDir::ReadFile(path.ToUtf8());
    return Bytes(text.begin(), text.end());
}

// pellora's browser side with its tables; the workers paused, so that the
// records keep the facts a test gives them.
class PLWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
        ASSERT_NE(accessor, nullptr);
        BbApplication::getInstanceCore()->getScheduler()->pause(true);
    }
    void TearDown() override
    {
        if (BbCore* core = BbApplication::getInstanceCore())
            core->getScheduler()->resume();
        destroyPlApplication();
    }

    XpString photo(const std::string& name) { return files.WriteBytes(name, browsertest::jpegOf(16, 16, 10, 20, 30)); }

    // A record of the file with the facts of the byte-for-byte test.
    PlWorkspaceItemData facts(const XpString& path, int32_t id)
    {
        PlWorkspaceItemData item;
        item.id = id;
        item.path = path;
        item.fileType = 0x10000100;
        item.fileSizeLow = uint32_t(std::filesystem::file_size(path.ToUtf8()));
        item.modificationTime = 1700000000;
        item.creationTime = 1600000000;
        item.rating = 2;
        item.shootingTime = 1500000000;
        item.width = 16;
        item.height = 16;
        item.cameraMake = u"Maker";
        item.cameraModel = u"Model";
        item.makerTextB027 = u"B027";
        item.focalLength = 35.0;
        item.exposureNumerator = 1;
        item.exposureDenominator = 60;
        item.tags[kPlwTagIsoSpeed] = 200;
        item.tags[kPlwTagMakerB021] = 5;
        item.makerFlagB026 = true;
        return item;
    }
    void add(const PlWorkspaceItemData& item, PLWorkspace& workspace)
    {
        ASSERT_TRUE(accessor->addItemFromWorkspace(item.path, workspace.contentsOf(item)));
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"PlWsp"};
    PlDatabaseAccessor* accessor = nullptr;
};

} // namespace

TEST_F(PLWorkspaceTest, UntitledNameComesFromTheTablesAndPathsCompareWithCase)
{
    PLWorkspace workspace;
    EXPECT_EQ(workspace.getPath(), XpString(u"Untitled.PLW"));
    EXPECT_FALSE(workspace.hasOwnPath());
    workspace.setPath(u"untitled.plw");
    EXPECT_TRUE(workspace.hasOwnPath());
    EXPECT_FALSE(workspace.isFileHeld());
}

TEST_F(PLWorkspaceTest, SavedSizesFollowThePanesAndItems)
{
    PLWorkspace workspace;
    const XpString path = files.Path("a.PLW");
    ASSERT_TRUE(workspace.save(path, true));
    EXPECT_EQ(readAll(path).size(), 80u + 8u);
    EXPECT_FALSE(workspace.hasOwnPath());   // a copy leaves the workspace untitled

    workspace.getHeader().paneRows = 2;
    workspace.getHeader().paneColumns = 2;
    workspace.getMagnifierInfo().resize(2, 1);   // fewer records than panes: empty ones are written
    ASSERT_TRUE(workspace.save(path, true));
    EXPECT_EQ(readAll(path).size(), 80u + 4u * 28u + 8u);

    add(facts(photo("a.jpg"), 1), workspace);
    add(facts(photo("b.jpg"), 2), workspace);
    ASSERT_TRUE(workspace.save(path, true));
    EXPECT_EQ(readAll(path).size(), 80u + 4u * 28u + 8u + 2u * 4032u);
}

TEST_F(PLWorkspaceTest, OneItemIsSavedByteForByteAndLoadedBack)
{
    PLWorkspace workspace;
    const PlWorkspaceItemData item = facts(photo("one.jpg"), 9);
    add(item, workspace);
    PLWorkspaceHeaderInfo& header = workspace.getHeader();
    header.screenMode = 2;
    header.thumbnailWidth = 200;
    header.findKey = -1;
    header.paneRows = 1;
    header.paneColumns = 1;
    header.zoom = 0.75;
    workspace.getMagnifierInfo().resize(1, 1);
    workspace.getMagnifierInfo().getAt(0)->record = PlWorkspacePaneData{9, -1};

    const XpString path = files.Path("one.PLW");
    ASSERT_TRUE(workspace.save(path, false));
    EXPECT_EQ(workspace.getPath(), path);
    EXPECT_TRUE(workspace.isFileHeld());

    Bytes expected = plwEncodeHeader(header);
    const Bytes pane = plwEncodePane(PlWorkspacePaneData{9, -1});
    expected.insert(expected.end(), pane.begin(), pane.end());
    const Bytes count = plwEncodeItemCount(1);
    expected.insert(expected.end(), count.begin(), count.end());
    Bytes record;
    ASSERT_TRUE(plwEncodeItem(item, record));
    expected.insert(expected.end(), record.begin(), record.end());
    const Bytes saved = readAll(path);
    ASSERT_EQ(saved, expected);
    // The fields the encoder's own test pins, seen in the saved file.
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 4), (Bytes{0, 1, 0, 0}));
    EXPECT_EQ(saved[80 + 4], 0xFF);
    const size_t at = 80 + 28 + 8;
    EXPECT_EQ(saved[at], 9);
    EXPECT_EQ(saved[at + 4], '/');
    EXPECT_EQ(saved[at + 2084], 2);
    EXPECT_EQ(saved[at + 4020], 1);
    double focal;
    std::memcpy(&focal, &saved[at + 3936], sizeof focal);
    EXPECT_EQ(focal, 35.0);
    double aperture;
    std::memcpy(&aperture, &saved[at + 3928], sizeof aperture);
    EXPECT_EQ(aperture, -1.0);

    workspace.clear();
    EXPECT_EQ(accessor->getAllContents()->size(), 0u);
    EXPECT_FALSE(workspace.isFileHeld());

    ASSERT_TRUE(workspace.load(path));
    EXPECT_TRUE(workspace.isFileHeld());
    EXPECT_EQ(workspace.getHeader().zoom, 0.75);
    ASSERT_EQ(workspace.getMagnifierInfo().getCount(), 1);
    EXPECT_EQ(workspace.getMagnifierInfo().getAt(0)->record.version, -1);
    EXPECT_EQ(workspace.getMagnifierInfo().getAt(0)->record.itemId, 9u);
    const XpSharedPtr<BbContents> loaded = accessor->findById(9);
    ASSERT_NE(loaded, nullptr);
    Bytes again;
    ASSERT_TRUE(plwEncodeItem(PLWorkspace::itemDataOf(*loaded), again));
    EXPECT_EQ(again, record);
    // Saved again unchanged, the file is the same.
    ASSERT_TRUE(workspace.saveCurrent(false));
    EXPECT_EQ(readAll(path), expected);
}

// An item whose file is away (a card not in its reader, a folder renamed)
// stays with everything the workspace knows of it, also after its record
// was read from the disk, and is saved back byte for byte.
TEST_F(PLWorkspaceTest, RefusedFilesAndItemsWhoseFilesAreAway)
{
    PLWorkspace workspace;
    add(facts(photo("keep.jpg"), 1), workspace);
    const PlWorkspaceItemData away = facts(photo("card/away.jpg"), 2);
    add(away, workspace);
    const XpString path = files.Path("w.PLW");
    ASSERT_TRUE(workspace.save(path, true));
    Bytes stored;
    ASSERT_TRUE(plwEncodeItem(away, stored));
    std::filesystem::rename(files.Dir() / "card", files.Dir() / "card-away");

    ASSERT_TRUE(workspace.load(path));
    ASSERT_EQ(accessor->getAllContents()->size(), 2u);
    EXPECT_NE(accessor->findById(1), nullptr);
    EXPECT_EQ(workspace.unreachableItems(), std::vector<XpString>{away.path});
    const XpSharedPtr<BbContents> kept = accessor->findById(2);
    ASSERT_NE(kept, nullptr);
    // What the worker does with a listed item.
    EXPECT_EQ(accessor->readContents(kept, 0), XP_OK);
    EXPECT_EQ(kept->getVersionState(-1), bbVersionMissing);
    EXPECT_EQ(kept->getVersionCount(), 1);
    Bytes again;
    ASSERT_TRUE(plwEncodeItem(PLWorkspace::itemDataOf(*kept), again));
    EXPECT_EQ(again, stored);
    const XpString resaved = files.Path("again.PLW");
    ASSERT_TRUE(workspace.save(resaved, true));
    // The same items, the one away included (the header is the
    // workspace's, read back within its bounds).
    const Bytes first = readAll(path);
    const Bytes second = readAll(resaved);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin() + 80, first.end(), second.begin() + 80));

    // Back, it is read as any other at the next open; a new load forgets
    // what the last one could not reach.
    std::filesystem::rename(files.Dir() / "card-away", files.Dir() / "card");
    ASSERT_TRUE(workspace.load(path));
    EXPECT_TRUE(workspace.unreachableItems().empty());
    EXPECT_EQ(accessor->getAllContents()->size(), 2u);

    // A file of another version is refused: empty, holding nothing, named.
    Bytes bytes = readAll(path);
    bytes[3] = 0x01;
    const XpString foreign = files.WriteBytes("foreign.PLW", bytes);
    EXPECT_FALSE(workspace.load(foreign));
    EXPECT_EQ(workspace.getPath(), foreign);
    EXPECT_FALSE(workspace.isFileHeld());
    EXPECT_EQ(accessor->getAllContents()->size(), 0u);

    EXPECT_FALSE(workspace.load(files.Path("missing.PLW")));
    EXPECT_EQ(workspace.getPath(), files.Path("missing.PLW"));
}

// A workspace opened where it was saved takes its stored paths, whatever
// lies beside it; one moved with its pictures takes those beside it; one
// copied while the pictures are also where it was saved asks once which,
// naming both folders; the items stored elsewhere, and a workspace kept
// apart from its pictures, keep the stored paths. A file written before the
// folder was recorded keeps every stored path that holds its file.
TEST_F(PLWorkspaceTest, AWorkspaceMovedWithItsPicturesTakesThemBesideIt)
{
    enum Question { kNotAsked, kAnsweredNo, kAnsweredYes };
    struct Case {
        const char* what;
        std::vector<std::string> items;
        std::string saved;   // where the workspace of the items was saved
        // Copied after the save (the pictures, namesakes, the workspace).
        std::vector<std::pair<std::string, std::string>> copies;
        std::vector<std::string> removed;   // folders taken away after that
        bool recorded;   // false: the file as a writer that records no folder leaves it
        std::string opened;
        Question question;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"copied with its pictures, the original kept, the copy chosen",
         {"A/shoot/x.jpg", "A/shoot/day/y.jpg"},
         "A/shoot/w.PLW",
         {{"A/shoot/x.jpg", "A/backup/x.jpg"},
          {"A/shoot/day/y.jpg", "A/backup/day/y.jpg"},
          {"A/shoot/w.PLW", "A/backup/w.PLW"}},
         {},
         true,
         "A/backup/w.PLW",
         kAnsweredYes,
         {"A/backup/day/y.jpg", "A/backup/x.jpg"}},
        {"copied with its pictures, the original kept and chosen",
         {"A2/shoot/x.jpg", "A2/shoot/day/y.jpg"},
         "A2/shoot/w.PLW",
         {{"A2/shoot/x.jpg", "A2/backup/x.jpg"},
          {"A2/shoot/day/y.jpg", "A2/backup/day/y.jpg"},
          {"A2/shoot/w.PLW", "A2/backup/w.PLW"}},
         {},
         true,
         "A2/backup/w.PLW",
         kAnsweredNo,
         {"A2/shoot/day/y.jpg", "A2/shoot/x.jpg"}},
        {"moved without one picture",
         {"B/shoot/x.jpg", "B/shoot/y.jpg", "B/shoot/z.jpg"},
         "B/shoot/w.PLW",
         {{"B/shoot/x.jpg", "B/copy/x.jpg"}, {"B/shoot/y.jpg", "B/copy/y.jpg"}, {"B/shoot/w.PLW", "B/copy/w.PLW"}},
         {"B/shoot"},
         true,
         "B/copy/w.PLW",
         kNotAsked,
         {"B/copy/x.jpg", "B/copy/y.jpg", "B/shoot/z.jpg"}},
        {"copied without one picture: the one the copy lacks stays",
         {"B2/shoot/x.jpg", "B2/shoot/z.jpg"},
         "B2/shoot/w.PLW",
         {{"B2/shoot/x.jpg", "B2/copy/x.jpg"}, {"B2/shoot/w.PLW", "B2/copy/w.PLW"}},
         {},
         true,
         "B2/copy/w.PLW",
         kAnsweredYes,
         {"B2/copy/x.jpg", "B2/shoot/z.jpg"}},
        {"kept apart, a namesake beside it",
         {"C/pics/x.jpg", "C/pics/y.jpg"},
         "C/ws/w.PLW",
         {{"C/pics/x.jpg", "C/ws/x.jpg"}},
         {},
         true,
         "C/ws/w.PLW",
         kNotAsked,
         {"C/pics/x.jpg", "C/pics/y.jpg"}},
        {"kept apart, a copy of its pictures' folder beside it",
         {"C2/shoot/x.jpg", "C2/shoot/y.jpg"},
         "C2/elsewhere/w.PLW",
         {{"C2/shoot/x.jpg", "C2/elsewhere/shoot/x.jpg"}, {"C2/shoot/y.jpg", "C2/elsewhere/shoot/y.jpg"}},
         {},
         true,
         "C2/elsewhere/w.PLW",
         kNotAsked,
         {"C2/shoot/x.jpg", "C2/shoot/y.jpg"}},
        {"never moved, its pictures in a subfolder, namesakes beside it",
         {"E/shoot/small/x.jpg", "E/shoot/small/y.jpg"},
         "E/shoot/w.PLW",
         {{"E/shoot/small/x.jpg", "E/shoot/x.jpg"}, {"E/shoot/small/y.jpg", "E/shoot/y.jpg"}},
         {},
         true,
         "E/shoot/w.PLW",
         kNotAsked,
         {"E/shoot/small/x.jpg", "E/shoot/small/y.jpg"}},
        {"a picture from elsewhere",
         {"D/shoot/x.jpg", "D/shoot/y.jpg", "D/other/z.jpg"},
         "D/shoot/w.PLW",
         {{"D/shoot/x.jpg", "D/copy/x.jpg"}, {"D/shoot/y.jpg", "D/copy/y.jpg"}, {"D/shoot/w.PLW", "D/copy/w.PLW"}},
         {},
         true,
         "D/copy/w.PLW",
         kAnsweredYes,
         {"D/copy/x.jpg", "D/copy/y.jpg", "D/other/z.jpg"}},
        {"no folder recorded, never moved, namesakes beside it",
         {"F/shoot/small/x.jpg", "F/shoot/small/y.jpg"},
         "F/shoot/w.PLW",
         {{"F/shoot/small/x.jpg", "F/shoot/x.jpg"}, {"F/shoot/small/y.jpg", "F/shoot/y.jpg"}},
         {},
         false,
         "F/shoot/w.PLW",
         kNotAsked,
         {"F/shoot/small/x.jpg", "F/shoot/small/y.jpg"}},
        {"no folder recorded, copied, the original kept",
         {"G/shoot/x.jpg", "G/shoot/y.jpg"},
         "G/shoot/w.PLW",
         {{"G/shoot/x.jpg", "G/copy/x.jpg"}, {"G/shoot/y.jpg", "G/copy/y.jpg"}, {"G/shoot/w.PLW", "G/copy/w.PLW"}},
         {},
         false,
         "G/copy/w.PLW",
         kNotAsked,
         {"G/shoot/x.jpg", "G/shoot/y.jpg"}},
        {"no folder recorded, moved with its pictures",
         {"H/shoot/x.jpg", "H/shoot/day/y.jpg"},
         "H/shoot/w.PLW",
         {{"H/shoot/x.jpg", "H/copy/x.jpg"}, {"H/shoot/day/y.jpg", "H/copy/day/y.jpg"}, {"H/shoot/w.PLW", "H/copy/w.PLW"}},
         {"H/shoot"},
         false,
         "H/copy/w.PLW",
         kNotAsked,
         {"H/copy/day/y.jpg", "H/copy/x.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLWorkspace workspace;
        int32_t id = 0;
        for (const std::string& item : c.items)
            add(facts(photo(item), ++id), workspace);
        std::filesystem::create_directories((files.Dir() / c.saved).parent_path());
        ASSERT_TRUE(workspace.save(files.Path(c.saved), true));
        if (!c.recorded) {
            Bytes bytes = readAll(files.Path(c.saved));
            std::fill(bytes.begin() + 32, bytes.begin() + 40, uint8_t(0));
            files.WriteBytes(c.saved, bytes);
        }
        for (const auto& [from, to] : c.copies) {
            std::filesystem::create_directories((files.Dir() / to).parent_path());
            std::filesystem::copy_file(files.Dir() / from, files.Dir() / to);
        }
        for (const std::string& folder : c.removed)
            std::filesystem::remove_all(files.Dir() / folder);

        std::vector<std::pair<std::string, std::string>> asked;
        workspace.setPicturesQuestion([&](const XpString& savedFolder, const XpString& folderNow) {
            asked.emplace_back(savedFolder.ToUtf8(), folderNow.ToUtf8());
            return c.question == kAnsweredYes;
        });
        ASSERT_TRUE(workspace.load(files.Path(c.opened)));
        std::vector<std::string> loaded;
        const XpSharedPtr<BbContentsVector> all = accessor->getAllContents();
        for (const XpSharedPtr<BbContents>& contents : *all)
            loaded.push_back(
                std::filesystem::path(contents->getPath().ToUtf8()).lexically_relative(files.Dir()).string());
        std::sort(loaded.begin(), loaded.end());
        EXPECT_EQ(loaded, c.expected);
        if (c.question == kNotAsked) {
            EXPECT_TRUE(asked.empty());
        } else {
            const std::pair<std::string, std::string> folders = {(files.Dir() / c.saved).parent_path().string(),
                                                                 (files.Dir() / c.opened).parent_path().string()};
            EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{folders}));
        }
    }
}

TEST_F(PLWorkspaceTest, FileSizesComeFromTheFileSystem)
{
    PLWorkspace workspace;
    PlWorkspaceItemData item = facts(photo("big.jpg"), 1);
    const uint32_t real = item.fileSizeLow;
    item.fileSizeLow = 5;   // as a file of 4 GiB + 5 bytes would store it
    const XpSharedPtr<BbContents> contents = workspace.contentsOf(item);
    EXPECT_EQ(contents->getFileSize(), int64_t(real));
}

// The file does not say where a shooting date came from: one that is the
// file's creation stood in for a picture without a date of its own, and
// follows its file as it did; any other is the picture's.
TEST_F(PLWorkspaceTest, AShootingDateThatIsTheFilesCreationFollowsTheFile)
{
    PLWorkspace workspace;
    PlWorkspaceItemData item = facts(photo("dated.jpg"), 1);
    EXPECT_FALSE(workspace.contentsOf(item)->isDateTimeOriginalOfFile());
    item.shootingTime = item.creationTime;
    const XpSharedPtr<BbContents> contents = workspace.contentsOf(item);
    EXPECT_TRUE(contents->isDateTimeOriginalOfFile());
    EXPECT_EQ(contents->getDateTimeOriginal().ToTime64(), item.creationTime);
}

TEST_F(PLWorkspaceTest, NamedWorkspaceHoldsItsFileUntilCleared)
{
    PLWorkspace workspace;
    const XpString path = files.Path("held.PLW");
    ASSERT_TRUE(workspace.save(path, false));

    XpFileLock other;
    EXPECT_EQ(other.Take(path), XP_E_FILE_SHARING);
    // The save replaced the file: the hold is on the new one.
    ASSERT_TRUE(workspace.saveCurrent(false));
    EXPECT_EQ(other.Take(path), XP_E_FILE_SHARING);
    ASSERT_TRUE(workspace.saveCurrent(true));   // a copy over its own file
    EXPECT_EQ(other.Take(path), XP_E_FILE_SHARING);

    // A second workspace can neither load nor write over it.
    {
        PLWorkspace second;
        EXPECT_FALSE(second.load(path));
    }
    PLWorkspace second;
    EXPECT_FALSE(second.save(path, true));

    workspace.clear();
    EXPECT_EQ(other.Take(path), XP_OK);
    other.Release();
    ASSERT_TRUE(workspace.load(path));
    EXPECT_EQ(other.Take(path), XP_E_FILE_SHARING);
}

TEST_F(PLWorkspaceTest, SaveThatFailsMidwayLeavesTheOldFileWhole)
{
    PLWorkspace workspace;
    const XpString path = files.Path("w.PLW");
    ASSERT_TRUE(workspace.save(path, false));
    const Bytes before = readAll(path);
    add(facts(photo("a.jpg"), 1), workspace);

    // The disk fills up while the item is written (the third write), at the
    // sync and at the rename that ends the save.
    static int writes;
    for (const int failAt : {3, 4, 5}) {
        writes = 0;
        static int limit;
        limit = failAt;
        xpSetWriteStepHook([]() -> XpResult { return ++writes >= limit ? XP_E_FILE_DISK_FULL : XP_OK; });
        EXPECT_FALSE(workspace.saveCurrent(false)) << failAt;
        xpSetWriteStepHook(nullptr);
        EXPECT_EQ(readAll(path), before) << failAt;
        EXPECT_TRUE(workspace.isFileHeld());
        EXPECT_EQ(files.EntryNames(), (std::vector<std::string>{"a.jpg", "w.PLW"}));
    }
    ASSERT_TRUE(workspace.saveCurrent(false));
    EXPECT_EQ(readAll(path).size(), 80u + 8u + 4032u);
}

TEST_F(PLWorkspaceTest, FailedSaveIntoAReadOnlyFolderLeavesTheOldFileWhole)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    PLWorkspace workspace;
    const XpString path = files.Path("ro/w.PLW");
    std::filesystem::create_directories(files.Dir() / "ro");
    ASSERT_TRUE(workspace.save(path, false));
    const Bytes before = readAll(path);

    add(facts(photo("a.jpg"), 1), workspace);
    ::chmod((files.Dir() / "ro").c_str(), 0555);
    EXPECT_FALSE(workspace.saveCurrent(false));
    ::chmod((files.Dir() / "ro").c_str(), 0755);
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(workspace.getPath(), path);
    EXPECT_TRUE(workspace.isFileHeld());
}

} // namespace pl_workspace_test
