/*
 * Turns mouse input, menu choices and view notifications of the browser window into calls on the
 * BrowserViewManager and on one process-wide host. The host pointer is fetched anew in each
 * handler, which goes on without it when it is null. A right click goes through the view, then has
 * the host refresh the selection state, and only then builds a menu whose items are enabled from
 * that state. A drag starts when the view reports it, is checked with the host on later moves and
 * ends in a drop on release. Notifications are matched against what the view holds now.
 */
#include "pellora/browser/PlBrowserView.h"

#include <atomic>

#include <QMenu>

#include "browser/BbUIObject.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "browser/XfApplication.h"
#include "browser/XfNotification.h"
#include "browser/XfObject.h"
#include "framework/BfNotification.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "pellora/common/LfConfiguration.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfMenu.h"
#include "uikit/LfMessage.h"

using namespace browser;

namespace pellora {

namespace {

// The one host, not owned here. It is swapped with release ordering and loaded with acquire, so a
// thread that sees the pointer also sees what was written to the host before it was set.
std::atomic<PlBrowserViewHost*> g_host{nullptr};

// A command of the window, while the window lives.
template <void (PlBrowserView::*Member)()>
LfVoidDelegate<PlBrowserView, Member> command(PlBrowserView* view)
{
    return LfVoidDelegate<PlBrowserView, Member>(view);
}

// Calls a host operation when the menu item is chosen.
class HostLink final : public LfLink<void> {
public:
    // Keeps only the member pointer, not a host: invoke looks the host up when the item is chosen,
    // so a menu built under one host acts on whichever is set by then.
    explicit HostLink(void (PlBrowserViewHost::*member)()) : m_member(member) {}
    bool invoke() override
    {
        if (PlBrowserViewHost* host = getPlBrowserViewHost())
            (host->*m_member)();
        // The result is true with or without a host; without one the choice simply has no effect.
        return true;
    }
    // The late lookup leaves no target that could die before the link.
    bool isAlive() const override { return true; }
    // The clone is a new heap object that the caller has to take over.
    LfLink<void>* clone() const override { return new HostLink(*this); }

private:
    void (PlBrowserViewHost::*m_member)();
};

XpString menuText(const char16_t* key)
{
    return getBrowserString(key);
}

} // namespace

// Copies the configuration's flags as they stand, which is why showContextMenu calls
// updateSelectionState before it reads them. Without a configuration the state stays as
// PlSelectionState initialises it.
PlSelectionState PlBrowserViewHost::selectionState() const
{
    PlSelectionState state;
    if (m_configuration) {
        state.hasSelection = m_configuration->hasSelection().get();
        state.allRaw = m_configuration->selectionAllRaw().get();
        state.allHaveVersions = m_configuration->selectionAllHaveVersions().get();
        state.anyRaw = m_configuration->selectionAnyRaw().get();
        state.rotatable = m_configuration->selectionRotatable().get();
    }
    return state;
}

// False without a configuration, so the context menu then takes the thumbnail branch.
bool PlBrowserViewHost::isPreviewLayout() const
{
    return m_configuration && m_configuration->layoutMode().get();
}

// False without a configuration, which showContextMenu reads as versions hidden, leaving the file
// commands to depend on the selection alone.
bool PlBrowserViewHost::isShowVersion() const
{
    return m_configuration && m_configuration->showVersion().get();
}

int32_t PlBrowserViewHost::findMode() const
{
    // The -1 lies outside both ranges tested in appendRatingAndFindMenus, so without a
    // configuration the find-all item is the one that gets the tick.
    return m_configuration ? m_configuration->findMode().get() : -1;
}

// Returns the host that was set before, so a caller can put it back later. Null is a valid
// argument and leaves the window without a host.
PlBrowserViewHost* setPlBrowserViewHost(PlBrowserViewHost* host)
{
    return g_host.exchange(host, std::memory_order_acq_rel);
}

PlBrowserViewHost* getPlBrowserViewHost()
{
    return g_host.load(std::memory_order_acquire);
}

// The manager may be null: the commands test it before use, and showContextMenu then declines to
// fill a menu.
PlBrowserView::PlBrowserView(const XpSharedPtr<BbUIView>& view, BrowserViewManager* manager)
    : PlBaseView(view), m_manager(manager)
{
}

PlBrowserView::~PlBrowserView() = default;

// Runs the link later through the window's task target, not inside the caller. The lambda holds a
// shared reference, so the link stays alive until the task has run or been dropped. An empty link
// is refused with false.
bool PlBrowserView::postCommand(const XpSharedPtr<LfLink<void>>& link)
{
    if (!link)
        return false;
    // A closed window's target drops what is still queued.
    return taskTarget().post(0, [link] { link->invoke(); });
}

// --- Commands ----------------------------------------------------------------------------

void PlBrowserView::OnFileOpenTessaro()
{
    if (m_manager)
        m_manager->openSelection(kPlOpenConverter);
}

void PlBrowserView::OnFileOpenTethra()
{
    if (m_manager)
        m_manager->openSelection(kPlOpenTethra);
}

void PlBrowserView::OnFileCopy()
{
    if (m_manager)
        m_manager->copySelectionToFolder();
}

void PlBrowserView::OnChangeCurrentVersion()
{
    if (m_manager)
        m_manager->makeSelectedVersionCurrent();
}

// Mind the names: this command serves the remove-from-workspace item, while OnFileRemove serves
// the delete-files item. The flag handed to removeSelection is all that tells the two apart, so
// swapping their bindings in showContextMenu would swap what the user's choice does.
void PlBrowserView::OnFileDelete()
{
    if (m_manager)
        m_manager->removeSelection(false);
}

void PlBrowserView::OnFileRemove()
{
    if (m_manager)
        m_manager->removeSelection(true);
}

// The rating is a template argument because a menu command is a member function without
// parameters, so each value needs a member of its own.
template <int Rating>
void PlBrowserView::OnSetRating()
{
    if (m_manager)
        m_manager->setRatingOfSelection(Rating);
}

// These are the six values that appendRatingAndFindMenus binds. The template's body lives in this
// file, so code elsewhere can link only to values instantiated here.
template void PlBrowserView::OnSetRating<-3>();
template void PlBrowserView::OnSetRating<0>();
template void PlBrowserView::OnSetRating<1>();
template void PlBrowserView::OnSetRating<2>();
template void PlBrowserView::OnSetRating<3>();
template void PlBrowserView::OnSetRating<4>();

// --- Context menu ---------------------------------------------------------------------------

bool PlBrowserView::showContextMenu(LfPopupMenu& menu)
{
    PlBrowserViewHost* host = getPlBrowserViewHost();
    if (!m_manager || !host)
        return false;
    // Has to come before selectionState below, which only reads what the configuration holds at
    // that moment.
    host->updateSelectionState();
    // In the preview layout the host fills the whole menu, and its answer decides whether the menu
    // opens.
    if (host->isPreviewLayout())
        return host->fillPreviewPaneMenu(menu);

    const PlSelectionState state = host->selectionState();
    const bool versionsHidden = !host->isShowVersion();
    // With raw files selected and versions shown, the converter, copy and delete items are off,
    // yet batch development stays on because it asks only for a selection that is all raw.
    const bool fileCommands = state.hasSelection && versionsHidden;
    // Held while the menu is filled, since the delegates below are built from the bare pointer.
    const XpSharedPtr<BrowserViewManager> manager = m_manager->sharedThis<BrowserViewManager>();
    // setCommand only ever enables: the state is set as well.
    auto bind = [&menu](uint32_t id, const LfLink<void>& link, bool enable) {
        menu.setCommand(id, link, enable);
        menu.enableItem(id, enable);
    };

    menu.appendItem(kPlMenuOpenConverter, menuText(u"ThumbnailContextMenu/OpenTessaro_Win"));
    bind(kPlMenuOpenConverter, command<&PlBrowserView::OnFileOpenTessaro>(this), fileCommands);
    menu.appendSeparator();
    menu.appendItem(kPlMenuBatchDevelopment, menuText(u"ThumbnailContextMenu/BatchDevelopment_Win"));
    bind(kPlMenuBatchDevelopment, HostLink(&PlBrowserViewHost::batchDevelopment),
                    state.hasSelection && state.allRaw);
    menu.appendItem(kPlMenuAddSettings, menuText(u"ThumbnailContextMenu/BatchAddDevelopment_Win"));
    // Unlike batch development, a mixed selection with a single raw file is enough here, as long
    // as everything selected has versions and versions are hidden.
    bind(kPlMenuAddSettings,
                    LfVoidDelegate<BrowserViewManager, &BrowserViewManager::contentsAddDevelopmentSettings>(manager.get()),
                    fileCommands && state.allHaveVersions && state.anyRaw);
    menu.appendItem(kPlMenuRotateRight, menuText(u"ThumbnailContextMenu/RotateR_Win"));
    bind(kPlMenuRotateRight, HostLink(&PlBrowserViewHost::rotateRight), fileCommands && state.rotatable);
    menu.appendItem(kPlMenuRotateLeft, menuText(u"ThumbnailContextMenu/RotateL_Win"));
    bind(kPlMenuRotateLeft, HostLink(&PlBrowserViewHost::rotateLeft), fileCommands && state.rotatable);
    menu.appendSeparator();
    menu.appendItem(kPlMenuCopyToFolder, menuText(u"ThumbnailContextMenu/CopyFolder_Win"));
    bind(kPlMenuCopyToFolder, command<&PlBrowserView::OnFileCopy>(this), fileCommands);
    menu.appendItem(kPlMenuRemoveFromWorkspace, menuText(u"ThumbnailContextMenu/WSPDelete_Win"));
    bind(kPlMenuRemoveFromWorkspace, command<&PlBrowserView::OnFileDelete>(this), fileCommands);
    menu.appendItem(kPlMenuDeleteFiles, menuText(u"ThumbnailContextMenu/FileDelete_Win"));
    bind(kPlMenuDeleteFiles, command<&PlBrowserView::OnFileRemove>(this), fileCommands);
    menu.appendSeparator();
    menu.appendItem(kPlMenuVersionStack, menuText(u"ThumbnailContextMenu/VersionStack_Win"));
    bind(kPlMenuVersionStack,
                    LfVoidDelegate<BrowserViewManager, &BrowserViewManager::toggleShowVersion>(manager.get()), true);
    // The tick shows the present state and choosing the item flips it. It is the same for any
    // selection, so the item is enabled without conditions.
    menu.checkItem(kPlMenuVersionStack, !versionsHidden);
    menu.appendSeparator();

    // The ids are given by position, so their order has to match the fields of
    // PlRatingFindMenuIds. Rating needs a selection, while the find items stay enabled without
    // one.
    appendRatingAndFindMenus(menu,
                             {kPlMenuRating, kPlMenuRatingNone, kPlMenuFind, kPlMenuFindAll, kPlMenuFind0,
                              kPlMenuFind1Up},
                             u"ThumbnailContextMenu/Rating_Win", this, state.hasSelection, manager.get(), true,
                             host->findMode());
    return true;
}

// Adds two sub-menus whose items take consecutive ids counted from the bases in ids: six from
// ratingNone, six from find0 and four from find1Up. The caller has to keep these runs free of
// other commands, or a binding would land on a foreign item. The rate and find flags enable or
// disable the items of their sub-menu together.
void PlBrowserView::appendRatingAndFindMenus(LfMutableMenu& menu, const PlRatingFindMenuIds& ids,
                                             const char16_t* ratingKey, PlBrowserView* view, bool rate,
                                             BrowserViewManager* manager, bool find, int32_t findMode)
{
    // setCommand only ever enables: the state is set as well.
    auto bind = [&menu](uint32_t id, const LfLink<void>& link, bool enable) {
        menu.setCommand(id, link, enable);
        menu.enableItem(id, enable);
    };

    // The sub-menus belong to the menu they hang under; their items are
    // bound once they hang there.
    LfMutableMenu rating(new QMenu(menu.menu()));
    rating.appendItem(ids.ratingNone, menuText(u"Strings/Rating/Non_Win"));
    for (uint32_t i = 0; i < 5; ++i) {
        XpString key;
        // Texts count from 1 and the ratings sent count from 0: i = 0 takes the id ratingNone + 1
        // and the text Strings/Rating/1_Win, and is bound below to OnSetRating<0>.
        key.Format(u"Strings/Rating/%d_Win", static_cast<int>(i + 1));
        rating.appendItem(ids.ratingNone + 1 + i, menuText(key.GetString()));
    }
    menu.appendItem(ids.rating, menuText(ratingKey));
    // The sub-menu is attached by id, so the entry carrying that id has to be appended first.
    menu.setSubMenuById(ids.rating, rating);
    // The item for no rating sends -3, a value apart from the 0 to 4 of the five items after it.
    bind(ids.ratingNone, command<&PlBrowserView::OnSetRating<-3>>(view), rate);
    bind(ids.ratingNone + 1, command<&PlBrowserView::OnSetRating<0>>(view), rate);
    bind(ids.ratingNone + 2, command<&PlBrowserView::OnSetRating<1>>(view), rate);
    bind(ids.ratingNone + 3, command<&PlBrowserView::OnSetRating<2>>(view), rate);
    bind(ids.ratingNone + 4, command<&PlBrowserView::OnSetRating<3>>(view), rate);
    bind(ids.ratingNone + 5, command<&PlBrowserView::OnSetRating<4>>(view), rate);

    LfMutableMenu finds(new QMenu(menu.menu()));
    finds.appendItem(ids.findAll, menuText(u"Strings/Find/All_Win"));
    for (uint32_t i = 0; i < 4; ++i) {
        XpString key;
        // For i = 1 the text is Strings/Find/Rating2_5_Win and the id find1Up + 1, which is bound
        // to setFilterRating2_5 below. Key, id and binding have to move together.
        key.Format(u"Strings/Find/Rating%d_5_Win", static_cast<int>(i + 1));
        finds.appendItem(ids.find1Up + i, menuText(key.GetString()));
    }
    for (uint32_t i = 0; i < 6; ++i) {
        XpString key;
        // The number is i itself here, not i + 1, because the run starts with the item for rating
        // 0.
        key.Format(u"Strings/Find/Rating%d_Win", static_cast<int>(i));
        finds.appendItem(ids.find0 + i, menuText(key.GetString()));
    }
    menu.appendItem(ids.find, menuText(u"PreviewContextMenu/Find_Win"));
    menu.setSubMenuById(ids.find, finds);
    BrowserViewManager* m = manager;
    bind(ids.findAll, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterNon>(m), find);
    bind(ids.find1Up + 0, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating1_5>(m), find);
    bind(ids.find1Up + 1, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating2_5>(m), find);
    bind(ids.find1Up + 2, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating3_5>(m), find);
    bind(ids.find1Up + 3, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating4_5>(m), find);
    bind(ids.find0 + 0, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating0>(m), find);
    bind(ids.find0 + 1, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating1>(m), find);
    bind(ids.find0 + 2, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating2>(m), find);
    bind(ids.find0 + 3, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating3>(m), find);
    bind(ids.find0 + 4, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating4>(m), find);
    bind(ids.find0 + 5, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating5>(m), find);
    // Picks the one item to tick. Modes 0 to 5 count from find0 and modes 6 to 9 from find1Up, so
    // 7 gives find1Up + 1; -1 and other values leave the tick on find-all.
    uint32_t checked = ids.findAll;
    if (findMode >= 0 && findMode <= 5)
        checked = ids.find0 + static_cast<uint32_t>(findMode);
    else if (findMode >= 6 && findMode <= 9)
        checked = ids.find1Up + static_cast<uint32_t>(findMode - 6);
    menu.checkItem(checked, true);
}

// --- Painting and input -------------------------------------------------------------------------

void PlBrowserView::paint(LfPainter* painter)
{
    // The base paints first so that the rubber band ends up on top.
    PlBaseView::paint(painter);
    // The frame is drawn through LfControlPainter; with another kind of painter the band is left
    // out.
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own || !view() || !view()->hasRubberBandRect())
        return;
    XpRect band = view()->getRubberBand().getRect();
    const XpPoint at = scrollPosition();
    // The band is kept in scrolled coordinates: with the view scrolled by 300, a left edge at 500
    // is drawn at 200.
    band.Offset(-at.x, -at.y);
    own->frameRect(band, kPlRubberBandColor);
}

