// pellora's main window doing what its commands say: the converter started
// with the selected files, the palettes following the active pane, files
// gone from the disk shown as missing, the help page, and the small things
// of the menus and messages.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QImage>
#include <QMenu>
#include <QWidget>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "base/XpFileOperation.h"
#include "base/XpRegistry.h"
#include "browser/XfApplication.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIView.h"
#include "fixtures/Eventually.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfViewHistogram.h"
#include "pellora/browser/BrowserFilterComboBox.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/browser/PlBrowserView.h"
#include "pellora/common/PlFramework.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/common/PlShellPaths.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewInfoBar.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/app/RootPanel.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/UiAccelTable.h"
#include "ui/UiDc.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiString.h"
#include "uikit/LfMenu.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"
#include "XpTestPaths.h"

namespace pellora_commands_test {

using namespace pellora;

namespace {

constexpr QRgb kOrange = qRgb(230, 120, 30);
constexpr QRgb kGreen = qRgb(40, 170, 60);
constexpr QRgb kBlue = qRgb(40, 60, 200);

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 40;
}

std::vector<uint8_t> flatJpeg(int width, int height, QRgb colour)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixel = [colour](int, int, uint8_t rgb[3]) {
        rgb[0] = uint8_t(qRed(colour));
        rgb[1] = uint8_t(qGreen(colour));
        rgb[2] = uint8_t(qBlue(colour));
    };
    return xpfixtures::MakeJpeg(recipe);
}

// A menu text as the user reads it: without the accelerator's ampersand
// and the shortcut after the tab.
std::string plainText(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text.toStdString();
}

class PelloraCommandsTest : public pellora_test::MainFrameFixture {
protected:
    PelloraCommandsTest()
    {
        boxes.answer = 1;
        // Something to open: no start-up chooser.
        pendingOpenList() = {XpString(u"pending")};
    }
    ~PelloraCommandsTest() override
    {
        for (pid_t pid : m_started)
            ::kill(pid, SIGKILL);
    }

    // The window shown in the preview layout with one pane, the files
    // imported through File > Add Files and the thumbnails of those it
    // takes (all, unless told) read.
    std::unique_ptr<MainFrame> frameWith(const std::vector<XpString>& paths, std::vector<XpString> taken = {})
    {
        auto frame = frameWithImported(paths, std::move(taken));
        frame->window().commandAction(310)->trigger();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return frame;
    }

