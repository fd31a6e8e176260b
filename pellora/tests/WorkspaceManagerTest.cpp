// The workspace manager: the unsaved-change test with its scratch images,
// saving, opening and the header it fills and applies; imports, the
// selection facts, the palettes, the refresh after the converter rewrote a
// file, rotation; and the File and View commands with their choosers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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
#include "imaging/XpFileType.h"
#include "fixtures/RawFixtures.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/workspace/FolderCheck.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "XpTestRender.h"
#include "ui/UiCmdUI.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFolderDialog.h"
#include "ui/UiString.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "XpTestModal.h"

namespace workspace_manager_test {
using xptest::whenModal;

using namespace browser;
using namespace pellora;

namespace {

// Boxes answered from a script, recorded as "type:text".
class ScriptedBoxes : public PlMessageBoxHost {
public:
    // Notes the box first and then gives the same answer to each box until a test changes it. A
    // test that expects no question therefore checks that `shown` is empty, not the return value.
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.push_back(std::to_string(type) + ":" + text.ToUtf8());
        return answer;
    }
    std::vector<std::string> shown;
    // The answers the tests use with confirmSave() are 4 to save and go on, 8 to discard and go
    // on, and 2 to stop.
    int32_t answer = 4;
};

// Panes showing what the test says.
class FakePanes : public PlWorkspacePanes {
public:
    // Reports a pane without an item by returning false, and leaves both output values untouched
    // then.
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
    // Forgets the pane in both maps. Its key is gone afterwards, so a caller that wants to show
    // the same item again has to read the key before clearing.
    void clearPane(int32_t pane) override
    {
        items.erase(pane);
        keys.erase(pane);
        log.push_back("clear " + std::to_string(pane));
    }
    PreviewKey getPaneContents(int32_t pane) const override
    {
        const auto found = keys.find(pane);
        return found == keys.end() ? PreviewKey() : found->second;
    }
    void setPaneContents(int32_t pane, const PreviewKey& key) override
    {
        keys[pane] = key;
        log.push_back("set " + std::to_string(pane) + " " + nameOf(key));
    }
    int32_t getActivePane() const override { return active; }
    void refreshActivePane() override { log.push_back("refresh active"); }
    void reloadPanesShowing(const XpString& path) override
    {
        log.push_back("reload " + XpFileOperation::GetFileName(path).ToUtf8());
    }
    // Short form for the logs: file name and version, as in "a.jpg 2", or "none" for an empty key.
    // Version -1 stands for the item itself. RecordingBrowser uses it too, so that both logs read
    // alike.
    static std::string nameOf(const PreviewKey& key)
    {
        if (key.isEmpty())
            return "none";
        return XpFileOperation::GetFileName(key.getContentsKey().getLastPath()).ToUtf8() + " " +
               std::to_string(key.getVersion());
    }
    // Two separate records of what a pane shows: `items` holds database ids and versions, as a
    // workspace header stores them, while `keys` holds the preview keys used for refreshing and
    // printing. Setting one does not fill the other, so a test fills the one its command reads.
    std::map<int32_t, std::pair<int32_t, int32_t>> items;
    std::map<int32_t, PreviewKey> keys;
    int32_t active = 0;
    std::vector<std::string> log;
};

// The main window's side, recorded.
class RecordingFrame : public PlWorkspaceFrame {
public:
    // Not logged, so a call leaves the exact log comparisons unchanged.
    void storeWindowPlacement() override {}
    void applyWindowPlacement() override { log.push_back("placement"); }
    void hidePalettes() override { log.push_back("hide palettes"); }
    void setFocusToFrame() override { log.push_back("focus"); }
    void showInformationPalette(bool show) override { log.push_back(std::string("information ") + (show ? "1" : "0")); }
    void showParametersPalette(bool show) override { log.push_back(std::string("parameters ") + (show ? "1" : "0")); }
    void showHistogramPalette(bool show) override { log.push_back(std::string("histogram ") + (show ? "1" : "0")); }
    // Reads the path of `contents`, so it must be called with a record; for an empty selection the
    // tests expect "information 0" instead.
    void loadInformationPalette(const XpSharedPtr<BbContents>& contents) override
    {
        log.push_back("load " + XpFileOperation::GetFileName(contents->getPath()).ToUtf8());
    }
    void enableBrowserControls(bool enable) override { log.push_back(std::string("controls ") + (enable ? "1" : "0")); }
    void focusBrowserView() override { log.push_back("focus browser"); }
    void closeMainWindow() override { log.push_back("close"); }
    void raiseMainWindow() override { log.push_back("raise"); }
    void printIndex(const std::vector<XpSharedPtr<BbUIObjectContents>>& tiles) override
    {
        log.push_back("index " + std::to_string(tiles.size()));
    }
    void printSingle(const XpString& path, int32_t version) override
    {
        log.push_back("print " + XpFileOperation::GetFileName(path).ToUtf8() + " " + std::to_string(version));
    }
    std::vector<std::string> log;
};

// A browser of so many tiles with the given selection, recording the
// manager's requests. As in the program, the files an import adds leave
// nothing selected until the import's report; the first tile selected then
// is the first of `listed`.
class RecordingBrowser : public PlWorkspaceBrowser {
public:
    int32_t tileCount(bool all) const override { return all ? allTiles : visibleTiles; }
    // Fills the list with null tiles, as only their number is wanted. The manager may count them
    // and pass them on but not look into them.
    void getVisibleTiles(std::vector<XpSharedPtr<BbUIObjectContents>>& out) const override
    {
        out.resize(size_t(visibleTiles));
    }
    // Takes the selection away as well as remembering it, so whatever is selected at the report
    // was picked during the import. The clear() is needed because a moved-from vector is not
    // guaranteed to be empty.
    void rememberSelection() override
    {
        remembered = true;
        rememberedSelection = std::move(selection);
        selection.clear();
        log.push_back("remember");
    }
    // Goes by the flag and not by the list: an import that found nothing selected still has a
    // remembered selection, an empty one, that waits for its report.
    bool isRememberedSelectionEmpty() const override { return !remembered; }
    // Appends to the present selection instead of replacing it. After an import into an empty
    // workspace nothing was remembered, so the call is logged but the newly selected first tile
    // stays.
    void restoreRememberedSelection() override
    {
        remembered = false;
        selection.insert(selection.end(), rememberedSelection.begin(), rememberedSelection.end());
        rememberedSelection.clear();
        log.push_back("restore");
    }
    void forgetRememberedSelection() override
    {
        remembered = false;
        rememberedSelection.clear();
        log.push_back("forget");
    }
    // True when at least one selected record is not among the remembered ones, and false for an
    // empty selection. With a.jpg remembered and c2.jpg selected it is true, which makes the
    // manager forget the old selection instead of restoring it.
    bool selectionAddsToRemembered() const override
    {
        return std::any_of(selection.begin(), selection.end(), [this](const XpSharedPtr<BbContents>& contents) {
            return std::find(rememberedSelection.begin(), rememberedSelection.end(), contents) ==
                   rememberedSelection.end();
        });
    }
    void resortAndReveal() override { log.push_back("resort"); }
    // With nothing in `listed` the selection stays as it was, but the request is logged all the
    // same. The " focus" ending tells the grid's case from the preview layout's.
    void selectFirstTile(bool focus) override
    {
        if (!listed.empty())
            selection.push_back(listed.front());
        log.push_back(std::string("select first") + (focus ? " focus" : ""));
    }
    void contentsPreviewSelectedInPlace() override { log.push_back("show in place"); }
    void dropHiddenPreviews() override { log.push_back("drop hidden"); }
    void deselectHiddenTiles() override { log.push_back("deselect hidden"); }
    void getSelectedContents(BbContentsVector& out) const override { out = selection; }
    bool getFocusedItem(XpSharedPtr<BbContents>* contents, int32_t* version) const override
    {
        if (!focused)
            return false;
        *contents = focused;
        *version = focusedVersion;
        return true;
    }
    // Turns nothing and returns the records whose turn failed, matched by file name. With
    // `notTurning` set to "b.jpg" and a.jpg and b.jpg given, the result is b.jpg alone.
    BbContentsVector rotate(const BbContentsVector& list, bool left) override
    {
        log.push_back("rotate " + std::to_string(list.size()) + (left ? " left" : " right"));
        BbContentsVector failed;
        for (const XpSharedPtr<BbContents>& contents : list)
            if (XpFileOperation::GetFileName(contents->getPath()).ToUtf8() == notTurning)
                failed.push_back(contents);
        return failed;
    }
    void refreshItem(const PreviewKey& key) override { log.push_back("refresh " + FakePanes::nameOf(key)); }
    void refreshRewrittenItem(const XpSharedPtr<BbContents>& contents) override
    {
        log.push_back("reread " + XpFileOperation::GetFileName(contents->getPath()).ToUtf8());
    }
    // Every file is there.
    BbContentsVector keepReachable(const BbContentsVector& records) override { return records; }
    std::vector<XpSharedPtr<BbUIObjectContents>> keepReachable(
        const std::vector<XpSharedPtr<BbUIObjectContents>>& tiles) override
    {
        return tiles;
    }

