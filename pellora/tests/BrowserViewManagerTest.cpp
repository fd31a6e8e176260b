// The thumbnail browser's controller over the real workspace accessor,
// browser and styles, with recording stand-ins for the preview panes, the
// program launchers and choosers, and the message box.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QProgressBar>
#include <QWidget>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
#include "base/XpSystem.h"
#include "browser/BbApplication.h"
#include "browser/BbBrowser.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "engine/core/RawVersionPreviewList.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "fixtures/Eventually.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpPixmap.h"
#include "framework/BfDevelopmentParameters.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpPixmap.h"
#include "pellora/browser/BrowserFilterComboBox.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/DlgProgressSimple.h"
#include "pellora/workspace/FolderCheck.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/browser/PlBrowserView.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlLaunchers.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/common/PlPanels.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "uikit/LfApplication.h"
#include "uikit/LfControl.h"
#include "uikit/LfMenu.h"
#include "uikit/LfMessage.h"
#include "ui/UiTaskBridge.h"
#include "XpTestPaths.h"

namespace browser_view_manager_test {

using namespace browser;
using namespace pellora;
using vize_moriva::RawImageFile;

namespace {

std::string nameOf(const XpString& path)
{
    return XpFileOperation::GetFileName(path).ToUtf8();
}

// Every call into the panes, as text.
class RecordingPanes : public BrowserPreviewPanes {
public:
    std::vector<PlPreviewEntry> getPreviewContents() const override { return shown; }
    void clearPane(int32_t pane) override
    {
        calls.push_back("clear " + std::to_string(pane));
        shown[static_cast<size_t>(pane)] = PlPreviewEntry();
    }
    void publishPaneContents() override { calls.push_back("publish"); }
    void clearPanesShowing(const PreviewKey& key) override
    {
        calls.push_back("clearShowing " + nameOf(key.getContentsKey().getLastPath()));
    }
    void setActivePaneContents(const PreviewKey& key) override
    {
        calls.push_back("active " + nameOf(key.getContentsKey().getLastPath()) + " " + std::to_string(key.getVersion()));
    }
    void resetPaneVersions() override { calls.push_back("resetVersions"); }
    bool getActivePreview(PreviewKey* key, XpSharedPtr<BfDevelopmentParameters>* parameters) const override
    {
        if (activeKey.isEmpty())
            return false;
        *key = activeKey;
        *parameters = activeParameters;
        return true;
    }

    std::vector<PlPreviewEntry> shown;
    std::vector<std::string> calls;
    PreviewKey activeKey;
    XpSharedPtr<BfDevelopmentParameters> activeParameters;
};

// Records the launches; with passOn they also reach pellora's own
// launchers.
class RecordingServices : public BrowserViewServices {
public:
    void openWithDefaultProgram(const XpString& path) override { calls.push_back("default " + nameOf(path)); }
    void openInConverter(const XpString& path, int32_t version) override
    {
        calls.push_back("converter " + nameOf(path) + " " + std::to_string(version));
        if (passOn)
            BrowserViewServices::openInConverter(path, version);
    }
    void openManyInConverter(const std::vector<XpString>& paths) override
    {
        std::string line = "converterMany";
        for (const XpString& path : paths)
            line.append(" ").append(nameOf(path));
        calls.push_back(line);
        if (passOn)
            BrowserViewServices::openManyInConverter(paths);
    }
    void startTethraProgram() override
    {
        calls.push_back("tethra");
        if (passOn)
            BrowserViewServices::startTethraProgram();
    }
    bool passOn = false;
    bool chooseFolder(XpString& path) override
    {
        calls.push_back("chooseFolder");
        path += folder;
        return !folder.IsEmpty();
    }
    bool chooseParametersFile(XpString& path, bool save, const XpString& baseName) override
    {
        calls.push_back(std::string(save ? "save " : "open ") + baseName.ToUtf8());
        path = parametersFile;
        return !parametersFile.IsEmpty();
    }
    void visibleTilesChanged() override { ++visibleChanges; }
    void setPreviewAfterImport() override { calls.push_back("previewAfterImport"); }
    void viewPreview1() override { calls.push_back("preview1"); }
    void viewThumbnail() override { calls.push_back("thumbnail"); }

    XpString folder;
    XpString parametersFile;
    std::vector<std::string> calls;
    int visibleChanges = 0;
};

// Answers every box with one answer and keeps "type:text"; counts the
// boxes shown while a progress window was still up.
class AnsweringBoxes : public PlMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.push_back(std::to_string(type) + ":" + text.ToUtf8());
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && dynamic_cast<DlgProgressSimple*>(window))
                ++overProgress;
        return answer;
    }
    int32_t answer = 4;
    std::vector<std::string> shown;
    int overProgress = 0;
};

// The manager whose progress window the test watches.
class WatchedManager : public BrowserViewManager {
public:
    std::vector<int> positions;

protected:
    DlgProgressSimple* createProgressDialog() override
    {
        auto* dialog = new DlgProgressSimple();
        QObject::connect(dialog->bar(), &QProgressBar::valueChanged, [this](int value) { positions.push_back(value); });
        return dialog;
    }
};

BfDevelopmentParameters brighter()
{
    BfDevelopmentParameters parameters;
    UserAdjuster settings = *parameters.GetAdjuster();
    settings.userExposure = 150;
    parameters.SetAdjuster(settings);
    return parameters;
}

// A .VZK file with 2 + `extra` stored versions (the second current), with a
// rating field holding the stored rating (none: the camera wrote none). Its
// picture is small: every version written renders a preview of it, and
// what the tests read is the versions, not their pixels.
void writeVersionedVzk(const xpfixtures::XpTempDir& folder, const std::string& name, int extra = 1,
                       int32_t storedRating = -1)
{
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.rating = storedRating;
    o.width = 128;
    o.height = 96;
    o.minimumLength = uint64_t(vize_moriva::kQm2HeaderBytes) - 1024 + uint64_t(o.width) * o.height * 2;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    const XpString source = folder.WriteBytes(name + ".source.qm2", raw.bytes);
    {
        RawImageFile opened;
        ASSERT_EQ(opened.open(source, true), 0);
        vize_moriva::RawVersionList* list = opened.versions();
        ASSERT_NE(list, nullptr);
        UserAdjuster third = list->current()->getAdjuster();
        third.userSaturation = 3;
        for (int i = 0; i < extra; ++i)
            ASSERT_EQ(list->addCopy(third, nullptr, nullptr, false), 0);
        ASSERT_EQ(list->setCurrentIndex(1), 0);
        XpImageIoQMT_RAW io;
        ASSERT_EQ(io.WriteVersions(source, folder.Path(name), *list, 0, nullptr, nullptr), XP_OK);
    }
    std::filesystem::remove(source.ToUtf8());
}

// A small .VZK file as the camera writes it: one version, no private
// development data.
void writeCameraVzk(const xpfixtures::XpTempDir& folder, const std::string& name)
{
    xpfixtures::RawFileOptions o;
    o.width = 128;
    o.height = 96;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    folder.WriteBytes(name, raw.bytes);
}

// The stored versions of a RAW file and the exposure of its last one.
int versionCount(const XpString& path, int* lastExposure = nullptr)
{
    RawImageFile file;
    if (file.open(path, true) != 0 || !file.versions())
        return -1;
    vize_moriva::RawVersionList* list = file.versions();
    if (lastExposure && list->count() > 0)
        *lastExposure = list->at(list->count() - 1)->getAdjuster().userExposure;
    return list->count();
}

// Keeps the names of the records whose tiles were refreshed.
class UpdatedLink final : public LfLink<XpSharedPtr<BbContents>> {
public:
    explicit UpdatedLink(std::vector<std::string>* names) : m_names(names) {}
    bool invoke(const XpSharedPtr<BbContents>& contents) override
    {
        if (contents)
            m_names->push_back(nameOf(contents->getPath()));
        return true;
    }
    bool isAlive() const override { return true; }
    LfLink<XpSharedPtr<BbContents>>* clone() const override { return new UpdatedLink(*this); }

private:
    std::vector<std::string>* m_names;
};

class BrowserViewManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        if (dataHome)
            oldDataHome = dataHome;
        hadDataHome = dataHome != nullptr;
        ::setenv("XDG_DATA_HOME", trash.Native("data").c_str(), 1);
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
        ASSERT_NE(accessor, nullptr);
        previousBoxes = setPlMessageBoxHost(&boxes);
        manager = lfCreate<WatchedManager>();
        host = std::make_unique<BrowserViewContentsHost>(manager);
        previousHost = setPlContentsHost(host.get());
        panes = lfCreate<RecordingPanes>();
        manager->bind(panes, &services, BrowserViewSettings::of(configuration));
    }
    void TearDown() override
    {
        manager.reset();
        setPlContentsHost(previousHost);
        setPlMessageBoxHost(previousBoxes);
        // The browser's threads may still be in the host they took before
        // it was withdrawn: it goes once they have stopped with the
        // application.
        destroyPlApplication();
        host.reset();
        if (hadDataHome)
            ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    static void pump()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Lays the view out as the window would and runs what the styles posted.
    void layout()
    {
        const XpSharedPtr<BbUIView> view = manager->getView();
        XpRect content, placed;
        view->layout(XpRect(0, 0, 1000, 700), XpRect(0, 0, 1000, 700), &content, &placed, 0);
        for (int i = 0; i < 100 && view->getStyle()->commitChanges(); ++i) {
        }
        pump();
    }
    // Files added to the workspace (without their enumeration) and shown.
    std::vector<XpSharedPtr<BbContents>> add(const std::vector<std::string>& names)
    {
        std::vector<XpSharedPtr<BbContents>> added;
        for (const std::string& name : names) {
            const XpString path = files.Path(name);
            if (!XpFileOperation::FileExists(path))
                files.WriteBytes(name, browsertest::jpegOf(16, 12, 10, 20, 30));
            EXPECT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
            added.push_back(accessor->findContents(PlDatabaseAccessor::makeKey(path)));
        }
        return added;
    }
    void show()
    {
        manager->getBrowser()->reload();
        layout();
    }
    // The record's version stack read from its file, as the enumeration
    // reads it.
    static void stack(const XpSharedPtr<BbContents>& contents)
    {
        const XpSharedPtr<vize_moriva::RawVersionPreviewList> previews(
            new vize_moriva::RawVersionPreviewList(contents->getPath(), false, 0));
        ASSERT_GT(previews->count(), 0);
        contents->setVersionPreviews(previews);
        contents->setVersionCount(previews->count());
        contents->setCurrentVersion(previews->currentIndex());
    }
    XpSharedPtr<BbUIObject> tile(const XpSharedPtr<BbContents>& contents, int32_t version)
    {
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        manager->getTiles(tiles, true);
        for (const XpSharedPtr<BbUIObjectContents>& t : tiles)
            if (t->getContents() == contents && t->getVersionIndex() == version)
                return t;
        return XpSharedPtr<BbUIObject>();
    }
    void select(const std::vector<XpSharedPtr<BbUIObject>>& tiles)
    {
        manager->clearSelection();
        for (const XpSharedPtr<BbUIObject>& t : tiles) {
            ASSERT_NE(t, nullptr);
            manager->getView()->setObjectSelected(t, true, false);
        }
    }
    std::vector<std::string> selectedTiles()
    {
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        manager->getSelectedTiles(tiles);
        std::vector<std::string> out;
        for (const XpSharedPtr<BbUIObjectContents>& t : tiles)
            out.push_back(nameOf(t->getContents()->getPath()) + " " + std::to_string(t->getVersionIndex()));
        std::sort(out.begin(), out.end());
        return out;
    }
    bool inWorkspace(const std::string& name) const
    {
        return static_cast<bool>(accessor->findContents(PlDatabaseAccessor::makeKey(files.Path(name))));
    }
    // A parameters file with the exposure raised.
    XpString parametersFile()
    {
        const XpString path = files.Path("settings/bright.xml");
        std::filesystem::create_directories(files.Dir() / "settings");
        BfDevelopmentParameters parameters = brighter();
        EXPECT_EQ(parameters.writeFile(path), XP_OK);
        return path;
    }

    xpfixtures::XpTempDir resources{"PlBvmResources"};
    xpfixtures::XpTempDir files{"PlBvm"};
    xpfixtures::XpTempDir trash{"PlBvmTrash"};
    std::string oldDataHome;
    bool hadDataHome = false;
    UiTaskBridge bridge;
    PlDatabaseAccessor* accessor = nullptr;
    AnsweringBoxes boxes;
    PlMessageBoxHost* previousBoxes = nullptr;
    std::unique_ptr<BrowserViewContentsHost> host;
    PlContentsHost* previousHost = nullptr;
    RecordingServices services;
    XpSharedPtr<RecordingPanes> panes;
    XpSharedPtr<WatchedManager> manager;
    LfConfiguration configuration{trash.Path("config.xml")};
    LfConfiguration::LongValue& sortSetting = configuration.sortMode();
    LfConfiguration::AlwaysNotifiedLongValue& findSetting = configuration.findMode();
    LfConfiguration::BoolValue& showVersionSetting = configuration.showVersion();
    LfConfiguration::BoolValue& layoutSetting = configuration.layoutMode();
    LfConfiguration::BoolValue& hasTilesSetting = configuration.hasVisibleTiles();
};

} // namespace

TEST_F(BrowserViewManagerTest, SortModesGiveTheViewItsKeys)
{
    add({"a.jpg", "b.jpg"});
    show();
    struct Case {
        int32_t mode;
        BbSortKey key;
    } cases[] = {{1, {kPlSortShootingDate, 0}}, {0, {kPlSortShootingDate, 1}}, {3, {kPlSortRating, 0}},
                 {2, {kPlSortRating, 1}},       {5, {kPlSortRating, 1}},       {1, {kPlSortShootingDate, 0}}};
    for (const Case& c : cases) {
        sortSetting = c.mode;   // the configuration's value drives the manager's
        EXPECT_EQ(manager->sortMode.get(), c.mode);
        EXPECT_EQ(manager->getView()->getStyle()->getSortKey(), c.key) << "mode " << c.mode;
    }
}

TEST_F(BrowserViewManagerTest, TheVersionSwitchKeepsTheItemSelectedAndCountsFollowTheTiles)
{
    writeVersionedVzk(files, "raw.vzk");
    const auto records = add({"raw.vzk", "plain.jpg"});
    stack(records[0]);
    show();
    // Three version tiles and the stack tile of the RAW file, one tile of the
    // JPEG. With the versions hidden the stack tile stands for the file:
    // nothing is filtered out, and the counter says so.
    EXPECT_EQ(manager->totalCount.get(), 2);
    EXPECT_EQ(manager->shownCount.get(), 2);
    EXPECT_TRUE(hasTilesSetting.get());
    EXPECT_GE(services.visibleChanges, 1);

    select({tile(records[0], -1), tile(records[1], -1)});
    showVersionSetting = true;
    layout();
    EXPECT_EQ(selectedTiles(), (std::vector<std::string>{"plain.jpg -1", "raw.vzk 1"}));
    // The versions shown: each is an image, the stack tile is not.
    EXPECT_EQ(manager->shownCount.get(), 4);
    EXPECT_EQ(manager->totalCount.get(), 4);

    manager->toggleShowVersion();
    layout();
    EXPECT_FALSE(showVersionSetting.get());
    EXPECT_EQ(selectedTiles(), (std::vector<std::string>{"plain.jpg -1", "raw.vzk -1"}));
    EXPECT_EQ(manager->shownCount.get(), 2);
    EXPECT_EQ(manager->totalCount.get(), 2);

    // A selected version becomes the file's current one, in the file and in
    // the record.
    showVersionSetting = true;
    layout();
    select({tile(records[0], 2)});
    manager->makeSelectedVersionCurrent();
    uint32_t current = 0;
    EXPECT_EQ(xpReadCurrentVersionIndex(files.Path("raw.vzk"), current), XP_OK);
    EXPECT_EQ(current, 2u);
    EXPECT_EQ(records[0]->getCurrentVersion(), 2);
    EXPECT_TRUE(boxes.shown.empty());

    // After the converter saved the file, its tiles are made again from it.
    std::vector<std::string> refreshed;
    manager->contentsUpdatedLinks.add(UpdatedLink(&refreshed));
    manager->refreshItem(PreviewKey(records[0]->getLocation(), -1));
    layout();
    EXPECT_NE(std::find(refreshed.begin(), refreshed.end(), "raw.vzk"), refreshed.end());
    EXPECT_EQ(manager->totalCount.get(), 4);
}

TEST_F(BrowserViewManagerTest, AFilterChangeDeselectsHiddenTilesAndEmptiesTheirPanes)
{
    const auto records = add({"three.jpg", "none.jpg", "one.jpg"});
    records[0]->setRating(2);
    records[2]->setRating(0);
    show();
    select({tile(records[0], -1), tile(records[1], -1)});
    layoutSetting = true;
    panes->shown = {{records[0], -1}, {records[1], -1}, {}, {records[2], -1}};

    manager->setFilterRating3();   // exactly three stars
    EXPECT_EQ(findSetting.get(), 3);
    layout();
    manager->dropHiddenPreviews();
    manager->deselectHiddenTiles();
    EXPECT_EQ(selectedTiles(), std::vector<std::string>{"three.jpg -1"});
    EXPECT_FALSE(tile(records[1], -1)->isSelected());
    EXPECT_EQ(panes->calls, (std::vector<std::string>{"clear 1", "clear 3", "publish"}));
    EXPECT_EQ(manager->shownCount.get(), 1);

    // Without the preview area the panes are left alone.
    panes->calls.clear();
    layoutSetting = false;
    manager->dropHiddenPreviews();
    EXPECT_TRUE(panes->calls.empty());

    manager->setFilterNon();
    layout();
    EXPECT_EQ(manager->shownCount.get(), 3);
}

TEST_F(BrowserViewManagerTest, OpeningStartsTheRightProgramsWithTheRightFiles)
{
    writeVersionedVzk(files, "d.vzk", 6);
    const auto records = add({"a.jpg", "b.jpg", "c.vzk", "d.vzk"});
    stack(records[3]);
    ASSERT_EQ(records[3]->getVersionCount(), 8);
    showVersionSetting = true;
    show();
    manager->openSelection(kPlOpenTethra);   // nothing selected
    select({tile(records[0], -1), tile(records[1], -1), tile(records[2], -1)});
    manager->openSelection(kPlOpenConverter);
    manager->openSelection(kPlOpenDefault);
    select({tile(records[3], 7)});
    manager->openSelection(kPlOpenConverter);
    select({tile(records[0], -1)});
    manager->openSelection(kPlOpenConverter);
    manager->openSelection(1);   // opens nothing
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"tethra", "converterMany a.jpg b.jpg c.vzk", "default a.jpg", "default b.jpg",
                                        "default c.vzk", "converter d.vzk 7", "converter a.jpg -1"}));
}

TEST_F(BrowserViewManagerTest, CopyingLeavesATakenNameAloneAndTellsTheUser)
{
    const auto records = add({"keep.jpg", "new.jpg"});
    show();
    files.Write("out/keep.jpg", "already there");
    services.folder = files.Path("out");
    select({tile(records[0], -1), tile(records[1], -1)});
    manager->copySelectionToFolder();
    EXPECT_EQ(files.Read("out/keep.jpg"), "already there");
    EXPECT_EQ(files.Read("out/new.jpg"), files.Read("new.jpg"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "8193:\"keep.jpg\" was not copied, as the folder \"" + files.Native("out") +
                                  "\" already holds a file of that name.");

    // Seven taken names: the first five named, and how many more.
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i)
        names.push_back("taken" + std::to_string(i) + ".jpg");
    const auto many = add(names);
    show();
    for (const std::string& name : names)
        files.Write("out/" + name, "already there");
    std::vector<XpSharedPtr<BbUIObject>> tiles;
    for (const auto& record : many)
        tiles.push_back(tile(record, -1));
    select(tiles);
    boxes.shown.clear();
    manager->copySelectionToFolder();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "8193:These files were not copied, as the folder \"" + files.Native("out") +
                                  "\" already holds files of the same names: \"taken0.jpg\", \"taken1.jpg\", "
                                  "\"taken2.jpg\", \"taken3.jpg\", \"taken4.jpg\" and 2 more.");

    // Cancelling the chooser copies nothing.
    services.folder = XpString();
    files.Write("out2/.keep", "");
    manager->copySelectionToFolder();
    EXPECT_FALSE(XpFileOperation::FileExists(files.Path("out2/new.jpg")));
}

