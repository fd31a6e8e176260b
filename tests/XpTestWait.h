#pragma once
// Waits of the window tests: the user-interface thread's events are served
// until the state looked for holds, for at most the tests' wait budget.

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include "fixtures/WaitBudget.h"

namespace xptest {

// What a wait does with the objects whose deletion was deferred: a test's
// own loop is not the event loop that would delete them.
enum class DeferredDeletes { Kept, Run };

// Serves the events until the condition holds; false once the tests' wait
// budget is spent without it. Between two looks the thread sleeps in the
// event loop until an event comes, and looks again at least every few
// milliseconds, since a worker may change the state without telling the
// window: a long wait leaves the processors to the threads it waits for
// instead of spinning through an empty queue.
inline bool serveUntil(const std::function<bool()>& done, DeferredDeletes deferred = DeferredDeletes::Kept)
{
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    QTimer look;
    look.start(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (deferred == DeferredDeletes::Run)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace xptest
