// The image window as the program makes it, headless: the zoom typed into
// its status bar's box, keys sent where the window system sends them; a
// turned RAW file saved and opened again, and a JPEG too large to be read
// whole at the open, their pictures as the screen shows them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "MainFrameProgramFixture.h"
#include "XpTestRender.h"
#include "base/XpFile.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentReaderJPEG.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfTransaction.h"
#include "framework/BfViewImage.h"
#include "framework/BfViewNavigator.h"
#include "framework/BfViewSettings.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/document/ViewImageStatusBar.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDc.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace image_window_program_test {

namespace {

std::string Text(const XpRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class ImageWindowProgramTest : public MainFrameProgramFixture {
protected:
    static CChildFrame* WindowOf(QuintaraDoc& doc)
    {
        for (UiFrame* window : doc.frames())
            if (auto* child = dynamic_cast<CChildFrame*>(window))
                return child;
        return nullptr;
    }

    static double Zoom(QuintaraDoc& doc)
    {
        BfDocumentReadLock read(*doc.document());
        return doc.document()->viewSettings().zoom();
    }

    // Serves the windows until the document's conversion has ended with its
    // full-size display developed whole.
    static bool Developed(QuintaraDoc& doc)
    {
        const XpSharedPtr<BfDocument> document = doc.document();
        return document && WaitFor([&document] {
            const XpSharedPtr<BfTransaction> conversion = document->image(0).conversionTransaction();
            const XpSharedPtr<BfPixmap> display = document->image(0).pixmap(BfPixmap::kTypeDisplay, 3);
            return display && display->tiles().allDone() && (!conversion || conversion->isFinished());
        });
    }

    // Whether the pane shows the part of the picture the document holds as
    // visible, at the document's zoom.
    static bool Shows(QuintaraView& view)
    {
        const XpSize zoomed = view.imageView().zoomedImageSize();
        const XpRect visible = view.imageView().visibleRect();
        return view.totalSize() == QSize(zoomed.x, zoomed.y) && !visible.IsEmpty() &&
               view.clientVisiblePart() == visible;
    }

    // A copy of the full-size display's pixels.
    static QImage DisplayOf(QuintaraDoc& doc)
    {
        const XpSharedPtr<BfDocument> document = doc.document();
        BfDocumentReadLock read(*document);
        const XpSharedPtr<BfPixmap> display = document->image(0).pixmap(BfPixmap::kTypeDisplay, 3);
        const XpPlaneBase* plane = display && display->pixels() ? display->pixels()->GetPlane(0) : nullptr;
        if (!plane)
            return QImage();
        return uiImageOfRows(XpPixelRows{plane->GetData(), plane->GetWidth(), plane->GetHeight(),
                                         int32_t(plane->GetStride())})
            .copy();
    }

    // What the screen holds of the pane (what the window last painted
    // there) and what the pane paints now from the document, with the
    // palettes floating above the window blanked out of both.
    struct Pane {
        QImage screen;
        QImage painted;
        bool same() const { return !screen.isNull() && screen == painted; }
    };
    static Pane PaneOf(QuintaraView& view)
    {
        Pane pane;
        QWidget* viewport = view.viewport();
        const QPoint at = viewport->mapToGlobal(QPoint(0, 0));
        pane.screen = QGuiApplication::primaryScreen()
                          ->grabWindow(0, at.x(), at.y(), viewport->width(), viewport->height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
        pane.painted = QImage(viewport->size(), QImage::Format_RGB32);
        viewport->render(&pane.painted);
        for (QImage* image : {&pane.screen, &pane.painted}) {
            QPainter blank(image);
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != view.window() && top->isVisible())
                    blank.fillRect(QRect(viewport->mapFromGlobal(top->frameGeometry().topLeft()),
                                         top->frameGeometry().size()),
                                   Qt::magenta);
        }
        return pane;
    }

    // Serves the windows until the screen shows of the pane what the pane
    // paints: no part of it is left as it was drawn while the picture was
    // developed.
    static bool ScreenShowsAFreshPaint(QuintaraView& view)
    {
        if (WaitFor([&view] { return PaneOf(view).same(); }))
            return true;
        const Pane pane = PaneOf(view);
        xpSaveTestRender(pane.screen, QStringLiteral("reopened-turned-screen.png"));
        xpSaveTestRender(pane.painted, QStringLiteral("reopened-turned-painted.png"));
        return false;
    }
};

} // namespace

// A zoom typed into the box of the image window's status bar, the keys
// going where the window system sends them after a click into the box:
// Enter and keypad Enter zoom the picture about its centre, and the box
// shows the zoom the document then holds (a factor beyond the range held to
// it; an empty box asks for none, which is held to the smallest).
TEST_F(ImageWindowProgramTest, TypedZoomZooms)
{
    Start();
    constexpr int32_t kWidth = 960;
    constexpr int32_t kHeight = 640;
    QuintaraDoc* doc = OpenLoaded(WriteRaw("zoom.VZK", kWidth, kHeight));
    ASSERT_NE(doc, nullptr);
    CChildFrame* window = WindowOf(*doc);
    ASSERT_NE(window, nullptr);
    QComboBox* box = window->statusBar()->zoomBox();
    QuintaraView* view = window->rightView();

    struct Case {
        const char* typed;
        Qt::Key key;
        double zoom;
        const char* shown;
    };
    const Case cases[] = {
        {"150", Qt::Key_Return, 1.5, "150%"},
        {"50", Qt::Key_Enter, 0.5, "50%"},
        // As typed: not completed to an item that begins so ("400%").
        {"4", Qt::Key_Return, BfViewSettings::kMinZoom, "12%"},
        {"200", Qt::Key_Enter, 2.0, "200%"},
        {"1000", Qt::Key_Return, BfViewSettings::kMaxZoom, "400%"},
        {"", Qt::Key_Enter, BfViewSettings::kMinZoom, "12%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SCOPED_TRACE(c.key == Qt::Key_Enter ? "keypad Enter" : "Enter");
        // The window system activates the window clicked into, and the
        // click puts the focus into the box.
        box->window()->activateWindow();
        ASSERT_TRUE(WaitFor([box] { return box->window()->isActiveWindow(); }));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton, {}, box->lineEdit()->rect().center());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(focus == box || focus == box->lineEdit()) << focus->metaObject()->className();
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
        ASSERT_EQ(box->lineEdit()->text().toStdString(), c.typed);
        QTest::keyClick(QApplication::focusWidget(), c.key,
                        c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_DOUBLE_EQ(Zoom(*doc), c.zoom);
        EXPECT_EQ(box->lineEdit()->text().toStdString(), c.shown);
        // The picture takes the scale; what the box shows reads back as the
        // zoom it holds, and Enter on it again changes nothing.
        EXPECT_TRUE(WaitFor([&] {
            return view->totalSize() == QSize(int(kWidth * c.zoom + 0.5), int(kHeight * c.zoom + 0.5));
        })) << view->totalSize().width() << " x " << view->totalSize().height();
        EXPECT_EQ(ViewImageStatusBar::zoomText(Zoom(*doc)).ToUtf8(), box->lineEdit()->text().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_DOUBLE_EQ(Zoom(*doc), c.zoom);
        EXPECT_EQ(box->lineEdit()->text().toStdString(), c.shown);
    }
}

// A RAW file turned (Edit > Rotate) and saved, closed and opened again: once
// developed, the fitted window shows the picture as it paints it, not what it
// painted while the development ran (a lower level magnified), and shows the
// whole picture it holds as visible; the picture is the one the turned
// document showed before the save. After a zoom round trip (100 %, then
// fitted) the screen shows a fresh paint too. Each format with one of the
// turns.
TEST_F(ImageWindowProgramTest, ReopenedTurnedPictureDrawsLikeAFreshView)
{
    Start();
    // Yes where a save asks (a .QM2 or .QMT is saved into a .VZK).
    frame->setPromptHandler([](BfNotificationWithPrompt& prompt) {
        return int32_t(prompt.getStyle() & bfPromptYes ? bfPromptYes : bfPromptOk);
    });
    struct Case {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;
        const char* saved;
        std::vector<uint32_t> turns;
    };
    const Case cases[] = {
        {xpfixtures::RawFormat::Vzk, 258, "right.VZK", "right.VZK", {QuintaraDoc::kIdRotateRight}},
        {xpfixtures::RawFormat::Qm2, 1, "left.QM2", "left.VZK", {QuintaraDoc::kIdRotateLeft}},
        {xpfixtures::RawFormat::Qmt, 2, "half.QMT", "half.VZK",
         {QuintaraDoc::kIdRotateRight, QuintaraDoc::kIdRotateRight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xpfixtures::RawFileOptions options;
        options.format = c.format;
        options.modelCode = c.model;
        options.width = 768;
        options.height = 512;
        // A small display: the save renders its previews at that size, not
        // enlarged to the default display.
        options.displayWidth = 120;
        options.displayHeight = 80;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        ASSERT_EQ(xpfixtures::SaveRawFile(raw.bytes, Native(std::string("pictures/") + c.name)), "");

        QuintaraDoc* doc = OpenLoaded(Native(std::string("pictures/") + c.name));
        ASSERT_NE(doc, nullptr);
        for (uint32_t turn : c.turns)
            ASSERT_TRUE(RunMenuItem(turn));
        ASSERT_TRUE(Developed(*doc));
        const QImage turned = DisplayOf(*doc);
        ASSERT_FALSE(turned.isNull());
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        ASSERT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
        Close(doc);

        doc = OpenLoaded(Native(std::string("pictures/") + c.saved));
        ASSERT_NE(doc, nullptr);
        CChildFrame* window = WindowOf(*doc);
        ASSERT_NE(window, nullptr);
        QuintaraView* view = window->rightView();
        ASSERT_TRUE(Developed(*doc));
        EXPECT_TRUE(ScreenShowsAFreshPaint(*view)) << "reopened";
        EXPECT_EQ(Text(view->imageView().visibleRect()), Text(view->imageView().imageRect()));
        EXPECT_EQ(Text(view->clientVisiblePart()), Text(view->imageView().visibleRect()));
        const QImage reopened = DisplayOf(*doc);
        EXPECT_EQ(reopened.size(), turned.size());
        EXPECT_TRUE(reopened == turned) << "the reopened picture is the one the turned document showed";

        const double fitted = Zoom(*doc);
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdActualSize));
        ASSERT_TRUE(WaitFor([&] { return Zoom(*doc) == 1.0 && Shows(*view); }));
        ASSERT_TRUE(Developed(*doc));
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFitToWindow));
        // Fitted again, within a pixel of the first fit (made before the
        // window took the picture's proportions).
        ASSERT_TRUE(WaitFor([&] { return std::abs(Zoom(*doc) - fitted) < 0.01 && Shows(*view); }));
        ASSERT_TRUE(Developed(*doc));
        EXPECT_TRUE(ScreenShowsAFreshPaint(*view)) << "after 100 % and back";
        Close(doc);
    }
}

// A JPEG whose full size is beyond what the converter reads at the open
// (the limit lowered to this small picture): the window shows it fitted
// from its smaller levels, painted as they are developed, with its full
// size unread; at 100 % (View > Actual Pixels) the full size is read and
// the part in view developed, not the rest of the picture, and the screen
// shows the file's own pixels there; scrolled to the far corner, that part
// is developed and shown in turn.
TEST_F(ImageWindowProgramTest, ALargeJpegIsShownFittedAndDevelopedWhereItIsShownAtActualPixels)
{
    Start();
    // A window that shows the picture at less than its preview level holds
    // (half its size).
    frame->resize(800, 600);
    Settle();
    constexpr int kWidth = 1600;
    constexpr int kHeight = 1200;
    xpfixtures::JpegRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.row = xpfixtures::GradientsAndBlocks(kWidth, kHeight, 32);
    const std::string path = Native("pictures/large.jpg");
    ASSERT_TRUE(xpfixtures::WriteJpegFile(path, recipe));
    BfDocumentReaderJPEG::setUnreadFullSizePixels(uint64_t(kWidth) * kHeight - 1);
    QuintaraDoc* doc = OpenLoaded(path);
    BfDocumentReaderJPEG::setUnreadFullSizePixels(BfDocumentReaderJPEG::kUnreadFullSizePixels);
    ASSERT_NE(doc, nullptr);
    CChildFrame* window = WindowOf(*doc);
    ASSERT_NE(window, nullptr);
    QuintaraView* view = window->rightView();
    const XpSharedPtr<BfDocument> document = doc->document();
    const auto display = [&document](int32_t level) {
        BfDocumentReadLock read(*document);
        return document->image(0).pixmap(BfPixmap::kTypeDisplay, level);
    };
    const auto displayDone = [&display](int32_t level) {
        const XpSharedPtr<BfPixmap> shown = display(level);
        return shown && shown->tiles().allDone();
    };
    const auto fullSizeTilesDone = [&document] {
        BfDocumentReadLock read(*document);
        const BfTileArray& tiles = document->image(0).completePixmap(BfImage::kLevelFull)->tiles();
        return std::count_if(tiles.begin(), tiles.end(), [](const XpSharedPtr<BfTile>& t) { return t->isDone(); });
    };
    // The part in view developed at full size, the conversion ended.
    const auto developedInView = [&] {
        const XpSharedPtr<BfPixmap> full = display(BfImage::kLevelFull);
        const XpSharedPtr<BfTransaction> conversion = document->image(0).conversionTransaction();
        return Zoom(*doc) == 1.0 && Shows(*view) && full &&
               full->tiles().allDoneIn(view->imageView().visibleRect()) && (!conversion || conversion->isFinished());
    };
    // The file decoded on its own: what the screen is to show at 100 %.
    XpFile file;
    ASSERT_EQ(file.OpenPath(XpString::FromUtf8(path), XP_FILE_READ, XP_SHARE_READ), XP_OK);
    const std::unique_ptr<XpPixmapBgra> decoded = XpImageIoJpeg().ReadImageReduced(file, 0, 1, nullptr, true, true);
    ASSERT_TRUE(decoded);
    // The screen's pane against the decoded file over the part in view: the
    // colour conversions to the working space and back move a sample by a
    // few steps, more at the blocks' sharp edges; another part of the
    // picture, or this one a pixel off, by far more.
    const auto screenShowsTheFile = [&](const char* where) {
        SCOPED_TRACE(where);
        const Pane pane = PaneOf(*view);
        const XpRect visible = view->imageView().visibleRect();
        ASSERT_GE(pane.screen.width(), visible.Width());
        ASSERT_GE(pane.screen.height(), visible.Height());
        int worst = 0;
        uint64_t sum = 0;
        for (int32_t y = 0; y < visible.Height(); ++y) {
            const uint8_t* row = decoded->GetPlane(0)->GetRow(visible.top + y);
            for (int32_t x = 0; x < visible.Width(); ++x) {
                const QRgb shown = pane.screen.pixel(x, y);
                const uint8_t* bgra = row + 4 * size_t(visible.left + x);
                for (const auto& [a, b] : {std::pair{qBlue(shown), int(bgra[0])}, std::pair{qGreen(shown), int(bgra[1])},
                                           std::pair{qRed(shown), int(bgra[2])}}) {
                    worst = std::max(worst, std::abs(a - b));
                    sum += uint64_t(std::abs(a - b));
                }
            }
        }
        EXPECT_LE(double(sum) / (double(visible.Width()) * visible.Height() * 3), 2.0);
        EXPECT_LE(worst, 40);
    };

    ASSERT_TRUE(WaitFor([&] { return displayDone(BfImage::kLevelPreview) && Shows(*view); }));
    EXPECT_LT(Zoom(*doc), 0.5);
    EXPECT_TRUE(ScreenShowsAFreshPaint(*view)) << "fitted";
    EXPECT_EQ(fullSizeTilesDone(), 0);
    EXPECT_FALSE(displayDone(BfImage::kLevelFull));
    {
        // The picture itself, not the grey ground: its gradients run from
        // dark to light across the pane.
        const Pane pane = PaneOf(*view);
        const QRect shown = pane.screen.rect().adjusted(8, 8, -8, -8);
        EXPECT_LT(qRed(pane.screen.pixel(shown.center().x() / 4, shown.center().y())),
                  qRed(pane.screen.pixel(shown.center().x() * 7 / 4, shown.center().y())));
        EXPECT_NE(pane.screen.pixel(shown.center()), QuintaraView::kBackground);
    }

    ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdActualSize));
    ASSERT_TRUE(WaitFor(developedInView));
    EXPECT_TRUE(ScreenShowsAFreshPaint(*view)) << "at 100 %";
    screenShowsTheFile("at 100 %");
    // The picture's right edge, out of view and beyond the tiles around it,
    // is neither widened nor developed.
    const auto inView = fullSizeTilesDone();
    EXPECT_GT(inView, 0);
    EXPECT_LT(size_t(inView), document->image(0).completePixmap(BfImage::kLevelFull)->tiles().size());
    EXPECT_FALSE(displayDone(BfImage::kLevelFull));

    // Scrolled to the lower right corner, as the scroll bars' ends take it.
    view->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_TRUE(WaitFor([&] {
        const XpRect visible = view->imageView().visibleRect();
        return visible.right == kWidth && visible.bottom == kHeight && developedInView();
    }));
    EXPECT_TRUE(ScreenShowsAFreshPaint(*view)) << "scrolled";
    screenShowsTheFile("scrolled to the corner");
    EXPECT_GT(fullSizeTilesDone(), inView);
}

