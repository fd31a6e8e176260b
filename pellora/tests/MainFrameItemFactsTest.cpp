// pellora's main window and what it knows of each item: a file is one item
// however many names it has (hard links as well as links and other
// spellings), the first listed keeping its path; a shooting date the
// picture tells stays its own when the file is written anew by a rating or
// a turn; and the items the converter's save notices add are the
// workspace's to keep, so that the end of the program asks to save them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>

#include "MainFrameFixture.h"
#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpPipeMessage.h"
#include "browser/BbContents.h"
#include "browser/XfApplication.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "engine/formats/Qm2FixedLayout.h"
#include "imaging/XpImageIoRaw.h"
#include "fixtures/raw/RawFileWriter.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/workspace/PlWorkspaceFormat.h"
#include "pellora/workspace/WorkspaceManager.h"

namespace main_frame_item_facts_test {

using namespace pellora;
using browser::BbContents;

namespace {

namespace fs = std::filesystem;

struct Format {
    xpfixtures::RawFormat format;
    const char* extension;
};
const Format kFormats[] = {
    {xpfixtures::RawFormat::Vzk, ".VZK"},
    {xpfixtures::RawFormat::Qm2, ".QM2"},
    {xpfixtures::RawFormat::Qmt, ".QMT"},
};

// What the generated files say of when they were taken, until a test
// writes another date over it.
constexpr const char* kFixtureDate = "2024:05:06 07:08:09";

class MainFrameItemFactsTest : public pellora_test::MainFrameFixture {
protected:
    MainFrameItemFactsTest()
    {
        // Sub-folders are taken, Save answers the question at the end; a
        // file "to open" keeps the start-up chooser away.
        boxes.answer = WorkspaceManager::kGoAhead;
        pendingOpenList() = {XpString(u"pending")};
    }

    XpString raw(const std::string& name, xpfixtures::RawFormat format)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : 1;
        options.width = 96;
        options.height = 64;
        options.dateTime = kFixtureDate;
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(file.error.empty()) << file.error;
        return WriteBytes(name, file.bytes);
    }

    // A .VZK file with three stored versions, the second current, as the
    // converter leaves it.
    void writeVersionedFile(const std::string& name)
    {
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Qm2;
        o.modelCode = 1;
        o.rating = 0;
        o.width = 128;
        o.height = 96;
        o.dateTime = kFixtureDate;
        o.minimumLength = uint64_t(vize_moriva::kQm2HeaderBytes) - 1024 + uint64_t(o.width) * o.height * 2;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        const XpString source = WriteBytes(name + ".source.qm2", raw.bytes);
        {
            vize_moriva::RawImageFile opened;
            ASSERT_EQ(opened.open(source, true), 0);
            vize_moriva::RawVersionList* list = opened.versions();
            ASSERT_NE(list, nullptr);
            UserAdjuster third = list->current()->getAdjuster();
            third.userSaturation = 3;
            ASSERT_EQ(list->addCopy(third, nullptr, nullptr, false), 0);
            ASSERT_EQ(list->setCurrentIndex(1), 0);
            XpImageIoQMT_RAW io;
            ASSERT_EQ(io.WriteVersions(source, Path(name), *list, 0, nullptr, nullptr), XP_OK);
        }
        fs::remove(source.ToUtf8());
    }

    static PlDatabaseAccessor& accessorOf(MainFrame& frame)
    {
        return *frame.workspaceManager().getWorkspace().getDatabaseAccessor();
    }

    // The items' paths, sorted.
    static std::vector<std::string> itemPaths(MainFrame& frame)
    {
        std::vector<std::string> paths;
        const XpSharedPtr<browser::BbContentsVector> all = accessorOf(frame).getAllContents();
        for (const XpSharedPtr<BbContents>& contents : *all)
            paths.push_back(contents->getPath().ToUtf8());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    static std::string tilesText(MainFrame& frame)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        std::string text;
        for (const auto& tile : tiles)
            text += " [" + tile->getContents()->getDisplayName().ToUtf8() + " " + std::to_string(tile->getVersionIndex()) +
                    " stack " + std::to_string(tile->getContents()->hasVersionStack()) + " count " +
                    std::to_string(tile->getContents()->getVersionCount()) + "]";
        return text;
    }

    // The items of the workspace once the browser lists each of them.
    std::vector<std::string> listed(MainFrame& frame)
    {
        EXPECT_TRUE(waitFor([&] {
            const int32_t items = int32_t(itemPaths(frame).size());
            return fileCount(frame) == items && frame.browserViewManager().totalCount.get() == items;
        })) << ::testing::PrintToString(itemPaths(frame)) << " items, " << fileCount(frame) << " files shown, "
            << frame.browserViewManager().totalCount.get() << " counted" << tilesText(frame);
        return itemPaths(frame);
    }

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

