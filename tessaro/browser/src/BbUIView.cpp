/*
 * Keeps the tiles of the folder on show and turns notifications, mouse and keys into changes of
 * selection, focus, scroll position and read requests. Listed or added records become tiles,
 * sortBy orders them, relayout gives them bounds, and updateVisibleRect requests reads for those
 * in sight. The recursive m_lock guards the view's state and m_visibleLock guards m_visible; where
 * both are held, m_lock is taken first. Helpers such as objectAt, clickAt and the move functions
 * take no lock and rely on their caller holding m_lock.
 */
#include "tessaro_browser/BbUIView.h"

#include <algorithm>

#include "framework/BfApplicationServices.h"
#include "framework/BfNotification.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbUIObjectLayout.h"

namespace tessaro_browser {

namespace {

// Default error handler. The message key in the second parameter is of use only to a handler set
// in its place.
void postOnTheBus(const XpSharedPtr<BfNotificationError>& error, const XpString&)
{
    bfPostNotification(error);
}

XpPoint centreOf(const XpRect& r)
{
    return XpPoint(r.left + r.Width() / 2, r.top + r.Height() / 2);
}

// Drops records without a name and names ending in a slash, so these get no tile.
bool isFileName(const XpSharedPtr<BbContents>& contents)
{
    return contents && !contents->name().IsEmpty() && contents->name()[contents->name().GetLength() - 1] != u'/';
}

// Space left of and between thumbnail tiles, and above and between their rows.
constexpr int32_t kThumbnailMarginX = 22;
constexpr int32_t kThumbnailMarginY = 15;

} // namespace

BbUIView::BbUIView(BbCore* core, BbCoreSettings* settings)
    : BbUIView(static_cast<BbContentsController*>(core), static_cast<BbTaskScheduleController*>(core), settings)
{
}

// Either controller may be null, and the calls to it are then skipped; null settings mean the
// shared ones. The sort key is read through m_settings, so that member must be declared before
// m_sortKey.
BbUIView::BbUIView(BbContentsController* contents, BbTaskScheduleController* tasks, BbCoreSettings* settings)
    : m_contentsCore(contents),
      m_tasksCore(tasks),
      m_settings(settings ? settings : &bbCoreSettings()),
      m_errors(&postOnTheBus),
      m_countFormat(bfGetString(u"FileBrowser/NumImage")),
      m_sortKey(m_settings->order())
{
}

BbUIView::~BbUIView()
{
    // The settings must outlive the view, as the sort key is written back here.
    m_settings->setOrder(m_sortKey);
}

// ---------------------------------------------------------------- notifications

void BbUIView::notify(const BbContentsNotificationPtr& notification)
{
    if (!notification)
        return;
    switch (notification->kind()) {
    case kBbNotifyListing:
        onListing(notification);
        break;
    case kBbNotifyRemoved:
        onContentsRemoved(notification);
        break;
    case kBbNotifyAdded:
        onContentsAdded(notification);
        break;
    case kBbNotifyChanged:
        onContentsChanged(notification);
        break;
    case kBbNotifyRead:
        onPropertyRead(notification);
        break;
    case kBbNotifyFolderRemoved:
        onFolderChanged(notification);
        break;
    default:
        break;
    }
}

void BbUIView::onListing(const BbContentsNotificationPtr& notification)
{
    // Other sub-kinds of a listing notification change nothing.
    if (notification->subKind() == kBbListingFinished)
        onFolderListed(notification);
    else if (notification->subKind() == kBbListingFailed)
        onListingFailed(notification);
}

void BbUIView::onFolderListed(const BbContentsNotificationPtr& notification)
{
    {
        Lock lock(m_lock);
        // m_visible is left alone here: the next updateVisibleRect compares it with the new tiles,
        // and records no longer in sight give up their large images there.
        m_objects.clear();
        clearSelection();
        m_focus = BbUIObjectPtr();
        m_cursor = BbUIObjectPtr();
        // A notification without a set leaves the view empty.
        if (const BbContentsSetPtr& set = notification->contentsSet()) {
            for (const XpSharedPtr<BbContents>& item : *set)
                if (isFileName(item))
                    m_objects.push_back(BbUIObjectPtr(new BbUIObject(item)));
        }
    }
    // Keeps the current direction, and lays out and redraws as well, so no separate relayout is
    // needed.
    sortBy(m_sortKey, false);

    // Filled after sorting, so the reads are listed in the order shown; the request itself goes
    // out after m_lock is released.
    BbContentsListPtr list(new BbContentsList);
    {
        Lock lock(m_lock);
        for (const BbUIObjectPtr& object : m_objects)
            list->push_back(object->contents());
    }
    BbCommandRequests requests;
    readRequests(requests);
    if (m_tasksCore && !list->empty())
        m_tasksCore->requestReads(list, requests);
}

void BbUIView::readRequests(BbCommandRequests& requests) const
{
    const int32_t mode = viewMode();
    if (mode >= 0 && mode <= 2)
        requests.emplace_back(kBbCommandReadTiffTag, 2);
}

void BbUIView::onListingFailed(const BbContentsNotificationPtr& notification)
{
    // Only a denied access is reported as an error; other failures just reset the count and
    // redraw.
    if (notification->code() == kBbAccessDenied) {
        const XpString key(u"Errors/MakeFolder/CantAccess");
        XpSharedPtr<BfNotificationError> error(new BfNotificationError(
            XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(kBbErrorCantAccessFolder),
            XpSharedPtr<BfObject>()));
        error->setMessage(bfGetString(key));
        if (m_errors)
            m_errors(error, key);
    }
    {
        Lock lock(m_lock);
        m_shownCount = 0;
    }
    invalidate(true);
}

void BbUIView::onContentsAdded(const BbContentsNotificationPtr& notification)
{
    {
        // New tiles go to the end of the list and are laid out there; they move to their sorted
        // place at the next sortBy.
        Lock lock(m_lock);
        if (const BbContentsSetPtr& set = notification->contentsSet()) {
            for (const XpSharedPtr<BbContents>& item : *set)
                if (isFileName(item))
                    m_objects.push_back(BbUIObjectPtr(new BbUIObject(item)));
        }
    }
    relayout();
}

// Removes every reference the view holds to a tile, as a leftover in the selection, focus or
// cursor would let later input act on a file that is gone. The caller holds m_lock and passes a
// pointer of its own: a reference into m_objects would change under the erase.
void BbUIView::forget(const BbUIObjectPtr& object)
{
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
    m_selection.remove(object);
    m_bandSet.remove(object);
    if (m_focus == object)
        m_focus = BbUIObjectPtr();
    if (m_cursor == object)
        m_cursor = BbUIObjectPtr();
    std::lock_guard<std::mutex> visibleLock(m_visibleLock);
    m_visible.erase(std::remove(m_visible.begin(), m_visible.end(), object), m_visible.end());
}

void BbUIView::onContentsRemoved(const BbContentsNotificationPtr& notification)
{
    if (const BbContentsSetPtr& set = notification->contentsSet()) {
        for (const XpSharedPtr<BbContents>& item : *set) {
            if (!item)
                continue;
            Lock lock(m_lock);
            // The record itself; failing that (a record made again since),
            // the file of exactly that name: names differing only in case
            // are different files.
            auto it = std::find_if(m_objects.begin(), m_objects.end(),
                                   [&](const BbUIObjectPtr& o) { return o->contents() == item; });
            if (it == m_objects.end())
                it = std::find_if(m_objects.begin(), m_objects.end(), BbUIObjectCompareUnary(item->name()));
            // Passes a copy, since forget moves the elements of m_objects about.
            if (it != m_objects.end())
                forget(BbUIObjectPtr(*it));
        }
    }
    relayout();
    invalidate(false);
}

void BbUIView::onContentsChanged(const BbContentsNotificationPtr& notification)
{
    {
        Lock lock(m_lock);
        if (const BbContentsSetPtr& set = notification->contentsSet()) {
            for (const XpSharedPtr<BbContents>& item : *set) {
                for (const BbUIObjectPtr& object : m_objects) {
                    if (object->contents() != item)
                        continue;
                    // The cached texts may be out of date. A tile taken out of m_visible here is
                    // put back by updateVisibleRect below if it is in sight, and its reads are
                    // requested again.
                    object->clearCellCache();
                    std::lock_guard<std::mutex> visibleLock(m_visibleLock);
                    m_visible.erase(std::remove(m_visible.begin(), m_visible.end(), object), m_visible.end());
                }
            }
        }
    }
    // The client rectangle starts at 0,0; adding the scroll position turns it into the content
    // coordinates that tile bounds use.
    XpRect rect = clientRect();
    rect.Offset(0, scrollY());
    updateVisibleRect(rect);
}

void BbUIView::onPropertyRead(const BbContentsNotificationPtr& notification)
{
    const int32_t kind = notification->code();
    const int32_t mode = viewMode();
    // Mode 0 shows only pictures, so tag reads need no redraw there. Mode 2 accepts the whole
    // range from thumbnail to large image, which relies on the numeric order of the commands. Mode
    // 1 redraws for every kind.
    bool matters = true;
    if (mode == 0)
        matters = kind == kBbCommandReadThumbnail || kind == kBbCommandReadLargeImage;
    else if (mode == 2)
        matters = kind >= kBbCommandReadThumbnail && kind <= kBbCommandReadLargeImage;
    if (!matters)
        return;
    // The lock covers only the search; the redraw is asked for after its release.
    bool visible = false;
    {
        std::lock_guard<std::mutex> visibleLock(m_visibleLock);
        visible = std::any_of(m_visible.begin(), m_visible.end(), [&](const BbUIObjectPtr& o) {
            return o->contents() == notification->contents();
        });
    }
    if (visible)
        invalidate(false);
}

void BbUIView::onFolderChanged(const BbContentsNotificationPtr&)
{
    refreshFolder();
}

// ---------------------------------------------------------------- layout

bool BbUIView::shown(const BbUIObjectPtr& object) const
{
    return !m_rawOnly || (object->contents() && object->contents()->isRaw());
}

// Also updates the count and the selection, so a layout pass must call it exactly once per tile,
// after m_shownCount was set to zero.
bool BbUIView::countShown(const BbUIObjectPtr& object)
{
    if (!shown(object)) {
        // Hidden files take no room and leave the selection.
        object->setBounds(XpRect());
        object->setSelected(false);
        m_selection.remove(object);
        return false;
    }
    ++m_shownCount;
    return true;
}

// Stacks the shown tiles without gaps and returns their total height: three rows of 20 end at 60.
// Hidden tiles take up no row.
int32_t BbUIView::stackRows(int32_t width, int32_t height)
{
    int32_t y = 0;
    for (const BbUIObjectPtr& object : m_objects) {
        if (!countShown(object))
            continue;
        object->setBounds(XpRect(0, y, width, y + height));
        y += height;
    }
    return y;
}

void BbUIView::relayout()
{
    {
        Lock lock(m_lock);
        m_shownCount = 0;
        // Hit rectangles belong to the old positions. Until new ones are set, a hit test uses the
        // whole tile.
        for (const BbUIObjectPtr& object : m_objects)
            object->clearHitRects();
        if (m_viewMode == 0)
            layoutThumbnails();
        else if (m_viewMode == 1)
            layoutInformation();
        else if (m_viewMode == 2)
            layoutDetails();
        // The content is at least as tall as the window, even with few tiles or none.
        if (m_contentRect.bottom < m_clientRect.bottom)
            m_contentRect.bottom = m_clientRect.bottom;
    }
    invalidate(true);
}

void BbUIView::layoutThumbnails()
{
    // The 6 pixels are the 3-pixel border that the tile layout leaves on each side of the
    // thumbnail.
    const int32_t a = m_tileSize.x + 6;
    // Line height, three quarters of the width for the 4:3 picture, and a tenth as spare room. A
    // width of 126 and lines of 16 give 16 + 94 + 12 = 122.
    const int32_t c = m_lineHeight + 3 * a / 4 + a / 10;
    m_margins = XpPoint(kThumbnailMarginX, kThumbnailMarginY);
    bbUIObjectLayout().layoutTile(0, XpSize(a, c), m_lineHeight, 0);
    int32_t x = kThumbnailMarginX;
    int32_t y = kThumbnailMarginY;
    bool first = true;
    for (const BbUIObjectPtr& object : m_objects) {
        if (!countShown(object))
            continue;
        // Wraps when the tile would reach the right edge, but not before the first tile, which is
        // placed even in a window narrower than itself. With tiles of 126 in a width of 500, x
        // runs 22, 170, 318 and the fourth tile wraps, as 466 + 126 exceeds 500.
        if (!first && !(x + a < m_contentRect.right)) {
            y += c + kThumbnailMarginY;
            x = kThumbnailMarginX;
        }
        first = false;
        object->setBounds(XpRect(x, y, x + a, y + c));
        x += a + kThumbnailMarginX;
    }
    m_contentRect.bottom = y + c + kThumbnailMarginY;
}

void BbUIView::layoutInformation()
{
    m_margins = XpPoint();
    const int32_t a = m_tileSize.y;
    // The layout adds 30 to the right of the value column, so passing 30 less makes a row fill the
    // window exactly. If the columns need more, the row and the content become wider than the
    // window.
    const int32_t w =
        bbUIObjectLayout().layoutTile(1, XpSize(m_clientRect.Width() - 30, a), m_lineHeight, m_labelWidth).x;
    m_contentRect.right = w;
    m_contentRect.bottom = stackRows(w, a);
}

void BbUIView::layoutDetails()
{
    m_margins = XpPoint();
    // Rows follow the content width, which may exceed the window's.
    const int32_t w = m_contentRect.Width();
    const int32_t h = m_tileSize.y;
    bbUIObjectLayout().layoutTile(2, XpSize(w, h), m_lineHeight, 0);
    m_contentRect.bottom = stackRows(w, h);
}

void BbUIView::fitContentWidth()
{
    {
        Lock lock(m_lock);
        // Thumbnails wrap at the window's edge, so their content width must equal it, also when
        // the window shrinks. The other modes may be wider and are only ever widened here.
        if (m_viewMode == 0 || m_contentRect.right < m_clientRect.right)
            m_contentRect.right = m_clientRect.right;
    }
    relayout();
}

// Takes a rectangle in content coordinates, rebuilds m_visible from it and sorts the records into
// those in sight and those that have left it.
void BbUIView::updateVisibleRect(const XpRect& rect)
{
    BbContentsListPtr collected(new BbContentsList);
    BbContentsList dropped;
    {
        Lock lock(m_lock);
        std::lock_guard<std::mutex> visibleLock(m_visibleLock);
        std::vector<BbUIObjectPtr> old;
        old.swap(m_visible);
        for (const BbUIObjectPtr& object : m_objects) {
            if (!XpRect::Intersects(object->bounds(), rect))
                continue;
            m_visible.push_back(object);
            collected->push_back(object->contents());
        }
        for (const BbUIObjectPtr& object : old) {
            const XpSharedPtr<BbContents> contents = object->contents();
            // Compares records, not tiles, so a new tile for the same record does not cost it its
            // large image.
            if (std::find(collected->begin(), collected->end(), contents) == collected->end())
                dropped.push_back(contents);
        }
    }
    // Runs after both locks are released. The pending read is cancelled before the image is
    // dropped, as it could otherwise bring the image back.
    for (const XpSharedPtr<BbContents>& contents : dropped) {
        if (m_contentsCore)
            m_contentsCore->cancelReads(contents, {kBbCommandReadLargeImage});
        contents->setLargeImage(XpSharedPtr<XpPixmapBase>());
    }
    if (!m_tasksCore)
        return;
    if (!collected->empty()) {
        // Covers all tiles in sight, not just the new ones, on every call.
        m_tasksCore->requestReads(collected, {{kBbCommandReadThumbnail, 4},
                                              {kBbCommandReadTiffTag, 3},
                                              {kBbCommandReadLargeImage, 2}});
        m_tasksCore->hurryUpReads(collected);
    }
}

// ---------------------------------------------------------------- accessors

XpSize BbUIView::tileSize() const
{
    Lock lock(m_lock);
    return m_tileSize;
}

void BbUIView::setTileSize(const XpSize& size)
{
    {
        Lock lock(m_lock);
        m_tileSize = size;
    }
    relayout();
}

// Takes effect at the next relayout, unlike setTileSize, which lays out at once.
void BbUIView::setLineHeight(int32_t height)
{
    Lock lock(m_lock);
    m_lineHeight = height;
}

int32_t BbUIView::lineHeight() const
{
    Lock lock(m_lock);
    return m_lineHeight;
}

void BbUIView::setLabelWidth(int32_t width)
{
    Lock lock(m_lock);
    m_labelWidth = width;
}

int32_t BbUIView::objectCount() const
{
    Lock lock(m_lock);
    // With the filter on, this is the count of the last layout.
    return m_rawOnly ? m_shownCount : static_cast<int32_t>(m_objects.size());
}

XpString BbUIView::countText() const
{
    XpString text;
    // The format comes from the strings table and must take exactly one integer.
    text.Format(m_countFormat.GetString(), objectCount());
    return text;
}

std::vector<BbUIObjectPtr> BbUIView::selectedObjects() const
{
    Lock lock(m_lock);
    // Returns a copy, so the caller can go through it without the lock.
    return std::vector<BbUIObjectPtr>(m_selection.begin(), m_selection.end());
}

std::vector<XpString> BbUIView::selectedIdentities() const
{
    std::vector<XpString> identities;
    Lock lock(m_lock);
    for (const BbUIObjectPtr& object : m_selection)
        identities.push_back(object->identity());
    return identities;
}

std::vector<BbUIObjectPtr> BbUIView::objects() const
{
    Lock lock(m_lock);
    return m_objects;
}

std::vector<BbUIObjectPtr> BbUIView::visibleObjects() const
{
    // Takes m_visibleLock alone; asking for m_lock while holding it would reverse the order used
    // elsewhere.
    std::lock_guard<std::mutex> visibleLock(m_visibleLock);
    return m_visible;
}

BbUIObjectPtr BbUIView::focus() const
{
    Lock lock(m_lock);
    return m_focus;
}

BbUIObjectPtr BbUIView::cursor() const
{
    Lock lock(m_lock);
    return m_cursor;
}

void BbUIView::setRawOnly(bool on)
{
    {
        Lock lock(m_lock);
        if (m_rawOnly == on)
            return;
        m_rawOnly = on;
    }
    // Tiles the filter now hides lose their bounds and their selection in this pass.
    relayout();
}

bool BbUIView::isRawOnly() const
{
    Lock lock(m_lock);
    return m_rawOnly;
}

void BbUIView::setClientSize(const XpRect& rect)
{
    {
        Lock lock(m_lock);
        // Only the size is kept; the scroll position is held apart from it.
        m_clientRect = XpRect(0, 0, rect.Width(), rect.Height());
    }
    fitContentWidth();
}

XpRect BbUIView::clientRect() const
{
    Lock lock(m_lock);
    return m_clientRect;
}

void BbUIView::setContentRect(const XpRect& rect)
{
    Lock lock(m_lock);
    // Does not lay out; the next relayout keeps or widens the right edge as the mode requires and
    // works out the bottom anew.
    m_contentRect = rect;
}

XpRect BbUIView::contentRect() const
{
    Lock lock(m_lock);
    return m_contentRect;
}

XpPoint BbUIView::margins() const
{
    Lock lock(m_lock);
    return m_margins;
}

int32_t BbUIView::viewMode() const
{
    Lock lock(m_lock);
    return m_viewMode;
}

void BbUIView::setViewMode(int32_t mode)
{
    {
        Lock lock(m_lock);
        m_viewMode = mode;
    }
    fitContentWidth();
}

int32_t BbUIView::sortKey() const
{
    Lock lock(m_lock);
    return m_sortKey;
}

bool BbUIView::isAscending() const
{
    Lock lock(m_lock);
    return m_ascending;
}

XpRect BbUIView::bandRect() const
{
    Lock lock(m_lock);
    return m_band.rect();
}

// ---------------------------------------------------------------- sorting

void BbUIView::sortBy(int32_t key, bool toggle)
{
    {
        Lock lock(m_lock);
        // Choosing the current key again reverses the direction, and another key starts ascending.
        // This must be worked out before m_sortKey is overwritten below.
        if (toggle)
            m_ascending = key != m_sortKey || !m_ascending;
        // Being stable, the sort keeps the former order among equals: sorted by date and then by
        // type, files of one type stay in date order.
        std::stable_sort(m_objects.begin(), m_objects.end(), BbUIObjectCompareBinary(key, m_ascending));
        m_sortKey = key;
    }
    relayout();
}

void BbUIView::clear()
{
    // Takes the tiles out of m_visible, so that their reads can be cancelled below without holding
    // a lock.
    std::vector<BbUIObjectPtr> visible;
    {
        Lock lock(m_lock);
        m_ascending = true;
        bbUIObjectLayout().resetMeasuredSizes();
        m_objects.clear();
        m_selection.clear();
        m_bandSet.clear();
        m_focus = BbUIObjectPtr();
        m_cursor = BbUIObjectPtr();
        m_shownCount = 0;
        std::lock_guard<std::mutex> visibleLock(m_visibleLock);
        visible.swap(m_visible);
    }
    // The large images belong to visible tiles only: the last ones shown go
    // as they would when scrolled out of sight.
    for (const BbUIObjectPtr& object : visible) {
        const XpSharedPtr<BbContents> contents = object->contents();
        if (!contents)
            continue;
        if (m_contentsCore)
            m_contentsCore->cancelReads(contents, {kBbCommandReadLargeImage});
        contents->setLargeImage(XpSharedPtr<XpPixmapBase>());
    }
    setScrollY(0);
    setScrollX(0);
}

// ---------------------------------------------------------------- selection

BbUIObjectPtr BbUIView::objectAt(const XpPoint& point, bool wholeTile) const
{
    for (const BbUIObjectPtr& object : m_objects) {
        // Tiles hidden by the filter have empty bounds and are passed over. The first match in
        // list order wins.
        if (object && object->contents() && !object->bounds().IsEmpty() && object->hitTest(point, wholeTile))
            return object;
    }
    return BbUIObjectPtr();
}

bool BbUIView::hasObjectAt(const XpPoint& point)
{
    Lock lock(m_lock);
    return !objectAt(point, false).IsNull();
}

void BbUIView::addToSelection(const BbUIObjectPtr& object)
{
    if (!object)
        return;
    object->setSelected(true);
    // Keeps a tile from entering the list twice. The list is in the order of selecting, and the
    // focus moves to the latest tile.
    if (std::find(m_selection.begin(), m_selection.end(), object) == m_selection.end())
        m_selection.push_back(object);
    m_focus = object;
}

// Null, as from a click beside the tiles, clears the selection but leaves the focus where it was.
void BbUIView::selectOnly(const BbUIObjectPtr& object)
{
    clearSelection();
    addToSelection(object);
}

void BbUIView::toggleSelection(const BbUIObjectPtr& object)
{
    if (!object)
        return;
    object->setSelected(!object->isSelected());
    if (object->isSelected()) {
        if (std::find(m_selection.begin(), m_selection.end(), object) == m_selection.end())
            m_selection.push_back(object);
        m_focus = object;
    } else {
        // The focus stays as it was when a tile is deselected.
        m_selection.remove(object);
    }
}

// Selects from the focus, or from the first shown tile without one, to the given tile in either
// direction. With the focus at 5, Shift on 2 selects 2 to 5, and Shift on 8 then selects 5 to 8.
void BbUIView::selectRange(const BbUIObjectPtr& object)
{
    const BbUIObjectPtr anchor = m_focus ? m_focus : firstShown();
    if (!object || !anchor)
        return;
    const auto a = std::find(m_objects.begin(), m_objects.end(), anchor);
    const auto b = std::find(m_objects.begin(), m_objects.end(), object);
    if (a == m_objects.end() || b == m_objects.end())
        return;
    const auto from = std::min(a, b);
    const auto to = std::max(a, b);
    m_selection.clear();
    // Visits all tiles, since clearing the list does not reset the flag in the tiles outside the
    // range.
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        const bool inside = it >= from && it <= to && shown(*it);
        (*it)->setSelected(inside);
        if (inside)
            m_selection.push_back(*it);
    }
    // The focus stays at the anchor, so the next range starts from the same tile.
    m_focus = anchor;
}