// Pictures of every shape open fitted in the window as the program sizes
// it: a tall one and a long panorama, both fitted below the zoom list's
// smallest step, and a tiny one held at the largest zoom. Each shows whole:
// no scroll bar, the whole picture visible, inside the pane, with Fit to
// Window checked; leaving the fit and choosing it again fits the same way.
TEST_F(ImageWindowProgramTest, FitToWindowFitsEveryShape)
{
    Start();
    // A small main window: the tall and the long picture need a zoom below
    // 1/8 to fit its image windows, at sizes a test develops quickly.
    frame->resize(640, 480);
    Settle();
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        bool belowSmallestStep;
    };
    const Case cases[] = {
        {"tall.VZK", 320, 3200, true},
        {"panorama.VZK", 4800, 240, true},
        {"tiny.VZK", 96, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuintaraDoc* doc = OpenLoaded(WriteRaw(c.name, c.width, c.height));
        ASSERT_NE(doc, nullptr);
        CChildFrame* window = WindowOf(*doc);
        ASSERT_NE(window, nullptr);
        QuintaraView* view = window->rightView();
        const auto fittedWhole = [&] {
            const XpSize zoomed = view->imageView().zoomedImageSize();
            return Shows(*view) && view->imageView().visibleRect() == view->imageView().imageRect() &&
                   !view->horizontalScrollBar()->isVisible() && !view->verticalScrollBar()->isVisible() &&
                   zoomed.x <= view->viewport()->width() && zoomed.y <= view->viewport()->height();
        };
        // The fit is answered by the window once the request reaches it.
        const auto fittedAsAsked = [&] {
            return fittedWhole() && (c.belowSmallestStep ? Zoom(*doc) < BfViewSettings::kMinZoom
                                                         : Zoom(*doc) == BfViewSettings::kMaxZoom);
        };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "opened" : "fitted again");
            EXPECT_TRUE(WaitFor(fittedAsAsked))
                << "zoom " << Zoom(*doc) << ", shown " << Text(view->imageView().visibleRect()) << " of "
                << Text(view->imageView().imageRect()) << ", pane " << view->viewport()->width() << " x "
                << view->viewport()->height();
            QAction* fit = MenuAction(QuintaraDoc::kIdFitToWindow);
            ASSERT_NE(fit, nullptr);
            EXPECT_TRUE(fit->isChecked());
            // Fit off brings back the zoom before it; on again fits.
            ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFitToWindow));
            ASSERT_TRUE(WaitFor([&] { return !MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked(); }));
            EXPECT_GE(Zoom(*doc), BfViewSettings::kMinZoom);
            ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFitToWindow));
        }
        EXPECT_TRUE(WaitFor(fittedAsAsked));
        // Off and on and off again before the window answers (quick clicks
        // on the button): the fit stays off, at the factor before it.
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFitToWindow));
        ASSERT_TRUE(WaitFor([&] { return !MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked(); }));
        const double before = Zoom(*doc);
        MenuAction(QuintaraDoc::kIdFitToWindow)->trigger();
        MenuAction(QuintaraDoc::kIdFitToWindow)->trigger();
        for (int i = 0; i < 20; ++i)
            Settle();
        EXPECT_FALSE(MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked());
        EXPECT_EQ(Zoom(*doc), before);
        Close(doc);
    }
}

