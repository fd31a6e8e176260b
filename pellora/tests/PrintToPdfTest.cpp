// pellora prints to a PDF file on a machine without a print queue: the main
// window as the program makes it, a generated RAW file and JPEGs imported
// through File > Add Files, File > Print and File > Index Print, the PDF
// printer chosen and the file named in the save dialog. The written pages
// are rasterised and held against what the print preview showed; the file
// opens for printing behind a progress window while the window's events
// keep running, and the JPEG's first-open note is shown and answered there.
// Headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "MainFrameFixture.h"
#include "XpTestPdf.h"
#include "XpTestRender.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfViewPrintPreview.h"
#include "imaging/XpPrinter.h"
#include "pellora/BrowserViewManager.h"
#include "pellora/DlgIndexPrintPreview.h"
#include "pellora/DlgOpenProgress.h"
#include "pellora/LfConfiguration.h"
#include "pellora/MainFrame.h"
#include "pellora/MessageBoxRequest.h"
#include "pellora/WorkspaceManager.h"
#include "ui/DlgMessage.h"
#include "ui/DlgPageSetup.h"
#include "ui/DlgPrintPreview.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

using namespace pellora;

namespace {

using pellora_test::MainFrameFixture;

struct Rgb {
    uint8_t r, g, b;
};

// The JPEGs' colours, one each.
const Rgb kColours[] = {{200, 40, 40}, {40, 160, 60}, {40, 60, 200}, {220, 180, 30}, {150, 50, 170}, {30, 170, 180}};

// Runs the steps once the modal window is one the test waits for (checked
// every few milliseconds, at most the tests' wait budget): nested windows
// come up in their own order.
void whenModalIs(const std::function<bool(QWidget&)>& wanted, const std::function<void(QWidget&)>& steps,
                 const char* what)
{
    auto* poll = new QTimer;
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    QObject::connect(poll, &QTimer::timeout, [poll, wanted, steps, end, what] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool found = modal && wanted(*modal);
        if (!found && std::chrono::steady_clock::now() < end)
            return;
        poll->stop();
        poll->deleteLater();
        if (!found) {
            ADD_FAILURE() << "no " << what << " came up";
            return;
        }
        steps(*modal);
    });
    poll->start(5);
}

template <class T>
void whenModalOf(std::function<void(T&)> steps)
{
    whenModalIs([](QWidget& w) { return dynamic_cast<T*>(&w) != nullptr; },
                [steps](QWidget& w) { steps(dynamic_cast<T&>(w)); }, typeid(T).name());
}

class PrintsToPdf : public MainFrameFixture {
protected:
    PrintsToPdf()
    {
        boxes.answer = 1;
        std::filesystem::create_directories(Native("out"));
        std::filesystem::create_directories(Native("pictures"));
    }

    // The window shown with the files imported through File > Add Files.
    std::unique_ptr<MainFrame> frameWith(const std::vector<XpString>& paths)
    {
        auto frame = frameWithImported(paths);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        frame->configuration().layoutMode() = false;
        return frame;
    }

