#include "base/XpFileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "XpFsInternal.h"
#include "base/XpDateTime.h"

namespace {

using XpFsInternal::IdentityOf;
using XpFsInternal::SameEntry;

constexpr char kTemporaryPrefix[] = ".vize-writing-";
constexpr size_t kTemporaryPrefixLength = sizeof kTemporaryPrefix - 1;
// Numbers tried for a temporary name before giving up.
constexpr int32_t kTemporaryNumbers = 10000;
// Links followed before a chain counts as a loop (the system's own limit).
constexpr int32_t kMaxLinks = 40;

std::atomic<XpWriteStepHook> g_writeStepHook{nullptr};
std::atomic<XpFileMomentHook> g_fileMomentHook{nullptr};
std::atomic<XpMoveStepHook> g_moveStepHook{nullptr};

// True when the native name is one of our temporaries: the prefix, at
// least one digit, then nothing or a suffix of a full stop and letters,
// digits and full stops.
bool IsTemporaryName(const std::string& name)
{
    if (name.compare(0, kTemporaryPrefixLength, kTemporaryPrefix) != 0)
        return false;
    size_t i = kTemporaryPrefixLength;
    const size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    if (i == digits)
        return false;
    if (i == name.size())
        return true;
    if (name[i] != '.')
        return false;
    for (; i < name.size(); ++i) {
        const char c = name[i];
        if (!(c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// The permissions a new file gets from the process's creation mask, read
// without changing it (umask(2) would, for every thread).
mode_t NewFileMode()
{
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// Syncs the folder so that a rename in it is on the disk.
void SyncFolder(const std::string& folder)
{
    const int fd = XpFsInternal::OpenNoInterrupt(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes one entry of the folder when it is an abandoned temporary.
bool SweepEntry(int folderFd, const char* name)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    XpFsInternal::FdGuard guard(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
        return false;
    // A writer holds its temporary locked until it is renamed or removed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    // The name must still be this file: never remove what replaced it.
    struct stat named {};
    if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameEntry(opened, named))
        return false;
    return ::unlinkat(folderFd, name, 0) == 0;
}

} // namespace

// --- The hook ------------------------------------------------------------------------

void xpSetWriteStepHook(XpWriteStepHook hook)
{
    g_writeStepHook.store(hook);
}

XpResult xpWriteStep()
{
    const XpWriteStepHook hook = g_writeStepHook.load(std::memory_order_relaxed);
    return hook ? hook() : XP_OK;
}

void xpSetFileMomentHook(XpFileMomentHook hook)
{
    g_fileMomentHook.store(hook);
}

void xpFileMoment(XpFileMoment moment, const XpString& path)
{
    if (const XpFileMomentHook hook = g_fileMomentHook.load(std::memory_order_relaxed))
        hook(moment, path);
}

void xpSetMoveStepHook(XpMoveStepHook hook)
{
    g_moveStepHook.store(hook);
}

int xpMoveStep(XpMoveStep step, const std::string& source)
{
    const XpMoveStepHook hook = g_moveStepHook.load(std::memory_order_relaxed);
    return hook ? hook(step, source) : 0;
}

// --- Names ---------------------------------------------------------------------------

bool xpIsReplacementTemporaryName(const XpString& name)
{
    return IsTemporaryName(XpFsInternal::OsPath(name));
}

XpResult xpResolveFileLinks(const XpString& path, XpString& resolved)
{
    std::string current = XpFsInternal::OsPath(path);
    if (current.empty())
        return XP_E_FILE_ARG;
    for (int32_t hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = XpString::FromUtf8(current);
            return XP_OK;
        }
        std::string target(size_t(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || size_t(length) >= target.size())
            return XP_E_FILE_PATH_NOT_FOUND;
        target.resize(size_t(length));
        if (target[0] != '/') {
            const size_t slash = current.rfind('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
        }
        current = target;
    }
    return XP_E_FILE_PATH_NOT_FOUND;
}

int32_t xpSweepAbandonedTemporaries(const XpString& folder, const XpString& suffix)
{
    // The name's suffix is what follows the prefix and the number.
    const std::string ending = XpFsInternal::OsPath(suffix);
    auto endsAsAsked = [&ending](const char* name) {
        if (ending.empty())
            return true;
        const char* tail = name + kTemporaryPrefixLength;
        while (*tail >= '0' && *tail <= '9')
            ++tail;
        if (std::strlen(tail) != ending.size())
            return false;
        for (size_t i = 0; i < ending.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ending[i])))
                return false;
        return true;
    };
    const std::string native = XpFsInternal::OsPath(folder);
    const int folderFd =
        XpFsInternal::OpenNoInterrupt(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    int32_t removed = 0;
    // Entries are removed while the folder is read; a name seen twice finds
    // nothing the second time.
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTemporaryName(entry->d_name) && endsAsAsked(entry->d_name) && SweepEntry(folderFd, entry->d_name))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// --- Temporaries ---------------------------------------------------------------------

XpResult XpFsInternal::MakeWritingTemporary(const std::string& folder, const std::string& suffix, int& fd,
                                            std::string& name)
{
    fd = -1;
    // A suffix that would make the name one a sweep does not know is left off.
    std::string nativeSuffix = suffix;
    if (!IsTemporaryName(kTemporaryPrefix + std::string("0") + nativeSuffix))
        nativeSuffix.clear();
    for (int32_t n = 0; n < kTemporaryNumbers; ++n) {
        const std::string candidate = folder + "/" + kTemporaryPrefix + std::to_string(n) + nativeSuffix;
        const int made = OpenNoInterrupt(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0) {
            if (errno == EEXIST)
                continue;
            const XpResult failed = ResultFromSystemError(errno);
            return failed == XP_E_FILE_NOT_FOUND ? XP_E_FILE_PATH_NOT_FOUND
                   : failed == XP_E_FAIL         ? XP_E_FILE_CREATE_FAILED
                                                 : failed;
        }
        // Between the create and the lock a sweep may have taken the name:
        // then the file is no longer ours and the next number is tried.
        struct stat status {};
        struct stat named {};
        if (::flock(made, LOCK_EX | LOCK_NB) != 0 || ::fstat(made, &status) != 0 ||
            ::lstat(candidate.c_str(), &named) != 0 || !SameEntry(status, named)) {
            ::close(made);
            continue;
        }
        fd = made;
        name = candidate;
        return XP_OK;
    }
    return XP_E_FILE_CREATE_FAILED;
}

bool XpFsInternal::RemoveWritingTemporary(int fd, const std::string& name)
{
    struct stat made {};
    struct stat named {};
    if (::fstat(fd, &made) != 0 || ::lstat(name.c_str(), &named) != 0 || !SameEntry(made, named))
        return false;
    return ::unlink(name.c_str()) == 0;
}

bool XpFsInternal::IsStillWritingTemporary(int fd, const std::string& name)
{
    struct stat made {};
    struct stat named {};
    return ::fstat(fd, &made) == 0 && ::lstat(name.c_str(), &named) == 0 && SameEntry(made, named);
}

// --- XpFileReplacement ---------------------------------------------------------------

XpFileReplacement::~XpFileReplacement()
{
    Abandon();
}

XpResult XpFileReplacement::Begin(const XpString& target, const XpString& suffix)
{
    Abandon();
    XpString resolved;
    if (XpResult r = xpResolveFileLinks(target, resolved))
        return r;
    const std::string nativeTarget = XpFsInternal::OsPath(resolved);
    struct stat status {};
    if (::stat(nativeTarget.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return XP_E_FILE_ACCESS;
        if (status.st_nlink > 1)
            return XP_E_FILE_NOT_SUPPORTED;
        // A rename would pass over a file its owner made read-only.
        if (::access(nativeTarget.c_str(), W_OK) != 0)
            return XP_E_FILE_ACCESS;
    } else if (errno != ENOENT) {
        return XpFsInternal::ResultFromSystemError(errno);
    }
    const std::string folder = XpFsInternal::NativeFolderOf(nativeTarget);
    xpSweepAbandonedTemporaries(XpString::FromUtf8(folder));

    int fd = -1;
    std::string name;
    if (XpResult r = XpFsInternal::MakeWritingTemporary(folder, XpFsInternal::OsPath(suffix), fd, name))
        return r;
    m_file.SetFilePath(XpString::FromUtf8(name));
    m_file.m_fd = fd;
    m_file.m_openMode = XP_FILE_READ_WRITE;
    m_file.m_position = 0;
    m_temporary = XpString::FromUtf8(name);
    m_target = resolved;
    return XP_OK;
}

XpResult XpFileReplacement::Commit(const XpFileIdentity* expectedTarget)
{
    m_placed = XpFileIdentity();
    if (!m_file.IsOpen())
        return XP_E_FILE_STATE;
    const int fd = m_file.m_fd;
    const std::string temporary = XpFsInternal::OsPath(m_temporary);
    const std::string target = XpFsInternal::OsPath(m_target);
    // Stamps set on the stream while it was written, as Close would.
    if (m_file.m_keptModified || m_file.m_keptAccessed) {
        auto stamp = [](const XpDateTime* date) {
            timespec ts{};
            if (date && date->IsValid())
                ts.tv_sec = time_t(date->ToTime64());
            else
                ts.tv_nsec = UTIME_OMIT;
            return ts;
        };
        const timespec times[2] = {stamp(m_file.m_keptAccessed.get()), stamp(m_file.m_keptModified.get())};
        ::futimens(fd, times);
    }
    XpResult result = xpWriteStep();
    if (result == XP_OK && ::fsync(fd) != 0)
        result = XpFsInternal::ResultFromSystemError(errno);

    // The old file's permissions and owner; a new file's from the mask.
    if (result == XP_OK) {
        struct stat old {};
        if (::stat(target.c_str(), &old) == 0) {
            if (old.st_nlink > 1) {
                result = XP_E_FILE_NOT_SUPPORTED;
            } else if (::fchmod(fd, old.st_mode & 07777) != 0) {
                result = XpFsInternal::ResultFromSystemError(errno);
            } else if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
                // Only the group, which a member may give away; else the
                // file stays ours. The permissions follow again, since a
                // change of owner may clear set-id bits.
                if (::fchown(fd, uid_t(-1), old.st_gid) == 0)
                    ::fchmod(fd, old.st_mode & 07777);
            } else {
                ::fchmod(fd, old.st_mode & 07777);
            }
        } else if (::fchmod(fd, NewFileMode()) != 0) {
            result = XpFsInternal::ResultFromSystemError(errno);
        }
    }

    // The name must still be the file this object made and wrote; what it
    // is now is what the rename puts in place.
    XpFileIdentity placed;
    if (result == XP_OK) {
        struct stat made {};
        struct stat named {};
        if (::fstat(fd, &made) != 0 || ::lstat(temporary.c_str(), &named) != 0 || !SameEntry(made, named))
            result = XP_E_FILE_CREATE_FAILED;
        else
            placed = IdentityOf(made);
    }
    if (result == XP_OK)
        result = xpWriteStep();
    // The last look at the target before it goes: a file the caller does
    // not know is not replaced.
    if (result == XP_OK && expectedTarget) {
        struct stat now {};
        if (::stat(target.c_str(), &now) == 0 && !(IdentityOf(now) == *expectedTarget))
            result = XP_E_FILE_CREATE_FAILED;
    }
    if (result == XP_OK && ::rename(temporary.c_str(), target.c_str()) != 0)
        result = XpFsInternal::ResultFromSystemError(errno);
    if (result != XP_OK) {
        Abandon();
        return result == XP_E_FAIL ? XP_E_FILE_CREATE_FAILED : result;
    }
    m_placed = placed;
    xpFileMoment(XpFileMoment::kReplaced, m_target);
    SyncFolder(XpFsInternal::NativeFolderOf(target));
    // Closing releases the lock; the name is the target's now.
    m_file.m_fd = -1;
    ::close(fd);
    m_file.SetFilePath(XpString());
    m_temporary = XpString();
    return XP_OK;
}

void XpFileReplacement::Abandon()
{
    if (!m_file.IsOpen())
        return;
    const int fd = m_file.m_fd;
    // Removed while still locked, and only when the name is still ours.
    const std::string temporary = XpFsInternal::OsPath(m_temporary);
    struct stat made {};
    struct stat named {};
    if (::fstat(fd, &made) == 0 && ::lstat(temporary.c_str(), &named) == 0 && SameEntry(made, named))
        ::unlink(temporary.c_str());
    m_file.m_fd = -1;
    ::close(fd);
    m_file.SetFilePath(XpString());
    m_temporary = XpString();
}
