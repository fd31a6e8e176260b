// pellora's main window on the paths where a crash or a lost workspace,
// item or rating would hurt most: panes turned with Ctrl+Tab and their
// count changed while they show pictures; items whose paths a workspace file
// cannot hold; ratings of files without a rating field, through a save and
// a reopen; damaged and hostile workspace files opened through the File
// menu, which are refused or clamped and never written; and a workspace
// opened and left alone, which has nothing to save.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/XfApplication.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/app/RootPanel.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "uikit/LfLink.h"
#include "ui/DlgMessage.h"
#include "ui/UiAccelTable.h"
#include "uikit/LfHostWidget.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_safety_test {

using namespace pellora;
using browser::BbContents;
using browser::BbUIObjectContents;

namespace {

struct Colour {
    int r, g, b;
};

class MainFrameSafetyTest : public pellora_test::MainFrameFixture {
protected:
    MainFrameSafetyTest()
    {
        boxes.answer = 1;
        // A file "to open" keeps the start-up chooser away.
        pendingOpenList() = {XpString(u"pending")};
        // The events made here carry no time: no two clicks make a double-click.
        LfWindowProcedure::setDoubleClickMetrics(0, 0);
    }
    ~MainFrameSafetyTest() override { LfWindowProcedure::setDoubleClickMetrics(-1, -1); }

    // The window shown at a size where four panes have room.
    std::unique_ptr<MainFrame> shownFrame()
    {
        auto frame = makeFrame();
        frame->window().resize(1180, 820);
        frame->window().show();
        QCoreApplication::processEvents();
        return frame;
    }

    XpString flatJpeg(const std::string& name, Colour colour, int width = 900, int height = 700)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.pixel = [colour](int, int, uint8_t rgb[3]) {
            rgb[0] = uint8_t(colour.r);
            rgb[1] = uint8_t(colour.g);
            rgb[2] = uint8_t(colour.b);
        };
        const XpString path = WriteBytes(name, xpfixtures::MakeJpeg(recipe));
        m_colours[path.ToUtf8()] = colour;
        return path;
    }

    // The files imported through File/Add files, each listed with its
    // thumbnail read.
    void importFiles(MainFrame& frame, const std::vector<XpString>& paths)
    {
        PlWorkspaceChoosers choosers;
        choosers.addFiles = [paths] { return paths; };
        frame.workspaceManager().setChoosers(choosers);
        frame.window().commandAction(210)->trigger();
        ASSERT_TRUE(waitFor([&] { return frame.allThumbnailsRead(paths) && fileCount(frame) == int(paths.size()); }));
        settle();
    }

    // A new, empty workspace, once the browser shows no tile of the last
    // one (its layout runs on the view's own thread).
    static void emptyWorkspace(MainFrame& frame)
    {
        frame.workspaceManager().newWorkspace();
        ASSERT_TRUE(waitFor([&] { return fileCount(frame) == 0; }));
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

    static XpSharedPtr<BbContents> recordOf(MainFrame& frame, const XpString& path)
    {
        PlDatabaseAccessor* accessor = frame.workspaceManager().getWorkspace().getDatabaseAccessor();
        return accessor ? accessor->findContents(PlDatabaseAccessor::makeKey(path)) : XpSharedPtr<BbContents>();
    }

    static void selectAll(MainFrame& frame)
    {
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        for (const XpSharedPtr<BbUIObjectContents>& tile : tiles)
            frame.browserViewManager().selectTile(tile, true);
        frame.workspaceManager().updateSelectionState();
    }

    // --- The panes as the user reaches them -----------------------------------------
    static QWidget* widgetOf(const PreviewPane& pane) { return pane.window(); }

    static void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }

    static void click(const PreviewPane& pane)
    {
        QWidget* widget = widgetOf(pane);
        ASSERT_NE(widget, nullptr);
        const QPoint centre = widget->rect().center();
        mouse(widget, QEvent::MouseButtonPress, centre, Qt::LeftButton);
        mouse(widget, QEvent::MouseButtonRelease, centre, Qt::NoButton);
        settle();
    }

