#pragma once
// Volumes: the file systems mounted on the machine, each seen as the folder
// of its mount point, with the questions a photo program asks of it (its
// name, whether it is removable, networked or optical, its file system and
// space, a stable identifier, the cluster size for size estimates, and which
// kind of camera medium it is).
//
// The mount table and the facts about each volume come from a provider:
// the system's own (the process's mount table, the device database and
// statvfs) unless another has been installed, as tests do.
//
// Camera media are recognised by marker files that the cameras write to the
// root of a card or of their built-in memory. Two of them have readers here:
// "MODELCFG.IND" (camera model configuration) and "VOLUMEID.IND" (a 9-byte
// medium identifier). On media without a serial number of their own the
// programs keep an identifier of their own in the hidden file ".RezeDAV".
//
// Roots of volumes are absolute paths ending with a separator ("/" for the
// root volume, "/media/me/CARD/" for a card).

#include <cstdint>
#include <string>
#include <vector>

#include "base/XpDir.h"
#include "base/XpFile.h"
#include "base/XpSharedPtr.h"
#include "platform/XpStorageDevice.h"

// Kinds of mount (XpMountEntry::driveType).
inline constexpr int32_t XP_DRIVE_UNKNOWN = 0;   // no volume of its own: system tables, bind mounts, images
inline constexpr int32_t XP_DRIVE_REMOVABLE = 2;
inline constexpr int32_t XP_DRIVE_FIXED = 3;
inline constexpr int32_t XP_DRIVE_REMOTE = 4;    // a network file system
inline constexpr int32_t XP_DRIVE_CDROM = 5;     // an optical disc
inline constexpr int32_t XP_DRIVE_RAMDISK = 6;   // memory (tmpfs)

// File systems of XpVolume::GetFileSystem.
inline constexpr int32_t XP_FILE_SYSTEM_UNKNOWN = 0;
inline constexpr int32_t XP_FILE_SYSTEM_FAT = 1;
inline constexpr int32_t XP_FILE_SYSTEM_FAT32 = 2;
inline constexpr int32_t XP_FILE_SYSTEM_NTFS = 3;

// Media of XpVolume::GetMediaType.
inline constexpr int32_t XP_MEDIA_OTHER = 0;
inline constexpr int32_t XP_MEDIA_ZUDIVUZO_CARD = 1; // "ZUDIVUZO.IND"
inline constexpr int32_t XP_MEDIA_CF_CARD = 2;       // "RIRERA.IND"
inline constexpr int32_t XP_MEDIA_BUILT_IN = 3;      // a camera's built-in memory

// One line of the mount table.
struct XpMountEntry {
    XpString root;             // the mount point, ending with '/'
    std::string device;        // what is mounted: "/dev/sdb1", "server:/photos", ...
    std::string fileSystem;    // the system's name of the type: "vfat", "ext4", "nfs4", ...
    uint64_t deviceNumber = 0; // the system's number of the mounted file system
    int32_t driveType = XP_DRIVE_UNKNOWN;
    bool readOnly = false;     // mounted read-only
};

// What a volume tells about itself.
struct XpVolumeInformation {
    uint32_t serialNumber = 0;    // 0 when the file system has none
    uint32_t partitionNumber = 0; // 0 for a whole disk, or when unknown
    XpString fileSystemName;      // "FAT", "FAT32", "NTFS", else the system's name
    XpString label;               // empty when it has none
    bool readOnly = false;
};

// The space of a volume in bytes.
struct XpVolumeSpace {
    int64_t totalBytes = -1;
    int64_t freeBytes = -1;      // all free bytes
    int64_t availableBytes = -1; // free bytes the calling user may fill
    uint32_t clusterSize = 0;    // the unit of allocation; 0 when unknown
};

// The source of mount tables and volume facts. Called from any thread.
class IXpMountTableProvider {
public:
    virtual ~IXpMountTableProvider() = default;
    // Every mount, in the order of the system's table.
    virtual std::vector<XpMountEntry> GetMounts() = 0;
    // false when the volume cannot be asked (then nothing is filled).
    virtual bool GetVolumeInformation(const XpMountEntry& mount, XpVolumeInformation* information) = 0;
    virtual bool GetSpace(const XpMountEntry& mount, XpVolumeSpace* space) = 0;
    // The storage device that holds the mount: 0 with ids filled, or 0x8116
    // when no device can be told (the answer of a provider that does not
    // know devices).
    virtual XpResult GetStorageDevice(const XpMountEntry& mount, XpStorageDeviceIds* ids);
};

