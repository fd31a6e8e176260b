/*
 * Checks the versions a raw document keeps beside its picture, from loading out of the raw file to
 * ids, order and thumbnails. The loading tests put a test raw file into a document, add versions
 * to it through a pointer they keep, and then call loadFromRawFile; whatever was added by then is
 * what the load sees. The remaining tests use a list without a document, or a single record, and
 * fill it by hand. Results are mostly compared as the sequence of ids, so that membership and
 * order are checked together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BfTestRawFile.h"
#include "framework/BfDocument.h"
#include "framework/BfVersionList.h"

namespace bf_version_list_test {

namespace {

// The file is already installed when the caller gets the pointer, and the tests add versions to it
// afterwards. That works because the list reads the file only when loadFromRawFile is called.
XpSharedPtr<BfDocument> rawDocument(BfTestRawFile*& file)
{
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    file = new BfTestRawFile;
    EXPECT_TRUE(document->setRawFile(file));
    return document;
}

std::vector<int32_t> ids(const BfVersionList& list)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list.count(); ++i)
        out.push_back(list.versionIdAt(i));
    return out;
}

std::unique_ptr<XpPixmapBgra> pixmap(int32_t width, int32_t height)
{
    auto p = std::make_unique<XpPixmapBgra>();
    EXPECT_EQ(p->Allocate(width, height), XP_OK);
    return p;
}

TEST(BfVersionListTest, LoadsTheFirstTenVersionsInTheFilesOrder)
{
    BfTestRawFile* file = nullptr;
    XpSharedPtr<BfDocument> document = rawDocument(file);
    // Twelve versions are two more than an ordinary load takes. Version 3 alone gets colour mode
    // 4, so the record check below can tell it from its neighbours.
    for (int32_t key = 0; key < 12; ++key)
        file->addVersion(key, key == 3 ? 4 : 1);
    ASSERT_EQ(file->list.setCurrentIndex(3), 0);
    file->modes = {1, 4};

    BfVersionList& list = document->versions();
    list.loadFromRawFile();
    EXPECT_EQ(ids(list), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list.currentVersionId(), 3);
    EXPECT_EQ(list.appliedVersionId(), 3);

    // Each record carries its version: parameters, times, the file's modes.
    const XpSharedPtr<BfVersionData> record = list.findVersion(3);
    ASSERT_TRUE(record);
    // The exposure follows the key, 103 for version 3 and 110 for version 10 in the next test,
    // which shows that the parameters belong to the right version.
    EXPECT_EQ(record->parameters().GetAdjuster()->userExposure, 103);
    EXPECT_EQ(record->parameters().colorMode(), 4);
    EXPECT_EQ(record->parameters().allowedColorModes(), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(record->createdTime().GetYear(), 2024);
    EXPECT_EQ(record->createdTime().GetMonth(), 1);
    EXPECT_EQ(record->modifiedTime().GetMonth(), 6);
    // No preview was set on this version, so its record has no thumbnail.
    EXPECT_FALSE(record->thumbnail());
}

// A current version past the tenth is loaded as well and stays current:
// otherwise the document would show its parameters while its edits went
// into the as-shot record, which is never written back.
TEST(BfVersionListTest, LoadsTheCurrentVersionAlsoPastTheTenth)
{
    BfTestRawFile* file = nullptr;
    XpSharedPtr<BfDocument> document = rawDocument(file);
    for (int32_t key = 0; key < 12; ++key)
        file->addVersion(key);
    ASSERT_EQ(file->list.setCurrentIndex(10), 0);

    BfVersionList& list = document->versions();
    list.loadFromRawFile();
    // The first ten and the current version 10 make eleven entries; version 11 is neither and
    // stays out.
    EXPECT_EQ(ids(list), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(list.currentVersionId(), 10);
    EXPECT_EQ(list.appliedVersionId(), 10);
    ASSERT_TRUE(list.findVersion(10));
    EXPECT_EQ(list.findVersion(10)->parameters().GetAdjuster()->userExposure, 110);

    // A version asked for past the tenth comes too.
    list.loadFromRawFile(11);
    // Ten, the current version and the requested one make twelve. Asking for version 11 loads it
    // without making it the applied one.
    EXPECT_EQ(list.count(), 12);
    EXPECT_EQ(list.appliedVersionId(), 10);
}

TEST(BfVersionListTest, LoadingWithoutVersionsOrDocument)
{
    BfTestRawFile* file = nullptr;
    XpSharedPtr<BfDocument> document = rawDocument(file);
    BfVersionList& list = document->versions();
    // Both ids are set to something other than 0 first, so the zeros below prove that loading an
    // empty file resets them.
    list.setCurrentVersionId(4);
    list.setAppliedVersionId(5);
    list.loadFromRawFile();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.currentVersionId(), 0);
    EXPECT_EQ(list.appliedVersionId(), 0);

    // Without a document the load still empties the list, but it leaves the current id at 4,
    // unlike the document's list above, which went back to 0.
    BfVersionList loose;
    BfVersionData record;
    loose.addVersion(record, true);
    loose.setCurrentVersionId(4);
    loose.loadFromRawFile();
    EXPECT_EQ(loose.count(), 0);
    EXPECT_EQ(loose.currentVersionId(), 4);
    EXPECT_FALSE(loose.isRawDocument());

    // JPEG and TIFF documents keep an empty list.
    BfDocument jpeg(BfDocument::kKindJpeg);
    EXPECT_FALSE(jpeg.setRawFile(new BfTestRawFile));
    jpeg.versions().loadFromRawFile();
    EXPECT_EQ(jpeg.versions().count(), 0);
    EXPECT_FALSE(jpeg.versions().isRawDocument());
    EXPECT_TRUE(list.isRawDocument());
}

TEST(BfVersionListTest, IdsPositionsAndAdding)
{
    BfVersionList list;
    EXPECT_EQ(list.nextVersionId(), 0);
    BfVersionData record;
    // The ids go in as 5, 0, 1 and come out sorted. The next id is one past the highest, 6, and
    // not the first gap, 2.
    for (int32_t id : {5, 0, 1}) {
        record.setId(id);
        EXPECT_EQ(list.addVersion(record, false), id);
    }
    EXPECT_EQ(ids(list), (std::vector<int32_t>{0, 1, 5}));
    EXPECT_EQ(list.nextVersionId(), 6);
    EXPECT_EQ(list.versionIdAt(3), -1);
    EXPECT_FALSE(list.versionAt(3));
    EXPECT_EQ(list.versionIdAt(-1), -1);
    EXPECT_EQ(list.positionOf(5), 2);
    EXPECT_EQ(list.positionOf(4), -1);
    // The record still has id 1 from the end of the loop; with true the list passes over it and
    // gives out the next id, 6.
    EXPECT_EQ(list.addVersion(record, true), 6);

    // Replacing keeps the id and stamps both times afresh.
    const XpSharedPtr<BfVersionData> old = list.findVersion(1);
    record.setId(1);
    record.createdTime().SetDateTime(2001, 2, 3, 4, 5, 6);
    record.setModifiedTime(XpDateTime(2001, 2, 3, 4, 5, 6));
    record.parameters().GetAdjuster()->userContrast = 7;
    EXPECT_EQ(list.addVersion(record, false), 1);
    EXPECT_EQ(list.count(), 4);
    const XpSharedPtr<BfVersionData> fresh = list.findVersion(1);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh.get(), old.get());
    EXPECT_EQ(fresh->parameters().GetAdjuster()->userContrast, 7);
    EXPECT_GT(fresh->createdTime().GetYear(), 2020);
    EXPECT_GT(fresh->modifiedTime().GetYear(), 2020);

    list.removeVersion(1);
    // Removing an id the list does not have changes nothing.
    list.removeVersion(42);
    EXPECT_EQ(ids(list), (std::vector<int32_t>{0, 5, 6}));
}

// Read as unsigned, -1 is 4294967295, so it sorts after 2 although it was added first.
TEST(BfVersionListTest, IdsRunInUnsignedOrder)
{
    BfVersionList list;
    BfVersionData record;
    for (int32_t id : {-1, 2}) {
        record.setId(id);
        list.addVersion(record, false);
    }
    EXPECT_EQ(ids(list), (std::vector<int32_t>{2, -1}));
}

TEST(BfVersionListTest, ThumbnailsFitFortyEightByThirtySix)
{
    struct Case {
        int32_t width, height, thumbWidth, thumbHeight;
    };
    // The scale is the smaller of 48 over the width and 36 over the height: 480x640 is scaled by
    // 36/640 to 27x36. Small pictures are enlarged too, 20x10 by 2.4 to 48x24.
    for (const Case& c : {Case{640, 480, 48, 36}, Case{480, 640, 27, 36}, Case{20, 10, 48, 24}}) {
        BfVersionData record;
        record.makeThumbnail(*pixmap(c.width, c.height));
        ASSERT_TRUE(record.thumbnail()) << c.width << "x" << c.height;
        EXPECT_EQ(record.thumbnail()->GetWidth(), c.thumbWidth);
        EXPECT_EQ(record.thumbnail()->GetHeight(), c.thumbHeight);
    }

    // A source without pixels changes nothing; a clone shares the thumbnail.
    BfVersionData record;
    record.makeThumbnail(XpPixmapBgra());
    EXPECT_FALSE(record.thumbnail());
    record.makeThumbnail(*pixmap(64, 48));
    record.setId(3);
    const XpSharedPtr<BfVersionData> copy = record.clone();
    EXPECT_EQ(copy->id(), 3);
    EXPECT_EQ(copy->thumbnail().get(), record.thumbnail().get());
    EXPECT_TRUE(copy->createdTime().IsValid());
    EXPECT_FALSE(copy->modifiedTime().IsValid());
}

TEST(BfVersionListTest, VersionPreviewBecomesTheThumbnail)
{
    BfTestRawFile file;
    vize_moriva::RawVersion& version = file.addVersion(2);
    version.setPreview(pixmap(320, 240));
    XpToneCurve curve;
    // A default curve has two points and the inserted one makes three. Curve 0 keeping two shows
    // that the change reached curve 3 only.
    curve.InsertControlPoint({0.5, 0.7});
    version.setToneCurve(3, curve);
    BfVersionData record;
    record.fillFromRawVersion(version);
    EXPECT_EQ(record.id(), 2);
    ASSERT_TRUE(record.thumbnail());
    EXPECT_EQ(record.thumbnail()->GetWidth(), 48);
    EXPECT_EQ(record.parameters().GetToneCurve(3)->ControlPointCount(), 3);
    EXPECT_EQ(record.parameters().GetToneCurve(0)->ControlPointCount(), 2);
}

} // namespace

} // namespace bf_version_list_test
