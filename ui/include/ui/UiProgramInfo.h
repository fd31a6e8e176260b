#pragma once
// What a program knows about its own files: the folder of its program file
// and the version text shipped beside it ("version.txt").

#include "base/XpString.h"

// The folder of the running program file.
XpString uiProgramFolder();

// The first line of "version.txt" in the folder, without its line break;
// "1.0" when there is none or it cannot be read.
XpString uiVersionText(const XpString& folder);