    // The tile counts are set by hand and do not follow the database. `allTiles` counts hidden
    // tiles as well and `visibleTiles` those a filter leaves, so a test has to update both when an
    // import or a new workspace would change them.
    int32_t allTiles = 0;
    int32_t visibleTiles = 0;
    bool remembered = false;
    BbContentsVector selection;
    BbContentsVector rememberedSelection;
    BbContentsVector listed;
    XpSharedPtr<BbContents> focused;
    int32_t focusedVersion = -1;
    // The name of a file whose turn fails.
    std::string notTurning;
    std::vector<std::string> log;
};

class WorkspaceManagerTest : public ::testing::Test {
protected:
    // The order matters: the registry gets its temporary folder before the application or the
    // manager can read settings, and the application exists before its scheduler is paused and the
    // manager is created. The manager starts from default settings before it meets the recording
    // panes, browser and frame.
    void SetUp() override
    {
        XpRegistry::SetStoreFolder(folder.Path("registry"));
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        // With the scheduler paused its tasks do not run in between the steps of a test. The tests
        // call onImportReported() themselves, once for each added item.
        BbApplication::getInstanceCore()->getScheduler()->pause(true);
        previous = setPlMessageBoxHost(&boxes);
        manager = WorkspaceManager::createInstance(folder.Path("config.xml"));
        manager->resetDefaults();
        manager->setPanes(&panes);
        manager->setBrowser(browserFake);
        manager->setMainFrame(frame);
        // The unsaved-change test writes its scratch image to this path, so the tests of
        // confirmSave() would mean nothing without one.
        ASSERT_FALSE(manager->getConfiguration().scratchWorkspaceFile().get().IsEmpty());
    }
    // Undoes SetUp backwards. The fixture's own pointer is dropped before the instance is
    // destroyed, and the earlier box host returns while `boxes` still exists, since members die
    // after TearDown.
    void TearDown() override
    {
        manager = XpSharedPtr<WorkspaceManager>();
        WorkspaceManager::destroyInstance();
        setPlMessageBoxHost(previous);
        // TearDown also runs when an ASSERT ended SetUp early, so there may be no core to resume.
        if (BbCore* core = BbApplication::getInstanceCore())
            core->getScheduler()->resume();
        destroyPlApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    std::string errorText() const { return getBrowserString(u"Errors/WSP/Save").ToUtf8(); }
    // Writes a small JPEG, again on each call, and returns its path. Calling it twice with one
    // name is harmless and gives the same path.
    XpString photo(const std::string& name)
    {
        return folder.WriteBytes(name, browsertest::jpegOf(16, 16, 10, 20, 30));
    }

    xpfixtures::XpTempDir folder{"PlManager"};
    // Built from `folder`, so it must stay declared after it. Temporary files then land in the
    // test's own folder, and the variable is given up before that folder goes.
    xpfixtures::ScopedEnv tmp{"TMPDIR", folder.Native("")};
    xpfixtures::XpTempDir resources{"PlResources"};
    ScriptedBoxes boxes;
    PlMessageBoxHost* previous = nullptr;
    FakePanes panes;
    std::shared_ptr<RecordingBrowser> browserFake = std::make_shared<RecordingBrowser>();
    std::shared_ptr<RecordingFrame> frame = std::make_shared<RecordingFrame>();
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
    // The flag only says that something may have changed. With it set, confirmSave() compares the
    // workspace with its baseline, finds them equal and returns 4 without a box; the scratch image
    // must be gone again afterwards.
    manager->setModified(true);
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_FALSE(exists(scratch));

    // Named, as it was saved.
    const XpString path = folder.Path("w.PLW");
    // From here on the workspace is compared with its saved file and no longer with the untitled
    // baseline.
    ASSERT_TRUE(manager->saveWorkspace(path, false));
    EXPECT_FALSE(manager->isModified());
    EXPECT_EQ(c.getHistory().front(), path);
    manager->setModified(true);
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_FALSE(exists(scratch));
    // The comparison reads the workspace's own file, and must leave it held by the workspace as it
    // was before.
    EXPECT_TRUE(manager->getWorkspace().isFileHeld());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WorkspaceManagerTest, ChangedWorkspacesAskAndNothingIsLostWhenTheSaveFails)
{
    LfConfiguration& c = manager->getConfiguration();
    const XpString path = folder.Path("w.PLW");
    ASSERT_TRUE(manager->saveWorkspace(path, false));
    // The expected entry of a box: its type, a colon and the text. A workspace with a name is
    // asked about with SaveConfirm1, an untitled one with SaveConfirm2.
    const std::string question = "8718:" + getBrowserString(u"Warnings/WSP/SaveConfirm1").ToUtf8();

    // A real difference from the saved file. The modified flag alone would lead to no question, as
    // the test before shows.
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
    // The hook makes each write step fail, that of the scratch image included. It is global, so it
    // is taken out right after the call and before the first check, as a failing ASSERT would
    // otherwise leave it to later tests.
    xpSetWriteStepHook([]() -> XpResult { return XP_E_FILE_DISK_FULL; });
    const int32_t failed = manager->confirmSave();
    xpSetWriteStepHook(nullptr);
    EXPECT_EQ(failed, 2);
    ASSERT_EQ(boxes.shown.size(), 2u);   // the scratch could not be written either: asked
    EXPECT_EQ(boxes.shown[0], question);
    // Only the type and its colon are compared, six characters for "12289:", so the wording of the
    // error may change.
    EXPECT_EQ(boxes.shown[1].substr(0, 6), "12289:");
    EXPECT_TRUE(manager->isModified());

    // Yes: saved, and the next test finds nothing to ask.
    boxes.shown.clear();
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_FALSE(manager->isModified());
    EXPECT_EQ(manager->confirmSave(), 4);
    // One box for two calls: the first asked and saved, and the second found the workspace
    // unmodified.
    EXPECT_EQ(boxes.shown.size(), 1u);

    // A scratch image that cannot be written counts as a change.
    manager->setModified(true);
    // Nothing differs from the saved file at this point, but the folder "missing" does not exist.
    // Without a scratch image the manager cannot prove that nothing changed, so it has to ask
    // rather than lose work.
    c.scratchWorkspaceFile() = folder.Path("missing/temp.xxx");
    boxes.answer = 8;
    EXPECT_EQ(manager->confirmSave(), 8);
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(WorkspaceManagerTest, UntitledWorkspaceWhoseSaveAsIsCancelledStops)
{
    // Gives the untitled workspace something to be compared with; the new sort mode then differs
    // from it.
    ASSERT_TRUE(manager->saveBaseline());
    manager->getConfiguration().sortMode() = 1;
    manager->setModified(true);
    int chooserRuns = 0;
    // An empty path from the chooser means that it was cancelled. The counter shows that the
    // chooser was really asked and that it is not asked again after the cancel.
    manager->setSaveAsChooser([&] {
        ++chooserRuns;
        return XpString();
    });
    boxes.answer = 4;
    EXPECT_EQ(manager->confirmSave(), 2);
    EXPECT_EQ(chooserRuns, 1);
    // confirmSave() reports the cancel through its result 2 and leaves the flag down. The Save As
    // command, by contrast, leaves the flag up after a cancel.
    EXPECT_FALSE(manager->isSaveAsCancelled());
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"8718:" +
                                                     getBrowserString(u"Warnings/WSP/SaveConfirm2").ToUtf8()}));

