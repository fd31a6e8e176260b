// A RAW file's embedded preview in the image window, headless: the window
// shows it in the image's place while the development is held back, shows
// the developed picture once it is done (the preview then let go), shows it
// fitted while the file is still being read, and a file whose preview is
// damaged opens and develops without one. A setting changed while a file
// develops leaves no tile of the earlier setting on the screen, and a late
// news of the read never undoes a zoom.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include <QApplication>
#include <QEvent>
#include <QImage>

#include "TessaroTestApp.h"
#include "XpTestRender.h"
#include "XpTestWait.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfConvertManager.h"
#include "framework/BfDocument.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfPixmap.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfTile.h"
#include "framework/BfViewImage.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "ui/UiMdiFrame.h"

namespace image_window_preview_test {

namespace {

constexpr int kRed = 200, kGreen = 40, kBlue = 160;

bool isPreviewColour(QRgb c)
{
    return std::abs(qRed(c) - kRed) < 24 && std::abs(qGreen(c) - kGreen) < 24 && std::abs(qBlue(c) - kBlue) < 24;
}

// The share of the pixels of the middle of the image (a box of half its
// size) that have the preview's colour.
double previewShare(const QImage& image)
{
    int hits = 0, all = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 2)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 2, ++all)
            hits += isPreviewColour(image.pixel(x, y)) ? 1 : 0;
    return all ? double(hits) / all : 0.0;
}

// The bounds of what is neither the grey ground nor the black frame.
QRect pictureBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (c != QuintaraView::kBackground && c != qRgb(0, 0, 0))
                bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

size_t colourCount(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

QImage rendered(QuintaraView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::green);
    view.viewport()->render(&image);
    return image;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, int& count) : m_widget(widget), m_count(count) { widget->installEventFilter(this); }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    QWidget* m_widget;
    int& m_count;
};

class ImageWindowPreviewTest : public TessaroTestApp {
protected:
    ~ImageWindowPreviewTest() override
    {
        workers()->setHeld(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static BfConvertManager* workers() { return bfApplication()->getConvertManager(); }

    // A generated .VZK file whose large preview is `preview`.
    XpString writeRaw(const std::string& name, const std::vector<uint8_t>& preview)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Vzk;
        options.modelCode = 258;
        options.width = 384;
        options.height = 256;
        options.previewJpeg = preview;
        EXPECT_EQ(xpfixtures::WriteRawFileTo(options, Native(name)), "");
        return Path(name);
    }

    static std::vector<uint8_t> flatPreview(int width, int height)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.pixel = xpfixtures::Flat(kRed, kGreen, kBlue);
        return xpfixtures::MakeJpeg(recipe);
    }

