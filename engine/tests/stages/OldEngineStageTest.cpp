#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/CameraParameterSet.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineResult.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"
#include "engine/stages/OldEnginePixelChain.h"
#include "engine/stages/OldEngineRowChain.h"
#include "engine/stages/OldEngineStage.h"
#include "stages/HostileSettings.h"
#include "stages/OldEngineSettings.h"

namespace old_engine_stage_test {

using namespace vize_moriva;

namespace {

using Line = OldEngineLine<uint16_t>;

// Settings under which a raw sample reaches the luma byte: unit gain and
// white balance, block A with its taps on, the plain output block, unit
// chroma gains, and line filters that keep the luma (centre weight 1) and
// add a little row and column detail.
CameraParameterBlock plainCamera()
{
    CameraParameterBlock p = test::plainOutput();
    p.P[46] = 64;
    p.P[48] = p.P[50] = p.P[52] = p.P[54] = 512;
    p.P[78] = 63;
    p.P[82] = 1;
    p.P[62] = p.P[64] = p.P[66] = p.P[68] = 64;
    p.P[70] = p.P[72] = p.P[74] = p.P[76] = 64;
    p.P[322] = 1;
    p.P[526] = p.P[528] = 4;
    p.P[530] = 64;
    return p;
}

// A development processor whose camera record links a parameter set with
// the identity tone table and the given registers.
struct Camera {
    CameraParameterSet parameters;
    CameraProcessingRecord record;
    PlaneBuffer plane;
    DevelopmentProcessor processor;

    explicit Camera(const CameraParameterBlock& block)
    {
        *parameters.baseAsicGam = test::identityTable();
        *parameters.baseParameterBlock = block;
        record.modelCode = 2;
        record.parameterSet = &parameters;
        EXPECT_EQ(plane.allocate(16, 16, 0), 0);
        EXPECT_EQ(processor.setup(&plane, nullptr), 0);
        processor.setCameraRecord(record, nullptr);
    }
};

std::unique_ptr<Camera> cameraWith(const CameraParameterBlock& block)
{
    return std::make_unique<Camera>(block);
}

// A level's raw plane (margin 22, as the document keeps it) and its three
// result planes (margin 8), the results filled with a marker.
struct Level {
    static constexpr int16_t kMarker = 0x5A5A;
    PlaneBuffer raw, cr, y, cb;

    Level(int32_t width, int32_t height, uint32_t seed = 1)
    {
        EXPECT_EQ(raw.allocate(width, height, 22), 0);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int32_t> sample(0, 1000);
        for (int32_t row = -22; row < height + 22; ++row)
            for (int32_t x = -22; x < width + 22; ++x)
                *raw.pixel(x, row) = static_cast<int16_t>(sample(random));
        for (PlaneBuffer* plane : {&cr, &y, &cb}) {
            EXPECT_EQ(plane->allocate(width, height, 8), 0);
            plane->fill(kMarker);
        }
    }

    int run(OldEngineStage& stage, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool cancel = false)
    {
        return guardEngineCall([&] {
            stage.run(cancel, x0, y0, x1, y1, &raw, &cr, &y, &cb);
            return kEngineOk;
        });
    }

    // The three result planes over the rectangle, in one list.
    std::vector<int16_t> results(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        std::vector<int16_t> values;
        for (const PlaneBuffer* plane : {&cr, &y, &cb})
            for (int32_t row = y0; row <= y1; ++row)
                for (int32_t x = x0; x <= x1; ++x)
                    values.push_back(*plane->pixel(x, row));
        return values;
    }

