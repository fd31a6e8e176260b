/*
 * Tells which mounted volume a path lies on, and what kind, size and identifier that volume has.
 * The facts come from the mount entries of one replaceable provider, shared by the whole process
 * and guarded by a lock. A path is reduced to a volume root by comparing text, and that root is
 * looked up in the current mounts again for each mount-based query, so a volume object keeps
 * hardly more than its path and gives neutral answers once unmounted. Fixed-size marker files on
 * the medium supply an identifier or a media type where the mount data does not. The enumerator
 * walks a snapshot of the roots and checks each again before handing it out.
 */
#include "base/XpVolume.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "XpFsInternal.h"
#include "base/XpFileOperation.h"
#include "base/XpSystem.h"

namespace {

constexpr char16_t kSep = XpFileOperation::kSeparator;

// The size a cluster is taken to have when the volume cannot tell.
constexpr uint32_t kDefaultClusterSize = 4096;

// The identifier file the programs keep on media without a serial number.
constexpr char16_t kOwnIdName[] = u".RezeDAV";
// The file has a fixed length: the 38 characters of a GUID are followed by 90 zero bytes.
constexpr std::size_t kOwnIdSize = 128;

// Covers the pointer alone. Calls on the provider run after the lock is released, so several
// threads may be inside it at once.
std::mutex g_providerLock;
XpSharedPtr<IXpMountTableProvider> g_provider; // empty: the system's, made on first use

// A root with exactly one final separator; empty stays empty.
XpString NormalRoot(const XpString& root)
{
    // Empty stands for "no volume" and must not turn into a lone separator, which would name the
    // root file system.
    if (root.IsEmpty())
        return root;
    XpString normal = root;
    XpFileOperation::AppendSeparator(normal);
    return normal;
}

// The entry mounted at root; the last of several (the one in effect).
bool FindMountAt(const XpString& root, XpMountEntry* found)
{
    if (root.IsEmpty())
        return false;
    const XpString wanted = NormalRoot(root);
    bool any = false;
    for (XpMountEntry& entry : xpGetMountTableProvider()->GetMounts()) {
        // The provider's roots are compared as they stand, so they need their final separator to
        // be found here.
        if (entry.root == wanted) {
            *found = std::move(entry);
            any = true;
        }
    }
    return any;
}

// Random bytes of the system's generator; of the library's when it fails.
void FillRandom(uint8_t* bytes, std::size_t count)
{
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from what is already filled.
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled < count) {
        std::random_device device;
        // Only the part still missing is filled, one call for each byte, of which the low eight
        // bits are kept.
        for (; filled < count; ++filled)
            bytes[filled] = static_cast<uint8_t>(device());
    }
}

// A new random GUID in registry form: "{0123ABCD-...}", 38 characters.
std::string NewGuidText()
{
    uint8_t b[16];
    FillRandom(b, sizeof b);
    // Six bits are fixed and the other 122 stay random: a byte 6 of 0xAB becomes 0x4B, and a byte
    // 8 of 0xFF becomes 0xBF.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4: random
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80); // the standard variant
    // Two braces, 32 digits and four hyphens make 38 characters; the terminating zero also fits.
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// Reads up to size bytes from the start of the file; false when it cannot
// be opened (read failures only shorten what is read).
bool ReadHead(const std::string& path, char* buffer, std::size_t size)
{
    // A link in the file's place is refused, and O_NONBLOCK keeps the open from waiting for a
    // writer if the name belongs to a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and errors both stop here and leave the rest of the buffer untouched, so
        // callers pass a zeroed buffer to recognize a short file.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return true;
}

// Sets the hidden attribute of a file on a FAT file system, which other
// systems reading the medium look at; elsewhere nothing happens.
void SetFatHidden(int fd)
{
    uint32_t attributes = 0;
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0) {
        // The attributes were read first so that the others set on the file survive; that read
        // failing is also what singles out other file systems.
        attributes |= ATTR_HIDDEN;
        ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes);
    }
}

} // namespace

// --- Provider and tables -----------------------------------------------------

XpSharedPtr<IXpMountTableProvider> xpGetMountTableProvider()
{
    std::lock_guard<std::mutex> lock(g_providerLock);
    // Created under the lock, so two threads asking first at the same time still get the same
    // provider.
    if (!g_provider)
        g_provider = xpCreateSystemMountTableProvider();
    return g_provider;
}

