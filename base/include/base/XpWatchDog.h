#pragma once
// Keeping paths and volume lists current while media come and go.
//
// XpAbstractWatchDog is a polling worker: a thread of its own that wakes at
// a fixed interval until it is asked to stop; a subclass says what one round
// does. XpVolumeWatchDog polls the mounted volumes and tells its callbacks
// which volume roots appeared or disappeared. XpFilePathConverter turns paths
// into a stored form that survives a volume being mounted elsewhere: the
// mount point of a fixed disk is replaced by a key made of the volume's
// serial number and partition number, the user's Documents folder by a fixed
// key, and back again; it keeps its table current as a callback of its own
// watchdog.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"

class XpThread;

// Told about volumes by an XpVolumeWatchDog, on the watchdog's thread. root
// is the volume's mount point ending with a separator.
class IXpVolumeWatchDogCallback {
public:
    virtual ~IXpVolumeWatchDogCallback() = default;
    virtual void OnVolumeArrived(const XpString& root) = 0;
    virtual void OnVolumeRemoved(const XpString& root) = 0;
};

class XpAbstractWatchDog {
public:
    static constexpr int32_t kDefaultInterval = 2000;

    // Not running; the interval is kDefaultInterval milliseconds. A low
    // priority worker runs one step below the normal priority.
    explicit XpAbstractWatchDog(bool lowPriority);
    // Stops the worker when it runs. A subclass whose Run uses members of
    // its own must stop the worker in its own destructor.
    virtual ~XpAbstractWatchDog();

    XpAbstractWatchDog(const XpAbstractWatchDog&) = delete;
    XpAbstractWatchDog& operator=(const XpAbstractWatchDog&) = delete;

    // The time between two rounds, in milliseconds; it takes effect with the
    // next wait. 0.
    virtual XpResult SetInterval(int32_t milliseconds);
    virtual int32_t GetInterval() const { return m_interval.load(); }

    // Starts the worker thread running Run: 0; 0x8101 when it runs already,
    // 0x8401 when no thread can be started.
    virtual XpResult Start();
    // Asks the worker to stop, waits for it to end and forgets it: 0; 0x8101
    // when no worker runs, 0x8205 when called by the worker itself.
    virtual XpResult Stop();

    // Whether a worker has been started and not stopped yet.
    bool IsRunning() const;

protected:
    // The body of the worker; its result is the thread's exit code.
    virtual XpResult Run() = 0;
    // Waits one interval: true when it passed, false when the worker was
    // asked to stop. An interval below 1 ms waits 1 ms.
    virtual bool WaitInterval();
    // Sets the interval back to kDefaultInterval: 0; 0x8101 while the worker
    // runs (a running worker is never forgotten).
    virtual XpResult Reset();

private:
    static uint32_t ThreadBody(void* self);

    const bool m_lowPriority;
    std::atomic<int32_t> m_interval{kDefaultInterval};

    std::mutex m_control;                // Start, Stop and Reset, one at a time
    XpThread* m_thread = nullptr;        // null when not running
    std::atomic<bool> m_running{false};
    std::atomic<uint32_t> m_workerId{0}; // the worker's thread id while it runs

    std::mutex m_stopLock;
    std::condition_variable m_stopChanged;
    bool m_stopRequested = false;
};

class XpVolumeWatchDog : public XpAbstractWatchDog {
public:
    static constexpr int32_t kVolumeInterval = 5000;

    // The interval is kVolumeInterval; no callbacks.
    explicit XpVolumeWatchDog(bool lowPriority);
    // Stops the worker.
    ~XpVolumeWatchDog() override;

    // Appends a callback (not owned; the same one added twice is told
    // twice). 0x8102 for null.
    XpResult AddCallback(IXpVolumeWatchDogCallback* callback);
    // Removes every occurrence; 0.
    XpResult RemoveCallback(IXpVolumeWatchDogCallback* callback);

    // The roots of the volumes mounted now (floppy disks left out), in the
    // order of the mount table.
    std::vector<XpString> GetPresentDrives() const;
    // One round: compares the volumes mounted now with those of the last
    // round and tells every callback, in the order added, of each volume
    // removed (OnVolumeRemoved) and then of each one that arrived
    // (OnVolumeArrived). Run starts from the volumes present when it starts,
    // so that those are not reported.
    void Poll();

protected:
    XpResult Run() override;

private:
    mutable std::mutex m_lock; // the callbacks and the last volumes
    std::vector<IXpVolumeWatchDogCallback*> m_callbacks;
    std::vector<XpString> m_lastDrives;
};

class XpFilePathConverter : public XpVolumeWatchDog, public IXpVolumeWatchDogCallback {
public:
    // documentsKey stands for the user's Documents folder; keyFormat makes
    // the key of a fixed volume from its serial number and partition number
    // (two unsigned 32-bit numbers, as "<%08X%08X>"). Registers the fixed
    // volumes mounted now and listens to its own watchdog, which starts
    // watching only with Start (with a low priority).
    XpFilePathConverter(const char16_t* documentsKey, const char16_t* keyFormat);
    // Stops the watching, then forgets the table.
    ~XpFilePathConverter() override;

    // The path with its longest registered prefix (a whole leading part:
    // it ends where the path ends or at a separator) replaced by that
    // prefix's key; unchanged when no prefix fits. Prefixes compare exactly.
    XpString ToStoredPath(const XpString& path) const;
    // The stored path with the first key that begins it (as a whole leading
    // part) replaced by its prefix; unchanged when no key fits (the volume
    // is not mounted).
    XpString ToCurrentPath(const XpString& stored) const;

    // Gives the pair of prefix a new key.
    void SetKey(const XpString& prefix, const XpString& key);
    // Replaces any pair of prefix by {prefix, key} at the end of the table.
    void AddPair(const XpString& prefix, const XpString& key);
    void RemovePair(const XpString& prefix);

    // Registers the volume mounted at root when it is a fixed disk whose
    // serial number is known: its mount point (without the final separator,
    // so the empty text for "/") with the key of the key format.
    void RegisterDrive(const XpString& root);
    void UnregisterDrive(const XpString& root);
    void RegisterDrives(const std::vector<XpString>& roots);
    void UnregisterDrives(const std::vector<XpString>& roots);

    // Registers or unregisters the volume; a root that is not an absolute
    // path changes nothing.
    void OnVolumeArrived(const XpString& root) override;
    void OnVolumeRemoved(const XpString& root) override;

private:
    struct Pair {
        XpString prefix;
        XpString key;
    };

    mutable XpCriticalSection m_tableLock; // the pairs: read by callers, changed by the watchdog
    std::vector<Pair> m_pairs;
    const XpString m_keyFormat;
};
