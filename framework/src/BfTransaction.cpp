/*
 * Groups pieces of work into transactions and tells when they end. Objects are finished or
 * cancelled through atomic flags, a transaction judges its objects together under its own lock,
 * and the manager keeps the list of transactions. removeFinished is the polling step: through
 * checkCompletion it has the completion notification posted, and then it drops the completed
 * transactions. Where both locks are needed, the manager's is taken before the transaction's.
 */
#include "framework/BfTransaction.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/XpThread.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfNotificationManager.h"

namespace {

// A plain function, as allObjects takes a function pointer; the next two serve the same way.
bool isObjectFinished(const BfTransactionObject& object)
{
    return object.isFinished();
}

bool isObjectCancelled(const BfTransactionObject& object)
{
    return object.isCancelled();
}

// Finished, or cancelled: either way nothing more will come of it.
bool isObjectDone(const BfTransactionObject& object)
{
    return object.isCancelled() || object.isFinished();
}

constexpr uint32_t kPollMilliseconds = 100;

} // namespace

// --- BfTransactionObject ----------------------------------------------------

BfTransactionObject::~BfTransactionObject() = default;

XpResult BfTransactionObject::cancel()
{
    // This only raises a flag that the worker has to look at. finish may still follow, so an
    // object can be both cancelled and finished.
    m_cancelled.store(true, std::memory_order_release);
    return XP_OK;
}

bool BfTransactionObject::isCancelled() const
{
    return m_cancelled.load(std::memory_order_acquire);
}

XpResult BfTransactionObject::getResult() const
{
    return XP_OK;
}

bool BfTransactionObject::isFinished() const
{
    return m_finished.load(std::memory_order_acquire);
}

void BfTransactionObject::finish(intptr_t output)
{
    // The output is in place before anyone can see the object finished.
    m_output.store(output, std::memory_order_release);
    // Pairs with the acquire load in isFinished: a thread that sees true there also sees the
    // output.
    m_finished.store(true, std::memory_order_release);
}

// --- BfTransaction ----------------------------------------------------------

BfTransaction::BfTransaction(BfTransactionManager* manager, XpSharedPtr<BfDocument> document, int32_t id)
    : m_manager(manager), m_id(id), m_document(std::move(document))
{
}

BfTransaction::~BfTransaction() = default;

void BfTransaction::setCompletionCode(int32_t code)
{
    XpSingleLock guard(&m_lock);
    // With -1 nothing is posted. The code has to be set before removeFinished finds the work done,
    // because the transaction is then dropped.
    m_completionCode = code;
}

XpResult BfTransaction::addObject(const XpSharedPtr<BfTransactionObject>& object)
{
    if (!object)
        return XP_E_FAIL;
    XpSingleLock guard(&m_lock);
    m_objects.push_back(object);
    return XP_OK;
}

int32_t BfTransaction::objectCount() const
{
    XpSingleLock guard(&m_lock);
    return static_cast<int32_t>(m_objects.size());
}

XpSharedPtr<BfTransactionObject> BfTransaction::objectAt(int32_t index) const
{
    XpSingleLock guard(&m_lock);
    // A negative index compares as a huge unsigned one.
    if (static_cast<uint32_t>(index) >= m_objects.size())
        return XpSharedPtr<BfTransactionObject>();
    return m_objects[static_cast<size_t>(index)];
}

bool BfTransaction::allObjects(bool (*test)(const BfTransactionObject&)) const
{
    // Needs m_lock held. An empty list passes every test, so a transaction without objects counts
    // as finished and as cancelled at once.
    return std::all_of(m_objects.begin(), m_objects.end(),
                       [test](const XpSharedPtr<BfTransactionObject>& object) { return test(*object); });
}

bool BfTransaction::isCancelled() const
{
    XpSingleLock guard(&m_lock);
    // True only when every object is cancelled; one cancelled object among three is not enough.
    return allObjects(isObjectCancelled);
}

bool BfTransaction::isFinished() const
{
    XpSingleLock guard(&m_lock);
    return allObjects(isObjectFinished);
}

