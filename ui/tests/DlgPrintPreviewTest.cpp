// The print preview dialog (with the converter's template) and printers of
// the test's own (pages painted
// into images) and the PDF printer: the printer list, the preview on
// rendered pixels, copies, colour management held against the same
// transform made by the colour manager, what is remembered, and failures.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "XpTestPdf.h"
#include "XpTestPrinters.h"
#include "XpTestRender.h"
#include "base/XpRegistry.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfImage.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapQMT.h"
#include "framework/BfTile.h"
#include "framework/BfViewPrintPreview.h"
#include "imaging/XpCmmManager.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpPrinter.h"
#include "platform/XpCms.h"
#include "platform/XpPrintProvider.h"
#include "ui/DlgPageSetup.h"
#include "ui/DlgPrintPreview.h"
#include "ui/UiApp.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

#include "XpTestModal.h"
#include "XpTestPaths.h"

namespace dlg_print_preview_test {
using xptest::whenModal;

namespace {

using xptest::PrintLog;

using Bgra = XpPixelBGRA<uint8_t>;

// The framework's application and the window layer's over a registry and
// settings folder of the test's own.
class PrintDialogApp : public xpfixtures::XpTempDirTest {
protected:
    PrintDialogApp()
    {
        XpRegistry::SetStoreFolder(Path("registry"));
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        m_hadConfigHome = saved != nullptr;
        m_configHome = saved ? saved : "";
        ::setenv("XDG_CONFIG_HOME", Native("config").c_str(), 1);
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(UI_TEST_FRAMEWORK_RESOURCES);
        bfCreateApplication(start);
        app = std::make_unique<UiApp>();
        app->setRegistryKey(u"Vize Corporation");
        app->setProfileName(u"tessaro\\2.0");
    }
    ~PrintDialogApp() override
    {
        app.reset();
        bfDestroyApplication();
        if (m_hadConfigHome)
            ::setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        XpRegistry::SetStoreFolder(XpString());
    }

    std::unique_ptr<UiApp> app;

private:
    bool m_hadConfigHome = false;
    std::string m_configHome;
};

class DlgPrintPreviewTest : public PrintDialogApp {
protected:
    DlgPrintPreviewTest()
    {
        provider = std::make_shared<xptest::TestPrintProvider>();
        provider->printers = {{"Office Laser", {}}, {"Photo Printer A", {}}, {"Photo Printer B", {}}};
        provider->defaultEntry = "Photo Printer B,,";
        document = bfDocumentManager()->createDocument(BfDocument::kKindRaw, true);
        document->setPath(XpString::FromUtf8(Native("IMG_0042.VZK")));
        document->setLoaded(true);
    }
    ~DlgPrintPreviewTest() override
    {
        if (document)
            bfDocumentManager()->removeDocument(document);
    }

    // The image of slot 0: the developed chain at full size (w x h) that
    // gives the picture its shape, and the ready preview and print pixmaps.
    void makeImage(int32_t w, int32_t h, int32_t printSpace, const std::function<Bgra(int32_t, int32_t)>& pixel)
    {
        BfImage& image = document->image(0);
        XpSharedPtr<BfPixmap> data(new BfPixmapQMT);
        ASSERT_EQ(data->allocate(w, h), XP_OK);
        image.setPixmap(data, 3);
        XpSharedPtr<BfPixmap> display(new BfPixmapCache(6));
        ASSERT_EQ(display->allocate(w, h), XP_OK);
        display->setSource(data);
        image.setPixmap(display, 3);
        preview = ready(BfViewPrintPreview::kPreviewPixmapType, 1, 1, w, h, pixel);
        print = ready(BfViewPrintPreview::kPrintPixmapType, 3, printSpace, w, h, pixel);
    }

    XpSharedPtr<BfPixmap> ready(int32_t type, int32_t level, int32_t space, int32_t w, int32_t h,
                                const std::function<Bgra(int32_t, int32_t)>& pixel)
    {
        XpSharedPtr<BfPixmap> p(new BfPixmapCache(type));
        EXPECT_EQ(p->allocate(w, h), XP_OK);
        p->setColorSpace(space);
        auto* pixels = static_cast<XpPixmapBgra*>(p->pixels());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                pixels->GetPixelRow(y)[x] = pixel(x, y);
        XpSharedPtr<BfTile> tile(new BfTile(p, XpRect(0, 0, w, h)));
        tile->setDone();
        p->tiles().push_back(tile);
        document->image(0).setPixmap(p, level);
        return p;
    }

    static Bgra solid(int32_t, int32_t) { return Bgra{{}, 40, 60, 200, 255}; }

    // Shows the dialog and runs the steps once its first idle moment has
    // filled the lists; the steps end it.
    int32_t show(DlgPrintPreview& dialog, const std::function<void(DlgPrintPreview&)>& steps)
    {
        whenModal([&dialog, steps](QWidget&) {
            QTimer::singleShot(0, [&dialog, steps] {
                steps(dialog);
                if (dialog.isRunning())
                    dialog.endDialog(2);
            });
        });
        return dialog.DoModal();
    }

