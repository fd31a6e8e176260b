/*
 * Runs a dialog, modal or modeless, and turns its controls, Enter, Escape and Qt's accept and
 * reject into command ids. executeCommand offers each id to runCommand first and falls back to
 * onOK or onCancel for the two standard ids. A run starts with onInitDialog, takes its result from
 * the first endDialog and finishes with onDestroy; m_running and m_ended keep a second start or a
 * second end from taking effect.
 */
#include "ui/UiDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDialogOwner.h"

UiDialog::UiDialog(QWidget* parent) : QDialog(parent) {}

UiDialog::~UiDialog() = default;

int32_t UiDialog::doModal()
{
    if (m_running)
        return -1;
    m_running = true;
    m_ended = false;
    m_result = uiIdCancel;
    // Numbers the run, so that a first-idle timer left over from an earlier run does not fire into
    // a later one.
    const uint64_t session = ++m_session;

    uiConnectControlCommands(this, [this](uint32_t id) { executeCommand(id); });
    onInitDialog();
    // onInitDialog may already have called endDialog; the dialog is then never shown and its
    // result is returned at once.
    if (!m_ended) {
        // Opened without a parent, the dialog stands over the window the
        // user works in while it runs.
        const UiDialogParentWhileShown owner(*this);
        applyCloseHint();
        // Runs once the modal loop has taken the events of the showing.
        QTimer::singleShot(0, this, [this, session] {
            if (m_running && !m_ended && m_session == session)
                onFirstIdle();
        });
        QDialog::exec();
    }
    m_running = false;
    onDestroy();
    return m_result;
}

void UiDialog::showModeless()
{
    if (m_running)
        return;
    m_running = true;
    m_ended = false;
    m_result = uiIdCancel;
    ++m_session;
    uiConnectControlCommands(this, [this](uint32_t id) { executeCommand(id); });
    onInitDialog();
    // Ended before it was shown, the dialog emits no finished signal, so the run is closed by hand
    // here.
    if (m_ended) {
        m_running = false;
        onDestroy();
        return;
    }
    applyCloseHint();
    // The connection drops after one signal; otherwise showing the dialog again would add another,
    // and onDestroy would run twice.
    connect(
        this, &QDialog::finished, this,
        [this] {
            m_running = false;
            onDestroy();
        },
        Qt::SingleShotConnection);
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
}

void UiDialog::endDialog(int32_t result)
{
    if (!m_running || m_ended)
        return;
    m_ended = true;
    m_result = result;
    // A hidden dialog has no loop to leave. The base class's done is called directly because
    // accept and reject would come back as commands.
    if (isVisible())
        QDialog::done(result);
}

QWidget* UiDialog::control(uint32_t id) const
{
    return uiFindControl(this, id);
}

void UiDialog::setCloseEnabled(bool enabled)
{
    if (m_closeEnabled == enabled)
        return;
    m_closeEnabled = enabled;
    applyCloseHint();
}

void UiDialog::applyCloseHint()
{
    Qt::WindowFlags flags = windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    flags.setFlag(Qt::WindowCloseButtonHint, m_closeEnabled);
    if (flags == windowFlags())
        return;
    // Setting the flags of a shown window would re-create it, which ends a
    // modal loop; a shown window only has its window-system hints changed.
    if (isVisible()) {
        overrideWindowFlags(flags);
        if (QWindow* window = windowHandle())
            window->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void UiDialog::setDefaultId(uint32_t id)
{
    m_defaultId = id;
    if (auto* button = control<QPushButton>(id))
        button->setDefault(true);
}

uint32_t UiDialog::enterCommand() const
{
    if (m_defaultId != 0)
        return m_defaultId;
    // Without an id from setDefaultId, the first default button that has an id decides, and uiIdOk
    // stands in when there is none.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && uiId(button) != 0)
            return uiId(button);
    }
    return uiIdOk;
}

bool UiDialog::executeCommand(uint32_t id)
{
    if (runCommand(id))
        return true;
    if (id == uiIdOk) {
        onOK();
        return true;
    }
    if (id == uiIdCancel) {
        onCancel();
        return true;
    }
    return false;
}

void UiDialog::keyPressEvent(QKeyEvent* event)
{
    // Ctrl, Alt and Meta combinations go to Qt; Shift+Enter and the keypad's Enter still count as
    // Enter.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        executeCommand(uiIdCancel);
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return: {
        // An enabled button with the focus wins over the default command.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        const uint32_t id = enterCommand();
        // A disabled button blocks its command from the keyboard too, while an id without a
        // control still runs.
        if (QWidget* button = control(id); button && !button->isEnabled())
            return;
        executeCommand(id);
        return;
    }
    default:
        QDialog::keyPressEvent(event);
    }
}

void UiDialog::closeEvent(QCloseEvent* event)
{
    // The dialog ends through endDialog, never by the close itself.
    event->ignore();
    // Once endDialog has been called, a further close event must not start onClose again.
    if (m_closeEnabled && m_running && !m_ended)
        onClose();
}

void UiDialog::accept()
{
    executeCommand(uiIdOk);
}

void UiDialog::reject()
{
    executeCommand(uiIdCancel);
}