    // A generated RAW file of 96 x 64 pixels (the format's default camera).
    static xpfixtures::RawFileOptions smallRaw(xpfixtures::RawFormat format)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : format == xpfixtures::RawFormat::Qm2 ? 1 : 0;
        options.width = 96;
        options.height = 64;
        return options;
    }
    XpString writeRaw(const std::string& name, const xpfixtures::RawFileOptions& options)
    {
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return WriteBytes(name, raw.bytes);
    }

    // A click on the file's tile, as the user makes it.
    static void click(MainFrame& frame, const XpString& path)
    {
        const XpSharedPtr<browser::BbUIObjectContents> tile = tileOf(frame, path);
        ASSERT_TRUE(tile) << path.ToUtf8();
        frame.browserViewManager().revealItem(tile->getContents()->getLocation(), -1);
        // The tile where the view last drew it, once the view has come to
        // rest after the reveal (its layout runs on the view's own thread).
        auto* canvas = dynamic_cast<PlBaseView*>(frame.browserViewManager().getBrowserView().get());
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(waitFor([&] { return !canvas->isTicking() && !tile->getPreviousBounds().IsEmpty(); }));
        const XpSharedPtr<browser::BbUIView> view = frame.browserViewManager().getView();
        const XpRect bounds = tile->getPreviousBounds();
        const XpPoint centre((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        view->clickAt(0, centre);
        view->releaseAt(0, centre);
        ASSERT_TRUE(waitFor([&] { return tile->isSelected(); })) << path.ToUtf8();
        pump(10);
    }

    // The picture of the active pane, from the window as it is drawn.
    static QImage paneImage(MainFrame& frame)
    {
        const XpSharedPtr<PreviewPane> pane = frame.previewViewManager().activePane();
        frame.rootPanel().invalidate();
        QCoreApplication::processEvents();
        const QImage window = frame.window().grab().toImage().convertToFormat(QImage::Format_RGB32);
        const XpPoint topLeft = pane->clientToScreen(XpPoint(0, 0));
        const QPoint origin = frame.window().mapFromGlobal(QPoint(topLeft.x, topLeft.y));
        return window.copy(QRect(origin, QSize(pane->bounds().Width(), pane->bounds().Height())));
    }

    static int countNear(const QImage& image, QRgb colour)
    {
        int count = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                count += near(image.pixel(x, y), colour) ? 1 : 0;
        return count;
    }

    // A stand-in program on PATH (or where the test puts it): it writes its
    // arguments, each in brackets, with its process id, then stays.
    void makeStandIn(const std::string& name)
    {
        Write(name, "#!/bin/sh\n{ printf '%s ' \"$$\"; printf '[%s]' \"$@\"; } > \"$0.out.tmp\"; "
                    "mv \"$0.out.tmp\" \"$0.out\"\nexec sleep 60\n");
        ASSERT_EQ(::chmod(Native(name).c_str(), 0755), 0);
    }

    // What the stand-in wrote ("(not started)" when it did not write); the
    // record is removed for the next start, the process kept to be ended.
    std::string standInArguments(const std::string& name)
    {
        const std::string out = Native(name + ".out");
        if (!waitFor([&] { return ::access(out.c_str(), F_OK) == 0; }))
            return "(not started)";
        std::string text = Read(name + ".out");
        std::filesystem::remove(out);
        const size_t blank = text.find(' ');
        if (blank == std::string::npos)
            return text;
        m_started.push_back(pid_t(std::atol(text.substr(0, blank).c_str())));
        return text.substr(blank + 1);
    }

    std::vector<pid_t> m_started;
    xpfixtures::ScopedEnv m_runtime{"XDG_RUNTIME_DIR", makePrivate("runtime")};

private:
    std::string makePrivate(const std::string& name)
    {
        std::filesystem::create_directories(Native(name));
        ::chmod(Native(name).c_str(), 0700);
        return Native(name);
    }
};

// Open in tessaro: the converter is found as pellora looks for it (the
// installation entries, then PATH), receives the file as one argument and
// runs on by itself; with none found the user is told so.
TEST_F(PelloraCommandsTest, OpenInConverter)
{
    const XpString picture = WriteBytes("pics/My \"Trip\" 1.jpg", flatJpeg(64, 48, kOrange));
    makeStandIn("installed/converter");
    makeStandIn("bin/tessaro");
    const xpfixtures::ScopedEnv path("PATH", Native("bin") + ":/usr/bin:/bin");
    {
        XpRegistry* key = XpRegistry::Open(kPlConverterKey, XP_REGISTRY_LOCAL_MACHINE, XP_REGISTRY_READ_WRITE);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->SetString(u"InstalledLocation", XpString::FromUtf8(Native("installed"))), XP_OK);
        EXPECT_EQ(key->SetString(u"ExeName", u"converter"), XP_OK);
        XpRegistry::Close(key);
    }
    {
        auto frame = frameWith({picture});
        click(*frame, picture);
        frame->updateMenuDisplay();
        QAction* open = frame->window().commandAction(501);
        ASSERT_TRUE(open->isEnabled());
        open->trigger();
        EXPECT_EQ(standInArguments("installed/converter"), "[" + picture.ToUtf8() + "]");
        EXPECT_TRUE(boxes.shown.empty());
    }
    // The program runs on after pellora's window has gone.
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(::kill(m_started.front(), 0), 0) << "the converter stays running";

    // Without an installation entry: "tessaro" on PATH.
    std::filesystem::remove_all(Native("registry"));
    {
        auto frame = frameWith({picture});
        click(*frame, picture);
        frame->updateMenuDisplay();
        frame->window().commandAction(501)->trigger();
        EXPECT_EQ(standInArguments("bin/tessaro"), "[" + picture.ToUtf8() + "]");

        // Found nowhere: the message says so, and nothing starts.
        std::filesystem::remove(Native("bin/tessaro"));
        frame->configuration().converterProgramPath() = XpString();
        boxes.shown.clear();
        frame->window().commandAction(501)->trigger();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], getLocalizedString(u"Messages/ConverterNotInstalled").ToUtf8());
    }
}

