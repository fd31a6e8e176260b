// The preview view manager with its four panes: zoom steps, synchronised
// scrolling, the active pane and the rotation, the panes' contents through
// the preview reader, the display of a record's signals fired on a worker
// thread, and the panes' context menu.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAction>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "base/XpFileOperation.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationManager.h"
#include "imaging/XpPixmap.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/preview/PreviewReader.h"
#include "pellora/preview/PreviewViewManager.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfControl.h"
#include "uikit/LfMenu.h"
#include "uikit/LfMessage.h"

namespace preview_view_manager_test {

using namespace pellora;

namespace {

// Runs what is already posted to this thread, in several rounds because handling one event may
// post another. It does not wait for worker threads: a result that a worker has yet to post needs
// eventually() instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Polls the condition and runs posted events between the tries. The condition is tested before the
// clock, so one that already holds succeeds without running any event; false means the wait budget
// ran out.
bool eventually(const std::function<bool()>& condition)
{
    // A steady clock, so that setting the system time during a run neither cuts the wait short nor
    // prolongs it.
    const auto deadline = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Some conditions depend on work posted to this thread, such as a pane's image buffer
        // being filled. Merely sleeping here would leave that work queued, and the wait would run
        // to its deadline.
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    return true;
}

// An opaque picture of a single colour, so that a test can tell by one pixel which picture was
// painted there.
XpSharedPtr<XpPixmapBase> flat(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    auto* image = new XpPixmapBgra();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(image->Allocate(width, height), XP_OK);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->GetPlane(0)->GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            // The bytes of a pixel lie in the order blue, green, red, alpha, the reverse of the
            // parameters' order; swapping them would exchange red and blue in the colour checks.
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 255;
        }
    }
    // The shared pointer takes over the pixmap made with new above, so callers have nothing to
    // free.
    return XpSharedPtr<XpPixmapBase>(image);
}

// A completed record of the size, not read from any file.
XpSharedPtr<Preview> recordOf(int32_t width, int32_t height, int32_t pane = 0)
{
    XpSharedPtr<Preview> preview(new Preview(PreviewKey(), pane));
    // The quick picture has a quarter of the record's side lengths, and at least one pixel: 1000 x
    // 750 gives 250 x 187, and a side of 3 gives 1.
    preview->setQuickImage(flat(std::max(width / 4, 1), std::max(height / 4, 1), 90, 90, 90));
    // The full size is what fit ratios and scroll limits follow, not the quick picture's size: a
    // record of 1000 in a pane of 600 has the fit ratio 0.6, although its quick picture is 250
    // wide.
    preview->setImageRect(XpRect(0, 0, width, height));
    return preview;
}

// The workspace manager's and main frame's commands, recorded.
class RecordingCommands final : public PreviewViewCommands {
public:
    // Merely notes the call and leaves the selection settings alone, so the values a test puts
    // into the configuration are still there when the menu is filled.
    void updateSelectionState() override { calls.push_back("selection"); }
    void fireLayout() override { calls.push_back("layout"); }
    void OnViewThumbnail() override { calls.push_back("thumbnail"); }
    void OnPreviewRotateRight() override { calls.push_back("rotateRight"); }
    void OnPreviewRotateLeft() override { calls.push_back("rotateLeft"); }
    void OnThumbsVert() override { calls.push_back("thumbsVert"); }
    void OnThumbsHorz() override { calls.push_back("thumbsHorz"); }
    void OnViewPreview1() override { calls.push_back("preview1"); }
    void OnViewPreview2() override { calls.push_back("preview2"); }
    void OnViewPreview3() override { calls.push_back("preview3"); }
    void OnViewPreview4() override { calls.push_back("preview4"); }
    void OnViewPanelImage() override { calls.push_back("panelImage"); }
    void OnViewPanelDevelopment() override { calls.push_back("panelDevelopment"); }
    void OnViewPanelHistogram() override { calls.push_back("panelHistogram"); }
    void OnViewPanelAll() override { calls.push_back("panelAll"); }
    void OnTmbBatchDevelopment() override { calls.push_back("batch"); }
    // In the order of the calls. Tests look at the last entry for the command just run, and at the
    // first for what the menu asked before anything else.
    std::vector<std::string> calls;
};

// Four panes, each in a window of its own.
class ManagerFixture {
protected:
    // The hosts refer to the windows of the frames array, which is why both are members and the
    // windows are built first.
    ManagerFixture()
    {
        for (size_t i = 0; i < 4; ++i) {
            frames[i].resize(200, 150);
            hosts[i] = std::make_unique<LfBaseUIBase>(nullptr, &frames[i]);
        }
    }
    // Places each pane (in screen order) in its window with the size.
    void layOut(int32_t width, int32_t height)
    {
        // The windows go by place, not by pane index: after a rotation, allPanes() returns the
        // panes in a different order, and place 0 would get a different pane.
        for (size_t i = 0; i < 4; ++i) {
            const XpSharedPtr<PreviewPane>& pane = manager->allPanes()[i];
            frames[i].resize(width, height);
            frames[i].show();
            // The pane gets its window and its bounds before relayout(), which has to work with
            // both.
            pane->setHostWindow(hosts[i].get());
            pane->setBounds(XpRect(0, 0, width, height));
            pane->relayout();
        }
        // Lets the show and layout events run before a test sends its first message or compares a
        // position.
        settle();
    }
    QImage render(const XpSharedPtr<PreviewPane>& pane, const char* name = nullptr)
    {
        // Repaints with everything delivered: settle() runs the signals and updates waiting for
        // this thread before the picture is taken. A test that wants the state before that
        // delivery uses grab().
        pane->invalidate();
        settle();
        return grab(pane, name);
    }
    // The pane as it paints now, without running what was posted.
    static QImage grab(const XpSharedPtr<PreviewPane>& pane, const char* name = nullptr)
    {
        // QWidget::grab() paints the widget into a pixmap, so the window need not be visible on a
        // screen. The fixed format gives opaque pixels that can be compared directly with a
        // QColor.
        const QImage image = pane->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (name)
            xpSaveTestRender(image, QString::fromUtf8(name));
        return image;
    }
    // Hands the message straight to the pane without Qt's event queue, so its effect on the pane's
    // state can be checked on the next line.
    static void send(const XpSharedPtr<PreviewPane>& pane, LfMouseMessage message) { pane->handleMessage(message); }
    // The held buttons are separate from the kind of message: a move that belongs to a drag has to
    // name LF_BUTTON_LEFT itself.
    static LfMouseMessage mouse(int32_t kind, int32_t x, int32_t y, int32_t held = LF_BUTTON_NONE, int32_t modifiers = 0)
    {
        LfMouseMessage message(kind);
        message.x = x;
        message.y = y;
        message.heldButtons = held;
        message.modifiers = modifiers;
        return message;
    }

