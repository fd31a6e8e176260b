// A JPEG whose full size is beyond the reader's limit: the open reads only
// its smaller levels, a pane that shows it whole develops those, and the
// full size is read when a conversion first needs it (the pane zoomed past
// the preview level, an export), developing to the same pixels as an open
// that read it at once; a pane at 100 % develops only the part it shows;
// a read that cannot be made is told and develops nothing, and closing the
// document stops a read under way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "BfTestFiles.h"
#include "BfTestWait.h"
#include "base/XpFile.h"
#include "base/XpRegistry.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/RgbProfiles.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfConvertRequest.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentReaderJPEG.h"
#include "framework/BfFullSizeBands.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"
#include "framework/BfViewImage.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "XpTestPaths.h"
// Last: the JPEG library's header it includes defines FAR.
#include "fixtures/MarkedPicture.h"

namespace bf_unread_full_size_test {

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

// A picture whose every part differs from its neighbours'; with
// `profile`, carrying an embedded profile of none of the known spaces,
// which the reader converts from; with `mirrored`, stored as a mirror image
// (EXIF orientation 2), which the reader flips.
std::vector<uint8_t> pictureBytes(bool profile, bool mirrored)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.quality = 92;
    recipe.row = xpfixtures::GradientsAndBlocks(kWidth, kHeight, 32);
    if (profile)
        recipe.segments.push_back(
            {0xE2, xpfixtures::IccChunk(1, 1, xpfixtures::ProfileBytes(xpfixtures::kDisplayP3, "Display P3"))});
    if (mirrored)
        recipe.segments.push_back({0xE1, xpfixtures::OrientationExif(2)});
    return xpfixtures::MakeJpeg(recipe);
}

// The bytes of a pixmap's rows, without padding.
std::vector<uint8_t> pixelsOf(const XpSharedPtr<BfPixmap>& pixmap)
{
    std::vector<uint8_t> out;
    const XpPixmapBase* pixels = pixmap ? pixmap->pixels() : nullptr;
    const XpPlaneBase* plane = pixels ? pixels->GetPlane(0) : nullptr;
    if (!plane)
        return out;
    const size_t row = size_t(plane->GetWidth()) * size_t(plane->GetBitsPerPixel() / 8);
    for (int32_t y = 0; y < plane->GetHeight(); ++y)
        out.insert(out.end(), plane->GetRow(y), plane->GetRow(y) + row);
    return out;
}

int doneTiles(const XpSharedPtr<BfPixmap>& pixmap)
{
    if (!pixmap)
        return 0;
    const BfTileArray& tiles = pixmap->tiles();
    return int(std::count_if(tiles.begin(), tiles.end(), [](const XpSharedPtr<BfTile>& t) { return t->isDone(); }));
}

class BfUnreadFullSize : public ::testing::Test {
protected:
    // The main window: answers every prompt with OK and keeps the warnings.
    static bool handle(XpSharedPtr<BfNotification> notification, void* context)
    {
        auto* self = static_cast<BfUnreadFullSize*>(context);
        if (notification->isSynchronous())
            notification->setResult(bfPromptOk);
        if (notification->getType() == bfNotificationTypeWarning)
            if (const auto* prompt = dynamic_cast<const BfNotificationWithPrompt*>(notification.get())) {
                std::lock_guard<std::mutex> guard(self->m_lock);
                self->m_warnings.push_back(prompt->getMessage().ToUtf8());
            }
        return true;
    }

