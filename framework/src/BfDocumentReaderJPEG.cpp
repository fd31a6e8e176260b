#include "framework/BfDocumentReaderJPEG.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "base/XpFile.h"
#include "framework/BfDocument.h"
#include "framework/BfFullSizeBands.h"
#include "framework/BfImage.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "platform/XpCms.h"

namespace {

constexpr int32_t kPreviewWidth = 640;

std::atomic<uint64_t> g_unreadFullSizePixels{BfDocumentReaderJPEG::kUnreadFullSizePixels};

// One full-size read at a time: a conversion's step that finds the level
// still unread waits for the read under way instead of reading it again.
std::mutex g_fullSizeReadLock;

// Takes a decode's rows into the bands a window widens from; stops between
// rows once cancelled.
class BandsSink final : public XpJpegRowSink {
public:
    BandsSink(BfFullSizeBands& bands, const std::atomic<bool>& cancelled) : m_bands(bands), m_cancelled(cancelled) {}

    XpResult Begin(int32_t width, int32_t height) override { return m_bands.begin(width, height); }
    XpResult Rows(int32_t first, int32_t count, const uint8_t* pixels, size_t stride) override
    {
        if (m_cancelled.load(std::memory_order_acquire))
            return XP_E_FILE_CANCELLED;
        return m_bands.storeRows(first, count, pixels, stride);
    }

private:
    BfFullSizeBands& m_bands;
    const std::atomic<bool>& m_cancelled;
};

} // namespace

BfDocumentReaderJPEG::BfDocumentReaderJPEG() = default;

BfDocumentReaderJPEG::~BfDocumentReaderJPEG()
{
    // The thread reads through m_jpeg: it ends before the member goes.
    wait();
}

uint64_t BfDocumentReaderJPEG::unreadFullSizePixels()
{
    return g_unreadFullSizePixels.load(std::memory_order_relaxed);
}

void BfDocumentReaderJPEG::setUnreadFullSizePixels(uint64_t pixels)
{
    g_unreadFullSizePixels.store(pixels, std::memory_order_relaxed);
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
    XpSize stored(0, 0);
    if (XpResult r = m_jpeg.GetStoredSize(file, 0, stored, true))
        return r;
    int32_t full = 8;
    if ((readCover().x > 0 && readCover().y > 0) || readMaxPixels() > 0) {
        XpSize cover = readCover();
        if (document()->imageInformation().orientation() % 2 != 0)
            cover = XpSize(cover.y, cover.x);
        full = fullEighths(stored, cover, readMaxPixels());
    }

    // Each level is decoded straight into its engine planes: no decoded copy
    // of the whole picture is made beside them. A full size beyond the
    // limit is left unread: its planes are made, their memory untouched,
    // and read when a conversion first needs them (readFullSize).
    XpSize size = xpJpegScaledSize(stored, full);
    if (uint64_t(size.x) * uint64_t(size.y) > unreadFullSizePixels()) {
        if (XpResult r = reserveEngineLevel(size.x, size.y, BfImage::kLevelFull))
            return r;
        document()->setFullSizeOnDemand(true);
    } else if (XpResult r = storeJpegLevel(m_jpeg, file, progress, full, BfImage::kLevelFull, size)) {
        return r;
    }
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

XpResult BfDocumentReaderJPEG::readFullSize(const XpSharedPtr<BfDocument>& document, FullSizeUse use,
                                            const std::atomic<bool>& cancelled)
{
    if (!document || document->kind() != BfDocument::kKindJpeg)
        return XP_E_MISSING_OBJECT;
    std::lock_guard<std::mutex> reading(g_fullSizeReadLock);
    XpSharedPtr<BfPixmap> level;
    XpString path;
    int32_t colorSpace = 1;
    int32_t tileHeight = 0;
    bool mirrored = false;
    {
        BfDocumentReadLock read(*document);
        level = document->image(0).completePixmap(BfImage::kLevelFull);
        path = document->readPath();
        colorSpace = document->imageInformation().fileColorSpace();
        tileHeight = document->imageInformation().tileSize().y;
        mirrored = document->imageInformation().mirrored();
    }
    if (!level || level->type() != BfPixmap::kTypeEngine)
        return XP_E_MISSING_OBJECT;
    if (level->tiles().allDone())
        return XP_OK;
    const std::shared_ptr<BfFullSizeBands> held = document->fullSizeBands();
    if (held && use == FullSizeUse::InView)
        return XP_OK;
    if (held) {
        // Widened whole from the rows a window had read, each band let go
        // once widened.
        if (XpResult r = held->widenAll(cancelled))
            return r;
        document->setFullSizeBands(nullptr);
        return XP_OK;
    }

    XpFile file;
    if (XpResult r = file.OpenPath(path, XP_FILE_READ, XP_SHARE_READ))
        return r;
    XpImageIoJpeg jpeg;
    XpSize stored(0, 0);
    if (XpResult r = jpeg.GetStoredSize(file, 0, stored, true))
        return r;
    // The eighths the open read the level at.
    int32_t eighths = 8;
    while (eighths > 1 && xpJpegScaledSize(stored, eighths) != XpSize(level->width(), level->height()))
        --eighths;
    if (use == FullSizeUse::Whole) {
        if (XpResult r = fillJpegLevel(jpeg, file, eighths, colorSpace, mirrored, level, cancelled))
            return r;
        level->tiles().setAllDone();
        return XP_OK;
    }
    std::shared_ptr<BfFullSizeBands> bands;
    try {
        bands = std::make_shared<BfFullSizeBands>(level, tileHeight, colorSpace,
                                                  foreignProfileTransform(jpeg, file, colorSpace), mirrored);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    BandsSink sink(*bands, cancelled);
    if (XpResult r = jpeg.ReadRgbRows(file, 0, nullptr, eighths, sink))
        return r;
    if (!bands->isComplete())
        return XP_E_IMAGE_DATA;
    document->setFullSizeBands(std::move(bands));
    return XP_OK;
}
