#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BrowserTestAccessor.h"
#include "BrowserTestBus.h"
#include "fixtures/XpTestLog.h"
#include "browser/BbApplication.h"
#include "browser/BbBrowser.h"
#include "browser/BbCore.h"
#include "browser/BbUIArranger.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "browser/XfNotification.h"
#include "framework/BfNotificationManager.h"

namespace bb_browser_test {

using namespace browser;
using xpfixtures::Log;

namespace {

using Names = std::vector<std::string>;

std::string nameOf(const XpSharedPtr<BbContents>& record)
{
    return record->getPath().ToUtf8();
}

// Each call makes a new object, so two records of one path are equal by name but not by identity.
// The tests of repeated enumeration and of removal depend on that.
XpSharedPtr<BbContents> record(const std::string& path)
{
    const XpString text = XpString::FromUtf8(path);
    return XpSharedPtr<BbContents>(new BbContents(text, XpSharedPtr<BbContents>(), text));
}

// Arranges nothing: the tests look at the tiles, not where they lie.
class StillArranger final : public BbUIArranger {
public:
    explicit StillArranger(BbUIStyle* style) : BbUIArranger(style) {}
    int32_t getMode() const override { return 0; }
    void resetObjects(int32_t) override {}
    void arrange(const XpRect&, const XpRect&, XpRect*, XpRect*, int32_t) override {}
    void draw(BbUIScreen&, const XpRect&, bool) override {}
};

// One selectable tile per record, in the order the records came; notes the
// updates it is given and the sort keys applied to it.
class ListStyle final : public BbUIStyle {
public:
    ListStyle() : m_still(this) {}
    // Calling reset here runs it while m_still is alive; by the time the base destructor runs, the
    // arranger that m_arranger may point to is gone.
    ~ListStyle() override { reset(); }
    int32_t getStyleType() const override { return 1; }
    void setContentsList(const XpSharedPtr<BbContentsVector>& records) override
    {
        // contentsAdded and add take this lock again while it is held here, so it has to be one
        // that a thread can take repeatedly.
        XpSingleLock guard(&lock());
        XpSharedPtr<BbUIObjectComposite> tiles(new BbUIObjectComposite());
        // One composite serves as root, contents and selectable list, so a tile added once is
        // found through all three.
        m_rootObjects = tiles;
        m_contentsObjects = tiles;
        m_selectableObjects = tiles;
        m_actionObjects.reset(new BbUIObjectComposite());
        m_visibleObjects.reset(new BbUIObjectComposite());
        m_ready = true;
        m_arranger = &m_still;
        for (const auto& item : *records)
            contentsAdded(item);
    }
    void contentsAdded(const XpSharedPtr<BbContents>& item) override
    {
        XpSingleLock guard(&lock());
        add(XpSharedPtr<BbUIObject>(new BbUIObjectContents(item)));
    }
    // The selection test calls this directly to put in a group header and several tiles of one
    // record. It needs the composites that setContentsList creates.
    void add(const XpSharedPtr<BbUIObject>& object)
    {
        XpSingleLock guard(&lock());
        object->setFlags(bbObjectSelectable);
        m_contentsObjects->add(object);
    }
    // Compares the record object, not its path: another record with the same path leaves the tile
    // in place. Objects that are not contents tiles, such as group headers, are passed over by the
    // cast.
    bool contentsRemoved(const XpSharedPtr<BbContents>& item) override
    {
        XpSingleLock guard(&lock());
        auto& tiles = m_contentsObjects->children();
        const size_t before = tiles.size();
        std::erase_if(tiles, [&](const XpSharedPtr<BbUIObject>& object) {
            const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
            return tile && tile->getContents() == item;
        });
        return tiles.size() != before;
    }
    bool contentsUpdated(const XpSharedPtr<BbContents>& item, bool force) override
    {
        XpSingleLock guard(&lock());
        // A forced update is logged with a trailing mark, so "/f" and "/f!" tell the two kinds
        // apart.
        updates.push_back(nameOf(item) + (force ? "!" : ""));
        return true;
    }
    void setSortKey(int32_t id, bool ascending) override
    {
        BbUIStyle::setSortKey(id, ascending);
        ++sortKeysApplied;
    }
    void resetLayout(int32_t) override {}
    bool setArrangeMode(int32_t) override { return false; }
    bool handleNotification(int32_t, const XpSharedPtr<XfPointer>&, const XpSharedPtr<XfObject>&) override
    {
        return false;
    }
    XpString getStateString() const override { return XpString(); }
    bool setStateString(const XpString&) override { return false; }

