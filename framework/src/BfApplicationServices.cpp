/*
 * Gives the program one process-wide way to reach strings and notifications through a services
 * object installed at run time. While none is installed the helpers still answer: an empty string,
 * a null manager, or a cancelled prompt.
 */
#include "framework/BfApplicationServices.h"

#include <atomic>
#include <utility>

#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"

namespace {

std::atomic<IBfApplicationServices*> g_services{nullptr};

} // namespace

void bfSetApplicationServices(IBfApplicationServices* services)
{
    // The release store pairs with the acquire load in bfApplicationServices, so a thread that
    // sees the pointer also sees the object's set-up. Just the pointer is kept; nothing here
    // deletes the object.
    g_services.store(services, std::memory_order_release);
}

IBfApplicationServices* bfApplicationServices()
{
    return g_services.load(std::memory_order_acquire);
}

XpString bfGetString(const XpString& keyPath)
{
    IBfApplicationServices* services = bfApplicationServices();
    return services ? services->getString(keyPath) : XpString();
}

BfNotificationManager* bfNotificationManager()
{
    IBfApplicationServices* services = bfApplicationServices();
    return services ? services->getNotificationManager() : nullptr;
}

void bfPostNotification(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return;
    if (BfNotificationManager* manager = bfNotificationManager()) {
        manager->postNotification(std::move(notification));
        return;
    }
    // Nobody can show it: a prompt is answered with Cancel so that its
    // poster goes on.
    if (notification->isSynchronous())
        notification->answerIfUnanswered(bfPromptCancel);
}
