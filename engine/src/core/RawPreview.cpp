// The engine's own preview of an opened RAW file: the whole image of one
// level developed by four worker threads, converted to 8-bit screen pixels,
// fitted to the display size and, for a version, passed through its curves.

#include <algorithm>
#include <atomic>

#include "base/XpThread.h"
#include "engine/core/EngineResult.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "engine/core/RenderPipeline.h"
#include "engine/core/RenderSettings.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpPixmapOps.h"
#include "imaging/XpScale.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

namespace {

// The single-precision 1.7: a display wider than this is filled across its
// width and cropped in height.
constexpr double kWideDisplayRatio = double(1.7f);

// One worker: every stride-th tile from its own number on, with its own
// pipeline.
struct PreviewWorker {
    int32_t firstTile = 0;
    int32_t endTile = 0;
    int32_t stride = 1;
    RenderPipeline* pipeline = nullptr;
    const RenderSettings* settings = nullptr;
    std::atomic<int32_t>* failedTiles = nullptr;
    XpThread* thread = nullptr;
};

uint32_t runPreviewWorker(void* argument)
{
    auto& worker = *static_cast<PreviewWorker*>(argument);
    for (int32_t t = worker.firstTile; t < worker.endTile; t += worker.stride) {
        char callerFlag = 0;
        if (worker.pipeline->processTileSafe(t, *worker.settings, &callerFlag) != kEngineOk)
            worker.failedTiles->fetch_add(1, std::memory_order_relaxed);
    }
    return 0;
}

int32_t clampShort(int32_t v)
{
    return v <= 0 ? 0 : (v >= 65535 ? 65535 : v);
}

} // namespace

PreviewFit previewFit(int32_t width, int32_t height, int32_t displayWidth, int32_t displayHeight, bool reduced)
{
    PreviewFit fit;
    fit.width = width;
    fit.height = height;
    if (reduced) {
        int32_t a = 0;
        int32_t b = 0;
        xpFitSize(width, height, displayWidth, displayHeight, a, b);
        xpFitSize(a, b, RawImageFile::kReducedPreviewWidth, RawImageFile::kReducedPreviewHeight, a, b);
        fit.width = a;
        fit.height = b;
        return fit;
    }
    if (displayWidth == width && displayHeight == height)
        return fit;
    if (displayHeight > 0 && width > 0 && double(displayWidth) / double(displayHeight) > kWideDisplayRatio) {
        const int64_t nh = int64_t(displayWidth) * height / width;
        fit.width = displayWidth;
        fit.height = int32_t(std::min<int64_t>(nh, INT32_MAX));
        // The middle rows of the display's height (all of them when the
        // image is flatter than the display).
        const int64_t top = std::max<int64_t>((nh - displayHeight) / 2, 0);
        const int64_t bottom = std::min<int64_t>((displayHeight + nh) / 2, nh);
        fit.crop = XpRect(0, int32_t(top), displayWidth, int32_t(bottom));
        return fit;
    }
    fit.width = displayWidth;
    fit.height = displayHeight;
    return fit;
}

void applyPreviewCurves(XpPixmapBgra& pixmap, const ToneCurveRecord curves[4])
{
    XpToneCurve curve[4];
    for (int32_t i = 0; i < 4; ++i)
        curve[i].SetFromCurveRecord(curves[i]);
    const bool masterIsIdentity = curve[0].IsIdentity();
    XpToneTable8 table[4];
    for (int32_t i = 0; i < 4; ++i) {
        table[i] = curve[i].BuildTable8(256);
        if (!table[i] || table[i]->size() != 256)
            return;
    }
    const std::vector<uint8_t>& tm = *table[0];
    const std::vector<uint8_t>& tr = *table[1];
    const std::vector<uint8_t>& tg = *table[2];
    const std::vector<uint8_t>& tb = *table[3];
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    for (int32_t y = 0; y < pixmap.GetHeight(); ++y) {
        uint8_t* p = plane->GetRow(y);
        for (int32_t x = 0; x < pixmap.GetWidth(); ++x, p += 4) {
            int32_t b8 = p[0];
            int32_t g8 = p[1];
            int32_t r8 = p[2];
            if (!masterIsIdentity) {
                const int32_t r16 = 257 * r8;
                const int32_t g16 = 257 * g8;
                const int32_t b16 = 257 * b8;
                const int32_t cb = (512 * b16 - 339 * g16 - 173 * r16) >> 10;
                const int32_t cr = (512 * r16 - 429 * g16 - 83 * b16) >> 10;
                const int32_t yi = (601 * g16 + 306 * r16 + 117 * b16) >> 18;
                const int32_t luma = tm[size_t(std::clamp(yi, 0, 255))] * 257 * 1024;
                r8 = clampShort((1436 * cr + luma) >> 10) >> 8;
                g8 = clampShort((luma - 352 * cb - 731 * cr) >> 10) >> 8;
                b8 = clampShort((1815 * cb + luma) >> 10) >> 8;
            }
            p[0] = tb[size_t(b8)];
            p[1] = tg[size_t(g8)];
            p[2] = tr[size_t(r8)];
        }
    }
}

