/*
 * Lets the user choose a folder and refuses those the caller's option bits do not allow. run()
 * shows Qt's own file dialog; when the selection, the folder or the typed name changes, the dialog
 * asks isAcceptable() whether OK may be pressed, and asks again on accepting. The tests use the
 * volume's properties, the mount table and the folders gathered by FdxPlaces::system(). A typed
 * folder that does not exist skips these tests: it goes to the refusal handler if one is set, else
 * it is returned and marked as typed.
 */
#include "fundix/FdxFolderChooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "base/XpFileOperation.h"
#include "base/XpFileOwner.h"
#include "base/XpVolume.h"
#include "platform/XpUserFolders.h"
#include "platform/XpUtf.h"

namespace {

// A set bit lifts the test it belongs to in isAcceptable(), so options of 0 are the strictest;
// kNewFolderButton and kNameBox instead show a part of the dialog.
constexpr uint32_t kRemovable = 0x0002;
constexpr uint32_t kNetwork = 0x0004;
constexpr uint32_t kRoot = 0x0008;
constexpr uint32_t kHidden = 0x0010;
constexpr uint32_t kWritable = 0x0040;
constexpr uint32_t kProfiles = 0x0080;
constexpr uint32_t kProfilesStrict = 0x0100;
constexpr uint32_t kCameraMemory = 0x0200;
constexpr uint32_t kProgramFolders = 0x0400;
constexpr uint32_t kNewFolderButton = 0x0800;
constexpr uint32_t kOwner = 0x1000;
constexpr uint32_t kNameBox = 0x2000;

XpString fromUtf8(const std::string& text)
{
    const std::u16string units = xpUtf8ToUtf16(text);
    return XpString(units.data(), static_cast<int32_t>(units.size()));
}

QString toQt(const XpString& text)
{
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

XpString fromQt(const QString& text)
{
    return XpString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// Without its trailing separators ("/" stays).
XpString trimmed(XpString path)
{
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == XpFileOperation::kSeparator)
        path = path.Left(path.GetLength() - 1);
    return path;
}

bool isRemovableOrExternal(const XpString& path)
{
    // The volume's own word, network mounts left to their own test.
    const XpVolume volume(path);
    if (volume.IsRemovable() && !volume.IsNetworkDrive())
        return true;
    // A USB or FireWire hard disk need not call itself removable, so the bus it hangs on is asked
    // too; a device that cannot be identified counts as internal.
    XpStorageDeviceIds ids;
    return xpGetVolumeStorageDevice(path, &ids) == XP_OK &&
           (ids.busType == XP_STORAGE_BUS_USB || ids.busType == XP_STORAGE_BUS_1394);
}

bool isNetworkMount(const XpString& path)
{
    const XpString root = xpGetVolumeRoot(path);
    for (const XpMountEntry& mount : xpGetMountTableProvider()->GetMounts()) {
        // The first entry with the path's root decides. Types match by their beginning, so "nfs4"
        // and "fuse.sshfs" count as network too; a root missing from the table counts as local.
        if (mount.root != root)
            continue;
        const std::string& type = mount.fileSystem;
        return mount.driveType == XP_DRIVE_REMOTE || type.rfind("nfs", 0) == 0 || type.rfind("cifs", 0) == 0 ||
               type.rfind("smb", 0) == 0 || type.rfind("fuse", 0) == 0;
    }
    return false;
}

bool isRootOrMountPoint(const XpString& path)
{
    const XpString folder = trimmed(path);
    if (folder == u"/")
        return true;
    // "/mnt/disk/" is trimmed to "/mnt/disk" and is a mount point when that is the root of its own
    // volume.
    return trimmed(xpGetVolumeRoot(folder)) == folder;
}

bool hasHiddenComponent(const XpString& path)
{
    // "/home/u/.cache/x" is hidden through its parent. A "/.." step would count as well, so the
    // path should be cleaned first, as candidate() does.
    for (int32_t i = 0; i + 1 < path.GetLength(); ++i)
        if (path[i] == XpFileOperation::kSeparator && path[i + 1] == u'.')
            return true;
    return false;
}

// The directory chooser: a non-native file dialog in directory mode whose
// OK button follows the chooser's tests.
class FolderDialog final : public QFileDialog {
public:
    FolderDialog(QWidget* parent, const FolderChooser& chooser) : QFileDialog(parent), m_chooser(chooser)
    {
        // The object names looked up below belong to the widgets of Qt's own dialog, so the native
        // one must be ruled out first. A name that is not found is passed over.
        setOption(QFileDialog::DontUseNativeDialog, true);
        setOption(QFileDialog::ShowDirsOnly, true);
        setFileMode(QFileDialog::Directory);
        setAcceptMode(QFileDialog::AcceptOpen);
        const uint32_t options = chooser.options();
        if (auto* button = findChild<QWidget*>(QStringLiteral("newFolderButton")))
            button->setVisible((options & kNewFolderButton) != 0);
        if (!(options & kNameBox)) {
            if (auto* edit = findChild<QWidget*>(QStringLiteral("fileNameEdit")))
                edit->setVisible(false);
            if (auto* label = findChild<QWidget*>(QStringLiteral("fileNameLabel")))
                label->setVisible(false);
        }
        // Connected after the dialog's own handlers, so this word is the last.
        connect(this, &QFileDialog::currentChanged, this, [this] { updateOk(); });
        connect(this, &QFileDialog::directoryEntered, this, [this] { updateOk(); });
        if (auto* edit = nameEdit())
            connect(edit, &QLineEdit::textChanged, this, [this] { updateOk(); });
    }

    // The folder OK would return, and whether it was typed (does not exist).
    XpString candidate(bool* typed) const
    {
        // Typed text comes first, then the selection, then the folder shown. With "/home/u" shown,
        // the text "../x" becomes "/home/x" after cleaning.
        QString text;
        if (const QLineEdit* edit = nameEdit(); edit && edit->isVisible())
            text = edit->text().trimmed();
        QString path;
        if (!text.isEmpty())
            path = QDir::isAbsolutePath(text) ? text : directory().absoluteFilePath(text);
        else if (!selectedFiles().isEmpty())
            path = selectedFiles().first();
        else
            path = directory().absolutePath();
        path = QDir::cleanPath(path);
        // Typed text that names something existing is treated like a pick and has to pass the
        // tests.
        const XpString result = fromQt(path);
        *typed = !text.isEmpty() && !XpFileOperation::Exists(result);
        return result;
    }

    QPushButton* okButton() const
    {
        const auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return box ? box->button(QDialogButtonBox::Open) : nullptr;
    }

    void updateOk()
    {
        bool typed = false;
        const XpString path = candidate(&typed);
        if (QPushButton* ok = okButton())
            ok->setEnabled(typed ? true : m_chooser.isAcceptable(path));
    }

    void accept() override
    {
        bool typed = false;
        const XpString path = candidate(&typed);
        // Tested again because accepting need not come from a click on the OK button, whose state
        // updateOk() controls.
        if (!typed && !m_chooser.isAcceptable(path))
            return;
        // With a handler set the dialog stays open, so m_typed can become true only without one.
        if (typed && m_chooser.typedRefusal()) {
            m_chooser.typedRefusal()(path);
            return;
        }
        m_result = path;
        m_typed = typed;
        done(QDialog::Accepted);
    }

    XpString result() const { return m_result; }
    bool typed() const { return m_typed; }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        // After the dialog's own updates of the button.
        QTimer::singleShot(0, this, [this] { updateOk(); });
    }

private:
    QLineEdit* nameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    const FolderChooser& m_chooser;
    XpString m_result;
    bool m_typed = false;
};

} // namespace

