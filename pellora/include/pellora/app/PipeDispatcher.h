#pragma once
// pellora's end of the socket "vizeRawApp_Pipe" (base/XpPipeMessage.h):
// the requests of a second start, of pellora itself at start-up and of the
// converter, carried out on the user-interface thread.
//
// Once the caller holds the instance lock, start listens at the socket;
// every text received is decoded and posted through the task bridge to the
// user-interface thread, where the requests run in arrival order. They wait
// while a modal dialog is open and while the handler holds them (the
// start-up chooser runs), so that a request never lands in the middle of a
// question (ui/UiHeldRequests.h).
//
// Requests:
// - 1, open: a folder is added with the folder check and its subfolders; a
//   workspace file (its extension compared without case) replaces the
//   workspace once the unsaved-change question was not cancelled, and its
//   window placement is applied when it opened; any other path is added
//   like a folder;
// - 2, the converter rewrote the file: the item version named by the path
//   and the message's version is refreshed; folders, workspace files and
//   empty paths are ignored;
// - 3, activate: the main window comes to the front.
// Other commands, and open requests with an empty path, are ignored.
// Open requests that come one after another (a start hands over its list
// one path a message) are one import: they are gathered until the
// messages received so far have run, or until another request comes, which
// runs after them.
//
// The object lives on the user-interface thread; its destruction stops the
// listener and drops what was posted and has not run.

#include <cstdint>
#include <string>
#include <vector>

#include "base/XpLocalSocket.h"
#include "base/XpPipeMessage.h"
#include "base/XpString.h"
#include "pellora/workspace/PipeRequestHandler.h"
#include "ui/UiHeldRequests.h"
#include "ui/UiTaskBridge.h"

namespace pellora {

// pellora's client waits for a listener that is still starting: 50 tries,
// 100 ms apart.
inline constexpr int32_t kPipeSendTries = 50;
inline constexpr int32_t kPipeSendPauseMs = 100;

// Sends the texts, each with its NUL, on one connection to the socket,
// waiting for its listener as above (pause replaces the wait in tests);
// false when nobody took them.
bool sendPipeMessages(const std::string& socketPath, const std::vector<XpString>& texts,
                      const XpSendPause& pause = {});

class PipeDispatcher {
public:
    // workspaceExtension: the workspace files' extension with its dot; empty
    // takes the text of "Strings/WSP/Extension", ".PLW" without one.
    // modalOpen replaces the test for an open modal dialog (tests).
    explicit PipeDispatcher(PipeRequestHandler& handler, const XpString& workspaceExtension = XpString(),
                            UiHeldRequests::HoldTest modalOpen = {});
    ~PipeDispatcher();
    PipeDispatcher(const PipeDispatcher&) = delete;
    PipeDispatcher& operator=(const PipeDispatcher&) = delete;

    // Listens at the socket path (the caller holds the instance lock); false
    // when it cannot.
    bool start(const std::string& socketPath, int32_t idleMs = XpLocalSocketServer::kDefaultIdleMs);
    // Stops listening and waits for the listener's thread; idempotent.
    void stop();
    bool isListening() const { return m_server.IsListening(); }

    // User-interface thread: queues received texts, in order.
    void dispatchPipeMessages(const std::vector<XpString>& texts);
    // Runs the requests that wait, unless still held (the chooser ended).
    void runHeld() { m_held.runQueued(); }
    int32_t heldCount() const { return m_held.queuedCount(); }

    const XpString& workspaceExtension() const { return m_extension; }

private:
    void carryOut(const PipeMessage& message);
    // Hands the gathered paths over as one import.
    void importGathered();
    bool isWorkspaceFile(const XpString& path) const;

    PipeRequestHandler& m_handler;
    XpString m_extension;
    UiHeldRequests::HoldTest m_modalOpen;
    UiHeldRequests m_held;
    UiTaskTarget m_target;
    XpLocalSocketServer m_server;
    std::vector<XpString> m_openBatch;
    bool m_flushPosted = false;
};

} // namespace pellora
