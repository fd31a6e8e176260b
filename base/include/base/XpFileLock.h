#pragma once
// An advisory hold on a named file: the file is opened for reading and an
// exclusive flock is taken on it without waiting, for as long as the object
// holds it. Every holder that asks the same way (another object, another
// process) is refused while it is held; programs that do not ask are not
// stopped. Replacing the file (a rename over it) leaves the hold on the old
// file, so a writer takes the hold again on the new one.

#include "base/XpResult.h"
#include "base/XpString.h"

class XpFileLock {
public:
    XpFileLock() = default;
    // Releases the hold.
    ~XpFileLock();
    XpFileLock(const XpFileLock&) = delete;
    XpFileLock& operator=(const XpFileLock&) = delete;

    // 0 and held; 0x811B when another holder has the file; 0x8107 when this
    // object holds a file already; 0x8105 missing, 0x8108 not a regular
    // file or not readable, or the code of the failing open.
    XpResult Take(const XpString& path);
    // Waits for the hold on a lock file, which is made (readable and
    // writable by the owner only) when it does not exist: the way programs
    // take turns at a file that each of them replaces, whose own hold a
    // rename would leave behind. 0 and held; 0x8107 as above, 0x8108 not a
    // regular file, or the code of the failing open or lock.
    XpResult TakeWaiting(const XpString& path);
    // Lets the file go; nothing when none is held.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // The held file's path; empty when none is held.
    const XpString& Path() const { return m_path; }
    // Whether the file `path` names now is the one held (by device and
    // node: the held file may since have been renamed or its folder moved).
    bool Holds(const XpString& path) const;

private:
    int m_fd = -1;
    XpString m_path;
};
