#pragma once
// XfView: an observer of the browser's bus that hands the notifications
// about its subject to a window through its plug.
//
// A view goes on the bus it is given once it is fully made: its maker calls
// attach after the constructor (of the most derived class) has returned, for
// a dispatcher may call notify at once and must never reach a half-made
// view. It stays on the bus until detach. It passes on
// a notification whose subject is empty (news for every view) or is its own
// subject; when the window's handler takes it, the notification is marked
// handled. Subclasses (the browser, the browser's views) filter with their
// own rules.
//
// notify runs on the bus's dispatcher threads, possibly on both at once;
// the subject may be replaced from any thread. A subclass that overrides
// notify calls detach() first in its own destructor, so that no dispatcher
// is inside its notify while its members are destroyed.

#include <mutex>

#include "base/XpSharedPtr.h"
#include "browser/XfObject.h"
#include "framework/BfUIPlug.h"
#include "framework/IBfNotificationObserver.h"

class BfNotificationManager;

namespace browser {

class XfView : public IBfNotificationObserver, public BfUIPlug {
public:
    // Keeps the bus; the view is not on it yet (see attach).
    explicit XfView(BfNotificationManager* bus);
    // Detaches (see detach), then releases the subject.
    ~XfView() override;

    void setSubject(XpSharedPtr<XfObject> subject);
    XpSharedPtr<XfObject> getSubject() const;

    // Puts the fully made view on its bus; a null bus, a second call or a
    // call after detach changes nothing. Never called from a constructor.
    void attach();

    // Removes the window's handlers and leaves the bus, waiting for a
    // dispatcher that is inside notify on another thread. Calling it again
    // changes nothing.
    void detach();

    bool notify(XpSharedPtr<BfNotification> notification) override;

protected:
    // True when the notification's subject is empty or is the view's.
    bool isAboutSubject(const XpSharedPtr<BfNotification>& notification) const;
    BfNotificationManager* getBus() const { return m_bus; }

private:
    BfNotificationManager* const m_bus;
    mutable std::mutex m_lock;
    XpSharedPtr<XfObject> m_subject;
    bool m_registered = false;
    // True once attach or detach ran: a detached view never goes back on.
    bool m_attachDone = false;
};

} // namespace browser
