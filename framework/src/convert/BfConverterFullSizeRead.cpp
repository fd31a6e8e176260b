/*
 * Does one part of a full-size JPEG read, chosen by the role: widening a single tile from the
 * document's bands, or reading the file for the whole level or for the part in view. cancel sets
 * an atomic flag, so another thread may call it during a read; convert tests the flag first and
 * hands it on to the reader.
 */
#include "framework/convert/BfConverterFullSizeRead.h"

#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentReaderJPEG.h"
#include "framework/BfFullSizeBands.h"
#include "framework/BfNotification.h"
#include "framework/BfTile.h"

XpResult BfConverterFullSizeRead::convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                                          XpSharedPtr<BfTile>)
{
    if (m_cancelled.load(std::memory_order_acquire))
        return XP_E_FILE_CANCELLED;
    if (m_role == Role::Widen) {
        if (!source)
            return XP_E_MISSING_OBJECT;
        if (source->isDone())
            return XP_OK;
        // The shared pointer keeps the bands alive while this tile is widened, even if the
        // document lets go of them meanwhile.
        const std::shared_ptr<BfFullSizeBands> bands = document ? document->fullSizeBands() : nullptr;
        // A tile done meanwhile by a read of the whole level passes.
        if (!bands)
            return source->isDone() ? XP_OK : XP_E_MISSING_OBJECT;
        return bands->widenTile(*source);
    }
    const BfDocumentReaderJPEG::FullSizeUse use = m_role == Role::ReadWhole
                                                      ? BfDocumentReaderJPEG::FullSizeUse::Whole
                                                      : BfDocumentReaderJPEG::FullSizeUse::InView;
    const XpResult result = BfDocumentReaderJPEG::readFullSize(document, use, m_cancelled);
    // A cancelled read is no error to the user, so it posts no warning; the result goes back to
    // the caller either way.
    if (result != XP_OK && !m_cancelled.load(std::memory_order_acquire) && document) {
        XpSharedPtr<BfNotificationWarning> warning(
            new BfNotificationWarning(document, bfOperationDocumentRead, XpSharedPtr<BfObject>()));
        warning->setMessage(bfGetFileErrorString(result, document->fileName(), false));
        bfPostNotification(warning);
    }
    return result;
}

XpResult BfConverterFullSizeRead::cancel()
{
    m_cancelled.store(true, std::memory_order_release);
    return XP_OK;
}
