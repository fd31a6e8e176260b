/*
 * Edit box that remembers the text last given to setText, so that Enter reports a value only when
 * the user has changed it and Escape brings that text back.
 */
#include "tessaro/DevelopmentEditBox.h"

#include <QKeyEvent>

#include "tessaro/ControlNotices.h"
#include "ui/UiString.h"

DevelopmentEditBox::DevelopmentEditBox(QWidget* parent) : AlphaEdit(parent) {}

void DevelopmentEditBox::setText(const XpString& text)
{
    m_lastSetText = text;
    AlphaEdit::setText(text);
}

void DevelopmentEditBox::commit()
{
    // The remembered text moves only in setText, so a receiver that sets no text back is told
    // again at the next Enter.
    if (uiFromQString(text()) == m_lastSetText)
        return;
    if (ControlNoticeReceiver* receiver = controlNoticeReceiverOf(*this))
        receiver->onValueBoxCommit(*this);
}

void DevelopmentEditBox::restore() { setText(XpString(m_lastSetText)); }

void DevelopmentEditBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_multiLine)
            commit();
        event->accept();
        return;
    case Qt::Key_Escape:
        restore();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}
