// The converter's start-up: the command line, the hand-over to a running
// instance (in-process, and with the built program as the second start),
// the notices to pellora on the wire, and dragged items.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "base/XpLocalSocket.h"
#include "base/XpRegistry.h"
#include "base/XpPipeMessage.h"
#include "base/XpSystem.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/MessageInbox.h"
#include "fixtures/ProcessFolders.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "framework/BfPendingVersions.h"
#include "framework/BfStringsManager.h"
#include "tessaro/app/TessaroApp.h"
#include "tessaro/app/TessaroStartup.h"
#include "ui/UiCommandIds.h"
#include "XpTestPaths.h"

namespace tessaro_startup_test {

namespace {

using xpfixtures::ScopedEnv;

using Inbox = xpfixtures::MessageInbox;

struct ProgramRun {
    int status = -1;
    std::string errors;
};

// Starts the program with the arguments (in a process group of its own)
// and, unless detach, waits for it.
pid_t Spawn(const std::vector<std::string>& command, const std::string& errorsFile)
{
    return xpfixtures::SpawnChild(command, environ, {{}, errorsFile, true});
}

ProgramRun RunProgram(const std::vector<std::string>& command, const std::string& errorsFile)
{
    ProgramRun run;
    const pid_t pid = Spawn(command, errorsFile);
    if (pid < 0)
        return run;
    waitpid(pid, &run.status, 0);
    std::ifstream in(errorsFile);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// The child of the parent process that runs the named program; 0 for none.
pid_t ChildNamed(pid_t parent, const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string number = entry.path().filename().string();
        if (number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        // "pid (name) state ppid ..."
        const long parentId = std::atol(stat.c_str() + stat.find(' ', close + 2) + 1);
        if (parentId == parent && stat.substr(open + 1, close - open - 1) == name)
            return pid_t(std::atol(number.c_str()));
    }
    return 0;
}

class TessaroStartupTest : public xpfixtures::XpTempDirTest {
protected:
    TessaroStartupTest() { pendingVersionByPath().clear(); }
    ~TessaroStartupTest() override { pendingVersionByPath().clear(); }

    XpString File(const std::string& name)
    {
        Write(name, "x");
        return Path(name);
    }
};

} // namespace

TEST_F(TessaroStartupTest, FirstInstanceWalksItsCommandLine)
{
    const XpString a = File("a.qm2"), b = File("b.vzk");
    std::vector<XpString> opened;
    auto open = [&](const XpString& p) { opened.push_back(p); };

    tessaroOpenCommandLine({u"/v3", a, b}, open);
    EXPECT_EQ(opened, (std::vector<XpString>{a, b}));
    EXPECT_EQ(pendingVersionByPath().find(a), 3);
    EXPECT_EQ(pendingVersionByPath().find(b), 3) << "a /v applies to every later path";

    pendingVersionByPath().clear();
    opened.clear();
    tessaroOpenCommandLine({u"/v", a}, open);
    EXPECT_EQ(pendingVersionByPath().find(a), 0) << "/v without digits";

    pendingVersionByPath().clear();
    opened.clear();
    tessaroOpenCommandLine({u"-x", u"/x", Path("missing.qm2"), Path(""), b}, open);
    EXPECT_EQ(opened, (std::vector<XpString>{b})) << "switches, missing paths and folders are skipped";
    EXPECT_FALSE(pendingVersionByPath().find(b));

    EXPECT_FALSE(tessaroHasFileArgument({}));
    EXPECT_FALSE(tessaroHasFileArgument({u"/v3", u"-x"}));
    EXPECT_TRUE(tessaroHasFileArgument({u"/v3", a}));
    EXPECT_TRUE(tessaroIsSlashSwitch(u"/x"));
    EXPECT_TRUE(tessaroIsSlashSwitch(u"/v3"));
    EXPECT_FALSE(tessaroIsSlashSwitch(u"/var/photo.qm2"));
    EXPECT_FALSE(tessaroIsSlashSwitch(u"/photo.qm2"));
}

TEST_F(TessaroStartupTest, RunningInstanceAppliesHandedOverArguments)
{
    const XpString a = File("a.qm2"), b = File("b.qm2");
    std::vector<XpString> opened;
    bool modal = false;
    HandOverReceiver receiver([&](const XpString& p) { opened.push_back(p); }, [&] { return modal; });
    for (const XpString& argument : {XpString(u"/v3"), a, b, XpString(u"-x"), XpString(u"/x")})
        receiver.receive(argument);
    EXPECT_EQ(opened, (std::vector<XpString>{a, b, XpString(u"-x")})) << "-x is a path here, /x is ignored";
    EXPECT_EQ(pendingVersionByPath().find(a), 3);
    EXPECT_FALSE(pendingVersionByPath().find(b)) << "a /v applies to the next path only";

    // While a modal dialog is open the paths wait, and open once it closed.
    opened.clear();
    modal = true;
    receiver.receive(u"/v5");
    receiver.receive(a);
    receiver.receive(b);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(receiver.queuedCount(), 2);
    modal = false;
    receiver.openQueued();
    EXPECT_EQ(opened, (std::vector<XpString>{a, b}));
    EXPECT_EQ(pendingVersionByPath().find(a), 5);
}

TEST_F(TessaroStartupTest, PipeNoticeOnTheWire)
{
    // Blank, '#', '%', '&', '?', non-ASCII and a byte that is not UTF-8.
    const std::string native = Native("My Photo #1 100% & more?") + "/\xC3\xA9t\xC3\xA9 \xFF.VZK";
    const XpString path = XpString::FromUtf8(native);
    const XpString notice = tessaroPipeNotice(path);
    const std::string expectedPath = [&] {
        std::string out;
        for (unsigned char c : native) {
            static const std::string reserved = " <>#%\"{}|\\^[]`;/?:@&=+$,";
            char hex[4];
            if (reserved.find(char(c)) != std::string::npos) {
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
        return out;
    }();

    Inbox inbox;
    XpLocalSocketServer server;
    const std::string socket = Native("pipe");
    ASSERT_TRUE(server.Start(socket, [&](const std::string& m) { inbox.add(m); }));
    ASSERT_TRUE(sendPipeMessage(socket, notice));
    const std::vector<std::string> got = inbox.waitFor(1);
    ASSERT_EQ(got.size(), 1u) << "one message, ended by its NUL";
    EXPECT_EQ(got[0], expectedPath + "?Command=2&Version=-1");
    const PipeMessage decoded = decodePipeMessage(XpString::FromUtf8(got[0]));
    EXPECT_EQ(decoded.path, path);
    EXPECT_EQ(decoded.path.ToUtf8(), native) << "the same bytes, so the same file";
    EXPECT_EQ(decoded.command, 2);
    EXPECT_EQ(decoded.version, -1);
    server.Stop();

    // Nobody listening: false at once.
    EXPECT_FALSE(sendPipeMessage(socket, notice));

    // After a save the notice goes to pellora's socket from a thread of its
    // own; the caller does not wait for it.
    ScopedEnv runtime("XDG_RUNTIME_DIR", Native(""));
    Inbox pellora;
    XpLocalSocketServer pelloraServer;
    ASSERT_TRUE(pelloraServer.Start(xpLocalSocketPath(kPelloraPipeName), [&](const std::string& m) { pellora.add(m); }));
    postPipeNotice(path);
    const std::vector<std::string> heard = pellora.waitFor(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], expectedPath + "?Command=2&Version=-1");
    pelloraServer.Stop();
    EXPECT_FALSE(sendPipeMessage(Native("no-such-folder/pipe"), notice));
}

TEST_F(TessaroStartupTest, SendGivesUpOnAServerThatNeverReads)
{
    const std::string socket = Native("stuck");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const XpLocalSocketAddress address(socket);
    ASSERT_EQ(::bind(fd, address.Get(), address.Size()), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    // More than the socket buffers hold: the send runs into its time-out.
    EXPECT_FALSE(xpLocalSocketSend(socket, {std::string(16 << 20, 'x')}, 200));
    ::close(fd);
}

TEST_F(TessaroStartupTest, ServerReadsEachMessageWithinItsBytes)
{
    Inbox inbox;
    XpLocalSocketServer server;
    const std::string socket = Native("server");
    ASSERT_TRUE(server.Start(socket, [&](const std::string& m) { inbox.add(m); }));
    const std::string tooLong(XpLocalSocketServer::kMaxMessageBytes + 1, 'y');
    // A message above the cap is refused; one without its NUL is taken when
    // the sender closes the connection.
    ASSERT_TRUE(xpLocalSocketSend(socket, {"first", tooLong, "second"}));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const XpLocalSocketAddress address(socket);
    ASSERT_EQ(::connect(fd, address.Get(), address.Size()), 0);
    ASSERT_EQ(::send(fd, "third\0unfinished", 16, MSG_NOSIGNAL), 16);
    ::close(fd);
    ASSERT_TRUE(xpLocalSocketSend(socket, {"last"}));
    EXPECT_EQ(inbox.waitFor(5), (std::vector<std::string>{"first", "second", "third", "unfinished", "last"}));
}

TEST_F(TessaroStartupTest, ClipboardItems)
{
    using Items = std::vector<XpString>;
    EXPECT_EQ(splitClipboardItems(u"a#b#"), (Items{u"a", u"b"}));
    EXPECT_EQ(splitClipboardItems(u"a#b"), (Items{u"a"}));
    EXPECT_EQ(splitClipboardItems(u"##a#"), (Items{u"a"}));
    EXPECT_EQ(splitClipboardItems(u""), Items{});

    // The block is read within its bytes: an odd count, no closing NUL.
    const std::vector<uint8_t> odd = {'a', 0, '#', 0, 'b', 0, '#', 0, 'c'};
    EXPECT_EQ(clipboardItemsText(odd), XpString(u"a#b#"));
    const std::vector<uint8_t> stops = {'a', 0, 0, 0, 'b', 0};
    EXPECT_EQ(clipboardItemsText(stops), XpString(u"a"));

    DroppedItemQueue queue;
    const XpString first = encodePipeMessage(PipeMessage{u"/photos/a b.qm2", 2, 4});
    EXPECT_TRUE(queue.add(first));
    EXPECT_TRUE(queue.add(u"%2Fphotos%2Fc.qm2"));
    EXPECT_EQ(pendingVersionByPath().find(u"/photos/c.qm2"), 0) << "no Version: version 0";
    EXPECT_FALSE(queue.add(encodePipeMessage(PipeMessage{u"/photos/a b.qm2", 2, 9})));
    EXPECT_EQ(pendingVersionByPath().find(u"/photos/a b.qm2"), 4) << "a queued path keeps its version";
    EXPECT_EQ(queue.take(), (Items{u"/photos/a b.qm2", u"/photos/c.qm2"}));
    EXPECT_EQ(queue.count(), 0);
}

TEST_F(TessaroStartupTest, SecondStartOfTheProgramHandsOverAndEnds)
{
    // The test is the running instance: the lock and the socket of a
    // runtime folder of its own.
    ScopedEnv runtime("XDG_RUNTIME_DIR", Native(""));
    ScopedEnv noDisplay("DISPLAY", "");
    ScopedEnv platform("QT_QPA_PLATFORM", "none-such");
    XpAppMutex lock(false, u"Vize Corporation/2.0/tessaro");
    ASSERT_TRUE(lock.IsFirstInstance());
    Inbox inbox;
    XpLocalSocketServer server;
    ASSERT_TRUE(server.Start(xpLocalSocketPath(kTessaroInstanceName), [&](const std::string& m) { inbox.add(m); }));

    // A relative path is handed over made absolute.
    const std::vector<std::string> arguments = {"/v3", Native("a.qm2"), Native("b c.qm2"), "-x", "/x", "rel.qm2"};
    std::vector<std::string> command = {TESSARO_TEST_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    char folder[4096];
    ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
    std::vector<std::string> expected = arguments;
    expected.back() = std::string(folder) + "/rel.qm2";
    const ProgramRun run = RunProgram(command, Native("errors.txt"));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
    EXPECT_EQ(inbox.waitFor(expected.size()), expected) << "every argument, in order, with no window";

    // The lock held, nobody listening: tries for its bound, then says so.
    server.Stop();
    ScopedEnv wait("TESSARO_HANDOVER_WAIT_MS", "300");
    const ProgramRun refused = RunProgram({TESSARO_TEST_PROGRAM, Native("a.qm2")}, Native("errors2.txt"));
    ASSERT_TRUE(WIFEXITED(refused.status));
    EXPECT_NE(WEXITSTATUS(refused.status), 0);
    EXPECT_NE(refused.errors.find("does not answer"), std::string::npos) << refused.errors;
}

TEST_F(TessaroStartupTest, ASecondStartTellsWhenNobodyTakesItsFiles)
{
    // A first instance that holds the lock and its socket but never serves
    // it (stopped, hung): the kernel takes the second start's bytes, and
    // nobody answers for them.
    ScopedEnv runtime("XDG_RUNTIME_DIR", Native(""));
    ScopedEnv noDisplay("DISPLAY", "");
    ScopedEnv platform("QT_QPA_PLATFORM", "none-such");
    ScopedEnv wait("TESSARO_HANDOVER_WAIT_MS", "300");
    XpAppMutex lock(false, u"Vize Corporation/2.0/tessaro");
    ASSERT_TRUE(lock.IsFirstInstance());
    const std::string socket = xpLocalSocketPath(kTessaroInstanceName);
    const XpLocalSocketAddress address(socket);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ::unlink(socket.c_str());
    ASSERT_EQ(::bind(listener, address.Get(), address.Size()), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    const ProgramRun run = RunProgram({TESSARO_TEST_PROGRAM, Native("a.qm2")}, Native("errors.txt"));
    ::close(listener);
    ::unlink(socket.c_str());
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.errors;
    // The words of the string table shipped with the program.
    BfStringsManager strings;
    ASSERT_EQ(strings.load(XpString::FromUtf8(std::string(TESSARO_TEST_RESOURCES) + "/Strings.xml")), XP_OK);
    const std::string message = strings.getString(u"Errors/Instance/NotAnswering").ToUtf8();
    ASSERT_FALSE(message.empty());
    EXPECT_NE(run.errors.find(message), std::string::npos) << run.errors;
}

TEST_F(TessaroStartupTest, ProgramRunsAsARealWindowUnderXvfb)
{
    if (::access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    ScopedEnv runtime("XDG_RUNTIME_DIR", Native(""));
    ScopedEnv config("XDG_CONFIG_HOME", Native("config"));
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    // The X11 platform's own threads (its accessibility bus among them) hand
    // data over inside the uninstrumented Qt library, which ThreadSanitizer
    // cannot see synchronised; the program's own threads are checked by the
    // headless tests.
    ScopedEnv sanitizer("TSAN_OPTIONS", "halt_on_error=0:exitcode=0:report_bugs=0");
    Write("photo.qm2", "x");
    // With a file, and with nothing to open (the new-document step opens no
    // window; the main window stays).
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{"/v2", Native("photo.qm2")}, std::vector<std::string>{}}) {
        // xvfb-run hands the path of its authority file to the server
        // unquoted: one in /tmp rather than in a temporary folder that may
        // hold blanks.
        char auth[] = "/tmp/xvfb-auth.XXXXXX";
        const int authFile = ::mkstemp(auth);
        ASSERT_GE(authFile, 0);
        ::close(authFile);
        const std::unique_ptr<char, int (*)(const char*)> authGone(auth, &::unlink);
        std::vector<std::string> command = {"/usr/bin/xvfb-run", "-a", "-f", auth, TESSARO_TEST_PROGRAM};
        command.insert(command.end(), tail.begin(), tail.end());
        const pid_t first = Spawn(command, Native("first-errors.txt"));
        ASSERT_GT(first, 0);
        // Running once its socket is there (bounded: a server start, not a
        // measurement).
        const std::string socket = xpLocalSocketPath(kTessaroInstanceName);
        bool up = false;
        const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (!up && std::chrono::steady_clock::now() < end) {
            up = ::access(socket.c_str(), F_OK) == 0;
            if (!up)
                ::usleep(50 * 1000);
        }
        int status = 0;
        const bool running = waitpid(first, &status, WNOHANG) == 0;
        if (up && running) {
            // A second start reaches it, and it runs on.
            const ProgramRun second =
                RunProgram({TESSARO_TEST_PROGRAM, "/v3", Native("photo.qm2")}, Native("second.txt"));
            EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.errors;
            EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first instance runs on";
        }
        // The program is asked to end as a session asks it, twice, since it
        // shows that the handed-over file cannot be opened, a message that
        // waits for its user; xvfb-run then ends on its own and takes its
        // display out of the authority file (killed, it would leave it).
        // Its server is asked to end as xvfb-run ends, and is let end: it
        // takes its lock file and socket out of /tmp as it does, which a
        // server killed outright leaves there for good.
        const pid_t program = ChildNamed(first, "tessaro");
        ::kill(program > 0 ? program : -first, SIGTERM);
        ::kill(program > 0 ? program : -first, SIGHUP);
        const auto gone = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        bool reaped = false;
        while (std::chrono::steady_clock::now() < gone) {
            reaped = reaped || waitpid(first, &status, WNOHANG) == first;
            if (reaped && ::kill(-first, 0) != 0)
                break;
            ::usleep(20 * 1000);
        }
        // Nothing of the group writes to the test's folders any more.
        if (::kill(-first, 0) == 0)
            ::kill(-first, SIGKILL);
        if (!reaped)
            waitpid(first, &status, 0);
        const auto killed = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (::kill(-first, 0) == 0 && std::chrono::steady_clock::now() < killed)
            ::usleep(20 * 1000);
        EXPECT_GT(program, 0) << "the program under xvfb-run";
        ::unlink(socket.c_str()); // ended at once, it leaves its socket behind
        std::ifstream in(Native("first-errors.txt"));
        const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(up) << "the program did not start: " << errors;
        EXPECT_TRUE(running) << errors;
    }
}

TEST_F(TessaroStartupTest, EndedByASignalItEndsAsFromItsMenuAndLeavesNoExportFolder)
{
    namespace fs = std::filesystem;
    Write("runtime/.keep", "");
    ::chmod(Native("runtime").c_str(), 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", Native("runtime"));
    ScopedEnv config("XDG_CONFIG_HOME", Native("config"));
    ScopedEnv registry("XP_REGISTRY_DIR", Native("registry"));
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    Write("tmp/.keep", "");
    const std::string tmp = Native("tmp");
    ScopedEnv temporary("TMPDIR", tmp);
    // A run killed after it sent a picture to another program left this
    // one; the one of a process that runs (the test's) is never touched.
    const std::string killed = xpfixtures::MakeProcessFolder(tmp, "vize-export-", xpfixtures::EndedProcessId(),
                                                             "Ab12Cd", {"EXP00001.JPG"});
    const std::string running =
        xpfixtures::MakeProcessFolder(tmp, "vize-export-", ::getpid(), "Zz99Yy", {"EXP00001.JPG"});
    const std::vector<std::string> kept = {fs::path(running).filename().string()};
    const std::string socket = xpLocalSocketPath(kTessaroInstanceName);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        const pid_t pid = Spawn({TESSARO_TEST_PROGRAM}, Native("errors.txt"));
        ASSERT_GT(pid, 0);
        // Up once its window is made: the socket listens from the start, the
        // placement is read once the window exists.
        int status = 0;
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (::access(socket.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end &&
               !(ended = waitpid(pid, &status, WNOHANG) == pid))
            ::usleep(20 * 1000);
        ASSERT_FALSE(ended) << "it ended by itself";
        EXPECT_FALSE(fs::exists(killed)) << "the killed run's folder goes at the next start";
        // A request that ends with the window answers once the event loop
        // runs; the signal comes in the middle of the start or after it.
        ::kill(pid, signal);
        while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < end)
            ::usleep(20 * 1000);
        if (!ended) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        std::ifstream in(Native("errors.txt"));
        const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(ended) << "did not end: " << errors;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << signal << " instead of its own end: " << errors;
        EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
        EXPECT_EQ(xpfixtures::NamesStartingWith(tmp, "vize-export-"), kept) << signal;
        EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "it stopped listening";
    }
}

TEST_F(TessaroStartupTest, ApplicationFindsItsFilesAndPellora)
{
    EXPECT_EQ(TessaroApp::versionText(Path("")), XpString(u"1.0"));
    Write("version.txt", "2.0.1\nbuilt today\n");
    EXPECT_EQ(TessaroApp::versionText(Path("")), XpString(u"2.0.1"));

    EXPECT_EQ(TessaroApp::helpFilePath(Path("")), XpString()) << "no help file: the command does nothing";
    Write("Help/Vezevadi2_Vuzu.zuzo", "help");
    EXPECT_EQ(TessaroApp::helpFilePath(Path("")), Path("Help/Vezevadi2_Vuzu.zuzo"));

    EXPECT_TRUE(TessaroApp::findAnnouncerProgram().IsEmpty());
    {
        ScopedEnv path("PATH", Native("bin"));
        EXPECT_EQ(TessaroApp::findPelloraProgram(Path("")), XpString());
        Write("bin/pellora", "#!/bin/sh\n");
        ::chmod(Native("bin/pellora").c_str(), 0755);
        EXPECT_EQ(TessaroApp::findPelloraProgram(Path("")), Path("bin/pellora")) << "on the search path";
        Write("pellora", "#!/bin/sh\n");
        EXPECT_EQ(TessaroApp::findPelloraProgram(Path("")), Path("pellora")) << "beside the program first";
    }
}

TEST_F(TessaroStartupTest, AboutBoxShowsTheVersion)
{
    ScopedEnv config("XDG_CONFIG_HOME", Native("config"));
    XpRegistry::SetStoreFolder(Path("registry"));
    BfApplicationStart start;
    start.resourceFolder = XpString::FromUtf8(TESSARO_TEST_RESOURCES);
    bfCreateApplication(start);
    {
        TessaroApp app;
        QString shown;
        QTimer::singleShot(0, [&] {
            QWidget* about = QApplication::activeModalWidget();
            ASSERT_NE(about, nullptr);
            if (auto* version = about->findChild<QLabel*>(QStringLiteral("1001")))
                shown = version->text();
            if (const char* out = std::getenv("TESSARO_SNAPSHOTS"))
                about->grab().save(QString::fromUtf8(out) + "/about.png");
            static_cast<QDialog*>(about)->accept();
        });
        EXPECT_TRUE(app.runCommand(uiIdAppAbout));
        // Without "version.txt" beside the test program: the default.
        EXPECT_EQ(shown, "Version 1.0");
    }
    bfDestroyApplication();
    XpRegistry::SetStoreFolder(XpString());
}

} // namespace tessaro_startup_test