    static void drag(const PreviewPane& pane)
    {
        QWidget* widget = widgetOf(pane);
        ASSERT_NE(widget, nullptr);
        QPoint at = widget->rect().center();
        mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
        for (int i = 0; i < 6; ++i) {
            at += QPoint(-25, -15);
            mouse(widget, QEvent::MouseMove, at, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        mouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
        settle();
    }

    static void ctrlTab(const PreviewPane& pane, bool backward = false)
    {
        QWidget* widget = widgetOf(pane);
        ASSERT_NE(widget, nullptr);
        const Qt::KeyboardModifiers modifiers = backward ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
        QKeyEvent press(QEvent::KeyPress, backward ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        QKeyEvent release(QEvent::KeyRelease, backward ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
        settle();
    }

    static QRect areaOf(MainFrame& frame, const PreviewPane& pane)
    {
        QWidget* widget = widgetOf(pane);
        if (!widget || !frame.window().isAncestorOf(widget))
            return QRect();
        return QRect(widget->mapTo(&frame.window(), QPoint(0, 0)), widget->size());
    }

    bool isColour(QRgb pixel, Colour c) const
    {
        return std::abs(qRed(pixel) - c.r) + std::abs(qGreen(pixel) - c.g) + std::abs(qBlue(pixel) - c.b) <= 45;
    }

    // The first `shown` panes, in their order on the screen, each show the
    // picture its key names (the window's pixels at its centre); the others
    // are hidden.
    void expectPanesShowTheirPictures(MainFrame& frame, int shown, const char* step)
    {
        SCOPED_TRACE(step);
        const std::vector<XpSharedPtr<PreviewPane>>& panes = frame.panes();
        ASSERT_EQ(panes.size(), 4u);
        std::vector<QRect> areas;
        for (int p = 0; p < 4; ++p) {
            const PreviewPane& pane = *panes[size_t(p)];
            if (p >= shown) {
                EXPECT_TRUE(pane.isHidden()) << "position " << p;
                continue;
            }
            EXPECT_FALSE(pane.isHidden()) << "position " << p;
            const PreviewKey key = pane.getKey();
            ASSERT_FALSE(key.isEmpty()) << "position " << p;
            const auto found = m_colours.find(key.getContentsKey().getLastPath().ToUtf8());
            ASSERT_NE(found, m_colours.end());
            QImage picture;
            QRect area;
            const bool painted = waitFor([&] {
                frame.rootPanel().invalidate();
                QCoreApplication::processEvents();
                area = areaOf(frame, pane);
                if (area.isEmpty())
                    return false;
                picture = frame.window().grab().toImage().convertToFormat(QImage::Format_RGB32);
                return isColour(picture.pixel(area.center()), found->second);
            });
            EXPECT_TRUE(painted) << "position " << p << " shows " << found->first;
            areas.push_back(area);
        }
        // The screen order: side by side, and with four two rows of two.
        if (shown >= 2) {
            EXPECT_LT(areas[0].left(), areas[1].left());
            EXPECT_EQ(areas[0].top(), areas[1].top());
        }
        if (shown == 4) {
            EXPECT_EQ(areas[2].left(), areas[0].left());
            EXPECT_GT(areas[2].top(), areas[0].top());
            EXPECT_EQ(areas[3].left(), areas[1].left());
        }
        // The active pane is a shown one.
        const XpSharedPtr<PreviewPane> active = frame.previewViewManager().activePane();
        ASSERT_TRUE(active);
        const int32_t position = frame.previewViewManager().findPaneIndex(active->index());
        EXPECT_GE(position, 0);
        EXPECT_LT(position, shown);
    }

    static std::vector<PreviewKey> keysOf(MainFrame& frame)
    {
        std::vector<PreviewKey> keys;
        for (const XpSharedPtr<PreviewPane>& pane : frame.panes())
            keys.push_back(pane->getKey());
        return keys;
    }

    // --- Workspaces --------------------------------------------------------------------
    void saveAs(MainFrame& frame, const XpString& path)
    {
        frame.workspaceManager().setSaveAsChooser([path] { return path; });
        frame.window().commandAction(203)->trigger();
    }

    // File/Open of the path; when it opens, until its items are listed.
    bool openThroughTheMenu(MainFrame& frame, const XpString& path, size_t items)
    {
        PlWorkspaceChoosers choosers;
        choosers.openWorkspace = [path] { return path; };
        frame.workspaceManager().setChoosers(choosers);
        frame.window().commandAction(201)->trigger();
        const PLWorkspace& workspace = frame.workspaceManager().getWorkspace();
        const bool opened = workspace.hasOwnPath() && workspace.getPath() == path;
        if (opened) {
            EXPECT_TRUE(waitFor([&] { return fileCount(frame) == int(items); }));
        }
        settle();
        return opened;
    }

    // Ctrl+O as the user presses it, its chooser cancelled: the question
    // boxes it showed.
    std::vector<std::string> pressCtrlO(MainFrame& frame)
    {
        PlWorkspaceChoosers choosers;
        choosers.openWorkspace = [] { return XpString(); };
        frame.workspaceManager().setChoosers(choosers);
        const size_t before = boxes.shown.size();
        // The program's main window takes the program's shortcuts.
        m_app.setMainFrame(&frame.window());
        EXPECT_TRUE(frame.window().accelerators()->handleKey(&frame.window(), Qt::Key_O, Qt::ControlModifier));
        m_app.setMainFrame(nullptr);
        settle();
        return std::vector<std::string>(boxes.shown.begin() + std::ptrdiff_t(before), boxes.shown.end());
    }

    static std::string text(const char16_t* key) { return browser::getBrowserString(key).ToUtf8(); }

    // A workspace of `files` small pictures shown in `panes` panes (the
    // View menu's command), saved as `name`: the pictures' paths.
    std::vector<XpString> savedWorkspace(MainFrame& frame, int files, uint32_t panesCommand, const std::string& name)
    {
        static const Colour kColours[] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
        std::vector<XpString> paths;
        for (int i = 0; i < files; ++i)
            paths.push_back(flatJpeg("pics/" + std::string(1, char('a' + i)) + ".jpg", kColours[i % 3], 64, 48));
        importFiles(frame, paths);
        frame.window().commandAction(panesCommand)->trigger();
        settle();
        saveAs(frame, Path(name));
        EXPECT_TRUE(boxes.shown.empty());
        return paths;
    }

    std::map<std::string, Colour> m_colours;
};

// A file of the camera's RAW format: with the camera's rating field holding
// the rating (0 none) or, for -1, without the field.
XpString writeRaw(const xpfixtures::XpTempDir& dir, const std::string& name, int32_t ratingField)
{
    xpfixtures::RawFileOptions o;
    o.format = xpfixtures::RawFormat::Qm2;
    o.modelCode = 1;
    o.width = 256;
    o.height = 192;
    o.keepDecoded = false;
    if (ratingField < 0)
        o.rating = -1;
    return dir.WriteBytes(name, xpfixtures::WriteRawFile(o).bytes);
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void setI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

void setU64(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void setF64(std::vector<uint8_t>& b, size_t at, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    setU64(b, at, bits);
}

} // namespace

// The crash path of the preview layout: four panes filled from the
// thumbnails, Ctrl+Tab, two panes, a click, 100 %, a drag in each pane, four
// again. The pictures move with their panes, the screen shows the panes in
// the manager's order, hidden panes keep their pictures, and every shown
// pane's pixels are the picture its key names.
TEST_F(MainFrameSafetyTest, CtrlTabRotation)
{
    auto frame = shownFrame();
    const std::vector<XpString> paths = {
        flatJpeg("pics/red.jpg", {220, 40, 40}), flatJpeg("pics/green.jpg", {40, 190, 60}),
        flatJpeg("pics/blue.jpg", {40, 70, 220}), flatJpeg("pics/yellow.jpg", {230, 210, 40})};
    importFiles(*frame, paths);

    frame->window().commandAction(333)->trigger();   // four panes, the preview layout
    settle();
    ASSERT_EQ(frame->configuration().viewMode().get(), 4);
    // Each pane clicked, then a thumbnail shown in it (as its double-click does).
    for (int p = 0; p < 4; ++p) {
        click(*frame->panes()[size_t(p)]);
        const XpSharedPtr<BbUIObjectContents> tile = tileOf(*frame, paths[size_t(p)]);
        ASSERT_TRUE(tile);
        frame->browserViewManager().clearSelection();
        frame->browserViewManager().selectTile(tile, true);
        frame->browserViewManager().contentsPreviewSelected();
        settle();
    }
    expectPanesShowTheirPictures(*frame, 4, "four panes filled");
    const std::vector<PreviewKey> filled = keysOf(*frame);
    for (size_t p = 0; p < 4; ++p)
        EXPECT_EQ(filled[p].getContentsKey().getLastPath(), paths[p]);

    // Ctrl+Tab in the first pane: each picture one place on, the active
    // place stays the first.
    click(*frame->panes()[0]);
    ctrlTab(*frame->panes()[0]);
    std::vector<PreviewKey> turned = keysOf(*frame);
    EXPECT_EQ(turned, (std::vector<PreviewKey>{filled[1], filled[2], filled[3], filled[0]}));
    EXPECT_EQ(frame->previewViewManager().findPaneIndex(frame->previewViewManager().activePaneID().get()), 0);
    // The thumbnails follow the picture that came into the active place.
    browser::BbContentsVector selected;
    frame->browserViewManager().getSelectedContents(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->getPath(), paths[1]);
    expectPanesShowTheirPictures(*frame, 4, "after Ctrl+Tab");

    // Two panes, a click in the right one, 100 %, a drag in the left one and
    // in the right one.
    frame->window().commandAction(331)->trigger();
    settle();
    expectPanesShowTheirPictures(*frame, 2, "two panes");
    EXPECT_EQ(keysOf(*frame), turned) << "the hidden panes keep their pictures";
    click(*frame->panes()[1]);
    frame->window().commandAction(344)->trigger();
    settle();
    ASSERT_FALSE(frame->configuration().previewMode().get());
    drag(*frame->panes()[0]);
    // Its thumbnail clicked in the strip: shown in place, every pane showing
    // its item itself.
    frame->browserViewManager().contentsPreviewSelectedInPlace();
    settle();
    drag(*frame->panes()[1]);
    frame->browserViewManager().contentsPreviewSelectedInPlace();
    settle();
    expectPanesShowTheirPictures(*frame, 2, "two panes dragged at 100 %");

    // Ctrl+Tab with two panes brings a hidden picture into view.
    ctrlTab(*frame->panes()[1]);
    turned = keysOf(*frame);
    EXPECT_EQ(turned[1], filled[3]);
    expectPanesShowTheirPictures(*frame, 2, "two panes turned");

    // Four again: the hidden pictures come back where they were kept.
    frame->window().commandAction(333)->trigger();
    settle();
    EXPECT_EQ(keysOf(*frame), turned);
    expectPanesShowTheirPictures(*frame, 4, "four panes again");
    // Backwards, twice: the first order again.
    ctrlTab(*frame->panes()[0], true);
    ctrlTab(*frame->panes()[0], true);
    EXPECT_EQ(keysOf(*frame), filled);
    expectPanesShowTheirPictures(*frame, 4, "turned back");
    xpSaveTestRender(frame->window().grab(), QStringLiteral("pellora-main-window-four-panes-turned.png"));

    // A pane shown empty forgets its key and reads nothing for it.
    frame->previewViewManager().clearPane(2);
    EXPECT_TRUE(frame->panes()[2]->getKey().isEmpty());
    EXPECT_FALSE(frame->panes()[2]->getPreview());
}

// An item whose path a workspace file cannot hold is refused when it is
// added, by name; a save that cannot write an item fails by name and leaves
// the file on disk as it was.
TEST_F(MainFrameSafetyTest, LongPathItem)
{
    std::string folder = "pics";
    while (folder.size() < 1040)
        folder += "/" + std::string(200, 'd');
    const XpString longPath = flatJpeg(folder + "/long.jpg", {200, 200, 200}, 64, 48);
    ASSERT_GT(longPath.GetLength(), kPlwMaxPathUnits);
    const XpString shortPath = flatJpeg("pics/short.jpg", {20, 20, 20}, 64, 48);

    auto frame = shownFrame();
    PlWorkspaceChoosers choosers;
    choosers.addFiles = [&] { return std::vector<XpString>{longPath, shortPath}; };
    frame->workspaceManager().setChoosers(choosers);
    frame->window().commandAction(210)->trigger();
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({shortPath}) && fileCount(*frame) == 1; }));
    settle();
    EXPECT_FALSE(recordOf(*frame, longPath));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "\"long.jpg\" was not added to the workspace: its path is longer than a workspace file "
                              "can hold (1,025 characters).");

    // Saved with the one item; then a record the file cannot hold reaches
    // the workspace: the save names it and the file stays as it was.
    const XpString workspace = Path("keep.PLW");
    saveAs(*frame, workspace);
    ASSERT_EQ(boxes.shown.size(), 1u);
    ASSERT_TRUE(frame->workspaceManager().getWorkspace().hasOwnPath());
    const std::string saved = Read("keep.PLW");
    ASSERT_EQ(saved.size(), 80u + 28u + 8u + 4032u);
    PlDatabaseAccessor* accessor = frame->workspaceManager().getWorkspace().getDatabaseAccessor();
    PlWorkspaceItemData facts;
    facts.id = 77;
    facts.path = longPath;
    ASSERT_TRUE(accessor->addItemFromWorkspace(longPath, frame->workspaceManager().getWorkspace().contentsOf(facts)));
    frame->window().commandAction(202)->trigger();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[1].find("cannot hold \"long.jpg\""), std::string::npos) << boxes.shown[1];
    EXPECT_NE(boxes.shown[1].find("keep.PLW"), std::string::npos) << boxes.shown[1];
    EXPECT_EQ(Read("keep.PLW"), saved);
    // The workspace is still named by its file, which it still holds.
    EXPECT_TRUE(frame->workspaceManager().getWorkspace().hasOwnPath());
    EXPECT_TRUE(frame->workspaceManager().getWorkspace().isFileHeld());
}

