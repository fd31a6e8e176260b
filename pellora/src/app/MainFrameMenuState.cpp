/*
 * Works out the main window's menu state from a plain set of settings. computeMenuState fills two
 * sets of command ids, checked and enabled, plus a flag telling whether a palette is visible;
 * three small functions ahead of it turn a rating filter, a zoom and a grid spacing into the id to
 * check. An id is off by being absent from its set. selectionStatusText stands apart and builds a
 * status line of limited length from a list of paths.
 */
#include "pellora/app/MainFrameMenuState.h"

#include <cmath>

namespace pellora {

namespace {

constexpr int32_t kStatusLimit = 126;
// Leaves room for the three dots: 123 + 3 = 126, the limit above. The two change together.
constexpr int32_t kStatusCut = 123;

// A false condition adds nothing, but neither does it remove an id that an earlier step has put
// in.
void Set(std::set<uint32_t>& ids, uint32_t id, bool on)
{
    if (on)
        ids.insert(id);
}

} // namespace

// The filter is shifted by one to index the table: -1 gives 410, 0 gives 420, 5 gives 425, and 6
// to 9 give 431 to 434. Values outside -1 to 9 fall back to 410.
uint32_t ratingFilterMenuId(int32_t filter)
{
    static constexpr uint32_t kIds[] = {410, 420, 421, 422, 423, 424, 425, 431, 432, 433, 434};
    if (filter < -1 || filter > 9)
        return 410;
    return kIds[filter + 1];
}

uint32_t zoomMenuId(bool fitToWindow, double ratio)
{
    if (fitToWindow)
        return 340;
    // A ratio between the steps (one a workspace brought) checks 100 %.
    if (!std::isfinite(ratio) || ratio <= 0 || ratio > 100)
        return 344;
    // The test above must come first, as casting NaN or a huge value to an integer is undefined.
    // The cast truncates: 0.505 becomes 50 and checks 342, while 1.5 becomes 150 and takes the
    // default.
    switch (int32_t(ratio * 100)) {
    case 25: return 341;
    case 50: return 342;
    case 75: return 343;
    case 200: return 345;
    case 400: return 346;
    default: return 344;
    }
}

// Returns 0 for a spacing without an item of its own; computeMenuState then leaves the whole grid
// group unchecked.
uint32_t gridMenuId(int32_t spacing)
{
    switch (spacing) {
    case 0: return 350;
    case 50: return 351;
    case 100: return 352;
    case 200: return 353;
    default: return 0;
    }
}

MenuState computeMenuState(const MenuSettings& s)
{
    MenuState state;
    auto& checked = state.checked;
    auto& enabled = state.enabled;
    const bool selected = s.hasSelection;

    Set(checked, s.previewLayout ? 310 : 311, true);
    // Modes 1 to 4 map to 330 to 333, so mode 3 checks 332.
    if (s.viewMode >= 1 && s.viewMode <= 4)
        Set(checked, uint32_t(330 + s.viewMode - 1), true);
    Set(checked, ratingFilterMenuId(s.ratingFilter), true);
    if (const uint32_t zoom = zoomMenuId(s.fitToWindow, s.zoomRatio))
        Set(checked, zoom, true);
    if (const uint32_t grid = gridMenuId(s.gridSpacing))
        Set(checked, grid, true);
    Set(checked, 320, s.thumbnailMode == 0);
    Set(checked, 321, s.thumbnailMode == 1);
    Set(checked, 550, s.scrollSync);
    Set(checked, 300, s.showToolbar);
    Set(checked, 370, s.showVersionStack);
    Set(checked, 361, s.navigatorPalette);
    Set(checked, 362, s.informationPalette);
    Set(checked, 363, s.developmentPalette);
    Set(checked, 364, s.histogramPalette);

    // Always available.
    for (uint32_t id : {200u, 201u, 202u, 203u, 204u, 210u, 211u, 241u, 57665u, 300u, 310u, 311u, 360u, 370u,
                        500u, 57670u, 57664u})
        enabled.insert(id);
    Set(enabled, 220, s.hasVisibleTiles);
    Set(enabled, 221, s.menuHasSelection);
    Set(enabled, 240, s.tethraProgramExists);
    // The checks above ignore the layout, so a zoom or grid item can be checked and still be
    // disabled in the thumbnail layout.
    if (s.previewLayout) {
        for (uint32_t id : {320u, 321u, 330u, 331u, 332u, 333u, 340u, 341u, 342u, 343u, 344u, 345u, 346u, 350u, 351u,
                            352u, 353u})
            enabled.insert(id);
    }

    if (s.previewLayout) {
        const bool raw = selected ? s.selectionAllRaw : s.activePaneRaw;
        // A palette that is switched on does not always count: the navigator needs a zoom other
        // than fit to window, the development palette a RAW picture. With only the navigator on
        // and fitToWindow set, the flag is false.
        state.anyPaletteVisible = (s.navigatorPalette && !s.fitToWindow) || s.informationPalette ||
                                  (s.developmentPalette && raw) || s.histogramPalette;
        Set(enabled, 361, true);
        // With nothing selected the palettes show the active pane's
        // picture (the workspace reopened): their items stay at hand.
        const bool pane = !selected && s.activePaneHasPreview;
        Set(enabled, 362, selected || pane);
        Set(enabled, 363, (selected && s.selectionAllRaw) || (pane && s.activePaneRaw));
        Set(enabled, 364, selected || pane);
    } else {
        state.anyPaletteVisible = s.informationPalette;
        Set(enabled, 362, selected);
    }

    for (uint32_t id = 400; id <= 405; ++id)
        Set(enabled, id, selected);
    for (uint32_t id : {410u, 420u, 421u, 422u, 423u, 424u, 425u, 431u, 432u, 433u, 434u})
        Set(enabled, id, !s.workspaceEmpty);

    if (s.previewLayout) {
        Set(enabled, 550, true);
        Set(enabled, 505, selected && s.showVersionStack && s.singleVzkWithVersions);
        // Development settings live in RAW files only: a selection of
        // JPEGs and TIFFs has none to give or take.
        Set(enabled, 511, selected && s.selectionAllHaveVersions && s.selectionAnyRaw);
        Set(enabled, 512, selected && s.selectionAllHaveVersions && s.selectionAnyRaw);
        Set(enabled, 510, selected && s.selectionAllRaw);
        Set(enabled, 501, selected);
        Set(enabled, 520, selected && s.selectionRotatable);
        Set(enabled, 521, selected && s.selectionRotatable);
        for (uint32_t id : {530u, 540u, 545u})
            Set(enabled, id, selected);
    } else {
        // With the version stack shown, the thumbnails are versions: the
        // item commands wait until it is hidden.
        const bool items = selected && !s.showVersionStack;
        // Tests the selection and not items, so 510 stays available while the version stack is
        // shown.
        Set(enabled, 510, selected && s.selectionAllRaw);
        Set(enabled, 501, items);
        Set(enabled, 512, items && s.selectionAllHaveVersions && s.selectionAnyRaw);
        Set(enabled, 520, items && s.selectionRotatable);
        Set(enabled, 521, items && s.selectionRotatable);
        for (uint32_t id : {530u, 540u, 545u})
            Set(enabled, id, items);
    }
    return state;
}

XpString selectionStatusText(const std::vector<XpString>& paths)
{
    XpString text;
    for (const XpString& path : paths)
        text += XpString(u" ") + path;
    // Each path came with a space in front, and the first one is dropped here. The test keeps an
    // empty list from pointing past the end of the text.
    if (!text.IsEmpty())
        text = XpString(text.GetString() + 1, text.GetLength() - 1);
    if (text.GetLength() <= kStatusLimit)
        return text;
    int32_t cut = kStatusCut;
    // Never half of a character written as a surrogate pair.
    const char16_t last = text.GetString()[cut - 1];
    // If unit 122, the last one kept, opens a pair, the cut moves to 122 and the result has 125
    // units.
    if (last >= 0xD800 && last <= 0xDBFF)
        --cut;
    return XpString(text.GetString(), cut) + XpString(u"...");
}

} // namespace pellora
