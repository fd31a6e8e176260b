/*
 * Builds the program's main window and joins the settings, the workspace manager, the browser, the
 * previews and the menus. Values travel by change links: a command or a panel writes a setting,
 * and the links made in bindSettings refresh the menus, note a workspace change or update the
 * status bar. Many of the callbacks hold a weak token from m_alive, which the destructor resets
 * before it takes the views down. Commands are offered to the workspace manager first, and the
 * rest are handled here. Construction goes from settings to window to browser, and destruction
 * runs the other way.
 */
#include "pellora/app/MainFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include "base/XpFileOperation.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "browser/BbBrowser.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIView.h"
#include "pellora/common/BackgroundPrompts.h"
#include "pellora/browser/BrowserFilterComboBox.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/workspace/FolderCheck.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainToolbar.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/browser/PlBrowserView.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/common/PlFramework.h"
#include "pellora/preview/PlImageDataSource.h"
#include "pellora/common/PlLaunchers.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "pellora/common/PlWindowPlacement.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewInfoBar.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewToolbar.h"
#include "pellora/preview/PreviewInfoBar.h"
#include "pellora/preview/PreviewToolbar.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/app/RootPanel.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiMonitors.h"
#include "ui/UiPrompt.h"
#include "ui/UiString.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfControl.h"
#include "uikit/LfLink.h"

using namespace browser;

namespace pellora {

namespace {

// Indexed by command id less 341, so 343 gives 0.75. The range test in onCommand has to change
// together with the length of this table.
constexpr double kZoomSteps[6] = {0.25, 0.5, 0.75, 1.0, 2.0, 4.0};
// Indexed by command id less 350, so 352 gives 100.
constexpr int32_t kGridSpacings[4] = {0, 50, 100, 200};

// A link calling a function while its owner's token lives.
template <class T>
class FunctionLink final : public LfLink<T> {
public:
    // The token is held weakly, so a link does not prolong its owner's life. A value may keep its
    // links after the owner is gone; invoke then returns false before it touches anything the
    // function captured.
    FunctionLink(std::weak_ptr<int> alive, std::function<void(const T&)> function)
        : m_alive(std::move(alive)), m_function(std::move(function))
    {
    }
    bool invoke(const T& value) override
    {
        if (m_alive.expired())
            return false;
        m_function(value);
        return true;
    }
    bool isAlive() const override { return !m_alive.expired(); }
    // The copy carries the same token and so expires with the same owner. onChange and mirror hand
    // temporaries to add, which makes copying part of normal use.
    LfLink<T>* clone() const override { return new FunctionLink(*this); }

private:
    std::weak_ptr<int> m_alive;
    std::function<void(const T&)> m_function;
};

// The function gets no value and reads the settings it needs itself. That lets one function serve
// values of different types, as the menu refresh in bindSettings does.
template <class V, class F>
void onChange(V& value, const std::weak_ptr<int>& alive, F function)
{
    using T = decltype(value.get());
    value.changeLinks().add(FunctionLink<T>(alive, [function](const T&) { function(); }));
}

// Keeps two values of different kinds equal: the model's value first, then
// every change of either side.
template <class A, class B>
void mirror(A& model, B& shown, const std::weak_ptr<int>& alive)
{
    using TA = decltype(model.get());
    using TB = decltype(shown.get());
    // Assigned before the links below are added, so this first copy does not run back into the
    // model.
    shown = static_cast<TB>(model.get());
    model.changeLinks().add(FunctionLink<TA>(alive, [&shown](const TA& v) {
        // The comparison ends the echo. When the model goes from 1 to 2, shown becomes 2, its own
        // link fires, finds the model already at 2 and stops. The values must convert both ways
        // without loss, or the converted value would be written back into the model.
        if (shown.get() != static_cast<TB>(v))
            shown = static_cast<TB>(v);
    }));
    // Both sides are captured by reference, so the token has to expire before either value is
    // destroyed. The destructor resets m_alive before it lets go of the browser and the workspace
    // manager.
    shown.changeLinks().add(FunctionLink<TB>(alive, [&model](const TB& v) {
        if (model.get() != static_cast<TA>(v))
            model = static_cast<TA>(v);
    }));
}

XpString settingsFilePath(const XpString& folder)
{
    // An empty folder means the standard settings folder. The folder is created if it is missing,
    // but the file is not: the caller gets a path that may not exist yet.
    const XpString base = folder.IsEmpty() ? getSettingsFolderPath(true) : folder;
    if (!XpFileOperation::FolderExists(base))
        XpFileOperation::CreateDirectories(base);
    return XpFileOperation::JoinPath(base, XpString(u"config.xml"));
}

} // namespace

// --- The pieces the frame makes for the browser, the panes and the bars ---------

class MainFrame::Parts : public PlContentsHost, public PlBrowserViewHost, public BrowserViewServices {
public:
    // One object serves three host interfaces and mostly forwards to the frame. It keeps a plain
    // reference, so the destructor takes it out of the global host slots and closes its task
    // target while the frame's members still exist.
    explicit Parts(MainFrame& frame) : m_frame(frame) {}

