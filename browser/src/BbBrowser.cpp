/*
 * Keeps one main view in step with a database view and links the core's notifications to the
 * browser's bus. setDatabaseView and reload rebuild the view's record list; after that the core's
 * notifications add, update or remove records, and many of them end in a post with this browser as
 * subject. The bus overload of notify receives such posts and forwards the accepted codes to the
 * window. m_known, guarded by m_lock, maps a location to the record listed for it and keeps a
 * location from being listed twice.
 */
#include "browser/BbBrowser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "browser/BbApplication.h"
#include "browser/BbCommand.h"
#include "browser/BbCore.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"

namespace browser {

namespace {

// The codes this browser posts about itself.
constexpr int32_t kCodeEnumerationBegun = 4;
constexpr int32_t kCodeContentsAdded = 5;
constexpr int32_t kCodeContentsRemoved = 6;

// A removal notification's code for "every record is gone".
constexpr int32_t kRemovedAll = 1;

} // namespace

BbBrowser::BbBrowser() : XfView(getXfNotificationManager())
{
    m_core = BbApplication::getInstanceCore();
    // Without an application or a core the browser still works on its views, but is told of no
    // contents changes.
    if (m_core)
        m_core->addObserver(this);
}

BbBrowser::~BbBrowser()
{
    // Both sources of calls are cut here, while the members that the two notify overloads use
    // still exist.
    detachFromCore();
    detach();
}

void BbBrowser::detachFromCore()
{
    BbCore* core = nullptr;
    {
        XpSingleLock guard(&m_lock);
        // Swapping under the lock gives the core to one caller only, so a repeated call finds null
        // and removes nothing. The removal itself runs after m_lock is released.
        std::swap(core, m_core);
    }
    // Only while the core this browser registered with still lives.
    if (core && core == BbApplication::getInstanceCore())
        core->removeObserver(this);
}

XpResult BbBrowser::setDatabaseView(const XpSharedPtr<BbDatabaseView>& databaseView)
{
    XpSingleLock guard(&m_lock);
    m_databaseView = databaseView;
    reloadLocked();
    return 0;
}

XpSharedPtr<BbDatabaseView> BbBrowser::getDatabaseView() const
{
    XpSingleLock guard(&m_lock);
    return m_databaseView;
}

void BbBrowser::reload()
{
    XpSingleLock guard(&m_lock);
    reloadLocked();
}

// The caller holds m_lock. m_known is rebuilt from nothing, so records that left the database view
// are forgotten; without a database view the main view gets an empty list.
void BbBrowser::reloadLocked()
{
    m_known.clear();
    XpSharedPtr<BbContentsVector> records(new BbContentsVector());
    if (m_databaseView) {
        m_databaseView->lock();
        // The count only sizes the buffer, and the iterator decides what is listed. A negative
        // count is raised to 0, since as a size_t it would ask for a huge reservation.
        records->reserve(size_t(std::max<int32_t>(0, m_databaseView->count())));
        const XpSharedPtr<BbDatabaseViewIterator> it = m_databaseView->createIterator();
        // A null iterator leaves the list empty, and a null record ends the walk even if hasNext
        // would still answer true.
        while (it && it->hasNext()) {
            XpSharedPtr<BbContents> record = it->next();
            if (!record)
                break;
            // A record reached twice is shown once.
            if (m_known.emplace(record->getLocation(), record.get()).second)
                records->push_back(std::move(record));
        }
        m_databaseView->unlock();
    }
    if (!m_mainView)
        return;
    m_mainView->lock();
    m_mainView->setContentsList(records);
    // The fresh list is put in the order the style already holds, so a reload keeps the chosen
    // sorting.
    if (BbUIStyle* style = m_mainView->getStyle()) {
        const BbSortKey key = style->getSortKey();
        m_mainView->setSortKey(key.id, key.ascending != 0);
    }
    m_mainView->unlock();
}

void BbBrowser::setView(const XpSharedPtr<BbUIView>& view)
{
    XpSingleLock guard(&m_lock);
    {
        // m_mainView is written under both locks, so a reader may hold either one. getView takes
        // only m_mainViewLock and therefore does not wait for a reload that holds m_lock.
        const std::lock_guard<std::mutex> viewGuard(m_mainViewLock);
        m_mainView = view;
    }
    if (view)
        view->setBrowser(sharedThis<BbBrowser>());
}

XpSharedPtr<BbUIView> BbBrowser::getView() const
{
    const std::lock_guard<std::mutex> viewGuard(m_mainViewLock);
    return m_mainView;
}

void BbBrowser::setActiveView(const XpSharedPtr<BbUIView>& view)
{
    XpSharedPtr<BbUIView> main;
    {
        XpSingleLock guard(&m_lock);
        main = m_mainView;
        // Only the main view can be active. With A as main view, passing B or null empties
        // m_activeView and calls setActive(false) on A.
        m_activeView = (view && view == main) ? view : XpSharedPtr<BbUIView>();
    }
    if (main)
        main->setActive(view == main);
}

XpSharedPtr<BbUIView> BbBrowser::getActiveView() const
{
    XpSingleLock guard(&m_lock);
    return m_activeView;
}

void BbBrowser::focusObject(const XpSharedPtr<BbUIObject>& tile, bool selected, bool scroll)
{
    if (const XpSharedPtr<BbUIView> view = getView())
        view->setObjectSelected(tile, selected, scroll);
}

void BbBrowser::getSelectedContents(BbContentsVector& out) const
{
    const XpSharedPtr<BbUIView> view = getView();
    BbUIObjectVector selected;
    if (!view || !view->getSelectedObjects(selected))
        return;
    // Several selected tiles may show one record; the set lets it out once, at the place of its
    // first tile. What the caller already had in the vector is kept and not compared.
    std::unordered_set<const BbContents*> seen;
    for (const XpSharedPtr<BbUIObject>& object : selected) {
        const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
        if (tile && tile->getContents() && seen.insert(tile->getContents().get()).second)
            out.push_back(tile->getContents());
    }
}

namespace {

void appendTiles(const BbUIObjectVector& objects, std::vector<XpSharedPtr<BbUIObjectContents>>& out)
{
    // The cast gives null for objects that are not contents tiles, and those are left out.
    for (const XpSharedPtr<BbUIObject>& object : objects)
        if (XpSharedPtr<BbUIObjectContents> tile = xpDynamicPointerCast<BbUIObjectContents>(object))
            out.push_back(std::move(tile));
}

} // namespace

void BbBrowser::getSelectedTiles(std::vector<XpSharedPtr<BbUIObjectContents>>& out) const
{
    const XpSharedPtr<BbUIView> view = getView();
    BbUIObjectVector selected;
    if (view && view->getSelectedObjects(selected))
        appendTiles(selected, out);
}

void BbBrowser::getTiles(std::vector<XpSharedPtr<BbUIObjectContents>>& out, bool all) const
{
    const XpSharedPtr<BbUIView> view = getView();
    BbUIObjectVector objects;
    if (view && view->getObjects(objects, all))
        appendTiles(objects, out);
}

void BbBrowser::restoreSelection(const BbViewData& bag)
{
    const auto found = bag.find(XpString::FromUtf8("selectedId"));
    if (found == bag.end() || found->second.IsEmpty())
        return;
    const std::string text = found->second.ToUtf8();
    char* end = nullptr;
    // The end pointer shows how much was read: "42" stops at the terminator and is taken, "42x"
    // stops at the x and is refused, and "abc" leaves it at the start and is refused too.
    const long id = std::strtol(text.c_str(), &end, 10);
    // Only a whole number that fits an id.
    if (end == text.c_str() || *end != '\0' || id < INT32_MIN || id > INT32_MAX)
        return;
    if (const XpSharedPtr<BbUIView> view = getView())
        view->selectById(int32_t(id), true, true);
}

void BbBrowser::setViewData(const BbViewData& data)
{
    std::lock_guard<std::mutex> guard(m_viewDataLock);
    if (&data != &m_viewData)
        m_viewData = data;
}

BbViewData BbBrowser::getViewData() const
{
    std::lock_guard<std::mutex> guard(m_viewDataLock);
    // Copied under the lock, so the caller's bag does not change when setViewData runs later.
    return m_viewData;
}

XpSharedPtr<XfObject> BbBrowser::getXfObject() const
{
    return xpStaticPointerCast<XfObject>(sharedThis<BbBrowser>());
}

void BbBrowser::postBrowserNotification(int32_t code)
{
    XpSharedPtr<XfObject> self = getXfObject();
    // An empty subject would make this news for every view, so nothing is posted without one.
    if (!self)
        return;
    postXfNotification(XpSharedPtr<BfNotification>(new XfNotificationInternal(
        self, XpSharedPtr<XfPointer>(new XfPointer(this)), code, XpSharedPtr<XfObject>(), false, true)));
}

void BbBrowser::notify(const BbContentsNotification& notification)
{
    switch (notification.getKind()) {
    case bbContentsChanged:
        contentsChanged(notification);
        break;
    case bbCommandResult:
        commandFinished(notification);
        break;
    case bbContentsKind3:
        commandNoticed(notification);
        break;
    case bbContentsRemoved:
        contentsRemoved(notification);
        break;
    default:
        break;
    }
}

void BbBrowser::contentsChanged(const BbContentsNotification& notification)
{
    // A notification with a non-zero code is dropped before its subkind is looked at.
    if (notification.getCode() != 0)
        return;
    const BbContentsKey key = notification.getKey();
    {
        // Only a location this browser shows.
        const XpSharedPtr<BbDatabaseView> databaseView = getDatabaseView();
        if (!databaseView || !databaseView->contains(key))
            return;
    }
    // Added children, a failed enumeration and nothing to enumerate post the same code 5, so a
    // receiver cannot tell them apart by the code. Subkind 3 posts nothing.
    switch (notification.getSubkind()) {
    case bbSubkindBegin:
        enumerationBegun(notification);
        postBrowserNotification(kCodeEnumerationBegun);
        break;
    case 3:
        contentsNoticed(notification);
        break;
    case bbSubkindChildren:
        contentsAdded(notification);
        postBrowserNotification(kCodeContentsAdded);
        break;
    case bbSubkindFailed:
        enumerationFailed(notification);
        postBrowserNotification(kCodeContentsAdded);
        break;
    case bbSubkindNothingToEnumerate:
        enumerationUnavailable(notification);
        postBrowserNotification(kCodeContentsAdded);
        break;
    default:
        break;
    }
}

void BbBrowser::contentsAdded(const BbContentsNotification& notification)
{
    XpSingleLock guard(&m_lock);
    if (!m_mainView)
        return;
    // The view's lock is taken inside m_lock, the same order as in reloadLocked; taking them the
    // other way round could deadlock.
    m_mainView->lock();
    // The records may come in the vector, singly or both ways. One that reload already listed, or
    // that comes twice, fails the emplace and does not reach the view again; for a known location
    // the first record stays.
    const auto add = [&](const XpSharedPtr<BbContents>& record) {
        if (record && m_known.emplace(record->getLocation(), record.get()).second)
            m_mainView->contentsAdded(record);
    };
    if (const XpSharedPtr<BbContentsVector> records = notification.getContentsVector())
        for (const XpSharedPtr<BbContents>& record : *records)
            add(record);
    add(notification.getContents());
    m_mainView->unlock();
}

void BbBrowser::commandFinished(const BbContentsNotification& notification)
{
    const XpSharedPtr<BbUIView> view = getView();
    if (!view)
        return;
    const int32_t code = notification.getCode();
    // A version thumbnail only marks the view as changed; the style is not asked to update
    // records.
    if (code == bbCommandReadVersionThumbnail) {
        view->setChanged(true);
        return;
    }
    const bool force = code == bbCommandFileUpdated;
    view->lock();
    BbUIStyle* style = view->getStyle();
    // A vector marks the view changed whatever the style answers for its records, while a single
    // record does so only when contentsUpdated answers true.
    if (const XpSharedPtr<BbContentsVector> records = notification.getContentsVector()) {
        if (style)
            for (const XpSharedPtr<BbContents>& record : *records)
                style->contentsUpdated(record, force);
        view->setChanged(true);
        view->unlock();
        return;
    }
    if (style && style->contentsUpdated(notification.getContents(), force))
        view->setChanged(true);
    // Released before the post, so the view's lock is not held while the bus is called.
    view->unlock();
    if (force)
        postBrowserNotification(kCodeContentsRemoved);
}

void BbBrowser::contentsRemoved(const BbContentsNotification& notification)
{
    {
        XpSingleLock guard(&m_lock);
        if (notification.getSubkind() != bbSubkindDone || !m_mainView)
            return;
        if (notification.getCode() == kRemovedAll) {
            // Map and view are emptied together: an entry left behind would make contentsAdded
            // refuse a record that later returns at that location.
            m_known.clear();
            m_mainView->setContentsList(XpSharedPtr<BbContentsVector>(new BbContentsVector()));
        } else {
            BbUIViewBatch batch;
            // One batch spans the whole loop, so a path that leaves the loop early must still
            // reach endBatch.
            m_mainView->beginBatch(batch, bbBatchSelection | bbBatchCount, true);
            if (const XpSharedPtr<BbContentsVector> records = notification.getContentsVector())
                for (const XpSharedPtr<BbContents>& record : *records) {
                    if (!record)
                        continue;
                    const auto known = m_known.find(record->getLocation());
                    // The location may by now belong to another record. If a reload listed B where
                    // A was, a late removal of A finds B, and the entry stays so that B is not
                    // added twice.
                    if (known != m_known.end() && known->second == record.get())
                        m_known.erase(known);
                    m_mainView->contentsRemoved(record);
                }
            m_mainView->endBatch(batch);
        }
    }
    // Reached for both kinds of removal, with m_lock already released; the early return above
    // skips the post.
    postBrowserNotification(kCodeContentsRemoved);
}

bool BbBrowser::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    const XpSharedPtr<XfObject> subject = xfSubjectOf(notification);
    // Stricter than the base view: news with an empty subject is refused too. The cast is needed
    // because the base object's address may differ from this.
    if (!subject || subject.get() != static_cast<const XfObject*>(this))
        return false;
    const int32_t code = notification->getCode();
    // Accepts 4, 5, 7, 9, 11, 13, 14, 15, 17 and 18. Of the codes posted above, 4 and 5 thus go to
    // this browser's window, while 6 is turned down here.
    if (code < 4 || code > 18 || code == 6 || code == 8 || code == 10 || code == 12 || code == 16)
        return false;
    forwardNotification(notification);
    // Marked handled whatever the window's handler did with it.
    notification->setHandled(true);
    return true;
}

} // namespace browser
