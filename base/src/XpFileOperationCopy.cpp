// XpFileOperation: copying, moving and deleting files and folders, with
// progress and cancel, and the trash.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "XpFsInternal.h"
#include "XpTrash.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"

using XpFsInternal::FdGuard;
using XpFsInternal::OpenNoInterrupt;
using XpFsInternal::OsPath;
using XpFsInternal::SameEntry;
using XpFsInternal::WriteAll;

bool XpFileOperationProgress::Report(double /*percent*/)
{
    return false;
}

namespace {

// Bytes moved per step of a copy; progress is reported after each.
constexpr std::size_t kCopyBlock = 1u << 20;

// The code of a failed transfer: a device that is not ready reads as a
// missing file; 0x8000 when the system gave no reason.
XpResult TransferError(int error)
{
    const XpResult result = XpFsInternal::ResultFromSystemError(error);
    if (result == XP_E_FILE_DEVICE_NOT_READY)
        return XP_E_FILE_NOT_FOUND;
    return result == XP_OK ? XP_E_FAIL : result;
}

// Copies the bytes of one file to another, a block at a time: the kernel
// copies directly where the file systems allow it, else through a buffer.
class BlockCopier {
public:
    BlockCopier(int in, int out) : m_in(in), m_out(out) {}

    // Moves the next block; the bytes moved (0 at the end), or -1 with errno.
    ssize_t Next()
    {
        if (m_direct) {
            ssize_t moved;
            do {
                moved = ::copy_file_range(m_in, nullptr, m_out, nullptr, kCopyBlock, 0);
            } while (moved < 0 && errno == EINTR);
            if (moved > 0)
                return moved;
            if (moved < 0 && !CanFallBack(errno))
                return -1;
            // An end reported by the direct copy is checked by a plain read:
            // some file systems answer 0 for files they cannot copy.
            m_direct = false;
        }
        if (!m_buffer) {
            m_buffer.reset(new (std::nothrow) char[kCopyBlock]);
            if (!m_buffer) {
                errno = ENOMEM;
                return -1;
            }
        }
        ssize_t got;
        do {
            got = ::read(m_in, m_buffer.get(), kCopyBlock);
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            return got;
        return WriteAll(m_out, {m_buffer.get(), static_cast<std::size_t>(got)}) ? got : -1;
    }

private:
    static bool CanFallBack(int error)
    {
        return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
               error == EPERM || error == ETXTBSY;
    }

    int m_in;
    int m_out;
    bool m_direct = true;
    std::unique_ptr<char[]> m_buffer;
};

// The system's rename and unlink of a move's source, which a test may
// refuse (xpSetMoveStepHook); false with errno set when they fail.
bool RenameSource(const std::string& source, const std::string& target)
{
    if (const int refused = xpMoveStep(XpMoveStep::kRename, source)) {
        errno = refused;
        return false;
    }
    return ::rename(source.c_str(), target.c_str()) == 0;
}

bool RemoveSource(const std::string& source)
{
    if (const int refused = xpMoveStep(XpMoveStep::kRemoveSource, source)) {
        errno = refused;
        return false;
    }
    return ::unlink(source.c_str()) == 0;
}

// The end of a move whose source cannot be removed: the file stays where
// it was, nothing at the destination has changed, and the move fails with
// 0x810F and the system's reason.
XpResult SourceKept(int error)
{
    XpFsInternal::NoteSystemError(error);
    return XP_E_FILE_DELETE_FAILED;
}

XpResult CopyData(const std::string& source, const std::string& destination, XpFileOperationProgress* progress,
                  bool move);

// A move's copy that could not take the destination's name once its source
// was gone: the file goes back to the source's place (copied again from the
// temporary), or, when even that fails, stays beside the destination under
// a numbered name of its own ("name.1"), where no sweep of temporaries
// takes it. Either way the temporary's name is free again.
void PutBack(int out, const std::string& temporary, const std::string& source, const std::string& destination)
{
    if (CopyData(temporary, source, nullptr, false) == XP_OK) {
        XpFsInternal::RemoveWritingTemporary(out, temporary);
        return;
    }
    const std::size_t slash = destination.rfind('/');
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    XpString kept;
    if (XpFileOperation::CreateNumberedFile(XpString::FromUtf8(XpFsInternal::NativeFolderOf(destination)),
                                            XpString::FromUtf8(name + "."), 1, XpString(), kept) == XP_OK)
        ::rename(temporary.c_str(), OsPath(kept).c_str());
}

// Copies a regular file to destination, reporting to progress as described
// for CopyFile. The copy takes the source's permission bits and time stamps.
// The bytes go into a temporary beside the destination, which takes the
// destination's name only once it is whole: a copy that fails or is
// cancelled leaves an existing destination as it was and nothing else
// behind. A link at the destination is replaced, never written through; a
// folder, pipe or device of that name and a read-only file are left alone.
// With move the source is removed before the copy takes the destination's
// name: a source that stays (an immutable file, a medium that refuses the
// change) fails the move with the destination as it was.
XpResult CopyData(const std::string& source, const std::string& destination, XpFileOperationProgress* progress,
                  bool move)
{
    const int in = OpenNoInterrupt(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0)
        return TransferError(errno);
    FdGuard inGuard(in);
    struct stat sourceStatus;
    if (::fstat(in, &sourceStatus) != 0)
        return TransferError(errno);
    // Folders, pipes and devices are not files to copy.
    if (!S_ISREG(sourceStatus.st_mode))
        return XP_E_FILE_ACCESS;

    // Copying a file onto itself would replace it by itself at best.
    struct stat existing;
    if (::stat(destination.c_str(), &existing) == 0 && SameEntry(existing, sourceStatus))
        return XP_E_FILE_SHARING;
    if (::lstat(destination.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return TransferError(EISDIR);
        if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
            return XP_E_FILE_ACCESS;
        if (S_ISREG(existing.st_mode) && ::access(destination.c_str(), W_OK) != 0)
            return TransferError(errno);
    } else if (errno != ENOENT) {
        return TransferError(errno);
    }

    int out = -1;
    std::string temporary;
    if (const XpResult made = XpFsInternal::MakeWritingTemporary(XpFsInternal::NativeFolderOf(destination),
                                                                   std::string(), out, temporary))
        return made == XP_E_FILE_PATH_NOT_FOUND ? TransferError(ENOENT) : made;
    FdGuard outGuard(out);

    const auto total = static_cast<int64_t>(sourceStatus.st_size);
    bool cancelled = false;
    const auto report = [&](double percent) {
        progress->percent = percent;
        const bool stop = progress->Report(percent);
        progress->cancel = stop ? 1 : 0;
        return stop;
    };

    XpResult result = XP_OK;
    if (progress)
        cancelled = report(0.0);
    BlockCopier copier(in, out);
    int64_t done = 0;
    while (!cancelled) {
        if (const XpResult step = xpWriteStep()) {
            result = step;
            break;
        }
        const ssize_t moved = copier.Next();
        if (moved < 0) {
            result = TransferError(errno);
            break;
        }
        if (moved == 0)
            break;
        done += moved;
        if (progress && total > 0)
            cancelled = report(std::min(100.0, static_cast<double>(done) / static_cast<double>(total) * 100.0));
    }
    if (cancelled)
        result = XP_E_FILE_CANCELLED;

    if (result == XP_OK) {
        // Attributes the destination's file system cannot hold are passed over.
        ::fchmod(out, sourceStatus.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
        const timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
        ::futimens(out, times);
        // The bytes are on the disk before the name changes (and before a
        // move removes its source).
        if (::fsync(out) != 0 && errno != EINVAL && errno != EROFS)
            result = TransferError(errno);
    }
    if (result == XP_OK && !XpFsInternal::IsStillWritingTemporary(out, temporary))
        result = XP_E_FILE_CREATE_FAILED;
    if (result == XP_OK)
        result = xpWriteStep();
    if (result != XP_OK) {
        XpFsInternal::RemoveWritingTemporary(out, temporary);
        return result;
    }
    if (move && !RemoveSource(source)) {
        const int error = errno;
        XpFsInternal::RemoveWritingTemporary(out, temporary);
        return SourceKept(error);
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        if (move)
            PutBack(out, temporary, source, destination);
        else
            XpFsInternal::RemoveWritingTemporary(out, temporary);
        return TransferError(error);
    }
    // Closing releases the temporary's lock; the name is the destination's now.
    if (const int error = outGuard.Close(); error != 0)
        return TransferError(error);
    if (progress && total == 0) {
        progress->percent = 100.0;
        progress->Report(100.0);
    }
    return XP_OK;
}

// Whether the entry at path can be removed from its folder: the folder
// takes changes, and a sticky folder's entry is the user's own (or the
// folder is). False with errno set otherwise.
bool CanRemoveEntry(const std::string& path)
{
    const std::string folder = XpFsInternal::NativeFolderOf(path);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return false;
    struct stat parent;
    struct stat entry;
    if (::stat(folder.c_str(), &parent) != 0 || ::lstat(path.c_str(), &entry) != 0)
        return false;
    const uid_t user = ::geteuid();
    if ((parent.st_mode & S_ISVTX) && user != 0 && entry.st_uid != user && parent.st_uid != user) {
        errno = EPERM;
        return false;
    }
    return true;
}

// Copies or moves one file (TransferFile of the callers).
XpResult TransferFile(XpFileOperationProgress* progress, const XpString& source, const XpString& destination, bool move)
{
    if (progress) {
        progress->percent = 0.0;
        progress->sourcePath = source;
        progress->destinationPath = destination;
        progress->cancel = 0;
    }
    XpFsInternal::NoteSystemError(0);
    const std::string from = OsPath(source);
    const std::string to = OsPath(destination);
    if (move) {
        // Within one file system a move is a rename, which replaces the
        // destination at once.
        if (progress)
            progress->Report(0.0);
        if (const XpResult step = xpWriteStep())
            return step;
        if (RenameSource(from, to)) {
            if (progress) {
                progress->percent = 100.0;
                progress->Report(100.0);
            }
            return XP_OK;
        }
        if (errno != EXDEV)
            return TransferError(errno);
        // Across file systems the file is copied, then removed: a source
        // that cannot be removed is found before anything is written.
        if (!CanRemoveEntry(from))
            return SourceKept(errno);
    }
    return CopyData(from, to, progress, move);
}

// --- Items of the shell forms ---------------------------------------------

std::string JoinOs(const std::string& folder, const char* name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Whether target would lie inside the folder source (a folder copied into
// itself never ends).
bool LiesInside(const std::string& target, const std::string& source)
{
    std::unique_ptr<char, decltype(&std::free)> realSource(::realpath(source.c_str(), nullptr), &std::free);
    if (!realSource)
        return false;
    std::string t = target;
    while (t.size() > 1 && t.back() == '/')
        t.pop_back();
    const std::size_t slash = t.rfind('/');
    const std::string parent = XpFsInternal::NativeFolderOf(t);
    std::unique_ptr<char, decltype(&std::free)> realParent(::realpath(parent.c_str(), nullptr), &std::free);
    if (!realParent)
        return false;
    const std::string s = realSource.get();
    std::string full = realParent.get();
    if (slash != std::string::npos)
        full = JoinOs(full, t.c_str() + slash + 1);
    else
        full = JoinOs(full, t.c_str());
    return full == s || full.starts_with(s == "/" ? s : s + "/");
}

XpResult TransferItem(const std::string& source, const std::string& target, bool move, bool replace);

// Makes a link to text at target, as a file is copied: under a hidden name
// beside the target first, which takes the target's name (replacing what
// was there) once the link is made and, with move, the source is gone.
XpResult PlaceLink(const std::string& text, const std::string& source, const std::string& target, bool move)
{
    const std::string folder = XpFsInternal::NativeFolderOf(target);
    std::string made;
    for (int32_t n = 0; made.empty(); ++n) {
        if (n == 1000)
            return XP_E_FILE_CREATE_FAILED;
        const std::string candidate = JoinOs(folder, (".vize-link-" + std::to_string(n)).c_str());
        if (::symlink(text.c_str(), candidate.c_str()) == 0)
            made = candidate;
        else if (errno != EEXIST)
            return TransferError(errno);
    }
    if (move && !RemoveSource(source)) {
        const int error = errno;
        ::unlink(made.c_str());
        return SourceKept(error);
    }
    if (::rename(made.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (!move || ::symlink(text.c_str(), source.c_str()) == 0)
            ::unlink(made.c_str());
        return TransferError(error);
    }
    return XP_OK;
}

// Copies the contents of the folder source into the existing folder target.
XpResult CopyFolderContents(const std::string& source, const std::string& target, bool replace)
{
    DIR* dir = ::opendir(source.c_str());
    if (!dir)
        return TransferError(errno);
    XpResult first = XP_OK;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const XpResult result = TransferItem(JoinOs(source, name), JoinOs(target, name), false, replace);
        if (first == XP_OK)
            first = result;
    }
    ::closedir(dir);
    return first;
}

// Moves or copies one file, link or folder (with everything inside it) to
// target. Links are moved or copied as links. An existing target is replaced
// (a folder is merged into) only with replace.
XpResult TransferItem(const std::string& source, const std::string& target, bool move, bool replace)
{
    struct stat from;
    if (::lstat(source.c_str(), &from) != 0)
        return TransferError(errno);
    struct stat to;
    const bool exists = ::lstat(target.c_str(), &to) == 0;
    if (exists && SameEntry(from, to))
        return XP_E_FILE_SHARING;
    if (exists && !replace)
        return XP_E_FILE_EXISTS;

    if (S_ISDIR(from.st_mode)) {
        if (exists && !S_ISDIR(to.st_mode))
            return XP_E_FILE_EXISTS;
        if (LiesInside(target, source))
            return XP_E_FILE_ARG;
        if (move && !exists) {
            if (::rename(source.c_str(), target.c_str()) == 0)
                return XP_OK;
            if (errno != EXDEV)
                return TransferError(errno);
        }
        if (!exists && ::mkdir(target.c_str(), 0700) != 0)
            return TransferError(errno);
        XpResult result = CopyFolderContents(source, target, replace);
        if (!exists)
            ::chmod(target.c_str(), from.st_mode & 07777);
        if (result == XP_OK && move)
            result = XpFileOperation::DeleteFolderTree(XpString::FromUtf8(source), true, nullptr);
        return result;
    }

    if (exists && S_ISDIR(to.st_mode))
        return XP_E_FILE_EXISTS;
    if (move) {
        if (RenameSource(source, target))
            return XP_OK;
        if (errno != EXDEV)
            return TransferError(errno);
        if (!CanRemoveEntry(source))
            return SourceKept(errno);
    }
    if (S_ISREG(from.st_mode))
        return CopyData(source, target, nullptr, move);
    if (!S_ISLNK(from.st_mode))
        return XP_E_FILE_NOT_SUPPORTED; // pipes, sockets and devices are not copied
    std::string link(static_cast<std::size_t>(from.st_size > 0 ? from.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(source.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size())
        return TransferError(length < 0 ? errno : ENAMETOOLONG);
    link.resize(static_cast<std::size_t>(length));
    return PlaceLink(link, source, target, move);
}

XpResult ShellOperation(const XpPathList& paths, const XpString& folder, bool move)
{
    if (paths.empty())
        return XP_E_OUT_OF_MEMORY;
    bool failed = false;
    for (const XpString& path : paths) {
        const XpString target = XpFileOperation::JoinPath(folder, XpFileOperation::GetFileName(path));
        if (TransferItem(OsPath(path), OsPath(target), move, false) != XP_OK)
            failed = true;
    }
    if (!failed)
        return XP_OK;
    return move ? XP_E_FILE_MOVE_FAILED : XP_E_FILE_COPY_FAILED;
}

} // namespace

XpResult xpRenameFile(const XpString& newName, const XpString& existingName)
{
    if (::rename(OsPath(existingName).c_str(), OsPath(newName).c_str()) == 0)
        return XP_OK;
    return XpFsInternal::ResultFromSystemError(errno);
}

// --- Single files ------------------------------------------------------------

XpResult XpFileOperation::CopyFile(const XpString& source, const XpString& destination,
                                   XpFileOperationProgress* progress)
{
    return TransferFile(progress, source, destination, false);
}

XpResult XpFileOperation::MoveFile(const XpString& source, const XpString& destination,
                                   XpFileOperationProgress* progress)
{
    return TransferFile(progress, source, destination, true);
}

XpResult XpFileOperation::CopyFileAs(const XpString& source, const XpString& destination, bool /*useShell*/,
                                     XpFileOperationProgress* progress)
{
    return CopyFile(source, destination, progress);
}

XpResult XpFileOperation::MoveFileAs(const XpString& source, const XpString& destination, bool /*useShell*/,
                                     XpFileOperationProgress* progress)
{
    return MoveFile(source, destination, progress);
}

XpResult XpFileOperation::CopyFiles(const XpPathList& paths, const XpString& folder, bool useShell,
                                    XpFileOperationProgress* progress)
{
    if (useShell)
        return ShellCopyFiles(paths, folder);
    for (const XpString& path : paths) {
        const XpResult result = CopyFileAs(path, JoinPath(folder, GetFileName(path)), false, progress);
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

XpResult XpFileOperation::MoveFiles(const XpPathList& paths, const XpString& folder, bool useShell,
                                    XpFileOperationProgress* progress)
{
    if (useShell)
        return ShellMoveFiles(paths, folder);
    for (const XpString& path : paths) {
        const XpResult result = MoveFileAs(path, JoinPath(folder, GetFileName(path)), false, progress);
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

XpResult XpFileOperation::CopyFileSafely(const XpString& source, const XpString& destination, bool useShell,
                                         XpFileOperationProgress* progress)
{
    const XpString temporary = CreateUniqueFile(GetFolder(destination), XpString(), 8, XpString(), u".tmp");
    if (temporary.IsEmpty())
        return XP_E_FILE_FAIL;
    // An empty placeholder reserves the destination's name meanwhile.
    const XpResult placeholder = CreateNewFile(destination);
    if (placeholder != XP_OK && placeholder != XP_E_FILE_EXISTS) {
        DeletePermanently(temporary);
        return placeholder;
    }
    XpResult result = CopyFileAs(source, temporary, useShell, progress);
    if (result == XP_OK)
        result = MoveFile(temporary, destination, nullptr); // one folder: a rename
    if (result != XP_OK && placeholder == XP_OK)
        DeletePermanently(destination);
    if (result != XP_OK)
        DeletePermanently(temporary);
    return result;
}

XpResult XpFileOperation::DeleteFile(const XpString& path, bool toRecycleBin)
{
    return toRecycleBin ? DeleteToRecycleBin(path) : DeletePermanently(path);
}

XpResult XpFileOperation::DeletePermanently(const XpString& path)
{
    XpFsInternal::NoteSystemError(0);
    // Removing an entry needs write access to its folder, not to the file:
    // a read-only file goes like any other.
    if (::unlink(OsPath(path).c_str()) == 0)
        return XP_OK;
    const XpResult result = XpFsInternal::ResultFromSystemError(errno);
    return (result == XP_E_FAIL || result == XP_E_FILE_FAIL) ? XP_E_FILE_DELETE_FAILED : result;
}

XpResult XpFileOperation::DeleteToRecycleBin(const XpString& path)
{
    XpFsInternal::NoteSystemError(0);
    if (path.IsEmpty())
        return XP_E_FILE_DELETE_FAILED;
    return XpTrash::MoveToTrash(OsPath(path)) == XP_OK ? XP_OK : XP_E_FILE_DELETE_FAILED;
}

int XpFileOperation::SystemErrorOf(XpResult code)
{
    const int error = XpFsInternal::NotedSystemError();
    if (code == XP_OK || error == 0)
        return 0;
    const XpResult named = XpFsInternal::ResultFromSystemError(error);
    switch (code) {
    // The codes of a failure without a closer code take any reason.
    case XP_E_FAIL:
    case XP_E_FILE_FAIL:
    case XP_E_FILE_OPEN_FAILED:
    case XP_E_FILE_CREATE_FAILED:
    case XP_E_FILE_DELETE_FAILED:
    case XP_E_FILE_COPY_FAILED:
    case XP_E_FILE_MOVE_FAILED:
        return error;
    // A device that is not ready reads as a missing file in a transfer; a
    // file beyond the largest size is a full disk to a writer.
    case XP_E_FILE_NOT_FOUND:
        return named == code || named == XP_E_FILE_DEVICE_NOT_READY ? error : 0;
    case XP_E_FILE_DISK_FULL:
        return named == code || error == EFBIG ? error : 0;
    case XP_E_FILE_ARG:
        return error == EINVAL ? error : 0;
    default:
        return named == code ? error : 0;
    }
}

XpResult XpFileOperation::ShellCopyFiles(const XpPathList& paths, const XpString& folder)
{
    return ShellOperation(paths, folder, false);
}

XpResult XpFileOperation::ShellMoveFiles(const XpPathList& paths, const XpString& folder)
{
    return ShellOperation(paths, folder, true);
}

XpResult XpFileOperation::ShellTransferFiles(const XpPathList& sources, const XpPathList& destinations, bool move)
{
    if (sources.empty())
        return XP_E_OUT_OF_MEMORY;
    if (sources.size() != destinations.size())
        return XP_E_FILE_ARG;
    bool failed = false;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (TransferItem(OsPath(sources[i]), OsPath(destinations[i]), move, true) != XP_OK)
            failed = true;
    }
    if (!failed)
        return XP_OK;
    return move ? XP_E_FILE_MOVE_FAILED : XP_E_FILE_COPY_FAILED;
}

int64_t XpFileOperation::GetFileSize(const XpString& path)
{
    if (path.IsEmpty())
        return XP_SIZE_UNKNOWN;
    return XpFile(path).GetSize();
}

int64_t XpFileOperation::GetTotalSize(const XpPathList& paths)
{
    int64_t total = 0;
    for (const XpString& path : paths)
        total += GetFileSize(path);
    return total;
}

XpResult setAsideUnreadableFile(const XpString& path, XpString& keptAs)
{
    const XpString folder = XpFileOperation::GetFolder(path);
    const XpString first = path + u".unreadable";
    // The new name is made exclusively first, so that the rename replaces
    // only the empty file made here.
    XpString target;
    XpResult made = XpFileOperation::CreateNewFile(first);
    if (made == XP_OK) {
        target = first;
    } else if (made == XP_E_FILE_EXISTS) {
        made = XpFileOperation::CreateNumberedFile(folder, XpFileOperation::GetFileName(first) + u".", 1, XpString(),
                                                   target);
    }
    if (made != XP_OK)
        return made;
    const XpResult renamed = xpRenameFile(target, path);
    if (renamed != XP_OK) {
        XpFileOperation::DeleteFile(target, false);
        return renamed;
    }
    keptAs = target;
    return XP_OK;
}
