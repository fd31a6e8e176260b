/*
 * Starts other programs and opens choosers for the user, turning failures into message boxes. The
 * paths of the installed programs come from callbacks stored by setPlInstalledPrograms and are
 * read at every start, so a changed setting takes effect without a restart. The converter and
 * Tethra launches go through start(), which tells a program that was not found from one that
 * failed to start; the result code is returned to the caller as well.
 */
#include "pellora/common/PlLaunchers.h"

#include <utility>

#include "base/XpFileOperation.h"
#include "base/XpProgramStart.h"
#include "framework/BfApplication.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/common/PlShellPaths.h"
#include "ui/SfDlgSelectFolder.h"
#include "ui/UiParametersFileChooser.h"

namespace pellora {

namespace {

PlInstalledPrograms& installed()
{
    static PlInstalledPrograms programs;
    return programs;
}

// A callback that was not set reads as an empty path, where calling it would throw
// std::bad_function_call.
XpString read(const std::function<XpString()>& value)
{
    return value ? value() : XpString();
}

// The text of the key with the program in place of its "%s".
XpString messageNaming(const char16_t* key, const XpString& program)
{
    XpString text;
    // If formatting fails, the unformatted text is shown, so the user still gets a message.
    if (text.Format(getLocalizedString(key).GetString(), program.GetString()) != 0)
        text = getLocalizedString(key);
    return text;
}

// Starts the program; a failure is told to the user. notInstalled is the
// message of a program found nowhere.
XpResult start(const XpString& program, const std::vector<XpString>& arguments, const char16_t* notInstalled)
{
    // An empty path means that no program was found, so nothing is started and the caller's own
    // message is used.
    if (program.IsEmpty()) {
        showPlMessageBox(kPlBoxTypeStartFailed, getLocalizedString(notInstalled));
        return XP_E_FILE_NOT_FOUND;
    }
    const XpResult result = xpStartProgram(program, arguments, nullptr);
    if (result != XP_OK) {
        XpString text = messageNaming(u"Messages/ProgramNotStarted", program);
        const XpString reason = bfGetErrorString(result);
        // The reason goes on a line of its own, and only when the framework has a text for the
        // code.
        if (!reason.IsEmpty())
            text += XpString(u"\n") + reason;
        showPlMessageBox(kPlBoxTypeStartFailed, text);
    }
    return result;
}

// The converter the settings name; where they name none, or a file that is
// not there, the one found now as at start.
XpString converterProgram()
{
    const XpString named = read(installed().converterProgramPath);
    if (!named.IsEmpty() && XpFileOperation::FileExists(named))
        return named;
    const XpString found = plGetConverterProgramPath(XpFileOperation::GetFolder(plGetProgramFilePath()));
    // If the named file is missing and the search finds nothing, the named path is still returned.
    // start() then reports that path as not started, not the converter as not installed.
    return found.IsEmpty() ? named : found;
}

} // namespace

void setPlInstalledPrograms(PlInstalledPrograms programs)
{
    installed() = std::move(programs);
}

// The flag comes before the path and is padded to three digits: version 7 gives "/v007". A
// negative version means no particular one and passes the path alone.
std::vector<XpString> converterArguments(const XpString& path, int32_t version)
{
    if (version < 0)
        return {path};
    XpString flag;
    flag.Format(u"/v%03d", version);
    return {flag, path};
}

XpResult openWithDefaultProgram(const XpString& path)
{
    const XpResult result = xpOpenWithDefaultProgram(path);
    if (result != XP_OK)
        showPlMessageBox(kPlBoxTypeStartFailed, messageNaming(u"Messages/NoOpener", path));
    return result;
}

XpResult openInConverter(const XpString& path, int32_t version)
{
    return start(converterProgram(), converterArguments(path, version), u"Messages/ConverterNotInstalled");
}

XpResult openManyInConverter(const std::vector<XpString>& paths)
{
    return start(converterProgram(), paths, u"Messages/ConverterNotInstalled");
}

XpResult startTethraProgram()
{
    return start(read(installed().tethraProgramPath), {}, u"Messages/TethraNotInstalled");
}

bool chooseFolder(XpString& path)
{
    SfDlgSelectFolder chooser(nullptr);
    chooser.setCaption(getLocalizedString(u"FolderSelect/Title"));
    chooser.setOkText(getLocalizedString(u"Strings/Select"));
    // Any result other than 1 counts as cancelled and leaves path untouched.
    if (chooser.run() != 1)
        return false;
    path += chooser.selectedFolder();
    return true;
}

bool chooseParametersFile(XpString& path, bool save, const XpString& baseName)
{
    return uiChooseParametersFile(path, save, baseName);
}

} // namespace pellora
