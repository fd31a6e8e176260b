// A signal that asks the program to end runs the program's own end, once no
// modal dialog is open; a second one while that end is pending ends the
// process at once.

#include <gtest/gtest.h>

#include <signal.h>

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

} // namespace

TEST(UiEndSignalsTest, EachEndSignalRunsTheEndOnceNoModalDialogIsOpen)
{
    int ends = 0;
    {
        UiEndSignals watcher([&ends] { ++ends; });
        ASSERT_TRUE(watcher.isWatching());
        int expected = 0;
        for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
            ::raise(signal);
            ++expected;
            EXPECT_TRUE(WaitFor([&] { return ends == expected; })) << signal;
            EXPECT_EQ(watcher.lastSignal(), signal);
        }

        // A dialog that is open is cancelled, as Escape cancels it, before
        // the end runs.
        QDialog dialog;
        dialog.setModal(true);
        dialog.show();
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        ::raise(SIGHUP);
        EXPECT_TRUE(WaitFor([&] { return ends == expected + 1; }));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Without a watcher the signals do what they always do.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction action {};
        ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

TEST(UiEndSignalsDeathTest, ASecondSignalWhileTheEndAsksItsQuestionEndsTheProcessAtOnce)
{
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

}  // namespace ui_end_signals_test