    std::unique_ptr<DlgPrintPreview> makeDialog(std::shared_ptr<XpPrintProvider> with = {})
    {
        auto dialog = std::make_unique<DlgPrintPreview>(nullptr, with ? with : provider);
        dialog->setDocument(document);
        dialog->setPromptHandler([this](int32_t code, const XpString& text, uint32_t style) {
            prompts.push_back({code, text.ToUtf8(), style});
            return promptAnswer;
        });
        dialog->resize(780, 540);
        return dialog;
    }

    static QString comboText(DlgPrintPreview& d, uint32_t id) { return d.control<QComboBox>(id)->currentText(); }

    static void remember(const char16_t* name, const XpString& text)
    {
        XpRegistry* key = bfOpenRegistryKey(u"Print");
        ASSERT_NE(key, nullptr);
        key->SetString(name, text);
        XpRegistry::Close(key);
    }
    static int32_t rememberedInt(const char16_t* name)
    {
        XpRegistry* key = bfOpenRegistryKeyReadOnly(u"Print");
        const int32_t value = key ? key->GetInt(name, -1) : -2;
        XpRegistry::Close(key);
        return value;
    }
    static XpString remembered(const char16_t* name)
    {
        XpRegistry* key = bfOpenRegistryKeyReadOnly(u"Print");
        const XpString value = key ? key->GetString(name, u"<none>") : XpString(u"<no key>");
        XpRegistry::Close(key);
        return value;
    }

    struct Prompt {
        int32_t code;
        std::string text;
        uint32_t style;
    };

