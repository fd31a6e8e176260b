#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestBusRecorder.h"
#include "BfTestWait.h"
#include "convert/BfConvertFixture.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfPixmapQMT.h"
#include "framework/BfPointImage.h"
#include "framework/convert/BfPixelInformation.h"

namespace bf_document_controller_zoom_test {

namespace {

using bf_convert_test::Samples;

std::vector<XpSharedPtr<BfNotification>> withCode(const std::vector<XpSharedPtr<BfNotification>>& seen,
                                                  int32_t code)
{
    std::vector<XpSharedPtr<BfNotification>> out;
    for (const auto& n : seen)
        if (n->getCode() == code)
            out.push_back(n);
    return out;
}

XpSharedPtr<BfPixmap> rawData(int32_t width, int32_t height)
{
    XpSharedPtr<BfPixmap> data(new BfPixmapQMT);
    EXPECT_EQ(data->allocate(width, height), XP_OK);
    return data;
}

// A display pixmap computed from source; with storage when allocated.
XpSharedPtr<BfPixmap> display(const XpSharedPtr<BfPixmap>& source, int32_t width, int32_t height, bool allocated)
{
    XpSharedPtr<BfPixmap> shown(new BfPixmapCache(BfPixmap::kTypeDisplay));
    if (allocated) {
        EXPECT_EQ(shown->allocate(width, height), XP_OK);
    }
    shown->setSource(source);
    return shown;
}

// An engine result computed from source, one tile over it all.
XpSharedPtr<BfPixmap> engine(const XpSharedPtr<BfPixmap>& source, int32_t width, int32_t height,
                             Samples (*samples)(int32_t, int32_t))
{
    XpSharedPtr<BfPixmap> result = bf_convert_test::engineImage(width, height, samples);
    result->setSource(source);
    result->tiles().push_back(bf_convert_test::wholeTile(result));
    return result;
}

Samples dark(int32_t, int32_t) { return {1000, 2000, 3000}; }
Samples light(int32_t, int32_t) { return {12000, 11000, 10000}; }

class BfDocumentControllerZoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
        // A 4000 x 3000 image shown at full size (the display needs no pixels
        // for the zoom).
        const XpSharedPtr<BfPixmap> data = rawData(4000, 3000);
        document->image(0).setPixmap(data, 3);
        document->image(0).setPixmap(display(data, 4000, 3000, false), 3);
        document->setLoaded(true);
    }

    void setZoom(double zoom, const XpRect& visible = XpRect(800, 650, 1200, 950))
    {
        document->viewSettings().setZoom(zoom);
        document->viewSettings().setVisibleRect(visible);
    }
    double zoom() const { return document->viewSettings().zoom(); }
    int32_t mode() const { return document->viewSettings().zoomMode(); }
    size_t posted(int32_t code) { return withCode(recorder.flush(), code).size(); }

    BfTestApplication application;
    BfTestBusRecorder recorder{application};
    BfDocumentController controller;
    XpSharedPtr<BfDocument> document;
};

