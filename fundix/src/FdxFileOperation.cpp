/*
 * Joins files into a destination by way of a temporary file in the destination's folder, and runs
 * a program with the folder that holds it. The destination may be one of the sources, as it is
 * replaced only after the join is finished.
 */
#include "fundix/FdxFileOperation.h"

#include <sys/stat.h>

#include "base/XpProcess.h"

XpResult fdxConcatenateFilesSafely(const XpPathList& sources, const XpString& destination,
                                   XpFileOperationProgress* progress)
{
    const XpString temporary =
        XpFileOperation::CreateUniqueFile(XpFileOperation::GetFolder(destination), XpString(), 8, XpString(), u".tmp");
    if (temporary.IsEmpty())
        return XP_E_FILE_FAIL;
    XpResult result = XpFileOperation::ConcatenateFiles(sources, temporary, progress);
    // The joined file takes the place of the old one with its permissions
    // (a program keeps its run bit).
    struct stat old {};
    // 0100755 & 07777 leaves 0755, the mode without the file type. With no old file the temporary
    // keeps its own mode.
    if (result == XP_OK && ::stat(destination.ToUtf8().c_str(), &old) == 0 &&
        ::chmod(temporary.ToUtf8().c_str(), old.st_mode & 07777) != 0)
        result = XP_E_FILE_ACCESS;
    if (result == XP_OK)
        result = XpFileOperation::MoveFile(temporary, destination, nullptr);
    if (result != XP_OK)
        XpFileOperation::DeletePermanently(temporary);
    return result;
}

XpResult fdxRunProgram(const XpString& program, const XpString& arguments, int32_t* exitCode, int32_t* processId)
{
    return xpRunProgramIn(program, arguments, XpFileOperation::GetFolder(program), exitCode, processId);
}