    std::shared_ptr<xptest::TestPrintProvider> provider;
    XpSharedPtr<BfDocument> document;
    XpSharedPtr<BfPixmap> preview, print;
    std::vector<Prompt> prompts;
    uint32_t promptAnswer = bfPromptOk;
};

} // namespace

TEST_F(DlgPrintPreviewTest, FirstIdleSelectsThePrinterAndOrientsByTheImage)
{
    makeImage(30, 40, 1, solid); // portrait
    auto dialog = makeDialog();
    EXPECT_EQ(dialog->printerCount(), 3);
    // Nothing remembered: the default printer.
    show(*dialog, [&](DlgPrintPreview& d) {
        EXPECT_EQ(d.control<QComboBox>(DlgPrintPreview::kIdPrinters)->count(), 3);
        EXPECT_EQ(comboText(d, DlgPrintPreview::kIdPrinters), "Photo Printer B");
        EXPECT_TRUE(d.control<QRadioButton>(DlgPrintPreview::kIdPortrait)->isChecked());
        EXPECT_EQ(d.control<QLabel>(DlgPrintPreview::kIdPaper)->text(), "A4");
        EXPECT_EQ(d.control<QLabel>(DlgPrintPreview::kIdMedia)->text(), "Glossy Photo Paper");
    });

    // A remembered prefix: searched from the second item, wrapping round.
    struct Case {
        const char16_t* remembered;
        const char* selected;
    } cases[] = {{u"Photo", "Photo Printer A"}, {u"office", "Office Laser"}, {u"Nothing like it", "Office Laser"}};
    for (const Case& c : cases) {
        remember(u"Printer", c.remembered);
        auto again = makeDialog();
        show(*again, [&](DlgPrintPreview& d) {
            EXPECT_EQ(comboText(d, DlgPrintPreview::kIdPrinters), c.selected) << XpString(c.remembered).ToUtf8();
        });
    }

    // A square image on another printer: landscape.
    makeImage(40, 40, 1, solid);
    show(*dialog, [&](DlgPrintPreview& d) {
        auto* box = d.control<QComboBox>(DlgPrintPreview::kIdPrinters);
        box->setCurrentIndex(1);
        emit box->activated(1);
        EXPECT_EQ(d.printerName(), XpString(u"Photo Printer A"));
        EXPECT_TRUE(d.control<QRadioButton>(DlgPrintPreview::kIdLandscape)->isChecked());
    });

    // A document just read: only its data, nothing developed from it yet.
    // Its full-size image, turned as shown, decides: 60 x 40 turned a
    // quarter is portrait.
    for (int32_t turns : {0, 1}) {
        const XpSharedPtr<BfDocument> read = bfDocumentManager()->createDocument(BfDocument::kKindRaw, true);
        XpSharedPtr<BfPixmap> data(new BfPixmapQMT);
        ASSERT_EQ(data->allocate(60, 40), XP_OK);
        read->image(0).setPixmap(data, 3);
        read->imageInformation().setOrientation(turns);
        read->setLoaded(true);
        ASSERT_FALSE(read->image(0).bestPixmap(3));
        auto fresh = makeDialog();
        fresh->setDocument(read);
        show(*fresh, [&](DlgPrintPreview& d) {
            EXPECT_EQ(d.control<QRadioButton>(DlgPrintPreview::kIdPortrait)->isChecked(), turns == 1) << turns;
        });
        fresh.reset();
        bfDocumentManager()->removeDocument(read);
    }
}

TEST_F(DlgPrintPreviewTest, PreviewShowsThePageItsPrintableAreaAndTheImage)
{
    provider->printers = {{"Borderless", {2100, 2970, 0, XP_PRINT_ICM_DRIVER, {}}}, {"Margins", {2100, 2970, 150, XP_PRINT_ICM_DRIVER, {}}}};
    makeImage(60, 30, 1, solid); // landscape image ...
    remember(u"Printer", u"Margins");
    auto dialog = makeDialog();
    const QRgb imageColour = qRgb(200, 60, 40);
    show(*dialog, [&](DlgPrintPreview& d) {
        // ... on portrait paper, to see what fill and fit do.
        d.control<QRadioButton>(DlgPrintPreview::kIdPortrait)->click();
        for (int32_t type : {0, 1}) {
            d.control<QRadioButton>(type == 0 ? DlgPrintPreview::kIdFit : DlgPrintPreview::kIdFill)->click();
            const QImage shot = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
            xpSaveTestRender(shot, QStringLiteral("print-preview-%1.png").arg(type));
            const XpRect area = d.previewArea();
            const XpRect page = d.pageRect();
            const XpRect printable = d.printableRect();
            EXPECT_EQ(area, XpRect(16, 16, 780 - (240 + 48) + 16, 540 - 16));
            XpRect inner = area;
            inner.Inflate(-16, -16);
            // The page: the paper fitted into the area shrunk by 16, centred.
            XpRect fitted(0, 0, 2100, 2970);
            fitted.FitInto(inner);
            EXPECT_EQ(page, fitted);
            EXPECT_EQ(shot.pixel(area.left + 3, area.top + 3), qRgb(0xC6, 0xC6, 0xC6));
            EXPECT_EQ(shot.pixel(page.left, page.top + 20), qRgb(0x57, 0x57, 0x57));
            EXPECT_EQ(shot.pixel(page.right - 1, page.bottom - 1), qRgb(0x57, 0x57, 0x57));
            EXPECT_EQ(shot.pixel(page.left + 1, page.top + 1), qRgb(255, 255, 255));
            // The printable rectangle: 150 of 2970 inside the page, framed.
            const double s = double(page.Height()) / 2970;
            EXPECT_EQ(printable.left, page.left + int32_t(s * 150 + 0.5));
            const int32_t middleY = (printable.top + printable.bottom) / 2;
            const int32_t middleX = (printable.left + printable.right) / 2;
            EXPECT_EQ(shot.pixel(middleX, middleY), imageColour);
            if (type == 1) {
                // Filled: the image reaches every edge of the printable area.
                EXPECT_EQ(shot.pixel(middleX, printable.top + 1), imageColour);
                EXPECT_EQ(shot.pixel(printable.left + 1, middleY), imageColour);
            } else {
                // Fitted: white above and below the landscape image, and
                // the printable area's frame.
                EXPECT_EQ(shot.pixel(printable.left, printable.top), qRgb(0xC8, 0xC8, 0xC8));
                EXPECT_EQ(shot.pixel(middleX, printable.top + 2), qRgb(255, 255, 255));
                EXPECT_EQ(shot.pixel(printable.left + 1, middleY), imageColour);
            }
        }
        // Borderless: no frame anywhere on the page.
        auto* box = d.control<QComboBox>(DlgPrintPreview::kIdPrinters);
        box->setCurrentIndex(0);
        emit box->activated(0);
        EXPECT_EQ(d.printableRect(), d.pageRect());
        const QImage shot = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const XpRect page = d.pageRect();
        for (int32_t y = page.top; y < page.bottom; ++y)
            for (int32_t x = page.left; x < page.right; ++x)
                ASSERT_NE(shot.pixel(x, y), qRgb(0xC8, 0xC8, 0xC8)) << x << "," << y;
    });
}

// The page's picture on the screen is as sharp as the page: bands 24
// pixels wide across a 960 x 640 picture, whose preview (a twentieth) cannot
// hold them, show with clean edges once the page's own pixels are there,
// scaled to the device pixels the picture covers. Along the picture's
// middle row nearly every pixel is the black or the white of a band; the
// preview stretched would show greys.
TEST_F(DlgPrintPreviewTest, ThePictureOnScreenIsAsSharpAsThePage)
{
    provider->printers = {{"Borderless", {2100, 2970, 0, XP_PRINT_ICM_DRIVER, {}}}};
    const auto bands = [](int32_t x, int32_t) {
        const uint8_t v = (x / 24) % 2 ? 255 : 0;
        return Bgra{{}, v, v, v, 255};
    };
    makeImage(960, 640, 1, bands);
    preview = ready(BfViewPrintPreview::kPreviewPixmapType, 1, 1, 48, 32,
                    [&bands](int32_t x, int32_t y) { return bands(x * 20, y * 20); });
    auto dialog = makeDialog();
    show(*dialog, [&](DlgPrintPreview& d) {
        EXPECT_TRUE(d.control<QRadioButton>(DlgPrintPreview::kIdLandscape)->isChecked());
        ASSERT_EQ(d.view().printColorSpace(), 1);
        const QImage shot = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        xpSaveTestRender(shot, QStringLiteral("print-preview-sharp.png"));
        const XpRect printable = d.printableRect();
        const XpRect placed = d.placeImage(printable, 960, 640);
        const int32_t y = (placed.top + placed.bottom) / 2;
        int32_t clean = 0;
        for (int32_t x = placed.left + 2; x < placed.right - 2; ++x) {
            const int32_t grey = qGray(shot.pixel(x, y));
            clean += grey < 24 || grey > 231 ? 1 : 0;
        }
        const int32_t across = placed.Width() - 4;
        EXPECT_GE(clean * 100, across * 85) << clean << " of " << across << " pixels black or white";
    });
}

TEST_F(DlgPrintPreviewTest, CopiesStayWithinOneTo9999)
{
    makeImage(40, 30, 1, solid);
    auto dialog = makeDialog();
    show(*dialog, [&](DlgPrintPreview& d) {
        auto* spin = d.control<QSpinBox>(DlgPrintPreview::kIdCopies);
        auto* edit = spin->findChild<QLineEdit*>();
        auto* printButton = d.control<QPushButton>(DlgPrintPreview::kIdPrint);
        spin->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "0");
        EXPECT_EQ(d.copies(), 0);
        EXPECT_FALSE(printButton->isEnabled());
        edit->clear();
        emit spin->editingFinished();
        EXPECT_EQ(d.copies(), 1);
        EXPECT_TRUE(printButton->isEnabled());
        edit->selectAll();
        QTest::keyClicks(edit, "12000");
        EXPECT_EQ(d.copies(), 9999);
        emit spin->editingFinished();
        EXPECT_EQ(d.copies(), 9999);
        spin->stepUp();
        EXPECT_EQ(d.copies(), 9999);
        edit->selectAll();
        QTest::keyClicks(edit, "1");
        emit spin->editingFinished();
        spin->stepDown();
        EXPECT_EQ(d.copies(), 1);
        spin->stepUp();
        spin->stepUp();
        EXPECT_EQ(d.copies(), 3);
        EXPECT_EQ(spin->value(), 3);
    });
}

