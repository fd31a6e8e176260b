// The navigator of a preview pane, the preview toolbar and the main
// toolbar: drags and clicks as toolkit messages, bindings through values,
// pixels of the headless renders.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QWidget>

#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "base/XpDateTime.h"
#include "browser/XfApplication.h"
#include "pellora/app/MainToolbar.h"
#include "pellora/preview/NavigationWindow.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlSystemColors.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/preview/PreviewInfoBar.h"
#include "pellora/preview/PreviewToolbar.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfApplication.h"
#include "uikit/LfTextManager.h"
#include "XpTestPaths.h"

namespace pl_toolbars_test {

namespace {

using namespace pellora;

// Hangs the control under test below one coloured panel in an 800 by 60 frame. A test places a
// control, sends it messages or changes a value bound to it, and then reads its state or its
// pixels.
class PlToolbarsTest : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        // The framework comes up before the toolkit application, and the controls come last.
        // TearDown goes the other way round.
        PlFrameworkFixture::SetUp();
        ASSERT_TRUE(LfApplication::create());
        plSetBitmapFolder(XpString::FromUtf8(std::string(PELLORA_TEST_RESOURCES) + "/bitmaps"));
        frame.resize(800, 60);
        frame.show();
        // The dark green is a colour that no pixel check expects, so a spot a control leaves
        // unpainted cannot pass for a painted one.
        root = lfCreate<PlColorPanel>(XpColor(0, 90, 0));
        root->setHostWindow(&host);
        root->setBounds(XpRect(0, 0, 800, 60));
    }
    void TearDown() override
    {
        // The panel lets go of its children, and is dropped itself, while the toolkit application
        // still exists.
        root->removeAllChildren();
        root.reset();
        plSetBitmapFolder(XpString());
        LfApplication::destroy();
        PlFrameworkFixture::TearDown();
    }

