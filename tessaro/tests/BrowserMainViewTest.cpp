/*
 * Drives a browser view and its status bar as real Qt widgets and checks what they draw, hit,
 * scroll and store. Each test adds items to an in-memory folder and, in most cases, lists them
 * through a listing notification, then compares pixels, geometry or settings. The view and the bar
 * point at each other, so a slider change reaches the tile size and a Ctrl + wheel on the view
 * reaches the slider. Column order and measured text widths live in the layout that
 * bbUIObjectLayout() returns, which the fixture sets up from its settings before it builds the
 * widgets. Work that the view posts or puts on a timer needs the event loop to run before it can
 * be checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include "TessaroTestApp.h"
#include "fixtures/WaitBudget.h"
#include "imaging/XpPixmap.h"
#include "tessaro/controls/DirectSliderCtrl.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserStatusBar.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbUIObjectLayout.h"
#include "XpTestRender.h"

namespace browser_main_view_test {

using namespace tessaro_browser;

namespace {

// Passed to the settings as a function, so they can open the key for reading or for writing as
// they need it. The path is one for tests.
XpRegistry* browserKey(bool writable)
{
    return XpRegistry::Open(u"Software/Test/BrowserWindows", XP_REGISTRY_CURRENT_USER,
                            writable ? XP_REGISTRY_READ_WRITE : XP_REGISTRY_READ);
}

// A core that answers nothing and reads nothing.
class QuietCore : public BbContentsController, public BbTaskScheduleController {
public:
    // Success from every call keeps the view off its error paths. As no read is ever carried out,
    // a tile has a picture only if the test sets one.
    bool canHandle(const XpString&) override { return true; }
    XpResult forget(const XpString&) override { return XP_OK; }
    XpResult copyItems(const std::vector<XpString>&, const XpString&) override { return XP_OK; }
    XpResult moveItems(const std::vector<XpString>&, const XpString&) override { return XP_OK; }
    XpResult deleteItems(const std::vector<XpString>&) override { return XP_OK; }
    XpResult copyDevelopmentParameters(const XpString&) override { return XP_OK; }
    void rotateItems(const BbContentsList&, int32_t) override {}
    void pasteDevelopmentParameters(const BbContentsList&) override {}
    void cancelReads(const XpSharedPtr<BbContents>&, const std::vector<int32_t>&) override {}
    XpResult openFolder(const XpString&, int32_t) override { return XP_OK; }
    XpResult refreshFolder(const XpString&, int32_t) override { return XP_OK; }
    XpResult requestReads(const BbContentsListPtr&, const BbCommandRequests&) override { return XP_OK; }
    void hurryUpReads(const BbContentsListPtr&) override {}
    void cancelReadsNow(const XpSharedPtr<BbContents>&, int32_t) override {}
};

// Builds a picture of one opaque colour, so that a test can tell it from frame and background by a
// single pixel. The returned pointer owns the pixmap.
XpSharedPtr<XpPixmapBase> picture(int32_t w, int32_t h, QRgb colour)
{
    auto* pixmap = new XpPixmapBgra();
    pixmap->Allocate(w, h);
    for (int32_t y = 0; y < h; ++y) {
        // Rows are found by the stride, which may be larger than 4 * w. Widening y first keeps the
        // product from overflowing 32 bits.
        uint8_t* row = pixmap->GetData() + static_cast<ptrdiff_t>(y) * pixmap->GetStride();
        for (int32_t x = 0; x < w; ++x) {
            // The bytes go blue, green, red, alpha: qRgb(255, 0, 0) is stored as 0, 0, 255, 255.
            row[4 * x + 0] = static_cast<uint8_t>(qBlue(colour));
            row[4 * x + 1] = static_cast<uint8_t>(qGreen(colour));
            row[4 * x + 2] = static_cast<uint8_t>(qRed(colour));
            row[4 * x + 3] = 0xFF;
        }
    }
    return XpSharedPtr<XpPixmapBase>(pixmap);
}

// Holds one folder with a view and a status bar wired to each other. Tests call file() for each
// item and then list(); an item added after list() is not in the listing the view was given.
class BrowserMainViewTest : public TessaroTestApp {
protected:
    BrowserMainViewTest()
    {
        // Style, palette and a font size in pixels are fixed because the tests compare exact
        // colours and text widths, which would otherwise follow the desktop's settings.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        QApplication::setFont(font);
        bbUIObjectLayout().initialize(settings);
        bar = std::make_unique<BrowserStatusBar>(nullptr, &settings);
        // The core is passed twice because it implements both controller interfaces the view
        // takes.
        view = std::make_unique<BrowserMainView>(&core, &core, nullptr, &settings);
        view->setFrameShape(QFrame::NoFrame);
        // Both directions have to be set: the bar changes the view's tile size, and the view moves
        // the bar's slider.
        view->setStatusBar(bar.get());
        bar->setView(view.get());
        // A short wait keeps the lock test quick, as there a paint has to give up on a lock that
        // stays held.
        view->setPaintWait(std::chrono::milliseconds(50));
        view->resize(600, 400);
        view->show();
    }

    ~BrowserMainViewTest() override
    {
        // The view goes first, while the bar, the core and the settings it was given still exist.
        // A test may already have reset the bar; resetting it again does nothing.
        view.reset();
        bar.reset();
    }

    // Makes an item whose parent is the folder and adds it there. The default type counts as raw
    // in the raw-only filter, a JPEG does not.
    XpSharedPtr<BbContents> file(const std::string& name, int32_t type = kBbFileTypeQm2)
    {
        XpSharedPtr<BbContents> item(new BbContentsItem(XpString::FromUtf8(name), folder));
        item->setPath(XpString::FromUtf8("/pictures/" + name));
        item->setDisplayName(XpString::FromUtf8(name));
        item->setFileType(type);
        folder->addChild(item);
        return item;
    }

    // Lists the folder in the mode with the slider at `tile`.
    void list(int32_t mode, int32_t tile)
    {
        view->clear();
        // The mode is set before the slider because the bar keeps a position per mode; the other
        // way round, `tile` would be stored for the previous mode.
        view->setViewMode(mode);
        bar->setSliderPos(tile);
        // Hands over all the folder's children as a finished listing, so a second list() in a test
        // shows the same files in another mode.
        view->notify(BbContentsNotificationPtr(
            new BbContentsNotification(kBbNotifyListing, kBbListingFinished, folder, folder->children(), 0)));
        settle();
    }

    // Runs several rounds because handling one event can post others. It does not wait for timers
    // that are not yet due; tests that depend on those use qWaitFor.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Grabbing renders the viewport within the call, so the picture shows the present state, and
    // what painting records (hit areas, shortened texts) is there afterwards.
    QImage shot() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Finds a listed object by its contents' name. The first match wins, so names in a test should
    // differ; a name that is not listed gives a null pointer.
    BbUIObjectPtr object(const std::string& name)
    {
        for (const auto& o : view->objects())
            if (o->contents()->name().ToUtf8() == name)
                return o;
        return BbUIObjectPtr();
    }

    // Drops the alpha byte, so 0xFF181877 in the image compares equal to 0x181877.
    static QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

    // Declared before the core, the bar and the view, so it is destroyed after them.
    BbCoreSettings settings{&browserKey};
    QuietCore core;
    XpSharedPtr<BbContents> folder{new BbContentsComposite(u"file:///pictures/", XpSharedPtr<BbContents>())};
    std::unique_ptr<BrowserStatusBar> bar;
    std::unique_ptr<BrowserMainView> view;
};

} // namespace

TEST_F(BrowserMainViewTest, PaintingNeverWaitsOnTheLockForLong)
{
    file("a.qm2");
    list(0, 100);
    view->selectAll();

    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    std::thread holder([&] {
        // The mutex is recursive, so another thread has to hold it: if the test's own thread did,
        // the paint would simply lock it again.
        std::lock_guard<std::recursive_timed_mutex> lock(view->viewLock());
        std::unique_lock<std::mutex> guard(m);
        held = true;
        cv.notify_all();
        // Waiting gives up only `m`; the view's lock stays held until `release` is set.
        cv.wait(guard, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> guard(m);
        // Without this wait the paint could run before the holder has the lock. The predicate also
        // covers a notification sent before the wait began.
        cv.wait(guard, [&] { return held; });
    }
    const int32_t before = view->deferredPaints();
    QImage locked = shot();
    // That shot() returned at all shows the paint did not block, and the counter shows that it
    // took the deferred path.
    EXPECT_GT(view->deferredPaints(), before);
    const QRect tile(22, 15, 106, 50);
    // The point is (23, 16), inside the selected tile. Its selection blue must be missing now and
    // present once the lock is free.
    EXPECT_NE(at(locked, tile.left() + 1, tile.top() + 1), 0x181877u);
    {
        std::lock_guard<std::mutex> guard(m);
        // Has to be set before join(), or the holder would wait for ever and the test with it.
        release = true;
    }
    cv.notify_all();
    holder.join();
    const QImage painted = shot();
    EXPECT_EQ(at(painted, tile.left() + 1, tile.top() + 1), 0x181877u);
}

TEST_F(BrowserMainViewTest, ThumbnailPixels)
{
    const auto a = file("a.qm2");
    // Only a gets a picture, so b shows how a tile without one is drawn.
    a->setThumbnail(picture(100, 75, qRgb(255, 0, 0)));
    file("b.qm2");
    list(0, 100);
    view->mouseDown(0, XpPoint(30, 20));
    view->mouseUp(0, XpPoint(30, 20));
    settle();
    const QImage image = shot();
    xpSaveTestRender(image, QStringLiteral("tbrowser-thumbnails.png"));

    const XpRect box = object("a.qm2")->thumbnailRect();
    // The gaps are white, the selected tile dark blue around its picture.
    EXPECT_EQ(at(image, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(at(image, 140, 60), 0xFFFFFFu);
    EXPECT_EQ(at(image, 23, 16), 0x181877u);
    // A grey frame around the fitted picture.
    EXPECT_EQ(at(image, box.left, (box.top + box.bottom) / 2), 0x989898u);
    EXPECT_EQ(at(image, (box.left + box.right) / 2, box.top), 0x989898u);
    EXPECT_EQ(at(image, (box.left + box.right) / 2, (box.top + box.bottom) / 2), 0xFF0000u);
    // b has no picture: no frame, its tile white.
    const XpRect bBox = object("b.qm2")->thumbnailRect();
    EXPECT_EQ(at(image, bBox.left, (bBox.top + bBox.bottom) / 2), 0xFFFFFFu);
    // The selected tile's name is drawn white on blue.
    const XpRect tile = object("a.qm2")->bounds();
    bool white = false;
    // Searches only below the picture. The tile is filled with dark blue there, so a pure white
    // pixel can come only from the text.
    for (int y = box.bottom + 1; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x)
            white = white || at(image, x, y) == 0xFFFFFFu;
    EXPECT_TRUE(white);
}

TEST_F(BrowserMainViewTest, RowsTextAreasAndBand)
{
    file("a.qm2");
    file("b.qm2");
    file("c.qm2");
    list(2, 40);
    shot();
    // After a paint only what was drawn is hit: b's name, not its margin.
    const std::vector<int32_t> ids = bbUIObjectLayout().columnIds(2);
    // Column id 3 is the name. The layout's rectangles are asked for by position in the column
    // order, so the id is turned into its index first.
    const size_t name = static_cast<size_t>(std::find(ids.begin(), ids.end(), 3) - ids.begin());
    const XpRect cell = bbUIObjectLayout().valueRect(2, name);
    // Rows are 40 high here, so y = 45 is in row 1; x = 5 lies left of the text, and nothing gets
    // selected.
    view->mouseDown(0, XpPoint(5, 45));
    EXPECT_TRUE(view->selectedObjects().empty());
    view->mouseDown(0, XpPoint(cell.left + 2, 20));
    view->mouseUp(0, XpPoint(cell.left + 2, 20));
    EXPECT_TRUE(object("a.qm2")->isSelected());
    settle();
    QImage image = shot();
    xpSaveTestRender(image, QStringLiteral("tbrowser-details.png"));
    // Row 0 selected, rows 1 and 2 alternate, up to the client's right edge.
    EXPECT_EQ(at(image, 595, 2), 0x181877u);
    EXPECT_EQ(at(image, 595, 42), 0xCACACAu);
    EXPECT_EQ(at(image, 595, 82), 0xE4E4E4u);
    EXPECT_EQ(at(image, 595, 130), 0xFFFFFFu);
    EXPECT_GT(view->headerHeight(), 0);
    EXPECT_TRUE(view->header()->isVisible());

    list(1, 120);
    shot();
    // Three pixels inside the corner avoids the area's edge. In this mode a click in the text area
    // selects the item.
    const XpPoint inText(object("a.qm2")->textAreaRect().left + 3, object("a.qm2")->textAreaRect().top + 3);
    view->mouseDown(0, inText);
    view->mouseUp(0, inText);
    EXPECT_TRUE(object("a.qm2")->isSelected());
    settle();
    image = shot();
    xpSaveTestRender(image, QStringLiteral("tbrowser-information.png"));
    EXPECT_FALSE(view->header()->isVisible());
    const XpRect selectedText = object("a.qm2")->textAreaRect();
    const XpRect plainText = object("b.qm2")->textAreaRect();
    // The left edge of the text area is its frame, white on a selected item and grey on others.
    EXPECT_EQ(at(image, selectedText.left, selectedText.top + 5), 0xFFFFFFu);
    EXPECT_EQ(at(image, plainText.left, plainText.top + 5), 0x989898u);

    // The band's frame: the diagonal pattern in black and white.
    view->mouseDown(0, XpPoint(300, 300));
    view->mouseMove(kBbMouseLeft, XpPoint(380, 350));
    image = shot();
    xpSaveTestRender(image, QStringLiteral("tbrowser-band.png"));
    int black = 0, whites = 0;
    // x runs from 300 to 371, which is 72 pixels or nine periods of 8. Whole periods are what make
    // the counts equal, 36 black and 36 white.
    for (int x = 300; x + 8 < 380; ++x) {
        const QRgb p = at(image, x, 300);
        black += p == 0;
        whites += p == 0xFFFFFF;
        EXPECT_EQ(p, at(image, x + 8, 300)) << x;
    }
    EXPECT_EQ(black, whites);
    view->mouseUp(0, XpPoint(380, 350));
    EXPECT_EQ(BrowserMainView::bandPattern()[0], 0xF0);
    // 0xF0 is 11110000 and 0xE1 is 11100001, the same row rotated left by one bit. That shift from
    // row to row makes the diagonal.
    EXPECT_EQ(BrowserMainView::bandPattern()[1], 0xE1);
}

TEST_F(BrowserMainViewTest, LongNamesAreShortenedToTheirCell)
{
    const std::string name = std::string(300, 'x') + ".qm2";
    file(name);
    list(2, 30);
    shot();
    const std::vector<int32_t> ids = bbUIObjectLayout().columnIds(2);
    const size_t index = static_cast<size_t>(std::find(ids.begin(), ids.end(), 3) - ids.begin());
    ASSERT_LT(index, ids.size());
    const XpRect cell = bbUIObjectLayout().valueRect(2, index);
    XpString text;
    // The shortened text belongs to a given cell, so the lookup takes the rectangle as well as the
    // column id. It is asked for after a paint.
    ASSERT_TRUE(object(name)->cachedText(3, cell, text));
    EXPECT_LT(text.GetLength(), 300);
    EXPECT_EQ(text[text.GetLength() - 1], u'\u2026');
    EXPECT_LE(object(name)->cachedSize(3).x, cell.Width());
    // The layout keeps the width of the full name, not of the shortened one; otherwise fitting a
    // column to its text could not widen it.
    EXPECT_GT(bbUIObjectLayout().measuredSize(2, index).x, cell.Width());
}

TEST_F(BrowserMainViewTest, Scrolling)
{
    // Starting at 100 gives every name three digits, so the order by name is also the order by
    // number.
    for (int i = 0; i < 40; ++i)
        file(std::string("f").append(std::to_string(100 + i)).append(".qm2"));
    list(0, 100);
    view->resize(200, 300);
    settle();
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());

    // A band dragged below the inner border scrolls one line.
    QScrollBar* v = view->verticalScrollBar();
    const int step = v->singleStep();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    // For a move, the changed button is NoButton and the held one is given separately. y = 295 is
    // close to the bottom of the 300 pixel high view.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 295), QPointF(60, 295), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_EQ(v->value(), step);
    QMouseEvent inside(QEvent::MouseMove, QPointF(60, 150), QPointF(60, 150), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &inside);
    // Back inside the border, the band goes on without scrolling further.
    EXPECT_EQ(v->value(), step);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 150), QPointF(60, 150), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);

    // Ctrl + wheel moves the slider five per notch, two per half notch.
    const int32_t slider = bar->sliderPos();
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        // Qt gives the wheel's angle in eighths of a degree, and 120 is one notch of a common
        // mouse.
        QWheelEvent event(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(bar->sliderPos(), slider + 5);
    wheel(60, Qt::ControlModifier);
    // Half a notch would be 2.5 and is cut to 2, so the two turns add up to 7.
    EXPECT_EQ(bar->sliderPos(), slider + 7);
    EXPECT_EQ(view->tileSize(), XpSize(slider + 7, slider + 7));
    const int y = v->value();
    wheel(-120, Qt::NoModifier);
    EXPECT_GT(v->value(), y);
}

TEST_F(BrowserMainViewTest, TallContentScrollsToItsEnd)
{
    for (int i = 0; i < 800; ++i)
        file(std::string("f").append(std::to_string(1000 + i)).append(".qm2"));
    list(2, 88);
    // 800 rows of 88 pixels are 70400, more than 16 bits can hold. Positions cut to 16 bits would
    // show the wrong rows at the end.
    ASSERT_GT(view->contentRect().Height(), 65535);
    QScrollBar* v = view->verticalScrollBar();
    v->setValue(v->maximum());
    settle();
    EXPECT_EQ(view->scrollY(), v->maximum());
    EXPECT_GT(view->scrollY(), 65535);
    const auto visible = view->visibleObjects();
    ASSERT_FALSE(visible.empty());
    // The last object in view must be the last of the listing, so the scroll range reaches the
    // whole content.
    EXPECT_EQ(visible.back(), view->objects().back());
}

TEST_F(BrowserMainViewTest, Header)
{
    file("a_rather_long_file_name_for_its_column.qm2");
    file("b.qm2");
    list(2, 30);
    shot();
    QHeaderView* header = view->header();
    const std::vector<int32_t> ids = bbUIObjectLayout().columnIds(2);
    const int nameColumn = static_cast<int>(std::find(ids.begin(), ids.end(), 3) - ids.begin());

    // Divider double-click: the widest measured text + 20.
    header->resizeSection(nameColumn, 60);
    shot();
    // Header signals and sizes use the logical column, while the layout counts columns as they are
    // shown, hence visualIndex().
    const int32_t measured = bbUIObjectLayout().measuredSize(2, static_cast<size_t>(header->visualIndex(nameColumn))).x;
    // Emitting the header's own signal stands in for the user's double-click without having to aim
    // at the divider.
    emit header->sectionHandleDoubleClicked(nameColumn);
    EXPECT_EQ(header->sectionSize(nameColumn), measured + 20);

    // A click on the sorted column flips the direction and the arrow.
    ASSERT_EQ(view->sortKey(), 3);
    const bool ascending = view->isAscending();
    emit header->sectionClicked(nameColumn);
    EXPECT_NE(view->isAscending(), ascending);
    EXPECT_EQ(header->sortIndicatorSection(), nameColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), view->isAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);

    // A dropped column changes the layout's order once the timer ran.
    const int32_t first = bbUIObjectLayout().columnIds(2)[0];
    // Moves the first column to the third place: [a, b, c] becomes [b, c, a]. The layout still has
    // the old order right after the move.
    header->moveSection(0, 2);
    EXPECT_EQ(bbUIObjectLayout().columnIds(2)[0], first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bbUIObjectLayout().columnIds(2)[2] == first; },
                                xpfixtures::kWaitBudgetMilliseconds));

    // The header follows horizontal scrolling.
    view->horizontalScrollBar()->setValue(50);
    settle();
    EXPECT_EQ(header->geometry().left(), -50);
}

TEST_F(BrowserMainViewTest, StatusBar)
{
    settings.setSliderPos(0, 300);
    settings.setSliderPos(2, 30);
    BrowserStatusBar fresh(nullptr, &settings);
    // The stored 300 is out of range and comes back as 130. That is a replacement and not the
    // upper limit, since 150 is accepted below.
    EXPECT_EQ(fresh.position(0), 130);
    EXPECT_EQ(fresh.position(2), 30);
    fresh.resize(600, 22);
    fresh.show();
    settle();
    // The slider is placed from the right edge: 600 - 22 - 146 = 432.
    EXPECT_EQ(fresh.slider()->geometry(), QRect(600 - 22 - 146, 3, 120, 20));

    view->setViewMode(0);
    bar->setSliderPos(150);
    view->setViewMode(2);
    bar->setSliderPos(10);
    // In mode 2 a position of 10 is raised to 18, and the view receives the raised value too.
    EXPECT_EQ(bar->sliderPos(), 18);
    EXPECT_EQ(view->tileSize(), XpSize(18, 18));
    view->setViewMode(0);
    // Returning to mode 0 brings back its own 150; the change made in mode 2 did not touch it.
    EXPECT_EQ(bar->sliderPos(), 150);
    view->setViewMode(1);
    bar->setSliderPos(100);
    // The bar is destroyed before the settings are read, so anything it stores at its end is
    // included. `fresh` lives until the test ends and cannot overwrite the values checked here.
    bar.reset();
    EXPECT_EQ(settings.sliderPos(0), 150);
    EXPECT_EQ(settings.sliderPos(1), 100);
    EXPECT_EQ(settings.sliderPos(2), 18);
}

TEST_F(BrowserMainViewTest, StatusTextCountsTheFiles)
{
    file("a.qm2");
    file("b.jpg", kBbFileTypeJpeg);
    list(0, 100);
    EXPECT_EQ(view->countText(), XpString(u"Files: 2"));
    // The text reaches the bar only after events have run, though countText() is already right.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->text().isEmpty(); }, xpfixtures::kWaitBudgetMilliseconds));
    EXPECT_EQ(bar->text(), QStringLiteral("Files: 2"));
    // The JPEG is filtered out and a.qm2 remains, so the count drops from 2 to 1.
    view->setRawOnly(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->text() == QStringLiteral("Files: 1"); },
                                xpfixtures::kWaitBudgetMilliseconds));
    bar->resize(600, 22);
    xpSaveTestRender(bar->grab(), QStringLiteral("tbrowser-statusbar.png"));
}

TEST_F(BrowserMainViewTest, OtherThreadsReachTheWindowThroughPosts)
{
    std::atomic<bool> refreshed{false};
    std::thread::id refreshThread;
    view->setRefreshHandler([&] {
        refreshThread = std::this_thread::get_id();
        refreshed = true;
    });
    std::thread worker([&] {
        view->refreshFolder();
        view->invalidate(true);
        view->setScrollY(0);
    });
    worker.join();
    // The worker has ended, but this thread has not run its events since. A handler called
    // directly from the worker would already have set the flag.
    EXPECT_FALSE(refreshed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed.load(); }, xpfixtures::kWaitBudgetMilliseconds));
    // The handler must run on the window's thread, whichever thread asked for the refresh.
    EXPECT_EQ(refreshThread, std::this_thread::get_id());

    // Once the window's target is closed, calls are dropped.
    refreshed = false;
    view->taskTarget().close();
    std::thread late([&] { view->refreshFolder(); });
    late.join();
    settle();
    EXPECT_FALSE(refreshed);
}

TEST_F(BrowserMainViewTest, ContextMenuOverATileAndElsewhere)
{
    file("a.qm2");
    list(0, 100);
    shot();
    auto menuAt = [&](const QPoint& at) {
        QString name;
        QStringList texts;
        // Showing the menu blocks sendEvent() below, so the timer is queued first and fires in the
        // menu's own event loop. It notes the entries and closes the menu, which lets sendEvent()
        // return; the captured locals are still alive then.
        QTimer::singleShot(0, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            name = popup->objectName();
            for (QAction* action : popup->actions())
                if (!action->isSeparator())
                    texts << action->text();
            popup->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        return std::make_pair(name, texts);
    };
    // A point on what the tile drew (its name: it has no picture yet).
    const XpRect tile = object("a.qm2")->bounds();
    QPoint hit(-1, -1);
    // Both loops stop at the first point that hits, because hit.x() is no longer negative. If
    // nothing was drawn, it stays -1 and the assertion below ends the test.
    for (int y = tile.top; y < tile.bottom && hit.x() < 0; ++y)
        for (int x = tile.left; x < tile.right && hit.x() < 0; ++x)
            if (view->hasObjectAt(XpPoint(x, y)))
                hit = QPoint(x, y);
    ASSERT_GE(hit.x(), 0);
    // Inside the tile's bounds but on nothing drawn, since the tile has no picture: such a point
    // does not count as the object.
    EXPECT_FALSE(view->hasObjectAt(XpPoint(tile.left + 10, tile.top + 10)));
    const auto onTile = menuAt(hit);
    EXPECT_EQ(onTile.first, QStringLiteral("221"));
    EXPECT_TRUE(onTile.second.contains(QStringLiteral("Open")));
    const auto elsewhere = menuAt(QPoint(400, 300));
    EXPECT_EQ(elsewhere.first, QStringLiteral("222"));
    EXPECT_TRUE(elsewhere.second.contains(QStringLiteral("Thumbnails")));
    // Separators were left out above, so an empty text here would be an entry without a label.
    EXPECT_FALSE(elsewhere.second.contains(QString()));
}

} // namespace browser_main_view_test
