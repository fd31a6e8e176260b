// Machine information, well-known folders, path roots, the file-name order,
// display paths and storage-device identification.

#include "base/XpSystem.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "XpFsInternal.h"
#include "base/XpFileOperation.h"
#include "base/XpMachine.h"
#include "base/XpVolume.h"
#include "platform/XpMountTable.h"
#include "platform/XpUtf.h"
#include "platform/XpUserFolders.h"

using XpFsInternal::MakeString;

namespace {

using View = std::u16string_view;
constexpr char16_t kSep = XpFileOperation::kSeparator;

// The process a folder made by xpMakeProcessFolder belongs to: the number
// between the prefix and the six random characters; 0 for another name.
pid_t ProcessFolderOwner(std::string_view name, std::string_view prefix)
{
    constexpr std::size_t kRandom = 6;
    // The 2 stands for at least one digit and the dash; this check also keeps the unsigned
    // subtraction below from wrapping.
    if (!name.starts_with(prefix) || name.size() < prefix.size() + 2 + kRandom)
        return 0;
    // With prefix "ab-" and name "ab-1234-Xy12Zq" the length is 14 - 3 - 6 - 1 = 4, which gives
    // "1234".
    const std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - kRandom - 1);
    // Nine digits at most keep the sum below within a 32-bit pid_t. A leading zero is refused
    // because std::to_string writes none for a process id, so 0 stays free to mean "not ours".
    if (number.empty() || number.size() > 9 || name[name.size() - kRandom - 1] != '-' || number.front() == '0')
        return 0;
    pid_t owner = 0;
    for (const char c : number) {
        if (c < '0' || c > '9')
            return 0;
        owner = owner * 10 + (c - '0');
    }
    for (const char c : name.substr(name.size() - kRandom))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return 0;
    return owner;
}

// Whether a process with the id exists (one of another user counts too).
bool ProcessRuns(pid_t process)
{
    // Signal 0 delivers nothing and only checks that the process can be signalled. The order
    // matters: errno is read only after kill has just failed, and EPERM then means that the
    // process exists.
    return process == ::getpid() || ::kill(process, 0) == 0 || errno == EPERM;
}

uint64_t PageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

uint64_t PagesInBytes(int name)
{
    const long pages = sysconf(name);
    // The cast comes before the product, so the multiplication is done in 64 bits. A count that
    // sysconf can't give (-1) becomes 0.
    return pages > 0 ? static_cast<uint64_t>(pages) * PageSize() : 0;
}

// "MemAvailable" of the kernel's memory table: what can be had without
// swapping, counting the caches that can be dropped. 0 when absent.
uint64_t MemAvailableFromTable()
{
    std::ifstream table("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    while (table >> key >> kib) {
        // Drops the rest of the line, the unit if there is one, so that the next key is read from
        // the start of a line.
        std::getline(table, unit);
        if (key == "MemAvailable:")
            return kib * 1024;
    }
    return 0;
}

// The user-directory key of special folders 1 to 5.
const char* UserDirectoryKey(int32_t number)
{
    switch (number) {
    case XP_FOLDER_PICTURES: return "PICTURES";
    case XP_FOLDER_VIDEOS: return "VIDEOS";
    case XP_FOLDER_MUSIC: return "MUSIC";
    case XP_FOLDER_DOCUMENTS: return "DOCUMENTS";
    case XP_FOLDER_DESKTOP: return "DESKTOP";
    default: return nullptr;
    }
}

