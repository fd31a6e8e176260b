/*
 * Two modal progress dialogs, one for document jobs and one for a VZK conversion, each plugged
 * into a progress view that it creates. Notifications move the bar; one that reports the end sets
 * m_endReported and posts handleEnd, which closes the dialog or, in the first one with m_keepOpen,
 * swaps Cancel for Close. The end can come before the dialog runs, so onInitDialog looks for it
 * too, as does the first dialog's DoModal. m_endHandled keeps it from being handled twice.
 */
#include "tessaro/DlgProgress.h"

#include <iterator>

#include <QKeyEvent>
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

// The layout of the dialog, in pixels.
constexpr int kClientWidth = 360;
constexpr int kClientHeight = 270;
constexpr QRect kNameRect(12, 12, 336, 20);
constexpr QRect kBarRect(12, 38, 280, 18);
constexpr QRect kPercentRect(300, 38, 48, 18);
constexpr QRect kMessagesRect(12, 64, 336, 160);
constexpr QRect kButtonRect(268, 232, 80, 26);

constexpr int kVzkClientWidth = 300;
constexpr int kVzkClientHeight = 56;
constexpr QRect kVzkBarRect(12, 19, 276, 18);

// Saving: the conversion of the image, then the writing of the file.
constexpr BfProgressStep kSaveSteps[] = {{bfNotificationUpdateRect, bfNotificationConversionFinished, 10.0},
                                         {bfOperationDocumentWrite, bfNotificationDocumentWritten, 1.0}};
constexpr BfProgressStep kVzkSteps[] = {
    {bfNotificationVzkConversionProgress, bfNotificationVzkConversionProgress, 1.0}};

// "%.1lf%%" of the percentage, rounded to nearest whatever the thread's
// rounding mode.
QString percentText(double percent)
{
    XpFpuRoundingGuard nearest;
    XpString text;
    text.Format(u"%.1lf%%", percent);
    return uiToQString(text);
}

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter.
bool isEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

DlgProgress::DlgProgress(QWidget* parent)
    : UiDialog(parent), m_view(new BfViewProgress()), m_messageKey(u"Messages/DocumentWrite")
{
    m_name = new QLabel(this);
    uiSetId(m_name, kIdName);
    // Plain text shows a file name as it is, even if it holds markup characters.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setGeometry(kNameRect);
    m_bar = new QProgressBar(this);
    uiSetId(m_bar, kIdProgressBar);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(kBarRect);
    m_percent = new QLabel(this);
    uiSetId(m_percent, kIdPercent);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_percent->setGeometry(kPercentRect);
    m_messages = new QTreeWidget(this);
    uiSetId(m_messages, kIdMessages);
    m_messages->setHeaderHidden(true);
    m_messages->setGeometry(kMessagesRect);
    m_cancel = new QPushButton(uiToQString(bfGetString(u"Strings/Button/Cancel")), this);
    uiSetId(m_cancel, kIdCancel);
    m_cancel->setGeometry(kButtonRect);
    // An auto-default button would be pressed by Enter while it has the focus.
    m_cancel->setAutoDefault(false);
    m_close = new QPushButton(uiToQString(bfGetString(u"Strings/Button/Close")), this);
    uiSetId(m_close, kIdClose);
    // Close shares its place with Cancel; onInitDialog and handleEnd show one of them at a time.
    m_close->setGeometry(kButtonRect);
    m_close->setAutoDefault(false);
    resize(kClientWidth, kClientHeight);

    mapCommand(kIdCancel, [this] { requestCancel(); });
    mapCommand(kIdClose, [this] {
        leaveView();
        endDialog(uiIdOk);
    });

    m_view->setSteps(kSaveSteps, static_cast<int32_t>(std::size(kSaveSteps)));
    connectPlug(*m_view);
}

