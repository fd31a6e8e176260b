/*
 * Develops one tile of a raw document at a time by running a set of stages over its planes, from
 * the mosaic to finished red, green and blue. createStages must come first and attach second,
 * since attach hands the document to the stages that exist at that moment. The tile entry points
 * differ in the locks they take, where the planes lie and how progress is recorded, and they meet
 * in developRect. The stages and the work buffer belong to the pipeline and are overwritten by
 * each tile, so two threads must not develop through one pipeline at once. copyToOutput can
 * afterwards replace the result with a diagnostic view.
 */
#include "engine/core/RenderPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "engine/UserAdjuster.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawTileDocument.h"

namespace vize_moriva {

namespace {

// Claims a tile for the calling thread for one scope.
class TileClaim {
public:
    TileClaim(TileState* states, int32_t tile) : m_states(states), m_tile(tile)
    {
        // Without a state table there is nothing to claim. The result is kept so that the
        // destructor releases only a claim this scope really got.
        m_claimed = states && states->claim(tile);
    }
    ~TileClaim()
    {
        if (m_claimed)
            m_states->release(m_tile);
    }
    // A copy would release the same claim twice.
    TileClaim(const TileClaim&) = delete;
    TileClaim& operator=(const TileClaim&) = delete;

private:
    TileState* m_states;
    int32_t m_tile;
    bool m_claimed = false;
};

// The tile's samples of the raw plane with 8 more on every side, tile
// relative: the stand-in for noise reduction when it is off.
void copyRawIntoWork(const PlaneBuffer& raw, PlaneBuffer& work, const InclusiveRect& tile)
{
    const int32_t m = RenderPipeline::kWorkMargin;
    // Both edges belong to the tile, hence the + 1, and a sample takes two bytes: columns 100 to
    // 199 with a margin of 8 give 116 samples, 232 bytes.
    const size_t bytes = static_cast<size_t>(tile.x1 - tile.x0 + 1 + 2 * m) * 2;
    // Work rows run from -m, as the tile's first row is row 0 there. For a tile at the image's
    // edge this reads raw samples outside the image, so the raw plane needs a margin of at least m
    // too.
    for (int32_t y = tile.y0 - m; y <= tile.y1 + m; ++y)
        std::memcpy(work.pixel(-m, y - tile.y0), raw.pixel(tile.x0 - m, y), bytes);
}

int16_t diagnosticSample(int32_t v, bool displayGamma, int32_t offset)
{
    // Negative samples become 0 before the offset is added, and pow has no real result for a
    // negative base with this exponent.
    v = std::max(v, 0);
    // A sample of 1024 gives 1.0 * 121.6 * 64 = 7782.4, cut to 7782.
    if (displayGamma)
        v = static_cast<int32_t>(std::pow(v / 1024.0, 5.0 / 12.0) * 121.6 * 64);
    return static_cast<int16_t>(std::clamp(v + offset, 0, 0x3FFF));
}

} // namespace

// An empty factory is replaced by makeTileStages, so m_stageFactory can be called without a test.
RenderPipeline::RenderPipeline(TileStageFactory stageFactory)
    : m_stageFactory(stageFactory ? std::move(stageFactory) : TileStageFactory(makeTileStages))
{
}

RenderPipeline::~RenderPipeline() = default;

// The size argument is ignored; stages and work buffer are set up for kTileSize. The old engine is
// optional, the other four stages are not.
int RenderPipeline::createStages(int32_t)
{
    return guardEngineCall([&] {
        TileStageSet stages = m_stageFactory();
        auto work = std::make_unique<PlaneBuffer>();
        if (!stages.demosaic || !stages.color || !stages.noiseReduction || !stages.klv)
            return kEngineNotAvailable;
        TileStage* order[] = {stages.demosaic.get(), stages.color.get(), stages.oldEngine.get(),
                              stages.noiseReduction.get(), stages.klv.get()};
        for (TileStage* stage : order)
            if (stage)
                if (int code = stage->setup(this, kTileSize))
                    return code;
        if (int code = work->allocateZeroed(kTileSize, kTileSize, kWorkMargin))
            return code;
        // Members change only after every setup and the allocation have succeeded, so a failed
        // call leaves the earlier stages usable. New stages know no document until attach is
        // called again.
        m_stages = std::move(stages);
        m_work = std::move(work);
        m_tileSize = kTileSize;
        return kEngineOk;
    });
}

void RenderPipeline::attach(RawTileDocument* document)
{
    m_document = document;
    TileStage* order[] = {m_stages.demosaic.get(), m_stages.color.get(), m_stages.oldEngine.get(),
                          m_stages.noiseReduction.get(), m_stages.klv.get()};
    for (TileStage* stage : order)
        if (stage)
            stage->attach(document);
}

int RenderPipeline::processTileSafe(int32_t tile, const RenderSettings& settings, char*)
{
    return guardEngineCall([&] {
        if (!m_document)
            return kEngineCannotOpen;
        // The locals are destroyed in reverse order: first the table lock, then the tile claim,
        // and this hold last.
        std::shared_lock<DevelopmentLock> shared = m_document->holdAdjustment(m_adjustment);
        // Asked after the hold is taken, because a stop may have been requested while waiting for
        // it.
        if (m_stop && m_stop())
            return kEngineAborted;
        TileClaim claim(m_document->tiles(settings[RenderSettings::kLevel]), tile);
        const DevelopmentProcessor* processor = m_document->processor();
        // Stays an empty lock when there is no processor; developRect then returns
        // kEngineCannotOpen.
        std::shared_lock<std::shared_mutex> tables;
        if (processor)
            tables = processor->readTables();
        char stop = 0;
        return processTile(tile, settings, &stop);
    });
}

// Develops into the caller's planes and records nothing in the document: no tile is claimed and
// the progress callback is empty, so the tile's state stays as it was.
int RenderPipeline::developTileInto(int32_t tile, const RenderSettings& settings, const TilePlanes& planes)
{
    return guardEngineCall([&] {
        if (!m_document)
            return kEngineCannotOpen;
        if (!planes.mosaic || !planes.red || !planes.green || !planes.blue || !planes.detail)
            return kEngineNotAvailable;
        std::shared_lock<DevelopmentLock> shared = m_document->holdAdjustment(m_adjustment);
        const DevelopmentProcessor* processor = m_document->processor();
        std::shared_lock<std::shared_mutex> tables;
        if (processor)
            tables = processor->readTables();
        const int32_t level = settings[RenderSettings::kLevel];
        const int32_t state = m_document->tileState(tile, level);
        if (state == 0)
            return kEngineNotAvailable;
        char stop = 0;
        return developRect(m_document->tileRect(tile, level), state, settings, &stop, [](int32_t) {}, &planes);
    });
}

// Takes no lock itself; processTileSafe calls it with the adjustment hold and the table lock in
// place.
int RenderPipeline::processTile(int32_t tile, const RenderSettings& settings, char* stopFlag)
{
    const int32_t level = settings[RenderSettings::kLevel];
    if (!m_document)
        return kEngineCannotOpen;
    const int32_t state = m_document->tileState(tile, level);
    if (state == 0)
        return kEngineNotAvailable;
    const InclusiveRect rect = m_document->tileRect(tile, level);
    // A stopped tile keeps its former state, so half-made planes are not recorded as done.
    auto markDone = [&](int32_t reached) {
        if (*stopFlag == 0)
            m_document->setTileState(reached, tile, level);
    };
    return developRect(rect, state, settings, stopFlag, markDone, nullptr);
}

// The starting state comes from the caller and the one reached goes back through reached, so a
// part's progress never alters the state of the whole tile. No hold, claim or table lock is taken
// here.
int RenderPipeline::processTilePart(int32_t tile, const InclusiveRect& part, int32_t state,
                                    const RenderSettings& settings, int32_t& reached)
{
    // Set first, so that an early error reports no progress.
    reached = state;
    return guardEngineCall([&] {
        if (!m_document)
            return kEngineCannotOpen;
        if (m_document->tileState(tile, settings[RenderSettings::kLevel]) == 0)
            return kEngineNotAvailable;
        char stop = 0;
        return developRect(part, state, settings, &stop, [&](int32_t done) { reached = done; }, nullptr);
    });
}

int RenderPipeline::developRect(const InclusiveRect& rect, int32_t state, const RenderSettings& settings,
                                char* stopFlag, const std::function<void(int32_t)>& markDone,
                                const TilePlanes* into)
{
    const int32_t level = settings[RenderSettings::kLevel];
    const DevelopmentProcessor* processor = m_document->processor();
    const CameraProcessingRecord* record = processor ? processor->cameraRecord() : nullptr;
    const UserAdjuster* adjuster = processor ? processor->adjuster() : nullptr;
    if (!record || !adjuster)
        return kEngineCannotOpen;

    const int32_t restart = m_document->restartLevel();
    // Index 0 is the mosaic, 1 to 3 the output, 4 to 6 the kept result of the raw part and 7 the
    // detail plane used for sharpening. With caller planes, 4 to 6 stay null.
    PlaneBuffer* p[LevelPlanes::kPlaneCount] = {};
    if (into) {
        // The stages read the mosaic only.
        p[0] = const_cast<PlaneBuffer*>(into->mosaic);
        p[1] = into->red;
        p[2] = into->green;
        p[3] = into->blue;
        p[7] = into->detail;
    } else {
        for (int32_t i = 0; i < LevelPlanes::kPlaneCount; ++i)
            p[i] = m_document->plane(i, level);
    }
    const bool full = settings[RenderSettings::kFullSize] != 0;

    // The old engine serves only model codes up to 257, when the new engine is not asked for. If
    // it is missing, the call fails rather than switch engines silently; if it is present but
    // cannot handle the plane's width, the new stages below take over.
    if (!into && processor->modelCode() <= 257 && settings[RenderSettings::kNewEngine] == 0 &&
        (!m_stages.oldEngine || m_stages.oldEngine->supportsLevelWidth(p[0] ? p[0]->width() : 0))) {
        if (!m_stages.oldEngine)
            return kEngineNotAvailable;
        m_stages.oldEngine->run(stopFlag, rect, p[0], p[1], p[2], p[3]);
        // The old engine leaves YCC in planes 1 to 3, which is converted in place; an interrupted
        // run is not worth converting.
        if (*stopFlag == 0) {
            const int32_t type = record->colorModeParameter == 1 ? kColorTypeAdobeRgb : kColorTypeSrgb;
            if (int code = convertYccPlanesToWorking(type, p[1]->view(), p[2]->view(), p[3]->view(), rect))
                return code;
        }
        markDone(TileState::kFinished);
        return kEngineOk;
    }
    if (!m_stages.demosaic || !m_stages.color || !m_stages.noiseReduction || !m_stages.klv || !m_work)
        return kEngineNotAvailable;

    // Either branch fills m_work, which is all that demosaicing reads. Demosaicing also writes the
    // detail plane p[7], so this must run before colorPart sharpens.
    auto rawPart = [&](PlaneBuffer* red, PlaneBuffer* green, PlaneBuffer* blue) {
        if (adjuster->userEnableNR != 0)
            m_stages.noiseReduction->process(settings, stopFlag, rect, p[0], m_work.get());
        else
            copyRawIntoWork(*p[0], *m_work, rect);
        m_stages.demosaic->run(settings, stopFlag, rect, m_work.get(), red, green, blue, p[7]);
        if (adjuster->userEnableKLV != 0)
            m_stages.klv->run(settings, stopFlag, rect, red, green, blue);
    };
    auto colorPart = [&](PlaneBuffer* red, PlaneBuffer* green, PlaneBuffer* blue) {
        m_stages.color->run(settings, stopFlag, rect, red, green, blue, p[1], p[2], p[3]);
        // Sharpening changes p[2] alone and has to come before toRgb, which rewrites all three
        // planes as RGB.
        if (full)
            m_stages.demosaic->sharpen(settings, stopFlag, rect, p[7], p[2]);
        m_stages.color->toRgb(settings, stopFlag, rect, p[1], p[2], p[3]);
    };

    if (!into && m_document->workPlanesAllocated(level)) {
        // Planes 4 to 6 keep the raw part's result, so a change of colour settings need not repeat
        // it: with state and restart both at kRawDone this block is skipped and the kept planes
        // are used.
        if (state < restart || restart < TileState::kRawDone) {
            rawPart(p[4], p[5], p[6]);
            markDone(TileState::kRawDone);
        }
        // Tests the state on entry, not the one just marked, so a tile that was below the restart
        // level goes through both parts. With state and restart both at kFinished, nothing is
        // redone here.
        if (state < restart || restart < TileState::kFinished) {
            colorPart(p[4], p[5], p[6]);
            markDone(TileState::kFinished);
        }
        return kEngineOk;
    }
    // Without work planes the raw result lies in the output planes and colorPart overwrites it.
    // Nothing remains to restart from, so both parts run whatever the state, and only kFinished is
    // reported.
    rawPart(p[1], p[2], p[3]);
    colorPart(p[1], p[2], p[3]);
    markDone(TileState::kFinished);
    return kEngineOk;
}

void RenderPipeline::copyToOutput(int32_t tile, const RenderSettings& settings, char*)
{
    const int32_t level = settings[RenderSettings::kLevel];
    if (!m_document || m_document->tileState(tile, level) == 0)
        return;
    int32_t selector = settings[RenderSettings::kDiagnosticOutput];
    // These selectors show planes 4 to 7; without work planes the mosaic is shown in grey instead.
    if (selector >= 5 && selector <= 9 && !m_document->workPlanesAllocated(level))
        selector = 4;
    // Source planes of red, green and blue per selector, with gamma and
    // offset.
    struct View {
        int32_t red, green, blue;
        bool gamma;
        int32_t offset;
    };
    static constexpr View kViews[] = {
        {1, 1, 1, false, 0}, {2, 2, 2, false, 0}, {3, 3, 3, false, 0}, {0, 0, 0, false, 0}, {4, 5, 6, true, 0},
        {4, 4, 4, true, 0},  {5, 5, 5, true, 0},  {6, 6, 6, true, 0},  {7, 7, 7, false, 8192},
    };
    // Any other selector leaves the developed output as it is.
    if (selector < 1 || selector > 9)
        return;
    // Selectors count from 1: selector 5 reads entry 4, planes 4, 5 and 6 with gamma.
    const View& view = kViews[selector - 1];
    PlaneBuffer* from[3] = {m_document->plane(view.red, level), m_document->plane(view.green, level),
                            m_document->plane(view.blue, level)};
    PlaneBuffer* to[3] = {m_document->plane(1, level), m_document->plane(2, level), m_document->plane(3, level)};
    for (PlaneBuffer* plane : from)
        if (!plane)
            return;
    const InclusiveRect rect = m_document->tileRect(tile, level);
    for (int32_t y = rect.y0; y <= rect.y1; ++y)
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            // All three samples are read before any is written, because selectors 1 to 3 use an
            // output plane as their source.
            int16_t out[3];
            for (int32_t c = 0; c < 3; ++c)
                out[c] = diagnosticSample(*from[c]->pixel(x, y), view.gamma, view.offset);
            for (int32_t c = 0; c < 3; ++c)
                *to[c]->pixel(x, y) = out[c];
        }
}

} // namespace vize_moriva