    // The order of these members matters, as they are destroyed in reverse: the manager with its
    // panes first, then the hosts, then the windows the hosts point to, and the bridge last.
    UiTaskBridge bridge;
    QWidget frames[4];
    std::unique_ptr<LfBaseUIBase> hosts[4];
    XpSharedPtr<PreviewViewManager> manager = lfCreate<PreviewViewManager>();
};

// Works without application, database or reader: the tests hand finished records directly to the
// panes with showPreview().
class PreviewViewManagerTest : public ManagerFixture, public ::testing::Test {};

// A step goes to the next value in the row 0.25, 0.5, 0.75, 1, 2, 4, with the active image's fit
// ratio taking its own place in that row. Reaching that place turns fit on rather than setting a
// plain ratio.
TEST_F(PreviewViewManagerTest, ZoomStepsSlotTheActiveImagesFitRatioBetweenTheFixedRatios)
{
    layOut(600, 600);
    const XpSharedPtr<PreviewPane> pane = manager->getPane(0);
    // The first four fields are the starting state and the step's direction; the last three are
    // zoomStep()'s result and the state it leaves.
    struct Case {
        int32_t imageSide;  // in a 600 x 600 pane: the fit ratio is 600 / side
        bool fit;
        double zoom;
        bool larger;
        bool changed;
        bool fitAfter;
        double zoomAfter;
    };
    // Side 1000 has the fit ratio 600 / 1000 = 0.6. From fit, larger gives 0.75 and smaller 0.5;
    // from 0.75, smaller meets 0.6 before 0.5 and turns fit on. Side 3000 fits at 0.2, below the
    // smallest step, so nothing is smaller and the stored ratio 1.0 stays. Side 120 fits at 5,
    // above the largest step: larger from 4.0 turns fit on while the stored ratio stays at the
    // limit of 4.0.
    const std::vector<Case> cases = {
        {1000, true, 1.0, true, true, false, 0.75},   // fit 0.6
        {1000, true, 1.0, false, true, false, 0.5},
        {1000, false, 0.75, false, true, true, 0.6},
        {1200, true, 1.0, true, true, false, 0.75},   // fit 0.5, equal to a step
        {1200, false, 0.75, false, true, true, 0.5},
        {3000, true, 1.0, false, false, true, 1.0},   // fit 0.2
        {3000, true, 1.0, true, true, false, 0.25},
        {1000, false, 4.0, true, false, false, 4.0},  // nowhere larger
        {120, false, 4.0, true, true, true, 4.0},     // fit 5: fit on, the ratio clamped
        {1000, false, 0.25, false, false, false, 0.25},
    };
    for (const Case& c : cases) {
        pane->showPreview(recordOf(c.imageSide, c.imageSide));
        // Both values are set afresh for each row, so no row depends on the result of the one
        // before.
        manager->fit().assign(c.fit);
        manager->zoomRatio().assign(c.zoom);
        EXPECT_EQ(manager->zoomStep(c.larger), c.changed) << c.imageSide << " " << c.zoom << " " << c.larger;
        EXPECT_EQ(manager->fit().get(), c.fitAfter) << c.imageSide << " " << c.zoom << " " << c.larger;
        EXPECT_DOUBLE_EQ(manager->zoomRatio().get(), c.zoomAfter) << c.imageSide << " " << c.zoom << " " << c.larger;
        // Every pane shares the values.
        EXPECT_EQ(manager->allPanes()[3]->isFit(), c.fitAfter);
    }

    // Ctrl+wheel up is a larger step, as the toolbar's zoom-in button.
    pane->showPreview(recordOf(1000, 1000));
    manager->fit().assign(true);
    LfMouseMessage wheel = mouse(LF_MSG_MOUSE_WHEEL, 300, 300, LF_BUTTON_NONE, LF_MOD_CTRL);
    // 120 is the delta of one notch of an ordinary mouse wheel. With fit on at 0.6, one larger
    // step gives 0.75.
    wheel.wheelDeltaY = 120;
    pane->handleMessage(wheel);
    EXPECT_FALSE(manager->fit().get());
    EXPECT_DOUBLE_EQ(manager->zoomRatio().get(), 0.75);

    // Requests are clamped; one that is not a number leaves the ratio.
    struct Request {
        double requested;
        double result;
    };
    // The requests run one after another without a reset: 9.0 is cut to 4.0 and 0.1 raised to
    // 0.25, and the next two rows expect that 0.25 to remain. Infinity is refused like a value
    // that is not a number, not clamped to 4.0.
    manager->zoomRatio() = 2.0;
    for (const Request& r : std::vector<Request>{{9.0, 4.0},
                                                 {0.1, 0.25},
                                                 {std::numeric_limits<double>::quiet_NaN(), 0.25},
                                                 {std::numeric_limits<double>::infinity(), 0.25},
                                                 {0.75, 0.75}}) {
        pane->setZoomRatio(r.requested);
        EXPECT_DOUBLE_EQ(manager->zoomRatio().get(), r.result) << r.requested;
    }
    // Without a preview in the active pane nothing steps.
    pane->showPreview(XpSharedPtr<Preview>());
    EXPECT_FALSE(manager->zoomStep(true));
}

