// Browsing in pellora's main window as the program makes it, on the headless
// platform: a window at rest does no work, the keyboard moves the focus and
// the selection with the view following, an import starts on its first
// file, the thumbnail strip reaches every tile whatever the window's size,
// a collapsed strip comes back, and a drag out of the window carries the
// first item's picture.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include "MainFrameFixture.h"
#include "browser/BbUIObject.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/browser/PlBaseView.h"
#include "pellora/preview/PlImageDataSource.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/app/RootPanel.h"
#include "uikit/LfMessage.h"
#include "fixtures/raw/RawFileWriter.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_browsing_test {

using namespace pellora;

namespace {

// Counts, on the user-interface thread, the paints and timer ticks that
// reach any object, but for one timer of the test's own.
class EventCounter : public QObject {
public:
    explicit EventCounter(const QObject* ignored) : m_ignored(ignored) { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_ignored) {
            if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
                ++paints;
            else if (event->type() == QEvent::Timer) {
                ++timers;
                ticking.insert(std::string(watched->metaObject()->className()) + " \"" +
                               watched->objectName().toStdString() + "\"");
            }
        }
        return false;
    }
    int32_t paints = 0;
    int32_t timers = 0;
    // The objects whose timers ticked (class and object name).
    std::set<std::string> ticking;

private:
    const QObject* m_ignored;
};

