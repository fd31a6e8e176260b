/*
 * Shows a small window with a progress bar while a VZK conversion runs, and ends itself when the
 * conversion reports that it has finished. The view's notifications arrive in notify(), which
 * either moves the bar or posts handleEnd() to the dialog's task target, so the dialog is not
 * ended from inside the notification.
 */
#include "tessaro/dialogs/DlgProgress.h"

#include <algorithm>
#include <iterator>

#include <QBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>

#include "framework/BfNotification.h"
#include "framework/BfViewProgress.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace {

constexpr int kMargin = 12;
constexpr int kVzkClientWidth = 300;
constexpr int kVzkClientHeight = 56;

constexpr BfProgressStep kVzkSteps[] = {
    {bfNotificationVzkConversionProgress, bfNotificationVzkConversionProgress, 1.0}};

bool isEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

// --- DlgVZKConvertProgress ------------------------------------------------------

DlgVZKConvertProgress::DlgVZKConvertProgress(QWidget* parent) : UiDialog(parent), m_view(bfCreateView<BfViewProgress>())
{
    m_bar = new QProgressBar(this);
    uiSetId(m_bar, kIdProgressBar);
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(m_bar);
    resize(kVzkClientWidth, kVzkClientHeight);
    m_view->setSteps(kVzkSteps, static_cast<int32_t>(std::size(kVzkSteps)));
    connectPlug(*m_view);
}

DlgVZKConvertProgress::~DlgVZKConvertProgress()
{
    closeAdapter();
    disconnectPlug(*m_view);
    m_view->detach();
}

void DlgVZKConvertProgress::onInitDialog()
{
    setCloseEnabled(false);
    // The width stays at 300; the height is 56 unless the layout needs more, so a layout minimum
    // of 64 gives 64.
    setFixedSize(kVzkClientWidth, std::max(kVzkClientHeight, layout()->totalMinimumSize().height()));
    setWindowTitle(uiText(u"Messages/ConvertVZK/Progress/Title"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_view->start(false);
    // The plug is connected from the constructor on, so the end can be reported before the dialog
    // runs. The posted handleEnd() then returns with m_endHandled still false, and the end is
    // taken up here.
    if (m_endReported && !m_endHandled)
        handleEnd();
}

int32_t DlgVZKConvertProgress::redraw()
{
    m_bar->setValue(static_cast<int>(m_view->progress()));
    return 0;
}

bool DlgVZKConvertProgress::notify(XpSharedPtr<BfNotification> notification)
{
    switch (notification->getCode()) {
    case bfNotificationVzkConversionProgress:
        redraw();
        break;
    case bfNotificationVzkConversionFinished:
        m_endReported = true;
        disconnectPlug(*m_view);
        taskTarget().post(uiMsgProgressDialogEnd, [this] { handleEnd(); });
        break;
    default:
        break;
    }
    return true;
}

void DlgVZKConvertProgress::handleEnd()
{
    // The posted task and onInitDialog() can both get here; m_endHandled lets only the first one
    // end the dialog.
    if (m_endHandled || !isRunning())
        return;
    m_endHandled = true;
    m_view->reset();
    disconnectPlug(*m_view);
    endDialog(m_view->isCancelRequested() || m_view->hasFailed() ? uiIdCancel : uiIdOk);
}

void DlgVZKConvertProgress::keyPressEvent(QKeyEvent* event)
{
    // Return and keypad Enter are swallowed here and do not reach UiDialog.
    if (isEnterKey(event)) {
        event->accept();
        return;
    }
    UiDialog::keyPressEvent(event);
}
