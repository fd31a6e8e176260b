#pragma once
// The one worker thread that runs the browser's commands.
//
// The worker sleeps until `wake` says there may be work, then takes the
// command lock, pops and runs one command at a time until the queue is
// empty, and sleeps again. Whoever must change the queue while no command
// runs (opening another folder) holds the command lock. The worker runs one
// priority step below normal (a refusal is ignored) and belongs to the
// browser's thread group: while another kind of window is active it gives
// way between two commands.
//
// No wake-up is lost: the worker clears its work signal before it tests the
// queue a last time, so a command queued in between is either seen by that
// test or finds the executor idle and wakes it.

#include <atomic>
#include <cstdint>

#include "base/XpWaitable.h"
#include "framework/BfPriorityThreadGroup.h"

class XpThread;

namespace tessaro_browser {

class BbCommandQueue;

// The key of the browser's thread group, shared with the browser frame,
// whose activation raises the group.
const void* bbBrowserThreadGroupKey();

class BbCommandExecutor : public BfPriorityThreadGroup {
public:
    // How the worker is lowered one step once started, where a test stands
    // in for the system; without it the worker starts one step low.
    using LowerPriority = XpResult (*)(XpThread* thread);

    // Starts the worker and registers the group with `groups` (the
    // application's manager when null is given and an application exists).
    explicit BbCommandExecutor(BbCommandQueue* queue, BfPriorityThreadGroupManager* groups = nullptr,
                               LowerPriority lower = nullptr);
    // Unregisters the group and stops the worker (a command under way ends
    // first).
    ~BbCommandExecutor() override;

    const void* getGroupKey() const override { return bbBrowserThreadGroupKey(); }

    // True while the work signal is clear.
    virtual bool isIdle() const;
    virtual void wake();
    virtual void sleep();

    // Stops the worker after the command under way; queued commands stay
    // unexecuted.
    void stop();
    // True once stop was asked for.
    bool isStopping() const { return m_stopEvent.IsSet(); }
    // True while the worker's loop runs (from its start until it returned).
    bool isWorkerRunning() const { return m_running.load(); }
    // Waits until no command runs and keeps it so until unlockCommands.
    void lockCommands();
    void unlockCommands();

    // How often the worker gave way to other threads, and how often it went
    // to sleep on an empty queue.
    uint32_t yieldCount() const { return m_yields.load(); }
    uint32_t sleepCount() const { return m_sleeps.load(); }
    uint32_t wakeCount() const { return m_wakes.load(); }

private:
    static uint32_t threadBody(void* executor);
    void run();

    BbCommandQueue* const m_queue;
    XpThread* m_thread = nullptr;
    XpManualEvent m_stopEvent;
    XpManualEvent m_workEvent;
    XpSemaphore m_commandLock{1};
    BfPriorityThreadGroupManager* m_groups = nullptr;
    std::atomic<uint32_t> m_yields{0};
    std::atomic<uint32_t> m_sleeps{0};
    std::atomic<uint32_t> m_wakes{0};
    std::atomic<bool> m_running{false};
};

} // namespace tessaro_browser
