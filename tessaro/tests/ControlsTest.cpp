// The converter's small controls, headless: behaviour through synthesised
// input, looks on grabbed pixels held against images composed by plain
// per-pixel loops.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "fixtures/ScopedEnv.h"
#include "fixtures/ShellWord.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfExportParameters.h"
#include "imaging/XpBitmap.h"
#include "TestBitmaps.h"
#include "XpTestRender.h"
#include "tessaro/controls/AlphaEdit.h"
#include "tessaro/controls/AutoCompleteEdit.h"
#include "tessaro/controls/ColorBar.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/controls/ControlNotices.h"
#include "tessaro/controls/DevelopmentEditBox.h"
#include "tessaro/controls/DirectSliderCtrl.h"
#include "tessaro/controls/GrayButton.h"
#include "tessaro/controls/ListBoxEx.h"
#include "tessaro/controls/NonFocusSliderCtrl.h"
#include "tessaro/controls/PixmapButton.h"
#include "tessaro/controls/PixmapButtonMultiState.h"
#include "tessaro/controls/ToneCurveHandle.h"
#include "ui/UiCmdTarget.h"
#include "ui/UiString.h"
#include "XpTestPaths.h"

namespace controls_test {

namespace {

// A palette that records what its controls tell it.
class RecordingPalette : public QWidget, public ControlNoticeReceiver {
public:
    // The text is copied when the notice arrives, so a later edit or restore of the box does not
    // change what was recorded.
    void onValueBoxCommit(DevelopmentEditBox& box) override { commits.push_back(box.text()); }
    // Code and position are kept as a pair in order of arrival, because the slider test checks the
    // first notice of a press and the last one of a drag.
    void onSliderScroll(DirectSliderCtrl&, int32_t code, int32_t position) override
    {
        scrolls.emplace_back(code, position);
    }
    std::vector<QString> commits;
    std::vector<std::pair<int32_t, int32_t>> scrolls;
};

// Colour of image i of a strip: opaque, one colour per image.
Bgra StripColour(int32_t i) { return Bgra{{}, uint8_t(20 + 30 * i), uint8_t(200 - 20 * i), uint8_t(10 * i), 255}; }

// Drops the alpha and gives an opaque value, which is what pixel() returns for the RGB32 images
// that Grab makes, so the two compare with ==.
QRgb Rgb(const Bgra& p) { return qRgb(p.red, p.green, p.blue); }

// What the composition of a pixel over the face must give (plain rules).
QRgb OverFace(const Bgra& s, const QColor& face, int32_t opacity)
{
    // Blends one channel from the face value d towards the source value v. Clear pixels keep the
    // face. Fully opaque ones at full opacity take v directly, since the shift would fall short:
    // from 0 to 200 at alpha 255 gives 51000 >> 8 = 199.
    auto channel = [&](int32_t d, int32_t v) {
        if (s.alpha == 0)
            return d;
        if (opacity == 255 && s.alpha == 255)
            return v;
        // At full opacity the factor is the alpha alone, scaled by 256; otherwise it is alpha
        // times opacity, scaled by 65536. The shift on the next line must match this choice.
        const int32_t factor = opacity == 255 ? s.alpha : s.alpha * opacity;
        const int32_t shift = opacity == 255 ? 8 : 16;
        const int32_t delta = factor * (v - d);
        // Rounds down in both directions without shifting a negative number. With d 240, v 200,
        // alpha 120 and opacity 255, delta is -4800, (4800 + 255) >> 8 is 19 and the result is
        // 221. Rounding towards zero would give 222.
        return d + (delta >= 0 ? delta >> shift : -((-delta + (1 << shift) - 1) >> shift));
    };
    return qRgb(channel(face.red(), s.red), channel(face.green(), s.green), channel(face.blue(), s.blue));
}

// Gives each test a folder of its own and points the program's bitmap loader at it. A test writes
// its bitmaps with BitmapPath, loads them through a control by id, and compares the result of Grab
// with colours worked out here.
class ControlsTest : public ::testing::Test {
protected:
    ControlsTest() { tessaroSetBitmapFolder(m_dir.Path("")); }
    // The bitmap folder is a program-wide setting, so it is put back for the next test. This body
    // runs before m_dir is destroyed, so the setting does not outlast the folder it names.
    ~ControlsTest() override { tessaroSetBitmapFolder(XpString()); }

