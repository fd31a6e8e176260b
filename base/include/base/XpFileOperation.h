#pragma once
// Path names and simple file-system work: splitting and joining paths,
// the characters refused in file names, existence and attribute tests, and
// the creation of folders and new empty files.
//
// Path grammar: '/' is the only separator; an absolute path begins with '/'
// (the root of the machine). There are no drive letters and no server
// paths; a backslash is an ordinary character of a name on this system (it
// is still refused by IsValidFileName, because the names the programs make
// must also be valid on removable media formatted for other systems).
// Paths cross to the system as UTF-8.
//
// Attributes: a path is read-only when none of its write permission bits is
// set, hidden when its name begins with a full stop.
//
// XpFileOperation has static operations only. This file groups them by kind:
// pure name operations, file-system queries (which never fail and answer
// false when the path cannot be examined), and changes (result codes of the
// file family, 0x81xx).

#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"

class XpAbstractFile;

// What tells one file from another that took its name: the file system's
// identity (device and node) with the size and the time of the last change
// of the contents, in nanoseconds. A file rewritten in place keeps its
// node but not its size and time; a file put in its place by a rename has
// another node.
struct XpFileIdentity {
    uint64_t device = 0;
    uint64_t node = 0;
    int64_t size = -1;
    int64_t modified = 0;
    bool operator==(const XpFileIdentity&) const = default;
};

// The caller's view of a copy, move or delete that reports its progress
// (see the section "Copying, moving and deleting" below). The operation
// fills the fields and calls Report; an answer of true asks it to stop. The
// object belongs to the caller and must live through the call; Report runs
// on the thread that runs the operation.
class XpFileOperationProgress {
public:
    XpFileOperationProgress() = default;
    virtual ~XpFileOperationProgress() = default;

    // The current item has reached percent (0 to 100). true cancels the
    // operations that can be cancelled; the others ignore the answer. This
    // one never cancels.
    virtual bool Report(double percent);

    XpString sourcePath;       // the item being worked on
    XpString destinationPath;
    double percent = 0.0;      // of the current item
    int64_t itemsDone = 0;
    int64_t itemsTotal = 0;
    // The last answer of Report (1 = cancel). Copies clear it when they start.
    int32_t cancel = 0;
};

using XpPathList = std::vector<XpString>;

class XpFileOperation {
public:
    XpFileOperation() = delete;

    // The one separator of path names.
    static constexpr char16_t kSeparator = u'/';

    // --- Names (pure string work, no file-system access) ----------------

    // From the last full stop of the last component on, the full stop
    // included; empty when that component has none.
    static XpString GetExtension(const XpString& path);
    // The text after the last separator once trailing separators are
    // dropped ("/a/b//" gives "b"); the whole path when it has no separator.
    static XpString GetFileName(const XpString& path);
    // The text after the last separator; empty when the path ends with one.
    static XpString GetLastComponent(const XpString& path);
    // The name without folder and extension (title output of SplitPath).
    static XpString GetTitle(const XpString& path);
    // Everything up to and including the last separator (folder output of
    // SplitPath).
    static XpString GetFolder(const XpString& path);
    // Splits into folder (with its final separator), title and extension
    // (with its full stop). One trailing separator of the path is ignored, so
    // "/dir/sub/" gives the folder "/dir/" and the title "sub". Each output
    // may be null.
    static void SplitPath(const XpString& path, XpString* folder, XpString* title, XpString* extension);
    // folder + '/' + name with exactly one separator where they meet (a
    // leading separator of name is dropped); an empty folder yields name.
    static XpString JoinPath(const XpString& folder, const XpString& name);
    // In place: drops the last character when it is a separator.
    static void RemoveTrailingSeparator(XpString& path);
    // In place: appends a separator unless the path already ends with one.
    static void AppendSeparator(XpString& path);
    // The names under which callers know the two editors above.
    static void RemoveTrailingBackslash(XpString& path) { RemoveTrailingSeparator(path); }
    static void AppendBackslash(XpString& path) { AppendSeparator(path); }

