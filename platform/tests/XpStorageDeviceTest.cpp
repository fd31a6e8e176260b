#include "platform/XpStorageDevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>

#include "fixtures/FakeSysfs.h"

namespace {

using xpfixtures::FakeSysfs;

class XpStorageDeviceTest : public ::testing::Test {
protected:
    XpStorageDeviceTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "XpStorageDeviceTest-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_dir = pattern;
    }
    ~XpStorageDeviceTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::filesystem::path m_dir;
};

TEST_F(XpStorageDeviceTest, CardReaderOnUsbAnswersItsDescriptor)
{
    FakeSysfs sysfs(m_dir / "sys");
    sysfs.AddDisk(8, 16, {FakeSysfs::UsbCardReader()});

    // The partition of the mounted volume and the whole disk lead to the
    // same USB device.
    for (const uint32_t minor : {17u, 16u}) {
        XpStorageDeviceIds ids;
        ASSERT_EQ(xpQueryStorageDevice(makedev(8, minor), &ids, sysfs.Root()), 0) << minor;
        EXPECT_EQ(ids.busType, XP_STORAGE_BUS_USB);
        EXPECT_EQ(ids.vendorId, 0x05e3);
        EXPECT_EQ(ids.productId, 0x0751);
        EXPECT_EQ(ids.vendor, "Generic");
        EXPECT_EQ(ids.product, "USB Storage");
        EXPECT_EQ(ids.serial, "000000001206");
        EXPECT_EQ(ids.bcdDevice, 0x1406);
    }
    EXPECT_EQ(xpQueryStorageDevice(makedev(8, 17), nullptr, sysfs.Root()), 0);
}

TEST_F(XpStorageDeviceTest, DeviceWithoutDescriptorTextsIsNamedByItsInquiryData)
{
    FakeSysfs sysfs(m_dir / "sys");
    FakeSysfs::Disk camera{FakeSysfs::UsbDevice{"04A9", "3218", "", "", "", ""}, "Vize    ", "Camera Memory   "};
    sysfs.AddDisk(8, 32, camera);

    XpStorageDeviceIds ids;
    ASSERT_EQ(xpQueryStorageDevice(makedev(8, 33), &ids, sysfs.Root()), 0);
    EXPECT_EQ(ids.vendorId, 0x04a9);
    EXPECT_EQ(ids.productId, 0x3218);
    EXPECT_EQ(ids.vendor, "Vize");
    EXPECT_EQ(ids.product, "Camera Memory");
    EXPECT_EQ(ids.serial, "");
    EXPECT_EQ(ids.bcdDevice, 0);
}

TEST_F(XpStorageDeviceTest, NoUsbDeviceBehindTheVolumeIsNotSupported)
{
    FakeSysfs sysfs(m_dir / "sys");
    sysfs.AddDisk(8, 0, {}); // an internal disk
    FakeSysfs::UsbDevice broken = FakeSysfs::UsbCardReader();
    broken.idVendor = "12345"; // more than 16 bits
    sysfs.AddDisk(8, 16, {broken});
    FakeSysfs::UsbDevice garbled = FakeSysfs::UsbCardReader();
    garbled.idProduct = "0x7g";
    sysfs.AddDisk(8, 32, {garbled});

    struct Case {
        const char* what;
        uint64_t device;
        std::string root;
    } cases[] = {
        {"internal disk", makedev(8, 1), sysfs.Root()},
        {"no such device", makedev(8, 48), sysfs.Root()},
        {"memory file system", makedev(0, 42), sysfs.Root()},
        {"vendor id too long", makedev(8, 17), sysfs.Root()},
        {"product id not hexadecimal", makedev(8, 33), sysfs.Root()},
        {"no device tree", makedev(8, 17), (m_dir / "none").string()},
    };
    for (const Case& c : cases) {
        XpStorageDeviceIds ids;
        EXPECT_EQ(xpQueryStorageDevice(c.device, &ids, c.root), XP_STORAGE_NOT_SUPPORTED) << c.what;
        EXPECT_EQ(ids.busType, XP_STORAGE_BUS_UNKNOWN) << c.what;
        EXPECT_EQ(ids.vendorId, -1) << c.what;
        EXPECT_EQ(ids.productId, -1) << c.what;
        EXPECT_EQ(ids.vendor, "") << c.what;
    }
}

} // namespace