// The process's processor time, user and system, in microseconds.
int64_t processorMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (int64_t(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// What a window at rest did in 1.5 s after a repaint of the whole window.
struct IdleSpell {
    int32_t paints = 0;
    int32_t timers = 0;
    std::set<std::string> ticking;
    int64_t used = 0;
    bool tickingAfter = false;

    bool quiet() const { return paints == 0 && timers == 0 && !tickingAfter && used < 500000; }
};

class MainFrameBrowsingTest : public pellora_test::MainFrameFixture {
protected:
    // Flat JPEGs, each of a colour of its own, named so that they sort as
    // they were written.
    std::vector<XpString> writePictures(int32_t count, int32_t width = 32, int32_t height = 24)
    {
        std::vector<XpString> paths;
        for (int32_t i = 0; i < count; ++i) {
            xpfixtures::JpegRecipe recipe;
            recipe.width = width;
            recipe.height = height;
            const uint8_t r = uint8_t(40 + (i * 37) % 180), g = uint8_t(40 + (i * 91) % 180),
                          b = uint8_t(40 + (i * 53) % 180);
            recipe.pixel = [r, g, b](int, int, uint8_t rgb[3]) {
                rgb[0] = r;
                rgb[1] = g;
                rgb[2] = b;
            };
            char name[32];
            std::snprintf(name, sizeof name, "pics/p%03d.jpg", int(i));
            paths.push_back(WriteBytes(name, xpfixtures::MakeJpeg(recipe)));
        }
        return paths;
    }

    // The main window at its smallest with the pictures imported, the
    // thumbnail layout or the preview layout's strip below the previews.
    std::unique_ptr<MainFrame> frameWith(const std::vector<XpString>& paths, bool previewLayout)
    {
        pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
        auto frame = makeFrame();
        frame->configuration().layoutMode() = previewLayout;
        frame->configuration().thumbnailMode() = 1;
        frame->window().resize(800, 600);
        frame->window().show();
        pump();
        frame->importPaths(paths);
        // Listed to the last, and the import's first file selected.
        EXPECT_TRUE(waitFor([&] {
            return fileCount(*frame) == int32_t(paths.size()) && frame->configuration().hasSelection().get();
        }));
        return frame;
    }

    // The view shows tiles, and every one of them has its picture's
    // thumbnail.
    static bool shownThumbnailsRead(MainFrame& frame)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getTiles(tiles, false);
        const XpRect viewport = canvas(frame).clientRect();
        int32_t shown = 0;
        for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles) {
            const XpRect b = tile->getPreviousBounds();
            if (b.IsEmpty() || b.bottom <= 0 || b.right <= 0 || b.top >= viewport.Height() || b.left >= viewport.Width())
                continue;
            if (!tile->getContents() || !tile->getContents()->getThumbnail(-1))
                return false;
            ++shown;
        }
        return shown > 0;
    }

    static PlBaseView& canvas(MainFrame& frame)
    {
        return *dynamic_cast<PlBaseView*>(frame.browserViewManager().getBrowserView().get());
    }
    // Repaints the whole window, then watches it for 1.5 s.
    IdleSpell watchIdleSpell(MainFrame& frame)
    {
        frame.window().repaint();
        pump();
        QTimer end;
        end.setSingleShot(true);
        IdleSpell spell;
        {
            EventCounter counter(&end);
            QEventLoop idle;
            QObject::connect(&end, &QTimer::timeout, &idle, &QEventLoop::quit);
            const int64_t before = processorMicroseconds();
            end.start(1500);
            idle.exec();
            spell.used = processorMicroseconds() - before;
            spell.paints = counter.paints;
            spell.timers = counter.timers;
            spell.ticking = counter.ticking;
        }
        spell.tickingAfter = canvas(frame).isTicking();
        return spell;
    }
    static PlUIStyleContents* style(MainFrame& frame)
    {
        const XpSharedPtr<browser::BbUIView> view = frame.browserViewManager().getView();
        return view ? dynamic_cast<PlUIStyleContents*>(view->getStyle()) : nullptr;
    }

    // The tile's whole extent (with its caption) lies inside the canvas's
    // viewport, the view drawn where the canvas scrolled to.
    static bool shownWhole(MainFrame& frame, const browser::BbUIObject& tile)
    {
        PlBaseView& view = canvas(frame);
        PlUIStyleContents* contents = style(frame);
        if (!contents)
            return false;
        const XpRect viewport = view.clientRect();
        const XpRect drawn = contents->getViewRect();
        const XpPoint at = view.scrollPosition();
        const XpRect extent = contents->tileArranger().getShownExtent(tile);
        return drawn.left == at.x && drawn.top == at.y && extent.left >= 0 && extent.top >= 0 &&
               extent.right <= viewport.Width() && extent.bottom <= viewport.Height();
    }
    static XpSharedPtr<browser::BbUIObject> focusTile(MainFrame& frame)
    {
        PlUIStyleContents* contents = style(frame);
        return contents ? contents->getFocusObject() : XpSharedPtr<browser::BbUIObject>();
    }

    // A key on the thumbnail view, as the window delivers it.
    static void press(MainFrame& frame, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* widget = canvas(frame).window();
        ASSERT_NE(widget, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(widget, &up);
    }

    // Presses the key, then waits until the focus tile shows whole.
    bool pressAndFollow(MainFrame& frame, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(frame, key, modifiers);
        const bool shown = waitFor([&] {
            const XpSharedPtr<browser::BbUIObject> focus = focusTile(frame);
            return focus && shownWhole(frame, *focus);
        });
        if (!shown) {
            const XpSharedPtr<browser::BbUIObject> focus = focusTile(frame);
            PlUIStyleContents* contents = style(frame);
            const XpRect e = focus && contents ? contents->tileArranger().getShownExtent(*focus) : XpRect();
            const XpRect d = contents ? contents->getViewRect() : XpRect();
            const XpRect v = canvas(frame).clientRect();
            ADD_FAILURE() << "focus " << bool(focus) << " extent " << e.left << "," << e.top << "," << e.right << ","
                          << e.bottom << " drawn " << d.left << "," << d.top << "," << d.right << "," << d.bottom
                          << " at " << canvas(frame).scrollPosition().x << "," << canvas(frame).scrollPosition().y
                          << " viewport " << v.Width() << "x" << v.Height();
        }
        return shown;
    }

    static int32_t selectedCount(MainFrame& frame)
    {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
        frame.browserViewManager().getSelectedTiles(tiles);
        return int32_t(tiles.size());
    }
};

const char* keyName(int key)
{
    switch (key) {
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Down: return "Down";
    case Qt::Key_PageUp: return "PageUp";
    case Qt::Key_PageDown: return "PageDown";
    case Qt::Key_Home: return "Home";
    case Qt::Key_End: return "End";
    default: return "?";
    }
}

} // namespace

