/*
 * Turns the Qt events of a widget into LfMessage objects and dispatches them to the LfControl
 * behind it. LfHostWidget overrides event() and LfWidgetEventFilter watches an existing widget,
 * but both rely on LfWindowProcedure::translate(), whose result says whether Qt should stop
 * handling the event. The procedure keeps what spans several events: the click run, pressed
 * buttons, hover and paint state. Commands and mailbox messages reach the control through the same
 * dispatch. The control is held weakly, and once it is gone events go back to Qt.
 */
#include "uikit/LfHostWidget.h"

#include <atomic>
#include <cstdlib>

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QStyleHints>
#include <QThread>
#include <QWheelEvent>

#include "uikit/LfControl.h"
#include "uikit/LfToolTipManager.h"

namespace {

// Shared by all windows; a negative value means that the platform's setting from Qt's style hints
// is used.
std::atomic<int32_t> s_doubleClickInterval{-1};
std::atomic<int32_t> s_doubleClickDistance{-1};

int32_t doubleClickInterval()
{
    const int32_t set = s_doubleClickInterval.load();
    return set >= 0 ? set : QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

int32_t doubleClickDistance()
{
    const int32_t set = s_doubleClickDistance.load();
    return set >= 0 ? set : QGuiApplication::styleHints()->mouseDoubleClickDistance();
}

int32_t buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return LF_BUTTON_LEFT;
    case Qt::RightButton:
        return LF_BUTTON_RIGHT;
    case Qt::MiddleButton:
        return LF_BUTTON_MIDDLE;
    default:
        return LF_BUTTON_NONE;
    }
}

int32_t heldOf(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? LF_BUTTON_LEFT : 0) | (buttons & Qt::RightButton ? LF_BUTTON_RIGHT : 0) |
           (buttons & Qt::MiddleButton ? LF_BUTTON_MIDDLE : 0);
}

int32_t modifiersOf(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? LF_MOD_SHIFT : 0) | (modifiers & Qt::AltModifier ? LF_MOD_ALT : 0) |
           (modifiers & Qt::ControlModifier ? LF_MOD_CTRL : 0);
}

// Down, up and double-click kinds per button.
struct ButtonKinds {
    int32_t down, up, doubleClick;
};

ButtonKinds kindsOf(int32_t button)
{
    switch (button) {
    case LF_BUTTON_RIGHT:
        return {LF_MSG_RIGHT_DOWN, LF_MSG_RIGHT_UP, LF_MSG_RIGHT_DOUBLE_CLICK};
    case LF_BUTTON_MIDDLE:
        return {LF_MSG_MIDDLE_DOWN, LF_MSG_MIDDLE_UP, LF_MSG_MIDDLE_DOUBLE_CLICK};
    default:
        return {LF_MSG_LEFT_DOWN, LF_MSG_LEFT_UP, LF_MSG_LEFT_DOUBLE_CLICK};
    }
}

} // namespace

LfWindowProcedure::LfWindowProcedure(const XpWeakPtr<LfControl>& control, QWidget& window)
    : m_control(control)
    , m_window(window)
{
}

LfWindowProcedure::~LfWindowProcedure()
{
    // Calls handed to the target hold a bare pointer to this object, so the target is closed
    // before the object goes.
    m_target.close();
}

// A negative value brings back the platform's setting. The comparisons in translateMouse() are
// strict, so 0 for either limit means that no two presses make a double click.
void LfWindowProcedure::setDoubleClickMetrics(int32_t intervalMs, int32_t distance)
{
    s_doubleClickInterval.store(intervalMs);
    s_doubleClickDistance.store(distance);
}

