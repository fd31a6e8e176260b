// The workspace manager's life cycle: the unsaved-change test with its
// scratch images, saving, opening and the header it fills and applies.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpRegistry.h"
#include "browser/BbCommand.h"
#include "browser/BbCore.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "pellora/LfConfiguration.h"
#include "pellora/PLWorkspace.h"
#include "pellora/PlApplication.h"
#include "pellora/PlDatabaseAccessor.h"
#include "pellora/PlMessageBoxHost.h"
#include "pellora/WorkspaceManager.h"

using namespace browser;
using namespace pellora;

namespace {

// Boxes answered from a script, recorded as "type:text".
class ScriptedBoxes : public PlMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.push_back(std::to_string(type) + ":" + text.ToUtf8());
        return answer;
    }
    std::vector<std::string> shown;
    int32_t answer = 4;
};

// Panes showing what the test says.
class FakePanes : public PlWorkspacePanes {
public:
    bool paneItem(int32_t pane, int32_t* itemId, int32_t* version) const override
    {
        const auto found = items.find(pane);
        if (found == items.end())
            return false;
        *itemId = found->second.first;
        *version = found->second.second;
        return true;
    }
    void showInPane(int32_t pane, int32_t itemId, int32_t version) override { items[pane] = {itemId, version}; }
    void clearPane(int32_t pane) override { items.erase(pane); }
    std::map<int32_t, std::pair<int32_t, int32_t>> items;
};

class WorkspaceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XpRegistry::SetStoreFolder(folder.Path("registry"));
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        BbApplication::getInstanceCore()->getScheduler()->pause(true);
        previous = setPlMessageBoxHost(&boxes);
        manager = WorkspaceManager::createInstance(folder.Path("config.xml"));
        manager->resetDefaults();
        manager->setPanes(&panes);
        ASSERT_FALSE(manager->getConfiguration().scratchWorkspaceFile().get().IsEmpty());
    }
    void TearDown() override
    {
        manager = XpSharedPtr<WorkspaceManager>();
        WorkspaceManager::destroyInstance();
        setPlMessageBoxHost(previous);
        if (BbCore* core = BbApplication::getInstanceCore())
            core->getScheduler()->resume();
        destroyPlApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    std::string errorText() const { return getBrowserString(u"Errors/WSP/Save").ToUtf8(); }
    XpString photo(const std::string& name)
    {
        return folder.WriteBytes(name, browsertest::jpegOf(16, 16, 10, 20, 30));
    }

    xpfixtures::XpTempDir folder{"PlManager"};
    xpfixtures::ScopedEnv tmp{"TMPDIR", folder.Native("")};
    xpfixtures::XpTempDir resources{"PlResources"};
    ScriptedBoxes boxes;
    PlMessageBoxHost* previous = nullptr;
    FakePanes panes;
    XpSharedPtr<WorkspaceManager> manager;
};

bool exists(const XpString& path)
{
    return XpFileOperation::FileExists(path);
}

} // namespace

TEST_F(WorkspaceManagerTest, UnchangedWorkspacesGoAheadWithoutAQuestion)
{
    LfConfiguration& c = manager->getConfiguration();
    const XpString scratch = c.scratchWorkspaceFile().get();
    // Not modified: nothing is written.
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_FALSE(exists(scratch));

    // Untitled, as it started.
    ASSERT_TRUE(manager->saveBaseline());
    manager->setModified(true);
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_FALSE(exists(scratch));

    // Named, as it was saved.
    const XpString path = folder.Path("w.PLW");
    ASSERT_TRUE(manager->saveWorkspace(path, false));
    EXPECT_FALSE(manager->isModified());
    EXPECT_EQ(c.getHistory().front(), path);
    manager->setModified(true);
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_FALSE(exists(scratch));
    EXPECT_TRUE(manager->getWorkspace().isFileHeld());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WorkspaceManagerTest, ChangedWorkspacesAskAndNothingIsLostWhenTheSaveFails)
{
    LfConfiguration& c = manager->getConfiguration();
    const XpString path = folder.Path("w.PLW");
    ASSERT_TRUE(manager->saveWorkspace(path, false));
    const std::string question = "8206:" + getBrowserString(u"Warnings/WSP/SaveConfirm1").ToUtf8();

    c.sortMode() = 2;
    manager->setModified(true);
    boxes.answer = 8;
    EXPECT_EQ(manager->confirmSave(), 8);
    boxes.answer = 2;
    EXPECT_EQ(manager->confirmSave(), 2);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{question, question}));

    // Yes, and the disk is full: an error box, and the caller stops.
    boxes.shown.clear();
    boxes.answer = 4;
    xpSetWriteStepHook([]() -> XpResult { return XP_E_FILE_DISK_FULL; });
    const int32_t failed = manager->confirmSave();
    xpSetWriteStepHook(nullptr);
    EXPECT_EQ(failed, 2);
    ASSERT_EQ(boxes.shown.size(), 2u);   // the scratch could not be written either: asked
    EXPECT_EQ(boxes.shown[0], question);
    EXPECT_EQ(boxes.shown[1].substr(0, 6), "12289:");
    EXPECT_TRUE(manager->isModified());

    // Yes: saved, and the next test finds nothing to ask.
    boxes.shown.clear();
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_FALSE(manager->isModified());
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_EQ(boxes.shown.size(), 1u);

    // A scratch image that cannot be written counts as a change.
    manager->setModified(true);
    c.scratchWorkspaceFile() = folder.Path("missing/temp.xxx");
    boxes.answer = 8;
    EXPECT_EQ(manager->confirmSave(), 8);
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(WorkspaceManagerTest, UntitledWorkspaceWhoseSaveAsIsCancelledStops)
{
    ASSERT_TRUE(manager->saveBaseline());
    manager->getConfiguration().sortMode() = 1;
    manager->setModified(true);
    int chooserRuns = 0;
    manager->setSaveAsChooser([&] {
        ++chooserRuns;
        return XpString();
    });
    boxes.answer = 4;
    EXPECT_EQ(manager->confirmSave(), 2);
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_FALSE(manager->isSaveAsCancelled());
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"8206:" +
                                                     getBrowserString(u"Warnings/WSP/SaveConfirm2").ToUtf8()}));

    // Chosen: saved there and named.
    const XpString path = folder.Path("chosen.PLW");
    manager->setSaveAsChooser([&] { return path; });
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_EQ(manager->getWorkspace().getPath(), path);
    EXPECT_TRUE(exists(path));

    // Saving an untitled workspace is a save-as; a failed one says so.
    manager->newWorkspace();
    manager->setSaveAsChooser([&] { return folder.Path("missing/x.PLW"); });
    boxes.shown.clear();
    EXPECT_FALSE(manager->saveCurrent());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].substr(0, 6), "12289:");
}

