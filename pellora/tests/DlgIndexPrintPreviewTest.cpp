// pellora's print dialogs driven through their controls, with printers of
// the test's own whose pages are painted into images: the index-sheet
// dialog's preview, layout and jobs of several pages, its warnings and
// failures, the rendering of an item for print, and the single-image
// dialog's differences from the converter's.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QKeyEvent>
#include <QTimer>

#include "IndexPrintFixtures.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapQMT.h"
#include "framework/BfTile.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewPrintPreview.h"
#include "imaging/XpCmmManager.h"
#include "imaging/XpPixmap.h"
#include "pellora/print/DlgIndexPrintPreview.h"
#include "pellora/common/DlgProgressSimple.h"
#include "pellora/common/PlFramework.h"
#include "platform/XpCms.h"
#include "platform/XpPrintProvider.h"
#include "ui/UiApp.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFileDialog.h"
#include "XpTestModal.h"

namespace dlg_index_print_preview_test {

using namespace pellora;

namespace {

using Bgra = XpPixelBGRA<uint8_t>;

using pellora_test::ImageJob;
using pellora_test::itemColor;
using pellora_test::PrintLog;
using pellora_test::solid;

// A sheet in device pixels at 254 pixels per inch (ten to the millimetre),
// without media types or colour management.
xptest::TestSheet sheet(int32_t width = 2100, int32_t height = 2970, int32_t margin = 40, std::string profile = {})
{
    // Ten device pixels make a millimetre here, so the defaults are a 210 x 297 mm sheet with 4 mm
    // margins. The printable area is 2100 - 2 * 40 = 2020 by 2970 - 2 * 40 = 2890 pixels, the two
    // numbers the tests pass to the layout functions as their reference.
    xptest::TestSheet sheet;
    sheet.width = width;
    sheet.height = height;
    sheet.margin = margin;
    sheet.profile = std::move(profile);
    sheet.resolution = 254;
    sheet.icm = XP_PRINT_ICM_NONE;
    sheet.media.clear();
    return sheet;
}

// Keys as a person types them.
void press(QWidget& widget, int key, const QString& text = QString())
{
    // Both events are sent, not posted, so the widget has handled the key by the time the function
    // returns. The modifier state is empty; a key that should enter a character needs its text as
    // well as its code.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&widget, &up);
}

// The midpoint is rounded by integer division. A picture fitted centrally into a cell covers this
// point whatever its proportions, so one pixel is enough to identify it.
QPoint centre(const XpRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// Tells whether a caption was painted, without depending on fonts: one pixel darker than mid grey
// is enough. Right and bottom are exclusive, and the rectangle must lie inside the image.
bool hasInk(const QImage& image, const XpRect& r)
{
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

// Fixture for dialogs that run modally against a provider held in memory. A test fills the tiles
// or opens a document, builds a dialog and hands its steps to show(), which performs them inside
// the modal loop; afterwards the test reads the recorded prompts and the provider's log. The
// tiles, provider and prompt list belong to the fixture and so outlive the dialogs made in a test
// body.
class PlPrintDialogTest : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        // The framework comes up before the UiApp, and TearDown goes the opposite way.
        PlFrameworkFixture::SetUp();
        app = std::make_unique<UiApp>();
        provider = std::make_shared<xptest::TestPrintProvider>();
        provider->firstIsDefault = true;
        provider->printers = {{"Photo Printer", sheet()}};
    }
    void TearDown() override
    {
        // Documents created by a test are registered with the manager, which would otherwise still
        // find them by path. They are removed while the application and the framework are still
        // up.
        for (const XpSharedPtr<BfDocument>& d : documents)
            bfDocumentManager()->removeDocument(d);
        app.reset();
        PlFrameworkFixture::TearDown();
    }

    // Tiles of records named IMG_nnnn.VZK, each with a 60 x 40 thumbnail of
    // its colour except those listed without one.
    void makeTiles(int32_t count, std::vector<int32_t> withoutThumbnail = {})
    {
        // The thumbnails of an earlier call are kept, since that list only owns pixmaps; the tiles
        // start afresh, so a test may call this once per pass.
        tiles.clear();
        for (int32_t i = 0; i < count; ++i) {
            char name[32];
            // The number is the tile's position padded to four digits: tile 7 becomes
            // IMG_0007.VZK, the name a test later looks for in the warning.
            std::snprintf(name, sizeof name, "/photos/IMG_%04d.VZK", i);
            XpSharedPtr<browser::BbContents> contents = pellora_test::record(name);
            // The modulo keeps the minute valid for any count; tile 61 would get 14:01 again.
            contents->setDateTimeOriginal(XpDateTime(2026, 5, 1, 14, i % 60, 0));
            if (std::find(withoutThumbnail.begin(), withoutThumbnail.end(), i) == withoutThumbnail.end()) {
                XpSharedPtr<XpPixmapBgra> thumbnail(new XpPixmapBgra);
                EXPECT_EQ(thumbnail->Allocate(60, 40), XP_OK);
                // The colour is derived from the index, so a painted pixel tells which tile landed
                // in a cell.
                const QColor c = itemColor(i);
                for (int32_t y = 0; y < 40; ++y)
                    for (int32_t x = 0; x < 60; ++x) {
                        Bgra& p = thumbnail->GetPixelRow(y)[x];
                        p.blue = uint8_t(c.blue());
                        p.green = uint8_t(c.green());
                        p.red = uint8_t(c.red());
                        p.alpha = 255;
                    }
                contents->setThumbnail(thumbnail, -1);
                thumbnails.push_back(thumbnail); // records hold them weakly, as the cache does
            }
            tiles.push_back(XpSharedPtr<browser::BbUIObjectContents>(new browser::BbUIObjectContents(contents)));
        }
    }

    // Builds the dialog without showing it. It receives the address of the fixture's tile vector,
    // so that vector must not go away while the dialog is in use. Prompts are recorded and
    // answered with OK at once; a real message box would block the test.
    std::unique_ptr<DlgIndexPrintPreview> makeIndexDialog()
    {
        auto dialog = std::make_unique<DlgIndexPrintPreview>(nullptr, provider);
        dialog->setItems(&tiles);
        dialog->setJobTitle(u"Holiday.PLW");
        dialog->setPromptHandler([this](int32_t code, const XpString& text, uint32_t style) {
            prompts.push_back({code, text.ToUtf8(), style});
            return uint32_t(bfPromptOk);
        });
        dialog->resize(780, 540);
        return dialog;
    }

    // Shows the dialog, runs the steps once its lists are filled; they may
    // end it, else it is cancelled.
    static int32_t show(DlgPrintPreview& dialog, const std::function<void(DlgPrintPreview&)>& steps)
    {
        // The first timer fires once DoModal spins its event loop, and the second is queued behind
        // what is pending by then. Steps run directly before DoModal would meet a dialog that is
        // not up yet.
        QTimer::singleShot(0, [&dialog, steps] {
            QTimer::singleShot(0, [&dialog, steps] {
                steps(dialog);
                // Ending with 2 makes the answer tell the outcomes apart: 1 comes from a finished
                // job, 2 from a dialog that was still open after the steps. A failed ASSERT leaves
                // just the steps' own lambda, so the dialog is ended here even then and the test
                // does not hang.
                if (dialog.isRunning())
                    dialog.endDialog(2);
            });
        });
        return dialog.DoModal();
    }

    // RGB32 pixels read back with full alpha, which makes them directly comparable with qRgb
    // values.
    static QImage grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A loaded document of the path with ready preview and print pixmaps of
    // the colour, as a preview pane leaves it.
    XpSharedPtr<BfDocument> openDocumentWithPixmaps(const char* path, int32_t w, int32_t h, QColor colour)
    {
        // The document is registered with the manager under its path, and that is how renderTile
        // comes upon it later. The fixture's list keeps it for removal in TearDown.
        XpSharedPtr<BfDocument> document = bfDocumentManager()->createDocument(BfDocument::kKindRaw, true);
        document->setPath(XpString::FromUtf8(path));
        document->setLoaded(true);
        documents.push_back(document);
        // The developed chain at full size gives the picture its shape.
        XpSharedPtr<BfPixmap> data(new BfPixmapQMT);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be
        // used in a function that returns a document.
        EXPECT_EQ(data->allocate(w, h), XP_OK);
        document->image(0).setPixmap(data, 3);
        XpSharedPtr<BfPixmap> display(new BfPixmapCache(6));
        EXPECT_EQ(display->allocate(w, h), XP_OK);
        display->setSource(data);
        document->image(0).setPixmap(display, 3);
        // The two cache pixmaps differ in type and level, preview at 1 and print at 3, but share
        // colour space 1, the one the tests ask renderTile for when colour management is off.
        for (auto [type, level, space] : {std::tuple{BfViewPrintPreview::kPreviewPixmapType, 1, 1},
                                          std::tuple{BfViewPrintPreview::kPrintPixmapType, 3, 1}}) {
            XpSharedPtr<BfPixmap> p(new BfPixmapCache(type));
            EXPECT_EQ(p->allocate(w, h), XP_OK);
            p->setColorSpace(space);
            auto* pixels = static_cast<XpPixmapBgra*>(p->pixels());
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    Bgra& px = pixels->GetPixelRow(y)[x];
                    px.blue = uint8_t(colour.blue());
                    px.green = uint8_t(colour.green());
                    px.red = uint8_t(colour.red());
                    px.alpha = 255;
                }
            // One finished tile spans the whole pixmap, so no part of it is left to convert and a
            // render can take the pixels as they are.
            XpSharedPtr<BfTile> tile(new BfTile(p, XpRect(0, 0, w, h)));
            tile->setDone();
            p->tiles().push_back(tile);
            document->image(0).setPixmap(p, level);
        }
        return document;
    }

