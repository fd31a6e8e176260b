/*
 * Checks how families of worker threads take turns at full priority. A group has a key, and the
 * manager activates the groups with the requested key and deactivates its other registered groups.
 * Being inactive lowers the effective priority by one step and makes yieldIfInactive answer true,
 * while the threads' system priority stays as it was. The manager works on plain pointers to
 * groups owned by the tests, so a group must outlive its registration; here the manager is
 * declared after the groups and thus destroyed before them.
 */
#include <gtest/gtest.h>

#include "base/XpThread.h"
#include "base/XpWaitable.h"
#include "framework/BfPriorityThreadGroup.h"

namespace bf_priority_thread_group_test {

namespace {

// The tags of the two kinds of window (only their addresses matter).
char imageWindowsTag;
char browserWindowTag;

// A family of idle workers. Like the convert manager it may lower each
// worker by one step as it starts it; the first worker's priority becomes
// the group priority.
class WorkerGroup final : public BfPriorityThreadGroup {
public:
    WorkerGroup(const void* key, int workers, bool lowerEach) : m_key(key)
    {
        for (int i = 0; i < workers; ++i) {
            // The worker may run before this constructor ends. That works because m_stop, the
            // member it waits on, is initialised before the constructor body begins.
            XpThread* thread = XpThread::Create(&WorkerGroup::work, this);
            EXPECT_NE(thread, nullptr);
            if (!thread)
                continue;
            if (lowerEach) {
                EXPECT_EQ(thread->LowerPriority(), XP_OK);
            }
            addThread(thread);
        }
        // Read after the loop, so the group priority already includes the step taken by lowerEach.
        // Without threads there is no first worker to ask, and the priority stays 0.
        if (threadCount() > 0)
            setGroupPriority(threadAt(0)->GetPriority());
    }

    ~WorkerGroup() override
    {
        // The event must be set before joining, since the workers wait on it and would otherwise
        // not return. It also has to live until the last join, which holds because members are
        // destroyed after this body.
        m_stop.Set(true);
        for (size_t i = 0; i < threadCount(); ++i)
            XpThread::Join(threadAt(i));
    }

    const void* getGroupKey() const override { return m_key; }

    // Every worker runs at the system priority the group was given.
    void expectSystemPriorities(int32_t priority) const
    {
        for (size_t i = 0; i < threadCount(); ++i)
            EXPECT_EQ(threadAt(i)->GetPriority(), priority) << i;
    }

private:
    static uint32_t work(void* group)
    {
        // Blocks until the destructor sets the event; one Set has to release all the workers of
        // the group.
        static_cast<WorkerGroup*>(group)->m_stop.Lock();
        return 0;
    }

