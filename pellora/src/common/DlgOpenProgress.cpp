/*
 * Keeps a modal window up while an open runs elsewhere, and learns of its end only by polling the
 * done callback from a timer. Cancelling asks the open to give up but leaves the window until done
 * is true. The dialog ends with 1, or with 2 if cancelling was asked for.
 */
#include "pellora/common/DlgOpenProgress.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/XpFileOperation.h"
#include "pellora/common/PlFramework.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

// How often the window looks whether the open has returned.
constexpr int kPollMs = 25;

} // namespace

DlgOpenProgress::DlgOpenProgress(QWidget* parent, const XpString& path, std::function<bool()> done,
                                 std::function<void()> cancel)
    : UiDialog(parent), m_done(std::move(done)), m_cancel(std::move(cancel))
{
    setWindowTitle(uiToQString(getLocalizedString(u"Messages/DocumentOpen/Progress/Title")));
    m_name = new QLabel(uiToQString(formatLocalizedString(u"Messages/DocumentOpen/Progress/0",
                                                           XpFileOperation::GetFileName(path))),
                        this);
    uiSetId(m_name, kIdName);
    m_name->setMinimumWidth(320);
    // The open tells no share of its work: the bar only shows it runs.
    m_bar = new QProgressBar(this);
    uiSetId(m_bar, kIdProgressBar);
    // Equal limits make Qt show a busy bar without a percentage.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    auto* cancelButton = new QPushButton(uiToQString(getLocalizedString(u"Strings/Button/Cancel")), this);
    uiSetId(cancelButton, kIdCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_name);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    mapCommand(kIdCancel, [this] { onCancel(); });
    setDefaultId(kIdCancel);

    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, [this] { check(); });
}

DlgOpenProgress::~DlgOpenProgress() = default;

int32_t DlgOpenProgress::DoModal()
{
    // Cleared before the dialog runs, because check() chooses the dialog's result by it.
    m_cancelling = false;
    return doModal();
}

void DlgOpenProgress::onInitDialog()
{
    // An open that has already returned ends the dialog here, and the timer never starts.
    if (m_done && m_done()) {
        endDialog(1);
        return;
    }
    m_poll->start();
}

void DlgOpenProgress::check()
{
    if (!m_done || !m_done())
        return;
    // Stopped first, so that no later tick ends the dialog a second time.
    m_poll->stop();
    // The value tells what was asked, not how the open ended: an open that completes in spite of a
    // cancel still gives 2.
    endDialog(m_cancelling ? 2 : 1);
}

// Esc, the close box and Cancel: the open is asked to give up, and the
// window goes once it has.
void DlgOpenProgress::onCancel()
{
    // A second Esc or click finds the flag set, so the cancel callback runs once.
    if (m_cancelling)
        return;
    m_cancelling = true;
    if (m_cancel)
        m_cancel();
    m_name->setText(uiToQString(getLocalizedString(u"Messages/DocumentOpen/Progress/1")));
    if (QWidget* button = control(kIdCancel))
        button->setEnabled(false);
    // If the open has returned by now, the window goes at once instead of at the next tick.
    check();
}

} // namespace pellora
