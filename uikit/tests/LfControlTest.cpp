// Controls on toolkit windows: the translation of Qt events into toolkit
// messages (click runs, hover, focus, wheel, capture bookkeeping), views'
// geometry rules, realizing and leaving a tree, the command table,
// tooltips, and the mailbox between threads.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include "ui/UiTaskBridge.h"
#include "uikit/LfControl.h"
#include "uikit/LfHostWidget.h"
#include "uikit/LfToolTipManager.h"

namespace lf_control_test {

namespace {

// A control that makes its own window and records what reaches it.
class Probe : public LfControl {
public:
    // One recorded message; for messages that are not mouse messages everything after kind stays
    // 0.
    struct Seen {
        int32_t kind;
        int32_t clickCount;
        int32_t x, y;
        int32_t wheelDelta;
    };
    std::vector<Seen> seen;
    int32_t invalidations = 0;
    // Marks messages handled after the base class has seen them, so normal handling still takes
    // place.
    bool consumeAll = false;
    std::thread::id handledOn;

    void createNativeWindow() override { makeHostWidget(); }
    XpSize contentSize() override { return XpSize(-1, -1); }
    void paint(LfPainter*) override {}
    void invalidateRect(const XpRect* rect) override
    {
        ++invalidations;
        LfControl::invalidateRect(rect);
    }
    // Records toolkit messages except native, paint and paint preparation ones, whose number
    // depends on when Qt paints and would upset the exact lists the tests compare.
    void handleMessage(LfMessage& message) override
    {
        if (message.category == LF_CATEGORY_TOOLKIT && message.kind != LF_MSG_NATIVE && message.kind != LF_MSG_PAINT &&
            message.kind != LF_MSG_PAINT_PREPARATION) {
            Seen entry{message.kind, 0, 0, 0, 0};
            if (auto* mouse = dynamic_cast<LfMouseMessage*>(&message)) {
                entry.clickCount = mouse->clickCount;
                entry.x = mouse->x;
                entry.y = mouse->y;
                entry.wheelDelta = mouse->wheelDelta;
            }
            seen.push_back(entry);
        }
        handledOn = std::this_thread::get_id();
        LfControl::handleMessage(message);
        if (consumeAll)
            message.handled = true;
    }
    std::vector<int32_t> kinds() const
    {
        std::vector<int32_t> result;
        for (const Seen& entry : seen)
            result.push_back(entry.kind);
        return result;
    }
    LfHostWidget* host() const { return dynamic_cast<LfHostWidget*>(window()); }
};

// A message that says when it is released.
struct Marked : LfUserMessage {
    // The flag is written by the destructor, so it must outlive the message.
    explicit Marked(std::atomic<bool>* released)
        : LfUserMessage(50)
        , released(released)
    {
    }
    ~Marked() override { *released = true; }
    std::atomic<bool>* released;
};

class Counter : public LfObject {
public:
    int32_t calls = 0;
    void hit() { ++calls; }
};
using CounterLink = LfVoidDelegate<Counter, &Counter::hit>;

struct LfControlTest : ::testing::Test {
    LfControlTest()
    {
        frame.resize(300, 200);
        frame.show();
        root = lfCreate<Probe>();
        root->setHostWindow(&host);
        root->setBounds(XpRect(0, 0, 300, 200));
        root->updateLayout();
        // Fixed at 500 ms and 4 pixels, so click runs do not depend on the desktop's settings. The
        // values are static, so the destructor hands back -1 for both.
        LfWindowProcedure::setDoubleClickMetrics(500, 4);
    }
    ~LfControlTest() override { LfWindowProcedure::setDoubleClickMetrics(-1, -1); }

    // Links the child upward only: the returned pointer is its owner, and a test that resets it
    // lets the control go. It has no window until updateLayout.
    XpSharedPtr<Probe> child(const XpRect& bounds)
    {
        auto made = lfCreate<Probe>();
        made->setParent(root.get());
        made->setBounds(bounds);
        return made;
    }

