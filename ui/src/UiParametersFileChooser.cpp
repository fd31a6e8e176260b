/*
 * Sets up and runs the dialog that picks an xml parameters file, proposing a name derived from the
 * caller's base name.
 */
#include "ui/UiParametersFileChooser.h"


#include "base/XpFileOperation.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

// Drops the last four characters, taken as a dot and three letters: "photo.abc" becomes
// "photo.xml" in the settings folder. Names under five characters would leave nothing, so they
// give "*.xml".
XpString uiProposedParametersFile(const XpString& baseName)
{
    const XpString title = baseName.GetLength() < 5 ? XpString(u"*") : baseName.Left(baseName.GetLength() - 4);
    return getConverterSettingsFolder(false) + title + XpString(u".xml");
}

void uiPrepareParametersFileDialog(UiFileDialog& dialog, const XpString& baseName)
{
    dialog.setInitialFolder(getConverterSettingsFolder(true));
    dialog.setFileName(uiProposedParametersFile(baseName));
    dialog.setDefaultExtension(u"xml");
    XpString filter = bfGetString(u"Strings/FileFilter/Qm2/Name") + XpString(u" (*.xml)|*.xml||");
    filter.Replace(u"QM2", u"xml");
    dialog.setFilter(filter);
    dialog.setOverwritePrompt(dialog.acceptMode() == QFileDialog::AcceptSave);
}

bool uiChooseParametersFile(XpString& path, bool save, const XpString& baseName,
                            const std::function<int32_t(UiFileDialog&)>& run)
{
    UiFileDialog dialog(save ? UiFileDialog::Save : UiFileDialog::Open);
    uiPrepareParametersFileDialog(dialog, baseName);
    // A given run function replaces the modal loop and must return 1 to accept.
    const int32_t answer = run ? run(dialog) : dialog.doModal();
    if (answer == 1 && !dialog.pathName().IsEmpty()) {
        path = dialog.pathName();
        return true;
    }
    // The path is overwritten here too, so callers must go by the return value.
    path = uiProposedParametersFile(baseName);
    return false;
}