// The flag in each tile and the list must change together; this resets the flags before the list
// forgets which tiles had them.
void BbUIView::clearSelection()
{
    for (const BbUIObjectPtr& object : m_selection)
        object->setSelected(false);
    m_selection.clear();
}

void BbUIView::selectAll()
{
    {
        Lock lock(m_lock);
        m_selection.clear();
        for (const BbUIObjectPtr& object : m_objects) {
            const bool on = shown(object);
            object->setSelected(on);
            if (on)
                m_selection.push_back(object);
        }
    }
    invalidate(true);
}

// Ctrl wins when both keys are down. With either key a point beside the tiles changes nothing;
// without them it clears the selection.
void BbUIView::clickAt(int32_t flags, const XpPoint& point, bool wholeTile)
{
    const BbUIObjectPtr object = objectAt(point, wholeTile);
    if (flags & kBbMouseCtrl)
        toggleSelection(object);
    else if (flags & kBbMouseShift)
        selectRange(object);
    else
        selectOnly(object);
}

// ---------------------------------------------------------------- mouse

void BbUIView::mouseDown(int32_t flags, const XpPoint& point)
{
    {
        Lock lock(m_lock);
        m_band.begin(point);
        m_bandSet.clear();
        clickAt(flags, point, false);
    }
    invalidate(false);
    Lock lock(m_lock);
    // Keyboard movement goes on from the tile clicked last.
    m_cursor = m_focus;
}

