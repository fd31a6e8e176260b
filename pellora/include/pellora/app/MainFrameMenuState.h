#pragma once
// What pellora's main window shows of its settings outside the panels: the
// check marks and enable states of the menu commands, and the status text of
// the selection. Plain values in, plain values out, so that the main window
// only applies them.
//
// Check marks: the layout (310 preview, 311 thumbnails); the number of
// preview panes (330 to 333); the rating filter (410 all; 420 to 425 the
// ratings 0 to 5; 431 to 434 one to four stars and more; any other value
// 410); the zoom (340 fit to the window, else 341 to 346 for 25, 50, 75, 100,
// 200 and 400 %, none for a ratio between those steps, such as one a
// workspace brought); the grid (350 to 353 for 0, 50, 100 and 200 pixels,
// none for another spacing); the thumbnail strip's side (320, 321);
// synchronised scrolling (550), the toolbar (300), the version stack (370)
// and the four palettes (361 to 364).
//
// Status text: the selected paths joined by blanks; more than 126 UTF-16
// units are cut to the first 123 followed by "...", never inside a
// surrogate pair.

#include <cstdint>
#include <set>
#include <vector>

#include "base/XpString.h"

namespace pellora {

// The settings and selection facts the menus follow.
struct MenuSettings {
    bool previewLayout = true;   // layout mode: preview (else thumbnails)
    int32_t viewMode = 1;        // preview panes shown, 0 to 4
    int32_t ratingFilter = -1;   // -1 all, 0 to 5, 6 to 9
    bool fitToWindow = true;
    double zoomRatio = 1.0;
    int32_t gridSpacing = 0;     // 0, 50, 100, 200
    int32_t thumbnailMode = 0;   // 0 strip beside, 1 strip below
    bool scrollSync = false;
    bool showToolbar = true;
    bool showVersionStack = false;
    bool navigatorPalette = false;
    bool informationPalette = false;
    bool developmentPalette = false;
    bool histogramPalette = false;
    bool hasVisibleTiles = false;
    bool workspaceEmpty = true;
    bool hasSelection = false;
    bool menuHasSelection = false;
    bool selectionAllRaw = false;
    bool selectionAllHaveVersions = false;
    bool selectionAnyRaw = false;
    bool selectionRotatable = false;
    bool singleVzkWithVersions = false;
    bool tethraProgramExists = false;
    // The picture the active pane shows (preview layout), and whether it is
    // a RAW file's: with nothing selected, the palettes show that picture's.
    bool activePaneHasPreview = false;
    bool activePaneRaw = false;
};

struct MenuState {
    std::set<uint32_t> checked;
    std::set<uint32_t> enabled;
    // Whether any palette is to be seen in the current layout.
    bool anyPaletteVisible = false;

    bool isChecked(uint32_t id) const { return checked.count(id) != 0; }
    bool isEnabled(uint32_t id) const { return enabled.count(id) != 0; }
};

// The rating filter's menu item.
uint32_t ratingFilterMenuId(int32_t filter);
// The zoom's menu item; a ratio between the steps checks 100 %.
uint32_t zoomMenuId(bool fitToWindow, double ratio);
// The grid's menu item; 0 for another spacing.
uint32_t gridMenuId(int32_t spacing);

// The check marks and enable states of the commands the settings decide;
// commands not named here keep the state they have.
MenuState computeMenuState(const MenuSettings& settings);

// The status text of the selected paths.
XpString selectionStatusText(const std::vector<XpString>& paths);

} // namespace pellora
