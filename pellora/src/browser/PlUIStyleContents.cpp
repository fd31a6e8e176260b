/*
 * Builds and keeps the tree of tiles for a list of records: the tiles lie in one composite that
 * also forms the groups, and further lists hold what the view shows. A new list goes through
 * setContentsList, while later additions and removals change the tree in place. Sort requests are
 * only marked and are carried out by applyPendingSort, which leaves a view anchor so that the next
 * arrangement can keep a tile where it was on the screen. After an arrangement,
 * updateVisibleObjects renews the visible lists and posts word to the listener. The tree is
 * guarded by lock(), the pending selection, refresh and reveal by m_selectionLock.
 */
#include "pellora/browser/PlUIStyleContents.h"

#include <algorithm>
#include <atomic>

#include "base/XpString.h"
#include "browser/BbBrowser.h"
#include "browser/BbContents.h"
#include "browser/BbFilterManager.h"
#include "browser/BbUIObjectSorter.h"
#include "browser/BbUIView.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "uikit/LfLink.h"
#include "uikit/LfMessage.h"

using namespace browser;

namespace pellora {

namespace {

// Atomic because layouts, which read it, also run on the canvas's refresh thread. Nothing here
// deletes the host.
std::atomic<PlContentsHost*> g_host{nullptr};

// Tells the listener, later on the user-interface thread, that a record
// changed; nothing when the listener is gone by then.
class ContentsUpdatedLink final : public LfLink<void> {
public:
    ContentsUpdatedLink(const XpSharedPtr<PlContentsListener>& listener, const XpSharedPtr<BbContents>& contents)
        : m_listener(listener), m_contents(contents)
    {
    }
    bool invoke() override
    {
        // The strong pointer is held over the call, so the listener cannot go away between the
        // test and contentsUpdated.
        const XpSharedPtr<PlContentsListener> listener = m_listener.lock();
        if (!listener)
            return false;
        listener->contentsUpdated(m_contents);
        return true;
    }
    bool isAlive() const override { return static_cast<bool>(m_listener.lock()); }
    // The link is built as a temporary in contentsUpdated, so whatever is to run later needs a
    // copy with both pointers.
    LfLink<void>* clone() const override { return new ContentsUpdatedLink(*this); }

private:
    // Weak, so that a waiting message does not prolong the listener's life.
    XpWeakPtr<PlContentsListener> m_listener;
    // Shared, so that the record is still there when the message is delivered, even if its tiles
    // have gone by then.
    XpSharedPtr<BbContents> m_contents;
};

// Without a host the link is dropped and nobody is told.
void postToBrowserViewManager(const LfLink<void>& link)
{
    if (PlContentsHost* host = getPlContentsHost())
        host->postToBrowserViewManager(XpSharedPtr<LfMessage>(new PlDelegateCommandMessage(link)));
}

// Tile bounds are compared with the view in screen terms, so the view's scroll position is taken
// out: a view of (0, 500, 800, 1100) becomes (0, 0, 800, 600).
XpRect atOrigin(const XpRect& view)
{
    return XpRect(0, 0, view.Width(), view.Height());
}

} // namespace

// Returns the host that was set before, so a caller can put it back; null takes the host out. The
// release half of the exchange pairs with the acquire in getPlContentsHost, so a reader of the new
// pointer also sees what was written to the host before it was set.
PlContentsHost* setPlContentsHost(PlContentsHost* host)
{
    return g_host.exchange(host, std::memory_order_acq_rel);
}

PlContentsHost* getPlContentsHost()
{
    return g_host.load(std::memory_order_acquire);
}

// Takes a kPlMode value, as the tiles' arranger does, not the kPlLayout code that setArrangeMode
// translates. The filter manager may be null, which leaves the tiles unfiltered. There is no tree
// until setContentsList is called.
PlUIStyleContents::PlUIStyleContents(BbFilterManagerForContents* filterManager, int32_t mode)
    : m_tiles(this), m_filterManager(filterManager)
{
    m_tiles.setLayoutMode(mode);
    m_arranger = &m_tiles;
}

PlUIStyleContents::~PlUIStyleContents()
{
    reset();
}

// --- The tree -------------------------------------------------------------------------

void PlUIStyleContents::setContentsList(const XpSharedPtr<BbContentsVector>& records)
{
    // Held over the whole rebuild, so that a layout on another thread does not meet a half-built
    // tree. Methods called under this lock, such as reset, take it again, so it must allow the
    // same thread to enter twice.
    XpSingleLock guard(&lock());
    // The focus and the range anchor go over to the new tiles of their
    // records; a tile of a record the list no longer holds (a workspace
    // opened in place of this one) keeps neither.
    const auto keyOf = [](const XpSharedPtr<BbUIObject>& object) {
        // A tile is known again by its record and version index together. A null object, or one
        // that is not a contents tile, gives a null record, which the search below answers with no
        // tile.
        const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
        return tile ? std::make_pair(tile->getContents(), tile->getVersionIndex())
                    : std::make_pair(XpSharedPtr<BbContents>(), -1);
    };
    // Both keys are read before reset, which lets go of the old tiles.
    const auto focus = keyOf(getFocusObject());
    const auto anchor = keyOf(getAnchorObject());
    if (m_ready)
        reset();
    m_rootObjects.reset(new BbUIObjectComposite());
    m_grouped.reset(new BbUIObjectCompositeWithGroups(BbUIObjectSorter()));
    // The same composite serves under three names: m_grouped for its groups, m_contentsObjects
    // here and m_selectableObjects below. Replacing one means replacing all three.
    m_contentsObjects = m_grouped;
    m_rootObjects->add(m_grouped);
    m_groupList = m_grouped->getGroupComposite();
    m_rootObjects->add(m_groupList);
    if (records) {
        // Room for one tile per record; the tiles of versions come on top of that.
        m_grouped->reserve(static_cast<int32_t>(records->size()));
        for (const XpSharedPtr<BbContents>& contents : *records)
            addContentsTiles(contents);
    }
    m_actionObjects.reset(new BbUIObjectComposite());
    m_visibleObjects.reset(new BbUIObjectComposite());
    m_visibleHeaders.reset(new BbUIObjectComposite());
    m_actionObjects->add(m_visibleObjects);
    m_actionObjects->add(m_visibleHeaders);
    m_selectableObjects = m_grouped;
    // Set once every list is in place, since applyPendingSort and placeToShow take it as leave to
    // use the tree.
    m_ready = true;
    // Both parts of the key must match. If the focus was on version 2 and the record now has
    // versions 0 and 1, no tile is found and the focus is dropped rather than moved to a
    // neighbour.
    const auto find = [this](const std::pair<XpSharedPtr<BbContents>, int32_t>& key) {
        if (key.first)
            for (const XpSharedPtr<BbUIObject>& object : m_grouped->children())
                if (const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
                    tile && tile->getContents() == key.first && tile->getVersionIndex() == key.second)
                    return object;
        return XpSharedPtr<BbUIObject>();
    };
    const XpSharedPtr<BbUIObject> anchorTile = find(anchor);
    setFocus(find(focus), false);
    // Set after the focus, so that the old range anchor stands whatever setFocus does to it.
    setAnchorTo(anchorTile.get());
}

// Appends the item's own tile with index -1 and, for a version stack, one tile per version right
// after it: a stack of 3 versions gives tiles -1, 0, 1 and 2. A null record adds nothing.
void PlUIStyleContents::addContentsTiles(const XpSharedPtr<BbContents>& contents)
{
    if (!contents || !m_grouped)
        return;
    const int32_t versions = contents->getVersionCount();
    auto* item = new BbUIObjectContents(contents);
    const XpSharedPtr<BbUIObject> itemTile(item);
    item->setVersionIndex(-1);
    // One unselected flag per version. A negative count gets a single flag, a count of 0 none.
    item->versionSelection().set(std::vector<bool>(static_cast<size_t>(versions < 0 ? 1 : versions), false));
    m_grouped->add(itemTile);
    // A file that stores no versions is one tile.
    if (!contents->hasVersionStack() || versions <= 0)
        return;
    for (int32_t v = 0; v < versions; ++v) {
        auto* version = new BbUIObjectContents(contents);
        version->setVersionIndex(v);
        // Ties the version's tile to the flags held by the item's tile, which must therefore have
        // been set up first.
        version->versionSelection().bind(item->versionSelection(), false);
        m_grouped->add(XpSharedPtr<BbUIObject>(version));
    }
}

// Drops this class's own hold on the tree before the base class drops its share. The view anchor
// goes too, since it would otherwise keep a tile of the old tree alive.
void PlUIStyleContents::reset()
{
    XpSingleLock guard(&lock());
    m_groupList.reset();
    m_visibleHeaders.reset();
    m_grouped.reset();
    m_anchor.reset();
    BbUIStyle::reset();
}

bool PlUIStyleContents::setArrangeMode(int32_t code)
{
    XpSingleLock guard(&lock());
    switch (code) {
    case kPlLayoutGrid:
        m_tiles.setLayoutMode(kPlModeGrid);
        break;
    case kPlLayoutColumn:
        m_tiles.setLayoutMode(kPlModeColumn);
        break;
    case kPlLayoutRow:
        m_tiles.setLayoutMode(kPlModeRow);
        break;
    // An unknown code leaves the layout as it is.
    default:
        break;
    }
    // The layout is the program's own setting, not the browser's view data:
    // the view neither stores it nor tells of it.
    return false;
}

// The tiles keep their order until applyPendingSort, so several changes of key in a row cost one
// sort.
void PlUIStyleContents::setSortKey(int32_t id, bool ascending)
{
    XpSingleLock guard(&lock());
    BbUIStyle::setSortKey(id, ascending);
    m_sortPending = true;
}

// Sorts the tiles if that was asked for, then makes the first selected tile the view anchor. That
// tile is picked before the sort, so it is the first in the old order.
void PlUIStyleContents::applyPendingSort()
{
    XpSingleLock guard(&lock());
    if (!m_sortPending)
        return;
    m_sortPending = false;
    if (!m_ready || !m_grouped)
        return;
    const XpRect view = atOrigin(m_tiles.getViewRect());
    XpSharedPtr<BbUIObject> selected;
    for (const XpSharedPtr<BbUIObject>& tile : m_grouped->children())
        if (tile && tile->isSelected()) {
            selected = tile;
            break;
        }
    m_grouped->sort(getSortKey());
    // With nothing selected there is no tile to hold in place, and an anchor from earlier would
    // pin the view to a spot of the old order.
    if (!selected) {
        m_anchor.reset();
        m_anchorOffset = XpPoint();
        return;
    }
    // Where the tile was on the screen, kept inside the view, along the
    // axis the layout scrolls.
    const XpRect& b = selected->getBounds();
    const bool row = m_tiles.getLayoutMode() == kPlModeRow;
    const int32_t start = row ? b.left : b.top;
    const int32_t size = row ? b.Width() : b.Height();
    const int32_t length = row ? view.Width() : view.Height();
    // In a view 600 high, a tile 150 high that began at -40 is placed at 0, and one that began at
    // 500 would end at 650 and is placed at 450.
    int32_t t = start;
    if (t < 0)
        t = 0;
    else if (t + size > length)
        t = length - size;
    setViewAnchor(selected, row ? XpPoint(t, 0) : XpPoint(0, t));
}

// The new tiles go to the end of the list. A sort key other than 0 calls for a new sort to bring
// them into order; with key 0 they stay at the end.
void PlUIStyleContents::contentsAdded(const XpSharedPtr<BbContents>& contents)
{
    XpSingleLock guard(&lock());
    addContentsTiles(contents);
    if (getSortKey().id != 0)
        m_sortPending = true;
}

// Removes every tile of the record, the item's and its versions' alike, and returns whether there
// was one. The index moves on only past tiles that stay, because after a removal the next tile
// stands at the same index.
bool PlUIStyleContents::contentsRemoved(const XpSharedPtr<BbContents>& contents)
{
    XpSingleLock guard(&lock());
    if (!contents || !m_grouped)
        return false;
    bool removed = false;
    BbUIObjectVector& tiles = m_grouped->children();
    for (int32_t i = 0; i < static_cast<int32_t>(tiles.size());) {
        const auto* tile = dynamic_cast<const BbUIObjectContents*>(tiles[static_cast<size_t>(i)].get());
        if (!tile || tile->getContents() != contents) {
            ++i;
            continue;
        }
        // The tile that takes the removed one's place in the list takes its
        // place on the screen too: where the view's anchor was, or where the
        // removed tile showed. Removals one after another from the top keep
        // the first tile left at the top, whatever places the tiles had
        // before the next arrangement. A tile out of sight leaves the
        // anchor alone.
        const XpSharedPtr<BbUIObject> gone = tiles[static_cast<size_t>(i)];
        const bool wasAnchor = gone == m_anchor;
        const XpRect view = atOrigin(m_tiles.getViewRect());
        const bool wasShown = gone && gone->isDisplayed() && gone->getBounds().Intersects(view);
        // Bounds date from the last arrangement, so an anchor's stored offset goes before them.
        // With tiles at 0, 150 and 300, removing the first anchors the second at 0; removing that
        // one too hands 0 on to the third, where its own bounds would have given 150.
        const XpPoint offset = wasAnchor ? m_anchorOffset : gone ? screenOffsetOf(*gone) : XpPoint();
        m_grouped->removeAt(i);
        removed = true;
        // Nor do the focus and the range anchor stay on a tile that went
        // (a workspace opened in place of this one removes them all).
        if (gone && gone == getAnchorObject())
            setAnchorTo(nullptr);
        if (gone && gone == getFocusObject()) {
            // The range anchor is put back after the focus is cleared, so that clearing the focus
            // does not cost a range anchor on a tile that stays. One on the removed tile was
            // already cleared above.
            const XpSharedPtr<BbUIObject> anchor = getAnchorObject();
            setFocus(XpSharedPtr<BbUIObject>(), false);
            setAnchorTo(anchor.get());
        }
        if (wasAnchor || wasShown) {
            // The successor may be another version of the same record. The loop then removes it in
            // turn, as the anchor, and passes the offset on.
            const XpSharedPtr<BbUIObject> successor = findSuccessorTile(i);
            setViewAnchor(successor, successor ? offset : XpPoint());
        }
    }
    if (removed && getSortKey().id != 0)
        m_sortPending = true;
    return removed;
}

// Finds the first displayed tile at or after the index, else the nearest one before it, else null.
// If the last of 6 tiles was removed, index 5 is past the end of the 5 left, and the search runs
// back from 4.
XpSharedPtr<BbUIObject> PlUIStyleContents::findSuccessorTile(int32_t index) const
{
    XpSingleLock guard(&lock());
    if (!m_grouped)
        return XpSharedPtr<BbUIObject>();
    const BbUIObjectVector& tiles = m_grouped->children();
    const int32_t n = static_cast<int32_t>(tiles.size());
    for (int32_t i = std::max(index, 0); i < n; ++i)
        if (tiles[static_cast<size_t>(i)] && tiles[static_cast<size_t>(i)]->isDisplayed())
            return tiles[static_cast<size_t>(i)];
    for (int32_t i = std::min(index, n) - 1; i >= 0; --i)
        if (tiles[static_cast<size_t>(i)] && tiles[static_cast<size_t>(i)]->isDisplayed())
            return tiles[static_cast<size_t>(i)];
    return XpSharedPtr<BbUIObject>();
}

// --- After an arrangement ---------------------------------------------------------------

void PlUIStyleContents::updateVisibleObjects()
{
    XpSingleLock guard(&lock());
    if (!m_visibleObjects || !m_visibleHeaders)
        return;
    const XpRect view = atOrigin(m_tiles.getViewRect());
    collectVisibleObjects(view);
    // Emptied and refilled rather than replaced, because m_actionObjects holds this same
    // composite.
    m_visibleHeaders->clear();
    if (m_groupList)
        for (const XpSharedPtr<BbUIObject>& header : m_groupList->children())
            if (header && header->isDisplayed() && header->getBounds().Intersects(view))
                m_visibleHeaders->add(header);
    // The thumbnail browser's objects belong to the user-interface thread;
    // layouts also run on the canvas's refresh thread.
    if (PlContentsHost* host = getPlContentsHost())
        if (const XpSharedPtr<PlContentsListener> listener = host->getContentsListener())
            postToBrowserViewManager(
                LfVoidDelegate<PlContentsListener, &PlContentsListener::visibleTilesChanged>(listener.get()));
    requestVisiblePixmaps();
}

// The listener hears of the change only if the base class returns true. The message is posted, so
// the listener does not run under the lock held here.
bool PlUIStyleContents::contentsUpdated(const XpSharedPtr<BbContents>& contents, bool force)
{
    XpSingleLock guard(&lock());
    const bool shown = BbUIStyle::contentsUpdated(contents, force);
    if (shown)
        if (PlContentsHost* host = getPlContentsHost())
            if (const XpSharedPtr<PlContentsListener> listener = host->getContentsListener())
                postToBrowserViewManager(ContentsUpdatedLink(listener, contents));
    return shown;
}

// Returns group headers, not tiles: those of the groups with at least one tile both visible and
// selected. Null, not an empty composite, when there is none.
XpSharedPtr<BbUIObjectComposite> PlUIStyleContents::getSelectedObjects() const
{
    XpSingleLock guard(&lock());
    if (!m_grouped)
        return XpSharedPtr<BbUIObjectComposite>();
    XpSharedPtr<BbUIObjectComposite> headers;
    const BbUIObjectVector& tiles = m_grouped->children();
    for (int32_t g = 0; g < m_grouped->getGroupCount(); ++g) {
        const XpSharedPtr<BbUIObjectGroup> header = dynamicCastToObjectGroup(m_grouped->getGroup(g));
        if (!header)
            continue;
        // The group's range is cut to the tiles there are: a group that starts at 10 and counts 5,
        // in a list of 12, is searched at 10 and 11.
        const int32_t first = std::max(header->getFirstIndex(), 0);
        const int32_t end = std::min(first + header->getCount(), static_cast<int32_t>(tiles.size()));
        for (int32_t i = first; i < end; ++i) {
            const XpSharedPtr<BbUIObject>& tile = tiles[static_cast<size_t>(i)];
            if (tile && tile->isVisible() && tile->isSelected()) {
                if (!headers)
                    headers.reset(new BbUIObjectComposite());
                headers->add(header);
                // One hit is enough, and stopping here keeps the header from being added twice.
                break;
            }
        }
    }
    return headers;
}

// --- State --------------------------------------------------------------------------------

XpString PlUIStyleContents::getStateString() const
{
    XpSingleLock guard(&lock());
    XpString state;
    // Style type, then layout: type 3 with mode 1 gives "3/1". setStateString reads the same two
    // numbers in the same order.
    state.Format(u"%d/%d", getStyleType(), m_tiles.getMode());
    return state;
}

// Refuses a string that does not hold exactly two numbers or that belongs to another style type. A
// layout number out of range is passed over: the layout stays, yet the string counts as accepted.
bool PlUIStyleContents::setStateString(const XpString& state)
{
    std::vector<int32_t> numbers;
    if (!parseStateString(state, numbers) || numbers.size() != 2 || numbers[0] != getStyleType())
        return false;
    if (numbers[1] >= kPlLayoutGrid && numbers[1] <= kPlLayoutRow)
        setArrangeMode(numbers[1]);
    return true;
}

// Filters the tiles if the manager's filter changed or this style was marked dirty. The result
// tells only of the manager: a dirty mark alone applies the filter and still returns false.
bool PlUIStyleContents::applyFilterIfChanged()
{
    XpSingleLock guard(&lock());
    // Asked before apply runs, so the result describes the manager as this call found it.
    const bool managerChanged = m_filterManager && m_filterManager->isChanged();
    if (!m_filterDirty && !managerChanged)
        return false;
    m_filterDirty = false;
    if (m_filterManager && m_grouped)
        m_filterManager->apply(m_grouped.get());
    return managerChanged;
}

// --- Anchor, groups, previews -------------------------------------------------------------

XpPoint PlUIStyleContents::screenOffsetOf(const BbUIObject& tile) const
{
    // Only the axis the layout scrolls along counts: the left edge in a row, the top edge
    // otherwise. The other part is 0.
    const XpRect& b = tile.getBounds();
    return m_tiles.getLayoutMode() == kPlModeRow ? XpPoint(b.left, 0) : XpPoint(0, b.top);
}

// Tile and offset belong together and change under one lock. A null tile means that the view has
// no anchor.
void PlUIStyleContents::setViewAnchor(const XpSharedPtr<BbUIObject>& tile, const XpPoint& offset)
{
    XpSingleLock guard(&lock());
    m_anchor = tile;
    m_anchorOffset = offset;
}

XpSharedPtr<BbUIObject> PlUIStyleContents::getViewAnchor() const
{
    XpSingleLock guard(&lock());
    return m_anchor;
}

XpPoint PlUIStyleContents::getViewAnchorOffset() const
{
    XpSingleLock guard(&lock());
    return m_anchorOffset;
}

// The caller shares ownership, so the composite outlives a rebuild in the caller's hands, but the
// lock is released on return.
XpSharedPtr<BbUIObjectCompositeWithGroups> PlUIStyleContents::getGroupedContents() const
{
    XpSingleLock guard(&lock());
    return m_grouped;
}

XpSharedPtr<BbUIObjectComposite> PlUIStyleContents::getGroupList() const
{
    XpSingleLock guard(&lock());
    return m_groupList;
}

XpSharedPtr<BbUIObjectComposite> PlUIStyleContents::getVisibleHeaders() const
{
    XpSingleLock guard(&lock());
    return m_visibleHeaders;
}

void PlUIStyleContents::setPreviewContents(const std::vector<PlPreviewEntry>& entries)
{
    XpSingleLock guard(&lock());
    m_preview = entries;
}

// The tile painter asks this to decide whether to draw a frame.
bool PlUIStyleContents::isInPreview(const BbUIObject& object) const
{
    const auto* tile = dynamic_cast<const BbUIObjectContents*>(&object);
    if (!tile || !tile->getContents())
        return false;
    XpSingleLock guard(&lock());
    const int32_t version = tile->getVersionIndex();
    for (const PlPreviewEntry& entry : m_preview) {
        if (entry.contents != tile->getContents())
            continue;
        // The item's own tile also stands for its current version: if that is 2, an entry for
        // version 2 matches both tile 2 and the item's tile. An entry for -1 matches the item's
        // tile alone.
        if (entry.versionIndex == version ||
            (version < 0 && entry.versionIndex == tile->getContents()->getCurrentVersion()))
            return true;
    }
    return false;
}

// --- Pending selection --------------------------------------------------------------------

void PlUIStyleContents::setPendingSelection(const BbContentsKey& key)
{
    // The pending requests have a lock of their own, so setting one does not wait for a layout
    // that holds lock(). A second key replaces the first.
    XpSingleLock guard(&m_selectionLock);
    m_pendingKey = key;
    m_selectionPending = true;
}

// The key is filled in even when nothing is pending, so only the result tells whether it counts.
bool PlUIStyleContents::getPendingSelection(BbContentsKey* key) const
{
    XpSingleLock guard(&m_selectionLock);
    if (key)
        *key = m_pendingKey;
    return m_selectionPending;
}

void PlUIStyleContents::clearPendingSelection()
{
    XpSingleLock guard(&m_selectionLock);
    m_selectionPending = false;
}

// Selects the tile of the pending key once the view, the record and a tile for it can all be
// found. Until then each early return leaves the request pending for a later call.
void PlUIStyleContents::applyPendingSelection()
{
    BbContentsKey key;
    if (!getPendingSelection(&key))
        return;
    const XpSharedPtr<BbBrowser> browser = xpDynamicPointerCast<BbBrowser>(getBrowser());
    const XpSharedPtr<BbUIView> view = browser ? browser->getView() : XpSharedPtr<BbUIView>();
    PlApplication* application = PlApplication::getInstance();
    PlDatabaseAccessor* accessor = application ? application->getDatabaseAccessor() : nullptr;
    if (!view || !accessor)
        return;
    const XpSharedPtr<BbContents> contents = accessor->findContents(key);
    if (!contents)
        return;
    // The item's own tile is preferred; if it is missing or not visible, the tile of version 0 is
    // tried.
    XpSharedPtr<BbUIObject> tile = view->findObjectForContents(contents, -1);
    if (!tile || !tile->isVisible())
        tile = view->findObjectForContents(contents, 0);
    if (!tile)
        return;
    view->selectAll(0);
    view->setContentsSelected(contents, tile->getVersionIndex(), true, true);
    clearPendingSelection();
}

// --- Item to refresh and pending reveal ----------------------------------------------------

void PlUIStyleContents::setItemToRefresh(const PreviewKey& key)
{
    XpSingleLock guard(&m_selectionLock);
    m_itemToRefresh = key;
    m_refreshPending = true;
}

// Hands the item out once: the mark is cleared even if the caller passes null for the key.
bool PlUIStyleContents::takeItemToRefresh(PreviewKey* key)
{
    XpSingleLock guard(&m_selectionLock);
    if (!m_refreshPending)
        return false;
    if (key)
        *key = m_itemToRefresh;
    m_refreshPending = false;
    return true;
}

void PlUIStyleContents::setRevealPending(bool pending)
{
    XpSingleLock guard(&m_selectionLock);
    m_revealPending = pending;
    // Without an item, revealTarget goes by the selection.
    m_revealItem = PreviewKey();
}

void PlUIStyleContents::setRevealItem(const PreviewKey& key)
{
    XpSingleLock guard(&m_selectionLock);
    // An empty key calls off the reveal.
    m_revealPending = !key.isEmpty();
    m_revealItem = key;
}

bool PlUIStyleContents::isRevealPending() const
{
    XpSingleLock guard(&m_selectionLock);
    return m_revealPending;
}

// Finds the tile a pending reveal should bring into view: that of the named item, or else one from
// the selection. An item that has no tile gives null and does not fall back to the selection.
XpSharedPtr<BbUIObject> PlUIStyleContents::revealTarget() const
{
    PreviewKey item;
    {
        XpSingleLock guard(&m_selectionLock);
        if (!m_revealPending)
            return XpSharedPtr<BbUIObject>();
        // Copied out so that m_selectionLock is free again before the view and the database are
        // asked.
        item = m_revealItem;
    }
    const XpSharedPtr<BbBrowser> browser = xpDynamicPointerCast<BbBrowser>(getBrowser());
    const XpSharedPtr<BbUIView> view = browser ? browser->getView() : XpSharedPtr<BbUIView>();
    if (!item.isEmpty()) {
        // The item's tile of that version, else its own.
        PlApplication* application = PlApplication::getInstance();
        PlDatabaseAccessor* accessor = application ? application->getDatabaseAccessor() : nullptr;
        const XpSharedPtr<BbContents> contents =
            accessor ? accessor->findContents(item.getContentsKey()) : XpSharedPtr<BbContents>();
        if (!view || !contents)
            return XpSharedPtr<BbUIObject>();
        XpSharedPtr<BbUIObject> tile = view->findObjectForContents(contents, item.getVersion());
        if (!tile || !tile->isVisible())
            tile = view->findObjectForContents(contents, -1);
        return tile;
    }
    BbUIObjectVector selected;
    if (!view || !view->getSelectedObjects(selected) || selected.empty() || !selected.front())
        return XpSharedPtr<BbUIObject>();
    // The selected tile with the focus, else the first.
    const XpSharedPtr<BbUIObject> focus = getFocusObject();
    // The focus can lie on a tile that is not selected, so it is used only if it is found in the
    // selection.
    const bool focusSelected = focus && std::find(selected.begin(), selected.end(), focus) != selected.end();
    return focusSelected ? focus : selected.front();
}

// revealTarget returns null when nothing is pending, which makes it the test for that too. The
// pending mark stays set after the scroll; setRevealPending(false) ends it.
bool PlUIStyleContents::revealFirstSelectedIfPending()
{
    const XpSharedPtr<BbUIObject> target = revealTarget();
    const XpSharedPtr<BbBrowser> browser = xpDynamicPointerCast<BbBrowser>(getBrowser());
    const XpSharedPtr<BbUIView> view = browser ? browser->getView() : XpSharedPtr<BbUIView>();
    if (!target || !view)
        return false;
    view->scrollToShow(*target);
    return true;
}

// Works out the view origin that would show the tile, without scrolling. While a reveal waits for
// another tile the answer is false, so the view is not sent to two places.
bool PlUIStyleContents::placeToShow(const BbUIObject& tile, XpPoint* place)
{
    if (isRevealPending()) {
        const XpSharedPtr<BbUIObject> target = revealTarget();
        if (target && target.get() != &tile)
            return false;
    }
    XpSingleLock guard(&lock());
    if (!m_ready || !tile.isDisplayed())
        return false;
    const XpPoint offset = getOffsetToShow(tile);
    const XpRect view = getViewRect();
    // The offset is relative to the present view: with the view's top at 500 and an offset of 120,
    // the place is 620. A caller that passes null learns only whether the tile can be shown.
    if (place)
        *place = XpPoint(view.left + offset.x, view.top + offset.y);
    return true;
}

} // namespace pellora