    XpString writeRaw(const std::string& name, uint32_t width, uint32_t height)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Vzk;
        options.width = width;
        options.height = height;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        EXPECT_EQ(xpfixtures::SaveRawFile(raw.bytes, Native("pictures/" + name)), "");
        return Path("pictures/" + name);
    }

    XpString writeJpeg(const std::string& name, int width, int height, Rgb colour)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.pixel = [colour](int, int, uint8_t rgb[3]) {
            rgb[0] = colour.r;
            rgb[1] = colour.g;
            rgb[2] = colour.b;
        };
        return WriteBytes("pictures/" + name, xpfixtures::MakeJpeg(recipe));
    }

    // The file's tile selected and with the focus, as after a click.
    static void focusTileOf(MainFrame& frame, const XpString& path)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles) {
            if (!tile->getContents() || tile->getContents()->getPath() != path)
                continue;
            frame.browserViewManager().clearSelection();
            frame.browserViewManager().selectTile(tile, true);
            const XpSharedPtr<browser::BbUIView> view = frame.browserViewManager().getView();
            if (view && view->getStyle())
                view->getStyle()->setFocus(tile, true);
            frame.workspaceManager().updateSelectionState();
            return;
        }
        ADD_FAILURE() << "no tile of " << path.ToUtf8();
    }

    // The menu item of the command, enabled as the menu shows it, clicked.
    static void clickMenuItem(MainFrame& frame, uint32_t command)
    {
        frame.updateMenuDisplay();
        QAction* action = frame.window().commandAction(command);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }

    // The save dialog named in "out" once it comes up; an empty name
    // cancels it.
    void nameTheFile(const std::string& name)
    {
        const std::string folder = Native("out");
        whenModalOf<UiFileDialog>([folder, name](UiFileDialog& save) { xptest::nameThePdf(save, folder, name); });
    }

    struct Preview : xptest::PreviewedPage {
        bool shown = false;
        // The orientation chosen for the picture when the dialog opened.
        bool portraitAtOpening = false;
    };

    // In the print dialog once it is up: the PDF printer chosen, the
    // preview's picture kept once both pixmaps are converted, Print pressed
    // and the file named (an empty name cancels, and the dialog is closed).
    void printInTheDialog(Preview& seen, const std::string& name)
    {
        whenModalOf<DlgPrintPreview>([this, &seen, name](DlgPrintPreview& dialog) {
            seen.shown = true;
            ASSERT_TRUE(waitFor([&] { return dialog.control<QComboBox>(dialog.ids().printers)->count() > 0; }));
            seen.portraitAtOpening = dialog.control<QRadioButton>(dialog.ids().portrait)->isChecked();
            xptest::choosePdfPrinterAndLook(dialog, seen);
            nameTheFile(name);
            dialog.executeCommand(dialog.ids().print);
            if (name.empty()) {
                EXPECT_TRUE(dialog.isRunning()) << "a cancelled name keeps the dialog open";
                dialog.endDialog(2);
            }
        });
    }

    static QRgb rgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

    std::vector<std::string> filesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Native(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

// File > Print of a JPEG and of a RAW file: each opens behind the progress
// window, the JPEG's first-open note comes up there and is answered by the
// user, and the page written is the one the preview showed. A cancelled
// file name writes and says nothing.
TEST_F(PrintsToPdf, SinglePrintsOfAJpegAndARawFile)
{
    const XpString jpeg = writeJpeg("portrait.jpg", 120, 180, kColours[0]);
    // Its preview level (a fifth) is as large as the preview's page shows it.
    const XpString raw = writeRaw("landscape.VZK", 2400, 1600);
    auto frame = frameWith({jpeg, raw});
    const std::string note = bfGetString(u"Messages/DocumentRead/OpenJPEGFileAtFirst").ToUtf8();

    // The window's own events keep running while the file opens.
    int32_t ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(2);

    focusTileOf(*frame, jpeg);
    bool noteShown = false;
    bool openingShown = false;
    whenModalOf<DlgOpenProgress>([&](DlgOpenProgress& opening) {
        openingShown = true;
        EXPECT_TRUE(opening.control<QLabel>(DlgOpenProgress::kIdName)->text().contains(QStringLiteral("portrait.jpg")));
        // The note comes up over it, and waits for the user.
        whenModalOf<DlgMessage>([&](DlgMessage& message) {
            noteShown = true;
            EXPECT_EQ(message.control<QLabel>(kPlMessageBoxIds.text)->text(), QString::fromStdString(note));
            EXPECT_TRUE(opening.isVisible()) << "the open waits behind the note";
            const int32_t before = ticks;
            ASSERT_TRUE(waitFor([&] { return ticks >= before + 5; })) << "the events keep running";
            message.executeCommand(DlgMessage::kIdOk);
        });
    });
    Preview portrait;
    printInTheDialog(portrait, "portrait");
    clickMenuItem(*frame, 221);
    EXPECT_TRUE(openingShown);
    EXPECT_TRUE(noteShown);
    EXPECT_TRUE(portrait.shown);
    EXPECT_TRUE(portrait.portraitAtOpening) << "the file just opened is turned as its picture";
    const QImage page = xptest::expectA4PageAsPreviewed(Native("out/portrait.pdf"), portrait, false, "pellora-portrait");
    if (!page.isNull()) {
        const QRect ink = xptest::inkBox(page, page.rect().adjusted(1, 1, -1, -1));
        EXPECT_TRUE(xptest::nearColour(page.pixel(ink.center()), rgb(kColours[0]), 10)) << "the JPEG's own colour";
    }

    // The RAW file, landscape.
    focusTileOf(*frame, raw);
    Preview landscape;
    printInTheDialog(landscape, "landscape");
    clickMenuItem(*frame, 221);
    EXPECT_TRUE(landscape.shown);
    EXPECT_FALSE(landscape.portraitAtOpening);
    xptest::expectA4PageAsPreviewed(Native("out/landscape.pdf"), landscape, true, "pellora-landscape");

    // The name cancelled: nothing written, nothing said.
    Preview cancelled;
    printInTheDialog(cancelled, "");
    clickMenuItem(*frame, 221);
    EXPECT_TRUE(cancelled.shown);
    EXPECT_EQ(filesIn("out"), (std::vector<std::string>{"landscape.pdf", "portrait.pdf"}));
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    if (!xptest::pdfRasteriserAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the pages were not compared with the previews";
}

// Cancel in the progress window: the window stays until the open has
// returned, then nothing is printed or said and the opened file is closed
// again. (Pressed while the JPEG's note waits for its answer, so that the
// open is still running whatever the machine's speed.)
TEST_F(PrintsToPdf, CancellingTheOpenPrintsNothing)
{
    const XpString jpeg = writeJpeg("photo.jpg", 90, 60, kColours[2]);
    auto frame = frameWith({jpeg});
    focusTileOf(*frame, jpeg);
    BfDocumentManager* documents = bfDocumentManager();
    ASSERT_NE(documents, nullptr);
    const int32_t openBefore = documents->documentCount();
    bool cancelled = false;
    frame->setPromptHandler([&](BfNotificationWithPrompt&) {
        auto* opening = dynamic_cast<DlgOpenProgress*>(QApplication::activeModalWidget());
        EXPECT_NE(opening, nullptr);
        if (opening) {
            opening->control<QPushButton>(DlgOpenProgress::kIdCancel)->click();
            cancelled = opening->isCancelling();
            EXPECT_TRUE(opening->isVisible()) << "until the open has returned";
        }
        return int32_t(bfPromptOk);
    });
    bool dialogShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<DlgPrintPreview*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dialog->endDialog(2);
        }
    });
    watch.start(5);
    clickMenuItem(*frame, 221);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(filesIn("out").empty());
    // The print's own document is closed again; one the browser's readers
    // held at the start may have been closed meanwhile too.
    EXPECT_TRUE(waitFor([&] { return documents->documentCount() <= openBefore; }))
        << documents->documentCount() << " documents open, " << openBefore << " before";
}

