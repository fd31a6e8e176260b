// pellora prints to a PDF file on a machine without a print queue: the main
// window as the program makes it, a generated RAW file and JPEGs imported
// through File > Add Files, File > Print and File > Index Print, the PDF
// printer chosen and the file named in the save dialog. The written pages
// are rasterised and held against what the print preview showed; the file
// opens for printing behind a progress window while the window's events
// keep running, and nothing is asked about the pictures printed (a JPEG's
// first-open note is answered for them). Headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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
#include "XpTestModal.h"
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
#include "framework/BfNotificationManager.h"
#include "framework/IBfNotificationObserver.h"
#include "framework/BfViewPrintPreview.h"
#include "imaging/XpPrinter.h"
#include "pellora/common/BackgroundPrompts.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/print/DlgIndexPrintPreview.h"
#include "pellora/common/DlgOpenProgress.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/common/MessageBoxRequest.h"
#include "pellora/common/PlFramework.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/DlgMessage.h"
#include "ui/DlgPageSetup.h"
#include "ui/DlgPrintPreview.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace print_to_pdf_test {

using namespace pellora;

namespace {

using pellora_test::MainFrameFixture;

struct Rgb {
    uint8_t r, g, b;
};

// The JPEGs' colours, one each.
const Rgb kColours[] = {{200, 40, 40}, {40, 160, 60}, {40, 60, 200}, {220, 180, 30}, {150, 50, 170}, {30, 170, 180}};

using xptest::whenModalIs;
using xptest::whenModalOf;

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
// window while the window's events keep running, nobody is asked anything
// about the picture (not even the JPEG's first-open note), and the page
// written is the one the preview showed. A cancelled file name writes and
// says nothing.
TEST_F(PrintsToPdf, SinglePrintsOfAJpegAndARawFile)
{
    const XpString jpeg = writeJpeg("portrait.jpg", 120, 180, kColours[0]);
    // Its preview level (a fifth) is about half as large as the preview's
    // page shows it: enlarged, its fields of colour keep their colours, and
    // the page is held against the preview over those fields.
    const XpString raw = writeRaw("landscape.VZK", 1200, 800);
    auto frame = frameWith({jpeg, raw});
    std::vector<std::string> asked;
    frame->setPromptHandler([&](BfNotificationWithPrompt& prompt) {
        asked.push_back(prompt.getMessage().ToUtf8());
        return int32_t(bfPromptOk);
    });

    focusTileOf(*frame, jpeg);
    // A small file may have opened before its progress window comes up;
    // one that comes up names the file.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* opening = dynamic_cast<DlgOpenProgress*>(QApplication::activeModalWidget())) {
            EXPECT_TRUE(opening->control<QLabel>(DlgOpenProgress::kIdName)->text().contains(QStringLiteral("portrait.jpg")));
        }
    });
    watch.start(2);
    Preview portrait;
    printInTheDialog(portrait, "portrait");
    clickMenuItem(*frame, 221);
    watch.stop();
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
    EXPECT_TRUE(asked.empty()) << asked.front();
    if (!xptest::pdfRasteriserAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the pages were not compared with the previews";
}

// A picture whose name is 250 bytes long (accented letters of two bytes
// each among them) prints under the name suggested for it, which the
// folder takes, and leaves no other file.
TEST_F(PrintsToPdf, PrintsAPictureWithALongName)
{
    std::string title = "Alpes ";
    while (title.size() + 2 <= 246)
        title += "\xC3\xA9";  // é
    title.resize(246, 'x');
    ASSERT_EQ((title + ".jpg").size(), 250u);
    const XpString jpeg = writeJpeg(title + ".jpg", 120, 80, kColours[3]);
    auto frame = frameWith({jpeg});
    focusTileOf(*frame, jpeg);

    const std::string folder = Native("out");
    Preview seen;
    std::string suggested;
    whenModalOf<DlgPrintPreview>([&](DlgPrintPreview& dialog) {
        seen.shown = true;
        ASSERT_TRUE(waitFor([&] { return dialog.control<QComboBox>(dialog.ids().printers)->count() > 0; }));
        xptest::choosePdfPrinterAndLook(dialog, seen);
        whenModalOf<UiFileDialog>([&](UiFileDialog& save) {
            auto* name = save.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            suggested = name->text().toStdString();
            save.setDirectory(QString::fromStdString(folder));
            name->setText(QString::fromStdString(suggested));
            save.accept();
        });
        dialog.executeCommand(dialog.ids().print);
    });
    clickMenuItem(*frame, 221);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(suggested, title + ".pdf");
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
    EXPECT_EQ(filesIn("out"), (std::vector<std::string>{title + ".pdf"})) << "no temporary file is left";
    const QImage page = xptest::expectA4PageAsPreviewed(Native("out/" + title + ".pdf"), seen, true, "pellora-long-name");
    if (!page.isNull()) {
        const QRect ink = xptest::inkBox(page, page.rect().adjusted(1, 1, -1, -1));
        EXPECT_TRUE(xptest::nearColour(page.pixel(ink.center()), rgb(kColours[3]), 10)) << "the picture's own colour";
    }


    // A folder that is gone by the time the page is written: nothing is
    // written, and the message names the file, the folder and why, not the
    // printer.
    std::filesystem::create_directories(Native("gone"));
    const std::string gone = Native("gone");
    Preview refused;
    whenModalOf<DlgPrintPreview>([&](DlgPrintPreview& dialog) {
        refused.shown = true;
        ASSERT_TRUE(waitFor([&] { return dialog.control<QComboBox>(dialog.ids().printers)->count() > 0; }));
        xptest::choosePdfPrinterAndLook(dialog, refused);
        whenModalOf<UiFileDialog>([&](UiFileDialog& save) {
            save.setDirectory(QString::fromStdString(gone));
            save.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("page"));
            save.accept();
            std::filesystem::remove_all(gone);
        });
        dialog.executeCommand(dialog.ids().print);
        EXPECT_TRUE(dialog.isRunning()) << "the dialog stays for another try";
        dialog.endDialog(2);
    });
    clickMenuItem(*frame, 221);
    EXPECT_TRUE(refused.shown);
    EXPECT_FALSE(std::filesystem::exists(gone));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "The page could not be written to \"page.pdf\" in the folder \"" + gone +
                                  "\". The folder cannot be found.");
    if (!xptest::pdfRasteriserAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the page was not compared with the preview";
}

