#pragma once
// Steps a window test takes inside a modal loop: what runs once the next
// modal window is up, key presses, the buttons a dialog shows and the answer
// of a dialog that must give it without showing a window.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "fixtures/WaitBudget.h"
#include "ui/UiCmdUI.h"
#include "ui/UiDialog.h"

namespace xptest {

// Ends every modal window still up, the innermost first, so that the loops
// the test waits in return.
inline void endModalWindows()
{
    // Bounded: a window that refuses to end must not hold the test either.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* dialog = dynamic_cast<UiDialog*>(modal))
            dialog->endDialog(-1);
        else if (auto* plain = qobject_cast<QDialog*>(modal))
            plain->done(-1);
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}

// Runs the steps once the next modal loop runs, on the widget that is modal
// then. Steps that stop at a failed assertion would leave the window up and
// the test waiting in its loop for ever: the windows are ended, and the test
// ends with its failure.
inline void whenModal(const std::function<void(QWidget&)>& steps)
{
    QTimer::singleShot(0, [steps] {
        QWidget* modal = QApplication::activeModalWidget();
        EXPECT_NE(modal, nullptr);
        if (modal)
            steps(*modal);
        if (!modal || ::testing::Test::HasFatalFailure())
            endModalWindows();
    });
}

// Runs the steps once the modal window is one the test waits for (checked
// every few milliseconds, at most the tests' wait budget): nested windows
// come up in their own order.
inline void whenModalIs(const std::function<bool(QWidget&)>& wanted, const std::function<void(QWidget&)>& steps,
                        const char* what)
{
    auto* poll = new QTimer;
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    QObject::connect(poll, &QTimer::timeout, [poll, wanted, steps, end, what] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool found = modal && wanted(*modal);
        if (!found && std::chrono::steady_clock::now() < end)
            return;
        poll->stop();
        poll->deleteLater();
        if (!found) {
            ADD_FAILURE() << "no " << what << " came up";
            return;
        }
        steps(*modal);
    });
    poll->start(5);
}

template <class T>
void whenModalOf(std::function<void(T&)> steps)
{
    whenModalIs([](QWidget& w) { return dynamic_cast<T*>(&w) != nullptr; },
                [steps](QWidget& w) { steps(dynamic_cast<T&>(w)); }, typeid(T).name());
}

inline void press(QWidget& widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// The ids of the buttons shown, from left to right.
inline std::vector<uint32_t> shownButtons(const QWidget& dialog)
{
    std::vector<QPushButton*> shown;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isVisible())
            shown.push_back(button);
    }
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    std::vector<uint32_t> ids;
    for (QPushButton* button : shown)
        ids.push_back(uiId(button));
    return ids;
}

// The answer of a DoModal that must give it without a window; a window that
// shows anyway is closed and fails the test.
inline int32_t answerWithoutWindow(const std::function<int32_t()>& doModal)
{
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (auto* modal = dynamic_cast<UiDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            modal->endDialog(-1);
        }
    });
    const int32_t answer = doModal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    return answer;
}

} // namespace xptest
