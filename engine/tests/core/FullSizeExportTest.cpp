// The export form of a develop (ParallelDeveloper::developToRgb16): each
// thread develops its tiles into tile-sized planes of its own and writes
// them straight into the 16-bit RGB image. It must give the bytes of a
// develop followed by copyLevelToRgb16 on every level, in either form, for
// any number of threads, without making the level's planes (the full-size
// level reads the decoded raw plane where it lies) and without touching
// the document's developed tiles.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/UserAdjuster.h"
#include "engine/core/EngineResult.h"
#include "engine/core/LevelPlanes.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "engine/core/Renderer.h"
#include "GeneratedRawFile.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"

namespace full_size_export_test {

using namespace vize_moriva;

namespace {

// Level 0 is 6 x 2 tiles with a narrow last column (40 wide) and row (8
// high); level 1 is two tiles, the second 8 wide.
constexpr uint32_t kWidth = 1320;
constexpr uint32_t kHeight = 264;

using Format = vize_moriva::testing::RawContainer;
constexpr const auto& kFormats = vize_moriva::testing::kRawContainers;

// A Q14 sample as developToRgb16 writes it.
uint16_t to16(int16_t q14)
{
    return static_cast<uint16_t>((std::clamp<int32_t>(q14, 0, 0x3FFF) * 65535 + 0x3FFF / 2) / 0x3FFF);
}

bool sameImage(const Rgb16Image& a, const Rgb16Image& b)
{
    return a.width == b.width && a.height == b.height && a.pixels && b.pixels &&
           std::memcmp(a.pixels.get(), b.pixels.get(), a.sampleCount() * 2) == 0;
}

class FullSizeExport : public ::testing::Test {
protected:
    bool open(const Format& format, RawImageFile& file, bool workPlanes)
    {
        file.setOpenOptions(RawImageFile::kSettingsFromFile, workPlanes);
        return vize_moriva::testing::openGeneratedFile(temp, format.format, format.model, format.fileName, kWidth,
                                                       kHeight, file);
    }

    xpfixtures::XpTempDir temp;
};

TEST_F(FullSizeExport, GivesTheBytesOfADevelopAndCopyOnEveryLevelFormAndThreadCount)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        RawImageFile exported, developed;
        ASSERT_TRUE(open(format, exported, false));
        ASSERT_TRUE(open(format, developed, false));
        for (bool busy : {false, true}) {
            const UserAdjuster settings = busy ? vize_moriva::testing::everyStageAtWork(*developed.adjuster()) : *developed.adjuster();
            for (int32_t level = 0; level < RawTileDocument::kLevelCount; ++level)
                for (bool vector : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "level " << level << (vector ? " vector" : " scalar")
                                                      << (busy ? ", every stage" : ", as shot"));
                    vize_moriva::testing::developLevelAnew(developed, settings, level, vector, 3);
                    Rgb16Image reference;
                    ASSERT_EQ(copyLevelToRgb16(*developed.tileDocument(), level, reference, 2), kEngineOk);
                    for (int32_t threads : {1, 5}) {
                        ParallelDeveloper developer(threads);
                        Rgb16Image image;
                        EXPECT_EQ(developer.developToRgb16(exported, settings, level, vector, image), kEngineOk);
                        EXPECT_EQ(developer.failedTiles(), 0);
                        EXPECT_TRUE(sameImage(image, reference)) << threads << " threads";
                    }
                }
        }
        // Only the smaller levels were made, for their mosaics: the full
        // size reads the raw plane, and no level has work planes.
        const RawTileDocument& document = *exported.tileDocument();
        EXPECT_EQ(document.levelBuildCount(0), 0);
        EXPECT_EQ(document.levelBuildCount(1), 1);
        EXPECT_FALSE(document.workPlanesAllocated(0));
        EXPECT_FALSE(document.workPlanesAllocated(1));
    }
}

