#pragma once
// DlgPageSetup: the paper of a printer that has no settings dialog of its
// own (the PDF printer): the printer's papers in a list, the current one
// chosen. OK puts the chosen paper into the printer's device mode; the
// print dialog reads the page again.
//
// User-interface thread.

#include <cstdint>
#include <vector>

#include "imaging/XpPrinter.h"
#include "ui/UiDialog.h"

class QComboBox;

class DlgPageSetup : public UiDialog {
public:
    static constexpr uint32_t kIdPaper = 1320;

    DlgPageSetup(QWidget* parent, XpPrinter& printer);
    ~DlgPageSetup() override;

    // 1 when a paper was chosen (the device mode has it), 2 when cancelled.
    int32_t DoModal() { return doModal(); }

protected:
    void onOK() override;

private:
    XpPrinter& m_printer;
    std::vector<XpPaperEntry> m_papers;
    QComboBox* m_paperBox = nullptr;
};
