// The image windows, headless: the child frame's place, activation and
// closing, its fixed panes, the image pane's painting on rendered pixels,
// the repaint of conversion progress and of the marching ants, the pointer
// tools through synthesised input, each pane's own visible-area note, the
// double click into the empty client area, and the run mode of the program.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include <QComboBox>
#include <QFile>
#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTest>
#include <QWheelEvent>

#include "../../framework/tests/BfTestViewServices.h"
#include "TessaroTestApp.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XvfbServer.h"
#include "fixtures/raw/HostileRawFiles.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfConvertManager.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfNotification.h"
#include "framework/BfOperationSettings.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPriorityThreadGroup.h"
#include "framework/BfTile.h"
#include "framework/BfUpdateRect.h"
#include "framework/BfViewImage.h"
#include "imaging/XpPixmap.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/app/TessaroRunMode.h"
#include "tessaro/document/ViewImageStatusBar.h"
#include "ui/UiMdiFrame.h"
#include "XpTestRender.h"
#include "XpTestPaths.h"

namespace image_window_test {

namespace {

// The alpha byte is FF because QImage::pixel() reports pixels of an RGB32 image as opaque, so a
// rendered grey compares equal with a plain ==.
constexpr QRgb kGrey = 0xFFC0C0C0;

// The colour of source pixel (x, y) of the test pictures.
QRgb sourceColour(int x, int y) { return qRgb((x * 5) % 256, (y * 7) % 256, 100); }

// Builds a notification that the tests hand straight to a pane's notify(), so the pane handles it
// on the test's own thread before the call returns. The payload has to suit the code: a
// BfData<bool> goes with the compare mode and a BfUpdateRect with progress, while a redraw is sent
// without one.
XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, bfNotificationCode code,
                                     XpSharedPtr<BfObject> data = {})
{
    return XpSharedPtr<BfNotification>(new BfNotificationInternal(document, code, data, false, true));
}

// Records the regions painted on a widget.
class PaintSpy : public QObject {
public:
    // The widget is not owned but is used again in the destructor, so a spy must go before its
    // widget. The tests declare the spy after the pane, and reverse destruction order does the
    // rest. Qt runs the filter installed last first, so the spy sees a paint before filters
    // already on the widget.
    explicit PaintSpy(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintSpy() override { m_widget->removeEventFilter(this); }
    QRegion painted;
    int count = 0;

protected:
    // Regions add up over several paint events until a test resets the member, so a repaint split
    // into parts compares equal to one done in a single go. Returning false lets the widget paint
    // as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++count;
        }
        return false;
    }

private:
    QWidget* m_widget;
};

// Keeps the calls in order, so a test can check both how many there were and which came last.
class RecordingHost : public ImageWindowHost {
public:
    void setImageWindowActive(bool active) override { calls.push_back(active); }
    std::vector<bool> calls;
};

// sendEvent delivers at once, so the effect can be checked on the next line without running the
// event loop. The buttons argument is the state after the event: a release passes NoButton, and a
// hovering move does too. The button that caused the event is the left one except for a move, for
// which Qt expects none.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// One press, one move straight to the end point and one release. With equal points it is a click
// that still carries a move event, which the clearing and zoom tests use.
void drag(QWidget* widget, const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    sendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
}

class ImageWindowTest : public TessaroTestApp {
protected:
    ~ImageWindowTest() override
    {
        // The tool is kept in the application's settings and not in a pane, so a test that chose
        // one has to put it back. The services member is still alive in this body, as members are
        // destroyed after it.
        setOperationMode(0);
        // Closed windows go now, while the framework their views belong to
        // is still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A loaded document of the manager with a w x h display pixmap at full
    // size whose pixels are sourceColour, at the zoom.
    XpSharedPtr<BfDocument> document(int w, int h, double zoom)
    {
        XpSharedPtr<BfDocument> made = bfDocumentManager()->createDocument(BfDocument::kKindRaw, false);
        XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(BfViewImage::kDisplayPixmapType));
        EXPECT_EQ(pixmap->allocate(w, h), XP_OK);
        // The plane is handed out as const, so filling it needs the cast below. Rows are reached
        // through the stride, because a row may be longer than its w pixels of four bytes.
        const XpPlaneBase* plane = pixmap->pixels()->GetPlane(0);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(plane->GetData()) + y * plane->GetStride());
            for (int x = 0; x < w; ++x)
                row[x] = sourceColour(x, y);
        }
        // The pixels are complete before the pixmap is attached, and the document is marked as
        // loaded only after both pictures and the zoom are set.
        made->image(0).setPixmap(pixmap, 3);
        // The comparison slot shows a copy.
        made->image(1).setPixmap(pixmap->clone(), 3);
        made->viewSettings().setZoom(zoom);
        made->setLoaded(true);
        return made;
    }

    // The mode applies to the whole application. The tool tests set it before they make their
    // pane.
    static void setOperationMode(int32_t mode) { bfApplication()->getOperationSettings()->setOperationMode(mode); }

    // A pane of the size showing the document, laid out for it.
    std::unique_ptr<QuintaraView> pane(const XpSharedPtr<BfDocument>& shown, const QSize& size)
    {
        // The pane has no parent, so the returned pointer is its sole owner and it goes at the end
        // of the test body, before the fixture's services.
        auto view = std::make_unique<QuintaraView>(nullptr, Path("cursors"));
        view->attachDocument(shown);
        view->resize(size);
        view->show();
        // The scroll ranges are worked out once the document, size and visibility are settled.
        // Running the events afterwards uses up the first paint, so that a spy installed later
        // records just the repaint under test.
        view->updateScrollSizes();
        QCoreApplication::processEvents();
        return view;
    }

    static QImage rendered(QuintaraView& view, const QRegion& region = QRegion())
    {
        // Magenta marks what the pane did not paint. It is neither the grey, the black frame nor a
        // source colour, whose blue is 100, so an unpainted pixel cannot pass a comparison.
        QImage image(view.viewport()->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        // The region is drawn where it lies in the window.
        const QRegion part = region.isEmpty() ? QRegion(view.viewport()->rect()) : region;
        // render() moves the top left of the region to the target offset. Passing that same corner
        // cancels the shift, so pixel (x, y) of the result is pixel (x, y) of the viewport even
        // when a part is drawn.
        view.viewport()->render(&image, part.boundingRect().topLeft(), part);
        return image;
    }

    // Stands in for the framework's view services and records what the panes ask for: selections,
    // clearings, zooms and visible rectangles. The tests read these lists instead of looking for
    // an effect on the document.
    BfTestViewServices services;
};