// Collects the selected keys afresh on each call, so a drag reports what is selected at that
// moment. The key list is not null here but can be empty, which onLeftUp tests before it drops.
PlDropInfo PlBrowserView::dropInfo(const LfMouseMessage& message) const
{
    PlDropInfo info;
    info.screenPoint = clientToScreen(XpPoint(message.x, message.y));
    auto keys = std::make_shared<std::vector<PreviewKey>>();
    if (m_manager)
        m_manager->getSelectedPreviewKeys(*keys);
    info.keys = keys;
    return info;
}

void PlBrowserView::onMouseMove(LfMouseMessage& message)
{
    if (!view())
        return;
    // Moves go to the view until a drag begins and to the host from then on, so the view's own
    // move handling rests during a drag.
    if (!m_dragging) {
        const BbUIInputResult result = view()->moveTo(inputFlags(message.modifiers, message.heldButtons), viewPoint(message));
        // Code 4 starts the drag. The move that brings it is not checked with the host; the next
        // one is.
        if (result.code == 4)
            m_dragging = true;
    } else if (PlBrowserViewHost* host = getPlBrowserViewHost()) {
        PlDropInfo info = dropInfo(message);
        host->dropCheck(info);
        if (info.stop) {
            // A listener took the drag over (a drag out of the window).
            m_dragging = false;
            // With no button counted as held, the test below does not auto-scroll for a drag that
            // has been handed over.
            setPressedButtons(0);
        }
    }
    if (pressedButtons() == LF_BUTTON_LEFT)
        autoScroll(XpPoint(message.x, message.y));
}