    // One call of the prompt handler. The text is kept as UTF-8 so that it can be searched and
    // compared as a std::string.
    struct Prompt {
        int32_t code;
        std::string text;
        uint32_t style;
    };

    std::unique_ptr<UiApp> app;
    std::shared_ptr<xptest::TestPrintProvider> provider;
    DlgIndexPrintPreview::Tiles tiles;
    // Sole strong owner of the thumbnails on the test's side; without it they could vanish as soon
    // as makeTiles returns.
    std::vector<XpSharedPtr<XpPixmapBgra>> thumbnails;
    std::vector<XpSharedPtr<BfDocument>> documents;
    // Grows over a whole test, so counts are cumulative unless the test clears it.
    std::vector<Prompt> prompts;
};

} // namespace

// Twenty-five tiles are more than the 20 cells of a portrait sheet, so the preview has to stop at
// the first sheet. Geometry is checked first against values computed from the dialog's size, then
// the painted pixels at those positions.
TEST_F(PlPrintDialogTest, IndexPreviewShowsTheFirstSheetFromThumbnailsInBothOrientations)
{
    makeTiles(25, {3});
    auto dialog = makeIndexDialog();
    const DlgPrintPreview::Template& ids = dialog->ids();
    show(*dialog, [&](DlgPrintPreview& d) {
        auto& index = static_cast<DlgIndexPrintPreview&>(d);
        // No fit and fill; portrait whatever the pictures' shape.
        EXPECT_FALSE(d.control<QRadioButton>(ids.fit)->isVisible());
        EXPECT_FALSE(d.control<QRadioButton>(ids.fill)->isVisible());
        EXPECT_TRUE(d.control<QRadioButton>(ids.portrait)->isChecked());
        EXPECT_EQ(ids.printers, 1042u);

        // A4 with 4 mm margins at 254 pixels per inch: 4 x 5 cells.
        ASSERT_EQ(index.printLayout().size(), 20u);
        EXPECT_EQ(index.screenLayout().size(), 20u);
        const XpRect area = d.previewArea();
        const int32_t column = d.control<QWidget>(ids.controlColumn)->width();
        // For a dialog 540 pixels high the area runs from 16 to 524. Its width depends on the
        // control column, which is measured because its size may vary with the platform's style.
        EXPECT_EQ(area, XpRect(16, 16, d.width() - (column + 48) + 16, d.height() - 16));
        const XpRect page = d.pageRect();
        const XpRect printable = d.printableRect();
        // The sheet fitted into the area shrunk by 16, centred.
        XpRect inner = area;
        // A negative inflation moves every side inwards by 16. The sheet keeps its proportions, so
        // it has to fill this rectangle in at least one direction, and an odd remainder may put
        // the centring off by one pixel.
        inner.Inflate(-16, -16);
        EXPECT_TRUE(page.Height() == inner.Height() || page.Width() == inner.Width());
        EXPECT_LE(std::abs((page.left - inner.left) - (inner.right - page.right)), 1);
        // Screen pixels per device pixel. If the height limits the sheet in a 540 pixel dialog,
        // the page is 508 - 32 = 476 high, s is about 0.160, and the 40 pixel margin becomes
        // int(6.4 + 0.5) = 6 pixels.
        const double s = double(page.Height()) / 2970.0;
        EXPECT_EQ(printable.left, page.left + int32_t(s * 40 + 0.5));
        // The screen cells must be the print cells scaled into the printable rectangle, not a
        // layout of their own; otherwise the preview could show another arrangement than the paper
        // gets.
        EXPECT_EQ(index.screenLayout(),
                  indexSheetScreenLayout(index.printLayout(), printable, 2020, 2890));

        const QImage shot = grab(d);
        xpSaveTestRender(shot, QStringLiteral("index-print-dialog-portrait.png"));
        // Three greys are told apart: the surroundings, the edge of the sheet and the edge of the
        // printable area. The first point is outside the sheet, which starts at least 16 pixels
        // further in; the other two are five pixels down to stay clear of the corners.
        EXPECT_EQ(shot.pixel(area.left + 3, area.top + 3), qRgb(198, 198, 198));
        EXPECT_EQ(shot.pixel(page.left, page.top + 5), qRgb(87, 87, 87));
        EXPECT_EQ(shot.pixel(printable.left, printable.top + 5), qRgb(200, 200, 200));
        // Each of the first 20 tiles: its thumbnail in the square, captions
        // under it; the tile without a thumbnail has its captions only.
        for (size_t i = 0; i < 20; ++i) {
            const IndexSheetCell& cell = index.screenLayout()[i];
            SCOPED_TRACE(i);
            // Tile 3 has no thumbnail, so bare paper shows where its picture would be.
            const QRgb expected = i == 3 ? qRgb(255, 255, 255) : itemColor(int32_t(i)).rgb();
            EXPECT_EQ(shot.pixel(centre(cell.image)), expected);
            EXPECT_TRUE(hasInk(shot, cell.caption1));
        }

        // Landscape: 6 x 3.
        d.control<QRadioButton>(ids.landscape)->click();
        EXPECT_EQ(index.printLayout().size(), 18u);
        EXPECT_EQ(index.screenLayout().size(), 18u);
        const QImage wide = grab(d);
        xpSaveTestRender(wide, QStringLiteral("index-print-dialog-landscape.png"));
        EXPECT_EQ(wide.pixel(centre(index.screenLayout()[17].image)), itemColor(17).rgb());

        // Resizing lays the screen cells out again on the new sheet.
        const XpRect before = index.screenLayout()[0].cell;
        d.resize(1000, 700);
        QCoreApplication::processEvents();
        EXPECT_NE(index.screenLayout()[0].cell, before);
        // Width and height of the printable area change places in landscape: 2890 by 2020.
        EXPECT_EQ(index.screenLayout(), indexSheetScreenLayout(index.printLayout(), d.printableRect(), 2890, 2020));
    });
    EXPECT_TRUE(prompts.empty());
}