// --- Child frame ----------------------------------------------------------------

TEST_F(ImageWindowTest, NewImageWindowTakesTheLargestFourToThreeSizeRightOfItsLeftEdge)
{
    // With the left edge at 40 there are 960 pixels to the right, so the height decides: 600 high
    // gives 800 wide. With the edge at 400 just 600 are left, so the width decides: 600 wide gives
    // 450 high.
    EXPECT_EQ(CChildFrame::placement(40, QSize(1000, 600)), QRect(40, 0, 800, 600));
    EXPECT_EQ(CChildFrame::placement(400, QSize(1000, 600)), QRect(400, 0, 600, 450));

    UiMdiFrame frame;
    frame.resize(1000, 600);
    frame.show();
    // The frame's own parts take room from the client area, so the frame grows by the shortfall.
    // If the viewport came out 60 pixels too low, the frame is made 60 higher. The assertion below
    // confirms it, since the expected rectangles rest on exactly 1000 x 600.
    frame.resize(frame.size() + (QSize(1000, 600) - frame.mdiArea()->viewport()->size()));
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.mdiArea()->viewport()->size(), QSize(1000, 600));
    QuintaraDoc doc;
    doc.attachDocument(document(64, 48, 1.0));
    CChildFrame* child = CChildFrame::create(&frame, doc);
    // The frame starts at y = 100 to show that placing it keeps the left edge and moves the top to
    // 0.
    child->move(40, 100);
    child->placeInClient();
    EXPECT_EQ(child->geometry(), QRect(40, 0, 800, 600));
    child->move(400, 0);
    child->placeInClient();
    EXPECT_EQ(child->geometry(), QRect(400, 0, 600, 450));
    // The child holds on to the document object and the main frame, both locals here, so it is
    // destroyed while they still exist.
    child->destroyFrame();
}

TEST_F(ImageWindowTest, ActivationMakesTheDocumentCurrentRaisesTheImageWorkersAndTellsTheMainWindow)
{
    RecordingHost host;
    // The host is a local passed by address, so the registration has to be withdrawn before it
    // goes out of scope.
    setImageWindowHost(&host);
    UiMdiFrame frame;
    frame.resize(900, 700);
    frame.show();
    QuintaraDoc first;
    QuintaraDoc second;
    first.attachDocument(document(64, 48, 1.0));
    second.attachDocument(document(64, 48, 0.5));
    CChildFrame* a = CChildFrame::create(&frame, first);
    CChildFrame* b = CChildFrame::create(&frame, second);
    // The first window is made active so that activating the second later is a real change of
    // window.
    a->activateFrame();
    QCoreApplication::processEvents();

    // The browser's workers had the lead; activating an image window gives
    // it back to the conversion workers.
    static const int browserKey = 0;
    BfConvertManager* workers = bfApplication()->getConvertManager();
    bfApplication()->getThreadGroupManager()->activateGroupsOf(&browserKey);
    // Without this check the later expectation could pass merely because the conversion workers
    // had never lost the lead.
    ASSERT_FALSE(workers->isActive());
    host.calls.clear();
    b->activateFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(bfDocumentManager()->currentDocument().get(), second.document().get());
    EXPECT_TRUE(workers->isActive());
    // Exactly one call with true: switching between two image windows must not report false in
    // between for the one that loses activation.
    EXPECT_EQ(host.calls, std::vector<bool>{true});
    EXPECT_EQ(b->statusBar()->zoomBox()->currentText(), QStringLiteral("50%"));
    xpSaveTestRender(frame.grab(), QStringLiteral("h-imagewnd-frame-two.png"));

    // Closing one of two says nothing; closing the last says no image
    // window is active any more.
    host.calls.clear();
    // Calls with true are allowed here, since the remaining window may become active. What must
    // not appear is a false while an image window is left.
    b->destroyFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), false), 0);
    a->destroyFrame();
    QCoreApplication::processEvents();
    ASSERT_FALSE(host.calls.empty());
    // Just the last call counts, because it decides the state the main window is left in.
    EXPECT_FALSE(host.calls.back());
    setImageWindowHost(nullptr);
}

