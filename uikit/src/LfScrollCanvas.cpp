/*
 * Scrolls content larger than its window, through scroll bars, the mouse wheel and dragging past
 * the edge. Bar actions become native messages that reach scrollAction; during a drag a timer
 * reads the pointer and posts auto-scroll messages that reach onAutoScroll. These paths and the
 * wheel meet in scrollTo, which clamps m_position, moves the bars and calls onScrolled. The bars
 * exist from onCreate to onDestroy, and before or after that the bar code does nothing. The
 * viewport depends on which bars show, so bars are settled before positions are clamped.
 */
#include "uikit/LfScrollCanvas.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "uikit/LfHostWidget.h"

bool lfPostAutoScrollMessage(LfControl& control, int32_t dx, int32_t dy)
{
    return control.postMessage(XpSharedPtr<LfMessage>(new LfAutoScrollMessage(dx, dy)));
}

LfAutoScrollSource::LfAutoScrollSource() = default;

LfAutoScrollSource::~LfAutoScrollSource() = default;

XpPoint LfAutoScrollSource::cursorPosition() const
{
    const QPoint at = QCursor::pos();
    return XpPoint(at.x(), at.y());
}

bool LfAutoScrollSource::isLeftButtonDown() const
{
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

// Single shot: a tick that wants another has to arm again. The old connection goes first, or
// earlier callbacks would run along with the new one.
void LfAutoScrollSource::arm(int32_t ms, std::function<void()> tick)
{
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
    }
    m_timer->disconnect();
    QObject::connect(m_timer.get(), &QTimer::timeout, std::move(tick));
    m_timer->start(ms);
}

void LfAutoScrollSource::disarm()
{
    if (m_timer)
        m_timer->stop();
}

// Measured from the rectangle shrunk by EDGE: positive before the left or top, negative past the
// right or bottom, 0 inside. For r from 10 to 90, x = 4 gives 6 and x = 100 gives -10.
XpPoint LfViewScrollBase::distance(const XpRect& clientRect, const XpPoint& point)
{
    XpRect r = clientRect;
    r.Inflate(-EDGE, -EDGE);
    auto along = [](int32_t v, int32_t low, int32_t high) {
        if (v < low)
            return low - v;
        if (v > high)
            return high - v;
        return 0;
    };
    return XpPoint(along(point.x, r.left, r.right), along(point.y, r.top, r.bottom));
}

void LfViewScrollBase::scroll(const XpPoint& point)
{
    XpSharedPtr<LfView> view = m_view.lock();
    if (!view)
        return;
    const XpPoint d = distance(view->clientRect(), point);
    update(d.x, d.y);
}

// One message per call, so nothing repeats while the pointer rests; LfControlAutoScroll replaces
// this with a timer.
void LfViewScrollBase::update(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    if (XpSharedPtr<LfView> view = m_view.lock())
        view->postMessage(XpSharedPtr<LfMessage>(new LfAutoScrollMessage(dx, dy)));
}

LfControlAutoScroll::LfControlAutoScroll()
    : m_source(std::make_unique<LfAutoScrollSource>())
{
}

LfControlAutoScroll::~LfControlAutoScroll()
{
    // The pending tick holds a bare this. m_source is never null here, as the constructor fills it
    // and setSource refuses null.
    m_source->disarm();
}

void LfControlAutoScroll::attach(const XpSharedPtr<LfControl>& control)
{
    m_view = XpSharedPtr<LfView>(control);
    m_control = control;
    m_running = false;
}

void LfControlAutoScroll::detach()
{
    // Must precede the reset of m_control: stop does nothing once the control is gone.
    stop();
    LfViewScrollBase::detach();
    m_control = XpWeakPtr<LfControl>();
}

// Only crossing the edge matters here: leaving starts the timer, returning stops it. The size of
// the distance is read again in onTimer.
void LfControlAutoScroll::update(int32_t dx, int32_t dy)
{
    const bool distant = dx != 0 || dy != 0;
    if (distant && !m_running)
        start();
    else if (!distant && m_running)
        stop();
}

void LfControlAutoScroll::start()
{
    if (!m_control.lock())
        return;
    m_source->arm(FIRST_PERIOD_MS, [this] { onTimer(); });
    m_running = true;
}

void LfControlAutoScroll::stop()
{
    if (!m_control.lock())
        return;
    m_source->disarm();
    m_running = false;
}

// The delay shrinks as the pointer moves away: 30 pixels give 100 ms, 70 give 60 ms and 100 or
// more give 20 ms.
int32_t LfControlAutoScroll::periodFor(int32_t m)
{
    if (m < 50)
        return 100;
    return m < 100 ? 60 : 20;
}

