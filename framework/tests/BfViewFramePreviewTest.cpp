#include <gtest/gtest.h>

#include <vector>

#include "BfTestApplication.h"
#include "BfTestBusRecorder.h"
#include "BfTestViewServices.h"
#include "BfTestWindow.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfTile.h"
#include "framework/BfViewFrame.h"
#include "framework/BfViewPrintPreview.h"

namespace bf_view_frame_preview_test {

namespace {

XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, bfNotificationCode code)
{
    return XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, code, XpSharedPtr<BfObject>(), false, true));
}

class BfViewFramePreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
        document->setLoaded(true);
    }

    // A pixmap of the type at the level of image 0, in the colour space,
    // with one tile that is done or not.
    XpSharedPtr<BfPixmap> pixmap(int32_t type, int32_t level, int32_t colorSpace, bool done = true)
    {
        XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(type));
        EXPECT_EQ(pixmap->allocate(16, 16), XP_OK);
        pixmap->setColorSpace(colorSpace);
        XpSharedPtr<BfTile> tile(new BfTile(pixmap, XpRect(0, 0, 16, 16)));
        if (done)
            tile->setDone();
        pixmap->tiles().push_back(tile);
        document->image(0).setPixmap(pixmap, level);
        return pixmap;
    }

    BfTestApplication application;
    BfTestViewServices services;
    BfTestWindow window;
    XpSharedPtr<BfDocument> document;
};

TEST_F(BfViewFramePreviewTest, FrameForwardsItsDocumentsNotifications)
{
    BfViewFrame* frame = bfCreateView<BfViewFrame>();
    window.attachTo(*frame);
    frame->setDocument(document);

    // Every progress notification of its document, whatever its code:
    // forwarded and marked handled.
    for (bfNotificationCode code : {bfOperationDocumentRead, bfOperationDocumentWrite, bfNotificationUpdateRect}) {
        XpSharedPtr<BfNotification> progress(new BfNotificationProgress(document, code, XpSharedPtr<BfObject>()));
        EXPECT_TRUE(frame->notify(progress));
        EXPECT_TRUE(progress->isHandled());
    }
    // Internal ones of six codes: forwarded, never marked.
    const std::vector<int32_t> forwarded = {20001, 20002, 20010, 20011, 20016, 20017};
    for (int32_t code : {20001, 20002, 20003, 20004, 20009, 20010, 20011, 20013, 20016, 20017, 20025}) {
        auto n = internal(document, bfNotificationCode(code));
        EXPECT_FALSE(frame->notify(n));
        EXPECT_FALSE(n->isHandled());
    }
    std::vector<int32_t> expected = {bfOperationDocumentRead, bfOperationDocumentWrite, bfNotificationUpdateRect};
    expected.insert(expected.end(), forwarded.begin(), forwarded.end());
    EXPECT_EQ(window.codes(), expected);

    // Another document, no document, a document not loaded, a prompt: nothing.
    window.clear();
    XpSharedPtr<BfDocument> other(new BfDocument(BfDocument::kKindJpeg));
    other->setLoaded(true);
    XpSharedPtr<BfNotification> otherProgress(new BfNotificationProgress(other, bfOperationDocumentRead,
                                                                         XpSharedPtr<BfObject>()));
    EXPECT_FALSE(frame->notify(otherProgress));
    EXPECT_FALSE(otherProgress->isHandled());
    frame->notify(internal(XpSharedPtr<BfDocument>(), bfNotificationRedraw));
    frame->notify(XpSharedPtr<BfNotification>(
        new BfNotificationWarning(document, bfOperationDocumentRead, XpSharedPtr<BfObject>())));
    document->setLoaded(false);
    frame->notify(internal(document, bfNotificationRedraw));
    EXPECT_TRUE(window.codes().empty());
    frame->detach();
}

class BfViewPrintPreviewTest : public BfViewFramePreviewTest {
protected:
    void SetUp() override
    {
        BfViewFramePreviewTest::SetUp();
        view = bfCreateView<BfViewPrintPreview>();
        window.attachTo(*view);
        view->setDocument(document);
    }
    void TearDown() override { view->detach(); }

    BfViewPrintPreview* view = nullptr;
};

TEST_F(BfViewPrintPreviewTest, PreviewFirstThenPrintThenReady)
{
    // Nothing converted yet: everything is withdrawn, the preview comes first.
    EXPECT_TRUE(view->prepare(2));
    EXPECT_EQ(services.calls, (std::vector<int32_t>{0, BfViewPrintPreview::kPreviewPixmapType}));
    ASSERT_EQ(services.requests.size(), 1u);
    const BfConvertRequest& preview = services.requests[0];
    EXPECT_EQ(preview.level, 1);
    EXPECT_EQ(preview.colorSpace, 1);
    EXPECT_TRUE(preview.singleLevel);
    EXPECT_TRUE(preview.cancelRunning);
    EXPECT_EQ(preview.flags, 3);
    EXPECT_EQ(preview.converterOptions, 0);
    EXPECT_TRUE(preview.visibleRect.IsEmpty());
    EXPECT_TRUE(preview.profilePath.IsEmpty());
    EXPECT_EQ(view->pendingType(), BfViewPrintPreview::kPreviewPixmapType);

    // The preview's tasks repaint; its end asks for the print pixmap.
    window.clear();
    view->notify(internal(document, bfNotificationTaskConverted));
    EXPECT_EQ(window.updates(), 1);
    pixmap(BfViewPrintPreview::kPreviewPixmapType, 1, 1);
    services.clear();
    view->notify(internal(document, bfNotificationConversionFinished));
    ASSERT_EQ(services.requests.size(), 1u);
    EXPECT_EQ(services.requests[0].pixmapType, BfViewPrintPreview::kPrintPixmapType);
    EXPECT_EQ(services.requests[0].level, 3);
    EXPECT_EQ(services.requests[0].colorSpace, 2);
    EXPECT_TRUE(view->isConverting());
    EXPECT_EQ(window.updates(), 2);
    // Print tasks do not repaint.
    view->notify(internal(document, bfNotificationTaskConverted));
    EXPECT_EQ(window.updates(), 2);

    // A print pixmap whose tiles are not all done is not ready.
    const XpSharedPtr<BfPixmap> print = pixmap(BfViewPrintPreview::kPrintPixmapType, 3, 2, false);
    view->notify(internal(document, bfNotificationConversionFinished));
    EXPECT_TRUE(view->isConverting());
    print->tiles()[0]->setDone();
    view->notify(internal(document, bfNotificationConversionFinished));
    EXPECT_FALSE(view->isConverting());
    EXPECT_EQ(view->pendingType(), 0);
    EXPECT_EQ(view->printPixmap(true).get(), print.get());

    // Same colour space, both ready: nothing withdrawn, nothing asked.
    services.clear();
    EXPECT_FALSE(view->prepare(2));
    EXPECT_TRUE(services.calls.empty());

    // Another colour space: everything withdrawn; the preview still fits
    // the screen, so the print pixmap in the new space is asked for.
    EXPECT_TRUE(view->prepare(1));
    EXPECT_EQ(services.calls, (std::vector<int32_t>{0, BfViewPrintPreview::kPrintPixmapType}));
    EXPECT_EQ(view->printColorSpace(), 1);
}

