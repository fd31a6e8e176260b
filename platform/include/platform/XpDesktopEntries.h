#pragma once
// The desktop's application entries (freedesktop desktop entries): which
// icon the desktop shows for a program file.
//
// Entries are the "*.desktop" files of the "applications" folders under
// $XDG_DATA_HOME (else ~/.local/share) and each folder of $XDG_DATA_DIRS
// (else /usr/local/share and /usr/share), searched in that order. Paths
// are UTF-8. Nothing is cached: the desktop may install entries at any time.

#include <string>
#include <string_view>

// The "Icon" value (a theme icon name or an absolute file path) of the first
// entry whose "Exec" command names the program: its first word is the
// program's path, or a bare name that the folders of $PATH resolve to that
// path. The empty text when no entry names it or it has no icon.
std::string xpDesktopIconOfProgram(std::string_view programPath);
// The "Name" value (the unlocalised one) of that same entry: the program's
// description as the desktop shows it. The empty text when there is none.
std::string xpDesktopNameOfProgram(std::string_view programPath);

// The first word of an "Exec" value, with its quoting removed ("\"a b\" %f"
// gives "a b").
std::string xpDesktopExecProgram(std::string_view exec);