    static void settle()
    {
        // Handling one event can post another, such as a repaint after a layout, so one pass may
        // not be enough. Five is a fixed number of passes, not a wait for an empty queue.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Gives the control its bounds, adds it to the panel and lets the layout and the first events
    // run, so that its window can be used on return. Handing back the same pointer lets a test
    // create and place a control in one expression.
    template <class C>
    XpSharedPtr<C> place(const XpSharedPtr<C>& control, const XpRect& bounds)
    {
        control->setBounds(bounds);
        root->addChild(control);
        root->relayout();
        settle();
        return control;
    }

    // Grabs the control's own window, so (0, 0) is the control's corner wherever it sits in the
    // frame. The 32-bit format without transparency makes each pixel comparable with a qRgb value.
    static QImage pixels(LfControl& control)
    {
        control.invalidate();
        settle();
        return control.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Sends one message straight to the control, with x and y counted from its corner. The held
    // buttons travel in the message; the button field is filled for a press and a release alone,
    // since a move has no button of its own.
    static void mouse(LfControl& control, int32_t kind, int32_t x, int32_t y, int32_t held = LF_BUTTON_LEFT)
    {
        LfMouseMessage message(kind);
        message.x = x;
        message.y = y;
        message.heldButtons = held;
        if (kind == LF_MSG_LEFT_DOWN || kind == LF_MSG_LEFT_UP)
            message.button = LF_BUTTON_LEFT;
        // The control's pressed state is set before the message is handled: left for a press, none
        // for a release, and the held buttons for a move.
        control.setPressedButtons(kind == LF_MSG_LEFT_DOWN ? LF_BUTTON_LEFT : kind == LF_MSG_LEFT_UP ? 0 : held);
        control.dispatchMessage(message);
    }
    static void click(PlToggleControl& button)
    {
        // Press and release fall on the same point with no move between them, and the release
        // reports no button held.
        mouse(button, LF_MSG_LEFT_DOWN, 3, 3);
        mouse(button, LF_MSG_LEFT_UP, 3, 3, 0);
    }

    UiTaskBridge bridge;
    QWidget frame;
    // The host points at the frame and the panel at the host. Members are destroyed in reverse
    // order, so this order of declaration keeps each alive longer than the one that points to it.
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<PlColorPanel> root;
};

// --- Navigator ---------------------------------------------------------------

struct FakePane final : NavigationWindow::Pane {
    XpPoint scrollPosition() const override { return at; }
    double zoomRatio() const override { return zoom; }
    XpSize clientSize() const override { return client; }
    XpSharedPtr<XpPixmapBase> bestImage() const override { return image; }
    // Records the step and also moves the position, so the navigator reads the new place the next
    // time it asks. The last argument plays no part here.
    void scrollBy(int32_t dx, int32_t dy, bool) override
    {
        scrolls.push_back(XpPoint(dx, dy));
        at = XpPoint(at.x + dx, at.y + dy);
    }
    void commitDragAll() override { ++commits; }

    XpPoint at{0, 0};
    double zoom = 2.0;
    XpSize client{200, 160};
    XpSharedPtr<XpPixmapBase> image;
    std::vector<XpPoint> scrolls;
    int commits = 0;
};

// Builds an opaque mid-grey bitmap. The shared pointer owns it from the start, and the raw pointer
// serves only to reach the calls of the concrete bitmap type.
XpSharedPtr<XpPixmapBase> greyImage(int32_t w, int32_t h)
{
    auto* image = new XpPixmapBgraBitmap;
    XpSharedPtr<XpPixmapBase> owner(image);
    image->Allocate(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->GetPixelRow(y)[x] = {{}, 128, 128, 128, 255};
    return owner;
}

// Adds up the horizontal steps with their signs, so a test checks the distance covered and not the
// number of calls that made it up; a drag there and back gives 0.
int32_t scrolledX(const FakePane& pane)
{
    int32_t sum = 0;
    for (const XpPoint& step : pane.scrolls)
        sum += step.x;
    return sum;
}

TEST_F(PlToolbarsTest, TheNavigatorDragsThePaneByItsScale)
{
    FakePane pane;
    // The control is 60 by 50 pixels, so the point (30, 25) read below is its middle.
    auto navigator = place(lfCreate<NavigationWindow>(&pane), XpRect(10, 5, 70, 55));
    navigator->setScale(0.1);

    // No image: black, and a press does not drag.
    const QImage empty = pixels(*navigator);
    EXPECT_EQ(empty.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(empty.pixel(30, 25), qRgb(0, 0, 0));
    mouse(*navigator, LF_MSG_LEFT_DOWN, 5, 5);
    EXPECT_FALSE(navigator->isDragging());
    mouse(*navigator, LF_MSG_MOUSE_MOVE, 9, 5);
    mouse(*navigator, LF_MSG_LEFT_UP, 9, 5, 0);
    EXPECT_TRUE(pane.scrolls.empty());

    // Zoom 2 and scale 0.1: the 200 x 160 pane shows 100 x 80 image pixels,
    // a rectangle of 10 x 8 navigator pixels from the margin.
    pane.image = greyImage(500, 400);
    // Right and bottom lie just outside the rectangle: 2 + 100 * 0.1 = 12 and 2 + 80 * 0.1 = 10.
    // The points pressed below are chosen against these limits.
    EXPECT_EQ(navigator->visibleRect(), XpRect(2, 2, 12, 10));
    // A press outside it sets the size-all cursor but drags nothing.
    mouse(*navigator, LF_MSG_LEFT_DOWN, 30, 30);
    EXPECT_FALSE(navigator->isDragging());
    EXPECT_EQ(navigator->window()->cursor().shape(), Qt::SizeAllCursor);
    mouse(*navigator, LF_MSG_MOUSE_MOVE, 40, 30);
    EXPECT_TRUE(pane.scrolls.empty());
    mouse(*navigator, LF_MSG_LEFT_UP, 40, 30, 0);
    EXPECT_EQ(navigator->window()->cursor().shape(), Qt::ArrowCursor);
    // One commit for each press and release so far, the pair without an image and the pair outside
    // the rectangle, though neither of them dragged.
    EXPECT_EQ(pane.commits, 2);

    // Dragged 5 pixels right: 50 image pixels.
    mouse(*navigator, LF_MSG_LEFT_DOWN, 5, 5);
    // The point (5, 5) lies within 2 to 12 and 2 to 10, so this press takes hold of the rectangle.
    EXPECT_TRUE(navigator->isDragging());
    mouse(*navigator, LF_MSG_MOUSE_MOVE, 10, 5);
    EXPECT_EQ(scrolledX(pane), 50);
    // Only while the left button alone is held.
    mouse(*navigator, LF_MSG_MOUSE_MOVE, 20, 5, LF_BUTTON_LEFT | LF_BUTTON_RIGHT);
    // Ten navigator pixels more would have been 100 image pixels; the unchanged sum shows that the
    // move was ignored.
    EXPECT_EQ(scrolledX(pane), 50);
    mouse(*navigator, LF_MSG_LEFT_UP, 10, 5, 0);
    EXPECT_FALSE(navigator->isDragging());

    // At scale 2 (an image smaller than the navigator), one-pixel moves add
    // up: four of them scroll two image pixels.
    pane.at = XpPoint(0, 0);
    pane.scrolls.clear();
    pane.zoom = 1.0;
    // Ten image pixels at zoom 1 and scale 2 make a rectangle 20 navigator pixels wide, from 2 to
    // 22, so the press at (4, 4) falls inside it.
    pane.client = XpSize(10, 10);
    navigator->setScale(2.0);
    mouse(*navigator, LF_MSG_LEFT_DOWN, 4, 4);
    // Without a drag the moves below would test nothing, so the test stops here if the press did
    // not take.
    ASSERT_TRUE(navigator->isDragging());
    // Each move is worth 1 / 2.0 = 0.5 image pixel. Cutting every move to whole pixels would give
    // 0 in the end and rounding every one up would give 4, so the fraction has to be carried
    // along.
    for (int32_t x = 5; x <= 8; ++x)
        mouse(*navigator, LF_MSG_MOUSE_MOVE, x, 4);
    EXPECT_EQ(scrolledX(pane), 2);
    mouse(*navigator, LF_MSG_MOUSE_MOVE, 4, 4);  // back to the press point
    // The way back takes off exactly what the way out added, with no half pixel left over.
    EXPECT_EQ(scrolledX(pane), 0);
    mouse(*navigator, LF_MSG_LEFT_UP, 4, 4, 0);
}

TEST_F(PlToolbarsTest, TheNavigatorsRectangleFollowsThePanesScrolling)
{
    FakePane pane;
    pane.image = greyImage(500, 400);
    auto navigator = place(lfCreate<NavigationWindow>(&pane), XpRect(10, 5, 70, 55));
    navigator->setScale(0.1);
    for (const XpPoint& at : {XpPoint(0, 0), XpPoint(200, 150)}) {
        // Nothing tells the navigator of the new position: visibleRect asks the pane, and pixels
        // repaints the control before it grabs the window.
        pane.at = at;
        const XpRect red = navigator->visibleRect();
        const QImage image = pixels(*navigator);
        // Enlarged four times for the eye only; the checks read the image in its own size. The
        // name carries the position, 0 or 200, so the two pictures do not overwrite each other.
        xpSaveTestRender(image.scaled(image.size() * 4), QStringLiteral("pellora-navigator-%1.png").arg(at.x));
        EXPECT_EQ(image.pixel(red.left, red.top), qRgb(255, 0, 0));
        // Right and bottom are not part of the rectangle, so its last pixel is one less each way:
        // (11, 9) at the first position.
        EXPECT_EQ(image.pixel(red.right - 1, red.bottom - 1), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
        // The margin of two pixels is black outside and white inside; the image begins at 2.
        EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
        // The image covers 2 to 52 by 2 to 42, so this point is on it, and it is clear of the red
        // rectangle at both positions.
        EXPECT_EQ(image.pixel(40, 40), qRgb(128, 128, 128));
    }
    // The position counts in image pixels, whatever the zoom: 200 * 0.1 + 2 = 22 and 150 * 0.1 + 2
    // = 17. The size stays 10 by 8.
    EXPECT_EQ(navigator->visibleRect(), XpRect(22, 17, 32, 25));
}

// --- Preview toolbar -----------------------------------------------------------

struct PreviewValues {
    LfValue<bool, 1, 1> fit{false};
    LfValue<double, 1, 1> zoom{1.0};
    LfValue<bool, 1, 1> sync{false};
    LfValue<int32_t, 1, 1> viewMode{2};
    LfValue<int32_t, 1, 1> thumbnailMode{0};
    LfValue<bool, 1, 1> collapse{true};
    int stepsOut = 0;
    int stepsIn = 0;

    // Hands out the addresses of the members and functions that capture this object, so toolbar
    // and test work on the same values: a set here shows in the toolbar, and a click there can be
    // read here.
    PreviewToolbarModel model()
    {
        PreviewToolbarModel m;
        m.fit = &fit;
        m.zoomRatio = &zoom;
        m.scrollSync = &sync;
        m.viewMode = &viewMode;
        m.thumbnailMode = &thumbnailMode;
        m.thumbnailCollapse = &collapse;
        m.zoomStepOut = [this] { ++stepsOut; };
        m.zoomStepIn = [this] { ++stepsIn; };
        // Turns fitting off as well as setting the ratio; the click on the actual-size button
        // below is checked for both.
        m.setZoom1x = [this] {
            fit.set(false);
            zoom.set(1.0);
        };
        return m;
    }
};

// A toolbar made narrow cuts the zoom list and the "Scroll together" box;
// made wide again, it shows both whole, on the screen as well.
TEST_F(PlToolbarsTest, ThePreviewToolbarsControlsComeBackWhole)
{
    PreviewValues values;
    auto toolbar = place(lfCreate<PreviewToolbar>(values.model()), XpRect(0, 0, 800, 39));
    const XpSharedPtr<LfCheckBox>& box = toolbar->scrollSyncBox();
    const XpSharedPtr<LfComboBox>& combo = toolbar->zoomCombo();
    const int32_t boxWidth = box->bounds().Width();
    const int32_t comboWidth = combo->bounds().Width();
    // The full width serves as the measure for the whole test, so it must not be one that was
    // already cut.
    ASSERT_EQ(boxWidth, box->preferredSize().x);
    ASSERT_EQ(comboWidth, 100);
    // Two cuts in a row, a return to the first width, one more cut, then a width beyond the first.
    // A control that took its cut width for its natural one would stay small at 800 or 1000.
    for (const int32_t width : {120, 60, 800, 150, 1000}) {
        SCOPED_TRACE(width);
        toolbar->setBounds(XpRect(0, 0, width, 39));
        root->relayout();
        settle();
        if (width >= 800) {
            EXPECT_EQ(box->bounds().Width(), boxWidth);
            EXPECT_EQ(combo->bounds().Width(), comboWidth);
            ASSERT_NE(box->window(), nullptr);
            // The layout's bounds and the width of the real widget are separate values, so the
            // widget is asked too.
            EXPECT_EQ(box->window()->width(), boxWidth) << "the box on the screen";
        } else {
            EXPECT_LT(box->bounds().Width(), boxWidth) << "cut while narrow";
        }
    }
}

TEST_F(PlToolbarsTest, ThePreviewToolbarShowsAndSetsTheZoomAndTheLayout)
{
    PreviewValues values;
    auto toolbar = place(lfCreate<PreviewToolbar>(values.model()), XpRect(0, 0, 800, 39));
    const XpSharedPtr<LfComboBox>& combo = toolbar->zoomCombo();
    // The six steps and nothing else.
    ASSERT_EQ(combo->count(), 6);
    // The order is that of the list, so the index here is the item number: 100P is item 3, the one
    // shown for the starting ratio of 1.0.
    const char16_t* const keys[6] = {u"Strings/ZoomRatio/25P",  u"Strings/ZoomRatio/50P",
                                     u"Strings/ZoomRatio/75P",  u"Strings/ZoomRatio/100P",
                                     u"Strings/ZoomRatio/200P", u"Strings/ZoomRatio/400P"};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(combo->itemText(i), getLocalizedString(keys[i])) << i;
    EXPECT_EQ(combo->currentIndex(), 3);

    struct Case {
        double ratio;
        int32_t item;
    };
    // A ratio between the steps (fitting gave 0.6, a workspace brought 0.3)
    // shows the 100 % item.
    for (const Case& c : {Case{0.25, 0}, Case{0.5, 1}, Case{0.75, 2}, Case{1.0, 3}, Case{2.0, 4}, Case{4.0, 5},
                          Case{0.6, 3}, Case{0.3, 3}, Case{1.5, 3}}) {
        values.zoom.set(c.ratio);
        // The nearest step is not what counts: 0.3 is closest to 25 %, and item 3 is still
        // expected.
        EXPECT_EQ(combo->currentIndex(), c.item) << c.ratio;
    }
    // The user picks a step; an index outside the six sets 1.0.
    combo->comboBox()->setCurrentIndex(4);
    // QComboBox sends activated only when a user picks an item, not when code sets the index, so
    // the test sends it itself.
    emit combo->comboBox()->activated(4);
    EXPECT_EQ(values.zoom.get(), 2.0);
    // The list has no item 9, so the handler is called directly. The ratio was 2.0 before, so 1.0
    // is a real change.
    toolbar->onZoomRatioSelected(9);
    EXPECT_EQ(values.zoom.get(), 1.0);
    EXPECT_TRUE(toolbar->actualSizeButton()->toggled.get());

    // Fit on: the list is off, fit shows on, actual size off.
    values.fit.set(true);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_TRUE(toolbar->fitButton()->toggled.get());
    // The ratio is still 1.0 here, so it is fitting alone that turns this button off.
    EXPECT_FALSE(toolbar->actualSizeButton()->toggled.get());
    EXPECT_TRUE(toolbar->zoomInButton()->isEnabled());
    values.zoom.set(0.6);
    EXPECT_EQ(combo->currentIndex(), 3) << "0.6 reached through fitting";
    // Actual size while fitting: fit goes off at 1.0.
    click(*toolbar->actualSizeButton());
    // The click came while fitting was on at 0.6, so both values had to change.
    EXPECT_FALSE(values.fit.get());
    EXPECT_EQ(values.zoom.get(), 1.0);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_TRUE(toolbar->actualSizeButton()->toggled.get());
    EXPECT_FALSE(toolbar->fitButton()->toggled.get());
    click(*toolbar->fitButton());
    EXPECT_TRUE(values.fit.get());

    // Fitting is on again at this point, and the step buttons work all the same. One click against
    // two tells the counters apart: zoomInButton is expected to run zoomStepOut, and zoomOutButton
    // to run zoomStepIn.
    click(*toolbar->zoomInButton());
    click(*toolbar->zoomOutButton());
    click(*toolbar->zoomOutButton());
    EXPECT_EQ(values.stepsOut, 1);
    EXPECT_EQ(values.stepsIn, 2);

    // Panes: a count button writes its number, the thumbnails stay
    // collapsed; an arrangement shows them again.
    EXPECT_TRUE(toolbar->paneButton(1)->toggled.get());
    click(*toolbar->paneButton(3));
    EXPECT_EQ(values.viewMode.get(), 4);
    EXPECT_TRUE(toolbar->paneButton(3)->toggled.get());
    EXPECT_FALSE(toolbar->paneButton(1)->toggled.get());
    // This has to be checked before the arrangement button is clicked, since that click clears the
    // value.
    EXPECT_TRUE(values.collapse.get());
    click(*toolbar->arrangementButton(1));
    EXPECT_EQ(values.thumbnailMode.get(), 1);
    EXPECT_FALSE(values.collapse.get());

    values.sync.set(true);
    EXPECT_TRUE(toolbar->scrollSyncBox()->isChecked());

    values.zoom.set(0.5);
    values.fit.set(false);
    toolbar->invalidate();
    settle();
    xpSaveTestRender(frame.grab(), QStringLiteral("pellora-preview-toolbar.png"));
}

TEST_F(PlToolbarsTest, ASeparatorPaintsItsTwoColumns)
{
    const XpColor shadow(90, 80, 70);
    // The bounds given to place have the same size as those given to the constructor, 2 by 32,
    // moved to (5, 5).
    auto separator = place(lfCreate<PlSeparatorPanel>(XpRect(0, 0, 2, 32), &shadow), XpRect(5, 5, 7, 37));
    const QImage image = pixels(*separator);
    // First, middle and last of the 32 rows, so both columns are seen to run the full height: the
    // given colour on the left, white on the right.
    for (int y : {0, 16, 31}) {
        EXPECT_EQ(image.pixel(0, y), qRgb(90, 80, 70));
        EXPECT_EQ(image.pixel(1, y), qRgb(255, 255, 255));
    }
}

// --- Main toolbar ----------------------------------------------------------------

struct MainValues {
    LfValue<bool, 1, 1> layoutMode{false};
    LfValue<bool, 1, 1> showVersion{false};
    LfValue<bool, 1, 1> selectionToggle{false};
    LfValue<bool, 1, 1> hasSelection{false};
    LfValue<bool, 1, 1> allRaw{false};
    LfValue<bool, 1, 1> rotatable{false};
    LfValue<bool, 1, 1> activePane{false};
    std::vector<int> ran;

    MainToolbarModel model()
    {
        // The pointers go in by position and all have the same type, so the compiler would accept
        // two of them swapped. The order must follow the model's.
        return {&layoutMode, &showVersion, &selectionToggle, &hasSelection, &allRaw, &rotatable, &activePane};
    }
    MainToolbarCommands commands()
    {
        // Each command only notes its own place in the list, so a click can be told by its number.
        auto run = [this](int i) { return [this, i] { ran.push_back(i); }; };
        return {run(0), run(1), run(2), run(3), run(4), run(5), run(6), run(7), run(8), run(9), run(10), run(11)};
    }
    // A new selection (the toggle changes with each).
    void select(bool any, bool raw, bool canRotate)
    {
        hasSelection.store(any);
        allRaw.store(raw);
        rotatable.store(canRotate);
        // The toggle comes last, so whatever reacts to it reads a complete selection. Flipping it
        // makes it a change even when the three facts are the same as before.
        selectionToggle.set(!selectionToggle.get());
    }
};

TEST_F(PlToolbarsTest, TheMainToolbarEnablesItsButtonsFromTheSettings)
{
    MainValues values;
    auto toolbar = place(lfCreate<MainToolbar>(values.model(), values.commands()), XpRect(0, 0, 800, 42));
    using B = MainToolbar;
    auto enabled = [&](B::Button b) { return toolbar->button(b)->isEnabled(); };
    const B::Button always[] = {B::Open, B::Save, B::AddFolder, B::AddFile, B::PreviewLayout, B::ThumbnailLayout};
    // These six depend on the selection or the active pane; the six above stay enabled in the
    // thumbnail layout with nothing selected.
    const B::Button items[] = {B::Copy, B::Remove, B::Converter, B::Batch, B::RotateLeft, B::RotateRight};

    // The thumbnail layout, nothing selected.
    for (B::Button b : always)
        EXPECT_TRUE(enabled(b)) << b;
    for (B::Button b : items)
        EXPECT_FALSE(enabled(b)) << b;
    values.select(true, true, true);
    for (B::Button b : items)
        EXPECT_TRUE(enabled(b)) << b;
    values.select(true, false, false);
    // Copy needs no more than a selection; batch and rotation also ask what kind of items are
    // selected.
    EXPECT_TRUE(enabled(B::Copy));
    EXPECT_FALSE(enabled(B::Batch));
    EXPECT_FALSE(enabled(B::RotateLeft));
    // Version stacks shown: copy, remove and converter stay off.
    values.showVersion.set(true);
    // The same selection that enabled all six before, so the difference comes from showVersion.
    values.select(true, true, true);
    EXPECT_FALSE(enabled(B::Copy));
    EXPECT_FALSE(enabled(B::Remove));
    EXPECT_FALSE(enabled(B::Converter));
    EXPECT_TRUE(enabled(B::Batch));

    // The preview layout: the item buttons follow the active pane as soon
    // as it changes.
    values.layoutMode.set(true);
    // The selection is still there, yet copy is off: this layout asks for an active pane, and
    // there is none.
    EXPECT_FALSE(enabled(B::Copy));
    values.activePane.set(true);
    // showVersion is still on, though in the thumbnail layout it kept copy and converter off. In
    // this layout it does not hold them back.
    EXPECT_TRUE(enabled(B::Copy));
    EXPECT_TRUE(enabled(B::Converter));
    EXPECT_TRUE(enabled(B::Batch));
    EXPECT_TRUE(enabled(B::RotateRight));
    values.activePane.set(false);
    for (B::Button b : items)
        EXPECT_FALSE(enabled(b)) << b;

    // The pressed layout button follows the layout however it changed.
    EXPECT_TRUE(toolbar->button(B::PreviewLayout)->toggled.get());
    EXPECT_FALSE(toolbar->button(B::ThumbnailLayout)->toggled.get());
    values.layoutMode.set(false);
    EXPECT_FALSE(toolbar->button(B::PreviewLayout)->toggled.get());
    EXPECT_TRUE(toolbar->button(B::ThumbnailLayout)->toggled.get());
    click(*toolbar->button(B::PreviewLayout));
    EXPECT_TRUE(values.layoutMode.get());

    // Clicks run the commands; a disabled button runs none.
    values.ran.clear();
    click(*toolbar->button(B::Open));
    click(*toolbar->button(B::AddFile));
    click(*toolbar->button(B::Copy));
    click(*toolbar->button(B::ThumbnailLayout));
    // Open is 0, AddFile 3 and ThumbnailLayout 11. Copy is missing because the preview layout is
    // on without an active pane, which disables it.
    EXPECT_EQ(values.ran, (std::vector<int>{0, 3, 11}));
}

TEST_F(PlToolbarsTest, TheMainToolbarPaintsItsRows)
{
    MainValues values;
    values.select(true, true, true);
    auto toolbar = place(lfCreate<MainToolbar>(values.model(), values.commands()), XpRect(0, 0, 800, 42));
    const QImage image = pixels(*toolbar);
    xpSaveTestRender(image, QStringLiteral("pellora-main-toolbar.png"));
    const int x = 790;  // right of every button
    const QRgb face = qRgb(systemColors().buttonFace.GetRed(), systemColors().buttonFace.GetGreen(),
                           systemColors().buttonFace.GetBlue());
    // The toolbar is 42 rows high: two edge lines at the top, the face checked at rows 2 and 38,
    // and three lines that close it at the bottom. The first line and the face are compared with
    // the system colours, the others with fixed ones.
    EXPECT_EQ(image.pixel(x, 0), qRgb(systemColors().buttonShadow.GetRed(), systemColors().buttonShadow.GetGreen(),
                                      systemColors().buttonShadow.GetBlue()));
    EXPECT_EQ(image.pixel(x, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(x, 2), face);
    EXPECT_EQ(image.pixel(x, 38), face);
    EXPECT_EQ(image.pixel(x, 39), qRgb(205, 202, 187));
    EXPECT_EQ(image.pixel(x, 40), qRgb(172, 168, 153));
    EXPECT_EQ(image.pixel(x, 41), qRgb(113, 111, 100));
    // Every button found its picture.
    for (int32_t b = 0; b < MainToolbar::ButtonCount; ++b)
        EXPECT_TRUE(toolbar->button(MainToolbar::Button(b))->image(PlToggleControl::Normal).pixmap) << b;
}

// --- Information bar ---------------------------------------------------------------

TEST(PreviewInfoBarTextTest, RealsRoundToNearestAndAMissingIsoShowsNothing)
{
    struct Case {
        double bias;
        const char* text;
    };
    // A value like 0.7 has no exact double, so cutting off digits could show a tenth too little.
    // Zero takes the plus sign.
    for (const Case& c : {Case{-0.7, "-0.7 EV"}, Case{0.3, "+0.3 EV"}, Case{0.0, "+0.0 EV"}, Case{-0.3, "-0.3 EV"},
                          Case{1.7, "+1.7 EV"}, Case{-2.0, "-2.0 EV"}})
        EXPECT_EQ(PreviewInfoBar::exposureBiasText(c.bias).ToUtf8(), c.text) << c.bias;
}

struct BarModel {
    XpSharedPtr<browser::BbContents> active;
    std::vector<std::pair<browser::BbContents*, int32_t>> written;

    // The bar asks for the active item through a function, so a test changes active and then calls
    // updateText. A write is only recorded and the item keeps its rating, which shows what the bar
    // does before an answer comes.
    PreviewInfoBarModel model()
    {
        return {[this] { return active; },
                [this](const XpSharedPtr<browser::BbContents>& c, int32_t r) { written.push_back({c.get(), r}); }};
    }
};

// Repaints the control and reads the one pixel at (10, 10) of its own window.
QRgb centreOf(LfControl& control)
{
    control.invalidate();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return control.window()->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(10, 10);
}

// A long file name in a bar of 800 pixels is shortened so that every other
// value keeps its room, the camera model at the end whole.
TEST_F(PlToolbarsTest, TheInformationBarKeepsTheCameraModelBeforeALongName)
{
    browser::XfApplication browserStrings;
    // The item's texts are worded from these tables, and their widths are measured below, so the
    // tables must be loaded first.
    ASSERT_EQ(browserStrings.loadStrings({XpString::FromUtf8(std::string(PELLORA_TEST_RESOURCES) + "/Strings_PL.xml"),
                                          XpString::FromUtf8(std::string(PELLORA_TEST_FRAMEWORK_RESOURCES) + "/Strings.xml")}),
              XP_OK);
    BarModel model;
    auto bar = place(lfCreate<PreviewInfoBar>(model.model()), XpRect(0, 0, 800, 23));
    for (const char* name : {"IMG_0001.QM2", "Holiday in the mountains with the whole family, second day, the lake at dawn.QM2"}) {
        SCOPED_TRACE(name);
        auto item = pellora_test::record(std::string("/photos/trip/") + name, 2);
        item->setExposureTime(1, 250);
        item->setFNumber(5.6);
        item->setIsoSpeed(200);
        item->setFocalLength(50);
        item->setCameraModel(u"QX-5 Mark II");
        model.active = item;
        // The texts change first and the layout runs after them, since the room each label gets
        // depends on the lengths of the texts.
        bar->updateText();
        root->relayout();
        settle();
        const XpRect model7 = bar->label(7)->bounds();
        // A label at least as wide as its measured text does not have to shorten it.
        EXPECT_GE(model7.Width(), bar->label(7)->measure(bar->label(7)->text()).x) << "the camera model whole";
        EXPECT_LE(model7.right, bar->ratingCaption()->bounds().left);
        // The name gives way first but keeps at least 120 pixels, in the short case as in the long
        // one.
        EXPECT_GE(bar->label(0)->bounds().Width(), 120);
    }
    xpSaveTestRender(frame.grab(), QStringLiteral("pellora-information-bar-long-name.png"));
}

// At 800 pixels and narrower (the bar beside the thumbnail strip) the
// camera model keeps its room before the file name does: it is drawn
// whole, or its start with "...", left of the rating part; every other
// value is drawn too, whole or cut with "...", none left out.
TEST_F(PlToolbarsTest, TheModelOutlivesANarrowBar)
{
    browser::XfApplication browserStrings;
    ASSERT_EQ(browserStrings.loadStrings({XpString::FromUtf8(std::string(PELLORA_TEST_RESOURCES) + "/Strings_PL.xml"),
                                          XpString::FromUtf8(std::string(PELLORA_TEST_FRAMEWORK_RESOURCES) + "/Strings.xml")}),
              XP_OK);
    BarModel model;
    auto bar = place(lfCreate<PreviewInfoBar>(model.model()), XpRect(0, 0, 800, 23));
    auto item = pellora_test::record("/photos/trip/Holiday in the mountains, the lake at dawn.QM2", 2);
    item->setExposureTime(1, 250);
    item->setFNumber(5.6);
    // Bias and date are set here too, so every label has a text and the check for empty ones below
    // can hold for all.
    item->setExposureBias(-0.7);
    item->setIsoSpeed(3200);
    item->setFocalLength(135);
    item->setCameraModel(u"QRX-1000 Mark IV Professional");
    item->setDateTimeOriginal(XpDateTime(2026, 5, 1, 14, 30, 0));
    model.active = item;
    bar->updateText();
    // The mark is a single character, not three dots, so a shortened text has exactly one
    // character that is not its own.
    const XpString ellipsis(u"\u2026");
    // The whole window, then the bar beside the strip, then narrower still.
    for (const int32_t width : {800, 640, 560, 480, 420}) {
        SCOPED_TRACE(width);
        // Only the width changes from here on. The texts stay as updateText left them, so any
        // difference comes from the layout.
        bar->setBounds(XpRect(0, 0, width, 23));
        root->relayout();
        settle();
        const int32_t ratingLeft = bar->ratingCaption()->bounds().left;
        for (int32_t i = 0; i < PreviewInfoBar::kLabelCount; ++i) {
            SCOPED_TRACE(i);
            const XpString text = bar->label(i)->text();
            // text is the whole value and shownText what is drawn of it; the two differ only where
            // a value was cut.
            const XpString shown = bar->shownText(i);
            const XpRect r = bar->label(i)->bounds();
            ASSERT_FALSE(text.IsEmpty());
            ASSERT_FALSE(shown.IsEmpty()) << "left out";
            EXPECT_GT(r.Width(), 0);
            EXPECT_LE(r.right, ratingLeft);
            if (shown != text) {
                ASSERT_GE(shown.GetLength(), 1);
                EXPECT_EQ(shown[shown.GetLength() - 1], ellipsis[0]) << shown.ToUtf8();
                // Without its last character, the drawn text must be the plain start of the value:
                // nine drawn characters mean that the first eight agree.
                EXPECT_EQ(text.Left(shown.GetLength() - 1), shown.Left(shown.GetLength() - 1)) << shown.ToUtf8();
            }
        }
        const XpString model7 = bar->shownText(7);
        const XpString name = bar->shownText(0);
        // The model cut only where the name is down to its ellipsis.
        if (model7 != bar->label(7)->text())
            EXPECT_EQ(name, ellipsis) << model7.ToUtf8();
        // Whole at 800 pixels, and its start at least beside the strip.
        if (width >= 800)
            EXPECT_EQ(model7, bar->label(7)->text());
        // The eight include the ellipsis, so a model that is cut still shows at least seven
        // characters of its own, QRX-100.
        if (width >= 560)
            EXPECT_GE(model7.GetLength(), 8) << model7.ToUtf8();
        // The values in their order, the name first and the model last.
        for (int32_t i = 1; i < PreviewInfoBar::kLabelCount; ++i)
            EXPECT_LE(bar->label(i - 1)->bounds().right, bar->label(i)->bounds().left) << i;
    }
    xpSaveTestRender(frame.grab(), QStringLiteral("pellora-information-bar-model.png"));
}

TEST_F(PlToolbarsTest, TheInformationBarShowsTheActiveItemAndRatesIt)
{
    EXPECT_TRUE(PreviewInfoBar::isoText(0).IsEmpty());
    EXPECT_TRUE(PreviewInfoBar::isoText(-1).IsEmpty());
    EXPECT_EQ(PreviewInfoBar::isoText(200), getLocalizedString(u"InformationPanel/16") + XpString(u" 200"));

    BarModel model;
    auto bar = place(lfCreate<PreviewInfoBar>(model.model()), XpRect(0, 0, 800, 23));

    // No item: every text empty, the stars off and showing nothing.
    for (int32_t i = 0; i < PreviewInfoBar::kLabelCount; ++i)
        EXPECT_TRUE(bar->label(i)->text().IsEmpty()) << i;
    EXPECT_TRUE(bar->ratingCaption()->text().IsEmpty());
    for (int32_t i = 0; i < 5; ++i) {
        // Without an item a star is disabled and has no picture at all, so its pixel is black and
        // not the grey of an unlit star.
        EXPECT_FALSE(bar->star(i)->isEnabled());
        EXPECT_FALSE(bar->star(i)->displayedImage().pixmap);
        EXPECT_EQ(centreOf(*bar->star(i)), qRgb(0, 0, 0));
    }
    // A click on a disabled star must not start a write.
    click(*bar->star(3));
    EXPECT_TRUE(model.written.empty());

    // An item: its shooting data, and rating 2 as three stars. The record
    // words its data with the browser's tables, as in the program.
    browser::XfApplication browserStrings;
    ASSERT_EQ(browserStrings.loadStrings({XpString::FromUtf8(std::string(PELLORA_TEST_RESOURCES) + "/Strings_PL.xml"),
                                          XpString::FromUtf8(std::string(PELLORA_TEST_FRAMEWORK_RESOURCES) + "/Strings.xml")}),
              XP_OK);
    // The rating counts from 0, so star i is lit when i is at most the rating: 2 lights stars 0, 1
    // and 2.
    auto item = pellora_test::record("/photos/trip/IMG_0001.QM2", 2);
    item->setExposureTime(1, 250);
    item->setFNumber(5.6);
    item->setExposureBias(-0.7);
    item->setIsoSpeed(200);
    item->setFocalLength(50);
    item->setCameraModel(u"Test Camera");
    model.active = item;
    bar->updateText();
    settle();
    EXPECT_EQ(bar->label(0)->text(), XpString(u"IMG_0001.QM2"));
    // No date was set on the item, so the expected text is formatted from whatever date the record
    // holds.
    EXPECT_EQ(bar->label(1)->text(), item->getDateTimeOriginal().Format(0, 1, false));
    // The record's text with its unit, once.
    EXPECT_EQ(bar->label(2)->text(), XpString(u"1/250 sec."));
    EXPECT_EQ(bar->label(3)->text(), item->getFNumberText());
    EXPECT_EQ(bar->label(4)->text(), XpString(u"-0.7 EV"));
    EXPECT_EQ(bar->label(5)->text(), PreviewInfoBar::isoText(200));
    EXPECT_EQ(bar->label(6)->text(), item->getFocalLengthText());
    EXPECT_EQ(bar->label(7)->text(), XpString(u"Test Camera"));
    EXPECT_EQ(bar->ratingCaption()->text(), getLocalizedString(u"Menu/Rating/Menu"));
    // A JPEG tells its bias only with its shooting data: without any, no
    // "+0.0 EV".
    for (const bool withData : {false, true}) {
        auto jpeg = pellora_test::record(withData ? "/photos/trip/a.jpg" : "/photos/trip/b.jpg", 2);
        if (withData)
            jpeg->setExposureTime(1, 60);
        model.active = jpeg;
        bar->updateText();
        // The bias is set on neither file. The exposure time alone makes the difference between
        // "+0.0 EV" and nothing.
        EXPECT_EQ(bar->label(4)->text(), withData ? XpString(u"+0.0 EV") : XpString()) << withData;
    }
    // Back to the first item, whose rating and data the rest of the test relies on.
    model.active = item;
    bar->updateText();
    settle();
    const QRgb star = qRgb(0xF4, 0xC0, 0x20);
    const QRgb dot = qRgb(0x90, 0x90, 0x90);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(bar->star(i)->isEnabled());
        EXPECT_EQ(centreOf(*bar->star(i)), i <= 2 ? star : dot) << i;
    }
    xpSaveTestRender(frame.grab(), QStringLiteral("pellora-information-bar.png"));

    bar->setBounds(XpRect(0, 0, 560, 23));
    root->relayout();
    settle();
    // In a narrow bar the values stop at the rating part, and one cut
    // there ends in "..." rather than in the middle of a letter.
    for (int32_t i = 0; i < PreviewInfoBar::kLabelCount; ++i) {
        const XpRect r = bar->label(i)->bounds();
        // A label squeezed to no width at all is accepted here; one with a width must end before
        // the rating part.
        EXPECT_TRUE(r.right <= r.left || r.right <= bar->ratingCaption()->bounds().left) << i;
        EXPECT_NE(bar->label(i)->alignment() & LF_TEXT_SHORTEN, 0u) << i;
    }
    xpSaveTestRender(frame.grab(), QStringLiteral("pellora-information-bar-narrow.png"));
    bar->setBounds(XpRect(0, 0, 800, 23));
    root->relayout();
    settle();

    // Clicks start the write; the stars wait for the rating to come back.
    struct Click {
        int32_t star;
        int32_t written;
    };
    // The item stays at rating 2 through all three cases. A click on star 2, the rating it already
    // has, writes -3 and so takes the rating away; the other stars write their own number.
    for (const Click& c : {Click{2, -3}, Click{0, 0}, Click{4, 4}}) {
        model.written.clear();
        click(*bar->star(c.star));
        ASSERT_EQ(model.written.size(), 1u) << c.star;
        EXPECT_EQ(model.written[0].first, item.get());
        EXPECT_EQ(model.written[0].second, c.written);
        // The write was only asked for, so the bar still shows the old rating, with star 2 lit and
        // star 3 not.
        EXPECT_EQ(bar->rating().get(), 2);
        EXPECT_TRUE(bar->star(2)->toggled.get());
        EXPECT_FALSE(bar->star(3)->toggled.get());
    }
    // The database reports the item's new rating: the stars follow; another
    // item's rating leaves them alone.
    item->setRating(4);
    // The item carries its new rating before the bar is told, as the bar is handed the item and no
    // number.
    bar->updateRatingFromDatabase(item);
    EXPECT_EQ(bar->rating().get(), 4);
    EXPECT_TRUE(bar->star(4)->toggled.get());
    EXPECT_EQ(centreOf(*bar->star(4)), star);
    auto other = pellora_test::record("/photos/other.jpg", 0);
    // This item has rating 0, so a bar that followed it by mistake would show 0 and not 4.
    bar->updateRatingFromDatabase(other);
    EXPECT_EQ(bar->rating().get(), 4);

    // The active pane shows nothing again.
    model.active = XpSharedPtr<browser::BbContents>();
    bar->updateText();
    EXPECT_TRUE(bar->label(0)->text().IsEmpty());
    // The value for no rating is the same -3 that a click on the current star writes.
    EXPECT_EQ(bar->rating().get(), -3);
    EXPECT_FALSE(bar->star(0)->isEnabled());
}

} // namespace

} // namespace pl_toolbars_test
