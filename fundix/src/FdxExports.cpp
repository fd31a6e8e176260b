/*
 * Carries the C interface of the installer support library: the exports turn narrow texts and
 * plain numbers into the library's own types, call the functions that do the work and map the
 * results to integers. Shortcut exports that create or delete first have the path formatted, then
 * derive the file names from it. Folder exports configure a FolderChooser, run it and copy the
 * path out. No state is kept between calls. The meaning of an answer differs by export: 0 is
 * success when a shortcut is created, but a cancelled dialog in chooseFolder.
 */
#include "fundix/FdxExports.h"

#include <string_view>

#include <QMessageBox>
#include <QWidget>

#include "base/XpBirthTime.h"
#include "base/XpFile.h"
#include "base/XpMachine.h"
#include "base/XpFileOperation.h"
#include "fundix/FdxEula.h"
#include "fundix/FdxFolderChooser.h"
#include "fundix/FdxShortcut.h"
#include "fundix/FdxSystem.h"
#include "platform/XpUtf.h"

namespace {

// What the release queries answer on this system: no release of the
// system the codes name.
constexpr int32_t kOtherRelease = 99;
constexpr int32_t kOtherEdition = 99;

constexpr int32_t kNotFound = static_cast<int32_t>(0x80070002u);
// No buffer size is passed in, so callers must provide at least this many bytes, the terminator
// included: 260 for a path, 512 for a text.
constexpr size_t kPathOut = 260;
constexpr size_t kTextOut = 512;
// A program's window shown normally: the show command an entry stands for.
constexpr int32_t kShowNormal = 1;

std::string textOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

// "/a/Site.url" with ".desktop" becomes "/a/Site.desktop". Creating, reading and deleting an entry
// must share this rule to meet at the same file.
XpString withExtension(const XpString& path, const char16_t* extension)
{
    return XpFileOperation::JoinPath(XpFileOperation::GetFolder(path), XpFileOperation::GetTitle(path) + extension);
}

// Deletes the file and, when asked, its folder if that is empty: 1 when
// the folder was removed, else 0.
int32_t deleteWithFolder(const XpString& path, int32_t removeFolder)
{
    XpFileOperation::DeletePermanently(path);
    XpString folder = XpFileOperation::GetFolder(path);
    XpFileOperation::RemoveTrailingSeparator(folder);
    if (removeFolder != 1 || folder.IsEmpty() || !XpFileOperation::FolderExists(folder))
        return 0;
    return XpFileOperation::RemoveFolder(folder) == XP_OK ? 1 : 0;
}

// Used when the caller passes no flags. 0x1055 contains 0x10 but neither 0x20 nor 0x200, so the
// name box and the new-folder button show and typed folders are not refused.
constexpr uint32_t kDefaultBrowseFlags = 0x1055;
constexpr uint32_t kBrowseEditBox = 0x10;
constexpr uint32_t kBrowseValidate = 0x20;
constexpr uint32_t kBrowseNoNewFolder = 0x200;

// The chooser's answer for the two option-bit exports.
int32_t chooseFolder(FolderChooser& chooser, const char* initialFolder, const char* caption, const char* title,
                     char* out);

XpString pathOf(const char* text)
{
    if (!text)
        return XpString();
    const std::u16string wide = xpUtf8ToUtf16(std::string_view(text));
    return XpString(wide.data(), static_cast<int32_t>(wide.size()));
}

} // namespace

FDX_EXPORT int32_t FDX_GetOSVerion(int32_t* osCode, int32_t* servicePack, int32_t* edition)
{
    if (osCode)
        *osCode = kOtherRelease;
    if (servicePack)
        *servicePack = 0;
    if (edition)
        *edition = kOtherEdition;
    return 0;
}

FDX_EXPORT int32_t FDX_IsWow64()
{
    return fdxIsWow64For(sizeof(void*) == 4, xpGetKernelMachine());
}

