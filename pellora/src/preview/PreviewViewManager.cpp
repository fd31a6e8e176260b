/*
 * Owns the preview panes and coordinates what they share: order, active pane, zoom, fit and grid
 * values, scroll sync and remembered scroll positions. m_panes is in screen order and its first
 * getPaneCount entries are the ones shown; a pane's index stays with it when the order turns, so
 * position and index are different numbers. Panes call back through Host, while changes travel on
 * through m_panesContents and layoutSignal to the browser and the configuration. init has to come
 * before the bars are created, since it supplies browser, reader, commands and configuration;
 * browser and commands are held weakly and locked at each use.
 */
#include "pellora/preview/PreviewViewManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <QMenu>

#include "browser/XfApplication.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/browser/PlBrowserView.h"
#include "pellora/preview/PreviewInfoBar.h"
#include "pellora/preview/PreviewToolbar.h"
#include "pellora/preview/PreviewReader.h"
#include "pellora/preview/PreviewZoom.h"
#include "uikit/LfMenu.h"

namespace pellora {

namespace {

// The panes a pane count shows, from the first in screen order.
int32_t shownPaneCount(int32_t paneCount)
{
    // The count can come from a stored setting, so it is clamped before m_panes is indexed with
    // it: -1 gives 0, and a count above kPaneTotal gives kPaneTotal.
    return std::clamp(paneCount, 0, PreviewViewManager::kPaneTotal);
}

} // namespace

// The panes' way to the manager: cut off when the manager goes, so that a
// pane outliving it scrolls nothing and shows no menu.
class PreviewViewManager::Host final : public PreviewPaneHost {
public:
    explicit Host(PreviewViewManager* manager) : m_manager(manager) {}

