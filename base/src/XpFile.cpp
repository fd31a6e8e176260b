/*
 * Reads, writes and describes one file over a POSIX descriptor. Open turns the mode bits into
 * system flags and stores the descriptor only once its checks have passed. Read, Write, Seek and
 * SetLength then work from m_position, a position kept by the class itself, since pread and pwrite
 * leave the descriptor's own offset alone. Stamps given to SetTimes while the file is open are
 * kept and applied by path in Close, after the last write. Two free functions answer questions
 * about a path without opening it.
 */
#include "base/XpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "XpFsInternal.h"
#include "base/XpBirthTime.h"
#include "base/XpFileOwner.h"
#include "base/XpDateTime.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"

namespace {

// The most one system call moves; Linux moves at most 0x7ffff000 bytes a call
// anyway, and a smaller block keeps every count well inside ssize_t.
constexpr uint64_t kMaxChunk = 1u << 30;

// The path as the system takes it. A path holding a NUL cannot name a file.
bool OsPath(const XpString& path, std::string& out)
{
    out = path.ToUtf8();
    return out.find('\0') == std::string::npos;
}

// A failed read, write, seek or resize of an open file.
XpResult IoError(int error)
{
    switch (error) {
    case EBADF: // the file is not open for this kind of access
        return XP_E_FILE_ACCESS;
    case EFBIG: // beyond the largest file the system allows
        return XP_E_FILE_DISK_FULL;
    default:
        return XpFsInternal::ResultFromSystemError(error);
    }
}

// A failed open: the system's code, or the open's own when there is no
// closer one.
XpResult OpenError(int error, int32_t mode)
{
    const XpResult result = XpFsInternal::ResultFromSystemError(error);
    if (result == XP_E_FAIL || result == XP_E_FILE_FAIL)
        return (mode & XP_FILE_WRITE) ? XP_E_FILE_CREATE_FAILED : XP_E_FILE_OPEN_FAILED;
    return result;
}

timespec StampToTimespec(const XpDateTime* stamp)
{
    // A null or invalid stamp becomes UTIME_OMIT, which tells utimensat to leave that time of the
    // file as it is. A valid one is set in whole seconds, with tv_nsec staying 0 from the
    // initialisation.
    timespec ts{};
    if (stamp == nullptr || !stamp->IsValid()) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    ts.tv_sec = static_cast<time_t>(stamp->ToTime64());
    return ts;
}

} // namespace

XpFile::XpFile() = default;

XpFile::XpFile(const XpString& path)
{
    SetPath(path);
}

XpFile::XpFile(int32_t order)
{
    if (order == XP_ORDER_BIG_ENDIAN || order == XP_ORDER_LITTLE_ENDIAN)
        SetByteOrder(order);
}

XpFile::XpFile(const XpString& path, int32_t order) : XpFile(order)
{
    SetPath(path);
}

XpFile::~XpFile()
{
    // Also applies stamps still waiting from SetTimes. A failure goes unnoticed here, so callers
    // who need the result must call Close themselves.
    Close();
}

// --- Queries ----------------------------------------------------------------

XpString XpFile::GetTitle() const
{
    return XpFileOperation::GetTitle(GetPath());
}

int64_t XpFile::GetSize() const
{
    struct stat status {};
    // An open file is measured through its descriptor, which stays right when the path has since
    // been renamed or replaced. A closed one is looked up by path, following links.
    if (IsOpen()) {
        if (::fstat(m_fd, &status) != 0)
            return XP_SIZE_UNKNOWN;
    } else {
        std::string path;
        if (!OsPath(GetPath(), path) || ::stat(path.c_str(), &status) != 0)
            return XP_SIZE_UNKNOWN;
    }
    if (S_ISDIR(status.st_mode))
        return XP_SIZE_UNKNOWN;
    return static_cast<int64_t>(status.st_size);
}

bool XpFile::GetIdentity(XpFileIdentity* identity) const
{
    struct stat status {};
    if (!IsOpen() || ::fstat(m_fd, &status) != 0)
        return false;
    if (identity)
        *identity = XpFsInternal::IdentityOf(status);
    return true;
}