    // PlContentsHost.
    XpSharedPtr<PlContentsListener> getContentsListener() override { return m_frame.m_browser; }
    bool postToBrowserViewManager(const XpSharedPtr<LfMessage>& message) override
    {
        // Messages of another class, a null message and a command without a link are refused with
        // false, so the sender can tell that nothing was queued.
        const auto* command = dynamic_cast<const PlDelegateCommandMessage*>(message.get());
        if (!command || !command->link)
            return false;
        // The link is copied into the task, so it stays valid when the message is released before
        // the task runs.
        const XpSharedPtr<LfLink<void>> link = command->link;
        return target.post(0, [link] { link->invoke(); });
    }
    XpSharedPtr<PlBrowserController> getBrowserController() override
    {
        return m_frame.m_browser ? m_frame.m_browser->getBrowserController() : XpSharedPtr<PlBrowserController>();
    }

    // PlBrowserViewHost.
    void updateSelectionState() override { m_frame.m_workspace->updateSelectionState(); }
    PlSelectionState selectionState() const override
    {
        // A snapshot taken from the settings rather than from the browser. It is as fresh as the
        // last updateSelectionState.
        LfConfiguration& c = m_frame.configuration();
        PlSelectionState state;
        state.hasSelection = c.hasSelection().get();
        state.allRaw = c.selectionAllRaw().get();
        state.allHaveVersions = c.selectionAllHaveVersions().get();
        state.anyRaw = c.selectionAnyRaw().get();
        state.rotatable = c.selectionRotatable().get();
        return state;
    }
    bool isPreviewLayout() const override { return m_frame.configuration().layoutMode().get(); }
    bool isShowVersion() const override { return m_frame.configuration().showVersion().get(); }
    int32_t findMode() const override { return m_frame.configuration().findMode().get(); }
    void selectionChanged(const XpSharedPtr<BbUIObject>&) override
    {
        // A selected file renamed or deleted meanwhile shows so.
        BbContentsVector selected;
        // The files are checked before the selection state is worked out, so the state follows
        // what the check found.
        m_frame.m_browser->getSelectedContents(selected);
        m_frame.m_browser->checkFilesOnDisk(selected);
        m_frame.m_workspace->updateSelectionState();
    }
    // The browser listed one more item: the last of an import completes it.
    void contentsListed(const XpSharedPtr<BbUIObject>&) override { m_frame.m_workspace->onImportReported(); }
    // onCommand has no case of its own for 520 and 521: the rotations work because
    // routeToWorkspaceManager is asked first.
    void rotateRight() override { m_frame.onCommand(520); }
    void rotateLeft() override { m_frame.onCommand(521); }
    void batchDevelopment() override { m_frame.onCommand(510); }
    // In the preview layout a thumbnail's menu is the active pane's.
    bool fillPreviewPaneMenu(LfPopupMenu& menu) override
    {
        if (!m_frame.m_previews)
            return false;
        const XpSharedPtr<PreviewPane> pane = m_frame.m_previews->activePane();
        return pane && m_frame.m_previews->fillContextMenu(*pane, menu);
    }
    void dropCheck(PlDropInfo& info) override
    {
        // The flag is set and not cleared here, so a stop decided earlier by someone else stands.
        // Without keys there is nothing to drag out and the check is skipped.
        if (info.keys && m_frame.checkExternalDrag(info.screenPoint, *info.keys))
            info.stop = true;
    }

    // BrowserViewServices.
    void openWithDefaultProgram(const XpString& path) override { pellora::openWithDefaultProgram(path); }
    void openInConverter(const XpString& path, int32_t version) override { pellora::openInConverter(path, version); }
    void openManyInConverter(const std::vector<XpString>& paths) override { pellora::openManyInConverter(paths); }
    void startTethraProgram() override { pellora::startTethraProgram(); }
    bool chooseFolder(XpString& path) override { return pellora::chooseFolder(path); }
    bool chooseParametersFile(XpString& path, bool save, const XpString& baseName) override
    {
        return pellora::chooseParametersFile(path, save, baseName);
    }
    void visibleTilesChanged() override
    {
        m_frame.updateMenuDisplay();
        m_frame.m_workspace->onFilterApplied();
    }
    void selectedFilesChanged() override { m_frame.m_workspace->updateSelectionState(); }
    void setPreviewAfterImport() override { m_frame.m_workspace->setPreviewAfterImport(); }
    void viewPreview1() override { m_frame.m_workspace->OnViewPreview1(); }
    void viewThumbnail() override { m_frame.m_workspace->OnViewThumbnail(); }

    UiTaskTarget target;

private:
    MainFrame& m_frame;
};

// --- Prompts ----------------------------------------------------------------------

class MainFrame::PromptAdapter final : public UiWindowAdapter {
public:
    explicit PromptAdapter(MainFrame& frame) : m_frame(frame) {}
    ~PromptAdapter() override { closeAdapter(); }
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        return notification && m_frame.showPromptNotification(*notification);
    }
    int32_t redraw() override { return 0; }

private:
    MainFrame& m_frame;
};

bool MainFrame::showPromptNotification(BfNotification& notification)
{
    // False leaves the notification untouched. That covers one already handled or answered, so the
    // user is not asked twice.
    if (!uiIsPromptType(notification.getType()) || notification.isHandled() || notification.isAnswered())
        return false;
    // The type number alone does not prove the class, so a notification of a prompt type that is
    // no BfNotificationWithPrompt is passed over as well.
    auto* prompt = dynamic_cast<BfNotificationWithPrompt*>(&notification);
    if (!prompt)
        return false;
    // A handler that has been set replaces the message box entirely. Either way the answer is
    // known on return and is stored in the notification before true is reported.
    const int32_t answer = m_promptHandler ? m_promptHandler(*prompt)
                                           : uiShowPrompt(*prompt, m_window.get(), &kPlMessageBoxIds);
    notification.setResult(answer);
    return true;
}