    // Relation of two folder paths, compared without regard to case once
    // each ends with a separator:
    enum PathRelation : int32_t {
        kPathInside = 0,     // b is a leading part of a (a lies inside b)
        kPathContains = 1,   // a is a leading part of b (b lies inside a)
        kPathEqual = 2,
        kPathUnrelated = 3,
    };
    static int32_t ComparePaths(const XpString& a, const XpString& b);

    // The text without its leading white space.
    static XpString TrimLeadingSpaces(const XpString& text);
    // The characters refused in file names, in this order:  \ / : , ; * ? " < > |
    static XpString GetInvalidNameChars();
    // False when the name holds any of the refused characters.
    static bool IsValidFileName(const XpString& name);

    // The user's settings folder (special folder 10) joined with part1
    // (skipped when empty), part2 and part3 (skipped when empty). With
    // create, every missing level is made; the path is answered either way.
    // The empty text when the settings folder is unknown (never a path
    // relative to the working folder).
    static XpString GetSpecialFolderSubPath(const XpString& part1, const XpString& part2,
                                            const XpString& part3, bool create);

    // --- Queries (never fail; false when the path cannot be examined) ---
    //
    // The last component of the path given to Exists and FileExists may hold
    // the wildcards '*' and '?' when no entry has that very name; the first
    // matching entry of the folder, in the system's order, then decides.

    // A file or folder matches the path; isFolder (may be null) receives
    // whether the match is a folder. A link counts as what it points to; a
    // dangling link as a file.
    static bool Exists(const XpString& path, bool* isFolder = nullptr);
    // A match exists and is not a folder.
    static bool FileExists(const XpString& path);
    // An entry named like the path's title with any extension (or none)
    // exists in the path's folder.
    static bool ExistsWithAnyExtension(const XpString& path);
    // The path (one trailing separator ignored, except for the root "/")
    // names a folder.
    static bool FolderExists(const XpString& path);
    static bool IsReadOnly(const XpString& path);
    static bool IsHidden(const XpString& path);
    // The file system's identity of what the path names (a link counts as
    // what it points to): two paths with the same device and node are one
    // file or folder. False when the path cannot be examined.
    static bool GetIdentity(const XpString& path, uint64_t* device, uint64_t* node);
    // The identity of the file the path names (a link counts as what it
    // points to); false when the path cannot be examined.
    static bool GetFileIdentity(const XpString& path, XpFileIdentity* identity);
    // The path as the system reaches what it names: every link followed and
    // every "." and ".." taken away, so that two paths of one file or folder
    // give one text (hard links excepted). The part that exists is resolved
    // and the rest (a file away now) taken as written; a loop of links, or a
    // path that cannot be examined, gives the path with its "." and ".."
    // taken away as written. A relative path is taken from the working
    // folder. Empty for an empty path.
    static XpString ResolvePath(const XpString& path);
    // The path spelled one way, naming the file the system opens by it:
    // repeated separators become one, "." steps go, a trailing separator
    // goes, and a ".." step takes the step before it away (at the root it
    // stays there, in a relative path it stays in front). Where the step
    // before ".." is a link to a folder, the system goes up from where the
    // link leads: that part of the path is resolved (every link in it
    // followed), and the rest is spelled on from there. A step that is not
    // there is taken away by its text. Otherwise links keep their names, the
    // last step's above all: a file opened through a link is saved through
    // it. "." for a relative path that is left with nothing. Empty for an
    // empty path.
    static XpString NormalizePath(const XpString& path);
    // The path made absolute against the working folder and spelled as by
    // NormalizePath: the name stays the user's. Empty for an empty path.
    static XpString MakeAbsolute(const XpString& path);
    // Whether the two paths name one file: where both exist, the same
    // device and node (a link, another spelling of a folder, a hard link);
    // where neither exists, the same spelling (MakeAbsolute) or resolved
    // path (ResolvePath). A file that exists is never one that does not,
    // however alike the two spellings are.
    static bool IsSameFile(const XpString& a, const XpString& b);