// Returns the provider in effect before, which is empty if none had been made yet. Setting an
// empty one brings the system's back on the next use.
XpSharedPtr<IXpMountTableProvider> xpSetMountTableProvider(const XpSharedPtr<IXpMountTableProvider>& provider)
{
    std::lock_guard<std::mutex> lock(g_providerLock);
    XpSharedPtr<IXpMountTableProvider> previous = g_provider;
    g_provider = provider;
    return previous;
}

// Mounts of other types are left out of the volume list and count as not present, although
// xpGetVolumeRoot can still return their roots.
bool xpIsVolumeDriveType(int32_t driveType)
{
    return driveType == XP_DRIVE_REMOVABLE || driveType == XP_DRIVE_FIXED || driveType == XP_DRIVE_REMOTE ||
           driveType == XP_DRIVE_CDROM;
}

std::vector<XpString> xpGetVolumeRoots()
{
    std::vector<XpString> roots;
    for (const XpMountEntry& entry : xpGetMountTableProvider()->GetMounts()) {
        if (!xpIsVolumeDriveType(entry.driveType))
            continue;
        bool seen = false;
        // Several mounts at one place are listed once, at the position of the first.
        for (const XpString& root : roots)
            seen = seen || root == entry.root;
        if (!seen)
            roots.push_back(entry.root);
    }
    return roots;
}

// Works on the text of an absolute path: links are not resolved and the path need not exist.
// Relative and empty paths give an empty root.
XpString xpGetVolumeRoot(const XpString& path)
{
    const std::u16string_view p = path.GetView();
    if (p.empty() || p.front() != kSep)
        return XpString();
    // The deepest mount wins: for "/media/card/a.jpg", "/" matches with length 0 and "/media/card"
    // with length 11. The separator test keeps that same mount from claiming "/media/card2/a.jpg".
    XpString best;
    std::size_t bestLength = 0;
    bool found = false;
    for (const XpMountEntry& entry : xpGetMountTableProvider()->GetMounts()) {
        std::u16string_view mount = entry.root.GetView();
        while (!mount.empty() && mount.back() == kSep)
            mount.remove_suffix(1);
        // The root "/" is the empty text here and holds every path.
        if (!p.starts_with(mount) || (p.size() > mount.size() && p[mount.size()] != kSep))
            continue;
        // With equal lengths the later entry is taken, the same choice FindMountAt makes.
        if (!found || mount.size() >= bestLength) {
            best = entry.root;
            bestLength = mount.size();
            found = true;
        }
    }
    return found ? NormalRoot(best) : XpString();
}

// The answer for providers that know nothing about storage devices; they need not override this.
XpResult IXpMountTableProvider::GetStorageDevice(const XpMountEntry&, XpStorageDeviceIds*)
{
    return XP_E_FILE_NOT_SUPPORTED;
}

// Accepts any path on the volume, not just its root. ids may be null to ask only whether the
// device is known, and is written only on success.
XpResult xpGetVolumeStorageDevice(const XpString& path, XpStorageDeviceIds* ids)
{
    XpMountEntry entry;
    if (!FindMountAt(xpGetVolumeRoot(path), &entry))
        return XP_E_FILE_NOT_SUPPORTED;
    XpStorageDeviceIds found;
    const XpResult result = xpGetMountTableProvider()->GetStorageDevice(entry, &found);
    if (result == XP_OK && ids)
        *ids = std::move(found);
    return result;
}

bool xpIsVolumePresent(const XpString& root, bool probeFloppies)
{
    XpMountEntry entry;
    if (!FindMountAt(root, &entry) || !xpIsVolumeDriveType(entry.driveType))
        return false;
    // Without probing, a floppy drive is reported absent by its device name alone.
    return probeFloppies || !entry.device.starts_with("/dev/fd");
}

bool xpIsFloppyDrive(const XpString& root)
{
    XpMountEntry entry;
    return FindMountAt(root, &entry) && entry.device.starts_with("/dev/fd");
}

