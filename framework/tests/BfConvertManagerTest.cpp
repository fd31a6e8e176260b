/*
 * Runs conversion tasks through real worker threads and checks their order, their outcome and what
 * is posted about them. The fixture builds tasks whose converters write their ids to a shared
 * journal, so the journal shows what ran and in which order. Most order checks use a single worker
 * held at the journal's gate: the test fills the queue while nothing can be taken from it, then
 * opens the gate. Workers finish on their own threads, so results are polled for before the
 * journal, the outputs and the posted notifications are compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestWait.h"
#include "BfTestBusRecorder.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfConvertManager.h"
#include "framework/BfConvertTask.h"
#include "framework/BfConverter.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfTransaction.h"

namespace bf_convert_manager_test {

namespace {

// What the converters of a test did, in order; a gate holds a converter
// until the test opens it.
struct Journal {
    // Guards the fields below, which worker threads and the test thread both use.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32_t> runs;
    int32_t waiting = 0;
    // Starts open, so a gated converter is held only if close() came before it.
    bool open = true;

    void record(int32_t id)
    {
        std::lock_guard<std::mutex> guard(lock);
        runs.push_back(id);
        changed.notify_all();
    }
    // Called by a gated converter: waits until the gate opens.
    void pass()
    {
        std::unique_lock<std::mutex> guard(lock);
        // Raised under the lock before waiting, so awaitWaiter() also sees a converter that
        // arrived before it was called. Both sides wait on the same condition variable, which is
        // why notify_all is used.
        ++waiting;
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
        --waiting;
    }
    void close()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = false;
    }
    void openGate()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    // Waits (at most the tests' wait budget) until a converter waits at the
    // gate.
    void awaitWaiter()
    {
        std::unique_lock<std::mutex> guard(lock);
        // Running out of time fails the test here instead of hanging it.
        EXPECT_TRUE(changed.wait_for(guard, xpfixtures::kWaitBudget, [this] { return waiting > 0; }));
    }
    std::vector<int32_t> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return runs;
    }
};

// Ignores the document and the tiles it is given, so tasks can be built with null tiles.
class JournalConverter final : public BfConverter {
public:
    JournalConverter(Journal& journal, int32_t id, bool gated, XpResult result)
        : m_journal(journal), m_id(id), m_gated(gated), m_result(result)
    {
    }
    XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile>, XpSharedPtr<BfTile>) override
    {
        if (m_gated)
            m_journal.pass();
        // Recorded after the gate, so a held converter's id appears only once the gate has opened.
        // A converter that returns a failure is recorded too.
        m_journal.record(m_id);
        return m_result;
    }

private:
    // Refers to the fixture's journal, so no converter may still run when the fixture is
    // destroyed. The managers are local to the test bodies and go first.
    Journal& m_journal;
    const int32_t m_id;
    const bool m_gated;
    const XpResult m_result;
};

class BfConvertManagerTest : public ::testing::Test {
protected:
    XpSharedPtr<BfConvertTask> task(int32_t id, int32_t priority, bool gated = false, XpResult result = XP_OK)
    {
        XpSharedPtr<BfConvertTask> made(new BfConvertTask(
            document, XpSharedPtr<BfConverter>(new JournalConverter(journal, id, gated, result)),
            XpSharedPtr<BfTile>(), XpSharedPtr<BfTile>()));
        made->setPriority(priority);
        return made;
    }

    XpSharedPtr<BfTransaction> transaction(std::vector<XpSharedPtr<BfConvertTask>> tasks, int32_t completion = -1)
    {
        XpSharedPtr<BfTransaction> made = transactions.createTransaction(document);
        made->setCompletionCode(completion);
        for (const XpSharedPtr<BfConvertTask>& t : tasks)
            EXPECT_EQ(made->addObject(t), XP_OK);
        return made;
    }

    // Occupies the only worker until journal.openGate().
    XpSharedPtr<BfConvertTask> occupy(BfConvertManager& manager)
    {
        // Closed before the task is queued; otherwise the worker could run straight through and
        // awaitWaiter() would time out.
        journal.close();
        XpSharedPtr<BfConvertTask> blocker = task(0, 0, true);
        EXPECT_EQ(manager.addTask(blocker), XP_OK);
        // On return the worker is inside the blocker's converter. The blocker no longer counts as
        // queued, and tasks added later cannot overtake it despite its priority of 0.
        journal.awaitWaiter();
        return blocker;
    }

    // The tasks reported as converted since the last call.
    std::vector<BfObject*> converted()
    {
        std::vector<BfObject*> tasks;
        // The flush takes notifications of other codes as well, so a test that also counts
        // completions has to read the flushed list itself.
        for (const XpSharedPtr<BfNotification>& n : posted.flush()) {
            if (n->getCode() == bfNotificationTaskConverted) {
                EXPECT_EQ(n->getDocument(), document);
                EXPECT_FALSE(n->isPropagating());
                tasks.push_back(n->getData().get());
            }
        }
        return tasks;
    }

    // The recorder is built from the application and therefore has to be declared after it.
    BfTestApplication application;
    BfTestBusRecorder posted{application};
    BfTransactionManager transactions;
    Journal journal;
    XpSharedPtr<BfDocument> document{new BfDocument(BfDocument::kKindRaw)};
};

TEST_F(BfConvertManagerTest, OneWorkerPerProcessorInTheImageWindowsGroup)
{
    BfConvertManager perProcessor;
    EXPECT_EQ(perProcessor.workerCount(), xpGetProcessorCount());
    EXPECT_EQ(perProcessor.getGroupKey(), BfConvertManager::groupKey());
    BfConvertManager single(1, &transactions);
    EXPECT_EQ(single.workerCount(), 1);
    EXPECT_EQ(single.threadAt(0)->GetPriority(), single.getGroupPriority());
    // A group that gives way still runs its work.
    single.setActive(false);
    const XpSharedPtr<BfTransaction> work = transaction({task(1, 1)});
    EXPECT_EQ(single.addTransaction(work), XP_OK);
    EXPECT_TRUE(bfEventually([&] { return work->isFinished(); }));
}

TEST_F(BfConvertManagerTest, HigherPrioritiesRunFirstAndEqualOnesInOrder)
{
    BfConvertManager manager(1, &transactions);
    occupy(manager);
    // Tasks 2 and 4 have priority 9 and run first, in the order added; 1 and 3 follow with
    // priority 5. With the blocker in front the journal reads 0, 2, 4, 1, 3.
    const XpSharedPtr<BfTransaction> work =
        transaction({task(1, 5), task(2, 9), task(3, 5), task(4, 9)}, bfNotificationConversionFinished);
    EXPECT_EQ(manager.addTransaction(work), XP_OK);
    EXPECT_EQ(manager.queuedTaskCount(), 4);
    journal.openGate();
    ASSERT_TRUE(bfEventually([&] { return work->isFinished(); }));
    EXPECT_EQ(journal.snapshot(), (std::vector<int32_t>{0, 2, 4, 1, 3}));
    EXPECT_EQ(work->getResult(), XP_OK);
    ASSERT_TRUE(bfEventually([&] { return !transactions.findTransaction(work->getId()); }));
    // Every task was reported, and the transaction's completion once.
    const std::vector<XpSharedPtr<BfNotification>> seen = posted.flush();
    int32_t tasks = 0;
    int32_t completions = 0;
    for (const XpSharedPtr<BfNotification>& n : seen) {
        tasks += n->getCode() == bfNotificationTaskConverted;
        completions += n->getCode() == bfNotificationConversionFinished;
    }
    // The four tasks of the transaction and the blocker, which was added without one.
    EXPECT_EQ(tasks, 5);
    EXPECT_EQ(completions, 1);

    EXPECT_EQ(manager.addTransaction(transaction({})), XP_OK);
    EXPECT_EQ(manager.queuedTaskCount(), 0);
}

TEST_F(BfConvertManagerTest, WithdrawnTasksAreDrainedFirstWithoutRunning)
{
    BfConvertManager manager(1, &transactions);
    occupy(manager);
    const XpSharedPtr<BfConvertTask> kept = task(1, 5);
    const XpSharedPtr<BfTransaction> withdrawn = transaction({task(2, 9), task(3, 5)});
    EXPECT_EQ(manager.addTask(kept), XP_OK);
    EXPECT_EQ(manager.addTransaction(withdrawn), XP_OK);
    EXPECT_EQ(withdrawn->cancel(), XP_OK);
    // Task 3 shares priority 5 with the kept task and was added after it. Raising both withdrawn
    // tasks puts them ahead, so once the kept task has finished they must have been drained as
    // well.
    for (int32_t i = 0; i < withdrawn->objectCount(); ++i)
        withdrawn->objectAt(i)->setPriority(1000000);
    manager.reorderQueue();
    journal.openGate();
    ASSERT_TRUE(bfEventually([&] { return kept->isFinished(); }));
    EXPECT_EQ(journal.snapshot(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(withdrawn->isFinished());
    for (int32_t i = 0; i < withdrawn->objectCount(); ++i)
        EXPECT_EQ(withdrawn->objectAt(i)->getOutput(), 0);
    const std::vector<BfObject*> reported = converted();
    // The blocker and the kept task; the withdrawn ones finish without being reported.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], kept.get());
}

TEST_F(BfConvertManagerTest, ATaskCancelledWhileItRunsIsNotReportedAsConverted)
{
    BfConvertManager manager(1, &transactions);
    const XpSharedPtr<BfConvertTask> blocker = occupy(manager);
    // The converter is already at the gate. It still runs to its end and returns XP_OK, yet no
    // conversion is reported.
    EXPECT_EQ(blocker->cancel(), XP_OK);
    journal.openGate();
    ASSERT_TRUE(bfEventually([&] { return blocker->isFinished(); }));
    EXPECT_TRUE(converted().empty());
}

TEST_F(BfConvertManagerTest, AFailedTaskIsKeptByItsTransaction)
{
    // With two workers the tasks may run in either order, so the journal is not compared.
    BfConvertManager manager(2, &transactions);
    const XpSharedPtr<BfConvertTask> gone = task(1, 5, false, XP_E_MISSING_OBJECT);
    const XpSharedPtr<BfConvertTask> fine = task(2, 5);
    const XpSharedPtr<BfTransaction> work = transaction({gone, fine}, bfNotificationConversionFinished);
    EXPECT_EQ(manager.addTransaction(work), XP_OK);
    ASSERT_TRUE(bfEventually([&] { return work->isFinished(); }));
    EXPECT_EQ(gone->getOutput(), XP_E_MISSING_OBJECT);
    // One failing task decides the transaction's result, although the other succeeded.
    EXPECT_EQ(work->getResult(), XP_E_MISSING_OBJECT);
    ASSERT_TRUE(bfEventually([&] { return !transactions.findTransaction(work->getId()); }));
    EXPECT_EQ(converted(), (std::vector<BfObject*>{fine.get()}));
}

TEST_F(BfConvertManagerTest, AFollowingConversionIsQueuedOnlyOnceTheAwaitedOneFinished)
{
    BfConvertManager manager(1, &transactions);
    occupy(manager);
    const XpSharedPtr<BfTransaction> awaited = transaction({task(1, 5)});
    const XpSharedPtr<BfTransaction> following = transaction({task(2, 9)});
    EXPECT_EQ(manager.addTransaction(awaited), XP_OK);
    EXPECT_EQ(manager.addTransactionAfter(following, awaited), XP_OK);
    // Not queued: the higher priority would otherwise run before the
    // awaited work.
    EXPECT_EQ(manager.queuedTaskCount(), 1);
    EXPECT_EQ(manager.deferredTransactionCount(), 1);
    journal.openGate();
    ASSERT_TRUE(bfEventually([&] { return following->isFinished(); }));
    EXPECT_EQ(journal.snapshot(), (std::vector<int32_t>{0, 1, 2}));

    // Nothing to wait for: queued at once.
    const XpSharedPtr<BfTransaction> direct = transaction({task(3, 1)});
    EXPECT_EQ(manager.addTransactionAfter(direct, awaited), XP_OK);
    ASSERT_TRUE(bfEventually([&] { return direct->isFinished(); }));

    // Withdrawn while it waits: drained without running.
    occupy(manager);
    const XpSharedPtr<BfTransaction> stuck = transaction({task(4, 1, true)});
    const XpSharedPtr<BfTransaction> withdrawn = transaction({task(5, 1)});
    EXPECT_EQ(manager.addTransaction(stuck), XP_OK);
    EXPECT_EQ(manager.addTransactionAfter(withdrawn, stuck), XP_OK);
    withdrawn->cancel();
    // Takes the cancelled transaction out of the deferred ones while the one it waits for is still
    // unfinished.
    manager.reorderQueue();
    EXPECT_EQ(manager.deferredTransactionCount(), 0);
    journal.openGate();
    ASSERT_TRUE(bfEventually([&] { return withdrawn->isFinished() && stuck->isFinished(); }));
    // Task 5 is absent: it finished without its converter being called.
    EXPECT_EQ(journal.snapshot(), (std::vector<int32_t>{0, 1, 2, 3, 0, 4}));
}

TEST_F(BfConvertManagerTest, DestroyingTheManagerLetsTheRunningTaskEndAndDropsTheQueue)
{
    auto manager = std::make_unique<BfConvertManager>(1, &transactions);
    const XpSharedPtr<BfConvertTask> blocker = occupy(*manager);
    const XpSharedPtr<BfConvertTask> queued = task(1, 5);
    EXPECT_EQ(manager->addTask(queued), XP_OK);
    // The thread needs its own pointer, because reset() clears the unique_ptr before it destroys
    // the manager.
    BfConvertManager* raw = manager.get();
    std::thread opener([&] {
        // Destruction waits for the running task, so another thread must open the gate. Opening it
        // only after stopping has begun keeps the worker from taking the queued task.
        EXPECT_TRUE(bfEventually([raw] { return raw->isStopping(); }));
        journal.openGate();
    });
    manager.reset();
    opener.join();
    EXPECT_TRUE(blocker->isFinished());
    EXPECT_FALSE(queued->isFinished());
    EXPECT_EQ(journal.snapshot(), (std::vector<int32_t>{0}));
}

} // namespace

} // namespace bf_convert_manager_test
