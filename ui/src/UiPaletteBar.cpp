#include "ui/UiPaletteBar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QMouseEvent>

#include "ui/UiAccelTable.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiMonitors.h"

UiPaletteBar::UiPaletteBar(QWidget* owner, uint32_t controlId) : QWidget(owner, Qt::Tool), m_controlId(controlId)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (UiApp* app = UiApp::instance())
        app->commandRouter().attachPalette(this, this);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_focusWatch = connect(application, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now && now->window() != window())
                m_focusBefore = now;
            else if (old && old->window() != window())
                m_focusBefore = old;
        });
}

UiPaletteBar::~UiPaletteBar()
{
    disconnect(m_focusWatch);
    if (UiApp* app = UiApp::instance())
        app->commandRouter().detach(this);
}

void UiPaletteBar::floatAt(const QPoint& topLeft)
{
    placeAt(topLeft);
    showBar(true);
}

void UiPaletteBar::placeAt(const QPoint& topLeft)
{
    // A place the user chose stays the user's, wherever the program puts
    // the window next.
    m_userPlaced = movedByUser();
    m_programPlace = topLeft;
    // A window's position is that of its frame.
    move(topLeft);
}

bool UiPaletteBar::movedByUser() const
{
    // Where the window system places windows itself, the program learns no
    // place worth keeping.
    if (!isWindow() || !windowPositionsHonoured())
        return false;
    return m_userPlaced || (m_programPlace && frameGeometry().topLeft() != *m_programPlace);
}

QRect UiPaletteBar::floatingFrameRect() const
{
    if (!isWindow())
        return QRect(mapToGlobal(QPoint(0, 0)), size());
    return frameGeometry();
}

void UiPaletteBar::showBar(bool show)
{
    if (!show && m_shown)
        suppressNextHideNotice();
    setVisible(show);
}

void UiPaletteBar::setOpacity(int32_t percent)
{
    if (!isWindow())
        return;
    m_alpha = (percent & 0xFF) * 255 / 100;
    // Qt keeps the level in 8 bits, truncating.
    setWindowOpacity((m_alpha + 0.5) / 255.0);
}

bool UiPaletteBar::executeCommand(uint32_t id)
{
    if (UiApp* app = UiApp::instance())
        return app->commandRouter().routeControlCommand(this, id);
    return runCommand(id);
}

void UiPaletteBar::connectControls()
{
    uiConnectControlCommands(this, [this](uint32_t id) { executeCommand(id); });
    // A click on a button, slider or list leaves the keyboard focus where it
    // was (with the document window); only boxes that are typed into take it.
    // From the keyboard every control is reached (Tab), so that each setting
    // can be made without a mouse.
    setFocusPolicy(Qt::NoFocus);
    for (QWidget* control : findChildren<QWidget*>()) {
        control->setFocusPolicy(keyboardFocusPolicy(control));
        // How the focus comes to a box, and where a click ends.
        control->installEventFilter(this);
    }
}

Qt::FocusPolicy UiPaletteBar::keyboardFocusPolicy(const QWidget* control) const
{
    // The parts of a control (a list's scroll bars, a box's buttons) are
    // reached through the control.
    for (const QWidget* above = control->parentWidget(); above && above != this; above = above->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(above) || qobject_cast<const QComboBox*>(above) ||
            qobject_cast<const QAbstractSpinBox*>(above))
            return UiAccelTable::isTextBox(control) ? control->focusPolicy() : Qt::NoFocus;
    auto* combo = qobject_cast<const QComboBox*>(control);
    if (UiAccelTable::isTextBox(control) && !(combo && !combo->isEditable()))
        return control->focusPolicy();
    if (combo || qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QAbstractSlider*>(control) ||
        qobject_cast<const QAbstractItemView*>(control))
        return Qt::TabFocus;
    return Qt::NoFocus;
}

bool UiPaletteBar::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control)
        return QWidget::eventFilter(watched, event);
    const bool textBox = UiAccelTable::isTextBox(control);
    if (event->type() == QEvent::FocusIn)
        m_focusByActivation = static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
    else if (event->type() == QEvent::MouseButtonPress && textBox)
        // A click into a box that has the focus already: the user's choice
        // now, however the focus came.
        m_focusByActivation = false;
    else if (event->type() == QEvent::MouseButtonRelease && !textBox)
        giveFocusBack();
    return QWidget::eventFilter(watched, event);
}

void UiPaletteBar::giveFocusBack()
{
    QWidget* focus = QApplication::focusWidget();
    const bool focusHere = focus && focus->window() == window();
    // A box the user chose keeps the focus; a window that was not activated
    // took nothing.
    if (focusHere ? !m_focusByActivation : !window()->isActiveWindow())
        return;
    QWidget* back = m_focusBefore;
    if (!back || !back->isVisible() || !back->isEnabled())
        return;
    back->activateWindow();
    back->setFocus(Qt::ActiveWindowFocusReason);
}

void UiPaletteBar::setVisible(bool visible)
{
    // Only the palette's own show and hide come here: nothing of the window
    // system's, nor a container's showing or hiding its children.
    QWidget::setVisible(visible);
    if (visible == m_shown)
        return;
    m_shown = visible;
    if (visible) {
        connectControls();
    } else if (m_hideNotices > 0) {
        --m_hideNotices;
        return;
    }
    if (m_listener)
        m_listener(*this, visible);
}

void UiPaletteBar::mousePressEvent(QMouseEvent* event)
{
    if (isWindow())
        raise();
    QWidget::mousePressEvent(event);
}