void BbUIView::mouseUp(int32_t, const XpPoint&)
{
    {
        Lock lock(m_lock);
        m_band.end();
        // Forgets only which tiles the band had toggled; they keep the state it gave them.
        m_bandSet.clear();
    }
    invalidate(false);
}

void BbUIView::doubleClick(int32_t, const XpPoint& point)
{
    {
        Lock lock(m_lock);
        selectOnly(objectAt(point, false));
    }
    openSelected();
    Lock lock(m_lock);
    m_cursor = m_focus;
}

void BbUIView::rightButtonDown(int32_t, const XpPoint& point)
{
    {
        Lock lock(m_lock);
        const BbUIObjectPtr object = objectAt(point, false);
        // A press on a selected tile keeps a multiple selection. On another tile it selects just
        // that one, and beside the tiles it clears the selection.
        if (m_selection.empty() || !object || !object->isSelected())
            selectOnly(object);
    }
    invalidate(false);
}

void BbUIView::mouseMove(int32_t flags, const XpPoint& point)
{
    XpRect client;
    {
        Lock lock(m_lock);
        m_band.drag(point);
        // Without an area the band neither selects nor scrolls.
        const XpRect band = m_band.rect();
        if (band.IsEmpty())
            return;
        // With Ctrl or Shift each tile is toggled once when the band reaches it and again when the
        // band leaves it, which restores its former state. m_bandSet remembers the tiles now
        // toggled, so further moves inside the band do not flip them again.
        if (flags & (kBbMouseCtrl | kBbMouseShift)) {
            for (const BbUIObjectPtr& object : m_objects) {
                const bool inBand = object->intersects(band);
                const auto member = std::find(m_bandSet.begin(), m_bandSet.end(), object);
                // The tile under the anchor was already handled by the click in mouseDown and must
                // not be toggled back.
                if (inBand && member == m_bandSet.end() && !object->hitTest(m_band.anchor(), false)) {
                    m_bandSet.push_back(object);
                    toggleSelection(object);
                } else if (!inBand && member != m_bandSet.end()) {
                    toggleSelection(object);
                    m_bandSet.erase(member);
                }
            }
        } else {
            // Without a key the selection is rebuilt on each move, so tiles the band has left drop
            // out.
            clearSelection();
            for (const BbUIObjectPtr& object : m_objects)
                if (object->intersects(band))
                    addToSelection(object);
        }
        client = m_clientRect;
    }
    const int32_t x = scrollX();
    const int32_t y = scrollY();
    // The point is in content coordinates and the view scrolls by the overshoot. At scroll
    // position 200 with a window 400 high, a point at 650 lies 50 below the edge and scrolls to
    // 250.
    if (point.x < x + client.left)
        setScrollX(point.x - client.left);
    else if (point.x > x + client.right)
        setScrollX(point.x - client.right);
    if (point.y < y + client.top)
        setScrollY(point.y - client.top);
    else if (point.y > y + client.bottom)
        setScrollY(point.y - client.bottom);
    invalidate(false);
}

