#include "ui/UiProgramEnd.h"

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include "platform/XpEndSignals.h"
#include "ui/UiEndSignals.h"

namespace {

// While the event loop of run() runs.
std::atomic<bool> g_inLoop{false};
// Messages may come from any thread.
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

// The program's last words, said once.
std::function<void()> g_lastWords;
std::atomic<bool> g_lastWordsSaid{false};

void SayLastWords()
{
    if (g_lastWords && !g_lastWordsSaid.exchange(true))
        g_lastWords();
}

// The process ends from inside the event loop: at once, by the signals'
// own action from here on.
[[noreturn]] void EndFromInside(int code)
{
    SayLastWords();
    xpReleaseEndSignals();
    std::fflush(nullptr);
    std::_Exit(code);
}

extern "C" void EndOnExit(int code, void*)
{
    if (g_inLoop.load())
        EndFromInside(code);
}

// The window system's layer says why it ends the process when its
// connection to the display broke, and then ends it: the end comes here,
// before the process's exit handlers.
void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (const QtMessageHandler previous = g_previousHandler.load())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtWarningMsg && g_inLoop.load() && message.startsWith(QLatin1String("The X11 connection broke")))
        EndFromInside(1);
}

// Holds the guards of run()'s event loop.
class LoopGuard {
public:
    LoopGuard()
    {
        static const bool registered = ::on_exit(&EndOnExit, nullptr) == 0;
        (void)registered;
        g_previousHandler = qInstallMessageHandler(&OnMessage);
        g_inLoop = true;
    }
    ~LoopGuard()
    {
        g_inLoop = false;
        qInstallMessageHandler(g_previousHandler.exchange(nullptr));
    }
    LoopGuard(const LoopGuard&) = delete;
    LoopGuard& operator=(const LoopGuard&) = delete;
};

} // namespace

UiProgramEnd::UiProgramEnd(QWidget* mainWindow, std::function<void()> close)
    : m_window(mainWindow), m_close(std::move(close))
{
    if (mainWindow) {
        mainWindow->installEventFilter(this);
        connect(mainWindow, &QObject::destroyed, this, [this] { endWhenClosed(); }, Qt::QueuedConnection);
    }
    m_signals = std::make_unique<UiEndSignals>([this] {
        // Closed already (an answer it waited for, a close that came with
        // the signal): nothing is left to ask.
        if (mainWindowClosed())
            end();
        else if (m_close)
            m_close();
    });
}

void UiProgramEnd::setLastWords(std::function<void()> lastWords)
{
    g_lastWords = std::move(lastWords);
    g_lastWordsSaid = false;
    m_signals->setAtOnce([] { SayLastWords(); });
}

UiProgramEnd::~UiProgramEnd()
{
    g_lastWords = nullptr;
    if (m_window)
        m_window->removeEventFilter(this);
}

bool UiProgramEnd::mainWindowClosed() const { return !m_window || !m_window->isVisible(); }

int UiProgramEnd::run()
{
    if (m_ended)
        return 0;
    const LoopGuard guard;
    return QApplication::exec();
}

bool UiProgramEnd::eventFilter(QObject* watched, QEvent* event)
{
    // Whether the close went ahead is known once its handlers ran.
    if (watched == m_window && event->type() == QEvent::Close)
        QTimer::singleShot(0, this, [this] { endWhenClosed(); });
    return QObject::eventFilter(watched, event);
}

void UiProgramEnd::endWhenClosed()
{
    if (!m_ended && mainWindowClosed())
        end();
}

void UiProgramEnd::end()
{
    if (m_ended)
        return;
    m_ended = true;
    // Nothing of the program stays on the screen without its window.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != m_window && window->isVisible())
            window->hide();
    QCoreApplication::exit(0);
}