    // The cast is unchecked, so this is for lists that hold contents tiles alone; the test that
    // adds a group header does not use it.
    Names names() const
    {
        XpSingleLock guard(&lock());
        Names out;
        for (const auto& object : m_contentsObjects->children())
            out.push_back(nameOf(static_cast<const BbUIObjectContents&>(*object).getContents()));
        return out;
    }

    Names updates;
    int sortKeysApplied = 0;

private:
    StillArranger m_still;
};

class TestCore final : public BbCore {
public:
    TestCore() : BbCore(nullptr, 536870912) {}
    XpResult createDatabaseAccessor() override
    {
        auto* accessor = new browsertest::StandInAccessor(*this);
        accessor->open();
        // The core takes the accessor over only on success; after a failure it still belongs to
        // this method.
        const XpResult result = setDatabaseAccessor(accessor);
        if (result != XP_OK)
            delete accessor;
        return result;
    }
};

class TestApplication final : public BbApplication {
protected:
    std::unique_ptr<BbCore> createCore() override { return std::make_unique<TestCore>(); }
};

// Notes the code of every notification on the bus.
class BusLog final : public IBfNotificationObserver {
public:
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        log.add(std::to_string(notification->getCode()));
        return false;
    }
    Log log;
};

// Notes the kind and subkind of every contents notification delivered.
class Probe final : public BbContentsObserver {
public:
    // Logs kind and subkind joined by a slash, such as "1/2", which is the text the tests wait
    // for.
    void notify(const BbContentsNotification& n) override
    {
        log.add(std::to_string(n.getKind()) + "/" + std::to_string(n.getSubkind()));
    }
    Log log;
};

class BbBrowserTest : public ::testing::Test {
protected:
    // The log joins the bus before the browser exists, so it also sees what the browser posts from
    // its first moment. The browser gets no database view here; a test that needs one calls
    // setDatabaseView itself.
    void SetUp() override
    {
        application.initialize();
        application.getNotificationManager()->addObserver(&bus);
        browser = lfCreate<BbBrowser>();
        view.reset(new BbUIView());
        browser->setView(view);
        // Handed to the view on the next line. The fixture keeps the plain pointer for inspection
        // and does not delete it.
        style = new ListStyle();
        view->addStyle(style, true);
        database().add(record("/f"), nullptr);
        database().add(record("/h"), nullptr);
        databaseView.reset(new BbContentsFlatFullView(&database()));
    }
    void TearDown() override
    {
        browser->detachFromCore();
        view.reset();
        browser.reset();
        posted();
        // bus is destroyed before application, so it has to leave the notification manager here,
        // or the manager would keep a pointer to a dead observer.
        application.getNotificationManager()->removeObserverAndWait(&bus);
    }
    BbContentsFlat& database() { return application.getCore()->getDatabase(); }
    // Sorted, so a test compares which tiles exist and not the order in which they came.
    Names shown()
    {
        Names names = style->names();
        std::sort(names.begin(), names.end());
        return names;
    }
    // What was posted since the last call.
    std::vector<std::string> posted() { return sincePosted.take(); }
    static XpSharedPtr<BbContentsVector> records(const Names& paths)
    {
        XpSharedPtr<BbContentsVector> out(new BbContentsVector());
        for (const auto& path : paths)
            out->push_back(record(path));
        return out;
    }
    static std::unique_ptr<BbContentsNotification> enumeration(int32_t subkind, const std::string& folder,
                                                               const XpSharedPtr<BbContentsVector>& children)
    {
        return std::make_unique<BbContentsNotification>(bbContentsChanged, subkind, XpSharedPtr<BbContents>(),
                                                        children, 0, BbContentsKey(XpString::FromUtf8(folder)));
    }

