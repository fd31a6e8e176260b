#include "tessaro/controls/DevelopmentEditBox.h"

#include <QKeyEvent>

#include "tessaro/controls/ControlNotices.h"
#include "ui/UiString.h"

DevelopmentEditBox::DevelopmentEditBox(QWidget* parent) : AlphaEdit(parent) {}

void DevelopmentEditBox::setText(const XpString& text)
{
    m_lastSetText = text;
    // What the user is typing stays until it is entered (or Escape brings
    // the value back): a palette refreshed meanwhile does not wipe it.
    if (hasFocus() && isModified())
        return;
    AlphaEdit::setText(text);
}

void DevelopmentEditBox::commit()
{
    // Entered: the palette's answer shows again.
    setModified(false);
    if (uiFromQString(text()) == m_lastSetText)
        return;
    if (ControlNoticeReceiver* receiver = controlNoticeReceiverOf(*this))
        receiver->onValueBoxCommit(*this);
}

void DevelopmentEditBox::restore()
{
    setModified(false);
    setText(XpString(m_lastSetText));
}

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
