#pragma once
// Shortcuts an installer creates, reads and deletes.
//
// A shortcut to a program is a freedesktop desktop entry (Type=Application)
// at the link path with its extension replaced by ".desktop". An internet
// shortcut is the six-line ".url" text, or a Type=Link entry when its path
// ends in ".desktop". Every file is written to a temporary file beside its
// target and renamed over it, so a shorter text never keeps an older
// file's tail.
//
// Paths may be formats: with a kind (type) of 1 to 3 the "%s" placeholders
// of the path are filled in order with texts of the caller's string table,
// a property-list file mapping decimal ids to texts; the ids -1 and -2 are
// fixed texts where the caller allows them. A string table that cannot be
// read, a kind above 3, another conversion than "%s", more placeholders
// than the kind, or a path of 1,024 units or more, counts as a string table
// that is not loaded.

#include <cstdint>
#include <string>

#include "base/XpResult.h"
#include "base/XpString.h"

// Longest path (in UTF-16 units, the terminator included) and line (in
// bytes, the terminator included) a shortcut may have.
inline constexpr int32_t FDX_MAX_PATH_UNITS = 1024;
inline constexpr int32_t FDX_MAX_URL_LINE = 260;

// The fixed texts of the ids -1 and -2.
XpString fdxFixedText(int32_t id);

// The path filled with the kind's texts (see the top of the file); false,
// with formatted set to the path as it was, when the string table counts as
// not loaded. fixedTexts: -1 and -2 are the fixed texts, not table ids.
bool fdxFormatPath(const XpString& path, int32_t type, const XpString& module, const int32_t* ids, bool fixedTexts,
                   XpString& formatted);

// What a program's shortcut holds.
struct FdxShortcut {
    XpString name; // shown: the title of the shortcut's file
    XpString target;
    XpString description;
    XpString arguments;
    XpString workingFolder;
    XpString iconPath;
};

// The Exec value of a desktop entry: the target quoted by the Desktop Entry
// rules, then the arguments as they are.
std::string fdxExecValue(const XpString& target, const XpString& arguments);
// Splits an Exec value back into target and arguments; false when it does
// not start with a program.
bool fdxParseExecValue(const std::string& value, XpString& target, XpString& arguments);

// Writes the entry (Type=Application) at path; 0 or the failure.
XpResult fdxWriteApplicationEntry(const XpString& path, const FdxShortcut& shortcut);
// Reads an entry written so; 0x8105 for a missing file, 0x8110 for one
// that is not a desktop entry.
XpResult fdxReadApplicationEntry(const XpString& path, FdxShortcut& shortcut);

// The six lines of an internet shortcut, each ended by LF; false when a
// line would take FDX_MAX_URL_LINE bytes or more.
bool fdxUrlText(const std::string& url, int32_t iconIndex, const std::string& iconFile, int32_t showCommand,
                std::string& text);
// Writes an internet shortcut: the ".url" text, or a Type=Link entry for a
// ".desktop" path. 0 or the failure (0x8102 for an over-long line).
XpResult fdxWriteInternetShortcut(const XpString& path, const std::string& url, int32_t iconIndex,
                                  const std::string& iconFile, int32_t showCommand);

// Makes the path's folder when it is missing, one level only; false when it
// cannot be made.
bool fdxEnsureFolder(const XpString& path);

// Copies text into a buffer of size bytes, cut at a character boundary and
// always terminated; nothing for a null buffer.
void fdxCopyOut(const std::string& text, char* buffer, size_t size);