std::unique_ptr<XpPixmapBgra> RawImageFile::renderPreview(const UserAdjuster* settings,
                                                          const ToneCurveRecord* curves, int32_t* error,
                                                          bool reduced)
{
    int32_t ignored = 0;
    int32_t& code = error ? *error : ignored;
    code = 0;
    RawTileDocument* document = m_tileDocument.get();
    if (!document || (!settings && !m_adjuster))
        return nullptr;

    const int32_t level = reduced ? 1 : 0;
    RenderSettings renderSettings;
    renderSettings[RenderSettings::kLevel] = level;
    renderSettings[RenderSettings::kFullSize] = level == 0;
    renderSettings[RenderSettings::kNewEngine] = 1;
    renderSettings[RenderSettings::kVectorKernels] = 0; // previews never use the vector kernels

    // The new settings and their tables: the development lock, taken alone
    // inside takeAdjuster, keeps this rebuild apart from any tile in flight.
    // Each tile takes them back should a render of other settings hand its
    // own over meanwhile.
    const UserAdjuster wanted(settings ? *settings : *m_adjuster);
    {
        XpSingleLock handOver(&m_lock);
        document->takeAdjuster(wanted);
    }

    const int32_t tiles = document->tileCount(level);
    // No more workers than tiles: a worker without a tile would still set
    // up a pipeline of tile-sized planes and start a thread for nothing.
    const int32_t workerCount = std::clamp(tiles, 1, kPreviewWorkers);
    std::atomic<int32_t> failedTiles{0};
    PreviewWorker workers[kPreviewWorkers];
    std::unique_ptr<RenderPipeline> pipelines[kPreviewWorkers];
    for (int32_t i = 0; i < workerCount; ++i) {
        PreviewWorker& worker = workers[i];
        worker.firstTile = i;
        worker.endTile = tiles;
        worker.stride = workerCount;
        worker.settings = &renderSettings;
        worker.failedTiles = &failedTiles;
        pipelines[i] = std::make_unique<RenderPipeline>();
        if (pipelines[i]->createStages(RenderPipeline::kTileSize) != kEngineOk) {
            failedTiles.fetch_add(1, std::memory_order_relaxed);
            worker.endTile = 0;
        }
        pipelines[i]->attach(document);
        pipelines[i]->setAdjustment(&wanted);
        worker.pipeline = pipelines[i].get();
        worker.thread = XpThread::Create(runPreviewWorker, &worker);
    }
    for (int32_t i = 0; i < workerCount; ++i) {
        PreviewWorker& worker = workers[i];
        if (worker.thread)
            XpThread::Join(worker.thread);
        else
            runPreviewWorker(&worker); // a worker that could not start: its tiles here
    }
    for (auto& pipeline : pipelines)
        pipeline.reset();
    // Tiles that failed keep stale pixels: no preview is better than a
    // wrong one.
    if (failedTiles.load() != 0)
        return nullptr;

    const int32_t w = level == 0 ? m_width : previewWidth();
    const int32_t h = level == 0 ? m_height : previewHeight();
    PlaneBuffer* red = document->plane(1, level);
    PlaneBuffer* green = document->plane(2, level);
    PlaneBuffer* blue = document->plane(3, level);
    if (!red || !green || !blue || w <= 0 || h <= 0)
        return nullptr;
    std::unique_ptr<XpPixmapBgra> pixmap(new (std::nothrow) XpPixmapBgra);
    if (!pixmap || pixmap->Allocate(w, h) != XP_OK) {
        code = XP_E_OUT_OF_MEMORY;
        return nullptr;
    }
    // The conversion writes blue, green and red: the fourth byte is made
    // opaque first rather than left as the allocation found it.
    xpFillPixmap(*pixmap, 0, 0, 0, 255);
    const XpPlaneBase* screen = pixmap->GetPlane(0);
    if (convertWorkingToScreen(red->view(), green->view(), blue->view(), InclusiveRect{0, 0, w - 1, h - 1},
                               screen->GetRow(0), screen->GetStride()) != 0)
        return nullptr;

    const PreviewFit fit = previewFit(w, h, m_displayWidth, m_displayHeight, reduced);
    if (fit.width <= 0 || fit.height <= 0)
        return nullptr;
    if ((fit.width != w || fit.height != h) && xpResizePixmap(*pixmap, fit.width, fit.height) != XP_OK)
        return nullptr;
    if (!fit.crop.IsEmpty() && xpCropPixmapInPlace(*pixmap, fit.crop) != XP_OK)
        return nullptr;

    if (curves)
        applyPreviewCurves(*pixmap, curves);
    return pixmap;
}

std::unique_ptr<XpPixmapBgra> RawImageFile::flipMirroredPreview(const XpPixmapBgra& preview) const
{
    if (!mirrored())
        return std::unique_ptr<XpPixmapBgra>(preview.Clone());
    return xpRotatePixmapForOrientation(preview, xpOrientationFromTurnAndFlip(0, true));
}

} // namespace vize_moriva
