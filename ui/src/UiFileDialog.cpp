#include "ui/UiFileDialog.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTreeView>

#include "base/XpFileOperation.h"
#include "ui/UiCmdUI.h"
#include "ui/UiDialogOwner.h"
#include "ui/UiFileIconProvider.h"
#include "platform/XpUserFolders.h"
#include "ui/UiString.h"

void uiKeepToolkitSettingsInProgramFolder()
{
    // Qt's file dialog keeps its history and column widths in a settings
    // file of Qt's own name in the user's configuration folder; they belong
    // in the program's folder, beside its registry store.
    const QString folder = QString::fromStdString(xpUserConfigFolder()) + QStringLiteral("/vize/toolkit");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

UiFileDialog::UiFileDialog(Mode mode, QWidget* parent) : QFileDialog(uiDialogOwner(parent))
{
    uiKeepToolkitSettingsInProgramFolder();
    setOption(QFileDialog::DontUseNativeDialog, true);
    // A folder is listed without reading its files: one that cannot be
    // read quickly, or at all, would hold the window.
    setIconProvider(uiFileIconProvider());
    setAcceptMode(mode == Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(mode == Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QObject::connect(this, &QFileDialog::filterSelected, this, [this](const QString&) { onTypeChange(); });
}

UiFileDialog::~UiFileDialog() = default;

void UiFileDialog::setFilter(const XpString& filter)
{
    // Name and pattern alternate; an empty name ends the list.
    QString text = uiToQString(filter);
    text.replace(QChar(u'\0'), QChar(u'|'));
    const QStringList parts = text.split(u'|');
    QStringList names;
    m_patterns.clear();
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        QString patterns = parts[i + 1];
        // A name that shows its patterns already ("JPEG (*.jpg)") shows
        // them once.
        QString name = parts[i];
        const QString shown = u'(' + patterns + u')';
        if (name.endsWith(shown))
            name = name.chopped(shown.size()).trimmed();
        patterns.replace(u';', u' ');
        m_patterns.push_back(patterns);
        // Qt reads the patterns from the parentheses at the end of a name.
        names.append(name + QStringLiteral(" (") + patterns + u')');
    }
    setNameFilters(names);
}

int32_t UiFileDialog::filterIndex() const
{
    const qsizetype index = nameFilters().indexOf(selectedNameFilter());
    return index < 0 ? (m_patterns.empty() ? 0 : 1) : static_cast<int32_t>(index + 1);
}

void UiFileDialog::setFilterIndex(int32_t index)
{
    const QStringList names = nameFilters();
    if (index >= 1 && index <= names.size())
        selectNameFilter(names[index - 1]);
}

void UiFileDialog::setDefaultExtension(const XpString& extension)
{
    setDefaultSuffix(uiToQString(extension));
}

void UiFileDialog::setFileName(const XpString& path)
{
    const XpString folder = XpFileOperation::GetFolder(path);
    if (!folder.IsEmpty())
        setDirectory(uiToQString(folder));
    selectFile(uiToQString(XpFileOperation::GetFileName(path)));
}

void UiFileDialog::setInitialFolder(const XpString& folder)
{
    setDirectory(uiToQString(folder));
}

void UiFileDialog::setOverwritePrompt(bool prompt)
{
    setOption(QFileDialog::DontConfirmOverwrite, !prompt);
}

void UiFileDialog::setMultiSelect(bool multiSelect)
{
    if (acceptMode() == QFileDialog::AcceptOpen)
        setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
}

void UiFileDialog::setExtraControls(QWidget* controls)
{
    delete m_extra;
    m_extra = controls;
    if (!controls)
        return;
    // Qt's own dialog lays itself out on a grid; the controls take a row of
    // their own across it.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(controls, grid->rowCount(), 0, 1, grid->columnCount());
    else
        controls->setParent(this);
}

void UiFileDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // Once the dialog is laid out at its size, and again as each folder's
    // files come (the types are those of the files listed).
    QMetaObject::invokeMethod(this, &UiFileDialog::fitColumns, Qt::QueuedConnection);
    if (auto* files = findChild<QFileSystemModel*>())
        QObject::connect(files, &QFileSystemModel::directoryLoaded, this, &UiFileDialog::fitColumns,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void UiFileDialog::fitColumns()
{
    // Qt's detail view sizes its columns for sample texts of its own
    // ("128.88 GB", a short type name, a two-digit year without seconds),
    // narrower than what the user's formats show: "100…KiB", "PDF…ent",
    // "16 Dec…:59:39". A column narrower than its widest text is widened to
    // it (a column the user made wider stays so, as Qt keeps it), and the
    // dialog grows, within the screen, where the columns would need
    // scrolling.
    auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
    QHeaderView* header = view ? view->header() : nullptr;
    if (!header || header->count() < 4)
        return;
    const QScreen* shownOn = screen();
    const int most = shownOn ? shownOn->availableGeometry().width() : width();
    const QLocale locale = QLocale::system();
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const auto textWidth = [&](const QString& text) {
        return view->fontMetrics().horizontalAdvance(text) + 4 * margin;
    };
    // Size: the widest a size is shown (units change below 1024).
    const qint64 gibibyte = qint64(1) << 30;
    const int sizes = textWidth(locale.formattedDataSize(1023 * gibibyte + 1000 * (gibibyte >> 10)));
    // Type: the widest of the files listed (the view's measure, public in
    // its base), within a third of the screen.
    const int types = std::min(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(2), most / 3);
    // Date modified: the widest date and time of the user's format, over
    // the month names.
    int dates = 0;
    for (int month = 1; month <= 12; ++month)
        dates = std::max(dates, textWidth(locale.toString(QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)),
                                                          QLocale::ShortFormat)));
    const int wanted[] = {sizes, types, dates};
    for (int column = 1; column <= 3; ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int width = std::max(wanted[column - 1], header->sectionSizeHint(column));
        if (header->sectionSize(column) < width)
            header->resizeSection(column, width);
    }
    const int overflow = header->length() - view->viewport()->width();
    if (overflow > 0 && width() < most)
        resize(std::min(width() + overflow, most), height());
}

int32_t UiFileDialog::doModal()
{
    m_chosen = XpString();
    m_chosenAll.clear();
    uiConnectControlCommands(this, [this](uint32_t id) { executeCommand(id); });
    onInitDone();
    return exec() == QDialog::Accepted ? 1 : 2;
}

XpString UiFileDialog::pathName() const
{
    return m_chosen;
}

XpString UiFileDialog::fileName() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? XpString() : XpFileOperation::GetFileName(uiFromQString(files.front()));
}

