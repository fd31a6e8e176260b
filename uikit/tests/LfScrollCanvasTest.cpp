// The scroll canvas: clamping, bar policies and actions, the wheel, and
// auto-scroll with a replaced pointer, button and timer (no test waits).

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include "LfTestEvents.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfScrollCanvas.h"
#include "XpTestRender.h"

namespace lf_scroll_canvas_test {

namespace {

// Draws 20-pixel squares of the content shifted by the position and counts onScrolled.
class TestCanvas : public LfScrollCanvas {
public:
    TestCanvas()
        : LfScrollCanvas(LF_SCROLLBAR_AS_NEEDED, LF_SCROLLBAR_AS_NEEDED)
    {
    }
    void onScrolled() override
    {
        ++scrolled;
        invalidate();
    }
    void paint(LfPainter* painter) override
    {
        auto* own = dynamic_cast<LfControlPainter*>(painter);
        if (!own)
            return;
        own->fillAll(XpColor(255, 255, 255));
        const XpPoint at = scrollPosition();
        const XpRect view = clientRect();
        for (int32_t y = (at.y / 20) * 20; y < at.y + view.Height(); y += 20) {
            for (int32_t x = (at.x / 20) * 20; x < at.x + view.Width(); x += 20) {
                if (((x / 20) + (y / 20)) % 2 == 0)
                    own->fillRect(XpRect(x - at.x, y - at.y, x - at.x + 20, y - at.y + 20), XpColor(40, 80, 160));
            }
        }
    }
    int32_t scrolled = 0;
};

// The pointer, the left button and the timer, as a test sets them.
class FakeSource : public LfAutoScrollSource {
public:
    XpPoint cursorPosition() const override { return cursor; }
    bool isLeftButtonDown() const override { return left; }
    void arm(int32_t ms, std::function<void()> t) override
    {
        armed = ms;
        tick = std::move(t);
    }
    void disarm() override { armed = -1; }
    // The timer elapses.
    void fire()
    {
        ASSERT_GE(armed, 0);
        armed = -1;
        auto t = tick;
        t();
    }

    XpPoint cursor;
    bool left = true;
    int32_t armed = -1;
    std::function<void()> tick;
};

struct LfScrollCanvasTest : ::testing::Test {
    LfScrollCanvasTest()
    {
        frame.resize(200, 100);
        frame.show();
        canvas = lfCreate<TestCanvas>();
        canvas->setHostWindow(&host);
        canvas->setBounds(XpRect(0, 0, 200, 100));
        canvas->updateLayout();
        settle();
        auto fake = std::make_unique<FakeSource>();
        source = fake.get();
        canvas->autoScroller().setSource(std::move(fake));
    }

    static void settle() { lfSettleEvents(); }

    void barAction(bool horizontal, int32_t code, int32_t track = 0)
    {
        LfNativeMessage message(horizontal ? LF_NATIVE_HSCROLL : LF_NATIVE_VSCROLL, static_cast<uintptr_t>(code),
                                track);
        canvas->dispatchMessage(message);
        EXPECT_TRUE(message.handled);
    }

    void wheel(int32_t dx, int32_t dy)
    {
        LfMouseMessage message(LF_MSG_MOUSE_WHEEL);
        message.wheelDeltaX = dx;
        message.wheelDeltaY = dy;
        canvas->dispatchMessage(message);
        EXPECT_TRUE(message.handled);
    }

    // Auto-scroll from a point in client coordinates; the timer sees the
    // same point on the screen.
    void pointAt(const XpPoint& point) { source->cursor = canvas->clientToScreen(point); }

