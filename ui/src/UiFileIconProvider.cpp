/*
 * Gives file dialogs one generic icon for folders and one for files, and names a file's type from
 * its name alone, without reading its contents.
 */
#include "ui/UiFileIconProvider.h"

#include <QFileInfo>
#include <QMimeDatabase>

QIcon UiFileIconProvider::icon(const QFileInfo& info) const
{
    return icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
}

QString UiFileIconProvider::type(const QFileInfo& info) const
{
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType byName = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // The readable description, or the bare MIME name without one.
    return byName.comment().isEmpty() ? byName.name() : byName.comment();
}

UiFileIconProvider* uiFileIconProvider()
{
    static UiFileIconProvider provider;
    return &provider;
}
