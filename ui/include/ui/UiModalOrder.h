#pragma once
// UiModalOrder: the modal dialogs that run stay above the windows they
// block, whatever raises or activates one of those windows meanwhile (a file
// handed over by a second start, a file opened at another program's
// request, a palette brought up again after a resize).
//
// Installed once on the application (UiApp does). While a modal dialog
// runs, a blocked window that is raised sends the modal dialogs up again
// above it, each above the one it belongs to, with the windows that belong
// to them; a blocked window that becomes active gives the activation back to
// the topmost modal dialog. When a modal dialog goes while others still run
// (a message over a dialog), the topmost left takes the activation unless a
// window of its own has it: without a window manager nothing else gives it.
// Windows that belong to a running modal dialog (its own non-modal windows,
// its pop-ups) are never blocked.
//
// Used on the user-interface thread.

#include <cstdint>
#include <vector>

#include <QObject>

class QWidget;

class UiModalOrder : public QObject {
public:
    explicit UiModalOrder(QObject* parent = nullptr);
    ~UiModalOrder() override;

    // The visible modal dialogs, each after the one it belongs to; the
    // application's active modal dialog last.
    static std::vector<QWidget*> runningModals();
    // Whether the window is one a running modal dialog blocks.
    static bool isBlocked(const QWidget* window);
    // Raises the running modal dialogs (and the windows that belong to
    // them) above every other window, and activates the topmost unless a
    // window of its own is active.
    static void restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreLater();

    bool m_activationPosted = false;
};