TEST_F(ImageWindowTest, PanesFollowTheComparisonAndTheDividerStaysPut)
{
    UiMdiFrame frame;
    frame.resize(900, 700);
    frame.show();
    QuintaraDoc doc;
    const XpSharedPtr<BfDocument> shown = document(64, 48, 1.0);
    doc.attachDocument(shown);
    CChildFrame* child = CChildFrame::create(&frame, doc);
    child->initialUpdateFrame(&doc, true);
    QCoreApplication::processEvents();
    FixedSplitterWnd* splitter = child->splitter();
    const int width = splitter->width();
    // Guards the arithmetic below: on a splitter with hardly any width the expected pane sizes
    // would mean nothing.
    ASSERT_GT(width, 100);

    // With the comparison off the left pane is folded to nothing and the right one has the full
    // width except for the divider.
    EXPECT_EQ(child->leftView()->width(), 0);
    EXPECT_EQ(child->rightView()->width(), width - splitter->handleWidth());
    EXPECT_EQ(child->leftView()->totalSize(), QSize(0, 0));

    // Comparison on: the left pane half the width less four, the right one
    // the rest; and so it stays (the splitter keeps its width).
    {
        // The braces end the write lock before the notification is sent on this same thread.
        BfDocumentWriteLock write(*shown); // the panes read it from the notification thread
        shown->viewSettings().setCompareMode(true);
    }
    // The changed setting is announced by hand, and to the left pane alone, yet both panes are
    // expected to take their new widths. For a splitter 880 wide that is 880 / 2 - 4 = 436 on the
    // left and 880 - 1 - 436 = 443 on the right.
    child->leftView()->notify(internal(shown, bfNotificationCompareMode, XpSharedPtr<BfObject>(new BfData<bool>(true))));
    // Several rounds, because laying out the panes can post further layout events. A splitter that
    // crept wider or narrower with each round would show in the width check below.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(splitter->width(), width);
    EXPECT_EQ(child->leftView()->width(), width / 2 - 4);
    EXPECT_EQ(child->rightView()->width(), width - splitter->handleWidth() - (width / 2 - 4));
    const XpSize zoomed = child->leftView()->imageView().zoomedImageSize();
    EXPECT_GT(zoomed.x, 0);
    // The scroll range is the zoomed picture itself, so the folded pane's empty range has been
    // replaced along with its width.
    EXPECT_EQ(child->leftView()->totalSize(), QSize(zoomed.x, zoomed.y));
    QCoreApplication::processEvents(); // the scroll bars' queued show or hide
    xpSaveTestRender(frame.grab(), QStringLiteral("h-imagewnd-compare.png"));

    // The divider: one pixel, no cursor of its own, not draggable.
    QSplitterHandle* handle = splitter->handle(1);
    EXPECT_EQ(splitter->handleWidth(), 1);
    EXPECT_FALSE(handle->isEnabled());
    EXPECT_FALSE(handle->testAttribute(Qt::WA_SetCursor));
    // The sizes are taken before a drag of 60 pixels to the left, which would move an ordinary
    // splitter handle.
    const QList<int> before = splitter->sizes();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(0, 10));
    QTest::mouseMove(handle, QPoint(-60, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-60, 10));
    EXPECT_EQ(splitter->sizes(), before);

    // Off again: the left pane folds away with an empty scroll range.
    {
        BfDocumentWriteLock write(*shown); // the panes read it from the notification thread
        shown->viewSettings().setCompareMode(false);
    }
    child->leftView()->notify(internal(shown, bfNotificationCompareMode, XpSharedPtr<BfObject>(new BfData<bool>(false))));
    QCoreApplication::processEvents();
    EXPECT_EQ(child->leftView()->width(), 0);
    EXPECT_EQ(child->leftView()->totalSize(), QSize(0, 0));
    child->destroyFrame();
}

// --- Painting ----------------------------------------------------------------------

TEST_F(ImageWindowTest, ImageIsCentredInGreyWithABlackFrame)
{
    const XpSharedPtr<BfDocument> shown = document(40, 30, 1.0);
    auto view = pane(shown, QSize(200, 150));
    ASSERT_EQ(view->viewport()->size(), QSize(200, 150));
    // Centring gives (200 - 40) / 2 = 80 and (150 - 30) / 2 = 60. The right and bottom edges are
    // exclusive, so the last picture pixel is at (119, 89).
    EXPECT_EQ(view->imagePlacement(), XpRect(80, 60, 120, 90));
    const QImage shot = rendered(*view);
    xpSaveTestRender(shot, QStringLiteral("h-imagewnd-pane.png"));
    EXPECT_EQ(shot.pixel(10, 10), kGrey);
    // The frame is one pixel thick and lies outside the picture: (79, 59) and (120, 90) are its
    // corners, and one step further out on the diagonal is grey again.
    EXPECT_EQ(shot.pixel(78, 58), kGrey);
    EXPECT_EQ(shot.pixel(79, 59), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(120, 90), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(121, 91), kGrey);
    // At zoom 1 a window pixel is one source pixel, so the comparison is exact. ASSERT stops at
    // the first difference instead of reporting up to 1200 of them.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(shot.pixel(80 + x, 60 + y), sourceColour(x, y)) << x << "," << y;
}

TEST_F(ImageWindowTest, AtZoomThreeEveryPaintedPartIsMadeOfWholeZoomedPixels)
{
    // Zoomed by three the picture is 180 x 150, larger than the pane in both directions, so there
    // is room to scroll.
    const XpSharedPtr<BfDocument> shown = document(60, 50, 3.0);
    auto view = pane(shown, QSize(160, 120));
    ASSERT_TRUE(view->hasHorizontalScroll());
    // Neither 4 nor 5 is a multiple of 3, so the window's edge cuts through a zoomed pixel. The
    // position is read back and asserted because a scroll range could have cut it short.
    view->scrollToDevicePosition(QPoint(4, 5));
    const QPoint scroll = view->deviceScrollPosition();
    ASSERT_EQ(scroll, QPoint(4, 5));
    // Parts of the window that begin and end inside a zoomed pixel.
    for (const QRect& part : {QRect(7, 7, 20, 11), QRect(0, 0, 1, 1), QRect(31, 2, 5, 40)}) {
        // Window pixel (7, 7) is (11, 12) in the zoomed picture and so shows source pixel (3, 4).
        // If scaling began at the corner of the repainted part instead of at a zoomed pixel's
        // edge, the colours would be shifted against the neighbouring parts.
        const QImage shot = rendered(*view, QRegion(part));
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                ASSERT_EQ(shot.pixel(x, y), sourceColour((x + scroll.x()) / 3, (y + scroll.y()) / 3))
                    << x << "," << y << " in " << part.x() << "," << part.y();
    }
}

