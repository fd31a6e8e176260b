#pragma once
// BfViewHistogram: the view behind the histogram palette. It owns one
// histogram image (outline and fill, no grid; red, green, blue and
// luminance in that order, all visible), follows the current document,
// shows the selected area's histograms while a selection exists and the
// whole image's otherwise, and redraws when the smallest level of the
// display has been converted. When its document closes it clears the
// picture and lets the document go.
//
// Notifications arrive on the bus's dispatcher threads, which draw the new
// picture there (under the document's read lock) and then ask the window to
// repaint; the palette paints from histogramPixmap() on its own thread.
// Nothing is forwarded to the window.
//
// Which document is current is asked of a query that the application
// installs (the document manager's); without one, the document that a
// 20001 or 20005 notification names is taken as current.

#include <atomic>
#include <cstdint>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "framework/BfHistogramImage.h"
#include "framework/BfView.h"

class BfDocument;
class BfPixmapCache;

class BfViewHistogram : public BfView {
public:
    using CurrentDocumentQuery = XpSharedPtr<BfDocument> (*)();

    BfViewHistogram();
    ~BfViewHistogram() override;

    void setCurrentDocumentQuery(CurrentDocumentQuery query) { m_currentDocument.store(query); }

    XpResult createHistogramPixmap(int32_t width, int32_t height) { return m_histogram.create(width, height); }
    bool hasPixmap() const { return m_histogram.hasPixmap(); }
    // Empty when there is none.
    XpSharedPtr<BfPixmapCache> histogramPixmap() const { return m_histogram.pixmap(); }
    void clearHistogram() { m_histogram.clear(); }

    // The palette follows these with redraw.
    void setChannelVisible(int32_t channel, bool visible) { m_histogram.setChannelVisible(channel, visible); }
    void bringChannelToFront(int32_t channel) { m_histogram.bringChannelToFront(channel); }
    // Draws the source's histograms anew, under the view's document's read
    // lock (without a document, the counts given by showHistograms);
    // nothing without a pixmap.
    void redraw();
    // Draws the counts given (a picture that is no document) at once; a
    // later document notification takes their place.
    void showHistograms(const XpHistogram (&counts)[4]);

    bool isSelectedAreaHistogramShown() const { return m_selectedAreaShown.load(); }
    // What the picture is drawn from.
    const BfHistogramImage& histogramImage() const { return m_histogram; }

    bool notify(XpSharedPtr<BfNotification> notification) override;

private:
    bool isCurrent(const XpSharedPtr<BfDocument>& document) const;
    // Shows the document's selected-area histograms when it has a selection
    // on either image, else the whole first image's.
    void showDocument(const XpSharedPtr<BfDocument>& document);

    BfHistogramImage m_histogram;
    std::atomic<bool> m_selectedAreaShown{false};
    std::atomic<CurrentDocumentQuery> m_currentDocument{nullptr};
};
