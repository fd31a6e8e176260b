// pellora's main window with pictures whose files cannot be reached for a
// while (a card out of its reader, a drive not mounted, a folder renamed):
// the workspace keeps them through an open and a save, the user is told
// once, their tiles carry the missing mark while they are away and lose it
// when they are back, and the commands that need the files leave them out
// by name and follow them back. A workspace copied with its pictures takes
// the copies; what a saved workspace holds of its files is what the disk
// holds; a rating a file has no place for is said in the status bar, every
// time, and its tile carries a mark.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "MainFrameFixture.h"
#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIView.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/app/MainFrame.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/DlgMessage.h"
#include "ui/UiFolderDialog.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_away_files_test {

using namespace pellora;
using browser::BbContents;
using browser::BbUIObjectContents;

namespace {

class MainFrameAwayFilesTest : public pellora_test::MainFrameFixture {
protected:
    MainFrameAwayFilesTest()
    {
        boxes.answer = 1;
        // A file "to open" keeps the start-up chooser away.
        pendingOpenList() = {XpString(u"pending")};
    }

    XpString jpeg(const std::string& name, int r, int g, int b)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 96;
        recipe.height = 64;
        recipe.pixel = [r, g, b](int, int, uint8_t rgb[3]) {
            rgb[0] = uint8_t(r);
            rgb[1] = uint8_t(g);
            rgb[2] = uint8_t(b);
        };
        return WriteBytes(name, xpfixtures::MakeJpeg(recipe));
    }

    // A generated RAW file whose pictures can be turned, with a place for a
    // rating.
    XpString raw(const std::string& name, int32_t width = 96)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Qm2;
        options.modelCode = 1;
        options.width = width;
        options.height = 64;
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(file.error.empty()) << file.error;
        return WriteBytes(name, file.bytes);
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    static std::vector<XpSharedPtr<BbUIObjectContents>> tiles(MainFrame& frame)
    {
        std::vector<XpSharedPtr<BbUIObjectContents>> all;
        frame.browserViewManager().getTiles(all, true);
        return all;
    }

    static XpSharedPtr<BbUIObjectContents> tileOf(MainFrame& frame, const XpString& path)
    {
        for (const XpSharedPtr<BbUIObjectContents>& tile : tiles(frame))
            if (tile->getContents() && tile->getContents()->getPath() == path && tile->getVersionIndex() == -1)
                return tile;
        return {};
    }

    static XpSharedPtr<BbContents> recordOf(MainFrame& frame, const XpString& path)
    {
        PlDatabaseAccessor* accessor = frame.workspaceManager().getWorkspace().getDatabaseAccessor();
        return accessor ? accessor->findContents(PlDatabaseAccessor::makeKey(path)) : XpSharedPtr<BbContents>();
    }

    // The paths in the order of the tiles.
    static std::vector<std::string> order(MainFrame& frame)
    {
        std::vector<std::string> paths;
        for (const XpSharedPtr<BbUIObjectContents>& tile : tiles(frame))
            paths.push_back(tile->getContents() ? tile->getContents()->getPath().ToUtf8() : "?");
        return paths;
    }

    static bool marked(MainFrame& frame, const XpString& path)
    {
        const XpSharedPtr<BbUIObjectContents> tile = tileOf(frame, path);
        return tile && tile->getContents()->getVersionState(-1) == browser::bbVersionMissing;
    }