// Fit to Window chosen and left while the window's answer to the choice is
// still on its way, in each order the answer, a refit of the window (its
// size changed, the picture turned) and the user's clicks can take: leaving
// the fit always gives back the factor from before it, and an answer that
// comes after the fit was left is dropped.
TEST_F(ImageWindowProgramTest, ALateFitIsDropped)
{
    Start();
    frame->resize(640, 480);
    Settle();
    // Serves the windows until every notification posted so far has been
    // delivered and what the windows were handed of it has run.
    const auto deliverPosted = [] {
        const XpSharedPtr<BfNotification> marker(new BfNotificationInternal(
            XpSharedPtr<BfDocument>(), bfNotificationGeneric, XpSharedPtr<BfObject>(), false, true));
        bfPostNotification(marker);
        EXPECT_TRUE(WaitFor([&marker] { return marker.useCount() == 1; }));
        Settle();
    };
    enum Step { FitOn, FitOff, Refit, Deliver };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } orders[] = {
        {"left before the answer", {FitOn, FitOff, Deliver}},
        {"refitted before the answer, left after it", {FitOn, Refit, Deliver, FitOff, Deliver}},
        {"refitted, then left before the answer", {FitOn, Refit, FitOff, Deliver}},
        {"left and chosen again before both answers", {FitOn, FitOff, FitOn, Deliver, FitOff, Deliver}},
    };
    QuintaraDoc* doc = OpenLoaded(WriteRaw("tall.VZK", 320, 3200));
    ASSERT_NE(doc, nullptr);
    CChildFrame* window = WindowOf(*doc);
    ASSERT_NE(window, nullptr);
    QuintaraView* view = window->rightView();
    ASSERT_TRUE(WaitFor([&] { return Shows(*view) && Zoom(*doc) < BfViewSettings::kMinZoom; }));
    ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFitToWindow));
    ASSERT_TRUE(WaitFor([&] { return !MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked(); }));
    const double before = Zoom(*doc);
    ASSERT_GE(before, BfViewSettings::kMinZoom);
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        // The user's clicks and the window's refit run here, on the window's
        // thread, with nothing served in between: the answer to the choice
        // comes only at a Deliver.
        for (const Step step : order.steps) {
            switch (step) {
            case FitOn:
            case FitOff:
                MenuAction(QuintaraDoc::kIdFitToWindow)->trigger();
                break;
            case Refit:
                view->keepFitting();
                EXPECT_LT(Zoom(*doc), BfViewSettings::kMinZoom) << "the window refits at once";
                break;
            case Deliver:
                deliverPosted();
                break;
            }
        }
        EXPECT_FALSE(MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked());
        EXPECT_EQ(Zoom(*doc), before);
        // And the fit is still the one the window answers.
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFitToWindow));
        EXPECT_TRUE(WaitFor([&] { return Shows(*view) && Zoom(*doc) < BfViewSettings::kMinZoom; }));
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdFitToWindow));
        ASSERT_TRUE(WaitFor([&] { return !MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked(); }));
        deliverPosted();
        EXPECT_EQ(Zoom(*doc), before);
    }
    Close(doc);
}