    UiTaskBridge bridge;
    QWidget frame;
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<TestCanvas> canvas;
    FakeSource* source = nullptr;
};

} // namespace

TEST_F(LfScrollCanvasTest, PositionsClampToTheContent)
{
    // Smaller than the viewport: always (0, 0).
    canvas->setScrollMetrics({150, 80}, {50, 50}, {10, 10});
    EXPECT_FALSE(canvas->isHorizontalBarVisible());
    EXPECT_FALSE(canvas->isVerticalBarVisible());
    EXPECT_EQ(canvas->clientRect(), XpRect(0, 0, 200, 100));
    for (XpPoint p : {XpPoint(30, 30), XpPoint(-5, 1000), XpPoint(1000, -5)}) {
        canvas->scrollTo(p.x, p.y, true);
        EXPECT_EQ(canvas->scrollPosition(), XpPoint(0, 0));
    }
    barAction(false, LF_SCROLL_BOTTOM);
    barAction(true, LF_SCROLL_PAGE_DOWN);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(0, 0));
    EXPECT_EQ(canvas->scrolled, 0);

    // Larger: a request beyond the end stops at content minus viewport,
    // where the bottom action and the bars' own end actions stop too.
    canvas->setScrollMetrics({1000, 500}, {150, 60}, {10, 12});
    const int32_t e = canvas->barExtent();
    ASSERT_GT(e, 0);
    EXPECT_EQ(canvas->clientRect(), XpRect(0, 0, 200 - e, 100 - e));
    const XpPoint end(1000 - (200 - e), 500 - (100 - e));
    canvas->scrollTo(5000, 5000, true);
    EXPECT_EQ(canvas->scrollPosition(), end);
    EXPECT_EQ(canvas->scrolled, 1);
    barAction(true, LF_SCROLL_TOP);
    barAction(false, LF_SCROLL_TOP);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(0, 0));
    barAction(true, LF_SCROLL_BOTTOM);
    barAction(false, LF_SCROLL_BOTTOM);
    EXPECT_EQ(canvas->scrollPosition(), end);
    canvas->scrollTo(0, 0, true);
    canvas->horizontalBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    canvas->verticalBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(canvas->scrollPosition(), end);
    EXPECT_EQ(canvas->horizontalBar()->value(), end.x);
    EXPECT_EQ(canvas->verticalBar()->value(), end.y);

    // Steps from the bars: lines, pages, the thumb's track position.
    canvas->scrollTo(100, 100, true);
    canvas->verticalBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(100, 88));
    canvas->horizontalBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(250, 88));
    EXPECT_EQ(canvas->horizontalBar()->value(), 250);
    canvas->verticalBar()->setSliderPosition(200);  // a thumb drag
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(250, 200));
    barAction(true, LF_SCROLL_THUMB_POSITION);  // the end of a drag changes nothing
    barAction(true, LF_SCROLL_THUMB_TRACK, 3);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(3, 200));

    // Smaller content again: the position follows.
    const int32_t before = canvas->scrolled;
    canvas->setScrollMetrics({100, 300}, {150, 60}, {10, 12});
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(0, 200));
    EXPECT_EQ(canvas->scrolled, before + 1);

    canvas->setScrollMetrics({1000, 500}, {150, 60}, {10, 12});
    canvas->scrollTo(30, 45, true);
    canvas->invalidate();
    settle();
    const QImage image = canvas->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    xpSaveTestRender(image, QStringLiteral("uikit_scroll_canvas.png"));
    // (30, 45) of the content at the top left: square (20..40, 40..60) is
    // light, its neighbours to the right (from x 10) and below (from y 15) dark.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(9, 14), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(10, 0), qRgb(40, 80, 160));
    EXPECT_EQ(image.pixel(0, 15), qRgb(40, 80, 160));
    // The bars cover the right and bottom edges.
    EXPECT_NE(image.pixel(200 - e / 2, 50), qRgb(255, 255, 255));
}

