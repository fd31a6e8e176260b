#include "framework/BfDocumentReaderJPEG.h"

#include <algorithm>

#include "base/XpFile.h"
#include "framework/BfDocument.h"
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

int32_t BfDocumentReaderJPEG::fullEighths(const XpSize& stored, const XpSize& cover, uint64_t maxPixels)
{
    int32_t eighths = 8;
    if (cover.x > 0 && cover.y > 0)
        eighths = xpJpegCoveringEighths(stored, cover);
    if (maxPixels > 0)
        eighths = std::min(eighths, xpJpegEighthsWithin(stored, maxPixels));
    return eighths;
}

XpResult BfDocumentReaderJPEG::read(XpImageIoProgressCallback* progress)
{
    XpFile file;
    if (XpResult r = openImageFile(m_jpeg, file))
        return r;

    // Level 3 at the size the opener needs: the picture's own unless it
    // asked for less. The cover is of the picture as shown, which for
    // Orientation 5 to 8 is the stored frame turned.
    int32_t full = 8;
    if ((readCover().x > 0 && readCover().y > 0) || readMaxPixels() > 0) {
        XpSize stored(0, 0);
        if (XpResult r = m_jpeg.GetStoredSize(file, 0, stored, true))
            return r;
        XpSize cover = readCover();
        if (document()->imageInformation().orientation() % 2 != 0)
            cover = XpSize(cover.y, cover.x);
        full = fullEighths(stored, cover, readMaxPixels());
    }

    // Each level is decoded straight into its engine planes: no decoded copy
    // of the whole picture is made beside them.
    XpSize size(0, 0);
    if (XpResult r = storeJpegLevel(m_jpeg, file, progress, full, BfImage::kLevelFull, size))
        return r;
    int32_t reductions[3] = {1, 1, 1};
    levelReductions(size.x, reductions);
    static constexpr int32_t kSmallerLevels[2] = {BfImage::kLevelPreview, BfImage::kLevelSmall};
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t eighths = std::max(1, full / reductions[i + 1]);
        XpSize levelSize(0, 0);
        if (XpResult r = storeJpegLevel(m_jpeg, file, progress, eighths, kSmallerLevels[i], levelSize))
            return r;
    }
    setPlainImageSettings(size.x, size.y);
    return XP_OK;
}
