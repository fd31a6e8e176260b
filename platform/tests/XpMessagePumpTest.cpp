/*
 * Checks that posted messages run on the thread they are addressed to, in posting order, and only
 * when their identifier lies in the range asked for. The queued pump is tested alone first, then
 * as the process's current pump, then the Qt pump with an event loop. Handlers write to local
 * variables, which show what ran and when. Where a second thread posts, it is joined before the
 * main thread pumps, so the message is surely queued by then.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/XpMessagePump.h"
#include "platform/XpQtMessagePump.h"

namespace xp_message_pump_test {

namespace {

std::thread::id self() { return std::this_thread::get_id(); }

} // namespace

TEST(XpQueuedMessagePump, PumpsOnlyPrivateMessagesOfTheCallingThreadInOrder)
{
    XpQueuedMessagePump pump;
    std::vector<uint32_t> ran;
    // The identifier is captured by value, since the returned handler outlives this call; the
    // vector is shared by reference.
    const auto record = [&](uint32_t id) { return [&ran, id] { ran.push_back(id); }; };

    // The identifier is in range, but an empty handler is refused and adds nothing to the queue.
    EXPECT_FALSE(pump.Post(self(), 0x9388, XpMessageHandler()));
    ASSERT_TRUE(pump.Post(self(), 0x9387, record(0x9387)));  // just below the range
    ASSERT_TRUE(pump.Post(self(), 0x9393, record(0x9393)));  // just above it
    EXPECT_FALSE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    EXPECT_EQ(pump.PendingCount(), 2u);

    ASSERT_TRUE(pump.Post(self(), 0x9392, record(0x9392)));
    ASSERT_TRUE(pump.Post(self(), 0x9388, record(0x9388)));
    EXPECT_TRUE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    EXPECT_TRUE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    EXPECT_FALSE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    // Posting order counts, not the size of the identifier: 0x9392 was posted before 0x9388.
    EXPECT_EQ(ran, (std::vector<uint32_t>{0x9392, 0x9388}));

    // The others stayed queued in their order.
    EXPECT_TRUE(pump.PumpOne(0, 0xFFFFFFFF));
    EXPECT_TRUE(pump.PumpOne(0, 0xFFFFFFFF));
    EXPECT_EQ(ran, (std::vector<uint32_t>{0x9392, 0x9388, 0x9387, 0x9393}));
    EXPECT_EQ(pump.PendingCount(), 0u);
}

TEST(XpQueuedMessagePump, MessagesWaitForTheirOwnThread)
{
    XpQueuedMessagePump pump;
    std::atomic<int> ranOn{0};
    // Taken here because self() inside the lambda would name the posting thread.
    const std::thread::id mainThread = self();
    std::thread poster([&] {
        pump.Post(mainThread, 0x9389, [&] { ranOn = 1; });
        EXPECT_FALSE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    });
    poster.join();
    EXPECT_EQ(ranOn.load(), 0);
    EXPECT_TRUE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    EXPECT_EQ(ranOn.load(), 1);

    // A handler may post to its own thread; the new message waits its turn.
    pump.Post(mainThread, 0x938A, [&] { pump.Post(mainThread, 0x938B, [&] { ranOn = 2; }); });
    // Outside the range and queued ahead of 0x938B, so the second pump call has to step over it.
    pump.Post(mainThread, 0x9000, [] {});
    EXPECT_TRUE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    EXPECT_EQ(ranOn.load(), 1);
    EXPECT_TRUE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    EXPECT_EQ(ranOn.load(), 2);
    // The message 0x9000 is the one still waiting here.
    pump.DiscardPending();
    EXPECT_EQ(pump.PendingCount(), 0u);
}

TEST(XpMessagePump, CurrentPumpCanBeReplacedAndRestored)
{
    XpQueuedMessagePump own;
    XpMessagePump& original = xpMessagePump();
    xpSetMessagePump(&own);
    EXPECT_EQ(&xpMessagePump(), &own);

    bool ran = false;
    ASSERT_TRUE(xpPostThreadMessage(self(), XP_APP_MESSAGE_PROMPT, [&] { ran = true; }));
    EXPECT_EQ(own.PendingCount(), 1u);
    EXPECT_TRUE(xpPumpAppMessage());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(xpPumpAppMessage());

    // The local pump must be uninstalled before it goes out of scope; null brings the original
    // back.
    xpSetMessagePump(nullptr);
    EXPECT_EQ(&xpMessagePump(), &original);
}

TEST(XpQtMessagePump, EventLoopRunsMessagesPostedFromOtherThreads)
{
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so these must live as long as it does.
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    XpQtMessagePump pump;

    const std::thread::id mainThread = self();
    std::atomic<int> ran{0};
    std::thread poster([&] {
        // Any identifier: the event loop runs every message of its thread.
        pump.Post(mainThread, 0x1234, [&] { ran.fetch_add(1); });
        pump.Post(mainThread, XP_APP_MESSAGE_PROMPT, [&] { ran.fetch_add(1); });
    });
    poster.join();

    // A waiting thread may take one itself; the event loop runs the rest once.
    EXPECT_TRUE(pump.PumpOne(XP_APP_MESSAGE_FIRST, XP_APP_MESSAGE_LAST));
    // The one taken is the prompt message, although posted second, because 0x1234 lies outside the
    // range.
    EXPECT_EQ(ran.load(), 1);
    QDeadlineTimer deadline(5000);
    while (ran.load() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more pass gives a message that was already taken the chance to run again, which would
    // make the count 3.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(pump.PendingCount(), 0u);
}

} // namespace xp_message_pump_test
