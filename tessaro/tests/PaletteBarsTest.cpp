// The palettes' base layers, headless: fades run step by step through the
// timer's slot, slider protocol through synthesised input, the caption
// button with a fake manager, skinned buttons on grabbed pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "TessaroTestApp.h"
#include "TestBitmaps.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/controls/NonFocusSliderCtrl.h"
#include "tessaro/palettes/PaletteBars.h"
#include "tessaro/palettes/PaletteButton.h"
#include "tessaro/controls/PixmapButton.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "XpTestPaths.h"

namespace palette_bars_test {

namespace {

// A development palette that records what reaches the view: the values
// pushed and the commits that finish them.
class RecordingPalette : public ChildPaletteBar {
public:
    // The id 0x1234 is the bar's own; the caption button goes by the command id below instead.
    explicit RecordingPalette(QWidget* owner = nullptr) : ChildPaletteBar(owner, 0x1234) {}
    uint32_t showHideCommandId() const override { return 32905; }
    // A null slider is recorded as -999, which lies outside the -100 to 100 range the tests give
    // their slider, so it can't pass for a real position.
    void pushValue(QSlider* slider) override { pushes.push_back(slider ? slider->value() : -999); }
    void commitValue(QSlider*) override { ++commits; }

    std::vector<int32_t> pushes;
    int32_t commits = 0;
};

// Stands in for the palette manager. Its answers come straight from the public fields, so a test
// sets up a situation by assigning them, and the two notices are appended to lists in the order
// they arrive. The defaults describe a palette that applies and is expanded.
class FakeManager : public PaletteManagerLink {
public:
    bool palettesVisible() const override { return shown; }
    bool imageWindowActive() const override { return imageActive; }
    // The palette asked about is ignored, so one flag answers for whichever palette asks.
    bool isPaletteVisible(const UiPaletteBar*) const override { return expanded; }
    // The kind passed in is compared with enabledKind. With the default 1, kind 1 is enabled,
    // while 2 and 0 are not.
    bool isPaletteEnabledFor(const UiPaletteBar*, int32_t kind) const override { return kind == enabledKind; }
    int32_t currentDocumentKind() const override { return kind; }
    void notePaletteVisible(UiPaletteBar* palette, bool visible) override { reports.emplace_back(palette, visible); }
    void keepOnMonitorIfVisible(UiPaletteBar* palette) override { kept.push_back(palette); }

    bool shown = true;
    bool imageActive = true;
    bool expanded = true;
    int32_t enabledKind = 1;
    int32_t kind = 1;
    // The pointers are kept without ownership, so an entry may be looked at but not followed once
    // its palette is gone.
    std::vector<std::pair<UiPaletteBar*, bool>> reports;
    std::vector<UiPaletteBar*> kept;
};

// A container palette for the tests.
class TestContainer : public PaletteDialogBar, public PaletteContainer {
public:
    // The manager may be null, which is how the caption test gets a container without one. It is
    // not owned and has to outlive the container.
    explicit TestContainer(PaletteManagerLink* manager) : PaletteDialogBar(nullptr, 0x2000), m_manager(manager) {}
    PaletteManagerLink* paletteManager() const override { return m_manager; }

private:
    PaletteManagerLink* m_manager;
};

// Sets the bitmap folder before a test body runs, so skins and buttons made there find their
// pictures, and clears it afterwards. The folder is held outside the fixture, so a test that
// changes it affects whatever loads bitmaps next.
class PaletteBarsTest : public TessaroTestApp {
protected:
    PaletteBarsTest() { tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS)); }
    ~PaletteBarsTest() override { tessaroSetBitmapFolder(XpString()); }

    // Converting to RGB32 makes each pixel opaque, so it can be compared directly with a qRgb
    // value, whose alpha is 255.
    static QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Saves a picture for a person to look at, when XP_RENDER_DIR names a
    // folder.
    static void Render(QWidget& w, const char* name)
    {
        // Without the variable nothing is written, and the result of save is not looked at, so no
        // test's outcome depends on these pictures.
        if (const char* dir = std::getenv("XP_RENDER_DIR"))
            w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
    }
};

