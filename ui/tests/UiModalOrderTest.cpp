// The running modal dialogs stay above the windows they block, whatever is
// raised or activated meanwhile. Headless: the stacking is what the raises
// made of it, as a bare X server stacks windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "XpTestWait.h"
#include "ui/UiModalOrder.h"

namespace ui_modal_order_test {

namespace {

// The windows from bottom to top as the raises of windows left them.
class Stacking : public QObject {
public:
    explicit Stacking(std::vector<QWidget*> windows) : m_order(std::move(windows))
    {
        qApp->installEventFilter(this);
    }
    ~Stacking() override { qApp->removeEventFilter(this); }
    std::string names() const
    {
        std::string out;
        for (QWidget* w : m_order)
            out.append(out.empty() ? "" : " ").append(w->objectName().toStdString());
        return out;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange) {
            const auto found = std::find(m_order.begin(), m_order.end(), watched);
            if (found != m_order.end()) {
                QWidget* raised = *found;
                m_order.erase(found);
                m_order.push_back(raised);
            }
        }
        return false;
    }

private:
    std::vector<QWidget*> m_order;
};

} // namespace

// A dialog and the dialog it opened run modal over the main window: the
// main window raised and activated, a palette raised, a window of the
// inner dialog's own raised — the two dialogs end on top, each above the
// one it belongs to, and the inner one is active. Without a modal dialog a
// raise is left alone.
TEST(UiModalOrderTest, RaisedWindowsLeaveTheRunningModalDialogsOnTop)
{
    UiModalOrder order;
    QWidget main;
    main.setObjectName(QStringLiteral("main"));
    main.resize(400, 300);
    main.show();
    QWidget palette(&main, Qt::Tool);
    palette.setObjectName(QStringLiteral("palette"));
    palette.resize(100, 100);
    palette.show();
    QDialog outer(&main);
    outer.setObjectName(QStringLiteral("outer"));
    QDialog inner(&outer);
    inner.setObjectName(QStringLiteral("inner"));
    QWidget innerOwn(&inner, Qt::Tool);
    innerOwn.setObjectName(QStringLiteral("own"));
    Stacking stacking({&main, &palette, &outer, &inner, &innerOwn});

    struct Arrival {
        const char* what;
        std::function<void()> arrive;
    };
    const Arrival arrivals[] = {
        {"main window raised and activated", [&] {
             main.raise();
             main.activateWindow();
         }},
        {"palette raised", [&] {
             palette.raise();
             palette.activateWindow();
         }},
    };
    std::vector<std::string> seen;
    bool active = true;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            innerOwn.show();
            for (const Arrival& arrival : arrivals) {
                arrival.arrive();
                active = xptest::serveUntil([&] { return QApplication::activeWindow() == &inner; }) && active;
                seen.push_back(std::string(arrival.what) + ": " + stacking.names());
            }
            // The inner dialog's own window may come up over it.
            innerOwn.raise();
            seen.push_back("own window raised: " + stacking.names());
            inner.reject();
        });
        inner.exec();
        outer.reject();
    });
    outer.exec();
    EXPECT_TRUE(active) << "the inner dialog keeps the activation";
    EXPECT_EQ(seen, (std::vector<std::string>{"main window raised and activated: palette main outer inner own",
                                              "palette raised: main palette outer inner own",
                                              "own window raised: main palette outer inner own"}));

    // No modal dialog: raised is on top.
    palette.raise();
    main.raise();
    EXPECT_EQ(stacking.names().substr(stacking.names().rfind(' ') + 1), "main");
}

// A message over a dialog, both the main window's, goes: the dialog takes
// the activation back with the keys in the box the user was typing in. The same for a message the dialog owns.
TEST(UiModalOrderTest, TheDialogUnderAMessageThatWentHasTheKeysAgain)
{
    UiModalOrder order;
    QWidget main;
    main.resize(400, 300);
    main.show();
    QWidget palette(&main, Qt::Tool);
    palette.resize(100, 100);
    palette.show();
    QDialog dialog(&main);
    auto* name = new QLineEdit(&dialog);
    new QLineEdit(&dialog);
    std::vector<std::string> failures;
    QTimer::singleShot(0, [&] {
        if (!xptest::serveUntil([&] { return QApplication::activeWindow() == &dialog; }))
            failures.push_back("the dialog never had the activation");
        name->setFocus(Qt::MouseFocusReason);
        for (QWidget* owner : {&main, static_cast<QWidget*>(&dialog)}) {
            const std::string whose = owner == &main ? "the main window's message" : "the dialog's message";
            QDialog message(owner);
            QTimer::singleShot(0, [&] {
                if (!xptest::serveUntil([&] { return QApplication::activeWindow() == &message; }))
                    failures.push_back(whose + " never had the activation");
                message.accept();
            });
            message.exec();
            if (!xptest::serveUntil([&] { return QApplication::focusWidget() == name; }))
                failures.push_back("after " + whose + " the keys are not in the box");
        }
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(failures, std::vector<std::string>{});
}

} // namespace ui_modal_order_test
