#include "pellora/browser/BrowserViewManager.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <QCursor>
#include <QGuiApplication>

#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
#include "base/XpResult.h"
#include "base/XpSystem.h"
#include "browser/BbBrowser.h"
#include "browser/BbFilterManager.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "browser/XfApplication.h"
#include "engine/core/RawVersionPreviewList.h"
#include "framework/BfDevelopmentParameters.h"
#include "imaging/XpImageIoRaw.h"
#include "pellora/browser/BrowserFilterComboBox.h"
#include "pellora/common/DlgProgressSimple.h"
#include "pellora/browser/PlBrowserView.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlLaunchers.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/common/PlPanels.h"
#include "pellora/workspace/PlRawWriter.h"
#include "pellora/browser/PlUIViewContents.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "uikit/LfMessage.h"

using namespace browser;

namespace pellora {

namespace {

// Rotation codes of the accessor: quarter turns.
constexpr int32_t kRotateRight = 3;
// Files named in the message of a copy that left some out; a count tells
// of the rest.
constexpr size_t kNamedCopyFailures = 5;
constexpr int32_t kRotateLeft = 1;

// The controller half the styles reach through their host: the two preview
// reactions come to the manager, the thumbnail-only layout goes to the
// workspace manager.
class Controller final : public PlBrowserController {
public:
    Controller(const XpSharedPtr<BrowserViewManager>& manager, BrowserViewServices* services)
        : m_manager(manager), m_services(services)
    {
    }
    void contentsPreviewSelectedInPlace() override
    {
        if (const XpSharedPtr<BrowserViewManager> manager = m_manager.lock())
            manager->contentsPreviewSelectedInPlace();
    }
    void contentsPreviewSelected() override
    {
        if (const XpSharedPtr<BrowserViewManager> manager = m_manager.lock())
            manager->contentsPreviewSelected();
    }
    void viewThumbnail() override
    {
        if (m_services && m_manager.lock())
            m_services->viewThumbnail();
    }

private:
    XpWeakPtr<BrowserViewManager> m_manager;
    BrowserViewServices* const m_services;
};

BbFilterManagerForContents* applicationFilterManager()
{
    BbApplication* application = BbApplication::getInstance();
    return application ? application->getFilterManager() : nullptr;
}

// The records of the tiles, each once, in the tiles' order.
BbContentsVector distinctContents(const std::vector<XpSharedPtr<BbUIObjectContents>>& tiles)
{
    BbContentsVector out;
    std::set<const BbContents*> seen;
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles)
        if (tile && tile->getContents() && seen.insert(tile->getContents().get()).second)
            out.push_back(tile->getContents());
    return out;
}

} // namespace

// --- Services and settings -------------------------------------------------------------

void BrowserViewServices::openWithDefaultProgram(const XpString& path)
{
    pellora::openWithDefaultProgram(path);
}

void BrowserViewServices::openInConverter(const XpString& path, int32_t version)
{
    pellora::openInConverter(path, version);
}

void BrowserViewServices::openManyInConverter(const std::vector<XpString>& paths)
{
    pellora::openManyInConverter(paths);
}

void BrowserViewServices::startTethraProgram()
{
    pellora::startTethraProgram();
}

bool BrowserViewServices::chooseFolder(XpString& path)
{
    return pellora::chooseFolder(path);
}

bool BrowserViewServices::chooseParametersFile(XpString& path, bool save, const XpString& baseName)
{
    return pellora::chooseParametersFile(path, save, baseName);
}

BrowserViewSettings BrowserViewSettings::of(LfConfiguration& configuration)
{
    BrowserViewSettings settings;
    settings.sortMode = &configuration.sortMode();
    settings.findMode = &configuration.findMode();
    settings.showVersion = &configuration.showVersion();
    settings.layoutMode = &configuration.layoutMode();
    settings.hasVisibleTiles = &configuration.hasVisibleTiles();
    return settings;
}

// --- The styles' host ------------------------------------------------------------------

bool BrowserViewContentsHost::postToBrowserViewManager(const XpSharedPtr<LfMessage>& message)
{
    const auto* command = dynamic_cast<const PlDelegateCommandMessage*>(message.get());
    const XpSharedPtr<BrowserViewManager> manager = m_manager.lock();
    if (!command || !command->link || !manager)
        return false;
    auto* window = dynamic_cast<PlBrowserView*>(manager->getBrowserView().get());
    return window && window->postCommand(command->link);
}

XpSharedPtr<PlBrowserController> BrowserViewContentsHost::getBrowserController()
{
    const XpSharedPtr<BrowserViewManager> manager = m_manager.lock();
    return manager ? manager->getBrowserController() : XpSharedPtr<PlBrowserController>();
}

// --- Construction ----------------------------------------------------------------------

BrowserViewManager::BrowserViewManager()
{
    m_view.reset(new PlUIViewContents());
    m_browser = lfCreate<BbBrowser>();
    m_browser->setView(m_view);
    if (PlDatabaseAccessor* workspace = accessor())
        m_browser->setDatabaseView(workspace->createFullView());
    const XpSharedPtr<PlBrowserView> window = lfCreate<PlBrowserView>(m_view, this);
    window->setBounds(XpRect(0, 0, 500, 500));
    m_browserView = window;
    // On the bus once made and plugged into the window: the news of items
    // listed, laid out and selected reach the window from now on.
    m_view->attach();
    m_browser->attach();
}

BrowserViewManager::~BrowserViewManager()
{
    if (auto* window = dynamic_cast<PlBrowserView*>(m_browserView.get()))
        window->detachManager();
    m_browserView.reset();
    // Notifications still queued may keep the browser a while: it lets the
    // view go now, while the application the view names is still there.
    if (m_browser) {
        m_browser->detachFromCore();
        m_browser->setActiveView(XpSharedPtr<BbUIView>());
        m_browser->setView(XpSharedPtr<BbUIView>());
    }
    m_browser.reset();
    m_view.reset();
}