    // Sends the event straight to the root's widget with a chosen timestamp, so timing is tested
    // without waiting. held is the button state after the event: it includes a pressed button and
    // leaves out a released one.
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at, quint64 time)
    {
        QMouseEvent event(type, at, root->host()->mapToGlobal(at), button, held, Qt::NoModifier);
        event.setTimestamp(time);
        QApplication::sendEvent(root->host(), &event);
    }
    void click(Qt::MouseButton button, QPoint at, quint64 time)
    {
        mouse(QEvent::MouseButtonPress, button, button, at, time);
        mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, at, time + 1);
    }
    // Takes the counts from the down messages; the double-click messages that may follow them are
    // left out.
    std::vector<int32_t> clickCounts() const
    {
        std::vector<int32_t> counts;
        for (const Probe::Seen& entry : root->seen) {
            if (entry.kind == LF_MSG_LEFT_DOWN || entry.kind == LF_MSG_RIGHT_DOWN)
                counts.push_back(entry.clickCount);
        }
        return counts;
    }

    QWidget frame;
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<Probe> root;
};

} // namespace

TEST_F(LfControlTest, ClickRunsCountFromTimestampsAndDistance)
{
    ASSERT_NE(root->host(), nullptr);
    root->seen.clear();
    click(Qt::LeftButton, {10, 10}, 1000);
    click(Qt::LeftButton, {10, 10}, 1100);
    click(Qt::LeftButton, {11, 12}, 1200);
    // Three clicks: a press gives 5 and a release 6. The second click brings a double-click
    // message, 4, right after its press; the third does not.
    EXPECT_EQ(root->kinds(), (std::vector<int32_t>{5, 6, 5, 4, 6, 5, 6}));
    // The fourth press makes a pair again, so a double-click message comes with a count of 4.
    click(Qt::LeftButton, {10, 10}, 1300);
    EXPECT_EQ(root->seen[root->seen.size() - 2].kind, LF_MSG_LEFT_DOUBLE_CLICK);
    EXPECT_EQ(root->seen[root->seen.size() - 2].clickCount, 4);

    click(Qt::RightButton, {10, 10}, 1400);  // another button
    click(Qt::RightButton, {10, 10}, 1900);  // the double-click time has passed
    click(Qt::RightButton, {14, 10}, 1950);  // as far as the double-click distance
    // A double-click event stands for its press.
    mouse(QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton, {14, 10}, 2000);
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {14, 10}, 2001);
    // Reaching a limit already ends the run: 1900 - 1400 = 500 ms and 14 - 10 = 4 pixels both
    // start again at 1. The last press, 50 ms later on the same spot, counts 2.
    EXPECT_EQ(clickCounts(), (std::vector<int32_t>{1, 2, 3, 4, 1, 1, 1, 2}));
    EXPECT_EQ(root->seen.back().kind, LF_MSG_RIGHT_UP);
    EXPECT_EQ(root->seen[root->seen.size() - 2].kind, LF_MSG_RIGHT_DOUBLE_CLICK);

    // Across the wrap of the 32-bit millisecond clock.
    root->seen.clear();
    click(Qt::LeftButton, {50, 50}, 0xFFFFFFF0u);
    // In 32 bits the time is 0x10, and 0x10 - 0xFFFFFFF0 wraps to 0x20: 32 ms after the first
    // press, well inside the limit.
    click(Qt::LeftButton, {50, 50}, 0x100000010ull);
    EXPECT_EQ(clickCounts(), (std::vector<int32_t>{1, 2}));
}

TEST_F(LfControlTest, PressedButtonsStayTheFirstUntilTheLastRelease)
{
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 5}, 10);
    EXPECT_EQ(root->pressedButtons(), LF_BUTTON_LEFT);
    // A second button pressed and let go in between does not change the answer; it stays the first
    // button.
    mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton, {5, 5}, 20);
    EXPECT_EQ(root->pressedButtons(), LF_BUTTON_LEFT);
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, {5, 5}, 30);
    EXPECT_EQ(root->pressedButtons(), LF_BUTTON_LEFT);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 5}, 40);
    EXPECT_EQ(root->pressedButtons(), 0);
    // A release without its press leaves the count at 0.
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 5}, 50);
    // Pressed after the stray release, the middle button must count as a first press again.
    mouse(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {5, 5}, 60);
    EXPECT_EQ(root->pressedButtons(), LF_BUTTON_MIDDLE);
}

