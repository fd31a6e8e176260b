#include "pellora/app/PipeDispatcher.h"

#include "base/XpFileOperation.h"
#include "pellora/app/PelloraStartup.h"
#include "ui/UiCommandIds.h"

namespace pellora {

namespace {

XpString WorkspaceExtension(const XpString& given)
{
    return given.IsEmpty() ? workspaceFileExtension() : given;
}

} // namespace

bool sendPipeMessages(const std::string& socketPath, const std::vector<XpString>& texts, const XpSendPause& pause)
{
    if (socketPath.empty())
        return false;
    std::vector<std::string> wire;
    for (const XpString& text : texts)
        wire.push_back(text.ToUtf8());
    return xpLocalSocketSendWaiting(socketPath, wire, kPipeSendTries, kPipeSendPauseMs, pause);
}

PipeDispatcher::PipeDispatcher(PipeRequestHandler& handler, const XpString& workspaceExtension,
                               UiHeldRequests::HoldTest modalOpen)
    : m_handler(handler), m_extension(WorkspaceExtension(workspaceExtension)),
      m_modalOpen(modalOpen ? std::move(modalOpen) : UiHeldRequests::HoldTest(&UiHeldRequests::modalDialogOpen)),
      m_held([this] { return m_modalOpen() || m_handler.holdsRequests(); })
{
}

PipeDispatcher::~PipeDispatcher()
{
    stop();
    // What was posted and has not run yet is dropped with the target.
    m_target.close();
}

bool PipeDispatcher::start(const std::string& socketPath, int32_t idleMs)
{
    if (socketPath.empty())
        return false;
    const UiTaskTarget target = m_target;
    return m_server.Start(
        socketPath,
        [this, target](const std::string& text) {
            // The listener's thread: the text goes to the user-interface
            // thread as it came, in order.
            const XpString message = XpString::FromUtf8(text);
            target.post(uiMsgOpenPendingFiles, [this, message] { dispatchPipeMessages({message}); });
        },
        idleMs);
}

void PipeDispatcher::stop() { m_server.Stop(); }

void PipeDispatcher::dispatchPipeMessages(const std::vector<XpString>& texts)
{
    for (const XpString& text : texts) {
        const PipeMessage message = decodePipeMessage(text);
        m_held.add([this, message] { carryOut(message); });
    }
}

bool PipeDispatcher::isWorkspaceFile(const XpString& path) const
{
    return XpFileOperation::GetExtension(path).CompareNoCase(m_extension.GetString()) == 0;
}

void PipeDispatcher::importGathered()
{
    if (m_openBatch.empty())
        return;
    std::vector<XpString> paths;
    paths.swap(m_openBatch);
    m_handler.addPaths(paths, false, true);
}

void PipeDispatcher::carryOut(const PipeMessage& message)
{
    const XpString& path = message.path;
    const bool gathered = message.command == kPipeCommandOpen && !path.IsEmpty() &&
                          (XpFileOperation::FolderExists(path) || !isWorkspaceFile(path));
    // What came before runs first.
    if (!gathered)
        importGathered();
    switch (message.command) {
    case kPipeCommandOpen:
        if (path.IsEmpty())
            return;
        if (!gathered) {
            // Never replace a workspace with unsaved changes unasked.
            if (m_handler.confirmSave() == 2)
                return;
            if (m_handler.openWorkspace(path))
                m_handler.applyWindowPlacement();
            else
                m_handler.reportWorkspaceLoadFailure(path);
            return;
        }
        // With the open requests that follow at once: one import.
        m_openBatch.push_back(path);
        if (!m_flushPosted) {
            // Once the messages received so far have run; like every
            // request, it waits for a dialog that opened meanwhile.
            m_flushPosted = m_target.post(uiMsgOpenPendingFiles, [this] {
                m_flushPosted = false;
                m_held.add([this] { importGathered(); });
            });
            // Without a bridge to post through: at once.
            if (!m_flushPosted)
                importGathered();
        }
        return;
    case kPipeCommandRefresh:
        if (path.IsEmpty() || XpFileOperation::FolderExists(path) || isWorkspaceFile(path))
            return;
        m_handler.refreshItemVersion(browser::BbContentsKey(path), message.version, true);
        return;
    case kPipeCommandActivate:
        m_handler.raiseMainWindow();
        return;
    default:
        return;
    }
}

} // namespace pellora
