/*
 * Keeps one owned style per style type and lets the current one supply the tiles that are laid
 * out, drawn and selected for a browser. Input methods change flags on the style's objects; the
 * selection cache is rebuilt from those flags and compared with a snapshot to decide whether a
 * change is posted. post() sends notifications about the browser, and notify() takes them back in,
 * offers them to the style and forwards some to the window. Changes set flags and wake a handler,
 * and drawFrame() commits and draws until nothing is left to do. State is guarded by a re-entrant
 * lock, apart from the browser reference, which has its own. After a style switch nothing is drawn
 * until layout() has succeeded.
 */
#include "browser/BbUIView.h"

#include <algorithm>
#include <cstdlib>

#include "browser/BbBrowser.h"
#include "browser/BbUIObjectVisitor.h"
#include "browser/BbUIStyle.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"

namespace browser {

namespace {

// drawFrame() picks one of the two by the active state and uses it for both the highlight and its
// frame.
const XpColor kActiveHighlight{49, 106, 197};
const XpColor kInactiveHighlight{169, 190, 225};

// Compares by object identity and ignores order and duplicates: {A, B} equals {B, A}. Both
// directions are needed, since {A} against {A, B} passes the first loop and fails only in the
// second. The cost grows with the product of the two sizes.
bool sameObjects(const BbUIObjectVector& a, const BbUIObjectVector& b)
{
    auto contains = [](const BbUIObjectVector& list, const XpSharedPtr<BbUIObject>& object) {
        return std::find(list.begin(), list.end(), object) != list.end();
    };
    for (const auto& object : a)
        if (!contains(b, object))
            return false;
    for (const auto& object : b)
        if (!contains(a, object))
            return false;
    return true;
}

} // namespace

BbUIView::BbUIView() : XfView(getXfNotificationManager()) {}

BbUIView::~BbUIView()
{
    // Comes before the deletes, so the styles still exist while it runs.
    detach();
    // The map owns its styles: a pointer given to addStyle() is deleted here, or earlier when
    // another style of the same type replaces it.
    for (auto& entry : m_styles)
        delete entry.second;
}

// Only notifications about this view's browser, and only while a style is
// current. The style sees each first; what it leaves goes to the window for
// codes 6, 8, 14, 15 and 17, and for 10 and 12 only when this view posted
// them (another view may share the browser). Other codes stay unmarked for
// other observers.
bool BbUIView::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const XfNotification* xf = XfNotification::of(notification);
    const XpSharedPtr<BbBrowser> browser = getBrowser();
    // A notification without a subject is turned away before the comparison, so it cannot match a
    // browser whose own object is empty.
    if (!xf || !browser || !xf->getSubject() || xf->getSubject() != browser->getXfObject())
        return false;
    const int32_t code = int32_t(notification->getCode());
    bool taken = false;
    // A scroll request names the tile it shows: one of this view's style.
    bool ownTile = false;
    {
        // The lock covers only the questions to the style. It is given back before
        // forwardNotification() runs, so this method does not hold the view while the window
        // handles the notification.
        XpSingleLock guard(&m_lock);
        if (!m_style)
            return false;
        taken = m_style->handleNotification(code, xf->getSource(), notification->getData());
        if (code == bbViewCodeScrollTo && xf->getSource())
            ownTile = m_style->findSharedObjectLocked(m_style->getSelectableObjects(),
                                                      static_cast<const BbUIObject*>(xf->getSource()->get())) != nullptr;
    }
    if (!taken) {
        // post() puts the view's own address in as the source when its caller names none, so
        // comparing addresses is enough to know this view's notifications.
        const bool fromThisView = xf->getSource() && xf->getSource()->get() == static_cast<const void*>(this);
        switch (code) {
        case 6:
        case 8:
        case 14:
        case 15:
        case 17:
            forwardNotification(notification);
            break;
        case 10:
        case 12:
            if (fromThisView || ownTile)
                forwardNotification(notification);
            break;
        default:
            return false;
        }
    }
    notification->setHandled(true);
    return true;
}

// --- styles --------------------------------------------------------------

void BbUIView::addStyle(BbUIStyle* style, bool makeCurrent)
{
    if (!style)
        return;
    XpSingleLock guard(&m_lock);
    // A reference into the map: an unknown type gets a new null slot here, which is filled below.
    // Writing to slot therefore writes to m_styles.
    BbUIStyle*& slot = m_styles[style->getStyleType()];
    // Adding the same pointer again must not delete it, hence the second test. When a different
    // style is replaced and it was the current one, m_style is cleared before the delete so that
    // it does not point at freed memory; without makeCurrent the view is then left with no current
    // style.
    if (slot && slot != style) {
        if (slot == m_style)
            m_style = nullptr;
        delete slot;
    }
    slot = style;
    // Styles added after setBrowser() get their subject here; those added before get it from the
    // loop in setBrowser().
    if (const XpSharedPtr<BbBrowser> browser = getBrowser())
        style->setBrowser(browser->getXfObject());
    if (makeCurrent)
        m_style = style;
}

// The view keeps ownership of the returned style. The pointer ends with the view or when
// addStyle() puts another style of that type in its place, and the lock no longer protects it once
// this returns.
BbUIStyle* BbUIView::findStyle(int32_t type) const
{
    XpSingleLock guard(&m_lock);
    const auto found = m_styles.find(type);
    return found == m_styles.end() ? nullptr : found->second;
}

BbUIStyle* BbUIView::getStyle() const
{
    XpSingleLock guard(&m_lock);
    return m_style;
}

int32_t BbUIView::getStyleType() const
{
    XpSingleLock guard(&m_lock);
    // 0 stands for no current style.
    return m_style ? m_style->getStyleType() : 0;
}

// Returns false for a type that was not added, and true without posting anything when that style
// is already current. A real switch posts the style change first and then the selection change,
// both after this method has released its lock.
bool BbUIView::selectStyle(int32_t type, bool resetOld)
{
    {
        XpSingleLock guard(&m_lock);
        const auto found = m_styles.find(type);
        if (found == m_styles.end())
            return false;
        if (found->second == m_style)
            return true;
        // The press and drag pointers refer to objects of the style being left, so they go before
        // m_style changes.
        clearPressAndDrag();
        if (m_style && resetOld)
            m_style->reset();
        m_style = found->second;
        // Works on m_style, so it has to follow the assignment: it is the new style's focus that
        // is checked.
        restoreFocus();
        markChanged();
        m_selectionDirty = true;
        markUnsettled();
        // drawFrame() and followScroll() do nothing from here until layout() has arranged the new
        // style.
        m_suspended = true;
    }
    post(bbViewCodeStyleSwitched);
    postSelectionChanged(true);
    return true;
}

bool BbUIView::isReady() const
{
    XpSingleLock guard(&m_lock);
    return m_style && m_style->isReady();
}

// The focus object keeps its focus flag when it is still selectable; else
// focus and anchor go.
void BbUIView::restoreFocus()
{
    const XpSharedPtr<BbUIObject> focus = m_style->getFocusObject();
    if (focus && focus->hasFlags(bbObjectSelectable))
        focus->setFlags(focus->getFlags() | bbObjectFocus);
    else
        m_style->setFocusTo(nullptr, false);
}

// Both are plain pointers into the current style's objects and keep nothing alive. Code that
// replaces the style or its tiles has to call this first.
void BbUIView::clearPressAndDrag()
{
    m_pressObject = nullptr;
    m_dragObject = nullptr;
}

// --- browser -------------------------------------------------------------

