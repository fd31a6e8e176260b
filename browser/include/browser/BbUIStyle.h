#pragma once
// BbUIStyle: the policy behind one presentation of a browser view.
//
// A style owns the tree of tiles built from the browsed records and the
// lists the view works on: the root, the contents objects (one tile per
// record or version), the objects with an action, the visible objects
// (displayed tiles meeting the visible area, collected after every
// arrangement and scroll) and the selectable objects. It holds the arranger
// that places and draws them, the zoom, the sort key, and the focus and the
// selection anchor, held weakly so that an object leaving the tree drops out
// of them. A subclass builds the tree (setContentsList, which makes the
// style ready) and supplies the arranger; until it is ready the operations
// the view may call at any time answer neutral values (0, (0, 0), false).
// A style without an arranger must not become ready.
//
// Pictures: after each arrangement and scroll the style asks the core's
// database accessor for what the visible tiles need, in reading order:
// current versions and thumbnails of the tiles in view, their large images
// (tiles above 160 pixels), then other versions and what lies outside the
// viewport (the second thumbnail list from its last entry back). A record
// whose read failed or whose file is gone is not asked for again. The
// keeper's tile size follows the arranger's (at least 160 x 160), with the
// worker paused while it changes. When a record changed, its visible tiles
// ask again at the front of the queue, for their own version.
//
// Threads: the user-interface thread, the canvas's refresh thread (layout)
// and the notification thread (updates); the style's lock serialises them
// and is always taken after the view's lock.

#include <cstdint>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/XfObject.h"

namespace browser {

class BbUIArranger;
class BbUIScreen;

class BbUIStyle {
public:
    BbUIStyle() = default;
    // Releases the lists, focus, anchor and browser; the arranger belongs
    // to the subclass.
    virtual ~BbUIStyle();
    BbUIStyle(const BbUIStyle&) = delete;
    BbUIStyle& operator=(const BbUIStyle&) = delete;

    virtual int32_t getStyleType() const = 0;
    // Builds the tree from the records and makes the style ready.
    virtual void setContentsList(const XpSharedPtr<BbContentsVector>& records) = 0;
    // Resets the arranger's objects; the filter is applied again.
    virtual void resetLayout(int32_t clearSelection);
    // Not ready, every list empty.
    virtual void reset();
    virtual bool isReady() const;
    virtual int32_t getArrangeMode() const;
    // Whether the style took the mode: only then does the view store the
    // style's state and tell of the change.
    virtual bool setArrangeMode(int32_t mode) = 0;
    // When ready: the filter if it changed, the arranger's layout, then the
    // visible objects and their pictures; whether the shown tiles changed.
    virtual bool arrange(const XpRect& full, const XpRect& reduced, XpRect* content, XpRect* view, int32_t option);
    // When ready and the rectangle differs from the arranger's.
    virtual bool scrollTo(const XpRect& rect);
    virtual bool tick(int32_t frame);
    // (0, 0) when not ready or when the object lies inside the client area.
    virtual XpPoint getOffsetToShow(const BbUIObject& object);
    virtual XpRect getViewRect() const;
    // Commits the arrangement; whether anything changed. Remembers whether
    // objects still move (the next draw is then not of final quality).
    virtual bool commitChanges();
    virtual void draw(BbUIScreen& screen);
    virtual void setSortKey(int32_t id, bool ascending);
    virtual BbSortKey getSortKey() const;
    virtual double getZoom() const;
    virtual void setZoom(double zoom);
    virtual uint32_t adjustViewFlags(uint32_t flags) const;

    virtual XpSharedPtr<BbUIObjectComposite> getRootObject() const;
    virtual XpSharedPtr<BbUIObjectComposite> getContentsObjects() const;
    virtual XpSharedPtr<BbUIObjectComposite> getActionObjects() const;
    virtual XpSharedPtr<BbUIObjectComposite> getVisibleObjects() const;
    virtual XpSharedPtr<BbUIObjectComposite> getSelectableObjects() const;

