/*
 * Ties a toolkit control to a Qt widget through a peer that holds the window, its procedure and
 * the command table. realize builds peer, window and tool tip in that order, unrealize takes them
 * down, and updateLayout realizes a dirty control on demand. Messages enter through
 * dispatchMessage and are spread to handlers by category and kind; a paint message runs from
 * beginPaint to present. Peer, window and painter may each be missing, so the methods here check
 * for them before use.
 */
#include "uikit/LfControl.h"

#include <QThread>

#include "uikit/LfControlPainter.h"
#include "uikit/LfHostWidget.h"
#include "uikit/LfToolTipManager.h"

LfBaseUIControl::~LfBaseUIControl() = default;

XpSharedPtr<LfToolTipManager> LfBaseUIControl::toolTipManager() const
{
    // A control's own manager wins; otherwise the search climbs from parent to parent. It ends
    // with null at the top, at a parent without a peer, or where the view above resolves to this
    // same control.
    if (m_toolTipManager)
        return m_toolTipManager;
    LfView* parent = owner ? owner->parent() : nullptr;
    LfControl* above = parent ? parent->control() : nullptr;
    if (above && above != owner && above->peer())
        return above->peer()->toolTipManager();
    return XpSharedPtr<LfToolTipManager>();
}

LfControl::LfControl() = default;

namespace {

bool onThreadOf(const QWidget& widget)
{
    return QThread::currentThread() == widget.thread();
}

// Deletes a control's widget: now, unless it is delivering one of its own
// events or this is not its thread (the last owner of a control may let
// go on a worker that had locked it through a delegate); then its own
// thread deletes it once it gets there.
void disposeWidget(QWidget* widget, const LfWindowProcedure* procedure)
{
    if (!onThreadOf(*widget)) {
        // Qt allows deleteLater from any thread, while hiding or deleting a widget belongs to the
        // widget's own thread.
        widget->deleteLater();
        return;
    }
    widget->hide();
    if (procedure && procedure->isDelivering()) {
        // Detached so that a parent deleted in the meantime does not take this widget with it
        // while its event is still being delivered.
        widget->setParent(nullptr);
        widget->deleteLater();
    } else {
        delete widget;
    }
}

} // namespace

LfControl::~LfControl()
{
    // The painter was built on this control, so it goes first. No LF_MSG_DESTROY is sent from
    // here: in a destructor the derived parts are already gone, and virtual calls would no longer
    // reach their handlers.
    m_painter.reset();
    // The window goes with the control: its procedure holds the control
    // weakly and would find nothing to deliver to.
    if (m_peer && m_peer->window)
        disposeWidget(m_peer->window.data(), m_peer->procedure);
    m_peer.reset();
}

QWidget* LfControl::window() const
{
    return m_peer ? m_peer->window.data() : nullptr;
}

QWidget* LfControl::parentWindow()
{
    // A host's window comes before the parent control's. A null answer makes Qt create a top-level
    // widget.
    if (m_host)
        return m_host->window.data();
    LfView* above = parent();
    LfControl* parentControl = above ? above->control() : nullptr;
    return parentControl && parentControl != this ? parentControl->window() : nullptr;
}

bool LfControl::realizeNow()
{
    realize();
    return isRealized();
}

void LfControl::clearParent()
{
    // Must come before the unlinking: taking the window down still climbs to the parent for the
    // tool tip manager and, in attached controls, for the command table.
    unrealize();
    LfView::clearParent();
}

void LfControl::createPeer()
{
    m_peer = std::make_unique<LfBaseUIControl>(this);
}

void LfControl::realize()
{
    // The peer marks the control as realized. It is set before the window is made, so a nested
    // call during creation returns here instead of building a second window.
    if (m_peer)
        return;
    createPeer();
    createNativeWindow();
    // Needs the window from the step before; a tool tip set earlier was only stored and reaches
    // the manager now.
    applyToolTip();
    afterRealize();
}

void LfControl::unrealize()
{
    if (!m_peer)
        return;
    destroyNativeWindow();
    // At this point the window is already gone but the peer is still there.
    afterUnrealize();
    // A control realized again (added to another tree) gets a new peer and
    // a new window.
    m_painter.reset();
    m_peer.reset();
    // Marks the control dirty, so the next updateLayout realizes it again. The argument says
    // whether children are marked too; false does not clear anything.
    setNeedsLayout(false);
}

