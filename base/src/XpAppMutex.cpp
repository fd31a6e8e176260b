// The single-instance lock of a program: an exclusive lock on a file named
// after the program file.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/XpHash.h"
#include "base/XpSystem.h"
#include "platform/XpUserFolders.h"

namespace {

// Names the lock file after a path of any length.
uint64_t HashOf(const std::string& text)
{
    return xpFnv1a64(text.data(), text.size());
}

std::string LockFilePath(bool global, const XpString& name)
{
    std::string folder = global ? std::string() : xpUserRuntimeFolder();
    std::string owner;
    if (folder.empty()) {
        folder = "/tmp";
        if (!global)
            owner = std::to_string(getuid()) + "-";
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(HashOf(name.ToUtf8())));
    return folder + "/xp-instance-" + owner + hash + ".lock";
}

int OpenLockFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EACCES) // a lock file of another user: reading is enough to lock
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

bool SameFile(int fd, const std::string& path)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

XpAppMutex::XpAppMutex(bool global)
{
    Acquire(global, XpString::FromUtf8(xpProgramFilePath()));
}

XpAppMutex::XpAppMutex(bool global, const XpString& programPath)
{
    Acquire(global, programPath);
}

XpAppMutex::~XpAppMutex()
{
    if (m_fd < 0)
        return;
    // Removed while still locked: an instance that opened the old file
    // meanwhile sees that the name has gone and starts over.
    if (!m_nameRemoved)
        unlink(m_lockPath.ToUtf8().c_str());
    close(m_fd);
}

void XpAppMutex::RemoveName()
{
    if (m_fd < 0 || m_nameRemoved)
        return;
    m_nameRemoved = true;
    unlink(m_lockPath.ToUtf8().c_str());
}

XpString XpAppMutex::MutexName(const XpString& programPath)
{
    std::u16string name(programPath.GetView());
    for (char16_t& c : name) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
    return XpString(std::u16string_view(name));
}

void XpAppMutex::Acquire(bool global, const XpString& programPath)
{
    // Whatever goes wrong below leaves this instance the first.
    m_first = true;
    const std::string path = LockFilePath(global, MutexName(programPath));
    m_lockPath = XpString::FromUtf8(path);

    // The holder removes the file when it ends; the lock taken must be on the
    // file that still bears the name, else the next instance would make a new
    // file and lock that one too.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = OpenLockFile(path);
        if (fd < 0)
            return;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            close(fd);
            m_first = !held;
            return;
        }
        if (SameFile(fd, path)) {
            m_fd = fd;
            return;
        }
        close(fd);
    }
}
