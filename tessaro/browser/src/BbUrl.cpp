/*
 * Converts between absolute paths and file URLs and cuts URLs into scheme, parent and name, all by
 * string work; bbPathToUrl alone may also look at the disk. A trailing slash marks a folder:
 * bbPathToUrl adds it, bbParentUrl and bbUrlName keep it, and bbUrlToPath drops it again. The two
 * converters return an empty string for input they cannot convert.
 */
#include "tessaro_browser/BbUrl.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/XpFileOperation.h"

namespace tessaro_browser {

namespace {

bool startsWith(const XpString& text, const char16_t* prefix)
{
    return text.GetView().starts_with(std::u16string_view(prefix));
}

} // namespace

XpString bbUrlScheme(const XpString& identity)
{
    const int32_t at = identity.Find(u"://");
    return at < 0 ? XpString() : identity.Left(at);
}

bool bbIsRootUrl(const XpString& identity)
{
    return identity.CompareNoCase(kBbFileScheme) == 0;
}

bool bbUrlEndsWithSlash(const XpString& identity)
{
    return !identity.IsEmpty() && identity[identity.GetLength() - 1] == u'/';
}

XpString bbAppendUrlSlash(const XpString& identity)
{
    return identity + u"/";
}

// Resolves empty, "." and ".." levels without touching the disk, so "/a/./b//../c/" becomes
// "/a/c/". A relative path is joined to base first, and comes back unchanged when base is not
// absolute.
XpString bbCleanPath(const XpString& path, const XpString& base)
{
    if (path.IsEmpty())
        return path;
    std::u16string_view text = path.GetView();
    // Declared out here because text and the entries of levels may be views into it.
    std::u16string joined;
    if (text[0] != u'/') {
        if (base.IsEmpty() || base[0] != u'/')
            return path;
        joined = std::u16string(base.GetView()) + u"/" + std::u16string(text);
        text = joined;
    }
    const bool trailing = text.back() == u'/';
    std::vector<std::u16string_view> levels;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(u'/', at);
        if (end == std::u16string_view::npos)
            end = text.size();
        const std::u16string_view level = text.substr(at, end - at);
        if (level == u"..") {
            // At the root there is nothing to drop, so "/../a" gives "/a".
            if (!levels.empty())
                levels.pop_back();
        } else if (!level.empty() && level != u".") {
            levels.push_back(level);
        }
        at = end + 1;
    }
    std::u16string cleaned;
    for (const std::u16string_view level : levels) {
        cleaned += u'/';
        cleaned += level;
    }
    if (cleaned.empty() || trailing)
        cleaned += u'/';
    return XpString(cleaned);
}

XpString bbPathToUrl(const XpString& rawPath, bool asFolder)
{
    if (rawPath.IsEmpty() || rawPath[0] != u'/')
        return XpString();
    const XpString path = bbCleanPath(rawPath);
    XpString identity = kBbFileScheme + path;
    // The disk is asked only when neither a slash nor asFolder settles it.
    if (!bbUrlEndsWithSlash(identity) && (asFolder || XpFileOperation::FolderExists(path)))
        identity += u'/';
    return identity;
}

XpString bbUrlToPath(const XpString& identity)
{
    if (!startsWith(identity, kBbFileScheme))
        return XpString();
    XpString path = identity.Mid(static_cast<int32_t>(std::char_traits<char16_t>::length(kBbFileScheme)));
    if (path.IsEmpty() || path[0] != u'/')
        return XpString();
    // The length check keeps "/" itself from becoming empty.
    if (path.GetLength() > 1 && bbUrlEndsWithSlash(path))
        path = path.Left(path.GetLength() - 1);
    return path;
}

XpString bbParentUrl(const XpString& identity)
{
    if (identity.IsEmpty() || bbIsRootUrl(identity))
        return XpString();
    XpString text = identity;
    if (bbUrlEndsWithSlash(text))
        text = text.Left(text.GetLength() - 1);
    const int32_t slash = text.ReverseFind(u'/');
    return slash < 0 ? XpString() : text.Left(slash + 1);
}

XpString bbUrlName(const XpString& identity)
{
    if (identity.IsEmpty() || bbIsRootUrl(identity))
        return identity;
    const int32_t scheme = identity.Find(u"://");
    const std::u16string_view rest = identity.GetView().substr(scheme < 0 ? 0 : static_cast<size_t>(scheme) + 3);
    // The last non-empty piece between slashes.
    size_t end = rest.size();
    while (end > 0 && rest[end - 1] == u'/')
        --end;
    size_t start = end;
    while (start > 0 && rest[start - 1] != u'/')
        --start;
    XpString name(rest.substr(start, end - start));
    if (bbUrlEndsWithSlash(identity))
        name += u'/';
    return name;
}

} // namespace tessaro_browser