TEST_F(DlgPrintPreviewTest, PrintDrawsTheImageOnceAndRemembersTheChoices)
{
    provider->printers = {{"Photo", {300, 400, 0, XP_PRINT_ICM_DRIVER, {}}}}; // a borderless sheet
    makeImage(64, 48, 1, [](int32_t x, int32_t y) { return Bgra{{}, uint8_t(x * 4), uint8_t(y * 5), 128, 255}; });
    remember(u"Printer", u"Photo");
    auto dialog = makeDialog();
    // Closed without printing: the remembered printer stays, the place is
    // written.
    show(*dialog, [](DlgPrintPreview&) {});
    EXPECT_EQ(remembered(u"Printer"), XpString(u"Photo"));
    EXPECT_EQ(rememberedInt(u"PrintType"), -1);
    EXPECT_EQ(rememberedInt(u"NormalPosition_Right") - rememberedInt(u"NormalPosition_Left"), 780);

    makeImage(64, 48, 1, [](int32_t x, int32_t y) { return Bgra{{}, uint8_t(x * 4), uint8_t(y * 5), 128, 255}; });
    const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) {
        EXPECT_TRUE(d.control<QRadioButton>(DlgPrintPreview::kIdLandscape)->isChecked());
        d.control<QSpinBox>(DlgPrintPreview::kIdCopies)->stepUp();
        d.executeCommand(DlgPrintPreview::kIdPrint);
        EXPECT_EQ(d.view().printColorSpace(), 1);
    });
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(provider->log.pages.size(), 1u);
    EXPECT_EQ(provider->log.titles[0], "IMG_0042.VZK");
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(provider->log.jobCopies, 2);
    // The landscape image turns the sheet: 400 x 300, and the 64 x 48 image
    // fitted fills it, the sRGB pixels as they are, scaled smoothly.
    const QImage page = provider->log.pages[0];
    ASSERT_EQ(page.size(), QSize(400, 300));
    for (QPoint at : {QPoint(3, 3), QPoint(200, 150), QPoint(396, 296)}) {
        const QRgb p = page.pixel(at);
        const int32_t sx = at.x() * 64 / 400, sy = at.y() * 48 / 300;
        EXPECT_EQ(qRed(p), 128);
        EXPECT_NEAR(qGreen(p), sy * 5, 5) << at.x() << "," << at.y();
        EXPECT_NEAR(qBlue(p), sx * 4, 4) << at.x() << "," << at.y();
    }
    EXPECT_EQ(remembered(u"Printer"), XpString(u"Photo"));
    EXPECT_EQ(rememberedInt(u"PrintType"), 0);
}