// --- Construction ------------------------------------------------------------

MainFrame::MainFrame(PelloraWinApp* app, const XpString& settingsFolder) : m_app(app)
{
    // The settings: the defaults, then the file.
    m_workspace = WorkspaceManager::createInstance(settingsFilePath(settingsFolder));
    // Defaults come before the load, so a value missing from the file keeps its default and one
    // present in it wins.
    m_workspace->resetDefaults();
    // An unreadable "config.xml" is set aside and the user told once.
    const bool loaded = loadSettingsAtStartup(configuration()) == 0;
    // The launchers start the programs the settings name.
    const std::weak_ptr<int> alive = m_alive;
    // The path is looked up when a launcher asks, not now, so a later change of the setting is
    // followed. Once the token has expired the answer is an empty path.
    auto setting = [this, alive](LfConfiguration::StringValue& (LfConfiguration::*value)()) {
        return [this, alive, value] { return alive.expired() ? XpString() : (configuration().*value)().get(); };
    };
    setPlInstalledPrograms(
        {setting(&LfConfiguration::converterProgramPath), setting(&LfConfiguration::tethraProgramPath)});

    m_window = std::make_unique<MainFrameFragment>(*this);
    // What asks nothing is said in this window's status bar.
    setPlNoticeBoard(m_window.get());
    // The saved place and size at once: whatever stores the placement from
    // here on (the workspace's baseline does) stores these, not the size
    // the window was made with.
    applyWindowPlacementNow();
    m_parts = std::make_unique<Parts>(*this);
    m_dispatcher = std::make_unique<PipeDispatcher>(pipeRequestHandler());
    if (!loaded)
        storeWindowPlacement();

    // buildBrowser comes first: buildRoot takes the browser's view and bindSettings links to the
    // previews. The settings loaded above are already in place, so filling them does not count as
    // a change of the workspace.
    buildBrowser();
    buildRoot();
    bindSettings();
    // The framework's prompts come to this window.
    m_promptAdapter = std::make_unique<PromptAdapter>(*this);
    if (BfApplication* application = getBfApplication())
        m_promptAdapter->connectPlug(*application);
    m_printPrompts = std::make_unique<BackgroundPromptAnswerer>();
    joinWorkspaceManager();

    // The untitled workspace's baseline: what "unchanged" is compared with.
    m_workspace->saveBaseline();
    updateMenuDisplay();
    // Building the window and refreshing the menus write settings that bindSettings watches. The
    // flag is cleared after them so that a fresh start does not ask to save.
    m_workspace->setModified(false);
    setWindowTitle();
    applyWindowPlacementNow();
}

MainFrame::~MainFrame()
{
    // Does nothing if the program has already called it, thanks to m_shutDown.
    shutdown();
    // The functions handed over in the constructor capture this frame, so they are replaced before
    // it goes.
    setPlInstalledPrograms({});
    if (BfApplication* application = getBfApplication())
        UiWindowAdapter::disconnectPlug(*application);
    m_promptAdapter.reset();
    m_printPrompts.reset();
    leaveWorkspaceManager();
    // From here on the links and callbacks that check the token do nothing. It has to come before
    // the root, the browser and the window are released, because their teardown may still change
    // values that are being watched.
    m_alive.reset();
    // The slot is global and may have been taken over by another host, so it is emptied if it
    // still points at this frame's object.
    if (getPlBrowserViewHost() == m_parts.get())
        setPlBrowserViewHost(nullptr);
    if (getPlContentsHost() == m_parts.get())
        setPlContentsHost(nullptr);
    m_parts->target.close();
    if (m_root) {
        // The panel is emptied and parted from its host window before its last reference here
        // goes, while the window itself still exists.
        m_root->removeAllChildren();
        m_root->setHostWindow(nullptr);
        m_root.reset();
    }
    leavePreviews();
    // The view can be held elsewhere and outlive the manager, so it is told to let go of the
    // manager first.
    if (auto* view = dynamic_cast<PlBrowserView*>(m_browser ? m_browser->getBrowserView().get() : nullptr))
        view->detachManager();
    m_browser.reset();
    removePlNoticeBoard(m_window.get());
    m_window.reset();
    // The frame's own reference goes before destroyInstance, which then drops the manager's global
    // one. The settings live in the manager, so nothing after this line may call configuration().
    m_workspace.reset();
    WorkspaceManager::destroyInstance();
}

LfConfiguration& MainFrame::configuration() { return m_workspace->getConfiguration(); }

void MainFrame::buildBrowser()
{
    // The hosts are registered before the browser manager is made, so its parts find them while
    // they are being built.
    setPlContentsHost(m_parts.get());
    setPlBrowserViewHost(m_parts.get());
    m_browser = lfCreate<BrowserViewManager>();
    // bind receives m_previews, so the previews have to exist by then.
    makePreviews();
    m_browser->bind(m_previews, m_parts.get(), BrowserViewSettings());
    LfConfiguration& c = configuration();
    const std::weak_ptr<int> alive = m_alive;
    m_browser->sortMode = c.sortMode().get();
    mirror(c.sortMode(), m_browser->sortMode, alive);
    mirror(c.findMode(), m_browser->findMode, alive);
    mirror(c.showVersion(), m_browser->showVersion, alive);
    mirror(c.layoutMode(), m_browser->layoutMode, alive);
    mirror(c.hasVisibleTiles(), m_browser->hasVisibleTiles, alive);
}

