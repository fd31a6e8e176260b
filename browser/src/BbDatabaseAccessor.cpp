/*
 * Common base for the sources of records: it checks requests, wraps them in commands for the
 * scheduler and offers the read methods that a concrete source replaces. A source is opened first,
 * which fills the list of root types; the working types are a selection from that list. One mutex
 * guards both lists and the changes of the gate, while the open, started and cancelled flags are
 * atomics. The gate is a separate event on which threads can wait until the accessor is unblocked.
 */
#include "browser/BbDatabaseAccessor.h"

#include <algorithm>
#include <utility>

#include "browser/BbCommand.h"
#include "browser/BbCore.h"
#include "browser/BbPixmapKeeper.h"

namespace browser {

BbDatabaseAccessor::BbDatabaseAccessor(BbCommandScheduler* scheduler, BbContentsNotificationSender* sender,
                                       XpSharedPtr<BbPixmapKeeper> keeper)
    : m_scheduler(scheduler), m_sender(sender), m_keeper(std::move(keeper))
{
}

BbDatabaseAccessor::BbDatabaseAccessor(BbCore& core)
    : BbDatabaseAccessor(core.getScheduler(), core.getNotificationSender(), core.getPixmapKeeper())
{
}

BbDatabaseAccessor::~BbDatabaseAccessor()
{
    // Opening the gate lets go a thread held in waitUnblocked.
    m_gate.Set(true);
}

XpResult BbDatabaseAccessor::cancelReads()
{
    if (m_scheduler)
        m_scheduler->queue().clearLevel2();
    m_cancelled.store(true, std::memory_order_release);
    return XP_OK;
}

XpResult BbDatabaseAccessor::open()
{
    // Collected before the lock is taken, so that m_lock is held only for the assignment.
    std::vector<int32_t> roots = collectRoots();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_rootTypes = roots;
        m_workingTypes = std::move(roots);
    }
    // Set last, so that the accessor does not count as open before its lists are filled.
    m_open.store(true, std::memory_order_release);
    return XP_OK;
}

// Checks the state and the key before queueing, so a bad key is reported at once and not later by
// the command. The command receives a plain pointer to this accessor.
XpResult BbDatabaseAccessor::enumerate(const BbContentsKey& key, int32_t argument)
{
    if (!isOpen())
        return BB_E_NOT_OPEN;
    if (!contains(key))
        return BB_E_NO_SUCH_KEY;
    if (!m_scheduler)
        return BB_E_NOT_OPEN;
    return m_scheduler->push(std::make_unique<BbCommandEnumContents>(key, argument, this), false);
}

// Maps the kind to a command and queues it. versionIndex matters only for version thumbnails, and
// XP_OK tells only that the kind was known.
XpResult BbDatabaseAccessor::requestImage(const XpSharedPtr<BbContents>& contents, int32_t kind, bool atFront,
                                          bool force, int32_t versionIndex)
{
    std::unique_ptr<BbCommand> command;
    switch (kind) {
    case bbCommandReadThumbnail:
        command = std::make_unique<BbCommandReadThumbnail>(contents, this, force);
        break;
    case bbCommandReadVersionThumbnail:
        command = std::make_unique<BbCommandReadVersionThumbnail>(contents, this, force, versionIndex);
        break;
    case bbCommandReadLargeImage:
        command = std::make_unique<BbCommandReadLargeImage>(contents, this, force);
        break;
    default:
        return BB_E_BAD_REQUEST;
    }
    if (m_scheduler)
        m_scheduler->push(std::move(command), atFront);
    return XP_OK;
}

XpResult BbDatabaseAccessor::start()
{
    m_started.store(true, std::memory_order_release);
    // The result is dropped on purpose of the return value: BB_E_GATE only says that the gate was
    // open already, and start still succeeds.
    unblock();
    return XP_OK;
}

// Clears the flag only; the gate keeps its state, so threads are held back only by block.
XpResult BbDatabaseAccessor::stop()
{
    m_started.store(false, std::memory_order_release);
    return XP_OK;
}

XpResult BbDatabaseAccessor::block()
{
    // The lock makes the test and the change one step. Of two threads calling block together, one
    // closes the gate and the other gets BB_E_GATE.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_gate.IsSet())
        return BB_E_GATE;
    m_gate.Set(false);
    return XP_OK;
}

XpResult BbDatabaseAccessor::unblock()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_gate.IsSet())
        return BB_E_GATE;
    m_gate.Set(true);
    return XP_OK;
}

XpResult BbDatabaseAccessor::waitUnblocked()
{
    // Waits without m_lock, because unblock needs that lock to open the gate.
    return m_gate.Lock();
}

// This and the next three reads are refusals for sources that do not provide the operation.
XpResult BbDatabaseAccessor::readFileInformation(const XpSharedPtr<BbContents>&)
{
    return BB_E_NOT_SUPPORTED_HERE;
}

XpResult BbDatabaseAccessor::readThumbnail(const XpSharedPtr<BbContents>&, bool)
{
    return BB_E_NOT_SUPPORTED_HERE;
}

XpResult BbDatabaseAccessor::readVersionThumbnail(const XpSharedPtr<BbContents>&, bool, int32_t)
{
    return BB_E_NOT_SUPPORTED_HERE;
}

XpResult BbDatabaseAccessor::readLargeImage(const XpSharedPtr<BbContents>&, XpPointTemplate<int32_t>, bool)
{
    return BB_E_NOT_SUPPORTED_HERE;
}

// Keeps the caller's order and duplicates but drops types that are not roots: with roots 1 and 2,
// a request for 2, 3, 2 gives 2, 2.
void BbDatabaseAccessor::setWorkingTypes(const std::vector<int32_t>& types)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<int32_t> working;
    for (int32_t type : types)
        if (std::find(m_rootTypes.begin(), m_rootTypes.end(), type) != m_rootTypes.end())
            working.push_back(type);
    m_workingTypes = std::move(working);
}

void BbDatabaseAccessor::selectTypeGroup(uint32_t mask)
{
    // Exactly one of the two group bits is accepted; with any other mask, both bits together
    // included, the working types stay as they are.
    if (mask != 0x10000000u && mask != 0x20000000u)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<int32_t> working;
    for (int32_t type : m_rootTypes)
        if ((static_cast<uint32_t>(type) & mask) != 0)
            working.push_back(type);
    m_workingTypes = std::move(working);
}

// Undoes a narrowing by setWorkingTypes or selectTypeGroup. The roots are not collected again.
void BbDatabaseAccessor::refreshRoots()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_workingTypes = m_rootTypes;
}

bool BbDatabaseAccessor::isAcceptedType(int32_t type) const
{
    // Both searches run under one lock, so they see lists that belong together.
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_rootTypes.begin(), m_rootTypes.end(), type) != m_rootTypes.end() &&
           std::find(m_workingTypes.begin(), m_workingTypes.end(), type) != m_workingTypes.end();
}

std::vector<int32_t> BbDatabaseAccessor::getRootTypes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rootTypes;
}

std::vector<int32_t> BbDatabaseAccessor::getWorkingTypes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_workingTypes;
}

// The record starts without a parent and shares the accessor's pixmap keeper.
XpSharedPtr<BbContents> BbDatabaseAccessor::makeContents(const XpString& path) const
{
    XpSharedPtr<BbContents> contents(new BbContents(path, XpSharedPtr<BbContents>()));
    contents->setPixmapKeeper(m_keeper);
    return contents;
}

} // namespace browser
