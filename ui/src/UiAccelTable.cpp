#include "ui/UiAccelTable.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "ui/UiApp.h"
#include "ui/UiCommandRouter.h"

namespace {

int combination(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag tells where a key sits, not which key it is.
    const Qt::KeyboardModifiers kept = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                                    Qt::MetaModifier);
    return key | static_cast<int>(kept.toInt());
}

int firstKey(const QKeySequence& keys)
{
    return keys.isEmpty() ? 0 : keys[0].toCombined();
}

} // namespace

UiAccelTable::UiAccelTable(QWidget* window, UiCommandRouter* router) : m_window(window), m_router(router)
{
    if (qApp)
        qApp->installEventFilter(this);
}

UiAccelTable::~UiAccelTable()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void UiAccelTable::add(const QKeySequence& keys, uint32_t id)
{
    if (const int key = firstKey(keys))
        m_entries[key] = id;
}

void UiAccelTable::remove(const QKeySequence& keys)
{
    m_entries.erase(firstKey(keys));
}

uint32_t UiAccelTable::commandFor(const QKeySequence& keys) const
{
    const auto found = m_entries.find(firstKey(keys));
    return found == m_entries.end() ? 0 : found->second;
}

bool UiAccelTable::isTextBox(const QWidget* focus)
{
    for (const QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
            qobject_cast<const QComboBox*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
            qobject_cast<const QPlainTextEdit*>(widget))
            return true;
        if (widget->isWindow())
            break;
    }
    return false;
}

bool UiAccelTable::belongsToWindow(const QWidget* widget) const
{
    if (!m_window || !widget)
        return false;
    for (const QWidget* top = widget->window(); top; top = top->parentWidget() ? top->parentWidget()->window() : nullptr) {
        if (top == m_window)
            return true;
        // A dialog owned by the window handles its own keys.
        if (top->windowType() == Qt::Dialog || top->isModal())
            return false;
    }
    return false;
}

UiCommandRouter* UiAccelTable::router() const
{
    if (m_router)
        return m_router;
    UiApp* app = UiApp::instance();
    return app ? &app->commandRouter() : nullptr;
}

bool UiAccelTable::boxKeepsKey(QWidget* focus, int key, Qt::KeyboardModifiers modifiers)
{
    if (!isTextBox(focus))
        return false;
    // Tab and Shift+Tab leave the box for the next control (with Ctrl they
    // go to the next window).
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(modifiers & Qt::ControlModifier))
        return true;
    // The box is asked as Qt asks it before a shortcut of its own: it
    // accepts the keys it types, moves, selects, copies, pastes and undoes
    // with, and leaves the others (Ctrl+S, Ctrl+O, F1) to the window.
    QKeyEvent ask(QEvent::ShortcutOverride, key, modifiers);
    ask.ignore();
    QCoreApplication::sendEvent(focus, &ask);
    return ask.isAccepted();
}

bool UiAccelTable::handleKey(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers)
{
    if (!belongsToWindow(receiver))
        return false;
    const auto found = m_entries.find(combination(key, modifiers));
    QWidget* focus = QApplication::focusWidget();
    if (found == m_entries.end() || boxKeepsKey(focus, key, modifiers))
        return false;
    // In a palette Tab and Shift+Tab go from control to control.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(modifiers & Qt::ControlModifier) && focus &&
        focus->window() != m_window.data())
        return false;
    UiCommandRouter* commands = router();
    return commands && commands->execute(found->second);
}

bool UiAccelTable::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (handleKey(static_cast<QWidget*>(watched), key->key(), key->modifiers())) {
        key->accept();
        return true;
    }
    return false;
}
