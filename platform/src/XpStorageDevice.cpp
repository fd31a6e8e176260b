#include "platform/XpStorageDevice.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>

namespace {

// Attribute files of the device tree are one short line.
constexpr std::streamsize kMaxAttribute = 256;
// Folders climbed from the block device before giving up.
constexpr int kMaxDepth = 64;

bool isFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first line of an attribute file without surrounding blanks; empty
// when the file is missing.
std::string readAttribute(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::string text(static_cast<std::size_t>(kMaxAttribute), '\0');
    in.read(text.data(), kMaxAttribute);
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t end = text.find('\n');
    if (end != std::string::npos)
        text.resize(end);
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A 16-bit hexadecimal attribute ("04b4"); -1 when missing or malformed.
int32_t readHex16(const std::string& path)
{
    const std::string text = readAttribute(path);
    if (text.empty() || text.size() > 4)
        return -1;
    int32_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

std::string realPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool isWithin(std::string_view path, std::string_view root)
{
    return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

} // namespace

int32_t xpQueryStorageDevice(uint64_t blockDevice, XpStorageDeviceIds* ids, const std::string& sysfsRoot)
{
    const std::string root = realPath(sysfsRoot);
    if (root.empty())
        return XP_STORAGE_NOT_SUPPORTED;
    const std::string link = sysfsRoot + "/dev/block/" + std::to_string(major(static_cast<dev_t>(blockDevice))) +
                             ":" + std::to_string(minor(static_cast<dev_t>(blockDevice)));
    std::string folder = realPath(link);
    if (!isWithin(folder, root))
        return XP_STORAGE_NOT_SUPPORTED;

    // A partition's disk carries the SCSI inquiry texts, used when the USB
    // device has no descriptor strings.
    std::string disk = folder;
    if (isFile(folder + "/partition"))
        disk = folder.substr(0, folder.rfind('/'));

    // The USB device is the nearest ancestor with vendor and product ids (its
    // interfaces, between it and the disk, have none).
    for (int depth = 0; depth < kMaxDepth && isWithin(folder, root); ++depth) {
        if (isFile(folder + "/idVendor") && isFile(folder + "/idProduct")) {
            const int32_t vendorId = readHex16(folder + "/idVendor");
            const int32_t productId = readHex16(folder + "/idProduct");
            if (vendorId < 0 || productId < 0)
                return XP_STORAGE_NOT_SUPPORTED;
            if (ids) {
                ids->busType = XP_STORAGE_BUS_USB;
                ids->vendorId = vendorId;
                ids->productId = productId;
                ids->vendor = readAttribute(folder + "/manufacturer");
                if (ids->vendor.empty())
                    ids->vendor = readAttribute(disk + "/device/vendor");
                ids->product = readAttribute(folder + "/product");
                if (ids->product.empty())
                    ids->product = readAttribute(disk + "/device/model");
                ids->serial = readAttribute(folder + "/serial");
                const int32_t release = readHex16(folder + "/bcdDevice");
                ids->bcdDevice = release < 0 ? 0 : release;
            }
            return 0;
        }
        folder.resize(folder.rfind('/'));
    }
    return XP_STORAGE_NOT_SUPPORTED;
}