TEST_F(BrowserViewManagerTest, RemovingAsksTrashesAndKeepsWhatTheTrashRefused)
{
    const auto records = add({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    show();
    select({tile(records[0], -1), tile(records[1], -1)});

    // Only Yes deletes: No, a box that is not shown (no host, answer 0) or
    // any other answer changes nothing.
    for (int32_t answer : {8, 0, 2}) {
        SCOPED_TRACE(answer);
        boxes.answer = answer;
        boxes.shown.clear();
        manager->removeSelection(true);
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(inWorkspace("a.jpg") && inWorkspace("b.jpg"));
        EXPECT_TRUE(XpFileOperation::FileExists(files.Path("a.jpg")));
        EXPECT_TRUE(panes->calls.empty());
    }
    PlMessageBoxHost* host = setPlMessageBoxHost(nullptr);
    manager->removeSelection(true);
    setPlMessageBoxHost(host);
    EXPECT_TRUE(inWorkspace("a.jpg") && XpFileOperation::FileExists(files.Path("a.jpg")));

    // b's file is gone already: the trash cannot take it, and its item stays.
    boxes.answer = 4;
    boxes.shown.clear();
    std::filesystem::remove(files.Native("b.jpg"));
    manager->removeSelection(true);
    EXPECT_FALSE(inWorkspace("a.jpg"));
    EXPECT_FALSE(XpFileOperation::FileExists(files.Path("a.jpg")));
    EXPECT_TRUE(std::filesystem::exists(trash.Dir() / "data/Trash/files/a.jpg"));
    EXPECT_TRUE(inWorkspace("b.jpg"));
    EXPECT_EQ(panes->calls, std::vector<std::string>{"clearShowing a.jpg"});
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0], "8460:Remove the selected files from the workspace and move them to the trash?");
    EXPECT_EQ(boxes.shown[1], "8193:Some files could not be moved to the trash; they stay in the workspace.");

    // Without asking: out of the workspace, the files stay.
    boxes.shown.clear();
    layout();
    select({tile(records[2], -1), tile(records[3], -1)});
    manager->removeSelection(false);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(inWorkspace("c.jpg") || inWorkspace("d.jpg"));
    EXPECT_TRUE(XpFileOperation::FileExists(files.Path("c.jpg")) && XpFileOperation::FileExists(files.Path("d.jpg")));
}

TEST_F(BrowserViewManagerTest, AddingSettingsWritesEachItemOnceAndMovesTheBar)
{
    writeVersionedVzk(files, "one.vzk");
    writeCameraVzk(files, "two.vzk");
    writeCameraVzk(files, "three.vzk");
    const int cameraVersions = versionCount(files.Path("two.vzk"));
    ASSERT_GE(cameraVersions, 1);
    const auto records = add({"one.vzk", "two.vzk", "three.vzk"});
    stack(records[0]);
    showVersionSetting = true;
    show();
    // Two version tiles of one item: that file gains one version, not two.
    select({tile(records[0], 0), tile(records[0], 2), tile(records[1], -1), tile(records[2], -1)});
    services.parametersFile = parametersFile();
    layoutSetting = true;
    manager->contentsAddDevelopmentSettings();

    EXPECT_EQ(manager->positions, (std::vector<int>{10, 40, 70, 100}));
    // The versioned file gains one version; the camera's files take the
    // settings into the version they have.
    for (const auto& [name, versions] :
         {std::pair<const char*, int>{"one.vzk", 4}, {"two.vzk", cameraVersions}, {"three.vzk", cameraVersions}}) {
        int exposure = 0;
        EXPECT_EQ(versionCount(files.Path(name), &exposure), versions) << name;
        EXPECT_EQ(exposure, 150) << name;
        EXPECT_TRUE(inWorkspace(name)) << name;
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(services.calls, (std::vector<std::string>{"open *", "previewAfterImport"}));
    EXPECT_TRUE(manager->isRememberedSelectionEmpty());
}

TEST_F(BrowserViewManagerTest, AFileTheWriterRefusesStopsTheLoopAndLosesNoItem)
{
    writeCameraVzk(files, "first.vzk");
    const int cameraVersions = versionCount(files.Path("first.vzk"));
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    files.WriteBytes("second.qm2", xpfixtures::WriteRawFile(o).bytes);
    const std::string before = files.Read("second.qm2");
    const auto records = add({"first.vzk", "second.qm2"});
    show();
    select({tile(records[0], -1), tile(records[1], -1)});
    services.parametersFile = parametersFile();
    manager->contentsAddDevelopmentSettings();

    int exposure = 0;
    EXPECT_EQ(versionCount(files.Path("first.vzk"), &exposure), cameraVersions);
    EXPECT_EQ(exposure, 150);
    EXPECT_EQ(files.Read("second.qm2"), before);
    EXPECT_TRUE(inWorkspace("first.vzk") && inWorkspace("second.qm2"));
    // The box names the file and why, says the one before it was written,
    // and stands alone: the progress window is gone.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "8193:\"second.qm2\" did not take the development settings: pellora writes them into "
                              ".VZK files only (a .QMT or .QM2 file becomes a .VZK file when the converter saves it; a "
                              "JPEG or TIFF file holds none). The files before it in the selection have the new version.");
    EXPECT_EQ(boxes.overProgress, 0);
    // Not the preview layout: the selection waits to be restored.
    EXPECT_FALSE(manager->isRememberedSelectionEmpty());

    // The first file refused: nothing before it to speak of.
    boxes.shown.clear();
    select({tile(records[1], -1)});
    manager->contentsAddDevelopmentSettings();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].rfind("8193:\"second.qm2\" did not take", 0), 0u) << boxes.shown[0];
    EXPECT_EQ(boxes.shown[0].find("before it"), std::string::npos) << boxes.shown[0];

    // A file that is not development settings: nothing is written, and the
    // box names that file.
    boxes.shown.clear();
    select({tile(records[0], -1), tile(records[1], -1)});
    files.Write("settings/broken.xml", "<plist><dict><key>x</key>");
    services.parametersFile = files.Path("settings/broken.xml");
    const std::string written = files.Read("first.vzk");
    manager->contentsAddDevelopmentSettings();
    EXPECT_EQ(files.Read("first.vzk"), written);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{
                               "8193:\"broken.xml\" cannot be applied: it does not hold development settings."}));
    EXPECT_EQ(boxes.overProgress, 0);
}

TEST_F(BrowserViewManagerTest, SavingProposesTheVersionsNameAndWritesTheSettings)
{
    add({"T.qm2"});
    panes->activeKey = PreviewKey(PlDatabaseAccessor::makeKey(files.Path("T.qm2")), 2);
    panes->activeParameters.reset(new BfDevelopmentParameters(brighter()));
    services.parametersFile = files.Path("saved.xml");
    manager->contentsSaveDevelopmentSettings();
    EXPECT_EQ(services.calls, std::vector<std::string>{"save T-ver2.qm2"});
    XpIniDict* dict = XpIniDict::Create();
    ASSERT_NE(dict, nullptr);
    BfDevelopmentParameters loaded;
    EXPECT_EQ(dict->Load(files.Path("saved.xml").GetString()), XP_OK);
    EXPECT_EQ(loaded.Load(*dict), XP_OK);
    XpIniDict::Release(dict);
    EXPECT_EQ(loaded.GetAdjuster()->userExposure, 150);

    // No active preview: nothing is asked.
    services.calls.clear();
    panes->activeKey = PreviewKey();
    manager->contentsSaveDevelopmentSettings();
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(BrowserViewManagerTest, PreviewCommandsGoToTheActivePaneAndThePostedOnesRunLater)
{
    const auto records = add({"a.jpg", "b.jpg"});
    show();
    select({tile(records[0], -1), tile(records[1], -1)});
    manager->contentsPreviewSelected();
    EXPECT_EQ(panes->calls, (std::vector<std::string>{"active a.jpg -1", "active b.jpg -1"}));
    EXPECT_EQ(services.calls, std::vector<std::string>{"preview1"});

    // Through the styles' host and the window, later on the user-interface
    // thread; nothing once the window has gone.
    panes->calls.clear();
    const XpSharedPtr<PlBrowserController> controller = host->getBrowserController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(manager->postCommand(
        LfVoidDelegate<PlBrowserController, &PlBrowserController::contentsPreviewSelectedInPlace>(controller.get())));
    EXPECT_TRUE(panes->calls.empty());
    pump();
    EXPECT_EQ(panes->calls, (std::vector<std::string>{"active a.jpg -1", "resetVersions"}));
    EXPECT_EQ(host->getContentsListener(), manager);

    // Rating the selection rates each item: plain JPEGs have no place for a
    // rating, so the workspace keeps it and one notice tells the user (here,
    // without a main window, through the box host).
    manager->setRatingOfSelection(3);
    EXPECT_EQ(records[0]->getRating(), 3);
    EXPECT_EQ(records[1]->getRating(), 3);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].rfind("8193:The ratings of these files are kept in the workspace only", 0), 0u)
        << boxes.shown[0];

    // A gone preview view manager: nothing happens.
    panes.reset();
    manager->contentsPreviewSelected();
    manager->dropHiddenPreviews();
}

