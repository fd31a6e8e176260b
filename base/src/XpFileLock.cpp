/*
 * Holds an exclusive flock on a regular file for as long as the object keeps its descriptor open.
 * Take gives up at once when another holder has the lock, while TakeWaiting creates a missing file
 * and blocks until the lock is free. Both store descriptor and path only after lockOpened has
 * succeeded, so a negative m_fd means that no lock is held. An object holds one lock at a time and
 * must go through Release, which the destructor also calls, before it can take the next.
 */
#include "base/XpFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "XpFsInternal.h"

XpFileLock::~XpFileLock()
{
    Release();
}

namespace {

// Locks the open regular file fd with flock's operation; closes fd when it
// cannot. 0, or the failure (XP_E_FILE_SHARING for a lock another holds when
// not waiting).
XpResult lockOpened(int fd, int operation)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return XP_E_FILE_ACCESS;
    }
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK && (operation & LOCK_NB) != 0 ? XP_E_FILE_SHARING
                                                                  : XpFsInternal::ResultFromSystemError(error);
    }
    return XP_OK;
}

} // namespace

XpResult XpFileLock::Take(const XpString& path)
{
    if (m_fd >= 0)
        return XP_E_FILE_ALREADY_OPEN;
    const std::string native = XpFsInternal::OsPath(path);
    // O_NONBLOCK keeps the open itself from waiting, for instance on a device; lockOpened then
    // refuses whatever is not a regular file.
    const int fd = XpFsInternal::OpenNoInterrupt(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return XpFsInternal::ResultFromSystemError(errno);
    if (const XpResult result = lockOpened(fd, LOCK_EX | LOCK_NB); result != XP_OK)
        return result;
    m_fd = fd;
    m_path = path;
    return XP_OK;
}

XpResult XpFileLock::TakeWaiting(const XpString& path)
{
    if (m_fd >= 0)
        return XP_E_FILE_ALREADY_OPEN;
    const std::string native = XpFsInternal::OsPath(path);
    // O_NOFOLLOW refuses a link as the last part of the path, so no file is created or locked at
    // the link's target.
    const int fd = XpFsInternal::OpenNoInterrupt(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                                                 0600);
    if (fd < 0)
        return XpFsInternal::ResultFromSystemError(errno);
    if (const XpResult result = lockOpened(fd, LOCK_EX); result != XP_OK)
        return result;
    m_fd = fd;
    m_path = path;
    return XP_OK;
}

bool XpFileLock::Holds(const XpString& path) const
{
    if (m_fd < 0)
        return false;
    struct stat held {};
    struct stat named {};
    const std::string native = XpFsInternal::OsPath(path);
    // Device and inode are compared, not names: once the path is deleted or leads to a new file,
    // the lock no longer counts as held for it.
    return ::fstat(m_fd, &held) == 0 && ::stat(native.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void XpFileLock::Release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);   // closing the last descriptor of the open file drops the lock
    m_fd = -1;
    m_path = XpString();
}
