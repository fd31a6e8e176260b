#pragma once
// Waits of the window tests: the user-interface thread's events are served
// until the state looked for holds, for at most the tests' wait budget.

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QEventLoop>

#include "fixtures/WaitBudget.h"

namespace xptest {

// Serves the events until the condition holds; false once the tests' wait
// budget is spent without it.
inline bool serveUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace xptest
