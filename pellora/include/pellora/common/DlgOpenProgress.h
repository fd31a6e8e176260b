#pragma once
// DlgOpenProgress: the modal window shown while a file opens on a thread of
// its own before it is printed: the file's name, a bar that moves while
// the open runs, and Cancel.
//
// The window's loop serves every event of the program, so the main window
// stays drawn and the questions the open raises (the first-open note of a
// JPEG file, the colour-space question, a read error) come up over it and
// are answered by the user. Cancel asks the open to give up; the window
// stays, saying so, until the open has returned, so that nothing of it is
// left running and the caller never waits on the thread.
//
// User-interface thread.

#include <cstdint>
#include <functional>

#include "base/XpString.h"
#include "ui/UiDialog.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace pellora {

class DlgOpenProgress : public UiDialog {
public:
    // The controls of pellora's progress template.
    static constexpr uint32_t kIdProgressBar = 1114;
    static constexpr uint32_t kIdName = 1038;
    static constexpr uint32_t kIdCancel = 1037;

    // done answers whether the open has returned; cancel asks it to give
    // up. Both are called on the user-interface thread.
    DlgOpenProgress(QWidget* parent, const XpString& path, std::function<bool()> done, std::function<void()> cancel);
    ~DlgOpenProgress() override;

    // 1 when the open returned by itself, 2 when it was cancelled (and has
    // returned since). No window is shown for an open that has returned
    // already.
    int32_t DoModal();
    bool isCancelling() const { return m_cancelling; }

protected:
    void onInitDialog() override;
    void onOK() override {}
    void onCancel() override;

private:
    void check();

    std::function<bool()> m_done;
    std::function<void()> m_cancel;
    QLabel* m_name = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_poll = nullptr;
    bool m_cancelling = false;
};

} // namespace pellora
