#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BfTestApplication.h"
#include "fixtures/Eventually.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTestLog.h"
#include "base/XpThread.h"
#include "base/XpWaitable.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/IBfNotificationObserver.h"

namespace bf_notification_manager_test {

namespace {

using xpfixtures::Log;

class Recorder final : public IBfNotificationObserver {
public:
    Recorder(Log& log, std::string name, bool handles = false) : m_log(log), m_name(std::move(name)), m_handles(handles)
    {
    }
    ~Recorder() override { m_log.add(m_name + ":destroyed"); }

    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        m_log.add(m_name + ":" + std::to_string(notification->getCode()));
        if (m_handles)
            notification->setHandled(true);
        if (onNotify)
            onNotify(notification);
        return m_handles;
    }

    std::function<void(const XpSharedPtr<BfNotification>&)> onNotify;

private:
    Log& m_log;
    std::string m_name;
    bool m_handles;
};

XpSharedPtr<BfNotification> internal(int32_t code, bool synchronous, bool propagate)
{
    return XpSharedPtr<BfNotification>(new BfNotificationInternal(
        XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(code), XpSharedPtr<BfObject>(), synchronous,
        propagate));
}

using Entries = std::vector<std::string>;

} // namespace

TEST(BfNotificationManager, DeliversNewestFirstAndStopsAsynchronousOnesWhenHandled)
{
    Log log;
    Recorder a(log, "A"), b(log, "B", true), c(log, "C");
    BfNotificationManager bus;
    bus.addObserver(&a);
    bus.addObserver(&b);
    bus.addObserver(&c);

    bus.postNotification(internal(1, false, false)); // stops at B, which handles it
    bus.postNotification(internal(2, false, true));  // propagates past B
    ASSERT_TRUE(log.waitFor("A:2"));
    EXPECT_EQ(log.entries(), (Entries{"C:1", "B:1", "C:2", "B:2", "A:2"}));

    // Synchronous ones reach every observer even once handled.
    bus.postNotification(internal(3, true, false));
    ASSERT_TRUE(log.waitFor("A:3"));
    EXPECT_EQ(log.entries(), (Entries{"C:1", "B:1", "C:2", "B:2", "A:2", "C:3", "B:3", "A:3"}));
}

TEST(BfNotificationManager, RegistrationOrderCallsTheFirstObserverFirst)
{
    Log log;
    Recorder a(log, "A", true), b(log, "B"), c(log, "C");
    BfNotificationManager bus(BfObserverOrder::registrationOrder);
    bus.addObserver(&a);
    bus.addObserver(&b);
    bus.addObserver(&c);

    bus.postNotification(internal(1, false, false)); // stops at A, which handles it
    bus.postNotification(internal(2, false, true));
    ASSERT_TRUE(log.waitFor("C:2"));
    // The synchronous dispatcher runs on a thread of its own.
    bus.postNotification(internal(3, true, false));
    ASSERT_TRUE(log.waitFor("C:3"));
    EXPECT_EQ(log.entries(), (Entries{"A:1", "A:2", "B:2", "C:2", "A:3", "B:3", "C:3"}));
    bus.stop();
}

TEST(BfNotificationManager, ObserverRegisteredTwiceIsCalledTwice)
{
    Log log;
    Recorder a(log, "A"), b(log, "B");
    BfNotificationManager bus;
    bus.addObserver(&a);
    bus.addObserver(&b);
    bus.addObserver(&a);
    bus.postNotification(internal(1, false, true));
    ASSERT_TRUE(log.waitFor("A:1"));
    ASSERT_TRUE(log.waitFor("B:1"));

    // One removal takes one registration from each list.
    bus.removeObserver(&a);
    EXPECT_FALSE(bus.isObserverRemoved(&a));
    bus.postNotification(internal(2, false, true));
    ASSERT_TRUE(log.waitFor("A:2"));
    EXPECT_EQ(log.entries(), (Entries{"A:1", "B:1", "A:1", "B:2", "A:2"}));

    bus.removeObserver(&a);
    bus.removeObserver(&a); // no longer registered: ignored
    EXPECT_TRUE(bus.isObserverRemoved(&a));
    EXPECT_FALSE(bus.isObserverRemoved(&b));
}

TEST(BfNotificationManager, ObserverRemovedDuringAPassIsSkipped)
{
    Log log;
    Recorder a(log, "A"), b(log, "B"), c(log, "C");
    BfNotificationManager bus;
    bus.addObserver(&a);
    bus.addObserver(&b);
    bus.addObserver(&c);
    // C runs first and removes A, which the pass has in its snapshot.
    c.onNotify = [&](const XpSharedPtr<BfNotification>&) { bus.removeObserver(&a); };

    bus.postNotification(internal(1, false, true));
    bus.postNotification(internal(2, false, true));
    ASSERT_TRUE(log.waitFor("B:2"));
    EXPECT_EQ(log.entries(), (Entries{"C:1", "B:1", "C:2", "B:2"}));
}

