/*
 * Provides two toolbar controls for a browser: a drop-down that picks a rating filter and a text
 * that shows how many items pass it. The drop-down turns rows into filter codes and back, so a
 * picked row changes the bound value and a change of that value from elsewhere moves the
 * selection. The counter only reads its two numbers and rebuilds its text from them. Both put off
 * their first display until they are realized.
 */
#include "pellora/browser/BrowserFilterComboBox.h"

#include "pellora/common/PlFramework.h"
#include "pellora/common/PlSystemColors.h"
#include "uikit/LfLink.h"
#include "uikit/LfTextManager.h"

namespace pellora {

namespace {

struct FilterItem {
    const char16_t* key;
    int32_t code;
};

// Row order is what the user sees, and itemForCode repeats it as arithmetic: moving or adding a
// row means changing both.
constexpr FilterItem kItems[] = {
    {u"Strings/Find/All", -1},     {u"Strings/Find/Rating1_5", 6}, {u"Strings/Find/Rating2_5", 7},
    {u"Strings/Find/Rating3_5", 8}, {u"Strings/Find/Rating4_5", 9}, {u"Strings/Find/Rating0", 0},
    {u"Strings/Find/Rating1", 1},  {u"Strings/Find/Rating2", 2},   {u"Strings/Find/Rating3", 3},
    {u"Strings/Find/Rating4", 4},  {u"Strings/Find/Rating5", 5},
};
constexpr int32_t kItemCount = static_cast<int32_t>(sizeof kItems / sizeof kItems[0]);

} // namespace

// --- BrowserFilterComboBox -------------------------------------------------------

BrowserFilterComboBox::BrowserFilterComboBox(LfValue<int32_t, 1, 0>& findMode)
{
    filter.bind(findMode, true);
    setBounds(XpRect(0, 0, 170, 16));
    setFitWidth(true);
}

// Inverse of codeForItem for the codes in the table: 3 gives row 8 and 7 gives row 2. Other codes,
// -1 among them, fall to row 0, the unfiltered one.
int32_t BrowserFilterComboBox::itemForCode(int32_t code)
{
    if (code >= 0 && code <= 5)
        return 5 + code;
    if (code >= 6 && code <= 9)
        return code - 5;
    return 0;
}

int32_t BrowserFilterComboBox::codeForItem(int32_t index)
{
    // Row 0 and an index outside the table both mean no filter.
    return index >= 1 && index < kItemCount ? kItems[index].code : -1;
}

void BrowserFilterComboBox::afterRealize()
{
    LfComboBox::afterRealize();
    if (!m_filled)
        fillItems();
}

void BrowserFilterComboBox::fillItems()
{
    // Set so that a second realize adds neither the rows nor the links again.
    m_filled = true;
    for (const FilterItem& item : kItems)
        addItem(getLocalizedString(item.key), -1);
    fitWidth();
    // Selects the row before the links exist, so showing the stored code does not write it back
    // through updateFilter.
    updateFromFilter(filter.get());
    setToolTip(getLocalizedString(u"ToolTip/Find"), false);
    selection().changeLinks().add(LfDelegate<BrowserFilterComboBox, int32_t, &BrowserFilterComboBox::updateFilter>(this));
    filter.changeLinks().add(LfDelegate<BrowserFilterComboBox, int32_t, &BrowserFilterComboBox::updateFromFilter>(this));
}

void BrowserFilterComboBox::updateFilter(const int32_t& index)
{
    filter.set(codeForItem(index));
}

void BrowserFilterComboBox::updateFromFilter(const int32_t& code)
{
    select(itemForCode(code));
}

// --- BrowserContentCountDisplay ----------------------------------------------------

BrowserContentCountDisplay::BrowserContentCountDisplay(const LfValue<int32_t, 0, 1>& shownCount,
                                                       const LfValue<int32_t, 0, 1>& totalCount)
    : PlText(XpString(), 12, LF_TEXT_VCENTER, &systemColors().windowText, XpRect(2, 2, 2, 2), false,
             &systemColors().buttonFace)
    , shown(shownCount)
    , total(totalCount)
{
    shown.changeLinks().add(LfDelegate<BrowserContentCountDisplay, int32_t, &BrowserContentCountDisplay::countChanged>(this));
    total.changeLinks().add(LfDelegate<BrowserContentCountDisplay, int32_t, &BrowserContentCountDisplay::countChanged>(this));
    // The size is fixed once from a sample with two four-digit numbers, so it does not change with
    // the counts.
    XpString widestText;
    widestText.Format(getLocalizedString(u"Strings/Find/Counter2").GetString(), 9999, 9999);
    const XpSize widest = measure(widestText);
    setFixedSize(XpSize(widest.x + 4, widest.y + 4));
}

XpString BrowserContentCountDisplay::counterText(int32_t shownCount, int32_t totalCount)
{
    // The noun follows the number it counts: "1 image", "1 of 1 image".
    const bool one = totalCount == 1;
    XpString text;
    // Equal counts need one number: 12 and 12 show 12 alone, 3 and 12 show both.
    if (shownCount == totalCount) {
        text.Format(getLocalizedString(one ? u"Strings/Find/Counter1One" : u"Strings/Find/Counter1").GetString(),
                    totalCount);
        text += XpString(u"     ");
    } else {
        text.Format(getLocalizedString(one ? u"Strings/Find/Counter2One" : u"Strings/Find/Counter2").GetString(),
                    shownCount, totalCount);
    }
    return text;
}

void BrowserContentCountDisplay::updateDisplay()
{
    if (!isRealized())
        return;
    setTextValue(counterText(shown.get(), total.get()));
}

void BrowserContentCountDisplay::afterRealize()
{
    PlText::afterRealize();
    // Catches up with counts that updateDisplay skipped before the control was realized.
    updateDisplay();
}

} // namespace pellora
