// XpFileOperation: file-system queries, attributes, and the creation of
// folders and new empty files.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include "XpFsInternal.h"
#include "base/XpFileOperation.h"
#include "platform/XpUtf.h"

using XpFsInternal::MakeString;
using XpFsInternal::OsPath;

namespace {

using View = std::u16string_view;
constexpr char16_t kSep = XpFileOperation::kSeparator;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

enum class EntryKind { None, File, Folder };

// A link counts as what it points to; a link that points nowhere as a file.
EntryKind KindOf(const std::string& osPath)
{
    struct stat st;
    if (stat(osPath.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
    if (lstat(osPath.c_str(), &st) == 0)
        return EntryKind::File;
    return EntryKind::None;
}

EntryKind KindAt(int folderFd, const char* name)
{
    struct stat st;
    if (fstatat(folderFd, name, &st, 0) == 0)
        return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EntryKind::File;
    return EntryKind::None;
}

bool HasWildcard(View text) { return text.find_first_of(u"*?") != View::npos; }

// '*' matches any run of characters, '?' exactly one; everything else
// matches itself.
bool MatchWildcards(View pattern, View name)
{
    std::size_t p = 0, n = 0;
    std::size_t starP = View::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != View::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The folder part of a path for the system: "." when there is none, "/" for
// a name in the root.
std::string OsFolderOf(View path, std::size_t separator)
{
    if (separator == View::npos)
        return ".";
    if (separator == 0)
        return "/";
    return OsPath(path.substr(0, separator));
}

// Calls accept(name, folderFd, utf8Name) for each entry of the folder other
// than "." and ".." until it answers true; answers the kind of that entry.
template <class Accept>
EntryKind FindInFolder(const std::string& osFolder, Accept accept)
{
    DIR* dir = opendir(osFolder.c_str());
    if (!dir)
        return EntryKind::None;
    EntryKind kind = EntryKind::None;
    while (const dirent* entry = readdir(dir)) {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        if (accept(View(xpUtf8ToUtf16(entry->d_name)))) {
            kind = KindAt(dirfd(dir), entry->d_name);
            break;
        }
    }
    closedir(dir);
    return kind;
}

// The entry of that very path, else the first entry of its folder that the
// wildcards of the last component match.
EntryKind LookUp(const XpString& path)
{
    if (path.IsEmpty())
        return EntryKind::None;
    const EntryKind kind = KindOf(OsPath(path));
    if (kind != EntryKind::None)
        return kind;

    const View p = path.GetView();
    const std::size_t sep = p.rfind(kSep);
    const View pattern = sep == View::npos ? p : p.substr(sep + 1);
    if (!HasWildcard(pattern) || (sep != View::npos && HasWildcard(p.substr(0, sep))))
        return EntryKind::None;
    return FindInFolder(OsFolderOf(p, sep), [&](View name) { return MatchWildcards(pattern, name); });
}

} // namespace

// --- Queries ---------------------------------------------------------------

bool XpFileOperation::Exists(const XpString& path, bool* isFolder)
{
    const EntryKind kind = LookUp(path);
    if (isFolder)
        *isFolder = kind == EntryKind::Folder;
    return kind != EntryKind::None;
}

bool XpFileOperation::FileExists(const XpString& path)
{
    return LookUp(path) == EntryKind::File;
}

bool XpFileOperation::ExistsWithAnyExtension(const XpString& path)
{
    XpString folder, title;
    SplitPath(path, &folder, &title, nullptr);
    const View f = folder.GetView();
    const std::string osFolder = f.empty() ? std::string(".") : OsPath(f);
    const View t = title.GetView();
    const EntryKind kind = FindInFolder(osFolder, [&](View name) {
        return name.starts_with(t) && (name.size() == t.size() || name[t.size()] == u'.');
    });
    return kind != EntryKind::None;
}

bool XpFileOperation::FolderExists(const XpString& path)
{
    View p = path.GetView();
    if (p.empty())
        return false;
    if (p.size() > 1 && p.back() == kSep)
        p.remove_suffix(1);
    struct stat st;
    return stat(OsPath(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool XpFileOperation::IsReadOnly(const XpString& path)
{
    struct stat st;
    return !path.IsEmpty() && stat(OsPath(path).c_str(), &st) == 0 && (st.st_mode & kWriteBits) == 0;
}

bool XpFileOperation::IsHidden(const XpString& path)
{
    const XpString name = GetFileName(path);
    const View n = name.GetView();
    if (n.empty() || n.front() != u'.' || n == u"." || n == u"..")
        return false;
    struct stat st;
    return lstat(OsPath(path).c_str(), &st) == 0;
}

bool XpFileOperation::GetIdentity(const XpString& path, uint64_t* device, uint64_t* node)
{
    XpFileIdentity identity;
    if (!GetFileIdentity(path, &identity))
        return false;
    if (device)
        *device = identity.device;
    if (node)
        *node = identity.node;
    return true;
}

bool XpFileOperation::GetFileIdentity(const XpString& path, XpFileIdentity* identity)
{
    struct stat st;
    if (path.IsEmpty() || stat(OsPath(path).c_str(), &st) != 0)
        return false;
    if (identity)
        *identity = XpFsInternal::IdentityOf(st);
    return true;
}

XpString XpFileOperation::ResolvePath(const XpString& path)
{
    if (path.IsEmpty())
        return XpString();
    namespace fs = std::filesystem;
    const fs::path given(OsPath(path));
    std::error_code error;
    fs::path whole = fs::absolute(given, error);
    if (error)
        whole = given;
    // Resolves what exists (the system's own walk, which gives up on a loop
    // of links) and keeps the rest as written.
    fs::path resolved = fs::weakly_canonical(whole, error);
    if (error || resolved.empty())
        resolved = whole.lexically_normal();
    std::string text = resolved.string();
    // "/a/b/" and "/a/b" name one folder.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return XpString::FromUtf8(text);
}

XpString XpFileOperation::NormalizePath(const XpString& path)
{
    if (path.IsEmpty())
        return XpString();
    const View text = path.GetView();
    bool absolute = !text.empty() && text.front() == kSep;
    std::vector<std::u16string> steps;
    int32_t leadingUps = 0;  // ".." steps a relative path cannot take away
    // The steps taken so far as one path, for the system to look at.
    const auto spelled = [&] {
        std::u16string result = absolute ? u"/" : u"";
        for (int32_t up = 0; up < leadingUps; ++up)
            result += up > 0 ? u"/.." : u"..";
        for (std::size_t n = 0; n < steps.size(); ++n) {
            if (n > 0 || leadingUps > 0)
                result += kSep;
            result += steps[n];
        }
        return result;
    };
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == kSep)
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != kSep)
            ++i;
        const View step = text.substr(start, i - start);
        if (step.empty() || step == u".")
            continue;
        if (step != u"..") {
            steps.emplace_back(step);
            continue;
        }
        if (steps.empty()) {
            if (!absolute)
                ++leadingUps;
            continue;
        }
        // ".." leaves the folder the system reached, which is not the one
        // before it in the text when the step it takes back is a link: then
        // the link is followed (and every link before it) and the step goes
        // up from where it led. A step that is not there (nor anything
        // after it) is taken back by its text.
        const std::string here = OsPath(MakeString(spelled()));
        struct stat st;
        struct stat reachedStatus;
        if (lstat(here.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(here.c_str(), &reachedStatus) == 0 &&
            S_ISDIR(reachedStatus.st_mode)) {
            std::unique_ptr<char, decltype(&std::free)> real(realpath(here.c_str(), nullptr), &std::free);
            if (real) {
                const XpString reached = XpString::FromUtf8(real.get());
                const View whole = reached.GetView();
                absolute = true;
                leadingUps = 0;
                steps.clear();
                for (std::size_t j = 0; j < whole.size();) {
                    while (j < whole.size() && whole[j] == kSep)
                        ++j;
                    const std::size_t from = j;
                    while (j < whole.size() && whole[j] != kSep)
                        ++j;
                    if (j > from)
                        steps.emplace_back(whole.substr(from, j - from));
                }
            }
        }
        if (!steps.empty())
            steps.pop_back();
    }
    std::u16string result = spelled();
    if (result.empty())
        result = u".";
    return XpString(result.data(), int32_t(result.size()));
}

XpString XpFileOperation::MakeAbsolute(const XpString& path)
{
    if (path.IsEmpty() || path[0] == kSep)
        return NormalizePath(path);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return NormalizePath(error ? path : JoinPath(XpString::FromUtf8(folder.string()), path));
}

bool XpFileOperation::IsSameFile(const XpString& a, const XpString& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    // The files the system opens decide, not the spellings: where a file
    // exists, it is the one its path reaches, whatever the text says.
    XpFileIdentity first;
    XpFileIdentity second;
    const bool firstExists = GetFileIdentity(a, &first);
    const bool secondExists = GetFileIdentity(b, &second);
    if (firstExists || secondExists)
        return firstExists && secondExists && first.device == second.device && first.node == second.node;
    return MakeAbsolute(a) == MakeAbsolute(b) || ResolvePath(a) == ResolvePath(b);
}

XpFileOperation::WriteBlock XpFileOperation::WhyNotWritable(const XpString& path, bool replacing)
{
    if (path.IsEmpty())
        return WriteBlock::kMissingFolder;
    const std::string file = OsPath(path);
    struct stat st;
    const bool exists = stat(file.c_str(), &st) == 0;
    if (exists && access(file.c_str(), W_OK) != 0) {
        if (errno == EROFS)
            return WriteBlock::kReadOnlyMedium;
        // A file without a write permission was made read-only.
        return (st.st_mode & kWriteBits) == 0 ? WriteBlock::kReadOnlyFile : WriteBlock::kNoFilePermission;
    }
    if (exists && !replacing)
        return WriteBlock::kNone;
    XpString folder = GetFolder(path);
    if (folder.GetLength() > 1)
        RemoveTrailingSeparator(folder);
    if (folder.IsEmpty())
        folder = XpString(u".");
    if (!FolderExists(folder))
        return WriteBlock::kMissingFolder;
    if (access(OsPath(folder).c_str(), W_OK | X_OK) == 0)
        return WriteBlock::kNone;
    return errno == EROFS ? WriteBlock::kReadOnlyMedium : WriteBlock::kNoFolderPermission;
}

// --- Changes ---------------------------------------------------------------

XpResult XpFileOperation::SetReadOnly(const XpString& path, bool readOnly)
{
    const std::string osPath = OsPath(path);
    struct stat st;
    if (stat(osPath.c_str(), &st) != 0)
        return XpFsInternal::ResultFromSystemError(errno);
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = readOnly ? (mode & ~kWriteBits) : (mode | S_IWUSR);
    if (wanted != mode && chmod(osPath.c_str(), wanted) != 0)
        return XpFsInternal::ResultFromSystemError(errno);
    return XP_OK;
}

XpResult XpFileOperation::SetHidden(const XpString& path, bool hidden)
{
    struct stat st;
    if (path.IsEmpty() || lstat(OsPath(path).c_str(), &st) != 0)
        return XP_E_FILE_NOT_FOUND;
    return IsHidden(path) == hidden ? XP_OK : XP_E_FILE_NOT_SUPPORTED;
}

XpResult XpFileOperation::MakeDirectory(const XpString& path)
{
    const std::string osPath = OsPath(path);
    if (mkdir(osPath.c_str(), 0777) == 0)
        return XP_OK;
    switch (errno) {
    case EEXIST: {
        // Only an existing folder lets the caller go on as if it was made.
        struct stat st;
        const bool isFolder = stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return isFolder ? XP_E_FILE_EXISTS : XP_E_FILE_MKDIR_FAILED;
    }
    case ENOENT:
        return XP_E_FILE_PATH_NOT_FOUND;
    case EROFS:
    case EACCES:
    case EPERM:
        return XP_E_FILE_ACCESS;
    default:
        return FolderExists(GetFolder(path)) ? XP_E_FILE_MKDIR_FAILED : XP_E_FILE_PATH_NOT_FOUND;
    }
}

XpResult XpFileOperation::CreateDirectories(const XpString& path)
{
    const View p = path.GetView();
    if (p.empty() || p.front() != kSep)
        return XP_E_FILE_MKDIR_FAILED;
    // Each level once, however the path spells it: repeated and final
    // separators name no level, "." the level before it and ".." the one
    // above that. made holds, for each level of the folder named so far,
    // whether this call made it; the answer is that of the last.
    std::vector<bool> made;
    for (std::size_t start = 1; start <= p.size();) {
        std::size_t end = p.find(kSep, start);
        if (end == View::npos)
            end = p.size();
        const View name = p.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == u".")
            continue;
        if (name == u"..") {
            if (!made.empty())
                made.pop_back();
            continue;
        }
        // A level another thread or process made a moment ago is as good
        // as one made here; anything else in the way is the failure.
        const XpResult result = MakeDirectory(MakeString(p.substr(0, end)));
        if (result != XP_OK && result != XP_E_FILE_EXISTS)
            return result;
        made.push_back(result == XP_OK);
    }
    return !made.empty() && made.back() ? XP_OK : XP_E_FILE_EXISTS;
}

XpResult XpFileOperation::EnsureFolder(const XpString& path)
{
    const XpResult result = CreateDirectories(path);
    return result == XP_E_FILE_EXISTS ? XP_OK : result;
}

XpResult XpFileOperation::RemoveFolder(const XpString& path)
{
    if (rmdir(OsPath(path).c_str()) == 0)
        return XP_OK;
    return XpFsInternal::ResultFromSystemError(errno);
}

XpResult XpFileOperation::CreateNewFile(const XpString& path)
{
    const int fd = open(OsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return XpFsInternal::CreateNewError(errno);
    close(fd);
    return XP_OK;
}

XpString XpFileOperation::CreateUniqueFile(const XpString& folder, const XpString& prefix, int32_t digits,
                                           const XpString& infix, const XpString& suffix)
{
    XpString path;
    return CreateNumberedFile(folder, prefix, digits, infix + suffix, path) == XP_OK ? path : XpString();
}

XpResult XpFileOperation::CreateNumberedFile(const XpString& folder, const XpString& prefix, int32_t digits,
                                             const XpString& suffix, XpString& path)
{
    // No file name is longer than 255 bytes, so wider numbers cannot be made.
    constexpr int32_t kMaxDigits = 255;
    if (digits <= 0 || digits > kMaxDigits)
        return XP_E_FILE_CREATE_FAILED;

    std::u16string name;
    for (int64_t n = 0; n <= INT32_MAX; ++n) {
        const std::string number = std::to_string(n);
        name.assign(prefix.GetView());
        if (number.size() < static_cast<std::size_t>(digits))
            name.append(static_cast<std::size_t>(digits) - number.size(), u'0');
        name.append(number.begin(), number.end());
        name.append(suffix.GetView());

        const XpString candidate = JoinPath(folder, MakeString(name));
        const XpResult result = CreateNewFile(candidate);
        if (result == XP_OK) {
            path = candidate;
            return XP_OK;
        }
        if (result != XP_E_FILE_EXISTS)
            return result; // a missing folder, no access: no other number will do
    }
    return XP_E_FILE_CREATE_FAILED;
}