// With margin 0 the printable rectangle coincides with the page. If its light frame were still
// drawn, it would cover the dark page edge on the same pixels; the test therefore wants the dark
// edge with white paper right beside it.
TEST_F(PlPrintDialogTest, ABorderlessPaperShowsNoPrintableFrame)
{
    provider->printers = {{"Borderless", sheet(2100, 2970, 0)}};
    makeTiles(1);
    auto dialog = makeIndexDialog();
    show(*dialog, [&](DlgPrintPreview& d) {
        EXPECT_EQ(d.printableRect(), d.pageRect());
        const QImage shot = grab(d);
        const XpRect page = d.pageRect();
        EXPECT_EQ(shot.pixel(page.left, page.top + 5), qRgb(87, 87, 87));
        EXPECT_EQ(shot.pixel(page.left + 1, page.top + 5), qRgb(255, 255, 255));
    });
}

// Cards A and B have equal sizes on purpose: the second warning can then come from the change of
// printer alone, not from a change of dimensions.
TEST_F(PlPrintDialogTest, APaperTooSmallForACellWarnsOncePerPaperAndDisablesPrint)
{
    // 59 x 69 mm printable: one millimetre short of a cell with its margins.
    provider->printers = {{"Card A", sheet(590, 690, 0)}, {"Card B", sheet(590, 690, 0)}, {"Photo", sheet()}};
    makeTiles(3);
    auto dialog = makeIndexDialog();
    const DlgPrintPreview::Template& ids = dialog->ids();
    show(*dialog, [&](DlgPrintPreview& d) {
        auto& index = static_cast<DlgIndexPrintPreview&>(d);
        EXPECT_TRUE(index.printLayout().empty());
        // The warning was already given while the dialog opened, before the steps ran.
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].code, 10004);
        EXPECT_EQ(prompts[0].text, bfGetString(u"Menu/New/05").ToUtf8());
        // Guards the comparison above, which would also hold if the string were missing and both
        // sides were empty.
        EXPECT_FALSE(prompts[0].text.empty());
        EXPECT_FALSE(d.control<QPushButton>(ids.print)->isEnabled());

        // Resizing: not told again.
        for (int32_t w : {800, 820, 900}) {
            // Three different widths, so that each call is a real change of size and causes a new
            // layout.
            d.resize(w, 560);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(prompts.size(), 1u);
        // Print through its command while disabled: no job.
        d.executeCommand(ids.print);
        EXPECT_EQ(provider->log.jobs, 0);

        // Another printer with the same small paper: told again, once.
        auto* printers = d.control<QComboBox>(ids.printers);
        // Setting the index from code does not emit activated, which Qt reserves for a choice by
        // the user. The signal is therefore emitted by hand, here and wherever a test picks from a
        // combo box.
        printers->setCurrentIndex(1);
        emit printers->activated(1);
        EXPECT_EQ(prompts.size(), 2u);
        // A paper with cells enables Print.
        printers->setCurrentIndex(2);
        emit printers->activated(2);
        EXPECT_EQ(prompts.size(), 2u);
        EXPECT_EQ(index.printLayout().size(), 20u);
        EXPECT_TRUE(d.control<QPushButton>(ids.print)->isEnabled());
    });
}