TEST(DlgProgressSimpleTest, ABarThatItsOwnerMoves)
{
    DlgProgressSimple dialog;
    ASSERT_TRUE(dialog.showModeless(nullptr));
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.position(), 0);
    EXPECT_EQ(dialog.control<QProgressBar>(DlgProgressSimple::kIdProgressBar), dialog.bar());
    dialog.setPosition(40);
    EXPECT_EQ(dialog.position(), 40);
    dialog.setPosition(140);
    EXPECT_EQ(dialog.position(), 100);
    dialog.setPosition(40);

    // Enter and Esc leave it open.
    dialog.executeCommand(1);
    dialog.executeCommand(2);
    EXPECT_TRUE(dialog.isVisible());

    const QImage picture = dialog.grab().toImage();
    xpSaveTestRender(picture, QStringLiteral("DlgProgressSimple-40.png"));
    // The bar's chunk fills about 40 % of the groove: sample the row through
    // the middle for the highlight colour.
    const QColor highlight = dialog.palette().color(QPalette::Highlight);
    const QRect bar = dialog.bar()->geometry();
    const int y = bar.center().y();
    int filled = 0;
    for (int x = bar.left(); x <= bar.right(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (std::abs(c.red() - highlight.red()) < 40 && std::abs(c.green() - highlight.green()) < 40 &&
            std::abs(c.blue() - highlight.blue()) < 40)
            ++filled;
    }
    EXPECT_NEAR(static_cast<double>(filled) / bar.width(), 0.4, 0.08);
    dialog.close();
}

namespace {

// Pumps the user-interface thread until the condition holds, for at most
// the tests' wait budget (a loaded ThreadSanitizer run took over ten
// seconds to reload a workspace).
bool waitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST_F(BrowserViewManagerTest, ALayoutChangeThroughTheViewLeavesTheBrowsersViewDataAlone)
{
    add({"a.jpg"});
    show();
    const BbViewData before = manager->getBrowser()->getViewData();
    for (const int32_t code : {kPlLayoutColumn, kPlLayoutRow, kPlLayoutGrid}) {
        manager->getView()->setArrangeMode(code);
        EXPECT_EQ(manager->getBrowser()->getViewData(), before) << code;
    }
    // The layout itself did change.
    manager->getView()->setArrangeMode(kPlLayoutColumn);
    auto* style = dynamic_cast<PlUIStyleContents*>(manager->getView()->getStyle());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->tileArranger().getLayoutMode(), kPlModeColumn);
}

TEST_F(BrowserViewManagerTest, AStripWhoseTilesFitOnceTheBarTakesItsRoomShowsEveryRatingRow)
{
    // The strip's tiles fill its height: for the widths between the row at
    // full height and the row that the scroll bar's room leaves, the bar is
    // needed only while it is hidden. The tiles must end laid out for the
    // room the screen gives them, their rating rows above any bar.
    add({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    show();
    manager->getView()->setArrangeMode(kPlLayoutRow);
    QWidget frame;
    frame.resize(1800, 200);
    frame.show();
    LfBaseUIBase ui{nullptr, &frame};
    auto* window = dynamic_cast<PlBrowserView*>(manager->getBrowserView().get());
    ASSERT_NE(window, nullptr);
    window->setHostWindow(&ui);
    auto place = [&](int32_t width) {
        window->setBounds(XpRect(0, 0, width, 180));
        window->updateLayout();
        pump();
        window->updateScrollMetrics(true);
    };
    place(1800);
    ASSERT_FALSE(window->isHorizontalBarVisible());
    const int32_t wide = window->contentSize().x;
    ASSERT_GT(wide, 0);
    ASSERT_LT(wide, 1800);
    const int32_t extent = window->barExtent();
    ASSERT_GT(extent, 0);
    int32_t withBar = 0;
    for (int32_t width = wide - 6 * extent; width <= wide + 2; width += 2) {
        // Each width reached from a row without its bar, as a window that
        // narrows or a filter that brings tiles back reaches it.
        place(1800);
        place(width);
        const XpRect client = window->clientRect();
        const bool bar = window->isHorizontalBarVisible();
        withBar += bar ? 1 : 0;
        EXPECT_EQ(bar, window->contentSize().x > window->fullClientRect().Width()) << width;
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        manager->getTiles(tiles, true);
        ASSERT_EQ(tiles.size(), 5u);
        for (const XpSharedPtr<BbUIObjectContents>& t : tiles)
            EXPECT_LE(ratingRect(t->getBounds()).bottom - window->scrollPosition().y, client.bottom) << width;
    }
    // The range did reach widths where the row needs its bar.
    EXPECT_GT(withBar, 0);
    window->setHostWindow(nullptr);
}

TEST_F(BrowserViewManagerTest, RatingASelectionShowsOnlyWhatTheFilesTookAndTellsOfTheRestEveryTime)
{
    // A RAW file with a rating field, one whose camera wrote none, and a
    // plain JPEG.
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.keepDecoded = false;
    o.rating = -1;
    files.WriteBytes("none.qm2", xpfixtures::WriteRawFile(o).bytes);
    o.rating = 1;
    files.WriteBytes("rated.qm2", xpfixtures::WriteRawFile(o).bytes);
    const auto records = add({"rated.qm2", "none.qm2", "plain.jpg"});
    records[1]->setRating(0);   // as a workspace file may hold it
    std::vector<std::string> refreshed;
    manager->contentsUpdatedLinks.add(UpdatedLink(&refreshed));

    // Each item once: every record takes the rating, the file with a rating
    // field holds it too, and one box names the two files that cannot.
    manager->setRatingForContents({records[0], records[1], records[2], records[0]}, 3);
    EXPECT_EQ(records[0]->getRating(), 3);
    uint32_t stored = 0;
    EXPECT_EQ(xpCreateImageIoForFile(records[0]->getPath())->ReadRating(records[0]->getPath(), stored), XP_OK);
    EXPECT_EQ(stored, 4u);
    EXPECT_EQ(records[1]->getRating(), 3);
    EXPECT_EQ(records[2]->getRating(), 3);
    EXPECT_EQ(refreshed, (std::vector<std::string>{"rated.qm2", "none.qm2", "plain.jpg"}));
    // By their paths, so that the folder shows.
    const auto shown = [](const XpSharedPtr<BbContents>& record) {
        return xpGetDisplayPath(record->getPath()).ToUtf8();
    };
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{
                               "8193:The ratings of these files are kept in the workspace only, as they have no "
                               "place for a rating: \"" + shown(records[1]) + "\", \"" + shown(records[2]) + "\"."}));
    EXPECT_FALSE(accessor->isRatingInWorkspaceOnly(*records[0]));
    EXPECT_TRUE(accessor->isRatingInWorkspaceOnly(*records[1]));
    EXPECT_TRUE(accessor->isRatingInWorkspaceOnly(*records[2]));

    // Told again the next time: every rating a file cannot hold is said.
    boxes.shown.clear();
    manager->setRatingForContents({records[2]}, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("\"plain.jpg\" in \""), std::string::npos) << boxes.shown[0];
    // No rating is what the file holds: its rating is no longer the
    // workspace's alone.
    boxes.shown.clear();
    manager->setRatingForContents({records[2]}, kBbRatingUnread);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(accessor->isRatingInWorkspaceOnly(*records[2]));

    // Everything written: no box.
    boxes.shown.clear();
    manager->setRatingForContents({records[0]}, kBbRatingUnread);
    EXPECT_EQ(records[0]->getRating(), kBbRatingUnread);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(BrowserViewManagerTest, AFolderIsCheckedImportedCountedAndGivenSettingsEndToEnd)
{
    writeVersionedVzk(files, "shoot/one.vzk");
    writeVersionedVzk(files, "shoot/two.vzk");
    files.WriteBytes("shoot/three.jpg", browsertest::jpegOf(16, 12, 10, 20, 30));
    files.Write("shoot/notes.txt", "not a picture");

    FolderCheck check;
    ASSERT_EQ(check.checkPaths({files.Path("shoot")}), XP_OK);
    EXPECT_EQ(check.getCount(), 3);
    ASSERT_FALSE(check.isCancelled());
    std::vector<XpString> refused;
    ASSERT_TRUE(accessor->importFiles(files.Path("shoot"), check.includeSubFolders(), &refused));
    EXPECT_EQ(accessor->getCount(), 3);
    // notes.txt is no picture: passed over, not told of.
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(boxes.shown.empty());

    // The browser learns of the records from the accessor's notifications.
    auto records = [this] {
        BbContentsVector out;
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        manager->getTiles(tiles, true);
        for (const XpSharedPtr<BbUIObjectContents>& t : tiles)
            if (std::find(out.begin(), out.end(), t->getContents()) == out.end())
                out.push_back(t->getContents());
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return records().size() == 3; }));
    layout();
    // The versions hidden: one image per file, none filtered out.
    EXPECT_EQ(manager->totalCount.get(), 3);
    EXPECT_EQ(manager->shownCount.get(), 3);
    sortSetting = 2;
    EXPECT_EQ(manager->getView()->getStyle()->getSortKey(), (BbSortKey{kPlSortRating, 1}));
    layout();
    EXPECT_EQ(manager->shownCount.get(), 3);

    std::vector<std::string> refreshed;
    manager->contentsUpdatedLinks.add(UpdatedLink(&refreshed));
    std::vector<XpSharedPtr<BbUIObject>> vzk;
    for (const XpSharedPtr<BbContents>& contents : records())
        if (contents->getPath().Right(4) == XpString(u".vzk"))
            vzk.push_back(tile(contents, -1));
    ASSERT_EQ(vzk.size(), 2u);
    select(vzk);
    services.parametersFile = parametersFile();
    manager->contentsAddDevelopmentSettings();
    EXPECT_TRUE(boxes.shown.empty());
    for (const char* name : {"shoot/one.vzk", "shoot/two.vzk"}) {
        int exposure = 0;
        EXPECT_EQ(versionCount(files.Path(name), &exposure), 4) << name;
        EXPECT_EQ(exposure, 150) << name;
        EXPECT_TRUE(inWorkspace(name)) << name;
    }
    EXPECT_TRUE(inWorkspace("shoot/three.jpg"));
    // Read again, each record has its new version's tile.
    std::sort(refreshed.begin(), refreshed.end());
    EXPECT_EQ(refreshed, (std::vector<std::string>{"one.vzk", "two.vzk"}));
    layout();
    EXPECT_EQ(records().size(), 3u);
    // A new version hidden with the others is not filtered out.
    EXPECT_EQ(manager->totalCount.get(), 3);
    EXPECT_EQ(manager->shownCount.get(), 3);
}