XpResult XpFile::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const
{
    std::string path;
    struct statx status {};
    if (!OsPath(GetPath(), path) ||
        ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return XP_E_FILE_NOT_FOUND;
    if (created) {
        // Not every file system records a birth time. Without STATX_BTIME in the mask the field
        // holds nothing usable, and the time of the last status change stands in.
        const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0;
        *created = XpDateTime(static_cast<int64_t>(hasBirth ? status.stx_btime.tv_sec : status.stx_ctime.tv_sec));
    }
    if (modified)
        *modified = XpDateTime(static_cast<int64_t>(status.stx_mtime.tv_sec));
    if (accessed)
        *accessed = XpDateTime(static_cast<int64_t>(status.stx_atime.tv_sec));
    return XP_OK;
}

bool xpIsOwnedByCurrentUser(const XpString& path)
{
    std::string name;
    struct stat status {};
    // Compares with the effective user, the one whose rights count for file access. A path that
    // cannot be looked up counts as not owned; for a link its target is judged.
    return OsPath(path, name) && ::stat(name.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

XpResult xpGetBirthTime(const XpString& path, int64_t* seconds, bool* isFolder)
{
    std::string name;
    struct statx status {};
    if (!OsPath(path, name) || ::statx(AT_FDCWD, name.c_str(), 0, STATX_TYPE | STATX_BTIME, &status) != 0)
        return XP_E_FILE_NOT_FOUND;
    if (isFolder)
        *isFolder = S_ISDIR(status.stx_mode);
    // Unlike GetTimes, no other time stands in for a missing birth time. isFolder has been set by
    // then, so it is valid with this error too, while seconds is left untouched.
    if ((status.stx_mask & STATX_BTIME) == 0)
        return XP_E_FILE_NOT_SUPPORTED;
    if (seconds)
        *seconds = static_cast<int64_t>(status.stx_btime.tv_sec);
    return XP_OK;
}

XpResult XpFile::SetTimes(const XpDateTime* created, const XpDateTime* modified, const XpDateTime* accessed)
{
    // On an open file the stamps wait for Close, as a later write would move the modification time
    // again. A null argument leaves an earlier kept stamp in place.
    if (!IsOpen())
        return ApplyTimes(created, modified, accessed);
    if (created)
        m_keptCreated = std::make_unique<XpDateTime>(*created);
    if (modified)
        m_keptModified = std::make_unique<XpDateTime>(*modified);
    if (accessed)
        m_keptAccessed = std::make_unique<XpDateTime>(*accessed);
    return XP_OK;
}

bool XpFile::IsReadOnly() const
{
    return XpFileOperation::IsReadOnly(GetPath());
}

bool XpFile::IsHidden() const
{
    return XpFileOperation::IsHidden(GetPath());
}

// --- Stream -----------------------------------------------------------------

XpResult XpFile::Open(int32_t mode, int32_t /*share: no mandatory sharing here*/)
{
    if (IsOpen())
        return XP_E_FILE_ALREADY_OPEN;
    // SetLength looks at this later to refuse a file opened without write access.
    m_openMode = mode;

    std::string path;
    if (!OsPath(GetPath(), path))
        return XP_E_FILE_ARG;

    // Opening never blocks (a FIFO without a peer); the flag is cleared
    // again below for anything that is not a plain file.
    constexpr int kCommon = O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    // XP_FILE_CREATE_NEW counts only together with XP_FILE_WRITE. O_EXCL makes the check and the
    // creation one step, so an existing entry, even a dangling link, is refused instead of opened.
    if ((mode & XP_FILE_CREATE_NEW) && (mode & XP_FILE_WRITE)) {
        const int access = (mode & XP_FILE_READ) ? O_RDWR : O_WRONLY;
        fd = XpFsInternal::OpenNoInterrupt(path.c_str(), access | O_CREAT | O_EXCL | kCommon, 0666);
        if (fd < 0)
            return XpFsInternal::CreateNewError(errno);
    }
    // The value -1 skips the other cases when the descriptor exists already; otherwise the access
    // bits choose how to open.
    switch (fd >= 0 ? -1 : mode & XP_FILE_READ_WRITE) {
    case -1: // made above
        break;
    case XP_FILE_READ_WRITE:
        // Creates a missing file but, without O_TRUNC, keeps the contents of an existing one;
        // plain XP_FILE_WRITE empties it.
        fd = XpFsInternal::OpenNoInterrupt(path.c_str(), O_RDWR | O_CREAT | kCommon, 0666);
        if (fd < 0)
            return xpResultFromErrno(XP_FILE_READ_WRITE, errno);
        break;
    case XP_FILE_READ:
        xpFileMoment(XpFileMoment::kOpening, GetPath());
        fd = XpFsInternal::OpenNoInterrupt(path.c_str(), O_RDONLY | kCommon);
        if (fd < 0)
            return OpenError(errno, mode);
        break;
    case XP_FILE_WRITE:
        // A new file is made exclusively; an existing one is emptied.
        fd = XpFsInternal::OpenNoInterrupt(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kCommon, 0666);
        if (fd < 0) {
            // Only EEXIST leads on to the second open. That one has no O_CREAT, so a file that
            // vanished in between gives an error.
            if (errno != EEXIST)
                return XpFsInternal::CreateNewError(errno);
            fd = XpFsInternal::OpenNoInterrupt(path.c_str(), O_WRONLY | O_TRUNC | kCommon);
            if (fd < 0)
                return OpenError(errno, mode);
        }
        break;
    default:
        return XP_E_FILE_ARG;
    }

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return OpenError(error, mode);
    }
    // A folder is not a file: refused as the system refuses access to it.
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        // O_RDONLY opens a folder without complaint, hence the test after opening.
        return XP_E_FILE_ACCESS;
    }
    if (!S_ISREG(status.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    if (mode & XP_FILE_SEQUENTIAL)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (mode & XP_FILE_RANDOM)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);

    // Set last, so that a failed Open leaves no descriptor behind in the object.
    m_fd = fd;
    m_position = 0;
    return XP_OK;
}

XpResult XpFile::Close()
{
    if (!IsOpen())
        return XP_E_FILE_NOT_OPEN;
    // The member is cleared whatever close returns, which keeps a second Close from hitting a
    // descriptor number the system may have given out again.
    const int fd = m_fd;
    m_fd = -1;
    m_position = 0;
    // The descriptor is gone after close even when it reports EINTR.
    if (::close(fd) != 0 && errno != EINTR)
        return IoError(errno);
    if (m_keptCreated || m_keptModified || m_keptAccessed)
        return ApplyTimes(m_keptCreated.get(), m_keptModified.get(), m_keptAccessed.get());
    return XP_OK;
}

XpResult XpFile::Read(void* buffer, uint64_t count, uint64_t* countRead)
{
    uint64_t total = 0;
    const XpResult result = ReadAt(m_position, buffer, count, &total);
    // Moves on by the bytes that did arrive, even when ReadAt reports an error or the end of the
    // file.
    m_position += static_cast<int64_t>(total);
    if (countRead)
        *countRead = total;
    return result;
}

XpResult XpFile::ReadAt(int64_t offset, void* buffer, uint64_t count, uint64_t* countRead) const
{
    if (countRead)
        *countRead = 0;
    if (buffer == nullptr || count == 0 || offset < 0)
        return XP_E_FILE_ARG;
    if (!IsOpen())
        return XP_E_FILE_STATE;

    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    XpResult result = XP_OK;
    while (total < count) {
        // No file position goes beyond the largest signed 64-bit value.
        const int64_t position = offset + static_cast<int64_t>(total);
        // With 3 GiB asked for, the loop makes at least three calls of up to 1 GiB each. Ten bytes
        // below INT64_MAX, room is 10 and limits the chunk; at INT64_MAX it is 0 and the read ends
        // as at the end of the file.
        const uint64_t room = static_cast<uint64_t>(INT64_MAX - position);
        const uint64_t chunk = std::min({count - total, kMaxChunk, room});
        if (chunk == 0)
            break;
        const ssize_t n = ::pread(m_fd, out + total, static_cast<size_t>(chunk), static_cast<off_t>(position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = IoError(errno);
            break;
        }
        if (n == 0)
            break; // end of file
        total += static_cast<uint64_t>(n);
    }
    if (countRead)
        *countRead = total;
    // A short read is reported as XP_E_FILE_EOF although its bytes are valid: 150 asked for in a
    // 100-byte file gives countRead 100 and this code. Callers must look at both.
    if (result == XP_OK && total < count)
        result = XP_E_FILE_EOF;
    return result;
}

XpResult XpFile::Write(const void* buffer, uint64_t count, uint64_t* countWritten)
{
    if (countWritten)
        *countWritten = 0;
    if (buffer == nullptr || count == 0)
        return XP_E_FILE_ARG;
    if (!IsOpen())
        return XP_E_FILE_STATE;
    if (const XpResult injected = xpWriteStep())
        return injected;

    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t total = 0;
    XpResult result = XP_OK;
    while (total < count) {
        const uint64_t room = static_cast<uint64_t>(INT64_MAX - m_position);
        const uint64_t chunk = std::min({count - total, kMaxChunk, room});
        if (chunk == 0) {
            result = XP_E_FILE_DISK_FULL; // the file cannot grow further
            break;
        }
        const ssize_t n = ::pwrite(m_fd, in + total, static_cast<size_t>(chunk), static_cast<off_t>(m_position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = IoError(errno);
            break;
        }
        if (n == 0) {
            result = XP_E_FILE_DISK_FULL; // the device takes no more
            break;
        }
        total += static_cast<uint64_t>(n);
        // The position advances with each block, so after an error it stands right behind the
        // bytes that were written, matching countWritten.
        m_position += n;
    }
    if (countWritten)
        *countWritten = total;
    return result;
}

XpResult XpFile::Flush()
{
    // Write passes its bytes straight to pwrite, so it leaves no buffer to empty; nothing is
    // forced onto the disk here.
    return XP_OK;
}

XpResult XpFile::Seek(int64_t offset, int32_t origin)
{
    if (!IsOpen())
        return XP_E_FILE_STATE;
    int64_t base = 0;
    if (origin == XP_SEEK_CURRENT) {
        base = m_position;
    } else if (origin == XP_SEEK_END) {
        struct stat status {};
        if (::fstat(m_fd, &status) != 0)
            return IoError(errno);
        base = static_cast<int64_t>(status.st_size);
    }
    int64_t target = 0;
    // From position 10, an offset of -20 gives -10 and is refused with the position unchanged. A
    // target past the end is accepted; the file grows only when something is written there.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return XP_E_FILE_ARG;
    m_position = target;
    return XP_OK;
}

int64_t XpFile::Tell() const
{
    return IsOpen() ? m_position : -1;
}

XpResult XpFile::SetLength(uint64_t length)
{
    if (!IsOpen())
        return XP_E_FILE_STATE;
    if (!(m_openMode & XP_FILE_WRITE))
        return XP_E_FILE_ACCESS;
    if (length > static_cast<uint64_t>(INT64_MAX))
        return XP_E_FILE_ARG;
    if (const XpResult injected = xpWriteStep())
        return injected;
    int rc;
    do
        rc = ::ftruncate(m_fd, static_cast<off_t>(length));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return IoError(errno);
    // Cutting a file to 200 bytes pulls a position of 500 back to 200; lengthening leaves it
    // alone.
    if (static_cast<uint64_t>(m_position) > length)
        m_position = static_cast<int64_t>(length);
    return XP_OK;
}

// --- Path and stamps --------------------------------------------------------

XpResult XpFile::OpenPath(const XpString& path, int32_t mode, int32_t share)
{
    SetFilePath(path);
    return Open(mode, share);
}

XpResult XpFile::SetFilePath(const XpString& path)
{
    // Close comes before SetPath because it applies kept stamps by path, and they belong to the
    // old file.
    Close();
    return SetPath(path);
}

XpString XpFile::GetFilePath() const
{
    return GetPath();
}

XpResult XpFile::ApplyTimes(const XpDateTime* /*created: cannot be set here*/, const XpDateTime* modified,
                            const XpDateTime* accessed)
{
    std::string path;
    if (!OsPath(GetPath(), path))
        return XP_E_FILE_NOT_FOUND;
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {StampToTimespec(accessed), StampToTimespec(modified)};
    if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) {
        // Nothing to write; the file must still exist.
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? XP_OK : XpFsInternal::ResultFromSystemError(errno);
    }
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return XpFsInternal::ResultFromSystemError(errno);
    return XP_OK;
}