// The real converter, found on PATH as "tessaro" and started by the menu
// command, opens the file it was given: run without anybody at the screen
// it shows the developed file and ends with 0, which it does only when the
// file named on its command line opened and was converted.
TEST_F(PelloraCommandsTest, OpenInConverterStartsTheRealConverter)
{
    const XpString picture = writeRaw("pics/scene one.VZK", smallRaw(xpfixtures::RawFormat::Vzk));
    // "tessaro" on PATH: the converter, told to show its window's picture
    // and end, with what it was given; its exit code is kept.
    Write("bin/tessaro", "#!/bin/sh\nprintf '[%s]' \"$@\" > \"$0.args\"\n\"" + std::string(PELLORA_TEST_CONVERTER) +
                             "\" --screenshot \"$0.png\" --time-limit 300 \"$@\" > \"$0.log\" 2>&1\n"
                             "echo $? > \"$0.code.tmp\"; mv \"$0.code.tmp\" \"$0.code\"\n");
    ASSERT_EQ(::chmod(Native("bin/tessaro").c_str(), 0755), 0);
    const char* saved = std::getenv("PATH");
    const xpfixtures::ScopedEnv path("PATH", Native("bin") + ":" + (saved ? saved : "/usr/bin:/bin"));
    const xpfixtures::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");

    auto frame = frameWith({picture});
    click(*frame, picture);
    frame->updateMenuDisplay();
    frame->window().commandAction(501)->trigger();
    const std::string code = Native("bin/tessaro.code");
    const bool ended = xpfixtures::Eventually([&] { return ::access(code.c_str(), F_OK) == 0; }, std::chrono::seconds(300));
    ASSERT_TRUE(ended) << "the converter did not end";
    EXPECT_EQ(Read("bin/tessaro.args"), "[" + picture.ToUtf8() + "]");
    EXPECT_EQ(Read("bin/tessaro.code"), "0\n") << Read("bin/tessaro.log");
    EXPECT_TRUE(std::filesystem::file_size(Native("bin/tessaro.png")) > 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// The development-settings palette shows the settings the selected file
// holds (name, values, curve), and never the previous file's.
TEST_F(PelloraCommandsTest, DevelopmentPaletteFollows)
{
    xpfixtures::RawFileOptions options = smallRaw(xpfixtures::RawFormat::Qm2);
    xpfixtures::FixtureVersion version;
    version.settings.userExposure = 150;   // +0.50 EV
    version.settings.userContrast = 12;
    version.settings.userSaturation = -5;
    version.settings.curves[0].points = {{0, 0}, {200, 300}, {511, 511}};  // the master curve
    version.jpeg = flatJpeg(96, 64, kGreen);
    options.versions.push_back(version);
    options.currentVersion = 0;
    const XpString settings = writeRaw("pics/settings.QM2", options);
    const XpString asShot = writeRaw("pics/plain.QM2", smallRaw(xpfixtures::RawFormat::Qm2));
    const XpString jpeg = WriteBytes("pics/flat.jpg", flatJpeg(64, 48, kOrange));

    auto frame = frameWith({settings, asShot, jpeg});
    frame->configuration().paletteDevelopmentInfo() = true;
    DlgParametersView* palette = frame->parametersPalette();
    ASSERT_NE(palette, nullptr);
    auto row = [&](int32_t r) { return palette->list()->topLevelItem(r)->text(1).toStdString(); };

    click(*frame, settings);
    ASSERT_TRUE(waitFor([&] { return row(3) == "+0.50EV"; })) << row(3);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(row(11), "+12");
    EXPECT_EQ(row(13), "-5");
    const XpSharedPtr<Preview> preview = frame->previewViewManager().activePane()->getPreview();
    ASSERT_TRUE(preview && preview->getDevelopmentParameters());
    EXPECT_FALSE(palette->nameBox()->text().isEmpty());
    EXPECT_EQ(palette->nameBox()->text(), uiToQString(preview->getDevelopmentParameters()->GetName()));
    const XpToneCurve* curve = palette->parameters().GetToneCurve(XpDevelopmentParameters::kCurveLuminance);
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(curve->IsIdentity()) << "the file's luminance curve";

    // Another RAW file: its own settings, none of the previous from the
    // moment the pane shows it.
    click(*frame, asShot);
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    ASSERT_TRUE(waitFor([&] { return pane->getPreview() && pane->getPreview()->getPath() == asShot; }));
    pump();
    EXPECT_NE(row(3), "+0.50EV");
    ASSERT_TRUE(waitFor([&] { return !palette->nameBox()->text().isEmpty(); }));
    EXPECT_EQ(row(3), "+0.00EV");
    EXPECT_EQ(row(11), "+0");
    EXPECT_TRUE(palette->parameters().GetToneCurve(XpDevelopmentParameters::kCurveLuminance)->IsIdentity());

    // A JPEG has no development settings: the palette goes.
    click(*frame, jpeg);
    EXPECT_TRUE(waitFor([&] { return !palette->isVisible(); }));

    // The thumbnail layout hides it; the preview layout brings it back with
    // the active pane's file.
    click(*frame, settings);
    ASSERT_TRUE(waitFor([&] { return palette->isVisible() && row(3) == "+0.50EV"; }));
    frame->window().commandAction(311)->trigger();
    pump();
    EXPECT_FALSE(palette->isVisible());
}

// The information palette fills what the file holds for every format: the
// size of a .QMT file and of a JPEG without EXIF, and what the opened
// document adds (the colour mode of a .QMT file); the histogram counts the
// active pane's picture, a JPEG's as well.
TEST_F(PelloraCommandsTest, InformationPaletteFillsTheRowsOfEveryFormat)
{
    const XpString raw = writeRaw("pics/scene.QMT", smallRaw(xpfixtures::RawFormat::Qmt));
    const XpString jpeg = WriteBytes("pics/blue.jpg", flatJpeg(40, 30, kBlue));

    auto frame = frameWith({raw, jpeg});
    frame->configuration().paletteImageInfo() = true;
    frame->configuration().paletteHistogramInfo() = true;
    DlgInformation* palette = frame->informationPalette();
    ASSERT_NE(palette, nullptr);
    auto value = [&](const char16_t* key) {
        const QString label = uiToQString(getLocalizedString(key));
        for (int r = 0; r < palette->list()->topLevelItemCount(); ++r)
            if (palette->list()->topLevelItem(r)->text(0) == label)
                return palette->list()->topLevelItem(r)->text(1).toStdString();
        return std::string("(no row)");
    };

    DlgHistogram* histogram = frame->histogramPalette();
    ASSERT_NE(histogram, nullptr);
    auto drawn = [&] {
        const XpSharedPtr<BfPixmapCache> pixmap = histogram->view().histogramPixmap();
        return uiImageOfPixmap(pixmap.get()).copy();
    };

    click(*frame, raw);
    ASSERT_TRUE(waitFor([&] { return value(u"InformationPanel/0") == "scene.QMT"; }));
    // The size comes with the file's own lines, which may follow its name.
    EXPECT_TRUE(waitFor([&] { return value(u"InformationPanel/4") == "96"; })) << value(u"InformationPanel/4");
    EXPECT_TRUE(waitFor([&] { return value(u"InformationPanel/5") == "64"; })) << value(u"InformationPanel/5");
    EXPECT_TRUE(waitFor([&] { return !value(u"InformationPanel/48").empty() && value(u"InformationPanel/48") != "(no row)"; }))
        << "the colour mode, as the opened file tells it: " << value(u"InformationPanel/48");

    ASSERT_TRUE(waitFor([&] { return frame->previewViewManager().activePane()->getPreview()->isCompleted(); }));
    pump(10);
    const QImage sceneHistogram = drawn();

    click(*frame, jpeg);
    ASSERT_TRUE(waitFor([&] { return value(u"InformationPanel/0") == "blue.jpg"; }));
    EXPECT_TRUE(waitFor([&] { return value(u"InformationPanel/4") == "40"; })) << value(u"InformationPanel/4");
    EXPECT_TRUE(waitFor([&] { return value(u"InformationPanel/5") == "30"; })) << value(u"InformationPanel/5");
    // The histogram follows to the JPEG's picture, developed or not.
    ASSERT_TRUE(waitFor([&] { return frame->previewViewManager().activePane()->getPreview()->isCompleted(); }));
    pump(10);
    EXPECT_FALSE(sceneHistogram.isNull());
    EXPECT_NE(drawn(), sceneHistogram);
}

// A file renamed and another deleted while shown: their tiles and the pane
// show them missing, never the picture or the information of before.
TEST_F(PelloraCommandsTest, MissingFileShown)
{
    const XpString orange = WriteBytes("pics/orange.jpg", flatJpeg(80, 60, kOrange));
    const XpString green = WriteBytes("pics/green.jpg", flatJpeg(80, 60, kGreen));
    const XpString blue = WriteBytes("pics/blue.jpg", flatJpeg(80, 60, kBlue));
    auto frame = frameWith({orange, green, blue});
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    const auto* bar = dynamic_cast<const PreviewInfoBar*>(frame->rootPanel().parts().infoBar.get());
    ASSERT_TRUE(pane && bar);

    // Each shown once: the previews are developed and cached.
    for (const XpString& path : {green, blue, orange}) {
        click(*frame, path);
        const QRgb colour = path == orange ? kOrange : path == green ? kGreen : kBlue;
        ASSERT_TRUE(waitFor([&] { return countNear(paneImage(*frame), colour) > 50; })) << path.ToUtf8();
    }
    ASSERT_TRUE(bar->contents());

    std::filesystem::rename(Native("pics/green.jpg"), Native("pics/green renamed.jpg"));
    std::filesystem::remove(Native("pics/blue.jpg"));
    for (const XpString& path : {green, blue}) {
        SCOPED_TRACE(path.ToUtf8());
        click(*frame, path);
        // (The pane may still show the file before as missing.)
        EXPECT_TRUE(waitFor([&] { return pane->getKey().getContentsKey().getLastPath() == path && pane->showsMissingFile(); }));
        EXPECT_FALSE(pane->getPreview());
        const QImage shown = paneImage(*frame);
        EXPECT_EQ(countNear(shown, kOrange), 0) << "not the previous picture";
        EXPECT_EQ(countNear(shown, kGreen) + countNear(shown, kBlue), 0) << "not the file's cached picture";
        EXPECT_GT(countNear(shown, qRgb(255, 255, 255)), 0) << "the message";
        xpSaveTestRender(shown, QStringLiteral("pellora-missing-file-pane.png"));
        // Nor the previous information.
        EXPECT_FALSE(bar->contents());
        // The tile carries the mark of a file that has gone, its picture let go.
        const XpSharedPtr<browser::BbUIObjectContents> tile = tileOf(*frame, path);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->getContents()->getVersionState(-1), browser::bbVersionMissing);
        EXPECT_FALSE(tile->getContents()->getThumbnail(-1));
    }

    // A file that comes back under its name is read again.
    std::filesystem::rename(Native("pics/green renamed.jpg"), Native("pics/green.jpg"));
    click(*frame, green);
    EXPECT_TRUE(waitFor([&] { return !pane->showsMissingFile(); }));
    EXPECT_TRUE(waitFor([&] { return countNear(paneImage(*frame), kGreen) > 50; }));
    EXPECT_NE(tileOf(*frame, green)->getContents()->getVersionState(-1), browser::bbVersionMissing);
    EXPECT_TRUE(waitFor([&] { return tileOf(*frame, green)->getContents()->getThumbnail(-1) != nullptr; }))
        << "its thumbnail is read again";

    // Deleted while pellora is in the background: the tiles show it when
    // the window comes back.
    std::filesystem::remove(Native("pics/orange.jpg"));
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&frame->window(), &activate);
    EXPECT_EQ(tileOf(*frame, orange)->getContents()->getVersionState(-1), browser::bbVersionMissing);
}