void BbUIView::openSelected()
{
    // The paths are copied under the lock, so a selection that changes while files open does not
    // disturb the loop. Tiles without a path are skipped.
    std::vector<XpString> paths;
    {
        Lock lock(m_lock);
        for (const BbUIObjectPtr& object : m_selection) {
            const XpSharedPtr<BbContents> contents = object->contents();
            const XpString path = contents ? contents->path() : XpString();
            if (!path.IsEmpty())
                paths.push_back(path);
        }
    }
    for (const XpString& path : paths)
        openFile(path);
}

// ---------------------------------------------------------------- keys

BbUIObjectPtr BbUIView::firstShown() const
{
    for (const BbUIObjectPtr& object : m_objects)
        if (shown(object))
            return object;
    return BbUIObjectPtr();
}

BbUIObjectPtr BbUIView::lastShown() const
{
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
        if (shown(*it))
            return *it;
    return BbUIObjectPtr();
}

BbUIObjectPtr BbUIView::startObject() const
{
    // Without a focus the arrow and page keys do nothing. Otherwise the cursor comes first, as it
    // can be ahead of the focus while a range is extended.
    if (!m_focus)
        return BbUIObjectPtr();
    return m_cursor ? m_cursor : m_focus;
}

void BbUIView::keyAction(int32_t action, int32_t flags)
{
    std::unique_lock<std::recursive_timed_mutex> lock(m_lock);
    // With at least one shown tile made certain here, Home and End can use the first and last one
    // without a null check.
    if (!firstShown() || action == kBbKeyNone)
        return;
    switch (action) {
    case kBbKeyOpen:
        // Documents open outside the lock.
        lock.unlock();
        openSelected();
        break;
    case kBbKeyLeft:
    case kBbKeyRight: {
        const BbUIObjectPtr start = startObject();
        if (start) {
            // One tile width carries the centre over the gap into the neighbour: from 85 by 126 to
            // 211, inside a tile from 170 to 296. At the end of a row no tile is found and nothing
            // moves.
            const int32_t w = start->bounds().Width();
            moveBy(flags, action == kBbKeyLeft ? -w : w, 0);
        }
        break;
    }
    case kBbKeyUp:
        moveUp(flags);
        break;
    case kBbKeyDown:
        moveDown(flags);
        break;
    case kBbKeyPageUp:
        pageUp(flags);
        break;
    case kBbKeyPageDown:
        pageDown(flags);
        break;
    case kBbKeyHome: {
        const BbUIObjectPtr first = firstShown();
        moveTo(flags, first);
        scrollToShowTop(first->bounds().top);
        break;
    }
    case kBbKeyEnd: {
        const BbUIObjectPtr last = lastShown();
        moveTo(flags, last);
        scrollToShowBottom(last->bounds().bottom);
        break;
    }
    default:
        return;
    }
    // kBbKeyOpen has released the lock already, and unlocking it twice would throw.
    if (lock.owns_lock())
        lock.unlock();
    invalidate(true);
}