    // Chosen: saved there and named.
    const XpString path = folder.Path("chosen.PLW");
    // The cancelled save left the workspace modified, so this call asks once more, gets the same
    // answer 4 and now has a path to write to.
    manager->setSaveAsChooser([&] { return path; });
    EXPECT_EQ(manager->confirmSave(), 4);
    EXPECT_EQ(manager->getWorkspace().getPath(), path);
    EXPECT_TRUE(exists(path));

    // Saving an untitled workspace is a save-as; a failed one says so.
    manager->newWorkspace();
    // The path lies in a folder that does not exist, so the write fails after a choice was made.
    // That has to end in an error box, whereas a cancelled chooser ends silently.
    manager->setSaveAsChooser([&] { return folder.Path("missing/x.PLW"); });
    boxes.shown.clear();
    EXPECT_FALSE(manager->saveCurrent());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].substr(0, 6), "12289:");
}

TEST_F(WorkspaceManagerTest, HeaderFollowsTheViewModeAndPanesComeBack)
{
    LfConfiguration& c = manager->getConfiguration();
    // A reference to the workspace's own header, so each fillWorkspaceHeader() below shows through
    // it.
    const PLWorkspaceHeaderInfo& header = manager->getWorkspace().getHeader();
    struct Case {
        int32_t viewMode;
        int32_t thumbnailMode;
        int32_t screenMode;
        int32_t rows;
        int32_t columns;
    };
    // In the order of the struct. View mode 4 with thumbnail mode 0 gives screen mode 2 and panes
    // in 2 rows and 2 columns; thumbnail mode 1 gives 5 with panes shown. View mode 0 gives 0
    // throughout, whatever the thumbnail mode.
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
    // The loop ended with view mode 0, so this file is saved without panes. The mode is set to 3
    // afterwards so that the 1 found after opening must come from the opening.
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
    // Pane 0 shows the item itself and pane 1 its version 2. Pane 2 is left out on purpose, to
    // prove that an empty pane stays empty after reopening.
    panes.showInPane(0, id, -1);
    panes.showInPane(1, id, 2);
    const XpString two = folder.Path("two.PLW");
    ASSERT_TRUE(manager->saveWorkspace(two, false));
    // Emptying the panes and setting the zoom back to 1.0 removes the saved state, so what is
    // found after opening was read from the file.
    manager->newWorkspace();
    EXPECT_TRUE(panes.items.empty());
    c.previewZoomRatio() = 1.0;
    int changes = 0;
    manager->addWorkspaceChangedListener([&] { ++changes; });
    ASSERT_TRUE(manager->openWorkspace(two));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(c.viewMode().get(), 3);
    EXPECT_EQ(c.previewZoomRatio().get(), 0.5);
    // Asked with count(), because the map's operator[] would insert an entry for the missing pane.
    EXPECT_EQ(panes.items.count(2), 0u);
    EXPECT_EQ(panes.items[0], std::make_pair(id, -1));
    EXPECT_EQ(panes.items[1], std::make_pair(id, 2));
    EXPECT_EQ(c.getHistory().front(), two);

    // A file that cannot be opened leaves the history.
    folder.Write("bad.PLW", "not a workspace");
    // Adding puts the bad file at the front of the history. The failed opening has to take it out,
    // which brings the last good workspace back to the front.
    c.addToHistory(folder.Path("bad.PLW"));
    EXPECT_FALSE(manager->openWorkspace(folder.Path("bad.PLW")));
    EXPECT_EQ(c.getHistory().front(), two);
}