XpString xpHexText(const uint8_t* data, uint64_t length)
{
    if (!data || length == 0)
        return XpString();
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    text.reserve(static_cast<std::size_t>(length) * 2);
    for (uint64_t i = 0; i < length; ++i) {
        // High half first, so 0x0A becomes "0a" and each byte takes exactly two digits.
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0xF]);
    }
    return XpString(std::u16string_view(text));
}

XpString xpModelCfgPath(const XpString& path)
{
    return XpFileOperation::JoinPath(xpGetVolumeRoot(path), u"MODELCFG.IND");
}

XpString xpModelCfgPath(const XpFile& file)
{
    return xpModelCfgPath(file.GetFilePath());
}

XpString xpVolumeIdPath(const XpString& path)
{
    return XpFileOperation::JoinPath(xpGetVolumeRoot(path), u"VOLUMEID.IND");
}

XpString xpVolumeIdPath(const XpFile& file)
{
    return xpVolumeIdPath(file.GetFilePath());
}

// --- XpVolume ----------------------------------------------------------------

XpVolume::XpVolume(const XpString& path) : XpDir(xpGetVolumeRoot(path))
{
}

// Looked up afresh on each call, so a volume unmounted since the object was made is noticed.
bool XpVolume::FindMount(XpMountEntry* entry) const
{
    return FindMountAt(GetPath(), entry);
}

bool XpVolume::GetInformation(XpVolumeInformation* information) const
{
    XpMountEntry entry;
    return FindMount(&entry) && xpGetMountTableProvider()->GetVolumeInformation(entry, information);
}

bool XpVolume::GetSpace(XpVolumeSpace* space) const
{
    XpMountEntry entry;
    return FindMount(&entry) && xpGetMountTableProvider()->GetSpace(entry, space);
}

XpString XpVolume::GetTitle() const
{
    return GetDisplayName();
}

// Prefers the volume's label, then the last part of its path. If that part is empty or still holds
// a separator, the whole path is shown.
XpString XpVolume::GetDisplayName() const
{
    XpVolumeInformation information;
    if (GetInformation(&information) && !information.label.IsEmpty())
        return xpGetDisplayText(information.label);
    const XpString name = XpFileOperation::GetFileName(GetPath());
    if (!name.IsEmpty() && name.FindChar(kSep) < 0)
        return xpGetDisplayText(name);
    return xpGetDisplayText(GetPath());
}

// Tries the serial number, then the marker file, then the programs' own identifier file. The last
// step may create a file on the medium, so this is more than a query.
XpString XpVolume::GetVolumeId()
{
    // Only a volume that is mounted now is asked, and written to.
    XpMountEntry entry;
    if (!FindMount(&entry))
        return XpString();
    XpVolumeInformation information;
    // A serial number of zero counts as none. Others are padded to eight digits: 0x1A2B gives
    // "00001a2b".
    if (xpGetMountTableProvider()->GetVolumeInformation(entry, &information) && information.serialNumber != 0) {
        XpString id;
        id.Format(u"%08x", information.serialNumber);
        return id;
    }
    const Xp_VOLUMEID_IND_File marker(XpFileOperation::JoinPath(GetPath(), u"VOLUMEID.IND"));
    if (!marker.GetId().IsEmpty())
        return marker.GetId();
    return ReadOrMakeOwnId();
}

// Gives an empty text when no identifier can be read or stored. From the creation on, a zero in
// buffer[0] marks failure.
XpString XpVolume::ReadOrMakeOwnId() const
{
    const std::string path = XpFsInternal::OsPath(XpFileOperation::JoinPath(GetPath(), kOwnIdName));
    char buffer[kOwnIdSize + 1] = {};
    // A file that opens but is empty also ends the search: the result is then empty and no
    // identifier is made.
    if (!ReadHead(path, buffer, kOwnIdSize)) {
        // A new identifier only where none exists: a file of that name is
        // never emptied or rewritten, even when it cannot be read.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            // Made by someone else a moment ago: theirs counts.
            if (errno == EEXIST)
                ReadHead(path, buffer, kOwnIdSize);
        } else {
            const std::string guid = NewGuidText();
            // The buffer was zeroed, so the bytes after the GUID are written as zeros.
            std::memcpy(buffer, guid.data(), guid.size());
            if (!XpFsInternal::WriteAll(fd, {buffer, kOwnIdSize}))
                buffer[0] = '\0';
            // Done before closing, since the attribute is set through the open descriptor.
            if (buffer[0] != '\0')
                SetFatHidden(fd);
            // Some file systems report a failed write only on closing; an identifier that may not
            // have been stored must not be handed out.
            if (::close(fd) != 0)
                buffer[0] = '\0';
            // Never left behind half-written.
            if (buffer[0] == '\0')
                ::unlink(path.c_str());
        }
    }
    // A file of 128 or more bytes may hold no zero at all; this one ends the text.
    buffer[kOwnIdSize] = '\0';
    return XpString::FromUtf8(std::string_view(buffer, std::strlen(buffer)));
}

