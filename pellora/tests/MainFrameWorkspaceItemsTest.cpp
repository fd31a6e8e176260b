// pellora's main window and the items of its workspace: only the user takes
// an item out (a save notice of the converter for a file that is away, empty
// or back keeps it, with its rating, in the window and in the saved file),
// one file is one item however it is reached (links, "..", a folder given
// again under another name), a killed save's temporary is swept when the
// workspace is opened, and a save that cannot write says why.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAction>
#include <QCoreApplication>

#include "MainFrameFixture.h"
#include "XpTestModal.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpPipeMessage.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/XfApplication.h"
#include "fixtures/raw/RawFileWriter.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/app/MainFrame.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/app/RootPanel.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/workspace/PlWorkspaceFormat.h"
#include "pellora/workspace/WorkspaceManager.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_workspace_items_test {

using namespace pellora;
using browser::BbContents;

namespace {

namespace fs = std::filesystem;

class MainFrameWorkspaceItemsTest : public pellora_test::MainFrameFixture {
protected:
    MainFrameWorkspaceItemsTest()
    {
        // Sub-folders are taken; a file "to open" keeps the start-up chooser
        // away.
        boxes.answer = 4;
        pendingOpenList() = {XpString(u"pending")};
    }

    XpString raw(const std::string& name, xpfixtures::RawFormat format)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : 1;
        options.width = 96;
        options.height = 64;
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(file.error.empty()) << file.error;
        return WriteBytes(name, file.bytes);
    }

    static XpSharedPtr<BbContents> recordOf(MainFrame& frame, const XpString& path)
    {
        PlDatabaseAccessor* accessor = frame.workspaceManager().getWorkspace().getDatabaseAccessor();
        return accessor ? accessor->findContents(PlDatabaseAccessor::makeKey(path)) : XpSharedPtr<BbContents>();
    }

    static bool marked(MainFrame& frame, const XpString& path)
    {
        const XpSharedPtr<browser::BbUIObjectContents> tile = tileOf(frame, path);
        return tile && tile->getContents()->getVersionState(-1) == browser::bbVersionMissing;
    }

    // The items' paths, sorted.
    static std::vector<std::string> itemPaths(MainFrame& frame)
    {
        std::vector<std::string> paths;
        PlDatabaseAccessor* accessor = frame.workspaceManager().getWorkspace().getDatabaseAccessor();
        const XpSharedPtr<browser::BbContentsVector> all = accessor->getAllContents();
        for (const XpSharedPtr<BbContents>& contents : *all)
            paths.push_back(contents->getPath().ToUtf8());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The workspace file as pellora reads it.
    PlWorkspaceFileData readWorkspace(const std::string& name)
    {
        const std::string bytes = Read(name);
        PlwMemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        PlWorkspaceFileData data;
        EXPECT_TRUE(plwReadWorkspace(source, data)) << name;
        return data;
    }

    void saveAsThroughTheMenu(MainFrame& frame, const XpString& path)
    {
        frame.workspaceManager().setSaveAsChooser([path] { return path; });
        frame.window().commandAction(203)->trigger();
        settleEvents();
        ASSERT_TRUE(frame.workspaceManager().getWorkspace().hasOwnPath());
    }

    // The program's main window, active, takes the program's shortcuts.
    void activate(MainFrame& frame)
    {
        m_app.setMainFrame(&frame.window());
        frame.window().activateWindow();
        ASSERT_TRUE(waitFor([&] { return frame.window().isActiveWindow(); }));
    }

    // The window active and the rating filter's box with the keyboard
    // focus, as after a click into it.
    // The activation may still move after the main window took it (a window
    // that went hands it on in the window system's own time): the click
    // brings it back, as a user's would.
    void focusTheFilterBox(MainFrame& frame)
    {
        activate(frame);
        QWidget* box = frame.rootPanel().parts().filterCombo->window();
        ASSERT_TRUE(waitFor([&] {
            if (!frame.window().isActiveWindow())
                frame.window().activateWindow();
            if (QApplication::focusWidget() != box)
                box->setFocus(Qt::MouseFocusReason);
            return QApplication::focusWidget() == box;
        })) << "the keys are with "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no window");
    }

    // Ctrl+S as the user types it; true when it wrote the file anew (a save
    // puts a new file in the old one's place).
    bool saveByKey(const std::string& name)
    {
        XpFileIdentity before;
        XpFileOperation::GetFileIdentity(Path(name), &before);
        typeKey(Qt::Key_S, Qt::ControlModifier);
        settleEvents();
        XpFileIdentity after;
        return XpFileOperation::GetFileIdentity(Path(name), &after) && after.node != before.node;
    }

    // The boxes shown but the question about sub-folders.
    std::vector<std::string> told() const
    {
        std::vector<std::string> texts;
        const std::string question = browser::getBrowserString(u"Messages/Contents/FoundSubFolder").ToUtf8();
        for (const std::string& text : boxes.shown)
            if (question.empty() || text != question)
                texts.push_back(text);
        return texts;
    }
};

} // namespace