void BbUIView::setBrowser(const XpSharedPtr<BbBrowser>& browser)
{
    XpSingleLock guard(&m_lock);
    {
        // The order is the view's lock first, then the browser's. getBrowser() takes only the
        // inner one, so it can be called with or without the view's lock held.
        const std::lock_guard<std::mutex> browserGuard(m_browserLock);
        m_browser = browser;
    }
    // An empty browser gives each style an empty subject, which cuts the styles off from the old
    // one.
    const XpSharedPtr<XfObject> subject = browser ? browser->getXfObject() : XpSharedPtr<XfObject>();
    for (auto& entry : m_styles)
        entry.second->setBrowser(subject);
}

XpSharedPtr<BbBrowser> BbUIView::getBrowser() const
{
    // Only the browser's own small lock: the filter asks for the browser
    // while it holds its lock, and the view's layout asks the filter while it
    // holds the view's, so taking the view's lock here would let two threads
    // wait for each other.
    const std::lock_guard<std::mutex> browserGuard(m_browserLock);
    // The view does not keep the browser alive. The result is empty once the browser is gone, so
    // callers have to test it.
    return m_browser.lock();
}

void BbUIView::post(int32_t code, const XpSharedPtr<XfObject>& data, const XpSharedPtr<XfPointer>& source)
{
    // Without a browser the notification still goes out, with an empty subject; notify() does not
    // accept such a one.
    const XpSharedPtr<BbBrowser> browser = getBrowser();
    const XpSharedPtr<XfObject> subject = browser ? browser->getXfObject() : XpSharedPtr<XfObject>();
    postXfNotification(XpSharedPtr<BfNotification>(new XfNotificationInternal(
        subject, source ? source : XpSharedPtr<XfPointer>(new XfPointer(this)), code, data, false, true)));
}

// --- drawing and layout ----------------------------------------------------

void BbUIView::drawFrame(const XpRect& viewRect)
{
    {
        XpSingleLock guard(&m_lock);
        if (m_suspended || !m_style)
            return;
        // The flags are written directly in this method, not through markUnsettled() or
        // markChanged(), so a frame does not call the wake handler from within itself.
        if (m_style->scrollTo(viewRect))
            m_settled = false;
        // The counter advances only on frames that get this far, so a suspended view does not move
        // the style's tick forward.
        if (m_style->tick(m_frameCounter++)) {
            m_settled = false;
            m_changed = true;
        }
        // While commitChanges() returns true there is more to come and each frame is drawn. The
        // first false settles the view and sets m_changed, which gives one last draw of the final
        // state. The frame after that finds the view settled and unchanged and returns without
        // drawing.
        if (!m_settled) {
            if (!m_style->commitChanges()) {
                m_settled = true;
                m_changed = true;
            }
        } else if (!m_changed) {
            return;
        }
        // The last frame has not been taken yet, so m_screen must not be drawn over. m_changed is
        // kept set so that the draw is made up for on a later call, after setFramePending(false).
        if (m_framePending) {
            m_changed = true;
            return;
        }
        // Cleared before the draw and under the same lock, so a change made by another thread
        // after this frame sets the flag again and is not lost.
        m_changed = false;
        m_framePending = true;
        const XpColor& highlight = m_active ? kActiveHighlight : kInactiveHighlight;
        m_screen.setHighlightColor(highlight);
        m_screen.setHighlightFrameColor(highlight);
        m_screen.setHighlightTextColor(m_active ? XpColor(255, 255, 255) : XpColor(0, 0, 0));
        m_style->draw(m_screen);
    }
    requestUpdate();
    XpSingleLock guard(&m_lock);
}

// Passes a new visible area to the style without drawing. If the style reports a change, the view
// becomes unsettled and the wake handler is called, and the next drawFrame() commits it.
void BbUIView::followScroll(const XpRect& viewRect)
{
    XpSingleLock guard(&m_lock);
    if (m_suspended || !m_style)
        return;
    if (m_style->scrollTo(viewRect))
        markUnsettled();
}

void BbUIView::layout(const XpRect& client, const XpRect& view, XpRect* content, XpRect* newView, int32_t option)
{
    bool shownChanged = false;
    {
        XpSingleLock guard(&m_lock);
        // With nothing to arrange, both outputs become empty rectangles. m_layoutStale and
        // m_suspended stay as they are, so a view that waits for its layout goes on waiting for a
        // later call that succeeds.
        if (view.IsEmpty() || !m_style || !m_style->isReady()) {
            if (content)
                *content = XpRect();
            if (newView)
                *newView = XpRect();
            return;
        }
        // setZoom() stores only the number; the style learns of it here, and that must be before
        // arrange() computes the tile positions.
        m_style->setZoom(m_zoom);
        shownChanged = m_style->arrange(client, view, content, newView, option);
        m_layoutStale = false;
        markChanged();
        markUnsettled();
        if (shownChanged)
            m_selectionDirty = true;
        // The one place that ends the suspension begun by selectStyle(). It comes last, once the
        // tiles have their positions.
        m_suspended = false;
    }
    // Posted after the block above has released its lock. It is forced, because no snapshot was
    // taken before the arrangement to compare with.
    if (shownChanged)
        postSelectionChanged(true);
}

bool BbUIView::needsLayout() const
{
    XpSingleLock guard(&m_lock);
    // Set by a new zoom, a new contents list or an added record, and cleared by a layout() that
    // got through.
    return m_layoutStale;
}

XpResult BbUIView::recreateScreen(int32_t width, int32_t height, double scale)
{
    XpSingleLock guard(&m_lock);
    return m_screen.create(width, height, scale);
}

bool BbUIView::hasRubberBandRect() const
{
    XpSingleLock guard(&m_lock);
    // Empty both when no band is being drawn and when one has begun but has not yet been pulled
    // open, so a plain click on empty space does not count.
    return !m_band.getRect().IsEmpty();
}

XpRect BbUIView::getViewRect() const
{
    XpSingleLock guard(&m_lock);
    return m_style ? m_style->getViewRect() : XpRect();
}

bool BbUIView::isFramePending() const
{
    XpSingleLock guard(&m_lock);
    // drawFrame() sets this when it has filled the screen. Until it is cleared through
    // setFramePending(false), further frames are held back.
    return m_framePending;
}

void BbUIView::setFramePending(bool pending)
{
    XpSingleLock guard(&m_lock);
    m_framePending = pending;
}

bool BbUIView::isChanged() const
{
    XpSingleLock guard(&m_lock);
    return m_changed;
}

void BbUIView::setChanged(bool changed)
{
    XpSingleLock guard(&m_lock);
    m_changed = changed;
    // Only setting the flag wakes the handler; clearing it is silent.
    if (changed)
        wakeLocked();
}

bool BbUIView::isResting() const
{
    XpSingleLock guard(&m_lock);
    // Both parts matter: an unsettled view still has changes to commit, and a changed one still
    // has a frame to draw. Only when neither holds would drawFrame() find nothing to do without
    // new input from a scroll or the style's tick.
    return m_settled && !m_changed;
}

// The handler is called with the view's lock held, so it must not wait for another thread that may
// need this view. An empty function switches waking off.
void BbUIView::setWakeHandler(std::function<void()> handler)
{
    XpSingleLock guard(&m_lock);
    m_wake = std::move(handler);
}

void BbUIView::wakeLocked()
{
    if (m_wake)
        m_wake();
}

// Asks for one more draw. markUnsettled() instead asks for the style's changes to be committed,
// which can take several frames. Callers of both hold the lock.
void BbUIView::markChanged()
{
    m_changed = true;
    wakeLocked();
}

void BbUIView::markUnsettled()
{
    m_settled = false;
    wakeLocked();
}

bool BbUIView::isSuspended() const
{
    XpSingleLock guard(&m_lock);
    return m_suspended;
}

bool BbUIView::isActive() const
{
    XpSingleLock guard(&m_lock);
    return m_active;
}

