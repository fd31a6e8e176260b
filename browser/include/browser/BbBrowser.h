#pragma once
// BbBrowser: the controller between the contents database and one browser
// view. Its framework-object part is the subject of every notification that
// concerns this browser: the view posts with it and accepts only what names
// it.
//
// This part carries what the view needs: the main view, the active view,
// the view-state bag and the browser's own notifications. The browser owns
// its main view; the view reaches the browser back without owning it.
//
// Lock order: the browser's lock before the view's. The view hands its
// state bag over while it holds its own lock, so the bag has a small lock of
// its own that is never held while anything else is taken.
#include <map>
#include <mutex>
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "browser/BbContentsNotification.h"
#include "browser/XfView.h"
#include "uikit/LfObject.h"

namespace browser {

class BbUIView;

// Text keys to text values; the key "viewdata" holds the style's state text.
using BbViewData = std::map<XpString, XpString>;

class BbBrowser : public BbContentsObserver, public XfView, public XfObject, public LfObject {
public:
    // Registers with the Xf bus (when there is one). Create it with lfCreate.
    BbBrowser();
    ~BbBrowser() override;

    // Binds the view to this browser (the view hands the browser on to its
    // styles).
    void setView(const XpSharedPtr<BbUIView>& view);
    XpSharedPtr<BbUIView> getView() const;
    // The main view becomes active when it is the given one; otherwise no
    // view is active. The main view learns whether it is the given one.
    void setActiveView(const XpSharedPtr<BbUIView>& view);
    XpSharedPtr<BbUIView> getActiveView() const;

    // Replaces the state bag by a copy, unless it is the bag itself.
    void setViewData(const BbViewData& data);
    BbViewData getViewData() const;

    // This browser's framework-object part, the subject of its notifications.
    XpSharedPtr<XfObject> getXfObject() const;
    // Posts the code about this browser, from this browser, asynchronous and
    // propagating.
    void postBrowserNotification(int32_t code);

    // Contents notifications: kept in step with the view by the browser's
    // contents handling; nothing here yet.
    void notify(const BbContentsNotification& notification) override;
    // The Xf bus: codes 4 to 18 about this browser, except those the view
    // answers (6, 8, 10, 12, 16), go to the browser's window.
    bool notify(XpSharedPtr<BfNotification> notification) override;

private:
    mutable XpCriticalSection m_lock;
    XpSharedPtr<BbUIView> m_mainView;
    XpSharedPtr<BbUIView> m_activeView;
    mutable std::mutex m_viewDataLock;
    BbViewData m_viewData;
};

} // namespace browser
