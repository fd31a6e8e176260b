/*
 * Checks how a transaction derives progress, result and completion from its objects, and how the
 * manager numbers, finds and drops transactions. The tests play the worker themselves: they add
 * objects, finish or cancel them, then call removeFinished, which drops completed transactions.
 * The fixture's bus recorder shows which completion codes were posted on the way. Two tests
 * install a message pump to check what a waiting thread runs, and the last one lets four threads
 * finish work at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestBusRecorder.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfDocument.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfTransaction.h"
#include "platform/XpMessagePump.h"

namespace bf_transaction_test {

namespace {

// Work whose failure and whose answer to cancel are chosen by the test.
class TestObject final : public BfTransactionObject {
public:
    // The result is fixed from the start, so an object made with a failure reports it without ever
    // being finished.
    explicit TestObject(XpResult result = XP_OK, XpResult cancelAnswer = XP_OK)
        : m_result(result), m_cancelAnswer(cancelAnswer)
    {
    }

    XpResult cancel() override
    {
        ++cancelCalls;
        // A refusal skips the base class, so the object does not become cancelled; only with XP_OK
        // does the real cancelling happen.
        return m_cancelAnswer != XP_OK ? m_cancelAnswer : BfTransactionObject::cancel();
    }
    XpResult getResult() const override { return m_result; }

    // A plain int is enough, because these tests cancel from their own thread; the worker threads
    // only call finish.
    int cancelCalls = 0;

private:
    const XpResult m_result;
    const XpResult m_cancelAnswer;
};

class BfTransactionTest : public ::testing::Test {
protected:
    // Returns the object with its concrete type, so that the test can finish or cancel it later
    // and read cancelCalls.
    XpSharedPtr<TestObject> add(const XpSharedPtr<BfTransaction>& transaction, XpResult result = XP_OK,
                                XpResult cancelAnswer = XP_OK)
    {
        XpSharedPtr<TestObject> object(new TestObject(result, cancelAnswer));
        EXPECT_EQ(transaction->addObject(object), XP_OK);
        return object;
    }

    // The codes posted since the last call.
    std::vector<int32_t> postedCodes()
    {
        // Flushing empties the recorder, so a test that calls this twice sees in the second list
        // only what came after the first. Each notification must also name the fixture's document
        // and carry no data.
        std::vector<int32_t> codes;
        for (const auto& notification : posted.flush()) {
            EXPECT_EQ(notification->getDocument().get(), document.get());
            EXPECT_FALSE(notification->getData());
            codes.push_back(notification->getCode());
        }
        return codes;
    }

    BfTestApplication application;
    // Built from application, so it has to be declared after it; members are destroyed in reverse
    // order, which ends the recorder first.
    BfTestBusRecorder posted{application};
    XpSharedPtr<BfDocument> document{new BfDocument(1)};
    // Each test gets a new manager, so ids start at 1 again and tests may look transactions up by
    // number.
    BfTransactionManager manager;
};

TEST_F(BfTransactionTest, IdsStartAtOneAndRemovedTransactionsAreGone)
{
    const auto first = manager.createTransaction(document);
    const auto second = manager.createTransaction(document);
    EXPECT_EQ(first->getId(), 1);
    EXPECT_EQ(second->getId(), 2);
    EXPECT_EQ(first->getDocument().get(), document.get());
    EXPECT_EQ(first->getManager(), &manager);
    // Asking for the next id uses it up: 3 is handed out here, which is why the transaction
    // created at the end of this test gets 4. Ids of removed transactions are not given out again.
    EXPECT_EQ(manager.nextId(), 3);
    EXPECT_EQ(manager.findTransaction(2).get(), second.get());

    EXPECT_EQ(manager.removeTransaction(second), XP_OK);
    EXPECT_FALSE(manager.findTransaction(2));
    EXPECT_EQ(manager.removeTransaction(second), XP_OK); // no longer held: nothing happens
    // Removal also accepts a raw pointer; the test's own shared pointer keeps the object alive
    // through the call.
    EXPECT_EQ(manager.removeTransaction(first.get()), XP_OK);
    EXPECT_FALSE(manager.findTransaction(1));
    EXPECT_EQ(manager.createTransaction(document)->getId(), 4);
}

TEST_F(BfTransactionTest, EmptyTransactionIsCompleteAndPostsNothing)
{
    const auto transaction = manager.createTransaction(document);
    transaction->setCompletionCode(bfNotificationConversionFinished);
    // With no objects, both "all finished" and "all cancelled" hold, and progress is 100 rather
    // than a division by zero.
    EXPECT_TRUE(transaction->isFinished());
    EXPECT_TRUE(transaction->isCancelled());
    EXPECT_EQ(transaction->getProgress(), 100);
    EXPECT_EQ(transaction->getResult(), XP_OK);
    // Returns XP_OK although nothing ever finishes here, since there is no work to wait for.
    EXPECT_EQ(transaction->waitForCompletion(xpfixtures::kWaitBudgetSeconds), XP_OK);
    EXPECT_TRUE(transaction->checkCompletion());
    EXPECT_TRUE(postedCodes().empty());
}

TEST_F(BfTransactionTest, ProgressResultAndCancelFollowTheObjects)
{
    const auto transaction = manager.createTransaction(document);
    const auto finished = add(transaction);
    const auto cancelled = add(transaction, 0x8000);
    const auto failing = add(transaction, 0x8103);
    const auto refusing = add(transaction, XP_OK, 0x8203);
    const auto last = add(transaction);
    // An empty pointer is refused and not stored, so the count below stays at 5.
    EXPECT_EQ(transaction->addObject(XpSharedPtr<BfTransactionObject>()), XP_E_FAIL);
    ASSERT_EQ(transaction->objectCount(), 5);
    EXPECT_EQ(transaction->objectAt(1).get(), cancelled.get());
    EXPECT_FALSE(transaction->objectAt(5));
    EXPECT_FALSE(transaction->objectAt(-1));

    EXPECT_EQ(transaction->getProgress(), 0);
    finished->finish(42);
    EXPECT_EQ(finished->getOutput(), 42);
    // One of five objects is done: 100 / 5 = 20. A cancelled object counts as done too, which
    // gives 40 after the next step.
    EXPECT_EQ(transaction->getProgress(), 20);
    EXPECT_EQ(cancelled->cancel(), XP_OK);
    EXPECT_EQ(transaction->getProgress(), 40);
    // A cancelled object's failure does not count.
    EXPECT_EQ(transaction->getResult(), 0x8103);

    // Cancelling stops at the first object that refuses.
    EXPECT_EQ(transaction->cancel(), 0x8203);
    EXPECT_TRUE(failing->isCancelled());
    EXPECT_FALSE(refusing->isCancelled());
    EXPECT_EQ(last->cancelCalls, 0);
    // The 0x8103 seen before no longer counts, because failing is cancelled now; the objects left
    // all report XP_OK.
    EXPECT_EQ(transaction->getResult(), XP_OK);
    EXPECT_FALSE(transaction->isCancelled());
    EXPECT_FALSE(transaction->isFinished());
}

TEST_F(BfTransactionTest, ProgressOfThreeObjectsIsTruncated)
{
    const auto transaction = manager.createTransaction(document);
    const auto a = add(transaction);
    const auto b = add(transaction);
    add(transaction);
    a->finish(0);
    // 100 / 3 is cut to 33, and 200 / 3 to 66 rather than rounded to 67.
    EXPECT_EQ(transaction->getProgress(), 33);
    b->cancel();
    EXPECT_EQ(transaction->getProgress(), 66);
}

TEST_F(BfTransactionTest, CompletionIsPostedOnceWhenTheLastObjectFinishes)
{
    const auto transaction = manager.createTransaction(document);
    transaction->setCompletionCode(bfNotificationConversionFinished);
    const auto a = add(transaction);
    const auto b = add(transaction);
    const auto other = manager.createTransaction(document); // no completion code
    add(other)->finish(0);

    a->finish(0);
    // One object of the first transaction is still open, so it stays. The other one is complete
    // and goes, silently, as it has no completion code.
    manager.removeFinished();
    EXPECT_EQ(manager.findTransaction(transaction->getId()).get(), transaction.get());
    EXPECT_FALSE(manager.findTransaction(other->getId()));
    EXPECT_TRUE(postedCodes().empty());

    b->finish(0);
    manager.removeFinished();
    EXPECT_FALSE(manager.findTransaction(transaction->getId()));
    // Asking again after the removal still answers true but must not post again: the list below
    // holds exactly one code.
    EXPECT_TRUE(transaction->checkCompletion());
    EXPECT_EQ(postedCodes(), std::vector<int32_t>{bfNotificationConversionFinished});
}

TEST_F(BfTransactionTest, TransactionBeingFilledOutlivesAWorkersTidyUp)
{
    // A worker of another transaction tidies up between the making of this
    // one and the adding of its objects: it stays, and posts once its work
    // ends.
    const auto transaction = manager.createTransaction(document);
    transaction->setCompletionCode(bfNotificationConversionFinished);
    const auto other = manager.createTransaction(document);
    add(other)->finish(0);
    // The transaction is still empty here. checkCompletion would call it complete, but
    // removeFinished has to leave it alone, or the objects added later would belong to a
    // transaction the manager no longer knows.
    manager.removeFinished();
    EXPECT_EQ(manager.findTransaction(transaction->getId()).get(), transaction.get());
    EXPECT_FALSE(manager.findTransaction(other->getId()));

    add(transaction)->finish(0);
    manager.removeFinished();
    EXPECT_FALSE(manager.findTransaction(transaction->getId()));
    EXPECT_EQ(postedCodes(), std::vector<int32_t>{bfNotificationConversionFinished});
}

TEST_F(BfTransactionTest, FullyCancelledTransactionIsDroppedWithoutPosting)
{
    // Every object finished and cancelled, and every object cancelled without
    // its worker ever finishing it: both are dropped, neither posts.
    const auto finishedAndCancelled = manager.createTransaction(document);
    finishedAndCancelled->setCompletionCode(bfNotificationConversionFinished);
    for (int i = 0; i < 2; ++i) {
        const auto object = add(finishedAndCancelled);
        // Cancelled first and finished afterwards, as when a worker ends work that was cancelled
        // under it. The late finish must not turn this into a completion worth posting.
        object->cancel();
        object->finish(0);
    }
    const auto abandoned = manager.createTransaction(document);
    // A different code from the one above, so that a wrongly posted notification would show which
    // transaction it came from.
    abandoned->setCompletionCode(bfNotificationSelectedAreaHistogram);
    add(abandoned);
    add(abandoned);
    EXPECT_EQ(abandoned->cancel(), XP_OK);
    EXPECT_TRUE(abandoned->isCancelled());
    // Its work may still be running: a waiter keeps waiting.
    EXPECT_FALSE(abandoned->isFinished());

    manager.removeFinished();
    EXPECT_FALSE(manager.findTransaction(finishedAndCancelled->getId()));
    EXPECT_FALSE(manager.findTransaction(abandoned->getId()));
    EXPECT_TRUE(postedCodes().empty());
}

TEST_F(BfTransactionTest, CancelledObjectsNobodyFinishesDoNotKeepTheTransaction)
{
    const auto transaction = manager.createTransaction(document);
    transaction->setCompletionCode(bfNotificationConversionFinished);
    add(transaction)->finish(0);
    // One object finished and one cancelled make the transaction complete. Since not all of its
    // work was cancelled, the completion is still posted.
    add(transaction)->cancel();
    manager.removeFinished();
    EXPECT_FALSE(manager.findTransaction(transaction->getId()));
    EXPECT_EQ(postedCodes(), std::vector<int32_t>{bfNotificationConversionFinished});
}

TEST_F(BfTransactionTest, WaitPumpsOnceAndTimesOutAfterOneStep)
{
    XpQueuedMessagePump pump;
    xpSetMessagePump(&pump);
    int ran = 0;
    // Two messages are queued so that the count can show how many a single waiting step runs: one,
    // not the whole queue.
    for (int i = 0; i < 2; ++i)
        pump.Post(std::this_thread::get_id(), XP_APP_MESSAGE_FIRST, [&] { ++ran; });

    const auto transaction = manager.createTransaction(document);
    add(transaction);
    const auto start = std::chrono::steady_clock::now();
    // The added object is never finished, so the wait must time out. Even a timeout of 0 takes one
    // full step, at least 100 ms.
    EXPECT_EQ(transaction->waitForCompletion(0), XP_E_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ran, 1);
    EXPECT_GE(waited, std::chrono::milliseconds(100));

    // The second message is still queued and refers to the local ran, so it is dropped. The pump
    // is local as well and must be uninstalled before it goes out of scope.
    pump.DiscardPending();
    xpSetMessagePump(nullptr);
}

TEST_F(BfTransactionTest, WaitRunsTheMessagesOfTheWorkItWaitsFor)
{
    // The work needs the waiting thread: it finishes through a message that
    // only the waiter's pumping runs.
    XpQueuedMessagePump pump;
    xpSetMessagePump(&pump);
    const auto transaction = manager.createTransaction(document);
    const auto object = add(transaction);
    pump.Post(std::this_thread::get_id(), XP_APP_MESSAGE_PROMPT, [&] { object->finish(7); });

    // The posted message runs inside this call and finishes the object with 7, so the wait ends
    // with XP_OK.
    EXPECT_EQ(transaction->waitForCompletion(-1), XP_OK);
    EXPECT_EQ(object->getOutput(), 7);
    xpSetMessagePump(nullptr);
}

TEST_F(BfTransactionTest, WorkersFinishingTogetherPostEachCompletionOnce)
{
    constexpr int kTransactions = 8;
    constexpr int kObjectsEach = 16;
    std::vector<XpSharedPtr<BfTransactionObject>> work;
    // Makes 8 * 16 = 128 objects. The test keeps no pointer to the transactions and later looks
    // them up by their ids, 1 to 8.
    for (int t = 0; t < kTransactions; ++t) {
        const auto transaction = manager.createTransaction(document);
        transaction->setCompletionCode(bfNotificationConversionFinished);
        for (int i = 0; i < kObjectsEach; ++i)
            work.push_back(add(transaction));
    }

    // Workers take objects in turn, finish them and tidy the manager up, as
    // the convert workers do.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            // The atomic increment gives each index to one worker only. Every worker stops at its
            // first index past the end, so next ends at 128 + 4 = 132.
            for (size_t i = next++; i < work.size(); i = next++) {
                work[i]->finish(0);
                manager.removeFinished();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    // The parentheses matter: they make a list of eight equal codes, where braces would make a
    // list of two numbers. A lost or doubled completion changes the length.
    EXPECT_EQ(postedCodes(), std::vector<int32_t>(kTransactions, bfNotificationConversionFinished));
    for (int id = 1; id <= kTransactions; ++id)
        EXPECT_FALSE(manager.findTransaction(id)) << id;
}

} // namespace

} // namespace bf_transaction_test