    // Why a file cannot be written at the path: the file when it exists,
    // and its folder when the file is new or, with replacing, when it is
    // written beside the file and put in its place (XpFileReplacement).
    enum class WriteBlock : int32_t {
        kNone = 0,            // it can be written (as far as the system says)
        kReadOnlyFile,        // the file exists and is read-only
        kReadOnlyMedium,      // the disk or card is read-only (mounted so, locked)
        kNoFilePermission,    // the user may not write the file
        kNoFolderPermission,  // the user may not write into the folder
        kMissingFolder,       // the folder does not exist
    };
    static WriteBlock WhyNotWritable(const XpString& path, bool replacing);

    // --- Changes (0 or a code of the file family) ----------------------

    // Clears every write permission bit, or gives the owner write
    // permission back.
    static XpResult SetReadOnly(const XpString& path, bool readOnly);
    // Hidden follows from the name: 0 when the path already is as asked,
    // 0x8105 when it does not exist, else 0x8116 (renaming is not done here).
    static XpResult SetHidden(const XpString& path, bool hidden);
    // One folder level. 0; 0x810A when a folder of that name exists already
    // (0x8112 when something else has the name); 0x8106 when the parent
    // folder is missing; 0x8108 when access is denied; else 0x8112.
    static XpResult MakeDirectory(const XpString& path);
    // Every missing level of an absolute path (0x8112 for a relative one).
    // Repeated and final separators and "." name no level of their own, ".."
    // the level above. 0 when the folder the path names was made by this
    // call, 0x810A when it stood already (made before, or a moment ago by
    // another thread or process); callers take 0x810A as success. A level
    // that is a file, or that cannot be made, ends it with that level's
    // code (as MakeDirectory), keeping the levels made before it.
    static XpResult CreateDirectories(const XpString& path);
    // CreateDirectories for a caller that needs the folder: 0 when it
    // stands afterwards, whoever made it; else the failing level's code.
    static XpResult EnsureFolder(const XpString& path);
    // Removes an empty folder.
    static XpResult RemoveFolder(const XpString& path);
    // Creates an empty file that must not exist yet (readable and writable
    // as the user's file-creation mask allows). 0x810A when the name is
    // taken (the file is left untouched), 0x8108 access denied, 0x8102
    // invalid name, 0x810B too many open files, else 0x8100 (also for a
    // missing folder).
    static XpResult CreateNewFile(const XpString& path);
    // Creates an empty file named prefix + the first free number (decimal,
    // zero-padded to at least `digits` digits) + infix + suffix in the folder
    // and answers its path; the empty text when digits is not positive or no
    // file could be made. The file stays for the caller to fill or replace.
    // (folder, "", 8, "", ".tmp") makes 00000000.tmp, 00000001.tmp, ...
    static XpString CreateUniqueFile(const XpString& folder, const XpString& prefix, int32_t digits,
                                     const XpString& infix, const XpString& suffix);
    // The same, answering a code: 0 with the path of the file made, the
    // failure of the first name that could not be made for another reason
    // than being taken (0x8100 when no number is left or digits is not
    // positive); path is left alone on failure.
    static XpResult CreateNumberedFile(const XpString& folder, const XpString& prefix, int32_t digits,
                                       const XpString& suffix, XpString& path);

    // ======================================================================
    // Copying, moving and deleting
    // ======================================================================
    //
    // Results are codes of the file family (0 success); 0x8115 when a
    // progress object cancelled. Every progress pointer may be null.
    //
    // There is no desktop shell to hand work to: the "shell" forms work
    // without asking anyone. They never replace an existing file unless the
    // operation says so, they take folders as well as files (a folder with
    // everything inside it; symbolic links are copied as links and never
    // followed), and they go on with the next item after a failure. The
    // recycle bin is the desktop's trash (freedesktop.org trash layout).

    // --- Single files -----------------------------------------------------