TEST(BfNotificationManager, RemovalWaitsForACallRunningOnADispatcher)
{
    Log log;
    XpManualEvent entered, gate;
    // Outlive the bus, whose dispatchers may still be returning from them.
    Recorder after(log, "T");
    Recorder self(log, "S");
    BfNotificationManager bus;
    auto x = std::make_unique<Recorder>(log, "X");
    x->onNotify = [&](const XpSharedPtr<BfNotification>&) {
        entered.Set(true);
        gate.TimedLock(xpfixtures::kWaitBudgetSeconds);
        log.add("X:left");
    };
    bus.addObserver(x.get());
    bus.postNotification(internal(1, false, true));
    ASSERT_EQ(entered.TimedLock(xpfixtures::kWaitBudgetSeconds), XP_OK);

    // The gate opens only after the removal has begun: removal must not
    // return while X is still running, or destroying X would pull its
    // memory from under the dispatcher.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Set(true);
    });
    bus.removeObserverAndWait(x.get());
    log.add("removed");
    x.reset();
    opener.join();
    EXPECT_EQ(log.entries(), (Entries{"X:1", "X:left", "removed", "X:destroyed"}));

    // An observer removing itself from inside its call is not waited for.
    bus.addObserver(&after);
    self.onNotify = [&](const XpSharedPtr<BfNotification>&) { bus.removeObserverAndWait(&self); };
    bus.addObserver(&self);
    bus.postNotification(internal(2, false, true));
    bus.postNotification(internal(3, false, true));
    // The queue delivers in order: T seeing 3 means the pass of 2 is over.
    ASSERT_TRUE(log.waitFor("T:3"));
    EXPECT_TRUE(bus.isObserverRemoved(&self));
    const Entries entries = log.entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "S:3"), 0);
}

TEST(BfNotificationManager, ObserverDeletingItselfIsDestroyedAfterThePass)
{
    Log log;
    Recorder a(log, "A"), b(log, "B");
    BfNotificationManager bus;
    bus.addObserver(&a);
    bus.addObserver(&b);
    Recorder* d = new Recorder(log, "D");
    d->onNotify = [&bus, d](const XpSharedPtr<BfNotification>&) { bus.deleteObserver(d); };
    bus.addObserver(d);

    bus.postNotification(internal(1, false, true));
    ASSERT_TRUE(log.waitFor("D:destroyed"));
    bus.postNotification(internal(2, false, true));
    ASSERT_TRUE(log.waitFor("A:2"));
    EXPECT_EQ(log.entries(), (Entries{"D:1", "B:1", "A:1", "D:destroyed", "B:2", "A:2"}));
}

TEST(BfNotificationManager, DeletionDuringAPassWaitsAndIsNeverCalledAgain)
{
    Log log;
    XpManualEvent entered, gate;
    Recorder* x = new Recorder(log, "X");
    Recorder blocker(log, "G");
    blocker.onNotify = [&](const XpSharedPtr<BfNotification>&) {
        entered.Set(true);
        gate.TimedLock(xpfixtures::kWaitBudgetSeconds);
    };
    BfNotificationManager bus;
    bus.addObserver(x);
    bus.addObserver(&blocker); // called before X

    bus.postNotification(internal(1, false, true));
    ASSERT_EQ(entered.TimedLock(xpfixtures::kWaitBudgetSeconds), XP_OK);
    // From another thread, while the pass that holds X in its snapshot runs.
    bus.deleteObserver(x);
    bus.deleteObserver(x); // a second request changes nothing
    EXPECT_TRUE(bus.isObserverRemoved(x));
    EXPECT_EQ(log.entries(), (Entries{"G:1"}));

    gate.Set(true);
    ASSERT_TRUE(log.waitFor("X:destroyed"));
    EXPECT_EQ(log.entries(), (Entries{"G:1", "X:destroyed"}));
}

TEST(BfNotificationManager, ObserversDeletedWhileNotificationsFlowAreNeverCalledAfterwards)
{
    // Observers registered and deleted from this thread while the
    // dispatchers deliver: no dispatcher may call one after its deletion.
    struct Counter final : IBfNotificationObserver {
        std::atomic<int> calls{0}; // both dispatchers call it, at the same time too
        bool notify(XpSharedPtr<BfNotification>) override
        {
            calls.fetch_add(1); // touches the observer: a use after free shows here
            return false;
        }
    };
    Log log;
    Recorder last(log, "Z");
    BfNotificationManager bus;
    bus.addObserver(&last);
    for (int i = 0; i < 300; ++i) {
        Counter* counter = new Counter;
        bus.addObserver(counter);
        bus.postNotification(internal(1, (i & 1) != 0, true));
        if (i % 3 == 0)
            xpYield();
        bus.deleteObserver(counter);
    }
    bus.postNotification(internal(2, false, true));
    bus.postNotification(internal(3, true, true));
    ASSERT_TRUE(log.waitFor("Z:2"));
    ASSERT_TRUE(log.waitFor("Z:3"));
}