// Forty-five items on sheets of 20 give pages of 20, 20 and 5. The renderer stands in for opening
// the files, so the job can be followed item by item and made to fail at a chosen one.
TEST_F(PlPrintDialogTest, IndexPrintFillsAsManyPagesAsTheItemsNeedInOneJob)
{
    makeTiles(45);
    auto dialog = makeIndexDialog();
    std::vector<int32_t> rendered;
    dialog->setRenderer([&](const browser::BbUIObjectContents& tile, int32_t colorSpace) {
        EXPECT_EQ(colorSpace, 1);
        // The tile is identified by its address, so the job must pass the very objects of the
        // fixture's vector. An unknown one would give index 45 and trip the later checks.
        const int32_t i = int32_t(std::find_if(tiles.begin(), tiles.end(),
                                               [&](const auto& t) { return t.get() == &tile; }) -
                                  tiles.begin());
        rendered.push_back(i);
        // While the job runs its controls take no input; Print again
        // starts nothing.
        if (i == 3) {
            EXPECT_FALSE(dialog->control<QComboBox>(dialog->ids().printers)->isEnabled());
            // A re-entrant Print, issued from inside the running job. Were it accepted, the log
            // would show a second job and more than 45 items would have been rendered.
            dialog->executeCommand(dialog->ids().print);
        }
        // Item 7 cannot be opened: no picture, captions only.
        return i == 7 ? QImage() : solid(300, 200, itemColor(i));
    });
    // The job runs to its end within executeCommand and closes the dialog itself, so show() has
    // nothing left to cancel and the answer is 1.
    const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) { d.executeCommand(d.ids().print); });
    EXPECT_EQ(answer, 1);
    // Told once, at the end, by name: the one error of the job.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].code, 10004);
    EXPECT_NE(prompts[0].text.find("IMG_0007.VZK"), std::string::npos) << prompts[0].text;
    // A neighbour that did render must not be named along with the failed item.
    EXPECT_EQ(prompts[0].text.find("IMG_0006.VZK"), std::string::npos) << prompts[0].text;
    EXPECT_EQ(provider->log.jobs, 1);
    ASSERT_EQ(provider->log.pages.size(), 3u);
    EXPECT_EQ(dialog->pagesPrinted(), 3);
    EXPECT_EQ(provider->log.titles, std::vector<std::string>{"Holiday.PLW"});
    EXPECT_EQ(rendered.size(), 45u);

    // Reference layout computed from the printable size. Its coordinates are used on the logged
    // pages without adding the 40 pixel margin, so those images begin at the corner of the
    // printable area.
    const std::vector<IndexSheetCell> layout = indexSheetLayout(2020, 2890, 254);
    ASSERT_EQ(layout.size(), 20u);
    for (int32_t item = 0; item < 45; ++item) {
        SCOPED_TRACE(item);
        // Items fill the cells in order: item 27 is on page 27 / 20 = 1 in cell 27 % 20 = 7, and
        // item 44 is on page 2 in cell 4.
        const QImage& page = provider->log.pages[size_t(item / 20)];
        const IndexSheetCell& cell = layout[size_t(item % 20)];
        // A 3:2 picture fitted into the square, centred.
        XpRect placed(0, 0, 300, 200);
        // Fitting 300 x 200 into a square of side S gives S by 2/3 S, with a band of S/6 left
        // above and below. That is why a pixel two rows under the top of the square has to be
        // white.
        placed.FitInto(cell.image);
        const QRgb expected = item == 7 ? qRgb(255, 255, 255) : itemColor(item).rgb();
        EXPECT_EQ(page.pixel(centre(placed)), expected);
        EXPECT_EQ(page.pixel(centre(cell.image).x(), cell.image.top + 2), qRgb(255, 255, 255));
        EXPECT_TRUE(hasInk(page, cell.caption1));
        EXPECT_TRUE(hasInk(page, cell.caption2));
    }
    // The last page holds five cells.
    EXPECT_FALSE(hasInk(provider->log.pages[2], layout[5].caption1));
    xpSaveTestRender(provider->log.pages[0], QStringLiteral("index-print-page-1.png"));
    xpSaveTestRender(provider->log.pages[2], QStringLiteral("index-print-page-3.png"));
}

