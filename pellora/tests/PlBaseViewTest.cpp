// The window of a browser view: screen size, frames driven by the timer,
// the copy of the screen, and the input handed to the view.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIScreen.h"
#include "browser/BbUIStyle.h"
#include "browser/XfNotification.h"
#include "browser/XfObject.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfNotification.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/browser/PlBrowserView.h"
#include "pellora/browser/PlUIViewContents.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfControl.h"
#include "uikit/LfMessage.h"

namespace pl_base_view_test {

using namespace browser;
using namespace pellora;

namespace {

using pellora_test::record;

// pellora's contents view that keeps every input call as text.
class RecordingView : public PlUIViewContents {
public:
    RecordingView() : PlUIViewContents(nullptr) {}
    // The mouse overrides end in log and never reach PlUIViewContents, so a click, move or release
    // leaves a trace in calls and changes nothing in the view.
    BbUIInputResult clickAt(int32_t modifiers, const XpPoint& point) override { return log("click", modifiers, point); }
    BbUIInputResult releaseAt(int32_t modifiers, const XpPoint& point) override
    {
        return log("release", modifiers, point);
    }
    BbUIInputResult moveTo(int32_t modifiers, const XpPoint& point) override { return log("move", modifiers, point); }
    BbUIInputResult doubleClickAt(int32_t modifiers, const XpPoint& point) override
    {
        return log("double", modifiers, point);
    }
    // The key number is written before the modifiers, the reverse of the mouse entries: "key 7 2"
    // is action 7 with flags 2. While walkKeys is false the call returns 0 without asking the base
    // class, so a test of delivery does not also move the focus.
    int32_t keyDown(int32_t modifiers, int32_t key) override
    {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(modifiers));
        return walkKeys ? PlUIViewContents::keyDown(modifiers, key) : 0;
    }
    std::vector<std::string> calls;
    // The keys move the focus as pellora's view does.
    bool walkKeys = false;

private:
    // Builds "what modifiers x,y", so "click 5 10,60" is a click with flags 5 at x 10, y 60. The
    // result handed back is default-constructed; a subclass that wants the window to react has to
    // build its own.
    BbUIInputResult log(const char* what, int32_t modifiers, const XpPoint& point)
    {
        calls.push_back(std::string(what) + " " + std::to_string(modifiers) + " " + std::to_string(point.x) + "," +
                        std::to_string(point.y));
        return BbUIInputResult();
    }
};

// Handling one event may post another, such as a repaint after a layout, so a single pass could
// leave work behind. Five passes are a fixed bound: the call returns even if events keep coming,
// and it does not wait for events that are not there yet.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Hosts a PlBaseView over a RecordingView in a real, shown widget. Test and window share the view,
// so a test can change the view directly and then look at how the window responds.
class PlBaseViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.resize(700, 500);
        frame.show();
        view.reset(new RecordingView());
        // Borrowed from view, which owns the object. The static_cast holds because view was filled
        // with a RecordingView just above; a test that puts another kind of view there must not
        // use recording.
        recording = static_cast<RecordingView*>(view.get());
        window = lfCreate<PlBaseView>(view);
        window->setHostWindow(&host);
        window->setBounds(XpRect(0, 0, 700, 500));
        window->updateLayout();
        settle();
    }
    // The window goes first, while the view, the host and the frame it works with still exist.
    // Those two and the bridge are destroyed later with the fixture.
    void TearDown() override
    {
        window.reset();
        view.reset();
    }
    // Hands the message straight to the window, so no real pointer or Qt mouse event is involved
    // and the result does not depend on where the cursor is. Coordinates are the window's own,
    // before scrolling is added. Keyboard modifiers and held buttons travel in separate fields and
    // are merged only on the way to the view.
    void mouse(uint32_t kind, int32_t x, int32_t y, int32_t modifiers = 0, int32_t held = 0, int32_t clicks = 0)
    {
        LfMouseMessage message(kind);
        message.x = x;
        message.y = y;
        message.modifiers = modifiers;
        message.heldButtons = held;
        message.clickCount = clicks;
        window->dispatchMessage(message);
    }
    // Returns the handled flag as the window left it. False means that the window did not take the
    // key and the toolkit may still use it.
    bool key(int32_t qtKey, int32_t modifiers = 0)
    {
        LfKeyMessage message(LF_MSG_KEY_DOWN);
        message.key = qtKey;
        message.modifiers = modifiers;
        window->dispatchMessage(message);
        return message.handled;
    }

    // Declared first and therefore destroyed last, so tasks can still be posted or dropped while
    // the members below go away.
    UiTaskBridge bridge;
    QWidget frame;
    // Takes the address of frame, so it has to be declared after frame: members are built in this
    // order and destroyed in the reverse one.
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<BbUIView> view;
    RecordingView* recording = nullptr;
    XpSharedPtr<PlBaseView> window;
};

} // namespace

