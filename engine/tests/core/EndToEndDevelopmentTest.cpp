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

constexpr uint32_t kWidth = 1320;  // level 0: 6 x 3 tiles, the last column 40 wide;
constexpr uint32_t kHeight = 520;  // level 1: 264 x 104, two tiles; level 2: 88 x 34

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
     {{0x0a00d1d312b574a0ull, 0xb9e9dbeadaa5948cull, 0x70387514948842caull},
      {0x925ef52fa861dc81ull, 0x7bfa1fd1ff150accull, 0x9d5a2a7ca35b25baull}}},
    {"QM2 model 1",
     xpfixtures::RawFormat::Qm2,
     1,
     "road.qm2",
     {{0x778ef3c519e1aff8ull, 0x2aa3c0c83854795full, 0xf9f8cb6817be3939ull},
      {0x6c37efb3585034bcull, 0x5c07f2f82bb5ccd4ull, 0x5f093fd7a75d214eull}}},
    {"QMT model 2",
     xpfixtures::RawFormat::Qmt,
     2,
     "road.qmt",
     {{0x2e5c176afaae5355ull, 0x4a1ca9bac9a756f0ull, 0x22bedfd1e8296df9ull},
      {0xe36b7f577f252867ull, 0xe4591573ff8910a7ull, 0xce03bdf96f45f09dull}}},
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
    // its 16-bit RGB.
    static uint64_t develop(RawImageFile& file, const UserAdjuster& settings, int32_t level, bool vector,
                            int32_t threads)
    {
        vize_moriva::testing::developLevelAnew(file, settings, level, vector, threads);
        Rgb16Image rgb;
        EXPECT_EQ(copyLevelToRgb16(*file.tileDocument(), level, rgb, threads), kEngineOk);
        return fnv1a(rgb);
    }

    xpfixtures::XpTempDir temp;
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
                    const uint64_t one = develop(file, settings, level, form != 0, 1);
                    EXPECT_EQ(develop(file, settings, level, form != 0, 5), one);
                    EXPECT_EQ(one, road.golden[form][level]) << std::hex << "0x" << one;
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
