#pragma once
// How pellora hands files to other programs and asks the user for a
// destination folder or a development-settings file.
//
// The converter and the Tethra capture program are started from the paths
// the settings hold for them, with an argument list: every path reaches the
// program as one argument as it stands, whatever it holds, and no command
// line is parsed. A converter the settings do not name (or name where no
// file is) is looked for again as pellora looks for it at start (the
// installation entries, "tessaro" beside pellora, PATH), so that one
// installed meanwhile starts too. A program found nowhere, a start that
// fails and a desktop without an opener are reported in the message box,
// naming the program and why; every launcher then answers the failure.
//
// Called on the user-interface thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"

namespace pellora {

// Where the installed programs are: the main window installs readers of the
// settings' values (the workspace manager fills them from the installation
// entries). An empty reader reads as an empty path.
struct PlInstalledPrograms {
    std::function<XpString()> converterProgramPath;
    std::function<XpString()> tethraProgramPath;
};
void setPlInstalledPrograms(PlInstalledPrograms programs);

// Message-box type of a failed start: the error icon and an OK button.
inline constexpr int32_t kPlBoxTypeStartFailed = 0x3001;

// The converter's arguments for one file: the path alone for a version
// below 0, else "/vNNN" (the version in three digits) before it.
std::vector<XpString> converterArguments(const XpString& path, int32_t version);

// Opens the file with the program the desktop uses for its type.
XpResult openWithDefaultProgram(const XpString& path);
// Opens one file in the converter, at the settings version when it is 0 or
// more.
XpResult openInConverter(const XpString& path, int32_t version);
// Opens the files in one start of the converter, in list order.
XpResult openManyInConverter(const std::vector<XpString>& paths);
// Starts the Tethra program without arguments.
XpResult startTethraProgram();

// Asks for a folder ("FolderSelect/Title", OK text "Strings/Select"); on a
// choice appends it to path and answers true.
bool chooseFolder(XpString& path);
// The development-settings file chooser (open form or, with save, the save
// form); on OK path is the file and the answer true, else path holds the
// proposed name and the answer is false.
bool chooseParametersFile(XpString& path, bool save, const XpString& baseName);

} // namespace pellora