    // Opens the file through the controller, as the program does, into an
    // image window of an MDI frame, and lets the window fit it (which asks
    // for its conversion).
    CChildFrame* openInWindow(const XpString& path)
    {
        XpResult result = XP_E_FAIL;
        const XpSharedPtr<BfDocument> document = bfDocumentController()->openDocument(path, &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        if (!document)
            return nullptr;
        frame.resize(900, 700);
        frame.show();
        doc = std::make_unique<QuintaraDoc>();
        doc->attachDocument(document);
        CChildFrame* child = CChildFrame::create(&frame, *doc);
        child->initialUpdateFrame(doc.get(), true);
        QCoreApplication::processEvents();
        return child;
    }

    // Serves the window until the full-size display is wholly developed.
    static bool developed(const XpSharedPtr<BfDocument>& document)
    {
        QCoreApplication::processEvents();
        const bool done = xptest::serveUntil([&document] {
            const XpSharedPtr<BfTransaction> conversion = document->image(0).conversionTransaction();
            const XpSharedPtr<BfPixmap> display = document->image(0).pixmap(BfViewImage::kDisplayPixmapType, 3);
            return display && display->tiles().allDone() && (!conversion || conversion->isFinished());
        });
        QCoreApplication::processEvents();
        return done;
    }

    static int doneTiles(const XpSharedPtr<BfDocument>& document)
    {
        int done = 0;
        for (int32_t level = 0; level <= 3; ++level)
            if (const XpSharedPtr<BfPixmap> p = document->image(0).pixmap(BfViewImage::kDisplayPixmapType, level))
                for (const XpSharedPtr<BfTile>& tile : p->tiles())
                    done += tile && tile->isDone() ? 1 : 0;
        return done;
    }

    // Serves the window until it shows the part of the image the document
    // holds as visible: the window has taken the news of the last zoom and
    // pushed what it shows (a zoom started before that would centre on a
    // part the window never showed).
    static bool showsVisiblePart(QuintaraView& view)
    {
        QCoreApplication::processEvents();
        if (xptest::serveUntil([&view] {
                const XpRect visible = view.imageView().visibleRect();
                return !visible.IsEmpty() && view.clientVisiblePart() == visible;
            }))
            return true;
        const XpRect v = view.imageView().visibleRect(), c = view.clientVisiblePart();
        ADD_FAILURE() << "visible " << v.left << "," << v.top << "," << v.right << "," << v.bottom << " shown " << c.left
                      << "," << c.top << "," << c.right << "," << c.bottom;
        return false;
    }

    // Serves the window until the conversion has ended, the window shows
    // the document's visible part, and every tile of the full-size display
    // over that part is done.
    static bool settled(const XpSharedPtr<BfDocument>& document, QuintaraView& view)
    {
        QCoreApplication::processEvents();
        const bool whole = xptest::serveUntil([&document, &view] {
            const XpSharedPtr<BfTransaction> conversion = document->image(0).conversionTransaction();
            const XpSharedPtr<BfPixmap> display = view.imageView().displayPixmapAt(3);
            const XpRect visible = view.imageView().visibleRect();
            if (!display || (conversion && !conversion->isFinished()) || view.visibleAreaPending() ||
                visible.IsEmpty() || view.clientVisiblePart() != visible)
                return false;
            for (const XpSharedPtr<BfTile>& tile : display->tiles()) {
                const XpRect r = tile->rect();
                const bool touches = r.left < visible.right && visible.left < r.right && r.top < visible.bottom &&
                                     visible.top < r.bottom;
                if (touches && !tile->isDone())
                    return false;
            }
            return true;
        });
        if (whole) {
            QCoreApplication::processEvents();
            view.viewport()->repaint();
        }
        return whole;
    }

    // The exposure of the applied version set to the value, as the palette
    // sets it.
    static void setExposure(const XpSharedPtr<BfDocument>& document, int32_t exposure)
    {
        BfDevelopmentParameters parameters = document->image(0).developmentParameters();
        UserAdjuster adjuster = *parameters.GetAdjuster();
        adjuster.userExposure = exposure;
        parameters.SetAdjuster(adjuster);
        ASSERT_EQ(bfDocumentController()->applyDevelopmentParameters(document, 0, parameters, 1, true), XP_OK);
    }

    UiMdiFrame frame;
    std::unique_ptr<QuintaraDoc> doc;
};

// While the development is held back the window shows the embedded preview
// in the image's place, framed as the image is; once developed, the
// developed picture, and the preview is let go.
TEST_F(ImageWindowPreviewTest, ThePreviewStandsInUntilTheDevelopedPictureIsThere)
{
    workers()->setHeld(true);
    CChildFrame* child = openInWindow(writeRaw("preview.VZK", flatPreview(192, 128)));
    ASSERT_NE(child, nullptr);
    const XpSharedPtr<BfDocument> document = doc->document();
    ASSERT_NE(document->embeddedPreview(), nullptr);
    QuintaraView& view = *child->rightView();
    ASSERT_NE(view.imageView().displayPixmap(), nullptr) << "the window asked for its conversion";
    EXPECT_EQ(doneTiles(document), 0);

    const QImage before = rendered(view);
    xpSaveTestRender(child->grab(), QStringLiteral("h-imagewnd-embedded-preview.png"));
    EXPECT_GT(previewShare(before), 0.95);

    workers()->setHeld(false);
    ASSERT_TRUE(developed(document));
    view.viewport()->repaint();
    const QImage after = rendered(view);
    xpSaveTestRender(child->grab(), QStringLiteral("h-imagewnd-embedded-preview-developed.png"));
    EXPECT_LT(previewShare(after), 0.05);
    EXPECT_GT(colourCount(after), 100u);
    // The preview took the developed picture's place and size.
    EXPECT_EQ(pictureBounds(before), pictureBounds(after));
    EXPECT_FALSE(pictureBounds(after).isEmpty());
    EXPECT_EQ(document->embeddedPreview(), nullptr);
    child->destroyFrame();
}

// A damaged preview is left out: the image's place stays grey until the
// development arrives, which then shows as for any file.
TEST_F(ImageWindowPreviewTest, AFileWithADamagedPreviewOpensAndDevelops)
{
    std::vector<uint8_t> damaged = {0xFF, 0xD8};
    for (int i = 0; i < 400; ++i)
        damaged.push_back(uint8_t(0x3C ^ i));
    workers()->setHeld(true);
    CChildFrame* child = openInWindow(writeRaw("damaged.VZK", damaged));
    ASSERT_NE(child, nullptr);
    const XpSharedPtr<BfDocument> document = doc->document();
    EXPECT_EQ(document->embeddedPreview(), nullptr);
    EXPECT_FALSE(document->hadEmbeddedPreview());
    QuintaraView& view = *child->rightView();
    EXPECT_LT(previewShare(rendered(view)), 0.05);

    workers()->setHeld(false);
    ASSERT_TRUE(developed(document));
    view.viewport()->repaint();
    EXPECT_GT(colourCount(rendered(view)), 100u);
    child->destroyFrame();
}

// While the file is still being read (not loaded yet) a pane that shows
// the document paints the preview it holds fitted into the pane, centred
// on grey, and repaints when the reader announces it.
TEST_F(ImageWindowPreviewTest, ThePreviewShowsWhileTheFileIsStillBeingRead)
{
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    auto preview = std::make_shared<XpPixmapBgra>();
    ASSERT_EQ(preview->Allocate(60, 40), XP_OK);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x)
            reinterpret_cast<uint32_t*>(preview->GetPlane(0)->GetRow(y))[x] = qRgb(kRed, kGreen, kBlue);