// On a file opened for the screen (levels with work planes) with tiles
// already developed, an export leaves the developed planes and tile states
// alone and still gives the bytes a develop gives.
TEST_F(FullSizeExport, LeavesTheDocumentsDevelopedTilesAlone)
{
    const Format& format = kFormats[0];
    RawImageFile file;
    ASSERT_TRUE(open(format, file, true));
    const UserAdjuster asShot(*file.adjuster());
    vize_moriva::testing::developLevelAnew(file, asShot, 0, true, 2);
    Rgb16Image shown;
    ASSERT_EQ(copyLevelToRgb16(*file.tileDocument(), 0, shown, 2), kEngineOk);

    const UserAdjuster busy = vize_moriva::testing::everyStageAtWork(asShot);
    ParallelDeveloper developer(4);
    Rgb16Image exported;
    ASSERT_EQ(developer.developToRgb16(file, busy, 0, true, exported), kEngineOk);
    EXPECT_FALSE(sameImage(exported, shown));

    // The new settings lowered the tiles (as any render's would); the
    // export raised none of them and wrote nothing into the planes.
    const RawTileDocument& document = *file.tileDocument();
    for (int32_t t = 0; t < document.tileCount(0); ++t)
        EXPECT_LT(document.tileState(t, 0), 10000) << "tile " << t;
    Rgb16Image planes;
    ASSERT_EQ(copyLevelToRgb16(document, 0, planes, 1), kEngineOk);
    EXPECT_TRUE(sameImage(planes, shown));

    vize_moriva::testing::developLevelAnew(file, busy, 0, true, 3);
    Rgb16Image developed;
    ASSERT_EQ(copyLevelToRgb16(document, 0, developed, 3), kEngineOk);
    EXPECT_TRUE(sameImage(exported, developed));
    EXPECT_EQ(document.levelBuildCount(0), 1);
}

// The full-size level's mosaic is the decoded raw plane, its margins
// reflected; the smaller levels have mosaics of their own.
TEST_F(FullSizeExport, TheFullSizeMosaicIsTheDecodedRawPlane)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        RawImageFile file;
        ASSERT_TRUE(open(format, file, true));
        const RawTileDocument& document = *file.tileDocument();
        const PlaneBuffer* raw = document.rawPlane();
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw->margin(), LevelPlanes::kRawMargin);
        EXPECT_EQ(document.mosaic(0), raw);
        EXPECT_EQ(document.levelBuildCount(0), 0) << "asking for the mosaic makes no level";
        EXPECT_EQ(document.plane(0, 0), raw);
        EXPECT_EQ(document.levelBuildCount(0), 1);
        EXPECT_NE(document.plane(0, 1), raw);
        const int32_t w = raw->width(), h = raw->height();
        for (int32_t k = 1; k <= LevelPlanes::kRawMargin; ++k) {
            EXPECT_EQ(*raw->pixel(-k, 5), *raw->pixel(k, 5));
            EXPECT_EQ(*raw->pixel(w - 1 + k, 7), *raw->pixel(w - 1 - k, 7));
            EXPECT_EQ(*raw->pixel(3, -k), *raw->pixel(3, k));
            EXPECT_EQ(*raw->pixel(-k, h - 1 + k), *raw->pixel(k, h - 1 - k));
        }
    }
}

// An export of the full size while the screen's level is developed (and
// its planes made) on other threads gives the same bytes as alone.
TEST_F(FullSizeExport, RunsBesideADevelopOfAnotherLevel)
{
    RawImageFile file;
    ASSERT_TRUE(open(kFormats[0], file, true));
    const UserAdjuster settings = vize_moriva::testing::everyStageAtWork(*file.adjuster());
    Rgb16Image alone;
    ASSERT_EQ(ParallelDeveloper(2).developToRgb16(file, settings, 0, true, alone), kEngineOk);

    Rgb16Image beside;
    int exported = -1, developed = -1;
    std::thread screen([&] { developed = ParallelDeveloper(2).develop(file, settings, 1, true); });
    exported = ParallelDeveloper(3).developToRgb16(file, settings, 0, true, beside);
    screen.join();
    EXPECT_EQ(exported, kEngineOk);
    EXPECT_EQ(developed, kEngineOk);
    EXPECT_TRUE(sameImage(beside, alone));
}

