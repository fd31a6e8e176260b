#pragma once
// Notifications: the messages of the application's notification bus
// (BfNotificationManager).
//
// A notification names a document (empty for application-wide news), a code
// and an optional attached object, and carries its delivery flags:
// synchronous ones are prompts whose poster waits for an answer, and every
// observer sees them; asynchronous ones stop at the first observer that
// handles them unless they propagate. Background work reports results,
// progress, warnings and errors this way.
//
// Typical prompt: create a BfNotificationWarning for the document, fill its
// message and buttons, post it with bfPostNotification keeping a pointer,
// waitForResult(-1), then read getResult (the button chosen).
//
// The flags move one way (handled may also be cleared by a poster that
// posts the same notification again) and are safe to read and set from any
// thread. The answer is stored before the waiting poster is released, so a
// poster reads getResult after waitForResult without further locking.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfObject.h"

class BfDocument;
class XpSemaphore;

// What getType answers.
enum bfNotificationType : int32_t {
    bfNotificationTypeInternal = 0,
    bfNotificationTypeInformation = 1,
    bfNotificationTypeProgress = 2,
    bfNotificationTypeWarning = 3,
    bfNotificationTypeError = 4,
};

// Prompt buttons: the low bits of a prompt's style are the set of buttons
// offered, and the answer stored with setResult is the bit of the one chosen.
enum bfPromptButton : int32_t {
    bfPromptOk = 1,
    bfPromptCancel = 2,
    bfPromptYes = 4,
    bfPromptNo = 8,
    bfPromptFifth = 16,
};

// A prompt's style word: bits 0-11 the buttons, bits 12-15 the kind.
inline constexpr uint32_t bfPromptButtonsMask = 0x0FFF;
inline constexpr uint32_t bfPromptKindMask = 0xF000;
inline constexpr uint32_t bfPromptKindInformation = 0x1000;
inline constexpr uint32_t bfPromptKindWarning = 0x2000;
inline constexpr uint32_t bfPromptKindError = 0x3000;

// waitForResult on a notification that nobody waits for.
inline constexpr XpResult BF_E_NOT_SYNCHRONOUS = XP_E_FILE_FAIL; // 0x8100

class BfNotification : public BfObject {
public:
    ~BfNotification() override;
    BfNotification(const BfNotification&) = delete;
    BfNotification& operator=(const BfNotification&) = delete;

    // A bfNotificationType.
    virtual int32_t getType() const = 0;

    XpSharedPtr<BfDocument> getDocument() const { return m_document; }
    XpSharedPtr<BfObject> getData() const { return m_data; }
    bfNotificationCode getCode() const { return m_code; }
    bool isSynchronous() const { return m_semaphore != nullptr; }
    bool isPropagating() const { return m_propagate; }
    bool isHandled() const { return m_handled.load(std::memory_order_acquire); }
    bool isCancelled() const { return m_cancelRequested.load(std::memory_order_acquire); }
    bool isAnswered() const { return m_answered.load(std::memory_order_acquire); }
    int32_t getResult() const { return m_result.load(std::memory_order_acquire); }

    // Set by an observer that acted on the notification; 0.
    XpResult setHandled(bool handled);
    // Asks the poster to give up; 0.
    XpResult cancel();
    // Stores the answer, marks the notification answered and releases a
    // waiting poster; 0. Every call releases one more wait.
    XpResult setResult(int32_t result);
    // Answers the notification unless it was answered before; true when this
    // call answered it. Used where a prompt can no longer reach the user
    // (nobody to show it, the bus shutting down), so that its poster is never
    // left waiting.
    bool answerIfUnanswered(int32_t result);

