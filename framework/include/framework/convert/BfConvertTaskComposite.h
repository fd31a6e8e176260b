#pragma once
// BfConvertTaskComposite: a chain of convert tasks run one after the other
// on one worker, for one destination tile (RAW data -> engine -> display
// pixels -> aspect mask -> colour management, say).
//
// The chain stops at the first step that does not answer 0. A zoom step
// that drew a placeholder (0xC400) ends the chain quietly: the answer is 0
// but no tile is marked done, so that the exact conversion of the level
// still runs later. Only when every step converted are the destination
// tiles of all steps marked done.
//
// Threads: run on one worker; cancel from any thread, which reaches the
// converter of the step that is running.
//
// The convert manager keeps its pending tasks in a BfTaskQueue, highest
// priority first; insertByPriority and resortByPriority keep it so, and are
// called with the manager's queue lock held.

#include <cstdint>
#include <deque>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "framework/BfConvertTask.h"

class BfConvertTaskComposite : public BfConvertTask {
public:
    explicit BfConvertTaskComposite(XpSharedPtr<BfDocument> document);
    ~BfConvertTaskComposite() override;

    // Appends a step; steps are added by the chain builder before the task
    // is queued.
    void addSubTask(XpSharedPtr<BfConvertTask> task);
    int32_t subTaskCount() const { return static_cast<int32_t>(m_subTasks.size()); }
    bool isEmpty() const { return m_subTasks.empty(); }
    // i must be an index; empty otherwise.
    XpSharedPtr<BfConvertTask> subTaskAt(int32_t i) const;

    // Marks the composite cancelled, then cancels the steps in order up to
    // the first that answers non-zero; that code, or 0.
    XpResult cancel() override;
    // Runs the steps (see above); 0, or the first failing step's code.
    XpResult run() override;

private:
    std::deque<XpSharedPtr<BfConvertTask>> m_subTasks;
};

// The convert manager's pending tasks, highest priority first.
using BfTaskQueue = std::deque<XpSharedPtr<BfTransactionObject>>;

// Inserts task before the first queued task of lower priority; tasks of
// equal priority run in the order they were inserted.
void insertByPriority(BfTaskQueue& queue, const XpSharedPtr<BfTransactionObject>& task);
// Orders the queue again after priorities changed; equal priorities keep
// their previous order.
void resortByPriority(BfTaskQueue& queue);
