/*
 * Reads a whole settings file into a string and replaces one in a single step. ReplaceWith writes
 * the new content to a temporary file beside the target, flushes it and renames it over the
 * target, so a reader opening the path finds either the old content or the new, not a half-written
 * one. Both functions turn errno into an XpResult and catch a failed allocation themselves.
 */
#include "XpSettingsFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "XpFsInternal.h"
#include "base/XpAbstractFile.h"

namespace XpSettingsFile {

using XpFsInternal::FdGuard;
using XpFsInternal::NativeFolderOf;
using XpFsInternal::WriteAll;

namespace {

// A new, exclusively created file beside the target; -1 with errno on failure.
int createTemporary(const std::string& target, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    const std::string folder = NativeFolderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates processes and the counter separates threads and calls: for
        // /etc/app.ini, process 42 may try /etc/.app.ini.tmp-42-0. Staying beside the target keeps
        // the later rename within one file system. O_EXCL makes a name already taken fail with
        // EEXIST, and the next number is tried.
        name = folder + "/." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

XpResult ReadAll(const std::string& path, std::string& content)
{
    content.clear();
    if (path.empty())
        return xpResultFromErrno(XP_FILE_READ, ENOENT);
    // Non-blocking so that a FIFO named by mistake cannot hang the caller;
    // only regular files are read.
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
        return xpResultFromErrno(XP_FILE_READ, errno);
    struct stat status;
    if (::fstat(fd.Get(), &status) != 0)
        return xpResultFromErrno(XP_FILE_READ, errno);
    if (!S_ISREG(status.st_mode))
        return xpResultFromErrno(XP_FILE_READ, EISDIR);
    if (status.st_size > kMaxFileSize)
        return XP_E_OUT_OF_MEMORY;

    try {
        content.resize(static_cast<std::size_t>(status.st_size));
        std::size_t filled = 0;
        // A 100-byte file fills the buffer, which then grows to 4196; the next read returns 0 and
        // the final resize cuts it back to 100.
        for (;;) {
            if (filled == content.size()) {
                // The file may have grown since fstat: keep reading.
                if (content.size() >= static_cast<std::size_t>(kMaxFileSize)) {
                    // At the limit the buffer may not grow, so one extra byte is tried to tell a
                    // file that ends here from one that goes on.
                    char probe;
                    if (::read(fd.Get(), &probe, 1) > 0) {
                        content.clear();
                        return XP_E_OUT_OF_MEMORY;
                    }
                    break;
                }
                content.resize(content.size() + 4096);
            }
            const ssize_t got = ::read(fd.Get(), content.data() + filled, content.size() - filled);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                const XpResult result = xpResultFromErrno(XP_FILE_READ, errno);
                content.clear();
                return result;
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        content.resize(filled);
    } catch (const std::bad_alloc&) {
        content.clear();
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

XpResult ReplaceWith(const std::string& path, std::string_view content)
{
    if (path.empty())
        return xpResultFromErrno(XP_FILE_WRITE, ENOENT);

    try {
        // Write beside what the link points to, so that the link stays.
        std::string target = path;
        struct stat status;
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            if (char* resolved = ::realpath(path.c_str(), nullptr)) {
                target = resolved;
                std::free(resolved);
            }
        }

        // From here status describes the target instead of the link, as its mode is copied to the
        // new file below.
        const bool exists = ::stat(target.c_str(), &status) == 0;
        if (exists) {
            if (S_ISDIR(status.st_mode))
                return xpResultFromErrno(XP_FILE_WRITE, EISDIR);
            // A file without any write permission is read-only, also for
            // the superuser.
            if ((status.st_mode & 0222) == 0)
                return xpResultFromErrno(XP_FILE_WRITE, EACCES);
            // rename needs write permission on the folder, not on the file, so without this test a
            // file the caller may not write could still be replaced.
            if (::access(target.c_str(), W_OK) != 0)
                return xpResultFromErrno(XP_FILE_WRITE, errno);
        }

        std::string temporary;
        FdGuard fd(createTemporary(target, temporary));
        if (fd.Get() < 0)
            return xpResultFromErrno(XP_FILE_WRITE, errno);

        int error = 0;
        // The mode is set after writing because a write can clear the set-user-ID bit, and fsync
        // comes before the rename so that the target's name does not reach the disk ahead of its
        // content. The first failing step skips the rest.
        if (!WriteAll(fd.Get(), content))
            error = errno;
        else if (exists && ::fchmod(fd.Get(), status.st_mode & 07777) != 0)
            error = errno;
        else if (::fsync(fd.Get()) != 0)
            error = errno;
        else
            error = fd.Close();
        if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
            error = errno;
        if (error != 0) {
            // The cause is already kept in error, because these cleanup calls can change errno.
            fd.Close();
            ::unlink(temporary.c_str());
            return xpResultFromErrno(XP_FILE_WRITE, error);
        }

        // Make the rename itself durable; a failure here loses nothing.
        FdGuard folder(::open(NativeFolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Get() >= 0)
            ::fsync(folder.Get());
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

} // namespace XpSettingsFile