void BbUIView::setActive(bool active)
{
    XpSingleLock guard(&m_lock);
    // The highlight and text colours depend on the active state, so a real change needs a redraw,
    // and a repeated call causes none.
    if (m_active != active) {
        m_active = active;
        markChanged();
    }
}

void BbUIView::setZoom(double zoom)
{
    {
        // The notification thread reads the zoom while it lays the tiles out.
        XpSingleLock guard(&m_lock);
        // An equal zoom ends here: no new layout and no notifications.
        if (zoom == m_zoom)
            return;
        m_zoom = zoom;
        m_layoutStale = true;
    }
    // The lock is already released. The zoom posted next is the parameter and not m_zoom, so each
    // call reports its own value even if another thread has changed the zoom since.
    post(bbViewCodeContentsChanged);
    post(bbViewCodeZoom, XpSharedPtr<XfObject>(new XfData<double>(zoom)));
}

double BbUIView::getZoom() const
{
    XpSingleLock guard(&m_lock);
    return m_zoom;
}

void BbUIView::setOptions(uint32_t options)
{
    XpSingleLock guard(&m_lock);
    m_options = options;
}

uint32_t BbUIView::getEffectiveOptions(uint32_t mask) const
{
    XpSingleLock guard(&m_lock);
    // The style may alter the stored options before the mask is applied. With a one-bit mask the
    // result is nonzero exactly when that option is in force for the current style.
    return mask & (m_style ? m_style->adjustViewFlags(m_options) : m_options);
}

// Asks for an update in either case; only with changed set will the next frame also be drawn anew.
void BbUIView::invalidate(bool changed)
{
    requestUpdate();
    if (changed)
        setChanged(true);
}

// Returns how many objects really changed their flag, which callers use to tell whether others
// were selected: 1 may be just the clicked tile, 2 or more means another one lost its selection.
// The caller holds the lock.
int32_t BbUIView::setAllSelected(bool selected)
{
    if (!m_style || !m_style->getSelectableObjects())
        return 0;
    // The visitor takes the bits to set and then the bits to clear, so one of the two is zero.
    BbUIModifyFlagsVisitor visitor(selected ? bbObjectSelected : 0, selected ? 0 : bbObjectSelected, 0);
    m_style->getSelectableObjects()->accept(visitor);
    if (visitor.hasChanged())
        m_selectionDirty = true;
    return visitor.getChangedCount();
}

// --- contents --------------------------------------------------------------

void BbUIView::setContentsList(const XpSharedPtr<BbContentsVector>& records)
{
    {
        XpSingleLock guard(&m_lock);
        // Without a current style the records are dropped and nothing is posted.
        if (!m_style)
            return;
        // The new list replaces the tiles, and a press or drag pointer to an old one would be left
        // dangling.
        clearPressAndDrag();
        m_selectionDirty = true;
        markUnsettled();
        // Lets the next frame be drawn even if the last one, which shows the old contents, was
        // never taken.
        m_framePending = false;
        markChanged();
        // A null list means empty contents; the style is given an empty vector in its place.
        m_style->setContentsList(records ? records : XpSharedPtr<BbContentsVector>(new BbContentsVector()));
        m_style->resetLayout(1);
        m_layoutStale = true;
    }
    post(bbViewCodeContentsChanged);
    postSelectionChanged(true);
}

void BbUIView::setContentsList(const BbContentsVector& records)
{
    // Works on a copy, so the caller may change or drop its own vector afterwards.
    setContentsList(XpSharedPtr<BbContentsVector>(new BbContentsVector(records)));
}

void BbUIView::contentsAdded(const XpSharedPtr<BbContents>& record)
{
    {
        XpSingleLock guard(&m_lock);
        // A style that is not ready does not get the record, yet the contents notification below
        // is still posted.
        if (m_style && m_style->isReady()) {
            m_style->contentsAdded(record);
            markUnsettled();
            m_framePending = false;
            markChanged();
            // The tiles keep their selection: items of an import are listed
            // one by one while the user may already pick among the tiles
            // listed before.
            m_style->resetLayout(0);
            m_layoutStale = true;
        }
    }
    post(bbViewCodeContentsChanged);
}

void BbUIView::contentsRemoved(const XpSharedPtr<BbContents>& record)
{
    XpSingleLock guard(&m_lock);
    // The cache is marked only when the style reports that something was removed. The cache holds
    // shared pointers, so without this it would keep a removed tile alive and listed.
    if (m_style && m_style->isReady() && m_style->contentsRemoved(record))
        m_selectionDirty = true;
}

void BbUIView::setSortKey(int32_t key, bool ascending)
{
    XpSingleLock guard(&m_lock);
    if (m_style && m_style->isReady()) {
        m_style->setSortKey(key, ascending);
        // The cache lists tiles in the order of the contents, so a new sort order makes it out of
        // date even though the same tiles stay selected.
        m_selectionDirty = true;
    }
}

XpSharedPtr<BbUIObject> BbUIView::findObjectForContents(const XpSharedPtr<BbContents>& record, int32_t version) const
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady() || !record)
        return XpSharedPtr<BbUIObject>();
    // The visible objects are searched first, so a match there wins over one found among all
    // contents. Record and version index must both match, and objects that are not content tiles
    // are passed over by the cast.
    for (const auto& list : {m_style->getVisibleObjects(), m_style->getContentsObjects()}) {
        if (!list)
            continue;
        for (const auto& object : list->children()) {
            auto* tile = dynamic_cast<BbUIObjectContents*>(object.get());
            if (tile && tile->getContents() == record && tile->getVersionIndex() == version)
                return object;
        }
    }
    return XpSharedPtr<BbUIObject>();
}

int32_t BbUIView::getContentsList(BbContentsVector& out, int32_t unused, bool all, const XpSharedPtr<BbContents>& find)
{
    XpSingleLock guard(&m_lock);
    // -1 tells a missing or unready style apart from the style's own answer; countObjects()
    // returns 0 in that case.
    if (!m_style || !m_style->isReady())
        return -1;
    return m_style->getContentsList(out, unused, all, find);
}

int32_t BbUIView::countObjects(int32_t unused, bool all) const
{
    XpSingleLock guard(&m_lock);
    return m_style && m_style->isReady() ? m_style->countObjects(unused, all) : 0;
}

bool BbUIView::hasVisibleObjects(int32_t unused) const
{
    XpSingleLock guard(&m_lock);
    return m_style && m_style->isReady() && m_style->hasVisibleObjects(unused);
}

void BbUIView::setArrangeMode(int32_t mode)
{
    bool snapshot = false;
    {
        XpSingleLock guard(&m_lock);
        if (!m_style)
            return;
        // Taken before the mode changes, because the new arrangement may change which tiles count
        // as selected and the old state could not be recovered afterwards.
        if (mode != m_style->getArrangeMode() && (m_options & bbViewSelectionNotification)) {
            takeSelectionSnapshot();
            snapshot = true;
        }
        // If the style does not take the mode, nothing is posted and no view data is stored.
        if (!m_style->setArrangeMode(mode))
            return;
        clearPressAndDrag();
        restoreFocus();
        m_selectionDirty = true;
        markUnsettled();
        // Safe from deadlock only in that getBrowser() takes its own small lock; the style's state
        // string is then handed to the browser, under the key viewdata, while the view's lock is
        // still held.
        if (const XpSharedPtr<BbBrowser> browser = getBrowser()) {
            BbViewData data;
            data[XpString::FromUtf8("viewdata")] = m_style->getStateString();
            browser->setViewData(data);
        }
    }
    post(bbViewCodeArrangeMode);
    // Unforced: posted only if the selection differs from the snapshot taken above. With no
    // snapshot from this call the comparison would be against an older state, so it is skipped.
    if (snapshot)
        postSelectionChanged(false);
}

// --- selection changes -----------------------------------------------------