// Uses the system's provider in place of the test's own, so a real PDF file is written and
// examined. The dialog is put together here because makeIndexDialog would hand it the in-memory
// printers.
TEST_F(PlPrintDialogTest, ThePdfPrinterReceivesTheWholeIndexAsOneFile)
{
    const std::string pdf = temp.Native("index.pdf");
    makeTiles(25);
    auto dialog = std::make_unique<DlgIndexPrintPreview>(nullptr, xpCreateSystemPrintProvider());
    dialog->setJobTitle(u"trip.PLW");
    dialog->setItems(&tiles);
    dialog->setPromptHandler([this](int32_t code, const XpString& text, uint32_t style) {
        prompts.push_back({code, text.ToUtf8(), style});
        return uint32_t(bfPromptOk);
    });
    dialog->setRenderer([](const browser::BbUIObjectContents&, int32_t) { return solid(30, 20, Qt::darkGreen); });
    // The printer name is stored before the dialog is shown, so that the dialog starts with the
    // PDF printer as its remembered choice.
    XpRegistry* key = bfOpenRegistryKey(u"IndexPrint");
    ASSERT_NE(key, nullptr);
    key->SetString(u"Printer", XpString::FromUtf8(XP_PDF_PRINTER_NAME));
    XpRegistry::Close(key);
    const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) {
        EXPECT_EQ(d.control<QComboBox>(d.ids().printers)->currentText(), XP_PDF_PRINTER_NAME);
        // The file is named after the workspace.
        xptest::whenModal([&](QWidget& modal) {
            auto& files = dynamic_cast<UiFileDialog&>(modal);
            auto* edit = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("trip.pdf"));
            files.setDirectory(QString::fromStdString(temp.Native("")));
            // Typed without an extension, while the file is read back as index.pdf, so the suffix
            // has to be supplied along the way.
            edit->setText(QStringLiteral("index"));
            files.accept();
        });
        d.executeCommand(d.ids().print);
    });
    EXPECT_EQ(answer, 1);
    // No prompt is expected; listing each one makes a failed job explain itself in the test
    // output.
    for (const Prompt& p : prompts)
        ADD_FAILURE() << p.code << ": " << p.text;
    // A4 to the edges: 4 x 5 cells, two pages.
    EXPECT_EQ(dialog->printLayout().size(), 20u);
    EXPECT_EQ(dialog->pagesPrinted(), 2);
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the file's signature.
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    int32_t pages = 0;
    // The search text is also the beginning of "/Type /Pages", the node of the page tree.
    // Comparing twelve characters leaves that one out, so just the single pages are counted.
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 2);
}

