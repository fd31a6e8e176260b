#pragma once
// The receiver of the notification bus.

#include "base/XpSharedPtr.h"

class BfNotification;

class IBfNotificationObserver {
public:
    virtual ~IBfNotificationObserver() = default;

    // Called on a dispatcher thread of the bus, outside every lock of the
    // bus: an observer may post, register and remove observers, and delete
    // itself through BfNotificationManager::deleteObserver. An observer that
    // acts on the notification marks it handled. The bus ignores the answer.
    //
    // The bus has two dispatchers, one for asynchronous and one for
    // synchronous notifications, and every observer receives both kinds:
    // notify may run on both threads at the same time. Whatever it changes
    // must be guarded (a lock, atomics) or handed to one thread (a window
    // posts it to the user-interface thread).
    virtual bool notify(XpSharedPtr<BfNotification> notification) = 0;
};
