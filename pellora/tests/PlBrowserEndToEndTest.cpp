// pellora's thumbnail browser on a real folder: the database accessor
// imports it, the worker reads the files' information and thumbnails, the
// contents view lays the tiles out and draws them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <QImage>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "browser/BbApplication.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIScreen.h"
#include "browser/BbUIStyle.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpPixmap.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "pellora/browser/PlUIViewContents.h"

namespace pl_browser_end_to_end_test {

using namespace browser;
using namespace pellora;

namespace {

// Layout area and screen use the same size, so a tile's bounds can be used directly as pixel
// positions in the screen.
constexpr int32_t kWidth = 900;
constexpr int32_t kHeight = 600;

// Sum of the three channel differences, from 0 to 765. For example 40,150,60 against 30,160,40
// gives 10 + 10 + 20 = 40. The casts to int keep the differences signed.
int distance(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2)
{
    return std::abs(int(r1) - int(r2)) + std::abs(int(g1) - int(g2)) + std::abs(int(b1) - int(b2));
}

class PlBrowserEndToEndTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may use accessor and
    // view without checking them.
    void SetUp() override
    {
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
        ASSERT_NE(accessor, nullptr);
        view.reset(new PlUIViewContents());
    }
    // The view goes before the application, whose records and tables it works with. accessor is
    // only borrowed from the application and must not be used after this.
    void TearDown() override
    {
        view.reset();
        destroyPlApplication();
    }

    // Writes one JPEG and two raw files into pics, the three records the test expects. A failed
    // ASSERT leaves only this helper and not the calling test.
    void writeFolder()
    {
        files.WriteBytes("pics/photo.jpg", browsertest::jpegOf(96, 64, 30, 160, 40));
        for (const auto format : {xpfixtures::RawFormat::Vzk, xpfixtures::RawFormat::Qm2}) {
            xpfixtures::RawFileOptions options;
            options.format = format;
            options.width = 256;
            options.height = 192;
            options.modelCode = format == xpfixtures::RawFormat::Qm2 ? 1 : 258;
            const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
            ASSERT_TRUE(file.error.empty()) << file.error;
            files.WriteBytes(format == xpfixtures::RawFormat::Qm2 ? "pics/image.QM2" : "pics/image.VZK", file.bytes);
        }
    }

    void layOut()
    {
        // The layout call wants somewhere to put both rectangles; nothing here reads them.
        XpRect content, placed;
        view->layout(XpRect(0, 0, kWidth, kHeight), XpRect(0, 0, kWidth, kHeight), &content, &placed, 0);
        // The loop has no body because commitChanges does the work and returns true while there
        // may be more. The limit of 100 keeps a style that never settles from hanging the test.
        for (int i = 0; i < 100 && view->getStyle()->commitChanges(); ++i) {
        }
    }

    // Asks for the visible tiles' pictures until every record has its
    // thumbnail (at most the tests' wait budget); the worker reads them
    // meanwhile.
    bool readAllThumbnails(const BbContentsVector& records)
    {
        // A steady clock is not moved by changes to the system time, so the budget holds.
        const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        for (;;) {
            bool all = true;
            // Once one thumbnail is missing, the && skips the lookup for the remaining records of
            // this round.
            for (const XpSharedPtr<BbContents>& record : records)
                all = all && record->getThumbnail(-1);
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            // Only visible tiles are asked for, so the records must fit in the laid-out area; one
            // outside it would keep the loop going until the budget is spent. Asking again each
            // round also covers tiles whose request has not been served yet.
            view->getStyle()->requestVisiblePixmaps();
            std::this_thread::yield();
        }
    }

    // Compares the record pointers and not the paths, so the record must come from the list given
    // to the view. The returned tile belongs to the style and is good only while the style keeps
    // it; null means that no tile shows the record.
    BbUIObject* tileOf(const XpSharedPtr<BbContents>& record)
    {
        auto* style = dynamic_cast<PlUIStyleContents*>(view->getStyle());
        const auto& tiles = style->getGroupedContents()->children();
        for (const XpSharedPtr<BbUIObject>& object : tiles) {
            const auto* shown = dynamic_cast<const BbUIObjectContents*>(object.get());
            if (shown && shown->getContents() == record)
                return object.get();
        }
        return nullptr;
    }

    xpfixtures::XpTempDir resources{"pellora-end-to-end"};
    xpfixtures::XpTempDir files;
    PlDatabaseAccessor* accessor = nullptr;
    std::unique_ptr<PlUIViewContents> view;
};

} // namespace