namespace {

void click(QWidget& dialog, uint32_t id)
{
    auto* button = qobject_cast<QPushButton*>(uiFindControl(&dialog, id));
    ASSERT_NE(button, nullptr);
    button->click();
}

// Sorted, so that the comparisons do not depend on the order in which files were added. The list
// is held in a local pointer so that it outlives the loop.
std::vector<std::string> namesIn(PlDatabaseAccessor& accessor)
{
    std::vector<std::string> names;
    const XpSharedPtr<BbContentsVector> all = accessor.getAllContents();
    for (const XpSharedPtr<BbContents>& contents : *all)
        names.push_back(XpFileOperation::GetFileName(contents->getPath()).ToUtf8());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(WorkspaceManagerTest, AnImportWarnsOnceAndSeveralChosenFilesAreOneImport)
{
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    // One warning, naming the files.
    const std::string warning = "8196:Some files were not added to the workspace, as they are not pictures that "
                                "pellora can show: \"notes.txt\", \"list.txt\".";
    // The returned paths are not needed: the dialog below is given the bare names, so the files
    // only have to exist in the folder.
    photo("a.jpg");
    photo("b.jpg");
    folder.Write("notes.txt", "not a picture");
    folder.Write("list.txt", "not a picture either");

    // Chosen together in the add-file dialog: one import, one warning.
    whenModal([&](QWidget& modal) {
        // This runs while OnFileAddFile() is still inside the dialog, which is why it is handed to
        // whenModal before the command is called.
        auto* dialog = dynamic_cast<UiFileDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(QString::fromStdString(folder.Native("")));
        EXPECT_EQ(dialog->nameFilters().size(), 3);
        // The last of the three filters lets the two text files through; a picture filter could
        // keep them from being chosen.
        dialog->selectNameFilter(dialog->nameFilters().back());   // all files
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // Qt's own file dialog takes several names typed into its name field when each is quoted
        // and spaces separate them. It looks them up in the directory set above.
        name->setText(QStringLiteral("\"a.jpg\" \"notes.txt\" \"b.jpg\" \"list.txt\""));
        dialog->resize(720, 420);
        xpSaveTestRender(dialog->grab(), QStringLiteral("pellora-add-files.png"));
        dialog->accept();
    });
    manager->OnFileAddFile();
    EXPECT_FALSE(manager->isCommandCancelled());
    EXPECT_EQ(boxes.shown, std::vector<std::string>{warning});
    EXPECT_EQ(namesIn(accessor), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // getCount() is the number of added items whose report is still to come, here the two
    // pictures. The refused files are not counted, as no report would ever lower the count for
    // them.
    EXPECT_EQ(accessor.getCount(), 2);
    EXPECT_TRUE(manager->isModified());

    // Cancelled: nothing happens but the flag.
    whenModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
    manager->OnFileAddFile();
    EXPECT_TRUE(manager->isCommandCancelled());
    EXPECT_EQ(boxes.shown.size(), 1u);

    // Nothing given, nothing tried; files that are all refused add nothing.
    EXPECT_EQ(manager->importPaths({}, true, true), -1);
    // The result tells three cases apart: -1 when nothing was tried, 0 when each file was refused
    // and 1 when at least one was added. Refused files still bring their one warning, the second
    // box of this test.
    EXPECT_EQ(manager->importPaths({folder.Path("notes.txt"), folder.Path("list.txt")}, true, true), 0);
    EXPECT_EQ(boxes.shown.size(), 2u);
    // No report will come: the empty workspace's follow-up waits for none.
    EXPECT_FALSE(manager->isSelectFirstAfterImport());
}

TEST_F(WorkspaceManagerTest, FoldersAreCheckedAndLinksFollowed)
{
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    // A thousand pictures: the question, and "no" imports nothing.
    std::filesystem::create_directories(folder.Dir() / "many");
    // Exactly kPlImportLimit files, so the question already comes at the limit and not only beyond
    // it. Empty files will do, as it is asked before their contents matter.
    for (int i = 0; i < kPlImportLimit; ++i)
        folder.Write("many/p" + std::to_string(i) + ".jpg", "");
    boxes.answer = 8;
    // A declined question gives -1, the same as an import that tried nothing, and leaves the
    // workspace empty and unmodified.
    EXPECT_EQ(manager->addPathResult(folder.Path("many"), false, true), -1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].substr(0, 5), "8204:");
    EXPECT_TRUE(accessor.getAllContents()->empty());
    EXPECT_FALSE(manager->isModified());

    // A link to a folder given as the path imports the folder.
    std::filesystem::create_directories(folder.Dir() / "trip");
    folder.WriteBytes("trip/a.jpg", browsertest::jpegOf(16, 16, 10, 20, 30));
    // The link has no pictures of its own, so a.jpg can only be found by following it. `answer` is
    // still 8 here, but a single picture brings up no question.
    std::filesystem::create_symlink(folder.Dir() / "trip", folder.Dir() / "link");
    boxes.shown.clear();
    EXPECT_EQ(manager->addPathResult(folder.Path("link"), false, true), 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(namesIn(accessor), std::vector<std::string>{"a.jpg"});
    EXPECT_TRUE(manager->isModified());
}

TEST_F(WorkspaceManagerTest, TheImportCompletesWithTheFirstTileOrTheRememberedSelection)
{
    // The reference is used across newWorkspace() and openWorkspace() below: both refill the same
    // accessor and do not replace it.
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    LfConfiguration& c = manager->getConfiguration();
    c.layoutMode() = true;
    // Into an empty workspace: the first tile is selected and shown once
    // every added item was listed.
    EXPECT_EQ(manager->importPaths({photo("a.jpg"), photo("b.jpg")}, true, true), 1);
    // The browser had no tiles when the import began, so this flag was set and no selection was
    // remembered. The tile counts are raised only afterwards, as the paths would otherwise count
    // as added to a filled workspace.
    EXPECT_TRUE(manager->isSelectFirstAfterImport());
    browserFake->allTiles = browserFake->visibleTiles = 2;
    browserFake->listed = *accessor.getAllContents();
    manager->onImportReported();
    // The first of two reports does nothing yet: the follow-up waits until each added item was
    // reported.
    EXPECT_TRUE(browserFake->log.empty());
    frame->log.clear();
    manager->onImportReported();
    // The second report sorts the tiles first, so that the first one is the first in the final
    // order, and then selects it and shows it. The last request finds nothing remembered and
    // leaves that selection alone.
    EXPECT_EQ(browserFake->log, (std::vector<std::string>{"resort", "select first", "show in place", "restore"}));
    EXPECT_TRUE(c.hasSelection().get());
    EXPECT_TRUE(c.menuHasSelection().get());
    EXPECT_FALSE(c.workspaceEmpty().get());
    EXPECT_EQ(std::count(frame->log.begin(), frame->log.end(), "focus browser"), 1);
    EXPECT_EQ(std::count(frame->log.begin(), frame->log.end(), "controls 1"), 1);
    EXPECT_FALSE(manager->isSelectFirstAfterImport());
    // Both items are accounted for. A count left above zero would hold up the follow-up of the
    // next import.
    EXPECT_EQ(accessor.getCount(), 0);

    // Into a workspace with tiles: the selection is remembered, and comes
    // back at the end.
    browserFake->log.clear();
    c.layoutMode() = false;
    // The browser still has two tiles, so the present selection, a.jpg, is put aside and the list
    // of selected records is empty until the report.
    EXPECT_EQ(manager->importPaths({photo("c.jpg")}, true, true), 1);
    EXPECT_EQ(browserFake->log, std::vector<std::string>{"remember"});
    EXPECT_FALSE(manager->isSelectFirstAfterImport());
    manager->onImportReported();
    EXPECT_EQ(browserFake->log, (std::vector<std::string>{"remember", "restore"}));
    // The remembered a.jpg came back alone; c.jpg was added but not selected.
    EXPECT_EQ(browserFake->selection.size(), 1u);

    // A file the user picked before the report stays the one selection.
    const BbContentsVector before = browserFake->selection;
    browserFake->log.clear();
    EXPECT_EQ(manager->importPaths({photo("c2.jpg")}, true, true), 1);
    // Stands for the user's click between the import and its report. The newest record is the last
    // in the list, here c2.jpg.
    browserFake->selection = {accessor.getAllContents()->back()};
    manager->onImportReported();
    // c2.jpg is not in the remembered selection, so the user's own choice wins and the old one is
    // dropped. Restoring would have added a.jpg to it.
    EXPECT_EQ(browserFake->log, (std::vector<std::string>{"remember", "forget"}));
    ASSERT_EQ(browserFake->selection.size(), 1u);
    // Calling photo() again writes the same file and gives the path to compare with.
    EXPECT_EQ(browserFake->selection[0]->getPath(), photo("c2.jpg"));
    EXPECT_NE(browserFake->selection, before);

    // Into an empty thumbnail grid the first tile also takes the focus.
    manager->newWorkspace();
    browserFake->log.clear();
    // A new workspace does not reach the fake browser's counts, so they are set to zero by hand to
    // make the next import one into an empty workspace.
    browserFake->allTiles = browserFake->visibleTiles = 0;
    EXPECT_EQ(manager->importPaths({photo("d.jpg")}, true, true), 1);
    browserFake->allTiles = browserFake->visibleTiles = 1;
    browserFake->selection.clear();
    manager->onImportReported();
    // With the preview layout off there is no "show in place"; the tile takes the focus instead.
    EXPECT_EQ(browserFake->log, (std::vector<std::string>{"resort", "select first focus", "restore"}));

    // An opened workspace's items complete like an import: the active pane
    // shows its preview, and the main window takes the focus.
    const XpString w = folder.Path("w.PLW");
    ASSERT_TRUE(manager->saveWorkspace(w, false));
    ASSERT_TRUE(manager->openWorkspace(w));
    // The opened workspace's one picture waits for a report just as an imported one does.
    ASSERT_EQ(accessor.getCount(), 1);
    c.layoutMode() = true;
    browserFake->log.clear();
    frame->log.clear();
    manager->onImportReported();
    EXPECT_EQ(panes.log.back(), "refresh active");
    EXPECT_EQ(std::count(frame->log.begin(), frame->log.end(), "focus"), 1);
    // Opening remembered no selection, so its completion must not ask the browser to restore or
    // select anything.
    EXPECT_TRUE(browserFake->log.empty());
    // The next import restores its selection again.
    EXPECT_EQ(manager->importPaths({photo("e.jpg")}, true, true), 1);
    manager->onImportReported();
    EXPECT_EQ(browserFake->log, (std::vector<std::string>{"remember", "restore"}));
    // So does one that refused a file (the active pane is read again too),
    // and the selection state follows what came back.
    browserFake->log.clear();
    panes.log.clear();
    const BbContentsVector selected = browserFake->selection;
    ASSERT_FALSE(selected.empty());
    folder.Write("notes.txt", "not a picture");
    // One accepted file is enough for the result 1. The refused one has no report to come, so a
    // single report completes the import.
    EXPECT_EQ(manager->importPaths({photo("e2.jpg"), folder.Path("notes.txt")}, true, true), 1);
    // Set wrong on purpose: the true found below must have been worked out anew from the restored
    // selection.
    c.hasSelection() = false;
    manager->onImportReported();
    EXPECT_EQ(browserFake->log, (std::vector<std::string>{"remember", "restore"}));
    EXPECT_EQ(browserFake->selection, selected);
    EXPECT_TRUE(c.hasSelection().get());
    ASSERT_FALSE(panes.log.empty());
    EXPECT_EQ(panes.log.back(), "refresh active");

    // Into an empty workspace, the tile the user picked before the report
    // stays the selection, alone.
    manager->newWorkspace();
    browserFake->log.clear();
    browserFake->allTiles = browserFake->visibleTiles = 0;
    EXPECT_EQ(manager->importPaths({photo("d.jpg"), photo("d2.jpg")}, true, true), 1);
    browserFake->allTiles = browserFake->visibleTiles = 2;
    browserFake->listed = *accessor.getAllContents();
    // d2.jpg is picked while two reports are still to come. It is not the first tile, so the check
    // below would notice if the follow-up selected that one.
    browserFake->selection = {browserFake->listed.back()};
    manager->onImportReported();
    manager->onImportReported();
    // The tiles are still sorted, but the pick replaces "select first" and the focus request, and
    // "forget" takes the place of "restore" so that nothing joins it.
    EXPECT_EQ(browserFake->log, (std::vector<std::string>{"resort", "forget"}));
    EXPECT_EQ(browserFake->selection, BbContentsVector{browserFake->listed.back()});
    EXPECT_FALSE(manager->isSelectFirstAfterImport());
}

TEST_F(WorkspaceManagerTest, AnEmptiedWorkspaceDropsItsRatingFilter)
{
    LfConfiguration& c = manager->getConfiguration();
    // Three tiles in all and none visible: the filter hides everything, yet the workspace is not
    // empty. The filter may go only when `allTiles` is zero, so the mode has to stay 3 here.
    browserFake->allTiles = 3;
    c.findMode() = 3;
    manager->onFilterApplied();
    EXPECT_EQ(browserFake->log, (std::vector<std::string>{"drop hidden", "deselect hidden"}));
    EXPECT_EQ(c.findMode().get(), 3);
    EXPECT_FALSE(c.workspaceEmpty().get());

    // While a remembered selection waits, the filter's follow-up waits too.
    browserFake->remembered = true;
    browserFake->log.clear();
    manager->onFilterApplied();
    EXPECT_TRUE(browserFake->log.empty());
    browserFake->remembered = false;

    browserFake->allTiles = 0;
    frame->log.clear();
    manager->onFilterApplied();
    // Mode -1 is no filter. Kept in an empty workspace, the old one could hide the pictures added
    // next.
    EXPECT_EQ(c.findMode().get(), -1);
    EXPECT_TRUE(c.workspaceEmpty().get());
    EXPECT_EQ(frame->log, std::vector<std::string>{"controls 0"});
}

TEST_F(WorkspaceManagerTest, AConverterRefreshForgetsEveryVersionAndReloadsThePanesShowingIt)
{
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    LfConfiguration& c = manager->getConfiguration();
    const XpString a = photo("a.jpg");
    ASSERT_TRUE(accessor.addItem(a));
    ASSERT_TRUE(accessor.addItem(photo("b.jpg")));
    const BbContentsKey keyA = PlDatabaseAccessor::makeKey(a);
    const BbContentsKey keyB = PlDatabaseAccessor::makeKey(folder.Path("b.jpg"));
    c.viewMode() = 3;
    // Panes 0 and 1 show the same file, one its version 2 and the other the item itself, and pane
    // 2 shows another file. The refresh has to tell them apart by path and by version.
    panes.keys = {{0, PreviewKey(keyA, 2)}, {1, PreviewKey(keyA, -1)}, {2, PreviewKey(keyB, -1)}};
    int changes = 0;
    manager->addWorkspaceChangedListener([&] { ++changes; });

    // The pipe's request: the item itself was rewritten. Its record stays
    // and reads the file again.
    const XpSharedPtr<BbContents> recordA = accessor.findContents(keyA);
    manager->refreshItemVersion(keyA, -1, true);
    // Version -1 was asked for, so only pane 1 is touched: it is emptied and then given its key
    // again. Pane 0 shows a version of the same file and keeps its picture.
    EXPECT_EQ(panes.log, (std::vector<std::string>{"set 1 none", "set 1 a.jpg -1"}));
    EXPECT_EQ(browserFake->log, std::vector<std::string>{"reread a.jpg"});
    EXPECT_EQ(changes, 1);
    // The very same record object and not an equal one, since tiles and selections hold on to it.
    EXPECT_EQ(accessor.findContents(keyA), recordA);
    // A version no pane shows: no pane is reset and nothing is announced.
    panes.log.clear();
    manager->refreshItemVersion(keyA, 5, true);
    EXPECT_TRUE(panes.log.empty());
    EXPECT_EQ(changes, 1);

    // The active pane reads its item again.
    panes.active = 0;
    // An empty key means whatever the active pane shows. Clearing a pane also erases its key here,
    // so the manager must have read the key first to be able to set "a.jpg 2" again.
    manager->refreshItemVersion(PreviewKey(), false);
    EXPECT_EQ(panes.log, (std::vector<std::string>{"clear 0", "set 0 a.jpg 2"}));
    EXPECT_EQ(manager->getPaneContents(0), PreviewKey(keyA, 2));
}

TEST_F(WorkspaceManagerTest, RotationTurnsAndReloadsEverySelectedFile)
{
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    // Nothing selected: nothing turns.
    manager->OnPreviewRotateRight();
    EXPECT_TRUE(browserFake->log.empty());

    ASSERT_TRUE(accessor.addItem(photo("a.jpg")));
    ASSERT_TRUE(accessor.addItem(photo("b.jpg")));
    browserFake->selection = *accessor.getAllContents();
    manager->OnPreviewRotateLeft();
    EXPECT_EQ(browserFake->log, std::vector<std::string>{"rotate 2 left"});
    // Copied and sorted, as the order in which the panes are told is not part of the rule.
    std::vector<std::string> reloads = panes.log;
    std::sort(reloads.begin(), reloads.end());
    EXPECT_EQ(reloads, (std::vector<std::string>{"reload a.jpg", "reload b.jpg"}));
    // The test does not call updateSelectionState(), so the rotation itself has to bring the
    // selection facts up to date.
    EXPECT_TRUE(manager->getConfiguration().hasSelection().get());
    EXPECT_FALSE(manager->getConfiguration().selectionRotatable().get());   // no orientation in the files
    // The command number reaches the same code as the direct call: 520 turns right, and the result
    // says that the number was known.
    EXPECT_TRUE(manager->onCommand(520));
    EXPECT_EQ(browserFake->log.back(), "rotate 2 right");

    // A file whose turn cannot be written: it is named, and its pictures
    // stay as they are; the other turns.
    EXPECT_TRUE(boxes.shown.empty());
    // From now on the browser reports b.jpg as failed. Only the files that did turn may be
    // reloaded, and the failed one has to be named in a box.
    browserFake->notTurning = "b.jpg";
    panes.log.clear();
    manager->OnPreviewRotateRight();
    EXPECT_EQ(panes.log, std::vector<std::string>{"reload a.jpg"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "8193:\"b.jpg\" was not turned: the new orientation could not be written into the file "
                              "(it may be read-only, in use or gone).");
    // Rotating changes the files, not the workspace.
    EXPECT_FALSE(manager->isModified());
}

TEST_F(WorkspaceManagerTest, FileCommandsAskBeforeTheyDiscardAndReportFailedSaves)
{
    LfConfiguration& c = manager->getConfiguration();
    ASSERT_TRUE(manager->saveBaseline());
    int folderChoices = 0;
    PlWorkspaceChoosers choosers;
    // Counts its runs and returns an empty path, which is a cancel. The count shows below whether
    // the question came before the chooser.
    choosers.addFolder = [&] {
        ++folderChoices;
        return XpString();
    };
    choosers.saveWorkspace = [&] { return folder.Path("missing/w.PLW"); };
    manager->setChoosers(choosers);

    // Saving an untitled workspace is a save-as; a failure says so.
    manager->OnFileWspSave();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].substr(0, 6), "12289:");

    // A new workspace with a folder: the unsaved-change question first.
    ASSERT_TRUE(manager->getWorkspace().getDatabaseAccessor()->addItem(photo("a.jpg")));
    // Together with the added picture this makes the workspace differ from its baseline, so the
    // flag set next leads to a real question.
    c.sortMode() = 1;
    manager->setModified(true);
    boxes.shown.clear();
    // Answer 2 stops the command at once: the folder chooser is not reached and the picture is
    // still there.
    boxes.answer = 2;
    manager->OnFileAddFolder2();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(folderChoices, 0);
    EXPECT_EQ(manager->getWorkspace().getDatabaseAccessor()->getAllContents()->size(), 1u);
    // Discarded: emptied, then the folder chooser (cancelled here).
    boxes.answer = 8;
    manager->OnFileAddFolder2();
    EXPECT_EQ(folderChoices, 1);
    EXPECT_TRUE(manager->isCommandCancelled());
    // After a discard the workspace is emptied before the chooser opens, so cancelling the chooser
    // does not bring the old contents back.
    EXPECT_TRUE(manager->getWorkspace().getDatabaseAccessor()->getAllContents()->empty());

    // Opening a file that is no workspace: the error box naming it, and an
    // empty untitled workspace; the file is left as it is.
    folder.Write("bad.PLW", "not a workspace");
    choosers.openWorkspace = [&] { return folder.Path("bad.PLW"); };
    manager->setChoosers(choosers);
    boxes.shown.clear();
    manager->OnFileWspOpen();
    // A file that can be read but is no workspace is named in the message. The missing file below
    // gets the same box type, 12292, with the general text.
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"12292:\"" + folder.Native("bad.PLW") +
                                                    "\" cannot be opened: it is not a pellora workspace file. The "
                                                    "file was left as it is."});
    // The workspace must not take over the path of the bad file, as the next save would then write
    // over it.
    EXPECT_FALSE(manager->getWorkspace().hasOwnPath());
    EXPECT_EQ(folder.Read("bad.PLW"), "not a workspace");
    // One that cannot be read at all (gone): the general error.
    choosers.openWorkspace = [&] { return folder.Path("gone.PLW"); };
    manager->setChoosers(choosers);
    boxes.shown.clear();
    manager->OnFileWspOpen();
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"12292:" + getBrowserString(u"Errors/WSP/Load").ToUtf8()});
}

