/*
 * Joins the command queue to the executor whose worker empties it. Scheduling pushes and then
 * wakes an idle worker; the other calls pass straight to one of the two.
 */
#include "tessaro_browser/BbCommandScheduler.h"

namespace tessaro_browser {

namespace {

constexpr XpResult kAnsweredByHurryUp = 0x8300;

} // namespace

BbCommandScheduler::BbCommandScheduler(BfPriorityThreadGroupManager* groups, BbCommandExecutor::LowerPriority lower)
    : m_executor(&m_queue, groups, lower)
{
}

// Stops the worker while the queue it reads from still exists.
BbCommandScheduler::~BbCommandScheduler()
{
    m_executor.stop();
}

void BbCommandScheduler::notify(const BbContentsNotificationPtr&) {}

XpResult BbCommandScheduler::schedule(const BbCommandPtr& command, bool byPriority)
{
    if (!command)
        return kBbEmptyArgument;
    m_queue.push(command, byPriority);
    // Asked after the push: the worker clears its signal and looks at the queue again before it
    // sleeps, so either it finds the command or this call finds it idle.
    if (m_executor.isIdle())
        m_executor.wake();
    return XP_OK;
}

void BbCommandScheduler::cancel(const XpSharedPtr<BbContents>& contents, int32_t kind)
{
    m_queue.cancel(contents, kind);
}

// Answers the same code whether or not there was anything to promote.
XpResult BbCommandScheduler::hurryUp(const BbContentsListPtr& list)
{
    if (list && !list->empty())
        m_queue.promote(*list, 0);
    return kAnsweredByHurryUp;
}

void BbCommandScheduler::purgeCancellable()
{
    m_queue.purgeCancellable();
}

void BbCommandScheduler::sortNormal()
{
    m_queue.sortNormal();
}

// Waits for a running command to end, then keeps the worker from starting another until
// unlockCommands().
void BbCommandScheduler::lockCommands()
{
    m_executor.lockCommands();
}

void BbCommandScheduler::unlockCommands()
{
    m_executor.unlockCommands();
}

void BbCommandScheduler::stopExecutor()
{
    m_executor.stop();
}

} // namespace tessaro_browser