TEST(BfNotificationManager, DestructionReleasesQueuedNotificationsUndelivered)
{
    Log log;
    XpManualEvent gate;
    std::atomic<int> entered{0}, left{0};
    Recorder blocker(log, "G");
    blocker.onNotify = [&](const XpSharedPtr<BfNotification>& n) {
        if (n->getCode() != 1)
            return;
        entered.fetch_add(1);
        gate.TimedLock(xpfixtures::kWaitBudgetSeconds);
        xpSleep(20);
        left.fetch_add(1);
    };
    auto bus = std::make_unique<BfNotificationManager>();
    bus->addObserver(&blocker);

    // Both dispatchers busy, so that everything after stays queued.
    bus->postNotification(internal(1, false, true));
    bus->postNotification(internal(1, true, true));
    ASSERT_TRUE(log.waitFor("G:1"));
    ASSERT_TRUE(xpfixtures::Eventually([&] { return entered.load() >= 2; }));
    ASSERT_EQ(entered.load(), 2);

    const XpSharedPtr<BfNotification> queuedAsynchronous = internal(2, false, true);
    const XpSharedPtr<BfNotification> queuedSynchronous = internal(3, true, false);
    const XpSharedPtr<BfNotificationWarning> queuedPrompt(
        new BfNotificationWarning(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, XpSharedPtr<BfObject>()));
    bus->postNotification(queuedAsynchronous);
    bus->postNotification(queuedSynchronous);
    bus->postNotification(queuedPrompt);
    EXPECT_EQ(queuedPrompt.useCount(), 2); // the poster and the queue

    std::thread destroyer([&] { bus.reset(); });
    // The destructor stops the bus first, which answers the queued prompts:
    // their posters go on at once.
    EXPECT_EQ(queuedPrompt->waitForResult(xpfixtures::kWaitBudgetSeconds), XP_OK);
    EXPECT_EQ(queuedPrompt->getResult(), bfPromptCancel);
    gate.Set(true);
    destroyer.join();

    // Both dispatchers had finished their pass before the destructor returned.
    EXPECT_EQ(left.load(), 2);
    EXPECT_EQ(log.entries(), (Entries{"G:1", "G:1"}));
    EXPECT_EQ(queuedAsynchronous.useCount(), 1);
    EXPECT_EQ(queuedSynchronous.useCount(), 1);
    EXPECT_EQ(queuedPrompt.useCount(), 1);
    EXPECT_TRUE(queuedSynchronous->isAnswered());
    EXPECT_FALSE(queuedAsynchronous->isAnswered());
}

TEST(BfNotificationManager, AfterStopNothingIsDeliveredAndPromptsAreAnsweredAtOnce)
{
    Log log;
    Recorder a(log, "A");
    BfNotificationManager bus;
    bus.addObserver(&a);
    bus.stop();

    const XpSharedPtr<BfNotification> prompt(
        new BfNotificationError(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, XpSharedPtr<BfObject>()));
    const XpSharedPtr<BfNotification> news = internal(2, false, true);
    bus.postNotification(prompt);
    bus.postNotification(news);
    bus.postNotification(XpSharedPtr<BfNotification>());
    EXPECT_EQ(prompt->waitForResult(-1), XP_OK);
    EXPECT_EQ(prompt->getResult(), bfPromptCancel);
    EXPECT_EQ(news.useCount(), 1);
    EXPECT_TRUE(log.entries().empty());
}

TEST(BfNotificationManager, PromptPostedThroughTheApplicationIsAnsweredByAnObserver)
{
    // A window-side observer answers prompts on the synchronous dispatcher.
    struct Window final : IBfNotificationObserver {
        bool notify(XpSharedPtr<BfNotification> n) override
        {
            if (n->isSynchronous())
                n->setResult(bfPromptYes);
            return true;
        }
    } window;
    BfTestApplication app;
    app.bus().addObserver(&window);
    ASSERT_EQ(bfNotificationManager(), &app.bus());

    const XpSharedPtr<BfNotificationWarning> prompt(
        new BfNotificationWarning(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, XpSharedPtr<BfObject>()));
    prompt->setButtons(bfPromptYes | bfPromptNo);
    bfPostNotification(prompt);
    EXPECT_EQ(prompt->waitForResult(-1), XP_OK);
    EXPECT_EQ(prompt->getResult(), bfPromptYes);
    app.bus().removeObserver(&window);
}

} // namespace bf_notification_manager_test