TEST_F(PaletteBarsTest, PageStepsSnapToMultiplesOfThePageAndMakeOneStepEach)
{
    RecordingPalette palette;
    auto* slider = new NonFocusSliderCtrl(&palette);
    slider->setRange(-100, 100);
    slider->setPageStep(10);
    // A step goes to the next multiple of 10 and not ten points on: -95 goes up to -90 but down to
    // -100, and -1 goes up to 0. At either end of the range the value stays.
    struct Case {
        bool up;
        int32_t from, to;
    } cases[] = {{true, -100, -90}, {true, -95, -90}, {false, -95, -100}, {false, -100, -100},
                 {true, 95, 100},   {true, 100, 100}, {false, 0, -10},    {true, -1, 0}};
    for (const Case& c : cases) {
        // The start value is set before the records are cleared, so whatever setting it may record
        // is not counted with the step under test.
        slider->setValue(c.from);
        palette.pushes.clear();
        palette.commits = 0;
        c.up ? palette.pageUp(slider) : palette.pageDown(slider);
        EXPECT_EQ(slider->value(), c.to) << (c.up ? "up from " : "down from ") << c.from;
        // One push and one commit are expected even where the value can't move, as from 100 up to
        // 100.
        EXPECT_EQ(palette.pushes, std::vector<int32_t>{c.to});
        EXPECT_EQ(palette.commits, 1);
    }
    // Exposure's range: page 100 from the minimum -600.
    EXPECT_EQ(PaletteDialogBar::pageDownPosition(-600, 100, -550), -600);
    EXPECT_EQ(PaletteDialogBar::pageUpPosition(-600, 100, -600), -500);
    EXPECT_EQ(PaletteDialogBar::pageUpPosition(0, 0, 7), 7) << "no page, no step";
}

TEST_F(PaletteBarsTest, DraggingASliderPushesEveryPositionAndCommitsOnceAndStepButtonsStayEnabled)
{
    RecordingPalette palette;
    palette.resize(260, 120);
    auto* slider = new NonFocusSliderCtrl(&palette);
    slider->setRange(-100, 100);
    slider->setPageStep(10);
    slider->setGeometry(10, 40, 220, slider->minimumHeight());
    std::vector<QPushButton*> buttons;
    // Eight buttons take the ids 1116 to 1123 by their index, and the ninth, added after the loop,
    // takes 1209.
    for (uint32_t id = 1116; id <= 1123; ++id)
        buttons.push_back(new QPushButton(&palette));
    buttons.push_back(new QPushButton(&palette));
    for (size_t i = 0; i < buttons.size(); ++i) {
        uiSetId(buttons[i], i < 8 ? uint32_t(1116 + i) : 1209u);
        // They start disabled so that finding them enabled at the end shows the update pass did
        // it.
        buttons[i]->setEnabled(false);
    }
    // The palette has to be on the screen and its events handled before the thumb is measured and
    // the mouse input is sent.
    palette.floatAt(QPoint(100, 100));
    QCoreApplication::processEvents();

    // The press is aimed at the middle of the thumb, so that the moves that follow drag it.
    const QPoint grip = slider->thumbRect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    for (int32_t dx : {20, 40, 60})
        QTest::mouseMove(slider, grip + QPoint(dx, 0));
    EXPECT_EQ(palette.commits, 0) << "nothing finished while dragging";
    // Released where the last move ended, so the release itself brings no new position.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grip + QPoint(60, 0));
    QCoreApplication::processEvents();
    ASSERT_GE(palette.pushes.size(), 3u);
    EXPECT_EQ(palette.commits, 1);
    EXPECT_EQ(palette.pushes.back(), slider->value());
    // The pointer moves only to the right, so the values may repeat but must not fall.
    for (size_t i = 1; i < palette.pushes.size(); ++i)
        EXPECT_GE(palette.pushes[i], palette.pushes[i - 1]) << "the positions passed, in order";

    app->commandRouter().idleUpdate();
    for (QPushButton* b : buttons)
        EXPECT_TRUE(b->isEnabled()) << uiId(b);
}