// --- The thumbnail window the manager makes ----------------------------------------------

namespace {

// The workspace manager's side of the window, as a test sets it.
class RecordingWindowHost : public PlBrowserViewHost {
public:
    void updateSelectionState() override { ++updates; }
    // The browser's news of a changed selection, apart from the window's
    // own updates.
    void selectionChanged(const XpSharedPtr<BbUIObject>&) override { ++selectionNews; }
    PlSelectionState selectionState() const override { return state; }
    bool isPreviewLayout() const override { return previewLayout; }
    bool isShowVersion() const override { return showVersion; }
    int32_t findMode() const override { return mode; }
    void batchDevelopment() override { calls.push_back("batch"); }
    bool fillPreviewPaneMenu(LfPopupMenu& menu) override
    {
        menu.appendItem(900, XpString(u"pane"));
        return true;
    }
    void dropCheck(PlDropInfo& info) override
    {
        calls.push_back("check " + std::to_string(info.keys ? info.keys->size() : 0));
        info.stop = stopDrag;
    }
    void drop(PlDropInfo& info) override { calls.push_back("drop " + std::to_string(info.keys->size())); }

    PlSelectionState state;
    bool previewLayout = false;
    bool showVersion = false;
    int32_t mode = -1;
    bool stopDrag = false;
    int updates = 0;
    int selectionNews = 0;
    std::vector<std::string> calls;
};

QAction* action(const LfMenu& menu, uint32_t id)
{
    return LfMenu::actionAt(menu.findItemById(id));
}

} // namespace

TEST_F(BrowserViewManagerTest, TheThumbnailMenuFollowsTheSelectionAndTheVersionSwitch)
{
    auto* window = dynamic_cast<PlBrowserView*>(manager->getBrowserView().get());
    ASSERT_NE(window, nullptr);
    LfPopupMenu none;
    EXPECT_FALSE(window->showContextMenu(none));   // no workspace manager yet

    RecordingWindowHost windowHost;
    PlBrowserViewHost* previous = setPlBrowserViewHost(&windowHost);
    const auto records = add({"a.jpg", "b.jpg"});
    show();
    select({tile(records[0], -1), tile(records[1], -1)});
    windowHost.state = {true, false, true, true, true};
    windowHost.mode = 7;
    {
        LfPopupMenu menu;
        ASSERT_TRUE(window->showContextMenu(menu));
        EXPECT_EQ(windowHost.updates, 1);
        struct Item {
            uint32_t id;
            bool enabled;
            const char* text;
        } items[] = {{kPlMenuOpenConverter, true, "Open in tessaro"},
                     {kPlMenuBatchDevelopment, false, "Batch Development..."},
                     {kPlMenuAddSettings, true, "Apply Development Settings..."},
                     {kPlMenuRotateRight, true, "Rotate Right"},
                     {kPlMenuCopyToFolder, true, "Copy to Folder..."},
                     {kPlMenuRemoveFromWorkspace, true, "Remove from Workspace"},
                     {kPlMenuDeleteFiles, true, "Move to Trash..."},
                     {kPlMenuVersionStack, true, "Version Stack"},
                     {kPlMenuRatingNone, true, "&No Rating"},
                     {kPlMenuFind1Up + 1, true, "2 Stars or More"}};
        for (const Item& item : items) {
            QAction* a = action(menu, item.id);
            ASSERT_NE(a, nullptr) << item.id;
            EXPECT_EQ(a->isEnabled(), item.enabled) << item.id;
            EXPECT_EQ(a->text().toStdString(), item.text) << item.id;
        }
        // Exactly one filter item checked: "two stars or more" for mode 7.
        for (uint32_t id : {130u, 140u, 141u, 142u, 143u, 144u, 145u, 151u, 152u, 153u, 154u})
            EXPECT_EQ(action(menu, id)->isChecked(), id == 152u) << id;
        EXPECT_FALSE(action(menu, kPlMenuVersionStack)->isChecked());

        // The chosen items act on the selection.
        EXPECT_TRUE(menu.invokeCommand(kPlMenuRating1 + 3));   // kept in the workspace, not in the files
        EXPECT_EQ(records[0]->getRating(), 3);
        EXPECT_EQ(records[1]->getRating(), 3);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].rfind("8193:The ratings of these files are kept in the workspace only", 0), 0u)
            << boxes.shown[0];
        boxes.shown.clear();
        EXPECT_TRUE(menu.invokeCommand(kPlMenuFind0 + 2));
        EXPECT_EQ(findSetting.get(), 2);
        EXPECT_TRUE(menu.invokeCommand(kPlMenuOpenConverter));
        EXPECT_EQ(services.calls, std::vector<std::string>{"converterMany a.jpg b.jpg"});
    }

    // With the versions shown, the file commands rest; rating and batch stay.
    windowHost.showVersion = true;
    windowHost.state.allRaw = true;
    {
        LfPopupMenu menu;
        ASSERT_TRUE(window->showContextMenu(menu));
        for (uint32_t id : {kPlMenuOpenConverter, kPlMenuAddSettings, kPlMenuRotateRight, kPlMenuRotateLeft,
                            kPlMenuCopyToFolder, kPlMenuRemoveFromWorkspace, kPlMenuDeleteFiles})
            EXPECT_FALSE(action(menu, id)->isEnabled()) << id;
        for (uint32_t id : {kPlMenuBatchDevelopment, kPlMenuRatingNone, kPlMenuRating1, kPlMenuVersionStack})
            EXPECT_TRUE(action(menu, id)->isEnabled()) << id;
        EXPECT_TRUE(action(menu, kPlMenuVersionStack)->isChecked());
        EXPECT_TRUE(menu.invokeCommand(kPlMenuBatchDevelopment));
        EXPECT_EQ(windowHost.calls, std::vector<std::string>{"batch"});
    }

    // In the preview layout the active pane's menu stands in.
    windowHost.previewLayout = true;
    {
        LfPopupMenu menu;
        ASSERT_TRUE(window->showContextMenu(menu));
        EXPECT_NE(action(menu, 900), nullptr);
        EXPECT_EQ(action(menu, kPlMenuOpenConverter), nullptr);
    }
    setPlBrowserViewHost(previous);
}

TEST_F(BrowserViewManagerTest, TheWindowDrawsTheRubberBandOverTheScreenAndRightClicksOpenTheMenu)
{
    RecordingWindowHost windowHost;
    PlBrowserViewHost* previous = setPlBrowserViewHost(&windowHost);
    const auto records = add({"a.jpg", "b.jpg", "c.jpg"});
    show();
    QWidget frame;
    frame.resize(500, 400);
    frame.show();
    LfBaseUIBase windowHostUi{nullptr, &frame};
    auto* window = dynamic_cast<PlBrowserView*>(manager->getBrowserView().get());
    ASSERT_NE(window, nullptr);
    window->setHostWindow(&windowHostUi);
    window->setBounds(XpRect(0, 0, 500, 400));
    window->updateLayout();
    pump();
    window->updateScrollMetrics(true);
    window->tick();

    const XpSharedPtr<BbUIView> view = manager->getView();
    view->getRubberBand().begin(XpPoint(300, 200));
    view->getRubberBand().update(XpPoint(420, 330));
    ASSERT_TRUE(view->hasRubberBandRect());
    view->setChanged(true);
    window->tick();
    const QImage picture = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    xpSaveTestRender(picture, QStringLiteral("PlBrowserView-rubber-band.png"));
    // The band lies in view coordinates: the window shows it scrolled.
    XpRect band = view->getRubberBand().getRect();
    band.Offset(-window->scrollPosition().x, -window->scrollPosition().y);
    const QRgb blue = qRgb(49, 106, 197);
    EXPECT_EQ(picture.pixel(band.left, band.top + 20), blue);
    EXPECT_EQ(picture.pixel(band.right - 1, band.top + 20), blue);
    EXPECT_EQ(picture.pixel(band.left + 20, band.top), blue);
    EXPECT_EQ(picture.pixel(band.left + 20, band.bottom - 1), blue);
    EXPECT_NE(picture.pixel(band.left + 20, band.top + 20), blue);   // only the outline
    // Outside the band the window shows the screen.
    const auto& p = view->getScreen().getPixmap()->GetPixelRow(10)[480];
    EXPECT_EQ(picture.pixel(480, 10), qRgb(p.red, p.green, p.blue));
    view->getRubberBand().end();

    // A right click on a tile opens the thumbnail menu at the click; on
    // empty space nothing.
    std::vector<std::string> tracked;
    const LfPopupMenu::Tracker old =
        LfPopupMenu::setTracker([&tracked](QMenu& menu, const XpPoint&, QWidget*) -> QAction* {
            tracked.push_back(std::to_string(menu.actions().size()));
            return nullptr;
        });
    const XpRect first = tile(records[0], -1)->getBounds();
    LfMouseMessage right(LF_MSG_RIGHT_DOWN);
    right.x = first.left + 30;
    right.y = first.top + 30;
    right.heldButtons = LF_BUTTON_RIGHT;
    window->dispatchMessage(right);
    ASSERT_EQ(tracked.size(), 1u);
    LfMouseMessage empty(LF_MSG_RIGHT_DOWN);
    empty.x = 490;
    empty.y = 390;
    window->dispatchMessage(empty);
    EXPECT_EQ(tracked.size(), 1u);
    LfPopupMenu::setTracker(old);
    window->setHostWindow(nullptr);
    setPlBrowserViewHost(previous);
}

