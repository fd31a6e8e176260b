#pragma once
// The converter's progress dialogs: DlgProgress, shared with the browser
// program, and the dialog shown while a VZK RAW file is converted.

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "ui/DlgProgress.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiDialog.h"

class BfViewProgress;
class QProgressBar;

// DlgVZKConvertProgress: the modal dialog shown while a VZK RAW file is
// converted before it opens. The conversion reports its progress (20039)
// and its end (20040) through the bus; the dialog has no cancel button and
// closes itself at the end, 1 when it ended well, else 2.
class DlgVZKConvertProgress : public UiDialog, public UIAdapterForWin<DlgVZKConvertProgress> {
public:
    static constexpr uint32_t kIdProgressBar = 1600;

    explicit DlgVZKConvertProgress(QWidget* parent = nullptr);
    ~DlgVZKConvertProgress() override;

    int32_t DoModal() { return doModal(); }

    BfViewProgress& progressView() const { return *m_view; }

protected:
    bool notify(XpSharedPtr<BfNotification> notification) override;
    int32_t redraw() override;

    void onInitDialog() override;
    void onOK() override {}
    void onCancel() override {}
    void keyPressEvent(QKeyEvent* event) override;

private:
    void handleEnd();

    BfViewProgress* m_view;
    bool m_endReported = false;
    bool m_endHandled = false;
    QProgressBar* m_bar;
};