void BrowserViewManager::bind(const XpSharedPtr<BrowserPreviewPanes>& previewPanes, BrowserViewServices* services,
                              const BrowserViewSettings& settings)
{
    if (m_bound)
        return;
    m_bound = true;
    m_panes = previewPanes;
    m_services = services;
    m_controller = lfCreate<Controller>(sharedThis<BrowserViewManager>(), services);
    if (settings.sortMode)
        sortMode.bind(*settings.sortMode, false);
    if (settings.findMode)
        findMode.bind(*settings.findMode, false);
    if (settings.showVersion)
        showVersion.bind(*settings.showVersion, false);
    if (settings.layoutMode)
        layoutMode.bind(*settings.layoutMode, false);
    if (settings.hasVisibleTiles)
        hasVisibleTiles.bind(*settings.hasVisibleTiles, false);

    // The stored choices are the browser's from the start.
    if (BbFilterManagerForContents* filter = applicationFilterManager()) {
        filter->setCriteria(static_cast<int32_t>(findMode.get()), false);
        filter->setShowVersions(showVersion.get(), false);
    }
    updateSort(sortMode.get());

    sortMode.changeLinks().add(LfDelegate<BrowserViewManager, int32_t, &BrowserViewManager::updateSort>(this));
    findMode.changeLinks().add(
        LfDelegate<BrowserViewManager, int32_t, &BrowserViewManager::setViewFilterRanking>(this));
    showVersion.changeLinks().add(
        LfDelegate<BrowserViewManager, bool, &BrowserViewManager::setShowVersionFilter>(this));
    layoutMode.changeLinks().addVoidLink(
        LfVoidDelegate<BrowserViewManager, &BrowserViewManager::updatePreviewContents>(this));
    // A workspace opened, made new or saved under a name starts sorted by
    // the shooting date.
    if (const XpSharedPtr<WorkspaceManager> workspace = WorkspaceManager::instance()) {
        const XpWeakPtr<BrowserViewManager> self = sharedThis<BrowserViewManager>();
        workspace->addWorkspaceChangedListener([self] {
            if (const XpSharedPtr<BrowserViewManager> manager = self.lock())
                manager->updateFromWorkspace();
        });
    }
}

PlDatabaseAccessor* BrowserViewManager::accessor() const
{
    PlApplication* application = PlApplication::getInstance();
    return application ? application->getDatabaseAccessor() : nullptr;
}

PlUIStyleContents* BrowserViewManager::contentsStyle(int32_t type) const
{
    return m_view ? dynamic_cast<PlUIStyleContents*>(m_view->findStyle(type)) : nullptr;
}

void BrowserViewManager::invalidateScrollMetrics()
{
    if (auto* window = dynamic_cast<PlBrowserView*>(m_browserView.get()))
        window->invalidateScrollMetrics();
    if (m_view)
        m_view->invalidate(true);
}

void BrowserViewManager::showError(const char16_t* key) const
{
    showPlMessageBox(kPlBoxTypeCommandError, getBrowserString(key));
}

bool BrowserViewManager::hasVersionData(const BbContents& contents)
{
    // As the filter sees it: a stack of stored versions read from the file.
    const XpSharedPtr<vize_moriva::RawVersionPreviewList> previews = contents.getVersionPreviews();
    return previews && previews->count() > 0 && contents.getVersionCount() > 0;
}

int32_t BrowserViewManager::standingVersion(const BbContents& contents) const
{
    return hasVersionData(contents) && showVersion.get() ? contents.getCurrentVersion() : -1;
}

XpSharedPtr<BbUIObject> BrowserViewManager::findTile(const XpSharedPtr<BbContents>& contents, int32_t version) const
{
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getTiles(tiles, true);
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles)
        if (tile->getContents() == contents && tile->getVersionIndex() == version)
            return tile;
    return XpSharedPtr<BbUIObject>();
}

void BrowserViewManager::rereadItem(const XpSharedPtr<BbContents>& contents)
{
    PlDatabaseAccessor* workspace = accessor();
    if (!workspace || !contents)
        return;
    // The file's information, tags and versions from the file anew, its
    // pictures dropped, and its tiles made again for the versions it has now.
    workspace->readContents(contents, 0);
    workspace->dropPictures(contents);
    remakeTiles(contents);
    notifyContentsUpdated(contents);
}

void BrowserViewManager::remakeTiles(const XpSharedPtr<BbContents>& contents)
{
    if (!m_view)
        return;
    // The item's tiles that were selected, focused or the anchor are
    // replaced: the new ones take their part, so that the commands that
    // follow find the item selected as before.
    std::vector<int32_t> selectedVersions;
    int32_t focusedVersion = -2;
    int32_t anchorVersion = -2;
    BbUIStyle* style = m_view->getStyle();
    {
        std::vector<XpSharedPtr<BbUIObjectContents>> selected;
        getSelectedTiles(selected);
        for (const XpSharedPtr<BbUIObjectContents>& tile : selected)
            if (tile->getContents() == contents)
                selectedVersions.push_back(tile->getVersionIndex());
        const auto* focused = style ? dynamic_cast<const BbUIObjectContents*>(style->getFocusObject().get()) : nullptr;
        if (focused && focused->getContents() == contents)
            focusedVersion = focused->getVersionIndex();
        const auto* anchor = style ? dynamic_cast<const BbUIObjectContents*>(style->getAnchorObject().get()) : nullptr;
        if (anchor && anchor->getContents() == contents)
            anchorVersion = anchor->getVersionIndex();
    }
    m_view->lock();
    m_view->contentsRemoved(contents);
    m_view->contentsAdded(contents);
    m_view->unlock();
    // The same version's new tile, else the tile that stands for the item
    // now (a version tile shown for a file that had none).
    auto replacement = [this, &contents](int32_t version) {
        XpSharedPtr<BbUIObject> tile = findTile(contents, version);
        return tile ? tile : findTile(contents, standingVersion(*contents));
    };
    for (int32_t version : selectedVersions)
        if (const XpSharedPtr<BbUIObject> tile = replacement(version))
            m_view->setObjectSelected(tile, true, false);
    if (style && focusedVersion != -2)
        if (const XpSharedPtr<BbUIObject> tile = replacement(focusedVersion))
            style->setFocus(tile, false);
    if (style && anchorVersion != -2)
        if (const XpSharedPtr<BbUIObject> tile = replacement(anchorVersion))
            style->setAnchor(tile);
}

