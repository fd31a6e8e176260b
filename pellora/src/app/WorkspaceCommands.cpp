// The workspace manager's File and View commands, their choosers, the
// thumbnail browser seen through PlWorkspaceBrowser, and the preview reader
// it makes when first asked for one.

#include "pellora/workspace/WorkspaceManager.h"

#include <algorithm>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "browser/BbBrowser.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "browser/XfApplication.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/preview/PreviewReader.h"
#include "ui/SfDlgSelectFolder.h"
#include "ui/UiFileDialog.h"
#include "ui/UiWindowMessage.h"

namespace pellora {

namespace {

// The browser view manager, held weakly: a gone one answers nothing.
class BrowserViewManagerAdapter final : public PlWorkspaceBrowser {
public:
    // Only a weak reference is kept, so the adapter does not keep the manager alive. Each method
    // locks it anew and holds the shared pointer until the call is over, so the manager cannot go
    // away halfway through.
    explicit BrowserViewManagerAdapter(const XpSharedPtr<BrowserViewManager>& manager) : m_manager(manager) {}

    // Counts by filling a temporary list and taking its size, so each call costs a full listing of
    // the tiles. With the manager gone the list stays empty and the count is 0.
    int32_t tileCount(bool all) const override
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->getTiles(tiles, all);
        return int32_t(tiles.size());
    }
    // Asks with the all flag off. With the manager gone nothing is written to out, so a caller
    // should pass in an empty vector.
    void getVisibleTiles(std::vector<XpSharedPtr<browser::BbUIObjectContents>>& out) const override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->getTiles(out, false);
    }
    void rememberSelection() override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->rememberSelection();
    }
    // A gone manager counts as an empty remembered selection, hence true here, while the other
    // yes-or-no questions of this class answer false.
    bool isRememberedSelectionEmpty() const override
    {
        const XpSharedPtr<BrowserViewManager> m = m_manager.lock();
        return !m || m->isRememberedSelectionEmpty();
    }
    void restoreRememberedSelection() override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->restoreRememberedSelection();
    }
    void forgetRememberedSelection() override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->forgetRememberedSelection();
    }
    bool selectionAddsToRemembered() const override
    {
        const XpSharedPtr<BrowserViewManager> m = m_manager.lock();
        return m && m->selectionAddsToRemembered();
    }
    void resortAndReveal() override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->resortAndReveal(true);
    }
    void selectFirstTile(bool focus) override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->selectFirstTile(focus);
    }
    void keepItemInView(const PreviewKey& key) override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->keepItemInView(key);
    }
    void contentsPreviewSelectedInPlace() override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->contentsPreviewSelectedInPlace();
    }
    void dropHiddenPreviews() override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->dropHiddenPreviews();
    }
    bool isShownByTile(const PreviewKey& key) const override
    {
        const XpSharedPtr<BrowserViewManager> m = m_manager.lock();
        return m && m->isShownByTile(key);
    }
    void deselectHiddenTiles() override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->deselectHiddenTiles();
    }
    void getSelectedContents(browser::BbContentsVector& out) const override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->getSelectedContents(out);
    }
    // Walks from the manager to its view, the view's style and the object with the focus; a null
    // at one step carries through to the last test. The cast turns away a focus object that is not
    // a tile. Both out parameters are written only when the answer is true, and neither pointer
    // may be null then.
    bool getFocusedItem(XpSharedPtr<browser::BbContents>* contents, int32_t* version) const override
    {
        const XpSharedPtr<BrowserViewManager> m = m_manager.lock();
        const XpSharedPtr<browser::BbUIView> view = m ? m->getView() : XpSharedPtr<browser::BbUIView>();
        browser::BbUIStyle* style = view ? view->getStyle() : nullptr;
        const XpSharedPtr<browser::BbUIObject> focused = style ? style->getFocusObject() : nullptr;
        const auto* tile = dynamic_cast<const browser::BbUIObjectContents*>(focused.get());
        if (!tile || !tile->getContents())
            return false;
        *contents = tile->getContents();
        *version = tile->getVersionIndex();
        return true;
    }
    // Hands back the files that could not be turned, which is how rotateSelection reads the
    // result. A gone manager turns nothing, so the whole list comes back as failed.
    browser::BbContentsVector rotate(const browser::BbContentsVector& list, bool left) override
    {
        const XpSharedPtr<BrowserViewManager> m = m_manager.lock();
        if (!m)
            return list;
        return left ? m->rotateLeft(list) : m->rotateRight(list);
    }
    void refreshItem(const PreviewKey& key) override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->refreshItem(key);
    }
    void refreshRewrittenItem(const XpSharedPtr<browser::BbContents>& contents) override
    {
        if (const XpSharedPtr<BrowserViewManager> m = m_manager.lock())
            m->refreshRewrittenItem(contents);
    }
    // With the manager gone no record counts as reachable. The empty list makes rotateSelection
    // stop before it turns a file.
    browser::BbContentsVector keepReachable(const browser::BbContentsVector& records) override
    {
        const XpSharedPtr<BrowserViewManager> m = m_manager.lock();
        return m ? m->keepReachable(records) : browser::BbContentsVector();
    }
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> keepReachable(
        const std::vector<XpSharedPtr<browser::BbUIObjectContents>>& tiles) override
    {
        const XpSharedPtr<BrowserViewManager> m = m_manager.lock();
        return m ? m->keepReachable(tiles) : std::vector<XpSharedPtr<browser::BbUIObjectContents>>();
    }

