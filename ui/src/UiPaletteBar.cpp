#include "ui/UiPaletteBar.h"

#include <QMouseEvent>

#include "ui/UiAccelTable.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"

UiPaletteBar::UiPaletteBar(QWidget* owner, uint32_t controlId) : QWidget(owner, Qt::Tool), m_controlId(controlId)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (UiApp* app = UiApp::instance())
        app->commandRouter().attachPalette(this, this);
}

UiPaletteBar::~UiPaletteBar()
{
    if (UiApp* app = UiApp::instance())
        app->commandRouter().detach(this);
}

void UiPaletteBar::floatAt(const QPoint& topLeft)
{
    // A window's position is that of its frame.
    move(topLeft);
    showBar(true);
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
    setFocusPolicy(Qt::NoFocus);
    for (QWidget* control : findChildren<QWidget*>()) {
        if (!UiAccelTable::isTextBox(control))
            control->setFocusPolicy(Qt::NoFocus);
    }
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
