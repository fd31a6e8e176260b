/*
 * Drives one browser frame inside a bare main frame and checks what it does with commands,
 * opening, keys, placement and activation. The fixture builds both over a core that lists nothing
 * by itself, so a test first feeds file names to the view, then selects tiles, and then runs
 * commands or asks for their state. Placement passes from one frame to the next through the shared
 * settings, which is why several tests delete the frame and build another. Statements that depend
 * on the main window's size or on keyboard focus come after the main window is shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QComboBox>

#include "TessaroTestApp.h"
#include "UiRealWindows.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfPriorityThreadGroup.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserWnd.h"
#include "tessaro_browser/BbCommandExecutor.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "ui/UiCmdUI.h"
#include "ui/UiMdiFrame.h"
#include "XpTestRender.h"
#include "XpTestPaths.h"

namespace browser_frame_test {

using namespace tessaro_browser;

namespace {

// Passed to the settings as a function pointer, so they open the key themselves and say with each
// call whether they need to write.
XpRegistry* frameKey(bool writable)
{
    return XpRegistry::Open(u"Software/Test/BrowserFrame", XP_REGISTRY_CURRENT_USER,
                            writable ? XP_REGISTRY_READ_WRITE : XP_REGISTRY_READ);
}

// A core whose openFolder reports success without reading anything. The tiles a test sees are
// therefore those it passed to list(), whatever the pictures folder holds on disk.
class QuietCore : public BbCore {
public:
    explicit QuietCore(BbCoreSettings* settings) : BbCore(settings) {}
    XpResult openFolder(const XpString&, int32_t) override { return XP_OK; }
};

// The order of the members matters: they are destroyed in reverse, so the main window goes before
// the core and the settings the browser frame was built on. The frame is a plain pointer that
// tests may delete and replace; view is fetched once in the constructor and does not follow such a
// replacement.
class BrowserFrameTest : public TessaroTestApp {
protected:
    BrowserFrameTest()
    {
        tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS));
        // The folder is made before its path goes into the settings, so the frame starts with a
        // current path that exists.
        std::filesystem::create_directories(Native("pictures"));
        settings.setPath(XpString::FromUtf8(Native("pictures")));
        main.resize(900, 700);
        frame = new BrowserFrame(&main, &core, &settings);
        frame->form()->initialUpdate();
        view = frame->form()->browserView();
    }

    // Adds the names to the shared folder and tells the view that a listing has finished, with all
    // children of the folder. The folder is not emptied between calls, so list({}) adds nothing
    // and sends the earlier items again.
    void list(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            XpSharedPtr<BbContents> item(new BbContentsItem(XpString::FromUtf8(name), folder));
            item->setPath(XpString::FromUtf8("/pictures/" + name));
            item->setDisplayName(XpString::FromUtf8(name));
            // "a.qm2" gives "qm2". Without a dot, rfind returns npos, adding 1 wraps to 0, and the
            // whole name is taken as the extension. The comparison is case-sensitive, and whatever
            // matches none of the three types becomes a JPEG.
            const std::string ext = name.substr(name.rfind('.') + 1);
            item->setFileType(ext == "qmt" ? kBbFileTypeQmt : ext == "qm2" ? kBbFileTypeQm2
                              : ext == "vzk" ? kBbFileTypeVzk : kBbFileTypeJpeg);
            folder->addChild(item);
        }
        view->notify(BbContentsNotificationPtr(
            new BbContentsNotification(kBbNotifyListing, kBbListingFinished, folder, folder->children(), 0)));
    }

    // Asks for the command's state as a menu would. The expectation on runUpdate also fails the
    // test when the frame does not handle the command, so a default state is not mistaken for an
    // answer.
    bool enabled(uint32_t id)
    {
        UiCmdUI item(id);
        EXPECT_TRUE(frame->runUpdate(item));
        return item.isEnabled();
    }
    bool marked(uint32_t id)
    {
        UiCmdUI item(id);
        EXPECT_TRUE(frame->runUpdate(item));
        return item.checkState() != 0;
    }

    BbCoreSettings settings{&frameKey};
    QuietCore core{&settings};
    UiMdiFrame main;
    BrowserFrame* frame = nullptr;
    BrowserMainView* view = nullptr;
    XpSharedPtr<BbContents> folder{new BbContentsComposite(u"file:///pictures/", XpSharedPtr<BbContents>())};
};

} // namespace

TEST_F(BrowserFrameTest, CommandStatesAndMarks)
{
    list({"a.qm2", "b.qmt", "c.vzk", "d.jpg"});
    view->setRawOnly(false);
    struct Case {
        std::vector<std::string> selected;
        bool copy;
        bool selection;
    };
    // Copying parameters needs exactly one selected file, and not a vzk. The file operations need
    // just a non-empty selection. The last row has two files that would each allow copying alone,
    // so it is their number that disables it.
    const Case cases[] = {
        {{}, false, false},
        {{"a.qm2"}, true, true},
        {{"b.qmt"}, true, true},
        {{"c.vzk"}, false, true},
        {{"a.qm2", "b.qmt"}, false, true},
    };
    for (const Case& c : cases) {
        // Clearing the view and sending the listing again gives every row fresh tiles, so no
        // selection is left over from the row before.
        view->clear();
        list({});
        // Starts with everything selected and then Ctrl+clicks the unwanted tiles off. For the row
        // with a.qm2 alone, the clicks go to b.qmt, c.vzk and d.jpg.
        view->selectAll();
        for (const auto& o : view->objects()) {
            const std::string name = o->contents()->name().ToUtf8();
            const bool on = std::find(c.selected.begin(), c.selected.end(), name) != c.selected.end();
            if (o->isSelected() != on)
                view->mouseDown(kBbMouseCtrl, XpPoint(o->bounds().left + 1, o->bounds().top + 1));
        }
        // Stops here if the clicks did not produce the wanted selection, since the states below
        // would then be checked against the wrong row.
        ASSERT_EQ(view->selectedObjects().size(), c.selected.size());
        EXPECT_EQ(enabled(kBrowserCopyParameters), c.copy);
        for (uint32_t id : {kBrowserDelete, kBrowserCopyTo, kBrowserMoveTo, kBrowserRotateLeft, kBrowserRotateRight})
            EXPECT_EQ(enabled(id), c.selection) << id;
        // Pasting needs two things at once: the query must say there is something to paste, and
        // files must be selected. With the query answering false, the command is off even for a
        // full selection.
        frame->setPasteQuery([] { return true; });
        EXPECT_EQ(enabled(kBrowserPasteParameters), c.selection);
        frame->setPasteQuery([] { return false; });
        EXPECT_FALSE(enabled(kBrowserPasteParameters));
    }

    // View modes and, in thumbnail mode, the tile-size thirds.
    frame->runCommand(kBrowserThumbnails);
    EXPECT_TRUE(marked(kBrowserThumbnails));
    EXPECT_FALSE(marked(kBrowserDetails));
    struct Size {
        int32_t position;
        uint32_t mark;
    };
    // The slider's span from 40 to 220 is 180 wide, so each third is 60: small below 100, medium
    // from 100 to 159, large from 160. The rows test both ends and the positions on either side of
    // each boundary.
    for (const Size& s : {Size{40, kBrowserSmallTiles}, Size{99, kBrowserSmallTiles}, Size{100, kBrowserMediumTiles},
                          Size{159, kBrowserMediumTiles}, Size{160, kBrowserLargeTiles}, Size{220, kBrowserLargeTiles}}) {
        frame->form()->setSliderPos(s.position);
        // Checks all three marks at each position, so that two sizes marked together would fail as
        // well.
        for (uint32_t id : {kBrowserSmallTiles, kBrowserMediumTiles, kBrowserLargeTiles})
            EXPECT_EQ(marked(id), id == s.mark) << s.position << " " << id;
    }
    // The other direction: the command sets the tile size, here to the top of the slider's span.
    frame->runCommand(kBrowserLargeTiles);
    EXPECT_EQ(view->tileSize().x, 220);

    // Sorting: the mark follows the key; the current key flips.
    frame->runCommand(kBrowserSortByIso);
    EXPECT_TRUE(marked(kBrowserSortByIso));
    EXPECT_FALSE(marked(kBrowserSortByName));
    const bool ascending = view->isAscending();
    frame->runCommand(kBrowserSortByIso);
    EXPECT_NE(view->isAscending(), ascending);
}

TEST_F(BrowserFrameTest, OpeningKeepsToFiveDocumentsReallyOpen)
{
    list({"1.qm2", "2.qm2", "3.qm2", "4.qm2", "5.qm2", "6.qm2", "7.qm2"});
    view->selectAll();
    // Two documents open, one of them the second file (passed on, not
    // counted); the third file's opening is refused (the memory guard or
    // the reader said no), so it takes no place among the five.
    std::set<std::string> open = {"/elsewhere/a.qm2", "/pictures/2.qm2"};
    // Records every path the frame tries to open, including the refused one, while the set above
    // holds just those that really are open.
    std::vector<std::string> opened;
    view->setOpenHandler([&](const XpString& path) {
        opened.push_back(path.ToUtf8());
        if (path != XpString(u"/pictures/3.qm2"))
            open.insert(path.ToUtf8());
    });
    std::vector<std::pair<int32_t, std::string>> warnings;
    frame->setWarningSink([&](int32_t code, const XpString& text) { warnings.emplace_back(code, text.ToUtf8()); });
    // Both queries read the live set, so the frame sees the count change during the command. It
    // starts at 2; file 1 makes 3, file 2 is already open, file 3 is refused, files 4 and 5 make 4
    // and 5. The limit is then reached, and files 6 and 7 are not tried.
    frame->setDocumentQueries([&] { return int32_t(open.size()); },
                              [&](const XpString& p) { return open.count(p.ToUtf8()) != 0; });
    frame->runCommand(kBrowserOpenSelected);
    EXPECT_EQ(opened, (std::vector<std::string>{"/pictures/1.qm2", "/pictures/2.qm2", "/pictures/3.qm2",
                                                 "/pictures/4.qm2", "/pictures/5.qm2"}));
    EXPECT_EQ(open.size(), size_t(kBrowserDocumentLimit));
    // Two files were left out, yet there is a single warning, and its text contains the limit.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, kBrowserCantOpenFilesCode);
    EXPECT_NE(warnings[0].second.find('5'), std::string::npos);
}

TEST_F(BrowserFrameTest, NeverSmallerThan200)
{
    frame->resize(50, 50);
    EXPECT_GE(frame->width(), 200);
    EXPECT_GE(frame->height(), 200);
}

TEST_F(BrowserFrameTest, Placement)
{
    // No stored position: half the width, two thirds of the height, centred.
    main.show();
    // The fixture's frame was built before the main window was shown. A new one is built now, when
    // the MDI area has its real size, from which the default placement is computed.
    delete frame;
    frame = new BrowserFrame(&main, &core, &settings);
    const QSize area = main.mdiArea()->viewport()->size();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->geometry().size(), QSize(area.width() / 2, 2 * area.height() / 3));
    // Halving both sides forgives some rounding of the centre: where 399 is expected, 398 passes
    // too, as both halve to 199.
    EXPECT_EQ(frame->geometry().center().x() / 2, (area.width() / 2 - 1) / 2);

    // Shown and moved, then the program quits: the show state is kept.
    bool activated = false;
    frame->setActivationHandler([&] { activated = true; });
    frame->activateFrame();
    EXPECT_TRUE(activated);
    frame->setGeometry(30, 40, 300, 250);
    xpSaveTestRender(main.grab(), QStringLiteral("tbrowser-frame.png"));
    frame->savePlacement();
    EXPECT_EQ(settings.intValue(u"ShowCmd", -1), 1);
    // The stored right edge is left plus width, 30 + 300 = 330. QRect::right() would give 329, so
    // the two must not be mixed.
    EXPECT_EQ(settings.intValue(u"NormalPosition_Right", -1), 330);

    // The next frame restores it; closing by the user stores ShowCmd 0.
    delete frame;
    frame = new BrowserFrame(&main, &core, &settings);
    EXPECT_EQ(frame->geometry(), QRect(30, 40, 300, 250));
    frame->activateFrame();
    frame->close();
    EXPECT_EQ(settings.intValue(u"ShowCmd", -1), 0);
    // The closed window goes now, while its settings still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame = nullptr;
}

// The stored show state: the frame starts hidden at its normal rectangle
// whatever it is, and takes the state on when the main frame shows it; the
// next placement stores the same state and the same normal rectangle.
TEST_F(BrowserFrameTest, StoredShowStateIsTakenOnWhenShown)
{
    // What is stored, how the frame must look once shown, and what it stores afterwards. The value
    // 6 also shows the frame minimised but is saved as 2.
    struct Case {
        int32_t stored;
        bool maximised;
        bool minimised;
        int32_t saved;
    };
    const Case cases[] = {
        {1, false, false, 1},
        {3, true, false, 3},
        {2, false, true, 2},
        {6, false, true, 2},
    };
    main.show();
    const QRect normal(30, 40, 300, 250);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        delete frame;
        settings.setIntValue(u"NormalPosition_Left", normal.left());
        settings.setIntValue(u"NormalPosition_Top", normal.top());
        settings.setIntValue(u"NormalPosition_Right", normal.left() + normal.width());
        settings.setIntValue(u"NormalPosition_Bottom", normal.top() + normal.height());
        settings.setIntValue(u"ShowCmd", c.stored);
        frame = new BrowserFrame(&main, &core, &settings);
        EXPECT_FALSE(frame->isVisible());
        EXPECT_FALSE(frame->isMaximized());
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_EQ(frame->geometry(), normal);

        int activations = 0;
        frame->setActivationHandler([&activations] { ++activations; });
        frame->activateFrame();
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->isMaximized(), c.maximised);
        EXPECT_EQ(frame->isMinimized(), c.minimised);
        EXPECT_EQ(main.activeChild(), frame);
        // At least one call, not exactly one, because showing and activating the frame may report
        // more than once.
        EXPECT_GE(activations, 1);
        EXPECT_EQ(frame->form()->hasClientEdge(), c.maximised);
        if (c.maximised) {
            EXPECT_EQ(frame->size(), main.mdiArea()->viewport()->size());
        }
        if (c.stored == 3)
            xpSaveTestRender(main.grab(), QStringLiteral("tbrowser-showcmd3.png"));
        if (c.stored == 2)
            xpSaveTestRender(main.grab(), QStringLiteral("tbrowser-showcmd2.png"));

        // Saved while the frame may be maximised or minimised, so the rectangle stored must be the
        // normal one, not the one on the screen.
        frame->savePlacement();
        EXPECT_EQ(settings.intValue(u"ShowCmd", -1), c.saved);
        EXPECT_EQ(settings.intValue(u"NormalPosition_Left", -1), normal.left());
        EXPECT_EQ(settings.intValue(u"NormalPosition_Bottom", -1), normal.top() + normal.height());

        // Restored, the frame goes back to its normal rectangle.
        frame->showNormal();
        EXPECT_EQ(frame->geometry(), normal);

        // Hidden and shown again, it keeps its current state.
        frame->hide();
        // The settings still hold the saved state, for example 3, but the frame was restored
        // since. It must stay normal, which shows that the stored state is applied at the first
        // showing and not again.
        frame->activateFrame();
        EXPECT_FALSE(frame->isMaximized());
        EXPECT_FALSE(frame->isMinimized());
    }
}

TEST_F(BrowserFrameTest, TellsTheMainFrameItsFolderAndSelection)
{
    view->setRawOnly(false);
    list({"b.jpg", "a.qm2", "c.jpg"});
    view->selectAll();
    std::vector<std::string> paths;
    for (const XpString& path : frame->selectedFilePaths())
        paths.push_back(path.ToUtf8());
    // Sorted so that the check does not depend on the order in which the view arranges its tiles.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/pictures/a.qm2", "/pictures/b.jpg", "/pictures/c.jpg"}));
    EXPECT_EQ(frame->currentFolderPath(), frame->form()->currentPath());
    EXPECT_FALSE(frame->currentFolderPath().IsEmpty());
}

TEST_F(BrowserFrameTest, TheFormHasASunkenEdgeOnlyWhileMaximised)
{
    main.show();
    frame->activateFrame();
    // Renders the form and takes the pixel in the leftmost column at half height, where a sunken
    // edge would be drawn and otherwise the window background shows.
    const auto edgePixel = [&] {
        const QImage image = frame->form()->grab().toImage();
        return image.pixelColor(0, image.height() / 2);
    };
    const QColor background = frame->form()->palette().color(QPalette::Window);
    EXPECT_FALSE(frame->form()->hasClientEdge());
    EXPECT_EQ(edgePixel(), background);
    frame->showMaximized();
    EXPECT_TRUE(frame->form()->hasClientEdge());
    EXPECT_NE(edgePixel(), background);
    xpSaveTestRender(main.grab(), QStringLiteral("tbrowser-maximised.png"));
    frame->showNormal();
    EXPECT_FALSE(frame->form()->hasClientEdge());
    EXPECT_EQ(edgePixel(), background);
}

TEST_F(BrowserFrameTest, BusyWhileAFileCommandRuns)
{
    list({"a.qm2"});
    view->selectAll();
    bool busyInside = false;
    // The chooser runs in the middle of the copy command, which makes it the place to observe the
    // busy state. Returning an empty path ends the command without a destination, and the frame
    // must no longer be busy afterwards.
    frame->form()->setFolderChooser([&](const XpString&, bool allowNew) {
        busyInside = frame->isBusy() && allowNew;
        return XpString();
    });
    EXPECT_FALSE(frame->isBusy());
    frame->runCommand(kBrowserCopyTo);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(frame->isBusy());
}

TEST_F(BrowserFrameTest, KeysActOnlyOutsideThePathBox)
{
    main.show();
    main.activateWindow();
    // Qt gives a widget keyboard focus only while its window is active, so the key checks wait for
    // that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, xpfixtures::kWaitBudgetMilliseconds));
    frame->activateFrame();
    list({"a.qm2", "b.qm2"});
    QLineEdit* edit = frame->form()->pathCombo()->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_F5);
    // Ctrl+A in the path box belongs to its text and must not reach the tiles. The same key sent
    // to the view below selects both files.
    EXPECT_TRUE(view->selectedObjects().empty());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selectedObjects().size(), 2u);
}

namespace {

// A family of workers without threads: only its key and its state matter.
class KeyedGroup : public BfPriorityThreadGroup {
public:
    explicit KeyedGroup(const void* key) : m_key(key) {}
    const void* getGroupKey() const override { return m_key; }

private:
    const void* m_key;
};

} // namespace

// On a real X server (a private Xvfb): the frame shown in a main frame
// restores its placement, its activation raises the browser's worker over the
// image workers and tells the main frame that no image window is active, and
// closing and reopening round-trips the placement.
TEST_F(BrowserFrameTest, RealWindowPlacementAndActivation)
{
    UI_RUN_IN_REAL_WINDOWS();
    // The key is the variable's address, which no other object shares; its value does not matter.
    static const int imageKey = 0;
    KeyedGroup browserWorker(bbBrowserThreadGroupKey());
    KeyedGroup imageWorkers(&imageKey);
    BfPriorityThreadGroupManager* groups = bfApplication()->getThreadGroupManager();
    ASSERT_NE(groups, nullptr);
    groups->addGroup(&browserWorker);
    groups->addGroup(&imageWorkers);
    // Puts the image workers in front first, so that the later check proves a switch made by the
    // frame's activation rather than a state that was there from the start.
    groups->activateGroupsOf(&imageKey);
    ASSERT_FALSE(browserWorker.isActive());

    settings.setIntValue(u"NormalPosition_Left", 20);
    settings.setIntValue(u"NormalPosition_Top", 30);
    settings.setIntValue(u"NormalPosition_Right", 420);
    settings.setIntValue(u"NormalPosition_Bottom", 330);
    settings.setIntValue(u"ShowCmd", 1);
    delete frame;
    frame = new BrowserFrame(&main, &core, &settings);
    int noImageWindow = 0;
    frame->setActivationHandler([&] { ++noImageWindow; });
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, xpfixtures::kWaitBudgetMilliseconds));
    frame->activateFrame();
    QApplication::processEvents();

    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(main.activeChild(), frame);
    // The stored edges 20, 30, 420 and 330 give a width of 400 and a height of 300.
    EXPECT_EQ(frame->geometry(), QRect(20, 30, 400, 300));
    EXPECT_GE(noImageWindow, 1);
    EXPECT_TRUE(browserWorker.isActive());
    EXPECT_FALSE(imageWorkers.isActive());
    xpSaveTestRender(main.grab(), QStringLiteral("tbrowser-realwindow.png"));

    // Moved and closed by the user; the next frame comes back there, hidden.
    frame->setGeometry(50, 60, 360, 280);
    QApplication::processEvents();
    frame->close();
    // Closing defers the deletion, so the event is delivered at once. The old frame is then gone,
    // and the new one can be assigned without a delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(settings.intValue(u"ShowCmd", -1), 0);
    frame = new BrowserFrame(&main, &core, &settings);
    EXPECT_EQ(frame->geometry(), QRect(50, 60, 360, 280));
    EXPECT_FALSE(frame->isVisible());
    // The stored ShowCmd of 0 kept the new frame hidden, but it does not prevent an explicit
    // activation from showing it at the restored rectangle.
    frame->activateFrame();
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), QRect(50, 60, 360, 280));

    // Both groups are local objects, so they are taken out of the application's manager before
    // they are destroyed.
    groups->removeGroup(&browserWorker);
    groups->removeGroup(&imageWorkers);
}

} // namespace browser_frame_test
