#pragma once
// BfViewPrintPreview: the view behind the print-preview dialog. It has the
// document converted twice, one after the other: a preview pixmap (type 8,
// level 1) in the screen's colour space, then a print pixmap (type 7,
// level 3) in the printer's colour space, and tells the dialog when both
// are ready. The dialog calls prepare and polls its answer, painting once
// it turns false; release drops both pixmaps at the end.
//
// The screen colour space is 2 while the monitor profile is used, else 1;
// a preview converted for another one (the setting changed) is not ready
// and is converted again.
//
// With a version set (setVersion), prepare first applies the document's
// stored version of that id to slot 0, so that both pixmaps show it; a
// document without that version keeps its current settings.
//
// Threads: notify runs on the bus's dispatcher threads, the dialog calls
// everything else on its own thread. The flags live under the view's lock;
// the controller is never called with it held.

#include <cstdint>
#include <mutex>

#include "base/XpSharedPtr.h"
#include "framework/BfView.h"

class BfPixmap;

class BfViewPrintPreview : public BfView {
public:
    static constexpr int32_t kPrintPixmapType = 7;
    static constexpr int32_t kPreviewPixmapType = 8;

    BfViewPrintPreview() = default;

    // The print pixmap (forPrint) or the preview of image 0: the first of
    // levels 1 to 3 that exists in the colour space asked for (the print
    // colour space, or the screen's) and has all its tiles done; empty
    // when none is ready or without a document.
    XpSharedPtr<BfPixmap> printPixmap(bool forPrint) const;

    // Asks for both pixmaps in the colour space for print; true while they
    // are being converted. A running conversion, or another colour space
    // than last time, first withdraws every conversion of the document.
    // Without a loaded document: the previous answer, nothing done.
    bool prepare(int32_t colorSpace);

    // The stored version the pixmaps are converted with; -1 (the default)
    // keeps the document's current settings.
    void setVersion(int32_t version);
    int32_t version() const;

    // Asks the controller for the print pixmap or the preview, withdrawing
    // what runs first.
    void requestPrintConversion(bool forPrint);

    // Withdraws the document's conversions, removes its print and preview
    // pixmaps and posts that its images are no longer valid (20003).
    void release();

    // A finished task (20024) repaints while the preview is converted; the
    // end of the conversion (20025) moves on to the print pixmap, or
    // finishes, and repaints. Never marks a notification handled.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    bool isConverting() const;
    int32_t printColorSpace() const;
    // The type asked for last (8 preview, 7 print), 0 when none is pending.
    int32_t pendingType() const;

    // 2 while the monitor profile is used, else 1.
    static int32_t screenColorSpace();

private:
    // Both pixmaps ready: done; else the next one asked for.
    void advance();

    mutable std::mutex m_lock;
    bool m_converting = false;
    int32_t m_printColorSpace = 0;
    int32_t m_pendingType = 0;
    int32_t m_version = -1;
};
