#pragma once
// BfViewNavigator: the view behind the navigator palette. It follows the
// current document and keeps the rectangles the palette draws: the whole
// image (full-size coordinates), the small display pixmap the palette
// paints, and the visible area, which the user can drag. While the user
// drags, the rectangles are not refreshed from the document, and each new
// position of the area is handed to the document controller once.
//
// Threads: notify runs on the bus's dispatcher threads, the palette calls
// everything else on its own thread. The rectangles and the level live
// under the view's lock and are read as copies; the document and the
// controller are never called with that lock held.

#include <cstdint>
#include <mutex>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "framework/BfView.h"

class BfPixmap;

class BfViewNavigator : public BfView {
public:
    BfViewNavigator() = default;

    XpRect imageRect() const;
    XpRect thumbnailRect() const;
    XpRect visibleRect() const;
    // The level of the pixmap last handed to the palette; 0 at first.
    int32_t pixmapLevel() const;

    // Mouse button down and up on the visible-area frame.
    void beginDrag();
    void endDrag();
    bool isDragging() const;

    // Reads the rectangles from the document (under its shared lock):
    // display pixmap rectangles of image 0 at full size and at the painted
    // level, and the visible area. Nothing without a document or while
    // dragging.
    void refreshRects();
    // The user moved the visible area to `rect` (full-size coordinates).
    // While dragging the view's visible area follows it. A rectangle other
    // than the one sent last goes to the document controller: it becomes
    // the document's visible area and the conversion works near it first.
    void moveVisibleRect(const XpRect& rect);
    // The smallest display pixmap of image 0 that exists (level 0 to 3),
    // whose level the view remembers; empty without one.
    XpSharedPtr<BfPixmap> navigatorPixmap();
    // For a place of drawnSize device pixels: the smallest display pixmap
    // of image 0 at least that large, else the largest there is (level 0
    // to 3); the view remembers its level, and the thumbnail rectangle
    // follows a change of level. Empty without one.
    XpSharedPtr<BfPixmap> navigatorPixmap(const XpSize& drawnSize);

    // Current document (20001, 20005): follows it, refreshes, asks for a
    // repaint, marked handled. Redraw, zoom, visible area, comparison
    // (20002, 20011, 20013, 20021) of its document: refreshes when loaded
    // and asks for a repaint. Closed (20004): drops it. An update of the
    // painted level (20009): asks for a repaint.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // The display pixmap type the navigator paints.
    static constexpr int32_t kDisplayPixmapType = 6;

private:
    mutable std::mutex m_lock;
    bool m_dragging = false;
    XpRect m_imageRect;
    XpRect m_thumbnailRect;
    XpRect m_visibleRect;
    XpRect m_lastRequestedRect;
    int32_t m_pixmapLevel = 0;
};
