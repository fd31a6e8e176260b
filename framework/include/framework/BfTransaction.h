#pragma once
// Background work on a document, and its bookkeeping.
//
// Long-running work (reading or writing a file, rendering tiles, computing a
// histogram) is cut into transaction objects that worker threads run. A
// transaction groups the objects started for one purpose on one document:
// it tells whether they are finished or cancelled, how far they have come
// and the first error, and once all of them are done it posts the
// completion notification its creator chose, at most once. The
// application's transaction manager keeps the live transactions, hands out
// their ids and drops the completed ones.
//
// Typical use: createTransaction for the document; addObject for each piece
// of work; setCompletionCode; hand the objects to the workers; optionally
// waitForCompletion. Workers call finish on each object and then the
// manager's removeFinished, which posts the completion notification of a
// transaction whose last object just ended.
//
// Locks nest as manager, then transaction, then the notification bus.

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "framework/BfObject.h"

class BfDocument;
class BfTransactionManager;

// One piece of background work. It goes from new to finished (finish) or to
// cancelled (cancel), or both; the flags never go back. Any thread may read
// and set them.
class BfTransactionObject : public BfObject {
public:
    BfTransactionObject() = default;
    ~BfTransactionObject() override;
    BfTransactionObject(const BfTransactionObject&) = delete;
    BfTransactionObject& operator=(const BfTransactionObject&) = delete;

    // Asks the work to stop; 0. The worker still calls finish when it lets
    // go of the object.
    virtual XpResult cancel();
    virtual bool isCancelled() const;
    // A failure of the work; the base answers 0.
    virtual XpResult getResult() const;
    virtual bool isFinished() const;

    // Marks the work finished and leaves a value for its creator (not
    // owned; a result code, for example).
    void finish(intptr_t output);
    // What finish left; 0 before.
    intptr_t getOutput() const { return m_output.load(std::memory_order_acquire); }

    // Where the work stands in its queue: higher values run first.
    void setPriority(int32_t priority) { m_priority.store(priority, std::memory_order_relaxed); }
    int32_t getPriority() const { return m_priority.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::atomic<intptr_t> m_output{0};
    std::atomic<int32_t> m_priority{0};
};

// The objects started for one purpose on one document. Every operation may
// be called from any thread.
class BfTransaction : public BfObject {
public:
    // Made by BfTransactionManager::createTransaction.
    BfTransaction(BfTransactionManager* manager, XpSharedPtr<BfDocument> document, int32_t id);
    ~BfTransaction() override;
    BfTransaction(const BfTransaction&) = delete;
    BfTransaction& operator=(const BfTransaction&) = delete;

    int32_t getId() const { return m_id; }
    XpSharedPtr<BfDocument> getDocument() const { return m_document; }
    BfTransactionManager* getManager() const { return m_manager; }

    // The notification code (bfNotificationCode) posted for the document
    // once every object is done; -1, the default, posts nothing.
    void setCompletionCode(int32_t code);

    // Appends an object; 0, or 0x8000 for null.
    XpResult addObject(const XpSharedPtr<BfTransactionObject>& object);
    int32_t objectCount() const;
    // Empty outside the list.
    XpSharedPtr<BfTransactionObject> objectAt(int32_t index) const;

    // Every object is cancelled, or finished (both true without objects).
    // A cancelled object counts as finished only once its worker called
    // finish, so no work of a finished transaction is still running.
    bool isCancelled() const;
    bool isFinished() const;
    // Cancels the objects in order until one refuses; 0 or that code.
    XpResult cancel();
    // The first failure of an object that was not cancelled; 0 when none.
    XpResult getResult() const;
    // Percentage of the objects that are finished or cancelled, truncated;
    // 100 without objects.
    int32_t getProgress() const;

    // Waits until isFinished, at most the given whole seconds (negative:
    // without limit), checking every 100 ms and running one of the calling
    // thread's private messages before each check, so that a wait on the
    // user-interface thread does not block the prompts of the work it waits
    // for. 0, or 0x8201 when the time ran out (the work goes on).
    XpResult waitForCompletion(int32_t seconds);

    // Whether every object is done, finished or cancelled: the transaction
    // is complete and can be dropped. The first call that finds it complete
    // posts the completion notification, unless every object was cancelled
    // or no completion code was set.
    bool checkCompletion();

private:
    // With the lock held.
    bool allObjects(bool (*test)(const BfTransactionObject&)) const;

    std::vector<XpSharedPtr<BfTransactionObject>> m_objects;
    mutable XpCriticalSection m_lock;
    BfTransactionManager* const m_manager;
    const int32_t m_id;
    const XpSharedPtr<BfDocument> m_document;
    int32_t m_completionCode = -1;
    bool m_completionPosted = false;
};

// The application's live transactions, in creation order.
class BfTransactionManager {
public:
    BfTransactionManager() = default;
    virtual ~BfTransactionManager();
    BfTransactionManager(const BfTransactionManager&) = delete;
    BfTransactionManager& operator=(const BfTransactionManager&) = delete;

    // The next transaction id; the first is 1.
    int32_t nextId();
    // A new transaction with the next id for the document, kept in the list.
    XpSharedPtr<BfTransaction> createTransaction(XpSharedPtr<BfDocument> document);
    // The first transaction with the id; empty when none.
    XpSharedPtr<BfTransaction> findTransaction(int32_t id) const;
    // Drops the first entry holding the transaction; 0 (also when absent).
    XpResult removeTransaction(const XpSharedPtr<BfTransaction>& transaction);
    XpResult removeTransaction(const BfTransaction* transaction);
    // Drops every transaction that holds objects and whose checkCompletion
    // answers true, posting their completion notifications.
    void removeFinished();

private:
    std::vector<XpSharedPtr<BfTransaction>> m_transactions;
    mutable XpCriticalSection m_lock;
    int32_t m_idCounter = 0;
};
