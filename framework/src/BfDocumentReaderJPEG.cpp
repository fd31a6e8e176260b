#include "framework/BfDocumentReaderJPEG.h"

#include "base/XpFile.h"
#include "framework/BfImage.h"

namespace {

constexpr int32_t kPreviewWidth = 640;

} // namespace

BfDocumentReaderJPEG::BfDocumentReaderJPEG() = default;

BfDocumentReaderJPEG::~BfDocumentReaderJPEG()
{
    // The thread reads through m_jpeg: it ends before the member goes.
    wait();
}

void BfDocumentReaderJPEG::levelReductions(int32_t width, int32_t (&reductions)[3])
{
    int32_t r = width / kPreviewWidth;
    if (r < 1)
        r = 1;
    else if (r > 2)
        r = 4;
    reductions[0] = 1;
    reductions[1] = r;
    reductions[2] = 2 * r;
}

XpResult BfDocumentReaderJPEG::read(XpImageIoProgressCallback* progress)
{
    XpFile file;
    if (XpResult r = openImageFile(m_jpeg, file))
        return r;

    static constexpr int32_t kLevels[3] = {BfImage::kLevelFull, BfImage::kLevelPreview, BfImage::kLevelSmall};
    int32_t reductions[3] = {1, 1, 1};
    int32_t width = 0;
    int32_t height = 0;
    for (int32_t i = 0; i < 3; ++i) {
        std::unique_ptr<XpPixmapRgb8> pixels = m_jpeg.ReadRgbImageReduced(file, 0, progress, reductions[i]);
        if (!pixels)
            return m_jpeg.GetLastError() != XP_OK ? m_jpeg.GetLastError() : XP_E_IMAGE_DATA;
        if (i == 0) {
            width = pixels->GetWidth();
            height = pixels->GetHeight();
            levelReductions(width, reductions);
        }
        if (XpResult r = storeEngineLevel(*pixels, kLevels[i]))
            return r;
    }
    setPlainImageSettings(width, height);
    return XP_OK;
}