    // Copies a file; an existing destination is replaced. The copy gets the
    // source's permissions and modification time. With progress: source and
    // destination paths are filled, the cancel flag is cleared, Report is
    // called with 0 before the first byte and after every block (a 0-byte
    // file reports 0 and 100). A cancelled copy is deleted.
    static XpResult CopyFile(const XpString& source, const XpString& destination,
                             XpFileOperationProgress* progress);
    // Moves a file: a rename (replacing the destination) when both lie on one
    // file system, else a copy as above followed by the deletion of the
    // source. A source that cannot be removed from its folder is found
    // before the copy where the folder shows it, and otherwise its copy is
    // taken away again: the file stays in one place, and the answer is
    // 0x810F with the system's reason (SystemErrorOf).
    static XpResult MoveFile(const XpString& source, const XpString& destination,
                             XpFileOperationProgress* progress);
    // CopyFile / MoveFile straight to the destination's name. useShell is
    // kept for callers: the transfer is the same either way.
    static XpResult CopyFileAs(const XpString& source, const XpString& destination, bool useShell,
                               XpFileOperationProgress* progress);
    static XpResult MoveFileAs(const XpString& source, const XpString& destination, bool useShell,
                               XpFileOperationProgress* progress);
    // Each path into folder under its own name. With useShell: ShellCopyFiles
    // / ShellMoveFiles (no progress). Else CopyFileAs / MoveFileAs in list
    // order, stopping at the first failure, whose code is answered.
    static XpResult CopyFiles(const XpPathList& paths, const XpString& folder, bool useShell,
                              XpFileOperationProgress* progress);
    static XpResult MoveFiles(const XpPathList& paths, const XpString& folder, bool useShell,
                              XpFileOperationProgress* progress);
    // Copies through a temporary file beside the destination, which is
    // replaced only once the whole copy has succeeded: after a failure the
    // old destination (or none) is as it was and no temporary file is left.
    // 0x8100 when no temporary file can be made there.
    static XpResult CopyFileSafely(const XpString& source, const XpString& destination, bool useShell,
                                   XpFileOperationProgress* progress);

    // DeleteToRecycleBin or DeletePermanently.
    static XpResult DeleteFile(const XpString& path, bool toRecycleBin);
    // Removes a file (also a read-only one, and a link rather than what it
    // points to). 0x8105 when it does not exist; 0x810F for a failure
    // without a closer code (a folder, for instance).
    static XpResult DeletePermanently(const XpString& path);
    // Moves a file or folder into the trash; 0 or 0x810F.
    static XpResult DeleteToRecycleBin(const XpString& path);

    // Why a file operation of this thread just failed with code, as the
    // system put it: the errno value behind the code (EROFS, ENOSPC, EACCES
    // and the like tell apart what the codes group), or 0 when the system
    // gave no reason (a kind of file that is not copied, a cancel, a failure
    // a test injected). Asked right after the failed call; the copies, moves
    // and deletions above start with no reason noted, so none is taken from
    // an earlier failure.
    static int SystemErrorOf(XpResult code);

    // Each path (file or folder) into folder under its own name; an item
    // whose name is taken there is not transferred. 0, else 0x8113 (copy) or
    // 0x8114 (move) when any item failed; 0x8401 for an empty list.
    static XpResult ShellCopyFiles(const XpPathList& paths, const XpString& folder);
    static XpResult ShellMoveFiles(const XpPathList& paths, const XpString& folder);
    // Each source to the destination of the same index, replacing what is
    // there. 0, 0x8113 / 0x8114 when any item failed, 0x8401 for an empty
    // list, 0x8102 when the lists differ in length.
    static XpResult ShellTransferFiles(const XpPathList& sources, const XpPathList& destinations, bool move);

    // The size of a file; -1 for the empty path or what is not an existing file.
    static int64_t GetFileSize(const XpString& path);
    // The sum of GetFileSize over the list (a missing file adds -1).
    static int64_t GetTotalSize(const XpPathList& paths);

    // --- Batches, streams and programs ------------------------------------

