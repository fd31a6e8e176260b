#pragma once
// The name a workspace without a file of its own goes by: "Untitled.PLW"
// until a workspace object (pellora/workspace/PLWorkspace.h) reads the name
// and extension of the string tables. The settings' history of workspaces
// never records it.
//
// User-interface thread.

#include "base/XpString.h"

namespace pellora {

XpString plDefaultWorkspaceName();
void plSetDefaultWorkspaceName(const XpString& name);

} // namespace pellora