TEST_F(PreviewViewManagerTest, DraggingOnePaneScrollsTheOtherVisiblePanesEachWithinItsImage)
{
    // Two panes are to stay out of the scrolling for different reasons: the fourth lies beyond the
    // pane count, the third is within it but hidden by setHidden().
    manager->paneCountValue() = 3;
    layOut(200, 200);
    const XpSharedPtr<PreviewPane> first = manager->getPane(0);
    const XpSharedPtr<PreviewPane> second = manager->getPane(1);
    const XpSharedPtr<PreviewPane> third = manager->getPane(2);
    const XpSharedPtr<PreviewPane> hidden = manager->allPanes()[3];
    // In a pane of 200, the image of 1000 can scroll by 800 and the one of 300 by just 100. The
    // drag of 200 below therefore suits the first pane and is too long for the second.
    first->showPreview(recordOf(1000, 1000));
    second->showPreview(recordOf(300, 300));
    third->showPreview(recordOf(1000, 1000));
    hidden->showPreview(recordOf(1000, 1000));
    third->setHidden(true);
    // A precondition: the first half of the test relies on synchronised scrolling being on by
    // default.
    ASSERT_TRUE(manager->scrollSync().get());

    // A drag of 200 screen pixels to the left.
    send(first, mouse(LF_MSG_LEFT_DOWN, 150, 100));
    send(first, mouse(LF_MSG_MOUSE_MOVE, 100, 100, LF_BUTTON_LEFT));
    // The pointer is now left of the window, and the drag goes on: 50 pixels from the first move
    // and 150 from this one make 200.
    send(first, mouse(LF_MSG_MOUSE_MOVE, -50, 100, LF_BUTTON_LEFT));
    EXPECT_EQ(first->getScrollPosition(), XpPoint(200, 0));
    // The other pane has merely noted the distance at this point. Its scroll position changes when
    // the pane is brought up to date, which render() below brings about.
    EXPECT_EQ(second->getDragOffset(), XpPoint(200, 0));
    render(second);
    // The second image ends at 300: it moved by 100 and keeps the surplus.
    EXPECT_EQ(second->getScrollPosition(), XpPoint(100, 0));
    EXPECT_EQ(second->getDragOffset(), XpPoint(100, 0));
    EXPECT_EQ(third->getScrollPosition(), XpPoint(0, 0));
    EXPECT_EQ(third->getDragOffset(), XpPoint(0, 0));
    EXPECT_EQ(hidden->getDragOffset(), XpPoint(0, 0));
    // Releasing the button drops the surplus of 100 in the second pane, while the position it
    // reached stays.
    send(first, mouse(LF_MSG_LEFT_UP, -50, 100));
    EXPECT_EQ(second->getScrollPosition(), XpPoint(100, 0));
    EXPECT_EQ(second->getDragOffset(), XpPoint(0, 0));
    // The rectangle is given by its edges: from 100 to 100 + 200 = 300 across, which is the
    // image's right end.
    EXPECT_EQ(second->visibleImageRect(), XpRect(100, 0, 300, 200));

    // With Ctrl held the others stay; likewise with the sync off, unless Ctrl.
    send(first, mouse(LF_MSG_LEFT_DOWN, 100, 100));
    // Ctrl reverses the setting for this move: the sync is on, so the second pane stays while the
    // first goes down by 40.
    send(first, mouse(LF_MSG_MOUSE_MOVE, 100, 60, LF_BUTTON_LEFT, LF_MOD_CTRL));
    EXPECT_EQ(first->getScrollPosition(), XpPoint(200, 40));
    EXPECT_EQ(second->getDragOffset(), XpPoint(0, 0));
    // Switched in the middle of the drag; the next move already follows the new setting. With the
    // sync off, Ctrl makes the second pane follow by 10, and the move without Ctrl leaves it
    // there.
    manager->toggleScrollSync();
    send(first, mouse(LF_MSG_MOUSE_MOVE, 100, 50, LF_BUTTON_LEFT, LF_MOD_CTRL));
    EXPECT_EQ(second->getDragOffset(), XpPoint(0, 10));
    send(first, mouse(LF_MSG_MOUSE_MOVE, 100, 40, LF_BUTTON_LEFT));
    EXPECT_EQ(second->getDragOffset(), XpPoint(0, 10));
    // The dragged pane itself moves in each case: 40 + 10 + 10 = 60.
    EXPECT_EQ(first->getScrollPosition(), XpPoint(200, 60));
}

TEST_F(PreviewViewManagerTest, TheActivePlaceStaysWhenPanesAreHiddenOrRotated)
{
    auto commands = lfCreate<RecordingCommands>();
    // The path names no existing file; the settings used here come from resetDefaults().
    LfConfiguration configuration(XpString::FromUtf8("/nonexistent/config.xml"));
    configuration.resetDefaults();
    // No reader is needed, as the records are put into the panes by hand.
    manager->init(&configuration, XpSharedPtr<BrowserViewManager>(), nullptr, commands);
    manager->paneCountValue() = 4;
    layOut(600, 600);
    int32_t side = 1000;
    for (const XpSharedPtr<PreviewPane>& pane : manager->allPanes()) {
        // A different size for each pane, so that the zoom step further down shows whose fit ratio
        // was used.
        pane->showPreview(recordOf(side, side, pane->index()));
        side += 200;  // fit ratios 0.6, 0.5, 600/1400, 0.375
    }
    manager->getPane(3)->activate();
    EXPECT_EQ(manager->activePaneID().get(), 3);
    // Pane 3, the active one, goes out of view with this, and the active pane falls back to 0. The
    // count also reaches the configuration's viewMode.
    manager->paneCountValue() = 2;
    EXPECT_EQ(manager->activePaneID().get(), 0);
    EXPECT_EQ(configuration.viewMode().get(), 2);

    // Ctrl+Tab in the second pane: every picture moves one place forward,
    // the active place stays the second.
    manager->getPane(1)->activate();
    LfKeyMessage tab(LF_MSG_KEY_DOWN);
    tab.key = Qt::Key_Tab;
    tab.modifiers = LF_MOD_CTRL;
    // With the order 1, 2, 3, 0, the second place now shows pane 2. The active ID is a pane's
    // index, so it changes from 1 to 2 precisely because the active place does not move.
    manager->getPane(1)->handleMessage(tab);
    std::vector<int32_t> order;
    for (const XpSharedPtr<PreviewPane>& pane : manager->allPanes())
        order.push_back(pane->index());
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_EQ(manager->activePaneID().get(), 2);  // the hidden picture came into view
    // Gives the place at which a pane index is found: pane 2 stands at place 1.
    EXPECT_EQ(manager->findPaneIndex(2), 1);
    // Searched in the whole list, as the order among the recorded calls is not what matters here.
    EXPECT_NE(std::find(commands->calls.begin(), commands->calls.end(), "layout"), commands->calls.end());
    // The zoom buttons use the new active pane's fit ratio (600 / 1400).
    manager->fit().assign(true);
    // This call is the step to the larger ratio: from the fit ratio 600 / 1400, about 0.43, to
    // 0.5. Had a pane with 0.6 or 0.5 been used, the result would be 0.75. zoomStepIn() is the
    // smaller step and comes back from 0.5 to fit.
    manager->zoomStepOut();
    EXPECT_DOUBLE_EQ(manager->zoomRatio().get(), 0.5);
    manager->zoomStepIn();
    EXPECT_TRUE(manager->fit().get());
    // Shift goes back.
    tab.modifiers = LF_MOD_CTRL | LF_MOD_SHIFT;
    manager->getPane(1)->handleMessage(tab);
    order.clear();
    for (const XpSharedPtr<PreviewPane>& pane : manager->allPanes())
        order.push_back(pane->index());
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(manager->activePaneID().get(), 1);
    // Backspace asks for the thumbnail layout.
    LfKeyMessage back(LF_MSG_KEY_DOWN);
    back.key = Qt::Key_Backspace;
    manager->getPane(0)->handleMessage(back);
    EXPECT_EQ(commands->calls.back(), "thumbnail");

    // The position cache keeps the last 512.
    for (int32_t i = 0; i < 600; ++i)
        manager->storeScrollPosition(PreviewKey(PlDatabaseAccessor::makeKey(XpString::FromUtf8("/p/" + std::to_string(i))), -1),
                                     XpPoint(i, i));
    // Of the positions 0 to 599 the oldest 600 - 512 = 88 are dropped, that is 0 to 87. Hence 87
    // is the last one missing and 88 the first one found.
    EXPECT_EQ(manager->positionCacheSize(), 512u);
    XpPoint found;
    EXPECT_FALSE(manager->lookupScrollPosition(
        PreviewKey(PlDatabaseAccessor::makeKey(XpString::FromUtf8("/p/87")), -1), found));
    EXPECT_TRUE(manager->lookupScrollPosition(
        PreviewKey(PlDatabaseAccessor::makeKey(XpString::FromUtf8("/p/88")), -1), found));
    EXPECT_EQ(found, XpPoint(88, 88));
}

