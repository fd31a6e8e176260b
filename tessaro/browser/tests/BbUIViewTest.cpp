/*
 * Drives the browser's view without a window: a fake core records the reads, cancellations and
 * hurries that the view asks for, and a fake view records its window operations with the calling
 * thread. The fixture builds a folder of made-up files, hands it to the view as a finished listing
 * and then looks at tiles, selection and scroll positions. Most tests call the view on the test
 * thread, so they can check results at once. One test posts through a real notification sender and
 * therefore waits and takes locks. Expected coordinates rest on the fixture's client of 600 x 400
 * and its line height of 13.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BbTestWait.h"
#include "base/XpRegistry.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfNotification.h"
#include "imaging/XpPixmap.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbUIObjectLayout.h"
#include "tessaro_browser/BbUIView.h"

namespace bb_ui_view_test {

using namespace tessaro_browser;

namespace {

// Opens the key that the fixture's settings use. The store folder is redirected to a temporary one
// before the view reads through it.
XpRegistry* testKey(bool writable)
{
    return XpRegistry::Open(u"Software/Test/BrowserView", XP_REGISTRY_CURRENT_USER,
                            writable ? XP_REGISTRY_READ_WRITE : XP_REGISTRY_READ);
}

// Records what the view asks of the core.
class FakeCore : public BbContentsController, public BbTaskScheduleController {
public:
    // One call of requestReads. Names are copied as text, so that expectations do not depend on
    // the records staying alive.
    struct Request {
        std::vector<std::string> names;
        BbCommandRequests pairs;
    };

    bool canHandle(const XpString&) override { return true; }
    XpResult forget(const XpString&) override { return XP_OK; }
    XpResult copyItems(const std::vector<XpString>&, const XpString&) override { return XP_OK; }
    XpResult moveItems(const std::vector<XpString>&, const XpString&) override { return XP_OK; }
    XpResult deleteItems(const std::vector<XpString>&) override { return XP_OK; }
    XpResult copyDevelopmentParameters(const XpString&) override { return XP_OK; }
    void rotateItems(const BbContentsList&, int32_t) override {}
    void pasteDevelopmentParameters(const BbContentsList&) override {}
    // Takes the lock because the view may call in on the sender's thread while the test thread
    // looks at the lists.
    void cancelReads(const XpSharedPtr<BbContents>& contents, const std::vector<int32_t>& kinds) override
    {
        std::lock_guard<std::mutex> guard(lock);
        cancels.emplace_back(contents->name().ToUtf8(), kinds);
    }
    XpResult openFolder(const XpString&, int32_t) override { return XP_OK; }
    XpResult refreshFolder(const XpString&, int32_t) override { return XP_OK; }
    XpResult requestReads(const BbContentsListPtr& list, const BbCommandRequests& requests) override
    {
        std::lock_guard<std::mutex> guard(lock);
        reads.push_back({names(*list), requests});
        return XP_OK;
    }
    void hurryUpReads(const BbContentsListPtr& list) override
    {
        std::lock_guard<std::mutex> guard(lock);
        hurries.push_back(names(*list));
    }
    // Leaves no trace in the lists, so tests cannot see these calls in cancels.
    void cancelReadsNow(const XpSharedPtr<BbContents>&, int32_t) override {}

    static std::vector<std::string> names(const BbContentsList& list)
    {
        std::vector<std::string> out;
        for (const auto& c : list)
            out.push_back(c->name().ToUtf8());
        return out;
    }

    // Guards the three lists below. Tests that drive the view purely from their own thread read
    // them without it.
    std::mutex lock;
    std::vector<Request> reads;
    std::vector<std::vector<std::string>> hurries;
    std::vector<std::pair<std::string, std::vector<int32_t>>> cancels;
};

// Records the window operations with the thread that called them.
class FakeView : public BbUIView {
public:
    // The one fake core plays both controller roles, so reads and cancellations end up in the same
    // object.
    FakeView(FakeCore* core, BbCoreSettings* settings) : BbUIView(core, core, settings) {}
    ~FakeView() override = default;

    struct Call {
        std::string what;
        std::thread::id thread;
    };

    void invalidate(bool erase) override { record(erase ? "invalidate(true)" : "invalidate(false)"); }
    void openFile(const XpString& path) override { record("open " + path.ToUtf8()); }
    // Stores the position before recording the call, so a test woken by the record already reads
    // the new value. The fake does not limit the position to the content.
    void setScrollX(int32_t x) override
    {
        m_x = x;
        record("scrollX " + std::to_string(x));
    }
    int32_t scrollX() const override { return m_x; }
    void setScrollY(int32_t y) override
    {
        m_y = y;
        record("scrollY " + std::to_string(y));
    }
    int32_t scrollY() const override { return m_y; }
    void refreshFolder() override { record("refreshFolder"); }

    // Returns the calls whose text starts with the prefix, in order; an empty prefix matches all
    // of them. Thus "scroll" finds both scrollX and scrollY.
    std::vector<std::string> calls(const std::string& prefix = std::string())
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        std::vector<std::string> out;
        for (const Call& c : m_calls)
            if (c.what.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c.what);
        return out;
    }
    std::vector<Call> allCalls()
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        return m_calls;
    }
    // Tests call this right before a step, so that what they find afterwards comes from that step
    // and not from the listing.
    void forgetCalls()
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_calls.clear();
    }
    bbtest::BbTestSignal signal;

private:
    // The call list's lock is released before the signal's lock is taken. A waiting test holds the
    // signal's mutex while its condition takes the list's lock through allCalls, so holding both
    // here in the opposite order could deadlock.
    void record(const std::string& what)
    {
        {
            std::lock_guard<std::mutex> guard(m_callLock);
            m_calls.push_back({what, std::this_thread::get_id()});
        }
        // Taking the lock before notifying closes the gap between a waiter's check of its
        // condition and its going to sleep. Without it, the wake-up could fall into that gap and
        // be lost.
        auto l = signal.lock();
        signal.changed();
    }

    // Atomic because the sender's thread may scroll while the test thread reads the position.
    std::atomic<int32_t> m_x{0};
    std::atomic<int32_t> m_y{0};
    std::mutex m_callLock;
    std::vector<Call> m_calls;
};

// Looks at the text after the last dot and respects case. An unknown extension counts as
// kBbFileTypeVzk, and that is also how "d.vzk" gets its type.
int32_t typeOf(const std::string& name)
{
    const std::string ext = name.substr(name.rfind('.') + 1);
    if (ext == "jpg")
        return kBbFileTypeJpeg;
    if (ext == "tif")
        return kBbFileTypeTiff;
    if (ext == "qm2")
        return kBbFileTypeQm2;
    if (ext == "qmt")
        return kBbFileTypeQmt;
    return kBbFileTypeVzk;
}

// Owns the temporary store, the settings, the fake core, a folder and the view under test. The
// view keeps pointers to the core and the settings, so it has to go before them.
class BbUIViewTest : public ::testing::Test {
protected:
    BbUIViewTest()
    {
        // Has to come before the view is built, because the view takes its sort key from the
        // settings in its constructor.
        XpRegistry::SetStoreFolder(temp.Path("registry"));
        view = std::make_unique<FakeView>(&core, &settings);
        std::vector<XpString> errors;
        // The sink captures the fixture and writes to posted, so it must not be called after
        // posted is gone.
        view->setErrorSink([this](const XpSharedPtr<BfNotificationError>& e, const XpString& key) {
            posted.emplace_back(e->getCode(), key.ToUtf8());
        });
        view->setLineHeight(13);
        view->setClientSize(XpRect(0, 0, 600, 400));
    }
    ~BbUIViewTest() override
    {
        // Destroys the view while everything it refers to still exists. Left to the members'
        // reverse order, posted would go before the view, although the error sink writes to it.
        view.reset();
        XpRegistry::SetStoreFolder(XpString());
    }

    // Adds a file to the folder but does not tell the view; a listing or an added notification has
    // to follow before a tile appears.
    XpSharedPtr<BbContents> file(const std::string& name, uint64_t size = 0)
    {
        XpSharedPtr<BbContents> item(new BbContentsItem(XpString::FromUtf8(name), folder));
        // This path, without the file scheme of the folder's name, is what a later openFile call
        // receives.
        item->setPath(XpString::FromUtf8("/pictures/" + name));
        item->setDisplayName(XpString::FromUtf8(name));
        item->setFileType(typeOf(name));
        item->setSize(size);
        folder->addChild(item);
        return item;
    }

    // Lists the folder's files to the view in mode `mode` with tiles of `tile`.
    // As the window does before it opens a folder: the view is cleared.
    void list(int32_t mode = 0, int32_t tile = 100)
    {
        // Clearing also scrolls to 0 and sets the sort direction back to ascending, so repeated
        // listings start from the same state.
        view->clear();
        view->setViewMode(mode);
        view->setTileSize(XpSize(tile, tile));
        // Calls the view directly instead of going through a sender, so the listing has been
        // handled when this returns.
        view->notify(BbContentsNotificationPtr(
            new BbContentsNotification(kBbNotifyListing, kBbListingFinished, folder, folder->children(), 0)));
    }

    void listFiles(const std::vector<std::string>& names, int32_t mode = 0)
    {
        for (const std::string& n : names)
            file(n);
        list(mode);
    }

    // Names in the view's own order. Files hidden by the RAW-only mode are still among the objects
    // and would be listed too, so objectCount is the one to ask for visible tiles.
    std::string shown()
    {
        std::string out;
        for (const auto& o : view->objects())
            out.append(out.empty() ? "" : " ").append(o->contents()->name().ToUtf8());
        return out;
    }

    // Names in the order the view keeps its selection, which need not be the order of the tiles:
    // Ctrl-clicking a.qm2 after e.qm2 gives "e.qm2 a.qm2".
    std::string selected()
    {
        std::string out;
        for (const auto& o : view->selectedObjects())
            out.append(out.empty() ? "" : " ").append(o->contents()->name().ToUtf8());
        return out;
    }

    // Gives a null pointer for a name the view does not hold; names compare with case.
    BbUIObjectPtr object(const std::string& name)
    {
        for (const auto& o : view->objects())
            if (o->contents()->name().ToUtf8() == name)
                return o;
        return BbUIObjectPtr();
    }

    // The named tile has to exist, as its object is dereferenced without a check. A hidden file
    // has empty bounds, so its centre is no place to click.
    XpPoint centre(const std::string& name)
    {
        const XpRect b = object(name)->bounds();
        return XpPoint(b.left + b.Width() / 2, b.top + b.Height() / 2);
    }

    xpfixtures::XpTempDir temp;
    // Built before the store folder is set, which works because it holds an opener and not an open
    // key.
    BbCoreSettings settings{&testKey};
    FakeCore core;
    XpSharedPtr<BbContents> folder{new BbContentsComposite(u"file:///pictures/", XpSharedPtr<BbContents>())};
    std::unique_ptr<FakeView> view;
    std::vector<std::pair<int32_t, std::string>> posted;
};

} // namespace

TEST_F(BbUIViewTest, RawOnlyShowsAndSelectsOnlyRawFiles)
{
    XpSharedPtr<BbContents> sub(new BbContentsComposite(u"sub/", folder));
    // The sub-folder is added by hand, since file() makes plain items only.
    folder->addChild(sub);
    listFiles({"a.qm2", "b.jpg", "c.tif", "d.vzk"});
    EXPECT_EQ(shown(), "a.qm2 b.jpg c.tif d.vzk"); // the sub-folder gets no tile
    EXPECT_EQ(view->objectCount(), 4);

    view->selectAll();
    EXPECT_EQ(selected(), "a.qm2 b.jpg c.tif d.vzk");
    view->setRawOnly(true);
    // The count falls to 2, but the objects of the hidden files stay in the list with empty
    // bounds, which the lines below rely on.
    EXPECT_EQ(view->objectCount(), 2);
    // Hiding a file also takes it out of the selection, so that an action on the selection cannot
    // reach files the user does not see.
    EXPECT_EQ(selected(), "a.qm2 d.vzk");
    EXPECT_TRUE(object("b.jpg")->bounds().IsEmpty());
    EXPECT_FALSE(object("b.jpg")->isSelected());
    EXPECT_TRUE(object("c.tif")->bounds().IsEmpty());
    // The RAW files close up: d.vzk takes the second place of the row.
    EXPECT_EQ(object("d.vzk")->bounds().left, 22 + 106 + 22);

    view->selectAll();
    EXPECT_EQ(selected(), "a.qm2 d.vzk");
    EXPECT_FALSE(object("c.tif")->isSelected());

    // A Shift range over hidden files takes only the shown ones.
    view->mouseDown(0, centre("a.qm2"));
    view->mouseDown(kBbMouseShift, centre("d.vzk"));
    EXPECT_EQ(selected(), "a.qm2 d.vzk");
    EXPECT_FALSE(object("b.jpg")->isSelected());

    view->setRawOnly(false);
    EXPECT_EQ(view->objectCount(), 4);
    EXPECT_FALSE(object("b.jpg")->bounds().IsEmpty());
}

TEST_F(BbUIViewTest, SortingFlipsKeepsEqualsInOrderAndClearRestartsAscending)
{
    // Added in neither name nor size order, so that a correct result cannot come from the input
    // order by chance.
    file("c.qm2", 10);
    file("a.qm2", 10);
    file("d.qm2", 5);
    file("b.qm2", 5);
    list();
    EXPECT_EQ(view->sortKey(), 3); // the stored default: the name
    // A cleared view lists ascending; the same key again flips.
    ASSERT_TRUE(view->isAscending());
    EXPECT_EQ(shown(), "a.qm2 b.qm2 c.qm2 d.qm2");
    view->sortBy(3, true);
    EXPECT_FALSE(view->isAscending());
    EXPECT_EQ(shown(), "d.qm2 c.qm2 b.qm2 a.qm2");

    // Another key always starts ascending; equal sizes keep the name order.
    view->sortBy(4, true);
    EXPECT_TRUE(view->isAscending());
    // The names run d c b a before this sort. Size 5 comes first with d before b, then size 10
    // with c before a: equal files keep the order just shown and are not sorted again by name.
    EXPECT_EQ(shown(), "d.qm2 b.qm2 c.qm2 a.qm2");
    view->sortBy(4, true);
    EXPECT_FALSE(view->isAscending());
    view->forgetCalls();
    view->clear();
    EXPECT_TRUE(view->isAscending());
    EXPECT_EQ(shown(), "");
    // Clearing scrolls both axes back to the start, the vertical one first.
    EXPECT_EQ(view->calls("scroll"), (std::vector<std::string>{"scrollY 0", "scrollX 0"}));
}

TEST_F(BbUIViewTest, SortKeyComesFromAndGoesToTheSettings)
{
    // 7 differs from the default key 3, so finding it in the new view shows that it came from the
    // settings.
    settings.setOrder(7);
    {
        // A view with a scope of its own: the order is checked after it has been destroyed, when
        // the new key must have been stored at the latest.
        FakeView other(&core, &settings);
        EXPECT_EQ(other.sortKey(), 7);
        other.sortBy(4, true);
    }
    EXPECT_EQ(settings.order(), 4);
}

TEST_F(BbUIViewTest, MouseSelection)
{
    // Four tiles fit in a row, so e.qm2 and f.qm2 stand in the second row under a.qm2 and b.qm2.
    listFiles({"a.qm2", "b.qm2", "c.qm2", "d.qm2", "e.qm2", "f.qm2"});

    // Shift-click with no focus yet: from the first object to the clicked one.
    view->mouseDown(kBbMouseShift, centre("c.qm2"));
    EXPECT_EQ(selected(), "a.qm2 b.qm2 c.qm2");
    // The focus stays at the start of the range and does not move to the clicked object.
    EXPECT_EQ(view->focus(), object("a.qm2"));
    view->mouseUp(0, centre("c.qm2"));

    // Right-click on a selected object keeps the selection...
    view->rightButtonDown(0, centre("b.qm2"));
    EXPECT_EQ(selected(), "a.qm2 b.qm2 c.qm2");
    // ... on an unselected one selects only it.
    view->rightButtonDown(0, centre("e.qm2"));
    EXPECT_EQ(selected(), "e.qm2");

    // Ctrl toggles.
    view->mouseDown(kBbMouseCtrl, centre("a.qm2"));
    view->mouseUp(kBbMouseCtrl, centre("a.qm2"));
    // A toggled object joins at the end of the selection, hence e before a.
    EXPECT_EQ(selected(), "e.qm2 a.qm2");
    view->mouseDown(kBbMouseCtrl, centre("e.qm2"));
    view->mouseUp(kBbMouseCtrl, centre("e.qm2"));
    EXPECT_EQ(selected(), "a.qm2");

    // A double-click opens the file under it, on empty space it clears and
    // opens nothing.
    view->doubleClick(0, centre("f.qm2"));
    EXPECT_EQ(view->calls("open"), (std::vector<std::string>{"open /pictures/f.qm2"}));
    // The point (5, 5) lies in the margin, left of the first tile at 22 and above it at 15.
    view->doubleClick(0, XpPoint(5, 5));
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(view->calls("open").size(), 1u);
}

TEST_F(BbUIViewTest, RubberBand)
{
    listFiles({"a.qm2", "b.qm2", "c.qm2", "d.qm2", "e.qm2", "f.qm2"});
    // As after a paint: the tiles' painted rectangles.
    for (const auto& o : view->objects())
        o->addHitRect(o->bounds());

    // Without keys the band selects exactly what it covers.
    view->mouseDown(0, XpPoint(5, 5));
    // The band spans x from 5 to 200. Tile b.qm2 runs from 150 to 256, so partly covering a tile
    // is enough; c.qm2 starts at 278 and stays out.
    view->mouseMove(kBbMouseLeft, XpPoint(200, 50));
    EXPECT_EQ(selected(), "a.qm2 b.qm2");
    // Pulling the band back to 60 takes b.qm2 out again: the selection follows the band's present
    // extent, not all it has touched.
    view->mouseMove(kBbMouseLeft, XpPoint(60, 50));
    EXPECT_EQ(selected(), "a.qm2");
    view->mouseUp(0, XpPoint(60, 50));
    EXPECT_TRUE(view->bandRect().IsEmpty());

    // With Ctrl, started on b: b keeps its state, c and f toggle, and return
    // to their earlier state when the band leaves them.
    view->mouseDown(kBbMouseCtrl, centre("f.qm2")); // selects f: a f
    EXPECT_EQ(selected(), "a.qm2 f.qm2");
    view->mouseUp(kBbMouseCtrl, centre("f.qm2"));
    const XpPoint start = centre("b.qm2");
    view->mouseDown(kBbMouseCtrl, start); // toggles b on by the click: a f b
    EXPECT_EQ(selected(), "a.qm2 f.qm2 b.qm2");
    // The corner is chosen so that the band covers b.qm2 and c.qm2 in the first row and f.qm2
    // below b.qm2, but not a.qm2.
    view->mouseMove(kBbMouseCtrl | kBbMouseLeft, XpPoint(centre("c.qm2").x, centre("f.qm2").y));
    EXPECT_TRUE(object("b.qm2")->isSelected());
    EXPECT_TRUE(object("c.qm2")->isSelected());
    EXPECT_FALSE(object("f.qm2")->isSelected());
    EXPECT_TRUE(object("a.qm2")->isSelected());
    view->mouseMove(kBbMouseCtrl | kBbMouseLeft, XpPoint(start.x + 1, start.y + 1));
    // The band has shrunk to about a pixel inside b.qm2. The file c.qm2 is unselected again and
    // f.qm2 selected again; it joins at the end, after b.qm2.
    EXPECT_EQ(selected(), "a.qm2 b.qm2 f.qm2");
    view->mouseUp(kBbMouseCtrl, start);

    // Dragging past the client's bottom scrolls toward the point.
    view->mouseDown(0, XpPoint(5, 5));
    view->mouseMove(kBbMouseLeft, XpPoint(100, 450));
    // The point at 450 is 50 pixels below the client's bottom of 400, and the view scrolls by that
    // distance.
    EXPECT_EQ(view->scrollY(), 50);
}

TEST_F(BbUIViewTest, Keys)
{
    // No objects: no key does anything.
    list();
    // Listing, even of an empty folder, can cause window calls, which must not be taken for
    // effects of the keys.
    view->forgetCalls();
    // Runs through the range of key actions up to and including kBbKeyNone, so it relies on their
    // values being consecutive.
    for (int32_t action = kBbKeyOpen; action <= kBbKeyNone; ++action)
        view->keyAction(action, 0);
    EXPECT_TRUE(view->allCalls().empty());

    // Details mode, rows of 30 in a client of 400: 13 rows per page.
    folder->clearChildren();
    // Names are padded to two digits, f00 to f19, which keeps the expected strings uniform.
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back(std::string("f").append(i < 10 ? "0" : "").append(std::to_string(i)).append(".qm2"));
    view->clear();
    for (const std::string& n : names)
        file(n);
    // In details mode the rows take their width from the content rectangle, so it is set before
    // the listing; the height comes from the rows.
    view->setContentRect(XpRect(0, 0, 600, 0));
    list(2, 30);

    view->keyAction(kBbKeyEnd, 0);
    EXPECT_EQ(selected(), "f19.qm2");
    // Twenty rows of 30 make 600 pixels, and the client shows 400 of them, so the last row is
    // fully visible at 200.
    EXPECT_EQ(view->scrollY(), 600 - 400);
    view->keyAction(kBbKeyHome, 0);
    EXPECT_EQ(selected(), "f00.qm2");
    EXPECT_EQ(view->scrollY(), 0);
    view->keyAction(kBbKeyDown, kBbMouseShift);
    view->keyAction(kBbKeyDown, kBbMouseShift);
    // With Shift the range grows from its starting row f00 while the focus moves down.
    EXPECT_EQ(selected(), "f00.qm2 f01.qm2 f02.qm2");
    view->keyAction(kBbKeyUp, 0);
    // Without Shift, Up moves one row from f02, where the second Down had ended, and selects that
    // row alone.
    EXPECT_EQ(selected(), "f01.qm2");

    view->keyAction(kBbKeyPageDown, 0);
    // From f01 a page leads to f13, 12 rows on: one less than the 13 whole rows that fit.
    EXPECT_EQ(selected(), "f13.qm2");
    // Page Down past the end lands on the last row.
    view->keyAction(kBbKeyPageDown, 0);
    EXPECT_EQ(selected(), "f19.qm2");
    // Already there: nothing changes.
    view->keyAction(kBbKeyPageDown, 0);
    EXPECT_EQ(selected(), "f19.qm2");
    view->keyAction(kBbKeyPageUp, 0);
    // Again 12 rows, from 19 to 7. The next Page Up would pass the start and stops at f00.
    EXPECT_EQ(selected(), "f07.qm2");
    view->keyAction(kBbKeyPageUp, 0);
    EXPECT_EQ(selected(), "f00.qm2");

    view->keyAction(kBbKeyOpen, 0);
    EXPECT_EQ(view->calls("open"), (std::vector<std::string>{"open /pictures/f00.qm2"}));
}

TEST_F(BbUIViewTest, PageDownInThumbnailsReachesTheLastObject)
{
    // Four tiles per row; the last row holds one.
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i)
        names.push_back(std::string("f").append(std::to_string(i)).append(".qm2"));
    listFiles(names);
    // Starts in the fourth column, under which the last row has no tile. Page Down then has to
    // fall back to the last object instead of staying put.
    view->mouseDown(0, centre("f7.qm2"));
    view->mouseUp(0, centre("f7.qm2"));
    view->keyAction(kBbKeyPageDown, 0);
    EXPECT_EQ(selected(), "f8.qm2");
    // On the last row's tile Page Down changes nothing.
    view->keyAction(kBbKeyPageDown, 0);
    EXPECT_EQ(selected(), "f8.qm2");
    view->keyAction(kBbKeyLeft, 0);
    EXPECT_EQ(selected(), "f8.qm2"); // nothing left of it
    view->keyAction(kBbKeyUp, 0);
    // Up keeps the column: f8.qm2 is first in its row, and f4.qm2 is first in the row above.
    EXPECT_EQ(selected(), "f4.qm2");
    view->keyAction(kBbKeyRight, kBbMouseShift);
    EXPECT_EQ(selected(), "f4.qm2 f5.qm2");
}

TEST_F(BbUIViewTest, ListingFailures)
{
    listFiles({"a.qm2"});
    // Clearing first leaves the view without tiles, as it is when a folder that cannot be listed
    // is opened.
    view->clear();
    view->notify(BbContentsNotificationPtr(
        new BbContentsNotification(kBbNotifyListing, kBbListingFailed, folder, BbContentsSetPtr(), 5)));
    EXPECT_TRUE(posted.empty());
    view->notify(BbContentsNotificationPtr(new BbContentsNotification(
        kBbNotifyListing, kBbListingFailed, folder, BbContentsSetPtr(), kBbAccessDenied)));
    // One error in total: the failure with code 5 posted nothing, and the one for denied access
    // did.
    ASSERT_EQ(posted.size(), 1u);
    // The sink receives the error code together with the key of its message text.
    EXPECT_EQ(posted[0], std::make_pair(30004, std::string("Errors/MakeFolder/CantAccess")));
    EXPECT_EQ(view->objectCount(), 0);
    EXPECT_EQ(view->calls("invalidate").back(), "invalidate(true)");
}

TEST_F(BbUIViewTest, NotificationsOnTheSendersThread)
{
    listFiles({"b.qm2", "c.qm2"});
    // The sender calls its observers on a thread of its own, so from here on results have to be
    // waited for.
    BbContentsNotificationSender sender;
    sender.addObserver(view.get());
    // Forgets the earlier calls before posting, so that the wait that follows cannot be satisfied
    // by a call left over from the previous step.
    auto post = [&](int32_t kind, const XpSharedPtr<BbContents>& c, const BbContentsSetPtr& set, int32_t code = 0) {
        view->forgetCalls();
        sender.post(BbContentsNotificationPtr(new BbContentsNotification(kind, 1, c, set, code)));
    };
    auto waitFor = [&](const std::string& what) {
        // The condition works on copies from allCalls, which takes the call list's own lock. If
        // the call does not come in time, the wait gives up and the test fails with its name.
        EXPECT_TRUE(view->signal.waitFor([&] {
            for (const auto& c : view->allCalls())
                if (c.what == what)
                    return true;
            return false;
        })) << what;
        // Every window operation runs on the sender's thread.
        for (const auto& call : view->allCalls())
            EXPECT_NE(call.thread, std::this_thread::get_id()) << call.what;
    };

    // Added files come at the end until the next sort.
    const auto a = file("a.qm2");
    // Differs from a.qm2 by case alone, to show below that removal tells the two apart.
    const auto upper = file("A.qm2");
    post(kBbNotifyAdded, folder, bbSetOf(a));
    waitFor("invalidate(true)");
    post(kBbNotifyAdded, folder, bbSetOf(upper));
    waitFor("invalidate(true)");
    // The default sort by name would have put a.qm2 before b.qm2; the added files wait at the end.
    EXPECT_EQ(shown(), "b.qm2 c.qm2 a.qm2 A.qm2");
    EXPECT_EQ(view->objectCount(), 4);

    // Removing a.qm2 takes its tile only, not A.qm2's, also when the
    // notification carries another record of that name.
    XpSharedPtr<BbContents> again(new BbContentsItem(u"a.qm2", folder));
    // The set holds a new record and not the one the tile has, so the tile can be found by its
    // name but not by its address.
    post(kBbNotifyRemoved, folder, bbSetOf(again));
    waitFor("invalidate(false)");
    EXPECT_EQ(shown(), "b.qm2 c.qm2 A.qm2");

    // A changed file is measured and read again.
    view->updateVisibleRect(XpRect(0, 0, 600, 400));
    const auto b = object("b.qm2");
    // Plants a cached text and size, so that the test can see the change drop them.
    b->cacheCell(3, u"b.qm2", XpRect(0, 0, 50, 13), XpSize(40, 13));
    size_t readsBefore = 0;
    {
        std::lock_guard<std::mutex> guard(core.lock);
        // The earlier reads are counted under the lock, so that the new request shows as growth.
        readsBefore = core.reads.size();
    }
    post(kBbNotifyChanged, folder, bbSetOf(b->contents()));
    // The fake core signals nothing, so its list is polled.
    EXPECT_TRUE(bbtest::eventually([&] {
        std::lock_guard<std::mutex> guard(core.lock);
        return core.reads.size() > readsBefore;
    }));
    // Read as soon as the new request shows up, so the view has to drop the cached cell before it
    // asks the core.
    EXPECT_EQ(b->cachedSize(3), XpSize());
    {
        std::lock_guard<std::mutex> guard(core.lock);
        // The new request names the visible files together and not just the changed one.
        EXPECT_EQ(core.reads.back().names, (std::vector<std::string>{"b.qm2", "c.qm2", "A.qm2"}));
    }

    // A folder that vanished is refreshed.
    post(kBbNotifyFolderRemoved, XpSharedPtr<BbContents>(), bbSetOf(folder));
    waitFor("refreshFolder");
    // Detaches the view while both it and the sender exist, so that no later notification can
    // reach a destroyed view.
    sender.removeObserver(view.get());
}

TEST_F(BbUIViewTest, PropertyReadsRepaintWhatMattersInTheMode)
{
    listFiles({"a.qm2", "b.qm2"});
    // The first tile ends at x = 128 and the second starts at 150, so a width of 130 takes in the
    // first one alone.
    view->updateVisibleRect(XpRect(0, 0, 130, 400)); // a only
    const auto a = object("a.qm2")->contents();
    const auto b = object("b.qm2")->contents();
    struct Case {
        int32_t mode;
        int32_t kind;
        bool repaints;
    };
    // In thumbnail mode a tag or histogram read changes nothing on the tile, so a repaint would be
    // wasted. Details show tag columns, and information mode is repainted for the histogram and
    // the file information too.
    const Case cases[] = {
        {0, kBbCommandReadThumbnail, true},   {0, kBbCommandReadTiffTag, false},
        {0, kBbCommandReadLargeImage, true},  {0, kBbCommandCreateHistogram, false},
        {2, kBbCommandReadTiffTag, true},     {2, kBbCommandCreateHistogram, false},
        {1, kBbCommandCreateHistogram, true}, {1, kBbCommandReadFileInfo, true},
    };
    for (const Case& c : cases) {
        view->setViewMode(c.mode);
        // Small enough to touch only the first tile in all three modes, so b.qm2 counts as
        // invisible throughout.
        view->updateVisibleRect(XpRect(0, 0, 30, 30));
        view->forgetCalls();
        view->notify(BbContentsNotificationPtr(new BbContentsNotification(kBbNotifyRead, 1, a, c.kind)));
        // Exactly one repaint is expected per read, so a second, needless one would fail as well.
        EXPECT_EQ(view->calls("invalidate").size(), c.repaints ? 1u : 0u) << c.mode << " " << c.kind;
        view->forgetCalls();
        view->notify(BbContentsNotificationPtr(new BbContentsNotification(kBbNotifyRead, 1, b, c.kind)));
        EXPECT_TRUE(view->calls("invalidate").empty()) << "b is not visible";
    }
}

TEST_F(BbUIViewTest, ThumbnailLayoutAndReads)
{
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i)
        names.push_back(std::string("f").append(std::to_string(i)).append(".qm2"));
    // A client lower than the three rows of content, so that the content's own height shows in
    // contentRect.
    view->setClientSize(XpRect(0, 0, 600, 300));
    listFiles(names);
    // The listing asks for the tags of every file.
    ASSERT_FALSE(core.reads.empty());
    EXPECT_EQ(core.reads[0].names.size(), 9u);
    // The listing asks for tags with the number 2; the request for visible tiles further down uses
    // 3 for the same kind.
    EXPECT_EQ(core.reads[0].pairs, (BbCommandRequests{{kBbCommandReadTiffTag, 2}}));

    // A tile is 6 wider than its image of 100, so a = 106. Its height is c = 13 + 318 / 4 + 106 /
    // 10 = 13 + 79 + 10 = 102, with whole-number division.
    const int32_t a = 106, c = 13 + 3 * a / 4 + a / 10;
    EXPECT_EQ(object("f0.qm2")->bounds(), XpRect(22, 15, 22 + a, 15 + c));
    // The fourth tile starts at 22 + 3 * 128 = 406 and ends at 512. A fifth would start at 534 and
    // end at 640, past the client's 600, so a row holds four.
    EXPECT_EQ(object("f3.qm2")->bounds().left, 22 + 3 * (a + 22));
    EXPECT_EQ(object("f4.qm2")->bounds(), XpRect(22, 15 + c + 15, 22 + a, 15 + 2 * c + 15));
    // Three rows: 15 + 2 * 117 + 102 + 15 = 366, more than the client's 300, so the content is not
    // stretched here.
    EXPECT_EQ(view->contentRect().bottom, 15 + 2 * (c + 15) + c + 15);
    EXPECT_EQ(view->contentRect().right, 600);
    EXPECT_EQ(view->margins(), XpPoint(22, 15));

    core.reads.clear();
    // The first row spans 15 to 117, so it is only partly inside this rectangle, and that is
    // enough for its files to be read.
    view->updateVisibleRect(XpRect(0, 0, 600, 100)); // the first row
    ASSERT_EQ(core.reads.size(), 1u);
    EXPECT_EQ(core.reads[0].names, (std::vector<std::string>{"f0.qm2", "f1.qm2", "f2.qm2", "f3.qm2"}));
    EXPECT_EQ(core.reads[0].pairs,
              (BbCommandRequests{{kBbCommandReadThumbnail, 4}, {kBbCommandReadTiffTag, 3}, {kBbCommandReadLargeImage, 2}}));
    ASSERT_EQ(core.hurries.size(), 1u);
    // The files that are read are also hurried up, in the same order.
    EXPECT_EQ(core.hurries[0], core.reads[0].names);

    // Scrolled to the second row: the first row's large-image reads go.
    object("f0.qm2")->contents()->setLargeImage(XpSharedPtr<XpPixmapBase>(new XpPixmapRgb8()));
    // The rectangle runs from 132 to 217: it starts at the top of the second row, and the first
    // row, which ends at 117, is out of sight.
    view->updateVisibleRect(XpRect(0, 15 + c + 15, 600, 15 + c + 100));
    EXPECT_EQ(core.cancels.size(), 4u);
    EXPECT_EQ(core.cancels[0], std::make_pair(std::string("f0.qm2"), std::vector<int32_t>{kBbCommandReadLargeImage}));
    // The loaded large image is dropped as well as its pending read, so files that are scrolled
    // away do not keep such images in memory.
    EXPECT_TRUE(object("f0.qm2")->contents()->largeImage().IsNull());
    EXPECT_EQ(view->visibleObjects().size(), 4u);

    // Nothing visible: nothing asked, nothing hurried.
    core.reads.clear();
    core.hurries.clear();
    // Lies far below the content's end at 366, so no tile meets it.
    view->updateVisibleRect(XpRect(0, 5000, 600, 5100));
    EXPECT_TRUE(core.reads.empty());
    EXPECT_TRUE(core.hurries.empty());
}

TEST_F(BbUIViewTest, InformationAndDetailsLayouts)
{
    listFiles({"a.qm2", "b.qm2"}, 1);
    view->setTileSize(XpSize(90, 90));
    // Information tiles stand in one column, so the second starts where the first, 90 high, ends.
    EXPECT_EQ(object("b.qm2")->bounds().top, 90);
    // The content is as wide as a tile, whose width comes from the layout and not from the tile
    // size given.
    EXPECT_EQ(view->contentRect().right, object("a.qm2")->bounds().right);
    // Content lower than the client reaches the client's bottom.
    EXPECT_EQ(view->contentRect().bottom, 400);

    view->setContentRect(XpRect(0, 0, 800, 0));
    view->setViewMode(2);
    view->setTileSize(XpSize(24, 24));
    // A details row takes the content's width of 800, even though the client is only 600 wide, and
    // its height of 24 from the tile size.
    EXPECT_EQ(object("b.qm2")->bounds(), XpRect(0, 24, 800, 48));
    EXPECT_EQ(view->margins(), XpPoint());
}

} // namespace bb_ui_view_test