TEST_F(BfDocumentControllerZoomTest, StepsGoToTheNextFactorAndStopAtTheLimits)
{
    struct Case {
        double from;
        bool in;
        double to;
        bool changes;
    };
    const Case cases[] = {
        {0.2, true, 0.25, true},      {1.0, true, 2.0, true},        {4.0, true, 4.0, false},
        {0.125, true, 1.0 / 7, true}, {0.5, true, 1.0, true},        {3.0, true, 4.0, true},
        {1.0, false, 0.5, true},      {0.125, false, 0.125, false},  {4.0, false, 3.0, true},
        {0.25, false, 0.2, true},     {1.5, false, 1.0, true},       {0.3, false, 0.25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.in ? "in from " : "out from ") << c.from);
        setZoom(c.from);
        document->viewSettings().setZoomMode(BfViewSettings::kZoomActualPixels);
        recorder.flush();
        EXPECT_EQ(c.in ? controller.zoomInAt(document, 1000, 800) : controller.zoomOutAt(document, 1000, 800), XP_OK);
        EXPECT_NEAR(zoom(), c.to, 1e-12);
        EXPECT_EQ(posted(bfNotificationZoomChanged), c.changes ? 1u : 0u);
        // Only a change of the factor leaves the 1:1 mode.
        EXPECT_EQ(mode(), c.changes ? BfViewSettings::kZoomFree : BfViewSettings::kZoomActualPixels);
    }

    // The commands step around the centre of the visible rectangle.
    setZoom(0.5, XpRect(0, 0, 800, 600));
    EXPECT_EQ(controller.zoomIn(document), XP_OK);
    EXPECT_EQ(document->viewSettings().visibleRect(), XpRect(200, 150, 600, 450));
    EXPECT_EQ(controller.zoomOut(document), XP_OK);
    EXPECT_EQ(zoom(), 0.5);
    EXPECT_EQ(document->viewSettings().visibleRect(), XpRect(0, 0, 800, 600));
}

TEST_F(BfDocumentControllerZoomTest, ZoomingKeepsTheCentreAndCutsTheVisibleAreaToTheImage)
{
    setZoom(0.25);
    recorder.flush();
    EXPECT_EQ(controller.zoomAt(document, 0.5, 1000, 800), XP_OK);
    EXPECT_EQ(zoom(), 0.5);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFree);
    EXPECT_EQ(document->viewSettings().visibleRect(), XpRect(900, 725, 1100, 875));
    EXPECT_EQ(posted(bfNotificationZoomChanged), 1u);

    // Zooming out near a corner: the area grows past the image and is cut.
    EXPECT_EQ(controller.zoomAt(document, 0.125, 100, 50), XP_OK);
    EXPECT_EQ(document->viewSettings().visibleRect(), XpRect(0, 0, 500, 350));

    // Factors beyond the range are held to it; the same factor again does
    // nothing.
    EXPECT_EQ(controller.zoomAt(document, 9.0, 1000, 800), XP_OK);
    EXPECT_EQ(zoom(), 4.0);
    EXPECT_EQ(controller.zoomAt(document, 4.5, 10, 10), XP_OK);
    EXPECT_EQ(posted(bfNotificationZoomChanged), 2u);

    // A centre that is not a number, an unloaded document: refused, nothing
    // changed or posted.
    const XpRect before = document->viewSettings().visibleRect();
    EXPECT_EQ(controller.zoomAt(document, 1.0, NAN, 10), XP_E_INVALID_ARG);
    EXPECT_EQ(controller.zoomAt(document, NAN, 10, 10), XP_E_INVALID_ARG);
    document->setLoaded(false);
    EXPECT_EQ(controller.zoomAt(document, 1.0, 10, 10), XP_E_FAIL);
    EXPECT_EQ(controller.zoomInAt(document, 10, 10), XP_E_FAIL);
    EXPECT_EQ(controller.toggleActualSize(document), XP_E_FAIL);
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_E_FAIL);
    EXPECT_EQ(controller.zoomAt(XpSharedPtr<BfDocument>(), 1.0, 10, 10), XP_E_FAIL);
    EXPECT_EQ(zoom(), 4.0);
    EXPECT_EQ(document->viewSettings().visibleRect(), before);
    EXPECT_EQ(posted(bfNotificationZoomChanged), 0u);
}

