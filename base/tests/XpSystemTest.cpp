/*
 * Exercises machine figures, folder lookup, path and name helpers, the single-instance lock, USB
 * device lookup and per-process scratch folders. Many checks compare one answer with another, or
 * with the operating system, because the right value differs from machine to machine. Tests that
 * need a known state build it: a temporary folder, an environment variable, or a fake mount table
 * with a fake device tree. The environment variable is shared by the whole test program, so the
 * test that changes it has to put it back. Failing calls are checked too, both for what they
 * return and for what they do to the caller's variables.
 */
#include <gtest/gtest.h>

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "XpFakeMountTable.h"
#include "fixtures/FakeSysfs.h"
#include "fixtures/ProcessFolders.h"
#include "fixtures/XpTempDir.h"
#include "platform/XpMountTable.h"
#include "platform/XpStorageDevice.h"
#include "platform/XpUserFolders.h"

namespace xp_system_test {

namespace {

namespace fs = std::filesystem;
using Op = XpFileOperation;

XpString W(const char16_t* text) { return XpString(text); }

// A program path of its own per test run, so that parallel runs of the test
// program never share a lock.
XpString UniqueProgramPath(const char* tag)
{
    // The process id separates runs going on at the same time, and the time separates a later run
    // that happens to get the same id. No test creates this path; it serves only as a name to lock
    // on.
    return XpString::FromUtf8("/opt/Xp-Test/" + std::string(tag) + "-" + std::to_string(getpid()) + "-" +
                              std::to_string(std::time(nullptr)) + "/Pellora");
}

} // namespace

TEST(XpSystemTest, MachineFigures)
{
    EXPECT_GE(xpGetProcessorCount(), 1);
    EXPECT_GT(xpGetPhysicalMemory(), 0u);
    EXPECT_GT(xpGetAvailablePhysicalMemory(), 0u);
    // Available memory can change between two calls, so it is held against the fixed total and not
    // against an earlier reading.
    EXPECT_LE(xpGetAvailablePhysicalMemory(), xpGetPhysicalMemory());
    EXPECT_NEAR(static_cast<double>(xpGetTime64()), static_cast<double>(std::time(nullptr)), 5.0);

    // The checks below accept zero but not -1, so a number the call failed to fill in shows up.
    int32_t platform = -1, major = -1, minor = -1;
    EXPECT_EQ(xpGetOSVersion(&platform, &major, &minor), XP_OK);
    EXPECT_EQ(platform, XP_OS_FAMILY_CURRENT);
    EXPECT_GE(major, 2);
    EXPECT_GE(minor, 0);
    EXPECT_EQ(xpGetOSVersion(nullptr, nullptr, nullptr), XP_OK);
    EXPECT_TRUE(xpIsWindowsNT());
}

TEST(XpSystemTest, SpecialFolders)
{
    EXPECT_EQ(xpGetSpecialFolderPath(15, false), u"");
    EXPECT_EQ(xpGetSpecialFolderPath(-1, false), u"");
    // This walks the constants as consecutive numbers. Even with creation switched on, a shared
    // folder is answered with an empty path.
    for (int32_t shared = XP_FOLDER_SHARED_PICTURES; shared <= XP_FOLDER_SHARED_DOCUMENTS; ++shared)
        EXPECT_EQ(xpGetSpecialFolderPath(shared, true), u"");

    const XpString program = xpGetSpecialFolderPath(XP_FOLDER_PROGRAM, false);
    ASSERT_FALSE(program.IsEmpty());
    // The closing slash matters to callers that append a file name directly. GetFolder keeps it as
    // well, which is why its result can equal this path below.
    EXPECT_EQ(program[program.GetLength() - 1], u'/');
    const XpString programFile = xpGetSpecialFolderPath(XP_FOLDER_PROGRAM_FILE, false);
    EXPECT_TRUE(Op::FileExists(programFile));
    EXPECT_EQ(Op::GetFolder(programFile), program);

    const XpString temp = xpGetSpecialFolderPath(XP_FOLDER_TEMP, false);
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp[temp.GetLength() - 1], u'/');
    EXPECT_TRUE(Op::FolderExists(temp));

    EXPECT_EQ(xpGetSpecialFolderPath(XP_FOLDER_PROFILE, false), XpString::FromUtf8(xpUserHomeFolder()));
    // The display name is the last part of the folder's path. The application data folder has none
    // and gives an empty string.
    EXPECT_EQ(xpGetSpecialFolderDisplayName(XP_FOLDER_PICTURES),
              Op::GetFileName(xpGetSpecialFolderPath(XP_FOLDER_PICTURES, false)));
    EXPECT_EQ(xpGetSpecialFolderDisplayName(XP_FOLDER_APPDATA), u"");