std::string SpecialFolderUtf8(int32_t number)
{
    // The user directories are settled here; a null key sends the other numbers on to the switch.
    if (const char* key = UserDirectoryKey(number))
        return xpUserDirectory(key);
    switch (number) {
    case XP_FOLDER_TEMP: {
        std::string folder = xpTempFolder();
        // The temporary folder is returned with a closing separator, except for the root, which is
        // one already. DisplayFolders takes it off again before comparing.
        return folder == "/" ? folder : folder + "/";
    }
    case XP_FOLDER_APPDATA:
        return xpUserConfigFolder();
    case XP_FOLDER_PROGRAM_FILE:
        return xpProgramFilePath();
    case XP_FOLDER_PROFILE:
        return xpUserHomeFolder();
    case XP_FOLDER_COMMON_APPDATA:
        return xpSystemConfigFolder();
    default:
        return {};
    }
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A digit run starting at i: its digits after the leading zeros.
View SignificantDigits(View text, std::size_t& i)
{
    // The last zero of a run stays, so "007" gives "7" and "000" gives "0", never an empty view.
    // On return i is just past the whole run.
    while (i < text.size() && text[i] == u'0' && i + 1 < text.size() && IsDigit(text[i + 1]))
        ++i;
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return text.substr(start, i - start);
}

// The special folders 1 to 9 that can name the start of a path, with their
// display names.
struct DisplayFolder {
    XpString path;
    XpString name;
};

struct DisplayTable {
    DisplayFolder folders[9];
    int count = 0;
};

const DisplayTable& DisplayFolders()
{
    // The table is filled on the first call and only read afterwards, so threads can share it
    // without a lock. A folder that moves later in the process's life isn't noticed.
    static std::once_flag once;
    static DisplayTable table;
    std::call_once(once, [] {
        const XpString home = XpString::FromUtf8(xpUserHomeFolder());
        for (int32_t number = XP_FOLDER_PICTURES; number <= XP_FOLDER_SHARED_DOCUMENTS; ++number) {
            // Asked for without creation: displaying a path must not make folders.
            XpString path = xpGetSpecialFolderPath(number, false);
            // xpGetDisplayPath expects the separator right after the stored path, so a closing one
            // here would stop paths inside the folder from matching.
            XpFileOperation::RemoveTrailingSeparator(path);
            // A user directory switched off is the home folder: it names no
            // folder of its own.
            if (path.IsEmpty() || path == home)
                continue;
            table.folders[table.count++] = {path, xpGetSpecialFolderDisplayName(number)};
        }
    });
    return table;
}

} // namespace

// --- Machine ---------------------------------------------------------------

int32_t xpGetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

uint64_t xpGetPhysicalMemory()
{
    return PagesInBytes(_SC_PHYS_PAGES);
}

uint64_t xpGetAvailablePhysicalMemory()
{
    const uint64_t available = MemAvailableFromTable();
    // The fallback counts only free pages, without the caches that could be dropped, so it tends
    // to read lower than the table's figure.
    return available != 0 ? available : PagesInBytes(_SC_AVPHYS_PAGES);
}