void MainFrame::buildRoot()
{
    LfConfiguration& c = configuration();
    const std::weak_ptr<int> alive = m_alive;

    RootPanelParts parts;
    parts.browserView = m_browser->getBrowserView();
    joinPreviews();
    placePreviews(parts);

    MainToolbarModel toolbarModel;
    // The toolbar gets addresses of the values, not copies, so it can follow and change them
    // directly. The configuration must therefore outlive the toolbar.
    toolbarModel.layoutMode = &c.layoutMode();
    toolbarModel.showVersion = &c.showVersion();
    toolbarModel.selectionToggle = &c.selectionToggle();
    toolbarModel.hasSelection = &c.hasSelection();
    toolbarModel.selectionAllRaw = &c.selectionAllRaw();
    toolbarModel.selectionRotatable = &c.selectionRotatable();
    toolbarModel.activePaneHasPreview = &c.activePaneHasPreview();
    MainToolbarCommands commands;
    // Turns a command id into a button's action. The token is checked at the click, since the
    // toolbar may be held longer than the frame.
    auto command = [this, alive](uint32_t id) {
        return [this, alive, id] {
            if (!alive.expired())
                onCommand(id);
        };
    };
    // The buttons go through onCommand like the menus, so both behave the same. Ids such as 201,
    // 210 or 310 have no case there and depend on routeToWorkspaceManager taking them.
    commands.open = command(201);
    commands.save = command(202);
    commands.addFolder = command(211);
    commands.addFile = command(210);
    commands.copy = command(530);
    commands.remove = command(540);
    commands.converter = command(501);
    commands.batch = command(510);
    commands.rotateLeft = command(521);
    commands.rotateRight = command(520);
    commands.viewPreview = command(310);
    commands.viewThumbnail = command(311);
    parts.mainToolbar = lfCreate<MainToolbar>(toolbarModel, commands);

    // Held weakly by the function below, so the root panel does not keep the browser manager
    // alive. Once the manager is gone, switching the style does nothing.
    XpWeakPtr<BrowserViewManager> browser = m_browser;
    placeBrowserControls(parts);
    // Limited to the layouts there are: a stored mode of 7 counts as 4 panes and a negative one as
    // none.
    parts.paneCount = [this] { return std::clamp<int32_t>(configuration().viewMode().get(), 0, 4); };
    parts.switchBrowserStyle = [browser](int32_t mode) {
        if (const XpSharedPtr<BrowserViewManager> manager = browser.lock()) {
            if (mode == 0)
                manager->switchToThumbnailStyle();
            else
                manager->switchToPreviewStyle(mode);
        }
    };
    parts.focusActivePane = [this, alive] {
        if (alive.expired())
            return;
        // Hidden panes are passed over, since a pane beyond the current view mode may still be
        // marked active.
        for (const XpSharedPtr<PreviewPane>& pane : panes())
            if (pane->isActive() && !pane->isHidden())
                pane->setFocus();
    };

    m_root = lfCreate<RootPanel>(c, std::move(parts));

    // The client area: a plain widget the root panel's window lives in; the
    // panel follows its size.
    class ClientArea final : public QWidget {
    public:
        ClientArea(MainFrame& frame) : m_frame(frame) {}

    protected:
        void resizeEvent(QResizeEvent* event) override
        {
            QWidget::resizeEvent(event);
            // relayout returns early without a root or a central widget, so a resize during
            // construction or teardown does no harm.
            m_frame.relayout();
        }

    private:
        MainFrame& m_frame;
    };
    auto* client = new ClientArea(*this);
    m_window->setRootWidget(client);
    m_rootHost = std::make_unique<LfBaseUIBase>(nullptr, client);
    m_root->setHostWindow(m_rootHost.get());
    // Done once by hand, because a resize event that came before the panel had its host window
    // laid out nothing useful.
    relayout();
}

void MainFrame::bindSettings()
{
    LfConfiguration& c = configuration();
    const std::weak_ptr<int> alive = m_alive;
    // Registered for each setting the menus show. updateMenuDisplay recomputes the whole menu
    // state, so it does not matter which setting changed or how often it is called.
    auto menus = [this] { updateMenuDisplay(); };
    onChange(c.viewMode(), alive, menus);
    onChange(c.layoutMode(), alive, menus);
    onChange(c.paletteNavigation(), alive, menus);
    onChange(c.paletteImageInfo(), alive, menus);
    onChange(c.paletteDevelopmentInfo(), alive, menus);
    onChange(c.paletteHistogramInfo(), alive, menus);
    onChange(c.thumbnailMode(), alive, menus);
    onChange(c.sortMode(), alive, menus);
    onChange(c.findMode(), alive, menus);
    onChange(c.scrollFlag(), alive, menus);
    onChange(c.previewMode(), alive, menus);
    onChange(c.previewZoomRatio(), alive, menus);
    onChange(c.gridMode(), alive, menus);
    onChange(c.showToolbar(), alive, menus);
    onChange(c.showVersion(), alive, menus);
    onChange(c.hasVisibleTiles(), alive, menus);
    onChange(c.workspaceEmpty(), alive, menus);
    onChange(c.selectionToggle(), alive, menus);
    // With nothing selected the palettes' items follow the active pane.
    onChange(c.activePaneHasPreview(), alive, menus);
    // selectionToggle stands for "the selection changed"; its value means nothing. The browser is
    // asked for the selected items when the status text is built.
    onChange(c.selectionToggle(), alive, [this] { updateStatusText(); });
    onChange(c.workspaceEmpty(), alive, [this] {
        if (m_root)
            m_root->enableBrowserControls(!configuration().workspaceEmpty().get());
    });
    // Runs when the workspace manager saves, opens or empties the workspace. The title depends on
    // the path, which those steps can change.
    m_workspace->addWorkspaceChangedListener([this, alive] {
        if (alive.expired())
            return;
        setWindowTitle();
        // A notice of the workspace before goes with it.
        if (m_window)
            m_window->clearNotice();
    });
    // The workspace is changed by a change of what it stores: the settings
    // of its header and what the panes show (its items are counted where
    // they change: imports, removals, ratings).
    auto changed = [this] { m_workspace->noteChange(); };
    // A setting stored in the workspace's header belongs in this group as well as in the menu
    // group; one left out could change without the user being asked to save it.
    onChange(c.viewMode(), alive, changed);
    onChange(c.thumbnailMode(), alive, changed);
    onChange(c.layoutThumbWidth(), alive, changed);
    onChange(c.sortMode(), alive, changed);
    onChange(c.findMode(), alive, changed);
    onChange(c.previewMode(), alive, changed);
    onChange(c.previewZoomRatio(), alive, changed);
    // m_previews may be null, and then what the panes show is not watched. The new list is not
    // passed on: panesChanged gets no argument.
    if (m_previews)
        m_previews->panesContents().changeLinks().add(FunctionLink<std::vector<PlPreviewEntry>>(
            alive, [this](const std::vector<PlPreviewEntry>&) { m_workspace->panesChanged(); }));
}

