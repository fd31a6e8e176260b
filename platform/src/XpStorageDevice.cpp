#include "platform/XpStorageDevice.h"

int32_t xpQueryStorageDeviceIds(const std::string&, XpStorageDeviceIds*)
{
    return XP_STORAGE_NOT_SUPPORTED;
}

int32_t xpQueryUsbSerialAndBcdDevice(const std::string&, std::string*, int32_t*)
{
    return XP_STORAGE_NOT_SUPPORTED;
}