// A render of other settings for the screen develops into the document's
// full-size planes between the export's develop of a tile and its taking
// of it, and hands its settings over: the export takes each tile from
// planes of its own, developed with its own settings, and gives the bytes
// of an export alone.
TEST_F(FullSizeExport, ARenderOfOtherSettingsBetweenItsTilesLeavesItAsAlone)
{
    RawImageFile file;
    ASSERT_TRUE(open(kFormats[0], file, true));
    const UserAdjuster settings = vize_moriva::testing::everyStageAtWork(*file.adjuster());
    UserAdjuster other = settings;
    other.userExposure = settings.userExposure + 150;
    other.userNRAmout = settings.userNRAmout / 2;
    Rgb16Image alone;
    ASSERT_EQ(ParallelDeveloper(2).developToRgb16(file, settings, 0, true, alone), kEngineOk);

    Rgb16Image beside;
    beside.width = alone.width;
    beside.height = alone.height;
    beside.pixels.reset(new uint16_t[alone.sampleCount()]);
    std::atomic<int32_t> renders{0};
    ParallelDeveloper developer(3);
    const int code = developer.developTiles(
        file, settings, 0, true,
        [&](int32_t, const InclusiveRect& rect, PlaneBuffer& red, PlaneBuffer& green, PlaneBuffer& blue) {
            // The tile itself, rendered for the screen with the other settings.
            RenderRequest request;
            request.adjuster = &other;
            request.file = &file;
            request.left = rect.x0;
            request.top = rect.y0;
            request.right = rect.x1;
            request.bottom = rect.y1;
            request.useSIMD = 1;
            if (vize_moriva_utility::Renderer().render(request) == kEngineOk && request.resultRed)
                ++renders;
            const PlaneBuffer* planes[3] = {&red, &green, &blue};
            for (int32_t y = rect.y0; y <= rect.y1; ++y)
                for (int32_t x = rect.x0; x <= rect.x1; ++x) {
                    uint16_t* pixel = beside.pixels.get() +
                                      (static_cast<size_t>(y) * static_cast<size_t>(beside.width) + size_t(x)) * 3;
                    for (int32_t c = 0; c < 3; ++c)
                        pixel[c] = to16(*planes[c]->pixel(x, y));
                }
            return kEngineOk;
        });
    EXPECT_EQ(code, kEngineOk);
    EXPECT_EQ(developer.failedTiles(), 0);
    const RawTileDocument& document = *file.tileDocument();
    EXPECT_EQ(renders.load(), document.tileCount(0));
    EXPECT_TRUE(sameImage(beside, alone));

    // The screen's planes hold the other settings' development, which an
    // export reading them would have written.
    Rgb16Image shown;
    ASSERT_EQ(copyLevelToRgb16(document, 0, shown, 2), kEngineOk);
    Rgb16Image screen;
    ASSERT_EQ(ParallelDeveloper(2).developToRgb16(file, other, 0, true, screen), kEngineOk);
    EXPECT_TRUE(sameImage(shown, screen));
    EXPECT_FALSE(sameImage(shown, alone));
}