// Once the thumbnails are painted and nothing changes, the window asks for
// no paint, runs no timer and the process uses next to no processor time;
// a repaint of the whole window is one paint, never a chain of them.
TEST_F(MainFrameBrowsingTest, IdleWindowUsesNoProcessor)
{
    const std::vector<XpString> paths = writePictures(24, 120, 90);
    auto frame = frameWith(paths, true);
    // The strip's first tiles painted with their pictures.
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({paths.begin(), paths.begin() + 4}); }));

    for (const bool previewLayout : {true, false}) {
        SCOPED_TRACE(previewLayout ? "preview layout" : "thumbnail layout");
        frame->configuration().layoutMode() = previewLayout;
        if (previewLayout) {
            // The active pane's picture read to the end.
            ASSERT_TRUE(waitFor([&] {
                const XpSharedPtr<Preview> shown = frame->previewViewManager().getPanePreview(0);
                return shown && shown->isCompleted();
            }));
        }
        // The view draws what came and then rests: once every tile it shows
        // has its thumbnail, as the grid shows tiles the strip did not and
        // their thumbnails may still be coming.
        //
        // News of work still under way when the view first rests (the
        // preview layout's last steps, late on a loaded machine) may wake
        // it once more: it draws what came and rests again. A window that
        // keeps itself busy does so in every spell; so of a few spells of
        // 1.5 s, each begun at rest with a repaint of the whole window, one
        // must pass without a paint, a timer or more than a sliver of
        // processor time.
        IdleSpell spell;
        for (int32_t attempt = 0; attempt < 5; ++attempt) {
            ASSERT_TRUE(waitFor([&] { return shownThumbnailsRead(*frame) && !canvas(*frame).isTicking(); }));
            spell = watchIdleSpell(*frame);
            if (spell.quiet())
                break;
        }
        EXPECT_EQ(spell.paints, 0) << "painting asked for more painting";
        EXPECT_EQ(spell.timers, 0) << "a timer ticks in a window at rest: " << ::testing::PrintToString(spell.ticking);
        EXPECT_FALSE(spell.tickingAfter);
        // Next to nothing: an idle process is asleep; a loop would take a
        // processor's whole share.
        EXPECT_LT(spell.used, 500000) << spell.used << " us of processor time in 1.5 s at rest";
    }
}

