#pragma once
// The rating filter of the thumbnail browser as a drop-down list, and the
// counter of the tiles shown out of the images there are.
//
// BrowserFilterComboBox shares one stored filter code with the browser's
// value (findMode): -1 all items; 0 items without rating; 1 to 5 items with
// exactly one to five stars; 6 to 9 items with at least one to four stars.
// Its items, in order: All, at least 1 to 4 stars (codes 6 to 9), no
// rating (0), exactly 1 to 5 stars (1 to 5). Picking an item sets the code;
// a code set elsewhere (settings, menus) shows its item, and a code no item
// stands for shows "All" without touching the stored code. Its width is
// the widest item's text plus 30.
//
// BrowserContentCountDisplay shares the browser's shown and total counts and
// shows "n of m" (or "m" with five blanks when all are shown), in a box
// sized once for 9999 of 9999, so it never changes width with the numbers.
//
// User-interface thread only.

#include <cstdint>

#include "pellora/common/PlPanels.h"
#include "uikit/LfAttachedControl.h"
#include "uikit/LfValue.h"

namespace pellora {

class BrowserFilterComboBox : public LfComboBox {
public:
    explicit BrowserFilterComboBox(LfValue<int32_t, 1, 0>& findMode);

    // The item that stands for a code (0 for codes no item stands for), and
    // the code of an item (-1 for indexes outside 1 to 10).
    static int32_t itemForCode(int32_t code);
    static int32_t codeForItem(int32_t index);

    // Fills the items once the native box exists.
    void afterRealize() override;
    virtual void fillItems();

    void updateFilter(const int32_t& index);
    void updateFromFilter(const int32_t& code);

    LfValue<int32_t, 1, 0> filter;

private:
    bool m_filled = false;
};

class BrowserContentCountDisplay : public PlText {
public:
    BrowserContentCountDisplay(const LfValue<int32_t, 0, 1>& shownCount, const LfValue<int32_t, 0, 1>& totalCount);

    // The counter's text for the numbers.
    static XpString counterText(int32_t shown, int32_t total);

    // Shows the counts (only while the control is realized).
    void updateDisplay();
    void afterRealize() override;

    LfValue<int32_t, 0, 1> shown;
    LfValue<int32_t, 0, 1> total;

private:
    void countChanged(const int32_t&) { updateDisplay(); }
};

} // namespace pellora
