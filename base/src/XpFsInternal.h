#pragma once
// Helpers shared by the file, path, folder and system sources of the base
// library.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/XpFileOperation.h"
#include "base/XpResult.h"
#include "base/XpString.h"

namespace XpFsInternal {

// The path as the system takes it (UTF-8). A path holding a NUL cannot name
// anything: it becomes the empty path, which every system call refuses.
std::string OsPath(std::u16string_view path);
inline std::string OsPath(const XpString& path) { return OsPath(path.GetView()); }

inline XpString MakeString(std::u16string_view text) { return XpString(text); }

// A failed system call on a path, by errno: 0x8105 missing, 0x8106 a folder
// of the path missing, 0x8108 access denied or read-only medium, 0x810A
// exists, 0x810B too many open files, 0x8109 disk full, 0x8117 folder not
// empty, 0x811A no medium, 0x811B busy, 0x8401 out of memory, else 0x8000.
// The error is also noted as the thread's last system error (see
// XpFileOperation::SystemErrorOf).
XpResult ResultFromSystemError(int error);

// The errno value last noted on this thread (0 when none since the last
// NoteSystemError(0)); operations that report their reason through
// SystemErrorOf clear it when they start, and note a reason that did not go
// through ResultFromSystemError.
void NoteSystemError(int error);
int NotedSystemError();

// The folder part of a native path: "." when it has none, "/" for a name in
// the root. A trailing separator counts as the last one: "a/b/" gives "a/b".
std::string NativeFolderOf(const std::string& path);

// A failed exclusive create of a new file (O_CREAT | O_EXCL), by errno:
// 0x8108 access denied or read-only medium, 0x810A exists, 0x8102 a bad
// name, 0x810B too many open files, else 0x8100.
XpResult CreateNewError(int error);

// open(2), made again when a signal interrupts it.
int OpenNoInterrupt(const char* path, int flags, mode_t permissions = 0);

// Writes all of the bytes; false with errno set when that fails (ENOSPC for
// a device that takes nothing more).
bool WriteAll(int fd, std::string_view bytes);

// Makes the locked temporary a replacement is written into, in the native
// folder, named as the sweep of abandoned temporaries knows it
// (".vize-writing-<n><suffix>"): created exclusively, never through a link,
// readable and writable by the owner only. The open descriptor and its name;
// the codes of XpFileReplacement::Begin.
XpResult MakeWritingTemporary(const std::string& folder, const std::string& suffix, int& fd, std::string& name);
// Whether the name is still the file open as fd (nobody replaced it).
bool IsStillWritingTemporary(int fd, const std::string& name);
// Removes the temporary when its name is still the file open as fd.
bool RemoveWritingTemporary(int fd, const std::string& name);

// Whether two status records describe one file system entry.
inline bool SameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The identity of the file a status record describes.
inline XpFileIdentity IdentityOf(const struct stat& status)
{
    XpFileIdentity identity;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.node = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<int64_t>(status.st_size);
    identity.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return identity;
}

// Closes a descriptor when the scope ends.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() { Close(); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;

    int Get() const { return m_fd; }
    // Closes now; the errno of a failed close, else 0 (also when closed before).
    int Close();

private:
    int m_fd;
};

// The simple lower-case form of one UTF-16 code unit (surrogates unchanged),
// the same on every thread whatever its locale.
char16_t FoldCase(char16_t c);

// True when a and b are equal without regard to case.
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

// True for the white-space characters of Unicode within the basic plane.
bool IsSpace(char16_t c);

} // namespace XpFsInternal
