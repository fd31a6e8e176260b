#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "engine/core/CameraParameterSet.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/stages/OldEngineStage.h"

// One 256 x 256 tile through the old development path (interpolation block
// A at mode:0, block B at mode:1), on one thread and on four threads at
// once, each with its own stage and tile as the preview threads run them:
// the tiles per second of threads:4 over threads:1 read as the scaling of
// the path, whose stages share only the camera's parameters.

namespace {

using namespace vize_moriva;

constexpr int32_t kTile = 256;

// A development processor whose camera record links a parameter set.
struct Camera {
    CameraParameterSet parameters;
    CameraProcessingRecord record;
    DevelopmentProcessor processor;
};

// A level of 2 x 2 tiles: a 12-bit mosaic (noise) with the document's raw
// margin, and the three result planes; a camera for each mode.
struct Level {
    PlaneBuffer raw, cr, y, cb;
    Camera camera[2];

    Level()
    {
        std::mt19937 generator(42);
        raw.allocate(2 * kTile, 2 * kTile, 22);
        for (int32_t row = -22; row < 2 * kTile + 22; ++row)
            for (int32_t x = -22; x < 2 * kTile + 22; ++x)
                *raw.pixel(x, row) = static_cast<int16_t>(generator() >> 20);
        for (PlaneBuffer* plane : {&cr, &y, &cb})
            plane->allocate(2 * kTile, 2 * kTile, 8);
        for (int32_t mode = 0; mode < 2; ++mode) {
            CameraParameterBlock& p = *camera[mode].parameters.baseParameterBlock;
            // Unit gain and white balance, the taps of both blocks on, a
            // plain colour matrix and luma, centre weight 1 in the line
            // filters and some detail.
            p.P[46] = 64;
            p.P[48] = p.P[50] = p.P[52] = p.P[54] = 512;
            p.P[78] = p.P[80] = 63;
            p.P[82] = 1;
            p.P[152] = mode;
            p.P[216] = p.P[226] = p.P[236] = 1024;
            p.P[56] = p.P[58] = p.P[60] = 256;
            p.P[168] = p.P[170] = p.P[172] = 8;
            p.P[192] = 128;
            p.P[186] = 300;
            p.P[180] = 15;
            p.P[322] = 1;
            p.P[526] = p.P[528] = 4;
            p.P[530] = 64;
            for (int32_t i = 0; i < AsicGam::kValueCount; ++i)
                camera[mode].parameters.baseAsicGam->values[i] = static_cast<uint16_t>(16 * (i % 256));
            camera[mode].record.modelCode = 2;
            camera[mode].record.parameterSet = &camera[mode].parameters;
            camera[mode].processor.setup(&raw, nullptr);
            camera[mode].processor.setCameraRecord(camera[mode].record, nullptr);
        }
    }
};

Level& Shared()
{
    static Level* level = new Level;
    return *level;
}

void BM_OldEngineTile(benchmark::State& state)
{
    Level& level = Shared();
    OldEngineStage stage;
    const DevelopmentProcessor& processor = level.camera[state.range(0)].processor;
    stage.attach(&processor);
    const int32_t x0 = kTile * (state.thread_index() % 2);
    const int32_t y0 = kTile * (state.thread_index() / 2 % 2);
    for (auto _ : state) {
        const auto tables = processor.readTables();
        stage.run(false, x0, y0, x0 + kTile - 1, y0 + kTile - 1, &level.raw, &level.cr, &level.y, &level.cb);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_OldEngineTile)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