    // Bitmaps are found by number: id 700 is the file 700.bmp in the test's folder. A test that
    // writes no file for an id thereby has a missing bitmap.
    std::string BitmapPath(uint32_t id) const { return m_dir.Native(std::to_string(id) + ".bmp"); }

    // The fixed 32-bit format without alpha makes pixel values comparable exactly, whatever format
    // the platform's grab comes in.
    static QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The window is made active because setFocus gives a widget the keyboard focus only within the
    // active window. The events are then run so that showing and first layout are done before a
    // test sends input or measures.
    static void Show(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(w.window());
        QCoreApplication::processEvents();
    }

    xpfixtures::XpTempDir m_dir;
};

} // namespace

// Enter is judged against the text last given by setText, not against the last commit. With "10"
// set, Enter on "10" tells nothing, "25" is told on Return and again on Enter, and after Escape
// has brought back "10" the count stays at 2.
TEST_F(ControlsTest, DevelopmentEditBoxCommitsChangedTextsAndRestores)
{
    RecordingPalette palette;
    auto* box = new DevelopmentEditBox(&palette);
    auto* multi = new DevelopmentEditBox(&palette);
    multi->setMultiLine(true);
    // Moved below the first box so that the two do not overlap in the shown palette.
    multi->move(0, 40);
    Show(palette);
    box->setFocus();
    // Set while the box has the focus: the new text comes up selected, and the typing below relies
    // on that to replace it instead of adding to it.
    box->setText(u"10");
    EXPECT_EQ(box->selectedText(), "10");

    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(palette.commits.empty()) << "the text did not change";

    QTest::keyClicks(box, "25"); // replaces the selected text
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(palette.commits.size(), 1u);
    EXPECT_EQ(palette.commits[0], "25");
    EXPECT_EQ(box->lastSetText(), XpString(u"10")) << "a commit keeps the last set text";
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(palette.commits.size(), 2u) << "still different from the last set text";

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->text(), "10");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(palette.commits.size(), 2u);

    // The same selection rule holds here: "7" replaces "1" instead of making "17". The Return
    // after it must neither commit nor put a line break into the text.
    multi->setText(u"1");
    multi->setFocus();
    QTest::keyClicks(multi, "7");
    QTest::keyClick(multi, Qt::Key_Return);
    EXPECT_EQ(palette.commits.size(), 2u) << "a multi-line box swallows Enter";
    EXPECT_EQ(multi->text(), "7");
}

// Return sends the focus to the parent and straight back, so that leaving the field commits the
// value while the user can go on typing. A counter on FocusOut and one on editingFinished observe
// the two halves.
TEST_F(ControlsTest, AlphaEditEnterLeavesAndComesBackAndSetTextSelectsAll)
{
    QWidget page;
    auto* edit = new AlphaEdit(&page);
    int32_t left = 0;
    int32_t finished = 0;
    QObject::connect(edit, &QLineEdit::editingFinished, [&] { ++finished; });
    // Counts the times the edit loses the focus. The final state alone could not show it, because
    // the focus is back on the edit by the time keyClick returns.
    struct FocusWatch : QObject {
        int32_t* out;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::FocusOut)
                ++*out;
            // False lets the event go on to the edit, so watching does not alter its handling of
            // the focus.
            return false;
        }
    } watch;
    // Must be set before the filter is installed, since the filter writes through this pointer at
    // the first FocusOut.
    watch.out = &left;
    edit->installEventFilter(&watch);
    Show(page);
    edit->setFocus();
    edit->setText(u"70");
    EXPECT_EQ(edit->selectedText(), "70");
    QTest::keyClicks(edit, "5");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(left, 1) << "the focus went to the parent";
    EXPECT_EQ(QApplication::focusWidget(), edit) << "and came back";
    // QLineEdit can emit editingFinished both for Return and for losing the focus. Exactly one
    // means the round trip does not commit the value twice.
    EXPECT_EQ(finished, 1) << "the page saw the value committed";
}

