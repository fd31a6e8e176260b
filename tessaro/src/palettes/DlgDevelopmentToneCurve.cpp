/*
 * Shows the tone curves of a development view in a square graph and lets the mouse edit the active
 * one. A press finds or inserts a control point or takes one of the two end markers, moves shift
 * it within the range set by setDragRange, and the release commits the gesture to the view. While
 * a drag runs, a restarted single-shot timer applies the curves in between. The curves belong to
 * the view, so their points are read and changed under its copyLock. Painting renders the graph
 * anew from the view's current curves.
 */
#include "tessaro/palettes/DlgDevelopmentToneCurve.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "framework/BfApplication.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfViewDevelopment.h"
#include "imaging/XpToneCurve.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/controls/PixmapButton.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiDc.h"
#include "ui/UiString.h"

namespace {

using CurvePoint = XpSerialize::Point;

// The template: the channel choice and the reset button above the graph,
// the size button and the reset-all button below it.
constexpr int32_t kMargin = 10;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kChannelBoxWidth = 120;
// The least distance between neighbouring points on the x axis.
constexpr double kMinGap = 0.001;

// Curves behind the active one: each component c becomes (c + 765) / 4.
uint8_t lightened(uint8_t c) { return static_cast<uint8_t>((c + 765) / 4); }

// x within [low, high]; low wins when the range is empty.
double clampX(double x, double low, double high) { return std::max(low, std::min(x, high)); }

} // namespace

DlgDevelopmentToneCurve::DlgDevelopmentToneCurve(QWidget* owner, BfViewDevelopment* view, uint32_t controlId)
    : PaletteDialogBar(owner, controlId), m_view(view), m_font(QApplication::font())
{
    setWindowTitle(uiText(u"Palettes/ToneCurve"));
    setMouseTracking(true);
    // Single shot, so that one pause in a drag gives one apply; restartApplyTimer arms it again on
    // the next change.
    m_applyTimer.setSingleShot(true);
    m_applyTimer.setInterval(kApplyDelay);
    QObject::connect(&m_applyTimer, &QTimer::timeout, this, [this] { onApplyTimer(); });

    // The controls as the template places them; the relayout after
    // initialisation fits them to the graph.
    m_channelBox = new QComboBox(this);
    uiSetId(m_channelBox, kChannelBox);
    m_channelBox->setFont(m_font);
    m_channelBox->setGeometry(kMargin, kMargin, kChannelBoxWidth, kButtonHeight);
    m_channelBox->setFocusPolicy(Qt::NoFocus);

    m_resetActive = new QPushButton(uiText(u"Strings/ToneCurve/Reset"), this);
    uiSetId(m_resetActive, kResetActiveButton);
    m_resetActive->setFont(m_font);
    m_resetActive->setFocusPolicy(Qt::NoFocus);
    m_resetActive->setGeometry(kSmallGraph + kMargin - 80, kMargin, 80, kButtonHeight);

    // This widget only marks where the graph goes. initDialogBar takes over its rectangle and
    // deletes it.
    auto* placeholder = new QWidget(this);
    uiSetId(placeholder, kGraphPlaceholder);
    placeholder->setGeometry(kMargin, kMargin + kButtonHeight + kMargin, kSmallGraph, kSmallGraph);

    // QRect::bottom() is the last row inside, so + 1 gives the first row beneath the placeholder
    // before the margin is added.
    const int32_t below = placeholder->geometry().bottom() + 1 + kMargin;
    m_sizeButton = new PixmapButton(this);
    uiSetId(m_sizeButton, kSizeButton);
    m_sizeButton->setGeometry(kMargin, below, 16, 16);
    m_sizeButton->setToolTip(uiText(u"Strings/ToneCurve/GraphSize"));

    m_resetAll = new QPushButton(uiText(u"Strings/ToneCurve/ResetAll"), this);
    uiSetId(m_resetAll, kResetAllButton);
    m_resetAll->setFont(m_font);
    m_resetAll->setFocusPolicy(Qt::NoFocus);
    const int32_t resetAllWidth = QFontMetrics(m_font).horizontalAdvance(m_resetAll->text()) + 24;
    m_resetAll->setGeometry(kSmallGraph + kMargin - resetAllWidth, below, resetAllWidth, kButtonHeight);

    m_defaultSize = QSize(kSmallGraph + 2 * kMargin, below + kButtonHeight + kMargin);
    setFixedSize(m_defaultSize);
}

