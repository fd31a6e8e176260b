#include "pellora/browser/PlBaseView.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "browser/BbBrowser.h"
#include "browser/BbUIScreen.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "browser/XfNotification.h"
#include "framework/BfNotification.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfMessage.h"

using namespace browser;

namespace pellora {

PlBaseView::PlBaseView(const XpSharedPtr<BbUIView>& view)
    : LfScrollCanvas(LF_SCROLLBAR_AS_NEEDED, LF_SCROLLBAR_AS_NEEDED), m_view(view)
{
    // The tiles take the arrow keys once the view has the focus, by Tab as
    // by a click.
    setTabStop(true);
    if (m_view) {
        connectPlug(*m_view);
        if (const XpSharedPtr<BbBrowser> browser = m_view->getBrowser())
            connectPlug(*browser);
    }
}

PlBaseView::~PlBaseView()
{
    if (m_view)
        m_view->setWakeHandler(nullptr);
    m_timer.reset();
    closeAdapter();
    if (m_view) {
        disconnectPlug(*m_view);
        if (const XpSharedPtr<BbBrowser> browser = m_view->getBrowser())
            disconnectPlug(*browser);
    }
}

// --- Rules -----------------------------------------------------------------------------

XpPoint PlBaseView::screenSizeFor(const XpPoint& current, const XpPoint& client)
{
    auto fit = [](int32_t size, int32_t wanted) {
        for (;;) {
            int32_t next = size;
            if (next < 1)
                next = kScreenStep;
            else if (next < wanted)
                next += kScreenStep;
            else if (next > wanted + 2 * kScreenStep)
                next -= kScreenStep;
            if (next == size)
                return size;
            size = next;
        }
    };
    return XpPoint(fit(current.x, client.x), fit(current.y, client.y));
}

int32_t PlBaseView::keyAction(int32_t qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace:
        return bbKeyBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return bbKeyEnter;
    case Qt::Key_Space:
        return bbKeySpace;
    case Qt::Key_PageUp:
        return bbKeyPageUp;
    case Qt::Key_PageDown:
        return bbKeyPageDown;
    case Qt::Key_End:
        return bbKeyEnd;
    case Qt::Key_Home:
        return bbKeyHome;
    case Qt::Key_Left:
        return bbKeyLeft;
    case Qt::Key_Up:
        return bbKeyUp;
    case Qt::Key_Right:
        return bbKeyRight;
    case Qt::Key_Down:
        return bbKeyDown;
    case Qt::Key_Delete:
        return bbKeyDelete;
    default:
        return -1;
    }
}

int32_t PlBaseView::inputFlags(int32_t modifiers, int32_t heldButtons)
{
    int32_t flags = 0;
    if (modifiers & LF_MOD_CTRL)
        flags |= bbInputCtrl;
    if (modifiers & LF_MOD_SHIFT)
        flags |= bbInputShift;
    if (heldButtons & LF_BUTTON_LEFT)
        flags |= kPlInputLeft;
    if (heldButtons & LF_BUTTON_MIDDLE)
        flags |= kPlInputMiddle;
    if (heldButtons & LF_BUTTON_RIGHT)
        flags |= kPlInputRight;
    return flags;
}

// --- Geometry and frames --------------------------------------------------------------------

XpRect PlBaseView::visibleRect() const
{
    const XpRect client = clientRect();
    const XpPoint at = scrollPosition();
    return XpRect(at.x, at.y, at.x + client.Width(), at.y + client.Height());
}

void PlBaseView::updateScreenSize()
{
    if (!m_view)
        return;
    const XpRect client = fullClientRect();
    const XpPoint size = screenSizeFor(m_screenSize, XpPoint(client.Width(), client.Height()));
    // The tiles are drawn in the device pixels of the window's screen.
    const QWidget* shown = window();
    const double scale = shown ? shown->devicePixelRatioF() : 1.0;
    if (size.x == m_screenSize.x && size.y == m_screenSize.y && scale == m_screenScale)
        return;
    if (m_view->recreateScreen(size.x, size.y, scale) != XP_OK)
        return;
    ++m_screenRecreations;
    m_screenSize = size;
    m_screenScale = scale;
    m_view->getScreen().setRect(visibleRect());
}

