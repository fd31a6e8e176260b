/*
 * Checks a navigator view that paints a small picture of the current document and tracks its
 * visible rectangle. Documents get display pixmaps at chosen levels, notifications go straight to
 * the view, and the results are read from its rectangles, its chosen pixmap and the repaints
 * counted by the test window. Drags go the other way, from the view to the services, which record
 * every rectangle sent. A document must be current and not part of a batch before the view takes
 * it up. The last test drags on one thread while another one refreshes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BfTestApplication.h"
#include "BfTestViewServices.h"
#include "BfTestWindow.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfUpdateRect.h"
#include "framework/BfViewNavigator.h"

namespace bf_view_navigator_test {

namespace {

XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, bfNotificationCode code,
                                     XpSharedPtr<BfObject> data = XpSharedPtr<BfObject>())
{
    return XpSharedPtr<BfNotification>(new BfNotificationInternal(document, code, data, false, true));
}

// The rectangles are fixed because the tests vary only the level, which decides whether the view
// repaints.
XpSharedPtr<BfNotification> updateOf(const XpSharedPtr<BfDocument>& document, int32_t level)
{
    return internal(document, bfNotificationUpdateRect,
                    XpSharedPtr<BfObject>(new BfUpdateRect(level, XpRect(0, 0, 8, 8), XpRect(0, 0, 64, 64))));
}

// Starts with a loaded document that has no pixmap and is not current. Tests add levels and make
// it current themselves, since the order of these steps is part of what they check.
class BfViewNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
        document->setLoaded(true);
        view = bfCreateView<BfViewNavigator>();
        window.attachTo(*view);
    }
    void TearDown() override { view->detach(); }

    // A display pixmap of width x height at the level of image 0.
    void display(int32_t level, int32_t width, int32_t height)
    {
        // The pixmap must have the view's own display type, because the document's pixmaps are
        // looked up by type as well as by level.
        XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(BfViewNavigator::kDisplayPixmapType));
        ASSERT_EQ(pixmap->allocate(width, height), XP_OK);
        document->image(0).setPixmap(pixmap, level);
    }

    // Makes the document current and tells the view.
    void makeCurrent()
    {
        // The services come first: a notification about a document that is not yet current would
        // be ignored and stay unmarked.
        services.setCurrentDocument(document);
        auto read = internal(document, bfNotificationDocumentRead);
        view->notify(read);
        EXPECT_TRUE(read->isHandled());
    }

    BfTestApplication application;
    BfTestViewServices services;
    BfTestWindow window;
    XpSharedPtr<BfDocument> document;
    BfViewNavigator* view = nullptr;
};

TEST_F(BfViewNavigatorTest, FollowsOnlyTheCurrentDocumentAndNoBatch)
{
    // Not current: ignored, not marked.
    auto read = internal(document, bfNotificationCurrentDocument);
    // The same notification object is sent three times in this test. It stays unmarked through the
    // refused attempts, so the mark checked later can only come from the accepted one.
    EXPECT_FALSE(view->notify(read));
    EXPECT_FALSE(read->isHandled());
    EXPECT_EQ(view->document().get(), nullptr);

    services.setCurrentDocument(document);
    document->setBatchDocument(1);
    view->notify(read);
    EXPECT_EQ(view->document().get(), nullptr);
    document->setBatchDocument(0);

    // The size of this pixmap, 64 by 48, is what the view must report as its image rectangle.
    display(3, 64, 48);
    document->viewSettings().setVisibleRect(XpRect(8, 8, 40, 32));
    view->notify(read);
    EXPECT_TRUE(read->isHandled());
    EXPECT_EQ(view->document().get(), document.get());
    EXPECT_EQ(view->imageRect(), XpRect(0, 0, 64, 48));
    EXPECT_EQ(view->visibleRect(), XpRect(8, 8, 40, 32));
    // One repaint for three notifications: the two refused ones caused none.
    EXPECT_EQ(window.updates(), 1);

    // Closing the document lets it go.
    view->notify(internal(document, bfNotificationDocumentClosed));
    EXPECT_EQ(view->document().get(), nullptr);
    EXPECT_EQ(window.updates(), 2);
}

TEST_F(BfViewNavigatorTest, PaintsTheSmallestLevelAndRepaintsOnItsUpdatesOnly)
{
    display(2, 16, 12);
    makeCurrent();
    const XpSharedPtr<BfPixmap> painted = view->navigatorPixmap();
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted.get(), document->image(0).pixmap(BfViewNavigator::kDisplayPixmapType, 2).get());
    EXPECT_EQ(view->pixmapLevel(), 2);

    // Drops the repaint caused by making the document current, so the counts below start at zero.
    window.clear();
    // Level 2 is the one being painted, so neither the levels below it nor the one above may cause
    // a repaint.
    for (int32_t level : {0, 1, 3})
        view->notify(updateOf(document, level));
    EXPECT_EQ(window.updates(), 0);
    view->notify(updateOf(document, 2));
    EXPECT_EQ(window.updates(), 1);

    // A batch document's updates and non-internal ones do not repaint.
    document->setBatchDocument(1);
    // The level matches this time, so only the batch mark can hold the repaint back.
    view->notify(updateOf(document, 2));
    document->setBatchDocument(0);
    // Code and level both match here; the notification differs only in its class, which shows that
    // the view does not go by the code alone.
    view->notify(XpSharedPtr<BfNotification>(new BfNotificationProgress(
        document, bfNotificationUpdateRect, XpSharedPtr<BfObject>(new BfUpdateRect(2, XpRect(), XpRect())))));
    EXPECT_EQ(window.updates(), 1);

    // Once a smaller level exists, that one is painted.
    display(0, 4, 3);
    // The test sends no notification after adding the level, so the view has to look for the
    // smallest one when it is asked for the pixmap.
    EXPECT_EQ(view->navigatorPixmap()->level(), 0);
    EXPECT_EQ(view->pixmapLevel(), 0);
}

TEST_F(BfViewNavigatorTest, NoPixmapWithoutDocumentOrLevels)
{
    EXPECT_FALSE(view->navigatorPixmap());
    makeCurrent();
    EXPECT_FALSE(view->navigatorPixmap());
    // Level 0 is also the answer when nothing can be painted, so a caller has to test the pixmap
    // itself to tell this from a real level 0.
    EXPECT_EQ(view->pixmapLevel(), 0);
}

TEST_F(BfViewNavigatorTest, DraggingSendsEachDistinctRectangleOnce)
{
    display(3, 64, 48);
    makeCurrent();
    view->beginDrag();
    const XpRect a(0, 0, 10, 10), b(5, 5, 15, 15);
    // Each rectangle is compared with the last one sent, not with all earlier ones. From a, a, b,
    // b, b, a the view sends a, b and a again: three in all.
    for (const XpRect& r : {a, a, b, b, b, a})
        view->moveVisibleRect(r);
    EXPECT_EQ(view->visibleRect(), a);
    ASSERT_EQ(services.visibleRects.size(), 3u);
    EXPECT_EQ(services.visibleRects[0].rect, a);
    EXPECT_EQ(services.visibleRects[1].rect, b);
    EXPECT_EQ(services.visibleRects[2].rect, a);
    EXPECT_EQ(services.visibleRects[0].document, document.get());
    // Every rectangle sent also asks for priority for the same area, so both lists have the same
    // length and order.
    ASSERT_EQ(services.prioritized.size(), 3u);
    EXPECT_EQ(services.prioritized[1].rect, b);
    EXPECT_EQ(services.prioritized[1].imageIndex, 0);

    // The document's own rectangle does not overwrite a drag in progress.
    document->viewSettings().setVisibleRect(b);
    // While the drag lasts the view keeps its own rectangle a, although the document now says b.
    // The same notification takes effect once the drag has ended.
    view->notify(internal(document, bfNotificationVisibleAreaChanged));
    EXPECT_EQ(view->visibleRect(), a);
    view->endDrag();
    view->notify(internal(document, bfNotificationVisibleAreaChanged));
    EXPECT_EQ(view->visibleRect(), b);
}

TEST_F(BfViewNavigatorTest, RedrawRefreshesOnlyALoadedDocument)
{
    display(3, 64, 48);
    makeCurrent();
    // Replaces the pixmap without telling the view, which goes on reporting 64 by 48 until a
    // refresh is accepted.
    display(3, 80, 60);
    document->setLoaded(false);
    window.clear();
    view->notify(internal(document, bfNotificationRedraw));
    EXPECT_EQ(view->imageRect(), XpRect(0, 0, 64, 48));
    // An unloaded document still gets its repaint; only the reading of new rectangles is held
    // back.
    EXPECT_EQ(window.updates(), 1);
    document->setLoaded(true);
    // A zoom change refreshes the rectangles just as a redraw does, and adds the second repaint
    // counted below.
    view->notify(internal(document, bfNotificationZoomChanged));
    EXPECT_EQ(view->imageRect(), XpRect(0, 0, 80, 60));

    // Another document's redraw is not the view's concern.
    XpSharedPtr<BfDocument> other(new BfDocument(BfDocument::kKindRaw));
    other->setLoaded(true);
    view->notify(internal(other, bfNotificationRedraw));
    EXPECT_EQ(window.updates(), 2);
    EXPECT_TRUE(window.notifications().empty());
}

} // namespace

namespace {

// The palette's thread reads and drags while a dispatcher refreshes: every
// rectangle it reads is one that was written whole.
TEST_F(BfViewNavigatorTest, PaletteAndDispatcherShareTheRectangles)
{
    display(3, 64, 48);
    makeCurrent();
    // The two rectangles differ in all four values, so a mixture such as (0, 0, 40, 40) equals
    // neither and would be noticed.
    const XpRect a(0, 0, 10, 10), b(20, 20, 40, 40);
    document->viewSettings().setVisibleRect(a);
    std::atomic<bool> stop{false};
    std::thread dispatcher([&] {
        while (!stop.load())
            view->notify(internal(document, bfNotificationVisibleAreaChanged));
    });
    for (int i = 0; i < 200; ++i) {
        view->beginDrag();
        // Even rounds drag to b while the document's own rectangle stays a, so the two threads
        // really do write different values.
        view->moveVisibleRect(i % 2 ? a : b);
        const XpRect seen = view->visibleRect();
        EXPECT_TRUE(seen == a || seen == b);
        view->endDrag();
        // The result is dropped on purpose: the call is here to run the pixmap lookup alongside
        // the other thread's refreshes.
        view->navigatorPixmap();
    }
    // The thread loops until this flag is set, so a join before it would never return.
    stop.store(true);
    dispatcher.join();
    EXPECT_EQ(view->imageRect(), XpRect(0, 0, 64, 48));
}

} // namespace

} // namespace bf_view_navigator_test