// Stops a pending apply so that it cannot fire while the palette is being taken down.
DlgDevelopmentToneCurve::~DlgDevelopmentToneCurve() { m_applyTimer.stop(); }

bool DlgDevelopmentToneCurve::initDialogBar()
{
    if (!PaletteDialogBar::initDialogBar())
        return false;
    QWidget* placeholder = uiFindControl(this, kGraphPlaceholder);
    if (!placeholder)
        return true; // initialised before
    // setCursorIndex looks cursors up by their place in this list, so the order has to agree with
    // kArrowCursor, kPointCursor, kDragCursor and kAddCursor.
    m_cursors = UiCursorSet(tessaroBitmapFolder(), {{XpString(), QPoint(), Qt::ArrowCursor},
                                                    {u"ToneCurvePoint.png", QPoint(11, 11), Qt::PointingHandCursor},
                                                    {u"ToneCurveDrag.png", QPoint(11, 11), Qt::ClosedHandCursor},
                                                    {u"ToneCurveAdd.png", QPoint(1, 1), Qt::CrossCursor}});
    m_graphRect = placeholder->geometry();
    // With the placeholder gone, a second call returns early above, which keeps the channel
    // entries and the connection from being added twice.
    delete placeholder;

    // The order shown differs from the view's channel numbers: the first entry, Y, is channel 3.
    // Each entry therefore carries its number as item data, and code that selects a channel must
    // use that rather than the index.
    static const struct {
        const char16_t* key;
        int32_t channel;
    } kChannels[] = {{u"Y", 3}, {u"R", 0}, {u"G", 1}, {u"B", 2}};
    // The keys the group holds: u"Strings/ToneCurveType/Y", u"Strings/ToneCurveType/R",
    // u"Strings/ToneCurveType/G", u"Strings/ToneCurveType/B".
    for (const auto& item : kChannels)
        m_channelBox->addItem(uiToQString(bfGetGroupString(u"Strings/ToneCurveType", XpString(item.key))),
                              item.channel);
    m_channelBox->setCurrentIndex(0);
    // QComboBox::activated comes only from a choice by the user, so setting the index in code does
    // not reach onChannelChoice.
    QObject::connect(m_channelBox, &QComboBox::activated, this, [this](int) { onChannelChoice(); });

    if (m_view) {
        // Channel 3 matches entry 0, chosen in the box above.
        m_view->selectToneCurveChannel(3, false);
        m_view->createHistogramPixmap(m_graphRect.width(), m_graphRect.height());
    }
    m_sizeImage = m_largeGraph ? kImageSmaller : kImageLarger;
    m_sizeButton->setBitmapStrip(m_sizeImage);
    m_sizeButton->reloadImages();

    mapCommand(kResetActiveButton, [this] { onResetActive(); });
    mapCommand(kResetAllButton, [this] { onResetAll(); });
    mapCommand(kSizeButton, [this] { onToggleSize(); });
    const auto enable = [](UiCmdUI& item) { item.enable(true); };
    mapUpdate(kResetActiveButton, enable);
    mapUpdate(kResetAllButton, enable);
    mapUpdate(kSizeButton, enable);
    connectControls();
    relayout();
    return true;
}

void DlgDevelopmentToneCurve::onPaletteShown() { relayout(); }