    // Every sample of the three result planes, margins included, is the
    // marker.
    bool untouched() const
    {
        for (const PlaneBuffer* plane : {&cr, &y, &cb})
            for (int32_t i = 0; i < plane->rowCount() * plane->stride(); ++i)
                if (plane->allocation()[i] != kMarker)
                    return false;
        return true;
    }
};

} // namespace

TEST(OldEnginePixelChain, FeedsTheFrontEndAndStepsOneInterpolationBlock)
{
    const AsicGam table = test::identityTable();
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> sample(0, 4000);
    // The outputs of block A and of block B, and the colour values of each.
    const std::vector<int32_t> outputsOfA = {6, 20, 21, 22, 23}, outputsOfB = {24, 25, 26, 27, 28, 29, 30};
    const std::vector<int32_t> colourOfA = {20, 21, 22}, colourOfB = {24, 25, 26, 27};
    for (int32_t mode : {0, 1}) {
        CameraParameterBlock p = plainCamera();
        p.P[152] = mode;
        OldEnginePixelChain chain(5, p, table);
        EXPECT_EQ(chain.interpolationMode(), mode);
        bool activeBlockWrote = false;
        for (int32_t step = 0; step < 200; ++step) {
            const int32_t row = step / 5 - 3, column = step % 5;
            chain.feed(sample(random), row % 2, column % 2);
            chain.step();
            // The front end passes the feed on; the delay chain passes the
            // parities and the valid flag; L8 follows L7.
            ASSERT_EQ(chain.link(1), column % 2);
            ASSERT_EQ(chain.link(2), row % 2);
            ASSERT_EQ(chain.link(3), 1);
            ASSERT_EQ(chain.link(7), chain.link(1));
            ASSERT_EQ(chain.link(9), chain.link(2));
            ASSERT_EQ(chain.link(8), chain.link(7));
            ASSERT_EQ(chain.link(10), chain.link(4));
            // The block that does not run keeps its outputs at 0.
            for (int32_t k : mode ? outputsOfA : outputsOfB)
                ASSERT_EQ(chain.link(k), 0) << "mode " << mode << " L" << k;
            for (int32_t k : mode ? colourOfB : colourOfA)
                activeBlockWrote = activeBlockWrote || chain.link(k) != 0;
        }
        EXPECT_TRUE(activeBlockWrote) << mode;
    }
}

TEST(OldEngineRowChain, FirstFourRowsOnlyFillTheInputRings)
{
    CameraParameterBlock p = plainCamera();
    OldEngineRowChain chain(p);
    Line high, low;
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> byte(0, 255);
    for (int32_t row = 10; row < 15; ++row) {
        for (int32_t i = 0; i < kOldEngineLineLength; ++i)
            high[i] = static_cast<uint16_t>(byte(random)), low[i] = static_cast<uint16_t>(byte(random));
        chain.processRow(high, low, 10, 20, 60, row);
        EXPECT_EQ(chain.chromaRegions().ringIndex(), (row - 9) % 5);
        bool written = false;
        for (int32_t i = 20; i <= 60; ++i)
            written = written || chain.aperture().output()[i] != 255 || chain.levelGain().output()[i] != 255;
        EXPECT_EQ(written, row == 14) << row;
    }
    // Outside first .. last nothing is written.
    EXPECT_EQ(chain.aperture().output()[19], 255);
    EXPECT_EQ(chain.aperture().output()[61], 255);

    // A range the filters cannot reach around is refused before a ring
    // moves.
    EXPECT_THROW(chain.processRow(high, low, 10, 20, kOldEngineLineLength - 2, 15), error);
    EXPECT_THROW(chain.processRow(high, low, 10, 1, 60, 15), error);
    EXPECT_EQ(chain.chromaRegions().ringIndex(), 0);
}

TEST(OldEngineRowChain, RowModeOneSkipsTheCurvatureSmoother)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> byte(0, 255);
    std::vector<Line> highs(9), lows(9);
    for (int32_t row = 0; row < 9; ++row)
        for (int32_t i = 0; i < kOldEngineLineLength; ++i)
            highs[row][i] = static_cast<uint16_t>(byte(random)), lows[row][i] = static_cast<uint16_t>(byte(random));

    // The luma of a chain with the column detail at coefficient c, in row
    // mode m.
    const auto luma = [&](int32_t columnCoefficient, int32_t mode, bool* smootherRan) {
        CameraParameterBlock p = plainCamera();
        p.P[526] = columnCoefficient;
        p.P[550] = mode;
        auto chain = std::make_unique<OldEngineRowChain>(p);
        for (int32_t row = 0; row < 9; ++row)
            chain->processRow(highs[row], lows[row], 0, 100, 300, row);
        *smootherRan = false;
        for (int32_t i = 100; i <= 300; ++i)
            *smootherRan = *smootherRan || chain->curvatureSmoother().output()[i] != 255;
        return std::vector<uint16_t>(chain->aperture().output().begin() + 100,
                                     chain->aperture().output().begin() + 301);
    };
    bool ran0 = false, ran1 = false, ran2 = false;
    EXPECT_NE(luma(4, 0, &ran0), luma(4, 1, &ran1));
    EXPECT_TRUE(ran0);
    EXPECT_FALSE(ran1);
    luma(4, 2, &ran2);
    EXPECT_TRUE(ran2); // only 1 leaves it out
    // Without column detail the two modes agree: only the column detail's
    // source differs.
    EXPECT_EQ(luma(0, 0, &ran0), luma(0, 1, &ran1));
}

