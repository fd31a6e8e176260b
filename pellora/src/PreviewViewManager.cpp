/*
 * Keeps a fixed set of preview panes in step with each other, with the settings and with the
 * thumbnail browser. The panes share one group of values (fit, zoom, grid, active pane) and call
 * back through a host object they hold weakly. A pane has a lasting index and a changing position
 * in m_panes; the positions below the pane count are the ones on show. Layout changes run through
 * layoutSignal to updateLayout, which publishes the shown contents to the browser and repairs the
 * active pane. The constructor must be followed by init, which brings the settings, browser,
 * reader and commands.
 */
#include "pellora/PreviewViewManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <QMenu>

#include "browser/XfApplication.h"
#include "pellora/LfConfiguration.h"
#include "pellora/PlBrowserView.h"
#include "pellora/PreviewInfoBar.h"
#include "pellora/PreviewToolbar.h"
#include "pellora/PreviewReader.h"
#include "pellora/PreviewZoom.h"
#include "uikit/LfMenu.h"

namespace pellora {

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
    // The asking pane is ignored: zoomStep works from the active pane, whichever pane passed the
    // request on.
    bool stepZoom(PreviewPane&, bool larger) override { return m_manager->zoomStep(larger); }
    void commitDragAll() override { m_manager->commitDragAll(); }
    // Null until init has run, and afterwards too if init was given no reader.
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
    // The index passed on is the pane's lasting one, not its position, so it stays valid when the
    // panes are rotated.
    void activePaneInformationChanged(int32_t index) override { m_manager->activePaneInformationSignal.fire(index); }
    void selectInBrowser(PreviewPane& pane) override { m_manager->selectInBrowser(pane); }
    void rotatePanes(bool forward) override { m_manager->rotatePanes(forward); }
    void viewThumbnail() override
    {
        // The commands are held weakly by the manager, so once they are gone the request is
        // dropped.
        if (const XpSharedPtr<PreviewViewCommands> commands = m_manager->m_commands.lock())
            commands->OnViewThumbnail();
    }
    bool fillContextMenu(PreviewPane& pane, LfPopupMenu& menu) override
    {
        return m_manager->fillContextMenu(pane, menu);
    }

private:
    // A plain pointer, because the manager owns this object: a shared pointer back would form a
    // cycle and neither would be freed. It stays usable because the manager's destructor gives the
    // host up first.
    PreviewViewManager* const m_manager;
};

// The host is made in the initializer list because the panes created in the body take a weak
// pointer to it. The panes are bound to the manager's own values here, which lets them work before
// init and without a configuration.
PreviewViewManager::PreviewViewManager()
    : m_host(std::make_shared<Host>(this))
{
    // A requested ratio passes through validateZoomRatio before it is stored, so panes and
    // controls see the corrected value and not the raw request.
    m_values.zoomRatio.requestLinks().add(
        LfDelegate<PreviewViewManager, double, &PreviewViewManager::validateZoomRatio>(this));
    m_paneCount.changeLinks().add(LfDelegate<PreviewViewManager, int32_t, &PreviewViewManager::paneCountChanged>(this));
    m_values.activePaneID.changeLinks().add(
        LfDelegate<PreviewViewManager, int32_t, &PreviewViewManager::activePaneChanged>(this));
    // updateLayout hangs on the manager's own signal, so whoever fires layoutSignal also gets the
    // contents published and the active pane checked.
    layoutSignal.add(LfVoidDelegate<PreviewViewManager, &PreviewViewManager::updateLayout>(this));
    for (int32_t index = 0; index < kPaneTotal; ++index) {
        // The number given here is the pane's identity for its whole life. It equals the position
        // only until the first rotation, after which findPaneIndex has to translate between the
        // two.
        m_panes.push_back(lfCreate<PreviewPane>(std::weak_ptr<PreviewPaneHost>(m_host), index));
        m_panes.back()->bindValues(m_values);
    }
}

// The host is released before the members are destroyed. Panes may be held elsewhere by shared
// pointers and live on; their weak pointer then no longer locks, and they cannot reach a manager
// that is half gone.
PreviewViewManager::~PreviewViewManager()
{
    m_host.reset();
}

