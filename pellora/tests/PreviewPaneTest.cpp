/*
 * Shows one preview pane in a 400 x 300 frame and checks the pixels it paints, the scroll position
 * it keeps and the requests it makes on input. The pane does not scroll or step the zoom on its
 * own: it asks its host, and the recording host notes the request and applies it back to the pane.
 * Painting tests set the state first and then render, which runs the event loop before grabbing
 * the frame. Input tests pass messages directly to the pane and read the host's records, which
 * have to be cleared between steps. The host's pane count also matters for pixels at the border,
 * since a frame is drawn only among several panes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <Qt>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "XpTestRender.h"
#include "imaging/XpPixmap.h"
#include "pellora/preview/PreviewPane.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfControl.h"
#include "uikit/LfMessage.h"

namespace preview_pane_test {

using namespace pellora;

namespace {

// Several passes, because handling one event can post the next, such as a repaint after a layout.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A picture of the size: left half red, right half blue, and a green
// column at x = 0 so that the left edge can be found.
XpSharedPtr<XpPixmapBase> picture(int32_t width, int32_t height, uint8_t shade = 255)
{
    auto* image = new XpPixmapBgra();
    EXPECT_EQ(image->Allocate(width, height), XP_OK);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->GetPlane(0)->GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            // The bytes run blue, green, red, alpha. At a width of 200, column 0 is pure green,
            // columns 1 to 99 are red and 100 to 199 blue; red is left out at x = 0 so that the
            // marker column stays unmixed.
            row[4 * x] = left ? 0 : shade;
            row[4 * x + 1] = x == 0 ? shade : 0;
            row[4 * x + 2] = left && x != 0 ? shade : 0;
            row[4 * x + 3] = 255;
        }
    }
    return XpSharedPtr<XpPixmapBase>(image);
}

// The view manager's side, recorded.
class RecordingHost final : public PreviewPaneHost {
public:
    int32_t paneCount() const override { return panes; }
    // Notes the step as the pane asked for it and then applies it to that same pane, so the
    // position moves as it would with a real manager. Tests that send several messages must reset
    // the position in between.
    void broadcastScroll(PreviewPane& source, const XpPoint& step, double zoom, bool invertSync) override
    {
        scrolls.push_back(step);
        source.applyScroll(invertSync ? !sync : sync, step.x, step.y, zoom, &source);
    }
    // Doubles or halves the ratio instead of walking a list of steps, so one step from 1.0 gives
    // exactly 2.0.
    bool stepZoom(PreviewPane& source, bool larger) override
    {
        ++zoomSteps;
        const double next = larger ? source.getZoomRatio() * 2 : source.getZoomRatio() / 2;
        source.setZoomRatio(next);
        return true;
    }
    // Only counted; the pane's drag offset is left as it is.
    void commitDragAll() override { ++commits; }

    // Two by default, so the pane paints its frame; tests that look at pixels near the border set
    // it to 1.
    int32_t panes = 2;
    bool sync = true;
    std::vector<XpPoint> scrolls;
    int32_t zoomSteps = 0;
    int32_t commits = 0;
};

class PreviewPaneTest : public ::testing::Test {
protected:
    // The pane gets ID 0 and fills the frame exactly, so pane coordinates and pixels of the
    // grabbed picture are the same.
    PreviewPaneTest()
    {
        frame.resize(400, 300);
        frame.show();
        pane = lfCreate<PreviewPane>(host, 0);
        pane->setHostWindow(&window);
        pane->setBounds(XpRect(0, 0, 400, 300));
        pane->relayout();
        settle();
    }

    // The developed image has full brightness and the quick one, a quarter of each side, has shade
    // 128, so a pixel's brightness tells which of the two was painted there.
    XpSharedPtr<Preview> previewOf(int32_t width, int32_t height, bool completed)
    {
        XpSharedPtr<Preview> preview(new Preview(PreviewKey(), 0));
        preview->setDevelopedImage(picture(width, height));
        preview->setQuickImage(picture(width / 4, height / 4, 128));
        preview->setImageRect(XpRect(0, 0, width, height));
        preview->setCompleted(completed);
        return preview;
    }

    QImage render(const char* name = nullptr)
    {
        // Changes to the pane or its host may not repaint by themselves, so the whole pane is
        // invalidated and the events run before the frame is grabbed.
        pane->invalidate();
        settle();
        const QImage image = pane->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (name)
            xpSaveTestRender(image, QString::fromUtf8(name));
        return image;
    }

    // The buttons held and the modifiers are part of the message, so a drag has to pass the held
    // button again with each move.
    LfMouseMessage mouse(int32_t kind, int32_t x, int32_t y, int32_t held = LF_BUTTON_NONE, int32_t modifiers = 0)
    {
        LfMouseMessage message(kind);
        message.x = x;
        message.y = y;
        message.heldButtons = held;
        message.modifiers = modifiers;
        return message;
    }

    UiTaskBridge bridge;
    QWidget frame;
    LfBaseUIBase window{nullptr, &frame};
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    XpSharedPtr<PreviewPane> pane;
};

} // namespace

TEST_F(PreviewPaneTest, NothingShownIsBlackAndTheActiveFrameMarksThePane)
{
    QImage image = render();
    EXPECT_EQ(image.pixel(200, 150), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 161, 255));  // active (pane 0) among two
    // The frame is two pixels wide: x = 0 and 1 are coloured and x = 2 is black again.
    EXPECT_EQ(image.pixel(1, 150), qRgb(0, 161, 255));
    EXPECT_EQ(image.pixel(2, 150), qRgb(0, 0, 0));
    // The pane itself has ID 0, so naming 1 as active makes this one inactive and its frame grey.
    pane->setActivePaneID(1);
    image = render();
    // The very last pixel, to show that the frame reaches the right and bottom edges.
    EXPECT_EQ(image.pixel(399, 299), qRgb(77, 77, 77));
    host->panes = 1;  // a single pane has no frame
    image = render();
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(PreviewPaneTest, FitOnCentresTheWholeImageOnBlack)
{
    host->panes = 1;
    pane->setFit(true);
    // The smaller of 400 / 200 and 300 / 200 is 1.5: the image becomes 300 wide and leaves (400 -
    // 300) / 2 = 50 black pixels on each side.
    pane->showPreview(previewOf(200, 200, true));
    const QImage image = render("pellora_preview_pane_fit.png");
    // 200 x 200 fitted into 400 x 300: (50, 0)-(350, 300).
    EXPECT_EQ(image.pixel(49, 150), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 150), qRgb(0, 255, 0));      // the green left column, stretched
    EXPECT_EQ(image.pixel(100, 150), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(300, 150), qRgb(0, 0, 255));
    // The right edge is exclusive, so 350 is the first black column.
    EXPECT_EQ(image.pixel(350, 150), qRgb(0, 0, 0));
}

TEST_F(PreviewPaneTest, FitOffANarrowImageIsFramedInBlackAndTheScrollIsClamped)
{
    host->panes = 1;
    pane->showPreview(previewOf(100, 1000, true));
    pane->setScrollPosition(XpPoint(40, 100));
    const QImage image = render();
    // Centred: (150, 0)-(250, 300), black outside the inner rectangle shrunk by 1.
    EXPECT_EQ(image.pixel(150, 150), qRgb(0, 0, 0));
    // The inner rectangle starts at 151, and the image is drawn from its column 0 there rather
    // than having that column covered by the border.
    EXPECT_EQ(image.pixel(151, 150), qRgb(0, 255, 0));  // the image's left column
    EXPECT_EQ(image.pixel(170, 150), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(248, 150), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(249, 150), qRgb(0, 0, 0));
    // An image 100 wide in a pane of 400 is centred at (100 - 400) / 2 = -150, whatever was asked
    // for. The difference of 190 to the requested 40 moves into the drag offset, so the sum of
    // both is kept.
    EXPECT_EQ(pane->getScrollPosition(), XpPoint(-150, 100));
    EXPECT_EQ(pane->getScrollPosition().x + pane->getDragOffset().x, 40);
}

TEST_F(PreviewPaneTest, TilesOfTheDevelopedImageAreDrawnOverTheQuickPicture)
{
    host->panes = 1;
    pane->setFit(true);
    // As large as the pane, so the fit ratio is 1 and tile coordinates can be read directly as
    // screen pixels. Not completed, so the developed image may appear only where a tile is
    // reported.
    XpSharedPtr<Preview> preview = previewOf(400, 300, false);
    pane->showPreview(preview);
    QImage image = render();
    // The quick picture (shade 128) everywhere.
    EXPECT_EQ(image.pixel(100, 100), qRgb(128, 0, 0));
    EXPECT_EQ(image.pixel(300, 100), qRgb(0, 0, 128));
    // One finished tile of the developed image over it.
    pane->imageBuffer().addTile(XpRect(0, 0, 256, 256));
    image = render("pellora_preview_pane_tiles.png");
    EXPECT_EQ(image.pixel(100, 100), qRgb(255, 0, 0));
    // Column 255 is the tile's last one. The next two checks lie to the right of the tile and
    // below it, where the quick picture must remain.
    EXPECT_EQ(image.pixel(255, 100), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(300, 100), qRgb(0, 0, 128));
    EXPECT_EQ(image.pixel(100, 280), qRgb(128, 0, 0));
    // Completed: the whole developed image.
    preview->setCompleted(true);
    // The same preview is shown again after its flag has changed, so that the pane takes up the
    // completed state.
    pane->showPreview(preview);
    image = render();
    EXPECT_EQ(image.pixel(300, 100), qRgb(0, 0, 255));
}

TEST_F(PreviewPaneTest, GridAtTwiceTheSizeIsDottedAndAnchoredAtTheImageOrigin)
{
    pane->showPreview(previewOf(4000, 3000, true));
    pane->setZoomRatio(2.0);
    pane->setGridSpacing(50);
    pane->setScrollPosition(XpPoint(30, 0));
    const QImage image = render("pellora_preview_pane_grid_200.png");
    // Vertical lines at 40, 90, 140 ...; dotted: (51, 51, 51) and white alternate down the line.
    for (int32_t x : {40, 90, 140}) {
        // Ten rows are searched for both shades, so the test does not depend on where the dotted
        // pattern begins.
        std::vector<QRgb> column;
        for (int32_t y = 10; y < 20; ++y)
            column.push_back(image.pixel(x, y));
        EXPECT_NE(std::count(column.begin(), column.end(), qRgb(51, 51, 51)), 0) << x;
        EXPECT_NE(std::count(column.begin(), column.end(), qRgb(255, 255, 255)), 0) << x;
    }
    for (int32_t y = 10; y < 20; ++y)
        EXPECT_EQ(image.pixel(41, y), qRgb(255, 0, 0));  // one pixel wide
    // At 200 % the pane shows image columns 30 to 229, far left of the blue half that begins at
    // 2000, so the picture between the lines is red.
    EXPECT_EQ(image.pixel(60, 10), qRgb(255, 0, 0));  // between the lines: the image
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 161, 255));  // the active frame over everything

    // A larger pane: fitted, then at 200 % with the grid.
    frame.resize(640, 480);
    pane->setBounds(XpRect(0, 0, 640, 480));
    pane->relayout();
    settle();
    pane->setFit(true);
    const QImage fitted = render("pellora_preview_pane_fit_640.png");
    // 4000 x 3000 fills 640 x 480 exactly, and x = 320 is image column 2000, the first blue one.
    EXPECT_EQ(fitted.pixel(320, 10), qRgb(0, 0, 255));
    EXPECT_EQ(fitted.pixel(639, 479), qRgb(0, 161, 255));
    // The ratio of 2.0 and the scroll position were kept while fit was on, so the same pixel lies
    // between the lines again.
    pane->setFit(false);
    const QImage zoomed = render("pellora_preview_pane_grid_200_640.png");
    EXPECT_EQ(zoomed.pixel(60, 10), qRgb(255, 0, 0));
    EXPECT_EQ(zoomed.pixel(639, 479), qRgb(0, 161, 255));
}

TEST_F(PreviewPaneTest, InputBecomesScrollRequests)
{
    pane->showPreview(previewOf(4000, 3000, true));
    pane->setScrollPosition(XpPoint(1000, 1000));
    struct Case {
        int32_t key;
        XpPoint step;
    };
    // At 100 % the top edge can scroll to 3000 - 300 = 2700 at most. From 1000, End therefore asks
    // for 1700 and not for its huge raw step: the pane clamps before it asks the host.
    for (const Case& c : std::vector<Case>{{Qt::Key_PageUp, {0, -256}},
                                          {Qt::Key_PageDown, {0, 256}},
                                          {Qt::Key_Left, {-32, 0}},
                                          {Qt::Key_Down, {0, 32}},
                                          {Qt::Key_End, {0, 3000 - 300 - 1000}}}) {
        host->scrolls.clear();
        // The host has applied the previous step to the pane, so each key starts from the same
        // position again.
        pane->setScrollPosition(XpPoint(1000, 1000));
        LfKeyMessage key(LF_MSG_KEY_DOWN);
        key.key = c.key;
        pane->handleMessage(key);
        ASSERT_EQ(host->scrolls.size(), 1u) << c.key;
        EXPECT_EQ(host->scrolls[0], c.step) << c.key;
    }
    // Home from (1000, 1000): clamped to the top.
    host->scrolls.clear();
    LfKeyMessage home(LF_MSG_KEY_DOWN);
    home.key = Qt::Key_Home;
    pane->handleMessage(home);
    EXPECT_EQ(pane->getScrollPosition(), XpPoint(1000, 0));

    // A wheel notch: 20 image pixels up.
    host->scrolls.clear();
    pane->setScrollPosition(XpPoint(1000, 1000));
    LfMouseMessage wheel = mouse(LF_MSG_MOUSE_WHEEL, 10, 10);
    wheel.wheelDeltaY = 120;
    wheel.wheelDelta = 120;
    pane->handleMessage(wheel);
    ASSERT_EQ(host->scrolls.size(), 1u);
    EXPECT_EQ(host->scrolls[0], XpPoint(0, -20));

    // A left-button drag by (15, -7) screen pixels scrolls by (-15, 7) image pixels and commits on release.
    host->scrolls.clear();
    pane->setScrollPosition(XpPoint(1000, 1000));
    LfMouseMessage down = mouse(LF_MSG_LEFT_DOWN, 100, 100, LF_BUTTON_LEFT);
    pane->handleMessage(down);
    // The image follows the mouse, so the scroll runs against it: 15 to the right and 7 up become
    // (-15, 7).
    LfMouseMessage move = mouse(LF_MSG_MOUSE_MOVE, 115, 93, LF_BUTTON_LEFT);
    pane->handleMessage(move);
    ASSERT_EQ(host->scrolls.size(), 1u);
    EXPECT_EQ(host->scrolls[0], XpPoint(-15, 7));
    LfMouseMessage up = mouse(LF_MSG_LEFT_UP, 115, 93);
    pane->handleMessage(up);
    // Keys and the wheel before this did not commit anything; the release of the drag is the first
    // to do so.
    EXPECT_EQ(host->commits, 1);

    // Ctrl+wheel: one zoom step, the point under the mouse to the centre.
    host->scrolls.clear();
    pane->setScrollPosition(XpPoint(1000, 1000));
    LfMouseMessage zoom = mouse(LF_MSG_MOUSE_WHEEL, 100, 60, LF_BUTTON_NONE, LF_MOD_CTRL);
    zoom.wheelDeltaY = 120;
    zoom.wheelDelta = 120;
    pane->handleMessage(zoom);
    EXPECT_EQ(host->zoomSteps, 1);
    // The zoom step comes before the scroll, which is computed with the new ratio: 400 x 300 then
    // cover 200 x 150 image pixels, and half of that is taken from the point under the mouse.
    EXPECT_DOUBLE_EQ(pane->getZoomRatio(), 2.0);
    ASSERT_EQ(host->scrolls.size(), 1u);
    // Image point (1100, 1060) to the centre of 400 x 300 at 200 %: target (1000, 985).
    EXPECT_EQ(host->scrolls[0], XpPoint(0, -15));

    // Fit on: drags, keys and the plain wheel do nothing; a double click toggles fit.
    pane->setFit(true);
    host->scrolls.clear();
    // The messages of the earlier drag and wheel notch are sent again unchanged, so only the fit
    // mode can make the difference.
    pane->handleMessage(down);
    pane->handleMessage(move);
    LfKeyMessage arrow(LF_MSG_KEY_DOWN);
    arrow.key = Qt::Key_Left;
    pane->handleMessage(arrow);
    pane->handleMessage(wheel);
    EXPECT_TRUE(host->scrolls.empty());
    LfMouseMessage twice = mouse(LF_MSG_LEFT_DOUBLE_CLICK, 10, 10);
    pane->handleMessage(twice);
    EXPECT_FALSE(pane->isFit());
}

TEST_F(PreviewPaneTest, TheNavigatorSitsInTheLowerRightCornerOnlyWhenUseful)
{
    EXPECT_TRUE(pane->navigator()->isHidden());
    pane->showPreview(previewOf(4000, 3000, true));
    EXPECT_FALSE(pane->navigator()->isHidden());
    // The navigator is 120 x 90 and keeps 8 pixels from the right and bottom edges: 392 - 120 =
    // 272 and 292 - 90 = 202.
    EXPECT_EQ(pane->navigator()->bounds(), XpRect(400 - 128, 300 - 98, 392, 292));
    pane->setFit(true);
    EXPECT_TRUE(pane->navigator()->isHidden());
    pane->setFit(false);
    // Fit is off again at this point, so it is the switch alone that hides the navigator.
    pane->setNavigatorVisible(false);
    EXPECT_TRUE(pane->navigator()->isHidden());
}

} // namespace preview_pane_test