void BbUIView::moveBy(int32_t flags, int32_t dx, int32_t dy)
{
    const BbUIObjectPtr start = startObject();
    if (!start)
        return;
    XpPoint p = centreOf(start->bounds());
    p.x += dx;
    p.y += dy;
    // Tests the whole tile, so a centre outside the hit rectangles still finds it.
    if (const BbUIObjectPtr found = objectAt(p, true)) {
        // With Shift the focus stays behind as the anchor, and only the cursor shows how far the
        // range has come.
        m_cursor = found;
        clickAt(flags, p, true);
    }
}

void BbUIView::moveUp(int32_t flags)
{
    const BbUIObjectPtr start = startObject();
    if (!start)
        return;
    const XpRect bounds = start->bounds();
    moveBy(flags, 0, -bounds.Height());
    // Aims at the top of the row above, from the bounds before the move: top 289, margin 15 and
    // height 122 give 152.
    scrollToShowTop(bounds.top - m_margins.y - bounds.Height());
}

void BbUIView::moveDown(int32_t flags)
{
    const BbUIObjectPtr start = startObject();
    if (!start)
        return;
    const XpRect bounds = start->bounds();
    moveBy(flags, 0, bounds.Height());
    // Aims at the bottom of the row below: bottom 137 becomes 137 + 15 + 122 = 274.
    scrollToShowBottom(bounds.bottom + m_margins.y + bounds.Height());
}