// --- Listener of the styles ---------------------------------------------------------------

void BrowserViewManager::visibleTilesChanged()
{
    std::vector<XpSharedPtr<BbUIObjectContents>> shown;
    getTiles(shown, false);
    hasVisibleTiles = !shown.empty();
    updateCounts();
    if (PlUIStyleContents* style = m_view ? dynamic_cast<PlUIStyleContents*>(m_view->getStyle()) : nullptr) {
        PreviewKey key;
        if (style->takeItemToRefresh(&key))
            if (PlDatabaseAccessor* workspace = accessor())
                if (const XpSharedPtr<BbContents> contents = workspace->findContents(key.getContentsKey()))
                    rereadItem(contents);
    }
    if (m_services)
        m_services->visibleTilesChanged();
}

void BrowserViewManager::contentsUpdated(const XpSharedPtr<BbContents>& contents)
{
    notifyContentsUpdated(contents);
}

void BrowserViewManager::notifyContentsUpdated(const XpSharedPtr<BbContents>& contents)
{
    // Found gone by a check or by a read (on the worker, while the check may
    // rest): followed until it is back.
    if (contents && contents->getVersionState(-1) == bbVersionMissing && m_missingMarked)
        m_missingMarked();
    contentsUpdatedLinks.fire(contents);
}

// --- Filter and sort ------------------------------------------------------------------------

void BrowserViewManager::updateFromWorkspace()
{
    sortByShootingDate(true);
}

void BrowserViewManager::updateSort(const int32_t& mode)
{
    switch (mode) {
    case 0:
        sortByShootingDate(true);
        break;
    case 1:
        sortByShootingDate(false);
        break;
    case 2:
        sortBySecondKey(true);
        break;
    case 3:
        sortBySecondKey(false);
        break;
    default:
        break;
    }
}

void BrowserViewManager::setViewFilterRanking(const int32_t& code)
{
    if (BbFilterManagerForContents* filter = applicationFilterManager())
        filter->setCriteria(static_cast<int32_t>(code), true);
    invalidateScrollMetrics();
}

void BrowserViewManager::setShowVersionFilter(const bool& show)
{
    std::vector<XpSharedPtr<BbUIObjectContents>> selected;
    getSelectedTiles(selected);
    for (const XpSharedPtr<BbUIObjectContents>& tile : selected) {
        const XpSharedPtr<BbContents>& contents = tile->getContents();
        if (!contents || !hasVersionData(*contents))
            continue;
        const XpSharedPtr<BbUIObject> target = findTile(contents, show ? contents->getCurrentVersion() : -1);
        if (!target || target == tile)
            continue;
        m_view->setObjectSelected(tile, false, false);
        m_view->setObjectSelected(target, true, false);
    }
    if (BbFilterManagerForContents* filter = applicationFilterManager())
        filter->setShowVersions(show, true);
    invalidateScrollMetrics();
}

void BrowserViewManager::toggleShowVersion()
{
    showVersion = !showVersion.get();
}

void BrowserViewManager::sortByShootingDate(bool ascending)
{
    if (m_view)
        m_view->setSortKey(kPlSortShootingDate, ascending);
    invalidateScrollMetrics();
}

void BrowserViewManager::sortBySecondKey(bool ascending)
{
    if (m_view)
        m_view->setSortKey(kPlSortRating, ascending);
    invalidateScrollMetrics();
}

void BrowserViewManager::resortAndReveal(bool reveal)
{
    sortByShootingDate(true);
    if (!reveal)
        return;
    // Tiles are placed in their new order by the next layout, which then
    // brings the first selected one into view (before it the places are
    // those of the old order).
    if (PlUIStyleContents* style = m_view ? dynamic_cast<PlUIStyleContents*>(m_view->getStyle()) : nullptr)
        style->setRevealPending(true);
    invalidateScrollMetrics();
}

void BrowserViewManager::keepItemInView(const PreviewKey& key)
{
    if (PlUIStyleContents* style = m_view ? dynamic_cast<PlUIStyleContents*>(m_view->getStyle()) : nullptr) {
        style->setRevealItem(key);
        invalidateScrollMetrics();
    }
}

void BrowserViewManager::selectFirstTile(bool focus)
{
    auto* style = m_view ? dynamic_cast<PlUIStyleContents*>(m_view->getStyle()) : nullptr;
    if (!style)
        return;
    // The first tile in the order the user is about to see.
    style->applyPendingSort();
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getTiles(tiles, false);
    if (tiles.empty())
        return;
    const XpSharedPtr<BbUIObject> first = tiles.front();
    if (focus)
        style->setFocus(first, true);
    selectTile(first, true, false);
    style->setRevealPending(true);
    invalidateScrollMetrics();
}

// --- Styles and the preview panes -----------------------------------------------------------

void BrowserViewManager::switchToPreviewStyle(int32_t mode)
{
    if (!m_view)
        return;
    PlUIStyleContents* style = contentsStyle(1);
    const bool shown = m_view->getStyleType() == 1;
    const int32_t before = style ? style->tileArranger().getLayoutMode() : -1;
    if (style)
        style->setArrangeMode(mode);
    selectStyle(1);
    // The strip moved to another side of the previews: it opens where the
    // selection is, as a switch of layouts does.
    if (shown && style && style->tileArranger().getLayoutMode() != before) {
        style->setRevealPending(true);
        invalidateScrollMetrics();
    }
}

void BrowserViewManager::switchToThumbnailStyle() { selectStyle(2); }

