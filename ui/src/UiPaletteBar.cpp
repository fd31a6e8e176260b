#include "ui/UiPaletteBar.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include "ui/UiAccelTable.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiModalOrder.h"
#include "ui/UiMonitors.h"

UiPaletteBar::UiPaletteBar(QWidget* owner, uint32_t controlId) : QWidget(owner, Qt::Tool), m_controlId(controlId)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (UiApp* app = UiApp::instance())
        app->commandRouter().attachPalette(this, this);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_focusWatch = connect(application, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now && now->window() != window()) {
                m_focusBefore = now;
                // Keys taken elsewhere: a hide that took them from the
                // palette is over.
                m_keysBack = false;
            } else if (old && old->window() != window())
                m_focusBefore = old;
        });
}

UiPaletteBar::~UiPaletteBar()
{
    disconnect(m_focusWatch);
    if (UiApp* app = UiApp::instance())
        app->commandRouter().detach(this);
}

namespace {

UiPaletteBar::FrameModel& frameModel()
{
    static UiPaletteBar::FrameModel model;
    return model;
}

// The margins a palette learned last. A window manager gives every palette
// the same frame, so a palette not yet on the screen takes these.
std::optional<QMargins>& learnedMargins()
{
    static std::optional<QMargins> margins;
    return margins;
}

} // namespace

void UiPaletteBar::setFrameModel(FrameModel model)
{
    frameModel() = std::move(model);
    learnedMargins().reset();
}

void UiPaletteBar::floatAt(const QPoint& topLeft)
{
    placeAt(topLeft);
    showBar(true);
}

void UiPaletteBar::placeAt(const QPoint& topLeft)
{
    if (!isWindow()) {
        move(topLeft);
        return;
    }
    // A place the user chose stays the user's, wherever the program puts
    // the window next.
    if (const std::optional<QPoint> users = userPlace())
        m_userPlace = users;
    m_place = topLeft;
    applyPlace();
}

void UiPaletteBar::applyPlace()
{
    if (!m_place || !isWindow())
        return;
    // The window's own place, never the frame's: a window manager may put
    // its frame around the window only later, and a place given for the
    // frame would then be taken for the window's (or the other way round).
    m_appliedMargins = frameMargins();
    const QPoint client = clientPlace(m_appliedMargins);
    if (client != m_appliedClient) {
        constexpr size_t kEarlierKept = 8;
        std::erase(m_earlierClients, client);
        m_earlierClients.push_back(m_appliedClient);
        if (m_earlierClients.size() > kEarlierKept)
            m_earlierClients.erase(m_earlierClients.begin());
    }
    m_appliedClient = client;
    if (geometry().topLeft() != m_appliedClient)
        setGeometry(QRect(m_appliedClient, size()));
}

QPoint UiPaletteBar::clientPlace(const QMargins& margins) const
{
    const QPoint client = *m_place + QPoint(margins.left(), margins.top());
    if (!m_monitors)
        return client;
    const std::vector<UiMonitor> monitors = m_monitors();
    const QRect frame = QRect(client, size()).marginsAdded(margins);
    XpRect area = workArea(monitors, primaryIndex(monitors));
    for (size_t i = 0; i < monitors.size(); ++i) {
        const XpRect each = workArea(monitors, int32_t(i));
        if (frame.left() >= each.left && frame.left() < each.right && frame.top() >= each.top &&
            frame.top() < each.bottom)
            area = each;
    }
    if (area.IsEmpty())
        return client;
    const XpRect inside =
        pullOntoWorkArea(XpRect(frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1), area);
    return QPoint(inside.left + margins.left(), inside.top + margins.top());
}

std::optional<QMargins> UiPaletteBar::toldMargins() const
{
    if (const FrameModel& model = frameModel())
        return model(*this);
    if (!isWindow())
        return std::nullopt;
    const QRect frame = frameGeometry();
    const QRect window = geometry();
    const QMargins margins(window.left() - frame.left(), window.top() - frame.top(), frame.right() - window.right(),
                           frame.bottom() - window.bottom());
    if (margins.isNull())
        return std::nullopt;
    return margins;
}

QMargins UiPaletteBar::frameMargins() const
{
    if (const std::optional<QMargins> told = toldMargins()) {
        m_margins = told;
        learnedMargins() = told;
        return *told;
    }
    if (m_margins)
        return *m_margins;
    return learnedMargins().value_or(QMargins());
}

void UiPaletteBar::settle()
{
    m_settlePending = false;
    if (!isVisible() || !isWindow())
        return;
    m_settled = true;
    if (followFrame())
        return;
    // A window manager may place a window it maps by its own rules (the
    // screen's top, over the main window's caption): the palette goes back
    // to the place the program gave it.
    if (m_place && geometry().topLeft() != m_appliedClient && windowPositionsHonoured())
        applyPlace();
    else if (m_place && windowPositionsHonoured())
        askAgain();
}

void UiPaletteBar::askAgain()
{
    // A window manager may drop a place asked for while it was taking the
    // window on (it keeps the one it chose); the toolkit, sure the window
    // stands there, would ask no more. Asked by way of a point beside it,
    // the place goes to the window system once more; a late answer for
    // that point is an earlier place, no move of the user's.
    const QPoint beside = m_appliedClient + QPoint(0, 1);
    std::erase(m_earlierClients, beside);
    m_earlierClients.push_back(beside);
    setGeometry(QRect(beside, size()));
    setGeometry(QRect(m_appliedClient, size()));
}

