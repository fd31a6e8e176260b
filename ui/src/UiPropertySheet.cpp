/*
 * Shows property pages as tabs above OK, Cancel and Apply buttons. Apply and OK both go through
 * applyPages, and OK ends the dialog only if that succeeds. Pages report their changes through
 * updateApplyButton, which enables Apply while at least one page is modified.
 */
#include "ui/UiPropertySheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiPropertyPage.h"
#include "ui/UiString.h"

UiPropertySheet::UiPropertySheet(const XpString& caption, QWidget* parent, int32_t startPage)
    : UiDialog(parent), m_tabs(new QTabWidget(this)), m_startPage(startPage)
{
    setWindowTitle(uiToQString(caption));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto& [id, text] : {std::pair{uiIdOk, QObject::tr("OK")}, std::pair{uiIdCancel, QObject::tr("Cancel")},
                                   std::pair{uiIdApplyNow, QObject::tr("Apply")}}) {
        auto* button = new QPushButton(text, this);
        uiSetId(button, id);
        buttons->addWidget(button);
    }
    // Looked up by id, so it must come after the loop that gives the buttons their ids.
    m_apply = control<QPushButton>(uiIdApplyNow);
    mapCommand(uiIdApplyNow, [this] { applyPages(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    setDefaultId(uiIdOk);
}

UiPropertySheet::~UiPropertySheet() = default;

void UiPropertySheet::addPage(UiPropertyPage* page)
{
    if (!page)
        return;
    // The back link through which the page's setModified reaches this sheet.
    page->m_sheet = this;
    m_tabs->addTab(page, uiToQString(page->title()));
}

int32_t UiPropertySheet::pageCount() const
{
    return static_cast<int32_t>(m_tabs->count());
}

UiPropertyPage* UiPropertySheet::page(int32_t index) const
{
    // Null for an index out of range, and for a tab that is no UiPropertyPage.
    return dynamic_cast<UiPropertyPage*>(m_tabs->widget(index));
}

int32_t UiPropertySheet::activeIndex() const
{
    return static_cast<int32_t>(m_tabs->currentIndex());
}

void UiPropertySheet::setActivePage(int32_t index)
{
    if (index >= 0 && index < pageCount())
        m_tabs->setCurrentIndex(index);
}

bool UiPropertySheet::applyPages()
{
    for (int32_t i = 0; i < pageCount(); ++i) {
        UiPropertyPage* each = page(i);
        // A page not shown since the dialog started was never set up and holds no input, so it is
        // passed over. The first page to refuse is brought to the front and stops the loop; the
        // pages before it stay applied.
        if (each && each->isInitialized() && !each->onApply()) {
            setActivePage(i);
            return false;
        }
    }
    updateApplyButton();
    return true;
}

void UiPropertySheet::onInitDialog()
{
    // Each run sets up the pages anew, as they are shown.
    for (int32_t i = 0; i < pageCount(); ++i) {
        if (UiPropertyPage* each = page(i)) {
            // Makes the page's next showEvent run its set-up again.
            each->m_initialized = false;
            each->m_modified = false;
        }
    }
    setActivePage(m_startPage);
    updateApplyButton();
}

void UiPropertySheet::onOK()
{
    if (applyPages())
        endDialog(uiIdOk);
}

void UiPropertySheet::updateApplyButton()
{
    bool modified = false;
    for (int32_t i = 0; i < pageCount(); ++i)
        modified = modified || (page(i) && page(i)->isModified());
    m_apply->setEnabled(modified);
}
