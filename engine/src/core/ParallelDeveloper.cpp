#include "engine/core/ParallelDeveloper.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

#include "base/XpThread.h"
#include "base/XpMemoryPages.h"
#include "engine/UserAdjuster.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawTileDocument.h"
#include "records/ColorConversion.h"
#include "RunOnThreads.h"

namespace vize_moriva {

namespace {

// What the threads of one develop share.
struct Job {
    RawTileDocument* document = nullptr;
    RenderSettings settings;
    const std::vector<int32_t>* tiles = nullptr;
    std::atomic<size_t> next{0};
};

// One thread's share: tiles taken from the job until none is left.
struct Worker {
    Job* job = nullptr;
    RenderPipeline* pipeline = nullptr;
    int32_t failed = 0;
    int result = kEngineOk;

    void run()
    {
        XpFpuRoundingGuard nearest;
        const std::vector<int32_t>& tiles = *job->tiles;
        for (size_t i = job->next.fetch_add(1); i < tiles.size(); i = job->next.fetch_add(1)) {
            char callerFlag = 0;
            if (int code = pipeline->processTileSafe(tiles[i], job->settings, &callerFlag)) {
                ++failed;
                if (result == kEngineOk)
                    result = code;
            }
        }
    }
};


// Lets the pipelines' adjustment go when a develop ends, so that none keeps
// pointing at the develop's copy of it.
class AdjustmentScope {
public:
    explicit AdjustmentScope(std::vector<std::unique_ptr<RenderPipeline>>& pipelines) : m_pipelines(pipelines) {}
    ~AdjustmentScope()
    {
        for (const std::unique_ptr<RenderPipeline>& pipeline : m_pipelines)
            pipeline->setAdjustment(nullptr);
    }
    AdjustmentScope(const AdjustmentScope&) = delete;
    AdjustmentScope& operator=(const AdjustmentScope&) = delete;

private:
    std::vector<std::unique_ptr<RenderPipeline>>& m_pipelines;
};

// The settings of a develop of `level`.
RenderSettings developSettings(int32_t level, bool useSIMD)
{
    RenderSettings settings;
    settings[RenderSettings::kLevel] = level;
    settings[RenderSettings::kFullSize] = level == 0;
    settings[RenderSettings::kNewEngine] = 1;
    settings[RenderSettings::kVectorKernels] = useSIMD ? 1 : 0;
    return settings;
}

// Q14 to 16 bits, a table of the 16384 values: round(v * 65535 / 16383).
const uint16_t* q14To16Table()
{
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> values(0x4000);
        for (int32_t v = 0; v < 0x4000; ++v)
            values[size_t(v)] = static_cast<uint16_t>((v * 65535 + 0x3FFF / 2) / 0x3FFF);
        return values;
    }();
    return table.data();
}

// Room for width x height pixels of 16-bit RGB, not cleared (every sample
// is written); false when memory runs out.
bool allocateRgb16(Rgb16Image& image, int32_t width, int32_t height)
{
    const size_t samples = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    image.pixels.reset(new (std::nothrow) uint16_t[samples]);
    if (!image.pixels)
        return false;
    xpPreferLargePages(image.pixels.get(), samples * sizeof(uint16_t));
    image.width = width;
    image.height = height;
    return true;
}

// The height of the bands that the tiles of a smaller level are cut into
// for `threads` threads: halved from the tile's 256 rows down to 32 until
// there are at least four bands a thread, so that every thread has work to
// the end (a 1200 x 800 level has 20 tiles, 35 bands of 128 rows for eight
// threads). A band keeps the tile's width, so that two threads never write
// the two halves of one cache line of a row beyond the tiles' own borders;
// lower bands cost more, each developing its margins again.
int32_t bandHeight(const TileState& grid, int32_t threads)
{
    const int64_t columns = (int64_t{grid.width()} + TileState::kTileSize - 1) / TileState::kTileSize;
    int32_t height = TileState::kTileSize;
    while (height > 32 && columns * ((int64_t{grid.height()} + height - 1) / height) < 4 * int64_t{threads})
        height /= 2;
    return height;
}

// What the threads of a develop in parts share: every part of every tile
// of the level, the tiles' states when the develop began, and per part
// the state its tile reaches and the code it answered.
struct PartJob {
    struct Part {
        int32_t tile = 0;
        InclusiveRect rect{};
        int32_t reached = 0;
        int code = kEngineOk;
    };
    RenderSettings settings;
    std::vector<int32_t> states;
    std::vector<Part> parts;
    std::atomic<size_t> next{0};
};

void runParts(PartJob& job, RenderPipeline& pipeline)
{
    XpFpuRoundingGuard nearest;
    for (size_t i = job.next.fetch_add(1); i < job.parts.size(); i = job.next.fetch_add(1)) {
        PartJob::Part& part = job.parts[i];
        part.code = pipeline.processTilePart(part.tile, part.rect, job.states[static_cast<size_t>(part.tile)],
                                             job.settings, part.reached);
    }
}

// Every tile of a grid claimed for one scope, in the order of the tiles
// (a renderer claims one tile at a time, so the two never wait on each
// other in a circle).
class GridClaim {
public:
    explicit GridClaim(TileState& grid) : m_grid(grid)
    {
        while (m_claimed < grid.count() && grid.claim(m_claimed))
            ++m_claimed;
    }
    ~GridClaim()
    {
        for (int32_t t = 0; t < m_claimed; ++t)
            m_grid.release(t);
    }
    GridClaim(const GridClaim&) = delete;
    GridClaim& operator=(const GridClaim&) = delete;

private:
    TileState& m_grid;
    int32_t m_claimed = 0;
};

} // namespace