// The date is checked before the path, so a bad date answers -3 even for a null path. Hour, minute
// and second are not checked and carry over: 24:00:00 is the next day's midnight.
FDX_EXPORT int32_t FDX_CompareGMTTime(const char* path, int32_t year, int32_t month, int32_t day, int32_t hour,
                                      int32_t minute, int32_t second)
{
    if (!fdxIsCompareDateValid(year, month, day))
        return FDX_TIME_INVALID;
    if (!path)
        return FDX_TIME_NO_FOLDER;
    int64_t birth = 0;
    bool isFolder = false;
    if (xpGetBirthTime(pathOf(path), &birth, &isFolder) != XP_OK || !isFolder)
        return FDX_TIME_NO_FOLDER;
    return fdxCompareBirthTime(birth, year, month, day, hour, minute, second);
}

// The dialog must be a QWidget pointer passed as void*. A null path or a file that does not open
// answers 0, like success; FDX_E_FAIL comes only from a file that opened but could not be read.
FDX_EXPORT int32_t FDX_SetEULA(void* dialog, int32_t controlId, const char* path)
{
    if (!path)
        return 0;
    XpFile file(pathOf(path));
    // A file that cannot be opened (missing, a folder) changes nothing.
    if (file.Open(XP_FILE_READ, 0) != XP_OK)
        return 0;
    return fdxSetEulaFromStream(static_cast<QWidget*>(dialog), controlId, file);
}

FDX_EXPORT int32_t FDX_DeleteShortcut(const char* path, int32_t type, const char* module, const int32_t* ids,
                                      int32_t removeFolder)
{
    XpString formatted;
    // When the string table counts as not loaded, formatted is the path as given and the deletion
    // goes on with it. The length test below is needed because an over-long path comes back
    // unformatted too.
    fdxFormatPath(pathOf(path), type, pathOf(module), ids, true, formatted);
    if (formatted.IsEmpty() || formatted.GetLength() >= FDX_MAX_PATH_UNITS)
        return 0;
    return deleteWithFolder(formatted, removeFolder);
}

// With the icon file as otherFile, this removes the pair FDX_CreateInternetShortcutForVista makes:
// for the link "/a/Site.url" and the icon "/b/x.ico" these are "/a/Site.desktop" and
// "/b/Site.url". Only the entry's folder can be removed, not that of otherFile.
FDX_EXPORT int32_t FDX_DeleteShortcutForVista(const char* path, int32_t type, const char* module, const int32_t* ids,
                                              int32_t removeFolder, const char* otherFile)
{
    XpString formatted;
    fdxFormatPath(pathOf(path), type, pathOf(module), ids, true, formatted);
    if (formatted.IsEmpty() || formatted.GetLength() >= FDX_MAX_PATH_UNITS)
        return 0;
    const XpString entry = withExtension(formatted, u".desktop");
    XpFileOperation::DeletePermanently(entry);
    const XpString other = pathOf(otherFile);
    if (!other.IsEmpty())
        XpFileOperation::DeletePermanently(XpFileOperation::JoinPath(
            XpFileOperation::GetFolder(other), XpFileOperation::GetTitle(entry) + u".url"));
    return deleteWithFolder(entry, removeFolder);
}

// The two unnamed numbers are ignored. The ids -1 and -2 are looked up in the string table here,
// not taken as fixed texts, and a table that is not loaded leaves the link path as given.
FDX_EXPORT int32_t FDX_CreateShortcutExtra(const char* link, const char* target, const char* description,
                                           const char* arguments, const char* workingFolder, const char* iconPath,
                                           int32_t, int32_t, int32_t type, const char* module, const int32_t* ids)
{
    XpString formatted;
    fdxFormatPath(pathOf(link), type, pathOf(module), ids, false, formatted);
    if (formatted.IsEmpty() || formatted.GetLength() >= FDX_MAX_PATH_UNITS || !fdxEnsureFolder(formatted))
        return FDX_E_FAIL;
    FdxShortcut shortcut;
    const XpString entry = withExtension(formatted, u".desktop");
    shortcut.name = XpFileOperation::GetTitle(entry);
    shortcut.target = pathOf(target);
    shortcut.description = pathOf(description);
    shortcut.arguments = pathOf(arguments);
    shortcut.workingFolder = pathOf(workingFolder);
    shortcut.iconPath = pathOf(iconPath);
    return fdxWriteApplicationEntry(entry, shortcut) == XP_OK ? 0 : FDX_E_FAIL;
}