// The tiles of a develop handed out one by one: each tile once, on the
// thread that developed it, with the samples of the level's planes; a code
// from the taker stops the develop and is its result.
TEST_F(FullSizeExport, HandsEachDevelopedTileOnceAndStopsOnTheTakersCode)
{
    RawImageFile file;
    ASSERT_TRUE(open(kFormats[0], file, false));
    const UserAdjuster settings = vize_moriva::testing::everyStageAtWork(*file.adjuster());
    Rgb16Image reference;
    ASSERT_EQ(ParallelDeveloper(2).developToRgb16(file, settings, 0, false, reference), kEngineOk);

    const RawTileDocument& document = *file.tileDocument();
    const int32_t tileCount = document.tileCount(0);
    ParallelDeveloper developer(3);
    std::mutex lock;
    std::vector<int32_t> seen(static_cast<size_t>(reference.width) * static_cast<size_t>(reference.height), 0);
    bool samplesAgree = true, threadsInRange = true;
    int32_t tiles = 0;
    const int code = developer.developTiles(
        file, settings, 0, false,
        [&](int32_t thread, const InclusiveRect& rect, PlaneBuffer& red, PlaneBuffer& green, PlaneBuffer& blue) {
            std::lock_guard<std::mutex> guard(lock);
            ++tiles;
            threadsInRange = threadsInRange && thread >= 0 && thread < developer.threadCount();
            const PlaneBuffer* planes[3] = {&red, &green, &blue};
            for (int32_t y = rect.y0; y <= rect.y1; ++y)
                for (int32_t x = rect.x0; x <= rect.x1; ++x) {
                    ++seen[static_cast<size_t>(y) * static_cast<size_t>(reference.width) + static_cast<size_t>(x)];
                    for (int32_t c = 0; c < 3; ++c)
                        samplesAgree = samplesAgree && reference.pixel(x, y)[c] == to16(*planes[c]->pixel(x, y));
                }
            return kEngineOk;
        });
    EXPECT_EQ(code, kEngineOk);
    EXPECT_EQ(tiles, tileCount);
    EXPECT_TRUE(threadsInRange);
    EXPECT_TRUE(samplesAgree);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<ptrdiff_t>(seen.size()));

    std::atomic<int32_t> taken{0};
    EXPECT_EQ(developer.developTiles(file, settings, 0, false,
                                     [&](int32_t, const InclusiveRect&, PlaneBuffer&, PlaneBuffer&, PlaneBuffer&) {
                                         return taken.fetch_add(1) == 1 ? 42 : kEngineOk;
                                     }),
              42);
    EXPECT_LT(taken.load(), tileCount);
    EXPECT_EQ(document.levelBuildCount(0), 0);
}

TEST_F(FullSizeExport, AClosedFileOrAMissingLevelExportsNothing)
{
    RawImageFile file;
    ParallelDeveloper developer(2);
    Rgb16Image image;
    image.width = 3;
    EXPECT_EQ(developer.developToRgb16(file, UserAdjuster(), 0, false, image), kEngineNotAvailable);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.pixels, nullptr);

    ASSERT_TRUE(open(kFormats[1], file, false));
    EXPECT_EQ(developer.developToRgb16(file, *file.adjuster(), 3, false, image), kEngineNotAvailable);
    EXPECT_EQ(image.pixels, nullptr);
}

// A window stands in for a plane over one tile: the plane's size and
// coordinates, the window's own samples, 16-byte rows.
TEST(PlaneBufferWindow, AnswersThePlanesCoordinatesOverOneTile)
{
    PlaneBuffer window;
    ASSERT_EQ(window.allocateWindow(256, 256, 8), kEngineOk);
    EXPECT_TRUE(window.isWindow());
    window.placeWindow(512, 256, 1320, 580);
    EXPECT_EQ(window.width(), 1320);
    EXPECT_EQ(window.height(), 580);
    const int16_t* first = window.allocation();
    const int16_t* last = first + window.sampleCount();
    for (int32_t y : {256 - 8, 256, 511 + 8})
        for (int32_t x : {512 - 8, 512, 767 + 8}) {
            const int16_t* at = window.pixel(x, y);
            EXPECT_TRUE(at >= first && at < last) << x << ", " << y;
        }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(window.pixel(512, 300)) % 16, 0u);
    *window.pixel(600, 400) = 77;
    window.placeWindow(0, 0, 1320, 580);
    EXPECT_EQ(*window.pixel(600 - 512, 400 - 256), 77);

    // A plain buffer is no window and does not move.
    PlaneBuffer plain;
    ASSERT_EQ(plain.allocateZeroed(16, 16, 8), kEngineOk);
    const int16_t* origin = plain.origin();
    plain.placeWindow(8, 8, 32, 32);
    EXPECT_EQ(plain.origin(), origin);
    EXPECT_EQ(plain.width(), 16);
}

} // namespace

} // namespace full_size_export_test
