#pragma once
// UiModalFocusReturn: gives the keyboard back to the window the user was in
// when a modal dialog (a file chooser, a message, a prompt, a settings
// dialog) closes and no other is left. Without a window manager, and with
// one that does not activate the window a dialog leaves, nothing else does:
// the keys would go nowhere until a window is clicked.
//
// Installed on the application for one main window. The window the user
// worked in when the first modal dialog showed (the one the keys or a click
// went to last: the main window, or one of the program's other windows) is
// remembered, not a window that merely had the activation then (a palette
// that showed or was raised meanwhile); without any input yet, the active
// window. When the last modal dialog hides, giveBack runs once the events
// of the hide are through, with the remembered window (the main window when
// that one went or is hidden), unless the activation is with another
// window the user went to meanwhile. Without giveBack the window's own focus
// widget takes the keys again (see focusWhereItWas).
//
// Used on the user-interface thread.

#include <functional>

#include <QObject>
#include <QPointer>

class QWidget;

class UiModalFocusReturn : public QObject {
public:
    using GiveBack = std::function<void(QWidget* window)>;

    UiModalFocusReturn(QWidget* mainWindow, GiveBack giveBack = {});
    ~UiModalFocusReturn() override;

    // The control of the window that had the keys last (a dialog leaves it
    // as the window's own focus widget), else `fallback` when it is given
    // and shown, and the window activated. False when the window is not
    // shown.
    static bool focusWhereItWas(QWidget* window, QWidget* fallback = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Once the events of the hide are through and no dialog is left: the
    // keys back when a hide asked for it.
    void giveBackWhenDone(bool giveBack);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_before;
    // The window the user's keys or clicks went to last (no dialog), and
    // whether a run of dialogs is up.
    QPointer<QWidget> m_userWindow;
    bool m_running = false;
    GiveBack m_giveBack;
    bool m_posted = false;
    bool m_giveBackPending = false;
};