// Unlike FDX_CreateShortcutExtra, this fails when the string table counts as not loaded. That also
// covers a path of 1,024 units or more, so no length test follows.
FDX_EXPORT int32_t FDX_CreateInternetShortcutExtra(const char* path, const char* url, const char*, const char*,
                                                   const char*, const char* iconFile, int32_t iconIndex,
                                                   int32_t showCommand, int32_t type, const char* module,
                                                   const int32_t* ids)
{
    XpString formatted;
    if (!fdxFormatPath(pathOf(path), type, pathOf(module), ids, true, formatted) || formatted.IsEmpty() ||
        !fdxEnsureFolder(formatted))
        return FDX_E_FAIL;
    return fdxWriteInternetShortcut(formatted, textOf(url), iconIndex, textOf(iconFile), showCommand) == XP_OK
               ? 0
               : FDX_E_FAIL;
}

FDX_EXPORT int32_t FDX_CreateInternetShortcutForVista(const char* link, const char* url, const char*, const char*,
                                                      const char*, const char* iconFile, int32_t iconIndex,
                                                      int32_t showCommand, int32_t type, const char* module,
                                                      const int32_t* ids)
{
    // The ".url" goes beside the icon file: without a folder for it, it
    // would land in whatever folder the process happens to be in.
    const XpString icon = pathOf(iconFile);
    if (icon.IsEmpty() || icon.GetView()[0] != u'/')
        return FDX_E_INVALIDARG;
    XpString formatted;
    if (!fdxFormatPath(pathOf(link), type, pathOf(module), ids, true, formatted) || formatted.IsEmpty() ||
        !fdxEnsureFolder(formatted))
        return FDX_E_FAIL;
    // The ".url" beside the icon file, under the link's own name; the
    // link itself becomes an entry that opens the address.
    const XpString urlPath = XpFileOperation::JoinPath(XpFileOperation::GetFolder(pathOf(iconFile)),
                                                       XpFileOperation::GetLastComponent(formatted));
    fdxWriteInternetShortcut(urlPath, textOf(url), iconIndex, textOf(iconFile), showCommand);
    return fdxWriteInternetShortcut(withExtension(formatted, u".desktop"), textOf(url), iconIndex, textOf(iconFile),
                                    showCommand) == XP_OK
               ? 0
               : FDX_E_FAIL;
}

FDX_EXPORT int32_t FDX_GetShortcutInfo(const char* link, char* target, char* description, char* arguments,
                                       char* workingFolder, char* iconPath, int32_t* iconIndex, int32_t* showCommand)
{
    FdxShortcut shortcut;
    const XpString path = pathOf(link);
    const XpResult read =
        path.IsEmpty() ? XP_E_FILE_NOT_FOUND : fdxReadApplicationEntry(withExtension(path, u".desktop"), shortcut);
    // Whatever a failed read may have left is cleared, so the caller's buffers receive empty texts
    // rather than part of an entry.
    if (read != XP_OK)
        shortcut = FdxShortcut();
    fdxCopyOut(xpUtf16ToUtf8(shortcut.target.GetView()), target, kPathOut);
    fdxCopyOut(xpUtf16ToUtf8(shortcut.description.GetView()), description, kTextOut);
    fdxCopyOut(xpUtf16ToUtf8(shortcut.arguments.GetView()), arguments, kTextOut);
    fdxCopyOut(xpUtf16ToUtf8(shortcut.workingFolder.GetView()), workingFolder, kPathOut);
    fdxCopyOut(xpUtf16ToUtf8(shortcut.iconPath.GetView()), iconPath, kPathOut);
    // FdxShortcut holds neither value, so both are constants, set even when the read failed.
    if (iconIndex)
        *iconIndex = 0;
    if (showCommand)
        *showCommand = kShowNormal;
    if (read == XP_OK)
        return 0;
    return read == XP_E_FILE_NOT_FOUND ? kNotFound : FDX_E_FAIL;
}

