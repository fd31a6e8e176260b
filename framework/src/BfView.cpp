#include "framework/BfView.h"

#include <utility>

#include "framework/BfApplicationServices.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"

BfView::BfView() : m_bus(bfNotificationManager())
{
}

void BfView::attach()
{
    if (!m_bus || m_attached)
        return;
    m_attached = true;
    m_bus->addObserver(this);
}

BfView::~BfView()
{
    if (m_bus)
        m_bus->removeObserver(this);
}

void BfView::setDocument(XpSharedPtr<BfDocument> document)
{
    // The new document is held before the old one is let go, and the old
    // one is let go outside the lock (its last holder destroys it).
    {
        std::lock_guard<std::mutex> guard(m_documentLock);
        m_document.swap(document);
    }
}

XpSharedPtr<BfDocument> BfView::document() const
{
    std::lock_guard<std::mutex> guard(m_documentLock);
    return m_document;
}

bool BfView::concernsThisView(const BfNotification& notification) const
{
    const XpSharedPtr<BfDocument> about = notification.getDocument();
    return !about || about.get() == document().get();
}

bool BfView::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification || !concernsThisView(*notification))
        return false;
    if (!forwardNotification(notification))
        return false;
    notification->setHandled(true);
    return true;
}

void BfView::detach()
{
    setHandlers(nullptr, nullptr, nullptr);
    if (m_bus)
        m_bus->deleteObserver(this);
    else
        delete this;
}
