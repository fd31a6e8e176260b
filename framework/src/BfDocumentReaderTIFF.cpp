/*
 * Loads a TIFF on the reader's thread and stores it at three sizes, each smaller one resampled
 * from the one before. Every step can fail and ends the read with its code, so the plain image
 * settings are applied only once all three levels are stored.
 */
#include "framework/BfDocumentReaderTIFF.h"

#include <algorithm>

#include "base/XpFile.h"
#include "framework/BfImage.h"
#include "imaging/XpScale.h"

namespace {

constexpr int32_t kPreviewSide = 640;

// The source resampled to the size; null when memory runs out.
std::unique_ptr<XpPixmapRgb16> resampled(const XpPixmapRgb16& source, const XpSize& size, XpResult& result)
{
    auto target = std::make_unique<XpPixmapRgb16>();
    result = target->Allocate(size.x, size.y);
    if (result == XP_OK)
        result = xpScalePixmapInto(*target, source);
    // A pixmap whose scaling failed is dropped, so callers need only test the pointer and return
    // the result.
    if (result != XP_OK)
        target.reset();
    return target;
}

} // namespace

BfDocumentReaderTIFF::BfDocumentReaderTIFF() = default;

BfDocumentReaderTIFF::~BfDocumentReaderTIFF()
{
    // The thread reads through m_tiff: it ends before the member goes.
    wait();
}

void BfDocumentReaderTIFF::levelSizes(int32_t width, int32_t height, XpSize& preview, XpSize& small)
{
    int32_t w1 = 0;
    int32_t h1 = 0;
    xpFitSize(width, height, kPreviewSide, kPreviewSide, w1, h1);
    // An image smaller than the preview box is not enlarged. Thirds are truncated: a 640 x 480
    // preview gives 213 x 160, and a side of 2 would give 0, hence the minimum of 1.
    w1 = std::min(w1, width);
    h1 = std::min(h1, height);
    preview = XpSize(w1, h1);
    small = XpSize(std::max(1, w1 / 3), std::max(1, h1 / 3));
}

XpResult BfDocumentReaderTIFF::read(XpImageIoProgressCallback* progress)
{
    XpFile file;
    if (XpResult r = openImageFile(m_tiff, file))
        return r;

    std::unique_ptr<XpPixmapRgb16> full =
        m_tiff.ReadImageRgb16At(file, 0, progress, askRepairCallback(), repairedCallback());
    if (!full)
        return m_tiff.GetLastError() != XP_OK ? m_tiff.GetLastError() : XP_E_IMAGE_DATA;
    const int32_t width = full->GetWidth();
    const int32_t height = full->GetHeight();
    if (XpResult r = storeEngineLevel(*full, BfImage::kLevelFull))
        return r;

    XpSize previewSize;
    XpSize smallSize;
    levelSizes(width, height, previewSize, smallSize);
    XpResult r = XP_OK;
    std::unique_ptr<XpPixmapRgb16> preview = resampled(*full, previewSize, r);
    // The small level is made from the preview, so the full-size samples can be freed here. Width
    // and height were copied earlier for the settings below.
    full.reset();
    if (!preview)
        return r;
    if ((r = storeEngineLevel(*preview, BfImage::kLevelPreview)) != XP_OK)
        return r;
    std::unique_ptr<XpPixmapRgb16> small = resampled(*preview, smallSize, r);
    if (!small)
        return r;
    if ((r = storeEngineLevel(*small, BfImage::kLevelSmall)) != XP_OK)
        return r;

    setPlainImageSettings(width, height);
    return XP_OK;
}