// The selection kept aside while items are added names items and versions,
// not tiles: an item read anew meanwhile (a new record, new tiles) and a
// view listed afresh get their selection back on the tiles the view holds
// now; an item removed meanwhile and one the filter hides are left out, a
// version the version switch hid comes back as its file's tile, and a tile
// selected since counts as the user's own pick.
TEST_F(BrowserViewManagerTest, TheRememberedSelectionComesBackToTheTilesOfItsItemsNow)
{
    writeVersionedVzk(files, "raw.vzk");
    const auto records = add({"raw.vzk", "b.jpg", "c.jpg", "gone.jpg"});
    stack(records[0]);
    showVersionSetting = true;
    show();
    select({tile(records[0], 2), tile(records[1], -1), tile(records[3], -1)});
    manager->rememberSelection();
    EXPECT_FALSE(manager->selectionAddsToRemembered());

    // b.jpg read anew under its name, gone.jpg removed, and every tile made
    // again: the selected tiles of before are in the view no more.
    const BbContentsKey b = records[1]->getLocation();
    accessor->removeContents(b);
    ASSERT_TRUE(accessor->addContents(b));
    accessor->removeContents(records[3]->getLocation());
    show();
    manager->clearSelection();
    const XpSharedPtr<BbContents> bNow = accessor->findContents(b);
    ASSERT_TRUE(bNow);
    ASSERT_NE(bNow, records[1]);

    manager->restoreRememberedSelection();
    EXPECT_TRUE(manager->isRememberedSelectionEmpty());
    EXPECT_EQ(selectedTiles(), (std::vector<std::string>{"b.jpg -1", "raw.vzk 2"}));
    // Each selected tile is one the view holds and draws selected.
    std::vector<XpSharedPtr<BbUIObjectContents>> selected, all;
    manager->getSelectedTiles(selected);
    manager->getTiles(all, true);
    for (const XpSharedPtr<BbUIObjectContents>& t : selected) {
        EXPECT_TRUE(t->isSelected());
        EXPECT_NE(std::find(all.begin(), all.end(), t), all.end());
    }

    // A pick since it was remembered: c.jpg was not in it.
    manager->rememberSelection();
    EXPECT_FALSE(manager->selectionAddsToRemembered());
    manager->getView()->setObjectSelected(tile(records[2], -1), true, false);
    EXPECT_TRUE(manager->selectionAddsToRemembered());

    // A remembered version hidden by the version switch comes back as the
    // tile standing for its file; a file the rating filter hides now is not
    // selected behind the user's back.
    select({tile(records[0], 2), tile(bNow, -1)});
    manager->rememberSelection();
    manager->clearSelection();
    showVersionSetting = false;
    records[0]->setRating(2);
    manager->setFilterRating3();   // exactly three stars
    layout();
    manager->restoreRememberedSelection();
    EXPECT_EQ(selectedTiles(), std::vector<std::string>{"raw.vzk -1"});
    EXPECT_FALSE(tile(bNow, -1)->isSelected());
}

TEST_F(BrowserViewManagerTest, TheWorkspaceManagerSeesTheBrowserThroughItsInterface)
{
    const std::shared_ptr<PlWorkspaceBrowser> browser = makeWorkspaceBrowser(manager);
    EXPECT_EQ(browser->tileCount(true), 0);
    const auto records = add({"a.jpg", "b.jpg"});
    show();
    EXPECT_EQ(browser->tileCount(true), 2);
    EXPECT_EQ(browser->tileCount(false), 2);

    // The first tile, with the focus.
    browser->selectFirstTile(true);
    BbContentsVector selected;
    browser->getSelectedContents(selected);
    ASSERT_EQ(selected.size(), 1u);
    XpSharedPtr<BbContents> focused;
    int32_t version = 0;
    ASSERT_TRUE(browser->getFocusedItem(&focused, &version));
    EXPECT_EQ(focused, selected.front());
    EXPECT_EQ(version, -1);

    // The selection remembered and brought back.
    browser->rememberSelection();
    EXPECT_FALSE(browser->isRememberedSelectionEmpty());
    manager->clearSelection();
    browser->restoreRememberedSelection();
    EXPECT_TRUE(browser->isRememberedSelectionEmpty());
    selected.clear();
    browser->getSelectedContents(selected);
    EXPECT_EQ(selected.size(), 1u);

    // A gone browser answers nothing.
    const std::shared_ptr<PlWorkspaceBrowser> gone = makeWorkspaceBrowser(XpSharedPtr<BrowserViewManager>());
    EXPECT_EQ(gone->tileCount(true), 0);
    EXPECT_TRUE(gone->isRememberedSelectionEmpty());
    EXPECT_FALSE(gone->getFocusedItem(&focused, &version));
    gone->selectFirstTile(true);
}

TEST_F(BrowserViewManagerTest, TheToolbarControlsShareTheManagersValues)
{
    // The controls' texts come from the framework's tables, as in the program.
    std::filesystem::copy_file(std::string(PELLORA_TEST_FRAMEWORK_RESOURCES) + "/LensTable.xml", resources.Dir() / "LensTable.xml");
    XpRegistry::SetStoreFolder(trash.Path("registry"));
    ASSERT_NE(startFramework(resources.Root()), nullptr);
    const bool ownApplication = LfApplication::instance() == nullptr;
    if (ownApplication) {
        ASSERT_TRUE(LfApplication::create());
    }
    plSetBitmapFolder(XpString::FromUtf8(std::string(PELLORA_TEST_RESOURCES) + "/bitmaps"));
    QWidget frame;
    frame.resize(420, 30);
    frame.show();
    LfBaseUIBase ui{nullptr, &frame};
    auto bar = lfCreate<PlColorPanel>(XpColor(0, 90, 0));
    bar->setHostWindow(&ui);
    bar->setBounds(XpRect(0, 0, 420, 30));

    const auto box = manager->createFilterComboBox();
    const auto counter = manager->createCountDisplay();
    const auto hide = manager->createVersionHideButton();
    const auto showButton = manager->createVersionShowButton();
    box->setBounds(XpRect(0, 2, 170, 25));
    counter->setBounds(XpRect(175, 2, 175 + counter->contentSize().x, 2 + counter->contentSize().y));
    hide->setBounds(XpRect(360, 2, 386, 28));
    showButton->setBounds(XpRect(390, 2, 416, 28));
    for (const XpSharedPtr<LfControl>& control :
         std::initializer_list<XpSharedPtr<LfControl>>{box, counter, hide, showButton})
        bar->addChild(control);
    bar->relayout();
    pump();

    // The filter box and the manager share the configuration's code.
    ASSERT_TRUE(box->isRealized());
    ASSERT_EQ(box->count(), 11);
    findSetting = 8;
    EXPECT_EQ(box->currentIndex(), BrowserFilterComboBox::itemForCode(8));
    box->comboBox()->setCurrentIndex(BrowserFilterComboBox::itemForCode(2));
    emit box->comboBox()->activated(BrowserFilterComboBox::itemForCode(2));
    EXPECT_EQ(findSetting.get(), 2);
    EXPECT_EQ(manager->findMode.get(), 2);
    EXPECT_EQ(box->toolTip(), getLocalizedString(u"ToolTip/Find"));
    findSetting = -1;

    // The counter follows the tiles: with no rating chosen and the versions
    // hidden nothing is filtered out.
    writeVersionedVzk(files, "raw.vzk");
    const auto records = add({"raw.vzk", "a.jpg", "b.jpg"});
    stack(records[0]);
    show();
    EXPECT_EQ(counter->text(), BrowserContentCountDisplay::counterText(3, 3));

    // The version buttons: a two-way switch over "ShowVersion".
    EXPECT_EQ(hide->toolTip(), getLocalizedString(u"ToolTip/VersionHide"));
    EXPECT_EQ(showButton->toolTip(), getLocalizedString(u"ToolTip/VersionShow"));
    EXPECT_FALSE(!hide->image(PlToggleControl::Normal).pixmap);
    EXPECT_FALSE(!showButton->image(PlToggleControl::Normal).pixmap);
    EXPECT_TRUE(hide->toggled.get());
    EXPECT_FALSE(showButton->toggled.get());
    auto click = [](PlToggleControl& button) {
        LfMouseMessage down(LF_MSG_LEFT_DOWN);
        down.button = LF_BUTTON_LEFT;
        down.x = down.y = 5;
        button.setPressedButtons(LF_BUTTON_LEFT);
        button.dispatchMessage(down);
        LfMouseMessage up(LF_MSG_LEFT_UP);
        up.button = LF_BUTTON_LEFT;
        up.x = up.y = 5;
        button.setPressedButtons(0);
        button.dispatchMessage(up);
    };
    click(*showButton);
    EXPECT_TRUE(showVersionSetting.get());
    EXPECT_TRUE(manager->showVersion.get());
    EXPECT_TRUE(showButton->toggled.get());
    EXPECT_FALSE(hide->toggled.get());
    layout();
    EXPECT_EQ(counter->text(), BrowserContentCountDisplay::counterText(5, 5));
    manager->toggleShowVersion();   // the menu's switch moves the buttons too
    EXPECT_TRUE(hide->toggled.get());
    click(*hide);                   // the switch already shows "hidden"
    EXPECT_FALSE(showVersionSetting.get());

    bar->invalidate();
    pump();
    xpSaveTestRender(frame.grab(), QStringLiteral("BrowserViewManager-toolbar-controls.png"));
    bar->removeAllChildren();
    bar->setHostWindow(nullptr);
    plSetBitmapFolder(XpString());
    if (ownApplication)
        LfApplication::destroy();
    stopFramework();
    XpRegistry::SetStoreFolder(XpString());
}

