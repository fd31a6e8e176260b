// Generated .VZK, .QM2 and .QMT files from the file on disk to 16-bit RGB: open,
// develop every level through every stage that runs there (noise reduction,
// demosaicing, KLV, the colour stage, sharpening at full size), in the
// scalar and in the vector form, each with the exact vector forms off and
// on. The images are a few tiles wide with narrow tiles at the right and
// bottom edges; the result must be the same bytes for any number of threads,
// in either set of forms, and from run to run (the golden hashes).
// The files come from the fixtures' neutral camera, whose as-shot
// development reproduces the scene (SceneFidelityTest); the hashes pin that
// faithful output with every stage at work.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/UserAdjuster.h"
#include "engine/core/EngineResult.h"
#include "engine/core/KernelForms.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "GeneratedRawFile.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"

namespace end_to_end_development_test {

using namespace vize_moriva;

namespace {

constexpr uint32_t kWidth = 1320;  // level 0: 6 x 2 tiles, the last column 40 wide, the last row 8 high;
constexpr uint32_t kHeight = 264;  // level 1: 264 x 52, two tiles; level 2: 88 x 16

struct Road {
    const char* name;
    xpfixtures::RawFormat format;
    int32_t model;
    const char* fileName;
    // Hashes of the 16-bit RGB of levels 0, 1, 2, scalar then vector form.
    uint64_t golden[2][3];
};

const Road kRoads[] = {
    {"VZK model 258",
     xpfixtures::RawFormat::Vzk,
     258,
     "road.VZK",
     {{0xc0dc5a26d07efcffull, 0xf638faec0afd6839ull, 0x90990f835acb2118ull},
      {0xb758654ed7ceaa9bull, 0x2507105c66e55909ull, 0x41a583aec490775dull}}},
    {"QM2 model 1",
     xpfixtures::RawFormat::Qm2,
     1,
     "road.qm2",
     {{0xa19d664a6e85a473ull, 0xf79fa2be89980e3full, 0x84267a09af86bec7ull},
      {0x580ba52d39758330ull, 0x59232b1722f5c393ull, 0xc2400589c70b4187ull}}},
    {"QMT model 2",
     xpfixtures::RawFormat::Qmt,
     2,
     "road.qmt",
     {{0x9b370252c35af171ull, 0x7c71518e5a758befull, 0xad49d6c39aa93674ull},
      {0xaa961809ef207868ull, 0x644e806b5653b11bull, 0x234ced39fd3dd54bull}}},
};

uint64_t fnv1a(const Rgb16Image& image)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < image.sampleCount(); ++i)
        for (const uint16_t v = image.pixels[i]; int shift : {0, 8}) {
            h ^= (v >> shift) & 0xFF;
            h *= 0x100000001B3ull;
        }
    return h;
}

class EndToEndDevelopment : public ::testing::Test {
protected:
    // Writes and opens the road's file; false (with a failure) when either
    // step fails.
    bool open(const Road& road, RawImageFile& file, uint32_t width = kWidth, uint32_t height = kHeight)
    {
        return vize_moriva::testing::openGeneratedFile(temp, road.format, road.model, road.fileName, width, height,
                                                       file);
    }

    // Develops a level anew with `threads` threads and answers the hash of
    // its 16-bit RGB. One developer serves each thread count for the whole
    // test, keeping its pipelines from one develop to the next.
    uint64_t develop(RawImageFile& file, const UserAdjuster& settings, int32_t level, bool vector, int32_t threads)
    {
        ParallelDeveloper& developer = developers.try_emplace(threads, threads).first->second;
        vize_moriva::testing::developLevelAnew(file, settings, level, vector, developer);
        Rgb16Image rgb;
        EXPECT_EQ(copyLevelToRgb16(*file.tileDocument(), level, rgb, threads), kEngineOk);
        return fnv1a(rgb);
    }

    xpfixtures::XpTempDir temp;
    std::map<int32_t, ParallelDeveloper> developers;
};

