#include "ui/UiDialogOwner.h"

#include <QApplication>
#include <QWidget>

#include "ui/UiWindowMessage.h"

namespace {

// A window a dialog can stand over: shown, and neither a palette, a pop-up
// nor a tool tip.
bool isOrdinaryWindow(const QWidget* window)
{
    if (!window || !window->isVisible() || window->isMinimized())
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
        return true;
    default:
        return false;
    }
}

} // namespace

QWidget* uiDialogOwner(QWidget* parent)
{
    if (parent)
        return parent;
    if (QWidget* modal = QApplication::activeModalWidget(); isOrdinaryWindow(modal))
        return modal;
    // A palette that has the keyboard stands beside the window it serves.
    for (QWidget* active = QApplication::activeWindow(); active;
         active = active->parentWidget() ? active->parentWidget()->window() : nullptr)
        if (isOrdinaryWindow(active))
            return active;
    if (QWidget* main = uiMainWindow(); isOrdinaryWindow(main))
        return main;
    QWidget* largest = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!isOrdinaryWindow(window) || window->windowType() != Qt::Window)
            continue;
        const auto area = [](const QWidget* w) { return qint64(w->width()) * w->height(); };
        if (!largest || area(window) > area(largest))
            largest = window;
    }
    return largest;
}

UiDialogParentWhileShown::UiDialogParentWhileShown(QWidget& dialog) : m_dialog(&dialog)
{
    if (dialog.parentWidget() || dialog.isVisible())
        return;
    QWidget* owner = uiDialogOwner();
    if (!owner || owner == &dialog)
        return;
    m_owner = owner;
    // The flags stay the dialog's own: a parent given with them keeps it a
    // window of its own over the owner.
    dialog.setParent(owner, dialog.windowFlags());
}

UiDialogParentWhileShown::~UiDialogParentWhileShown()
{
    if (!m_dialog || !m_owner || m_dialog->parentWidget() != m_owner)
        return;
    m_dialog->setParent(nullptr, m_dialog->windowFlags());
}
