/*
 * Carries a bare message number to an object through Qt's event queue, and finds the main window
 * as a widget.
 */
#include "ui/UiWindowMessage.h"

#include <QCoreApplication>
#include <QWidget>

#include "ui/UiApp.h"
#include "ui/UiFrame.h"

UiWindowMessageEvent::UiWindowMessageEvent(uint32_t message) : QEvent(eventType()), m_message(message) {}

QEvent::Type UiWindowMessageEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool uiPostWindowMessage(QObject* receiver, uint32_t message)
{
    if (!receiver)
        return false;
    // The queue takes ownership of the event and deletes it after delivery, so it must be
    // allocated with new.
    QCoreApplication::postEvent(receiver, new UiWindowMessageEvent(message));
    return true;
}

QWidget* uiMainWindow()
{
    UiApp* app = UiApp::instance();
    return app ? dynamic_cast<QWidget*>(app->mainFrame()) : nullptr;
}
