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

namespace {

// A window the user can work in besides the dialogs: no pop-up (a menu
// gives the keys back to its window), no tip.
bool worksIn(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return !window->isModal() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
           type != Qt::Desktop;
}

} // namespace

bool UiModalFocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    // Where the user works: the window the keys and clicks go to. A window
    // that only took the activation (a palette shown meanwhile) is not.
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) {
        if (QWidget* window = widget->window(); worksIn(window))
            m_userWindow = window;
        return QObject::eventFilter(watched, event);
    }
    if ((type != QEvent::Show && type != QEvent::Hide) || !widget->isWindow() || !widget->isModal())
        return QObject::eventFilter(watched, event);
    QWidget* active = QApplication::activeWindow();
    if (type == QEvent::Show) {
        // The first dialog of a run tells where the user was; a dialog
        // over a dialog does not.
        if (!m_running) {
            m_running = true;
            QWidget* user = m_userWindow && m_userWindow->isVisible() ? m_userWindow.data() : nullptr;
            if (user)
                m_before = user;
            else if (active && active != widget && !active->isModal())
                m_before = active;
            else
                m_before = nullptr;
        }
        return QObject::eventFilter(watched, event);
    }
    // Not while another window of the program has the keys that the user
    // went to meanwhile; a window that only took the activation (a palette
    // shown or raised) gives them back.
    const bool wentElsewhere = active && active != widget && active != m_window && active != m_before &&
                               active == m_userWindow;
    giveBackWhenDone(!wentElsewhere);
    return QObject::eventFilter(watched, event);
}

void UiModalFocusReturn::giveBackWhenDone(bool giveBack)
{
    m_giveBackPending = m_giveBackPending || giveBack;
    if (m_posted)
        return;
    m_posted = true;
    QTimer::singleShot(0, this, [this] {
        m_posted = false;
        if (QApplication::activeModalWidget())
            return;
        m_running = false;
        const bool wanted = m_giveBackPending;
        m_giveBackPending = false;
        if (!wanted) {
            m_before = nullptr;
            return;
        }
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