TEST_F(PaletteBarsTest, FadesStepTenPointsAtTheDurationOverTheSteps)
{
    BaseDialogBar bar(nullptr, 7);
    bar.resize(100, 60);
    bar.floatAt(QPoint(50, 50));
    // From 100 to 70 is 30 points, or three steps of ten, and 100 ms over three steps gives the
    // interval of 33. The value returned is the target.
    EXPECT_EQ(bar.fadeTo(70, 100), 70);
    EXPECT_TRUE(bar.fadeTimer().isActive());
    EXPECT_EQ(bar.fadeTimer().interval(), 33);
    std::vector<int32_t> seen;
    // The steps are called directly, with no event loop turning in between, so the timer adds none
    // of its own. The limit of five ends the loop even if the fade fails to stop; three are
    // expected.
    for (int i = 0; i < 5 && bar.fadeTimer().isActive(); ++i) {
        bar.fadeStep();
        seen.push_back(bar.currentOpacity());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{90, 80, 70}));
    EXPECT_FALSE(bar.fadeTimer().isActive());
    // 70 * 255 / 100 is 178.5, cut down to 178.
    EXPECT_EQ(bar.opacityAlpha(), 178);

    // Back up: ends exactly at 100; a fade toward the running target is not
    // restarted.
    bar.fadeTo(100, 100);
    bar.fadeStep();
    EXPECT_EQ(bar.currentOpacity(), 80);
    // A restart here would have 20 points to go, two steps, and 1000 ms over them would make the
    // interval 500.
    EXPECT_EQ(bar.fadeTo(100, 1000), 100);
    EXPECT_EQ(bar.fadeTimer().interval(), 33) << "not restarted with the new duration";
    while (bar.fadeTimer().isActive())
        bar.fadeStep();
    EXPECT_EQ(bar.currentOpacity(), 100);
    EXPECT_EQ(bar.opacityAlpha(), 255);

    // A short fade keeps the shortest interval; resetOpacity is opaque.
    bar.fadeTo(40, 30);
    // 60 points are six steps, and 30 ms over six would be 5 ms a step; the timer runs at
    // kMinFadeInterval.
    EXPECT_EQ(bar.fadeTimer().interval(), BaseDialogBar::kMinFadeInterval);
    bar.fadeStep();
    EXPECT_EQ(bar.opacityAlpha(), 90 * 255 / 100);
    // Called while the fade toward 40 is still under way, so the target has to return to 100 along
    // with the current value.
    bar.resetOpacity();
    EXPECT_EQ(bar.currentOpacity(), 100);
    EXPECT_EQ(bar.targetOpacity(), 100);
    EXPECT_EQ(bar.opacityAlpha(), 255);
}