private:
    XpWeakPtr<BrowserViewManager> m_manager;
};

XpString text(const char16_t* key)
{
    return browser::getBrowserString(key);
}

} // namespace

// The result is never null, even for a null manager: the adapter then behaves as if its manager
// were gone. setBrowserViewManager therefore tests the manager itself before it calls this.
std::shared_ptr<PlWorkspaceBrowser> makeWorkspaceBrowser(const XpSharedPtr<BrowserViewManager>& manager)
{
    return std::make_shared<BrowserViewManagerAdapter>(manager);
}

// previewCache and rotateSelection both come through here, so they work on the same cached
// pictures. The manager keeps its own reference, and the reader lives on when a caller lets go of
// the returned pointer.
std::shared_ptr<PreviewReader> WorkspaceManager::getPreviewReader()
{
    if (!m_previewReader)
        m_previewReader = std::make_shared<PreviewReader>();
    return m_previewReader;
}

// The reference points into the reader held by m_previewReader and is good only as long as that
// reader lives. Asking for the cache also creates the reader when there is none yet.
PlPreviewCache& WorkspaceManager::previewCache()
{
    return *getPreviewReader();
}

// Both members change together. A null manager empties m_browser too, and index printing, printing
// from the thumbnails and rotating test for that and do nothing.
void WorkspaceManager::setBrowserViewManager(const XpSharedPtr<BrowserViewManager>& manager)
{
    m_browserViewManager = manager;
    m_browser = manager ? makeWorkspaceBrowser(manager) : std::shared_ptr<PlWorkspaceBrowser>();
}

// --- Choosers ----------------------------------------------------------------------------

XpString WorkspaceManager::workspaceFilter()
{
    // The extension carries its leading dot, since the pattern is built by putting a star straight
    // before it. If the alias were "Workspace" and the extension the fallback, the result would be
    // "Workspace(*.PLW)|*.PLW|".
    XpString extension = text(u"Strings/WSP/Extension");
    if (extension.IsEmpty())
        extension = u".PLW";
    XpString filter = text(u"Strings/WSP/Alias");
    filter += u"(*";
    filter += extension;
    filter += u")|*";
    filter += extension;
    filter += u"|";
    return filter;
}

XpString WorkspaceManager::addFileFilter()
{
    // The keys are read in pairs, a label followed by its pattern, so their order matters. Each
    // text gets a bar after it, and one more bar closes the list: six texts a to f give
    // "a|b|c|d|e|f||".
    XpString filter;
    for (const char16_t* key : {u"Strings/WSP/ImageFile", u"Strings/WSP/ImageFileFilter", u"Strings/WSP/RawFile",
                                u"Strings/WSP/RawFileFilter", u"Strings/WSP/AllFile", u"Strings/WSP/AllFileFilter"}) {
        filter += text(key);
        filter += u"|";
    }
    filter += u"|";
    return filter;
}