// "Fit the whole image" prints the whole picture inside the page's
// printable part, also where the printer's job prints at another resolution
// than the sizes it tells.
TEST_F(DlgPrintPreviewTest, FitPrintsTheWholeImageInsideThePrintableArea)
{
    const struct {
        const char* name;
        int32_t jobResolution;
    } cases[] = {{"the job at the printer's resolution", 0}, {"the job at half of it", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xptest::TestSheet sheet;
        sheet.jobResolution = c.jobResolution;
        provider->printers = {{"Photo", sheet}};
        provider->log = xptest::PrintLog();
        makeImage(64, 48, 1, [](int32_t x, int32_t y) { return Bgra{{}, uint8_t(x * 4), uint8_t(y * 5), 128, 255}; });
        remember(u"Printer", u"Photo");
        auto dialog = makeDialog();
        show(*dialog, [&](DlgPrintPreview& d) {
            d.control<QRadioButton>(DlgPrintPreview::kIdLandscape)->click();
            d.executeCommand(DlgPrintPreview::kIdPrint);
        });
        ASSERT_EQ(provider->log.pages.size(), 1u);
        const QImage page = provider->log.pages[0];
        // The 64 x 48 picture fitted into the page, centred.
        const double scale = std::min(page.width() / 64.0, page.height() / 48.0);
        const double left = (page.width() - 64 * scale) / 2, top = (page.height() - 48 * scale) / 2;
        for (const QPointF at : {QPointF(0.05, 0.05), QPointF(0.5, 0.5), QPointF(0.95, 0.95), QPointF(0.05, 0.95)}) {
            const QPoint p(int(left + at.x() * 64 * scale), int(top + at.y() * 48 * scale));
            const QRgb shown = page.pixel(p);
            EXPECT_NEAR(qBlue(shown), int(at.x() * 64) * 4, 8) << p.x() << "," << p.y();
            EXPECT_NEAR(qGreen(shown), int(at.y() * 48) * 5, 10) << p.x() << "," << p.y();
        }
    }
}

TEST_F(DlgPrintPreviewTest, ColourManagementConvertsToThePrinterProfile)
{
    // The printer's profile: sRGB, which Adobe RGB pixels visibly differ from.
    const std::string profile = Native("printer-srgb.icc");
    ASSERT_TRUE(XpCmsProfile::CreateSrgb()->SaveToFile(profile));
    xptest::TestSheet setup{48, 64, 0, XP_PRINT_ICM_DRIVER, profile};
    provider->printers = {{"Photo", setup}};
    auto pixel = [](int32_t x, int32_t y) { return Bgra{{}, uint8_t(x * 4), uint8_t(y * 5), uint8_t(40 + x + y), 255}; };
    makeImage(64, 48, 2, pixel);
    remember(u"Printer", u"Photo");
    // Remembered on: the print pixmap made for it is the one asked for, and
    // nothing is converted again.
    {
        XpRegistry* key = bfOpenRegistryKey(u"Print");
        ASSERT_NE(key, nullptr);
        key->SetInt(u"ColorManagement", 1);
        XpRegistry::Close(key);
    }
    auto dialog = makeDialog();
    const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) {
        ASSERT_FALSE(d.profilePaths().empty());
        EXPECT_EQ(d.profilePaths()[0], XpString::FromUtf8(profile));
        // The printer's own profile is listed; without an installed printer
        // profile nothing is chosen until the user picks it.
        auto* profiles = d.control<QComboBox>(DlgPrintPreview::kIdProfiles);
        if (d.profilePaths().size() == 1) {
            EXPECT_EQ(profiles->currentIndex(), -1);
            EXPECT_TRUE(d.selectedProfilePath().IsEmpty());
        }
        profiles->setCurrentIndex(0);
        emit profiles->activated(0);
        EXPECT_EQ(comboText(d, DlgPrintPreview::kIdProfiles), "printer-srgb.icc");
        EXPECT_TRUE(d.control<QCheckBox>(DlgPrintPreview::kIdColorManagement)->isChecked());
        EXPECT_EQ(d.view().printColorSpace(), 2);
        EXPECT_FALSE(d.view().isConverting());
        EXPECT_TRUE(d.control<QComboBox>(DlgPrintPreview::kIdProfiles)->isEnabled());

        // A printer whose settings leave colours to the driver: asked first,
        // and No keeps the dialog open without printing.
        d.printerManager().FindPrinter(u"Photo")->GetDevMode()->icmMethod = XP_PRINT_ICM_DRIVER;
        promptAnswer = bfPromptNo;
        d.executeCommand(DlgPrintPreview::kIdPrint);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].code, 10004);
        EXPECT_FALSE(prompts[0].text.empty());
        EXPECT_EQ(prompts[0].text, bfGetString(u"Warnings/Print/CantColorManagement").ToUtf8());
        EXPECT_EQ(prompts[0].style & (bfPromptYes | bfPromptNo), uint32_t(bfPromptYes | bfPromptNo));
        EXPECT_TRUE(d.isRunning());
        EXPECT_TRUE(provider->log.pages.empty());

        promptAnswer = bfPromptYes;
        d.executeCommand(DlgPrintPreview::kIdPrint);
    });
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(provider->log.pages.size(), 1u);
    const QImage page = provider->log.pages[0].convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(page.size(), QSize(64, 48));

    // The same transform by the colour manager, from a file of the source.
    const std::string adobe = Native("adobe.icc");
    ASSERT_TRUE(DlgPrintPreview::adobeRgbProfile()->SaveToFile(adobe));
    XpPixmapBgra expected;
    ASSERT_EQ(expected.Allocate(64, 48), XP_OK);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            expected.GetPixelRow(y)[x] = pixel(x, y);
    XpCmmManager manager(XpString::FromUtf8(adobe), XpString::FromUtf8(profile), XP_INTENT_IMAGES);
    ASSERT_EQ(manager.Transform(expected), XP_OK);
    int32_t changed = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const Bgra e = expected.GetPixelRow(y)[x];
            ASSERT_EQ(page.pixel(x, y), qRgb(e.red, e.green, e.blue)) << x << "," << y;
            const Bgra o = pixel(x, y);
            changed += std::abs(int(e.green) - int(o.green)) > 8 || std::abs(int(e.red) - int(o.red)) > 8;
        }
    EXPECT_GT(changed, 64 * 48 / 4) << "a skipped transform would show";
    EXPECT_EQ(rememberedInt(u"ColorManagement"), 1);
}

