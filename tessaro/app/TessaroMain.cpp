// The converter program: one instance per user. A second start hands its
// arguments to the running instance and ends; the first opens the files of
// its command line and listens for later starts.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>

#include "base/XpFileOperation.h"
#include "base/XpLocalSocket.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "framework/BfDocumentSaving.h"
#include "framework/BfNotification.h"
#include "framework/BfStringsManager.h"
#include "platform/XpEndSignals.h"
#include "platform/XpUtf.h"
#include "tessaro/app/MainFrame.h"
#include "tessaro/app/TessaroApp.h"
#include "tessaro/app/TessaroRunMode.h"
#include "tessaro/app/TessaroStartup.h"
#include "ui/UiApp.h"
#include "ui/UiCommandIds.h"
#include "ui/UiProgramEnd.h"
#include "ui/UiRecentFileList.h"
#include "ui/UiString.h"
#include "ui/UiTaskBridge.h"
#include "ui/UiTestDriver.h"

namespace {

// How long a second start keeps trying to reach a running instance that
// holds the lock but does not listen yet.
constexpr int32_t kHandOverWaitMs = 5000;
constexpr int32_t kHandOverRetryMs = 100;

int32_t HandOverWaitMs()
{
    // Tests shorten the wait.
    if (const char* text = std::getenv("TESSARO_HANDOVER_WAIT_MS"))
        return std::atoi(text);
    return kHandOverWaitMs;
}

// Hands the arguments to the running instance, which may still be starting:
// tries every 100 ms for the wait; whether it took them. One that holds its
// socket but does not serve it (stopped, hung) is given the wait to say it
// took them.
bool HandOver(const std::string& socket, const std::vector<std::string>& arguments)
{
    const int32_t tries = std::max<int32_t>(1, HandOverWaitMs() / kHandOverRetryMs);
    return !socket.empty() &&
           xpLocalSocketDeliver(socket, arguments, tries, kHandOverRetryMs, std::max<int32_t>(0, HandOverWaitMs()));
}

// The message of a second start that nobody answered, from the string table
// beside the program (the framework is not started in such a start).
std::string UnansweredMessage()
{
    BfStringsManager strings;
    XpString text;
    if (strings.load(xpGetProgramRelativePath(u"Strings.xml")) == XP_OK)
        text = strings.getString(u"Errors/Instance/NotAnswering");
    if (text.IsEmpty())
        text = u"The converter is running already but does not answer: the files were not handed to it.";
    return text.ToUtf8();
}

// Hand-over messages of later starts: kept while the main window is made,
// then given to the deliverer in arrival order (on the socket's thread).
class EarlyInbox {
public:
    void receive(const std::string& message)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_deliver)
            m_deliver(message);
        else
            m_waiting.push_back(message);
    }
    void deliverTo(std::function<void(const std::string&)> deliver)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_deliver = std::move(deliver);
        for (const std::string& message : m_waiting)
            m_deliver(message);
        m_waiting.clear();
    }

private:
    std::mutex m_lock;
    std::function<void(const std::string&)> m_deliver;
    std::vector<std::string> m_waiting;
};

} // namespace