    QuintaraView view(nullptr);
    view.attachDocument(document);
    view.resize(400, 200);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(previewShare(rendered(view)), 0.0);

    // As the reader does: hold it, then announce it.
    document->setEmbeddedPreview(preview);
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationEmbeddedPreview, XpSharedPtr<BfObject>(), false, true)));
    int paints = 0;
    PaintCounter counter(view.viewport(), paints);
    xptest::serveUntil([&paints] { return paints > 0; });
    EXPECT_GT(paints, 0) << "the announcement repaints the pane";
    const QImage shown = rendered(view);
    xpSaveTestRender(shown, QStringLiteral("h-imagewnd-preview-reading.png"));
    EXPECT_GT(previewShare(shown), 0.95);
    // Fitted by height: 300 x 200 less the frame, centred; grey beside it.
    EXPECT_EQ(shown.pixel(20, 100), QuintaraView::kBackground);
    EXPECT_EQ(shown.pixel(380, 100), QuintaraView::kBackground);
    EXPECT_TRUE(isPreviewColour(shown.pixel(80, 100)));
    EXPECT_TRUE(isPreviewColour(shown.pixel(320, 100)));
    view.attachDocument(XpSharedPtr<BfDocument>());
}

// A display pixmap of the size in one colour, cut into tiles of the given
// rectangles, stored at the level of the document's slot 0.
XpSharedPtr<BfPixmap> displayAt(BfDocument& document, int32_t level, int32_t width, int32_t height, QRgb colour,
                                const std::vector<XpRect>& tiles)
{
    XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(BfViewImage::kDisplayPixmapType));
    EXPECT_EQ(pixmap->allocate(width, height), XP_OK);
    const XpPlaneBase* plane = pixmap->pixels()->GetPlane(0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(plane->GetData() + y * plane->GetStride())[x] = colour;
    pixmap->tiles().clear();
    for (const XpRect& r : tiles)
        pixmap->tiles().push_back(XpSharedPtr<BfTile>(new BfTile(pixmap, r)));
    document.image(0).setPixmap(pixmap, level);
    return pixmap;
}