    int32_t paneCount() const override { return m_manager->getPaneCount(); }
    void broadcastScroll(PreviewPane& source, const XpPoint& step, double zoom, bool invertSync) override
    {
        m_manager->broadcastScroll(step.x, step.y, zoom, invertSync, source);
    }
    // The asking pane is ignored: zoomStep works from the active pane and writes the values that
    // the panes share.
    bool stepZoom(PreviewPane&, bool larger) override { return m_manager->zoomStep(larger); }
    void commitDragAll() override { m_manager->commitDragAll(); }
    // A plain pointer, null as long as init has supplied no reader; the ownership stays with
    // m_reader.
    PreviewReader* previewReader() override { return m_manager->m_reader.get(); }
    void storeScrollPosition(const PreviewKey& key, const XpPoint& point) override
    {
        m_manager->storeScrollPosition(key, point);
    }
    bool lookupScrollPosition(const PreviewKey& key, XpPoint& point) override
    {
        return m_manager->lookupScrollPosition(key, point);
    }
    void paneContentsChanged() override { m_manager->paneContentsChanged(); }
    void activePaneInformationChanged(int32_t index) override { m_manager->activePaneInformationSignal.fire(index); }
    void fileMissing(const PreviewKey& key) override
    {
        // The file's tiles show it missing too.
        const XpSharedPtr<BrowserViewManager> browser = m_manager->m_browser.lock();
        PlApplication* application = PlApplication::getInstance();
        PlDatabaseAccessor* accessor = application ? application->getDatabaseAccessor() : nullptr;
        // If the browser, the application or the accessor is missing, contents is null and no
        // check is asked for.
        if (const XpSharedPtr<browser::BbContents> contents =
                browser && accessor ? accessor->findContents(key.getContentsKey()) : XpSharedPtr<browser::BbContents>())
            browser->checkFilesOnDisk({contents});
    }
    void selectInBrowser(PreviewPane& pane) override { m_manager->selectInBrowser(pane); }
    void rotatePanes(bool forward) override { m_manager->rotatePanes(forward); }
    void viewThumbnail() override
    {
        if (const XpSharedPtr<PreviewViewCommands> commands = m_manager->m_commands.lock())
            commands->OnViewThumbnail();
    }
    bool fillContextMenu(PreviewPane& pane, LfPopupMenu& menu) override
    {
        return m_manager->fillContextMenu(pane, menu);
    }

private:
    // Not owning: the manager holds the Host, and the panes get only weak pointers to it.
    PreviewViewManager* const m_manager;
};

PreviewViewManager::PreviewViewManager()
    : m_host(std::make_shared<Host>(this))
{
    // A requested ratio goes to validateZoomRatio, which decides what is stored.
    m_values.zoomRatio.requestLinks().add(
        LfDelegate<PreviewViewManager, double, &PreviewViewManager::validateZoomRatio>(this));
    m_paneCount.changeLinks().add(LfDelegate<PreviewViewManager, int32_t, &PreviewViewManager::paneCountChanged>(this));
    m_values.activePaneID.changeLinks().add(
        LfDelegate<PreviewViewManager, int32_t, &PreviewViewManager::activePaneChanged>(this));
    layoutSignal.add(LfVoidDelegate<PreviewViewManager, &PreviewViewManager::updateLayout>(this));
    // Indices start out equal to positions; rotatePanes later breaks that tie. The panes are bound
    // to the manager's own values here, so they work before init brings a configuration.
    for (int32_t index = 0; index < kPaneTotal; ++index) {
        m_panes.push_back(lfCreate<PreviewPane>(std::weak_ptr<PreviewPaneHost>(m_host), index));
        m_panes.back()->bindValues(m_values);
    }
}

PreviewViewManager::~PreviewViewManager()
{
    // Dropped before the members are destroyed, so a pane torn down along with m_panes already
    // finds no host to call.
    m_host.reset();
}

void PreviewViewManager::init(LfConfiguration* configuration, const XpSharedPtr<BrowserViewManager>& browser,
                              std::shared_ptr<PreviewReader> reader, const XpSharedPtr<PreviewViewCommands>& commands)
{
    m_browser = browser;
    m_commands = commands;
    m_reader = std::move(reader);
    m_configuration = configuration;
    // From here on, a change of the published contents refreshes the browser and the active pane's
    // flag through contentsPublished.
    m_panesContents.changeLinks().add(
        LfDelegate<PreviewViewManager, std::vector<PlPreviewEntry>, &PreviewViewManager::contentsPublished>(this));
    if (configuration) {
        m_scrollSync.bind(configuration->scrollFlag(), true);
        m_values.fit.bind(configuration->previewMode(), true);
        m_values.gridSpacing.bind(configuration->gridMode(), true);
        m_values.zoomRatio.bind(configuration->previewZoomRatio(), true);
        m_values.navigatorVisible.bind(configuration->paletteNavigation(), true);
        m_values.thumbnailSync.bind(configuration->previewThumbSync(), true);
        m_paneCount.bind(configuration->viewMode(), true);
        // A ratio the settings brought that the panes cannot show.
        const double zoom = m_values.zoomRatio.get();
        // A finite ratio is set once more so that it passes through validateZoomRatio; NaN and
        // infinity are replaced by 1.0 directly.
        if (std::isfinite(zoom))
            m_values.zoomRatio.set(zoom);
        else
            m_values.zoomRatio.assign(1.0);
    }
    // The constructor bound the panes before these values were tied to the settings, so they are
    // bound again.
    for (const XpSharedPtr<PreviewPane>& pane : m_panes)
        pane->bindValues(m_values);
    updateActivePaneHasPreview();
}

// --- Toolbar and information bar ------------------------------------------------------------

XpSharedPtr<PreviewToolbar> PreviewViewManager::createToolbar()
{
    PreviewToolbarModel model;
    // The configuration's values share their state with the manager's and
    // outlive every control; without a configuration, the manager's own.
    LfConfiguration* config = m_configuration;
    model.fit = config ? &config->previewMode() : &m_values.fit;
    model.zoomRatio = config ? &config->previewZoomRatio() : &m_values.zoomRatio;
    model.scrollSync = config ? &config->scrollFlag() : &m_scrollSync;
    model.viewMode = config ? &config->viewMode() : &m_paneCount;
    // Without a configuration these two pointers stay null, and the tool bar leaves its
    // arrangement buttons unbound.
    if (config) {
        model.thumbnailMode = &config->thumbnailMode();
        model.thumbnailCollapse = &config->thumbnailCollapse();
    }
    // Weak, so that the tool bar neither keeps the manager alive nor calls into one that is gone:
    // each command locks self first and does nothing if that fails.
    const XpWeakPtr<PreviewViewManager> self(sharedThis<PreviewViewManager>());
    auto command = [self](void (PreviewViewManager::*member)()) {
        return [self, member]() {
            if (const XpSharedPtr<PreviewViewManager> manager = self.lock())
                (manager.get()->*member)();
        };
    };
    model.zoomStepOut = command(&PreviewViewManager::zoomStepOut);
    model.zoomStepIn = command(&PreviewViewManager::zoomStepIn);
    model.setZoom1x = command(&PreviewViewManager::setZoom1x);
    return lfCreate<PreviewToolbar>(std::move(model));
}

XpSharedPtr<PreviewInfoBar> PreviewViewManager::createInfoBar()
{
    PreviewInfoBarModel model;
    const XpWeakPtr<PreviewViewManager> self(sharedThis<PreviewViewManager>());
    // Looked up at each call, so the bar follows the active pane as it changes. The result is
    // empty if the manager is gone, the pane is not shown or it holds no preview.
    model.activeContents = [self]() {
        const XpSharedPtr<PreviewViewManager> manager = self.lock();
        const XpSharedPtr<PreviewPane> pane = manager ? manager->activePane() : XpSharedPtr<PreviewPane>();
        const XpSharedPtr<Preview> preview = pane && manager->isShown(*pane) ? pane->getPreview() : XpSharedPtr<Preview>();
        return preview ? preview->getContents() : XpSharedPtr<browser::BbContents>();
    };
    const XpWeakPtr<BrowserViewManager> browserRef = m_browser;
    model.setRating = [browserRef](const XpSharedPtr<browser::BbContents>& contents, int32_t rating) {
        if (const XpSharedPtr<BrowserViewManager> browser = browserRef.lock())
            browser->setRatingForContents(browser::BbContentsVector{contents}, rating);
    };
    const XpSharedPtr<PreviewInfoBar> bar = lfCreate<PreviewInfoBar>(std::move(model));
    // The active pane's news arrive here on the user-interface thread
    // already (the panes post their records' signals).
    activePaneInformationSignal.addVoidLink(LfVoidDelegate<PreviewInfoBar, &PreviewInfoBar::updateText>(bar.get()));
    // The text also depends on which pane is active and on what the panes hold, so both of these
    // trigger the same update as the active pane's own news.
    m_values.activePaneID.changeLinks().addVoidLink(
        LfVoidDelegate<PreviewInfoBar, &PreviewInfoBar::updateText>(bar.get()));
    m_panesContents.changeLinks().addVoidLink(LfVoidDelegate<PreviewInfoBar, &PreviewInfoBar::updateText>(bar.get()));
    if (const XpSharedPtr<BrowserViewManager> browser = m_browser.lock())
        browser->contentsUpdatedLinks.add(
            LfDelegate<PreviewInfoBar, XpSharedPtr<browser::BbContents>, &PreviewInfoBar::updateRatingFromDatabase>(
                bar.get()));
    // The links report later changes, so the first text has to be asked for here.
    bar->updateText();
    return bar;
}

// --- Panes ------------------------------------------------------------------------------

XpSharedPtr<PreviewPane> PreviewViewManager::getPane(int32_t position) const
{
    // Limited to the shown panes, unlike getPanePreview, which reaches the others too: with two
    // panes shown, position 2 gives null here but that pane's preview there.
    if (position < 0 || position >= kPaneTotal || position >= getPaneCount())
        return XpSharedPtr<PreviewPane>();
    return m_panes[static_cast<size_t>(position)];
}

// Turns a pane's lasting index into its present position, or -1 if there is none. After one
// forward turn of the starting order pane 0 stands last and pane 1 at position 0, so asking for
// index 1 gives 0.
int32_t PreviewViewManager::findPaneIndex(int32_t paneIndex) const
{
    for (size_t position = 0; position < m_panes.size(); ++position)
        if (m_panes[position]->index() == paneIndex)
            return static_cast<int32_t>(position);
    return -1;
}

XpSharedPtr<Preview> PreviewViewManager::getPanePreview(int32_t position) const
{
    if (position < 0 || position >= kPaneTotal)
        return XpSharedPtr<Preview>();
    return m_panes[static_cast<size_t>(position)]->getPreview();
}

XpSharedPtr<Preview> PreviewViewManager::getPanePreviewById(int32_t paneIndex) const
{
    return getPanePreview(findPaneIndex(paneIndex));
}

XpSharedPtr<PreviewPane> PreviewViewManager::activePane() const
{
    // activePaneID holds an index, not a position, so it has to be looked up. The pane found may
    // lie beyond the shown count; callers to whom that matters ask isShown as well.
    const int32_t position = findPaneIndex(m_values.activePaneID.get());
    return position < 0 ? XpSharedPtr<PreviewPane>() : m_panes[static_cast<size_t>(position)];
}

// A pane must both stand within the pane count and not be hidden itself; either one alone is not
// enough.
bool PreviewViewManager::isShown(const PreviewPane& pane) const
{
    const int32_t position = findPaneIndex(pane.index());
    return position >= 0 && position < getPaneCount() && !pane.isHidden();
}

// --- Contents ---------------------------------------------------------------------------

// A copy of the panes in their order: what a pane's change sets off (the
// layout, the thumbnail view, the menus) never moves the walk under it.
std::vector<XpSharedPtr<PreviewPane>> PreviewViewManager::panesNow() const
{
    return m_panes;
}

std::vector<PlPreviewEntry> PreviewViewManager::getPreviewContents() const
{
    std::vector<PlPreviewEntry> entries;
    const int32_t shown = shownPaneCount(getPaneCount());
    for (int32_t position = 0; position < shown; ++position) {
        const XpSharedPtr<Preview> preview = m_panes[static_cast<size_t>(position)]->getPreview();
        // An empty pane still adds an entry, so entry n belongs to position n. publishPaneContents
        // leaves empty panes out: with two panes shown and the first one empty, this gives two
        // entries and that one gives one.
        entries.push_back(preview ? preview->getPreviewContents() : PlPreviewEntry());
    }
    return entries;
}

void PreviewViewManager::setActivePaneContents(const PreviewKey& key)
{
    // Ends at the first active pane; if no pane is active, the key is dropped without effect.
    for (const XpSharedPtr<PreviewPane>& pane : panesNow()) {
        if (pane->isActive()) {
            pane->setContents(key);
            return;
        }
    }
}

void PreviewViewManager::setPaneContents(const PreviewKey& key, int32_t position)
{
    if (position >= 0 && position < kPaneTotal)
        m_panes[static_cast<size_t>(position)]->setContents(key);
}

void PreviewViewManager::clearPane(int32_t position)
{
    if (position >= 0 && position < kPaneTotal)
        m_panes[static_cast<size_t>(position)]->clearContents();
}

void PreviewViewManager::clearAllPanes()
{
    for (const XpSharedPtr<PreviewPane>& pane : panesNow())
        pane->clearContents();
}

// Compares contents keys alone, so a pane showing another version of the same contents is cleared
// as well.
void PreviewViewManager::clearPanesShowing(const PreviewKey& key)
{
    for (const XpSharedPtr<PreviewPane>& pane : panesNow())
        if (!pane->getKey().isEmpty() && pane->getKey().getContentsKey() == key.getContentsKey())
            pane->clearContents();
}

// Positive quarter turns pass left = true, negative ones false: 2 turns the cached previews twice
// to the left, -1 turns them once the other way. 0 leaves the cache alone but still reloads the
// panes, and counts beyond 3 are cut to 3.
void PreviewViewManager::reloadPanesShowingFile(const XpString& path, int32_t quarterTurns)
{
    // The cache is turned before the panes reload, so that a picture asked for again does not come
    // from an entry still lying the old way.
    if (m_reader) {
        const bool left = quarterTurns > 0;
        for (int32_t turn = 0; turn < std::min(std::abs(quarterTurns), 3); ++turn)
            m_reader->rotateCachedPreviews(path, left);
    }
    for (const XpSharedPtr<PreviewPane>& pane : panesNow()) {
        // A copy, because the pane is cleared before it is given the same key back.
        const PreviewKey key = pane->getKey();
        if (key.isEmpty() || key.getContentsKey().getLastPath() != path)
            continue;
        pane->clearContents();
        pane->setContents(key);
    }
}

void PreviewViewManager::resetPaneVersions()
{
    // Panes keep their versions while versions are shown, and also when there is no configuration
    // to ask.
    if (!m_configuration || m_configuration->showVersion().get())
        return;
    for (const XpSharedPtr<PreviewPane>& pane : panesNow()) {
        const PreviewKey key = pane->getKey();
        // The contents stay and the version becomes -1: a pane on version 2 is set to the same
        // contents key with -1. Empty panes are passed over, as they have no contents to keep.
        if (!key.isEmpty())
            pane->setContents(PreviewKey(key.getContentsKey(), -1));
    }
}

// Both out parameters are optional, and they stay untouched when the result is false. The pane
// need not be shown, since only activePane is asked.
bool PreviewViewManager::getActivePreview(PreviewKey* key, XpSharedPtr<BfDevelopmentParameters>* parameters) const
{
    const XpSharedPtr<PreviewPane> pane = activePane();
    const XpSharedPtr<Preview> preview = pane ? pane->getPreview() : XpSharedPtr<Preview>();
    if (!preview)
        return false;
    if (key)
        *key = preview->key();
    if (parameters)
        *parameters = preview->getDevelopmentParameters();
    return true;
}

void PreviewViewManager::publishPaneContents()
{
    std::vector<PlPreviewEntry> entries;
    const int32_t shown = shownPaneCount(getPaneCount());
    for (int32_t position = 0; position < shown; ++position)
        if (const XpSharedPtr<Preview> preview = m_panes[static_cast<size_t>(position)]->getPreview())
            entries.push_back(preview->getPreviewContents());
    // A change here reaches contentsPublished through the links made in init, and the information
    // bar through its own.
    m_panesContents = entries;
}

void PreviewViewManager::contentsPublished(const std::vector<PlPreviewEntry>&)
{
    if (const XpSharedPtr<BrowserViewManager> browser = m_browser.lock())
        browser->updatePreviewContents();
    updateActivePaneHasPreview();
}

void PreviewViewManager::updateActivePaneHasPreview()
{
    if (!m_configuration)
        return;
    const XpSharedPtr<PreviewPane> pane = activePane();
    // An active pane that has been pushed out of sight counts as having no preview.
    m_configuration->activePaneHasPreview() = pane && isShown(*pane) && pane->getPreview();
}

// Runs on layoutSignal and makes sure that the active pane is one of those shown. If four panes
// are cut to one while the pane at position 2 is active, the loop finds no match and the pane in
// front takes over, in the browser as well.
void PreviewViewManager::updateLayout()
{
    publishPaneContents();
    const int32_t shown = shownPaneCount(getPaneCount());
    const int32_t active = m_values.activePaneID.get();
    for (int32_t position = 0; position < shown; ++position)
        if (m_panes[static_cast<size_t>(position)]->index() == active) {
            // A new layout can bring the active pane into view without changing the published
            // contents, so the flag is worked out here too.
            updateActivePaneHasPreview();
            return;
        }
    const XpSharedPtr<PreviewPane> first = m_panes.front();
    m_values.activePaneID = first->index();
    first->selectInBrowser();
    updateActivePaneHasPreview();
}

// --- Position cache ---------------------------------------------------------------------

void PreviewViewManager::storeScrollPosition(const PreviewKey& key, const XpPoint& point)
{
    m_positions.put(key, point);
}

bool PreviewViewManager::lookupScrollPosition(const PreviewKey& key, XpPoint& point)
{
    // The cache hands out a pointer to its own entry, so the point is copied for the caller. On a
    // miss the caller's point stays as it was, and the result tells the two cases apart.
    const XpPoint* found = m_positions.get(key);
    if (!found)
        return false;
    point = *found;
    return true;
}

// --- Zoom ------------------------------------------------------------------------------

void PreviewViewManager::setZoom(double ratio)
{
    // A fixed ratio replaces fitting, so both values are written; the ratio alone would leave fit
    // switched on.
    m_values.fit = false;
    m_values.zoomRatio = ratio;
}

void PreviewViewManager::validateZoomRatio(const double& requested)
{
    // previewValidateZoomRatio gets the current ratio beside the requested one, and its result,
    // not the raw request, is stored.
    m_values.zoomRatio.assign(previewValidateZoomRatio(requested, m_values.zoomRatio.get()));
}

bool PreviewViewManager::zoomStep(bool larger)
{
    const XpSharedPtr<PreviewPane> pane = activePane();
    // A step needs a picture, because it is worked out with the active pane's fitRatio.
    if (!pane || !pane->getPreview())
        return false;
    const PreviewZoomState before{m_values.fit.get(), m_values.zoomRatio.get()};
    // The new pair is worked out from the old one before either value is written, so no
    // half-changed state enters the calculation. An unchanged pair returns false, which tells the
    // caller that there was no further step.
    const PreviewZoomState after = previewZoomStep(before, pane->fitRatio(), larger);
    if (after == before)
        return false;
    m_values.fit = after.fit;
    m_values.zoomRatio = after.zoom;
    return true;
}

// --- Rotation and scrolling -------------------------------------------------------------

void PreviewViewManager::rotatePanes(bool forward)
{
    // The place stays active, not the pane. With four panes in the order 0 1 2 3 and pane 1
    // active, a forward turn gives 1 2 3 0 and pane 2 becomes active; a backward turn gives 3 0 1
    // 2 and pane 0 does. If no pane is active, the first place is used.
    int32_t place = 0;
    for (size_t position = 0; position < m_panes.size(); ++position)
        if (m_panes[position]->isActive())
            place = static_cast<int32_t>(position);
    // The whole vector turns, including panes beyond the shown count, so with a single pane shown
    // each turn brings another one into view.
    if (forward)
        std::rotate(m_panes.begin(), m_panes.begin() + 1, m_panes.end());
    else
        std::rotate(m_panes.begin(), m_panes.end() - 1, m_panes.end());
    if (const XpSharedPtr<PreviewViewCommands> commands = m_commands.lock())
        commands->fireLayout();
    // The place stays active with the picture that came into it; the
    // thumbnails follow that picture, as they follow a click in its pane.
    const XpSharedPtr<PreviewPane> active = m_panes[static_cast<size_t>(place)];
    // Comes before layoutSignal: updateLayout hands activity to the first pane when the active one
    // is out of sight, and the pane that was active may just have moved there. The intended place
    // would then lose to position 0.
    active->activate();
    layoutSignal.fire();
    active->selectInBrowser();
    // The keys go on to the active place: the pane that had them may have
    // moved out of sight, and the next Ctrl+Tab must reach a pane again.
    active->setFocus();
}

void PreviewViewManager::broadcastScroll(int32_t dx, int32_t dy, double zoom, bool invertSync, PreviewPane& source)
{
    // invertSync flips the setting for this one scroll: sync on and inverted gives false, sync off
    // and inverted gives true.
    const bool sync = m_scrollSync.get() != invertSync;
    const int32_t shown = shownPaneCount(getPaneCount());
    // A copy: a pane's reaction may rotate the vector.
    const std::vector<XpSharedPtr<PreviewPane>> panes(m_panes.begin(), m_panes.begin() + shown);
    // The source is called along with the others and is passed on so that a pane can tell where
    // the scroll began. The calls are made with sync off too; applyScroll gets the flag and has to
    // respect it.
    for (const XpSharedPtr<PreviewPane>& pane : panes)
        if (!pane->isHidden())
            pane->applyScroll(sync, dx, dy, zoom, &source);
}

void PreviewViewManager::commitDragAll()
{
    // Takes in the same panes as broadcastScroll, those within the count and not hidden, so a drag
    // that was spread to them is also committed in them.
    const int32_t shown = shownPaneCount(getPaneCount());
    for (int32_t position = 0; position < shown; ++position) {
        const XpSharedPtr<PreviewPane> pane = m_panes[static_cast<size_t>(position)];
        if (!pane->isHidden())
            pane->commitDrag();
    }
}

// --- Browser ---------------------------------------------------------------------------------

void PreviewViewManager::selectInBrowser(PreviewPane& pane)
{
    const XpSharedPtr<BrowserViewManager> browser = m_browser.lock();
    if (!browser)
        return;
    const XpSharedPtr<Preview> preview = pane.getPreview();
    // A preview without contents is treated like an empty pane: the browser's selection is
    // cleared.
    if (preview && preview->getContents()) {
        // The pane's own key goes first; the preview's key steps in only when that one is empty.
        const PreviewKey key = pane.getKey().isEmpty() ? preview->key() : pane.getKey();
        // With thumbnailSync off the item is still selected, but the browser is not asked to bring
        // it into view.
        if (m_values.thumbnailSync.get())
            browser->revealItem(key.getContentsKey(), key.getVersion());
        browser->selectItemOnly(key.getContentsKey(), key.getVersion());
    } else {
        browser->clearSelection();
    }
    // Comes last, so that the commands' state is worked out from the selection just made.
    if (const XpSharedPtr<PreviewViewCommands> commands = m_commands.lock())
        commands->updateSelectionState();
}

// --- Context menu ---------------------------------------------------------------------------

namespace {

XpString menuText(const char16_t* key)
{
    return browser::getBrowserString(key);
}

// setCommand only ever enables: the state is set as well.
void bindItem(LfMenu& menu, uint32_t id, const LfLink<void>& link, bool enable)
{
    menu.setCommand(id, link, enable);
    menu.enableItem(id, enable);
}

// An item of the menu itself, with its command.
void addItem(LfMutableMenu& menu, uint32_t id, const char16_t* key, const LfLink<void>& link, bool enable)
{
    // The item has to exist before bindItem can reach it by its id.
    menu.appendItem(id, menuText(key));
    bindItem(menu, id, link, enable);
}

// Hangs the sub-menu under a new item of the menu.
void addSubMenu(LfMutableMenu& menu, uint32_t id, const char16_t* key, const LfMenu& subMenu)
{
    menu.appendItem(id, menuText(key));
    menu.setSubMenuById(id, subMenu);
}

// The items first, first + 1, ... (of a sub-menu already hung under the
// menu) bound to the links in their order.
template <class... Links>
void bindRun(LfMenu& menu, uint32_t first, bool enable, const Links&... links)
{
    // A fold over the comma operator runs from left to right, so the first link gets first, the
    // second first + 1 and so on. The ids of a run must therefore be consecutive and the links in
    // the order of the texts.
    uint32_t id = first;
    (bindItem(menu, id++, links, enable), ...);
}

// A sub-menu's items, first, first + 1, ..., with their texts.
template <size_t N>
void appendRun(LfMutableMenu& menu, uint32_t first, const char16_t* const (&keys)[N])
{
    for (size_t i = 0; i < N; ++i)
        menu.appendItem(first + static_cast<uint32_t>(i), menuText(keys[i]));
}

// Checks the item of a run whose value is the current one.
template <size_t N>
void checkMatching(LfMenu& menu, uint32_t first, const int32_t (&values)[N], int32_t current)
{
    // With the values 25, 50, 75 and a current value of 50, item first + 1 is checked. A value
    // that is not in the list leaves the run without a check mark.
    for (size_t i = 0; i < N; ++i)
        if (values[i] == current)
            menu.checkItem(first + static_cast<uint32_t>(i), true);
}

// The member function is part of the delegate's type, so a command needs just its target object
// when it is made; there is one alias for each kind of target in this menu.
template <void (PreviewViewManager::*Member)()>
using OwnCommand = LfVoidDelegate<PreviewViewManager, Member>;
template <void (PreviewViewCommands::*Member)()>
using PaneCommand = LfVoidDelegate<PreviewViewCommands, Member>;
template <void (BrowserViewManager::*Member)()>
using BrowserCommand = LfVoidDelegate<BrowserViewManager, Member>;
template <void (PlBrowserView::*Member)()>
using ViewCommand = LfVoidDelegate<PlBrowserView, Member>;

} // namespace

bool PreviewViewManager::fillContextMenu(PreviewPane& pane, LfPopupMenu& menu)
{
    const XpSharedPtr<BrowserViewManager> browser = m_browser.lock();
    const XpSharedPtr<PreviewViewCommands> commands = m_commands.lock();
    LfConfiguration* config = m_configuration;
    // Tested before the first item is added, so a false result leaves the menu as it came.
    if (!browser || !commands || !config)
        return false;
    const XpSharedPtr<PlBrowserView> view = xpDynamicPointerCast<PlBrowserView>(browser->getBrowserView());
    if (!view)
        return false;
    // Has to run before the flags below are read, or the items would be enabled for an earlier
    // selection.
    commands->updateSelectionState();

    const bool selection = config->hasSelection().get();
    const bool allRaw = selection && config->selectionAllRaw().get();
    // All selected items must have versions, but one raw item among them is enough; the batch item
    // goes by allRaw and is stricter there.
    const bool settings =
        selection && config->selectionAllHaveVersions().get() && config->selectionAnyRaw().get();
    const bool rotatable = selection && config->selectionRotatable().get();
    const bool showVersion = config->showVersion().get();
    // A fitting selection is not enough: the item stays disabled while versions are not shown.
    const bool versionChange = selection && showVersion && config->singleVzkWithVersions().get();
    const bool workspaceFilled = !config->workspaceEmpty().get();
    // The delegates take plain pointers; the shared pointers above keep the three targets alive
    // while the menu is filled.
    PlBrowserView* v = view.get();
    BrowserViewManager* b = browser.get();
    PreviewViewCommands* c = commands.get();

    addItem(menu, kPvMenuOpenConverter, u"PreviewContextMenu/OpenTessaro_Win",
            ViewCommand<&PlBrowserView::OnFileOpenTessaro>(v), selection);
    addItem(menu, kPvMenuChangeVersion, u"PreviewContextMenu/ChangeCurrentVersion_Win",
            ViewCommand<&PlBrowserView::OnChangeCurrentVersion>(v), versionChange);
    addItem(menu, kPvMenuBatch, u"PreviewContextMenu/ExecDevelopment_Win",
            PaneCommand<&PreviewViewCommands::OnTmbBatchDevelopment>(c), allRaw);
    addItem(menu, kPvMenuSaveSettings, u"PreviewContextMenu/OutDevelopment_Win",
            BrowserCommand<&BrowserViewManager::contentsSaveDevelopmentSettings>(b), settings);
    addItem(menu, kPvMenuAddSettings, u"PreviewContextMenu/AddDevelopment_Win",
            BrowserCommand<&BrowserViewManager::contentsAddDevelopmentSettings>(b), settings);
    addItem(menu, kPvMenuRotateRight, u"PreviewContextMenu/RotateR_Win",
            PaneCommand<&PreviewViewCommands::OnPreviewRotateRight>(c), rotatable);
    addItem(menu, kPvMenuRotateLeft, u"PreviewContextMenu/RotateL_Win",
            PaneCommand<&PreviewViewCommands::OnPreviewRotateLeft>(c), rotatable);
    menu.appendSeparator();
    addItem(menu, kPvMenuCopy, u"PreviewContextMenu/Copy_Win", ViewCommand<&PlBrowserView::OnFileCopy>(v), selection);
    addItem(menu, kPvMenuRemove, u"PreviewContextMenu/WSPDelete_Win", ViewCommand<&PlBrowserView::OnFileDelete>(v),
            selection);
    addItem(menu, kPvMenuDelete, u"PreviewContextMenu/FileDelete_Win", ViewCommand<&PlBrowserView::OnFileRemove>(v),
            selection);
    menu.appendSeparator();
    addItem(menu, kPvMenuScrollSync, u"PreviewContextMenu/ScrollSync_Win",
            OwnCommand<&PreviewViewManager::toggleScrollSync>(this), true);
    // Read from the setting that m_scrollSync is bound to, so the check mark agrees with the tool
    // bar's box.
    menu.checkItem(kPvMenuScrollSync, config->scrollFlag().get());
    menu.appendSeparator();

    // The sub-menus belong to the menu they hang under; their items are
    // bound once they hang there.
    LfMutableMenu arrangement(new QMenu(menu.menu()));
    static const char16_t* const kArrangementTexts[] = {u"Strings/ViewMode/PreviewLR_Win",
                                                        u"Strings/ViewMode/PreviewUD_Win"};
    appendRun(arrangement, kPvMenuThumbsVert, kArrangementTexts);
    addSubMenu(menu, kPvMenuArrangement, u"Strings/ViewMode/PreviewMethod_Win", arrangement);
    // The links stand in the order of the texts above, since bindRun matches them to ids by place
    // alone.
    bindRun(menu, kPvMenuThumbsVert, true, PaneCommand<&PreviewViewCommands::OnThumbsVert>(c),
            PaneCommand<&PreviewViewCommands::OnThumbsHorz>(c));
    // 0 and 1 are the thumbnailMode values that the tool bar's two arrangement buttons carry as
    // well.
    checkMatching(menu, kPvMenuThumbsVert, {0, 1}, config->thumbnailMode().get());

    LfMutableMenu panes(new QMenu(menu.menu()));
    static const char16_t* const kPaneTexts[] = {u"Strings/ViewMode/Preview1_Win", u"Strings/ViewMode/Preview2_Win",
                                                 u"Strings/ViewMode/Preview3_Win", u"Strings/ViewMode/Preview4_Win"};
    appendRun(panes, kPvMenuPanes1, kPaneTexts);
    addSubMenu(menu, kPvMenuPanes, u"Strings/ViewMode/PreviewDivision_Win", panes);
    bindRun(menu, kPvMenuPanes1, true, PaneCommand<&PreviewViewCommands::OnViewPreview1>(c),
            PaneCommand<&PreviewViewCommands::OnViewPreview2>(c), PaneCommand<&PreviewViewCommands::OnViewPreview3>(c),
            PaneCommand<&PreviewViewCommands::OnViewPreview4>(c));
    // viewMode is the pane count itself, so a count of 3 checks the third item.
    checkMatching(menu, kPvMenuPanes1, {1, 2, 3, 4}, config->viewMode().get());

    LfMutableMenu zoom(new QMenu(menu.menu()));
    static const char16_t* const kZoomTexts[] = {
        u"Strings/ZoomRatio/WindowFit_Win", u"Strings/ZoomRatio/25P_Win",  u"Strings/ZoomRatio/50P_Win",
        u"Strings/ZoomRatio/75P_Win",       u"Strings/ZoomRatio/100P_Win", u"Strings/ZoomRatio/200P_Win",
        u"Strings/ZoomRatio/400P_Win"};
    // The run is filled and bound from kPvMenuFit but checked from kPvMenuZoom25, so the six
    // ratios must begin right after the fit item.
    static_assert(kPvMenuZoom25 == kPvMenuFit + 1);
    appendRun(zoom, kPvMenuFit, kZoomTexts);
    addSubMenu(menu, kPvMenuZoom, u"PreviewContextMenu/ZoomRatio_Win", zoom);
    bindRun(menu, kPvMenuFit, true, OwnCommand<&PreviewViewManager::setWindowFit>(this),
            OwnCommand<&PreviewViewManager::setZoom025>(this), OwnCommand<&PreviewViewManager::setZoom050>(this),
            OwnCommand<&PreviewViewManager::setZoom075>(this), OwnCommand<&PreviewViewManager::setZoom1x>(this),
            OwnCommand<&PreviewViewManager::setZoom2x>(this), OwnCommand<&PreviewViewManager::setZoom4x>(this));
    // Asks the pane that the menu is for. The ratio is cut to a whole percentage: 0.5 gives 50 and
    // checks the third item, after fit and 25 %; 0.33 gives 33 and checks none, where the tool
    // bar's list falls back to 100 %.
    if (pane.isFit())
        menu.checkItem(kPvMenuFit, true);
    else
        checkMatching(menu, kPvMenuZoom25, {25, 50, 75, 100, 200, 400},
                      static_cast<int32_t>(pane.getZoomRatio() * 100));

    LfMutableMenu grid(new QMenu(menu.menu()));
    static const char16_t* const kGridTexts[] = {u"Strings/Grid/Non_Win", u"Strings/Grid/S_Win", u"Strings/Grid/M_Win",
                                                 u"Strings/Grid/L_Win"};
    appendRun(grid, kPvMenuGridNone, kGridTexts);
    addSubMenu(menu, kPvMenuGrid, u"PreviewContextMenu/Grid_Win", grid);
    bindRun(menu, kPvMenuGridNone, true, OwnCommand<&PreviewViewManager::setGridNone>(this),
            OwnCommand<&PreviewViewManager::setGrid50>(this), OwnCommand<&PreviewViewManager::setGrid100>(this),
            OwnCommand<&PreviewViewManager::setGrid200>(this));
    // These values must stay in the order of the texts and of the four grid commands: a spacing of
    // 100 checks the third item.
    checkMatching(menu, kPvMenuGridNone, {0, 50, 100, 200}, m_values.gridSpacing.get());
    menu.appendSeparator();

    addItem(menu, kPvMenuNavigator, u"PreviewContextMenu/NavigationPalette_Win",
            OwnCommand<&PreviewViewManager::togglePreviewNaviVisibility>(this), true);
    menu.checkItem(kPvMenuNavigator, config->paletteNavigation().get());
    // The image and histogram items need a selection and the development item an all-raw one.
    // Their check marks are set regardless of that, so a palette that is switched on shows as
    // checked even while its item is disabled.
    addItem(menu, kPvMenuImageInfo, u"PreviewContextMenu/ImageInfoPalette_Win",
            PaneCommand<&PreviewViewCommands::OnViewPanelImage>(c), selection);
    menu.checkItem(kPvMenuImageInfo, config->paletteImageInfo().get());
    addItem(menu, kPvMenuDevelopmentInfo, u"PreviewContextMenu/DevelopmentInfoPalette_Win",
            PaneCommand<&PreviewViewCommands::OnViewPanelDevelopment>(c), allRaw);
    menu.checkItem(kPvMenuDevelopmentInfo, config->paletteDevelopmentInfo().get());
    addItem(menu, kPvMenuHistogram, u"PreviewContextMenu/HistogramPalette_Win",
            PaneCommand<&PreviewViewCommands::OnViewPanelHistogram>(c), selection);
    menu.checkItem(kPvMenuHistogram, config->paletteHistogramInfo().get());
    addItem(menu, kPvMenuAllPalettes, u"PreviewContextMenu/AllPaletteView_Win",
            PaneCommand<&PreviewViewCommands::OnViewPanelAll>(c), true);
    menu.appendSeparator();
    addItem(menu, kPvMenuVersionStack, u"PreviewContextMenu/VersionStack_Win",
            BrowserCommand<&BrowserViewManager::toggleShowVersion>(b), true);
    menu.checkItem(kPvMenuVersionStack, showVersion);
    menu.appendSeparator();

    // PlBrowserView builds these menus itself. It is handed this menu's own ids, together with the
    // selection state and whether the workspace has contents, as worked out above.
    PlBrowserView::appendRatingAndFindMenus(
        menu, {kPvMenuRating, kPvMenuRatingNone, kPvMenuFind, kPvMenuFindAll, kPvMenuFind0, kPvMenuFind1Up},
        u"PreviewContextMenu/Rating_Win", v, selection, b, workspaceFilled, config->findMode().get());
    return true;
}

} // namespace pellora
