#pragma once
// UiPropertySheet: a modal dialog of pages (UiPropertyPage) on tabs, with
// OK, Cancel and Apply.
//
// Pages are added in order and belong to the sheet. doModal opens the start
// page; each page is set up when first shown. OK (command 1) applies every
// page that was set up, in page order; a page that refuses is brought to
// the front and the sheet stays open; otherwise the sheet ends with 1.
// Apply (uiIdApplyNow) does the same without ending, and is enabled while
// a page is modified. Cancel ends with 2 and applies nothing.
//
// Lives on the user-interface thread.

#include <cstdint>

#include "base/XpString.h"
#include "ui/UiDialog.h"

class QPushButton;
class QTabWidget;
class UiPropertyPage;

class UiPropertySheet : public UiDialog {
public:
    UiPropertySheet(const XpString& caption, QWidget* parent = nullptr, int32_t startPage = 0);
    ~UiPropertySheet() override;

    // Takes the page; its title names its tab.
    void addPage(UiPropertyPage* page);
    int32_t pageCount() const;
    UiPropertyPage* page(int32_t index) const;
    int32_t activeIndex() const;
    void setActivePage(int32_t index);

    // Applies the pages that were set up; false when one refused.
    bool applyPages();

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    friend class UiPropertyPage;
    void updateApplyButton();

    QTabWidget* m_tabs;
    QPushButton* m_apply;
    int32_t m_startPage;
};
