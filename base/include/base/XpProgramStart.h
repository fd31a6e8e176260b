#pragma once
// Starting other programs for the user: a program with its arguments, or the
// program the desktop opens a file with. Neither waits for the program.

#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"

// Starts the program detached: each argument reaches it as one word as it
// stands (blanks, quotes and all; nothing is parsed), it runs in a session
// of its own and goes on after this process ends; its standard input is
// /dev/null, its output and errors go where ours go, and no other
// descriptor of ours is open in it. A program without '/' is
// searched in PATH. It is collected in the background when it ends;
// processId (may be null) receives its id. 0, 0x8105 for a program that
// does not exist, 0x8108 for one that cannot be run.
XpResult xpStartProgram(const XpString& program, const std::vector<XpString>& arguments, int32_t* processId);

// Opens the file, folder or address with the program the desktop uses for
// it (the desktop's opener, "xdg-open", started detached); 0x8105 when the
// desktop has no opener.
XpResult xpOpenWithDefaultProgram(const XpString& path);

// A program of the suite by its file name: the one in the folder given (the
// running program's own folder), else the first executable file of that
// name in the folders of PATH; empty when there is none.
XpString xpFindSuiteProgram(const XpString& name, const XpString& programFolder);
