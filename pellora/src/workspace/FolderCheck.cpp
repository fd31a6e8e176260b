/*
 * Counts the picture files in a list of files and folders ahead of an import, and asks the user
 * about subfolders and about reaching the import limit. Folders are walked recursively, and the
 * count, the answers and the visited folders are members shared by all levels of the walk, so each
 * question comes up at most once. A cancel travels up through the m_cancelled flag, not through
 * the result, which stays XP_OK.
 */
#include "pellora/workspace/FolderCheck.h"

#include "base/XpDir.h"
#include "base/XpFileOperation.h"
#include "browser/XfApplication.h"
#include "pellora/common/PlMessageBoxHost.h"

namespace pellora {

namespace {

constexpr const char16_t* kCountedExtensions[] = {u".jpg", u".qmt", u".qm2", u".vzk",
                                                  u".tiff", u".jpeg", u".jpe", u".tif"};

} // namespace

bool FolderCheck::isCountedName(const XpString& path)
{
    const XpString extension = XpFileOperation::GetExtension(path);
    if (extension.IsEmpty())
        return false;
    for (const char16_t* counted : kCountedExtensions)
        if (extension.CompareNoCase(counted) == 0)
            return true;
    return false;
}

XpResult FolderCheck::checkPaths(const std::vector<XpString>& paths)
{
    for (const XpString& path : paths) {
        XpResult result = XP_OK;
        if (XpFileOperation::FolderExists(path))
            result = scanFolder(path);
        else if (XpFileOperation::FileExists(path))
            result = countFile(path);
        else
            result = XP_E_FILE_NOT_FOUND;
        if (result != XP_OK)
            return result;
        // Once the user abandoned the import, nothing more is asked.
        if (m_cancelled)
            break;
    }
    return XP_OK;
}

XpResult FolderCheck::countFile(const XpString& path)
{
    // After the limit question nothing more is counted, which also keeps the question from coming
    // up again.
    if (m_limitReached)
        return XP_OK;
    if (isCountedName(path))
        ++m_count;
    if (m_count >= kPlImportLimit) {
        m_limitReached = true;
        // An answer of 8 abandons the import; with another answer m_limitReached alone is set.
        m_cancelled = showPlMessageBox(kPlBoxTypeImportLimit,
                                       browser::getBrowserString(u"Warnings/Contents/Import1000Over")) == 8;
    }
    return XP_OK;
}

XpResult FolderCheck::scanFolder(const XpString& folder)
{
    // A folder reached a second way (a link or mount inside the tree, a
    // folder given twice) is walked once.
    FolderIdentity identity;
    if (XpFileOperation::GetIdentity(folder, &identity.first, &identity.second) &&
        !m_visited.insert(identity).second)
        return XP_OK;

    XpDir dir(folder);
    XpResult result = dir.FindFirst(XP_DIR_ALL, XpString());
    if (result != XP_OK)
        return result;
    while (const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext()) {
        const XpString path = entry->GetPath();
        if (entry->IsDirectory()) {
            // The first subfolder met anywhere in the walk raises the question, and the answer
            // holds for all later ones; 8 leaves subfolders out.
            if (!m_subFolderAsked) {
                m_subFolderAsked = true;
                m_includeSubFolders = showPlMessageBox(kPlBoxTypeSubFolders,
                                                       browser::getBrowserString(u"Messages/Contents/FoundSubFolder")) != 8;
            }
            if (m_includeSubFolders)
                result = scanFolder(path);
        } else if (!m_limitReached && !entry->IsHidden() && !XpFileOperation::FolderExists(path)) {
            // A link to a folder comes as a file; like the import, the walk
            // does not follow it.
            countFile(path);
        }
        // Reaching the limit does not end the walk while the subfolder question is still open: it
        // goes on without counting until a subfolder turns up or the entries run out.
        if (m_cancelled || (m_limitReached && m_subFolderAsked) || result != XP_OK)
            break;
    }
    dir.FindClose();
    return result;
}

} // namespace pellora
