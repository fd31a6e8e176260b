#pragma once
// Messages between the suite's programs of one user on one machine, over a
// Unix-domain socket in a folder of the user's own: each message a
// NUL-terminated UTF-8 text.
//
// The folder is $XDG_RUNTIME_DIR/vize, else <temporary folder>/vize-<uid>;
// it is made with mode 0700 and used only when it is a real folder (no
// link) owned by the user with that mode. The server accepts only peers of
// the same user, reads each connection until it closes or stays silent for
// its idle limit (two seconds unless told otherwise), splits the bytes at each NUL and hands every complete
// message to its handler, on its own thread, in order; a message longer
// than 64 KiB is dropped; bytes after the last NUL make one more message
// when the sender closes the connection (and are dropped when it breaks
// or falls silent). Once it has read a connection to its end (and handed
// on every message of it) the server answers one byte, which a sender that
// must know its messages were taken waits for (xpLocalSocketDeliver). The
// client makes one connection attempt, sends all its messages on it with a
// bounded time and never raises SIGPIPE.
//
// A socket path may be of any length: one longer than a socket address
// holds (the folder of a deep temporary or runtime folder) is reached
// through its folder (see XpLocalSocketAddress), so that every program
// that takes the same path reaches the same socket.
//
// Paths and texts are UTF-8.

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The address of the socket at path, for bind or connect, held as long as
// the object lives. A path that fits an address is the address; a longer
// one is reached through its folder, opened by this object: the address
// names "/proc/self/fd/<folder>/<name>", the same file. Invalid for an
// empty path, a name that alone is too long, or a folder that cannot be
// opened.
class XpLocalSocketAddress {
public:
    explicit XpLocalSocketAddress(const std::string& path);
    ~XpLocalSocketAddress();
    XpLocalSocketAddress(const XpLocalSocketAddress&) = delete;
    XpLocalSocketAddress& operator=(const XpLocalSocketAddress&) = delete;

    bool IsValid() const { return m_valid; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t Size() const { return sizeof m_address; }

private:
    sockaddr_un m_address{};
    int m_folder = -1;
    bool m_valid = false;
};

// The private folder (made when missing); empty when it cannot be made or
// is not safe to use.
std::string xpLocalSocketFolder();
// The socket path of an endpoint name in that folder; empty without one.
std::string xpLocalSocketPath(const std::string& name);

// One connection attempt to the socket at path, then every message with its
// NUL; false when nobody listens or a send does not complete within
// timeoutMs (per send).
bool xpLocalSocketSend(const std::string& path, const std::vector<std::string>& messages, int32_t timeoutMs = 3000);

// Waits pauseMs milliseconds between two tries of xpLocalSocketSendWaiting;
// tests put one in that counts the tries instead.
using XpSendPause = std::function<void(int32_t pauseMs)>;

// xpLocalSocketSend for a listener that may still be starting: up to tries
// connection attempts, pause(pauseMs) after each one that found nobody
// listening (none after the last). A connection that was made but whose
// send failed is not tried again, so that no message arrives twice. False
// when no attempt delivered the messages.
bool xpLocalSocketSendWaiting(const std::string& path, const std::vector<std::string>& messages, int32_t tries,
                              int32_t pauseMs, const XpSendPause& pause = {}, int32_t timeoutMs = 3000);

// xpLocalSocketSendWaiting, then waits up to answerMs for the server to
// confirm that it took the messages. A listener that is stopped, or that
// holds the socket without serving it, lets the kernel take the bytes but
// never confirms: false then, as when nobody listens.
bool xpLocalSocketDeliver(const std::string& path, const std::vector<std::string>& messages, int32_t tries,
                          int32_t pauseMs, int32_t answerMs, const XpSendPause& pause = {},
                          int32_t timeoutMs = 3000);

class XpLocalSocketServer {
public:
    using Handler = std::function<void(const std::string& message)>;
    static constexpr size_t kMaxMessageBytes = 64 * 1024;
    static constexpr int32_t kDefaultIdleMs = 2000;

    XpLocalSocketServer() = default;
    ~XpLocalSocketServer();
    XpLocalSocketServer(const XpLocalSocketServer&) = delete;
    XpLocalSocketServer& operator=(const XpLocalSocketServer&) = delete;

    // Listens at path (a stale socket there is replaced: the caller holds
    // the instance lock); false when it cannot. A client silent for idleMs
    // is dropped, so that it cannot hold the others up.
    bool Start(const std::string& path, Handler handler, int32_t idleMs = kDefaultIdleMs);
    // Stops listening and waits for the server thread; idempotent.
    void Stop();
    bool IsListening() const { return m_listen >= 0; }

private:
    void Run();
    void Serve(int client);

    Handler m_handler;
    std::string m_path;
    int m_listen = -1;
    int m_wake = -1;
    int32_t m_idleMs = kDefaultIdleMs;
    std::thread m_thread;
};
