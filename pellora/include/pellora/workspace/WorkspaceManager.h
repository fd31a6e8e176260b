#pragma once
// WorkspaceManager: the program-wide owner of the open workspace: the
// workspace file object, the settings, the preview reader and the start-up
// chooser; the life cycle of a workspace (new, open, save, save under a new
// name) and the question before changes would be lost; imports of files and
// folders; the selection facts the menus and toolbars read; the palettes'
// visibility; the refresh of an item the converter rewrote; and the File
// and View commands of the menus and toolbars.
//
// The main window, the preview panes and the thumbnail browser are reached
// through small interfaces the shell installs (the manager holds the main
// window and the browser weakly: a command whose window is gone does
// nothing). The scratch images the unsaved-change test compares
// ("temp.pre", "temp.xxx") live in a private folder of the program's own.
// The file and folder choosers are the window layer's, replaceable (tests).
//
// It is the pipe dispatcher's request handler: the requests of a second
// start and of the converter run here, held while the start-up chooser is
// open.
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbContents.h"
#include "pellora/common/PreviewKey.h"
#include "pellora/workspace/PipeRequestHandler.h"

namespace browser {
class BbUIObjectContents;
}

namespace pellora {

class BrowserViewManager;
class LfConfiguration;
class Operation;
class PLWorkspace;
class PlPreviewCache;
class PreviewReader;

// What the manager needs of the main window.
class PlWorkspaceFrame {
public:
    virtual ~PlWorkspaceFrame() = default;
    // Writes the window's placement into the settings, and applies it.
    virtual void storeWindowPlacement() = 0;
    virtual void applyWindowPlacement() = 0;
    // Hides the information, development-parameters and histogram palettes.
    virtual void hidePalettes() = 0;
    virtual void setFocusToFrame() = 0;
    // False until the window exists.
    virtual bool isCreated() const { return true; }
    virtual void showInformationPalette(bool /*show*/) {}
    virtual void showParametersPalette(bool /*show*/) {}
    virtual void showHistogramPalette(bool /*show*/) {}
    // Whether one of the three palettes is on the screen now.
    virtual bool anyPaletteShown() const { return false; }
    // With nothing selected: the information, development-settings and
    // histogram palettes as the active pane's picture has them (hidden
    // without one, and in the thumbnail layout), as after a workspace
    // opened.
    virtual void followActivePane()
    {
        showParametersPalette(false);
        showHistogramPalette(false);
    }
    // Shows the file's facts in the information palette.
    virtual void loadInformationPalette(const XpSharedPtr<browser::BbContents>& /*contents*/) {}
    // Enables the rating filter box (disabled while the workspace is empty).
    virtual void enableBrowserControls(bool /*enable*/) {}
    virtual void focusBrowserView() {}
    // Posts the main window's close (the program ends).
    virtual void closeMainWindow() {}
    virtual void raiseMainWindow() {}
    // The index sheet of the tiles; one image (version -1: the item itself).
    virtual void printIndex(const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& /*tiles*/) {}
    virtual void printSingle(const XpString& /*path*/, int32_t /*version*/) {}
};

// What the manager needs of the preview panes: which item and version each
// pane shows (false when it shows none), and setting or clearing it.
class PlWorkspacePanes {
public:
    virtual ~PlWorkspacePanes() = default;
    virtual bool paneItem(int32_t pane, int32_t* itemId, int32_t* version) const = 0;
    virtual void showInPane(int32_t pane, int32_t itemId, int32_t version) = 0;
    virtual void clearPane(int32_t pane) = 0;
    // The item version a pane shows (empty when none), and showing one.
    virtual PreviewKey getPaneContents(int32_t /*pane*/) const { return PreviewKey(); }
    virtual void setPaneContents(int32_t /*pane*/, const PreviewKey& /*key*/) {}
    virtual int32_t getActivePane() const { return 0; }
    // Reads the active pane's preview again.
    virtual void refreshActivePane() {}
    // Every pane showing the file, in any version, clears and shows it again
    // (its cached pictures were turned).
    virtual void reloadPanesShowing(const XpString& /*path*/) {}
};

// What the manager needs of the thumbnail browser (BrowserViewManager;
// makeWorkspaceBrowser adapts one).
class PlWorkspaceBrowser {
public:
    virtual ~PlWorkspaceBrowser() = default;
    // The tiles: all, the filtered ones included, or the visible ones.
    virtual int32_t tileCount(bool all) const = 0;
    virtual void getVisibleTiles(std::vector<XpSharedPtr<browser::BbUIObjectContents>>& out) const = 0;
    virtual void rememberSelection() = 0;
    virtual bool isRememberedSelectionEmpty() const = 0;
    virtual void restoreRememberedSelection() = 0;
    virtual void forgetRememberedSelection() = 0;
    // A selected tile the remembered selection does not name (the user
    // picked it since); with none remembered, any selected tile.
    virtual bool selectionAddsToRemembered() const = 0;
    virtual void resortAndReveal() = 0;
    // Selects the first visible tile (with focus, it gets the focus too).
    virtual void selectFirstTile(bool focus) = 0;
    // The item's tile is kept in view until the user moves the view.
    virtual void keepItemInView(const PreviewKey& /*key*/) {}
    virtual void contentsPreviewSelectedInPlace() = 0;
    virtual void dropHiddenPreviews() = 0;
    // The item of the key has a tile the filter shows.
    virtual bool isShownByTile(const PreviewKey& /*key*/) const { return false; }
    virtual void deselectHiddenTiles() = 0;
    virtual void getSelectedContents(browser::BbContentsVector& out) const = 0;
    // The record of the tile with the focus and its version; false when no
    // item tile has it.
    virtual bool getFocusedItem(XpSharedPtr<browser::BbContents>* contents, int32_t* version) const = 0;
    // Turns the files a quarter turn (left: counter-clockwise): the records
    // whose files could not be turned.
    virtual browser::BbContentsVector rotate(const browser::BbContentsVector& list, bool left) = 0;
    virtual void refreshItem(const PreviewKey& key) = 0;
    // The record's file was written anew elsewhere: the record stays and
    // follows the file (BrowserViewManager::refreshRewrittenItem).
    virtual void refreshRewrittenItem(const XpSharedPtr<browser::BbContents>& contents) = 0;
    // The records (tiles) whose files can be reached now, for a command
    // that needs the files; the others are named in one warning.
    virtual browser::BbContentsVector keepReachable(const browser::BbContentsVector& records) = 0;
    virtual std::vector<XpSharedPtr<browser::BbUIObjectContents>> keepReachable(
        const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& tiles) = 0;
};

// The browser seen through the interface; the manager is held weakly.
std::shared_ptr<PlWorkspaceBrowser> makeWorkspaceBrowser(const XpSharedPtr<BrowserViewManager>& manager);

// The choosers of the commands; each answers empty when cancelled.
struct PlWorkspaceChoosers {
    std::function<XpString()> openWorkspace;
    std::function<XpString()> saveWorkspace;
    std::function<std::vector<XpString>()> addFiles;
    std::function<XpString()> addFolder;
};

class WorkspaceManager : public PipeRequestHandler {
public:
    // Answers of the unsaved-change test, as the message box gives them.
    static constexpr int32_t kGoAhead = 4;
    static constexpr int32_t kDiscard = 8;
    static constexpr int32_t kCancel = 2;
    // The box type of the question: warning, yes, no and cancel, Cancel the
    // default (Enter changes nothing on disk and loses nothing).
    static constexpr int32_t kQuestionType = 0x200E | 0x200;
    // The box type of a failed save: error, OK.
    static constexpr int32_t kErrorType = 0x3001;
    // The box type of a workspace that cannot be read.
    static constexpr int32_t kLoadErrorType = 0x3004;
    // The box type of an opened workspace whose files cannot all be
    // reached: warning, OK.
    static constexpr int32_t kUnreachableType = 0x2001;
    // The box type of the question which pictures a workspace opened away
    // from where it was saved takes: warning, yes (those beside it) and no
    // (those where it was saved).
    static constexpr int32_t kPicturesType = 0x200C;

