#pragma once
// BfViewImage: the framework side of one image pane of the converter's image
// window. It knows which image slot of its document the pane shows (0 the
// image being developed, 1 the comparison image), converts between the
// window's zoomed pixels and full-size image coordinates, asks for the
// visible part to be converted into the display pixmap, hands the window the
// pixmap to paint, turns the mouse gestures (selection, zoom tool, grey-point
// pick) into document operations, and publishes the pixel under the pointer
// (20015). The window scrolls and paints; the view does the arithmetic.
//
// Coordinates: image coordinates are those of the slot's full-size display
// pixmap (type 6, level 3); its rectangle, the image rectangle, gives the
// origin of every conversion and is empty unless the document is loaded.
// Window coordinates are pixels of the zoomed image before scrolling. Every
// conversion adds 0.5 to the scaled value and truncates toward zero.
//
// A pane of slot 1 is shown only while the document compares; until then it
// ignores what concerns the picture and asks for nothing.
//
// Threads: notify runs on the bus's dispatcher threads, everything else on
// the window's thread. Zoom, visible rectangle, comparison flag, selection
// and view mode live in the document and are read under its shared lock;
// the view itself keeps only the slot index and the display-refresh hook.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "framework/BfView.h"
#include "imaging/XpPixmap.h"

class BfDocument;
class BfPixmap;

class BfViewImage : public BfView {
public:
    // The display pixmap type the pane paints.
    static constexpr int32_t kDisplayPixmapType = 6;

    BfViewImage() = default;

    // The slot shown: 0 or 1 (any other value counts as 0).
    int32_t imageIndex() const { return m_imageIndex.load(std::memory_order_acquire); }
    void setImageIndex(int32_t imageIndex) { m_imageIndex.store(imageIndex == 1 ? 1 : 0, std::memory_order_release); }

    // With a document, and comparing or showing slot 0.
    bool isShown() const;
    // The document's comparison flag; false without a document.
    bool isCompareMode() const;
    // The document's visible rectangle; empty without a document.
    XpRect visibleRect() const;
    // The image rectangle; empty unless the document is loaded.
    XpRect imageRect() const;

    // Window pixels to image coordinates and back, by the document's zoom;
    // empty without a document.
    XpRect windowToImage(const XpRect& windowRect) const;
    XpRect imageToWindow(const XpRect& imageRect) const;
    // The image rectangle's size at the zoom: the window's scroll range.
    // (0, 0) unless the document is loaded.
    XpSize zoomedImageSize() const;
    // The part of the image a window rectangle shows.
    XpRect visibleImagePart(const XpRect& windowRect) const;
    // The image pixel the pane shows at a window pixel: the one under the
    // window pixel's centre (of two, the one before when the centre falls
    // on the line between them), as the nearest-pixel stretch of the
    // picture takes it, at every zoom. Both scales are those of the drawing: the
    // image rectangle over the zoomed image size (1 / zoom until loaded).
    XpPoint imagePixelAt(const XpPoint& windowPoint) const;

    // The one mapping the picture is drawn and read by, along one axis of
    // an image of imageSize pixels shown over shownSize window pixels:
    // the image position of a window position (0 at the image's edge),
    // and the image pixel a window pixel shows (the one under its centre,
    // the one before on a line between two).
    // shownSize must be positive.
    static double imagePosition(double windowPosition, int32_t imageSize, int32_t shownSize)
    {
        return windowPosition * imageSize / shownSize;
    }
    static int32_t imagePixel(int32_t windowPixel, int32_t imageSize, int32_t shownSize);
    // The document's selection in window pixels when it lies on this slot;
    // empty otherwise.
    XpRect selectionWindowRect() const;

