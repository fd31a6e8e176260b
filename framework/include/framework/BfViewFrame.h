#pragma once
// BfViewFrame: the view of a document's frame window. It only decides what
// reaches the frame: the document's read, redraw, development, zoom,
// comparison and pixel-information notifications (forwarded, left
// unmarked), and every progress notification of the document (forwarded
// and marked handled, so the frame's progress display takes them).
// Notifications of other documents, of no document, or of a document that
// is not loaded do not reach it.

#include "framework/BfView.h"

class BfViewFrame : public BfView {
public:
    BfViewFrame() = default;

    bool notify(XpSharedPtr<BfNotification> notification) override;
};
