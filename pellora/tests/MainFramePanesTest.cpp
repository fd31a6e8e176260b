// pellora's main window with its preview panes: an imported picture shows
// in the active pane once the preview layout is up, and the print commands
// warn when no printer is installed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QWidget>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "browser/BbContents.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "base/XpFile.h"
#include "fixtures/TiffBuilder.h"
#include "framework/BfApplicationServices.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PelloraWinApp.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlMessageBoxHost.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewReader.h"
#include "pellora/browser/PlBrowserView.h"
#include "pellora/app/PlPalettes.h"
#include "uikit/LfMenu.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/app/RootPanel.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "platform/XpPrintProvider.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"
#include "fixtures/OddFiles.h"

namespace main_frame_panes_test {

using namespace pellora;

namespace {

// A print system without printers.
class NoPrinters final : public XpPrintProvider {
public:
    bool ListPrinters(std::vector<std::string>& names) override
    {
        names.clear();
        return true;
    }
    std::string DefaultPrinterEntry() override { return ",,"; }
    std::unique_ptr<XpPrintDevice> OpenPrinter(const std::string&) override { return nullptr; }
};

class MainFramePanesTest : public pellora_test::MainFrameFixture {
protected:
    MainFramePanesTest()
    {
        boxes.answer = 1;
        pendingOpenList() = {XpString(u"pending")};
    }

    // The frame shown, with one orange picture imported through File/Add
    // files and its tile selected.
    std::unique_ptr<MainFrame> frameWithPicture()
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 160;
        recipe.height = 120;
        recipe.pixel = [](int, int, uint8_t rgb[3]) {
            rgb[0] = kRed;
            rgb[1] = kGreen;
            rgb[2] = kBlue;
        };
        const XpString path = WriteBytes("pics/orange.jpg", xpfixtures::MakeJpeg(recipe));

        auto frame = makeFrame();
        frame->setPrintProvider(std::make_shared<NoPrinters>());
        frame->window().resize(1100, 760);
        frame->window().show();
        QCoreApplication::processEvents();

        PlWorkspaceChoosers fileChoosers;
        fileChoosers.addFiles = [path] { return std::vector<XpString>{path}; };
        frame->workspaceManager().setChoosers(fileChoosers);
        frame->window().commandAction(210)->trigger();
        EXPECT_TRUE(waitFor([&] { return frame->allThumbnailsRead({path}) && tileCount(*frame) == 1; }));

        // The listing posted by the import has run.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        selectFirstTile(*frame);
        return frame;
    }

    // The first tile selected and with the focus, as after a click.
    static void selectFirstTile(MainFrame& frame)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, true);
        if (tiles.empty())
            return;
        frame.browserViewManager().clearSelection();
        frame.browserViewManager().selectTile(tiles.front(), true);
        const XpSharedPtr<browser::BbUIView> view = frame.browserViewManager().getView();
        if (view && view->getStyle())
            view->getStyle()->setFocus(tiles.front(), true);
        frame.workspaceManager().updateSelectionState();
    }

    static bool isPicture(QRgb pixel)
    {
        return std::abs(qRed(pixel) - kRed) + std::abs(qGreen(pixel) - kGreen) + std::abs(qBlue(pixel) - kBlue) <= 40;
    }

    static constexpr int kRed = 230, kGreen = 120, kBlue = 30;

};

} // namespace

TEST_F(MainFramePanesTest, SelectedPictureShowsInTheActivePaneOfThePreviewLayout)
{
    auto frame = frameWithPicture();
    ASSERT_EQ(tileCount(*frame), 1);
    PreviewViewManager& previews = frame->previewViewManager();
    // The window's panes, bars and the browser's panes are the manager's.
    ASSERT_EQ(frame->panes().size(), 4u);
    EXPECT_EQ(frame->panes(), previews.allPanes());
    const RootPanelParts& parts = frame->rootPanel().parts();
    EXPECT_TRUE(parts.previewToolbar);
    EXPECT_TRUE(parts.infoBar);

    // View/Preview: one pane, the selected picture in it.
    frame->window().commandAction(310)->trigger();
    ASSERT_TRUE(frame->configuration().layoutMode().get());
    const XpSharedPtr<PreviewPane> pane = previews.activePane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(waitFor([&] { return !pane->getKey().isEmpty(); })) << "the active pane shows the selection";

    QImage picture;
    QRect area;
    const bool shown = waitFor([&] {
        frame->rootPanel().invalidate();
        QCoreApplication::processEvents();
        picture = frame->window().grab().toImage().convertToFormat(QImage::Format_RGB32);
        QWidget* widget = pane->window();
        if (!widget || !frame->window().isAncestorOf(widget))
            return false;
        area = QRect(widget->mapTo(&frame->window(), QPoint(0, 0)), widget->size());
        return !area.isEmpty() && isPicture(picture.pixel(area.center()));
    });
    xpSaveTestRender(picture, QStringLiteral("pellora-main-window-preview-pane.png"));
    EXPECT_TRUE(shown) << "the pane's centre shows the picture, not black";
    // The workspace manager reads the pane through the view manager.
    EXPECT_EQ(frame->workspaceManager().getPaneContents(0), pane->getKey());
}