void BrowserViewManager::selectStyle(int32_t type)
{
    if (!m_view)
        return;
    const int32_t before = m_view->getStyleType();
    // The selection, the focus and the range anchor go over to the other
    // layout: the two styles hold tiles of their own.
    using TileKey = std::pair<XpSharedPtr<BbContents>, int32_t>;
    auto keyOf = [](const XpSharedPtr<BbUIObject>& object) {
        const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
        return tile && tile->getContents() ? TileKey(tile->getContents(), tile->getVersionIndex()) : TileKey();
    };
    std::vector<TileKey> selected;
    BbUIObjectVector tiles;
    m_view->getSelectedObjects(tiles);
    for (const XpSharedPtr<BbUIObject>& object : tiles)
        if (const TileKey key = keyOf(object); key.first)
            selected.push_back(key);
    const BbUIStyle* old = m_view->getStyle();
    const TileKey focus = old ? keyOf(old->getFocusObject()) : TileKey();
    const TileKey anchor = old ? keyOf(old->getAnchorObject()) : TileKey();
    // Only the style in use hears of new and removed items: the one
    // switched to lists the workspace as it is now, an empty one too, for a
    // style that never listed anything takes no item that comes later.
    if (!m_view->selectStyle(type, false) || m_view->getStyleType() == before || !m_browser)
        return;
    m_browser->reload();
    for (const auto& [contents, version] : selected)
        m_view->setContentsSelected(contents, version, true, false);
    auto* now = dynamic_cast<PlUIStyleContents*>(m_view->getStyle());
    if (!now)
        return;
    auto find = [this](const TileKey& key) {
        return key.first ? m_view->findObjectForContents(key.first, key.second) : XpSharedPtr<BbUIObject>();
    };
    // The strip goes on from the tile that had the focus; the grid gives it
    // to the first selected tile. A Shift-click extends from the same
    // anchor in either.
    const TileKey focusTo = type == 1 || selected.empty() ? focus : selected.front();
    if (const XpSharedPtr<BbUIObject> object = find(focusTo))
        now->setFocus(object, true);
    if (const XpSharedPtr<BbUIObject> object = find(anchor.first ? anchor : focusTo))
        now->setAnchor(object);
    // The view opens where the focused tile is, not at the top.
    now->setRevealPending(true);
    invalidateScrollMetrics();
}

void BrowserViewManager::refreshItem(const PreviewKey& key)
{
    if (PlUIStyleContents* style = m_view ? dynamic_cast<PlUIStyleContents*>(m_view->getStyle()) : nullptr) {
        style->setItemToRefresh(key);
        invalidateScrollMetrics();
    }
}

void BrowserViewManager::updatePreviewContents()
{
    const XpSharedPtr<BrowserPreviewPanes> previewPanes = panes();
    if (!previewPanes)
        return;
    if (PlUIStyleContents* style = contentsStyle(1)) {
        style->setPreviewContents(previewPanes->getPreviewContents());
        if (m_view)
            m_view->setChanged(true);
    }
}

void BrowserViewManager::dropHiddenPreviews()
{
    const XpSharedPtr<BrowserPreviewPanes> previewPanes = panes();
    if (!previewPanes || !layoutMode.get())
        return;
    const std::vector<PlPreviewEntry> shown = previewPanes->getPreviewContents();
    PlDatabaseAccessor* workspace = accessor();
    for (size_t pane = 0; pane < shown.size(); ++pane) {
        const XpSharedPtr<BbContents>& previewed = shown[pane].contents;
        if (!previewed)
            continue;
        // The workspace's own record of the file, when it still has one.
        XpSharedPtr<BbContents> contents = workspace ? workspace->findContents(previewed->getLocation()) : previewed;
        const XpSharedPtr<BbUIObject> tile =
            contents ? findTile(contents, standingVersion(*contents)) : XpSharedPtr<BbUIObject>();
        if (!tile || !tile->isVisible())
            previewPanes->clearPane(static_cast<int32_t>(pane));
    }
    previewPanes->publishPaneContents();
}

bool BrowserViewManager::isShownByTile(const PreviewKey& key) const
{
    PlDatabaseAccessor* workspace = accessor();
    const XpSharedPtr<BbContents> contents = workspace ? workspace->findContents(key.getContentsKey()) : nullptr;
    const XpSharedPtr<BbUIObject> tile = contents ? findTile(contents, standingVersion(*contents)) : nullptr;
    return tile && tile->isVisible();
}

void BrowserViewManager::deselectHiddenTiles()
{
    if (!m_view)
        return;
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getTiles(tiles, true);
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles) {
        if (!tile->isSelected())
            continue;
        const XpSharedPtr<BbContents>& contents = tile->getContents();
        const XpSharedPtr<BbUIObject> standing =
            contents ? findTile(contents, standingVersion(*contents)) : XpSharedPtr<BbUIObject>();
        if (!standing || !standing->isVisible() || !tile->isVisible())
            m_view->setObjectSelected(tile, false, false);
    }
}

void BrowserViewManager::contentsPreviewSelected()
{
    const XpSharedPtr<BrowserPreviewPanes> previewPanes = panes();
    if (!previewPanes)
        return;
    std::vector<PreviewKey> keys;
    getSelectedPreviewKeys(keys);
    for (const PreviewKey& key : keys)
        previewPanes->setActivePaneContents(key);
    if (!keys.empty() && !layoutMode.get() && m_services)
        m_services->viewPreview1();
}

void BrowserViewManager::contentsPreviewSelectedInPlace()
{
    const XpSharedPtr<BrowserPreviewPanes> previewPanes = panes();
    if (!previewPanes)
        return;
    // The tile last clicked (it has the focus) when it is among the
    // selected ones, else the first selected.
    std::vector<PreviewKey> keys;
    getSelectedPreviewKeys(keys);
    const PreviewKey focused = focusedPreviewKey();
    if (!focused.isEmpty() && std::find(keys.begin(), keys.end(), focused) != keys.end())
        previewPanes->setActivePaneContents(focused);
    else if (!keys.empty())
        previewPanes->setActivePaneContents(keys.front());
    previewPanes->resetPaneVersions();
}

PreviewKey BrowserViewManager::focusedPreviewKey() const
{
    const BbUIStyle* style = m_view ? m_view->getStyle() : nullptr;
    const XpSharedPtr<BbUIObject> focus = style ? style->getFocusObject() : XpSharedPtr<BbUIObject>();
    const auto* tile = dynamic_cast<const BbUIObjectContents*>(focus.get());
    return tile && tile->getContents() ? PreviewKey(tile->getLocation(), tile->getVersionIndex()) : PreviewKey();
}