// Return puts the command in the event queue, so its handler runs after the key event has been
// dealt with. The count is therefore read both before and after processEvents.
TEST_F(ControlsTest, AutoCompleteEditPostsItsCommand)
{
    struct Target : QWidget, UiCmdTarget {
        int32_t ran = 0;
    } target;
    // The handler is bound to the same number that setEnterCommand is given below; the posted
    // command finds it by that number.
    target.mapCommand(32770, [&] { ++target.ran; });
    auto* edit = new AutoCompleteEdit(&target);
    Show(target);
    edit->setFocus();
    // No command has been set yet, so this Return has nothing to run. Only the second one may add
    // to the final count of 1.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(target.ran, 0) << "posted, not run at once";
    edit->setEnterCommand(&target, 32770);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(target.ran, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(target.ran, 1);
}

// A press in the thumb's band moves the thumb's centre to the pointer. Presses beyond either end
// give the limit and tell it as a thumb position, while one between them starts a drag and tells
// nothing until the mouse moves or is released.
TEST_F(ControlsTest, DirectSliderJumpsToTheClickAndGrabsTheThumb)
{
    RecordingPalette palette;
    auto* slider = new DirectSliderCtrl(&palette);
    slider->setRange(0, 100);
    slider->setValue(30);
    // A width whose channel has an exact middle.
    slider->setGeometry(0, 0, 220, 40);
    // The distance the thumb can travel: the channel's width less the whole thumb, taken as a half
    // rounded down and a half rounded up. A thumb 11 wide takes off 5 + 6.
    const auto span = [&] {
        return slider->channelRect().width() - slider->thumbRect().width() / 2 - (slider->thumbRect().width() + 1) / 2;
    };
    // One more pixel of width is meant to turn an odd travel into an even one, for example 209
    // into 210. The assertion on hi - lo below confirms it before the middle is used.
    if (span() % 2)
        slider->setGeometry(0, 0, 221, 40);
    Show(palette);
    const QRect thumb = slider->thumbRect();
    const QRect channel = slider->channelRect();
    // The loop below clicks one pixel above the thumb, and that point has to lie inside the
    // widget.
    ASSERT_GT(thumb.top(), 0) << "room above the thumb band";
    // lo and hi are where the thumb's centre stands at the minimum and the maximum. For a channel
    // from 0, 220 wide, and a thumb 10 wide they are 5 and 215, with the middle at 110.
    const int32_t lo = channel.left() + thumb.width() / 2;
    const int32_t hi = channel.left() + channel.width() - (thumb.width() + 1) / 2;
    const int32_t y = thumb.center().y();

    // Above and below the thumb's band: nothing at all.
    for (int32_t outside : {thumb.top() - 1, thumb.bottom() + 1}) {
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(lo + 5, outside));
        // Events are run after each click so that a notice sent late would still be seen by the
        // check for an empty list.
        QCoreApplication::processEvents();
        EXPECT_EQ(slider->value(), 30);
    }
    EXPECT_TRUE(palette.scrolls.empty());

    // Left of the first position: the minimum, told as a thumb position.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(lo - 1, y));
    // The value is already changed by the press itself, before any events are run or the button is
    // released.
    EXPECT_EQ(slider->value(), 0);
    QCoreApplication::processEvents();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(lo - 1, y));
    ASSERT_FALSE(palette.scrolls.empty());
    // Only the first notice is fixed here, since the release may add notices of its own.
    EXPECT_EQ(palette.scrolls.front(), std::make_pair(int32_t(sliderThumbPosition), int32_t(0)));

    // The middle of the channel: 50, the thumb grabbed, nothing extra told.
    palette.scrolls.clear();
    const int32_t middle = lo + (hi - lo) / 2;
    ASSERT_EQ((hi - lo) % 2, 0) << "an exact middle exists for this width";
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(middle, y));
    // The middle lies exactly half way along the travel, so the value is 50 with no rounding to
    // allow for.
    EXPECT_EQ(slider->value(), 50);
    EXPECT_TRUE(slider->isSliderDown()) << "the press drags the thumb";
    QCoreApplication::processEvents();
    EXPECT_TRUE(palette.scrolls.empty());
    // The drag ends one pixel short of hi, so the pointer stays within the thumb's travel. It must
    // give at least one notice for the movement and finish with the end of track.
    QTest::mouseMove(slider, QPoint(hi - 1, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(hi - 1, y));
    EXPECT_FALSE(slider->isSliderDown());
    ASSERT_GE(palette.scrolls.size(), 2u);
    EXPECT_EQ(palette.scrolls.back().first, sliderEndTrack);

    // Right of the last position: the maximum.
    palette.scrolls.clear();
    // hi itself already counts as beyond the last position, so this click gives the maximum. The
    // notice is searched for anywhere in the list because the click's release may tell more.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(hi, y));
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->value(), 100);
    EXPECT_NE(std::find(palette.scrolls.begin(), palette.scrolls.end(),
                        std::make_pair(int32_t(sliderThumbPosition), int32_t(100))),
              palette.scrolls.end());
}