// --- Window and menus ----------------------------------------------------------

MenuSettings MainFrame::menuSettings()
{
    LfConfiguration& c = configuration();
    MenuSettings s;
    s.previewLayout = c.layoutMode().get();
    s.viewMode = c.viewMode().get();
    s.ratingFilter = c.findMode().get();
    s.fitToWindow = c.previewMode().get();
    s.zoomRatio = c.previewZoomRatio().get();
    s.gridSpacing = c.gridMode().get();
    s.thumbnailMode = c.thumbnailMode().get();
    s.scrollSync = c.scrollFlag().get();
    s.showToolbar = c.showToolbar().get();
    s.showVersionStack = c.showVersion().get();
    s.navigatorPalette = c.paletteNavigation().get();
    s.informationPalette = c.paletteImageInfo().get();
    s.developmentPalette = c.paletteDevelopmentInfo().get();
    s.histogramPalette = c.paletteHistogramInfo().get();
    s.hasVisibleTiles = c.hasVisibleTiles().get();
    s.workspaceEmpty = c.workspaceEmpty().get();
    s.hasSelection = c.hasSelection().get();
    s.menuHasSelection = c.menuHasSelection().get();
    s.selectionAllRaw = c.selectionAllRaw().get();
    s.selectionAllHaveVersions = c.selectionAllHaveVersions().get();
    s.selectionAnyRaw = c.selectionAnyRaw().get();
    s.selectionRotatable = c.selectionRotatable().get();
    s.singleVzkWithVersions = c.singleVzkWithVersions().get();
    const XpString tethra = c.tethraProgramPath().get();
    // Looks at the disk on each menu refresh, so the menu follows a program installed or removed
    // while this one runs. The empty path is ruled out first.
    s.tethraProgramExists = !tethra.IsEmpty() && XpFileOperation::FileExists(tethra);
    // A pane's preview counts in the preview layout alone. In the thumbnail layout the pane may
    // still hold a picture, but the commands for it must not be offered.
    s.activePaneHasPreview = c.layoutMode().get() && c.activePaneHasPreview().get();
    const XpSharedPtr<PreviewPane> pane = m_previews ? m_previews->activePane() : XpSharedPtr<PreviewPane>();
    const XpSharedPtr<Preview> preview = pane ? pane->getPreview() : XpSharedPtr<Preview>();
    const XpSharedPtr<BbContents> contents = preview ? preview->getContents() : XpSharedPtr<BbContents>();
    // The chain above may end early at a missing pane, preview or contents; each step then gives a
    // null pointer and the result is false.
    s.activePaneRaw = s.activePaneHasPreview && contents && contents->isRaw();
    return s;
}

void MainFrame::updateMenuDisplay()
{
    if (!m_window)
        return;
    LfConfiguration& c = configuration();
    const MenuState state = computeMenuState(menuSettings());
    m_window->applyMenuState(state);
    // Panes beyond the view mode keep their pictures while hidden: a larger
    // view mode or Ctrl+Tab brings them back.
    c.anyPaletteVisible() = state.anyPaletteVisible;
    // While the picture is fitted the stored ratio is kept at 1.0. This is why setZoom turns
    // fitting off before it writes a ratio.
    if (c.previewMode().get())
        c.previewZoomRatio() = 1.0;
    if (m_entryPoints.updatePalettes)
        m_entryPoints.updatePalettes();
}

void MainFrame::setWindowTitle()
{
    if (!m_window)
        return;
    PLWorkspace& workspace = m_workspace->getWorkspace();
    const XpString title = workspace.hasOwnPath()
                               ? formatLocalizedString(XpString(u"Strings/WindowTitleFormat"), workspace.getPath())
                               : getLocalizedString(XpString(u"Strings/ApplicationName"));
    m_window->setWindowTitle(uiToQString(title));
}