    // The manager of the program; settings in the given "config.xml".
    static XpSharedPtr<WorkspaceManager> createInstance(const XpString& settingsFilePath);
    // Deletes the scratch images with their folder and forgets the manager.
    static void destroyInstance();
    // Removes the scratch folders of the user's earlier runs whose process
    // has ended (killed before it could remove its own).
    static void removeAbandonedScratchFolders();
    // This run's scratch folder (the scratch images, the workspace held
    // against); empty when none could be made.
    const XpString& scratchFolder() const { return m_privateFolder; }
    // Removes a run's scratch folder with all it holds.
    static void removeScratchFolder(const XpString& folder);
    // One warning naming the folders an import found no picture in.
    static void tellFoldersWithoutPictures(const std::vector<XpString>& folders);
    // The start of the scratch folder's name: the process's id and six
    // random characters follow.
    static constexpr char16_t kPrivateFolderPrefix[] = u"pellora-";
    static XpSharedPtr<WorkspaceManager> instance();

    explicit WorkspaceManager(const XpString& settingsFilePath);
    ~WorkspaceManager() override;
    WorkspaceManager(const WorkspaceManager&) = delete;
    WorkspaceManager& operator=(const WorkspaceManager&) = delete;

    LfConfiguration& getConfiguration() { return *m_configuration; }
    PLWorkspace& getWorkspace() { return *m_workspace; }
    Operation& getOperation() { return *m_operation; }