TEST_F(EndToEndDevelopment, EveryLevelOfEveryRoadDevelopsToItsGoldenBytesOnAnyNumberOfThreads)
{
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        RawImageFile file;
        ASSERT_TRUE(open(road, file));
        const UserAdjuster settings = vize_moriva::testing::everyStageAtWork(*file.adjuster());
        // The exact vector forms off (every kernel in its reference form),
        // and on in each instruction set: the same bytes.
        struct Forms {
            bool exact;
            VectorIsa isa;
        };
        for (const Forms forms : {Forms{false, VectorIsa::Sse2}, Forms{true, VectorIsa::Sse2},
                                  Forms{true, VectorIsa::Avx2}}) {
            if (!vectorIsaSupported(forms.isa))
                continue; // the processor lacks it
            const ExactVectorFormsOverride exactForms(forms.exact);
            const VectorIsaOverride isa(forms.isa);
            for (int form = 0; form < 2; ++form)
                for (int32_t level = 0; level < 3; ++level) {
                    SCOPED_TRACE(::testing::Message()
                                 << (form ? "vector" : "scalar") << " form, level " << level
                                 << (forms.exact ? ", exact vector forms in " : ", reference forms")
                                 << (forms.exact ? vectorIsaName(forms.isa) : ""));
                    // Five threads give the bytes of one. At full size, where a
                    // tile is a thread's whole piece and the kernels do not
                    // change how the tiles are shared, one form set compares
                    // them; the others develop once, on five threads.
                    const bool compareThreads = level > 0 || (!forms.exact && forms.isa == VectorIsa::Sse2);
                    const uint64_t five = develop(file, settings, level, form != 0, 5);
                    if (compareThreads) {
                        EXPECT_EQ(develop(file, settings, level, form != 0, 1), five);
                    }
                    EXPECT_EQ(five, road.golden[form][level]) << std::hex << "0x" << five;
                }
        }
    }
}

// A full-size develop of an opened file never makes the smaller levels; a
// level asked for later is made then, with the bytes of the golden run.
TEST_F(EndToEndDevelopment, ASmallerLevelIsMadeOnlyWhenItIsDeveloped)
{
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        RawImageFile file;
        ASSERT_TRUE(open(road, file));
        const RawTileDocument& document = *file.tileDocument();
        EXPECT_EQ(document.levelBuildCount(0), 0) << "nothing is made by the open";
        const UserAdjuster settings = vize_moriva::testing::everyStageAtWork(*file.adjuster());
        EXPECT_EQ(develop(file, settings, 0, true, 3), road.golden[1][0]);
        EXPECT_EQ(document.levelBuildCount(0), 1);
        EXPECT_EQ(document.levelBuildCount(1), 0);
        EXPECT_EQ(document.levelBuildCount(2), 0);
        EXPECT_EQ(develop(file, settings, 2, false, 3), road.golden[0][2]);
        EXPECT_EQ(document.levelBuildCount(2), 1);
        EXPECT_EQ(document.levelBuildCount(1), 0);
    }
}

// A camera-made .VZK of the older models (class 1) holds the camera's
// finished values in the VZK form and no parameter sets, which only the
// engine's own two-offset files carry. It develops from those values, and
// the user's adjustments reach the image through the colour tables as for
// the newer models.
TEST_F(EndToEndDevelopment, AnOlderModelsVzkWithoutParameterSetsDevelopsFromItsRecord)
{
    for (int32_t model : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "model " << model);
        const Road road{"VZK", xpfixtures::RawFormat::Vzk, model, "older.VZK", {}};
        RawImageFile file;
        ASSERT_TRUE(open(road, file, 512, 384));
        ASSERT_EQ(file.tileDocument()->processor()->modelClass(), 1);
        ASSERT_EQ(file.tileDocument()->processor()->cameraRecord()->parameterSet, nullptr);
        const UserAdjuster asShot(*file.adjuster());
        const uint64_t plain = develop(file, asShot, 0, false, 2);
        UserAdjuster changed(asShot);
        changed.userSaturation = 40;
        EXPECT_NE(develop(file, changed, 0, false, 2), plain) << "saturation";
        changed = asShot;
        changed.userExposure = 60;
        EXPECT_NE(develop(file, changed, 0, false, 2), plain) << "exposure";
        EXPECT_EQ(develop(file, asShot, 0, false, 2), plain);
    }
}

} // namespace

} // namespace end_to_end_development_test