namespace {

// Holds the single print's open at the first prompt it raises (its JPEG's
// first-open note, which is answered for it) until released, so that the
// open is still running whatever the machine's speed.
class HoldTheOpen final : public IBfNotificationObserver {
public:
    explicit HoldTheOpen(const XpSharedPtr<BfObject>& mark) : m_mark(mark) {}
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        if (!notification->isSynchronous() || notification->getData().get() != m_mark.get())
            return false;
        std::unique_lock<std::mutex> lock(m_lock);
        m_held = true;
        m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
        return false;
    }
    bool held()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_held;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    const XpSharedPtr<BfObject> m_mark;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

} // namespace

// Cancel in the progress window: the window stays until the open has
// returned, then nothing is printed or said and the opened file is closed
// again. (Pressed while the open is held at its JPEG's note.)
TEST_F(PrintsToPdf, CancellingTheOpenPrintsNothing)
{
    const XpString jpeg = writeJpeg("photo.jpg", 90, 60, kColours[2]);
    auto frame = frameWith({jpeg});
    focusTileOf(*frame, jpeg);
    BfDocumentManager* documents = bfDocumentManager();
    ASSERT_NE(documents, nullptr);
    const int32_t openBefore = documents->documentCount();
    std::vector<std::string> asked;
    frame->setPromptHandler([&](BfNotificationWithPrompt& prompt) {
        asked.push_back(prompt.getMessage().ToUtf8());
        return int32_t(bfPromptOk);
    });
    HoldTheOpen hold(frame->printPrompts().mark());
    BfNotificationManager* bus = getBfNotificationManager();
    ASSERT_NE(bus, nullptr);
    bus->addObserver(&hold);
    bool cancelled = false;
    whenModalIs(
        [&](QWidget& w) { return dynamic_cast<DlgOpenProgress*>(&w) && hold.held(); },
        [&](QWidget& w) {
            auto& opening = dynamic_cast<DlgOpenProgress&>(w);
            opening.control<QPushButton>(DlgOpenProgress::kIdCancel)->click();
            cancelled = opening.isCancelling();
            pump();
            EXPECT_TRUE(opening.isVisible()) << "until the open has returned";
            hold.release();
        },
        "held open");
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
    hold.release();
    bus->removeObserverAndWait(&hold);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_TRUE(filesIn("out").empty());
    // The print's own document is closed again; one the browser's readers
    // held at the start may have been closed meanwhile too.
    EXPECT_TRUE(waitFor([&] { return documents->documentCount() <= openBefore; }))
        << documents->documentCount() << " documents open, " << openBefore << " before";
}