// While the user holds the thumb, setPosition is ignored, so a program update cannot pull it from
// under the pointer. Both releasing the button and the pointer leaving the slider must lift that
// block, or later updates would be lost.
TEST_F(ControlsTest, NonFocusSliderKeepsTheFocusAwayAndTheThumbWhileDragged)
{
    RecordingPalette palette;
    auto* edit = new QLineEdit(&palette);
    auto* slider = new NonFocusSliderCtrl(&palette);
    slider->setRange(0, 100);
    slider->setGeometry(0, 40, 220, slider->minimumHeight());
    Show(palette);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    slider->setPosition(40);
    EXPECT_EQ(slider->value(), 40);
    const QPoint grip = slider->thumbRect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    // The exact value after 30 pixels depends on the style's thumb and channel, so the test asks
    // only for more than 40 and keeps the value for comparison.
    QTest::mouseMove(slider, grip + QPoint(30, 0));
    EXPECT_TRUE(slider->isDragging());
    const int32_t dragged = slider->value();
    EXPECT_GT(dragged, 40);
    slider->setPosition(10);
    EXPECT_EQ(slider->value(), dragged) << "ignored while the user drags";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grip + QPoint(30, 0));
    EXPECT_FALSE(slider->isDragging()) << "the end of track ends the drag";
    slider->setPosition(10);
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(QApplication::focusWidget(), edit) << "the click left the focus where it was";

    // A drag that the pointer leaves ends as well.
    const QPoint grip2 = slider->thumbRect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, grip2);
    QTest::mouseMove(slider, grip2 + QPoint(20, 0));
    ASSERT_TRUE(slider->isDragging());
    // The Leave event is sent by hand, with the button still down, to show that leaving alone ends
    // the drag. The release after it only brings the mouse back to its normal state.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(slider, &leave);
    slider->setPosition(90);
    EXPECT_EQ(slider->value(), 90);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grip2 + QPoint(20, 0));

    // Three marks, one pixel wide and two high, just above the thumb.
    slider->setPosition(50);
    const QImage image = Grab(*slider);
    int32_t x[3];
    int32_t y;
    slider->markPositions(x, y);
    // A negative row would lie outside the grabbed image, so the test stops here before reading
    // pixels.
    ASSERT_GE(y, 0);
    const QRgb grey = slider->palette().color(QPalette::Disabled, QPalette::Text).rgb();
    const QRect thumb = slider->thumbRect();
    // Two rows above the thumb's top, with marks two high, means they end directly above it: for a
    // top of 6 they fill rows 4 and 5.
    EXPECT_EQ(y, thumb.top() - 2);
    // The first mark stands where the thumb's centre is at the minimum, the same point the direct
    // slider's test calls lo.
    EXPECT_EQ(x[0], slider->channelRect().left() + thumb.width() / 2);
    for (int32_t mx : x) {
        EXPECT_EQ(image.pixel(mx, y), grey) << mx;
        EXPECT_EQ(image.pixel(mx, y + 1), grey) << mx;
        EXPECT_NE(image.pixel(mx - 1, y), grey) << "one pixel wide";
        EXPECT_NE(image.pixel(mx + 1, y), grey) << "one pixel wide";
    }
}