// Ratings stick: a JPEG and a generated RAW file without a rating field keep
// the rating given through a save and a reopen, the user told in the status
// bar by the files' paths, their tiles marked as rated in the workspace only
// (after the reopen too); a camera file takes the rating into its rating
// field.
TEST_F(MainFrameSafetyTest, RatingWithoutFileField)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    const XpString jpeg = WriteBytes("pics/plain.jpg", xpfixtures::MakeJpeg(recipe));
    const XpString noField = writeRaw(*this, "pics/nofield.qm2", -1);
    const XpString camera = writeRaw(*this, "pics/camera.qm2", 0);
    const XpSharedPtr<XpImageIo> raw = xpCreateImageIo(XP_FILE_TYPE_QM2);
    uint32_t stored = 99;
    ASSERT_EQ(raw->ReadRating(camera, stored), XP_OK) << "the camera's file has its rating field";
    EXPECT_EQ(stored, 0u);
    EXPECT_NE(raw->ReadRating(noField, stored), XP_OK);
    const std::string jpegBytes = Read("pics/plain.jpg");
    const std::string noFieldBytes = Read("pics/nofield.qm2");

    auto frame = shownFrame();
    const std::vector<XpString> paths = {jpeg, noField, camera};
    importFiles(*frame, paths);
    // The thumbnail layout, where every tile can be selected.
    frame->window().commandAction(311)->trigger();
    settle();
    selectAll(*frame);
    boxes.shown.clear();
    frame->updateMenuDisplay();
    QAction* fourStars = frame->window().commandAction(404);
    ASSERT_TRUE(fourStars->isEnabled());
    fourStars->trigger();
    settle();
    EXPECT_TRUE(boxes.shown.empty()) << "no box: " << boxes.shown.front();
    // By their paths, so that the folder shows.
    const std::string told = frame->window().noticeText().ToUtf8();
    EXPECT_NE(told.find("\"" + xpGetDisplayPath(jpeg).ToUtf8() + "\""), std::string::npos) << told;
    EXPECT_NE(told.find("\"" + xpGetDisplayPath(noField).ToUtf8() + "\""), std::string::npos) << told;
    EXPECT_EQ(told.find("camera.qm2"), std::string::npos) << told;
    PlDatabaseAccessor* accessor = frame->workspaceManager().getWorkspace().getDatabaseAccessor();
    const auto inWorkspaceOnly = [&](const XpString& path) {
        const XpSharedPtr<BbContents> record = recordOf(*frame, path);
        return record && accessor->isRatingInWorkspaceOnly(*record);
    };
    EXPECT_TRUE(inWorkspaceOnly(jpeg));
    EXPECT_TRUE(inWorkspaceOnly(noField));
    EXPECT_FALSE(inWorkspaceOnly(camera));
    for (const XpString& path : paths)
        EXPECT_EQ(recordOf(*frame, path)->getRating(), 3) << path.ToUtf8();
    ASSERT_EQ(raw->ReadRating(camera, stored), XP_OK);
    EXPECT_EQ(stored, 4u) << "four stars, written into the camera's field";
    EXPECT_EQ(Read("pics/plain.jpg"), jpegBytes);
    EXPECT_EQ(Read("pics/nofield.qm2"), noFieldBytes);
    EXPECT_TRUE(frame->workspaceManager().isModified());

    // Saved, emptied, opened again: every rating is back, nothing is told.
    const XpString workspace = Path("rated.PLW");
    saveAs(*frame, workspace);
    EXPECT_FALSE(frame->workspaceManager().isModified());
    emptyWorkspace(*frame);
    ASSERT_TRUE(openThroughTheMenu(*frame, workspace, 3));
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    settle();
    for (const XpString& path : paths)
        EXPECT_EQ(recordOf(*frame, path)->getRating(), 3) << path.ToUtf8();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(frame->window().noticeText().IsEmpty());
    accessor = frame->workspaceManager().getWorkspace().getDatabaseAccessor();
    EXPECT_TRUE(inWorkspaceOnly(jpeg));
    EXPECT_TRUE(inWorkspaceOnly(noField));
    EXPECT_FALSE(inWorkspaceOnly(camera));
    EXPECT_TRUE(pressCtrlO(*frame).empty());
}