// A function set in m_choosers takes the place of the dialog and its answer is passed on
// unchanged. An empty string means that nothing was chosen; OnFileWspOpen turns that into a
// cancelled command.
XpString WorkspaceManager::chooseWorkspaceToOpen()
{
    if (m_choosers.openWorkspace)
        return m_choosers.openWorkspace();
    UiFileDialog dialog(UiFileDialog::Open);
    dialog.setFilter(workspaceFilter());
    dialog.setInitialFolder(m_configuration->workspaceFolder().get());
    return dialog.doModal() == 1 ? dialog.pathName() : XpString();
}

XpString WorkspaceManager::chooseWorkspaceToSave()
{
    if (m_choosers.saveWorkspace)
        return m_choosers.saveWorkspace();
    // The dialog belongs to the main window: it opens over it, and the window
    // manager gives the keyboard back to it when the dialog closes (not to
    // the program's hidden leader window).
    UiFileDialog dialog(UiFileDialog::Save, uiMainWindow());
    dialog.setFilter(workspaceFilter());
    // The filter needs the extension with its dot, but the default extension is given without it:
    // ".PLW" becomes "PLW". A text that has no dot in front is used as it is.
    XpString extension = text(u"Strings/WSP/Extension");
    if (extension.Left(1) == u".")
        extension = extension.Mid(1);
    dialog.setDefaultExtension(extension);
    // The suggested name is a full path, so it carries the workspace folder as well; there is no
    // separate call for the initial folder as in the open dialog.
    dialog.setFileName(XpFileOperation::JoinPath(m_configuration->workspaceFolder().get(), u"Pellora"));
    dialog.setOverwritePrompt(true);
    return dialog.doModal() == 1 ? dialog.pathName() : XpString();
}

// An empty vector stands for a cancelled dialog, whether it comes from the dialog or from the
// function in m_choosers. OnFileAddFile relies on this.
std::vector<XpString> WorkspaceManager::chooseFilesToAdd()
{
    if (m_choosers.addFiles)
        return m_choosers.addFiles();
    UiFileDialog dialog(UiFileDialog::Open);
    dialog.setMultiSelect(true);
    dialog.setFilter(addFileFilter());
    dialog.setInitialFolder(m_configuration->imageFolder().get());
    return dialog.doModal() == 1 ? dialog.pathNames() : std::vector<XpString>();
}

// An empty string means no folder was chosen, and OnFileAddFolder then marks the command as
// cancelled.
XpString WorkspaceManager::chooseFolderToAdd()
{
    if (m_choosers.addFolder)
        return m_choosers.addFolder();
    SfDlgSelectFolder chooser(nullptr);
    // Its own title: the destination chooser's would ask for a destination.
    chooser.setCaption(text(u"FolderSelect/AddTitle"));
    chooser.setOkText(text(u"Strings/Select"));
    chooser.setInitialFolder(m_configuration->imageFolder().get());
    return chooser.run() == 1 ? chooser.selectedFolder() : XpString();
}

// --- File commands ---------------------------------------------------------------------

void WorkspaceManager::setFocusToFrame()
{
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->setFocusToFrame();
}

// The reason comes from the workspace's record of its read failure, not from the path, which is
// used only for display. Call this right after openWorkspace has failed, before another file is
// read.
XpString WorkspaceManager::loadErrorText(const XpString& path) const
{
    // What was wrong with the file, when it was read; the file itself is
    // left as it is.
    const PLWorkspace::PlwReadFailure& failure = m_workspace->readFailure();
    const XpString shown = xpGetDisplayPath(path);
    XpString message;
    switch (failure.error) {
    case PlwReadError::NotWorkspace:
        message.Format(text(u"Errors/WSP/NotWorkspace").GetString(), shown.GetString());
        break;
    case PlwReadError::Damaged:
        message.Format(text(u"Errors/WSP/Damaged").GetString(), shown.GetString());
        break;
    case PlwReadError::CutBeforeList:
        message.Format(text(u"Errors/WSP/CutBeforeList").GetString(), shown.GetString());
        break;
    case PlwReadError::CutShort:
        // The arguments go in the order name, listed items, whole items, and the translated text
        // must take them in that order. A file that lists 12 items and holds 9 whole ones passes
        // 12 and 9. The listed count is unsigned, so it is capped at INT64_MAX first; a larger
        // value would not fit the signed type the format is given.
        message.Format(text(u"Errors/WSP/CutShort").GetString(), shown.GetString(),
                       int64_t(std::min<uint64_t>(failure.listedItems, INT64_MAX)), int64_t(failure.wholeItems));
        break;
    case PlwReadError::ExtraBytes:
        message.Format(text(u"Errors/WSP/ExtraBytes").GetString(), shown.GetString(),
                       int64_t(std::min<uint64_t>(failure.listedItems, INT64_MAX)));
        break;
    // The load failed but the reader noted no reason, so the general text is used, without the
    // file's name.
    case PlwReadError::None:
        message = text(u"Errors/WSP/Load");
        break;
    }
    return message;
}

