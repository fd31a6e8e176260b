// Generated .VZK, .QM2 and .QMT files from the file on disk to 16-bit RGB: open,
// develop every level through every stage that runs there (noise reduction,
// demosaicing, KLV, the colour stage, sharpening at full size), in the
// scalar and in the vector form. The images are a few tiles wide with
// narrow tiles at the right and bottom edges; the result must be the same
// bytes for any number of threads and from run to run (the golden hashes).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/UserAdjuster.h"
#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"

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
     {{0x9376febaab5e23bbull, 0xe44ea8a93168f199ull, 0x0f42a1cf718afb6eull},
      {0x90c9ed1ff03755a1ull, 0x58dec78f8834dd07ull, 0x804a092a6001922eull}}},
    {"QM2 model 1",
     xpfixtures::RawFormat::Qm2,
     1,
     "road.qm2",
     {{0xbcf8596dca1ce2e1ull, 0xa51de94da698b222ull, 0x25445ad0ec4df4ecull},
      {0x833e29e436c09526ull, 0xc703f7e5ced566f2ull, 0xb81192845916ac96ull}}},
    {"QMT model 2",
     xpfixtures::RawFormat::Qmt,
     2,
     "road.qmt",
     {{0x1d96aac012befc79ull, 0xb86fcf7834929b7full, 0xc3f0fc7073e3ef12ull},
      {0x91491ca1cb3f928aull, 0xdbd95a46b4092ddbull, 0x5c00b0568cdf67e5ull}}},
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

// The settings of every test: every stage at work.
UserAdjuster busySettings(const UserAdjuster& asShot)
{
    UserAdjuster a(asShot);
    a.userEnableNR = 1;
    a.userNRAmout = 60;
    a.userNREdge = 30;
    a.userNRChroma = 50;
    a.userEnableKLV = 1;
    a.userKLVShadow = 40;
    a.userKLVHilite = 30;
    a.userSaturation = 12;
    a.userContrast = 10;
    a.userApComGain = 40;
    return a;
}

class EndToEndDevelopment : public ::testing::Test {
protected:
    // Writes and opens the road's file; false (with a failure) when either
    // step fails.
    bool open(const Road& road, RawImageFile& file, uint32_t width = kWidth, uint32_t height = kHeight)
    {
        xpfixtures::RawFileOptions o;
        o.format = road.format;
        o.modelCode = road.model;
        o.width = width;
        o.height = height;
        o.keepDecoded = false;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(o);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        if (!raw.error.empty())
            return false;
        file.setAbortMarkerPath(temp.Path("abort"));
        const int code = file.open(temp.WriteBytes(road.fileName, raw.bytes), false);
        EXPECT_EQ(code, kEngineOk);
        return code == kEngineOk && file.adjuster();
    }

    // Develops a level anew with `threads` threads and answers the hash of
    // its 16-bit RGB.
    static uint64_t develop(RawImageFile& file, const UserAdjuster& settings, int32_t level, bool vector,
                            int32_t threads)
    {
        file.resetTiles();
        ParallelDeveloper developer(threads);
        EXPECT_EQ(developer.develop(file, settings, level, vector), kEngineOk);
        EXPECT_EQ(developer.failedTiles(), 0);
        for (int32_t t = 0; t < file.tileDocument()->tileCount(level); ++t)
            EXPECT_EQ(file.tileDocument()->tileState(t, level), 10000) << "tile " << t;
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
        const UserAdjuster settings = busySettings(*file.adjuster());
        for (int form = 0; form < 2; ++form)
            for (int32_t level = 0; level < 3; ++level) {
                SCOPED_TRACE(::testing::Message() << (form ? "vector" : "scalar") << " form, level " << level);
                const uint64_t one = develop(file, settings, level, form != 0, 1);
                EXPECT_EQ(develop(file, settings, level, form != 0, 5), one);
                EXPECT_EQ(one, road.golden[form][level]) << std::hex << "0x" << one;
            }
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