// --- Selection ----------------------------------------------------------------------------------

void BrowserViewManager::clearSelection()
{
    if (m_view)
        m_view->selectAll(0);
}

void BrowserViewManager::getSelectedContents(BbContentsVector& out) const
{
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getSelectedTiles(tiles);
    const BbContentsVector distinct = distinctContents(tiles);
    out.insert(out.end(), distinct.begin(), distinct.end());
}

void BrowserViewManager::getSelectedTiles(std::vector<XpSharedPtr<BbUIObjectContents>>& out) const
{
    if (m_browser)
        m_browser->getSelectedTiles(out);
}

void BrowserViewManager::getTiles(std::vector<XpSharedPtr<BbUIObjectContents>>& out, bool all) const
{
    if (m_browser)
        m_browser->getTiles(out, all);
}

void BrowserViewManager::getSelectedPreviewKeys(std::vector<PreviewKey>& out) const
{
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getSelectedTiles(tiles);
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles)
        out.emplace_back(tile->getLocation(), tile->getVersionIndex());
}

void BrowserViewManager::rememberSelection()
{
    m_rememberedSelection.clear();
    getSelectedPreviewKeys(m_rememberedSelection);
}

void BrowserViewManager::restoreRememberedSelection()
{
    const std::vector<PreviewKey> remembered = std::move(m_rememberedSelection);
    m_rememberedSelection.clear();
    PlDatabaseAccessor* workspace = accessor();
    if (!workspace || !m_view)
        return;
    for (const PreviewKey& key : remembered) {
        // The workspace's record of the item now (an item removed meanwhile
        // has none), and its tile of that version, else the one standing
        // for it: its versions may have changed.
        const XpSharedPtr<BbContents> contents = workspace->findContents(key.getContentsKey());
        if (!contents)
            continue;
        XpSharedPtr<BbUIObject> tile = findTile(contents, key.getVersion());
        if (!tile)
            tile = findTile(contents, standingVersion(*contents));
        // A tile still selected stays where the user scrolled; one the
        // filter hides is not selected behind the user's back.
        const XpSharedPtr<BbUIObject> target = tile ? tileStandingFor(tile, false) : tile;
        if (target && target->isVisible() && !target->isSelected())
            m_view->setObjectSelected(target, true, true);
    }
}

bool BrowserViewManager::selectionAddsToRemembered() const
{
    std::vector<PreviewKey> selected;
    getSelectedPreviewKeys(selected);
    return std::any_of(selected.begin(), selected.end(), [this](const PreviewKey& key) {
        return std::find(m_rememberedSelection.begin(), m_rememberedSelection.end(), key) ==
               m_rememberedSelection.end();
    });
}

bool BrowserViewManager::postCommand(const LfLink<void>& link)
{
    PlContentsHost* host = getPlContentsHost();
    return host && host->postToBrowserViewManager(XpSharedPtr<LfMessage>(new PlDelegateCommandMessage(link)));
}

void BrowserViewManager::revealItem(const BbContentsKey& key, int32_t version)
{
    PlDatabaseAccessor* workspace = accessor();
    const XpSharedPtr<BbContents> contents = workspace ? workspace->findContents(key) : XpSharedPtr<BbContents>();
    if (!contents || !m_view)
        return;
    XpSharedPtr<BbUIObject> tile = findTile(contents, version);
    if ((!tile || !tile->isVisible()) && version == contents->getCurrentVersion())
        tile = findTile(contents, -1);
    if (tile)
        m_view->scrollToShow(*tile);
}

void BrowserViewManager::selectItemOnly(const BbContentsKey& key, int32_t version)
{
    PlDatabaseAccessor* workspace = accessor();
    const XpSharedPtr<BbContents> contents = workspace ? workspace->findContents(key) : XpSharedPtr<BbContents>();
    if (!contents || !m_view)
        return;
    XpSharedPtr<BbUIObject> tile = findTile(contents, version);
    if ((!tile || !tile->isVisible()) && version == contents->getCurrentVersion())
        tile = findTile(contents, -1);
    if (!tile)
        return;
    m_view->selectAll(0);
    m_view->setObjectSelected(tile, true, false);
}

XpSharedPtr<BbUIObject> BrowserViewManager::tileStandingFor(const XpSharedPtr<BbUIObject>& tile,
                                                             bool useCurrentVersion) const
{
    const auto* contentsTile = dynamic_cast<const BbUIObjectContents*>(tile.get());
    if (!contentsTile)
        return XpSharedPtr<BbUIObject>();
    const XpSharedPtr<BbContents>& contents = contentsTile->getContents();
    if (!contents || !hasVersionData(*contents))
        return tile;
    int32_t version = -1;
    if (showVersion.get())
        version = useCurrentVersion ? contents->getCurrentVersion() : contentsTile->getVersionIndex();
    return findTile(contents, version);
}

void BrowserViewManager::selectTile(const XpSharedPtr<BbUIObject>& tile, bool useCurrentVersion, bool reveal)
{
    if (!m_view)
        return;
    if (const XpSharedPtr<BbUIObject> target = tileStandingFor(tile, useCurrentVersion))
        m_view->setObjectSelected(target, true, reveal);
}

// --- File commands ----------------------------------------------------------------------------

void BrowserViewManager::setRatingOfSelection(int32_t value)
{
    BbContentsVector selected;
    getSelectedContents(selected);
    setRatingForContents(selected, value);
}

void BrowserViewManager::setRatingForContents(const BbContentsVector& list, int32_t value)
{
    PlDatabaseAccessor* workspace = accessor();
    if (!workspace)
        return;
    std::set<const BbContents*> seen;
    PlRatingFailures failures;
    for (const XpSharedPtr<BbContents>& contents : list) {
        if (!contents || !seen.insert(contents.get()).second)
            continue;
        // The record and the workspace keep the rating even where the file
        // cannot: the user hears of those files below.
        failures.add(workspace->setRating(contents, value), contents->getPath());
        // Whoever shows the record follows, whether a tile of it is in view
        // or not.
        notifyContentsUpdated(contents);
    }
    failures.report();
}