// A grid of 300 pictures in the smallest window: every key moves the focus
// to a tile that the view shows whole, name, date and rating marks; Shift
// and the arrows select as far as the user goes; End shows the last row and
// the bottom of the content. The strip below and beside the previews
// follows the focus the same way.
TEST_F(MainFrameBrowsingTest, KeyboardSelectionFollowsFocus)
{
    const std::vector<XpString> paths = writePictures(300);
    auto frame = frameWith(paths, false);
    ASSERT_TRUE(style(*frame));
    ASSERT_TRUE(waitFor([&] { return canvas(*frame).contentSize().y > canvas(*frame).clientRect().Height() * 10; }));

    ASSERT_TRUE(pressAndFollow(*frame, Qt::Key_Home));
    ASSERT_TRUE(pressAndFollow(*frame, Qt::Key_Down));
    ASSERT_TRUE(pressAndFollow(*frame, Qt::Key_Right));
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE(pressAndFollow(*frame, Qt::Key_Right, Qt::ShiftModifier)) << "Shift+Right " << i + 1;
    EXPECT_EQ(selectedCount(*frame), 20) << "a selection of 20 by the keyboard";
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(pressAndFollow(*frame, Qt::Key_Down, Qt::ShiftModifier)) << "Shift+Down " << i + 1;
    EXPECT_GT(selectedCount(*frame), 20);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(pressAndFollow(*frame, Qt::Key_Left, Qt::ShiftModifier)) << "Shift+Left " << i + 1;
    for (const int key : std::initializer_list<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Up,
                                                    Qt::Key_Left, Qt::Key_End,
                          Qt::Key_PageUp, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_End})
        EXPECT_TRUE(pressAndFollow(*frame, key)) << keyName(key);
    EXPECT_EQ(selectedCount(*frame), 1);

    // After End: the last tile shows whole and the view stands at the end
    // of the content, the scroll bar at its bottom.
    PlBaseView& view = canvas(*frame);
    EXPECT_EQ(view.scrollPosition().y, view.contentSize().y - view.clientRect().Height());
    ASSERT_NE(view.verticalBar(), nullptr);
    EXPECT_EQ(view.verticalBar()->value(), view.verticalBar()->maximum());
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
    frame->browserViewManager().getTiles(tiles, false);
    ASSERT_EQ(tiles.size(), 300u);
    EXPECT_EQ(focusTile(*frame), tiles.back());
    EXPECT_TRUE(shownWhole(*frame, *tiles.back()));

    // The strip below the previews (a row) and beside them (a column).
    for (const int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode == 1 ? "strip below" : "strip beside");
        frame->configuration().layoutMode() = true;
        frame->configuration().thumbnailMode() = mode;
        // The switch done: the active pane took the focused item and the
        // strip came to rest.
        pump();
        ASSERT_TRUE(waitFor([&] { return !canvas(*frame).isTicking(); }));
        const int forward = mode == 1 ? Qt::Key_Right : Qt::Key_Down;
        const int back = mode == 1 ? Qt::Key_Left : Qt::Key_Up;
        EXPECT_TRUE(pressAndFollow(*frame, Qt::Key_Home));
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(pressAndFollow(*frame, forward)) << keyName(forward) << " " << i + 1;
        for (const int key : std::initializer_list<int>{Qt::Key_End, back, Qt::Key_PageUp, Qt::Key_Home,
                                                        Qt::Key_PageDown, Qt::Key_Right})
            EXPECT_TRUE(pressAndFollow(*frame, key)) << keyName(key);
    }
}

