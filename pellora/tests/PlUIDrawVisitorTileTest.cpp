/*
 * Paints pellora browser tiles into a 1000 x 700 off-screen pixmap and compares pixels and
 * rectangles with expected colours, beside direct calls to the helpers for rating positions, dates
 * and bitmaps. The drawing tests share one fixture: records go to a style, the style is arranged
 * and its changes are committed, then a PlUIDrawVisitorTile visits the group headers and the
 * tiles. Expected positions are offsets from getPreviousBounds(), read after that sequence has
 * run. The bitmap folder is set through a free function, outside the style, so the fixture sets it
 * before a test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PelloraTestFixtures.h"
#include "browser/BbContents.h"
#include "browser/BbContentsProperty.h"
#include "browser/BbContentsToString.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIObjectSorter.h"
#include "browser/BbUIScreen.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/XpTempDir.h"
#include "base/XpDateTime.h"
#include "pellora/common/PlFramework.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "XpTestPaths.h"

namespace pl_ui_draw_visitor_tile_test {

using namespace browser;
using namespace pellora;

namespace {

struct Rgb {
    int red, green, blue;
    // Compares the three channels only; alpha is not kept here, so a pixel's opacity never decides
    // a test.
    bool operator==(const Rgb&) const = default;
};

// Lets gtest print a failed colour comparison as (200, 30, 40). It is found through the namespace
// of Rgb, so the two have to stay in the same one.
std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

const Rgb kWhite{255, 255, 255};
// Star and dot differ from each other, from the background and in their three channels, so one
// pixel tells which bitmap was drawn and a swap of red and blue would show.
const Rgb kStar{200, 30, 40};
const Rgb kDot{20, 180, 60};

// A 10 x 10 bitmap of one opaque colour, 32 bits, bottom-up, with its file
// header.
std::vector<uint8_t> solidBitmap(const Rgb& c)
{
    std::vector<uint8_t> out;
    // Low byte first, as the bitmap format wants; u32 builds on it by sending the low half before
    // the high half.
    auto u16 = [&out](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&u16](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t pixels = 10 * 10 * 4;
    out.push_back('B'), out.push_back('M');
    // The file size is 14 + 40 + 400 = 454 bytes, and the pixels start at 54, directly after the
    // two headers.
    u32(14 + 40 + pixels), u32(0), u32(54);
    u32(40), u32(10), u32(10), u16(1), u16(32), u32(0), u32(pixels), u32(2835), u32(2835), u32(0), u32(0);
    // Bytes go out as blue, green, red, alpha. Ten pixels of four bytes make rows of 40 bytes,
    // already a multiple of four, so no row padding is written.
    for (int i = 0; i < 100; ++i)
        out.insert(out.end(), {uint8_t(c.blue), uint8_t(c.green), uint8_t(c.red), 255});
    return out;
}

using pellora_test::record;
using pellora_test::TestStyle;

// Draws tiles laid out in the grid (160-pixel tiles) into a white screen,
// with test bitmaps for the rating marks and no texts.
class PlUIDrawVisitorTileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.WriteBytes("RateStarSmall.bmp", solidBitmap(kStar));
        folder.WriteBytes("RateDotSmall.bmp", solidBitmap(kDot));
        plSetBitmapFolder(folder.Root());
        screen.setBackgroundColor(XpColor(255, 255, 255));
        // A fatal failure in SetUp keeps gtest from running the test body, so no test paints into
        // a screen that was not created.
        ASSERT_EQ(screen.create(1000, 700), XP_OK);
    }
    // The folder setting outlives the fixture, while the temporary directory belongs to it;
    // clearing the setting keeps later tests from looking into this test's directory.
    void TearDown() override { plSetBitmapFolder(XpString()); }

    void show(const std::vector<XpSharedPtr<BbContents>>& list, int32_t mode = kPlModeGrid)
    {
        XpSharedPtr<BbContentsVector> records(new BbContentsVector(list.begin(), list.end()));
        style.tileArranger().setLayoutMode(mode);
        style.setContentsList(records);
        XpRect content, view;
        // The strip is 200 high, the grid fills the screen.
        const int32_t height = mode == kPlModeGrid ? 700 : 200;
        style.arrange(XpRect(0, 0, 1000, height), XpRect(0, 0, 1000, height), &content, &view, 0);
        // Commits until the style reports no further change, so that tiles are painted in their
        // final state. The limit of 100 rounds ends the test even if the style went on reporting
        // changes.
        for (int i = 0; i < 100 && style.commitChanges(); ++i) {
        }
    }
    // Draws in two passes over a cleared screen: pass 0 visits the group headers, pass 1 the root
    // object with the tiles. The painter takes the layout mode from the arranger, so it follows
    // whatever mode show() set.
    void paint()
    {
        PlUIDrawVisitorTile painter(style.tileArranger().getLayoutMode(), &style, nullptr, nullptr);
        painter.setScreen(&screen);
        painter.setClipRect(XpRect(0, 0, 1000, 700));
        painter.clear();
        painter.setPass(0);
        style.getGroupList()->accept(painter);
        painter.setPass(1);
        style.getRootObject()->accept(painter);
    }
    BbUIObject& tile(int32_t index) { return *style.getGroupedContents()->getChild(index); }
    Rgb at(int32_t x, int32_t y) const
    {
        const XpPixelBGR<uint8_t>& p = screen.getPixmap()->GetPixelRow(y)[x];
        return {p.red, p.green, p.blue};
    }
    // Every pixel of the rectangle has the colour.
    bool filled(const XpRect& r, const Rgb& c) const
    {
        // Right and bottom are exclusive, as in the layout rectangles. An empty rectangle counts
        // as filled, so a caller has to pass one with some area for the answer to mean anything.
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (!(at(x, y) == c))
                    return false;
        return true;
    }

    xpfixtures::XpTempDir folder{"tile-bitmaps"};
    TestStyle style{2, kPlModeGrid};
    BbUIScreen screen;
};

} // namespace

TEST(PlUIDrawVisitorTileRating, RowAndMarkIndexes)
{
    const XpRect tile(100, 50, 268, 218);
    // The row starts 4 pixels in from the tile's left and 30 below its bottom: 100 + 4 = 104 and
    // 218 + 30 = 248. Five marks of 10 with four gaps of 4 give the width of 66.
    EXPECT_EQ(ratingRect(tile), XpRect(104, 248, 170, 260));
    const int32_t centre = (104 + 170) / 2;
    EXPECT_EQ(ratingIndexAt(tile, centre), 2);
    // Marks repeat every 14 pixels from x = 104. The centre 137 gives 33 / 14 = 2, and 150 gives
    // 46 / 14 = 3. A point somewhat outside the row still counts for the nearest end mark: 97
    // gives 0 and 197 gives 4, but 77 is too far left and gives -1.
    EXPECT_EQ(ratingIndexAt(tile, centre - 40), 0);
    EXPECT_EQ(ratingIndexAt(tile, centre + 60), 4);
    EXPECT_EQ(ratingIndexAt(tile, centre - 35), 0);
    EXPECT_EQ(ratingIndexAt(tile, centre + 13), 3);
    EXPECT_EQ(ratingIndexAt(tile, centre - 60), -1);
}

// A version's stored date shows in the form of every other tile's date;
// texts that are no date keep the old rule.
TEST(PlUIDrawVisitorTileRating, DatesShowInOneForm)
{
    const XpDateTime when(2026, 12, 14, 23, 0, 44);
    // A valid date goes through the date formatter, with or without a time. With month 13 the text
    // is no date, so its first two colons become slashes and those of the time stay. Empty text
    // stays empty.
    struct Case {
        const char16_t* text;
        XpString shown;
    } cases[] = {
        {u"2026:12:14 23:00:44", when.Format(0, 2, false)},
        {u"2026:12:14", XpDateTime(2026, 12, 14, 0, 0, 0).FormatDate(0)},
        {u"2026:13:40 23:00:44", XpString(u"2026/13/40 23:00:44")},
        {u"one:two", XpString(u"one/two")},
        {u"", XpString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlUIDrawVisitorTile::formatDateText(c.text), c.shown) << XpString(c.text).ToUtf8();
    // The version's date as the record's own date converter shows a record
    // of that date.
    const XpSharedPtr<BbContents> raw = pellora_test::record("/p/a.vzk");
    raw->setDateTimeOriginal(when);
    EXPECT_EQ(PlUIDrawVisitorTile::formatDateText(u"2026:12:14 23:00:44"),
              BbContentsToString::createConverter(bbPropertyDateTimeOriginal)->convert(*raw));
}

// A date line too long for its tile loses whole fields from its end: the
// seconds, then the time; never a field cut in two.
TEST(PlUIDrawVisitorTileRating, ADateLineIsCutWhereAFieldEnds)
{
    // Six pixels a character.
    const auto width = [](const XpString& text) { return 6 * text.GetLength(); };
    // All 19 characters need 114 pixels, so a room of exactly 114 still fits. At 100 the seconds
    // go, leaving 16 characters or 96 pixels; at 80 the time goes as well. The date itself is kept
    // even when its 60 pixels exceed the room of 30. PM survives the loss of the seconds but goes
    // together with the time.
    const struct {
        const char16_t* line;
        int32_t room;
        const char16_t* shown;
    } cases[] = {
        {u"05/06/2024 07:12:33", 114, u"05/06/2024 07:12:33"},
        {u"05/06/2024 07:12:33", 100, u"05/06/2024 07:12"},
        {u"05/06/2024 07:12:33", 80, u"05/06/2024"},
        {u"05/06/2024 07:12:33", 30, u"05/06/2024"},
        {u"6/5/2024 7:12:33 PM", 100, u"6/5/2024 7:12 PM"},
        {u"6/5/2024 7:12 PM", 80, u"6/5/2024"},
        {u"05/06/2024", 30, u"05/06/2024"},
        {u"", 10, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlUIDrawVisitorTile::fitDateLine(c.line, c.room, width), XpString(c.shown))
            << XpString(c.line).ToUtf8() << " in " << c.room;
}

TEST_F(PlUIDrawVisitorTileTest, RatingMarksAreStarsThenDots)
{
    // Ratings count from zero, so a record with rating r shows r + 1 stars: 2 gives three, 4 gives
    // five, and -1 gives none but still a full row of dots.
    show({record("/p/a.jpg", 2), record("/p/b.jpg", -1), record("/p/c.jpg", 4)});
    paint();
    struct Case {
        int32_t index;
        int32_t stars;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 0}, Case{2, 5}}) {
        const XpRect& b = tile(c.index).getPreviousBounds();
        for (int32_t k = 0; k < 5; ++k) {
            // Mark k starts at left + 4 + 14k. It lies one pixel inside the 12-pixel rating row,
            // which begins 30 below the tile, hence 31 to 41.
            const XpRect mark(b.left + 4 + 14 * k, b.bottom + 31, b.left + 14 + 14 * k, b.bottom + 41);
            EXPECT_TRUE(filled(mark, k < c.stars ? kStar : kDot)) << c.index << " mark " << k;
            // The gap to the next mark stays white.
            EXPECT_TRUE(filled(XpRect(mark.right, mark.top, mark.right + 4, mark.bottom), kWhite));
        }
        EXPECT_TRUE(filled(XpRect(b.left, b.bottom + 30, b.left + 4, b.bottom + 42), kWhite));
    }
}

TEST_F(PlUIDrawVisitorTileTest, TileBitmapsByNameFromTheFolder)
{
    const std::unique_ptr<XpPixmapBase> star = loadTileBitmap(u"RateStarSmall");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->GetWidth(), 10);
    // An unknown name and an empty one both give null instead of a placeholder, so callers have to
    // be ready for a null bitmap.
    EXPECT_EQ(loadTileBitmap(u"NoSuchBitmap"), nullptr);
    EXPECT_EQ(loadTileBitmap(XpString()), nullptr);
    // The shipped pair decodes as 10 x 10 marks.
    plSetBitmapFolder(XpString::FromUtf8(std::string(PELLORA_TEST_RESOURCES) + "/bitmaps"));
    for (const char16_t* name : {u"RateStarSmall", u"RateDotSmall"}) {
        const std::unique_ptr<XpPixmapBase> shipped = loadTileBitmap(name);
        ASSERT_NE(shipped, nullptr);
        EXPECT_EQ(shipped->GetWidth(), 10);
        EXPECT_EQ(shipped->GetHeight(), 10);
        EXPECT_EQ(shipped->GetBitsPerPixel(0), 32);
    }
}

TEST_F(PlUIDrawVisitorTileTest, AMissingBitmapLeavesItsMarksOut)
{
    std::remove(std::string(folder.Root().ToUtf8() + "/RateStarSmall.bmp").c_str());
    plSetBitmapFolder(folder.Root());
    show({record("/p/a.jpg", 1)});
    paint();
    const XpRect& b = tile(0).getPreviousBounds();
    // Rating 1 means two stars, at left + 4 to 14 and 18 to 28. With the star file gone both stay
    // white, and the first dot keeps its own place at 32 instead of moving up.
    EXPECT_TRUE(filled(XpRect(b.left + 4, b.bottom + 31, b.left + 28, b.bottom + 41), kWhite));
    EXPECT_TRUE(filled(XpRect(b.left + 32, b.bottom + 31, b.left + 42, b.bottom + 41), kDot));
}

TEST_F(PlUIDrawVisitorTileTest, SelectionFillAndPreviewFrame)
{
    const XpSharedPtr<BbContents> a = record("/p/a.jpg", -3);
    show({a, record("/p/b.jpg", -3)});
    tile(0).setSelected(true);
    // Version index -1 names the record itself, not one of its stored versions.
    style.setPreviewContents({{a, -1}});
    paint();
    const XpRect b = tile(0).getPreviousBounds();
    const Rgb selection{0, 133, 208};
    // The selection fills the tile inside its outer pixel, around the frame.
    EXPECT_TRUE(filled(XpRect(b.left + 1, b.top + 1, b.right - 1, b.top + 5), selection));
    EXPECT_TRUE(filled(XpRect(b.left + 1, b.top + 1, b.left + 5, b.bottom - 1), selection));
    EXPECT_EQ(at(b.left, b.top), kWhite);
    // The preview's black frame, then the tile's white inside.
    const Rgb black{0, 0, 0};
    EXPECT_TRUE(filled(XpRect(b.left + 5, b.top + 5, b.right - 5, b.top + 6), black));
    EXPECT_TRUE(filled(XpRect(b.left + 5, b.bottom - 6, b.right - 5, b.bottom - 5), black));
    EXPECT_TRUE(filled(XpRect(b.left + 6, b.top + 6, b.right - 6, b.top + 14), kWhite));

    // Neither selected nor previewed: white all round.
    const XpRect o = tile(1).getPreviousBounds();
    EXPECT_TRUE(filled(XpRect(o.left, o.top, o.right, o.top + 14), kWhite));
}

TEST_F(PlUIDrawVisitorTileTest, GroupHeadersDrawTheirLineOnlyWhenShown)
{
    XpSharedPtr<BbContentsVector> list(new BbContentsVector());
    for (const char* path : {"/p/a/1.jpg", "/p/b/2.jpg", "/p/c/3.jpg"})
        list->push_back(record(path, -3));
    // show() would lay the tiles out at once. Here the steps are written out because grouping,
    // sort order and the hidden tile must be in place before arrange() positions the headers.
    style.setContentsList(list);
    style.getGroupedContents()->groupBy(BbSortKey{bbSortName, 1}, BbSortKey{bbGroupFolderName, 1});
    style.setSortKey(bbSortName, true);
    style.getGroupedContents()->getChild(1)->setFlags(bbObjectFiltered);
    XpRect content, view;
    style.arrange(XpRect(0, 0, 1000, 700), XpRect(0, 0, 1000, 700), &content, &view, 0);
    for (int i = 0; i < 100 && style.commitChanges(); ++i) {
    }
    paint();
    const XpSharedPtr<BbUIObjectComposite> headers = style.getGroupList();
    ASSERT_EQ(headers->getChildCount(), 3);
    const Rgb line{191, 191, 191};
    for (int32_t g : {0, 2}) {
        const XpRect r = headers->getChild(g)->getPreviousBounds();
        // The line is one pixel high, five rows up from the header's bottom; the rows directly
        // above and below it must be white.
        EXPECT_TRUE(filled(XpRect(r.left, r.bottom - 5, r.right, r.bottom - 4), line)) << g;
        EXPECT_EQ(at(r.left + 2, r.bottom - 4), kWhite) << g;
        EXPECT_EQ(at(r.left + 2, r.bottom - 6), kWhite) << g;
    }
    // The hidden group's header and its tile leave no mark between the two.
    const int32_t lineOf0 = headers->getChild(0)->getPreviousBounds().bottom - 5;
    const int32_t lineOf2 = headers->getChild(2)->getPreviousBounds().bottom - 5;
    int32_t greyRows = 0;
    // Counts grey rows down one column. With a single tile at the left of each group, x = 500
    // crosses header lines but no tile, so two visible groups must give exactly two rows.
    for (int32_t y = 0; y < 700; ++y)
        greyRows += at(500, y) == line ? 1 : 0;
    EXPECT_EQ(greyRows, 2);
    EXPECT_EQ(at(500, lineOf0), line);
    EXPECT_EQ(at(500, lineOf2), line);
}

TEST_F(PlUIDrawVisitorTileTest, VersionStackBackdropStopsAtTheStackEnds)
{
    XpSharedPtr<BbContents> raw = record("/p/a.vzk", -3);
    raw->setVersionCount(3);
    raw->setCurrentVersion(1);
    raw->setVersionPreviews(XpSharedPtr<vize_moriva::RawVersionPreviewList>(
        new vize_moriva::RawVersionPreviewList(u"/p/a.vzk", false, 0)));
    show({raw}, kPlModeRow);
    // One tile for the record itself and one for each of its three versions, so version v sits at
    // index v + 1.
    ASSERT_EQ(style.getGroupedContents()->getChildCount(), 4);
    paint();
    const Rgb current{153, 153, 153};
    const Rgb other{204, 204, 204};
    struct Case {
        int32_t index;    // the item, then versions 0 to 2
        Rgb shade;
        bool left;
        bool right;
    };
    // The record's own tile and the current version, 1 at index 2, have the darker shade; the
    // other versions have the lighter one.
    for (const Case& c : {Case{0, current, true, true}, Case{1, other, false, true}, Case{2, current, true, true},
                          Case{3, other, true, false}}) {
        const XpRect b = tile(c.index).getPreviousBounds();
        const int32_t y = b.top + 2;
        // Inside the tile's outer pixel, and the band below it.
        EXPECT_EQ(at(b.left + 2, y), c.shade) << c.index;
        EXPECT_EQ(at(b.left + 20, b.bottom + 20), c.shade) << c.index;
        // Five pixels past either side, or none.
        EXPECT_EQ(at(b.left - 4, y) == c.shade, c.left) << c.index;
        EXPECT_EQ(at(b.right + 3, y) == c.shade, c.right) << c.index;
    }
}

namespace {

// pellora's framework with its shipped tables.
class PlUIDrawVisitorTileCaptionTest : public pellora_test::PlFrameworkFixture {};

} // namespace

TEST_F(PlUIDrawVisitorTileCaptionTest, NameOrVersionAndTheShootingDate)
{
    XpSharedPtr<BbContents> raw = record("/p/a.vzk", -3);
    raw->setVersionCount(3);
    raw->setDateTimeOriginal(XpDateTime(2007, 5, 3, 10, 20, 30));
    raw->setVersionPreviews(XpSharedPtr<vize_moriva::RawVersionPreviewList>(
        new vize_moriva::RawVersionPreviewList(u"/p/a.vzk", false, 0)));
    TestStyle style(2, kPlModeGrid);
    style.setContentsList(XpSharedPtr<BbContentsVector>(new BbContentsVector{raw}));
    PlUIDrawVisitorTile painter(kPlModeGrid, &style, nullptr, nullptr);
    auto tile = [&style](int32_t index) -> BbUIObjectContents& {
        // The cast is to a reference, so a child of another type throws and fails the test instead
        // of passing a null on to the painter.
        return dynamic_cast<BbUIObjectContents&>(*style.getGroupedContents()->getChild(index));
    };
    const XpString name = painter.nameLine(tile(0));
    // Checked first, because two empty names would also satisfy the comparison with version 0
    // below.
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(painter.nameLine(tile(1)), name);  // version 0 shows the name too
    EXPECT_EQ(painter.nameLine(tile(2)), XpString(u"Version 1"));
    EXPECT_EQ(painter.nameLine(tile(3)), XpString(u"Version 2"));
    // The shooting date as the record's date text shows it, times keeping
    // their colons.
    const XpString date = painter.dateLine(tile(0));
    EXPECT_EQ(date, PlUIDrawVisitorTile::formatDateText(
                        BbContentsToString::createConverter(bbPropertyDateTimeOriginal)->convert(*raw)));
    // Guards the time's colons separately: the comparison above uses the same formatter on both
    // sides and would not notice if they became slashes.
    EXPECT_NE(date.Find(u"10:20:30"), -1);
}

} // namespace pl_ui_draw_visitor_tile_test
