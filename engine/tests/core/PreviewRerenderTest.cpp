// The preview developed again after one change: the bytes of a fresh
// develop of the changed settings, whatever the number of threads, and a
// change rebuilds only the tables it feeds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/UserAdjuster.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "engine/tables/ColorLut3DSet.h"
#include "GeneratedRawFile.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"

namespace preview_rerender_test {

namespace {

using namespace vize_moriva;

// Level 1 is 264 x 156 (two tiles across, one down), level 2 88 x 52.
constexpr uint32_t kWidth = 1320;
// Both sides divide exactly by 5 and by 15: 1320 / 5 = 264 and 780 / 5 = 156 for level 1, 1320 /
// 15 = 88 and 780 / 15 = 52 for level 2.
constexpr uint32_t kHeight = 780;

class PreviewRerender : public ::testing::Test {
protected:
    // Opens a generated .VZK with two colour modes; false (with a failure)
    // when that fails.
    bool open(RawImageFile& file, const char* name)
    {
        xpfixtures::RawFileOptions o;
        o.format = xpfixtures::RawFormat::Vzk;
        o.modelCode = 258;
        o.width = kWidth;
        o.height = kHeight;
        o.keepDecoded = false;
        xpfixtures::FixtureColourMode real;
        real.name = "Real";
        o.modes.push_back(real);
        // Both tests switch between colour modes 0 and 1, so a file with fewer than two counts as
        // a failed open. The && keeps colorModes() from being asked when the open itself failed.
        return vize_moriva::testing::openGeneratedFile(temp, o, name, file) && file.colorModes().size() >= 2;
    }

    // Copies the level out into a vector of its own, so that a result can still be compared after
    // the tiles are reset and developed again. A failed copy is reported with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    static std::vector<uint16_t> developed(const RawImageFile& file, int32_t level)
    {
        Rgb16Image rgb;
        EXPECT_EQ(copyLevelToRgb16(*file.tileDocument(), level, rgb), kEngineOk);
        return std::vector<uint16_t>(rgb.pixels.get(), rgb.pixels.get() + rgb.sampleCount());
    }

    // Noise reduction and KLV on, so that a change may skip them.
    static UserAdjuster busy(const UserAdjuster& asShot)
    {
        UserAdjuster a(asShot);
        a.userEnableNR = 1;
        a.userNRAmout = 50;
        a.userEnableKLV = 1;
        a.userKLVShadow = 30;
        return a;
    }

