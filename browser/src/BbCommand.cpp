/*
 * Queues requests about browser records by priority and runs them one at a time on a worker
 * thread. The scheduler's push files a command under a level chosen from its code and releases the
 * queue's semaphore; the worker takes that count, waits while paused, pops the front command of
 * the first filled level and executes it. Commands work through the database accessor and answer
 * by posting notifications to its sender. A request key recognises work that is already waiting,
 * so that a repeat is dropped or moved forward. Levels and keys share the queue's lock; the
 * scheduler guards its state separately from the running command.
 */
#include "browser/BbCommand.h"

#include <algorithm>
#include <utility>

#include "base/XpThread.h"
#include "browser/BbContentsNotification.h"
#include "browser/BbDatabaseAccessor.h"
#include "browser/BbPixmapKeeper.h"

namespace browser {

namespace {

// Without an accessor, or when the accessor has no sender, the notification is destroyed unsent,
// so the commands can post without testing for either.
void post(BbDatabaseAccessor* accessor, std::unique_ptr<BbContentsNotification> notification)
{
    if (BbContentsNotificationSender* sender = accessor ? accessor->getSender() : nullptr)
        sender->post(std::move(notification));
}

} // namespace

// --- Commands ----------------------------------------------------------------------

int32_t BbCommand::levelOf(int32_t code)
{
    // Only bits 8 to 15 of the code choose the level, and pop serves level 0 first: 0x0512 is
    // masked to 0x0500 and goes to level 0, 0x0312 to 0x0300 and level 2. Codes outside the four
    // listed groups share the last level.
    switch (code & 0xFF00) {
    case 0x500:
        return 0;
    case 0x400:
        return 1;
    case 0x300:
        return 2;
    case 0x200:
        return 3;
    default:
        return 4;
    }
}

bool BbCommand::isSameAs(const BbCommand& other) const
{
    // Both commands must supply a key. Two commands without one never count as the same, however
    // alike they are.
    RequestKey mine;
    RequestKey theirs;
    return getRequestKey(&mine) && other.getRequestKey(&theirs) && mine == theirs;
}

BbCommandAboutContents::BbCommandAboutContents(int32_t code, XpSharedPtr<BbContents> contents,
                                               BbDatabaseAccessor* accessor, bool force, int32_t versionIndex)
    : BbCommand(code), m_contents(std::move(contents)), m_accessor(accessor), m_force(force),
      m_versionIndex(versionIndex)
{
}

bool BbCommandAboutContents::getRequestKey(RequestKey* key) const
{
    // A forced command gives no key, so it is neither dropped as a repeat nor replaced by one. The
    // key holds the bare address of the record; m_contents keeps the record alive while the
    // command waits, so the address cannot be reused by another record meanwhile.
    if (m_force || !m_contents)
        return false;
    *key = RequestKey(m_contents.get(), getCode(), m_versionIndex);
    return true;
}

void BbCommandAboutContents::postResult(int32_t subkind, int32_t code) const
{
    post(m_accessor,
         std::make_unique<BbContentsNotification>(bbCommandResult, subkind, m_contents, code, BbContentsKey()));
}

BbCommandEnumContents::BbCommandEnumContents(BbContentsKey key, int32_t argument, BbDatabaseAccessor* accessor)
    : BbCommand(bbCommandEnumContents), m_key(std::move(key)), m_argument(argument), m_accessor(accessor)
{
}

void BbCommandEnumContents::execute()
{
    if (!m_accessor)
        return;
    // The accessor that made the command is the core's current one.
    const XpSharedPtr<BbContents> container = m_accessor->findContents(m_key);
    // The begin message goes out before the container is tested, so an unknown key also yields a
    // begin followed by a closing message.
    post(m_accessor, std::make_unique<BbContentsNotification>(bbContentsChanged, bbSubkindBegin, container,
                                                              XpSharedPtr<BbContentsVector>(), 0, m_key));
    if (!container) {
        post(m_accessor, std::make_unique<BbContentsNotification>(bbContentsChanged, bbSubkindFailed, container,
                                                                  BB_E_NO_SUCH_KEY, BbContentsKey()));
        return;
    }
    const XpResult result = m_accessor->readContents(container, m_argument);
    // BB_E_NOTHING_TO_ENUMERATE is itself one of the failure codes, so it is picked out of the
    // failures below rather than tested as a success.
    if (!bbFailed(result)) {
        post(m_accessor, std::make_unique<BbContentsNotification>(bbContentsChanged, bbSubkindChildren, container,
                                                                  container->getChildren(), 0, m_key));
    } else if (result == BB_E_NOTHING_TO_ENUMERATE) {
        post(m_accessor, std::make_unique<BbContentsNotification>(bbContentsChanged, bbSubkindNothingToEnumerate,
                                                                  container, XpSharedPtr<BbContentsVector>(), 0,
                                                                  BbContentsKey()));
    } else {
        post(m_accessor, std::make_unique<BbContentsNotification>(bbContentsChanged, bbSubkindFailed, container,
                                                                  result, BbContentsKey()));
    }
}

BbCommandReadThumbnail::BbCommandReadThumbnail(XpSharedPtr<BbContents> contents, BbDatabaseAccessor* accessor,
                                               bool force)
    : BbCommandAboutContents(bbCommandReadThumbnail, std::move(contents), accessor, force, -1)
{
}

void BbCommandReadThumbnail::execute()
{
    const XpResult result = m_accessor->readThumbnail(m_contents, m_force);
    // Success is judged by the low 16 bits alone: 0x3FFF or less is reported as done, 0x4000 and
    // above as failed.
    postResult((result & 0xFFFF) <= 0x3FFF ? bbSubkindDone : bbSubkindFailed, bbCommandReadThumbnail);
}

// The version index is part of the request key. The plain thumbnail command passes -1 with the
// same code, so requests for versions 0 and 1 and the plain one can all wait for a single record
// without displacing each other.
BbCommandReadVersionThumbnail::BbCommandReadVersionThumbnail(XpSharedPtr<BbContents> contents,
                                                             BbDatabaseAccessor* accessor, bool force,
                                                             int32_t versionIndex)
    : BbCommandAboutContents(bbCommandReadThumbnail, std::move(contents), accessor, force, versionIndex)
{
}

void BbCommandReadVersionThumbnail::execute()
{
    const XpResult result = m_accessor->readVersionThumbnail(m_contents, m_force, m_versionIndex);
    postResult((result & 0xFFFF) <= 0x3FFF ? bbSubkindDone : bbSubkindFailed, bbCommandReadVersionThumbnail);
}

BbCommandReadLargeImage::BbCommandReadLargeImage(XpSharedPtr<BbContents> contents, BbDatabaseAccessor* accessor,
                                                 bool force)
    : BbCommandAboutContents(bbCommandReadLargeImage, std::move(contents), accessor, force, -1)
{
}

void BbCommandReadLargeImage::execute()
{
    if (!m_contents)
        return;
    const XpSharedPtr<BbPixmapKeeper> keeper = m_contents->getPixmapKeeper();
    // The image is fitted to the keeper's current tile size, read at execution rather than at
    // queueing; a record without a keeper gets 160 by 160.
    const XpPointTemplate<int32_t> size = keeper ? keeper->getTileSize() : XpPointTemplate<int32_t>{160, 160};
    const XpResult result = m_accessor->readLargeImage(m_contents, size, m_force);
    if (!bbFailed(result))
        postResult(bbSubkindDone, bbCommandReadLargeImage);
}

// --- Queue --------------------------------------------------------------------------

BbCommandQueue::~BbCommandQueue() = default;

void BbCommandQueue::remember(const BbCommand& command)
{
    // The caller holds m_lock. A command without a key is not counted, and forget skips it in the
    // same way, so the two stay balanced.
    BbCommand::RequestKey key;
    if (command.getRequestKey(&key))
        ++m_waiting[key];
}

void BbCommandQueue::forget(const BbCommand& command)
{
    BbCommand::RequestKey key;
    if (!command.getRequestKey(&key))
        return;
    // The entry must go once its count reaches zero, because push and pushFront ask only whether
    // the key is present, not how high its count is.
    const auto found = m_waiting.find(key);
    if (found != m_waiting.end() && --found->second <= 0)
        m_waiting.erase(found);
}

template <class Predicate>
void BbCommandQueue::removeIf(Level& level, Predicate predicate)
{
    // The caller holds m_lock. Kept commands move to a new level in their old order; the removed
    // ones stay behind in the old level, which the swap puts into the local variable, and are
    // destroyed on return.
    Level kept;
    for (std::unique_ptr<BbCommand>& command : level) {
        if (predicate(*command))
            forget(*command);
        else
            kept.push_back(std::move(command));
    }
    level.swap(kept);
}

void BbCommandQueue::push(std::unique_ptr<BbCommand> command)
{
    XpSingleLock guard(&m_lock);
    if (command) {
        BbCommand::RequestKey key;
        // Only waiting commands count as repeats. pop has already forgotten a running one, so the
        // same request can be queued again while it executes.
        const bool waiting = command->getRequestKey(&key) && m_waiting.count(key) != 0;
        if (!waiting) {
            remember(*command);
            m_levels[BbCommand::levelOf(command->getCode())].push_back(std::move(command));
        }
    }
    // The count is released even if the command was a repeat and was dropped. The worker copes
    // with the surplus, as pop then returns null.
    m_available.Unlock();
}

void BbCommandQueue::pushFront(std::unique_ptr<BbCommand> command)
{
    XpSingleLock guard(&m_lock);
    if (command) {
        Level& level = m_levels[BbCommand::levelOf(command->getCode())];
        BbCommand::RequestKey key;
        // The key contains the code, so a waiting twin sits in this same level and no other level
        // needs searching. It is removed before remember, which keeps the count for the key at
        // one.
        if (command->getRequestKey(&key) && m_waiting.count(key) != 0)
            removeIf(level, [&](const BbCommand& queued) { return queued.isSameAs(*command); });
        remember(*command);
        level.push_front(std::move(command));
    }
    m_available.Unlock();
}

std::unique_ptr<BbCommand> BbCommandQueue::pop()
{
    XpSingleLock guard(&m_lock);
    for (Level& level : m_levels) {
        if (!level.empty()) {
            std::unique_ptr<BbCommand> command = std::move(level.front());
            level.pop_front();
            // Forgotten before it runs, so that a request arriving during execution is queued anew
            // instead of being taken for a repeat.
            forget(*command);
            return command;
        }
    }
    return nullptr;
}

std::unique_ptr<BbCommand> BbCommandQueue::popLevel(int32_t level)
{
    XpSingleLock guard(&m_lock);
    // An index out of range answers null just like an empty level. The semaphore is not touched
    // here, so a count may remain for a command taken this way.
    if (level < 0 || level >= kLevels || m_levels[level].empty())
        return nullptr;
    std::unique_ptr<BbCommand> command = std::move(m_levels[level].front());
    m_levels[level].pop_front();
    forget(*command);
    return command;
}

bool BbCommandQueue::hasCommands(int32_t level) const
{
    XpSingleLock guard(&m_lock);
    return level >= 0 && level < kLevels && !m_levels[level].empty();
}

void BbCommandQueue::clearLevel2()
{
    // Declared outside the locked block, so the commands, and the records they hold, are released
    // after the queue's lock is free again.
    Level doomed;
    {
        XpSingleLock guard(&m_lock);
        for (const std::unique_ptr<BbCommand>& command : m_levels[2])
            forget(*command);
        doomed.swap(m_levels[2]);
    }
}

void BbCommandQueue::reorder(int32_t code)
{
    XpSingleLock guard(&m_lock);
    // Commands with this code move to the front and both groups keep their order: with codes A1 B1
    // A2 B2 and B asked for, the level becomes B1 B2 A1 A2. Other levels are untouched.
    std::stable_partition(m_levels[2].begin(), m_levels[2].end(),
                          [code](const std::unique_ptr<BbCommand>& command) { return command->getCode() == code; });
}

void BbCommandQueue::removeCode(int32_t code)
{
    XpSingleLock guard(&m_lock);
    removeIf(m_levels[2], [code](const BbCommand& command) { return command.getCode() == code; });
}

void BbCommandQueue::removeForContents(const XpSharedPtr<BbContentsVector>& records, int32_t code)
{
    if (!records)
        return;
    XpSingleLock guard(&m_lock);
    // A code of 0 matches commands of every code. Records are compared by address, not by name,
    // and a command without a record stays queued.
    removeIf(m_levels[2], [&](const BbCommand& command) {
        if (code != 0 && command.getCode() != code)
            return false;
        const XpSharedPtr<BbContents> contents = command.getContents();
        return contents && std::any_of(records->begin(), records->end(),
                                       [&](const XpSharedPtr<BbContents>& r) { return r.get() == contents.get(); });
    });
}

std::vector<int32_t> BbCommandQueue::codesAt(int32_t level) const
{
    XpSingleLock guard(&m_lock);
    // A copy taken under the lock; the level may have changed by the time the caller reads it.
    std::vector<int32_t> codes;
    if (level >= 0 && level < kLevels)
        for (const std::unique_ptr<BbCommand>& command : m_levels[level])
            codes.push_back(command->getCode());
    return codes;
}

// --- Scheduler --------------------------------------------------------------------------

namespace {
// Only the address of this constant matters: it is unique within the program and serves as the
// identity of the group.
const char kSchedulerGroupKey = 0;
}

BbCommandScheduler::BbCommandScheduler(BfPriorityThreadGroupManager* groups) : m_groups(groups)
{
    // Started one step low. An unprivileged process may not raise it again;
    // the worker then gives way between commands instead (yieldIfInactive).
    m_worker = XpThread::Create(&BbCommandScheduler::run, this, XpThread::CurrentPriority() - 1);
    if (m_worker) {
        setGroupPriority(m_worker->GetPriority());
        addThread(m_worker);
    }
    if (m_groups)
        m_groups->addGroup(this);
}

BbCommandScheduler::~BbCommandScheduler()
{
    stop();
}

const void* BbCommandScheduler::groupKey()
{
    return &kSchedulerGroupKey;
}

const void* BbCommandScheduler::getGroupKey() const
{
    return groupKey();
}

XpResult BbCommandScheduler::push(std::unique_ptr<BbCommand> command, bool atFront)
{
    // Refused here because the queue would accept a null command silently and still release a
    // count for it.
    if (!command)
        return BB_E_BAD_REQUEST;
    if (atFront)
        m_queue.pushFront(std::move(command));
    else
        m_queue.push(std::move(command));
    return XP_OK;
}

void BbCommandScheduler::pause(bool waitForRunning)
{
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        // This alone keeps further commands from being popped; one already running goes on unless
        // the caller waits for it below.
        m_running = false;
    }
    if (waitForRunning) {
        // The worker holds the command lock for the whole of one command and
        // looks at the running flag again once it holds it.
        XpSingleLock guard(&m_commandLock);
    }
}