// Recomputes every position that depends on the side of the graph, from the top down: reset
// button, graph, lower buttons, palette size. It runs after initialisation, when the palette is
// shown and when the size is toggled, and works from the current state each time, so repeated
// calls are harmless to the layout.
void DlgDevelopmentToneCurve::relayout()
{
    const int32_t side = m_largeGraph ? kLargeGraph : kSmallGraph;

    // The reset button ends where the graph ends, as wide as its text asks.
    const QRect reset = m_resetActive->geometry();
    // The measured text gets 10 pixels of padding, but the button never becomes narrower than its
    // own minimum size hint.
    const int32_t resetWidth = std::max(QFontMetrics(m_font).horizontalAdvance(m_resetActive->text()) + 10,
                                        m_resetActive->minimumSizeHint().width());
    m_resetActive->setGeometry(side + kMargin - resetWidth, reset.top(), resetWidth, reset.height());

    const int32_t top = reset.top() + reset.height() + kMargin;
    m_graphRect = QRect(kMargin, top, side, side);
    const int32_t below = top + side + kMargin;
    m_sizeButton->move(kMargin, below);
    m_resetAll->move(side + kMargin - m_resetAll->width(), below);

    // The palette takes its new size where its frame stands.
    m_defaultSize = QSize(side + 2 * kMargin, below + m_resetAll->height() + kMargin);
    const bool floating = isWindow() && isVisible();
    // The corner is read before setFixedSize, so floatAt can put the resized frame back at the
    // place it had.
    const QPoint at = floatingFrameRect().topLeft();
    setFixedSize(m_defaultSize);
    if (floating)
        floatAt(at);

    if (m_view) {
        // The histogram is made for the new side because renderGraph crops the picture to the
        // graph and does not stretch it.
        m_view->createHistogramPixmap(side, side);
        const int32_t index = m_channelBox->currentIndex();
        // With no entry selected the channel falls back to 3, the one initDialogBar starts with.
        const int32_t channel = index >= 0 ? m_channelBox->itemData(index).toInt() : 3;
        m_view->selectToneCurveChannel(channel, true);
    }
    for (ToneCurveHandle* handle : {&m_leftHandle, &m_rightHandle}) {
        handle->setShape(2);
        handle->setOffset(side - 2 * handle->size());
    }
    update();
}

void DlgDevelopmentToneCurve::onChannelChoice()
{
    // The box has four entries whatever the view offers. For a view with one channel only index 0,
    // the Y entry, gets past this check; the other choices are ignored.
    const int32_t index = m_channelBox->currentIndex();
    if (!m_view || index < 0 || index >= m_view->toneCurveChannelCount())
        return;
    m_view->selectToneCurveChannel(m_channelBox->itemData(index).toInt(), false);
    update();
}

void DlgDevelopmentToneCurve::onToggleSize()
{
    // The flag is flipped first because both the image choice and relayout read it.
    m_largeGraph = !m_largeGraph;
    m_sizeImage = m_largeGraph ? kImageSmaller : kImageLarger;
    m_sizeButton->setBitmapStrip(m_sizeImage);
    m_sizeButton->reloadImages();
    relayout();
}

void DlgDevelopmentToneCurve::onResetActive()
{
    if (m_view)
        m_view->resetActiveToneCurve();
    update();
}

void DlgDevelopmentToneCurve::onResetAll()
{
    if (m_view)
        m_view->resetToneCurves();
    update();
}

void DlgDevelopmentToneCurve::onApplyTimer()
{
    m_applyTimer.stop();
    if (m_view)
        m_view->applyToneCurves();
}

// Starting a QTimer that is already running begins its interval again, so the curves are applied
// only once kApplyDelay has passed without another change.
void DlgDevelopmentToneCurve::restartApplyTimer() { m_applyTimer.start(); }

// Maps curve coordinates from 0 to 1 onto the palette's pixels, with y turned over because pixel
// rows grow downwards. In a graph 201 pixels wide and high, (0.5, 0.25) lies 100 pixels right of
// and 150 below the top-left corner.
QPoint DlgDevelopmentToneCurve::clientPointOf(double x, double y) const
{
    return m_graphRect.topLeft() + QPoint(static_cast<int32_t>((m_graphRect.width() - 1) * x),
                                          static_cast<int32_t>((m_graphRect.height() - 1) * (1.0 - y)));
}