// File > Print of a file damaged after it was added: nobody is asked about
// the open, no print dialog comes up, and one box names the file.
TEST_F(PrintsToPdf, ASingleFileThatCannotBeReadIsToldOnceByName)
{
    const XpString jpeg = writeJpeg("damaged.jpg", 90, 60, kColours[1]);
    auto frame = frameWith({jpeg});
    WriteBytes("pictures/damaged.jpg", std::vector<uint8_t>(300, 0x5a));
    std::vector<std::string> asked;
    frame->setPromptHandler([&](BfNotificationWithPrompt& prompt) {
        asked.push_back(prompt.getMessage().ToUtf8());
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
    focusTileOf(*frame, jpeg);
    clickMenuItem(*frame, 221);
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(asked.empty()) << asked.front();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("\"damaged.jpg\" could not be read"), std::string::npos) << boxes.shown[0];
    EXPECT_TRUE(filesIn("out").empty());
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

// File > Index Print of a workspace of 11 JPEGs, 2 RAW files and a JPEG
// damaged after it was added: nothing is asked about any picture while the
// job runs (the JPEGs' first-open notes are answered for them), the page
// written holds every cell with its caption and every readable picture in
// its own colour, and the file that could not be read is told once, by name,
// when the job has ended.
TEST_F(PrintsToPdf, IndexPrintOfJpegsAsksNothing)
{
    std::vector<XpString> paths{writeRaw("first.VZK", 600, 400), writeRaw("second.VZK", 640, 480)};
    for (int i = 0; i < 11; ++i)
        paths.push_back(writeJpeg("jpeg" + std::to_string(i) + ".jpg", 120 + 2 * i, 90, kColours[i % 6]));
    paths.push_back(writeJpeg("damaged.jpg", 100, 80, kColours[0]));
    // Imported through File > Add Files; more files than the window shows
    // at once, so not every thumbnail is read: the print needs none.
    auto frame = makeFrame();
    frame->window().resize(1100, 760);
    frame->window().show();
    PlWorkspaceChoosers choosers;
    choosers.addFiles = [paths] { return paths; };
    frame->workspaceManager().setChoosers(choosers);
    frame->window().commandAction(210)->trigger();
    ASSERT_TRUE(waitFor([&] {
        int32_t found = 0;
        frame->allThumbnailsRead(paths, &found);
        return found == 14 && fileCount(*frame) == 14;
    }));
    frame->configuration().layoutMode() = false;
    pump(10);
    // Damaged after its thumbnail was read: its open fails.
    WriteBytes("pictures/damaged.jpg", std::vector<uint8_t>(400, 0x5a));
    std::vector<std::string> asked;
    frame->setPromptHandler([&](BfNotificationWithPrompt& prompt) {
        asked.push_back(prompt.getMessage().ToUtf8());
        return int32_t(bfPromptOk);
    });

    std::vector<IndexSheetCell> layout;
    int32_t dpi = 0;
    bool shown = false;
    size_t boxesWhilePrinting = 0;
    whenModalOf<DlgIndexPrintPreview>([&](DlgIndexPrintPreview& dialog) {
        shown = true;
        xptest::choosePdfPrinter(dialog);
        layout = dialog.printLayout();
        const XpSharedPtr<XpPrinter> pdf = dialog.printerManager().FindPrinter(dialog.printerName());
        ASSERT_TRUE(pdf);
        dpi = pdf->GetDevMode()->resolution;
        ASSERT_GE(layout.size(), 14u) << "one A4 page holds them all";
        nameTheFile("index");
        dialog.executeCommand(dialog.ids().print);
        boxesWhilePrinting = boxes.shown.size();
    });
    clickMenuItem(*frame, 220);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(asked.empty()) << asked.size() << " prompts, the first: " << asked.front();
    // One box, after the pages were written, naming the damaged file only.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("damaged.jpg"), std::string::npos) << boxes.shown[0];
    EXPECT_EQ(boxes.shown[0].find("jpeg"), std::string::npos) << boxes.shown[0];
    EXPECT_EQ(boxesWhilePrinting, 1u) << "told before the dialog closed";
    const std::string pdf = Native("out/index.pdf");
    ASSERT_EQ(xptest::pdfPageCount(pdf), 1);
    if (!xptest::pdfRasteriserAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the page's cells were not read";

    // The A4 page at 10 pixels to the millimetre.
    const QImage page = xptest::rasterisePdfPage(pdf, 1, 2100, 2970);
    ASSERT_FALSE(page.isNull());
    xpSaveTestRender(page, QStringLiteral("pellora-index-of-jpegs.png"));
    const double scale = 254.0 / dpi;
    auto onPage = [scale](const XpRect& r) {
        return QRect(QPoint(int(r.left * scale + 0.5), int(r.top * scale + 0.5)),
                     QPoint(int(r.right * scale + 0.5) - 1, int(r.bottom * scale + 0.5) - 1));
    };
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
    frame->browserViewManager().getTiles(tiles, false);
    ASSERT_EQ(tiles.size(), 14u);
    for (size_t item = 0; item < tiles.size(); ++item) {
        const XpString path = tiles[item]->getContents()->getPath();
        SCOPED_TRACE(path.ToUtf8());
        const IndexSheetCell& cell = layout[item];
        const QRect ink = xptest::inkBox(page, onPage(cell.image).adjusted(2, 2, -2, -2));
        EXPECT_FALSE(xptest::inkBox(page, onPage(cell.caption1), 128).isEmpty()) << "the file's name";
        const auto at = std::find(paths.begin(), paths.end(), path);
        ASSERT_NE(at, paths.end());
        const size_t index = size_t(at - paths.begin());
        if (index == paths.size() - 1) {
            EXPECT_TRUE(ink.isEmpty()) << "the damaged file's cell holds no picture";
        } else if (index >= 2) {
            ASSERT_FALSE(ink.isEmpty()) << "a picture";
            EXPECT_TRUE(xptest::nearColour(page.pixel(ink.center()), rgb(kColours[(index - 2) % 6]), 12));
        } else {
            EXPECT_FALSE(ink.isEmpty()) << "the RAW file's picture";
        }
    }
}

} // namespace print_to_pdf_test