    std::unique_ptr<MainFrame> shownFrame()
    {
        auto frame = makeFrame();
        frame->window().resize(1100, 760);
        frame->window().show();
        // The thumbnail layout, where every tile can be clicked; the items
        // of a window this test had before are not this one's.
        frame->window().commandAction(311)->trigger();
        frame->workspaceManager().newWorkspace();
        settleEvents();
        return frame;
    }

    static int64_t createdOf(const XpString& path)
    {
        XpDateTime created;
        XpFile file(path);
        if (file.Open(XP_FILE_READ, XP_SHARE_READ | XP_SHARE_WRITE) != XP_OK ||
            file.GetTimes(&created, nullptr, nullptr) != XP_OK)
            return -1;
        return created.ToTime64();
    }

    // Writes the file's creation time, as a camera's local time, over every
    // date the file tells, in place: the file keeps its node and creation
    // time, and says it was taken when it was made (a picture fresh from a
    // card can). Where the system keeps no creation time the change time
    // stands in, and moves with the write: written again until it holds.
    int64_t dateByItsCreation(const std::string& name)
    {
        const XpString path = Path(name);
        std::string text = kFixtureDate;
        for (int tries = 0; tries < 5; ++tries) {
            const int64_t created = createdOf(path);
            const XpDateTime local(created);
            char date[32];
            std::snprintf(date, sizeof date, "%04d:%02d:%02d %02d:%02d:%02d", local.GetYear(), local.GetMonth(),
                          local.GetDay(), local.GetHour(), local.GetMinute(), local.GetSecond());
            const std::string native = Native(name);
            std::string bytes = Read(name);
            size_t count = 0;
            for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1), ++count)
                bytes.replace(at, text.size(), date);
            EXPECT_GT(count, 0u);
            std::fstream(native, std::ios::in | std::ios::out | std::ios::binary).write(bytes.data(),
                                                                                      std::streamsize(bytes.size()));
            text = date;
            if (createdOf(path) == created)
                return created;
        }
        ADD_FAILURE() << "no date holds for " << path.ToUtf8();
        return -1;
    }
};

} // namespace

// A picture with a second name (ln real/pic real/hard) is one item, however
// it is added: Add Folder over both names, Add Files of either name, of a
// link to its folder, of a third name in another folder, and the
// converter's save notice under another name. The name listed first stays
// the item's, in the window and in the saved workspace.
TEST_F(MainFrameItemFactsTest, AHardLinkIsOneItem)
{
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.extension);
        const std::string folder = std::string("shoot") + (f.extension + 1);
        const XpString pic = raw(folder + "/real/pic" + f.extension, f.format);
        const XpString hard = Path(folder + "/real/hard" + f.extension);
        const XpString third = Path(folder + "/elsewhere/third" + f.extension);
        fs::create_hard_link(Native(folder + "/real/pic" + f.extension), hard.ToUtf8());
        fs::create_directories(Native(folder + "/elsewhere"));
        fs::create_hard_link(Native(folder + "/real/pic" + f.extension), third.ToUtf8());
        fs::create_directory_symlink("real", Native(folder + "/alias"));

        auto frame = shownFrame();
        // Both names in one folder: the walk keeps the first it meets.
        addFolder(*frame, Path(folder + "/real"));
        const std::vector<std::string> listedFirst = listed(*frame);
        ASSERT_EQ(listedFirst.size(), 1u) << ::testing::PrintToString(listedFirst);
        const std::string first = listedFirst.front();
        EXPECT_TRUE(first == pic.ToUtf8() || first == hard.ToUtf8()) << first;

        struct Case {
            const char* what;
            std::function<void()> add;
        };
        const Case cases[] = {
            {"Add Folder again", [&] { addFolder(*frame, Path(folder + "/real")); }},
            {"Add Files of both names", [&] { addFiles(*frame, {hard, pic}); }},
            {"Add Files through a link to the folder",
             [&] { addFiles(*frame, {Path(folder + "/alias/pic" + f.extension), Path(folder + "/alias/hard" + f.extension)}); }},
            {"Add Files of a name in another folder", [&] { addFiles(*frame, {third}); }},
            {"Add Folder of the other folder", [&] { addFolder(*frame, Path(folder + "/elsewhere")); }},
            {"a save notice of the converter under another name",
             [&] { frame->pipeDispatcher()->dispatchPipeMessages({encodePipeMessage(PipeMessage{third, 2, -1})}); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            boxes.shown.clear();
            c.add();
            settle(*frame);
            EXPECT_EQ(listed(*frame), std::vector<std::string>{first});
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
        }
        const XpString workspace = Path(folder + "/one.PLW");
        saveAsThroughTheMenu(*frame, workspace);
        const PlWorkspaceFileData saved = readWorkspace(folder + "/one.PLW");
        ASSERT_EQ(saved.items.size(), 1u);
        EXPECT_EQ(saved.items[0].path.ToUtf8(), first);

        // A new workspace: the names in the order given, the first kept.
        frame->workspaceManager().newWorkspace();
        ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 0; }));
        addFiles(*frame, {third, pic, hard});
        EXPECT_EQ(listed(*frame), std::vector<std::string>{third.ToUtf8()});
        addFolder(*frame, Path(folder + "/real"));
        EXPECT_EQ(listed(*frame), std::vector<std::string>{third.ToUtf8()});
        EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead({third}); }));
    }
}

