#pragma once
// Families of background workers that give way together.
//
// The converter runs two families of workers: the conversion workers of the
// open images and the worker of the file browser. Whichever kind of window
// the user activated last has its family at full speed; the other family
// runs one step below. A BfPriorityThreadGroup is one family; the
// application's BfPriorityThreadGroupManager knows them all and switches
// them when a window is activated.
//
// An ordinary process may lower a thread's scheduling priority but never
// raise it again, so a family that gave way could never get its speed back.
// The group therefore leaves the threads' priorities as they are while it
// gives way, and its workers give way themselves: they call
// yieldIfInactive between two pieces of work, which hands the processor to
// other threads while the group is inactive. On activation each thread is
// set to the group priority again, which undoes any change made behind the
// group's back as far as the system allows.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSyncObject.h"

class XpThread;

class BfPriorityThreadGroup {
public:
    // No threads, active, group priority 0.
    BfPriorityThreadGroup() = default;
    // The threads belong to the subclass, which stops them.
    virtual ~BfPriorityThreadGroup();
    BfPriorityThreadGroup(const BfPriorityThreadGroup&) = delete;
    BfPriorityThreadGroup& operator=(const BfPriorityThreadGroup&) = delete;

    // Names the kind of window whose activation raises this group: the
    // address of a static object of the subclass's own.
    virtual const void* getGroupKey() const = 0;

    // Raises or lowers the group; nothing happens unless the state changes.
    // Raising sets every thread to the group priority; 0 or the code of the
    // first thread that refuses.
    XpResult setActive(bool active);
    // Read by the workers at any time.
    bool isActive() const { return m_active.load(std::memory_order_acquire); }

    // The priority of the workers while the group is active.
    int32_t getGroupPriority() const { return m_groupPriority; }
    // The priority the workers run at: the group priority while active, one
    // step below while not.
    int32_t getEffectivePriority() const;

    // Called by a worker of the group between two pieces of work: while the
    // group is inactive, lets other threads run first. True when it gave way.
    bool yieldIfInactive() const;

    size_t threadCount() const { return m_threads.size(); }
    XpThread* threadAt(size_t index) const { return index < m_threads.size() ? m_threads[index] : nullptr; }

protected:
    // Filled by the subclass as it starts its threads, before the group is
    // registered; neither is locked afterwards. Null is ignored.
    void addThread(XpThread* thread);
    // Forgets every thread, before the subclass stops them; the group must
    // no longer be registered.
    void clearThreads() { m_threads.clear(); }
    void setGroupPriority(int32_t priority) { m_groupPriority = priority; }

private:
    std::vector<XpThread*> m_threads;
    std::atomic<bool> m_active{true};
    int32_t m_groupPriority = 0;
};

// The application's groups, in registration order. Groups are not owned.
class BfPriorityThreadGroupManager {
public:
    BfPriorityThreadGroupManager() = default;
    virtual ~BfPriorityThreadGroupManager();
    BfPriorityThreadGroupManager(const BfPriorityThreadGroupManager&) = delete;
    BfPriorityThreadGroupManager& operator=(const BfPriorityThreadGroupManager&) = delete;

    // Registers a group (a group registered twice is switched twice). Null
    // is ignored.
    void addGroup(BfPriorityThreadGroup* group);
    // Removes its first registration; an unknown group is ignored.
    void removeGroup(BfPriorityThreadGroup* group);
    void clear();

    // Raises the group and lowers every other one.
    void activateGroup(BfPriorityThreadGroup* group);
    // Raises the groups whose key is the given one and lowers the others;
    // a window calls it with its kind's key when it is activated.
    void activateGroupsOf(const void* key);

private:
    std::vector<BfPriorityThreadGroup*> m_groups;
    mutable XpCriticalSection m_lock;
};
