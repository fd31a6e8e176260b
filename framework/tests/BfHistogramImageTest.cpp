#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>

#include "BfTestApplication.h"
#include "base/XpSyncObject.h"
#include "BfTestBusRecorder.h"
#include "BfTestWindow.h"
#include "framework/BfDocument.h"
#include "framework/BfHistogramImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfTile.h"
#include "framework/BfUpdateRect.h"
#include "framework/BfViewHistogram.h"
#include "imaging/XpPixmap.h"

namespace bf_histogram_image_test {

namespace {

using Bgr = std::array<int, 3>; // blue, green, red as stored
const Bgr kWhite{255, 255, 255};

Bgr pixelAt(const XpSharedPtr<BfPixmapCache>& pixmap, int32_t x, int32_t y)
{
    const uint8_t* p = pixmap->pixels()->GetPlane(0)->GetRow(y) + x * 4;
    return Bgr{p[0], p[1], p[2]};
}

// One blend step written the long way: old + floor((target - old) * alpha / 256).
int mixed(int old, int target, int alpha)
{
    const int product = (target - old) * alpha;
    const int quotient = product >= 0 ? product / 256 : -((-product + 255) / 256);
    return old + quotient;
}

Bgr blended(const Bgr& old, std::array<int, 3> rgb, int alpha)
{
    return Bgr{mixed(old[0], rgb[2], alpha), mixed(old[1], rgb[1], alpha), mixed(old[2], rgb[0], alpha)};
}

XpSharedPtr<BfDocument> loadedDocument()
{
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindJpeg));
    document->setLoaded(true);
    return document;
}

// Sets bins of one channel of slot 0's whole-image histograms.
void setBins(BfDocument& document, int32_t channel, std::initializer_list<std::pair<int, uint32_t>> bins,
             bool selectedArea = false, int32_t imageIndex = 0)
{
    BfImage& image = document.image(imageIndex);
    XpSingleLock guard(&image.histogramLock());
    XpHistogram& histogram = selectedArea ? image.selectedHistogram(channel) : image.histogram(channel);
    histogram.Clear();
    for (const auto& [bin, count] : bins)
        histogram[bin] = count;
}

const std::array<int, 3> kRed{255, 120, 120};
const std::array<int, 3> kGreen{120, 255, 120};
const std::array<int, 3> kBlue{120, 120, 255};

TEST(BfHistogramImage, FillHeightsFollowTheTopOfThreeTimesTheRootMinusOne)
{
    const XpSharedPtr<BfDocument> document = loadedDocument();
    // 10,000 pixels: the top is 3 x 100 - 1 = 299 counts.
    setBins(*document, 0, {{10, 299}, {20, 150}, {30, 0}, {50, 300}, {200, 10000 - 299 - 150 - 300}});
    BfHistogramImage image;
    image.setFlags(BfHistogramImage::kFill);
    image.addChannel(0, 255, 120, 120);
    ASSERT_EQ(image.create(258, 300), XP_OK);
    image.setSource(document, 0, false);
    image.draw();
    const XpSharedPtr<BfPixmapCache> picture = image.pixmap();
    const Bgr filled = blended(kWhite, kRed, 128);

    // 258 wide: 256 columns, bin i in column x = i + 1.
    EXPECT_EQ(pixelAt(picture, 11, 0), filled);            // 299 reaches the top row
    EXPECT_EQ(pixelAt(picture, 51, 0), filled);            // above the top as well
    EXPECT_EQ(pixelAt(picture, 21, 148), kWhite);          // 300 x 149 / 299 = 149
    EXPECT_EQ(pixelAt(picture, 21, 149), filled);
    EXPECT_EQ(pixelAt(picture, 31, 299), kWhite);          // an empty column stays white
    EXPECT_EQ(pixelAt(picture, 0, 299), kWhite);           // the frame column is never filled
    EXPECT_EQ(pixelAt(picture, 257, 299), kWhite);

    // 130 wide: two bins share a column and the larger counts.
    setBins(*document, 0, {{20, 100}, {21, 250}, {200, 10000 - 350}});
    ASSERT_EQ(image.create(130, 300), XP_OK);
    image.draw();
    const XpSharedPtr<BfPixmapCache> narrow = image.pixmap();
    EXPECT_EQ(pixelAt(narrow, 11, 48), kWhite); // 300 x 49 / 299 = 49
    EXPECT_EQ(pixelAt(narrow, 11, 49), filled);
    EXPECT_EQ(pixelAt(narrow, 12, 0), kWhite);
}

