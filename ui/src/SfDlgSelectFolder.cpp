/*
 * Runs DlgSelectFolder with new folders disallowed and stores the chosen path only when that
 * answers 1.
 */
#include "ui/SfDlgSelectFolder.h"

#include "ui/DlgSelectFolder.h"

int32_t SfDlgSelectFolder::run()
{
    DlgSelectFolder chooser(m_owner);
    chooser.setPath(m_initialFolder);
    chooser.setCaption(m_caption);
    chooser.setOkText(m_okText);
    chooser.allowNewFolder(false);
    if (chooser.run() != 1)
        return 2;
    m_selectedFolder = chooser.getPath();
    return 1;
}