// A workspace opened and left alone has nothing to save: Ctrl+O asks
// nothing, and neither does it after a workspace that did not open.
TEST_F(MainFrameSafetyTest, OpeningAWorkspaceAndPressingCtrlOAsksNothing)
{
    auto frame = shownFrame();
    const std::vector<XpString> paths = savedWorkspace(*frame, 2, 332, "two.PLW");   // three panes
    const XpString workspace = Path("two.PLW");
    const std::string saved = Read("two.PLW");

    frame->configuration().viewMode() = 1;
    emptyWorkspace(*frame);
    ASSERT_TRUE(openThroughTheMenu(*frame, workspace, 2));
    EXPECT_EQ(frame->configuration().viewMode().get(), 3);
    EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    settle();
    EXPECT_FALSE(frame->workspaceManager().isModified());
    EXPECT_TRUE(pressCtrlO(*frame).empty());
    EXPECT_EQ(Read("two.PLW"), saved);

    // A change asks, with Cancel as the answer that keeps everything.
    frame->window().commandAction(330)->trigger();   // one pane
    settle();
    boxes.answer = WorkspaceManager::kCancel;
    const std::vector<std::string> asked = pressCtrlO(*frame);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], text(u"Warnings/WSP/SaveConfirm1"));
    EXPECT_EQ(Read("two.PLW"), saved);

    // A file that does not open leaves the open workspace as it was, its
    // change still unsaved: the next Ctrl+O asks about it once more, and
    // neither file is written.
    boxes.answer = 8;
    Write("broken.PLW", "not a workspace");
    EXPECT_FALSE(openThroughTheMenu(*frame, Path("broken.PLW"), 0));
    EXPECT_TRUE(frame->workspaceManager().getWorkspace().getPath() == workspace);
    EXPECT_EQ(fileCount(*frame), 2);
    boxes.shown.clear();
    boxes.answer = WorkspaceManager::kCancel;
    EXPECT_EQ(pressCtrlO(*frame), std::vector<std::string>{text(u"Warnings/WSP/SaveConfirm1")});
    EXPECT_EQ(Read("broken.PLW"), "not a workspace");
    EXPECT_EQ(Read("two.PLW"), saved);
}

