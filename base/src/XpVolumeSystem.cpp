// The system's mount-table provider: the process's mount table
// (/proc/self/mountinfo), the kernel's device tree (/sys/dev/block), the
// device database of udev (/dev/disk/by-uuid, /dev/disk/by-label) and
// statvfs.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "XpFsInternal.h"
#include "base/XpVolume.h"
#include "platform/XpMountTable.h"

namespace {

using namespace std::string_view_literals;

// A FAT file system with this many clusters or more is FAT32.
constexpr uint64_t kFat32MinClusters = 65525;

constexpr std::array kNetworkTypes = {
    "nfs"sv, "nfs4"sv, "cifs"sv, "smb3"sv, "smbfs"sv, "ncpfs"sv, "afs"sv, "ceph"sv, "glusterfs"sv,
    "9p"sv, "davfs"sv, "fuse.sshfs"sv, "fuse.davfs2"sv, "fuse.rclone"sv, "fuse.glusterfs"sv,
};

// The whole type name has to match, so "nfsd" is not taken for "nfs". A type that is not in the
// list goes on to the later tests of DriveTypeOf.
bool IsNetworkType(std::string_view type)
{
    for (const std::string_view network : kNetworkTypes) {
        if (type == network)
            return true;
    }
    return false;
}

// Gives the first line without its newline. A file that is empty or cannot be opened gives an
// empty string, which the callers read as "not removable" or as partition 0.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Device 8:1 gives "/sys/dev/block/8:1", which is a symbolic link into the real device tree.
std::string DeviceFolder(uint64_t device)
{
    return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The folder of the whole disk in the kernel's device tree: a partition's
// parent.
std::string DiskFolder(uint64_t device)
{
    // The link has to be resolved first, since the textual parent of "/sys/dev/block/8:1" is no
    // disk. realpath allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(DeviceFolder(device).c_str(), nullptr), &std::free);
    if (!real)
        return std::string();
    std::string folder = real.get();
    struct stat st;
    // Only a partition has a file named "partition". A path ending in "/block/sda/sda1" is cut to
    // "/block/sda", while the path of a whole disk stays as it is.
    if (::stat((folder + "/partition").c_str(), &st) == 0) {
        const std::size_t slash = folder.rfind('/');
        if (slash != std::string::npos)
            folder.resize(slash);
    }
    return folder;
}

// Disks the kernel marks removable, and memory cards in built-in readers
// (which it does not).
bool IsRemovableDisk(uint64_t device)
{
    const std::string disk = DiskFolder(device);
    if (disk.empty())
        return false;
    if (ReadSmallFile(disk + "/removable") == "1")
        return true;
    // Without a slash, npos + 1 wraps to 0 and the whole string is tested.
    const std::size_t slash = disk.rfind('/');
    return std::string_view(disk).substr(slash + 1).starts_with("mmcblk");
}

// The order of the tests matters. Network types come first, so a mounted subfolder of a remote
// share is still remote. squashfs has to come before the "/dev/" test, or an image on "/dev/loop0"
// could pass for a fixed disk.
int32_t DriveTypeOf(const std::string& root, const std::string& mountPoint, const std::string& type,
                    const std::string& source, uint64_t device)
{
    if (IsNetworkType(type))
        return XP_DRIVE_REMOTE;
    // A part of another file system mounted elsewhere (the subvolumes of
    // btrfs excepted) is no volume of its own.
    if (root != "/" && mountPoint != "/" && type != "btrfs")
        return XP_DRIVE_UNKNOWN;
    if (type == "iso9660" || type == "udf" || source.starts_with("/dev/sr"))
        return XP_DRIVE_CDROM;
    if (type == "tmpfs" || type == "ramfs")
        return XP_DRIVE_RAMDISK;
    if (type == "squashfs")
        return XP_DRIVE_UNKNOWN; // read-only images of software
    if (source.starts_with("/dev/"))
        return IsRemovableDisk(device) ? XP_DRIVE_REMOVABLE : XP_DRIVE_FIXED;
    // The root mount can have a source that is no device node, such as an overlay, and still
    // counts as a fixed drive.
    if (mountPoint == "/")
        return XP_DRIVE_FIXED;
    return XP_DRIVE_UNKNOWN;
}

// Compares whole items between commas, so "ro" is not found in "rw,errors=remount-ro", where a
// plain substring search would hit.
bool HasOption(const std::string& options, std::string_view option)
{
    std::size_t start = 0;
    // The <= lets the piece after the last comma be examined even when it is empty. The last piece
    // sets start to size + 1, which ends the loop.
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos)
            end = options.size();
        if (std::string_view(options).substr(start, end - start) == option)
            return true;
        start = end + 1;
    }
    return false;
}