TEST_F(ImageWindowTest, ConversionProgressRepaintsOnlyTheGrownRectangle)
{
    struct Case {
        double zoom;
        XpRect update;  // full-size image coordinates
        QRect expected; // in the window: P at ((200 - zoomed) / 2, (150 - zoomed) / 2)
    };
    // 40 x 30 image: zoom 2 -> 80 x 60 at (60, 45); zoom 0.5 -> 20 x 15 at (90, 67).
    const Case cases[] = {
        {2.0, XpRect(10, 10, 20, 20), QRect(60 + 18, 45 + 18, 24, 24)},   // grown by 2
        {2.0, XpRect(0, 0, 4, 4), QRect(60, 45, 10, 10)},                 // clipped at the image
        {0.5, XpRect(10, 10, 20, 20), QRect(90 + 4, 67 + 4, 7, 7)},       // grown by 1
    };
    // First case: 10..20 doubled is 20..40, and grown by 2 it is 18..42, hence 24 wide. Second:
    // 0..8 grows to -2..10 and is cut at the picture's edge to 0..10. Third: 10..20 halved is
    // 5..10 and grows by 1 to 4..11, hence 7 wide.
    for (const Case& c : cases) {
        const XpSharedPtr<BfDocument> shown = document(40, 30, c.zoom);
        // One tile still to convert, so that progress is partial.
        const XpSharedPtr<BfPixmap> pixmap = shown->image(0).pixmap(6, 3);
        // The tile covers the whole picture and is not done, which makes the pane treat the coming
        // notification as one step of an unfinished conversion.
        pixmap->tiles().push_back(XpSharedPtr<BfTile>(new BfTile(pixmap, XpRect(0, 0, 40, 30))));
        auto view = pane(shown, QSize(200, 150));
        // Pending paints are used up before the spy is installed, since the region is compared for
        // equality and one stray repaint would spoil it.
        QCoreApplication::processEvents();
        PaintSpy spy(view->viewport());
        view->notify(internal(shown, bfNotificationUpdateRect,
                              XpSharedPtr<BfObject>(new BfUpdateRect(3, c.update, c.update))));
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.painted, QRegion(c.expected)) << c.zoom;

        // Once every tile is done, the whole window.
        pixmap->tiles().setAllDone();
        // The recorded region accumulates, so it is emptied before the second notification. That
        // one carries the same rectangle; what differs is the state of the tiles.
        spy.painted = QRegion();
        view->notify(internal(shown, bfNotificationUpdateRect,
                              XpSharedPtr<BfObject>(new BfUpdateRect(3, c.update, c.update))));
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.painted, QRegion(view->viewport()->rect()));
    }
}

TEST_F(ImageWindowTest, MarchingAntsBrushesAndTicks)
{
    // Rotates a byte left by n. It holds for n from 0 to 7, and at 0 the right shift by 8 adds
    // nothing.
    auto rotl = [](int v, int n) { return ((v << n) | (v >> (8 - n))) & 0xFF; };
    for (int k = 0; k < 8; ++k) {
        const UiPattern brush = QuintaraView::antsPattern(k);
        // A row is F0 rotated left by r / 2 - k, so two rows share a value and each phase shifts
        // the pattern by one pixel. The remainder is taken twice because % keeps the sign in C++:
        // for k = 1, r = 0 it turns -1 into 7, and F0 rotated by 7 is 78.
        for (int r = 0; r < 8; ++r)
            ASSERT_EQ(brush[size_t(r)], rotl(0xF0, ((r / 2 - k) % 8 + 8) % 8)) << k << " " << r;
    }
    // Literal values next to the formula, so that a mistake made in both the formula and the brush
    // would still be noticed.
    EXPECT_EQ(QuintaraView::antsPattern(0)[0], 0xF0);
    EXPECT_EQ(QuintaraView::antsPattern(0)[2], 0xE1);
    EXPECT_EQ(QuintaraView::antsPattern(1)[0], 0x78);

    const XpSharedPtr<BfDocument> shown = document(40, 30, 2.0);
    // The selection is given in picture coordinates. It is set before the pane is made, so the
    // ants' timer should already be running when the pane is ready.
    shown->selection().set(0, XpRect(5, 5, 15, 10));
    auto view = pane(shown, QSize(200, 150));
    EXPECT_TRUE(view->antsTimerActive());
    // The outline at P + 2 x (5, 5) .. (15, 10): (70, 55) to (90, 65).
    const XpRect outline = view->outlineInClient();
    EXPECT_EQ(outline, XpRect(70, 55, 90, 65));
    const QImage before = rendered(*view);
    xpSaveTestRender(before, QStringLiteral("h-imagewnd-ants.png"));
    PaintSpy spy(view->viewport());
    const int phase = view->antsPhase();
    // The step is triggered by hand, so the test need not wait for the timer to fire.
    view->antsTick();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->antsPhase(), (phase + 1) % 8);
    // One tick repaints just the four edges, each one pixel thick, and not the area inside. The
    // outline's right and bottom are exclusive, so those edges lie at column 89 and row 64.
    QRegion strips;
    strips += QRect(70, 55, 20, 1);
    strips += QRect(70, 55, 1, 10);
    strips += QRect(70, 64, 20, 1);
    strips += QRect(89, 55, 1, 10);
    EXPECT_EQ(spy.painted, strips);
    // The outline's pixels are black and white only, and they moved.
    const QImage after = rendered(*view);
    // A one-pixel shift changes just the ends of the black and white runs: F0 and 78 differ in two
    // bits of eight. Some pixels on the edge must therefore differ, but not all of them.
    int changed = 0;
    for (int x = 70; x < 90; ++x) {
        const QRgb p = after.pixel(x, 55);
        EXPECT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255));
        changed += p != before.pixel(x, 55);
    }
    EXPECT_GT(changed, 0);
}