// A picture taken the second its file was made (as one fresh from a card
// can be) keeps its shooting date when a rating, a turn and another current
// version are written into the file, later (the version written anew, as a
// file of its own put in the old one's place): in the window, in the saved
// workspace, and in the workspace opened again. The file's own dates follow
// the file.
TEST_F(MainFrameItemFactsTest, AShootingDateOutlivesARating)
{
    const std::string name = "card/shot.vzk";
    writeVersionedFile(name);
    const XpString path = Path(name);
    const int64_t shot = dateByItsCreation(name);
    ASSERT_GT(shot, 0);
    // The writes that follow make files of a later second.
    ASSERT_TRUE(waitFor([&] { return std::time(nullptr) > shot; }));

    auto frame = shownFrame();
    addFiles(*frame, {path});
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({path}) && fileCount(*frame) == 1; }));
    const XpSharedPtr<BbContents> record = accessorOf(*frame).findContents(PlDatabaseAccessor::makeKey(path));
    ASSERT_TRUE(record);
    ASSERT_TRUE(waitFor([&] { return record->getDateTimeOriginal().ToTime64() == shot; }));
    ASSERT_EQ(record->getCreationDate().ToTime64(), shot) << "the date is the file's creation too";
    XpFileIdentity before;
    ASSERT_TRUE(XpFileOperation::GetFileIdentity(path, &before));

    struct Step {
        const char* what;
        std::function<void()> write;
    };
    const Step steps[] = {
        {"four stars",
         [&] {
             clickFile(*frame, path);
             frame->updateMenuDisplay();
             frame->window().commandAction(404)->trigger();
         }},
        {"a turn",
         [&] {
             clickFile(*frame, path);
             frame->updateMenuDisplay();
             frame->window().commandAction(520)->trigger();
         }},
        {"the first version made the current one",
         [&] {
             // In the preview layout, with the versions shown.
             frame->window().commandAction(310)->trigger();
             frame->window().commandAction(370)->trigger();
             settle(*frame);
             std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
             frame->browserViewManager().getTiles(tiles, true);
             const auto first = std::find_if(tiles.begin(), tiles.end(), [](const auto& tile) {
                 return tile->getVersionIndex() == 0;
             });
             ASSERT_NE(first, tiles.end());
             frame->browserViewManager().clearSelection();
             frame->browserViewManager().selectTile(*first, false);
             frame->workspaceManager().updateSelectionState();
             frame->updateMenuDisplay();
             QAction* change = frame->window().commandAction(505);
             ASSERT_TRUE(change->isEnabled());
             change->trigger();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string bytes = Read(name);
        step.write();
        settle(*frame);
        ASSERT_TRUE(Read(name) != bytes) << "the file holds the change";
        ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({path}); }));
        EXPECT_EQ(record->getDateTimeOriginal().ToTime64(), shot);
        EXPECT_EQ(record->getCreationDate().ToTime64(), createdOf(path));
    }
    XpFileIdentity after;
    ASSERT_TRUE(XpFileOperation::GetFileIdentity(path, &after));
    ASSERT_NE(after.node, before.node) << "the file was written anew";
    ASSERT_GT(createdOf(path), shot);

    saveAsThroughTheMenu(*frame, Path("card/shot.PLW"));
    const PlWorkspaceFileData saved = readWorkspace("card/shot.PLW");
    ASSERT_EQ(saved.items.size(), 1u);
    EXPECT_EQ(saved.items[0].shootingTime, shot);
    EXPECT_EQ(saved.items[0].creationTime, createdOf(path));

    frame->workspaceManager().newWorkspace();
    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 0; }));
    PlWorkspaceChoosers choosers;
    choosers.openWorkspace = [this] { return Path("card/shot.PLW"); };
    frame->workspaceManager().setChoosers(choosers);
    frame->window().commandAction(201)->trigger();
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({path}) && fileCount(*frame) == 1; }));
    const XpSharedPtr<BbContents> opened = accessorOf(*frame).findContents(PlDatabaseAccessor::makeKey(path));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->getDateTimeOriginal().ToTime64(), shot);
    EXPECT_FALSE(frame->workspaceManager().isModified());
}