    // A click on the file's tile, as the user makes it.
    static void click(MainFrame& frame, const XpString& path, uint32_t flags = 0)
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
        view->clickAt(flags, centre);
        view->releaseAt(flags, centre);
        ASSERT_TRUE(waitFor([&] { return tile->isSelected(); })) << path.ToUtf8();
        settle();
    }

    // File > Open of the path, until its items are listed.
    void openThroughTheMenu(MainFrame& frame, const XpString& path, size_t items)
    {
        PlWorkspaceChoosers choosers;
        choosers.openWorkspace = [path] { return path; };
        frame.workspaceManager().setChoosers(choosers);
        frame.window().commandAction(201)->trigger();
        ASSERT_TRUE(frame.workspaceManager().getWorkspace().hasOwnPath());
        ASSERT_TRUE(waitFor([&] { return fileCount(frame) == int(items); }));
        settle();
    }

    void moveAway(const std::string& from, const std::string& to)
    {
        std::filesystem::rename(Native(from), Native(to));
    }

    // What a workspace file stores of an item's file, and what the disk
    // holds now.
    struct FileFacts {
        std::string path;
        uint32_t size = 0;
        int64_t modified = 0;
        int64_t created = 0;
        bool operator==(const FileFacts&) const = default;
    };
    static std::vector<FileFacts> storedFacts(const std::string& bytes)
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
        std::vector<FileFacts> facts;
        for (uint64_t i = 0; i < count && offset + 4032 <= bytes.size(); ++i, offset += 4032) {
            std::u16string path;
            for (size_t c = offset + 4; at(c, char16_t()) != 0; c += 2)
                path.push_back(at(c, char16_t()));
            facts.push_back({XpString(std::u16string_view(path)).ToUtf8(), at(offset + 2060, uint32_t()),
                             at(offset + 2064, int64_t()), at(offset + 2072, int64_t())});
        }
        return facts;
    }
    static FileFacts diskFacts(const XpString& path)
    {
        XpFile file(path);
        EXPECT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ | XP_SHARE_WRITE), XP_OK) << path.ToUtf8();
        XpDateTime created;
        XpDateTime modified;
        file.GetTimes(&created, &modified, nullptr);
        const auto seconds = [](const XpDateTime& date) { return date.IsValid() ? date.ToTime64() : -1; };
        return {path.ToUtf8(), uint32_t(file.GetSize()), seconds(modified), seconds(created)};
    }

    // A JPEG as a camera writes it: the camera's name and the shooting
    // date in its EXIF, no place for a rating.
    XpString cameraJpeg(const std::string& name, int r, int g, int b)
    {
        xpfixtures::TiffBuilder exif(false, {'E', 'x', 'i', 'f', 0, 0});
        exif.Header();
        const uint32_t shot = exif.Ifd({exif.Ascii(36867, "2026:12:01 10:20:30")});
        exif.SetIfd0(exif.Ifd({exif.Ascii(271, "Qrx"), exif.Ascii(272, "QRX-10"), exif.Short(274, {1}),
                               exif.Long(34665, {shot})}));
        xpfixtures::JpegRecipe recipe;
        recipe.width = 96;
        recipe.height = 64;
        recipe.pixel = xpfixtures::Flat(uint8_t(r), uint8_t(g), uint8_t(b));
        recipe.segments = {{0xE1, exif.Bytes()}};
        return WriteBytes(name, xpfixtures::MakeJpeg(recipe));
    }

    // A press and release of the left button where the file's tile is on
    // the screen, given to the window that is there, as the window system
    // does: a window standing over the tile would take it.
    void clickOnScreen(MainFrame& frame, const XpString& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        XpSharedPtr<BbUIObjectContents> tile;
        ASSERT_TRUE(waitFor([&] {
            tile = tileOf(frame, path);
            return tile && atRest(frame) && !tile->getPreviousBounds().IsEmpty();
        })) << path.ToUtf8();
        QWidget* thumbnails = canvas(frame).window();
        const XpRect b = tile->getPreviousBounds();
        const QPoint global = thumbnails->mapToGlobal(QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
        QWidget* there = QApplication::widgetAt(global);
        ASSERT_EQ(there, thumbnails) << "another window is over the tile of " << path.ToUtf8() << ": "
                                     << (there ? there->metaObject()->className() : "none");
        const QPoint at = there->mapFromGlobal(global);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(global), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            // Clicks of their own, never one double-click.
            m_clock += 10000;
            event.setTimestamp(m_clock);
            QCoreApplication::sendEvent(there, &event);
        }
        settle();
    }

    // Whether the file's tile shows the mark of a rating kept in the
    // workspace only, read from the window's pixels.
    static bool markDrawn(MainFrame& frame, const XpString& path)
    {
        const XpSharedPtr<BbUIObjectContents> tile = tileOf(frame, path);
        if (!tile || tile->getPreviousBounds().IsEmpty())
            return false;
        const XpRect mark = PlUIDrawVisitorTile::workspaceOnlyMarkRect(tile->getPreviousBounds());
        const QImage picture = canvas(frame).window()->grab().toImage();
        const QPoint middle((mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2);
        if (!picture.rect().contains(middle))
            return false;
        const QRgb pixel = picture.pixel(middle);
        return std::abs(qRed(pixel) - 230) + std::abs(qGreen(pixel) - 120) + std::abs(qBlue(pixel) - 0) <= 24;
    }

    // The boxes of the program's own kind that show now.
    static std::vector<DlgMessage*> messagesShown()
    {
        std::vector<DlgMessage*> shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<DlgMessage*>(window); box && box->isVisible())
                shown.push_back(box);
        return shown;
    }
    quint64 m_clock = 0;
};

} // namespace

