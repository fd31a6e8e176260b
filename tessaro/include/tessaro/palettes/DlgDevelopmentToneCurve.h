#pragma once
// DlgDevelopmentToneCurve: the palette in which the user shapes the four
// tone curves of the current document (red, green, blue and the master
// curve) by dragging control points over the image's histogram.
//
// The curves are those of the development view's copy of the parameters
// (BfViewDevelopment): the palette edits them in place, always under the
// view's copyLock(), and asks the view to push them to the document: as an
// unfinished command 300 ms after the last movement while the button is
// held (a single-shot timer that every movement starts again), committed
// when it is released. A click that moved nothing leaves nothing on the
// undo stack. The view keeps the channel order (the active channel first)
// and the histogram picture drawn behind the curves.
//
// The graph: a client point (px, py) is the curve point
// ((px - left) / (W - 1), 1 - (py - top) / (H - 1)), clamped to 0..1; a
// curve point lies on the graph pixel (trunc((W - 1) x), trunc((H - 1)
// (1 - y))). The graph is 256 pixels square, or 384 after the size button.
//
// Gestures: a press on a control point drags it; a press near the curve
// (while it has fewer than 9 points) adds a point there and drags it; a
// press on one of the two markers (each spans the graph's height at an end
// point's x) away from a point drags that end point sideways. Inner points dragged out of the graph are removed, and
// come back when the pointer returns between their former neighbours
// within the same gesture; the end points stay and only follow the pointer
// within the graph's x range, 0.001 clear of their neighbours. A double
// click removes an inner point.
//
// The cursors are image files in the bitmap folder (tessaroBitmapFolder):
// "ToneCurvePoint.png" over a point, "ToneCurveDrag.png" while dragging,
// "ToneCurveAdd.png" where a point can be added; a missing file gives the
// desktop's own shape instead.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include "tessaro/palettes/PaletteBars.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/controls/ToneCurveHandle.h"
#include "ui/UiCursorSet.h"

class BfViewDevelopment;
class PixmapButton;
class QComboBox;
class QPushButton;

class DlgDevelopmentToneCurve : public PaletteDialogBar, public ToneCurvePaletteMark {
public:
    static constexpr uint32_t kPaletteId = 212;
    static constexpr uint32_t kResetActiveButton = 1129;
    static constexpr uint32_t kResetAllButton = 1130;
    static constexpr uint32_t kSizeButton = 1112;
    static constexpr uint32_t kChannelBox = 1314;
    // Gives the graph its first place; gone after initialisation.
    static constexpr uint32_t kGraphPlaceholder = 2121;
    // The size button's images: make smaller (shown while large) / larger.
    static constexpr uint32_t kImageSmaller = 320;
    static constexpr uint32_t kImageLarger = 321;
    static constexpr int32_t kSmallGraph = 256;
    static constexpr int32_t kLargeGraph = 384;
    static constexpr int32_t kApplyDelay = 300;
    // Cursor indexes.
    enum Cursor : int32_t { kArrowCursor = 0, kPointCursor = 1, kDragCursor = 2, kAddCursor = 3 };

    DlgDevelopmentToneCurve(QWidget* owner, BfViewDevelopment* view, uint32_t controlId = kPaletteId);
    ~DlgDevelopmentToneCurve() override;

    bool initDialogBar() override;
    // Lays the palette out for the graph size and makes the histogram
    // picture anew at that size.
    void onPaletteShown() override;
    void refreshFromView() override { update(); }
    void pushValue(QSlider*) override {}
    void commitValue(QSlider*) override {}

    // The commands of the controls.
    void onChannelChoice();
    void onToggleSize();
    void onResetActive();
    void onResetAll();
    // What the apply timer runs when it fires.
    void onApplyTimer();

    // The graph's rectangle in client coordinates.
    QRect graphRect() const { return m_graphRect; }
    bool isLargeGraph() const { return m_largeGraph; }
    bool isDragging() const { return m_dragging; }
    int32_t hotIndex() const { return m_hotIndex; }
    int32_t cursorIndex() const { return m_cursorIndex; }
    const QTimer& applyTimer() const { return m_applyTimer; }
    const ToneCurveHandle& leftHandle() const { return m_leftHandle; }
    const ToneCurveHandle& rightHandle() const { return m_rightHandle; }
    QComboBox* channelBox() const { return m_channelBox; }
    PixmapButton* sizeButton() const { return m_sizeButton; }
    uint32_t sizeButtonImage() const { return m_sizeImage; }
    QPushButton* resetActiveButton() const { return m_resetActive; }
    QPushButton* resetAllButton() const { return m_resetAll; }
    // The size the palette takes for its graph.
    QSize defaultSize() const { return m_defaultSize; }

    // The client point of a curve point, and the curve point of a client
    // point (clamped to the unit square).
    QPoint clientPointOf(double x, double y) const;
    void curvePointOf(const QPoint& client, double& x, double& y) const;

    // The graph as it is painted: histogram, curves, points and markers.
    QImage renderGraph();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void relayout();
    // The markers at the active curve's first and last points (graph
    // coordinates); under the copy's lock.
    void placeHandles();
    // The drag range of point i (or of the handle) from its neighbours.
    void setDragRange(int32_t index, const ToneCurveHandle* handle);
    void setCursorIndex(int32_t index);
    void restartApplyTimer();

    BfViewDevelopment* m_view;
    QRect m_graphRect;
    bool m_dragging = false;
    bool m_pointAdded = false;
    // The gesture changed something (it moved after the press).
    bool m_moved = false;
    QPoint m_downPoint;
    QPoint m_lastPoint;
    int32_t m_hotIndex = -1;
    double m_lowX = 0.0;
    double m_highX = 1.0;
    bool m_endPointDrag = false;
    QTimer m_applyTimer;
    bool m_largeGraph = false;
    ToneCurveHandle m_rightHandle;
    ToneCurveHandle m_leftHandle;
    const ToneCurveHandle* m_activeHandle = nullptr;
    int32_t m_cursorIndex = kArrowCursor;
    UiCursorSet m_cursors;
    QFont m_font;
    QComboBox* m_channelBox = nullptr;
    PixmapButton* m_sizeButton = nullptr;
    uint32_t m_sizeImage = kImageLarger;
    QPushButton* m_resetActive = nullptr;
    QPushButton* m_resetAll = nullptr;
    QSize m_defaultSize;
};
