#pragma once
// The hook through which a window receives what a framework object hands to
// it: the window installs a notification handler, an update handler and a
// context that both receive back. The object forwards notifications from its
// dispatcher thread; the window side moves them to its own thread.
//
// The handlers may be replaced from any thread at any time; a handler is
// never called with the plug's lock held, so it may itself replace them.

#include <cstdint>
#include <mutex>

#include "base/XpSharedPtr.h"

class BfNotification;

class BfUIPlug {
public:
    using NotificationHandler = bool (*)(XpSharedPtr<BfNotification> notification, void* context);
    using UpdateHandler = int32_t (*)(void* context);

    BfUIPlug() = default;
    virtual ~BfUIPlug() = default;
    BfUIPlug(const BfUIPlug&) = delete;
    BfUIPlug& operator=(const BfUIPlug&) = delete;

    // Any of them may be null.
    void setHandlers(NotificationHandler notificationHandler, UpdateHandler updateHandler, void* context);

    // The notification handler's answer; false without a handler.
    bool forwardNotification(XpSharedPtr<BfNotification> notification);
    // The update handler's answer; 0 without a handler.
    int32_t requestUpdate();

private:
    mutable std::mutex m_lock;
    void* m_context = nullptr;
    NotificationHandler m_notificationHandler = nullptr;
    UpdateHandler m_updateHandler = nullptr;
};