// The converter sends its notice after each save of a file; the workspace
// holds that file while it is moved away, while it is empty and once it is
// back: the item, its rating and the count stay, its tile marked missing
// while the file cannot be read and showing its picture once it can, and
// Ctrl+S writes the item each time. Nothing is said.
TEST_F(MainFrameWorkspaceItemsTest, AnItemOutlivesASaveNoticeForAFileAway)
{
    const XpString kept = raw("shoot/m1.qmt", xpfixtures::RawFormat::Qmt);
    const XpString saved = raw("shoot/more/m2.qmt", xpfixtures::RawFormat::Qmt);
    auto frame = frameWithImported({kept, saved});
    frame->window().commandAction(311)->trigger();
    settle(*frame);

    // Four stars for the file the converter saves, through the menu.
    clickFile(*frame, saved);
    frame->updateMenuDisplay();
    frame->window().commandAction(404)->trigger();
    settleEvents();
    ASSERT_EQ(recordOf(*frame, saved)->getRating(), 3);
    saveAsThroughTheMenu(*frame, Path("notices.PLW"));
    const std::string bytes = Read("shoot/more/m2.qmt");
    boxes.shown.clear();

    activate(*frame);
    const std::string socket = Native("pellora.sock");
    ASSERT_TRUE(frame->startPipeServer(socket));
    const BrowserViewManager& browser = frame->browserViewManager();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool readable;
    };
    const Step steps[] = {
        {"moved away", [&] { fs::rename(Native("shoot/more"), Native("shoot/more-away")); }, false},
        {"back", [&] { fs::rename(Native("shoot/more-away"), Native("shoot/more")); }, true},
        {"emptied", [&] { Write("shoot/more/m2.qmt", ""); }, false},
        {"written again", [&] { Write("shoot/more/m2.qmt", bytes); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // As the converter sends it after a save: the path, command 2,
        // version -1.
        const XpString notice = encodePipeMessage(PipeMessage{saved, 2, -1});
        ASSERT_NE(notice.ToUtf8().find("m2.qmt?Command=2&Version=-1"), std::string::npos) << notice.ToUtf8();
        ASSERT_TRUE(sendPipeMessages(socket, {notice}));
        EXPECT_TRUE(waitFor([&] {
            return tileOf(*frame, saved) && marked(*frame, saved) == !step.readable &&
                   (!step.readable || frame->allThumbnailsRead({saved}));
        }));
        EXPECT_EQ(fileCount(*frame), 2);
        EXPECT_TRUE(waitFor([&] { return browser.totalCount.get() == 2; })) << browser.totalCount.get();
        ASSERT_TRUE(recordOf(*frame, saved));
        EXPECT_EQ(recordOf(*frame, saved)->getRating(), 3);

        // Ctrl+S writes both items, the one away with its rating too.
        EXPECT_TRUE(saveByKey("notices.PLW"));
        const PlWorkspaceFileData data = readWorkspace("notices.PLW");
        ASSERT_EQ(data.items.size(), 2u);
        const auto item = std::find_if(data.items.begin(), data.items.end(),
                                       [&](const PlWorkspaceItemData& i) { return i.path == saved; });
        ASSERT_NE(item, data.items.end());
        EXPECT_EQ(item->rating, 3);
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    }
    frame->stopPipeServer();
}

// One file, one item: a folder given again through a link, a file named
// through links and "..", the same path twice in one import, a save notice
// and an open request under another path, and a loop of links all find the
// item the file has; a new file keeps the path the user chose; a refused
// file is named once.
TEST_F(MainFrameWorkspaceItemsTest, AFileReachedThroughALinkIsImportedOnce)
{
    const XpString a = raw("loop/a.vzk", xpfixtures::RawFormat::Vzk);
    const XpString b = jpeg("loop/sub/b.jpg", 40);
    jpeg("other/c.jpg", 200);
    fs::create_directory_symlink("..", Native("loop/up"));
    fs::create_directory_symlink("..", Native("loop/sub/up"));
    fs::create_directory_symlink("../sub", Native("loop/sub/again"));
    auto frame = makeFrame();
    frame->window().resize(1100, 760);
    frame->window().show();
    frame->window().commandAction(311)->trigger();
    settleEvents();
    const BrowserViewManager& browser = frame->browserViewManager();
    auto holds = [&](const std::vector<std::string>& paths) {
        return waitFor([&] {
            return itemPaths(*frame) == paths && fileCount(*frame) == int32_t(paths.size()) &&
                   browser.totalCount.get() == int32_t(paths.size());
        });
    };
    const std::vector<std::string> two = {a.ToUtf8(), b.ToUtf8()};

    addFolder(*frame, Path("loop"));
    ASSERT_TRUE(holds(two)) << ::testing::PrintToString(itemPaths(*frame));
    EXPECT_TRUE(told().empty()) << told().front();

    struct Case {
        const char* what;
        std::function<void()> import;
    };
    const Case cases[] = {
        {"the folder through a link back to it", [&] { addFolder(*frame, Path("loop/sub/up")); }},
        {"a folder whose links lead round", [&] { addFolder(*frame, Path("loop/sub/again")); }},
        {"the files through links and \"..\"",
         [&] { addFiles(*frame, {Path("loop/up/loop/a.vzk"), Path("loop/sub/../a.vzk"), Path("loop/sub/up/sub/b.jpg")}); }},
        {"the same path twice", [&] { addFiles(*frame, {b, b}); }},
        {"an open request of a second start",
         [&] { frame->pipeDispatcher()->dispatchPipeMessages({encodePipeMessage(PipeMessage{Path("loop/up/loop/sub/b.jpg"), 1, 1})}); }},
        {"a save notice under another path",
         [&] { frame->pipeDispatcher()->dispatchPipeMessages({encodePipeMessage(PipeMessage{Path("loop/sub/up/a.vzk"), 2, -1})}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        c.import();
        settle(*frame);
        EXPECT_TRUE(holds(two)) << ::testing::PrintToString(itemPaths(*frame));
        EXPECT_TRUE(told().empty()) << told().front();
    }
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead({a, b}); }));

    // A new file reached through a link keeps the path the user chose.
    const XpString c = Path("loop/up/other/c.jpg");
    addFiles(*frame, {c, Path("other/c.jpg")});
    EXPECT_TRUE(holds({a.ToUtf8(), b.ToUtf8(), c.ToUtf8()})) << ::testing::PrintToString(itemPaths(*frame));

    // A file pellora does not read, named two ways: one warning, one name.
    Write("loop/notes.txt", "not a picture");
    boxes.shown.clear();
    addFiles(*frame, {Path("loop/notes.txt"), Path("loop/sub/up/notes.txt")});
    ASSERT_EQ(told().size(), 1u);
    XpString once;
    once.Format(browser::getBrowserString(u"Warnings/Contents/ImportUnknownFile1").GetString(), u"notes.txt");
    EXPECT_EQ(told()[0], once.ToUtf8());
}

// A save that was killed left its hidden temporary beside the workspace:
// opening the workspace through File > Open sweeps it; a running save's
// temporary and the temporaries of other files stay (in a folder of
// workspaces, apart from the pictures, whose own folders are swept when
// they are opened).
TEST_F(MainFrameWorkspaceItemsTest, OpeningAWorkspaceSweepsItsKilledSave)
{
    const XpString picture = jpeg("shots/a.jpg", 120);
    auto frame = frameWithImported({picture});
    fs::create_directories(Native("works"));
    saveAsThroughTheMenu(*frame, Path("works/work.PLW"));
    XpFileReplacement running;
    ASSERT_EQ(running.Begin(Path("works/other.PLW"), u".PLW"), XP_OK);
    const std::string runningName = fs::path(running.TemporaryPath().ToUtf8()).filename().string();
    Write("works/.vize-writing-7.PLW", std::string(153 * 1024, '\0'));
    Write("works/.vize-writing-8.VZK", "a picture's, left by the converter");

    PlWorkspaceChoosers choosers;
    choosers.openWorkspace = [this] { return Path("works/work.PLW"); };
    frame->workspaceManager().setChoosers(choosers);
    boxes.answer = 8;
    frame->window().commandAction(201)->trigger();
    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 1; }));
    EXPECT_FALSE(fs::exists(Native("works/.vize-writing-7.PLW")));
    EXPECT_TRUE(fs::exists(Native("works/.vize-writing-8.VZK")));
    EXPECT_TRUE(fs::exists(Native("works/" + runningName)));
    running.Abandon();
}