// Second stage of construction. The browser and the commands are kept weakly, the reader is
// shared, and the configuration is a plain pointer that must outlive the manager's use of it; it
// may be null, in which case the values stay local. Call it once, since each call adds another
// contentsPublished link.
void PreviewViewManager::init(LfConfiguration* configuration, const XpSharedPtr<BrowserViewManager>& browser,
                              std::shared_ptr<PreviewReader> reader, const XpSharedPtr<PreviewViewCommands>& commands)
{
    m_browser = browser;
    m_commands = commands;
    m_reader = std::move(reader);
    m_configuration = configuration;
    // Linked here and not in the constructor because the handler passes the news to the browser,
    // which is known only from this point on.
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
        // A finite ratio is set again so that it goes through validateZoomRatio. NaN or infinity
        // is not worth validating, as no correction could be computed from it, so 1.0 is stored
        // directly.
        if (std::isfinite(zoom))
            m_values.zoomRatio.set(zoom);
        else
            m_values.zoomRatio.assign(1.0);
    }
    // The panes were bound in the constructor, before the values were tied to the settings.
    // Binding them again makes them follow the values as they are now.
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
    // The two thumbnail values exist only in the configuration. Without one the model keeps its
    // defaults for them, as the manager has nothing of its own to offer.
    if (config) {
        model.thumbnailMode = &config->thumbnailMode();
        model.thumbnailCollapse = &config->thumbnailCollapse();
    }
    const XpWeakPtr<PreviewViewManager> self(sharedThis<PreviewViewManager>());
    // Turns a member function into a callable that holds the manager weakly. A button pressed
    // after the manager has gone does nothing, and the toolbar does not keep the manager alive.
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
    // The bar asks for its contents through a callback each time, so it need not be told which
    // pane is active. It gets null when the manager is gone, the active pane is not on show, or
    // that pane has no preview.
    PreviewInfoBarModel model;
    const XpWeakPtr<PreviewViewManager> self(sharedThis<PreviewViewManager>());
    model.activeContents = [self]() {
        const XpSharedPtr<PreviewViewManager> manager = self.lock();
        const XpSharedPtr<PreviewPane> pane = manager ? manager->activePane() : XpSharedPtr<PreviewPane>();
        // isShown matters because activePane also finds a pane beyond the pane count; its picture
        // is not visible, and the bar must not describe it.
        const XpSharedPtr<Preview> preview = pane && manager->isShown(*pane) ? pane->getPreview() : XpSharedPtr<Preview>();
        return preview ? preview->getContents() : XpSharedPtr<browser::BbContents>();
    };
    // The weak pointer is copied as it stands now. A bar created before init therefore has no
    // browser to send ratings to, even if one is named later.
    const XpWeakPtr<BrowserViewManager> browserRef = m_browser;
    model.setRating = [browserRef](const XpSharedPtr<browser::BbContents>& contents, int32_t rating) {
        if (const XpSharedPtr<BrowserViewManager> browser = browserRef.lock())
            browser->setRatingForContents(browser::BbContentsVector{contents}, rating);
    };
    const XpSharedPtr<PreviewInfoBar> bar = lfCreate<PreviewInfoBar>(std::move(model));
    // The active pane's news arrive here on the user-interface thread
    // already (the panes post their records' signals).
    activePaneInformationSignal.addVoidLink(LfVoidDelegate<PreviewInfoBar, &PreviewInfoBar::updateText>(bar.get()));
    // The text depends on which pane is active and on what the panes hold, so both changes refresh
    // it, beside the news from the active pane itself.
    m_values.activePaneID.changeLinks().addVoidLink(
        LfVoidDelegate<PreviewInfoBar, &PreviewInfoBar::updateText>(bar.get()));
    m_panesContents.changeLinks().addVoidLink(LfVoidDelegate<PreviewInfoBar, &PreviewInfoBar::updateText>(bar.get()));
    if (const XpSharedPtr<BrowserViewManager> browser = m_browser.lock())
        browser->contentsUpdatedLinks.add(
            LfDelegate<PreviewInfoBar, XpSharedPtr<browser::BbContents>, &PreviewInfoBar::updateRatingFromDatabase>(
                bar.get()));
    // The links report later changes only; this call fills the bar from the state that already
    // exists.
    bar->updateText();
    return bar;
}

// --- Panes ------------------------------------------------------------------------------

XpSharedPtr<PreviewPane> PreviewViewManager::getPane(int32_t position) const
{
    if (position < 0 || position >= kPaneTotal || position >= getPaneCount())
        return XpSharedPtr<PreviewPane>();
    return m_panes[static_cast<size_t>(position)];
}

// Translates a lasting pane index into its present position, or -1 if no pane has it. After one
// forward rotation of panes 0, 1, 2, 3 the order is 1, 2, 3, 0, so index 0 is found at position 3.
// Do not keep the result across a rotation.
int32_t PreviewViewManager::findPaneIndex(int32_t paneIndex) const
{
    for (size_t position = 0; position < m_panes.size(); ++position)
        if (m_panes[position]->index() == paneIndex)
            return static_cast<int32_t>(position);
    return -1;
}

// Unlike getPane, this ignores the pane count: a pane that is not on show still answers with the
// preview it holds.
XpSharedPtr<Preview> PreviewViewManager::getPanePreview(int32_t position) const
{
    if (position < 0 || position >= kPaneTotal)
        return XpSharedPtr<Preview>();
    return m_panes[static_cast<size_t>(position)]->getPreview();
}

