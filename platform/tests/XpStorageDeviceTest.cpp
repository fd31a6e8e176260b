/*
 * Runs xpQueryStorageDevice against device trees built in a temporary directory, so no real
 * hardware is needed. Each test fills a FakeSysfs below the fixture's directory, then queries
 * device numbers with that tree's root as the last argument. One test compares whole identity
 * records, which PrintTo spells out on a mismatch; the other expects XP_STORAGE_NOT_SUPPORTED and
 * a record without an identity. The fixture removes the directory after each test.
 */
#include "platform/XpStorageDevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "fixtures/FakeSysfs.h"

// Found by the test framework next to the record (its namespace).
static void PrintTo(const XpStorageDeviceIds& ids, std::ostream* out)
{
    *out << "bus " << ids.busType << std::hex << " " << ids.vendorId << ":" << ids.productId << std::dec << " \""
         << ids.vendor << "\" \"" << ids.product << "\" serial \"" << ids.serial << "\" release " << std::hex
         << ids.bcdDevice;
}

namespace xp_storage_device_test {

namespace {

using xpfixtures::FakeSysfs;

class XpStorageDeviceTest : public ::testing::Test {
protected:
    XpStorageDeviceTest()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; m_dir is set only if the directory was created.
        std::string pattern = (std::filesystem::temp_directory_path() / "XpStorageDeviceTest-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_dir = pattern;
    }
    ~XpStorageDeviceTest() override
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::filesystem::path m_dir;
};

TEST_F(XpStorageDeviceTest, UsbDeviceAboveTheVolumeAnswersItsDescriptor)
{
    FakeSysfs sysfs(m_dir / "sys");
    sysfs.AddDisk(8, 16, {FakeSysfs::UsbCardReader()});
    // A camera without descriptor texts is named by its SCSI inquiry data.
    sysfs.AddDisk(8, 32, {FakeSysfs::UsbDevice{"04A9", "3218", "", "", "", ""}, "Vize    ", "Camera Memory   "});

    const XpStorageDeviceIds reader{XP_STORAGE_BUS_USB, 0x05e3, 0x0751, "Generic", "USB Storage", "000000001206",
                                    0x1406};
    const struct {
        const char* what;
        uint64_t device;
        XpStorageDeviceIds expected;
    } cases[] = {
        {"card reader: the mounted partition", makedev(8, 17), reader},
        {"card reader: the whole disk", makedev(8, 16), reader},
        {"camera", makedev(8, 33), {XP_STORAGE_BUS_USB, 0x04a9, 0x3218, "Vize", "Camera Memory", "", 0}},
    };
    for (const auto& c : cases) {
        // A fresh record for each case keeps one answer from passing for the next.
        XpStorageDeviceIds ids;
        ASSERT_EQ(xpQueryStorageDevice(c.device, &ids, sysfs.Root()), 0) << c.what;
        EXPECT_EQ(ids, c.expected) << c.what;
    }
    // A null record is allowed: the caller then learns only whether the device is supported.
    EXPECT_EQ(xpQueryStorageDevice(makedev(8, 17), nullptr, sysfs.Root()), 0);
}

TEST_F(XpStorageDeviceTest, NoUsbDeviceBehindTheVolumeIsNotSupported)
{
    FakeSysfs sysfs(m_dir / "sys");
    sysfs.AddDisk(8, 0, {}); // an internal disk
    FakeSysfs::UsbDevice broken = FakeSysfs::UsbCardReader();
    broken.idVendor = "12345"; // more than 16 bits
    sysfs.AddDisk(8, 16, {broken});
    FakeSysfs::UsbDevice garbled = FakeSysfs::UsbCardReader();
    // The g is no hexadecimal digit, so the id must be refused as a whole, not read as far as the
    // 7.
    garbled.idProduct = "0x7g";
    sysfs.AddDisk(8, 32, {garbled});

    struct Case {
        const char* what;
        uint64_t device;
        // Held as a string because the last case's root is built from a temporary path.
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

} // namespace xp_storage_device_test
