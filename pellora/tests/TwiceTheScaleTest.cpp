// pellora on a screen of two device pixels to a unit (QT_SCALE_FACTOR=2), in
// a copy of the test program started at that scale: the histogram palette
// paints every device pixel and draws its curves in them; a preview pane
// (painted through its buffer, as the information bar is) draws its picture
// in device pixels, so that a picture as large as the pane's device pixels
// shows each of its own, and at 100 % one picture pixel on each device
// pixel; the thumbnails' view draws its tiles in device
// pixels and the window shows them pixel for pixel.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "../../ui/tests/UiTwiceTheScale.h"
#include "PelloraTestFixtures.h"
#include "PlDialogTestApp.h"
#include "XpTestRender.h"
#include "browser/BbUIScreen.h"
#include "browser/BbUIView.h"
#include "imaging/XpPixmap.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/browser/PlUIViewContents.h"
#include "pellora/preview/PreviewPane.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfControl.h"

namespace twice_the_scale_test {

using namespace pellora;

namespace {

// A one-pixel checkerboard: neighbouring picture pixels always differ, so
// a picture pixel spread over two device pixels shows.
QRgb checker(int x, int y) { return (x + y) % 2 ? qRgb(250, 250, 250) : qRgb(10, 10, 10); }

XpSharedPtr<XpPixmapBase> checkerboard(int32_t width, int32_t height)
{
    auto* image = new XpPixmapBgra();
    EXPECT_EQ(image->Allocate(width, height), XP_OK);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->GetPlane(0)->GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            const QRgb colour = checker(x, y);
            row[4 * x] = uint8_t(qBlue(colour));
            row[4 * x + 1] = uint8_t(qGreen(colour));
            row[4 * x + 2] = uint8_t(qRed(colour));
            row[4 * x + 3] = 255;
        }
    }
    return XpSharedPtr<XpPixmapBase>(image);
}

QImage greyRamp()
{
    QImage picture(256, 8, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x, x, x));
    return picture;
}

// One pane and nothing around it.
class SinglePane final : public PreviewPaneHost {
public:
    int32_t paneCount() const override { return 1; }
    void broadcastScroll(PreviewPane& source, const XpPoint& step, double zoom, bool) override
    {
        source.applyScroll(true, step.x, step.y, zoom, &source);
    }
    bool stepZoom(PreviewPane&, bool) override { return false; }
    void commitDragAll() override {}
};

class TwiceTheScaleTest : public pellora_test::PlDialogTestApp {};