// Reads the pointer itself, because a pointer held still sends no move events. The control is held
// for the whole tick, and the next tick is armed with a delay that fits the current distance.
void LfControlAutoScroll::onTimer()
{
    XpSharedPtr<LfControl> control = m_control.lock();
    m_source->disarm();
    if (!control) {
        m_running = false;
        return;
    }
    // The same area as scroll(): the viewport shrunk by the edge.
    const XpPoint at = control->screenToClient(m_source->cursorPosition());
    const XpPoint d = distance(control->clientRect(), at);
    const int32_t m = std::max(std::abs(d.x), std::abs(d.y));
    // The timer ends here (a released button, the pointer back inside):
    // not running any more, so the next drag starts it again.
    if (!m_source->isLeftButtonDown() || m == 0) {
        m_running = false;
        return;
    }
    m_source->arm(periodFor(m), [this] { onTimer(); });
    lfPostAutoScrollMessage(*control, d.x, d.y);
}

void LfControlAutoScroll::setSource(std::unique_ptr<LfAutoScrollSource> source)
{
    if (!source)
        return;
    m_source->disarm();
    m_source = std::move(source);
}

LfScrollCanvas::LfScrollCanvas(int32_t horizontalPolicy, int32_t verticalPolicy)
    : m_verticalPolicy(verticalPolicy)
    , m_horizontalPolicy(horizontalPolicy)
{
    setWheelScrollLines(QApplication::wheelScrollLines());
}

LfScrollCanvas::~LfScrollCanvas() = default;

void LfScrollCanvas::setWheelScrollLines(int32_t lines)
{
    // -1 stands for scrolling by pages: onMouseWheel then uses m_pageStep and the 1 plays no part.
    m_wheelByPage = lines == -1;
    m_wheelLines = m_wheelByPage ? 1 : lines;
}

int32_t LfScrollCanvas::barExtent() const
{
    QWidget* widget = window();
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget) : 0;
}

XpRect LfScrollCanvas::fullClientRect() const
{
    return LfView::clientRect();
}

XpRect LfScrollCanvas::clientRectWithoutBars() const
{
    XpRect r = fullClientRect();
    const int32_t extent = barExtent();
    r.right -= extent;
    r.bottom -= extent;
    return r;
}

bool LfScrollCanvas::isHorizontalBarVisible() const
{
    // isHidden tells only whether the bar itself was hidden; isVisible would also be false while
    // the window is not shown yet, and the viewport would come out too large.
    return m_created && m_horizontalBar && !m_horizontalBar->isHidden();
}

bool LfScrollCanvas::isVerticalBarVisible() const
{
    return m_created && m_verticalBar && !m_verticalBar->isHidden();
}

// A vertical bar costs width, a horizontal one height: 200 x 100 with a 15 pixel vertical bar
// leaves 185 x 100.
XpRect LfScrollCanvas::clientRect() const
{
    XpRect r = fullClientRect();
    const bool vertical = isVerticalBarVisible();
    const bool horizontal = isHorizontalBarVisible();
    if (vertical || horizontal) {
        const XpRect without = clientRectWithoutBars();
        if (vertical) {
            r.left = without.left;
            r.right = without.right;
        }
        if (horizontal) {
            r.top = without.top;
            r.bottom = without.bottom;
        }
    }
    return r;
}

void LfScrollCanvas::createNativeWindow()
{
    XpSharedPtr<LfControl> keep = sharedThis<LfControl>();
    LfHostWidget* widget = makeHostWidget();
    const XpRect box = bounds();
    widget->setGeometry(box.left, box.top, box.Width(), box.Height());
    widget->setVisible(!isHidden());
}

void LfScrollCanvas::onCreate()
{
    LfControl::onCreate();
    QWidget* widget = window();
    if (!widget)
        return;
    // Weak, so that the bar's connection does not keep the canvas alive.
    const XpWeakPtr<LfControl> weak = sharedThis<LfControl>();
    auto connectBar = [&](Qt::Orientation orientation) {
        auto* bar = new QScrollBar(orientation, widget);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setVisible(false);
        const bool horizontal = orientation == Qt::Horizontal;
        // Qt emits this after moving sliderPosition but before changing the value, so the message
        // carries sliderPosition.
        QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [weak, bar, horizontal](int action) {
            XpSharedPtr<LfControl> control = weak.lock();
            if (!control)
                return;
            int32_t code;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = LF_SCROLL_LINE_DOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = LF_SCROLL_LINE_UP; break;
            case QAbstractSlider::SliderPageStepAdd: code = LF_SCROLL_PAGE_DOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = LF_SCROLL_PAGE_UP; break;
            case QAbstractSlider::SliderToMinimum: code = LF_SCROLL_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = LF_SCROLL_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = LF_SCROLL_THUMB_TRACK; break;
            default: return;
            }
            LfNativeMessage message(horizontal ? LF_NATIVE_HSCROLL : LF_NATIVE_VSCROLL, static_cast<uintptr_t>(code),
                                    bar->sliderPosition());
            control->dispatchMessage(message);
        });
        return bar;
    };
    m_horizontalBar = connectBar(Qt::Horizontal);
    m_verticalBar = connectBar(Qt::Vertical);
    // Set before updateScrollBars, which returns at once without it.
    m_created = true;
    updateScrollBars();
    m_autoScroll.attach(sharedThis<LfControl>());
}