    // One call per added record; ignored here.
    virtual void contentsAdded(const XpSharedPtr<BbContents>& contents);
    virtual bool contentsRemoved(const XpSharedPtr<BbContents>& contents);
    // Collects the visible objects of the view rectangle and asks for their
    // pictures.
    virtual void updateVisibleObjects();
    // Appends the records of the shown tiles (every tile with all); the
    // index at which find was appended, or -1.
    virtual int32_t getContentsList(BbContentsVector& out, int32_t unused, bool all,
                                    const XpSharedPtr<BbContents>& find);
    virtual int32_t countObjects(int32_t unused, bool all) const;
    virtual bool hasVisibleObjects(int32_t unused) const;
    // 0 clear, 1 select, 2 toggle; tiles hidden by the filter end unselected.
    virtual void selectAll(int32_t mode);
    // A record changed: its visible tiles ask for their pictures again, at
    // the front of the queue. Whether one of its tiles is visible.
    virtual bool contentsUpdated(const XpSharedPtr<BbContents>& contents, bool force);
    virtual XpSharedPtr<BbUIObjectComposite> getSelectedObjects() const;
    virtual bool handleNotification(int32_t code, const XpSharedPtr<XfPointer>& source,
                                    const XpSharedPtr<XfObject>& data) = 0;
    // Focus on the selectable object (found by pointer); empty and nothing
    // changed when it is not one. clearAll first clears every focus flag and
    // forgets focus and anchor.
    virtual XpSharedPtr<BbUIObject> setFocusTo(const BbUIObject* object, bool clearAll);
    virtual XpSharedPtr<BbUIObject> setFocus(const XpSharedPtr<BbUIObject>& object, bool clearAll);
    virtual XpString getStateString() const = 0;
    virtual bool setStateString(const XpString& state) = 0;
    virtual bool applyFilterIfChanged();

    // The browser that shows this style, held weakly (the browser owns the
    // view that owns the style); empty once the browser is gone.
    void setBrowser(const XpSharedPtr<XfObject>& browser);
    XpSharedPtr<XfObject> getBrowser() const;
    XpSharedPtr<BbUIObject> getFocusObject() const;
    XpSharedPtr<BbUIObject> getAnchorObject() const;
    XpSharedPtr<BbUIObject> setAnchor(const XpSharedPtr<BbUIObject>& object);
    XpSharedPtr<BbUIObject> setAnchorTo(const BbUIObject* object);
    // Depth first through the children and their lists.
    static XpSharedPtr<BbUIObject> findSharedObject(const XpSharedPtr<BbUIObjectComposite>& list,
                                                    const BbUIObject* object);
    XpSharedPtr<BbUIObject> findSharedObjectLocked(const XpSharedPtr<BbUIObjectComposite>& list,
                                                   const BbUIObject* object) const;
    // The displayed contents objects meeting the rectangle, in order.
    void collectVisibleObjects(const XpRect& rect);
    // Asks the accessor for the pictures of the visible objects.
    void requestVisiblePixmaps();
    // The decimal numbers of a text like "2/3"; whether there was one.
    static bool parseStateString(const XpString& text, std::vector<int32_t>& out);

    XpCriticalSection& lock() const { return m_lock; }

protected:
    // The worker is held while the keeper's tile size changes and while an
    // update queues its requests (without waiting for the running read).
    virtual void pauseReading();
    virtual void resumeReading();

    // Members a subclass sets when it builds the tree (under the lock).
    bool m_ready = false;
    XpSharedPtr<BbUIObjectComposite> m_rootObjects;
    XpSharedPtr<BbUIObjectComposite> m_contentsObjects;
    XpSharedPtr<BbUIObjectComposite> m_actionObjects;
    XpSharedPtr<BbUIObjectComposite> m_visibleObjects;
    XpSharedPtr<BbUIObjectComposite> m_selectableObjects;
    BbUIArranger* m_arranger = nullptr;   // the subclass's
    bool m_filterDirty = true;

private:
    // The keeper's tile size from the arranger's (at least 160 x 160).
    void applyTileSize();

    XpWeakPtr<XfObject> m_browser;   // the browser owns the view that owns the style
    XpWeakPtr<BbUIObject> m_focus;
    XpWeakPtr<BbUIObject> m_anchor;
    double m_scale = 1.0;
    bool m_moving = false;
    int32_t m_sortKey = 0x9003;
    bool m_ascending = true;
    mutable XpCriticalSection m_lock;
};

} // namespace browser
