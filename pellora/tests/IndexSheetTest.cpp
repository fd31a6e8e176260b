/*
 * Checks the index sheet from cell geometry through captions and printing to the on-screen
 * preview. A layout is computed once from paper size and resolution, then used to place items on
 * printed pages or scaled for the screen, while pictures and captions are fetched item by item
 * through a callback. Most print tests use a job that keeps its pages as images, so single pixels
 * can be examined; one writes a real PDF. Numbers are easy to follow because 254 pixels per inch
 * makes ten pixels a millimetre.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "IndexPrintFixtures.h"
#include "XpTestRender.h"
#include "base/XpDateTime.h"
#include "browser/BbContents.h"
#include "ui/UiString.h"
#include "fixtures/XpTempDir.h"
#include "pellora/print/IndexSheet.h"
#include "platform/XpPrintProvider.h"

namespace index_sheet_test {

using namespace pellora;

namespace {

// 254 pixels per inch: ten pixels to the millimetre.
constexpr int32_t kDpi = 254;

using pellora_test::ImageJob;
using pellora_test::itemColor;
using pellora_test::PrintLog;
using pellora_test::solid;

// A4 with about 4 mm margins: 202 x 289 mm printable.
constexpr int32_t kA4Width = 2020;
constexpr int32_t kA4Height = 2890;


// A picture with structure in both directions, to compare pixel by pixel.
QImage pattern(int32_t w, int32_t h)
{
    // Red rises from left to right, green from top to bottom, and blue alternates in blocks of ten
    // pixels, so a shifted, flipped or rescaled copy does not compare equal.
    QImage image(w, h, QImage::Format_RGB32);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x / 10 + y / 10) % 2 ? 220 : 30));
    return image;
}

// Looks for a pixel darker than mid-grey; right and bottom are exclusive. A light colour does not
// count as ink: item 3's green has a grey value of about 129. Tests that need an empty picture
// area therefore also check that its centre is white.
bool hasInk(const QImage& page, const XpRect& r)
{
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (qGray(page.pixel(x, y)) < 128)
                return true;
    return false;
}

QPoint centre(const XpRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

} // namespace

// At 254 pixels per inch a cell is 400 x 500 and the margin is 100 on each side. Portrait A4 gives
// (2020 - 200) / 400 = 4 columns and (2890 - 200) / 500 = 5 rows, rounded down, hence 20 cells.
// Landscape gives 6 columns and 3 rows. The smallest paper with a cell is thus 600 x 700.
TEST(IndexSheetLayout, CountsCellsForPaperAndOrientation)
{
    struct Case {
        int32_t width, height, dpi;
        size_t cells;
        int32_t columns;
    } cases[] = {
        {kA4Width, kA4Height, kDpi, 20, 4}, // portrait: 4 x 5
        {kA4Height, kA4Width, kDpi, 18, 6}, // landscape: 6 x 3
        {2386, 3413, 300, 20, 4},           // the same paper at 300 pixels per inch
        {599, 699, kDpi, 0, 0},             // one pixel short of a cell and its margins
        {600, 700, kDpi, 1, 1},
        {kA4Width, kA4Height, 0, 0, 0},     // no resolution
        {0, kA4Height, kDpi, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.dpi);
        const std::vector<IndexSheetCell> cells = indexSheetLayout(c.width, c.height, c.dpi);
        ASSERT_EQ(cells.size(), c.cells);
        // Only a layout with more than one row has a cell at this index, so the empty and
        // single-cell cases skip the check.
        if (cells.size() > size_t(c.columns)) {
            EXPECT_EQ(cells[size_t(c.columns)].cell.left, cells[0].cell.left); // the next row starts left
            EXPECT_EQ(cells[size_t(c.columns)].cell.top, cells[0].cell.bottom);
        }
        for (const IndexSheetCell& cell : cells) {
            EXPECT_LE(cell.cell.right, c.width);
            EXPECT_LE(cell.cell.bottom, c.height);
        }
    }
}

TEST(IndexSheetLayout, PlacesImageAndCaptionsInsideTheCell)
{
    const std::vector<IndexSheetCell> cells = indexSheetLayout(kA4Width, kA4Height, kDpi);
    ASSERT_EQ(cells.size(), 20u);
    const IndexSheetCell& c = cells[5]; // second row, second column
    // Column 1 starts at 100 + 400 = 500 and row 1 at 100 + 500 = 600. The picture is inset by 50,
    // which leaves a square of 300, and both captions share its left and right edges.
    EXPECT_EQ(c.cell, XpRect(500, 600, 900, 1100));
    EXPECT_EQ(c.image, XpRect(550, 650, 850, 950)); // a square 5 mm inside
    EXPECT_EQ(c.caption1, XpRect(550, 970, 850, 1020));
    EXPECT_EQ(c.caption2, XpRect(550, 1021, 850, 1070));

    // On screen: every length scaled by the on-screen over the printed size.
    const std::vector<IndexSheetCell> screen = indexSheetScreenLayout(cells, XpRect(10, 20, 212, 309), kA4Width, kA4Height);
    ASSERT_EQ(screen.size(), cells.size());
    EXPECT_EQ(screen[5].cell, XpRect(60, 80, 100, 130));
    EXPECT_EQ(screen[5].image, XpRect(65, 85, 95, 115));
}

TEST(IndexSheetLayout, CaptionsAreTheFileNameAndTheShootingDate)
{
    browser::BbContents contents(XpString(u"a"), XpSharedPtr<browser::BbContents>(),
                                 XpString(u"/photos/2026/DSC_0042.NEF"));
    IndexSheetEntry entry = indexSheetCaptions(contents);
    EXPECT_EQ(entry.fileName, QStringLiteral("DSC_0042.NEF"));
    EXPECT_TRUE(entry.shotAt.isEmpty()); // no date known yet
    EXPECT_TRUE(entry.image.isNull());

    // The seconds are 33 because those digits occur nowhere else in this date and time, so finding
    // them in the caption would mean that seconds were printed.
    const XpDateTime shot(2026, 5, 1, 14, 7, 33);
    contents.setDateTimeOriginal(shot);
    entry = indexSheetCaptions(contents);
    EXPECT_EQ(entry.shotAt, uiToQString(shot.FormatDate(0)) + QLatin1Char(' ') + uiToQString(shot.FormatTime(1)));
    EXPECT_FALSE(entry.shotAt.contains(QStringLiteral("33"))); // hours and minutes only
}

TEST(IndexSheetPrint, FillsPagesInOrderWithFittedImagesAndCaptions)
{
    const std::vector<IndexSheetCell> layout = indexSheetLayout(kA4Width, kA4Height, kDpi);
    ASSERT_EQ(layout.size(), 20u);
    const QImage exact = pattern(300, 300);
    PrintLog log;
    ImageJob job(log, QSize(kA4Width, kA4Height));
    std::vector<int32_t> progress;
    IndexPrintRequest request;
    request.title = "sheet";
    // With 20 cells to a page, 45 items fill two pages and leave five for the third.
    request.itemCount = 45;
    request.dpi = kDpi;
    request.entry = [&](int32_t i) {
        IndexSheetEntry e;
        if (i == 0)
            e.image = solid(200, 100, itemColor(0)); // wide: fitted into the square's middle band
        else if (i == 1)
            e.image = exact;                          // exactly the square's size
        else if (i != 2)                              // item 2 could not be opened
            e.image = solid(100, 100 + i, itemColor(i));
        e.fileName = QStringLiteral("IMG_%1.NEF").arg(i, 4, 10, QLatin1Char('0'));
        e.shotAt = QStringLiteral("2026-05-01 10:%1").arg(i, 2, 10, QLatin1Char('0'));
        return e;
    };
    request.progress = [&](int32_t done, int32_t total) {
        EXPECT_EQ(total, 45);
        progress.push_back(done);
        // Returning true lets the printing go on; false cancels it.
        return true;
    };
    int32_t pages = 0;
    EXPECT_EQ(printIndexSheets(job, layout, request, &pages), IndexPrintResult::Printed);
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(log.pages.size(), 3u);
    EXPECT_EQ(log.begins, 1);
    EXPECT_EQ(log.ends, 1);
    // One report per item, including item 2, which has no picture.
    ASSERT_EQ(progress.size(), 45u);
    EXPECT_EQ(progress.back(), 45);
    xpSaveTestRender(log.pages[0], QStringLiteral("IndexSheetPage1.png"));
    xpSaveTestRender(log.pages[2], QStringLiteral("IndexSheetPage3.png"));

    // Item 0 (2:1) fitted into the square (150, 150, 450, 450): a band 150 high, centred.
    const QImage& first = log.pages[0];
    // Scaled to 300 x 150, the picture leaves (300 - 150) / 2 = 75 white above it, so it covers y
    // from 225 to 375. The samples at 220 and 230 lie just on either side of its upper edge.
    EXPECT_EQ(first.pixelColor(300, 160), QColor(Qt::white));
    EXPECT_EQ(first.pixelColor(300, 300), itemColor(0));
    EXPECT_EQ(first.pixelColor(155, 230), itemColor(0));
    EXPECT_EQ(first.pixelColor(155, 220), QColor(Qt::white));
    // Item 1 at its own size: the page holds the picture's pixels as they are.
    EXPECT_EQ(first.copy(550, 150, 300, 300), exact);
    // Item 2 has no image: an empty square, its captions still drawn.
    const IndexSheetCell& c2 = layout[2];
    EXPECT_FALSE(hasInk(first, c2.image));
    EXPECT_TRUE(hasInk(first, c2.caption1));
    EXPECT_TRUE(hasInk(first, c2.caption2));
    // Captions stay inside their lines: nothing drawn between the cells.
    EXPECT_FALSE(hasInk(first, XpRect(layout[0].caption1.right, layout[0].cell.top, layout[1].caption1.left,
                                      layout[0].cell.bottom)));

    // Page 2 starts with item 20; page 3 holds items 40 to 44 in its first five cells.
    EXPECT_EQ(log.pages[1].pixelColor(centre(layout[0].image)), itemColor(20));
    const QImage& last = log.pages[2];
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(last.pixelColor(centre(layout[size_t(i)].image)), itemColor(40 + i)) << i;
    // The white check at the centre catches a light picture that hasInk would miss.
    for (size_t i = 5; i < layout.size(); ++i) {
        EXPECT_FALSE(hasInk(last, layout[i].cell)) << i;
        EXPECT_EQ(last.pixelColor(centre(layout[i].image)), QColor(Qt::white)) << i;
    }
}

// Each block has its own log and job, so the counts of begun and ended jobs belong to one case.
// The rule throughout is that a job which was begun is ended exactly once, and one that never
// began is not ended.
TEST(IndexSheetPrint, FailuresEndTheJobWithoutEndlessPages)
{
    IndexPrintRequest request;
    request.itemCount = 45;
    request.dpi = kDpi;
    // No progress callback is set in this shared request: reporting is optional, and without it a
    // print simply runs on.
    request.entry = [](int32_t i) { return IndexSheetEntry{solid(10, 10, itemColor(i)), QStringLiteral("a"), {}}; };
    const std::vector<IndexSheetCell> layout = indexSheetLayout(kA4Width, kA4Height, kDpi);
    const QSize page(kA4Width, kA4Height);

    {   // A paper without a cell starts no job at all.
        PrintLog log;
        ImageJob job(log, page);
        // 500 x 500 is below the 600 x 700 that one cell needs at this resolution, so the layout
        // is empty.
        EXPECT_EQ(printIndexSheets(job, indexSheetLayout(500, 500, kDpi), request), IndexPrintResult::NoCells);
        EXPECT_EQ(log.begins, 0);
    }
    {   // The second page cannot start: the first is printed and the job ended.
        PrintLog log;
        // Pages are numbered from 0 here, so 1 makes the second page fail.
        log.failNewPageAt = 1;
        ImageJob job(log, page);
        int32_t pages = 0;
        EXPECT_EQ(printIndexSheets(job, layout, request, &pages), IndexPrintResult::PageFailed);
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(log.pages.size(), 1u);
        EXPECT_EQ(log.ends, 1);
    }
    {   // The document cannot start.
        PrintLog log;
        log.failBegin = true;
        ImageJob job(log, page);
        EXPECT_EQ(printIndexSheets(job, layout, request), IndexPrintResult::BeginFailed);
        EXPECT_EQ(log.ends, 0);
    }
    {   // Cancelled at item 25: two pages printed, the job ended, nothing more rendered.
        PrintLog log;
        ImageJob job(log, page);
        int32_t rendered = 0;
        // Works on a copy, so that the callbacks set here do not affect the blocks after it.
        IndexPrintRequest cancelling = request;
        cancelling.entry = [&](int32_t i) {
            ++rendered;
            return request.entry(i);
        };
        // Progress comes after an item is drawn and counts from 1. At 25 it returns false, by
        // which time page one holds 20 items and page two holds five; the part-filled page is
        // kept.
        cancelling.progress = [](int32_t done, int32_t) { return done < 25; };
        EXPECT_EQ(printIndexSheets(job, layout, cancelling), IndexPrintResult::Cancelled);
        EXPECT_EQ(rendered, 25);
        EXPECT_EQ(log.pages.size(), 2u);
        EXPECT_EQ(log.ends, 1);
    }
    {   // Nothing to print.
        PrintLog log;
        ImageJob job(log, page);
        IndexPrintRequest empty = request;
        empty.itemCount = 0;
        EXPECT_EQ(printIndexSheets(job, layout, empty), IndexPrintResult::NothingToPrint);
        EXPECT_EQ(log.begins, 0);
    }
}

TEST(IndexSheetPrint, PdfPrinterWritesOneFileOfSeveralPages)
{
    xpfixtures::XpTempDir dir("IndexSheetPdf");
    const std::string pdf = dir.Native("index.pdf");
    const std::shared_ptr<XpPrintProvider> provider = xpCreateSystemPrintProvider();
    const std::unique_ptr<XpPrintDevice> device = provider->OpenPrinter(XP_PDF_PRINTER_NAME);
    ASSERT_TRUE(device);
    XpPrintDeviceMode mode;
    ASSERT_TRUE(device->ReadDeviceMode(mode));
    // The output file has to be in the mode before CreateJob receives it.
    mode.outputFile = pdf;
    XpPrintPageMetrics metrics;
    ASSERT_TRUE(device->GetPageMetrics(mode, metrics));
    const std::vector<IndexSheetCell> layout =
        indexSheetLayout(metrics.printableWidth, metrics.printableHeight, mode.resolution);
    ASSERT_FALSE(layout.empty());

    IndexPrintRequest request;
    request.title = "index";
    // One item more than two full pages forces a third page, whatever number of cells the
    // printer's paper gives.
    request.itemCount = int32_t(2 * layout.size() + 1);
    request.dpi = mode.resolution;
    request.entry = [](int32_t i) { return IndexSheetEntry{solid(40, 30, itemColor(i)), QStringLiteral("n"), {}}; };
    const std::unique_ptr<XpPrintJob> job = device->CreateJob(mode);
    ASSERT_TRUE(job);
    int32_t pages = 0;
    EXPECT_EQ(printIndexSheets(*job, layout, request, &pages), IndexPrintResult::Printed);
    EXPECT_EQ(pages, 3);

    // The job object still exists at this point, so the file must be complete once
    // printIndexSheets returns, not only when the job is destroyed.
    std::ifstream in(pdf, std::ios::binary);
    ASSERT_TRUE(in) << "no file written";
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    int32_t pageObjects = 0; // "/Type /Page", not "/Type /Pages"
    for (size_t at = bytes.find("/Page"); at != std::string::npos; at = bytes.find("/Page", at + 1)) {
        // Takes up to six bytes before the match, enough for "/Type" with or without a space after
        // it; near the start of the file it takes what there is. The byte after "/Page" then tells
        // a page object from the "/Pages" tree node.
        const std::string before = bytes.substr(at >= 6 ? at - 6 : 0, at >= 6 ? 6 : at);
        const bool typed = before.find("/Type") != std::string::npos;
        if (typed && at + 5 < bytes.size() && bytes[at + 5] != 's')
            ++pageObjects;
    }
    EXPECT_EQ(pageObjects, 3);
    EXPECT_EQ(dir.EntryNames().size(), 1u); // no temporary left beside it
}

TEST(IndexSheetPreview, DrawsTheFirstPageFromThumbnails)
{
    const std::vector<IndexSheetCell> print = indexSheetLayout(kA4Width, kA4Height, kDpi);
    // 404 x 578 is 2020 / 5 by 2890 / 5, set 20 pixels in from the edges of the 444 x 618 preview.
    const XpRect onScreen(20, 20, 20 + 404, 20 + 578); // a fifth of the printed size
    const std::vector<IndexSheetCell> screen = indexSheetScreenLayout(print, onScreen, kA4Width, kA4Height);
    QImage preview(444, 618, QImage::Format_RGB32);
    preview.fill(Qt::white);
    std::vector<int32_t> asked;
    {
        // The painter lives in a scope of its own so that it has finished with the image before
        // the image is saved and sampled.
        QPainter painter(&preview);
        const int32_t height = indexScreenCaptionHeight(onScreen.Height(), kA4Height, kDpi);
        // The caption height shrinks by the same ratio as the page, 578 / 2890, in whole pixels
        // rounded down.
        EXPECT_EQ(height, 578 * indexCaptionPixelHeight(kDpi) / kA4Height);
        // Starts at item 0 with 25 available, but the 20 cells limit how many entries are
        // requested.
        EXPECT_TRUE(paintIndexPage(painter, screen, 0, 25, indexCaptionFont(height), [&](int32_t i) {
            asked.push_back(i);
            IndexSheetEntry e;
            if (i != 3) // a tile without a thumbnail
                e.image = solid(160, 120, itemColor(i));
            e.fileName = QStringLiteral("IMG_%1.JPG").arg(i);
            e.shotAt = QStringLiteral("01/05/2026 10:00");
            return e;
        }));
    }
    xpSaveTestRender(preview, QStringLiteral("IndexSheetPreview.png"));
    ASSERT_EQ(asked.size(), 20u); // the first page only
    EXPECT_EQ(asked.back(), 19);
    // The first cell, one in the second row and the last cell: a wrong offset or row step would
    // move at least one off its colour.
    for (int32_t i : {0, 5, 19})
        EXPECT_EQ(preview.pixelColor(centre(screen[size_t(i)].image)), itemColor(i)) << i;
    EXPECT_FALSE(hasInk(preview, screen[3].image));
    // Item 3's own colour would be too light for hasInk, so this check is what proves that no
    // picture was drawn.
    EXPECT_EQ(preview.pixelColor(centre(screen[3].image)), QColor(Qt::white));
    EXPECT_TRUE(hasInk(preview, screen[3].caption1));
}

} // namespace index_sheet_test