void BbUIView::rebuildSelectionCache()
{
    // Does nothing while the cache is clean, so code that changes a selected flag has to set
    // m_selectionDirty. The caller holds the lock.
    if (!m_selectionDirty)
        return;
    m_selection.clear();
    m_selectionDirty = false;
    if (!m_style || !m_style->getContentsObjects())
        return;
    // Keeps the order of the contents. A tile that is selected but filtered out is left out, so
    // commands do not reach it.
    for (const auto& object : m_style->getContentsObjects()->children())
        if (object->isSelected() && !object->hasFlags(bbObjectFiltered))
            m_selection.push_back(object);
}

BbUIObjectVector BbUIView::getSelectionCache()
{
    XpSingleLock guard(&m_lock);
    readSelection();
    // Returned by value, so the caller's list stays as it is while the view goes on changing.
    return m_selection;
}

void BbUIView::readSelection()
{
    // What the tiles say now, not what the cache kept: a layout reset, a
    // filter or a tile made anew changes the flags without marking the
    // cache, and a command must never act on a tile that is not drawn as
    // selected, nor on one that left the tree.
    m_selectionDirty = true;
    rebuildSelectionCache();
}

void BbUIView::takeSelectionSnapshot()
{
    // The snapshot is the state that isSelectionChanged() compares with later, so it has to be
    // taken before the first flag is changed. The dirty mark forces a fresh reading.
    XpSingleLock guard(&m_lock);
    m_selectionDirty = true;
    rebuildSelectionCache();
    m_snapshot = m_selection;
}

bool BbUIView::isSelectionChanged(bool force)
{
    XpSingleLock guard(&m_lock);
    if (force)
        return true;
    // If neither notification is wanted the answer is false without comparing, which saves the
    // quadratic comparison in sameObjects().
    const uint32_t options = m_style ? m_style->adjustViewFlags(m_options) : m_options;
    if (!(options & (bbViewPickedNotification | bbViewSelectionNotification)))
        return false;
    m_selectionDirty = true;
    rebuildSelectionCache();
    return !sameObjects(m_selection, m_snapshot);
}

void BbUIView::postSelectionChanged(bool force)
{
    // The option is tested even when forced: force skips only the comparison with the snapshot.
    if (!getEffectiveOptions(bbViewSelectionNotification))
        return;
    if (!force && !isSelectionChanged(false))
        return;
    post(bbViewCodeSelectionChanged);
}

void BbUIView::beginBatch(BbUIViewBatch& batch, uint32_t flags, bool takeLock)
{
    batch = BbUIViewBatch();
    batch.flags = flags;
    // With takeLock the lock stays held after this returns, until endBatch() gives it back. Both
    // calls must therefore come from the same thread, and each such begin needs its end.
    if (takeLock) {
        m_lock.Lock();
        batch.locked = true;
    }
    // A forced batch is posted at the end whatever happened, so it needs no starting state.
    if (flags & bbBatchForce)
        return;
    if (flags & bbBatchSelection) {
        XpSingleLock guard(&m_lock);
        m_selectionDirty = true;
        rebuildSelectionCache();
        batch.selection = m_selection;
    }
    if (flags & bbBatchCount)
        batch.count = countObjects(0, true);
}

void BbUIView::endBatch(BbUIViewBatch& batch)
{
    bool changed = false;
    if (batch.flags & bbBatchForce) {
        changed = true;
    } else {
        {
            XpSingleLock guard(&m_lock);
            // Puts back the selection seen at the start of the batch. A method called in between
            // may have taken a snapshot of its own, and comparing with that would miss what
            // changed before it.
            m_snapshot = batch.selection;
        }
        if ((batch.flags & bbBatchSelection) && isSelectionChanged(false))
            changed = true;
        // A different number of objects counts as a change too: 12 at the start and 11 now posts,
        // even if the selected tiles are the same.
        if ((batch.flags & bbBatchCount) && countObjects(0, true) != batch.count)
            changed = true;
    }
    // Forced, since the comparison has just been made.
    if (changed)
        postSelectionChanged(true);
    // Released last, so the comparison and the post still belong to the batch. The flag is cleared
    // first, so a second endBatch() on the same batch does not unlock again.
    if (batch.locked) {
        batch.locked = false;
        m_lock.Unlock();
    }
}

// --- input ---------------------------------------------------------------