void BrowserViewManager::openSelection(int32_t mode)
{
    if (!m_services)
        return;
    if (mode == kPlOpenTethra) {
        m_services->startTethraProgram();
        return;
    }
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getSelectedTiles(tiles);
    std::vector<XpString> many;
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles) {
        if (!tile->getContents())
            continue;
        const XpString path = tile->getContents()->getPath();
        if (mode == kPlOpenDefault) {
            m_services->openWithDefaultProgram(path);
        } else if (mode == kPlOpenConverter) {
            if (tiles.size() >= 2)
                many.push_back(path);
            else
                m_services->openInConverter(path, tile->getVersionIndex());
        }
    }
    if (!many.empty())
        m_services->openManyInConverter(many);
}

int32_t BrowserViewManager::checkFilesOnDisk(const BbContentsVector& records)
{
    PlDatabaseAccessor* workspace = accessor();
    if (!workspace)
        return 0;
    std::set<const BbContents*> seen;
    std::set<const BbContents*> changedRecords;
    for (const XpSharedPtr<BbContents>& contents : records) {
        if (!contents || !seen.insert(contents.get()).second)
            continue;
        const bool there = PlDatabaseAccessor::isReadableFile(contents->getPath());
        const bool marked = contents->getVersionState(-1) == bbVersionMissing;
        if (there == !marked)
            continue;
        changedRecords.insert(contents.get());
        takeFileAsItIs(contents, there);
    }
    if (changedRecords.empty())
        return 0;
    invalidateScrollMetrics();
    // The commands that need the files follow a selected file that went
    // away or came back.
    BbContentsVector selected;
    getSelectedContents(selected);
    if (m_services && std::any_of(selected.begin(), selected.end(), [&](const XpSharedPtr<BbContents>& contents) {
            return changedRecords.count(contents.get()) != 0;
        }))
        m_services->selectedFilesChanged();
    return int32_t(changedRecords.size());
}

void BrowserViewManager::refreshRewrittenItem(const XpSharedPtr<BbContents>& contents)
{
    if (!contents)
        return;
    takeFileAsItIs(contents, PlDatabaseAccessor::isReadableFile(contents->getPath()));
    invalidateScrollMetrics();
}

void BrowserViewManager::takeFileAsItIs(const XpSharedPtr<BbContents>& contents, bool there)
{
    PlDatabaseAccessor* workspace = accessor();
    if (!workspace || !contents)
        return;
    // Every tile of the file, a version's as well, shows the mark of a file
    // that has gone; back under its name, its pictures are read again as
    // for a file never read. Its tiles stay, and so do the selection and
    // what the workspace knows of the file (its rating among it).
    workspace->dropPictures(contents);
    contents->clearImages();
    bool versionsChanged = false;
    if (there) {
        // What the file holds now: it may have changed while it was away,
        // and a file away since the workspace was opened was never read
        // (its versions among what it holds).
        const int32_t versions = contents->getVersionCount();
        const bool stacked = hasVersionData(*contents);
        workspace->readContents(contents, 0);
        versionsChanged = versions != contents->getVersionCount() || stacked != hasVersionData(*contents);
    }
    for (int32_t v = -1; v < contents->getVersionCount(); ++v)
        contents->setVersionState(there ? bbVersionUnknown : bbVersionMissing, v);
    // A tile for each version it holds now.
    if (versionsChanged)
        remakeTiles(contents);
    notifyContentsUpdated(contents);
}

bool BrowserViewManager::checkFollowedFilesOnDisk(bool everyRecord)
{
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getTiles(tiles, true);
    BbContentsVector records = distinctContents(tiles);
    auto missing = [](const XpSharedPtr<BbContents>& contents) {
        return contents->getVersionState(-1) == bbVersionMissing;
    };
    if (!everyRecord) {
        // The records of the tiles in view, then those marked as missing
        // (checkFilesOnDisk looks at a record given twice once).
        BbContentsVector followed;
        if (m_view) {
            m_view->lock();
            BbUIStyle* style = m_view->getStyle();
            if (const XpSharedPtr<BbUIObjectComposite> shown = style ? style->getVisibleObjects() : nullptr)
                for (const XpSharedPtr<BbUIObject>& object : shown->children())
                    if (const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
                        tile && tile->getContents())
                        followed.push_back(tile->getContents());
            m_view->unlock();
        }
        std::copy_if(records.begin(), records.end(), std::back_inserter(followed), missing);
        records = std::move(followed);
    }
    checkFilesOnDisk(records);
    return std::any_of(records.begin(), records.end(), missing);
}

bool BrowserViewManager::tilesInSightDrawn() const
{
    if (!m_view)
        return false;
    // The last frame drawn and shown: the view rests.
    const auto* canvas = dynamic_cast<const PlBaseView*>(m_browserView.get());
    if (!canvas || canvas->isTicking() || m_view->isFramePending() || !m_view->isResting())
        return false;
    bool any = false;
    bool drawn = true;
    m_view->lock();
    BbUIStyle* style = m_view->getStyle();
    if (const XpSharedPtr<BbUIObjectComposite> shown = style ? style->getVisibleObjects() : nullptr) {
        for (const XpSharedPtr<BbUIObject>& object : shown->children()) {
            const auto* tile = dynamic_cast<const BbUIObjectContents*>(object.get());
            if (!tile || !tile->getContents())
                continue;
            any = true;
            // What the tile draws: the version's picture, the item's own
            // (or its larger one), or the mark of a file that cannot be read.
            const BbContents& contents = *tile->getContents();
            const int32_t version = tile->getVersionIndex();
            if (contents.getVersionState(version) < 0)
                continue;
            const bool picture = contents.getThumbnail(version) || (version == -1 && contents.getLargeImage());
            drawn = drawn && picture;
        }
    }
    m_view->unlock();
    return any && drawn;
}