TEST_F(PreviewViewManagerTest, TheNavigatorInThePanesCornerScrollsThePaneAndFollowsIt)
{
    // The navigator is shown while fit is off. At ratio 2.0, a pane of 400 x 300 covers 200 x 150
    // image pixels.
    manager->fit() = false;
    manager->zoomRatio() = 2.0;
    layOut(400, 300);
    const XpSharedPtr<PreviewPane> pane = manager->getPane(0);
    XpSharedPtr<Preview> record = recordOf(1000, 750);
    // Green replaces the grey picture, so the red rectangle stands out clearly from what lies
    // under it.
    record->setQuickImage(flat(250, 187, 40, 160, 40));
    pane->showPreview(record);
    const XpSharedPtr<NavigationWindow> navigator = pane->navigator();
    ASSERT_FALSE(navigator->isHidden());
    // The whole image fitted into 120 x 120 is 120 x 90, 8 pixels from the corner.
    EXPECT_EQ(navigator->bounds(), XpRect(272, 202, 392, 292));
    // The picture is drawn 116 pixels wide, four less than the navigator's 120. This scale
    // converts between navigator and image pixels in the checks below.
    EXPECT_DOUBLE_EQ(navigator->scale(), 116.0 / 1000.0);
    QImage image = render(pane, "preview_navigator_1.png");
    // The left edge of the red rectangle: 272 plus 2 pixels of margin. The rectangle is about 23 x
    // 17 pixels (200 x 150 times 0.116), so row 210 crosses its side.
    EXPECT_EQ(image.pixelColor(274, 210), QColor(255, 0, 0));

    // Five navigator pixels to the right are 43 image pixels.
    LfMouseMessage down = mouse(LF_MSG_LEFT_DOWN, 10, 10);
    navigator->handleMessage(down);
    ASSERT_TRUE(navigator->isDragging());
    LfMouseMessage move = mouse(LF_MSG_MOUSE_MOVE, 15, 10, LF_BUTTON_LEFT);
    navigator->handleMessage(move);
    LfMouseMessage up = mouse(LF_MSG_LEFT_UP, 15, 10);
    navigator->handleMessage(up);
    // 5 / 0.116 is 43.1, cut to 43.
    EXPECT_EQ(pane->getScrollPosition(), XpPoint(43, 0));
    image = render(pane, "preview_navigator_2.png");
    // 43 x 0.116 is 4.99, cut to 4, so the edge moved from 274 to 278.
    EXPECT_EQ(image.pixelColor(278, 210), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(274, 210), QColor(255, 0, 0));
    // The pane's own scrolling moves the red rectangle too.
    pane->scrollBy(400, 0, false);
    image = render(pane);
    // The pane stands at 43 + 400 = 443, well within its range of 800. 443 x 0.116 is 51.4, cut to
    // 51, so the edge is at 272 + 51 + 2 = 325.
    EXPECT_EQ(image.pixelColor(272 + int(443 * 0.116) + 2, 210), QColor(255, 0, 0));
    // Fit on hides it.
    manager->fit() = true;
    EXPECT_TRUE(navigator->isHidden());
}

// Counts a record's signals.
struct SignalCount : public LfLink<void> {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    bool invoke() override { return ++*count, true; }
    bool isAlive() const override { return true; }
    LfLink<void>* clone() const override { return new SignalCount(*this); }
};

// The real workspace, framework and reader under the manager.
class PreviewViewManagerReader : public ManagerFixture, public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        // The framework comes first, then the application, then the accessor obtained from it,
        // then the reader and the manager that is given this reader.
        PlFrameworkFixture::SetUp();
        // A failed ASSERT in SetUp() keeps the test body from running, so the tests can use the
        // accessor without checking it.
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
        configuration.resetDefaults();
        reader = std::make_shared<PreviewReader>();
        manager->init(&configuration, XpSharedPtr<BrowserViewManager>(), reader, commands);
    }
    void TearDown() override
    {
        // The reverse of SetUp(): the panes go before the reader they were using, and the reader
        // before the application and the framework.
        manager.reset();
        reader.reset();
        destroyPlApplication();
        PlFrameworkFixture::TearDown();
    }
    // Writes the file and registers it in the workspace before a key is handed out. The version -1
    // stands for the item itself, as opposed to one of its numbered versions.
    PreviewKey add(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const XpString path = files.WriteBytes(name, bytes);
        EXPECT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
        return PreviewKey(PlDatabaseAccessor::makeKey(path), -1);
    }
    // Until the record of the pane is developed, cached and its document
    // closed, and what it posted has run.
    void waitDeveloped(const XpSharedPtr<PreviewPane>& pane)
    {
        // A failed ASSERT ends just this helper; the calling test goes on with its next line.
        ASSERT_TRUE(pane->getPreview());
        // A copy of the key, so the wait stays with this item even if the pane changes its
        // contents meanwhile.
        const PreviewKey key = pane->getPreview()->key();
        // Both conditions are needed, as a record may be cached while a document is still open.
        // The count covers the whole document manager, so the documents of other panes are waited
        // for as well.
        ASSERT_TRUE(eventually([&] {
            return reader->cachedPreview(key) && getBfDocumentManager()->documentCount() == 0;
        }));
        settle();
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"PreviewFiles"};
    PlDatabaseAccessor* accessor = nullptr;
    LfConfiguration configuration{XpString::FromUtf8("/nonexistent/config.xml")};
    std::shared_ptr<PreviewReader> reader;
    XpSharedPtr<RecordingCommands> commands = lfCreate<RecordingCommands>();
};