void MainFrame::selectionChanged()
{
    BbContentsVector selected;
    m_browser->getSelectedContents(selected);
    LfConfiguration& c = configuration();
    c.hasSelection() = !selected.empty();
    c.menuHasSelection() = !selected.empty();
    // Flipped last, after the two flags, so that whoever listens to it reads the new state.
    // Flipping makes it a change even when hasSelection stays true, as when one item is swapped
    // for another.
    c.selectionToggle() = !c.selectionToggle().get();
}

void MainFrame::updateStatusText()
{
    if (!m_window || !m_browser)
        return;
    BbContentsVector selected;
    m_browser->getSelectedContents(selected);
    std::vector<XpString> paths;
    // Empty entries are left out, so the status text counts the items that have contents.
    for (const XpSharedPtr<BbContents>& contents : selected)
        if (contents)
            paths.push_back(contents->getPath());
    m_window->setStatusText(selectionStatusText(paths));
}

void MainFrame::relayout()
{
    if (!m_root || !m_window || !m_window->centralWidget())
        return;
    const QWidget* client = m_window->centralWidget();
    // Never smaller than its parts need: in a window made smaller than its
    // least size the panel is cut off at the window's edges rather than
    // laid over itself.
    const XpSize least = m_root->leastSize();
    // With a least width of 600 in a client area of 500 the panel is 600 wide and its right 100
    // are cut off. The least size is asked for anew each time, as it can change with the parts
    // shown.
    m_root->setBounds(XpRect(0, 0, std::max(client->width(), least.x), std::max(client->height(), least.y)));
    m_root->rebuildLayout();
    m_root->updateLayout();
    m_window->keepLeastClientSize(QSize(least.x, least.y));
}

void MainFrame::storeWindowPlacement()
{
    if (!m_window)
        return;
    LfConfiguration& c = configuration();
    const bool maximised = m_window->isMaximized();
    // While maximised, the flag is stored and the rectangle is left alone, so the size from before
    // maximising is what a later start returns to.
    c.windowMaxMode() = maximised;
    if (maximised)
        return;
    // Qt may have no valid normal geometry, for instance before the window has been shown; the
    // current geometry then stands in.
    const QRect normal = m_window->normalGeometry().isValid() ? m_window->normalGeometry() : m_window->geometry();
    // Where the program put the window to fit the screen is not the user's
    // choice: while it is still there, the rectangle it was placed by stays.
    if (m_placement.placed &&
        (m_placement.withPosition ? normal == m_placement.at : normal.size() == m_placement.at.size())) {
        // If a stored width of 3000 was cut to 1900 for a smaller screen, 3000 is stored again
        // until the user resizes the window, so it comes back on the large screen. Where positions
        // are not honoured the size alone is compared.
        c.windowRect() = m_placement.from;
        return;
    }
    // The far edges are computed because QRect::right() is one less than left plus width. For left
    // 100 and width 800 this stores 900, and the width read back is 800; with right() the window
    // would shrink by one at each start.
    c.windowRect() = XpRect(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height());
}

void MainFrame::applyWindowPlacementNow()
{
    if (!m_window)
        return;
    LfConfiguration& c = configuration();
    // The position only where the window system takes it, and never off
    // every screen; the size no larger than the screen's.
    const XpRect rect = plPlaceWindow(c.windowRect().get(), uiMonitors(), MainFrameFragment::kMinimumWidth,
                                      MainFrameFragment::kMinimumHeight);
    // The rectangle is the one stored: the window's own, without the frame
    // the window system adds (a move would place the frame there, and the
    // window would creep by the frame's width at every start).
    const bool withPosition = windowPositionsHonoured();
    if (withPosition)
        m_window->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    else
        m_window->resize(rect.Width(), rect.Height());
    // Keeps the rectangle asked for beside the one the window really took, which
    // storeWindowPlacement compares. The geometry is read before the window may be maximised
    // below.
    m_placement = {true, withPosition, c.windowRect().get(), m_window->geometry()};
    // One bit is set or cleared and the other window states stay as they are.
    if (c.windowMaxMode().get())
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    else
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
}

void MainFrame::onFrameSize()
{
    // Size events that arrive while the window is still being built are ignored, so they cannot
    // overwrite the stored placement.
    if (!m_root)
        return;
    storeWindowPlacement();
    onFirstSize();
}

void MainFrame::onFirstSize()
{
    if (m_firstSizeHandled || !m_window->isVisible())
        return;
    // Set before the test for files waiting to be opened: when there are some, the startup chooser
    // is skipped for good rather than shown at the next resize.
    m_firstSizeHandled = true;
    if (!pendingOpenList().empty())
        return;
    relayout();
    // After the window is on the screen.
    const std::weak_ptr<int> alive = m_alive;
    // The window is the timer's context, so Qt drops the call if the window is destroyed first;
    // the token covers the frame itself.
    QTimer::singleShot(0, m_window.get(), [this, alive] {
        if (!alive.expired())
            runStartupChooser();
    });
}

void MainFrame::runStartupChooser()
{
    // Marks the time in which requests from the pipe are to be held. The flag is lowered before
    // runHeld, and runHeld is called even if no chooser is set, so held requests are not left
    // waiting.
    m_chooserRunning = true;
    if (m_startupChooser)
        m_startupChooser();
    m_chooserRunning = false;
    if (m_dispatcher)
        m_dispatcher->runHeld();
}