XpSharedPtr<Preview> PreviewViewManager::getPanePreviewById(int32_t paneIndex) const
{
    // An unknown index becomes position -1, which getPanePreview turns into a null pointer, so no
    // separate test is needed.
    return getPanePreview(findPaneIndex(paneIndex));
}

// The pane named by activePaneID, whether or not it is on show. Callers that care about visibility
// must ask isShown as well; null means no pane has that index.
XpSharedPtr<PreviewPane> PreviewViewManager::activePane() const
{
    const int32_t position = findPaneIndex(m_values.activePaneID.get());
    return position < 0 ? XpSharedPtr<PreviewPane>() : m_panes[static_cast<size_t>(position)];
}

// Two conditions count: the position must lie below the pane count, and the widget itself must not
// be hidden. With a count of 2, a pane at position 2 is not shown even if it is not hidden.
bool PreviewViewManager::isShown(const PreviewPane& pane) const
{
    const int32_t position = findPaneIndex(pane.index());
    return position >= 0 && position < getPaneCount() && !pane.isHidden();
}

// --- Contents ---------------------------------------------------------------------------

std::vector<PlPreviewEntry> PreviewViewManager::getPreviewContents() const
{
    // One entry per shown position, with an empty one for a pane without a preview, so entry 1
    // belongs to position 1. publishPaneContents skips empty panes instead, and its list cannot be
    // read by position.
    std::vector<PlPreviewEntry> entries;
    // The count may come from the settings; clamping keeps the loop inside m_panes for a negative
    // or too large value. The other loops over shown panes do the same.
    const int32_t shown = std::clamp(getPaneCount(), 0, kPaneTotal);
    for (int32_t position = 0; position < shown; ++position) {
        const XpSharedPtr<Preview> preview = m_panes[static_cast<size_t>(position)]->getPreview();
        entries.push_back(preview ? preview->getPreviewContents() : PlPreviewEntry());
    }
    return entries;
}

void PreviewViewManager::setActivePaneContents(const PreviewKey& key)
{
    // Asks the panes themselves which one is active and stops at the first. If none says so, the
    // key is dropped and nothing changes.
    for (const XpSharedPtr<PreviewPane>& pane : m_panes) {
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
    for (const XpSharedPtr<PreviewPane>& pane : m_panes)
        pane->clearContents();
}

void PreviewViewManager::clearPanesShowing(const PreviewKey& key)
{
    // Only the contents are compared, not the version, so a pane showing another version of the
    // same picture is cleared too. Empty panes are skipped first, as they have no contents to
    // compare.
    for (const XpSharedPtr<PreviewPane>& pane : m_panes)
        if (!pane->getKey().isEmpty() && pane->getKey().getContentsKey() == key.getContentsKey())
            pane->clearContents();
}

// Loads the panes showing one file afresh, after turning its cached previews. The sign of
// quarterTurns gives the direction and its size the number of turns: -2 makes two calls with left
// false, and 0 reloads without turning.
void PreviewViewManager::reloadPanesShowingFile(const XpString& path, int32_t quarterTurns)
{
    // The cache is turned before the panes reload, since they fetch through the same reader and
    // would otherwise find previews in the old orientation.
    if (m_reader) {
        const bool left = quarterTurns > 0;
        for (int32_t turn = 0; turn < std::min(std::abs(quarterTurns), 3); ++turn)
            m_reader->rotateCachedPreviews(path, left);
    }
    for (const XpSharedPtr<PreviewPane>& pane : m_panes) {
        // The key is a copy because the pane is cleared before the key is set again; a reference
        // could be emptied by that step.
        const PreviewKey key = pane->getKey();
        if (key.isEmpty() || key.getContentsKey().getLastPath() != path)
            continue;
        pane->clearContents();
        pane->setContents(key);
    }
}

void PreviewViewManager::resetPaneVersions()
{
    // Chosen versions are kept while versions are shown, and also when there is no configuration
    // to say otherwise. Only with the setting off is each filled pane given its contents key again
    // with version -1.
    if (!m_configuration || m_configuration->showVersion().get())
        return;
    for (const XpSharedPtr<PreviewPane>& pane : m_panes) {
        const PreviewKey key = pane->getKey();
        if (!key.isEmpty())
            pane->setContents(PreviewKey(key.getContentsKey(), -1));
    }
}

// Both outputs are optional and may be null. On false they are left untouched, so the caller must
// check the result before reading them. The active pane counts here even if it is not on show.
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

// Collects what the shown panes hold, in position order and without the empty ones. Assigning the
// list to m_panesContents is what tells the browser, through contentsPublished, and the
// information bar.
void PreviewViewManager::publishPaneContents()
{
    std::vector<PlPreviewEntry> entries;
    const int32_t shown = std::clamp(getPaneCount(), 0, kPaneTotal);
    for (int32_t position = 0; position < shown; ++position)
        if (const XpSharedPtr<Preview> preview = m_panes[static_cast<size_t>(position)]->getPreview())
            entries.push_back(preview->getPreviewContents());
    m_panesContents = entries;
}

// The list itself is not used: the browser is only told that it changed. The flag is refreshed
// afterwards, as the active pane may have gained or lost its picture.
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
    // True only if the active pane exists, is on show and has a preview. It depends on three
    // things that change separately, so the functions that alter one of them have to call this
    // again.
    m_configuration->activePaneHasPreview() = pane && isShown(*pane) && pane->getPreview();
}