// --- Tools -------------------------------------------------------------------------

TEST_F(ImageWindowTest, HandInAFittingImageGrabsWithoutScrolling)
{
    setOperationMode(QuintaraView::kToolHand);
    auto view = pane(document(40, 30, 1.0), QSize(200, 150));
    QWidget* port = view->viewport();
    sendMouse(port, QEvent::MouseButtonPress, QPoint(100, 70), Qt::LeftButton);
    EXPECT_EQ(view->cursorIndex(), QuintaraView::kCursorGrab);
    // The picture fits in the pane, so there is nothing to drag: the cursor shows the grab, but
    // the mouse is not captured and the move leaves the scroll position at zero.
    EXPECT_FALSE(view->isCapturing());
    sendMouse(port, QEvent::MouseMove, QPoint(60, 30), Qt::LeftButton);
    EXPECT_EQ(view->deviceScrollPosition(), QPoint(0, 0));
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(60, 30), Qt::NoButton);
    EXPECT_EQ(view->cursorIndex(), QuintaraView::kCursorHand);
}

TEST_F(ImageWindowTest, SpaceBarMakesAnyToolTheHand)
{
    setOperationMode(QuintaraView::kToolSelect);
    auto view = pane(document(60, 50, 3.0), QSize(160, 120));
    QWidget* port = view->viewport();
    view->setFocus();
    // The key goes to the view, which has the focus, while the mouse events go to its viewport.
    // The hand cursor has to appear on the key alone, before the mouse moves.
    QTest::keyPress(view.get(), Qt::Key_Space);
    EXPECT_EQ(view->cursorIndex(), QuintaraView::kCursorHand);
    sendMouse(port, QEvent::MouseButtonPress, QPoint(80, 60), Qt::LeftButton);
    // This picture is larger than the pane, so unlike in the fitting case the press captures the
    // mouse.
    EXPECT_TRUE(view->isCapturing());
    sendMouse(port, QEvent::MouseMove, QPoint(60, 50), Qt::LeftButton);
    // The picture follows the pointer, so the scroll position grows by the distance moved back: 80
    // - 60 = 20 and 60 - 50 = 10.
    EXPECT_EQ(view->deviceScrollPosition(), QPoint(20, 10));
    sendMouse(port, QEvent::MouseButtonRelease, QPoint(60, 50), Qt::NoButton);
    QTest::keyRelease(view.get(), Qt::Key_Space);
    // The selection tool was still set during the drag, so it must have produced neither a
    // selection nor a clearing.
    EXPECT_TRUE(services.selections.empty());
    EXPECT_TRUE(services.cleared.empty());

    // Without the space bar the same drag selects.
    drag(port, QPoint(20, 20), QPoint(50, 44));
    ASSERT_EQ(services.selections.size(), 1u);
    EXPECT_FALSE(services.selections[0].rect.IsEmpty());
}

TEST_F(ImageWindowTest, SelectionReleasedAtItsStartClearsTheSelection)
{
    setOperationMode(QuintaraView::kToolSelect);
    const XpSharedPtr<BfDocument> shown = document(40, 30, 1.0);
    auto view = pane(shown, QSize(200, 150));
    // Press and release meet at one point inside the picture. That counts as clearing the
    // document's selection and not as choosing an empty rectangle.
    drag(view->viewport(), QPoint(90, 70), QPoint(90, 70));
    ASSERT_EQ(services.cleared.size(), 1u);
    EXPECT_EQ(services.cleared[0], shown.get());
    EXPECT_TRUE(services.selections.empty());
}

TEST_F(ImageWindowTest, ZoomToolWithAltZoomsOutAndShowsTheStopCursorAtTheBottom)
{
    setOperationMode(QuintaraView::kToolZoom);
    const XpSharedPtr<BfDocument> shown = document(40, 30, 1.0);
    auto view = pane(shown, QSize(200, 150));
    QWidget* port = view->viewport();
    // A move without a button is hovering, and it is on such a move that the cursor is checked
    // against the tool and the Alt key.
    sendMouse(port, QEvent::MouseMove, QPoint(100, 70), Qt::NoButton);
    EXPECT_EQ(view->cursorIndex(), QuintaraView::kCursorZoomIn);
    sendMouse(port, QEvent::MouseMove, QPoint(101, 70), Qt::NoButton, Qt::AltModifier);
    EXPECT_EQ(view->cursorIndex(), QuintaraView::kCursorZoomOut);
    drag(port, QPoint(100, 75), QPoint(100, 75), Qt::AltModifier);
    ASSERT_EQ(services.zooms.size(), 1u);
    EXPECT_EQ(services.zooms[0].kind, 2) << "zoom out around the click";
    // (100, 75) is (20, 15) in the image.
    EXPECT_EQ(services.zooms[0].x, 20.0);
    EXPECT_EQ(services.zooms[0].y, 15.0);

    // The zoom is put at its lower limit directly, and the layout has to be refreshed afterwards
    // because the setting alone does not go through the pane. Zooming out is then refused by the
    // cursor, while zooming in without Alt is still offered.
    shown->viewSettings().setZoom(BfViewSettings::kMinZoom);
    view->updateScrollSizes();
    sendMouse(port, QEvent::MouseMove, QPoint(100, 72), Qt::NoButton, Qt::AltModifier);
    EXPECT_EQ(view->cursorIndex(), QuintaraView::kCursorNoZoom);
    sendMouse(port, QEvent::MouseMove, QPoint(100, 73), Qt::NoButton);
    EXPECT_EQ(view->cursorIndex(), QuintaraView::kCursorZoomIn);
}