    void SetUp() override
    {
        XpRegistry::SetStoreFolder(registryFolder.path());
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(BF_TEST_RESOURCE_DIR);
        start.notificationHandler = &BfUnreadFullSize::handle;
        start.context = this;
        application = bfCreateApplication(start);
        controller = application->getDocumentController();
        struct File {
            const char* limited;
            const char* whole;
            bool profile, mirrored;
        };
        for (const File& f : {File{"limited.jpg", "whole.jpg", false, false},
                              File{"profiled.jpg", "profiled-whole.jpg", true, false},
                              File{"mirrored.jpg", "mirrored-whole.jpg", false, true}}) {
            const std::vector<uint8_t> bytes = pictureBytes(f.profile, f.mirrored);
            for (const char* name : {f.limited, f.whole})
                std::ofstream(folder.file(name).ToUtf8(), std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    void TearDown() override
    {
        for (BfViewImage* view : views)
            view->detach();
        for (const XpSharedPtr<BfDocument>& document : opened)
            controller->closeDocument(document);
        opened.clear();
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
        BfDocumentReaderJPEG::setUnreadFullSizePixels(BfDocumentReaderJPEG::kUnreadFullSizePixels);
    }

    // Opens the file; with `limited`, under a limit the picture is beyond.
    XpSharedPtr<BfDocument> open(const char* name, bool limited)
    {
        BfDocumentReaderJPEG::setUnreadFullSizePixels(limited ? uint64_t(kWidth) * kHeight - 1
                                                              : BfDocumentReaderJPEG::kUnreadFullSizePixels);
        XpResult result = XP_E_FAIL;
        const XpSharedPtr<BfDocument> document = controller->openDocument(folder.file(name), &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        BfDocumentReaderJPEG::setUnreadFullSizePixels(BfDocumentReaderJPEG::kUnreadFullSizePixels);
        if (document)
            opened.push_back(document);
        return document;
    }

    // Develops the full-size pixmap of the type as a writer does, and waits
    // for it.
    XpSharedPtr<BfPixmap> developed(const XpSharedPtr<BfDocument>& document, int32_t type)
    {
        const XpSharedPtr<BfTransaction> conversion = controller->developFullSize(document, type, 1);
        EXPECT_TRUE(conversion);
        if (!conversion || !bfEventually([&] { return conversion->isFinished(); }))
            return XpSharedPtr<BfPixmap>();
        return document->image(0).pixmap(type, BfImage::kLevelFull);
    }

    // Develops the full-size display whole, as a request without a
    // visible part does, and waits for it.
    XpSharedPtr<BfPixmap> displayedWhole(const XpSharedPtr<BfDocument>& document)
    {
        BfConvertRequest request;
        request.pixmapType = BfPixmap::kTypeDisplay;
        request.colorSpace = 1;
        request.level = BfImage::kLevelFull;
        request.singleLevel = true;
        request.flags = 7;
        request.converterOptions = -1;
        const XpSharedPtr<BfTransaction> display = controller->requestConversion(document, &request, false);
        EXPECT_TRUE(display);
        if (!display || !bfEventually([&] { return display->isFinished(); }))
            return XpSharedPtr<BfPixmap>();
        return document->image(0).pixmap(BfPixmap::kTypeDisplay, BfImage::kLevelFull);
    }

    // The full-size display's tiles over the part done and the document's
    // conversion ended.
    static bool developedIn(const XpSharedPtr<BfDocument>& document, const XpRect& part)
    {
        const XpSharedPtr<BfPixmap> shown = document->image(0).pixmap(BfPixmap::kTypeDisplay, BfImage::kLevelFull);
        const XpSharedPtr<BfTransaction> conversion = document->image(0).conversionTransaction();
        return shown && shown->tiles().allDoneIn(part) && (!conversion || conversion->isFinished());
    }

    // A pane at 100 % showing the part, once it is developed there: its
    // full-size display.
    XpSharedPtr<BfPixmap> shownAtActualPixels(const XpSharedPtr<BfDocument>& document, const XpRect& part,
                                              BfViewImage*& view)
    {
        view = bfCreateView<BfViewImage>();
        views.push_back(view);
        view->setDocument(document);
        {
            BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
            document->viewSettings().setZoom(1.0);
            document->viewSettings().setVisibleRect(part);
        }
        view->refresh();
        if (!bfEventually([&] { return developedIn(document, part); }))
            return XpSharedPtr<BfPixmap>();
        return document->image(0).pixmap(BfPixmap::kTypeDisplay, BfImage::kLevelFull);
    }

    // Whether two displays hold the same colours over the part, byte for
    // byte, naming the first pixel that differs. The development writes a
    // display pixel's three colour bytes and never its fourth, which keeps
    // whatever the pixmap's memory held: two pixmaps differ there as their
    // allocations happen to, and the screen ignores it.
    static bool sameColours(const XpSharedPtr<BfPixmap>& shown, const XpSharedPtr<BfPixmap>& other, const XpRect& part)
    {
        const XpPlaneBase* a = shown->pixels()->GetPlane(0);
        const XpPlaneBase* b = other->pixels()->GetPlane(0);
        for (int32_t y = part.top; y < part.bottom; ++y) {
            for (int32_t x = part.left; x < part.right; ++x) {
                if (!std::equal(a->GetRow(y) + 4 * x, a->GetRow(y) + 4 * x + 3, b->GetRow(y) + 4 * x)) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    return false;
                }
            }
        }
        return true;
    }

    // Holds a part of a full-size display against the file decoded on its
    // own. The colour conversions to the working space and back move a
    // sample by a few steps, more at the blocks' sharp edges; another
    // picture, or this one shifted by a pixel, by far more.
    void expectShowsTheFile(const XpSharedPtr<BfPixmap>& shown, const XpRect& part)
    {
        XpFile file;
        ASSERT_EQ(file.OpenPath(folder.file("limited.jpg"), XP_FILE_READ, XP_SHARE_READ), XP_OK);
        const std::unique_ptr<XpPixmapBgra> decoded =
            XpImageIoJpeg().ReadImageReduced(file, 0, 1, nullptr, true, true);
        ASSERT_TRUE(decoded && shown && shown->pixels());
        ASSERT_EQ(XpSize(shown->width(), shown->height()), XpSize(kWidth, kHeight));
        int worst = 0;
        uint64_t sum = 0;
        for (int32_t y = part.top; y < part.bottom; ++y) {
            const uint8_t* a = shown->pixels()->GetPlane(0)->GetRow(y);
            const uint8_t* b = decoded->GetPlane(0)->GetRow(y);
            for (int32_t i = 4 * part.left; i < 4 * part.right; ++i) {
                if (i % 4 == 3)
                    continue;
                const int d = std::abs(int(a[i]) - int(b[i]));
                worst = std::max(worst, d);
                sum += uint64_t(d);
            }
        }
        EXPECT_LE(double(sum) / (double(part.Width()) * part.Height() * 3), 2.0);
        EXPECT_LE(worst, 40);
    }

    static XpSharedPtr<BfPixmap> fullSizeData(const XpSharedPtr<BfDocument>& document)
    {
        return document->image(0).completePixmap(BfImage::kLevelFull);
    }

    std::vector<std::string> warnings()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_warnings;
    }

    BfTestFolder registryFolder;
    BfTestFolder folder;
    BfApplication* application = nullptr;
    BfDocumentController* controller = nullptr;
    std::vector<XpSharedPtr<BfDocument>> opened;
    std::vector<BfViewImage*> views;

private:
    std::mutex m_lock;
    std::vector<std::string> m_warnings;
};

} // namespace

// The open leaves the full size unread (its planes made, none of its tiles
// done) beside read smaller levels; an export reads it and gives the bytes
// of an open that read it at once, and the display developed from it shows
// the file's picture.
TEST_F(BfUnreadFullSize, TheFullSizeIsReadWhenAConversionNeedsIt)
{
    const XpSharedPtr<BfDocument> limited = open("limited.jpg", true);
    const XpSharedPtr<BfDocument> whole = open("whole.jpg", false);
    ASSERT_TRUE(limited && whole);
    const XpSharedPtr<BfPixmap> data = fullSizeData(limited);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type(), BfPixmap::kTypeEngine);
    EXPECT_EQ(XpSize(data->width(), data->height()), XpSize(kWidth, kHeight));
    EXPECT_FALSE(data->tiles().empty());
    EXPECT_EQ(doneTiles(data), 0);
    for (int32_t level : {BfImage::kLevelSmall, BfImage::kLevelPreview})
        EXPECT_EQ(pixelsOf(limited->image(0).completePixmap(level)), pixelsOf(whole->image(0).completePixmap(level)))
            << "level " << level;
    EXPECT_EQ(limited->imageInformation().imageArea(), whole->imageInformation().imageArea());