TEST(BfHistogramImage, OutlineIsOpaqueWhereFlatAndBlendedWhereItClimbs)
{
    const XpSharedPtr<BfDocument> document = loadedDocument();
    setBins(*document, 2, {{100, 10000}});
    BfHistogramImage image;
    image.setFlags(BfHistogramImage::kOutline);
    image.addChannel(2, 120, 120, 255);
    ASSERT_EQ(image.create(258, 50), XP_OK);
    image.setSource(document, 0, false);
    image.draw();
    const XpSharedPtr<BfPixmapCache> picture = image.pixmap();

    // Flat stretch on the bottom row: the channel colour itself.
    EXPECT_EQ(pixelAt(picture, 40, 49), (Bgr{255, 120, 120}));
    // Column 100 climbs from the bottom to the top row: blended, the bottom
    // end left out; column 101 falls back, its own bottom end left out too.
    const Bgr stroke = blended(kWhite, kBlue, 128);
    EXPECT_EQ(pixelAt(picture, 100, 0), stroke);
    EXPECT_EQ(pixelAt(picture, 100, 25), stroke);
    EXPECT_EQ(pixelAt(picture, 100, 49), kWhite);
    EXPECT_EQ(pixelAt(picture, 101, 0), stroke);
    EXPECT_EQ(pixelAt(picture, 101, 49), kWhite);
    EXPECT_EQ(pixelAt(picture, 40, 48), kWhite);
}

TEST(BfHistogramImage, HiddenChannelsAreSkippedAndTheFrontVisibleOneIsStrongest)
{
    const XpSharedPtr<BfDocument> document = loadedDocument();
    for (int32_t channel = 0; channel < 3; ++channel)
        setBins(*document, channel, {{100, 10000}});
    BfHistogramImage image;
    image.setFlags(BfHistogramImage::kFill);
    image.addChannel(0, 255, 120, 120);
    image.addChannel(1, 120, 255, 120);
    image.addChannel(2, 120, 120, 255);
    ASSERT_EQ(image.create(258, 20), XP_OK);
    image.setSource(document, 0, false);

    image.setChannelVisible(0, false);
    image.draw();
    // Blue at the back with 64, then green, now the front visible one, 128.
    EXPECT_EQ(pixelAt(image.pixmap(), 101, 10), blended(blended(kWhite, kBlue, 64), kGreen, 128));

    image.setChannelVisible(0, true);
    image.bringChannelToFront(2);
    image.setChannelVisible(7, false); // no such channel: nothing changes
    image.draw();
    // Order blue, red, green: green first, then red, then blue strongest.
    const Bgr expected = blended(blended(blended(kWhite, kGreen, 64), kRed, 64), kBlue, 128);
    EXPECT_EQ(pixelAt(image.pixmap(), 101, 10), expected);
}

TEST(BfHistogramImage, CountsGivenDirectlyAreDrawnUntilADocumentIsSet)
{
    BfHistogramImage image;
    image.setFlags(BfHistogramImage::kFill);
    image.addChannel(0, 255, 120, 120);
    ASSERT_EQ(image.create(258, 20), XP_OK);
    // Neither counts nor a document: nothing is drawn.
    image.draw();
    EXPECT_EQ(pixelAt(image.pixmap(), 101, 10), kWhite);

    XpHistogram counts[4];
    counts[0][100] = 10000;
    image.setSourceHistograms(counts);
    EXPECT_EQ(image.sourceDocument().get(), nullptr);
    image.draw();
    EXPECT_EQ(pixelAt(image.pixmap(), 101, 10), blended(kWhite, kRed, 128));

    // A document takes their place: its empty histograms draw nothing.
    image.setSource(loadedDocument(), 0, false);
    image.draw();
    EXPECT_EQ(pixelAt(image.pixmap(), 101, 10), kWhite);
}

