#pragma once
// Adding development settings to RAW files from the thumbnail browser,
// without opening them in a development view.
//
// Runs on the user-interface thread; it opens the file itself and relies on
// no other part of the program holding it open. The file is replaced whole
// by the engine's writer (imaging/XpImageIoRaw.h), which writes an
// exclusively made temporary file beside the target and renames it over the
// target: a failure at any step leaves the target as it was, and nothing
// the write made stays in the folder.

#include "base/XpResult.h"
#include "base/XpString.h"

class BfDevelopmentParameters;

namespace pellora {

// Stores the settings into the .VZK file at path: as a new version (created
// and modified now, appended after the file's versions; the current one
// stays) when the file already carries the maker's private development
// data, otherwise into its current version. 0 on success; the engine's
// open code for a file the engine cannot open; 0x8605 for a .QMT or .QM2
// file, which the engine could only rewrite in its own .VZK format (under
// the old name no program could open it again); 0x8100 when the file has no
// version list; else the writer's code (0x8111 when the file's capture
// date changed meanwhile). The file is untouched whenever the answer is not
// 0.
XpResult writeDevelopmentParametersToRaw(const BfDevelopmentParameters& parameters, const XpString& path);

} // namespace pellora