namespace {

// pellora's own message box, each answer kept.
class AnsweredBoxes : public PlDialogMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override
    {
        answers.push_back(PlDialogMessageBoxHost::show(type, text));
        return answers.back();
    }
    std::vector<int32_t> answers;
};

// Once the message box is up with the keyboard focus in it, the key typed
// there (at most the tests' wait budget).
void typeIntoTheBox(int key, Qt::KeyboardModifiers modifiers, std::string* seen)
{
    auto* poll = new QTimer;
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    QObject::connect(poll, &QTimer::timeout, [poll, key, modifiers, seen, end] {
        auto* box = dynamic_cast<DlgMessage*>(QApplication::activeModalWidget());
        QWidget* focus = QApplication::focusWidget();
        const bool ready = box && focus && focus->window() == box;
        if (!ready && std::chrono::steady_clock::now() < end)
            return;
        poll->stop();
        poll->deleteLater();
        ASSERT_TRUE(ready) << "no message box with the focus";
        *seen = "shown";
        QKeyEvent down(QEvent::KeyPress, key, modifiers, modifiers == Qt::NoModifier ? QString(QChar(key).toLower()) : QString());
        QCoreApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(focus, &up);
    });
    poll->start(5);
}

} // namespace

// The question about an unsaved workspace answers to the letters of its
// buttons, typed alone or with Alt wherever its focus is: Y saves, N
// discards, C keeps the window as it is. The same for a workspace that
// has no file yet.
TEST_F(MainFrameSafetyTest, TheSaveQuestionAnswersToItsLetters)
{
    auto frame = shownFrame();
    AnsweredBoxes dialogs;
    dialogs.setParent(&frame->window());
    PlMessageBoxHost* recording = setPlMessageBoxHost(&dialogs);
    PlWorkspaceChoosers none;
    none.openWorkspace = [] { return XpString(); };
    auto askByCtrlO = [&](int key, Qt::KeyboardModifiers modifiers) {
        frame->workspaceManager().setChoosers(none);
        std::string seen;
        typeIntoTheBox(key, modifiers, &seen);
        m_app.setMainFrame(&frame->window());
        EXPECT_TRUE(frame->window().accelerators()->handleKey(&frame->window(), Qt::Key_O, Qt::ControlModifier));
        m_app.setMainFrame(nullptr);
        settle();
        EXPECT_EQ(seen, "shown");
    };

    // Not saved yet: "n" discards it.
    setPlMessageBoxHost(recording);
    importFiles(*frame, {flatJpeg("pics/first.jpg", {90, 90, 90}, 64, 48)});
    setPlMessageBoxHost(&dialogs);
    askByCtrlO(Qt::Key_N, Qt::NoModifier);
    ASSERT_EQ(dialogs.answers, (std::vector<int32_t>{8}));

    setPlMessageBoxHost(recording);
    emptyWorkspace(*frame);
    savedWorkspace(*frame, 2, 332, "two.PLW");
    setPlMessageBoxHost(&dialogs);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int32_t answer;
    } cases[] = {
        {Qt::Key_C, Qt::NoModifier, WorkspaceManager::kCancel}, {Qt::Key_C, Qt::AltModifier, WorkspaceManager::kCancel},
        {Qt::Key_N, Qt::AltModifier, 8},                        {Qt::Key_Y, Qt::NoModifier, 4},
        {Qt::Key_Y, Qt::AltModifier, 4},
    };
    uint32_t panes = 330;
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(int(c.modifiers) | c.key).toString().toStdString());
        // A change to ask about: one pane, then two, in turn.
        frame->window().commandAction(panes)->trigger();
        panes = panes == 330 ? 331 : 330;
        settle();
        ASSERT_TRUE(frame->workspaceManager().isModified());
        const std::string before = Read("two.PLW");
        dialogs.answers.clear();
        askByCtrlO(c.key, c.modifiers);
        ASSERT_EQ(dialogs.answers, (std::vector<int32_t>{c.answer}));
        if (c.answer == 4)
            EXPECT_NE(Read("two.PLW"), before) << "Yes saves";
        else
            EXPECT_EQ(Read("two.PLW"), before);
        if (c.answer != 8)
            EXPECT_EQ(frame->workspaceManager().isModified(), c.answer == WorkspaceManager::kCancel);
    }
    setPlMessageBoxHost(recording);
}

