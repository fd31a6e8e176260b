// The named mutex: an in-process owner record for recursion and waiting
// threads, and an flock-ed lock file that processes using the same name share.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/XpThread.h"
#include "base/XpWaitable.h"

namespace {

// Longest escaped name kept as it is; longer ones end in a hash.
constexpr size_t kMaxEscapedName = 200;

bool IsSafeUnit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_';
}

void AppendHex(std::string& out, uint64_t value, int digits)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kHex[(value >> shift) & 0xF]);
}

// The folder of lock files: the user's runtime folder, else the temporary one.
std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return runtime;
    return "/tmp";
}

// Takes the file lock, waiting without limit or not at all.
XpResult LockFile(int fd, bool wait)
{
    for (;;) {
        if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
            return XP_OK;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return XP_E_TIMEOUT;
        return xpSyncResultFromLastError();
    }
}

} // namespace

std::string XpMutex::LockFileName(std::u16string_view name)
{
    std::string escaped;
    bool shortened = false;
    for (char16_t c : name) {
        const size_t width = IsSafeUnit(c) ? 1 : 5;
        if (escaped.size() + width > kMaxEscapedName) {
            shortened = true;
            break;
        }
        if (width == 1) {
            escaped.push_back(static_cast<char>(c));
        } else {
            escaped.push_back('%');
            AppendHex(escaped, c, 4);
        }
    }
    if (shortened) {
        // FNV-1a over the code units of the whole name.
        uint64_t hash = 0xcbf29ce484222325ull;
        for (char16_t c : name) {
            hash = (hash ^ (c & 0xFF)) * 0x100000001b3ull;
            hash = (hash ^ (c >> 8)) * 0x100000001b3ull;
        }
        escaped.push_back('~');
        AppendHex(escaped, hash, 16);
    }
    std::string file = "xpmutex-";
    AppendHex(file, static_cast<uint32_t>(geteuid()), 8);
    file += '-';
    file += escaped;
    return file;
}

XpMutex::XpMutex(const XpString& name)
{
    if (name.IsEmpty())
        return; // a mutex of this object alone

    m_path = LockFolder() + "/" + LockFileName(name.GetView());
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_openResult = xpSyncResultFromLastError();
        if (m_openResult == XP_OK)
            m_openResult = XP_E_SYNC_SYSTEM;
        return;
    }
    // In a shared temporary folder, a file planted by someone else is not ours
    // to lock.
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(m_fd);
        m_fd = -1;
        m_openResult = XP_E_INVALID_HANDLE;
    }
}

XpMutex::~XpMutex()
{
    // Closing the file releases a lock still held.
    if (m_fd >= 0)
        close(m_fd);
}

XpResult XpMutex::TimedLock(int32_t seconds)
{
    if (seconds != XP_INFINITE && seconds != 0)
        return XP_E_INVALID_HANDLE;
    return LockUntil(XpWaitDeadline(seconds));
}

XpResult XpMutex::LockUntil(const XpWaitDeadline& deadline)
{
    if (!deadline.IsInfinite() && !deadline.IsImmediate())
        return XP_E_INVALID_HANDLE;
    if (m_openResult != XP_OK)
        return m_openResult;

    const uint32_t self = xpCurrentThreadId();
    StateLock lock = LockState();
    while (m_levels != 0 && m_owner != self) {
        if (XpResult r = WaitForChange(lock, deadline); r != XP_OK)
            return r;
    }
    m_owner = self;
    if (++m_levels > 1 || m_fd < 0)
        return XP_OK;

    // First level: take the lock shared with other processes. The owner record
    // keeps the other threads of this process out meanwhile.
    lock.unlock();
    const XpResult result = LockFile(m_fd, deadline.IsInfinite());
    if (result != XP_OK) {
        // Not obtained: the record taken above is given back.
        lock.lock();
        m_levels = 0;
        m_owner = 0;
        NotifyChange();
    }
    return result;
}

XpResult XpMutex::Unlock()
{
    const uint32_t self = xpCurrentThreadId();
    StateLock lock = LockState();
    if (m_levels > 0 && m_owner == self && --m_levels == 0) {
        if (m_fd >= 0)
            flock(m_fd, LOCK_UN);
        m_owner = 0;
        NotifyChange();
    }
    return XP_OK;
}