TEST_F(BfDocumentControllerZoomTest, ActualSizeAndFitReturnToTheFactorBefore)
{
    setZoom(0.2);
    EXPECT_EQ(controller.toggleActualSize(document), XP_OK);
    EXPECT_EQ(zoom(), 1.0);
    EXPECT_EQ(mode(), BfViewSettings::kZoomActualPixels);
    EXPECT_EQ(controller.toggleActualSize(document), XP_OK);
    EXPECT_NEAR(zoom(), 0.2, 1e-12);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFree);

    // Fit on asks the window for the factor; its answer is the fitted zoom.
    recorder.flush();
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_OK);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFit);
    EXPECT_EQ(posted(bfNotificationFitRequest), 1u);
    EXPECT_EQ(controller.refitToWindow(document, 0.3), XP_OK);
    EXPECT_NEAR(zoom(), 0.3, 1e-12);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFit);
    // A second answer (the window refitted on its own first) keeps the
    // factor before the fit; an answer after the fit was left is refused.
    EXPECT_EQ(controller.refitToWindow(document, 0.3), XP_OK);
    EXPECT_EQ(controller.zoomToFit(document, 0.3), XP_OK);
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_OK);
    EXPECT_NEAR(zoom(), 0.2, 1e-12);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFree);
    EXPECT_EQ(controller.refitToWindow(document, 0.3), XP_E_FAIL);
    EXPECT_NEAR(zoom(), 0.2, 1e-12);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFree);

    // 1:1 inside a fit, then both left: each mode gives back its own factor.
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_OK);
    EXPECT_EQ(controller.zoomToFit(document, 0.3), XP_OK);
    EXPECT_EQ(controller.toggleActualSize(document), XP_OK);
    EXPECT_EQ(controller.toggleActualSize(document), XP_OK);
    EXPECT_NEAR(zoom(), 0.3, 1e-12);

    // A fit the window never answered leaves the zoom alone when left.
    setZoom(0.5);
    document->viewSettings().setZoomMode(BfViewSettings::kZoomFree);
    while (document->viewSettings().popZoom() > 0) {
    }
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_OK);
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_OK);
    EXPECT_EQ(zoom(), 0.5);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFree);
}

// A fit may go below the zoom list's smallest step (a tall picture, a long
// panorama), refitted too; the steps stay held to their range: zooming out
// from there does nothing, zooming in goes to the smallest step, a typed
// factor below it is held to it. Leaving the fit gives the factor before.
TEST_F(BfDocumentControllerZoomTest, AFitMayGoBelowTheSmallestStep)
{
    setZoom(0.5);
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_OK);
    EXPECT_EQ(controller.zoomToFit(document, 0.05), XP_OK);
    EXPECT_NEAR(zoom(), 0.05, 1e-12);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFit);
    EXPECT_EQ(controller.refitToWindow(document, 0.04), XP_OK);
    EXPECT_NEAR(zoom(), 0.04, 1e-12);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFit);
    EXPECT_FALSE(document->viewSettings().canZoomOut());
    // Not below the fit's own floor.
    EXPECT_EQ(controller.refitToWindow(document, 0.0), XP_OK);
    EXPECT_NEAR(zoom(), BfViewSettings::kMinFitZoom, 1e-12);
    EXPECT_EQ(controller.refitToWindow(document, 0.04), XP_OK);

    recorder.flush();
    EXPECT_EQ(controller.zoomOut(document), XP_OK);
    EXPECT_EQ(controller.zoomOutAt(document, 1000, 800), XP_OK);
    EXPECT_NEAR(zoom(), 0.04, 1e-12);
    EXPECT_EQ(posted(bfNotificationZoomChanged), 0u);
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_OK);
    EXPECT_NEAR(zoom(), 0.5, 1e-12);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFree);

    EXPECT_EQ(controller.zoomAtCentre(document, 0.04), XP_OK);
    EXPECT_EQ(zoom(), BfViewSettings::kMinZoom);
    EXPECT_EQ(controller.toggleFitToWindow(document), XP_OK);
    EXPECT_EQ(controller.zoomToFit(document, 0.05), XP_OK);
    EXPECT_EQ(controller.zoomIn(document), XP_OK);
    EXPECT_EQ(zoom(), BfViewSettings::kMinZoom);
}

