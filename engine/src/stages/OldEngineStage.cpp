#include "engine/stages/OldEngineStage.h"

#include <algorithm>
#include <memory>

#include "engine/core/CameraParameterSet.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineResult.h"
#include "engine/stages/OldEngineLineFilters.h"
#include "engine/stages/OldEnginePixelChain.h"
#include "engine/stages/OldEngineRowChain.h"

namespace vize_moriva {

namespace {

// The newest camera model the path serves.
constexpr int32_t kLastOldEngineModel = 257;
// The line position of a level column.
constexpr int32_t kLineOffset = 8;
// Rows of output words a run takes before its first stored row: the row
// chain fills its five-line windows with them.
constexpr int32_t kRowsBeforeTile = 4;
// The colour-difference row stored with row i is the one written two rows
// earlier (the centre of the row chain's windows).
constexpr int32_t kFirstColourSlot = 2;

bool coversRectangle(const PlaneBuffer* plane, int32_t x1, int32_t y1)
{
    return plane && plane->isValid() && x1 < plane->width() && y1 < plane->height();
}

int16_t colourDifference(uint16_t widened)
{
    return static_cast<int16_t>((widened >> 2) - 8192);
}

} // namespace

int OldEngineStage::setup(RenderPipeline* pipeline, int32_t /*tileSize*/)
{
    m_pipeline = pipeline;
    return kEngineOk;
}

void OldEngineStage::attach(const DevelopmentProcessor* processor)
{
    m_processor = processor;
}

bool OldEngineStage::supportsLevelWidth(int32_t width)
{
    return oldEngineSupportsWidth(width);
}

bool OldEngineStage::isChosen(int32_t modelCode, const RenderSettings& settings, int32_t levelWidth)
{
    return settings[RenderSettings::kNewEngine] == 0 && modelCode <= kLastOldEngineModel &&
           supportsLevelWidth(levelWidth);
}

void OldEngineStage::run(bool cancel, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const PlaneBuffer* raw,
                         PlaneBuffer* planeCr, PlaneBuffer* planeY, PlaneBuffer* planeCb)
{
    if (cancel)
        return;
    const CameraProcessingRecord* record = m_processor ? m_processor->cameraRecord() : nullptr;
    const CameraParameterSet* parameters = record ? record->parameterSet : nullptr;
    if (!parameters || !parameters->baseAsicGam || !parameters->baseParameterBlock)
        throw error(kEngineCannotOpen);
    // The lines of both chains hold a level of at most 4000 columns with
    // the margins; a wider one is refused rather than overrun.
    if (!raw || !raw->isValid() || !supportsLevelWidth(raw->width()) || raw->margin() < kFeedMargin)
        throw error(kEngineNotAvailable);
    if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1 || !coversRectangle(raw, x1, y1) ||
        !coversRectangle(planeCr, x1, y1) || !coversRectangle(planeY, x1, y1) || !coversRectangle(planeCb, x1, y1))
        throw error(kEngineNotAvailable);

    const CameraParameterBlock& block = *parameters->baseParameterBlock;
    const int32_t c0 = std::max(x0 - kFeedMargin, 0);
    const int32_t c1 = x1 + kFeedMargin;
    const int32_t r0 = y0 - kFeedMargin;
    const int32_t r1 = y1 + kFeedMargin;
    const int32_t n = c1 - c0 + 1;

    auto pixels = std::make_unique<OldEnginePixelChain>(n, block, *parameters->baseAsicGam);
    auto rows = std::make_unique<OldEngineRowChain>(block);
    auto highBytes = std::make_unique<OldEngineLine<uint16_t>>();
    auto lowBytes = std::make_unique<OldEngineLine<uint16_t>>();
    highBytes->fill(0);
    lowBytes->fill(0);

    // The feed walks the fed area in raster order and starts over at its
    // top once past the bottom (the chain runs ahead of the rows it emits).
    int32_t c = c0, r = r0;
    const auto feed = [&] {
        pixels->feed(*raw->pixel(c, r), r % 2, c % 2);
        if (++c > c1) {
            c = c0;
            if (++r > r1)
                r = r0;
        }
    };

    for (int32_t k = 0; k < 6 * n + 28; ++k) {
        pixels->step();
        feed();
    }

    m_lastRow = 0;
    int32_t slot = kFirstColourSlot;
    for (int32_t i = r0; i <= r1; ++i) {
        for (int32_t k = 0; k < n; ++k) {
            pixels->step();
            const int32_t word = pixels->word();
            (*lowBytes)[c0 + k + kLineOffset] = static_cast<uint16_t>(word & 0xFF);
            (*highBytes)[c0 + k + kLineOffset] = static_cast<uint16_t>((word >> 8) & 0xFF);
            feed();
        }
        // A tile at the left edge has no fed columns left of column 0; the
        // row filters reach two positions left of the tile's margin there,
        // which take the row mirrored about column 0, as the planes'
        // margins do.
        for (int32_t j = 1; c0 - j >= x0 - kFeedMargin; ++j) {
            (*lowBytes)[c0 + kLineOffset - j] = (*lowBytes)[c0 + kLineOffset + j];
            (*highBytes)[c0 + kLineOffset - j] = (*highBytes)[c0 + kLineOffset + j];
        }

        if (i >= y0 - kRowsBeforeTile)
            rows->processRow(*highBytes, *lowBytes, y0 - kRowsBeforeTile, x0 + kLineOffset - 2,
                             x1 + kLineOffset + 2, i);

        if (i >= y0 && i <= y1) {
            const OldEngineLine<uint16_t>& luma = rows->aperture().output();
            const OldEngineLine<uint16_t>& colour = rows->chromaRegions().colourLine(slot);
            int16_t* outY = planeY->row(i);
            int16_t* outCr = planeCr->row(i);
            int16_t* outCb = planeCb->row(i);
            for (int32_t x = x0; x <= x1; ++x) {
                const int32_t e = (x + kLineOffset) & ~1;
                outY[x] = static_cast<int16_t>(luma[x + kLineOffset] >> 2);
                outCr[x] = colourDifference(colour[e + 1]);
                outCb[x] = colourDifference(colour[e]);
            }
            slot = (slot + 1) % kOldEngineRingLines;
        }
        m_lastRow = i - 2;
    }
}

} // namespace vize_moriva
