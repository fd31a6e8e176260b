// The socket between the suite's programs: messages on the wire, the
// waiting send, the server's limits and the private folder.

#include "base/XpLocalSocket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/XpPipeMessage.h"
#include "fixtures/MessageInbox.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"

namespace xp_local_socket_test {

namespace {

using xpfixtures::ScopedEnv;

using Inbox = xpfixtures::MessageInbox;

// A connected client socket that the test drives by hand; -1 on failure.
int Connect(const std::string& path)
{
    const XpLocalSocketAddress address(path);
    if (!address.IsValid())
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, address.Get(), address.Size()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class XpLocalSocketTest : public xpfixtures::XpTempDirTest {};

} // namespace

TEST_F(XpLocalSocketTest, PathsSurviveTheWire)
{
    Inbox inbox;
    XpLocalSocketServer server;
    const std::string socket = Native("pipe");
    ASSERT_TRUE(server.Start(socket, [&](const std::string& m) { inbox.add(m); }));

    const std::vector<PipeMessage> sent = {
        {XpString::FromUtf8("/photos/my work/a b.qm2"), 1, 1},
        {XpString::FromUtf8("/p/what?&=%#.VZK"), 2, -1},
        {XpString::FromUtf8("/p/%41%/100%"), 1, 0},
        {XpString::FromUtf8("/写真/桜 2024.qmt"), 2, 7},
        {XpString::FromUtf8("/p/name \xFF\xFE.jpg"), 1, 1}, // bytes that are not UTF-8
        {XpString::FromUtf8("relative"), 3, 0},
    };
    std::vector<std::string> wire;
    for (const PipeMessage& m : sent)
        wire.push_back(encodePipeMessage(m).ToUtf8());
    ASSERT_TRUE(xpLocalSocketSend(socket, wire)) << "all on one connection";
    const std::vector<std::string> got = inbox.waitFor(sent.size());
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const PipeMessage back = decodePipeMessage(XpString::FromUtf8(got[i]));
        EXPECT_EQ(back.path.ToUtf8(), sent[i].path.ToUtf8()) << "the same bytes, so the same file";
        EXPECT_EQ(back.command, sent[i].command);
        EXPECT_EQ(back.version, sent[i].version);
    }
}

TEST_F(XpLocalSocketTest, WaitingSendReachesALateListener)
{
    const std::string socket = Native("late");
    Inbox inbox;
    XpLocalSocketServer server;
    int32_t pauses = 0;
    // The listener starts after the 30th failed try.
    const bool sent = xpLocalSocketSendWaiting(socket, {"one", "two"}, 50, 100, [&](int32_t pauseMs) {
        EXPECT_EQ(pauseMs, 100);
        if (++pauses == 30) {
            ASSERT_TRUE(server.Start(socket, [&](const std::string& m) { inbox.add(m); }));
        }
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(pauses, 30);
    EXPECT_EQ(inbox.waitFor(2), (std::vector<std::string>{"one", "two"}));
    server.Stop();

    // Nobody at all: 50 tries, the pause between them, then false.
    pauses = 0;
    EXPECT_FALSE(xpLocalSocketSendWaiting(socket, {"x"}, 50, 100, [&](int32_t) { ++pauses; }));
    EXPECT_EQ(pauses + 1, 50) << "tries";
    // One try: no pause.
    pauses = 0;
    EXPECT_FALSE(xpLocalSocketSendWaiting(socket, {"x"}, 1, 100, [&](int32_t) { ++pauses; }));
    EXPECT_EQ(pauses, 0);
}

TEST_F(XpLocalSocketTest, DeliveryWaitsForTheServerToTakeTheMessages)
{
    // A server that reads them says so.
    const std::string socket = Native("taken");
    Inbox inbox;
    XpLocalSocketServer server;
    ASSERT_TRUE(server.Start(socket, [&](const std::string& m) { inbox.add(m); }));
    EXPECT_TRUE(xpLocalSocketDeliver(socket, {"one", "two"}, 1, 1, xpfixtures::kWaitBudgetMilliseconds));
    EXPECT_EQ(inbox.waitFor(2), (std::vector<std::string>{"one", "two"}));
    server.Stop();

    // A listener that never serves its socket (a stopped or hung program):
    // the kernel takes the bytes, nobody confirms them.
    const std::string held = Native("held");
    const XpLocalSocketAddress address(held);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::bind(listener, address.Get(), address.Size()), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    EXPECT_TRUE(xpLocalSocketSend(held, {"x"})) << "a plain send cannot tell";
    EXPECT_FALSE(xpLocalSocketDeliver(held, {"x"}, 1, 1, 200));
    ::close(listener);
}

TEST_F(XpLocalSocketTest, SilentClientIsDroppedAndTheNextOneServed)
{
    Inbox inbox;
    XpLocalSocketServer server;
    const std::string socket = Native("idle");
    ASSERT_TRUE(server.Start(socket, [&](const std::string& m) { inbox.add(m); }, 100));
    const int silent = Connect(socket);
    ASSERT_GE(silent, 0);
    // Queued behind the silent client, delivered once it is dropped.
    ASSERT_TRUE(xpLocalSocketSend(socket, {"after"}));
    EXPECT_EQ(inbox.waitFor(1), (std::vector<std::string>{"after"}));
    // The silent client's connection was closed by the server.
    char byte;
    EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);
    ::close(silent);
}

TEST_F(XpLocalSocketTest, StopEndsAServerWaitingForClients)
{
    for (int round = 0; round < 3; ++round) {
        XpLocalSocketServer server;
        const std::string socket = Native("stop");
        ASSERT_TRUE(server.Start(socket, [](const std::string&) {}));
        EXPECT_TRUE(server.IsListening());
        // The thread waits in poll for a client that never comes: the stop
        // ends that wait (however busy the machine, well within the tests'
        // wait budget; a stop that did not would never return).
        const auto before = std::chrono::steady_clock::now();
        server.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, xpfixtures::kWaitBudget);
        EXPECT_FALSE(server.IsListening());
        EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "the socket file goes with the server";
        server.Stop(); // idempotent
    }
    // A client that sits connected does not hold the stop up either: the
    // stop comes long before the server would drop the silent client.
    XpLocalSocketServer server;
    const std::string socket = Native("busy");
    ASSERT_TRUE(server.Start(socket, [](const std::string&) {}, 2 * xpfixtures::kWaitBudgetMilliseconds));
    const int client = Connect(socket);
    ASSERT_GE(client, 0);
    const auto before = std::chrono::steady_clock::now();
    server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, xpfixtures::kWaitBudget);
    ::close(client);
}

