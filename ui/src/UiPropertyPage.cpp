/*
 * A page of a property sheet that connects its controls and runs onInitDialog when first shown,
 * and has its sheet update the Apply button whenever its modified state is set.
 */
#include "ui/UiPropertyPage.h"

#include <QShowEvent>

#include "ui/UiCmdUI.h"
#include "ui/UiPropertySheet.h"

UiPropertyPage::UiPropertyPage(const XpString& title) : m_title(title) {}

UiPropertyPage::~UiPropertyPage() = default;

void UiPropertyPage::setModified(bool modified)
{
    m_modified = modified;
    // A page not yet added to a sheet has none to tell.
    if (m_sheet)
        m_sheet->updateApplyButton();
}

QWidget* UiPropertyPage::control(uint32_t id) const
{
    return uiFindControl(this, id);
}

bool UiPropertyPage::onApply()
{
    setModified(false);
    return true;
}

void UiPropertyPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_initialized)
        return;
    m_initialized = true;
    uiConnectControlCommands(this, [this](uint32_t id) { runCommand(id); });
    onInitDialog();
}
