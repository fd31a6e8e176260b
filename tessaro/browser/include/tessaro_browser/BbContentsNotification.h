#pragma once
// What changed in the browser's model, and the thread that tells the
// observers.
//
// The file-system accessor posts a BbContentsNotification for every change
// (on the worker thread or the folder watch's thread); the sender queues
// them and delivers them on a thread of its own, one at a time and in the
// order their posts took the queue, to every observer in registration
// order. Once removeObserver returns, that observer is called no more, also
// when it was called from inside a delivery. Notifications still queued
// when the sender is destroyed are dropped.
//
// Kinds (sub-kind, contents, set, code):
//   1 listing of a folder: 2 started, 4 finished (the folder's children
//     set), 5 failed or interrupted (the error code, 5 when another folder
//     is being opened);
//   3, 5, 6 a file of the watched folder vanished, appeared, changed (1, the
//     folder, a set of the file);
//   7 a property or picture of the record was read (1, the record, no set,
//     the kind of the command that read it);
//   8 the watched folder vanished (1, its parent, a set of the folder).

#include <cstdint>
#include <deque>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "base/XpWaitable.h"
#include "tessaro_browser/BbContents.h"

class XpThread;

namespace tessaro_browser {

inline constexpr int32_t kBbNotifyListing = 1;
inline constexpr int32_t kBbNotifyRemoved = 3;
inline constexpr int32_t kBbNotifyAdded = 5;
inline constexpr int32_t kBbNotifyChanged = 6;
inline constexpr int32_t kBbNotifyRead = 7;
inline constexpr int32_t kBbNotifyFolderRemoved = 8;

inline constexpr int32_t kBbListingStarted = 2;
inline constexpr int32_t kBbListingFinished = 4;
inline constexpr int32_t kBbListingFailed = 5;

class BbContentsNotification {
public:
    BbContentsNotification(int32_t kind, int32_t subKind, const XpSharedPtr<BbContents>& contents,
                           const BbContentsSetPtr& contentsSet, int32_t code);
    BbContentsNotification(int32_t kind, int32_t subKind, const XpSharedPtr<BbContents>& contents, int32_t code);
    virtual ~BbContentsNotification() = default;

    int32_t kind() const { return m_kind; }
    int32_t subKind() const { return m_subKind; }
    const XpSharedPtr<BbContents>& contents() const { return m_contents; }
    const BbContentsSetPtr& contentsSet() const { return m_contentsSet; }
    int32_t code() const { return m_code; }

private:
    const int32_t m_kind;
    const int32_t m_subKind;
    const XpSharedPtr<BbContents> m_contents;
    const BbContentsSetPtr m_contentsSet;
    const int32_t m_code;
};

using BbContentsNotificationPtr = XpSharedPtr<BbContentsNotification>;

// A set holding one record, as the watch's notifications carry it.
BbContentsSetPtr bbSetOf(const XpSharedPtr<BbContents>& contents);

class BbContentsObserver {
public:
    virtual ~BbContentsObserver() = default;
    // Called on the sender's thread.
    virtual void notify(const BbContentsNotificationPtr& notification) = 0;
};

class BbContentsNotificationSender {
public:
    // Starts the delivery thread.
    BbContentsNotificationSender();
    // Stops the thread at once (a delivery under way ends first) and drops
    // what is still queued.
    virtual ~BbContentsNotificationSender();

    BbContentsNotificationSender(const BbContentsNotificationSender&) = delete;
    BbContentsNotificationSender& operator=(const BbContentsNotificationSender&) = delete;

    // Not owned; appended (no check for duplicates).
    void addObserver(BbContentsObserver* observer);
    // Removes the first entry equal to it; waits for a delivery under way on
    // another thread.
    void removeObserver(BbContentsObserver* observer);

    // Queues the notification and returns at once; any thread.
    void post(const BbContentsNotificationPtr& notification);

    // Stops the delivery thread (the destructor does it too); nothing is
    // delivered afterwards.
    void stop();
    // True once stop was asked for.
    bool isStopping() const { return m_stopEvent.IsSet(); }

private:
    static uint32_t threadBody(void* sender);
    void run();
    void deliver(const BbContentsNotificationPtr& notification);

    std::vector<BbContentsObserver*> m_observers;
    XpCriticalSection m_observerLock;
    std::deque<BbContentsNotificationPtr> m_queue;
    XpCriticalSection m_queueLock;
    XpManualEvent m_stopEvent;
    XpSemaphore m_pending;
    XpThread* m_thread = nullptr;
};

} // namespace tessaro_browser