FdxPlaces FdxPlaces::system()
{
    FdxPlaces places;
    XpString home = trimmed(fromUtf8(xpUserHomeFolder()));
    // For a home of "/home/u" this is "/home", so other users' folders fall under the profile test
    // too.
    places.profilesParent = trimmed(XpFileOperation::GetFolder(home));
    places.temporary = trimmed(fromUtf8(xpTempFolder()));
    for (const char* key : {"DOCUMENTS", "PICTURES", "VIDEOS", "MUSIC", "DESKTOP"}) {
        const XpString folder = trimmed(fromUtf8(xpUserDirectory(key)));
        // A switched-off folder is the home folder itself, which is no user folder.
        if (!folder.IsEmpty() && folder != home)
            places.userFolders.push_back(folder);
    }
    places.programFolders = {XpString(u"/usr"), XpString(u"/opt")};
    return places;
}

bool fdxIsInside(const XpString& path, const XpString& folder)
{
    const XpString p = trimmed(path);
    const XpString f = trimmed(folder);
    if (f.IsEmpty())
        return false;
    if (p == f)
        return true;
    // The added separator keeps "/usrlocal" out of "/usr"; "/" already ends in one. The comparison
    // is by text alone, so symbolic links are not resolved.
    const XpString prefix = f == u"/" ? f : f + u"/";
    return p.GetLength() > prefix.GetLength() && p.Left(prefix.GetLength()) == prefix;
}