TEST_F(WorkspaceManagerTest, ViewCommandsSetTheLayoutAndThePalettes)
{
    LfConfiguration& c = manager->getConfiguration();
    // The strip beside the previews from the thumbnail-only state.
    c.viewMode() = 0;
    // Both modes start in the thumbnail-only state, so the layout flag checked below has to be set
    // by the command.
    c.layoutMode() = false;
    manager->OnThumbsVert();
    EXPECT_EQ(c.thumbnailMode().get(), 0);
    EXPECT_TRUE(c.layoutMode().get());
    EXPECT_TRUE(manager->onCommand(321));
    EXPECT_EQ(c.thumbnailMode().get(), 1);
    // The four commands map to view modes 1 to 4 by subtracting 329: 331 gives 2. The layout is
    // switched off before each one, so that each has to switch it on itself.
    for (uint32_t id = 330; id <= 333; ++id) {
        c.layoutMode() = false;
        EXPECT_TRUE(manager->onCommand(id));
        EXPECT_EQ(c.viewMode().get(), int32_t(id - 329));
        EXPECT_TRUE(c.layoutMode().get());
    }
    // An unknown number is reported as not handled, so that the caller can tell.
    EXPECT_FALSE(manager->onCommand(999));

    // Every palette at once, with a RAW selection and fit off.
    c.layoutMode() = true;
    c.previewMode() = false;
    c.hasSelection() = true;
    c.selectionAllRaw() = true;
    c.anyPaletteVisible() = false;
    // The four palettes depend on these facts: the navigator needs fit to be off, and the
    // parameters need a selection of RAW files only. Here both conditions hold.
    c.paletteNavigation() = false;
    manager->OnViewPanelAll();
    EXPECT_TRUE(c.paletteImageInfo().get());
    EXPECT_TRUE(c.paletteNavigation().get());
    EXPECT_TRUE(c.paletteDevelopmentInfo().get());
    EXPECT_TRUE(c.paletteHistogramInfo().get());
    // Then the palettes follow the active pane's picture, which this frame
    // has none of.
    EXPECT_EQ(frame->log, (std::vector<std::string>{"information 1", "parameters 1", "histogram 1", "parameters 0",
                                                    "histogram 0"}));

    // Fit on and no RAW file: the navigator and the parameters stay.
    manager->resetDefaults();
    c.layoutMode() = true;
    c.hasSelection() = true;
    c.paletteNavigation() = false;
    frame->log.clear();
    manager->OnViewPanelAll();
    EXPECT_TRUE(c.paletteImageInfo().get());
    EXPECT_FALSE(c.paletteNavigation().get());
    EXPECT_FALSE(c.paletteDevelopmentInfo().get());
    EXPECT_TRUE(c.paletteHistogramInfo().get());
    EXPECT_EQ(frame->log, (std::vector<std::string>{"information 1", "parameters 0", "histogram 1", "parameters 0",
                                                    "histogram 0"}));

    // The thumbnail layout hides the two preview palettes.
    frame->log.clear();
    manager->OnViewThumbnail();
    // Only the two palettes that describe a preview go; the information palette is not told
    // anything, as the grid can use it too.
    EXPECT_FALSE(c.layoutMode().get());
    EXPECT_EQ(frame->log, (std::vector<std::string>{"parameters 0", "histogram 0"}));
}