// A workspace of two folders, the second moved away, opened, saved through
// the menu, the folder moved back and the workspace opened again: every
// item, its rating (a JPEG's lives only in the workspace) and the order come
// back; while the folder was away the items were counted and marked, the
// user was told once, and the file saved then was the file saved before.
TEST_F(MainFrameAwayFilesTest, MissingItemsSurviveASave)
{
    const XpString orange = jpeg("shoot/day1/orange.jpg", 230, 120, 30);
    const XpString scene = raw("shoot/day1/scene.qm2");
    const XpString green = jpeg("shoot/day2/green.jpg", 40, 170, 60);
    const XpString blue = jpeg("shoot/day2/blue.jpg", 40, 60, 200);
    const XpString night = raw("shoot/day2/night.qm2");
    const std::vector<XpString> all = {orange, scene, green, blue, night};
    const std::vector<XpString> away = {green, blue, night};
    auto frame = frameWithImported(all);
    // The thumbnail layout, where every tile is in view.
    frame->window().commandAction(311)->trigger();
    settle();

    // Four stars for the green JPEG: kept by the workspace only.
    click(*frame, green);
    boxes.shown.clear();
    frame->updateMenuDisplay();
    frame->window().commandAction(404)->trigger();
    settle();
    ASSERT_EQ(recordOf(*frame, green)->getRating(), 3);
    boxes.shown.clear();
    const std::vector<std::string> shownOrder = order(*frame);

    const XpString workspace = Path("two folders.PLW");
    frame->workspaceManager().setSaveAsChooser([workspace] { return workspace; });
    frame->window().commandAction(203)->trigger();
    settle();
    ASSERT_TRUE(frame->workspaceManager().getWorkspace().hasOwnPath());
    const std::string saved = Read("two folders.PLW");
    ASSERT_EQ(saved.size(), 80u + 28u + 8u + 5u * 4032u);

    // The card is out of its reader.
    moveAway("shoot/day2", "shoot/day2-away");
    openThroughTheMenu(*frame, workspace, all.size());
    ASSERT_EQ(boxes.shown.size(), 1u) << "told once";
    const std::string& told = boxes.shown[0];
    EXPECT_NE(told.find("3 pictures"), std::string::npos) << told;
    EXPECT_NE(told.find("\"" + Native("shoot/day2") + "\""), std::string::npos) << told;
    EXPECT_EQ(told.find("day1"), std::string::npos) << told;
    EXPECT_TRUE(waitFor([&] { return order(*frame) == shownOrder; })) << ::testing::PrintToString(order(*frame));
    // The counts follow each arrangement of the tiles, which runs on the
    // canvas's own thread: the new tiles are counted before they are laid out.
    const BrowserViewManager& browser = frame->browserViewManager();
    EXPECT_TRUE(waitFor([&] { return browser.totalCount.get() == 5 && browser.shownCount.get() == 5; }))
        << browser.shownCount.get() << " of " << browser.totalCount.get();
    for (const XpString& path : away)
        EXPECT_TRUE(waitFor([&] { return marked(*frame, path); })) << path.ToUtf8();
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead({orange, scene}); }));
    EXPECT_FALSE(marked(*frame, orange));
    EXPECT_FALSE(marked(*frame, scene));
    EXPECT_EQ(recordOf(*frame, green)->getRating(), 3);
    // Coming back to the window, or waiting, tells nothing more.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&frame->window(), &activate);
    frame->followFilesOnDisk();
    settle();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(frame->workspaceManager().isModified());

    // File > Save while it is away: the same file as before.
    frame->window().commandAction(202)->trigger();
    settle();
    EXPECT_EQ(boxes.shown.size(), 1u) << (boxes.shown.size() > 1 ? boxes.shown.back() : "");
    // (The header holds the window's place, which the window manager may
    // have moved.)
    const std::string resaved = Read("two folders.PLW");
    ASSERT_EQ(resaved.size(), saved.size());
    EXPECT_TRUE(resaved.substr(80) == saved.substr(80)) << "the panes and items, those away too, as they were";

    // The card is back; the workspace opened again has everything.
    moveAway("shoot/day2-away", "shoot/day2");
    openThroughTheMenu(*frame, workspace, all.size());
    EXPECT_EQ(boxes.shown.size(), 1u) << "nothing to tell";
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(all); }));
    for (const XpString& path : all)
        EXPECT_FALSE(marked(*frame, path)) << path.ToUtf8();
    EXPECT_TRUE(waitFor([&] { return order(*frame) == shownOrder; })) << ::testing::PrintToString(order(*frame));
    EXPECT_EQ(recordOf(*frame, green)->getRating(), 3);
    EXPECT_EQ(frame->browserViewManager().totalCount.get(), 5);
}

