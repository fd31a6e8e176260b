// The converter prints to a PDF file on a machine without a print queue:
// the main window as the program makes it, a generated RAW file and a JPEG
// opened in image windows, File > Print, the PDF printer chosen and the
// file named in the save dialog. The written page is rasterised and held
// against what the print preview showed. Headless.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "MainFrameFixture.h"
#include "XpTestModal.h"
#include "XpTestPdf.h"
#include "XpTestRender.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfViewPrintPreview.h"
#include "tessaro/QuintaraDoc.h"
#include "tessaro/TessaroApp.h"
#include "tessaro/TessaroRunMode.h"
#include "ui/DlgPrintPreview.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace {

using xptest::whenModal;

// The JPEG's two halves.
constexpr uint8_t kLeft[3] = {200, 40, 40};
constexpr uint8_t kRight[3] = {40, 60, 200};

bool WaitFor(const std::function<bool()>& done, int milliseconds = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(2);
    }
    return true;
}

void CollectActions(QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* action : menu->actions()) {
        out.push_back(action);
        if (action->menu())
            CollectActions(action->menu(), out);
    }
}

class PrintsToPdf : public MainFrameFixture {
protected:
    PrintsToPdf()
    {
        app.reset();
        app = std::make_unique<TessaroApp>();
        app->setMessageHandler([this](const XpString& text, uint32_t) {
            messages.push_back(text.ToUtf8());
            return uint32_t(bfPromptOk);
        });
        std::filesystem::create_directories(Native("pictures"));
        std::filesystem::create_directories(Native("documents"));
        std::filesystem::create_directories(Native("out"));
    }
    ~PrintsToPdf() override
    {
        if (windows)
            windows->closeAll();
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Start()
    {
        frame = std::make_unique<CMainFrame>();
        frame->setPromptHandler([this](BfNotificationWithPrompt& prompt) {
            prompts.push_back(prompt.getMessage().ToUtf8());
            return int32_t(bfPromptOk);
        });
        createFrame({u"/x"});
        windows = std::make_unique<TessaroImageWindows>(static_cast<TessaroApp&>(*app), *frame);
        frame->resize(1200, 800);
        frame->show();
        Settle();
    }

    std::string WriteRaw(const std::string& name)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Vzk;
        // Its preview level (a fifth) is as large as the preview's page
        // shows it.
        options.width = 2400;
        options.height = 1600;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        const std::string path = Native("pictures/" + name);
        EXPECT_EQ(xpfixtures::SaveRawFile(raw.bytes, path), "");
        return path;
    }