TEST_F(MainFramePanesTest, PrintCommandsWarnWithoutAPrinter)
{
    auto frame = frameWithPicture();
    ASSERT_EQ(tileCount(*frame), 1);
    const std::string warning = bfGetString(XpString(u"Warnings/Print/Unprepared")).ToUtf8();
    ASSERT_FALSE(warning.empty());
    struct Case {
        const char* name;
        uint32_t command;
        bool previewLayout;
    } cases[] = {{"print, thumbnails", 221, false}, {"print index", 220, false}, {"print, previews", 221, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->configuration().layoutMode() = c.previewLayout;
        if (c.previewLayout) {
            ASSERT_TRUE(waitFor([&] { return !frame->previewViewManager().activePane()->getKey().isEmpty(); }));
        }
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!c.previewLayout)
            selectFirstTile(*frame);
        boxes.shown.clear();
        // As when the menu opens.
        frame->updateMenuDisplay();
        QAction* action = frame->window().commandAction(c.command);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], warning);
    }
}

// A thumbnail's menu: in the thumbnail layout its items follow the
// selection; in the preview layout it is the active pane's menu.
TEST_F(MainFramePanesTest, ThumbnailMenuFollowsTheSelectionInBothLayouts)
{
    auto frame = frameWithPicture();
    ASSERT_EQ(tileCount(*frame), 1);
    PlBrowserViewHost* host = getPlBrowserViewHost();
    ASSERT_TRUE(host);
    host->updateSelectionState();
    EXPECT_TRUE(host->selectionState().hasSelection);
    EXPECT_FALSE(host->selectionState().allRaw);

    frame->window().commandAction(310)->trigger();
    ASSERT_TRUE(host->isPreviewLayout());
    ASSERT_TRUE(waitFor([&] { return !frame->previewViewManager().activePane()->getKey().isEmpty(); }));
    LfPopupMenu menu;
    ASSERT_TRUE(host->fillPreviewPaneMenu(menu));
    EXPECT_NE(menu.findItemById(kPvMenuOpenConverter).menu, nullptr);

    // The histogram palette counts the active pane's picture.
    DlgHistogram* histogram = frame->histogramPalette();
    ASSERT_TRUE(histogram);
    EXPECT_TRUE(waitFor([&] {
        const QImage drawn = histogram->grab(histogram->drawingRect()).toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    })) << "the histogram of the previewed picture is drawn";
}