BbContentsVector BrowserViewManager::keepReachable(const BbContentsVector& records)
{
    BbContentsVector reachable;
    std::vector<XpString> away;
    for (const XpSharedPtr<BbContents>& contents : records) {
        if (!contents)
            continue;
        if (XpFileOperation::FileExists(contents->getPath()))
            reachable.push_back(contents);
        else if (std::find(away.begin(), away.end(), contents->getPath()) == away.end())
            away.push_back(contents->getPath());
    }
    if (!away.empty()) {
        // Their tiles show why.
        checkFilesOnDisk(records);
        plTellUnreachableFiles(away);
    }
    return reachable;
}

std::vector<XpSharedPtr<BbUIObjectContents>> BrowserViewManager::keepReachable(
    const std::vector<XpSharedPtr<BbUIObjectContents>>& tiles)
{
    const BbContentsVector reachable = keepReachable(distinctContents(tiles));
    std::vector<XpSharedPtr<BbUIObjectContents>> kept;
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles)
        if (tile && std::find(reachable.begin(), reachable.end(), tile->getContents()) != reachable.end())
            kept.push_back(tile);
    return kept;
}

void BrowserViewManager::copySelectionToFolder()
{
    BbContentsVector selected;
    getSelectedContents(selected);
    if (selected.empty() || !m_services)
        return;
    // A file that cannot be reached now is left out, by name.
    selected = keepReachable(selected);
    if (selected.empty())
        return;
    XpPathList paths;
    for (const XpSharedPtr<BbContents>& contents : selected)
        paths.push_back(contents->getPath());
    XpString folder;
    if (!m_services->chooseFolder(folder))
        return;
    // A name taken in the folder keeps its file; the user hears which files
    // were not copied, and why.
    std::vector<XpString> taken;
    std::vector<XpString> failed;
    for (const XpString& path : paths) {
        if (XpFileOperation::Exists(XpFileOperation::JoinPath(folder, XpFileOperation::GetFileName(path))))
            taken.push_back(path);
        else if (XpFileOperation::ShellCopyFiles(XpPathList{path}, folder) != XP_OK)
            failed.push_back(path);
    }
    XpString shownFolder = folder;
    if (shownFolder.GetLength() > 1)
        XpFileOperation::RemoveTrailingSeparator(shownFolder);
    shownFolder = xpGetDisplayPath(shownFolder);
    XpString text;
    for (const auto& [files, one, several] :
         {std::tuple{&taken, u"Errors/Contents/CopyNameTaken1", u"Errors/Contents/CopyNameTaken"},
          std::tuple{&failed, u"Errors/Contents/CopyFailed1", u"Errors/Contents/CopyFailed"}}) {
        if (files->empty())
            continue;
        XpString part;
        if (files->size() == 1)
            part.Format(getBrowserString(one).GetString(),
                        xpGetDisplayText(XpFileOperation::GetFileName(files->front())).GetString(),
                        shownFolder.GetString());
        else
            part.Format(getBrowserString(several).GetString(), shownFolder.GetString(),
                        plNamesOfFiles(*files, kNamedCopyFailures).GetString());
        text += text.IsEmpty() ? part : XpString(u"\n\n") + part;
    }
    if (!text.IsEmpty())
        showPlMessageBox(kPlBoxTypeCommandError, text);
}

void BrowserViewManager::makeSelectedVersionCurrent()
{
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getSelectedTiles(tiles);
    bool failed = false;
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles) {
        const XpSharedPtr<BbContents>& contents = tile->getContents();
        const int32_t version = tile->getVersionIndex();
        if (!contents || !hasVersionData(*contents) || version < 0)
            continue;
        XpImageIoQMT_RAW writer;
        if (writer.SetCurrentVersion(contents->getPath(), version) != XP_OK) {
            failed = true;
            continue;
        }
        contents->setCurrentVersion(version);
        PlDatabaseAccessor::takeFileFacts(contents);
    }
    invalidateScrollMetrics();
    if (failed)
        showError(u"Errors/Contents/CurrentVersion");
}

void BrowserViewManager::removeSelection(bool ask)
{
    BbContentsVector selected;
    getSelectedContents(selected);
    if (selected.empty())
        return;
    // Files are deleted only on Yes: No, a box that was not shown (no
    // host, no text) or closed changes nothing.
    if (ask && showPlMessageBox(kPlBoxTypeRemove, getBrowserString(u"Warnings/Contents/Remove")) != kPlAnswerYes)
        return;
    PlDatabaseAccessor* workspace = accessor();
    if (!workspace)
        return;
    const XpSharedPtr<BrowserPreviewPanes> previewPanes = panes();
    bool refused = false;
    for (const XpSharedPtr<BbContents>& contents : selected) {
        // With deletion the file goes to the trash first; a file the trash
        // refuses stays where it was, and so does its item.
        if (ask && workspace->deleteContents(contents) != XP_OK) {
            refused = true;
            continue;
        }
        if (previewPanes)
            previewPanes->clearPanesShowing(PreviewKey(contents->getLocation(), -1));
        workspace->removeContents(contents->getLocation());
    }
    if (refused)
        showError(u"Errors/Contents/Delete");
}

BbContentsVector BrowserViewManager::rotate(const BbContentsVector& list, int32_t code)
{
    // Each file on its own: one that cannot be written is not turned, and
    // the caller hears which.
    BbContentsVector failed;
    PlDatabaseAccessor* workspace = accessor();
    for (const XpSharedPtr<BbContents>& contents : list)
        if (contents && (!workspace || workspace->updateFile(contents, code) != XP_OK))
            failed.push_back(contents);
    return failed;
}

BbContentsVector BrowserViewManager::rotateRight(const BbContentsVector& list)
{
    return rotate(list, kRotateRight);
}

BbContentsVector BrowserViewManager::rotateLeft(const BbContentsVector& list)
{
    return rotate(list, kRotateLeft);
}

void BrowserViewManager::rotateSelectionRight()
{
    BbContentsVector selected;
    getSelectedContents(selected);
    rotateRight(selected);
}

void BrowserViewManager::rotateSelectionLeft()
{
    BbContentsVector selected;
    getSelectedContents(selected);
    rotateLeft(selected);
}

DlgProgressSimple* BrowserViewManager::createProgressDialog()
{
    return new DlgProgressSimple();
}