void WorkspaceManager::reportWorkspaceLoadFailure(const XpString& path)
{
    MessageBoxRequest(kLoadErrorType, loadErrorText(path)).show();
}

// Backing out of the save question leaves everything as it is and does not set m_commandCancelled.
// An empty path from the chooser does set it, and OnOperationSelect reads the flag to decide
// whether to offer its choices again.
void WorkspaceManager::OnFileWspOpen()
{
    if (confirmSave() == kCancel)
        return;
    const XpString path = chooseWorkspaceToOpen();
    if (path.IsEmpty())
        m_commandCancelled = true;
    else if (!openWorkspace(path))
        reportWorkspaceLoadFailure(path);
    setFocusToFrame();
}

void WorkspaceManager::OnFileWspSave()
{
    saveCurrent();
}

void WorkspaceManager::OnFileWspNewSave()
{
    saveAs();
}

// Opens the path stored in the configuration without asking for one. OnOperationSelect writes the
// chosen path there before it calls this.
void WorkspaceManager::OnFileWspHistory()
{
    if (confirmSave() == kCancel)
        return;
    const XpString path = m_configuration->workspacePath().get();
    if (!openWorkspace(path))
        reportWorkspaceLoadFailure(path);
    setFocusToFrame();
}

void WorkspaceManager::OnFileAddFile()
{
    const std::vector<XpString> paths = chooseFilesToAdd();
    if (paths.empty()) {
        // This is for OnOperationSelect: its loop runs again when the flag is set, so cancelling
        // the file dialog leads back to the choice of operations.
        m_commandCancelled = true;
        return;
    }
    importPaths(paths, false, true);
}

void WorkspaceManager::OnFileAddFolder()
{
    const XpString folder = chooseFolderToAdd();
    if (folder.IsEmpty()) {
        m_commandCancelled = true;
        return;
    }
    addPathResult(folder, false, true);
}

void WorkspaceManager::OnFileAddFolder2()
{
    // A new workspace replaces this one: it is saved first when the user
    // wants it.
    if (confirmSave() == kCancel)
        return;
    // The workspace is replaced before the folder is asked for, so the folder's files go into the
    // new workspace and not into the one just saved.
    newWorkspace();
    OnFileAddFolder();
}

// Starts from a new workspace and offers the operations until one goes through or the user
// finishes. For example, choosing to add files and then cancelling the file dialog sets
// m_commandCancelled, and the loop offers the operations once more.
void WorkspaceManager::OnOperationSelect()
{
    if (confirmSave() == kCancel)
        return;
    newWorkspace();
    // Set only after the save question, so the early return above has nothing to undo. From here
    // on both ways out must pass through endChooser, or the flag would stay set.
    m_chooserRunning = true;
    LfConfiguration& c = *m_configuration;
    do {
        // Cleared in every round. A cancel left over from the round before would otherwise repeat
        // the loop even after a command that went through.
        m_commandCancelled = false;
        m_modified = false;
        switch (m_operation->run(c.getHistory())) {
        // The only answer that leaves from inside the loop. The main window is being closed, so
        // the focus is not given back to the frame as it is at the end.
        case kPlOperationFinish:
            if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
                frame->closeMainWindow();
            endChooser();
            return;
        case kPlOperationAddFile:
            OnFileAddFile();
            break;
        case kPlOperationAddFolder:
            OnFileAddFolder();
            break;
        case kPlOperationOpenWorkspace:
            // The new workspace holds nothing of the user's yet, so the modified mark is dropped
            // before OnFileWspOpen runs confirmSave again.
            m_modified = false;
            OnFileWspOpen();
            break;
        case kPlOperationOpenHistory:
            // OnFileWspHistory takes its path from the configuration, so the choice has to be
            // stored before the call.
            c.workspacePath() = m_operation->getChosenPath();
            m_modified = false;
            OnFileWspHistory();
            break;
        default:
            break;
        }
    } while (m_commandCancelled);
    endChooser();
    setFocusToFrame();
}