bool UiFileDialog::executeCommand(uint32_t id)
{
    return runCommand(id);
}

QString UiFileDialog::existingNamed(const QString& typed) const
{
    const QFileInfo info(typed);
    if (typed.isEmpty() || !info.suffix().isEmpty() || info.isDir())
        return QString();
    // The extensions of the chosen type, the one added to a bare name first.
    QStringList extensions;
    if (!defaultSuffix().isEmpty())
        extensions.append(defaultSuffix());
    const int32_t entry = filterIndex();
    if (entry >= 1 && entry <= filterCount())
        for (const QString& pattern : m_patterns[size_t(entry - 1)].split(u' ', Qt::SkipEmptyParts))
            if (pattern.startsWith(QStringLiteral("*.")) && pattern.size() > 2)
                extensions.append(pattern.mid(2));
    const QDir folder = info.dir();
    const QString stem = info.fileName() + u'.';
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& extension : extensions) {
        // The name as typed with the extension as added is the file the
        // dialog knows of already.
        if (names.contains(stem + extension))
            return QString();
        for (const QString& name : names)
            if (name.startsWith(stem) && name.mid(stem.size()).compare(extension, Qt::CaseInsensitive) == 0)
                return folder.filePath(name);
    }
    return QString();
}

QString UiFileDialog::savePath()
{
    const QString suffix = defaultSuffix();
    setDefaultSuffix(QString());
    const QStringList typed = selectedFiles();
    setDefaultSuffix(suffix);
    if (typed.size() != 1)
        return QString();
    // A name typed without extension, or given the type's by the rule,
    // that names an existing file but for the extension's case is that
    // file, asked about before it is replaced, never a second file beside
    // it.
    const QString named = nameForType(typed.front());
    if (named == typed.front())
        return existingNamed(named);
    const QFileInfo info(named);
    if (info.exists())
        return named;
    const QString wanted = info.fileName();
    for (const QString& name : info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.size() == wanted.size() && name.startsWith(info.completeBaseName() + u'.') &&
            name.compare(wanted, Qt::CaseInsensitive) == 0)
            return info.dir().filePath(name);
    return named;
}

namespace {

// The folder of a file name typed with a ".." step, as the system reaches
// it (XpFileOperation::NormalizePath), against the folder shown; empty for
// a name without one, or one that ends in "..", which names a folder to go
// into. Qt's dialog spells a typed path by its text alone: "shots/../b.VZK"
// becomes the b.VZK beside the link "shots", where the system opens the
// b.VZK above the folder the link leads to.
XpString TypedFolder(const QString& typed, const QString& shown)
{
    const QStringList steps = typed.split(u'/');
    if (!steps.contains(QStringLiteral("..")) || steps.back() == QStringLiteral(".."))
        return XpString();
    XpString path = uiFromQString(typed);
    if (!QDir::isAbsolutePath(typed))
        path = XpFileOperation::JoinPath(uiFromQString(shown), path);
    return XpFileOperation::GetFolder(XpFileOperation::NormalizePath(path));
}

} // namespace

void UiFileDialog::accept()
{
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const XpString typedFolder = edit ? TypedFolder(edit->text(), directory().absolutePath()) : XpString();
    if (acceptMode() == QFileDialog::AcceptSave)
        if (const QString path = savePath(); !path.isEmpty()) {
            selectFile(path);
            // Qt's dialog leaves the name box as typed while it has the
            // keyboard (a name confirmed there by Return or Enter): the
            // name goes in by hand, so that every way of confirming asks
            // about, and takes, the same file.
            if (edit && selectedFiles() != QStringList{path}) {
                const QFileInfo info(path);
                edit->setText(info.dir() == directory() ? info.fileName() : path);
            }
        }
    const QStringList files = selectedFiles();
    if (files.isEmpty() || !onFileNameOK())
        return;
    m_chosen = uiFromQString(files.front());
    m_chosenAll.clear();
    for (const QString& file : files)
        m_chosenAll.push_back(uiFromQString(file));
    // The name is the dialog's (the type's extension added), the folder
    // the one the system reaches.
    if (!typedFolder.IsEmpty() && files.size() == 1) {
        m_chosen = XpFileOperation::JoinPath(typedFolder, XpFileOperation::GetFileName(m_chosen));
        m_chosenAll = {m_chosen};
    }
    QFileDialog::accept();
}
