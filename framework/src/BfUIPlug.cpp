/*
 * Passes notifications and update requests on to two callbacks that share one context pointer,
 * answering false or 0 while none is installed.
 */
#include "framework/BfUIPlug.h"

#include <utility>

void BfUIPlug::setHandlers(NotificationHandler notificationHandler, UpdateHandler updateHandler, void* context)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_notificationHandler = notificationHandler;
    m_updateHandler = updateHandler;
    m_context = context;
}

bool BfUIPlug::forwardNotification(XpSharedPtr<BfNotification> notification)
{
    NotificationHandler handler;
    void* context;
    {
        // Handler and context are copied as a pair, then called with the lock released, so a
        // handler can call setHandlers without deadlocking.
        std::lock_guard<std::mutex> guard(m_lock);
        handler = m_notificationHandler;
        context = m_context;
    }
    return handler ? handler(std::move(notification), context) : false;
}

int32_t BfUIPlug::requestUpdate()
{
    UpdateHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        handler = m_updateHandler;
        context = m_context;
    }
    return handler ? handler(context) : 0;
}
