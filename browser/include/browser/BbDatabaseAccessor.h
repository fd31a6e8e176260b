#pragma once
// BbDatabaseAccessor: the browser library's one door to the data behind the
// records.
//
// It says which keys exist, makes and removes records, turns image requests
// into commands for the scheduler, and performs on the worker thread the
// reads those commands run. This base keeps the request side: the open
// state, the gate that holds other threads back while the database is being
// changed, and the file types in use; the reads are the subclass's
// (BbDatabaseAccessorOnFileSystem reads image files; pellora's accessor adds
// its workspace database).
//
// The scheduler, the sender and the keeper belong to the core, which stops
// the worker before it deletes the accessor, so commands may hold a plain
// pointer to the accessor that made them.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpWaitable.h"
#include "browser/BbContents.h"
#include "browser/BbContentsKey.h"

namespace browser {

class BbCommandScheduler;
class BbContentsNotificationSender;
class BbCore;
class BbPixmapKeeper;

// Results of the accessors.
inline constexpr XpResult BB_E_NOT_SUPPORTED_HERE = 0xC001;
inline constexpr XpResult BB_E_NOT_OPEN = 0xC003;
inline constexpr XpResult BB_E_NO_SUCH_KEY = 0xC202;
inline constexpr XpResult BB_E_GATE = 0xC300;
inline constexpr XpResult BB_E_SECOND_ACCESSOR = 0xC302;
inline constexpr XpResult BB_E_FILE_NOT_FOUND = 0xC306;
inline constexpr XpResult BB_E_ACCESS_READ_ONLY = 0xC308;
inline constexpr XpResult BB_E_FILE_NOT_SUPPORTED = 0xC309;
inline constexpr XpResult BB_E_FILE_FAILED = 0xC30A;
inline constexpr XpResult BB_E_ACCESS_DENIED = 0xC30B;
inline constexpr XpResult BB_E_TAG_MISSING = 0xC30C;
inline constexpr XpResult BB_E_NOTHING_READ = 0xC401;
inline constexpr XpResult BB_E_NOTHING_TO_ENUMERATE = 0xC402;

// What commands act on.
class BbCommandReceiver {
public:
    virtual ~BbCommandReceiver() = default;
    // Deletes the queued reads; 0.
    virtual XpResult cancelReads() = 0;
};

class BbDatabaseAccessor : public BbCommandReceiver {
public:
    // Binds the core's scheduler, sender and keeper (each may be null in
    // tests that do not need it). Closed, not started, the gate open.
    BbDatabaseAccessor(BbCommandScheduler* scheduler, BbContentsNotificationSender* sender,
                       XpSharedPtr<BbPixmapKeeper> keeper);
    // Bound to the core's scheduler, sender and keeper.
    explicit BbDatabaseAccessor(BbCore& core);
    // Opens the gate, so that no waiter stays blocked.
    ~BbDatabaseAccessor() override;
    BbDatabaseAccessor(const BbDatabaseAccessor&) = delete;
    BbDatabaseAccessor& operator=(const BbDatabaseAccessor&) = delete;

    XpResult cancelReads() override;
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Collects the root types, works with all of them; 0.
    virtual XpResult open();
    bool isOpen() const { return m_open.load(std::memory_order_acquire); }

    // --- The database (the subclass's) ------------------------------------------
    virtual bool isValidKey(const BbContentsKey& key) const = 0;
    virtual XpString getKeyPath(const BbContentsKey& key) const = 0;
    virtual bool contains(const BbContentsKey& key) const = 0;
    virtual XpSharedPtr<BbContents> findContents(const BbContentsKey& key) const = 0;
    virtual XpSharedPtr<BbContentsVector> getAllContents() const = 0;
    virtual XpResult addContents(const XpString& path) = 0;
    virtual XpResult removeContents(const XpSharedPtr<BbContentsVector>& records) = 0;

    // Queues the enumeration of a key: 0xC003 when not open, 0xC202 for a
    // key the database lacks, else the scheduler's answer.
    virtual XpResult enumerate(const BbContentsKey& key, int32_t argument);
    // Queues a read of kind 0x304 (thumbnail), 0x305 (a version's
    // thumbnail) or 0x306 (large image), at the front of its level or at the
    // back; 0, or 0xC002 for another kind (nothing queued).
    virtual XpResult requestImage(const XpSharedPtr<BbContents>& contents, int32_t kind, bool atFront, bool force,
                                  int32_t versionIndex);

    // --- Holding other threads back ------------------------------------------------
    XpResult start();
    bool isStarted() const { return m_started.load(std::memory_order_acquire); }
    XpResult stop();
    // Closes the gate; 0xC300 when it is closed already.
    XpResult block();
    // Opens it; 0xC300 when it is open already.
    XpResult unblock();
    // Waits until the gate is open; the wait's result.
    XpResult waitUnblocked();

    // --- Reads, on the worker (the subclass's) ------------------------------------------
    // The children of a container record (pellora reads file information and
    // tags here); 0xC402 when there is nothing to enumerate.
    virtual XpResult readContents(const XpSharedPtr<BbContents>& contents, int32_t argument) = 0;
    virtual XpResult readFileInformation(const XpSharedPtr<BbContents>& contents);
    virtual XpResult readThumbnail(const XpSharedPtr<BbContents>& contents, bool force);
    virtual XpResult readVersionThumbnail(const XpSharedPtr<BbContents>& contents, bool force,
                                          int32_t versionIndex);
    virtual XpResult readLargeImage(const XpSharedPtr<BbContents>& contents, XpPointTemplate<int32_t> size,
                                    bool force);

    // --- File types -----------------------------------------------------------------------
    // The working types: those of the list that are roots, in its order.
    void setWorkingTypes(const std::vector<int32_t>& types);
    // For 0x10000000 (still images) and 0x20000000 (movies): the roots that
    // share a bit with the mask; other masks change nothing.
    void selectTypeGroup(uint32_t mask);
    void refreshRoots();
    bool isAcceptedType(int32_t type) const;
    std::vector<int32_t> getRootTypes() const;
    std::vector<int32_t> getWorkingTypes() const;

    // A new record for the path, without parent, holding the core's keeper;
    // the caller sets path 0, type 0 and the id.
    XpSharedPtr<BbContents> makeContents(const XpString& path) const;

    BbCommandScheduler* getScheduler() const { return m_scheduler; }
    BbContentsNotificationSender* getSender() const { return m_sender; }
    const XpSharedPtr<BbPixmapKeeper>& getPixmapKeeper() const { return m_keeper; }

protected:
    // The file types the database may hold.
    virtual std::vector<int32_t> collectRoots() = 0;

private:
    BbCommandScheduler* const m_scheduler;
    BbContentsNotificationSender* const m_sender;
    const XpSharedPtr<BbPixmapKeeper> m_keeper;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_started{false};
    XpManualEvent m_gate{true};
    mutable std::mutex m_lock;
    std::vector<int32_t> m_rootTypes;
    std::vector<int32_t> m_workingTypes;
};

} // namespace browser
