#include "ui/UiModalFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

UiModalFocusReturn::UiModalFocusReturn(QWidget* mainWindow, GiveBack giveBack)
    : m_window(mainWindow), m_giveBack(std::move(giveBack))
{
    if (qApp)
        qApp->installEventFilter(this);
}

UiModalFocusReturn::~UiModalFocusReturn()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool UiModalFocusReturn::focusWhereItWas(QWidget* window, QWidget* fallback)
{
    if (!window || !window->isVisible())
        return false;
    QWidget* last = window->focusWidget();
    if (last && last != window && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::OtherFocusReason);
    else if (fallback && fallback->isVisible() && fallback->window() == window)
        fallback->setFocus(Qt::OtherFocusReason);
    if (!window->isActiveWindow())
        window->activateWindow();
    return true;
}

bool UiModalFocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || !widget->isModal())
        return QObject::eventFilter(watched, event);
    QWidget* active = QApplication::activeWindow();
    if (type == QEvent::Show) {
        // The first dialog of a run tells where the user was; a dialog
        // over a dialog does not.
        if (active && active != widget && !active->isModal())
            m_before = active;
        return QObject::eventFilter(watched, event);
    }
    // Not while another window of the program has the keys (a window the
    // user went to meanwhile).
    if (!active || active == widget || active == m_window || active == m_before)
        giveBackWhenDone();
    return QObject::eventFilter(watched, event);
}

void UiModalFocusReturn::giveBackWhenDone()
{
    if (m_posted)
        return;
    m_posted = true;
    QTimer::singleShot(0, this, [this] {
        m_posted = false;
        if (QApplication::activeModalWidget())
            return;
        QWidget* target = m_before && m_before->isVisible() ? m_before.data() : m_window.data();
        m_before = nullptr;
        if (!target)
            return;
        if (m_giveBack)
            m_giveBack(target);
        else
            focusWhereItWas(target);
    });
}
