// The main window's menu check marks and enable states from the settings,
// and the status text of the selection.

#include "pellora/app/MainFrameMenuState.h"

#include <gtest/gtest.h>

#include <string>

namespace main_frame_menu_state_test {

using namespace pellora;

// Covers the mapping from a setting's value to the one menu item that carries the check mark,
// including values that no item stands for.
TEST(MainFrameMenuStateTest, FilterZoomAndGridItems)
{
    struct FilterCase {
        int32_t filter;
        uint32_t id;
    };
    // The items form two runs: 0 to 5 lie at 420 plus the filter, 6 to 9 at 425 plus the filter,
    // so 6 gives 431. Anything outside 0 to 9 falls back to 410, the item for -1, down to
    // INT32_MIN.
    for (const FilterCase c : {FilterCase{-1, 410}, {0, 420}, {3, 423}, {5, 425}, {6, 431}, {9, 434}, {10, 410},
                               {-2, 410}, {-3, 410}, {INT32_MIN, 410}})
        EXPECT_EQ(ratingFilterMenuId(c.filter), c.id) << c.filter;

    struct ZoomCase {
        bool fit;
        double ratio;
        uint32_t id;
    };
    // Fit to window wins over the ratio, so 0.3 with fit set gives 340. Without it only the exact
    // steps have an item of their own, and zero, negative and huge ratios end at 344 as well.
    for (const ZoomCase c : {ZoomCase{true, 0.3, 340}, {false, 0.25, 341}, {false, 0.5, 342}, {false, 0.75, 343},
                             {false, 1.0, 344}, {false, 2.0, 345}, {false, 4.0, 346},
                             // Between the steps (a workspace brought 0.3): 100 %.
                             {false, 0.3, 344}, {false, 1.5, 344}, {false, 8.0, 344}, {false, 0.0, 344},
                             {false, -1.0, 344}, {false, 1e300, 344}})
        EXPECT_EQ(zoomMenuId(c.fit, c.ratio), c.id) << c.ratio;

    // Unlike the zoom, a grid size without an item has no fallback: 75 gives 0, which stands for
    // no item.
    EXPECT_EQ(gridMenuId(0), 350u);
    EXPECT_EQ(gridMenuId(200), 353u);
    EXPECT_EQ(gridMenuId(75), 0u);

    // The same fallback seen through computeMenuState: with the ratio at 0.3 exactly one of the
    // seven zoom items is checked, 344.
    MenuSettings settings;
    settings.fitToWindow = false;
    settings.zoomRatio = 0.3;
    const MenuState between = computeMenuState(settings);
    for (uint32_t id = 340; id <= 346; ++id)
        EXPECT_EQ(between.isChecked(id), id == 344) << id;
}

// The steps share one settings object and each builds on the fields left by the one before, so
// their order matters. A MenuState is a result for the settings at the time of the call and has to
// be computed again after a change.
TEST(MainFrameMenuStateTest, EnableStatesFollowLayoutAndSelection)
{
    MenuSettings settings;
    settings.previewLayout = false;
    settings.hasSelection = true;
    settings.selectionRotatable = true;
    settings.selectionAllHaveVersions = true;
    settings.selectionAnyRaw = true;
    settings.workspaceEmpty = false;

    // Thumbnail layout: the item commands follow the selection ...
    MenuState state = computeMenuState(settings);
    for (uint32_t id : {501u, 512u, 520u, 521u, 530u, 540u, 545u})
        EXPECT_TRUE(state.isEnabled(id)) << id;
    // A selection alone does not enable these; the thumbnail layout keeps them off although every
    // selection flag is set.
    for (uint32_t id : {550u, 505u, 511u, 340u, 350u, 330u, 361u, 363u, 364u})
        EXPECT_FALSE(state.isEnabled(id)) << id;
    EXPECT_TRUE(state.isChecked(311));

    // ... and with the version stack shown wait, even with a selection.
    settings.showVersionStack = true;
    state = computeMenuState(settings);
    for (uint32_t id : {530u, 540u, 545u, 501u, 520u})
        EXPECT_FALSE(state.isEnabled(id)) << id;

    // Preview layout: they follow the selection again.
    settings.previewLayout = true;
    state = computeMenuState(settings);
    for (uint32_t id : {530u, 540u, 545u, 550u, 361u, 362u, 364u, 340u, 353u})
        EXPECT_TRUE(state.isEnabled(id)) << id;
    // selectionAnyRaw is true at this point and 363 stays off all the same: a RAW file in the
    // selection is not enough to enable it.
    EXPECT_FALSE(state.isEnabled(363)) << "development palette: RAW files only";

    // The Tethra program: exactly while its file exists.
    EXPECT_FALSE(state.isEnabled(240));
    settings.tethraProgramExists = true;
    EXPECT_TRUE(computeMenuState(settings).isEnabled(240));

    // Development settings: a selection without a RAW file has none to
    // give or take, in either layout.
    settings.tethraProgramExists = false;
    // The version stack is put away first, since with it shown the thumbnail layout turns item
    // commands off for a reason of its own.
    settings.showVersionStack = false;
    for (const bool preview : {true, false}) {
        settings.previewLayout = preview;
        settings.selectionAnyRaw = false;
        state = computeMenuState(settings);
        EXPECT_FALSE(state.isEnabled(511)) << preview;
        EXPECT_FALSE(state.isEnabled(512)) << preview;
        settings.selectionAnyRaw = true;
        state = computeMenuState(settings);
        // 511 needs both the preview layout and a RAW file in the selection, while 512 needs the
        // RAW file only and so is on in both passes.
        EXPECT_EQ(state.isEnabled(511), preview);
        EXPECT_TRUE(state.isEnabled(512)) << preview;
    }

    // An empty workspace filters nothing.
    settings.workspaceEmpty = true;
    EXPECT_FALSE(computeMenuState(settings).isEnabled(420));
}

// No case sets a selection, so whatever is enabled here comes from the active pane. The last case
// has a RAW picture in the pane but the thumbnail layout, and there the pane counts for nothing.
TEST(MainFrameMenuStateTest, PaletteItemsFollowTheActivePaneWithNothingSelected)
{
    // A workspace opened again: its pane shows a picture, nothing selected.
    struct Case {
        const char* what;
        bool previewLayout;
        bool hasPreview;
        bool raw;
        bool information;   // 362 and 364 enabled
        bool settings;      // 363 enabled
    };
    const Case cases[] = {
        {"a RAW picture in the pane", true, true, true, true, true},
        {"a JPEG in the pane", true, true, false, true, false},
        {"an empty pane", true, false, false, false, false},
        {"the thumbnail layout", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuSettings settings;
        settings.previewLayout = c.previewLayout;
        settings.activePaneHasPreview = c.hasPreview;
        settings.activePaneRaw = c.raw;
        // The palette is switched on in every case, so anyPaletteVisible shows whether the setting
        // takes effect: it does only where 363 is enabled.
        settings.developmentPalette = true;
        const MenuState state = computeMenuState(settings);
        EXPECT_EQ(state.isEnabled(362), c.information);
        EXPECT_EQ(state.isEnabled(363), c.settings);
        EXPECT_EQ(state.isEnabled(364), c.information);
        EXPECT_EQ(state.anyPaletteVisible, c.settings);
    }
}

TEST(MainFrameMenuStateTest, StatusText)
{
    EXPECT_EQ(selectionStatusText({}), XpString());
    // Paths are joined by one blank without quotes, so a blank inside a path looks the same as the
    // one between two paths.
    EXPECT_EQ(selectionStatusText({u"/a/b.jpg", u"/c d/e.qm2"}), XpString(u"/a/b.jpg /c d/e.qm2"));

    // The longest text kept whole has 126 UTF-16 units. One unit more and it is cut to 123 units
    // plus three dots, which makes 126 again.
    const XpString exact(std::u16string(126, u'x').c_str());
    EXPECT_EQ(selectionStatusText({exact}), exact);
    const XpString cut = selectionStatusText({XpString(std::u16string(127, u'x').c_str())});
    EXPECT_EQ(cut, XpString((std::u16string(123, u'x') + u"...").c_str()));

    // A character outside the basic plane across the cut: left out whole.
    const std::u16string wide = std::u16string(122, u'x') + u"\U0001F4F7" + std::u16string(10, u'y');
    const XpString kept = selectionStatusText({XpString(wide.c_str())});
    EXPECT_EQ(kept, XpString((std::u16string(122, u'x') + u"...").c_str()));
    // One place earlier the pair ends exactly at unit 123 (121 + 2), so it stays and the result
    // fills all 126 units.
    const std::u16string fits = std::u16string(121, u'x') + u"\U0001F4F7" + std::u16string(10, u'y');
    EXPECT_EQ(selectionStatusText({XpString(fits.c_str())}),
              XpString((std::u16string(121, u'x') + u"\U0001F4F7...").c_str()));
}

} // namespace main_frame_menu_state_test