TEST_F(PlBrowserEndToEndTest, AnImportedFolderIsReadLaidOutAndDrawn)
{
    writeFolder();
    std::vector<XpString> refused;
    ASSERT_TRUE(accessor->importFiles(files.Path("pics"), false, &refused));
    EXPECT_TRUE(refused.empty());
    const XpSharedPtr<BbContentsVector> records = accessor->getAllContents();
    ASSERT_EQ(records->size(), 3u);

    view->setContentsList(records);
    // The thumbnails are requested through the visible tiles, so a first layout has to place them.
    // The second one, after reading, places them again with the pictures known.
    layOut();
    ASSERT_TRUE(readAllThumbnails(*records));
    layOut();
    // The draw needs a screen to paint into, and the bitmap read below is that screen's.
    ASSERT_EQ(view->recreateScreen(kWidth, kHeight), XP_OK);
    view->getStyle()->draw(view->getScreen());
    const XpPixmapBgrBitmap& pixmap = *view->getScreen().getPixmap();

    // Saves the picture only on request. Pixels are copied one by one because the bitmap and the
    // QImage do not share a byte order.
    if (std::getenv("XP_RENDER_DIR")) {
        QImage image(pixmap.GetWidth(), pixmap.GetHeight(), QImage::Format_RGB888);
        for (int32_t y = 0; y < pixmap.GetHeight(); ++y)
            for (int32_t x = 0; x < pixmap.GetWidth(); ++x) {
                const auto& p = pixmap.GetPixelRow(y)[x];
                image.setPixel(x, y, qRgb(p.red, p.green, p.blue));
            }
        xpSaveTestRender(image, QStringLiteral("pellora-end-to-end.png"));
    }

    // Each tile shows its record's thumbnail: colours taken across the
    // picture read from the file are painted inside the tile.
    for (const XpSharedPtr<BbContents>& record : *records) {
        SCOPED_TRACE(record->getPath().ToUtf8());
        BbUIObject* tile = tileOf(record);
        ASSERT_NE(tile, nullptr);
        const XpSharedPtr<XpPixmapBase> thumbnail = record->getThumbnail(-1);
        // The sampling below steps four bytes per pixel, so any other pixmap type has to stop the
        // test here.
        const auto* picture = dynamic_cast<const XpPixmapBgra*>(thumbnail.get());
        ASSERT_NE(picture, nullptr);
        const XpRect& bounds = tile->getPreviousBounds();
        // The loops below index the bitmap with these bounds unchecked. Right and bottom are
        // exclusive, so they may equal the bitmap's size.
        ASSERT_TRUE(bounds.left >= 0 && bounds.top >= 0 && bounds.right <= pixmap.GetWidth() &&
                    bounds.bottom <= pixmap.GetHeight());
        // The centre and four points at the quarters, as fractions of the picture. In a 160 by 120
        // thumbnail, 3/4 and 1/4 mean column 120 and row 30.
        for (const auto& [fx, fy] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}, std::pair{3, 3}}) {
            const uint8_t* sample = picture->GetData() +
                                    static_cast<ptrdiff_t>(picture->GetHeight() * fy / 4) * picture->GetStride() +
                                    4 * (picture->GetWidth() * fx / 4);
            bool found = false;
            // The picture may be scaled and placed anywhere in the tile, so the whole tile is
            // searched for the colour. The difference of 24 leaves room for scaling; the sample is
            // stored blue first, so index 2 is red.
            for (int32_t y = bounds.top; y < bounds.bottom && !found; ++y)
                for (int32_t x = bounds.left; x < bounds.right && !found; ++x) {
                    const auto& p = pixmap.GetPixelRow(y)[x];
                    found = distance(p.red, p.green, p.blue, sample[2], sample[1], sample[0]) <= 24;
                }
            EXPECT_TRUE(found) << fx << "/4, " << fy << "/4";
        }
        const int32_t x = (bounds.left + bounds.right) / 2;
        const int32_t y = (bounds.top + bounds.bottom) / 2;
        const auto& painted = pixmap.GetPixelRow(y)[x];
        // Only the JPEG has a colour known in advance. Its check is tied to a place, the middle of
        // the tile, which the search above is not.
        if (record->getPath().ToUtf8().ends_with("photo.jpg")) {
            EXPECT_LE(distance(painted.red, painted.green, painted.blue, 30, 160, 40), 40);
        }
    }
}