// A workspace reopened from the start-up chooser's list, on a screen smaller
// than the window it was saved with: the rating filter changed in its box
// and back changes nothing, neither the picture its pane shows (hidden by
// the filter for the while or not) nor the workspace, so Ctrl+N asks
// nothing.
TEST_F(MainFrameWorkspaceItemsTest, TheFilterChangedAndBackChangesNothing)
{
    const std::vector<XpString> pictures = {jpeg("shots/a.jpg", 60), jpeg("shots/b.jpg", 200)};
    fs::create_directories(Native("works"));
    {
        // The picture the pane shows has three stars.
        auto first = frameWithImported(pictures);
        recordOf(*first, pictures[0])->setRating(3);
        saveAsThroughTheMenu(*first, Path("works/work.PLW"));
    }

    // The next start's chooser: the workspace it lists first, opened.
    pendingOpenList().clear();
    auto frame = makeFrame([](MainFrame& next) {
        xptest::whenModal([](QWidget& modal) {
            qobject_cast<QPushButton*>(uiFindControl(&modal, DlgOperationSelect::kIdHistoryOpen))->click();
        });
        next.workspaceManager().OnOperationSelect();
    });
    frame->window().resize(1100, 760);
    frame->window().show();
    ASSERT_TRUE(waitFor([&] { return choosers == 1 && fileCount(*frame) == 2 && frame->allThumbnailsRead(pictures); }));
    settleEvents();
    ASSERT_EQ(frame->workspaceManager().getWorkspace().getPath(), Path("works/work.PLW"));
    // The pane comes to its picture once the workspace is read, on its own
    // time.
    PreviewKey shown;
    ASSERT_TRUE(waitFor([&] { return !(shown = frame->previewViewManager().getPane(0)->getKey()).isEmpty(); }));
    settle(*frame);

    // The filter stepped down in its box and back up, typed: one step
    // (one star or more) keeps the picture, four (four stars or more) hide
    // it for the while.
    focusTheFilterBox(*frame);
    if (HasFatalFailure())
        return;
    LfConfiguration& c = frame->configuration();
    const struct {
        int steps;
        int32_t mode;
    } rounds[] = {{1, 6}, {4, 9}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.steps);
        for (int i = 0; i < round.steps; ++i)
            typeKey(Qt::Key_Down);
        settle(*frame);
        ASSERT_EQ(c.findMode().get(), round.mode);
        for (int i = 0; i < round.steps; ++i)
            typeKey(Qt::Key_Up);
        settle(*frame);
        ASSERT_EQ(c.findMode().get(), -1);
        EXPECT_EQ(frame->previewViewManager().getPane(0)->getKey(), shown) << "the pane shows its picture again";
    }

    boxes.shown.clear();
    boxes.answer = 8;
    xptest::whenModal([](QWidget& modal) {
        if (auto* chooser = dynamic_cast<DlgOperationSelect*>(&modal))
            chooser->endDialog(-1);
    });
    typeKey(Qt::Key_N, Qt::ControlModifier);
    settleEvents();
    EXPECT_TRUE(told().empty()) << told().front();
}