XpResult BfTransaction::cancel()
{
    XpSingleLock guard(&m_lock);
    for (const XpSharedPtr<BfTransactionObject>& object : m_objects) {
        const XpResult result = object->cancel();
        // The first failure ends the loop, and the objects after it are not asked to cancel.
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

XpResult BfTransaction::getResult() const
{
    XpSingleLock guard(&m_lock);
    for (const XpSharedPtr<BfTransactionObject>& object : m_objects) {
        // A cancelled object's result says nothing about the rest, so it is passed over; the first
        // failure among the others is returned.
        if (object->isCancelled())
            continue;
        const XpResult result = object->getResult();
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

int32_t BfTransaction::getProgress() const
{
    XpSingleLock guard(&m_lock);
    // Nothing to do counts as complete, and the division below needs a count above zero.
    if (m_objects.empty())
        return 100;
    const auto done =
        std::count_if(m_objects.begin(), m_objects.end(),
                      [](const XpSharedPtr<BfTransactionObject>& object) { return isObjectDone(*object); });
    // Multiplied before dividing, so 2 of 3 gives 66 rather than 0. Rounding down keeps 100 for
    // the moment when all objects are finished or cancelled.
    return static_cast<int32_t>(static_cast<int64_t>(done) * 100 / static_cast<int64_t>(m_objects.size()));
}

XpResult BfTransaction::waitForCompletion(int32_t seconds)
{
    if (isFinished())
        return XP_OK;
    const bool unlimited = seconds < 0;
    // Widened first, since more than 2147483 seconds would overflow 32 bits as milliseconds.
    const int64_t limit = static_cast<int64_t>(seconds) * 1000;
    int64_t elapsed = 0;
    do {
        // Without this the application's messages would stay unhandled during the wait. No lock is
        // held here or in the sleep, so workers and handlers can use the transaction.
        bfPumpApplicationMessages();
        // Cancelled alone does not end the wait: an object also has to be finished.
        if (isFinished())
            return XP_OK;
        xpSleep(kPollMilliseconds);
        // Only the sleeps are counted, not the time spent on messages. A limit of 0 still makes
        // one round, and 1 second makes eleven, ending at 1100.
        elapsed += kPollMilliseconds;
    } while (unlimited || elapsed <= limit);
    return XP_E_TIMEOUT;
}

bool BfTransaction::checkCompletion()
{
    XpSingleLock guard(&m_lock);
    // Cancelled objects count as done even before their workers finish
    // them: a worker may drop a cancelled object without ever finishing it,
    // and the transaction must not stay in the manager for ever.
    if (!allObjects(isObjectDone))
        return false;
    if (m_completionCode != -1 && !m_completionPosted) {
        // A transaction cancelled as a whole ends without a notification; one object that finished
        // uncancelled is enough to post it.
        if (!allObjects(isObjectCancelled)) {
            bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
                m_document, static_cast<bfNotificationCode>(m_completionCode), XpSharedPtr<BfObject>(), false,
                true)));
        }
        // Set in both cases, so later calls neither post nor test again.
        m_completionPosted = true;
    }
    return true;
}

// --- BfTransactionManager ---------------------------------------------------

BfTransactionManager::~BfTransactionManager() = default;

int32_t BfTransactionManager::nextId()
{
    XpSingleLock guard(&m_lock);
    // Ids stay positive, even after two thousand million transactions.
    m_idCounter = m_idCounter == INT32_MAX ? 1 : m_idCounter + 1;
    return m_idCounter;
}

XpSharedPtr<BfTransaction> BfTransactionManager::createTransaction(XpSharedPtr<BfDocument> document)
{
    XpSingleLock guard(&m_lock);
    // nextId takes the manager's lock a second time, so the lock has to be one that its holder may
    // enter again.
    XpSharedPtr<BfTransaction> transaction(new BfTransaction(this, std::move(document), nextId()));
    m_transactions.push_back(transaction);
    return transaction;
}

XpSharedPtr<BfTransaction> BfTransactionManager::findTransaction(int32_t id) const
{
    XpSingleLock guard(&m_lock);
    const auto found = std::find_if(m_transactions.begin(), m_transactions.end(),
                                    [id](const XpSharedPtr<BfTransaction>& entry) { return entry->getId() == id; });
    return found == m_transactions.end() ? XpSharedPtr<BfTransaction>() : *found;
}

XpResult BfTransactionManager::removeTransaction(const XpSharedPtr<BfTransaction>& transaction)
{
    return removeTransaction(transaction.get());
}

XpResult BfTransactionManager::removeTransaction(const BfTransaction* transaction)
{
    // Released after the lock: the last reference may destroy the
    // transaction, and with it its document.
    XpSharedPtr<BfTransaction> removed;
    {
        XpSingleLock guard(&m_lock);
        const auto found =
            std::find_if(m_transactions.begin(), m_transactions.end(),
                         [transaction](const XpSharedPtr<BfTransaction>& entry) { return entry.get() == transaction; });
        // A transaction that is not in the list counts as removed, so removing it twice is no
        // error.
        if (found == m_transactions.end())
            return XP_OK;
        // Moved out first, or erase could drop the last reference while the lock is held.
        removed = std::move(*found);
        m_transactions.erase(found);
    }
    return XP_OK;
}

void BfTransactionManager::removeFinished()
{
    // Collected first and removed afterwards, because removal erases from the list that the loop
    // below walks. These references also keep the transactions alive until the lock is released.
    std::vector<XpSharedPtr<BfTransaction>> complete;
    {
        XpSingleLock guard(&m_lock);
        for (const XpSharedPtr<BfTransaction>& transaction : m_transactions) {
            // A transaction without objects is still being filled by its
            // maker (who drops it himself if it stays empty): completed now,
            // it would be gone before its work is handed over, and nobody
            // would post its completion when that work ends.
            if (transaction->objectCount() > 0 && transaction->checkCompletion())
                complete.push_back(transaction);
        }
    }
    for (const XpSharedPtr<BfTransaction>& transaction : complete)
        removeTransaction(transaction);
}
