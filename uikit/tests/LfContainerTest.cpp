// Painters and containers: paint passes on both surfaces, rendered pixels
// of the drawing operations, coalesced relayout requests, children's
// placement, painting and removal, and a panel tree's realization order.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>

#include "LfTestEvents.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfApplication.h"
#include "uikit/LfContainer.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfHostWidget.h"
#include "uikit/LfLayout.h"
#include "XpTestRender.h"

namespace lf_container_test {

namespace {

// Children side by side from the client rectangle's left: each as wide as
// its preferred width (10 when not set) and as high as the client area.
class RowLayout : public LfLayout {
public:
    // Places the children until nextItem returns null, then reports the row's size. A preferred
    // width of 0 is kept; only a negative one means unset and becomes 10.
    void layout(LfLayoutContext& context) override
    {
        const XpRect client = context.rect();
        int32_t x = client.left;
        while (XpSharedPtr<ILfLayoutable> item = context.nextItem()) {
            const int32_t preferred = item->sizeHints(&context).preferred.x;
            const int32_t width = preferred >= 0 ? preferred : 10;
            context.placeItem(*item, XpRect(x, client.top, x + width, client.bottom));
            x += width;
        }
        LfSizeHints hints;
        // Without insets: children of 30 and 20 give 50 x 20, and the container adds its own
        // insets. An empty row reports -1 as height, the value for no size.
        hints.content = XpSize(x - client.left, context.container().childCount() ? 20 : -1);
        context.setHints(hints);
    }
};

// A panel that records what happens to it and paints what a test asks.
class TestPanel : public LfPanel {
public:
    std::function<void(LfControlPainter&)> drawing;
    int32_t paints = 0;           // paint() calls
    int32_t paintMessages = 0;    // kind 27 received
    int32_t relayoutPosts = 0;    // kind 31 posted
    // Whether a host window or the window of the control above was there when onCreate began.
    bool parentWindowAtCreate = false;
    // How far presentCount rose through a present call inside the pass; -1 until a pass with an
    // own painter has run.
    int32_t presentsInsidePass = -1;

    // Runs the test's drawing in place of the panel's own contents. The drawing and the present
    // check need an LfControlPainter; with another painter just the call is counted.
    void paintContents(LfPainter* painter) override
    {
        ++paints;
        auto* own = dynamic_cast<LfControlPainter*>(painter);
        if (own && drawing)
            drawing(*own);
        if (own) {
            const int32_t before = own->presentCount();
            own->present();  // inside the open pass: nothing
            presentsInsidePass = own->presentCount() - before;
        }
    }
    void handleMessage(LfMessage& message) override
    {
        if (message.category == LF_CATEGORY_TOOLKIT && message.kind == LF_MSG_PAINT)
            ++paintMessages;
        LfPanel::handleMessage(message);
    }
    // Counts a relayout message before it is posted, so the count does not depend on events being
    // processed or on the post succeeding.
    bool postNativeMessage(const XpSharedPtr<LfMessage>& message) override
    {
        if (message && message->kind == LF_MSG_RELAYOUT)
            ++relayoutPosts;
        return LfPanel::postNativeMessage(message);
    }
    // Looks at the windows before the base class runs, to catch a tree that creates a child ahead
    // of its parent.
    void onCreate() override
    {
        LfControl* above = parent() ? parent()->control() : nullptr;
        parentWindowAtCreate = hasHostWindow() || (above && above->window());
        LfPanel::onCreate();
    }
    LfControlPainter* ownPainter() const { return dynamic_cast<LfControlPainter*>(painter()); }
};

struct LfContainerTest : ::testing::Test {
    LfContainerTest()
    {
        frame.resize(200, 120);
        frame.show();
        root = lfCreate<TestPanel>();
        root->setHostWindow(&host);
        root->setBounds(XpRect(0, 0, 200, 120));
        root->setLayout(xpMakeShared<RowLayout>());
    }

    // Adds a child with a preferred width and the height left unset at -1. It gets its place in
    // the row at the root's next layout pass, not here.
    XpSharedPtr<TestPanel> addPanel(int32_t width, bool doubleBuffered, bool transparent = false, bool noPainter = false)
    {
        auto panel = lfCreate<TestPanel>();
        panel->setPreferredSize(XpSize(width, -1));
        panel->setDoubleBuffered(doubleBuffered);
        panel->setTransparent(transparent);
        panel->setNoPainter(noPainter);
        root->addChild(panel);
        return panel;
    }