// Help > pellora Help opens the page shipped beside the program with the
// desktop's opener; without the page, the user is told.
TEST_F(PelloraCommandsTest, HelpOpensTheShippedPage)
{
    const XpString shipped =
        PelloraWinApp::helpFilePath(XpFileOperation::GetFolder(XpString::FromUtf8(PELLORA_TEST_PROGRAM)));
    ASSERT_FALSE(shipped.IsEmpty()) << "the build puts Help/Pellora_Help.html beside pellora";
    const std::string page = xpfixtures::XpTempDir::ReadFile(shipped.ToUtf8());
    for (const char* text : {"<title>pellora Help</title>", "Open in tessaro", "Move to Trash", "Ctrl</kbd>+<kbd>I",
                             "Development Settings"})
        EXPECT_NE(page.find(text), std::string::npos) << text;

    makeStandIn("bin/xdg-open");
    const xpfixtures::ScopedEnv path("PATH", Native("bin") + ":/usr/bin:/bin");
    auto frame = makeFrame();
    frame->window().show();
    m_app.setHelpFolder(XpFileOperation::GetFolder(XpString::FromUtf8(PELLORA_TEST_PROGRAM)));
    frame->window().commandAction(57670)->trigger();
    EXPECT_EQ(standInArguments("bin/xdg-open"), "[" + shipped.ToUtf8() + "]");
    EXPECT_TRUE(boxes.shown.empty());

    m_app.setHelpFolder(XpString::FromUtf8(Native("nowhere")));
    frame->window().commandAction(57670)->trigger();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], getLocalizedString(u"Messages/HelpNotInstalled").ToUtf8());
    m_app.setHelpFolder(XpString());
}