    // A fixture member outlives the locals of the test body, so the directory is still there when
    // the RawImageFile opened in it is destroyed.
    xpfixtures::XpTempDir temp;
};

// Develops the changed settings from nothing for a reference, then develops the old settings and
// changes them in place. The two results must agree for each change, level and thread count.
TEST_F(PreviewRerender, EveryChangeRedevelopsToTheBytesOfAFreshDevelop)
{
    RawImageFile file;
    ASSERT_TRUE(open(file, "rerender.VZK"));
    const UserAdjuster before = busy(*file.adjuster());
    // A change of colour mode drops every tile and rebuilds every table;
    // the generated file's two modes develop alike.
    struct Change {
        const char* name;
        void (*apply)(UserAdjuster&, const std::vector<int32_t>&);
        // Whether the change alters the developed samples. Where it does, the test first proves
        // that the old settings differ from the reference.
        bool shows;
    };
    const Change changes[] = {
        {"saturation", [](UserAdjuster& a, const std::vector<int32_t>&) { a.userSaturation = 30; }, true},
        {"noise reduction", [](UserAdjuster& a, const std::vector<int32_t>&) { a.userNRAmout = 80; }, true},
        {"colour mode",
         [](UserAdjuster& a, const std::vector<int32_t>& modes) {
             // Picks whichever of the first two modes is not selected: with modes[0] selected it
             // takes modes[1], otherwise modes[0].
             a.userSelectColorMode = modes[a.userSelectColorMode == modes[0] ? 1 : 0];
         },
         false},
    };
    for (int32_t level : {1, 2}) {
        for (const Change& change : changes) {
            UserAdjuster after(before);
            change.apply(after, file.colorModes());
            // The reference: the changed settings developed from nothing on
            // one thread.
            file.resetTiles();
            ParallelDeveloper fresh(1);
            ASSERT_EQ(fresh.develop(file, after, level, false), kEngineOk);
            const std::vector<uint16_t> expected = developed(file, level);
            // Level 1 has two tiles, so five threads are more than there are tiles to hand out.
            for (int32_t threads : {1, 5}) {
                SCOPED_TRACE(::testing::Message() << change.name << ", level " << level << ", " << threads
                                                  << " threads");
                ParallelDeveloper developer(threads);
                // Drops the tiles of the reference, or of the previous thread count, so that the
                // old settings are developed from nothing.
                file.resetTiles();
                ASSERT_EQ(developer.develop(file, before, level, false), kEngineOk);
                // Without this check the comparison below would also pass for a change that does
                // nothing at all.
                if (change.shows) {
                    ASSERT_NE(developed(file, level), expected) << "the change shows";
                }
                // No resetTiles() before this call: the developer has to find out by itself which
                // tiles the new settings make stale.
                ASSERT_EQ(developer.develop(file, after, level, false), kEngineOk);
                EXPECT_EQ(developer.failedTiles(), 0);
                EXPECT_TRUE(developed(file, level) == expected);
                for (int32_t t = 0; t < file.tileDocument()->tileCount(level); ++t)
                    EXPECT_EQ(file.tileDocument()->tileState(t, level), TileState::kFinished) << "tile " << t;
            }
        }
    }
}

TEST_F(PreviewRerender, AChangeRebuildsOnlyTheTablesItFeeds)
{
    RawImageFile file;
    ASSERT_TRUE(open(file, "tables.VZK"));
    const DevelopmentProcessor& processor = *file.tileDocument()->processor();
    ParallelDeveloper developer(2);
    UserAdjuster settings = busy(*file.adjuster());
    ASSERT_EQ(developer.develop(file, settings, 2, false), kEngineOk);

    // Baselines are taken after the first develop, so the builds it needed are not counted against
    // the changes that follow.
    const int32_t noiseBuilds = processor.noiseReductionBuilds();
    ColorLut3DSet::Builds builds = processor.colorLutSet()->builds();
    settings.userSaturation = 25;
    ASSERT_EQ(developer.develop(file, settings, 2, false), kEngineOk);
    EXPECT_EQ(processor.noiseReductionBuilds(), noiseBuilds);
    // A reference to the live counters, while builds is a copy from before the change; the
    // difference is what this develop rebuilt.
    const ColorLut3DSet::Builds& now = processor.colorLutSet()->builds();
    EXPECT_EQ(now.gamma, builds.gamma);
    EXPECT_EQ(now.tone, builds.tone);
    EXPECT_EQ(now.beginningLut, builds.beginningLut);
    EXPECT_EQ(now.hueSat, builds.hueSat);
    EXPECT_EQ(now.mainLut, builds.mainLut + 1);

    // A noise-reduction slider: its tables alone.
    builds = now;
    settings.userNRChroma = 40;
    ASSERT_EQ(developer.develop(file, settings, 2, false), kEngineOk);
    EXPECT_EQ(processor.noiseReductionBuilds(), noiseBuilds + 1);
    // Compares all colour counters at once against the copy renewed just above, which already
    // holds the main table's extra build.
    EXPECT_EQ(std::memcmp(&processor.colorLutSet()->builds(), &builds, sizeof builds), 0);

    // A colour mode: everything.
    settings.userSelectColorMode = file.colorModes()[settings.userSelectColorMode == file.colorModes()[0] ? 1 : 0];
    ASSERT_EQ(developer.develop(file, settings, 2, false), kEngineOk);
    // Two above the baseline: one build for the slider, one for the colour mode.
    EXPECT_EQ(processor.noiseReductionBuilds(), noiseBuilds + 2);
    EXPECT_EQ(processor.colorLutSet()->builds().tone, builds.tone + 2) << "tone and contrast";
    EXPECT_EQ(processor.colorLutSet()->builds().mainLut, builds.mainLut + 1);
}

} // namespace

} // namespace preview_rerender_test