TEST(BfHistogramImage, GridDashesAndClearing)
{
    BfHistogramImage image; // all flags
    ASSERT_EQ(image.create(258, 100), XP_OK);
    const XpSharedPtr<BfPixmapCache> picture = image.pixmap();
    const Bgr grey{200, 200, 200};
    // Vertical lines at x = k x 256 / 4 + 1, dashes on rows 3-6, 11-14, ...
    for (int32_t x : {65, 129, 193}) {
        for (int32_t y = 0; y < 16; ++y) {
            const bool dash = (y >= 3 && y <= 6) || (y >= 11 && y <= 14);
            EXPECT_EQ(pixelAt(picture, x, y), dash ? grey : kWhite) << x << "," << y;
        }
    }
    // Horizontal lines at y = k x 100 / 4 from x = 0 to 254.
    for (int32_t x = 0; x < 16; ++x) {
        const bool dash = (x >= 3 && x <= 6) || (x >= 11 && x <= 14);
        EXPECT_EQ(pixelAt(picture, x, 25), dash ? grey : kWhite) << x;
    }
    EXPECT_EQ(pixelAt(picture, 254, 50), ((254 + 1) & 4) ? grey : kWhite);
    EXPECT_EQ(pixelAt(picture, 255, 50), kWhite); // the end point is left out

    // Without a source document, drawing changes nothing; an empty
    // histogram draws nothing.
    image.draw();
    EXPECT_EQ(image.pixmap().get(), picture.get());
    const XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindJpeg));
    image.addChannel(0, 255, 120, 120);
    image.setSource(document, 0, false);
    image.draw(); // not loaded
    EXPECT_EQ(image.pixmap().get(), picture.get());
    document->setLoaded(true);
    image.setFlags(BfHistogramImage::kFill | BfHistogramImage::kOutline);
    image.draw();
    EXPECT_EQ(pixelAt(image.pixmap(), 100, 99), kWhite);
    EXPECT_EQ(pixelAt(image.pixmap(), 65, 3), kWhite); // grid off now

    EXPECT_NE(image.create(-1, 10), XP_OK);
    EXPECT_FALSE(image.hasPixmap());
    image.clear(); // nothing to clear
    EXPECT_FALSE(image.pixmap());
}

TEST(BfHistogramImage, DrawingNeverTouchesAPictureBeingPainted)
{
    const XpSharedPtr<BfDocument> document = loadedDocument();
    setBins(*document, 0, {{100, 10000}});
    BfHistogramImage image;
    image.setFlags(BfHistogramImage::kFill);
    image.addChannel(0, 255, 120, 120);
    ASSERT_EQ(image.create(258, 20), XP_OK);
    image.setSource(document, 0, false);
    const XpSharedPtr<BfPixmapCache> painting = image.pixmap();
    image.draw();
    EXPECT_NE(image.pixmap().get(), painting.get());
    EXPECT_EQ(pixelAt(painting, 101, 10), kWhite);
    EXPECT_NE(pixelAt(image.pixmap(), 101, 10), kWhite);
}

// --- The histogram view -----------------------------------------------------

XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, bfNotificationCode code,
                                     XpSharedPtr<BfObject> data = XpSharedPtr<BfObject>())
{
    return XpSharedPtr<BfNotification>(new BfNotificationInternal(document, code, data, false, true));
}

class BfViewHistogramTest : public ::testing::Test {
protected:
    BfViewHistogramTest()
    {
        // The whole image has its red pixels in bin 100, the selected area
        // of slot 0 in bin 150, that of slot 1 in bin 200.
        setBins(*document, 0, {{100, 10000}});
        setBins(*document, 0, {{150, 10000}}, true, 0);
        setBins(*document, 0, {{200, 10000}}, true, 1);
        view = bfCreateView<BfViewHistogram>();
        window.attachTo(*view);
        EXPECT_EQ(view->createHistogramPixmap(258, 20), XP_OK);
    }
    ~BfViewHistogramTest() override { view->detach(); }

    // Which bin the picture shows, by the column that reaches the top row
    // (the outline lies on the bottom row everywhere); -1 for none.
    int shownBin() const
    {
        const XpSharedPtr<BfPixmapCache> picture = view->histogramPixmap();
        int shown = -1;
        for (int bin : {100, 150, 200}) {
            if (pixelAt(picture, bin + 1, 0) != kWhite)
                shown = shown == -1 ? bin : -2;
        }
        return shown;
    }
    void deliver(const XpSharedPtr<BfNotification>& n)
    {
        application.bus().postNotification(n);
        recorder.flush();
    }

    BfTestApplication application;
    BfTestBusRecorder recorder{application};
    XpSharedPtr<BfDocument> document = loadedDocument();
    BfViewHistogram* view = nullptr;
    BfTestWindow window;
};