// The renderer is called from within the job, which lets the test press Esc at an exact moment,
// during the sixth item. That item is still completed and printed, and the seventh is not begun.
TEST_F(PlPrintDialogTest, EscInTheProgressWindowCancelsTheJobAndKeepsTheDialog)
{
    makeTiles(30);
    auto dialog = makeIndexDialog();
    int32_t rendered = 0;
    dialog->setRenderer([&](const browser::BbUIObjectContents&, int32_t) {
        if (++rendered == 6) {
            DlgProgressSimple* progress = nullptr;
            // The progress window is created by the job and not handed out, so it is looked up
            // among the visible top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = dynamic_cast<DlgProgressSimple*>(w); p && p->isVisible())
                    progress = p;
            EXPECT_NE(progress, nullptr);
            if (progress) {
                EXPECT_GT(progress->position(), 0);
                press(*progress, Qt::Key_Escape);
            }
        }
        return solid(20, 20, Qt::red);
    });
    const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) {
        d.executeCommand(d.ids().print);
        // The job has returned by now. The dialog must still be running with its controls enabled
        // again, so that the user can change something and print anew.
        EXPECT_TRUE(d.isRunning());
        EXPECT_TRUE(d.control<QComboBox>(d.ids().printers)->isEnabled());
    });
    EXPECT_EQ(answer, 2);
    // A cancelled job is the user's wish and not an error, so nothing is reported.
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(rendered, 6);
    ASSERT_EQ(provider->log.pages.size(), 1u);
    const IndexSheetCell last = indexSheetLayout(2020, 2890, 254)[5];
    const IndexSheetCell next = indexSheetLayout(2020, 2890, 254)[6];
    EXPECT_EQ(provider->log.pages[0].pixel(centre(last.image)), QColor(Qt::red).rgb());
    EXPECT_EQ(provider->log.pages[0].pixel(centre(next.image)), qRgb(255, 255, 255));
}

// Thirty items need two sheets. The first is printed and the start of the second fails, which
// leaves one page in the log, one counted page and a single message.
TEST_F(PlPrintDialogTest, APageThatCannotStartEndsTheJobReportedWithTheDialogOpen)
{
    makeTiles(30);
    provider->log.failNewPageAt = 1;
    auto dialog = makeIndexDialog();
    dialog->setRenderer([](const browser::BbUIObjectContents&, int32_t) { return solid(20, 20, Qt::red); });
    const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) {
        d.executeCommand(d.ids().print);
        EXPECT_TRUE(d.isRunning());
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].code, 10004);
        EXPECT_EQ(prompts[0].text, bfGetString(u"Errors/Print/Failed").ToUtf8());
    });
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(provider->log.pages.size(), 1u);
    EXPECT_EQ(dialog->pagesPrinted(), 1);
}

// Run twice, first with no profile picked and then with the printer's. The expected colours are
// computed by transforming the same source pixel directly, so the printed pixel can be compared
// exactly.
TEST_F(PlPrintDialogTest, ColourManagedIndexPrintConvertsFromAdobeRgbToThePrinterProfile)
{
    // The printer's own profile: a wide-gamut space, far from sRGB. No
    // printer profile is installed for it, so nothing is chosen at first:
    // the Adobe RGB pixels go out in sRGB; picked, they go to its space.
    const std::string profile = temp.Native("printer-wide.icc");
    ASSERT_TRUE(XpCmsProfile::CreateRgb({0.3457, 0.3585}, {0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177}, 1.8,
                                        "Wide")
                    ->SaveToFile(profile));
    const QColor source(40, 180, 90);
    // The pixel transformed directly, perceptual.
    auto direct = [&](const XpCmsProfile& to) {
        // The transform works in place on one pixel in blue, green, red, alpha order, hence the
        // reversed indices when the result is turned into a QRgb.
        uint8_t bgra[4] = {uint8_t(source.blue()), uint8_t(source.green()), uint8_t(source.red()), 255};
        XpCmsTransform::CreateBgra8(*DlgPrintPreview::adobeRgbProfile(), to, XpCmsIntent::Perceptual)
            ->Apply(bgra, 1, 1, 4);
        return qRgb(bgra[2], bgra[1], bgra[0]);
    };
    const QRgb inSrgb = direct(*XpCmsProfile::CreateSrgb());
    const QRgb inPrinterSpace = direct(*XpCmsProfile::OpenFile(profile));
    // If two of these colours were equal, the test could not tell a conversion from none, or one
    // target space from the other.
    ASSERT_NE(inSrgb, source.rgb());
    ASSERT_NE(inPrinterSpace, inSrgb);

    for (bool pick : {false, true}) {
        SCOPED_TRACE(pick);
        provider->printers = {{"Photo", sheet(2100, 2970, 40, profile)}};
        // A fresh log for each pass, as the checks below expect exactly one page.
        provider->log = PrintLog{};
        makeTiles(1);
        auto dialog = makeIndexDialog();
        dialog->setRenderer([&](const browser::BbUIObjectContents&, int32_t colorSpace) {
            // With colour management on, the item is asked for in space 2, whose pixels are then
            // taken as Adobe RGB; without it the other tests see 1.
            EXPECT_EQ(colorSpace, 2);
            return solid(200, 200, source);
        });
        const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) {
            auto* managed = d.control<QCheckBox>(d.ids().colorManagement);
            // The setting is remembered between dialogs, so the second pass may open with the box
            // already ticked; an unconditional click would then switch it off.
            if (!managed->isChecked())
                managed->click();
            ASSERT_TRUE(managed->isChecked());
            auto* profiles = d.control<QComboBox>(d.ids().profiles);
            EXPECT_TRUE(profiles->isEnabled());
            ASSERT_GE(d.profilePaths().size(), 1u);
            EXPECT_EQ(d.profilePaths()[0], XpString::FromUtf8(profile));
            // The list may also hold profiles installed on the machine, and one of those might be
            // preselected. The unpicked case is therefore checked only when the printer's own
            // profile is the sole entry.
            if (d.profilePaths().size() == 1) {
                EXPECT_EQ(profiles->currentIndex(), -1);
            }
            if (pick) {
                profiles->setCurrentIndex(0);
                emit profiles->activated(0);
            }
            d.executeCommand(d.ids().print);
        });
        EXPECT_EQ(answer, 1);
        ASSERT_EQ(provider->log.pages.size(), 1u);
        const IndexSheetCell cell = indexSheetLayout(2020, 2890, 254)[0];
        const QRgb printed = provider->log.pages[0].pixel(centre(cell.image));
        if (pick) {
            EXPECT_EQ(printed, inPrinterSpace);
        } else if (dialog->profilePaths().size() == 1) {
            EXPECT_EQ(printed, inSrgb);
        }
    }
    // Remembered under the index dialog's own key.
    XpRegistry* key = bfOpenRegistryKeyReadOnly(u"IndexPrint");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetInt(u"ColorManagement", 0), 1);
    EXPECT_EQ(key->GetString(u"Printer", XpString()), XpString(u"Photo"));
    XpRegistry::Close(key);
}