// Fills main with the mouse message and pending with those to be sent after it. Returns false for
// a button without a kind of its own, before any state has changed, so that translate() passes the
// event on as a native message.
bool LfWindowProcedure::translateMouse(LfControl& control, QEvent* event, std::unique_ptr<LfMessage>& main,
                                       std::vector<std::unique_ptr<LfMessage>>& pending)
{
    const QEvent::Type type = event->type();
    const bool wheel = type == QEvent::Wheel;
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const bool release = type == QEvent::MouseButtonRelease;

    auto message = std::make_unique<LfMouseMessage>(LF_MSG_MOUSE_MOVE);
    uint32_t time = 0;
    if (wheel) {
        auto* wheelEvent = static_cast<QWheelEvent*>(event);
        const QPoint at = wheelEvent->position().toPoint();
        const QPoint angle = wheelEvent->angleDelta();
        message->kind = LF_MSG_MOUSE_WHEEL;
        message->x = at.x();
        message->y = at.y();
        // Vertical movement wins; a purely sideways turn of -120 still gives a wheelDelta of -120.
        message->wheelDelta = angle.y() != 0 ? angle.y() : angle.x();
        message->wheelDeltaX = angle.x();
        message->wheelDeltaY = angle.y();
        message->heldButtons = heldOf(wheelEvent->buttons());
        message->modifiers = modifiersOf(wheelEvent->modifiers());
    } else {
        auto* mouseEvent = static_cast<QMouseEvent*>(event);
        const QPoint at = mouseEvent->position().toPoint();
        message->x = at.x();
        message->y = at.y();
        message->heldButtons = heldOf(mouseEvent->buttons());
        message->modifiers = modifiersOf(mouseEvent->modifiers());
        time = static_cast<uint32_t>(mouseEvent->timestamp());
        if (press || release) {
            message->button = buttonOf(mouseEvent->button());
            // Buttons the toolkit does not know go on as native messages.
            if (message->button == LF_BUTTON_NONE)
                return false;
            message->kind = press ? kindsOf(message->button).down : kindsOf(message->button).up;
        }
    }

    if (press) {
        // The control is told of the first button pressed and hears again when the last one is up:
        // left down, right down, left up, right up reports left and then 0. A release without a
        // press leaves the count at zero.
        if (++m_pressedCount == 1)
            control.setPressedButtons(message->button);
    } else if (release) {
        if (--m_pressedCount <= 0) {
            m_pressedCount = 0;
            control.setPressedButtons(0);
        }
    }

    // Made from the first mouse event seen while not tracking. The leave branch of translate()
    // clears m_tracking so that the next visit is announced too.
    if (!wheel && !m_tracking && control.trackMouseHover()) {
        pending.push_back(std::make_unique<LfBaseMessage>(LF_MSG_MOUSE_ENTER));
        m_tracking = true;
    }

    // Clicks are counted here, and Qt's own double-click event is treated as one more press.
    // Unsigned subtraction gives the right time across a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // Distance is measured from the previous press, not from the first of the run.
    if (press) {
        // Elapsed time, so that a run across the wrap of the clock counts on.
        const bool continues = m_lastClickButton != 0 && message->button == m_lastClickButton &&
                               time - m_lastClickTime < static_cast<uint32_t>(doubleClickInterval()) &&
                               std::abs(message->x - m_lastClickX) < doubleClickDistance() &&
                               std::abs(message->y - m_lastClickY) < doubleClickDistance();
        m_clickCount = continues ? m_clickCount + 1 : 1;
        m_lastClickTime = time;
        m_lastClickButton = message->button;
        m_lastClickX = message->x;
        m_lastClickY = message->y;
        message->clickCount = m_clickCount;
        // Each second press of a run adds a double click after its down message: presses 2 and 4
        // do, 1 and 3 do not.
        if (m_clickCount % 2 == 0) {
            auto doubleClick = std::make_unique<LfMouseMessage>(*message);
            doubleClick->kind = kindsOf(message->button).doubleClick;
            pending.push_back(std::move(doubleClick));
        }
    }
    main = std::move(message);
    return true;
}