TEST_F(LfScrollCanvasTest, BarsFollowTheirPolicies)
{
    const int32_t e = canvas->barExtent();
    // Exactly as wide as the full client area: no horizontal bar; one more pixel shows it.
    canvas->setScrollMetrics({200, 50}, {100, 100}, {10, 10});
    EXPECT_FALSE(canvas->isHorizontalBarVisible());
    EXPECT_EQ(canvas->clientRect().Height(), 100);
    canvas->setScrollMetrics({201, 50}, {100, 100}, {10, 10});
    EXPECT_TRUE(canvas->isHorizontalBarVisible());
    EXPECT_FALSE(canvas->isVerticalBarVisible());
    EXPECT_EQ(canvas->clientRect(), XpRect(0, 0, 200, 100 - e));
    EXPECT_EQ(canvas->horizontalBar()->geometry(), QRect(0, 100 - e, 200, e));

    // Always and never, whatever the content.
    auto always = lfCreate<TestCanvas>();
    auto fixed = lfCreate<LfScrollCanvas>(LF_SCROLLBAR_ALWAYS, LF_SCROLLBAR_NEVER);
    fixed->setHostWindow(&host);
    fixed->setBounds(XpRect(0, 0, 120, 80));
    fixed->setScrollMetrics({10, 1000}, {10, 10}, {1, 1});  // before the window: stored only
    EXPECT_FALSE(fixed->isHorizontalBarVisible());
    fixed->updateLayout();
    settle();
    EXPECT_TRUE(fixed->isHorizontalBarVisible());
    EXPECT_FALSE(fixed->isVerticalBarVisible());
    fixed->scrollTo(0, 1000, true);
    EXPECT_EQ(fixed->scrollPosition(), XpPoint(0, 1000 - (80 - e)));

    // A resize decides again.
    canvas->setBounds(XpRect(0, 0, 210, 100));
    canvas->updateLayout();
    settle();
    EXPECT_FALSE(canvas->isHorizontalBarVisible());
}

TEST_F(LfScrollCanvasTest, WheelMovesOneStepPerMessage)
{
    // No vertical bar: the wheel scrolls horizontally.
    canvas->setScrollMetrics({1000, 50}, {150, 60}, {10, 12});
    ASSERT_FALSE(canvas->isVerticalBarVisible());
    canvas->setWheelScrollLines(3);
    wheel(0, -120);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(30, 0));
    wheel(0, -1200);  // the size of the amount does not matter
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(60, 0));
    wheel(0, 120);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(30, 0));
    wheel(-120, 0);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(60, 0));

    // With a vertical bar: vertically; page scrolling moves a page per message.
    canvas->setScrollMetrics({1000, 500}, {150, 60}, {10, 12});
    canvas->setWheelScrollLines(-1);
    EXPECT_TRUE(canvas->wheelByPage());
    EXPECT_EQ(canvas->wheelScrollLines(), 1);
    wheel(0, -1);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(60, 60));
    wheel(0, -5000);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(60, 120));
    wheel(0, 0);  // nothing to do
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(60, 120));

    // A real wheel event through the canvas's window.
    canvas->setWheelScrollLines(2);
    QWheelEvent event(QPointF(50, 50), QPointF(canvas->clientToScreen(XpPoint(50, 50)).x, 0), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas->window(), &event);
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(60, 144));
}