TEST_F(TwiceTheScaleTest, SharpAtTwiceTheScale)
{
    UI_RUN_AT_TWICE_THE_SCALE();
    constexpr qreal kRatio = 2.0;
    {
        QWidget probe;
        ASSERT_EQ(probe.devicePixelRatioF(), kRatio) << "the copy does not run at twice the scale";
    }

    // The histogram palette paints every device pixel, its face to the
    // far corner.
    DlgHistogram histogram(nullptr, profile(), nullptr);
    histogram.setSourcePixmap(greyRamp());
    const QImage histogramShot = uiRenderInDevicePixels(histogram);
    xpSaveTestRender(histogramShot, QStringLiteral("pellora-twice-histogram.png"));
    EXPECT_EQ(uiUnpaintedPixels(histogramShot, histogram.rect(), kRatio), 0);
    EXPECT_EQ(histogramShot.pixel(histogramShot.width() - 1, histogramShot.height() - 1),
              histogram.palette().color(QPalette::Button).rgb());
    // Drawn in device pixels, twice as many columns as at one to one: the
    // flat histogram of the ramp fills every one of them near its foot,
    // with no column left white between two bins.
    const QRect drawing = histogram.drawingRect();
    const int foot = int((drawing.bottom() + 1) * kRatio) - 2;
    for (int x = int(drawing.left() * kRatio) + 1; x < int((drawing.right() + 1) * kRatio) - 1; ++x)
        ASSERT_NE(histogramShot.pixel(x, foot), qRgb(255, 255, 255)) << "device column " << x;

    // A 200 x 160 picture fitted into a pane of 100 x 80 units: each of its
    // pixels on one device pixel.
    UiTaskBridge bridge;
    QWidget frame;
    frame.resize(100, 80);
    frame.show();
    LfBaseUIBase window{nullptr, &frame};
    const std::shared_ptr<SinglePane> host = std::make_shared<SinglePane>();
    XpSharedPtr<PreviewPane> pane = lfCreate<PreviewPane>(host, 0);
    pane->setHostWindow(&window);
    pane->setBounds(XpRect(0, 0, 100, 80));
    pane->relayout();
    pane->setFit(true);
    XpSharedPtr<Preview> preview(new Preview(PreviewKey(), 0));
    preview->setDevelopedImage(checkerboard(200, 160));
    preview->setImageRect(XpRect(0, 0, 200, 160));
    preview->setCompleted(true);
    pane->showPreview(preview);
    pane->invalidate();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QWidget* shown = pane->window();
    ASSERT_NE(shown, nullptr);
    const QImage paneShot = uiRenderInDevicePixels(*shown);
    xpSaveTestRender(paneShot, QStringLiteral("pellora-twice-preview.png"));
    ASSERT_EQ(paneShot.size(), QSize(200, 160));
    for (int y = 0; y < paneShot.height(); ++y)
        for (int x = 0; x < paneShot.width(); ++x)
            ASSERT_EQ(paneShot.pixel(x, y), checker(x, y)) << "device pixel " << x << "," << y;

    // At 100 % a larger picture shows one of its pixels on each device
    // pixel, the zoom staying the one chosen; a scroll moves it by picture
    // pixels.
    // Without the navigator, which would stand over most of so small a pane.
    pane->setNavigatorVisible(false);
    pane->setFit(false);
    pane->setZoomRatio(1.0);
    XpSharedPtr<Preview> large(new Preview(PreviewKey(), 0));
    large->setDevelopedImage(checkerboard(300, 260));
    large->setImageRect(XpRect(0, 0, 300, 260));
    large->setCompleted(true);
    pane->showPreview(large);
    pane->setScrollPosition(XpPoint(0, 0));
    pane->invalidate();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(pane->getZoomRatio(), 1.0);
    EXPECT_EQ(pane->visibleImageRect(), XpRect(0, 0, 200, 160));
    const QImage actualShot = uiRenderInDevicePixels(*shown);
    xpSaveTestRender(actualShot, QStringLiteral("pellora-twice-preview-100.png"));
    for (int y = 0; y < actualShot.height(); ++y)
        for (int x = 0; x < actualShot.width(); ++x)
            ASSERT_EQ(actualShot.pixel(x, y), checker(x, y)) << "device pixel " << x << "," << y << " at 100 %";
    pane->scrollBy(11, 6, false);
    pane->invalidate();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(pane->visibleImageRect(), XpRect(11, 6, 211, 166));
    const QImage scrolledShot = uiRenderInDevicePixels(*shown);
    for (int y = 0; y < scrolledShot.height(); ++y)
        for (int x = 0; x < scrolledShot.width(); ++x)
            ASSERT_EQ(scrolledShot.pixel(x, y), checker(x + 11, y + 6)) << "device pixel " << x << "," << y;

    // The thumbnails' view: its screen holds the device pixels of its
    // place, and the window shows them one for one, every pixel painted.
    QWidget tilesFrame;
    tilesFrame.resize(300, 200);
    tilesFrame.show();
    LfBaseUIBase tilesHost{nullptr, &tilesFrame};
    XpSharedPtr<browser::BbUIView> tiles(new PlUIViewContents(nullptr));
    XpSharedPtr<PlBaseView> tilesWindow = lfCreate<PlBaseView>(tiles);
    tilesWindow->setHostWindow(&tilesHost);
    tilesWindow->setBounds(XpRect(0, 0, 300, 200));
    tilesWindow->updateLayout();
    tiles->setContentsList(browser::BbContentsVector{pellora_test::record("/p/a.jpg"), pellora_test::record("/p/b.jpg")});
    tilesWindow->updateScrollMetrics(true);
    ASSERT_TRUE(tiles->isReady());
    tilesWindow->tick();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const XpPixmapBgrBitmap& screen = *tiles->getScreen().getPixmap();
    ASSERT_EQ(screen.GetWidth(), int32_t(tilesWindow->screenSize().x * kRatio));
    ASSERT_EQ(screen.GetHeight(), int32_t(tilesWindow->screenSize().y * kRatio));
    const QImage tilesShot = uiRenderInDevicePixels(tilesFrame);
    xpSaveTestRender(tilesShot, QStringLiteral("pellora-twice-tiles.png"));
    const XpRect client = tilesWindow->clientRect();
    EXPECT_EQ(uiUnpaintedPixels(tilesShot, QRect(0, 0, client.Width(), client.Height()), kRatio), 0);
    int differing = 0;
    for (int y = 0; y < int(client.Height() * kRatio); ++y)
        for (int x = 0; x < int(client.Width() * kRatio); ++x) {
            const auto& p = screen.GetPixelRow(y)[x];
            const QRgb shown = tilesShot.pixel(x, y);
            differing += qBlue(shown) != p.blue || qGreen(shown) != p.green || qRed(shown) != p.red ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    tilesWindow.reset();
    tiles.reset();
}

} // namespace

} // namespace twice_the_scale_test