    // A portrait picture, red on the left, blue on the right.
    std::string WriteJpeg(const std::string& name)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 120;
        recipe.height = 180;
        recipe.pixel = [](int x, int, uint8_t rgb[3]) {
            const uint8_t* c = x < 60 ? kLeft : kRight;
            std::copy(c, c + 3, rgb);
        };
        const std::vector<uint8_t> bytes = xpfixtures::MakeJpeg(recipe);
        Write("pictures/" + name, std::string(bytes.begin(), bytes.end()));
        return Native("pictures/" + name);
    }

    QuintaraDoc* OpenLoaded(const std::string& path)
    {
        auto* document = dynamic_cast<QuintaraDoc*>(windows->open(XpString::FromUtf8(path)));
        EXPECT_NE(document, nullptr);
        if (document) {
            EXPECT_TRUE(WaitFor([document] { return document->document() && document->document()->isLoaded(); }));
        }
        Settle();
        return document;
    }

    QAction* MenuAction(uint32_t id)
    {
        for (QAction* top : frame->menuBar()->actions()) {
            if (!top->menu())
                continue;
            emit top->menu()->aboutToShow();
            std::vector<QAction*> all;
            CollectActions(top->menu(), all);
            for (QAction* action : all) {
                if (action->menu())
                    emit action->menu()->aboutToShow();
                if (uiId(action) == id)
                    return action;
            }
        }
        return nullptr;
    }

    // What the print preview showed of the page before Print.
    struct Preview {
        QImage window;
        QRect page;
        QRect printable;
    };

    // File > Print, the PDF printer chosen, the preview's picture kept and
    // Print pressed; the save dialog answered with the name in "out" (an
    // empty name cancels it, and the print dialog is then closed).
    Preview PrintFromTheMenu(const std::string& name)
    {
        Preview seen;
        bool shown = false;
        whenModal([&](QWidget& modal) {
            auto* dialog = dynamic_cast<DlgPrintPreview*>(&modal);
            ASSERT_NE(dialog, nullptr);
            shown = true;
            auto* printers = dialog->control<QComboBox>(DlgPrintPreview::kIdPrinters);
            ASSERT_TRUE(WaitFor([&] { return printers->count() > 0; }));
            const int pdf = printers->findText(uiText(u"Strings/PrintPreview/PdfPrinter"));
            ASSERT_GE(pdf, 0) << "the PDF printer is listed";
            printers->setCurrentIndex(pdf);
            emit printers->activated(pdf);
            BfViewPrintPreview& view = dialog->view();
            ASSERT_TRUE(WaitFor([&] { return !view.isConverting() && view.printPixmap(false) && view.printPixmap(true); }));
            dialog->repaint();
            seen.window = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const XpRect page = dialog->pageRect();
            const XpRect printable = dialog->printableRect();
            seen.page = QRect(page.left, page.top, page.Width(), page.Height());
            seen.printable = QRect(printable.left, printable.top, printable.Width(), printable.Height());

            whenModal([this, name](QWidget& files) {
                auto& save = dynamic_cast<UiFileDialog&>(files);
                if (name.empty()) {
                    save.reject();
                    return;
                }
                save.setDirectory(QString::fromStdString(Native("out")));
                save.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(name));
                save.accept();
            });
            dialog->executeCommand(DlgPrintPreview::kIdPrint);
            if (name.empty()) {
                EXPECT_TRUE(dialog->isRunning()) << "a cancelled name keeps the dialog open";
                dialog->endDialog(2);
            }
        });
        QAction* print = MenuAction(uiIdFilePrint);
        EXPECT_NE(print, nullptr);
        if (print) {
            EXPECT_TRUE(print->isEnabled());
            print->trigger();
        }
        EXPECT_TRUE(shown);
        return seen;
    }

    // The page written holds what the preview showed: the picture in the
    // same place within 2 pixels, and its colours, 8 x 8 blocks without fine
    // detail held against each other, within a mean of 3 levels per
    // channel, over most of the picture.
    void CheckPage(const std::string& pdf, const Preview& preview, bool landscape)
    {
        ASSERT_EQ(xptest::pdfPageCount(pdf), 1);
        const std::vector<QSizeF> sizes = xptest::pdfPageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        // A4, turned as the picture is.
        EXPECT_NEAR(sizes[0].width(), landscape ? 841.9 : 595.3, 1.0);
        EXPECT_NEAR(sizes[0].height(), landscape ? 595.3 : 841.9, 1.0);
        EXPECT_EQ(preview.printable, preview.page) << "a PDF page is printable to its edges";
        if (!xptest::pdfRasteriserAvailable())
            GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the page is not compared with the preview";
        const QImage printed = xptest::rasterisePdfPage(pdf, 1, preview.page.width(), preview.page.height());
        ASSERT_FALSE(printed.isNull());
        xpSaveTestRender(printed, QString::fromStdString(std::filesystem::path(pdf).stem().string() + "-page.png"));
        xpSaveTestRender(preview.window,
                         QString::fromStdString(std::filesystem::path(pdf).stem().string() + "-preview.png"));
        const xptest::PageAgainstPreview held = xptest::comparePageWithPreview(preview.window, preview.page, printed);
        ASSERT_FALSE(held.previewInk.isEmpty()) << "the preview shows the picture";
        EXPECT_TRUE(xptest::sameEdges(held.previewInk, held.printedInk, 2))
            << "preview " << held.previewInk.x() << "," << held.previewInk.y() << " " << held.previewInk.width() << "x"
            << held.previewInk.height() << ", printed " << held.printedInk.x() << "," << held.printedInk.y() << " "
            << held.printedInk.width() << "x" << held.printedInk.height();
        EXPECT_LE(held.meanDifference, 3.0);
        EXPECT_GE(held.blocksCompared * 2, held.blocks) << "most of the picture is compared";
        lastPrinted = printed;
    }

    std::unique_ptr<TessaroImageWindows> windows;
    std::vector<std::string> messages;
    std::vector<std::string> prompts;
    QImage lastPrinted;

private:
    xpfixtures::ScopedEnv m_cacheHome{"XDG_CACHE_HOME", Native("cache")};
    xpfixtures::ScopedEnv m_documents{"XDG_DOCUMENTS_DIR", Native("documents")};
};

} // namespace

TEST_F(PrintsToPdf, ARawFileAndAJpegFromTheFileMenu)
{
    Start();
    const std::string note = bfGetString(u"Messages/DocumentRead/OpenJPEGFileAtFirst").ToUtf8();

    // A landscape RAW file prints on landscape A4.
    ASSERT_NE(OpenLoaded(WriteRaw("landscape.VZK")), nullptr);
    const Preview raw = PrintFromTheMenu("landscape");
    CheckPage(Native("out/landscape.pdf"), raw, true);

    // A portrait JPEG on portrait A4, its halves' colours as they were.
    ASSERT_NE(OpenLoaded(WriteJpeg("portrait.jpg")), nullptr);
    EXPECT_EQ(prompts, std::vector<std::string>{note}) << "the JPEG's first-open note was shown";
    const Preview jpeg = PrintFromTheMenu("portrait");
    CheckPage(Native("out/portrait.pdf"), jpeg, false);
    if (!lastPrinted.isNull()) {
        const QRect ink = xptest::inkBox(lastPrinted, lastPrinted.rect().adjusted(1, 1, -1, -1));
        const QPoint left(ink.left() + ink.width() / 4, ink.center().y());
        const QPoint right(ink.right() - ink.width() / 4, ink.center().y());
        for (const auto& [at, colour] : {std::pair{left, kLeft}, std::pair{right, kRight}}) {
            const QRgb p = lastPrinted.pixel(at);
            EXPECT_NEAR(qRed(p), colour[0], 10);
            EXPECT_NEAR(qGreen(p), colour[1], 10);
            EXPECT_NEAR(qBlue(p), colour[2], 10);
        }
    }

    // Cancelling the file's name prints nothing and says nothing.
    PrintFromTheMenu("");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(Native("out")))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"landscape.pdf", "portrait.pdf"}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(prompts.size(), 1u);
}
