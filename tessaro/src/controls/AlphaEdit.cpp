#include "tessaro/controls/AlphaEdit.h"

#include <QKeyEvent>

#include "ui/UiString.h"

AlphaEdit::AlphaEdit(QWidget* parent) : QLineEdit(parent) {}

void AlphaEdit::setText(const XpString& text)
{
    QLineEdit::setText(uiToQString(text));
    // A selection in a box without the focus would stand out in blue among
    // the values beside it: it waits for the focus.
    m_selectOnFocus = !hasFocus();
    if (!m_selectOnFocus)
        selectAll();
    else
        setCursorPosition(0);
}

void AlphaEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (m_selectOnFocus)
        selectAll();
    m_selectOnFocus = false;
}

void AlphaEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Leaving and coming back commits the value as a move elsewhere does.
        if (QWidget* parent = parentWidget()) {
            parent->setFocus(Qt::OtherFocusReason);
            setFocus(Qt::OtherFocusReason);
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