    // The program's own file is found beside it; anything else is not.
    EXPECT_EQ(xpGetProgramRelativePath(Op::GetFileName(programFile)), programFile);
    // The lookup tests for existence: a missing file gives an empty string, not the path where it
    // would have been.
    EXPECT_EQ(xpGetProgramRelativePath(W(u"no-such-file.xml")), u"");
}

TEST(XpSystemTest, SpecialFolderCreateMakesMissingLevels)
{
    const xpfixtures::XpTempDir temp;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string restore = saved ? saved : "";
    // Two levels are missing here, deep and config, so creating only the last one would not be
    // enough.
    const std::string config = temp.Native("deep/config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // Without creation the path is still answered, although nothing exists there. This call has to
    // come before the creating one, or the check that nothing was made would prove nothing.
    EXPECT_EQ(xpGetSpecialFolderPath(XP_FOLDER_APPDATA, false), XpString::FromUtf8(config));
    EXPECT_FALSE(fs::exists(config));
    EXPECT_EQ(xpGetSpecialFolderPath(XP_FOLDER_APPDATA, true), XpString::FromUtf8(config));
    EXPECT_TRUE(fs::is_directory(config));

    // A file in the way: the folder cannot be had.
    fs::remove(config);
    temp.Write("deep/config", "x");
    EXPECT_EQ(xpGetSpecialFolderPath(XP_FOLDER_APPDATA, true), u"");

    // A variable that was unset must be unset again, since an empty value is not the same as none.
    // The EXPECT checks above do not leave the function, so this is reached after a failed check
    // too.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(XpSystemTest, UserDirsFileParsing)
{
    const std::string text = "# written by the desktop\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "XDG_PICTURES_DIR=\"$HOME/Bilder/Mit \\\"Zitat\\\"\"\n"
                             "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                             "XDG_VIDEOS_DIR=\"$HOME\"\n"
                             "XDG_DOCUMENTS_DIR=\"relative/docs\"\n"
                             "XDG_TEMPLATES_DIR=\"$HOMEtemplates\"\n";
    EXPECT_EQ(xpParseUserDirsFile(text, "DESKTOP", "/home/u"), "/home/u/Desktop");
    // In the file the inner quotes are written with a backslash. The parser drops the backslash,
    // keeps the quote and ends the value at the first quote without one.
    EXPECT_EQ(xpParseUserDirsFile(text, "PICTURES", "/home/u"), "/home/u/Bilder/Mit \"Zitat\"");
    // The closing slash of the stored value is cut off.
    EXPECT_EQ(xpParseUserDirsFile(text, "MUSIC", "/home/u"), "/srv/music");
    EXPECT_EQ(xpParseUserDirsFile(text, "VIDEOS", "/home/u"), "/home/u");
    // A value must be absolute or start with the home variable; a relative one counts as no entry.
    EXPECT_EQ(xpParseUserDirsFile(text, "DOCUMENTS", "/home/u"), "");
    // The variable's name has to be followed by a slash or the end of the value. Here letters
    // follow directly, so nothing is replaced and the entry is refused.
    EXPECT_EQ(xpParseUserDirsFile(text, "TEMPLATES", "/home/u"), "");
    EXPECT_EQ(xpParseUserDirsFile(text, "DOWNLOAD", "/home/u"), "");
}

TEST(XpSystemTest, PathRootIsTheMountPoint)
{
    EXPECT_EQ(xpGetPathRoot(W(u"/")), u"/");
    // A relative path has no root, and the current directory is not used to find one.
    EXPECT_EQ(xpGetPathRoot(W(u"relative/a.jpg")), u"");
    EXPECT_EQ(xpGetPathRoot(W(u"./a.jpg")), u"");
    EXPECT_EQ(xpGetPathRoot(XpString()), u"");

    // The test may run where /proc is not mounted, so these checks depend on the mount table the
    // system reports.
    const std::vector<std::string> points = xpMountPoints();
    if (std::find(points.begin(), points.end(), "/proc") != points.end()) {
        EXPECT_EQ(xpGetPathRoot(W(u"/proc/self/status")), u"/proc");
        EXPECT_EQ(xpGetPathRoot(W(u"/proc")), u"/proc");
        // A sibling whose name merely begins with the mount point's.
        EXPECT_EQ(xpGetPathRoot(W(u"/process/x")), u"/");
    }
    // Mount tables write special characters as a backslash and three octal digits: 040 is 4 * 8 =
    // 32, the space.
    EXPECT_EQ(xpDecodeMountField("/media/u/CARD\\040ONE"), "/media/u/CARD ONE");
    // Two digits are no complete escape, so the text stays as it was.
    EXPECT_EQ(xpDecodeMountField("/a\\13"), "/a\\13");
}

TEST(XpSystemTest, LogicalFileNameOrder)
{
    // Only the sign of the comparison is promised, not its size. A result of 5 becomes 1 - 0 = 1,
    // and -3 becomes 0 - 1 = -1.
    const auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int order;
    };
    // Runs of digits compare by their value, not character by character: in the first case 2 is
    // less than 10, although the character 2 sorts after 1. By the same rule 2007-12 comes after
    // 2007-9.
    const Case cases[] = {
        {u"img2.jpg", u"img10.jpg", -1},
        {u"img10.jpg", u"img2.jpg", 1},
        {u"IMG_0005", u"img_5", 0},       // case and leading zeros do not count
        {u"a", u"B", -1},
        {u"photo", u"photo 2", -1},
        {u"2007-12", u"2007-9", 1},
        {u"x99999999999999999999", u"x100000000000000000000", -1},  // longer than any integer
        {u"", u"", 0},
        {u"Äpfel", u"äpfel", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(xpCompareFileNamesLogical(W(c.a), W(c.b))), c.order) << XpString(c.a) << " / " << XpString(c.b);

    std::vector<XpString> names = {W(u"img10"), W(u"img1"), W(u"IMG2"), W(u"img")};
    // Testing for less than zero makes equal names answer false, as std::sort requires. The sort
    // does not keep equal elements in order, but no two of these names are equal, so one result is
    // possible.
    std::sort(names.begin(), names.end(),
              [](const XpString& a, const XpString& b) { return xpCompareFileNamesLogical(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<XpString>{W(u"img"), W(u"img1"), W(u"IMG2"), W(u"img10")}));
}

TEST(XpSystemTest, DisplayPathNamesSpecialFolders)
{
    XpString pictures = xpGetSpecialFolderPath(XP_FOLDER_PICTURES, false);
    // If the pictures folder is missing or is the home folder itself, there is no separate folder
    // whose path the display name could replace.
    if (pictures.IsEmpty() || pictures == XpString::FromUtf8(xpUserHomeFolder()))
        GTEST_SKIP() << "no pictures folder of its own";
    const XpString name = xpGetSpecialFolderDisplayName(XP_FOLDER_PICTURES);

    // Only the leading folder is replaced: /home/u/Bilder/2007/a.jpg would become
    // Bilder/2007/a.jpg.
    EXPECT_EQ(xpGetDisplayPath(pictures + u"/2007/a.jpg"), name + u"/2007/a.jpg");
    EXPECT_EQ(xpGetDisplayPath(pictures), name);
    // A sibling whose name merely begins with the same letters.
    EXPECT_EQ(xpGetDisplayPath(pictures + u"Old/a.jpg"), pictures + u"Old/a.jpg");
    EXPECT_EQ(xpGetDisplayPath(W(u"/elsewhere/a.jpg")), u"/elsewhere/a.jpg");
}

TEST(XpSystemTest, SecondInstanceOfAProgramIsNotFirst)
{
    const XpString program = UniqueProgramPath("mutex");
    {
        // The first object must still be alive when the second is made, because the lock lasts
        // only as long as its holder. The end of the block destroys all three.
        XpAppMutex first(false, program);
        EXPECT_TRUE(first.IsFirstInstance());
        XpAppMutex second(false, program);
        EXPECT_FALSE(second.IsFirstInstance());
        XpAppMutex other(false, UniqueProgramPath("other"));
        EXPECT_TRUE(other.IsFirstInstance());
    }
    // Once the first has gone, the next one is first again.
    XpAppMutex again(false, program);
    EXPECT_TRUE(again.IsFirstInstance());

    // The running program: whoever else holds it, a second object never is first.
    XpAppMutex self;
    // The object before this one is deliberately not checked, as another process may hold the lock
    // already. In either case this one comes too late.
    XpAppMutex selfAgain;
    EXPECT_FALSE(selfAgain.IsFirstInstance());

    // Lower-casing covers the ASCII letters only, so the Ä stays a capital.
    EXPECT_EQ(XpAppMutex::MutexName(W(u"/Opt/Vize Suite/PELLORA-Ä")), u"/opt/vize suite/pellora-Ä");
}

TEST(XpSystemTest, StorageDeviceOfAVolumeOnUsbIsAnsweredFromTheDeviceTree)
{
    xpfixtures::XpTempDir temp;
    xpfixtures::FakeSysfs sysfs(temp.Dir() / "sys");
    // Linux gives such disks sixteen minor numbers each, so 8:17 below is the first partition of
    // disk 8:16, and 8:33 that of 8:32. The lookup has to get from the partition's number to the
    // disk.
    sysfs.AddDisk(8, 16, {xpfixtures::FakeSysfs::UsbCardReader()});
    sysfs.AddDisk(8, 32, {}); // internal

    auto table = XpSharedPtr<XpFakeMountTable>(new XpFakeMountTable);
    XpFakeMountTable::Volume card = XpFakeMountTable::Make(temp.Native("card"), XP_DRIVE_REMOVABLE, 1);
    card.entry.deviceNumber = makedev(8, 17);
    XpFakeMountTable::Volume disk = XpFakeMountTable::Make(temp.Native("disk"), XP_DRIVE_FIXED, 2);
    disk.entry.deviceNumber = makedev(8, 33);
    // The braces copy both volumes, so their device numbers have to be set before this line.
    table->Set({card, disk});
    table->SetSysfsRoot(sysfs.Root());
    // The lookups below take no table as an argument; this object is what puts the fake one in
    // their way.
    XpScopedMountTable scoped(table);
    fs::create_directories(temp.Native("card/DCIM"));
    fs::create_directories(temp.Native("disk"));

    // None of the expected answers is 7, so a value left unwritten is noticed.
    int32_t bus = 7, vendor = 7, product = 7;
    XpString vendorText, productText;
    // Any folder of the volume leads to its device.
    ASSERT_EQ(xpGetStorageDeviceIds(temp.Path("card/DCIM"), &bus, &vendor, &product, &vendorText, &productText, true),
              XP_OK);
    EXPECT_EQ(bus, 3);
    EXPECT_EQ(vendor, 0x05e3);
    EXPECT_EQ(product, 0x0751);
    EXPECT_EQ(vendorText, u"Generic");
    EXPECT_EQ(productText, u"USB Storage");
    XpString serial;
    int32_t release = 0;
    ASSERT_EQ(xpGetUsbSerialAndBcdDevice(temp.Path("card"), &serial, &release, true), XP_OK);
    EXPECT_EQ(serial, u"000000001206");
    // The release number is binary-coded decimal: 0x1406 reads as 14.06.
    EXPECT_EQ(release, 0x1406);

    // No USB device behind the volume, or no volume at all.
    for (const XpString& root : {temp.Path("disk"), W(u"relative/path")}) {
        // Reset for each round, so that the 0 and -1 below must have been written by the failing
        // call itself.
        bus = vendor = product = 7;
        EXPECT_EQ(xpGetStorageDeviceIds(root, &bus, &vendor, &product, &vendorText, &productText, false),
                  XP_E_FILE_NOT_SUPPORTED);
        EXPECT_EQ(bus, 0);
        EXPECT_EQ(vendor, -1);
        EXPECT_EQ(product, -1);
        EXPECT_EQ(vendorText, u"");
        // The two calls differ on failure: the one above overwrites its results with neutral
        // values, while this one leaves the caller's serial number alone.
        serial = W(u"kept");
        EXPECT_EQ(xpGetUsbSerialAndBcdDevice(root, &serial, &release, false), XP_E_FILE_NOT_SUPPORTED);
        EXPECT_EQ(serial, u"kept");
    }
    // With the last argument true, a path that does not exist gets an answer of its own, distinct
    // from a volume without a USB device. Results the caller does not want may be null.
    EXPECT_EQ(xpGetStorageDeviceIds(temp.Path("gone"), &bus, nullptr, nullptr, nullptr, nullptr, true),
              XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(xpGetUsbSerialAndBcdDevice(temp.Path("gone"), &serial, &release, true), XP_E_FILE_NOT_FOUND);
}

TEST(XpSystemTest, PrivateFoldersAreNewAndOnlyTheUsersOwn)
{
    const xpfixtures::XpTempDir temp;
    const XpString first = xpMakePrivateFolder(temp.Root(), W(u"exp-"));
    const XpString second = xpMakePrivateFolder(temp.Root(), W(u"exp-"));
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());
    // Both calls use the same prefix, so the remainder of the name has to keep them apart.
    EXPECT_NE(first, second);
    EXPECT_EQ(Op::GetFolder(first), temp.Root() + W(u"/"));
    EXPECT_TRUE(Op::GetFileName(first).GetView().starts_with(u"exp-"));
    const fs::perms perms = fs::status(first.ToUtf8()).permissions();
    // The mask removes special bits such as set-group-id, which a new folder can inherit from its
    // parent and which are of no interest here.
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_all);

    // The parent folder is not created on the way; without it the answer is empty.
    EXPECT_EQ(xpMakePrivateFolder(Op::JoinPath(temp.Root(), W(u"missing")), W(u"exp-")), u"");
    EXPECT_EQ(xpMakePrivateFolder(W(u""), W(u"exp-")), u"");
}

TEST(XpSystemTest, ProcessFoldersOfEndedRunsGoAndNoOtherFolder)
{
    const xpfixtures::XpTempDir temp;
    const std::string root = temp.Dir().string();
    const XpString mine = xpMakeProcessFolder(temp.Root(), W(u"run-"));
    ASSERT_FALSE(mine.IsEmpty());
    const std::string mineName = Op::GetFileName(mine).ToUtf8();
    // A search limited to position 0 is a test for how the name begins. Process 4321 would get
    // run-4321- followed by six characters.
    EXPECT_EQ(mineName.rfind("run-" + std::to_string(getpid()) + "-", 0), 0u) << mineName;
    EXPECT_EQ(mineName.size(), ("run-" + std::to_string(getpid()) + "-").size() + 6);
    EXPECT_EQ(fs::status(mine.ToUtf8()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The folder's name carries this number, and cleanup judges by it whether the owner still
    // runs.
    const long ended = xpfixtures::EndedProcessId();
    // An ended run's folder, with a scratch file, a subfolder and a link to
    // a file outside, which survives.
    temp.Write("outside.txt", "kept");
    const std::string gone = xpfixtures::MakeProcessFolder(root, "run-", ended, "Ab12Cd", {"temp.pre"});
    fs::create_directories(gone + "/sub");
    temp.Write(fs::path(gone).filename().string() + "/sub/deep.txt", "x");
    // Removal has to delete the link itself. Following it would destroy outside.txt, which is read
    // again below.
    fs::create_symlink(temp.Native("outside.txt"), gone + "/link");
    // Kept: a running process's (pid 1 runs, though not as the user), a
    // link to a folder in the place of an ended run's, a file of that name,
    // another prefix, names that only look alike.
    xpfixtures::MakeProcessFolder(root, "run-", 1, "Zz99Yy");
    fs::create_directories(temp.Native("target"));
    // The name fits an ended run exactly; only its being a link protects it.
    fs::create_directory_symlink(temp.Native("target"), root + "/run-" + std::to_string(ended) + "-Link00");
    temp.Write("run-" + std::to_string(ended) + "-File00", "x");
    xpfixtures::MakeProcessFolder(root, "other-", ended, "Ab12Cd");
    const std::string number = std::to_string(ended);
    // Each name breaks the pattern in one place: five characters at the end, no dash after the
    // number, a letter before it, no number, the number 0, and a dot among the last six
    // characters.
    for (const std::string& name : std::vector<std::string>{"run-" + number + "-Ab12C", "run-" + number + "Ab12Cd",
                                                            "run-x" + number + "-Ab12Cd", "run--Ab12Cd",
                                                            "run-0-Ab12Cd", "run-" + number + "-Ab.2Cd"})
        fs::create_directories(temp.Native(name));
    // Taken after everything is in place. The list includes the folder of this running process,
    // which must survive as well.
    const std::vector<std::string> before = temp.EntryNames();

    EXPECT_EQ(xpRemoveAbandonedProcessFolders(temp.Root(), W(u"run-")), 1);
    // Comparing the whole listing shows that nothing else disappeared, which the returned count
    // alone could not.
    std::vector<std::string> expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), fs::path(gone).filename().string()));
    EXPECT_EQ(temp.EntryNames(), expected);
    EXPECT_EQ(temp.Read("outside.txt"), "kept");
    EXPECT_TRUE(fs::exists(temp.Native("target")));

    EXPECT_EQ(xpRemoveAbandonedProcessFolders(temp.Root(), W(u"run-")), 0) << "nothing more to remove";
    EXPECT_EQ(xpRemoveAbandonedProcessFolders(temp.Path("missing"), W(u"run-")), 0);
    // An empty prefix is not taken as one that matches every name.
    EXPECT_EQ(xpRemoveAbandonedProcessFolders(temp.Root(), W(u"")), 0) << "no prefix, nothing";
}

} // namespace xp_system_test
