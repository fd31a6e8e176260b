#pragma once
// Questions about the machine and the user's environment: processors,
// memory, system version, the well-known folders and their display names,
// the root of a path, the file-name order of the desktop; the single-instance
// lock of a program; the identification of storage devices.
//
// Folder and name queries answer the empty text on failure, numeric queries
// 0. Everything here may be called from any thread.

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpString.h"

// --- Machine ---------------------------------------------------------------

// Processors online (at least 1).
int32_t xpGetProcessorCount();
// Total and currently available physical memory in bytes; 0 when unknown.
uint64_t xpGetPhysicalMemory();
uint64_t xpGetAvailablePhysicalMemory();
// The memory the process holds resident now, in bytes; 0 when unknown.
uint64_t xpGetResidentMemory();
// Gives the memory the allocator keeps free in its arenas back to the
// system. Blocks freed after large work (an image's tiles and buffers,
// freed on many threads) stay with the allocator otherwise, and the
// process keeps holding them. Takes the allocator's locks for a moment;
// nothing where the allocator offers no such call.
void xpReleaseFreeMemory();
// Seconds since 1970-01-01 00:00 UTC.
int64_t xpGetTime64();

// System families of xpGetOSVersion.
inline constexpr int32_t XP_OS_FAMILY_OTHER = 0;
inline constexpr int32_t XP_OS_FAMILY_LEGACY = 1;
inline constexpr int32_t XP_OS_FAMILY_CURRENT = 2; // every system the programs run on

// The system family and the major and minor version of the kernel (each
// pointer may be null). 0, or 0x8000 with every output 0 when the system
// cannot tell.
XpResult xpGetOSVersion(int32_t* platform, int32_t* major, int32_t* minor);
// True when xpGetOSVersion succeeds and reports family 2.
bool xpIsWindowsNT();

// --- Well-known folders ----------------------------------------------------

enum XpSpecialFolder : int32_t {
    XP_FOLDER_TEMP = 0,              // $TMPDIR or /tmp, with a trailing separator
    XP_FOLDER_PICTURES = 1,          // the user directories of the desktop
    XP_FOLDER_VIDEOS = 2,
    XP_FOLDER_MUSIC = 3,
    XP_FOLDER_DOCUMENTS = 4,
    XP_FOLDER_DESKTOP = 5,
    XP_FOLDER_SHARED_PICTURES = 6,   // 6 to 9: no folders shared between
    XP_FOLDER_SHARED_VIDEOS = 7,     // users exist here; always empty
    XP_FOLDER_SHARED_MUSIC = 8,
    XP_FOLDER_SHARED_DOCUMENTS = 9,
    XP_FOLDER_APPDATA = 10,          // the user's settings ($XDG_CONFIG_HOME)
    XP_FOLDER_PROGRAM = 11,          // folder of the program file, with a trailing separator
    XP_FOLDER_PROGRAM_FILE = 12,     // path of the program file
    XP_FOLDER_PROFILE = 13,          // the home folder
    XP_FOLDER_COMMON_APPDATA = 14,   // settings of all users ($XDG_CONFIG_DIRS)
};

// The path of a special folder; the empty text for other numbers or when it
// is unknown. With create, missing levels are made and the answer is empty
// when that fails (an existing folder is fine); create is ignored for 11 and
// 12.
XpString xpGetSpecialFolderPath(int32_t number, bool create);
// The name under which the desktop shows folders 1 to 9 (the folder's own
// name); the empty text otherwise.
XpString xpGetSpecialFolderDisplayName(int32_t number);
// Makes a new folder inside parent, named prefix followed by six random
// characters, that only the user may enter (mkdtemp); answers its path, or
// the empty text when none can be made. Nobody else can have made it or
// place files inside it.
XpString xpMakePrivateFolder(const XpString& parent, const XpString& prefix);
// A private folder (as xpMakePrivateFolder) that belongs to this process:
// its name is prefix, the process id, "-" and six random characters, so
// that a later start can tell whether its owner still runs.
XpString xpMakeProcessFolder(const XpString& parent, const XpString& prefix);
// Removes, with everything inside, the folders in parent that
// xpMakeProcessFolder made with the prefix for a process that has ended:
// only real folders (never links) of the user's own, never the folder of a
// process that still runs (this one included). Answers how many went.
int32_t xpRemoveAbandonedProcessFolders(const XpString& parent, const XpString& prefix);
// The program folder joined with name when such a file exists; else empty.
XpString xpGetProgramRelativePath(const XpString& name);

