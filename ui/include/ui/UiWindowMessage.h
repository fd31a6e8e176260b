#pragma once
// Private messages posted to a window.
//
// A window tells another one (typically the main window) that something is
// to be done once the present event is through, as the programs' private
// messages do (the numbers of UiCommandIds.h): uiPostWindowMessage queues a
// UiWindowMessageEvent for the receiver, and the event loop hands it to the
// receiver's event() later. The receiver picks it out by its type
// (UiWindowMessageEvent::eventType()) and reads the message number; a
// receiver that does not know the message lets it pass unhandled.
//
// uiMainWindow is the application's main frame as a widget, the receiver
// of most of these messages.
//
// User-interface thread.

#include <cstdint>

#include <QEvent>

class QObject;
class QWidget;

class UiWindowMessageEvent : public QEvent {
public:
    explicit UiWindowMessageEvent(uint32_t message);
    uint32_t message() const { return m_message; }

    // The event type of every posted message.
    static QEvent::Type eventType();

private:
    uint32_t m_message;
};

// Queues the message for the receiver; false (nothing queued) without one.
bool uiPostWindowMessage(QObject* receiver, uint32_t message);
// The application's main frame as a widget; null without an application or
// main frame.
QWidget* uiMainWindow();