bool fdxHasRefusedCharacter(const XpString& path)
{
    for (const char16_t ch : path)
        if (ch == u'*' || ch == u'?' || ch == u'<' || ch == u'>' || ch == u'|' || ch == u'"' || ch == u'\\')
            return true;
    return false;
}

FolderChooser::FolderChooser(QWidget* owner) : m_owner(owner), m_places(FdxPlaces::system()) {}

FolderChooser::~FolderChooser() = default;

bool FolderChooser::isAcceptable(const XpString& path) const
{
    if (path.IsEmpty() || !XpFileOperation::FolderExists(path))
        return false;
    const uint32_t o = m_options;
    if (!(o & kRemovable) && isRemovableOrExternal(path))
        return false;
    if (!(o & kNetwork) && isNetworkMount(path))
        return false;
    if (!(o & kRoot) && isRootOrMountPoint(path))
        return false;
    if (!(o & kHidden) && hasHiddenComponent(path))
        return false;
    if (!(o & kWritable) && !XpFileOperation::IsFolderWritable(path))
        return false;
    // With both bits set nothing is tested here. Otherwise a path under the profiles' parent is
    // refused, except that kProfilesStrict alone admits the temporary folder where it lies outside
    // the user folders: as temporary folder "/home/u/tmp" passes, but "/home/u/Documents/tmp" does
    // not when "/home/u/Documents" is a user folder.
    if ((!(o & kProfiles) || !(o & kProfilesStrict)) && fdxIsInside(path, m_places.profilesParent)) {
        bool inUserFolder = false;
        for (const XpString& folder : m_places.userFolders)
            inUserFolder = inUserFolder || fdxIsInside(path, folder);
        const bool exception = (o & kProfilesStrict) && !inUserFolder && fdxIsInside(path, m_places.temporary);
        if (!exception)
            return false;
    }
    if (!(o & kCameraMemory) && XpVolume(path).GetMediaType() == XP_MEDIA_BUILT_IN)
        return false;
    if (!(o & kProgramFolders))
        for (const XpString& folder : m_places.programFolders)
            if (fdxIsInside(path, folder))
                return false;
    if (!(o & kOwner) && !xpIsOwnedByCurrentUser(path))
        return false;
    for (const XpString& folder : m_refused)
        if (fdxIsInside(path, folder))
            return false;
    return true;
}

int32_t FolderChooser::run()
{
    // Cleared first, so a cancelled run does not leave the path of an earlier one.
    m_path = XpString();
    m_typed = false;
    // Widgets need a QApplication; without one the answer is the same as for a cancelled dialog.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 2;
    QWidget* owner = m_owner ? m_owner : QApplication::activeWindow();
    FolderDialog dialog(owner, *this);
    if (!m_caption.IsEmpty())
        dialog.setWindowTitle(toQt(m_caption));
    if (!m_title.IsEmpty())
        dialog.setLabelText(QFileDialog::LookIn, toQt(m_title));
    if (!m_initialFolder.IsEmpty())
        dialog.setDirectory(toQt(m_initialFolder));
    // Queued before exec(), which blocks: the call comes once the dialog's event loop runs, and is
    // dropped if the dialog is gone by then.
    if (m_shown)
        QTimer::singleShot(0, &dialog, [this, &dialog] { m_shown(&dialog, m_shownContext); });
    if (dialog.exec() != QDialog::Accepted)
        return 2;
    m_path = dialog.result();
    m_typed = dialog.typed();
    return 1;
}