// Runs after a change of pane count or order. If the active pane is still among the shown ones it
// stays active; otherwise the pane at position 0 takes over. Going from four panes to two with
// position 3 active makes the first pane active.
void PreviewViewManager::updateLayout()
{
    publishPaneContents();
    const int32_t shown = std::clamp(getPaneCount(), 0, kPaneTotal);
    const int32_t active = m_values.activePaneID.get();
    for (int32_t position = 0; position < shown; ++position)
        if (m_panes[static_cast<size_t>(position)]->index() == active) {
            // Needed even when the published contents are unchanged, because the flag also depends
            // on whether the active pane is now on show.
            updateActivePaneHasPreview();
            return;
        }
    const XpSharedPtr<PreviewPane> first = m_panes.front();
    m_values.activePaneID = first->index();
    // The browser's selection follows the active pane, so the new one has to select its picture
    // there; otherwise the menu and commands would still act on the old pane's picture.
    first->selectInBrowser();
    updateActivePaneHasPreview();
}

// --- Position cache ---------------------------------------------------------------------

void PreviewViewManager::storeScrollPosition(const PreviewKey& key, const XpPoint& point)
{
    m_positions.put(key, point);
}

// A miss returns false and leaves point as it was. On a hit the position is copied out at once, so
// the caller holds no pointer into the cache.
bool PreviewViewManager::lookupScrollPosition(const PreviewKey& key, XpPoint& point)
{
    const XpPoint* found = m_positions.get(key);
    if (!found)
        return false;
    point = *found;
    return true;
}

// --- Zoom ------------------------------------------------------------------------------

void PreviewViewManager::setZoom(double ratio)
{
    // Choosing a ratio ends fitting to the window; with fit left on, the ratio would not decide
    // the size.
    m_values.fit = false;
    m_values.zoomRatio = ratio;
}

// Called with each requested ratio, while the current one is still stored, so
// previewValidateZoomRatio can see both. The result is stored with assign, because set would raise
// a new request and come back here.
void PreviewViewManager::validateZoomRatio(const double& requested)
{
    m_values.zoomRatio.assign(previewValidateZoomRatio(requested, m_values.zoomRatio.get()));
}

// One step up or down for the shared zoom, measured on the active pane. False means nothing
// changed: there is no active pane or preview, or the step led to the same state, as at the end of
// the range.
bool PreviewViewManager::zoomStep(bool larger)
{
    const XpSharedPtr<PreviewPane> pane = activePane();
    if (!pane || !pane->getPreview())
        return false;
    const PreviewZoomState before{m_values.fit.get(), m_values.zoomRatio.get()};
    // The active pane's fit ratio goes in beside the stored state, because panes of different
    // sizes or pictures may fit at different ratios and the shared values do not hold it.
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
    // Position 0 serves as the place if no pane reports itself active.
    int32_t place = 0;
    for (size_t position = 0; position < m_panes.size(); ++position)
        if (m_panes[position]->isActive())
            place = static_cast<int32_t>(position);
    if (forward)
        std::rotate(m_panes.begin(), m_panes.begin() + 1, m_panes.end());
    else
        std::rotate(m_panes.begin(), m_panes.end() - 1, m_panes.end());
    // The window lays the panes out in their new order before one is activated. layoutSignal comes
    // last, so that updateLayout sees both the new order and the new active pane.
    if (const XpSharedPtr<PreviewViewCommands> commands = m_commands.lock())
        commands->fireLayout();
    m_panes[static_cast<size_t>(place)]->activate();
    layoutSignal.fire();
}

void PreviewViewManager::broadcastScroll(int32_t dx, int32_t dy, double zoom, bool invertSync, PreviewPane& source)
{
    // invertSync flips the setting for this one scroll: with sync on it gives false, with sync off
    // it gives true. The shown panes are called either way, and source lets a pane tell whether it
    // started the scroll.
    const bool sync = m_scrollSync.get() != invertSync;
    const int32_t shown = std::clamp(getPaneCount(), 0, kPaneTotal);
    // A copy: a pane's reaction may rotate the vector.
    const std::vector<XpSharedPtr<PreviewPane>> panes(m_panes.begin(), m_panes.begin() + shown);
    for (const XpSharedPtr<PreviewPane>& pane : panes)
        if (!pane->isHidden())
            pane->applyScroll(sync, dx, dy, zoom, &source);
}

