#pragma once
// The browser's slow work as commands on one worker thread.
//
// The database accessor makes a command per request (enumerate a container,
// read a thumbnail, a version's thumbnail or a large image); the scheduler
// keeps it in a queue of five priority levels and runs it on its worker;
// each command reports its outcome to the core's contents-notification
// sender. The view pauses the worker while it looks at records and queues
// requests, and moves thumbnail reads to the front so that visible tiles
// fill first.
//
// A read request for a record, kind and version that is already waiting is
// not queued again (a front push moves the waiting one to the front);
// forced requests are always queued.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "base/XpWaitable.h"
#include "browser/BbContents.h"
#include "browser/BbContentsKey.h"
#include "framework/BfPriorityThreadGroup.h"

class XpThread;

namespace browser {

class BbDatabaseAccessor;

// Command codes; the high byte of the low 16 bits picks the level.
enum bbCommandCode : int32_t {
    bbCommandEnumContents = 0x301,
    bbCommandReadThumbnail = 0x304,
    bbCommandReadVersionThumbnail = 0x305,
    bbCommandReadLargeImage = 0x306,
    // Results posted by pellora's accessor.
    bbCommandFileUpdated = 0x401,
};

// A request refused as malformed.
inline constexpr XpResult BB_E_BAD_REQUEST = 0xC002;

// True when a browser result is a failure (bit 14 or 15).
inline bool bbFailed(XpResult result)
{
    return (result & 0xC000) != 0;
}

class BbCommand {
public:
    // What identifies a waiting read: record, kind and version.
    using RequestKey = std::tuple<const BbContents*, int32_t, int32_t>;

    explicit BbCommand(int32_t code) : m_code(code) {}
    virtual ~BbCommand() = default;
    BbCommand(const BbCommand&) = delete;
    BbCommand& operator=(const BbCommand&) = delete;

    int32_t getCode() const { return m_code; }
    // The queue level of a code: 0x5xx level 0 ... 0x2xx level 3, others 4.
    static int32_t levelOf(int32_t code);

    // Runs on the worker thread.
    virtual void execute() = 0;
    virtual XpSharedPtr<BbContents> getContents() const { return XpSharedPtr<BbContents>(); }
    // The request a waiting duplicate would have; false for commands that
    // are always run (enumerations, forced reads).
    virtual bool getRequestKey(RequestKey*) const { return false; }
    bool isSameAs(const BbCommand& other) const;

private:
    const int32_t m_code;
};

// A read of one record's image, made by an accessor.
class BbCommandAboutContents : public BbCommand {
public:
    BbCommandAboutContents(int32_t code, XpSharedPtr<BbContents> contents, BbDatabaseAccessor* accessor, bool force,
                           int32_t versionIndex);
    XpSharedPtr<BbContents> getContents() const override { return m_contents; }
    bool getRequestKey(RequestKey* key) const override;
    bool isForced() const { return m_force; }
    int32_t getVersionIndex() const { return m_versionIndex; }

protected:
    // Posts kind 2 with the record, the subkind and the code.
    void postResult(int32_t subkind, int32_t code) const;

    const XpSharedPtr<BbContents> m_contents;
    BbDatabaseAccessor* const m_accessor;
    const bool m_force;
    const int32_t m_versionIndex;
};

class BbCommandEnumContents final : public BbCommand {
public:
    BbCommandEnumContents(BbContentsKey key, int32_t argument, BbDatabaseAccessor* accessor);
    void execute() override;
    const BbContentsKey& getKey() const { return m_key; }

private:
    const BbContentsKey m_key;
    const int32_t m_argument;
    BbDatabaseAccessor* const m_accessor;
};

// Posts kind 2, subkind 1 (done) or 5 (failed), code 0x304.
class BbCommandReadThumbnail final : public BbCommandAboutContents {
public:
    BbCommandReadThumbnail(XpSharedPtr<BbContents> contents, BbDatabaseAccessor* accessor, bool force);
    void execute() override;
};

// The same with code 0x305.
class BbCommandReadVersionThumbnail final : public BbCommandAboutContents {
public:
    BbCommandReadVersionThumbnail(XpSharedPtr<BbContents> contents, BbDatabaseAccessor* accessor, bool force,
                                  int32_t versionIndex);
    void execute() override;
};

// Reads at the keeper's tile size; posts kind 2, subkind 1, code 0x306 on
// success and nothing on failure.
class BbCommandReadLargeImage final : public BbCommandAboutContents {
public:
    BbCommandReadLargeImage(XpSharedPtr<BbContents> contents, BbDatabaseAccessor* accessor, bool force);
    void execute() override;
};

// Five levels of commands, level 0 served first; a semaphore counts pushes.
class BbCommandQueue {
public:
    static constexpr int32_t kLevels = 5;