TEST_F(BrowserViewManagerTest, TheServicesStartTheInstalledProgramsWithArgumentLists)
{
    // Stand-ins that write down their arguments, each in brackets.
    for (const char* name : {"bin/converter", "bin/tethra"}) {
        trash.Write(name, "#!/bin/sh\nprintf '%s' \"$#\" > \"$0.out.tmp\"; printf '[%s]' \"$@\" >> \"$0.out.tmp\"; "
                          "mv \"$0.out.tmp\" \"$0.out\"\n");
        ASSERT_EQ(::chmod(trash.Native(name).c_str(), 0755), 0);
    }
    const XpString converter = trash.Path("bin/converter");
    const XpString tethra = trash.Path("bin/tethra");
    setPlInstalledPrograms({[converter] { return converter; }, [tethra] { return tethra; }});
    auto arguments = [this](const std::string& program) {
        const std::string out = trash.Native(program + ".out");
        if (!xpfixtures::Eventually([&] { return ::access(out.c_str(), F_OK) == 0; }))
            return std::string("(not started)");
        const std::string text = trash.Read(program + ".out");
        std::filesystem::remove(out);
        return text;
    };
    services.passOn = true;

    const auto records = add({"one file.jpg", "b.jpg"});
    show();
    select({tile(records[0], -1), tile(records[1], -1)});
    manager->openSelection(kPlOpenConverter);
    // One start, each path one argument as it stands, in the tiles' order.
    std::vector<XpSharedPtr<BbUIObjectContents>> order;
    manager->getSelectedTiles(order);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(arguments("bin/converter"), "2[" + order[0]->getContents()->getPath().ToUtf8() + "][" +
                                              order[1]->getContents()->getPath().ToUtf8() + "]");
    select({tile(records[0], -1)});
    manager->openSelection(kPlOpenConverter);
    EXPECT_EQ(arguments("bin/converter"), "1[" + files.Path("one file.jpg").ToUtf8() + "]");
    manager->clearSelection();
    manager->openSelection(kPlOpenTethra);
    EXPECT_EQ(arguments("bin/tethra"), "0[]");
    EXPECT_TRUE(boxes.shown.empty());

    // A program that cannot start is reported.
    const XpString missing = trash.Path("bin/missing");
    setPlInstalledPrograms({[missing] { return missing; }, [missing] { return missing; }});
    manager->openSelection(kPlOpenTethra);
    EXPECT_EQ(boxes.shown.size(), 1u);
    setPlInstalledPrograms({});
    services.passOn = false;
}

TEST_F(BrowserViewManagerTest, TheWindowsHostReadsTheSettings)
{
    PlBrowserViewHost host(&configuration);
    configuration.hasSelection() = true;
    configuration.selectionAllRaw() = true;
    configuration.selectionAllHaveVersions() = false;
    configuration.selectionRotatable() = true;
    configuration.selectionAnyRaw() = true;
    findSetting = 3;
    const PlSelectionState state = host.selectionState();
    EXPECT_TRUE(state.hasSelection);
    EXPECT_TRUE(state.allRaw);
    EXPECT_FALSE(state.allHaveVersions);
    EXPECT_TRUE(state.rotatable);
    EXPECT_TRUE(state.anyRaw);
    EXPECT_EQ(host.findMode(), 3);
    EXPECT_FALSE(host.isShowVersion());
    EXPECT_FALSE(host.isPreviewLayout());

    PlBrowserViewHost* previous = setPlBrowserViewHost(&host);
    auto* window = dynamic_cast<PlBrowserView*>(manager->getBrowserView().get());
    ASSERT_NE(window, nullptr);
    {
        LfPopupMenu menu;
        ASSERT_TRUE(window->showContextMenu(menu));
        EXPECT_TRUE(action(menu, kPlMenuOpenConverter)->isEnabled());
        EXPECT_FALSE(action(menu, kPlMenuAddSettings)->isEnabled());
        EXPECT_TRUE(action(menu, kPlMenuFind0 + 3)->isChecked());
    }
    // The version switch of the settings rests the file commands.
    manager->toggleShowVersion();
    EXPECT_TRUE(host.isShowVersion());
    {
        LfPopupMenu menu;
        ASSERT_TRUE(window->showContextMenu(menu));
        EXPECT_FALSE(action(menu, kPlMenuOpenConverter)->isEnabled());
        EXPECT_TRUE(action(menu, kPlMenuVersionStack)->isChecked());
    }
    // In the preview layout the panes' menu stands in; without a preview
    // view manager there is none.
    layoutSetting = true;
    EXPECT_TRUE(host.isPreviewLayout());
    LfPopupMenu menu;
    EXPECT_FALSE(window->showContextMenu(menu));
    setPlBrowserViewHost(previous);
}

TEST_F(BrowserViewManagerTest, AnImportedFolderShowsItsTilesInTheWindowAndAMarkPressRatesTheFile)
{
    files.WriteBytes("shoot/photo.jpg", browsertest::jpegOf(96, 64, 30, 160, 40));
    ASSERT_TRUE(browsertest::writeTiff(files.Path("shoot/scan.tif"), 96, 64));
    writeVersionedVzk(files, "shoot/raw.vzk", 1, 0);
    std::vector<XpString> refused;
    ASSERT_TRUE(accessor->importFiles(files.Path("shoot"), false, &refused));
    EXPECT_TRUE(refused.empty());
    auto records = [this] {
        BbContentsVector out;
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        manager->getTiles(tiles, true);
        for (const XpSharedPtr<BbUIObjectContents>& t : tiles)
            if (std::find(out.begin(), out.end(), t->getContents()) == out.end())
                out.push_back(t->getContents());
        return out;
    };
    auto named = [&](const char* name) {
        for (const XpSharedPtr<BbContents>& contents : records())
            if (nameOf(contents->getPath()) == name)
                return contents;
        return XpSharedPtr<BbContents>();
    };
    ASSERT_TRUE(waitUntil([&] { return records().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return named("raw.vzk") && BrowserViewManager::hasVersionData(*named("raw.vzk")); }));
    const XpSharedPtr<BbContents> raw = named("raw.vzk");
    const int32_t versions = raw->getVersionCount();
    ASSERT_GE(versions, 2);

    QWidget frame;
    frame.resize(700, 500);
    frame.show();
    LfBaseUIBase ui{nullptr, &frame};
    auto* window = dynamic_cast<PlBrowserView*>(manager->getBrowserView().get());
    ASSERT_NE(window, nullptr);
    window->setHostWindow(&ui);
    window->setBounds(XpRect(0, 0, 700, 500));
    window->updateLayout();
    pump();
    window->updateScrollMetrics(true);
    const XpSharedPtr<BbUIView> view = manager->getView();
    // The window's timer draws; the worker reads the thumbnails meanwhile.
    ASSERT_TRUE(waitUntil([&] {
        window->tick();
        view->getStyle()->requestVisiblePixmaps();
        bool all = true;
        for (const XpSharedPtr<BbContents>& contents : records())
            all = all && contents->getThumbnail(-1);
        return all;
    }));
    auto grab = [&] {
        view->setChanged(true);
        window->tick();
        pump();
        return frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto near = [](QRgb a, uint8_t r, uint8_t g, uint8_t b) {
        return std::abs(qRed(a) - r) + std::abs(qGreen(a) - g) + std::abs(qBlue(a) - b) <= 30;
    };
    // Where a tile lies in the window.
    auto onScreen = [&](const XpSharedPtr<BbUIObject>& t) {
        XpRect bounds = t->getPreviousBounds();
        bounds.Offset(-window->scrollPosition().x, -window->scrollPosition().y);
        return bounds;
    };
    // Whether the picture shows the record's thumbnail inside its tile: the
    // colour at the middle of the thumbnail is painted there.
    auto showsThumbnail = [&](const QImage& picture, const XpSharedPtr<BbContents>& contents) {
        const auto* thumbnail = dynamic_cast<const XpPixmapBgra*>(contents->getThumbnail(-1).get());
        const XpSharedPtr<BbUIObject> t = tile(contents, -1);
        if (!thumbnail || !t)
            return false;
        const uint8_t* middle = thumbnail->GetData() +
                                static_cast<ptrdiff_t>(thumbnail->GetHeight() / 2) * thumbnail->GetStride() +
                                4 * (thumbnail->GetWidth() / 2);
        const XpRect bounds = onScreen(t);
        for (int32_t y = std::max(0, bounds.top); y < std::min(picture.height(), bounds.bottom); ++y)
            for (int32_t x = std::max(0, bounds.left); x < std::min(picture.width(), bounds.right); ++x)
                if (near(picture.pixel(x, y), middle[2], middle[1], middle[0]))
                    return true;
        return false;
    };

    // A thumbnail read is drawn once the view has its scaled picture, which
    // a loaded machine may give a few frames later.
    QImage shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = grab();
        for (const XpSharedPtr<BbContents>& contents : records())
            if (!showsThumbnail(shown, contents))
                return false;
        return true;
    }));
    xpSaveTestRender(shown, QStringLiteral("PlBrowserView-end-to-end.png"));
    EXPECT_EQ(manager->shownCount.get(), 3);
    for (const XpSharedPtr<BbContents>& contents : records())
        EXPECT_TRUE(showsThumbnail(shown, contents)) << nameOf(contents->getPath());
    bool green = false, blue = false;
    for (const char* name : {"photo.jpg", "scan.tif"}) {
        const XpRect bounds = onScreen(tile(named(name), -1));
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x) {
                green = green || near(shown.pixel(x, y), 30, 160, 40);
                blue = blue || near(shown.pixel(x, y), 20, 40, 230);
            }
    }
    EXPECT_TRUE(green);
    EXPECT_TRUE(blue);

    // The version tiles come with the switch, and go with it.
    showVersionSetting = true;
    ASSERT_TRUE(waitUntil([&] {
        window->tick();
        return manager->shownCount.get() == 2 + versions;
    }));
    const QImage stacked = grab();
    xpSaveTestRender(stacked, QStringLiteral("PlBrowserView-end-to-end-versions.png"));
    for (int32_t v = 0; v < versions; ++v) {
        const XpSharedPtr<BbUIObject> t = tile(raw, v);
        ASSERT_NE(t, nullptr) << v;
        EXPECT_TRUE(t->isVisible()) << v;
    }
    showVersionSetting = false;
    ASSERT_TRUE(waitUntil([&] {
        window->tick();
        return manager->shownCount.get() == 3;
    }));

    // A press on the third mark of the RAW file's rating row rates it three
    // stars, in the file and on the tile.
    const QImage before = grab();
    const XpRect rawTile = onScreen(tile(raw, -1));
    const XpPoint third(rawTile.left + 4 + 14 * 2 + 5, rawTile.bottom + 36);
    const XpPoint fourth(rawTile.left + 4 + 14 * 3 + 5, rawTile.bottom + 36);
    ASSERT_LT(third.y + 6, 500);
    auto patch = [](const QImage& picture, const XpPoint& at) { return picture.copy(at.x - 5, at.y - 5, 11, 11); };
    EXPECT_EQ(patch(before, third), patch(before, fourth));   // unrated: all marks alike
    LfMouseMessage down(LF_MSG_LEFT_DOWN);
    down.x = third.x;
    down.y = third.y;
    down.heldButtons = LF_BUTTON_LEFT;
    down.clickCount = 1;
    window->dispatchMessage(down);
    LfMouseMessage up(LF_MSG_LEFT_UP);
    up.x = third.x;
    up.y = third.y;
    window->dispatchMessage(up);
    EXPECT_EQ(raw->getRating(), 2);
    const XpSharedPtr<XpImageIo> reader = xpCreateImageIoForFile(raw->getPath());
    ASSERT_NE(reader, nullptr);
    uint32_t stored = 0;
    EXPECT_EQ(reader->ReadRating(raw->getPath(), stored), XP_OK);
    EXPECT_EQ(stored, 3u);
    const QImage rated = grab();
    xpSaveTestRender(rated, QStringLiteral("PlBrowserView-end-to-end-rated.png"));
    EXPECT_NE(patch(rated, third), patch(rated, fourth));
    EXPECT_EQ(patch(rated, fourth), patch(before, fourth));
    window->setHostWindow(nullptr);
}