// Covers three kinds of item in turn: one whose document is already open, one that stands for a
// stored version, and one whose file does not exist. renderTile is static, so no dialog is needed.
TEST_F(PlPrintDialogTest, RenderingAnItemUsesAnOpenDocumentAndLeavesItOpen)
{
    const XpSharedPtr<BfDocument> open = openDocumentWithPixmaps("/photos/IMG_OPEN.VZK", 30, 20, Qt::blue);
    XpSharedPtr<browser::BbContents> contents = pellora_test::record("/photos/IMG_OPEN.VZK");
    browser::BbUIObjectContents tile(contents);
    const QImage image = DlgIndexPrintPreview::renderTile(tile, 1, 5000);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(30, 20));
    EXPECT_EQ(image.pixel(15, 10), QColor(Qt::blue).rgb());
    // Still open, with the preview's document untouched.
    EXPECT_EQ(bfDocumentManager()->findDocument(u"/photos/IMG_OPEN.VZK").get(), open.get());
    EXPECT_TRUE(open->isLoaded());

    // A tile of a stored version: the document is printed with that
    // version's settings.
    for (int32_t id : {0, 1}) {
        // Version 0 gets colour mode 2 and version 1 gets mode 5; the differing values show later
        // whose settings are in force.
        BfVersionData version;
        version.setId(id);
        version.parameters().SetColorMode(id == 1 ? 5 : 2);
        open->versions().addVersion(version, false);
    }
    open->versions().setAppliedVersionId(0);
    open->image(0).developmentParameters().SetColorMode(2);
    browser::BbUIObjectContents versionTile(contents);
    versionTile.setVersionIndex(1);
    int32_t modeWhileRendering = 0;
    // The colour mode of slot 0 while the view converts: the version's.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The probe fires while renderTile waits, because that wait processes events. Keeping the
        // maximum means that seeing mode 5 a single time is enough, whatever is read before or
        // after it.
        modeWhileRendering = std::max(modeWhileRendering, open->image(0).developmentParameters().GetColorMode());
    });
    probe.start(1);
    // The picture is not looked at, only the settings in force during the call, so a short limit
    // of 200 ms will do.
    DlgIndexPrintPreview::renderTile(versionTile, 1, 200);
    probe.stop();
    EXPECT_EQ(modeWhileRendering, 5);
    // The preview's document shows its own version again.
    EXPECT_EQ(open->versions().appliedVersionId(), 0);
    EXPECT_EQ(open->image(0).developmentParameters().GetColorMode(), 2);

    // A file that cannot be opened: no picture.
    browser::BbUIObjectContents missing(pellora_test::record(temp.Native("missing.VZK")));
    EXPECT_TRUE(DlgIndexPrintPreview::renderTile(missing, 1, 5000).isNull());
    // The failed attempt must not leave a document registered under that path.
    EXPECT_FALSE(bfDocumentManager()->findDocument(XpString::FromUtf8(temp.Native("missing.VZK"))));
}

