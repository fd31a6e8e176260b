#pragma once
// LfScrollCanvas: the toolkit's scrolling control. It keeps a content size,
// line and page steps and the scroll position (the content coordinate shown
// at the viewport's top left), clamps every move to the content, shows each
// scroll bar by its policy (always, never, or when the content is larger
// than the full client area in that direction), and reacts to the bars'
// actions, the wheel and auto-scroll messages (kind 29, one line step per
// axis). Subclasses draw their content shifted by the position and learn of
// every change through onScrolled.
//
// The canvas's window is an LfHostWidget carrying two QScrollBar children
// that the canvas places along the right and bottom edges of its full
// client area; the viewport (clientRect) is that area less a bar's extent
// (the style's scroll-bar extent) on each side where a bar is visible. A
// bar's actions arrive as native messages LF_NATIVE_HSCROLL and
// LF_NATIVE_VSCROLL whose wParam holds the scroll code (0 line up, 1 line
// down, 2 page up, 3 page down, 4 end of a thumb drag, 5 thumb track, 6 top,
// 7 bottom) and whose lParam holds the track position.
//
// The wheel moves one step per message whatever its amount: the system's
// wheel lines times the line step, or the page step when page scrolling is
// set (-1 lines); horizontally when no vertical bar is visible.
//
// LfControlAutoScroll, embedded in the canvas, auto-scrolls while the user
// drags with the left button: autoScroll(point) from a subclass's mouse
// handling starts a one-shot timer when the pointer is outside the
// viewport shrunk by 15 pixels; each tick measures again (the same rule),
// re-arms the timer with a period that shrinks with the distance (100 ms
// below 50 pixels, 60 ms below 100, else 20 ms) and posts an auto-scroll
// message carrying the distance (positive left of / above the area). The
// timer ends when the pointer is back inside or the left button is up, and
// a later drag starts it again. The pointer, the button and the timer come
// from an LfAutoScrollSource, which tests replace.
//
// User-interface thread only.

#include <functional>
#include <memory>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "uikit/LfControl.h"

class QScrollBar;
class QTimer;

// Native messages of the scroll bars' actions.
inline constexpr uint32_t LF_NATIVE_HSCROLL = 0x0114;
inline constexpr uint32_t LF_NATIVE_VSCROLL = 0x0115;

// Scroll codes of a bar action.
enum LfScrollCode : int32_t {
    LF_SCROLL_LINE_UP = 0,
    LF_SCROLL_LINE_DOWN = 1,
    LF_SCROLL_PAGE_UP = 2,
    LF_SCROLL_PAGE_DOWN = 3,
    LF_SCROLL_THUMB_POSITION = 4,
    LF_SCROLL_THUMB_TRACK = 5,
    LF_SCROLL_TOP = 6,
    LF_SCROLL_BOTTOM = 7,
};

// Bar policies.
inline constexpr int32_t LF_SCROLLBAR_ALWAYS = 0;
inline constexpr int32_t LF_SCROLLBAR_NEVER = 1;
inline constexpr int32_t LF_SCROLLBAR_AS_NEEDED = 2;

// A toolkit message: how far the pointer is outside the inset area,
// positive left of (above) it and negative right of (below) it.
class LfAutoScrollMessage : public LfBaseMessage {
public:
    LfAutoScrollMessage(int32_t dx, int32_t dy)
        : LfBaseMessage(LF_MSG_AUTO_SCROLL)
        , dx(dx)
        , dy(dy)
    {
    }
    int32_t dx;
    int32_t dy;
};

// Posts an auto-scroll message to the control's window; false without one.
bool lfPostAutoScrollMessage(LfControl& control, int32_t dx, int32_t dy);

// Where the auto-scroller reads the pointer and the left button, and the
// one-shot timer it runs. The program's reads QCursor and the application's
// mouse buttons and runs a QTimer.
class LfAutoScrollSource {
public:
    LfAutoScrollSource();
    virtual ~LfAutoScrollSource();
    LfAutoScrollSource(const LfAutoScrollSource&) = delete;
    LfAutoScrollSource& operator=(const LfAutoScrollSource&) = delete;

    // In screen coordinates.
    virtual XpPoint cursorPosition() const;
    virtual bool isLeftButtonDown() const;
    // One tick after ms milliseconds; arming again replaces the last.
    virtual void arm(int32_t ms, std::function<void()> tick);
    virtual void disarm();

private:
    std::unique_ptr<QTimer> m_timer;
};

// Scrolls a view while the pointer is outside its client area shrunk by 15.
class LfViewScrollBase {
public:
    static constexpr int32_t EDGE = 15;

