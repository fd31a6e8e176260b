#pragma once
// MainFrame: the controller of pellora's main window. It brings up the
// program's own objects in order: the workspace manager with its settings
// ("config.xml" in the settings folder, defaults first, then the file), the
// main window (MainFrameFragment) with its menus, the thumbnail browser,
// the preview panes and the bars, and the root panel that fills the client
// area (RootPanel). It carries out the menu commands, keeps the check marks,
// enable states, title, status text and window placement in step with the
// settings and the selection, listens at the program's socket, and runs the
// start-up chooser once, at the window's first size, when the command line
// gave nothing to open.
//
// Window placement: the size and the maximised state are always stored and
// restored; the position only where the window system lets the program
// place its windows, and pulled onto the primary screen's work area when it
// lies off every screen.
//
// Prompts that framework work raises on other threads reach the window as
// sent calls (ui/UIAdapterForWin.h) and are shown in DlgMessage
// (ui/UiPrompt.h): every information, warning and error prompt that no
// other observer (the preview reader) answered.
//
// The batch dialog, the palettes and the print dialogs are reached through
// entry points (setEntryPoints) that do nothing until they are given.
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QRect>

#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "pellora/app/MainFrameFragment.h"
#include "pellora/preview/PlImageDataSource.h"
#include "pellora/common/PreviewKey.h"
#include "pellora/workspace/WorkspaceManager.h"

class BfNotification;
class XpPrintProvider;
class BfNotificationWithPrompt;
class LfBaseUIBase;
class QTimer;
class QWidget;

namespace browser {
class BbContents;
class BbUIObjectContents;
}

namespace pellora {

class BackgroundPromptAnswerer;
class BrowserViewManager;
class DlgHistogram;
class DlgInformation;
class DlgParametersView;
class LfConfiguration;
class PelloraWinApp;
class PipeDispatcher;
class PreviewPane;
class PreviewViewManager;
class RootPanel;
struct RootPanelParts;

class MainFrame : public MainFrameHost {
public:
    // The entry points of the pieces the frame reaches but does not make.
    struct EntryPoints {
        std::function<void()> batchDevelopment;
        std::function<void()> printIndex;
        std::function<void()> printSingle;
        // Shows or hides the palettes by the settings.
        std::function<void()> updatePalettes;
    };

    // settingsFolder: where "config.xml" lives (pellora's settings folder
    // when empty). app may be null (tests): help and about do nothing.
    explicit MainFrame(PelloraWinApp* app, const XpString& settingsFolder = XpString());
    ~MainFrame() override;
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    MainFrameFragment& window() { return *m_window; }
    RootPanel& rootPanel() { return *m_root; }
    BrowserViewManager& browserViewManager() { return *m_browser; }
    WorkspaceManager& workspaceManager() { return *m_workspace; }
    LfConfiguration& configuration();
    // The four preview panes in their order on the screen.
    const std::vector<XpSharedPtr<PreviewPane>>& panes() const;
    // The preview panes' controller (the panes, their toolbar and bar).
    PreviewViewManager& previewViewManager() { return *m_previews; }

    // Listens at the socket (the caller holds the instance lock).
    bool startPipeServer(const std::string& socketPath);
    void stopPipeServer();
    PipeDispatcher* pipeDispatcher() { return m_dispatcher.get(); }

    void setEntryPoints(EntryPoints entryPoints) { m_entryPoints = std::move(entryPoints); }
    // The printers the print commands offer (the print system's when null;
    // tests give their own).
    void setPrintProvider(std::shared_ptr<XpPrintProvider> provider) { m_printProvider = std::move(provider); }
    // Answers the prompts of the files opened for a single print.
    const BackgroundPromptAnswerer& printPrompts() const { return *m_printPrompts; }
    // The start-up chooser (tests replace it).
    void setStartupChooser(std::function<void()> chooser) { m_startupChooser = std::move(chooser); }
    // How a prompt of the framework is shown (tests replace it): the answer.
    // By default pellora's DlgMessage over the main window.
    using PromptHandler = std::function<int32_t(BfNotificationWithPrompt& prompt)>;
    void setPromptHandler(PromptHandler handler) { m_promptHandler = std::move(handler); }
    // A prompt of the framework reached the window (user-interface
    // thread): information, warnings and errors that no other observer
    // answered are shown and answered; false for anything else.
    bool showPromptNotification(BfNotification& notification);
    // Starts the drag of the files to other programs, whose picture the
    // request gives (tests replace it).
    using ImageDragStarter = std::function<void(const std::vector<XpString>& paths, const PlDragPreviewRequest& picture)>;
    void setImageDragStarter(ImageDragStarter starter) { m_imageDrag = std::move(starter); }
    // A thumbnail drag of the item versions moved to the screen point (the
    // browser view's report): outside the root panel the view's own drag
    // stops and the drag to other programs starts with the same items, its
    // picture the first one's developed preview. True when it stopped.
    bool checkExternalDrag(const XpPoint& screenPoint, const std::vector<PreviewKey>& keys);

    // --- Window and menus ------------------------------------------------------------
    void updateMenuDisplay();
    MenuSettings menuSettings();
    void setWindowTitle();
    void updateStatusText();
    // The selection changed: the selection facts of the settings follow.
    void selectionChanged();
    void storeWindowPlacement();
    void applyWindowPlacementNow();
    void relayout();
    bool firstSizeHandled() const { return m_firstSizeHandled; }
    void onFirstSize();
    // The records of the workspace whose thumbnails are read.
    bool allThumbnailsRead(const std::vector<XpString>& paths, int32_t* found = nullptr);
    // Every path's record has its tile, and the tiles on the screen are
    // drawn with their pictures (BrowserViewManager::tilesInSightDrawn):
    // what a person sees of an import once it is done, however many files
    // it holds. listed: how many of the paths have a tile.
    bool tilesListedAndShown(const std::vector<XpString>& paths, int32_t* listed = nullptr);

