/*
 * Tests how PlUIStyleContents and its tile arranger turn a list of records into tile rectangles,
 * and what the style keeps between layouts: view anchor, selection, preview items, filter result
 * and state string. Most tests set a contents list, run arrange() through the layout() helpers and
 * read bounds back from the grouped tiles. Later tests replace the process's contents host to
 * follow work posted from another thread, or create the application with its database. Both of
 * these are shared state and are put back or destroyed before the test ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "browser/BbBrowser.h"
#include "browser/BbContents.h"
#include "browser/BbFilterManager.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIObjectSorter.h"
#include "browser/BbUIView.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/XpTempDir.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "uikit/LfMessage.h"

namespace pl_ui_style_contents_test {

using namespace browser;
using namespace pellora;

namespace {

using pellora_test::record;
using pellora_test::TestStyle;

// Names are padded to two digits, as in /p/03.jpg, so that sorting by name keeps the order of
// creation. That holds up to 100 records; the name 100.jpg would sort between 10.jpg and 11.jpg.
XpSharedPtr<BbContentsVector> records(int count, const std::string& folder = "/p/")
{
    XpSharedPtr<BbContentsVector> list(new BbContentsVector());
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.jpg", i);
        list->push_back(record(folder + name));
    }
    return list;
}

// Runs one layout and returns the view rectangle the style chose, which can differ from the one
// passed in when an anchor moves the view. The reduced rectangle is the one that counts when the
// content does not fit; content receives the full extent if the caller wants it.
XpRect layout(PlUIStyleContents& style, const XpRect& full, const XpRect& reduced, XpRect* content = nullptr)
{
    XpRect extent;
    XpRect view;
    style.arrange(full, reduced, &extent, &view, 0);
    if (content)
        *content = extent;
    return view;
}

XpRect layout(PlUIStyleContents& style, int32_t width, int32_t height)
{
    return layout(style, XpRect(0, 0, width, height), XpRect(0, 0, width, height));
}

// Looks the tile up by its present position, so after a sort the same index can mean another tile.
// Bounds are relative to the scrolled view, not to the content.
const XpRect& boundsOf(PlUIStyleContents& style, int32_t index)
{
    return style.getGroupedContents()->getChild(index)->getBounds();
}

} // namespace

TEST(PlUIArrangerTileTest, GridTilesFollowTheZoom)
{
    TestStyle style(2, kPlModeGrid);
    style.setContentsList(records(7));
    layout(style, 1000, 600);
    EXPECT_EQ(style.tileArranger().getTileSize(), XpSize(160, 160));
    // Bounds are the 160-pixel tile plus 4 on either side, and tiles repeat every 176 pixels. The
    // fifth ends at 708 + 168 = 876; a sixth would end at 1052, beyond the width of 1000, so it
    // opens the next row 218 lower.
    const int32_t lefts[] = {4, 180, 356, 532, 708};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(boundsOf(style, i), XpRect(lefts[i], 6, lefts[i] + 168, 6 + 168)) << i;
    }
    EXPECT_EQ(boundsOf(style, 5), XpRect(4, 6 + 218, 4 + 168, 6 + 218 + 168));

    style.setZoom(0.5);
    XpRect content;
    layout(style, XpRect(0, 0, 1000, 600), XpRect(0, 0, 1000, 600), &content);
    EXPECT_EQ(style.tileArranger().getTileSize(), XpSize(80, 80));
    // The zoom scales the tile but not the space around it: 80 + 16 = 96 from tile to tile, where
    // the full size has 160 + 16 = 176.
    EXPECT_EQ(boundsOf(style, 1).left, 4 + 96);
    // One row of seven: its bottom, the caption offset of the grid and the
    // caption room.
    EXPECT_EQ(content, XpRect(0, 0, 1000, 6 + 88 - 2 + 48));
}

TEST(PlUIArrangerTileTest, RowAndColumnFillTheStripWithMarginsOfATile)
{
    TestStyle style(1, kPlModeRow);
    style.setContentsList(records(4));
    struct Case {
        int32_t width;
        int32_t margin;
    };
    // The margin is a whole tile while the strip holds at least three tiles (3 * 138 = 414), a
    // third of it below that (46), and a ninth once not even one tile fits (138 / 9 = 15, rounded
    // down). Each limit is tested on both sides.
    for (const Case& c : {Case{1000, 138}, Case{414, 138}, Case{413, 46}, Case{138, 46}, Case{137, 15}}) {
        XpRect content;
        layout(style, XpRect(0, 0, c.width, 216), XpRect(0, 0, c.width, 200), &content);
        EXPECT_EQ(style.tileArranger().getTileSize(), XpSize(138, 138));
        EXPECT_EQ(style.tileArranger().getMargins(), XpRect(c.margin, 0, c.margin, 0)) << c.width;
        // The extent is the same for every width, because the margins are not counted in it.
        EXPECT_EQ(content.right, 4 + 3 * 154 + 146 + 2 + 4);
    }
    EXPECT_EQ(boundsOf(style, 0).top, 6);
    EXPECT_EQ(boundsOf(style, 1).left - boundsOf(style, 0).left, 154);

    EXPECT_FALSE(style.setArrangeMode(kPlLayoutColumn));   // taken, though the view is not told
    XpRect content;
    layout(style, XpRect(0, 0, 216, 1000), XpRect(0, 0, 200, 1000), &content);
    EXPECT_EQ(style.tileArranger().getTileSize(), XpSize(138, 138));
    EXPECT_EQ(style.tileArranger().getMargins(), XpRect(0, 138, 0, 138));
    // Columns leave room for the caption under each tile: 138 + 58 = 196 from top to top, against
    // 138 + 16 = 154 along the row.
    EXPECT_EQ(boundsOf(style, 1).top - boundsOf(style, 0).top, 138 + 58);
    // The fourth tile's bottom in the content, the caption offset and room.
    EXPECT_EQ(content.bottom, 6 + 3 * 196 + 146 + 2 + 48);
}

TEST(PlUIArrangerTileTest, HiddenGroupsTakeNoRoomAndHeadersSpanAFittingView)
{
    TestStyle style(2, kPlModeGrid);
    XpSharedPtr<BbContentsVector> list(new BbContentsVector());
    for (const char* path : {"/p/a/1.jpg", "/p/a/2.jpg", "/p/b/3.jpg", "/p/b/4.jpg", "/p/c/5.jpg"})
        list->push_back(record(path));
    style.setContentsList(list);
    style.getGroupedContents()->groupBy(BbSortKey{bbSortName, 1}, BbSortKey{bbGroupFolderName, 1});
    style.setSortKey(bbSortName, true);
    // Hides both tiles of folder b. A group disappears only through its tiles; nothing is set on
    // the header itself.
    for (int32_t i : {2, 3})
        style.getGroupedContents()->getChild(i)->setFlags(bbObjectFiltered);

    layout(style, XpRect(0, 0, 1000, 600), XpRect(0, 0, 980, 600));
    const XpSharedPtr<BbUIObjectComposite> headers = style.getGroupList();
    ASSERT_EQ(headers->getChildCount(), 3);
    // The content fits into 600 pixels, so the header takes the full width of 1000 and not the
    // reduced 980.
    EXPECT_EQ(headers->getChild(0)->getBounds(), XpRect(0, 6, 1000, 36));
    EXPECT_EQ(headers->getChild(0)->getDisplayLevel(), 255);
    EXPECT_EQ(headers->getChild(1)->getDisplayLevel(), 0);
    // The third group follows the first as if the second were not there.
    EXPECT_EQ(headers->getChild(2)->getBounds(), XpRect(0, 36 + 160 + 50, 1000, 36 + 160 + 50 + 30));
    EXPECT_EQ(boundsOf(style, 4).top, 36 + 160 + 50 + 30);
    EXPECT_EQ(boundsOf(style, 2).Width(), 0);
    EXPECT_EQ(style.getGroupedContents()->getChild(2)->getDisplayLevel(), 0);

    // Content taller than the view: the headers keep the reduced width.
    layout(style, XpRect(0, 0, 1000, 300), XpRect(0, 0, 980, 300));
    EXPECT_EQ(headers->getChild(0)->getBounds().right, 980);
}

TEST(PlUIArrangerTileTest, TheFirstSelectedTileKeepsItsPlaceOnTheScreen)
{
    TestStyle style(2, kPlModeGrid);
    style.setContentsList(records(30));
    layout(style, 1000, 600);
    // Keeps the tile object and not its index, since the resize and the sort below change where it
    // stands.
    const XpSharedPtr<BbUIObject> selected = style.getGroupedContents()->getChild(12);
    selected->setSelected(true);
    ASSERT_TRUE(style.scrollTo(XpRect(0, 300, 1000, 900)));
    const int32_t onScreen = selected->getBounds().top;
    // Five tiles a row put index 12 in row 2, at 6 + 2 * 218 = 442 in the content. Scrolled by 300
    // it stands at 142 on the screen, the value the following layouts must keep.
    EXPECT_EQ(onScreen, 6 + 2 * 218 - 300);
    EXPECT_EQ(style.getViewAnchor(), selected);

    // Narrower: three tiles a row, the tile moves down the content but
    // not on the screen.
    const XpRect view = layout(style, 700, 600);
    // With three tiles a row index 12 moves to row 4, at 6 + 4 * 218 = 878, so the view has to
    // begin at 878 - 142 = 736. A fourth tile would end at 532 + 168 = 700, exactly the width, and
    // is not placed.
    EXPECT_EQ(view.top, 6 + 4 * 218 - onScreen);
    EXPECT_EQ(selected->getBounds().top, onScreen);

    // A new order moves the tile down the list; the view follows it.
    style.setSortKey(bbSortName, false);
    layout(style, 700, 600);
    // Reversing 30 tiles sends index 12 to 29 - 12 = 17.
    EXPECT_EQ(style.getGroupedContents()->getChild(17), selected);
    EXPECT_EQ(selected->getBounds().top, onScreen);

    // Without a selection the tile nearest the centre is the anchor.
    selected->setSelected(false);
    ASSERT_TRUE(style.scrollTo(XpRect(0, 0, 700, 600)));
    // The view's centre is (350, 300). Tile 4 has its centre at (264, 308), 86 pixels to the left;
    // tile 5 at (440, 308) is 90 to the right and so just loses.
    EXPECT_EQ(style.getViewAnchor(), style.getGroupedContents()->getChild(4));
}

TEST(PlUIStyleContentsTest, RemovingARecordAnchorsOnTheTileThatTookItsPlace)
{
    TestStyle style(2, kPlModeGrid);
    const XpSharedPtr<BbContentsVector> list = records(4);
    style.setContentsList(list);
    layout(style, 1000, 600);
    const XpSharedPtr<BbUIObject> third = style.getGroupedContents()->getChild(2);
    EXPECT_TRUE(style.contentsRemoved((*list)[1]));
    // Index 2 has moved up into the removed place and becomes the anchor, remembered with its
    // present top so that the next layout can put it back there.
    EXPECT_EQ(style.getViewAnchor(), third);
    EXPECT_EQ(style.getViewAnchorOffset(), XpPoint(0, third->getBounds().top));

    const XpSharedPtr<BbUIObject> beforeLast = style.getGroupedContents()->getChild(1);
    // Nothing follows the last record, so the anchor falls back to the tile before it. Removing
    // the same record again finds no tile and returns false.
    EXPECT_TRUE(style.contentsRemoved((*list)[3]));
    EXPECT_EQ(style.getViewAnchor(), beforeLast);
    EXPECT_FALSE(style.contentsRemoved((*list)[3]));
}

TEST(PlUIStyleContentsTest, TheRowKeepsItsPlaceAlongTheRow)
{
    // The strip scrolls sideways: anchors remember a tile's left, and the
    // view does not move up or down.
    TestStyle style(1, kPlModeRow);
    const XpSharedPtr<BbContentsVector> list = records(12);
    style.setContentsList(list);
    layout(style, XpRect(0, 0, 600, 216), XpRect(0, 0, 600, 200));
    const XpSharedPtr<BbUIObject> selected = style.getGroupedContents()->getChild(5);
    selected->setSelected(true);
    ASSERT_TRUE(style.scrollTo(XpRect(500, 0, 1100, 216)));
    const XpRect before = selected->getBounds();
    EXPECT_EQ(style.getViewAnchorOffset(), XpPoint(before.left, 0));

    // Reversing twelve tiles moves index 5 to 11 - 5 = 6. The layout then scrolls sideways until
    // the tile is back at its old bounds.
    style.setSortKey(bbSortName, false);
    const XpRect view = layout(style, XpRect(0, 0, 600, 216), XpRect(0, 0, 600, 200));
    EXPECT_EQ(style.getGroupedContents()->getChild(6), selected);
    EXPECT_EQ(view.top, 0);
    EXPECT_EQ(selected->getBounds(), before);

    EXPECT_TRUE(style.contentsRemoved((*list)[0]));
    EXPECT_EQ(style.getViewAnchorOffset().y, 0);
}

TEST(PlUIStyleContentsTest, StateStringsNameTheTypeAndTheLayout)
{
    TestStyle preview(1, kPlModeRow);
    TestStyle thumbnail(2, kPlModeGrid);
    EXPECT_EQ(preview.getStateString().ToUtf8(), "1/3");
    EXPECT_EQ(thumbnail.getStateString().ToUtf8(), "2/1");
    // The first number is the style's type and the second its layout mode: 3 for the row, 2 for
    // the column, 1 for the grid.
    EXPECT_TRUE(preview.setStateString(u"1/2"));
    EXPECT_EQ(preview.tileArranger().getLayoutMode(), kPlModeColumn);
    EXPECT_EQ(preview.getStateString().ToUtf8(), "1/2");
    // A matching type with an unknown mode is accepted but leaves the layout as it was.
    EXPECT_TRUE(thumbnail.setStateString(u"2/9"));
    EXPECT_EQ(thumbnail.getStateString().ToUtf8(), "2/1");
    // Refused are texts that do not have exactly two parts, texts that are not numbers, and the
    // state of another type; 1/2 suited the style of type 1 above. A refusal changes nothing.
    for (const char16_t* refused : {u"1/2/3", u"1/2", u"2", u"", u"x/y"})
        EXPECT_FALSE(thumbnail.setStateString(refused)) << XpString(refused).ToUtf8();
    EXPECT_EQ(thumbnail.getStateString().ToUtf8(), "2/1");
}

TEST(PlUIStyleContentsTest, AVersionedRecordGivesATilePerVersionSharingOneSelection)
{
    TestStyle style(2, kPlModeGrid);
    const XpSharedPtr<BbContents> raw = record("/p/a.vzk");
    raw->setVersionPreviews(
        XpSharedPtr<vize_moriva::RawVersionPreviewList>(new vize_moriva::RawVersionPreviewList(u"/p/a.vzk", false, 0)));
    raw->setVersionCount(3);
    // A file read to store no versions is one tile.
    const XpSharedPtr<BbContents> single = record("/p/c.vzk");
    single->setVersionPreviews(
        XpSharedPtr<vize_moriva::RawVersionPreviewList>(new vize_moriva::RawVersionPreviewList(u"/p/c.vzk", false, 0)),
        true);
    single->setVersionCount(1);
    style.setContentsList(XpSharedPtr<BbContentsVector>(new BbContentsVector{raw, record("/p/b.jpg"), single}));
    const XpSharedPtr<BbUIObjectComposite> tiles = style.getGroupedContents();
    // Four tiles for the versioned record (itself with index -1, then versions 0 to 2), one for
    // the JPEG, and one for the file with a single version.
    ASSERT_EQ(tiles->getChildCount(), 6);
    EXPECT_EQ(tiles->getChild(5)->getVersionIndex(), -1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(tiles->getChild(i)->getVersionIndex(), i - 1);
    tiles->getChild(2)->setSelected(true);
    // The tiles of one record share a selection with one entry per version. Selecting the tile of
    // version 1 therefore shows through the record's own tile and through version 2 alike.
    EXPECT_EQ(tiles->getChild(0)->versionSelection().get(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(tiles->getChild(3)->versionSelection().get(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(tiles->getChild(4)->versionSelection().get().size(), 1u);
}

namespace {

// The thumbnail browser's side: counts its calls and the threads they ran on.
class CountingListener final : public PlContentsListener {
public:
    void visibleTilesChanged() override
    {
        // The call may arrive on whichever thread ran the layout, so the list is guarded.
        std::lock_guard<std::mutex> guard(lock);
        threads.push_back(std::this_thread::get_id());
    }
    void contentsUpdated(const XpSharedPtr<BbContents>&) override {}
    std::mutex lock;
    std::vector<std::thread::id> threads;
};

// Keeps what was posted to the browser view manager's window.
class QueueHost final : public PlContentsHost {
public:
    XpSharedPtr<PlContentsListener> getContentsListener() override { return listener; }
    bool postToBrowserViewManager(const XpSharedPtr<LfMessage>& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        queued.push_back(message);
        // Accepts every message without running it, so the test decides when and on which thread
        // the commands run.
        return true;
    }
    // Runs the queued commands here, as the window would.
    size_t runQueued()
    {
        std::vector<XpSharedPtr<LfMessage>> run;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Takes the queue over under the lock and runs it after releasing it. A command that
            // posts again would otherwise lock the same mutex twice; its message waits for the
            // next call instead.
            run.swap(queued);
        }
        size_t delivered = 0;
        for (const XpSharedPtr<LfMessage>& message : run) {
            auto* command = dynamic_cast<PlDelegateCommandMessage*>(message.get());
            EXPECT_NE(command, nullptr);
            // Counts only links that really reached their target; invoke() returns false when the
            // target no longer exists.
            if (command && command->link && command->link->invoke())
                ++delivered;
        }
        return delivered;
    }
    XpSharedPtr<CountingListener> listener = lfCreate<CountingListener>();
    std::mutex lock;
    std::vector<XpSharedPtr<LfMessage>> queued;
};

} // namespace

TEST(PlUIStyleContentsTest, ALayoutOnAnotherThreadPostsItsFollowUp)
{
    QueueHost host;
    // The host is a local object, so the previous one is put back at the end, before this one is
    // destroyed.
    PlContentsHost* previous = setPlContentsHost(&host);
    TestStyle style(2, kPlModeGrid);
    style.setContentsList(records(3));
    std::thread refresh([&] { layout(style, 1000, 600); });
    // Joining first makes the check below meaningful: the layout is complete, and the listener
    // still has not been called from the other thread.
    refresh.join();
    EXPECT_TRUE(host.listener->threads.empty());
    EXPECT_GE(host.runQueued(), 1u);
    ASSERT_FALSE(host.listener->threads.empty());
    for (const std::thread::id& id : host.listener->threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    // Gone by the time the window gets to it: nothing runs.
    layout(style, 900, 600);
    // Drops the listener while follow-ups may still be queued. The 0 below means that no command
    // found its target, not that the queue was empty.
    host.listener.reset();
    EXPECT_EQ(host.runQueued(), 0u);
    setPlContentsHost(previous);
}

TEST(PlUIStyleContentsTest, APendingSelectionWaitsForItsTile)
{
    xpfixtures::XpTempDir files("PlStyleFiles");
    ASSERT_NE(createPlApplication(), nullptr);
    PlDatabaseAccessor* accessor = PlApplication::getInstance()->getDatabaseAccessor();
    const XpString first = files.WriteBytes("first.jpg", browsertest::jpegOf(16, 16, 1, 2, 3));
    const XpString later = files.WriteBytes("later.jpg", browsertest::jpegOf(16, 16, 1, 2, 3));
    ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(first)));
    {
        XpSharedPtr<BbBrowser> browser = lfCreate<BbBrowser>();
        XpSharedPtr<BbUIView> view(new BbUIView());
        browser->setView(view);
        auto* style = new TestStyle(2, kPlModeGrid);
        view->addStyle(style, true);
        view->setContentsList(accessor->getAllContents());

        // Names a file that is on disk but not yet in the database. The layout finds no tile for
        // it and must keep the request instead of dropping it.
        style->setPendingSelection(PlDatabaseAccessor::makeKey(later));
        XpRect content, placed;
        view->layout(XpRect(0, 0, 1000, 600), XpRect(0, 0, 1000, 600), &content, &placed, 0);
        EXPECT_TRUE(style->getPendingSelection(nullptr));

        ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(later)));
        // The view has to be told about the new record; the layout after that finds its tile,
        // selects it and clears the request.
        view->contentsAdded(accessor->findContents(PlDatabaseAccessor::makeKey(later)));
        view->layout(XpRect(0, 0, 1000, 600), XpRect(0, 0, 1000, 600), &content, &placed, 0);
        EXPECT_FALSE(style->getPendingSelection(nullptr));
        BbUIObjectVector selected;
        ASSERT_TRUE(view->getSelectedObjects(selected));
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(dynamic_cast<BbUIObjectContents*>(selected[0].get())->getContents()->getPath(), later);
        browser->detachFromCore();
    }
    destroyPlApplication();
}

TEST(PlUIStyleContentsTest, PreviewItemsResetFlagsAndSelectedGroups)
{
    TestStyle style(2, kPlModeGrid);
    const XpSharedPtr<BbContents> raw = record("/p/a/raw.vzk");
    raw->setVersionPreviews(XpSharedPtr<vize_moriva::RawVersionPreviewList>(
        new vize_moriva::RawVersionPreviewList(u"/p/a/raw.vzk", false, 0)));
    raw->setVersionCount(2);
    raw->setCurrentVersion(1);
    const XpSharedPtr<BbContents> plain = record("/p/b/plain.jpg");
    style.setContentsList(XpSharedPtr<BbContentsVector>(new BbContentsVector{raw, plain}));
    const XpSharedPtr<BbUIObjectComposite> tiles = style.getGroupedContents();
    ASSERT_EQ(tiles->getChildCount(), 4);   // raw, its versions 0 and 1, plain

    // The panes show the RAW file's current version and the JPEG.
    style.setPreviewContents({{raw, 1}, {plain, -1}});
    EXPECT_TRUE(style.isInPreview(*tiles->getChild(0)));
    // Version 0 is not shown in a pane. The record's own tile at index 0 counts as previewed
    // because the version shown, 1, is its current one.
    EXPECT_FALSE(style.isInPreview(*tiles->getChild(1)));
    EXPECT_TRUE(style.isInPreview(*tiles->getChild(2)));
    EXPECT_TRUE(style.isInPreview(*tiles->getChild(3)));
    style.setPreviewContents({});
    EXPECT_FALSE(style.isInPreview(*tiles->getChild(3)));

    // A reset keeps the selection unless told otherwise; every tile acts on
    // a click with action 18.
    tiles->getChild(3)->setFlags(bbObjectSelected | bbObjectFocus | bbObjectHover);
    // Focus and hover are dropped by any reset and the tile becomes selectable; the argument
    // decides only whether the selection goes too, 0 keeping it and 1 clearing it.
    style.resetLayout(0);
    EXPECT_EQ(tiles->getChild(3)->getFlags(), bbObjectSelected | bbObjectSelectable);
    EXPECT_EQ(tiles->getChild(3)->getActionCodeField(), 18);
    style.resetLayout(1);
    EXPECT_EQ(tiles->getChild(3)->getFlags(), bbObjectSelectable);

    // Selected groups: the headers of groups with a shown, selected tile.
    EXPECT_EQ(style.getSelectedObjects(), nullptr);
    style.getGroupedContents()->groupBy(BbSortKey{bbSortName, 1}, BbSortKey{bbGroupFolderName, 1});
    tiles->getChild(3)->setSelected(true);
    const XpSharedPtr<BbUIObjectComposite> groups = style.getSelectedObjects();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->getChildCount(), 1);
    EXPECT_EQ(groups->getChild(0), style.getGroupList()->getChild(1));
    // The tile stays selected but is hidden, and a hidden tile does not make its group a selected
    // one.
    tiles->getChild(3)->setFlags(bbObjectSelected | bbObjectFiltered);
    EXPECT_EQ(style.getSelectedObjects(), nullptr);
}

TEST(PlUIStyleContentsTest, TheFilterHidesTilesBeforeTheLayout)
{
    // Declared before the style, which gets its address, so the filter is destroyed after it.
    BbFilterManagerForContents filter;
    BbFilterCriteria criteria;
    criteria.rating = 2;   // three stars or more
    filter.setCriteria(criteria, false);
    TestStyle style(2, kPlModeGrid, &filter);
    const XpSharedPtr<BbContentsVector> list = records(2);
    (*list)[0]->setRating(0);
    (*list)[1]->setRating(3);
    style.setContentsList(list);
    XpRect content, view;
    // The result tells whether this layout changed what the filter hides. Rating 0 is below the
    // limit of 2 and is hidden, rating 3 passes.
    EXPECT_TRUE(style.arrange(XpRect(0, 0, 1000, 600), XpRect(0, 0, 1000, 600), &content, &view, 0));
    EXPECT_FALSE(style.getGroupedContents()->getChild(0)->isVisible());
    EXPECT_EQ(boundsOf(style, 0).Width(), 0);
    // The second tile takes the first place at the left edge, which shows that filtering ran
    // before the positions were worked out.
    EXPECT_EQ(boundsOf(style, 1).left, 4);
    // Nothing changed since: the next layout reports no filtering.
    EXPECT_FALSE(style.arrange(XpRect(0, 0, 1000, 600), XpRect(0, 0, 1000, 600), &content, &view, 0));
}

} // namespace pl_ui_style_contents_test
