#include "tessaro/controls/AutoCompleteEdit.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QKeyEvent>
#include <QMetaObject>

#include "ui/UiCmdTarget.h"

AutoCompleteEdit::AutoCompleteEdit(QWidget* parent) : QLineEdit(parent) {}

void AutoCompleteEdit::setEnterCommand(QWidget* target, uint32_t command)
{
    m_target = target;
    m_command = command;
}

void AutoCompleteEdit::watchCompleter(QCompleter* completer)
{
    if (m_completer)
        m_completer->popup()->removeEventFilter(this);
    m_completer = completer;
    // A filter installed after the completer's own runs before it.
    if (m_completer)
        m_completer->popup()->installEventFilter(this);
}

bool AutoCompleteEdit::takeSuggestion(const QKeyEvent& key)
{
    const bool tab = key.key() == Qt::Key_Tab && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                                                        Qt::ShiftModifier));
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    QAbstractItemView* list = m_completer ? m_completer->popup() : nullptr;
    if ((!tab && !enter) || !list || !list->isVisible())
        return false;
    QModelIndex chosen = list->currentIndex();
    if (!chosen.isValid() && tab)
        chosen = m_completer->completionModel()->index(0, 0);
    list->hide();
    if (chosen.isValid()) {
        // The list shows the completer's own model of the matches; the text
        // of a suggestion is the path of its entry in the model behind it.
        const auto* matches = qobject_cast<const QAbstractProxyModel*>(chosen.model());
        const QModelIndex entry = matches ? matches->mapToSource(chosen) : chosen;
        setText(m_completer->pathFromIndex(entry));
    }
    if (enter)
        postEnterCommand();
    return true;
}

bool AutoCompleteEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (m_completer && watched == m_completer->popup() && event->type() == QEvent::KeyPress &&
        takeSuggestion(static_cast<const QKeyEvent&>(*event)))
        return true;
    return QLineEdit::eventFilter(watched, event);
}

void AutoCompleteEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    postEnterCommand();
}

void AutoCompleteEdit::postEnterCommand()
{
    if (!m_target)
        return;
    // Posted: the target reads the box after the key has been handled; a
    // target gone meanwhile gets nothing.
    QMetaObject::invokeMethod(
        m_target.data(),
        [target = m_target, command = m_command] {
            if (auto* commands = dynamic_cast<UiCmdTarget*>(target.data()))
                commands->runCommand(command);
        },
        Qt::QueuedConnection);
}
