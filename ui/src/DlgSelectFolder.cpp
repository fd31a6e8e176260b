/*
 * Shows a modal folder dialog set up from the stored caption, button text and start folder; run
 * answers 1 with the choice stored, or 2 with the earlier choice left as it was.
 */
#include "ui/DlgSelectFolder.h"

#include "base/XpSystem.h"
#include "framework/BfApplicationServices.h"
#include "ui/UiDialogOwner.h"
#include "ui/UiFolderDialog.h"

DlgSelectFolder::DlgSelectFolder(QWidget* parent) : m_parent(parent) {}

void DlgSelectFolder::setSpecialFolder(int32_t folder)
{
    m_startFolder = xpGetSpecialFolderPath(folder, false);
}

int32_t DlgSelectFolder::run()
{
    UiFolderDialog dialog(uiDialogOwner(m_parent));
    dialog.setTitle(m_caption.IsEmpty() ? bfGetString(u"FileBrowser/SelectFolder") : m_caption);
    dialog.setOkText(m_okText);
    dialog.setNewFolderAllowed(m_newFolder);
    dialog.setFolder(m_startFolder);
    if (dialog.doModal() != 1)
        return 2;
    m_chosen = dialog.folder();
    return 1;
}
