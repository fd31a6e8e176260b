/*
 * Checks the tile object that wraps a browser record, the predicates that sort and find such
 * objects, and the layout that places thumbnail, labels and values inside a tile. Small helpers
 * build records with chosen tags and turn a sorted list into one string, so that an order can be
 * compared at a glance. The geometry tests work out the expected rectangles by hand for the three
 * view modes: 0 for thumbnails, 1 for information and 2 for details. The last test sends column
 * ids and widths from the settings through the layout and back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/XpTempDir.h"
#include "base/XpRegistry.h"
#include "framework/BfStringsManager.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbUIObject.h"
#include "tessaro_browser/BbUIObjectLayout.h"

namespace bb_ui_object_test {

using namespace tessaro_browser;

namespace {

// Builds an object around a record without a parent. The callback fills the record before it is
// wrapped; the null second argument means the object has no string table.
BbUIObjectPtr object(const char16_t* name, const std::function<void(BbContents&)>& fill = {})
{
    XpSharedPtr<BbContents> contents(new BbContentsItem(name, XpSharedPtr<BbContents>()));
    contents->setDisplayName(name);
    if (fill)
        fill(*contents);
    return BbUIObjectPtr(new BbUIObject(contents, nullptr));
}

// Stores a text and a number together. The sort cases use the number for keys such as 34855 and
// the text for 272, which is why the model tags can leave the number at 0.
void tag(BbContents& c, int32_t id, double value, const char16_t* text = u"")
{
    c.setProperty(id, XpSharedPtr<BbPropertyBase>(new BbPropertyTiffTag(text, value)));
}

// Takes the list by value, so the caller's order survives from case to case. The sort is stable,
// so equal objects keep their input order. A space follows each name, the last one included, and
// the expected strings end the same way.
std::string order(std::vector<BbUIObjectPtr> objects, int32_t key, bool ascending)
{
    std::stable_sort(objects.begin(), objects.end(), BbUIObjectCompareBinary(key, ascending));
    std::string names;
    for (const BbUIObjectPtr& o : objects)
        names += (o->contents() ? o->contents()->name().ToUtf8() : std::string("-")) + " ";
    return names;
}

} // namespace

TEST(BbUIObjectTest, SortKeys)
{
    const auto img9 = object(u"IMG_9.jpg", [](BbContents& c) {
        tag(c, 34855, 400);
        tag(c, 37377, 1.0 / 60);
        tag(c, 37380, -0.7);
        tag(c, 272, 0, u"Model B");
        c.setSize(30);
    });
    const auto img10 = object(u"IMG_10.jpg", [](BbContents& c) {
        tag(c, 34855, 100);
        tag(c, 37377, 1.0 / 250);
        tag(c, 37380, 0.3);
        tag(c, 272, 0, u"Model A");
        c.setSize(20);
    });
    // Has a size but no tags, so it shows where records sort whose tags have not been read. Its
    // size equals that of IMG_10.jpg on purpose.
    const auto unread = object(u"img_11.jpg", [](BbContents& c) { c.setSize(20); });
    // IMG_10.jpg stands before img_11.jpg here. Both have size 20, so sorting by key 4 has to
    // leave them in this order in both directions.
    const std::vector<BbUIObjectPtr> all = {img10, unread, img9};
    struct Case {
        int32_t key;
        bool ascending;
        std::string order;
    };
    // By name, IMG_9 comes before IMG_10 because the digits compare as the numbers 9 and 10;
    // compared character by character, 1 would come before 9.
    const Case cases[] = {
        {3, true, "IMG_9.jpg IMG_10.jpg img_11.jpg "},
        {3, false, "img_11.jpg IMG_10.jpg IMG_9.jpg "},
        {34855, true, "img_11.jpg IMG_10.jpg IMG_9.jpg "},  // unread ISO is 0
        {37377, true, "img_11.jpg IMG_10.jpg IMG_9.jpg "},  // 1/250 s before 1/60 s
        {37380, true, "img_11.jpg IMG_9.jpg IMG_10.jpg "},  // unread bias is -1000
        {272, true, "img_11.jpg IMG_10.jpg IMG_9.jpg "},    // no Model first
        {272, false, "IMG_9.jpg IMG_10.jpg img_11.jpg "},   // and last descending
        {4, true, "IMG_10.jpg img_11.jpg IMG_9.jpg "},      // equal sizes keep their order
        {4, false, "IMG_9.jpg IMG_10.jpg img_11.jpg "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order(all, c.key, c.ascending), c.order) << c.key << (c.ascending ? " up" : " down");

    const BbUIObjectPtr empty(new BbUIObject(XpSharedPtr<BbContents>(), nullptr));
    for (const int32_t key : {3, 4})
        for (const bool up : {true, false}) {
            // An object without contents is neither before nor after another one, whichever side
            // it is on and whichever direction is sorted.
            EXPECT_FALSE(BbUIObjectCompareBinary(key, up)(empty, img9));
            EXPECT_FALSE(BbUIObjectCompareBinary(key, up)(img9, empty));
        }

    // The hit predicate needs contents, even inside the tile.
    empty->setBounds(XpRect(0, 0, 100, 100));
    EXPECT_FALSE(BbUIObjectCompareUnary(XpPoint(5, 5), true)(empty));
    img9->setBounds(XpRect(0, 0, 100, 100));
    EXPECT_TRUE(BbUIObjectCompareUnary(XpPoint(5, 5), true)(img9));
    EXPECT_TRUE(BbUIObjectCompareUnary(XpString(u"IMG_9.jpg"))(img9));
    // Finding an object by name is case-sensitive.
    EXPECT_FALSE(BbUIObjectCompareUnary(XpString(u"img_9.jpg"))(img9));
}

TEST(BbUIObjectTest, ObjectsTextsHitsAndCells)
{
    xpfixtures::XpTempDir folder;
    // The nesting of the keys matters: the type text is looked up under Strings, FileFilter, Qm2,
    // and the column title under FileBrowser with the column id as key.
    folder.Write("Strings.xml",
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>Strings</key><dict><key>FileFilter</key><dict><key>Qm2</key><dict>"
                 "<key>Type</key><string>QM2 file</string></dict></dict></dict>"
                 "<key>FileBrowser</key><dict><key>36867</key><string>Shot</string></dict></dict></plist>\n");
    BfStringsManager strings;
    ASSERT_EQ(strings.load(folder.Path("Strings.xml")), XP_OK);

    XpSharedPtr<BbContents> contents(new BbContentsItem(u"a.qm2", XpSharedPtr<BbContents>()));
    contents->setDisplayName(u"a.qm2");
    contents->setFileType(kBbFileTypeQm2);
    tag(*contents, 272, 0, u"Model X");
    BbUIObject o(contents, &strings);
    EXPECT_EQ(o.text(3), XpString(u"a.qm2"));
    EXPECT_EQ(o.text(2), XpString(u"QM2 file"));
    EXPECT_EQ(o.text(272), XpString(u"Model X"));
    // The record has no tag 271, which gives an empty text and no error.
    EXPECT_TRUE(o.text(271).IsEmpty());
    EXPECT_TRUE(o.isRaw());
    XpSharedPtr<BbContents> other(new BbContentsItem(u"b.png", XpSharedPtr<BbContents>()));
    other->setFileType(kBbFileTypeOther);
    EXPECT_TRUE(BbUIObject(other, &strings).text(2).IsEmpty());

    o.setBounds(XpRect(10, 10, 110, 110));
    EXPECT_TRUE(o.hitTest(XpPoint(10, 10), false));
    // The right edge does not belong to the tile: x = 110 is outside bounds that run from 10 to
    // 110, while the left and top edge at 10 are inside.
    EXPECT_FALSE(o.hitTest(XpPoint(110, 50), false));
    // Once a hit rectangle exists, it replaces the bounds in hit tests. The point (15, 15) lies in
    // the tile but outside 20 to 40, so it hits only when the second argument is true.
    o.addHitRect(XpRect(20, 20, 40, 40));
    EXPECT_TRUE(o.hitTest(XpPoint(20, 20), false));
    EXPECT_FALSE(o.hitTest(XpPoint(40, 30), false));
    EXPECT_FALSE(o.hitTest(XpPoint(15, 15), false));
    EXPECT_TRUE(o.hitTest(XpPoint(15, 15), true));
    // The two rectangles share the pixel at (39, 39). Moved to 40 they merely touch, which does
    // not count as an intersection.
    EXPECT_TRUE(o.intersects(XpRect(39, 39, 50, 50)));
    EXPECT_FALSE(o.intersects(XpRect(40, 40, 50, 50)));
    o.clearHitRects();
    EXPECT_TRUE(o.hitTest(XpPoint(15, 15), false));

    XpString text;
    // The text is kept together with the size of the cell it was fitted to. A cell 51 wide misses,
    // but one moved by 5 pixels is still 50 x 13 and hits, so scrolling does not make the text
    // stale.
    o.cacheCell(3, u"a.q…", XpRect(0, 0, 50, 13), XpSize(40, 13));
    EXPECT_FALSE(o.cachedText(3, XpRect(0, 0, 51, 13), text));
    EXPECT_TRUE(o.cachedText(3, XpRect(5, 5, 55, 18), text));
    EXPECT_EQ(text, XpString(u"a.q…"));
    EXPECT_EQ(o.cachedSize(3), XpSize(40, 13));
    EXPECT_EQ(o.cachedSize(4), XpSize());
    o.clearCellCache();
    EXPECT_FALSE(o.cachedText(3, XpRect(5, 5, 55, 18), text));

    BbUIObjectLayout layout;
    layout.setStrings(&strings);
    EXPECT_TRUE(layout.columnTitle(0).IsEmpty());
    EXPECT_EQ(layout.columnTitle(36867), XpString(u"Shot"));
    EXPECT_TRUE(layout.columnTitle(272).IsEmpty());
    layout.setColumnIds(2, {0, 3});
    // The first column, id 0, takes the latest measurement, 30 x 8. The name column keeps the
    // largest value per dimension: 50 x 10 and then 30 x 12 give 50 x 12.
    layout.setMeasuredSize(2, 0, XpSize(50, 10));
    layout.setMeasuredSize(2, 0, XpSize(30, 8));
    layout.setMeasuredSize(2, 1, XpSize(50, 10));
    layout.setMeasuredSize(2, 1, XpSize(30, 12));
    EXPECT_EQ(layout.measuredSize(2, 0), XpSize(30, 8));
    EXPECT_EQ(layout.measuredSize(2, 1), XpSize(50, 12));
}

TEST(BbUIObjectLayoutTest, TileGeometryPerMode)
{
    BbUIObjectLayout layout;
    layout.setColumnIds(0, {3});
    layout.setColumnIds(1, {3, 36867, 33437, 37377, 34855, 37380, 272});
    // Thumbnails: W = slider + 6.
    for (const int32_t slider : {94, 150}) {
        const int32_t w = slider + 6;
        // For slider 94, w is 100 and h is (300 - 18) / 4 + 3 + 13 + 4 = 90: a 70-pixel image, its
        // margin of 3, the text line of 13 and 4 pixels to spare.
        const int32_t h = (3 * w - 18) / 4 + 3 + 13 + 4;
        layout.layoutTile(0, XpSize(w, h), 13, 0);
        EXPECT_EQ(layout.thumbnailRect(), XpRect(3, 3, w - 3, (3 * w - 18) / 4 + 3));
        const XpRect cell = layout.valueRect(0, 0);
        EXPECT_EQ(cell.Height(), 13);
        EXPECT_EQ(cell.Width(), w - 6);
        EXPECT_LE(cell.bottom, h - 2);
        EXPECT_TRUE(layout.labelRect(0, 0).IsEmpty());
    }
    // A tile too low for the centred name: the cell is pulled up to keep 2
    // pixels above the tile's bottom.
    layout.layoutTile(0, XpSize(100, 80), 13, 0);
    // The image keeps its 70 pixels although the tile is only 80 high, so the name, from 65 to 78,
    // overlaps its lowest 8 pixels.
    EXPECT_EQ(layout.thumbnailRect(), XpRect(3, 3, 97, 73));
    EXPECT_EQ(layout.valueRect(0, 0), XpRect(3, 65, 97, 78));
    // Information mode: L = 13; two lines at H = 90, seven at 200.
    struct Info {
        int32_t h;
        size_t shown;
    };
    // Lines end at 38, 56, 74 and so on, 18 apart. At height 90 the third, ending at 74, is left
    // out; at 200 the seventh ends at 146 and is shown.
    for (const Info c : {Info{90, 2}, Info{200, 7}}) {
        const XpSize tile = layout.layoutTile(1, XpSize(600, c.h), 13, 60);
        size_t shown = 0;
        for (size_t i = 0; i < 7; ++i) {
            const bool line = !layout.valueRect(1, i).IsEmpty();
            EXPECT_EQ(line, !layout.labelRect(1, i).IsEmpty());
            shown += line ? 1 : 0;
            if (line) {
                EXPECT_EQ(layout.valueRect(1, i).bottom, 25 + 13 + int32_t(i) * 18);
            }
        }
        EXPECT_EQ(shown, c.shown) << c.h;
        // The tile's width follows from its content, not from the 600 passed in.
        EXPECT_EQ(tile.x, layout.valueRect(1, 0).right + 30);
        EXPECT_EQ(layout.thumbnailRect(), XpRect(15, 15, 15 + 4 * (c.h - 30) / 3, c.h - 15));
    }
    // Details: without column 0 no thumbnail; with it the largest centred 4:3
    // box in the narrowed cell.
    layout.setColumnIds(2, {3, 272});
    // The caller gives just the horizontal extent of the columns. The layout adds the vertical
    // one: a 13-pixel line in a 42-pixel row starts at (42 - 13) / 2 = 14.
    layout.setValueRects(2, {XpRect(10, 0, 130, 0), XpRect(150, 0, 270, 0)});
    layout.layoutTile(2, XpSize(800, 42), 13, 0);
    EXPECT_TRUE(layout.thumbnailRect().IsEmpty());
    EXPECT_EQ(layout.valueRect(2, 1), XpRect(150, 14, 270, 27));
    layout.setColumnIds(2, {0, 3});
    layout.setValueRects(2, {XpRect(10, 0, 70, 0), XpRect(90, 0, 200, 0)});
    layout.layoutTile(2, XpSize(800, 42), 13, 0);
    // Cell (12, 3, 68, 39): 56 x 36; 4:3 of 56 is 42 high, so 48 x 36.
    EXPECT_EQ(layout.thumbnailRect(), XpRect(16, 3, 64, 39));
    // The thumbnail column takes the full height of the row and not one centred text line.
    EXPECT_EQ(layout.valueRect(2, 0), XpRect(10, 0, 70, 42));
    // Modes above 2 and indexes out of range give empty values.
    EXPECT_EQ(layout.layoutTile(3, XpSize(5, 5), 13, 0), XpSize(5, 5));
    EXPECT_TRUE(layout.columnIds(3).empty());
    EXPECT_TRUE(layout.valueRect(2, 99).IsEmpty());
    EXPECT_TRUE(layout.labelRect(7, 0).IsEmpty());
    EXPECT_EQ(layout.measuredSize(2, 99), XpSize());
    // No expectation follows these two writes to modes that do not exist; the test just needs them
    // to return.
    layout.setMeasuredSize(5, 0, XpSize(1, 1));
    layout.setColumnIds(4, {1});
}

TEST(BbUIObjectLayoutTest, DetailsColumnsMakeARoundTripThroughTheSettings)
{
    xpfixtures::XpTempDir temp;
    XpRegistry::SetStoreFolder(temp.Path("registry"));
    const BbCoreSettings::KeyOpener opener = [](bool writable) {
        return XpRegistry::Open(u"Software/Test/FileBrowser", XP_REGISTRY_CURRENT_USER,
                                writable ? XP_REGISTRY_READ_WRITE : XP_REGISTRY_READ);
    };
    BbCoreSettings settings(opener);
    settings.setColumns({3, 0, 272}, {200, 90, 120});
    BbUIObjectLayout layout;
    // Only the details columns come from the settings; the thumbnail and information modes have
    // one and seven ids of their own.
    layout.initialize(settings);
    EXPECT_EQ(layout.columnIds(2), (std::vector<int32_t>{3, 0, 272}));
    EXPECT_EQ(layout.columnIds(0), std::vector<int32_t>{3});
    EXPECT_EQ(layout.columnIds(1).size(), 7u);
    // Writes the columns back to the settings and then empties the layout's list, so the settings
    // have to outlive this call.
    layout.shutdown(settings);
    std::vector<int32_t> ids;
    std::vector<int32_t> widths;
    settings.columns(ids, widths);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 0, 272}));
    EXPECT_EQ(widths, (std::vector<int32_t>{200, 90, 120}));
    EXPECT_TRUE(layout.columnIds(2).empty());
    XpRegistry::SetStoreFolder(XpString());
}

} // namespace bb_ui_object_test