TEST(PlBaseViewRules, TheScreenStaysWithinTheClientAndFiveHundredTwelveMore)
{
    // The two axes are worked out separately, in steps of 256. In the fourth row 1280 goes to
    // 1024, 768 and 512, and stops there because 512 is no longer more than 512 above 0. In the
    // last row 256 grows to 1280, the first step that covers 1025, while the height, equal to the
    // client's, is kept.
    struct Case {
        XpPoint current, client, expected;
    } cases[] = {
        {{0, 0}, {700, 500}, {768, 512}},     // 0 -> 256 -> 512 -> 768
        {{768, 512}, {710, 400}, {768, 512}}, // still within: kept
        {{768, 512}, {200, 100}, {512, 512}}, // more than 512 larger: shrinks by 256
        {{1280, 1280}, {0, 0}, {512, 512}},   // shrinks while more than 512 larger
        {{-5, 300}, {1, 1}, {256, 300}},
        {{256, 256}, {1025, 256}, {1280, 256}},
    };
    // A size that already fits is not rounded to a step: 300 stays 300 for a client of 1. A
    // negative size does not offset the steps either, so -5 grows to 256 and not to 251.
    for (const Case& c : cases) {
        const XpPoint size = PlBaseView::screenSizeFor(c.current, c.client);
        EXPECT_EQ(size.x, c.expected.x) << c.client.x;
        EXPECT_EQ(size.y, c.expected.y) << c.client.y;
    }
}

