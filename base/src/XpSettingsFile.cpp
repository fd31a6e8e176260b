#include "XpSettingsFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "base/XpAbstractFile.h"
#include "platform/XpUtf.h"

namespace XpSettingsFile {

namespace {

// Closes a descriptor when the scope ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    // Closes now; the errno of a failed close, else 0.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view content)
{
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, p, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new, exclusively created file beside the target; -1 with errno on failure.
int createTemporary(const std::string& target, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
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

std::string OsPath(std::u16string_view path)
{
    if (path.find(u'\0') != std::u16string_view::npos)
        return {};
    return xpUtf16ToUtf8(path);
}

XpResult ReadAll(const std::string& path, std::string& content)
{
    content.clear();
    if (path.empty())
        return xpResultFromErrno(XP_FILE_READ, ENOENT);
    // Non-blocking so that a FIFO named by mistake cannot hang the caller;
    // only regular files are read.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return xpResultFromErrno(XP_FILE_READ, errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return xpResultFromErrno(XP_FILE_READ, errno);
    if (!S_ISREG(status.st_mode))
        return xpResultFromErrno(XP_FILE_READ, EISDIR);
    if (status.st_size > kMaxFileSize)
        return XP_E_OUT_OF_MEMORY;

    try {
        content.resize(static_cast<std::size_t>(status.st_size));
        std::size_t filled = 0;
        for (;;) {
            if (filled == content.size()) {
                // The file may have grown since fstat: keep reading.
                if (content.size() >= static_cast<std::size_t>(kMaxFileSize)) {
                    char probe;
                    if (::read(fd.get(), &probe, 1) > 0) {
                        content.clear();
                        return XP_E_OUT_OF_MEMORY;
                    }
                    break;
                }
                content.resize(content.size() + 4096);
            }
            const ssize_t got = ::read(fd.get(), content.data() + filled, content.size() - filled);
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

        const bool exists = ::stat(target.c_str(), &status) == 0;
        if (exists) {
            if (S_ISDIR(status.st_mode))
                return xpResultFromErrno(XP_FILE_WRITE, EISDIR);
            // A file without any write permission is read-only, also for
            // the superuser.
            if ((status.st_mode & 0222) == 0)
                return xpResultFromErrno(XP_FILE_WRITE, EACCES);
            if (::access(target.c_str(), W_OK) != 0)
                return xpResultFromErrno(XP_FILE_WRITE, errno);
        }

        std::string temporary;
        Descriptor fd(createTemporary(target, temporary));
        if (fd.get() < 0)
            return xpResultFromErrno(XP_FILE_WRITE, errno);

        int error = 0;
        if (!writeAll(fd.get(), content))
            error = errno;
        else if (exists && ::fchmod(fd.get(), status.st_mode & 07777) != 0)
            error = errno;
        else if (::fsync(fd.get()) != 0)
            error = errno;
        else
            error = fd.close();
        if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
            error = errno;
        if (error != 0) {
            fd.close();
            ::unlink(temporary.c_str());
            return xpResultFromErrno(XP_FILE_WRITE, error);
        }

        // Make the rename itself durable; a failure here loses nothing.
        Descriptor folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0)
            ::fsync(folder.get());
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

} // namespace XpSettingsFile
