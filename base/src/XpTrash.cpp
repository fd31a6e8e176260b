#include "XpTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>

#include "XpFsInternal.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpSystem.h"
#include "platform/XpUserFolders.h"

namespace XpTrash {

namespace {

// How many numbered names ("photo.2.jpg", ...) are tried for one item.
constexpr int kMaxNameTries = 100000;

XpResult LastError()
{
    const XpResult result = XpFsInternal::ResultFromSystemError(errno);
    return result == XP_OK ? XP_E_FILE_DELETE_FAILED : result;
}

// A folder that belongs to the trash: made (for the user alone) when missing;
// a link in its place is not accepted.
bool EnsureFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureTrashLayout(const std::string& trash)
{
    return EnsureFolder(trash) && EnsureFolder(trash + "/files") && EnsureFolder(trash + "/info");
}

// A trash folder at the top of a volume must be the user's own real folder.
bool IsOwnFolder(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool OnDevice(const std::string& path, dev_t device)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == device;
}

// The trash at the top of the volume mounted at top, for the user; empty
// when none can be had.
std::string VolumeTrash(const std::string& top)
{
    const std::string uid = std::to_string(::getuid());
    const std::string base = top == "/" ? std::string() : top;

    // A shared trash the administrator prepared: a real folder with the
    // sticky bit, holding one folder per user.
    const std::string shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string own = shared + "/" + uid;
        if (EnsureFolder(own) && IsOwnFolder(own) && EnsureTrashLayout(own))
            return own;
    }
    const std::string own = base + "/.Trash-" + uid;
    if (EnsureFolder(own) && IsOwnFolder(own) && EnsureTrashLayout(own))
        return own;
    return std::string();
}

// The local time as a trash record writes it: 2007-05-01T10:20:30.
std::string DeletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32] = {};
    if (::localtime_r(&now, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts) == 0)
        return "1970-01-01T00:00:00";
    return text;
}

// "photo.jpg" numbered 3 is "photo.3.jpg"; a name whose only full stop leads
// it (".profile") takes the number at its end.
std::string NumberedName(const std::string& name, int number)
{
    if (number <= 1)
        return name;
    const std::size_t dot = name.rfind('.');
    std::string suffix(1, '.');
    suffix += std::to_string(number);
    if (dot == std::string::npos || dot == 0)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

} // namespace

std::string HomeTrashFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return std::string(dataHome) + "/Trash";
    const std::string home = xpUserHomeFolder();
    if (home.empty())
        return std::string();
    return home + "/.local/share/Trash";
}

std::string EscapePath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                           byte == '~' || byte == '/';
        if (plain) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0xF]);
        }
    }
    return escaped;
}

XpResult MoveToTrash(const std::string& path)
{
    // The item's own name and the real path of its folder: the record must
    // name the place the item can be restored to.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return XP_E_FILE_ARG;
    const std::string folder = XpFsInternal::NativeFolderOf(trimmed);
    std::unique_ptr<char, decltype(&std::free)> realFolder(::realpath(folder.c_str(), nullptr), &std::free);
    if (!realFolder)
        return LastError();
    const std::string folderText = realFolder.get();
    const std::string item = (folderText == "/" ? std::string() : folderText) + "/" + name;

    struct stat itemStatus;
    if (::lstat(item.c_str(), &itemStatus) != 0)
        return LastError();

    // The home trash when it lies on the item's file system, else the trash
    // of the item's volume.
    std::string trash;
    std::string recordedPath = item;
    const std::string home = HomeTrashFolder();
    if (!home.empty()) {
        XpFileOperation::CreateDirectories(XpString::FromUtf8(home));
        if (EnsureTrashLayout(home) && OnDevice(home, itemStatus.st_dev))
            trash = home;
    }
    if (trash.empty()) {
        const std::string top = xpGetPathRoot(XpString::FromUtf8(item)).ToUtf8();
        if (top.empty())
            return XP_E_FILE_DELETE_FAILED;
        trash = VolumeTrash(top);
        if (trash.empty()) {
            // Why the volume has no trash: a read-only or full disk, a folder
            // of the volume's top that refuses it (an existing name is no
            // reason of the system's).
            XpFsInternal::NoteSystemError(errno == EEXIST ? 0 : errno);
            return XP_E_FILE_DELETE_FAILED;
        }
        if (!OnDevice(trash, itemStatus.st_dev))
            return XP_E_FILE_DELETE_FAILED;
        // Records in a volume's trash name the item from the volume's top,
        // so that they stay right wherever the volume is mounted.
        recordedPath = top == "/" ? item.substr(1) : item.substr(top.size() + 1);
    }
    // The trash itself is not put into the trash.
    if (item == trash || item.starts_with(trash + "/"))
        return XP_E_FILE_DELETE_FAILED;

    const std::string record = "[Trash Info]\nPath=" + EscapePath(recordedPath) + "\nDeletionDate=" + DeletionDate() + "\n";
    for (int number = 1; number <= kMaxNameTries; ++number) {
        const std::string entry = NumberedName(name, number);
        const std::string stored = trash + "/files/" + entry;
        const std::string info = trash + "/info/" + entry + ".trashinfo";
        struct stat st;
        if (::lstat(stored.c_str(), &st) == 0)
            continue;
        // The record is made exclusively: it reserves the name against other
        // programs trashing at the same moment.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return LastError();
        }
        if (const XpResult injected = xpWriteStep()) {
            ::close(fd);
            ::unlink(info.c_str());
            return injected;
        }
        const bool written = XpFsInternal::WriteAll(fd, record);
        const int closed = ::close(fd);
        if (!written || closed != 0) {
            const XpResult result = LastError();
            ::unlink(info.c_str());
            return result;
        }
        if (::rename(item.c_str(), stored.c_str()) != 0) {
            const XpResult result = LastError();
            ::unlink(info.c_str());
            return result;
        }
        return XP_OK;
    }
    return XP_E_FILE_DELETE_FAILED;
}

} // namespace XpTrash
