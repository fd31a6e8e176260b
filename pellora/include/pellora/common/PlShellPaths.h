#pragma once
// The paths and file checks pellora's workspace manager starts from: the
// installed converter and Tethra program, the user's folders, the program's
// own path, and the comparison of two saved workspace images.
//
// Installed programs: the values "InstalledLocation" and "ExeName" of the
// program's key under the registry store's local-machine root, which the
// packages write; the same key of the current user wins when it names a
// program. The converter is also found as "tessaro" beside pellora, then on
// PATH. A program found nowhere gives an empty path, and the commands that
// start it do nothing.

#include "base/XpString.h"

namespace pellora {

// Registry keys of the installed programs.
inline constexpr const char16_t* kPlConverterKey = u"SOFTWARE/Vize Corporation/Vize Marlo Suite/Tessaro/2.0";
inline constexpr const char16_t* kPlTethraKey = u"SOFTWARE/Vize Corporation/Vize Marlo Suite/Tethra/1.0";

// The installed location joined with the program's file name under the key
// (the current user's entry first, then the local machine's); empty when
// neither names one.
XpString plInstalledProgramPath(const XpString& key);
// The converter: installed, else beside the program folder, else on PATH.
XpString plGetConverterProgramPath(const XpString& programFolder);
XpString plGetTethraProgramPath();
// The running program's file and folder.
XpString plGetProgramFilePath();

// True when the two files differ: different sizes or bytes, compared in
// blocks. A file that cannot be opened or read counts as different, so that
// a caller that asks before discarding changes asks.
bool plFilesDiffer(const XpString& first, const XpString& second);

} // namespace pellora
