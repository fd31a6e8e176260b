#include "framework/BfConvertManager.h"

#include <alloca.h>

#include <algorithm>

#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "framework/BfConvertTask.h"
#include "framework/BfNotification.h"
#include "framework/BfTransaction.h"

namespace {

// Numbers the workers of every manager as they start; never reset.
std::atomic<int32_t> g_workerCounter{0};

// Each worker runs its stack this much deeper than the previous one, so
// that the hot frames of the workers do not share cache sets.
constexpr size_t kStackStagger = 4096;

// The object whose address names the image windows' workers.
const char g_groupKey = 0;

BfTransactionManager* applicationTransactions()
{
    BfApplication* application = bfApplication();
    return application ? application->getTransactionManager() : nullptr;
}

} // namespace

BfConvertManager::BfConvertManager() : BfConvertManager(xpGetProcessorCount(), nullptr) {}

BfConvertManager::BfConvertManager(int32_t workerCount, BfTransactionManager* transactions)
    : m_transactions(transactions)
{
    startWorkers(std::max(workerCount, 1));
}

void BfConvertManager::startWorkers(int32_t count)
{
    m_workers.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Image work gives way to the user-interface thread.
        XpThread* worker = XpThread::Create(&BfConvertManager::workerEntry, this, XpThread::CurrentPriority() - 1);
        m_workers.push_back(worker);
        if (worker) {
            addThread(worker);
        }
    }
    // With no worker at all the group keeps priority 0; nothing runs.
    if (threadCount() > 0)
        setGroupPriority(threadAt(0)->GetPriority());
}

BfConvertManager::~BfConvertManager()
{
    clearThreads();
    m_stop.store(true, std::memory_order_release);
    setHeld(false);
    for (size_t i = 0; i < m_workers.size(); ++i)
        m_taskSemaphore.Unlock();
    for (XpThread*& worker : m_workers) {
        if (worker)
            XpThread::Join(worker);
        worker = nullptr;
    }
    // The queued tasks and waiting transactions go with the members,
    // neither run nor finished.
}

void BfConvertManager::setHeld(bool held)
{
    {
        std::lock_guard<std::mutex> guard(m_holdLock);
        m_held = held;
    }
    m_holdChanged.notify_all();
}

const void* BfConvertManager::groupKey()
{
    return &g_groupKey;
}

XpResult BfConvertManager::addTask(const XpSharedPtr<BfConvertTask>& task)
{
    if (!task)
        return XP_E_FAIL;
    {
        XpSingleLock guard(&m_queueLock);
        insertByPriority(m_queue, task);
    }
    m_taskSemaphore.Unlock();
    return XP_OK;
}

XpResult BfConvertManager::addTransaction(const XpSharedPtr<BfTransaction>& transaction)
{
    if (!transaction)
        return XP_E_FAIL;
    XpResult result = XP_OK;
    const int32_t count = transaction->objectCount();
    for (int32_t i = 0; i < count && result == XP_OK; ++i)
        result = addTask(xpDynamicPointerCast<BfConvertTask>(transaction->objectAt(i)));
    return result;
}

XpResult BfConvertManager::addTransactionAfter(const XpSharedPtr<BfTransaction>& transaction,
                                               const XpSharedPtr<BfTransaction>& awaited)
{
    if (!transaction)
        return XP_E_FAIL;
    {
        // Tested under the lock that releaseDeferred takes after each task,
        // so that an awaited transaction finishing now cannot be missed.
        std::lock_guard<std::mutex> guard(m_deferredLock);
        if (awaited && !awaited->isFinished()) {
            m_deferred.emplace_back(transaction, awaited);
            return XP_OK;
        }
    }
    return addTransaction(transaction);
}

void BfConvertManager::reorderQueue()
{
    {
        XpSingleLock guard(&m_queueLock);
        resortByPriority(m_queue);
    }
    // A waiting transaction that was withdrawn is drained like the others.
    releaseDeferred(true);
}

int32_t BfConvertManager::queuedTaskCount() const
{
    XpSingleLock guard(&m_queueLock);
    return static_cast<int32_t>(m_queue.size());
}

std::vector<XpSharedPtr<BfTransactionObject>> BfConvertManager::queuedTasks() const
{
    XpSingleLock guard(&m_queueLock);
    return std::vector<XpSharedPtr<BfTransactionObject>>(m_queue.begin(), m_queue.end());
}

int32_t BfConvertManager::deferredTransactionCount() const
{
    std::lock_guard<std::mutex> guard(m_deferredLock);
    return static_cast<int32_t>(m_deferred.size());
}

void BfConvertManager::releaseDeferred(bool cancelled)
{
    std::vector<XpSharedPtr<BfTransaction>> ready;
    {
        std::lock_guard<std::mutex> guard(m_deferredLock);
        for (auto it = m_deferred.begin(); it != m_deferred.end();) {
            if (it->second->isFinished() || (cancelled && it->first->isCancelled())) {
                ready.push_back(it->first);
                it = m_deferred.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const XpSharedPtr<BfTransaction>& transaction : ready)
        addTransaction(transaction);
}

uint32_t BfConvertManager::workerEntry(void* manager)
{
    return static_cast<BfConvertManager*>(manager)->workerMain();
}

uint32_t BfConvertManager::workerMain()
{
    // The stagger repeats every processor count, so that the workers of
    // managers made one after the other do not run ever deeper stacks.
    const int32_t index = g_workerCounter.fetch_add(1, std::memory_order_relaxed);
    const size_t stagger = static_cast<size_t>(index % xpGetProcessorCount()) * kStackStagger;
    void* block = stagger ? alloca(stagger) : nullptr;
    asm volatile("" : : "r"(block) : "memory");
    // The system offers no ideal-processor hint that is not a hard
    // affinity; the scheduler places the workers.

    for (;;) {
        m_taskSemaphore.Lock();
        {
            std::unique_lock<std::mutex> hold(m_holdLock);
            m_holdChanged.wait(hold, [this] { return !m_held || m_stop.load(std::memory_order_acquire); });
        }
        if (m_stop.load(std::memory_order_acquire))
            return 0;
        // While no image window is active, other work goes first.
        yieldIfInactive();
        XpSharedPtr<BfTransactionObject> front;
        {
            XpSingleLock guard(&m_queueLock);
            if (m_queue.empty())
                continue;
            front = m_queue.front();
            m_queue.pop_front();
        }
        runTask(xpStaticPointerCast<BfConvertTask>(front));
    }
}

void BfConvertManager::runTask(const XpSharedPtr<BfConvertTask>& task)
{
    XpResult result = XP_OK;
    if (!task->isCancelled()) {
        result = task->run();
        // A task cancelled while it ran may have answered 0 without
        // converting: it is not reported as converted.
        if (result == XP_OK && !task->isCancelled()) {
            bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
                task->document(), bfNotificationTaskConverted, task, false, false)));
        }
    }
    task->finish(result);
    if (BfTransactionManager* transactions = m_transactions ? m_transactions : applicationTransactions())
        transactions->removeFinished();
    releaseDeferred(false);
}
