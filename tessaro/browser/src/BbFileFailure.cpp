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

// A reason's text by a number (an errno value or a code); a null key
// stands for a missing file or folder, told apart by looking.
struct Reason {
    int number;
    const char16_t* key;
};

constexpr Reason kSystemReasons[] = {
    {EACCES, u"Errors/File/Permission"},     {EPERM, u"Errors/File/Permission"},
    {EROFS, u"Errors/File/ReadOnlyDisk"},    {ENOSPC, u"Errors/File/9"},
    {EDQUOT, u"Errors/File/Quota"},          {EFBIG, u"Errors/File/TooLarge"},
    {ENOENT, nullptr},                       {ENOTDIR, u"Errors/File/6"},
    {ENAMETOOLONG, u"Errors/File/NameTooLong"}, {EINVAL, u"Errors/File/NameNotAllowed"},
    {EIO, u"Errors/File/DeviceError"},       {EBUSY, u"Errors/File/InUse"},
    {ETXTBSY, u"Errors/File/InUse"},         {EEXIST, u"Errors/File/10"},
};

// Where the system gave no reason.
constexpr Reason kCodeReasons[] = {
    {XP_E_FILE_ACCESS, u"Errors/File/Permission"},   {kBbWriteAccessDenied, u"Errors/File/Permission"},
    {kBbReadOnlyFile, u"Errors/File/ReadOnlyFile"},  {kBbOrientationFailed, u"Errors/File/NotWritten"},
    {XP_E_FILE_NOT_FOUND, nullptr},                  {XP_E_FILE_PATH_NOT_FOUND, u"Errors/File/6"},
    {XP_E_FILE_SHARING, u"Errors/File/SameFile"},
};

// The text of the number's reason; false when the table has none.
template <size_t N>
bool lookUp(const Reason (&table)[N], int number, const BbFileFailure& failure, const XpString& folder,
            XpString& text)
{
    for (const Reason& reason : table)
        if (reason.number == number) {
            text = reason.key ? bfGetString(reason.key) : missingReason(failure, folder);
            return true;
        }
    return false;
}

// A move whose source could not be removed from its folder (its copy was
// taken away again): the system's reason and what became of the file.
XpString movedReason(const BbFileFailure& failure, const XpString& folder)
{
    const XpString reason = bbFailureReason(failure, folder);
    if (failure.code != XP_E_FILE_DELETE_FAILED)
        return reason;
    const XpString text = bfFormatString(u"Errors/FileBrowser/MoveKept", reason);
    return text.IsEmpty() ? reason : text;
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
    XpString text;
    if ((failure.systemError != 0 && lookUp(kSystemReasons, failure.systemError, failure, folder, text)) ||
        lookUp(kCodeReasons, failure.code, failure, folder, text))
        return text;
    return bfGetErrorString(failure.code);
}

namespace {

using ReasonOf = XpString (*)(const BbFileFailure& failure, const XpString& folder);

XpString listOf(const XpString& heading, const BbFileFailures& failures, const XpString& folder, ReasonOf reason)
{
    XpString text = heading;
    for (size_t i = 0; i < failures.size() && i < kBbListedFailures; ++i) {
        if (!text.IsEmpty())
            text += u"\n";
        const XpString name = nameOf(failures[i]);
        text += reason ? line(name, reason(failures[i], folder)) : name;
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

} // namespace

XpString bbFailureList(const XpString& heading, const BbFileFailures& failures, const XpString& folder,
                       bool withReasons)
{
    return listOf(heading, failures, folder, withReasons ? &bbFailureReason : nullptr);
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
    const ReasonOf reasonOf = operation == BbFileOperation::Move ? &movedReason : &bbFailureReason;
    if (failures.size() == 1) {
        const XpString name = nameOf(failures[0]);
        const XpString reason = reasonOf(failures[0], destination);
        const XpString text = toFolder ? bfFormatString(key, name, shownFolder, reason) : bfFormatString(key, name, reason);
        return text.IsEmpty() ? line(name, reason) : text;
    }
    const auto count = static_cast<int32_t>(failures.size());
    const XpString heading = toFolder ? bfFormatString(key, count, shownFolder) : bfFormatString(key, count);
    return listOf(heading, failures, destination, reasonOf);
}

} // namespace tessaro_browser