void PlBaseView::updateScrollMetrics(bool force)
{
    if (!m_view || !m_view->isReady()) {
        if (force)
            m_metricsStale = true;
        return;
    }
    if (!m_metricsStale && !force)
        return;
    m_metricsStale = false;
    XpRect content, wanted;
    // The layout chooses the place (the one kept, or the tile it was asked
    // to show); new ranges of the bars clamp the position on the way, and
    // following that would make the next pass keep the clamped place.
    m_placingView = true;
    // New metrics may show or hide a scroll bar, which changes the viewport
    // the tiles were laid out for (the strip's tiles fill its height): the
    // layout is made again for the viewport the bars leave.
    for (int32_t pass = 0; pass < kLayoutPasses; ++pass) {
        const XpRect viewport = clientRect();
        m_view->layout(viewport, visibleRect(), &content, &wanted, 0);
        const XpSize size = contentSize();
        if (content.Width() != size.x || content.Height() != size.y || !(viewport == m_lastViewport)) {
            const XpSize page(viewport.Width() / 2, viewport.Height() / 2);
            setScrollMetrics(XpSize(content.Width(), content.Height()), page, XpSize(page.x / 5, page.y / 5));
            m_lastViewport = viewport;
        }
        if (clientRect() == viewport)
            break;
    }
    // Tiles that need a bar at the full size but fit without it once the bar
    // takes its room would show and hide the bar for ever: they are laid out
    // for the room the bar leaves, so that they fit and no caption lies under
    // a bar.
    const XpRect now = clientRect();
    if (!(now == m_lastViewport)) {
        XpRect smaller = now;
        smaller.right = std::min(now.right, m_lastViewport.right);
        smaller.bottom = std::min(now.bottom, m_lastViewport.bottom);
        const XpPoint at = scrollPosition();
        m_view->layout(smaller, XpRect(at.x, at.y, at.x + smaller.Width(), at.y + smaller.Height()), &content, &wanted,
                       0);
        const XpSize page(smaller.Width() / 2, smaller.Height() / 2);
        setScrollMetrics(XpSize(content.Width(), content.Height()), page, XpSize(page.x / 5, page.y / 5));
        m_lastViewport = clientRect();
    }
    m_placingView = false;
    const XpRect visible = visibleRect();
    if (!wanted.IsEmpty() && (wanted.left != visible.left || wanted.top != visible.top))
        scrollTo(wanted.left, wanted.top, true);
}

void PlBaseView::tick()
{
    if (!m_view || !m_view->isReady()) {
        // Whatever makes the view ready (a contents list, a style) wakes
        // the timer again.
        rest();
        return;
    }
    updateScrollMetrics(false);
    const XpRect visible = visibleRect();
    m_view->getScreen().setRect(visible);
    m_view->drawFrame(visible);
    if (m_view->isResting() && !m_metricsStale) {
        if (++m_restingTicks >= kRestingTicks)
            rest();
    } else {
        m_restingTicks = 0;
    }
}

bool PlBaseView::isTicking() const
{
    return m_timer && m_timer->isActive();
}

void PlBaseView::wake()
{
    m_restingTicks = 0;
    if (m_timer && !m_timer->isActive())
        m_timer->start();
}

void PlBaseView::rest()
{
    m_restingTicks = 0;
    if (m_timer)
        m_timer->stop();
}

void PlBaseView::wakeFromAnyThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread()) {
        wake();
        return;
    }
    // One request in flight is enough; a closed window drops it.
    if (!m_wakePosted.exchange(true))
        taskTarget().post(0, [this] {
            m_wakePosted = false;
            wake();
        });
}

void PlBaseView::showPlace(const XpPoint& place)
{
    m_showingPlace = true;
    scrollTo(place.x, place.y, true);
    m_showingPlace = false;
}

void PlBaseView::endReveal()
{
    if (!m_view)
        return;
    m_view->lock();
    if (auto* style = dynamic_cast<PlUIStyleContents*>(m_view->getStyle()))
        style->setRevealPending(false);
    m_view->unlock();
}

void PlBaseView::onScrolled()
{
    LfScrollCanvas::onScrolled();
    // Neither the layout's placing nor a place the view asked for: the
    // user moved the view (a bar, the wheel, a drag past the edge).
    if (!m_placingView && !m_showingPlace)
        endReveal();
    // The tiles follow at once: a layout before the next frame places the
    // view from what the user sees now.
    if (m_view && m_view->isReady() && !m_placingView)
        m_view->followScroll(visibleRect());
    wake();
}

bool PlBaseView::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification)
        return false;
    wake();
    const int32_t code = static_cast<int32_t>(notification->getCode());
    switch (code) {
    case bbViewCodeContentsChanged:
        m_metricsStale = true;
        break;
    case bbViewCodeStyleSwitched:
        // The view draws nothing until it is laid out again.
        updateScrollMetrics(true);
        break;
    case bbViewCodeArrangeMode: {
        // Only this window's view: another view of the browser keeps its
        // own arrangement.
        const browser::XfNotification* posted = browser::XfNotification::of(notification);
        const XpSharedPtr<browser::XfPointer> source = posted ? posted->getSource() : XpSharedPtr<browser::XfPointer>();
        if (source && source->get() == m_view.get())
            updateScrollMetrics(true);
        break;
    }
    default:
        onViewNotification(code, notification);
        break;
    }
    return true;
}

