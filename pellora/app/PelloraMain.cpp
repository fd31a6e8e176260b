// The pellora program: one instance per user. A second start hands the
// files of its command line to the running instance and ends; the first
// makes its main window, listens for the requests of later starts and of
// the converter, shows the window and opens its own files through the same
// requests. With the run mode's options (ui/UiRunOptions.h) the first
// instance imports its files, saves a picture of its window and ends.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "base/XpFileOperation.h"
#include "base/XpLocalSocket.h"
#include "base/XpPipeMessage.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "pellora/app/MainFrame.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/app/PelloraRunMode.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "platform/XpEndSignals.h"
#include "ui/UiProgramEnd.h"
#include "ui/UiRunOptions.h"
#include "ui/UiTestDriver.h"

using namespace pellora;

namespace {

// What the first instance holds in the runtime folder: its lock's name and
// its socket, removed by every end, also one that does not come back
// through main (a second end signal, the display gone, a fatal error of
// the window system's start).
struct HeldNames {
    XpAppMutex* lock = nullptr;
    std::string socket;

    void remove()
    {
        if (lock)
            lock->RemoveName();
        if (!socket.empty())
            XpFileOperation::DeletePermanently(XpString::FromUtf8(socket));
    }
};

HeldNames g_heldNames;
QtMessageHandler g_previousMessages = nullptr;

// A fatal message ends the process at once (no platform to show windows
// on): the names go first.
void NoteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        g_heldNames.remove();
    if (g_previousMessages)
        g_previousMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// How long a second start waits for the running instance to say it took
// its files; tests shorten the wait.
int32_t HandOverAnswerMs()
{
    if (const char* text = std::getenv("PELLORA_HANDOVER_WAIT_MS"))
        return std::max(0, std::atoi(text));
    return kHandOverAnswerMs;
}

} // namespace

int main(int argc, char** argv)
{
    xpInitProcess();
    std::vector<std::string> raw;
    for (int i = 1; i < argc; ++i)
        raw.emplace_back(argv[i]);
    // The run mode's options belong to this start: out before any hand-over.
    const UiRunOptions runOptions = uiTakeRunOptions(raw, false);
    if (!runOptions.error.empty()) {
        std::fprintf(stderr, "pellora: %s.\n", runOptions.error.c_str());
        return 2;
    }
    std::vector<XpString> arguments;
    for (const std::string& a : raw)
        arguments.push_back(XpString::FromUtf8(a));

    // What to open, and whether another instance takes it: decided before
    // anything else is made, so that a second start needs no display.
    const std::vector<XpString> list = commandLineOpenList(arguments, workspaceFileExtension());
    const std::string socket = xpLocalSocketPath(kPelloraPipeName);
    InstanceDecision instance = decideInstance(kInstanceLockName, socket,
                                               runOptions.isRunMode() ? std::vector<XpString>() : list, {},
                                               HandOverAnswerMs());
    if (instance.role == InstanceDecision::HandedOver) {
        if (runOptions.isRunMode()) {
            std::fprintf(stderr, "pellora: another instance is running; the run mode needs its own.\n");
            return 1;
        }
        return 0;
    }
    if (instance.role == InstanceDecision::Unanswered) {
        std::fprintf(stderr, "pellora: another instance is running but does not answer; nothing was opened.\n");
        return 1;
    }

    // The first instance: scratch folders of runs that were killed go.
    WorkspaceManager::removeAbandonedScratchFolders();
    // A request to end by a signal waits from here for the event loop,
    // which ends the program as its user does (below); the run mode keeps
    // the signals' own action.
    if (!runOptions.isRunMode())
        xpCatchEndSignals();

    g_heldNames.lock = instance.lock.get();
    g_previousMessages = qInstallMessageHandler(NoteMessage);
    QApplication application(argc, argv);
    PelloraWinApp app;
    if (!app.startServices()) {
        std::fprintf(stderr, "pellora: the program's texts beside it cannot be read.\n");
        return 1;
    }
    pendingOpenList() = list;

    int code = 0;
    {
        RunModeMessageBoxes runBoxes;
        PlDialogMessageBoxHost boxes;
        PlMessageBoxHost* previousBoxes =
            setPlMessageBoxHost(runOptions.isRunMode() ? static_cast<PlMessageBoxHost*>(&runBoxes) : &boxes);
        MainFrame frame(&app);
        boxes.setParent(&frame.window());
        app.setMainFrame(&frame.window());
        // The instance lock is held: the socket is ours.
        if (frame.startPipeServer(socket))
            g_heldNames.socket = socket;
        else
            std::fprintf(stderr, "pellora: cannot listen for other programs; files they send are not opened.\n");
        if (runOptions.isRunMode()) {
            code = pelloraRunMode(runOptions, frame, list);
        } else {
            frame.window().show();
            // The first instance's own files take the road of every later
            // request.
            if (frame.pipeDispatcher() && frame.pipeDispatcher()->isListening())
                sendPipeMessages(socket, openListMessages(list));
            // The program ends with its window. Asked to end by a signal (a
            // session that logs out, kill, Ctrl+C): as File > Exit, which
            // asks about an unsaved workspace, keeps the settings and
            // removes the scratch folder.
            UiProgramEnd end(&frame.window(), [&frame] { frame.window().close(); });
            // An end that does not wait for the window (a second signal while
            // the window asks about the workspace): the settings were kept
            // before anything was asked; the scratch folder, the lock's name
            // and the socket go.
            end.setLastWords([folder = frame.workspaceManager().scratchFolder()] {
                WorkspaceManager::removeScratchFolder(folder);
                g_heldNames.remove();
            });
            const UiTestDriver driver(&frame.window());
            code = end.run();
        }
        frame.stopPipeServer();
        g_heldNames.socket.clear();
        app.setMainFrame(nullptr);
        setPlMessageBoxHost(previousBoxes);
    }
    // Nobody listens any more and the palettes have kept their places: a
    // start that comes now is the first instance.
    g_heldNames.lock = nullptr;
    instance.lock.reset();
    app.stopServices();
    return code;
}
