/*
 * Shows a printer's papers in a list and writes the chosen one into the printer's device mode. The
 * constructor adds the rows in the order of m_papers, so a row's index is also the index that onOK
 * uses to find the paper's id. The dialog ends with 1 once a paper is stored.
 */
#include "ui/DlgPageSetup.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

DlgPageSetup::DlgPageSetup(QWidget* parent, XpPrinter& printer) : UiDialog(parent), m_printer(printer)
{
    setWindowTitle(uiText(u"Strings/PrintPreview/PageSetupTitle"));
    m_printer.GetPaperList(m_papers);
    m_paperBox = new QComboBox(this);
    uiSetId(m_paperBox, kIdPaper);
    const uint16_t current = m_printer.GetPaper();
    for (const XpPaperEntry& paper : m_papers) {
        m_paperBox->addItem(uiToQString(paper.name));
        if (paper.id == current)
            m_paperBox->setCurrentIndex(m_paperBox->count() - 1);
    }
    m_paperBox->setMaxVisibleItems(16);

    auto* form = new QFormLayout;
    form->addRow(uiText(u"Strings/PrintPreview/Paper"), m_paperBox);
    auto* ok = new QPushButton(uiText(u"Strings/Button/OK"), this);
    uiSetId(ok, uiIdOk);
    auto* cancel = new QPushButton(uiText(u"Strings/Button/Cancel"), this);
    uiSetId(cancel, uiIdCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setDefaultId(uiIdOk);
    uiGiveAccessKeys(*this);
}

DlgPageSetup::~DlgPageSetup() = default;

void DlgPageSetup::onOK()
{
    const int chosen = m_paperBox->currentIndex();
    XpPrintDeviceMode* mode = m_printer.GetDevMode();
    // With no papers listed, currentIndex is -1. Ending with 2 tells DlgPrintPreview::onProperties
    // that nothing changed, so it does not read the printer again.
    if (!mode || chosen < 0 || size_t(chosen) >= m_papers.size()) {
        endDialog(2);
        return;
    }
    mode->paperSize = m_papers[size_t(chosen)].id;
    endDialog(1);
}