    // Members are destroyed in reverse order, so the application outlives the others. sincePosted
    // refers to bus.log and therefore has to stay below bus.
    TestApplication application;
    BusLog bus;
    XpSharedPtr<BbBrowser> browser;
    XpSharedPtr<BbUIView> view;
    ListStyle* style = nullptr;
    XpSharedPtr<BbDatabaseView> databaseView;
    browsertest::PostedSince sincePosted{bus.log};
};

TEST_F(BbBrowserTest, EnumerationsFromTheCoreAddTilesOnceForShownLocationsOnly)
{
    browser->setDatabaseView(databaseView);
    EXPECT_EQ(shown(), (Names{"/f", "/h"}));
    posted();
    BbContentsNotificationSender& sender = *application.getCore()->getNotificationSender();
    Probe probe;
    sender.addObserver(&probe);

    // Kept in a variable because the second post below has to carry the very same record objects.
    const auto children = records({"/f/a", "/f/b"});
    // A folder the database view does not hold: nothing.
    sender.post(enumeration(bbSubkindChildren, "/g", records({"/g/x"})));
    sender.post(enumeration(bbSubkindChildren, "/f", children));
    // The same folder again, and its records again: added once.
    sender.post(enumeration(bbSubkindChildren, "/f", children));
    // This "/f/b" is a new object with a known path. It gets no second tile, which shows that
    // repeats are found by key and not by identity.
    sender.post(enumeration(bbSubkindChildren, "/f", records({"/f/b", "/f/c"})));
    // A failed enumeration is reported only with code 0.
    sender.post(std::make_unique<BbContentsNotification>(bbContentsChanged, bbSubkindFailed,
                                                         XpSharedPtr<BbContents>(), 7, BbContentsKey(u"/f")));
    // Posted last as a marker: the test counts on delivery in posting order, so once the probe
    // logs "1/2" the earlier events have been through.
    sender.post(enumeration(bbSubkindBegin, "/f", {}));
    ASSERT_TRUE(probe.log.waitFor("1/2"));
    EXPECT_EQ(shown(), (Names{"/f", "/f/a", "/f/b", "/f/c", "/h"}));
    const Names names = style->names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "/f/b"), 1);
    Names codes = posted();
    std::erase(codes, "6");   // the view's own
    // One 5 for each of the three enumerations of /f, whether or not it added tiles, then a 4 for
    // the begin. The unknown folder /g and the failure with code 7 leave no trace.
    EXPECT_EQ(codes, (Names{"5", "5", "5", "4"}));

    // Detached: nothing reaches the browser any more.
    browser->detachFromCore();
    sender.post(enumeration(bbSubkindChildren, "/h", records({"/h/z"})));
    // enumeration passes code 0, the case in which an attached browser would report a failure, so
    // the empty log below is due to the detachment. This event is also the marker awaited as
    // "1/5".
    sender.post(enumeration(bbSubkindFailed, "/h", {}));
    ASSERT_TRUE(probe.log.waitFor("1/5"));
    EXPECT_EQ(shown(), (Names{"/f", "/f/a", "/f/b", "/f/c", "/h"}));
    EXPECT_EQ(posted(), Names{});
    // The probe is a local object, so the sender has to forget it before the test ends.
    sender.removeObserver(&probe);
}

// The notification thread adds tiles while the user-interface thread
// selects and zooms: every change of the selection and the zoom is made
// under the view's lock (the thread checker sees any that is not).
TEST_F(BbBrowserTest, SelectingAndZoomingWhileRecordsArrive)
{
    browser->setDatabaseView(databaseView);
    BbContentsNotificationSender& sender = *application.getCore()->getNotificationSender();
    Probe probe;
    sender.addObserver(&probe);
    XpSharedPtr<BbContents> first;
    database().find(BbContentsKey(u"/f"), &first);
    ASSERT_TRUE(first);
    // This tile is held through the whole run, so selecting it does not depend on a search among
    // the tiles being added.
    const XpSharedPtr<BbUIObject> firstTile = view->findObjectForContents(first, -1);
    ASSERT_TRUE(firstTile);

    constexpr int kBatches = 40;
    for (int batch = 0; batch < kBatches; ++batch) {
        Names paths;
        for (int i = 0; i < 10; ++i)
            paths.push_back("/f/" + std::to_string(batch) + "-" + std::to_string(i));
        // Paths run from "/f/0-0" to "/f/39-9" without repeats, so no record is discarded as
        // already known and the final count is exact.
        sender.post(enumeration(bbSubkindChildren, "/f", records(paths)));
    }
    sender.post(enumeration(bbSubkindBegin, "/f", {}));
    // Runs without waiting for the batches, so both threads work on the view together. The zoom
    // cycles through 1.0, 1.5 and 2.0, which is why no reading may fall below 1.0.
    for (int i = 0; i < 400; ++i) {
        browser->focusObject(firstTile, i % 2 == 0, false);
        view->setZoom(1.0 + (i % 3) * 0.5);
        EXPECT_GE(view->getZoom(), 1.0);
    }
    ASSERT_TRUE(probe.log.waitFor("1/2"));
    // The two records from the fixture plus 40 batches of 10 make 402 tiles.
    EXPECT_EQ(shown().size(), 2u + kBatches * 10u);
    // The last pass of the loop, i = 399, passed false, so focusing with true once more gives the
    // check a definite state.
    browser->focusObject(firstTile, true, false);
    EXPECT_TRUE(firstTile->isSelected());
    sender.removeObserver(&probe);
}

