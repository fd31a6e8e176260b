#pragma once
// PlUIStyleContents: pellora's style of the workspace's tiles, the common
// part of the thumbnail grid and of the preview strip.
//
// It builds the tree from the workspace records: one item tile per record
// and, for a RAW file with versions, one tile per version, all of a record
// sharing one version-selection value. The tiles sit in a list that sorts
// and groups (BbUIObjectSorter); the style keeps its group headers, the
// headers in view, and the items the preview panes show. Before each
// arrangement it applies the application's filter and a pending sort, and
// it keeps a view anchor (a tile and where it was on the screen) so that
// the user's place survives a resize, a re-sort or a removal. A file that
// pellora marked for selection is selected as soon as an arrangement finds
// its tile. Its arranger is a PlUIArrangerTile; the state string is
// "type/layout".
//
// What follows an arrangement on the thumbnail browser's side (the browser
// view manager's tiles and counters, the configuration's has-tiles flag,
// the workspace manager's follow-up) belongs to the user-interface thread,
// while layouts also run on the tile canvas's refresh thread: the style
// posts it as a delegate command to the browser view manager's window
// through the PlContentsHost that the application installs.
//
// Locks: the style's lock for everything but the pending selection, which
// has a second lock of its own.

#include <cstdint>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpSyncObject.h"
#include "browser/BbContentsKey.h"
#include "browser/BbUIStyle.h"
#include "pellora/browser/PlUIArrangerTile.h"
#include "pellora/common/PreviewKey.h"
#include "uikit/LfObject.h"

class LfMessage;

namespace browser {
class BbFilterManagerForContents;
}

namespace pellora {

// The thumbnail browser's side of the styles, on the user-interface thread.
class PlContentsListener : public LfObject {
public:
    // The visible tiles changed: fetch the browser view manager's tiles,
    // set the configuration's has-tiles flag, recount, and run the
    // workspace manager's follow-up.
    virtual void visibleTilesChanged() = 0;
    // A record changed and one of its tiles is in view.
    virtual void contentsUpdated(const XpSharedPtr<browser::BbContents>& contents) = 0;
};

// The thumbnail browser's controllers that the styles' reactions run, later
// on the user-interface thread.
class PlBrowserController : public LfObject {
public:
    // The browser view manager: the preview strip's selection shown in the
    // preview panes in place, and the thumbnail grid's click.
    virtual void contentsPreviewSelectedInPlace() = 0;
    virtual void contentsPreviewSelected() = 0;
    // The workspace manager: the thumbnail-only layout.
    virtual void viewThumbnail() = 0;
};

// Installed by the application once the thumbnail browser exists.
class PlContentsHost {
public:
    virtual ~PlContentsHost() = default;
    // The listener, held by the host; empty when there is none.
    virtual XpSharedPtr<PlContentsListener> getContentsListener() = 0;
    // Posts the message to the browser view manager's window; false when
    // there is no window.
    virtual bool postToBrowserViewManager(const XpSharedPtr<LfMessage>& message) = 0;
    // The controllers; empty before the workspace manager exists.
    virtual XpSharedPtr<PlBrowserController> getBrowserController() { return XpSharedPtr<PlBrowserController>(); }
};

// Not owned; null removes the host. Answers the previous one.
PlContentsHost* setPlContentsHost(PlContentsHost* host);
PlContentsHost* getPlContentsHost();

// An item a preview pane shows: a record and a version index (negative for
// the record's current version).
struct PlPreviewEntry {
    XpSharedPtr<browser::BbContents> contents;
    int32_t versionIndex = -1;
};

class PlUIStyleContents : public browser::BbUIStyle {
public:
    // The arranger starts in the mode (kPlModeGrid, kPlModeRow, ...); the
    // filter manager is the application's, not owned (may be null).
    PlUIStyleContents(browser::BbFilterManagerForContents* filterManager, int32_t mode);
    ~PlUIStyleContents() override;

    void setContentsList(const XpSharedPtr<browser::BbContentsVector>& records) override;
    void reset() override;
    // 1 grid, 2 column, 3 row; other codes keep the layout. False, so that
    // the view stores no view data for a change of layout.
    bool setArrangeMode(int32_t code) override;
    // Stores the key; the next arrangement sorts.
    void setSortKey(int32_t id, bool ascending) override;
    void contentsAdded(const XpSharedPtr<browser::BbContents>& contents) override;
    // Removes every tile of the record; the view anchors on the shown tile
    // that took the place of the last one removed.
    bool contentsRemoved(const XpSharedPtr<browser::BbContents>& contents) override;
    void updateVisibleObjects() override;
    bool contentsUpdated(const XpSharedPtr<browser::BbContents>& contents, bool force) override;
    // The headers of the groups that hold a shown and selected tile; empty
    // when none does.
    XpSharedPtr<browser::BbUIObjectComposite> getSelectedObjects() const override;
    XpString getStateString() const override;
    bool setStateString(const XpString& state) override;
    bool applyFilterIfChanged() override;