TEST_F(ImageWindowTest, CtrlWheelZoomsWithoutScrolling)
{
    const XpSharedPtr<BfDocument> shown = document(60, 50, 3.0);
    auto view = pane(shown, QSize(160, 120));
    view->scrollToDevicePosition(QPoint(30, 30));
    // The position is read back instead of being taken as (30, 30), because the scroll range may
    // be smaller: the 180 pixel wide picture is just 20 wider than the pane.
    const QPoint scroll = view->deviceScrollPosition();
    // One notch is an angle of 120. The pixel delta stays empty, as for an ordinary wheel, and the
    // Ctrl modifier is what makes the event a zoom.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(50, 50), QPointF(view->viewport()->mapToGlobal(QPoint(50, 50))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    shown->viewSettings().setZoom(1.0);
    wheel(-120);
    EXPECT_GT(shown->viewSettings().zoom(), 1.0) << "towards the user: in";
    EXPECT_EQ(view->deviceScrollPosition(), scroll);
    // Starting from 1.0 again keeps the second direction independent of how far the first notch
    // zoomed.
    shown->viewSettings().setZoom(1.0);
    wheel(120);
    EXPECT_LT(shown->viewSettings().zoom(), 1.0) << "away from the user: out";
    EXPECT_EQ(view->deviceScrollPosition(), scroll);
}

TEST_F(ImageWindowTest, CursorsComeFromTheProgramsImageFiles)
{
    QuintaraView view(nullptr, XpString::FromUtf8(TESSARO_TEST_BITMAPS));
    QImage sheet(32 * 7, 32, QImage::Format_ARGB32);
    sheet.fill(QColor(120, 160, 120));
    QPainter painter(&sheet);
    for (int i = 0; i < QuintaraView::kCursorCount; ++i) {
        const QCursor cursor = view.cursorAt(i);
        // Cursors up to kCursorGrayPick have to come from image files as 32 x 32 bitmaps; the ones
        // after it are shapes of the platform. ASSERT stops a cursor that failed to load before
        // its pixmap is used.
        if (i <= QuintaraView::kCursorGrayPick) {
            ASSERT_EQ(cursor.shape(), Qt::BitmapCursor) << i;
            EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
            painter.drawPixmap(32 * i, 0, cursor.pixmap());
        } else {
            EXPECT_NE(cursor.shape(), Qt::BitmapCursor) << i;
        }
    }
    // Painting has to be finished before the sheet is read for scaling.
    painter.end();
    xpSaveTestRender(sheet.scaled(sheet.size() * 3), QStringLiteral("h-imagewnd-cursors.png"));
}

// --- Each pane's visible-area note --------------------------------------------------

TEST_F(ImageWindowTest, ARedrawInOneWindowIsNotTakenByAnotherWindowsProgress)
{
    const XpSharedPtr<BfDocument> first = document(40, 30, 1.0);
    const XpSharedPtr<BfDocument> second = document(40, 30, 1.0);
    auto a = pane(first, QSize(200, 150));
    auto b = pane(second, QSize(200, 150));
    // The documents think something else is on screen.
    first->viewSettings().setVisibleRect(XpRect(0, 0, 1, 1));
    second->viewSettings().setVisibleRect(XpRect(0, 0, 1, 1));
    // Making the panes may already have reported visible rectangles, so the record starts afresh
    // here.
    services.clear();
    const auto progress = [](const XpSharedPtr<BfDocument>& d) {
        return internal(d, bfNotificationUpdateRect,
                        XpSharedPtr<BfObject>(new BfUpdateRect(3, XpRect(0, 0, 4, 4), XpRect(0, 0, 4, 4))));
    };
    // A redraw merely leaves a note in the pane that its visible area is due. The report itself
    // goes out with the next progress notification that reaches the same pane.
    a->notify(internal(first, bfNotificationRedraw));
    EXPECT_TRUE(a->visibleAreaPending());
    // A note shared by the panes would be used up by this call, and the first document would never
    // hear of its real visible area.
    b->notify(progress(second));
    EXPECT_TRUE(a->visibleAreaPending()) << "the other window's progress leaves the note alone";
    EXPECT_TRUE(services.visibleRects.empty());
    a->notify(progress(first));
    EXPECT_FALSE(a->visibleAreaPending());
    ASSERT_EQ(services.visibleRects.size(), 1u);
    EXPECT_EQ(services.visibleRects[0].document, first.get());
    // The picture fits in its pane, so all of its 40 x 30 pixels are visible and replace the false
    // 1 x 1 rectangle.
    EXPECT_EQ(services.visibleRects[0].rect, XpRect(0, 0, 40, 30));
}

// --- MDI background ----------------------------------------------------------------