// The image sits 3 pixels in from the button's edge and moves to 4 while pushed or checked, and a
// disabled button draws it at opacity 128. Each look is compared pixel by pixel with OverFace.
TEST_F(ControlsTest, GrayButtonSizesToItsBitmapAndShowsPushedAndDisabledLooks)
{
    // Transparent, opaque and half-covered pixels.
    auto pixel = [](int32_t x, int32_t y) {
        // Columns 0 to 4 are clear, 5 to 9 opaque and 10 to 19 have alphas from 100 to 190, so all
        // three branches of the blend are met. The largest colour value is 19 * 12 = 228, which
        // fits a byte.
        return Bgra{{}, uint8_t(x * 12), uint8_t(y * 12), 200, uint8_t(x < 5 ? 0 : x < 10 ? 255 : 10 * x)};
    };
    WriteBitmap(BitmapPath(700), 20, 20, pixel);
    GrayButton button;
    button.setImage(999); // missing: nothing changes
    EXPECT_EQ(button.normalImage().GetData(), nullptr);
    button.setImage(700);
    // 20 pixels of image and a margin of 3 on either side.
    EXPECT_EQ(button.size(), QSize(26, 26));
    Show(button);
    const QColor face = button.palette().color(QPalette::Button);

    // A failed ASSERT leaves only this lambda, at the first wrong pixel; the looks that follow are
    // still checked.
    auto expectImageAt = [&](const QImage& shot, int32_t offset, int32_t opacity) {
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x)
                ASSERT_EQ(shot.pixel(x + offset, y + offset), OverFace(pixel(x, y), face, opacity))
                    << x << "," << y << " offset " << offset;
    };
    expectImageAt(Grab(button), 3, 255);
    button.setCheck(true);
    expectImageAt(Grab(button), 4, 255);
    button.setCheck(false);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    expectImageAt(Grab(button), 4, 255);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(button.isCheckSet()) << "a click does not check the button";
    button.setEnabled(false);
    // Dimming scales each pixel's own alpha: at column 12, alpha 120 and opacity 128 give a factor
    // of 15360 out of 65536. A face value of 240 under a source of 200 becomes 230, against 221
    // when enabled.
    expectImageAt(Grab(button), 3, 128);
}

// Equal end colours first make the inside flat, so the frame can be checked exactly; a black to
// white ramp then checks the direction of the gradient.
TEST_F(ControlsTest, ColorBarDrawsItsFrameAndGradient)
{
    ColorBar bar;
    bar.resize(60, 12);
    bar.setColors(QColor(0x30, 0x80, 0xC0), QColor(0x30, 0x80, 0xC0));
    Show(bar);
    const QImage flat = Grab(bar);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            QRgb want = qRgb(0x30, 0x80, 0xC0);
            // The order of the two conditions settles the corners: top left and bottom left are
            // grey, top right and bottom right white. Each frame line stops one pixel short where
            // the other colour owns the corner.
            if ((y == 0 && x <= 58) || (x == 0 && y >= 1))
                want = qRgb(0x73, 0x73, 0x73);
            else if ((y == 11 && x >= 1) || (x == 59 && y <= 10))
                want = qRgb(255, 255, 255);
            ASSERT_EQ(flat.pixel(x, y), want) << x << "," << y;
        }
    bar.setColors(Qt::black, Qt::white);
    bar.update();
    const QImage ramp = Grab(bar);
    // Row 5 is clear of the frame, and columns 1 and 58 are the first and last inside it. One
    // column is about 4.5 levels, so the limits leave the gradient's exact rounding open.
    EXPECT_LT(qRed(ramp.pixel(1, 5)), 8);
    EXPECT_GT(qRed(ramp.pixel(58, 5)), 247);
    for (int32_t x = 2; x < 59; ++x)
        EXPECT_GE(qRed(ramp.pixel(x, 5)), qRed(ramp.pixel(x - 1, 5))) << "rises left to right";
}

