#pragma once
// BfViewProgress: turns the notifications of a long operation (developing
// and saving a document, converting a RAW file before it opens, a batch
// over many files) into one overall percentage and into step, item and end
// events for a progress dialog, and carries the user's cancel request back
// to the workers.
//
// An operation is a table of steps, each with the code of its progress
// notifications, the code that ends it and a weight; the table repeats for
// each item (the files of a batch). The view hands its window side:
//  - 20028 when a step ends, 20029 when an item ends, 20030 when the last
//    item ends (new notifications for the view's document);
//  - 20033 / 20034 carrying an error / a warning of the watched operation;
//  - 20032 (cancelled) and 20040 (a RAW conversion ended) of other
//    operations, 20001 while it follows documents, 20035 (batch message)
//    as it comes, and 20037 (a batch's end) only to the view of a batch:
//    the end of a batch that ran before or beside a save is not the save's;
// and asks it to repaint (requestUpdate) when the percentage moved.
//
// notify runs on the bus's dispatcher threads; the dialog reads the state
// from its own thread. Everything is guarded by the view's lock, which is
// never held while the window side runs.

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/BfObject.h"
#include "framework/BfView.h"

// One step of an operation.
struct BfProgressStep {
    int32_t startCode; // code of the step's progress notifications
    int32_t endCode;   // code that ends the step
    double weight;
};

class BfViewProgress : public BfView {
public:
    BfViewProgress();
    ~BfViewProgress() override;

    // Replaces the table by the count entries (nothing for a null table)
    // and sums their weights.
    void setSteps(const BfProgressStep* entries, int32_t count);
    // Items the table repeats over (at least 1); 1 at first.
    void setItemCount(int32_t count);
    // The code of the watched operation (for example 10003, saving), which
    // a cancel request carries; -1 at first.
    void setOperationCode(int32_t code);
    int32_t operationCode() const;

    // Starts watching. Following documents, 20001 re-targets the view and
    // 20038 finishes an item, and the start is announced (20036).
    void start(bool followDocuments);
    // The view is a batch's (a batch's end, 20037, ends its operation),
    // told before the batch starts, whose end may come before the view
    // starts. Starting to follow documents makes it one as well.
    void setFollowsBatch(bool followsBatch);
    bool isFollowingBatch() const;
    // Stops watching and following.
    void reset();
    // The first call stops watching and asks the workers to stop (20031
    // carrying the operation code); later calls do nothing.
    void cancel();

    // Overall progress in percent, 0 to 100.
    double progress() const;
    bool isActive() const;
    bool isFollowingDocuments() const;
    bool isCancelRequested() const;
    bool hasFailed() const;
    int32_t currentStep() const;
    int32_t itemsDone() const;
    int32_t itemCount() const;
    // The start code of the entry; -1 outside the table.
    int32_t stepCode(int32_t index) const;

    bool notify(XpSharedPtr<BfNotification> notification) override;

protected:
    // With the lock held.
    void updateProgress(double percentOfStep);
    // Moves to the next step (or item, with finishItem) and answers the
    // code to hand the window side: 20030, 20029 or 20028. With the lock
    // held.
    int32_t nextStep(bool finishItem);

private:
    // Hands the window side a new notification of the code for the view's
    // document, carrying data.
    void tellWindow(int32_t code, XpSharedPtr<BfObject> data = XpSharedPtr<BfObject>());
    bool handleProgress(BfNotification& notification);
    // An end code of the table; false when the code ends nothing.
    bool handleEndCode(int32_t code);

    mutable std::mutex m_lock;
    std::vector<BfProgressStep> m_steps;
    double m_totalWeight = 0.0;
    int32_t m_itemCount = 1;
    int32_t m_itemsDone = 0;
    int32_t m_currentStep = 0;
    double m_progress = 0.0;
    bool m_followsDocuments = false;
    bool m_followsBatch = false;
    bool m_active = false;
    bool m_cancelRequested = false;
    bool m_failed = false;
    int32_t m_operationCode = -1;
};