TEST_F(ImageWindowTest, TwoQuickClicksOnTheBackgroundOpenTheFileDialog)
{
    QWidget area;
    int opened = 0;
    int64_t now = 1000;
    MdiClientClickFilter filter(&area, [&] { ++opened; });
    // The filter reads the time through this function, which refers to the local variable.
    // Assigning to it moves the clock without any waiting.
    filter.setClock([&] { return now; });
    filter.setInterval(500);
    struct Step {
        int64_t at;
        int openedAfter;
    };
    // A pair, a third quick click starting a new count, a slow pair.
    const Step steps[] = {{1000, 0}, {1200, 1}, {1300, 1}, {1500, 2}, {3000, 2}, {3600, 2}};
    // The press at 1200 comes 200 after the first and opens. That pair is used up, so 1300 counts
    // as a first press and 1500 completes it. The presses at 3000 and 3600 are 600 apart, more
    // than the interval of 500, and open nothing.
    for (const Step& step : steps) {
        now = step.at;
        filter.press();
        EXPECT_EQ(opened, step.openedAfter) << step.at;
    }
    // Through the widget's events: the second press of a pair arrives as a
    // double click.
    opened = 0;
    // The jump is far longer than the interval, so the press left over from 3600 cannot pair with
    // the next one.
    now = 10000;
    sendMouse(&area, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    now = 10100;
    // Qt sends a double click in place of the second press, so a filter that looked at presses
    // alone would miss half of the pair.
    sendMouse(&area, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

// --- The run mode ------------------------------------------------------------------

TEST_F(ImageWindowTest, RunModeOptionsAreTakenOutOfTheArguments)
{
    std::vector<std::string> arguments = {"/v2", "--screenshot", "a.png", "x.qm2", "--export", "b.jpg",
                                          "--time-limit", "30"};
    // The vector is changed in place: each run option goes together with its value, and the
    // remaining arguments keep their order for the ordinary command line.
    const TessaroRunOptions options = tessaroTakeRunOptions(arguments);
    EXPECT_EQ(arguments, (std::vector<std::string>{"/v2", "x.qm2"}));
    EXPECT_EQ(options.screenshotPath, XpString(u"a.png"));
    EXPECT_EQ(options.exportPath, XpString(u"b.jpg"));
    EXPECT_EQ(options.timeLimitSeconds, 30);
    EXPECT_TRUE(options.isRunMode());
    EXPECT_TRUE(options.error.empty());

    // The loop takes copies because the function modifies its argument and the elements of an
    // initializer list are const. The first case lacks a value, the second has one that is not a
    // number.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--screenshot"},
                                         std::vector<std::string>{"--time-limit", "soon", "x.qm2"}}) {
        EXPECT_FALSE(tessaroTakeRunOptions(bad).error.empty());
    }
    std::vector<std::string> none = {"x.qm2"};
    EXPECT_FALSE(tessaroTakeRunOptions(none).isRunMode());
}

// Runs the program; its exit status and what it said.
struct ProgramResult {
    // Stays at -1 unless the program ends by itself, so a run killed by a signal never looks like
    // success.
    int status = -1;
    std::string errors;
};

// Starts the program in a child process and blocks until it ends. If it cannot be executed the
// child leaves with 127 through _exit, which skips the exit handlers and buffers inherited from
// the test process.
ProgramResult runProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                         const std::string& errorsPath)
{
    ProgramResult result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Set in the child alone, on top of the inherited environment. putenv keeps the pointer
        // and makes no copy, so the strings have to live until execv, which they do as the
        // caller's vector.
        for (const std::string& entry : environment)
            ::putenv(const_cast<char*>(entry.c_str()));
        // Error output goes to a file that is emptied on opening, so a second run with the same
        // path does not show the first one's messages. Being a file, it cannot fill up and stall
        // the child as an unread pipe could.
        std::FILE* errors = std::freopen(errorsPath.c_str(), "w", stderr);
        (void)errors;
        std::vector<char*> argv;
        for (const std::string& a : command)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after waitpid, when the program has written all it is going to write.
    std::ifstream in(errorsPath);
    result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

class RunModeTest : public xpfixtures::XpTempDirTest {
protected:
    // Points the settings, data, cache, registry and runtime directories into the test's temporary
    // directory, so a run neither sees nor changes those of the user. The runtime directory is
    // made with access for its owner alone, as the XDG rules demand; calling this again for the
    // same test finds it already there.
    std::vector<std::string> environment(const std::string& display)
    {
        std::vector<std::string> env = {
            "XDG_CONFIG_HOME=" + Native("config"), "XDG_RUNTIME_DIR=" + Native("runtime"),
            "XDG_DATA_HOME=" + Native("data"),     "XDG_CACHE_HOME=" + Native("cache"),
            "XP_REGISTRY_DIR=" + Native("registry"), "TESSARO_HANDOVER_WAIT_MS=200",
        };
        ::mkdir(Native("runtime").c_str(), 0700);
        // Without a display name the program runs on Qt's offscreen platform; with one it opens
        // real windows through X11.
        if (display.empty()) {
            env.push_back("QT_QPA_PLATFORM=offscreen");
        } else {
            env.push_back("DISPLAY=" + display);
            env.push_back("QT_QPA_PLATFORM=xcb");
            // The X11 platform's accessibility bus keeps a buffer to the end,
            // and its event-reader thread hands events over inside the
            // (uninstrumented) Qt library, which ThreadSanitizer cannot see
            // synchronised; the windows' own threads are checked by the
            // headless tests.
            env.push_back("ASAN_OPTIONS=detect_leaks=0");
            env.push_back("TSAN_OPTIONS=halt_on_error=0:exitcode=0:report_bugs=0");
        }
        return env;
    }
};

TEST_F(RunModeTest, AFileThatDoesNotOpenFailsTheRun)
{
    const ProgramResult run =
        runProgram({TESSARO_TEST_PROGRAM, "--screenshot", Native("shot.png"), "--export", Native("out.jpg"),
                    "--time-limit", "300", Native("missing.qm2")},
                   environment(""), Native("errors.txt"));
    // A non-zero status alone would also be met by a program that never started. The message shows
    // that it ran and failed on the file.
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("cannot open"), std::string::npos) << run.errors;
    // access() returns 0 for an existing file, so these two lines say that neither output was left
    // behind.
    EXPECT_NE(::access(Native("shot.png").c_str(), F_OK), 0);
    EXPECT_NE(::access(Native("out.jpg").c_str(), F_OK), 0);
}