TEST_F(PaletteBarsTest, CaptionButtonFollowsWhetherThePaletteAppliesAndIsExpanded)
{
    FakeManager manager;
    TestContainer container(&manager);
    container.resize(220, 200);
    auto* palette = new RecordingPalette(&container);
    palette->setParent(&container);
    ASSERT_TRUE(palette->create());
    palette->setGeometry(0, 0, 220, 60);
    palette->show(); // as the container's layout does
    container.floatAt(QPoint(10, 10));
    QCoreApplication::processEvents();
    PixmapButton* caption = palette->captionButton();
    ASSERT_NE(caption, nullptr);
    // The caption button carries the palette's show/hide command as its id, which ties it to the
    // update handler run below.
    EXPECT_EQ(uiId(caption), 32905u);

    // Bitmap 331 needs a palette that applies and is expanded; otherwise it is 330. Switching the
    // palettes off is the odd case: it disables the button but leaves the bitmap at 331.
    struct Case {
        bool manager, shown, imageActive, expanded;
        int32_t kind;
        bool enabled;
        uint32_t bitmap;
    } cases[] = {
        {true, true, true, true, 1, true, 331},    // applies, shown, expanded
        {true, true, true, false, 1, true, 330},   // collapsed
        {true, false, true, true, 1, false, 331},  // palettes switched off
        {true, true, true, true, 2, false, 330},   // kind not enabled
        {true, true, true, true, 0, false, 330},   // no document
        {true, true, false, true, 1, false, 330},  // no image window
        {false, true, true, true, 1, false, 330},  // no manager
    };
    for (const Case& c : cases) {
        manager.shown = c.shown;
        manager.imageActive = c.imageActive;
        manager.expanded = c.expanded;
        manager.kind = c.kind;
        // Declared before orphan so that orphan is destroyed first and leaves its parent in time.
        // The other way round, the container would delete its child and the unique_ptr would
        // delete it a second time.
        TestContainer none(nullptr);
        RecordingPalette* subject = palette;
        std::unique_ptr<RecordingPalette> orphan;
        if (!c.manager) {
            orphan = std::make_unique<RecordingPalette>(&none);
            orphan->setParent(&none);
            orphan->create();
            subject = orphan.get();
        }
        // A new item for each case, so no enabled state carries over from the case before.
        UiCmdUI item(32905);
        ASSERT_TRUE(subject->runUpdate(item));
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.kind << c.shown << c.imageActive << c.manager;
        EXPECT_EQ(subject->captionBitmap(), c.bitmap) << c.kind << c.shown << c.imageActive << c.manager;
    }

    // Through the update pass, the caption button itself.
    manager = FakeManager();
    // The manager was reset by assignment, so the container still points at the same object and
    // this pass sees the defaults: applies, shown, expanded.
    app->commandRouter().idleUpdate();
    EXPECT_TRUE(caption->isEnabled());
    EXPECT_EQ(palette->captionBitmap(), 331u);
    EXPECT_EQ(caption->image(0).GetHeight(), 12) << "the caption bitmap loaded";
    EXPECT_TRUE(caption->isVisible());
    Render(*caption, "caption");

    // A palette that is not in a container is left alone.
    RecordingPalette loose;
    loose.create();
    UiCmdUI item(32905);
    // Enabled beforehand, so a handler that switched the item off would be noticed. The update
    // still counts as handled.
    item.enable(true);
    ASSERT_TRUE(loose.runUpdate(item));
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(loose.captionBitmap(), 330u);
}

TEST_F(PaletteBarsTest, ManagerHidesAreNotReportedUserClosesAreAndAGoingPaletteLetsItsViewGo)
{
    // Declared before the bar, which keeps a pointer to it, so the manager is still there when the
    // bar goes.
    FakeManager manager;
    auto bar = std::make_unique<BaseDialogBar>(nullptr, 9);
    bar->setPaletteManager(&manager);
    bar->resize(80, 40);
    bar->floatAt(QPoint(30, 30));
    QCoreApplication::processEvents();
    // Floating the bar shows it, and that first showing is reported once.
    ASSERT_EQ(manager.reports.size(), 1u);
    EXPECT_TRUE(manager.reports.back().second);

    bar->showBar(false); // the manager's own hide
    EXPECT_EQ(manager.reports.size(), 1u);
    // Only the hide goes unreported: showing the bar again through the same call adds a second
    // report.
    bar->showBar(true);
    ASSERT_EQ(manager.reports.size(), 2u);
    bar->close(); // the close box
    ASSERT_EQ(manager.reports.size(), 3u);
    EXPECT_FALSE(manager.reports.back().second);

    // The user's moves of the frame ask the manager to keep it on a monitor.
    bar->showBar(true);
    bar->move(40, 40); // the program's move: nothing
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.kept.empty());
    // The end of a drag is what marks a move as the user's; the move above gave the manager
    // nothing to keep.
    bar->endDrag();
    EXPECT_EQ(manager.kept, std::vector<UiPaletteBar*>{bar.get()});

    // Going: the view's window side no longer reaches the palette, the fade
    // stops.
    auto* view = new BfViewDevelopment();
    // The handlers capture nothing, so the counter they share is static. A static keeps its value
    // if the test is run again in the same process, hence the separate reset.
    static int calls = 0;
    calls = 0;
    // The palette itself is the handlers' context, so handlers left in place after it is destroyed
    // would be called with a dangling pointer.
    view->setHandlers(
        [](XpSharedPtr<BfNotification>, void*) {
            ++calls;
            return true;
        },
        [](void*) {
            ++calls;
            return int32_t(1);
        },
        bar.get());
    bar->setAttachedView(view);
    // Leaves a fade running, so the palette is destroyed with its timer active.
    bar->fadeTo(50, 100);
    bar.reset();
    // The handler would have returned 1 and raised the count; 0 and an unchanged count show it was
    // not reached.
    EXPECT_EQ(view->requestUpdate(), 0);
    EXPECT_EQ(calls, 0);
    view->detach();
}

