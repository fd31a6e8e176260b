// A signal that asks the program to end runs the program's own end, once no
// modal dialog is open; a second one while that end is pending ends the
// process at once.

#include <gtest/gtest.h>

#include <signal.h>

#include <map>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "fixtures/WaitBudget.h"
#include "ui/UiEndSignals.h"

namespace ui_end_signals_test {

namespace {

bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, xpfixtures::kWaitBudgetMilliseconds);
}

// What the process does on the signal now.
void (*handlerOf(int signal))(int)
{
    struct sigaction action {};
    return ::sigaction(signal, nullptr, &action) == 0 ? action.sa_handler : nullptr;
}

} // namespace

TEST(UiEndSignalsTest, EachEndSignalRunsTheEndOnceNoModalDialogIsOpen)
{
    // A signal the process was started with ignored (a background job's
    // Ctrl+C, nohup's hang-up) stays ignored; the others are caught.
    const int kSignals[] = {SIGINT, SIGHUP, SIGTERM};
    std::map<int, bool> ignoredAtStart;
    for (const int signal : kSignals)
        ignoredAtStart[signal] = handlerOf(signal) == SIG_IGN;
    int ends = 0;
    {
        UiEndSignals watcher([&ends] { ++ends; });
        ASSERT_TRUE(watcher.isWatching());
        int expected = 0;
        int caught = 0;
        for (const int signal : kSignals) {
            ::raise(signal);
            if (ignoredAtStart[signal]) {
                // Dropped on raising: nothing can come of it.
                QCoreApplication::processEvents();
                EXPECT_EQ(ends, expected) << signal << " was ignored when the process started";
                continue;
            }
            ++expected;
            caught = signal;
            EXPECT_TRUE(WaitFor([&] { return ends == expected; })) << signal;
            EXPECT_EQ(watcher.lastSignal(), signal);
        }
        if (caught == 0)
            GTEST_SKIP() << "every end signal was ignored when the process started";

        // A dialog that is open is cancelled, as Escape cancels it, before
        // the end runs.
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        ::raise(caught);
        EXPECT_TRUE(WaitFor([&] { return ends == expected + 1; }));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Without a watcher the signals do what they did before it.
    for (const int signal : kSignals)
        EXPECT_EQ(handlerOf(signal), ignoredAtStart[signal] ? SIG_IGN : SIG_DFL) << signal;
}

TEST(UiEndSignalsDeathTest, ASecondSignalWhileTheEndAsksItsQuestionEndsTheProcessAtOnce)
{
    if (handlerOf(SIGTERM) == SIG_IGN)
        GTEST_SKIP() << "the process was started with the end signal ignored";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The end asks about unsaved work, and nobody answers; the
            // session asks again meanwhile.
            UiEndSignals watcher([] {
                QDialog question;
                QTimer::singleShot(0, [] { ::raise(SIGTERM); });
                question.exec();
            });
            ::raise(SIGTERM);
            WaitFor([] { return false; });
            std::_Exit(3);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace ui_end_signals_test