// A picture turned a quarter, saved, closed and opened again: the navigator
// draws it upright as the window shows it (a portrait box for a portrait
// picture), and its frame of the visible part covers the whole picture the
// fitted window shows.
TEST_F(ImageWindowProgramTest, NavigatorFollowsAReopenedTurn)
{
    Start();
    auto* navigator = dynamic_cast<DlgNavigator*>(frame->palette(CMainFrame::kNavigator));
    ASSERT_NE(navigator, nullptr);
    const std::string path = WriteRaw("turned.VZK", 768, 512);
    QuintaraDoc* doc = OpenLoaded(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdRotateRight));
    ASSERT_TRUE(Developed(*doc));
    ASSERT_TRUE(RunMenuItem(uiIdFileSave));
    ASSERT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
    Close(doc);

    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open == 0 ? "reopened" : "reopened again");
        // From the moment the navigator shows the picture, it shows it
        // upright, before the development and after it.
        std::vector<std::string> lying;
        const auto upright = [&] {
            const XpRect shown = navigator->view().imageRect();
            if (shown.Width() > shown.Height())
                lying.push_back(Text(shown));
        };
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, upright);
        watch.start(0);
        doc = OpenLoaded(path);
        ASSERT_NE(doc, nullptr);
        CChildFrame* window = WindowOf(*doc);
        ASSERT_NE(window, nullptr);
        QuintaraView* view = window->rightView();
        ASSERT_TRUE(Developed(*doc));
        ASSERT_TRUE(WaitFor([&] { return Shows(*view) && navigator->isVisible(); }));
        watch.stop();
        EXPECT_TRUE(lying.empty()) << "the navigator showed the picture lying: " << lying.front();
        const XpRect image = view->imageView().imageRect();
        ASSERT_EQ(image.Width(), 512);
        ASSERT_EQ(image.Height(), 768);
        EXPECT_TRUE(WaitFor([&] {
            return navigator->view().imageRect() == image && navigator->view().visibleRect() == image;
        })) << Text(navigator->view().imageRect()) << " shown " << Text(navigator->view().visibleRect());
        const XpRect drawn = DlgNavigator::drawnRect(image, navigator->areaRect());
        EXPECT_GT(drawn.Height(), drawn.Width()) << "a portrait box: " << Text(drawn);
        EXPECT_EQ(Text(navigator->outlineRect()), Text(drawn)) << "the frame covers the whole picture";
        // What the palette paints: the picture in its box, the palette's
        // ground beside it.
        QImage painted(navigator->size(), QImage::Format_RGB32);
        navigator->render(&painted);
        const QRgb ground = navigator->palette().color(QPalette::Button).rgb();
        const QPoint middle((drawn.left + drawn.right) / 2, (drawn.top + drawn.bottom) / 2);
        EXPECT_NE(painted.pixel(middle) | 0xFF000000u, ground | 0xFF000000u);
        EXPECT_EQ(painted.pixel(drawn.left - 2, middle.y()) | 0xFF000000u, ground | 0xFF000000u);
        EXPECT_EQ(painted.pixel(drawn.right + 1, middle.y()) | 0xFF000000u, ground | 0xFF000000u);
        Close(doc);
    }
}

} // namespace image_window_program_test
