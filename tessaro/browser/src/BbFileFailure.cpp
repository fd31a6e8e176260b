#include "tessaro_browser/BbFileFailure.h"

#include <cerrno>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "framework/BfApplication.h"
#include "tessaro_browser/BbDatabaseAccessorFileSystem.h"

namespace tessaro_browser {

namespace {

// A file or folder that is not there: the file itself gone, the folder it
// was to go into gone (or a file in its place), or a folder that exists but
// takes no new entries.
XpString missingReason(const BbFileFailure& failure, const XpString& folder)
{
    if (!failure.path.IsEmpty() && !XpFileOperation::Exists(failure.path))
        return bfGetString(u"Errors/File/5");
    if (folder.IsEmpty())
        return bfGetString(u"Errors/File/5");
    if (!XpFileOperation::FolderExists(folder))
        return bfGetString(u"Errors/File/6");
    return bfGetString(u"Errors/File/NoNewFiles");
}

// The reason the system gave; empty for one without words of its own here.
XpString systemReason(const BbFileFailure& failure, const XpString& folder)
{
    switch (failure.systemError) {
    case EACCES:
    case EPERM:
        return bfGetString(u"Errors/File/Permission");
    case EROFS:
        return bfGetString(u"Errors/File/ReadOnlyDisk");
    case ENOSPC:
        return bfGetString(u"Errors/File/9");
    case EDQUOT:
        return bfGetString(u"Errors/File/Quota");
    case EFBIG:
        return bfGetString(u"Errors/File/TooLarge");
    case ENOENT:
        return missingReason(failure, folder);
    case ENOTDIR:
        return bfGetString(u"Errors/File/6");
    case ENAMETOOLONG:
        return bfGetString(u"Errors/File/NameTooLong");
    case EINVAL:
        return bfGetString(u"Errors/File/NameNotAllowed");
    case EIO:
        return bfGetString(u"Errors/File/DeviceError");
    case EBUSY:
    case ETXTBSY:
        return bfGetString(u"Errors/File/InUse");
    case EEXIST:
        return bfGetString(u"Errors/File/10");
    default:
        return XpString();
    }
}

// The reason the code gives when the system gave none.
XpString codeReason(const BbFileFailure& failure, const XpString& folder)
{
    switch (failure.code) {
    case XP_E_FILE_ACCESS:
    case kBbWriteAccessDenied:
        return bfGetString(u"Errors/File/Permission");
    case kBbReadOnlyFile:
        return bfGetString(u"Errors/File/ReadOnlyFile");
    case kBbOrientationFailed:
        return bfGetString(u"Errors/File/NotWritten");
    case XP_E_FILE_NOT_FOUND:
        return missingReason(failure, folder);
    case XP_E_FILE_PATH_NOT_FOUND:
        return bfGetString(u"Errors/File/6");
    case XP_E_FILE_SHARING:
        return bfGetString(u"Errors/File/SameFile");
    default:
        return bfGetErrorString(failure.code);
    }
}

XpString nameOf(const BbFileFailure& failure)
{
    return xpGetDisplayText(XpFileOperation::GetLastComponent(failure.path));
}

// "a: b", also without a strings table.
XpString line(const XpString& name, const XpString& reason)
{
    XpString text = bfFormatString(u"Errors/FileBrowser/Line", name, reason);
    return text.IsEmpty() ? name + u": " + reason : text;
}

} // namespace

XpString bbFailureReason(const BbFileFailure& failure, const XpString& folder)
{
    XpString reason = systemReason(failure, folder);
    if (reason.IsEmpty())
        reason = codeReason(failure, folder);
    return reason;
}

XpString bbFailureList(const XpString& heading, const BbFileFailures& failures, const XpString& folder,
                       bool withReasons)
{
    XpString text = heading;
    for (size_t i = 0; i < failures.size() && i < kBbListedFailures; ++i) {
        if (!text.IsEmpty())
            text += u"\n";
        const XpString name = nameOf(failures[i]);
        text += withReasons ? line(name, bbFailureReason(failures[i], folder)) : name;
    }
    if (failures.size() > kBbListedFailures) {
        const auto more = static_cast<int32_t>(failures.size() - kBbListedFailures);
        XpString rest = bfFormatString(u"Errors/FileBrowser/More", more);
        if (rest.IsEmpty())
            rest.Format(u"+%d", more);
        text += u"\n";
        text += rest;
    }
    return text;
}

XpString bbFailureMessageKey(BbFileOperation operation, size_t count)
{
    const bool one = count == 1;
    switch (operation) {
    case BbFileOperation::Copy:
        return one ? u"Errors/FileBrowser/Copy" : u"Errors/FileBrowser/CopyMany";
    case BbFileOperation::Move:
        return one ? u"Errors/FileBrowser/Move" : u"Errors/FileBrowser/MoveMany";
    case BbFileOperation::Delete:
        break;
    }
    return one ? u"Errors/FileBrowser/Delete" : u"Errors/FileBrowser/DeleteMany";
}

XpString bbFailureMessage(BbFileOperation operation, const BbFileFailures& failures, const XpString& destination)
{
    if (failures.empty())
        return XpString();
    const XpString key = bbFailureMessageKey(operation, failures.size());
    const XpString shownFolder = xpGetDisplayPath(destination);
    const bool toFolder = operation != BbFileOperation::Delete;
    if (failures.size() == 1) {
        const XpString name = nameOf(failures[0]);
        const XpString reason = bbFailureReason(failures[0], destination);
        const XpString text = toFolder ? bfFormatString(key, name, shownFolder, reason) : bfFormatString(key, name, reason);
        return text.IsEmpty() ? line(name, reason) : text;
    }
    const auto count = static_cast<int32_t>(failures.size());
    const XpString heading = toFolder ? bfFormatString(key, count, shownFolder) : bfFormatString(key, count);
    return bbFailureList(heading, failures, destination, true);
}

} // namespace tessaro_browser