TEST_F(BfDocumentControllerZoomTest, ActualSizeEnteredAt1To1IsLeftAndEnteredAgainCleanly)
{
    setZoom(1.0);
    EXPECT_EQ(controller.toggleActualSize(document), XP_OK);
    EXPECT_EQ(mode(), BfViewSettings::kZoomActualPixels);
    // Leaving restores 1:1 itself: the mode must still end, or the next
    // toggle would find nothing to return to and fall to the smallest zoom.
    EXPECT_EQ(controller.toggleActualSize(document), XP_OK);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFree);
    EXPECT_EQ(controller.toggleActualSize(document), XP_OK);
    EXPECT_EQ(zoom(), 1.0);
    EXPECT_EQ(mode(), BfViewSettings::kZoomActualPixels);
    EXPECT_EQ(controller.toggleActualSize(document), XP_OK);
    EXPECT_EQ(zoom(), 1.0);
    EXPECT_EQ(mode(), BfViewSettings::kZoomFree);
}

TEST_F(BfDocumentControllerZoomTest, TheVisibleAreaIsAnnouncedOnlyWhenItChanges)
{
    setZoom(0.5, XpRect(0, 0, 100, 100));
    recorder.flush();
    EXPECT_EQ(controller.setVisibleRect(document, XpRect(0, 0, 100, 100)), XP_OK);
    EXPECT_EQ(posted(bfNotificationVisibleAreaChanged), 0u);
    EXPECT_EQ(controller.setVisibleRect(document, XpRect(10, 0, 110, 100)), XP_OK);
    EXPECT_EQ(document->viewSettings().visibleRect(), XpRect(10, 0, 110, 100));
    EXPECT_EQ(posted(bfNotificationVisibleAreaChanged), 1u);
}

TEST_F(BfDocumentControllerZoomTest, ThePixmapToPaintFallsBackToTheHighestLowerLevel)
{
    BfImage& slot = document->image(0);
    slot.removePixmap(BfPixmap::kTypeDisplay, 3);
    for (int32_t level : {0, 1}) {
        const XpSharedPtr<BfPixmap> data = rawData(40 * (level + 1), 30 * (level + 1));
        slot.setPixmap(data, level);
        slot.setPixmap(display(data, 40, 30, false), level);
    }
    const XpSharedPtr<BfPixmap> found = controller.displayPixmap(document, BfPixmap::kTypeDisplay, 0, 3, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found.get(), slot.pixmap(BfPixmap::kTypeDisplay, 1).get());
    EXPECT_FALSE(controller.displayPixmap(document, BfPixmap::kTypeDisplay, 0, 3, false));
    EXPECT_EQ(controller.displayPixmap(document, BfPixmap::kTypeDisplay, 0, 1, false).get(), found.get());
    EXPECT_FALSE(controller.displayPixmap(document, BfPixmap::kTypeDisplay, 1, 3, true));
    document->setLoaded(false);
    EXPECT_FALSE(controller.displayPixmap(document, BfPixmap::kTypeDisplay, 0, 3, true));
}

class BfDocumentControllerReadoutTest : public BfDocumentControllerZoomTest {
protected:
    // Levels 3 (40 x 30) and 1 (8 x 6) of raw data -> engine -> display;
    // the level-3 result is dark, the level-1 result light, neither done.
    void SetUp() override
    {
        document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
        BfImage& slot = document->image(0);
        const struct {
            int32_t level, width, height;
            Samples (*samples)(int32_t, int32_t);
        } levels[] = {{3, 40, 30, dark}, {1, 8, 6, light}};
        for (const auto& l : levels) {
            const XpSharedPtr<BfPixmap> data = rawData(l.width, l.height);
            const XpSharedPtr<BfPixmap> result = engine(data, l.width, l.height, l.samples);
            slot.setPixmap(data, l.level);
            slot.setPixmap(result, l.level);
            slot.setPixmap(display(result, l.width, l.height, true), l.level);
        }
        document->setLoaded(true);
    }

    XpSharedPtr<BfPixmap> result(int32_t level) { return document->image(0).pixmap(BfPixmap::kTypeEngine, level); }