bool MainFrame::allThumbnailsRead(const std::vector<XpString>& paths, int32_t* found)
{
    PlApplication* application = PlApplication::getInstance();
    PlDatabaseAccessor* accessor = application ? application->getDatabaseAccessor() : nullptr;
    if (found)
        *found = 0;
    if (!accessor)
        return false;
    // The loop goes on after a miss so that *found is complete: three paths, one of them without a
    // record, give 2 and false. An empty list gives true as long as there is an accessor.
    bool all = true;
    for (const XpString& path : paths) {
        const XpSharedPtr<BbContents> contents = accessor->findContents(PlDatabaseAccessor::makeKey(path));
        if (!contents) {
            all = false;
            continue;
        }
        // Counts records found, whether or not their thumbnail has been read.
        if (found)
            ++*found;
        // After the first miss the && no longer asks the remaining items for their thumbnails.
        all = all && contents->getThumbnail(-1);
    }
    return all;
}

bool MainFrame::tilesListedAndShown(const std::vector<XpString>& paths, int32_t* listed)
{
    PlApplication* application = PlApplication::getInstance();
    PlDatabaseAccessor* accessor = application ? application->getDatabaseAccessor() : nullptr;
    if (listed)
        *listed = 0;
    if (!accessor || !m_browser)
        return false;
    std::vector<XpSharedPtr<BbUIObjectContents>> tiles;
    m_browser->getTiles(tiles, true);
    // Tiles are matched by the identity of their contents, not by path. The pointers are only
    // compared, and the tiles vector keeps the objects behind them alive.
    std::set<const BbContents*> tiled;
    for (const XpSharedPtr<BbUIObjectContents>& tile : tiles)
        tiled.insert(tile->getContents().get());
    bool all = true;
    for (const XpString& path : paths) {
        const XpSharedPtr<BbContents> contents = accessor->findRecordOf(path);
        // A record without a tile counts as not listed, so an imported file the browser has yet to
        // show makes the result false.
        if (!contents || tiled.count(contents.get()) == 0) {
            all = false;
            continue;
        }
        if (listed)
            ++*listed;
    }
    // Listing is not enough: the tiles in sight must have been drawn as well. For an empty list of
    // paths this alone decides.
    return all && m_browser->tilesInSightDrawn();
}

// --- Commands ---------------------------------------------------------------------

void MainFrame::setZoom(double ratio)
{
    LfConfiguration& c = configuration();
    // Fitting goes off first. Written the other way round, a ratio of 2.0 would trigger
    // updateMenuDisplay while fitting is still on, which would put it back to 1.0.
    c.previewMode() = false;
    c.previewZoomRatio() = ratio;
}

void MainFrame::onCommand(uint32_t id)
{
    // Menus and toolbar buttons can still send commands while the window is being taken down;
    // after shutdown they are dropped.
    if (m_shutDown)
        return;
    if (routeToWorkspaceManager(id))
        return;
    // The File and View commands the workspace manager carries out went
    // there above; what is left is the window's and the browser's own.
    LfConfiguration& c = configuration();
    // Null when the view is of another class; the commands that need it then do nothing but still
    // count as handled.
    auto* view = dynamic_cast<PlBrowserView*>(m_browser->getBrowserView().get());
    switch (id) {
    case 240:
        if (view)
            view->OnFileOpenTethra();
        return;
    case 510:
        if (m_entryPoints.batchDevelopment)
            m_entryPoints.batchDevelopment();
        return;
    case 57665:
        m_window->close();
        return;
    case 57670:
        if (m_app)
            m_app->onHelp();
        return;
    case 57664:
        if (m_app)
            m_app->onAppAbout();
        return;
    case 340:
        // The zoom ratio needs no write here: the change link on previewMode runs
        // updateMenuDisplay, which sets it to 1.0.
        c.previewMode() = true;
        return;
    case 361:
        c.paletteNavigation() = !c.paletteNavigation().get();
        return;
    case 370:
        m_browser->toggleShowVersion();
        return;
    case 410:
        // Commands 420 to 425 and 431 to 434 further down set 0 to 9, so -1 is a value none of
        // them can produce.
        c.findMode() = -1;
        return;
    case 501:
        if (view)
            view->OnFileOpenTessaro();
        return;
    case 505:
        if (view)
            view->OnChangeCurrentVersion();
        return;
    case 511:
        m_browser->contentsSaveDevelopmentSettings();
        return;
    case 512:
        m_browser->contentsAddDevelopmentSettings();
        return;
    case 530:
    case 57634:
        if (view)
            view->OnFileCopy();
        return;
    case 540:
        if (view)
            view->OnFileDelete();
        return;
    case 545:
        if (view)
            view->OnFileRemove();
        return;
    case 550:
        c.scrollFlag() = !c.scrollFlag().get();
        return;
    default:
        break;
    }
    // Ranges are mapped by subtraction: 345 is step 4, a ratio of 2.0; 403 gives rating 2; 425
    // gives find mode 5 and 431 goes on with 6. Ids in the gaps, such as 426 to 430, do nothing.
    // The first two ranges also keep the table indexes in bounds.
    if (id >= 341 && id <= 346)
        setZoom(kZoomSteps[id - 341]);
    else if (id >= 350 && id <= 353)
        c.gridMode() = kGridSpacings[id - 350];
    else if (id == 400)
        m_browser->setRatingOfSelection(-3);
    else if (id >= 401 && id <= 405)
        m_browser->setRatingOfSelection(int32_t(id - 401));
    else if (id >= 420 && id <= 425)
        c.findMode() = int32_t(id - 420);
    else if (id >= 431 && id <= 434)
        c.findMode() = int32_t(id - 425);
}