    LfViewScrollBase() = default;
    virtual ~LfViewScrollBase() = default;
    LfViewScrollBase(const LfViewScrollBase&) = delete;
    LfViewScrollBase& operator=(const LfViewScrollBase&) = delete;

    virtual void detach() { m_view = XpWeakPtr<LfView>(); }
    // The point in the view's client coordinates.
    virtual void scroll(const XpPoint& point);
    // Posts one auto-scroll message when there is a distance.
    virtual void update(int32_t dx, int32_t dy);

    // The distance of the point outside the view's client area shrunk by
    // EDGE, per axis (0 inside, the bounds inclusive).
    static XpPoint distance(const XpRect& clientRect, const XpPoint& point);

protected:
    XpWeakPtr<LfView> m_view;
};

class LfControlAutoScroll : public LfViewScrollBase {
public:
    static constexpr int32_t FIRST_PERIOD_MS = 60;

    LfControlAutoScroll();
    ~LfControlAutoScroll() override;

    void attach(const XpSharedPtr<LfControl>& control);
    // Stops the timer, then drops both references.
    void detach() override;
    // A distance starts the timer unless running; none stops it when running.
    void update(int32_t dx, int32_t dy) override;
    void start();
    void stop();
    // One tick of the timer.
    void onTimer();
    bool isRunning() const { return m_running; }

    // The period that follows a distance of m pixels.
    static int32_t periodFor(int32_t m);

    void setSource(std::unique_ptr<LfAutoScrollSource> source);
    LfAutoScrollSource& source() { return *m_source; }

private:
    XpWeakPtr<LfControl> m_control;
    bool m_running = false;
    std::unique_ptr<LfAutoScrollSource> m_source;
};

class LfScrollCanvas : public LfControl {
public:
    LfScrollCanvas(int32_t horizontalPolicy, int32_t verticalPolicy);
    ~LfScrollCanvas() override;

    // LfView / LfControl.
    // The viewport: the full client area less the visible bars.
    XpRect clientRect() const override;
    XpSize contentSize() override { return XpSize(m_contentSize.x, m_contentSize.y); }
    void createNativeWindow() override;
    void handleMessage(LfMessage& message) override;
    void onCreate() override;
    void onDestroy() override;
    void onSize() override;
    void onMouseWheel(LfMouseMessage& message) override;
    void onNativeMessage(LfNativeMessage& message) override;
    void paint(LfPainter*) override {}

    // Stores the three, updates the bars and clamps the position to the new content.
    void setScrollMetrics(const XpSize& contentSize, const XpSize& pageStep, const XpSize& lineStep);
    // Clamps and stores; when it changed, syncs the bars (updateBars) and calls onScrolled.
    void scrollTo(int32_t x, int32_t y, bool updateBars);
    XpPoint scrollPosition() const { return m_position; }
    XpSize pageStep() const { return XpSize(m_pageStep.x, m_pageStep.y); }
    XpSize lineStep() const { return XpSize(m_lineStep.x, m_lineStep.y); }
    // With exactly the left button held on the canvas: the point (client
    // coordinates) to the auto-scroller.
    void autoScroll(const XpPoint& point);

    // The client area without regard to the bars.
    virtual XpRect fullClientRect() const;
    // The full client area less a bar's extent at the right and the bottom.
    virtual XpRect clientRectWithoutBars() const;
    virtual void onAutoScroll(int32_t dx, int32_t dy);
    // The position changed.
    virtual void onScrolled() {}

    void updateScrollBars();
    bool isHorizontalBarVisible() const;
    bool isVerticalBarVisible() const;
    // The style's scroll-bar extent.
    int32_t barExtent() const;
    QScrollBar* horizontalBar() const { return m_horizontalBar; }
    QScrollBar* verticalBar() const { return m_verticalBar; }

    // Line steps per wheel notch; -1 asks for a page per message. Read
    // from the application at construction.
    void setWheelScrollLines(int32_t lines);
    int32_t wheelScrollLines() const { return m_wheelLines; }
    bool wheelByPage() const { return m_wheelByPage; }

    LfControlAutoScroll& autoScroller() { return m_autoScroll; }

private:
    void syncScrollBarPositions();
    void placeBars();
    void scrollAction(bool horizontal, int32_t code, int32_t trackPosition);

    int32_t m_wheelLines = 3;
    bool m_wheelByPage = false;
    XpPoint m_contentSize;
    XpPoint m_pageStep;
    XpPoint m_lineStep;
    XpPoint m_position;
    int32_t m_verticalPolicy;
    int32_t m_horizontalPolicy;
    bool m_created = false;
    LfControlAutoScroll m_autoScroll;
    QScrollBar* m_horizontalBar = nullptr;
    QScrollBar* m_verticalBar = nullptr;
};
