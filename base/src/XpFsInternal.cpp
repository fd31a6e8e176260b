#include "XpFsInternal.h"

#include <locale.h>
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

XpResult ResultFromSystemError(int error)
{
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
