// The previews and dates of stored versions, read without the engine.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"

namespace raw_version_preview_list_test {

using namespace vize_moriva;

namespace {

// All versions share one picture and differ by their dates, whose day is the version's index plus
// one: index 2 gets 2020:01:03. A test can thus tell from a date which stored version it sees. The
// day is a fixed zero plus the number, so n must stay below 10 for a well-formed date.
std::vector<xpfixtures::FixtureVersion> versions(size_t n)
{
    xpfixtures::JpegRecipe recipe;
    // A quarter of 800 x 536 is 200 x 134, the thumbnail size the tests below count on.
    recipe.width = 800;
    recipe.height = 536;
    const std::vector<uint8_t> jpeg = xpfixtures::MakeJpeg(recipe);
    std::vector<xpfixtures::FixtureVersion> list(n);
    for (size_t i = 0; i < n; ++i) {
        list[i].jpeg = jpeg;
        list[i].firstDate = "2020:01:0" + std::to_string(i + 1) + " 00:00:00";
        list[i].secondDate = "2021:01:0" + std::to_string(i + 1) + " 00:00:00";
    }
    return list;
}

class RawVersionPreviewListTest : public ::testing::Test {
protected:
    XpString write(const std::string& name, xpfixtures::RawFormat format,
                   std::vector<xpfixtures::FixtureVersion> stored = {}, int32_t current = 0,
                   uint16_t orientation = 1)
    {
        xpfixtures::RawFileOptions o;
        o.format = format;
        o.modelCode = 1;
        o.versions = std::move(stored);
        o.currentVersion = current;
        o.orientation = orientation;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        // A fatal ASSERT_ needs a function returning void, so a failed fixture is recorded here
        // and the test goes on.
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return temp.WriteBytes(name, raw.bytes);
    }

    xpfixtures::XpTempDir temp;
};

} // namespace

TEST_F(RawVersionPreviewListTest, FilesWithoutVersionsGiveAnEmptyList)
{
    // The last path is never written: a file that cannot be opened must look the same as one that
    // holds no versions.
    const XpString paths[] = {write("a.qmt", xpfixtures::RawFormat::Qmt), write("a.vzk", xpfixtures::RawFormat::Vzk),
                              write("a.qm2", xpfixtures::RawFormat::Qm2), temp.Path("missing.qm2")};
    for (const XpString& path : paths) {
        RawVersionPreviewList list(path, false, 0);
        EXPECT_EQ(list.count(), 0) << path.ToUtf8();
        EXPECT_EQ(list.currentIndex(), -1);
        EXPECT_EQ(list.at(0), nullptr);
    }
}

TEST_F(RawVersionPreviewListTest, ASingleVersionIsDecodedWholeAndTheOthersArePlaceholders)
{
    // The current version (1) differs from the one asked for below (2), so mixing up the two
    // indexes would show.
    const XpString path = write("s.qm2", xpfixtures::RawFormat::Qm2, versions(5), 1, 6);
    RawVersionPreviewList list(path, true, 2);
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.currentIndex(), 1);
    for (int32_t i = 0; i < 5; ++i) {
        if (i == 2)
            continue;
        // A placeholder is a real entry without picture or dates, so at(i) can be dereferenced
        // here.
        EXPECT_EQ(list.at(i)->preview(), nullptr);
        EXPECT_TRUE(list.at(i)->firstDate().IsEmpty());
        EXPECT_EQ(list.previewAt(i), nullptr);
    }
    ASSERT_NE(list.at(2)->preview(), nullptr);
    EXPECT_EQ(list.at(2)->preview()->GetWidth(), 800);  // full size, not turned
    EXPECT_EQ(list.at(2)->firstDate(), u"2020:01:03 00:00:00");
    EXPECT_EQ(list.at(2)->secondDate(), u"2021:01:03 00:00:00");
    // The caller owns what previewAt returns; the list keeps its own pixmap at another address.
    std::unique_ptr<XpPixmapBgra> copy = list.previewAt(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), list.at(2)->preview());
    EXPECT_EQ(list.previewAt(9), nullptr);
}

TEST_F(RawVersionPreviewListTest, ADamagedPreviewIsLeftOutAndAStaleCurrentIndexIsNone)
{
    std::vector<xpfixtures::FixtureVersion> stored = versions(3);
    // The length stays the same, so just the content stops being a JPEG.
    stored[1].jpeg.assign(stored[1].jpeg.size(), 0x33);
    // Current index 5 lies beyond the stored indexes 0 to 2.
    RawVersionPreviewList list(write("d.qm2", xpfixtures::RawFormat::Qm2, stored, 5), false, 0);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_EQ(list.at(0)->firstDate(), u"2020:01:01 00:00:00");
    // The list closes the gap: stored version 2, dated the 03, moves up to index 1.
    EXPECT_EQ(list.at(1)->firstDate(), u"2020:01:03 00:00:00");
    ASSERT_NE(list.at(1)->preview(), nullptr);
    EXPECT_EQ(list.at(1)->preview()->GetWidth(), 200);  // a quarter
}

TEST_F(RawVersionPreviewListTest, ThumbnailsAreTurnedUprightAndRotateAll)
{
    // Orientation 6 means a quarter turn, so the 200 x 134 thumbnail comes out as 134 x 200.
    RawVersionPreviewList list(write("r.qm2", xpfixtures::RawFormat::Qm2, versions(2), 0, 6), false, 0);
    ASSERT_EQ(list.count(), 2);
    ASSERT_NE(list.at(0)->preview(), nullptr);
    EXPECT_EQ(list.at(0)->preview()->GetWidth(), 134);
    EXPECT_EQ(list.at(0)->preview()->GetHeight(), 200);
    list.rotateAll(4);  // no turn
    EXPECT_EQ(list.at(0)->preview()->GetWidth(), 134);
    list.rotateAll(1);
    EXPECT_EQ(list.at(0)->preview()->GetWidth(), 200);
    // Checking the second entry too shows that the turn reached more than the first.
    EXPECT_EQ(list.at(1)->preview()->GetHeight(), 134);
}

} // namespace raw_version_preview_list_test