// A file that holds no picture it can read (a PNG under a JPEG name) shows
// the broken-picture mark and why, never the picture shown before it under
// its name; the way back and forth shows each file as itself every time.
TEST_F(MainFramePanesTest, UnreadableFileShowsNoOtherPicture)
{
    auto frame = frameWithPicture();
    ASSERT_EQ(tileCount(*frame), 1);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0, 0, 0, 16, 0, 0, 0, 16, 8, 2, 0, 0, 0, 0x90, 0x91, 0x68, 0x36};
    const XpString broken = WriteBytes("pics/broken.jpg", png);
    const XpString orange = Path("pics/orange.jpg");
    PlWorkspaceChoosers fileChoosers;
    fileChoosers.addFiles = [broken] { return std::vector<XpString>{broken}; };
    frame->workspaceManager().setChoosers(fileChoosers);
    frame->window().commandAction(210)->trigger();
    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 2; }));

    frame->window().commandAction(310)->trigger();   // the preview layout, one pane
    ASSERT_TRUE(frame->configuration().layoutMode().get());
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    ASSERT_TRUE(pane);

    // Shows the file's tile in place, as a click on it in the strip does.
    auto show = [&](const XpString& path) {
        showInPlace(*frame, path);
        return waitFor([&] { return pane->getKey().getContentsKey().getLastPath() == path; });
    };
    // The pane as drawn: its pixels showing the orange picture.
    auto orangePixels = [&] {
        frame->rootPanel().invalidate();
        QCoreApplication::processEvents();
        QWidget* widget = pane->window();
        if (!widget)
            return -1;
        const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                count += isPicture(drawn.pixel(x, y));
        return count;
    };
    const std::string expected = "\"broken.jpg\" cannot be shown. The file does not hold a picture of the kind its name says.";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first time" : "again");
        ASSERT_TRUE(show(orange));
        EXPECT_TRUE(waitFor([&] { return orangePixels() > 1000; })) << "the orange picture shows";
        EXPECT_FALSE(pane->showsUnreadablePicture());

        ASSERT_TRUE(show(broken));
        EXPECT_TRUE(waitFor([&] { return pane->showsUnreadablePicture(); }))
            << "the pane says that the file cannot be shown";
        EXPECT_EQ(pane->unreadableReason().ToUtf8(), expected);
        EXPECT_FALSE(pane->showsMissingFile());
        EXPECT_EQ(orangePixels(), 0) << "nothing of the previous picture under the new name";
    }
    xpSaveTestRender(frame->window().grab().toImage(), QStringLiteral("pellora-unreadable-picture.png"));
}

// Each odd file gets the reason the converter gives for it, in its preview
// pane: no picture of it, not even a thin line of its preview.
TEST_F(MainFramePanesTest, OddFilesGetOneTrueMessage)
{
    auto frame = frameWithPicture();
    ASSERT_EQ(tileCount(*frame), 1);
    const std::vector<xpfixtures::OddFile> odd = xpfixtures::MakeOddFiles();
    std::vector<XpString> paths;
    for (const xpfixtures::OddFile& file : odd) {
        ASSERT_FALSE(file.bytes.empty()) << file.name;
        paths.push_back(WriteBytes("pics/" + file.name, file.bytes));
    }
    PlWorkspaceChoosers fileChoosers;
    fileChoosers.addFiles = [paths] { return paths; };
    frame->workspaceManager().setChoosers(fileChoosers);
    frame->window().commandAction(210)->trigger();
    ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == int32_t(odd.size()) + 1; })) << fileCount(*frame);

    // Each tile shows the failure (the frame and mark of an unreadable
    // file), not a picture.
    auto tileFailed = [&](const XpString& path) {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame->browserViewManager().getTiles(tiles, true);
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles)
            if (tile && tile->getContents() && tile->getContents()->getPath() == path)
                return tile->getContents()->getVersionState(-1) < 0 && !tile->getContents()->getThumbnail(-1);
        return false;
    };
    for (size_t i = 0; i < odd.size(); ++i)
        EXPECT_TRUE(waitFor([&] { return tileFailed(paths[i]); })) << odd[i].name << ": its tile shows the failure";

    frame->window().commandAction(310)->trigger();   // the preview layout, one pane
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    ASSERT_TRUE(pane);
    for (size_t i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(odd[i].name);
        showInPlace(*frame, paths[i]);
        ASSERT_TRUE(waitFor([&] { return pane->getKey().getContentsKey().getLastPath() == paths[i]; }));
        EXPECT_TRUE(waitFor([&] { return pane->showsUnreadablePicture(); }))
            << "the pane says that the file cannot be shown";
        EXPECT_EQ(pane->unreadableReason().ToUtf8(), "\"" + odd[i].name + "\" cannot be shown. " + odd[i].reason);
    }
}

namespace {

// A large picture with detail at the finest scale: a one-pixel checker in
// green (which the luminance keeps at full resolution) between gradients,
// which no reduced decode keeps.
void detailRow(int width, int y, uint8_t* row)
{
    for (int x = 0; x < width; ++x) {
        row[3 * x] = uint8_t((x / 16) * 7);
        row[3 * x + 1] = ((x ^ y) & 1) ? 220 : 40;
        row[3 * x + 2] = uint8_t((y / 16) * 5);
    }
}

// The mean difference per channel of the image part at `at` from the
// reference, whose top left is the image point `origin`.
double meanDifference(const QImage& drawn, const QRect& at, const QImage& reference)
{
    double sum = 0;
    for (int y = 0; y < at.height(); ++y)
        for (int x = 0; x < at.width(); ++x) {
            const QRgb a = drawn.pixel(at.left() + x, at.top() + y);
            const QRgb b = reference.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * at.width() * at.height());
}

} // namespace