TEST_F(LfControlTest, HoverFocusAndWheel)
{
    root->setTrackMouseHover(true);
    root->seen.clear();
    // The first move reports 20 and then 21, the start of the hover; the second move gives 20
    // alone, since the hover is already on.
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {30, 40}, 10);
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {31, 40}, 20);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(root->host(), &leave);
    // With the hover already over, a second leave adds nothing after the 22 of the first.
    QEvent leaveAgain(QEvent::Leave);
    QApplication::sendEvent(root->host(), &leaveAgain);
    EXPECT_EQ(root->kinds(), (std::vector<int32_t>{20, 21, 20, 22}));

    // Focus changes go on to the widget's own handling even when consumed.
    root->consumeAll = true;
    QFocusEvent in(QEvent::FocusIn);
    // Goes through translate directly, since its return value says whether the event was used up.
    // For focus it must be false, or the widget would miss its own focus handling.
    EXPECT_FALSE(root->host()->procedure().translate(&in));
    QFocusEvent out(QEvent::FocusOut);
    EXPECT_FALSE(root->host()->procedure().translate(&out));
    QEvent leaveConsumed(QEvent::Leave);
    EXPECT_TRUE(root->host()->procedure().translate(&leaveConsumed));  // a native message, consumed
    root->consumeAll = false;
    // The consumed leave is a native message and so not in the record, which makes the two focus
    // messages the last entries.
    EXPECT_EQ(root->seen[root->seen.size() - 2].kind, LF_MSG_FOCUS_GAINED);
    EXPECT_EQ(root->seen.back().kind, LF_MSG_FOCUS_LOST);

    const QPoint origin(0, 0);
    // One notch down: an angle delta of -120 with no pixel delta, at the widget's origin.
    QWheelEvent wheel(origin, root->host()->mapToGlobal(origin), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(root->host(), &wheel);
    ASSERT_EQ(root->seen.back().kind, LF_MSG_MOUSE_WHEEL);
    EXPECT_EQ(root->seen.back().x, 0);
    EXPECT_EQ(root->seen.back().y, 0);
    EXPECT_EQ(root->seen.back().wheelDelta, -120);
}

TEST_F(LfControlTest, KeysCarryQtCodesRepeatAndModifiers)
{
    root->consumeAll = true;
    std::vector<LfKeyMessage> keys;
    struct KeyProbe : Probe {
        std::vector<LfKeyMessage>* keys = nullptr;
        // Keeps copies, since the test reads the messages after they have been delivered.
        void onKeyDown(LfKeyMessage& message) override { keys->push_back(message); }
        void onKeyUp(LfKeyMessage& message) override { keys->push_back(message); }
    };
    auto probe = lfCreate<KeyProbe>();
    probe->keys = &keys;
    probe->setHostWindow(&host);
    probe->setBounds(XpRect(0, 0, 50, 50));
    probe->updateLayout();
    // Qt::Key_Right comes with 0x27 as native virtual key, and is marked as auto-repeat with a
    // count of 3. The release below leaves both at their defaults, false and 1.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, 0, 0x27, 0, QString(),
                   true, 3);
    QApplication::sendEvent(probe->window(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::AltModifier, 0, 0x27, 0);
    QApplication::sendEvent(probe->window(), &up);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].kind, LF_MSG_KEY_DOWN);
    EXPECT_EQ(keys[0].key, Qt::Key_Right);
    EXPECT_EQ(keys[0].nativeKey, 0x27u);
    EXPECT_TRUE(keys[0].repeat);
    EXPECT_EQ(keys[0].repeatCount, 3);
    EXPECT_EQ(keys[0].modifiers, LF_MOD_SHIFT | LF_MOD_CTRL);
    EXPECT_EQ(keys[1].kind, LF_MSG_KEY_UP);
    EXPECT_FALSE(keys[1].repeat);
    EXPECT_EQ(keys[1].repeatCount, 1);
    EXPECT_EQ(keys[1].modifiers, LF_MOD_ALT);
}

