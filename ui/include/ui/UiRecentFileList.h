#pragma once
// UiRecentFileList: the most recently opened files, newest first, as the
// File menu lists them.
//
// Kept in a profile section ("Recent File List") as the entries "File1",
// "File2", ... (the entry format's %d counts from 1). Adding a path puts it
// in front; a path already listed moves there instead of standing twice; the
// oldest falls off beyond the list's size. Paths are compared as written,
// after uiNormalizePath.
//
// In a menu the entries appear as items uiIdFileMruFirst + i with the texts
// "&1 name", "&2 name", ... in place of a placeholder item that carries
// uiIdFileMruFirst; an empty list shows the placeholder greyed.
//
// Used on the user-interface thread.

#include <cstdint>
#include <vector>

#include "base/XpString.h"

class UiCmdUI;
class UiProfile;

class UiRecentFileList {
public:
    UiRecentFileList(const XpString& section, const XpString& entryFormat, int32_t size,
                     int32_t maxDisplayLength);
    virtual ~UiRecentFileList() = default;

    int32_t size() const { return m_size; }
    int32_t count() const { return static_cast<int32_t>(m_paths.size()); }
    // The path at index 0 (newest) to count - 1; empty outside.
    XpString at(int32_t index) const;

    // An empty path is ignored.
    void add(const XpString& path);
    void remove(int32_t index);

    // Replaces the list by the profile's entries (empty and repeated
    // entries skipped) / writes it, removing the entries beyond it.
    void readList(const UiProfile& profile);
    XpResult writeList(UiProfile& profile) const;

    // The text a menu shows for the entry: the file name alone when the file
    // lies in currentFolder; otherwise the path, shortened when longer than
    // the display length to its first folder, "...", and as many of its last
    // components as fit (the file name kept whole). A name shown alone is
    // shortened in its middle when longer than a menu takes
    // (uiShortenedName). Empty outside.
    virtual XpString displayName(int32_t index, const XpString& currentFolder) const;

    // The update of the placeholder item (uiIdFileMruFirst) of a menu:
    // replaces the entries' items in that menu. Items that are not in a
    // menu are only enabled while the list has entries.
    void updateMenu(UiCmdUI& item) const;

private:
    const XpString m_section;
    const XpString m_entryFormat;
    const int32_t m_size;
    const int32_t m_maxDisplayLength;
    std::vector<XpString> m_paths;
};
