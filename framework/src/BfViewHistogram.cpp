/*
 * Keeps a four-channel histogram in step with the document the view shows. Notifications pick its
 * source, either the whole of slot 0 or the selected area of the slot that has the selection, and
 * m_selectedAreaShown remembers which, so that finished tiles do not replace a selected area. A
 * new source is set first, then drawn, then an update is requested. Counts can also be given
 * directly, without a document.
 */
#include "framework/BfViewHistogram.h"

#include "BfViewDocuments.h"

#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfUpdateRect.h"

BfViewHistogram::BfViewHistogram()
{
    m_histogram.setFlags(BfHistogramImage::kOutline | BfHistogramImage::kFill);
    m_histogram.addChannel(BfHistogramImage::kRed, 255, 120, 120);
    m_histogram.addChannel(BfHistogramImage::kGreen, 120, 255, 120);
    m_histogram.addChannel(BfHistogramImage::kBlue, 120, 120, 255);
    m_histogram.addChannel(BfHistogramImage::kLuminance, 120, 120, 120);
}

BfViewHistogram::~BfViewHistogram() = default;

void BfViewHistogram::redraw()
{
    if (!m_histogram.hasPixmap())
        return;
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed) {
        // Counts given directly, if any.
        m_histogram.draw();
        return;
    }
    // The histogram may have this document as its source, so the read lock is held until drawing
    // ends.
    BfDocumentReadLock lock(*viewed);
    m_histogram.draw();
}

void BfViewHistogram::showHistograms(const XpHistogram (&counts)[4])
{
    m_histogram.setSourceHistograms(counts);
    m_histogram.draw();
}

bool BfViewHistogram::isCurrent(const XpSharedPtr<BfDocument>& document) const
{
    // Loaded once into a local, so that the test and the call use the same query even if it is
    // replaced meanwhile. Without a query every document passes as current.
    const CurrentDocumentQuery query = m_currentDocument.load();
    return !query || query().get() == document.get();
}

void BfViewHistogram::showDocument(const XpSharedPtr<BfDocument>& document)
{
    m_selectedAreaShown.store(bfShowDocumentHistogram(m_histogram, document));
}

bool BfViewHistogram::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const XpSharedPtr<BfDocument> about = notification->getDocument();
    if (!about || about->isBatchDocument())
        return false;
    // Apart from the two that make a document current, only news of the
    // shown document counts: a background document's conversion or
    // selection must not take over the histogram.
    const bool ofThisView = about.get() == document().get();

    switch (notification->getCode()) {
    case bfNotificationDocumentRead:
    case bfNotificationCurrentDocument:
        // ofThisView is not asked for here, because the view may be about to switch to this
        // document.
        if (!isCurrent(about))
            return false;
        setDocument(about);
        showDocument(about);
        redraw();
        requestUpdate();
        notification->setHandled(true);
        return true;

    case bfNotificationDocumentClosed:
        if (!ofThisView)
            return false;
        // The closed document is let go with its pixmaps: holding it would
        // keep all its memory until another document became current.
        m_histogram.setSource(XpSharedPtr<BfDocument>(), 0, false);
        setDocument(XpSharedPtr<BfDocument>());
        clearHistogram();
        requestUpdate();
        notification->setHandled(true);
        return true;

    case bfNotificationUpdateRect: {
        if (!ofThisView || notification->getType() != bfNotificationTypeInternal)
            return false;
        const auto* update = dynamic_cast<const BfUpdateRect*>(notification->getData().get());
        if (!update || update->level() != 0 || !about->isLoaded())
            return false;
        bool complete;
        {
            // Held for the check alone, since redraw takes the read lock itself. Waiting for all
            // tiles keeps the histogram from being built from a half-converted pixmap.
            BfDocumentReadLock lock(*about);
            const XpSharedPtr<BfPixmap> smallest = about->image(0).bestPixmap(0);
            complete = smallest && smallest->tiles().allDone();
        }
        if (!complete || m_selectedAreaShown.load())
            return false;
        m_histogram.setSource(about, 0, false);
        redraw();
        requestUpdate();
        return false;
    }

    case bfNotificationSelectionChanged: {
        if (!ofThisView)
            return false;
        // A selection that was set or moved changes nothing yet: the source switches when
        // bfNotificationSelectedAreaHistogram arrives.
        if (bfSelectedImageOf(*about) >= 0)
            return false;
        m_histogram.setSource(about, 0, false);
        redraw();
        // Lets finished tiles redraw the histogram of the whole image again.
        m_selectedAreaShown.store(false);
        requestUpdate();
        return false;
    }

    case bfNotificationSelectedAreaHistogram: {
        if (!ofThisView)
            return false;
        const int32_t selectedOn = bfSelectedImageOf(*about);
        // The selection may have been cleared before this news came; the histogram then stays as
        // it is.
        if (selectedOn < 0)
            return false;
        m_histogram.setSource(about, selectedOn, true);
        redraw();
        m_selectedAreaShown.store(true);
        requestUpdate();
        return false;
    }

    default:
        return false;
    }
}