// A prompt of the framework (a damaged file's error, the first-open notice
// of a JPEG) is answered, printed, and fails the run, well within its limit.
TEST_F(RunModeTest, APromptIsAnsweredAndFailsTheRunInsteadOfWaiting)
{
    const xpfixtures::RawFile damaged =
        xpfixtures::MakeHostileRawFile(xpfixtures::Hostile::NotTiff, xpfixtures::RawFileOptions());
    // The fixture's save function returns its error text, and an empty one means success.
    ASSERT_EQ(xpfixtures::SaveRawFile(damaged.bytes, Native("damaged.VZK")), "");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(picture.save(QString::fromStdString(Native("picture.jpg")), "JPEG"));

    for (const char* name : {"damaged.VZK", "picture.jpg"}) {
        const auto started = std::chrono::steady_clock::now();
        const ProgramResult run =
            runProgram({TESSARO_TEST_PROGRAM, "--screenshot", Native("shot.png"), "--time-limit", "300",
                        Native(name)},
                       environment(""), Native("errors.txt"));
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        EXPECT_NE(run.status, 0) << name;
        // The bound lies well under the limit of 300 given to the program, so a run that sat at
        // the prompt until its time ran out would fail here.
        EXPECT_LT(seconds, 200) << name;
        EXPECT_FALSE(run.errors.empty()) << name;
        EXPECT_NE(::access(Native("shot.png").c_str(), F_OK), 0) << name;
    }
}

// A second start while the first is still making its window hands over at
// once: the first listens from the moment it holds the lock.
TEST_F(RunModeTest, ASecondStartHandsOverToAFirstThatIsStillStarting)
{
    xpfixtures::RawFileOptions options;
    options.width = 96;
    options.height = 64;
    ASSERT_EQ(xpfixtures::WriteRawFileTo(options, Native("first.VZK")), "");
    // Both processes get the same environment and with it the same runtime directory, which is
    // where the second start can find the first.
    std::vector<std::string> env = environment("");
    env.push_back("TESSARO_TEST_SLOW_START_MS=3000");
    // Forked by hand because runProgram() waits for the end of its program, while here the first
    // has to be still running when the second starts.
    const pid_t first = ::fork();
    if (first == 0) {
        for (const std::string& entry : env)
            ::putenv(const_cast<char*>(entry.c_str()));
        std::FILE* errors = std::freopen(Native("first.txt").c_str(), "w", stderr);
        (void)errors;
        ::execl(TESSARO_TEST_PROGRAM, TESSARO_TEST_PROGRAM, "--screenshot", Native("shot.png").c_str(),
                "--time-limit", "300", Native("first.VZK").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The first holds its lock and listens within a moment; its window
    // comes seconds later.
    auto listening = [this] {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Native("runtime"), error))
            if (entry.is_socket())
                return true;
        return false;
    };
    // Polls every 20 ms up to the shared wait budget, so a quick start costs little time and a
    // slow machine still gets its chance. The result is asserted separately because the loop also
    // ends when the time is up.
    const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!listening() && std::chrono::steady_clock::now() < end)
        QTest::qWait(20);
    ASSERT_TRUE(listening());
    // The second start is given no run mode options. It is expected to pass its file on and leave
    // with 0 by itself.
    const ProgramResult second = runProgram({TESSARO_TEST_PROGRAM, Native("first.VZK")}, env, Native("second.txt"));
    EXPECT_EQ(second.status, 0) << second.errors;
    // The first is waited for after the second has ended. It must still finish its own screenshot
    // run with status 0, in spite of the file handed to it meanwhile.
    int status = 0;
    ::waitpid(first, &status, 0);
    std::ifstream in(Native("first.txt"));
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << told;
}

TEST_F(RunModeTest, ShowsAGeneratedFileInARealWindowAndExportsIt)
{
    // The server is a local object declared before the run, so it lasts until the program has
    // ended and the pictures are checked.
    xpfixtures::XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "no X server can be started here (Xvfb is installed by scripts/setup.sh)";
    xpfixtures::RawFileOptions options;
    options.format = xpfixtures::RawFormat::Vzk;
    options.modelCode = 258;
    options.width = 384;
    options.height = 256;
    ASSERT_EQ(xpfixtures::WriteRawFileTo(options, Native("develop.VZK")), "");

    const ProgramResult run =
        runProgram({TESSARO_TEST_PROGRAM, "--screenshot", Native("shot.png"), "--export", Native("develop.JPG"),
                    "--time-limit", "300", Native("develop.VZK")},
                   environment(server.Display()), Native("errors.txt"));
    // ASSERT, because without a successful run there are no pictures to look at; the program's
    // error output is shown with the failure.
    ASSERT_EQ(run.status, 0) << run.errors;
    QImage shot(QString::fromStdString(Native("shot.png")));
    ASSERT_FALSE(shot.isNull());
    xpSaveTestRender(shot, QStringLiteral("run-mode.png"));
    QImage exported(QString::fromStdString(Native("develop.JPG")));
    ASSERT_FALSE(exported.isNull());
    // The export has the full size of the raw file, whatever zoom the window used to show it.
    EXPECT_EQ(exported.size(), QSize(384, 256));
    // The window shows the picture: many colours, not only the greys of
    // the empty areas.
    std::set<QRgb> colours;
    // Looking at each third pixel in both directions reads about a ninth of the screenshot, which
    // is plenty to tell a picture from plain window areas.
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 200u);
}

} // namespace

} // namespace image_window_test