    const void* const m_key;
    XpManualEvent m_stop;
};

TEST(BfPriorityThreadGroup, TheLastActivatedWindowKindRunsItsWorkersAtFullPriority)
{
    WorkerGroup conversion(&imageWindowsTag, 2, true);
    WorkerGroup browser(&browserWindowTag, 1, false);
    // Both priorities are taken before the manager touches the groups, as the baseline for the
    // later comparisons.
    const int32_t conversionPriority = conversion.getGroupPriority();
    const int32_t browserPriority = browser.getGroupPriority();
    BfPriorityThreadGroupManager manager;
    manager.addGroup(&conversion);
    manager.addGroup(&browser);

    // Browser window, image window, browser window.
    manager.activateGroupsOf(&browserWindowTag);
    manager.activateGroupsOf(&imageWindowsTag);
    EXPECT_TRUE(conversion.isActive());
    EXPECT_FALSE(browser.isActive());
    manager.activateGroupsOf(&browserWindowTag);

    EXPECT_FALSE(conversion.isActive());
    // One step below the group's own priority; the checks further down show that the threads
    // themselves were not lowered.
    EXPECT_EQ(conversion.getEffectivePriority(), conversionPriority - 1);
    EXPECT_TRUE(conversion.yieldIfInactive());
    EXPECT_TRUE(browser.isActive());
    EXPECT_EQ(browser.getEffectivePriority(), browserPriority);
    EXPECT_FALSE(browser.yieldIfInactive());
    // No worker was ever lowered below its group priority where the system
    // would not let it back up.
    conversion.expectSystemPriorities(conversionPriority);
    browser.expectSystemPriorities(browserPriority);

    // Selects by group instead of by key, with the same effect on the other registered group.
    manager.activateGroup(&conversion);
    EXPECT_TRUE(conversion.isActive());
    EXPECT_FALSE(browser.isActive());
    EXPECT_EQ(browser.getEffectivePriority(), browserPriority - 1);
}

TEST(BfPriorityThreadGroup, ActivatingTheSameWindowKindAgainChangesNothing)
{
    WorkerGroup conversion(&imageWindowsTag, 2, true);
    WorkerGroup browser(&browserWindowTag, 1, false);
    BfPriorityThreadGroupManager manager;
    manager.addGroup(&conversion);
    manager.addGroup(&browser);

    // The second round is the point: a deactivation that lowered again would give the group
    // priority minus 2.
    for (int i = 0; i < 2; ++i) {
        manager.activateGroupsOf(&imageWindowsTag);
        EXPECT_TRUE(conversion.isActive());
        EXPECT_FALSE(browser.isActive());
        EXPECT_EQ(browser.getEffectivePriority(), browser.getGroupPriority() - 1);
        conversion.expectSystemPriorities(conversion.getGroupPriority());
    }
    EXPECT_EQ(conversion.setActive(true), XP_OK);
    EXPECT_EQ(browser.setActive(false), XP_OK);
    // Alternating never takes a family more than one step down.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(browser.setActive(true), XP_OK);
        EXPECT_EQ(browser.setActive(false), XP_OK);
    }
    EXPECT_EQ(browser.getEffectivePriority(), browser.getGroupPriority() - 1);
    browser.expectSystemPriorities(browser.getGroupPriority());
}

TEST(BfPriorityThreadGroup, GroupWithoutThreadsOnlyRecordsTheFlag)
{
    WorkerGroup empty(&browserWindowTag, 0, false);
    EXPECT_TRUE(empty.isActive());
    EXPECT_EQ(empty.getGroupPriority(), 0);
    EXPECT_EQ(empty.setActive(false), XP_OK);
    EXPECT_FALSE(empty.isActive());
    // The step is subtracted even with no threads present: 0 - 1 gives -1.
    EXPECT_EQ(empty.getEffectivePriority(), -1);
    EXPECT_EQ(empty.setActive(true), XP_OK);
    EXPECT_TRUE(empty.isActive());
}

TEST(BfPriorityThreadGroup, RemovingAGroupRegisteredTwiceRemovesOneRegistration)
{
    WorkerGroup twice(&browserWindowTag, 0, false);
    WorkerGroup other(&imageWindowsTag, 0, false);
    BfPriorityThreadGroupManager manager;
    manager.addGroup(&twice);
    manager.addGroup(&twice);
    manager.addGroup(&other);
    // A null group is accepted and must not disturb the later activations.
    manager.addGroup(nullptr);

    manager.removeGroup(&twice);
    manager.activateGroup(&other);
    EXPECT_FALSE(twice.isActive()); // still registered once

    manager.removeGroup(&twice);
    manager.removeGroup(&twice); // not registered any more: ignored
    // The earlier activation of the other group left this one inactive. It is set active by hand
    // so that the next activation would visibly switch it off if it were still registered.
    EXPECT_EQ(twice.setActive(true), XP_OK);
    manager.activateGroupsOf(&imageWindowsTag);
    EXPECT_TRUE(twice.isActive());

    manager.clear();
    manager.activateGroupsOf(&browserWindowTag);
    // Still active although the other key was just activated, which shows that clear dropped the
    // registration.
    EXPECT_TRUE(other.isActive());
}

} // namespace

} // namespace bf_priority_thread_group_test