void PlBrowserView::onLeftUp(LfMouseMessage& message)
{
    if (m_dragging) {
        // Cleared before the host is called, so a drop that leads back into this window finds no
        // drag under way.
        m_dragging = false;
        PlDropInfo info = dropInfo(message);
        if (info.keys && !info.keys->empty())
            if (PlBrowserViewHost* host = getPlBrowserViewHost())
                host->drop(info);
    }
    // The base gets the release whether or not it ended a drag.
    PlBaseView::onLeftUp(message);
}

void PlBrowserView::onRightDown(LfMouseMessage& message)
{
    if (!view())
        return;
    // The click reaches the view first, so the menu is built from the selection as the click left
    // it.
    const BbUIInputResult result = view()->rightClickAt(inputFlags(message.modifiers, message.heldButtons), viewPoint(message));
    activate();
    // Only code 2 on an object that is not a group header leads to a menu; the window has been
    // activated by then in either case.
    if (result.code != 2 || !result.object || dynamic_cast<BbUIObjectGroup*>(result.object.get()))
        return;
    LfPopupMenu menu;
    if (!showContextMenu(menu))
        return;
    // The menu takes over the mouse from here, so no button may still count as held in this
    // window.
    setPressedButtons(0);
    menu.track(XpPoint(message.x, message.y), sharedThis<LfControl>());
}