// The rating filter hides the picture a pane shows, which empties the pane;
// changed back, it shows the picture there again.
TEST_F(MainFrameWorkspaceItemsTest, APaneHiddenByTheFilterShowsItsPictureAgain)
{
    const std::vector<XpString> pictures = {jpeg("shots/a.jpg", 60), jpeg("shots/b.jpg", 200)};
    auto frame = frameWithImported(pictures);
    settle(*frame);
    PreviewKey shown;
    ASSERT_TRUE(waitFor([&] { return !(shown = frame->previewViewManager().getPane(0)->getKey()).isEmpty(); }));
    focusTheFilterBox(*frame);
    if (HasFatalFailure())
        return;
    typeKey(Qt::Key_Down);
    settle(*frame);
    ASSERT_EQ(frame->configuration().findMode().get(), 6);
    EXPECT_TRUE(frame->previewViewManager().getPane(0)->getKey().isEmpty());
    typeKey(Qt::Key_Up);
    settle(*frame);
    ASSERT_EQ(frame->configuration().findMode().get(), -1);
    EXPECT_EQ(frame->previewViewManager().getPane(0)->getKey(), shown);
}

// A shoot folder copied whole, its workspace with it, as a backup: the copy
// opened names the copied pictures, and leaving it (File > New) asks
// nothing, as nothing was changed.
TEST_F(MainFrameWorkspaceItemsTest, ACopiedShootFolderOpensUnchanged)
{
    const std::vector<XpString> pictures = {raw("shoot/a.VZK", xpfixtures::RawFormat::Vzk),
                                            raw("shoot/b.QM2", xpfixtures::RawFormat::Qm2), jpeg("shoot/c.jpg", 60)};
    {
        auto first = frameWithImported(pictures);
        saveAsThroughTheMenu(*first, Path("shoot/work.PLW"));
    }
    fs::copy(Native("shoot"), Native("backup"), fs::copy_options::recursive);

    auto frame = makeFrame();
    frame->window().resize(1100, 760);
    frame->window().show();
    PlWorkspaceChoosers choosers;
    choosers.openWorkspace = [this] { return Path("backup/work.PLW"); };
    frame->workspaceManager().setChoosers(choosers);
    frame->window().commandAction(201)->trigger();
    const std::vector<XpString> copies = {Path("backup/a.VZK"), Path("backup/b.QM2"), Path("backup/c.jpg")};
    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 3 && frame->allThumbnailsRead(copies); }));
    settleEvents();
    EXPECT_EQ(itemPaths(*frame),
              (std::vector<std::string>{Native("backup/a.VZK"), Native("backup/b.QM2"), Native("backup/c.jpg")}));

    boxes.shown.clear();
    boxes.answer = 8;
    xptest::whenModal([](QWidget& modal) {
        if (auto* chooser = dynamic_cast<DlgOperationSelect*>(&modal))
            chooser->endDialog(-1);
    });
    frame->window().commandAction(200)->trigger();
    settleEvents();
    EXPECT_TRUE(told().empty()) << told().front();
}