TEST_F(LfControlTest, NativeWidgetsGetTheSameTranslationAsAFilter)
{
    QWidget native(root->window());
    native.setGeometry(0, 0, 40, 20);
    // An ignored press would otherwise pass on to the parent, the root's widget, and be recorded a
    // second time.
    native.setAttribute(Qt::WA_NoMousePropagation);  // as a control that takes its presses
    auto* filter = new LfWidgetEventFilter(root->sharedThis<LfControl>(), native);
    root->seen.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(3, 4), native.mapToGlobal(QPoint(3, 4)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(100);
    QApplication::sendEvent(&native, &press);
    ASSERT_EQ(root->kinds(), (std::vector<int32_t>{LF_MSG_LEFT_DOWN}));
    EXPECT_EQ(root->seen[0].x, 3);
    EXPECT_EQ(root->seen[0].clickCount, 1);
    EXPECT_FALSE(filter->procedure().isDelivering());
}

TEST_F(LfControlTest, ViewGeometryRules)
{
    auto view = child(XpRect(10, 20, 110, 70));
    // Clears the layout mark left by setBounds, so the checks below start from an unmarked view.
    view->updateLayout();
    const int32_t before = view->invalidations;
    view->setBounds(XpRect(10, 20, 110, 70));
    EXPECT_EQ(view->invalidations, before);
    EXPECT_FALSE(view->needsLayout());
    // Unlike setBounds, setInsets does not compare: even the same value asks for layout.
    view->setInsets(view->insets());
    EXPECT_TRUE(view->needsLayout());
    view->setInsets(XpRect(5, 5, 5, 5));
    // The size is 100 x 50, so the right edge is 100 - 5 = 95 and the bottom 50 - 5 = 45.
    EXPECT_EQ(view->clientRect(), XpRect(5, 5, 95, 45));
    const LfSizeHints hints = view->sizeHints();
    EXPECT_EQ(hints.current, XpSize(100, 50));
    EXPECT_EQ(hints.preferred, XpSize(-1, -1));
    EXPECT_EQ(hints.minimum, XpSize(-1, -1));

    // The second argument switches the tip off while its text is stored all the same.
    view->setToolTip(XpString(u"tip"), true);
    EXPECT_FALSE(view->hasToolTip());
    EXPECT_EQ(view->toolTip(), XpString(u"tip"));
    EXPECT_EQ(view->control(), view.get());
}

TEST_F(LfControlTest, LayoutPassesShowHideAndMoveWindows)
{
    auto view = child(XpRect(10, 20, 110, 70));
    view->updateLayout();
    QWidget* widget = view->window();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), root->window());
    EXPECT_EQ(widget->geometry(), QRect(10, 20, 100, 50));
    EXPECT_TRUE(widget->isVisible());

    view->setHidden(true);
    EXPECT_TRUE(widget->isVisible());  // not before the layout pass
    view->updateLayout();
    EXPECT_FALSE(widget->isVisible());

    // Showing a hidden window moves it without a repaint ...
    view->setHidden(false);
    view->setBounds(XpRect(0, 0, 50, 50));
    // Read after setBounds, which invalidates by itself; what counts here is the layout pass
    // alone.
    int32_t before = view->invalidations;
    view->updateLayout();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->geometry(), QRect(0, 0, 50, 50));
    EXPECT_EQ(view->invalidations, before);
    // ... moving a visible one repaints it.
    view->setBounds(XpRect(5, 5, 60, 60));
    before = view->invalidations;
    view->updateLayout();
    EXPECT_EQ(widget->geometry(), QRect(5, 5, 55, 55));
    EXPECT_EQ(view->invalidations, before + 1);
}

TEST_F(LfControlTest, LeavingATreeForgetsTheParentAndTheWindow)
{
    auto view = child(XpRect(0, 0, 20, 20));
    view->updateLayout();
    QPointer<QWidget> first = view->window();
    ASSERT_TRUE(first);
    view->clearParent();
    EXPECT_EQ(view->parent(), nullptr);
    EXPECT_FALSE(first);  // the window is gone
    EXPECT_FALSE(view->isRealized());

    QWidget otherFrame;
    LfBaseUIBase otherHost(nullptr, &otherFrame);
    auto otherRoot = lfCreate<Probe>();
    otherRoot->setHostWindow(&otherHost);
    otherRoot->updateLayout();
    // The control can be used again: the next layout pass makes a new window under the new root's.
    view->setParent(otherRoot.get());
    view->updateLayout();
    ASSERT_NE(view->window(), nullptr);
    EXPECT_EQ(view->window()->parentWidget(), otherRoot->window());
}

