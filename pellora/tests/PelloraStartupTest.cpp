// pellora's start-up: the command line, the "/input" list, one instance per
// user with the hand-over of a second start (in-process and with the built
// program), and the program-wide services (folders, about box, help,
// system colours).

#include "pellora/app/PelloraStartup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QTimer>

#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
#include "base/XpLocalSocket.h"
#include "base/XpPipeMessage.h"
#include "base/XpSystem.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/MessageInbox.h"
#include "fixtures/ProcessFolders.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/app/PipeDispatcher.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "platform/XpUserFolders.h"
#include "ui/UiString.h"
#include "ui/UiTaskBridge.h"
#include "XpTestPaths.h"

namespace pellora_startup_test {

using namespace pellora;
using xpfixtures::ScopedEnv;

namespace {

using Paths = std::vector<XpString>;

using Inbox = xpfixtures::MessageInbox;

std::string Wire(const XpString& path, int32_t command, int32_t version)
{
    return encodePipeMessage(PipeMessage{path, command, version}).ToUtf8();
}

struct ProgramRun {
    int status = -1;
    std::string errors;
};

pid_t Spawn(const std::vector<std::string>& command, const std::string& errorsFile)
{
    return xpfixtures::SpawnChild(command, environ, {{}, errorsFile, false});
}

// Waits for the process at most limit; a process still running then is
// killed and reported as such.
ProgramRun Finish(pid_t pid, const std::string& errorsFile, std::chrono::seconds limit = xpfixtures::kWaitBudget)
{
    ProgramRun run;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid, &run.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &run.status, 0);
            run.errors = "(killed: did not end in time) ";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(errorsFile);
    run.errors.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

ProgramRun RunProgram(const std::vector<std::string>& command, const std::string& errorsFile)
{
    const pid_t pid = Spawn(command, errorsFile);
    if (pid < 0)
        return ProgramRun{};
    return Finish(pid, errorsFile);
}

// An "/input" list file: groups of contents of files, as given.
void WriteOpenList(const std::string& path, const std::vector<std::vector<Paths>>& groups)
{
    XpIniDict dict;
    ASSERT_EQ(dict.Add(u"ContentsGroupList", XP_INI_ARRAY), 0);
    for (size_t g = 0; g < groups.size(); ++g) {
        const XpString group = XpString(u"ContentsGroupList/") + XpString::FromUtf8(std::to_string(g));
        ASSERT_EQ(dict.Add(u"ContentsGroupList/" + XpString::FromUtf8(std::to_string(g)), XP_INI_DICT), 0);
        ASSERT_EQ(dict.Add(group + u"/ContentsList", XP_INI_ARRAY), 0);
        for (size_t c = 0; c < groups[g].size(); ++c) {
            const XpString contents = group + u"/ContentsList/" + XpString::FromUtf8(std::to_string(c));
            ASSERT_EQ(dict.Add(contents, XP_INI_DICT), 0);
            ASSERT_EQ(dict.Add(contents + u"/Files", XP_INI_ARRAY), 0);
            XpIniElement* files = dict.Find(contents + u"/Files");
            for (const XpString& file : groups[g][c])
                ASSERT_EQ(files->Insert(files->Count(), XP_INI_STRING, file), 0);
        }
    }
    ASSERT_EQ(dict.Save(XpString::FromUtf8(path).GetString()), 0);
}

class PelloraStartupTest : public xpfixtures::XpTempDirTest {
protected:
    PelloraStartupTest()
    {
        Write("runtime/.keep", "");
        ::chmod(Native("runtime").c_str(), 0700);
    }
    XpString File(const std::string& name)
    {
        Write(name, "x");
        return Path(name);
    }