// Over the preview the developed tiles show as they arrive: a developed
// tile of the full size where it is done, the developed preview level
// where that one is done, the embedded preview elsewhere; once the full
// size is whole it is painted as it stands.
TEST_F(ImageWindowPreviewTest, DevelopedTilesReplaceThePreviewOneByOne)
{
    const QRgb green = qRgb(0, 180, 0);
    const QRgb blue = qRgb(0, 0, 220);
    XpSharedPtr<BfDocument> document = bfDocumentManager()->createDocument(BfDocument::kKindRaw, false);
    const XpSharedPtr<BfPixmap> full =
        displayAt(*document, 3, 64, 48, green, {XpRect(0, 0, 32, 24), XpRect(32, 0, 64, 24), XpRect(0, 24, 32, 48),
                                                XpRect(32, 24, 64, 48)});
    const XpSharedPtr<BfPixmap> preview = displayAt(*document, 1, 16, 12, blue, {XpRect(0, 0, 8, 12), XpRect(8, 0, 16, 12)});
    auto embedded = std::make_shared<XpPixmapBgra>();
    ASSERT_EQ(embedded->Allocate(32, 24), XP_OK);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x)
            reinterpret_cast<uint32_t*>(embedded->GetPlane(0)->GetRow(y))[x] = qRgb(kRed, kGreen, kBlue);
    document->setEmbeddedPreview(embedded);
    document->viewSettings().setZoom(2.0);
    document->setLoaded(true);

    QuintaraView view(nullptr);
    view.attachDocument(document);
    view.resize(200, 150);
    view.show();
    view.updateScrollSizes();
    QCoreApplication::processEvents();
    // The 128 x 96 picture lies at (36, 27); its quarters' centres:
    const QPoint topLeft(68, 51), topRight(132, 51), bottomLeft(68, 99), bottomRight(132, 99);
    auto colours = [&] {
        const QImage image = rendered(view);
        return std::vector<QRgb>{image.pixel(topLeft), image.pixel(topRight), image.pixel(bottomLeft),
                                 image.pixel(bottomRight)};
    };
    const QRgb magenta = qRgb(kRed, kGreen, kBlue);
    EXPECT_EQ(colours(), (std::vector<QRgb>{magenta, magenta, magenta, magenta}));

    full->tiles()[1]->setDone();
    preview->tiles()[0]->setDone();
    const QImage partly = rendered(view);
    xpSaveTestRender(partly, QStringLiteral("h-imagewnd-preview-tiles.png"));
    EXPECT_EQ(colours(), (std::vector<QRgb>{blue, green, blue, magenta}));

    // The preview let go, the developed levels stand on their own.
    document->releaseEmbeddedPreview();
    preview->tiles()[1]->setDone();
    EXPECT_EQ(colours(), (std::vector<QRgb>{blue, green, blue, blue}));
    for (const XpSharedPtr<BfTile>& tile : full->tiles())
        tile->setDone();
    EXPECT_EQ(colours(), (std::vector<QRgb>{green, green, green, green}));
    view.attachDocument(XpSharedPtr<BfDocument>());
}