TEST_F(BfViewPrintPreviewTest, AStoredVersionIsAppliedAndItsPixmapsConvertedAgain)
{
    // A RAW document with versions 0 and 1, 0 applied, both pixmaps ready.
    for (int32_t id : {0, 1}) {
        BfVersionData record;
        record.setId(id);
        record.parameters().SetColorMode(id == 1 ? 5 : 2);
        document->versions().addVersion(record, false);
    }
    document->versions().setAppliedVersionId(0);
    pixmap(BfViewPrintPreview::kPreviewPixmapType, 1, 1);
    pixmap(BfViewPrintPreview::kPrintPixmapType, 3, 2);
    EXPECT_FALSE(view->prepare(2));

    // Version 1: applied to slot 0, the old pixmaps dropped, both converted
    // again with it.
    view->setVersion(1);
    services.clear();
    EXPECT_TRUE(view->prepare(2));
    EXPECT_EQ(services.switchedVersions, std::vector<int32_t>{1});
    EXPECT_EQ(document->image(0).developmentParameters().GetColorMode(), 5);
    EXPECT_FALSE(view->printPixmap(true));
    EXPECT_EQ(services.calls, (std::vector<int32_t>{0, BfViewPrintPreview::kPreviewPixmapType}));

    // Applied already: nothing switched again. A version the document does
    // not hold keeps its settings.
    services.clear();
    view->prepare(2);
    EXPECT_TRUE(services.switchedVersions.empty());
    view->setVersion(7);
    view->prepare(2);
    EXPECT_TRUE(services.switchedVersions.empty());
    EXPECT_EQ(document->versions().appliedVersionId(), 1);
}

TEST_F(BfViewPrintPreviewTest, StaleScreenSpaceMakesANewPreview)
{
    pixmap(BfViewPrintPreview::kPreviewPixmapType, 1, 1);
    pixmap(BfViewPrintPreview::kPrintPixmapType, 3, 2);
    EXPECT_FALSE(view->prepare(2));

    // The monitor profile is switched on: the sRGB preview is stale.
    services.setUseMonitorProfile(true, u"/profiles/screen.icc");
    services.clear();
    EXPECT_TRUE(view->prepare(2));
    EXPECT_EQ(services.calls, (std::vector<int32_t>{BfViewPrintPreview::kPreviewPixmapType}));
    EXPECT_EQ(services.requests[0].colorSpace, 2);
    EXPECT_EQ(services.requests[0].profilePath, u"/profiles/screen.icc");

    // Another colour space while the preview converts: everything
    // withdrawn, the preview first again.
    services.clear();
    EXPECT_TRUE(view->prepare(1));
    EXPECT_EQ(services.calls, (std::vector<int32_t>{0, BfViewPrintPreview::kPreviewPixmapType}));
    EXPECT_EQ(view->printColorSpace(), 1);
}

TEST_F(BfViewPrintPreviewTest, WithoutALoadedDocumentNothingHappens)
{
    document->setLoaded(false);
    EXPECT_FALSE(view->prepare(1));
    view->setDocument(XpSharedPtr<BfDocument>());
    EXPECT_FALSE(view->prepare(1));
    EXPECT_FALSE(view->printPixmap(false));
    view->release();
    EXPECT_TRUE(services.calls.empty());
    EXPECT_FALSE(view->isConverting());
}

TEST_F(BfViewPrintPreviewTest, ReleaseDropsBothPixmapsAndInvalidatesTheImages)
{
    BfTestBusRecorder recorder(application);
    pixmap(BfViewPrintPreview::kPreviewPixmapType, 1, 1);
    pixmap(BfViewPrintPreview::kPrintPixmapType, 3, 1);
    view->release();
    EXPECT_EQ(services.calls, std::vector<int32_t>{0});
    EXPECT_FALSE(document->image(0).hasPixmap(BfViewPrintPreview::kPreviewPixmapType, 1));
    EXPECT_FALSE(document->image(0).hasPixmap(BfViewPrintPreview::kPrintPixmapType, 3));
    const auto posted = recorder.flush();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->getCode(), bfNotificationImagesInvalid);
    EXPECT_EQ(posted[0]->getDocument().get(), document.get());
}

} // namespace

} // namespace bf_view_frame_preview_test