// The converter saves pictures beside the ones the workspace holds and
// tells pellora through the pipe, as it does after each save; the items
// they add are a change: File > Exit and Ctrl+Q ask, and Save keeps them
// in the workspace file. The workspace opened again asks nothing, until
// the next notice adds another item.
TEST_F(MainFrameItemFactsTest, ItemsFromTheConverterAskAtTheEnd)
{
    struct Way {
        const char* name;
        std::function<void(MainFrame&)> end;
    };
    const Way ways[] = {
        {"File > Exit", [](MainFrame& frame) { frame.window().commandAction(57665)->trigger(); }},
        {"Ctrl+Q", [](MainFrame&) { typeKey(Qt::Key_Q, Qt::ControlModifier); }},
    };
    int round = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string folder = "shoot" + std::to_string(++round);
        const XpString held = raw(folder + "/held.QM2", xpfixtures::RawFormat::Qm2);
        auto frame = shownFrame();
        addFiles(*frame, {held});
        ASSERT_EQ(listed(*frame), std::vector<std::string>{held.ToUtf8()});
        const std::string workspaceName = folder + "/end.PLW";
        const XpString workspace = Path(workspaceName);
        saveAsThroughTheMenu(*frame, workspace);
        ASSERT_FALSE(frame->workspaceManager().isModified());

        // Two files the converter saved, each told of as it sends it: the
        // path, command 2, version -1.
        const std::string socket = Native(folder + ".sock");
        ASSERT_TRUE(frame->startPipeServer(socket));
        const XpString first = raw(folder + "/developed-1.VZK", xpfixtures::RawFormat::Vzk);
        const XpString second = raw(folder + "/developed-2.QMT", xpfixtures::RawFormat::Qmt);
        ASSERT_TRUE(sendPipeMessages(socket, {encodePipeMessage(PipeMessage{first, 2, -1})}));
        ASSERT_TRUE(sendPipeMessages(socket, {encodePipeMessage(PipeMessage{second, 2, -1})}));
        std::vector<std::string> all = {first.ToUtf8(), held.ToUtf8(), second.ToUtf8()};
        std::sort(all.begin(), all.end());
        ASSERT_TRUE(waitFor([&] { return itemPaths(*frame) == all; })) << ::testing::PrintToString(itemPaths(*frame));
        ASSERT_EQ(listed(*frame), all);
        ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({held, first, second}); }));
        frame->stopPipeServer();

        m_app.setMainFrame(&frame->window());
        frame->window().activateWindow();
        ASSERT_TRUE(waitFor([&] { return frame->window().isActiveWindow(); }));
        boxes.shown.clear();
        way.end(*frame);
        settleEvents();
        ASSERT_EQ(boxes.shown.size(), 1u) << "the end asks once";
        EXPECT_EQ(boxes.shown[0], browser::getBrowserString(u"Warnings/WSP/SaveConfirm1").ToUtf8());
        EXPECT_FALSE(frame->window().isVisible()) << "Save, then the end";
        m_app.setMainFrame(nullptr);
        const PlWorkspaceFileData saved = readWorkspace(workspaceName);
        std::vector<std::string> stored;
        for (const PlWorkspaceItemData& item : saved.items)
            stored.push_back(item.path.ToUtf8());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, all);
        frame.reset();

        // Opened again: nothing to ask until the converter adds a file.
        auto again = shownFrame();
        PlWorkspaceChoosers choosers;
        choosers.openWorkspace = [workspace] { return workspace; };
        again->workspaceManager().setChoosers(choosers);
        again->window().commandAction(201)->trigger();
        ASSERT_TRUE(waitFor([&] { return itemPaths(*again) == all; })) << ::testing::PrintToString(itemPaths(*again));
        ASSERT_EQ(listed(*again), all);
        settle(*again);
        EXPECT_FALSE(again->workspaceManager().isModified());
        const XpString third = raw(folder + "/developed-3.QM2", xpfixtures::RawFormat::Qm2);
        again->pipeDispatcher()->dispatchPipeMessages({encodePipeMessage(PipeMessage{third, 2, -1})});
        settleEvents();
        ASSERT_TRUE(waitFor([&] { return fileCount(*again) == 4; }));
        EXPECT_TRUE(again->workspaceManager().isModified());
    }
}

} // namespace main_frame_item_facts_test
