#include "pellora/workspace/WorkspaceManager.h"

#include <algorithm>

#include <QGuiApplication>
#include <QTimer>

#include "base/XpFileOperation.h"
#include "base/XpGeometry.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/XfApplication.h"
#include "imaging/XpFileType.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagManager.h"
#include "pellora/workspace/FolderCheck.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/PLWorkspace.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/workspace/PlPreviewCache.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/common/PlShellPaths.h"
// The manager owns the one preview reader that its items and the panes share, and stops it at the end.

namespace pellora {

namespace {

XpSharedPtr<WorkspaceManager> g_instance;

// Panes by view mode: 0 none, 2 two rows, 3 three rows, 4 two by two,
// anything else one.
void divisionOf(int32_t viewMode, int32_t* rows, int32_t* columns)
{
    switch (viewMode) {
    case 0:
        *rows = 0;
        *columns = 0;
        break;
    case 2:
        *rows = 2;
        *columns = 1;
        break;
    case 3:
        *rows = 3;
        *columns = 1;
        break;
    case 4:
        *rows = 2;
        *columns = 2;
        break;
    default:
        *rows = 1;
        *columns = 1;
        break;
    }
}

} // namespace

XpSharedPtr<WorkspaceManager> WorkspaceManager::createInstance(const XpString& settingsFilePath)
{
    if (!g_instance)
        g_instance = XpSharedPtr<WorkspaceManager>(new WorkspaceManager(settingsFilePath));
    return g_instance;
}

void WorkspaceManager::destroyInstance()
{
    if (g_instance) {
        const XpString baseline = g_instance->getConfiguration().baselineWorkspaceFile().get();
        if (!baseline.IsEmpty())
            XpFileOperation::DeletePermanently(baseline);
        // The scratch files of this run go with their folder.
        removeScratchFolder(g_instance->m_privateFolder);
    }
    g_instance = XpSharedPtr<WorkspaceManager>();
}

void WorkspaceManager::removeScratchFolder(const XpString& folder)
{
    if (!folder.IsEmpty())
        XpFileOperation::DeleteFolderTree(folder, true, nullptr);
}

void WorkspaceManager::removeAbandonedScratchFolders()
{
    xpRemoveAbandonedProcessFolders(xpGetSpecialFolderPath(XP_FOLDER_TEMP, false), XpString(kPrivateFolderPrefix));
}

XpSharedPtr<WorkspaceManager> WorkspaceManager::instance()
{
    return g_instance;
}

WorkspaceManager::WorkspaceManager(const XpString& settingsFilePath)
    : m_configuration(std::make_unique<LfConfiguration>(settingsFilePath)),
      m_workspace(std::make_unique<PLWorkspace>()),
      m_operation(std::make_unique<Operation>())
{
    // A workspace opened away from the folder it was saved in, whose
    // pictures are both there and beside it (a copy in a backup with the
    // original in its place): only the user knows which they mean.
    m_workspace->setPicturesQuestion([](const XpString& savedFolder, const XpString& folderNow) {
        XpString text;
        text.Format(browser::getBrowserString(u"Warnings/WSP/TwoPlaces").GetString(),
                    xpGetDisplayPath(savedFolder).GetString(), xpGetDisplayPath(folderNow).GetString());
        return MessageBoxRequest(kPicturesType, text).show() == kPlAnswerYes;
    });
}

WorkspaceManager::~WorkspaceManager() = default;

void WorkspaceManager::resetDefaults()
{
    LfConfiguration& c = *m_configuration;
    c.resetDefaults();
    for (LfConfiguration::BoolValue* flag :
         {&c.anyPaletteVisible(), &c.hasSelection(), &c.selectionAllHaveVersions(), &c.selectionAllRaw(),
          &c.selectionAnyRaw(), &c.selectionRotatable(), &c.singleVzkWithVersions(), &c.menuHasSelection(), &c.hasVisibleTiles(),
          &c.activePaneHasPreview(), &c.selectionToggle()})
        *flag = false;
    c.workspaceEmpty() = true;
    while (!c.getHistory().empty())
        c.removeFromHistory(c.getHistory().front());
    c.settingsFolder() = XpFileOperation::GetFolder(c.getSettingsFilePath());
    XpString documents = xpGetSpecialFolderPath(XP_FOLDER_DOCUMENTS, false);
    if (documents.IsEmpty())
        documents = xpGetSpecialFolderPath(XP_FOLDER_PROFILE, false);
    XpString pictures = xpGetSpecialFolderPath(XP_FOLDER_PICTURES, false);
    if (pictures.IsEmpty())
        pictures = documents;
    c.workspaceFolder() = documents;
    c.imageFolder() = pictures;
    const XpString program = plGetProgramFilePath();
    c.programFilePath() = program;
    c.converterProgramPath() = plGetConverterProgramPath(XpFileOperation::GetFolder(program));
    c.tethraProgramPath() = plGetTethraProgramPath();
    // The scratch images in a folder nobody else can have made, named with
    // this process's id so that a later start can remove it when this one
    // could not.
    if (m_privateFolder.IsEmpty())
        m_privateFolder = xpMakeProcessFolder(xpGetSpecialFolderPath(XP_FOLDER_TEMP, false), XpString(kPrivateFolderPrefix));
    c.temporaryFolder() = m_privateFolder;
    c.baselineWorkspaceFile() =
        m_privateFolder.IsEmpty() ? XpString() : XpFileOperation::JoinPath(m_privateFolder, u"temp.pre");
    c.scratchWorkspaceFile() =
        m_privateFolder.IsEmpty() ? XpString() : XpFileOperation::JoinPath(m_privateFolder, u"temp.xxx");
}

void WorkspaceManager::noteChange()
{
    if (m_quiet == 0 && !m_openSettling)
        m_modified = true;
}

void WorkspaceManager::endOpenSettling()
{
    if (!m_openSettling)
        return;
    m_openSettling = false;
    // What the panes show now is the opened workspace's.
    m_shownInPanes = paneContents();
}

void WorkspaceManager::endOpenSettlingLater()
{
    const std::weak_ptr<int> alive = m_alive;
    const uint64_t serial = m_openSerial;
    QTimer::singleShot(0, [this, alive, serial] {
        if (!alive.expired() && m_openSerial == serial)
            endOpenSettling();
    });
}

void WorkspaceManager::noteItemsAdded()
{
    m_modified = true;
}

std::vector<PreviewKey> WorkspaceManager::paneContents() const
{
    std::vector<PreviewKey> keys;
    const int32_t shown = std::clamp<int32_t>(m_configuration->viewMode().get(), 0, kPlwMaxPanes);
    for (int32_t i = 0; i < shown && m_panes; ++i)
        keys.push_back(m_panes->getPaneContents(i));
    return keys;
}

void WorkspaceManager::panesChanged()
{
    std::vector<PreviewKey> now = paneContents();
    if (now != m_shownInPanes)
        noteChange();
    // A pane given another picture no longer waits for the one a filter hid.
    for (size_t i = 0; i < now.size() && i < m_hiddenFromPanes.size(); ++i)
        if (!now[i].isEmpty())
            m_hiddenFromPanes[i] = PreviewKey();
    m_shownInPanes = std::move(now);
}

void WorkspaceManager::fireWorkspaceChanged()
{
    for (const std::function<void()>& listener : m_changed)
        listener();
}

void WorkspaceManager::fillWorkspaceHeader()
{
    LfConfiguration& c = *m_configuration;
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->storeWindowPlacement();
    PLWorkspaceHeaderInfo& header = m_workspace->getHeader();
    const XpRect rect = c.windowRect().get();
    header.frameLeft = rect.left;
    header.frameTop = rect.top;
    header.frameRight = rect.right;
    header.frameBottom = rect.bottom;
    const int32_t viewMode = c.viewMode().get();
    header.screenMode = c.thumbnailMode().get() == 1 ? kPlwScreenModeThumbnails : kPlwScreenModePreview;
    if (viewMode == 0)
        header.screenMode = kPlwScreenModeNoPanes;
    divisionOf(viewMode, &header.paneRows, &header.paneColumns);
    header.thumbnailWidth = c.layoutThumbWidth().get();
    header.sortKey = c.sortMode().get();
    header.findKey = c.findMode().get();
    header.fit = c.previewMode().get();
    header.zoom = c.previewZoomRatio().get();

    PLMagnifierWindowInfo& panes = m_workspace->getMagnifierInfo();
    panes.resize(header.paneRows, header.paneColumns);
    for (int32_t i = 0; i < panes.getCount() && i < viewMode; ++i) {
        int32_t itemId = 0;
        int32_t version = 0;
        if (m_panes && m_panes->paneItem(i, &itemId, &version))
            panes.getAt(i)->record = PlWorkspacePaneData{uint32_t(itemId), version};
    }
}

void WorkspaceManager::applyWorkspaceHeader()
{
    LfConfiguration& c = *m_configuration;
    const PLWorkspaceHeaderInfo& header = m_workspace->getHeader();
    // A header without a window's rectangle leaves the window where it is.
    if (plwIsWindowRect(header.frameLeft, header.frameTop, header.frameRight, header.frameBottom))
        c.windowRect() = XpRect(header.frameLeft, header.frameTop, header.frameRight, header.frameBottom);
    c.windowMaxMode() = false;
    c.windowMinMode() = false;
    const int32_t panes = header.paneRows * header.paneColumns;
    c.viewMode() = panes >= 1 && panes <= kPlwMaxPanes ? panes : 1;
    c.thumbnailMode() = header.screenMode == kPlwScreenModeThumbnails ? 1 : 0;
    c.layoutThumbWidth() = header.thumbnailWidth;
    c.sortMode() = header.sortKey;
    c.findMode() = header.findKey;
    c.previewMode() = header.fit;
    c.previewZoomRatio() = header.zoom;

    PlDatabaseAccessor* accessor = m_workspace->getDatabaseAccessor();
    const int32_t viewMode = c.viewMode().get();
    for (int32_t j = 0; j < viewMode && m_panes && accessor; ++j) {
        const XpSharedPtr<PLMagnifierWindowInfoData> record = m_workspace->getMagnifierInfo().getAt(j);
        // Ids count from 0: an empty record is id 0 with version 0, while
        // the first item shown as itself is id 0 with version -1.
        const bool empty = !record || (record->record.itemId == 0 && record->record.version == 0);
        if (!empty && accessor->findById(int32_t(record->record.itemId)))
            m_panes->showInPane(j, int32_t(record->record.itemId), record->record.version);
    }
    fireWorkspaceChanged();
}

void WorkspaceManager::changeHistory(const XpString& path, bool add)
{
    LfConfiguration& c = *m_configuration;
    const std::deque<XpString> before = c.getHistory();
    if (add)
        c.addToHistory(path);
    else
        c.removeFromHistory(path);
    // Kept at once: a program that ends without closing its window (killed,
    // the machine gone) offers it at the next start all the same.
    if (c.getHistory() != before)
        c.saveHistory();
}

bool WorkspaceManager::saveWorkspace(const XpString& path, bool asCopy)
{
    fillWorkspaceHeader();
    if (!m_workspace->save(path, asCopy)) {
        changeHistory(path, false);
        return false;
    }
    if (asCopy)
        return true;
    changeHistory(path, true);
    fireWorkspaceChanged();
    m_modified = false;
    return true;
}

bool WorkspaceManager::newWorkspace()
{
    const QuietChanges quiet(*this);
    // An emptied workspace has nothing left to settle.
    m_openSettling = false;
    ++m_openSerial;
    const bool result = m_workspace->reset();
    // What was selected belongs to the items just let go.
    if (m_browser)
        m_browser->forgetRememberedSelection();
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->hidePalettes();
    for (int32_t i = 0; i < kPlwMaxPanes && m_panes; ++i)
        m_panes->clearPane(i);
    m_hiddenFromPanes.clear();
    fireWorkspaceChanged();
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->setFocusToFrame();
    m_modified = false;
    return result;
}

bool WorkspaceManager::openWorkspace(const XpString& path)
{
    // What opening sets (the settings, the panes, the window) is the
    // workspace as it is on disk, not a change of it.
    const QuietChanges quiet(*this);
    // A file that cannot be opened leaves the open workspace as it is.
    if (!m_workspace->check(path)) {
        changeHistory(path, false);
        return false;
    }
    newWorkspace();
    // The loaded items are listed like an import's; once they all are, the
    // active pane shows its preview.
    PlDatabaseAccessor* accessor = m_workspace->getDatabaseAccessor();
    if (accessor)
        accessor->setCount(0);
    m_importReportCount = 0;
    m_previewAfterImport = true;
    m_listingOpenedWorkspace = true;
    if (!m_workspace->load(path)) {
        changeHistory(path, false);
        // Empty and untitled again: a save must never write over the file
        // that could not be read.
        m_workspace->reset();
        m_previewAfterImport = false;
        m_listingOpenedWorkspace = false;
        return false;
    }
    // From here on the opened workspace settles (isOpenSettling): its
    // listing, once complete, ends that.
    m_openSettling = true;
    if (!accessor || accessor->getCount() == 0) {
        m_previewAfterImport = false;
        m_listingOpenedWorkspace = false;
        endOpenSettlingLater();
    }
    applyWorkspaceHeader();
    changeHistory(path, true);
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->applyWindowPlacement();
    m_modified = false;
    tellUnreachableItems(m_workspace->unreachableItems());
    return true;
}

void WorkspaceManager::tellUnreachableItems(const std::vector<XpString>& paths)
{
    if (paths.empty())
        return;
    // The folders in the order of the workspace, the first few named.
    constexpr size_t kNamedFolders = 3;
    std::vector<XpString> folders;
    for (const XpString& path : paths) {
        XpString folder = XpFileOperation::GetFolder(path);
        if (folder.GetLength() > 1)
            XpFileOperation::RemoveTrailingSeparator(folder);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    const XpString named = plNamesOfFiles(folders, kNamedFolders, true);
    XpString text;
    if (paths.size() == 1)
        text.Format(browser::getBrowserString(u"Warnings/WSP/Unreachable1").GetString(), named.GetString());
    else
        text.Format(browser::getBrowserString(u"Warnings/WSP/Unreachable").GetString(), int32_t(paths.size()),
                    named.GetString());
    MessageBoxRequest(kUnreachableType, text).show();
}

bool WorkspaceManager::saveBaseline()
{
    const QuietChanges quiet(*this);
    const XpString baseline = m_configuration->baselineWorkspaceFile().get();
    fillWorkspaceHeader();
    const bool saved = !baseline.IsEmpty() && m_workspace->save(baseline, true);
    m_modified = false;
    return saved;
}

void WorkspaceManager::showSaveError(const XpString& path)
{
    // Items the file cannot hold are named: the save stopped for them.
    const std::vector<XpString>& unsaved = m_workspace->unsavedItems();
    XpString text;
    if (unsaved.empty()) {
        text = saveErrorText(path, m_workspace->saveFailure());
    } else {
        const XpString first = xpGetDisplayText(XpFileOperation::GetFileName(unsaved.front()));
        if (unsaved.size() == 1)
            text.Format(browser::getBrowserString(u"Errors/WSP/SaveItem1").GetString(),
                        xpGetDisplayPath(path).GetString(), first.GetString());
        else
            text.Format(browser::getBrowserString(u"Errors/WSP/SaveItems").GetString(),
                        xpGetDisplayPath(path).GetString(), int32_t(unsaved.size()), first.GetString());
    }
    MessageBoxRequest(kErrorType, text).show();
}

XpString WorkspaceManager::saveErrorText(const XpString& path, XpResult failure)
{
    // Why, as the system tells it: a disk that is full, a file or folder
    // that may not be written.
    using Block = XpFileOperation::WriteBlock;
    const char16_t* key = u"Errors/WSP/Save";
    XpString folder = XpFileOperation::GetFolder(path);
    if (folder.GetLength() > 1)
        XpFileOperation::RemoveTrailingSeparator(folder);
    if (failure == XP_E_FILE_DISK_FULL) {
        key = u"Errors/WSP/SaveDiskFull";
    } else {
        switch (XpFileOperation::WhyNotWritable(path, true)) {
        case Block::kReadOnlyFile:
            key = u"Errors/WSP/SaveReadOnly";
            break;
        case Block::kReadOnlyMedium:
            key = u"Errors/WSP/SaveReadOnlyDisk";
            break;
        case Block::kNoFilePermission:
            key = u"Errors/WSP/SaveFilePermission";
            break;
        case Block::kNoFolderPermission:
            key = u"Errors/WSP/SaveFolderPermission";
            break;
        case Block::kMissingFolder:
            key = u"Errors/WSP/SaveMissingFolder";
            break;
        case Block::kNone:
            break;
        }
    }
    XpString text;
    text.Format(browser::getBrowserString(key).GetString(), xpGetDisplayPath(path).GetString(),
                xpGetDisplayPath(folder).GetString());
    return text;
}

bool WorkspaceManager::saveAs()
{
    m_saveAsCancelled = false;
    const XpString path = chooseWorkspaceToSave();
    if (path.IsEmpty()) {
        m_saveAsCancelled = true;
        return false;
    }
    if (!saveWorkspace(path, false)) {
        showSaveError(path);
        return false;
    }
    return true;
}

bool WorkspaceManager::saveCurrent()
{
    if (!m_workspace->hasOwnPath())
        return saveAs();
    const XpString path = m_workspace->getPath();
    if (!saveWorkspace(path, false)) {
        showSaveError(path);
        return false;
    }
    return true;
}

int32_t WorkspaceManager::confirmSave()
{
    if (!m_modified)
        return kGoAhead;
    LfConfiguration& c = *m_configuration;
    const XpString scratch = c.scratchWorkspaceFile().get();
    const bool named = m_workspace->hasOwnPath();

    // The workspace as it would be saved now, beside the image it is held
    // against; anything that fails counts as a change.
    fillWorkspaceHeader();
    // A named workspace's image records the folder of the workspace's file.
    bool differs = scratch.IsEmpty() || !m_workspace->save(scratch, true, named ? m_workspace->getPath() : XpString());
    if (!differs) {
        if (named) {
            m_workspace->releaseFile();
            differs = plFilesDiffer(scratch, m_workspace->getPath());
            m_workspace->holdFile();
        } else {
            differs = plFilesDiffer(c.baselineWorkspaceFile().get(), scratch);
        }
    }
    if (!scratch.IsEmpty())
        XpFileOperation::DeletePermanently(scratch);
    if (!differs)
        return kGoAhead;

    const int32_t answer = MessageBoxRequest(kQuestionType, browser::getBrowserString(named ? u"Warnings/WSP/SaveConfirm1"
                                                                                         : u"Warnings/WSP/SaveConfirm2"))
                               .show();
    if (answer != kGoAhead)
        return answer == kDiscard ? kDiscard : kCancel;
    if (named ? saveCurrent() : saveAs())
        return kGoAhead;
    // A cancelled save-as, or a failed save (its error box shown): nothing
    // may be discarded.
    m_saveAsCancelled = false;
    return kCancel;
}

// --- Imports -------------------------------------------------------------------------------

int32_t WorkspaceManager::importPaths(const std::vector<XpString>& given, bool skipFolderCheck,
                                      bool includeSubfolders)
{
    PlDatabaseAccessor* accessor = m_workspace->getDatabaseAccessor();
    if (given.empty() || !accessor)
        return -1;
    // The paths as the user gave them (a link to a folder imports the
    // folder under the link's name), each file or folder once however many
    // ways it was named.
    const std::vector<XpString> paths = plOncePerFile(given);
    if (!skipFolderCheck) {
        FolderCheck check;
        check.checkPaths(paths);
        if (check.isCancelled())
            return -1;
        includeSubfolders = check.includeSubFolders();
    }

    accessor->setCount(0);
    m_importReportCount = 0;
    if (m_browser && m_browser->tileCount(true) > 0)
        m_browser->rememberSelection();
    else
        m_selectFirstAfterImport = true;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The files refused by the whole import are told of once, by name.
    std::vector<XpString> refused;
    // Folders that held no picture, nor any other file that was refused.
    std::vector<XpString> withoutPictures;
    bool added = false;
    accessor->takeRefusedLongPaths();
    for (const XpString& path : paths) {
        if (XpFileOperation::FolderExists(path)) {
            const size_t refusedBefore = refused.size();
            if (accessor->importFiles(path, includeSubfolders, &refused))
                added = true;
            else if (refused.size() == refusedBefore && !accessor->hasRefusedLongPaths())
                withoutPictures.push_back(path);
        } else if (XpFileOperation::FileExists(path)) {
            if (accessor->addItem(path))
                added = true;
            else if (PlDatabaseAccessor::fitsWorkspace(path))
                refused.push_back(path);   // (a path too long is told of below)
        }
    }
    QGuiApplication::restoreOverrideCursor();
    // A file refused under two of its paths is named once.
    refused = plOncePerFile(refused);
    PlDatabaseAccessor::tellRefusedFiles(refused);
    const std::vector<XpString> tooLong = accessor->takeRefusedLongPaths();
    PlDatabaseAccessor::tellRefusedLongPaths(tooLong);
    tellFoldersWithoutPictures(withoutPictures);
    if (!refused.empty() || !tooLong.empty())
        m_previewAfterImport = true;
    if (added)
        noteItemsAdded();
    if (!added) {
        // No report will complete this import: what it set up ends here.
        m_previewAfterImport = false;
        if (!m_browser || m_browser->tileCount(true) == 0)
            m_selectFirstAfterImport = false;
        else
            m_browser->restoreRememberedSelection();
    }
    return added ? 1 : 0;
}

void WorkspaceManager::tellFoldersWithoutPictures(const std::vector<XpString>& folders)
{
    if (folders.empty())
        return;
    constexpr size_t kNamedFolders = 3;
    std::vector<XpString> shown;
    for (XpString folder : folders) {
        if (folder.GetLength() > 1)
            XpFileOperation::RemoveTrailingSeparator(folder);
        shown.push_back(folder);
    }
    XpString text;
    text.Format(browser::getBrowserString(u"Warnings/Contents/NoPictures").GetString(),
                plNamesOfFiles(shown, kNamedFolders, true).GetString());
    showPlMessageBox(kPlBoxTypeImportWarning, text);
}

int32_t WorkspaceManager::addPathResult(const XpString& path, bool skipFolderCheck, bool includeSubfolders)
{
    return importPaths(std::vector<XpString>{path}, skipFolderCheck, includeSubfolders);
}

void WorkspaceManager::addPath(const XpString& path, bool skipFolderCheck, bool includeSubfolders)
{
    addPathResult(path, skipFolderCheck, includeSubfolders);
}

void WorkspaceManager::onImportReported()
{
    PlDatabaseAccessor* accessor = m_workspace->getDatabaseAccessor();
    const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame();
    if (!accessor || !m_browser || !frame)
        return;
    ++m_importReportCount;
    if (m_importReportCount != accessor->getCount())
        return;
    // What follows (the first tile selected and shown, the active pane read
    // again) is the program's own.
    const QuietChanges quiet(*this);
    LfConfiguration& c = *m_configuration;
    const bool previewLayout = c.layoutMode().get();
    // A tile selected now that was not selected before the import was
    // picked by the user while the files were listed, and that choice
    // stands rather than the import's own (its first file, or what was
    // selected before it), which the next command would act on as well.
    const bool userPicked = m_browser->selectionAddsToRemembered();
    if (m_selectFirstAfterImport) {
        m_browser->resortAndReveal();
        if (!userPicked && m_browser->tileCount(false) > 0) {
            m_browser->selectFirstTile(!previewLayout);
            if (previewLayout)
                m_browser->contentsPreviewSelectedInPlace();
            frame->focusBrowserView();
        }
        if (m_browser->tileCount(true) > 0) {
            m_selectFirstAfterImport = false;
            checkWorkspaceEmpty();
        }
    }
    const bool refreshPane = m_previewAfterImport;
    if (m_listingOpenedWorkspace) {
        // The browser opens at the picture the active pane shows, else at
        // its first, not where the listing's portions left the place the
        // workspace before had.
        m_listingOpenedWorkspace = false;
        PreviewKey shown = m_panes ? m_panes->getPaneContents(m_panes->getActivePane()) : PreviewKey();
        if (shown.isEmpty()) {
            std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
            m_browser->getVisibleTiles(tiles);
            if (!tiles.empty() && tiles.front())
                shown = PreviewKey(tiles.front()->getLocation(), -1);
        }
        m_browser->keepItemInView(shown);
    }
    if (refreshPane) {
        if (previewLayout && m_panes)
            m_panes->refreshActivePane();
        frame->setFocusToFrame();
        m_previewAfterImport = false;
    }
    // The selection of before the import comes back (tiles an item read
    // anew meanwhile lost it), also after an import that refused a file,
    // and the palettes, the menus and the status bar follow what the view
    // draws as selected. A pick of the user's stands; an opened workspace
    // remembered nothing.
    if (!refreshPane || !m_browser->isRememberedSelectionEmpty()) {
        if (userPicked)
            m_browser->forgetRememberedSelection();
        else
            m_browser->restoreRememberedSelection();
    }
    updateSelectionState();
    m_importReportCount = 0;
    accessor->setCount(0);
    // The opened workspace is listed: once what its listing set going has
    // run, what changes counts again.
    if (m_openSettling)
        endOpenSettlingLater();
}

void WorkspaceManager::onFilterApplied()
{
    if (m_selectFirstAfterImport || m_previewAfterImport || !m_browser)
        return;
    if (!m_browser->isRememberedSelectionEmpty())
        return;
    // Follows a change that counted already (the filter, a rating).
    const QuietChanges quiet(*this);
    // A pane whose picture the filter hides is emptied; the filter changed
    // back shows the picture there again, unless the pane shows another.
    const std::vector<PreviewKey> before = paneContents();
    m_browser->dropHiddenPreviews();
    m_browser->deselectHiddenTiles();
    const std::vector<PreviewKey> after = paneContents();
    if (m_hiddenFromPanes.size() < after.size())
        m_hiddenFromPanes.resize(after.size());
    for (size_t i = 0; i < after.size() && m_panes; ++i) {
        if (!after[i].isEmpty())
            continue;
        if (i < before.size() && !before[i].isEmpty()) {
            m_hiddenFromPanes[i] = before[i];
        } else if (!m_hiddenFromPanes[i].isEmpty() && m_browser->isShownByTile(m_hiddenFromPanes[i])) {
            m_panes->setPaneContents(int32_t(i), m_hiddenFromPanes[i]);
            m_hiddenFromPanes[i] = PreviewKey();
        }
    }
    checkWorkspaceEmpty();
}

void WorkspaceManager::checkWorkspaceEmpty()
{
    if (!m_browser || m_selectFirstAfterImport)
        return;
    const QuietChanges quiet(*this);
    LfConfiguration& c = *m_configuration;
    const bool empty = m_browser->tileCount(true) == 0;
    c.workspaceEmpty() = empty;
    if (empty && c.findMode().get() != -1)
        c.findMode() = -1;
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->enableBrowserControls(!empty);
}

// --- Selection and palettes -------------------------------------------------------------

bool WorkspaceManager::canRotateFile(uint32_t fileType, const XpString& path)
{
    switch (fileType) {
    case XP_FILE_TYPE_JPEG_NAME:
    case XP_FILE_TYPE_JPEG:
    case XP_FILE_TYPE_TIFF: {
        const XpSharedPtr<XpImageIo> reader = xpCreateImageIo(fileType);
        const XpSharedPtr<XpTiffTagManager> tags = reader ? reader->ReadTagManager(path) : nullptr;
        const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
        return ifd0 && ifd0->FindShort(274) != 0;
    }
    case XP_FILE_TYPE_QM2:
        return true;
    case XP_FILE_TYPE_VZK:
        return !xpNeedsVzkConversion(path);
    default:
        return false;
    }
}

void WorkspaceManager::updateSelectionState()
{
    LfConfiguration& c = *m_configuration;
    browser::BbContentsVector selection;
    if (m_browser)
        m_browser->getSelectedContents(selection);
    bool allRaw = !selection.empty();
    bool anyRaw = false;
    bool allVersions = !selection.empty();
    bool rotatable = !selection.empty();
    // Files that cannot be reached now do not keep the others from being
    // turned: the command leaves them out, naming them.
    bool anyReachable = false;
    for (const XpSharedPtr<browser::BbContents>& contents : selection) {
        if (!contents) {
            allRaw = allVersions = rotatable = false;
            continue;
        }
        allRaw = allRaw && contents->isRaw();
        anyRaw = anyRaw || contents->isRaw();
        allVersions = allVersions && contents->getVersionCount() > 0;
        if (!XpFileOperation::FileExists(contents->getPath()))
            continue;
        anyReachable = true;
        rotatable = rotatable && canRotateFile(uint32_t(contents->getFileType()), contents->getPath());
    }
    c.hasSelection() = !selection.empty();
    c.selectionAllRaw() = allRaw;
    c.selectionAnyRaw() = anyRaw;
    c.selectionAllHaveVersions() = allVersions;
    c.selectionRotatable() = rotatable && anyReachable;
    c.singleVzkWithVersions() = selection.size() == 1 && selection.front() &&
                                uint32_t(selection.front()->getFileType()) == XP_FILE_TYPE_VZK &&
                                selection.front()->getVersionCount() > 0;
    c.menuHasSelection() = c.hasSelection().get();
    updatePalettesForSelection(selection);
    c.selectionToggle() = !c.selectionToggle().get();
}

void WorkspaceManager::updatePalettesForSelection(const browser::BbContentsVector& selection)
{
    const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame();
    if (!frame)
        return;
    LfConfiguration& c = *m_configuration;
    const bool previewLayout = c.layoutMode().get();
    XpSharedPtr<browser::BbContents> item = selection.empty() ? XpSharedPtr<browser::BbContents>() : selection.front();
    if (selection.size() >= 2 && m_browser) {
        XpSharedPtr<browser::BbContents> focused;
        int32_t version = -1;
        const bool hasFocus = m_browser->getFocusedItem(&focused, &version) && focused;
        if (!previewLayout) {
            if (hasFocus)
                item = focused;
        } else {
            // The palette describes the picture the active pane shows: the
            // selected item in it, else the tile last clicked when it is
            // selected (the pane is about to show it).
            const PreviewKey shown = m_panes ? m_panes->getPaneContents(m_panes->getActivePane()) : PreviewKey();
            auto selected = [&](const XpSharedPtr<browser::BbContents>& contents) {
                return contents && std::find(selection.begin(), selection.end(), contents) != selection.end();
            };
            const auto inPane =
                std::find_if(selection.begin(), selection.end(), [&](const XpSharedPtr<browser::BbContents>& c) {
                    return c && !shown.isEmpty() && c->getLocation() == shown.getContentsKey();
                });
            if (inPane != selection.end())
                item = *inPane;
            else if (hasFocus && selected(focused))
                item = focused;
        }
    }
    if (!item) {
        // The preview layout's palettes show the active pane's picture.
        if (!previewLayout)
            frame->showInformationPalette(false);
        frame->followActivePane();
        return;
    }
    frame->loadInformationPalette(item);
    frame->showParametersPalette(previewLayout && c.paletteDevelopmentInfo().get() && c.selectionAllRaw().get());
    frame->showHistogramPalette(previewLayout && c.paletteHistogramInfo().get());
}

void WorkspaceManager::updatePaletteWindows()
{
    const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame();
    if (!frame || !frame->isCreated() || m_chooserRunning)
        return;
    LfConfiguration& c = *m_configuration;
    if (!c.hasSelection().get()) {
        // The palettes of the active pane's picture agree with the pane
        // whichever of the selection's and the pane's news comes last; in
        // the thumbnail layout nothing selected has no information.
        if (!c.layoutMode().get())
            frame->showInformationPalette(false);
        frame->followActivePane();
        return;
    }
    const bool previewLayout = c.layoutMode().get();
    frame->showInformationPalette(c.paletteImageInfo().get());
    frame->showParametersPalette(previewLayout && c.paletteDevelopmentInfo().get() && c.selectionAllRaw().get());
    frame->showHistogramPalette(previewLayout && c.paletteHistogramInfo().get());
}

// --- Refresh ------------------------------------------------------------------------------

PreviewKey WorkspaceManager::getPaneContents(int32_t pane) const
{
    return m_panes ? m_panes->getPaneContents(pane) : PreviewKey();
}

void WorkspaceManager::refreshItemVersion(const PreviewKey& key, bool fromConverter)
{
    // The file was written anew elsewhere, or a pane reads its item again:
    // nothing of the workspace changed.
    const QuietChanges quiet(*this);
    PlPreviewCache& reader = previewCache();
    if (!fromConverter) {
        if (!m_panes)
            return;
        const int32_t active = m_panes->getActivePane();
        const PreviewKey shown = m_panes->getPaneContents(active);
        if (shown.isEmpty())
            return;
        reader.forget(shown);
        m_panes->clearPane(active);
        m_panes->setPaneContents(active, shown);
        return;
    }
    if (key.isEmpty())
        return;
    // The item that holds the file, under whichever of its paths the
    // converter names it.
    PreviewKey item = key;
    XpSharedPtr<browser::BbContents> record;
    PlDatabaseAccessor* accessor = m_workspace->getDatabaseAccessor();
    if (accessor) {
        const browser::BbContentsKey held = accessor->recordKeyOf(accessor->getKeyPath(key.getContentsKey()));
        if (held.getPathCount() != 0) {
            record = accessor->findContents(held);
            item = PreviewKey(held, key.getVersion());
        }
    }
    // The file was written anew: none of its cached versions is right any
    // more.
    reader.forgetItem(item.getContentsKey());

    if (record) {
        // Only the user takes an item out of the workspace: the record
        // stays whatever the file is now, and follows it.
        if (m_browser)
            m_browser->refreshRewrittenItem(record);
    } else if (accessor && accessor->addItem(accessor->getKeyPath(key.getContentsKey()))) {
        // A file the converter saved anew joins the workspace: a change of
        // it, which the end asks to keep. Its listing reads it and makes its
        // tiles, as for an import; made again before it is listed (a
        // second notice can come first), they would be made twice.
        noteItemsAdded();
    }

    bool reset = false;
    const int32_t panes = m_configuration->viewMode().get();
    for (int32_t i = 0; i < panes && m_panes; ++i) {
        const PreviewKey shown = m_panes->getPaneContents(i);
        if (shown.isEmpty() || shown.compare(item) != 0)
            continue;
        reader.forget(shown);
        m_panes->setPaneContents(i, PreviewKey());
        m_panes->setPaneContents(i, shown);
        reset = true;
    }
    if (reset)
        fireWorkspaceChanged();
}

void WorkspaceManager::refreshItemVersion(const browser::BbContentsKey& key, int32_t version, bool fromConverter)
{
    refreshItemVersion(PreviewKey(key, version), fromConverter);
}

bool WorkspaceManager::saveSettingsOnExit()
{
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->storeWindowPlacement();
    m_configuration->workspacePath() = m_workspace->getPath();
    return m_configuration->save() == XP_OK;
}

void WorkspaceManager::shutdown()
{
    if (m_previewReader)
        previewCache().stop();
}

void WorkspaceManager::applyWindowPlacement()
{
    // openWorkspace placed the window already.
}

void WorkspaceManager::raiseMainWindow()
{
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->raiseMainWindow();
}

} // namespace pellora