// The flag is dropped before the callback runs, so code called from there already finds the
// chooser ended. The callback is optional.
void WorkspaceManager::endChooser()
{
    m_chooserRunning = false;
    if (m_chooserEnded)
        m_chooserEnded();
}

// Prints only the tiles the browser lists as visible, and does nothing without a frame or a
// browser. When no reachable tile is left, no print is started.
void WorkspaceManager::OnFileIndexPrint()
{
    const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame();
    if (!frame || !m_browser)
        return;
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> shown;
    m_browser->getVisibleTiles(shown);
    // The pictures whose files cannot be reached now are left out, by name.
    const std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles = m_browser->keepReachable(shown);
    if (!tiles.empty())
        frame->printIndex(tiles);
}

// Finds a single path and version, from the active pane in the preview layout and from the focused
// tile in the thumbnail layout, then prints it through the frame. Each missing piece on the way
// ends the command quietly; only a file that is gone from its place is reported.
void WorkspaceManager::OnFilePrint()
{
    const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame();
    PlDatabaseAccessor* accessor = m_workspace->getDatabaseAccessor();
    if (!frame || !accessor)
        return;
    XpString path;
    int32_t version = -1;
    if (m_configuration->layoutMode().get()) {
        // The active pane's item; an empty pane prints nothing.
        const PreviewKey key = m_panes ? m_panes->getPaneContents(m_panes->getActivePane()) : PreviewKey();
        // A pane knows its item only by key, so the record is looked up in the database. A key
        // without a record gives null, and nothing is printed.
        const XpSharedPtr<browser::BbContents> contents =
            key.isEmpty() ? XpSharedPtr<browser::BbContents>() : accessor->findContents(key.getContentsKey());
        if (!contents)
            return;
        path = contents->getPath();
        // The version counts only when the record has versions. A key with version 0 on a record
        // whose version count is 0 prints with -1, the same value the tile branch uses.
        version = contents->getVersionCount() > 0 ? key.getVersion() : -1;
    } else {
        // The tile with the focus; without one nothing is printed.
        XpSharedPtr<browser::BbContents> contents;
        int32_t tileVersion = -1;
        if (!m_browser || !m_browser->getFocusedItem(&contents, &tileVersion) || !contents)
            return;
        path = contents->getPath();
        version = contents->getVersionCount() > 0 ? tileVersion : -1;
    }
    if (path.IsEmpty())
        return;
    // Tested before the frame is asked to print, so the user is told which file is missing and no
    // print is started for it.
    if (!XpFileOperation::FileExists(path)) {
        plTellUnreachableFiles({path});
        return;
    }
    frame->printSingle(path, version);
}

// --- View commands ------------------------------------------------------------------------