TEST_F(BrowserViewManagerTest, AnotherWorkspaceStartsSortedByTheShootingDate)
{
    XpRegistry::SetStoreFolder(trash.Path("registry"));
    const XpSharedPtr<WorkspaceManager> workspace = WorkspaceManager::createInstance(trash.Path("ws/config.xml"));
    {
        const XpSharedPtr<BrowserViewManager> browser = lfCreate<BrowserViewManager>();
        browser->bind(panes, &services, BrowserViewSettings::of(workspace->getConfiguration()));
        workspace->getConfiguration().sortMode() = 3;
        EXPECT_EQ(browser->getView()->getStyle()->getSortKey(), (BbSortKey{kPlSortRating, 0}));
        EXPECT_TRUE(workspace->newWorkspace());
        EXPECT_EQ(browser->getView()->getStyle()->getSortKey(), (BbSortKey{kPlSortShootingDate, 1}));
    }
    // The browser gone, the workspace changes without it.
    EXPECT_TRUE(workspace->newWorkspace());
    WorkspaceManager::destroyInstance();
    XpRegistry::SetStoreFolder(XpString());
}

namespace {

// How many pixels of the screen, within the rectangle, lie near the colour.
int pixelsNear(const XpPixmapBgrBitmap& screen, const XpRect& within, int red, int green, int blue)
{
    int near = 0;
    for (int32_t y = std::max(0, within.top); y < std::min(screen.GetHeight(), within.bottom); ++y)
        for (int32_t x = std::max(0, within.left); x < std::min(screen.GetWidth(), within.right); ++x) {
            const auto& p = screen.GetPixelRow(y)[x];
            near += std::abs(p.red - red) + std::abs(p.green - green) + std::abs(p.blue - blue) <= 60 ? 1 : 0;
        }
    return near;
}

} // namespace

// The browser the program shows, on a real folder: its files imported and
// painted; one deleted with the browser's Delete goes to the trash and its
// tile leaves the painted screen; one renamed on disk comes back under its
// new name when the folder is added again, and the workspace read again
// keeps the item of the old name too, marked as missing (its file may come
// back; only the user removes an item).
TEST_F(BrowserViewManagerTest, DeletedAndRenamedFilesLeaveAndComeBackOnThePaintedScreen)
{
    struct Colour {
        const char* name;
        uint8_t red, green, blue;
    };
    const Colour colours[] = {{"red.jpg", 220, 30, 30}, {"green.jpg", 30, 200, 40}, {"blue.jpg", 30, 40, 220}};
    for (const Colour& c : colours)
        files.WriteBytes(std::string("trip/") + c.name, browsertest::jpegOf(96, 64, c.red, c.green, c.blue));
    // The program's workspace, the owner of what the browser shows.
    PLWorkspace workspace;
    std::vector<XpString> refused;
    ASSERT_TRUE(accessor->importFiles(files.Path("trip"), false, &refused));
    EXPECT_TRUE(refused.empty());

    auto shownTiles = [this] {
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        manager->getTiles(tiles, true);
        return tiles;
    };
    auto names = [&] {
        std::vector<std::string> out;
        for (const XpSharedPtr<BbUIObjectContents>& t : shownTiles())
            out.push_back(nameOf(t->getContents()->getPath()));
        std::sort(out.begin(), out.end());
        return out;
    };
    // Lays out, lets the worker read every shown tile's picture, paints.
    auto paint = [&]() -> const XpPixmapBgrBitmap& {
        const XpSharedPtr<BbUIView> view = manager->getView();
        EXPECT_TRUE(waitUntil([&] {
            layout();
            bool all = true;
            for (const XpSharedPtr<BbUIObjectContents>& t : shownTiles())
                all = all && t->getContents()->getThumbnail(-1);
            if (!all)
                view->getStyle()->requestVisiblePixmaps();
            return all;
        }));
        layout();
        EXPECT_EQ(view->recreateScreen(1000, 700), XP_OK);
        view->getStyle()->draw(view->getScreen());
        return *view->getScreen().getPixmap();
    };
    auto boundsOf = [&](const std::string& name) {
        for (const XpSharedPtr<BbUIObjectContents>& t : shownTiles())
            if (nameOf(t->getContents()->getPath()) == name)
                return t->getPreviousBounds();
        return XpRect();
    };
    const XpRect everywhere(0, 0, 1000, 700);

    ASSERT_TRUE(waitUntil([&] { return names() == std::vector<std::string>{"blue.jpg", "green.jpg", "red.jpg"}; }));
    {
        const XpPixmapBgrBitmap& screen = paint();
        for (const Colour& c : colours) {
            SCOPED_TRACE(c.name);
            const XpRect tile = boundsOf(c.name);
            ASSERT_FALSE(tile.IsEmpty());
            EXPECT_GT(pixelsNear(screen, tile, c.red, c.green, c.blue), 400);
        }
    }

    // Delete, answered Yes: into the trash, out of the workspace and off the
    // screen; the others stay painted.
    select({tile(accessor->findContents(PlDatabaseAccessor::makeKey(files.Path("trip/green.jpg"))), -1)});
    boxes.answer = 4;
    manager->removeSelection(true);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(files.Dir() / "trip/green.jpg"));
    EXPECT_TRUE(std::filesystem::exists(trash.Dir() / "data/Trash/files/green.jpg"));
    EXPECT_FALSE(inWorkspace("trip/green.jpg"));
    ASSERT_TRUE(waitUntil([&] {
        layout();
        return names() == std::vector<std::string>{"blue.jpg", "red.jpg"};
    })) << ::testing::PrintToString(names());
    {
        const XpPixmapBgrBitmap& screen = paint();
        EXPECT_EQ(pixelsNear(screen, everywhere, 30, 200, 40), 0);
        EXPECT_GT(pixelsNear(screen, boundsOf("red.jpg"), 220, 30, 30), 400);
        EXPECT_GT(pixelsNear(screen, boundsOf("blue.jpg"), 30, 40, 220), 400);
    }

    // Renamed on disk: the folder added again brings the new name, painted
    // with its picture.
    std::filesystem::rename(files.Dir() / "trip/blue.jpg", files.Dir() / "trip/sky.jpg");
    ASSERT_TRUE(accessor->importFiles(files.Path("trip"), false, &refused));
    ASSERT_TRUE(waitUntil([&] {
        layout();
        const std::vector<std::string> shown = names();
        return std::find(shown.begin(), shown.end(), "sky.jpg") != shown.end();
    }));
    {
        const XpPixmapBgrBitmap& screen = paint();
        const XpRect sky = boundsOf("sky.jpg");
        ASSERT_FALSE(sky.IsEmpty());
        EXPECT_GT(pixelsNear(screen, sky, 30, 40, 220), 400);
        if (std::getenv("XP_RENDER_DIR")) {
            QImage image(screen.GetWidth(), screen.GetHeight(), QImage::Format_RGB888);
            for (int32_t y = 0; y < screen.GetHeight(); ++y)
                for (int32_t x = 0; x < screen.GetWidth(); ++x) {
                    const auto& p = screen.GetPixelRow(y)[x];
                    image.setPixel(x, y, qRgb(p.red, p.green, p.blue));
                }
            xpSaveTestRender(image, QStringLiteral("pellora-browser-renamed.png"));
        }
    }

    // The workspace saved and read again keeps the item whose file is
    // away, with the mark of a missing file.
    const XpString saved = files.Path("trip.PLW");
    ASSERT_TRUE(workspace.save(saved, false));
    workspace.clear();
    ASSERT_TRUE(workspace.load(saved));
    EXPECT_TRUE(inWorkspace("trip/blue.jpg"));
    EXPECT_EQ(workspace.unreachableItems(), std::vector<XpString>{files.Path("trip/blue.jpg")});
    EXPECT_TRUE(inWorkspace("trip/sky.jpg"));
    EXPECT_TRUE(inWorkspace("trip/red.jpg"));
    manager->getBrowser()->reload();
    ASSERT_TRUE(waitUntil([&] {
        layout();
        return names() == std::vector<std::string>{"blue.jpg", "red.jpg", "sky.jpg"};
    })) << ::testing::PrintToString(names());
    EXPECT_TRUE(waitUntil([&] {
        const XpSharedPtr<BbContents> away = accessor->findContents(PlDatabaseAccessor::makeKey(files.Path("trip/blue.jpg")));
        return away && away->getVersionState(-1) == bbVersionMissing;
    }));
}

} // namespace browser_view_manager_test