    // Waits for the answer: 0 once answered, 0x8201 when the time-out (whole
    // seconds) passed first, 0x8100 at once for an asynchronous notification.
    // A negative time-out waits without limit, polling every 10 ms and
    // running the calling thread's private messages in between, so that a
    // poster on the user-interface thread keeps it responsive.
    XpResult waitForResult(int32_t timeoutSeconds);

protected:
    BfNotification(XpSharedPtr<BfDocument> document, bfNotificationCode code, XpSharedPtr<BfObject> data,
                   bool synchronous, bool propagate);

private:
    const XpSharedPtr<BfDocument> m_document;
    const bfNotificationCode m_code;
    const XpSharedPtr<BfObject> m_data;
    const bool m_propagate;
    std::atomic<bool> m_handled{false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_answered{false};
    std::atomic<bool> m_answerTaken{false}; // some call has begun to answer
    std::atomic<int32_t> m_result{0};
    // Present only when synchronous: one unit per answer.
    const std::unique_ptr<XpSemaphore> m_semaphore;
};

// A notification of any code without a prompt; the application hands every
// one it receives to the window side.
class BfNotificationInternal final : public BfNotification {
public:
    BfNotificationInternal(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                           XpSharedPtr<BfObject> data, bool synchronous, bool propagate);
    int32_t getType() const override { return bfNotificationTypeInternal; }
};

// A prompt for the user: synchronous, not propagating. Posters fill the texts
// and buttons before posting; the window that shows it reads them and stores
// the button chosen with setResult. The texts may be read and set from any
// thread.
class BfNotificationWithPrompt : public BfNotification {
public:
    uint32_t getStyle() const { return m_style.load(std::memory_order_acquire); }
    XpString getCaption() const;
    XpString getMessage() const;
    // Text of a "do not show again" check box; empty for none.
    XpString getCheckBoxText() const;
    // Key under which the window remembers a "do not show again" choice.
    XpString getSuppressKey() const;

    void setCaption(const XpString& caption);
    void setMessage(const XpString& message);
    void setCheckBoxText(const XpString& text);
    void setSuppressKey(const XpString& key);
    // Replaces the buttons (bfPromptButton bits); the kind bits stay.
    void setButtons(uint32_t buttons);

protected:
    // Buttons: OK; caption: the application's name; other texts empty.
    BfNotificationWithPrompt(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                             XpSharedPtr<BfObject> data, uint32_t kind);

private:
    std::atomic<uint32_t> m_style;
    mutable std::mutex m_textLock;
    XpString m_caption;
    XpString m_message;
    XpString m_checkBoxText;
    XpString m_suppressKey;
};

class BfNotificationInformation final : public BfNotificationWithPrompt {
public:
    BfNotificationInformation(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                              XpSharedPtr<BfObject> data);
    int32_t getType() const override { return bfNotificationTypeInformation; }
};

class BfNotificationWarning final : public BfNotificationWithPrompt {
public:
    BfNotificationWarning(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                          XpSharedPtr<BfObject> data);
    int32_t getType() const override { return bfNotificationTypeWarning; }
};

class BfNotificationError final : public BfNotificationWithPrompt {
public:
    BfNotificationError(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                        XpSharedPtr<BfObject> data);
    int32_t getType() const override { return bfNotificationTypeError; }
};

// Progress of background work: asynchronous and propagating, so that every
// view sees it. Times are whole seconds since 1970-01-01 00:00 UTC.
class BfNotificationProgress final : public BfNotification {
public:
    // Starts at 0 % now.
    BfNotificationProgress(XpSharedPtr<BfDocument> document, bfNotificationCode code,
                           XpSharedPtr<BfObject> data);
    int32_t getType() const override { return bfNotificationTypeProgress; }

    int32_t getPercent() const { return m_percent.load(std::memory_order_acquire); }
    void setPercent(int32_t percent) { m_percent.store(percent, std::memory_order_release); }
    int64_t getStartTime() const { return m_startTime; }

    // Seconds since the start.
    int64_t elapsedTime() const;
    // Seconds still to go at the pace so far; -1 while nothing is done.
    int64_t remainingTime() const;
    // The same, as seen at the moment `now`.
    int64_t elapsedTimeAt(int64_t now) const;
    int64_t remainingTimeAt(int64_t now) const;

private:
    std::atomic<int32_t> m_percent{0};
    const int64_t m_startTime;
};