TEST_F(PreviewViewManagerReader, PanesFollowTheirRecordsAndKeepEachItemsScrollPosition)
{
    // These settings drive the manager: viewMode is the pane count, previewMode is fit, and the
    // ratio 1.0 makes one scrolled pixel one image pixel.
    configuration.viewMode() = 3;
    configuration.previewMode() = false;
    configuration.previewZoomRatio() = 1.0;
    layOut(200, 150);
    // One item is red and the other green, so the colour painted at the end of the test shows
    // which one it was.
    const PreviewKey a = add("a.jpg", browsertest::jpegOf(800, 600, 200, 30, 30));
    const PreviewKey b = add("b.jpg", browsertest::jpegOf(640, 480, 30, 200, 30));
    const XpSharedPtr<PreviewPane> pane = manager->getPane(0);

    manager->setActivePaneContents(a);
    waitDeveloped(pane);
    const XpSharedPtr<Preview> recordA = pane->getPreview();
    ASSERT_EQ(manager->panesContents().get().size(), 1u);
    EXPECT_TRUE(configuration.activePaneHasPreview().get());
    // An image of 800 x 600 leaves a range of 600 x 450 in this pane, so the move is not cut
    // short.
    pane->scrollBy(100, 50, false);
    EXPECT_EQ(pane->getScrollPosition(), XpPoint(100, 50));

    manager->setActivePaneContents(b);
    waitDeveloped(pane);
    // The second item was not shown before and starts at the origin; it does not take over the
    // first item's position.
    EXPECT_EQ(pane->getScrollPosition(), XpPoint(0, 0));
    // Kept for comparison: a signal of the old record that still got through would add a tile.
    const size_t tiles = pane->imageBuffer().tileCount();
    // The first record's signals, fired late on a thread of their own, reach
    // nothing any more.
    std::thread late([&] {
        recordA->fireDocumentChanged();
        recordA->fireImageRect(XpRect(0, 0, 64, 64));
        recordA->fireInformationChanged();
        recordA->fireCompleted();
    });
    // After the join everything the thread had to post is posted, so the settle() that follows
    // gives it the chance to arrive. Checking without these two steps would prove nothing.
    late.join();
    settle();
    EXPECT_EQ(pane->getPreview().get() != recordA.get(), true);
    EXPECT_EQ(pane->getScrollPosition(), XpPoint(0, 0));
    EXPECT_EQ(pane->imageBuffer().tileCount(), tiles);

    // The record is still cached, so settle() is enough: the pane gets the very same object back,
    // together with the position stored for the item.
    manager->setActivePaneContents(a);
    settle();
    EXPECT_EQ(pane->getPreview().get(), recordA.get());
    EXPECT_EQ(pane->getScrollPosition(), XpPoint(100, 50));

    // Versions go back to the items themselves while ShowVersion is off.
    manager->setPaneContents(PreviewKey(a.getContentsKey(), 0), 1);
    manager->setPaneContents(b, 2);
    EXPECT_EQ(manager->getPane(1)->getKey().getVersion(), 0);
    configuration.showVersion() = false;
    manager->resetPaneVersions();
    EXPECT_EQ(manager->getPane(1)->getKey().getVersion(), -1);
    EXPECT_EQ(manager->getPane(2)->getKey(), b);
    waitDeveloped(manager->getPane(2));

    // A turned file is shown afresh from its turned cached preview.
    manager->reloadPanesShowingFile(b.getContentsKey().getLastPath(), 1);
    settle();
    ASSERT_TRUE(manager->getPane(2)->getPreview());
    EXPECT_EQ(manager->getPane(2)->getKey(), b);
    EXPECT_EQ(manager->getPane(2)->getPreview()->getImageRect().Size(), XpSize(480, 640));

    // Every pane of the file empties.
    manager->clearPanesShowing(a);
    EXPECT_FALSE(manager->getPane(0)->getPreview());
    EXPECT_FALSE(manager->getPane(1)->getPreview());
    EXPECT_TRUE(manager->getPane(2)->getPreview());
    EXPECT_TRUE(manager->getPane(0)->getKey().isEmpty());
    ASSERT_EQ(manager->panesContents().get().size(), 1u);
    EXPECT_FALSE(configuration.activePaneHasPreview().get());

    // A pane given its contents before it was ever laid out shows the
    // picture once it is.
    const XpSharedPtr<PreviewViewManager> fresh = lfCreate<PreviewViewManager>();
    fresh->init(&configuration, XpSharedPtr<BrowserViewManager>(), reader, commands);
    const XpSharedPtr<PreviewPane> unplaced = fresh->allPanes()[3];
    unplaced->setContents(b);
    settle();
    ASSERT_TRUE(unplaced->getPreview());
    QWidget frame;
    frame.resize(160, 120);
    frame.show();
    LfBaseUIBase host(nullptr, &frame);
    unplaced->setHostWindow(&host);
    unplaced->setBounds(XpRect(0, 0, 160, 120));
    unplaced->relayout();
    // With fit on, the centre of the pane lies on the picture whatever its size or scroll
    // position.
    configuration.previewMode() = true;
    unplaced->invalidate();
    settle();
    const QImage shown = unplaced->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor centre = shown.pixelColor(80, 60);
    // Wide limits instead of the exact colour, because JPEG compression changes the values a
    // little.
    EXPECT_GT(centre.green(), 150) << centre.red() << " " << centre.green() << " " << centre.blue();
    EXPECT_LT(centre.red(), 80);
}

// Documents whose open waits for the test and whose development only ever
// ends by the notification the test sends; the developed picture is blue.
class GatedDocuments final : public PreviewReader::Documents {
public:
    // Holds its calling thread until the test opens the gate, so the state before the document
    // opens can be examined for as long as the test likes.
    XpSharedPtr<BfDocument> openDocument(const XpString&, XpResult* result, const BfDocumentOpenOptions& options) override
    {
        const auto deadline = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        // Three things end the wait: the open gate, a cancelled token and the deadline. The last
        // two keep a thread from spinning here for good when a test stops early.
        while (!gate.load() && !(options.cancelToken && options.cancelToken->isCancelled()) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // The gate alone decides the result. With the gate shut, cancellation and timeout give the
        // same cancelled result and an empty pointer.
        if (!gate.load()) {
            *result = XP_E_FILE_CANCELLED;
            return XpSharedPtr<BfDocument>();
        }
        *result = XP_OK;
        XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindJpeg));
        // The opening thread writes the pointer and the test thread reads it through document(),
        // hence the lock on both sides.
        std::lock_guard<std::mutex> guard(lock);
        opened = document;
        return document;
    }
    void cancelAllConversions(const XpSharedPtr<BfDocument>&) override {}
    void closeRawFile(const XpSharedPtr<BfDocument>&) override {}
    void closeDocument(const XpSharedPtr<BfDocument>&) override {}
    bool selectVersion(const XpSharedPtr<BfDocument>&, int32_t) override { return true; }
    // Blue and as large as the test's red file, so rectangles in one picture cover the same part
    // of the other.
    XpSharedPtr<XpPixmapBase> displayImage(const XpSharedPtr<BfDocument>&) override { return flat(64, 48, 20, 20, 230); }
    // Reports a started development that nothing here ever finishes; the end comes with the
    // notification the test sends.
    bool developForDisplay(const XpSharedPtr<BfDocument>&) override { return true; }
    void setVisibleArea(const XpSharedPtr<BfDocument>&, const XpRect&) override {}
    XpSharedPtr<BfDevelopmentParameters> developmentParameters(const XpSharedPtr<BfDocument>&) override
    {
        return XpSharedPtr<BfDevelopmentParameters>();
    }
    Preview::InformationLines informationLines(const XpSharedPtr<BfDocument>&) override { return {}; }

    // Empty until a document was opened. The test needs this very object to announce the end of
    // its development.
    XpSharedPtr<BfDocument> document()
    {
        std::lock_guard<std::mutex> guard(lock);
        return opened;
    }

    // Atomic, because the test sets it while another thread is polling it without the lock.
    std::atomic<bool> gate{false};
    std::mutex lock;
    XpSharedPtr<BfDocument> opened;
};