TEST_F(DlgPrintPreviewTest, AFailedPrintIsReportedAndTheDialogStaysOpen)
{
    makeImage(40, 30, 1, solid);
    remember(u"Printer", u"Office Laser");
    auto dialog = makeDialog();
    for (bool atEnd : {false, true}) {
        provider->log = PrintLog{};
        provider->log.failBegin = !atEnd;
        provider->log.failEnd = atEnd;
        prompts.clear();
        const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) {
            d.executeCommand(DlgPrintPreview::kIdPrint);
            EXPECT_TRUE(d.isRunning());
            ASSERT_EQ(prompts.size(), 1u);
            EXPECT_EQ(prompts[0].code, 10004);
            EXPECT_EQ(prompts[0].style & bfPromptKindMask, bfPromptKindError);
            EXPECT_FALSE(prompts[0].text.empty());
            EXPECT_EQ(prompts[0].text,
                      bfGetString(atEnd ? u"Errors/Print/Failed" : u"Errors/Print/CantStart").ToUtf8());
        });
        EXPECT_EQ(answer, 2);
        makeImage(40, 30, 1, solid);
    }
    EXPECT_EQ(rememberedInt(u"PrintType"), -1) << "nothing printed, nothing remembered";
}

// The PDF printer, listed under the string table's name: Print asks for the
// file's name (starting in the documents folder, then in the folder printed
// to last), writes one page and leaves nothing else; cancelling the name
// prints nothing and says nothing.
TEST_F(DlgPrintPreviewTest, ThePdfPrinterAsksForTheFileAndWritesOnePage)
{
    xpfixtures::ScopedEnv documents("XDG_DOCUMENTS_DIR", Native("documents"));
    std::filesystem::create_directories(Native("documents"));
    std::filesystem::create_directories(Native("out"));
    const std::string pdfName = bfGetString(u"Strings/PrintPreview/PdfPrinter").ToUtf8();
    ASSERT_FALSE(pdfName.empty());
    makeImage(60, 40, 1, solid);
    remember(u"Printer", XpString::FromUtf8(pdfName)); // the default printer where a queue is installed
    auto dialog = makeDialog(DlgPrintPreview::systemPrintProvider());

    auto answerName = [this](const char* folder, const char* name) {
        whenModal([this, folder, name](QWidget& modal) {
            auto& files = dynamic_cast<UiFileDialog&>(modal);
            EXPECT_EQ(files.windowTitle(), uiText(u"Strings/PrintPreview/PdfFileTitle"));
            EXPECT_TRUE(files.nameFilters().front().endsWith(QStringLiteral("(*.pdf)")));
            EXPECT_EQ(files.directory().absolutePath(), QString::fromStdString(Native(folder)));
            auto* edit = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("IMG_0042.pdf"));
            if (!name) {
                files.reject();
                return;
            }
            files.setDirectory(QString::fromStdString(Native("out")));
            edit->setText(QString::fromUtf8(name));
            files.accept();
        });
    };

    const int32_t answer = show(*dialog, [&](DlgPrintPreview& d) {
        EXPECT_EQ(comboText(d, DlgPrintPreview::kIdPrinters).toStdString(), pdfName);
        EXPECT_EQ(d.control<QLabel>(DlgPrintPreview::kIdPaper)->text(), QStringLiteral("A4"));
        answerName("documents", "page");
        d.executeCommand(DlgPrintPreview::kIdPrint);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(prompts.empty());
    const std::string pdf = Native("out/page.pdf");
    ASSERT_EQ(xptest::readPdfBytes(pdf).rfind("%PDF", 0), 0u);
    EXPECT_EQ(xptest::pdfPageCount(pdf), 1);
    // A landscape picture on landscape A4, to the edges.
    const std::vector<QSizeF> sizes = xptest::pdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width(), 841.9, 1.0);
    EXPECT_NEAR(sizes[0].height(), 595.3, 1.0);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Native("out")))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"page.pdf"}) << "no temporary left beside it";
    EXPECT_EQ(remembered(u"OutputFolder"), Path("out/"));

    // The next print starts in that folder; cancelled there, the dialog
    // stays open, nothing is written or said.
    std::filesystem::remove(pdf);
    EXPECT_EQ(show(*dialog, [&](DlgPrintPreview& d) {
        answerName("out", nullptr);
        d.executeCommand(DlgPrintPreview::kIdPrint);
        EXPECT_TRUE(d.isRunning());
    }), 2);
    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(std::filesystem::is_empty(Native("out")));
}

