// The main window's joins with the workspace manager: the File and View
// commands run the manager's handlers, the manager reaches the window
// through PlWorkspaceFrame (palettes, browser controls, focus, close,
// raise, printing), the socket's requests run through the manager, and the
// batch command and the three palettes hang off the window.

#include "pellora/app/MainFrame.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "pellora/common/BackgroundPrompts.h"
#include "pellora/common/BfDocumentLoader.h"
#include "pellora/browser/BrowserFilterComboBox.h"
#include "pellora/print/DlgIndexPrintPreview.h"
#include "pellora/common/DlgOpenProgress.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewInfoBar.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewReader.h"
#include "pellora/preview/PreviewToolbar.h"
#include "pellora/preview/PreviewViewManager.h"
#include "platform/XpPrintProvider.h"
#include "framework/BfApplication.h"
#include "framework/BfNotification.h"
#include "pellora/browser/BrowserViewManager.h"
// The frame opens the batch dialog, which itself reads the frame's palettes and application.
#include "pellora/batch/DlgBatch.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlInformation.h"
#include "pellora/common/PlLaunchers.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/app/RootPanel.h"
#include "ui/UiDc.h"
#include "ui/UiModalFocusReturn.h"
#include "ui/UiProfile.h"

namespace pellora {

namespace {

// A link that runs a call while its owner's token lives.
class CallLink final : public LfLink<void> {
public:
    CallLink(std::weak_ptr<int> alive, std::function<void()> call) : m_alive(std::move(alive)), m_call(std::move(call))
    {
    }
    bool invoke() override
    {
        if (m_alive.expired())
            return false;
        m_call();
        return true;
    }
    bool isAlive() const override { return !m_alive.expired(); }
    LfLink* clone() const override { return new CallLink(m_alive, m_call); }

private:
    std::weak_ptr<int> m_alive;
    std::function<void()> m_call;
};

} // namespace

// --- The palettes over the window ---------------------------------------------------------

struct MainFrame::Palettes {
    QPointer<DlgInformation> information;
    QPointer<DlgParametersView> parameters;
    QPointer<DlgHistogram> histogram;
    // The file the information palette shows, its lines as the file gives
    // them, and the lines shown last.
    XpString informationPath;
    PlInformationLines informationLines;
    std::optional<PlInformationLines> shownInformation;
};

// --- The window as the workspace manager sees it ----------------------------------

class MainFrame::WorkspaceFrame final : public PlWorkspaceFrame {
public:
    explicit WorkspaceFrame(MainFrame& frame) : m_frame(frame) {}

    void storeWindowPlacement() override { m_frame.storeWindowPlacement(); }
    void applyWindowPlacement() override { m_frame.applyWindowPlacementNow(); }
    void hidePalettes() override
    {
        showInformationPalette(false);
        showParametersPalette(false);
        showHistogramPalette(false);
    }
    void setFocusToFrame() override { m_frame.focusWhereItWas(); }
    bool isCreated() const override { return m_frame.m_window && m_frame.m_root; }
    void showInformationPalette(bool show) override { showPalette(m_frame.informationPalette(), show); }
    void showParametersPalette(bool show) override { showPalette(m_frame.parametersPalette(), show); }
    void showHistogramPalette(bool show) override { showPalette(m_frame.histogramPalette(), show); }
    bool anyPaletteShown() const override
    {
        for (const QWidget* palette : std::initializer_list<const QWidget*>{
                 m_frame.informationPalette(), m_frame.parametersPalette(), m_frame.histogramPalette()})
            if (palette && palette->isVisible())
                return true;
        return false;
    }
    void followActivePane() override { m_frame.updateDialogsForActivePane(); }
    void loadInformationPalette(const XpSharedPtr<browser::BbContents>& contents) override
    {
        DlgInformation* palette = m_frame.informationPalette();
        if (!palette || !m_frame.m_firstSizeHandled || m_frame.m_shutDown || m_frame.m_workspace->isChooserRunning())
            return;
        const XpString path = contents ? contents->getPath() : XpString();
        if (path.IsEmpty() || !XpFileOperation::FileExists(path)) {
            m_frame.m_palettes->informationPath = XpString();
            m_frame.m_palettes->informationLines.clear();
            palette->clearRows();
            palette->hide();
            return;
        }
        m_frame.m_palettes->informationPath = path;
        m_frame.m_palettes->informationLines = buildFileInformation(path);
        m_frame.m_palettes->shownInformation.reset();
        m_frame.fillInformationPalette();
        showPalette(palette, m_frame.configuration().paletteImageInfo().get());
    }
    void enableBrowserControls(bool enable) override
    {
        if (m_frame.m_root)
            m_frame.m_root->enableBrowserControls(enable);
    }
    void focusBrowserView() override
    {
        if (m_frame.m_root)
            m_frame.m_root->focusBrowserView();
    }
    void closeMainWindow() override
    {
        if (!m_frame.m_window)
            return;
        // Posted: the chooser that asks for it is still on the stack.
        const std::weak_ptr<int> alive = m_frame.m_alive;
        MainFrame* frame = &m_frame;
        QTimer::singleShot(0, m_frame.m_window.get(), [frame, alive] {
            if (!alive.expired() && frame->m_window)
                frame->m_window->close();
        });
    }
    void raiseMainWindow() override { m_frame.raiseMainWindow(); }
    void printIndex(const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& tiles) override
    {
        m_frame.printIndex(tiles);
    }
    void printSingle(const XpString& path, int32_t version) override { m_frame.printSingle(path, version); }

private:
    // Nothing until the window had its first size, and nothing shows once
    // the window has closed.
    void showPalette(QWidget* palette, bool show)
    {
        if (!palette || !m_frame.m_firstSizeHandled || (show && m_frame.m_shutDown))
            return;
        palette->setVisible(show);
    }

