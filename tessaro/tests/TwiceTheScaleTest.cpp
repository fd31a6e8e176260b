// The converter on a screen of two device pixels to a unit (QT_SCALE_FACTOR=2),
// in a copy of the test program started at that scale: the histogram and
// navigator palettes paint every device pixel, the navigator draws a level
// of the picture as large as its place in device pixels, and the image pane
// at 100 % shows one picture pixel on each device pixel, its scrolling and
// visible part counted in the same pixels.

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QMouseEvent>

#include "../../framework/tests/BfTestViewServices.h"
#include "../../ui/tests/UiTwiceTheScale.h"
#include "TessaroTestApp.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfOperationSettings.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfViewHistogram.h"
#include "framework/BfViewImage.h"
#include "framework/BfViewNavigator.h"
#include "imaging/XpPixmap.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "XpTestRender.h"

namespace twice_the_scale_test {

namespace {

// A one-pixel checkerboard: neighbouring picture pixels always differ, so
// a picture pixel spread over two device pixels shows.
QRgb checker(int x, int y) { return (x + y) % 2 ? qRgb(250, 250, 250) : qRgb(10, 10, 10); }

XpSharedPtr<BfPixmap> filledPixmap(int w, int h, const std::function<QRgb(int, int)>& colour)
{
    XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(BfViewImage::kDisplayPixmapType));
    EXPECT_EQ(pixmap->allocate(w, h), XP_OK);
    const XpPlaneBase* plane = pixmap->pixels()->GetPlane(0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(plane->GetData()) + y * plane->GetStride());
        for (int x = 0; x < w; ++x)
            row[x] = colour(x, y);
    }
    return pixmap;
}

void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class TwiceTheScaleTest : public TessaroTestApp {
protected:
    ~TwiceTheScaleTest() override
    {
        bfApplication()->getOperationSettings()->setOperationMode(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    BfTestViewServices services;
};

TEST_F(TwiceTheScaleTest, SharpAtTwiceTheScale)
{
    UI_RUN_AT_TWICE_THE_SCALE();
    constexpr qreal kRatio = 2.0;
    {
        QWidget probe;
        ASSERT_EQ(probe.devicePixelRatioF(), kRatio) << "the copy does not run at twice the scale";
    }

    // A current picture: a small level 0 in blue, the full size in green.
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    document->setLoaded(true);
    document->image(0).setPixmap(filledPixmap(48, 32, [](int, int) { return qRgb(0, 0, 255); }), 0);
    document->image(0).setPixmap(filledPixmap(960, 640, [](int, int) { return qRgb(0, 255, 0); }), 3);
    document->viewSettings().setVisibleRect(XpRect(0, 0, 480, 320));
    services.setCurrentDocument(document);

    // The palettes paint every device pixel: the histogram, its face around
    // it, the navigator.
    DlgHistogram histogram(nullptr);
    ASSERT_TRUE(histogram.create());
    histogram.view().setDocument(document);
    const QImage histogramShot = uiRenderInDevicePixels(histogram);
    xpSaveTestRender(histogramShot, QStringLiteral("h-twice-histogram.png"));
    EXPECT_EQ(uiUnpaintedPixels(histogramShot, histogram.rect(), kRatio), 0);
    const QPoint farCorner(histogramShot.width() - 1, histogramShot.height() - 1);
    EXPECT_EQ(histogramShot.pixel(farCorner), histogram.palette().color(QPalette::Button).rgb());

    DlgNavigator navigator(nullptr);
    navigator.resize(216, 160);
    ASSERT_TRUE(navigator.create());
    navigator.view().notify(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationCurrentDocument, XpSharedPtr<BfObject>(), false, true)));
    const QImage navigatorShot = uiRenderInDevicePixels(navigator);
    xpSaveTestRender(navigatorShot, QStringLiteral("h-twice-navigator.png"));
    EXPECT_EQ(uiUnpaintedPixels(navigatorShot, navigator.rect(), kRatio), 0);
    EXPECT_EQ(navigatorShot.pixel(navigatorShot.width() - 1, navigatorShot.height() - 1),
              navigator.palette().color(QPalette::Button).rgb());
    // The picture comes from the level that fills its place in device
    // pixels, not from the small one enlarged.
    const XpRect drawn = navigator.drawnRect(navigator.view().imageRect(), navigator.areaRect());
    const QPoint middle(int((drawn.left + drawn.Width() / 2) * kRatio), int((drawn.top + 4) * kRatio));
    EXPECT_EQ(navigatorShot.pixel(middle), qRgb(0, 255, 0));
    EXPECT_EQ(navigator.view().pixmapLevel(), 3);

    // The image pane at 100 %: one picture pixel on each device pixel.
    XpSharedPtr<BfDocument> shown = bfDocumentManager()->createDocument(BfDocument::kKindRaw, false);
    shown->image(0).setPixmap(filledPixmap(300, 260, checker), 3);
    shown->viewSettings().setZoom(1.0);
    shown->setLoaded(true);
    auto view = std::make_unique<QuintaraView>(nullptr, Path("cursors"));
    view->attachDocument(shown);
    view->resize(QSize(100, 80));
    view->show();
    view->updateScrollSizes();
    QCoreApplication::processEvents();
    // The window holds 200 x 160 device pixels of the 300 x 260 picture,
    // less its scroll bars.
    ASSERT_TRUE(view->hasHorizontalScroll());
    ASSERT_TRUE(view->hasVerticalScroll());
    const QSize port = view->viewport()->size();
    const QImage paneShot = uiRenderInDevicePixels(*view->viewport());
    xpSaveTestRender(paneShot, QStringLiteral("h-twice-pane.png"));
    ASSERT_EQ(paneShot.size(), port * 2);
    EXPECT_EQ(uiUnpaintedPixels(paneShot, view->viewport()->rect(), kRatio), 0);
    for (int y = 0; y < paneShot.height(); ++y)
        for (int x = 0; x < paneShot.width(); ++x)
            ASSERT_EQ(paneShot.pixel(x, y), checker(x, y)) << "device pixel " << x << "," << y;
    // The zoom stays the one chosen, and the visible part is the device
    // pixels the window holds.
    EXPECT_EQ(shown->viewSettings().zoom(), 1.0);
    ASSERT_FALSE(services.visibleRects.empty());
    EXPECT_EQ(services.visibleRects.back().rect, XpRect(0, 0, port.width() * 2, port.height() * 2));

    // The hand moves the picture with the pointer, device pixel for device
    // pixel: 10 units are 20 picture pixels.
    bfApplication()->getOperationSettings()->setOperationMode(QuintaraView::kToolHand);
    QWidget* viewport = view->viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, QPoint(50, 40), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(40, 30), Qt::NoButton);
    EXPECT_EQ(view->deviceScrollPosition(), QPoint(20, 20));
    EXPECT_EQ(services.visibleRects.back().rect, XpRect(20, 20, 20 + port.width() * 2, 20 + port.height() * 2));
    const QImage scrolledShot = uiRenderInDevicePixels(*view->viewport());
    for (int y = 0; y < scrolledShot.height(); ++y)
        for (int x = 0; x < scrolledShot.width(); ++x)
            ASSERT_EQ(scrolledShot.pixel(x, y), checker(x + 20, y + 20)) << "device pixel " << x << "," << y;
}

} // namespace

} // namespace twice_the_scale_test