void BrowserViewManager::contentsAddDevelopmentSettings()
{
    if (!m_services)
        return;
    XpString path;
    if (!m_services->chooseParametersFile(path, false, u"*"))
        return;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<DlgProgressSimple> progress(createProgressDialog());
    progress->showModeless(nullptr);

    // What went wrong, naming the file it is about; shown once the progress
    // window is gone.
    XpString error;
    BfDevelopmentParameters parameters;
    XpIniDict* dict = XpIniDict::Create();
    if (!dict || dict->Load(path.GetString()) != XP_OK || parameters.Load(*dict) != XP_OK)
        error.Format(getBrowserString(u"Errors/Develop/Load").GetString(),
                     xpGetDisplayText(XpFileOperation::GetFileName(path)).GetString());
    if (dict)
        XpIniDict::Release(dict);

    PlDatabaseAccessor* workspace = accessor();
    if (error.IsEmpty() && workspace) {
        std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
        getSelectedTiles(tiles);
        rememberSelection();
        progress->setPosition(10);
        // Each item once, however many of its version tiles are selected:
        // every write adds a version. A file that cannot be reached now is
        // left out, by name.
        const BbContentsVector items = keepReachable(distinctContents(tiles));
        const int32_t n = static_cast<int32_t>(items.size());
        for (int32_t i = 0; i < n; ++i) {
            const XpSharedPtr<BbContents>& contents = items[static_cast<size_t>(i)];
            const XpResult written = writeDevelopmentParametersToRaw(parameters, contents->getPath());
            if (written != XP_OK) {
                error.Format(getBrowserString(written == XP_E_FORMAT_UNSUPPORTED ? u"Errors/Develop/AddFormat"
                                                                                 : u"Errors/Develop/AddFile")
                                 .GetString(),
                             xpGetDisplayText(XpFileOperation::GetFileName(contents->getPath())).GetString());
                if (i > 0) {
                    error += u" ";
                    error += getBrowserString(u"Errors/Develop/AddBefore");
                }
                break;
            }
            progress->setPosition((i + 1) * 90 / n + 10);
            // The item keeps its record and is read again.
            rereadItem(contents);
        }
        if (layoutMode.get()) {
            m_rememberedSelection.clear();
            m_services->setPreviewAfterImport();
        }
    }
    progress->close();
    progress.reset();
    QGuiApplication::restoreOverrideCursor();
    if (!error.IsEmpty())
        showPlMessageBox(kPlBoxTypeCommandError, error);
}

void BrowserViewManager::contentsSaveDevelopmentSettings()
{
    const XpSharedPtr<BrowserPreviewPanes> previewPanes = panes();
    if (!previewPanes || !m_services)
        return;
    PreviewKey key;
    XpSharedPtr<BfDevelopmentParameters> parameters;
    if (!previewPanes->getActivePreview(&key, &parameters))
        return;
    PlDatabaseAccessor* workspace = accessor();
    // The preview may still be reading its settings: a bounded wait.
    for (int32_t attempt = 0; !parameters && attempt < 10; ++attempt) {
        if (!workspace || !workspace->contains(key.getContentsKey()))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!previewPanes->getActivePreview(&key, &parameters))
            return;
    }
    if (!parameters)
        return;
    const XpString mainPath = workspace ? workspace->getKeyPath(key.getContentsKey()) : key.getContentsKey().getLastPath();
    XpString folder, title, extension;
    XpFileOperation::SplitPath(mainPath, &folder, &title, &extension);
    XpString suffix;
    suffix.Format(u"-ver%d", static_cast<int>(key.getVersion()));
    XpString destination;
    if (!m_services->chooseParametersFile(destination, true, title + suffix + extension))
        return;
    if (parameters->writeFile(destination) != XP_OK)
        showError(u"Errors/Develop/Save");
}

// --- Toolbar controls ----------------------------------------------------------------------------

XpSharedPtr<BrowserFilterComboBox> BrowserViewManager::createFilterComboBox()
{
    return lfCreate<BrowserFilterComboBox>(findMode);
}

XpSharedPtr<BrowserContentCountDisplay> BrowserViewManager::createCountDisplay()
{
    return lfCreate<BrowserContentCountDisplay>(shownCount, totalCount);
}

namespace {

XpSharedPtr<BrowserVersionButton> versionButton(LfConfiguration::BoolValue& showVersion, bool show)
{
    const XpSharedPtr<BrowserVersionButton> button = lfCreate<BrowserVersionButton>(show);
    button->loadPixmap(show ? u"ButtonVersionShow" : u"ButtonVersionHide");
    button->setToolTip(getLocalizedString(show ? u"ToolTip/VersionShow" : u"ToolTip/VersionHide"), false);
    button->linkedValue.bind(showVersion, true);
    return button;
}

} // namespace

XpSharedPtr<BrowserVersionButton> BrowserViewManager::createVersionHideButton()
{
    return versionButton(showVersion, false);
}

XpSharedPtr<BrowserVersionButton> BrowserViewManager::createVersionShowButton()
{
    return versionButton(showVersion, true);
}

// --- Counts ------------------------------------------------------------------------------------------

void BrowserViewManager::updateCounts()
{
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    getTiles(tiles, true);
    // The total is what the rating filter chooses from: the tiles the
    // version choice leaves (with the versions shown, every tile but the
    // stack tile of an item with versions; with them hidden, the stack
    // tiles), as the filter decides it. A version hidden with the others is
    // not filtered out: with no rating chosen both numbers are equal.
    const bool versionsShown = showVersion.get();
    int32_t total = 0;
    int32_t shown = 0;
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles) {
        const XpSharedPtr<BbContents>& contents = tile->getContents();
        bool versionHidden = false;
        if (contents && contents->hasVersionStack()) {
            const bool isVersion = tile->getVersionIndex() >= 0;
            versionHidden = versionsShown ? !isVersion && contents->getVersionCount() > 0 : isVersion;
        }
        if (!versionHidden)
            ++total;
        if (tile->getDisplayLevel() > 0)
            ++shown;
    }
    totalCount = total;
    shownCount = shown;
}

} // namespace pellora
