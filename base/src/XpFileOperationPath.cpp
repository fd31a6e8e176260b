// XpFileOperation: the pure name operations (no file-system access).

#include "base/XpFileOperation.h"

#include <string_view>

#include "XpFsInternal.h"
#include "base/XpSystem.h"

using XpFsInternal::MakeString;

namespace {

using View = std::u16string_view;
constexpr char16_t kSep = XpFileOperation::kSeparator;
// GetInvalidNameChars and IsValidFileName share this list, so the characters reported and the
// characters refused cannot drift apart.
constexpr View kInvalidNameChars = u"\\/:,;*?\"<>|";

bool EndsWithSeparator(View path) { return !path.empty() && path.back() == kSep; }

// Index of the last separator, npos when none.
std::size_t LastSeparator(View path) { return path.rfind(kSep); }

// The parts are views into the string given to Split, so that string must stay alive and unchanged
// until they have been copied with MakeString.
struct PathParts {
    View folder;
    View title;
    View extension;
};

// Folder, title and extension joined again give the path, less one trailing separator. With / as
// the separator, "/a/b.txt" gives "/a/", "b" and ".txt", and "/a/b/" gives "/a/", "b" and nothing.
// A lone separator is kept as the folder.
PathParts Split(View path)
{
    // One trailing separator belongs to the folder named by the path.
    if (path.size() > 1 && path.back() == kSep)
        path.remove_suffix(1);
    const std::size_t sep = LastSeparator(path);
    const std::size_t nameStart = sep == View::npos ? 0 : sep + 1;
    std::size_t dot = path.rfind(u'.');
    // A full stop in a folder name is no extension: in "a.d/b" the dot is at 1 and the name starts
    // at 4.
    if (dot != View::npos && dot < nameStart)
        dot = View::npos;

    PathParts parts;
    parts.folder = path.substr(0, nameStart);
    parts.title = path.substr(nameStart, dot == View::npos ? View::npos : dot - nameStart);
    parts.extension = dot == View::npos ? View() : path.substr(dot);
    return parts;
}

} // namespace

// Unlike Split, this drops no trailing separator, so "b.txt/" has no extension here. The result
// includes the full stop.
XpString XpFileOperation::GetExtension(const XpString& path)
{
    const View p = path.GetView();
    const std::size_t sep = LastSeparator(p);
    const View name = sep == View::npos ? p : p.substr(sep + 1);
    const std::size_t dot = name.rfind(u'.');
    return dot == View::npos ? XpString() : MakeString(name.substr(dot));
}

// Drops every trailing separator first, so "a/b//" gives "b"; GetLastComponent drops none and
// gives an empty string.
XpString XpFileOperation::GetFileName(const XpString& path)
{
    View p = path.GetView();
    while (EndsWithSeparator(p))
        p.remove_suffix(1);
    const std::size_t sep = LastSeparator(p);
    if (sep == View::npos)
        return p.size() == path.GetView().size() ? path : MakeString(p);
    return MakeString(p.substr(sep + 1));
}

XpString XpFileOperation::GetLastComponent(const XpString& path)
{
    const View p = path.GetView();
    const std::size_t sep = LastSeparator(p);
    return sep == View::npos ? path : MakeString(p.substr(sep + 1));
}

XpString XpFileOperation::GetTitle(const XpString& path)
{
    return MakeString(Split(path.GetView()).title);
}

XpString XpFileOperation::GetFolder(const XpString& path)
{
    return MakeString(Split(path.GetView()).folder);
}

// Each output may be null and is then skipped.
void XpFileOperation::SplitPath(const XpString& path, XpString* folder, XpString* title, XpString* extension)
{
    // The outputs may alias the path: take the parts from a private copy.
    const XpString source = path;
    const PathParts parts = Split(source.GetView());
    if (folder)
        *folder = MakeString(parts.folder);
    if (title)
        *title = MakeString(parts.title);
    if (extension)
        *extension = MakeString(parts.extension);
}

XpString XpFileOperation::JoinPath(const XpString& folder, const XpString& name)
{
    View n = name.GetView();
    // An empty folder adds no separator, which would turn a relative name into one starting at the
    // root.
    if (folder.IsEmpty())
        return name;
    std::u16string joined(folder.GetView());
    if (!EndsWithSeparator(joined))
        joined.push_back(kSep);
    // Only one leading separator is dropped: "a" and "/b" give "a/b". An empty name leaves the
    // folder with its separator at the end.
    if (!n.empty() && n.front() == kSep)
        n.remove_prefix(1);
    joined.append(n);
    return MakeString(joined);
}

void XpFileOperation::RemoveTrailingSeparator(XpString& path)
{
    if (EndsWithSeparator(path.GetView()))
        path = path.Left(path.GetLength() - 1);
}

void XpFileOperation::AppendSeparator(XpString& path)
{
    if (!EndsWithSeparator(path.GetView()))
        path += kSep;
}

// Compares text only, ignoring case; links and ".." are not resolved. The result describes a
// relative to b: kPathContains when b lies below a, kPathInside when a lies below b.
int32_t XpFileOperation::ComparePaths(const XpString& a, const XpString& b)
{
    std::u16string left(a.GetView());
    std::u16string right(b.GetView());
    // The closing separator makes a prefix match end at a whole component: "/ab/" is no prefix of
    // "/abc/", though "/ab" is one of "/abc".
    if (!EndsWithSeparator(left))
        left.push_back(kSep);
    if (!EndsWithSeparator(right))
        right.push_back(kSep);

    const View l = left;
    const View r = right;
    if (l.size() == r.size())
        return XpFsInternal::EqualNoCase(l, r) ? kPathEqual : kPathUnrelated;
    if (l.size() < r.size())
        return XpFsInternal::EqualNoCase(l, r.substr(0, l.size())) ? kPathContains : kPathUnrelated;
    return XpFsInternal::EqualNoCase(l.substr(0, r.size()), r) ? kPathInside : kPathUnrelated;
}

XpString XpFileOperation::TrimLeadingSpaces(const XpString& text)
{
    const View t = text.GetView();
    std::size_t start = 0;
    while (start < t.size() && XpFsInternal::IsSpace(t[start]))
        ++start;
    return start == 0 ? text : MakeString(t.substr(start));
}

XpString XpFileOperation::GetInvalidNameChars()
{
    return MakeString(kInvalidNameChars);
}

bool XpFileOperation::IsValidFileName(const XpString& name)
{
    return name.GetView().find_first_of(kInvalidNameChars) == View::npos;
}

// Empty part1 and part3 are skipped, while part2 is always joined. The create flag affects only
// the disk, not the path returned.
XpString XpFileOperation::GetSpecialFolderSubPath(const XpString& part1, const XpString& part2,
                                                  const XpString& part3, bool create)
{
    XpString path = xpGetSpecialFolderPath(XP_FOLDER_APPDATA, false);
    if (path.IsEmpty())
        return path; // never fall back to a path relative to the working folder
    if (!part1.IsEmpty())
        path = JoinPath(path, part1);
    path = JoinPath(path, part2);
    if (!part3.IsEmpty())
        path = JoinPath(path, part3);
    if (create && !FolderExists(path))
        CreateDirectories(path);
    return path;
}
