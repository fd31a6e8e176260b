#pragma once
// LfConfiguration: pellora's settings. One observable value per setting,
// shared by every view, toolbar and menu that shows or changes it; the
// run-time values the workspace manager derives for the menus; the list of
// recently used workspaces; and "config.xml", the property list in the
// settings folder that keeps a part of them between runs.
//
// Loading checks what it reads: a value of another type, or one outside
// the range the program can show, leaves the value as it was (the default
// the workspace manager wrote before loading). A "config.xml" that exists
// but cannot be read is set aside as it is loaded ("config.xml.unreadable",
// else "config.xml.unreadable.N"), so that no save writes over it; where
// it cannot be moved, saves leave it alone. Either way the start-up tells
// the user once (takeUnreadableNotice), so the settings and history are not
// lost without a word.
//
// Keys are written in the order of the property-list writer (by key), the
// order every settings file of the suite has: a reader finds its entries by
// key, and a file written in any other order reads the same.
//
// User-interface thread only; each value carries its own lock.

#include <cstdint>
#include <deque>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpString.h"
#include "uikit/LfValue.h"

class XpIniDict;

namespace pellora {

class LfConfiguration {
public:
    using BoolValue = LfValue<bool, 1, 1>;
    using LongValue = LfValue<int32_t, 1, 1>;
    using DoubleValue = LfValue<double, 1, 1>;
    using StringValue = LfValue<XpString, 1, 1>;
    using RectValue = LfValue<XpRect, 1, 1>;
    // Notifies even when set to the value it holds.
    using AlwaysNotifiedLongValue = LfValue<int32_t, 1, 0>;

    // The most entries of the workspace history.
    static constexpr int32_t kMaxHistory = 10;
    // The smallest window rectangle taken from the file.
    static constexpr int32_t kMinWindowWidth = 800;
    static constexpr int32_t kMinWindowHeight = 600;
    // What the zoom ratio is stored as: the ratio times this, an integer.
    static constexpr double kZoomScale = 100000000.0;

    // Every value at its type's zero, an empty history, last load result
    // 0x8100.
    explicit LfConfiguration(const XpString& settingsFilePath);
    virtual ~LfConfiguration();
    LfConfiguration(const LfConfiguration&) = delete;
    LfConfiguration& operator=(const LfConfiguration&) = delete;

    // Writes the defaults the program starts from (what a missing file
    // leaves).
    void resetDefaults();

    // 0, 0x8400 when no dictionary can be made, 0x8100 when the file cannot
    // be written (also when an unreadable file could not be set aside and
    // stays where it is).
    XpResult save();
    // 0, 0x8400, or 0x8100 for a missing or unreadable file (no value
    // changes; an unreadable one is set aside); kept as the last load
    // result.
    XpResult load();
    // Writes the workspace history into the file, the file's other entries
    // left as they are there (the rest is written when the program ends),
    // through the file's own safe write; without a file to keep entries of,
    // the whole settings as save writes them. Results as save's.
    XpResult saveHistory();
    XpResult getLastLoadResult() const { return m_lastLoadResult; }
    const XpString& getSettingsFilePath() const { return m_settingsFilePath; }
    // True once after a load found "config.xml" unreadable: keptAs is where
    // the file was set aside, empty when it could not be moved (and stays,
    // never written over). Taking it clears it, so that the user is told
    // once.
    bool takeUnreadableNotice(XpString& keptAs);

    // The workspace history, newest first. A path is compared with case: two
    // names that differ only in case are two files.
    const std::deque<XpString>& getHistory() const { return m_history; }
    // The untitled workspace is never recorded; a path there already moves
    // to the front; an 11th entry drops the oldest.
    void addToHistory(const XpString& path);
    // Takes out the first entry equal to the path.
    void removeFromHistory(const XpString& path);

    // --- Stored values ---------------------------------------------------------
    StringValue& workspacePath() { return m_workspacePath; }
    RectValue& windowRect() { return m_windowRect; }
    BoolValue& windowMaxMode() { return m_windowMaxMode; }
    BoolValue& windowMinMode() { return m_windowMinMode; }
    // Preview panes, 0 to 4.
    LongValue& viewMode() { return m_viewMode; }
    // True: the preview layout; false: the thumbnail layout.
    BoolValue& layoutMode() { return m_layoutMode; }
    LongValue& thumbnailMode() { return m_thumbnailMode; }
    LongValue& layoutThumbWidth() { return m_layoutThumbWidth; }
    BoolValue& thumbnailCollapse() { return m_thumbnailCollapse; }
    BoolValue& showToolbar() { return m_showToolbar; }
    BoolValue& showVersion() { return m_showVersion; }
    LongValue& sortMode() { return m_sortMode; }
    // -1 all, 0 to 5 exact rating, 6 to 9 at least 1 to 4 stars.
    AlwaysNotifiedLongValue& findMode() { return m_findMode; }
    // True: the previews fit the window; false: the zoom ratio.
    BoolValue& previewMode() { return m_previewMode; }
    DoubleValue& previewZoomRatio() { return m_previewZoomRatio; }
    // 0, 50, 100 or 200.
    LongValue& gridMode() { return m_gridMode; }
    BoolValue& scrollFlag() { return m_scrollFlag; }
    BoolValue& previewThumbSync() { return m_previewThumbSync; }
    BoolValue& paletteNavigation() { return m_paletteNavigation; }
    BoolValue& paletteImageInfo() { return m_paletteImageInfo; }
    BoolValue& paletteDevelopmentInfo() { return m_paletteDevelopmentInfo; }
    BoolValue& paletteHistogramInfo() { return m_paletteHistogramInfo; }