DlgProgress::~DlgProgress()
{
    closeAdapter();
    // The view is detached last, since unplugging still needs it. leaveView or notify may have
    // unplugged it already.
    disconnectPlug(*m_view);
    m_view->detach();
}

void DlgProgress::setDocument(const XpSharedPtr<BfDocument>& document)
{
    m_view->setDocument(document);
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

// Joins a cancel, a failure the view knows of, and a writer's failure that DoModal found by asking
// the writer itself.
bool DlgProgress::endedBadly() const
{
    return m_view->isCancelRequested() || m_view->hasFailed() || m_writerFailed;
}

// Each way of ending the dialog passes through here first. DoModal and handleEnd ask endedBadly
// only afterwards, so they rely on the view's cancel and failure states outlasting the reset.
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
        // With both flags set, this failure takes the same way as a reported end: the early return
        // below or, with m_keepOpen, handleEnd from onInitDialog.
        m_writerFailed = true;
        m_endReported = true;
    }
    // A job that is already over gives its result without the dialog being shown. With m_keepOpen
    // the dialog opens all the same, unless the job was cancelled.
    if (m_endReported && !m_endHandled && (!m_keepOpen || m_view->isCancelRequested())) {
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
    // Without the message list the button moves up by its height and the
    // dialog is shortened as much.
    const int shortened = m_showMessages ? 0 : kMessagesRect.height();
    m_messages->setVisible(m_showMessages);
    // Without the list the buttons stand at 232 - 160 = 72 and the dialog is 270 - 160 = 110 high.
    m_cancel->move(kButtonRect.left(), kButtonRect.top() - shortened);
    m_close->move(m_cancel->pos());
    setFixedSize(kClientWidth, kClientHeight - shortened);
    m_close->hide();
    m_cancel->show();
    // The view is started first, because updateTexts asks it for the current step and the
    // progress.
    m_view->start(m_keepOpen);
    updateTexts();
    // The posted handleEnd may have run too early and done nothing, so the end is taken up here.
    // If that call is still waiting, m_endHandled makes it return at once.
    if (m_endReported && !m_endHandled)
        handleEnd();
}