    static void settle() { lfSettleEvents(); }

    // Members go in reverse order, so the root pointer is released while the host, frame and
    // bridge still exist.
    UiTaskBridge bridge;
    QWidget frame;
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<TestPanel> root;
};

QRgb rgb(int32_t r, int32_t g, int32_t b)
{
    return qRgb(r, g, b);
}

} // namespace

TEST_F(LfContainerTest, NestedPassesAndTheBufferLifecycle)
{
    // A width of 0 counts as set, so RowLayout does not widen it to 10.
    auto panel = addPanel(0, true);
    root->updateLayout();  // the panel is 0 wide
    LfControlPainter* painter = panel->ownPainter();
    ASSERT_NE(painter, nullptr);
    EXPECT_TRUE(painter->isDoubleBuffered());

    panel->setBounds(XpRect(0, 0, 0, 0));
    painter->begin();
    EXPECT_NE(painter->surface().context(), nullptr);
    EXPECT_EQ(painter->surface().size(), XpSize(1, 1));  // a 0 x 0 control gets 1 x 1
    // A nested pass: begin and end must pair up, and the surface is finished by the outermost end.
    painter->begin();
    painter->end();
    EXPECT_NE(painter->surface().context(), nullptr);  // the inner end does not finish the surface
    painter->end();
    EXPECT_EQ(painter->surface().context(), nullptr);
    EXPECT_EQ(painter->presentRect(), XpRect(0, 0, 1, 1));  // no paint event: the whole buffer

    // After a resize: the whole surface and paint-all once, then only what
    // was invalidated since.
    panel->setBounds(XpRect(0, 0, 40, 30));
    // The bounds grew from 0 x 0 to 40 x 30, so the old 1 x 1 surface cannot hold the picture.
    painter->begin();
    EXPECT_EQ(painter->paintRect(), XpRect(0, 0, 40, 30));
    EXPECT_TRUE(painter->mustPaintAll());
    painter->end();
    const XpRect changed(5, 6, 15, 16);
    panel->invalidateRect(&changed);
    // The pass before used up the full-size area, which leaves the 10 x 10 rectangle just
    // invalidated.
    painter->begin();
    EXPECT_FALSE(painter->mustPaintAll());
    EXPECT_EQ(painter->paintRect(), changed);
    // Invalidated while the pass runs: kept for the next pass.
    const XpRect during(20, 20, 25, 25);
    panel->invalidateRect(&during);
    painter->end();
    // The end of a pass must not clear what was invalidated after its begin.
    EXPECT_TRUE(painter->hasPaintArea());
    painter->begin();
    EXPECT_EQ(painter->paintRect(), during);
    painter->end();
    EXPECT_FALSE(painter->hasPaintArea());
}

TEST_F(LfContainerTest, DrawingOperationsLandOnTheirPixels)
{
    // The same drawing goes through the buffer and straight to the window, and both must give the
    // same pixels.
    for (bool buffered : {true, false}) {
        auto panel = addPanel(120, buffered);
        panel->drawing = [](LfControlPainter& p) {
            p.fillAll(XpColor(255, 255, 255));
            // Rectangles leave out their right and bottom edge: this one covers 10 to 29, so (29,
            // 29) is red and (30, 30) stays white.
            p.fillRect(XpRect(10, 10, 30, 30), XpColor(255, 0, 0));
            p.frameRect(XpRect(40, 10, 60, 30), XpColor(0, 0, 255));
            // Rounded here means that the four corner pixels are left out; their neighbours, such
            // as (71, 10), are drawn.
            p.frameRoundedRect(XpRect(70, 10, 90, 30), XpColor(0, 128, 0));
            p.fillRoundedRect(XpRect(95, 10, 115, 30), XpColor(255, 255, 0), XpColor(0, 0, 0));
            p.fillFrameBand(XpRect(10, 60, 30, 80), XpRect(10, 60, 30, 80), XpColor(255, 0, 0));
            // Fills between the outer and inner rectangle, here a band 5 pixels wide: x = 42 is
            // blue, x = 50 lies inside and stays white.
            p.fillFrameBand(XpRect(40, 60, 60, 80), XpRect(45, 65, 55, 75), XpColor(0, 0, 255));
            p.drawLine(LF_PEN_SOLID, XpPoint(5, 50), XpPoint(95, 50), 1, XpColor(0, 0, 0), XpColor(255, 255, 255));
            XpPixmapBgra tile;
            tile.Allocate(4, 4);
            std::memset(tile.GetData(), 0x80, tile.GetPlane(0)->GetStride() * 4);
            p.drawDIB(tile, 70, 60, 0, 10, 0, 0, 4, 4);  // a size of 0: nothing
        };
        root->relayout();
        settle();
        // RGB32 pixels read back as opaque, so they compare equal to qRgb values.
        const QImage image = panel->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!buffered)
            xpSaveTestRender(image, QStringLiteral("uikit_panel_direct.png"));
        else
            xpSaveTestRender(image, QStringLiteral("uikit_panel_buffered.png"));
        SCOPED_TRACE(buffered ? "buffered" : "direct");
        EXPECT_EQ(image.pixel(10, 10), rgb(255, 0, 0));
        EXPECT_EQ(image.pixel(29, 29), rgb(255, 0, 0));
        EXPECT_EQ(image.pixel(30, 30), rgb(255, 255, 255));
        EXPECT_EQ(image.pixel(40, 10), rgb(0, 0, 255));
        EXPECT_EQ(image.pixel(59, 29), rgb(0, 0, 255));
        EXPECT_EQ(image.pixel(45, 15), rgb(255, 255, 255));
        for (QPoint corner : {QPoint(70, 10), QPoint(89, 10), QPoint(70, 29), QPoint(89, 29)})
            EXPECT_EQ(image.pixel(corner), rgb(255, 255, 255));
        EXPECT_EQ(image.pixel(71, 10), rgb(0, 128, 0));
        EXPECT_EQ(image.pixel(70, 11), rgb(0, 128, 0));
        EXPECT_EQ(image.pixel(100, 20), rgb(255, 255, 0));
        EXPECT_EQ(image.pixel(95, 10), rgb(255, 255, 255));
        EXPECT_EQ(image.pixel(96, 10), rgb(0, 0, 0));
        EXPECT_EQ(image.pixel(20, 70), rgb(255, 255, 255));  // inner = outer: nothing
        EXPECT_EQ(image.pixel(42, 70), rgb(0, 0, 255));
        EXPECT_EQ(image.pixel(50, 70), rgb(255, 255, 255));
        EXPECT_EQ(image.pixel(5, 50), rgb(0, 0, 0));
        EXPECT_EQ(image.pixel(94, 50), rgb(0, 0, 0));
        EXPECT_EQ(image.pixel(95, 50), rgb(255, 255, 255));  // the end point is not drawn
        EXPECT_EQ(image.pixel(72, 65), rgb(255, 255, 255));
        if (buffered) {
            EXPECT_EQ(panel->presentsInsidePass, 0);
            EXPECT_GT(panel->ownPainter()->presentCount(), 0);
        }
        // Otherwise the next turn's panel would be placed behind this one, from 120 to 240 in a
        // root 200 wide.
        root->removeChild(panel);
    }
}