// Ctrl+S of a workspace whose file cannot be written says why: a read-only
// file, a folder the user may not write into, a full disk; the file stays
// as it was.
TEST_F(MainFrameWorkspaceItemsTest, ASaveThatCannotWriteSaysWhy)
{
    const XpString picture = jpeg("shots/a.jpg", 120);
    auto frame = frameWithImported({picture});
    const XpString workspace = Path("shots/work.PLW");
    saveAsThroughTheMenu(*frame, workspace);
    activate(*frame);
    const std::string before = Read("shots/work.PLW");
    const std::string shown = xpGetDisplayPath(workspace).ToUtf8();
    const std::string folder = xpGetDisplayPath(Path("shots")).ToUtf8();
    const bool superuser = ::geteuid() == 0;

    static XpResult (*const full)() = [] { return XpResult(XP_E_FILE_DISK_FULL); };
    struct Case {
        const char* what;
        std::function<void()> block;
        std::function<void()> unblock;
        const char16_t* key;
        bool needsOrdinaryUser;
    };
    const Case cases[] = {
        {"a read-only file", [&] { XpFileOperation::SetReadOnly(workspace, true); },
         [&] { XpFileOperation::SetReadOnly(workspace, false); }, u"Errors/WSP/SaveReadOnly", true},
        {"a folder that may not be written", [&] { ::chmod(Native("shots").c_str(), 0555); },
         [&] { ::chmod(Native("shots").c_str(), 0755); }, u"Errors/WSP/SaveFolderPermission", true},
        {"a full disk", [] { xpSetWriteStepHook(full); }, [] { xpSetWriteStepHook(nullptr); },
         u"Errors/WSP/SaveDiskFull", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsOrdinaryUser && superuser)
            continue;
        boxes.shown.clear();
        c.block();
        EXPECT_FALSE(saveByKey("shots/work.PLW"));
        c.unblock();
        ASSERT_EQ(boxes.shown.size(), 1u);
        XpString expected;
        expected.Format(browser::getBrowserString(c.key).GetString(), XpString::FromUtf8(shown).GetString(),
                        XpString::FromUtf8(folder).GetString());
        EXPECT_EQ(boxes.shown[0], expected.ToUtf8());
        // Only a full disk is told as one.
        const bool diskFull = std::u16string_view(c.key) == u"Errors/WSP/SaveDiskFull";
        EXPECT_EQ(boxes.shown[0].find("full") != std::string::npos, diskFull) << boxes.shown[0];
        EXPECT_EQ(Read("shots/work.PLW"), before);
    }
    // Written again once it can be.
    boxes.shown.clear();
    EXPECT_TRUE(saveByKey("shots/work.PLW"));
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace main_frame_workspace_items_test