TEST_F(BbBrowserTest, RemovalsEmptyTheViewOrTakeExactlyTheCarriedRecords)
{
    browser->setDatabaseView(databaseView);
    browser->notify(*enumeration(bbSubkindChildren, "/f", records({"/f/a", "/f/b"})));
    posted();
    // The style removes by identity, so the notification below has to carry the record object that
    // the tile holds; a new record for "/f/a" would match nothing.
    const XpSharedPtr<BbContentsVector> tiles(new BbContentsVector());
    for (const auto& object : view->getStyle()->getContentsObjects()->children())
        tiles->push_back(static_cast<const BbUIObjectContents&>(*object).getContents());
    XpSharedPtr<BbContents> a;
    for (const auto& item : *tiles)
        if (nameOf(item) == "/f/a")
            a = item;
    ASSERT_TRUE(a);

    // Any other code: exactly the records carried.
    browser->notify(BbContentsNotification(bbContentsRemoved, bbSubkindDone, XpSharedPtr<BbContents>(),
                                           XpSharedPtr<BbContentsVector>(new BbContentsVector{a}), 0,
                                           BbContentsKey(u"/f")));
    EXPECT_EQ(shown(), (Names{"/f", "/f/b", "/h"}));
    Names codes = posted();
    // Looks just for the presence of code 6, so other codes may be posted along with it.
    EXPECT_NE(std::find(codes.begin(), codes.end(), "6"), codes.end());
    // Its key left the known set: a later enumeration shows it again, the
    // others stay once.
    browser->notify(*enumeration(bbSubkindChildren, "/f", records({"/f/a", "/f/b"})));
    EXPECT_EQ(shown(), (Names{"/f", "/f/a", "/f/b", "/h"}));

    // Another subkind: nothing.
    browser->notify(BbContentsNotification(bbContentsRemoved, bbSubkindFailed, XpSharedPtr<BbContents>(), 1,
                                           BbContentsKey(u"/f")));
    // Code 1 clears everything when the subkind is bbSubkindDone, as shown below; with
    // bbSubkindFailed all four tiles stay.
    EXPECT_EQ(shown().size(), 4u);
    posted();

    // Code 1: everything, though nothing is carried; the known set is empty.
    browser->notify(BbContentsNotification(bbContentsRemoved, bbSubkindDone, XpSharedPtr<BbContents>(), 1,
                                           BbContentsKey(u"/f")));
    EXPECT_EQ(shown(), Names{});
    codes = posted();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "6"), codes.end());
    browser->notify(*enumeration(bbSubkindChildren, "/f", records({"/f/a"})));
    // "/f/a" was shown before the clearing and would be refused as known if its key had stayed.
    // That it returns shows that the known set was emptied along with the tiles.
    EXPECT_EQ(shown(), Names{"/f/a"});

    // A removal carrying another record under a shown key (one of a
    // workspace cleared, whose file is shown again from the workspace read
    // since) leaves the shown tile and its key: the file's next enumeration
    // adds it no second time.
    browser->notify(BbContentsNotification(bbContentsRemoved, bbSubkindDone, XpSharedPtr<BbContents>(),
                                           records({"/f/a"}), 0, BbContentsKey(u"/f")));
    EXPECT_EQ(shown(), Names{"/f/a"});
    browser->notify(*enumeration(bbSubkindChildren, "/f", records({"/f/a"})));
    EXPECT_EQ(shown(), Names{"/f/a"});
}

