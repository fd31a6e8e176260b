#include "engine/core/Renderer.h"

#include <algorithm>
#include <vector>

#include "base/XpThread.h"
#include "engine/UserAdjuster.h"
#include "engine/core/EngineResult.h"
#include "engine/core/RawTileDocument.h"

namespace vize_moriva_utility {

using namespace vize_moriva;

Renderer::Renderer(TileStageFactory stageFactory) : m_stageFactory(std::move(stageFactory)) {}

bool Renderer::meets(const InclusiveRect& tile, const RenderRequest& request)
{
    // Both rectangles include their right column and bottom row, so one
    // shared sample is enough: a request one column wide, or a tile one
    // column wide at the image's edge, is still developed.
    return std::max(request.left, tile.x0) <= std::min(request.right, tile.x1) &&
           std::max(request.top, tile.y0) <= std::min(request.bottom, tile.y1);
}

int Renderer::render(RenderRequest& request)
{
    XpFpuRoundingGuard nearest;
    m_failedTiles = 0;
    RawTileDocument* document = request.file ? request.file->tileDocument() : nullptr;
    if (!request.adjuster || !document)
        return kEngineNotAvailable;
    RenderProgress* progress = request.progress;
    if (progress)
        progress->begin(request);

    const int32_t level = request.level;
    std::vector<int32_t> tiles;
    for (int32_t t = 0; t < document->tileCount(level); ++t)
        if (meets(document->tileRect(t, level), request))
            tiles.push_back(t);

    RenderSettings settings;
    settings[RenderSettings::kLevel] = level;
    settings[RenderSettings::kFullSize] = level == 0;
    settings[RenderSettings::kNewEngine] = request.useOldEngine == 0;
    settings[RenderSettings::kVectorKernels] = request.useSIMD != 0;

    const UserAdjuster adjuster(*request.adjuster);
    document->takeAdjuster(adjuster);

    int result = kEngineOk;
    RenderPipeline pipeline(m_stageFactory);
    if (int code = pipeline.createStages(RenderPipeline::kTileSize)) {
        result = code;
    } else {
        pipeline.attach(document);
        // A render of other settings beside this one (one withdrawn for
        // these, still finishing its tile) may hand its own over between
        // two tiles: each tile takes these back if so.
        pipeline.setAdjustment(&adjuster);
        // Asked again once the tile's hold is taken: a cancel that came
        // after the check below then still stops the tile.
        pipeline.setStop([this] { return isCancelled(); });
        for (int32_t tile : tiles) {
            if (isCancelled())
                break;
            char callerFlag = 0;
            if (int code = pipeline.processTileSafe(tile, settings, &callerFlag)) {
                ++m_failedTiles;
                if (result == kEngineOk)
                    result = code;
            }
            if (!isCancelled() && progress)
                progress->tileDone(request);
        }
    }

    const bool cancelled = isCancelled();
    if (!tiles.empty() && !cancelled && result == kEngineOk) {
        request.resultRed = document->plane(1, level);
        request.resultGreen = document->plane(2, level);
        request.resultBlue = document->plane(3, level);
    }
    if (progress) {
        if (!tiles.empty()) {
            if (cancelled)
                progress->cancelled(request);
            else
                progress->finished(request);
        }
        progress->end(request);
    }
    return result;
}

void Renderer::cancel()
{
    m_cancelled.store(true, std::memory_order_release);
}

bool Renderer::isCancelled() const
{
    return m_cancelled.load(std::memory_order_acquire);
}

} // namespace vize_moriva_utility
