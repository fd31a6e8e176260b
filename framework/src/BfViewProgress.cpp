/*
 * Turns the notifications of a long operation into one percentage and into messages for a window.
 * setSteps() and setItemCount() describe the work as weighted steps repeated for a number of
 * items. notify() sorts what arrives: batch news first, then progress of the current step, then
 * end codes that move to the next step, and last the operation's errors and warnings.
 * updateProgress() and nextStep() expect the caller to hold m_lock, while tellWindow() is called
 * after it is released. After cancel(), later progress notifications carry the request back to
 * their poster.
 */
#include "framework/BfViewProgress.h"

#include <algorithm>

#include "framework/BfApplicationServices.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"

BfViewProgress::BfViewProgress() = default;

BfViewProgress::~BfViewProgress() = default;

void BfViewProgress::setSteps(const BfProgressStep* entries, int32_t count)
{
    // A null table leaves the old steps in place, while a count of zero or less with a non-null
    // pointer empties them.
    if (!entries)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_steps.assign(entries, entries + std::max(count, 0));
    m_totalWeight = 0.0;
    for (const BfProgressStep& step : m_steps)
        m_totalWeight += step.weight;
}

void BfViewProgress::setItemCount(int32_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // At least 1, because updateProgress() divides by it.
    m_itemCount = std::max(count, 1);
}

void BfViewProgress::setOperationCode(int32_t code)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_operationCode = code;
}

int32_t BfViewProgress::operationCode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_operationCode;
}

void BfViewProgress::start(bool followDocuments)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_active = true;
        m_followsDocuments = followDocuments;
        // Following a batch is sticky: a later start(false) doesn't clear it,
        // setFollowsBatch(false) does.
        m_followsBatch = m_followsBatch || followDocuments;
    }
    if (followDocuments)
        bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
            XpSharedPtr<BfDocument>(), bfNotificationProgressStarted, XpSharedPtr<BfObject>(), false, true)));
}

void BfViewProgress::setFollowsBatch(bool followsBatch)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_followsBatch = followsBatch;
}

bool BfViewProgress::isFollowingBatch() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_followsBatch;
}

// Stops the view but keeps the current step, the items done, the progress and a cancel request.
void BfViewProgress::reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_active = false;
    m_followsDocuments = false;
}

void BfViewProgress::cancel()
{
    int32_t operation;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_cancelRequested)
            return;
        m_cancelRequested = true;
        m_active = false;
        m_followsDocuments = false;
        operation = m_operationCode;
    }
    const XpSharedPtr<BfObject> code(new BfData<bfNotificationCode>(static_cast<bfNotificationCode>(operation)));
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document(), bfNotificationCancelRequest, code, false, true)));
}

double BfViewProgress::progress() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_progress;
}

bool BfViewProgress::isActive() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_active;
}

bool BfViewProgress::isFollowingDocuments() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_followsDocuments;
}

bool BfViewProgress::isCancelRequested() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cancelRequested;
}

bool BfViewProgress::hasFailed() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failed;
}

int32_t BfViewProgress::currentStep() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_currentStep;
}

int32_t BfViewProgress::itemsDone() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_itemsDone;
}

int32_t BfViewProgress::itemCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_itemCount;
}

int32_t BfViewProgress::stepCode(int32_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_steps.size())
        return -1;
    return m_steps[static_cast<size_t>(index)].startCode;
}

// Adds the weights of the steps done to the share of the current one. With weights 1 and 3, two
// items, one item done and the second step at 50 percent, before is 1 and current is 1.5, so 2.5 /
// 4 = 0.625 of the item is done, and (1 + 0.625) / 2 gives 81.25.
void BfViewProgress::updateProgress(double percentOfStep)
{
    if (m_totalWeight <= 0.0)
        return; // an empty table has no progress to show
    double before = 0.0;
    for (int32_t step = 0; step < m_currentStep && static_cast<size_t>(step) < m_steps.size(); ++step)
        before += m_steps[static_cast<size_t>(step)].weight;
    const double current = static_cast<size_t>(m_currentStep) < m_steps.size()
                               ? percentOfStep * 0.01 * m_steps[static_cast<size_t>(m_currentStep)].weight
                               : 0.0;
    m_progress = 100.0 * (m_itemsDone + (before + current) / m_totalWeight) / m_itemCount;
}