// A JPEG of more pixels than a preview keeps shows its real pixels at
// 100 %: the part in view is read at full size, off the user-interface
// thread, and drawn over the enlarged preview; panning reads the new part;
// a picture the file turns (a portrait shot) shows the part in view of its
// upright picture; a file named ".jpeg" is read as one named ".jpg"; a file
// cut short shows what it holds and nothing breaks.
TEST_F(MainFramePanesTest, FullSizeViewOfALargeJpegShowsItsOwnPixels)
{
    // A small limit stands for the real one, so that small pictures take
    // the path of a giant one: the preview keeps a reduced picture.
    constexpr uint64_t kLimit = 1'500'000;
    const PreviewReader::ScopedMaxJpegPixels smallLimit(kLimit);
    // Stored size: over the limit, and wide enough that panning leaves the
    // first region (the part in view and half a pane around it) behind.
    constexpr int kWidth = 3000, kHeight = 2000;
    static_assert(uint64_t(kWidth) * kHeight > kLimit);
    auto makeJpeg = [](uint16_t orientation) {
        xpfixtures::JpegRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        recipe.row = [](int y, uint8_t* row) { detailRow(kWidth, y, row); };
        if (orientation != 1) {
            xpfixtures::TiffBuilder exif(false, {'E', 'x', 'i', 'f', 0, 0});
            exif.Header();
            exif.SetIfd0(exif.Ifd({exif.Short(274, {orientation})}));
            recipe.segments = {{0xE1, exif.Bytes()}};
        }
        return xpfixtures::MakeJpeg(recipe);
    };
    const std::vector<uint8_t> bytes = makeJpeg(1);
    ASSERT_FALSE(bytes.empty());
    const XpString large = WriteBytes("pics/large.jpg", bytes);
    const XpString cut = WriteBytes("pics/cut.jpg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 7 / 10));
    const XpString right = WriteBytes("pics/right.jpg", makeJpeg(6)); // turned a quarter clockwise
    const XpString left = WriteBytes("pics/left.jpg", makeJpeg(8));   // and counter-clockwise
    const XpString named = WriteBytes("pics/named.jpeg", bytes);      // a JPEG by another of its names

    auto frame = frameWithImported({large, cut, right, left, named});
    ASSERT_EQ(fileCount(*frame), 5);
    selectFirstTile(*frame);
    frame->window().commandAction(310)->trigger(); // the preview layout
    frame->window().commandAction(330)->trigger(); // one pane
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    ASSERT_TRUE(pane);

    auto show = [&](const XpString& path) {
        showInPlace(*frame, path);
        return waitFor([&] {
            return pane->getKey().getContentsKey().getLastPath() == path && pane->getPreview() &&
                   pane->getPreview()->isCompleted();
        });
    };
    // The shown file's upright size, and the file decoded whole and turned
    // upright by an independent decoder.
    XpSize upright(kWidth, kHeight);
    XpString shownPath;
    QImage whole;
    auto showAt100 = [&](const XpString& path, const XpSize& size) {
        upright = size;
        shownPath = path;
        whole = QImage();
        ASSERT_TRUE(show(path));
        ASSERT_TRUE(pane->getPreview()->hasDevelopedImage());
        ASSERT_EQ(pane->getPreview()->getImageRect().Size(), size);
        ASSERT_LT(pane->imageBuffer().sharpestSize().x, size.x) << "the preview keeps a reduced picture";
        frame->window().commandAction(kPvMenuZoom25 + 3)->trigger(); // View > Zoom > 100 %
        ASSERT_FALSE(pane->isFit());
        ASSERT_EQ(pane->getZoomRatio(), 1.0);
    };

    // The part of the pane the picture covers, grabbed once its region is in.
    auto settled = [&] {
        frame->rootPanel().invalidate();
        pane->invalidate();
        QCoreApplication::processEvents();
        return !pane->awaitsRegion() && pane->imageBuffer().regionScale() == upright;
    };
    const QRect sample(0, 0, 300, 200); // clear of the navigator in the lower right corner
    // The drawn part against the file decoded whole by an independent
    // decoder, and against the preview's reduced picture enlarged.
    auto check = [&](const char* where) {
        SCOPED_TRACE(where);
        ASSERT_TRUE(waitFor(settled));
        const XpRect visible = pane->visibleImageRect();
        ASSERT_GE(visible.Width(), sample.width());
        if (whole.isNull()) {
            QImageReader reader(QString::fromStdString(shownPath.ToUtf8()));
            reader.setAutoTransform(true);
            const int limit = QImageReader::allocationLimit();
            QImageReader::setAllocationLimit(512); // megabytes; ample for the whole picture
            whole = reader.read();
            QImageReader::setAllocationLimit(limit);
            ASSERT_EQ(whole.size(), QSize(upright.x, upright.y));
        }
        const QImage reference =
            whole.copy(visible.left, visible.top, sample.width(), sample.height()).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(reference.size(), sample.size());
        const QImage drawn = pane->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double shown = meanDifference(drawn, sample, reference);
        EXPECT_LT(shown, 2.0) << "the pane shows the file's own pixels";

        // The reduced picture enlarged, as shown before the region arrived.
        XpFile file;
        ASSERT_EQ(file.OpenPath(shownPath, XP_FILE_READ, XP_SHARE_READ), XP_OK);
        XpImageIoJpeg jpeg;
        const int32_t eighths = xpJpegEighthsWithin({kWidth, kHeight}, PreviewReader::maxJpegPixels());
        ASSERT_LT(eighths, 8);
        const std::unique_ptr<XpPixmapBgra> reduced = jpeg.ReadImageEighths(file, 0, eighths, nullptr);
        ASSERT_TRUE(reduced);
        QImage enlarged(sample.size(), QImage::Format_RGB32);
        for (int y = 0; y < sample.height(); ++y)
            for (int x = 0; x < sample.width(); ++x) {
                const auto& p = reduced->GetPixelRow((visible.top + y) * eighths / 8)[(visible.left + x) * eighths / 8];
                enlarged.setPixel(x, y, qRgb(p.red, p.green, p.blue));
            }
        EXPECT_GT(meanDifference(enlarged, QRect(QPoint(0, 0), sample.size()), reference), 10.0 + 5 * shown)
            << "the enlarged preview would show other pixels";
    };
    showAt100(large, XpSize(kWidth, kHeight));
    xpSaveTestRender(frame->window().grab().toImage(), QStringLiteral("pellora-full-size-before.png"));
    check("at 100 %");
    xpSaveTestRender(frame->window().grab().toImage(), QStringLiteral("pellora-full-size-after.png"));
    const XpRect first = pane->imageBuffer().regionRect();

    // Panning far away asks for the part now in view.
    pane->scrollBy(2000, 1200, false);
    QCoreApplication::processEvents();
    ASSERT_GT(pane->visibleImageRect().left, first.right);
    check("after panning");

    // Portrait shots: the region lies elsewhere in the file and is turned.
    showAt100(right, XpSize(kHeight, kWidth));
    check("turned clockwise");
    pane->scrollBy(800, 2000, false);
    QCoreApplication::processEvents();
    check("turned clockwise, panned");
    showAt100(left, XpSize(kHeight, kWidth));
    pane->scrollBy(1300, 500, false);
    QCoreApplication::processEvents();
    check("turned counter-clockwise");
    showAt100(named, XpSize(kWidth, kHeight));
    check("named .jpeg");
    whole = QImage();

    // A file cut short: the pane shows the picture it could read, enlarged
    // or with its region, and never breaks.
    ASSERT_TRUE(show(cut));
    frame->window().commandAction(kPvMenuZoom25 + 3)->trigger();
    pane->scrollBy(kWidth, kHeight, false); // the bottom right, past the cut
    EXPECT_TRUE(waitFor([&] {
        frame->rootPanel().invalidate();
        QCoreApplication::processEvents();
        return !pane->awaitsRegion();
    }));
    EXPECT_FALSE(pane->showsUnreadablePicture());
    EXPECT_FALSE(pane->imageBuffer().isEmpty());
    xpSaveTestRender(frame->window().grab().toImage(), QStringLiteral("pellora-full-size-view.png"));
}

} // namespace main_frame_panes_test