class PreviewViewManagerDisplay : public ManagerFixture, public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
        // The reader gets the gated documents and a notification manager of this fixture, so these
        // tests do without the framework. The manager is given neither configuration nor commands.
        reader = std::make_shared<PreviewReader>(documents, &bus);
        manager->init(nullptr, XpSharedPtr<BrowserViewManager>(), reader, XpSharedPtr<PreviewViewCommands>());
    }
    void TearDown() override
    {
        // The gate opens first: if a test stopped at an early check, a thread still waiting in
        // openDocument() goes on at once.
        documents->gate = true;
        manager.reset();
        reader.reset();
        destroyPlApplication();
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"PreviewFiles"};
    PlDatabaseAccessor* accessor = nullptr;
    BfNotificationManager bus;
    std::shared_ptr<GatedDocuments> documents = std::make_shared<GatedDocuments>();
    std::shared_ptr<PreviewReader> reader;
};

TEST_F(PreviewViewManagerDisplay, BlackThenTheQuickPictureThenTilesThenTheWholeDevelopedImage)
{
    manager->fit() = true;
    // Exactly twice the picture's 64 x 48, so it fills the pane when fitted. Pane column 20 is
    // image column 10, in the left half; column 100 is image column 50, in the right half.
    layOut(128, 96);
    const XpString path = files.WriteBytes("red.jpg", browsertest::jpegOf(64, 48, 220, 20, 20));
    ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
    const XpSharedPtr<PreviewPane> pane = manager->getPane(0);
    pane->setContents(PreviewKey(PlDatabaseAccessor::makeKey(path), -1));
    const XpSharedPtr<Preview> record = pane->getPreview();
    ASSERT_TRUE(record);
    // The limits leave room for the losses of JPEG; red is the file's picture, blue the developed
    // one.
    auto red = [](const QColor& c) { return c.red() > 150 && c.blue() < 80; };
    auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 80; };

    // Nothing yet: black, whatever the worker did meanwhile (nothing it
    // posted has run).
    QImage image = grab(pane, "preview_sequence_1_black.png");
    EXPECT_EQ(image.pixelColor(64, 48), QColor(0, 0, 0));

    // The quick picture, once the worker read it.
    ASSERT_TRUE(eventually([&] { return record->getQuickImage() && pane->imageBuffer().imageArea().Width() > 0; }));
    image = render(pane, "preview_sequence_2_quick.png");
    EXPECT_TRUE(red(image.pixelColor(20, 48)));
    EXPECT_TRUE(red(image.pixelColor(100, 48)));

    // The document opens; its first finished tile (the left half), fired
    // on a worker thread, reaches the pane only on this thread.
    documents->gate = true;
    // The document is waited for too, as the notification further down has to carry it.
    ASSERT_TRUE(eventually([&] { return record->hasDevelopedImage() && documents->document(); }));
    // Columns 0 to 32 of 64 are the left half.
    std::thread tile([&] { record->fireImageRect(XpRect(0, 0, 32, 48)); });
    tile.join();
    // join() runs no events, so the signal is still waiting. A settle() before this line would
    // deliver the tile and break the check.
    EXPECT_EQ(pane->imageBuffer().tileCount(), 0u);
    image = render(pane, "preview_sequence_3_tile.png");
    EXPECT_EQ(pane->imageBuffer().tileCount(), 1u);
    // Column 20 falls into the tile and is developed; column 100 lies outside it and still shows
    // the quick picture.
    EXPECT_TRUE(blue(image.pixelColor(20, 48)));
    EXPECT_TRUE(red(image.pixelColor(100, 48)));

    // The development ends: the whole developed image.
    std::thread done([&] {
        // Has to name the document that was opened for the record, so that the reader can match
        // the two. It is passed to notify() directly, not sent through the notification manager.
        XpSharedPtr<BfNotification> finished(new BfNotificationInternal(
            documents->document(), bfNotificationConversionFinished, XpSharedPtr<BfObject>(), false, true));
        reader->notify(finished);
    });
    done.join();
    // Already true before any event runs here, as notify() completes the record on the thread that
    // calls it. The pane itself needs the render() below.
    ASSERT_TRUE(record->isCompleted());
    image = render(pane, "preview_sequence_4_developed.png");
    EXPECT_TRUE(blue(image.pixelColor(20, 48)));
    EXPECT_TRUE(blue(image.pixelColor(100, 48)));
}

// The menu's check marks and enable states from the settings, with the real
// browser view manager and recorded commands.
class PreviewViewManagerMenu : public ManagerFixture, public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application supplies the shipped text tables, from which the menu's wording is
        // checked later.
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        configuration.resetDefaults();
        browser = lfCreate<BrowserViewManager>();
        manager->init(&configuration, browser, nullptr, commands);
        layOut(200, 150);
    }
    void TearDown() override
    {
        // The manager was given the browser view manager, so it goes first; a test may have reset
        // both already.
        manager.reset();
        browser.reset();
        destroyPlApplication();
    }
    // The defaults describe an item that is missing. Without the found flag, a missing item would
    // look the same as a disabled one.
    struct Item {
        bool found = false;
        bool checked = false;
        bool enabled = false;
    };
    static Item item(const LfMenu& menu, uint32_t id)
    {
        Item out;
        if (QAction* action = LfMenu::actionAt(menu.findItemById(id))) {
            out.found = true;
            out.checked = action->isChecked();
            out.enabled = action->isEnabled();
        }
        return out;
    }
    // The result keeps the order of the ids passed in, so expected lists have to follow that
    // order. An id that is not in the menu counts as unchecked.
    static std::vector<uint32_t> checkedOf(const LfMenu& menu, const std::vector<uint32_t>& ids)
    {
        std::vector<uint32_t> out;
        for (uint32_t id : ids)
            if (item(menu, id).checked)
                out.push_back(id);
        return out;
    }

    xpfixtures::XpTempDir resources{"PlResources"};
    LfConfiguration configuration{XpString::FromUtf8("/nonexistent/config.xml")};
    XpSharedPtr<BrowserViewManager> browser;
    XpSharedPtr<RecordingCommands> commands = lfCreate<RecordingCommands>();
};