// The images are numbered 0 normal, 1 pressed, 2 disabled and 3 hover, and stand in that order
// from the top of the strip. Every look has a flat colour of its own, so one pixel tells which is
// shown.
TEST_F(ControlsTest, PixmapButtonShowsItsFourLooks)
{
    // Four images of 20 by 20, stacked: rows 0 to 19 have colour 0, rows 20 to 39 colour 1, and so
    // on.
    WriteBitmap(BitmapPath(710), 20, 80, [](int32_t, int32_t y) { return StripColour(y / 20); });
    QWidget dialog;
    auto* button = new PixmapButton(&dialog);
    button->setBitmapStrip(710);
    button->reloadImages(); // before the button is shown: composed when it is
    EXPECT_TRUE(button->needsLoading());
    Show(dialog);
    EXPECT_FALSE(button->needsLoading());
    EXPECT_EQ(button->size(), QSize(20, 20));
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(button->image(i).GetWidth(), 20);
        EXPECT_EQ(button->image(i).GetHeight(), 20);
    }
    // Grabs anew at each call, so the button paints itself in the state the last event left it in.
    auto shown = [&] { return Grab(*button).pixel(10, 10); };
    EXPECT_EQ(shown(), Rgb(StripColour(0)));
    QTest::mouseMove(button, QPoint(5, 5));
    EXPECT_EQ(shown(), Rgb(StripColour(3))) << "hover";
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shown(), Rgb(StripColour(1))) << "pressed";
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shown(), Rgb(StripColour(3)));
    // Disabling must win over both hover and pressing, so the mouse is moved and pressed again
    // afterwards.
    button->setEnabled(false);
    QTest::mouseMove(button, QPoint(6, 6));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(shown(), Rgb(StripColour(2))) << "disabled, whatever the mouse does";
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(6, 6));
    // Only the image: every pixel of the button is the image's.
    const QImage all = Grab(*button);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(all.pixel(x, y), Rgb(StripColour(2)));

    // Four separate bitmaps; one missing keeps its image as it was.
    WriteBitmap(BitmapPath(711), 8, 6, [](int32_t, int32_t) { return StripColour(5); });
    WriteBitmap(BitmapPath(713), 8, 6, [](int32_t, int32_t) { return StripColour(6); });
    // Ids 0 and 799 have no file, so the pressed and hover images stay those of the strip. The
    // button takes the new 8 by 6 size, while hovering still shows the old colour 3.
    button->setBitmaps(711, 0, 713, 799);
    button->setEnabled(true);
    button->reloadImages();
    EXPECT_EQ(button->size(), QSize(8, 6));
    EXPECT_EQ(Grab(*button).pixel(2, 2), Rgb(StripColour(3))) << "the pointer is still over it";
    QTest::mouseMove(&dialog, QPoint(100, 100));
    // Moving the mouse over the dialog may not send the button a Leave when input is synthesised,
    // so it is sent directly. The look then falls back to the new normal image.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(Grab(*button).pixel(2, 2), Rgb(StripColour(5)));
}

// A button with two states has four looks for each, and a click changes state only if it is also
// released inside. After the last state it goes round to the first.
TEST_F(ControlsTest, MultiStateButtonAdvancesOnAClickInside)
{
    // 128 rows are 2 states of 4 looks, 16 rows each. Image 4 * state + i holds look i of a state,
    // so state 1 begins at image 4, row 64.
    WriteBitmap(BitmapPath(720), 16, 128, [](int32_t, int32_t y) { return StripColour(y / 16); });
    QWidget dialog;
    dialog.resize(100, 100);
    auto* button = new PixmapButtonMultiState(2, &dialog);
    button->setBitmapStrip(720);
    // The ids differ from the strip's, and the sizes and colours checked below are the strip's,
    // which shows that this call changed nothing.
    button->setBitmaps(1, 2, 3, 4); // ignored
    button->reloadImages();
    Show(dialog);
    EXPECT_EQ(button->size(), QSize(16, 16));
    for (int32_t state = 0; state < 2; ++state)
        for (int32_t i = 0; i < 4; ++i) {
            const XpPixmapBgrBitmap& image = button->stateImage(state, i);
            ASSERT_EQ(image.GetWidth(), 16);
            ASSERT_EQ(image.GetHeight(), 16);
            const auto& p = image.GetPixelRow(0)[0];
            EXPECT_EQ(qRgb(p.red, p.green, p.blue), Rgb(StripColour(4 * state + i)));
        }
    auto shown = [&] { return Grab(*button).pixel(8, 8); };
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(button->currentState(), 1);
    EXPECT_EQ(shown(), Rgb(StripColour(4))) << "look 1";
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(button->currentState(), 0);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(8, 8));
    // The point lies outside the 16 by 16 button, so the press that began inside is dropped
    // without a change of state.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(button->currentState(), 0) << "released outside";
    // Setting the pressed look selects state 1 or 0 directly, without a click.
    button->setPressedLook(true);
    EXPECT_EQ(button->currentState(), 1);
    button->setPressedLook(false);
    EXPECT_EQ(button->currentState(), 0);
}

