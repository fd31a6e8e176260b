#pragma once
// Where the browser's background work is handed in: the scheduler owns the
// command queue and the executor whose worker runs it. It observes the
// contents notifications but does not act on them.

#include "tessaro_browser/BbCommandExecutor.h"
#include "tessaro_browser/BbCommandQueue.h"
#include "tessaro_browser/BbContentsNotification.h"

namespace tessaro_browser {

class BbCommandScheduler : public BbContentsObserver {
public:
    // The executor's group is registered with `groups` (the application's
    // manager when null).
    explicit BbCommandScheduler(BfPriorityThreadGroupManager* groups = nullptr,
                                BbCommandExecutor::LowerPriority lower = nullptr);
    // Stops the worker, then releases the commands that never ran.
    ~BbCommandScheduler() override;

    void notify(const BbContentsNotificationPtr& notification) override;

    // Queues the command and wakes an idle worker: 0, or 0x8002 for an
    // empty pointer (nothing is queued).
    XpResult schedule(const BbCommandPtr& command, bool byPriority);
    void cancel(const XpSharedPtr<BbContents>& contents, int32_t kind);
    // Moves the listed records' queued work forward; answers 0x8300.
    virtual XpResult hurryUp(const BbContentsListPtr& list);
    void purgeCancellable();
    void sortNormal();

    void lockCommands();
    void unlockCommands();
    void stopExecutor();

    BbCommandQueue& queue() { return m_queue; }
    BbCommandExecutor& executor() { return m_executor; }

private:
    BbCommandQueue m_queue;
    BbCommandExecutor m_executor;
};

} // namespace tessaro_browser