    // One item. With useShell: DeleteItems ([path], toRecycleBin, true, null).
    // Else DeleteFile, reporting 0 before and 100 after (answers ignored) and
    // counting the item as done.
    static XpResult DeleteItem(const XpString& path, bool toRecycleBin, bool useShell,
                               XpFileOperationProgress* progress);
    // With useShell: DeleteFiles. Else DeleteFile for each path with reports
    // as DeleteItem (items total = the list's length), stopping at the first
    // failure.
    static XpResult DeleteItems(const XpPathList& paths, bool toRecycleBin, bool useShell,
                                XpFileOperationProgress* progress);
    // To the trash: each path in turn, 0x810F at the first failure. Else
    // DeletePermanently each path, stopping at the first failure.
    static XpResult DeleteFiles(const XpPathList& paths, bool toRecycleBin);
    // Without recursive: RemoveFolder (0x8117 for a folder that is not
    // empty). With recursive: everything inside, then the folder; links are
    // removed as links, never entered. With progress, items total (when
    // still 0) becomes the number of entries plus one, each file and folder
    // removed counts as done, and Report (0) is called for each (answers
    // ignored). Stops at the first failure, keeping what was removed.
    static XpResult DeleteFolderTree(const XpString& folder, bool recursive, XpFileOperationProgress* progress);
    // Writes the files of the list one after another into destination
    // (created or emptied). With progress: items done is the index of the
    // current file, percent the share of the total size written; a true
    // Report stops with 0x8115. A source that shrinks while it is read ends
    // at its end. The destination is kept after a failure.
    static XpResult ConcatenateFiles(const XpPathList& paths, const XpString& destination,
                                     XpFileOperationProgress* progress);
    // Copies the rest of an open stream (from its position on) into
    // destination, which is created or emptied, and gives it the stream's
    // modification time and read-only attribute. 0x8102 for a null stream.
    // A failure after the destination was opened removes it (0x8115 when
    // cancelled); a destination that cannot be opened is left alone.
    static XpResult CopyStreamToFile(const XpSharedPtr<XpAbstractFile>& stream, const XpString& destination,
                                     XpFileOperationProgress* progress);
    // Copies a stream into folder under the file name of its path. When that
    // name is taken: 0x810A without makeUnique, else the first free name of
    // "title (2).ext", "title (3).ext", ... usedPath (may be null) receives
    // the path written. 0x8102 for a null stream or a path without a name.
    static XpResult CopyStreamIntoFolder(const XpSharedPtr<XpAbstractFile>& stream, const XpString& folder,
                                         bool makeUnique, XpFileOperationProgress* progress,
                                         XpString* usedPath);
    // An existing file that is not read-only and opens for reading and
    // writing.
    static bool IsWritableFile(const XpString& path);
    // Whether a new file can be made in the folder (tried with a probe file
    // ".%08x.tmp" that is removed again).
    static bool IsFolderWritable(const XpString& folder);
    // Starts program with the arguments, which are split into words by the
    // usual command-line rules (blanks separate words, double quotes group
    // them; a program path is searched in PATH when it holds no separator).
    // 0x8102 when program and arguments together have 500 characters or
    // more; 0x8000 when the program cannot be started. With exitCode, waits
    // for the program to end and stores its exit code (128 + the signal for
    // a program ended by a signal); processId then receives 0. Without
    // exitCode but with processId, the program is the caller's, who must
    // collect it with WaitProgram; without either it is collected in the
    // background when it ends.
    static XpResult RunProgram(const XpString& program, const XpString& arguments, int32_t* exitCode,
                               int32_t* processId);
    // Waits for a program handed out by RunProgram to end; exitCode may be
    // null. 0x8206 when no such program of this process waits to be
    // collected.
    static XpResult WaitProgram(int32_t processId, int32_t* exitCode);
};

// Renames existingName to newName, replacing a file of that name; 0 or the
// code of the system's failure.
XpResult xpRenameFile(const XpString& newName, const XpString& existingName);

// Sets an unreadable file aside: renames it to "<name>.unreadable", or
// "<name>.unreadable.N" when that is taken, the new name made exclusively
// first so that nothing is ever written over. 0 with keptAs set, else the
// failure (the file stays where it was).
XpResult setAsideUnreadableFile(const XpString& path, XpString& keptAs);