    const std::vector<uint8_t> exported = pixelsOf(developed(limited, BfPixmap::kTypeRgb8));
    EXPECT_TRUE(data->tiles().allDone());
    EXPECT_FALSE(exported.empty());
    EXPECT_TRUE(exported == pixelsOf(developed(whole, BfPixmap::kTypeRgb8)));

    // The display of the full size against the file decoded on its own.
    const XpSharedPtr<BfPixmap> shown = displayedWhole(limited);
    ASSERT_TRUE(shown && shown->tiles().allDone());
    expectShowsTheFile(shown, XpRect(0, 0, kWidth, kHeight));
    EXPECT_TRUE(warnings().empty());
}

// A pane showing the picture whole develops the preview level and leaves
// the full size unread; zoomed past what the preview level holds, it asks
// for the full size, which is read and developed.
TEST_F(BfUnreadFullSize, APaneShowingThePictureWholeLeavesItUnreadUntilItsZoomNeedsIt)
{
    const XpSharedPtr<BfDocument> document = open("limited.jpg", true);
    ASSERT_TRUE(document);
    BfViewImage* view = bfCreateView<BfViewImage>();
    views.push_back(view);
    view->setDocument(document);
    {
        BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite> write(*document);
        document->viewSettings().setZoom(0.25);
    }
    view->refresh();
    const XpSharedPtr<BfTransaction> fitted = document->image(0).conversionTransaction();
    ASSERT_TRUE(fitted);
    ASSERT_TRUE(bfEventually([&] { return fitted->isFinished(); }));
    EXPECT_TRUE(view->leftOutFullSize());
    EXPECT_TRUE(document->image(0).pixmap(BfPixmap::kTypeDisplay, BfImage::kLevelPreview)->tiles().allDone());
    EXPECT_EQ(doneTiles(fullSizeData(document)), 0);
    EXPECT_EQ(doneTiles(document->image(0).pixmap(BfPixmap::kTypeDisplay, BfImage::kLevelFull)), 0);

    // Half the size is what the preview level holds: still left out.
    ASSERT_EQ(controller->zoomAtCentre(document, 0.5), XP_OK);
    ASSERT_TRUE(bfEventually([&] { return !document->image(0).conversionTransaction() ||
                                          document->image(0).conversionTransaction()->isFinished(); }));
    EXPECT_EQ(doneTiles(fullSizeData(document)), 0);

    ASSERT_EQ(controller->zoomAtCentre(document, 1.0), XP_OK);
    EXPECT_TRUE(bfEventually([&] {
        const XpSharedPtr<BfPixmap> full = document->image(0).pixmap(BfPixmap::kTypeDisplay, BfImage::kLevelFull);
        return full && full->tiles().allDone();
    }));
    EXPECT_TRUE(fullSizeData(document)->tiles().allDone());
    EXPECT_FALSE(view->leftOutFullSize());
    EXPECT_TRUE(warnings().empty());
}

