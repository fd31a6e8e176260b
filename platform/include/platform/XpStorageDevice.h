#pragma once
// Identification of the storage device behind a mounted volume (bus type,
// vendor and product ids and texts, USB serial number and device release).
//
// No source of these answers exists on this system: every query answers
// "not supported" (the file family's 0x8116) and leaves its outputs as they
// were.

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
    std::string vendor;   // UTF-8
    std::string product;  // UTF-8
};

// volumeRoot: the mount point (UTF-8). 0 with ids filled, or a code.
int32_t xpQueryStorageDeviceIds(const std::string& volumeRoot, XpStorageDeviceIds* ids);

// The USB serial number (UTF-8) and the device release number (bcdDevice).
int32_t xpQueryUsbSerialAndBcdDevice(const std::string& volumeRoot, std::string* serial, int32_t* bcdDevice);
