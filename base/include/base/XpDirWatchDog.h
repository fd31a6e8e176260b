#pragma once
// Watching one folder: XpDirWatchDog.
//
// A watchdog thread (XpAbstractWatchDog) that keeps a snapshot of the
// folder's entries (creation time, last-write time and size; the access
// time does not count) and, at most once per interval, compares the folder
// with it and tells its callback which entries appeared, disappeared or
// changed, when a rescan after a reported change found nothing, and when
// the folder itself is gone.
//
// The system's change notification is inotify: events are only collected
// (creation, deletion, moves, writes, attribute changes, and the folder's own
// deletion or move), and the folder is enumerated only in an interval in
// which something happened. A queue overflow or a removed watch counts as a
// change, and the watch is set again before that rescan (also on a folder
// deleted and made again); while no watch can be set (the watch limit, a
// file system without notifications, a folder that is gone) the folder is
// rescanned at every interval.
//
// Run and every callback run on the watch's thread; folder, callback and
// interval are set only while it is stopped. The snapshot survives a stop:
// the silent first scan of the next run adds and drops entries without
// telling, and keeps the state of the known ones for the next comparison.
//
// Start takes that first snapshot on the thread, at a moment its caller
// cannot know: an owner that reads the folder itself (a listing) and must
// hear of every change after its reading uses TakeSnapshotAndStart, which
// sets the change notification and takes the snapshot on the caller's
// thread before the thread starts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

#include "base/XpDateTime.h"
#include "base/XpString.h"
#include "base/XpWatchDog.h"

class IXpDirWatchDogCallback {
public:
    virtual ~IXpDirWatchDogCallback() = default;
    // Full paths of the entries, or of the watched folder.
    virtual void onFileAdded(const XpString& path) = 0;
    virtual void onFileRemoved(const XpString& path) = 0;
    virtual void onFileChanged(const XpString& path) = 0;
    virtual void onFolderRemoved(const XpString&) {}
    virtual void onNoChange(const XpString&) {}
};

// The state of one entry.
struct XpDirWatchDogEntry {
    XpDateTime created;
    XpDateTime modified;
    uint64_t size = 0; // 0 for a folder
    bool seen = false;

    bool operator==(const XpDirWatchDogEntry& other) const
    {
        return created.GetValue() == other.created.GetValue() && created.IsValid() == other.created.IsValid() &&
               modified.GetValue() == other.modified.GetValue() &&
               modified.IsValid() == other.modified.IsValid() && size == other.size;
    }
};

class XpDirWatchDog : public XpAbstractWatchDog {
public:
    explicit XpDirWatchDog(bool lowPriority);
    XpDirWatchDog(const XpString& folder, IXpDirWatchDogCallback* callback, int32_t interval, bool lowPriority);
    // Stops the thread.
    ~XpDirWatchDog() override;

    XpResult SetFolder(const XpString& path);
    XpResult SetCallback(IXpDirWatchDogCallback* callback);
    XpString GetFolder() const { return m_folder; }
    IXpDirWatchDogCallback* GetCallback() const { return m_callback; }

    // Interval 2,000 ms, no folder, no callback; 0x8101 while running.
    XpResult Reset() override;

    // One comparison of the folder with the snapshot; without notify it only
    // records. The enumeration's code.
    XpResult Scan(bool notify);

    // Sets the change notification, takes the snapshot silently (as the
    // first scan of a run does) and starts the thread from them: whatever
    // changes in the folder after this returns is reported, however late
    // the thread gets to run. Call it before reading the folder. 0; the
    // enumeration's code when the folder cannot be read (the thread is not
    // started, as a run ends whose first scan fails); 0x8101 while running;
    // 0x8102 without a callback.
    XpResult TakeSnapshotAndStart();

    // For tests: how often the folder was enumerated and how many intervals
    // passed; a watch that the system refuses; an overflow of the event
    // queue, taken as the next event.
    uint32_t GetScanCount() const { return m_scans.load(); }
    uint32_t GetRoundCount() const { return m_rounds.load(); }
    void SetWatchRefused(bool refused) { m_refuseWatch = refused; }
    void SimulateQueueOverflow() { m_overflow = true; }
    // For tests, set while stopped: called on the thread as a run begins,
    // before anything else (holds the thread back).
    void SetRunHook(std::function<void()> hook) { m_runHook = std::move(hook); }

protected:
    // 0x8102 without a callback; the first scan's code when it fails.
    XpResult Run() override;

private:
    XpResult BeginChangeNotification();
    XpResult EndChangeNotification();
    bool HasChanged();

    XpString m_folder;
    IXpDirWatchDogCallback* m_callback = nullptr;
    std::map<XpString, XpDirWatchDogEntry> m_snapshot;
    int m_notify = -1; // the inotify descriptor, -1 without a watch
    std::atomic<uint32_t> m_scans{0};
    std::atomic<uint32_t> m_rounds{0};
    std::atomic<bool> m_refuseWatch{false};
    std::atomic<bool> m_overflow{false};
    // Set by TakeSnapshotAndStart for the run it starts: the snapshot and
    // the change notification are there already.
    bool m_snapshotTaken = false;
    std::function<void()> m_runHook;
};