void BbCommandScheduler::resume()
{
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_running = true;
    }
    m_stateChanged.notify_all();
}

bool BbCommandScheduler::isPaused() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return !m_running;
}

void BbCommandScheduler::stop()
{
    // The manager must not touch the worker once it is gone.
    if (m_groups)
        m_groups->removeGroup(this);
    XpThread* worker = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_stop = true;
        // Taking the pointer out under the lock makes a second call harmless to the worker: the
        // destructor after an explicit stop finds null and does not join twice.
        std::swap(worker, m_worker);
    }
    // The worker may be waiting in either of two places: for the running state while paused, or on
    // the semaphore while the queue is empty. Both must be woken, or the join would not return.
    m_stateChanged.notify_all();
    m_queue.semaphore().Unlock();
    if (worker) {
        clearThreads();
        XpThread::Join(worker);
    }
}

bool BbCommandScheduler::waitUntilRunning()
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    m_stateChanged.wait(lock, [this] { return m_running || m_stop; });
    // Stop wins over running: if both are set, the worker ends without taking another command.
    return !m_stop;
}

uint32_t BbCommandScheduler::run(void* scheduler)
{
    static_cast<BbCommandScheduler*>(scheduler)->work();
    return 0;
}

void BbCommandScheduler::work()
{
    for (;;) {
        // One count is taken for each pass of the outer loop. The inner loop waits again after a
        // pause without taking another, so the count is not lost and its command stays due.
        m_queue.semaphore().Lock();
        // While paused, commands stay queued, where the view may still
        // reorder or clear them.
        for (;;) {
            if (!waitUntilRunning())
                return;
            XpSingleLock guard(&m_commandLock);
            std::unique_ptr<BbCommand> command;
            {
                std::lock_guard<std::mutex> state(m_stateLock);
                if (m_stop)
                    return;
                if (!m_running)
                    continue;   // paused meanwhile: wait again
                // Taken while the state cannot change, so that a command
                // queued after a pause has returned stays queued. Null for a
                // surplus count: a dropped duplicate or a cleared level.
                command = m_queue.pop();
            }
            // The state lock is already free here, so pause and resume can change the flag during
            // a long command. The command lock is still held, and that is what a waiting pause
            // relies on.
            if (command)
                command->execute();
            break;
        }
        yieldIfInactive();
    }
}

} // namespace browser
