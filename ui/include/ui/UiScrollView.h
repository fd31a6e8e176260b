#pragma once
// UiScrollView: a view that shows a content larger than its window and
// scrolls it.
//
// The content has a size in device pixels (setScrollSizes); the window shows
// the part that starts at the device scroll position, and scroll bars appear
// along the axes where the content is larger than the window. A page step is
// the visible extent unless given, a line step a tenth of a page (at least
// one pixel) unless given.
//
// Painting: onDraw receives a painter in content coordinates (translated by
// the scroll position) whose clip is the part of the window to paint.
//
// Content units: by default a content pixel is a unit of the widget (two
// device pixels each way at twice the scale). A view that shows pictures
// pixel for pixel counts its content in the screen's device pixels instead
// (setContentInDevicePixels): its total size, scroll position and onDraw's
// painter are then in device pixels, and the widget's own points and
// rectangles go through toContentPixels / toWidgetUnits.
//
// Scrolling: scrollToDevicePosition moves to a position (kept within the
// content) without further ado; what the user does (scroll bars, wheel,
// keys) ends in onScrollBy with the distance moved, after the move.
//
// resizeParentToFit resizes the frame that holds the view (the nearest
// enclosing UiFrame widget, else the top-level window) so that the window
// shows the whole content; with shrinkOnly the frame is only made smaller,
// along the axes where the window is larger than the content.
//
// Lives on the user-interface thread.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QSize>

#include "ui/UiView.h"

class QPainter;

class UiScrollView : public QAbstractScrollArea, public UiView {
public:
    explicit UiScrollView(QWidget* parent = nullptr);
    ~UiScrollView() override;

    // Empty page or line sizes take the defaults above.
    void setScrollSizes(const QSize& total, const QSize& page = QSize(), const QSize& line = QSize());
    QSize totalSize() const { return m_total; }

    QPoint deviceScrollPosition() const;
    void scrollToDevicePosition(const QPoint& position);

    // Whether the content needs the horizontal / vertical scroll bar (is
    // larger than the window along that axis).
    bool hasHorizontalScroll() const;
    bool hasVerticalScroll() const;

    void resizeParentToFit(bool shrinkOnly = true);

    // Whether the content counts device pixels (above); off at first.
    void setContentInDevicePixels(bool on);
    // Content pixels to a unit of the widget: its device pixel ratio, or 1.
    qreal contentScale() const;
    // The window (the viewport), and a size of the widget, in content pixels.
    QSize viewportContentSize() const;
    QSize toContentPixels(const QSize& units) const;
    // A point of the widget as the content pixel under it, and a rectangle
    // of content pixels (window coordinates, not scrolled) as the smallest
    // rectangle of widget units covering it.
    QPoint toContentPixels(const QPointF& units) const;
    QRect toWidgetUnits(const QRect& pixels) const;

protected:
    virtual void onDraw(QPainter& /*painter*/) {}
    virtual void onScrollBy(const QPoint& /*delta*/) {}

    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateBars();

    QSize m_total{0, 0};
    QSize m_page;
    QSize m_line;
    // Set while the program moves the bars, so that onScrollBy hears only of
    // the user's scrolling.
    bool m_programmatic = false;
    bool m_devicePixels = false;
};
