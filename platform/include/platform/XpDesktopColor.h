#pragma once
// The desktop's colour settings: the ICC profile of the display, and the
// folders where the machine's colour profiles are installed.
//
// Paths are UTF-8. Everything here may be called from any thread.

#include <functional>
#include <string>
#include <vector>

// Answers the path of the display's ICC profile, empty when the desktop
// assigns none.
using XpDisplayProfileQuery = std::function<std::string()>;

// Installs the query of the display profile (the windowing layer installs
// the desktop's; tests install their own). An empty query restores the
// built-in one, which answers no profile: this system has no desktop service
// for it.
void xpSetDisplayProfileQuery(XpDisplayProfileQuery query);

// The display profile's path through the installed query; empty when none.
std::string xpDisplayProfilePath();

// The folders of installed colour profiles, in search order, each once:
// $XDG_DATA_HOME/icc (else ~/.local/share/icc), ~/.color/icc, color/icc in
// each folder of $XDG_DATA_DIRS (else /usr/local/share and /usr/share),
// /var/lib/color/icc and /var/lib/colord/icc. Relative entries of the
// variables are ignored; folders need not exist.
std::vector<std::string> xpColorProfileFolders();
