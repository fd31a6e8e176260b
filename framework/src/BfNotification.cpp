/*
 * Carries one message from a poster to its observers and, when synchronous, an answer back. A
 * synchronous notification owns a semaphore: the poster blocks in waitForResult until setResult or
 * answerIfUnanswered stores a number and unlocks it. An asynchronous one has no semaphore, so it
 * can be answered but not waited for. Prompts are built synchronous and non-propagating, with
 * their texts under one mutex; progress notifications are built asynchronous and propagating, and
 * estimate time from the percentage reached.
 */
#include "framework/BfNotification.h"

#include <utility>

#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "base/XpWaitable.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfNotificationManager.h"

// --- BfNotification ---------------------------------------------------------

BfNotification::BfNotification(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                               XpSharedPtr<BfObject> data, bool synchronous, bool propagate)
    : m_document(std::move(document)),
      m_code(code),
      m_data(std::move(data)),
      m_propagate(propagate),
      m_semaphore(synchronous ? std::make_unique<XpSemaphore>(0, XpSemaphore::UNLIMITED) : nullptr)
{
}

BfNotification::~BfNotification() = default;

XpResult BfNotification::setHandled(bool handled)
{
    m_handled.store(handled, std::memory_order_release);
    return XP_OK;
}

XpResult BfNotification::cancel()
{
    // Only the request is recorded here; a poster blocked in waitForResult stays blocked until an
    // answer arrives.
    m_cancelRequested.store(true, std::memory_order_release);
    return XP_OK;
}

// Overwrites an answer that is already there, unlike answerIfUnanswered. Marking the answer as
// taken first makes a later answerIfUnanswered return false, so a default answer cannot replace
// this one.
XpResult BfNotification::setResult(int32_t result)
{
    m_answerTaken.store(true, std::memory_order_relaxed);
    // The answer is in place before the poster can be released.
    m_result.store(result, std::memory_order_release);
    m_answered.store(true, std::memory_order_release);
    if (m_semaphore)
        m_semaphore->Unlock();
    return XP_OK;
}

// The exchange lets one caller through: of two threads racing here, the first sees false and
// stores its result, the second sees true and leaves without touching the result or the semaphore.
bool BfNotification::answerIfUnanswered(int32_t result)
{
    if (m_answerTaken.exchange(true, std::memory_order_acq_rel))
        return false;
    m_result.store(result, std::memory_order_release);
    m_answered.store(true, std::memory_order_release);
    if (m_semaphore)
        m_semaphore->Unlock();
    return true;
}

// A timeout of zero or more is one timed wait; a negative one waits without limit. Without a
// semaphore there is nothing to wait on and the call fails at once.
XpResult BfNotification::waitForResult(int32_t timeoutSeconds)
{
    if (!m_semaphore)
        return BF_E_NOT_SYNCHRONOUS;
    // An answer that an earlier wait has already taken is still an answer.
    if (isAnswered())
        return XP_OK;
    if (timeoutSeconds >= 0)
        return m_semaphore->TimedLock(timeoutSeconds);

    XpResult result = m_semaphore->TryLock();
    // An unlimited wait polls instead of blocking, so that the waiting thread keeps pumping
    // application messages. Any result other than a timeout, failure included, ends the loop.
    while (result == XP_E_TIMEOUT) {
        bfPumpApplicationMessages();
        xpSleep(10);
        result = m_semaphore->TryLock();
    }
    return result;
}

// --- BfNotificationInternal ---------------------------------------------------

BfNotificationInternal::BfNotificationInternal(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                                               XpSharedPtr<BfObject> data, bool synchronous, bool propagate)
    : BfNotification(std::move(document), code, std::move(data), synchronous, propagate)
{
}

// --- Prompts ------------------------------------------------------------------

BfNotificationWithPrompt::BfNotificationWithPrompt(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                                                   XpSharedPtr<BfObject> data, uint32_t kind)
    : BfNotification(std::move(document), code, std::move(data), true, false),
      m_style(static_cast<uint32_t>(bfPromptOk) | kind),
      m_caption(bfGetString(u"Strings/ApplicationName"))
{
}

XpString BfNotificationWithPrompt::getCaption() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_caption;
}

XpString BfNotificationWithPrompt::getMessage() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_message;
}

XpString BfNotificationWithPrompt::getCheckBoxText() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_checkBoxText;
}

XpString BfNotificationWithPrompt::getSuppressKey() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_suppressKey;
}

void BfNotificationWithPrompt::setCaption(const XpString& caption)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_caption = caption;
}

void BfNotificationWithPrompt::setMessage(const XpString& message)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_message = message;
}

void BfNotificationWithPrompt::setCheckBoxText(const XpString& text)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_checkBoxText = text;
}

void BfNotificationWithPrompt::setSuppressKey(const XpString& key)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_suppressKey = key;
}

void BfNotificationWithPrompt::setButtons(uint32_t buttons)
{
    // The style word holds buttons and kind together. The loop swaps in new buttons but keeps the
    // kind bits; when another thread changes the word in between, the failed exchange reloads
    // style and the merge is redone.
    uint32_t style = m_style.load(std::memory_order_relaxed);
    while (!m_style.compare_exchange_weak(style, buttons | (style & bfPromptKindMask), std::memory_order_acq_rel))
    {
    }
}

BfNotificationInformation::BfNotificationInformation(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                                                     XpSharedPtr<BfObject> data)
    : BfNotificationWithPrompt(std::move(document), code, std::move(data), bfPromptKindInformation)
{
}

BfNotificationWarning::BfNotificationWarning(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                                             XpSharedPtr<BfObject> data)
    : BfNotificationWithPrompt(std::move(document), code, std::move(data), bfPromptKindWarning)
{
}

BfNotificationError::BfNotificationError(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                                         XpSharedPtr<BfObject> data)
    : BfNotificationWithPrompt(std::move(document), code, std::move(data), bfPromptKindError)
{
}

// --- BfNotificationProgress -----------------------------------------------------

BfNotificationProgress::BfNotificationProgress(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                                               XpSharedPtr<BfObject> data)
    : BfNotification(std::move(document), code, std::move(data), false, true),
      m_startTime(xpGetTime64())
{
}

int64_t BfNotificationProgress::elapsedTime() const
{
    return elapsedTimeAt(xpGetTime64());
}

int64_t BfNotificationProgress::remainingTime() const
{
    return remainingTimeAt(xpGetTime64());
}

int64_t BfNotificationProgress::elapsedTimeAt(int64_t now) const
{
    return now - m_startTime;
}

int64_t BfNotificationProgress::remainingTimeAt(int64_t now) const
{
    const int64_t percent = getPercent();
    // There is no pace to judge by before the first percent, and the check also keeps zero out of
    // the division below; -1 stands for no estimate.
    if (percent <= 0)
        return -1;
    // Assumes the rest goes at the pace so far: 30 units elapsed at 25 percent give 30 * 75 / 25 =
    // 90. Multiplying first keeps precision that an early integer division would lose.
    return elapsedTimeAt(now) * (100 - percent) / percent;
}
