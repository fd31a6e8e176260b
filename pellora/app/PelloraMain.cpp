// The pellora program: one instance per user. A second start hands the
// files of its command line to the running instance and ends; the first
// listens for the requests of later starts and of the converter, shows its
// main window and opens its own files through the same requests.

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "base/XpLocalSocket.h"
#include "base/XpPipeMessage.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "pellora/MainFrameFragment.h"
#include "pellora/PelloraStartup.h"
#include "pellora/PelloraWinApp.h"
#include "pellora/PipeDispatcher.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

using namespace pellora;

namespace {

// Until the workspace manager joins: the window's own commands (help,
// about, exit) and the activation request; the workspace's commands do
// nothing yet.
class StandInHost : public MainFrameHost {
public:
    explicit StandInHost(PelloraWinApp& app) : m_app(app) {}
    void setFrame(MainFrameFragment* frame) { m_frame = frame; }

    void onCommand(uint32_t id) override
    {
        if (id == uiIdHelp)
            m_app.onHelp();
        else if (id == uiIdAppAbout)
            m_app.onAppAbout();
        else if (id == 57665 && m_frame)
            m_frame->close();
    }
    void importPaths(const std::vector<XpString>&) override {}
    void reportWorkspaceLoadFailure(const XpString&) override {}
    void saveSettingsOnExit() override {}
    void shutdown() override {}
    std::vector<XpString> workspaceHistory() const override { return {}; }
    void addPath(const XpString&, bool, bool) override {}
    int32_t confirmSave() override { return 8; }
    bool openWorkspace(const XpString&) override { return false; }
    void applyWindowPlacement() override {}
    void refreshItemVersion(const browser::BbContentsKey&, int32_t, bool) override {}
    void raiseMainWindow() override
    {
        if (m_frame)
            m_frame->raiseWindow();
    }

private:
    PelloraWinApp& m_app;
    MainFrameFragment* m_frame = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    xpInitProcess();
    std::vector<XpString> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(XpString::FromUtf8(argv[i]));

    // What to open, and whether another instance takes it: decided before
    // anything else is made, so that a second start needs no display.
    const std::vector<XpString> list = commandLineOpenList(arguments, workspaceFileExtension());
    const std::string socket = xpLocalSocketPath(kPelloraPipeName);
    InstanceDecision instance = decideInstance(kInstanceLockName, socket, list);
    if (instance.role == InstanceDecision::HandedOver)
        return 0;
    if (instance.role == InstanceDecision::Unanswered) {
        std::fprintf(stderr, "pellora: another instance is running but does not answer; nothing was opened.\n");
        return 1;
    }

    QApplication application(argc, argv);
    PelloraWinApp app;
    if (!app.startServices()) {
        std::fprintf(stderr, "pellora: the program's texts beside it cannot be read.\n");
        return 1;
    }
    pendingOpenList() = list;

    StandInHost host(app);
    MainFrameFragment window(host);
    host.setFrame(&window);
    app.setMainFrame(&window);
    window.resize(1024, 768);
    window.applyMenuState(computeMenuState(MenuSettings()));
    PipeDispatcher dispatcher(host);
    // The instance lock is held: the socket is ours.
    if (!dispatcher.start(socket))
        std::fprintf(stderr, "pellora: cannot listen for other programs; files they send are not opened.\n");
    window.show();
    // The first instance's own files take the road of every later request.
    if (dispatcher.isListening())
        sendPipeMessages(socket, openListMessages(list));

    const int code = application.exec();
    dispatcher.stop();
    app.setMainFrame(nullptr);
    app.stopServices();
    return code;
}