TEST(OldEngineStage, ChosenForOldModelsWhenAskedAndTheLevelFits)
{
    RenderSettings oldEngine, newEngine;
    newEngine[RenderSettings::kNewEngine] = 1;
    struct Case {
        int32_t modelCode;
        const RenderSettings* settings;
        int32_t width;
        bool chosen;
    };
    for (const Case& c : {Case{257, &oldEngine, 4000, true}, {0, &oldEngine, 1, true}, {258, &oldEngine, 4000, false},
                          {257, &newEngine, 4000, false}, {257, &oldEngine, 4001, false},
                          {257, &oldEngine, 0, false}})
        EXPECT_EQ(OldEngineStage::isChosen(c.modelCode, *c.settings, c.width), c.chosen)
            << c.modelCode << " " << c.width;
}

TEST(OldEngineStage, SetupAndCancel)
{
    OldEngineStage stage;
    EXPECT_EQ(stage.setup(nullptr, 256), 0);
    Level level(40, 40);
    // A cancelled run does nothing and raises nothing, even without a
    // camera.
    EXPECT_EQ(level.run(stage, 16, 16, 31, 31, true), 0);
    auto camera = cameraWith(plainCamera());
    stage.attach(&camera->processor);
    EXPECT_EQ(level.run(stage, 16, 16, 31, 31, true), 0);
    EXPECT_TRUE(level.untouched());
}

TEST(OldEngineStage, MissingCameraDataIsErrorSix)
{
    OldEngineStage stage;
    Level level(40, 40);
    EXPECT_EQ(level.run(stage, 0, 0, 15, 15), kEngineCannotOpen); // no processor

    DevelopmentProcessor notSetUp; // no camera record
    stage.attach(&notSetUp);
    EXPECT_EQ(level.run(stage, 0, 0, 15, 15), kEngineCannotOpen);

    auto withoutSet = cameraWith(plainCamera());
    withoutSet->record.parameterSet = nullptr;
    withoutSet->processor.setCameraRecord(withoutSet->record, nullptr);
    stage.attach(&withoutSet->processor);
    EXPECT_EQ(level.run(stage, 0, 0, 15, 15), kEngineCannotOpen);

    auto withoutTable = cameraWith(plainCamera());
    withoutTable->parameters.baseAsicGam.reset();
    stage.attach(&withoutTable->processor);
    EXPECT_EQ(level.run(stage, 0, 0, 15, 15), kEngineCannotOpen);

    auto withoutBlock = cameraWith(plainCamera());
    withoutBlock->parameters.baseParameterBlock.reset();
    stage.attach(&withoutBlock->processor);
    EXPECT_EQ(level.run(stage, 0, 0, 15, 15), kEngineCannotOpen);
    EXPECT_TRUE(level.untouched());
}