    void setMainFrame(const std::shared_ptr<PlWorkspaceFrame>& frame) { m_frame = frame; }
    std::shared_ptr<PlWorkspaceFrame> getMainFrame() const { return m_frame.lock(); }
    void setPanes(PlWorkspacePanes* panes) { m_panes = panes; }
    void setBrowser(const std::shared_ptr<PlWorkspaceBrowser>& browser) { m_browser = browser; }
    // Keeps the thumbnail browser's controller for the program's life and
    // sees it through makeWorkspaceBrowser.
    void setBrowserViewManager(const XpSharedPtr<BrowserViewManager>& manager);
    XpSharedPtr<BrowserViewManager> getBrowserViewManager() const { return m_browserViewManager; }
    std::shared_ptr<PlWorkspaceBrowser> getBrowser() const { return m_browser; }
    // The preview reader: the one given, else one over the framework's
    // documents made when first asked for.
    void setPreviewReader(const std::shared_ptr<PreviewReader>& reader) { m_previewReader = reader; }
    std::shared_ptr<PreviewReader> getPreviewReader();
    // The choosers; those left empty are the window layer's dialogs.
    void setChoosers(const PlWorkspaceChoosers& choosers) { m_choosers = choosers; }
    // The save-as chooser: the path chosen, empty when cancelled.
    void setSaveAsChooser(std::function<XpString()> chooser) { m_choosers.saveWorkspace = std::move(chooser); }
    // Called when the start-up chooser ended: the pipe requests held while it
    // ran may run (PipeDispatcher::runHeld).
    void setChooserEndedListener(std::function<void()> listener) { m_chooserEnded = std::move(listener); }
    // Called after every change of the workspace's name or contents.
    void addWorkspaceChangedListener(std::function<void()> listener) { m_changed.push_back(std::move(listener)); }

    // The settings' defaults, the user's folders, the installed programs
    // and the private folder of the scratch images.
    void resetDefaults();

    void fillWorkspaceHeader();
    void applyWorkspaceHeader();

    bool saveWorkspace(const XpString& path, bool asCopy);
    // Opens the workspace file; items whose files cannot be reached now are
    // kept, marked as missing, and the user is told once how many there
    // are and in which folders.
    bool openWorkspace(const XpString& path) override;
    bool newWorkspace();
    // Saves a copy of the empty workspace as the baseline of the untitled
    // one, and clears `modified`.
    bool saveBaseline();
    // Save as: the chooser's path, saved there; false when cancelled
    // (`saveAsCancelled` set) or failed (an error box shown).
    bool saveAs();
    // Save: as save-as when untitled; a failure shows an error box.
    bool saveCurrent();

    // 4 go ahead (saved when asked), 8 go ahead without saving, 2 stop.
    // Anything that cannot be compared counts as changed and asks; a save
    // that fails shows an error box and answers 2, so nothing is lost.
    int32_t confirmSave() override;

    // Tells the user that the workspace file could not be opened and why,
    // after a failed openWorkspace of the path.
    void reportWorkspaceLoadFailure(const XpString& path) override;
    XpString loadErrorText(const XpString& path) const;

