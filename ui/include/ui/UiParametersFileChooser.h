#pragma once
// The chooser of a development-settings file, one for both programs: the
// converter's "save / load settings" and pellora's "save / add settings" and
// batch dialog ask for such a file the same way.
//
// The dialog opens in the converter's settings folder ("Tessaro/Settings/"
// in the user's Documents, made when missing) and proposes the base name
// without its last four characters (its extension) followed by ".xml", or
// "*.xml" when the base name is shorter than five characters. Its filter is
// the text of "Strings/FileFilter/Qm2/Name" with "QM2" read as "xml", and a
// name typed without an extension gets ".xml". The save form asks before it
// overwrites a file; the open form takes only a file that exists.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>

#include "base/XpString.h"

class UiFileDialog;

// The converter's settings folder is getConverterSettingsFolder
// (framework/BfApplication.h).

// The path the chooser proposes for the base name.
XpString uiProposedParametersFile(const XpString& baseName);

// Sets the dialog's folder, proposed name, default extension and filter
// (and, for a save dialog, the question before overwriting).
void uiPrepareParametersFileDialog(UiFileDialog& dialog, const XpString& baseName);

// Runs the chooser (through run when given, for tests; else modally). On OK
// path becomes the chosen file and the answer is true; otherwise path holds
// the proposed name and the answer is false.
bool uiChooseParametersFile(XpString& path, bool save, const XpString& baseName,
                            const std::function<int32_t(UiFileDialog&)>& run = {});