TEST_F(PaletteBarsTest, SkinnedButtonsDrawTheirStateFromTheSkin)
{
    xpfixtures::XpTempDir dir;
    tessaroSetBitmapFolder(dir.Path(""));
    // Each part is one colour per state; the icon one colour.
    auto partColour = [](int32_t part, int32_t state) {
        // The first two values change with the state and the third with the part, so no two of the
        // fifteen combinations share a colour and a wrong part or state shows in a single pixel.
        return Bgra{{}, uint8_t(40 + 40 * state), uint8_t(250 - 10 * state), uint8_t(60 * part), 255};
    };
    // The parts run from left to right: left cap, middle, right cap. Their bitmap ids do not
    // follow that order, since the middle is 305 and the right cap 304.
    const int32_t widths[3] = {3, 1, 4};
    const uint32_t ids[3] = {303, 305, 304};
    // Each bitmap stacks five states of 24 rows, so row 50 belongs to state 50 / 24 = 2.
    for (int32_t part = 0; part < 3; ++part)
        WriteBitmap(dir.Native(std::to_string(ids[part]) + ".bmp"), widths[part], 24 * 5,
                    [&](int32_t, int32_t y) { return partColour(part, y / 24); });
    const Bgra iconColour{{}, 0, 0, 200, 255};
    WriteBitmap(dir.Native("306.bmp"), 16, 16, [&](int32_t, int32_t) { return iconColour; });
    const QColor face(236, 236, 236);
    // Made after the files are written, because it takes its parts from the folder set above. It
    // is also declared before host, so it outlives the button that is given its address.
    PaletteButtonSkin skin(face);
    ASSERT_EQ(skin.leftCap().GetWidth(), 3);
    ASSERT_EQ(skin.rightCap().GetWidth(), 4);

    QWidget host;
    host.resize(200, 40);
    auto* button = new PaletteButton(&host);
    button->setSkin(&skin);
    button->setIcon(306);
    button->setText("WWW");
    QFont font = button->font();
    // Large bold letters have strokes wide enough to hold pixels of the pure text colour, which
    // the check below looks for; smoothed edges alone would not match.
    font.setPixelSize(16);
    font.setBold(true);
    button->setFont(font);
    button->setGeometry(0, 0, 120, 24);
    host.show();
    QCoreApplication::processEvents();

    auto rgb = [](const Bgra& p) { return qRgb(p.red, p.green, p.blue); };
    QEvent leave(QEvent::Leave);
    QTest::mouseMove(&host, QPoint(150, 30));
    // The leave event is also sent directly, so the button starts out not hovered without relying
    // on the platform to deliver one.
    QApplication::sendEvent(button, &leave);
    auto check = [&](int32_t state) {
        SCOPED_TRACE(state);
        // A failed ASSERT leaves this lambda and not the test, so the checks of later states still
        // run.
        ASSERT_EQ(button->drawingState(), state);
        const QImage img = Grab(*button);
        EXPECT_EQ(img.pixel(0, 12), rgb(partColour(0, state)));
        EXPECT_EQ(img.pixel(1, 3), rgb(partColour(0, state)));
        // The left cap is 3 wide, but the band begins at x 2 and covers its last column. On the
        // right, 120 - 4 = 116 is where the cap starts.
        EXPECT_EQ(img.pixel(2, 2), rgb(partColour(1, state))) << "the middle band from x 2";
        EXPECT_EQ(img.pixel(115, 2), rgb(partColour(1, state)));
        EXPECT_EQ(img.pixel(116, 2), rgb(partColour(2, state))) << "the right cap ends at the edge";
        EXPECT_EQ(img.pixel(119, 20), rgb(partColour(2, state)));
        // The icon at (4, 4); state 3 shows it at a quarter over the band.
        const QRgb icon = img.pixel(4, 4);
        if (state == 3) {
            EXPECT_NE(icon, rgb(iconColour));
        } else {
            EXPECT_EQ(icon, rgb(iconColour));
        }
        // The icon is 16 by 16 at (4, 4) and so ends at (19, 19); the pixels just outside it must
        // show the band.
        EXPECT_EQ(img.pixel(3, 4), rgb(partColour(1, state)));
        EXPECT_EQ(img.pixel(19, 19), icon);
        EXPECT_EQ(img.pixel(20, 20), rgb(partColour(1, state)));
        // The text: nothing left of x 26, its colour where the strokes are
        // solid.
        const QRgb ink = state == 3 ? qRgb(200, 200, 200) : qRgb(0, 0, 0);
        bool inked = false;
        // The rows and columns stay clear of the icon, which ends at x 19, and of the right cap
        // from 116, so a pixel that differs from the band can only come from the text.
        for (int32_t y = 3; y < 21; ++y)
            for (int32_t x = 20; x < 113; ++x) {
                const QRgb p = img.pixel(x, y);
                if (x < 26) {
                    EXPECT_EQ(p, rgb(partColour(1, state))) << x << "," << y;
                }
                inked |= p == ink;
            }
        EXPECT_TRUE(inked);
    };
    check(0);
    QTest::mouseMove(button, QPoint(50, 12));
    QCoreApplication::processEvents();
    check(1);
    button->setChecked(true);
    // Still hovered from the move above: checked and hovered is state 4, and checked alone is
    // state 2.
    check(4);
    QTest::mouseMove(&host, QPoint(150, 30));
    QApplication::sendEvent(button, &leave);
    check(2);
    button->setChecked(false);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_TRUE(button->isPressedDown());
    QApplication::sendEvent(button, &leave);
    // A button held down draws state 2 as well, even after the pointer has left it and though it
    // is not checked.
    check(2);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 12));
    // Cleared again after the release, so the disabled look is tested on an unchecked button.
    button->setChecked(false);
    button->setEnabled(false);
    check(3);

    // Tooltips only for icon-only buttons; text-only buttons draw no icon.
    EXPECT_TRUE(button->toolTip().isEmpty());
    button->setDisplayMode(PaletteButton::iconOnly);
    EXPECT_EQ(button->toolTip(), "WWW");
    button->setDisplayMode(PaletteButton::textOnly);
    EXPECT_TRUE(button->toolTip().isEmpty());
    button->setEnabled(true);
    // The pixel where the icon's corner was now shows the plain band of state 0.
    EXPECT_EQ(Grab(*button).pixel(4, 4), rgb(partColour(1, 0)));

    // Without a skin nothing is drawn over what lay there.
    PaletteButton bare;
    EXPECT_EQ(bare.drawingState(), 0);
    // The folder setting outlives this test's locals, so it should not go on naming the temporary
    // folder.
    tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS));
}

