/*
 * Keeps the object lists, focus, anchor and sort key of a browser view, and passes layout and
 * drawing on to its arranger. Arranging applies the filter, places the objects, collects those in
 * view and then requests their pictures through the database accessor. Committing records whether
 * objects moved, and drawing passes that on to the arranger. Shared state is guarded by m_lock,
 * which must be re-entrant because locked methods call one another. The arranger and the core may
 * be absent, and methods then fall back to neutral results.
 */
#include "browser/BbUIStyle.h"

#include <algorithm>

#include "browser/BbApplication.h"
#include "browser/BbCommand.h"
#include "browser/BbDatabaseAccessor.h"
#include "browser/BbPixmapKeeper.h"
#include "browser/BbUIArranger.h"
#include "browser/BbUIObjectVisitor.h"
#include "imaging/XpPixmap.h"

namespace browser {

namespace {

// Serves twice: tiles no larger than this in both directions get no large image, and the pixmap
// keeper's tile size never goes below it.
constexpr int32_t kSmallestReadTile = 160;
constexpr int32_t kReadThumbnail = 0x304;
constexpr int32_t kReadVersionThumbnail = 0x305;
constexpr int32_t kReadLargeImage = 0x306;

BbDatabaseAccessor* currentAccessor()
{
    BbCore* core = BbApplication::getInstanceCore();
    return core ? core->getDatabaseAccessor() : nullptr;
}

bool readable(int32_t state)
{
    return state != bbVersionFailed && state != bbVersionMissing;
}

// Whether the record's large image already has the tile's size, read from
// a small thumbnail: then no larger picture is to be had.
bool largeImageDone(const BbContents& contents, const XpSize& tile)
{
    if (!contents.isSmallThumbnail())
        return false;
    const XpSharedPtr<XpPixmapBase> large = contents.getLargeImage();
    return large && large->GetWidth() == tile.x && large->GetHeight() == tile.y;
}

// Shares ownership of the contents, so they stay alive between collecting the requests and issuing
// them.
struct VersionRequest {
    XpSharedPtr<BbContents> contents;
    int32_t version;
};

} // namespace

BbUIStyle::~BbUIStyle() = default;

void BbUIStyle::resetLayout(int32_t clearSelection)
{
    XpSingleLock guard(&m_lock);
    if (m_arranger)
        m_arranger->resetObjects(clearSelection);
    m_filterDirty = true;
}

// Drops the object lists but not the arranger. Clearing m_ready makes isReady false, so arranging,
// scrolling and drawing do nothing until the style is made ready again.
void BbUIStyle::reset()
{
    XpSingleLock guard(&m_lock);
    m_ready = false;
    m_rootObjects.reset();
    m_contentsObjects.reset();
    m_actionObjects.reset();
    m_visibleObjects.reset();
    m_selectableObjects.reset();
}

bool BbUIStyle::isReady() const
{
    XpSingleLock guard(&m_lock);
    return m_ready && m_arranger;
}

int32_t BbUIStyle::getArrangeMode() const
{
    XpSingleLock guard(&m_lock);
    return m_arranger ? m_arranger->getMode() : 0;
}

bool BbUIStyle::arrange(const XpRect& full, const XpRect& reduced, XpRect* content, XpRect* view, int32_t option)
{
    XpSingleLock guard(&m_lock);
    if (!isReady())
        return false;
    // The filter goes first because it can change which objects are to be placed, and the visible
    // objects are collected last because that depends on the new bounds. The return value tells
    // whether the filter changed something, not whether arranging succeeded.
    const bool filtered = applyFilterIfChanged();
    m_arranger->arrange(full, reduced, content, view, option);
    updateVisibleObjects();
    return filtered;
}

// False also means that the view is already at this rectangle, so a caller can't read it as a
// failure. The list of visible objects is not refreshed here.
bool BbUIStyle::scrollTo(const XpRect& rect)
{
    XpSingleLock guard(&m_lock);
    if (!isReady() || rect == m_arranger->getViewRect())
        return false;
    return m_arranger->scrollTo(rect);
}

bool BbUIStyle::tick(int32_t frame)
{
    XpSingleLock guard(&m_lock);
    return isReady() && m_arranger->tick(frame);
}

XpPoint BbUIStyle::getOffsetToShow(const BbUIObject& object)
{
    XpSingleLock guard(&m_lock);
    if (!isReady())
        return XpPoint();
    const XpRect inner = m_arranger->getClientRect();
    const XpRect shown = m_arranger->getShownExtent(object);
    XpRect overlap;
    overlap.Intersect(shown, inner);
    // An object that lies wholly inside the client rectangle needs no scrolling, so the offset is
    // zero; one that is even partly cut off gets the arranger's offset.
    if (overlap == shown)
        return XpPoint();
    return m_arranger->getOffsetToShow(object);
}

XpRect BbUIStyle::getViewRect() const
{
    XpSingleLock guard(&m_lock);
    return m_arranger ? m_arranger->getViewRect() : XpRect();
}

bool BbUIStyle::commitChanges()
{
    XpSingleLock guard(&m_lock);
    if (!isReady() || !m_rootObjects)
        return false;
    BbUIMoveVisitor commit;
    m_rootObjects->accept(commit);
    // Kept for the next draw, so commit before drawing. A change of display level alone returns
    // true but leaves m_moving false.
    m_moving = commit.hasMoved();
    return commit.hasChanged();
}

void BbUIStyle::draw(BbUIScreen& screen)
{
    XpSingleLock guard(&m_lock);
    if (!isReady())
        return;
    const XpRect& view = m_arranger->getViewRect();
    // Drawing uses view coordinates, so the rectangle is moved to the origin: a view of
    // 0,500,800,1100 is drawn as 0,0,800,600.
    m_arranger->draw(screen, XpRect(0, 0, view.Width(), view.Height()), !m_moving);
}

// Only stores the key; the objects keep their order until something sorts them.
void BbUIStyle::setSortKey(int32_t id, bool ascending)
{
    XpSingleLock guard(&m_lock);
    m_sortKey = id;
    m_ascending = ascending;
}

BbSortKey BbUIStyle::getSortKey() const
{
    XpSingleLock guard(&m_lock);
    return BbSortKey{m_sortKey, uint8_t(m_ascending ? 1 : 0)};
}

double BbUIStyle::getZoom() const
{
    XpSingleLock guard(&m_lock);
    return m_scale;
}

void BbUIStyle::setZoom(double zoom)
{
    XpSingleLock guard(&m_lock);
    m_scale = zoom;
}

uint32_t BbUIStyle::adjustViewFlags(uint32_t flags) const
{
    XpSingleLock guard(&m_lock);
    return m_arranger ? m_arranger->adjustViewFlags(flags) : flags;
}

// Like the list getters below, returns a shared pointer taken under the lock, so the list outlives
// a later reset for as long as the caller holds it. It is null after a reset.
XpSharedPtr<BbUIObjectComposite> BbUIStyle::getRootObject() const
{
    XpSingleLock guard(&m_lock);
    return m_rootObjects;
}

XpSharedPtr<BbUIObjectComposite> BbUIStyle::getContentsObjects() const
{
    XpSingleLock guard(&m_lock);
    return m_contentsObjects;
}

XpSharedPtr<BbUIObjectComposite> BbUIStyle::getActionObjects() const
{
    XpSingleLock guard(&m_lock);
    return m_actionObjects;
}

XpSharedPtr<BbUIObjectComposite> BbUIStyle::getVisibleObjects() const
{
    XpSingleLock guard(&m_lock);
    return m_visibleObjects;
}

XpSharedPtr<BbUIObjectComposite> BbUIStyle::getSelectableObjects() const
{
    XpSingleLock guard(&m_lock);
    return m_selectableObjects;
}

void BbUIStyle::contentsAdded(const XpSharedPtr<BbContents>&) {}

bool BbUIStyle::contentsRemoved(const XpSharedPtr<BbContents>&)
{
    return false;
}

void BbUIStyle::updateVisibleObjects()
{
    XpSingleLock guard(&m_lock);
    if (!m_visibleObjects || !m_arranger)
        return;
    const XpRect& view = m_arranger->getViewRect();
    // Must come before the requests, which walk the list that is collected here.
    collectVisibleObjects(XpRect(0, 0, view.Width(), view.Height()));
    requestVisiblePixmaps();
}

// Appends to out without clearing it and returns the index in out of the contents to find, or -1.
// If several tiles show the same contents, each adds an entry and the last one's index is
// returned.
int32_t BbUIStyle::getContentsList(BbContentsVector& out, int32_t, bool all, const XpSharedPtr<BbContents>& find)
{
    XpSingleLock guard(&m_lock);
    int32_t found = -1;
    if (!m_contentsObjects)
        return found;
    for (const XpSharedPtr<BbUIObject>& object : m_contentsObjects->children()) {
        const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
        if (!tile || !(all || tile->isVisible()))
            continue;
        if (find && tile->getContents() == find)
            found = static_cast<int32_t>(out.size());
        out.push_back(tile->getContents());
    }
    return found;
}

int32_t BbUIStyle::countObjects(int32_t, bool all) const
{
    XpSingleLock guard(&m_lock);
    if (!m_ready || !m_contentsObjects)
        return 0;
    // Counts every child, even null ones, whereas the filtered count below skips null and
    // invisible tiles.
    if (all)
        return m_contentsObjects->getChildCount();
    const BbUIObjectVector& tiles = m_contentsObjects->children();
    return static_cast<int32_t>(
        std::count_if(tiles.begin(), tiles.end(), [](const auto& tile) { return tile && tile->isVisible(); }));
}

bool BbUIStyle::hasVisibleObjects(int32_t unused) const
{
    return countObjects(unused, false) > 0;
}

void BbUIStyle::selectAll(int32_t mode)
{
    XpSingleLock guard(&m_lock);
    if (!m_contentsObjects)
        return;
    for (const XpSharedPtr<BbUIObject>& tile : m_contentsObjects->children()) {
        if (!tile)
            continue;
        // Mode 0 deselects, 1 selects and 2 toggles; another value changes nothing on visible
        // tiles. Invisible tiles are deselected in every mode, so the selection can't contain
        // something the user doesn't see.
        if (tile->isVisible())
            tile->modifyFlags(mode == 1 ? bbObjectSelected : 0, mode == 0 ? bbObjectSelected : 0,
                              mode == 2 ? bbObjectSelected : 0);
        else
            tile->modifyFlags(0, bbObjectSelected, 0);
    }
}

// Requests pictures for each visible tile that shows the contents, and returns whether there was
// one. The accessor is checked inside the loop so that the answer is right without it.
bool BbUIStyle::contentsUpdated(const XpSharedPtr<BbContents>& contents, bool force)
{
    XpSingleLock guard(&m_lock);
    if (!contents || !m_visibleObjects || m_visibleObjects->getChildCount() == 0)
        return false;
    // Done before reading is paused below, since it has its own pause and resume.
    applyTileSize();
    BbDatabaseAccessor* accessor = currentAccessor();
    const XpSize tile = m_arranger ? m_arranger->getTileSize() : XpSize();
    bool visible = false;
    bool paused = false;
    for (const XpSharedPtr<BbUIObject>& object : m_visibleObjects->children()) {
        const auto* shown = dynamic_cast<const BbUIObjectContents*>(object.get());
        if (!shown || shown->getContents() != contents)
            continue;
        visible = true;
        // Reading is paused at the first matching tile and only once, so that the single resume at
        // the end balances it. Contents that aren't in view don't disturb the reading.
        if (!paused) {
            pauseReading();
            paused = true;
        }
        if (!accessor)
            continue;
        const int32_t version = shown->getVersionIndex();
        if (contents->getThumbnail(version)) {
            // The tile already has a thumbnail, so a large image is worth reading only if the tile
            // exceeds 160 in some direction and no image of its size is there yet.
            if ((tile.x > kSmallestReadTile || tile.y > kSmallestReadTile) && !largeImageDone(*contents, tile))
                accessor->requestImage(contents, kReadLargeImage, true, force, version);
        } else if (readable(contents->getVersionState(-1))) {
            // The tile's own version: the current one for the item tile.
            if (contents->getVersionPreviews())
                accessor->requestImage(contents, kReadVersionThumbnail, true, force,
                                       version >= 0 ? version : contents->getCurrentVersion());
            else
                accessor->requestImage(contents, kReadThumbnail, true, force, version);
        }
    }
    if (BbCore* core = BbApplication::getInstanceCore()) {
        if (BbCommandQueue* queue = core->getCommandQueue())
            queue->reorder(kReadThumbnail);
    }
    // Comes after the queue is reordered, so reading goes on in the new order.
    if (paused)
        resumeReading();
    return visible;
}

XpSharedPtr<BbUIObjectComposite> BbUIStyle::getSelectedObjects() const
{
    return XpSharedPtr<BbUIObjectComposite>();
}

XpSharedPtr<BbUIObject> BbUIStyle::setFocusTo(const BbUIObject* object, bool clearAll)
{
    XpSingleLock guard(&m_lock);
    if (!object) {
        return setFocus(XpSharedPtr<BbUIObject>(), clearAll);
    }
    // Turns the plain pointer into a shared one by searching the selectable objects. If it isn't
    // among them, null is returned and focus and anchor stay as they were, even with clearAll.
    const XpSharedPtr<BbUIObject> found = findSharedObject(m_selectableObjects, object);
    if (!found)
        return found;
    return setFocus(found, clearAll);
}

XpSharedPtr<BbUIObject> BbUIStyle::setFocus(const XpSharedPtr<BbUIObject>& object, bool clearAll)
{
    XpSingleLock guard(&m_lock);
    // Clears the focus flag on the direct children of the selectable list. The anchor is dropped
    // too, so the new focus object becomes the anchor below.
    if (clearAll) {
        if (m_selectableObjects) {
            BbUIModifyFlagsVisitor unfocus(0, bbObjectFocus, 0);
            for (const XpSharedPtr<BbUIObject>& child : m_selectableObjects->children())
                if (child)
                    unfocus.visitDefault(child.get());
        }
        m_focus = XpWeakPtr<BbUIObject>();
        m_anchor = XpWeakPtr<BbUIObject>();
    }
    if (!object) {
        m_focus = XpWeakPtr<BbUIObject>();
        m_anchor = XpWeakPtr<BbUIObject>();
        return object;
    }
    // An anchor that is still alive stays put, so moving the focus without clearAll keeps the
    // starting point of a range.
    if (!m_anchor.lock())
        m_anchor = object;
    // The old flag is cleared before the new one is set; the other way round, focusing the same
    // object again would leave it without its flag.
    if (const XpSharedPtr<BbUIObject> previous = m_focus.lock())
        previous->modifyFlags(0, bbObjectFocus, 0);
    m_focus = object;
    object->modifyFlags(bbObjectFocus, 0, 0);
    return object;
}

bool BbUIStyle::applyFilterIfChanged()
{
    return false;
}

void BbUIStyle::setBrowser(const XpSharedPtr<XfObject>& browser)
{
    XpSingleLock guard(&m_lock);
    m_browser = browser;
}

XpSharedPtr<XfObject> BbUIStyle::getBrowser() const
{
    XpSingleLock guard(&m_lock);
    // The browser is held weakly, so the style doesn't keep it alive and this gives null once it
    // is gone.
    return m_browser.lock();
}

XpSharedPtr<BbUIObject> BbUIStyle::getFocusObject() const
{
    XpSingleLock guard(&m_lock);
    return m_focus.lock();
}

XpSharedPtr<BbUIObject> BbUIStyle::getAnchorObject() const
{
    XpSingleLock guard(&m_lock);
    return m_anchor.lock();
}

XpSharedPtr<BbUIObject> BbUIStyle::setAnchor(const XpSharedPtr<BbUIObject>& object)
{
    XpSingleLock guard(&m_lock);
    m_anchor = object;
    return object;
}

// Null clears the anchor, while an object that isn't among the selectable ones leaves it
// unchanged. Both return null, so the result alone doesn't tell them apart.
XpSharedPtr<BbUIObject> BbUIStyle::setAnchorTo(const BbUIObject* object)
{
    XpSingleLock guard(&m_lock);
    if (!object) {
        m_anchor = XpWeakPtr<BbUIObject>();
        return XpSharedPtr<BbUIObject>();
    }
    const XpSharedPtr<BbUIObject> found = findSharedObject(m_selectableObjects, object);
    if (found)
        m_anchor = found;
    return found;
}

// Searches depth first, comparing addresses, and goes into nested composites. It takes no lock
// itself; callers hold m_lock or use findSharedObjectLocked.
XpSharedPtr<BbUIObject> BbUIStyle::findSharedObject(const XpSharedPtr<BbUIObjectComposite>& list,
                                                   const BbUIObject* object)
{
    if (!list || !object)
        return XpSharedPtr<BbUIObject>();
    for (const XpSharedPtr<BbUIObject>& child : list->children()) {
        if (child.get() == object)
            return child;
        if (const auto inner = xpDynamicPointerCast<BbUIObjectComposite>(child)) {
            if (XpSharedPtr<BbUIObject> found = findSharedObject(inner, object))
                return found;
        }
    }
    return XpSharedPtr<BbUIObject>();
}

XpSharedPtr<BbUIObject> BbUIStyle::findSharedObjectLocked(const XpSharedPtr<BbUIObjectComposite>& list,
                                                         const BbUIObject* object) const
{
    XpSingleLock guard(&m_lock);
    return findSharedObject(list, object);
}

void BbUIStyle::collectVisibleObjects(const XpRect& rect)
{
    XpSingleLock guard(&m_lock);
    if (!m_visibleObjects)
        return;
    // The list is emptied and refilled in place, so holders of its shared pointer see the new
    // contents.
    m_visibleObjects->clear();
    if (!m_contentsObjects)
        return;
    for (const XpSharedPtr<BbUIObject>& object : m_contentsObjects->children()) {
        if (object && object->isDisplayed() && object->getBounds().Intersects(rect))
            m_visibleObjects->add(object);
    }
}

// Takes no lock, so the caller must hold m_lock. Reading is paused while the keeper's size
// changes, and an unchanged size returns early to avoid that interruption.
void BbUIStyle::applyTileSize()
{
    if (!m_arranger)
        return;
    BbCore* core = BbApplication::getInstanceCore();
    if (!core || !core->getPixmapKeeper())
        return;
    XpSize size = m_arranger->getTileSize();
    // If either side is too small, both are replaced: 300 x 120 becomes 160 x 160.
    if (size.x < kSmallestReadTile || size.y < kSmallestReadTile)
        size = XpSize(kSmallestReadTile, kSmallestReadTile);
    const XpSharedPtr<BbPixmapKeeper> keeper = core->getPixmapKeeper();
    if (keeper->getTileSize() == size)
        return;
    pauseReading();
    keeper->setTileSize(size);
    resumeReading();
}

void BbUIStyle::pauseReading()
{
    if (BbCore* core = BbApplication::getInstanceCore())
        if (BbCommandScheduler* scheduler = core->getScheduler())
            scheduler->pause(false);
}

void BbUIStyle::resumeReading()
{
    if (BbCore* core = BbApplication::getInstanceCore())
        if (BbCommandScheduler* scheduler = core->getScheduler())
            scheduler->resume();
}

// Sorts the visible tiles into version previews, thumbnails and large images, each with a list 0
// for tiles inside the viewport and a list 1 for the rest. All requests of list 0 are issued
// before those of list 1.
void BbUIStyle::requestVisiblePixmaps()
{
    XpSingleLock guard(&m_lock);
    if (!m_visibleObjects || m_visibleObjects->getChildCount() == 0 || !m_arranger)
        return;
    applyTileSize();
    const XpRect& view = m_arranger->getViewRect();
    const XpRect viewport(0, 0, view.Width(), view.Height());
    const XpSize tile = m_arranger->getTileSize();

    std::vector<VersionRequest> versions[2];
    BbContentsVector thumbnails[2];
    BbContentsVector larges[2];
    for (const XpSharedPtr<BbUIObject>& object : m_visibleObjects->children()) {
        const auto* shown = dynamic_cast<const BbUIObjectContents*>(object.get());
        if (!shown || !shown->getContents())
            continue;
        const XpSharedPtr<BbContents>& contents = shown->getContents();
        const int32_t list = shown->getBounds().Intersects(viewport) ? 0 : 1;
        if (contents->getVersionPreviews()) {
            const int32_t version = shown->getVersionIndex();
            // The item tile stands for all versions, so each readable one is requested. With three
            // versions, version 1 current and the tile in the viewport, version 1 goes to list 0
            // and versions 0 and 2 to list 1.
            if (version == -1) {
                const int32_t current = contents->getCurrentVersion();
                for (int32_t j = 0; j < contents->getVersionCount(); ++j) {
                    if (readable(contents->getVersionState(j)))
                        versions[(list == 0 && j == current) ? 0 : 1].push_back({contents, j});
                }
            } else if (readable(contents->getVersionState(version))) {
                versions[list].push_back({contents, version});
            }
        } else if (contents->getThumbnail(-1)) {
            if ((tile.x > kSmallestReadTile || tile.y > kSmallestReadTile) && readable(contents->getVersionState(-1)) &&
                !largeImageDone(*contents, tile))
                larges[list].push_back(contents);
        } else if (readable(contents->getVersionState(0))) {
            thumbnails[list].push_back(contents);
        }
    }

    BbDatabaseAccessor* accessor = currentAccessor();
    if (!accessor)
        return;
    const bool sized = tile.x != 0 && tile.y != 0;
    for (int32_t list = 0; list < 2; ++list) {
        for (const VersionRequest& request : versions[list])
            accessor->requestImage(request.contents, kReadVersionThumbnail, false, false, request.version);
        if (list == 0) {
            for (const XpSharedPtr<BbContents>& contents : thumbnails[0])
                accessor->requestImage(contents, kReadThumbnail, false, false, 0);
        } else {
            // Thumbnails outside the viewport are requested from last to first, unlike those
            // inside it.
            for (auto it = thumbnails[1].rbegin(); it != thumbnails[1].rend(); ++it)
                accessor->requestImage(*it, kReadThumbnail, false, false, 0);
        }
        if (sized) {
            for (const XpSharedPtr<BbContents>& contents : larges[list])
                accessor->requestImage(contents, kReadLargeImage, false, false, 0);
        }
    }
}

// Reads integers separated by slashes and appends them to out: "12/-3//7" gives 12, -3, 0 and 7,
// while a slash at the very end adds nothing. As out isn't cleared, entries it already had also
// make the result true.
bool BbUIStyle::parseStateString(const XpString& text, std::vector<int32_t>& out)
{
    int32_t start = 0;
    const int32_t length = text.GetLength();
    while (start < length) {
        int32_t end = text.FindChar(u'/', start);
        if (end < 0)
            end = length;
        // As _wtoi: leading blanks, a sign, decimal digits; 0 without them.
        const XpString part = text.Mid(start, end - start);
        int32_t i = 0;
        while (i < part.GetLength() && (part[i] == u' ' || part[i] == u'\t'))
            ++i;
        bool negative = false;
        if (i < part.GetLength() && (part[i] == u'-' || part[i] == u'+'))
            negative = part[i++] == u'-';
        int64_t value = 0;
        // Stops as soon as the value passes INT32_MAX, so the 64-bit value can't overflow however
        // many digits follow. "3000000000" is then limited to 2147483647, and with a minus sign to
        // -2147483647.
        while (i < part.GetLength() && part[i] >= u'0' && part[i] <= u'9' && value <= INT32_MAX)
            value = value * 10 + (part[i++] - u'0');
        value = std::min<int64_t>(value, INT32_MAX);
        out.push_back(static_cast<int32_t>(negative ? -value : value));
        start = end + 1;
    }
    return !out.empty();
}

} // namespace browser
