// The workspace history outlives a pellora that never closes its window:
// a workspace saved (in a child process that builds the main window as the
// program does) or opened (by the built program, from its command line),
// then the process killed outright; the next start offers that workspace
// first.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QWidget>

#include "MainFrameFixture.h"
#include "XpTestModal.h"
#include "XpTestPaths.h"
#include "base/XpFileOperation.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/workspace/Operation.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/ChildProgram.h"
#include "fixtures/JpegMaker.h"

namespace main_frame_history_kill_test {

using namespace pellora;

namespace {

// Set in the child: the parent test's folder, where it saves.
constexpr char kChildFolder[] = "PELLORA_HISTORY_KILL_FOLDER";

// Starts the program with the environment of this process, less the names
// in `drop`, plus `add`; its output goes to the file. The process id, or -1.
pid_t spawn(std::vector<std::string> command, const std::vector<std::string>& drop,
            const std::vector<std::string>& add, const std::string& outputPath)
{
    std::vector<std::string> prefixes;
    for (const std::string& name : drop)
        prefixes.push_back(name + "=");
    std::vector<std::string> env = xpfixtures::EnvironmentWithout(prefixes);
    env.insert(env.end(), add.begin(), add.end());
    return xpfixtures::SpawnWithOutput(std::move(command), std::move(env), outputPath);
}

// Ends the process outright, as a crash or a power cut would.
void killOutright(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MainFrameHistoryKillTest : public pellora_test::MainFrameFixture {
protected:
    // Pumps until the condition holds while the child runs; false when it
    // ended or the budget passed first.
    static bool whileRunning(pid_t child, const std::function<bool()>& condition)
    {
        return waitFor([&] { return condition() || ::waitpid(child, nullptr, WNOHANG) != 0; }) && condition();
    }
};

} // namespace

// The child's side of HistorySurvivesAKill: the main window over the
// parent's settings folder, a picture added and the workspace saved through
// File > Save As; then it tells the parent and waits to be killed.
TEST_F(MainFrameHistoryKillTest, ChildSavesAWorkspace)
{
    const char* folder = std::getenv(kChildFolder);
    if (!folder)
        GTEST_SKIP() << "the child process of HistorySurvivesAKill";
    const std::string parent = folder;
    MainFrame frame(&m_app, XpString::FromUtf8(parent + "/settings"));
    frame.setStartupChooser([] {});
    frame.window().resize(1100, 760);
    frame.window().show();
    pump();
    const XpString picture = XpString::FromUtf8(parent + "/pictures/a.jpg");
    chooseAndAddFiles(frame, std::vector<XpString>{picture});
    ASSERT_TRUE(waitFor([&] { return fileCount(frame) == 1; }));
    const XpString saved = XpString::FromUtf8(parent + "/kept.PLW");
    frame.workspaceManager().setSaveAsChooser([saved] { return saved; });
    frame.window().commandAction(203)->trigger();
    ASSERT_TRUE(XpFileOperation::FileExists(saved));
    std::ofstream(parent + "/saved") << "saved\n";
    // The parent ends the process here; a parent gone leaves it at the
    // budget's end.
    waitFor([] { return false; });
}

// A workspace saved, then the process killed: the next start's chooser
// lists it first. The built program, killed after it opened the workspace
// from its command line, has it first in its settings' history.
TEST_F(MainFrameHistoryKillTest, HistorySurvivesAKill)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = 64;
    recipe.height = 48;
    WriteBytes("pictures/a.jpg", xpfixtures::MakeJpeg(recipe));
    const XpString kept = XpString::FromUtf8(Native("kept.PLW"));

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const pid_t child = spawn({"/proc/self/exe", std::string("--gtest_filter=") + test->test_suite_name() +
                                                     ".ChildSavesAWorkspace"},
                              {kChildFolder, "QT_QPA_PLATFORM"},
                              {std::string(kChildFolder) + "=" + Dir().string(), "QT_QPA_PLATFORM=offscreen"},
                              Native("child.txt"));
    ASSERT_GT(child, 0);
    const bool saved = whileRunning(child, [&] { return std::filesystem::exists(Native("saved")); });
    killOutright(child);
    ASSERT_TRUE(saved) << readAll(Native("child.txt"));
    ASSERT_TRUE(XpFileOperation::FileExists(kept));

    // The next start over the same settings: its chooser lists the
    // workspace first.
    std::vector<XpString> listed;
    auto frame = makeFrame([&](MainFrame& next) {
        xptest::whenModal([&](QWidget& modal) {
            if (auto* list = qobject_cast<QComboBox*>(uiFindControl(&modal, DlgOperationSelect::kIdHistory)))
                for (int i = 0; i < list->count(); ++i)
                    listed.push_back(uiFromQString(list->itemText(i)));
            if (auto* cancel = qobject_cast<QPushButton*>(uiFindControl(&modal, DlgOperationSelect::kIdCancel)))
                cancel->click();
        });
        next.workspaceManager().OnOperationSelect();
    });
    frame->window().show();
    ASSERT_TRUE(waitFor([&] { return choosers == 1; }));
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), kept);
    frame.reset();

    // The program itself, with settings of its own, opens the workspace
    // from its command line.
    ::mkdir(Native("runtime").c_str(), 0700);
    const std::string programConfig = Native("program-config");
    const pid_t program = spawn({PELLORA_TEST_PROGRAM, kept.ToUtf8()},
                                {"QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "ASAN_OPTIONS"},
                                {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + programConfig,
                                 "XDG_RUNTIME_DIR=" + Native("runtime"), "ASAN_OPTIONS=detect_leaks=0"},
                                Native("program.txt"));
    ASSERT_GT(program, 0);
    const auto firstInHistory = [&] {
        if (!std::filesystem::exists(programConfig))
            return false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(programConfig))
            if (entry.path().filename() == "config.xml") {
                LfConfiguration read(XpString::FromUtf8(entry.path().string()));
                if (read.load() == XP_OK && !read.getHistory().empty() && read.getHistory().front() == kept)
                    return true;
            }
        return false;
    };
    const bool opened = whileRunning(program, firstInHistory);
    killOutright(program);
    EXPECT_TRUE(opened) << readAll(Native("program.txt"));
    EXPECT_TRUE(firstInHistory());
}

} // namespace main_frame_history_kill_test
