/*
 * Checks what a BbUIStyle does with its tiles: which pictures it requests and in what order, and
 * how it handles selection, focus, scrolling and tile sizes. TestApplication builds a TestCore,
 * whose accessor logs picture requests instead of loading anything. TestStyle builds one tile for
 * each record and lets GridArranger place them. A test gives the style its records, calls layout()
 * so that the tiles get bounds, and then compares the drained log with the expected strings. Tests
 * that look at one step alone first drain the log of what the layout asked for.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BrowserTestAccessor.h"
#include "BrowserTestFiles.h"
#include "browser/BbApplication.h"
#include "browser/BbCommand.h"
#include "base/XpFileOperation.h"
#include "browser/BbCore.h"
#include "browser/BbPixmapKeeper.h"
#include "browser/BbUIArranger.h"
#include "browser/BbUIObjectSorter.h"
#include "browser/BbUIStyle.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/XpTempDir.h"

namespace bb_ui_style_test {

using namespace browser;

namespace {

// Notes every picture request as "<kind>:<name>:<version>", with "!" for
// the front of the queue.
class RequestLog final : public browsertest::StandInAccessor {
public:
    using StandInAccessor::StandInAccessor;
    // Nothing is loaded or delivered: the request is noted and reported as accepted, so a picture
    // stays missing unless the test sets it on the record. The lock is the one taken() uses, which
    // keeps an append from meeting the swap there.
    XpResult requestImage(const XpSharedPtr<BbContents>& contents, int32_t kind, bool atFront, bool,
                          int32_t version) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        char code[8];
        // The kind is written in hexadecimal without a prefix, so a front request of kind 0x305
        // for version 2 of raw.qm2 reads "!305:raw.qm2:2".
        std::snprintf(code, sizeof code, "%x", unsigned(kind));
        requests.push_back(std::string(atFront ? "!" : "") + code + ":" + XpFileOperation::GetFileName(contents->getPath()).ToUtf8() + ":" +
                           std::to_string(version));
        return XP_OK;
    }
    // Swapping with an empty vector hands out the entries and clears the log in one step under the
    // lock. A second call in a row therefore returns only what came in between, which is how tests
    // discard requests they don't want to compare.
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> out;
        out.swap(requests);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> requests;
};

class TestCore final : public BbCore {
public:
    TestCore() : BbCore(nullptr, 536870912) {}
    // The accessor is handed to the core, while the raw pointer stays here so that the fixture can
    // read the log. Nothing in this class deletes it.
    XpResult createDatabaseAccessor() override
    {
        accessor = new RequestLog(*this);
        accessor->open();
        return setDatabaseAccessor(accessor);
    }
    RequestLog* accessor = nullptr;
};

class TestApplication final : public BbApplication {
public:
    // The cast holds because createCore() below builds a TestCore. It needs an application that
    // has been initialized, as SetUp does first.
    TestCore* core() const { return static_cast<TestCore*>(getCore()); }

protected:
    std::unique_ptr<BbCore> createCore() override { return std::make_unique<TestCore>(); }
};

// A plain grid: tiles of the tile size side by side in rows of `columns`.
class GridArranger final : public BbUIArranger {
public:
    explicit GridArranger(BbUIStyle* style) : BbUIArranger(style) {}
    int32_t columns = 4;
    void setTile(int32_t w, int32_t h) { setTileSize(XpSize(w, h)); }
    void setMarginsTo(const XpRect& m) { setMargins(m); }
    int32_t getMode() const override { return 0; }
    void resetObjects(int32_t) override {}
    // Index i counts visible tiles, so a filtered tile leaves no gap. Bounds are relative to the
    // view: with 4 columns, tiles of 100 x 50 and a view that starts at y = 100, tile 5 sits in
    // column 1, row 1, which gives x = 100 and y = 50 - 100 = -50.
    void arrange(const XpRect& full, const XpRect&, XpRect* content, XpRect* view, int32_t) override
    {
        setViewRect(full);
        const XpSize tile = getTileSize();
        int32_t i = 0;
        for (const auto& object : style()->getContentsObjects()->children()) {
            if (!object->isVisible()) {
                // Level 0 marks the tile as not shown. Its old bounds stay, and skipping ++i gives
                // its place to the next visible tile.
                object->setDisplayLevel(0);
                continue;
            }
            const int32_t x = (i % columns) * tile.x - full.left;
            const int32_t y = (i / columns) * tile.y - full.top;
            object->setBounds(XpRect(x, y, x + tile.x, y + tile.y));
            object->setDisplayLevel(255);
            ++i;
        }
        // The row count is rounded up, so a last row that is partly filled still counts: 12 tiles
        // in 4 columns give (12 + 3) / 4 = 3 rows, and 13 give 4.
        if (content)
            *content = XpRect(0, 0, columns * tile.x, (i + columns - 1) / columns * tile.y);
        if (view)
            *view = full;
    }
    void draw(BbUIScreen&, const XpRect&, bool) override {}
};

// A style with a real tile tree and the base class's own logic. It adds an arranger that can be
// left out and counters for how often reading is paused and resumed.
class TestStyle final : public BbUIStyle {
public:
    TestStyle() : grid(this) {}
    // The grid is a member and is destroyed before the base destructor runs, while m_arranger may
    // point to it. Calling reset() here does the clearing while the grid still exists.
    ~TestStyle() override { reset(); }
    GridArranger grid;
    bool withArranger = true;
    int pauses = 0;
    int resumes = 0;

    int32_t getStyleType() const override { return 2; }
    void setContentsList(const XpSharedPtr<BbContentsVector>& records) override
    {
        XpSingleLock guard(&lock());
        // One composite serves as root, contents and selectable objects, so child i is the same
        // tile through each of them, in the order of the records.
        XpSharedPtr<BbUIObjectComposite> tiles(new BbUIObjectCompositeWithGroups(BbUIObjectSorter()));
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
        m_arranger = withArranger ? &grid : nullptr;
        // Set even when withArranger is false. A test can thus build a style that has its tiles
        // but lacks an arranger, and see what isReady() makes of it.
        m_ready = true;
    }
    // Adds a tile of a version to the tree.
    void addVersionTile(const XpSharedPtr<BbContents>& record, int32_t version)
    {
        // This tile is bound to a fixed version instead of following the record's current one. It
        // goes behind the existing tiles and gets no selectable flag.
        auto* tile = new BbUIObjectContents(record);
        tile->setVersionIndex(version);
        m_contentsObjects->add(XpSharedPtr<BbUIObject>(tile));
    }
    bool setArrangeMode(int32_t) override { return false; }
    bool handleNotification(int32_t, const XpSharedPtr<XfPointer>&, const XpSharedPtr<XfObject>&) override
    {
        return false;
    }
    XpString getStateString() const override { return XpString(); }
    bool setStateString(const XpString&) override { return false; }

protected:
    void pauseReading() override
    {
        ++pauses;
        BbUIStyle::pauseReading();
    }
    void resumeReading() override
    {
        ++resumes;
        BbUIStyle::resumeReading();
    }
};

// One version, with version 0 current, so requests for such a record end in ":0" unless a test
// raises the count or picks another version.
XpSharedPtr<BbContents> record(const std::string& name)
{
    const XpString path = XpString::FromUtf8("/p/" + name);
    XpSharedPtr<BbContents> contents(new BbContents(path, XpSharedPtr<BbContents>(), path));
    contents->setVersionCount(1);
    contents->setCurrentVersion(0);
    return contents;
}

XpSharedPtr<BbContentsVector> recordsOf(const std::vector<XpSharedPtr<BbContents>>& list)
{
    return XpSharedPtr<BbContentsVector>(new BbContentsVector(list));
}

// Nothing is drawn into the pixmap; what the tests vary is its width and height.
XpSharedPtr<XpPixmapBase> picture(int32_t w, int32_t h)
{
    auto* pixmap = new XpPixmapBgrBitmap();
    pixmap->Allocate(w, h);
    return XpSharedPtr<XpPixmapBase>(pixmap);
}

class BbUIStyleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(application.initialize(), XP_OK); }
    std::vector<std::string> requests() { return application.core()->accessor->taken(); }
    XpSharedPtr<BbPixmapKeeper> keeper() { return application.core()->getPixmapKeeper(); }
    // The same rectangle is passed as full and reduced view, and the returned content and view
    // rectangles are dropped. A test that needs the view rectangle asks the style for it.
    void layout(TestStyle& style, const XpRect& view = XpRect(0, 0, 400, 300))
    {
        XpRect content, newView;
        style.arrange(view, view, &content, &newView, 0);
    }

    TestApplication application;
};

} // namespace

TEST_F(BbUIStyleTest, NotReadyAnswersNeutralValues)
{
    TestStyle style;
    BbUIObjectContents stray{XpSharedPtr<BbContents>()};
    // These bounds lie outside any view that starts at the origin, so a ready style would have an
    // offset to report. The zero point expected below comes from the style not being ready.
    stray.setBounds(XpRect(-50, -50, -10, -10));
    EXPECT_FALSE(style.isReady());
    EXPECT_EQ(style.countObjects(0, true), 0);
    EXPECT_FALSE(style.hasVisibleObjects(0));
    EXPECT_EQ(style.getOffsetToShow(stray), XpPoint());
    EXPECT_FALSE(style.commitChanges());
    XpRect content, view;
    EXPECT_FALSE(style.arrange(XpRect(0, 0, 10, 10), XpRect(0, 0, 10, 10), &content, &view, 0));
    EXPECT_FALSE(style.scrollTo(XpRect(0, 10, 10, 20)));
    EXPECT_EQ(style.getSortKey(), (BbSortKey{0x9003, 1}));

    // Without an arranger a built style is still not ready.
    style.withArranger = false;
    style.setContentsList(recordsOf({record("a.jpg")}));
    EXPECT_FALSE(style.isReady());
    EXPECT_FALSE(style.commitChanges());
    EXPECT_EQ(style.adjustViewFlags(0x80), 0x80u);

    std::vector<int32_t> numbers;
    EXPECT_TRUE(BbUIStyle::parseStateString(u"2/3", numbers));
    EXPECT_EQ(numbers, (std::vector<int32_t>{2, 3}));
    // Cleared first, so that an empty vector after the failed parse shows that nothing was added.
    numbers.clear();
    EXPECT_FALSE(BbUIStyle::parseStateString(u"", numbers));
    EXPECT_TRUE(numbers.empty());
}

TEST_F(BbUIStyleTest, KeeperTileSizeFollowsTheArranger)
{
    TestStyle style;
    style.setContentsList(recordsOf({record("a.jpg")}));
    ASSERT_TRUE(style.isReady());
    // The cases share one keeper and depend on their order. The first leaves it at 200, the second
    // brings it down to 160, and the third also comes to 160, so there is no change and no pause.
    // A side of 120 or 100 gives 160 even when the other side is 200 or 300.
    struct Case {
        XpSize tile, keeper;
        int pauses;
    };
    const Case cases[] = {
        {{200, 200}, {200, 200}, 1},
        {{200, 120}, {160, 160}, 1},
        {{100, 300}, {160, 160}, 0},   // no change: no pause
    };
    for (const Case& c : cases) {
        style.grid.setTile(c.tile.x, c.tile.y);
        style.pauses = style.resumes = 0;
        layout(style);
        EXPECT_EQ(keeper()->getTileSize(), c.keeper) << c.tile.x << " x " << c.tile.y;
        EXPECT_EQ(style.pauses, c.pauses);
        // Every pause needs its resume. An unmatched one would leave the scheduler stopped, which
        // the check after the loop would show.
        EXPECT_EQ(style.resumes, c.pauses);
    }
    EXPECT_FALSE(application.getCore()->getScheduler()->isPaused());
}

// All three records have a thumbnail, so kind 304 is not needed. At 160 x 160 nothing is
// requested; one more pixel of width makes the style ask for large images. Record b is skipped
// because its thumbnail is marked small and its large image of 161 x 160 already fits the tile.
TEST_F(BbUIStyleTest, LargeImagesOnlyForTilesAbove160)
{
    TestStyle style;
    const auto a = record("a.jpg"), b = record("b.jpg"), c = record("c.jpg");
    const auto pa = picture(10, 10), pb = picture(10, 10), pc = picture(10, 10), large = picture(161, 160);
    a->setThumbnail(pa, 0);
    b->setThumbnail(pb, 0);
    b->setSmallThumbnail(true);
    b->setLargeImage(large);   // already as large as the tile
    c->setThumbnail(pc, 0);
    c->setLargeImage(large);   // not from a small thumbnail: asked again
    style.setContentsList(recordsOf({a, b, c}));

    style.grid.setTile(160, 160);
    layout(style, XpRect(0, 0, 800, 600));
    EXPECT_TRUE(requests().empty());
    style.grid.setTile(161, 160);
    layout(style, XpRect(0, 0, 800, 600));
    EXPECT_EQ(requests(), (std::vector<std::string>{"306:a.jpg:0", "306:c.jpg:0"}));
}

// In view, the current version of raw comes first, then the missing thumbnail, then the large
// image for a record that has its thumbnail, and last the other versions of raw. The failed record
// is not asked for again.
TEST_F(BbUIStyleTest, RequestOrder)
{
    xpfixtures::XpTempDir temp;
    const auto raw = record("raw.qm2");
    raw->setVersionPreviews(browsertest::threeVersionPreviews(temp));
    raw->setVersionCount(3);
    raw->setCurrentVersion(1);
    const auto thumbless = record("t.jpg"), shown = record("s.jpg"), failed = record("f.jpg");
    const auto ps = picture(8, 8);
    shown->setThumbnail(ps, 0);
    failed->setVersionState(bbVersionFailed, 0);
    TestStyle style;
    style.setContentsList(recordsOf({thumbless, raw, shown, failed}));
    style.grid.setTile(200, 200);
    layout(style, XpRect(0, 0, 1000, 300));
    EXPECT_EQ(requests(), (std::vector<std::string>{"305:raw.qm2:1", "304:t.jpg:0", "306:s.jpg:0", "305:raw.qm2:0",
                                                    "305:raw.qm2:2"}));

    // Tiles still visible but out of the viewport: the second lists, the
    // thumbnails from the last back to the first.
    const auto u = record("u.jpg"), v = record("v.jpg");
    TestStyle second;
    second.setContentsList(recordsOf({u, v, raw}));
    second.grid.setTile(200, 200);
    layout(second, XpRect(0, 0, 1000, 300));
    (void)requests();
    // Changing the bounds directly leaves the list of visible objects as the layout built it, so
    // the three tiles are still listed although they now start at y = 1000, below a view 300 high.
    for (const auto& tile : second.getVisibleObjects()->children()) {
        XpRect moved = tile->getBounds();
        moved.Offset(0, 1000);
        tile->setBounds(moved);
    }
    // Out of the viewport the current version 1 of raw loses its lead: its versions are asked for
    // in plain order 0, 1, 2.
    second.requestVisiblePixmaps();
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"305:raw.qm2:0", "305:raw.qm2:1", "305:raw.qm2:2", "304:v.jpg:0", "304:u.jpg:0"}));
}

// The record's current version is 0, but its tile shows version 2, and version 2 is what gets
// requested, ahead of the queue. A filtered tile or a null record answers false and requests
// nothing.
TEST_F(BbUIStyleTest, UpdatedRecordsAskForTheirOwnVersionAtTheFront)
{
    xpfixtures::XpTempDir temp;
    const auto raw = record("raw.qm2");
    raw->setVersionPreviews(browsertest::threeVersionPreviews(temp));
    raw->setVersionCount(3);
    const auto hidden = record("h.jpg");
    TestStyle style;
    style.setContentsList(recordsOf({hidden}));
    style.addVersionTile(raw, 2);
    // setFlags replaces the whole set, so the tile is left with the filtered flag alone and the
    // layout passes over it.
    style.getContentsObjects()->getChild(0)->setFlags(bbObjectFiltered);
    style.grid.setTile(100, 100);
    layout(style);
    (void)requests();
    style.pauses = style.resumes = 0;

    EXPECT_TRUE(style.contentsUpdated(raw, true));
    EXPECT_EQ(requests(), (std::vector<std::string>{"!305:raw.qm2:2"}));
    EXPECT_EQ(style.pauses, 1);
    EXPECT_EQ(style.resumes, 1);
    EXPECT_FALSE(style.contentsUpdated(hidden, false));
    EXPECT_FALSE(style.contentsUpdated(XpSharedPtr<BbContents>(), false));
    EXPECT_TRUE(requests().empty());
}

TEST_F(BbUIStyleTest, SelectionFocusAndLists)
{
    const auto a = record("a.jpg"), b = record("b.jpg"), c = record("c.jpg");
    TestStyle style;
    style.setContentsList(recordsOf({a, b, c}));
    auto tiles = style.getContentsObjects();
    // The filtered tile starts out selected. Selecting all takes the visible tiles and also clears
    // this one, so no hidden tile stays selected.
    tiles->getChild(1)->setFlags(bbObjectSelectable | bbObjectSelected | bbObjectFiltered);
    style.selectAll(1);
    EXPECT_TRUE(tiles->getChild(0)->isSelected());
    EXPECT_FALSE(tiles->getChild(1)->isSelected());
    style.selectAll(2);
    EXPECT_FALSE(tiles->getChild(0)->isSelected());
    EXPECT_FALSE(tiles->getChild(1)->isSelected());
    EXPECT_EQ(style.countObjects(0, false), 2);
    EXPECT_EQ(style.countObjects(0, true), 3);

    BbContentsVector shown;
    // The result is the place of the given record in the list just built: b is filtered out, so c
    // is at index 1. Asking for b itself gives -1.
    EXPECT_EQ(style.getContentsList(shown, 0, false, c), 1);
    EXPECT_EQ(shown.size(), 2u);
    BbContentsVector none;
    EXPECT_EQ(style.getContentsList(none, 0, false, b), -1);

    // Focus on a stranger changes nothing.
    BbUIObjectContents stranger{a};
    EXPECT_FALSE(style.setFocusTo(&stranger, false));
    EXPECT_FALSE(style.getFocusObject());
    const XpSharedPtr<BbUIObject> first = style.setFocusTo(tiles->getChild(0).get(), false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->hasFlags(bbObjectFocus));
    EXPECT_EQ(style.getAnchorObject().get(), first.get());
    // The first focus also set the anchor. Moving on with false leaves the anchor on the first
    // tile, so a range can still start there; true, as below, takes the anchor along.
    style.setFocusTo(tiles->getChild(2).get(), false);
    EXPECT_FALSE(first->hasFlags(bbObjectFocus));
    EXPECT_EQ(style.getAnchorObject().get(), first.get());
    style.setFocus(tiles->getChild(2), true);
    EXPECT_EQ(style.getAnchorObject().get(), tiles->getChild(2).get());
    EXPECT_FALSE(style.setAnchorTo(&stranger));
    EXPECT_FALSE(style.setFocusTo(nullptr, false));
    EXPECT_FALSE(style.getAnchorObject());

    // Objects leaving the tree drop out of focus and anchor.
    style.setFocusTo(tiles->getChild(2).get(), false);
    // The test gives up its own hold on the tree first, so that it does not keep the focused tile
    // alive past reset().
    tiles.reset();
    style.reset();
    EXPECT_FALSE(style.isReady());
    EXPECT_FALSE(style.getFocusObject());
}

TEST_F(BbUIStyleTest, ArrangerScrollsAndShows)
{
    TestStyle style;
    std::vector<XpSharedPtr<BbContents>> list;
    for (int i = 0; i < 12; ++i)
        list.push_back(record(std::string("r").append(std::to_string(i))));
    style.setContentsList(recordsOf(list));
    style.grid.setTile(100, 50);
    layout(style, XpRect(0, 100, 400, 300));
    // Committing turns the current bounds into the previous ones. Without it the later comparison
    // with getPreviousBounds() would have nothing to match.
    ASSERT_TRUE(style.commitChanges());
    const auto tiles = style.getContentsObjects();
    // Tile 5 is at (100, -50)-(200, 0) here: row 1 starts at 50, and the view at 100.
    const XpRect before = tiles->getChild(5)->getBounds();

    // Same origin, another size: nothing moves, the size is kept.
    EXPECT_FALSE(style.scrollTo(XpRect(0, 100, 500, 350)));
    EXPECT_EQ(style.getViewRect(), XpRect(0, 100, 500, 350));
    EXPECT_EQ(tiles->getChild(5)->getBounds(), before);
    // Down by 50: every object moves up by 50; committed bounds stay.
    EXPECT_TRUE(style.scrollTo(XpRect(0, 150, 500, 400)));
    XpRect moved = before;
    moved.Offset(0, -50);
    EXPECT_EQ(tiles->getChild(5)->getBounds(), moved);
    EXPECT_EQ(tiles->getChild(5)->getPreviousBounds(), before);
    EXPECT_FALSE(style.scrollTo(XpRect(0, 150, 500, 400)));

    // Offsets to show, with the client area (0, 0)-(500, 250).
    BbUIObjectContents probe{list[0]};
    struct Case {
        XpRect bounds;
        XpPoint offset;
    };
    const Case cases[] = {
        {{10, 10, 60, 60}, {0, 0}},          // inside
        {{-20, 10, 30, 60}, {0, 0}},         // partly visible horizontally
        {{-90, 10, -40, 60}, {-90, 0}},      // wholly left
        {{520, 10, 580, 60}, {80, 0}},       // wholly right
        {{10, -30, 60, 20}, {0, -30}},       // cut at the top
        {{10, 230, 60, 280}, {0, 30}},       // cut at the bottom
    };
    for (const Case& c : cases) {
        probe.setBounds(c.bounds);
        EXPECT_EQ(style.getOffsetToShow(probe), c.offset) << c.bounds.left << "," << c.bounds.top;
    }
    // Margins narrow the client area.
    style.grid.setMarginsTo(XpRect(5, 5, 5, 5));
    EXPECT_EQ(style.grid.getClientRect(), XpRect(5, 5, 495, 245));
}

} // namespace bb_ui_style_test
