#pragma once
// NavigationWindow: the navigator in a preview pane's corner: the whole
// image scaled down, with a red rectangle around the part the pane shows.
// Dragging the rectangle scrolls the pane.
//
// The pane places the navigator and tells it the scale (navigator pixels
// per image pixel). A drag scrolls by the distance the mouse moved since the
// press, divided by the scale, less what the drag has scrolled already, so
// that at any scale the moves of a slow drag add up to the scroll they
// stand for (one-pixel moves at a scale above 1 still scroll).
//
// User-interface thread only.

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "imaging/XpPixmap.h"
#include "uikit/LfContainer.h"

namespace pellora {

class NavigationWindow : public LfPanel {
public:
    // What the navigator needs of its pane.
    class Pane {
    public:
        virtual ~Pane() = default;
        // The pane's scroll position in image pixels.
        virtual XpPoint scrollPosition() const = 0;
        virtual double zoomRatio() const = 0;
        // The size of the pane's client area.
        virtual XpSize clientSize() const = 0;
        // The best image of the pane's preview; empty without one.
        virtual XpSharedPtr<XpPixmapBase> bestImage() const = 0;
        // The part of that image the navigator shows; empty: all of it.
        virtual XpRect imageSource() const { return XpRect(); }
        // Scrolls by image pixels (spread to the synchronised panes).
        virtual void scrollBy(int32_t dx, int32_t dy, bool control) = 0;
        // Ends the drag on all visible panes.
        virtual void commitDragAll() = 0;
    };

    // The pane owns the navigator and outlives it.
    explicit NavigationWindow(Pane* pane);

    void setScale(double scale) { m_scale = scale; }
    double scale() const { return m_scale; }
    bool isDragging() const { return m_dragging; }
    // The part the pane shows, in navigator coordinates.
    XpRect visibleRect() const;

    void handleMessage(LfMessage& message) override;
    void onLeftDoubleClick(LfMouseMessage&) override {}
    void onLeftDown(LfMouseMessage& message) override;
    void onLeftUp(LfMouseMessage& message) override;
    void onMouseMove(LfMouseMessage& message) override;
    void paintContents(LfPainter* painter) override;

private:
    Pane* m_pane;
    int32_t m_margin = 2;
    bool m_dragging = false;
    double m_scale = 1.0;
    XpPoint m_pressPoint;
    XpPoint m_scrolled;  // image pixels this drag has scrolled so far
};

} // namespace pellora