void LfScrollCanvas::onDestroy()
{
    m_autoScroll.detach();
    m_created = false;
    // The bars go with the window.
    m_horizontalBar = nullptr;
    m_verticalBar = nullptr;
}

void LfScrollCanvas::onSize()
{
    LfControl::onSize();
    updateScrollBars();
}

void LfScrollCanvas::handleMessage(LfMessage& message)
{
    if (message.category == LF_CATEGORY_TOOLKIT && message.kind == LF_MSG_AUTO_SCROLL) {
        if (auto* autoScroll = dynamic_cast<LfAutoScrollMessage*>(&message))
            onAutoScroll(autoScroll->dx, autoScroll->dy);
    }
    if (!message.handled)
        LfControl::handleMessage(message);
}

void LfScrollCanvas::setScrollMetrics(const XpSize& contentSize, const XpSize& pageStep, const XpSize& lineStep)
{
    m_contentSize = contentSize;
    m_pageStep = pageStep;
    m_lineStep = lineStep;
    // Bars first: scrollTo clamps against the viewport they leave. It also pulls the position back
    // when the content has shrunk.
    updateScrollBars();
    scrollTo(m_position.x, m_position.y, true);
}

void LfScrollCanvas::scrollTo(int32_t x, int32_t y, bool updateBars)
{
    const XpRect viewport = clientRect();
    // The outer max wins when the content is smaller than the viewport: content 500 in 200 allows
    // 0 to 300, content 100 in 200 gives -100 and so 0.
    x = std::max(0, std::min(x, m_contentSize.x - viewport.Width()));
    y = std::max(0, std::min(y, m_contentSize.y - viewport.Height()));
    const XpPoint position(x, y);
    if (position == m_position)
        return;
    m_position = position;
    if (updateBars)
        syncScrollBarPositions();
    onScrolled();
}

void LfScrollCanvas::autoScroll(const XpPoint& point)
{
    // An exact match: with a second button held nothing scrolls.
    if (pressedButtons() == LF_BUTTON_LEFT)
        m_autoScroll.scroll(point);
}

// Only the signs count; a positive distance lies before the left or top edge, so the position goes
// back. Each message moves one line step, and the timer's delay sets the speed.
void LfScrollCanvas::onAutoScroll(int32_t dx, int32_t dy)
{
    int32_t x = m_position.x;
    int32_t y = m_position.y;
    if (dx > 0)
        x -= m_lineStep.x;
    else if (dx < 0)
        x += m_lineStep.x;
    if (dy > 0)
        y -= m_lineStep.y;
    else if (dy < 0)
        y += m_lineStep.y;
    scrollTo(x, y, true);
}

// Only the sign of a delta counts, not its size. Without a visible vertical bar the vertical wheel
// scrolls sideways. With 3 lines and a line step of 20 a message moves 60 pixels.
void LfScrollCanvas::onMouseWheel(LfMouseMessage& message)
{
    message.handled = true;
    const XpPoint step = m_wheelByPage ? m_pageStep
                                       : XpPoint(m_wheelLines * m_lineStep.x, m_wheelLines * m_lineStep.y);
    int32_t x = m_position.x;
    int32_t y = m_position.y;
    const bool vertical = isVerticalBarVisible();
    if (message.wheelDeltaY < 0) {
        if (vertical)
            y += step.y;
        else
            x += step.x;
    } else if (message.wheelDeltaY > 0) {
        if (vertical)
            y -= step.y;
        else
            x -= step.x;
    }
    if (message.wheelDeltaX < 0)
        x += step.x;
    else if (message.wheelDeltaX > 0)
        x -= step.x;
    if (x != m_position.x || y != m_position.y)
        scrollTo(x, y, true);
}