bool PlBrowserView::placeOfScrollRequest(const XpSharedPtr<BfNotification>& notification, XpPoint* place) const
{
    // The request's place was reckoned in the arrangement of its time and
    // reaches the window later, when the strip may have moved to another
    // side or the grid come: one whose tile the view no longer holds is
    // dropped, and the place that shows a tile it holds is reckoned anew.
    const XpSharedPtr<BbUIObject> tile = notifiedObject(notification);
    const auto* point = dynamic_cast<const XfData<XpPoint>*>(notification->getData().get());
    if (!tile || !point || !view())
        return false;
    const XfNotification* posted = XfNotification::of(notification);
    const XpSharedPtr<XfPointer> source = posted ? posted->getSource() : XpSharedPtr<XfPointer>();
    // notifiedObject has taken and released the lock for itself by now, and the shared pointer
    // keeps the tile alive in between. This lock covers the style and its reckoning.
    view()->lock();
    // Stays true unless placeToShow turns the request down, so with another kind of style the
    // posted place is used as it came.
    bool follow = true;
    *place = point->value();
    // A place the view asked for on its own account (not a tile's) is
    // taken as it is.
    if (!source || source->get() != view().get())
        if (auto* style = dynamic_cast<PlUIStyleContents*>(view()->getStyle()))
            follow = style->placeToShow(*tile, place);
    view()->unlock();
    return follow;
}