void LfControl::destroyNativeWindow()
{
    // A handler of LF_MSG_DESTROY may release the control, so it is held until the widget has been
    // dealt with.
    XpSharedPtr<LfControl> keep = sharedThis<LfControl>();
    if (!m_peer || !m_peer->window)
        return;
    QWidget* widget = m_peer->window.data();
    LfWindowProcedure* procedure = m_peer->procedure;
    // On another thread the tool tip removal and LF_MSG_DESTROY are both skipped, and the widget
    // is only queued for deletion.
    if (onThreadOf(*widget)) {
        if (XpSharedPtr<LfToolTipManager> manager = m_peer->toolTipManager())
            manager->remove(*this);
        LfBaseMessage destroying(LF_MSG_DESTROY);
        dispatchMessage(destroying);
    }
    // Cleared before the disposal, because hiding and deleting deliver events; whatever they reach
    // then finds window() null. The locals above keep what disposeWidget needs.
    m_peer->window = nullptr;
    m_peer->procedure = nullptr;
    disposeWidget(widget, procedure);
}

void LfControl::setTabStop(bool on)
{
    m_tabStop = on;
    if (QWidget* widget = window())
        widget->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

LfHostWidget* LfControl::makeHostWidget()
{
    auto* widget = new LfHostWidget(sharedThis<LfControl>(), parentWindow());
    widget->setVisible(false);
    if (m_tabStop)
        widget->setFocusPolicy(Qt::StrongFocus);
    if (m_peer) {
        // Recorded before LF_MSG_CREATE goes out, so that onCreate and its overrides can already
        // use window() and the procedure.
        m_peer->window = widget;
        m_peer->procedure = &widget->procedure();
    }
    LfBaseMessage created(LF_MSG_CREATE);
    dispatchMessage(created);
    return widget;
}

void LfControl::applyToolTip()
{
    // Sends the stored text through setToolTip again, as a removal if there is none.
    setToolTip(toolTip(), !hasToolTip());
}

void LfControl::setToolTip(const XpString& text, bool remove)
{
    // The view keeps the text even without a window; in that case the manager hears of it once
    // realize calls applyToolTip.
    LfView::setToolTip(text, remove);
    if (!m_peer || !m_peer->window)
        return;
    XpSharedPtr<LfToolTipManager> manager = m_peer->toolTipManager();
    if (!manager)
        return;
    if (hasToolTip())
        manager->add(*this, text);
    else
        manager->remove(*this);
}

void LfControl::setFocus()
{
    if (QWidget* widget = window())
        widget->setFocus(Qt::OtherFocusReason);
}

bool LfControl::hasFocus() const
{
    QWidget* widget = window();
    return widget && widget->hasFocus();
}

XpPoint LfControl::clientToScreen(const XpPoint& point) const
{
    QWidget* widget = window();
    // Without a window the point comes back unchanged, here and in screenToClient.
    if (!widget)
        return point;
    const QPoint global = widget->mapToGlobal(QPoint(point.x, point.y));
    return XpPoint(global.x(), global.y());
}

XpPoint LfControl::screenToClient(const XpPoint& point) const
{
    QWidget* widget = window();
    if (!widget)
        return point;
    const QPoint local = widget->mapFromGlobal(QPoint(point.x, point.y));
    return XpPoint(local.x(), local.y());
}

void LfControl::updateLayout()
{
    if (!needsLayout())
        return;
    // Before the sync, which does nothing without a window. The flag is cleared last, so a request
    // raised by either step is cleared along with this one.
    realize();
    syncNativeBounds();
    clearNeedsLayout();
}

void LfControl::syncNativeBounds()
{
    QWidget* widget = window();
    if (!widget)
        return;
    // Taken before the widget is touched. Qt also answers false for a widget whose parent is
    // hidden, and then only the geometry is set, with no repaint asked for.
    const bool wasVisible = widget->isVisible();
    const XpRect box = bounds();
    const QRect target(box.left, box.top, box.Width(), box.Height());
    // The geometry first: showing a widget delivers its pending resize,
    // which reads the bounds back from the widget.
    if (!isHidden() && wasVisible) {
        invalidateRect(nullptr);
        widget->setGeometry(target);
        widget->update();
    } else {
        widget->setGeometry(target);
    }
    widget->setVisible(!isHidden());
}

void LfControl::readNativeBounds()
{
    QWidget* widget = window();
    if (!widget)
        return;
    // Right and bottom are one past the last pixel: a widget at 10,20 of 100 by 50 gives
    // 10,20,110,70. QRect's own right() and bottom() would give 109 and 69.
    const QRect geometry = widget->geometry();
    // Stored directly: the window reports where it is.
    const XpRect box(geometry.x(), geometry.y(), geometry.x() + geometry.width(), geometry.y() + geometry.height());
    setBoundsQuietly(box);
}

void LfControl::createPainter()
{
    // A control marked as having no painter keeps m_painter null, and the paint methods treat that
    // as a normal case.
    if (!m_noPainter)
        m_painter = std::make_unique<LfControlPainter>(*this, m_doubleBuffered);
}

void LfControl::invalidateRect(const XpRect* rect)
{
    if (m_painter)
        m_painter->invalidate(rect);
}

XpRect LfControl::paintRect() const
{
    return m_painter ? m_painter->paintRect() : clientRect();
}

bool LfControl::hasPaintArea() const
{
    return m_painter && m_painter->hasPaintArea();
}

void LfControl::updateNow()
{
    // Never from inside a paint: the pending update is painted next.
    if (m_peer && m_peer->procedure && m_peer->procedure->inPaintEvent())
        return;
    // repaint() paints before it returns, where update() would only queue the work.
    if (QWidget* widget = window())
        widget->repaint();
}

LfPainter* LfControl::beginPaint(XpRect& updateRect, bool& paintAll)
{
    // Layout is settled first, so the painter begins with the final size. Without a painter the
    // caller gets null and the whole client area as the update area.
    updateLayout();
    if (!m_painter) {
        updateRect = clientRect();
        paintAll = false;
        return nullptr;
    }
    m_painter->begin();
    updateRect = m_painter->paintRect();
    paintAll = m_painter->mustPaintAll();
    return m_painter.get();
}

void LfControl::endPaint()
{
    if (m_painter)
        m_painter->end();
}

void LfControl::onCreate()
{
    // Only a control with a host gets a manager of its own; the controls below find it by climbing
    // in toolTipManager().
    if (m_host && m_peer)
        m_peer->setToolTipManager(xpMakeShared<LfToolTipManager>(m_peer.get()));
    createPainter();
}

void LfControl::onPaint()
{
    if (!m_painter)
        return;
    XpRect update;
    bool paintAll = false;
    LfPainter* surface = beginPaint(update, paintAll);
    // A full repaint is announced before anything is drawn, so handlers can prepare for it.
    if (paintAll) {
        XpSharedPtr<LfMessage> prepare(new LfBaseMessage(LF_MSG_PAINT_PREPARATION));
        sendMessage(prepare);
    }
    // Drawing is skipped only when the area is 0 by 0 and no full paint is due. endPaint still
    // runs to match beginPaint, and the surface is presented either way.
    if (update.Width() != 0 || update.Height() != 0 || paintAll)
        paint(surface);
    endPaint();
    m_painter->present();
}

void LfControl::dispatchMessage(LfMessage& message)
{
    // A message already marked handled goes no further, so it can be offered to several controls
    // in turn.
    if (message.handled)
        return;
    handleMessage(message);
}

bool LfControl::postNativeMessage(const XpSharedPtr<LfMessage>& message)
{
    // False without a window or procedure, so the caller learns that the message was not taken.
    return m_peer && m_peer->window && m_peer->procedure && m_peer->procedure->post(message);
}

bool LfControl::sendNativeMessage(const XpSharedPtr<LfMessage>& message)
{
    return m_peer && m_peer->window && m_peer->procedure && m_peer->procedure->send(message);
}

void LfControl::onNativeMessage(LfNativeMessage& message)
{
    if (message.message != LF_NATIVE_COMMAND || !m_peer)
        return;
    // Commands of attached child controls arrive here, at the parent, whose table holds their
    // links. If dispatch answers false the message stays unhandled.
    if (m_peer->commandTable().dispatch(message.commandId(), message.commandCode()))
        message.handled = true;
}

void LfControl::onUserMessage(LfMessage& message)
{
    if (message.kind != LF_USER_DELEGATE_COMMAND)
        return;
    // The kind is only a number, so the cast checks the real class as well. The link's answer is
    // not used: the message counts as handled once the link has run.
    auto* command = dynamic_cast<PlDelegateCommandMessage*>(&message);
    if (command && command->link) {
        command->link->invoke();
        message.handled = true;
    }
}

void LfControl::handleMessage(LfMessage& message)
{
    // User messages never reach the switch, so a user kind may share its number with a toolkit
    // kind without calling the wrong handler.
    if (message.category == LF_CATEGORY_USER) {
        onUserMessage(message);
        return;
    }
    if (message.category != LF_CATEGORY_TOOLKIT)
        return;
    // A message of a mouse or key kind that is not of its class (posted by
    // mistake) reaches no handler.
    auto* mouseMessage = dynamic_cast<LfMouseMessage*>(&message);
    auto* keyMessage = dynamic_cast<LfKeyMessage*>(&message);
    switch (message.kind) {
    case LF_MSG_CREATE: onCreate(); break;
    case LF_MSG_DESTROY: onDestroy(); break;
    case LF_MSG_SIZE: onSize(); break;
    case LF_MSG_LEFT_DOUBLE_CLICK: if (mouseMessage) onLeftDoubleClick(*mouseMessage); break;
    case LF_MSG_LEFT_DOWN: if (mouseMessage) onLeftDown(*mouseMessage); break;
    case LF_MSG_LEFT_UP: if (mouseMessage) onLeftUp(*mouseMessage); break;
    // The reserved kinds and those of the fourth button hand over the plain message, so they need
    // no check of its class.
    case LF_MSG_LEFT_RESERVED: onLeftReserved(message); break;
    case LF_MSG_RIGHT_DOUBLE_CLICK: if (mouseMessage) onRightDoubleClick(*mouseMessage); break;
    case LF_MSG_RIGHT_DOWN: if (mouseMessage) onRightDown(*mouseMessage); break;
    case LF_MSG_RIGHT_UP: if (mouseMessage) onRightUp(*mouseMessage); break;
    case LF_MSG_RIGHT_RESERVED: onRightReserved(message); break;
    case LF_MSG_MIDDLE_DOUBLE_CLICK: if (mouseMessage) onMiddleDoubleClick(*mouseMessage); break;
    case LF_MSG_MIDDLE_DOWN: if (mouseMessage) onMiddleDown(*mouseMessage); break;
    case LF_MSG_MIDDLE_UP: if (mouseMessage) onMiddleUp(*mouseMessage); break;
    case LF_MSG_MIDDLE_RESERVED: onMiddleReserved(message); break;
    case LF_MSG_FOURTH_DOUBLE_CLICK: onFourthDoubleClick(message); break;
    case LF_MSG_FOURTH_DOWN: onFourthDown(message); break;
    case LF_MSG_FOURTH_UP: onFourthUp(message); break;
    case LF_MSG_FOURTH_RESERVED: onFourthReserved(message); break;
    case LF_MSG_MOUSE_WHEEL: if (mouseMessage) onMouseWheel(*mouseMessage); break;
    case LF_MSG_MOUSE_MOVE: if (mouseMessage) onMouseMove(*mouseMessage); break;
    case LF_MSG_MOUSE_ENTER: onMouseEnter(); break;
    case LF_MSG_MOUSE_LEAVE: onMouseLeave(); break;
    case LF_MSG_KEY_DOWN: if (keyMessage) onKeyDown(*keyMessage); break;
    case LF_MSG_KEY_UP: if (keyMessage) onKeyUp(*keyMessage); break;
    case LF_MSG_FOCUS_GAINED: onFocusGained(); break;
    case LF_MSG_FOCUS_LOST: onFocusLost(); break;
    case LF_MSG_PAINT: onPaint(); break;
    case LF_MSG_PAINT_PREPARATION: onPaintPreparation(); break;
    case LF_MSG_ENABLE: onEnable(); break;
    case LF_MSG_DISABLE: onDisable(); break;
    case LF_MSG_NATIVE:
        // Checked like the mouse and key kinds: a message with this kind but another class is
        // dropped.
        if (auto* native = dynamic_cast<LfNativeMessage*>(&message))
            onNativeMessage(*native);
        break;
    case LF_MSG_RELAYOUT:
        // LfContainer answers this by running its layout, which is how the message posted by its
        // setNeedsLayout takes effect.
        if (auto* internal = dynamic_cast<LfPrivateInternalMessage*>(&message))
            onInternal(*internal);
        break;
    default:
        break;
    }
}
