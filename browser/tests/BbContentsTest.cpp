/*
 * Checks the record kept for each picture, the key that places it, the texts made from its
 * properties, and the keeper that holds its pixmaps. Facts reach a record through setters, from a
 * file's tags or by copying another record, and are read back as values, property objects or
 * captions. Pixmaps do not stay in the record: it passes them to the shared keeper and asks for
 * them again, so a picture and its state can vanish when the keeper drops it. The last test writes
 * and reads one record from two threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BfTestTags.h"
#include "BrowserTestStrings.h"
#include "base/XpDateTime.h"
#include "browser/BbContents.h"
#include "browser/BbContentsFlat.h"
#include "browser/BbContentsToString.h"
#include "browser/BbPixmapKeeper.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpPixmap.h"

namespace bb_contents_test {

using namespace browser;

namespace {

// Each call allocates a separate 2 by 2 pixmap, so a test can tell by pointer which one it gets
// back.
XpSharedPtr<XpPixmapBase> pixmap()
{
    XpSharedPtr<XpPixmapBase> made(new XpPixmapRgb8());
    made->Allocate(2, 2);
    return made;
}

// The path is given as the name too, and there is no parent. That is why getName returns a whole
// path in these tests.
XpSharedPtr<BbContents> record(const XpString& path)
{
    return XpSharedPtr<BbContents>(new BbContents(path, XpSharedPtr<BbContents>(), path));
}

} // namespace

TEST(BbContents, NewRecordKnowsNothingYet)
{
    const XpSharedPtr<BbContents> contents = record(u"/photos/a.jpg");
    EXPECT_EQ(contents->getId(), -1);
    // Unknown values differ by field: the rating uses -3 and most numbers -1. The exposure bias
    // uses 0.0, as a negative bias is a real setting.
    EXPECT_EQ(contents->getRating(), -3);
    EXPECT_EQ(contents->getIsoSpeed(), -1);
    EXPECT_EQ(contents->getFlash(), -1);
    EXPECT_EQ(contents->getFNumber(), -1.0);
    EXPECT_EQ(contents->getFocalLength(), -1.0);
    EXPECT_EQ(contents->getMaxAperture(), -1.0);
    EXPECT_EQ(contents->getExposureBias(), 0.0);
    EXPECT_EQ(contents->getExposureTime(), -1.0);
    EXPECT_TRUE(contents->getFNumberText().IsEmpty());
    EXPECT_TRUE(contents->getExposureTimeText().IsEmpty());
    int32_t width = 7;
    // An unknown size returns false and leaves the output as it was, hence the 7. Either pointer
    // may be null.
    EXPECT_FALSE(contents->getImageSize(&width, nullptr));
    EXPECT_EQ(width, 7);
    EXPECT_FALSE(contents->getThumbnail(0));
    EXPECT_EQ(contents->getVersionState(0), 0);
    EXPECT_EQ(contents->getVersionCount(), -1);
    EXPECT_FALSE(contents->getGeoPosition().IsValid());
    EXPECT_EQ(contents->getPath(), XpString(u"/photos/a.jpg"));
    EXPECT_EQ(contents->getDisplayName(), XpString(u"a.jpg"));
    EXPECT_EQ(contents->getLocation(), BbContentsKey(XpString(u"/photos/a.jpg")));
    // A plain record takes no children, and getChildren gives null instead of an empty list.
    EXPECT_EQ(contents->addChild(contents), BB_E_NOT_SUPPORTED);
    EXPECT_EQ(contents->removeChild(contents), BB_E_NOT_SUPPORTED);
    EXPECT_FALSE(contents->getChildren());
    // Being held by a shared pointer does not by itself give the record a reference to itself.
    EXPECT_FALSE(contents->getSelf());

    contents->setVersionCount(40);
    // The count is cut to 32, so the valid version indexes run from 0 to 31.
    EXPECT_EQ(contents->getVersionCount(), 32);
    EXPECT_TRUE(contents->hasVersionEntries());
    contents->setThumbnail(pixmap(), 31);   // the last entry exists
    contents->setVersionState(1, 31);
    // The state was set to 1 but reads 0, because a state counts only while its thumbnail can be
    // found, and without a keeper the pixmap was not stored.
    EXPECT_EQ(contents->getVersionState(31), 0);   // nobody keeps the pixmap
}

TEST(BbContentsKey, OrderAndHash)
{
    const BbContentsKey a(XpString(u"a"));
    const BbContentsKey b(XpString(u"b"));
    // The number of paths is compared before their text: this key sorts after "b" although "0"
    // comes before "b".
    const BbContentsKey zz(std::vector<XpString>{u"0", u"0"});
    EXPECT_EQ(a.append(u"b").compare(a), 1);
    EXPECT_EQ(zz.compare(b), 1);
    EXPECT_EQ(b.compare(zz), -1);
    EXPECT_EQ(b.compare(a), 1);
    EXPECT_EQ(a.compare(b), -1);
    EXPECT_EQ(a.compare(BbContentsKey(XpString(u"a"))), 0);
    EXPECT_EQ(BbContentsKey(XpString(u"A")).compare(a), -1);   // case counts
    // The units of "A" and "B" are 65 and 66, together 131. The expected 3 is that less 128, so
    // the sum is not returned whole.
    EXPECT_EQ(BbContentsKey(std::vector<XpString>{u"A", u"B"}).hash(), 3u);
    EXPECT_EQ(BbContentsKey().hash(), 0u);
    EXPECT_EQ(a.concat(b), BbContentsKey(std::vector<XpString>{u"a", u"b"}));

    // A child's key is its parent's key and its name.
    const XpSharedPtr<BbContents> parent(new BbContents(u"folder", XpSharedPtr<BbContents>()));
    BbContents child(u"x.jpg", parent);
    EXPECT_EQ(child.getLocation(), BbContentsKey(std::vector<XpString>{u"folder", u"x.jpg"}));
    // The location follows the current name, so a key taken before a rename no longer matches the
    // record.
    child.setName(u"y.jpg");
    EXPECT_EQ(child.getLocation(), BbContentsKey(std::vector<XpString>{u"folder", u"y.jpg"}));
}

// A large folder of camera names spreads over the table: the sum of units
// the key's own hash gives puts them on a few dozen values.
TEST(BbContentsKey, TableHashSpreadsCameraNames)
{
    std::unordered_map<BbContentsKey, int, BbContentsKeyHash> table;
    std::unordered_set<uint32_t> sums;
    for (int i = 0; i < 10000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/photos/IMG_%04d.JPG", i);
        const BbContentsKey key(XpString::FromUtf8(name));
        table.emplace(key, i);
        // The names differ only in four digits, whose sum runs from 0 to 36, so 10000 names share
        // at most 37 sums.
        sums.insert(key.hash());
    }
    EXPECT_LT(sums.size(), 100u);
    size_t largest = 0;
    for (size_t bucket = 0; bucket < table.bucket_count(); ++bucket)
        largest = std::max(largest, table.bucket_size(bucket));
    // With 37 hash values some bucket would hold at least 271 of the 10000 keys. The limit of 10
    // therefore fails if the table goes back to the key's own hash.
    EXPECT_LE(largest, 10u);
    // Paths are kept apart.
    const BbContentsKeyHash hash;
    // Both keys have the same letters in the same order and differ only in where one path ends, so
    // the boundary has to go into the hash.
    EXPECT_NE(hash(BbContentsKey(std::vector<XpString>{u"ab", u"c"})),
              hash(BbContentsKey(std::vector<XpString>{u"a", u"bc"})));
}

// A key keeps its first path in itself and further paths apart: every way
// of making a key of several paths reads the same, a key without paths is not
// a key of one empty path, and a copy owns its own attributes.
TEST(BbContentsKey, PathsAndAttributesOfCopies)
{
    const BbContentsKey three(std::vector<XpString>{u"c", u"f", u"x.jpg"});
    // Mixes append and concat, with a key of two paths on the right, so that the further paths of
    // both sides have to be joined in order.
    const BbContentsKey built = BbContentsKey().append(u"c").concat(BbContentsKey(XpString(u"f")).append(u"x.jpg"));
    EXPECT_EQ(built, three);
    EXPECT_EQ(built.getPathCount(), 3u);
    EXPECT_EQ(built.getPathAt(1), XpString(u"f"));
    EXPECT_EQ(built.getLastPath(), XpString(u"x.jpg"));
    // An index past the end gives an empty string, so getPathCount is what tells a missing path
    // from an empty one.
    EXPECT_TRUE(built.getPathAt(3).IsEmpty());
    EXPECT_EQ(BbContentsKeyHash()(built), BbContentsKeyHash()(three));
    EXPECT_EQ(BbContentsKey(std::vector<XpString>{}), BbContentsKey());
    EXPECT_NE(BbContentsKey(XpString()), BbContentsKey());
    EXPECT_TRUE(BbContentsKey().getLastPath().IsEmpty());

    BbContentsKey key(XpString(u"/a.jpg"));
    // The const form reads the attributes of a key that has none. The form used on the next line
    // gives a map that can be written to.
    EXPECT_TRUE(std::as_const(key).attributes().empty());
    key.attributes()[u"kind"] = u"raw";
    BbContentsKey copy(key);
    BbContentsKey assigned;
    assigned = key;
    // Changed after both copies were made: if they shared the map, they would now read "jpeg" as
    // well.
    key.attributes()[u"kind"] = u"jpeg";
    EXPECT_EQ(copy.attributes().at(u"kind"), XpString(u"raw"));
    EXPECT_EQ(assigned.attributes().at(u"kind"), XpString(u"raw"));
    EXPECT_EQ(copy, key);   // attributes take no part in the order
    const BbContentsKey moved(std::move(copy));
    EXPECT_EQ(moved.attributes().at(u"kind"), XpString(u"raw"));
}

TEST(BbContents, PropertiesAndTags)
{
    browsertest::ShippedStringsApplication application;
    ASSERT_EQ(application.loaded, XP_OK);
    const XpSharedPtr<BbContents> contents = record(u"/photos/b.jpg");

    XpSharedPtr<BbPropertyBase> size = contents->getProperty(bbPropertyImageSize);
    // An unknown size still gives a property object, with 0 and an empty text, so the caller needs
    // no null check here. An id nobody has set, such as 0x9004 below, does give null.
    EXPECT_EQ(size->toInt64(), 0);
    EXPECT_TRUE(size->toString().IsEmpty());
    contents->setImageSize(3000, 2000);
    size = contents->getProperty(bbPropertyImageSize);
    // As a number the size is the pixel count, 3000 x 2000 = 6000000.
    EXPECT_EQ(size->toInt64(), 6000000);
    EXPECT_EQ(size->toString(), XpString(u"3000 x 2000"));

    struct FlashCase {
        int32_t flash;
        const char16_t* text;
    };
    // Bit 0 of the flash value says whether it fired: it is clear in 16 and set in 1. The value -1
    // has that bit set too, so unknown must be tested first.
    for (const FlashCase& c : {FlashCase{16, u"Flash not used"}, FlashCase{1, u"Flash used"}, FlashCase{-1, u""}}) {
        contents->setFlash(c.flash);
        EXPECT_EQ(contents->getProperty(bbPropertyFlash)->toString(), XpString(c.text)) << c.flash;
    }
    EXPECT_FALSE(contents->getProperty(0x9004));
    contents->setProperty(0x9004, XpSharedPtr<BbPropertyBase>(new BbPropertyString(u" -42 apples")));
    // A string property converts as far as the text is a number: the leading space is skipped and
    // the reading stops at " apples".
    EXPECT_EQ(contents->getProperty(0x9004)->toInt32(), -42);
    EXPECT_TRUE(contents->hasProperty(0x9004));

    BfTestTags tags;
    tags.ifd0().SetAscii(271, "Vize");
    tags.ifd0().SetAscii(272, "VK-10");
    tags.exif().SetAscii(36867, "2007:05:03 10:20:30");
    // A rational with a zero denominator, which must not be divided.
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), 33434, 1)[0] = {1, 0};
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), 33437, 1)[0] = {56, 10};
    BfTestTags::add<XpTiffTagTypeRational>(tags.exif(), 37386, 1)[0] = {50, 1};
    BfTestTags::add<XpTiffTagTypeShort>(tags.exif(), 34855, 1)[0] = 400;
    BfTestTags::add<XpTiffTagTypeShort>(tags.exif(), 37385, 1)[0] = 0x19;
    BfTestTags::add<XpTiffTagTypeShort>(tags.exif(), 41994, 1)[0] = 2;
    BfTestTags::add<XpTiffTagTypeLong>(tags.makerNote(), 0xB021, 1)[0] = 7;
    // Set before the tags are read, so that the checks below can tell a value replaced by unknown
    // from one left at 1/60.
    contents->setExposureTime(1, 60);
    // Dated by its file until its tags tell when it was taken.
    contents->setDateTimeOriginalOfFile(XpDateTime(int64_t(1600000000)));
    EXPECT_TRUE(contents->isDateTimeOriginalOfFile());
    contents->setTags(tags.manager());
    // The capture date in tag 36867 takes the place of the file's date and clears the mark with
    // it.
    EXPECT_FALSE(contents->isDateTimeOriginalOfFile());

    int32_t numerator = 0;
    int32_t denominator = 0;
    contents->getExposureFraction(&numerator, &denominator);
    EXPECT_EQ(numerator, -1);   // a zero denominator reads as unknown
    EXPECT_EQ(denominator, -1);
    EXPECT_TRUE(contents->getExposureTimeText().IsEmpty());
    EXPECT_EQ(contents->getCameraMake(), XpString(u"Vize"));
    EXPECT_EQ(contents->getCameraModel(), XpString(u"VK-10"));
    XpDateTime shot;
    // The expected time is parsed from the same text, so the comparison does not depend on the
    // time zone of the machine.
    ASSERT_TRUE(shot.Parse(u"2007:05:03 10:20:30"));
    EXPECT_EQ(contents->getDateTimeOriginal().ToTime64(), shot.ToTime64());
    // 56/10 is shown with one decimal, as F5.6, and 50/1 as 50.0 mm.
    EXPECT_EQ(contents->getFNumberText(), XpString(u"F5.6"));
    EXPECT_EQ(contents->getFocalLengthText(), XpString(u"50.0 mm"));
    EXPECT_EQ(contents->getIsoSpeed(), 400);
    EXPECT_EQ(contents->getFlash(), 0x19);
    EXPECT_EQ(contents->getSharpness(), 2);
    EXPECT_EQ(contents->getMakerValueB021(), 7);
    EXPECT_EQ(contents->getMeteringMode(), -1);   // not in the file: unchanged

    contents->setExposureTime(1, 250);
    EXPECT_EQ(contents->getExposureTimeText(), XpString(u"1/250 sec."));
    const XpSharedPtr<BbPropertyBase> exposure = contents->getProperty(bbPropertyExposureTime);
    ASSERT_TRUE(exposure->toFraction(&numerator, &denominator));
    EXPECT_EQ(numerator, 1);
    EXPECT_EQ(denominator, 250);
    // The fraction is kept as given and divided only on request: 1/250 = 0.004.
    EXPECT_DOUBLE_EQ(exposure->toDouble(), 0.004);
}

TEST(BbContents, CopyFromTakesTheFactsNotTheIdentity)
{
    const XpSharedPtr<BbContents> source = record(u"/a/source.qm2");
    source->setId(4);
    source->setRating(3);
    source->setImageSize(640, 480);
    source->setCameraModel(u"QRX");
    source->setVersionCount(3);
    source->setSmallThumbnail(true);
    source->setGeoPosition({35.0, 139.0});
    const XpSharedPtr<BbContents> target = record(u"/a/target.qm2");
    // The target gets its own id first, so a copied id would show up as 4.
    target->setId(9);
    target->copyFrom(*source);
    EXPECT_EQ(target->getId(), 9);
    EXPECT_EQ(target->getName(), XpString(u"/a/target.qm2"));
    // The path is copied although the name is not, so after a copy the two can point to different
    // files.
    EXPECT_EQ(target->getPath(), XpString(u"/a/source.qm2"));
    EXPECT_EQ(target->getRating(), 3);
    EXPECT_EQ(target->getCameraModel(), XpString(u"QRX"));
    EXPECT_EQ(target->getVersionCount(), 3);
    // The count comes across without the entries behind it, and the small thumbnail mark stays
    // behind too: they describe pictures, which are not copied.
    EXPECT_FALSE(target->hasVersionEntries());
    EXPECT_FALSE(target->isSmallThumbnail());
    EXPECT_EQ(target->getGeoPosition(), (XpGeoPosition{35.0, 139.0}));
}

TEST(BbContents, FileTypeTexts)
{
    xpfixtures::XpTempDir temp;
    // The entry's key is the file type code in decimal: 536871168 is 0x20000100, the code looked
    // up further down.
    temp.Write("types.xml",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><plist version=\"1.0\"><dict>"
               "<key>FileType</key><dict><key>536871168</key><string>Movie</string></dict>"
               "</dict></plist>");
    browser::XfApplication application;
    ASSERT_EQ(application.loadStrings({temp.Path("types.xml"), browsertest::shippedTables()[0]}), XP_OK);
    EXPECT_EQ(BbContentsPropertyHelper::fileTypeText(0x10000101, u"/a/b.jpg"), XpString(u"JPEG image"));
    EXPECT_EQ(BbContentsPropertyHelper::fileTypeText(0x10010402, u"/a/b.qm2"), XpString(u"QM2 RAW image"));
    // A code with no text of its own falls back to the extension of the path, here "avi", followed
    // by "file".
    EXPECT_EQ(BbContentsPropertyHelper::fileTypeText(0x10000500, u"/a/clip.avi"), XpString(u"avi file"));
    // Bit 29 with a "FileType" entry for the code.
    EXPECT_EQ(BbContentsPropertyHelper::fileTypeText(0x20000100, u"/a/clip.avi"), XpString(u"Movie file"));
    // Bit 29 is set here as well, but the table has no entry for this code, so the extension is
    // used again.
    EXPECT_EQ(BbContentsPropertyHelper::fileTypeText(0x20000200, u"/a/clip.avi"), XpString(u"avi file"));

    const XpSharedPtr<BbContents> contents = record(u"/a/clip.avi");
    contents->setFileTypeAt(0x10000500, 0);
    EXPECT_EQ(BbContentsPropertyHelper::propertyText(*contents, bbPropertyFileType), XpString(u"avi file"));
    EXPECT_EQ(BbContentsPropertyHelper::propertyText(*contents, bbPropertyDisplayName), XpString(u"clip.avi"));
    // An unknown property id gives an empty text and not an error.
    EXPECT_TRUE(BbContentsPropertyHelper::propertyText(*contents, 0x12345).IsEmpty());
}

// A FLOAT or DOUBLE tag holding a NaN or an infinity counts as missing.
TEST(BbContents, TagsThatAreNotFiniteReadAsMissing)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    BfTestTags tags;
    // These integer fields are stored as floating point on purpose. Converting a NaN or an
    // infinity to an integer is undefined in C++, so the value has to be tested before the cast.
    BfTestTags::add<XpTiffTagTypeDouble>(tags.exif(), 34855, 1)[0] = nan;    // ISO speed
    BfTestTags::add<XpTiffTagTypeFloat>(tags.exif(), 37385, 1)[0] = static_cast<float>(inf);   // flash
    BfTestTags::add<XpTiffTagTypeDouble>(tags.exif(), 40961, 1)[0] = -inf;   // colour space
    BfTestTags::add<XpTiffTagTypeDouble>(tags.exif(), 33437, 1)[0] = nan;    // F-number
    BfTestTags::add<XpTiffTagTypeDouble>(tags.exif(), 37386, 1)[0] = inf;    // focal length
    BfTestTags::add<XpTiffTagTypeDouble>(tags.exif(), 37380, 1)[0] = nan;    // exposure bias
    BfTestTags::add<XpTiffTagTypeFloat>(tags.exif(), 37383, 1)[0] = std::numeric_limits<float>::quiet_NaN();
    BfTestTags::add<XpTiffTagTypeDouble>(tags.makerNote(), 0xB029, 1)[0] = nan;
    // A finite one beside them is read, a huge one clamped.
    BfTestTags::add<XpTiffTagTypeDouble>(tags.exif(), 34850, 1)[0] = 3.7;
    BfTestTags::add<XpTiffTagTypeDouble>(tags.exif(), 41990, 1)[0] = 1e300;

    const XpSharedPtr<BbContents> contents = record(u"/photos/nan.tif");
    contents->setTags(tags.manager());
    EXPECT_EQ(contents->getIsoSpeed(), -1);
    EXPECT_EQ(contents->getFlash(), -1);
    EXPECT_EQ(contents->getColorSpace(), -1);
    EXPECT_EQ(contents->getFNumber(), -1.0);
    EXPECT_EQ(contents->getFocalLength(), -1.0);
    // Missing means the value of a new record, which is 0.0 for the bias and not -1.
    EXPECT_EQ(contents->getExposureBias(), 0.0);
    EXPECT_EQ(contents->getMeteringMode(), -1);
    EXPECT_EQ(contents->getMakerValueB029(), -1);
    // 3.7 loses its fraction and is not rounded to 4.
    EXPECT_EQ(contents->getExposureProgram(), 3);
    // 1e300 is finite but far beyond 32 bits, so it ends at the largest value instead of counting
    // as missing.
    EXPECT_EQ(contents->getSceneCaptureType(), INT32_MAX);
}

// Pictures are kept per record, whatever its id: records without one, ids
// read back twice from a workspace and a renumbering keep every thumbnail.
TEST(BbContents, ThumbnailsStayKeptThroughIdChanges)
{
    const XpSharedPtr<BbPixmapKeeper> keeper(new BbPixmapKeeper(536870912));
    BbContentsFlat table;
    std::vector<XpSharedPtr<BbContents>> records;
    std::vector<XpSharedPtr<XpPixmapBase>> shown;
    for (int i = 0; i < 4; ++i) {
        const XpString path = XpString::FromUtf8("/a/" + std::to_string(i) + ".jpg");
        const XpSharedPtr<BbContents> contents = record(path);
        contents->setPixmapKeeper(keeper);
        contents->setVersionCount(1);
        // Makes version 0 the current one, which is what the index -1 stands for in the calls
        // below.
        contents->setCurrentVersion(0);
        if (i >= 2)
            contents->setId(7);   // the same id twice
        contents->setThumbnail(pixmap(), -1);
        contents->setLargeImage(pixmap());
        ASSERT_TRUE(table.add(contents, nullptr));
        records.push_back(contents);
    }
    EXPECT_EQ(records[0]->getId(), -1);
    // The four records have just two ids between them, -1 and 7. Entries kept by id would
    // overwrite each other and leave two.
    EXPECT_EQ(keeper->thumbnailCount(), 4u);
    EXPECT_EQ(keeper->largeImageCount(), 4u);
    for (const auto& contents : records)
        EXPECT_TRUE(contents->getThumbnail(-1)) << contents->getPath().ToUtf8();

    table.renumber();
    // The shared id 7 is now split. The pictures are still found afterwards because their keys do
    // not depend on the id.
    EXPECT_NE(records[2]->getId(), records[3]->getId());
    for (const auto& contents : records) {
        EXPECT_TRUE(contents->getThumbnail(-1)) << contents->getPath().ToUtf8();
        EXPECT_TRUE(contents->getLargeImage()) << contents->getPath().ToUtf8();
    }
    EXPECT_EQ(keeper->thumbnailCount(), 4u);
    // Replacing a record's picture replaces its entry.
    records[1]->setThumbnail(pixmap(), -1);
    // Still four: the new pixmap took the place of the old one under the same key and did not
    // leave it behind.
    EXPECT_EQ(keeper->thumbnailCount(), 4u);
}

// A thumbnail read for a record whose information was never read is kept.
TEST(BbContents, ThumbnailOfAFreshRecordIsKept)
{
    const XpSharedPtr<BbPixmapKeeper> keeper(new BbPixmapKeeper(536870912));
    const XpSharedPtr<BbContents> contents = record(u"/photos/fresh.jpg");
    contents->setPixmapKeeper(keeper);
    // Neither a version count nor a current version has been set, so setThumbnail has to make the
    // entry itself or the picture would be lost.
    ASSERT_FALSE(contents->hasVersionEntries());
    const XpSharedPtr<XpPixmapBase> picture = pixmap();
    contents->setThumbnail(picture, -1);
    contents->setVersionState(bbVersionRead, -1);
    EXPECT_EQ(contents->getThumbnail(-1), picture);
    EXPECT_EQ(contents->getVersionState(-1), bbVersionRead);
    EXPECT_EQ(keeper->thumbnailCount(), 1u);
    // Clearing a fresh record's picture makes no entries.
    const XpSharedPtr<BbContents> other = record(u"/photos/other.jpg");
    // A null pixmap means clearing. It must not create entries, or the record would look as if its
    // versions were known.
    other->setThumbnail(XpSharedPtr<XpPixmapBase>(), -1);
    EXPECT_FALSE(other->hasVersionEntries());
}

TEST(BbContents, ThumbnailsLiveInTheKeeper)
{
    const XpSharedPtr<BbPixmapKeeper> keeper(new BbPixmapKeeper(536870912));
    const XpSharedPtr<BbContents> first = record(u"/a/1.jpg");
    const XpSharedPtr<BbContents> second = record(u"/a/2.jpg");
    for (const auto& contents : {first, second}) {
        contents->setPixmapKeeper(keeper);
        contents->setVersionCount(1);
        contents->setCurrentVersion(0);
    }
    first->setId(1);
    second->setId(2);
    first->setThumbnail(pixmap(), -1);
    // The state is set after the thumbnail, since it reads as unknown while there is no picture to
    // go with it.
    first->setVersionState(bbVersionRead, -1);
    second->setThumbnail(pixmap(), 0);
    second->setVersionState(bbVersionRead, 0);
    // The keeper's list runs from the least to the most recently used, and the second thumbnail
    // was stored last.
    EXPECT_EQ(keeper->thumbnailKeys().back(), BbPixmapKeeper::thumbnailKey(second->getPictureKey(), 0));

    // Reading the first moves it to the back of the keeper's list.
    EXPECT_TRUE(first->getThumbnail(0));
    // Merely reading a thumbnail counts as use, so getThumbnail changes the shared keeper and not
    // just the caller's pointer.
    EXPECT_EQ(keeper->thumbnailKeys().back(), BbPixmapKeeper::thumbnailKey(first->getPictureKey(), 0));
    EXPECT_EQ(first->getVersionState(0), bbVersionRead);

    // The keeper drops it: gone, and the state falls back to unknown.
    keeper->removeThumbnail(BbPixmapKeeper::thumbnailKey(first->getPictureKey(), 0));
    // The record keeps no reference of its own, so a caller must be ready for null even after a
    // successful setThumbnail.
    EXPECT_FALSE(first->getThumbnail(0));
    EXPECT_EQ(first->getVersionState(0), bbVersionUnknown);

    // Large image and clearing.
    second->setLargeImage(pixmap());
    EXPECT_EQ(keeper->largeImageCount(), 1u);
    EXPECT_TRUE(second->getLargeImage());
    second->setSmallThumbnail(true);
    // Clears the thumbnail, the large image and the small thumbnail mark together. The first
    // record's thumbnail is already gone, so the keeper ends up empty.
    second->clearImages();
    EXPECT_FALSE(second->getThumbnail(0));
    EXPECT_FALSE(second->getLargeImage());
    EXPECT_FALSE(second->isSmallThumbnail());
    EXPECT_EQ(keeper->thumbnailCount(), 0u);
    EXPECT_EQ(keeper->largeImageCount(), 0u);
}

TEST(BbContentsToString, Captions)
{
    browsertest::ShippedStringsApplication application;
    const XpSharedPtr<BbContents> contents = record(u"/a/c.jpg");
    const auto iso = BbContentsToString::createConverter(bbPropertyIsoSpeed);
    const auto flash = BbContentsToString::createConverter(bbPropertyFlash);
    const auto size = BbContentsToString::createConverter(bbPropertyImageSize);
    // A converter can be null, as the last check shows, so the three are tested before they are
    // used.
    ASSERT_TRUE(iso && flash && size);
    struct IsoCase {
        int32_t iso;
        const char16_t* text;
    };
    // Zero and -1 both give an empty caption, so a speed of 0 is treated as unknown.
    for (const IsoCase& c : {IsoCase{100, u"ISO 100"}, IsoCase{0, u""}, IsoCase{-1, u""}}) {
        contents->setIsoSpeed(c.iso);
        EXPECT_EQ(iso->convert(*contents), XpString(c.text)) << c.iso;
    }
    struct FlashCase {
        int32_t flash;
        const char16_t* text;
    };
    // 0x19 is binary 11001: bit 0 is set, so the flash was used whatever the other bits say.
    for (const FlashCase& c : {FlashCase{0, u"Flash not used"}, FlashCase{1, u"Flash used"},
                               FlashCase{0x19, u"Flash used"}, FlashCase{-1, u""}}) {
        contents->setFlash(c.flash);
        EXPECT_EQ(flash->convert(*contents), XpString(c.text)) << c.flash;
    }
    // One side of zero is enough to suppress the caption; "0 x 100" is not shown.
    contents->setImageSize(0, 100);
    EXPECT_TRUE(size->convert(*contents).IsEmpty());
    contents->setImageSize(160, 120);
    EXPECT_EQ(size->convert(*contents), XpString(u"160 x 120"));
    EXPECT_EQ(BbContentsToString::createConverter(bbPropertyDisplayName)->convert(*contents), XpString(u"c.jpg"));
    contents->setFNumber(4);
    EXPECT_EQ(BbContentsToString::createConverter(bbPropertyFNumber)->convert(*contents), XpString(u"F4.0"));
    XpDateTime date;
    ASSERT_TRUE(date.Parse(u"2007:05:03 10:20:30"));
    contents->setDateTimeOriginal(date);
    // Compared with the same Format call, so the test fixes which format is used but not how the
    // date looks.
    EXPECT_EQ(BbContentsToString::createConverter(bbPropertyDateTimeOriginal)->convert(*contents),
              date.Format(0, 2, false));
    // Unlike getProperty, which finds 0x9004 once it has been set, the factory has no converter
    // for it and returns null.
    EXPECT_EQ(BbContentsToString::createConverter(0x9004), nullptr);
}

// One thread calls the setters as a worker would while this one calls the getters, so a field
// without a lock can show up as a torn value or a crash.
TEST(BbContents, WorkerWritesWhileTheWindowReads)
{
    const XpSharedPtr<BbContents> contents = record(u"/a/race.qm2");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int32_t i = 0; i < 200; ++i) {
            XpDateTime date;
            date.Parse(u"2007:05:03 10:20:30");
            contents->setDateTimeOriginal(date);
            contents->setGeoPosition({double(i % 90), 10.0});
            // Width and height are equal in each pass. A reader that got one from an old pass and
            // one from a new pass would see them differ.
            contents->setImageSize(100 + i, 100 + i);
            contents->setRating(i % 5);
            contents->setSmallThumbnail(i % 2 == 0);
            // The path does not exist, so each new list is empty and the reader can expect a count
            // of 0 whichever one it gets.
            contents->setVersionPreviews(XpSharedPtr<vize_moriva::RawVersionPreviewList>(
                new vize_moriva::RawVersionPreviewList(u"/nonexistent/race.qm2", false, 0)));
        }
        done = true;
    });
    int32_t reads = 0;
    // The second condition makes sure of at least one pass, even if the worker finishes before the
    // loop begins.
    while (!done || reads == 0) {
        // A reader keeps the list it took while the worker replaces it.
        const XpSharedPtr<vize_moriva::RawVersionPreviewList> previews = contents->getVersionPreviews();
        int32_t width = 0;
        int32_t height = 0;
        // False until the worker has set the first size, so the comparison is skipped for a record
        // that is still blank.
        if (contents->getImageSize(&width, &height)) {
            EXPECT_EQ(width, height);
        }
        (void)contents->getDateTimeOriginal();
        (void)contents->getGeoPosition();
        (void)contents->getRating();
        (void)contents->isSmallThumbnail();
        if (previews) {
            EXPECT_EQ(previews->count(), 0);
        }
        ++reads;
    }
    // Joined before the last check, which relies on the worker having stored a list.
    worker.join();
    EXPECT_TRUE(contents->getVersionPreviews());
}

} // namespace bb_contents_test
