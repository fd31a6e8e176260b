/*
 * Answers the prompts of a document open without asking anybody. An answerer observes the
 * notification bus for its whole life, and options() puts its own mark into the open options;
 * notify then answers just the synchronous notifications that carry this mark and leaves the
 * others alone.
 */
#include "pellora/common/BackgroundPrompts.h"

#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfObject.h"
#include "pellora/common/PlFramework.h"

namespace pellora {

namespace {

class PromptMark final : public BfObject {
};

} // namespace

XpSharedPtr<BfObject> newPromptMark()
{
    return XpSharedPtr<BfObject>(new PromptMark());
}

int32_t backgroundPromptAnswer(int32_t type, int32_t code)
{
    if (type == bfNotificationTypeInformation && code == bfOperationDocumentRead)
        return 0;
    if (type == bfNotificationTypeWarning && code == bfOperationDocumentRead)
        return bfPromptNo;
    if (type == bfNotificationTypeError && code == bfOperationDocumentRead)
        return 0;
    // No answer is known: answerInTheBackground takes a negative value as that and leaves the
    // notification unhandled.
    return -1;
}

BackgroundPromptAnswerer::BackgroundPromptAnswerer(BfNotificationManager* bus)
    : m_bus(bus ? bus : getBfNotificationManager()), m_mark(newPromptMark())
{
    if (m_bus)
        m_bus->addObserver(this);
}

BackgroundPromptAnswerer::~BackgroundPromptAnswerer()
{
    // The waiting form of removal, because a notify still running would read m_mark after it is
    // gone.
    if (m_bus)
        m_bus->removeObserverAndWait(this);
}

BfDocumentOpenOptions BackgroundPromptAnswerer::options() const
{
    BfDocumentOpenOptions options;
    options.promptMark = m_mark;
    return options;
}

bool answerInTheBackground(BfNotification& notification)
{
    const int32_t answer = backgroundPromptAnswer(notification.getType(), notification.getCode());
    if (answer < 0)
        return false;
    notification.setHandled(true);
    notification.answerIfUnanswered(answer);
    return true;
}

bool BackgroundPromptAnswerer::notify(XpSharedPtr<BfNotification> notification)
{
    // Marks are compared by identity, so two answerers never take each other's prompts.
    if (!notification || !notification->isSynchronous() || notification->getData().get() != m_mark.get())
        return false;
    return answerInTheBackground(*notification);
}

} // namespace pellora