// The provider in use: the system's unless another was installed.
XpSharedPtr<IXpMountTableProvider> xpGetMountTableProvider();
// Installs a provider (an empty pointer puts the system's back); answers the
// one it replaces.
XpSharedPtr<IXpMountTableProvider> xpSetMountTableProvider(const XpSharedPtr<IXpMountTableProvider>& provider);
// A provider over the system's own tables.
XpSharedPtr<IXpMountTableProvider> xpCreateSystemMountTableProvider();

// Whether mounts of this kind are volumes the programs show and watch:
// removable, fixed, network and optical ones.
bool xpIsVolumeDriveType(int32_t driveType);
// The roots of the volumes in the mount table, in its order, each once.
std::vector<XpString> xpGetVolumeRoots();
// The root of the mount that holds an absolute path (the longest mount point
// that begins it); the empty text for a relative path or when no mount
// holds it.
XpString xpGetVolumeRoot(const XpString& path);
// The storage device behind the volume that holds an absolute path: 0 with
// ids filled, or 0x8116 (no mount holds the path, or no device can be told).
XpResult xpGetVolumeStorageDevice(const XpString& path, XpStorageDeviceIds* ids);

// Whether a volume is mounted at root (with or without its final
// separator) as a volume kind; a floppy disk only with probeFloppies.
bool xpIsVolumePresent(const XpString& root, bool probeFloppies);
// Whether the volume at root is a floppy disk (its device is /dev/fd<n>).
bool xpIsFloppyDrive(const XpString& root);

// Two lower-case hexadecimal digits per byte, high half first; the empty
// text for null data or length 0.
XpString xpHexText(const uint8_t* data, uint64_t length);

class XpVolume : public XpDir {
public:
    // The volume that holds the path: its path is the root of that volume.
    // A path that no mount holds gives a volume with the empty path, whose
    // every question answers false, 0 or -1.
    explicit XpVolume(const XpString& path);

    // The volume's name for display (GetDisplayName).
    XpString GetTitle() const override;
    // The label of the volume, else the name of its mount point, else the
    // root path itself, as shown to the user (xpGetDisplayText).
    XpString GetDisplayName() const;

    // A stable identifier of the medium: the volume's serial number as eight
    // lower-case hexadecimal digits; without one, the identifier of
    // "VOLUMEID.IND"; without that, the text kept in ".RezeDAV" at the root.
    // When ".RezeDAV" does not exist it is made (a new GUID in registry form,
    // 128 bytes with zeros after the text); an existing one is never
    // rewritten, whatever it holds. Empty when nothing works.
    virtual XpString GetVolumeId();
    // Every kind but a fixed disk; a fixed disk too when it holds
    // "ZUDIVUZO.IND" at its root and has a FAT file system.
    virtual bool IsRemovable() const;
    virtual bool IsNetworkDrive() const;
    virtual bool IsCdRom() const;
    // An optical disc mounted for writing.
    virtual bool IsWritableOptical() const;
    // XP_FILE_SYSTEM_*: FAT, FAT32, NTFS, else (or when it cannot be asked) 0.
    virtual int32_t GetFileSystem() const;
    // XP_MEDIA_*, by the marker files at the root; the first match wins:
    // "BLTINMEM.IND" (3); "DATA/sysref" beginning with "Flash" (3);
    // "ZUDIVUZO.IND" (1); "RIRERA.IND" (2); a valid "MODELCFG.IND" (3).
    virtual int32_t GetMediaType() const;
    // Bytes; -1 when the volume cannot be asked.
    virtual int64_t GetTotalSize() const;
    virtual int64_t GetUsedSize() const;
    // The free bytes the calling user may fill.
    virtual int64_t GetFreeSize() const;
    // bytes rounded up to whole clusters. The cluster size is asked once
    // (4,096 when the volume cannot tell) and kept.
    virtual int64_t RoundToCluster(int64_t bytes);

private:
    // The mount entry of this volume as the table shows it now.
    bool FindMount(XpMountEntry* entry) const;
    bool GetInformation(XpVolumeInformation* information) const;
    bool GetSpace(XpVolumeSpace* space) const;
    XpString ReadOrMakeOwnId() const;

    uint32_t m_clusterSize = 0;
};

