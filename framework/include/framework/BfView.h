#pragma once
// BfView: the object through which a window observes one document.
//
// Towards the framework a view is an observer of the application's
// notification bus; towards its window it is a BfUIPlug into which the
// window installs its handlers. The base hands the window the notifications
// about the view's document and those about no document at all, and marks a
// notification handled when the window's handler answers true. Derived views
// (development, image, histogram, progress ...) replace notify with their own
// handling and their own forwarding.
//
// Ownership: a window creates its view with new and never deletes it: it
// hands it back with detach, and the bus deletes it, at once or, while one
// of its dispatchers is delivering, when that delivery pass ends. A view
// goes on the bus installed at its construction only once it is fully made:
// bfCreateView builds it and then calls attach. A dispatcher may call notify
// the moment the view is on the bus, and while a derived constructor still
// ran it would reach a half-made object. Without a bus the view receives
// nothing, and detach deletes it at once.
//
// Threads: notify runs on the bus's dispatcher threads (both may call it at
// once), and so does the window's handler. setDocument and document may be
// called from any thread (a short lock guards the pointer itself); the copy
// that document returns keeps the document alive while it is held. Derived
// views guard their further state themselves.

#include <mutex>
#include <utility>

#include "base/XpSharedPtr.h"
#include "framework/BfUIPlug.h"
#include "framework/IBfNotificationObserver.h"

class BfDocument;
class BfNotification;
class BfNotificationManager;

class BfView : public IBfNotificationObserver, public BfUIPlug {
public:
    // No document, no window side; not yet on the application's bus (see
    // attach).
    BfView();
    // Unregisters the view and lets go of its document.
    ~BfView() override;
    BfView(const BfView&) = delete;
    BfView& operator=(const BfView&) = delete;

    // Replaces the observed document; an empty pointer detaches the view
    // from its document. Setting the same document again is harmless.
    void setDocument(XpSharedPtr<BfDocument> document);
    // A copy of the observed document; empty when none is set.
    XpSharedPtr<BfDocument> document() const;

    // Hands the window side the notifications about this view's document or
    // about no document, and marks them handled when the window's handler
    // answers true. Others are ignored. Answers whether it marked it.
    bool notify(XpSharedPtr<BfNotification> notification) override;

    // Puts the fully made view on the bus it was built under; from then on
    // dispatchers may call notify. Calling it again changes nothing.
    // bfCreateView calls it; code that builds a view itself calls it once the
    // constructor has returned, never from a constructor.
    void attach();

    // Clears the window side, then hands the view to the bus for deletion.
    // The caller must not touch the view afterwards; the handlers are never
    // called again, even by a delivery pass still running.
    void detach();

protected:
    // True when the notification concerns the view's document or no
    // document: what the base forwards.
    bool concernsThisView(const BfNotification& notification) const;

private:
    mutable std::mutex m_documentLock;
    XpSharedPtr<BfDocument> m_document;
    // The bus the view registered with; null when none was installed.
    BfNotificationManager* const m_bus;
    // Set by attach; only the thread that made the view reads or writes it.
    bool m_attached = false;
};

// Builds a view and, once its constructor has returned, puts it on the bus.
// Every view is made through it (or attached by its maker just the same).
template <class View, class... Arguments>
View* bfCreateView(Arguments&&... arguments)
{
    View* view = new View(std::forward<Arguments>(arguments)...);
    view->attach();
    return view;
}