TEST_F(PreviewViewManagerMenu, ChecksAndEnableStatesFollowTheSettings)
{
    const XpSharedPtr<PreviewPane> pane = manager->getPane(0);
    const std::vector<uint32_t> zoomIds = {340, 341, 342, 343, 344, 345, 346};
    struct Zoom {
        bool fit;
        double ratio;
        std::vector<uint32_t> checked;
    };
    // Fit wins over the ratio: in the first row 340 is checked and 344 is not, although the ratio
    // is 1.0. Ratios between the fixed ones, 0.6 and 0.3, check nothing.
    for (const Zoom& z : std::vector<Zoom>{{true, 1.0, {340}},
                                           {false, 0.25, {341}},
                                           {false, 0.75, {343}},
                                           {false, 1.0, {344}},
                                           {false, 4.0, {346}},
                                           {false, 0.6, {}},
                                           {false, 0.3, {}}}) {
        configuration.previewMode() = z.fit;
        configuration.previewZoomRatio() = z.ratio;
        // A new menu for each row, because showContextMenu() fills it from the settings as they
        // are at that moment.
        LfPopupMenu menu;
        ASSERT_TRUE(pane->showContextMenu(menu));
        EXPECT_EQ(checkedOf(menu, zoomIds), z.checked) << z.fit << " " << z.ratio;
    }

    struct Setting {
        int32_t thumbnailMode, viewMode, grid, findMode;
        std::vector<uint32_t> checked;
    };
    const std::vector<uint32_t> ids = {320, 321, 330, 331, 332, 333, 350, 351, 352, 353, 410,
                                       420, 421, 422, 423, 424, 425, 431, 432, 433, 434};
    // One check per group: thumbnail mode 0 and 1 are 320 and 321, view mode 1 to 4 are 330 to
    // 333, and grid 0, 50, 100 and 200 are 350 to 353. Find mode 0 to 5 maps to 420 to 425 and 6
    // to 9 to 431 to 434; both -1 and the out-of-range 12 give 410.
    for (const Setting& c : std::vector<Setting>{{0, 1, 0, -1, {320, 330, 350, 410}},
                                                 {1, 4, 200, 5, {321, 333, 353, 425}},
                                                 {0, 2, 50, 6, {320, 331, 351, 431}},
                                                 {1, 3, 100, 9, {321, 332, 352, 434}},
                                                 {0, 2, 100, 0, {320, 331, 352, 420}},
                                                 {0, 2, 100, 12, {320, 331, 352, 410}}}) {
        configuration.thumbnailMode() = c.thumbnailMode;
        configuration.viewMode() = c.viewMode;
        configuration.gridMode() = c.grid;
        configuration.findMode() = c.findMode;
        LfPopupMenu menu;
        ASSERT_TRUE(pane->showContextMenu(menu));
        EXPECT_EQ(checkedOf(menu, ids), c.checked) << c.thumbnailMode << " " << c.viewMode << " " << c.findMode;
    }

    // Toggles.
    configuration.paletteNavigation() = true;
    configuration.paletteImageInfo() = false;
    configuration.paletteDevelopmentInfo() = true;
    configuration.paletteHistogramInfo() = false;
    configuration.scrollFlag() = false;
    configuration.showVersion() = true;
    {
        LfPopupMenu menu;
        ASSERT_TRUE(pane->showContextMenu(menu));
        EXPECT_EQ(checkedOf(menu, {361, 362, 363, 364, 550, 370}), (std::vector<uint32_t>{361, 363, 370}));
        // The scroll-sync item runs the manager's toggle.
        EXPECT_TRUE(menu.invokeCommand(550));
        // The toggle turned the configuration's own flag from false to true, so manager and
        // settings share this value.
        EXPECT_TRUE(configuration.scrollFlag().get());
    }

    // Enable states from the selection states.
    struct Selection {
        bool has, allRaw, rotatable, showVersion, versionChange, empty;
        std::vector<uint32_t> enabled;
    };
    const std::vector<uint32_t> gated = {362, 363, 364, 400, 405, 501, 505, 510, 520, 521, 530, 540, 545, 410, 425, 434};
    // A selection enables most of these items. 363, 510, 520 and 521 appear just in the third row,
    // where the selection is all raw and rotatable. 505 needs both showVersion and versionChange:
    // the third and the fifth row each have one of them, and it stays disabled.
    for (const Selection& c : std::vector<Selection>{
             {false, false, false, false, false, true, {}},
             {true, false, false, false, false, false, {362, 364, 400, 405, 501, 530, 540, 545, 410, 425, 434}},
             {true, true, true, false, true, false,
              {362, 363, 364, 400, 405, 501, 510, 520, 521, 530, 540, 545, 410, 425, 434}},
             {true, false, false, true, true, false, {362, 364, 400, 405, 501, 505, 530, 540, 545, 410, 425, 434}},
             {true, false, false, true, false, false, {362, 364, 400, 405, 501, 530, 540, 545, 410, 425, 434}}}) {
        configuration.hasSelection() = c.has;
        configuration.selectionAllRaw() = c.allRaw;
        configuration.selectionRotatable() = c.rotatable;
        configuration.showVersion() = c.showVersion;
        configuration.singleVzkWithVersions() = c.versionChange;
        configuration.workspaceEmpty() = c.empty;
        LfPopupMenu menu;
        ASSERT_TRUE(pane->showContextMenu(menu));
        std::vector<uint32_t> enabled;
        for (uint32_t id : gated) {
            const Item i = item(menu, id);
            // Checks that the item exists, since a missing one would otherwise pass as correctly
            // disabled.
            EXPECT_TRUE(i.found) << id;
            if (i.enabled)
                enabled.push_back(id);
        }
        EXPECT_EQ(enabled, c.enabled) << c.has << c.allRaw << c.rotatable << c.showVersion << c.versionChange;
        // Always enabled.
        EXPECT_TRUE(item(menu, 550).enabled);
        EXPECT_TRUE(item(menu, 344).enabled);
    }
    // The first menu had the selection states brought up to date before any other command was
    // recorded.
    EXPECT_EQ(commands->calls.front(), "selection");

    // The menu's texts are the shipped ones.
    {
        LfPopupMenu menu;
        ASSERT_TRUE(pane->showContextMenu(menu));
        QAction* sync = LfMenu::actionAt(menu.findItemById(550));
        ASSERT_NE(sync, nullptr);
        EXPECT_EQ(sync->text().toStdString(), "Synchronised Scrolling");
    }

    // Without the browser view manager (or the commands) no menu.
    browser.reset();
    LfPopupMenu menu;
    EXPECT_FALSE(pane->showContextMenu(menu));
    // A pane whose manager is gone shows none either.
    const XpSharedPtr<PreviewPane> orphan = manager->getPane(0);
    manager.reset();
    EXPECT_FALSE(orphan->showContextMenu(menu));
}

