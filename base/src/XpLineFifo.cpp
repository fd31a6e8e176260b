/*
 * Opens a named pipe without blocking and, on each call, drains what has arrived and hands back
 * the complete lines, keeping an unfinished tail for the next call.
 */
#include "base/XpLineFifo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

XpLineFifo::XpLineFifo(const char* path)
{
    // Holding the write end too keeps reads from meeting end-of-file when the last writer leaves.
    if (path && *path)
        m_fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

XpLineFifo::~XpLineFifo()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<std::string> XpLineFifo::TakeLines()
{
    std::vector<std::string> lines;
    if (m_fd < 0)
        return lines;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got > 0) {
            m_pending.append(buffer, size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
        lines.push_back(m_pending.substr(0, end));
        m_pending.erase(0, end + 1);
    }
    return lines;
}