    // The readout posted for a probe at the point.
    XpSharedPtr<BfPixelInformation> probe(const XpPoint& point)
    {
        recorder.flush();
        controller.probePixel(document, 0, point);
        const auto seen = withCode(recorder.flush(), bfNotificationPixelInformation);
        EXPECT_EQ(seen.size(), 1u);
        if (seen.empty())
            return XpSharedPtr<BfPixelInformation>();
        EXPECT_EQ(seen[0]->getDocument(), document);
        return xpDynamicPointerCast<BfPixelInformation>(seen[0]->getData());
    }

    void expectReadout(const XpSharedPtr<BfPixelInformation>& info, const XpPoint& point, Samples s)
    {
        ASSERT_TRUE(info);
        ASSERT_TRUE(info->isValid());
        const int32_t at[2] = {point.x, point.y};
        const BfPixelInformation expected(at, at, s.r, s.g, s.b, document, 0);
        EXPECT_EQ(info->viewPoint(), point);
        EXPECT_EQ(info->imagePoint(), point);
        EXPECT_EQ(info->red(), expected.red());
        EXPECT_EQ(info->green(), expected.green());
        EXPECT_EQ(info->blue(), expected.blue());
        EXPECT_EQ(info->luminance(), expected.luminance());
    }
};

TEST_F(BfDocumentControllerReadoutTest, TheHighestComputedLevelAnswers)
{
    // Nothing computed yet: the empty readout.
    XpSharedPtr<BfPixelInformation> info = probe(XpPoint(20, 15));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isValid());

    // Only the preview is computed: it answers.
    result(1)->tiles().setAllDone();
    expectReadout(probe(XpPoint(20, 15)), XpPoint(20, 15), light(0, 0));

    // Once the full size is computed there, it answers instead.
    result(3)->tiles().setAllDone();
    expectReadout(probe(XpPoint(20, 15)), XpPoint(20, 15), dark(0, 0));

    // Outside the image (right and bottom exclusive), and the pointer gone:
    // the empty readout.
    for (const XpPoint& outside : {XpPoint(40, 15), XpPoint(5, 30), XpPoint(-1, -1)}) {
        info = probe(outside);
        ASSERT_TRUE(info);
        EXPECT_FALSE(info->isValid());
    }

    // A document that is not loaded answers nothing at all.
    document->setLoaded(false);
    recorder.flush();
    controller.probePixel(document, 0, XpPoint(20, 15));
    EXPECT_TRUE(withCode(recorder.flush(), bfNotificationPixelInformation).empty());
}

TEST_F(BfDocumentControllerReadoutTest, ATurnedDisplayReadsTheUnturnedResult)
{
    // The full-size display turned a quarter anticlockwise: 30 x 40 on
    // screen; the result keeps the data's 40 x 30.
    BfImage& slot = document->image(0);
    const XpSharedPtr<BfPixmap> shown = slot.pixmap(BfPixmap::kTypeDisplay, 3);
    shown->rotateTo(1);
    ASSERT_EQ(shown->width(), 30);
    const XpSharedPtr<BfPixmap> varied = engine(slot.pixmap(BfPixmap::kTypeRawData, 3), 40, 30,
                                                bf_convert_test::scrambled);
    varied->tiles().setAllDone();
    slot.setPixmap(varied, 3);
    shown->setSource(varied);
    EXPECT_EQ(slot.pixmapRect(BfPixmap::kTypeDisplay, 3), XpRect(0, 0, 30, 40));

    // Screen (5, 2) shows data pixel (39 - 2, 5).
    expectReadout(probe(XpPoint(5, 2)), XpPoint(5, 2), bf_convert_test::scrambled(37, 5));
    expectReadout(probe(XpPoint(29, 39)), XpPoint(29, 39), bf_convert_test::scrambled(0, 29));
}

