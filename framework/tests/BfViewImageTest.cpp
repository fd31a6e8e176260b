/*
 * Checks how an image pane maps between window and image pixels, which notifications it takes or
 * passes on, and what it asks of the view services. Most tests run on a loaded 400 x 300 document
 * whose services, window and notification bus only record, so a gesture or notification goes in
 * through the view and the test reads the recorded calls afterwards. The last test opens a real
 * JPEG in a running application, where the controller's answers come back through a handler and
 * are collected under a lock. In both fixtures the view must be detached before the objects it
 * works with go away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestBusRecorder.h"
#include "BfTestFiles.h"
#include "BfTestViewServices.h"
#include "BfTestWait.h"
#include "BfTestWindow.h"
#include "base/XpRegistry.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfApplication.h"
#include "framework/BfTransaction.h"
#include "framework/convert/BfPixelInformation.h"
#include "framework/BfData.h"
#include "framework/BfDevelopmentEffect.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapQMT.h"
#include "framework/BfPointImage.h"
#include "framework/BfUpdateRect.h"
#include "framework/BfViewImage.h"
#include "XpTestPaths.h"

namespace bf_view_image_test {

namespace {

// Takes the code as a plain integer so that the tests can loop over bare numbers such as 20011 as
// well as pass enumerators; the cast to the enum happens only here.
XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, int32_t code,
                                     XpSharedPtr<BfObject> data = XpSharedPtr<BfObject>())
{
    return XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, static_cast<bfNotificationCode>(code), data, false, true));
}

// The first rectangle is a fixed 8 x 8 dummy, deliberately unlike the one at full size. A view
// that decided by the wrong rectangle would let updates outside the visible area through, and the
// forwarding test would fail.
XpSharedPtr<BfNotification> updateOf(const XpSharedPtr<BfDocument>& document, int32_t level, const XpRect& atFullSize)
{
    return internal(document, bfNotificationUpdateRect,
                    XpSharedPtr<BfObject>(new BfUpdateRect(level, XpRect(0, 0, 8, 8), atFullSize)));
}

class BfViewImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 400 x 300 image; its display needs no pixels here.
        document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
        // One data pixmap and one display pixmap are shared by slots 0 and 1, both at level 3, the
        // full size. The display pixmap gets a source but no memory of its own, which is enough
        // because these tests only measure it and compare pointers.
        XpSharedPtr<BfPixmap> data(new BfPixmapQMT);
        ASSERT_EQ(data->allocate(400, 300), XP_OK);
        XpSharedPtr<BfPixmap> shown(new BfPixmapCache(BfViewImage::kDisplayPixmapType));
        shown->setSource(data);
        document->image(0).setPixmap(data, 3);
        document->image(0).setPixmap(shown, 3);
        document->image(1).setPixmap(data, 3);
        document->image(1).setPixmap(shown, 3);
        // Half the image in each direction. The zoom tool divides by this 200 x 150 area, update
        // rectangles are tested against it, and conversion requests must repeat it, so changing it
        // changes expected numbers in several tests.
        document->viewSettings().setVisibleRect(XpRect(0, 0, 200, 150));
        document->imageInformation().setAspectMaskMode(BfImageInformation::kAspectFrame16_9);
        document->setLoaded(true);
        view = bfCreateView<BfViewImage>();
        window.attachTo(*view);
        view->setDocument(document);
    }
    // Runs before the fixture's members are destroyed, so the window and services still exist
    // while the view is being detached.
    void TearDown() override { view->detach(); }

    void setZoom(double zoom) { document->viewSettings().setZoom(zoom); }

    // The pixel requests posted, as (slot, x, y).
    std::vector<std::vector<int32_t>> probes()
    {
        std::vector<std::vector<int32_t>> out;
        // Flushing empties the recorder, so each call returns only what was posted since the
        // previous one. Notifications with other codes are dropped without a failure.
        for (const auto& n : recorder.flush()) {
            if (n->getCode() != bfNotificationPixelRequest)
                continue;
            EXPECT_EQ(n->getDocument(), document);
            // A request carrying some other kind of data adds no entry, so it shows up as a
            // missing row in the caller's comparison.
            const auto* point = dynamic_cast<const BfPointImage*>(n->getData().get());
            if (point)
                out.push_back({point->imageIndex(), point->x(), point->y()});
        }
        return out;
    }

    BfTestApplication application;
    // Needs the application it listens to, so it has to stay declared after it: members are built
    // in declaration order and destroyed in reverse.
    BfTestBusRecorder recorder{application};
    BfTestViewServices services;
    BfTestWindow window;
    XpSharedPtr<BfDocument> document;
    BfViewImage* view = nullptr;
};

TEST_F(BfViewImageTest, WindowAndImageCoordinatesFollowTheZoom)
{
    setZoom(0.5);
    // At 0.5 each edge is divided by the zoom, so 3 becomes 6 and 51 becomes 102; the way back
    // multiplies and gives the same rectangle. The cut below starts from (-20, 200, 600, 400) and
    // is limited to 400 x 300.
    EXPECT_EQ(view->windowToImage(XpRect(3, 3, 51, 41)), XpRect(6, 6, 102, 82));
    EXPECT_EQ(view->imageToWindow(XpRect(6, 6, 102, 82)), XpRect(3, 3, 51, 41));
    EXPECT_EQ(view->zoomedImageSize(), XpSize(200, 150));
    // Cut to the image.
    EXPECT_EQ(view->visibleImagePart(XpRect(-10, 100, 300, 200)), XpRect(0, 200, 400, 300));

    // 4 / 3 + 0.5 = 1.83, truncated; 3 x 133 = 399; 3 x 0.5 + 0.5 truncated.
    setZoom(3.0);
    // The right edge goes through the same rounding: 5 / 3 + 0.5 = 2.17 becomes 2. The one window
    // pixel therefore still covers one whole image pixel instead of an empty rectangle.
    EXPECT_EQ(view->windowToImage(XpRect(4, 4, 5, 5)), XpRect(1, 1, 2, 2));
    EXPECT_EQ(view->zoomedImageSize(), XpSize(1200, 900));

    // The image rectangle's corner is the origin.
    document->image(0).setLevelImageRect(3, XpRect(8, 4, 392, 296));
    setZoom(1.0);
    EXPECT_EQ(view->imageRect(), XpRect(8, 4, 392, 296));
    // The corner is added after dividing by the zoom and taken off again on the way back: 0 + 8 =
    // 8 and 10 + 8 = 18 across, 0 + 4 = 4 and 10 + 4 = 14 down.
    EXPECT_EQ(view->windowToImage(XpRect(0, 0, 10, 10)), XpRect(8, 4, 18, 14));
    EXPECT_EQ(view->imageToWindow(XpRect(8, 4, 18, 14)), XpRect(0, 0, 10, 10));

    // Unloaded: no image, origin 0; no document: nothing.
    document->setLoaded(false);
    EXPECT_EQ(view->imageRect(), XpRect());
    EXPECT_EQ(view->zoomedImageSize(), XpSize());
    // An unloaded document still supplies its zoom, so the conversion goes on working with origin
    // 0. Without a document there is no zoom to divide by, and the result below is empty.
    EXPECT_EQ(view->windowToImage(XpRect(0, 0, 10, 10)), XpRect(0, 0, 10, 10));
    view->setDocument(XpSharedPtr<BfDocument>());
    EXPECT_EQ(view->windowToImage(XpRect(0, 0, 10, 10)), XpRect());
    EXPECT_EQ(view->visibleRect(), XpRect());
    EXPECT_FALSE(view->isShown());
}

// A turned picture (a file saved turned) has the proportions of its turn
// from the start: before the first conversion makes its display, the view
// measures it as that display will be.
TEST_F(BfViewImageTest, ATurnedPictureIsMeasuredTurnedBeforeItsDisplayIsMade)
{
    const XpSharedPtr<BfDocument> turned(new BfDocument(BfDocument::kKindRaw));
    XpSharedPtr<BfPixmap> data(new BfPixmapQMT);
    ASSERT_EQ(data->allocate(400, 300), XP_OK);
    // Only the data pixmap is set, so there is no display to measure. The view has to take 400 x
    // 300 from the data and swap the sides itself because of the document's orientation 3.
    turned->image(0).setPixmap(data, 3);
    turned->imageInformation().setOrientation(3);
    turned->viewSettings().setZoom(0.5);
    turned->setLoaded(true);
    view->setDocument(turned);
    EXPECT_EQ(view->imageRect(), XpRect(0, 0, 300, 400));
    EXPECT_EQ(view->zoomedImageSize(), XpSize(150, 200));
    EXPECT_EQ(view->visibleImagePart(XpRect(0, 0, 1000, 1000)), XpRect(0, 0, 300, 400));

    // The display, once made, turned as the document.
    XpSharedPtr<BfPixmap> shown(new BfPixmapCache(BfViewImage::kDisplayPixmapType));
    shown->setSource(data);
    shown->setOrientation(3);
    turned->image(0).setPixmap(shown, 3);
    // The same numbers as before the display existed. Here the display pixmap carries the turn, so
    // applying the document's turn on top of it would give 400 x 300 again.
    EXPECT_EQ(view->imageRect(), XpRect(0, 0, 300, 400));
    EXPECT_EQ(view->zoomedImageSize(), XpSize(150, 200));
}

TEST_F(BfViewImageTest, ThePointerPublishesTheImagePixelAndItsLeaving)
{
    setZoom(0.5);
    view->probePixel(XpPoint(3, 3));
    setZoom(3.0);
    view->probePixel(XpPoint(4, 4));
    view->setImageIndex(1);
    // Leaving is published as the point (-1, -1), with the slot the pane has at that moment; hence
    // index 1 in the third entry although both earlier probes went out for slot 0.
    view->probeLeave();
    // The pixel under the window pixel's centre: 3.5 / 0.5 falls on the
    // line between 6 and 7 and takes 6, as the stretch does; 4.5 / 3.
    const std::vector<std::vector<int32_t>> expected = {{0, 6, 6}, {0, 1, 1}, {1, -1, -1}};
    EXPECT_EQ(probes(), expected);

    view->setDocument(XpSharedPtr<BfDocument>());
    view->probePixel(XpPoint(3, 3));
    view->probeLeave();
    EXPECT_TRUE(probes().empty());
}

TEST_F(BfViewImageTest, ThePointerAndTheGreyPointTakeThePixelUnderTheWindowPixelsCentre)
{
    // The 400 x 300 image; a window pixel shows the image pixel under its
    // centre, as the nearest-pixel stretch draws it, and the readout and a
    // grey-point click take that one, not the one at its top-left edge. A
    // centre on the line between two pixels takes the one before.
    const struct {
        double zoom;
        int32_t window;
        int32_t image;
    } cases[] = {
        {0.2, 0, 2},   {0.2, 1, 7},   {0.2, 79, 397},          // 80 x 60: five pixels a window pixel
        {0.25, 0, 1},  {0.25, 1, 5},                           // centres on lines: 2 and 6
        {0.3, 0, 1},   {0.3, 1, 4},   {0.3, 2, 8},             // 120 x 90: ten a three
        {1.0, 5, 5},   {2.5, 0, 0},   {2.5, 2, 0},             // at and above 100 %
        {2.5, 4, 1},   {2.5, 5, 2},   {3.0, 5, 1},
    };
    // Each expected value is (window + 0.5) / zoom, with an exact whole number taking the pixel
    // before it. At 0.3, window pixel 1 gives 1.5 / 0.3 = 5 and so pixel 4; window pixel 2 gives
    // 8.33 and so 8. One number serves both axes, so at 0.2 window row 79 expects image row 397,
    // beyond the 300 rows: this mapping is not cut to the image.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " at " << c.window);
        setZoom(c.zoom);
        // Throws away whatever the previous round left in the recorder, so that the comparison
        // below sees the one probe of this round.
        probes();
        view->probePixel(XpPoint(c.window, c.window));
        const std::vector<std::vector<int32_t>> expected = {{0, c.image, c.image}};
        EXPECT_EQ(probes(), expected);
        EXPECT_EQ(view->imagePixelAt(XpPoint(c.window, c.window)), XpPoint(c.image, c.image));
        view->pickGrayPointAt(XpPoint(c.window, c.window));
        ASSERT_FALSE(services.grayPoints.empty());
        // Rectangles exclude their right and bottom edges, so a single pixel is written as n to n
        // + 1.
        EXPECT_EQ(services.grayPoints.back().rect, XpRect(c.image, c.image, c.image + 1, c.image + 1));
    }
}

TEST_F(BfViewImageTest, TheZoomToolStepsOnAClickAndFillsTheVisibleAreaWithARectangle)
{
    setZoom(0.5);
    // A click steps around the clicked image point; Alt steps out.
    view->zoomByRect(XpRect(50, 40, 50, 40), true);
    // One window pixel at 0.5 is the image rectangle (100, 80, 102, 82), whose middle is (101,
    // 81). The empty rectangle before it has no extent, so its middle is the point (100, 80)
    // itself.
    view->zoomByRect(XpRect(50, 40, 51, 41), false);
    // 3 x 3 image pixels is still a click.
    setZoom(1.0);
    view->zoomByRect(XpRect(10, 10, 13, 13), true);
    ASSERT_EQ(services.zooms.size(), 3u);
    // The recorded kind tells the calls apart: 1 is a step in, 2 a step out, and 0, seen further
    // down, a zoom set to a computed value.
    EXPECT_EQ(services.zooms[0].kind, 1);
    EXPECT_EQ(services.zooms[0].x, 100);
    EXPECT_EQ(services.zooms[0].y, 80);
    EXPECT_EQ(services.zooms[1].kind, 2);
    EXPECT_EQ(services.zooms[1].x, 101);
    EXPECT_EQ(services.zooms[1].y, 81);
    EXPECT_EQ(services.zooms[2].kind, 1);
    EXPECT_EQ(services.zooms[2].x, 11.5);

    // 4 x 4 image pixels fill the 200 x 150 visible area along the tighter
    // side: min(200 / 4, 150 / 4) = 37.5 times the zoom.
    services.clear();
    setZoom(0.25);
    // Whether a rectangle is a click is decided in image pixels, not window pixels. This one is a
    // single window pixel, but at 0.25 it covers (4, 4, 8, 8), so it counts as a drag with its
    // middle at (6, 6).
    view->zoomByRect(XpRect(1, 1, 2, 2), true);
    ASSERT_EQ(services.zooms.size(), 1u);
    EXPECT_EQ(services.zooms[0].kind, 0);
    EXPECT_DOUBLE_EQ(services.zooms[0].zoom, 0.25 * 37.5);
    EXPECT_EQ(services.zooms[0].x, 6);
    EXPECT_EQ(services.zooms[0].y, 6);

    // 100 x 50 at zoom 0.5 (window 50 x 25): the width is tighter, x2; out
    // divides instead.
    services.clear();
    setZoom(0.5);
    view->zoomByRect(XpRect(10, 10, 60, 35), true);
    // The services only record, so the document still has zoom 0.5 for this second call, and
    // zooming out gives 0.5 / 2 = 0.25 rather than undoing the first call. Both rectangles cover
    // (20, 20, 120, 70), with the middle at (70, 45).
    view->zoomByRect(XpRect(10, 10, 60, 35), false);
    ASSERT_EQ(services.zooms.size(), 2u);
    EXPECT_DOUBLE_EQ(services.zooms[0].zoom, 1.0);
    EXPECT_DOUBLE_EQ(services.zooms[1].zoom, 0.25);
    EXPECT_EQ(services.zooms[0].x, 70);
    EXPECT_EQ(services.zooms[0].y, 45);

    // Cut to the image before measuring; nothing without a visible area.
    services.clear();
    // Becomes (300, 200, 500, 400) and is cut to (300, 200, 400, 300), with the middle at (350,
    // 250) and the factor min(200 / 100, 150 / 100) = 1.5. Measured before the cut, the middle
    // would be the image's corner and the factor 0.75.
    view->zoomByRect(XpRect(150, 100, 250, 200), true);
    ASSERT_EQ(services.zooms.size(), 1u);
    EXPECT_EQ(services.zooms[0].x, 350);
    EXPECT_EQ(services.zooms[0].y, 250);
    EXPECT_DOUBLE_EQ(services.zooms[0].zoom, 0.5 * 1.5);
    document->viewSettings().setVisibleRect(XpRect());
    view->zoomByRect(XpRect(10, 10, 60, 35), true);
    EXPECT_EQ(services.zooms.size(), 1u);
}

TEST_F(BfViewImageTest, APaneOfTheComparisonSlotWaitsForComparison)
{
    // Slot 1 is shown only in comparison mode, which is off at first. While hidden, the pane must
    // neither mark a notification as handled nor convert, repaint or report its visible area.
    view->setImageIndex(1);
    EXPECT_FALSE(view->isShown());
    for (int32_t code : {20001, 20002, 20010, 20011, 20012, 20013, 20014, 20018, 20021}) {
        auto n = internal(document, code);
        EXPECT_FALSE(view->notify(n)) << code;
        EXPECT_FALSE(n->isHandled()) << code;
    }
    EXPECT_FALSE(view->notify(updateOf(document, 3, XpRect(0, 0, 64, 64))));
    view->setVisibleRect(XpRect(10, 10, 20, 20));
    view->refresh();
    EXPECT_TRUE(window.codes().empty());
    EXPECT_EQ(window.updates(), 0);
    EXPECT_TRUE(services.requests.empty());
    EXPECT_TRUE(services.visibleRects.empty());

    // The comparison flag is taken, and the pane follows it.
    auto on = internal(document, bfNotificationCompareMode, XpSharedPtr<BfObject>(new BfData<bool>(true)));
    // The one notification a hidden pane has to accept: if it refused this too, it could never
    // appear. The flag is stored in the document's view settings, and isShown() follows from
    // there.
    EXPECT_TRUE(view->notify(on));
    EXPECT_TRUE(on->isHandled());
    EXPECT_TRUE(document->viewSettings().isCompareMode());
    EXPECT_TRUE(view->isCompareMode());
    EXPECT_TRUE(view->isShown());
    EXPECT_EQ(window.codes(), std::vector<int32_t>({bfNotificationCompareMode}));

    auto read = internal(document, bfNotificationDocumentRead);
    EXPECT_TRUE(view->notify(read));
    // Requests and priorities from this pane name slot 1; with slot 0 they would work on the
    // picture in the other pane.
    ASSERT_EQ(services.requests.size(), 1u);
    EXPECT_EQ(services.requests[0].imageIndex, 1);
    view->setVisibleRect(XpRect(10, 10, 20, 20));
    ASSERT_EQ(services.prioritized.size(), 1u);
    EXPECT_EQ(services.prioritized[0].imageIndex, 1);

    view->notify(internal(document, bfNotificationCompareMode, XpSharedPtr<BfObject>(new BfData<bool>(false))));
    EXPECT_FALSE(view->isShown());
}

TEST_F(BfViewImageTest, ConversionRequestsCarryTheDisplaySettings)
{
    // 20010 without data: everything; with flags: those.
    EXPECT_TRUE(view->notify(internal(document, bfNotificationDevelopmentChanged)));
    view->notify(internal(document, bfNotificationDevelopmentChanged,
                          XpSharedPtr<BfObject>(new BfData<bfDevelopmentEffectFlags>(bfEffectDisplay))));
    ASSERT_EQ(services.requests.size(), 2u);
    const BfConvertRequest& first = services.requests[0];
    // The flags say which kinds of change the conversion has to cover. Without data the view
    // cannot tell, so it asks for 7, everything; the display effect alone arrives as 2 and is
    // passed on unchanged.
    EXPECT_EQ(first.flags, 7);
    EXPECT_EQ(services.requests[1].flags, 2);
    EXPECT_EQ(first.pixmapType, 6);
    EXPECT_EQ(first.imageIndex, 0);
    EXPECT_EQ(first.colorSpace, 1);
    EXPECT_EQ(first.level, 3);
    EXPECT_FALSE(first.singleLevel);
    EXPECT_EQ(first.visibleRect, XpRect(0, 0, 200, 150));
    EXPECT_EQ(first.converterOptions, -1);
    EXPECT_FALSE(first.cancelRunning);
    EXPECT_TRUE(first.profilePath.IsEmpty());
    EXPECT_EQ(first.aspectMaskMode, BfImageInformation::kAspectFrame16_9);

    // The monitor's profile converts from Adobe RGB; without pre-development
    // only the small level and the full size are converted.
    services.clear();
    services.setUseMonitorProfile(true, u"/profiles/screen.icc");
    services.setUsePreDevelopment(false);
    EXPECT_TRUE(view->notify(internal(document, bfNotificationRedraw)));
    ASSERT_EQ(services.requests.size(), 1u);
    // The colour space and the profile path change together: space 1 goes with an empty path,
    // space 2 with the monitor's profile. Sending one without the other would convert from the
    // wrong space.
    EXPECT_EQ(services.requests[0].colorSpace, 2);
    EXPECT_EQ(services.requests[0].profilePath, XpString(u"/profiles/screen.icc"));
    EXPECT_TRUE(services.requests[0].singleLevel);
    // The window was not cleared in this test, so the single entry also shows that the two
    // development changes above started conversions without being forwarded.
    EXPECT_EQ(window.codes(), std::vector<int32_t>({bfNotificationRedraw}));
}

TEST_F(BfViewImageTest, OnlyItsOwnLoadedDocumentAndFullSizeUpdatesOverTheVisibleAreaReachTheWindow)
{
    // Full size over the visible area: forwarded; elsewhere, or another
    // level: taken but not forwarded.
    EXPECT_TRUE(view->notify(updateOf(document, 3, XpRect(100, 100, 300, 300))));
    // This rectangle begins at x = 200, exactly where the visible area ends. The right edge is
    // excluded, so the two only touch and nothing is forwarded, yet the view still answers true.
    EXPECT_TRUE(view->notify(updateOf(document, 3, XpRect(200, 0, 300, 100))));
    EXPECT_TRUE(view->notify(updateOf(document, 1, XpRect(0, 0, 64, 64))));
    // A progress report is not the view's.
    auto progress = XpSharedPtr<BfNotification>(new BfNotificationProgress(
        document, bfNotificationUpdateRect,
        XpSharedPtr<BfObject>(new BfUpdateRect(3, XpRect(), XpRect(0, 0, 64, 64)))));
    // Has the same code as the accepted updates and a rectangle inside the visible area; its
    // notification type alone makes the view refuse it.
    EXPECT_FALSE(view->notify(progress));
    ASSERT_EQ(window.notifications().size(), 1u);
    const auto* forwarded = dynamic_cast<const BfUpdateRect*>(window.notifications()[0]->getData().get());
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(forwarded->rectAtFullSize(), XpRect(100, 100, 300, 300));

    for (int32_t code : {20011, 20012, 20013, 20014})
        EXPECT_TRUE(view->notify(internal(document, code)));
    // This notification and the next are taken, but their codes are missing from the list below:
    // the window is not told about them by forwarding.
    EXPECT_TRUE(view->notify(internal(document, bfNotificationSelectionChanged)));
    EXPECT_TRUE(view->notify(internal(document, bfNotificationComparisonSynchronized)));
    EXPECT_EQ(window.codes(), std::vector<int32_t>({20009, 20011, 20012, 20013, 20014}));
    EXPECT_EQ(window.updates(), 2);

    // Another document, or this one unloaded: ignored.
    window.clear();
    const XpSharedPtr<BfDocument> other(new BfDocument(BfDocument::kKindRaw));
    other->setLoaded(true);
    EXPECT_FALSE(view->notify(internal(other, bfNotificationRedraw)));
    document->setLoaded(false);
    EXPECT_FALSE(view->notify(internal(document, bfNotificationRedraw)));
    // Unlike in the hidden comparison pane, the mode is refused here, because the document is not
    // loaded. Its stored flag must stay off.
    EXPECT_FALSE(view->notify(internal(document, bfNotificationCompareMode,
                                       XpSharedPtr<BfObject>(new BfData<bool>(true)))));
    EXPECT_FALSE(document->viewSettings().isCompareMode());
    EXPECT_TRUE(window.codes().empty());
    // Never cleared in this test, so it also shows that none of the notifications accepted earlier
    // asked for a conversion.
    EXPECT_TRUE(services.requests.empty());

    // The pointer tool is every pane's, whatever the document.
    EXPECT_TRUE(view->notify(internal(XpSharedPtr<BfDocument>(), bfNotificationPointerToolChanged)));
    EXPECT_EQ(window.codes(), std::vector<int32_t>({bfNotificationPointerToolChanged}));
}

TEST_F(BfViewImageTest, ANewMonitorProfileRefreshesTheDisplayThroughTheFirstPaneOnly)
{
    // Carries no document, so it concerns every pane. Only the pane of slot 0 acts on it;
    // otherwise two panes on one document would refresh the same display twice.
    auto changed = internal(XpSharedPtr<BfDocument>(), bfNotificationMonitorProfileChanged);
    EXPECT_TRUE(view->notify(changed));
    EXPECT_TRUE(changed->isHandled());
    view->setImageIndex(1);
    EXPECT_FALSE(view->notify(internal(XpSharedPtr<BfDocument>(), bfNotificationMonitorProfileChanged)));
    view->setImageIndex(0);
    document->setLoaded(false);
    EXPECT_FALSE(view->notify(internal(XpSharedPtr<BfDocument>(), bfNotificationMonitorProfileChanged)));
    EXPECT_EQ(services.refreshed, std::vector<BfDocument*>({document.get()}));
}

TEST_F(BfViewImageTest, TheVisibleAreaGoesToTheDocumentOnlyWhenItChanges)
{
    // Equal to the rectangle stored in SetUp, so there is nothing to report. A real change goes
    // out twice, once as the document's new visible area and once to put the conversion of that
    // part first.
    view->setVisibleRect(XpRect(0, 0, 200, 150));
    EXPECT_TRUE(services.visibleRects.empty());
    view->setVisibleRect(XpRect(20, 0, 220, 150));
    ASSERT_EQ(services.visibleRects.size(), 1u);
    EXPECT_EQ(services.visibleRects[0].rect, XpRect(20, 0, 220, 150));
    ASSERT_EQ(services.prioritized.size(), 1u);
    EXPECT_EQ(services.prioritized[0].rect, XpRect(20, 0, 220, 150));
    EXPECT_EQ(services.prioritized[0].imageIndex, 0);

    view->refresh();
    ASSERT_EQ(services.requests.size(), 1u);
    EXPECT_EQ(services.requests[0].flags, 7);
}

TEST_F(BfViewImageTest, SelectionsAreCutToTheImage)
{
    setZoom(0.5);
    view->select(XpRect(150, 100, 250, 200));
    // Maps to an area starting at (500, 400), wholly outside the image. Nothing is left after the
    // cut, so the services are not called and only the first selection is counted.
    view->select(XpRect(250, 200, 300, 300));
    ASSERT_EQ(services.selections.size(), 1u);
    EXPECT_EQ(services.selections[0].rect, XpRect(300, 200, 400, 300));
    EXPECT_EQ(services.selections[0].imageIndex, 0);
    view->clearSelection();
    EXPECT_EQ(services.cleared, std::vector<BfDocument*>({document.get()}));

    // The document's selection is drawn by the pane of its slot only.
    document->selection().set(0, XpRect(20, 10, 60, 50));
    EXPECT_EQ(view->selectionWindowRect(), XpRect(10, 5, 30, 25));
    view->setImageIndex(1);
    EXPECT_EQ(view->selectionWindowRect(), XpRect());
}

TEST_F(BfViewImageTest, AGreyPointClickPicksThePixelUnderThePointer)
{
    setZoom(2.0);
    // The click takes the pixel under the centre, 21.5 / 2 = 10.75 and 41.5 / 2 = 20.75, giving
    // (10, 20). The dragged rectangle converts its edges instead, so 20 to 60 becomes 10 to 30.
    view->pickGrayPointAt(XpPoint(21, 41));
    view->pickGrayPoint(XpRect(20, 40, 60, 80));
    ASSERT_EQ(services.grayPoints.size(), 2u);
    // Window pixel 21 at twice the size shows image pixel 10.
    EXPECT_EQ(services.grayPoints[0].rect, XpRect(10, 20, 11, 21));
    EXPECT_EQ(services.grayPoints[1].rect, XpRect(10, 20, 30, 40));
    EXPECT_EQ(document->viewSettings().viewMode(), 1);

    // Refused: the view mode stays; unloaded: not asked.
    document->viewSettings().setViewMode(0);
    services.setGrayPointAnswer(XP_E_FAIL);
    view->pickGrayPointAt(XpPoint(21, 41));
    // The mode was put back to 0 first, because the successful picks had already left it at 1 and
    // a wrongly repeated switch would not be noticed.
    EXPECT_EQ(document->viewSettings().viewMode(), 0);
    document->setLoaded(false);
    view->pickGrayPointAt(XpPoint(21, 41));
    // Three, not four: the refused pick did reach the services, while the one on the unloaded
    // document was stopped in the view.
    EXPECT_EQ(services.grayPoints.size(), 3u);
}

TEST_F(BfViewImageTest, ThePixmapToPaintComesFromTheSlotOrALowerLevel)
{
    EXPECT_EQ(view->displayPixmap().get(), document->image(0).pixmap(6, 3).get());
    document->image(0).removePixmap(6, 3);
    XpSharedPtr<BfPixmap> preview(new BfPixmapCache(BfViewImage::kDisplayPixmapType));
    document->image(0).setPixmap(preview, 1);
    // The data pixmap is still in the slot at level 3, but it is of another type. The view looks
    // for the display type only and goes down to level 1 for it.
    EXPECT_EQ(view->displayPixmap().get(), preview.get());
    view->setDocument(XpSharedPtr<BfDocument>());
    EXPECT_FALSE(view->displayPixmap());
}

// The whole way through the application: the pane's gestures reach the
// document controller, whose answers reach the main window.
class BfViewImageApplicationTest : public ::testing::Test {
protected:
    // The main window: answers every prompt with OK, keeps the rest.
    static bool handle(XpSharedPtr<BfNotification> notification, void* context)
    {
        // The handler is registered as a plain function, so it is static and gets the fixture back
        // through the context pointer set in SetUp.
        auto* self = static_cast<BfViewImageApplicationTest*>(context);
        if (notification->isSynchronous())
            notification->setResult(bfPromptOk);
        // The list is shared with the test body, which sleeps in next() on the same lock. Adding
        // the entry under the lock before notifying ensures that the waiting side finds it when it
        // wakes.
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_seen.push_back(notification);
        self->m_changed.notify_all();
        return true;
    }

    // The first notification of the code that arrives from now on.
    XpSharedPtr<BfNotification> next(int32_t code)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        XpSharedPtr<BfNotification> found;
        m_changed.wait_for(lock, xpfixtures::kWaitBudget, [&] {
            // The loop does not stop at a match, so when several are stored the latest is
            // returned, including ones that came in before the call. Progress notifications with
            // the same code are skipped. When the wait budget runs out the result is empty.
            for (const auto& n : m_seen)
                if (n->getCode() == code && n->getType() == bfNotificationTypeInternal)
                    found = n;
            return bool(found);
        });
        // Drops everything collected, not just the match. A test waiting for two codes must
        // therefore trigger the second after the first wait, or its notification may be lost here.
        m_seen.clear();
        return found;
    }
    void forget()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_seen.clear();
    }

    void SetUp() override
    {
        // Has to come before the application is created, so that the registry it uses lies in the
        // test's own folder. TearDown resets it only after the application is destroyed.
        XpRegistry::SetStoreFolder(registryFolder.path());
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(BF_TEST_RESOURCE_DIR);
        start.notificationHandler = &BfViewImageApplicationTest::handle;
        start.context = this;
        application = bfCreateApplication(start);

        xpfixtures::JpegRecipe recipe;
        recipe.width = 64;
        recipe.height = 48;
        recipe.pixel = xpfixtures::Flat(200, 120, 40);
        const std::vector<uint8_t> bytes = xpfixtures::MakeJpeg(recipe);
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before the controller opens it.
        std::ofstream(folder.file("pane.jpg").ToUtf8(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        XpResult result = XP_E_FAIL;
        document = application->getDocumentController()->openDocument(folder.file("pane.jpg"), &result, nullptr);
        ASSERT_EQ(result, XP_OK);
        ASSERT_TRUE(document);
        view = bfCreateView<BfViewImage>();
        view->setDocument(document);
    }
    void TearDown() override
    {
        // A failed assertion in SetUp leaves the view null, and TearDown runs all the same. The
        // view and then the document reference are let go before the application they belong to.
        if (view)
            view->detach();
        document = XpSharedPtr<BfDocument>();
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    BfTestFolder registryFolder;
    BfTestFolder folder;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<XpSharedPtr<BfNotification>> m_seen;
    BfApplication* application = nullptr;
    XpSharedPtr<BfDocument> document;
    BfViewImage* view = nullptr;
};

TEST_F(BfViewImageApplicationTest, GesturesOfThePaneChangeTheDocument)
{
    ASSERT_EQ(view->imageRect(), XpRect(0, 0, 64, 48));
    view->setVisibleRect(view->imageRect());
    EXPECT_EQ(document->viewSettings().visibleRect(), XpRect(0, 0, 64, 48));
    view->refresh();
    const XpSharedPtr<BfTransaction> conversion = document->image(0).conversionTransaction();
    ASSERT_TRUE(conversion);
    // The probe below expects a valid pixel, so the conversion started by refresh() must be over
    // first.
    ASSERT_TRUE(bfEventually([&] { return conversion->isFinished(); }));

    // The pointer over the pane: the controller answers with the pixel.
    forget();
    // Zoom 0.2, drawn 13 x 10: the centre of window pixel 2 lies over
    // image pixel 2.5 * 64 / 13 across and on the line 2.5 * 48 / 10 = 12
    // down (taking the pixel before).
    view->probePixel(XpPoint(2, 2));
    XpSharedPtr<BfNotification> readout = next(bfNotificationPixelInformation);
    ASSERT_TRUE(readout);
    auto info = xpDynamicPointerCast<BfPixelInformation>(readout->getData());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isValid());
    // The drawn size counts here, not the zoom itself: 2.5 * 64 / 13 = 12.3 gives 12, and 12
    // exactly gives 11. Dividing by 0.2 would yield 12.5 and so 12 on both axes.
    EXPECT_EQ(info->imagePoint(), XpPoint(12, 11));
    // The picture is flat with red 200 and blue 40. Only their order is checked, since JPEG coding
    // and colour conversion may shift the exact values.
    EXPECT_GT(info->red(), info->blue());
    view->probeLeave();
    // The pixel may still be read again for a conversion that finished
    // while the pointer was there; the last readout is the empty one.
    for (int i = 0; i < 4; ++i) {
        readout = next(bfNotificationPixelInformation);
        ASSERT_TRUE(readout);
        info = xpDynamicPointerCast<BfPixelInformation>(readout->getData());
        ASSERT_TRUE(info);
        if (!info->isValid())
            break;
    }
    // Also catches the case where all four readouts were still valid and the loop ended without a
    // break.
    EXPECT_FALSE(info->isValid());

    // A zoom-tool click steps from 0.2 to 0.25.
    view->zoomByRect(XpRect(6, 4, 6, 4), true);
    EXPECT_EQ(document->viewSettings().zoom(), 0.25);
    EXPECT_TRUE(next(bfNotificationZoomChanged));

    // The grey point and the selection.
    view->pickGrayPointAt(XpPoint(2, 2));
    EXPECT_EQ(document->viewSettings().viewMode(), 1);
    const XpSharedPtr<BfNotification> grey = next(bfNotificationGrayPointPicked);
    ASSERT_TRUE(grey);
    const auto* picked = dynamic_cast<const BfData<XpRect>*>(grey->getData().get());
    ASSERT_TRUE(picked);
    // The zoom is 0.25 since the click above, so the centre 2.5 / 0.25 = 10 falls on a line and
    // takes pixel 9. The selection that follows scales by the same zoom: 8 x 4 window pixels
    // become 32 x 16.
    EXPECT_EQ(picked->value(), XpRect(9, 9, 10, 10));
    view->select(XpRect(0, 0, 8, 4));
    EXPECT_TRUE(document->selection().isActiveOn(0));
    EXPECT_EQ(document->selection().rect(), XpRect(0, 0, 32, 16));
    view->clearSelection();
    EXPECT_FALSE(document->selection().isActive());
}

} // namespace

} // namespace bf_view_image_test
