#pragma once
// Which document a notification is about, as the views that follow the
// current document see it. Batch documents never count.

#include <cstdint>

#include "base/XpSharedPtr.h"

class BfDocument;
class BfHistogramImage;
class BfNotification;
class BfView;

// The notification's document when it is the current document of the
// installed view services; empty otherwise.
XpSharedPtr<BfDocument> bfCurrentDocumentOf(const BfNotification& notification);
// The notification is about the view's document (set).
bool bfIsAboutViewDocument(const BfView& view, const BfNotification& notification);
// The image slot (0 or 1) holding the document's selection; -1 without one.
// Takes the document's read lock.
int32_t bfSelectedImageOf(BfDocument& document);
// Points the histogram at the document: the selected area of the slot that
// holds the selection, or the whole of slot 0. True for a selected area.
bool bfShowDocumentHistogram(BfHistogramImage& histogram, const XpSharedPtr<BfDocument>& document);