// Workspace files cut short, or whose counts disagree with their length:
// each is refused with a message that says what is wrong, opens nothing,
// leaves nothing to save, and stays on disk as it was.
TEST_F(MainFrameSafetyTest, TruncatedWorkspace)
{
    auto frame = shownFrame();
    savedWorkspace(*frame, 3, 331, "good.PLW");   // two panes: two pane records
    const std::vector<uint8_t> good = bytesOf(Read("good.PLW"));
    const size_t items = 80 + 2 * 28 + 8;
    ASSERT_EQ(good.size(), items + 3 * 4032);
    emptyWorkspace(*frame);

    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    auto counted = [&](uint64_t n) {
        std::vector<uint8_t> b = good;
        setU64(b, items - 8, n);
        return b;
    };
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), 100, 0);
    const std::string path = Native("damaged.PLW");
    auto cutShort = [&](int64_t listed, int64_t whole) {
        return "The workspace \"" + path + "\" cannot be opened: the file is cut short. It lists " +
               std::to_string(listed) + " pictures, but holds only " + std::to_string(whole) +
               " of them whole. The file was left as it is.";
    };
    const std::string beforeList = "The workspace \"" + path +
                                   "\" cannot be opened: the file is cut short before its list of pictures, so it "
                                   "names none of them. The file was left as it is.";
    const std::string extra = "The workspace \"" + path + "\" cannot be opened: the file holds more than the ";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;   // the start of it
    } cases[] = {
        {"200 bytes of it", cut(200), cutShort(3, 0)},
        {"the last record cut short", cut(good.size() - 1000), cutShort(3, 2)},
        {"the item count cut short", cut(items - 3), beforeList},
        {"a pane record cut short (100 bytes)", cut(100), beforeList},
        {"the header cut short", cut(40), beforeList},
        {"five listed, three held", counted(5), cutShort(5, 3)},
        {"2^64 - 1 listed", counted(~0ull), cutShort(INT64_MAX, 3)},
        {"one listed, three held", counted(1), extra + "1 pictures it lists"},
        {"bytes after the last record", longer, extra + "3 pictures it lists"},
        {"not a workspace", bytesOf("<plist/>"), "\"" + path + "\" cannot be opened: it is not a pellora workspace file"},
        {"empty", {}, "\"" + path + "\" cannot be opened: it is not a pellora workspace file"},
    };
    boxes.answer = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("damaged.PLW", c.bytes);
        boxes.shown.clear();
        EXPECT_FALSE(openThroughTheMenu(*frame, Path("damaged.PLW"), 0));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].substr(0, c.message.size()), c.message) << boxes.shown[0];
        EXPECT_EQ(fileCount(*frame), 0);
        EXPECT_FALSE(frame->workspaceManager().getWorkspace().hasOwnPath());
        EXPECT_FALSE(frame->workspaceManager().getWorkspace().isFileHeld());
        EXPECT_TRUE(pressCtrlO(*frame).empty()) << "nothing to save";
        EXPECT_EQ(bytesOf(Read("damaged.PLW")), c.bytes) << "the file is as it was";
    }
    EXPECT_EQ(bytesOf(Read("good.PLW")), good);
}