ParallelDeveloper::ParallelDeveloper(int32_t threadCount, TileStageFactory stageFactory)
    : m_threadCount(threadCount > 0 ? threadCount : processorCount()), m_stageFactory(std::move(stageFactory))
{
}

ParallelDeveloper::~ParallelDeveloper() = default;

int32_t ParallelDeveloper::processorCount()
{
    return engineThreadCount();
}

void ParallelDeveloper::setProcessorLimit(int32_t limit)
{
    setEngineThreadLimit(limit);
}

int ParallelDeveloper::develop(RenderSource& file, const UserAdjuster& adjuster, int32_t level, bool useSIMD)
{
    XpFpuRoundingGuard nearest;
    m_failedTiles = 0;
    RawTileDocument* document = file.tileDocument();
    if (!document || document->tileCount(level) == 0)
        return kEngineNotAvailable;
    // The level's planes are made here, on every processor, before the
    // workers start, rather than by the first worker that asks for them.
    if (!document->plane(0, level))
        return kEngineOutOfMemory;

    const RenderSettings settings = developSettings(level, useSIMD);
    return level == 0 ? developWholeTiles(*document, adjuster, settings) : developParts(*document, adjuster, settings);
}

int ParallelDeveloper::preparePipelines(RawTileDocument& document, int32_t threads, const UserAdjuster* adjustment)
{
    return guardEngineCall([&] {
        while (static_cast<int32_t>(m_pipelines.size()) < threads) {
            auto pipeline = std::make_unique<RenderPipeline>(m_stageFactory);
            if (int code = pipeline->createStages(RenderPipeline::kTileSize))
                return code;
            m_pipelines.push_back(std::move(pipeline));
        }
        for (int32_t k = 0; k < threads; ++k) {
            m_pipelines[static_cast<size_t>(k)]->attach(&document);
            m_pipelines[static_cast<size_t>(k)]->setAdjustment(adjustment);
        }
        return kEngineOk;
    });
}

int ParallelDeveloper::developWholeTiles(RawTileDocument& document, const UserAdjuster& adjuster,
                                    const RenderSettings& settings)
{
    const int32_t level = settings[RenderSettings::kLevel];
    Job job;
    job.document = &document;
    job.settings = settings;
    std::vector<int32_t> tiles;
    for (int32_t t = 0; t < document.tileCount(level); ++t)
        tiles.push_back(t);
    job.tiles = &tiles;

    const int32_t threads = std::min<int32_t>(m_threadCount, static_cast<int32_t>(tiles.size()));
    const UserAdjuster wanted(adjuster);
    AdjustmentScope scope(m_pipelines);
    if (int code = preparePipelines(document, threads, &wanted))
        return code;
    document.takeAdjuster(wanted);

    std::vector<Worker> workers(static_cast<size_t>(threads));
    for (int32_t k = 0; k < threads; ++k) {
        workers[k].job = &job;
        workers[k].pipeline = m_pipelines[k].get();
    }
    auto work = [&workers](int32_t k) { workers[k].run(); };
    runOnThreads(threads, work);

    int result = kEngineOk;
    for (const Worker& worker : workers) {
        m_failedTiles += worker.failed;
        if (result == kEngineOk)
            result = worker.result;
    }
    return result;
}

