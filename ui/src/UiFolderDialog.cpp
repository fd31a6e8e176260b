/*
 * Sets up Qt's own file dialog to choose one existing folder. updateOkButton works out from the
 * highlighted path whether OK may be pressed and keeps the answer in m_okWanted, which eventFilter
 * enforces when the base dialog changes the button. accept checks the choice once more through
 * chooseFolder, which stores it in m_folder.
 */
#include "ui/UiFolderDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>

#include "ui/UiDialogOwner.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFileIconProvider.h"
#include "ui/UiString.h"

UiFolderDialog::UiFolderDialog(QWidget* parent) : QFileDialog(uiDialogOwner(parent))
{
    uiKeepToolkitSettingsInProgramFolder();
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ShowDirsOnly, true);
    setIconProvider(uiFileIconProvider());
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    // New folders, renaming and deleting stay off until a caller allows them.
    setNewFolderAllowed(false);
    setSidebarUrls(startPlaces());
    // The dialog sets its OK button itself as the highlight moves; the
    // filter puts this dialog's rule back whenever it did.
    if (QPushButton* ok = okButton())
        ok->installEventFilter(this);
    connect(this, &QFileDialog::currentChanged, this, [this](const QString&) { updateOkButton(); });
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString&) { updateOkButton(); });
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(edit, &QLineEdit::textChanged, this, [this](const QString&) { updateOkButton(); });
    // No signal has come yet, so the button's first state is set by hand.
    updateOkButton();
}

UiFolderDialog::~UiFolderDialog() = default;

void UiFolderDialog::setFolder(const XpString& folder)
{
    // Kept even if no such folder exists; only a successful chooseFolder replaces it, so after a
    // cancel it is still the folder set here.
    m_folder = folder;
    if (!folder.IsEmpty())
        setDirectory(uiToQString(folder));
    updateOkButton();
}

void UiFolderDialog::setTitle(const XpString& title)
{
    if (!title.IsEmpty())
        setWindowTitle(uiToQString(title));
}

void UiFolderDialog::setOkText(const XpString& text)
{
    if (!text.IsEmpty())
        setLabelText(QFileDialog::Accept, uiToQString(text));
}

XpString UiFolderDialog::highlighted() const
{
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? XpString() : uiFromQString(chosen.first());
}

QPushButton* UiFolderDialog::okButton() const
{
    const auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    // Found by its role, not its text, since setOkText can change the label. Callers must expect
    // null.
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

bool UiFolderDialog::isOkEnabled() const
{
    const QPushButton* ok = okButton();
    return ok && ok->isEnabled();
}

void UiFolderDialog::updateOkButton()
{
    const XpString path = highlighted();
    const QFileInfo info(uiToQString(path));
    m_okWanted = !path.IsEmpty() && info.exists() && info.isDir();
    if (QPushButton* ok = okButton(); ok && ok->isEnabled() != m_okWanted) {
        // setEnabled delivers EnabledChange before it returns; the flag tells eventFilter that
        // this change is the dialog's own.
        m_settingOk = true;
        ok->setEnabled(m_okWanted);
        m_settingOk = false;
    }
}

bool UiFolderDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !m_settingOk && watched == okButton()) {
        auto* ok = static_cast<QPushButton*>(watched);
        // If the base dialog disables OK while m_okWanted is true, it is enabled again here, and
        // the other way round. The event still goes on to the base class below.
        if (ok->isEnabled() != m_okWanted) {
            m_settingOk = true;
            ok->setEnabled(m_okWanted);
            m_settingOk = false;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

QList<QUrl> UiFolderDialog::startPlaces()
{
    QList<QUrl> places{QUrl::fromLocalFile(QStringLiteral("/")), QUrl::fromLocalFile(QDir::homePath())};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QUrl url = QUrl::fromLocalFile(volume.rootPath());
        // The root folder is normally a mounted volume too, and home may be one; the check keeps
        // them from being listed twice.
        if (!places.contains(url))
            places.append(url);
    }
    return places;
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
    // A path that is empty, missing or not a folder leaves m_folder as it was. A relative path is
    // stored as an absolute one.
    const QFileInfo info(uiToQString(path));
    if (path.IsEmpty() || !info.exists() || !info.isDir())
        return false;
    m_folder = uiFromQString(info.absoluteFilePath());
    return true;
}

void UiFolderDialog::accept()
{
    const QStringList chosen = selectedFiles();
    // Returning here leaves the dialog open for another choice.
    if (chosen.isEmpty() || !chooseFolder(uiFromQString(chosen.first())))
        return;
    // Calls QDialog directly, passing over QFileDialog::accept and its own handling of the
    // selection, as the folder is already checked and stored.
    QDialog::accept();
}