// The mount point of the volume that holds an absolute path ("/" for the
// root volume, other mount points without a trailing separator); the empty
// text for a relative path. Reads the system's mount table on every call.
XpString xpGetPathRoot(const XpString& path);

// Negative, 0 or positive in the desktop's order of file names: runs of
// decimal digits compare by their value, other characters without regard to
// case. "img2" comes before "img10".
int32_t xpCompareFileNamesLogical(const XpString& a, const XpString& b);

// The path as it is shown to the user: a special folder (1 to 9) at its
// start is replaced by that folder's display name, so that
// "<home>/Pictures/2007/a.jpg" shows as "Pictures/2007/a.jpg" (the folder
// must be a whole leading part of the path; the first matching folder in
// number order wins), and the bytes of a name that is not UTF-8 show as
// characters (xpGetDisplayText). The folder table is gathered once per
// process. Only for display: the result does not name the file.
XpString xpGetDisplayPath(const XpString& path);
// A text that may carry the bytes of a name that is not UTF-8, as it is
// shown to the user: each such byte becomes its Windows-1252 character
// ("Caf\xE9.jpg" shows as "Café.jpg"); well-formed text stays as it is.
XpString xpGetDisplayText(const XpString& text);

// --- Single instance -------------------------------------------------------

// The lock by which a program recognises a second instance of itself: the
// first instance holds an exclusive lock on a file named after the program
// file's path, in the user's runtime folder (with global, in /tmp for all
// users). The lock goes with the object or the process. An instance that
// cannot take part (no lock file can be made) counts as the first, so that
// the program never quits in favour of an instance that does not exist.
class XpAppMutex {
public:
    explicit XpAppMutex(bool global = false);
    // The lock of another program file; for tools and tests.
    XpAppMutex(bool global, const XpString& programPath);
    ~XpAppMutex();

    XpAppMutex(const XpAppMutex&) = delete;
    XpAppMutex& operator=(const XpAppMutex&) = delete;

    bool IsFirstInstance() const { return m_first; }
    // Removes the lock file's name now, the lock still held, for an end
    // that does not come to the destructor (a process ended at once): the
    // next instance finds nothing left. Quick, and asks nothing.
    void RemoveName();

    // The lock's name for a program file: its path with every letter A to Z
    // in lower case.
    static XpString MutexName(const XpString& programPath);

private:
    void Acquire(bool global, const XpString& programPath);

    bool m_first = true;
    int m_fd = -1;
    XpString m_lockPath;
    // Once the name went, it may be another instance's.
    bool m_nameRemoved = false;
};

// --- Storage devices -------------------------------------------------------

// Bus type, vendor and product of the device that holds the volume of
// volumeRoot (outputs may be null): a memory card reader or camera on USB
// answers 0 with its USB ids and descriptor texts. With checkDrive the root
// must be an existing folder, else 0x8105. A volume with no USB device behind
// it answers 0x8116, with the bus type 0, the ids -1 and the texts empty.
XpResult xpGetStorageDeviceIds(const XpString& volumeRoot, int32_t* busType, int32_t* vendorId,
                               int32_t* productId, XpString* vendor, XpString* product, bool checkDrive);
// USB serial number and device release (bcdDevice) of the same device; as
// above, 0x8105 or 0x8116 (outputs then unchanged).
XpResult xpGetUsbSerialAndBcdDevice(const XpString& volumeRoot, XpString* serial, int32_t* bcdDevice,
                                    bool checkDrive);
