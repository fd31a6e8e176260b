/*
 * Holds the single workspace manager and moves state between the settings, the workspace file and
 * the panes. Saving first copies the settings and the pane contents into the workspace's header;
 * opening writes the loaded header back into the settings and the panes. resetDefaults has to run
 * before saveBaseline or confirmSave can use their files, since it makes the folder both files
 * live in. confirmSave writes a scratch copy and holds it against the named file or the baseline
 * to decide whether to ask the user. It asks nothing while m_modified is false, and saving,
 * opening and starting anew clear that flag.
 */
#include "pellora/WorkspaceManager.h"

#include "base/XpFileOperation.h"
#include "base/XpGeometry.h"
#include "base/XpSystem.h"
#include "browser/BbContents.h"
#include "browser/XfApplication.h"
#include "pellora/LfConfiguration.h"
#include "pellora/MessageBoxRequest.h"
#include "pellora/Operation.h"
#include "pellora/PLWorkspace.h"
#include "pellora/PlDatabaseAccessor.h"
#include "pellora/PlShellPaths.h"

namespace pellora {

namespace {

// Shared with callers: destroyInstance drops this reference, so a caller still holding one keeps
// the object alive while instance() already returns null.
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
    // Rows times columns gives back modes 1 to 4, which applyWorkspaceHeader relies on: 2 by 2 is
    // 4 again. Mode 0 has a product of 0 and comes back as 1.
    default:
        *rows = 1;
        *columns = 1;
        break;
    }
}

} // namespace

XpSharedPtr<WorkspaceManager> WorkspaceManager::createInstance(const XpString& settingsFilePath)
{
    // The path counts for the call that makes the instance; while one exists, a later call returns
    // it and ignores its argument.
    if (!g_instance)
        g_instance = XpSharedPtr<WorkspaceManager>(new WorkspaceManager(settingsFilePath));
    return g_instance;
}

void WorkspaceManager::destroyInstance()
{
    if (g_instance) {
        // The paths are read from the instance itself, so the clean-up comes before the pointer is
        // dropped. The baseline file goes before the folder that holds it.
        const XpString baseline = g_instance->getConfiguration().baselineWorkspaceFile().get();
        if (!baseline.IsEmpty())
            XpFileOperation::DeletePermanently(baseline);
        if (!g_instance->m_privateFolder.IsEmpty())
            XpFileOperation::RemoveFolder(g_instance->m_privateFolder);
    }
    g_instance = XpSharedPtr<WorkspaceManager>();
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
}

WorkspaceManager::~WorkspaceManager() = default;

void WorkspaceManager::resetDefaults()
{
    LfConfiguration& c = *m_configuration;
    c.resetDefaults();
    while (!c.getHistory().empty())
        c.removeFromHistory(c.getHistory().front());
    c.settingsFolder() = XpFileOperation::GetFolder(c.getSettingsFilePath());
    // Each lookup may come back empty. Documents then falls back to the profile folder and
    // pictures to whatever documents became, so both can end up as the profile folder.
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
    // The scratch images in a folder nobody else can have made.
    if (m_privateFolder.IsEmpty())
        m_privateFolder = xpMakePrivateFolder(xpGetSpecialFolderPath(XP_FOLDER_TEMP, false), u"pellora-");
    // The folder is made once and kept for later calls. When it could not be made, both file paths
    // below stay empty: saveBaseline then returns false, and confirmSave counts a modified
    // workspace as changed.
    c.temporaryFolder() = m_privateFolder;
    c.baselineWorkspaceFile() =
        m_privateFolder.IsEmpty() ? XpString() : XpFileOperation::JoinPath(m_privateFolder, u"temp.pre");
    c.scratchWorkspaceFile() =
        m_privateFolder.IsEmpty() ? XpString() : XpFileOperation::JoinPath(m_privateFolder, u"temp.xxx");
}

void WorkspaceManager::fireWorkspaceChanged()
{
    // Listeners run at once, in the order of the container. One that adds another listener here
    // would change the container while it is being walked.
    for (const std::function<void()>& listener : m_changed)
        listener();
}