int ParallelDeveloper::developParts(RawTileDocument& document, const UserAdjuster& adjuster,
                                    const RenderSettings& settings)
{
    const int32_t level = settings[RenderSettings::kLevel];
    TileState* grid = document.tiles(level);
    if (!grid)
        return kEngineNotAvailable;
    PartJob job;
    job.settings = settings;
    const int setup = guardEngineCall([&] {
        const int32_t band = bandHeight(*grid, m_threadCount);
        job.states.resize(static_cast<size_t>(grid->count()));
        for (int32_t t = 0; t < grid->count(); ++t) {
            const InclusiveRect tile = grid->rect(t);
            for (int32_t y = tile.y0; y <= tile.y1; y += band)
                job.parts.push_back(
                    PartJob::Part{t, InclusiveRect{tile.x0, y, tile.x1, std::min(tile.y1, y + band - 1)}});
        }
        return kEngineOk;
    });
    if (setup != kEngineOk)
        return setup;
    const int32_t threads = std::min<int32_t>(m_threadCount, static_cast<int32_t>(job.parts.size()));
    if (int code = preparePipelines(document, threads, nullptr))
        return code;

    // The whole develop is one step for the tiles: the adjustment (handed
    // over within the same hold of the lock) and tables stay, and no other
    // render develops a tile of the level, until every part is done and
    // the states are raised.
    const UserAdjuster wanted(adjuster);
    std::shared_lock<DevelopmentLock> shared = document.holdAdjustment(&wanted);
    GridClaim claim(*grid);
    std::shared_lock<std::shared_mutex> tables;
    if (const DevelopmentProcessor* processor = document.processor())
        tables = processor->readTables();
    for (int32_t t = 0; t < grid->count(); ++t)
        job.states[static_cast<size_t>(t)] = grid->state(t);

    auto work = [&](int32_t k) { runParts(job, *m_pipelines[static_cast<size_t>(k)]); };
    runOnThreads(threads, work);

    // A tile whose parts all succeeded takes the state they reached; one
    // with a failed part keeps its state and is developed again next time.
    int result = kEngineOk;
    for (size_t i = 0; i < job.parts.size();) {
        const int32_t tile = job.parts[i].tile;
        int code = kEngineOk;
        int32_t reached = job.parts[i].reached;
        for (; i < job.parts.size() && job.parts[i].tile == tile; ++i)
            if (code == kEngineOk)
                code = job.parts[i].code;
        if (code != kEngineOk) {
            ++m_failedTiles;
            if (result == kEngineOk)
                result = code;
        } else {
            grid->setState(reached, tile);
        }
    }
    return result;
}

int ParallelDeveloper::developTiles(RenderSource& file, const UserAdjuster& adjuster, int32_t level, bool useSIMD,
                                    const TileSink& sink)
{
    XpFpuRoundingGuard nearest;
    m_failedTiles = 0;
    RawTileDocument* document = file.tileDocument();
    if (!document || document->tileCount(level) == 0 || !sink)
        return kEngineNotAvailable;
    const PlaneBuffer* mosaic = document->mosaic(level);
    if (!mosaic)
        return kEngineOutOfMemory;
    const int32_t width = mosaic->width(), height = mosaic->height();

    const int32_t threads = std::min<int32_t>(m_threadCount, document->tileCount(level));
    const UserAdjuster wanted(adjuster);
    AdjustmentScope scope(m_pipelines);
    if (int code = preparePipelines(*document, threads, &wanted))
        return code;
    document->takeAdjuster(wanted);

    // One tile's red, green, blue and detail planes per thread, with the
    // margin of the level's own.
    std::vector<std::array<PlaneBuffer, 4>> windows(static_cast<size_t>(threads));
    for (auto& set : windows)
        for (PlaneBuffer& window : set)
            if (window.allocateWindow(RenderPipeline::kTileSize, RenderPipeline::kTileSize, LevelPlanes::kMargin))
                return kEngineOutOfMemory;

    const RenderSettings settings = developSettings(level, useSIMD);
    const int32_t tileCount = document->tileCount(level);
    std::atomic<int32_t> next{0};
    std::atomic<bool> stopped{false};
    struct Outcome {
        int32_t failed = 0;
        int result = kEngineOk;
        int sinkResult = kEngineOk;
    };
    std::vector<Outcome> outcomes(static_cast<size_t>(threads));
    auto work = [&](int32_t k) {
        XpFpuRoundingGuard nearestHere;
        std::array<PlaneBuffer, 4>& set = windows[size_t(k)];
        const RenderPipeline::TilePlanes planes{mosaic, &set[0], &set[1], &set[2], &set[3]};
        Outcome& outcome = outcomes[size_t(k)];
        for (int32_t tile = next.fetch_add(1); tile < tileCount && !stopped.load(std::memory_order_acquire);
             tile = next.fetch_add(1)) {
            const InclusiveRect rect = document->tileRect(tile, level);
            for (PlaneBuffer& window : set)
                window.placeWindow(rect.x0, rect.y0, width, height);
            if (int code = m_pipelines[size_t(k)]->developTileInto(tile, settings, planes)) {
                ++outcome.failed;
                if (outcome.result == kEngineOk)
                    outcome.result = code;
                continue;
            }
            if (int code = sink(k, rect, set[0], set[1], set[2])) {
                outcome.sinkResult = code;
                stopped.store(true, std::memory_order_release);
                return;
            }
        }
    };
    runOnThreads(threads, work);

    int result = kEngineOk;
    for (const Outcome& outcome : outcomes) {
        m_failedTiles += outcome.failed;
        if (result == kEngineOk)
            result = outcome.sinkResult;
    }
    for (const Outcome& outcome : outcomes) {
        if (result == kEngineOk)
            result = outcome.result;
    }
    return result;
}