// A handle is hit within a box that reaches its size in each direction around the point, edges
// included, and is stretched by the offset towards the side its shape points to.
TEST_F(ControlsTest, ToneCurveHandleHitsItsBoxOnly)
{
    ToneCurveHandle fresh;
    EXPECT_EQ(fresh.shape(), 2);
    EXPECT_EQ(fresh.position(), QPoint(0, 0));
    EXPECT_EQ(fresh.size(), 5);
    EXPECT_EQ(fresh.offset(), 0);
    for (int32_t y = -7; y <= 7; ++y)
        for (int32_t x = -7; x <= 7; ++x)
            EXPECT_EQ(fresh.hitTest(QPoint(x, y)), std::abs(x) <= 5 && std::abs(y) <= 5) << x << "," << y;

    // Each case pairs a point on the box's last row or column with one just beyond it, so an error
    // of one pixel shows.
    struct Case {
        int32_t shape;
        QPoint in, out;
    };
    // At (50, 100), size 5, offset 20: the stem's far end lies 20 away.
    const Case cases[] = {
        {2, {50, 75}, {50, 74}}, {2, {55, 105}, {56, 100}}, {3, {50, 125}, {50, 126}},
        {0, {25, 100}, {24, 100}}, {1, {75, 95}, {76, 95}},  {1, {45, 100}, {44, 100}},
    };
    for (const Case& c : cases) {
        ToneCurveHandle h;
        h.setShape(c.shape);
        h.setPosition(50, 100);
        h.setOffset(20);
        EXPECT_TRUE(h.hitTest(c.in)) << c.shape;
        EXPECT_FALSE(h.hitTest(c.out)) << c.shape;
    }

    ToneCurveHandle h;
    h.setShape(1);
    // Shapes outside 0 to 3 are ignored and leave the earlier one in place.
    h.setShape(4);
    h.setShape(-1);
    EXPECT_EQ(h.shape(), 1);

    std::array<ToneCurveHandle, 3> list;
    list[0].setPosition(100, 100);
    list[1].setPosition(10, 10);
    list[2].setPosition(12, 12);
    // The boxes of the second and third handles overlap, covering 5 to 15 and 7 to 17. At 11 both
    // are hit and the one earlier in the list wins; at 17 only the third is. The result points
    // into the list itself.
    EXPECT_EQ(hitTestToneCurveHandles(QPoint(11, 11), list), &list[1]);
    EXPECT_EQ(hitTestToneCurveHandles(QPoint(17, 17), list), &list[2]);
    EXPECT_EQ(hitTestToneCurveHandles(QPoint(50, 50), list), nullptr);

    // Painted: both triangles, tip to tip, and the stem between them.
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    ToneCurveHandle painted;
    painted.setPosition(20, 40);
    painted.setOffset(20);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read.
        QPainter p(&image);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        painted.paint(p);
    }
    EXPECT_EQ(image.pixel(20, 43), qRgb(0, 0, 0)) << "triangle at the point";
    EXPECT_EQ(image.pixel(20, 30), qRgb(0, 0, 0)) << "stem";
    EXPECT_EQ(image.pixel(20, 17), qRgb(0, 0, 0)) << "triangle at the far end";
    // With size 5 around x 20 the handle covers columns 15 to 25, so column 14 beside the stem
    // must stay white.
    EXPECT_EQ(image.pixel(14, 30), qRgb(255, 255, 255));
}

// A row's icon is found through the desktop entry whose Exec names the same program file. Rows
// without a match, or without parameters at all, are still listed but have no icon.
TEST_F(ControlsTest, ListBoxExRowsCarryTheProgramsIcon)
{
    // A desktop entry for one program, with an icon file of its own.
    std::filesystem::create_directories(m_dir.Dir() / "data/applications");
    const std::string program = m_dir.Native("editor");
    std::ofstream(program) << "#!/bin/sh\n";
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(200, 30, 30));
    ASSERT_TRUE(icon.save(QString::fromStdString(m_dir.Native("editor.png"))));
    // The stream is a temporary, closed at the end of this statement, so the whole entry is on
    // disk before the list looks for it. The program's path goes through DesktopExecWord so that
    // special characters in the temporary folder's name do not break the Exec line.
    std::ofstream(m_dir.Native("data/applications/editor.desktop"))
        << "[Desktop Entry]\nType=Application\nName=Editor\nExec=" << xpfixtures::DesktopExecWord(program) << " %F\nIcon=" << m_dir.Native("editor.png")
        << "\n";
    BfExportParameters withIcon, withoutIcon;
    withIcon.path() = XpString::FromUtf8(program);
    withoutIcon.path() = XpString::FromUtf8(m_dir.Native("other"));
    ListBoxEx list;
    list.resize(240, 150);
    {
        // The data folder is set only around the adding of the rows, so the icon has to be looked
        // up then and kept with the row for the painting later.
        xpfixtures::ScopedEnv data("XDG_DATA_HOME", m_dir.Native("data"));
        list.addApplication("Editor", &withIcon);
        list.addApplication("A program whose name is much too long for the row", &withoutIcon);
        list.addApplication("Nothing", nullptr);
    }
    EXPECT_FALSE(list.iconAt(0).isNull());
    EXPECT_TRUE(list.iconAt(1).isNull());
    EXPECT_TRUE(list.iconAt(2).isNull());
    // The list hands back the very pointer it was given, so the parameters are declared before the
    // list and outlive it.
    EXPECT_EQ(list.applicationAt(0), &withIcon);
    EXPECT_EQ(list.applicationAt(2), nullptr);

    Show(list);
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), ListBoxEx::kRowHeight);
    EXPECT_EQ(list.visualItemRect(list.item(1)).top(), ListBoxEx::kRowHeight);
    // Selecting the row without an icon makes its background the highlight colour, so a stray icon
    // there would be noticed.
    list.setCurrentRow(1);
    const QImage shot = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(10, 10), qRgb(200, 30, 30)) << "the icon at the row's top-left corner";
    // Ten pixels into the second row, with rows 36 high: the same place where the first row shows
    // its icon.
    EXPECT_EQ(shot.pixel(10, 36 + 10), list.palette().color(QPalette::Active, QPalette::Highlight).rgb())
        << "no icon: the selected row's background";
    xpSaveTestRender(shot, QStringLiteral("listboxex.png"));
}