// The missing marks follow the disk for every tile in view, selected or
// not: gone when the user comes back to the window, back again without
// anything done; a pane that shows a file missing shows its picture once
// the file is back, without a click. At rest, with nothing away, no check
// runs.
TEST_F(MainFrameAwayFilesTest, MissingMarksFollowTheDisk)
{
    const std::vector<XpString> all = {jpeg("card/a.jpg", 230, 120, 30), jpeg("card/b.jpg", 40, 170, 60),
                                       jpeg("card/c.jpg", 40, 60, 200), jpeg("kept/d.jpg", 200, 200, 40)};
    auto frame = frameWithImported(all);
    // The preview layout: the strip shows every tile, the pane the first.
    frame->window().commandAction(310)->trigger();
    settle();
    click(*frame, all[1]);
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(waitFor([&] { return pane->getPreview() && !pane->showsMissingFile(); }));
    EXPECT_FALSE(frame->isFollowingFilesOnDisk());

    moveAway("card", "card-away");
    // The user comes back to pellora from the file manager.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&frame->window(), &activate);
    EXPECT_TRUE(frame->isFollowingFilesOnDisk());
    // Shown in the pane again (as after a click elsewhere and back).
    pane->setContents(pane->getKey());
    EXPECT_TRUE(pane->showsMissingFile());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "away" : "back");
        const bool awayNow = round == 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const bool expected = awayNow && i < 3;
            EXPECT_TRUE(waitFor([&] { return marked(*frame, all[i]) == expected; })) << all[i].ToUtf8();
        }
        if (awayNow) {
            EXPECT_TRUE(pane->showsMissingFile());
            moveAway("card-away", "card");
        }
    }
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(all); })) << "read again";
    EXPECT_TRUE(waitFor([&] { return !pane->showsMissingFile() && pane->getPreview(); })) << "the pane follows";
    EXPECT_TRUE(waitFor([&] { return !frame->isFollowingFilesOnDisk(); })) << "nothing away: the check rests";
    EXPECT_TRUE(boxes.shown.empty());
}

// A file found gone by a read of its pictures on the worker (a card pulled
// after its folder was imported, before the pictures were read, or before
// they are read again), while the check rests, is followed as one the check
// found: back on the disk, its tile loses the mark without the user doing
// anything.
TEST_F(MainFrameAwayFilesTest, AMarkMadeByAReadIsFollowedToo)
{
    const std::vector<XpString> all = {jpeg("card/a.jpg", 230, 120, 30), jpeg("card/b.jpg", 40, 170, 60),
                                       jpeg("kept/d.jpg", 200, 200, 40)};
    auto frame = frameWithImported(all);
    // The thumbnail layout: no pane looks at the files.
    frame->window().commandAction(311)->trigger();
    settle();
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(all); }));
    ASSERT_TRUE(waitFor([&] { return !frame->isFollowingFilesOnDisk(); }));

    // The card is pulled; the pictures of its files are let go (as the
    // keeper lets go of those it has no room for) and read again at the
    // next layout.
    moveAway("card", "card-away");
    PlDatabaseAccessor* accessor = frame->workspaceManager().getWorkspace().getDatabaseAccessor();
    ASSERT_NE(accessor, nullptr);
    for (size_t i = 0; i < 2; ++i) {
        recordOf(*frame, all[i])->clearImages();
        accessor->dropPictures(recordOf(*frame, all[i]));
    }
    frame->window().resize(frame->window().width() + 40, frame->window().height());
    for (size_t i = 0; i < 2; ++i)
        ASSERT_TRUE(waitFor([&] { return marked(*frame, all[i]); })) << all[i].ToUtf8();
    // The window hears of the marks after the worker made them.
    EXPECT_TRUE(waitFor([&] { return frame->isFollowingFilesOnDisk(); }));

    moveAway("card-away", "card");
    for (const XpString& path : all)
        EXPECT_TRUE(waitFor([&] { return !marked(*frame, path); })) << path.ToUtf8();
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(all); })) << "read again";
    EXPECT_TRUE(waitFor([&] { return !frame->isFollowingFilesOnDisk(); })) << "nothing away: the check rests";
    EXPECT_TRUE(boxes.shown.empty());
}

