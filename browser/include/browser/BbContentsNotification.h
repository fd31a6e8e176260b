#pragma once
// Contents notifications: how work done on the command worker (and changes
// the accessor makes to the database) reaches the browser.
//
// A notification says what happened (kind and subkind), to which record or
// records, with a code and a key. Any thread posts to the core's sender;
// the sender delivers one notification at a time, in posting order, on a
// thread of its own, to every registered observer (an observer registered
// twice hears each notification twice). Observers are called under the
// sender's observer lock: they must not register or remove observers from
// inside notify, and hand window work to the user-interface thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "base/XpWaitable.h"
#include "browser/BbContents.h"
#include "browser/BbContentsKey.h"

class XpThread;

namespace browser {

enum bbContentsNotificationKind : int32_t {
    bbContentsChanged = 1,     // an enumeration
    bbCommandResult = 2,       // a read or write of one record
    bbContentsKind3 = 3,       // recognised by the browser, posted by nobody
    bbContentsRemoved = 4,
};

enum bbContentsNotificationSubkind : int32_t {
    bbSubkindDone = 1,
    bbSubkindBegin = 2,
    bbSubkindChildren = 4,
    bbSubkindFailed = 5,
    bbSubkindNothingToEnumerate = 6,
};

class BbContentsNotification {
public:
    BbContentsNotification(int32_t kind, int32_t subkind, XpSharedPtr<BbContents> contents, int32_t code,
                           BbContentsKey key);
    BbContentsNotification(int32_t kind, int32_t subkind, XpSharedPtr<BbContents> contents,
                           XpSharedPtr<BbContentsVector> records, int32_t code, BbContentsKey key);
    virtual ~BbContentsNotification() = default;

    int32_t getKind() const { return m_kind; }
    int32_t getSubkind() const { return m_subkind; }
    int32_t getCode() const { return m_code; }
    const BbContentsKey& getKey() const { return m_key; }
    XpSharedPtr<BbContents> getContents() const { return m_contents; }
    XpSharedPtr<BbContentsVector> getContentsVector() const { return m_records; }

private:
    const int32_t m_kind;
    const int32_t m_subkind;
    const XpSharedPtr<BbContents> m_contents;
    const XpSharedPtr<BbContentsVector> m_records;
    const int32_t m_code;
    const BbContentsKey m_key;
};

class BbContentsObserver {
public:
    virtual ~BbContentsObserver() = default;
    // On the sender's thread.
    virtual void notify(const BbContentsNotification& notification) = 0;
};

class BbContentsNotificationSender {
public:
    // Starts the delivering thread.
    BbContentsNotificationSender();
    // Stops the thread; what is still queued is deleted undelivered.
    virtual ~BbContentsNotificationSender();
    BbContentsNotificationSender(const BbContentsNotificationSender&) = delete;
    BbContentsNotificationSender& operator=(const BbContentsNotificationSender&) = delete;

    // Queues the notification; every one posted is delivered unless the
    // sender stops first. Null is ignored.
    void post(std::unique_ptr<BbContentsNotification> notification);

    void addObserver(BbContentsObserver* observer);
    // Removes one registration.
    void removeObserver(BbContentsObserver* observer);

    // Ends the thread after the notification it is delivering; idempotent.
    void stop();
    bool isRunning() const;

private:
    static uint32_t run(void* sender);
    void deliverAll();

    std::vector<BbContentsObserver*> m_observers;
    XpCriticalSection m_observersLock;
    std::deque<std::unique_ptr<BbContentsNotification>> m_queue;
    XpCriticalSection m_queueLock;
    XpThread* m_thread = nullptr;
    mutable XpCriticalSection m_threadLock;
    XpManualEvent m_stopEvent{false};
    XpSemaphore m_available{0, XpSemaphore::UNLIMITED};
};

} // namespace browser