// Moves one step on, or to the next item when the steps run out or finishItem is set, and returns
// the code to tell the window. With two steps and one item, the first call returns
// bfNotificationStepFinished and the second bfNotificationOperationFinished; with two items the
// second returns bfNotificationItemFinished.
int32_t BfViewProgress::nextStep(bool finishItem)
{
    bool itemFinished = false;
    bool operationFinished = false;
    ++m_currentStep;
    if (static_cast<size_t>(m_currentStep) >= m_steps.size() || finishItem) {
        m_currentStep = 0;
        ++m_itemsDone;
        itemFinished = true;
        if (m_itemsDone >= m_itemCount) {
            m_active = false;
            m_followsDocuments = false;
            operationFinished = true;
        }
    }
    updateProgress(0.0);
    if (operationFinished) {
        // updateProgress() changes nothing when the weights add up to zero, so the end value is
        // set here.
        m_progress = 100.0;
        return bfNotificationOperationFinished;
    }
    return itemFinished ? bfNotificationItemFinished : bfNotificationStepFinished;
}

void BfViewProgress::tellWindow(int32_t code, XpSharedPtr<BfObject> data)
{
    forwardNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document(), static_cast<bfNotificationCode>(code), data, false, false)));
}

bool BfViewProgress::handleProgress(BfNotification& notification)
{
    bool moved = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Asked to stop: the poster learns it from every later progress
        // notification, also once the view no longer counts as active.
        if (m_cancelRequested)
            notification.cancel();
        // A progress code that belongs to another step moves nothing, yet the notification still
        // counts as handled.
        if (m_active && static_cast<size_t>(m_currentStep) < m_steps.size() &&
            notification.getCode() == m_steps[static_cast<size_t>(m_currentStep)].startCode) {
            // The cast relies on notify() having checked for bfNotificationTypeProgress.
            const auto& progress = static_cast<const BfNotificationProgress&>(notification);
            updateProgress(progress.getPercent());
            moved = true;
        }
    }
    notification.setHandled(true);
    if (moved)
        requestUpdate();
    return true;
}

bool BfViewProgress::handleEndCode(int32_t code)
{
    int32_t told;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Once the last item ended, late end codes (a display conversion
        // finishing after the save) no longer count.
        if (m_steps.empty() || m_itemsDone >= m_itemCount)
            return false;
        // The last step's end code finishes the item from an earlier step too: with three steps,
        // seeing it during the first skips the other two. The current step is compared first, so
        // in the last step it is an ordinary advance.
        if (code == m_steps[static_cast<size_t>(m_currentStep)].endCode)
            told = nextStep(false);
        else if (code == m_steps.back().endCode)
            told = nextStep(true);
        else
            return false;
    }
    tellWindow(told);
    return true;
}

bool BfViewProgress::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const int32_t code = notification->getCode();

    // Batch news, whatever document it concerns. A batch's end ends only a
    // batch's view: one that ended before or beside a save (its end still
    // on the bus when the save's dialog came up) says nothing of the save.
    if (code == bfNotificationBatchFinished) {
        if (!isFollowingBatch())
            return false;
        reset();
        forwardNotification(notification);
        return false;
    }
    if (code == bfNotificationBatchMessage) {
        forwardNotification(notification);
        notification->setHandled(true);
        return true;
    }

    if (isFollowingDocuments()) {
        if (code == bfNotificationDocumentRead) {
            // The document just read becomes the view's document, so that the comparison further
            // down lets its progress through.
            setDocument(notification->getDocument());
            forwardNotification(notification);
            return false;
        }
        if (code == bfNotificationBatchItemFinished) {
            int32_t told = 0;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // isFollowingDocuments() has released the lock since, so the count is checked here
                // again; told stays 0 when the items are all done.
                if (m_itemsDone < m_itemCount)
                    told = nextStep(true);
            }
            if (told != 0)
                tellWindow(told);
            notification->setHandled(true);
            return true;
        }
    }

    // Two null pointers are equal, so a view without a document takes the notifications that carry
    // none.
    if (notification->getDocument().get() != document().get())
        return false;
    if (notification->getType() == bfNotificationTypeProgress)
        return handleProgress(*notification);
    if (handleEndCode(code)) {
        notification->setHandled(true);
        return true;
    }
    const int32_t operation = operationCode();
    // With -1 no operation code is watched. A cancelled operation and
    // bfNotificationVzkConversionFinished still reach the window then, and also when a different
    // code is watched.
    if (operation == -1 || operation != code) {
        if (code == bfNotificationOperationCancelled || code == bfNotificationVzkConversionFinished) {
            forwardNotification(notification);
            notification->setHandled(true);
            return true;
        }
        return false;
    }
    if (notification->getType() == bfNotificationTypeError) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_failed = true;
        }
        // The notification itself goes along as data; it isn't marked as handled here, unlike an
        // end code.
        tellWindow(bfNotificationOperationError, notification);
    } else if (notification->getType() == bfNotificationTypeWarning) {
        tellWindow(bfNotificationOperationWarning, notification);
    }
    return false;
}