bool UiPaletteBar::followFrame()
{
    const std::optional<QMargins> told = toldMargins();
    if (!told || *told == m_appliedMargins || !m_place)
        return false;
    // The frame came (or changed) once the window was up: the palette goes
    // back to its place with it.
    frameMargins();
    applyPlace();
    if (m_frameListener)
        m_frameListener(*this);
    return true;
}

bool UiPaletteBar::movedNow() const
{
    // Where the window system places windows itself, the program learns no
    // place worth keeping; a window off the screen stands nowhere the user
    // put it.
    if (!isWindow() || !isVisible() || !windowPositionsHonoured())
        return false;
    // The window itself moved: its frame may have come after it was placed.
    // Until it has settled on the screen, a window manager mapping it may
    // have put it anywhere.
    return m_settled && m_place && geometry().topLeft() != m_appliedClient && !atEarlierPlace();
}

bool UiPaletteBar::atEarlierPlace() const
{
    const QPoint at = geometry().topLeft();
    if (at == m_appliedClient)
        return false;
    // A window manager that takes its frame away as the window is hidden
    // leaves the window where the frame's corner was; reported late, that
    // comes after the window was shown again.
    const QPoint framesCorner = m_appliedClient - QPoint(m_appliedMargins.left(), m_appliedMargins.top());
    if (at == framesCorner && framesCorner != m_appliedClient)
        return true;
    return std::find(m_earlierClients.begin(), m_earlierClients.end(), at) != m_earlierClients.end();
}

void UiPaletteBar::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!event->spontaneous() || !isWindow() || !isVisible() || !m_place || !atEarlierPlace())
        return;
    // Once the window system has gone through the requests: where the
    // window stands then is its place or the user's.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() && atEarlierPlace() && windowPositionsHonoured())
                applyPlace();
        },
        Qt::QueuedConnection);
}

void UiPaletteBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the program's own resizes: the window system may still report
    // a size asked for before.
    if (event->spontaneous() || !m_monitors || !isWindow() || !isVisible() || !m_place ||
        geometry().topLeft() != m_appliedClient)
        return;
    if (clientPlace(m_appliedMargins) != m_appliedClient)
        applyPlace();
}

bool UiPaletteBar::movedByUser() const
{
    if (!isWindow() || !windowPositionsHonoured())
        return false;
    return m_userPlace || movedNow();
}

std::optional<QPoint> UiPaletteBar::userPlace() const
{
    if (movedNow())
        return floatingFrameRect().topLeft();
    return m_userPlace;
}

QRect UiPaletteBar::floatingFrameRect() const
{
    if (!isWindow())
        return QRect(mapToGlobal(QPoint(0, 0)), size());
    const QRect frame = geometry().marginsAdded(frameMargins());
    // Hidden, it stands where it shows again (the window system may have
    // left the window anywhere); where the window stands as the program put
    // it, the frame is at its place, also while a frame that came after the
    // window was placed has not yet taken it there.
    if (m_place && (!isVisible() || geometry().topLeft() == m_appliedClient))
        return QRect(*m_place, frame.size());
    return frame;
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

void UiPaletteBar::takeKeysBack()
{
    m_keysBack = false;
    if (QApplication::activeWindow() || UiModalOrder::isBlocked(this))
        return;
    // The window system may never have let go of the window (its hide told
    // it nothing): only the toolkit learns again that it is active.
    QWindow* handle = windowHandle();
    if (handle && QGuiApplication::focusWindow() == handle)
        QApplication::setActiveWindow(this);
    else
        activateWindow();
    if (QWidget* last = focusWidget(); last && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::ActiveWindowFocusReason);
}

void UiPaletteBar::keysToOwnerWhenLost()
{
    const QPointer<UiPaletteBar> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->isVisible() || !self->m_keysBack)
            return;
        self->m_keysBack = false;
        QWidget* owner = self->isWindow() && self->parentWidget() ? self->parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible() || QApplication::activeWindow() || QApplication::activeModalWidget())
            return;
        if (QWidget* last = owner->focusWidget(); last && last->isVisible() && last->isEnabled())
            last->setFocus(Qt::ActiveWindowFocusReason);
        owner->activateWindow();
    });
}

void UiPaletteBar::setVisible(bool visible)
{
    // Hidden while it has the keys (a container laid out anew hides and
    // shows itself), the palette takes them back when it shows again and
    // nothing else took them meanwhile; left hidden, they go to its owner.
    const bool hidesWithKeys = isWindow() && !visible && isVisible() && isActiveWindow();
    // Only the palette's own show and hide come here: nothing of the window
    // system's, nor a container's showing or hiding its children.
    if (isWindow() && visible != isVisible()) {
        if (visible) {
            // Back where it stood, whatever the window system did with the
            // window while it was away.
            applyPlace();
        } else {
            if (const std::optional<QPoint> users = userPlace())
                m_userPlace = users;
            if (m_place || m_userPlace)
                m_place = floatingFrameRect().topLeft();
        }
    }
    QWidget::setVisible(visible);
    if (hidesWithKeys) {
        m_keysBack = true;
        keysToOwnerWhenLost();
    } else if (visible && isWindow() && m_keysBack) {
        takeKeysBack();
    }
    if (visible && isWindow())
        followFrame();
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

bool UiPaletteBar::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show && isWindow()) {
        m_settlePending = true;
        m_settled = false;
    } else if (event->type() == QEvent::Paint && m_settlePending) {
        // The window is on the screen: its frame is known now.
        m_settlePending = false;
        QMetaObject::invokeMethod(this, [this] { settle(); }, Qt::QueuedConnection);
    }
    return handled;
}

void UiPaletteBar::mousePressEvent(QMouseEvent* event)
{
    if (isWindow())
        raise();
    QWidget::mousePressEvent(event);
}
