/*
 * Checks the sorter that orders tiles and splits them into groups with headers. The tests turn
 * short fact lists into tiles, sort or group them in place, and compare the resulting paths and
 * headers with literal values. A header refers to its children by first index and count, so tile
 * order and headers must agree after every grouping. The last test groups repeatedly with the same
 * header vector, because new headers take over geometry from the old ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BrowserTestStrings.h"
#include "base/XpDateTime.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIObjectSorter.h"
#include "fixtures/XpTempDir.h"

namespace bb_ui_object_sorter_test {

using namespace browser;

namespace {

// A field left at its default counts as not known: the grouping tests expect such tiles under
// (Unknown) or Unknown camera.
struct Facts {
    std::u16string path = u"";
    int64_t size = 0;
    XpDateTime shot = XpDateTime();
    int32_t width = 0, height = 0;
    std::u16string make = u"", model = u"";
};

XpSharedPtr<BbUIObject> tileOf(const Facts& f)
{
    const XpString path(f.path.c_str());
    XpSharedPtr<BbContents> contents(new BbContents(path, XpSharedPtr<BbContents>(), path));
    // The size is passed as two 32-bit halves, low half first. For 104 GiB the low half is 0 and
    // the high half is 26.
    contents->setFileSize(uint32_t(f.size & 0xFFFFFFFF), uint32_t(f.size >> 32));
    contents->setDateTimeOriginal(f.shot);
    contents->setImageSize(f.width, f.height);
    contents->setCameraMake(XpString(f.make.c_str()));
    contents->setCameraModel(XpString(f.model.c_str()));
    return XpSharedPtr<BbUIObject>(new BbUIObjectContents(contents));
}

BbUIObjectVector tilesOf(const std::vector<Facts>& facts)
{
    BbUIObjectVector tiles;
    for (const Facts& f : facts)
        tiles.push_back(tileOf(f));
    return tiles;
}

std::vector<std::u16string> pathsOf(const BbUIObjectVector& tiles)
{
    std::vector<std::u16string> out;
    for (const auto& t : tiles) {
        // The static cast holds because tileOf creates nothing but BbUIObjectContents tiles.
        const XpString path = static_cast<BbUIObjectContents*>(t.get())->getContents()->getPath();
        out.emplace_back(path.GetString());
    }
    return out;
}

// A plain copy of a group header, so that whole header lists can be compared with ==.
struct Header {
    std::u16string label;
    int32_t first, count;
    bool operator==(const Header&) const = default;
};

std::vector<Header> headersOf(const BbUIObjectVector& headers)
{
    std::vector<Header> out;
    for (const auto& h : headers) {
        // Works only for object groups, since the result of the cast is used directly.
        const auto group = dynamicCastToObjectGroup(h);
        out.push_back({group->getLabel().GetString(), group->getFirstIndex(), group->getCount()});
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup and prints a mismatch as label, first index
// and count instead of raw bytes.
void PrintTo(const Header& h, std::ostream* os)
{
    *os << XpString(h.label.c_str()).ToUtf8() << " @" << h.first << " x" << h.count;
}

const XpDateTime kDayA(2024, 3, 5, 10, 0, 0);
const XpDateTime kDayB(2024, 3, 6, 9, 0, 0);

class BbUIObjectSorterTest : public ::testing::Test {
protected:
    // Declared before the sorter, so it is constructed first and destroyed last. The expected
    // labels depend on its strings.
    browsertest::ShippedStringsApplication strings;
    BbUIObjectSorter sorter;

    // Starts with an empty header vector, so no geometry is carried over. The tiles are reordered
    // in place, and callers check their paths afterwards.
    std::vector<Header> group(BbUIObjectVector& tiles, BbSortKey sortKey, BbSortKey groupKey)
    {
        BbUIObjectVector headers;
        sorter.group(tiles, sortKey, headers, groupKey);
        return headersOf(headers);
    }
};

} // namespace

TEST_F(BbUIObjectSorterTest, SortsStablyByTheKey)
{
    BbUIObjectVector tiles = tilesOf({{u"/p/a", 10}, {u"/p/b", 30}, {u"/p/c", 20}, {u"/p/d", 30}});
    // The second part of a key is the direction: 0 is descending, 1 ascending.
    sorter.sort(tiles, {bbSortFileSize, 0});
    EXPECT_EQ(pathsOf(tiles), (std::vector<std::u16string>{u"/p/b", u"/p/d", u"/p/c", u"/p/a"}));
    // Files b and d have the same size and keep their order in both directions, so descending is
    // not simply the ascending result reversed.
    sorter.sort(tiles, {bbSortFileSize, 1});
    EXPECT_EQ(pathsOf(tiles), (std::vector<std::u16string>{u"/p/a", u"/p/c", u"/p/b", u"/p/d"}));

    // No record has an exposure bias: the order stays.
    sorter.sort(tiles, {bbSortExposureBias, 0});
    EXPECT_EQ(pathsOf(tiles), (std::vector<std::u16string>{u"/p/a", u"/p/c", u"/p/b", u"/p/d"}));

    // Names in the desktop's order.
    BbUIObjectVector named = tilesOf({{u"/p/img10.jpg"}, {u"/p/IMG2.jpg"}, {u"/p/img1.jpg"}});
    // Runs of digits compare as numbers and letter case is ignored: 1, 2, 10. A plain character
    // comparison would put IMG2 first and img10 before img2.
    sorter.sort(named, {bbSortName, 1});
    EXPECT_EQ(pathsOf(named), (std::vector<std::u16string>{u"/p/img1.jpg", u"/p/IMG2.jpg", u"/p/img10.jpg"}));
}

TEST_F(BbUIObjectSorterTest, EqualShootingDatesKeepPathOrderInTheDatesDirection)
{
    const XpDateTime earlier(2023, 1, 1, 0, 0, 0);
    BbUIObjectVector tiles = tilesOf({{u"/p/img10.jpg", 0, kDayA}, {u"/p/late.jpg", 0, kDayB},
                                      {u"/p/img2.jpg", 0, kDayA}, {u"/p/first.jpg", 0, earlier}});
    sorter.sort(tiles, {bbSortShootingDate, 1});
    EXPECT_EQ(pathsOf(tiles),
              (std::vector<std::u16string>{u"/p/first.jpg", u"/p/img2.jpg", u"/p/img10.jpg", u"/p/late.jpg"}));
    // For equal dates the path decides, and it follows the direction of the date: ascending gives
    // img2 before img10, descending img10 before img2. This differs from equal file sizes, which
    // keep their order.
    sorter.sort(tiles, {bbSortShootingDate, 0});
    EXPECT_EQ(pathsOf(tiles),
              (std::vector<std::u16string>{u"/p/late.jpg", u"/p/img10.jpg", u"/p/img2.jpg", u"/p/first.jpg"}));

    // The list sorts through the same sorter.
    BbUIObjectComposite list;
    for (const auto& t : tiles)
        list.add(t);
    list.sort({bbSortShootingDate, 1});
    EXPECT_EQ(pathsOf(list.children()).front(), u"/p/first.jpg");
}

TEST_F(BbUIObjectSorterTest, ImageSizeGroups)
{
    // The class comes from width x height, rounded to whole megapixels: 1499999 pixels count as
    // about 1, and 1500000 as about 2. 600 x 400 is 240000 pixels and falls below 1. The tile
    // without a size is listed first here but must end up last.
    BbUIObjectVector tiles = tilesOf({{u"/p/unknown"},
                                      {u"/p/forty", 0, {}, 8000, 5000},
                                      {u"/p/two", 0, {}, 1500000, 1},
                                      {u"/p/one", 0, {}, 1499999, 1},
                                      {u"/p/small", 0, {}, 600, 400}});
    const std::vector<Header> headers = group(tiles, {bbSortName, 1}, {bbGroupImageSize, 1});
    EXPECT_EQ(headers, (std::vector<Header>{{u"Less than 1 megapixel", 0, 1},
                                            {u"About 1 megapixels", 1, 1},
                                            {u"About 2 megapixels", 2, 1},
                                            {u"More than 15 megapixels", 3, 1},
                                            {u"(Unknown)", 4, 1}}));
    EXPECT_EQ(pathsOf(tiles),
              (std::vector<std::u16string>{u"/p/small", u"/p/one", u"/p/two", u"/p/forty", u"/p/unknown"}));
}

TEST_F(BbUIObjectSorterTest, FileSizeClasses)
{
    // The upper bounds, written out: 100, 250, 500 KiB, 1-9 MiB, 10-90 MiB,
    // 100-900 MiB, 1-104 GiB.
    std::vector<int64_t> bounds = {100 << 10, 250 << 10, 500 << 10};
    for (int64_t m = 1; m < 10; ++m)
        bounds.push_back(m << 20);
    for (int64_t m = 10; m < 100; m += 10)
        bounds.push_back(m << 20);
    for (int64_t m = 100; m < 1000; m += 100)
        bounds.push_back(m << 20);
    for (int64_t g = 1; g <= 104; ++g)
        bounds.push_back(g << 30);
    // 3 + 9 + 9 + 9 + 104 bounds.
    ASSERT_EQ(bounds.size(), 134u);

    std::vector<Facts> facts;
    // One byte below a bound is the largest size its class can hold, so these files fill every
    // class exactly once.
    for (int64_t bound : bounds)
        facts.push_back({u"/p/x", bound - 1});
    // Reaches the last upper bound and so lies outside every class; it goes to (Unknown). The cast
    // is needed because 104 << 30 does not fit into an int.
    facts.push_back({u"/p/huge", int64_t(104) << 30});
    // An upper bound is exclusive: exactly 100 KiB belongs to the second class, which therefore
    // counts two files.
    facts.push_back({u"/p/exact", 102400});
    BbUIObjectVector tiles = tilesOf(facts);
    const std::vector<Header> headers = group(tiles, {bbSortFileSize, 1}, {bbGroupFileSize, 1});
    ASSERT_EQ(headers.size(), 135u);
    EXPECT_EQ(headers[0], (Header{u"Less than 100 KB", 0, 1}));
    EXPECT_EQ(headers[1], (Header{u"100 KB to 250 KB", 1, 2}));   // with the file of exactly 100 KiB
    EXPECT_EQ(headers[3].label, u"500 KB to 1 MB");
    // Header i ends at bounds[i]. Index 30 is the first GiB bound, after 3 bounds in KiB and 27 in
    // MiB.
    EXPECT_EQ(headers[30].label, u"900 MB to 1.0 GB");
    EXPECT_EQ(headers[133].label, u"103.0 GB to 104.0 GB");
    // The first index is 135 because 134 files below the bounds and the exact one come before it.
    EXPECT_EQ(headers[134], (Header{u"(Unknown)", 135, 1}));
    EXPECT_EQ(pathsOf(tiles)[1], u"/p/exact");
}

TEST_F(BbUIObjectSorterTest, CameraAndFileTypeBuckets)
{
    BbUIObjectVector tiles = tilesOf({{u"/p/a.jpg", 0, {}, 0, 0, u"", u""},
                                      {u"/p/b.jpg", 0, {}, 0, 0, u"Vize", u"Vize X1"},
                                      {u"/p/c.jpg", 0, {}, 0, 0, u"Vize", u"Q5"},
                                      {u"/p/d.jpg", 0, {}, 0, 0, u"Alder", u"Alder 7"}});
    // The make is put before the model unless the model already starts with it: Vize and Q5 give
    // Vize Q5, but Vize and Vize X1 give Vize X1. Tiles without a camera come last in ascending
    // order and first in descending order.
    EXPECT_EQ(group(tiles, {bbSortName, 1}, {bbGroupCamera, 1}),
              (std::vector<Header>{{u"Alder 7", 0, 1}, {u"Vize Q5", 1, 1}, {u"Vize X1", 2, 1},
                                   {u"Unknown camera", 3, 1}}));
    EXPECT_EQ(group(tiles, {bbSortName, 1}, {bbGroupCamera, 0}).front().label, u"Unknown camera");
    EXPECT_EQ(pathsOf(tiles).front(), u"/p/a.jpg");

    // File types whose names differ only in letter case share a group.
    BbUIObjectVector files = tilesOf({{u"/p/a.avi"}, {u"/p/b.AVI"}, {u"/p/c.wav"}});
    const std::vector<Header> types = group(files, {bbSortName, 1}, {bbGroupFileType, 1});
    // The checks below index into the vector, so a wrong count must stop the test here.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].count, 2);
    EXPECT_EQ(types[0].label, u"avi file");
    EXPECT_EQ(types[1], (Header{u"wav file", 2, 1}));
}

TEST_F(BbUIObjectSorterTest, DateGroupsRunsAndDirections)
{
    // The expected labels are formatted by the same date class, so the test does not depend on how
    // a date is written.
    const XpString dayA = kDayA.FormatDate(1);
    const XpString dayB = kDayB.FormatDate(1);
    ASSERT_FALSE(dayA.IsEmpty());
    BbUIObjectVector tiles = tilesOf({{u"/p/1", 0, kDayA}, {u"/p/2", 0, kDayA}, {u"/p/3", 0, kDayB},
                                      {u"/p/4", 0, kDayA}});
    // Runs are made from neighbors without sorting: the days A, A, B, A give three headers, and A
    // appears twice.
    EXPECT_EQ(group(tiles, {bbSortNone, 1}, {bbGroupDayRun, 1}),
              (std::vector<Header>{{dayA.GetString(), 0, 2}, {dayB.GetString(), 2, 1}, {dayA.GetString(), 3, 1}}));

    // Groups ascending, children descending inside each group.
    BbUIObjectVector days = tilesOf({{u"/p/1", 0, kDayB}, {u"/p/2", 0, kDayA}, {u"/p/3", 0, kDayB},
                                     {u"/p/4", 0, kDayA}, {u"/p/5"}});
    // The two directions are independent: day A comes before day B, while inside each day the
    // names run backward, 4 before 2 and 3 before 1.
    EXPECT_EQ(group(days, {bbSortName, 0}, {bbGroupDay, 1}),
              (std::vector<Header>{{dayA.GetString(), 0, 2}, {dayB.GetString(), 2, 2}, {u"(Unknown)", 4, 1}}));
    EXPECT_EQ(pathsOf(days), (std::vector<std::u16string>{u"/p/4", u"/p/2", u"/p/3", u"/p/1", u"/p/5"}));
    // Both descending: the unknown date comes first.
    EXPECT_EQ(group(days, {bbSortName, 0}, {bbGroupDay, 0}).front(), (Header{u"(Unknown)", 0, 1}));
    EXPECT_EQ(pathsOf(days).front(), u"/p/5");

    // No order inside groups: the children still follow their headers.
    BbUIObjectVector kept = tilesOf({{u"/p/1", 0, kDayB}, {u"/p/2", 0, kDayA}, {u"/p/3", 0, kDayB}});
    EXPECT_EQ(group(kept, {bbSortNone, 1}, {bbGroupYear, 1}), (std::vector<Header>{{u"2024", 0, 3}}));
    // Files 1 and 3 share day B and keep their order, but file 2 of day A moves ahead of them,
    // because a header can only describe a continuous range.
    EXPECT_EQ(group(kept, {bbSortNone, 1}, {bbGroupDay, 1}),
              (std::vector<Header>{{dayA.GetString(), 0, 1}, {dayB.GetString(), 1, 2}}));
    EXPECT_EQ(pathsOf(kept), (std::vector<std::u16string>{u"/p/2", u"/p/1", u"/p/3"}));
    EXPECT_EQ(group(kept, {bbSortNone, 1}, {bbGroupMonth, 1}).front().label,
              XpDateTime(2024, 3, 1, 0, 0, 0).FormatDate(2).GetString());

    // Without a group key: one header of every child, sorted.
    EXPECT_EQ(group(kept, {bbSortName, 0}, {bbGroupNone, 1}), (std::vector<Header>{{u"", 0, 3}}));
    EXPECT_EQ(pathsOf(kept).front(), u"/p/3");
}

TEST_F(BbUIObjectSorterTest, FolderGroups)
{
    // Folder names follow the same number-aware order as file names, so a2 comes before a10.
    BbUIObjectVector tiles = tilesOf({{u"/x/b/1.jpg"}, {u"/x/a10/2.jpg"}, {u"/x/a2/3.jpg"}, {u"/x/a2/4.jpg"}});
    EXPECT_EQ(group(tiles, {bbSortName, 1}, {bbGroupFolderName, 1}),
              (std::vector<Header>{{u"a2", 0, 2}, {u"a10", 2, 1}, {u"b", 3, 1}}));

    // By the folders' modification dates: the older folder first.
    xpfixtures::XpTempDir temp;
    const XpString older = temp.WriteBytes("zeta/1.jpg", {1});
    const XpString newer = temp.WriteBytes("alpha/2.jpg", {1});
    namespace fs = std::filesystem;
    const auto now = fs::file_time_type::clock::now();
    // The times are set after the files are written, because creating a file in a folder changes
    // that folder's modification time. The older folder has the later name, so an order by name
    // would fail.
    fs::last_write_time(temp.Native("zeta"), now - std::chrono::hours(48));
    fs::last_write_time(temp.Native("alpha"), now - std::chrono::hours(24));
    BbUIObjectVector files = tilesOf({{newer.GetString()}, {older.GetString()}});
    const std::vector<Header> byDate = group(files, {bbSortName, 1}, {bbGroupFolderModified, 1});
    ASSERT_EQ(byDate.size(), 2u);
    // The label starts with a date in parentheses that varies from run to run, so only its first
    // character and its end are compared.
    EXPECT_EQ(byDate[0].label.substr(byDate[0].label.size() - 6), u") zeta");
    EXPECT_EQ(byDate[0].label.front(), u'(');
    EXPECT_EQ(byDate[1].label.substr(byDate[1].label.size() - 7), u") alpha");
}

TEST_F(BbUIObjectSorterTest, NewHeadersTakeTheOldHeadersGeometry)
{
    BbUIObjectVector tiles = tilesOf({{u"/p/1", 0, kDayA}, {u"/p/2", 0, kDayB}, {u"/p/3"}});
    // Passed in and out: group reads the old headers from it and replaces them with the new ones.
    // It is empty on the first call.
    BbUIObjectVector headers;
    sorter.group(tiles, {bbSortName, 1}, headers, {bbGroupDay, 1});
    ASSERT_EQ(headers.size(), 3u);
    // Gives each header its own values, for example bounds from 10 to 20 and level 101 for index
    // 1, so a mix-up would show.
    for (int32_t i = 0; i < 3; ++i) {
        headers[size_t(i)]->setPreviousBounds(XpRect(0, 10 * i, 100, 10 * i + 10));
        headers[size_t(i)]->setPreviousDisplayLevel(100 + i);
    }
    // The same grouping again, so each new header takes the values of the old one at its index.
    sorter.group(tiles, {bbSortName, 1}, headers, {bbGroupDay, 1});
    EXPECT_EQ(headers[1]->getPreviousBounds(), XpRect(0, 10, 100, 20));
    EXPECT_EQ(headers[2]->getPreviousDisplayLevel(), 102);
    // Walking backward, the first new header takes the last old one's.
    sorter.group(tiles, {bbSortName, 1}, headers, {bbGroupDay, 0});
    EXPECT_EQ(headers[0]->getPreviousDisplayLevel(), 102);
    EXPECT_EQ(headers[2]->getPreviousDisplayLevel(), 100);
    EXPECT_EQ(dynamicCastToObjectGroup(headers[0])->getLabel(), XpString(u"(Unknown)"));
}

} // namespace bb_ui_object_sorter_test