TEST_F(BfViewHistogramTest, FollowsTheCurrentDocumentAndItsSelection)
{
    const XpSharedPtr<BfNotification> current = internal(document, bfNotificationCurrentDocument);
    deliver(current);
    EXPECT_EQ(view->document().get(), document.get());
    EXPECT_TRUE(current->isHandled());
    EXPECT_EQ(shownBin(), 100);
    EXPECT_FALSE(view->isSelectedAreaHistogramShown());
    EXPECT_EQ(window.updates(), 1);
    EXPECT_TRUE(window.codes().empty()); // nothing is forwarded

    // A selection on the comparison image: its selected-area histograms.
    document->selection().set(1, XpRect(0, 0, 10, 10));
    const XpSharedPtr<BfNotification> ready = internal(document, bfNotificationSelectedAreaHistogram);
    deliver(ready);
    EXPECT_EQ(shownBin(), 200);
    EXPECT_TRUE(view->isSelectedAreaHistogramShown());
    EXPECT_FALSE(ready->isHandled());

    // While a selection remains, neither a selection change nor a finished
    // conversion of the smallest level switches back.
    deliver(internal(document, bfNotificationSelectionChanged));
    EXPECT_EQ(shownBin(), 200);
    document->selection().clear();
    deliver(internal(document, bfNotificationSelectionChanged));
    EXPECT_EQ(shownBin(), 100);
    EXPECT_FALSE(view->isSelectedAreaHistogramShown());

    // Reading a document that the manager does not call current changes
    // nothing.
    const XpSharedPtr<BfDocument> other = loadedDocument();
    view->setCurrentDocumentQuery([] { return XpSharedPtr<BfDocument>(); });
    deliver(internal(other, bfNotificationDocumentRead));
    EXPECT_EQ(view->document().get(), document.get());

    // Closing clears the picture and lets the document go, so that its
    // memory goes with it.
    const int32_t updates = window.updates();
    const XpSharedPtr<BfNotification> closed = internal(document, bfNotificationDocumentClosed);
    deliver(closed);
    EXPECT_EQ(shownBin(), -1);
    EXPECT_TRUE(closed->isHandled());
    EXPECT_FALSE(view->histogramImage().sourceDocument());
    EXPECT_FALSE(view->document());
    EXPECT_EQ(window.updates(), updates + 1);
}

TEST_F(BfViewHistogramTest, RedrawsWhenTheSmallestLevelIsDoneOnly)
{
    deliver(internal(document, bfNotificationCurrentDocument));
    view->clearHistogram();
    // Level 0 of slot 0: a display pixmap computed from the image data.
    XpSharedPtr<BfPixmap> data(new BfPixmapCache(7));
    ASSERT_EQ(data->allocate(64, 64), XP_OK);
    XpSharedPtr<BfPixmap> display(new BfPixmapCache(6));
    ASSERT_EQ(display->allocate(64, 64), XP_OK);
    display->setSource(data);
    XpSharedPtr<BfTile> tile(new BfTile(display, XpRect(0, 0, 64, 64)));
    display->tiles().push_back(tile);
    document->image(0).setPixmap(data, 0);
    document->image(0).setPixmap(display, 0);

    const XpSharedPtr<BfObject> level0(new BfUpdateRect(0, XpRect(0, 0, 64, 64), XpRect(0, 0, 640, 640)));
    const XpSharedPtr<BfObject> level1(new BfUpdateRect(1, XpRect(0, 0, 64, 64), XpRect(0, 0, 640, 640)));
    deliver(internal(document, bfNotificationUpdateRect, level0));
    EXPECT_EQ(shownBin(), -1); // a tile is still pending
    tile->setDone();
    deliver(internal(document, bfNotificationUpdateRect, level1));
    EXPECT_EQ(shownBin(), -1); // not the smallest level
    // The progress kind of 20009 does not count either.
    deliver(XpSharedPtr<BfNotification>(new BfNotificationProgress(document, bfNotificationUpdateRect, level0)));
    EXPECT_EQ(shownBin(), -1);
    // Another document's conversion leaves the histogram alone.
    const XpSharedPtr<BfDocument> other = loadedDocument();
    deliver(internal(other, bfNotificationUpdateRect, level0));
    EXPECT_FALSE(view->histogramImage().sourceDocument().get() == other.get());
    EXPECT_EQ(shownBin(), -1);
    const XpSharedPtr<BfNotification> done = internal(document, bfNotificationUpdateRect, level0);
    deliver(done);
    EXPECT_EQ(shownBin(), 100);
    EXPECT_FALSE(done->isHandled());
}

TEST_F(BfViewHistogramTest, BatchDocumentsAreIgnored)
{
    document->setBatchDocument(1);
    deliver(internal(document, bfNotificationCurrentDocument));
    EXPECT_FALSE(view->document());
    EXPECT_EQ(shownBin(), -1);
    EXPECT_EQ(window.updates(), 0);
}

} // namespace

} // namespace bf_histogram_image_test
