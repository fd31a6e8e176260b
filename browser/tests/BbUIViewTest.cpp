/*
 * Drives a BbUIView through its public calls and checks what it draws, selects and posts. The view
 * holds two ScriptedStyle objects whose answers the tests set, which separates the view's own
 * decisions from those of a style. Notifications go to a bus where BusLog turns them into short
 * strings, and posted() returns those added since it was last asked. Input tests call fill()
 * first, because tiles get their bounds in the layout and clicks and keys find their targets by
 * those bounds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "BrowserTestBus.h"
#include "fixtures/XpTestLog.h"
#include "browser/BbBrowser.h"
#include "browser/BbUIArranger.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"
#include "framework/BfNotificationManager.h"

namespace bb_ui_view_test {

using namespace browser;
using xpfixtures::Log;

namespace {


// Places tiles and does nothing else. Filtered tiles keep their place and the view's origin is
// ignored, so tile i stays at the spot that the input tests compute from its index.
class NullArranger final : public BbUIArranger {
public:
    explicit NullArranger(BbUIStyle* style) : BbUIArranger(style) {}
    int32_t getMode() const override { return 0; }
    void resetObjects(int32_t) override {}
    // Tiles of 100 x 100 in rows of three.
    void arrange(const XpRect& full, const XpRect&, XpRect*, XpRect*, int32_t) override
    {
        setViewRect(full);
        int32_t i = 0;
        for (const auto& object : style()->getContentsObjects()->children()) {
            // Tile 5, for example, gets x = (5 % 3) * 100 = 200 and y = (5 / 3) * 100 = 100.
            const int32_t x = (i % 3) * 100;
            const int32_t y = (i / 3) * 100;
            object->setBounds(XpRect(x, y, x + 100, y + 100));
            object->setDisplayLevel(255);
            ++i;
        }
    }
    void draw(BbUIScreen&, const XpRect&, bool) override {}
};

// A style whose answers the tests set: whether objects still move, whether
// an arrangement changes the shown tiles, which codes it takes.
class ScriptedStyle final : public BbUIStyle {
public:
    explicit ScriptedStyle(int32_t type) : m_type(type), m_null(this) {}
    // Clearing has to happen here, while m_null still exists: m_arranger points to it, and members
    // are gone before the base destructor runs.
    ~ScriptedStyle() override { reset(); }
    int32_t getStyleType() const override { return m_type; }
    void setContentsList(const XpSharedPtr<BbContentsVector>& records) override
    {
        XpSingleLock guard(&lock());
        ++listsGiven;
        XpSharedPtr<BbUIObjectComposite> tiles(new BbUIObjectComposite());
        for (const auto& record : *records) {
            auto* tile = new BbUIObjectContents(record);
            tile->setFlags(bbObjectSelectable);
            tiles->add(XpSharedPtr<BbUIObject>(tile));
        }
        m_rootObjects = tiles;
        m_contentsObjects = tiles;
        m_selectableObjects = tiles;
        m_actionObjects.reset(new BbUIObjectComposite());
        m_visibleObjects.reset(new BbUIObjectComposite());
        m_arranger = &m_null;
        // Readiness is scripted, so a test can have a style with tiles and an arranger that still
        // counts as not ready.
        m_ready = readyAfterList;
    }
    void resetLayout(int32_t) override {}
    // Compares record pointers, not paths, and erases in place. Root, contents and selectable
    // objects are the same composite, so the tile disappears from all three at once. The answer
    // tells whether a tile was really removed.
    bool contentsRemoved(const XpSharedPtr<BbContents>& contents) override
    {
        XpSingleLock guard(&lock());
        auto& tiles = m_contentsObjects->children();
        const size_t before = tiles.size();
        std::erase_if(tiles, [&](const XpSharedPtr<BbUIObject>& object) {
            return static_cast<BbUIObjectContents*>(object.get())->getContents() == contents;
        });
        return tiles.size() != before;
    }
    bool arrange(const XpRect& full, const XpRect& reduced, XpRect* content, XpRect* view, int32_t option) override
    {
        // Tiles are placed for real, but the content and view rectangles reported are fixed, and
        // the return value is whatever the test put in shownChanged.
        m_null.arrange(full, reduced, nullptr, nullptr, option);
        if (content)
            *content = XpRect(0, 0, 100, 100);
        if (view)
            *view = XpRect(0, 0, 100, 100);
        return shownChanged;
    }
    bool scrollTo(const XpRect&) override { return false; }
    bool tick(int32_t) override { return false; }
    // True tells the view that objects are still moving and that it has to go on drawing.
    bool commitChanges() override { return moving; }
    void draw(BbUIScreen&) override { ++draws; }
    int32_t getArrangeMode() const override { return m_mode; }
    // Modes below 5 are taken; 7 changes the mode but answers that it was
    // not taken.
    bool setArrangeMode(int32_t mode) override
    {
        if (mode < 5 || mode == 7)
            m_mode = mode;
        return mode < 5;
    }
    int32_t getContentsList(BbContentsVector&, int32_t, bool, const XpSharedPtr<BbContents>&) override
    {
        ++listQueries;
        return 0;
    }
    bool handleNotification(int32_t code, const XpSharedPtr<XfPointer>&, const XpSharedPtr<XfObject>&) override
    {
        return taken.count(code) != 0;
    }
    // Carries the mode, so a test can tell from the browser's data whether the view passed on the
    // state after a change.
    XpString getStateString() const override { return XpString::FromUtf8("mode " + std::to_string(m_mode)); }
    bool setStateString(const XpString&) override { return false; }
    // Throws for an index past the end instead of returning a null tile.
    XpSharedPtr<BbUIObject> tile(size_t i) const { return getContentsObjects()->children().at(i); }

    bool readyAfterList = true;
    bool moving = false;
    bool shownChanged = false;
    std::set<int32_t> taken;
    int draws = 0;
    int listQueries = 0;
    int listsGiven = 0;

private:
    int32_t m_type;
    int32_t m_mode = 0;
    NullArranger m_null;
};

// Notes "<code>" (with "/<zoom>" for code 17) of every notification on the
// bus.
class BusLog final : public IBfNotificationObserver {
public:
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        std::string entry = std::to_string(notification->getCode());
        // Data of another type fails the cast and adds nothing. A zoom is written in tenths and
        // cut to a whole number, so 1.5 under code 17 gives "17/15".
        if (auto* zoom = dynamic_cast<const XfData<double>*>(notification->getData().get()))
            entry += "/" + std::to_string(int(zoom->value() * 10));
        log.add(entry);
        return false;
    }
    Log log;
};

// The context must be the Log given to setHandlers, as the cast cannot check it.
bool toWindow(XpSharedPtr<BfNotification> notification, void* context)
{
    static_cast<Log*>(context)->add(std::to_string(notification->getCode()));
    return false;
}

XpSharedPtr<BbContents> record(const std::string& name)
{
    const XpString path = XpString::FromUtf8("/p/" + name);
    return XpSharedPtr<BbContents>(new BbContents(path, XpSharedPtr<BbContents>(), path));
}

class BbUIViewTest : public ::testing::Test {
protected:
    // The bus observes before browser and view exist, so what set-up posts is logged too; tests
    // that compare exact lists drain it first. The first style is added as the current one. Both
    // raw pointers are handed to the view, and the fixture deletes neither.
    void SetUp() override
    {
        application.getNotificationManager()->addObserver(&bus);
        browser = lfCreate<BbBrowser>();
        view.reset(new BbUIView());
        browser->setView(view);
        style = new ScriptedStyle(1);
        view->addStyle(style, true);
        other = new ScriptedStyle(2);
        view->addStyle(other, false);
    }
    // View and browser go first, while the bus can still take what they post. The observer must
    // then be removed, because bus is destroyed before application, whose manager would otherwise
    // keep a pointer to it.
    void TearDown() override
    {
        view.reset();
        browser.reset();
        application.getNotificationManager()->removeObserverAndWait(&bus);
    }
    // The layout belongs to the fill: without it the tiles have no bounds and the view draws
    // nothing. Earlier tiles are replaced, so selections and flags set on them are lost.
    void fill(int n = 3)
    {
        BbContentsVector records;
        for (int i = 0; i < n; ++i)
            records.push_back(record(std::string("r").append(std::to_string(i))));
        view->setContentsList(records);
        XpRect content, newView;
        view->layout(XpRect(0, 0, 100, 100), XpRect(0, 0, 100, 100), &content, &newView, 0);
    }
    // What was posted since the last call.
    std::vector<std::string> posted() { return sincePosted.take(); }
    // The subject is the browser, which is what makes the view look at the notification. The
    // source is used for its address alone, so a test may pass any pointer to stand for another
    // sender.
    XpSharedPtr<BfNotification> about(int32_t code, const void* source)
    {
        return XpSharedPtr<BfNotification>(new XfNotificationInternal(
            browser->getXfObject(), XpSharedPtr<XfPointer>(new XfPointer(source)), code, {}, false, true));
    }
    void draw() { view->drawFrame(XpRect(0, 0, 100, 100)); }

    XfApplication application;
    BusLog bus;
    XpSharedPtr<BbBrowser> browser;
    XpSharedPtr<BbUIView> view;
    ScriptedStyle* style = nullptr;
    ScriptedStyle* other = nullptr;
    // Declared after bus, since its initializer refers to bus.log and members are built in the
    // order of declaration.
    browsertest::PostedSince sincePosted{bus.log};
};

using Codes = std::vector<std::string>;

} // namespace

// A drawn frame stays pending until setFramePending(false), the window's part, which the test
// plays itself. While one is pending, a draw is passed over without losing the changed mark. The
// counts go 1 and 2 while moving, 3 on coming to rest, and 4 after setChanged(true).
TEST_F(BbUIViewTest, FramesWhileMovingOnceAtRestThenOnlyAfterChangeNeverWhilePending)
{
    fill();
    style->moving = true;
    draw();
    EXPECT_EQ(style->draws, 1);
    // The window has not shown the frame: nothing is drawn, changed stays.
    draw();
    EXPECT_EQ(style->draws, 1);
    EXPECT_TRUE(view->isChanged());
    view->setFramePending(false);
    draw();
    EXPECT_EQ(style->draws, 2);
    view->setFramePending(false);
    style->moving = false;
    draw();   // comes to rest: one more
    EXPECT_EQ(style->draws, 3);
    view->setFramePending(false);
    draw();
    draw();
    EXPECT_EQ(style->draws, 3);
    view->setChanged(true);
    draw();
    EXPECT_EQ(style->draws, 4);
    view->setFramePending(false);

    // After a style switch nothing is drawn until the next layout.
    other->setContentsList(XpSharedPtr<BbContentsVector>(new BbContentsVector{record("a")}));
    ASSERT_TRUE(view->selectStyle(2, false));
    draw();
    EXPECT_EQ(other->draws, 0);
    XpRect content, newView;
    view->layout(XpRect(0, 0, 100, 100), XpRect(0, 0, 100, 100), &content, &newView, 0);
    draw();
    EXPECT_EQ(other->draws, 1);
}

// Handled and passed to the window are separate answers. Code 8 is taken by the style and stops
// there. Codes 10 and 12 are handled in both cases but reach the window only when this view is the
// source. Code 9 from the view and code 20 are left alone.
TEST_F(BbUIViewTest, NotificationsAboutTheBrowserReachTheWindowByCode)
{
    Log window;
    view->setHandlers(&toWindow, nullptr, &window);
    int stranger = 0;
    style->taken = {8};
    const struct {
        int32_t code;
        const void* source;
        bool toWindow;
        bool handled;
    } cases[] = {
        {6, &stranger, true, true},   {8, &stranger, false, true},  {14, &stranger, true, true},
        {15, &stranger, true, true},  {17, &stranger, true, true},  {10, &stranger, false, true},
        {12, &stranger, false, true}, {10, view.get(), true, true}, {12, view.get(), true, true},
        {9, view.get(), false, false}, {20, &stranger, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The log grows over all cases, so each one compares sizes from before and after its own
        // call.
        const size_t before = window.entries().size();
        const auto notification = about(c.code, c.source);
        view->notify(notification);
        EXPECT_EQ(notification->isHandled(), c.handled);
        EXPECT_EQ(window.entries().size() - before, c.toWindow ? 1u : 0u);
    }
    // Another subject, or no style: untouched.
    const auto foreign = XpSharedPtr<BfNotification>(new XfNotificationInternal(
        XpSharedPtr<XfObject>(new XfPointer(nullptr)), {}, 6, {}, false, true));
    EXPECT_FALSE(view->notify(foreign));
    EXPECT_FALSE(foreign->isHandled());
}

TEST_F(BbUIViewTest, ZoomStyleSwitchAndArrangeModePost)
{
    posted();
    // The zoom is already 1.0, and setting the same value posts nothing.
    view->setZoom(1.0);
    EXPECT_EQ(posted(), Codes{});
    view->setZoom(1.5);
    EXPECT_EQ(posted(), (Codes{"6", "17/15"}));

    view->setOptions(bbViewSelectionNotification);
    // There is no style of type 7, so the call fails. Type 1 is current already, which counts as
    // success but posts nothing.
    EXPECT_FALSE(view->selectStyle(7, false));
    EXPECT_TRUE(view->selectStyle(1, false));
    EXPECT_EQ(posted(), Codes{});
    EXPECT_TRUE(view->selectStyle(2, true));
    EXPECT_EQ(view->getStyleType(), 2);
    EXPECT_EQ(posted(), (Codes{"7", "15"}));
    view->setOptions(0);
    // Without the notification option, and with false as second argument, the switch is reported
    // as 7 without the 15 that followed it above.
    EXPECT_TRUE(view->selectStyle(1, false));
    EXPECT_EQ(posted(), (Codes{"7"}));

    // An accepted arrange mode hands the browser the style's state.
    view->setArrangeMode(3);
    EXPECT_EQ(browser->getViewData()[XpString::FromUtf8("viewdata")], XpString::FromUtf8("mode 3"));
    EXPECT_EQ(posted(), (Codes{"9"}));
    view->setArrangeMode(9);   // refused
    EXPECT_EQ(browser->getViewData()[XpString::FromUtf8("viewdata")], XpString::FromUtf8("mode 3"));
    EXPECT_EQ(posted(), Codes{});
    // The style's answer counts, not its mode afterwards.
    view->setArrangeMode(7);
    EXPECT_EQ(view->getStyle()->getArrangeMode(), 7);
    EXPECT_EQ(browser->getViewData()[XpString::FromUtf8("viewdata")], XpString::FromUtf8("mode 3"));
    EXPECT_EQ(posted(), Codes{});
}

// Each pass runs three batches: one without a change, one that flips a selection and one that
// removes a tile. The last two report 15 once each if the option is set and stay silent otherwise.
TEST_F(BbUIViewTest, BatchReportsChangedSelectionOrCountOnlyWithTheOption)
{
    fill(3);
    posted();
    for (const bool option : {true, false}) {
        SCOPED_TRACE(option);
        view->setOptions(option ? bbViewSelectionNotification : 0);
        BbUIViewBatch batch;
        view->beginBatch(batch, bbBatchSelection | bbBatchCount, true);
        view->endBatch(batch);
        EXPECT_EQ(posted(), Codes{});

        view->beginBatch(batch, bbBatchSelection | bbBatchCount, true);
        // The flag is flipped on the tile itself, past the view's selection calls, so the report
        // has to come from what the batch finds different at its end.
        style->tile(0)->setFlags(style->tile(0)->getFlags() ^ bbObjectSelected);
        view->endBatch(batch);
        EXPECT_EQ(posted(), option ? Codes{"15"} : Codes{});

        view->beginBatch(batch, bbBatchSelection | bbBatchCount, true);
        view->contentsRemoved(static_cast<BbUIObjectContents*>(style->tile(2).get())->getContents());
        view->endBatch(batch);
        EXPECT_EQ(posted(), option ? Codes{"15"} : Codes{});
        // Brings back the removed tile and clears the selection for the second pass; what the
        // refill posts is then thrown away.
        fill(3);
        posted();
    }
}

TEST_F(BbUIViewTest, NeutralAnswersWithoutAReadyOrCurrentStyle)
{
    style->readyAfterList = false;
    fill();
    BbContentsVector out;
    // ScriptedStyle would answer 0, so -1 together with a query count of 0 shows that the view
    // answered without asking the style.
    EXPECT_EQ(view->getContentsList(out, 0, true, {}), -1);
    EXPECT_EQ(style->listQueries, 0);
    EXPECT_EQ(view->countObjects(0, true), 0);

    // No current style: the queries and the contents list stay harmless.
    BbUIView bare;
    EXPECT_TRUE(bare.getViewRect().IsEmpty());
    EXPECT_EQ(bare.getStyleType(), 0);
    bare.setContentsList(BbContentsVector{record("x")});
    // Filled with a non-empty value first, so that empty rectangles afterwards prove that layout()
    // wrote them.
    XpRect content(1, 1, 2, 2), newView(1, 1, 2, 2);
    bare.layout(XpRect(0, 0, 10, 10), XpRect(0, 0, 10, 10), &content, &newView, 0);
    EXPECT_TRUE(content.IsEmpty());
    EXPECT_TRUE(newView.IsEmpty());
    // There is no value to check; the call has to return without a style to draw.
    bare.drawFrame(XpRect(0, 0, 10, 10));
}

TEST_F(BbUIViewTest, ActiveViewAndLayoutReports)
{
    browser->setActiveView(view);
    EXPECT_EQ(browser->getActiveView(), view);
    EXPECT_TRUE(view->isActive());
    browser->setActiveView({});
    EXPECT_FALSE(view->isActive());
    EXPECT_FALSE(browser->getActiveView());

    view->setOptions(bbViewSelectionNotification);
    fill();
    posted();
    // The style now says that the arrangement changed the shown tiles, and the view turns that
    // answer into a 15. Adding a record posts 6 instead.
    style->shownChanged = true;
    XpRect content, newView;
    view->layout(XpRect(0, 0, 100, 100), XpRect(0, 0, 100, 100), &content, &newView, 0);
    EXPECT_EQ(posted(), Codes{"15"});
    view->contentsAdded(record("new"));
    EXPECT_EQ(posted(), Codes{"6"});
}

namespace {

class BbUIViewInputTest : public BbUIViewTest {
protected:
    // Tile i is at column i % 3, row i / 3, 100 pixels square.
    static XpPoint at(int i, int dx = 0, int dy = 0) { return XpPoint((i % 3) * 100 + 50 + dx, (i / 3) * 100 + 50 + dy); }
    void click(int i, int32_t modifiers = 0)
    {
        view->clickAt(modifiers, at(i));
        view->releaseAt(modifiers, at(i));
    }
    // Lists the indices in tile order, whatever the order of the clicks. The tests use at most
    // nine tiles, so each digit is one tile.
    std::string selected()
    {
        std::string out;
        const auto& tiles = style->getContentsObjects()->children();
        for (size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i]->isSelected())
                out += std::to_string(i);
        return out;
    }
    // Returns the index of the focused tile, or -1 when the focus is empty or not among the tiles.
    int focus()
    {
        const auto& tiles = style->getContentsObjects()->children();
        const auto found = std::find(tiles.begin(), tiles.end(), style->getFocusObject());
        return found == tiles.end() ? -1 : int(found - tiles.begin());
    }
};

} // namespace

// A press on a tile that is already selected changes nothing yet, because it may begin a drag of
// the whole selection. The release then does the work: with Ctrl it takes tile 0 out of "012", and
// a plain one reduces "12" to "2".
TEST_F(BbUIViewInputTest, CtrlAndPlainClicksWaitForTheRelease)
{
    view->setOptions(bbViewMultipleSelection | bbViewDrag);
    fill(9);
    click(0);
    click(1, bbInputCtrl);
    click(2, bbInputCtrl);
    EXPECT_EQ(selected(), "012");
    view->clickAt(bbInputCtrl, at(0));
    EXPECT_EQ(selected(), "012");
    view->releaseAt(bbInputCtrl, at(0));
    EXPECT_EQ(selected(), "12");
    view->clickAt(0, at(2));
    EXPECT_EQ(selected(), "12");
    view->releaseAt(0, at(2));
    EXPECT_EQ(selected(), "2");

    // A drag carries the whole selection: the release leaves it.
    click(1, bbInputCtrl);
    view->clickAt(0, at(1));
    // Five pixels are enough to begin a drag, reported as code 4. That cancels the reduction to
    // tile 1 which the release would otherwise make.
    EXPECT_EQ(view->moveTo(0, at(1, 5, 0)).code, 4);
    view->releaseAt(0, at(1, 5, 0));
    EXPECT_EQ(selected(), "12");
}

// Each axis is measured alone. A move by (-4, 4) is about 5.7 pixels long but still no drag, while
// 5 pixels along one axis are.
TEST_F(BbUIViewInputTest, DragStartsBeyondFourPixels)
{
    view->setOptions(bbViewMultipleSelection | bbViewDrag);
    fill(9);
    for (const XpPoint& far : {at(4, 5, 0), at(4, 0, -5)}) {
        view->clickAt(0, at(4));
        EXPECT_EQ(view->moveTo(0, at(4, 4, 0)).code, 0);
        EXPECT_EQ(view->moveTo(0, at(4, -4, 4)).code, 0);
        const BbUIInputResult drag = view->moveTo(0, far);
        EXPECT_EQ(drag.code, 4);
        EXPECT_EQ(drag.object, style->tile(4));
        // Ends the drag, so the second direction begins with a fresh press.
        view->releaseAt(0, far);
    }
}

TEST_F(BbUIViewInputTest, ShiftWithoutAnchorSelectsTheTargetAlone)
{
    view->setOptions(bbViewMultipleSelection);
    fill(9);
    click(4, bbInputShift);
    EXPECT_EQ(selected(), "4");
    // The first Shift click had no anchor, selected tile 4 alone and left the anchor there, so
    // this one takes the range from 4 to 6.
    click(6, bbInputShift);
    EXPECT_EQ(selected(), "456");

    view->clearFocus();
    // Going to the other style and back leaves the first one without an anchor, which the
    // assertion confirms before the keys are tried.
    view->selectStyle(2, false);
    view->selectStyle(1, false);
    ASSERT_FALSE(style->getAnchorObject());
    view->keyDown(0, bbKeyEnd);   // plain key: target selected alone
    EXPECT_EQ(selected(), "8");
    view->clearFocus();
    // Without focus the target is the first tile mostly in view.
    view->keyDown(bbInputShift, bbKeyDown);
    EXPECT_EQ(selected(), "0");
}

TEST_F(BbUIViewInputTest, BandOverATileAndBackLeavesIt)
{
    view->setOptions(bbViewMultipleSelection);
    fill(9);
    // To the right of the three columns, which end at x = 300, so the press hits no tile and
    // starts a band.
    const XpPoint empty(350, 50);
    view->clickAt(0, empty);
    // The band now spans x from 250 to 350 and touches tile 2, which ends at 300. Back at 340 it
    // touches nothing, and the tile is deselected again while the button is still down.
    EXPECT_EQ(view->moveTo(0, XpPoint(250, 60)).code, 1);
    EXPECT_EQ(selected(), "2");
    view->moveTo(0, XpPoint(340, 60));
    EXPECT_EQ(selected(), "");
    view->releaseAt(0, XpPoint(340, 60));
    EXPECT_EQ(selected(), "");
}

// The first half changes the selection by mouse and keyboard without the option; other codes may
// be posted, so only 15 is counted. With the option a click reports once, and repeating it on the
// same tile reports nothing.
TEST_F(BbUIViewInputTest, SelectionChangedOnlyWithTheOptionAndOnlyWhenChanged)
{
    view->setOptions(bbViewMultipleSelection);
    fill(9);
    posted();
    click(0);
    click(1, bbInputCtrl);
    view->keyDown(bbInputShift, bbKeyRight);
    view->keyDown(0, bbKeyDown);
    const Codes without = posted();
    EXPECT_EQ(std::count(without.begin(), without.end(), "15"), 0);

    view->setOptions(bbViewMultipleSelection | bbViewSelectionNotification);
    click(1);
    EXPECT_EQ(posted(), Codes{"15"});
    click(1);
    EXPECT_EQ(posted(), Codes{});
}

TEST_F(BbUIViewInputTest, KeysFindTheNearestTargetOrNone)
{
    view->setOptions(bbViewMultipleSelection);
    fill(9);
    click(7);
    // Tile 7 is in the last row, so there is no target below, and focus and selection stay as they
    // were.
    view->keyDown(0, bbKeyPageDown);
    EXPECT_EQ(focus(), 7);
    EXPECT_EQ(selected(), "7");
    view->keyDown(0, bbKeyUp);
    EXPECT_EQ(focus(), 4);
    view->keyDown(0, bbKeyLeft);
    EXPECT_EQ(focus(), 3);
    view->keyDown(0, bbKeyRight);
    view->keyDown(0, bbKeyRight);
    EXPECT_EQ(focus(), 5);
    EXPECT_EQ(selected(), "5");
    view->keyDown(0, bbKeyPageUp);
    EXPECT_EQ(focus(), 2);
    // At a row's end Left and Right go on in reading order; the last tile
    // has nothing after it.
    view->keyDown(0, bbKeyRight);
    EXPECT_EQ(focus(), 3);
    // The plain Right before this left the anchor on tile 3, so Shift with Left selects 2 and 3
    // while the focus moves to 2.
    view->keyDown(bbInputShift, bbKeyLeft);
    EXPECT_EQ(focus(), 2);
    EXPECT_EQ(selected(), "23");
    click(8);
    view->keyDown(0, bbKeyRight);
    EXPECT_EQ(focus(), 8);
    // Two candidates at equal city-block distance: the first found wins.
    style->tile(6)->setBounds(XpRect(0, 300, 100, 400));
    style->tile(8)->setBounds(XpRect(200, 300, 300, 400));
    style->tile(7)->setBounds(XpRect(900, 900, 1000, 1000));
    click(4);
    view->keyDown(0, bbKeyDown);
    EXPECT_EQ(focus(), 6);

    posted();
    // Backspace needs no target: it answers 1 and posts 19.
    EXPECT_EQ(view->keyDown(0, bbKeyBackspace), 1);
    EXPECT_EQ(posted(), Codes{"19"});
}

TEST_F(BbUIViewInputTest, RightPressSelectAllAndSelectingOneObject)
{
    view->setOptions(bbViewRightPressSelects | bbViewSelectionNotification | bbViewMultipleSelection);
    fill(9);
    click(0);
    click(1, bbInputCtrl);
    posted();
    // On a selected tile the selection stays; on another it is selected alone.
    BbUIInputResult right = view->rightClickAt(0, at(1));
    EXPECT_EQ(right.code, 2);
    EXPECT_EQ(right.object, style->tile(1));
    EXPECT_EQ(selected(), "01");
    right = view->rightClickAt(0, at(5));
    EXPECT_EQ(right.code, 2);
    EXPECT_EQ(selected(), "5");
    EXPECT_EQ(focus(), 5);
    EXPECT_EQ(posted(), Codes{"15"});
    // A press beside the tiles answers 3 instead of 2 and clears the selection, which counts as a
    // change and is reported once.
    right = view->rightClickAt(0, XpPoint(350, 50));
    EXPECT_EQ(right.code, 3);
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(posted(), Codes{"15"});

    view->selectAll(1);
    EXPECT_EQ(selected(), "012345678");
    EXPECT_EQ(view->getSelectionCount(), 9);
    // Everything is selected already, so the second call adds no notification and a single 15 is
    // found for both.
    view->selectAll(1);
    EXPECT_EQ(posted(), Codes{"15"});
    // The flag is set behind the view's back, so the count has to be marked dirty before it is
    // asked for again. Tile 3 keeps its selected bit but, being filtered, no longer counts: 8
    // instead of 9.
    style->tile(3)->setFlags(style->tile(3)->getFlags() | bbObjectFiltered);
    view->setSelectionDirty(true);
    EXPECT_EQ(view->getSelectionCount(), 8);
    BbUIObjectVector shown, every;
    EXPECT_TRUE(view->getObjects(shown, false));
    EXPECT_TRUE(view->getObjects(every, true));
    EXPECT_EQ(shown.size(), 8u);
    EXPECT_EQ(every.size(), 9u);

    // Without multiple selection, selecting one object deselects the others.
    view->setOptions(0);
    // The test holds the view's lock around setObjectSelected; the call by index further down is
    // made without it.
    view->lock();
    view->setObjectSelected(style->tile(7), true, false);
    view->unlock();
    EXPECT_EQ(selected(), "7");
    EXPECT_EQ(focus(), 7);
    view->setObjectSelectedAt(3, true, false);   // hidden: refused
    EXPECT_EQ(selected(), "7");

    posted();
    // An unknown id selects nothing and answers false, yet 12 is still posted.
    EXPECT_FALSE(view->selectById(42, true, true));
    EXPECT_EQ(posted(), Codes{"12"});
}

// The group covers tiles 3, 4 and 5, given by its first index and count. Mode 1 adds them to the
// selected tile 0; with 0x100 | 2 tile 0 drops out and the group remains.
TEST_F(BbUIViewInputTest, GroupSelectionAndHover)
{
    view->setOptions(bbViewMultipleSelection | bbViewHover);
    fill(9);
    XpSharedPtr<BbUIObject> group(new BbUIObjectGroup());
    static_cast<BbUIObjectGroup&>(*group).setFirstIndex(3);
    static_cast<BbUIObjectGroup&>(*group).setCount(3);
    click(0);
    view->selectGroup(group, 1);
    EXPECT_EQ(selected(), "0345");
    view->selectGroup(group, 0x100 | 2);
    EXPECT_EQ(selected(), "345");
    // A group that runs past the end changes nothing.
    static_cast<BbUIObjectGroup&>(*group).setCount(7);
    view->selectGroup(group, 0);
    EXPECT_EQ(selected(), "345");

    // Hover marks the action object under the pointer; leaving clears it.
    const XpSharedPtr<BbUIObject> button(new BbUIObjectContents(record("button")));
    button->setFlags(bbObjectSelectable);
    button->setAction(7, 70);
    // Lies in the free strip right of the tiles, so a point at (350, 50) can hit the button but no
    // tile.
    button->setBounds(XpRect(300, 0, 400, 100));
    button->setDisplayLevel(255);
    style->getActionObjects()->add(button);
    view->moveTo(0, XpPoint(350, 50));
    EXPECT_TRUE(button->hasFlags(bbObjectHover));
    view->moveTo(0, XpPoint(-1, -1));
    EXPECT_FALSE(button->hasFlags(bbObjectHover));
    // A press on an action object that acts on a click posts its action.
    button->setFlags(button->getFlags() | bbObjectClickAction);
    posted();
    // The press alone posts the action, here 7; no release follows.
    const BbUIInputResult fired = view->clickAt(0, XpPoint(350, 50));
    EXPECT_EQ(fired.code, 1);
    EXPECT_EQ(fired.object, button);
    EXPECT_TRUE(button->isSelected());
    EXPECT_EQ(posted(), Codes{"7"});
}

// Tiles 2 and 4 carry different actions, so the posted code tells which one fired. Clicking 4 and
// then 2 with Ctrl leaves both selected and the focus on 2.
TEST_F(BbUIViewInputTest, EnterFiresTheFocusOrFirstSelectedAction)
{
    view->setOptions(bbViewMultipleSelection);
    fill(9);
    style->tile(2)->setAction(5, 50);
    style->tile(4)->setAction(6, 60);
    click(4);
    click(2, bbInputCtrl);
    posted();
    view->keyDown(0, bbKeyEnter);   // the focus
    EXPECT_EQ(posted(), Codes{"5"});
    // Takes away the focus but not the selection. The first selected tile is then sought in tile
    // order, so 2 comes before 4 although 4 was clicked first.
    view->clearFocus();
    view->keyDown(0, bbKeyEnter);   // the first selected tile
    EXPECT_EQ(posted(), Codes{"5"});
    // Mode 0 deselects everything. With neither focus nor selection, Enter has no action to post.
    view->selectAll(0);
    view->keyDown(0, bbKeyEnter);
    EXPECT_EQ(posted(), Codes{});
}

} // namespace bb_ui_view_test
