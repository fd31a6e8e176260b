// The end signals on a self-pipe: the handler only writes the signal's
// number, which is all a signal handler may safely do.

#include "platform/XpEndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = int(sizeof kEndSignals / sizeof kEndSignals[0]);

// Index 0 is the read end and index 1 the write end; both stay -1 until the first
// xpCatchEndSignals.
int g_pipe[2] = {-1, -1};
// Which of the signals the process was started with ignored.
bool g_ignored[kSignalCount] = {};
std::mutex g_lock;

extern "C" void NoteEndSignal(int signal)
{
    // The handler can interrupt code that has yet to read errno after a failed call, so a failing
    // write here must not change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to end: the byte may go.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void SetAction(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

int xpCatchEndSignals()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The first call notes which signals were ignored before any handler of ours is in place;
    // later calls only install the handlers again.
    if (g_pipe[0] < 0) {
        int ends[2];
        // O_NONBLOCK keeps the handler from hanging on a full pipe and lets xpTakeEndSignal stop
        // once the pipe is empty.
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        g_pipe[0] = ends[0];
        g_pipe[1] = ends[1];
        for (int i = 0; i < kSignalCount; ++i) {
            struct sigaction current {};
            g_ignored[i] = ::sigaction(kEndSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
        }
    }
    for (int i = 0; i < kSignalCount; ++i)
        if (!g_ignored[i])
            SetAction(kEndSignals[i], NoteEndSignal);
    return g_pipe[0];
}

int xpTakeEndSignal(int* count)
{
    if (count)
        *count = 0;
    if (g_pipe[0] < 0)
        return 0;
    int last = 0;
    unsigned char bytes[16];
    for (;;) {
        const ssize_t got = ::read(g_pipe[0], bytes, sizeof bytes);
        if (got > 0) {
            // The latest signal wins: with SIGHUP (1) and then SIGTERM (15) waiting, the result is
            // 15 and the count 2.
            last = bytes[got - 1];
            if (count)
                *count += int(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return last;
    }
}

void xpReleaseEndSignals()
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        // Only our own handler is taken out, so an ignored signal stays ignored and a handler
        // installed by others stays.
        if (::sigaction(kEndSignals[i], nullptr, &current) == 0 && current.sa_handler == NoteEndSignal)
            SetAction(kEndSignals[i], SIG_DFL);
    }
}

void xpEndAtOnce(int signal)
{
    xpReleaseEndSignals();
    // Also covers a signal that was ignored or is not an end signal, so that raise meets the
    // default action.
    SetAction(signal, SIG_DFL);
    ::raise(signal);
}
