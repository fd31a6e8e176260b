#pragma once
// UiTestDriver: the hands of a test on a built program it started, where no
// window system takes input from outside (the headless platform, a display
// without a tool that types): with the environment variable XP_TEST_DRIVER
// naming a pipe (FIFO) the test made, the program reads one request a line
// from it and carries it out as its user's hand would, answering each on
// standard output with a line that begins "driver: ". Without the variable
// nothing is made and nothing is read.
//
//   menu ID       clicks the main window's menu item with the command id;
//                 "menu ID done", or "disabled" (greyed), "blocked" (a modal
//                 dialog is open), "missing"
//   item ID       the menu item's state as its menu shows it, not clicked:
//                 "item ID enabled" or "disabled", " checked" when ticked
//   close         the window system's close request (the close box) to the
//                 main window: "close sent", or "close blocked"
//   press ID      clicks the button with the id in the modal dialog on top:
//                 "press ID done", or "missing"
//   type TEXT     types the text into the control with the keyboard focus
//                 (in the modal dialog on top, when one is open)
//   key KEYS      presses the keys ("Return", "Ctrl+Tab") there
//   windows       "windows main=M modal=TITLE tools=T1|T2 inner=D1|D2":
//                 whether the main window is shown, the title of the modal
//                 dialog on top ("-" for none), the titles of the other
//                 windows shown and of the document windows inside the main
//                 window
//   focus         "focus CLASS NAME": the control with the keyboard focus
//
// Requests that arrive while a modal dialog runs are carried out there.
// User-interface thread.

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;
class XpLineFifo;

class UiTestDriver : public QObject {
public:
    static constexpr const char* kVariable = "XP_TEST_DRIVER";

    explicit UiTestDriver(QWidget* mainWindow);
    ~UiTestDriver() override;
    UiTestDriver(const UiTestDriver&) = delete;
    UiTestDriver& operator=(const UiTestDriver&) = delete;

    bool isDriven() const { return m_fifo != nullptr; }
    // Carries out one request; its answer (without the prefix).
    std::string carryOut(const std::string& request);

private:
    void readRequests();

    QPointer<QWidget> m_window;
    std::unique_ptr<XpLineFifo> m_fifo;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
