// pellora's panels and bitmap buttons, the text panel, the rating filter box
// and the item counter: looks compared pixel by pixel on the headless
// platform, clicks and hovers as toolkit messages, texts through the string
// table and the text manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "pellora/browser/BrowserFilterComboBox.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlPanels.h"
#include "pellora/common/PlSystemColors.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfApplication.h"
#include "uikit/LfLayout.h"
#include "uikit/LfTextManager.h"

namespace pl_panels_test {

namespace {

using namespace pellora;

// Lets a test hang a lambda on a change or click signal. It holds no target that could go away, so
// it reports itself alive and each invocation as delivered; whatever the lambda captures by
// reference has to exist for as long as the signal can still fire.
template <class T>
class FunctionLink final : public LfLink<T> {
public:
    explicit FunctionLink(std::function<void(const T&)> function) : m_function(std::move(function)) {}
    bool invoke(const T& value) override
    {
        m_function(value);
        return true;
    }
    bool isAlive() const override { return true; }
    // The copy has its own std::function, but a lambda's reference captures still point at the
    // same variables, so a clone counts into the same counter as the original.
    LfLink<T>* clone() const override { return new FunctionLink(*this); }

private:
    std::function<void(const T&)> m_function;
};

// A bottom-up BMP file of one colour (24 or 32 bits).
void writeBitmap(const std::string& path, int32_t w, int32_t h, int32_t bits, uint8_t r, uint8_t g, uint8_t b,
                 uint8_t a = 255)
{
    // BMP rows are padded to a multiple of four bytes. Three pixels of 24 bits take 9 bytes and
    // become (9 + 3) / 4 * 4 = 12; two pixels of 32 bits take 8 and stay 8.
    const int32_t stride = (w * bits / 8 + 3) / 4 * 4;
    std::vector<uint8_t> out;
    // Appends the low n bytes of v, lowest first, as the format wants them whatever the byte order
    // of the machine.
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    out.push_back('B');
    out.push_back('M');
    // The headers take 14 + 40 = 54 bytes, which is also the offset of the first row written two
    // fields later. For the 6 x 4 bitmap of 32 bits the size is 54 + 24 * 4 = 150.
    le(uint32_t(54 + stride * h), 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(uint32_t(w), 4);
    // A positive height is what declares the rows as stored bottom-up. As the rows are all alike,
    // the tests cannot tell one row order from the other.
    le(uint32_t(h), 4);
    le(1, 2);
    le(uint32_t(bits), 2);
    le(0, 4);
    le(uint32_t(stride * h), 4);
    // The rest of the 40-byte information header, 24 bytes of which are written by now: resolution
    // and palette counts, all left zero. Without them the pixels would not start at offset 54.
    out.resize(out.size() + 16, 0);
    for (int32_t y = 0; y < h; ++y) {
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &row[size_t(x * bits / 8)];
            p[0] = b;
            p[1] = g;
            p[2] = r;
            // A 24-bit pixel has no fourth byte: writing one would hit the next pixel's blue, the
            // padding, or the end of the row buffer when the width leaves no padding.
            if (bits == 32)
                p[3] = a;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be loaded as soon as the function returns. Binary mode keeps bytes of value 10 from
    // being changed into line ends on Windows.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// A panel that counts the focus it was given.
class FocusPanel final : public LfPanel {
public:
    // Counts only and does not call the base class, so the focus tests need neither a window nor
    // real keyboard focus.
    void setFocus() override { ++focused; }
    int focused = 0;
};

// Gives each test a running LfApplication, a folder with two small bitmaps and a shown 400 x 60
// window whose control tree starts at root. Tests put controls into the tree with place(), drive
// them with messages sent straight to the control, and read the result back with pixels().
class PlPanelsTest : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        PlFrameworkFixture::SetUp();
        ASSERT_TRUE(LfApplication::create());
        // The std::ofstream in writeBitmap creates no folders, so the folder has to be there
        // before the first bitmap is written.
        temp.Write("bitmaps/.keep", "");
        writeBitmap(temp.Native("bitmaps/Orange.bmp"), 6, 4, 32, 200, 100, 50);
        writeBitmap(temp.Native("bitmaps/Flat.bmp"), 3, 3, 24, 10, 20, 30);
        // Bitmap names such as "Orange" are looked up in this folder from here on. The setting
        // outlives the fixture object, which is why TearDown puts an empty one back.
        plSetBitmapFolder(temp.Path("bitmaps"));
        frame.resize(400, 60);
        frame.show();
        root = lfCreate<PlColorPanel>(XpColor(0, 90, 0));
        root->setHostWindow(&host);
        root->setBounds(XpRect(0, 0, 400, 60));
    }
    void TearDown() override
    {
        // The root shares ownership of the placed controls, so they live on past the end of the
        // test body until this call. The tree is taken down while the application still exists,
        // and the base fixture goes last, in the reverse order of SetUp.
        root->removeAllChildren();
        root.reset();
        plSetBitmapFolder(XpString());
        LfApplication::destroy();
        PlFrameworkFixture::TearDown();
    }

    static void settle()
    {
        // Handling one event may post others, such as a repaint after a layout, so several passes
        // are made. This is a fixed number of passes and not a wait for some condition.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Adds the control at the bounds and shows the tree.
    template <class C>
    XpSharedPtr<C> place(const XpSharedPtr<C>& control, const XpRect& bounds)
    {
        // The tests count their pixel positions from these bounds. In a button 26 wide, a bitmap 6
        // wide is centred with its left column at (26 - 6) / 2 = 10.
        control->setBounds(bounds);
        root->addChild(control);
        root->relayout();
        settle();
        return control;
    }

    static QImage pixels(LfControl& control)
    {
        // Asks for a repaint and lets it happen before the picture is taken. The grab is of the
        // control's own window, so (0, 0) is the control's corner and not the frame's; the control
        // must have been placed first. In RGB32 the alpha reads as 255, so pixels compare directly
        // with qRgb values.
        control.invalidate();
        settle();
        return control.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    static void press(PlToggleControl& button)
    {
        LfMouseMessage down(LF_MSG_LEFT_DOWN);
        down.button = LF_BUTTON_LEFT;
        down.x = down.y = 5;
        // The message goes straight to the control without passing through a window, so the held
        // button has to be set by hand, and before the dispatch, for the handler to see it down.
        button.setPressedButtons(LF_BUTTON_LEFT);
        button.dispatchMessage(down);
    }
    static void release(PlToggleControl& button, int32_t x = 5, int32_t y = 5)
    {
        // The point defaults to the one press() uses; a test passes another to let go outside the
        // control. The held buttons are cleared before the dispatch, so that the handler already
        // sees the button up.
        LfMouseMessage up(LF_MSG_LEFT_UP);
        up.button = LF_BUTTON_LEFT;
        up.x = x;
        up.y = y;
        button.setPressedButtons(0);
        button.dispatchMessage(up);
    }
    static void click(PlToggleControl& button)
    {
        press(button);
        release(button);
    }
    static void hover(PlToggleControl& button, bool in)
    {
        LfBaseMessage message(in ? LF_MSG_MOUSE_ENTER : LF_MSG_MOUSE_LEAVE);
        button.dispatchMessage(message);
    }

    UiTaskBridge bridge;
    QWidget frame;
    // Declared after frame, whose address it keeps, so it is destroyed before that widget. The
    // root, declared last, goes before both.
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<PlColorPanel> root;
};

QRgb rgb(const XpColor& c)
{
    // qRgb sets the alpha to 255, as the RGB32 pictures have it; the colour's own alpha plays no
    // part in the comparisons.
    return qRgb(c.GetRed(), c.GetGreen(), c.GetBlue());
}

TEST_F(PlPanelsTest, BitmapButtonLooksFollowTheState)
{
    auto button = place(lfCreate<PlButton>(), XpRect(10, 10, 36, 36));
    button->loadPixmap(u"Orange");
    const QRgb face = rgb(systemColors().buttonFace);
    const QRgb frameColour = qRgb(77, 77, 77);
    const QRgb orange = qRgb(200, 100, 50);

    // One look of the button: how to bring it about, how to undo it, and what must then be seen.
    // The same button runs through the cases in turn, so leave has to bring it back to the normal
    // look or the next case starts wrong.
    struct Case {
        const char* look;
        std::function<void(PlButton&)> enter;
        std::function<void(PlButton&)> leave;
        int32_t left;  // the bitmap's left column (26 wide, 6-pixel bitmap: centred at 10)
        bool framed;
        QRgb fill;
    };
    const Case cases[] = {
        {"normal", [](PlButton&) {}, [](PlButton&) {}, 10, false, face},
        {"hover", [](PlButton& b) { hover(b, true); }, [](PlButton& b) { hover(b, false); }, 9, true, qRgb(224, 224, 224)},
        {"on", [](PlButton& b) { b.toggled.set(true); }, [](PlButton& b) { b.toggled.set(false); }, 11, true,
         qRgb(240, 240, 240)},
        {"on and hovered",
         [](PlButton& b) {
             b.toggled.set(true);
             hover(b, true);
         },
         [](PlButton& b) {
             hover(b, false);
             b.toggled.set(false);
         },
         11, true, qRgb(255, 255, 255)},
        {"pressed", [](PlButton& b) { press(b); },
         [](PlButton& b) {
             // Ends the press without an up message, which would count as a click. Since no
             // message tells the button of the change, its look is refreshed explicitly.
             b.setPressedButtons(0);
             b.refreshState();
         },
         11, true, qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        c.enter(*button);
        const QImage image = pixels(*button);
        xpSaveTestRender(image, QStringLiteral("pellora-button-%1.png").arg(QString::fromUtf8(c.look).replace(u' ', u'-')));
        // The bitmap, one pixel left or right of the centre.
        EXPECT_EQ(image.pixel(c.left, 11), orange);
        // The opposite corner of the 6 x 4 bitmap. Its rows start at (26 - 4) / 2 = 11 and end at
        // 14; the columns run from left to left + 5, and the two checks below look just outside
        // them.
        EXPECT_EQ(image.pixel(c.left + 5, 14), orange);
        EXPECT_NE(image.pixel(c.left - 1, 11), orange);
        EXPECT_NE(image.pixel(c.left + 6, 11), orange);
        // The frame without its corners, the fill inside; or the face.
        EXPECT_EQ(image.pixel(0, 0), face);
        EXPECT_EQ(image.pixel(25, 25), face);
        EXPECT_EQ(image.pixel(1, 0), c.framed ? frameColour : face);
        EXPECT_EQ(image.pixel(0, 12), c.framed ? frameColour : face);
        EXPECT_EQ(image.pixel(25, 24), c.framed ? frameColour : face);
        EXPECT_EQ(image.pixel(3, 3), c.fill);
        c.leave(*button);
    }

    // A bitmap that does not exist: only the frame where there is one, and
    // 22 x 22 plus the margins and insets.
    auto missing = place(lfCreate<PlButton>(), XpRect(50, 10, 76, 36));
    missing->loadPixmap(u"NoSuchBitmap");
    EXPECT_FALSE(missing->image(PlToggleControl::Normal).pixmap);
    EXPECT_FALSE(missing->image(PlToggleControl::Disabled).pixmap);
    // 22 plus 4 is 26 each way. The insets then add left and right, 26 + 1 + 3 = 30, and top and
    // bottom, 26 + 2 + 4 = 32. They are set back to zero before drawing, so that the frame is
    // again expected on the outermost pixels.
    EXPECT_EQ(missing->contentSize(), XpSize(26, 26));
    missing->setInsets(XpRect(1, 2, 3, 4));
    EXPECT_EQ(missing->contentSize(), XpSize(30, 32));
    missing->setInsets(XpRect(0, 0, 0, 0));
    hover(*missing, true);
    const QImage framed = pixels(*missing);
    EXPECT_EQ(framed.pixel(13, 13), qRgb(224, 224, 224));
    EXPECT_EQ(framed.pixel(13, 0), frameColour);
    EXPECT_EQ(framed.pixel(0, 0), face);
    // With a bitmap: its size plus the margins.
    EXPECT_EQ(button->contentSize(), XpSize(10, 8));
}

TEST_F(PlPanelsTest, TheDisabledLookIsGreyedAndShowsAtOnce)
{
    // 24-bit files are taken as opaque 32-bit pixmaps.
    const XpSharedPtr<XpPixmapBase> flat = loadButtonBitmap(u"Flat");
    auto* flat32 = dynamic_cast<XpPixmapBgraBitmap*>(flat.get());
    ASSERT_NE(flat32, nullptr);
    // Red and blue differ, so channels read in the wrong order would show here.
    EXPECT_EQ(flat32->GetPixelRow(1)[2].red, 10);
    EXPECT_EQ(flat32->GetPixelRow(1)[2].blue, 30);
    EXPECT_EQ(flat32->GetPixelRow(1)[2].alpha, 255);
    EXPECT_FALSE(loadButtonBitmap(u"NoSuchBitmap"));

    struct Case {
        uint8_t r, g, b, a;
        // For 200, 100, 50 the sum is 60 + 59 + 5.5, cut to 124; half of it is 62, and 62 + 127 =
        // 189. The result thus lies between 127 for black and 254 for white. Alpha has no part in
        // it, so the first two cases share one grey while each keeps its own alpha.
        uint8_t grey;
    };
    // 0.3 r + 0.59 g + 0.11 b truncated, halved, plus 127.
    for (const Case& c : {Case{200, 100, 50, 255, 189}, Case{200, 100, 50, 7, 189}, Case{0, 0, 0, 0, 127},
                          Case{255, 255, 255, 128, 254}, Case{10, 200, 90, 255, 192}}) {
        // The same file is written anew in each round, so the expected greys also depend on
        // loadButtonBitmap reading the file again and not returning the picture of an earlier
        // round.
        writeBitmap(temp.Native("bitmaps/Case.bmp"), 2, 2, 32, c.r, c.g, c.b, c.a);
        const XpSharedPtr<XpPixmapBase> greyed = makeDisabledImage(loadButtonBitmap(u"Case"));
        auto* grey = dynamic_cast<XpPixmapBgraBitmap*>(greyed.get());
        ASSERT_NE(grey, nullptr);
        const auto& p = grey->GetPixelRow(1)[1];
        EXPECT_EQ(int(p.red), int(c.grey)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(p.green, p.red);
        EXPECT_EQ(p.blue, p.red);
        EXPECT_EQ(p.alpha, c.a);
    }
    // No bitmap in gives no bitmap out, which is what leaves a button with an unknown bitmap name
    // without a disabled image.
    EXPECT_FALSE(makeDisabledImage(XpSharedPtr<XpPixmapBase>()));

    // Disabling a hovered or a pressed button shows the grey look at once.
    auto button = place(lfCreate<PlButton>(), XpRect(10, 10, 36, 36));
    button->loadPixmap(u"Orange");
    for (bool pressed : {false, true}) {
        pressed ? press(*button) : hover(*button, true);
        button->setEnabled(false);
        // Neither a leave nor an up message has been sent: disabling alone must override the
        // hovered or pressed look. The pixels below show the grey bitmap back at its centred
        // column 10, unshifted, and no frame.
        EXPECT_TRUE(button->displayedImage() == button->image(PlToggleControl::Disabled));
        const QImage image = pixels(*button);
        EXPECT_EQ(image.pixel(10, 11), qRgb(189, 189, 189));
        EXPECT_EQ(image.pixel(1, 0), rgb(systemColors().buttonFace));
        button->setEnabled(true);
        // Clears what either round left behind, the held button or the hover, so that the second
        // round starts from the normal look.
        button->setPressedButtons(0);
        hover(*button, false);
    }
}

TEST_F(PlPanelsTest, ValueButtonsActAsRadioButtonsAndDisabledOnesDoNotClick)
{
    LfValue<int32_t, 0, 1> model(5);
    auto two = lfCreate<PlValueButton<LfValue<int32_t, 0, 1>>>(2);
    two->linkedValue.bind(model, true);
    int changes = 0;
    model.changeLinks().add(FunctionLink<int32_t>([&](const int32_t&) { ++changes; }));
    EXPECT_FALSE(two->toggled.get());
    model.set(2);
    EXPECT_TRUE(two->toggled.get());
    model.set(5);
    EXPECT_FALSE(two->toggled.get());
    // Drops the changes counted for the two set() calls above, so that only those made by clicks
    // are counted.
    changes = 0;
    click(*two);
    EXPECT_EQ(model.get(), 2);
    EXPECT_TRUE(two->toggled.get());
    EXPECT_EQ(changes, 1);
    // A second click on the chosen button must not switch it off, as a plain toggle would, nor
    // report a change, as the value stays 2.
    click(*two);
    EXPECT_EQ(model.get(), 2);
    EXPECT_EQ(changes, 1);

    // Two bool buttons on one value: a radio pair.
    LfValue<bool, 0, 1> flag(false);
    // The argument is the value a button stands for, not its first state. The button for false is
    // therefore the one that is on while the flag is false.
    auto off = lfCreate<PlValueButton<LfValue<bool, 0, 1>>>(false);
    auto on = lfCreate<PlValueButton<LfValue<bool, 0, 1>>>(true);
    off->linkedValue.bind(flag, true);
    on->linkedValue.bind(flag, true);
    EXPECT_TRUE(off->toggled.get());
    EXPECT_FALSE(on->toggled.get());
    click(*on);
    EXPECT_TRUE(flag.get());
    EXPECT_FALSE(off->toggled.get());
    EXPECT_TRUE(on->toggled.get());
    click(*off);
    EXPECT_FALSE(flag.get());
    EXPECT_TRUE(off->toggled.get());
    EXPECT_FALSE(on->toggled.get());

    // Press, move out of the control, release: still a click.
    auto button = place(lfCreate<PlButton>(), XpRect(10, 10, 36, 36));
    std::vector<bool> clicks;
    button->clicked.add(FunctionLink<bool>([&](const bool& v) { clicks.push_back(v); }));
    press(*button);
    LfMouseMessage move(LF_MSG_MOUSE_MOVE);
    move.x = 200;
    move.y = 100;
    move.heldButtons = LF_BUTTON_LEFT;
    button->dispatchMessage(move);
    hover(*button, false);
    // The point lies far outside the 26 x 26 button, and the leave message has already been sent.
    // Where the button is let go does not matter, only that the press began on it.
    release(*button, 200, 100);
    EXPECT_EQ(clicks, std::vector<bool>{false});

    // A disabled button neither runs onClicked nor fires clicked.
    two->setEnabled(false);
    // Moves the value away from the button's 2, since a click that wrongly got through would
    // otherwise change nothing and go unnoticed.
    model.set(5);
    click(*two);
    EXPECT_EQ(model.get(), 5);
    button->setEnabled(false);
    click(*button);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(PlPanelsTest, APanelClickGivesTheFocusToItsTargetWhileItLives)
{
    auto panel = lfCreate<PlColorPanel>(XpColor(1, 2, 3));
    auto target = lfCreate<FocusPanel>();
    panel->setFocusTarget(target);
    for (int32_t kind : {LF_MSG_LEFT_DOWN, LF_MSG_RIGHT_DOWN, LF_MSG_MIDDLE_DOWN}) {
        LfMouseMessage down(kind);
        panel->dispatchMessage(down);
    }
    // One for each of the three mouse buttons. The click on the button below adds just one more,
    // although it is made of a down and an up message.
    EXPECT_EQ(target->focused, 3);
    // A button hands it over too.
    auto button = lfCreate<PlButton>();
    button->setFocusTarget(target);
    click(*button);
    EXPECT_EQ(target->focused, 4);
    // Gives up the test's own reference. There is no count left to read afterwards, so the last
    // dispatch has no expectation: it only has to run through.
    target.reset();
    LfMouseMessage down(LF_MSG_LEFT_DOWN);
    panel->dispatchMessage(down);  // gone: nothing
}

// The box around the pixels that differ from the background.
QRect inkBox(const QImage& image, QRgb background)
{
    // Starts as a null rectangle, which a union ignores, so the first differing pixel sets the
    // box. A picture without ink returns QRect(), as the check of the empty text expects. right()
    // and bottom() are the last columns and rows with ink, not one past them.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(PlPanelsTest, TheTextPanelShowsItsBoundTextInItsColoursMarginsAndAlignment)
{
    // One value feeds both panels, so a single set() has to reach the two of them.
    LfValue<XpString, 1, 1> model;
    auto left = lfCreate<LfText>(XpString(), 0, LF_TEXT_VCENTER, XpColor(255, 255, 255), XpRect(3, 0, 3, 0), false,
                                 XpColor(0, 0, 0));
    auto right = lfCreate<LfText>(XpString(), 12, LF_TEXT_VCENTER | LF_TEXT_RIGHT, XpColor(255, 255, 0),
                                  XpRect(2, 2, 6, 2), false, XpColor(0, 0, 128));
    place(left, XpRect(0, 0, 120, 20));
    place(right, XpRect(130, 0, 250, 20));
    left->textValue().bind(model, true);
    right->textValue().bind(model, true);
    EXPECT_EQ(pixels(*left).pixel(60, 10), qRgb(0, 0, 0));
    EXPECT_EQ(inkBox(pixels(*right), qRgb(0, 0, 128)), QRect());

    model.set(u"HIH 200");
    EXPECT_EQ(left->text(), XpString(u"HIH 200"));
    const XpSize size = LfApplication::instance()->textManager()->measureText(u"HIH 200", 12);
    // The margins of 2 and 6 add 8 to the width, those of 2 and 2 add 4 to the height.
    EXPECT_EQ(right->contentSize(), XpSize(size.x + 8, size.y + 4));
    for (auto* panel : {left.get(), right.get()}) {
        SCOPED_TRACE(panel == left.get() ? "left" : "right");
        const QImage image = pixels(*panel);
        const QRgb background = rgb(panel->backgroundColor());
        const QRect ink = inkBox(image, background);
        const XpRect box = panel->textRect();
        ASSERT_FALSE(ink.isEmpty());
        // The right and bottom of an XpRect lie one past the box while those of a QRect lie inside
        // it, hence the conversion through width and height.
        EXPECT_TRUE(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top).contains(ink));
        // The text's own colour is there (a full stroke of a capital).
        bool inColour = false;
        // Smoothed edges are mixtures of text and background colour, so a single pixel of the
        // exact colour is enough.
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x)
                inColour = inColour || image.pixel(x, y) == rgb(panel->textColor());
        EXPECT_TRUE(inColour);
        // Left or right in the box, centred vertically.
        if (panel == left.get()) {
            EXPECT_LE(ink.left() - box.left, 2);
        } else {
            EXPECT_LE(box.right - 1 - ink.right(), 2);
        }
        // Both sums are twice a centre, which avoids halves; the 1 makes up for the inclusive
        // bottom row. With a box from 0 to 20 and ink in rows 6 to 14 this is 21 against 20. The
        // limit of 4 allows two pixels, as capitals and digits do not fill the whole line height.
        EXPECT_LE(std::abs((ink.top() + ink.bottom() + 1) - (box.top + box.bottom)), 4);
    }
    xpSaveTestRender(frame.grab(), QStringLiteral("pellora-text-panels.png"));
}

TEST_F(PlPanelsTest, ATextPanelInTheSystemColoursPaintsTheirChange)
{
    const QPalette saved = QApplication::palette();
    // The colours are passed as pointers into systemColors() and not as values, which lets the
    // panel follow a later change of the palette.
    auto text = place(lfCreate<PlText>(XpString(u"Shown"), 12, LF_TEXT_VCENTER, &systemColors().windowText,
                                       XpRect(2, 2, 2, 2), false, &systemColors().buttonFace),
                      XpRect(0, 0, 100, 20));
    EXPECT_EQ(pixels(*text).pixel(90, 2), qRgb(saved.color(QPalette::Button).red(), saved.color(QPalette::Button).green(),
                                               saved.color(QPalette::Button).blue()));
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(10, 20, 30));
    changed.setColor(QPalette::WindowText, QColor(250, 240, 0));
    QApplication::setPalette(changed);
    EXPECT_EQ(systemColors().buttonFace, XpColor(10, 20, 30));
    const QImage image = pixels(*text);
    // Put back as soon as the picture is taken and before it is judged, because the palette
    // belongs to the whole application and would colour the tests that follow.
    QApplication::setPalette(saved);
    EXPECT_EQ(image.pixel(90, 2), qRgb(10, 20, 30));
    bool inText = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inText = inText || image.pixel(x, y) == qRgb(250, 240, 0);
    EXPECT_TRUE(inText);
    EXPECT_EQ(systemColors().buttonFace.GetRed(), saved.color(QPalette::Button).red());
}

TEST_F(PlPanelsTest, TheFilterBoxSharesTheCodeAndShowsItsItem)
{
    LfValue<int32_t, 1, 0> findMode(7);
    auto box = place(lfCreate<BrowserFilterComboBox>(findMode), XpRect(0, 0, 170, 23));
    ASSERT_EQ(box->count(), 11);
    EXPECT_EQ(box->itemText(0), getLocalizedString(u"Strings/Find/All"));
    EXPECT_EQ(box->itemText(5), getLocalizedString(u"Strings/Find/Rating0"));
    EXPECT_EQ(box->itemText(10), getLocalizedString(u"Strings/Find/Rating5"));
    EXPECT_EQ(box->toolTip(), getLocalizedString(u"ToolTip/Find"));
    EXPECT_EQ(box->currentIndex(), 2);  // code 7, from the settings

    // Its width is the widest text's plus 30.
    int32_t widest = 0;
    LfTextManager* texts = LfApplication::instance()->textManager();
    for (int32_t i = 0; i < box->count(); ++i)
        widest = std::max(widest, texts->measureText(box->itemText(i), texts->height()).x);
    EXPECT_EQ(box->contentSize().x, widest + 30);

    // Codes 0 to 5 are the ratings at items 5 to 10, so the item is the code plus 5; codes 6 to 9
    // are items 1 to 4, the code minus 5. Code -1 is item 0, where codes without an item of their
    // own, such as 10, 12 and -2, are shown too.
    struct Case {
        int32_t code;
        int32_t item;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 5}, Case{5, 10}, Case{6, 1}, Case{9, 4}, Case{3, 8}, Case{12, 0},
                          Case{-2, 0}, Case{10, 0}}) {
        findMode.set(c.code);
        EXPECT_EQ(box->currentIndex(), c.item) << c.code;
        EXPECT_EQ(findMode.get(), c.code);  // a code no item stands for stays stored
    }

    // The user picks an item: the code follows.
    for (const Case& c : {Case{0, 5}, Case{8, 3}, Case{-1, 0}, Case{4, 9}}) {
        QComboBox* combo = box->comboBox();
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(c.item);
        // Setting the index from code does not make QComboBox emit activated, which stands for a
        // choice by the user, so the test emits it itself.
        emit combo->activated(c.item);
        EXPECT_EQ(findMode.get(), c.code) << c.item;
    }
    // One past either end of the 11 items: both give the code of item 0.
    EXPECT_EQ(BrowserFilterComboBox::codeForItem(11), -1);
    EXPECT_EQ(BrowserFilterComboBox::codeForItem(-1), -1);
}

TEST_F(PlPanelsTest, TheCounterShowsShownOfTotalInAFixedSize)
{
    LfValue<int32_t, 0, 1> shownCount(0);
    LfValue<int32_t, 0, 1> totalCount(0);
    auto counter = lfCreate<BrowserContentCountDisplay>(shownCount, totalCount);
    XpString widestText;
    // The size is taken from a text with 9999 in both places plus the margins of 2 on each side,
    // not from the current numbers, so the controls beside the counter do not move while it
    // counts.
    widestText.Format(getLocalizedString(u"Strings/Find/Counter2").GetString(), 9999, 9999);
    const XpSize widest = LfApplication::instance()->textManager()->measureText(widestText, 12);
    const XpSize fixed(widest.x + 4, widest.y + 4);
    EXPECT_EQ(counter->contentSize(), fixed);
    EXPECT_EQ(counter->alignment(), 4u);
    EXPECT_EQ(counter->fontHeight(), 12);
    EXPECT_EQ(counter->margins(), XpRect(2, 2, 2, 2));
    place(counter, XpRect(0, 0, fixed.x, fixed.y));

    // Builds the expected text from the same string table as the counter, so these checks hold
    // whatever its wording is.
    auto format = [](const char16_t* key, auto... numbers) {
        XpString text;
        text.Format(getLocalizedString(key).GetString(), numbers...);
        return text;
    };
    totalCount.set(40);
    shownCount.set(12);
    EXPECT_EQ(counter->text(), format(u"Strings/Find/Counter2", 12, 40));
    EXPECT_EQ(counter->contentSize(), fixed);
    shownCount.set(40);
    // When all are shown, a shorter text with one number is used, followed by five spaces.
    EXPECT_EQ(counter->text(), format(u"Strings/Find/Counter1", 40) + XpString(u"     "));
    EXPECT_EQ(counter->contentSize(), fixed);
    // One image is one image, never "1 images".
    totalCount.set(1);
    shownCount.set(0);
    // The singular text goes by the total of 1, not by the number shown, which is 0 here. The next
    // check spells the words out and therefore needs the English string table.
    EXPECT_EQ(counter->text(), format(u"Strings/Find/Counter2One", 0, 1));
    EXPECT_EQ(counter->text().ToUtf8(), "0 of 1 image");
    EXPECT_EQ(counter->contentSize(), fixed);
    EXPECT_EQ(pixels(*counter).pixel(0, 0), rgb(systemColors().buttonFace));
}

TEST_F(PlPanelsTest, AStripOfTheControlsRenders)
{
    auto layout = xpMakeShared<LfFlowLayout>(0);
    layout->setDefaults(-1, LfFlowLayout::ALIGN_CENTER, XpRect(2, 0, 2, 0));
    auto bar = lfCreate<PlColorPanel>(&systemColors().buttonFace);
    bar->setLayout(layout);
    std::vector<XpSharedPtr<PlButton>> buttons;
    for (int i = 0; i < 5; ++i) {
        auto button = lfCreate<PlButton>();
        button->loadPixmap(u"Orange");
        button->setFixedSize(XpSize(26, 26), true);
        bar->addChild(button);
        buttons.push_back(button);
    }
    LfValue<int32_t, 1, 0> findMode(8);
    LfValue<int32_t, 0, 1> shownCount(12);
    LfValue<int32_t, 0, 1> totalCount(40);
    auto box = lfCreate<BrowserFilterComboBox>(findMode);
    auto counter = lfCreate<BrowserContentCountDisplay>(shownCount, totalCount);
    bar->addChild(box);
    bar->addChild(counter);
    place(bar, XpRect(0, 0, 400, 40));
    // Each of the five buttons ends up in a different look: normal, hovered, on, pressed and
    // disabled.
    hover(*buttons[1], true);
    buttons[2]->toggled.set(true);
    press(*buttons[3]);
    buttons[4]->setEnabled(false);
    bar->invalidate();
    settle();
    // The whole frame is grabbed, not one control, so that the picture shows the controls side by
    // side as the layout placed them.
    const QImage strip = frame.grab().toImage();
    xpSaveTestRender(strip, QStringLiteral("pellora-panels-strip.png"));
    EXPECT_EQ(counter->text(), BrowserContentCountDisplay::counterText(12, 40));
    EXPECT_EQ(box->currentIndex(), 3);
    // The comparison is strict, as the layout's side margins must leave a gap after the last
    // button.
    EXPECT_GT(box->bounds().left, buttons[4]->bounds().right);
    EXPECT_GE(counter->bounds().left, box->bounds().right);
}

} // namespace

} // namespace pl_panels_test