TEST_F(ControlsTest, ShippedBitmapsLoadWithTransparency)
{
    // By default the folder "bitmaps" beside the program file, where the
    // build puts them beside the tests as well.
    tessaroSetBitmapFolder(XpString());
    EXPECT_NE(tessaroLoadBitmap(330), nullptr) << tessaroBitmapFolder().ToUtf8();
    tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS));
    // The ids come from the build as one list separated by commas, and each must load from the
    // folder set above.
    std::istringstream ids(TESSARO_TEST_BITMAP_IDS);
    std::string id;
    int32_t count = 0;
    while (std::getline(ids, id, ',')) {
        SCOPED_TRACE(id);
        const std::unique_ptr<XpPixmapBase> bitmap = tessaroLoadBitmap(uint32_t(std::stoul(id)));
        ASSERT_NE(bitmap, nullptr);
        // Only the bitmap type with an alpha channel will do here; one loaded without it would
        // make this cast null.
        auto* bgra = dynamic_cast<XpPixmapBgraBitmap*>(bitmap.get());
        ASSERT_NE(bgra, nullptr);
        bool clear = false, opaque = false;
        for (int32_t y = 0; y < bgra->GetHeight(); ++y)
            for (int32_t x = 0; x < bgra->GetWidth(); ++x) {
                // Both flags gather over the whole image: one fully clear and one fully opaque
                // pixel anywhere are enough.
                clear |= bgra->GetPixelRow(y)[x].alpha == 0;
                opaque |= bgra->GetPixelRow(y)[x].alpha == 255;
            }
        EXPECT_TRUE(opaque);
        // The skinned buttons' middle band fills the whole button height.
        EXPECT_TRUE(clear || id == "305");
        ++count;
    }
    // Fixes the number of bitmaps, so that an empty or shortened list cannot pass by checking
    // nothing.
    EXPECT_EQ(count, 18);

    // Rendered for a look: each strip as buttons, and the pick buttons.
    if (std::getenv("XP_RENDER_DIR")) {
        // Made for looking at and written only when the environment variable is set; nothing here
        // is checked.
        QWidget sheet;
        sheet.resize(200, 60);
        int32_t x = 4;
        // The strips stand 24 pixels apart from x 4, at 4, 28, 52 and 76, and the pick buttons
        // follow at 100 and 130, clear of the slider's row below.
        for (uint32_t strip : {330u, 331u, 320u, 321u}) {
            auto* b = new PixmapButton(&sheet);
            b->move(x, 4);
            b->setBitmapStrip(strip);
            b->reloadImages();
            x += 24;
        }
        for (uint32_t pick : {323u, 324u}) {
            auto* g = new GrayButton(&sheet);
            g->move(x, 4);
            g->setImage(pick);
            x += 30;
        }
        auto* slider = new NonFocusSliderCtrl(&sheet);
        slider->setGeometry(4, 34, 190, slider->minimumHeight());
        slider->setRange(0, 100);
        slider->setValue(35);
        Show(sheet);
        xpSaveTestRender(sheet.grab().toImage().scaled(sheet.size() * 4), QStringLiteral("controls.png"));
    }
}

} // namespace controls_test