TEST_F(LfContainerTest, PixmapsAndDibsDrawIntoTheBuffer)
{
    auto panel = addPanel(60, true);
    XpPixmapBgra tile;
    ASSERT_EQ(tile.Allocate(2, 2), 0);
    // Both columns carry the same blue and differ in alpha alone: 255 on the left, 0 on the right.
    // That is how the test tells blending from copying.
    for (int32_t y = 0; y < 2; ++y) {
        uint8_t* row = tile.GetPlane(0)->GetData() + y * tile.GetPlane(0)->GetStride();
        for (int32_t x = 0; x < 2; ++x) {
            row[x * 4 + 0] = 200;  // blue
            row[x * 4 + 1] = 0;
            row[x * 4 + 2] = 0;
            row[x * 4 + 3] = x == 0 ? 255 : 0;
        }
    }
    // Holds tile by reference, so painting with this drawing must end before tile goes out of
    // scope.
    panel->drawing = [&tile](LfControlPainter& p) {
        p.fillAll(XpColor(0, 0, 0));
        // Scaled from 2 to 20, a source pixel covers 10 x 10: x = 5 samples the left column and x
        // = 15 the right one.
        p.drawPixmap(tile, 0, 0, 20, 20, 0, 0, 2, 2, 255);  // left half opaque, right half transparent
        p.drawDIB(tile, 30, 0, 20, 20, 0, 0, 2, 2);          // copied, alpha ignored
    };
    root->updateLayout();
    settle();
    const QImage image = panel->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(5, 5), rgb(0, 0, 200));
    EXPECT_EQ(image.pixel(15, 5), rgb(0, 0, 0));
    EXPECT_EQ(image.pixel(35, 5), rgb(0, 0, 200));
    EXPECT_EQ(image.pixel(45, 5), rgb(0, 0, 200));
}