int32_t PlBaseView::redraw()
{
    invalidate();
    return 0;
}

void PlBaseView::paint(LfPainter* painter)
{
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own || !m_view)
        return;
    const XpRect client = clientRect();
    if (const XpPixmapBgrBitmap* pixmap = m_view->getScreen().getPixmap()) {
        // The screen holds `scale` pixels a unit each way.
        const double scale = m_view->getScreen().getScale();
        const int32_t w = std::min<int32_t>(client.Width(), int32_t(pixmap->GetWidth() / scale));
        const int32_t h = std::min<int32_t>(client.Height(), int32_t(pixmap->GetHeight() / scale));
        own->drawDIB(*pixmap, 0, 0, w, h, 0, 0, int32_t(std::lround(w * scale)), int32_t(std::lround(h * scale)));
    }
    m_view->setFramePending(false);
}

// --- Life ------------------------------------------------------------------------------------

void PlBaseView::onCreate()
{
    LfScrollCanvas::onCreate();
    updateScreenSize();
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kTickMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { tick(); });
    m_timer->start();
    if (m_view)
        m_view->setWakeHandler([this] { wakeFromAnyThread(); });
}

void PlBaseView::onDestroy()
{
    if (m_view)
        m_view->setWakeHandler(nullptr);
    m_timer.reset();
    LfScrollCanvas::onDestroy();
}

void PlBaseView::onSize()
{
    LfScrollCanvas::onSize();
    updateScreenSize();
    if (m_view)
        m_view->setChanged(true);
    updateScrollMetrics(true);
    wake();
}

// --- Input -------------------------------------------------------------------------------------

XpPoint PlBaseView::viewPoint(const LfMouseMessage& message) const
{
    const XpPoint at = scrollPosition();
    return XpPoint(message.x + at.x, message.y + at.y);
}

void PlBaseView::activate()
{
    endReveal();
    setFocus();
    makeActiveView();
}

void PlBaseView::makeActiveView()
{
    if (m_view)
        if (const XpSharedPtr<BbBrowser> browser = m_view->getBrowser())
            browser->setActiveView(m_view);
}

void PlBaseView::onFocusGained()
{
    // The focus came by Tab, or from the program: the keys act on this view
    // as after a click, and go on from the selection (a tile selected by
    // the program, not clicked, has no focus of its own).
    makeActiveView();
    if (!m_view)
        return;
    m_view->lock();
    BbUIStyle* style = m_view->getStyle();
    BbUIObjectVector selected;
    if (style && !style->getFocusObject() && m_view->getSelectedObjects(selected))
        style->setFocus(selected.front(), false);
    m_view->unlock();
}

void PlBaseView::onLeftDown(LfMouseMessage& message)
{
    // The second press of a double click: the double-click message acts.
    if (message.clickCount == 2 || !m_view)
        return;
    activate();
    m_view->clickAt(inputFlags(message.modifiers, message.heldButtons), viewPoint(message));
}

void PlBaseView::onLeftDoubleClick(LfMouseMessage& message)
{
    if (m_view)
        m_view->doubleClickAt(inputFlags(message.modifiers, message.heldButtons), viewPoint(message));
}

void PlBaseView::onLeftUp(LfMouseMessage& message)
{
    if (m_view)
        m_view->releaseAt(inputFlags(message.modifiers, message.heldButtons), viewPoint(message));
}

void PlBaseView::onMiddleDown(LfMouseMessage&)
{
    activate();
}

void PlBaseView::onMouseMove(LfMouseMessage& message)
{
    if (!m_view)
        return;
    m_view->moveTo(inputFlags(message.modifiers, message.heldButtons), viewPoint(message));
    if (pressedButtons() == LF_BUTTON_LEFT)
        autoScroll(XpPoint(message.x, message.y));
}

void PlBaseView::onMouseLeave()
{
    if (m_view)
        m_view->moveTo(0, XpPoint(-1, -1));
}

void PlBaseView::onKeyDown(LfKeyMessage& message)
{
    const int32_t action = keyAction(message.key);
    if (action < 0 || !m_view)
        return;
    const int32_t flags = inputFlags(message.modifiers, 0);
    endReveal();
    // The key walks the tiles as they are now: tiles listed since the last
    // frame are placed first, or End would stop at the last tile placed.
    if (m_view->needsLayout())
        updateScrollMetrics(true);
    m_view->keyDown(flags, action);
    message.handled = true;
}

} // namespace pellora
