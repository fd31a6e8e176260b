#pragma once
// File operations of the installer support library.

#include <cstdint>

#include "base/XpFileOperation.h"
#include "base/XpResult.h"
#include "base/XpString.h"

// Writes the sources one after the other into a new file "NNNNNNNN.tmp" (the
// first free number, made exclusively) in the destination's folder, then
// renames it over the destination. The destination changes only when every
// source was read completely; a failure removes the temporary file and
// answers its code (0x8100 when no temporary file could be made).
XpResult fdxConcatenateFilesSafely(const XpPathList& sources, const XpString& destination,
                                   XpFileOperationProgress* progress);

// Starts the program in its own folder with the arguments (split into words
// by the usual command-line rules; no shell is involved). 0x8102 when
// program and arguments together have 500 characters or more, 0x8000 when
// it cannot be started. With exitCode, waits for it and stores its exit
// code; with processId (and no exitCode) the caller collects it with
// XpFileOperation::WaitProgram.
XpResult fdxRunProgram(const XpString& program, const XpString& arguments, int32_t* exitCode, int32_t* processId);
