// The image window as the program makes it, headless: the zoom typed into
// its status bar's box, keys sent where the window system sends them.

#include <gtest/gtest.h>

#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "MainFrameProgramFixture.h"
#include "framework/BfDocument.h"
#include "framework/BfViewSettings.h"
#include "tessaro/ChildFrame.h"
#include "tessaro/QuintaraDoc.h"
#include "tessaro/QuintaraView.h"
#include "tessaro/ViewImageStatusBar.h"

namespace image_window_program_test {

namespace {

class ImageWindowProgramTest : public MainFrameProgramFixture {
protected:
    static CChildFrame* WindowOf(QuintaraDoc& doc)
    {
        for (UiFrame* window : doc.frames())
            if (auto* child = dynamic_cast<CChildFrame*>(window))
                return child;
        return nullptr;
    }

    static double Zoom(QuintaraDoc& doc)
    {
        BfDocumentReadLock read(*doc.document());
        return doc.document()->viewSettings().zoom();
    }
};

} // namespace

// A zoom typed into the box of the image window's status bar, the keys
// going where the window system sends them after a click into the box:
// Enter and keypad Enter zoom the picture about its centre, and the box
// shows the zoom the document then holds (a factor beyond the range held to
// it; an empty box asks for none, which is held to the smallest).
TEST_F(ImageWindowProgramTest, TypedZoomZooms)
{
    Start();
    constexpr int32_t kWidth = 960;
    constexpr int32_t kHeight = 640;
    QuintaraDoc* doc = OpenLoaded(WriteRaw("zoom.VZK", kWidth, kHeight));
    ASSERT_NE(doc, nullptr);
    CChildFrame* window = WindowOf(*doc);
    ASSERT_NE(window, nullptr);
    QComboBox* box = window->statusBar()->zoomBox();
    QuintaraView* view = window->rightView();

    struct Case {
        const char* typed;
        Qt::Key key;
        double zoom;
        const char* shown;
    };
    const Case cases[] = {
        {"150", Qt::Key_Return, 1.5, "150%"},
        {"50", Qt::Key_Enter, 0.5, "50%"},
        // As typed: not completed to an item that begins so ("400%").
        {"4", Qt::Key_Return, BfViewSettings::kMinZoom, "12%"},
        {"200", Qt::Key_Enter, 2.0, "200%"},
        {"1000", Qt::Key_Return, BfViewSettings::kMaxZoom, "400%"},
        {"", Qt::Key_Enter, BfViewSettings::kMinZoom, "12%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SCOPED_TRACE(c.key == Qt::Key_Enter ? "keypad Enter" : "Enter");
        // The window system activates the window clicked into, and the
        // click puts the focus into the box.
        box->window()->activateWindow();
        ASSERT_TRUE(WaitFor([box] { return box->window()->isActiveWindow(); }));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton, {}, box->lineEdit()->rect().center());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(focus == box || focus == box->lineEdit()) << focus->metaObject()->className();
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
        ASSERT_EQ(box->lineEdit()->text().toStdString(), c.typed);
        QTest::keyClick(QApplication::focusWidget(), c.key,
                        c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_DOUBLE_EQ(Zoom(*doc), c.zoom);
        EXPECT_EQ(box->lineEdit()->text().toStdString(), c.shown);
        // The picture takes the scale; what the box shows reads back as the
        // zoom it holds, and Enter on it again changes nothing.
        EXPECT_TRUE(WaitFor([&] {
            return view->totalSize() == QSize(int(kWidth * c.zoom + 0.5), int(kHeight * c.zoom + 0.5));
        })) << view->totalSize().width() << " x " << view->totalSize().height();
        EXPECT_EQ(ViewImageStatusBar::zoomText(Zoom(*doc)).ToUtf8(), box->lineEdit()->text().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_DOUBLE_EQ(Zoom(*doc), c.zoom);
        EXPECT_EQ(box->lineEdit()->text().toStdString(), c.shown);
    }
}

} // namespace image_window_program_test
