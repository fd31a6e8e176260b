#pragma once
// A new version of a file, written beside it and put in its place in one
// step, so that a reader sees the old file or the new one and never a part
// of either.
//
//   XpFileReplacement replacement;
//   if (XpResult r = replacement.Begin(path, u".VZK")) return r;
//   replacement.File().Write(...);               // an open read-write stream
//   return replacement.Commit();                 // or let it go: nothing changes
//
// The target: when the path is a symbolic link, the file it leads to (after
// every link in a chain) is replaced and the link stays. The new file takes
// the old one's permissions and, where the system lets us, its owner and
// group; a new target gets the permissions the user's creation mask gives.
// A target with more than one hard link is refused (0x8116): a rename would
// leave the other names with the old contents, and writing it in place
// could leave all of them torn.
//
// The temporary file lies in the target's folder under a name of ours,
// ".vize-writing-<n><suffix>" with the first free number n. It is made
// exclusively and never through a link (a name someone planted is skipped),
// readable and writable by the owner only, and it carries an advisory lock
// (flock) for as long as the object holds it. A writer that was killed
// leaves its temporary behind unlocked: Begin removes such leftovers from
// the folder first (xpSweepAbandonedTemporaries).
//
// Commit: the data reach the disk (fsync), the permissions and owner are
// taken over, the temporary must still be the file this object made, it is
// renamed over the target, and the folder is synced. After a failed Commit
// the target is as it was and the temporary is gone. A caller that read the
// target as a file it knows names that file's identity: a target that is
// another file by then (a copy put over it since) is not replaced (0x8111).
// The identity of the file put in place is taken from the temporary's own
// descriptor before the rename (which keeps device, node, size and time),
// so that a file put over the target right after it is never taken for it.
//
// Codes: those of the file family for the failing system call (0x8108 no
// permission or a read-only medium, 0x8109 disk full, 0x8106 a folder of the
// path missing), 0x8116 a target with other hard links, 0x8108 a target
// that is not a regular file or that we may not write (a read-only file is
// never replaced), 0x8111 no temporary name was free.

#include <cstdint>
#include <string>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpResult.h"
#include "base/XpString.h"

class XpFileReplacement {
public:
    XpFileReplacement() = default;
    // Abandons a temporary that was not committed.
    ~XpFileReplacement();
    XpFileReplacement(const XpFileReplacement&) = delete;
    XpFileReplacement& operator=(const XpFileReplacement&) = delete;

    // Resolves the target, sweeps the folder and makes the temporary. The
    // suffix ends its name (e.g. ".VZK", so that readers that go by the
    // extension take it).
    XpResult Begin(const XpString& target, const XpString& suffix);
    // The temporary as an open read-write stream (closed before Begin and
    // after Commit or Abandon).
    XpFile& File() { return m_file; }
    const XpString& TemporaryPath() const { return m_temporary; }
    // The file that will be replaced (links resolved).
    const XpString& TargetPath() const { return m_target; }
    bool IsActive() const { return m_file.IsOpen(); }

    // expectedTarget (may be null): the file the target must still be, if
    // it exists; a missing target is made anew.
    XpResult Commit(const XpFileIdentity* expectedTarget = nullptr);
    // Closes and removes the temporary; the target stays as it was.
    void Abandon();
    // After a successful Commit: the identity of the file now at the target
    // as this object wrote it (size -1 before).
    const XpFileIdentity& PlacedIdentity() const { return m_placed; }

private:
    XpFile m_file;
    XpString m_temporary;
    XpString m_target;
    XpFileIdentity m_placed;
};

// Follows the links of the path's last component (relative ones from the
// link's folder) to a name that is not a link: that name, which need not
// exist. 0x8106 (a chain longer than the system allows, or a link that
// cannot be read).
XpResult xpResolveFileLinks(const XpString& path, XpString& resolved);

// Removes the temporaries that writers left in the folder: entries named as
// XpFileReplacement names them that are regular files of this user whose
// lock no writer holds. With a suffix, only those whose name ends with it
// (ASCII letters in either case): the temporaries of files of that
// extension. Answers how many were removed. Begin runs it, and so do the
// programs where they open a file in a folder or list one.
int32_t xpSweepAbandonedTemporaries(const XpString& folder, const XpString& suffix = XpString());

// True for a name XpFileReplacement gives its temporaries.
bool xpIsReplacementTemporaryName(const XpString& name);

// For tests: called before every write to a disk file (XpFile::Write,
// SetLength, the blocks of a copy, the record of a file put into the trash),
// before the steps of a Commit (sync, rename) and before the rename of a
// move. A non-zero
// answer fails that step with the answer as its code, as a full disk would;
// a test that kills the process here sees every state a crash can leave.
// Null removes the hook.
using XpWriteStepHook = XpResult (*)();
void xpSetWriteStepHook(XpWriteStepHook hook);
// The hook's answer (0 without a hook).
XpResult xpWriteStep();

// For tests: the moments at which another program could put a file in the
// place of one being read or written. kOpening comes before a file is
// opened for reading only (XpFile::Open), with its path; kReplaced right
// after a Commit's rename, with the target's path, before the object has
// done anything else. A test that replaces the file there sees what a
// program racing with us would do. Null removes the hook.
enum class XpFileMoment : int32_t { kOpening, kReplaced };
using XpFileMomentHook = void (*)(XpFileMoment moment, const XpString& path);
void xpSetFileMomentHook(XpFileMomentHook hook);
void xpFileMoment(XpFileMoment moment, const XpString& path);

// For tests: the two system calls of a move that a machine may refuse
// where a test cannot make it (the superuser passes every permission):
// kRename, the rename a move tries first (EXDEV makes it copy as between
// two file systems), and kRemoveSource, the removal of the source once it
// is copied (EPERM as for an immutable file, EROFS as for a read-only
// medium). The hook has the source's path and answers the errno the call
// fails with, or 0 for the call to be made. Null removes the hook.
enum class XpMoveStep : int32_t { kRename, kRemoveSource };
using XpMoveStepHook = int (*)(XpMoveStep step, const std::string& source);
void xpSetMoveStepHook(XpMoveStepHook hook);
// The hook's answer (0 without a hook).
int xpMoveStep(XpMoveStep step, const std::string& source);
