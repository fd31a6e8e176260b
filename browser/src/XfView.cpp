/*
 * Ties a view to the notification bus and passes on notifications about its subject or about none.
 * attach and detach change their flags under the lock but call the bus outside it, because notify
 * takes the same lock through getSubject.
 */
#include "browser/XfView.h"

#include <utility>

#include "browser/XfNotification.h"
#include "framework/BfNotificationManager.h"

namespace browser {

XfView::XfView(BfNotificationManager* bus) : m_bus(bus)
{
}

// Works once: after a first attach, or after any detach, m_attachDone makes it do nothing.
void XfView::attach()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bus || m_attachDone)
            return;
        m_attachDone = true;
        m_registered = true;
    }
    m_bus->addObserver(this);
}

XfView::~XfView()
{
    detach();
}

void XfView::setSubject(XpSharedPtr<XfObject> subject)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_subject = std::move(subject);
}

XpSharedPtr<XfObject> XfView::getSubject() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_subject;
}

void XfView::detach()
{
    setHandlers(nullptr, nullptr, nullptr);
    bool registered = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_attachDone = true;
        // The swap gives the registration to one caller, so a repeated detach, such as the
        // destructor's, does not remove the observer twice.
        std::swap(registered, m_registered);
    }
    if (registered)
        m_bus->removeObserverAndWait(this);
}

bool XfView::isAboutSubject(const XpSharedPtr<BfNotification>& notification) const
{
    const XpSharedPtr<XfObject> subject = xfSubjectOf(notification);
    return !subject || subject == getSubject();
}

bool XfView::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification || !isAboutSubject(notification))
        return false;
    if (!forwardNotification(notification))
        return false;
    notification->setHandled(true);
    return true;
}

} // namespace browser