// A file without an embedded preview while its full size develops: the
// tiles not developed yet show the lower level where that one is done and
// the grey ground elsewhere, never the level's blank black pixels; once
// developed, the full size keeps showing while a new setting is developed
// into it.
TEST_F(ImageWindowPreviewTest, TilesNotYetDevelopedNeverShowBlack)
{
    const QRgb green = qRgb(0, 180, 0);
    const QRgb blue = qRgb(0, 0, 220);
    const QRgb black = qRgb(0, 0, 0);
    XpSharedPtr<BfDocument> document = bfDocumentManager()->createDocument(BfDocument::kKindRaw, false);
    const XpSharedPtr<BfPixmap> full =
        displayAt(*document, 3, 64, 48, black, {XpRect(0, 0, 32, 24), XpRect(32, 0, 64, 24), XpRect(0, 24, 32, 48),
                                                XpRect(32, 24, 64, 48)});
    const XpSharedPtr<BfPixmap> lower = displayAt(*document, 1, 16, 12, blue, {XpRect(0, 0, 8, 12), XpRect(8, 0, 16, 12)});
    lower->tiles()[0]->setDone();
    document->viewSettings().setZoom(2.0);
    document->setLoaded(true);
    ASSERT_FALSE(document->hadEmbeddedPreview());

    QuintaraView view(nullptr);
    view.attachDocument(document);
    view.resize(200, 150);
    view.show();
    view.updateScrollSizes();
    QCoreApplication::processEvents();
    // The 128 x 96 picture lies at (36, 27); its quarters' centres:
    const QPoint topLeft(68, 51), topRight(132, 51), bottomLeft(68, 99), bottomRight(132, 99);
    auto colours = [&] {
        const QImage image = rendered(view);
        return std::vector<QRgb>{image.pixel(topLeft), image.pixel(topRight), image.pixel(bottomLeft),
                                 image.pixel(bottomRight)};
    };
    const QRgb grey = QuintaraView::kBackground;
    EXPECT_EQ(colours(), (std::vector<QRgb>{blue, grey, blue, grey}));

    // One tile developed (its pixels written, then marked done).
    auto develop = [&](const XpSharedPtr<BfTile>& tile, QRgb colour) {
        const XpPlaneBase* plane = full->pixels()->GetPlane(0);
        const XpRect& r = tile->rect();
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                reinterpret_cast<uint32_t*>(plane->GetData() + y * plane->GetStride())[x] = colour;
        tile->setDone();
    };
    develop(full->tiles()[1], green);
    const QImage partly = rendered(view);
    xpSaveTestRender(partly, QStringLiteral("h-imagewnd-undeveloped-tiles.png"));
    EXPECT_EQ(colours(), (std::vector<QRgb>{blue, green, blue, grey}));

    for (const XpSharedPtr<BfTile>& tile : full->tiles())
        develop(tile, green);
    EXPECT_EQ(colours(), (std::vector<QRgb>{green, green, green, green}));
    // A new setting: the earlier picture stays until each tile is done again.
    full->tiles().clearAllDone();
    EXPECT_EQ(colours(), (std::vector<QRgb>{green, green, green, green}));
    view.attachDocument(XpSharedPtr<BfDocument>());
}

// The news that the document was read fits a pane whose document was still
// being read; a pane that fitted the read document already keeps the zoom
// chosen since (a second fit, coming late, would undo it).
TEST_F(ImageWindowPreviewTest, TheNewsOfTheReadNeverUndoesAZoomChosenSince)
{
    CChildFrame* child = openInWindow(writeRaw("zoomed.VZK", flatPreview(192, 128)));
    ASSERT_NE(child, nullptr);
    const XpSharedPtr<BfDocument> document = doc->document();
    QuintaraView& view = *child->rightView();
    ASSERT_TRUE(view.hasFitted());
    const double fitted = document->viewSettings().zoom();
    ASSERT_EQ(bfDocumentController()->zoomIn(document), XP_OK);
    const double zoomed = document->viewSettings().zoom();
    ASSERT_GT(zoomed, fitted);

    view.notify(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationDocumentRead, XpSharedPtr<BfObject>(), false, true)));
    // What the news posted runs before this.
    bool served = false;
    view.taskTarget().post(0, [&served] { served = true; });
    ASSERT_TRUE(xptest::serveUntil([&served] { return served; }));
    EXPECT_EQ(document->viewSettings().zoom(), zoomed);
    child->destroyFrame();
}

