#pragma once
// DlgProgressSimple: a plain modeless window with one progress bar (0 to
// 100) that its owner moves itself, for work the owner runs step by step on
// the user-interface thread. Enter and Esc do not close it; the owner closes
// and deletes it when the work is done.

#include <cstdint>

#include "ui/UiDialog.h"

class QProgressBar;

namespace pellora {

class DlgProgressSimple : public UiDialog {
public:
    static constexpr uint32_t kIdProgressBar = 1600;

    explicit DlgProgressSimple(QWidget* parent = nullptr);
    ~DlgProgressSimple() override;

    // Shows the window without a modal loop, centred on the owner (on the
    // screen without one), with the bar at 0; true when it is shown.
    bool showModeless(QWidget* owner);
    // Moves the bar (clamped to 0 ... 100) and repaints it at once.
    void setPosition(int32_t position);
    int32_t position() const;
    QProgressBar* bar() const { return m_bar; }

protected:
    void onOK() override {}
    void onCancel() override {}

private:
    QProgressBar* m_bar = nullptr;
};

} // namespace pellora
