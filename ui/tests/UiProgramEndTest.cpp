// A program ends with its main window: a palette that shows again after the
// window closed does not keep it, a signal after the close ends it, and an
// end of the process from inside the event loop (the display lost) ends it
// at once rather than in the middle of the statics.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>

#include "fixtures/WaitBudget.h"
#include "ui/UiProgramEnd.h"

namespace ui_program_end_test {

namespace {

constexpr int kStuck = 99;

// What run() answers; kStuck when the loop had to be ended from outside.
int RunWithBudget(UiProgramEnd& end)
{
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(kStuck); });
    stuck.start(xpfixtures::kWaitBudgetMilliseconds);
    return end.run();
}

// A main window whose close is refused while `keep` says so.
class Window final : public QMainWindow {
public:
    bool keep = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (keep)
            event->ignore();
        else
            QMainWindow::closeEvent(event);
    }
};

bool SignalCaught(int signal)
{
    struct sigaction action {};
    return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN;
}

} // namespace

TEST(UiProgramEndTest, APaletteShownAgainAfterTheCloseDoesNotKeepTheProgram)
{
    Window window;
    window.resize(400, 300);
    window.show();
    auto* palette = new QDialog(&window, Qt::Tool);
    palette->resize(120, 90);
    palette->show();
    UiProgramEnd end(&window, [&window] { window.close(); });
    QTimer::singleShot(0, &window, [&] {
        // A refused close keeps everything; the next one goes ahead, and the
        // palette follows a picture still being read once more.
        window.keep = true;
        window.close();
        EXPECT_FALSE(end.mainWindowClosed());
        window.keep = false;
        window.close();
        palette->hide();
        palette->show();
    });
    EXPECT_EQ(RunWithBudget(end), 0);
    EXPECT_FALSE(palette->isVisible()) << "nothing of the program stays on the screen";
}

TEST(UiProgramEndTest, ASignalAfterTheWindowWentEndsTheProgram)
{
    if (!SignalCaught(SIGTERM))
        GTEST_SKIP() << "the process was started with the end signal ignored";
    Window window;
    window.show();
    int closes = 0;
    const auto close = [&] {
        ++closes;
        window.close();
    };
    {
        // The window hidden otherwise than by its close: nothing is left to
        // ask.
        UiProgramEnd end(&window, close);
        QTimer::singleShot(0, &window, [&] {
            window.hide();
            ::raise(SIGTERM);
        });
        EXPECT_EQ(RunWithBudget(end), 0);
        EXPECT_EQ(closes, 0);
    }
    {
        // With the window shown, the signal closes it as its user does, and
        // the program ends with it.
        window.show();
        UiProgramEnd end(&window, close);
        QTimer::singleShot(0, &window, [] { ::raise(SIGTERM); });
        EXPECT_EQ(RunWithBudget(end), 0);
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(UiProgramEndDeathTest, AnEndFromInsideTheLoopEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The display's connection broke: the window system's layer says so and
    // ends the process. The handlers of the process's end never run (one
    // here would end it with 3).
    EXPECT_EXIT(
        {
            std::atexit([] { std::_Exit(3); });
            QMainWindow window;
            window.show();
            UiProgramEnd end(&window, [&window] { window.close(); });
            QTimer::singleShot(0, [] {
                qWarning("The X11 connection broke (error 1). Did the X11 server die?");
                std::exit(5);
            });
            end.run();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(1), "X11 connection broke");
    // Any other end from inside the loop keeps its code.
    EXPECT_EXIT(
        {
            std::atexit([] { std::_Exit(3); });
            QMainWindow window;
            window.show();
            UiProgramEnd end(&window, [&window] { window.close(); });
            QTimer::singleShot(0, [] { std::exit(7); });
            end.run();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace ui_program_end_test
