/*
 * Starts external programs and opens the folder and parameter file choosers. Program paths come
 * from callbacks stored by setPlInstalledPrograms and are asked for again at each start, so a
 * changed path takes effect without registering anew. A callback that is not set reads as an empty
 * path.
 */
#include "pellora/PlLaunchers.h"

#include <utility>

#include "base/XpProgramStart.h"
#include "framework/BfApplication.h"
#include "pellora/PlFramework.h"
#include "pellora/PlMessageBoxHost.h"
#include "ui/SfDlgSelectFolder.h"
#include "ui/UiParametersFileChooser.h"

namespace pellora {

namespace {

PlInstalledPrograms& installed()
{
    static PlInstalledPrograms programs;
    return programs;
}

XpString read(const std::function<XpString()>& value)
{
    return value ? value() : XpString();
}

// Starts the program; a failure is told to the user.
XpResult start(const XpString& program, const std::vector<XpString>& arguments)
{
    // An empty path counts as nothing to do: the caller gets XP_OK and the user sees no message.
    if (program.IsEmpty())
        return XP_OK;
    const XpResult result = xpStartProgram(program, arguments, nullptr);
    if (result != XP_OK) {
        XpString text;
        text.Format(getLocalizedString(u"Messages/ProgramNotStarted").GetString(), program.GetString());
        const XpString reason = bfGetErrorString(result);
        if (!reason.IsEmpty())
            text += XpString(u"\n") + reason;
        showPlMessageBox(kPlBoxTypeStartFailed, text);
    }
    return result;
}

} // namespace

void setPlInstalledPrograms(PlInstalledPrograms programs)
{
    installed() = std::move(programs);
}

// A version of 0 or more becomes a flag ahead of the path, padded to at least three digits: 7
// gives "/v007", 1234 gives "/v1234". A negative version means none, and the path goes alone.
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
    return xpOpenWithDefaultProgram(path);
}

XpResult openInConverter(const XpString& path, int32_t version)
{
    return start(read(installed().converterProgramPath), converterArguments(path, version));
}

XpResult openManyInConverter(const std::vector<XpString>& paths)
{
    return start(read(installed().converterProgramPath), paths);
}

XpResult startTethraProgram()
{
    return start(read(installed().tethraProgramPath), {});
}

bool chooseFolder(XpString& path)
{
    SfDlgSelectFolder chooser(nullptr);
    chooser.setCaption(getLocalizedString(u"FolderSelect/Title"));
    chooser.setOkText(getLocalizedString(u"Strings/Select"));
    // Any result but 1 leaves the caller's path untouched.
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
