#include "tessaro/AutoCompleteEdit.h"

#include <QKeyEvent>
#include <QMetaObject>

#include "ui/UiCmdTarget.h"

AutoCompleteEdit::AutoCompleteEdit(QWidget* parent) : QLineEdit(parent) {}

void AutoCompleteEdit::setEnterCommand(QWidget* target, uint32_t command)
{
    m_target = target;
    m_command = command;
}

void AutoCompleteEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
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