// A pane at 100 % reads the full size into 8-bit rows and widens and
// develops only the tiles around the part it shows, to the pixels of an
// open that read the level at once, which are the file's own; moved, it
// develops the part it shows then. An export afterwards widens the rest,
// lets the rows go, and gives the bytes of an open that read it at once.
TEST_F(BfUnreadFullSize, APaneAtActualPixelsDevelopsOnlyTheTilesAroundWhatItShows)
{
    const XpSharedPtr<BfDocument> document = open("limited.jpg", true);
    const XpSharedPtr<BfDocument> whole = open("whole.jpg", false);
    ASSERT_TRUE(document && whole);
    const XpRect topLeft(0, 0, 300, 200);
    BfViewImage* view = nullptr;
    const XpSharedPtr<BfPixmap> shown = shownAtActualPixels(document, topLeft, view);
    ASSERT_TRUE(shown);
    const XpSharedPtr<BfPixmap> data = fullSizeData(document);
    // The tiles over the part in view and a ring of one tile: the rest of
    // the picture is neither widened nor developed.
    const XpSize tile = document->imageInformation().tileSize();
    const XpRect around(0, 0, topLeft.right + tile.x, topLeft.bottom + tile.y);
    for (size_t j = 0; j < data->tiles().size(); ++j) {
        const bool near = XpRect::Intersects(shown->tiles()[j]->rect(), around);
        EXPECT_EQ(data->tiles()[j]->isDone(), near) << "tile " << j;
        EXPECT_EQ(shown->tiles()[j]->isDone(), near) << "tile " << j;
    }
    const std::shared_ptr<BfFullSizeBands> bands = document->fullSizeBands();
    ASSERT_TRUE(bands);
    EXPECT_EQ(bands->heldBytes(), size_t(kWidth) * kHeight * 3);

    // Byte for byte the colours an open that read the level at once shows,
    // and the file's own picture.
    const XpSharedPtr<BfPixmap> wholeShown = displayedWhole(whole);
    ASSERT_TRUE(wholeShown && wholeShown->tiles().allDone());
    const auto sameAsWhole = [&](const XpRect& part) { return sameColours(shown, wholeShown, part); };
    EXPECT_TRUE(sameAsWhole(topLeft));
    expectShowsTheFile(shown, topLeft);

    // Moved to the lower right corner, the pane has that part developed.
    const XpRect bottomRight(kWidth - 300, kHeight - 200, kWidth, kHeight);
    view->setVisibleRect(bottomRight);
    ASSERT_TRUE(bfEventually([&] { return developedIn(document, bottomRight); }));
    EXPECT_TRUE(sameAsWhole(bottomRight));
    expectShowsTheFile(shown, bottomRight);
    EXPECT_FALSE(data->tiles().allDone());

    // An export widens the rest and lets the rows go.
    const std::vector<uint8_t> exported = pixelsOf(developed(document, BfPixmap::kTypeRgb8));
    EXPECT_TRUE(data->tiles().allDone());
    EXPECT_FALSE(document->fullSizeBands());
    EXPECT_EQ(bands->heldBytes(), 0u);
    EXPECT_FALSE(exported.empty());
    EXPECT_TRUE(exported == pixelsOf(developed(whole, BfPixmap::kTypeRgb8)));
    EXPECT_TRUE(warnings().empty());
}

