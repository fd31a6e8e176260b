#pragma once
// Where the user's and the machine's folders are, by the freedesktop
// conventions (base directories and user directories), and where the running
// program lives.
//
// Every path is UTF-8, absolute and without a trailing '/'; the empty text
// when the folder is unknown. Nothing here creates a folder.

#include <string>
#include <string_view>

// $HOME, else the home folder of the password database.
std::string xpUserHomeFolder();

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string xpUserConfigFolder();

// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::string xpUserCacheFolder();

// The first absolute entry of $XDG_CONFIG_DIRS, else /etc/xdg.
std::string xpSystemConfigFolder();

// $XDG_RUNTIME_DIR when absolute, else empty.
std::string xpUserRuntimeFolder();

// $TMPDIR when absolute, else /tmp.
std::string xpTempFolder();

// A user directory by its key: "DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC",
// "PICTURES", "PUBLICSHARE", "TEMPLATES" or "VIDEOS". Read from
// user-dirs.dirs in the config folder, else from $XDG_<key>_DIR, else the
// home folder joined with the usual English name ("Pictures", ...). A
// directory that the user switched off is the home folder itself.
std::string xpUserDirectory(std::string_view key);

// Parses the text of a user-dirs.dirs file and answers the value of
// XDG_<key>_DIR ("$HOME/..." expanded with home, or an absolute path), the
// empty text when absent or not usable.
std::string xpParseUserDirsFile(std::string_view text, std::string_view key, std::string_view home);

// The full path of the running program file.
std::string xpProgramFilePath();