    // Whether the user changed the workspace since it was made, opened or
    // saved: its items (imports, removals, ratings), the settings it stores
    // or what the panes show. What the program itself does while it opens,
    // empties or completes an import does not count.
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    // A change of the workspace's settings: counts unless the program is
    // making it itself (QuietChanges).
    void noteChange();
    // Items joined the workspace: whoever added them (the user's import,
    // the converter telling of a file it saved, even while the program is
    // busy with changes of its own), that counts. Opening a workspace adds
    // its items another way, which does not.
    void noteItemsAdded();
    // What the panes show may have changed: counts when it differs from
    // what they showed before (unless the program changes it itself).
    void panesChanged();
    // An opened workspace settles: what the opening set going lands later
    // (its items listed, the panes and the selection fixed up after them,
    // a layout, the check of the files on disk), in any order with one
    // another. Until its listing is complete and what was queued by then
    // has run, those changes are the program's own; the user's first press
    // of a key or a button ends it sooner (endOpenSettling), so that what
    // the user does meanwhile counts.
    bool isOpenSettling() const { return m_openSettling; }
    void endOpenSettling();
    // While one lives, changes are the program's own and do not count.
    class QuietChanges {
    public:
        explicit QuietChanges(WorkspaceManager& manager) : m_manager(manager) { ++m_manager.m_quiet; }
        ~QuietChanges()
        {
            --m_manager.m_quiet;
            m_manager.m_shownInPanes = m_manager.paneContents();
        }
        QuietChanges(const QuietChanges&) = delete;
        QuietChanges& operator=(const QuietChanges&) = delete;

    private:
        WorkspaceManager& m_manager;
    };
    bool isSaveAsCancelled() const { return m_saveAsCancelled; }
    bool isCommandCancelled() const { return m_commandCancelled; }
    bool isChooserRunning() const { return m_chooserRunning; }

    // --- Imports ---------------------------------------------------------------------
    // -1 nothing tried (empty list, or abandoned at the folder check's
    // question), 1 something added, 0 nothing added. Links are followed to
    // what they name; one warning at most about files that cannot be added.
    int32_t importPaths(const std::vector<XpString>& paths, bool skipFolderCheck, bool includeSubfolders);
    int32_t addPathResult(const XpString& path, bool skipFolderCheck, bool includeSubfolders);
    // The browser listed one more item; the last of an import completes it.
    void onImportReported();
    // After the browser's filter was applied.
    void onFilterApplied();
    void checkWorkspaceEmpty();
    void setPreviewAfterImport() { m_previewAfterImport = true; }
    bool isSelectFirstAfterImport() const { return m_selectFirstAfterImport; }

    // --- Selection and palettes -----------------------------------------------------
    void updateSelectionState();
    void updatePalettesForSelection(const browser::BbContentsVector& selection);
    void updatePaletteWindows();
    // Whether the file's pictures can be turned: JPEG or TIFF with an
    // orientation, QM2, VZK that needs no conversion.
    static bool canRotateFile(uint32_t fileType, const XpString& path);

    // --- Refresh ------------------------------------------------------------------------
    // fromConverter false: the active pane reads its item again. True: the
    // file was rewritten: every cached version of it is forgotten, the item
    // that holds the file (under whichever of its paths) stays and reads it
    // again, or is marked missing while the file cannot be read; a file the
    // workspace does not hold is added; and the panes showing the item show
    // it anew.
    void refreshItemVersion(const PreviewKey& key, bool fromConverter);
    PreviewKey getPaneContents(int32_t pane) const;
    // Writes "WorkSpacePath" and "config.xml" (the window's placement first).
    bool saveSettingsOnExit();
    // Ends the preview reader's worker.
    void shutdown();

    // --- Pipe requests ------------------------------------------------------------------
    void addPath(const XpString& path, bool skipFolderCheck, bool includeSubfolders) override;
    // The paths of one hand-over: one import.
    void addPaths(const std::vector<XpString>& paths, bool skipFolderCheck, bool includeSubfolders) override
    {
        importPaths(paths, skipFolderCheck, includeSubfolders);
    }
    // Nothing: openWorkspace places the window itself.
    void applyWindowPlacement() override;
    void refreshItemVersion(const browser::BbContentsKey& key, int32_t version, bool fromConverter) override;
    void raiseMainWindow() override;
    bool holdsRequests() const override { return m_chooserRunning; }