    // --- MainFrameHost ----------------------------------------------------------------
    void onCommand(uint32_t id) override;
    void importPaths(const std::vector<XpString>& paths) override;
    // Imports through the workspace manager: 1 when
    // something was added, 0 when nothing, -1 when cancelled or impossible.
    int32_t importFiles(const std::vector<XpString>& paths, bool skipFolderCheck, bool includeSubfolders);
    void reportWorkspaceLoadFailure(const XpString& path) override;
    void saveSettingsOnExit() override;
    void shutdown() override;
    std::vector<XpString> workspaceHistory() const override;
    void onFrameSize() override;
    // PipeRequestHandler.
    void addPath(const XpString& path, bool skipFolderCheck, bool includeSubfolders) override;
    int32_t confirmSave() override;
    bool openWorkspace(const XpString& path) override;
    void applyWindowPlacement() override { applyWindowPlacementNow(); }
    void refreshItemVersion(const browser::BbContentsKey& key, int32_t version, bool fromConverter) override;
    void raiseMainWindow() override;
    bool holdsRequests() const override { return m_chooserRunning; }

    // --- The workspace manager, the palettes and the batch command -------------------
    // The three palettes over the window (null until made, and once the
    // window has gone).
    DlgInformation* informationPalette() const;
    DlgParametersView* parametersPalette() const;
    DlgHistogram* histogramPalette() const;
    // The histogram palette counts the active pane's picture and shows in
    // the preview layout while its setting is on; a pane without a picture
    // (yet) hides it.
    void updateHistogramPalette();
    // The palettes follow the active pane: in the preview layout the
    // development settings of the version it shows (a RAW file's; hidden
    // for any other), its histogram, and the information rows of its file
    // completed by what its opened document tells; in the thumbnail layout
    // the settings and histogram palettes are hidden.
    void updateDialogsForActivePane();
    // The batch dialog over the selected tiles; nothing without a selection.
    void batchDevelopment();
    // The missing-file marks of the tiles in view follow the disk, and a
    // pane showing a file missing shows it again once it is back. Run on
    // each activation (for every tile then, in view or not), and every
    // kDiskCheckMs while anything is away (an opened workspace whose files
    // could not all be reached, a tile marked missing, a pane showing a
    // file missing); at rest, when nothing is away, nothing runs.
    void followFilesOnDisk(bool everyRecord = false);
    static constexpr int kDiskCheckMs = 1500;
    bool isFollowingFilesOnDisk() const;
    // The keyboard back into the window where it was before a dialog took
    // it (the control that had it, else the active pane in the preview
    // layout and the thumbnails in the other), the window activated.
    void focusWhereItWas();

private:
    // The joins of the workspace manager (MainFrameJoin.cpp).
    class WorkspaceFrame;
    class PipeHandler;
    struct Palettes;
    void joinWorkspaceManager();
    void leaveWorkspaceManager();
    bool routeToWorkspaceManager(uint32_t id);
    PipeRequestHandler& pipeRequestHandler();
    void placeBrowserControls(RootPanelParts& parts);
    void updateParametersPalette();
    void fillInformationPalette();
    // The preview view manager: made before the browser binds to it, then
    // joined to the browser, the reader and the workspace manager, and its
    // panes and bars placed in the root panel.
    class PreviewCommands;
    class WorkspacePanes;
    void makePreviews();
    void joinPreviews();
    void placePreviews(RootPanelParts& parts);
    void leavePreviews();
    // The print commands' dialogs over the window.
    void printIndex(const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& tiles);
    void printSingle(const XpString& path, int32_t version);

    class Parts;
    class PromptAdapter;
    void buildBrowser();
    void buildRoot();
    void bindSettings();
    void runStartupChooser();
    void setZoom(double ratio);

    PelloraWinApp* m_app;
    XpSharedPtr<WorkspaceManager> m_workspace;
    std::unique_ptr<MainFrameFragment> m_window;
    std::unique_ptr<Parts> m_parts;
    XpSharedPtr<BrowserViewManager> m_browser;
    XpSharedPtr<PreviewViewManager> m_previews;
    XpSharedPtr<PreviewCommands> m_previewCommands;
    std::shared_ptr<WorkspacePanes> m_workspacePanes;
    XpSharedPtr<RootPanel> m_root;
    std::unique_ptr<LfBaseUIBase> m_rootHost;
    std::shared_ptr<WorkspaceFrame> m_workspaceFrame;
    std::shared_ptr<PipeHandler> m_pipeHandler;
    std::shared_ptr<Palettes> m_palettes;
    std::unique_ptr<PipeDispatcher> m_dispatcher;
    std::unique_ptr<PromptAdapter> m_promptAdapter;
    // Answers the prompts of the files opened for printing.
    std::unique_ptr<BackgroundPromptAnswerer> m_printPrompts;
    PromptHandler m_promptHandler;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    EntryPoints m_entryPoints;
    // The check of followFilesOnDisk while anything is away (the window's).
    QTimer* m_diskCheck = nullptr;
    std::shared_ptr<XpPrintProvider> m_printProvider;
    std::function<void()> m_startupChooser;
    ImageDragStarter m_imageDrag;
    // The stored rectangle the window was last placed by and where that put
    // it (its position too when the window system takes positions).
    struct Placement {
        bool placed = false;
        bool withPosition = false;
        XpRect from;
        QRect at;
    } m_placement;
    bool m_firstSizeHandled = false;
    bool m_chooserRunning = false;
    bool m_shutDown = false;
};

} // namespace pellora