bool MainFrame::checkExternalDrag(const XpPoint& screenPoint, const std::vector<PreviewKey>& keys)
{
    if (!m_root)
        return false;
    // The keys are copied into the function, so it does not depend on the caller's vector.
    // Building the paths waits until the root panel calls it.
    return m_root->checkExternalDragDrop(screenPoint, [this, keys] {
        // One path per key, in the same order and without removing repeats. The first key alone
        // supplies the drag picture; with no keys an empty request is passed.
        std::vector<XpString> paths;
        for (const PreviewKey& key : keys)
            paths.push_back(key.getContentsKey().getLastPath());
        // The picture: the first item's preview, read by the program's
        // reader as the panes read theirs, only when a target asks for it.
        const PlDragPreviewRequest picture =
            keys.empty() ? PlDragPreviewRequest() : plReaderDragPreview(m_workspace->getPreviewReader(), keys.front());
        // A handler that has been set takes the place of the real drag and gets the same paths and
        // picture.
        if (m_imageDrag)
            m_imageDrag(paths, picture);
        else
            startImageDrag(m_window.get(), paths, picture);
    });
}

// --- Files and workspaces ---------------------------------------------------------

void MainFrame::importPaths(const std::vector<XpString>& paths) { importFiles(paths, false, true); }

int32_t MainFrame::importFiles(const std::vector<XpString>& paths, bool skipFolderCheck, bool includeSubfolders)
{
    // The workspace manager imports (links followed, one warning for the
    // whole import); the browser lists each file as its information is read.
    return m_workspace->importPaths(paths, skipFolderCheck, includeSubfolders);
}

void MainFrame::addPath(const XpString& path, bool skipFolderCheck, bool includeSubfolders)
{
    // Goes the same way as a larger import, as a list of one. The number importFiles returns is
    // not passed on.
    importFiles({path}, skipFolderCheck, includeSubfolders);
}

void MainFrame::reportWorkspaceLoadFailure(const XpString& path)
{
    // Error, OK: what was wrong with the file.
    showPlMessageBox(0x3001, m_workspace->loadErrorText(path));
}

int32_t MainFrame::confirmSave() { return m_workspace->confirmSave(); }

bool MainFrame::openWorkspace(const XpString& path)
{
    // Nothing here asks about unsaved changes, and the manager empties the current workspace
    // before it loads. Callers run confirmSave first and go on unless it returns kCancel.
    const bool opened = m_workspace->openWorkspace(path);
    // A file that did not open leaves the untitled workspace, never one
    // named after that file.
    if (!opened)
        m_workspace->newWorkspace();
    // Set for both outcomes, because after a failure the title has to fall back to the program's
    // name.
    setWindowTitle();
    return opened;
}

void MainFrame::refreshItemVersion(const BbContentsKey& key, int32_t version, bool fromConverter)
{
    // As the converter's notice through the pipe: the workspace takes the
    // file as it is now, its record's size and dates among it.
    m_workspace->refreshItemVersion(key, version, fromConverter);
}

void MainFrame::raiseMainWindow()
{
    if (!m_window)
        return;
    m_window->raiseWindow();
    // The palettes stand above their window: those the settings show come
    // back (a window manager minimises them with their window, and may
    // leave them so when the window comes back) and go up after it, never
    // under it.
    if (m_workspace)
        m_workspace->updatePaletteWindows();
    for (QWidget* palette : std::initializer_list<QWidget*>{informationPalette(), parametersPalette(), histogramPalette()}) {
        // In Qt a minimised window still counts as visible, so this passes over palettes that are
        // really hidden and lets minimised ones through to be restored below.
        if (!palette || !palette->isVisible())
            continue;
        // Clears the minimised bit alone, so other window states survive, and does so before
        // raise() so that the palette is back when it is stacked.
        if (palette->isMinimized())
            palette->setWindowState(palette->windowState() & ~Qt::WindowMinimized);
        palette->raise();
    }
}

std::vector<XpString> MainFrame::workspaceHistory() const
{
    const std::deque<XpString>& history = m_workspace->getConfiguration().getHistory();
    // A copy in the same order, so callers may open or save a workspace while walking it, although
    // that changes the history itself.
    return std::vector<XpString>(history.begin(), history.end());
}

void MainFrame::saveSettingsOnExit()
{
    // The manager stores the window's placement and the workspace's path
    // with the rest.
    if (!m_workspace->saveSettingsOnExit())
        std::fprintf(stderr, "pellora: the settings cannot be written.\n");
}

void MainFrame::shutdown()
{
    // Can be called more than once: the destructor calls it again after the program may already
    // have done so.
    if (m_shutDown)
        return;
    // Set before anything is stopped, so a command arriving during the steps below is already
    // refused by onCommand.
    m_shutDown = true;
    stopPipeServer();
    // The palettes go with the window, and no news of a picture still
    // being read shows one again: a window left on the screen would
    // outlive the program's end.
    for (QWidget* palette : std::initializer_list<QWidget*>{informationPalette(), parametersPalette(), histogramPalette()})
        if (palette)
            palette->hide();
}

// Returns false when there is no dispatcher, just as when the dispatcher itself cannot start.
bool MainFrame::startPipeServer(const std::string& socketPath) { return m_dispatcher && m_dispatcher->start(socketPath); }

void MainFrame::stopPipeServer()
{
    if (m_dispatcher)
        m_dispatcher->stop();
}

} // namespace pellora
