#pragma once
// BfConvertManager: runs the conversion work of every open document on a
// pool of workers, one per processor.
//
// The document controller turns each change of development, zoom or
// selection into tile tasks (BfConvertTask) grouped in a transaction and
// hands them over with addTransaction; the manager keeps them in one queue,
// highest priority first (tasks of equal priority in the order they came),
// and every idle worker takes the front. To withdraw a conversion the
// controller cancels its transaction, raises its tasks to priority
// 1,000,000 and calls reorderQueue: the workers then drain them first,
// without running them.
//
// For each task that ran to the end with 0 a worker posts 20024 (internal,
// asynchronous, not propagated; the task is the data) for the task's
// document. A task that failed is finished with its code as output value
// and is reported by its transaction's getResult; a task that was cancelled,
// before or while it ran, is finished without a notification. After each
// task the worker lets the application's transaction manager drop the
// transactions that completed, which posts their completion notifications.
//
// A conversion that must follow another (the current image of a comparison
// is rendered only once the other image's conversion has finished) is handed
// over with addTransactionAfter: its tasks wait outside the queue and are
// queued once the awaited transaction has finished, so that no worker ever
// waits for work it would have to run itself.
//
// The manager is the application's thread group for image work: its workers
// run one priority step below normal and give way to other threads between
// two tasks while no image window is active. The application registers it
// with its BfPriorityThreadGroupManager.
//
// Threads: addTask, addTransaction, addTransactionAfter and reorderQueue may
// be called from any thread; the queue lock is held only while the queue
// changes, never while a task runs. The destructor must not run on a
// worker: it lets the running tasks end, joins the workers and drops the
// tasks still queued without running or finishing them.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "base/XpWaitable.h"
#include "framework/BfPriorityThreadGroup.h"
#include "framework/convert/BfConvertTaskComposite.h"

class BfConvertTask;
class BfTransaction;
class BfTransactionManager;
class XpThread;

class BfConvertManager final : public BfPriorityThreadGroup {
public:
    // Starts one worker per processor. Finished transactions are dropped
    // through the application's transaction manager.
    BfConvertManager();
    // Starts the given number of workers (at least one); transactions are
    // dropped through the given manager, or the application's when null.
    BfConvertManager(int32_t workerCount, BfTransactionManager* transactions);
    ~BfConvertManager() override;

    // The key of the image windows, whose activation raises the workers.
    const void* getGroupKey() const override { return groupKey(); }
    static const void* groupKey();

    // Queues a task by its priority; 0, or 0x8000 for an empty task.
    XpResult addTask(const XpSharedPtr<BfConvertTask>& task);
    // Queues every object of the transaction in its order; stops at the
    // first that cannot be queued (0x8000 for an object that is not a
    // convert task) and answers its code; 0 for an empty transaction.
    XpResult addTransaction(const XpSharedPtr<BfTransaction>& transaction);
    // As addTransaction, once awaited has finished (at once when it is
    // empty or finished already). A transaction cancelled while it waits is
    // queued by the next reorderQueue, so that its tasks are drained.
    XpResult addTransactionAfter(const XpSharedPtr<BfTransaction>& transaction,
                                 const XpSharedPtr<BfTransaction>& awaited);
    // Orders the queue again by the tasks' current priorities (equal
    // priorities keep their order); callers change the priorities first.
    void reorderQueue();

    // The workers that run (fewer than asked when a thread could not start).
    int32_t workerCount() const { return static_cast<int32_t>(threadCount()); }
    // Tasks waiting in the queue, and transactions waiting for another.
    int32_t queuedTaskCount() const;
    // The queued tasks as they stand, the next to run first.
    std::vector<XpSharedPtr<BfTransactionObject>> queuedTasks() const;
    int32_t deferredTransactionCount() const;
    // Set once the destructor began; workers take no further task.
    bool isStopping() const { return m_stop.load(std::memory_order_acquire); }
    // While held, the workers start no task: tasks queue as usual and run
    // once released (the tasks already running end first). The destructor
    // releases.
    void setHeld(bool held);

private:
    static uint32_t workerEntry(void* manager);
    uint32_t workerMain();
    void runTask(const XpSharedPtr<BfConvertTask>& task);
    // Queues the waiting transactions whose turn has come (or every one
    // that was cancelled, with cancelled).
    void releaseDeferred(bool cancelled);
    void startWorkers(int32_t count);

    BfTransactionManager* const m_transactions;
    std::vector<XpThread*> m_workers; // creation order; null when not started
    std::atomic<bool> m_stop{false};
    std::mutex m_holdLock;                 // guards m_held only
    std::condition_variable m_holdChanged;
    bool m_held = false;
    BfTaskQueue m_queue;
    mutable XpCriticalSection m_queueLock; // guards m_queue only
    XpSemaphore m_taskSemaphore{0};        // one unit per queued task, plus the stop releases
    mutable std::mutex m_deferredLock;     // guards m_deferred only
    std::vector<std::pair<XpSharedPtr<BfTransaction>, XpSharedPtr<BfTransaction>>> m_deferred;
};