TEST_F(BbBrowserTest, CommandResultsUpdateTilesAndRefreshARewrittenFile)
{
    browser->setDatabaseView(databaseView);
    const XpSharedPtr<BbContents> f = databaseView->get(BbContentsKey(u"/f"));
    ASSERT_TRUE(f);
    posted();
    // A version thumbnail only marks the view changed, whatever its subkind.
    for (const int32_t subkind : {bbSubkindDone, bbSubkindFailed}) {
        // Cleared in each round, so a true value afterwards comes from that round's notification
        // and not from the one before.
        view->setChanged(false);
        browser->notify(BbContentsNotification(bbCommandResult, subkind, f, 0x305, f->getLocation()));
        EXPECT_TRUE(view->isChanged());
    }
    EXPECT_EQ(style->updates, Names{});
    EXPECT_EQ(posted(), Names{});

    // A plain read updates without force and posts nothing.
    browser->notify(BbContentsNotification(bbCommandResult, bbSubkindDone, f, 0x301, f->getLocation()));
    EXPECT_EQ(posted(), Names{});
    // A rewritten file: forced, and code 6.
    view->setChanged(false);
    browser->notify(BbContentsNotification(bbCommandResult, bbSubkindFailed, f, 0x401, f->getLocation()));
    // The forced update and code 6 come although the notification carries bbSubkindFailed.
    EXPECT_TRUE(view->isChanged());
    EXPECT_EQ(posted(), Names{"6"});
    // A vector of records: each updated, the view marked changed.
    view->setChanged(false);
    browser->notify(BbContentsNotification(bbCommandResult, bbSubkindDone, XpSharedPtr<BbContents>(),
                                           records({"/x", "/y"}), 0x301, BbContentsKey(u"/x")));
    EXPECT_TRUE(view->isChanged());
    // The log of the whole test in order: "/f" from the plain read, "/f!" from the rewritten file,
    // then one entry for each carried record. The two 0x305 rounds added none.
    EXPECT_EQ(style->updates, (Names{"/f", "/f!", "/x", "/y"}));
}

TEST_F(BbBrowserTest, SelectionQueriesListEachRecordOnceAndSkipGroupHeaders)
{
    // Asked before any contents list was set, when ListStyle has not yet created its composites,
    // the query has to leave the vector empty.
    BbContentsVector none;
    browser->getSelectedContents(none);
    EXPECT_TRUE(none.empty());

    // Even an empty list makes the style create its composites, without which style->add has
    // nothing to add to.
    view->setContentsList(BbContentsVector());
    const XpSharedPtr<BbContents> a = record("/a");
    const XpSharedPtr<BbContents> b = record("/b");
    std::vector<XpSharedPtr<BbUIObject>> objects;
    objects.push_back(XpSharedPtr<BbUIObject>(new BbUIObjectGroup()));
    // Three tiles share record a and differ in their version index, so a query by record has to
    // merge them while a query by tile keeps them apart.
    for (int32_t version = 0; version < 3; ++version) {
        objects.push_back(XpSharedPtr<BbUIObject>(new BbUIObjectContents(a)));
        objects.back()->setVersionIndex(version);
    }
    objects.push_back(XpSharedPtr<BbUIObject>(new BbUIObjectContents(b)));
    objects.push_back(XpSharedPtr<BbUIObject>(new BbUIObjectContents(record("/c"))));
    // The objects are a header, three tiles of /a, one of /b and one of /c. All but the last are
    // selected, so /c has to be missing from both answers.
    for (size_t i = 0; i < objects.size(); ++i) {
        style->add(objects[i]);
        if (i + 1 < objects.size())
            objects[i]->setSelected(true);
    }
    // The tiles were selected directly and not through the view, so the view has to be told that
    // its selection is out of date.
    view->setSelectionDirty(true);

    BbContentsVector selected;
    browser->getSelectedContents(selected);
    // Five selected objects come down to two records: the header carries none, and three tiles
    // share one.
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0], a);
    EXPECT_EQ(selected[1], b);

    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    browser->getSelectedTiles(tiles);
    // Three tiles of /a and one of /b. The header sits at objects[0], hence the offset of one in
    // the comparison.
    ASSERT_EQ(tiles.size(), 4u);
    for (size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i].get(), objects[i + 1].get());
}

