#include "ui/UiModalOrder.h"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Set while the modal dialogs are raised again: their own raises change
// nothing.
bool g_restoring = false;

// Windows that never take part: pop-ups close by themselves, tips float.
bool takesPart(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

// Whether the window belongs to the dialog: the dialog is its window or
// the window of one of its parents.
bool belongsTo(const QWidget* window, const QWidget* dialog)
{
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w->window() == dialog)
            return true;
    return false;
}

// How many running modal dialogs the dialog belongs to besides itself.
int32_t modalDepth(const QWidget* dialog)
{
    int32_t depth = 0;
    const QWidget* parent = dialog->parentWidget();
    for (const QWidget* w = parent ? parent->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->isModal() && w->isVisible())
            ++depth;
    return depth;
}

} // namespace

UiModalOrder::UiModalOrder(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

UiModalOrder::~UiModalOrder()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

std::vector<QWidget*> UiModalOrder::runningModals()
{
    std::vector<QWidget*> modals;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal() && takesPart(window))
            modals.push_back(window);
    const QWidget* active = QApplication::activeModalWidget();
    std::stable_sort(modals.begin(), modals.end(), [active](const QWidget* a, const QWidget* b) {
        const int32_t da = modalDepth(a);
        const int32_t db = modalDepth(b);
        if (da != db)
            return da < db;
        return a != active && b == active;
    });
    return modals;
}

bool UiModalOrder::isBlocked(const QWidget* window)
{
    if (!window || !window->isWindow() || !takesPart(window) || !QApplication::activeModalWidget())
        return false;
    for (const QWidget* modal : runningModals())
        if (belongsTo(window, modal))
            return false;
    return true;
}

void UiModalOrder::restore()
{
    const std::vector<QWidget*> modals = runningModals();
    if (modals.empty() || g_restoring)
        return;
    g_restoring = true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* modal : modals) {
        modal->raise();
        // Its own windows (a progress window that is not modal) above it.
        for (QWidget* window : windows)
            if (window != modal && window->isVisible() && !window->isModal() && takesPart(window) &&
                belongsTo(window, modal))
                window->raise();
    }
    g_restoring = false;
    QWidget* active = QApplication::activeWindow();
    if (!active || isBlocked(active))
        modals.back()->activateWindow();
}

bool UiModalOrder::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ZOrderChange && type != QEvent::WindowActivate && type != QEvent::Show &&
        type != QEvent::Hide)
        return false;
    if (g_restoring || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A modal dialog that goes while others run (a message over a dialog)
    // leaves the activation to whatever the window system picks, if any:
    // the dialog left on top takes it unless a window of its own has it.
    if (type == QEvent::Hide && widget->isWindow() && widget->isModal() && takesPart(widget)) {
        restoreLater();
        return false;
    }
    if (!widget->isWindow() || !isBlocked(widget))
        return false;
    if (type == QEvent::ZOrderChange)
        restore();
    else
        restoreLater();
    return false;
}

void UiModalOrder::restoreLater()
{
    // Activation is settled by the window system after the event: the
    // modal dialog takes it back once the event is through.
    if (m_activationPosted)
        return;
    m_activationPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_activationPosted = false;
        restore();
    });
}
