/*
 * Runs commands through a real BbCommandScheduler and checks how its worker wakes, drains the
 * queue, stops and gives way. Commands execute on the worker's thread, so the tests wait with
 * eventually for counts and states to be reached before making exact checks. Counters, the
 * accessor and the group manager are declared before the scheduler, so they outlive what refers to
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "BbFakeRecordOperations.h"
#include "BbTestWait.h"
#include "base/XpThread.h"
#include "tessaro_browser/BbCommandScheduler.h"

namespace bb_command_executor_test {

using namespace tessaro_browser;
using bbtest::eventually;

namespace {

// Counts its runs; optionally holds the worker until released.
class Counting : public BbCommand {
public:
    Counting(std::atomic<int>& runs, int32_t priority = 3) : BbCommand(0x103, priority, true), m_runs(runs) {}
    XpResult execute() override
    {
        ++m_runs;
        return XP_OK;
    }

private:
    // Refers to the test's counter, which must therefore outlive each command still queued.
    std::atomic<int>& m_runs;
};

XpResult refuse(XpThread*)
{
    return 0x8207;
}

} // namespace

TEST(BbCommandExecutorTest, OneCommandWakesASleepingWorkerOnce)
{
    bbtest::BbFakeRecordOperations accessor;
    BbCommandScheduler scheduler;
    BbCommandExecutor& executor = scheduler.executor();
    EXPECT_TRUE(executor.isIdle());
    const XpSharedPtr<BbContents> record(new BbContentsItem(u"x.jpg", XpSharedPtr<BbContents>()));
    ASSERT_EQ(scheduler.schedule(BbCommandPtr(new BbCommandReadThumbnail(record, &accessor)), true), XP_OK);
    // The worker has to be back asleep first: only then are the counters and the recorded call
    // settled.
    ASSERT_TRUE(eventually([&] { return executor.sleepCount() == 1; }));
    EXPECT_EQ(executor.wakeCount(), 1u);
    EXPECT_TRUE(executor.isIdle());
    EXPECT_TRUE(scheduler.queue().isEmpty());
    ASSERT_EQ(accessor.calls().size(), 1u);
    EXPECT_EQ(accessor.calls()[0], bbtest::BbFakeRecordOperations::Call("thumbnail", record.get()));
}

TEST(BbCommandExecutorTest, NoCommandIsLostUnderConcurrentScheduling)
{
    std::atomic<int> runs{0};
    BbCommandScheduler scheduler;
    constexpr int kPerThread = 25000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i)
                scheduler.schedule(BbCommandPtr(new Counting(runs)), false);
        });
    // Once the four threads have joined, 4 * 25000 = 100000 commands have been handed over and the
    // count can only rise to that.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(eventually([&] { return runs.load() == 4 * kPerThread; })) << runs.load();
    // The last count rises inside execute, before the worker is done with that command, so
    // idleness needs its own wait.
    EXPECT_TRUE(eventually([&] { return scheduler.executor().isIdle(); }));
}

TEST(BbCommandExecutorTest, HeldCommandsAndStopping)
{
    std::atomic<int> runs{0};
    auto* scheduler = new BbCommandScheduler();
    scheduler->lockCommands();
    scheduler->schedule(BbCommandPtr(new Counting(runs)), true);
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_EQ(runs.load(), 0);
    scheduler->unlockCommands();
    ASSERT_TRUE(eventually([&] { return runs.load() == 1; }));

    // Stopping during a long command waits for it; what is queued stays
    // unexecuted and is released with the scheduler.
    bbtest::BbHeldWorker held;
    scheduler->schedule(held.command(), true);
    ASSERT_TRUE(held.waitUntilHeld());
    BbCommandPtr queued(new Counting(runs, 1));
    XpWeakPtr<BbCommand> watch(queued);
    scheduler->schedule(queued, true);
    // Drops the test's own reference, so watch shows whether the scheduler still holds the
    // command.
    queued.reset();
    std::atomic<bool> stopped{false};
    // stopExecutor blocks until the held command returns, so calling it on this thread would never
    // reach held.release.
    std::thread stopper([&] {
        scheduler->stopExecutor();
        stopped = true;
    });
    // Releasing before the stop has begun could let the worker take the queued command, and runs
    // would become 2.
    ASSERT_TRUE(eventually([&] { return scheduler->executor().isStopping(); }));
    EXPECT_FALSE(stopped.load());
    held.release();
    stopper.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(watch.expired());
    delete scheduler;
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(runs.load(), 1);
}

TEST(BbCommandExecutorTest, TheWorkerGivesWayWhileAnotherWindowIsActive)
{
    // Outlives the inner block, so the groups can be switched once more after the scheduler is
    // gone.
    BfPriorityThreadGroupManager groups;
    std::atomic<int> runs{0};
    {
        // The lowering is refused, as to an unprivileged process: the worker
        // runs all the same.
        BbCommandScheduler scheduler(&groups, &refuse);
        BbCommandExecutor& executor = scheduler.executor();
        EXPECT_EQ(executor.getGroupKey(), bbBrowserThreadGroupKey());
        // Only its address matters: it serves as a group key different from the browser's.
        static const char otherKey = 0;
        groups.activateGroupsOf(&otherKey);
        EXPECT_FALSE(executor.isActive()); // registered with the manager
        for (int i = 0; i < 10; ++i)
            scheduler.schedule(BbCommandPtr(new Counting(runs)), false);
        ASSERT_TRUE(eventually([&] { return runs.load() == 10; }));
        ASSERT_TRUE(eventually([&] { return executor.yieldCount() >= 10; }));

        groups.activateGroupsOf(bbBrowserThreadGroupKey());
        EXPECT_TRUE(executor.isActive());
        // A yield still to come from the first ten commands would spoil the count taken next.
        ASSERT_TRUE(eventually([&] { return executor.isIdle(); }));
        const uint32_t yields = executor.yieldCount();
        for (int i = 0; i < 10; ++i)
            scheduler.schedule(BbCommandPtr(new Counting(runs)), false);
        ASSERT_TRUE(eventually([&] { return runs.load() == 20; }));
        EXPECT_EQ(executor.yieldCount(), yields);
    }
    // Unregistered: switching the groups no longer reaches the executor
    // (AddressSanitizer would see a freed group).
    groups.activateGroupsOf(bbBrowserThreadGroupKey());
}

} // namespace bb_command_executor_test
