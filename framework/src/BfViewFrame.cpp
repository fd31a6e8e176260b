/*
 * Passes on notifications about the frame's own loaded document and drops the others. Internal
 * ones are forwarded for a fixed set of codes but reported as unhandled, while progress ones go on
 * whatever their code and count as handled.
 */
#include "framework/BfViewFrame.h"

#include "framework/BfDocument.h"
#include "framework/BfNotification.h"

bool BfViewFrame::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const XpSharedPtr<BfDocument> about = notification->getDocument();
    // Null is refused first, since two missing documents would compare as equal.
    if (!about || !about->isLoaded() || about.get() != document().get())
        return false;
    switch (notification->getType()) {
    case bfNotificationTypeInternal:
        switch (notification->getCode()) {
        case bfNotificationDocumentRead:
        case bfNotificationRedraw:
        case bfNotificationDevelopmentChanged:
        case bfNotificationZoomChanged:
        case bfNotificationCompareMode:
        case bfNotificationPixelInformation:
            forwardNotification(notification);
            break;
        default:
            break;
        }
        return false;
    case bfNotificationTypeProgress:
        forwardNotification(notification);
        notification->setHandled(true);
        return true;
    default:
        return false;
    }
}