// The strip below the previews after the window grew and shrank: its scroll
// bar matches the view, the bar's arrows scroll, and going from its start to
// its end shows every tile whole at some point.
TEST_F(MainFrameBrowsingTest, StripReachesEveryTileAfterResizes)
{
    const std::vector<XpString> paths = writePictures(23);
    auto frame = frameWith(paths, true);
    PlBaseView& view = canvas(*frame);
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
    frame->browserViewManager().getTiles(tiles, false);
    ASSERT_EQ(tiles.size(), 23u);

    // The view drawn where the canvas stands.
    const auto settled = [&] {
        return waitFor([&] {
            PlUIStyleContents* contents = style(*frame);
            const XpRect drawn = contents ? contents->getViewRect() : XpRect();
            return !view.isTicking() && drawn.left == view.scrollPosition().x && drawn.top == view.scrollPosition().y;
        });
    };
    for (const QSize size : {QSize(1500, 950), QSize(800, 600), QSize(1700, 1000), QSize(900, 640)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        frame->window().resize(size);
        pump();
        ASSERT_TRUE(settled());
        QScrollBar* bar = view.horizontalBar();
        ASSERT_NE(bar, nullptr);
        const int32_t range = std::max(0, view.contentSize().x - view.clientRect().Width());
        EXPECT_EQ(bar->maximum(), range);
        EXPECT_EQ(bar->isVisible(), range > 0);
        EXPECT_EQ(bar->value(), view.scrollPosition().x);

        // From the start to the end, a page at a time.
        std::vector<bool> seen(tiles.size(), false);
        const auto look = [&] {
            for (size_t i = 0; i < tiles.size(); ++i)
                seen[i] = seen[i] || shownWhole(*frame, *tiles[i]);
        };
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        ASSERT_TRUE(settled());
        EXPECT_EQ(view.scrollPosition().x, 0);
        look();
        if (range > 0) {
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            ASSERT_TRUE(settled());
            EXPECT_GT(view.scrollPosition().x, 0) << "the bar's arrow scrolls";
            look();
            for (int step = 0; step < 200 && view.scrollPosition().x < range; ++step) {
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                ASSERT_TRUE(settled());
                look();
            }
            EXPECT_EQ(view.scrollPosition().x, range);
            EXPECT_EQ(bar->value(), range);
        }
        for (size_t i = 0; i < tiles.size(); ++i)
            EXPECT_TRUE(seen[i]) << "tile " << i << " never shown whole";
    }
}

// A double-click on the splitter collapses the strip and leaves the
// splitter as its handle; the View menu's strip places, although already
// chosen, and the handle's double-click bring it back.
TEST_F(MainFrameBrowsingTest, CollapsedStripComesBackFromTheMenuAndTheSplitter)
{
    const std::vector<XpString> paths = writePictures(3);
    auto frame = frameWith(paths, true);
    RootPanel& root = frame->rootPanel();
    const RootPanelParts& parts = root.parts();
    LfConfiguration& c = frame->configuration();
    LfMouseMessage twice(LF_MSG_LEFT_DOUBLE_CLICK);
    for (const int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode == 1 ? "strip below" : "strip beside");
        c.thumbnailMode() = mode;
        pump();
        ASSERT_FALSE(parts.browserView->isHidden());
        const auto collapse = [&] {
            root.splitter()->dispatchMessage(twice);
            pump();
            ASSERT_TRUE(c.thumbnailCollapse().get());
            EXPECT_TRUE(parts.browserView->isHidden());
            // The handle stays, whole, at the edge of the previews.
            EXPECT_FALSE(root.splitter()->isHidden());
            const XpRect bar = root.splitter()->bounds();
            EXPECT_EQ(mode == 1 ? bar.Height() : bar.Width(), RootPanel::kSplitterThickness);
            const XpRect whole(0, 0, root.bounds().Width(), root.bounds().Height());
            EXPECT_TRUE(whole.Contains(XpPoint(bar.left, bar.top)) && bar.right <= whole.right && bar.bottom <= whole.bottom);
        };
        collapse();
        ASSERT_NE(frame->window().commandAction(mode == 1 ? 321 : 320), nullptr);
        EXPECT_TRUE(frame->window().commandAction(mode == 1 ? 321 : 320)->isChecked());
        frame->window().commandAction(mode == 1 ? 321 : 320)->trigger();
        pump();
        EXPECT_FALSE(c.thumbnailCollapse().get()) << "the menu item brings the strip back";
        EXPECT_FALSE(parts.browserView->isHidden());
        collapse();
        root.splitter()->dispatchMessage(twice);
        pump();
        EXPECT_FALSE(c.thumbnailCollapse().get()) << "the handle's double-click brings it back";
        EXPECT_FALSE(parts.browserView->isHidden());
    }
}