namespace {

constexpr uint32_t kHitActions = 0x800FFFF;        // displayed, with an action
constexpr uint32_t kHitSelectable = 0x300FFFF;     // displayed, selectable
constexpr uint32_t kHitHover = 0x900FFFF;
// A move of up to this many units on both axes still counts as a click; moveTo() starts a drag
// beyond it.
constexpr int32_t kDragDistance = 4;

XpPoint centreOf(const XpRect& r)
{
    return XpPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

} // namespace

uint32_t BbUIView::optionsLocked() const
{
    // For callers that already hold the lock, like the other helpers below that read m_style.
    return m_style ? m_style->adjustViewFlags(m_options) : m_options;
}

// Object bounds are relative to the visible area.
XpPoint BbUIView::toObjectPoint(const XpPoint& point) const
{
    // With the view at (0, 300), the point (50, 420) becomes (50, 120). m_style must not be null.
    const XpRect view = m_style->getViewRect();
    return XpPoint(point.x - view.left, point.y - view.top);
}

BbUIObject* BbUIView::firstHit(const XpSharedPtr<BbUIObjectComposite>& list, const XpPoint& point, uint32_t mask)
{
    if (!list)
        return nullptr;
    BbUIHitTestVisitor hit(point);
    hit.setMask(mask);
    list->accept(hit);
    return hit.getFirstResult();
}

// Returns whether the flag really changed. It neither marks the selection cache nor asks for a
// redraw; both are left to the caller.
bool BbUIView::setSelected(BbUIObject& object, bool selected)
{
    const uint32_t flags = selected ? (object.getFlags() | bbObjectSelected) : (object.getFlags() & ~bbObjectSelected);
    if (flags == object.getFlags())
        return false;
    object.setFlags(flags);
    return true;
}

// Selects what lies between anchor and target, both included, and deselects the rest. With the
// order A B C D E, anchor B and target D: B turns inRange on, C is taken, D turns it off but
// counts as an edge, and A and E are deselected. Swapping anchor and target gives the same result.
// Without an anchor only the target is selected.
void BbUIView::selectRange(const BbUIObject* anchor, const BbUIObject* target)
{
    if (!anchor)
        anchor = target;
    bool inRange = false;
    for (const auto& object : m_style->getSelectableObjects()->children()) {
        const bool edge = object.get() == anchor || object.get() == target;
        // When both ends are the same object it is met only once. Toggling there would leave
        // inRange on and select everything after it.
        if (edge && anchor != target)
            inRange = !inRange;
        setSelected(*object, edge || inRange);
    }
    m_selectionDirty = true;
}

void BbUIView::postAction(BbUIObject& object)
{
    // The object goes along as the source, so a receiver can tell which one was used.
    post(object.getActionCodeField(), XpSharedPtr<XfObject>(new XfData<long>(object.getActionValueField())),
         XpSharedPtr<XfPointer>(new XfPointer(&object)));
}

BbUIInputResult BbUIView::clickAt(int32_t modifiers, const XpPoint& point)
{
    XpSingleLock guard(&m_lock);
    // Comes before the readiness test, so a press left over from earlier is forgotten even if this
    // click does nothing more.
    clearPressAndDrag();
    BbUIInputResult result;
    if (!m_style || !m_style->isReady() || !m_style->getSelectableObjects())
        return result;
    const uint32_t options = optionsLocked();
    const XpPoint at = toObjectPoint(point);

    // Action objects first: one that acts on a click ends the press.
    XpSharedPtr<BbUIObject> picked;
    if (BbUIObject* action = firstHit(m_style->getActionObjects(), at, kHitActions)) {
        picked = BbUIStyle::findSharedObject(m_style->getActionObjects(), action);
        // Selectable action objects also take the focus, which releaseAt() later relies on to find
        // a momentary one.
        if (action->hasFlags(bbObjectSelectable))
            m_style->setFocusTo(action, false);
        if (action->hasFlags(bbObjectClickAction)) {
            if (action->hasFlags(bbObjectSelectable)) {
                setAllSelected(false);
                setSelected(*action, true);
                requestUpdate();
            }
            // Selected only while pressed: releaseAt() takes the flag off again from a momentary
            // object that holds the focus.
            if (action->hasFlags(bbObjectMomentary)) {
                setSelected(*action, true);
                requestUpdate();
            }
            m_selectionDirty = true;
            postAction(*action);
            // Code 1 reports that an action was posted. Returning here keeps the click from also
            // selecting a tile or starting a band.
            result.code = 1;
            result.object = picked;
            return result;
        }
    }
    // Taken before any flag changes. releaseAt() compares with it, so the whole press and release
    // yields at most one selection notification from that comparison.
    if (options & bbViewSelectionNotification)
        takeSelectionSnapshot();
    const bool multiple = (options & bbViewMultipleSelection) != 0;
    const bool shift = (modifiers & bbInputShift) != 0;
    const bool ctrl = (modifiers & bbInputCtrl) != 0;
    // False only when several tiles may be selected and Shift or Ctrl is held. In a
    // single-selection view Ctrl does not protect the selection.
    const bool clearing = !(multiple && (shift || ctrl));
    bool changed = false;

    if (BbUIObject* target = firstHit(m_style->getSelectableObjects(), at, kHitSelectable)) {
        // Read now, because the branches below change the flag.
        const bool wasSelected = target->isSelected();
        m_style->setFocusTo(target, false);
        const XpSharedPtr<BbUIObject> anchor = m_style->getAnchorObject();
        if (multiple && shift) {
            // The anchor stays where it is, so several Shift clicks in a row each stretch the
            // range from the same tile. Only when there is none does the target become the anchor.
            selectRange(anchor.get(), target);
            if (!anchor)
                m_style->setAnchorTo(target);
            changed = true;
        } else if (multiple && ctrl) {
            // The toggle waits for releaseAt(), because the press may turn into a drag, which must
            // not deselect the tile being dragged.
            m_pressObject = target;
        } else if (multiple) {
            m_style->setAnchorTo(target);
            // The tile is already selected, perhaps with others. Clearing the others now would
            // make it impossible to drag them together, so this also waits for the release.
            if (wasSelected) {
                m_pressObject = target;
            } else {
                setAllSelected(false);
                setSelected(*target, true);
            }
            changed = true;
        } else {
            m_style->setAnchorTo(target);
            const int32_t deselected = setAllSelected(false);
            setSelected(*target, true);
            // If the target was the only selected tile, one tile was deselected and selected
            // again, so nothing changed. With three selected, deselected is 3 and the other two
            // have lost their selection.
            changed = !wasSelected || deselected > 1;
        }
        if (options & bbViewDrag) {
            m_dragObject = target;
            // Kept in the same coordinates as the incoming points, not as the object point, since
            // moveTo() compares the two directly.
            m_pressPoint = point;
        }
        if ((options & bbViewScrollClicked) && !m_pressObject)
            scrollToShow(*target);
    } else {
        // A click on empty space clears the selection unless a modifier or the option holds it.
        if (clearing && !(options & bbViewKeepSelectionOnEmpty))
            changed = setAllSelected(false) > 0;
        if (multiple) {
            m_bandSet.clear();
            // The band is kept in the coordinates of the incoming points; moveTo() converts it for
            // the comparison with object bounds.
            m_band.begin(point);
        }
    }
    if (changed) {
        m_selectionDirty = true;
        // picked is set only if an action object that did not end the press lay under the pointer
        // as well.
        if (picked && (options & bbViewPickedNotification))
            post(bbViewCodePicked, XpSharedPtr<XfObject>(), XpSharedPtr<XfPointer>(new XfPointer(picked.get())));
    }
    invalidate(true);
    return result;
}

BbUIInputResult BbUIView::releaseAt(int32_t modifiers, const XpPoint&)
{
    XpSingleLock guard(&m_lock);
    bool ran = false;
    if (m_style && m_style->isReady() && m_style->getSelectableObjects()) {
        const bool shift = (modifiers & bbInputShift) != 0;
        const bool ctrl = (modifiers & bbInputCtrl) != 0;
        // Carries out what clickAt() put off. Without Ctrl, with A and B selected and a press on
        // B, everything is cleared and the toggle then selects B alone. With Ctrl only the pressed
        // tile toggles. If a drag has started meanwhile, moveTo() has already cleared the pointer
        // and this is skipped.
        if (m_pressObject) {
            if (!ctrl)
                setAllSelected(false);
            setSelected(*m_pressObject, !m_pressObject->isSelected());
            clearPressAndDrag();
            m_selectionDirty = true;
            markChanged();
            ran = true;
        } else if (m_dragObject) {
            if (!shift && !ctrl && setAllSelected(false) > 1)
                m_selectionDirty = true;
            // The pressed tile ends up selected whatever the modifiers.
            setSelected(*m_dragObject, true);
            m_selectionDirty = true;
            m_dragObject = nullptr;
            markChanged();
            ran = true;
        }
        const XpSharedPtr<BbUIObject> focus = m_style->getFocusObject();
        if (focus && focus->hasFlags(bbObjectMomentary) && setSelected(*focus, false))
            m_selectionDirty = true;
        // Compares with the snapshot from clickAt(), so a click that leaves the same tiles
        // selected posts nothing.
        postSelectionChanged(false);
    }
    // The band ends even if the style is gone or not ready, so it cannot stay active into later
    // moves.
    m_band.end();
    m_bandSet.clear();
    invalidate(ran);
    return BbUIInputResult();
}

BbUIInputResult BbUIView::moveTo(int32_t modifiers, const XpPoint& point)
{
    XpSingleLock guard(&m_lock);
    BbUIInputResult result;
    if (!m_style || !m_style->isReady())
        return result;
    const uint32_t options = optionsLocked();
    if (m_dragObject) {
        // After a press at (100, 100), a move to (104, 97) is still a click, and (105, 100) starts
        // the drag.
        if (std::abs(point.x - m_pressPoint.x) <= kDragDistance && std::abs(point.y - m_pressPoint.y) <= kDragDistance)
            return result;
        // With Ctrl the toggle was still waiting. The tile is selected now so that it belongs to
        // the dragged selection.
        if (m_pressObject && (modifiers & bbInputCtrl) && setSelected(*m_pressObject, true)) {
            m_selectionDirty = true;
            requestUpdate();
        }
        // The result needs a shared pointer and m_dragObject is a plain one, so the owner is
        // looked up: first among the contents, then from the root. It stays empty if neither holds
        // the object.
        XpSharedPtr<BbUIObject> dragged = m_style->findSharedObjectLocked(m_style->getContentsObjects(), m_dragObject);
        if (!dragged)
            dragged = m_style->findSharedObjectLocked(m_style->getRootObject(), m_dragObject);
        // Must follow the lookup, which still needs m_dragObject. Afterwards the release finds no
        // press to finish, so the selection survives the drag.
        clearPressAndDrag();
        result.code = 4;
        result.object = dragged;
        return result;
    }
    if ((options & bbViewMultipleSelection) && m_band.isActive()) {
        m_band.update(point);
        bool toggled = false;
        if (!m_band.getRect().IsEmpty() && m_style->getContentsObjects()) {
            XpRect band = m_band.getRect();
            const XpRect view = m_style->getViewRect();
            // Object bounds are relative to the visible area: with the view at y = 300, a band
            // from 350 to 400 is compared as 50 to 100.
            band.Offset(-view.left, -view.top);
            for (const auto& object : m_style->getContentsObjects()->children()) {
                const bool inside = object->getBounds().Intersects(band);
                const auto member = std::find(m_bandSet.begin(), m_bandSet.end(), object);
                // m_bandSet holds the tiles this band has toggled. A tile is toggled when it
                // enters and again when it leaves, which restores its earlier state: one that was
                // selected before turns off inside the band and on again outside. A tile whose
                // state has not changed since the last move is skipped, or it would flicker with
                // every move.
                if (inside == (member != m_bandSet.end()))
                    continue;
                setSelected(*object, !object->isSelected());
                if (inside)
                    m_bandSet.push_back(object);
                else
                    m_bandSet.erase(member);
                toggled = true;
            }
            if (toggled)
                m_selectionDirty = true;
        }
        invalidate(toggled);
        result.code = 1;
        return result;
    }
    if ((options & bbViewHover) && m_style->getActionObjects()) {
        BbUIObject* hit = firstHit(m_style->getActionObjects(), toObjectPoint(point), kHitHover);
        // The pointer is still over the same hovered object, so there is nothing to redraw.
        if (hit && hit->hasFlags(bbObjectHover))
            return result;
        BbUIModifyFlagsVisitor clear(0, bbObjectHover, 0);
        // Clears the flag from all action objects before the new one is set, so that at most one
        // of them is marked.
        m_style->getActionObjects()->accept(clear);
        if (hit)
            hit->setFlags(hit->getFlags() | bbObjectHover);
        if (hit || clear.hasChanged())
            invalidate(true);
    }
    return result;
}

// Among the selectable objects the visitor finds in the area, picks the one whose centre is
// closest by horizontal plus vertical distance. On a tie the earlier hit stays, because the
// comparison is strict. Returns null if the area holds none.
BbUIObject* BbUIView::findNearestObject(const XpRect& area, const XpPoint& centre) const
{
    BbUIHitTestVisitor hit(area);
    hit.setMask(kHitSelectable);
    m_style->getSelectableObjects()->accept(hit);
    BbUIObject* nearest = nullptr;
    int64_t best = 0;
    for (int32_t i = 0; i < hit.getResultCount(); ++i) {
        BbUIObject* object = hit.getResult(i);
        const XpPoint c = centreOf(object->getBounds());
        // Widened to 64 bits before subtracting, since the difference of two coordinates can
        // exceed 32 bits.
        const int64_t distance = std::abs(int64_t(c.x) - centre.x) + std::abs(int64_t(c.y) - centre.y);
        if (!nearest || distance < best) {
            nearest = object;
            best = distance;
        }
    }
    return nearest;
}

BbUIObject* BbUIView::findNeighbourInOrder(const BbUIObject& from, bool forward) const
{
    const auto& selectable = m_style->getSelectableObjects()->children();
    const auto usable = [](const XpSharedPtr<BbUIObject>& o) {
        return o->isDisplayed() && o->hasFlags(bbObjectSelectable);
    };
    const auto at = std::find_if(selectable.begin(), selectable.end(),
                                 [&from](const XpSharedPtr<BbUIObject>& o) { return o.get() == &from; });
    if (at == selectable.end())
        return nullptr;
    if (forward) {
        // Starts one past the given object, so it cannot return the object itself.
        const auto next = std::find_if(at + 1, selectable.end(), usable);
        return next == selectable.end() ? nullptr : next->get();
    }
    // A reverse iterator made from a position refers to the element before it, so the backward
    // search also leaves out the object itself.
    const auto before = std::find_if(std::make_reverse_iterator(at), selectable.rend(), usable);
    return before == selectable.rend() ? nullptr : before->get();
}

int32_t BbUIView::keyDown(int32_t modifiers, int32_t key)
{
    // Handled before the style is looked at, so it works without one. It is also the only key for
    // which 1 is returned.
    if (key == bbKeyBackspace) {
        post(bbViewCodeBackspace);
        return 1;
    }
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady() || !m_style->getSelectableObjects())
        return 0;
    const uint32_t options = optionsLocked();
    const bool multiple = (options & bbViewMultipleSelection) != 0;
    const bool shift = (modifiers & bbInputShift) != 0;
    const bool ctrl = (modifiers & bbInputCtrl) != 0;
    const XpSharedPtr<BbUIObject> focus = m_style->getFocusObject();
    const auto& selectable = m_style->getSelectableObjects()->children();

