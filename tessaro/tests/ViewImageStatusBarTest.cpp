/*
 * Drives an image view's status bar inside a small real window and checks what it shows against
 * the open document. The fixture writes a JPEG to disk, opens it through the document controller,
 * wraps it in a QuintaraDoc and hangs that on a frame with one view. Input goes in as key presses,
 * combo box signals or direct setter calls. Results are read from two sides, the document's view
 * settings for the zoom and the widgets for texts and geometry, so a bar that only looks right
 * still fails. One test also renders the bar and counts dark pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include "TessaroTestApp.h"
#include "XpTestWait.h"
#include "fixtures/JpegMaker.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/convert/BfPixelInformation.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/ViewImageStatusBar.h"
#include "ui/UiFrame.h"
#include "ui/UiString.h"
#include "ui/UiView.h"

namespace view_image_status_bar_test {

namespace {

// A child frame of the test's own: a widget that is a frame with one view of
// the open document, the status bar at its bottom.
class TestFrame : public QWidget, public UiFrame {
public:
    TestFrame() { bar = new ViewImageStatusBar(this); }
    ViewImageStatusBar* bar;
    UiView view;
};

// Builds the whole chain anew for each test, so a zoom or pane text set by one test never reaches
// the next. The picture is one flat colour, since the tests need an open document but none of them
// looks at its pixels.
class ViewImageStatusBarTest : public TessaroTestApp {
protected:
    ViewImageStatusBarTest()
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 640;
        recipe.height = 480;
        recipe.pixel = xpfixtures::Flat(200, 120, 40);
        const XpString path = WriteBytes("zoom.jpg", xpfixtures::MakeJpeg(recipe));
        // Starts as a failure, so the check below passes only if the open really reports success.
        XpResult result = XP_E_FAIL;
        XpSharedPtr<BfDocument> document = bfDocumentController()->openDocument(path, &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        doc = std::make_unique<QuintaraDoc>();
        doc->attachDocument(document);
        frame = std::make_unique<TestFrame>();
        frame->addView(&frame->view, doc.get());
        frame->resize(800, 60);
        // The frame has no layout, so the bar is placed by hand: 24 high at y 30, within the
        // frame's height of 60.
        frame->bar->setGeometry(0, 30, 800, 24);
        frame->show();
    }

    ~ViewImageStatusBarTest() override
    {
        // The frame goes first because its view was added with a plain pointer to the document.
        frame.reset();
        doc.reset();
    }

    // Read from the document and not from the bar, so it shows whether a zoom really arrived
    // there.
    double zoom() const { return doc->document()->viewSettings().zoom(); }
    QString shown() const { return frame->bar->zoomBox()->lineEdit()->text(); }

    // Typed as a user types: a click into the box, then keys to whatever
    // has the focus.
    void enter(const QString& text)
    {
        // The window must be active before the click, as Qt reports no focus widget for the
        // application otherwise. A failed ASSERT leaves only this helper, and the calling test
        // runs on.
        QLineEdit* edit = frame->bar->zoomBox()->lineEdit();
        frame->activateWindow();
        ASSERT_TRUE(xptest::serveUntil([this] { return frame->isActiveWindow(); }));
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Select all and Backspace remove the old text with its percent sign. With an empty text
        // the Return below therefore commits an empty field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    std::unique_ptr<QuintaraDoc> doc;
    std::unique_ptr<TestFrame> frame;
};

TEST_F(ViewImageStatusBarTest, ZoomBoxHoldsTheTenFactorsRoundedToNearest)
{
    struct Item {
        const char* text;
        uint32_t data;
    };
    // The data holds a multiplier in the upper 16 bits and a divisor in the lower 16. 0x10006 is
    // 1/6, or 16.67 percent, shown as 17%; 0x10008 is 1/8, or 12.5 percent, shown as 12%; 0x30001
    // is 3/1.
    const Item expected[] = {{"12%", 0x10008}, {"17%", 0x10006}, {"20%", 0x10005}, {"25%", 0x10004},
                             {"33%", 0x10003}, {"50%", 0x10002}, {"100%", 0x10001}, {"200%", 0x20001},
                             {"300%", 0x30001}, {"400%", 0x40001}};
    QComboBox* box = frame->bar->zoomBox();
    ASSERT_EQ(box->count(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box->itemText(i).toStdString(), expected[i].text);
        EXPECT_EQ(box->itemData(i).toUInt(), expected[i].data);
    }
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->objectName(), "1001");
    // The field takes digits only.
    int position = 0;
    QString letters = "12a";
    // Invalid, unlike Intermediate, means that no further typing could make the text acceptable,
    // so the field refuses the letter at once.
    EXPECT_EQ(box->lineEdit()->validator()->validate(letters, position), QValidator::Invalid);
    EXPECT_EQ(ViewImageStatusBar::zoomText(100.0 / 6 / 100).ToUtf8(), "17%");
    // An exact half goes to the even neighbour, as everywhere under the
    // round-to-nearest guard.
    EXPECT_EQ(ViewImageStatusBar::zoomText(0.125).ToUtf8(), "12%");
}

TEST_F(ViewImageStatusBarTest, ChoosingAnItemZoomsByTheDivisionOfItsData)
{
    QComboBox* box = frame->bar->zoomBox();
    // Setting the index from code does not emit activated, which Qt keeps for the user's choice,
    // so the test emits it itself.
    box->setCurrentIndex(4);
    emit box->activated(4);
    // Row 4 holds 0x10003, and the zoom must be the exact quotient 1/3, not the 0.33 that its
    // label would give.
    EXPECT_DOUBLE_EQ(zoom(), 1.0 / 3.0);
    box->setCurrentIndex(9);
    emit box->activated(9);
    EXPECT_DOUBLE_EQ(zoom(), 4.0);
    // No selection: nothing.
    emit box->activated(-1);
    EXPECT_DOUBLE_EQ(zoom(), 4.0);
}

TEST_F(ViewImageStatusBarTest, TypedPercentagesZoomAndShowTheControllersFactor)
{
    enter("150");
    EXPECT_DOUBLE_EQ(zoom(), 1.5);
    EXPECT_EQ(shown().toStdString(), "150%");
    // Beyond the controller's range: the factor it actually set.
    enter("1000");
    // 1000 percent asks for a factor of 10. The document stops at 4, and the box is rewritten from
    // that result.
    EXPECT_DOUBLE_EQ(zoom(), 4.0);
    EXPECT_EQ(shown().toStdString(), "400%");
    // Empty: a factor of 0 is asked for, and the held result shown.
    enter("");
    EXPECT_DOUBLE_EQ(zoom(), 0.125);
    EXPECT_EQ(shown().toStdString(), "12%");
    // Without a document nothing happens.
    frame->bar->setDocumentSource([] { return static_cast<QuintaraDoc*>(nullptr); });
    enter("200");
    EXPECT_DOUBLE_EQ(zoom(), 0.125);
    // The text stays as typed, without a percent sign, because no result came back to rewrite it.
    // The zoom is still the 0.125 of the step before.
    EXPECT_EQ(shown().toStdString(), "200");
}

TEST_F(ViewImageStatusBarTest, ProgressReadoutAndColourSpacePanes)
{
    ViewImageStatusBar* bar = frame->bar;
    frame->show();
    EXPECT_TRUE(bar->progressBar()->isHidden());
    bar->setProgress(0);
    EXPECT_FALSE(bar->progressBar()->isHidden());
    EXPECT_EQ(bar->progressBar()->value(), 0);
    bar->setProgress(42);
    EXPECT_EQ(bar->progressBar()->value(), 42);
    bar->setProgress(100);
    EXPECT_TRUE(bar->progressBar()->isHidden());
    // 5 is short of the 100 that hides the bar by itself, so the hiding checked next is left to
    // hideProgress.
    bar->setProgress(5);
    bar->hideProgress();
    EXPECT_TRUE(bar->progressBar()->isHidden());

    bar->setPixelInformation(BfPixelInformation());
    EXPECT_EQ(uiFromQString(bar->pane(1)->text()), bfGetString(u"Strings/PixelInformation/Invalid"));
    EXPECT_FALSE(bar->pane(1)->text().isEmpty());

    const int32_t viewPoint[2] = {10, 20};
    const int32_t imagePoint[2] = {33, 44};
    const BfPixelInformation info(viewPoint, imagePoint, 0x4000, 0x2000, 0x1000, doc->document(), 0);
    ASSERT_TRUE(info.isValid());
    bar->setPixelInformation(info);
    XpString expected;
    // The shift by 8 brings 16-bit channel values down to 0 to 255, 0x4000 becoming 64. The casts
    // give each variadic argument a fixed width for the format string.
    expected.Format(bfGetString(u"Strings/PixelInformation/Valid").GetString(), int32_t(info.red() >> 8),
                    int32_t(info.green() >> 8), int32_t(info.blue() >> 8), int32_t(info.luminance() >> 8),
                    int32_t(33), int32_t(44));
    EXPECT_EQ(uiFromQString(bar->pane(1)->text()), expected);
    // The readout names the image point, not the view point (10, 20); the two differ so that a
    // mix-up would show.
    EXPECT_NE(bar->pane(1)->text().indexOf("(33, 44)"), -1);

    bar->setColorSpace(1);
    EXPECT_EQ(uiFromQString(bar->pane(2)->text()), bfGetColorSpaceName(1));
    EXPECT_FALSE(bar->pane(2)->text().isEmpty());
    // An unknown colour space must clear the name left by the call before.
    bar->setColorSpace(99);
    EXPECT_TRUE(bar->pane(2)->text().isEmpty());
}

TEST_F(ViewImageStatusBarTest, LayoutFollowsTheBarsWidth)
{
    ViewImageStatusBar* bar = frame->bar;
    // 800 is the width the fixture already set; the other two make the bar grow and then shrink.
    for (int width : {800, 1200, 420}) {
        SCOPED_TRACE(width);
        bar->resize(width, 24);
        const QRect progress = bar->progressBar()->geometry();
        EXPECT_EQ(progress.x(), width - 200);
        EXPECT_EQ(progress.y(), 2);
        EXPECT_EQ(progress.width(), 170);
        EXPECT_EQ(progress.height(), 22);
        EXPECT_EQ(bar->zoomBox()->geometry().x(), 0);
        EXPECT_EQ(bar->zoomBox()->geometry().width(), 100);
        EXPECT_EQ(bar->paneEnd(0), 100);
        // Measured from the right edge, so at width 420 this is 70, left of the zoom box's end at
        // 100. The pane itself is held at 100, as the last check of the loop shows.
        EXPECT_EQ(bar->paneEnd(1), width - 350);
        EXPECT_EQ(bar->paneEnd(2), width - 200);
        EXPECT_EQ(bar->paneEnd(3), width);
        // A bar too narrow for the readout gives that pane no width.
        EXPECT_EQ(bar->pane(1)->geometry().right() + 1, std::max(100, width - 350));
    }
}

TEST_F(ViewImageStatusBarTest, RendersReadably)
{
    ViewImageStatusBar* bar = frame->bar;
    const int32_t viewPoint[2] = {10, 20};
    const int32_t imagePoint[2] = {33, 44};
    bar->setPixelInformation(BfPixelInformation(viewPoint, imagePoint, 0x4000, 0x2000, 0x1000, doc->document(), 0));
    bar->setColorSpace(2);
    bar->setProgress(60);
    bar->setZoom(1.0 / 3.0);
    frame->show();
    bar->resize(800, 24);
    // Grabbing paints the bar with its child widgets, so pane geometry, which is relative to the
    // bar, can be used directly as image coordinates.
    const QImage image = bar->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Setting this variable keeps the picture for viewing; it has no effect on the checks.
    if (const char* out = std::getenv("XP_RENDER_DIR"))
        image.save(QString::fromUtf8(out) + "/status-bar.png");
    EXPECT_EQ(image.width(), 800);
    // What it shows can be read: the readout and the colour space, each
    // whole within its pane, and nothing painted black over them.
    for (int32_t index : {1, 2}) {
        SCOPED_TRACE(index);
        const QLabel* pane = bar->pane(index);
        ASSERT_NE(pane, nullptr);
        EXPECT_FALSE(pane->text().isEmpty());
        EXPECT_TRUE(pane->isVisible());
        EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width())
            << pane->text().toStdString();
        // Clipped to the image so that the pixel reads below stay in range.
        const QRect shown = pane->geometry().intersected(image.rect());
        int dark = 0;
        for (int y = shown.top(); y <= shown.bottom(); ++y)
            for (int x = shown.left(); x <= shown.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        EXPECT_GT(dark, 0) << "the text is drawn";
        // Text covers a small share of its pane, so a third or more of dark pixels means that
        // something was painted over it.
        EXPECT_LT(dark, shown.width() * shown.height() / 3) << "on a light ground";
    }
    EXPECT_NE(bar->pane(1)->text().indexOf("(33, 44)"), -1);
    EXPECT_EQ(uiFromQString(bar->pane(2)->text()), bfGetColorSpaceName(2));
}

}  // namespace

} // namespace view_image_status_bar_test