TEST(PlBaseViewRules, KeysAndModifiersBecomeTheViewsActions)
{
    // Action 0 is a real action, shared by Return and Enter, so "no action" has to be -1. Callers
    // must compare with -1 and not test for zero.
    struct Case {
        int key;
        int action;
    } cases[] = {{Qt::Key_Backspace, 11}, {Qt::Key_Return, 0}, {Qt::Key_Enter, 0}, {Qt::Key_Space, 1},
                 {Qt::Key_PageUp, 6},     {Qt::Key_PageDown, 7}, {Qt::Key_End, 9},  {Qt::Key_Home, 8},
                 {Qt::Key_Left, 2},       {Qt::Key_Up, 4},      {Qt::Key_Right, 3}, {Qt::Key_Down, 5},
                 {Qt::Key_Delete, 10},    {Qt::Key_A, -1},      {Qt::Key_Escape, -1}, {Qt::Key_Tab, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(PlBaseView::keyAction(c.key), c.action) << c.key;
    // Each input sets its own bit: Ctrl 1, Shift 2, left button 4, middle 8, right 16. Alt sets
    // none, which is why Ctrl, Shift, Alt and the left button together give 1 + 2 + 4 = 7.
    EXPECT_EQ(PlBaseView::inputFlags(LF_MOD_CTRL, 0), 1);
    EXPECT_EQ(PlBaseView::inputFlags(LF_MOD_SHIFT, 0), 2);
    EXPECT_EQ(PlBaseView::inputFlags(LF_MOD_ALT, 0), 0);
    EXPECT_EQ(PlBaseView::inputFlags(LF_MOD_CTRL | LF_MOD_SHIFT | LF_MOD_ALT, LF_BUTTON_LEFT), 7);
    EXPECT_EQ(PlBaseView::inputFlags(0, LF_BUTTON_MIDDLE), 8);
    EXPECT_EQ(PlBaseView::inputFlags(0, LF_BUTTON_RIGHT), 0x10);
}

TEST_F(PlBaseViewTest, TheScreenIsMadeAgainOnlyWhenItsSizeChanges)
{
    // The client of 700 by 500 from SetUp is covered by three steps of 256 across and two down.
    EXPECT_EQ(window->screenSize().x, 768);
    EXPECT_EQ(window->screenSize().y, 512);
    ASSERT_NE(view->getScreen().getPixmap(), nullptr);
    EXPECT_EQ(view->getScreen().getPixmap()->GetWidth(), 768);
    // Set-up may have made the screen more than once, so the count is taken as a starting point
    // and only its growth is checked below.
    const int32_t made = window->screenRecreations();
    EXPECT_GE(made, 1);

    // Both new sides still fit in 768 by 512, and the spare room, 48 and 32, is far below the 512
    // that would make the screen shrink.
    window->setBounds(XpRect(0, 0, 720, 480));
    settle();
    EXPECT_EQ(window->screenRecreations(), made);
    // The width is now 768 - 200 = 568 too large and drops one step to 512. The height is only 512
    // - 100 = 412 too large and stays. One changed side is enough for a new screen.
    window->setBounds(XpRect(0, 0, 200, 100));
    settle();
    EXPECT_EQ(window->screenRecreations(), made + 1);
    EXPECT_EQ(window->screenSize().x, 512);
    EXPECT_EQ(window->screenSize().y, 512);
}

TEST_F(PlBaseViewTest, InputReachesTheViewAtViewPositions)
{
    view->setContentsList(BbContentsVector{record("/p/a.jpg"), record("/p/b.jpg")});
    // A height of 3000 leaves room to scroll in a client 500 high, so the scroll to 40 below
    // really takes effect and shows up in the positions.
    window->setScrollMetrics(XpSize(700, 3000), XpSize(350, 250), XpSize(70, 50));
    window->scrollTo(0, 40, true);
    // Drops whatever set-up and scrolling recorded, since the whole list is compared below.
    recording->calls.clear();

    // Arrives as "click 5 10,60": Ctrl 1 plus left button 4, and y 20 plus the scroll of 40.
    mouse(LF_MSG_LEFT_DOWN, 10, 20, LF_MOD_CTRL, LF_BUTTON_LEFT, 1);
    // A press with a click count of 2 leaves no entry, because the double-click message that
    // follows reports it. Without that rule the view would see an extra click, so these seven
    // messages give six entries.
    mouse(LF_MSG_LEFT_DOWN, 10, 20, 0, LF_BUTTON_LEFT, 2);   // the second press of a double click
    mouse(LF_MSG_LEFT_DOUBLE_CLICK, 10, 20, 0, LF_BUTTON_LEFT, 2);
    // No button is held any more at the release, so only Shift is left in the flags; Alt is
    // dropped.
    mouse(LF_MSG_LEFT_UP, 11, 21, LF_MOD_SHIFT | LF_MOD_ALT);
    mouse(LF_MSG_MOUSE_MOVE, 30, 5, 0, LF_BUTTON_MIDDLE);
    mouse(LF_MSG_MOUSE_MOVE, 30, 5, 0, LF_BUTTON_RIGHT);
    // Leaving carries no position. The view hears of it as a move to -1,-1, and the scroll offset
    // is not added, or the entry would read -1,39.
    LfBaseMessage leave(LF_MSG_MOUSE_LEAVE);
    window->dispatchMessage(leave);
    EXPECT_EQ(recording->calls,
              (std::vector<std::string>{"click 5 10,60", "double 4 10,60", "release 2 11,61", "move 8 30,45",
                                        "move 16 30,45", "move 0 -1,-1"}));

    recording->calls.clear();
    // The view gets the action number and not the Qt key: PageDown becomes 7 with Shift as 2,
    // Backspace becomes 11 with Ctrl as 1. A key without an action is neither recorded nor marked
    // handled.
    EXPECT_TRUE(key(Qt::Key_PageDown, LF_MOD_SHIFT));
    EXPECT_TRUE(key(Qt::Key_Backspace, LF_MOD_CTRL));
    EXPECT_FALSE(key(Qt::Key_A));   // to the toolkit
    EXPECT_EQ(recording->calls, (std::vector<std::string>{"key 7 2", "key 11 1"}));
}

TEST_F(PlBaseViewTest, TicksDrawWhenTheViewSaysAndThePaintCopiesTheScreen)
{
    view->setContentsList(BbContentsVector{record("/p/a.jpg"), record("/p/b.jpg"), record("/p/c.jpg")});
    // Forces the layout now. A view that is not ready draws nothing at a tick, so the readiness is
    // asserted before the tick is judged.
    window->updateScrollMetrics(true);
    ASSERT_TRUE(view->isReady());
    window->tick();
    EXPECT_TRUE(view->isFramePending());
    // The grab renders the widget through its paint path into a picture. Converting to a fixed
    // format keeps the colour reads below independent of the platform's own pixmap format.
    const QImage picture = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    settle();
    EXPECT_FALSE(view->isFramePending());   // the paint took the frame
    xpSaveTestRender(picture, QStringLiteral("PlBaseView-screen.png"));

    // The window shows the screen as it is, pixel for pixel.
    const XpPixmapBgrBitmap& screen = *view->getScreen().getPixmap();
    // Every seventh pixel in both directions is compared, which for a 700 by 500 client makes 100
    // by 72 samples. The screen is never smaller than the client, so the same x and y are valid in
    // both.
    const XpRect client = window->clientRect();
    int differing = 0;
    for (int y = 0; y < client.Height(); y += 7)
        for (int x = 0; x < client.Width(); x += 7) {
            const auto& p = screen.GetPixelRow(y)[x];
            const QRgb shown = picture.pixel(x, y);
            // Channels are compared by name, so the different byte orders of the bitmap and the
            // QImage do not matter.
            if (qBlue(shown) != p.blue || qGreen(shown) != p.green || qRed(shown) != p.red)
                ++differing;
        }
    EXPECT_EQ(differing, 0);

    // At rest, nothing more is drawn until something changes.
    for (int i = 0; i < 5; ++i) {
        window->tick();
        settle();
    }
    EXPECT_FALSE(view->isFramePending());
    // One more tick without settle: in the loop above, a frame drawn by mistake could have been
    // taken by the paint before anyone looked.
    window->tick();
    EXPECT_FALSE(view->isFramePending());
    // Checked straight after the tick, before events run, because the paint would clear the
    // pending frame again.
    view->setChanged(true);
    window->tick();
    EXPECT_TRUE(view->isFramePending());
}

// The timer runs while the view has something to draw and stops once it
// rests; a change from any thread, a scroll or new metrics start it again.
TEST_F(PlBaseViewTest, TheTimerRestsWithTheViewAndWakesForAChange)
{
    view->setContentsList(BbContentsVector{record("/p/a.jpg"), record("/p/b.jpg")});
    window->updateScrollMetrics(true);
    // Ticks by hand instead of waiting for the timer, so the test does not depend on its interval.
    // The settle lets the paint take each frame. After 50 rounds it gives up and returns false, so
    // a timer that never rests fails the test instead of hanging it.
    const auto restNow = [&] {
        for (int i = 0; i < 50 && window->isTicking(); ++i) {
            window->tick();
            settle();
        }
        return !window->isTicking();
    };
    ASSERT_TRUE(restNow());

    view->setChanged(true);
    // A change made on the window's own thread starts the timer at once, with no events run in
    // between.
    EXPECT_TRUE(window->isTicking());
    ASSERT_TRUE(restNow());

    // From a worker the start is posted to the window's thread.
    std::thread([&] { view->setChanged(true); }).join();
    // The join proves that the worker has made its change, yet the timer is still off: the start
    // waits in this thread's event queue until settle runs it.
    EXPECT_FALSE(window->isTicking());
    settle();
    EXPECT_TRUE(window->isTicking());
    ASSERT_TRUE(restNow());

    window->invalidateScrollMetrics();
    EXPECT_TRUE(window->isTicking());
    ASSERT_TRUE(restNow());
    // Gives the window contents taller than its client, so that the scroll to 200 moves something.
    // Resting in between makes sure that the ticking seen afterwards comes from the scroll.
    window->setScrollMetrics(XpSize(700, 3000), XpSize(350, 250), XpSize(70, 50));
    ASSERT_TRUE(restNow());
    window->scrollTo(0, 200, true);
    EXPECT_TRUE(window->isTicking());
    ASSERT_TRUE(restNow());
    EXPECT_FALSE(view->isFramePending());
}

TEST(PlBaseViewLife, AWindowNeverShownEndsAtOnce)
{
    UiTaskBridge bridge;
    XpSharedPtr<BbUIView> view(new RecordingView());
    // No host, bounds or layout are set, so the window never gets as far as having a screen to
    // draw on.
    XpSharedPtr<PlBaseView> window = lfCreate<PlBaseView>(view);
    EXPECT_FALSE(window->isTicking());
    window->tick();   // not ready: nothing
    // The test keeps its own reference to the view, so the view outlives the window and can still
    // be asked about a frame.
    window.reset();
    EXPECT_FALSE(view->isFramePending());
}

namespace {

// A view whose moves start a drag once the left button is held.
class DraggingView : public RecordingView {
public:
    // The base class is called for its record only and its result is thrown away. Code 4 is what
    // makes the window begin a drag, and it is returned only while the left button's flag is set.
    BbUIInputResult moveTo(int32_t modifiers, const XpPoint& point) override
    {
        RecordingView::moveTo(modifiers, point);
        BbUIInputResult result;
        if (modifiers & kPlInputLeft)
            result.code = 4;
        return result;
    }
};

// Stands in for the panes. The stop flag is copied into the info at each check, so a test can let
// one move pass and take the drag over at the next.
class DropHost : public PlBrowserViewHost {
public:
    void dropCheck(PlDropInfo& info) override
    {
        calls.push_back("check");
        info.stop = stop;
    }
    void drop(PlDropInfo&) override { calls.push_back("drop"); }
    bool stop = false;
    std::vector<std::string> calls;
};

} // namespace

TEST(PlBrowserViewDrag, ADragAsksThePanesAndEndsWhenAListenerTakesIt)
{
    UiTaskBridge bridge;
    QWidget frame;
    frame.resize(300, 200);
    frame.show();
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<BbUIView> view(new DraggingView());
    XpSharedPtr<PlBrowserView> window = lfCreate<PlBrowserView>(view, nullptr);
    window->setHostWindow(&host);
    window->setBounds(XpRect(0, 0, 300, 200));
    window->updateLayout();
    settle();
    DropHost drops;
    // The host is global and drops is a local, so the previous host is kept here and put back
    // before the test ends; otherwise a dangling pointer would stay registered for later tests.
    PlBrowserViewHost* previous = setPlBrowserViewHost(&drops);

    // The point is the same each time. The drag therefore starts because of the view's result and
    // not because of a distance moved.
    auto move = [&](int32_t held) {
        LfMouseMessage message(LF_MSG_MOUSE_MOVE);
        message.x = 40;
        message.y = 30;
        message.heldButtons = held;
        window->dispatchMessage(message);
    };
    move(0);
    EXPECT_FALSE(window->isDragging());
    move(LF_BUTTON_LEFT);
    EXPECT_TRUE(window->isDragging());
    // The move that starts the drag does not ask the panes; the next one does. That is why two
    // held moves have produced a single "check".
    move(LF_BUTTON_LEFT);
    EXPECT_EQ(drops.calls, std::vector<std::string>{"check"});

    // Nothing selected: the release ends the drag without a drop.
    LfMouseMessage up(LF_MSG_LEFT_UP);
    window->dispatchMessage(up);
    EXPECT_FALSE(window->isDragging());
    EXPECT_EQ(drops.calls, std::vector<std::string>{"check"});

    // A listener that takes the drag over ends it here.
    move(LF_BUTTON_LEFT);
    drops.stop = true;
    move(LF_BUTTON_LEFT);
    EXPECT_FALSE(window->isDragging());
    // The window also forgets the button, although the last message still reported it as held.
    EXPECT_EQ(window->pressedButtons(), 0);

    setPlBrowserViewHost(previous);
    window->setHostWindow(nullptr);
}

// Files listed after the last frame and before the window heard of them (a
// busy machine): End goes to the last file listed, not to the last one the
// previous layout placed.
TEST_F(PlBaseViewTest, KeysWalkTheFilesListedSinceTheLastFrame)
{
    // The keys must reach PlUIViewContents here; with the recorder's plain 0 the focus would not
    // move.
    recording->walkKeys = true;
    view->setContentsList(BbContentsVector{record("/p/a.jpg"), record("/p/b.jpg")});
    window->updateScrollMetrics(true);
    // Places and draws the first two files, which gives the stale layout the test needs. No tick
    // or metric update follows the two files added next.
    window->tick();
    settle();
    for (const char* path : {"/p/c.jpg", "/p/d.jpg"})
        view->contentsAdded(record(path));
    // Gives an empty text when there is no focus, or when it is not on a tile with contents, so a
    // failure shows as a wrong path and not as a crash. The shared pointer keeps the object alive
    // while its path is copied.
    const auto focused = [&] {
        const XpSharedPtr<BbUIObject> focus = view->getStyle()->getFocusObject();
        const auto* tile = dynamic_cast<const BbUIObjectContents*>(focus.get());
        return tile && tile->getContents() ? tile->getContents()->getPath().ToUtf8() : std::string();
    };
    EXPECT_TRUE(key(Qt::Key_End));
    EXPECT_EQ(focused(), "/p/d.jpg");
    // One step back from the last file must land on the other new file, so both additions were
    // placed and in the order listed.
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(focused(), "/p/c.jpg");
}

TEST_F(PlBaseViewTest, AStyleSwitchIsLaidOutAndDrawnAtTheNextTick)
{
    view->setContentsList(BbContentsVector{record("/p/a.jpg"), record("/p/b.jpg")});
    window->updateScrollMetrics(true);
    window->tick();
    settle();
    EXPECT_FALSE(view->isFramePending());
    ASSERT_TRUE(view->selectStyle(1, false));
    view->setContentsList(BbContentsVector{record("/p/a.jpg"), record("/p/b.jpg")});
    // Until its layout the new style draws nothing; the switch's
    // notification forces the layout.
    window->tick();
    EXPECT_FALSE(view->isFramePending());
    // The notification is built by hand and passed to notify on this thread, so it is handled
    // before the call returns and needs no event round.
    XpSharedPtr<BfNotification> switched(new XfNotificationInternal(
        XpSharedPtr<XfObject>(), XpSharedPtr<XfPointer>(), bbViewCodeStyleSwitched, XpSharedPtr<XfObject>(), false, true));
    EXPECT_TRUE(window->notify(switched));
    window->tick();
    EXPECT_TRUE(view->isFramePending());
}

TEST(PlBaseViewLife, ClosingWhileAWorkerWaitsForTheWindowReleasesTheWorker)
{
    UiTaskBridge bridge;
    QWidget frame;
    frame.resize(200, 100);
    frame.show();
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<BbUIView> view(new RecordingView());
    XpSharedPtr<PlBaseView> window = lfCreate<PlBaseView>(view);
    window->setHostWindow(&host);
    window->setBounds(XpRect(0, 0, 200, 100));
    window->updateLayout();
    settle();
    // Makes sure the window is closed with its timer running, the harder case.
    window->wake();
    ASSERT_TRUE(window->isTicking());

    // A worker that needs the window's answer (a prompt) waits for it.
    const UiTaskTarget target = window->taskTarget();
    // -1 means that the send has not returned, 1 that the task ran, and 0 that the target went
    // away first.
    std::atomic<int> answered{-1};
    std::thread worker([&] { answered = target.send(0, [] {}) ? 1 : 0; });
    const auto deadline = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    // Waits until the send is really queued, or has returned, with a deadline so that it cannot
    // spin for good. No events are processed here, since that would answer the worker and spoil
    // the case.
    while (bridge.pendingSendCount() == 0 && answered.load() < 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The window goes before it answered: the worker is released, and the
    // window waits for no thread of its own.
    window->setHostWindow(nullptr);
    window.reset();
    // Joining before the window is gone would deadlock: the worker waits for this thread, and this
    // thread would wait for the worker.
    worker.join();
    EXPECT_EQ(answered.load(), 0);
}

namespace {

// The window whose forced metric updates the test counts.
class CountingBrowserView : public PlBrowserView {
public:
    using PlBrowserView::PlBrowserView;
    // Counts and then passes the call on, so the window behaves as usual while forced updates can
    // be told from lazy ones.
    void updateScrollMetrics(bool force) override
    {
        if (force)
            ++forced;
        PlBrowserView::updateScrollMetrics(force);
    }
    int forced = 0;
};

// Keeps what reached the workspace manager's side, and on which thread.
class NotifiedHost : public PlBrowserViewHost {
public:
    void selectionChanged(const XpSharedPtr<BbUIObject>& object) override { keep("selection", object); }
    void contentsListed(const XpSharedPtr<BbUIObject>& object) override { keep("listed", object); }
    std::vector<std::string> calls;
    // Filled in when the object is built, so the host has to be created on the window's thread for
    // offThread to mean anything. offThread stays set once a single call came from elsewhere.
    std::thread::id uiThread = std::this_thread::get_id();
    bool offThread = false;

private:
    // Writes "-" when the object is null or is not a contents tile; the dynamic_cast gives null in
    // both cases.
    void keep(const char* what, const XpSharedPtr<BbUIObject>& object)
    {
        offThread = offThread || std::this_thread::get_id() != uiThread;
        const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
        calls.push_back(std::string(what) + " " + (tile ? tile->getContents()->getPath().ToUtf8() : "-"));
    }
};

} // namespace

TEST(PlBrowserViewNotifications, WorkerNotificationsAreHandledOnTheWindowsThread)
{
    UiTaskBridge bridge;
    QWidget frame;
    frame.resize(300, 200);
    frame.show();
    LfBaseUIBase ui{nullptr, &frame};
    XpSharedPtr<BbUIView> view(new RecordingView());
    BbContentsVector records;
    // Index, name and id run in step: tile 3 is /p/103.jpg with id 503. The expected values below
    // follow from that.
    for (int i = 0; i < 40; ++i) {
        records.push_back(record("/p/" + std::to_string(100 + i) + ".jpg"));
        records.back()->setId(500 + i);
    }
    view->setContentsList(records);
    XpSharedPtr<CountingBrowserView> window = lfCreate<CountingBrowserView>(view, nullptr);
    window->setHostWindow(&ui);
    window->setBounds(XpRect(0, 0, 300, 200));
    window->updateLayout();
    settle();
    window->updateScrollMetrics(true);
    window->tick();
    settle();
    ASSERT_TRUE(view->isReady());
    NotifiedHost host;
    PlBrowserViewHost* previous = setPlBrowserViewHost(&host);

    BbUIStyle* style = view->getStyle();
    const auto& tiles = style->getSelectableObjects()->children();
    // Guards the fixed indexes used below. The tiles exist only because the forced metric update
    // and tick above laid the view out.
    ASSERT_GE(tiles.size(), 40u);
    // Puts the focus on /p/103.jpg, the file the first selection call to the host is expected to
    // name.
    style->setFocus(tiles[3], true);
    const BbUIObject* picked = tiles[1].get();
    // The forced updates of the set-up are already in the count, so the checks compare against
    // this value.
    const int forcedBefore = window->forced;

    // The source travels as a bare address that owns nothing. The window has to match it against
    // what it holds before using it, as &other shows: it points to an int and not to any view or
    // tile.
    auto notification = [](int32_t code, const void* source, XpSharedPtr<XfObject> data = XpSharedPtr<XfObject>()) {
        return XpSharedPtr<BfNotification>(new XfNotificationInternal(
            XpSharedPtr<XfObject>(), XpSharedPtr<XfPointer>(new XfPointer(source)), code, data, false, true));
    };
    int other = 0;   // another view's address
    std::thread worker([&] {
        void* context = window->plugContext();
        UiWindowAdapter::notifyCallback(notification(bbViewCodeSelectionChanged, view.get()), context);
        UiWindowAdapter::notifyCallback(notification(bbViewCodePicked, picked), context);
        UiWindowAdapter::notifyCallback(notification(5, &other), context);
        UiWindowAdapter::notifyCallback(notification(bbViewCodeArrangeMode, &other), context);
        UiWindowAdapter::notifyCallback(
            notification(bbViewCodeScrollTo, view.get(), XpSharedPtr<XfObject>(new XfData<XpPoint>(XpPoint(0, 150)))),
            context);
        // A scroll asked for to show a tile the view does not hold (one of
        // the style shown before, or of another view) is dropped.
        UiWindowAdapter::notifyCallback(
            notification(bbViewCodeScrollTo, &other, XpSharedPtr<XfObject>(new XfData<XpPoint>(XpPoint(0, 60)))),
            context);
        // Id 507 is 500 + 7, so the selection has to end on /p/107.jpg.
        UiWindowAdapter::notifyCallback(
            notification(bbViewCodeSelectById, view.get(), XpSharedPtr<XfObject>(new XfData<long>(507))), context);
        // A tile that is gone by the time the window looks names nothing.
        UiWindowAdapter::notifyCallback(notification(bbViewCodeSelectionChanged, &other), context);
    });
    worker.join();
    // Nothing ran on the worker: it all waits for the window's thread.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(window->scrollPosition().y, 0);
    // Runs the queued notifications here and now, on the thread that built the host, without going
    // through the event loop.
    window->runPosted();

    EXPECT_FALSE(host.offThread);
    // Eight notifications lead to three host calls, in the order they were sent. The last one
    // names no tile because its source matches nothing.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"selection /p/103.jpg", "listed -", "selection -"}));
    EXPECT_EQ(window->forced, forcedBefore);   // 9 from another view: no forced update
    // The scroll from the unknown source came later and asked for 60; had it been obeyed, the
    // position would not be 150.
    EXPECT_EQ(window->scrollPosition().y, 150);
    std::vector<std::string> selected;
    for (const XpSharedPtr<BbUIObject>& tile : tiles)
        if (tile->isSelected())
            selected.push_back(dynamic_cast<const BbUIObjectContents&>(*tile).getContents()->getPath().ToUtf8());
    EXPECT_EQ(selected, std::vector<std::string>{"/p/107.jpg"});

    // 9 from this window's own view forces the metric update; 6 leaves it
    // to the next tick.
    window->updateScrollMetrics(false);
    // The metrics have to be fresh first, or the staleness expected from the second notification
    // could not be seen.
    ASSERT_FALSE(window->areScrollMetricsStale());
    std::thread own([&] {
        void* context = window->plugContext();
        UiWindowAdapter::notifyCallback(notification(bbViewCodeArrangeMode, view.get()), context);
        UiWindowAdapter::notifyCallback(notification(bbViewCodeContentsChanged, view.get()), context);
    });
    own.join();
    EXPECT_FALSE(window->areScrollMetricsStale());
    window->runPosted();
    EXPECT_EQ(window->forced, forcedBefore + 1);
    // The forced update runs first and the contents change second, so the mark is still there. In
    // the reverse order the update could clear it before this check.
    EXPECT_TRUE(window->areScrollMetricsStale());
    window->tick();
    EXPECT_FALSE(window->areScrollMetricsStale());

    setPlBrowserViewHost(previous);
    window->setHostWindow(nullptr);
}

namespace {

// A clone copies the pointer and not the number, so runs of the link and of its copies add up in
// one counter. That counter must outlive them, and it is atomic because invoke may be called on
// another thread than the one reading it.
class CountingLink final : public LfLink<void> {
public:
    explicit CountingLink(std::atomic<int>* count) : m_count(count) {}
    bool invoke() override
    {
        ++*m_count;
        return true;
    }
    bool isAlive() const override { return true; }
    LfLink<void>* clone() const override { return new CountingLink(*this); }

private:
    std::atomic<int>* m_count;
};

} // namespace

TEST(PlBrowserViewCommands, APostedCommandRunsOnTheWindowsThreadWhileTheWindowLives)
{
    UiTaskBridge bridge;
    XpSharedPtr<BbUIView> view(new RecordingView());
    XpSharedPtr<PlBrowserView> window = lfCreate<PlBrowserView>(view, nullptr);
    std::atomic<int> runs{0};
    const XpSharedPtr<LfLink<void>> link(new CountingLink(&runs));
    std::thread worker([&] { EXPECT_TRUE(window->postCommand(link)); });
    worker.join();
    // The worker has finished, but its command still waits for this thread's events.
    EXPECT_EQ(runs.load(), 0);
    settle();
    EXPECT_EQ(runs.load(), 1);

    // Still queued when the window goes: it never runs.
    EXPECT_TRUE(window->postCommand(link));
    window.reset();
    settle();
    EXPECT_EQ(runs.load(), 1);
}

} // namespace pl_base_view_test