    if (key == bbKeyEnter) {
        XpSharedPtr<BbUIObject> target = focus;
        // Without a focus the selection decides: the first selected tile that is visible, and
        // failing that the first selected one in the order of the contents.
        if (!target) {
            readSelection();
            if (!m_selection.empty()) {
                target = m_selection.front();
                if (const XpSharedPtr<BbUIObjectComposite> visible = m_style->getVisibleObjects()) {
                    for (const auto& object : visible->children()) {
                        if (object->isSelected() && object->isVisible()) {
                            target = object;
                            break;
                        }
                    }
                }
            }
        }
        if (target && target->getActionCodeField() != 0)
            postAction(*target);
        return 0;
    }
    if (key == bbKeySpace && multiple && ctrl && focus) {
        setSelected(*focus, !focus->isSelected());
        m_selectionDirty = true;
        markChanged();
        postSelectionChanged(true);
    }

    BbUIObject* target = nullptr;
    if (key == bbKeyHome || key == bbKeyEnd) {
        auto usable = [](const XpSharedPtr<BbUIObject>& o) {
            return o->isDisplayed() && o->hasFlags(bbObjectSelectable);
        };
        if (key == bbKeyHome) {
            const auto found = std::find_if(selectable.begin(), selectable.end(), usable);
            target = found == selectable.end() ? nullptr : found->get();
        } else {
            const auto found = std::find_if(selectable.rbegin(), selectable.rend(), usable);
            target = found == selectable.rend() ? nullptr : found->get();
        }
    } else if (focus) {
        const XpRect view = m_style->getViewRect();
        // The search areas below are multiples of these. The lower limit of 500 keeps them wide
        // enough in a very small view.
        const int32_t vw = std::max(view.Width(), 500);
        const int32_t vh = std::max(view.Height(), 500);
        XpRect r = focus->getBounds();
        XpPoint p = centreOf(r);
        const int32_t w = r.Width();
        const int32_t h = r.Height();
        switch (key) {
        case bbKeyLeft:
            // Each arrow builds a search area that starts half a tile beyond the focus tile, on
            // the side of travel. This side is set first because it needs the old edge, which the
            // next line moves. Across the direction of travel the area grows by two tiles each
            // way, so a slightly shifted neighbour is still found.
            r.right = r.left - w / 2;
            r.left -= 2 * vw;
            r.top -= 2 * h;
            r.bottom += 2 * h;
            break;
        case bbKeyRight:
            // For a tile from x = 100 to 200 and y = 0 to 80 in a view 800 wide, the area runs
            // from x = 250 to 1800 and from y = -160 to 240.
            r.left = r.right + w / 2;
            r.right += 2 * vw;
            r.top -= 2 * h;
            r.bottom += 2 * h;
            break;
        case bbKeyUp:
            r.bottom = r.top - h / 2;
            r.top -= 2 * vh;
            r.left -= 2 * w;
            r.right += 2 * w;
            break;
        case bbKeyDown:
            r.top = r.bottom + h / 2;
            r.bottom += 2 * vh;
            r.left -= 2 * w;
            r.right += 2 * w;
            break;
        case bbKeyPageUp: {
            const int32_t top = r.top;
            r.top -= 3 * vh;
            r.bottom = top - 4;
            // The point to be near moves by one view height less one tile: with a view of 600 and
            // a tile of 100 it goes up by 500. The arrow keys leave it at the centre of the focus
            // tile.
            p.y -= view.Height() - h;
            r.left -= 4 * w;
            r.right += 4 * w;
            break;
        }
        case bbKeyPageDown:
            r.top = r.bottom + 4;
            r.bottom += 3 * vh;
            p.y += view.Height() - h;
            r.left -= 4 * w;
            r.right += 4 * w;
            break;
        default:
            break;
        }
        // Of all tiles in the area the one closest to p wins, so an arrow goes to the next tile
        // and a page key to one about a page away.
        target = findNearestObject(r, p);
        // At the end of a row Left and Right go on in reading order: to the
        // last tile of the row above, or the first of the row below.
        if (!target && (key == bbKeyLeft || key == bbKeyRight))
            target = findNeighbourInOrder(*focus, key == bbKeyRight);
    } else {
        const XpRect view = m_style->getViewRect();
        // Object bounds are relative to the visible area, so the area itself starts at (0, 0).
        const XpRect visible(0, 0, view.Width(), view.Height());
        for (const auto& object : selectable) {
            if (!object->isDisplayed() || !object->hasFlags(bbObjectSelectable))
                continue;
            XpRect shown;
            if (!shown.Intersect(object->getBounds(), visible))
                continue;
            const int64_t area = int64_t(object->getBounds().Width()) * object->getBounds().Height();
            // Takes the first tile with at least half its area showing. A tile of 100 by 100 with
            // 50 rows shown passes, 2 * 5000 against 10000; with 49 rows it does not.
            if (2 * int64_t(shown.Width()) * shown.Height() >= area) {
                target = object.get();
                break;
            }
        }
    }
    if (!target)
        return 0;

