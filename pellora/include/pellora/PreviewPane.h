#pragma once
// PreviewPane: one of the four places that show an item version side by
// side, scaled by the shared zoom ratio or fitted to the pane, with a
// 2-pixel frame marking the active pane (when more than one is shown), a
// dotted grid and the navigator's place in the lower right corner.
//
// The pane draws what its image buffer holds: the quick picture stretched
// over the image area, the finished tiles of the developed image over it,
// or the whole developed image once the development is complete. It reads
// no file: the preview reader fills the record it shows.
//
// Shared settings (fit, zoom ratio, grid spacing, navigator, active pane)
// are the view manager's; the pane keeps the values it is given and
// repaints. Zoom steps, the scroll broadcast and the drag commit go to its
// host (the view manager) through a weak reference: a pane whose host is
// gone does not scroll.
//
// The arithmetic is in PreviewPaneGeometry.h. Everything here runs on the
// user-interface thread, except the image buffer, which has a lock of its
// own for the record's signal targets.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "pellora/Preview.h"
#include "uikit/LfContainer.h"

class LfControlPainter;
class XpPixmapBase;

namespace pellora {

class PreviewPane;

// What a pane asks of the view manager that owns it.
class PreviewPaneHost {
public:
    virtual ~PreviewPaneHost() = default;
    virtual int32_t paneCount() const = 0;
    // Scrolls the visible panes by the step (image pixels) at the ratio.
    virtual void broadcastScroll(PreviewPane& source, const XpPoint& step, double zoom, bool invertSync) = 0;
    // One zoom step (larger: the next larger ratio); true when the ratio changed.
    virtual bool stepZoom(PreviewPane& source, bool larger) = 0;
    // The drag is over: every visible pane folds its drag offset in.
    virtual void commitDragAll() = 0;
};

// The pane's drawing state: the quick picture standing for the whole image
// area, the developed image and its finished tiles. Every operation takes
// the buffer's lock.
class PreviewImageBuffer {
public:
    // The quick picture alone; the developed image is let go.
    void setBase(const XpRect& imageArea, const XpSharedPtr<XpPixmapBase>& base);
    // The developed image (drawn tile by tile while a base is present, else whole).
    void setImages(const XpRect& imageArea, const XpSharedPtr<XpPixmapBase>& detail,
                   const XpSharedPtr<XpPixmapBase>& base);
    void reset();
    void clearTiles();
    // A finished tile, in image-area coordinates.
    void addTile(const XpRect& tile);
    // Draws the source (image-area coordinates) onto the destination.
    void draw(LfControlPainter& painter, const XpRect& destination, const XpRect& source);

    bool hasDetail() const;
    XpRect imageArea() const;
    size_t tileCount() const;

private:
    mutable std::mutex m_lock;
    std::map<int32_t, std::vector<XpRect>> m_tiles; // by bottom + top x 65536
    XpSharedPtr<XpPixmapBase> m_base;
    XpRect m_imageArea;
    XpSharedPtr<XpPixmapBase> m_detail;
};

class PreviewPane : public LfPanel {
public:
    static constexpr XpColor kActiveFrame = XpColor(0, 161, 255);
    static constexpr XpColor kInactiveFrame = XpColor(77, 77, 77);
    static constexpr XpColor kGridColor = XpColor(51, 51, 51);

    PreviewPane(std::weak_ptr<PreviewPaneHost> host, int32_t index);
    ~PreviewPane() override;

    int32_t index() const { return m_index; }

    // --- What is shown --------------------------------------------------------------
    // The record shown (empty: black); its pictures go into the buffer.
    void showPreview(const XpSharedPtr<Preview>& preview);
    XpSharedPtr<Preview> getPreview() const { return m_preview; }
    PreviewImageBuffer& imageBuffer() { return m_buffer; }

    // --- Shared settings ---------------------------------------------------------
    void setFit(bool fit);
    bool isFit() const { return m_fit; }
    void setZoomRatio(double zoom);
    double getZoomRatio() const { return m_zoom; }
    void setGridSpacing(int32_t spacing);
    void setNavigatorVisible(bool visible);
    void setActivePaneID(int32_t id);
    bool isActive() const { return m_activePaneID == m_index; }

    // --- Scrolling -------------------------------------------------------------------
    XpPoint getScrollPosition() const { return m_scroll; }
    XpPoint getDragOffset() const { return m_dragOffset; }
    void setScrollPosition(const XpPoint& scroll) { m_scroll = scroll; }
    // The part of the image shown, from the scroll position alone.
    XpRect visibleImageRect() const;
    double fitRatio() const;
    // Asks the host to scroll the panes by the clamped step; nothing with fit on.
    void scrollBy(int32_t dx, int32_t dy, bool invertSync);
    // From the host: the source moves, the others keep the step as drag offset.
    void applyScroll(bool sync, int32_t dx, int32_t dy, double zoom, const PreviewPane* source);
    void commitDrag();
    // One zoom step at the pane point, which then comes to the centre.
    void zoomAtPoint(bool larger, const XpPoint& point);

    // The navigator's place (an empty panel until the navigator control
    // joins it); hidden unless fit is off, the navigator is on and a
    // preview is shown.
    const XpSharedPtr<LfPanel>& navigator() const { return m_navigator; }

    void paintContents(LfPainter* painter) override;
    // The dotted grid over the image.
    virtual void paintGrid(LfControlPainter& painter, const XpRect& client, const XpRect& fitted);

protected:
    void onSize() override;
    void onLeftDoubleClick(LfMouseMessage& message) override;
    void onLeftDown(LfMouseMessage& message) override;
    void onLeftUp(LfMouseMessage& message) override;
    void onMiddleDown(LfMouseMessage& message) override;
    void onMouseMove(LfMouseMessage& message) override;
    void onMouseWheel(LfMouseMessage& message) override;
    void onKeyDown(LfKeyMessage& message) override;

private:
    XpSize imageSize() const;
    void updateNavigator();
    void fillBuffer();

    const std::weak_ptr<PreviewPaneHost> m_host;
    const int32_t m_index;
    XpSharedPtr<Preview> m_preview;
    XpPoint m_scroll;
    XpPoint m_dragOffset;
    bool m_fit = false;
    double m_zoom = 1.0;
    int32_t m_grid = 0;
    bool m_navigatorOn = true;
    int32_t m_activePaneID = 0;
    bool m_moved = false;
    XpPoint m_lastPoint;
    XpSharedPtr<LfPanel> m_navigator;
    PreviewImageBuffer m_buffer;
};

} // namespace pellora