void LfScrollCanvas::onNativeMessage(LfNativeMessage& message)
{
    if (message.message != LF_NATIVE_HSCROLL && message.message != LF_NATIVE_VSCROLL) {
        LfControl::onNativeMessage(message);
        return;
    }
    message.handled = true;
    // Reverses the packing in onCreate: the code in the low 16 bits of wParam, the slider position
    // in lParam.
    scrollAction(message.message == LF_NATIVE_HSCROLL, static_cast<int32_t>(message.wParam & 0xFFFF),
                 static_cast<int32_t>(message.lParam));
}

void LfScrollCanvas::scrollAction(bool horizontal, int32_t code, int32_t trackPosition)
{
    int32_t position = horizontal ? m_position.x : m_position.y;
    const int32_t line = horizontal ? m_lineStep.x : m_lineStep.y;
    const int32_t page = horizontal ? m_pageStep.x : m_pageStep.y;
    const int32_t content = horizontal ? m_contentSize.x : m_contentSize.y;
    switch (code) {
    case LF_SCROLL_LINE_UP: position -= line; break;
    case LF_SCROLL_LINE_DOWN: position += line; break;
    case LF_SCROLL_PAGE_UP: position -= page; break;
    case LF_SCROLL_PAGE_DOWN: position += page; break;
    case LF_SCROLL_THUMB_TRACK: position = trackPosition; break;
    case LF_SCROLL_TOP: position = 0; break;
    // Beyond the last valid position, which scrollTo brings back: content 500 in a viewport of 200
    // gives 499, then 300.
    case LF_SCROLL_BOTTOM: position = std::max(0, content - 1); break;
    default: break;
    }
    // The bars have Qt::NoFocus, so using one gives the focus to the canvas here.
    setFocus();
    if (horizontal)
        scrollTo(position, m_position.y, true);
    else
        scrollTo(m_position.x, position, true);
    // The bar computed a position of its own for the action: it shows ours.
    syncScrollBarPositions();
}

void LfScrollCanvas::updateScrollBars()
{
    QWidget* widget = window();
    if (!m_created || !widget || !m_horizontalBar || !m_verticalBar)
        return;
    const XpRect full = fullClientRect();
    // Compared with the full area, so showing one bar does not bring in the other.
    auto shown = [](int32_t policy, int32_t content, int32_t length) {
        if (policy == LF_SCROLLBAR_ALWAYS)
            return true;
        if (policy == LF_SCROLLBAR_NEVER)
            return false;
        return content > length;
    };
    const bool horizontal = shown(m_horizontalPolicy, m_contentSize.x, full.Width());
    const bool vertical = shown(m_verticalPolicy, m_contentSize.y, full.Height());
    // Both bars change before the window paints again.
    const bool updates = widget->updatesEnabled();
    widget->setUpdatesEnabled(false);
    m_horizontalBar->setVisible(horizontal);
    m_verticalBar->setVisible(vertical);
    placeBars();
    // Read after the bars are shown or hidden, since clientRect depends on them. The range ends at
    // content minus viewport, the limit scrollTo uses, and the page step sets the length of the
    // slider.
    const XpRect viewport = clientRect();
    m_horizontalBar->setRange(0, std::max(0, m_contentSize.x - viewport.Width()));
    m_horizontalBar->setPageStep(std::max(0, viewport.Width()));
    m_horizontalBar->setSingleStep(std::max(1, m_lineStep.x));
    m_verticalBar->setRange(0, std::max(0, m_contentSize.y - viewport.Height()));
    m_verticalBar->setPageStep(std::max(0, viewport.Height()));
    m_verticalBar->setSingleStep(std::max(1, m_lineStep.y));
    syncScrollBarPositions();
    // Restores the earlier state, so updates a caller switched off stay off.
    widget->setUpdatesEnabled(updates);
    widget->update();
}

void LfScrollCanvas::placeBars()
{
    const XpRect full = fullClientRect();
    const int32_t extent = barExtent();
    const bool vertical = !m_verticalBar->isHidden();
    const bool horizontal = !m_horizontalBar->isHidden();
    // Each bar stops short of the corner when both show: in 200 x 100 with an extent of 15 they
    // are 85 high and 185 wide.
    m_verticalBar->setGeometry(full.right - extent, full.top, extent,
                               std::max(0, full.Height() - (horizontal ? extent : 0)));
    m_horizontalBar->setGeometry(full.left, full.bottom - extent,
                                 std::max(0, full.Width() - (vertical ? extent : 0)), extent);
}

void LfScrollCanvas::syncScrollBarPositions()
{
    if (!m_created || !m_horizontalBar || !m_verticalBar)
        return;
    // setValue does not emit actionTriggered, so this cannot come back to scrollAction. Qt holds
    // the value within the range, so setRange must run first.
    m_horizontalBar->setValue(m_position.x);
    m_verticalBar->setValue(m_position.y);
}