void PreviewViewManager::commitDragAll()
{
    const int32_t shown = std::clamp(getPaneCount(), 0, kPaneTotal);
    for (int32_t position = 0; position < shown; ++position) {
        // A shared pointer is taken for each call, so the pane stays alive while its drag is
        // committed even if that leads to a change of the panes.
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
    // The picture counts as selectable only if the preview has its contents. Without them the
    // browser's selection is cleared, so that commands do not act on a picture the pane no longer
    // shows.
    const XpSharedPtr<Preview> preview = pane.getPreview();
    if (preview && preview->getContents()) {
        // The pane's own key comes first; the preview's key stands in when the pane has none.
        const PreviewKey key = pane.getKey().isEmpty() ? preview->key() : pane.getKey();
        // The thumbnail list moves to the item only with thumbnail sync on, but the item is
        // selected in both cases.
        if (m_values.thumbnailSync.get())
            browser->revealItem(key.getContentsKey(), key.getVersion());
        browser->selectItemOnly(key.getContentsKey(), key.getVersion());
    } else {
        browser->clearSelection();
    }
    // Comes after the selection has changed, as the state it refreshes is derived from that
    // selection.
    if (const XpSharedPtr<PreviewViewCommands> commands = m_commands.lock())
        commands->updateSelectionState();
}

// --- Context menu ---------------------------------------------------------------------------

namespace {

XpString menuText(const char16_t* key)
{
    return browser::getBrowserString(key);
}

} // namespace

// Fills the menu for the pane it was opened on and returns false, with nothing appended, if the
// browser, its view, the commands or the configuration is missing. Most entries act on the
// browser's selection, not on the pane; the pane itself decides only the zoom check mark.
bool PreviewViewManager::fillContextMenu(PreviewPane& pane, LfPopupMenu& menu)
{
    const XpSharedPtr<BrowserViewManager> browser = m_browser.lock();
    const XpSharedPtr<PreviewViewCommands> commands = m_commands.lock();
    LfConfiguration* config = m_configuration;
    if (!browser || !commands || !config)
        return false;
    const XpSharedPtr<PlBrowserView> view = xpDynamicPointerCast<PlBrowserView>(browser->getBrowserView());
    if (!view)
        return false;
    // Must run before the flags below are read, so that they describe the present selection and
    // the entries are enabled accordingly.
    commands->updateSelectionState();

    const bool selection = config->hasSelection().get();
    // The narrower flags are joined with selection, so a value left from an earlier selection
    // cannot enable an entry when nothing is selected.
    const bool allRaw = selection && config->selectionAllRaw().get();
    const bool settings = selection && config->selectionAllHaveVersions().get();
    const bool rotatable = selection && config->selectionRotatable().get();
    const bool showVersion = config->showVersion().get();
    // Changing the version needs a selection, visible versions and a single item that has
    // versions; if one is missing the entry is greyed.
    const bool versionChange = selection && showVersion && config->singleVzkWithVersions().get();
    const bool workspaceFilled = !config->workspaceEmpty().get();
    // setCommand only ever enables: the state is set as well.
    auto bind = [](LfMenu& target, uint32_t id, const LfLink<void>& link, bool enable) {
        target.setCommand(id, link, enable);
        target.enableItem(id, enable);
    };
    PlBrowserView* v = view.get();
    BrowserViewManager* b = browser.get();
    PreviewViewCommands* c = commands.get();

    menu.appendItem(kPvMenuOpenConverter, menuText(u"PreviewContextMenu/OpenTessaro_Win"));
    bind(menu, kPvMenuOpenConverter, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnFileOpenTessaro>(v), selection);
    menu.appendItem(kPvMenuChangeVersion, menuText(u"PreviewContextMenu/ChangeCurrentVersion_Win"));
    bind(menu, kPvMenuChangeVersion, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnChangeCurrentVersion>(v),
         versionChange);
    menu.appendItem(kPvMenuBatch, menuText(u"PreviewContextMenu/ExecDevelopment_Win"));
    bind(menu, kPvMenuBatch, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnTmbBatchDevelopment>(c),
         allRaw);
    menu.appendItem(kPvMenuSaveSettings, menuText(u"PreviewContextMenu/OutDevelopment_Win"));
    bind(menu, kPvMenuSaveSettings,
         LfVoidDelegate<BrowserViewManager, &BrowserViewManager::contentsSaveDevelopmentSettings>(b), settings);
    menu.appendItem(kPvMenuAddSettings, menuText(u"PreviewContextMenu/AddDevelopment_Win"));
    bind(menu, kPvMenuAddSettings,
         LfVoidDelegate<BrowserViewManager, &BrowserViewManager::contentsAddDevelopmentSettings>(b), settings);
    menu.appendItem(kPvMenuRotateRight, menuText(u"PreviewContextMenu/RotateR_Win"));
    bind(menu, kPvMenuRotateRight, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnPreviewRotateRight>(c),
         rotatable);
    menu.appendItem(kPvMenuRotateLeft, menuText(u"PreviewContextMenu/RotateL_Win"));
    bind(menu, kPvMenuRotateLeft, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnPreviewRotateLeft>(c),
         rotatable);
    menu.appendSeparator();
    menu.appendItem(kPvMenuCopy, menuText(u"PreviewContextMenu/Copy_Win"));
    bind(menu, kPvMenuCopy, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnFileCopy>(v), selection);
    menu.appendItem(kPvMenuRemove, menuText(u"PreviewContextMenu/WSPDelete_Win"));
    bind(menu, kPvMenuRemove, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnFileDelete>(v), selection);
    menu.appendItem(kPvMenuDelete, menuText(u"PreviewContextMenu/FileDelete_Win"));
    bind(menu, kPvMenuDelete, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnFileRemove>(v), selection);
    menu.appendSeparator();
    menu.appendItem(kPvMenuScrollSync, menuText(u"PreviewContextMenu/ScrollSync_Win"));
    bind(menu, kPvMenuScrollSync, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::toggleScrollSync>(this),
         true);
    menu.checkItem(kPvMenuScrollSync, config->scrollFlag().get());
    menu.appendSeparator();

    // The sub-menus belong to the menu they hang under.
    LfMutableMenu arrangement(new QMenu(menu.menu()));
    arrangement.appendItem(kPvMenuThumbsVert, menuText(u"Strings/ViewMode/PreviewLR_Win"));
    arrangement.appendItem(kPvMenuThumbsHorz, menuText(u"Strings/ViewMode/PreviewUD_Win"));
    menu.appendItem(kPvMenuArrangement, menuText(u"Strings/ViewMode/PreviewMethod_Win"));
    // The sub-menu is hung in before its commands are bound, because bind and checkItem reach its
    // items by id through the top menu. The other sub-menus follow the same order.
    menu.setSubMenuById(kPvMenuArrangement, arrangement);
    bind(menu, kPvMenuThumbsVert, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnThumbsVert>(c), true);
    bind(menu, kPvMenuThumbsHorz, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnThumbsHorz>(c), true);
    const int32_t thumbnailMode = config->thumbnailMode().get();
    // The mode is added to the first id, so kPvMenuThumbsHorz must directly follow
    // kPvMenuThumbsVert. Any other mode leaves both unchecked.
    if (thumbnailMode == 0 || thumbnailMode == 1)
        menu.checkItem(kPvMenuThumbsVert + static_cast<uint32_t>(thumbnailMode), true);

    LfMutableMenu panes(new QMenu(menu.menu()));
    static const char16_t* const kPaneTexts[] = {u"Strings/ViewMode/Preview1_Win", u"Strings/ViewMode/Preview2_Win",
                                                 u"Strings/ViewMode/Preview3_Win", u"Strings/ViewMode/Preview4_Win"};
    for (uint32_t i = 0; i < 4; ++i)
        panes.appendItem(kPvMenuPanes1 + i, menuText(kPaneTexts[i]));
    menu.appendItem(kPvMenuPanes, menuText(u"Strings/ViewMode/PreviewDivision_Win"));
    menu.setSubMenuById(kPvMenuPanes, panes);
    bind(menu, kPvMenuPanes1 + 0, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnViewPreview1>(c), true);
    bind(menu, kPvMenuPanes1 + 1, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnViewPreview2>(c), true);
    bind(menu, kPvMenuPanes1 + 2, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnViewPreview3>(c), true);
    bind(menu, kPvMenuPanes1 + 3, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnViewPreview4>(c), true);
    const int32_t viewMode = config->viewMode().get();
    // The ids run on from kPvMenuPanes1 while the mode counts from 1, so mode 3 checks
    // kPvMenuPanes1 + 2. The range test keeps an odd setting from checking an unrelated id.
    if (viewMode >= 1 && viewMode <= 4)
        menu.checkItem(kPvMenuPanes1 + static_cast<uint32_t>(viewMode - 1), true);

    LfMutableMenu zoom(new QMenu(menu.menu()));
    zoom.appendItem(kPvMenuFit, menuText(u"Strings/ZoomRatio/WindowFit_Win"));
    static const char16_t* const kZoomTexts[] = {u"Strings/ZoomRatio/25P_Win",  u"Strings/ZoomRatio/50P_Win",
                                                 u"Strings/ZoomRatio/75P_Win",  u"Strings/ZoomRatio/100P_Win",
                                                 u"Strings/ZoomRatio/200P_Win", u"Strings/ZoomRatio/400P_Win"};
    for (uint32_t i = 0; i < 6; ++i)
        zoom.appendItem(kPvMenuZoom25 + i, menuText(kZoomTexts[i]));
    menu.appendItem(kPvMenuZoom, menuText(u"PreviewContextMenu/ZoomRatio_Win"));
    menu.setSubMenuById(kPvMenuZoom, zoom);
    bind(menu, kPvMenuFit, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setWindowFit>(this), true);
    bind(menu, kPvMenuZoom25 + 0, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setZoom025>(this), true);
    bind(menu, kPvMenuZoom25 + 1, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setZoom050>(this), true);
    bind(menu, kPvMenuZoom25 + 2, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setZoom075>(this), true);
    bind(menu, kPvMenuZoom25 + 3, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setZoom1x>(this), true);
    bind(menu, kPvMenuZoom25 + 4, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setZoom2x>(this), true);
    bind(menu, kPvMenuZoom25 + 5, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setZoom4x>(this), true);
    // Fit and a fixed ratio exclude each other, so a fitted pane gets no percentage mark, whatever
    // ratio is stored.
    if (pane.isFit()) {
        menu.checkItem(kPvMenuFit, true);
    } else {
        static constexpr int32_t kPercents[] = {25, 50, 75, 100, 200, 400};
        // The cast cuts off the fraction: 0.759 gives 75 and checks the 75 percent entry, while
        // 0.6 gives 60 and checks none. The six listed ratios are exact in binary, so they are not
        // cut to one below.
        const int32_t percent = static_cast<int32_t>(pane.getZoomRatio() * 100);
        for (uint32_t i = 0; i < 6; ++i)
            if (kPercents[i] == percent)
                menu.checkItem(kPvMenuZoom25 + i, true);
    }

    LfMutableMenu grid(new QMenu(menu.menu()));
    grid.appendItem(kPvMenuGridNone + 0, menuText(u"Strings/Grid/Non_Win"));
    grid.appendItem(kPvMenuGridNone + 1, menuText(u"Strings/Grid/S_Win"));
    grid.appendItem(kPvMenuGridNone + 2, menuText(u"Strings/Grid/M_Win"));
    grid.appendItem(kPvMenuGridNone + 3, menuText(u"Strings/Grid/L_Win"));
    menu.appendItem(kPvMenuGrid, menuText(u"PreviewContextMenu/Grid_Win"));
    menu.setSubMenuById(kPvMenuGrid, grid);
    bind(menu, kPvMenuGridNone + 0, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setGridNone>(this), true);
    bind(menu, kPvMenuGridNone + 1, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setGrid50>(this), true);
    bind(menu, kPvMenuGridNone + 2, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setGrid100>(this), true);
    bind(menu, kPvMenuGridNone + 3, LfVoidDelegate<PreviewViewManager, &PreviewViewManager::setGrid200>(this), true);
    // The order must match the ids from kPvMenuGridNone on and the handlers bound above: a spacing
    // of 100 is at place 2 and checks kPvMenuGridNone + 2. A spacing not listed checks nothing.
    static constexpr int32_t kSpacings[] = {0, 50, 100, 200};
    for (uint32_t i = 0; i < 4; ++i)
        if (kSpacings[i] == m_values.gridSpacing.get())
            menu.checkItem(kPvMenuGridNone + i, true);
    menu.appendSeparator();

    menu.appendItem(kPvMenuNavigator, menuText(u"PreviewContextMenu/NavigationPalette_Win"));
    bind(menu, kPvMenuNavigator,
         LfVoidDelegate<PreviewViewManager, &PreviewViewManager::togglePreviewNaviVisibility>(this), true);
    menu.checkItem(kPvMenuNavigator, config->paletteNavigation().get());
    menu.appendItem(kPvMenuImageInfo, menuText(u"PreviewContextMenu/ImageInfoPalette_Win"));
    // Image information and histogram need a selection, the development palette needs one that is
    // all raw, and the navigator and the all-palettes entry are open at any time.
    bind(menu, kPvMenuImageInfo, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnViewPanelImage>(c),
         selection);
    menu.checkItem(kPvMenuImageInfo, config->paletteImageInfo().get());
    menu.appendItem(kPvMenuDevelopmentInfo, menuText(u"PreviewContextMenu/DevelopmentInfoPalette_Win"));
    bind(menu, kPvMenuDevelopmentInfo,
         LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnViewPanelDevelopment>(c), allRaw);
    menu.checkItem(kPvMenuDevelopmentInfo, config->paletteDevelopmentInfo().get());
    menu.appendItem(kPvMenuHistogram, menuText(u"PreviewContextMenu/HistogramPalette_Win"));
    bind(menu, kPvMenuHistogram, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnViewPanelHistogram>(c),
         selection);
    menu.checkItem(kPvMenuHistogram, config->paletteHistogramInfo().get());
    menu.appendItem(kPvMenuAllPalettes, menuText(u"PreviewContextMenu/AllPaletteView_Win"));
    bind(menu, kPvMenuAllPalettes, LfVoidDelegate<PreviewViewCommands, &PreviewViewCommands::OnViewPanelAll>(c), true);
    menu.appendSeparator();
    menu.appendItem(kPvMenuVersionStack, menuText(u"PreviewContextMenu/VersionStack_Win"));
    bind(menu, kPvMenuVersionStack, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::toggleShowVersion>(b),
         true);
    menu.checkItem(kPvMenuVersionStack, showVersion);
    menu.appendSeparator();

    LfMutableMenu rating(new QMenu(menu.menu()));
    rating.appendItem(kPvMenuRatingNone, menuText(u"Strings/Rating/Non_Win"));
    static const char16_t* const kRatingTexts[] = {u"Strings/Rating/1_Win", u"Strings/Rating/2_Win",
                                                   u"Strings/Rating/3_Win", u"Strings/Rating/4_Win",
                                                   u"Strings/Rating/5_Win"};
    for (uint32_t i = 0; i < 5; ++i)
        rating.appendItem(kPvMenuRating1 + i, menuText(kRatingTexts[i]));
    menu.appendItem(kPvMenuRating, menuText(u"PreviewContextMenu/Rating_Win"));
    menu.setSubMenuById(kPvMenuRating, rating);
    bind(menu, kPvMenuRatingNone, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnSetRating<-3>>(v), selection);
    // The argument is one below the number in the item's text: the item for 3 sends 2. The entry
    // without a rating sends -3, so the arguments must not be replaced by the item's place in the
    // menu.
    bind(menu, kPvMenuRating1 + 0, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnSetRating<0>>(v), selection);
    bind(menu, kPvMenuRating1 + 1, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnSetRating<1>>(v), selection);
    bind(menu, kPvMenuRating1 + 2, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnSetRating<2>>(v), selection);
    bind(menu, kPvMenuRating1 + 3, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnSetRating<3>>(v), selection);
    bind(menu, kPvMenuRating1 + 4, LfVoidDelegate<PlBrowserView, &PlBrowserView::OnSetRating<4>>(v), selection);

    LfMutableMenu find(new QMenu(menu.menu()));
    find.appendItem(kPvMenuFindAll, menuText(u"Strings/Find/All_Win"));
    for (uint32_t i = 0; i < 4; ++i) {
        XpString key;
        // This group counts from 1 and the next from 0: i = 0 gives the key Rating1_5 here and
        // Rating0 below. The ids must keep the same order, as the filter links are bound by the
        // same offsets.
        key.Format(u"Strings/Find/Rating%d_5_Win", static_cast<int>(i + 1));
        find.appendItem(kPvMenuFind1Up + i, menuText(key.GetString()));
    }
    for (uint32_t i = 0; i < 6; ++i) {
        XpString key;
        key.Format(u"Strings/Find/Rating%d_Win", static_cast<int>(i));
        find.appendItem(kPvMenuFind0 + i, menuText(key.GetString()));
    }
    menu.appendItem(kPvMenuFind, menuText(u"PreviewContextMenu/Find_Win"));
    menu.setSubMenuById(kPvMenuFind, find);
    // The filters depend on the workspace having items and not on a selection, since they choose
    // what is listed.
    bind(menu, kPvMenuFindAll, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterNon>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind1Up + 0, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating1_5>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind1Up + 1, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating2_5>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind1Up + 2, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating3_5>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind1Up + 3, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating4_5>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind0 + 0, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating0>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind0 + 1, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating1>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind0 + 2, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating2>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind0 + 3, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating3>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind0 + 4, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating4>(b),
         workspaceFilled);
    bind(menu, kPvMenuFind0 + 5, LfVoidDelegate<BrowserViewManager, &BrowserViewManager::setFilterRating5>(b),
         workspaceFilled);
    const int32_t mode = config->findMode().get();
    // One entry is checked in every case. Modes 0 to 5 map to the single ratings and 6 to 9 to the
    // ranges, so mode 8 checks kPvMenuFind1Up + 2, the entry bound to setFilterRating3_5. Any
    // other mode, negative ones included, falls back to the entry for all.
    uint32_t checked = kPvMenuFindAll;
    if (mode >= 0 && mode <= 5)
        checked = kPvMenuFind0 + static_cast<uint32_t>(mode);
    else if (mode >= 6 && mode <= 9)
        checked = kPvMenuFind1Up + static_cast<uint32_t>(mode - 6);
    menu.checkItem(checked, true);
    return true;
}

} // namespace pellora
