#include "ui/UiEndSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>

#include "platform/XpEndSignals.h"
#include "ui/UiDialog.h"

namespace {

// Cancels the modal dialogs that are open, as their user's Escape does;
// true while one is left, or while the event loop of one (or of other work
// that waits) still runs: the end comes once the code that waited has gone
// on from there.
bool CancelModalDialogs()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible() && dialog->isModal()) {
            if (auto* own = dynamic_cast<UiDialog*>(dialog))
                own->cancelForEnd();
            else
                dialog->reject();
        }
    return UiHeldRequests::modalDialogOpen() || QThread::currentThread()->loopLevel() > 1;
}

} // namespace

UiEndSignals::UiEndSignals(std::function<void()> end)
    : m_end(std::move(end)),
      // Until the end runs, a dialog that opens meanwhile is cancelled too.
      m_held([] { return CancelModalDialogs(); })
{
    const int pipe = xpCatchEndSignals();
    if (pipe < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(pipe, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        int count = 0;
        if (const int signal = xpTakeEndSignal(&count))
            request(signal, count);
    });
    // A signal that came before the watcher was made is answered too, once
    // the event loop runs.
    int count = 0;
    if (const int early = xpTakeEndSignal(&count))
        QMetaObject::invokeMethod(this, [this, early, count] { request(early, count); }, Qt::QueuedConnection);
}

UiEndSignals::~UiEndSignals()
{
    m_notifier.reset();
    xpReleaseEndSignals();
}

void UiEndSignals::request(int signal, int count)
{
    // Asked again before the first request was seen: as a second request.
    if (m_ending || count > 1) {
        if (m_atOnce)
            m_atOnce();
        xpEndAtOnce(signal);
        return;
    }
    m_lastSignal = signal;
    m_ending = true;
    m_held.add([this] {
        if (m_end)
            m_end();
        // The user kept the program: a later signal asks again.
        m_ending = false;
    });
}