bool XpVolume::IsRemovable() const
{
    XpMountEntry entry;
    if (!FindMount(&entry))
        return false;
    // Anything but a fixed disk counts as removable, network drives included. A fixed disk needs
    // both the marker file and the file system "FAT"; FAT32 is a separate value and does not
    // qualify.
    if (entry.driveType != XP_DRIVE_FIXED)
        return true;
    // Some card readers show their card as a fixed disk.
    return XpFileOperation::FileExists(XpFileOperation::JoinPath(GetPath(), u"ZUDIVUZO.IND")) &&
           GetFileSystem() == XP_FILE_SYSTEM_FAT;
}

bool XpVolume::IsNetworkDrive() const
{
    XpMountEntry entry;
    return FindMount(&entry) && entry.driveType == XP_DRIVE_REMOTE;
}

bool XpVolume::IsCdRom() const
{
    XpMountEntry entry;
    return FindMount(&entry) && entry.driveType == XP_DRIVE_CDROM;
}

bool XpVolume::IsWritableOptical() const
{
    XpVolumeInformation information;
    return IsCdRom() && GetInformation(&information) && !information.readOnly;
}

// The provider has to use exactly these names; any other name, or a failed query, gives the
// unknown value.
int32_t XpVolume::GetFileSystem() const
{
    XpVolumeInformation information;
    if (!GetInformation(&information))
        return XP_FILE_SYSTEM_UNKNOWN;
    if (information.fileSystemName == u"NTFS")
        return XP_FILE_SYSTEM_NTFS;
    if (information.fileSystemName == u"FAT")
        return XP_FILE_SYSTEM_FAT;
    if (information.fileSystemName == u"FAT32")
        return XP_FILE_SYSTEM_FAT32;
    return XP_FILE_SYSTEM_UNKNOWN;
}

// The tests run in order of precedence and the first match decides, so a volume carrying several
// markers gets the type of the earliest one.
int32_t XpVolume::GetMediaType() const
{
    const XpString root = GetPath();
    if (root.IsEmpty())
        return XP_MEDIA_OTHER;
    const auto exists = [&](const char16_t* name) {
        return XpFileOperation::FileExists(XpFileOperation::JoinPath(root, name));
    };
    if (exists(u"BLTINMEM.IND"))
        return XP_MEDIA_BUILT_IN;
    char head[5] = {};
    const std::string sysref = XpFsInternal::OsPath(XpFileOperation::JoinPath(root, u"DATA/sysref"));
    // Five bytes are compared without a terminator; a shorter file leaves zeros in head and cannot
    // match.
    if (ReadHead(sysref, head, sizeof head) && std::memcmp(head, "Flash", sizeof head) == 0)
        return XP_MEDIA_BUILT_IN;
    if (exists(u"ZUDIVUZO.IND"))
        return XP_MEDIA_ZUDIVUZO_CARD;
    if (exists(u"RIRERA.IND"))
        return XP_MEDIA_CF_CARD;
    // Here the file must load with a valid signature, not merely exist. Coming after the card
    // markers, it does not override them.
    if (Xp_MODELCFG_IND_File(XpFileOperation::JoinPath(root, u"MODELCFG.IND")).IsLoaded())
        return XP_MEDIA_BUILT_IN;
    return XP_MEDIA_OTHER;
}

int64_t XpVolume::GetTotalSize() const
{
    XpVolumeSpace space;
    return GetSpace(&space) ? space.totalBytes : -1;
}

