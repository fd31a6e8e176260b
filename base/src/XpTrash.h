#pragma once
// The desktop's trash (the freedesktop.org trash layout): a trashed file is
// renamed into "files/" of a trash folder, and a record of where it came
// from and when it was trashed is written beside it into "info/" as
// "<name>.trashinfo".
//
// Files on the file system of the user's data folder go to the home trash,
// $XDG_DATA_HOME/Trash (~/.local/share/Trash). Files elsewhere go to the
// trash at the top of their own volume: "<top>/.Trash/<uid>" when the
// administrator prepared "<top>/.Trash" (a real folder with the sticky bit),
// else "<top>/.Trash-<uid>", made when missing. Nothing is ever copied
// between file systems: a file that no trash can take stays where it is.

#include <string>

#include "base/XpResult.h"

namespace XpTrash {

// Moves the file, folder or link at the path (UTF-8) into a trash.
// 0, or the code of the failure (the item is then left where it was).
XpResult MoveToTrash(const std::string& path);

// The home trash folder: $XDG_DATA_HOME/Trash when that variable holds an
// absolute path, else <home>/.local/share/Trash; empty when no home is known.
std::string HomeTrashFolder();

// The text of a trash record's Path key: bytes other than letters, digits,
// '-', '_', '.', '~' and '/' written as %XX.
std::string EscapePath(const std::string& path);

} // namespace XpTrash