TEST_F(WorkspaceManagerTest, PrintingTakesTheActivePaneOrTheFocusedTile)
{
    LfConfiguration& c = manager->getConfiguration();
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    ASSERT_TRUE(accessor.addItem(photo("a.jpg")));
    const XpSharedPtr<BbContents> record = accessor.getAllContents()->front();

    // Nothing to print: nothing happens.
    c.layoutMode() = true;
    // In the preview layout the active pane is asked, and in the grid the focused tile. Neither
    // exists yet and no tile is visible, so none of the three commands may reach the frame.
    manager->OnFilePrint();
    c.layoutMode() = false;
    manager->OnFilePrint();
    manager->OnFileIndexPrint();
    EXPECT_TRUE(frame->log.empty());

    c.layoutMode() = true;
    // The pane asks for version 2 before the record has one, so the first print falls back to -1,
    // the item itself. Once the count is 3, the same key prints version 2.
    panes.keys[1] = PreviewKey(record->getLocation(), 2);
    panes.active = 1;
    manager->OnFilePrint();
    record->setVersionCount(3);
    manager->OnFilePrint();
    c.layoutMode() = false;
    browserFake->focused = record;
    // Differs from the version 2 in the active pane, so the log shows that the grid prints the
    // focused tile and not the pane.
    browserFake->focusedVersion = 1;
    manager->OnFilePrint();
    browserFake->visibleTiles = 4;
    manager->OnFileIndexPrint();
    // The log was empty until here, so it shows the four requests in order, the index print with
    // the number of visible tiles.
    EXPECT_EQ(frame->log, (std::vector<std::string>{"print a.jpg -1", "print a.jpg 2", "print a.jpg 1", "index 4"}));
}