// Used space is counted from freeBytes, while GetFreeSize reports availableBytes, so the two need
// not add up to the total: with 100 total, 30 free and 25 available they give 70 and 25.
int64_t XpVolume::GetUsedSize() const
{
    XpVolumeSpace space;
    if (!GetSpace(&space) || space.totalBytes < 0 || space.freeBytes < 0)
        return -1;
    return space.totalBytes - space.freeBytes;
}

int64_t XpVolume::GetFreeSize() const
{
    XpVolumeSpace space;
    return GetSpace(&space) ? space.availableBytes : -1;
}

int64_t XpVolume::RoundToCluster(int64_t bytes)
{
    // Zero means not asked yet. The answer is kept for the object's life, even when it is the
    // default taken because the query failed.
    if (m_clusterSize == 0) {
        XpVolumeSpace space;
        m_clusterSize = GetSpace(&space) && space.clusterSize != 0 ? space.clusterSize : kDefaultClusterSize;
    }
    const int64_t cluster = m_clusterSize;
    // Written as a subtraction so that the test itself cannot overflow for sizes near the limit.
    if (bytes > INT64_MAX - (cluster - 1))
        return INT64_MAX / cluster * cluster; // the largest whole number of clusters
    // With clusters of 4096, 5000 bytes become 9095 / 4096 = 2 clusters, that is 8192; zero stays
    // zero.
    return (bytes + cluster - 1) / cluster * cluster;
}

// --- Marker files ------------------------------------------------------------

namespace {

// Opens the file for reading, reads size bytes into buffer and closes it:
// the first failing code of the three, else 0; got receives the count read.
XpResult ReadMarker(XpFile& file, void* buffer, uint64_t size, uint64_t* got)
{
    *got = 0;
    // The object may still be open from earlier use; it is closed first so that reading starts on
    // a fresh open.
    file.Close();
    XpResult result = file.Open(XP_FILE_READ, XP_SHARE_READ);
    if (result != XP_OK)
        return result;
    result = file.Read(buffer, size, got);
    const XpResult closed = file.Close();
    // The file is closed whether or not the read worked, and the read's error takes precedence. A
    // short read is no error here, so callers check got.
    return result != XP_OK ? result : closed;
}

} // namespace

Xp_MODELCFG_IND_File::Xp_MODELCFG_IND_File() = default;

Xp_MODELCFG_IND_File::Xp_MODELCFG_IND_File(const XpString& path) : XpFile(path)
{
    Load();
}

// Loads at once, so the record and the path keep belonging together; the result is that of reading
// the new file.
XpResult Xp_MODELCFG_IND_File::SetFilePath(const XpString& path)
{
    XpFile::SetFilePath(path);
    return Load();
}

XpResult Xp_MODELCFG_IND_File::Load()
{
    // Cleared first so that nothing of a formerly loaded file remains after a failure.
    std::memset(m_record, 0, sizeof m_record);
    uint64_t got = 0;
    const XpResult result = ReadMarker(*this, m_record, kRecordSize, &got);
    // Loaded means a full record that starts with "SM". A short or unsigned file can therefore
    // return XP_OK and still not count as loaded.
    m_loaded = result == XP_OK && got == kRecordSize && m_record[0] == 'S' && m_record[1] == 'M';
    m_loadResult = result;
    return result;
}

bool Xp_MODELCFG_IND_File::IsVersionAtLeast(uint8_t major, uint8_t minor) const
{
    if (!m_loaded)
        return false;
    // The major number decides before the minor: a record of version 1.2 satisfies 1.1 and 0.9 but
    // not 1.3.
    return major < m_record[2] || (major == m_record[2] && minor <= m_record[3]);
}

uint16_t Xp_MODELCFG_IND_File::GetValue16() const
{
    if (!m_loaded)
        return 0;
    // Stored low byte first: 0x34, 0x12 reads as 0x1234.
    return static_cast<uint16_t>(m_record[4] | (m_record[5] << 8));
}

// Copies four bytes in their stored order, so out needs room for four. It goes by the read result
// rather than m_loaded, and leaves out untouched when reading failed.
XpResult Xp_MODELCFG_IND_File::GetValue32(uint8_t* out) const
{
    if (!out)
        return XP_E_FILE_ARG;
    if (m_loadResult == XP_OK)
        std::memcpy(out, m_record + 8, 4);
    return m_loadResult;
}