// The commands that need the files leave out those that cannot be reached,
// naming them once; the others are done.
TEST_F(MainFrameAwayFilesTest, CommandsLeaveOutFilesThatCannotBeReached)
{
    const XpString here = raw("pics/here.qm2");
    const XpString gone = raw("card/gone.qm2");
    const XpString goneJpeg = jpeg("card/gone.jpg", 40, 60, 200);
    auto frame = frameWithImported({here, gone, goneJpeg});
    frame->window().commandAction(311)->trigger();
    settle();
    int printed = 0;
    MainFrame::EntryPoints entryPoints;
    entryPoints.printSingle = [&] { ++printed; };
    entryPoints.printIndex = [&] { ++printed; };
    frame->setEntryPoints(entryPoints);
    moveAway("card", "card-away");

    const std::string one = "\"gone.qm2\" cannot be reached now, so it was left out.";
    const std::string several = "These files cannot be reached now, so they were left out: ";
    struct Case {
        const char* what;
        std::vector<XpString> selected;
        uint32_t command;
        std::string told;   // the start of the one box
        int printedAfter;
    };
    for (const Case& c : {
             Case{"turn", {here, gone}, 520, one, 0},
             Case{"copy", {here, gone, goneJpeg}, 530, several, 0},
             Case{"print", {gone}, 221, one, 0},
             Case{"index print", {here}, 220, several, 1},
         }) {
        SCOPED_TRACE(c.what);
        click(*frame, c.selected.front());
        for (size_t i = 1; i < c.selected.size(); ++i)
            click(*frame, c.selected[i], browser::bbInputCtrl);
        frame->updateMenuDisplay();
        QAction* action = frame->window().commandAction(c.command);
        ASSERT_TRUE(action && action->isEnabled());
        boxes.shown.clear();
        if (c.command == 530)
            QTimer::singleShot(0, [&] {
                auto* dialog = dynamic_cast<UiFolderDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                dialog->selectFile(uiToQString(Path("copies")));
                dialog->accept();
            });
        std::filesystem::create_directories(Native("copies"));
        action->trigger();
        settle();
        ASSERT_EQ(boxes.shown.size(), 1u);
        const std::string& told = boxes.shown[0];
        EXPECT_EQ(told.substr(0, c.told.size()), c.told);
        if (c.told == several) {
            // Both, by name, in the order of the tiles.
            EXPECT_NE(told.find("\"gone.qm2\""), std::string::npos) << told;
            EXPECT_NE(told.find("\"gone.jpg\""), std::string::npos) << told;
        }
        EXPECT_EQ(told.find("here.qm2"), std::string::npos) << told;
        EXPECT_EQ(printed, c.printedAfter);
    }
    // The copy took the file that is there.
    EXPECT_TRUE(std::filesystem::exists(Native("copies/here.qm2")));
    EXPECT_FALSE(std::filesystem::exists(Native("copies/gone.qm2")));
    // Nothing left the workspace.
    EXPECT_EQ(fileCount(*frame), 3);
}