bool LfWindowProcedure::translate(QEvent* event)
{
    // The shared pointer keeps the control alive while its handlers run.
    XpSharedPtr<LfControl> control = m_control.lock();
    if (!control)
        return false;

    std::unique_ptr<LfMessage> main;
    std::vector<std::unique_ptr<LfMessage>> pending;
    bool swallow = true;
    switch (event->type()) {
    case QEvent::Resize:
        main = std::make_unique<LfBaseMessage>(LF_MSG_SIZE);
        break;
    case QEvent::FocusIn:
        main = std::make_unique<LfBaseMessage>(LF_MSG_FOCUS_GAINED);
        // Focus events go on to Qt even when handled, so that the widget still does its own focus
        // work.
        swallow = false;
        break;
    case QEvent::FocusOut:
        main = std::make_unique<LfBaseMessage>(LF_MSG_FOCUS_LOST);
        swallow = false;
        break;
    case QEvent::Paint:
        // A control that paints natively gets no message here, and the event returns to Qt
        // unhandled.
        if (!control->nativePaint()) {
            main = std::make_unique<LfBaseMessage>(LF_MSG_PAINT);
            m_paintRect = static_cast<QPaintEvent*>(event)->rect();
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        auto message = std::make_unique<LfKeyMessage>(down ? LF_MSG_KEY_DOWN : LF_MSG_KEY_UP);
        message->key = keyEvent->key();
        message->nativeKey = keyEvent->nativeVirtualKey();
        message->repeat = down && keyEvent->isAutoRepeat();
        message->repeatCount = down ? std::max(1, keyEvent->count()) : 1;
        message->modifiers = modifiersOf(keyEvent->modifiers());
        main = std::move(message);
        break;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        if (translateMouse(*control, event, main, pending))
            break;
        [[fallthrough]];
    default: {
        if (event->type() == QEvent::Leave) {
            // Without a hover to end, the event goes on as a native message below.
            if (m_tracking && control->trackMouseHover())
                main = std::make_unique<LfBaseMessage>(LF_MSG_MOUSE_LEAVE);
            m_tracking = false;
            if (main)
                break;
        }
        if (event->type() == QEvent::ToolTip && control->hasHostWindow() && control->peer()) {
            XpSharedPtr<LfToolTipManager> manager = control->peer()->toolTipManager();
            if (manager)
                return manager->showToolTip(*static_cast<QHelpEvent*>(event));
        }
        auto native = std::make_unique<LfNativeMessage>(static_cast<uint32_t>(event->type()), 0, 0);
        native->event = event;
        main = std::move(native);
        break;
    }
    }

    bool handled = false;
    const bool painting = event->type() == QEvent::Paint && main;
    m_inPaint = m_inPaint || painting;
    // A count rather than a flag, because a handler can cause another event to be delivered inside
    // this one.
    ++m_delivering;
    if (main) {
        control->dispatchMessage(*main);
        handled = main->handled;
        main.reset();
    }
    for (auto& message : pending)
        control->dispatchMessage(*message);
    --m_delivering;
    // The rectangle belongs to this event alone; once it is empty, LfControlPainter::presentRect()
    // falls back to the whole surface.
    if (painting) {
        m_inPaint = false;
        m_paintRect = QRect();
    }
    // The main message alone decides; the results of the pending ones are not looked at.
    return handled && swallow;
}

bool LfWindowProcedure::deliverCommand(int32_t id, int32_t code)
{
    XpSharedPtr<LfControl> control = m_control.lock();
    if (!control)
        return false;
    // The id fills the low 16 bits and the code the next 16: id 5 with code 2 gives 0x20005.
    // Higher bits of either are cut off.
    const uintptr_t wParam = (static_cast<uintptr_t>(code & 0xFFFF) << 16) | static_cast<uintptr_t>(id & 0xFFFF);
    LfNativeMessage message(LF_NATIVE_COMMAND, wParam, 0);
    ++m_delivering;
    control->dispatchMessage(message);
    --m_delivering;
    return message.handled;
}

void LfWindowProcedure::deliverMailbox(const XpSharedPtr<LfMessage>& message)
{
    XpSharedPtr<LfControl> control = m_control.lock();
    if (!control || !message)
        return;
    ++m_delivering;
    control->dispatchMessage(*message);
    --m_delivering;
}

bool LfWindowProcedure::post(const XpSharedPtr<LfMessage>& message) const
{
    if (!message)
        return false;
    // The call owns its reference to the message: a call that is dropped
    // (the window went) releases it.
    auto* self = const_cast<LfWindowProcedure*>(this);
    return m_target.post(MAILBOX_MESSAGE, [self, message] { self->deliverMailbox(message); });
}

bool LfWindowProcedure::send(const XpSharedPtr<LfMessage>& message) const
{
    if (!message)
        return false;
    auto* self = const_cast<LfWindowProcedure*>(this);
    // On the window's own thread the message is delivered at once, without the target. True then
    // means passed on, not handled, and is returned even when the control is gone.
    if (QThread::currentThread() == m_window.thread()) {
        self->deliverMailbox(message);
        return true;
    }
    return m_target.send(MAILBOX_MESSAGE, [self, message] { self->deliverMailbox(message); });
}

LfHostWidget::LfHostWidget(const XpWeakPtr<LfControl>& control, QWidget* parent)
    : QWidget(parent)
    , m_procedure(control, *this)
{
    setCursor(Qt::ArrowCursor);
    // Without tracking Qt reports moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

bool LfHostWidget::event(QEvent* event)
{
    if (m_procedure.translate(event))
        return true;
    return QWidget::event(event);
}

// Made a child of the widget, so Qt deletes the filter together with it.
LfWidgetEventFilter::LfWidgetEventFilter(const XpWeakPtr<LfControl>& control, QWidget& widget)
    : QObject(&widget)
    , m_widget(widget)
    , m_procedure(control, widget)
{
    widget.installEventFilter(this);
}

bool LfWidgetEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_widget)
        return false;
    return m_procedure.translate(event);
}