// Values at the ends of their ranges in a whole workspace file: ids, pane
// records, the window's rectangle and the header's settings are taken,
// clamped or left out; the window stays a window on the screen; the file is
// never written.
TEST_F(MainFrameSafetyTest, HostileWorkspaceValues)
{
    auto frame = shownFrame();
    const std::vector<XpString> paths = savedWorkspace(*frame, 2, 331, "good.PLW");   // two panes
    const std::vector<uint8_t> good = bytesOf(Read("good.PLW"));
    const size_t panes = 80;
    const size_t items = 80 + 2 * 28 + 8;
    ASSERT_EQ(good.size(), items + 2 * 4032);
    emptyWorkspace(*frame);

    using Patch = std::function<void(std::vector<uint8_t>&)>;
    auto rect = [](int32_t l, int32_t t, int32_t r, int32_t b) {
        return Patch([=](std::vector<uint8_t>& bytes) {
            setI32(bytes, 8, l);
            setI32(bytes, 12, t);
            setI32(bytes, 16, r);
            setI32(bytes, 20, b);
        });
    };
    struct Case {
        const char* name;
        Patch patch;
    } cases[] = {
        {"item ids INT32_MAX and INT32_MIN",
         [&](std::vector<uint8_t>& b) {
             setI32(b, items, INT32_MAX);
             setI32(b, items + 4032, INT32_MIN);
             setI32(b, panes, INT32_MAX);
             setI32(b, panes + 28, INT32_MIN);
         }},
        {"two items of one id", [&](std::vector<uint8_t>& b) { setI32(b, items + 4032, b[items]); }},
        {"a pane of item 0xFFFFFFFF, version 127",
         [&](std::vector<uint8_t>& b) {
             setI32(b, panes, -1);
             b[panes + 28 + 4] = 0x7F;
         }},
        {"the window near INT32_MAX", rect(INT32_MAX - 1000, INT32_MAX - 800, INT32_MAX, INT32_MAX)},
        {"the window near INT32_MIN", rect(INT32_MIN, INT32_MIN, INT32_MIN + 1000, INT32_MIN + 800)},
        {"the window over the whole range", rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)},
        {"the window turned over", rect(INT32_MAX - 10, 0, INT32_MIN + 10, 700)},
        {"header values out of range",
         [&](std::vector<uint8_t>& b) {
             setI32(b, 4, INT32_MIN);
             setI32(b, 28, INT32_MAX);
             setI32(b, 40, INT32_MAX);
             setI32(b, 44, INT32_MIN);
             setI32(b, 56, INT32_MIN);
             setF64(b, 64, 1e308);
         }},
        {"ratings and types out of range",
         [&](std::vector<uint8_t>& b) {
             setI32(b, items + 2084, INT32_MAX);
             setI32(b, items + 2056, INT32_MIN);
             setI32(b, items + 4032 + 3144, INT32_MAX);
             setI32(b, items + 4032 + 3148, INT32_MIN);
         }},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    boxes.answer = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.patch(bytes);
        WriteBytes("hostile.PLW", bytes);
        boxes.shown.clear();
        ASSERT_TRUE(openThroughTheMenu(*frame, Path("hostile.PLW"), 2));
        EXPECT_TRUE(boxes.shown.empty());
        pump();
        // A window of at least the smallest size, no larger than the screen,
        // on it.
        const QRect placed = frame->window().geometry();
        EXPECT_GE(placed.width(), 800);
        EXPECT_LE(placed.width(), std::max(screen.width(), 800));
        EXPECT_LE(placed.height(), std::max(screen.height(), 600));
        EXPECT_TRUE(placed.intersects(screen)) << placed.x() << "," << placed.y();
        const int32_t viewMode = frame->configuration().viewMode().get();
        EXPECT_TRUE(viewMode >= 1 && viewMode <= 4);
        EXPECT_LE(frame->configuration().layoutThumbWidth().get(), 600);
        // Nothing to save, nothing written.
        EXPECT_TRUE(pressCtrlO(*frame).empty());
        EXPECT_EQ(bytesOf(Read("hostile.PLW")), bytes);
        // One more item gets an id of its own.
        const XpString more = flatJpeg("pics/more.jpg", {90, 90, 90}, 32, 32);
        std::vector<XpString> all = paths;
        all.push_back(more);
        PlWorkspaceChoosers choosers;
        choosers.addFiles = [more] { return std::vector<XpString>{more}; };
        frame->workspaceManager().setChoosers(choosers);
        frame->window().commandAction(210)->trigger();
        ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({more}) && fileCount(*frame) == 3; }));
        settle();
        std::set<int32_t> ids;
        for (const XpString& p : all)
            ids.insert(recordOf(*frame, p)->getId());
        if (std::string(c.name) != "two items of one id") {
            EXPECT_EQ(ids.size(), 3u) << "the new item's id is its own";
        }
        EXPECT_EQ(bytesOf(Read("hostile.PLW")), bytes);
        frame->workspaceManager().setModified(false);
        emptyWorkspace(*frame);
    }
}