TEST_F(LfControlTest, ALastOwnerOnAWorkerLeavesTheWidgetToItsThread)
{
    auto view = child(XpRect(0, 0, 20, 20));
    view->updateLayout();
    QPointer<QWidget> widget = view->window();
    ASSERT_TRUE(widget);
    // The worker holds the last reference.
    auto* last = new XpSharedPtr<Probe>(view);
    // Leaves the heap-allocated pointer as last owner, so the control is destroyed inside the
    // worker's delete.
    view.reset();
    std::thread worker([last] { delete last; });
    worker.join();
    EXPECT_TRUE(widget);  // not deleted on the worker
    // Runs what was left for this thread; the zero timer then ends the loop.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(widget);
}

TEST(LfCommandTable, IdsLinksAndDeadTargets)
{
    LfCommandTable table;
    EXPECT_EQ(table.allocateId(), 102);
    // An id entered by hand moves the next free one past it, from 150 to 151; once removed, 151 is
    // handed out again. The null target does not matter for this.
    table.addLink(150, 9, CounterLink(nullptr));
    EXPECT_EQ(table.allocateId(), 151);
    table.removeId(151);
    EXPECT_EQ(table.allocateId(), 151);

    auto counter = lfCreate<Counter>();
    auto other = lfCreate<Counter>();
    table.addLink(160, 0, CounterLink(counter.get()));
    table.addLink(160, 0, CounterLink(other.get()));  // the code keeps its first link
    // A second code under the same id, bound to other, so the id outlives the loss of code 0.
    table.addLink(160, 9, CounterLink(other.get()));
    EXPECT_FALSE(table.dispatch(160, 5));  // no link for the code
    EXPECT_TRUE(table.hasLink(160, 0));
    EXPECT_TRUE(table.dispatch(160, 0));
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(other->calls, 0);

    counter.reset();
    // The failed dispatch notices the dead target and drops that code's link; code 9 keeps the id
    // in the table.
    EXPECT_FALSE(table.dispatch(160, 0));
    EXPECT_FALSE(table.hasLink(160, 0));
    EXPECT_TRUE(table.hasId(160));
    other.reset();
    EXPECT_FALSE(table.dispatch(160, 9));
    EXPECT_FALSE(table.hasId(160));  // its last code went
}

TEST(LfCommandTable, ALinkMayRemoveItsOwnBinding)
{
    struct SelfRemover : LfObject {
        LfCommandTable* table = nullptr;
        int32_t calls = 0;
        void run()
        {
            ++calls;
            // Runs from inside dispatch: the binding goes while its link is still being called,
            // and dispatch must still return true without using the removed entry.
            table->removeLink(170, 0);
        }
    };
    LfCommandTable table;
    auto remover = lfCreate<SelfRemover>();
    remover->table = &table;
    table.addLink(170, 0, LfVoidDelegate<SelfRemover, &SelfRemover::run>(remover.get()));
    EXPECT_TRUE(table.dispatch(170, 0));
    EXPECT_EQ(remover->calls, 1);
    EXPECT_FALSE(table.hasId(170));
}

TEST_F(LfControlTest, CommandNotificationsOfChildWidgetsReachTheTable)
{
    auto counter = lfCreate<Counter>();
    const int32_t id = root->peer()->commandTable().allocateId();
    root->peer()->commandTable().addLink(id, 9, CounterLink(counter.get()));
    // Code 9 has a link and reports true; code 0 under the same id has none.
    EXPECT_TRUE(root->host()->procedure().deliverCommand(id, 9));
    EXPECT_FALSE(root->host()->procedure().deliverCommand(id, 0));
    EXPECT_EQ(counter->calls, 1);
}