// The document counts as loaded but has no pixmaps, so the wait can end only through its limit.
TEST_F(PlPrintDialogTest, AConversionThatNeverEndsIsGivenUpAfterTheTimeout)
{
    // Open, but nothing of it is ever converted.
    XpSharedPtr<BfDocument> stuck = bfDocumentManager()->createDocument(BfDocument::kKindRaw, true);
    stuck->setPath(u"/photos/IMG_STUCK.VZK");
    stuck->setLoaded(true);
    documents.push_back(stuck);
    browser::BbUIObjectContents tile(pellora_test::record("/photos/IMG_STUCK.VZK"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(DlgIndexPrintPreview::renderTile(tile, 1, 200).isNull());
    // Far above the 200 ms limit, so a slow machine does not fail the test; it shows that the wait
    // ends, not how precisely.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(bfDocumentManager()->findDocument(u"/photos/IMG_STUCK.VZK").get(), stuck.get());
}

// The preview reader closes its document once the preview is developed: a
// tile rendered from it meanwhile does not wait out the timeout for a
// conversion that was withdrawn with the document, but opens the file
// itself (here it cannot: no picture, and the wait has ended).
TEST_F(PlPrintDialogTest, AnOpenDocumentClosedByItsOwnerIsNotWaitedFor)
{
    XpSharedPtr<BfDocument> borrowed = bfDocumentManager()->createDocument(BfDocument::kKindRaw, true);
    borrowed->setPath(u"/photos/IMG_CLOSED.VZK");
    borrowed->setLoaded(true);
    documents.push_back(borrowed);
    browser::BbUIObjectContents tile(pellora_test::record("/photos/IMG_CLOSED.VZK"));
    QTimer owner;
    owner.setSingleShot(true);
    // The close happens on the same thread, from the event processing inside renderTile, about 30
    // ms into its wait.
    QObject::connect(&owner, &QTimer::timeout, [&] { getBfDocumentController()->closeDocument(borrowed); });
    owner.start(30);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(DlgIndexPrintPreview::renderTile(tile, 1, 120000).isNull());
    // The limit passed to renderTile is 120 seconds, so returning within 20 proves that the
    // closing ended the wait and not the timeout.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_FALSE(borrowed->isLoaded());
    EXPECT_FALSE(bfDocumentManager()->findDocument(u"/photos/IMG_CLOSED.VZK"));
}

// Uses the plain DlgPrintPreview with the pellora template, where the picture decides the
// orientation and a number of copies can be entered. The second half goes through the two open
// functions with an empty printer list.
TEST_F(PlPrintDialogTest, SingleImageDialogTakesZeroCopiesAsOneAndWarnsWithoutPrinters)
{
    const XpSharedPtr<BfDocument> document = openDocumentWithPixmaps("/photos/IMG_0001.VZK", 40, 60, Qt::red);
    DlgPrintPreview dialog(nullptr, provider, printPelloraTemplate());
    dialog.setDocument(document);
    dialog.setVersion(2);
    EXPECT_EQ(dialog.view().version(), 2);
    const DlgPrintPreview::Template& ids = dialog.ids();
    show(dialog, [&](DlgPrintPreview& d) {
        EXPECT_TRUE(d.control<QRadioButton>(ids.portrait)->isChecked()); // 40 x 60: portrait
        EXPECT_TRUE(d.control<QRadioButton>(ids.fit)->isVisible());
        auto* copies = d.control<QSpinBox>(ids.copies);
        // Keys go to the line edit inside the spin box, as they would when a person types.
        QLineEdit* edit = copies->findChild<QLineEdit*>();
        struct Case {
            const char* typed;
            int32_t copies;
        } cases[] = {{"0", 1}, {"12000", 9999}, {"", 1}, {"7", 7}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            copies->setFocus();
            edit->selectAll();
            // Clears the selected text. For the empty case nothing is typed after it, so the field
            // is left blank.
            press(*edit, Qt::Key_Backspace);
            for (QChar ch : QString::fromUtf8(c.typed))
                press(*edit, Qt::Key_0 + (ch.unicode() - '0'), QString(ch));
            // Emitted by hand because the test does not move the focus. The entry is brought into
            // 1 to 9999 at this point, in the dialog's value and in the field alike.
            emit copies->editingFinished(); // the field loses the focus
            EXPECT_EQ(d.copies(), c.copies);
            EXPECT_EQ(copies->value(), c.copies);
            EXPECT_TRUE(d.control<QPushButton>(ids.print)->isEnabled());
        }
        xpSaveTestRender(grab(d), QStringLiteral("print-dialog-pellora.png"));
        // Landscape: the 2:3 picture fitted into the wide printable area.
        d.control<QRadioButton>(ids.landscape)->click();
        const QImage wide = grab(d);
        xpSaveTestRender(wide, QStringLiteral("print-dialog-pellora-landscape.png"));
        const XpRect printable = d.printableRect();
        EXPECT_GT(printable.Width(), printable.Height());
        // In a wide area the height is the limit: in one of 300 x 210, for example, the 40 x 60
        // picture would become 140 x 210, centred with 80 pixels of paper on either side. The
        // pixel just left of it must therefore be white.
        const XpRect placed = d.placeImage(printable, 40, 60);
        EXPECT_EQ(placed.Height(), printable.Height());
        EXPECT_EQ(wide.pixel(centre(placed)), qRgb(255, 0, 0));
        EXPECT_EQ(wide.pixel(placed.left - 3, centre(placed).y()), qRgb(255, 255, 255));
    });

    // Without a printer: the warning, and no dialog.
    provider->printers.clear();
    prompts.clear();
    const int32_t answer = openSinglePrint(nullptr, document, -1, [this](int32_t code, const XpString& text, uint32_t) {
        prompts.push_back({code, text.ToUtf8(), 0});
        return uint32_t(bfPromptOk);
    }, provider);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, bfGetString(u"Warnings/Print/Unprepared").ToUtf8());
    EXPECT_EQ(openIndexPrint(nullptr, tiles, u"x.PLW", nullptr,
                             [this](int32_t, const XpString&, uint32_t) {
                                 prompts.push_back({0, {}, 0});
                                 return uint32_t(bfPromptOk);
                             },
                             provider),
              0);
    // The list was not cleared in between: one warning from the single print and one from the
    // index print.
    EXPECT_EQ(prompts.size(), 2u);
}

} // namespace dlg_index_print_preview_test
