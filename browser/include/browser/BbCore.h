#pragma once
// BbCore: the shared machinery of the browser library, one per program.
//
// It owns the contents database, the contents-notification sender, the
// command scheduler with its queue, the accessor manager with the current
// database accessor, and the pixmap keeper. A program's core makes its
// accessor (createDatabaseAccessor), opens it and registers it.
//
// Teardown keeps every thread's world alive while it runs: the sender's
// thread stops, then the worker (commands still queued are deleted unrun),
// then the keeper is released, then the manager deletes the accessor, and
// only then go the scheduler, the sender and the database.

#include <cstdint>
#include <memory>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "browser/BbContentsFlat.h"

class BfPriorityThreadGroupManager;

namespace browser {

class BbCommandQueue;
class BbCommandScheduler;
class BbContentsNotificationSender;
class BbContentsObserver;
class BbDatabaseAccessor;
class BbPixmapKeeper;

// Owns the one database accessor of the core.
class BbDatabaseAccessorManager {
public:
    BbDatabaseAccessorManager() = default;
    // Deletes the registered accessor.
    virtual ~BbDatabaseAccessorManager();
    BbDatabaseAccessorManager(const BbDatabaseAccessorManager&) = delete;
    BbDatabaseAccessorManager& operator=(const BbDatabaseAccessorManager&) = delete;

    // Takes the first accessor registered: 0. Any further one is refused
    // with 0xC302 and stays its caller's.
    XpResult registerAccessor(BbDatabaseAccessor* accessor);
    BbDatabaseAccessor* getAccessor() const { return m_accessor.get(); }

private:
    std::unique_ptr<BbDatabaseAccessor> m_accessor;
};

class BbCore {
public:
    // Stops the sender's thread and the worker, leaving everything else in
    // place; the application calls it before it takes itself apart, so that
    // no command still reaches it. Calling it again changes nothing.
    void stopThreads();
    // Starts the sender and the worker (registered with the thread groups,
    // which may be null); the keeper follows the memory size.
    BbCore(BfPriorityThreadGroupManager* threadGroups, uint64_t physicalMemory);
    // With the Xf application's thread groups and the machine's memory.
    BbCore();
    virtual ~BbCore();
    BbCore(const BbCore&) = delete;
    BbCore& operator=(const BbCore&) = delete;

    // Makes, opens and registers the program's accessor (setDatabaseAccessor).
    virtual XpResult createDatabaseAccessor() = 0;
    // Registers the accessor and, when the manager takes it, makes it the
    // current one: 0, or 0xC302 for a second accessor (not kept, not made
    // current).
    XpResult setDatabaseAccessor(BbDatabaseAccessor* accessor);
    BbDatabaseAccessor* getDatabaseAccessor() const { return m_currentAccessor; }

    BbContentsFlat& getDatabase() { return m_database; }
    BbContentsNotificationSender* getNotificationSender() const { return m_sender.get(); }
    BbCommandScheduler* getScheduler() const { return m_scheduler.get(); }
    BbCommandQueue* getCommandQueue() const;
    XpSharedPtr<BbPixmapKeeper> getPixmapKeeper() const { return m_keeper; }

    // Null is ignored.
    void addObserver(BbContentsObserver* observer);
    void removeObserver(BbContentsObserver* observer);

private:
    BbContentsFlat m_database;
    std::unique_ptr<BbContentsNotificationSender> m_sender;
    std::unique_ptr<BbCommandScheduler> m_scheduler;
    std::unique_ptr<BbDatabaseAccessorManager> m_manager;
    BbDatabaseAccessor* m_currentAccessor = nullptr;
    XpSharedPtr<BbPixmapKeeper> m_keeper;
};

} // namespace browser