// Thumbnails dragged out of the window: the drag carries the files in the
// order of the selection and, when asked, the first one's developed picture.
TEST_F(MainFrameBrowsingTest, DragOutCarriesTheFirstItemsPicture)
{
    const std::vector<XpString> paths = writePictures(3, 96, 72);
    auto frame = frameWith(paths, false);
    BrowserViewManager& browser = frame->browserViewManager();
    browser.getView()->selectAll(1);
    std::vector<PreviewKey> keys;
    browser.getSelectedPreviewKeys(keys);
    ASSERT_EQ(keys.size(), 3u);

    std::vector<XpString> dragged;
    PlDragPreviewRequest picture;
    frame->setImageDragStarter([&](const std::vector<XpString>& files, const PlDragPreviewRequest& request) {
        dragged = files;
        picture = request;
    });
    EXPECT_FALSE(frame->checkExternalDrag(frame->rootPanel().clientToScreen(XpPoint(60, 200)), keys));
    ASSERT_TRUE(frame->checkExternalDrag(frame->rootPanel().clientToScreen(XpPoint(-40, 200)), keys));
    ASSERT_EQ(dragged.size(), 3u);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(dragged[i], keys[i].getContentsKey().getLastPath());
    ASSERT_TRUE(picture);
    const QImage image = renderDragImage(picture);
    ASSERT_FALSE(image.isNull()) << "the first item's developed picture";
    // Its colour: the first file's, as written.
    const XpString first = keys.front().getContentsKey().getLastPath();
    const size_t index = size_t(std::find(paths.begin(), paths.end(), first) - paths.begin());
    ASSERT_LT(index, paths.size());
    const int r = 40 + (int(index) * 37) % 180, g = 40 + (int(index) * 91) % 180, b = 40 + (int(index) * 53) % 180;
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_LE(std::abs(qRed(centre) - r) + std::abs(qGreen(centre) - g) + std::abs(qBlue(centre) - b), 24)
        << qRed(centre) << "," << qGreen(centre) << "," << qBlue(centre) << " for " << r << "," << g << "," << b;
}

// An import in the preview layout, its files listed in an order that is not
// the order they sort to: the first file of the sorted strip is selected
// and the strip shows it, from its start.
TEST_F(MainFrameBrowsingTest, ImportSelectsTheFirstFileAndShowsIt)
{
    // RAW files whose later names were shot earlier: the strip sorts them
    // first, the list names them last.
    std::vector<XpString> paths;
    for (int i = 0; i < 12; ++i) {
        xpfixtures::RawFileOptions options;
        options.width = 128;
        options.height = 96;
        char date[32];
        std::snprintf(date, sizeof date, "2024:05:06 07:08:%02d", 40 - i);
        options.dateTime = date;
        const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
        ASSERT_TRUE(file.error.empty()) << file.error;
        char name[32];
        std::snprintf(name, sizeof name, "raw/r%02d.VZK", i);
        paths.push_back(WriteBytes(name, file.bytes));
    }
    auto frame = frameWith(paths, true);
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
    frame->browserViewManager().getTiles(tiles, false);
    ASSERT_EQ(tiles.size(), paths.size());
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> selected;
    frame->browserViewManager().getSelectedTiles(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front(), tiles.front()) << "the first file of the strip";
    EXPECT_EQ(tiles.front()->getContents()->getPath(), paths.back()) << "the oldest picture sorts first";
    PlBaseView& view = canvas(*frame);
    EXPECT_TRUE(waitFor([&] { return !view.isTicking() && shownWhole(*frame, *tiles.front()); }));
    EXPECT_EQ(view.scrollPosition().x, 0);
}

// A rating filter hides the files it does not show, which leave the
// selection; the selected files it still shows stay selected, also when the
// filter goes back to all files.
TEST_F(MainFrameBrowsingTest, RatingFilterKeepsTheSelectionOfShownFiles)
{
    const std::vector<XpString> paths = writePictures(6);
    auto frame = frameWith(paths, false);
    BrowserViewManager& browser = frame->browserViewManager();
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
    browser.getTiles(tiles, false);
    ASSERT_EQ(tiles.size(), 6u);
    // Two, one and no stars on the first three; the three are selected.
    tiles[0]->getContents()->setRating(1);
    tiles[1]->getContents()->setRating(0);
    browser.clearSelection();
    for (int i = 0; i < 3; ++i)
        browser.getView()->setObjectSelected(tiles[size_t(i)], true, false);
    ASSERT_EQ(selectedCount(*frame), 3);
    LfConfiguration& c = frame->configuration();
    const auto shown = [&](int32_t count) {
        return waitFor([&] {
            std::vector<XpSharedPtr<browser::BbUIObjectContents>> visible;
            browser.getTiles(visible, false);
            return int32_t(visible.size()) == count && !canvas(*frame).isTicking();
        });
    };
    c.findMode() = 6;  // one star or more
    ASSERT_TRUE(shown(2));
    pump(10);
    EXPECT_EQ(selectedCount(*frame), 2);
    EXPECT_TRUE(tiles[0]->isSelected());
    EXPECT_TRUE(tiles[1]->isSelected());
    EXPECT_FALSE(tiles[2]->isSelected());
    c.findMode() = -1;
    ASSERT_TRUE(shown(6));
    pump(10);
    EXPECT_EQ(selectedCount(*frame), 2);
    EXPECT_TRUE(tiles[0]->isSelected());
    EXPECT_TRUE(tiles[1]->isSelected());
}

