#pragma once
// PlBaseView: the scrolling window that shows a browser view of the browser
// library. The view arranges its tiles and renders them into its off-screen
// screen; this window copies that screen into its client area, scrolls it,
// turns mouse and key messages into the view's input calls, and turns the
// view's notifications into work on the user-interface thread.
//
// The view decides when a frame is drawn (BbUIView::drawFrame) and asks the
// window for a repaint through its plug; the paint copies the screen and
// clears the pending frame, so that the next change is drawn. A 33 ms timer
// on the user-interface thread drives it: each tick brings the scroll
// metrics up to date, hands the view its visible rectangle and lets it
// draw. No thread is started, so closing the window waits for nothing.
// The timer runs only while there is something to draw: once the view has
// rested for a few ticks with its metrics current, it stops, and whatever
// changes the view (its wake handler, from any thread), the metrics, the
// size, the scroll position or a notification starts it again, so that a
// window at rest uses no processor time.
//
// The screen stays between the client size and 512 pixels more, in steps of
// 256, and is made again only when that size changes.
//
// User-interface thread only; the view's callbacks from other threads
// arrive through the window adapter.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "ui/UIAdapterForWin.h"
#include "uikit/LfScrollCanvas.h"

class QTimer;

namespace browser {
class BbUIView;
}

namespace pellora {

// View input flags of the mouse buttons.
inline constexpr int32_t kPlInputLeft = 0x4;
inline constexpr int32_t kPlInputMiddle = 0x8;
inline constexpr int32_t kPlInputRight = 0x10;

class PlBaseView : public LfScrollCanvas, public UIAdapterForWin<PlBaseView> {
public:
    static constexpr int32_t kTickMs = 33;
    // Ticks at rest before the timer stops.
    static constexpr int32_t kRestingTicks = 3;
    // Layouts of one metrics update at most: a scroll bar that comes or goes
    // changes the viewport once, and a layout for the new one follows.
    static constexpr int32_t kLayoutPasses = 3;
    static constexpr int32_t kScreenStep = 256;

    // Becomes the window of the view and of its browser. Create it with
    // lfCreate.
    explicit PlBaseView(const XpSharedPtr<browser::BbUIView>& view);
    ~PlBaseView() override;

    // The screen size for a client size, growing or shrinking the current
    // one in steps of 256 until it lies between the client and 512 more.
    static XpPoint screenSizeFor(const XpPoint& current, const XpPoint& client);
    // The view's key action of a Qt key; -1 for a key the view does not take.
    static int32_t keyAction(int32_t qtKey);
    // The view's flags of toolkit modifiers (control 1, shift 2; alt
    // dropped) and held buttons (left 4, middle 8, right 0x10).
    static int32_t inputFlags(int32_t modifiers, int32_t heldButtons);

    const XpSharedPtr<browser::BbUIView>& view() const { return m_view; }
    XpPoint screenSize() const { return m_screenSize; }
    // How often the screen was made again (tests).
    int32_t screenRecreations() const { return m_screenRecreations; }

    void invalidateScrollMetrics()
    {
        m_metricsStale = true;
        wake();
    }
    bool areScrollMetricsStale() const { return m_metricsStale; }
    // Lays the view out for the viewport when the metrics are stale or
    // forced, and brings the canvas's metrics and position to what the view
    // wants.
    virtual void updateScrollMetrics(bool force);
    // One tick of the frame timer (also called by tests).
    void tick();
    // Whether the frame timer runs.
    bool isTicking() const;
    // Starts the frame timer (user-interface thread); wakeFromAnyThread
    // posts the start from other threads.
    void wake();
    void wakeFromAnyThread();

    // The window adapter: the view's notifications and repaint requests.
    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override;

    void paint(LfPainter* painter) override;
    void onCreate() override;
    void onDestroy() override;
    void onSize() override;
    void onScrolled() override;
    void onLeftDoubleClick(LfMouseMessage& message) override;
    void onLeftDown(LfMouseMessage& message) override;
    void onLeftUp(LfMouseMessage& message) override;
    void onMiddleDown(LfMouseMessage& message) override;
    void onMouseMove(LfMouseMessage& message) override;
    void onMouseLeave() override;
    void onKeyDown(LfKeyMessage& message) override;
    void onFocusGained() override;

protected:
    // A view position of a client point: the scroll offset added.
    XpPoint viewPoint(const LfMouseMessage& message) const;
    // Focus, and this window's view made its browser's active view.
    void activate();
    void makeActiveView();
    // The view's visible rectangle: the client area at the scroll position.
    XpRect visibleRect() const;
    void updateScreenSize();
    // Stops the frame timer until something wakes it.
    void rest();
    // Scrolls to a place the view asked for: the program's move, not the
    // user's.
    void showPlace(const XpPoint& place);
    // Notifications of the view the base does not handle (codes 5, 10, 12,
    // 14, 15, ...); the concrete window answers them.
    virtual void onViewNotification(int32_t, const XpSharedPtr<BfNotification>&) {}

private:
    // The user acts on the view (a click, a key, a scroll of their own): a
    // place the program keeps for the selection gives way to theirs.
    void endReveal();

    XpSharedPtr<browser::BbUIView> m_view;
    bool m_metricsStale = true;
    // While the layout places the view: the scroll bars' new ranges move
    // the scroll position on their own, which the tiles must not follow.
    bool m_placingView = false;
    // While the canvas moves to a place the view asked for.
    bool m_showingPlace = false;
    XpRect m_lastViewport;
    XpPoint m_screenSize;
    // Device pixels to a unit of the screen last made.
    double m_screenScale = 1.0;
    int32_t m_screenRecreations = 0;
    std::unique_ptr<QTimer> m_timer;
    int32_t m_restingTicks = 0;
    std::atomic<bool> m_wakePosted{false};
};

} // namespace pellora