void WorkspaceManager::OnViewPanelAll()
{
    // One command works both ways: it hides everything when a palette is on in the settings or on
    // the screen, and otherwise shows palettes again. What it shows comes from the list left by
    // the last hiding, or from a default set when that list is empty.
    LfConfiguration& c = *m_configuration;
    // The setting is a reference into the configuration, so assigning through this table changes
    // the real setting. The key is what m_hiddenByAll stores for the palette.
    struct Palette {
        const char16_t* key;
        LfConfiguration::BoolValue& setting;
    };
    const Palette palettes[] = {{u"PaletteImageInfo", c.paletteImageInfo()},
                                {u"PaletteNavigation", c.paletteNavigation()},
                                {u"PaletteDevelopmentInfo", c.paletteDevelopmentInfo()},
                                {u"PaletteHistogramInfo", c.paletteHistogramInfo()}};
    // A palette on the screen counts whatever the settings say of it: the
    // development settings follow the picture in the active pane, also
    // while the selection holds a file that is not a RAW file.
    const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame();
    const bool show = !c.anyPaletteVisible().get() && !(frame && frame->anyPaletteShown());
    if (!show) {
        // Hidden means all of them: none comes back by itself later (with
        // another selection, in the other layout, with the fit turned off).
        // Those that were on are kept in mind for showing all again.
        m_hiddenByAll.clear();
        // The keys must be gathered before the next loop turns the settings off. With image info
        // and histogram on, the list holds those two keys and the next showing brings back just
        // these. If a palette was on the screen while all four settings were off, the list stays
        // empty and the default set is used next time.
        for (const Palette& palette : palettes)
            if (palette.setting.get())
                m_hiddenByAll.push_back(XpString(palette.key));
        for (const Palette& palette : palettes)
            palette.setting = false;
        updatePaletteWindows();
        return;
    }
    if (!m_hiddenByAll.empty()) {
        // Exactly what was hidden, each palette under its own rule again:
        // the development settings with a RAW picture, the navigator while
        // the fit is off.
        for (const Palette& palette : palettes)
            if (std::find(m_hiddenByAll.begin(), m_hiddenByAll.end(), XpString(palette.key)) != m_hiddenByAll.end())
                palette.setting = true;
        // Used up once shown; the next hiding fills it afresh from the settings of that moment.
        m_hiddenByAll.clear();
    } else {
        // The default set. Image info suits both layouts; the others are for the preview layout
        // only, with the navigator left out while previewMode is on and the development settings
        // left out unless the whole selection is RAW.
        c.paletteImageInfo() = true;
        if (c.layoutMode().get()) {
            if (!c.previewMode().get())
                c.paletteNavigation() = true;
            if (c.selectionAllRaw().get())
                c.paletteDevelopmentInfo() = true;
            c.paletteHistogramInfo() = true;
        }
    }
    updatePaletteWindows();
    // The palettes of the active pane's picture follow it, as they did
    // before they were hidden.
    if (frame && frame->isCreated() && c.layoutMode().get() && c.hasSelection().get())
        frame->followActivePane();
}

void WorkspaceManager::OnViewPanelImage()
{
    // Only this setting is turned over; m_hiddenByAll stays as it is. Turning one palette on and
    // off again after hiding all therefore does not lose the remembered set.
    m_configuration->paletteImageInfo() = !m_configuration->paletteImageInfo().get();
    updatePaletteWindows();
}

void WorkspaceManager::OnViewPanelDevelopment()
{
    m_configuration->paletteDevelopmentInfo() = !m_configuration->paletteDevelopmentInfo().get();
    updatePaletteWindows();
}

void WorkspaceManager::OnViewPanelHistogram()
{
    m_configuration->paletteHistogramInfo() = !m_configuration->paletteHistogramInfo().get();
    updatePaletteWindows();
}

// Only the layout changes. viewMode is left alone, so the pane arrangement chosen earlier stays in
// force.
void WorkspaceManager::OnViewPreview()
{
    m_configuration->layoutMode() = true;
}

// The two palettes are hidden through the frame and their settings are not written, so they are
// still marked as on for the return to the preview layout.
void WorkspaceManager::OnViewThumbnail()
{
    m_configuration->layoutMode() = false;
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame()) {
        frame->showParametersPalette(false);
        frame->showHistogramPalette(false);
    }
}

void WorkspaceManager::OnToolBar()
{
    m_configuration->showToolbar() = !m_configuration->showToolbar().get();
}

// The pane count is stored before the layout is switched, so whatever reacts to the layout change
// already finds the new count.
void WorkspaceManager::viewPreview(int32_t panes)
{
    m_configuration->viewMode() = panes;
    m_configuration->layoutMode() = true;
}

void WorkspaceManager::OnThumbsVert()
{
    m_configuration->thumbnailMode() = 0;
    // A viewMode of 0 also brings in the preview layout; with another value the layout stays as it
    // is.
    if (m_configuration->viewMode().get() == 0)
        m_configuration->layoutMode() = true;
    // Choosing where the strip goes shows it, collapsed or not (as the
    // preview toolbar's arrangement buttons do).
    m_configuration->thumbnailCollapse() = false;
}

