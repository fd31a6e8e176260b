#pragma once
// The browser's queued work in three levels, taken in this order: control
// commands, work moved forward for the visible records (urgent), ordinary
// work (normal). Within a level the front is taken first; levels filled by
// priority keep higher priorities first and equal ones in arrival order.
// Every operation holds the queue's lock for its whole duration, never
// while a command runs.

#include <deque>

#include "base/XpSyncObject.h"
#include "tessaro_browser/BbCommand.h"

namespace tessaro_browser {

class BbCommandQueue {
public:
    BbCommandQueue() = default;
    virtual ~BbCommandQueue();
    BbCommandQueue(const BbCommandQueue&) = delete;
    BbCommandQueue& operator=(const BbCommandQueue&) = delete;

    // Control commands go to the control level, where a new create or
    // hurry-up command replaces the one of its kind still waiting (cancels
    // accumulate); the others to normal. byPriority inserts after the last
    // command of greater or equal priority, else the command is appended.
    void push(const BbCommandPtr& command, bool byPriority);
    // The next command, or empty when all levels are empty.
    BbCommandPtr pop();
    bool isEmpty();

    // Removes from urgent and normal the commands about that very record of
    // that kind (0: of any kind); control is untouched.
    void cancel(const XpSharedPtr<BbContents>& contents, int32_t kind);
    // Removes every cancellable command from urgent and normal.
    void purgeCancellable();
    // Stable sort of normal, higher priority first.
    void sortNormal();
    // Moves the normal commands about the listed records (and of that kind,
    // 0 for any) to the front of urgent, ahead of earlier promoted ones of
    // equal priority.
    void promote(const BbContentsList& list, int32_t kind);

    // Counts per level, for the view's status and for tests.
    size_t controlCount();
    size_t urgentCount();
    size_t normalCount();
    // The levels' commands in order (control, urgent, normal).
    std::deque<BbCommandPtr> snapshot();

private:
    using Level = std::deque<BbCommandPtr>;

    std::deque<BbCommandPtr> m_normal;
    XpCriticalSection m_lock;
    std::deque<BbCommandPtr> m_urgent;
    std::deque<BbCommandPtr> m_control;
};

} // namespace tessaro_browser
