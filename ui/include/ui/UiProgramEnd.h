#pragma once
// UiProgramEnd: a program ends with its main window, in every state.
//
// run() runs the application's event loop until the main window's close
// went ahead (File > Exit, its close box, the end a signal asks for) or the
// window is gone; then every other window of the program is hidden and the
// loop ends with 0. Qt's own end when the last window closes is not relied
// on: it counts only windows without an owner, and any window that shows
// after that moment (a palette that follows a picture still being read)
// takes the end back, leaving a process without a window that listens to
// nobody.
//
// The end signals (UiEndSignals) run `close`, which closes the main window
// as its user does; one that comes once the main window has closed ends the
// loop at once.
//
// A process end from inside the event loop (the window system's layer ends
// the process when its connection to the display breaks) ends at once with
// the end's code, the signals back at their own action: the statics are not
// taken down under the threads that still run, which could stop the process
// half-way, deaf to every signal that asks it to end.
//
// The program's last words (setLastWords) run before any end that does not
// go through its window: a second end signal, the display's connection
// broken. They must be quick and ask nothing, and may run on any thread.
//
// One per program, made on the user-interface thread once the main window
// exists.

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QWidget>

class UiEndSignals;

class UiProgramEnd : public QObject {
public:
    UiProgramEnd(QWidget* mainWindow, std::function<void()> close);
    ~UiProgramEnd() override;
    UiProgramEnd(const UiProgramEnd&) = delete;
    UiProgramEnd& operator=(const UiProgramEnd&) = delete;

    // The application's event loop; its code.
    int run();
    // Whether the main window has closed (or is gone).
    bool mainWindowClosed() const;
    const UiEndSignals& endSignals() const { return *m_signals; }
    void setLastWords(std::function<void()> lastWords);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endWhenClosed();
    void end();

    QPointer<QWidget> m_window;
    std::function<void()> m_close;
    std::unique_ptr<UiEndSignals> m_signals;
    bool m_ended = false;
};