// A link that runs its function on every change while it is armed.
template <class T>
class ArmedLink final : public LfLink<T> {
public:
    ArmedLink(std::shared_ptr<bool> armed, std::function<void()> function)
        : m_armed(std::move(armed)), m_function(std::move(function))
    {
    }
    bool invoke(const T&) override
    {
        if (*m_armed)
            m_function();
        return true;
    }
    bool isAlive() const override { return true; }
    LfLink<T>* clone() const override { return new ArmedLink(*this); }

private:
    std::shared_ptr<bool> m_armed;
    std::function<void()> m_function;
};

// What an opening sets going lands in any order with the listing of the
// opened workspace: the first tile selected and shown in the active pane
// by the strip (posted by a selection change), the check of the files on
// disk, a layout. Whether it lands before the listing is complete or right
// after the listing's completion (posted from it), it is no change of the
// workspace: Ctrl+O asks nothing and the file is never written. The second
// pane shows a version its picture does not have, which the strip's fix-up
// turns into the picture itself.
TEST_F(MainFrameSafetyTest, OpeningChangesNothing)
{
    auto frame = shownFrame();
    const std::vector<XpString> paths = savedWorkspace(*frame, 2, 331, "good.PLW");   // two panes
    std::vector<uint8_t> bytes = bytesOf(Read("good.PLW"));
    const size_t panes = 80;
    setI32(bytes, panes, -1);
    bytes[panes + 28 + 4] = 0x7F;
    WriteBytes("odd.PLW", bytes);
    const XpString odd = Path("odd.PLW");
    ASSERT_FALSE(frame->configuration().showVersion().get());
    emptyWorkspace(*frame);

    struct Landing {
        const char* name;
        std::function<void(MainFrame&)> land;
    } landings[] = {
        {"the first tile selected and shown in place",
         [](MainFrame& f) {
             std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
             f.browserViewManager().getTiles(tiles, false);
             if (!tiles.empty())
                 f.browserViewManager().selectTile(tiles.front(), false);
             f.browserViewManager().contentsPreviewSelectedInPlace();
         }},
        {"the files on disk are checked", [](MainFrame& f) { f.followFilesOnDisk(true); }},
        {"the window is laid out", [](MainFrame& f) { f.relayout(); }},
    };
    // Armed, the listing's completion (which tells the selection's state
    // anew) posts the landing once, behind what the completion posts.
    const auto armed = std::make_shared<bool>(false);
    const Landing* posted = nullptr;
    frame->configuration().selectionToggle().changeLinks().add(ArmedLink<bool>(armed, [&] {
        if (fileCount(*frame) != 2 || !posted)
            return;
        *armed = false;
        const Landing* landing = posted;
        MainFrame* f = frame.get();
        QTimer::singleShot(0, [landing, f] { landing->land(*f); });
    }));
    for (const Landing& landing : landings) {
        for (const bool beforeTheListing : {true, false}) {
            SCOPED_TRACE(std::string(landing.name) +
                         (beforeTheListing ? ", before the listing" : ", as the listing completes"));
            boxes.shown.clear();
            posted = beforeTheListing ? nullptr : &landing;
            *armed = !beforeTheListing;
            PlWorkspaceChoosers choosers;
            choosers.openWorkspace = [odd] { return odd; };
            frame->workspaceManager().setChoosers(choosers);
            frame->window().commandAction(201)->trigger();
            ASSERT_TRUE(frame->workspaceManager().getWorkspace().getPath() == odd);
            // Nothing served yet: the listing is still to come.
            if (beforeTheListing)
                landing.land(*frame);
            ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 2 && frame->allThumbnailsRead(paths); }));
            settle();
            EXPECT_FALSE(*armed) << "landed";
            *armed = false;
            EXPECT_FALSE(frame->workspaceManager().isModified());
            EXPECT_TRUE(pressCtrlO(*frame).empty());
            EXPECT_EQ(bytesOf(Read("odd.PLW")), bytes);
            EXPECT_TRUE(boxes.shown.empty());
            emptyWorkspace(*frame);
        }
    }

    // What the user changes while the opened workspace is still listed
    // counts: a click on a tile ends the program's own settling.
    boxes.shown.clear();
    PlWorkspaceChoosers choosers;
    choosers.openWorkspace = [odd] { return odd; };
    frame->workspaceManager().setChoosers(choosers);
    frame->window().commandAction(201)->trigger();
    ASSERT_TRUE(frame->workspaceManager().isOpenSettling());
    QWidget* canvas = frame->window().centralWidget();
    ASSERT_NE(canvas, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(canvas->mapToGlobal(QPoint(1, 1))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    EXPECT_FALSE(frame->workspaceManager().isOpenSettling());
    frame->window().commandAction(330)->trigger();   // one pane
    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 2 && frame->allThumbnailsRead(paths); }));
    settle();
    EXPECT_TRUE(frame->workspaceManager().isModified());
    boxes.answer = WorkspaceManager::kCancel;
    EXPECT_EQ(pressCtrlO(*frame), std::vector<std::string>{text(u"Warnings/WSP/SaveConfirm1")});
    EXPECT_EQ(bytesOf(Read("odd.PLW")), bytes);
}

} // namespace main_frame_safety_test
