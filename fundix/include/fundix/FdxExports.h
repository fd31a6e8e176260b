#pragma once
// The functions libfundix.so exports to an installer: plain C, 32-bit
// integer results (S_OK 0, E_FAIL 0x80004005 where a function answers
// those), UTF-8 texts, and a QWidget* where a dialog is meant.
//
// FDX_GetOSVerion (spelled so) names releases of another system: here it
// answers the code 99 ("another release"), service pack 0 and edition 99.
// FDX_IsWow64 answers 1 only for a 32-bit process on a 64-bit kernel.
// FDX_CompareGMTTime compares a folder's birth time with a moment given in
// the zone nine hours ahead of UTC: 1 when the folder was made before it,
// 0 in the same second, -1 after it, -2 for a missing path, a path that is
// not a folder, or a file system that records no birth time, and -3 for a
// year outside 1970..3000, a month outside 1..12 or a day outside 1..31.
// FDX_SetEULA sets the UTF-16 little-endian text of a file as the text of a
// dialog's numbered control (see fdxSetEulaFromStream).

// The shortcut exports (see fundix/FdxShortcut.h for the files and the
// path formats): module is the path of the caller's string table, ids an
// array of three ids. FDX_DeleteShortcut deletes the formatted path and,
// with removeFolder 1, removes its folder when that is empty (answering 1,
// else 0). FDX_DeleteShortcutForVista deletes the ".desktop" entry of the
// formatted path and the ".url" of its name in the folder of otherFile.
// FDX_CreateShortcutExtra writes the ".desktop" entry of the link path (its
// ids all from the string table); icon index and show command have no
// meaning here. FDX_CreateInternetShortcutExtra writes the ".url" text (a
// Type=Link entry for a ".desktop" path). FDX_CreateInternetShortcutForVista
// writes the ".url" beside the icon file and a Type=Link entry at the link
// path; an icon path that is empty or not absolute names no folder for the
// ".url" and is refused with E_INVALIDARG (0x80070057), writing nothing. A
// missing folder of the file is made, one level only. They answer 0 or
// E_FAIL. FDX_GetShortcutInfo reads an entry back into outputs of 260
// and 512 bytes (cut at a character boundary and terminated; null outputs
// are skipped): 0, 0x80070002 for a missing file, E_FAIL for one that is
// not an entry, with empty outputs.

// The folder exports show a FolderChooser (fundix/FdxFolderChooser.h) while
// the process runs a QApplication, and answer as cancelled without one.
// FDX_SelectFolderDeluxe and FDX_SelectFolderExtra (which adds one refused
// folder) answer 1 for a folder chosen, 2 for one typed that does not
// exist, 0 when cancelled, and -1 for a path holding * ? < > | " or a
// backslash (the path is written to the output all the same).
// FDX_SelectFolderXXX takes browse flags (0: 0x1055; 0x10 a name box, 0x20
// typed folders must exist, 0x200 no new-folder button), warns with the
// caller's format (its "%s" filled with the typed folder) when a typed
// folder does not exist and 0x20 is set, and answers 0, or -1 when
// cancelled. Outputs hold 260 bytes.

#include <cstdint>

#define FDX_EXPORT extern "C" __attribute__((visibility("default")))

FDX_EXPORT int32_t FDX_GetOSVerion(int32_t* osCode, int32_t* servicePack, int32_t* edition);
FDX_EXPORT int32_t FDX_IsWow64();
FDX_EXPORT int32_t FDX_CompareGMTTime(const char* path, int32_t year, int32_t month, int32_t day, int32_t hour,
                                      int32_t minute, int32_t second);
FDX_EXPORT int32_t FDX_SetEULA(void* dialog, int32_t controlId, const char* path);
FDX_EXPORT int32_t FDX_DeleteShortcut(const char* path, int32_t type, const char* module, const int32_t* ids,
                                      int32_t removeFolder);
FDX_EXPORT int32_t FDX_DeleteShortcutForVista(const char* path, int32_t type, const char* module, const int32_t* ids,
                                              int32_t removeFolder, const char* otherFile);
FDX_EXPORT int32_t FDX_CreateShortcutExtra(const char* link, const char* target, const char* description,
                                           const char* arguments, const char* workingFolder, const char* iconPath,
                                           int32_t iconIndex, int32_t showCommand, int32_t type, const char* module,
                                           const int32_t* ids);
FDX_EXPORT int32_t FDX_CreateInternetShortcutExtra(const char* path, const char* url, const char* unused1,
                                                   const char* unused2, const char* unused3, const char* iconFile,
                                                   int32_t iconIndex, int32_t showCommand, int32_t type,
                                                   const char* module, const int32_t* ids);
FDX_EXPORT int32_t FDX_CreateInternetShortcutForVista(const char* link, const char* url, const char* description,
                                                      const char* arguments, const char* workingFolder,
                                                      const char* iconFile, int32_t iconIndex, int32_t showCommand,
                                                      int32_t type, const char* module, const int32_t* ids);
FDX_EXPORT int32_t FDX_GetShortcutInfo(const char* link, char* target, char* description, char* arguments,
                                       char* workingFolder, char* iconPath, int32_t* iconIndex, int32_t* showCommand);
FDX_EXPORT int32_t FDX_SelectFolderXXX(void* owner, const char* initialFolder, const char* title,
                                       const char* warningFormat, uint32_t browseFlags, char* path);
FDX_EXPORT int32_t FDX_SelectFolderDeluxe(void* ignored, uint32_t options, const char* initialFolder,
                                          const char* caption, const char* title, char* path);
FDX_EXPORT int32_t FDX_SelectFolderExtra(void* ignored, uint32_t options, const char* initialFolder,
                                         const char* caption, const char* title, const char* refusedFolder,
                                         char* path);
