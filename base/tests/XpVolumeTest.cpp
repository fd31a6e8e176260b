/*
 * Checks how a path is traced to the volume it lies on, and what is then learned about that
 * volume: identifier, kind of medium, file system, sizes, names and presence. The card is an
 * ordinary folder in a temporary directory, and a fake mount table declares it a volume. Tests
 * therefore work on two sides, the table for what the system would report and real files for the
 * markers read from the card. Changing the table between calls shows which answers are fetched
 * anew and which an object keeps. The last test alone asks the real system, so it checks only what
 * holds on any machine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "XpFakeMountTable.h"
#include "base/XpVolume.h"
#include "fixtures/XpTempDir.h"

namespace xp_volume_test {

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

// Fixture that gives each test an empty card folder and installs the fake table. The table starts
// without the card: a test has to call MountCard or Set before the folder counts as a volume.
class XpVolumeTest : public xpfixtures::XpTempDirTest {
protected:
    void SetUp() override { fs::create_directory(m_card); }

    // The card as the only volume, with the given serial number and kind.
    void MountCard(uint32_t serial, int32_t driveType = XP_DRIVE_REMOVABLE, const char16_t* fileSystem = u"FAT32")
    {
        // Set replaces the whole table, so a second call changes the card instead of adding
        // another one.
        m_table->Set({XpFakeMountTable::Make(m_card, driveType, serial, fileSystem)});
    }

    // Paths and files on the card.
    XpString Card(const std::string& rest = "") const { return XpString::FromUtf8(m_card + rest); }
    void Write(const std::string& name, const std::string& content) const
    {
        // The qualified name is needed: this class's Write hides the inherited one, and a plain
        // call would call itself without end.
        XpTempDirTest::Write("card/" + name, content);
    }
    std::string Read(const std::string& name) const { return XpTempDirTest::Read("card/" + name); }

    // The closing slash is part of the value, as it is in the volume paths compared with it. Names
    // are therefore appended without a slash of their own.
    const std::string m_card = Native("card") + "/";
    XpSharedPtr<XpFakeMountTable> m_table{new XpFakeMountTable};
    // Declared after the table because members are initialized in order and this one is given the
    // table. On destruction it goes first, while the table still exists.
    XpScopedMountTable m_installed{m_table};
};

// A MODELCFG.IND record of the version with the given bytes 12 and 16 to 19.
std::string ModelRecord(uint8_t major, uint8_t minor, uint8_t groups = 0, uint8_t flags = 0xFF)
{
    // 32 bytes is the full record; the tests cut off one byte to get a record that is too short.
    std::string record(32, '\0');
    record[0] = 'S';
    record[1] = 'M';
    record[2] = static_cast<char>(major);
    record[3] = static_cast<char>(minor);
    // The low byte comes first, so 0x34 and 0x12 are read back as 0x1234.
    record[4] = 0x34;
    record[5] = 0x12;
    record[8] = 1;
    record[9] = 2;
    record[10] = 3;
    record[11] = 4;
    record[12] = static_cast<char>(groups);
    for (int i = 16; i < 20; ++i)
        record[i] = static_cast<char>(flags);
    return record;
}

} // namespace

TEST_F(XpVolumeTest, VolumeOfAPathIsItsMountPoint)
{
    // The card lies below the root folder too, so both entries fit its paths and the longer one
    // has to win.
    m_table->Set({XpFakeMountTable::Make("/", XP_DRIVE_FIXED, 1), XpFakeMountTable::Make(m_card, XP_DRIVE_REMOVABLE, 2)});
    EXPECT_EQ(XpVolume(Card("DCIM/100/a.jpg")).GetPath(), Card());
    EXPECT_EQ(XpVolume(Card()).GetPath(), Card());
    // A name that only begins like the card's is elsewhere.
    EXPECT_EQ(XpVolume(XpString::FromUtf8(m_dir.string() + "/cardboard/a.jpg")).GetPath(), XpString(u"/"));
    // A relative path belongs to no volume, which shows as an empty path.
    EXPECT_EQ(XpVolume(u"relative/a.jpg").GetPath(), XpString());
    // The marker files are looked for at the top of the volume, whatever folder the given path
    // names.
    EXPECT_EQ(xpModelCfgPath(Card("DCIM/a.jpg")), Card("MODELCFG.IND"));
    EXPECT_EQ(xpVolumeIdPath(XpFile(Card("DCIM/a.jpg"))), Card("VOLUMEID.IND"));
}

TEST_F(XpVolumeTest, IdentifierFromTheSerialNumber)
{
    MountCard(255);
    // The marker is valid, yet the serial number takes precedence: 255 is ff, filled up to eight
    // digits.
    Write("VOLUMEID.IND", "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8");
    EXPECT_EQ(XpVolume(Card()).GetVolumeId(), XpString(u"000000ff"));
}

TEST_F(XpVolumeTest, IdentifierFromVolumeIdMarker)
{
    // A serial number of 0 counts as none, which is what makes the lookup turn to the marker file.
    MountCard(0);
    // Ten bytes are written but nine are used: the identifier has 18 digits and the final FF is
    // missing from it.
    Write("VOLUMEID.IND", "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xFF");
    EXPECT_EQ(XpVolume(Card()).GetVolumeId(), XpString(u"a0a1a2a3a4a5a6a7a8"));
    // With a marker to go by, no identifier file is added to the card.
    EXPECT_FALSE(fs::exists(m_card + ".RezeDAV"));
}

TEST_F(XpVolumeTest, OwnIdentifierIsMadeOnceAndNeverRewritten)
{
    MountCard(0);
    Write("VOLUMEID.IND", "\xA0\xA1"); // too short to count
    XpVolume volume(Card("DCIM"));
    const XpString id = volume.GetVolumeId();
    // 32 digits, four dashes and two braces make 38. The opening brace is at 0 and eight digits
    // follow, so the first dash is at 9; groups of four put the others at 14, 19 and 24.
    ASSERT_EQ(id.GetLength(), 38);
    const std::string text = id.ToUtf8();
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    for (const int i : {9, 14, 19, 24})
        EXPECT_EQ(text[static_cast<std::size_t>(i)], '-');
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos); // upper-case digits
    const std::string stored = Read(".RezeDAV");
    // The file has a fixed size: 38 characters of text, then 90 zero bytes.
    ASSERT_EQ(stored.size(), 128u);
    EXPECT_EQ(stored.substr(0, 38), text);
    EXPECT_EQ(stored.find_first_not_of('\0', 38), std::string::npos);
    // A new object finds the stored identifier. If it made another one, the card would change
    // identity with each object.
    EXPECT_EQ(XpVolume(Card()).GetVolumeId(), id);

    // An identifier file of someone else's making is read as it is, even
    // when it holds nothing useful: the medium keeps its identity.
    Write(".RezeDAV", "");
    // The same object answers differently now, so the file is read again on each call. An empty
    // file gives an empty identifier and is not filled in.
    EXPECT_EQ(volume.GetVolumeId(), XpString());
    EXPECT_EQ(Read(".RezeDAV"), "");
    Write(".RezeDAV", "{OLD}");
    EXPECT_EQ(volume.GetVolumeId(), XpString(u"{OLD}"));
    EXPECT_EQ(Read(".RezeDAV"), "{OLD}");
}

TEST_F(XpVolumeTest, NothingIsWrittenWhereNoVolumeIsMounted)
{
    // The folder still exists and can be written to; only the missing table entry keeps the
    // identifier file from being made.
    m_table->Set({});
    EXPECT_EQ(XpVolume(Card()).GetVolumeId(), XpString());
    EXPECT_FALSE(fs::exists(m_card + ".RezeDAV"));
    MountCard(0);
    XpVolume volume(Card());
    // The volume goes away after the object was made but before its first question, so the check
    // has to happen at the time of the call.
    m_table->Set({});
    EXPECT_EQ(volume.GetVolumeId(), XpString());
    EXPECT_FALSE(fs::exists(m_card + ".RezeDAV"));
}

TEST_F(XpVolumeTest, ModelConfigurationRecord)
{
    Write("short", ModelRecord(1, 1).substr(0, 31));
    Xp_MODELCFG_IND_File shortRecord(Card("short"));
    EXPECT_FALSE(shortRecord.IsLoaded());
    EXPECT_EQ(shortRecord.Load(), XP_E_FILE_EOF);

    std::string swapped = ModelRecord(1, 1);
    // The signature now reads MS. Reading 32 bytes still succeeds, so Load reports no error, and
    // only IsLoaded tells that the record is not usable.
    std::swap(swapped[0], swapped[1]);
    Write("swapped", swapped);
    Xp_MODELCFG_IND_File wrongSignature(Card("swapped"));
    EXPECT_EQ(wrongSignature.Load(), XP_OK);
    EXPECT_FALSE(wrongSignature.IsLoaded());

    Write("v10", ModelRecord(1, 0, 0x00, 0x00));
    Xp_MODELCFG_IND_File v10(Card("v10"));
    ASSERT_TRUE(v10.IsLoaded());
    EXPECT_FALSE(v10.IsVersionAtLeast(1, 1));
    EXPECT_TRUE(v10.IsVersionAtLeast(1, 0));
    // All bits of byte 12 are clear, which in a 1.1 record means the group is there. Version 1.0
    // answers false all the same.
    EXPECT_FALSE(v10.HasGroup1());
    EXPECT_EQ(v10.GetGroup1Flag(), 2);
    EXPECT_EQ(v10.GetValue16(), 0x1234);
    uint8_t value[4] = {};
    EXPECT_EQ(v10.GetValue32(value), XP_OK);
    EXPECT_EQ(value[0], 1);
    EXPECT_EQ(value[3], 4);
    EXPECT_EQ(v10.GetValue32(nullptr), XP_E_FILE_ARG);

    // 0x80 sets bit 7 alone in each of the bytes 16 to 19.
    Write("v20", ModelRecord(2, 0, 0x00, 0x80));
    Xp_MODELCFG_IND_File v20;
    EXPECT_FALSE(v20.IsLoaded());
    // Without a loaded record this call reports a state error, while GetValue16 can only give 0,
    // which a real record might hold too.
    EXPECT_EQ(v20.GetValue32(value), XP_E_FILE_STATE);
    EXPECT_EQ(v20.GetValue16(), 0);
    // Setting the path loads the file at once; no separate Load is needed.
    EXPECT_EQ(v20.SetFilePath(Card("v20")), XP_OK);
    ASSERT_TRUE(v20.IsLoaded());
    EXPECT_TRUE(v20.IsVersionAtLeast(1, 1));
    // The major number decides first: 2.0 is above 1.200 because 2 is greater than 1, and the
    // minor numbers are not compared.
    EXPECT_TRUE(v20.IsVersionAtLeast(1, 200));
    EXPECT_FALSE(v20.IsVersionAtLeast(2, 1));
    EXPECT_EQ(v20.GetGroup1Flag(), 1);
    EXPECT_FALSE(v20.HasGroup2Option()); // bit 7 of byte 17 set
    EXPECT_FALSE(v20.HasGroup3OptionA());
    EXPECT_TRUE(v20.HasGroup3OptionB());
    EXPECT_TRUE(v20.HasGroup4OptionC());

    // Group bits of byte 12: 7 group 1, 6 group 2, 5 group 3, 4 group 4.
    Write("groups", ModelRecord(1, 1, 0xA0, 0x00));
    // 0xA0 is 1010 0000 in binary. A set bit means the group is absent, so groups 1 and 3 answer
    // false and groups 2 and 4 true.
    Xp_MODELCFG_IND_File groups(Card("groups"));
    EXPECT_FALSE(groups.HasGroup1());
    EXPECT_TRUE(groups.HasGroup2());
    EXPECT_FALSE(groups.HasGroup3());
    EXPECT_TRUE(groups.HasGroup4());
    // The flag bytes are zero here, so bit 7 of byte 17 is clear and the answer is the reverse of
    // the 2.0 record's.
    EXPECT_TRUE(groups.HasGroup2Option());
    EXPECT_FALSE(groups.HasGroup3OptionA());
    EXPECT_TRUE(groups.HasGroup4OptionA());

    Xp_MODELCFG_IND_File missing(Card("missing"));
    EXPECT_FALSE(missing.IsLoaded());
    // The constructor has no result to return, so the reason for a failure comes from calling
    // Load.
    EXPECT_EQ(missing.Load(), XP_E_FILE_NOT_FOUND);
}

TEST_F(XpVolumeTest, VolumeIdMarker)
{
    // The s suffix carries the length along. As a plain C string the content would end at its
    // first byte, which is zero.
    Write("id", "\x00\x01\xFE\xFF\x10\x20\x30\x40\x50"s);
    Xp_VOLUMEID_IND_File id(Card("id"));
    EXPECT_TRUE(id.IsLoaded());
    EXPECT_EQ(id.GetId(), XpString(u"0001feff1020304050"));
    Write("short", "\x01\x02");
    // A failed load also discards the earlier identifier, so the object does not go on answering
    // for the old file.
    EXPECT_EQ(id.SetFilePath(Card("short")), XP_E_FILE_EOF);
    EXPECT_FALSE(id.IsLoaded());
    EXPECT_EQ(id.GetId(), XpString());

    const uint8_t bytes[] = {0xAB, 0x01};
    // Each byte gives two lower-case digits, with a leading zero where needed: 0x01 becomes 01.
    EXPECT_EQ(xpHexText(bytes, 2), XpString(u"ab01"));
    EXPECT_EQ(xpHexText(bytes, 0), XpString());
    EXPECT_EQ(xpHexText(nullptr, 2), XpString());
}

TEST_F(XpVolumeTest, MediaTypeByMarkerFiles)
{
    MountCard(1);
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        int32_t type;
    };
    // Several markers can be present, so their precedence counts: the first one listed here beats
    // RIRERA.IND, and BLTINMEM.IND turns what would be a CF card into built-in memory. Contents
    // count as well: a cut-off sysref text, a short record or a wrong signature is treated as no
    // marker.
    const Case cases[] = {
        {{}, XP_MEDIA_OTHER},
        {{{"ZUDIVUZO.IND", ""}, {"RIRERA.IND", ""}}, XP_MEDIA_ZUDIVUZO_CARD},
        {{{"RIRERA.IND", ""}}, XP_MEDIA_CF_CARD},
        {{{"RIRERA.IND", ""}, {"BLTINMEM.IND", ""}}, XP_MEDIA_BUILT_IN},
        {{{"DATA/sysref", "Flash memory"}, {"RIRERA.IND", ""}}, XP_MEDIA_BUILT_IN},
        {{{"DATA/sysref", "Flas"}}, XP_MEDIA_OTHER},
        {{{"MODELCFG.IND", ModelRecord(1, 0)}}, XP_MEDIA_BUILT_IN},
        {{{"MODELCFG.IND", ModelRecord(1, 0).substr(0, 31)}}, XP_MEDIA_OTHER},
        {{{"MODELCFG.IND", "MS" + ModelRecord(1, 0).substr(2)}}, XP_MEDIA_OTHER},
    };
    for (const Case& c : cases) {
        // A marker left over from the previous case could decide this one.
        for (const auto& entry : fs::directory_iterator(m_card))
            fs::remove_all(entry.path());
        for (const auto& [name, content] : c.files)
            Write(name, content);
        // The message guards against the case without files, where element 0 does not exist.
        EXPECT_EQ(XpVolume(Card("DCIM")).GetMediaType(), c.type) << (c.files.empty() ? "" : c.files[0].first);
    }
    EXPECT_EQ(XpVolume(u"relative").GetMediaType(), XP_MEDIA_OTHER);
}

TEST_F(XpVolumeTest, KindsAndFileSystems)
{
    struct Case {
        int32_t driveType;
        const char16_t* fileSystem;
        bool marker;
        bool removable;
        int32_t fileSystemCode;
    };
    // A network drive counts as removable. The marker file makes a fixed volume removable with FAT
    // but not with FAT32, as the last two cases show.
    const Case cases[] = {
        {XP_DRIVE_REMOVABLE, u"FAT32", false, true, XP_FILE_SYSTEM_FAT32},
        {XP_DRIVE_REMOTE, u"nfs4", false, true, XP_FILE_SYSTEM_UNKNOWN},
        {XP_DRIVE_FIXED, u"NTFS", false, false, XP_FILE_SYSTEM_NTFS},
        {XP_DRIVE_FIXED, u"FAT", true, true, XP_FILE_SYSTEM_FAT},    // a card reader showing a fixed disk
        {XP_DRIVE_FIXED, u"FAT32", true, false, XP_FILE_SYSTEM_FAT32},
    };
    for (const Case& c : cases) {
        MountCard(1, c.driveType, c.fileSystem);
        // On the first round there is no such file; remove then returns false and does not throw.
        fs::remove(m_card + "ZUDIVUZO.IND");
        if (c.marker)
            Write("ZUDIVUZO.IND", "");
        const XpVolume volume(Card());
        EXPECT_EQ(volume.IsRemovable(), c.removable) << c.driveType;
        EXPECT_EQ(volume.GetFileSystem(), c.fileSystemCode) << c.driveType;
        EXPECT_EQ(volume.IsNetworkDrive(), c.driveType == XP_DRIVE_REMOTE);
        EXPECT_FALSE(volume.IsCdRom());
    }

    auto disc = XpFakeMountTable::Make(m_card, XP_DRIVE_CDROM, 1, u"udf");
    m_table->Set({disc});
    EXPECT_TRUE(XpVolume(Card()).IsCdRom());
    EXPECT_TRUE(XpVolume(Card()).IsWritableOptical());
    disc.information.readOnly = true;
    // The table holds a copy, so a change to disc has no effect until it is set again.
    m_table->Set({disc});
    EXPECT_FALSE(XpVolume(Card()).IsWritableOptical());

    // A volume that cannot answer, and none at all.
    disc.answers = false;
    m_table->Set({disc});
    EXPECT_EQ(XpVolume(Card()).GetFileSystem(), XP_FILE_SYSTEM_UNKNOWN);
    EXPECT_FALSE(XpVolume(Card()).IsWritableOptical());
    m_table->Set({});
    EXPECT_FALSE(XpVolume(Card()).IsRemovable());
}

TEST_F(XpVolumeTest, SizesAndClusters)
{
    MountCard(1);
    XpVolume volume(Card());
    EXPECT_EQ(volume.GetTotalSize(), 1000 * 4096);
    // Used and free space do not add up to the total: 600 + 300 is 900 of 1000 clusters. One
    // cannot be worked out from the other two.
    EXPECT_EQ(volume.GetUsedSize(), 600 * 4096);
    EXPECT_EQ(volume.GetFreeSize(), 300 * 4096);
    EXPECT_EQ(volume.RoundToCluster(1), 4096);
    EXPECT_EQ(volume.RoundToCluster(0), 0);
    EXPECT_EQ(volume.RoundToCluster(8192), 8192);
    // One byte over two clusters takes a third: 3 * 4096 = 12288.
    EXPECT_EQ(volume.RoundToCluster(8193), 12288);
    // Rounding the largest value up would give 2 to the power of 63, which does not fit. The
    // result must still be a positive multiple of the cluster size.
    EXPECT_EQ(volume.RoundToCluster(INT64_MAX) % 4096, 0);
    EXPECT_GT(volume.RoundToCluster(INT64_MAX), 0);

    auto big = XpFakeMountTable::Make(m_card, XP_DRIVE_REMOVABLE, 1);
    big.space.clusterSize = 32768;
    m_table->Set({big});
    // A new object sees the new cluster size, while the older one keeps the size it has already
    // used.
    EXPECT_EQ(XpVolume(Card()).RoundToCluster(1), 32768);
    EXPECT_EQ(volume.RoundToCluster(1), 4096); // kept from the first question

    m_table->Set({});
    XpVolume gone(Card());
    // Without a volume the sizes are -1, which cannot be mistaken for a full or empty one.
    // Rounding goes on with 4096 as a substitute.
    EXPECT_EQ(gone.GetTotalSize(), -1);
    EXPECT_EQ(gone.GetUsedSize(), -1);
    EXPECT_EQ(gone.GetFreeSize(), -1);
    EXPECT_EQ(gone.RoundToCluster(1), 4096);
}

TEST_F(XpVolumeTest, DisplayNames)
{
    auto labelled = XpFakeMountTable::Make(m_card, XP_DRIVE_REMOVABLE, 1);
    labelled.information.label = u"EOS_DIGITAL";
    m_table->Set({labelled, XpFakeMountTable::Make("/", XP_DRIVE_FIXED, 2)});
    EXPECT_EQ(XpVolume(Card()).GetTitle(), XpString(u"EOS_DIGITAL"));
    labelled.information.label = XpString();
    m_table->Set({labelled, XpFakeMountTable::Make("/", XP_DRIVE_FIXED, 2)});
    // Without a label, the last folder of the mount point serves as the name. The root has no such
    // part and is shown as a slash.
    EXPECT_EQ(XpVolume(Card()).GetDisplayName(), XpString(u"card"));
    EXPECT_EQ(XpVolume(u"/etc").GetDisplayName(), XpString(u"/"));
}

TEST_F(XpVolumeTest, PresenceAndEnumeration)
{
    auto floppy = XpFakeMountTable::Make("/media/floppy", XP_DRIVE_REMOVABLE, 0);
    // The device name is what marks this volume as a floppy; its drive type is the same as the
    // card's.
    floppy.entry.device = "/dev/fd0";
    auto memory = XpFakeMountTable::Make("/run", XP_DRIVE_RAMDISK, 0);
    m_table->Set({XpFakeMountTable::Make("/", XP_DRIVE_FIXED, 1), memory, floppy,
                  XpFakeMountTable::Make(m_card, XP_DRIVE_REMOVABLE, 2)});

    EXPECT_TRUE(xpIsVolumePresent(u"/", false));
    EXPECT_TRUE(xpIsVolumePresent(Card(), false));
    // The mount point is recognized without its closing slash as well.
    EXPECT_TRUE(xpIsVolumePresent(XpString::FromUtf8(m_card.substr(0, m_card.size() - 1)), false));
    // A RAM disk is mounted but does not count as a volume.
    EXPECT_FALSE(xpIsVolumePresent(u"/run/", false));
    EXPECT_FALSE(xpIsVolumePresent(u"/media/floppy/", false));
    EXPECT_TRUE(xpIsVolumePresent(u"/media/floppy/", true));
    EXPECT_TRUE(xpIsFloppyDrive(u"/media/floppy/"));
    EXPECT_FALSE(xpIsFloppyDrive(u"/"));

    const auto roots = [](XpVolumeEnumerator& enumerator) {
        std::vector<XpString> found;
        // The loop ends at the first empty pointer, so each call uses up the enumerator and a
        // Reset is needed before the next.
        while (const XpSharedPtr<XpAbstractFSObj> volume = enumerator.Next()) {
            EXPECT_NE(dynamic_cast<XpVolume*>(volume.get()), nullptr);
            found.push_back(volume->GetPath());
        }
        return found;
    };
    XpVolumeEnumerator enumerator;
    EXPECT_EQ(roots(enumerator), (std::vector<XpString>{u"/", Card()}));
    EXPECT_EQ(enumerator.Reset(true), XP_OK);
    // Including floppies does not let the RAM disk in, and the order stays that of the table.
    EXPECT_EQ(roots(enumerator), (std::vector<XpString>{u"/", u"/media/floppy/", Card()}));
    enumerator.Reset(false);
    // End stops an enumeration that has just been restarted, so Next returns nothing although
    // volumes are left.
    EXPECT_EQ(enumerator.End(), XP_OK);
    EXPECT_FALSE(enumerator.Next());
}

TEST(XpSystemMountTableTest, ListsTheRootVolume)
{
    const XpSharedPtr<IXpMountTableProvider> system = xpCreateSystemMountTableProvider();
    bool root = false;
    for (const XpMountEntry& entry : system->GetMounts()) {
        EXPECT_TRUE(entry.root.GetView().ends_with(u'/'));
        if (entry.root == u"/") {
            root = true;
            EXPECT_TRUE(xpIsVolumeDriveType(entry.driveType));
            XpVolumeSpace space;
            EXPECT_TRUE(system->GetSpace(entry, &space));
            EXPECT_GT(space.totalBytes, 0);
            EXPECT_GT(space.clusterSize, 0u);
        }
        // The kernel's own tables are no volumes.
        if (entry.fileSystem == "proc" || entry.fileSystem == "sysfs") {
            EXPECT_FALSE(xpIsVolumeDriveType(entry.driveType));
        }
    }
    // Without this flag an empty list would pass, as none of the checks in the loop would run.
    EXPECT_TRUE(root);
}

} // namespace xp_volume_test