namespace {

// Answers 0 for a cancelled dialog, with out untouched, 1 for an existing folder, 2 for a typed
// one that does not exist, and -1 for a path with a refused character, which is still copied to
// out.
int32_t chooseFolder(FolderChooser& chooser, const char* initialFolder, const char* caption, const char* title,
                     char* out)
{
    chooser.setInitialFolder(pathOf(initialFolder));
    chooser.setCaption(pathOf(caption));
    chooser.setTitle(pathOf(title));
    if (chooser.run() != 1)
        return 0;
    const XpString path = chooser.getPath();
    fdxCopyOut(xpUtf16ToUtf8(path.GetView()), out, kPathOut);
    if (fdxHasRefusedCharacter(path))
        return -1;
    return chooser.wasTyped() ? 2 : 1;
}

} // namespace

// Answers 0 for a chosen folder and -1 for a cancelled dialog, unlike the other two folder
// exports, and does not tell a typed folder from an existing one.
FDX_EXPORT int32_t FDX_SelectFolderXXX(void* owner, const char* initialFolder, const char* title,
                                       const char* warningFormat, uint32_t browseFlags, char* path)
{
    const uint32_t flags = browseFlags ? browseFlags : kDefaultBrowseFlags;
    FolderChooser chooser(static_cast<QWidget*>(owner));
    // In the chooser 0x2000 shows the name box and 0x0800 the new-folder button. Both are taken
    // out and put back as the browse flags say; the other bits of kAllowAll stay.
    uint32_t options = FolderChooser::kAllowAll & ~0x2800u;
    if (flags & kBrowseEditBox)
        options |= 0x2000;
    if (!(flags & kBrowseNoNewFolder))
        options |= 0x0800;
    chooser.setOptions(options);
    const XpString format = pathOf(warningFormat);
    if (flags & kBrowseValidate) {
        // The handler captures format by reference, which holds because run() below calls it while
        // format still lives. With it set, a typed folder that does not exist brings up this
        // message and the dialog stays open.
        chooser.setTypedRefusal([&format, owner](const XpString& typed) {
            XpString message;
            // A format with anything but "%s" shows as it stands.
            if (message.Format(format.GetString(), typed) != XP_OK)
                message = format;
            QMessageBox box(QMessageBox::Warning, QString(), QString::fromUtf16(message.GetString(), message.GetLength()),
                            QMessageBox::Ok, static_cast<QWidget*>(owner));
            box.exec();
        });
    }
    chooser.setInitialFolder(pathOf(initialFolder));
    chooser.setTitle(pathOf(title));
    if (chooser.run() != 1)
        return -1;
    fdxCopyOut(xpUtf16ToUtf8(chooser.getPath().GetView()), path, kPathOut);
    return 0;
}

FDX_EXPORT int32_t FDX_SelectFolderDeluxe(void*, uint32_t options, const char* initialFolder, const char* caption,
                                          const char* title, char* path)
{
    FolderChooser chooser;
    chooser.setOptions(options);
    return chooseFolder(chooser, initialFolder, caption, title, path);
}

FDX_EXPORT int32_t FDX_SelectFolderExtra(void*, uint32_t options, const char* initialFolder, const char* caption,
                                         const char* title, const char* refusedFolder, char* path)
{
    FolderChooser chooser;
    chooser.setOptions(options);
    const XpString refused = pathOf(refusedFolder);
    // The refused folder stands for itself and all that lies inside it, whatever the options
    // allow.
    if (!refused.IsEmpty())
        chooser.setRefusedFolders({refused});
    return chooseFolder(chooser, initialFolder, caption, title, path);
}