// The inverse of clientPointOf. Positions outside the graph are clamped to its edge, so a drag
// beyond it still yields values from 0 to 1. The spans are at least 1, which avoids a division by
// zero for an empty graph.
void DlgDevelopmentToneCurve::curvePointOf(const QPoint& client, double& x, double& y) const
{
    const int32_t w = std::max(m_graphRect.width() - 1, 1);
    const int32_t h = std::max(m_graphRect.height() - 1, 1);
    x = std::clamp(double(client.x() - m_graphRect.left()) / w, 0.0, 1.0);
    y = std::clamp(1.0 - double(client.y() - m_graphRect.top()) / h, 0.0, 1.0);
}

// Puts the markers under the first and last control points, at the foot of the graph. Their
// positions are relative to the graph's corner, not the palette's. mousePressEvent and renderGraph
// call this while they hold copyLock, so that lock must allow nesting within one thread.
void DlgDevelopmentToneCurve::placeHandles()
{
    XpToneCurve* curve = m_view ? m_view->activeToneCurve() : nullptr;
    if (!curve)
        return;
    XpSingleLock lock(&m_view->copyLock());
    const int32_t n = curve->ControlPointCount();
    if (n < 1)
        return;
    const int32_t w = m_graphRect.width() - 1;
    const int32_t h = m_graphRect.height();
    m_leftHandle.setPosition(static_cast<int32_t>(w * curve->ControlPointAt(0).x), h - m_leftHandle.size());
    m_rightHandle.setPosition(static_cast<int32_t>(w * curve->ControlPointAt(n - 1).x), h - m_rightHandle.size());
}

// Stores the x range between the neighbours of whatever is dragged, and whether it is an end
// point. The caller must have made sure that m_view is set. A marker comes with index -1, so its
// neighbour is found from the handle instead. With points at x 0, 0.4 and 1, the middle point gets
// 0 to 1 and the left marker 0 to 0.4.
void DlgDevelopmentToneCurve::setDragRange(int32_t index, const ToneCurveHandle* handle)
{
    XpToneCurve* curve = m_view->activeToneCurve();
    if (!curve)
        return;
    XpSingleLock lock(&m_view->copyLock());
    const int32_t n = curve->ControlPointCount();
    if (index > 0 && index < n - 1) {
        m_endPointDrag = false;
        m_lowX = curve->ControlPointAt(index - 1).x;
        m_highX = curve->ControlPointAt(index + 1).x;
    } else if (index != 0 && handle != &m_leftHandle) {
        // The last point, or the right marker.
        m_endPointDrag = true;
        m_lowX = curve->ControlPointAt(handle ? n - 2 : index - 1).x;
        m_highX = 1.0;
    } else {
        // The first point, or the left marker.
        m_endPointDrag = true;
        m_lowX = 0.0;
        m_highX = curve->ControlPointAt(handle ? 1 : index + 1).x;
    }
}

void DlgDevelopmentToneCurve::setCursorIndex(int32_t index)
{
    m_cursorIndex = index;
    setCursor(m_cursors.at(index));
}

