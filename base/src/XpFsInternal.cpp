/*
 * Turns UTF-16 paths into native ones, wraps open, write and close so that interruptions and short
 * writes are dealt with, maps errno values to XpResult codes, and compares text without regard to
 * case. ResultFromSystemError also stores the errno in a thread-local slot that NotedSystemError
 * reads back, so an operation that reports its reason has to clear the slot with
 * NoteSystemError(0) when it starts.
 */
#include "XpFsInternal.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>

#include "platform/XpUtf.h"

namespace XpFsInternal {

namespace {

// Case mapping and classification come from the built-in UTF-8 locale, never
// from the thread's own locale, so that comparisons of paths do not change
// with the user's settings.
locale_t UnicodeLocale()
{
    // Made once, on first use, and kept for the life of the process. It is null when the system
    // lacks this locale, so each user compares it with locale_t{} first.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

} // namespace

std::string OsPath(std::u16string_view path)
{
    if (path.find(u'\0') != std::u16string_view::npos)
        return std::string();
    return xpUtf16ToUtf8(path);
}

std::string NativeFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

XpResult CreateNewError(int error)
{
    // EINVAL is answered before the translation and so is not noted; a caller that reports reasons
    // has to note it itself.
    if (error == EINVAL)
        return XP_E_FILE_ARG;
    const XpResult result = ResultFromSystemError(error);
    switch (result) {
    case XP_E_FILE_ACCESS:
    case XP_E_FILE_EXISTS:
    case XP_E_FILE_TOO_MANY_OPEN:
        return result;
    default:
        return XP_E_FILE_FAIL;
    }
}

int OpenNoInterrupt(const char* path, int flags, mode_t permissions)
{
    int fd;
    do
        fd = ::open(path, flags, permissions);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that returns 0 sets no errno, so one is set here; without this exit the loop
        // would never end.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        // A short write is normal: when 4 of 10 bytes are taken, the next round offers the other
        // 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int FdGuard::Close()
{
    const int fd = m_fd;
    // Cleared before the close, so that a second Close or the destructor cannot close a number the
    // system has since given to another file.
    m_fd = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

namespace {

thread_local int g_notedSystemError = 0;

} // namespace

void NoteSystemError(int error)
{
    g_notedSystemError = error;
}

int NotedSystemError()
{
    return g_notedSystemError;
}

XpResult ResultFromSystemError(int error)
{
    g_notedSystemError = error;
    switch (error) {
    case 0:
        return XP_OK;
    case ENOENT:
        return XP_E_FILE_NOT_FOUND;
    case ENOTDIR:
        return XP_E_FILE_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return XP_E_FILE_ACCESS;
    case EEXIST:
        return XP_E_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
        return XP_E_FILE_TOO_MANY_OPEN;
    case ENOSPC:
    case EDQUOT:
        return XP_E_FILE_DISK_FULL;
    case ENOTEMPTY:
        return XP_E_FILE_FOLDER_NOT_EMPTY;
    case ENXIO:
    case ENOMEDIUM:
    case ENODEV:
        return XP_E_FILE_DEVICE_NOT_READY;
    case EBUSY:
    case ETXTBSY:
        return XP_E_FILE_SHARING;
    case ENOMEM:
        return XP_E_OUT_OF_MEMORY;
    default:
        return XP_E_FAIL;
    }
}

char16_t FoldCase(char16_t c)
{
    // ASCII is folded without the locale and so works even when that is null: 'A' is 65 and
    // becomes 97.
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    const locale_t locale = UnicodeLocale();
    if (IsSurrogate(c) || locale == locale_t{})
        return c;
    const wint_t lower = towlower_l(static_cast<wint_t>(c), locale);
    // A mapping that leaves the basic plane (none exists today) is not taken.
    return lower <= 0xFFFF && !IsSurrogate(static_cast<char16_t>(lower)) ? static_cast<char16_t>(lower) : c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    // Folding maps one unit to one unit, so texts of different lengths cannot be equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

bool IsSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    const locale_t locale = UnicodeLocale();
    if (IsSurrogate(c) || locale == locale_t{})
        return false;
    return iswspace_l(static_cast<wint_t>(c), locale) != 0;
}

} // namespace XpFsInternal