// The places of the marker files on the volume that holds a path (or a
// file's path).
XpString xpModelCfgPath(const XpString& path);
XpString xpModelCfgPath(const XpFile& file);
XpString xpVolumeIdPath(const XpString& path);
XpString xpVolumeIdPath(const XpFile& file);

// "MODELCFG.IND": a 32-byte record. A record is valid when all 32 bytes were
// read and it begins with 'S', 'M'; groups exist only from version 1.1 on.
//   0 'S' 'M'; 2 version major; 3 version minor; 4 16-bit value (little-
//   endian); 8 4-byte value; 12 group byte (bits 7, 6, 5, 4 clear: groups 1
//   to 4 present); 16 bit 7: the flag of group 1; 17 bit 7 clear: the option
//   of group 2; 18 and 19 bits 7, 6, 5 clear: options A, B, C of groups 3 and 4.
class Xp_MODELCFG_IND_File : public XpFile {
public:
    static constexpr uint64_t kRecordSize = 32;

    // Not loaded.
    Xp_MODELCFG_IND_File();
    // Stores the path and loads.
    explicit Xp_MODELCFG_IND_File(const XpString& path);

    // Closes the file, stores the path and loads; answers Load's code.
    XpResult SetFilePath(const XpString& path) override;

    // Reads the record: the first failing code of opening, reading (0x8103
    // for a file shorter than the record) and closing, else 0. A record that
    // was read but is not valid answers 0 and stays not loaded.
    virtual XpResult Load();
    virtual bool IsLoaded() const { return m_loaded; }
    // Whether the loaded record's version is (major, minor) or later; false
    // when not loaded.
    virtual bool IsVersionAtLeast(uint8_t major, uint8_t minor) const;

    // The value at offset 4 when loaded, else 0.
    virtual uint16_t GetValue16() const;
    // Copies the 4 bytes at offset 8 to out when the last load answered 0;
    // answers the last load's code (0x8101 before any load), 0x8102 for a
    // null out.
    virtual XpResult GetValue32(uint8_t* out) const;

    virtual bool HasGroup1() const;
    virtual bool HasGroup2() const;
    virtual bool HasGroup3() const;
    virtual bool HasGroup4() const;
    // 0 or 1 with group 1, else 2.
    virtual int32_t GetGroup1Flag() const;
    virtual bool HasGroup2Option() const;
    virtual bool HasGroup3OptionA() const;
    virtual bool HasGroup3OptionB() const;
    virtual bool HasGroup3OptionC() const;
    virtual bool HasGroup4OptionA() const;
    virtual bool HasGroup4OptionB() const;
    virtual bool HasGroup4OptionC() const;

private:
    bool HasGroup(int bit) const;
    bool BitClear(int offset, int bit) const { return (m_record[offset] & (1u << bit)) == 0; }

    uint8_t m_record[kRecordSize] = {};
    bool m_loaded = false;
    XpResult m_loadResult = XP_E_FILE_STATE;
};

// "VOLUMEID.IND": its first 9 bytes identify the medium; kept as 18
// lower-case hexadecimal digits.
class Xp_VOLUMEID_IND_File : public XpFile {
public:
    static constexpr uint64_t kIdSize = 9;

    Xp_VOLUMEID_IND_File();
    explicit Xp_VOLUMEID_IND_File(const XpString& path);

    // Closes the file, stores the path and loads; answers Load's code.
    XpResult SetFilePath(const XpString& path) override;

    // As Xp_MODELCFG_IND_File::Load with the 9 bytes of the identifier.
    virtual XpResult Load();
    virtual bool IsLoaded() const { return m_loaded; }
    // The identifier; empty unless the last load succeeded.
    virtual XpString GetId() const { return m_id; }

private:
    XpString m_id;
    XpResult m_loadResult = XP_E_FILE_STATE;
    bool m_loaded = false;
};

// The volumes present, one after the other.
class XpVolumeEnumerator {
public:
    // Takes the volume roots of the table now; floppy disks are not probed.
    XpVolumeEnumerator();

    // Starts again with the table as it is now; 0.
    XpResult Reset(bool probeFloppies);
    // Ends the enumeration; 0.
    XpResult End();
    // A new XpVolume for the next volume still present; empty when none is
    // left.
    XpSharedPtr<XpAbstractFSObj> Next();

private:
    bool m_probeFloppies = false;
    std::vector<XpString> m_roots;
    std::size_t m_next = 0;
};
