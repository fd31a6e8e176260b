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

#include "base/XpResult.h"
#include "base/XpString.h"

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
    // 0 when the last level was made, 0x810A when it existed already (always
    // for a path that ends with a separator); callers take 0x810A as
    // success. A failure at one level keeps the levels made before it.
    static XpResult CreateDirectories(const XpString& path);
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
};