void DlgDevelopmentToneCurve::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    XpToneCurve* curve = m_view ? m_view->activeToneCurve() : nullptr;
    if (event->button() != Qt::LeftButton || !curve || !m_graphRect.contains(point)) {
        PaletteDialogBar::mousePressEvent(event);
        return;
    }
    // A further left press during a drag must not reset the state of the gesture under way.
    if (m_dragging)
        return;
    m_pointAdded = false;
    m_moved = false;
    CurvePoint p;
    curvePointOf(point, p.x, p.y);
    int32_t index = -1;
    const ToneCurveHandle* handle = nullptr;
    {
        // Finding, hit testing and inserting share one lock, so the index found still fits the
        // curve when it is used.
        XpSingleLock lock(&m_view->copyLock());
        // The markers are brought up to date first, since the hit test below uses their stored
        // positions.
        placeHandles();
        index = curve->FindControlPoint(p);
        // A press on a point drags the point (the end points too); the
        // markers take the presses beside the points.
        if (index < 0) {
            // The hit test returns a pointer into this local array. It is translated to the
            // member's address, which outlives the block and is what later comparisons with
            // &m_leftHandle rely on.
            const std::array<ToneCurveHandle, 2> handles{m_leftHandle, m_rightHandle};
            const ToneCurveHandle* hit = hitTestToneCurveHandles(point - m_graphRect.topLeft(), handles);
            if (hit == &handles[0])
                handle = &m_leftHandle;
            else if (hit == &handles[1])
                handle = &m_rightHandle;
        }
        if (index < 0 && !handle) {
            // Leaving here keeps m_dragging false, so a press away from the curve, or one that may
            // not add a point, starts no gesture.
            if (!m_view->canAddToneCurvePoint() || !curve->IsNearCurve(p))
                return;
            index = curve->InsertControlPoint(p);
            if (index < 0)
                return;
            // Remembered for the release: a click that inserts a point without moving it must
            // still be committed.
            m_pointAdded = true;
        }
    }
    m_dragging = true;
    // Setting m_lastPoint too makes mouseMoveEvent pass over an event at the press position, so it
    // does not count as movement.
    m_downPoint = m_lastPoint = point;
    m_hotIndex = index;
    m_activeHandle = handle;
    restartApplyTimer();
    setDragRange(index, handle);
    update();
    setCursorIndex(kDragCursor);
}

void DlgDevelopmentToneCurve::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    XpToneCurve* curve = m_view ? m_view->activeToneCurve() : nullptr;
    if (!curve || point == m_lastPoint) {
        PaletteDialogBar::mouseMoveEvent(event);
        return;
    }
    CurvePoint p;
    curvePointOf(point, p.x, p.y);
    int32_t cursor = kArrowCursor;
    if (m_dragging) {
        m_moved = true;
        cursor = kDragCursor;
        XpSingleLock lock(&m_view->copyLock());
        const int32_t n = curve->ControlPointCount();
        // Something is still held. During a drag both can be unset, after an inner point has left
        // the graph; the branch further down handles that.
        if (m_hotIndex >= 0 || m_activeHandle) {
            // End points and markers go on following the pointer outside the graph, with clamped
            // values, while an inner point is removed there.
            if (m_endPointDrag || m_graphRect.contains(point)) {
                // The point stays 0.001 clear of both limits. Between neighbours at 0.2 and 0.8, a
                // pointer at 0.9 gives x = 0.799.
                double x = clampX(p.x, m_lowX + kMinGap, m_highX - kMinGap);
                if (m_activeHandle) {
                    // A marker moves its end point sideways only.
                    const bool left = m_activeHandle == &m_leftHandle;
                    const int32_t moved = left ? 0 : n - 1;
                    if (n > 1)
                        x = left ? std::min(x, curve->ControlPointAt(1).x - kMinGap)
                                 : std::max(x, curve->ControlPointAt(n - 2).x + kMinGap);
                    // Starting from the stored point keeps its y; only x is replaced.
                    CurvePoint target = curve->ControlPointAt(moved);
                    target.x = x;
                    curve->SetControlPoint(moved, target);
                    ToneCurveHandle& handle = left ? m_leftHandle : m_rightHandle;
                    handle.setPosition(static_cast<int32_t>((m_graphRect.width() - 1) * x), handle.position().y());
                } else {
                    // The limits are checked again against the neighbours the curve has now, as
                    // the stored range dates from the last setDragRange call.
                    const int32_t i = m_hotIndex;
                    if (i > 0 && i < n - 1)
                        x = clampX(x, curve->ControlPointAt(i - 1).x + kMinGap,
                                   curve->ControlPointAt(i + 1).x - kMinGap);
                    else if (i == 0 && n > 1)
                        x = std::min(x, curve->ControlPointAt(1).x - kMinGap);
                    else if (i == n - 1 && n > 1)
                        x = std::max(x, curve->ControlPointAt(n - 2).x + kMinGap);
                    curve->SetControlPoint(i, CurvePoint{x, p.y});
                }
            } else {
                // An inner point dragged out of the graph goes.
                curve->RemoveControlPoint(m_hotIndex);
                // The drag itself goes on, and m_lowX and m_highX are left as they are. They still
                // describe the gap the point came from, which decides whether it may return.
                m_hotIndex = -1;
            }
            update();
            restartApplyTimer();
        } else if (m_graphRect.contains(point) && m_lowX < p.x && p.x < m_highX) {
            // Back between its former neighbours: the point comes again.
            const int32_t index = curve->InsertControlPoint(p);
            if (index >= 0) {
                m_hotIndex = index;
                // The point has a new index, so the range is taken afresh from its present
                // neighbours.
                setDragRange(index, nullptr);
                update();
                restartApplyTimer();
            }
        }
    } else if (m_graphRect.contains(point)) {
        XpSingleLock lock(&m_view->copyLock());
        const int32_t hot = curve->FindControlPoint(p);
        // Repaints only when the pointer enters or leaves a point, not on every move over the
        // graph.
        if (hot != m_hotIndex) {
            m_hotIndex = hot;
            update();
        }
        if (hot >= 0)
            cursor = kPointCursor;
        else if (m_view->canAddToneCurvePoint() && curve->IsNearCurve(p))
            cursor = kAddCursor;
    }
    m_lastPoint = point;
    setCursorIndex(cursor);
    PaletteDialogBar::mouseMoveEvent(event);
}

