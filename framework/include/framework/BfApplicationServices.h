#pragma once
// What the framework asks of the application object, and the free functions
// through which every part of the framework reaches it.
//
// The application object implements IBfApplicationServices and installs
// itself for its lifetime (bfSetApplicationServices); tests install a small
// stand-in. The free functions may be called from any thread. Unlike the
// application object's own accessors they also work while none is installed:
// texts are then empty, and a notification posted then reaches nobody, so a
// prompt among them is answered with Cancel at once and its poster never
// waits for a window that does not exist.

#include "base/XpSharedPtr.h"
#include "base/XpString.h"

class BfNotification;
class BfNotificationManager;

class IBfApplicationServices {
public:
    virtual ~IBfApplicationServices() = default;

    // The text of a key path of the program's string table ("Strings/...");
    // empty when it has none.
    virtual XpString getString(const XpString& keyPath) = 0;
    // The application's notification bus.
    virtual BfNotificationManager* getNotificationManager() = 0;
};

// Installs the application (null uninstalls it). Install before other threads
// use the free functions and uninstall only after they stopped.
void bfSetApplicationServices(IBfApplicationServices* services);
IBfApplicationServices* bfApplicationServices();

// The text of a key path; empty without an application.
XpString bfGetString(const XpString& keyPath);
// The application's bus; null without an application.
BfNotificationManager* bfNotificationManager();
// Queues a notification on the application's bus and returns at once.
void bfPostNotification(XpSharedPtr<BfNotification> notification);