TEST_F(BbBrowserTest, ARestoredSelectionAsksTheWindowOnlyForAWholeId)
{
    browser->setDatabaseView(databaseView);
    posted();
    // The whole text has to be a number that fits: "7x" ends in a letter and 99999999999 exceeds
    // 32 bits, so neither posts code 12, while a leading minus sign is accepted.
    const struct {
        const char* text;
        bool asks;
    } cases[] = {{"", false}, {"abc", false}, {"7x", false}, {"99999999999", false}, {"42", true}, {"-3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        browser->restoreSelection(BbViewData{{XpString(u"selectedId"), XpString::FromUtf8(c.text)}});
        EXPECT_EQ(posted(), c.asks ? Names{"12"} : Names{});
    }
    // The same valid number under another name than selectedId posts nothing.
    browser->restoreSelection(BbViewData{{XpString(u"viewdata"), XpString(u"42")}});
    EXPECT_EQ(posted(), Names{});

    // Every tile, or only those the filter shows.
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    browser->getTiles(tiles, true);
    EXPECT_EQ(tiles.size(), 2u);
}

TEST_F(BbBrowserTest, OnlyItsWindowCodesAboutItselfAreHandedOn)
{
    // Codes 6 and 12, which other tests see the browser cause on the bus, are among those it does
    // not take back in.
    const struct {
        int32_t code;
        bool handled;
    } cases[] = {{4, true}, {5, true}, {6, false}, {12, false}, {3, false}, {19, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The subject is the browser's own object, so the outcome depends on the code alone.
        const auto notification = XpSharedPtr<BfNotification>(new XfNotificationInternal(
            browser->getXfObject(), XpSharedPtr<XfPointer>(new XfPointer(browser.get())), c.code, {}, false, true));
        EXPECT_EQ(browser->notify(notification), c.handled);
        EXPECT_EQ(notification->isHandled(), c.handled);
    }
    // Code 5 was accepted above, so here the foreign subject is the sole reason for the refusal.
    const XpSharedPtr<BbBrowser> other = lfCreate<BbBrowser>();
    const auto foreign = XpSharedPtr<BfNotification>(
        new XfNotificationInternal(other->getXfObject(), {}, 5, {}, false, true));
    EXPECT_FALSE(browser->notify(foreign));
    EXPECT_FALSE(foreign->isHandled());
    // Detached before its last reference goes, in the same order as in TearDown.
    other->detachFromCore();
}

TEST_F(BbBrowserTest, ReloadShowsEveryRecordOnceAndAppliesTheStyleSortKey)
{
    for (const char* path : {"/k1", "/k2", "/k3"})
        database().add(record(path), nullptr);
    // The key is set before the database view is given, and the counter is then cleared, so the 1
    // expected below counts what setDatabaseView applied and not this call.
    style->setSortKey(3, false);
    style->sortKeysApplied = 0;
    browser->setDatabaseView(databaseView);
    EXPECT_EQ(shown(), (Names{"/f", "/h", "/k1", "/k2", "/k3"}));
    EXPECT_EQ(style->sortKeysApplied, 1);
    EXPECT_EQ(style->getSortKey(), (BbSortKey{3, 0}));

    // Records known from an enumeration are dropped by a reload that no
    // longer holds them, and a reload twice shows each once.
    browser->notify(*enumeration(bbSubkindChildren, "/f", records({"/f/a"})));
    // "/f/a" came from the enumeration alone and is not in the database, so rebuilding from the
    // database view drops it.
    browser->reload();
    browser->reload();
    EXPECT_EQ(shown(), (Names{"/f", "/h", "/k1", "/k2", "/k3"}));
    // A record of the database view is not added again by an enumeration.
    browser->notify(*enumeration(bbSubkindChildren, "/f", XpSharedPtr<BbContentsVector>(new BbContentsVector{
                                                                databaseView->get(BbContentsKey(u"/k1"))})));
    // The enumeration names folder /f but carries the database's own /k1, which is already shown,
    // so the count stays at five.
    EXPECT_EQ(shown().size(), 5u);
}

} // namespace

} // namespace bb_browser_test