void DlgDevelopmentToneCurve::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        m_activeHandle = nullptr;
        // The pending apply is cancelled before the commit, so it cannot fire after the gesture
        // has ended.
        m_applyTimer.stop();
        if (m_view) {
            // Anything the gesture changed becomes one undo step; a click
            // that changed nothing leaves none.
            if (m_moved || m_pointAdded)
                m_view->commitToneCurves();
            else
                m_view->finishToneCurveEdit();
        }
        setCursorIndex(kPointCursor);
    }
    PaletteDialogBar::mouseReleaseEvent(event);
}

// Removes an inner control point. Qt sends this event in place of the second press, and as the
// override does not pass it on to mousePressEvent, no new drag starts.
void DlgDevelopmentToneCurve::mouseDoubleClickEvent(QMouseEvent* event)
{
    XpToneCurve* curve = m_view ? m_view->activeToneCurve() : nullptr;
    if (event->button() != Qt::LeftButton || !curve) {
        event->ignore();
        return;
    }
    CurvePoint p;
    curvePointOf(event->position().toPoint(), p.x, p.y);
    bool removed = false;
    {
        XpSingleLock lock(&m_view->copyLock());
        const int32_t i = curve->FindControlPoint(p);
        // The end points cannot be removed.
        if (i > 0 && i < curve->ControlPointCount() - 1) {
            curve->RemoveControlPoint(i);
            removed = true;
        }
    }
    if (!removed) {
        event->ignore();
        return;
    }
    // A double click arriving while a press drags ends that gesture here.
    m_dragging = false;
    // With the gesture state cleared, the release that follows a double click finds no drag and
    // does not commit a second time.
    m_activeHandle = nullptr;
    m_applyTimer.stop();
    // Removing a point shifts the indices after it, so the old hot index may no longer name the
    // same point.
    m_hotIndex = -1;
    update();
    // The lock's block has ended by now, so the commit is called without this method holding
    // copyLock.
    m_view->commitToneCurves();
}