// File > Index Print of a workspace of 7 files on A6 paper, chosen in the PDF
// printer's properties: 4 cells to a page, 2 pages, every cell captioned
// with its picture where the layout puts it.
TEST_F(PrintsToPdf, AnIndexOfSevenFiles)
{
    std::vector<XpString> paths{writeRaw("raw.VZK", 600, 400)};
    for (int i = 0; i < 6; ++i)
        paths.push_back(writeJpeg("jpeg" + std::to_string(i) + ".jpg", i % 2 ? 90 : 120, i % 2 ? 120 : 90, kColours[i]));
    auto frame = frameWith(paths);
    ASSERT_EQ(fileCount(*frame), 7);
    // The JPEGs' notes, answered as they come.
    frame->setPromptHandler([](BfNotificationWithPrompt&) { return int32_t(bfPromptOk); });

    std::vector<IndexSheetCell> layout;
    std::vector<IndexSheetCell> screen;
    int32_t dpi = 0;
    std::vector<std::string> names;
    bool shown = false;
    QImage previewWindow;
    QRect printableOnScreen;
    whenModalOf<DlgIndexPrintPreview>([&](DlgIndexPrintPreview& dialog) {
        shown = true;
        xptest::choosePdfPrinter(dialog);
        // A6 in the printer's properties.
        whenModalOf<DlgPageSetup>([](DlgPageSetup& setup) {
            auto* sizes = setup.control<QComboBox>(DlgPageSetup::kIdPaper);
            ASSERT_NE(sizes, nullptr);
            EXPECT_EQ(sizes->currentText(), QStringLiteral("A4"));
            const int a6 = sizes->findText(QStringLiteral("A6"));
            ASSERT_GE(a6, 0);
            sizes->setCurrentIndex(a6);
            setup.executeCommand(1);
        });
        dialog.executeCommand(dialog.ids().properties);
        EXPECT_EQ(dialog.control<QLabel>(dialog.ids().paper)->text(), QStringLiteral("A6"));
        layout = dialog.printLayout();
        screen = dialog.screenLayout();
        const XpSharedPtr<XpPrinter> pdf = dialog.printerManager().FindPrinter(dialog.printerName());
        ASSERT_TRUE(pdf);
        dpi = pdf->GetDevMode()->resolution;
        ASSERT_EQ(layout.size(), 4u) << "2 x 2 cells of 40 x 50 mm on A6";
        dialog.repaint();
        previewWindow = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const XpRect printable = dialog.printableRect();
        printableOnScreen = QRect(printable.left, printable.top, printable.Width(), printable.Height());
        nameTheFile("index");
        dialog.executeCommand(dialog.ids().print);
    });
    clickMenuItem(*frame, 220);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    const std::string pdf = Native("out/index.pdf");
    ASSERT_EQ(xptest::pdfPageCount(pdf), 2);
    for (const QSizeF& size : xptest::pdfPageSizes(pdf)) {
        EXPECT_NEAR(size.width(), 297.6, 1.0); // A6 portrait
        EXPECT_NEAR(size.height(), 419.5, 1.0);
    }
    xpSaveTestRender(previewWindow, QStringLiteral("pellora-index-preview.png"));
    if (!xptest::pdfRasteriserAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the pages' cells were not read";

    // The pages at 10 pixels to the millimetre; the layout's printer pixels
    // scaled to them.
    const double scale = 254.0 / dpi;
    auto onPage = [scale](const XpRect& r) {
        return QRect(QPoint(int(r.left * scale + 0.5), int(r.top * scale + 0.5)),
                     QPoint(int(r.right * scale + 0.5) - 1, int(r.bottom * scale + 0.5) - 1));
    };
    std::vector<QImage> pages;
    for (int32_t page = 1; page <= 2; ++page) {
        pages.push_back(xptest::rasterisePdfPage(pdf, page, 1050, 1480));
        ASSERT_FALSE(pages.back().isNull());
        xpSaveTestRender(pages.back(), QStringLiteral("pellora-index-page-%1.png").arg(page));
    }
    // The tiles in the order the browser shows them.
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
    frame->browserViewManager().getTiles(tiles, false);
    ASSERT_EQ(tiles.size(), 7u);
    for (size_t item = 0; item < 8; ++item) {
        SCOPED_TRACE("cell " + std::to_string(item));
        const QImage& page = pages[item / 4];
        const IndexSheetCell& cell = layout[item % 4];
        const QRect image = onPage(cell.image).adjusted(2, 2, -2, -2);
        const QRect caption1 = onPage(cell.caption1);
        const QRect caption2 = onPage(cell.caption2);
        if (item == 7) {
            EXPECT_TRUE(xptest::inkBox(page, onPage(cell.cell)).isEmpty()) << "the last cell stays empty";
            continue;
        }
        const QRect ink = xptest::inkBox(page, image);
        ASSERT_FALSE(ink.isEmpty()) << "a picture";
        EXPECT_TRUE(ink.width() >= image.width() - 4 || ink.height() >= image.height() - 4)
            << "fitted into the square";
        EXPECT_FALSE(xptest::inkBox(page, caption1, 128).isEmpty()) << "the file's name";
        const XpString path = tiles[item]->getContents()->getPath();
        const auto at = std::find(paths.begin(), paths.end(), path);
        ASSERT_NE(at, paths.end());
        const size_t index = size_t(at - paths.begin());
        if (index == 0) {
            EXPECT_FALSE(xptest::inkBox(page, caption2, 128).isEmpty()) << "the RAW file's shooting date";
        } else {
            EXPECT_TRUE(xptest::nearColour(page.pixel(ink.center()), rgb(kColours[index - 1]), 12)) << path.ToUtf8();
        }
        // The preview put the first page's pictures in the same places.
        if (item < 4) {
            const QRect shownImage(QPoint(screen[item].image.left, screen[item].image.top),
                                   QPoint(screen[item].image.right - 1, screen[item].image.bottom - 1));
            const QRect previewInk = xptest::inkBox(previewWindow, shownImage.adjusted(1, 1, -1, -1));
            ASSERT_FALSE(previewInk.isEmpty());
            const double toPage = double(page.width()) / printableOnScreen.width();
            const QRect mapped(QPoint(int((previewInk.left() - printableOnScreen.left()) * toPage),
                                      int((previewInk.top() - printableOnScreen.top()) * toPage)),
                               QSize(int(previewInk.width() * toPage), int(previewInk.height() * toPage)));
            EXPECT_TRUE(xptest::sameEdges(mapped, ink, int(toPage * 2) + 2));
        }
    }
}