TEST_F(WorkspaceManagerTest, HeaderFollowsTheViewModeAndPanesComeBack)
{
    LfConfiguration& c = manager->getConfiguration();
    const PLWorkspaceHeaderInfo& header = manager->getWorkspace().getHeader();
    struct Case {
        int32_t viewMode;
        int32_t thumbnailMode;
        int32_t screenMode;
        int32_t rows;
        int32_t columns;
    };
    const Case cases[] = {
        {1, 1, 5, 1, 1}, {2, 0, 2, 2, 1}, {3, 1, 5, 3, 1}, {4, 0, 2, 2, 2}, {0, 1, 0, 0, 0},
    };
    for (const Case& k : cases) {
        c.viewMode() = k.viewMode;
        c.thumbnailMode() = k.thumbnailMode;
        manager->fillWorkspaceHeader();
        EXPECT_EQ(header.screenMode, k.screenMode) << k.viewMode;
        EXPECT_EQ(header.paneRows, k.rows) << k.viewMode;
        EXPECT_EQ(header.paneColumns, k.columns) << k.viewMode;
    }

    // Saved with no pane shown, it reopens with one.
    const XpString none = folder.Path("none.PLW");
    ASSERT_TRUE(manager->saveWorkspace(none, false));
    c.viewMode() = 3;
    ASSERT_TRUE(manager->openWorkspace(none));
    EXPECT_EQ(c.viewMode().get(), 1);

    // Three panes: the first item (id 0) itself, its version 2, nothing.
    PlDatabaseAccessor* accessor = manager->getWorkspace().getDatabaseAccessor();
    ASSERT_TRUE(accessor->addItem(photo("a.jpg")));
    const int32_t id = accessor->getAllContents()->front()->getId();
    c.viewMode() = 3;
    c.previewZoomRatio() = 0.5;
    panes.showInPane(0, id, -1);
    panes.showInPane(1, id, 2);
    const XpString two = folder.Path("two.PLW");
    ASSERT_TRUE(manager->saveWorkspace(two, false));
    manager->newWorkspace();
    EXPECT_TRUE(panes.items.empty());
    c.previewZoomRatio() = 1.0;
    int changes = 0;
    manager->addWorkspaceChangedListener([&] { ++changes; });
    ASSERT_TRUE(manager->openWorkspace(two));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(c.viewMode().get(), 3);
    EXPECT_EQ(c.previewZoomRatio().get(), 0.5);
    EXPECT_EQ(panes.items.count(2), 0u);
    EXPECT_EQ(panes.items[0], std::make_pair(id, -1));
    EXPECT_EQ(panes.items[1], std::make_pair(id, 2));
    EXPECT_EQ(c.getHistory().front(), two);

    // A file that cannot be opened leaves the history.
    folder.Write("bad.PLW", "not a workspace");
    c.addToHistory(folder.Path("bad.PLW"));
    EXPECT_FALSE(manager->openWorkspace(folder.Path("bad.PLW")));
    EXPECT_EQ(c.getHistory().front(), two);
}