// A shoot with its workspace beside it, copied to a backup: the copy's
// workspace opens with the copy's pictures while the original is out of the
// way; once it is back, the program asks once which pictures are meant,
// naming both folders, and the copy's are taken when the user says so; a
// rating given there goes into the copy, and adding the copy's folder again
// adds nothing. The original is not touched.
TEST_F(MainFrameAwayFilesTest, ABackedUpWorkspaceOpensItsOwnPictures)
{
    const std::vector<XpString> shoot = {raw("shoot/first.qm2"), jpeg("shoot/day2/orange.jpg", 230, 120, 30),
                                         raw("shoot/day2/second.qm2")};
    auto frame = frameWithImported(shoot);
    frame->window().commandAction(311)->trigger();
    settle();
    frame->workspaceManager().setSaveAsChooser([this] { return Path("shoot/cull.PLW"); });
    frame->window().commandAction(203)->trigger();
    settle();
    ASSERT_TRUE(std::filesystem::exists(Native("shoot/cull.PLW")));

    std::filesystem::create_directories(Native("backup"));
    std::filesystem::copy(Native("shoot"), Native("backup/shoot"), std::filesystem::copy_options::recursive);
    const std::vector<XpString> copies = {Path("backup/shoot/first.qm2"), Path("backup/shoot/day2/orange.jpg"),
                                          Path("backup/shoot/day2/second.qm2")};
    moveAway("shoot", "shoot-elsewhere");
    std::vector<std::string> originals;
    for (const bool originalBack : {false, true}) {
        SCOPED_TRACE(originalBack ? "the original back" : "the original away");
        boxes.shown.clear();
        boxes.answer = originalBack ? kPlAnswerYes : 1;
        openThroughTheMenu(*frame, Path("backup/shoot/cull.PLW"), copies.size());
        boxes.answer = 1;
        if (originalBack) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            for (const char* folder : {"shoot", "backup/shoot"})
                EXPECT_NE(boxes.shown.front().find(xpGetDisplayPath(Path(folder)).ToUtf8()), std::string::npos)
                    << boxes.shown.front();
        } else {
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
        }
        EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(copies); }));
        for (const XpString& copy : copies) {
            EXPECT_TRUE(recordOf(*frame, copy)) << copy.ToUtf8();
            EXPECT_FALSE(marked(*frame, copy)) << copy.ToUtf8();
        }
        if (!originalBack) {
            moveAway("shoot-elsewhere", "shoot");
            for (const char* name : {"shoot/first.qm2", "shoot/day2/orange.jpg", "shoot/day2/second.qm2"})
                originals.push_back(Read(name));
        }
    }

    // Four stars, given in the copy's window, go into the copy.
    click(*frame, copies[0]);
    QAction* fourStars = frame->window().commandAction(404);
    ASSERT_TRUE(waitFor([&] {
        frame->updateMenuDisplay();
        return fourStars->isEnabled() && tileOf(*frame, copies[0])->isSelected();
    }));
    fourStars->trigger();
    settle();
    EXPECT_EQ(recordOf(*frame, copies[0])->getRating(), 3);
    uint32_t stored = 0;
    EXPECT_EQ(xpCreateImageIoForFile(copies[0])->ReadRating(copies[0], stored), XP_OK);
    EXPECT_EQ(stored, 4u);

    // Add Folder on the copy finds what it holds already.
    PlWorkspaceChoosers choosers;
    choosers.addFolder = [this] { return Path("backup/shoot"); };
    frame->workspaceManager().setChoosers(choosers);
    frame->window().commandAction(211)->trigger();
    settle();
    EXPECT_EQ(fileCount(*frame), 3);
    EXPECT_EQ(tiles(*frame).size(), 3u);

    const std::vector<std::string> after = {Read("shoot/first.qm2"), Read("shoot/day2/orange.jpg"),
                                            Read("shoot/day2/second.qm2")};
    EXPECT_TRUE(after == originals) << "the original shoot is as it was";
}

