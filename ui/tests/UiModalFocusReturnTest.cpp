// After a dialog the keys go back to where the user worked before it: the
// main window's box the user typed into, or a palette's box the user was
// in, whatever window merely took the activation meanwhile (a palette shown
// as the dialog came, or shown behind it). A palette the program hides and
// shows again while it has the keys takes them back; left hidden, it leaves
// them to its owner. Headless, where showing a window activates it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "XpTestWait.h"
#include "ui/UiModalFocusReturn.h"
#include "ui/UiModalOrder.h"
#include "ui/UiPaletteBar.h"

namespace ui_modal_focus_return_test {

namespace {

struct Windows {
    UiModalOrder order;
    QWidget main;
    QLineEdit* mainBox = new QLineEdit(&main);
    UiPaletteBar palette{&main};
    QLineEdit* paletteBox = new QLineEdit(&palette);
    UiModalFocusReturn focusReturn{&main};

    Windows()
    {
        main.resize(400, 300);
        main.show();
        palette.resize(120, 60);
        (new QVBoxLayout(&palette))->addWidget(paletteBox);
    }
    // The user clicks into the box and types: its window is where the user
    // works.
    static bool typeInto(QLineEdit* box)
    {
        const bool focused = xptest::serveUntil([box] {
            if (!box->window()->isActiveWindow())
                box->window()->activateWindow();
            box->setFocus(Qt::MouseFocusReason);
            return QApplication::focusWidget() == box;
        });
        QTest::keyClick(box, Qt::Key_A);
        return focused;
    }
    // A dialog of the main window, ended once shown; `meanwhile` runs while
    // it is up.
    void runDialog(const std::function<void()>& meanwhile = {})
    {
        QDialog dialog(&main);
        QTimer::singleShot(0, &dialog, [&] {
            if (meanwhile)
                meanwhile();
            xptest::serveUntil([&] { return QApplication::activeWindow() == &dialog; });
            dialog.reject();
        });
        dialog.exec();
    }
};

} // namespace

TEST(UiModalFocusReturnTest, KeysGoBackWhereTheUserWorked)
{
    struct Case {
        const char* what;
        bool inPalette;
        // A palette that took the activation before the dialog showed.
        bool paletteTookActivationBefore;
        // A palette shown behind the dialog.
        bool paletteShownDuring;
    };
    const Case cases[] = {
        {"main window, nothing else", false, false, false},
        {"main window, a palette activated as the dialog came", false, true, false},
        {"main window, a palette shown behind the dialog", false, false, true},
        {"the palette's box", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Windows w;
        if (c.inPalette)
            w.palette.showBar(true);
        ASSERT_TRUE(Windows::typeInto(c.inPalette ? w.paletteBox : w.mainBox));
        if (c.paletteTookActivationBefore) {
            w.palette.showBar(true);
            w.palette.activateWindow();
            ASSERT_TRUE(xptest::serveUntil([&] { return QApplication::activeWindow() == &w.palette; }));
        }
        w.runDialog([&] {
            if (c.paletteShownDuring)
                w.palette.showBar(true);
        });
        QLineEdit* expected = c.inPalette ? w.paletteBox : w.mainBox;
        EXPECT_TRUE(xptest::serveUntil([&] {
            return QApplication::activeWindow() == expected->window() && QApplication::focusWidget() == expected;
        })) << "the keys are with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    }
}

TEST(UiModalFocusReturnTest, PaletteHiddenAndShownWithTheKeysTakesThemBack)
{
    Windows w;
    w.palette.showBar(true);
    ASSERT_TRUE(Windows::typeInto(w.paletteBox));
    // Hidden and shown again in one go, as a palette laid out anew.
    w.palette.showBar(false);
    w.palette.showBar(true);
    EXPECT_TRUE(xptest::serveUntil([&] {
        return QApplication::activeWindow() == &w.palette && QApplication::focusWidget() == w.paletteBox;
    }));
    // Left hidden: the main window has them.
    ASSERT_TRUE(Windows::typeInto(w.mainBox));
    ASSERT_TRUE(Windows::typeInto(w.paletteBox));
    w.palette.showBar(false);
    EXPECT_TRUE(xptest::serveUntil([&] {
        return QApplication::activeWindow() == &w.main && QApplication::focusWidget() == w.mainBox;
    }));
}

} // namespace ui_modal_focus_return_test