TEST(OldEngineStage, RefusesWhatTheLinesCannotHold)
{
    OldEngineStage stage;
    auto camera = cameraWith(plainCamera());
    stage.attach(&camera->processor);

    EXPECT_TRUE(OldEngineStage::supportsLevelWidth(4000));
    EXPECT_FALSE(OldEngineStage::supportsLevelWidth(4001));

    // A level wider than the lines: every tile is refused, even the first.
    Level wide(4001, 12);
    EXPECT_EQ(wide.run(stage, 0, 0, 7, 3), kEngineNotAvailable);
    EXPECT_EQ(wide.run(stage, 3993, 0, 4000, 3), kEngineNotAvailable);
    EXPECT_TRUE(wide.untouched());

    // The widest level takes its last column.
    Level widest(4000, 12);
    EXPECT_EQ(widest.run(stage, 3992, 4, 3999, 7), 0);
    EXPECT_NE(*widest.y.pixel(3999, 7), Level::kMarker);
    EXPECT_EQ(*widest.y.pixel(3999, 8), Level::kMarker);

    Level level(40, 40);
    struct Rectangle {
        int32_t x0, y0, x1, y1;
    };
    for (const Rectangle& r : {Rectangle{-1, 0, 15, 15}, {0, -1, 15, 15}, {8, 0, 7, 15}, {0, 8, 15, 7},
                               {24, 24, 40, 39}, {24, 24, 39, 40}})
        EXPECT_EQ(level.run(stage, r.x0, r.y0, r.x1, r.y1), kEngineNotAvailable) << r.x0 << " " << r.y1;
    EXPECT_TRUE(level.untouched());

    // Result planes smaller than the rectangle, a raw plane without the
    // margin the feed reaches into, a missing plane.
    PlaneBuffer small, thinRaw;
    ASSERT_EQ(small.allocate(32, 40, 8), 0);
    ASSERT_EQ(thinRaw.allocate(40, 40, 4), 0);
    EXPECT_EQ(guardEngineCall([&] {
                  stage.run(false, 24, 24, 39, 39, &level.raw, &level.cr, &small, &level.cb);
                  return 0;
              }),
              kEngineNotAvailable);
    EXPECT_EQ(guardEngineCall([&] {
                  stage.run(false, 16, 16, 31, 31, &thinRaw, &level.cr, &level.y, &level.cb);
                  return 0;
              }),
              kEngineNotAvailable);
    EXPECT_EQ(guardEngineCall([&] {
                  stage.run(false, 16, 16, 31, 31, &level.raw, nullptr, &level.y, &level.cb);
                  return 0;
              }),
              kEngineNotAvailable);
    EXPECT_TRUE(level.untouched());
}

TEST(OldEngineStage, WritesExactlyTheRectangle)
{
    // With every setting 0 the path gives black and a colour difference of
    // -16 (the neutral byte 128 widened to 32704, quartered, less 8192).
    OldEngineStage stage;
    auto camera = cameraWith(CameraParameterBlock());
    stage.attach(&camera->processor);
    Level level(48, 40);
    ASSERT_EQ(level.run(stage, 8, 16, 27, 23), 0);
    for (int32_t row = -8; row < 48; ++row)
        for (int32_t x = -8; x < 56; ++x) {
            const bool inside = x >= 8 && x <= 27 && row >= 16 && row <= 23;
            ASSERT_EQ(*level.y.pixel(x, row), inside ? 0 : Level::kMarker) << x << ", " << row;
            ASSERT_EQ(*level.cr.pixel(x, row), inside ? -16 : Level::kMarker) << x << ", " << row;
            ASSERT_EQ(*level.cb.pixel(x, row), inside ? -16 : Level::kMarker) << x << ", " << row;
        }
    EXPECT_EQ(stage.lastRow(), 23 + 8 - 2);
}

// What a tile's result depends on: the raw samples around its rectangle
// (the filters reach a few samples beyond it), never left of column 0, and
// nothing a tile before it left behind.
TEST(OldEngineStage, TileReadsAroundItsRectangleOnly)
{
    OldEngineStage stage;
    auto camera = cameraWith(plainCamera());
    stage.attach(&camera->processor);

    const auto tile = [&](Level& level, int32_t x0, int32_t y0) {
        EXPECT_EQ(level.run(stage, x0, y0, x0 + 15, y0 + 15), 0);
        return level.results(x0, y0, x0 + 15, y0 + 15);
    };

    Level base(48, 48, 21);
    const std::vector<int16_t> interior = tile(base, 16, 16);
    const std::vector<int16_t> firstColumn = tile(base, 0, 16);
    const std::vector<int16_t> firstRow = tile(base, 16, 0);
    // Not flat: the result follows the raw samples.
    EXPECT_NE(std::vector<int16_t>(interior.begin() + 256, interior.begin() + 512),
              std::vector<int16_t>(256, interior[256]));

    struct Change {
        int32_t x, y;
        bool matters;
    };
    // Interior tile (16, 16)-(31, 31): it feeds columns and rows 8 .. 39.
    for (const Change& c : {Change{16, 24, true}, {31, 24, true}, {24, 16, true}, {24, 31, true},
                            {7, 24, false}, {40, 24, false}, {24, 7, false}, {24, 40, false}}) {
        Level level(48, 48, 21);
        *level.raw.pixel(c.x, c.y) = 4000;
        EXPECT_EQ(tile(level, 16, 16) != interior, c.matters) << c.x << ", " << c.y;
    }
    // A tile at the left edge starts feeding at column 0: the raw plane's
    // left margin is never read. A tile at the top feeds from the margin
    // above the image.
    {
        Level level(48, 48, 21);
        for (int32_t row = -22; row < 70; ++row)
            for (int32_t x = -22; x < 0; ++x)
                *level.raw.pixel(x, row) = 4000;
        EXPECT_EQ(tile(level, 0, 16), firstColumn);
        *level.raw.pixel(0, 24) = 4000;
        EXPECT_NE(tile(level, 0, 16), firstColumn);
    }
    {
        Level level(48, 48, 21);
        *level.raw.pixel(24, -2) = 4000;
        EXPECT_NE(tile(level, 16, 0), firstRow);
        Level above(48, 48, 21);
        *above.raw.pixel(24, -9) = 4000;
        EXPECT_EQ(tile(above, 16, 0), firstRow);
    }

    // Moved by an even number of columns and rows, the same samples give
    // the same result; and a run carries nothing to the next (the tiles
    // above ran on this stage before).
    Level moved(48, 48);
    for (int32_t row = -22; row < 64; ++row)
        for (int32_t x = -22; x < 66; ++x)
            *moved.raw.pixel(x, row) = *base.raw.pixel(x + 4, row + 6);
    EXPECT_EQ(tile(moved, 12, 10), interior);
    OldEngineStage fresh;
    fresh.attach(&camera->processor);
    Level again(48, 48, 21);
    EXPECT_EQ(again.run(fresh, 16, 16, 31, 31), 0);
    EXPECT_EQ(again.results(16, 16, 31, 31), interior);
}

