#pragma once
// The window a dialog belongs to.
//
// A dialog stands over the window it was opened from: the window system
// centres it there, keeps it above that window and gives the keyboard back
// to it when the dialog closes. A dialog opened without a parent of its own
// (a chooser asked for by code that knows no window) belongs to the window
// the user is working in: the running modal dialog, else the active window
// (the window a palette stands beside, when a palette is active), else the
// application's main frame, else the largest ordinary window shown. Without
// any window shown it has none, and the toolkit centres it on the screen.
//
// uiDialogOwner answers that window (the parent itself, when one is given).
// UiDialogParentWhileShown gives a parentless dialog that owner as its
// parent for as long as it lives (a dialog run and ended in one scope) and
// takes it back, so the owner never deletes a dialog its maker owns.
//
// User-interface thread.

#include <QPointer>

class QWidget;

QWidget* uiDialogOwner(QWidget* parent = nullptr);

class UiDialogParentWhileShown {
public:
    // Gives the dialog its owner as parent when it has none; nothing else.
    explicit UiDialogParentWhileShown(QWidget& dialog);
    ~UiDialogParentWhileShown();
    UiDialogParentWhileShown(const UiDialogParentWhileShown&) = delete;
    UiDialogParentWhileShown& operator=(const UiDialogParentWhileShown&) = delete;

private:
    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_owner;
};