// A PDF job's file: the device mode names it, it is written under a name of
// its own and renamed at the end with the permissions of a new file; a job
// without a name, into a missing folder or cancelled leaves nothing.
TEST_F(DlgPrintPreviewTest, APdfJobWritesItsFileWholeOrNotAtAll)
{
    const std::shared_ptr<XpPrintProvider> provider = xpCreateSystemPrintProvider();
    const std::unique_ptr<XpPrintDevice> device = provider->OpenPrinter(XP_PDF_PRINTER_NAME);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->OutputFileType(), "pdf");
    XpPrintDeviceMode mode;
    ASSERT_TRUE(device->ReadDeviceMode(mode));

    EXPECT_FALSE(device->CreateJob(mode)->Begin("no name"));
    mode.outputFile = Native("missing-folder/page.pdf");
    std::unique_ptr<XpPrintJob> missing = device->CreateJob(mode);
    EXPECT_FALSE(missing->Begin("missing folder"));
    EXPECT_EQ(missing->FileError(), ENOENT) << "the file's failure, not the print system's";

    // Names as long as the folder takes, in letters of one and of two
    // bytes: each is written under its own name, and nothing else is left.
    std::filesystem::create_directories(Native("long"));
    for (const std::string& letter : {std::string("a"), std::string("\xC3\xA9")}) {
        std::string name;
        while (name.size() + letter.size() + 4 <= 255)
            name += letter;
        name += ".pdf";
        SCOPED_TRACE(name.size());
        mode.outputFile = Native("long/" + name);
        std::unique_ptr<XpPrintJob> longName = device->CreateJob(mode);
        ASSERT_TRUE(longName->Begin(name)) << std::strerror(longName->FileError());
        longName->Painter()->fillRect(0, 0, 100, 100, Qt::blue);
        ASSERT_TRUE(longName->End()) << std::strerror(longName->FileError());
        EXPECT_TRUE(std::filesystem::exists(mode.outputFile));
        std::filesystem::remove(mode.outputFile);
        EXPECT_TRUE(std::filesystem::is_empty(Native("long")));
    }

    std::filesystem::create_directories(Native("out"));
    mode.outputFile = Native("out/page.pdf");
    std::unique_ptr<XpPrintJob> job = device->CreateJob(mode);
    ASSERT_TRUE(job->Begin("page"));
    job->Painter()->fillRect(0, 0, 1200, 1200, Qt::red);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native("out")), {}), 1) << "a temporary";
    EXPECT_FALSE(std::filesystem::exists(mode.outputFile));
    EXPECT_TRUE(job->End());
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(mode.outputFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // Cancelled: the file there stays as it was, no temporary is left.
    const auto size = std::filesystem::file_size(mode.outputFile);
    std::unique_ptr<XpPrintJob> cancelled = device->CreateJob(mode);
    ASSERT_TRUE(cancelled->Begin("cancelled"));
    ASSERT_TRUE(cancelled->NewPage());
    cancelled->Abort();
    EXPECT_EQ(std::filesystem::file_size(mode.outputFile), size);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native("out")), {}), 1);
}

