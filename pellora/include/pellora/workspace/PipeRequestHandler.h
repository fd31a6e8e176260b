#pragma once
// What the requests of the program's socket do (the pipe dispatcher,
// pellora/app/PipeDispatcher.h, decodes them and hands them on here): the
// workspace manager carries them out, and the main frame in front of it.
// Here, beside the workspace, so that the manager that implements it needs
// nothing of the program's shell.
//
// User-interface thread.

#include <cstdint>
#include <vector>

#include "base/XpString.h"
#include "browser/BbContentsKey.h"

namespace pellora {

// What the requests do; the workspace manager and the main frame carry them
// out.
class PipeRequestHandler {
public:
    virtual ~PipeRequestHandler() = default;

    // Adds a file or a folder to the workspace.
    virtual void addPath(const XpString& path, bool skipFolderCheck, bool includeSubfolders) = 0;
    // Adds the files and folders as one import; by default one by one.
    virtual void addPaths(const std::vector<XpString>& paths, bool skipFolderCheck, bool includeSubfolders)
    {
        for (const XpString& path : paths)
            addPath(path, skipFolderCheck, includeSubfolders);
    }
    // The unsaved-change question about the current workspace: 2 when the
    // user cancelled.
    virtual int32_t confirmSave() = 0;
    // Replaces the workspace by the file's; false when it could not be read.
    virtual bool openWorkspace(const XpString& path) = 0;
    // Tells the user what was wrong with the workspace file that could not
    // be read.
    virtual void reportWorkspaceLoadFailure(const XpString& path) = 0;
    // Places the main window as the opened workspace says.
    virtual void applyWindowPlacement() = 0;
    // The item's version (-1 the item itself) was rewritten by the converter.
    virtual void refreshItemVersion(const browser::BbContentsKey& key, int32_t version, bool fromConverter) = 0;
    // Brings the main window to the front (shown normally when minimised).
    virtual void raiseMainWindow() = 0;
    // Whether requests must wait besides a modal dialog: the start-up
    // chooser runs.
    virtual bool holdsRequests() const { return false; }
};

} // namespace pellora