    // Private runtime, settings and registry folders for this test.
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", Native("runtime")};
    ScopedEnv m_config{"XDG_CONFIG_HOME", Native("config")};
    ScopedEnv m_registry{"XP_REGISTRY_DIR", Native("registry")};
    ScopedEnv m_documents{"XDG_DOCUMENTS_DIR", Native("documents")};
};

} // namespace

TEST_F(PelloraStartupTest, CommandLine)
{
    const XpString ext = u".PLW";
    const XpString workspace = u"/home/u/my work.PLW";
    struct Case {
        Paths arguments;
        Paths list;
    };
    const Case cases[] = {
        {{workspace, u"/TETHRA"}, {workspace, u"/TETHRA"}},      // compared without case
        {{u"/home/u/a.plw", u"/tethra2", u"b.jpg"}, {u"/home/u/a.plw"}},
        {{u"/home/u/photo.qm2"}, {}},                            // only an image: the chooser
        {{u"/input"}, {}},                                       // "/input" as the last token
        {{u"/INPUT", u"x.plw"}, {u"x.plw"}},                     // "/input" is exact
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandLineOpenList(c.arguments, ext), c.list) << (c.arguments.empty() ? "" : c.arguments[0].ToUtf8());

    // Any number and length of tokens.
    Paths many(5000, XpString(std::u16string(2000, u'a').c_str()) + u".PLW");
    EXPECT_EQ(commandLineOpenList(many, ext).size(), 5000u);

    // "/input" with its list: the list's paths, every other token ignored.
    WriteOpenList(Native("list.plist"), {{{u"/p/1.jpg", u"/p/2.qm2"}}, {{u"/p/3.vzk"}, {u"/p/4.PLW"}}});
    XpString file;
    EXPECT_EQ(findInputSwitch({u"a.plw", u"/input", Path("list.plist"), u"b.plw"}, file), 0);
    EXPECT_EQ(file, Path("list.plist"));
    EXPECT_EQ(findInputSwitch({u"a.plw", u"/input"}, file), 0x8102);
    EXPECT_EQ(commandLineOpenList({u"a.plw", u"/input", Path("list.plist"), u"/tethra"}, ext),
              (Paths{u"/p/1.jpg", u"/p/2.qm2", u"/p/3.vzk", u"/p/4.PLW"}));
}

TEST_F(PelloraStartupTest, OpenListFile)
{
    Paths list;
    EXPECT_EQ(readOpenListFile(Path("missing.plist"), list), 0x8105);
    Write("broken.plist", "<plist><dict><key>ContentsGroupList</key><array>");
    EXPECT_EQ(readOpenListFile(Path("broken.plist"), list), 0x8503);
    EXPECT_TRUE(list.empty());

    // Entries of the wrong kind: the paths around them are kept.
    Write("odd.plist", R"(<?xml version="1.0" encoding="utf-8"?>
<plist version="1.0"><dict><key>ContentsGroupList</key><array>
  <dict><key>ContentsList</key><array>
    <dict><key>Files</key><array><string>/p/a.jpg</string><integer>5</integer><string>/p/b.jpg</string></array></dict>
    <dict><key>Files</key><string>/p/not-an-array</string></dict>
  </array></dict>
  <dict><key>ContentsList</key><dict/></dict>
  <string>not a group</string>
  <dict><key>ContentsList</key><array><dict><key>Files</key><array><string>/p/c.jpg</string></array></dict></array></dict>
</array></dict></plist>)");
    EXPECT_EQ(readOpenListFile(Path("odd.plist"), list), 0x8503);
    EXPECT_EQ(list, (Paths{u"/p/a.jpg", u"/p/b.jpg", u"/p/c.jpg"}));

    Write("flat.plist", R"(<plist version="1.0"><dict><key>ContentsGroupList</key><string>x</string></dict></plist>)");
    EXPECT_EQ(readOpenListFile(Path("flat.plist"), list), 0x8503);
}

TEST_F(PelloraStartupTest, SecondStartHandsOverOnOneConnection)
{
    XpAppMutex first(false, kInstanceLockName);
    ASSERT_TRUE(first.IsFirstInstance());
    const std::string socket = xpLocalSocketPath(kPelloraPipeName);
    ASSERT_FALSE(socket.empty());
    std::vector<int> connections;
    Inbox inbox;
    XpLocalSocketServer server;
    ASSERT_TRUE(server.Start(socket, [&](const std::string& m) { inbox.add(m); }));

    const XpString a = File("a b.jpg"), w = File("work.PLW");
    Write("folder/x.jpg", "x");
    const Paths list = {a, Path("folder"), u"/tethra", Path("missing.jpg"), w};
    const InstanceDecision decision = decideInstance(kInstanceLockName, socket, list);
    EXPECT_EQ(decision.role, InstanceDecision::HandedOver);
    EXPECT_EQ(decision.lock, nullptr);
    EXPECT_EQ(inbox.waitFor(3), (std::vector<std::string>{Wire(a, 1, 1), Wire(w, 1, 1), Wire(u"", 3, 0)}));
    server.Stop();

    // Nobody answers and the lock is still held: unanswered, after the tries.
    int32_t tries = 1;
    const InstanceDecision refused = decideInstance(kInstanceLockName, socket, list, [&](int32_t) { ++tries; });
    EXPECT_EQ(refused.role, InstanceDecision::Unanswered);
    EXPECT_EQ(tries, kPipeSendTries);
}

TEST_F(PelloraStartupTest, FirstInstanceWhenTheLockIsFree)
{
    const std::string socket = xpLocalSocketPath(kPelloraPipeName);
    {
        const InstanceDecision decision = decideInstance(kInstanceLockName, socket, {});
        EXPECT_EQ(decision.role, InstanceDecision::First);
        ASSERT_NE(decision.lock, nullptr);
        EXPECT_TRUE(decision.lock->IsFirstInstance());
        // The same user from anywhere finds it: the lock is not named after
        // the program's path.
        XpAppMutex second(false, kInstanceLockName);
        EXPECT_FALSE(second.IsFirstInstance());
    }

    // A lock file left by an instance that crashed does not count.
    const pid_t crashed = fork();
    if (crashed == 0) {
        new XpAppMutex(false, kInstanceLockName);
        _exit(0); // no destructor: the file stays
    }
    int status = 0;
    ASSERT_EQ(waitpid(crashed, &status, 0), crashed);
    EXPECT_EQ(decideInstance(kInstanceLockName, socket, {}).role, InstanceDecision::First);

    // The running instance ends while a second start waits for it: the
    // second becomes the first with its list.
    auto holder = std::make_unique<XpAppMutex>(false, kInstanceLockName);
    ASSERT_TRUE(holder->IsFirstInstance());
    int32_t pauses = 0;
    const InstanceDecision late = decideInstance(kInstanceLockName, socket, {File("a.jpg")}, [&](int32_t) {
        if (++pauses == 10)
            holder.reset();
    });
    EXPECT_EQ(late.role, InstanceDecision::First);
    EXPECT_NE(late.lock, nullptr);
}

TEST_F(PelloraStartupTest, TheProgramHandsOverAndEnds)
{
    // The test is the running instance: it holds the lock and listens.
    XpAppMutex first(false, kInstanceLockName);
    ASSERT_TRUE(first.IsFirstInstance());
    Inbox inbox;
    XpLocalSocketServer server;
    ASSERT_TRUE(server.Start(xpLocalSocketPath(kPelloraPipeName), [&](const std::string& m) { inbox.add(m); }));
    ScopedEnv noDisplay("DISPLAY", "");
    ScopedEnv platform("QT_QPA_PLATFORM", "none-such"); // no window may be made

    const XpString a = File("a.jpg"), b = File("b.qm2");
    Write("folder/c.jpg", "x");
    WriteOpenList(Native("list.plist"), {{{a, Path("folder"), Path("missing.jpg")}, {b}}});
    const ProgramRun run =
        RunProgram({PELLORA_TEST_PROGRAM, "/tethra", "/input", Native("list.plist"), "x.PLW"}, Native("errors.txt"));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
    EXPECT_EQ(inbox.waitFor(3), (std::vector<std::string>{Wire(a, 1, 1), Wire(b, 1, 1), Wire(u"", 3, 0)}));

    // Held but deaf: the program says so and ends with 1 (its 50 tries take
    // five seconds).
    server.Stop();
    const ProgramRun refused = RunProgram({PELLORA_TEST_PROGRAM, Native("a.jpg")}, Native("errors2.txt"));
    ASSERT_TRUE(WIFEXITED(refused.status)) << refused.errors;
    EXPECT_EQ(WEXITSTATUS(refused.status), 1);
    EXPECT_NE(refused.errors.find("does not answer"), std::string::npos) << refused.errors;
}

TEST_F(PelloraStartupTest, ASecondStartTellsWhenNobodyTakesItsFiles)
{
    // A first instance that holds the lock and its socket but never serves
    // it (stopped, hung): the kernel takes the second start's bytes, and
    // nobody answers for them.
    XpAppMutex first(false, kInstanceLockName);
    ASSERT_TRUE(first.IsFirstInstance());
    const std::string socket = xpLocalSocketPath(kPelloraPipeName);
    const XpLocalSocketAddress address(socket);
    ASSERT_TRUE(address.IsValid());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ::unlink(socket.c_str());
    ASSERT_EQ(::bind(listener, address.Get(), address.Size()), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ScopedEnv noDisplay("DISPLAY", "");
    ScopedEnv platform("QT_QPA_PLATFORM", "none-such"); // no window may be made
    ScopedEnv wait("PELLORA_HANDOVER_WAIT_MS", "300");

    const ProgramRun run = RunProgram({PELLORA_TEST_PROGRAM, Native("a.jpg")}, Native("errors.txt"));
    ::close(listener);
    ::unlink(socket.c_str());
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.errors;
    EXPECT_NE(run.errors.find("does not answer"), std::string::npos) << run.errors;
}

TEST_F(PelloraStartupTest, TheProgramRunsAsTheFirstInstance)
{
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    const XpString w = File("work.plw");
    const pid_t firstPid = Spawn({PELLORA_TEST_PROGRAM, Native("work.plw")}, Native("first.txt"));
    ASSERT_GT(firstPid, 0);
    // It listens once it is up.
    const std::string socket = xpLocalSocketPath(kPelloraPipeName);
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (::access(socket.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end &&
           waitpid(firstPid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::access(socket.c_str(), F_OK), 0) << "the first instance listens";

    // A second start of the same user hands over to it and ends.
    const ProgramRun second = RunProgram({PELLORA_TEST_PROGRAM, Native("work.plw")}, Native("second.txt"));
    ASSERT_TRUE(WIFEXITED(second.status)) << second.errors;
    EXPECT_EQ(WEXITSTATUS(second.status), 0) << second.errors;

    // It shows that the workspace cannot be read, a message that waits for
    // its user: asked twice, it ends at once (two different signals, which
    // the system never merges into one).
    ::kill(firstPid, SIGTERM);
    ::kill(firstPid, SIGHUP);
    const ProgramRun first = Finish(firstPid, Native("first.txt"));
    EXPECT_TRUE(WIFSIGNALED(first.status) || WIFEXITED(first.status)) << first.errors;
    EXPECT_EQ(first.errors.find("cannot"), std::string::npos) << first.errors;
}

TEST_F(PelloraStartupTest, EndedByASignalItEndsAsFromItsMenuAndLeavesNoScratchFolder)
{
    namespace fs = std::filesystem;
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    Write("tmp/.keep", "");
    const std::string tmp = Native("tmp");
    ScopedEnv temporary("TMPDIR", tmp);
    // A run killed before it could remove its scratch folder left this one;
    // the one of a process that runs (the test's) is never touched.
    const std::string killed =
        xpfixtures::MakeProcessFolder(tmp, "pellora-", xpfixtures::EndedProcessId(), "Ab12Cd", {"temp.pre"});
    const std::string running = xpfixtures::MakeProcessFolder(tmp, "pellora-", ::getpid(), "Zz99Yy", {"temp.pre"});
    const std::vector<std::string> kept = {fs::path(running).filename().string()};
    const std::string socket = xpLocalSocketPath(kPelloraPipeName);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        const pid_t pid = Spawn({PELLORA_TEST_PROGRAM}, Native("errors.txt"));
        ASSERT_GT(pid, 0);
        // Up once it listens and has made its scratch folder.
        const std::string own = "pellora-" + std::to_string(pid) + "-";
        const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while ((::access(socket.c_str(), F_OK) != 0 || xpfixtures::NamesStartingWith(tmp, own).empty()) &&
               std::chrono::steady_clock::now() < end && waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(xpfixtures::NamesStartingWith(tmp, own).size(), 1u) << signal;
        EXPECT_FALSE(fs::exists(killed)) << "the killed run's folder goes at the next start";

        ::kill(pid, signal);
        const ProgramRun run = Finish(pid, Native("errors.txt"));
        ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << signal << " instead of its own end: " << run.errors;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
        EXPECT_EQ(xpfixtures::NamesStartingWith(tmp, "pellora-"), kept) << signal;
        EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "it stopped listening";
        bool settings = false;
        for (const auto& entry : fs::recursive_directory_iterator(Native("config")))
            settings = settings || entry.path().filename() == "config.xml";
        EXPECT_TRUE(settings) << "its settings were kept";
    }
}

TEST_F(PelloraStartupTest, ActivationRaisesTheWindow)
{
    UiTaskBridge bridge;
    QMainWindow window;
    window.show();
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    BareWindowHandler handler(window);
    PipeDispatcher dispatcher(handler, u".PLW", [] { return false; });
    ASSERT_TRUE(dispatcher.start(Native("pipe")));
    ASSERT_TRUE(handOverOpenList(Native("pipe"), {File("a.jpg")}));
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (window.isMinimized() && std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    window.resize(640, 400);
    xpSaveTestRender(window.grab(), QStringLiteral("pellora-bare-main-window.png"));
}

TEST_F(PelloraStartupTest, FoldersAboutBoxHelpAndColours)
{
    // The converter's settings folder: made when missing, the converter's.
    const XpString converter = getConverterSettingsFolder();
    EXPECT_EQ(converter, Path("documents/Tessaro/Settings/"));
    EXPECT_TRUE(XpFileOperation::FolderExists(converter));

    xpfixtures::XpTempDir resources("PelloraResources");
    pellora_test::copyShippedTables(resources, true);
    {
        PelloraWinApp app;
        ASSERT_TRUE(app.startServices(XpString::FromUtf8(resources.Dir().string())));
        EXPECT_EQ(pellora::getSettingsFolderPath(false), XpString::FromUtf8(xpUserConfigFolder()) + u"/Vize Corporation/pellora/1.0");

        // The about box: "1.0" by default, else the first line of
        // "version.txt" without its line break, in the control's format.
        for (const char* version : {"", "2.5.1\nsecond line\n"}) {
            xpfixtures::XpTempDir folder("PelloraVersion");
            if (*version)
                folder.Write("version.txt", version);
            AboutBox about(nullptr, XpString::FromUtf8(folder.Dir().string()));
            QTimer::singleShot(0, &about, [&about] { about.endDialog(1); });
            about.doModal();
            auto* label = about.control<QLabel>(AboutBox::kVersionControl);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text().toStdString(), *version ? "Version 2.5.1" : "Version 1.0");
            EXPECT_EQ(about.windowTitle().toStdString(), "About pellora");
            if (*version) {
                about.show();
                xpSaveTestRender(about.grab(), QStringLiteral("pellora-about-box.png"));
                about.hide();
            }
        }
        app.stopServices();
    }

    // No help page: nothing.
    EXPECT_EQ(PelloraWinApp::helpFilePath(Path("bin")), XpString());
    Write("bin/Help/Pellora_Help.html", "<html/>");
    EXPECT_EQ(PelloraWinApp::helpFilePath(Path("bin")), Path("bin/Help/Pellora_Help.html"));
    Write("share/pellora/Help/Pellora_Help.html", "<html/>");
    EXPECT_EQ(PelloraWinApp::helpFilePath(Path("bin2")), Path("share/pellora/Help/Pellora_Help.html"));

    // The system colours follow the application palette.
    const QPalette pinned = QApplication::palette();
    refreshSystemColors();
    EXPECT_EQ(systemColors().buttonFace, XpColor(pinned.color(QPalette::Button).red(),
                                                 pinned.color(QPalette::Button).green(),
                                                 pinned.color(QPalette::Button).blue()));
    {
        PelloraWinApp app;
        QPalette changed = pinned;
        changed.setColor(QPalette::Button, QColor(10, 20, 30));
        changed.setColor(QPalette::Shadow, QColor(1, 2, 3));
        changed.setColor(QPalette::WindowText, QColor(200, 0, 0));
        QApplication::setPalette(changed);
        QApplication::processEvents();
        EXPECT_EQ(systemColors().buttonFace, XpColor(10, 20, 30));
        EXPECT_EQ(systemColors().darkShadow3d, XpColor(1, 2, 3));
        EXPECT_EQ(systemColors().windowText, XpColor(200, 0, 0));
        QApplication::setPalette(pinned);
    }
}

} // namespace pellora_startup_test
