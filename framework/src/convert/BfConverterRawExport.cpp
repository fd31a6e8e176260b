/*
 * Develops a RAW file tile by tile and writes the output pixels straight into the destination
 * pixmap. prepare copies the development settings, so later edits do not reach a running export.
 * convert starts a ParallelDeveloper, which hands each developed tile to the sink, and the sink
 * sends it through one output converter. cancel sets an atomic flag that convert tests before the
 * start, in the sink and after the develop.
 */
#include "framework/convert/BfConverterRawExport.h"

#include <atomic>
#include <new>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/core/ParallelDeveloper.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawTileDocument.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfTile.h"
#include "framework/convert/BfConverterFactory.h"
#include "records/UserAdjuster.h"

using vize_moriva::InclusiveRect;
using vize_moriva::ParallelDeveloper;
using vize_moriva::PlaneBuffer;
using vize_moriva::UserAdjuster;

namespace {

// What the export's tile sink answers when the output converter fails or
// the export was cancelled: the develop stops there.
constexpr int kSinkStopped = 1;

// The share of the tiles written, for the document's progress display (as
// the chain's finished tiles tell it); the end is told by the conversion's
// completion.
void postProgress(const XpSharedPtr<BfDocument>& document, int32_t percent)
{
    XpSharedPtr<BfNotificationProgress> progress(
        new BfNotificationProgress(document, bfNotificationUpdateRect, XpSharedPtr<BfObject>()));
    progress->setPercent(percent);
    bfPostNotification(progress);
}

} // namespace

BfConverterRawExport::BfConverterRawExport(int32_t threadCount) : m_threadCount(threadCount) {}

BfConverterRawExport::~BfConverterRawExport() = default;

XpResult BfConverterRawExport::prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void*)
{
    m_imageIndex = imageIndex;
    if (document) {
        // The clone belongs to this call alone, so its adjuster can be read without a lock.
        if (std::unique_ptr<BfDevelopmentParameters> copy = document->image(imageIndex).developmentParameters().clone())
            m_adjuster.reset(new (std::nothrow) UserAdjuster(*copy->GetAdjusterUnlocked()));
    }
    if (BfApplication* application = bfApplication()) {
        if (const BfConfiguration* configuration = application->getConfiguration())
            m_useSimd = configuration->getUseSIMD();
    }
    return XP_OK;
}

XpResult BfConverterRawExport::convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                                       XpSharedPtr<BfTile> destination)
{
    if (!document || !source || !destination)
        return XP_E_MISSING_OBJECT;
    const XpSharedPtr<BfPixmap> to = destination->pixmap().lock();
    if (!to)
        return XP_E_MISSING_OBJECT;
    // m_adjuster is null if prepare has not run, had no document or could not copy the settings.
    if (!m_adjuster || m_cancelled.load())
        return XP_E_FAIL;
    vize_moriva::RawImageFile* file = document->rawFile();
    if (!file)
        return XP_E_FAIL;

    ParallelDeveloper developer(m_threadCount);
    // Each thread shows its tile-sized planes to the output converter
    // through an engine pixmap of its own that views them.
    std::vector<XpSharedPtr<BfPixmap>> views(static_cast<size_t>(developer.threadCount()));
    for (XpSharedPtr<BfPixmap>& view : views) {
        view = bfNewPixmap<BfPixmapMoriva>();
        if (!view || view->createStorage() != XP_OK)
            return XP_E_OUT_OF_MEMORY;
        view->setLevel(to->level());
    }
    // views[0] serves the factory as a sample of the source type; the one converter is shared by
    // all threads and gets the right view with each tile. Rotation is off, so the source and
    // destination rectangles of a tile are the same.
    const XpSharedPtr<BfConverter> output = createConverter(document, m_imageIndex, views[0], to, false, 0, true);
    if (!output)
        return XP_E_FAIL;

    const UserAdjuster adjuster(*m_adjuster);
    // A count of 0 does not stop the export; percent then stays 0 and no progress is posted.
    const int32_t tileCount = file->tileDocument() ? file->tileDocument()->tileCount(0) : 0;
    std::atomic<int32_t> written{0};
    // The highest percentage posted so far, shared by the threads.
    std::atomic<int32_t> told{0};
    auto sink = [&](int32_t thread, const InclusiveRect& tile, PlaneBuffer& red, PlaneBuffer& green,
                    PlaneBuffer& blue) -> int {
        // The flag is tested once per tile, so a tile already in the output converter is finished
        // after a cancel.
        if (m_cancelled.load())
            return kSinkStopped;
        const XpSharedPtr<BfPixmap>& view = views[static_cast<size_t>(thread)];
        // The windows moved to this tile: the view takes their origins anew.
        static_cast<BfPixmapMoriva&>(*view).twPixmap()->attachPlanes(&red, &green, &blue);
        // InclusiveRect counts x1 and y1 as part of the tile, while XpRect ends one past them:
        // columns 0 to 255 become 0..256.
        const XpRect rect(tile.x0, tile.y0, tile.x1 + 1, tile.y1 + 1);
        // The allocations below can throw; bad_alloc becomes an engine result here instead of
        // passing through the developer that calls the sink.
        try {
            const XpResult result = output->convert(document, XpSharedPtr<BfTile>(new BfTile(view, rect)),
                                                    XpSharedPtr<BfTile>(new BfTile(to, rect)));
            if (result != XP_OK)
                return kSinkStopped;
            // fetch_add returns the count before this tile, hence the + 1. The product is computed
            // in 64 bits so a large count cannot overflow it. The 30th of 120 tiles gives 25.
            const int32_t percent =
                tileCount > 0 ? static_cast<int32_t>(int64_t{written.fetch_add(1) + 1} * 100 / tileCount) : 0;
            int32_t before = told.load();
            // The exchange keeps two threads from posting the same value: if both reach 25 while
            // told is 24, one sets it and posts, and the other finds it changed and stays silent.
            // A lower percentage that arrives late is dropped too.
            if (percent < 100 && percent > before && told.compare_exchange_strong(before, percent))
                postProgress(document, percent);
            return vize_moriva::kEngineOk;
        } catch (const std::bad_alloc&) {
            return vize_moriva::kEngineOutOfMemory;
        }
    };
    const int developed = developer.developTiles(*file, adjuster, 0, m_useSimd, sink);
    // Detaches the views whether the develop succeeded or not, so that none keeps pointers to tile
    // planes after their use.
    for (XpSharedPtr<BfPixmap>& view : views)
        static_cast<BfPixmapMoriva&>(*view).twPixmap()->attachPlanes(nullptr, nullptr, nullptr);
    // Tested before the engine result, so a cancelled export returns XP_E_FAIL even if the develop
    // ran to its end or ran out of memory.
    if (m_cancelled.load())
        return XP_E_FAIL;
    if (developed == vize_moriva::kEngineOutOfMemory)
        return XP_E_OUT_OF_MEMORY;
    // Failed tiles are counted apart from the overall result, so both have to be tested.
    if (developed != vize_moriva::kEngineOk || developer.failedTiles() != 0)
        return XP_E_FAIL;
    // Reached after full success alone. A stopped or failed export may have written part of the
    // pixels, but its tiles are not marked done here.
    to->tiles().setAllDone();
    return XP_OK;
}

XpResult BfConverterRawExport::cancel()
{
    m_cancelled.store(true);
    return XP_OK;
}