int ParallelDeveloper::developToRgb16(RenderSource& file, const UserAdjuster& adjuster, int32_t level, bool useSIMD,
                                      Rgb16Image& image)
{
    image = Rgb16Image{};
    RawTileDocument* document = file.tileDocument();
    if (!document || document->tileCount(level) == 0)
        return kEngineNotAvailable;
    const PlaneBuffer* mosaic = document->mosaic(level);
    if (!mosaic)
        return kEngineOutOfMemory;
    const int32_t width = mosaic->width(), height = mosaic->height();

    // Every pixel is written by the tile that holds it.
    Rgb16Image out;
    if (!allocateRgb16(out, width, height))
        return kEngineOutOfMemory;

    const uint16_t* to16 = q14To16Table();
    auto write = [&](int32_t, const InclusiveRect& rect, PlaneBuffer& red, PlaneBuffer& green, PlaneBuffer& blue) {
        for (int32_t y = rect.y0; y <= rect.y1; ++y) {
            const int16_t* rows[3] = {red.row(y), green.row(y), blue.row(y)};
            uint16_t* pixel = out.pixels.get() +
                              (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(rect.x0)) * 3;
            for (int32_t x = rect.x0; x <= rect.x1; ++x)
                for (const int16_t* row : rows)
                    *pixel++ = to16[std::clamp<int32_t>(row[x], 0, 0x3FFF)];
        }
        return kEngineOk;
    };
    const int result = developTiles(file, adjuster, level, useSIMD, write);
    if (result == kEngineOk)
        image = std::move(out);
    return result;
}

int copyLevelToRgb16(const RawTileDocument& document, int32_t level, Rgb16Image& image, int32_t threadCount)
{
    const PlaneBuffer* planes[3] = {document.plane(1, level), document.plane(2, level), document.plane(3, level)};
    if (!planes[0] || !planes[1] || !planes[2] || !planes[0]->isValid())
        return kEngineNotAvailable;
    image = Rgb16Image{};
    const int32_t width = planes[0]->width(), height = planes[0]->height();
    if (!allocateRgb16(image, width, height))
        return kEngineOutOfMemory;

    const uint16_t* to16 = q14To16Table();

    // Bands of rows, one per thread; each thread writes (and so first
    // touches) its own part of the image.
    const int32_t threads =
        std::clamp(threadCount > 0 ? threadCount : ParallelDeveloper::processorCount(), 1, std::max(1, height));
    auto band = [&](int32_t k) {
        const int32_t y0 = static_cast<int32_t>(int64_t{height} * k / threads);
        const int32_t y1 = static_cast<int32_t>(int64_t{height} * (k + 1) / threads);
        for (int32_t y = y0; y < y1; ++y) {
            const int16_t* rows[3] = {planes[0]->row(y), planes[1]->row(y), planes[2]->row(y)};
            uint16_t* out = image.pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
            for (int32_t x = 0; x < width; ++x)
                for (const int16_t* row : rows)
                    *out++ = to16[std::clamp<int32_t>(row[x], 0, 0x3FFF)];
        }
    };
    runOnThreads(threads, band);
    return kEngineOk;
}

int copyLevelToSrgb8(const RawTileDocument& document, int32_t level, std::vector<uint8_t>& rgb, int32_t& width,
                     int32_t& height)
{
    const PlaneBuffer* planes[3] = {document.plane(1, level), document.plane(2, level), document.plane(3, level)};
    if (!planes[0] || !planes[1] || !planes[2] || !planes[0]->isValid())
        return kEngineNotAvailable;
    const int32_t w = planes[0]->width(), h = planes[0]->height();
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint8_t> row;
    try {
        rgb.assign(pixels * 3, 0);
        row.resize(static_cast<size_t>(w) * 4);
    } catch (const std::bad_alloc&) {
        rgb.clear();
        return kEngineOutOfMemory;
    }
    // Row by row through a screen row (blue, green, red, unused).
    const InclusiveRect rect{0, 0, w - 1, 0};
    for (int32_t y = 0; y < h; ++y) {
        SamplePlane views[3];
        for (int32_t c = 0; c < 3; ++c)
            views[c] = SamplePlane{planes[c]->row(y), planes[c]->stride(), w, 1};
        convertWorkingToScreen(views[0], views[1], views[2], rect, row.data(), w * 4);
        uint8_t* out = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < 3; ++c)
                out[3 * x + c] = row[static_cast<size_t>(4 * x + 2 - c)];
    }
    width = w;
    height = h;
    return kEngineOk;
}

} // namespace vize_moriva