// Finds the object a notification speaks of, or null when there is no view, no source or no match.
// It takes the view's lock itself.
XpSharedPtr<BbUIObject> PlBrowserView::notifiedObject(const XpSharedPtr<BfNotification>& notification) const
{
    if (!view())
        return XpSharedPtr<BbUIObject>();
    const XfNotification* posted = XfNotification::of(notification);
    const XpSharedPtr<XfPointer> source = posted ? posted->getSource() : XpSharedPtr<XfPointer>();
    const void* named = source ? source->get() : nullptr;
    // The pointer came from another thread: it is only compared with what
    // the view holds now, never followed, so an object gone meanwhile
    // names nothing.
    view()->lock();
    XpSharedPtr<BbUIObject> object;
    if (BbUIStyle* style = view()->getStyle()) {
        if (named && named != view().get()) {
            const auto* candidate = static_cast<const BbUIObject*>(named);
            // Selectable objects are searched first, and action objects only when that finds
            // nothing.
            object = BbUIStyle::findSharedObject(style->getSelectableObjects(), candidate);
            if (!object)
                object = BbUIStyle::findSharedObject(style->getActionObjects(), candidate);
        } else if (named == view().get()) {
            // The view speaks for its selection: the tile the user acted on.
            object = style->getFocusObject();
        }
    }
    view()->unlock();
    return object;
}

// Unlisted codes are ignored, and so are scroll and select requests whose data is missing or of
// another type.
void PlBrowserView::onViewNotification(int32_t code, const XpSharedPtr<BfNotification>& notification)
{
    PlBrowserViewHost* host = getPlBrowserViewHost();
    switch (code) {
    case bbViewCodeSelectionChanged:
        if (host)
            host->selectionChanged(notifiedObject(notification));
        break;
    case bbViewCodePicked:
        // A picked tile needs nothing here: the selection change that comes
        // with it brings the selection state up to date.
        break;
    case 5:   // the browser listed new records
        if (host)
            host->contentsListed(notifiedObject(notification));
        break;
    case bbViewCodeScrollTo:
        if (XpPoint place; placeOfScrollRequest(notification, &place))
            showPlace(place);
        break;
    case bbViewCodeSelectById:
        // The id travels as a long and is narrowed to the int32_t that selectById is given here.
        if (const auto* id = dynamic_cast<const XfData<long>*>(notification->getData().get()))
            if (view())
                view()->selectById(static_cast<int32_t>(id->value()), true, false);
        break;
    default:
        break;
    }
}

} // namespace pellora