TEST_F(XpLocalSocketTest, OnlyAPrivateFolderGivesAnEndpoint)
{
    ScopedEnv runtime("XDG_RUNTIME_DIR", Dir().string());
    const std::string folder = Native("vize");
    // Made when missing, with mode 0700.
    EXPECT_EQ(xpLocalSocketPath("name"), folder + "/name");
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another mode: no endpoint, and the folder is not changed.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(xpLocalSocketPath("name"), std::string());
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);

    // A symbolic link in its place, even to a private folder: none.
    const std::string target = Native("elsewhere");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), folder.c_str()), 0);
    EXPECT_EQ(xpLocalSocketPath("name"), std::string());
    EXPECT_EQ(xpLocalSocketSendWaiting(xpLocalSocketPath("name"), {"x"}, 2, 1, [](int32_t) {}), false);
}

// A socket address holds about a hundred bytes; a deep temporary or runtime
// folder (a long user name, a folder with a long name in between) passes
// that. Server and senders still meet there, through the private folder and
// through a path given as it is, and the socket file lies where it is named.
TEST_F(XpLocalSocketTest, SocketsInFoldersOfAnyLengthAreReached)
{
    const std::string deep = Native(std::string(60, 'd') + "/Runtime Földer ünd-mehr/" + std::string(60, 'e'));
    std::filesystem::create_directories(deep);
    ASSERT_GT(deep.size(), sizeof(sockaddr_un::sun_path));
    ScopedEnv runtime("XDG_RUNTIME_DIR", deep);
    const std::string socket = xpLocalSocketPath("pipe");
    ASSERT_EQ(socket, deep + "/vize/pipe");
    for (const std::string& path : {socket, deep + "/given"}) {
        SCOPED_TRACE(path);
        Inbox inbox;
        XpLocalSocketServer server;
        ASSERT_TRUE(server.Start(path, [&](const std::string& m) { inbox.add(m); }));
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_TRUE(xpLocalSocketSend(path, {"first"}));
        EXPECT_TRUE(xpLocalSocketSendWaiting(path, {"second"}, 2, 1, [](int32_t) {}));
        const int client = Connect(path);
        ASSERT_GE(client, 0);
        ASSERT_EQ(::send(client, "third", 6, MSG_NOSIGNAL), 6);
        ::close(client);
        EXPECT_EQ(inbox.waitFor(3), (std::vector<std::string>{"first", "second", "third"}));
        server.Stop();
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file goes with the server";
        EXPECT_FALSE(xpLocalSocketSend(path, {"late"}));
    }
    // A name that alone does not fit, or a folder that is not there: no
    // address.
    EXPECT_FALSE(XpLocalSocketAddress(deep + "/" + std::string(120, 'n')).IsValid());
    EXPECT_FALSE(XpLocalSocketAddress(deep + "/missing/" + std::string(60, 'm') + "/pipe").IsValid());
    EXPECT_FALSE(XpLocalSocketAddress("").IsValid());
}

} // namespace xp_local_socket_test