// Files rated, turned and rewritten by the converter (which says so) are
// saved with the sizes and dates they have on disk; the workspace opened
// again, looked at and left asks nothing.
TEST_F(MainFrameAwayFilesTest, ASavedWorkspaceMatchesTheDisk)
{
    const std::vector<XpString> all = {raw("shoot/rated.qm2"), raw("shoot/turned.qm2"), raw("shoot/developed.qm2"),
                                       raw("shoot/untouched.qm2")};
    // From a card: the files are dated long before they are imported.
    for (const XpString& path : all) {
        const timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.ToUtf8().c_str(), old, 0), 0);
    }
    auto frame = frameWithImported(all);
    frame->window().commandAction(311)->trigger();
    // A size the screen has room for: the window keeps it when the
    // workspace is opened again.
    frame->window().resize(800, 600);
    settle();
    const XpString workspace = Path("shoot/shoot.PLW");
    frame->workspaceManager().setSaveAsChooser([workspace] { return workspace; });
    frame->window().commandAction(203)->trigger();
    settle();

    click(*frame, all[0]);
    frame->updateMenuDisplay();
    frame->window().commandAction(404)->trigger();
    settle();
    click(*frame, all[1]);
    frame->updateMenuDisplay();
    frame->window().commandAction(520)->trigger();
    settle();
    // The converter wrote the file anew and tells the workspace.
    raw("shoot/developed.qm2", 128);
    frame->refreshItemVersion(PlDatabaseAccessor::makeKey(all[2]), -1, true);
    settle();
    for (size_t i = 0; i < 3; ++i)
        ASSERT_NE(diskFacts(all[i]).modified, 1577836800) << all[i].ToUtf8();

    frame->window().commandAction(202)->trigger();
    settle();
    std::vector<FileFacts> stored = storedFacts(Read("shoot/shoot.PLW"));
    std::vector<FileFacts> onDisk;
    for (const XpString& path : all)
        onDisk.push_back(diskFacts(path));
    std::sort(stored.begin(), stored.end(), [](const FileFacts& a, const FileFacts& b) { return a.path < b.path; });
    std::sort(onDisk.begin(), onDisk.end(), [](const FileFacts& a, const FileFacts& b) { return a.path < b.path; });
    ASSERT_EQ(stored.size(), onDisk.size());
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_TRUE(stored[i] == onDisk[i])
            << stored[i].path << ": " << stored[i].size << " bytes, " << stored[i].modified << "/" << stored[i].created
            << " stored; " << onDisk[i].size << ", " << onDisk[i].modified << "/" << onDisk[i].created << " on disk";

    // Opened again, filtered and back, and left: nothing to ask.
    boxes.shown.clear();
    openThroughTheMenu(*frame, workspace, all.size());
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(all); }));
    frame->window().commandAction(425)->trigger();
    settle();
    frame->window().commandAction(410)->trigger();
    settle();

    EXPECT_TRUE(waitFor([&] { return fileCount(*frame) == int(all.size()); }));
    EXPECT_EQ(frame->workspaceManager().confirmSave(), WorkspaceManager::kGoAhead);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
}

