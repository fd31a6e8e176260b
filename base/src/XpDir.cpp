/*
 * Walks a folder on disk and hands out its entries as file and folder objects, filtered by kind
 * and by name. An enumeration is started by FindFirst, read by FindNext until it returns an empty
 * pointer, and ended by FindClose. It stays one entry ahead: Advance has already fetched the entry
 * that the next FindNext returns. GetSize and CountEntries use the same calls, so running either
 * of them ends an enumeration in progress on the same object.
 */
#include "base/XpDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>

#include "XpFsInternal.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "platform/XpUtf.h"

using View = std::u16string_view;

// --- XpAbstractDir ---------------------------------------------------------

int64_t XpAbstractDir::GetSize() const
{
    // Only the mutable enumeration state of this object changes here.
    auto* self = const_cast<XpAbstractDir*>(this);
    if (self->FindFirst(XP_DIR_ALL, XpString()) != XP_OK)
        return XP_SIZE_UNKNOWN;
    int64_t total = 0;
    while (const XpSharedPtr<XpAbstractFSObj> entry = self->FindNext()) {
        // Entries answering a negative size are left out of the sum.
        const int64_t size = entry->GetSize();
        if (size >= 0)
            total += size;
    }
    self->FindClose();
    return total;
}

// Folders count as entries themselves: one file beside a folder with two files gives 2, or 4 when
// recursive. A subfolder that cannot be opened adds nothing beyond itself; each level has its own
// object and so its own enumeration.
int64_t XpAbstractDir::CountEntries(bool recursive)
{
    if (FindFirst(XP_DIR_ALL, XpString()) != XP_OK)
        return 0;
    int64_t count = 0;
    while (const XpSharedPtr<XpAbstractFSObj> entry = FindNext()) {
        ++count;
        if (recursive && entry->IsDirectory()) {
            if (auto* folder = dynamic_cast<XpAbstractDir*>(entry.get()))
                count += folder->CountEntries(true);
        }
    }
    FindClose();
    return count;
}

// The first name flag found decides, and case matters. An empty pattern passes every name under
// begins or ends, and none under equals.
bool XpAbstractDir::MatchEntry(bool isFolder, View name) const
{
    if (isFolder ? !(m_flags & XP_DIR_FOLDERS) : !(m_flags & XP_DIR_FILES))
        return false;
    const View pattern = m_pattern.GetView();
    if (m_flags & XP_DIR_NAME_EQUALS)
        return name == pattern;
    if (m_flags & XP_DIR_NAME_BEGINS)
        return name.starts_with(pattern);
    if (m_flags & XP_DIR_NAME_ENDS)
        return name.ends_with(pattern);
    return true;
}

// --- XpDir -----------------------------------------------------------------

struct XpDir::Enumeration {
    DIR* dir = nullptr;
    std::u16string name;   // the current entry
    bool isFolder = false;
    bool ended = false;

    ~Enumeration()
    {
        // Still null when opendir has failed.
        if (dir)
            closedir(dir);
    }
};

namespace {

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether the entry is a folder in its own right; a link never is.
bool IsFolderEntry(DIR* dir, const dirent* entry)
{
    // Some file systems report DT_UNKNOWN, and only then is the extra fstatat needed.
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_DIR;
    struct stat st;
    return fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

XpResult OpenFolderError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return XP_E_FILE_PATH_NOT_FOUND;
    default:
        return XpFsInternal::ResultFromSystemError(error);
    }
}

} // namespace

XpDir::XpDir(const XpString& path)
{
    SetPath(path);
}

XpDir::~XpDir()
{
    FindClose();
}

XpString XpDir::GetTitle() const
{
    return XpFileOperation::GetTitle(GetPath());
}

XpResult XpDir::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const
{
    // The stamps of a path are read the same way for files and folders.
    return XpFile(GetPath()).GetTimes(created, modified, accessed);
}

bool XpDir::IsReadOnly() const
{
    return XpFileOperation::IsReadOnly(GetPath());
}

bool XpDir::IsHidden() const
{
    return XpFileOperation::IsHidden(GetPath());
}

// XP_OK also covers a folder with no matching entry; the first FindNext then returns nothing.
// After a failure no enumeration is open.
XpResult XpDir::FindFirst(int32_t flags, const XpString& pattern)
{
    FindClose();
    // Set before Advance runs, as MatchEntry tests against it.
    SetFilter(flags, pattern);

    std::unique_ptr<Enumeration> enumeration(new (std::nothrow) Enumeration);
    if (!enumeration)
        return XP_E_OUT_OF_MEMORY;
    const std::string path = XpFsInternal::OsPath(GetPath());
    enumeration->dir = opendir(path.c_str());
    if (!enumeration->dir)
        return OpenFolderError(errno);

    m_enumeration = std::move(enumeration);
    try {
        Advance();
    } catch (const std::bad_alloc&) {
        m_enumeration.reset();
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

// An empty pointer means the end, no open enumeration or lack of memory alike.
XpSharedPtr<XpAbstractFSObj> XpDir::FindNext()
{
    if (!m_enumeration || m_enumeration->ended)
        return {};
    try {
        const XpString full = XpFileOperation::JoinPath(GetPath(), XpString(View(m_enumeration->name)));
        XpSharedPtr<XpAbstractFSObj> entry;
        if (m_enumeration->isFolder)
            entry = XpSharedPtr<XpAbstractFSObj>(new XpDir(full));
        else
            entry = XpSharedPtr<XpAbstractFSObj>(new XpFile(full));
        // Runs after the entry is built, because it overwrites name and isFolder.
        Advance();
        return entry;
    } catch (const std::bad_alloc&) {
        // Without memory for the entry the enumeration cannot go on.
        m_enumeration->ended = true;
        return {};
    }
}

XpResult XpDir::FindClose()
{
    if (!m_enumeration)
        return XP_E_FILE_STATE;
    m_enumeration.reset();
    return XP_OK;
}

void XpDir::Advance()
{
    Enumeration& e = *m_enumeration;
    while (const dirent* entry = readdir(e.dir)) {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        const bool isFolder = IsFolderEntry(e.dir, entry);
        // Copied out here, as the next readdir may overwrite entry.
        std::u16string name = xpUtf8ToUtf16(entry->d_name);
        if (MatchEntry(isFolder, name)) {
            e.name = std::move(name);
            e.isFolder = isFolder;
            return;
        }
    }
    e.ended = true;
}
