#pragma once
// The toolkit's windows on Qt.
//
// LfWindowProcedure translates the Qt events of one widget into toolkit
// messages for the control that owns the widget (held weakly: a widget
// never keeps its control alive), and tells whether the event was consumed
// (a handled message) or goes on to the widget's own handling (always so
// for focus changes, and for everything once the control is gone):
//
// - presses, double-clicks (a double-click event counts as the press it
//   stands for) and releases, with click runs counted from the events'
//   timestamps against the double-click time and distance (QStyleHints,
//   or the values a test sets); each even count adds a double-click
//   message after its press. The elapsed time is compared, so a run across
//   the wrap of the 32-bit millisecond clock counts on. Qt's implicit mouse
//   grab stands for the capture; the pressed count and the control's
//   pressed buttons (the first button, until the last release) are kept
//   here;
// - the wheel (client coordinates; the delta in eighths of a degree),
//   moves, and mouse enter (after the first mouse message) and leave for
//   controls that track hover;
// - key down and up (Qt's key code, the native virtual key, auto-repeat),
//   focus in and out, resize, paint (unless the control paints natively);
// - the mailbox: messages posted or sent to the control travel as calls on
//   the procedure's task target (ui/UiTaskBridge.h), which owns them; the
//   target is closed when the procedure goes, so a call for a window that
//   has gone is dropped and its message released;
// - a tooltip event of a root's widget asks the tree's tooltip manager;
// - everything else as a native message (kind 30) carrying the event; a
//   child widget's command notification comes through deliverCommand.
//
// LfHostWidget is the widget of every toolkit window (a panel, the scroll
// canvas, a root): its event() is the procedure. LfWidgetEventFilter gives
// the Qt widget of a native control the same procedure.
//
// User-interface thread only, except post and send, which any thread may
// call (send blocks a thread other than the user-interface thread until
// the message was handled, and answers false when the window went first).

#include <cstdint>

#include <QRect>
#include <QWidget>

#include "base/XpSharedPtr.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfMessage.h"

class LfControl;

class LfWindowProcedure {
public:
    // The task bridge's message number of a toolkit message.
    static constexpr uint32_t MAILBOX_MESSAGE = 0x0401;

    LfWindowProcedure(const XpWeakPtr<LfControl>& control, QWidget& window);
    ~LfWindowProcedure();
    LfWindowProcedure(const LfWindowProcedure&) = delete;
    LfWindowProcedure& operator=(const LfWindowProcedure&) = delete;

    // True when the event was consumed.
    bool translate(QEvent* event);

    bool post(const XpSharedPtr<LfMessage>& message) const;
    bool send(const XpSharedPtr<LfMessage>& message) const;
    // A child widget's command notification; true when handled.
    bool deliverCommand(int32_t id, int32_t code);

    // For tests: the double-click time (ms) and distance (pixels); a
    // negative value goes back to the desktop's.
    static void setDoubleClickMetrics(int32_t intervalMs, int32_t distance);

    // The rectangle of the paint event being delivered (empty outside one).
    QRect paintEventRect() const { return m_paintRect; }
    // Whether the widget's paint event is being delivered (a QPainter may
    // open on the widget only then).
    bool inPaintEvent() const { return m_inPaint; }
    // Whether a message of this window is being delivered.
    bool isDelivering() const { return m_delivering > 0; }
    const UiTaskTarget& taskTarget() const { return m_target; }

private:
    bool translateMouse(LfControl& control, QEvent* event, std::unique_ptr<LfMessage>& main,
                        std::vector<std::unique_ptr<LfMessage>>& pending);
    void deliverMailbox(const XpSharedPtr<LfMessage>& message);

    XpWeakPtr<LfControl> m_control;
    QWidget& m_window;
    UiTaskTarget m_target;
    int32_t m_pressedCount = 0;
    uint32_t m_lastClickTime = 0;
    int32_t m_lastClickX = 0;
    int32_t m_lastClickY = 0;
    int32_t m_clickCount = 0;
    int32_t m_lastClickButton = 0;
    bool m_tracking = false;
    QRect m_paintRect;
    bool m_inPaint = false;
    int32_t m_delivering = 0;
};

// The translation for a Qt widget of a native control (a combo box, a
// check box): installed as the widget's event filter, a child object of the
// widget (it goes with it). A consumed event does not reach the widget.
class LfWidgetEventFilter final : public QObject {
public:
    LfWidgetEventFilter(const XpWeakPtr<LfControl>& control, QWidget& widget);

    LfWindowProcedure& procedure() { return m_procedure; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_widget;
    LfWindowProcedure m_procedure;
};

class LfHostWidget final : public QWidget {
public:
    LfHostWidget(const XpWeakPtr<LfControl>& control, QWidget* parent);

    LfWindowProcedure& procedure() { return m_procedure; }

protected:
    bool event(QEvent* event) override;

private:
    LfWindowProcedure m_procedure;
};