    const XpSharedPtr<BbUIObject> anchor = m_style->getAnchorObject();
    m_style->setFocusTo(target, false);
    scrollToShow(*target);
    // Ctrl without Shift matches the empty branch below: the focus moves while selection and
    // anchor stay, and Ctrl with Space can then toggle the tile reached.
    if (multiple && shift) {
        // Without an anchor the target starts the range, as for a click.
        selectRange(anchor.get(), target);
        if (!anchor)
            m_style->setAnchorTo(target);
        // Forced, because this method takes no snapshot to compare with.
        postSelectionChanged(true);
    } else if (multiple && ctrl) {
    } else if (multiple) {
        m_style->setAnchorTo(target);
        setAllSelected(false);
        setSelected(*target, true);
        m_selectionDirty = true;
        postSelectionChanged(true);
    } else {
        // The old focus tile is deselected before the target is selected. If the two are the same
        // tile it therefore ends up selected.
        if (focus)
            setSelected(*focus, false);
        setSelected(*target, true);
        m_selectionDirty = true;
        postSelectionChanged(true);
    }
    markChanged();
    return 0;
}

bool BbUIView::getSelectedObjects(BbUIObjectVector& out)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady())
        return false;
    readSelection();
    // Appends to the list without clearing it. The return value speaks only of the current
    // selection, not of what the list held before.
    out.insert(out.end(), m_selection.begin(), m_selection.end());
    return !m_selection.empty();
}

void BbUIView::scrollToShow(const BbUIObject& object)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !object.isDisplayed())
        return;
    // A zero offset means that the object needs no scrolling, and no request is posted.
    const XpPoint offset = m_style->getOffsetToShow(object);
    if (offset.x == 0 && offset.y == 0)
        return;
    const XpRect view = m_style->getViewRect();
    // Does not scroll by itself but posts the wanted position of the visible area: with the view
    // at (0, 300) and an offset of (0, 120) it asks for (0, 420). The object is the source, by
    // which notify() recognises a tile of its own style.
    post(bbViewCodeScrollTo, XpSharedPtr<XfObject>(new XfData<XpPoint>(XpPoint(view.left + offset.x, view.top + offset.y))),
         XpSharedPtr<XfPointer>(new XfPointer(&object)));
}

void BbUIView::clearFocus()
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady())
        return;
    m_style->setFocusTo(nullptr, true);
    markChanged();
}

BbUIInputResult BbUIView::doubleClickAt(int32_t, const XpPoint& point)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady())
        return BbUIInputResult();
    BbUIObject* hit = firstHit(m_style->getSelectableObjects(), toObjectPoint(point), 0xB00FFFF);
    if (!hit)
        return BbUIInputResult();
    // An object that acts on a click has already posted its action on the press, so it is left out
    // here and the action does not run twice.
    if (hit->getActionCodeField() != 0 && !hit->hasFlags(bbObjectClickAction)) {
        postAction(*hit);
    } else if (hit->hasFlags(bbObjectDoubleClickAction) && hit->getActionCode(4096) != 0) {
        post(hit->getActionCode(4096), XpSharedPtr<XfObject>(new XfData<long>(hit->getActionValue(4096))),
             XpSharedPtr<XfPointer>(new XfPointer(hit)));
    }
    return BbUIInputResult();
}

BbUIInputResult BbUIView::rightClickAt(int32_t, const XpPoint& point)
{
    XpSingleLock guard(&m_lock);
    // Drops a drag left from an earlier press even if the method returns early; takeTile sets a
    // new one.
    m_dragObject = nullptr;
    BbUIInputResult result;
    if (!m_style || !m_style->isReady() || !m_style->getSelectableObjects())
        return result;
    const uint32_t options = optionsLocked();
    const XpPoint at = toObjectPoint(point);
    // Focus on the tile, which is selected alone unless already selected.
    auto takeTile = [&](BbUIObject* tile) {
        m_style->setFocusTo(tile, false);
        // A tile that is already selected keeps the whole selection, so a right click on one of
        // several selected tiles applies to all of them.
        if (!tile->isSelected()) {
            setAllSelected(false);
            setSelected(*tile, true);
            m_selectionDirty = true;
            postSelectionChanged(true);
        }
        m_dragObject = tile;
        requestUpdate();
    };
    // The result code tells what was hit: 2 for a tile that was taken, 1 for a posted right-press
    // action, 3 for nothing taken while this option is on, and 0 otherwise.
    if (options & bbViewRightPressSelects) {
        if (BbUIObject* tile = firstHit(m_style->getSelectableObjects(), at, 0x3000004)) {
            takeTile(tile);
            result.code = 2;
            result.object = BbUIStyle::findSharedObject(m_style->getSelectableObjects(), tile);
            return result;
        }
    }
    BbUIObject* hit = firstHit(m_style->getActionObjects(), at, 0x1000FFFF);
    if (!hit) {
        if ((options & bbViewRightPressSelects) && !(options & bbViewKeepSelectionOnEmpty)) {
            // Must come before the deselection, since the unforced post below compares with it.
            if (options & bbViewSelectionNotification)
                takeSelectionSnapshot();
            if (setAllSelected(false) > 0) {
                markChanged();
                m_selectionDirty = true;
                postSelectionChanged(false);
            }
        }
    } else if (options & bbViewRightPressOnGroups) {
        if (hit->hasFlags(bbObjectRightPressAction)) {
            post(hit->getActionCode(1024), XpSharedPtr<XfObject>(new XfData<long>(hit->getActionValue(1024))),
                 XpSharedPtr<XfPointer>(new XfPointer(hit)));
            result.code = 1;
        } else if (hit->hasFlags(bbObjectSelectable)) {
            // The object's own action is posted before the tile is focused and selected.
            if (hit->hasFlags(bbObjectClickAction) && hit->getActionCodeField() != 0)
                postAction(*hit);
            takeTile(hit);
            result.code = 2;
        }
        result.object = BbUIStyle::findSharedObject(m_style->getActionObjects(), hit);
        result.event = 1024;
    }
    if (result.code == 0 && (options & bbViewRightPressSelects))
        result.code = 3;
    return result;
}

