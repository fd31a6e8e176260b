#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "fixtures/Eventually.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/XpTempDir.h"
#include "imaging/XpPixmap.h"
#include "pellora/preview/PreviewRegionReader.h"

namespace preview_region_reader_test {

using namespace pellora;

namespace {

struct Answered {
    uint64_t serial = 0;
    bool pixels = false;
    XpResult result = XP_OK;
};

// The answers a reader gave, as its worker gives them.
class Answers {
public:
    PreviewRegionReader::Answer sink()
    {
        return [this](uint64_t serial, const XpSharedPtr<XpPixmapBase>& pixels, XpResult result) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_answers.push_back({serial, static_cast<bool>(pixels), result});
        };
    }
    std::vector<Answered> all() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_answers;
    }
    size_t count() const { return all().size(); }

private:
    mutable std::mutex m_lock;
    std::vector<Answered> m_answers;
};

// A region decode held at its start until it is cancelled, and then read
// for real: the decoder sees the cancel and stops. Other regions are read
// at once.
struct HeldDecode {
    std::atomic<int32_t> started{0};
    std::atomic<bool> sawCancel{false};
    int32_t holdTop = 0; // the region held: the one starting at this row

    PreviewRegionReader::Read read()
    {
        return [this](const PreviewRegion& region, XpResult& result, const std::atomic<bool>& cancel) {
            if (region.rect.top == holdTop) {
                ++started;
                sawCancel = xpfixtures::Eventually([&] { return cancel.load(); });
            }
            return PreviewRegionReader::read(region, result, cancel);
        };
    }
};

} // namespace

// A region that is being decoded when a newer one is asked for, when its
// pane shows another picture or goes away, stops at once and is answered as cancelled; the newer
// one is read whole.
TEST(PreviewRegionReaderTest, ADecodeReplacedOrAbandonedIsCancelled)
{
    constexpr int kSide = 2048;
    xpfixtures::XpTempDir files("RegionReader");
    xpfixtures::JpegRecipe recipe;
    recipe.width = kSide;
    recipe.height = kSide;
    recipe.row = [](int y, uint8_t* row) {
        for (int x = 0; x < 3 * kSide; ++x)
            row[x] = uint8_t(x ^ y);
    };
    const XpString path = files.WriteBytes("large.jpg", xpfixtures::MakeJpeg(recipe));
    PreviewRegion whole;
    whole.path = path;
    whole.pictureSize = XpSize(kSide, kSide);
    whole.eighths = 8;
    whole.rect = XpRect(0, 0, kSide, kSide);
    PreviewRegion corner = whole;
    corner.rect = XpRect(kSide - 64, kSide - 64, kSide, kSide);

    {
        SCOPED_TRACE("replaced");
        Answers answers;
        HeldDecode held;
        PreviewRegionReader reader(answers.sink(), held.read());
        const uint64_t first = reader.ask(whole);
        ASSERT_TRUE(xpfixtures::Eventually([&] { return held.started.load() == 1; }));
        const uint64_t second = reader.ask(corner);
        ASSERT_TRUE(xpfixtures::Eventually([&] { return answers.count() == 2; }));
        EXPECT_TRUE(held.sawCancel);
        const std::vector<Answered> got = answers.all();
        EXPECT_EQ(got[0].serial, first);
        EXPECT_FALSE(got[0].pixels);
        EXPECT_EQ(got[0].result, XP_E_IMAGE_CANCELLED);
        EXPECT_EQ(got[1].serial, second);
        EXPECT_TRUE(got[1].pixels);
        EXPECT_EQ(got[1].result, XP_OK);
    }
    {
        SCOPED_TRACE("withdrawn");
        Answers answers;
        HeldDecode held;
        PreviewRegionReader reader(answers.sink(), held.read());
        reader.ask(whole);
        ASSERT_TRUE(xpfixtures::Eventually([&] { return held.started.load() == 1; }));
        reader.cancel();
        ASSERT_TRUE(xpfixtures::Eventually([&] { return answers.count() == 1; }));
        EXPECT_TRUE(held.sawCancel);
        EXPECT_EQ(answers.all()[0].result, XP_E_IMAGE_CANCELLED);
        // Asked again: read whole.
        const uint64_t again = reader.ask(corner);
        ASSERT_TRUE(xpfixtures::Eventually([&] { return answers.count() == 2; }));
        EXPECT_EQ(answers.all()[1].serial, again);
        EXPECT_TRUE(answers.all()[1].pixels);
    }
    {
        SCOPED_TRACE("abandoned");
        Answers answers;
        HeldDecode held;
        {
            PreviewRegionReader reader(answers.sink(), held.read());
            reader.ask(whole);
            ASSERT_TRUE(xpfixtures::Eventually([&] { return held.started.load() == 1; }));
        } // the destructor cancels the decode and waits for it
        EXPECT_TRUE(held.sawCancel);
        const std::vector<Answered> got = answers.all();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0].pixels);
        EXPECT_EQ(got[0].result, XP_E_IMAGE_CANCELLED);
    }
}

// A region read on the calling thread: the file's own pixels; a file that
// is no longer the picture asked about gives none.
TEST(PreviewRegionReaderTest, ReadChecksThePictureAsked)
{
    xpfixtures::XpTempDir files("RegionRead");
    xpfixtures::JpegRecipe recipe;
    recipe.width = 320;
    recipe.height = 200;
    const XpString path = files.WriteBytes("p.jpg", xpfixtures::MakeJpeg(recipe));
    PreviewRegion region;
    region.path = path;
    region.pictureSize = XpSize(320, 200);
    region.eighths = 8;
    region.rect = XpRect(10, 20, 110, 70);
    const std::atomic<bool> never{false};
    XpResult result = XP_E_FAIL;
    const XpSharedPtr<XpPixmapBase> pixels = PreviewRegionReader::read(region, result, never);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(result, XP_OK);
    EXPECT_EQ(pixels->GetWidth(), 100);
    EXPECT_EQ(pixels->GetHeight(), 50);

    region.pictureSize = XpSize(200, 320); // the file was replaced by another
    EXPECT_FALSE(PreviewRegionReader::read(region, result, never));
    EXPECT_NE(result, XP_OK);
    region.path = files.Path("missing.jpg");
    EXPECT_FALSE(PreviewRegionReader::read(region, result, never));
    EXPECT_NE(result, XP_OK);
}

} // namespace preview_region_reader_test