// Colour management applies to the PDF printer as to any other: its
// profile is sRGB, listed first and chosen unless the user picks another,
// and the Adobe RGB print pixmap reaches the file converted to it.
TEST_F(DlgPrintPreviewTest, AColourManagedPdfIsInSrgb)
{
    std::filesystem::create_directories(Native("out"));
    const std::string pdfName = bfGetString(u"Strings/PrintPreview/PdfPrinter").ToUtf8();
    const Bgra adobe{{}, 200, 60, 40, 255}; // blue, green, red
    makeImage(60, 40, 2, [adobe](int32_t, int32_t) { return adobe; });
    remember(u"Printer", XpString::FromUtf8(pdfName));
    {
        XpRegistry* key = bfOpenRegistryKey(u"Print");
        ASSERT_NE(key, nullptr);
        key->SetInt(u"ColorManagement", 1);
        XpRegistry::Close(key);
    }
    auto dialog = makeDialog(DlgPrintPreview::systemPrintProvider());
    EXPECT_EQ(show(*dialog, [&](DlgPrintPreview& d) {
        auto* profiles = d.control<QComboBox>(DlgPrintPreview::kIdProfiles);
        ASSERT_GE(profiles->count(), 1);
        EXPECT_EQ(profiles->itemText(0), uiText(u"Strings/PrintPreview/SrgbProfile"));
        EXPECT_EQ(profiles->currentIndex(), 0);
        EXPECT_TRUE(d.selectedProfilePath().IsEmpty());
        EXPECT_TRUE(profiles->isEnabled());
        whenModal([this](QWidget& modal) {
            auto& files = dynamic_cast<UiFileDialog&>(modal);
            files.setDirectory(QString::fromStdString(Native("out")));
            files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("managed"));
            files.accept();
        });
        d.executeCommand(DlgPrintPreview::kIdPrint);
    }), 1);
    EXPECT_TRUE(prompts.empty());
    const std::string pdf = Native("out/managed.pdf");
    ASSERT_EQ(xptest::pdfPageCount(pdf), 1);
    if (!xptest::pdfRasteriserAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the page's colours are not read";
    const QImage page = xptest::rasterisePdfPage(pdf, 1, 297, 210);
    ASSERT_FALSE(page.isNull());

    // The same colour through the colour manager, from files of both.
    const std::string adobeFile = Native("adobe.icc"), srgbFile = Native("srgb.icc");
    ASSERT_TRUE(DlgPrintPreview::adobeRgbProfile()->SaveToFile(adobeFile));
    ASSERT_TRUE(XpCmsProfile::CreateSrgb()->SaveToFile(srgbFile));
    XpPixmapBgra expected;
    ASSERT_EQ(expected.Allocate(1, 1), XP_OK);
    expected.GetPixelRow(0)[0] = adobe;
    XpCmmManager manager(XpString::FromUtf8(adobeFile), XpString::FromUtf8(srgbFile), XP_INTENT_IMAGES);
    ASSERT_EQ(manager.Transform(expected), XP_OK);
    const Bgra e = expected.GetPixelRow(0)[0];
    const QRgb printed = page.pixel(page.width() / 2, page.height() / 2);
    EXPECT_NEAR(qRed(printed), e.red, 3);
    EXPECT_NEAR(qGreen(printed), e.green, 3);
    EXPECT_NEAR(qBlue(printed), e.blue, 3);
    EXPECT_GT(std::abs(int(e.red) - int(adobe.red)) + std::abs(int(e.green) - int(adobe.green)), 16)
        << "a skipped conversion would show";
}

// The PDF printer has no settings dialog of its own: Properties lists its
// papers, the chosen one becomes the page (cancelled, the page stays).
TEST_F(DlgPrintPreviewTest, ThePdfPrintersPaperIsChosenFromItsList)
{
    makeImage(40, 60, 1, solid); // portrait
    remember(u"Printer", bfGetString(u"Strings/PrintPreview/PdfPrinter"));
    auto dialog = makeDialog(DlgPrintPreview::systemPrintProvider());
    show(*dialog, [&](DlgPrintPreview& d) {
        const XpRect a4 = d.pageRect();
        auto choose = [&](const QString& paper, bool ok) {
            whenModal([paper, ok](QWidget& modal) {
                auto& setup = dynamic_cast<DlgPageSetup&>(modal);
                auto* papers = setup.control<QComboBox>(DlgPageSetup::kIdPaper);
                ASSERT_NE(papers, nullptr);
                EXPECT_GT(papers->count(), 10);
                const int at = papers->findText(paper, Qt::MatchStartsWith);
                ASSERT_GE(at, 0) << paper.toStdString();
                papers->setCurrentIndex(at);
                setup.executeCommand(ok ? 1 : 2);
            });
            d.executeCommand(DlgPrintPreview::kIdProperties);
        };
        choose(QStringLiteral("A3"), false);
        EXPECT_EQ(d.control<QLabel>(DlgPrintPreview::kIdPaper)->text(), QStringLiteral("A4"));
        EXPECT_EQ(d.pageRect(), a4);
        choose(QStringLiteral("4 x 6 in"), true);
        EXPECT_TRUE(d.control<QLabel>(DlgPrintPreview::kIdPaper)->text().startsWith(QStringLiteral("4 x 6 in")));
        // Portrait 4 x 6 inches, to the edges.
        const XpRect photo = d.pageRect();
        EXPECT_NEAR(double(photo.Height()) / photo.Width(), 1.5, 0.02);
        EXPECT_EQ(d.printableRect(), photo);
        EXPECT_TRUE(d.control<QRadioButton>(DlgPrintPreview::kIdPortrait)->isChecked());
    });
}

} // namespace dlg_print_preview_test
