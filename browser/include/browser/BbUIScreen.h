#pragma once
// The browser view's off-screen screen and its rubber band.
//
// A browser view never draws into a window: it owns one BbUIScreen, a
// 24-bit image with a background colour and a highlight set, into which its
// style draws the tiles with draw visitors (BbUIDrawVisitor.h); the tile
// canvas copies the image into its window. Each create replaces the image
// by a new one of the size, cleared to the background colour; a create
// whose pixels cannot be had leaves a pixmap without pixels, which drawing
// skips. The view also owns one BbUIRubberBand, the rectangle the user drags
// out to select tiles, in content coordinates.
//
// Both are plain members of the view, used under its lock.

#include <cstdint>
#include <memory>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "imaging/XpPixmap.h"

namespace browser {

class BbUIScreen {
public:
    BbUIScreen() = default;
    virtual ~BbUIScreen() = default;
    BbUIScreen(const BbUIScreen&) = delete;
    BbUIScreen& operator=(const BbUIScreen&) = delete;

    // A new image of the size, cleared; 0, or the allocation's code (the
    // screen then has a pixmap without pixels). The size is in units of the
    // window; the image holds `scale` pixels a unit each way (the device
    // pixels of a screen at twice the scale: 2), and the draw visitors
    // place everything in units.
    XpResult create(int32_t width, int32_t height, double scale = 1.0);
    // Image pixels to a unit.
    double getScale() const { return m_scale; }
    // No image afterwards; the colours stay.
    void release() { m_pixmap.reset(); }

    // Null before the first create.
    XpPixmapBgrBitmap* getPixmap() const { return m_pixmap.get(); }
    // Whether there are pixels to draw on.
    bool hasPixels() const { return m_pixmap && m_pixmap->GetData() && m_pixmap->GetWidth() > 0; }

    const XpColor& getBackgroundColor() const { return m_background; }
    void setBackgroundColor(const XpColor& color) { m_background = color; }
    const XpColor& getHighlightColor() const { return m_highlight; }
    void setHighlightColor(const XpColor& color) { m_highlight = color; }
    const XpColor& getHighlightTextColor() const { return m_highlightText; }
    void setHighlightTextColor(const XpColor& color) { m_highlightText = color; }
    const XpColor& getHighlightFrameColor() const { return m_highlightFrame; }
    void setHighlightFrameColor(const XpColor& color) { m_highlightFrame = color; }
    const XpRect& getRect() const { return m_rect; }
    void setRect(const XpRect& rect) { m_rect = rect; }

private:
    std::unique_ptr<XpPixmapBgrBitmap> m_pixmap;
    double m_scale = 1.0;
    XpColor m_background{255, 255, 255};
    XpColor m_highlight{49, 106, 197};
    XpColor m_highlightText{255, 255, 255};
    XpColor m_highlightFrame{49, 106, 197};
    XpRect m_rect;
};

class BbUIRubberBand {
public:
    virtual ~BbUIRubberBand() = default;
    // A band of no size at the point.
    virtual void begin(const XpPoint& point);
    // Idle again, all zero.
    virtual void end();
    // The band from the anchor to the point, normalised; false (and nothing
    // changed) while no band is being dragged.
    virtual bool update(const XpPoint& point);
    virtual const XpRect& getRect() const { return m_rect; }
    virtual const XpPoint& getAnchor() const { return m_anchor; }
    bool isActive() const { return m_active; }

private:
    bool m_active = false;
    XpPoint m_anchor;
    XpRect m_rect;
};

} // namespace browser
