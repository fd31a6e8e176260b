#pragma once
// Identification of the storage device behind a block device: bus type,
// vendor and product ids and texts, USB serial number and device release.
//
// A memory card in a USB reader, or a camera that shows its memory as a USB
// disk, is a USB device in the kernel's device tree, an ancestor of the
// block device of the mounted volume; its descriptor values are read from
// there (idVendor, idProduct, manufacturer, product, serial, bcdDevice).
// A block device with no USB device above it (an internal disk, a card in a
// built-in reader, a network or memory file system) answers "not supported"
// (the file family's 0x8116).

#include <cstdint>
#include <string>

inline constexpr int32_t XP_STORAGE_NOT_SUPPORTED = 0x8116;

// Bus types of a storage device.
inline constexpr int32_t XP_STORAGE_BUS_UNKNOWN = 0;
inline constexpr int32_t XP_STORAGE_BUS_USB = 3;
inline constexpr int32_t XP_STORAGE_BUS_1394 = 4;
inline constexpr int32_t XP_STORAGE_BUS_PCMCIA = 5;

struct XpStorageDeviceIds {
    int32_t busType = XP_STORAGE_BUS_UNKNOWN;
    int32_t vendorId = -1;
    int32_t productId = -1;
    std::string vendor;  // UTF-8
    std::string product; // UTF-8
    std::string serial;  // the USB serial number; empty when the device has none
    int32_t bcdDevice = 0; // the device release number

    bool operator==(const XpStorageDeviceIds&) const = default;
};

// The kernel's device tree; tests pass a tree of their own.
inline constexpr const char* XP_SYSFS_ROOT = "/sys";

// The device behind the block device with this number (a st_dev or st_rdev
// value): 0 with ids filled, or 0x8116 with ids left at their defaults.
int32_t xpQueryStorageDevice(uint64_t blockDevice, XpStorageDeviceIds* ids,
                             const std::string& sysfsRoot = XP_SYSFS_ROOT);
