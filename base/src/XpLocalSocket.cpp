/*
 * Passes NUL-terminated text messages between processes of one user over a Unix stream socket. A
 * sender builds the address, connects, writes its messages and closes, or half-closes and waits
 * for a one-byte answer. The server has one thread that accepts a client, checks its user and
 * reads it to the end before it takes the next, calling the handler on that same thread. Start
 * prepares the descriptors before the thread exists, and Stop joins the thread before it closes
 * them.
 */
#include "base/XpLocalSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/XpUserFolders.h"

namespace {

// Looks again after mkdir, so a folder that another process made in between is judged by the same
// test. lstat does not follow a symbolic link, so a link fails S_ISDIR; mode 0755 or another owner
// fails as well.
bool SafeFolder(const std::string& folder)
{
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT)
        ::mkdir(folder.c_str(), 0700);
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

// A stream socket for an address; -1 when the address is not valid or no
// socket can be made.
int StreamSocket(const XpLocalSocketAddress& address)
{
    if (!address.IsValid())
        return -1;
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool SameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Puts text into the address; false when it does not fit.
bool Fill(sockaddr_un& address, const std::string& text)
{
    if (text.empty() || text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

XpLocalSocketAddress::XpLocalSocketAddress(const std::string& path)
{
    m_address.sun_family = AF_UNIX;
    if (Fill(m_address, path)) {
        m_valid = true;
        return;
    }
    // A path too long for sun_path is reached through its folder, opened as a descriptor: with
    // descriptor 7, a path ending in /sock becomes /proc/self/fd/7/sock. The address works only
    // while that descriptor is open, so the object holds it until it is destroyed.
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || slash + 1 == path.size())
        return;
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    m_folder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return;
    m_valid = Fill(m_address, "/proc/self/fd/" + std::to_string(m_folder) + path.substr(slash));
}

XpLocalSocketAddress::~XpLocalSocketAddress()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

// In the temp folder, which users share, the user id in the name keeps them apart. An empty result
// means that the folder failed the test; xpLocalSocketPath passes it on, and an empty path gives
// an address that is not valid.
std::string xpLocalSocketFolder()
{
    const std::string runtime = xpUserRuntimeFolder();
    const std::string folder =
        runtime.empty() ? xpTempFolder() + "/vize-" + std::to_string(::geteuid()) : runtime + "/vize";
    return SafeFolder(folder) ? folder : std::string();
}

std::string xpLocalSocketPath(const std::string& name)
{
    const std::string folder = xpLocalSocketFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

namespace {

// SendWaiting tries again only after NoListener, when nothing has been sent yet; a repeat after
// Failed could deliver messages twice.
enum class SendResult { NoListener, Failed, Sent };

// The byte the server answers a connection it read to its end with.
constexpr char kTaken = 1;

// answerMs < 0: the messages are sent and the connection closed; else the
// server's confirmation is waited for that long after the last message.
SendResult SendOnce(const std::string& path, const std::vector<std::string>& messages, int32_t timeoutMs,
                    int32_t answerMs = -1)
{
    const XpLocalSocketAddress address(path);
    const int fd = StreamSocket(address);
    if (fd < 0)
        return SendResult::NoListener;
    // Set before connect, because on Linux the send limit bounds that wait too. 2500 ms becomes 2
    // s and 500000 us.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, address.Get(), address.Size()) != 0) {
        ::close(fd);
        return SendResult::NoListener;
    }
    bool sent = true;
    for (size_t m = 0; sent && m < messages.size(); ++m) {
        const std::string& text = messages[m];
        const char* data = text.c_str();
        size_t left = text.size() + 1; // with its NUL
        while (left > 0) {
            // MSG_NOSIGNAL turns a vanished server into an error instead of SIGPIPE. send may take
            // only a part, so data and left move on by n.
            const ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                sent = false;
                break;
            }
            data += n;
            left -= size_t(n);
        }
    }
    if (sent && answerMs >= 0) {
        // The end of the messages, then the server's word that it read them.
        sent = ::shutdown(fd, SHUT_WR) == 0;
        char answer = 0;
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        while (sent) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            // Worked out afresh in each round, so an interrupted poll does not start the full wait
            // again: with answerMs 1000 and 300 ms spent, 700 remain.
            const int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, int(std::max<int64_t>(0, answerMs - spent)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                sent = false;
                break;
            }
            const ssize_t n = ::recv(fd, &answer, 1, 0);
            if (n < 0 && errno == EINTR)
                continue;
            sent = n == 1 && answer == kTaken;
            break;
        }
    }
    ::close(fd);
    return sent ? SendResult::Sent : SendResult::Failed;
}

// Pauses lie between attempts, so 3 tries make at most 2 pauses; with 0 tries nothing is sent and
// the result is false.
bool SendWaiting(const std::string& path, const std::vector<std::string>& messages, int32_t tries, int32_t pauseMs,
                 const XpSendPause& pause, int32_t timeoutMs, int32_t answerMs)
{
    for (int32_t attempt = 1; attempt <= tries; ++attempt) {
        const SendResult result = SendOnce(path, messages, timeoutMs, answerMs);
        if (result != SendResult::NoListener)
            return result == SendResult::Sent;
        if (attempt == tries)
            break;
        if (pause) {
            pause(pauseMs);
        } else {
            timespec wait{pauseMs / 1000, (pauseMs % 1000) * 1000000L};
            while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
            }
        }
    }
    return false;
}

} // namespace

