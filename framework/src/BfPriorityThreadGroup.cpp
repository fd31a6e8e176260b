/*
 * Lets one set of worker threads run ahead of others by switching groups between active and
 * inactive. The manager flips the groups under its lock, and activation sets the threads' priority
 * at once, while workers of an inactive group give way by calling yieldIfInactive. Groups and
 * threads are held as raw pointers and not deleted here, so a group has to leave the manager
 * before it is destroyed.
 */
#include "framework/BfPriorityThreadGroup.h"

#include <algorithm>

#include "base/XpThread.h"

// --- BfPriorityThreadGroup --------------------------------------------------

BfPriorityThreadGroup::~BfPriorityThreadGroup() = default;

void BfPriorityThreadGroup::addThread(XpThread* thread)
{
    if (thread)
        m_threads.push_back(thread);
}

XpResult BfPriorityThreadGroup::setActive(bool active)
{
    // The exchange returns the former state, so repeated calls with the same state do not touch
    // the threads.
    if (m_active.exchange(active, std::memory_order_acq_rel) == active)
        return XP_OK;
    // Giving way is left to the workers (yieldIfInactive): a priority
    // lowered here could not be raised again.
    if (!active)
        return XP_OK;
    for (XpThread* thread : m_threads) {
        const XpResult result = thread->SetPriority(m_groupPriority);
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

int32_t BfPriorityThreadGroup::getEffectivePriority() const
{
    // One step less while inactive, say 4 for a group priority of 5; this only reports the value.
    return isActive() ? m_groupPriority : m_groupPriority - 1;
}

bool BfPriorityThreadGroup::yieldIfInactive() const
{
    if (isActive())
        return false;
    xpYield();
    return true;
}

// --- BfPriorityThreadGroupManager -------------------------------------------

BfPriorityThreadGroupManager::~BfPriorityThreadGroupManager() = default;

void BfPriorityThreadGroupManager::addGroup(BfPriorityThreadGroup* group)
{
    if (!group)
        return;
    XpSingleLock guard(&m_lock);
    m_groups.push_back(group);
}

void BfPriorityThreadGroupManager::removeGroup(BfPriorityThreadGroup* group)
{
    XpSingleLock guard(&m_lock);
    // An unknown group is ignored; of a group added twice, one entry goes.
    const auto found = std::find(m_groups.begin(), m_groups.end(), group);
    if (found != m_groups.end())
        m_groups.erase(found);
}

void BfPriorityThreadGroupManager::clear()
{
    XpSingleLock guard(&m_lock);
    m_groups.clear();
}

void BfPriorityThreadGroupManager::activateGroup(BfPriorityThreadGroup* group)
{
    XpSingleLock guard(&m_lock);
    // Null activates nothing and makes every listed group inactive.
    if (group)
        group->setActive(true);
    for (BfPriorityThreadGroup* other : m_groups) {
        if (other != group)
            other->setActive(false);
    }
}

void BfPriorityThreadGroupManager::activateGroupsOf(const void* key)
{
    XpSingleLock guard(&m_lock);
    for (BfPriorityThreadGroup* group : m_groups)
        group->setActive(group->getGroupKey() == key);
}