void DlgProgress::updateTexts()
{
    // An empty message key leaves title and name alone; only the percentage is brought up to date.
    if (!m_messageKey.IsEmpty()) {
        setWindowTitle(uiToQString(bfGetString(m_messageKey + u"/Progress/Title")));
        const XpSharedPtr<BfDocument> document = m_view->document();
        if (document) {
            XpString name = document->fileName();
            // Variant 0 names the document. In the writing step, while the writer runs, variant 1
            // names the destination file instead, with the default key from
            // Messages/DocumentWrite/Progress/1.
            const char16_t* variant = u"0";
            if (m_view->stepCode(m_view->currentStep()) == bfOperationDocumentWrite && m_writer &&
                m_writer->isRunning()) {
                name = XpFileOperation::GetLastComponent(m_writer->destinationPath());
                variant = u"1";
            }
            XpString text;
            // The looked-up text serves as the format, so a translation may hold at most one
            // placeholder, and that one for a string.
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
    // The label rounds where the bar truncates: 45.67 sets the bar to 456 and the label to 45.7%.
    m_percent->setText(percentText(percent));
}

void DlgProgress::updatePercent()
{
    // After a cancel or a failure the last percentage stays, so late progress no longer moves the
    // bar.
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
        m_endReported = true;
        // A dialog that stays open keeps its plug, so that further messages can still reach the
        // list.
        if (!m_keepOpen || m_view->isCancelRequested())
            disconnectPlug(*m_view);
        // The end is posted rather than handled here, so the view isn't reset in the middle of its
        // own notification.
        taskTarget().post(uiMsgProgressDialogEnd, [this] { handleEnd(); });
        break;
    case bfNotificationBatchMessage:
        // The cast also covers a notification without data: a null pointer stays null and no line
        // is added.
        if (const auto* text = dynamic_cast<const BfData<XpString>*>(notification->getData().get())) {
            // A message that belongs to no document opens a new group; those with a document go
            // below it.
            const bool newGroup = !notification->getDocument();
            // The text is copied into the posted call, which may run after the notification is
            // gone.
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
    if (!m_keepOpen || m_view->isCancelRequested()) {
        leaveView();
        endDialog(endedBadly() ? uiIdCancel : uiIdOk);
        return;
    }
    // From here on the dialog waits for the user. As m_endHandled is set, onCancel now lets Esc
    // and the close box through.
    setCloseEnabled(true);
    m_cancel->hide();
    m_close->move(m_cancel->pos());
    m_close->show();
    m_close->setFocus();
    showPercent(100.0);
    m_name->clear();
}

void DlgProgress::addMessageLine(const XpString& text, bool newGroup)
{
    if (!m_showMessages)
        return;
    QString line = uiToQString(text);
    // The pair goes first so that a line break of two characters becomes one space, not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTreeWidgetItem* item;
    // A document's line that comes before any group stands at the top level but doesn't become a
    // group itself, so the next line isn't hung below it.
    if (newGroup || !m_currentGroup) {
        item = new QTreeWidgetItem(m_messages, QStringList(line));
        if (newGroup)
            m_currentGroup = item;
    } else {
        item = new QTreeWidgetItem(m_currentGroup, QStringList(line));
        m_currentGroup->setExpanded(true);
    }
    m_messages->scrollToItem(item);
}

void DlgProgress::requestCancel()
{
    // The button is disabled at once so that the cancel is requested only once. The dialog itself
    // stays until the view reports the end.
    m_cancel->setEnabled(false);
    m_view->cancel();
}

void DlgProgress::onCancel()
{
    // Esc and the close box: nothing while the job runs.
    if (!m_endHandled)
        return;
    // Leaving a finished job this way counts as OK, just as the Close button does.
    leaveView();
    endDialog(uiIdOk);
}

void DlgProgress::keyPressEvent(QKeyEvent* event)
{
    // Enter is swallowed here, so it can't reach the base class and end the dialog by chance.
    if (isEnterKey(event)) {
        event->accept();
        return;
    }
    UiDialog::keyPressEvent(event);
}

// --- DlgVZKConvertProgress ------------------------------------------------------

DlgVZKConvertProgress::DlgVZKConvertProgress(QWidget* parent) : UiDialog(parent), m_view(new BfViewProgress())
{
    m_bar = new QProgressBar(this);
    uiSetId(m_bar, kIdProgressBar);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(kVzkBarRect);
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
    // Closing isn't enabled again in this dialog; it goes away by itself when handleEnd runs.
    setCloseEnabled(false);
    setFixedSize(kVzkClientWidth, kVzkClientHeight);
    setWindowTitle(uiToQString(bfGetString(u"Messages/ConvertVZK/Progress/Title")));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // The other dialog passes m_keepOpen here; this one ends with its job, hence false.
    m_view->start(false);
    if (m_endReported && !m_endHandled)
        handleEnd();
}

int32_t DlgVZKConvertProgress::redraw()
{
    // The range is 0 to 100, so the progress needs no factor; 45.9 shows as 45.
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
        // The plug can go without a condition, as this dialog shows nothing after the end.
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
    // A call that arrives before the dialog runs is dropped, and onInitDialog then finds the end
    // through m_endReported.
    if (m_endHandled || !isRunning())
        return;
    m_endHandled = true;
    m_view->reset();
    disconnectPlug(*m_view);
    // The result is read after the reset, so it relies on the view still knowing of a cancel or a
    // failure.
    endDialog(m_view->isCancelRequested() || m_view->hasFailed() ? uiIdCancel : uiIdOk);
}

void DlgVZKConvertProgress::keyPressEvent(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        event->accept();
        return;
    }
    UiDialog::keyPressEvent(event);
}
