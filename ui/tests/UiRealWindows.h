#pragma once
// Tests that need a real window system (activation, focus between top-level
// windows) run in a second copy of the test program, connected to a private
// X server (Xvfb) of their own, while the rest of the tests stay on the
// headless platform:
//
//   TEST(UiPaletteRealWindowTest, ...)
//   {
//       UI_RUN_IN_REAL_WINDOWS();   // runs the test's body in the copy, or skips
//       ... the body, with real X11 windows ...
//   }
//
// Where Xvfb is missing or does not start, the test skips.
//
// UI_RUN_IN_REAL_WINDOWS_UNDER_A_WINDOW_MANAGER() does the same with a
// window manager (metacity) running on the server before the copy starts:
// windows get frames, and the manager places and keeps them by its own
// rules; in the copy, uiUnderAWindowManager() says so. Where no window
// manager is installed, the test skips. UI_RUN_IN_REAL_WINDOWS_UNDER(which)
// names the manager: managers differ in whom they give the keys and what
// size they give a window (xfwm4 runs with a session bus of its own).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "UiTestCopy.h"
#include "fixtures/XvfbServer.h"

inline constexpr const char* kUiRealWindowsVariable = "UI_TEST_REAL_WINDOWS";
inline constexpr const char* kUiWindowManagerVariable = "UI_TEST_WINDOW_MANAGER";

// In the copy: whether a window manager runs on its server.
inline bool uiUnderAWindowManager() { return std::getenv(kUiWindowManagerVariable) != nullptr; }

enum class UiRealWindows { RunHere, RanInCopy, NoServer, NoWindowManager };
enum class UiWindowManager { Metacity, Xfwm4 };

inline const char* uiWindowManagerName(UiWindowManager which)
{
    return which == UiWindowManager::Xfwm4 ? "xfwm4" : "metacity";
}

// A window manager of the test's own on the server at display, ended with
// the object; running() once it manages the screen (within ten seconds).
class UiTestWindowManager {
public:
    explicit UiTestWindowManager(const std::string& display, UiWindowManager which = UiWindowManager::Metacity)
    {
        const std::string displayArgument = "--display=" + display;
        std::vector<std::string> environment;
        for (char** each = environ; *each; ++each)
            environment.push_back(*each);
        if (which == UiWindowManager::Xfwm4) {
            // Its settings come over a session bus: one of its own, in the
            // test's temporary folder, ended with it.
            const char* dbus = "/usr/bin/dbus-daemon";
            if (::access(dbus, X_OK) != 0)
                return;
            const char* tmp = std::getenv("TMPDIR");
            m_busPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/ui-test-bus-" + std::to_string(::getpid()) + "-" +
                        std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF);
            const std::string address = "--address=unix:path=" + m_busPath;
            m_busPid = spawn(dbus, {"--session", "--nofork", "--nopidfile", address}, environment);
            for (int i = 0; m_busPid > 0 && i < 200 && ::access(m_busPath.c_str(), F_OK) != 0; ++i)
                ::usleep(50000);
            environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_busPath);
            environment.push_back("NO_AT_BRIDGE=1");
            m_pid = spawn("/usr/bin/xfwm4", {displayArgument, "--compositor=off", "--sm-client-disable"}, environment);
        } else {
            m_pid = spawn("/usr/bin/metacity", {displayArgument, "--sm-disable", "--no-composite"}, environment);
        }
        if (m_pid > 0)
            m_running = waitForManager(display);
    }
    ~UiTestWindowManager()
    {
        for (pid_t pid : {m_pid, m_busPid})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        if (!m_busPath.empty())
            ::unlink(m_busPath.c_str());
    }
    UiTestWindowManager(const UiTestWindowManager&) = delete;
    UiTestWindowManager& operator=(const UiTestWindowManager&) = delete;

    bool running() const { return m_running; }

