#include "browser/BbBrowser.h"

#include "browser/BbUIView.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"

namespace browser {

BbBrowser::BbBrowser() : XfView(getXfNotificationManager()) {}

BbBrowser::~BbBrowser()
{
    detach();
}

void BbBrowser::setView(const XpSharedPtr<BbUIView>& view)
{
    XpSingleLock guard(&m_lock);
    m_mainView = view;
    if (view)
        view->setBrowser(sharedThis<BbBrowser>());
}

XpSharedPtr<BbUIView> BbBrowser::getView() const
{
    XpSingleLock guard(&m_lock);
    return m_mainView;
}

void BbBrowser::setActiveView(const XpSharedPtr<BbUIView>& view)
{
    XpSharedPtr<BbUIView> main;
    {
        XpSingleLock guard(&m_lock);
        main = m_mainView;
        m_activeView = (view && view == main) ? view : XpSharedPtr<BbUIView>();
    }
    if (main)
        main->setActive(view == main);
}

XpSharedPtr<BbUIView> BbBrowser::getActiveView() const
{
    XpSingleLock guard(&m_lock);
    return m_activeView;
}

void BbBrowser::setViewData(const BbViewData& data)
{
    std::lock_guard<std::mutex> guard(m_viewDataLock);
    if (&data != &m_viewData)
        m_viewData = data;
}

BbViewData BbBrowser::getViewData() const
{
    std::lock_guard<std::mutex> guard(m_viewDataLock);
    return m_viewData;
}

XpSharedPtr<XfObject> BbBrowser::getXfObject() const
{
    return xpStaticPointerCast<XfObject>(sharedThis<BbBrowser>());
}

void BbBrowser::postBrowserNotification(int32_t code)
{
    XpSharedPtr<XfObject> self = getXfObject();
    if (!self)
        return;
    postXfNotification(XpSharedPtr<BfNotification>(new XfNotificationInternal(
        self, XpSharedPtr<XfPointer>(new XfPointer(this)), code, XpSharedPtr<XfObject>(), false, true)));
}

void BbBrowser::notify(const BbContentsNotification&) {}

bool BbBrowser::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const XpSharedPtr<XfObject> subject = xfSubjectOf(notification);
    if (!subject || subject.get() != static_cast<const XfObject*>(this))
        return false;
    const int32_t code = notification->getCode();
    if (code < 4 || code > 18 || code == 6 || code == 8 || code == 10 || code == 12 || code == 16)
        return false;
    forwardNotification(notification);
    notification->setHandled(true);
    return true;
}

} // namespace browser