// A file whose embedded profile is of none of the known spaces, and one
// stored as a mirror image: the tiles a pane at 100 % widens are converted
// from that profile, or flipped, as an open that read the level at once
// reads its rows, and an export afterwards gives that open's bytes.
TEST_F(BfUnreadFullSize, APaneAtActualPixelsWidensTheRowsAsTheOpenReadsThem)
{
    for (const auto& [name, wholeName] : {std::pair{"profiled.jpg", "profiled-whole.jpg"},
                                          std::pair{"mirrored.jpg", "mirrored-whole.jpg"}}) {
        SCOPED_TRACE(name);
        const XpSharedPtr<BfDocument> document = open(name, true);
        const XpSharedPtr<BfDocument> whole = open(wholeName, false);
        ASSERT_TRUE(document && whole);
        const XpRect part(100, kHeight / 2 - 100, 400, kHeight / 2 + 100);
        BfViewImage* view = nullptr;
        const XpSharedPtr<BfPixmap> shown = shownAtActualPixels(document, part, view);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(document->fullSizeBands());
        const XpSharedPtr<BfPixmap> wholeShown = displayedWhole(whole);
        ASSERT_TRUE(wholeShown && wholeShown->tiles().allDone());
        EXPECT_TRUE(sameColours(shown, wholeShown, part));
        EXPECT_TRUE(pixelsOf(developed(document, BfPixmap::kTypeRgb8)) ==
                    pixelsOf(developed(whole, BfPixmap::kTypeRgb8)));
    }
    EXPECT_TRUE(warnings().empty());
}

// A file that no longer holds the picture when the full size is needed:
// the read is told, naming the file, and nothing of the full size is
// developed from planes it did not fill. Closing a document while its full
// size is read stops the read.
TEST_F(BfUnreadFullSize, AReadThatCannotBeMadeIsToldAndAClosedDocumentStopsIt)
{
    const XpSharedPtr<BfDocument> gone = open("limited.jpg", true);
    ASSERT_TRUE(gone);
    std::filesystem::remove(folder.file("limited.jpg").ToUtf8());
    const XpSharedPtr<BfTransaction> exported = controller->developFullSize(gone, BfPixmap::kTypeRgb8, 1);
    ASSERT_TRUE(exported);
    ASSERT_TRUE(bfEventually([&] { return exported->isFinished(); }));
    EXPECT_NE(exported->getResult(), XP_OK);
    EXPECT_EQ(doneTiles(gone->image(0).pixmap(BfPixmap::kTypeRgb8, BfImage::kLevelFull)), 0);
    EXPECT_EQ(doneTiles(fullSizeData(gone)), 0);
    ASSERT_TRUE(bfEventually([&] { return !warnings().empty(); }));
    EXPECT_NE(warnings().front().find("limited.jpg"), std::string::npos) << warnings().front();

    const XpSharedPtr<BfDocument> closed = open("whole.jpg", true);
    ASSERT_TRUE(closed);
    ASSERT_TRUE(controller->developFullSize(closed, BfPixmap::kTypeRgb8, 1));
    const XpSharedPtr<BfTransaction> read = closed->fullSizeRead();
    ASSERT_TRUE(read);
    EXPECT_EQ(controller->closeDocument(closed), XP_OK);
    EXPECT_TRUE(read->isFinished());
    EXPECT_FALSE(closed->fullSizeRead());
}

} // namespace bf_unread_full_size_test