TEST_F(LfScrollCanvasTest, AutoScrollSpeedsUpWithTheDistance)
{
    canvas->setScrollMetrics({2000, 1000}, {150, 60}, {7, 9});
    canvas->setPressedButtons(LF_BUTTON_LEFT);
    // The viewport's left edge is 0; the inset area starts at 15.
    struct Case {
        int32_t x, dx, period;
    };
    for (const Case& c : {Case{5, 10, 100}, Case{-45, 60, 60}, Case{-135, 150, 20}}) {
        SCOPED_TRACE(c.x);
        canvas->scrollTo(500, 500, true);
        pointAt({c.x, 50});
        canvas->autoScroll({c.x, 50});
        EXPECT_EQ(source->armed, LfControlAutoScroll::FIRST_PERIOD_MS);
        EXPECT_TRUE(canvas->autoScroller().isRunning());
        EXPECT_EQ(LfViewScrollBase::distance(canvas->clientRect(), {c.x, 50}), XpPoint(c.dx, 0));
        source->fire();
        EXPECT_EQ(source->armed, c.period);
        settle();
        EXPECT_EQ(canvas->scrollPosition(), XpPoint(493, 500));  // one line step left
        source->fire();
        settle();
        EXPECT_EQ(canvas->scrollPosition(), XpPoint(486, 500));
        // Back inside: the next tick ends the timer.
        pointAt({100, 50});
        source->fire();
        EXPECT_EQ(source->armed, -1);
        EXPECT_FALSE(canvas->autoScroller().isRunning());
    }

    // Below and right of the area: negative distances scroll down and right.
    pointAt({300, 200});
    canvas->autoScroll({300, 200});
    source->fire();
    settle();
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(493, 509));

    // The button released: the timer ends at its next tick without a message.
    source->left = false;
    source->fire();
    EXPECT_EQ(source->armed, -1);
    settle();
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(493, 509));
    EXPECT_FALSE(canvas->autoScroller().isRunning());

    // The right button, or both, held on the canvas: nothing.
    source->left = true;
    for (int32_t buttons : {LF_BUTTON_RIGHT, LF_BUTTON_LEFT | LF_BUTTON_RIGHT}) {
        canvas->setPressedButtons(buttons);
        canvas->autoScroll({-100, 50});
        EXPECT_EQ(source->armed, -1);
    }
    // Inside the area nothing starts either.
    canvas->setPressedButtons(LF_BUTTON_LEFT);
    canvas->autoScroll({100, 50});
    EXPECT_EQ(source->armed, -1);

    // Gone with the window: the timer is stopped and nothing starts later.
    canvas->autoScroll({-100, 50});
    EXPECT_GE(source->armed, 0);
    canvas->clearParent();
    EXPECT_EQ(source->armed, -1);
    canvas->autoScroll({-100, 50});
    EXPECT_EQ(source->armed, -1);
}

TEST_F(LfScrollCanvasTest, AutoScrollMeasuresFromTheInsetArea)
{
    canvas->setInsets(XpRect(20, 0, 0, 0));
    canvas->setScrollMetrics({2000, 1000}, {150, 60}, {7, 9});
    canvas->scrollTo(500, 500, true);
    canvas->setPressedButtons(LF_BUTTON_LEFT);
    // 5 pixels left of the inset area (20 + 15): the slowest period, on every tick.
    pointAt({30, 50});
    EXPECT_EQ(LfViewScrollBase::distance(canvas->clientRect(), {30, 50}), XpPoint(5, 0));
    canvas->autoScroll({30, 50});
    source->fire();
    EXPECT_EQ(source->armed, 100);
    source->fire();
    EXPECT_EQ(source->armed, 100);
    settle();
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(486, 500));

    // The timer ends by itself (the pointer came back); a new drag that
    // starts outside auto-scrolls again.
    pointAt({100, 50});
    source->fire();
    EXPECT_EQ(source->armed, -1);
    pointAt({30, 50});
    canvas->autoScroll({30, 50});
    EXPECT_EQ(source->armed, LfControlAutoScroll::FIRST_PERIOD_MS);
    source->fire();
    settle();
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(479, 500));
}

TEST(LfScrollCanvasMessages, AutoScrollMessagesStepByLines)
{
    auto canvas = lfCreate<TestCanvas>();
    canvas->setScrollMetrics({500, 500}, {100, 100}, {5, 6});  // not created: the full area is the viewport
    canvas->setBounds(XpRect(0, 0, 100, 100));
    canvas->scrollTo(50, 50, true);
    for (XpPoint d : {XpPoint(1, 0), XpPoint(300, -1), XpPoint(0, 0), XpPoint(-2, 2)}) {
        LfAutoScrollMessage message(d.x, d.y);
        canvas->dispatchMessage(message);
    }
    EXPECT_EQ(canvas->scrollPosition(), XpPoint(50 - 5 - 5 + 5, 50 + 6 - 6));
    EXPECT_FALSE(lfPostAutoScrollMessage(*canvas, 1, 1));  // no window to post to
}

} // namespace lf_scroll_canvas_test