BbUIInputResult BbUIView::reservedInput(int32_t, const XpPoint&)
{
    return BbUIInputResult();
}

bool BbUIView::getObjects(BbUIObjectVector& out, bool all)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady() || !m_style->getContentsObjects())
        return false;
    // The list may already hold objects, so the return value compares sizes to tell whether this
    // call added any.
    const size_t before = out.size();
    for (const auto& object : m_style->getContentsObjects()->children())
        if (all || object->isVisible())
            out.push_back(object);
    return out.size() != before;
}

bool BbUIView::hasSelection()
{
    return getSelectionCount() > 0;
}

int32_t BbUIView::getSelectionCount()
{
    XpSingleLock guard(&m_lock);
    // Counts from the current flags on each call and not from the cache, at the cost of a walk
    // over all contents.
    readSelection();
    return int32_t(m_selection.size());
}

void BbUIView::selectAll(int32_t mode)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady())
        return;
    // The unforced post at the end compares with this, so selecting all when everything is already
    // selected posts nothing.
    if (optionsLocked() & bbViewSelectionNotification)
        takeSelectionSnapshot();
    m_style->selectAll(mode);
    m_selectionDirty = true;
    markChanged();
    postSelectionChanged(false);
}

void BbUIView::setObjectSelected(const XpSharedPtr<BbUIObject>& object, bool selected, bool scroll)
{
    // Selection flags and the style change under the view's lock, which the
    // notification thread holds while it lays out (the lock is re-entrant).
    XpSingleLock guard(&m_lock);
    // No selection notification is posted from here. A caller that wants one posts it itself or
    // wraps its calls in beginBatch() and endBatch().
    if (!object || !m_style)
        return;
    int32_t deselected = 0;
    // In a single-selection view the others give way first. Deselecting an object touches neither
    // the others nor the focus.
    if (selected && !(optionsLocked() & bbViewMultipleSelection)) {
        deselected = setAllSelected(false);
        m_style->setFocus(object, false);
    }
    const bool was = object->isSelected();
    setSelected(*object, selected);
    if (object->isSelected() != was || (was && deselected > 1)) {
        markChanged();
        m_selectionDirty = true;
    }
    if (scroll)
        scrollToShow(*object);
}

void BbUIView::setObjectSelectedAt(int32_t index, bool selected, bool scroll)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady() || !m_style->getContentsObjects())
        return;
    const auto& tiles = m_style->getContentsObjects()->children();
    // The index counts all contents, invisible ones included, so it is not the position on screen.
    // An index out of range or one of an invisible tile is ignored. The negative test has to come
    // before the conversion to size_t, which would turn -1 into a huge value.
    if (index < 0 || size_t(index) >= tiles.size() || !tiles[size_t(index)]->isVisible())
        return;
    setObjectSelected(tiles[size_t(index)], selected, scroll);
}

void BbUIView::setContentsSelected(const XpSharedPtr<BbContents>& record, int32_t version, bool selected, bool scroll)
{
    XpSingleLock guard(&m_lock);
    // A record without a tile for that version changes nothing.
    if (const XpSharedPtr<BbUIObject> tile = findObjectForContents(record, version))
        setObjectSelected(tile, selected, scroll);
}

bool BbUIView::selectById(int32_t id, bool exclusive, bool throughWindow)
{
    // Only a request is posted here. The false does not say that the id is missing, just that
    // nothing has been selected yet.
    if (throughWindow) {
        post(bbViewCodeSelectById, XpSharedPtr<XfObject>(new XfData<long>(id)));
        return false;
    }
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady() || !m_style->getContentsObjects())
        return false;
    for (const auto& object : m_style->getContentsObjects()->children()) {
        auto* tile = dynamic_cast<BbUIObjectContents*>(object.get());
        if (!tile || !tile->getContents() || tile->getContents()->getId() != id)
            continue;
        // A view that allows several selected tiles keeps the others unless exclusive is set; a
        // single-selection view clears them in any case.
        if (exclusive || !(optionsLocked() & bbViewMultipleSelection))
            setAllSelected(false);
        setSelected(*tile, true);
        m_style->setFocus(object, true);
        scrollToShow(*tile);
        m_selectionDirty = true;
        // The first tile with the id ends the search. True means that it was found, even if it was
        // selected before.
        return true;
    }
    return false;
}

void BbUIView::setSelectionDirty(bool dirty)
{
    XpSingleLock guard(&m_lock);
    m_selectionDirty = dirty;
}

void BbUIView::scrollToContents(const XpSharedPtr<BbContents>& record)
{
    XpSingleLock guard(&m_lock);
    // The lookup compares the version index exactly, so this finds the tile whose index is -1.
    if (const XpSharedPtr<BbUIObject> tile = findObjectForContents(record, -1))
        scrollToShow(*tile);
}

void BbUIView::applyToGroup(const BbUIObjectGroup& group, uint32_t flags)
{
    const auto& tiles = m_style->getContentsObjects()->children();
    // The range excludes its end: first 10 with count 5 covers tiles 10 to 14. The sum is made in
    // 64 bits, and a range that does not fit the tiles is refused as a whole. The caller has
    // checked the style and its contents.
    const int64_t first = group.getFirstIndex();
    const int64_t end = first + group.getCount();
    if (first < 0 || end > int64_t(tiles.size()))
        return;
    const uint32_t mode = flags & 0xFF;
    for (int64_t i = first; i < end; ++i) {
        BbUIObject& tile = *tiles[size_t(i)];
        if (!tile.isVisible())
            continue;
        // The low byte of flags decides: 1 selects, 2 toggles and other values deselect. Callers
        // handle 0x100 themselves, so 0x101 clears everything and then selects the group.
        setSelected(tile, mode == 2 ? !tile.isSelected() : mode == 1);
    }
}

void BbUIView::selectGroup(const XpSharedPtr<BbUIObject>& group, uint32_t flags)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady() || !m_style->getContentsObjects())
        return;
    if (optionsLocked() & bbViewSelectionNotification)
        takeSelectionSnapshot();
    if (flags & 0x100)
        setAllSelected(false);
    // Something that is not a group header, or null, selects nothing, but a clearing asked for by
    // 0x100 has been done all the same.
    if (auto* header = dynamic_cast<const BbUIObjectGroup*>(group.get()))
        applyToGroup(*header, flags);
    m_selectionDirty = true;
    markChanged();
    postSelectionChanged(false);
}

void BbUIView::selectSelectedGroups(uint32_t flags)
{
    XpSingleLock guard(&m_lock);
    if (!m_style || !m_style->isReady() || !m_style->getContentsObjects())
        return;
    if (optionsLocked() & bbViewSelectionNotification)
        takeSelectionSnapshot();
    // The headers are collected before anything is cleared, because 0x100 would also deselect them
    // and they could no longer be found. The shared pointers keep them alive meanwhile.
    BbUIObjectVector headers;
    if (const XpSharedPtr<BbUIObjectComposite> chosen = m_style->getSelectedObjects())
        for (const auto& object : chosen->children())
            if (dynamic_cast<const BbUIObjectGroup*>(object.get()))
                headers.push_back(object);
    if (flags & 0x100)
        setAllSelected(false);
    for (const auto& header : headers)
        applyToGroup(static_cast<const BbUIObjectGroup&>(*header), flags);
    m_selectionDirty = true;
    markChanged();
    postSelectionChanged(false);
}

bool BbUIView::selectByStyleKey(int32_t, bool)
{
    return false;
}

} // namespace browser