    // After scrolling, resizing or zooming: a new visible rectangle (image
    // coordinates) becomes the document's, and the running conversion of
    // the slot works near it first; a full size widened on demand is asked
    // for where it is not yet converted. Nothing unless shown.
    void setVisibleRect(const XpRect& imageRect);
    // Converts the visible rectangle again, everything included. Nothing
    // unless shown.
    void refresh();
    // Asks for the display pixmap of the slot over the rectangle (image
    // coordinates); effectFlags as the development's (7 everything). A full
    // size that the open left unread (a large JPEG) is left out while the
    // zoom shows no more than the preview level holds: the conversion then
    // stops at that level, and the full size is asked for once the zoom
    // needs it.
    void requestConversion(const XpRect& imageRect, int32_t effectFlags);
    // Whether the last conversion this view had built left the full size
    // out.
    bool leftOutFullSize() const { return m_fullSizeLeftOut.load(std::memory_order_acquire); }
    // The pixmap to paint: the slot's full-size display, or the highest
    // lower level that has one; empty when there is none.
    XpSharedPtr<BfPixmap> displayPixmap() const;
    // The slot's display pixmap of exactly that level; empty when there is
    // none.
    XpSharedPtr<BfPixmap> displayPixmapAt(int32_t level) const;
    // The document's embedded preview, in the displayed orientation, for
    // the pane of slot 0 while the document holds one; null otherwise.
    std::shared_ptr<const XpPixmapBgra> embeddedPreview() const;

    // Mouse gestures, in window pixels. select ignores a rectangle wholly
    // outside the image.
    void select(const XpRect& windowRect);
    void clearSelection();
    // The zoom tool: a click (at most 3 x 3 image pixels) steps the zoom in
    // or out around the clicked point; a larger rectangle is zoomed to fill
    // the visible area along its tighter side (or the visible area is
    // shrunk into it when zooming out).
    void zoomByRect(const XpRect& windowRect, bool zoomIn);
    // The grey point of a custom white balance: the area, or the single
    // pixel clicked. Once handed on, the document's view mode becomes 1.
    void pickGrayPoint(const XpRect& windowRect);
    void pickGrayPointAt(const XpPoint& windowPoint);
    // The pointer moved over the pane, or left it: posts 20015 with the
    // image pixel, or with (-1, -1). The pixel is asked for again whenever a
    // conversion of the slot has finished (20025) while the pointer stays,
    // so that the readout follows the picture.
    void probePixel(const XpPoint& windowPoint);
    void probeLeave();

    // Of its own loaded document: 20001, 20002 convert the visible part and
    // are forwarded; 20009 forwarded when it touches the visible part at
    // full size (at any level above the small one once the document has
    // held an embedded preview, or while the full size is left out); 20010
    // converts with the effect flags it carries; 20011 (and 20025) ask for
    // a full size left out once the zoom needs it; 20011 to
    // 20014 forwarded; 20018, 20021 repaint. All of these only while shown,
    // and marked handled then. 20016 takes the comparison flag into the
    // document and is forwarded, shown or not. Of any document: 20026
    // forwarded; 20027 refreshes the display (pane of slot 0 only). 20041
    // of its own document, loaded or not, repaints (pane of slot 0 only).
    bool notify(XpSharedPtr<BfNotification> notification) override;

private:
    // The document's zoom and the image rectangle's origin; false without
    // a document.
    bool scale(double& zoom, XpPoint& origin) const;
    // Hands the grey point of an image rectangle on.
    void pickGrayPointIn(const XpRect& imageRect);
    // The pointer's pixel kept in m_probed, and asked for.
    void postProbe(int32_t x, int32_t y);
    // A pixel asked for again (kNoProbe: the pointer left), m_probed left
    // as it is.
    void repostProbe(int64_t probed);
    void postPixelRequest(int32_t x, int32_t y);
    // Whether the slot's full size is unread and the zoom shows no more
    // than its preview level holds; the caller holds the read lock.
    bool fullSizeNotNeeded(const BfDocument& document) const;
    // Whether the slot's full size is developed on demand (a large JPEG),
    // the zoom needs it, and a tile of its display over the visible
    // rectangle is not done; the caller holds the read lock.
    bool fullSizeMissingInView(const BfDocument& document, const XpRect& visible) const;
    // Asks for the full size when a conversion left it out and the zoom
    // now needs it, or when the part in view moved to tiles of a full size
    // developed on demand that no conversion built for this view covered.
    void requestFullSizeWhenNeeded();

    std::atomic<int32_t> m_imageIndex{0};
    // The image pixel under the pointer (x in the high half, y in the low
    // one), kNoProbe while the pointer is not over the pane.
    static constexpr int64_t kNoProbe = -1;
    std::atomic<int64_t> m_probed{kNoProbe};
    std::atomic<bool> m_fullSizeLeftOut{false};
    mutable std::mutex m_convertedLock; // guards m_converted
    // The visible rectangle of the last conversion this view had built.
    XpRect m_converted;
};
