#pragma once
// WorkspaceManager: the program-wide owner of the open workspace: the
// workspace file object, the settings and the start-up chooser; the life
// cycle of a workspace (new, open, save, save under a new name) and the
// question before changes would be lost.
//
// The main window and the preview panes are reached through small
// interfaces the shell installs (the manager holds the main window weakly:
// a command whose window is gone does nothing). The scratch images the
// unsaved-change test compares ("temp.pre", "temp.xxx") live in a private
// folder of the program's own.
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"

namespace pellora {

class LfConfiguration;
class Operation;
class PLWorkspace;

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
};

// What the manager needs of the preview panes: which item and version each
// pane shows (false when it shows none), and setting or clearing it.
class PlWorkspacePanes {
public:
    virtual ~PlWorkspacePanes() = default;
    virtual bool paneItem(int32_t pane, int32_t* itemId, int32_t* version) const = 0;
    virtual void showInPane(int32_t pane, int32_t itemId, int32_t version) = 0;
    virtual void clearPane(int32_t pane) = 0;
};

class WorkspaceManager {
public:
    // Answers of the unsaved-change test, as the message box gives them.
    static constexpr int32_t kGoAhead = 4;
    static constexpr int32_t kDiscard = 8;
    static constexpr int32_t kCancel = 2;
    // The box type of the question: warning, yes, no and cancel.
    static constexpr int32_t kQuestionType = 0x200E;
    // The box type of a failed save: error, OK.
    static constexpr int32_t kErrorType = 0x3001;

    // The manager of the program; settings in the given "config.xml".
    static XpSharedPtr<WorkspaceManager> createInstance(const XpString& settingsFilePath);
    // Deletes the scratch images and forgets the manager.
    static void destroyInstance();
    static XpSharedPtr<WorkspaceManager> instance();

    explicit WorkspaceManager(const XpString& settingsFilePath);
    virtual ~WorkspaceManager();
    WorkspaceManager(const WorkspaceManager&) = delete;
    WorkspaceManager& operator=(const WorkspaceManager&) = delete;

    LfConfiguration& getConfiguration() { return *m_configuration; }
    PLWorkspace& getWorkspace() { return *m_workspace; }
    Operation& getOperation() { return *m_operation; }

    void setMainFrame(const std::shared_ptr<PlWorkspaceFrame>& frame) { m_frame = frame; }
    std::shared_ptr<PlWorkspaceFrame> getMainFrame() const { return m_frame.lock(); }
    void setPanes(PlWorkspacePanes* panes) { m_panes = panes; }
    // The save-as chooser: the path chosen, empty when cancelled. The
    // shell's shows the file dialog.
    void setSaveAsChooser(std::function<XpString()> chooser) { m_saveAsChooser = std::move(chooser); }
    // Called after every change of the workspace's name or contents.
    void addWorkspaceChangedListener(std::function<void()> listener) { m_changed.push_back(std::move(listener)); }

    // The settings' defaults, the user's folders, the installed programs
    // and the private folder of the scratch images.
    void resetDefaults();

    void fillWorkspaceHeader();
    void applyWorkspaceHeader();

    bool saveWorkspace(const XpString& path, bool asCopy);
    bool openWorkspace(const XpString& path);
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
    int32_t confirmSave();

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    bool isSaveAsCancelled() const { return m_saveAsCancelled; }

private:
    void fireWorkspaceChanged();
    void showSaveError(const XpString& path);

    std::unique_ptr<LfConfiguration> m_configuration;
    std::unique_ptr<PLWorkspace> m_workspace;
    std::unique_ptr<Operation> m_operation;
    std::weak_ptr<PlWorkspaceFrame> m_frame;
    PlWorkspacePanes* m_panes = nullptr;
    std::function<XpString()> m_saveAsChooser;
    std::vector<std::function<void()>> m_changed;
    XpString m_privateFolder;
    bool m_modified = false;
    bool m_saveAsCancelled = false;
};

} // namespace pellora