// Left of column 0 the row filters read the first columns mirrored, so an
// even field keeps an even luma up to the left edge.
TEST(OldEngineStage, EvenFieldStaysEvenAtTheLeftEdge)
{
    OldEngineStage stage;
    auto camera = cameraWith(plainCamera());
    stage.attach(&camera->processor);
    Level level(32, 32);
    for (int32_t row = -22; row < 54; ++row)
        for (int32_t x = -22; x < 54; ++x)
            *level.raw.pixel(x, row) = static_cast<int16_t>(300 + 100 * (x & 1) + 200 * (row & 1));
    ASSERT_EQ(level.run(stage, 0, 8, 15, 23), 0);
    for (int32_t row = 8; row <= 23; ++row)
        for (int32_t x = 0; x <= 15; ++x)
            ASSERT_EQ(*level.y.pixel(x, row), *level.y.pixel(15, row)) << x << ", " << row;
}

// Preview threads run stages of their own on different tiles of one level
// at once, sharing the camera's parameters.
TEST(OldEngineStage, StagesOnSeveralThreadsShareOnlyTheParameters)
{
    auto camera = cameraWith(plainCamera());
    Level alone(64, 32, 8);
    OldEngineStage stage;
    stage.attach(&camera->processor);
    for (int32_t t = 0; t < 4; ++t)
        ASSERT_EQ(alone.run(stage, 16 * t, 8, 16 * t + 15, 23), 0);

    Level shared(64, 32, 8);
    std::vector<std::thread> threads;
    int results[4] = {-9, -9, -9, -9};
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            OldEngineStage own;
            own.attach(&camera->processor);
            const auto tables = camera->processor.readTables();
            results[t] = shared.run(own, 16 * t, 8, 16 * t + 15, 23);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int result : results)
        EXPECT_EQ(result, 0);
    EXPECT_EQ(shared.results(0, 0, 63, 31), alone.results(0, 0, 63, 31));
}

// Settings straight from a file can hold any value: the whole path stays
// inside its lines and planes, at the left edge too.
TEST(OldEngineStage, AnySettingsStayInsideThePlanes)
{
    std::mt19937 random(17);
    for (int32_t round = 0; round < 9; ++round) {
        CameraParameterBlock p = test::hostileSettings(random, round);
        p.P[152] = round % 2;
        auto camera = cameraWith(p);
        for (uint16_t& v : camera->parameters.baseAsicGam->values)
            v = static_cast<uint16_t>(random());
        OldEngineStage stage;
        stage.attach(&camera->processor);
        Level level(40, 24, round);
        ASSERT_EQ(level.run(stage, 0, 0, 15, 7), 0);
        ASSERT_EQ(level.run(stage, 24, 16, 39, 23), 0);
    }
}

} // namespace old_engine_stage_test
