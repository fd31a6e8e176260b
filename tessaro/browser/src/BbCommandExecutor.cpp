#include "tessaro_browser/BbCommandExecutor.h"

#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "tessaro_browser/BbCommandQueue.h"

namespace tessaro_browser {

namespace {

const char g_browserGroupKey = 0;

} // namespace

const void* bbBrowserThreadGroupKey()
{
    return &g_browserGroupKey;
}

BbCommandExecutor::BbCommandExecutor(BbCommandQueue* queue, BfPriorityThreadGroupManager* groups,
                                     LowerPriority lower)
    : m_queue(queue)
{
    m_running.store(true);
    // The worker starts one step low; a lowering the caller brings is
    // made as the worker starts. A refusal (0x8207) leaves the worker at
    // its priority; it runs all the same.
    m_thread = XpThread::Create(&BbCommandExecutor::threadBody, this,
                                lower ? XP_THREAD_PRIORITY_INHERIT : XpThread::CurrentPriority() - 1);
    if (!m_thread)
        m_running.store(false);
    if (m_thread) {
        if (lower)
            lower(m_thread);
        addThread(m_thread);
        setGroupPriority(m_thread->GetPriority());
    }
    if (!groups) {
        BfApplication* application = bfApplication();
        groups = application ? application->getThreadGroupManager() : nullptr;
    }
    m_groups = groups;
    if (m_groups)
        m_groups->addGroup(this);
}

BbCommandExecutor::~BbCommandExecutor()
{
    if (m_groups)
        m_groups->removeGroup(this);
    clearThreads();
    stop();
}

bool BbCommandExecutor::isIdle() const
{
    return !m_workEvent.IsSet();
}

void BbCommandExecutor::wake()
{
    ++m_wakes;
    m_workEvent.Set(true);
}

void BbCommandExecutor::sleep()
{
    m_workEvent.Set(false);
}

void BbCommandExecutor::stop()
{
    m_stopEvent.Set(true);
    if (m_thread && !m_thread->IsCurrent() && XpThread::Join(m_thread) == XP_OK)
        m_thread = nullptr;
}

void BbCommandExecutor::lockCommands()
{
    m_commandLock.Lock();
}

void BbCommandExecutor::unlockCommands()
{
    m_commandLock.Unlock();
}

uint32_t BbCommandExecutor::threadBody(void* executor)
{
    auto* self = static_cast<BbCommandExecutor*>(executor);
    self->run();
    self->m_running.store(false);
    return 0;
}

void BbCommandExecutor::run()
{
    for (;;) {
        {
            // A set stop wins over work.
            XpMultiLockOne wait(false, &m_stopEvent, &m_workEvent, nullptr, XP_INFINITE);
            if (wait.GetIndex() != 1)
                return;
        }
        m_commandLock.Lock();
        if (m_stopEvent.IsSet()) {
            m_commandLock.Unlock();
            return;
        }
        if (!m_queue) {
            sleep();
            m_commandLock.Unlock();
            continue;
        }
        if (m_queue->isEmpty()) {
            // Clear the signal first, then look once more: a command queued
            // after this look finds the executor idle and wakes it.
            sleep();
            if (m_queue->isEmpty()) {
                ++m_sleeps;
                m_commandLock.Unlock();
                continue;
            }
            wake();
        }
        BbCommandPtr command = m_queue->pop();
        if (command)
            command->execute();
        command.reset();
        m_commandLock.Unlock();
        if (yieldIfInactive())
            ++m_yields;
    }
}

} // namespace tessaro_browser