// A flat JPEG is painted flat: every pixel inside the tile's picture (but
// its outermost ring, where the smoothing meets the tile's frame) is the
// file's colour, in upright and lying shapes alike.
TEST_F(PlBrowserEndToEndTest, FlatJpegsArePaintedFlatAcrossTheirWholePicture)
{
    struct Flat {
        const char* name;
        int width, height;
        uint8_t red, green, blue;
    };
    // One upright shape, 3 to 4, and one lying, 4 to 3, so a picture with its sides swapped cannot
    // pass both.
    const Flat flats[] = {{"pics/blue.jpg", 240, 320, 50, 70, 200}, {"pics/yellow.jpg", 320, 240, 230, 200, 30}};
    for (const Flat& flat : flats) {
        xpfixtures::JpegRecipe recipe;
        recipe.width = flat.width;
        recipe.height = flat.height;
        // Ignores the position, so the picture is one flat colour. The colour is captured by value
        // and does not depend on the loop variable.
        recipe.pixel = [flat](int, int, uint8_t rgb[3]) {
            rgb[0] = flat.red;
            rgb[1] = flat.green;
            rgb[2] = flat.blue;
        };
        files.WriteBytes(flat.name, xpfixtures::MakeJpeg(recipe));
    }
    std::vector<XpString> refused;
    ASSERT_TRUE(accessor->importFiles(files.Path("pics"), false, &refused));
    const XpSharedPtr<BbContentsVector> records = accessor->getAllContents();
    ASSERT_EQ(records->size(), 2u);

    view->setContentsList(records);
    layOut();
    ASSERT_TRUE(readAllThumbnails(*records));
    layOut();
    ASSERT_EQ(view->recreateScreen(kWidth, kHeight), XP_OK);
    view->getStyle()->draw(view->getScreen());
    const XpPixmapBgrBitmap& pixmap = *view->getScreen().getPixmap();

    for (const XpSharedPtr<BbContents>& record : *records) {
        const std::string path = record->getPath().ToUtf8();
        SCOPED_TRACE(path);
        // Matched by name, since the order of the imported records need not be that of the array.
        const Flat& flat = path.ends_with("blue.jpg") ? flats[0] : flats[1];
        BbUIObject* tile = tileOf(record);
        ASSERT_NE(tile, nullptr);
        const XpRect& bounds = tile->getPreviousBounds();
        ASSERT_TRUE(bounds.left >= 0 && bounds.top >= 0 && bounds.right <= pixmap.GetWidth() &&
                    bounds.bottom <= pixmap.GetHeight());
        // The picture's rectangle: the box around every pixel of the file's
        // colour (stripes would still reach across the whole picture).
        int32_t left = bounds.right, top = bounds.bottom, right = bounds.left, bottom = bounds.top;
        // The box starts inside out, with left at the tile's right edge, so the first matching
        // pixel sets all four sides. Right and bottom are kept one past the last match. Without a
        // match the width is not positive and the size check fails.
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x) {
                const auto& p = pixmap.GetPixelRow(y)[x];
                if (distance(p.red, p.green, p.blue, flat.red, flat.green, flat.blue) <= 12) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
            }
        const int32_t fw = right - left, fh = bottom - top;
        // More than 40 pixels a side rules out a few stray matches, and it keeps the division for
        // the shape away from zero.
        ASSERT_GT(fw, 40);
        ASSERT_GT(fh, 40);
        // The picture keeps the file's shape.
        EXPECT_NEAR(double(fw) / fh, double(flat.width) / flat.height, 0.05);
        int64_t wrong = 0, total = 0;
        std::string first;
        // Leaves out two pixels on every side, where smoothing mixes in the frame. A box of 100 by
        // 100 is checked on 96 by 96, or 9216 pixels.
        for (int32_t y = top + 2; y < top + fh - 2; ++y)
            for (int32_t x = left + 2; x < left + fw - 2; ++x) {
                const auto& p = pixmap.GetPixelRow(y)[x];
                ++total;
                if (distance(p.red, p.green, p.blue, flat.red, flat.green, flat.blue) > 12) {
                    // Keeps the position and colour of the first wrong pixel only, which is enough
                    // to find the fault from the message.
                    if (first.empty())
                        first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p.red) + " " +
                                std::to_string(p.green) + " " + std::to_string(p.blue);
                    ++wrong;
                }
            }
        EXPECT_GT(total, 0);
        // At most one pixel in a hundred may be off, in whole numbers: of 9216 pixels, 92 pass
        // (9200) and 93 fail (9300).
        EXPECT_LE(wrong * 100, total) << wrong << " of " << total << " pixels off, first " << first;
    }
}

} // namespace pl_browser_end_to_end_test