void WorkspaceManager::OnThumbsHorz()
{
    m_configuration->thumbnailMode() = 1;
    if (m_configuration->viewMode().get() == 0)
        m_configuration->layoutMode() = true;
    // Same rule as in OnThumbsVert: placing the strip also opens it when it was collapsed.
    m_configuration->thumbnailCollapse() = false;
}

// Turns the selected files through the browser, then brings the cached pictures and the panes into
// line with the files that did turn. The browser's list of failures decides which files are left
// alone and named in the message at the end.
void WorkspaceManager::rotateSelection(bool left)
{
    if (!m_browser)
        return;
    browser::BbContentsVector selected;
    m_browser->getSelectedContents(selected);
    // A file that cannot be reached now is left out, by name.
    const browser::BbContentsVector selection = m_browser->keepReachable(selected);
    if (selection.empty())
        return;
    const browser::BbContentsVector failed = m_browser->rotate(selection, left);
    updateSelectionState();
    // Every file turned: its cached pictures turn with it and the panes
    // showing it show it again. A file that could not be written keeps its
    // pictures as they are, and the user hears of it.
    const std::shared_ptr<PreviewReader> reader = getPreviewReader();
    std::vector<XpString> done;
    std::vector<XpString> notTurned;
    {
        // The panes show what they showed: the workspace is not changed.
        const QuietChanges quiet(*this);
        // The quiet guard lasts only to the end of this block, so it is gone before the message
        // box opens.
        for (const XpSharedPtr<browser::BbContents>& contents : selection) {
            if (!contents)
                continue;
            const XpString path = contents->getPath();
            // This compares the pointers and not the paths, so it works only if the browser hands
            // back the same record objects it was given.
            if (std::find(failed.begin(), failed.end(), contents) != failed.end()) {
                notTurned.push_back(path);
                continue;
            }
            // A path can occur more than once in the selection, for instance as two versions of
            // one file. Its cached pictures may be turned only once here; a second pass would
            // leave them one step further round than the first.
            if (std::find(done.begin(), done.end(), path) != done.end())
                continue;
            done.push_back(path);
            reader->rotateCachedPreviews(path, left);
            if (m_panes)
                m_panes->reloadPanesShowing(path);
        }
    }
    if (!notTurned.empty())
        MessageBoxRequest(kPlBoxTypeCommandError,
                          plTextNamingFiles(notTurned, u"Errors/Contents/Rotate1", u"Errors/Contents/Rotate"))
            .show();
}

// True means that the id is known, not that the command did something: a cancelled dialog or an
// empty selection still returns true. Only an unknown id gives false, so the caller can look
// elsewhere.
bool WorkspaceManager::onCommand(uint32_t id)
{
    switch (id) {
    case 200: OnOperationSelect(); return true;
    case 201: OnFileWspOpen(); return true;
    case 202: OnFileWspSave(); return true;
    case 203: OnFileWspNewSave(); return true;
    case 210: OnFileAddFile(); return true;
    case 211: OnFileAddFolder(); return true;
    case 241: OnFileAddFolder2(); return true;
    case 220: OnFileIndexPrint(); return true;
    case 221: OnFilePrint(); return true;
    case 300: OnToolBar(); return true;
    case 310: OnViewPreview(); return true;
    case 311: OnViewThumbnail(); return true;
    case 320: OnThumbsVert(); return true;
    case 321: OnThumbsHorz(); return true;
    case 330: OnViewPreview1(); return true;
    case 331: OnViewPreview2(); return true;
    case 332: OnViewPreview3(); return true;
    case 333: OnViewPreview4(); return true;
    case 360: OnViewPanelAll(); return true;
    case 362: OnViewPanelImage(); return true;
    case 363: OnViewPanelDevelopment(); return true;
    case 364: OnViewPanelHistogram(); return true;
    case 520: OnPreviewRotateRight(); return true;
    case 521: OnPreviewRotateLeft(); return true;
    default: return false;
    }
}

} // namespace pellora
