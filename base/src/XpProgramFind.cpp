/*
 * Looks up the path of a program by its name, in the folder the caller gives and then in the PATH
 * entries from left to right. The first hit ends the search, and an empty result stands for no
 * hit.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "XpFsInternal.h"
#include "base/XpFileOperation.h"
#include "base/XpProgramStart.h"

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat status {};
    // A folder that may be searched passes the X_OK test too, so the regular-file test has to
    // stand beside it.
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

XpString xpFindSuiteProgram(const XpString& name, const XpString& programFolder)
{
    if (name.IsEmpty())
        return XpString();
    if (!programFolder.IsEmpty()) {
        const XpString beside = XpFileOperation::JoinPath(programFolder, name);
        if (XpFileOperation::FileExists(beside))
            return beside;
    }
    const char* searchPath = std::getenv("PATH");
    if (!searchPath)
        return XpString();
    const std::string native = XpFsInternal::OsPath(name);
    const std::string folders = searchPath;
    size_t start = 0;
    // With "/a:/b" the entries start at 0 and 3; the last one ends at size 5, so start becomes 6
    // and the loop stops.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        // An empty entry would mean the current folder: never searched.
        if (!folder.empty()) {
            const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + native;
            if (isExecutableFile(candidate))
                return XpString::FromUtf8(candidate);
        }
        start = end + 1;
    }
    return XpString();
}