TEST_F(LfControlTest, ToolTipsAreRegisteredAtRealizationAndCut)
{
    auto view = child(XpRect(40, 40, 140, 90));
    view->setToolTip(XpString(std::u16string(100, u'x').c_str()), false);
    XpSharedPtr<LfToolTipManager> manager = root->peer()->toolTipManager();
    ASSERT_TRUE(manager);
    // Setting the text is not enough: the record is keyed by window, and that comes with the
    // layout pass.
    EXPECT_EQ(manager->recordCount(), 0u);
    view->updateLayout();
    EXPECT_EQ(manager->recordCount(), 1u);
    EXPECT_EQ(view->peer()->toolTipManager().get(), manager.get());

    // (60, 60) lies in the view's (40, 40, 140, 90). (10, 10) hits just the root, which has no
    // record.
    QWidget* hit = manager->hitTest(root->window()->mapToGlobal(QPoint(60, 60)));
    EXPECT_EQ(hit, view->window());
    EXPECT_EQ(manager->hitTest(root->window()->mapToGlobal(QPoint(10, 10))), nullptr);
    XpString text;
    ASSERT_TRUE(manager->getText(hit, text));
    // The 100 characters were cut to the longest text the manager hands out.
    EXPECT_EQ(text.GetLength(), 79);

    // The root's widget answers Qt's tooltip event.
    QHelpEvent help(QEvent::ToolTip, QPoint(60, 60), root->window()->mapToGlobal(QPoint(60, 60)));
    EXPECT_TRUE(root->host()->procedure().translate(&help));
    EXPECT_EQ(QToolTip::text(), QString(79, QLatin1Char('x')));
    QHelpEvent miss(QEvent::ToolTip, QPoint(10, 10), root->window()->mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(root->host()->procedure().translate(&miss));
    QToolTip::hideText();

    // Takes effect at once on a realized control, without another layout pass.
    view->setToolTip(XpString(u"gone"), true);
    EXPECT_EQ(manager->recordCount(), 0u);
    EXPECT_FALSE(manager->getText(view->window(), text));
}

TEST_F(LfControlTest, MailboxPostsSendsAndDropsMessagesOfGoneWindows)
{
    UiTaskBridge bridge;
    auto view = child(XpRect(0, 0, 20, 20));
    view->updateLayout();

    // A delegate command runs later, on this thread.
    auto counter = lfCreate<Counter>();
    ASSERT_TRUE(view->postMessage(XpSharedPtr<LfMessage>(new PlDelegateCommandMessage(CounterLink(counter.get())))));
    EXPECT_EQ(counter->calls, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter->calls, 1);

    // A delegate command whose target went before delivery does nothing.
    auto gone = lfCreate<Counter>();
    ASSERT_TRUE(view->postMessage(XpSharedPtr<LfMessage>(new PlDelegateCommandMessage(CounterLink(gone.get())))));
    XpWeakPtr<Counter> goneWatch(gone);
    gone.reset();
    EXPECT_TRUE(goneWatch.expired());  // the posted link never kept it alive
    QCoreApplication::processEvents();

    // A message for a control that goes before delivery is released unread.
    std::atomic<bool> released{false};
    ASSERT_TRUE(view->postMessage(XpSharedPtr<LfMessage>(new Marked(&released))));
    // The queued message does not keep the control alive, and it is itself held until the queue
    // reaches it.
    view.reset();
    EXPECT_FALSE(released);
    QCoreApplication::processEvents();
    EXPECT_TRUE(released);

    // Sent from a worker: handled on the user-interface thread.
    auto target = child(XpRect(0, 0, 20, 20));
    target->updateLayout();
    target->seen.clear();
    std::atomic<bool> sent{false};
    std::atomic<bool> answer{false};
    // Captures the locals by reference, so the join below must come before they go.
    std::thread worker([&] {
        answer = target->sendMessage(XpSharedPtr<LfMessage>(new LfBaseMessage(LF_MSG_ENABLE)));
        sent = true;
    });
    // sendMessage waits for this thread's answer, so joining before serving the sends would block
    // both threads for good. sent is set after the answer, so the loop does not end early.
    while (!sent) {
        bridge.serveSends();
        QCoreApplication::processEvents();
    }
    worker.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(target->handledOn, std::this_thread::get_id());
    EXPECT_EQ(target->kinds(), (std::vector<int32_t>{LF_MSG_ENABLE}));

    // Without a window nothing is delivered and the message is released.
    auto loose = lfCreate<Probe>();
    std::atomic<bool> looseReleased{false};
    // The refused post leaves no other holder, so the message is released when the temporary
    // pointer goes.
    EXPECT_FALSE(loose->postMessage(XpSharedPtr<LfMessage>(new Marked(&looseReleased))));
    EXPECT_TRUE(looseReleased);
}

} // namespace lf_control_test
