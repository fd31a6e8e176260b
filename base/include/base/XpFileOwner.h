#pragma once
// Who owns a file or folder.

#include "base/XpString.h"

// Whether the path exists and belongs to the effective user of the process
// (the one user besides the administrator who may change its permissions).
bool xpIsOwnedByCurrentUser(const XpString& path);