// A setting changed on a turned file while its picture is developing, then
// a zoom: once it settles, the window shows what a fresh development of the
// final settings shows, with no tile of the earlier settings or of a lower
// level left in it.
TEST_F(ImageWindowPreviewTest, ASettingChangedWhileATurnedFileDevelopsLeavesNoStaleTiles)
{
    xpfixtures::RawFileOptions options;
    options.format = xpfixtures::RawFormat::Vzk;
    options.width = 1536;
    options.height = 1024;
    options.orientation = 6;
    options.keepDecoded = false;
    const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
    ASSERT_TRUE(raw.error.empty()) << raw.error;
    ASSERT_EQ(xpfixtures::SaveRawFile(raw.bytes, Native("portrait.VZK")), "");
    ASSERT_EQ(xpfixtures::SaveRawFile(raw.bytes, Native("fresh.VZK")), "");

    // Developing: some tiles done, the rest held back.
    CChildFrame* child = openInWindow(Path("portrait.VZK"));
    ASSERT_NE(child, nullptr);
    XpSharedPtr<BfDocument> document = doc->document();
    QuintaraView* view = child->rightView();
    ASSERT_TRUE(showsVisiblePart(*view));
    xptest::serveUntil([&document] { return doneTiles(document) > 0; });
    workers()->setHeld(true);
    ASSERT_GT(doneTiles(document), 0);
    const XpSharedPtr<BfPixmap> early = view->imageView().displayPixmapAt(3);
    bool partly = false;
    if (early)
        for (const XpSharedPtr<BfTile>& tile : early->tiles())
            partly = partly || !tile->isDone();
    RecordProperty("developing", partly ? "partly" : "whole");

    setExposure(document, 180);
    QCoreApplication::processEvents();
    ASSERT_EQ(bfDocumentController()->zoomIn(document), XP_OK);
    QCoreApplication::processEvents();
    workers()->setHeld(false);
    ASSERT_TRUE(settled(document, *view));
    const QImage shown = rendered(*view);
    const double zoom = document->viewSettings().zoom();
    const XpRect visible = view->imageView().visibleRect();
    xpSaveTestRender(child->grab(), QStringLiteral("h-imagewnd-stale-tiles-changed.png"));
    child->destroyFrame();
    doc.reset();
    QCoreApplication::processEvents();

    // The same file with the final settings from the start, at that zoom.
    workers()->setHeld(true);
    child = openInWindow(Path("fresh.VZK"));
    ASSERT_NE(child, nullptr);
    document = doc->document();
    view = child->rightView();
    ASSERT_TRUE(showsVisiblePart(*view));
    setExposure(document, 180);
    ASSERT_EQ(bfDocumentController()->zoomIn(document), XP_OK);
    QCoreApplication::processEvents();
    workers()->setHeld(false);
    ASSERT_TRUE(settled(document, *view));
    EXPECT_EQ(document->viewSettings().zoom(), zoom);
    EXPECT_EQ(view->imageView().visibleRect(), visible);
    const QImage fresh = rendered(*view);
    xpSaveTestRender(child->grab(), QStringLiteral("h-imagewnd-stale-tiles-fresh.png"));
    ASSERT_EQ(shown.size(), fresh.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != fresh.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "of " << shown.width() * shown.height() << " pixels";
    EXPECT_GT(colourCount(fresh), 100u);
    child->destroyFrame();
}

} // namespace

} // namespace image_window_preview_test
