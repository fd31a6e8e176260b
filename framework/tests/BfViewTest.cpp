/*
 * Exercises how views take notifications from the application's bus, on a dispatcher thread apart
 * from the test's own. A test posts to the bus, flushes the recorder so that delivery has
 * finished, and then reads what the window callbacks or the view's counters saw. The later tests
 * hold a window inside its handler, or a view inside its constructor, to put deletion and
 * registration in the middle of a delivery. Views are made by bfCreateView and given up by detach;
 * no test deletes one itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "BfTestApplication.h"
#include "BfTestBusRecorder.h"
#include "BfTestWindow.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfView.h"

namespace bf_view_test {

namespace {

XpSharedPtr<BfDocument> newDocument()
{
    return XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindJpeg));
}

// With an empty document the notification concerns no document, and views take it whichever
// document they show.
XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, bfNotificationCode code)
{
    return XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, code, XpSharedPtr<BfObject>(), false, true));
}

class BfViewTest : public ::testing::Test {
protected:
    // Declared before the recorder, whose initializer takes it; members are destroyed in reverse,
    // so the recorder goes first.
    BfTestApplication application;
    BfTestBusRecorder recorder{application};
};

TEST_F(BfViewTest, ForwardsItsOwnDocumentAndDocumentlessNotificationsOnly)
{
    const XpSharedPtr<BfDocument> a = newDocument();
    const XpSharedPtr<BfDocument> b = newDocument();
    BfView* viewA = bfCreateView<BfView>();
    BfView* viewB = bfCreateView<BfView>();
    BfView* viewNone = bfCreateView<BfView>();
    BfTestWindow windowA, windowB, windowNone;
    windowA.attachTo(*viewA);
    windowB.attachTo(*viewB);
    windowNone.attachTo(*viewNone);
    viewA->setDocument(a);
    viewB->setDocument(b);

    const XpSharedPtr<BfNotification> aboutNothing = internal(XpSharedPtr<BfDocument>(), bfNotificationRedraw);
    const XpSharedPtr<BfNotification> aboutA = internal(a, bfNotificationZoomChanged);
    application.bus().postNotification(aboutNothing);
    application.bus().postNotification(aboutA);
    // Delivery runs on another thread, so without this flush the checks below could run before the
    // windows were called.
    recorder.flush();

    EXPECT_EQ(windowA.codes(), (std::vector<int32_t>{bfNotificationRedraw, bfNotificationZoomChanged}));
    // B shows another document and the third view shows none, so both miss the zoom change about
    // A.
    EXPECT_EQ(windowB.codes(), (std::vector<int32_t>{bfNotificationRedraw}));
    EXPECT_EQ(windowNone.codes(), (std::vector<int32_t>{bfNotificationRedraw}));
    EXPECT_TRUE(aboutNothing->isHandled());
    // One accepting window is enough: A alone saw this notification.
    EXPECT_TRUE(aboutA->isHandled());
    EXPECT_EQ(windowA.updates() + windowB.updates() + windowNone.updates(), 0);

    // Only B's view would see a notification about B: with its window
    // declining, nobody marks it handled.
    windowB.setAnswer(false);
    const XpSharedPtr<BfNotification> aboutB = internal(b, bfNotificationZoomChanged);
    application.bus().postNotification(aboutB);
    recorder.flush();
    // The count went from 1 to 2, so a window that declines is still called; A stays at the 2 it
    // had.
    EXPECT_EQ(windowB.codes().size(), 2u);
    EXPECT_EQ(windowA.codes().size(), 2u);
    EXPECT_FALSE(aboutB->isHandled());

    // A declining window leaves a flag set earlier as it was.
    aboutB->setHandled(true);
    // Called directly on this thread, so no flush is needed before the check.
    viewB->notify(aboutB);
    EXPECT_TRUE(aboutB->isHandled());

    // Switching documents, also to the same one, keeps the view consistent.
    viewA->setDocument(viewA->document());
    EXPECT_EQ(viewA->document().get(), a.get());
    viewA->setDocument(XpSharedPtr<BfDocument>());
    // The view now has no document, so a notification about the document it used to show is
    // refused.
    EXPECT_FALSE(viewA->notify(internal(a, bfNotificationZoomChanged)));
    EXPECT_FALSE(viewA->document());

    // The windows are locals that live until the test returns, so the views are detached while
    // their windows still exist.
    viewA->detach();
    viewB->detach();
    viewNone->detach();
}

TEST_F(BfViewTest, WithoutWindowSideNothingIsHandled)
{
    BfView* view = bfCreateView<BfView>();
    const XpSharedPtr<BfNotification> n = internal(XpSharedPtr<BfDocument>(), bfNotificationRedraw);
    EXPECT_FALSE(view->notify(n));
    EXPECT_FALSE(n->isHandled());
    view->detach();
}

// A view whose window blocks inside its handler until released, and that
// reports its destruction.
class BlockingWindow {
public:
    static bool onNotification(XpSharedPtr<BfNotification>, void* context)
    {
        BlockingWindow* self = static_cast<BlockingWindow*>(context);
        // This lock guards the counters and flags below. The wait gives it up, which lets the test
        // read calls and set released while the handler is held.
        std::unique_lock<std::mutex> lock(self->lock);
        ++self->calls;
        // Tells the test that the handler was entered. Both sides wait on the same condition
        // variable, hence notify_all.
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return self->released; });
        return true;
    }

    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    bool released = false;
    bool destroyed = false;
};

class ReportingView final : public BfView {
public:
    explicit ReportingView(BlockingWindow& window) : m_window(window) {}
    // Runs when the bus lets go of the view. It takes the window's lock, so the window has to
    // outlive the view, and the deleting thread must not hold that lock already.
    ~ReportingView() override
    {
        std::lock_guard<std::mutex> guard(m_window.lock);
        m_window.destroyed = true;
        m_window.changed.notify_all();
    }

private:
    BlockingWindow& m_window;
};

TEST_F(BfViewTest, DetachDuringDeliveryDeletesAfterThePassAndStopsCallingTheWindow)
{
    BlockingWindow window;
    ReportingView* view = bfCreateView<ReportingView>(window);
    view->setHandlers(&BlockingWindow::onNotification, nullptr, &window);

    application.bus().postNotification(internal(XpSharedPtr<BfDocument>(), bfNotificationRedraw));
    {
        std::unique_lock<std::mutex> lock(window.lock);
        // The predicate also covers a handler that was entered before this wait began.
        ASSERT_TRUE(window.changed.wait_for(lock, xpfixtures::kWaitBudget, [&] { return window.calls == 1; }));
    }
    // The dispatcher is inside the view's notify.
    view->detach();
    // Posted after the detach, so it must not reach the window: calls has to stay at 1.
    application.bus().postNotification(internal(XpSharedPtr<BfDocument>(), bfNotificationZoomChanged));
    {
        std::unique_lock<std::mutex> lock(window.lock);
        // The handler is still held because released is false, so the view must not have been
        // deleted yet.
        EXPECT_FALSE(window.destroyed);
        window.released = true;
        window.changed.notify_all();
        EXPECT_TRUE(window.changed.wait_for(lock, xpfixtures::kWaitBudget, [&] { return window.destroyed; }));
    }
    // Lets the second notification go by first; otherwise a count of 1 would prove nothing.
    recorder.flush();
    std::lock_guard<std::mutex> guard(window.lock);
    EXPECT_EQ(window.calls, 1);
}

// A view whose constructor, after the base is made, posts a notification
// and waits until the bus has delivered everything posted so far.
class SlowlyMadeView final : public BfView {
public:
    SlowlyMadeView(BfNotificationManager& bus, BfTestBusRecorder& recorder)
    {
        bus.postNotification(internal(XpSharedPtr<BfDocument>(), bfNotificationRedraw));
        // If the view were registered already, this flush would have the dispatcher call it while
        // m_made is still false.
        recorder.flush();
        m_made = true;
    }

    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        // The recorder's markers (they carry data) go by every view too.
        if (notification && notification->getData())
            return false;
        // Counted on the dispatcher thread and read by the test, hence the atomics. An empty
        // notification passes the check above and is counted too.
        ++m_calls;
        if (!m_made)
            m_calledHalfMade = true;
        return BfView::notify(std::move(notification));
    }

    std::atomic<int> m_calls{0};
    std::atomic<bool> m_calledHalfMade{false};

private:
    std::atomic<bool> m_made{false};
};

TEST_F(BfViewTest, DispatcherNeverReachesAViewWhoseConstructorStillRuns)
{
    SlowlyMadeView* view = bfCreateView<SlowlyMadeView>(application.bus(), recorder);
    EXPECT_FALSE(view->m_calledHalfMade);
    EXPECT_EQ(view->m_calls, 0) << "the notification posted during construction went by unseen";

    // Once made, it is on the bus.
    application.bus().postNotification(internal(XpSharedPtr<BfDocument>(), bfNotificationZoomChanged));
    recorder.flush();
    EXPECT_EQ(view->m_calls, 1);
    view->attach(); // a second call does not register it twice
    application.bus().postNotification(internal(XpSharedPtr<BfDocument>(), bfNotificationZoomChanged));
    recorder.flush();
    // Registered twice, the view would have been called twice for the last notification and the
    // count would be 3.
    EXPECT_EQ(view->m_calls, 2);
    view->detach();
    recorder.flush();
}

} // namespace

} // namespace bf_view_test