void BbUIView::moveTo(int32_t flags, const BbUIObjectPtr& object)
{
    if (!object)
        return;
    m_cursor = object;
    // Goes through a click on the centre, so Ctrl and Shift act as they do with the mouse.
    clickAt(flags, centreOf(object->bounds()), true);
}

void BbUIView::pageUp(int32_t flags)
{
    const BbUIObjectPtr start = startObject();
    if (!start)
        return;
    const XpRect bounds = start->bounds();
    const int32_t h = bounds.Height();
    XpPoint p = centreOf(bounds);
    // Moves by the window height less one tile, which leaves about one row of the former page in
    // sight.
    p.y += h - m_clientRect.Height();
    BbUIObjectPtr found = objectAt(p, true);
    if (!found) {
        // Above the content, or in a gap, the same column is tried in the first row, and after
        // that the first shown tile is taken.
        p.y = h / 2;
        found = objectAt(p, true);
    }
    if (found) {
        m_cursor = found;
        clickAt(flags, p, true);
    } else {
        moveTo(flags, firstShown());
        m_cursor = m_focus;
    }
    if (m_cursor)
        scrollToShowTop(m_cursor->bounds().top);
}

void BbUIView::pageDown(int32_t flags)
{
    const BbUIObjectPtr start = startObject();
    if (!start)
        return;
    const XpRect bounds = start->bounds();
    const int32_t h = bounds.Height();
    XpPoint p = centreOf(bounds);
    p.y += m_clientRect.Height() - h;
    BbUIObjectPtr found = objectAt(p, true);
    if (!found) {
        // Past the end, the same column is tried half a tile above the content's bottom.
        p.y = m_contentRect.bottom - h / 2;
        found = objectAt(p, true);
    }
    if (found) {
        m_cursor = found;
        clickAt(flags, p, true);
    } else {
        const BbUIObjectPtr last = lastShown();
        // The last row may lack this column, and then its last tile is taken. A tile already in
        // that row stays, so the key does not move sideways.
        if (last && last->bounds().top != bounds.top) {
            moveTo(flags, last);
            m_cursor = m_focus;
        }
    }
    if (m_cursor)
        scrollToShowBottom(m_cursor->bounds().bottom);
}

void BbUIView::scrollToShowTop(int32_t y)
{
    XpRect visible = m_clientRect;
    visible.Offset(0, scrollY());
    // Only the vertical position matters, hence the point in the middle of the width. A y already
    // in sight does not scroll; otherwise it lands one margin below the window's top.
    if (!visible.Contains(XpPoint(m_clientRect.Width() / 2, y)))
        setScrollY(y - m_margins.y);
}

void BbUIView::scrollToShowBottom(int32_t y)
{
    XpRect visible = m_clientRect;
    visible.Offset(0, scrollY());
    if (!visible.Contains(XpPoint(m_clientRect.Width() / 2, y)))
        setScrollY(y + m_margins.y - m_clientRect.Height());
}

} // namespace tessaro_browser
