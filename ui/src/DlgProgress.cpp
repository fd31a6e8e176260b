#include "ui/DlgProgress.h"

#include <algorithm>
#include <iterator>

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "base/XpFileOperation.h"
#include "base/XpThread.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfViewProgress.h"
#include "framework/IBfWriterProgress.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace {

// The least size of the dialog, in pixels; the layouts widen it for larger
// fonts, and the user may make it larger.
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 270;
constexpr int kMargin = 12;
constexpr int kMessagesHeight = 160;
constexpr int kButtonWidth = 80;

// Saving: the conversion of the image, then the writing of the file.
constexpr BfProgressStep kSaveSteps[] = {{bfNotificationUpdateRect, bfNotificationConversionFinished, 10.0},
                                         {bfOperationDocumentWrite, bfNotificationDocumentWritten, 1.0}};

// "%.1lf%%" of the percentage, rounded to nearest whatever the thread's
// rounding mode.
QString percentText(double percent)
{
    XpFpuRoundingGuard nearest;
    XpString text;
    text.Format(u"%.1lf%%", percent);
    return uiToQString(text);
}

bool isEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

DlgProgress::DlgProgress(QWidget* parent, const DlgProgressIds& ids)
    : UiDialog(parent), m_ids(ids), m_view(bfCreateView<BfViewProgress>()), m_messageKey(u"Messages/DocumentWrite")
{
    m_name = new QLabel(this);
    uiSetId(m_name, m_ids.name);
    m_name->setTextFormat(Qt::PlainText);
    // A long name is cut at the edge rather than widening the dialog.
    m_name->setMinimumWidth(1);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_bar = new QProgressBar(this);
    uiSetId(m_bar, m_ids.progressBar);
    m_bar->setTextVisible(false);
    m_percent = new QLabel(this);
    uiSetId(m_percent, m_ids.percent);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for the widest text it shows, in whatever font.
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(percentText(100.0)) + 4);
    m_messages = new QTreeWidget(this);
    uiSetId(m_messages, m_ids.messages);
    m_messages->setHeaderHidden(true);
    // Long lines are shown whole: the list scrolls sideways.
    m_messages->setTextElideMode(Qt::ElideNone);
    m_messages->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_messages->header()->setStretchLastSection(false);
    m_messages->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_messages->setMinimumHeight(kMessagesHeight / 2);
    m_cancel = new QPushButton(uiText(u"Strings/Button/Cancel"), this);
    uiSetId(m_cancel, m_ids.cancel);
    m_cancel->setAutoDefault(false);
    m_close = new QPushButton(uiText(u"Strings/Button/Close"), this);
    uiSetId(m_close, m_ids.close);
    m_close->setAutoDefault(false);
    for (QPushButton* button : {m_cancel, m_close})
        button->setMinimumWidth(std::max(kButtonWidth, button->sizeHint().width()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(m_name);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(m_bar, 1);
    barRow->addWidget(m_percent);
    layout->addLayout(barRow);
    layout->addWidget(m_messages, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_cancel);
    buttonRow->addWidget(m_close);
    layout->addLayout(buttonRow);
    resize(kClientWidth, kClientHeight);

    mapCommand(m_ids.cancel, [this] { requestCancel(); });
    mapCommand(m_ids.close, [this] {
        leaveView();
        endDialog(cancelled() ? uiIdCancel : uiIdOk);
    });

    m_view->setSteps(kSaveSteps, static_cast<int32_t>(std::size(kSaveSteps)));
    connectPlug(*m_view);
}

DlgProgress::~DlgProgress()
{
    closeAdapter();
    disconnectPlug(*m_view);
    m_view->detach();
}

void DlgProgress::setDocument(const XpSharedPtr<BfDocument>& document)
{
    m_view->setDocument(document);
}

void DlgProgress::setKeepOpen(bool keepOpen)
{
    // Kept open, the dialog is a batch's, ended by the batch's end; any
    // other ends with its own job, whatever batch ends meanwhile.
    m_keepOpen = keepOpen;
    m_view->setFollowsBatch(keepOpen);
}

void DlgProgress::setWriter(const XpSharedPtr<IBfWriterProgress>& writer)
{
    m_writer = writer;
}

void DlgProgress::setOperationCode(int32_t code)
{
    m_view->setOperationCode(code);
}

void DlgProgress::setSteps(const BfProgressStep* steps, int32_t count)
{
    m_view->setSteps(steps, count);
}

void DlgProgress::setItemCount(int32_t count)
{
    m_view->setItemCount(count);
}

bool DlgProgress::endedBadly() const
{
    return cancelled() || m_view->hasFailed() || m_writerFailed;
}

bool DlgProgress::cancelled() const
{
    return m_cancelled || m_view->isCancelRequested();
}

bool DlgProgress::closesAtEnd() const
{
    return !m_keepOpen || (cancelled() && !m_keepOpenAfterCancel);
}

void DlgProgress::leaveView()
{
    m_view->reset();
    disconnectPlug(*m_view);
}

int32_t DlgProgress::DoModal()
{
    // A writer that failed at once may not have reached the view yet: the
    // writer itself tells.
    if (!m_endReported && m_writer && m_writer->isFinished() && m_writer->result() != XP_OK) {
        m_writerFailed = true;
        m_endReported = true;
    }
    if (m_endReported && !m_endHandled && closesAtEnd()) {
        m_endHandled = true;
        leaveView();
        return endedBadly() ? uiIdCancel : uiIdOk;
    }
    return doModal();
}

void DlgProgress::onInitDialog()
{
    setCloseEnabled(false);
    m_bar->setRange(0, kBarRange);
    m_bar->setValue(0);
    // Without the message list the button moves up and the dialog is
    // shortened as much; with it the dialog can be made larger.
    m_messages->setVisible(m_showMessages);
    m_close->hide();
    m_cancel->show();
    layout()->activate();
    const QSize least = layout()->totalMinimumSize();
    if (m_showMessages) {
        setMinimumSize(std::max(kClientWidth, least.width()), least.height());
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(std::max(kClientWidth, least.width()), std::max(kClientHeight, least.height() + kMessagesHeight / 2));
    } else {
        // Only as high as its controls, and as wide as the user wants.
        setMinimumSize(std::max(kClientWidth, least.width()), least.height());
        setMaximumHeight(least.height());
        resize(std::max(kClientWidth, least.width()), least.height());
    }
    m_view->start(m_keepOpen);
    updateTexts();
    if (m_endReported && !m_endHandled)
        handleEnd();
}

void DlgProgress::updateTexts()
{
    if (!m_messageKey.IsEmpty()) {
        setWindowTitle(uiText(m_messageKey + u"/Progress/Title"));
        const XpSharedPtr<BfDocument> document = m_view->document();
        if (document) {
            XpString name = document->fileName();
            const char16_t* variant = u"0";
            if (m_view->stepCode(m_view->currentStep()) == bfOperationDocumentWrite && m_writer &&
                m_writer->isRunning()) {
                name = XpFileOperation::GetLastComponent(m_writer->destinationPath());
                variant = u"1";
            }
            XpString text;
            text.Format(bfGetString(m_messageKey + u"/Progress/" + variant).GetString(), name.GetString());
            m_name->setText(uiToQString(text));
        } else {
            m_name->clear();
        }
    }
    updatePercent();
}

void DlgProgress::showPercent(double percent)
{
    // The bar truncates, as every conversion of the program does.
    m_bar->setValue(static_cast<int>(percent * 10.0));
    m_percent->setText(percentText(percent));
}

void DlgProgress::updatePercent()
{
    if (!endedBadly())
        showPercent(m_view->progress());
}

int32_t DlgProgress::redraw()
{
    updatePercent();
    return 0;
}

bool DlgProgress::notify(XpSharedPtr<BfNotification> notification)
{
    switch (notification->getCode()) {
    case bfNotificationDocumentRead:
    case bfNotificationStepFinished:
    case bfNotificationItemFinished:
        updateTexts();
        break;
    case bfNotificationOperationFinished:
    case bfNotificationOperationCancelled:
    case bfNotificationOperationError:
    case bfNotificationBatchFinished:
        // Staying open after a cancel, the dialog waits for the batch's
        // own end: its file may stop first, and the lines that tell what
        // became of the others follow.
        if (m_keepOpen && m_keepOpenAfterCancel && cancelled() && notification->getCode() != bfNotificationBatchFinished)
            break;
        m_endReported = true;
        if (closesAtEnd())
            disconnectPlug(*m_view);
        taskTarget().post(uiMsgProgressDialogEnd, [this] { handleEnd(); });
        break;
    case bfNotificationBatchMessage:
        if (const auto* text = dynamic_cast<const BfData<XpString>*>(notification->getData().get())) {
            const bool newGroup = !notification->getDocument();
            taskTarget().post(uiMsgProgressDialogLine,
                              [this, line = text->value(), newGroup] { addMessageLine(line, newGroup); });
        }
        break;
    default:
        break;
    }
    return true;
}

void DlgProgress::handleEnd()
{
    // Before the dialog runs, DoModal or onInitDialog take the end.
    if (m_endHandled || !isRunning())
        return;
    m_endHandled = true;
    if (closesAtEnd()) {
        leaveView();
        endDialog(endedBadly() ? uiIdCancel : uiIdOk);
        return;
    }
    setCloseEnabled(true);
    m_cancel->hide();
    m_close->move(m_cancel->pos());
    m_close->show();
    m_close->setFocus();
    if (cancelled()) {
        // The bar stays where the run stopped.
        m_name->setText(uiText(m_messageKey + u"/Progress/Cancelled"));
        return;
    }
    showPercent(100.0);
    m_name->clear();
}

void DlgProgress::addMessageLine(const XpString& text, bool newGroup)
{
    if (!m_showMessages)
        return;
    QString line = uiToQString(text);
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTreeWidgetItem* item;
    if (newGroup || !m_currentGroup) {
        item = new QTreeWidgetItem(m_messages, QStringList(line));
        if (newGroup)
            m_currentGroup = item;
    } else {
        item = new QTreeWidgetItem(m_currentGroup, QStringList(line));
        m_currentGroup->setExpanded(true);
    }
    m_messages->scrollToItem(item);
    widenToShow(item);
}

void DlgProgress::widenToShow(QTreeWidgetItem* item)
{
    // A line the list cannot show whole widens the dialog about its centre,
    // as far as the screen leaves room; a longer one scrolls sideways.
    if (!isVisible())
        return;
    int depth = 1;
    for (const QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        ++depth;
    const int needed = depth * m_messages->indentation() + m_messages->fontMetrics().horizontalAdvance(item->text(0)) +
                       m_messages->verticalScrollBar()->sizeHint().width() + 2 * m_messages->frameWidth() + 8;
    const int shortBy = needed - m_messages->viewport()->width();
    if (shortBy <= 0)
        return;
    const QScreen* place = screen();
    if (!place)
        return;
    const QRect room = place->availableGeometry();
    const int frameExtra = frameGeometry().width() - width();
    const int widest = room.width() * 9 / 10 - frameExtra;
    const int wider = std::min(width() + shortBy, widest);
    if (wider <= width())
        return;
    const QRect frame = frameGeometry();
    int left = frame.left() - (wider - width()) / 2;
    left = std::clamp(left, room.left(), std::max(room.left(), room.right() + 1 - (wider + frameExtra)));
    move(left, frame.top());
    resize(wider, height());
}

void DlgProgress::requestCancel()
{
    m_cancel->setEnabled(false);
    m_cancelled = true;
    m_view->cancel();
}

void DlgProgress::cancelForEnd()
{
    if (m_endHandled || !isRunning())
        onCancel();
    else if (m_cancel->isEnabled())
        requestCancel();
}

void DlgProgress::onCancel()
{
    // Esc and the close box: nothing while the job runs.
    if (!m_endHandled)
        return;
    leaveView();
    endDialog(cancelled() ? uiIdCancel : uiIdOk);
}

void DlgProgress::keyPressEvent(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        event->accept();
        return;
    }
    UiDialog::keyPressEvent(event);
}
