// The version stack of a RAW file: keys, removal, reading the versions tree
// of a .QM2 file (and making two versions for a file without one), and
// writing it back through a copy of the file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/XpDateTime.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpTiffTagIFD.h"

namespace raw_version_list_test {

using namespace vize_moriva;

namespace {

// The picture's content is left to the recipe's defaults; callers rely on its size alone.
std::vector<uint8_t> jpegOf(int width, int height)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    return xpfixtures::MakeJpeg(recipe);
}

// Each setting has a value of its own, so that two fields swapped in reading show up. Only the
// exposure varies and tells the versions apart, and the added letter keeps the second date from
// passing for the first.
xpfixtures::FixtureVersion fixtureVersion(int32_t exposure, const std::string& date)
{
    xpfixtures::FixtureVersion v;
    v.settings.userSelectColorMode = 1;
    v.settings.userExposure = exposure;
    v.settings.userTempAdjust = -7;
    v.settings.userColorTemp = 5200;
    v.settings.userGrayPointX0 = 11;
    v.settings.userGrayPointY1 = 44;
    v.jpeg = jpegOf(800, 536);
    v.firstDate = date;
    v.secondDate = date + "x";
    return v;
}

// The pixels are not filled in, so this serves only where a preview's presence or size counts.
std::unique_ptr<XpPixmapBgra> pixmap(int32_t width, int32_t height)
{
    auto p = std::make_unique<XpPixmapBgra>();
    EXPECT_EQ(p->Allocate(width, height), XP_OK);
    return p;
}

// Puts the number together byte by byte, lowest first, so the result does not depend on the
// machine's byte order. The caller keeps all four bytes inside the buffer.
uint32_t get32(const std::vector<uint8_t>& b, uint64_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t get16(const std::vector<uint8_t>& b, uint64_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The entry of `tag` in the little-endian IFD at `ifd`: its count and value
// field; false when absent.
bool entryOf(const std::vector<uint8_t>& b, uint64_t ifd, uint16_t tag, uint32_t& count, uint32_t& value)
{
    // An IFD is a 16-bit count followed by entries of 12 bytes: tag at 0, type at 2, count at 4,
    // value at 8. The second entry thus starts 14 bytes after the IFD.
    const uint16_t n = get16(b, ifd);
    for (uint16_t i = 0; i < n; ++i) {
        const uint64_t e = ifd + 2 + 12 * uint64_t(i);
        if (get16(b, e) == tag) {
            count = get32(b, e + 4);
            value = get32(b, e + 8);
            return true;
        }
    }
    // count and value keep what they held before, so callers have to check the result first.
    return false;
}

// A file that cannot be opened gives an empty vector, which then fails the caller's comparison.
std::vector<uint8_t> readAll(const XpString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes fixture files and keeps the last one in raw, whose layout tells the tests at which
// offsets to look or patch.
class RawVersionListTest : public ::testing::Test {
protected:
    XpString write(const std::string& name, const xpfixtures::RawFileOptions& o)
    {
        // Replaces the bytes and layout of the previous file, so offsets of an earlier file have
        // to be copied out before the next call.
        raw = xpfixtures::WriteRawFile(o);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return temp.WriteBytes(name, raw.bytes);
    }

    // An empty list of versions makes a file without a versions block; current is the key stored
    // as the current one.
    static xpfixtures::RawFileOptions qm2(std::vector<xpfixtures::FixtureVersion> versions, int32_t current)
    {
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Qm2;
        o.modelCode = 1;
        o.versions = std::move(versions);
        o.currentVersion = current;
        return o;
    }

    xpfixtures::XpTempDir temp;
    xpfixtures::RawFile raw;
};

} // namespace

// A new key is the largest key plus one, not the count. Results are 0 for done, 2 for a version
// that is not there and 3 for one that may not be removed.
TEST_F(RawVersionListTest, KeysGrowPastTheLargestAndTheFirstAndCurrentVersionsStay)
{
    RawVersionList list;
    EXPECT_EQ(list.nextKey(), 0);
    EXPECT_EQ(list.current(), nullptr);
    EXPECT_EQ(list.currentKey(), -1);
    // The gap between 1 and 4 tells the two rules apart: by count the next key would be 3, by the
    // largest key it is 5.
    for (const int32_t key : {0, 1, 4}) {
        auto version = std::make_unique<RawVersion>();
        version->setKey(key);
        list.add(std::move(version));
    }
    const XpToneCurve curves[4];
    ASSERT_EQ(list.add(UserAdjuster(), curves, XpDateTime(2024, 2, 3, 4, 5, 6), XpDateTime(2025, 1, 1, 0, 0, 0)), 0);
    EXPECT_EQ(list.at(3)->key(), 5);
    EXPECT_EQ(list.at(3)->firstDate(), u"2024:02:03 04:05:06");
    EXPECT_EQ(list.nextKey(), 6);

    ASSERT_EQ(list.setCurrentKey(4), 0);
    // An unknown key is refused and the current version stays 4, which the removals below depend
    // on.
    EXPECT_EQ(list.setCurrentKey(3), 2);
    EXPECT_EQ(list.remove(0), 3);         // the first version, though not current
    EXPECT_EQ(list.removeByKey(4), 3);    // the current one
    // remove takes a position and removeByKey a key; position 7 and key 9 both do not exist.
    EXPECT_EQ(list.remove(7), 2);
    EXPECT_EQ(list.removeByKey(9), 2);
    EXPECT_EQ(list.removeByKey(1), 0);
    EXPECT_EQ(list.count(), 3);
    // Keys 0, 4 and 5 are left. The current version is still key 4, but its position has moved
    // from 2 to 1.
    EXPECT_EQ(list.currentIndex(), 1);
    // Keys are not reused while the list lives.
    EXPECT_EQ(list.duplicateByKey(0), 0);
    // The copy gets 5 + 1 = 6, although key 1 has become free.
    EXPECT_EQ(list.at(3)->key(), 6);
}

// Curves come in the order red, green, blue, luminance, while the records put luminance first:
// curves[3] becomes record 0 and curves[0] record 1.
TEST_F(RawVersionListTest, CurvesAreStoredAsRecordsOnTheScaleOf511Truncated)
{
    RawVersion version;
    XpToneCurve curves[4];
    curves[3].InsertControlPoint({0.5, 0.25});  // luminance
    // Eleven points between the two that a new curve already has, more than the ten a record can
    // hold.
    for (int32_t i = 1; i <= 11; ++i)           // red: 13 points in all
        curves[0].InsertControlPoint({i / 12.0, i / 12.0});
    version.setToneCurves(curves);
    const ToneCurveRecord& master = version.curveRecord(0);
    EXPECT_EQ(master.id, 0);
    EXPECT_EQ(master.curveType, 2);
    ASSERT_EQ(master.pointCount, 3);
    // 0.5 x 511 = 255.5 and 0.25 x 511 = 127.75 are cut to 255 and 127; rounding would give 256
    // and 128.
    EXPECT_EQ(master.points[1].x, 255);
    EXPECT_EQ(master.points[1].y, 127);
    EXPECT_EQ(master.points[2].x, 511);
    EXPECT_EQ(master.range[2], 511);
    const ToneCurveRecord& red = version.curveRecord(1);
    EXPECT_EQ(red.pointCount, 10);
    // The tenth place goes to the curve's end and not to its tenth point, so a shortened curve
    // still reaches 511.
    EXPECT_EQ(red.points[9].x, 511);  // the last point is kept
    // A curve nobody touched is stored with its two end points.
    EXPECT_EQ(version.curveRecord(2).pointCount, 2);
}

// Reads an IFD built by hand, to fix what happens to tags of the wrong type, missing tags and
// curves that are too long.
TEST_F(RawVersionListTest, SettingsTagsOfAnotherTypeReadAsZeroAndCurvesKeepTenPoints)
{
    XpTiffTagIFD ifd;
    // The reader expects a signed value under this tag. The unsigned 5 is not converted but read
    // as 0.
    ifd.SetLong(0x8014, 5);    // stored as SLONG
    ifd.SetSLong(0x8018, -3);
    ifd.SetShort(0x8013, 5500);
    ifd.SetLong(0x8000, 2);
    std::vector<uint16_t> xs(14), ys(14);
    // Fourteen points, four more than a record holds, with different steps in x and y so that the
    // two cannot be mistaken for each other.
    for (size_t i = 0; i < xs.size(); ++i) {
        xs[i] = uint16_t(i * 30);
        ys[i] = uint16_t(i * 20);
    }
    // The x and y values of one curve are in separate tags, 0x9001 and 0x9005 for record 1.
    for (const uint16_t tag : {uint16_t(0x9001), uint16_t(0x9005)}) {
        auto* value = static_cast<XpTiffTagData<XpTiffTagTypeShort>*>(xpCreateTiffTagData(tag, XP_TIFF_TYPE_SHORT, 14));
        for (uint32_t i = 0; i < 14; ++i)
            (*value)[i] = tag == 0x9001 ? xs[i] : ys[i];
        ifd.SetTag(value);
    }
    UserAdjuster adjuster;
    ToneCurveRecord records[4];
    readVersionIfd(ifd, adjuster, records);
    EXPECT_EQ(adjuster.userTempAdjust, 0);
    EXPECT_EQ(adjuster.userExposure, -3);
    EXPECT_EQ(adjuster.userColorTemp, 5500);
    EXPECT_EQ(adjuster.userSelectColorMode, 2);
    EXPECT_EQ(adjuster.userFlagHueTurnBlock, 0);  // absent: 0, not the default
    // Reading keeps the first ten points: the last is 9 x 30 = 270, not the curve's end at 390.
    // This differs from setToneCurves, which saves the end point.
    EXPECT_EQ(records[1].pointCount, 10);
    EXPECT_EQ(records[1].points[9].x, 270);
    // The y of the tenth point, 9 x 20.
    EXPECT_EQ(records[1].range[3], 180);
    // A curve without tags is left with no points but still gets its type.
    EXPECT_EQ(records[0].pointCount, 0);
    EXPECT_EQ(records[0].curveType, 2);
}

// A preview that cannot be decoded costs only the preview; the version's settings, dates and key
// are kept.
TEST_F(RawVersionListTest, ImportsTheStoredVersionsAndKeepsOneWhosePreviewIsDamaged)
{
    std::vector<xpfixtures::FixtureVersion> versions = {fixtureVersion(10, "2020:01:01 00:00:00"),
                                                        fixtureVersion(20, "2021:01:01 00:00:00"),
                                                        fixtureVersion(30, "2022:01:01 00:00:00")};
    // These points are on the scale of 511 already and have to come back unchanged.
    versions[0].settings.curves[0].points = {{0, 0}, {255, 300}, {511, 511}};
    // The length stays the same, so the file's structure is sound and only the decoding fails.
    versions[1].jpeg.assign(versions[1].jpeg.size(), 0x5A);  // not a JPEG
    const XpString path = write("v.qm2", qm2(versions, 2));

    RawImageFile file;
    ASSERT_EQ(file.open(path, true), kEngineOk);
    RawVersionList* list = file.versions();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_FALSE(list->createdFromAsShot());
    EXPECT_EQ(list->currentKey(), 2);
    for (int32_t i = 0; i < 3; ++i) {
        const RawVersion& v = *list->at(i);
        EXPECT_EQ(v.key(), i);
        // Exposures of 10, 20 and 30 show that the stored order is kept and the settings are not
        // mixed up.
        EXPECT_EQ(v.getAdjuster().userExposure, 10 * (i + 1));
        EXPECT_EQ(v.getAdjuster().userTempAdjust, -7);
        EXPECT_EQ(v.getAdjuster().userColorTemp, 5200);
        EXPECT_EQ(v.getAdjuster().userGrayPointX0, 11);
        EXPECT_EQ(v.getAdjuster().userGrayPointY1, 44);
        EXPECT_EQ(v.file(), &file);
        EXPECT_EQ(v.secondDate().ToUtf8(), versions[size_t(i)].secondDate);
        if (i == 1) {
            EXPECT_EQ(v.preview(), nullptr);
        } else {
            ASSERT_NE(v.preview(), nullptr);
            EXPECT_EQ(v.preview()->GetWidth(), 800);
        }
    }
    const ToneCurveRecord& master = list->at(0)->curveRecord(0);
    ASSERT_EQ(master.pointCount, 3);
    EXPECT_EQ(master.points[1].y, 300);
    // Curve 3 is the luminance curve, made from record 0: the same exchange of places as in
    // storing.
    EXPECT_EQ(list->at(0)->getToneCurve(3).ControlPointCount(), 3);
}

// Version 0 takes the file's own date and the as-shot settings. Version 1 is a copy and is made
// current, so that editing leaves the first as it was.
TEST_F(RawVersionListTest, AFileWithoutVersionsGetsTheAsShotVersionAndACopy)
{
    xpfixtures::RawFileOptions o = qm2({}, 0);
    o.dateTime = "2019:08:07 06:05:04";
    const XpString path = write("n.qm2", o);
    RawImageFile file;
    ASSERT_EQ(file.open(path, true), kEngineOk);
    RawVersionList* list = file.versions();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(list->createdFromAsShot());
    EXPECT_EQ(list->currentKey(), 1);
    EXPECT_EQ(list->at(0)->firstDate(), u"2019:08:07 06:05:04");
    EXPECT_EQ(list->at(0)->secondDate(), u"2019:08:07 06:05:04");
    // The copy's date is not the file's. Its value is not known beforehand, so only the length of
    // a full date and time is checked.
    EXPECT_NE(list->at(1)->firstDate(), u"2019:08:07 06:05:04");
    EXPECT_EQ(list->at(1)->firstDate().GetLength(), 19);
    EXPECT_EQ(list->at(0)->getAdjuster().userExposure, file.adjuster()->userExposure);
    EXPECT_EQ(list->at(1)->getAdjuster().userSelectColorMode, file.adjuster()->userSelectColorMode);

    // Their previews are developed by the engine when they are stored.
    EXPECT_EQ(list->at(0)->preview(), nullptr);
    // This list belongs to an open file, so the missing previews can be developed during the
    // write. A list without a file is refused in the same position.
    ASSERT_EQ(list->writeToFile({}, 0, 100), 0);
    // A list with no image file behind it can show only what is in the stored block, so the
    // preview found here was really written.
    RawVersionList stored(nullptr, path);
    ASSERT_EQ(stored.importAll(nullptr, 0), 0);
    ASSERT_EQ(stored.count(), 2);
    EXPECT_EQ(stored.currentKey(), 1);
    ASSERT_NE(stored.at(1)->preview(), nullptr);
    EXPECT_EQ(stored.at(1)->preview()->GetWidth(), RawImageFile::kDefaultDisplayWidth);

    // Opened without versions: none are read.
    RawImageFile plain;
    ASSERT_EQ(plain.open(path, false), kEngineOk);
    EXPECT_EQ(plain.versions()->count(), 0);
}

// A mirror image is developed flipped, and so are the previews the engine
// renders: a stored version's preview, which lies as the samples are
// stored, is kept flipped like them, and flipped back when it is stored
// again. Other orientations keep it as it is.
TEST_F(RawVersionListTest, AMirrorImagesVersionPreviewsAreStoredAsItsSamples)
{
    // Red in the left half as stored, blue in the right.
    xpfixtures::JpegRecipe recipe;
    recipe.width = 800;
    recipe.height = 536;
    // Two flat halves with strong contrast, so that JPEG losses cannot turn one colour into the
    // other.
    recipe.pixel = [](int x, int, uint8_t rgb[3]) {
        rgb[0] = x < 400 ? 230 : 20;
        rgb[1] = 20;
        rgb[2] = x < 400 ? 20 : 230;
    };
    // Whether the left of a picture is red (and its right blue).
    const auto redOnTheLeft = [](const XpPixmapBgra& picture) {
        // The middle row, and columns well away from the border at 400, where compression may blur
        // the colours.
        const auto& left = picture.GetPixelRow(268)[100];
        const auto& right = picture.GetPixelRow(268)[700];
        // Exactly one of red and blue may be above 150, and the two sides have to differ. Without
        // these checks a grey or single-coloured picture could pass as an answer.
        EXPECT_NE(left.red > 150, left.blue > 150) << "neither red nor blue";
        EXPECT_NE(left.red > 150, right.red > 150) << "one colour on both sides";
        return left.red > 150;
    };
    for (const uint16_t orientation : {1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(orientation);
        // The four TIFF orientations that include a reflection; 1, 3, 6 and 8 are plain rotations.
        const bool mirrored = orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
        xpfixtures::FixtureVersion version = fixtureVersion(10, "2020:01:01 00:00:00");
        version.jpeg = xpfixtures::MakeJpeg(recipe);
        xpfixtures::RawFileOptions o = qm2({version}, 0);
        o.orientation = orientation;
        const XpString path = write("m" + std::to_string(orientation) + ".qm2", o);

        RawImageFile file;
        ASSERT_EQ(file.open(path, true), kEngineOk);
        ASSERT_EQ(file.mirrored(), mirrored);
        RawVersionList* list = file.versions();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 1);
        ASSERT_NE(list->at(0)->preview(), nullptr);
        // In memory a mirrored file's preview has red on the right, in line with what the engine
        // develops.
        EXPECT_EQ(redOnTheLeft(*list->at(0)->preview()), !mirrored) << "as developed";

        ASSERT_EQ(list->writeToFile({}, 0, 100), 0);
        // Reads the stored picture without going through the image file, so no flip on loading can
        // hide a wrong one on disk.
        RawVersionPreviewList stored(path, true, 0);
        const std::unique_ptr<XpPixmapBgra> written = stored.previewAt(0);
        ASSERT_NE(written, nullptr);
        // Red is on the left for all eight orientations. If the flip were missing on the way out,
        // each save would turn the preview over again.
        EXPECT_TRUE(redOnTheLeft(*written)) << "as stored";
    }
}

// With one version the entry's value leads straight to its IFD; with more it leads to an array of
// offsets. These offsets count from the start of the versions IFD, not from the start of the file.
TEST_F(RawVersionListTest, WritesOneVersionInlineAndSeveralThroughAnArray)
{
    for (const size_t n : {size_t(1), size_t(3)}) {
        SCOPED_TRACE(n);
        std::vector<xpfixtures::FixtureVersion> versions;
        for (size_t i = 0; i < n; ++i)
            versions.push_back(fixtureVersion(int32_t(i), "2020:01:01 00:00:00"));
        const XpString path = write("w" + std::to_string(n) + ".qm2", qm2(versions, 0));
        // The block is replaced where it stands, so the fixture's offset is still right after the
        // write.
        const uint32_t at = raw.layout.versionsIfd;

        RawVersionList list(nullptr, path);
        ASSERT_EQ(list.importAll(nullptr, 0), 0);
        XpToneCurve identity[4];  // master: (0, 0), (1, 1)
        list.at(0)->setToneCurves(identity);
        ASSERT_EQ(list.writeToFile({}, 0, 100), 0);
        // The new content goes to a copy beside the file first; after a successful write that copy
        // must be gone.
        EXPECT_FALSE(std::filesystem::exists(path.ToUtf8() + ".saving"));

        const std::vector<uint8_t> b = readAll(path);
        uint32_t count = 0, value = 0;
        ASSERT_TRUE(entryOf(b, at, 0xD001, count, value));
        EXPECT_EQ(count, n);
        uint64_t first = at + value;
        if (n > 1) {
            // The array follows the IFD's count of 2 bytes, two entries of 12 and the closing
            // offset of 4, at 30.
            EXPECT_EQ(value, 2u + 2 * 12 + 4);  // the array right behind the IFD
            first = at + get32(b, at + value);
            // Equal distances between the offsets: each version takes up the same room in the
            // block.
            EXPECT_EQ(get32(b, at + value + 4) - get32(b, at + value), get32(b, at + value + 8) - get32(b, at + value + 4));
        }
        ASSERT_TRUE(entryOf(b, first, 0x9000, count, value));
        EXPECT_EQ(count, 2u);
        // Two 16-bit values fit into the value field itself: 0 in the low half and 511 in the high
        // half. Tag 0x9000 holds the luminance curve's x values and 0x9004 its y values.
        EXPECT_EQ(value, 511u << 16);
        ASSERT_TRUE(entryOf(b, first, 0x9004, count, value));
        EXPECT_EQ(value, 511u << 16);
        ASSERT_TRUE(entryOf(b, first, 0x8018, count, value));
        // The exposure of the first version, which the loop above set to 0.
        EXPECT_EQ(value, 0u);

        // What was written reads back.
        RawVersionList again(nullptr, path);
        ASSERT_EQ(again.importAll(nullptr, 0), 0);
        ASSERT_EQ(again.count(), int32_t(n));
        EXPECT_EQ(again.at(int32_t(n) - 1)->getAdjuster().userExposure, int32_t(n) - 1);
        EXPECT_EQ(again.at(0)->firstDate(), u"2020:01:01 00:00:00");
        ASSERT_NE(again.at(0)->preview(), nullptr);
        EXPECT_EQ(again.at(0)->preview()->GetWidth(), 800);
    }
}

TEST_F(RawVersionListTest, AStaleCurrentKeyIsStoredAsNoneAndReadBackAsZero)
{
    const XpString path =
        write("s.qm2", qm2({fixtureVersion(1, "2020:01:01 00:00:00"), fixtureVersion(2, "2020:01:01 00:00:00"),
                            fixtureVersion(3, "2020:01:01 00:00:00")},
                           2));
    RawVersionList list(nullptr, path);
    ASSERT_EQ(list.importAll(nullptr, 0), 0);
    ASSERT_EQ(list.currentKey(), 2);
    // The current version cannot be removed, so another has to become current before key 2 can go.
    ASSERT_EQ(list.setCurrentKey(1), 0);
    ASSERT_EQ(list.removeByKey(2), 0);
    // This form of add returns the new version's position, 2 behind keys 0 and 1, and not a result
    // code. The preview is given because a list without a file could not make one for the write.
    ASSERT_EQ(list.add(std::make_unique<RawVersion>(7, nullptr, pixmap(800, 600))), 2);
    ASSERT_EQ(list.setCurrentKey(7), 0);
    // setKey changes the version without telling the list, which goes on holding 7 as the current
    // key.
    list.at(2)->setKey(8);  // the current key is now held by nobody
    ASSERT_EQ(list.writeToFile({}, 0, 100), 0);

    uint32_t count = 0, value = 0;
    ASSERT_TRUE(entryOf(readAll(path), raw.layout.versionsIfd, 0xD000, count, value));
    // -1 as an unsigned 32-bit number, the mark for no current version; reading turns it into 0.
    EXPECT_EQ(value, 0xFFFFFFFFu);
    RawVersionList again(nullptr, path);
    ASSERT_EQ(again.importAll(nullptr, 0), 0);
    EXPECT_EQ(again.storedCurrentKey(), 0);
    EXPECT_EQ(again.count(), 3);
}

// Covers a failed write, a cancelled one, the first success and a second write with a longer
// block.
TEST_F(RawVersionListTest, TheFirstWriteAppendsAtTheEvenEndAndLinksTheBlock)
{
    xpfixtures::RawFileOptions o = qm2({}, 0);
    const XpString path = write("a.qm2", o);
    const std::vector<uint8_t> before = raw.bytes;
    // The position in the file of the link entry's value field. The entry's count is 4 bytes
    // before it and its tag 8 bytes before.
    const uint32_t link = raw.layout.ValueField(raw.layout.privateIfd, 0x7241);

    RawVersionList list(nullptr, path);
    ASSERT_EQ(list.importAll(nullptr, 0), 0);
    ASSERT_EQ(list.count(), 2);
    // Without a preview that can be made nothing is written.
    EXPECT_EQ(list.writeToFile({}, 0, 100), 4);
    EXPECT_EQ(readAll(path), before);
    for (int32_t i = 0; i < 2; ++i)
        list.at(i)->setPreview(pixmap(800, 600));
    // A cancel writes nothing either.
    int32_t calls = 0;
    // The progress function cancels by returning true, here on its first call.
    EXPECT_EQ(list.writeToFile([&calls](int32_t) { return ++calls == 1; }, 0, 100), kEngineAborted);
    EXPECT_EQ(readAll(path), before);

    std::vector<int32_t> figures;
    ASSERT_EQ(list.writeToFile([&figures](int32_t f) { figures.push_back(f); return false; }, 10, 30), 0);
    // The range from 10 to 30 is shared between two versions: 10 + 20 / 2 = 20 after the first and
    // 30 after the second.
    EXPECT_EQ(figures, (std::vector<int32_t>{20, 30}));
    const std::vector<uint8_t> once = readAll(path);
    // Rounds the old length up to an even offset, so 1001 would become 1002 and 1000 would stay.
    const uint64_t p = (before.size() + 1) & ~size_t(1);
    EXPECT_EQ(get32(once, link), p);
    EXPECT_EQ(get32(once, link - 4), 1u);
    // Everything ahead of the entry's count has to be the old file byte for byte; count and value
    // are the fields checked just above.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + link - 4, once.begin()));

    RawVersionList again(nullptr, path);
    ASSERT_EQ(again.importAll(nullptr, 0), 0);
    EXPECT_EQ(again.count(), 2);
    EXPECT_FALSE(again.createdFromAsShot());
    EXPECT_EQ(again.currentKey(), 1);
    // A third version makes the block longer than the one it replaces.
    ASSERT_EQ(again.duplicate(1, true), 0);
    ASSERT_EQ(again.writeToFile({}, 0, 100), 0);
    const std::vector<uint8_t> twice = readAll(path);
    EXPECT_EQ(get32(twice, link), p);  // the block is replaced where it stood
    RawVersionList third(nullptr, path);
    ASSERT_EQ(third.importAll(nullptr, 0), 0);
    EXPECT_EQ(third.count(), 3);
}

TEST_F(RawVersionListTest, APrivateIfdWithoutTheLinkEntryGetsOneAndFilesThatCannotBeReadAreRefused)
{
    // As cameras write their files: the private data IFD has no 29249
    // entry. The written file leads from IFD0 to a copy of that IFD with the
    // entry, behind the old end; nothing before the end moves but IFD0's
    // offset of it.
    write("a.qm2", qm2({}, 0));
    std::vector<uint8_t> bytes = raw.bytes;
    // The offset is taken from the layout of the file just written, which the patched bytes still
    // share.
    const uint32_t link = raw.layout.ValueField(raw.layout.privateIfd, 0x7241);
    bytes[link - 8] = 0x42;  // the entry becomes tag 0x7242
    const XpString path = temp.WriteBytes("b.qm2", bytes);
    RawVersionList list(nullptr, path);
    ASSERT_EQ(list.importAll(nullptr, 0), 0);
    for (int32_t i = 0; i < list.count(); ++i)
        list.at(i)->setPreview(pixmap(800, 600));
    const int32_t count = list.count();
    ASSERT_EQ(list.writeToFile({}, 0, 100), 0);
    const std::vector<uint8_t> written = readAll(path);
    ASSERT_GT(written.size(), bytes.size());
    // Tag 50740 in IFD0 holds the offset of the private data IFD, the one old field that has to
    // change.
    const uint32_t privateField = raw.layout.ValueField(raw.layout.ifd0, 50740);
    const uint32_t relocated = get32(written, privateField);
    // The copy of the IFD starts at or behind the old end, so it cannot overlap anything that was
    // there.
    EXPECT_GE(relocated, bytes.size());
    std::vector<uint8_t> before(written.begin(), written.begin() + std::ptrdiff_t(bytes.size()));
    // Puts the old offset back into the four changed bytes; after that the whole old part can be
    // compared in one step.
    for (int32_t k = 0; k < 4; ++k)
        before[privateField + uint32_t(k)] = bytes[privateField + uint32_t(k)];
    EXPECT_EQ(before, bytes);
    RawVersionList again(nullptr, path);
    ASSERT_EQ(again.importAll(nullptr, 0), 0);
    EXPECT_EQ(again.count(), count);
    EXPECT_FALSE(again.createdFromAsShot());
    // Written again, the block is replaced where it stands.
    ASSERT_EQ(again.writeToFile({}, 0, 100), 0);
    // The relocated IFD has the entry now, so a second write adds no further copy and the file
    // does not grow.
    EXPECT_EQ(readAll(path).size(), written.size());

    RawVersionList missing(nullptr, temp.Path("none.qm2"));
    // A missing file gives 5 and a file that is not a TIFF gives 6, so callers can tell the two
    // apart.
    EXPECT_EQ(missing.importAll(nullptr, 0), 5);
    const XpString text = temp.WriteBytes("t.qm2", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f'});
    RawVersionList garbage(nullptr, text);
    EXPECT_EQ(garbage.importAll(nullptr, 0), 6);
}

TEST_F(RawVersionListTest, CopiesFromAnotherListKeepTheirDates)
{
    RawVersionList source;
    const XpToneCurve curves[4];
    source.add(UserAdjuster(), curves, XpDateTime(2020, 1, 2, 3, 4, 5), XpDateTime(2021, 1, 2, 3, 4, 5));
    source.add(UserAdjuster(), curves, XpDateTime(2022, 1, 2, 3, 4, 5), XpDateTime(2023, 1, 2, 3, 4, 5));
    source.at(1)->setPreview(pixmap(800, 600));
    RawVersionList list;
    // Importing from another list takes settings and dates but no previews, and makes version 1
    // current.
    ASSERT_EQ(list.importAll(&source, 1), 0);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(1)->secondDate(), u"2023:01:02 03:04:05");
    EXPECT_EQ(list.currentKey(), 1);
    EXPECT_EQ(list.at(1)->preview(), nullptr);
    ASSERT_EQ(list.copyFrom(source, 1), 0);
    ASSERT_NE(list.at(2)->preview(), nullptr);
    // copyFrom does bring the preview, as a bitmap of its own, so neither list depends on the
    // other's lifetime.
    EXPECT_NE(list.at(2)->preview(), source.at(1)->preview());
    EXPECT_EQ(list.at(2)->secondDate(), u"2023:01:02 03:04:05");
    // The source has no version at position 5, which gives the same 2 as other versions that are
    // not there.
    EXPECT_EQ(list.copyFrom(source, 5), 2);
}

} // namespace raw_version_list_test