    MainFrame& m_frame;
};

// --- The socket's requests ---------------------------------------------------------------

// The manager carries the requests out; they wait while either the frame's
// start-up chooser or the manager's runs.
class MainFrame::PipeHandler final : public PipeRequestHandler {
public:
    explicit PipeHandler(MainFrame& frame) : m_frame(frame) {}

    void addPath(const XpString& path, bool skipFolderCheck, bool includeSubfolders) override
    {
        manager().addPathResult(path, skipFolderCheck, includeSubfolders);
    }
    void addPaths(const std::vector<XpString>& paths, bool skipFolderCheck, bool includeSubfolders) override
    {
        manager().importPaths(paths, skipFolderCheck, includeSubfolders);
    }
    int32_t confirmSave() override { return manager().confirmSave(); }
    bool openWorkspace(const XpString& path) override { return manager().openWorkspace(path); }
    void reportWorkspaceLoadFailure(const XpString& path) override { manager().reportWorkspaceLoadFailure(path); }
    void applyWindowPlacement() override { manager().applyWindowPlacement(); }
    void refreshItemVersion(const browser::BbContentsKey& key, int32_t version, bool fromConverter) override
    {
        manager().refreshItemVersion(key, version, fromConverter);
    }
    void raiseMainWindow() override { m_frame.raiseMainWindow(); }
    bool holdsRequests() const override { return m_frame.m_chooserRunning || m_frame.m_workspace->holdsRequests(); }

private:
    WorkspaceManager& manager() { return *m_frame.m_workspace; }