void WorkspaceManager::fillWorkspaceHeader()
{
    LfConfiguration& c = *m_configuration;
    // The frame stores its placement before windowRect is read below. Without a frame the header
    // gets the rectangle stored last.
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
    c.windowRect() = XpRect(header.frameLeft, header.frameTop, header.frameRight, header.frameBottom);
    c.windowMaxMode() = false;
    c.windowMinMode() = false;
    const int32_t panes = header.paneRows * header.paneColumns;
    // The view mode is rebuilt from the pane grid: 3 rows by 1 column is mode 3. A product of 0 or
    // one above kPlwMaxPanes falls back to a single pane.
    c.viewMode() = panes >= 1 && panes <= kPlwMaxPanes ? panes : 1;
    c.thumbnailMode() = header.screenMode == kPlwScreenModeThumbnails ? 1 : 0;
    c.layoutThumbWidth() = header.thumbnailWidth;
    c.sortMode() = header.sortKey;
    c.findMode() = header.findKey;
    // The fit flag goes before the zoom: the main frame puts the ratio back to 1.0 on a change
    // while fitting is on, so a flag left over from the workspace before could undo the loaded
    // ratio.
    c.previewMode() = header.fit;
    c.previewZoomRatio() = header.zoom;

    PlDatabaseAccessor* accessor = m_workspace->getDatabaseAccessor();
    const int32_t viewMode = c.viewMode().get();
    // The records are matched to panes by index. An item the database does not find is skipped, so
    // its pane is left as it was, which after openWorkspace means cleared.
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

bool WorkspaceManager::saveWorkspace(const XpString& path, bool asCopy)
{
    fillWorkspaceHeader();
    if (!m_workspace->save(path, asCopy)) {
        // A path that could not be written leaves the history, also when the save was meant as a
        // copy. A copy that succeeds touches neither the history nor m_modified.
        m_configuration->removeFromHistory(path);
        return false;
    }
    if (asCopy)
        return true;
    m_configuration->addToHistory(path);
    fireWorkspaceChanged();
    // Cleared after the listeners have run, so that nothing they do leaves the freshly saved
    // workspace marked as modified.
    m_modified = false;
    return true;
}

bool WorkspaceManager::newWorkspace()
{
    const bool result = m_workspace->reset();
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->hidePalettes();
    for (int32_t i = 0; i < kPlwMaxPanes && m_panes; ++i)
        m_panes->clearPane(i);
    fireWorkspaceChanged();
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->setFocusToFrame();
    m_modified = false;
    return result;
}

bool WorkspaceManager::openWorkspace(const XpString& path)
{
    // The current workspace is emptied before the load is tried, so a failed load does not bring
    // it back. Whoever calls this settles unsaved changes with confirmSave first.
    newWorkspace();
    if (!m_workspace->load(path)) {
        m_configuration->removeFromHistory(path);
        return false;
    }
    applyWorkspaceHeader();
    m_configuration->addToHistory(path);
    if (const std::shared_ptr<PlWorkspaceFrame> frame = getMainFrame())
        frame->applyWindowPlacement();
    // applyWorkspaceHeader writes settings whose change links note a workspace change, so the flag
    // is cleared after it.
    m_modified = false;
    return true;
}

bool WorkspaceManager::saveBaseline()
{
    const XpString baseline = m_configuration->baselineWorkspaceFile().get();
    fillWorkspaceHeader();
    const bool saved = !baseline.IsEmpty() && m_workspace->save(baseline, true);
    m_modified = false;
    return saved;
}

void WorkspaceManager::showSaveError(const XpString& path)
{
    XpString text = browser::getBrowserString(u"Errors/WSP/Save");
    text.Replace(u"%s", xpGetDisplayPath(path).GetString());
    MessageBoxRequest(kErrorType, text).show();
}

bool WorkspaceManager::saveAs()
{
    m_saveAsCancelled = false;
    const XpString path = m_saveAsChooser ? m_saveAsChooser() : XpString();
    // With no chooser set the path is empty too, which counts as cancelled. A save that fails
    // leaves m_saveAsCancelled false, which tells the two false results apart.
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
    bool differs = scratch.IsEmpty() || !m_workspace->save(scratch, true);
    if (!differs) {
        if (named) {
            // The workspace lets go of its own file for the comparison and takes it again
            // afterwards. The two calls belong together: a return between them would leave the
            // file released.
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
    // The box's kGoAhead means "save". An answer that is neither that nor kDiscard becomes
    // kCancel, so closing the box in some other way keeps the workspace.
    if (answer != kGoAhead)
        return answer == kDiscard ? kDiscard : kCancel;
    if (named ? saveCurrent() : saveAs())
        return kGoAhead;
    // A cancelled save-as, or a failed save (its error box shown): nothing
    // may be discarded.
    m_saveAsCancelled = false;
    return kCancel;
}

} // namespace pellora