private:
    // The program started with its output thrown away; -1 when it is not
    // installed or does not start.
    static pid_t spawn(const char* program, const std::vector<std::string>& arguments,
                       std::vector<std::string> environment)
    {
        if (::access(program, X_OK) != 0)
            return -1;
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (::posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The manager has taken the screen once the root window names its
    // check window.
    static bool waitForManager(const std::string& display)
    {
        xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
        bool found = false;
        if (connection && !xcb_connection_has_error(connection)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            const char name[] = "_NET_SUPPORTING_WM_CHECK";
            xcb_intern_atom_reply_t* atom =
                xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
            for (int i = 0; atom && i < 200 && !found; ++i) {
                xcb_get_property_reply_t* property = xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
                found = property && xcb_get_property_value_length(property) > 0;
                free(property);
                if (!found)
                    ::usleep(50000);
            }
            free(atom);
        }
        if (connection)
            xcb_disconnect(connection);
        return found;
    }

    pid_t m_pid = -1;
    pid_t m_busPid = -1;
    std::string m_busPath;
    bool m_running = false;
};

// In the copy: RunHere. Otherwise starts the copy on a private server with
// only the running test (and a window manager, when asked), and answers
// RanInCopy once it has ended (the test has failed when the copy failed),
// NoServer or NoWindowManager.
inline UiRealWindows uiRunInRealWindows(bool underAWindowManager = false,
                                        UiWindowManager which = UiWindowManager::Metacity)
{
    if (std::getenv(kUiRealWindowsVariable))
        return UiRealWindows::RunHere;
    xpfixtures::XvfbServer server;
    if (server.Display().empty())
        return UiRealWindows::NoServer;
    std::optional<UiTestWindowManager> manager;
    if (underAWindowManager) {
        manager.emplace(server.Display(), which);
        if (!manager->running())
            return UiRealWindows::NoWindowManager;
    }
    std::vector<std::string> added{"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb",
                                   std::string(kUiRealWindowsVariable) + "=1"};
    if (underAWindowManager)
        added.push_back(std::string(kUiWindowManagerVariable) + "=" + uiWindowManagerName(which));
    uiRunTestInCopy({"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY="}, added, "on the X server");
    return UiRealWindows::RanInCopy;
}

#define UI_RUN_IN_REAL_WINDOWS_WITH(underAWindowManager) \
    UI_RUN_IN_REAL_WINDOWS_WITH_MANAGER(underAWindowManager, UiWindowManager::Metacity)
#define UI_RUN_IN_REAL_WINDOWS_WITH_MANAGER(underAWindowManager, which)                                \
    do {                                                                                               \
        const UiRealWindows where = uiRunInRealWindows(underAWindowManager, which);                    \
        if (where == UiRealWindows::NoServer)                                                          \
            GTEST_SKIP() << "no X server can be started here (Xvfb is installed by scripts/setup.sh)"; \
        if (where == UiRealWindows::NoWindowManager)                                                   \
            GTEST_SKIP() << "no window manager runs here (scripts/setup.sh installs metacity)";       \
        if (where == UiRealWindows::RanInCopy)                                                         \
            return;                                                                                    \
    } while (false)
#define UI_RUN_IN_REAL_WINDOWS() UI_RUN_IN_REAL_WINDOWS_WITH(false)
#define UI_RUN_IN_REAL_WINDOWS_UNDER_A_WINDOW_MANAGER() UI_RUN_IN_REAL_WINDOWS_WITH(true)
#define UI_RUN_IN_REAL_WINDOWS_UNDER(which) UI_RUN_IN_REAL_WINDOWS_WITH_MANAGER(true, which)

// On the real window system: where the X server has the window's top-left
// corner now (screen coordinates), whatever the toolkit was told; nothing
// off X.
inline std::optional<QPoint> uiWhereTheServerHasIt(const QWidget* window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window->windowHandle())
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(window->winId()), root, 0, 0), nullptr);
    if (!at)
        return std::nullopt;
    const QPoint corner(at->dst_x, at->dst_y);
    free(at);
    return corner;
}

// On the real window system: whether the screen shows the widget around
// the point (global coordinates), its own rendering and the screen's pixels
// agreeing there; so a test sees which window is on top.
inline bool uiShowsOnTop(QWidget* widget, const QPoint& global)
{
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint local = widget->mapFromGlobal(global);
    int same = 0;
    int seen = 0;
    for (int dy = -20; dy <= 20; dy += 4)
        for (int dx = -20; dx <= 20; dx += 4) {
            const QPoint l = local + QPoint(dx, dy);
            const QPoint g = global + QPoint(dx, dy);
            if (!own.rect().contains(l) || !screen.rect().contains(g))
                continue;
            ++seen;
            same += own.pixel(l) == screen.pixel(g) ? 1 : 0;
        }
    return seen > 0 && same * 10 >= seen * 9;
}
