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
// UI_RUN_UNDER_A_WINDOW_MANAGER() does the same with a window manager
// (metacity) running on the server, as on a user's desktop: it frames,
// places, stacks and activates the windows. In the copy,
// uiUnderAWindowManager() says so; a test waits until the manager has
// framed its main window before it relies on it. Without metacity the test
// skips.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "fixtures/XvfbServer.h"

inline constexpr const char* kUiRealWindowsVariable = "UI_TEST_REAL_WINDOWS";
inline constexpr const char* kUiWindowManagerVariable = "UI_TEST_WINDOW_MANAGER";
inline constexpr const char* kUiWindowManagerProgram = "/usr/bin/metacity";

// In the copy: whether a window manager runs on its server.
inline bool uiUnderAWindowManager() { return std::getenv(kUiWindowManagerVariable) != nullptr; }

enum class UiRealWindows { RunHere, RanInCopy, NoServer };

// In the copy: RunHere. Otherwise starts the copy on a private server with
// only the running test (and the window manager, when asked for), and
// answers RanInCopy once it has ended (the test has failed when the copy
// failed), or NoServer.
inline UiRealWindows uiRunInRealWindows(bool windowManager = false)
{
    if (std::getenv(kUiRealWindowsVariable))
        return UiRealWindows::RunHere;
    if (windowManager && ::access(kUiWindowManagerProgram, X_OK) != 0)
        return UiRealWindows::NoServer;
    xpfixtures::XvfbServer server;
    if (server.Display().empty())
        return UiRealWindows::NoServer;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> environment;
    for (char** each = environ; *each; ++each) {
        const std::string entry = *each;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
            entry.rfind("WAYLAND_DISPLAY=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
            // The copy runs the one test, whatever shard of the run this is.
            entry.rfind("GTEST_TOTAL_SHARDS=", 0) == 0 || entry.rfind("GTEST_SHARD_INDEX=", 0) == 0 ||
            entry.rfind("GTEST_SHARD_STATUS_FILE=", 0) == 0)
            continue;
        environment.push_back(entry);
    }
    environment.push_back("DISPLAY=" + server.Display());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back(std::string(kUiRealWindowsVariable) + "=1");
    environment.push_back("ASAN_OPTIONS=abort_on_error=0");
    if (windowManager)
        environment.push_back(std::string(kUiWindowManagerVariable) + "=1");
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The manager takes over the server's windows as they come; the copy
    // waits until its main window is framed.
    pid_t manager = -1;
    if (windowManager) {
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        std::string program = kUiWindowManagerProgram;
        std::string replace = "--replace";
        char* managerArgv[] = {program.data(), replace.data(), nullptr};
        if (::posix_spawn(&manager, kUiWindowManagerProgram, &quiet, nullptr, managerArgv, envp.data()) != 0)
            manager = -1;
        posix_spawn_file_actions_destroy(&quiet);
        if (manager < 0)
            return UiRealWindows::NoServer;
    }
    struct EndManager {
        pid_t pid;
        ~EndManager()
        {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
    } endManager{manager};
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) {
        ADD_FAILURE() << "the test program cannot be started again";
        return UiRealWindows::RanInCopy;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed on the X server";
    return UiRealWindows::RanInCopy;
}

#define UI_RUN_IN_REAL_WINDOWS()                                                                       \
    do {                                                                                               \
        const UiRealWindows where = uiRunInRealWindows();                                              \
        if (where == UiRealWindows::NoServer)                                                          \
            GTEST_SKIP() << "no X server can be started here (Xvfb is installed by scripts/setup.sh)"; \
        if (where == UiRealWindows::RanInCopy)                                                         \
            return;                                                                                    \
    } while (false)

#define UI_RUN_UNDER_A_WINDOW_MANAGER()                                                           \
    do {                                                                                          \
        const UiRealWindows where = uiRunInRealWindows(true);                                     \
        if (where == UiRealWindows::NoServer)                                                     \
            GTEST_SKIP() << "no X server with a window manager can be started here (Xvfb and "   \
                            "metacity are installed by scripts/setup.sh)";                        \
        if (where == UiRealWindows::RanInCopy)                                                    \
            return;                                                                               \
    } while (false)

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