TEST_F(LfContainerTest, TextGoesThroughTheApplicationsTextManager)
{
    auto panel = addPanel(100, true);
    panel->drawing = [](LfControlPainter& p) {
        p.fillAll(XpColor(255, 255, 255));
        p.drawText(XpString(u"Caption"), XpRect(10, 5, 90, 25), 12, XpColor(0, 0, 0), 0x1 | 0x4);
    };
    // Counts the pixels that are not white, split by the caption's rectangle, 10 to 89 across and
    // 5 to 24 down.
    auto countInk = [&panel] {
        const QImage image = panel->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int32_t inside = 0, outside = 0;
        for (int32_t y = 0; y < image.height(); ++y)
            for (int32_t x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    (x >= 10 && x < 90 && y >= 5 && y < 25 ? inside : outside)++;
        return std::make_pair(inside, outside);
    };
    // The toolkit application is reached through static calls and this fixture does not manage it,
    // so one left over is removed first.
    LfApplication::destroy();
    root->relayout();
    settle();
    EXPECT_EQ(countInk().first, 0);  // no toolkit application: no text
    ASSERT_NE(LfApplication::create(), nullptr);
    // Asks for a new pass, since the picture painted so far has no text.
    panel->invalidate();
    settle();
    const auto [inside, outside] = countInk();
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    LfApplication::destroy();
}

TEST_F(LfContainerTest, InvalidatingADisabledWidgetDoesNotReachIt)
{
    auto panel = addPanel(50, false);
    root->updateLayout();
    settle();
    panel->window()->setEnabled(false);
    settle();
    // Zeroed after settling, so paints caused by the switch itself are not counted.
    panel->paintMessages = 0;
    panel->invalidate();
    settle();
    EXPECT_EQ(panel->paintMessages, 0);
    panel->window()->setEnabled(true);
    settle();
    panel->paintMessages = 0;
    panel->invalidate();
    settle();
    EXPECT_GT(panel->paintMessages, 0);
}

TEST_F(LfContainerTest, LayoutRequestsAreCoalescedIntoOnePost)
{
    auto child = addPanel(30, false);
    auto grandchild = lfCreate<TestPanel>();
    child->addChild(grandchild);
    root->updateLayout();
    settle();
    ASSERT_FALSE(root->needsLayout());
    root->relayoutPosts = 0;
    // The first request marks the root and posts; the nine after it find the mark set and post
    // nothing until the relayout has cleared it.
    for (int32_t i = 0; i < 10; ++i)
        root->setNeedsLayout(false);
    EXPECT_EQ(root->relayoutPosts, 1);
    EXPECT_FALSE(child->needsLayout());  // not deep: only the container
    settle();                            // the posted relayout runs
    EXPECT_FALSE(root->needsLayout());
    root->setNeedsLayout(false);
    EXPECT_EQ(root->relayoutPosts, 2);
    settle();

    root->setNeedsLayout(true);
    EXPECT_TRUE(child->needsLayout());
    EXPECT_TRUE(grandchild->needsLayout());
}

TEST_F(LfContainerTest, ChildrenArePlacedAtTheNextLayoutPassAndIndexesAreChecked)
{
    auto bare = lfCreate<TestPanel>();
    bare->setInsets(XpRect(3, 3, 3, 3));
    EXPECT_EQ(bare->contentSize(), XpSize(-1, -1));  // no layout, whatever the insets

    root->setInsets(XpRect(2, 1, 2, 1));
    auto first = addPanel(30, false);
    first->setBounds(XpRect(100, 100, 110, 110));
    EXPECT_EQ(first->bounds(), XpRect(100, 100, 110, 110));  // not moved by adding
    auto second = addPanel(20, false);
    // RowLayout reports 30 + 20 = 50 by 20, and the insets add 2 + 2 and 1 + 1.
    EXPECT_EQ(root->contentSize(), XpSize(54, 22));
    root->updateLayout();
    // The root's client area is (2, 1, 198, 119); the row starts at its left edge and takes its
    // full height.
    EXPECT_EQ(first->bounds(), XpRect(2, 1, 32, 119));
    EXPECT_EQ(second->bounds(), XpRect(32, 1, 52, 119));

    // A panel that was never added and the indexes on either side of the valid 0 and 1 are
    // ignored.
    auto stranger = lfCreate<TestPanel>();
    root->removeChild(stranger);
    root->removeChildAt(-1);
    root->removeChildAt(2);
    EXPECT_EQ(root->childCount(), 2);
    EXPECT_FALSE(root->childAt(2));
    EXPECT_FALSE(root->childAt(-1));
    EXPECT_EQ(root->indexOfChild(second), 1);
}

TEST_F(LfContainerTest, ChildrenArePaintedAccordingToTheirKind)
{
    // In order: buffered and opaque, buffered and transparent, and one without a painter.
    auto opaque = addPanel(40, true);
    auto transparent = addPanel(40, true, true);
    auto bare = addPanel(40, false, false, true);
    root->setDoubleBuffered(true);
    root->updateLayout();
    settle();
    ASSERT_EQ(bare->painter(), nullptr);

    for (int32_t round = 0; round < 2; ++round) {
        opaque->paints = transparent->paints = 0;
        bare->paintMessages = 0;
        root->invalidate();
        settle();
        EXPECT_GT(root->paints, 0);
        EXPECT_EQ(opaque->paints, 0);       // only its window is updated: it presents its buffer
        EXPECT_GT(transparent->paints, 0);  // painted again over the container
        EXPECT_GT(bare->paintMessages, 0);  // sent its paint message, no painter needed
    }
}

// A paint is the end of the story: the container's pass and its children's
// in the same Qt pass, and then no paint event at all until something asks.
TEST_F(LfContainerTest, PaintingAsksForNoFurtherPainting)
{
    auto opaque = addPanel(40, true);
    auto transparent = addPanel(40, true, true);
    auto direct = addPanel(40, false);
    auto bare = addPanel(40, false, false, true);
    // The container paints straight into its window: each of its passes
    // paints the area Qt asks for, also the one under a child.
    root->updateLayout();
    settle();

    const std::vector<TestPanel*> panels{root.get(), opaque.get(), transparent.get(), direct.get(), bare.get()};
    root->invalidate();
    settle();
    // Counts taken once the paints have settled; a paint that asked for another would raise one of
    // them in the rounds below.
    std::vector<int32_t> painted;
    for (TestPanel* panel : panels)
        painted.push_back(panel->paintMessages);
    EXPECT_GT(painted[0], 0);
    for (int32_t round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    for (size_t i = 0; i < panels.size(); ++i)
        EXPECT_EQ(panels[i]->paintMessages, painted[i]) << "panel " << i;
}

TEST_F(LfContainerTest, PanelTreesRealizeTopDownAndRemovedChildrenGo)
{
    auto child = addPanel(50, false);
    auto grandchild = lfCreate<TestPanel>();
    grandchild->setBounds(XpRect(0, 0, 10, 10));
    child->addChild(grandchild);
    root->updateLayout();
    EXPECT_TRUE(root->parentWindowAtCreate);
    EXPECT_TRUE(child->parentWindowAtCreate);
    EXPECT_TRUE(grandchild->parentWindowAtCreate);
    ASSERT_NE(grandchild->window(), nullptr);
    EXPECT_EQ(grandchild->window()->parentWidget(), child->window());
    EXPECT_EQ(child->window()->cursor().shape(), Qt::ArrowCursor);

    // With the test's own reference dropped, the child panel holds the last one, so the weak
    // pointer shows when it lets go.
    XpWeakPtr<TestPanel> watch(grandchild);
    QPointer<QWidget> childWindow = child->window();
    QPointer<QWidget> grandchildWindow = grandchild->window();
    grandchild.reset();
    // The windows must be gone on return, as no events are processed before the checks. The child
    // object itself stays, held by the test.
    root->removeChild(child);
    EXPECT_FALSE(childWindow);
    EXPECT_FALSE(grandchildWindow);
    EXPECT_TRUE(watch.expired());  // its container dropped it when it left the tree
    EXPECT_EQ(child->parent(), nullptr);
    child.reset();

    // A hidden panel's window is made hidden.
    auto hidden = lfCreate<TestPanel>();
    // Set before the panel has a window, so the first layout pass must both create it and keep it
    // hidden.
    hidden->setHidden(true);
    root->addChild(hidden);
    root->updateLayout();
    ASSERT_NE(hidden->window(), nullptr);
    EXPECT_TRUE(hidden->window()->isHidden());
}

} // namespace lf_container_test