// One name per command in the menu bar and both context menus; a shortcut
// a menu shows is one the window takes; the item counter says "1 image";
// an empty file is refused like an unreadable one; the command without a
// menu place is gone.
TEST_F(PelloraCommandsTest, TextsKeysAndSmallThings)
{
    const XpString picture = WriteBytes("pics/one.jpg", flatJpeg(64, 48, kOrange));
    Write("pics/empty.jpg", "");
    auto frame = frameWith({picture, XpString::FromUtf8(Native("pics/empty.jpg"))}, {picture});
    EXPECT_EQ(fileCount(*frame), 1) << "the empty file is refused";
    ASSERT_EQ(boxes.shown.size(), 1u) << "one warning about the refused file";
    EXPECT_EQ(boxes.shown[0], "\"empty.jpg\" was not added to the workspace: it is not a picture that pellora can show.");
    boxes.shown.clear();
    EXPECT_EQ(plainText(uiToQString(BrowserContentCountDisplay::counterText(1, 1))).substr(0, 7), "1 image");
    EXPECT_EQ(BrowserContentCountDisplay::counterText(1, 1).Find(u"images"), -1);
    EXPECT_EQ(BrowserContentCountDisplay::counterText(0, 1).ToUtf8(), "0 of 1 image");
    EXPECT_EQ(frame->window().commandAction(500), nullptr);

    // The menus name each command as the menu bar does.
    click(*frame, picture);
    frame->updateMenuDisplay();
    std::map<uint32_t, std::string> bar;
    for (uint32_t id : {501u, 510u, 511u, 512u, 520u, 521u, 530u, 540u, 545u, 550u, 360u, 362u, 363u, 364u, 370u})
        bar[id] = plainText(frame->window().commandAction(id)->text());
    EXPECT_EQ(bar[501], "Open in tessaro");
    EXPECT_EQ(bar[545], "Move to Trash...");
    LfPopupMenu paneMenu;
    ASSERT_TRUE(frame->previewViewManager().fillContextMenu(*frame->previewViewManager().activePane(), paneMenu));
    int32_t inPaneMenu = 0;
    for (const auto& [id, text] : bar) {
        if (QAction* action = LfMenu::actionAt(paneMenu.findItemById(id))) {
            EXPECT_EQ(plainText(action->text()), text) << "preview menu " << id;
            ++inPaneMenu;
        }
    }
    EXPECT_GE(inPaneMenu, 12);
    frame->window().commandAction(311)->trigger();
    pump(10);
    auto* view = dynamic_cast<PlBrowserView*>(frame->browserViewManager().getBrowserView().get());
    ASSERT_NE(view, nullptr);
    LfPopupMenu tileMenu;
    ASSERT_TRUE(view->showContextMenu(tileMenu));
    const std::pair<uint32_t, uint32_t> same[] = {{kPlMenuOpenConverter, 501}, {kPlMenuBatchDevelopment, 510},
                                                  {kPlMenuAddSettings, 512},   {kPlMenuRotateRight, 520},
                                                  {kPlMenuRotateLeft, 521},    {kPlMenuCopyToFolder, 530},
                                                  {kPlMenuRemoveFromWorkspace, 540}, {kPlMenuDeleteFiles, 545},
                                                  {kPlMenuVersionStack, 370}};
    for (const auto& [menuId, command] : same) {
        QAction* action = LfMenu::actionAt(tileMenu.findItemById(menuId));
        ASSERT_NE(action, nullptr) << menuId;
        EXPECT_EQ(plainText(action->text()), bar[command]) << "thumbnail menu " << menuId;
    }

    // Delete is the thumbnail view's own key: the window holds no shortcut
    // for it, so the key reaches the view, which asks nothing and removes
    // nothing (Image > Move to Trash does that). The edit and pane keys of
    // the table have no command and pass on as well.
    m_app.setMainFrame(&frame->window());
    frame->updateMenuDisplay();
    boxes.answer = 8;
    boxes.shown.clear();
    view->setFocus();
    UiAccelTable* keys = frame->window().accelerators();
    EXPECT_EQ(keys->commandFor(QKeySequence(Qt::Key_Delete)), 0u);
    EXPECT_FALSE(keys->handleKey(view->window(), Qt::Key_Delete, Qt::NoModifier));
    // A shortcut a menu item shows is one the window acts on: the user
    // reads it there and presses it.
    for (QAction* action : frame->window().findChildren<QAction*>()) {
        const QString shown = action->text().section(QLatin1Char('\t'), 1);
        if (!shown.isEmpty()) {
            EXPECT_NE(keys->commandFor(QKeySequence(shown)), 0u) << plainText(action->text()) << ": " << shown.toStdString();
        }
    }
    struct Entry {
        QKeyCombination keys;
        uint32_t id;
    };
    for (const Entry& e : {Entry{Qt::CTRL | Qt::Key_Insert, 57634}, Entry{Qt::CTRL | Qt::Key_D, 220},
                           Entry{Qt::CTRL | Qt::Key_V, 57637}, Entry{Qt::SHIFT | Qt::Key_Delete, 57635},
                           Entry{Qt::ALT | Qt::Key_Backspace, 57643}, Entry{QKeyCombination(Qt::Key_F6), 57680}})
        EXPECT_EQ(keys->commandFor(QKeySequence(e.keys)), e.id) << QKeySequence(e.keys).toString().toStdString();
    EXPECT_FALSE(keys->handleKey(view->window(), Qt::Key_V, Qt::ControlModifier)) << "no command: the key goes on";
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view->window(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view->window(), &up);
    pump(10);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(XpFileOperation::FileExists(picture));
    EXPECT_EQ(fileCount(*frame), 1);
    m_app.setMainFrame(nullptr);
}

} // namespace

} // namespace pellora_commands_test
