/*
 * Answers which document and which image slot a notification or a histogram is about. Documents
 * are compared by pointer identity, and a missing or batch document fails both notification tests.
 */
#include "BfViewDocuments.h"

#include "framework/BfDocument.h"
#include "framework/BfHistogramImage.h"
#include "framework/BfNotification.h"
#include "framework/BfView.h"
#include "framework/IBfDocumentViewServices.h"

XpSharedPtr<BfDocument> bfCurrentDocumentOf(const BfNotification& notification)
{
    XpSharedPtr<BfDocument> document = notification.getDocument();
    IBfDocumentViewServices* services = bfDocumentViewServices();
    if (!document || document->isBatchDocument() || !services)
        return XpSharedPtr<BfDocument>();
    if (services->currentDocument().get() != document.get())
        return XpSharedPtr<BfDocument>();
    return document;
}

bool bfIsAboutViewDocument(const BfView& view, const BfNotification& notification)
{
    const XpSharedPtr<BfDocument> document = notification.getDocument();
    return document && !document->isBatchDocument() && document.get() == view.document().get();
}

int32_t bfSelectedImageOf(BfDocument& document)
{
    // One read lock covers both slots, so a writer that takes the write lock cannot move the
    // selection between the two tests.
    BfDocumentReadLock lock(document);
    for (int32_t index = 0; index < 2; ++index) {
        if (document.selection().isActiveOn(index))
            return index;
    }
    return -1;
}

bool bfShowDocumentHistogram(BfHistogramImage& histogram, const XpSharedPtr<BfDocument>& document)
{
    // The document must be set, as it is dereferenced untested. The read lock is already released
    // when setSource runs.
    const int32_t selectedOn = bfSelectedImageOf(*document);
    if (selectedOn >= 0)
        histogram.setSource(document, selectedOn, true);
    else
        histogram.setSource(document, 0, false);
    return selectedOn >= 0;
}