QImage DlgDevelopmentToneCurve::renderGraph()
{
    const int32_t w = m_graphRect.width();
    const int32_t h = m_graphRect.height();
    // The curves are drawn in the device pixels of the palette's screen.
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels: a side of 200 at a ratio of 1.5 gives 300. With the
    // ratio set on the image, the painter still works in the graph's own units.
    QImage image(QSize(std::max(w, 1), std::max(h, 1)) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    if (!m_view)
        return image;
    {
        UiDc dc(painter);
        // The shared pointer is kept in a variable so that the pixmap stays alive until it has
        // been drawn.
        const XpSharedPtr<BfPixmapCache> histogram = m_view->histogramPixmap();
        const QImage picture = paletteImageOf(histogram.get());
        if (!picture.isNull())
            dc.drawImage(QPoint(0, 0), picture, QRect(0, 0, std::min(w, picture.width()), std::min(h, picture.height())));
    }

    // The same mapping as clientPointOf, without the graph's corner, because the image starts at
    // its own origin.
    const auto pixelOf = [w, h](const CurvePoint& point) {
        return QPoint(static_cast<int32_t>((w - 1) * point.x), static_cast<int32_t>((h - 1) * (1.0 - point.y)));
    };
    // Held until the method returns, so that all curves and points in one picture come from the
    // same state.
    XpSingleLock lock(&m_view->copyLock());
    const int32_t channels = m_view->toneCurveChannelCount();
    // Runs backwards so that the active curve, at position 0, is painted last and lies on top of
    // the others.
    for (int32_t position = channels - 1; position >= 0; --position) {
        const XpToneCurve* curve = m_view->toneCurveAt(position);
        if (!curve)
            continue;
        uint8_t red = 0, green = 0, blue = 0;
        m_view->toneCurveColorAt(position, &red, &green, &blue);
        if (position != 0) {
            // The formula mixes one part colour with three parts white: 0 becomes 191 and 255
            // stays 255.
            red = lightened(red);
            green = lightened(green);
            blue = lightened(blue);
        }
        const std::vector<CurvePoint> bezier = curve->GetBezierPoints();
        if (bezier.empty())
            continue;
        std::vector<QPoint> pixels;
        pixels.reserve(bezier.size());
        for (const CurvePoint& point : bezier)
            pixels.push_back(pixelOf(point));
        painter.setPen(QPen(QColor(red, green, blue), 2, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        // The curve is continued level from the left edge to its first point, and below from its
        // last point to the right edge, since the end points may stand away from the edges.
        painter.drawLine(QPoint(0, pixels.front().y()), pixels.front());
        QPainterPath path(pixels.front());
        // After the start point, each group of three holds two control points and an end point.
        // Seven points make two segments, at s = 1 and s = 4; an incomplete last group is left
        // out.
        for (size_t s = 1; s + 2 < pixels.size(); s += 3)
            path.cubicTo(pixels[s], pixels[s + 1], pixels[s + 2]);
        painter.drawPath(path);
        painter.drawLine(pixels.back(), QPoint(w - 1, pixels.back().y()));
        if (position != 0)
            continue;

        // The active curve's points, the hot one filled, and the markers.
        painter.setPen(QPen(Qt::black, 1));
        const int32_t n = curve->ControlPointCount();
        for (int32_t i = 0; i < n; ++i) {
            const QPoint at = pixelOf(curve->ControlPointAt(i));
            painter.setBrush(i == m_hotIndex ? Qt::black : Qt::white);
            painter.drawRoundedRect(QRect(at.x() - 3, at.y() - 3, 6, 6), 2, 2);
        }
        // Refreshed at every paint, so the markers also follow changes made without the mouse,
        // such as a reset. This is why rendering alters members.
        placeHandles();
        painter.setPen(QPen(QColor(96, 96, 96), 1));
        painter.setBrush(QColor(96, 96, 96));
        m_leftHandle.paint(painter);
        m_rightHandle.paint(painter);
    }
    return image;
}

void DlgDevelopmentToneCurve::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.drawImage(m_graphRect.topLeft(), renderGraph());
}