// The name in a folder of udev's device database whose link leads to the
// device; empty when none does.
std::string LinkNameOf(const char* folder, uint64_t device)
{
    DIR* dir = ::opendir(folder);
    if (!dir)
        return std::string();
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st;
        // Flags of 0 make fstatat follow the link, so st_rdev is the number of the device node it
        // leads to. A dangling link fails here and is passed over.
        if (::fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// udev writes unusual characters of names as \xHH.
std::string DecodeLinkName(const std::string& name)
{
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // "MY\x20DISK" becomes "MY DISK": i += 3 and the loop's ++i together pass the four
        // characters of the escape. A sequence that is cut short or not hexadecimal is copied as
        // it stands.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const std::string hex = name.substr(i + 2, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                decoded.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        decoded.push_back(name[i]);
    }
    return decoded;
}

// A 32-bit serial number from a file-system identifier: FAT's "1234-ABCD"
// is the number itself, NTFS's 16 digits end with it, other (128-bit)
// identifiers give their first 32 bits.
uint32_t SerialFromUuid(std::string_view uuid)
{
    std::string digits;
    for (const char c : uuid) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            digits.push_back(c);
    }
    // An empty name, as LinkNameOf gives when no link fits, ends here; 0 stands for "no serial
    // number".
    if (digits.empty())
        return 0;
    // At most 8 digits are kept, so the value fits 32 bits. "01D2A3B4C5D6E7F8" gives 0xC5D6E7F8,
    // and a UUID beginning "3e6be9de-8139" gives 0x3E6BE9DE.
    if (digits.size() > 8)
        digits = digits.size() == 16 ? digits.substr(8) : digits.substr(0, 8);
    return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

// Holds no data of its own. GetMounts takes a fresh snapshot on each call, and the other methods
// look up the entry they are given by its root path or its device.
class SystemMountTable final : public IXpMountTableProvider {
public:
    std::vector<XpMountEntry> GetMounts() override
    {
        std::vector<XpMountEntry> mounts;
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        while (std::getline(table, line)) {
            // id parent major:minor root mount-point options [optional...] - type source super-options
            std::istringstream fields(line);
            std::string id, parent, numbers, root, point, options, field;
            if (!(fields >> id >> parent >> numbers >> root >> point >> options))
                continue;
            // The number of optional fields varies and may be zero, so the lone "-" is the only
            // mark to go by. A line without it runs out here and is dropped by the next read.
            while (fields >> field && field != "-") {
            }
            std::string type, source, superOptions;
            if (!(fields >> type >> source))
                continue;
            // Left unchecked on purpose of the format: with no super-options the string stays
            // empty and HasOption finds nothing in it.
            fields >> superOptions;

            unsigned long high = 0, low = 0;
            if (std::sscanf(numbers.c_str(), "%lu:%lu", &high, &low) != 2)
                continue;
            XpMountEntry entry;
            std::string mountPoint = xpDecodeMountField(point);
            // The table writes a space inside a name as \040, so a line can be split at blanks
            // first and its fields decoded only afterwards.
            entry.device = xpDecodeMountField(source);
            entry.fileSystem = type;
            entry.deviceNumber = makedev(static_cast<unsigned>(high), static_cast<unsigned>(low));
            entry.driveType = DriveTypeOf(xpDecodeMountField(root), mountPoint, type, entry.device, entry.deviceNumber);
            // Either the mount alone or the whole file system can be read-only, and one of them is
            // enough.
            entry.readOnly = HasOption(options, "ro") || HasOption(superOptions, "ro");
            // Roots end in a separator: "/mnt/usb" becomes "/mnt/usb/", while "/" stays as it is.
            if (!mountPoint.ends_with('/'))
                mountPoint.push_back('/');
            entry.root = XpString::FromUtf8(mountPoint);
            mounts.push_back(std::move(entry));
        }
        return mounts;
    }

    bool GetVolumeInformation(const XpMountEntry& mount, XpVolumeInformation* information) override
    {
        struct statvfs fs;
        if (!information || ::statvfs(XpFsInternal::OsPath(mount.root).c_str(), &fs) != 0)
            return false;
        XpVolumeInformation info;
        info.readOnly = mount.readOnly || (fs.f_flag & ST_RDONLY) != 0;
        // On vfat a block of statvfs is a cluster, so f_blocks can be held against the limit:
        // 65524 gives FAT, 65525 gives FAT32.
        if (mount.fileSystem == "vfat")
            info.fileSystemName = fs.f_blocks >= kFat32MinClusters ? u"FAT32" : u"FAT";
        else if (mount.fileSystem == "msdos")
            info.fileSystemName = u"FAT";
        else if (mount.fileSystem == "ntfs" || mount.fileSystem == "ntfs3")
            info.fileSystemName = u"NTFS";
        else
            info.fileSystemName = XpString::FromUtf8(mount.fileSystem);
        // Only a device node can have udev links and a folder under /sys/dev/block. For other
        // sources the serial number, label and partition number keep their initial values.
        if (mount.device.starts_with("/dev/")) {
            info.serialNumber = SerialFromUuid(LinkNameOf("/dev/disk/by-uuid", mount.deviceNumber));
            info.label = XpString::FromUtf8(DecodeLinkName(LinkNameOf("/dev/disk/by-label", mount.deviceNumber)));
            // A whole disk has no such file; the empty string then converts to 0.
            const std::string partition = ReadSmallFile(DeviceFolder(mount.deviceNumber) + "/partition");
            info.partitionNumber = static_cast<uint32_t>(std::strtoul(partition.c_str(), nullptr, 10));
        }
        *information = info;
        return true;
    }

    bool GetSpace(const XpMountEntry& mount, XpVolumeSpace* space) override
    {
        struct statvfs fs;
        if (!space || ::statvfs(XpFsInternal::OsPath(mount.root).c_str(), &fs) != 0)
            return false;
        // f_blocks, f_bfree and f_bavail count units of f_frsize; f_bsize steps in only when that
        // is 0. 1000 blocks of 4096 bytes make 4096000 bytes.
        const auto unit = static_cast<int64_t>(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
        space->totalBytes = static_cast<int64_t>(fs.f_blocks) * unit;
        space->freeBytes = static_cast<int64_t>(fs.f_bfree) * unit;
        // f_bavail leaves out the blocks reserved for privileged users, so this can be less than
        // freeBytes.
        space->availableBytes = static_cast<int64_t>(fs.f_bavail) * unit;
        space->clusterSize = static_cast<uint32_t>(fs.f_bsize);
        return true;
    }

    XpResult GetStorageDevice(const XpMountEntry& mount, XpStorageDeviceIds* ids) override
    {
        // File systems over several devices (btrfs) report a number of
        // their own; the device they were mounted from leads to the disk.
        uint64_t device = mount.deviceNumber;
        struct stat st;
        if (mount.device.starts_with("/dev/") && ::stat(mount.device.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            device = st.st_rdev;
        return xpQueryStorageDevice(device, ids);
    }
};

} // namespace

XpSharedPtr<IXpMountTableProvider> xpCreateSystemMountTableProvider()
{
    return XpSharedPtr<IXpMountTableProvider>(new SystemMountTable);
}