bool Xp_MODELCFG_IND_File::HasGroup(int bit) const
{
    // The version test comes first, so records older than 1.1 and records not loaded report no
    // groups, whatever byte 12 holds.
    return IsVersionAtLeast(1, 1) && BitClear(12, bit);
}

bool Xp_MODELCFG_IND_File::HasGroup1() const { return HasGroup(7); }
bool Xp_MODELCFG_IND_File::HasGroup2() const { return HasGroup(6); }
bool Xp_MODELCFG_IND_File::HasGroup3() const { return HasGroup(5); }
bool Xp_MODELCFG_IND_File::HasGroup4() const { return HasGroup(4); }

// Three answers: 2 when the group is absent, else the top bit of byte 16, so 0x80 gives 1 and 0x7F
// gives 0.
int32_t Xp_MODELCFG_IND_File::GetGroup1Flag() const
{
    if (!HasGroup1())
        return 2;
    return (m_record[16] >> 7) & 1;
}

// An option counts only together with its group, so these inherit the version and loading checks
// of HasGroup.
bool Xp_MODELCFG_IND_File::HasGroup2Option() const { return HasGroup2() && BitClear(17, 7); }
bool Xp_MODELCFG_IND_File::HasGroup3OptionA() const { return HasGroup3() && BitClear(18, 7); }
bool Xp_MODELCFG_IND_File::HasGroup3OptionB() const { return HasGroup3() && BitClear(18, 6); }
bool Xp_MODELCFG_IND_File::HasGroup3OptionC() const { return HasGroup3() && BitClear(18, 5); }
bool Xp_MODELCFG_IND_File::HasGroup4OptionA() const { return HasGroup4() && BitClear(19, 7); }
bool Xp_MODELCFG_IND_File::HasGroup4OptionB() const { return HasGroup4() && BitClear(19, 6); }
bool Xp_MODELCFG_IND_File::HasGroup4OptionC() const { return HasGroup4() && BitClear(19, 5); }

Xp_VOLUMEID_IND_File::Xp_VOLUMEID_IND_File() = default;

Xp_VOLUMEID_IND_File::Xp_VOLUMEID_IND_File(const XpString& path) : XpFile(path)
{
    Load();
}

XpResult Xp_VOLUMEID_IND_File::SetFilePath(const XpString& path)
{
    XpFile::SetFilePath(path);
    return Load();
}

XpResult Xp_VOLUMEID_IND_File::Load()
{
    uint8_t id[kIdSize] = {};
    uint64_t got = 0;
    const XpResult result = ReadMarker(*this, id, kIdSize, &got);
    // All or nothing: a file shorter than the identifier leaves the text empty, which sends
    // GetVolumeId on to its next source.
    m_loaded = result == XP_OK && got == kIdSize;
    m_id = m_loaded ? xpHexText(id, kIdSize) : XpString();
    m_loadResult = result;
    return result;
}

// --- XpVolumeEnumerator ------------------------------------------------------

XpVolumeEnumerator::XpVolumeEnumerator()
{
    Reset(false);
}

XpResult XpVolumeEnumerator::Reset(bool probeFloppies)
{
    m_probeFloppies = probeFloppies;
    // A snapshot: volumes mounted later appear only after another Reset.
    m_roots = xpGetVolumeRoots();
    m_next = 0;
    return XP_OK;
}

// After this, Next returns an empty pointer until Reset is called.
XpResult XpVolumeEnumerator::End()
{
    m_roots.clear();
    m_next = 0;
    return XP_OK;
}

XpSharedPtr<XpAbstractFSObj> XpVolumeEnumerator::Next()
{
    while (m_next < m_roots.size()) {
        // The position moves on before the check, so a root that has vanished or is a skipped
        // floppy is passed over for good; an empty pointer marks the end.
        const XpString& root = m_roots[m_next++];
        if (xpIsVolumePresent(root, m_probeFloppies))
            return XpSharedPtr<XpAbstractFSObj>(new XpVolume(root));
    }
    return XpSharedPtr<XpAbstractFSObj>();
}
