// XpFileOperation: deleting lists and folder trees, joining files, copying
// streams into files, write probes and starting programs.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "XpFsInternal.h"
#include "XpProcessInternal.h"
#include "base/XpAbstractFile.h"
#include "base/XpDateTime.h"
#include "base/XpDir.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpProcess.h"
#include "base/XpProgramStart.h"

using XpFsInternal::OsPath;

namespace {

// The block of joins and stream copies.
constexpr uint64_t kBlock = 0x40000;

// Program and arguments together must stay below this many characters.
constexpr int32_t kMaxCommandLength = 500;

// The answer of progress->Report is dropped here. ConcatenateFiles and CopyStreamToFile call it
// directly because they take a true answer as the wish to cancel.
void Report(XpFileOperationProgress* progress, double percent)
{
    if (progress) {
        progress->percent = percent;
        progress->Report(percent);
    }
}

// The percentage done: 50 of 200 bytes gives 25. A total of zero or less gives 100, which avoids a
// division by zero, and the cap holds when a source delivers more than its size promised.
double Share(uint64_t done, int64_t total)
{
    if (total <= 0)
        return 100.0;
    return std::min(100.0, static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

} // namespace

// --- Deleting ----------------------------------------------------------------

XpResult XpFileOperation::DeleteItem(const XpString& path, bool toRecycleBin, bool useShell,
                                     XpFileOperationProgress* progress)
{
    // The shell route runs through DeleteItems into DeleteFiles and reports no progress.
    if (useShell)
        return DeleteItems(XpPathList{path}, toRecycleBin, true, nullptr);
    if (progress)
        progress->sourcePath = path;
    Report(progress, 0.0);
    const XpResult result = DeleteFile(path, toRecycleBin);
    Report(progress, 100.0);
    if (progress)
        ++progress->itemsDone;
    return result;
}

XpResult XpFileOperation::DeleteItems(const XpPathList& paths, bool toRecycleBin, bool useShell,
                                      XpFileOperationProgress* progress)
{
    if (useShell)
        return DeleteFiles(paths, toRecycleBin);
    if (progress)
        progress->itemsTotal = static_cast<int64_t>(paths.size());
    for (const XpString& path : paths) {
        if (progress)
            progress->sourcePath = path;
        Report(progress, 0.0);
        const XpResult result = DeleteFile(path, toRecycleBin);
        Report(progress, 100.0);
        // The first failure ends the list. With three paths of which the second fails, the first
        // stays deleted, itemsDone has grown by one and the third is not tried.
        if (result != XP_OK)
            return result;
        if (progress)
            ++progress->itemsDone;
    }
    return XP_OK;
}

XpResult XpFileOperation::DeleteFiles(const XpPathList& paths, bool toRecycleBin)
{
    for (const XpString& path : paths) {
        // useShell must be false in this call: true would lead through DeleteItems back into this
        // method without end.
        const XpResult result = toRecycleBin ? DeleteToRecycleBin(path) : DeleteItem(path, false, false, nullptr);
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

// Removes a folder, with recursive set also its contents, depth first so that each folder is
// handled after its entries. The first failure is returned at once, and what was deleted until
// then stays deleted. Without recursive the work is left to RemoveFolder alone.
XpResult XpFileOperation::DeleteFolderTree(const XpString& folder, bool recursive, XpFileOperationProgress* progress)
{
    if (!recursive) {
        if (!progress)
            return RemoveFolder(folder);
        progress->sourcePath = folder;
        progress->itemsTotal = 1;
        progress->itemsDone = 0;
        progress->Report(0.0);
        const XpResult result = RemoveFolder(folder);
        if (result != XP_OK)
            return result;
        progress->itemsDone = 1;
        progress->Report(0.0);
        return XP_OK;
    }

    // A link in the place of the folder is removed itself; what it points to
    // is not touched.
    struct stat status;
    // lstat looks at the link itself, where stat would follow it. If it fails, status is not read
    // and the enumeration below reports the problem.
    if (::lstat(OsPath(folder).c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        const XpResult result = DeletePermanently(folder);
        if (result == XP_OK && progress)
            ++progress->itemsDone;
        return result;
    }

    XpDir dir(folder);
    // A total of 0 marks the outermost call, so a caller must pass it in that way to have the
    // entries counted. Nested calls find the total set and let itemsDone run on. The extra one is
    // for the folder itself: 6 entries give a total of 7.
    if (progress && progress->itemsTotal == 0) {
        progress->itemsTotal = dir.CountEntries(true) + 1;
        progress->itemsDone = 0;
    }
    XpResult result = dir.FindFirst(XP_DIR_ALL, XpString());
    if (result != XP_OK)
        return result;
    // The enumeration hands out links as files, so the walk never leaves
    // the tree.
    while (result == XP_OK) {
        const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext();
        if (!entry)
            break;
        const XpString path = entry->GetPath();
        if (entry->IsDirectory()) {
            // The nested call counts the subfolder in itemsDone itself, so nothing is added here.
            // A failure ends the loop through its condition.
            result = DeleteFolderTree(path, true, progress);
            continue;
        }
        if (progress) {
            progress->sourcePath = path;
            progress->Report(0.0);
        }
        result = DeletePermanently(path);
        if (result == XP_OK && progress)
            ++progress->itemsDone;
    }
    // Reached after a failed deletion too, so the enumeration is closed on both ways out and
    // before the folder itself is removed.
    dir.FindClose();
    if (result != XP_OK)
        return result;

    if (progress) {
        progress->sourcePath = folder;
        progress->Report(0.0);
    }
    result = RemoveFolder(folder);
    if (result == XP_OK && progress)
        ++progress->itemsDone;
    return result;
}

// --- Joining and stream copies -------------------------------------------

XpResult XpFileOperation::ConcatenateFiles(const XpPathList& paths, const XpString& destination,
                                           XpFileOperationProgress* progress)
{
    // Joins the files in list order. Opening the destination empties it before a source is read,
    // and after a failure or a cancel it keeps what was joined so far; nothing here removes it.
    XpFile out;
    XpResult result = out.OpenPath(destination, XP_FILE_WRITE, XP_SHARE_READ);
    if (result != XP_OK)
        return result;
    // The nothrow form gives null when memory is short, so the caller gets a result code instead
    // of an exception.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock]);
    if (!buffer) {
        out.Close();
        return XP_E_OUT_OF_MEMORY;
    }
    const int64_t total = GetTotalSize(paths);
    uint64_t written = 0;
    if (progress) {
        progress->destinationPath = destination;
        progress->itemsTotal = static_cast<int64_t>(paths.size());
    }

    for (std::size_t i = 0; i < paths.size() && result == XP_OK; ++i) {
        XpFile in;
        result = in.OpenPath(paths[i], XP_FILE_READ, XP_SHARE_READ);
        if (result != XP_OK)
            break;
        const int64_t size = in.GetSize();
        if (progress) {
            progress->sourcePath = paths[i];
            progress->itemsDone = static_cast<int64_t>(i);
        }
        // The size taken at the start is the limit: bytes added to the source while it is being
        // copied are left out. An unknown or zero size copies nothing from this source.
        uint64_t remaining = size > 0 ? static_cast<uint64_t>(size) : 0;
        while (remaining > 0 && result == XP_OK) {
            uint64_t got = 0;
            const XpResult read = in.Read(buffer.get(), std::min(remaining, kBlock), &got);
            // XP_E_FILE_EOF is let through because a short read can still have delivered bytes.
            // They are written first, and the loop ends on that code further down.
            if (read != XP_OK && read != XP_E_FILE_EOF) {
                result = read;
                break;
            }
            // A file that has become shorter since its size was taken ends
            // here.
            if (got == 0)
                break;
            result = out.Write(buffer.get(), got, nullptr);
            if (result != XP_OK)
                break;
            remaining -= got;
            if (progress) {
                written += got;
                progress->percent = Share(written, total);
                // A true answer from Report stops the join; the new result ends both loops, after
                // the current source has been closed.
                if (progress->Report(progress->percent))
                    result = XP_E_FILE_CANCELLED;
            }
            if (read == XP_E_FILE_EOF)
                break;
        }
        in.Close();
    }

    buffer.reset();
    // Some file systems report a failed write only at close, so this result counts as well. An
    // earlier error takes precedence over it.
    const XpResult closed = out.Close();
    return result != XP_OK ? result : closed;
}

XpResult XpFileOperation::CopyStreamToFile(const XpSharedPtr<XpAbstractFile>& stream, const XpString& destination,
                                           XpFileOperationProgress* progress)
{
    if (!stream)
        return XP_E_FILE_ARG;
    XpFile out(destination);
    // A destination that cannot be opened was not touched: it stays.
    XpResult result = out.Open(XP_FILE_WRITE, XP_SHARE_READ);
    if (result != XP_OK)
        return result;

    // Kept apart from result, so that a cancel is not mistaken for a finished copy and later wins
    // over other results.
    bool cancelled = false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlock]);
    if (!buffer) {
        result = XP_E_OUT_OF_MEMORY;
    } else {
        // The size serves only the percentage. How much is copied depends on what Read delivers,
        // so a stream of unknown size is copied too.
        const int64_t size = stream->GetSize();
        if (progress) {
            progress->sourcePath = stream->GetPath();
            progress->destinationPath = destination;
            progress->percent = 0.0;
            progress->cancel = 0;
            cancelled = progress->Report(0.0);
            progress->cancel = cancelled ? 1 : 0;
        }
        uint64_t done = 0;
        while (!cancelled) {
            uint64_t got = 0;
            const XpResult read = stream->Read(buffer.get(), kBlock, &got);
            if (read != XP_OK && read != XP_E_FILE_EOF) {
                result = read;
                break;
            }
            if (got == 0)
                break;
            result = out.Write(buffer.get(), got, nullptr);
            if (result != XP_OK)
                break;
            if (progress) {
                done += got;
                progress->percent = Share(done, size);
                cancelled = progress->Report(progress->percent);
                progress->cancel = cancelled ? 1 : 0;
            }
            // A block that is not full counts as the end. A stream of 600000 bytes comes as
            // 262144, 262144 and 75712 bytes and stops here; one of exactly 524288 needs a third
            // read, which delivers 0.
            if (got < kBlock)
                break;
        }
        buffer.reset();
    }
    const XpResult closed = out.Close();
    if (result == XP_OK && !cancelled)
        result = closed;
    if (cancelled)
        result = XP_E_FILE_CANCELLED;

    // The stream's modification time and read-only attribute. Hidden follows
    // from the name here: a destination named otherwise cannot take it, which
    // is no reason to throw the copy away.
    if (result == XP_OK) {
        XpDateTime created, modified;
        // The copy must be closed by now, since later writes would change the modification time.
        // This new XpFile is not open, so SetTimes applies the stamps at once. A stream that
        // cannot give its times does not fail the copy.
        if (stream->GetTimes(&created, &modified, nullptr) == XP_OK)
            result = XpFile(destination).SetTimes(&created, &modified, nullptr);
    }
    if (result == XP_OK)
        result = SetReadOnly(destination, stream->IsReadOnly());
    if (result == XP_OK) {
        result = SetHidden(destination, stream->IsHidden());
        if (result == XP_E_FILE_NOT_SUPPORTED)
            result = XP_OK;
    }
    // Covers a cancel and failed stamps or attributes as well as failed writes. A file that stood
    // there before is removed too, its contents having gone when Open emptied it.
    if (result != XP_OK)
        DeletePermanently(destination);
    return result;
}

XpResult XpFileOperation::CopyStreamIntoFolder(const XpSharedPtr<XpAbstractFile>& stream, const XpString& folder,
                                               bool makeUnique, XpFileOperationProgress* progress, XpString* usedPath)
{
    if (!stream)
        return XP_E_FILE_ARG;
    const XpString streamPath = stream->GetPath();
    const XpString name = GetFileName(streamPath);
    if (name.IsEmpty())
        return XP_E_FILE_ARG;

    XpString target = JoinPath(folder, name);
    // Creating the empty file claims the name before any data is copied; CopyStreamToFile then
    // opens and fills it.
    XpResult result = CreateNewFile(target);
    if (result == XP_E_FILE_EXISTS) {
        if (!makeUnique)
            return XP_E_FILE_EXISTS;
        // The title is used as plain text: "100% crop" stays as it is.
        const XpString title = GetTitle(streamPath);
        const XpString extension = GetExtension(streamPath);
        // If "photo.jpg" is taken, "photo (2).jpg" is tried, then "photo (3).jpg" and so on. Any
        // result other than XP_E_FILE_EXISTS ends the search. Should n wrap round to 0, the loop
        // stops with that code still in result.
        for (uint32_t n = 2; result == XP_E_FILE_EXISTS && n != 0; ++n) {
            XpString number;
            number.Format(u" (%u)", n);
            target = JoinPath(folder, title + number + extension);
            result = CreateNewFile(target);
        }
    }
    if (result != XP_OK)
        return result;
    result = CopyStreamToFile(stream, target, progress);
    if (result != XP_OK) {
        // CopyStreamToFile leaves the destination alone when it cannot open it, so the empty file
        // claimed above has to be removed here.
        DeletePermanently(target);
        return result;
    }
    // Written only on success; after a failure the caller's string is unchanged.
    if (usedPath)
        *usedPath = target;
    return XP_OK;
}

// --- Probes ------------------------------------------------------------------

bool XpFileOperation::IsWritableFile(const XpString& path)
{
    // The existence check must come first, because opening with XP_FILE_READ_WRITE would create a
    // missing file. That mode also leaves the contents as they are, which XP_FILE_WRITE would not.
    if (!FileExists(path) || IsReadOnly(path))
        return false;
    XpFile file(path);
    if (file.Open(XP_FILE_READ_WRITE, XP_SHARE_READ) != XP_OK)
        return false;
    return file.Close() == XP_OK;
}

bool XpFileOperation::IsFolderWritable(const XpString& folder)
{
    if (!FolderExists(folder))
        return false;
    for (uint32_t n = 0; n != 0xFFFFFFFFu; ++n) {
        XpString name;
        // Gives ".00000000.tmp" for 0 and ".0000001a.tmp" for 26.
        name.Format(u".%08x.tmp", n);
        const XpString probe = JoinPath(folder, name);
        const XpResult result = CreateNewFile(probe);
        if (result == XP_OK) {
            DeletePermanently(probe);
            return true;
        }
        // Only a name already in use is a reason to try the next number; any other failure means
        // the folder takes no new file.
        if (result != XP_E_FILE_EXISTS)
            return false;
        // Someone else's file of that name is left as it is.
        if (IsWritableFile(probe))
            return true;
    }
    return false;
}

// --- Programs ----------------------------------------------------------------

XpResult XpFileOperation::RunProgram(const XpString& program, const XpString& arguments, int32_t* exitCode,
                                     int32_t* processId)
{
    return xpRunProgramIn(program, arguments, XpString(), exitCode, processId);
}

XpResult xpRunProgramIn(const XpString& program, const XpString& arguments, const XpString& workingFolder,
                        int32_t* exitCode, int32_t* processId)
{
    // 499 characters in all still pass, 500 are refused. The working folder is not counted.
    if (program.GetLength() + arguments.GetLength() >= kMaxCommandLength)
        return XP_E_FILE_ARG;
    const std::vector<std::string> words = XpProcessInternal::SplitCommandLine(OsPath(arguments));
    const std::string folder = OsPath(workingFolder);
    pid_t pid = 0;
    if (XpProcessInternal::Spawn(OsPath(program), words, nullptr, &pid, folder.empty() ? nullptr : folder.c_str()) != 0)
        return XP_E_FAIL;

    // Asking for the exit code makes the call wait until the program ends; without it the call
    // returns as soon as the program is started.
    if (exitCode) {
        if (XpProcessInternal::WaitChild(pid, exitCode) != 0)
            return XP_E_FAIL;
        // Collected already: nothing is left for the caller to wait for.
        if (processId)
            *processId = 0;
        return XP_OK;
    }
    // A caller who takes the id also takes on collecting the child, through WaitProgram. Without
    // an id nobody could do so, and the child goes to CollectLater.
    if (processId)
        *processId = static_cast<int32_t>(pid);
    else
        XpProcessInternal::CollectLater(pid);
    return XP_OK;
}

XpResult xpStartProgram(const XpString& program, const std::vector<XpString>& arguments, int32_t* processId)
{
    if (processId)
        *processId = 0;
    if (program.IsEmpty())
        return XP_E_FILE_NOT_FOUND;
    std::vector<std::string> words;
    words.reserve(arguments.size());
    // Each argument stays one word, spaces included, whereas xpRunProgramIn splits a single
    // argument string.
    for (const XpString& argument : arguments)
        words.push_back(OsPath(argument));
    pid_t pid = 0;
    // ENOENT and ENOTDIR both mean that the path leads to no program; other errors are reported as
    // refused access.
    if (const int error = XpProcessInternal::Spawn(OsPath(program), words, nullptr, &pid, nullptr, true); error != 0)
        return error == ENOENT || error == ENOTDIR ? XP_E_FILE_NOT_FOUND : XP_E_FILE_ACCESS;
    if (processId)
        *processId = static_cast<int32_t>(pid);
    // Done even when the caller receives the id, unlike in xpRunProgramIn.
    XpProcessInternal::CollectLater(pid);
    return XP_OK;
}

XpResult xpOpenWithDefaultProgram(const XpString& path)
{
    if (path.IsEmpty())
        return XP_E_FILE_NOT_FOUND;
    // Success means only that xdg-open was started, not that a program for the path was found.
    return xpStartProgram(u"xdg-open", {path}, nullptr);
}

XpResult XpFileOperation::WaitProgram(int32_t processId, int32_t* exitCode)
{
    // Zero is what xpRunProgramIn stores when it has already waited. To the system's wait calls,
    // zero and negative numbers stand for groups of children, not for one process.
    if (processId <= 0)
        return XP_E_INVALID_HANDLE;
    const int error = XpProcessInternal::WaitChild(static_cast<pid_t>(processId), exitCode);
    if (error == 0)
        return XP_OK;
    // ECHILD means that the id belongs to no child of this process, or to one already collected.
    return error == ECHILD ? XP_E_INVALID_HANDLE : XP_E_FAIL;
}