uint64_t xpGetResidentMemory()
{
    // The second field of statm: resident pages.
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return resident * PageSize();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces sanitizers through the __SANITIZE_ macros; Clang is asked through __has_feature
// below.
#define XP_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define XP_SANITIZER_ALLOCATOR 1
#endif
#endif

void xpReleaseFreeMemory()
{
    // Under a sanitizer our memory lives in the sanitizer's allocator, not
    // in the C library's heap, which is left unused and never set up:
    // trimming it then reads arenas that were never made (a crash seen
    // under ThreadSanitizer) and could give nothing back anyway.
#if defined(__GLIBC__) && !defined(XP_SANITIZER_ALLOCATOR)
    malloc_trim(0);
#endif
}

int64_t xpGetTime64()
{
    return static_cast<int64_t>(std::time(nullptr));
}

XpStringA xpGetKernelMachine()
{
    utsname name;
    return uname(&name) == 0 ? XpStringA(name.machine) : XpStringA();
}

XpResult xpGetOSVersion(int32_t* platform, int32_t* major, int32_t* minor)
{
    int32_t family = 0, high = 0, low = 0;
    XpResult result = XP_E_FAIL;
    utsname name;
    if (uname(&name) == 0) {
        // The kernel release reads "6.1.0-18-amd64" and the like.
        char* end = nullptr;
        // For "6.1.0-18-amd64" the first strtol stops at the dot and gives 6; the second starts
        // after that dot and gives 1. Without a dot the minor number is 0.
        const long first = std::strtol(name.release, &end, 10);
        const long second = (end && *end == '.') ? std::strtol(end + 1, nullptr, 10) : 0;
        family = XP_OS_FAMILY_CURRENT;
        high = static_cast<int32_t>(first);
        low = static_cast<int32_t>(second);
        result = XP_OK;
    }
    // The outputs are written on failure too, as zeros, and each pointer may be null.
    if (platform)
        *platform = family;
    if (major)
        *major = high;
    if (minor)
        *minor = low;
    return result;
}

bool xpIsWindowsNT()
{
    int32_t family = 0;
    return xpGetOSVersion(&family, nullptr, nullptr) == XP_OK && family == XP_OS_FAMILY_CURRENT;
}

// --- Well-known folders ----------------------------------------------------

XpString xpGetSpecialFolderPath(int32_t number, bool create)
{
    XpString path;
    // The program's folder is cut from the path of its file; create has no effect on it.
    if (number == XP_FOLDER_PROGRAM) {
        const XpString file = XpString::FromUtf8(xpProgramFilePath());
        return file.IsEmpty() ? file : XpFileOperation::GetFolder(file);
    }
    path = XpString::FromUtf8(SpecialFolderUtf8(number));
    // XP_FOLDER_PROGRAM_FILE names a file, so it must not reach EnsureFolder, which would treat
    // its path as a folder.
    if (path.IsEmpty() || !create || number == XP_FOLDER_PROGRAM_FILE)
        return path;
    return XpFileOperation::EnsureFolder(path) == XP_OK ? path : XpString();
}

XpString xpGetSpecialFolderDisplayName(int32_t number)
{
    if (number < XP_FOLDER_PICTURES || number > XP_FOLDER_SHARED_DOCUMENTS)
        return XpString();
    return XpFileOperation::GetFileName(xpGetSpecialFolderPath(number, false));
}

XpString xpGetProgramRelativePath(const XpString& name)
{
    const XpString folder = xpGetSpecialFolderPath(XP_FOLDER_PROGRAM, false);
    if (folder.IsEmpty())
        return XpString();
    const XpString path = XpFileOperation::JoinPath(folder, name);
    return XpFileOperation::FileExists(path) ? path : XpString();
}

XpString xpMakePrivateFolder(const XpString& parent, const XpString& prefix)
{
    if (parent.IsEmpty())
        return XpString();
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string;
    // afterwards it holds the name of the folder made.
    std::string pattern = XpFsInternal::OsPath(XpFileOperation::JoinPath(parent, prefix + XpString(u"XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        return XpString();
    return MakeString(xpUtf8ToUtf16(pattern));
}

XpString xpMakeProcessFolder(const XpString& parent, const XpString& prefix)
{
    // Process 1234 with prefix "ab-" gets "ab-1234-" and six random characters. ProcessFolderOwner
    // reads this form back, so the two must change together.
    return xpMakePrivateFolder(parent, prefix + XpString::FromUtf8(std::to_string(::getpid()) + "-"));
}

int32_t xpRemoveAbandonedProcessFolders(const XpString& parent, const XpString& prefix)
{
    // An empty prefix would match foreign folders that merely look like a number, a dash and six
    // characters.
    if (parent.IsEmpty() || prefix.IsEmpty())
        return 0;
    const std::string folder = XpFsInternal::OsPath(parent);
    const std::string start = prefix.ToUtf8();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    // Paths are collected first and deleted after closedir, so the folder doesn't change while it
    // is being read.
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        const pid_t owner = ProcessFolderOwner(name, start);
        // An id since taken by another process counts as running too: its folder is kept until a
        // later call finds the id free.
        if (owner <= 0 || ProcessRuns(owner))
            continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat info {};
        // lstat doesn't follow links, so a symbolic link with a fitting name is passed over, as is
        // a folder of another user.
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
            abandoned.push_back(path);
    }
    ::closedir(dir);
    int32_t removed = 0;
    for (const std::string& path : abandoned)
        if (XpFileOperation::DeleteFolderTree(MakeString(xpUtf8ToUtf16(path)), true, nullptr) == XP_OK)
            ++removed;
    return removed;
}

// Finds the longest mount point that contains the path, by text alone: links aren't resolved. With
// "/media" and "/media/usb" mounted, "/media/usb/a" gives "/media/usb" but "/media/usbx" gives
// "/media". A path that isn't absolute gives an empty string.
XpString xpGetPathRoot(const XpString& path)
{
    const View p = path.GetView();
    if (p.empty() || p.front() != kSep)
        return XpString();
    std::u16string best(1, kSep);
    for (const std::string& point : xpMountPoints()) {
        const std::u16string mount = xpUtf8ToUtf16(point);
        // best holds at least the root, so the size test also drops empty entries before front()
        // looks at them.
        if (mount.size() <= best.size() || mount.front() != kSep)
            continue;
        if (p.starts_with(mount) && (p.size() == mount.size() || p[mount.size()] == kSep))
            best = mount;
    }
    return MakeString(best);
}

// Orders names with digit runs compared as numbers, so "a2" comes before "a10". A result of 0
// doesn't mean identical names: "A01" and "a1" compare equal, since case and leading zeros don't
// count.
int32_t xpCompareFileNamesLogical(const XpString& a, const XpString& b)
{
    const View x = a.GetView();
    const View y = b.GetView();
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (IsDigit(x[i]) && IsDigit(y[j])) {
            const View m = SignificantDigits(x, i);
            const View n = SignificantDigits(y, j);
            // Without leading zeros the longer run is the larger number, and runs of one length
            // compare digit by digit. Nothing is converted to an integer, so no run is long enough
            // to overflow.
            if (m.size() != n.size())
                return m.size() < n.size() ? -1 : 1;
            if (const int order = m.compare(n); order != 0)
                return order < 0 ? -1 : 1;
            // Both indices already stand past their runs and must not be advanced again.
            continue;
        }
        const char16_t c = XpFsInternal::FoldCase(x[i]);
        const char16_t d = XpFsInternal::FoldCase(y[j]);
        if (c != d)
            return c < d ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is the beginning of the other as far as compared: the one with text left comes
    // last.
    if (i < x.size())
        return 1;
    if (j < y.size())
        return -1;
    return 0;
}

// Replaces a leading special folder by its display name: with "/home/u/Documents" shown as
// "Documents", "/home/u/Documents/x" becomes "Documents/x". The first match in folder number order
// wins, not the longest.
XpString xpGetDisplayPath(const XpString& path)
{
    const View p = path.GetView();
    const DisplayTable& table = DisplayFolders();
    for (int k = 0; k < table.count; ++k) {
        const View folder = table.folders[k].path.GetView();
        if (p.starts_with(folder) && (p.size() == folder.size() || p[folder.size()] == kSep))
            return xpGetDisplayText(table.folders[k].name + MakeString(p.substr(folder.size())));
    }
    return xpGetDisplayText(path);
}

XpString xpGetDisplayText(const XpString& text)
{
    return MakeString(xpDisplayText(text.GetView()));
}

// --- Storage devices -------------------------------------------------------

XpResult xpGetStorageDeviceIds(const XpString& volumeRoot, int32_t* busType, int32_t* vendorId,
                               int32_t* productId, XpString* vendor, XpString* product, bool checkDrive)
{
    // This early return leaves the outputs untouched; past it, each output that was asked for is
    // written whatever the result.
    if (checkDrive && !XpFileOperation::FolderExists(volumeRoot))
        return XP_E_FILE_NOT_FOUND;
    XpStorageDeviceIds ids;
    const XpResult result = xpGetVolumeStorageDevice(volumeRoot, &ids);
    if (busType)
        *busType = ids.busType;
    if (vendorId)
        *vendorId = ids.vendorId;
    if (productId)
        *productId = ids.productId;
    if (vendor)
        *vendor = XpString::FromUtf8(ids.vendor);
    if (product)
        *product = XpString::FromUtf8(ids.product);
    return result;
}

XpResult xpGetUsbSerialAndBcdDevice(const XpString& volumeRoot, XpString* serial, int32_t* bcdDevice,
                                    bool checkDrive)
{
    if (checkDrive && !XpFileOperation::FolderExists(volumeRoot))
        return XP_E_FILE_NOT_FOUND;
    XpStorageDeviceIds ids;
    const XpResult result = xpGetVolumeStorageDevice(volumeRoot, &ids);
    // Unlike in xpGetStorageDeviceIds, the outputs change only on success, so a caller's earlier
    // values survive a failure.
    if (result == XP_OK) {
        if (serial)
            *serial = XpString::FromUtf8(ids.serial);
        if (bcdDevice)
            *bcdDevice = ids.bcdDevice;
    }
    return result;
}
