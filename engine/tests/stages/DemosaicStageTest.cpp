/*
 * Runs the demosaic stage on synthetic mosaics and checks what it stores, for the three-colour and
 * four-colour chains and, where built, the vector as well as the scalar form. A typical test fills
 * a Source with camera values, attaches it to a stage, develops one tile into four sentinel-filled
 * planes, then compares samples, differences or hashes. The noise and scene helpers refill one
 * shared input plane, so a later call replaces the content an earlier one returned. Site lookup,
 * chroma weighting and slider arithmetic are also tested directly, and sharpening runs on its own
 * planes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/CameraProcessingRecord.h"
#include "engine/stages/DemosaicKernels.h"
#include "engine/stages/DemosaicStage.h"
#include "records/UserAdjuster.h"

namespace demosaic_stage_test {

using vize_moriva::CameraProcessingRecord;
using vize_moriva::DemosaicColorBalance;
using vize_moriva::DemosaicKernels;
using vize_moriva::DemosaicSource;
using vize_moriva::DemosaicStage;
using vize_moriva::PlaneBuffer;
using vize_moriva::RenderSettings;
using vize_moriva::UserAdjuster;

namespace {

// The largest tile edge that setup takes: the first test expects 257 to be refused with code 2.
// The loops over a stored tile and tileHash rely on this size too.
constexpr int32_t kTile = 256;
constexpr uint8_t kGo = 0;
constexpr uint8_t kStop = 1;

// Full size stays at 1 in these settings, so two runs on the same input and source can differ only
// through the choice of kernels.
RenderSettings settingsFor(bool vector)
{
    RenderSettings s;
    s[RenderSettings::kVectorKernels] = vector ? 1 : 0;
    s[RenderSettings::kFullSize] = 1;
    return s;
}

// The forms this build can run: the vector form only where it was built.
std::vector<bool> forms()
{
    if (DemosaicKernels::vectorFormsBuilt())
        return {false, true};
    // With a single entry the loops over forms still run once, so a build without vector kernels
    // keeps its scalar coverage.
    return {false};
}

// A camera record and settings in the ranges real files carry, for either
// chain.
struct Source : DemosaicSource {
    // The stage is handed pointers into this object, so a Source has to be declared before the
    // Stage that reads it and outlive it. Tests change these fields directly before they run the
    // stage.
    CameraProcessingRecord camera;
    UserAdjuster adjuster;
    DemosaicColorBalance balance;
    // When false, cameraRecord returns null, which is how a test presents a source that has no
    // camera record.
    bool withRecord = true;

    // Sets up both chains from one set of values; only the pattern and the patternB flag depend on
    // the argument. Black levels are not set here and keep the record's initial values, so a test
    // that needs particular ones writes them itself.
    explicit Source(bool fourColor = false)
    {
        // 1024 stands for a gain of one: the flat Bayer test expects a site gain of 2048 to turn
        // 2800 into 5600.
        std::fill(std::begin(camera.siteGain), std::end(camera.siteGain), int16_t{1024});
        camera.levelScale = 512;
        camera.edgeBoostGain = 64;
        camera.edgeBoostThreshold = 20;
        camera.crossBoostGain = 64;
        camera.crossBoostThreshold = 20;
        // 256 is unit gain here. Together with the zero threshold below it lets the sharpening
        // test expect a detail of 100 to raise a luma of 8192 to exactly 8292.
        camera.defaultApComGain = 256;
        camera.defaultApComThreshold = 0;
        camera.detailEdgeSlope = 512;
        camera.detailEdgeThreshold = 600;
        camera.directionContrast = 512;
        camera.directionBias = 64;
        camera.smoothDirectionWeights = 1;
        camera.impulseMode = 1;
        // One blur pass each for red and blue, since the number of passes is the value divided by
        // 256.
        camera.redSmoothing = 256;
        camera.blueSmoothing = 256;
        camera.redGreenFactor = 256;
        camera.blueGreenFactor = 256;
        camera.chromaSuppression = 160;
        // Row-major 3 x 3 identity in the same scale as the site gains, 1024 for one, so the
        // matrix leaves colours as they are.
        const int16_t identity[9] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
        std::copy(std::begin(identity), std::end(identity), camera.fourColorMatrix);
        // Codes are indexed by 2 * (y & 1) + (x & 1): even rows hold green then red, odd rows blue
        // then green. The four-colour pattern differs only at site 0, where code 11 replaces the
        // first green.
        const int32_t bayer[4] = {1, 0, 2, 1};
        const int32_t four[4] = {11, 0, 2, 1};
        std::copy_n(fourColor ? four : bayer, 4, camera.cfaPattern);
        // The flag must change together with the pattern above, so that the source describes one
        // consistent kind of sensor.
        balance.patternB = fourColor ? 1 : 0;
    }

    const vize_moriva::CameraProcessingValues* cameraRecord() const override { return withRecord ? &camera : nullptr; }
    const UserAdjuster* userAdjuster() const override { return &adjuster; }
    DemosaicColorBalance colorBalance() const override { return balance; }
};

// Folds a plane's whole allocation, margins included, into a running FNV-1a hash. The hash is
// passed in and returned, so several planes can be chained, and their order matters.
uint32_t fnv1a(uint32_t hash, const PlaneBuffer& p)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(p.allocation());
    // Two bytes per sample; widening before the multiplication keeps the doubled count out of
    // 32-bit arithmetic.
    for (int64_t i = 0; i < int64_t{p.sampleCount()} * 2; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Every sample of a plane's block from a seeded generator: values spread
// over `bits` bits above `floor`.
void fillSeeded(PlaneBuffer& p, uint32_t seed, int32_t bits, int32_t floor = 0)
{
    // The generator's raw output is used without a distribution, because the standard fixes the
    // sequence of mt19937 but not how a distribution maps it. The top bits are kept: 12 bits shift
    // by 20 and give 0..4095, and 16 bits with a floor of -32768 cover the full int16_t range.
    // bits must lie in 1..32, as a shift by 32 is undefined.
    std::mt19937 generator(seed);
    // The cast only removes const from the returned pointer; the plane itself is passed as
    // non-const, so its samples may be written.
    auto* block = const_cast<int16_t*>(p.allocation());
    for (int32_t i = 0; i < p.sampleCount(); ++i)
        block[i] = static_cast<int16_t>(floor + static_cast<int32_t>(generator() >> (32 - bits)));
}

// Every sample of a plane's block, margins included, to one value.
void fillAll(PlaneBuffer& p, int16_t value)
{
    auto* block = const_cast<int16_t*>(p.allocation());
    std::fill(block, block + p.sampleCount(), value);
}

// A smooth scene with a few hard edges, as a mosaic: each site takes its
// own colour's value. Code 0 red, 1 green, 2 blue, 11 a fourth colour.
void fillScene(PlaneBuffer& p, const int32_t (&pattern)[4], int32_t left = 0, int32_t top = 0)
{
    // The loops reach eight samples beyond each side, so the plane needs a margin of at least 8.
    // Filling the margin with the continued scene keeps the filters from meeting an artificial
    // step at the tile border.
    for (int32_t y = -8; y < p.height() + 8; ++y) {
        for (int32_t x = -8; x < p.width() + 8; ++x) {
            // left and top move the scene but not the colour pattern, which follows the tile's own
            // x and y. An even offset such as 256 therefore keeps scene and pattern aligned with
            // the level.
            const int32_t gx = x + left, gy = y + top;
            // A gentle ramp plus a checkerboard of 37 x 53 blocks that differ by 5000. At (0, 0)
            // the base is 1500; at (37, 0) it is 1500 + 222 + 5000 = 6722, which a red site stores
            // as 7622.
            const int32_t base = 1500 + 6 * gx + 4 * gy + ((gx / 37 + gy / 53) % 2) * 5000;
            // Masking with 1 gives the right parity for the negative margin coordinates too, where
            // the remainder operator would give -1 for odd values.
            const int32_t code = pattern[2 * (y & 1) + (x & 1)];
            // Codes other than 0, 2 and 11 take the plain base value, as green does.
            const int32_t value = code == 0 ? base + 900 : code == 2 ? base / 2 : code == 11 ? base - 300 : base;
            *p.pixel(x, y) = static_cast<int16_t>(std::clamp(value, 0, 16383));
        }
    }
}

// The four level planes a tile is stored into.
struct Outputs {
    // In the order the stage stores them: red, green, blue, then the signed detail plane.
    PlaneBuffer planes[4];

    // The sentinel fills the margins as well, so a write outside the requested rectangle shows up
    // as a changed sample.
    explicit Outputs(int32_t width = kTile, int32_t height = kTile, int16_t sentinel = 0x2345)
    {
        for (PlaneBuffer& p : planes) {
            // EXPECT is used because the fatal ASSERT macros return from the function and do not
            // compile in a constructor. A failed allocation is reported, but the constructor
            // carries on.
            EXPECT_EQ(p.allocate(width, height, 8), 0);
            fillAll(p, sentinel);
        }
    }
    PlaneBuffer& operator[](int32_t i) { return planes[i]; }
    // The tile's samples only, row by row.
    uint32_t tileHash() const
    {
        // Starts from the FNV offset basis. Rows are read one by one to leave the margins out, so
        // planes of other sizes with the same tile content give the same hash, provided they are
        // at least kTile wide and high.
        uint32_t h = 2166136261u;
        for (const PlaneBuffer& p : planes) {
            for (int32_t y = 0; y < kTile; ++y) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(p.row(y));
                for (int32_t i = 0; i < kTile * 2; ++i)
                    h = (h ^ bytes[i]) * 16777619u;
            }
        }
        return h;
    }
    // Unlike tileHash this covers margins too, which makes it the check for tests that expect no
    // write at all, or equal planes down to the last margin sample.
    uint32_t hash() const
    {
        uint32_t h = 2166136261u;
        for (const PlaneBuffer& p : planes)
            h = fnv1a(h, p);
        return h;
    }
};

// A stage that is set up for full tiles and attached to a source, with shorter ways to run it and
// to hash its work planes.
struct Stage {
    DemosaicStage stage;

    explicit Stage(const DemosaicSource& source)
    {
        EXPECT_EQ(stage.setup(nullptr, kTile), 0);
        stage.attach(&source);
    }
    // Takes width and height, while the stage expects inclusive right and bottom edges: left 256
    // with width 44 becomes right 299. Tests of malformed rectangles bypass this wrapper and call
    // the inner stage with the corners.
    void run(bool vector, const PlaneBuffer& input, Outputs& out, int32_t left = 0, int32_t top = 0, int32_t w = kTile,
             int32_t h = kTile, const uint8_t& stop = kGo)
    {
        stage.run(settingsFor(vector), stop, left, top, left + w - 1, top + h - 1, input, out[0], out[1], out[2],
                  out[3]);
    }
    // Dereferences each work plane, so it needs a stage whose setup succeeded; before that
    // workPlane returns null.
    uint32_t workHash() const
    {
        uint32_t h = 2166136261u;
        for (int32_t r = 0; r < DemosaicStage::kRoleCount; ++r)
            h = fnv1a(h, *stage.workPlane(static_cast<DemosaicStage::Role>(r)));
        return h;
    }
};

// One plane for the whole test program, created on first use and never deleted. Its creation is
// thread-safe but its content is shared, so code running on several threads needs planes of its
// own.
PlaneBuffer& inputPlane()
{
    static PlaneBuffer* input = [] {
        auto* p = new PlaneBuffer;
        p->allocate(kTile, kTile, 8);
        return p;
    }();
    return *input;
}

// A seeded 12-bit noise mosaic (every sample, margins included).
const PlaneBuffer& noise(uint32_t seed)
{
    // 12 bits give samples of 0..4095. The same seed reproduces the same plane, so a test can call
    // this again instead of keeping a copy.
    fillSeeded(inputPlane(), seed, 12);
    return inputPlane();
}

// Refills the same plane that noise uses; a reference kept from an earlier call sees the new
// content.
const PlaneBuffer& scene(const int32_t (&pattern)[4])
{
    fillScene(inputPlane(), pattern);
    return inputPlane();
}

// The largest difference of two planes over the rectangle of a tile.
int32_t largestDifference(const PlaneBuffer& a, const PlaneBuffer& b, int32_t w = kTile, int32_t h = kTile)
{
    // Margins are not compared. The int16_t samples are promoted to int before the subtraction, so
    // even a difference of 65535 does not overflow.
    int32_t largest = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            largest = std::max(largest, std::abs(*a.pixel(x, y) - *b.pixel(x, y)));
    return largest;
}

// ---------------------------------------------------------------------------
// Set-up and what a chain needs

TEST(DemosaicStage, SetupAllocatesClearedPlanesForTileSizesUpTo256)
{
    // A stage has no work planes until a setup succeeds, and sizes outside 1..256 are refused with
    // 2 without creating any.
    DemosaicStage stage;
    EXPECT_EQ(stage.workPlane(DemosaicStage::kMosaic), nullptr);
    EXPECT_EQ(stage.setup(nullptr, 0), 2);
    EXPECT_EQ(stage.setup(nullptr, 257), 2);
    EXPECT_EQ(stage.workPlane(DemosaicStage::kMosaic), nullptr);
    ASSERT_EQ(stage.setup(nullptr, kTile), 0);
    for (int32_t r = 0; r < DemosaicStage::kRoleCount; ++r) {
        const PlaneBuffer* p = stage.workPlane(static_cast<DemosaicStage::Role>(r));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->width(), kTile);
        EXPECT_EQ(p->margin(), 8);
        EXPECT_TRUE(std::all_of(p->allocation(), p->allocation() + p->sampleCount(), [](int16_t v) { return v == 0; }));
    }
    // A failed set-up keeps the planes the stage had.
    EXPECT_EQ(stage.setup(nullptr, -1), 2);
    EXPECT_EQ(stage.workPlane(DemosaicStage::kRed)->width(), kTile);
    // kRoleCount is one past the last role, so this checks that an out-of-range role gives null
    // instead of a read beyond the planes.
    EXPECT_EQ(stage.workPlane(DemosaicStage::kRoleCount), nullptr);
}

// Takes away one requirement at a time and expects the hash over all four planes, margins
// included, to stay the same. The refusals therefore have to come before the first store.
TEST(DemosaicStage, WritesNothingWithoutWhatItNeeds)
{
    for (const bool fourColor : {false, true}) {
        Source source(fourColor);
        const PlaneBuffer& input = noise(1);
        Outputs out;
        const uint32_t untouched = out.hash();

        DemosaicStage notSetUp;
        notSetUp.attach(&source);
        uint8_t go = kGo;
        notSetUp.run(settingsFor(false), go, 0, 0, 255, 255, input, out[0], out[1], out[2], out[3]);
        EXPECT_EQ(out.hash(), untouched);

        Stage detached(source);
        // Detaching after a successful setup isolates the missing source: the work planes exist,
        // so they cannot be the reason nothing is stored.
        detached.stage.attach(nullptr);
        detached.run(false, input, out);
        EXPECT_EQ(out.hash(), untouched);

        source.withRecord = false;
        Stage noRecord(source);
        noRecord.run(false, input, out);
        EXPECT_EQ(out.hash(), untouched);
        source.withRecord = true;

        // Rectangles the planes cannot take: empty, wider than a tile, or
        // reaching past an output plane's margin.
        Stage stage(source);
        // In order: width 0, since right is left - 1; width 257, one more than a tile; 256 wide
        // but ending at 355, where a 256-wide plane with margin 8 ends at 263; and height 0.
        for (const auto& [left, top, right, bottom] : {std::array{0, 0, -1, 255}, std::array{0, 0, 256, 255},
                                                       std::array{100, 0, 355, 255}, std::array{0, 10, 255, 9}}) {
            stage.stage.run(settingsFor(false), go, left, top, right, bottom, input, out[0], out[1], out[2], out[3]);
            EXPECT_EQ(out.hash(), untouched) << left << " " << top << " " << right << " " << bottom;
        }
        // An input without the margin the filters reach into.
        PlaneBuffer narrow;
        // The size matches a tile and only the margin of 4 falls short of the 8 used elsewhere, so
        // the margin alone has to cause the refusal.
        ASSERT_EQ(narrow.allocate(kTile, kTile, 4), 0);
        narrow.clear();
        stage.run(false, narrow, out);
        EXPECT_EQ(out.hash(), untouched);
    }
}

TEST(DemosaicStage, StopFlagOnEntryLeavesEveryPlaneUntouched)
{
    for (const bool fourColor : {false, true}) {
        for (const bool vector : forms()) {
            Source source(fourColor);
            Stage stage(source);
            Outputs out;
            // The first run leaves real results in work and output planes. The second gets another
            // seed, so any kernel that still ran would change one of the hashes.
            stage.run(vector, noise(2), out);
            const uint32_t work = stage.workHash();
            const uint32_t stored = out.hash();
            stage.run(vector, noise(3), out, 0, 0, kTile, kTile, kStop);
            EXPECT_EQ(stage.workHash(), work) << fourColor << vector;
            EXPECT_EQ(out.hash(), stored) << fourColor << vector;
        }
    }
}

// ---------------------------------------------------------------------------
// Results

TEST(DemosaicStage, FlatMosaicDevelopsToItsBalancedColour)
{
    // One raw value everywhere: black subtracted, each site's gain applied,
    // and no detail, whatever the form.
    for (const bool vector : forms()) {
        Source source;
        // Spelled out so that the gains below can be read by site: index 1 is red, index 2 blue,
        // and 0 and 3 are green.
        source.camera.cfaPattern[0] = 1;
        source.camera.cfaPattern[1] = 0;
        source.camera.cfaPattern[2] = 2;
        source.camera.cfaPattern[3] = 1;
        const uint16_t black[4] = {200, 200, 200, 200};
        std::copy_n(black, 4, source.camera.blackLevel);
        // After black, 3000 - 200 = 2800 is left on each site. Red becomes 2800 * 2048 / 1024 =
        // 5600, blue 2800 * 1536 / 1024 = 4200, and green keeps 2800.
        const int16_t gains[4] = {1024, 2048, 1536, 1024};
        std::copy_n(gains, 4, source.camera.siteGain);
        Stage stage(source);
        // The margins get the same value, so filters that reach past the tile border see no edge
        // and the detail plane must be 0 up to the last row and column.
        fillAll(inputPlane(), 3000);
        Outputs out;
        stage.run(vector, inputPlane(), out);
        for (int32_t y = 0; y < kTile; ++y) {
            for (int32_t x = 0; x < kTile; ++x) {
                // A fatal check stops the test at the first wrong sample instead of reporting up
                // to 65536 of them.
                ASSERT_EQ(*out[0].pixel(x, y), 5600) << x << ", " << y << " vector " << vector;
                ASSERT_EQ(*out[1].pixel(x, y), 2800) << x << ", " << y;
                ASSERT_EQ(*out[2].pixel(x, y), 4200) << x << ", " << y;
                ASSERT_EQ(*out[3].pixel(x, y), 0) << x << ", " << y;
            }
        }
    }
}

TEST(DemosaicStage, FlatFourColourMosaicDevelopsToGreyUnderItsWhiteBalance)
{
    // Equal samples on all four sites with a neutral matrix: red, green and
    // blue equal the sample, then red and blue take the white balance. Red
    // and blue come back exactly from the trip through luma and colour
    // differences; green a little low, as the weights of the way back are
    // rounded.
    for (const bool vector : forms()) {
        Source source(true);
        // 4000 * 1.5 = 6000 for red and 4000 * 2.0 = 8000 for blue, the values the loop below
        // expects.
        source.balance.whiteBalanceRed = 1.5f;
        source.balance.whiteBalanceBlue = 2.0f;
        Stage stage(source);
        fillAll(inputPlane(), 4000);
        // The sum is 456000 + 600000 + 232000 = 1288000, which divides to 5031 after truncation.
        constexpr int32_t kLuma = (76 * 6000 + 150 * 4000 + 29 * 8000) / 256;
        // 436 * 5031 - 780000 - 400000 = 1013516, and dividing by 256 gives 3959, which is 41
        // below the 4000 that went in.
        constexpr int32_t kGreen = (436 * kLuma - 130 * 6000 - 50 * 8000) / 256;
        static_assert(kGreen == 3959);
        Outputs out;
        stage.run(vector, inputPlane(), out);
        for (int32_t y = 0; y < kTile; ++y) {
            for (int32_t x = 0; x < kTile; ++x) {
                ASSERT_EQ(*out[0].pixel(x, y), 6000) << x << ", " << y << " vector " << vector;
                ASSERT_EQ(*out[1].pixel(x, y), kGreen) << x << ", " << y;
                ASSERT_EQ(*out[2].pixel(x, y), 8000) << x << ", " << y;
                ASSERT_EQ(*out[3].pixel(x, y), 0) << x << ", " << y;
            }
        }
    }
}

TEST(DemosaicStage, FourColourWhiteBalanceSaturatesHighlights)
{
    // 12000 x 3.0 lies beyond 16 bits: the blue highlight stays at full
    // scale instead of turning over into a negative value (then 0).
    for (const bool vector : forms()) {
        Source source(true);
        source.balance.whiteBalanceBlue = 3.0f;
        // Keeps the full colour difference whatever the edge strength, so suppression cannot pull
        // the blue highlight towards grey and hide a saturation error.
        source.camera.chromaSuppression = 0;
        Stage stage(source);
        fillAll(inputPlane(), 12000);
        Outputs out;
        stage.run(vector, inputPlane(), out);
        // The product would be 36000, above the 32767 that int16_t holds. The check is a lower
        // bound, not an exact value, because the result still goes through luma and colour
        // differences.
        EXPECT_GT(*out[2].pixel(128, 128), 30000) << vector;
        EXPECT_NEAR(*out[0].pixel(128, 128), 12000, 2) << vector;
    }
}

TEST(DemosaicStage, ColourSitesAreTheLastOfTheirCode)
{
    struct Case {
        int32_t pattern[4];
        int32_t red, blue;
    };
    // When a code occurs twice the later site wins: {0, 0, 2, 2} gives red at 1, not 0, and blue
    // at 3, not 2.
    const Case cases[] = {
        {{1, 0, 2, 1}, 1, 2}, {{0, 1, 1, 2}, 0, 3}, {{2, 1, 1, 0}, 3, 0}, {{0, 0, 2, 2}, 1, 3},
        {{1, 1, 2, 1}, 1, 2}, // no red: site 1
        {{1, 0, 1, 1}, 1, 2}, // no blue: site 2
        {{11, 0, 2, 1}, 1, 2},
    };
    for (const Case& c : cases) {
        const DemosaicStage::ColourSites sites = DemosaicStage::colourSites(c.pattern);
        EXPECT_EQ(sites.red, c.red) << c.pattern[0] << c.pattern[1] << c.pattern[2] << c.pattern[3];
        EXPECT_EQ(sites.blue, c.blue) << c.pattern[0] << c.pattern[1] << c.pattern[2] << c.pattern[3];
    }
}

TEST(DemosaicStage, BayerLayoutsDevelopTheSameScene)
{
    // The scene's red, green and blue come out alike whichever site holds
    // which colour: the chain finds its sites from the pattern.
    const int32_t layouts[][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {2, 1, 1, 0}};
    Outputs reference;
    // The loop variable refers to the array elements themselves, which the address comparison
    // below depends on; with a copy the first layout would not be recognised.
    for (const int32_t(&layout)[4] : layouts) {
        Source source;
        std::copy_n(layout, 4, source.camera.cfaPattern);
        Stage stage(source);
        Outputs out;
        stage.run(false, scene(layout), out);
        if (&layout == &layouts[0]) {
            // The first layout's planes are copied because out is destroyed at the end of the
            // iteration.
            for (int32_t k = 0; k < 4; ++k)
                reference[k].copyFrom(out[k]);
            continue;
        }
        // Mean differences stay small against values of 750..16383.
        for (int32_t k = 0; k < 3; ++k) {
            // Sums over the inner 224 x 224 samples, leaving a 16-sample frame out on each side. A
            // mean is used because each layout samples the scene at different sites, so single
            // samples near hard edges may differ by much more.
            int64_t sum = 0;
            for (int32_t y = 16; y < kTile - 16; ++y)
                for (int32_t x = 16; x < kTile - 16; ++x)
                    sum += std::abs(*out[k].pixel(x, y) - *reference[k].pixel(x, y));
            EXPECT_LT(sum / ((kTile - 32) * (kTile - 32)), 80) << "colour " << k << " layout " << layout[0];
        }
    }
}

TEST(DemosaicStage, SmoothingPassesCountWholeMultiplesOf256)
{
    // redSmoothing and blueSmoothing / 256 blur passes: below 256 none,
    // 256..511 one, 512 two. Only the colour smoothed changes.
    struct Case {
        uint16_t a, b;
        bool same;
    };
    // The first two pairs stay within one multiple of 256, at no pass and one pass; the last two
    // cross a boundary and have to give different red planes.
    const Case cases[] = {{0, 255, true}, {256, 511, true}, {0, 256, false}, {256, 512, false}};
    for (const bool fourColor : {false, true}) {
        for (const Case& c : cases) {
            Outputs first, second;
            // noise(5) is regenerated for each run, so both amounts develop the same mosaic and
            // only redSmoothing differs.
            for (const auto& [amount, out] : {std::pair{c.a, &first}, std::pair{c.b, &second}}) {
                Source source(fourColor);
                source.camera.redSmoothing = amount;
                Stage stage(source);
                stage.run(false, noise(5), *out);
            }
            EXPECT_EQ(largestDifference(first[0], second[0]) == 0, c.same) << c.a << " " << c.b << " " << fourColor;
            if (!fourColor) { // the four-colour chain mixes red back into green
                EXPECT_EQ(largestDifference(first[1], second[1]), 0);
            }
            EXPECT_EQ(largestDifference(first[2], second[2]), 0);
        }
    }
}

TEST(DemosaicStage, ChromaSuppressionKeepsLessColourAtStrongerEdges)
{
    struct Case {
        int32_t edge;
        uint16_t strength;
        int32_t kept;
    };
    // The cases fit 256 - edge * strength / 1024, held at 0 from below: 100 * 1024 / 1024 = 100
    // leaves 156, and 255 leaves 1. The row with t = 33024 goes just past the int16_t range, where
    // a narrowed t would turn negative and bring colour back.
    const Case cases[] = {
        {0, 65535, 256},    {5000, 0, 256},   {100, 1024, 156}, {255, 1024, 1},   {256, 1024, 0},
        {16512, 2048, 0},   // t = 33024
        {20000, 65535, 0},  // far beyond: still 0, never positive again
        {32767, 65535, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DemosaicStage::chromaKept(c.edge, c.strength), c.kept) << c.edge << " " << c.strength;

    // Over a whole tile of noise, the strongest suppression leaves less
    // colour than none.
    for (const bool fourColor : {false, true}) {
        for (const bool vector : forms()) {
            // Total distance of red and blue from green. It needs 64 bits: 65536 samples with two
            // differences of up to 32767 each can exceed 32 bits.
            int64_t colour[2] = {};
            for (const int32_t i : {0, 1}) {
                Source source(fourColor);
                source.camera.chromaSuppression = i == 0 ? 0 : 65535;
                Stage stage(source);
                Outputs out;
                stage.run(vector, noise(6), out);
                for (int32_t y = 0; y < kTile; ++y) {
                    for (int32_t x = 0; x < kTile; ++x) {
                        colour[i] += std::abs(*out[0].pixel(x, y) - *out[1].pixel(x, y)) +
                                     std::abs(*out[2].pixel(x, y) - *out[1].pixel(x, y));
                    }
                }
            }
            EXPECT_LT(colour[1], colour[0] / 2) << fourColor << vector;
        }
    }
}

TEST(DemosaicStage, DirectionBiasZeroActsAsOne)
{
    for (const bool vector : forms()) {
        uint32_t hashes[2] = {};
        // The bias doubles as the index into hashes, so this list can only hold 0 and 1. Equal
        // hashes mean all four planes match, detail included.
        for (const uint16_t bias : {0, 1}) {
            Source source;
            source.camera.directionBias = bias;
            Stage stage(source);
            Outputs out;
            stage.run(vector, noise(7), out);
            hashes[bias] = out.hash();
        }
        EXPECT_EQ(hashes[0], hashes[1]);
    }
}

TEST(DemosaicStage, NegativeColoursBecomeZeroWhileDetailKeepsItsSign)
{
    // Black above most samples: many colours come out negative.
    for (const bool fourColor : {false, true}) {
        for (const bool vector : forms()) {
            Source source(fourColor);
            // The noise spans 0..4095, so about 61 percent of the samples (2500 of 4096) fall
            // below this black level.
            std::fill(std::begin(source.camera.blackLevel), std::end(source.camera.blackLevel), uint16_t{2500});
            Stage stage(source);
            Outputs out;
            stage.run(vector, noise(8), out);
            int32_t zeros = 0, negativeDetail = 0;
            for (int32_t y = 0; y < kTile; ++y) {
                for (int32_t x = 0; x < kTile; ++x) {
                    for (int32_t k = 0; k < 3; ++k) {
                        ASSERT_GE(*out[k].pixel(x, y), 0);
                        zeros += *out[k].pixel(x, y) == 0;
                    }
                    negativeDetail += *out[3].pixel(x, y) < 0;
                }
            }
            // The lower bounds make sure the input really drove colours and detail below zero;
            // without them the check for non-negative colours could pass without being put to the
            // test.
            EXPECT_GT(zeros, 1000) << fourColor << vector;
            EXPECT_GT(negativeDetail, 1000) << fourColor << vector;
        }
    }
}

TEST(DemosaicStage, EdgeTileStoresOnlyItsInterior)
{
    // A 44 x 21 tile at the right and bottom edge of a 300 x 277 level:
    // every level sample outside it, margins included, stays as it was.
    constexpr int32_t kLeft = 256, kTop = 256, kW = 44, kH = 21;
    for (const bool fourColor : {false, true}) {
        for (const bool vector : forms()) {
            Source source(fourColor);
            Stage stage(source);
            // The output planes are as large as the level, 300 x 277, and are addressed in level
            // coordinates, whereas the input plane is addressed in tile coordinates starting at 0.
            Outputs out(kLeft + kW, kTop + kH);
            PlaneBuffer input;
            ASSERT_EQ(input.allocate(kTile, kTile, 8), 0);
            fillScene(input, source.camera.cfaPattern, kLeft, kTop);
            stage.run(vector, input, out, kLeft, kTop, kW, kH);
            for (int32_t k = 0; k < 4; ++k) {
                int32_t changed = 0;
                for (int32_t y = -8; y < kTop + kH + 8; ++y) {
                    for (int32_t x = -8; x < kLeft + kW + 8; ++x) {
                        const bool inside = x >= kLeft && y >= kTop && x < kLeft + kW && y < kTop + kH;
                        if (!inside) {
                            ASSERT_EQ(*out[k].pixel(x, y), 0x2345) << k << ": " << x << ", " << y;
                        } else {
                            // A developed sample may happen to equal the sentinel, so the test
                            // asks for more than half of the 924 samples to have changed instead
                            // of all of them.
                            changed += *out[k].pixel(x, y) != 0x2345;
                        }
                    }
                }
                EXPECT_GT(changed, kW * kH / 2) << k;
            }
            // The interior matches the same samples developed in a whole
            // tile: what lies beyond the edge tile's margin never reaches
            // what it stores.
            Outputs whole;
            PlaneBuffer large;
            ASSERT_EQ(large.allocate(kTile, kTile, 8), 0);
            fillScene(large, source.camera.cfaPattern, kLeft, kTop);
            Stage other(source);
            // Same mosaic, but developed as a full tile at (0, 0), so sample (x, y) here
            // corresponds to (256 + x, 256 + y) in the edge tile's output.
            other.run(vector, large, whole);
            for (int32_t k = 0; k < 4; ++k)
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x)
                        ASSERT_EQ(*out[k].pixel(kLeft + x, kTop + y), *whole[k].pixel(x, y)) << k << ": " << x << ", "
                                                                                             << y;
        }
    }
}

TEST(DemosaicStage, ReusedStageStoresWhatAFreshStageStores)
{
    // Work planes carry over from tile to tile, but only into margins that
    // are never stored.
    for (const bool fourColor : {false, true}) {
        for (const bool vector : forms()) {
            Source source(fourColor);
            Stage reused(source);
            Outputs out;
            // Tile 9 leaves its data in the work planes and outputs. If tile 10 read any of it
            // into a stored sample, the result would differ from that of the fresh stage, whose
            // planes start out cleared.
            reused.run(vector, noise(9), out);
            reused.run(vector, noise(10), out);
            Stage fresh(source);
            Outputs expected;
            fresh.run(vector, noise(10), expected);
            EXPECT_EQ(out.hash(), expected.hash()) << fourColor << vector;
        }
    }
}

TEST(DemosaicStage, StagesOnSeveralThreadsShareOneSource)
{
    // Each thread owns its stage, input and outputs and reads the one
    // source, as the preview threads do; each stores what one thread alone
    // stores.
    for (const bool fourColor : {false, true}) {
        Source source(fourColor);
        Outputs alone;
        Stage(source).run(false, scene(source.camera.cfaPattern), alone);
        constexpr int32_t kThreads = 4;
        // All outputs are created before the first thread starts, and each lives in its own
        // allocation, so the raw pointers given to the threads stay valid.
        std::vector<std::unique_ptr<Outputs>> outs;
        std::vector<std::thread> threads;
        for (int32_t i = 0; i < kThreads; ++i)
            outs.push_back(std::make_unique<Outputs>());
        for (int32_t i = 0; i < kThreads; ++i) {
            // source is captured by reference, which works because the threads are joined before
            // it goes out of scope. The output pointer and the form are captured by value, as the
            // loop variable changes while the threads run.
            threads.emplace_back([&source, out = outs[i].get(), vector = i % 2 == 1] {
                // A plane per thread, since inputPlane would be filled by several threads at once.
                PlaneBuffer input;
                input.allocate(kTile, kTile, 8);
                fillScene(input, source.camera.cfaPattern);
                Stage stage(source);
                // Odd-numbered threads run the vector form first where it is built. The scalar run
                // that follows overwrites its tile, so each thread must end with the scalar result
                // computed alone above.
                stage.run(vector && DemosaicKernels::vectorFormsBuilt(), input, *out);
                stage.run(false, input, *out);
            });
        }
        for (std::thread& t : threads)
            t.join();
        for (const auto& out : outs)
            EXPECT_EQ(out->tileHash(), alone.tileHash()) << fourColor;
    }
}

TEST(DemosaicStage, VectorAndScalarFormsAgreeWithinTheLastBits)
{
    // Reported as skipped, not passed, because there is no second form to compare.
    if (!DemosaicKernels::vectorFormsBuilt())
        GTEST_SKIP() << "this build has no vector forms";
    for (const bool fourColor : {false, true}) {
        Source source(fourColor);
        Outputs scalar, vector;
        // The scene is refilled with identical content for the second run, so the forms are the
        // only difference. Stored detail is left out of the comparison; only the three colours
        // have to agree within 16.
        Stage(source).run(false, scene(source.camera.cfaPattern), scalar);
        Stage(source).run(true, scene(source.camera.cfaPattern), vector);
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_LE(largestDifference(scalar[k], vector[k]), 16) << fourColor << " colour " << k;
    }
}

TEST(DemosaicStage, GoldenTiles)
{
    // Each form pinned on its own, on a seeded mosaic of scene and noise,
    // for both chains. A change here changes developed images.
    struct Case {
        bool fourColor;
        bool vector;
        uint32_t hash;
    };
    const Case cases[] = {
        {false, false, 4280919048u},
        {true, false, 2523354150u},
        {false, true, 928144115u},
        {true, true, 2010194150u},
    };
    for (const Case& c : cases) {
        if (c.vector && !DemosaicKernels::vectorFormsBuilt())
            continue;
        // Each case is developed twice from fresh objects. If the two hashes differ, the run is
        // not repeatable; if they agree but miss the pinned value, the developed result has
        // changed.
        uint32_t hashes[2] = {};
        for (uint32_t& hash : hashes) {
            Source source(c.fourColor);
            Stage stage(source);
            PlaneBuffer& input = inputPlane();
            fillScene(input, source.camera.cfaPattern);
            // The seed and the row-by-row order, margins included, decide which noise value lands
            // on which sample, so changing either changes the pinned hashes. The shift by 24 adds
            // 0..255, and with the scene held to 16383 the sum stays within int16_t.
            std::mt19937 generator(33);
            for (int32_t y = -8; y < kTile + 8; ++y)
                for (int32_t x = -8; x < kTile + 8; ++x)
                    *input.pixel(x, y) = static_cast<int16_t>(*input.pixel(x, y) + (generator() >> 24));
            Outputs out;
            stage.run(c.vector, input, out);
            // The hash reads the samples as bytes in memory order, so the pinned numbers also
            // depend on the byte order of the machine.
            hash = out.tileHash();
        }
        EXPECT_EQ(hashes[0], hashes[1]);
        EXPECT_EQ(hashes[0], c.hash) << "four colours " << c.fourColor << " vector " << c.vector;
    }
}

TEST(DemosaicStage, HostileCameraValuesNeverReachOutsideThePlanes)
{
    // Any 16-bit demosaic parameters, any pattern codes, any matrix: the
    // chains run to the end and store only the tile, colours never negative.
    std::mt19937 random(77);
    // The mapping of a distribution is left to the standard library, so the drawn values can vary
    // between platforms. That does no harm here, as the test checks properties of the result and
    // not pinned hashes.
    std::uniform_int_distribution<int32_t> any16(0, 65535);
    // Includes codes outside the 0, 1, 2 and 11 used elsewhere, so patterns without red or blue,
    // or with unknown codes, can come up.
    std::uniform_int_distribution<int32_t> code(-1, 12);
    // Even rounds run the three-colour setup with random pattern codes; odd rounds run the
    // four-colour setup and keep its pattern.
    for (int32_t round = 0; round < 8; ++round) {
        Source source(round % 2 == 1);
        auto& c = source.camera;
        for (uint16_t* field :
             {&c.levelScale, &c.edgeBoostGain, &c.edgeBoostThreshold, &c.crossBoostGain, &c.crossBoostThreshold,
              &c.detailEdgeSlope, &c.detailEdgeThreshold, &c.directionContrast, &c.directionBias,
              &c.smoothDirectionWeights, &c.impulseMode, &c.blendWithAverage, &c.redGreenFactor, &c.blueGreenFactor,
              &c.chromaSuppression})
            *field = static_cast<uint16_t>(any16(random));
        // The remainder limits smoothing to 1023 / 256 = 3 passes; the full 16-bit range would ask
        // for as many as 255.
        c.redSmoothing = static_cast<uint16_t>(any16(random) % 1024);
        c.blueSmoothing = static_cast<uint16_t>(any16(random) % 1024);
        for (int32_t k = 0; k < 4; ++k) {
            c.blackLevel[k] = static_cast<uint16_t>(any16(random));
            // Draws above 32767 turn into negative gains through the cast, so half the range tests
            // sign handling. The matrix and weight entries below are drawn in the same way.
            c.siteGain[k] = static_cast<int16_t>(any16(random));
            if (round % 2 == 0)
                c.cfaPattern[k] = code(random);
        }
        for (int16_t& m : c.fourColorMatrix)
            m = static_cast<int16_t>(any16(random));
        for (int16_t& n : c.fourthColorWeights)
            n = static_cast<int16_t>(any16(random));
        // Gives factors from 0 to just under 64, enough to push most balanced samples far beyond
        // 16 bits.
        source.balance.whiteBalanceRed = static_cast<float>(any16(random)) / 1024.0f;
        source.balance.whiteBalanceBlue = static_cast<float>(any16(random)) / 1024.0f;
        for (const bool vector : forms()) {
            Stage stage(source);
            Outputs out(300, 300);
            PlaneBuffer input;
            ASSERT_EQ(input.allocate(kTile, kTile, 8), 0);
            // Uses the full signed 16-bit range, negative samples included, with a different seed
            // in each round.
            fillSeeded(input, static_cast<uint32_t>(round), 16, -32768);
            // Places a tile of 100 x 200 at (200, 100), so it ends exactly at the right and bottom
            // edges of the 300 x 300 planes.
            stage.run(vector, input, out, 200, 100, 100, 200);
            for (int32_t k = 0; k < 3; ++k)
                for (int32_t y = 100; y < 300; ++y)
                    for (int32_t x = 200; x < 300; ++x)
                        ASSERT_GE(*out[k].pixel(x, y), 0);
            // The sample directly left of the tile must still hold the sentinel.
            EXPECT_EQ(*out[0].pixel(199, 150), 0x2345);
        }
    }
}

// ---------------------------------------------------------------------------
// Sharpening

TEST(DemosaicStage, SharpeningFollowsTheSliders)
{
    struct Case {
        int32_t apCom, threshold, over, under, exposure;
        uint16_t gDefault, tDefault;
        DemosaicStage::Sharpening expected; // over, under, gain, threshold
    };
    // The weights follow 64 + 64 * slider / 100, so 50 gives 96 and -50 gives 32. Below zero, gain
    // and threshold shrink in proportion to the default; above zero, gain moves towards 512 with
    // the square of the slider and threshold moves linearly towards 640. The last row checks that
    // extreme sliders are limited to their ends and that the threshold stops at 32767.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 300, 40, {64, 64, 300, 40}},           // the camera's defaults
        {-100, 0, 0, 0, 0, 300, 40, {64, 64, 0, 40}},          // off
        {-250, -100, -100, 100, 0, 300, 40, {0, 128, 0, 0}},   // at and beyond the low ends
        {100, 100, 0, 0, 0, 300, 40, {64, 64, 512, 640}},      // top: whatever the default
        {100, 0, 0, 0, 0, 700, 40, {64, 64, 512, 40}},
        {-50, -50, 50, -50, 0, 300, 40, {96, 32, 150, 20}},    // halfway down
        {50, 50, 0, 0, 0, 300, 40, {64, 64, 353, 340}},        // 0.25 * 212 + 300; 0.5 * 600 + 40
        {100, 0, 0, 0, -600, 300, 40, {64, 64, 256, 40}},      // one exposure value down halves the gain
        {0, 0, 0, 0, -300, 256, 0, {64, 64, 181, 0}},          // half a value: / sqrt 2
        {0, 0, 0, 0, 600, 256, 0, {64, 64, 256, 0}},           // brighter: unchanged
        {0, 0, INT32_MAX, INT32_MIN, INT32_MIN, 65535, 65535, {128, 0, 0, 32767}},
    };
    for (const Case& c : cases) {
        UserAdjuster adjuster;
        adjuster.userApComGain = c.apCom;
        adjuster.userThreshold = c.threshold;
        adjuster.userOvershoot = c.over;
        adjuster.userUndershoot = c.under;
        adjuster.userExposure = c.exposure;
        const DemosaicStage::Sharpening s = DemosaicStage::sharpeningFor(adjuster, c.gDefault, c.tDefault);
        EXPECT_EQ(s.overshootWeight, c.expected.overshootWeight) << c.apCom << " " << c.over;
        EXPECT_EQ(s.undershootWeight, c.expected.undershootWeight) << c.apCom << " " << c.under;
        EXPECT_EQ(s.gain, c.expected.gain) << c.apCom << " " << c.exposure;
        EXPECT_EQ(s.threshold, c.expected.threshold) << c.threshold;
    }
}

TEST(DemosaicStage, SharpenAddsDetailToLumaAtMidGreyOnly)
{
    // Camera defaults of unit gain and no threshold: detail is added as it
    // is at mid-grey; nothing at black or full scale, nothing with the
    // gain at -100, nothing without detail.
    struct Case {
        int32_t apCom;
        int16_t luma, detail, expected;
    };
    // The share of detail added depends on luma: all of it at 8192, half at 4096 (100 becomes 50,
    // giving 4146), none at 0 and 16384. A slider of -300 acts like -100, with no gain left.
    const Case cases[] = {
        {0, 8192, 100, 8292}, {0, 8192, -100, 8092}, {0, 4096, 100, 4146}, {0, 0, 1000, 0},
        {0, 16384, 1000, 16384}, {0, 8192, 0, 8192},  {-100, 8192, 1000, 8192}, {-300, 8000, -900, 8000},
    };
    for (const bool vector : forms()) {
        for (const Case& c : cases) {
            Source source;
            source.adjuster.userApComGain = c.apCom;
            // Attached but not set up: sharpening works on the planes it is given and needs the
            // source, not the stage's work planes.
            DemosaicStage stage;
            stage.attach(&source);
            PlaneBuffer detail, luma;
            ASSERT_EQ(detail.allocate(64, 64, 8), 0);
            ASSERT_EQ(luma.allocate(64, 64, 8), 0);
            fillAll(detail, c.detail);
            fillAll(luma, c.luma);
            uint8_t stop = kStop; // not read by sharpening
            // Changes luma in place. The corners are inclusive, so (10, 20) and (40, 30) must both
            // be sharpened, while the neighbours at x = 9, x = 41 and y = 31 keep their value.
            stage.sharpen(settingsFor(vector), stop, 10, 20, 40, 30, detail, luma);
            EXPECT_EQ(*luma.pixel(10, 20), c.expected) << vector << " " << c.luma << " " << c.detail;
            EXPECT_EQ(*luma.pixel(40, 30), c.expected) << vector << " " << c.luma << " " << c.detail;
            EXPECT_EQ(*luma.pixel(9, 20), c.luma);
            EXPECT_EQ(*luma.pixel(41, 30), c.luma);
            EXPECT_EQ(*luma.pixel(40, 31), c.luma);
        }
    }
}

} // namespace

} // namespace demosaic_stage_test