    // Sorts by the stored key when a sort is pending, anchoring the view on
    // the first selected tile where it was on the screen.
    void applyPendingSort();
    // The first displayed tile at the index or after it, else the last one
    // before it: the tile that takes a removed one's place.
    XpSharedPtr<browser::BbUIObject> findSuccessorTile(int32_t index) const;

    // Where a tile is on the screen along the axis the layout scrolls: (left,
    // 0) in the row, (0, top) in the column and the grid.
    XpPoint screenOffsetOf(const browser::BbUIObject& tile) const;
    void setViewAnchor(const XpSharedPtr<browser::BbUIObject>& tile, const XpPoint& offset);
    XpSharedPtr<browser::BbUIObject> getViewAnchor() const;
    XpPoint getViewAnchorOffset() const;

    XpSharedPtr<browser::BbUIObjectCompositeWithGroups> getGroupedContents() const;
    XpSharedPtr<browser::BbUIObjectComposite> getGroupList() const;
    XpSharedPtr<browser::BbUIObjectComposite> getVisibleHeaders() const;

    void setPreviewContents(const std::vector<PlPreviewEntry>& entries);
    // Whether a preview pane shows the tile's record in the tile's version
    // (the current one for an item tile).
    bool isInPreview(const browser::BbUIObject& tile) const;

    // A file to select once its tile exists.
    void setPendingSelection(const browser::BbContentsKey& key);
    bool getPendingSelection(browser::BbContentsKey* key) const;
    void clearPendingSelection();
    // Selects the pending file's tile when the view has it.
    void applyPendingSelection();

    // An item whose file changed (the converter saved it): the thumbnail
    // browser takes it after the next arrangement and has it read again.
    void setItemToRefresh(const PreviewKey& key);
    // The item to refresh, once; false when there is none.
    bool takeItemToRefresh(PreviewKey* key);

    // A request to keep the selection in view (after a switch of layouts,
    // a move of the strip, a re-sort). It stands until the user moves the
    // view or acts on it (setRevealPending(false)): the tile it shows is
    // found again from the selection at every arrangement, and each
    // arrangement places the view where that tile shows, so that one made
    // for a size the window only passed through is not the last word.
    void setRevealPending(bool pending);
    bool isRevealPending() const;
    // A reveal that keeps one item in view in place of the selection (the
    // picture the active pane shows, in a workspace just opened), its tile
    // found again by the key at every arrangement (the listing comes in
    // portions, and each may remake the tiles).
    void setRevealItem(const PreviewKey& key);
    // While a reveal stands, asks the window to show its tile when the view
    // does not (a selection made in this arrangement); true when asked.
    bool revealFirstSelectedIfPending();
    // While a reveal stands: the tile it shows (the item's tile, or the
    // selected tile with the focus, else the first selected); empty
    // otherwise.
    XpSharedPtr<browser::BbUIObject> revealTarget() const;
    // Where a request to show the tile, made earlier and reaching the window
    // only now, takes the view: the place that shows the tile as it is
    // arranged now (the request's own place was reckoned in the arrangement
    // of its time, maybe another layout's). False when the request is to be
    // dropped: the tile is not shown, or a reveal stands for another tile
    // (the request came before the view was placed at the selection). Under
    // the view's lock.
    bool placeToShow(const browser::BbUIObject& tile, XpPoint* place);

    PlUIArrangerTile& tileArranger() { return m_tiles; }

private:
    void addContentsTiles(const XpSharedPtr<browser::BbContents>& contents);

    PlUIArrangerTile m_tiles;
    browser::BbFilterManagerForContents* const m_filterManager;
    XpSharedPtr<browser::BbUIObjectCompositeWithGroups> m_grouped;
    XpSharedPtr<browser::BbUIObjectComposite> m_groupList;
    XpSharedPtr<browser::BbUIObjectComposite> m_visibleHeaders;
    XpSharedPtr<browser::BbUIObject> m_anchor;
    XpPoint m_anchorOffset;
    std::vector<PlPreviewEntry> m_preview;
    bool m_sortPending = true;

    mutable XpCriticalSection m_selectionLock;
    bool m_selectionPending = false;
    browser::BbContentsKey m_pendingKey;
    bool m_refreshPending = false;
    PreviewKey m_itemToRefresh;
    bool m_revealPending = false;
    PreviewKey m_revealItem;
};

} // namespace pellora