    // --- Commands -------------------------------------------------------------------------
    // Runs the File or View command of the menu item; false when it is not
    // one of them.
    bool onCommand(uint32_t id);
    void OnFileWspOpen();
    void OnFileWspSave();
    void OnFileWspNewSave();
    void OnFileWspHistory();
    void OnFileAddFile();
    void OnFileAddFolder();
    void OnFileAddFolder2();
    void OnOperationSelect();
    void OnFileIndexPrint();
    void OnFilePrint();
    void OnViewPanelAll();
    void OnViewPanelImage();
    void OnViewPanelDevelopment();
    void OnViewPanelHistogram();
    void OnViewPreview();
    void OnViewThumbnail();
    void OnToolBar();
    void OnViewPreview1() { viewPreview(1); }
    void OnViewPreview2() { viewPreview(2); }
    void OnViewPreview3() { viewPreview(3); }
    void OnViewPreview4() { viewPreview(4); }
    void OnThumbsVert();
    void OnThumbsHorz();
    void OnPreviewRotateRight() { rotateSelection(false); }
    void OnPreviewRotateLeft() { rotateSelection(true); }

    // The error of a save to the path that failed with the code (the
    // workspace file's saveFailure): why, as far as the system tells it (a
    // full disk, a read-only file or disk, a file or folder the user may not
    // write, a folder gone), else that it failed.
    static XpString saveErrorText(const XpString& path, XpResult failure);

    // The choosers' filters ("name|patterns|...|").
    static XpString workspaceFilter();
    static XpString addFileFilter();

private:
    // The path put at the front of the workspace history (add) or taken
    // out of it; a history that changed is written at once.
    void changeHistory(const XpString& path, bool add);
    // The item versions the shown panes show, in screen order.
    std::vector<PreviewKey> paneContents() const;
    void fireWorkspaceChanged();
    void showSaveError(const XpString& path);
    // One box: how many items of the opened workspace cannot be reached,
    // naming their first folders.
    void tellUnreachableItems(const std::vector<XpString>& paths);

    void setFocusToFrame();
    void viewPreview(int32_t panes);
    void rotateSelection(bool left);
    XpString chooseWorkspaceToOpen();
    XpString chooseWorkspaceToSave();
    std::vector<XpString> chooseFilesToAdd();
    XpString chooseFolderToAdd();
    void endChooser();
    // The preview reader, as far as the manager itself asks of it.
    PlPreviewCache& previewCache();

    std::unique_ptr<LfConfiguration> m_configuration;
    std::unique_ptr<PLWorkspace> m_workspace;
    std::unique_ptr<Operation> m_operation;
    std::weak_ptr<PlWorkspaceFrame> m_frame;
    PlWorkspacePanes* m_panes = nullptr;
    XpSharedPtr<BrowserViewManager> m_browserViewManager;
    std::shared_ptr<PlWorkspaceBrowser> m_browser;
    std::shared_ptr<PreviewReader> m_previewReader;
    PlWorkspaceChoosers m_choosers;
    std::vector<std::function<void()>> m_changed;
    std::function<void()> m_chooserEnded;
    XpString m_privateFolder;
    bool m_modified = false;
    int32_t m_quiet = 0;
    bool m_openSettling = false;
    // Ends the settling once what is queued now has run (a later opening's
    // settling is its own: counted by m_openSerial).
    void endOpenSettlingLater();
    uint64_t m_openSerial = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::vector<PreviewKey> m_shownInPanes;
    // What a filter took out of each pane, until the pane shows a picture.
    std::vector<PreviewKey> m_hiddenFromPanes;
    // The palettes (by their settings' keys) that were on when Show or Hide
    // All Palettes hid them; showing all again brings back those.
    std::vector<XpString> m_hiddenByAll;
    bool m_saveAsCancelled = false;
    bool m_commandCancelled = false;
    bool m_chooserRunning = false;
    bool m_selectFirstAfterImport = false;
    bool m_previewAfterImport = false;
    // The listing under way is that of a workspace just opened.
    bool m_listingOpenedWorkspace = false;
    int32_t m_importReportCount = 0;
};

} // namespace pellora
