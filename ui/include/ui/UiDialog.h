#pragma once
// UiDialog: a dialog whose layout the program builds with numbered controls,
// shown modally by doModal.
//
// Controls carry command ids (uiSetId, which also names them after the
// number) and are found by them (control). A click on a button with an id
// is a command of the dialog: its own handler runs (mapCommand), else OK
// (1) runs onOK and Cancel (2) runs onCancel, which end the dialog with 1
// and 2. The dialog decides what its keys and its close box do:
// - Esc is the command 2, whether or not a Cancel button exists;
// - Enter clicks the focused push button, else is the command of the
//   default button (setDefaultId, or a push button made default), else the
//   command 1; a default button that is disabled takes nothing;
// - the close box runs onClose, by default the command 2. While the Close
//   button is greyed (setCloseEnabled(false)) the close box does nothing.
// A dialog that must ignore Esc while a job runs maps the command 2 to a
// handler that waits for the job's end.
//
// doModal: the controls' clicks are connected, onInitDialog runs (the
// dialog may end itself there: it is then never shown), the dialog is shown
// and its modal loop runs; onFirstIdle runs once, when the loop first finds
// nothing to do; when the dialog has ended, onDestroy runs and doModal
// answers the code given to endDialog (1 OK, 2 Cancel, or any other, such
// as a message dialog's 4, 8 and 16). A dialog may be shown again. A
// dialog made without a parent takes the window the user works in as its
// parent while it runs (uiDialogOwner), so it opens centred over it.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QDialog>

#include "ui/UiCmdTarget.h"

class UiDialog : public QDialog, public UiCmdTarget {
public:
    explicit UiDialog(QWidget* parent = nullptr);
    ~UiDialog() override;

    int32_t doModal();
    // Shows the dialog without a modal loop: the windows behind it keep
    // taking clicks and keys (and keep the focus, the dialog being shown
    // without taking it). As doModal, onInitDialog runs first and may end
    // the dialog before it is shown; once it ends it hides, onDestroy runs,
    // and a dialog with Qt::WA_DeleteOnClose is deleted.
    void showModeless();
    // Ends the modal loop with the code (also from onInitDialog).
    void endDialog(int32_t result);
    // Between doModal's start and the end of its loop.
    bool isRunning() const { return m_running; }

    // The control with the id; null when none.
    QWidget* control(uint32_t id) const;
    template <class T>
    T* control(uint32_t id) const
    {
        return qobject_cast<T*>(control(id));
    }

    // Greys (false) or enables the Close button of the title bar.
    void setCloseEnabled(bool enabled);
    bool isCloseEnabled() const { return m_closeEnabled; }

    // The button whose command Enter gives (0: the command 1); a push button
    // with the id is drawn as the default one.
    void setDefaultId(uint32_t id);
    uint32_t defaultId() const { return m_defaultId; }

    // Runs a command as a click does; true when something ran.
    bool executeCommand(uint32_t id);
    // The program is asked to end (a signal of the session): as its user's
    // Esc by default. A dialog whose Esc waits for the end of a job stops
    // the job instead, as its Cancel button does.
    virtual void cancelForEnd() { reject(); }

protected:
    virtual void onInitDialog() {}
    virtual void onFirstIdle() {}
    virtual void onOK() { endDialog(1); }
    virtual void onCancel() { endDialog(2); }
    virtual void onClose() { executeCommand(2); }
    virtual void onDestroy() {}

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Qt's own ways of ending (a button box, QDialog's shortcuts) are the
    // commands 1 and 2.
    void accept() override;
    void reject() override;

private:
    void applyCloseHint();
    uint32_t enterCommand() const;

    bool m_running = false;
    bool m_ended = false;
    bool m_closeEnabled = true;
    uint32_t m_defaultId = 0;
    int32_t m_result = 2;
    uint64_t m_session = 0;
};