// Each item runs its own command: the panes' commands, the zoom and the grid.
TEST_F(PreviewViewManagerMenu, EachItemRunsItsOwnCommand)
{
    const XpSharedPtr<PreviewPane> pane = manager->getPane(0);
    // Without these three, 363, 510, 520 and 521 would be disabled, as the table in the test above
    // shows.
    configuration.hasSelection() = true;
    configuration.selectionAllRaw() = true;
    configuration.selectionRotatable() = true;
    const std::vector<std::pair<uint32_t, std::string>> commandItems = {
        {320, "thumbsVert"}, {321, "thumbsHorz"}, {330, "preview1"}, {331, "preview2"}, {332, "preview3"},
        {333, "preview4"}, {360, "panelAll"}, {362, "panelImage"}, {363, "panelDevelopment"},
        {364, "panelHistogram"}, {510, "batch"}, {520, "rotateRight"}, {521, "rotateLeft"}};
    for (const auto& [id, call] : commandItems) {
        LfPopupMenu menu;
        ASSERT_TRUE(pane->showContextMenu(menu));
        EXPECT_TRUE(menu.invokeCommand(id)) << id;
        // The last entry is the one to compare, because showing the menu adds a "selection" call
        // ahead of the command's own.
        EXPECT_EQ(commands->calls.back(), call) << id;
    }

    struct Zoom {
        uint32_t id;
        bool fit;
        double ratio;
    };
    // The order matters: 340 comes last and turns fit on, but leaves the ratio 4.0 that 346 set
    // just before.
    for (const Zoom& z : std::vector<Zoom>{
             {341, false, 0.25}, {342, false, 0.5}, {343, false, 0.75}, {344, false, 1.0}, {345, false, 2.0},
             {346, false, 4.0}, {340, true, 4.0}}) {
        LfPopupMenu menu;
        ASSERT_TRUE(pane->showContextMenu(menu));
        EXPECT_TRUE(menu.invokeCommand(z.id)) << z.id;
        EXPECT_EQ(configuration.previewMode().get(), z.fit) << z.id;
        EXPECT_DOUBLE_EQ(configuration.previewZoomRatio().get(), z.ratio) << z.id;
    }

    // 350 comes last, so its 0 replaces a spacing of 200 and is a visible change.
    const std::vector<std::pair<uint32_t, int32_t>> gridItems = {{351, 50}, {352, 100}, {353, 200}, {350, 0}};
    for (const auto& [id, spacing] : gridItems) {
        LfPopupMenu menu;
        ASSERT_TRUE(pane->showContextMenu(menu));
        EXPECT_TRUE(menu.invokeCommand(id)) << id;
        EXPECT_EQ(configuration.gridMode().get(), spacing) << id;
    }
}

// The whole way, with nothing stood in: a camera's .VZK file added to the
// workspace, read and developed by the framework, painted by the panes.
TEST_F(PreviewViewManagerReader, AVzkFileIsPaintedFirstQuickThenDeveloped)
{
    configuration.previewMode() = true;
    configuration.viewMode() = 1;
    configuration.gridMode() = 0;
    layOut(320, 240);
    const PreviewKey key = add("camera.vzk", browsertest::rawFile(xpfixtures::RawFormat::Vzk, true));
    const XpSharedPtr<PreviewPane> pane = manager->getPane(0);
    manager->setActivePaneContents(key);
    // The pane has its record as soon as the contents are set, long before there is a picture in
    // it.
    const XpSharedPtr<Preview> record = pane->getPreview();
    ASSERT_TRUE(record);
    // Asks just whether something other than near black was painted, leaving the exact colours of
    // the development open.
    auto lit = [](const QImage& image, int32_t x, int32_t y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() + c.green() + c.blue() > 30;
    };
    // The quick picture first (or, on a fast machine, already the developed
    // image): something lit in the middle.
    ASSERT_TRUE(eventually([&] { return !pane->imageBuffer().isEmpty(); }));
    QImage image = render(pane, "preview_vzk_1_quick_fit.png");
    EXPECT_TRUE(lit(image, 80, 60));

    waitDeveloped(pane);
    EXPECT_TRUE(record->isCompleted());
    ASSERT_TRUE(record->getDevelopedImage());
    image = render(pane, "preview_vzk_2_developed_fit.png");
    EXPECT_TRUE(lit(image, 80, 60));
    // Fitted and centred: the image's 4:3 shape fills the 4:3 pane.
    EXPECT_TRUE(lit(image, 4, 120));

    // Two panes at 100 % with the grid: the frame marks the active one.
    configuration.viewMode() = 2;
    manager->setZoom1x();
    manager->setGrid50();
    image = render(pane, "preview_vzk_3_developed_100_grid.png");
    // The active pane's frame is blue and two pixels wide, so columns 0 and 1 both have its
    // colour.
    EXPECT_EQ(image.pixelColor(0, 100), QColor(0, 161, 255));
    EXPECT_EQ(image.pixelColor(1, 100), QColor(0, 161, 255));
    // The image (256 x 192) is narrower than the pane at 100 %: centred,
    // black beside it.
    ASSERT_EQ(record->getImageRect().Width(), 256);
    // In image pixels, with negative values for the area beside the image: (320 - 256) / 2 = 32 on
    // the left and (240 - 192) / 2 = 24 at the top.
    EXPECT_EQ(pane->visibleImageRect(), XpRect(-32, -24, 288, 216));
    // Column 16 lies within the 32 empty columns left of the image, so neither picture nor grid
    // may be painted there.
    EXPECT_EQ(image.pixelColor(16, 120), QColor(0, 0, 0));
    // The navigator in the corner shows the developed picture.
    ASSERT_FALSE(pane->navigator()->isHidden());
    // The same rule as in a pane of 400 x 300: 320 - 8 = 312 and 240 - 8 = 232 are the far edges,
    // less 120 and 90 for the near ones.
    EXPECT_EQ(pane->navigator()->bounds(), XpRect(192, 142, 312, 232));
    EXPECT_TRUE(lit(image, 200, 150));
    EXPECT_TRUE(lit(image, 80, 60));
    const QImage other = render(manager->getPane(1), "preview_vzk_4_empty_second_pane.png");
    // An empty pane still has its frame, in grey because it is not the active one, with black
    // inside.
    EXPECT_EQ(other.pixelColor(0, 100), QColor(77, 77, 77));
    EXPECT_EQ(other.pixelColor(100, 100), QColor(0, 0, 0));
}

} // namespace

} // namespace preview_view_manager_test