int main(int argc, char** argv)
{
    xpInitProcess();
    std::vector<std::string> rawArguments(argv + 1, argv + argc);
    // The run mode's options belong to this start: never handed over.
    const TessaroRunOptions runOptions = tessaroTakeRunOptions(rawArguments);
    // A run without anybody at the screen counts its time from here.
    TessaroRunState runState;

    // One instance per user: the lock, then the socket beside it.
    const XpString lockName = u"Vize Corporation/2.0/tessaro";
    auto lock = std::make_unique<XpAppMutex>(false, lockName);
    const std::string socket = xpLocalSocketPath(kTessaroInstanceName);
    if (!lock->IsFirstInstance()) {
        // The running instance has a folder of its own: relative paths are
        // made absolute here.
        char folder[4096];
        const bool haveFolder = ::getcwd(folder, sizeof folder) != nullptr;
        for (std::string& a : rawArguments)
            if (haveFolder && !a.empty() && a[0] != '/' && a[0] != '-')
                a = std::string(folder) + "/" + a;
        if (HandOver(socket, rawArguments))
            return 0;
        // Nobody answered: the instance may have ended meanwhile, its window
        // closed and its lock let go as it went.
        lock = std::make_unique<XpAppMutex>(false, lockName);
        if (!lock->IsFirstInstance()) {
            std::fprintf(stderr, "tessaro: %s\n", UnansweredMessage().c_str());
            return 1;
        }
    }

    // The first instance: export folders of runs that were killed go.
    bfRemoveAbandonedExportFolders();
    // A request to end by a signal waits from here for the event loop,
    // which ends the program as its user does (below); the run mode keeps
    // the signals' own action.
    const bool interactive = !runOptions.isRunMode() && runOptions.error.empty();
    if (interactive)
        xpCatchEndSignals();

    // The socket listens from the first moment: what later starts hand
    // over before the main window exists waits for it.
    EarlyInbox inbox;
    XpLocalSocketServer server;
    server.Start(socket, [&inbox](const std::string& message) { inbox.receive(message); });
    // Tests make the window slow to come.
    if (const char* pause = std::getenv("TESSARO_TEST_SLOW_START_MS")) {
        const long ms = std::atol(pause);
        timespec wait{ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&wait, nullptr);
    }

    QApplication application(argc, argv);
    TessaroApp app;
    std::vector<XpString> arguments;
    for (const std::string& a : rawArguments)
        arguments.push_back(XpString::FromUtf8(a));

    // The main window: its creation starts the framework's application
    // (the string table beside the program), its end saves the
    // configuration and destroys that application again.
    CMainFrame frame;
    if (runOptions.isRunMode())
        frame.setPromptHandler([&runState](BfNotificationWithPrompt& prompt) {
            runState.tell(prompt.getMessage().ToUtf8());
            return tessaroDefaultAnswer(prompt.getStyle());
        });
    frame.applyPlacement();
    CMainFrame::Start start;
    start.arguments = arguments;
    start.browser = !runOptions.isRunMode();
    if (!frame.create(start))
        return 1;
    app.setMainFrame(&frame);

    // --- Image windows: files open into them; the run mode shows one and
    // ends (tessaro/app/TessaroRunMode.h).
    TessaroImageWindows imageWindows(app, frame);
    frame.setClosingImageWindows([&imageWindows] { imageWindows.closeAll(); });
    auto open = [&imageWindows](const XpString& path) { imageWindows.open(path); };
    // ---
    app.setOpener(open);
    // Handed-over files wait for a modal dialog to end; the window comes to
    // the front only then, with each file.
    HandOverReceiver receiver([&imageWindows](const XpString& path) { imageWindows.openHandedOver(path); });
    const UiTaskTarget target = app.taskBridge().applicationTarget();
    inbox.deliverTo([target, &receiver](const std::string& message) {
        const XpString argument = XpString::FromUtf8(message);
        target.post(uiMsgOpenPendingFiles, [&receiver, argument] { receiver.receive(argument); });
    });

    frame.showWindow();
    if (!interactive) {
        const int code = tessaroRunMode(runOptions, app, frame, imageWindows, arguments, runState);
        imageWindows.closeAll();
        server.Stop();
        if (!frame.isDestroyed())
            frame.destroyWindow();
        return code;
    }
    if (tessaroHasFileArgument(arguments)) {
        tessaroOpenCommandLine(arguments, open);
    } else {
        // Nothing named: the new-document step, which opens no window of
        // its own; the main window stays.
        UiCommandLineInfo info;
        info.shellCommand = UiCommandLineInfo::FileNew;
        if (!app.processShellCommand(info)) {
            server.Stop();
            frame.destroyWindow();
            return 1;
        }
    }

    // The program ends with its window. Asked to end by a signal (a session
    // that logs out, kill, Ctrl+C): as File > Exit, which asks about unsaved
    // documents.
    UiProgramEnd end(&frame, [&frame] { frame.close(); });
    const UiTestDriver driver(&frame);
    const int result = end.run();
    imageWindows.closeAll();
    server.Stop();
    // Closing the window ended it already, unless the loop ended otherwise:
    // the documents go while the framework still serves them.
    if (!frame.isDestroyed()) {
        app.closeAllDocuments();
        frame.destroyWindow();
    }
    return result;
}