// Three camera JPEGs (no place for a rating) rated in a row: each rating
// is said in the status bar by the file and its folder, every time, and no
// box comes up; the clicks and Ctrl+clicks made while the notice shows all
// land on their tiles, which carry the mark of a rating kept in the
// workspace only, drawn and drawn again.
TEST_F(MainFrameAwayFilesTest, RatingNoticesTakeNoClick)
{
    const std::vector<XpString> shots = {cameraJpeg("day1/shot.jpg", 230, 120, 30),
                                         cameraJpeg("day2/shot.jpg", 40, 170, 60),
                                         cameraJpeg("day2/other.jpg", 40, 60, 200)};
    auto frame = frameWithImported(shots);
    frame->window().commandAction(311)->trigger();
    settle();
    // The program's own boxes: any that came up would be a real one.
    PlDialogMessageBoxHost programBoxes(&frame->window());
    PlMessageBoxHost* fixtureBoxes = setPlMessageBoxHost(&programBoxes);
    // A box that holds the user is counted and closed, so that the test
    // goes on.
    int modal = 0;
    QTimer guard;
    guard.setInterval(50);
    QObject::connect(&guard, &QTimer::timeout, [&modal] {
        if (auto* dialog = dynamic_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++modal;
            dialog->reject();
        }
    });
    guard.start();
    std::vector<std::string> told;
    const auto rate = [&](uint32_t command) {
        frame->updateMenuDisplay();
        frame->window().commandAction(command)->trigger();
        settle();
        told.push_back(frame->window().noticeText().ToUtf8());
    };
    const auto selected = [&](const XpString& path) { return tileOf(*frame, path)->isSelected(); };
    const auto named = [this](const XpString& path) {
        return "\"" + XpFileOperation::GetFileName(path).ToUtf8() + "\" in \"" +
               xpGetDisplayPath(Path(std::filesystem::path(path.ToUtf8()).parent_path().filename().string()))
                   .ToUtf8() +
               "\"";
    };

    // Five stars for the first.
    clickOnScreen(*frame, shots[0]);
    ASSERT_TRUE(selected(shots[0]));
    rate(405);
    EXPECT_NE(told.back().find(named(shots[0])), std::string::npos) << told.back();
    // While the notice shows: a click on the second, a Ctrl+click adding
    // the third and one taking the second out again, each on its tile.
    clickOnScreen(*frame, shots[1]);
    EXPECT_TRUE(selected(shots[1]));
    EXPECT_FALSE(selected(shots[0]));
    EXPECT_EQ(frame->window().noticeText().ToUtf8(), told.back()) << "the notice stays";
    clickOnScreen(*frame, shots[2], Qt::ControlModifier);
    EXPECT_TRUE(selected(shots[1]));
    EXPECT_TRUE(selected(shots[2]));
    clickOnScreen(*frame, shots[1], Qt::ControlModifier);
    EXPECT_FALSE(selected(shots[1]));
    EXPECT_TRUE(selected(shots[2]));
    // One star, a reject, for the third.
    rate(401);
    EXPECT_NE(told.back().find(named(shots[2])), std::string::npos) << told.back();
    clickOnScreen(*frame, shots[1]);
    EXPECT_TRUE(selected(shots[1]));
    EXPECT_FALSE(selected(shots[2]));
    rate(403);
    EXPECT_NE(told.back().find(named(shots[1])), std::string::npos) << told.back();

    EXPECT_EQ(recordOf(*frame, shots[0])->getRating(), 4);
    EXPECT_EQ(recordOf(*frame, shots[1])->getRating(), 2);
    EXPECT_EQ(recordOf(*frame, shots[2])->getRating(), 0);
    EXPECT_TRUE(messagesShown().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(modal, 0);
    setPlMessageBoxHost(fixtureBoxes);

    // Each tile carries the mark, drawn and drawn again.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "drawn" : "drawn again");
        if (pass == 1) {
            canvas(*frame).window()->update();
            settle();
        }
        for (const XpString& shot : shots)
            EXPECT_TRUE(waitFor([&] { return markDrawn(*frame, shot); })) << shot.ToUtf8();
    }
    // "No rating" is what every file holds: the mark goes.
    clickOnScreen(*frame, shots[2]);
    rate(400);
    EXPECT_TRUE(waitFor([&] { return atRest(*frame) && !markDrawn(*frame, shots[2]); }));
    EXPECT_TRUE(markDrawn(*frame, shots[0]));

    // Saved and opened again: the workspace knows the ratings the files do
    // not hold, and the tiles say so.
    const XpString workspace = Path("rated.PLW");
    frame->workspaceManager().setSaveAsChooser([workspace] { return workspace; });
    frame->window().commandAction(203)->trigger();
    settle();
    frame->workspaceManager().newWorkspace();
    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 0; }));
    openThroughTheMenu(*frame, workspace, shots.size());
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(shots); }));
    EXPECT_EQ(recordOf(*frame, shots[1])->getRating(), 2);
    for (const XpString& shot : {shots[0], shots[1]})
        EXPECT_TRUE(waitFor([&] { return markDrawn(*frame, shot); })) << shot.ToUtf8();
    EXPECT_FALSE(markDrawn(*frame, shots[2]));
}

// The commands that need a selected file follow it away and back, without
// a click: found gone when the user comes back to the window, found back by
// the check that follows what is away, or when the user comes back again.
TEST_F(MainFrameAwayFilesTest, CommandsFollowAFileThatComesBack)
{
    const XpString picked = raw("card/picked.qm2");
    auto frame = frameWithImported({picked, raw("kept/other.qm2")});
    frame->window().commandAction(311)->trigger();
    settle();
    click(*frame, picked);
    frame->updateMenuDisplay();
    QAction* turn = frame->window().commandAction(520);
    ASSERT_TRUE(turn->isEnabled());
    for (const bool byActivation : {false, true}) {
        SCOPED_TRACE(byActivation ? "back, and the user comes back to the window" : "back, while the check runs");
        moveAway("card", "card-away");
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&frame->window(), &activate);
        EXPECT_TRUE(waitFor([&] { return !turn->isEnabled(); })) << "nothing to turn";
        moveAway("card-away", "card");
        if (byActivation)
            QCoreApplication::sendEvent(&frame->window(), &activate);
        EXPECT_TRUE(waitFor([&] { return turn->isEnabled(); }));
        EXPECT_TRUE(tileOf(*frame, picked)->isSelected());
        EXPECT_FALSE(marked(*frame, picked));
    }
}

} // namespace main_frame_away_files_test