bool xpLocalSocketSend(const std::string& path, const std::vector<std::string>& messages, int32_t timeoutMs)
{
    return SendOnce(path, messages, timeoutMs) == SendResult::Sent;
}

bool xpLocalSocketSendWaiting(const std::string& path, const std::vector<std::string>& messages, int32_t tries,
                              int32_t pauseMs, const XpSendPause& pause, int32_t timeoutMs)
{
    return SendWaiting(path, messages, tries, pauseMs, pause, timeoutMs, -1);
}

bool xpLocalSocketDeliver(const std::string& path, const std::vector<std::string>& messages, int32_t tries,
                          int32_t pauseMs, int32_t answerMs, const XpSendPause& pause, int32_t timeoutMs)
{
    // A negative answerMs would switch the confirmation off, so it is raised to 0.
    return SendWaiting(path, messages, tries, pauseMs, pause, timeoutMs, std::max<int32_t>(0, answerMs));
}

XpLocalSocketServer::~XpLocalSocketServer() { Stop(); }

bool XpLocalSocketServer::Start(const std::string& path, Handler handler, int32_t idleMs)
{
    Stop();
    const XpLocalSocketAddress address(path);
    const int fd = StreamSocket(address);
    if (fd < 0)
        return false;
    ::unlink(path.c_str());
    // The socket file gets its mode at bind, so the umask is narrowed just around it; it is
    // process-wide and put back at once.
    const mode_t old = ::umask(077);
    const bool bound = ::bind(fd, address.Get(), address.Size()) == 0;
    ::umask(old);
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    if (!bound || ::listen(fd, 8) != 0 || m_wake < 0) {
        ::close(fd);
        if (m_wake >= 0)
            ::close(m_wake);
        m_wake = -1;
        return false;
    }
    // Set before the thread starts, because Run and Serve read these members without a lock.
    // m_listen also tells Stop that there is something to stop.
    m_listen = fd;
    m_path = path;
    m_handler = std::move(handler);
    m_idleMs = idleMs;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// A running handler finishes first. The handler must not call this, as the thread would then join
// itself.
void XpLocalSocketServer::Stop()
{
    if (m_listen < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
    ::close(m_wake);
    ::unlink(m_path.c_str());
    m_listen = m_wake = -1;
}

void XpLocalSocketServer::Run()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake counter is never read back, so one write from Stop ends Serve and then this
        // loop too.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (SameUser(client))
            Serve(client);
        ::close(client);
    }
}

void XpLocalSocketServer::Serve(int client)
{
    std::string message;
    bool tooLong = false;
    char buffer[1024];
    for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // The idle limit starts anew with each poll: it measures silence, not the whole
        // connection. A client dropped for it gets no answer, and its unfinished message is
        // discarded.
        const int ready = ::poll(fds, 2, m_idleMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || fds[1].revents)
            return;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            // The sender closed its end: a last message without its NUL is
            // whole all the same.
            if (!message.empty() && !tooLong && m_handler)
                m_handler(message);
            // Taken: a sender that waits for it learns so; one that has
            // gone already is not troubled.
            [[maybe_unused]] const ssize_t w = ::send(client, &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            return;
        }
        if (n < 0)
            return; // a broken connection: what it left unfinished goes
        // Chunks do not follow message borders: "ab", NUL, "c" hands over "ab" and keeps "c" for
        // the next chunk. An oversized message is dropped whole up to its NUL instead of being
        // handed over cut.
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\0') {
                if (message.size() < kMaxMessageBytes)
                    message += buffer[i];
                else
                    tooLong = true;
                continue;
            }
            if (!tooLong && m_handler)
                m_handler(message);
            message.clear();
            tooLong = false;
        }
    }
}
