/*
 * Finds the folder of the running program and reads the version from the first line of version.txt
 * in a given folder, with "1.0" for an unreadable file or a blank line.
 */
#include "ui/UiProgramInfo.h"

#include <QFile>

#include "base/XpFileOperation.h"
#include "platform/XpUserFolders.h"
#include "ui/UiString.h"

XpString uiProgramFolder() { return XpFileOperation::GetFolder(XpString::FromUtf8(xpProgramFilePath())); }

XpString uiVersionText(const XpString& folder)
{
    QFile file(uiToQString(XpFileOperation::JoinPath(folder, u"version.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return u"1.0";
    const QString line = QString::fromUtf8(file.readLine(256)).trimmed();
    return line.isEmpty() ? XpString(u"1.0") : uiFromQString(line);
}