    MainFrame& m_frame;
};

PipeRequestHandler& MainFrame::pipeRequestHandler()
{
    if (!m_pipeHandler)
        m_pipeHandler = std::make_shared<PipeHandler>(*this);
    return *m_pipeHandler;
}

// --- The window's events -------------------------------------------------------------------

// Runs a call when the watched window gets an event of the type: its first
// show (the first resize comes before the window counts as visible, so the
// first show stands for it), and its coming back to the front (files
// renamed or deleted meanwhile show so).
class WindowEventWatcher final : public QObject {
public:
    WindowEventWatcher(QEvent::Type type, std::function<void()> call) : m_type(type), m_call(std::move(call)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == m_type && m_call)
            m_call();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_call;
};

// The user's hand on the program: a key, a button or the wheel pressed in
// any of its windows.
class UserInputWatcher final : public QObject {
public:
    explicit UserInputWatcher(std::function<void()> call) : m_call(std::move(call)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            m_call();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_call;
};

void MainFrame::focusWhereItWas()
{
    if (!m_window || m_shutDown || !m_window->isVisible())
        return;
    // The control of the window that had the keys last (a dialog leaves
    // it as the window's own), else the active pane in the preview layout
    // and the thumbnails in the other.
    QWidget* last = m_window->focusWidget();
    if (last && last != m_window.get() && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::OtherFocusReason);
    else if (m_root)
        m_root->onFocusGained();
    if (!m_window->isActiveWindow())
        m_window->activateWindow();
}

// --- The palettes ---------------------------------------------------------------------------

DlgInformation* MainFrame::informationPalette() const { return m_palettes ? m_palettes->information.data() : nullptr; }
DlgParametersView* MainFrame::parametersPalette() const { return m_palettes ? m_palettes->parameters.data() : nullptr; }
DlgHistogram* MainFrame::histogramPalette() const { return m_palettes ? m_palettes->histogram.data() : nullptr; }

void MainFrame::updateHistogramPalette()
{
    DlgHistogram* histogram = histogramPalette();
    if (!histogram)
        return;
    const XpSharedPtr<PreviewPane> pane = m_previews ? m_previews->activePane() : XpSharedPtr<PreviewPane>();
    const XpSharedPtr<XpPixmapBase> image = pane ? pane->bestImage() : XpSharedPtr<XpPixmapBase>();
    const XpPlaneBase* plane = image ? image->GetPlane(0) : nullptr;
    QImage picture;
    if (plane && plane->GetWidth() > 0 && plane->GetHeight() > 0) {
        const XpPixelRows rows{plane->GetData(), plane->GetWidth(), plane->GetHeight(), int32_t(plane->GetStride())};
        // A copy: the pane may replace its picture while the palette counts.
        if (plane->GetBitsPerPixel() == 32)
            picture = uiImageOfRows(rows).copy();
        else if (plane->GetBitsPerPixel() == 24)
            picture = uiImageOfRows24(rows).copy();
    }
    LfConfiguration& c = configuration();
    if (!picture.isNull()) {
        histogram->setSourcePixmap(picture);
        histogram->setVisible(c.layoutMode().get() && c.paletteHistogramInfo().get());
        return;
    }
    // No picture (none shown, its file gone or unreadable, or still being
    // read, as the development settings wait for its document): hidden,
    // never with the previous picture's counts.
    histogram->clearHistogram();
    histogram->hide();
}

void MainFrame::fillInformationPalette()
{
    DlgInformation* palette = informationPalette();
    if (!palette || !m_palettes)
        return;
    PlInformationLines lines = m_palettes->informationLines;
    // What the file's own tags leave open, the document the active pane
    // opened of the same file tells (the size and colour mode of a .QMT
    // file, all but the name and type of a JPEG without EXIF).
    const XpSharedPtr<PreviewPane> pane = m_previews ? m_previews->activePane() : XpSharedPtr<PreviewPane>();
    const XpSharedPtr<Preview> preview = pane ? pane->getPreview() : XpSharedPtr<Preview>();
    if (preview && configuration().layoutMode().get() && !m_palettes->informationPath.IsEmpty() &&
        preview->getPath() == m_palettes->informationPath)
        plFillInformationGaps(lines, preview->getInformationLines());
    if (m_palettes->shownInformation && *m_palettes->shownInformation == lines)
        return;
    palette->setRows(lines);
    m_palettes->shownInformation = std::move(lines);
}

void MainFrame::updateParametersPalette()
{
    DlgParametersView* palette = parametersPalette();
    if (!palette)
        return;
    const XpSharedPtr<PreviewPane> pane = m_previews ? m_previews->activePane() : XpSharedPtr<PreviewPane>();
    const XpSharedPtr<Preview> preview = pane ? pane->getPreview() : XpSharedPtr<Preview>();
    const XpSharedPtr<browser::BbContents> contents = preview ? preview->getContents() : XpSharedPtr<browser::BbContents>();
    LfConfiguration& c = configuration();
    if (!contents || !contents->isRaw()) {
        palette->clearParameters();
        palette->hide();
        return;
    }
    // The settings of the version the pane shows; a RAW file without any
    // yet (its document has not opened) hides the palette rather than
    // showing an empty list or the previous file's.
    const XpSharedPtr<BfDevelopmentParameters> parameters = preview->getDevelopmentParameters();
    if (!parameters) {
        palette->clearParameters();
        palette->hide();
        return;
    }
    palette->setParameters(*parameters);
    palette->setVisible(c.layoutMode().get() && c.paletteDevelopmentInfo().get());
}

void MainFrame::updateDialogsForActivePane()
{
    if (!m_palettes || !m_firstSizeHandled || m_shutDown || m_workspace->isChooserRunning())
        return;
    if (!configuration().layoutMode().get()) {
        if (DlgParametersView* palette = parametersPalette())
            palette->hide();
        if (DlgHistogram* histogram = histogramPalette())
            histogram->hide();
        return;
    }
    updateParametersPalette();
    updateHistogramPalette();
    // The palettes' menu items follow the active pane while nothing is
    // selected.
    if (m_window)
        m_window->applyMenuState(computeMenuState(menuSettings()));
    // Another picture in the active pane (another pane made active, a tile
    // clicked, the keys moving through the strip): the information follows
    // it. With nothing selected (the workspace just opened) it shows the
    // pane's picture as the other two palettes do, hidden without one.
    const XpSharedPtr<PreviewPane> pane = m_previews ? m_previews->activePane() : XpSharedPtr<PreviewPane>();
    const XpSharedPtr<Preview> preview = pane ? pane->getPreview() : XpSharedPtr<Preview>();
    const XpSharedPtr<browser::BbContents> shown = preview ? preview->getContents() : XpSharedPtr<browser::BbContents>();
    const bool selected = configuration().hasSelection().get();
    if (shown && m_workspaceFrame && shown->getPath() != m_palettes->informationPath) {
        m_workspaceFrame->loadInformationPalette(shown);
        return;
    }
    fillInformationPalette();
    if (!selected)
        if (DlgInformation* palette = informationPalette())
            palette->setVisible(shown && configuration().paletteImageInfo().get() && !m_palettes->informationPath.IsEmpty());
}

// --- Joining and leaving ------------------------------------------------------------------

void MainFrame::placeBrowserControls(RootPanelParts& parts)
{
    parts.filterCombo = m_browser->createFilterComboBox();
    parts.countDisplay = m_browser->createCountDisplay();
    parts.versionHideButton = m_browser->createVersionHideButton();
    parts.versionShowButton = m_browser->createVersionShowButton();
}

void MainFrame::joinWorkspaceManager()
{
    m_workspaceFrame = std::make_shared<WorkspaceFrame>(*this);
    m_workspace->setMainFrame(m_workspaceFrame);
    m_workspace->setBrowserViewManager(m_browser);
    // Ratings and removals change the workspace.
    if (PlDatabaseAccessor* accessor = m_workspace->getWorkspace().getDatabaseAccessor())
        accessor->setEditListener([workspace = XpWeakPtr<WorkspaceManager>(m_workspace)] {
            if (const XpSharedPtr<WorkspaceManager> manager = workspace.lock())
                manager->noteChange();
        });
    const std::weak_ptr<int> alive = m_alive;
    m_workspace->setChooserEndedListener([this, alive] {
        if (!alive.expired() && m_dispatcher)
            m_dispatcher->runHeld();
    });
    // The manager's own chooser at the first size; tests put theirs in its
    // place.
    if (!m_startupChooser)
        m_startupChooser = [this] { m_workspace->OnOperationSelect(); };
    auto* watcher = new WindowEventWatcher(QEvent::Show, [this, alive] {
        if (!alive.expired())
            onFirstSize();
    });
    watcher->setParent(m_window.get());
    m_window->installEventFilter(watcher);
    // What the user does while an opened workspace settles is the user's
    // change, and counts.
    auto* input = new UserInputWatcher([this, alive] {
        if (!alive.expired() && m_workspace && m_workspace->isOpenSettling())
            m_workspace->endOpenSettling();
    });
    input->setParent(m_window.get());
    qApp->installEventFilter(input);
    // The keys go back where they were when the last modal dialog closes.
    auto* modalEnd = new UiModalFocusReturn(m_window.get(), [this, alive](QWidget* window) {
        if (alive.expired())
            return;
        if (window != m_window.get())
            UiModalFocusReturn::focusWhereItWas(window);
        else
            focusWhereItWas();
    });
    modalEnd->setParent(m_window.get());
    auto* activation = new WindowEventWatcher(QEvent::WindowActivate, [this, alive] {
        if (!alive.expired())
            followFilesOnDisk(true);
    });
    activation->setParent(m_window.get());
    m_window->installEventFilter(activation);
    // The marks of the tiles in view, and the panes, follow the disk while
    // anything is away: a card put back, a folder renamed back shows its
    // pictures again.
    m_diskCheck = new QTimer(m_window.get());
    m_diskCheck->setInterval(kDiskCheckMs);
    QObject::connect(m_diskCheck, &QTimer::timeout, m_window.get(), [this, alive] {
        if (!alive.expired())
            followFilesOnDisk();
    });
    const auto startFollowing = [this, alive] {
        if (!alive.expired() && m_diskCheck && !m_diskCheck->isActive())
            m_diskCheck->start();
    };
    m_workspace->addWorkspaceChangedListener(startFollowing);
    if (m_browser)
        m_browser->setMissingMarkListener(startFollowing);

    // The palettes belong to the window; closing one turns its setting off.
    LfConfiguration& c = configuration();
    UiProfile* profile = m_app ? &m_app->profile() : nullptr;
    m_palettes = std::make_shared<Palettes>();
    m_palettes->information = new DlgInformation(m_window.get(), profile, &c.paletteImageInfo());
    m_palettes->parameters = new DlgParametersView(m_window.get(), profile, &c.paletteDevelopmentInfo());
    m_palettes->histogram = new DlgHistogram(m_window.get(), profile, &c.paletteHistogramInfo());
    // A palette first opens clear of the toolbars: the main one, the
    // previews' above and their information bar with the rating stars
    // below them, and the thumbnails' title bar with the rating filter.
    const auto bars = [this, alive] {
        std::vector<QRect> out;
        if (alive.expired() || !m_root)
            return out;
        const RootPanelParts& parts = m_root->parts();
        for (const XpSharedPtr<LfControl>& bar : {parts.mainToolbar, parts.previewToolbar, parts.infoBar,
                                                  XpSharedPtr<LfControl>(m_root->titlePanel())}) {
            const QWidget* widget = bar ? bar->window() : nullptr;
            if (widget && widget->isVisible())
                out.emplace_back(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        }
        return out;
    };
    // The previews shown, on the screen.
    const auto previews = [this, alive] {
        std::vector<QRect> out;
        if (alive.expired() || !m_root)
            return out;
        for (const XpSharedPtr<LfControl>& pane : m_root->parts().panes)
            if (const QWidget* widget = pane ? pane->window() : nullptr; widget && widget->isVisible())
                out.emplace_back(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        return out;
    };
    // Nor does it cover the thumbnails beside the previews, nor the middle
    // third of a preview, where the picture is looked at.
    const auto clear = [this, alive, previews] {
        std::vector<QRect> out;
        if (alive.expired() || !m_root)
            return out;
        const std::vector<QRect> panes = previews();
        for (const QRect& r : panes)
            out.emplace_back(r.left() + r.width() / 3, r.top() + r.height() / 3, r.width() - 2 * (r.width() / 3),
                             r.height() - 2 * (r.height() / 3));
        // The thumbnails with their title row across the strip's width.
        const QWidget* strip = m_root->parts().browserView ? m_root->parts().browserView->window() : nullptr;
        if (!panes.empty() && strip && strip->isVisible()) {
            QRect thumbnails(strip->mapToGlobal(QPoint(0, 0)), strip->size());
            if (const QWidget* title = m_root->titlePanel() ? m_root->titlePanel()->window() : nullptr;
                title && title->isVisible()) {
                const QRect row(title->mapToGlobal(QPoint(0, 0)), title->size());
                thumbnails.setTop(std::min(thumbnails.top(), row.top()));
            }
            out.push_back(thumbnails);
        }
        return out;
    };
    for (PlPaletteDialog* palette : std::initializer_list<PlPaletteDialog*>{
             m_palettes->information.data(), m_palettes->parameters.data(), m_palettes->histogram.data()}) {
        palette->setBarsQuery(bars);
        palette->setClearQuery(clear);
        palette->setPreviewQuery(previews);
    }
    // Those left open come up one by one as their pictures are read: the
    // first to come keeps room for the others. The histogram and the
    // development settings show in the preview layout only.
    const auto inPreviewLayout = [&c](LfConfiguration::BoolValue& setting) {
        return [&c, &setting] { return c.layoutMode().get() && setting.get(); };
    };
    m_palettes->parameters->setWillShowQuery(inPreviewLayout(c.paletteDevelopmentInfo()));
    m_palettes->histogram->setWillShowQuery(inPreviewLayout(c.paletteHistogramInfo()));
    // The histogram, the development settings and the information follow
    // the active pane: another pane made active, another picture shown in
    // it, or news of the picture it shows.
    if (m_previews) {
        const CallLink follow(alive, [this] { updateDialogsForActivePane(); });
        m_previews->activePaneInformationSignal.addVoidLink(follow);
        m_previews->activePaneID().changeLinks().addVoidLink(follow);
        m_previews->panesContents().changeLinks().addVoidLink(follow);
    }

    if (!m_entryPoints.updatePalettes)
        m_entryPoints.updatePalettes = [this, alive] {
            if (alive.expired())
                return;
            m_workspace->updatePaletteWindows();
            updateDialogsForActivePane();
        };
    if (!m_entryPoints.batchDevelopment)
        m_entryPoints.batchDevelopment = [this, alive] {
            if (!alive.expired())
                batchDevelopment();
        };
}

void MainFrame::leaveWorkspaceManager()
{
    if (!m_workspace)
        return;
    m_workspace->shutdown();
    if (PlDatabaseAccessor* accessor = m_workspace->getWorkspace().getDatabaseAccessor())
        accessor->setEditListener({});
    m_workspace->setChooserEndedListener({});
    if (m_browser)
        m_browser->setMissingMarkListener({});
    if (m_diskCheck)
        m_diskCheck->stop();
    m_diskCheck = nullptr;
    m_workspace->setMainFrame(std::shared_ptr<PlWorkspaceFrame>());
    m_workspace->setBrowserViewManager(XpSharedPtr<BrowserViewManager>());
    m_entryPoints = EntryPoints();
    m_workspaceFrame.reset();
}

bool MainFrame::routeToWorkspaceManager(uint32_t id)
{
    return m_workspace && m_workspace->onCommand(id);
}

void MainFrame::followFilesOnDisk(bool everyRecord)
{
    if (!m_browser)
        return;
    bool away = false;
    const bool inSight = m_window && m_window->isVisible();
    if (everyRecord || inSight)
        away = m_browser->checkFollowedFilesOnDisk(everyRecord);
    if (inSight) {
        // A pane that shows a file missing shows it again once it is back.
        for (const XpSharedPtr<PreviewPane>& pane : m_previews ? m_previews->allPanes()
                                                               : std::vector<XpSharedPtr<PreviewPane>>()) {
            if (!pane || !pane->showsMissingFile())
                continue;
            const PreviewKey key = pane->getKey();
            if (!key.isEmpty() && XpFileOperation::FileExists(key.getContentsKey().getLastPath()))
                pane->setContents(key);
            away = away || pane->showsMissingFile();
        }
    }
    // The items the opened workspace could not reach may not be listed yet.
    for (const XpString& path : m_workspace->getWorkspace().unreachableItems()) {
        if (away)
            break;
        away = !XpFileOperation::FileExists(path);
    }
    if (!m_diskCheck)
        return;
    if (away && !m_diskCheck->isActive())
        m_diskCheck->start();
    else if (!away)
        m_diskCheck->stop();
}

bool MainFrame::isFollowingFilesOnDisk() const
{
    return m_diskCheck && m_diskCheck->isActive();
}

// --- The batch command ----------------------------------------------------------------------

void MainFrame::batchDevelopment()
{
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
    m_browser->getSelectedTiles(tiles);
    // A file that cannot be reached now is left out, by name.
    tiles = m_browser->keepReachable(tiles);
    if (tiles.empty())
        return;
    // The output starts in the documents' collections folder, made only
    // when a run goes there.
    XpString documents = xpGetSpecialFolderPath(XP_FOLDER_DOCUMENTS, false);
    if (documents.IsEmpty())
        documents = xpGetSpecialFolderPath(XP_FOLDER_PROFILE, false);
    const XpString folder =
        XpFileOperation::JoinPath(XpFileOperation::JoinPath(documents, u"Tessaro"), u"Collections");
    UiProfile* profile = m_app ? &m_app->profile() : nullptr;
    runBatch(m_window.get(), &configuration(), profile, tiles, folder);
}

// --- The preview panes ------------------------------------------------------------------------

// The panes' commands run the workspace manager's and the frame's.
class MainFrame::PreviewCommands final : public PreviewViewCommands {
public:
    explicit PreviewCommands(MainFrame& frame) : m_frame(frame) {}

    void updateSelectionState() override { m_frame.m_workspace->updateSelectionState(); }
    void fireLayout() override
    {
        // The panes changed places: the table is built again in their order.
        if (m_frame.m_root)
            m_frame.m_root->rebuildLayout();
    }
    void OnViewThumbnail() override { m_frame.m_workspace->OnViewThumbnail(); }
    void OnThumbsVert() override { m_frame.m_workspace->OnThumbsVert(); }
    void OnThumbsHorz() override { m_frame.m_workspace->OnThumbsHorz(); }
    void OnViewPreview1() override { m_frame.m_workspace->OnViewPreview1(); }
    void OnViewPreview2() override { m_frame.m_workspace->OnViewPreview2(); }
    void OnViewPreview3() override { m_frame.m_workspace->OnViewPreview3(); }
    void OnViewPreview4() override { m_frame.m_workspace->OnViewPreview4(); }
    void OnPreviewRotateRight() override { m_frame.m_workspace->OnPreviewRotateRight(); }
    void OnPreviewRotateLeft() override { m_frame.m_workspace->OnPreviewRotateLeft(); }
    void OnViewPanelImage() override { m_frame.m_workspace->OnViewPanelImage(); }
    void OnViewPanelDevelopment() override { m_frame.m_workspace->OnViewPanelDevelopment(); }
    void OnViewPanelHistogram() override { m_frame.m_workspace->OnViewPanelHistogram(); }
    void OnViewPanelAll() override { m_frame.m_workspace->OnViewPanelAll(); }
    void OnTmbBatchDevelopment() override { m_frame.onCommand(510); }

private:
    MainFrame& m_frame;
};

// The panes as the workspace manager stores and restores them: screen
// positions, items by their workspace id.
class MainFrame::WorkspacePanes final : public PlWorkspacePanes {
public:
    explicit WorkspacePanes(MainFrame& frame) : m_frame(frame) {}

    bool paneItem(int32_t pane, int32_t* itemId, int32_t* version) const override
    {
        const PreviewKey key = getPaneContents(pane);
        PlDatabaseAccessor* accessor = m_frame.m_workspace->getWorkspace().getDatabaseAccessor();
        const XpSharedPtr<browser::BbContents> contents =
            key.isEmpty() || !accessor ? XpSharedPtr<browser::BbContents>() : accessor->findContents(key.getContentsKey());
        if (!contents)
            return false;
        *itemId = contents->getId();
        *version = key.getVersion();
        return true;
    }
    void showInPane(int32_t pane, int32_t itemId, int32_t version) override
    {
        PlDatabaseAccessor* accessor = m_frame.m_workspace->getWorkspace().getDatabaseAccessor();
        const XpSharedPtr<browser::BbContents> contents = accessor ? accessor->findById(itemId) : nullptr;
        if (contents)
            setPaneContents(pane, PreviewKey(PlDatabaseAccessor::makeKey(contents->getPath()), version));
    }
    void clearPane(int32_t pane) override { m_frame.m_previews->clearPane(pane); }
    PreviewKey getPaneContents(int32_t pane) const override
    {
        const auto& panes = m_frame.m_previews->allPanes();
        return pane >= 0 && pane < int32_t(panes.size()) ? panes[size_t(pane)]->getKey() : PreviewKey();
    }
    void setPaneContents(int32_t pane, const PreviewKey& key) override
    {
        if (key.isEmpty())
            m_frame.m_previews->clearPane(pane);
        else
            m_frame.m_previews->setPaneContents(key, pane);
    }
    int32_t getActivePane() const override
    {
        return std::max(0, m_frame.m_previews->findPaneIndex(m_frame.m_previews->activePaneID().get()));
    }
    void refreshActivePane() override
    {
        const int32_t active = getActivePane();
        const PreviewKey shown = getPaneContents(active);
        if (shown.isEmpty()) {
            // Nothing shown yet: the selected thumbnail.
            m_frame.m_browser->contentsPreviewSelectedInPlace();
            return;
        }
        m_frame.m_workspace->getPreviewReader()->forget(shown);
        clearPane(active);
        setPaneContents(active, shown);
    }
    void reloadPanesShowing(const XpString& path) override { m_frame.m_previews->reloadPanesShowingFile(path, 0); }

private:
    MainFrame& m_frame;
};

void MainFrame::makePreviews() { m_previews = lfCreate<PreviewViewManager>(); }

const std::vector<XpSharedPtr<PreviewPane>>& MainFrame::panes() const
{
    static const std::vector<XpSharedPtr<PreviewPane>> none;
    return m_previews ? m_previews->allPanes() : none;
}

void MainFrame::joinPreviews()
{
    m_previewCommands = lfCreate<PreviewCommands>(*this);
    m_previews->init(&configuration(), m_browser, m_workspace->getPreviewReader(), m_previewCommands);
    m_workspacePanes = std::make_shared<WorkspacePanes>(*this);
    m_workspace->setPanes(m_workspacePanes.get());
}

void MainFrame::placePreviews(RootPanelParts& parts)
{
    const std::vector<XpSharedPtr<PreviewPane>>& panes = m_previews->allPanes();
    parts.panes.assign(panes.begin(), panes.end());
    // The screen shows the panes in the manager's order, which Ctrl+Tab
    // turns: the active place and the picture in it are the same pane.
    const XpWeakPtr<PreviewViewManager> previews = m_previews;
    parts.paneOrder = [previews] {
        std::vector<XpSharedPtr<LfControl>> order;
        if (const XpSharedPtr<PreviewViewManager> manager = previews.lock())
            order.assign(manager->allPanes().begin(), manager->allPanes().end());
        return order;
    };
    parts.previewToolbar = m_previews->createToolbar();
    parts.infoBar = m_previews->createInfoBar();
    // The focus goes with the item: into the previews, the active pane shows
    // the tile that had the focus, reads it afresh and takes the keys; back
    // in the grid, the first selected tile has the focus (the browser's
    // style switch gave it) and the grid takes the keys.
    const std::weak_ptr<int> alive = m_alive;
    parts.layoutSwitched = [this, alive](bool previewLayout) {
        if (alive.expired() || !m_browser)
            return;
        if (previewLayout) {
            m_browser->contentsPreviewSelectedInPlace();
            if (m_workspace)
                m_workspace->refreshItemVersion(PreviewKey(), false);
            if (m_root)
                m_root->onFocusGained();
        } else if (m_root) {
            m_root->focusBrowserView();
        }
    };
}

void MainFrame::leavePreviews()
{
    if (m_workspace)
        m_workspace->setPanes(nullptr);
    m_workspacePanes.reset();
    m_previews.reset();
    m_previewCommands.reset();
}

// --- Printing ---------------------------------------------------------------------------------

namespace {

// The print dialogs' prompts go to the program's message box.
uint32_t printPrompt(int32_t, const XpString& text, uint32_t flags)
{
    const bool error = (flags & bfPromptKindError) == bfPromptKindError;
    showPlMessageBox(error ? kPlBoxTypeStartFailed : kPlBoxTypeCommandError, text);
    return uint32_t(bfPromptOk);
}

} // namespace

void MainFrame::printIndex(const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& tiles)
{
    if (m_entryPoints.printIndex) {
        m_entryPoints.printIndex();
        return;
    }
    const XpString& path = m_workspace->getWorkspace().getPath();
    const XpString title = path.IsEmpty() ? getLocalizedString(XpString(u"Strings/ApplicationName")) : XpFileOperation::GetFileName(path);
    openIndexPrint(m_window.get(), tiles, title, m_workspace->getWorkspace().getDatabaseAccessor(), printPrompt,
                   m_printProvider);
}

void MainFrame::printSingle(const XpString& path, int32_t version)
{
    if (m_entryPoints.printSingle) {
        m_entryPoints.printSingle();
        return;
    }
    const std::shared_ptr<XpPrintProvider> provider =
        m_printProvider ? m_printProvider : DlgPrintPreview::systemPrintProvider();
    std::vector<std::string> printers;
    if (!provider || !provider->ListPrinters(printers) || printers.empty()) {
        // Only the warning: the file is not opened for nothing.
        openSinglePrint(m_window.get(), XpSharedPtr<BfDocument>(), version, printPrompt, provider);
        return;
    }
    // The document opens on the loader's thread while a progress window
    // serves the program's events, and Cancel stops the open. Its prompts
    // are answered for it as a preview's are (the file is not looked at
    // yet: nobody is asked about it); a file that cannot be read is told
    // once, by name. A cancelled open says nothing.
    const auto loader = std::make_shared<BfDocumentLoader>(path, nullptr, m_printPrompts->options());
    DlgOpenProgress progress(m_window.get(), path, [loader] { return loader->isDone(); },
                             [loader] { loader->cancel(); });
    if (progress.DoModal() != 1)
        return;
    if (!loader->getDocument()) {
        if (!loader->isCancelled())
            printPrompt(0,
                        formatLocalizedString(u"Errors/Print/NotRead1", XpFileOperation::GetFileName(path)),
                        bfPromptKindError | bfPromptOk);
        return;
    }
    openSinglePrint(m_window.get(), loader->getDocument(), version, printPrompt, provider);
}

} // namespace pellora