    // --- Run-time values -------------------------------------------------------
    BoolValue& anyPaletteVisible() { return m_anyPaletteVisible; }
    BoolValue& hasSelection() { return m_hasSelection; }
    BoolValue& selectionAllRaw() { return m_selectionAllRaw; }
    // At least one selected file is a RAW file, which can take and give
    // development settings.
    BoolValue& selectionAnyRaw() { return m_selectionAnyRaw; }
    BoolValue& selectionAllHaveVersions() { return m_selectionAllHaveVersions; }
    BoolValue& selectionRotatable() { return m_selectionRotatable; }
    BoolValue& singleVzkWithVersions() { return m_singleVzkWithVersions; }
    BoolValue& menuHasSelection() { return m_menuHasSelection; }
    BoolValue& hasVisibleTiles() { return m_hasVisibleTiles; }
    BoolValue& activePaneHasPreview() { return m_activePaneHasPreview; }
    BoolValue& workspaceEmpty() { return m_workspaceEmpty; }
    BoolValue& selectionToggle() { return m_selectionToggle; }
    StringValue& programFilePath() { return m_programFilePath; }
    StringValue& workspaceFolder() { return m_workspaceFolder; }
    StringValue& imageFolder() { return m_imageFolder; }
    StringValue& settingsFolder() { return m_settingsFolder; }
    StringValue& converterProgramPath() { return m_converterProgramPath; }
    StringValue& tethraProgramPath() { return m_tethraProgramPath; }
    StringValue& temporaryFolder() { return m_temporaryFolder; }
    StringValue& baselineWorkspaceFile() { return m_baselineWorkspaceFile; }
    StringValue& scratchWorkspaceFile() { return m_scratchWorkspaceFile; }

private:
    // Moves the unreadable file aside; false when it stays.
    bool setAside();
    // The history as the "WorkSpaceHistory" entry of the dictionary, in
    // place of the one it holds.
    void putHistory(XpIniDict& d) const;

    StringValue m_workspacePath;
    RectValue m_windowRect;
    BoolValue m_windowMaxMode;
    BoolValue m_windowMinMode;
    LongValue m_viewMode;
    BoolValue m_layoutMode;
    LongValue m_thumbnailMode;
    LongValue m_layoutThumbWidth;
    BoolValue m_thumbnailCollapse;
    BoolValue m_showToolbar;
    BoolValue m_showVersion;
    LongValue m_sortMode;
    AlwaysNotifiedLongValue m_findMode;
    BoolValue m_previewMode;
    DoubleValue m_previewZoomRatio;
    LongValue m_gridMode;
    BoolValue m_scrollFlag;
    BoolValue m_previewThumbSync;
    BoolValue m_anyPaletteVisible;
    BoolValue m_paletteNavigation;
    BoolValue m_paletteImageInfo;
    BoolValue m_paletteDevelopmentInfo;
    BoolValue m_paletteHistogramInfo;
    std::deque<XpString> m_history;
    BoolValue m_hasSelection;
    BoolValue m_selectionAllRaw;
    BoolValue m_selectionAnyRaw;
    BoolValue m_selectionAllHaveVersions;
    BoolValue m_selectionRotatable;
    BoolValue m_singleVzkWithVersions;
    BoolValue m_menuHasSelection;
    BoolValue m_hasVisibleTiles;
    BoolValue m_activePaneHasPreview;
    BoolValue m_workspaceEmpty;
    BoolValue m_selectionToggle;
    StringValue m_programFilePath;
    StringValue m_workspaceFolder;
    StringValue m_imageFolder;
    StringValue m_settingsFolder;
    StringValue m_converterProgramPath;
    StringValue m_tethraProgramPath;
    StringValue m_temporaryFolder;
    StringValue m_baselineWorkspaceFile;
    StringValue m_scratchWorkspaceFile;
    XpResult m_lastLoadResult = 0x8100;
    XpString m_settingsFilePath;
    // The file exists, could not be read and could not be set aside: saves
    // try again and never write over it.
    bool m_unreadable = false;
    bool m_unreadableNotice = false;
    XpString m_setAsidePath;
};

} // namespace pellora
