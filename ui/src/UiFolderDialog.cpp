#include "ui/UiFolderDialog.h"

#include <QFileInfo>

#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

UiFolderDialog::UiFolderDialog(QWidget* parent) : QFileDialog(parent)
{
    uiKeepToolkitSettingsInProgramFolder();
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ShowDirsOnly, true);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNewFolderAllowed(false);
}

UiFolderDialog::~UiFolderDialog() = default;

void UiFolderDialog::setFolder(const XpString& folder)
{
    m_folder = folder;
    if (!folder.IsEmpty())
        setDirectory(uiToQString(folder));
}

void UiFolderDialog::setTitle(const XpString& title)
{
    setWindowTitle(uiToQString(title));
}

void UiFolderDialog::setNewFolderAllowed(bool allowed)
{
    // A read-only dialog offers neither the new-folder button nor renaming
    // or deleting in its list.
    setOption(QFileDialog::ReadOnly, !allowed);
}

int32_t UiFolderDialog::doModal()
{
    return exec() == QDialog::Accepted ? 1 : 2;
}

bool UiFolderDialog::chooseFolder(const XpString& path)
{
    const QFileInfo info(uiToQString(path));
    if (path.IsEmpty() || !info.exists() || !info.isDir())
        return false;
    m_folder = uiFromQString(info.absoluteFilePath());
    return true;
}

void UiFolderDialog::accept()
{
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty() || !chooseFolder(uiFromQString(chosen.first())))
        return;
    QDialog::accept();
}