TEST_F(WorkspaceManagerTest, TheStartUpChooserComesBackAfterACancelledChooserAndFinishCloses)
{
    LfConfiguration& c = manager->getConfiguration();
    int fileChoices = 0;
    bool heldWhileRunning = false;
    PlWorkspaceChoosers choosers;
    // Runs while OnOperationSelect() is still under way. The next modal handler is set up in here
    // because the start-up chooser comes back as soon as this returns an empty list.
    choosers.addFiles = [&] {
        ++fileChoices;
        // Noted here and checked later, as requests are held only while the chooser runs; after
        // the command the same call gives false.
        heldWhileRunning = manager->holdsRequests();
        // The palettes stay as they are while the chooser is open.
        manager->getConfiguration().hasSelection() = true;
        // A selection is present, so outside the chooser this command would show the information
        // palette. Its absence from the log shows that palette changes are held back.
        manager->OnViewPanelImage();
        // Cancelled: the chooser is shown again; this time finish.
        whenModal([](QWidget& modal) { click(modal, DlgOperationSelect::kIdFinish); });
        return std::vector<XpString>();
    };
    manager->setChoosers(choosers);
    int ends = 0;
    manager->setChooserEndedListener([&] { ++ends; });
    whenModal([](QWidget& modal) { click(modal, DlgOperationSelect::kIdFileOpen); });
    manager->OnOperationSelect();
    EXPECT_EQ(fileChoices, 1);
    EXPECT_TRUE(heldWhileRunning);
    EXPECT_FALSE(manager->holdsRequests());
    // The start-up chooser appeared twice, but the listener hears of one end, after the last of
    // them.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(std::count(frame->log.begin(), frame->log.end(), "information 1"), 0);
    EXPECT_EQ(frame->log.back(), "close");

    // Cancel: an empty workspace, and the focus goes to the main window.
    frame->log.clear();
    whenModal([](QWidget& modal) { click(modal, DlgOperationSelect::kIdCancel); });
    manager->OnOperationSelect();
    EXPECT_EQ(frame->log.back(), "focus");

    // A recent workspace opens from the chooser.
    const XpString path = folder.Path("recent.PLW");
    // Saving puts the workspace into the history that the chooser offers. The new workspace that
    // follows unloads it, so the path found at the end must come from opening it again.
    ASSERT_TRUE(manager->saveWorkspace(path, false));
    manager->newWorkspace();
    whenModal([](QWidget& modal) { click(modal, DlgOperationSelect::kIdHistoryOpen); });
    manager->OnOperationSelect();
    EXPECT_EQ(c.workspacePath().get(), path);
    EXPECT_EQ(manager->getWorkspace().getPath(), path);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WorkspaceManagerTest, PipeRequestsAddFoldersOpenWorkspacesAndRefreshItems)
{
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    std::filesystem::create_directories(folder.Dir() / "card");
    folder.WriteBytes("card/a.jpg", browsertest::jpegOf(16, 16, 10, 20, 30));
    const XpString a = folder.Path("card/a.jpg");
    PipeDispatcher dispatcher(*manager, u".PLW", [] { return false; });
    // The second value of a message selects the request: 1 adds a folder or opens a workspace,
    // depending on the path, 2 refreshes an item and 3 raises the window. For a refresh the third
    // value is the version.
    dispatcher.dispatchPipeMessages({encodePipeMessage(PipeMessage{folder.Path("card"), 1, 1})});
    EXPECT_EQ(namesIn(accessor), std::vector<std::string>{"a.jpg"});

    // The converter rewrote the file shown in the first pane.
    panes.keys[0] = PreviewKey(PlDatabaseAccessor::makeKey(a), -1);
    dispatcher.dispatchPipeMessages({encodePipeMessage(PipeMessage{a, 2, -1})});
    // The pane is emptied and then given the same key, as in the direct refresh, so the pipe and
    // the manager follow one path.
    EXPECT_EQ(panes.log, (std::vector<std::string>{"set 0 none", "set 0 a.jpg -1"}));

    // A workspace: asked about first (kept here), opened and placed.
    const XpString w = folder.Path("w.PLW");
    ASSERT_TRUE(manager->saveWorkspace(w, false));
    manager->newWorkspace();
    frame->log.clear();
    // Two messages in one batch are handled in their order: the workspace is open and its window
    // placement applied before the raise, which is therefore the last entry.
    dispatcher.dispatchPipeMessages({encodePipeMessage(PipeMessage{w, 1, 1}), encodePipeMessage(PipeMessage{u"", 3, 0})});
    EXPECT_EQ(manager->getWorkspace().getPath(), w);
    EXPECT_EQ(namesIn(accessor), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(std::count(frame->log.begin(), frame->log.end(), "placement"), 1);
    EXPECT_EQ(frame->log.back(), "raise");
}

TEST_F(WorkspaceManagerTest, TheSelectionDecidesTheFactsAndThePalettes)
{
    LfConfiguration& c = manager->getConfiguration();
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    // This JPEG carries EXIF data with an orientation, and the plain one from photo() has none.
    // The rotation checks rest on that difference.
    const XpString turned = folder.WriteBytes("o.jpg", browsertest::jpegWithExifThumbnail());
    const XpString plain = photo("p.jpg");
    const XpString raw = folder.WriteBytes(
        "r.qm2", browsertest::rawFile(xpfixtures::RawFormat::Qm2, true, browsertest::coloredVersions({0xE00000, 0xE0})));
    const XpString tiff = folder.Path("t.tif");
    ASSERT_TRUE(browsertest::writeTiff(tiff, 8, 8));

    // Which files can be turned: JPEG and TIFF need an orientation (the
    // TIFF writer always writes one).
    struct Case {
        uint32_t type;
        XpString path;
        bool rotatable;
    };
    // The type comes first and the contents second. The same RAW path can be turned as QM2 but not
    // as QMT, while a JPEG is read for its orientation, so a missing file cannot be turned.
    for (const Case& k : {Case{XP_FILE_TYPE_JPEG_NAME, turned, true}, Case{XP_FILE_TYPE_JPEG, plain, false},
                          Case{XP_FILE_TYPE_TIFF, tiff, true}, Case{XP_FILE_TYPE_QM2, raw, true},
                          Case{XP_FILE_TYPE_QMT, raw, false}, Case{XP_FILE_TYPE_JPEG, folder.Path("gone.jpg"), false}})
        EXPECT_EQ(WorkspaceManager::canRotateFile(k.type, k.path), k.rotatable) << k.path.ToUtf8();

    for (const XpString& path : {turned, plain, raw})
        ASSERT_TRUE(accessor.addItem(path));
    // Finds the record by path, so it works only for the three files just added; the TIFF is used
    // for canRotateFile() alone.
    auto record = [&](const XpString& path) { return accessor.findContents(PlDatabaseAccessor::makeKey(path)); };
    record(raw)->setVersionCount(2);

    // One RAW file with versions, in the preview layout.
    c.layoutMode() = true;
    c.paletteDevelopmentInfo() = true;
    c.paletteHistogramInfo() = true;
    // Only the change counts: an update of the selection flips this value, so that listeners
    // notice one even when the other facts stay the same.
    const bool toggle = c.selectionToggle().get();
    browserFake->selection = {record(raw)};
    manager->updateSelectionState();
    EXPECT_TRUE(c.hasSelection().get());
    EXPECT_TRUE(c.menuHasSelection().get());
    EXPECT_TRUE(c.selectionAllRaw().get());
    EXPECT_TRUE(c.selectionAllHaveVersions().get());
    EXPECT_TRUE(c.selectionRotatable().get());
    EXPECT_FALSE(c.singleVzkWithVersions().get());
    EXPECT_NE(c.selectionToggle().get(), toggle);
    // Both preview palettes are wanted and the single file is a RAW file, so both are shown after
    // its information was loaded.
    EXPECT_EQ(frame->log, (std::vector<std::string>{"load r.qm2", "parameters 1", "histogram 1"}));

    // Two in the thumbnail grid: the focused tile's file is described.
    c.layoutMode() = false;
    frame->log.clear();
    browserFake->selection = {record(raw), record(turned)};
    // The focused file is the second of the selection, so "load o.jpg" shows that the focus
    // decides and not the order.
    browserFake->focused = record(turned);
    manager->updateSelectionState();
    // A fact about the whole selection fails with the first file that lacks it: o.jpg is no RAW
    // file and has no versions. Both files can be turned, so that fact stays true.
    EXPECT_FALSE(c.selectionAllRaw().get());
    EXPECT_FALSE(c.selectionAllHaveVersions().get());
    EXPECT_TRUE(c.selectionRotatable().get());
    EXPECT_EQ(frame->log, (std::vector<std::string>{"load o.jpg", "parameters 0", "histogram 0"}));

    // A file that cannot be turned makes the selection unturnable; nothing
    // selected hides every palette.
    browserFake->selection = {record(turned), record(plain)};
    manager->updateSelectionState();
    EXPECT_FALSE(c.selectionRotatable().get());
    frame->log.clear();
    browserFake->selection.clear();
    manager->updateSelectionState();
    EXPECT_FALSE(c.hasSelection().get());
    EXPECT_FALSE(c.menuHasSelection().get());
    // There is no "load" entry: without a selection there is no record to describe, so the palette
    // is hidden instead.
    EXPECT_EQ(frame->log, (std::vector<std::string>{"information 0", "parameters 0", "histogram 0"}));

    // The settings at the end name the workspace.
    const XpString w = folder.Path("w.PLW");
    ASSERT_TRUE(manager->saveWorkspace(w, false));
    // Stores the workspace's path in the settings and writes them to the file named in SetUp, so
    // the next start can find the workspace.
    EXPECT_TRUE(manager->saveSettingsOnExit());
    EXPECT_EQ(c.workspacePath().get(), w);
    EXPECT_TRUE(exists(folder.Path("config.xml")));
}

TEST_F(WorkspaceManagerTest, TheWindowLayersChoosersOpenWorkspacesAndAddFolders)
{
    LfConfiguration& c = manager->getConfiguration();
    PlDatabaseAccessor& accessor = *manager->getWorkspace().getDatabaseAccessor();
    std::filesystem::create_directories(folder.Dir() / "pictures/trip");
    folder.WriteBytes("pictures/trip/a.jpg", browsertest::jpegOf(16, 16, 10, 20, 30));
    c.imageFolder() = folder.Path("pictures");
    // folder.Path("") ends with a separator, which Qt leaves out of absolutePath(); the comparison
    // in the open dialog below chops it off for that reason.
    c.workspaceFolder() = folder.Path("");

    // The folder chooser opens in the pictures folder, titled as one that
    // adds (never as the copy command's destination chooser).
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFolderDialog&>(modal);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose a Folder to Add"));
        EXPECT_EQ(dialog.directory().absolutePath(), uiToQString(folder.Path("pictures")));
        // The dialog starts in the folder above, so the picture's folder has to be selected;
        // accepting at once would choose "pictures" itself.
        dialog.selectFile(uiToQString(folder.Path("pictures/trip")));
        dialog.accept();
    });
    manager->OnFileAddFolder();
    EXPECT_FALSE(manager->isCommandCancelled());
    EXPECT_EQ(namesIn(accessor), std::vector<std::string>{"a.jpg"});

    // Saved as a workspace through the save dialog, with its extension.
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFileDialog&>(modal);
        // The dialog's filters ignore case: "trip.plw" is listed too.
        EXPECT_EQ(dialog.nameFilters().front(), uiToQString(getBrowserString(u"Strings/WSP/Alias")).trimmed() +
                                                    QStringLiteral(" (*.PLW)"));
        EXPECT_FALSE(dialog.filter().testFlag(QDir::CaseSensitive));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Pellora"));
        // Typed without an extension. The workspace must end up as trip.PLW, which is also the
        // name the open dialog is given later.
        name->setText(QStringLiteral("trip"));
        dialog.accept();
    });
    manager->OnFileWspNewSave();
    EXPECT_EQ(manager->getWorkspace().getPath(), folder.Path("trip.PLW"));
    EXPECT_FALSE(manager->isSaveAsCancelled());

    // Opened again through the open dialog.
    manager->newWorkspace();
    // The picture is gone before the open dialog runs, so finding a.jpg again shows that it was
    // read from the file.
    EXPECT_TRUE(accessor.getAllContents()->empty());
    whenModal([&](QWidget& modal) {
        auto& dialog = dynamic_cast<UiFileDialog&>(modal);
        EXPECT_EQ(dialog.directory().absolutePath(), uiToQString(folder.Path("")).chopped(1));
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("trip.PLW"));
        dialog.accept();
    });
    manager->OnFileWspOpen();
    EXPECT_EQ(manager->getWorkspace().getPath(), folder.Path("trip.PLW"));
    EXPECT_EQ(namesIn(accessor), std::vector<std::string>{"a.jpg"});
    EXPECT_TRUE(boxes.shown.empty());

    // Cancelled save-as: flagged, nothing saved.
    whenModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
    manager->OnFileWspNewSave();
    // The flag was false after the save above, so it is this cancel that raised it. A caller can
    // thus tell a cancelled save from a finished one.
    EXPECT_TRUE(manager->isSaveAsCancelled());
}

} // namespace workspace_manager_test