TEST_F(BfDocumentControllerReadoutTest, AComputedTileWithoutEngineValuesAnswersNoValue)
{
    // The preview answers first; then the full-size display is shown straight
    // from data that holds no engine values, computed at the point: the old
    // values must not stand.
    result(1)->tiles().setAllDone();
    expectReadout(probe(XpPoint(20, 15)), XpPoint(20, 15), light(0, 0));
    BfImage& slot = document->image(0);
    const XpSharedPtr<BfPixmap> data = slot.pixmap(BfPixmap::kTypeRawData, 3);
    data->tiles().push_back(bf_convert_test::wholeTile(data));
    data->tiles().setAllDone();
    slot.pixmap(BfPixmap::kTypeDisplay, 3)->setSource(data);
    const XpSharedPtr<BfPixelInformation> info = probe(XpPoint(20, 15));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isValid());
}

TEST_F(BfDocumentControllerReadoutTest, TheBusRequestIsAnsweredWithTheReadout)
{
    result(3)->tiles().setAllDone();
    application.bus().addObserver(&controller);
    recorder.flush();
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationPixelRequest,
                                   XpSharedPtr<BfObject>(new BfPointImage(0, 3, 4)), false, true)));
    // The readout is posted while the request is delivered: wait for it.
    std::vector<XpSharedPtr<BfNotification>> seen;
    EXPECT_TRUE(bfEventually([&] {
        for (const auto& n : withCode(recorder.flush(), bfNotificationPixelInformation))
            seen.push_back(n);
        return !seen.empty();
    }));
    application.bus().removeObserver(&controller);
    ASSERT_EQ(seen.size(), 1u);
    expectReadout(xpDynamicPointerCast<BfPixelInformation>(seen[0]->getData()), XpPoint(3, 4), dark(0, 0));
}

TEST_F(BfDocumentControllerZoomTest, TheGreyPointAreaIsTurnedBackAndPostedWhenItMeetsTheImage)
{
    // 400 x 300 data shown turned a quarter anticlockwise (300 x 400).
    document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
    const XpSharedPtr<BfPixmap> data = rawData(400, 300);
    const XpSharedPtr<BfPixmap> shown = display(data, 400, 300, true);
    shown->rotateTo(1);
    document->image(0).setPixmap(data, 3);
    document->image(0).setPixmap(shown, 3);
    document->imageInformation().setOrientation(1);
    document->setLoaded(true);
    recorder.flush();

    EXPECT_EQ(controller.pickGrayPoint(document, XpRect(10, 20, 30, 40)), XP_OK);
    // Partly outside: posted unclipped.
    EXPECT_EQ(controller.pickGrayPoint(document, XpRect(290, 390, 310, 410)), XP_OK);
    auto seen = withCode(recorder.flush(), bfNotificationGrayPointPicked);
    ASSERT_EQ(seen.size(), 2u);
    const auto* first = dynamic_cast<const BfData<XpRect>*>(seen[0]->getData().get());
    const auto* second = dynamic_cast<const BfData<XpRect>*>(seen[1]->getData().get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->value(), XpRect(360, 10, 380, 30));
    EXPECT_EQ(second->value(), XpRect(-10, 290, 10, 310));

    // Wholly outside, no source data, not loaded: 0x8000, nothing posted.
    EXPECT_EQ(controller.pickGrayPoint(document, XpRect(300, 0, 320, 20)), XP_E_FAIL);
    document->image(0).removePixmap(BfPixmap::kTypeRawData, 3);
    EXPECT_EQ(controller.pickGrayPoint(document, XpRect(10, 20, 30, 40)), XP_E_FAIL);
    document->setLoaded(false);
    EXPECT_EQ(controller.pickGrayPoint(document, XpRect(10, 20, 30, 40)), XP_E_FAIL);
    EXPECT_TRUE(withCode(recorder.flush(), bfNotificationGrayPointPicked).empty());
}

} // namespace

} // namespace bf_document_controller_zoom_test
