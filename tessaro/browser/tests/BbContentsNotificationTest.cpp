/*
 * Drives a notification sender with recording observers and checks the order of delivery, the
 * removal of observers and destruction while the queue is full. Each recorder appends a pair of
 * its own id and the notification's code to the test's log under the lock of a shared signal, then
 * announces the change. The test thread waits on that signal until the log has reached the
 * expected length. Recorders hold references to signal and log, so both are declared before them.
 * A hook lets a test act from inside a delivery.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "BbTestWait.h"
#include "base/XpThread.h"
#include "fixtures/WaitBudget.h"
#include "tessaro_browser/BbContentsNotification.h"

namespace bb_contents_notification_test {

using namespace tessaro_browser;
using bbtest::BbTestSignal;

namespace {

// Records the codes it receives, the thread and whether two calls
// overlapped.
class Recorder : public BbContentsObserver {
public:
    Recorder(BbTestSignal& signal, std::vector<std::pair<int, int32_t>>& log, int id)
        : m_signal(signal), m_log(log), m_id(id)
    {
    }

    void notify(const BbContentsNotificationPtr& notification) override
    {
        // exchange returns the old value, so true means that another call has entered and not yet
        // reached the reset at the end.
        if (m_inside.exchange(true))
            overlapped = true;
        thread = xpCurrentThreadId();
        // The hook runs before the entry is logged and outside the signal's lock, so it may itself
        // wait on the signal or call the sender.
        if (onNotify)
            onNotify(notification);
        {
            auto guard = m_signal.lock();
            m_log.emplace_back(m_id, notification->code());
        }
        m_inside = false;
        m_signal.changed();
    }

    std::function<void(const BbContentsNotificationPtr&)> onNotify;
    std::atomic<bool> overlapped{false};
    std::atomic<uint32_t> thread{0};

private:
    BbTestSignal& m_signal;
    std::vector<std::pair<int, int32_t>>& m_log;
    const int m_id;
    std::atomic<bool> m_inside{false};
};

BbContentsNotificationPtr note(int32_t code)
{
    return BbContentsNotificationPtr(new BbContentsNotification(kBbNotifyRead, 1, XpSharedPtr<BbContents>(), code));
}

} // namespace

TEST(BbContentsNotificationTest, NotificationsReachEveryObserverInPostOrder)
{
    BbTestSignal signal;
    std::vector<std::pair<int, int32_t>> log;
    Recorder first(signal, log, 1);
    Recorder second(signal, log, 2);
    std::vector<int32_t> posted;
    {
        // The inner scope ends the sender before the log is compared, which is why the comparison
        // below needs no lock.
        BbContentsNotificationSender sender;
        sender.addObserver(&first);
        sender.addObserver(&second);
        // Two threads post; the order their posts take the queue is the order
        // the observers see, which the posters record under the same lock.
        std::mutex postOrder;
        auto poster = [&](int32_t base) {
            for (int32_t i = 0; i < 200; ++i) {
                // The lock covers both the post and the push_back. Without it one thread could
                // post first but record second, and posted would no longer match the queue.
                std::lock_guard<std::mutex> guard(postOrder);
                sender.post(note(base + i));
                posted.push_back(base + i);
            }
        };
        std::thread a(poster, 1000);
        std::thread b(poster, 2000);
        a.join();
        b.join();
        // Two threads with 200 posts each and two observers give 800 entries. The wait has to come
        // before the sender goes, since its destruction drops what is still queued.
        ASSERT_TRUE(signal.waitFor([&] { return log.size() == 800; }));
    }
    // Each code appears twice in a row, for observer 1 and then 2, the order in which they were
    // added.
    std::vector<std::pair<int, int32_t>> expected;
    for (const int32_t code : posted) {
        expected.emplace_back(1, code);
        expected.emplace_back(2, code);
    }
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(first.overlapped);
    EXPECT_NE(first.thread.load(), xpCurrentThreadId());
    EXPECT_EQ(first.thread.load(), second.thread.load());
}

TEST(BbContentsNotificationTest, ARemovedObserverReceivesNothingMore)
{
    BbTestSignal signal;
    std::vector<std::pair<int, int32_t>> log;
    Recorder first(signal, log, 1);
    Recorder second(signal, log, 2);
    Recorder third(signal, log, 3);
    BbContentsNotificationSender sender;
    sender.addObserver(&first);
    sender.addObserver(&second);
    sender.addObserver(&third);
    // The first removes the second from inside the delivery of code 1.
    first.onNotify = [&](const BbContentsNotificationPtr& n) {
        // The second is removed before its turn for code 1, so that delivery logs only (1, 1) and
        // (3, 1), hence the wait for two entries.
        if (n->code() == 1)
            sender.removeObserver(&second);
    };
    sender.post(note(1));
    ASSERT_TRUE(signal.waitFor([&] { return log.size() == 2; }));
    // From another thread: once removeObserver returned, nothing arrives.
    sender.removeObserver(&third);
    sender.removeObserver(&third); // absent: nothing
    sender.post(note(2));
    ASSERT_TRUE(signal.waitFor([&] { return log.size() == 3; }));
    const std::vector<std::pair<int, int32_t>> expected = {{1, 1}, {3, 1}, {1, 2}};
    EXPECT_EQ(log, expected);
}

TEST(BbContentsNotificationTest, DestroyingTheSenderDropsWhatIsQueued)
{
    BbTestSignal signal;
    std::vector<std::pair<int, int32_t>> log;
    Recorder blocker(signal, log, 1);
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};
    blocker.onNotify = [&](const BbContentsNotificationPtr&) {
        entered = true;
        signal.changed();
        signal.waitFor([&] { return release.load(); });
    };
    auto* sender = new BbContentsNotificationSender();
    sender->addObserver(&blocker);
    for (int32_t i = 1; i < 1000; ++i)
        sender->post(note(i));
    // Code 1 must be under delivery before the sender is deleted, or the destructor could drop the
    // whole queue and leave the log empty.
    ASSERT_TRUE(signal.waitFor([&] { return entered.load(); }));
    // The destructor asks the thread to stop and waits for the delivery
    // under way; once it is released, nothing queued is delivered.
    std::thread destroyer([&] { delete sender; });
    const auto limit = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!sender->isStopping() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    // Releasing before the stop was requested would let the thread go on to code 2.
    release = true;
    signal.changed();
    destroyer.join();
    // Of the 999 posted codes only the one already being delivered arrives.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().second, 1);
}

} // namespace bb_contents_notification_test
