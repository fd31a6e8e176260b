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
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "browser/BbContentsFlat.h"
#include "browser/BbContentsNotification.h"
#include "browser/XfView.h"
#include "uikit/LfObject.h"

namespace browser {

class BbUIView;
class BbUIObjectContents;
class BbUIObject;
class BbCore;

// Text keys to text values; the key "viewdata" holds the style's state text.
using BbViewData = std::map<XpString, XpString>;

class BbBrowser : public BbContentsObserver, public XfView, public XfObject, public LfObject {
public:
    // Registers with the Xf bus (when there is one) and with the core as a
    // contents observer (when there is an application with a core). Create
    // it with lfCreate.
    BbBrowser();
    ~BbBrowser() override;

    // Stops the contents notifications; the owner calls it before it lets
    // the browser go.
    void detachFromCore();

    // Stores the database view and rebuilds the view's records from it.
    // Set the main view first.
    XpResult setDatabaseView(const XpSharedPtr<BbDatabaseView>& databaseView);
    XpSharedPtr<BbDatabaseView> getDatabaseView() const;
    // The view's records become those of the database view, each once, and
    // the style's sort key is applied again.
    void reload();

    // Binds the view to this browser (the view hands the browser on to its
    // styles).
    void setView(const XpSharedPtr<BbUIView>& view);
    XpSharedPtr<BbUIView> getView() const;
    // The main view becomes active when it is the given one; otherwise no
    // view is active. The main view learns whether it is the given one.
    void setActiveView(const XpSharedPtr<BbUIView>& view);
    XpSharedPtr<BbUIView> getActiveView() const;

    // Passes the tile and both flags to the main view.
    void focusObject(const XpSharedPtr<BbUIObject>& tile, bool selected, bool scroll);
    // Appends the records of the selected tiles, each once, in selection
    // order.
    void getSelectedContents(BbContentsVector& out) const;
    // Appends the selected contents tiles in selection order; group headers
    // are skipped.
    void getSelectedTiles(std::vector<XpSharedPtr<BbUIObjectContents>>& out) const;
    // The same over every contents tile (all) or those the filter shows.
    void getTiles(std::vector<XpSharedPtr<BbUIObjectContents>>& out, bool all) const;
    // Selects the tile whose id the bag holds under "selectedId", through
    // the window.
    void restoreSelection(const BbViewData& bag);

    // Replaces the state bag by a copy, unless it is the bag itself.
    void setViewData(const BbViewData& data);
    BbViewData getViewData() const;

    // This browser's framework-object part, the subject of its notifications.
    XpSharedPtr<XfObject> getXfObject() const;
    // Posts the code about this browser, from this browser, asynchronous and
    // propagating.
    void postBrowserNotification(int32_t code);

    // Contents notifications, on the sender's thread: keeps the view's tiles
    // in step with the database.
    void notify(const BbContentsNotification& notification) override;
    // The Xf bus: codes 4 to 18 about this browser, except those the view
    // answers (6, 8, 10, 12, 16), go to the browser's window.
    bool notify(XpSharedPtr<BfNotification> notification) override;

protected:
    virtual void contentsChanged(const BbContentsNotification& notification);
    virtual void enumerationBegun(const BbContentsNotification&) {}
    virtual void contentsNoticed(const BbContentsNotification&) {}
    virtual void contentsAdded(const BbContentsNotification& notification);
    virtual void enumerationFailed(const BbContentsNotification&) {}
    virtual void enumerationUnavailable(const BbContentsNotification&) {}
    virtual void commandFinished(const BbContentsNotification& notification);
    virtual void commandNoticed(const BbContentsNotification&) {}
    virtual void contentsRemoved(const BbContentsNotification& notification);

private:
    void reloadLocked();

    // Guards the database view, the known keys and the view pointers; taken
    // before the database view's lock and the view's lock.
    mutable XpCriticalSection m_lock;
    XpSharedPtr<BbDatabaseView> m_databaseView;
    // The key of every record handed to the view, with that record (compared,
    // never followed): a removal of another record under the same key (one
    // of a workspace cleared, whose file came back in the workspace read
    // again) leaves the shown one known, so that it is not added twice.
    std::unordered_map<BbContentsKey, const BbContents*, BbContentsKeyHash> m_known;
    BbCore* m_core = nullptr;
    // Written under both m_lock and m_mainViewLock; getView takes only the
    // latter, which nothing is called under, so that a view's layout (which
    // holds the view's lock) may ask for its view.
    mutable std::mutex m_mainViewLock;
    XpSharedPtr<BbUIView> m_mainView;
    XpSharedPtr<BbUIView> m_activeView;
    mutable std::mutex m_viewDataLock;
    BbViewData m_viewData;
};

} // namespace browser