TEST_F(PaletteBarsTest, ShippedSkinRendersTheMasterPaletteButtons)
{
    PaletteButtonSkin skin(QColor(236, 236, 236));
    ASSERT_EQ(skin.middle().GetHeight(), 120) << "five looks of 24 rows";
    QWidget host;
    // The last button starts at 8 + 30 * 4 = 128 and ends at 152, inside the height of 160.
    host.resize(180, 5 * 30 + 10);
    // The 0 stands for no icon, and the strip of that button is expected to have no height.
    const uint32_t icons[5] = {306, 307, 310, 319, 0};
    const char* names[5] = {"Histogram", "Navigator", "Information", "Versions", "Palette 1"};
    for (int32_t i = 0; i < 5; ++i) {
        auto* b = new PaletteButton(&host);
        b->setSkin(&skin);
        b->setIcon(icons[i]);
        b->setText(names[i]);
        b->setGeometry(10, 8 + 30 * i, 160, 24);
        // One button is checked and another disabled, so the rendered picture shows those looks
        // beside the plain one.
        if (i == 1)
            b->setChecked(true);
        if (i == 3)
            b->setEnabled(false);
        // Five looks of 16 rows make 80.
        EXPECT_EQ(b->iconStrip().GetHeight(), icons[i] ? 80 : 0);
    }
    host.show();
    QCoreApplication::processEvents();
    Render(host, "palette-buttons");
}

} // namespace

} // namespace palette_bars_test
