#pragma once
// The extension table shared by the quick and the content-based type codes.

#include "base/XpString.h"
#include "imaging/XpFileType.h"

// The code of a path's extension alone (no folder test, no file access);
// XP_FILE_TYPE_UNKNOWN for an extension not in the table.
XpFileType xpFileTypeOfExtension(const XpString& path);

// Whether the path's extension is ext (given in lower case, with its full
// stop), without regard to case.
bool xpHasExtension(const XpString& path, const char16_t* ext);