    BbCommandQueue() = default;
    // Deletes what is still queued, unrun.
    virtual ~BbCommandQueue();
    BbCommandQueue(const BbCommandQueue&) = delete;
    BbCommandQueue& operator=(const BbCommandQueue&) = delete;

    // Appends to the command's level, unless the same request is waiting
    // (then the new one is dropped). Releases the semaphore in both cases.
    void push(std::unique_ptr<BbCommand> command);
    // Puts the command at the front of its level, replacing a waiting
    // duplicate; releases the semaphore.
    void pushFront(std::unique_ptr<BbCommand> command);
    // The front command of the first non-empty level; null when empty.
    std::unique_ptr<BbCommand> pop();
    std::unique_ptr<BbCommand> popLevel(int32_t level);
    bool hasCommands(int32_t level) const;
    // Deletes every command of level 2.
    void clearLevel2();
    // Moves the commands of the code to the front of level 2, keeping the
    // order within both parts.
    void reorder(int32_t code);
    // Deletes the commands of the code from level 2.
    void removeCode(int32_t code);
    // Deletes the level-2 commands about one of the records (and of the code,
    // unless it is 0).
    void removeForContents(const XpSharedPtr<BbContentsVector>& records, int32_t code);
    // The codes of a level, front first (for tests and diagnostics).
    std::vector<int32_t> codesAt(int32_t level) const;

    XpSemaphore& semaphore() { return m_available; }

private:
    using Level = std::deque<std::unique_ptr<BbCommand>>;

    // With the lock held.
    void forget(const BbCommand& command);
    void remember(const BbCommand& command);
    template <class Predicate>
    void removeIf(Level& level, Predicate predicate);

    mutable XpCriticalSection m_lock;
    XpSemaphore m_available{0, XpSemaphore::UNLIMITED};
    Level m_levels[kLevels];
    // The waiting requests that a duplicate may not join.
    std::map<BbCommand::RequestKey, int32_t> m_waiting;
};

// The worker that runs the queue's commands, as a thread group of the
// browser-side framework: while another kind of window is active the worker
// gives way between commands.
class BbCommandScheduler : public BfPriorityThreadGroup {
public:
    // Starts the worker one priority step below the caller's and registers
    // with the manager (may be null).
    explicit BbCommandScheduler(BfPriorityThreadGroupManager* groups);
    // Unregisters, stops the worker; queued commands are deleted unrun.
    ~BbCommandScheduler() override;

    const void* getGroupKey() const override;
    static const void* groupKey();

    // 0xC002 for null; 0 otherwise.
    XpResult push(std::unique_ptr<BbCommand> command, bool atFront);
    // Lets the running command finish and holds the worker before the next.
    // With waitForRunning it returns once no command runs. May be called
    // while paused.
    void pause(bool waitForRunning);
    void resume();
    bool isPaused() const;
    // Leaves the thread-group manager and ends the worker after its running
    // command; idempotent.
    void stop();

    BbCommandQueue& queue() { return m_queue; }

private:
    static uint32_t run(void* scheduler);
    void work();
    // Waits until running or stopping; true when running.
    bool waitUntilRunning();

    BbCommandQueue m_queue;
    XpThread* m_worker = nullptr;
    mutable std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    bool m_stop = false;
    bool m_running = true;
    // Held by the worker for the whole of one command.
    XpCriticalSection m_commandLock;
    BfPriorityThreadGroupManager* const m_groups;
};

} // namespace browser
