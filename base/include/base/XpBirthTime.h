#pragma once
// When a file or folder was made, where the file system records it.

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpString.h"

// The birth time of the path in whole seconds since 1970-01-01 00:00 UTC
// (negative before), and whether it is a folder (may be null). 0x8105 for a
// path that cannot be examined, 0x8116 when the file system records no
// birth time (the status-change time is no creation time and is not
// answered in its place); isFolder is set in both of the last cases when
// the path exists.
XpResult xpGetBirthTime(const XpString& path, int64_t* seconds, bool* isFolder);