// A file the user picks while an import is still being reported stays the
// one selection: the import's own choice (its first file, or what was
// selected before it) is for a browser where nothing was picked, and must
// not join the pick, or the next command would act on files the user never
// chose. Into an empty workspace and into one that had a selection, in both
// layouts.
TEST_F(MainFrameBrowsingTest, AFilePickedBeforeTheImportIsReportedStaysTheSelection)
{
    const std::vector<XpString> paths = writePictures(6);
    for (const bool previewLayout : {false, true}) {
        for (const bool intoEmpty : {true, false}) {
            SCOPED_TRACE(std::string(previewLayout ? "preview layout" : "thumbnail layout") +
                         (intoEmpty ? ", empty workspace" : ", workspace with a selection"));
            const std::vector<XpString> first(paths.begin(), paths.begin() + 3);
            const std::vector<XpString> second(paths.begin() + 3, paths.end());
            pendingOpenList() = {XpString::FromUtf8(Native(previewLayout ? "p.PLW" : "t.PLW"))};
            auto frame = makeFrame();
            frame->configuration().layoutMode() = previewLayout;
            frame->window().resize(800, 600);
            frame->window().show();
            pump();
            BrowserViewManager& browser = frame->browserViewManager();
            if (!intoEmpty) {
                frame->importPaths(first);
                ASSERT_TRUE(waitFor([&] {
                    return fileCount(*frame) == 3 && frame->configuration().hasSelection().get() &&
                           browser.isRememberedSelectionEmpty();
                }));
            }
            const std::vector<XpString>& imported = intoEmpty ? first : second;
            const int32_t total = intoEmpty ? 3 : 6;
            frame->importPaths(imported);
            // The files are listed by the browser's own thread; the report
            // of the import reaches the window only through its events,
            // which wait here, so the pick comes first.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (fileCount(*frame) < total && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(fileCount(*frame), total);
            std::vector<XpSharedPtr<browser::BbUIObjectContents>> tiles;
            browser.getTiles(tiles, true);
            XpSharedPtr<browser::BbUIObjectContents> pick;
            for (const XpSharedPtr<browser::BbUIObjectContents>& tile : tiles)
                if (tile->getContents()->getPath() == imported[1])
                    pick = tile;
            ASSERT_TRUE(pick);
            browser.clearSelection();
            browser.getView()->setObjectSelected(pick, true, false);
            ASSERT_TRUE(waitFor([&] {
                return !frame->workspaceManager().isSelectFirstAfterImport() && browser.isRememberedSelectionEmpty();
            }));
            pump(20);
            std::vector<XpSharedPtr<browser::BbUIObjectContents>> selected;
            browser.getSelectedTiles(selected);
            std::vector<std::string> names;
            for (const XpSharedPtr<browser::BbUIObjectContents>& tile : selected)
                names.push_back(XpFileOperation::GetFileName(tile->getContents()->getPath()).ToUtf8());
            EXPECT_EQ(names, std::vector<std::string>{XpFileOperation::GetFileName(imported[1]).ToUtf8()});
        }
    }
}

} // namespace main_frame_browsing_test
