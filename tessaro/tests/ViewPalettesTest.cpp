// The palettes that show the current document, headless: the histogram's
// channel choice through its combo and buttons, the information list's
// size, rows and colours, the navigator's mapping and drag through
// synthesised mouse input, the display options' check marks, and the
// views' repaint requests from other threads.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "../../framework/tests/BfTestViewServices.h"
#include "TessaroTestApp.h"
#include "base/XpSyncObject.h"
#include "framework/BfDocument.h"
#include "imaging/XpHistogram.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfViewDevelopment.h"
#include "framework/BfViewHistogram.h"
#include "framework/BfViewInformation.h"
#include "framework/BfViewNavigator.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"
#include "XpTestRender.h"

namespace view_palettes_test {

namespace {

// Builds the notification that tests pass straight to a view's notify(), so a palette can be told
// of a document without the program's own notification path. Each call makes a new object, which
// lets several threads call it with the same document.
XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, bfNotificationCode code)
{
    return XpSharedPtr<BfNotification>(new BfNotificationInternal(document, code, XpSharedPtr<BfObject>(), false, true));
}

// Every pixel of the image has the colour.
bool allOf(const QImage& image, QRgb colour)
{
    // The mask drops the alpha byte, so only red, green and blue are compared. An image without
    // pixels gives true, as no pixel can differ.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                return false;
    return true;
}

// The fixture stands in for the views' surroundings: services supplies the current document and
// records the visible rectangles that the navigator hands on, which the drag test reads back.
class ViewPalettesTest : public TessaroTestApp {
protected:
    // A loaded raw document, current, with a 64 x 48 display pixmap at the
    // smallest level, showing (8, 8)-(40, 32).
    XpSharedPtr<BfDocument> currentDocument()
    {
        XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
        document->setLoaded(true);
        XpSharedPtr<BfPixmap> pixmap(new BfPixmapCache(BfViewNavigator::kDisplayPixmapType));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // helper returns a document.
        EXPECT_EQ(pixmap->allocate(64, 48), XP_OK);
        document->image(0).setPixmap(pixmap, 3);
        document->viewSettings().setVisibleRect(XpRect(8, 8, 40, 32));
        // This names the document to the services. Tests that need a palette to take it up also
        // call its view's notify() or setDocument().
        services.setCurrentDocument(document);
        return document;
    }

    BfTestViewServices services;
};

TEST_F(ViewPalettesTest, HistogramChannelChoiceEnablesTheFrontButtons)
{
    DlgHistogram palette(nullptr);
    ASSERT_TRUE(palette.create());
    QComboBox* combo = palette.channelCombo();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("RGB"));

    // The item data is a bit mask of channels, with bit n for front button n: 7 = 1 + 2 + 4
    // enables buttons 0 to 2, 8 enables button 3 alone, and 15 enables all four.
    struct Case {
        int index;
        int data;
        bool enabled[4];
    };
    // Index 0 comes last although it is the initial choice, so that the buttons disabled by index
    // 2 have to be enabled again.
    const Case cases[] = {
        {1, 7, {true, true, true, false}},
        {2, 8, {false, false, false, true}},
        {0, 15, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        combo->setCurrentIndex(c.index);
        // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so
        // the test emits it by hand after moving the index.
        emit combo->activated(c.index);
        EXPECT_EQ(combo->itemData(c.index).toInt(), c.data);
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_EQ(palette.frontButton(channel)->isEnabled(), c.enabled[channel]) << c.data << " " << channel;
            // The command update must agree with the button's own state; otherwise the next update
            // pass would undo what the combo's choice had set.
            UiCmdUI item(palette.frontButton(channel));
            palette.runUpdate(item);
            EXPECT_EQ(item.isEnabled(), c.enabled[channel]);
        }
    }
    // The button ids are those of the channels, red to luminance.
    EXPECT_EQ(uiId(palette.frontButton(3)), 1138u);
    EXPECT_TRUE(palette.executeCommand(1138));
    xpSaveTestRender(palette.grab(), QStringLiteral("h-infopal-histogram.png"));
}

TEST_F(ViewPalettesTest, HistogramFrontButtonBringsItsChannelForward)
{
    DlgHistogram palette(nullptr);
    ASSERT_TRUE(palette.create());
    // Red and green with the same counts everywhere: the front one covers
    // the other.
    const XpSharedPtr<BfDocument> document = currentDocument();
    {
        BfImage& image = document->image(0);
        // The counts are written under the histogram's lock, and the enclosing block ends before
        // notify(), so the lock is no longer held when the view takes up the document.
        XpSingleLock guard(&image.histogramLock());
        for (int32_t channel = 0; channel < 4; ++channel) {
            image.histogram(channel).Clear();
            // Channels 0 and 1 get 100 in every bin and the other two get 0. With bars of equal
            // height, only the drawing order decides which colour shows.
            for (int bin = 0; bin < 256; ++bin)
                image.histogram(channel)[bin] = channel < 2 ? 100 : 0;
        }
    }
    palette.view().notify(internal(document, bfNotificationCurrentDocument));
    palette.channelCombo()->setCurrentIndex(1);
    emit palette.channelCombo()->activated(1);
    // A point low in the histogram, 4 pixels above its bottom edge, where the equal bars overlap.
    // All three grabs sample this same point.
    const QPoint inside(palette.histogramRect().center().x() - 20, palette.histogramRect().bottom() - 4);
    // Red is in front at first.
    const QColor first = palette.grab().toImage().pixelColor(inside);
    // Only the stronger component is compared, so the test does not depend on the exact shades the
    // view draws with.
    EXPECT_GT(first.red(), first.green());
    QTest::mouseClick(palette.frontButton(1), Qt::LeftButton);
    const QColor greenFront = palette.grab().toImage().pixelColor(inside);
    EXPECT_GT(greenFront.green(), greenFront.red());
    // Going back to red shows that the order can change again after the first click, not just
    // once.
    QTest::mouseClick(palette.frontButton(0), Qt::LeftButton);
    const QImage shot = palette.grab().toImage();
    xpSaveTestRender(shot, QStringLiteral("h-infopal-histogram-front.png"));
    const QColor redFront = shot.pixelColor(inside);
    EXPECT_GT(redFront.red(), redFront.green());
}

TEST_F(ViewPalettesTest, WithoutDocumentHistogramAndNavigatorShowTheButtonFace)
{
    DlgHistogram histogram(nullptr);
    ASSERT_TRUE(histogram.create());
    DlgNavigator navigator(nullptr);
    ASSERT_TRUE(navigator.create());
    // The face colour is read from the widget's palette instead of being fixed here, so the
    // expectation follows the style the test runs under.
    const QRgb face = histogram.palette().color(QPalette::Button).rgb();
    // The histogram's own area, and the navigator's whole client area.
    ASSERT_TRUE(histogram.view().hasPixmap());
    EXPECT_TRUE(allOf(histogram.grab().toImage().copy(histogram.histogramRect()), face));
    EXPECT_TRUE(allOf(navigator.grab().toImage(), face));

    // With one, the histogram's picture fills its place.
    histogram.view().setDocument(currentDocument());
    const QImage shot = histogram.grab().toImage();
    EXPECT_FALSE(allOf(shot.copy(histogram.histogramRect()), face));
    // The pixel diagonally outside the top left corner keeps the face colour, so the picture does
    // not spill over its rectangle there.
    EXPECT_EQ(shot.pixel(histogram.histogramRect().topLeft() - QPoint(1, 1)), face);
}

TEST_F(ViewPalettesTest, NavigatorMapsRectanglesBetweenImageAndPalette)
{
    struct Case {
        XpRect image, area, drawn;
    };
    const Case cases[] = {
        {XpRect(0, 0, 64, 48), XpRect(8, 8, 208, 152), XpRect(12, 8, 204, 152)},
        {XpRect(0, 0, 48, 64), XpRect(8, 8, 208, 152), XpRect(54, 8, 162, 152)},
        {XpRect(0, 0, 6000, 4000), XpRect(8, 8, 208, 152), XpRect(8, 21, 208, 154)},
    };
    for (const Case& c : cases) {
        const XpRect d = DlgNavigator::drawnRect(c.image, c.area);
        // The aspect ratio is compared by cross-multiplying, which avoids fractions. The added
        // image height allows one pixel of width for rounding: 6000 x 4000 drawn as 200 x 133
        // gives 800000 <= 798000 + 4000.
        EXPECT_EQ(d.Width() * c.image.Height() <= d.Height() * c.image.Width() + c.image.Height(), true);
        // The drawn image is centred in the area. For 64 x 48, drawn 192 wide in an area 200 wide,
        // left is 8 + (200 - 192) / 2 = 12.
        EXPECT_EQ(d.left, c.area.left + (c.area.Width() - d.Width()) / 2);
        EXPECT_EQ(d.top, c.area.top + (c.area.Height() - d.Height()) / 2);
    }
    const XpRect image(0, 0, 64, 48);
    const XpRect drawn(12, 8, 204, 152);
    // The scale is 192 / 64 = 3, and the drawn image's origin is added: left 12 + 8 * 3 = 36, top
    // 8 + 8 * 3 = 32, right 12 + 40 * 3 = 132, bottom 8 + 32 * 3 = 104.
    EXPECT_EQ(DlgNavigator::toPalette(XpRect(8, 8, 40, 32), image, drawn), XpRect(36, 32, 132, 104));
    // An empty image rectangle has no scale to divide by, and the result is an empty rectangle.
    // The last check below expects the same for an empty drawn rectangle.
    EXPECT_EQ(DlgNavigator::toPalette(XpRect(8, 8, 40, 32), XpRect(), drawn), XpRect());
    // Back, shifted inside the image with the size kept.
    EXPECT_EQ(DlgNavigator::toImage(XpRect(36, 32, 132, 104), image, drawn), XpRect(8, 8, 40, 32));
    // Left maps to (-60 - 12) / 3 = -24, so the 32 x 24 rectangle is shifted right by 24 to start
    // at 0. Cutting it off at the edge would have changed its width.
    EXPECT_EQ(DlgNavigator::toImage(XpRect(-60, 32, 36, 104), image, drawn), XpRect(0, 8, 32, 32));
    // Here left maps to 56 and right to 88, beyond the image's 64, so the rectangle moves back
    // until it ends at (64, 48).
    EXPECT_EQ(DlgNavigator::toImage(XpRect(180, 120, 276, 192), image, drawn), XpRect(32, 24, 64, 48));
    EXPECT_EQ(DlgNavigator::toImage(XpRect(36, 32, 132, 104), image, XpRect()), XpRect());
}

TEST_F(ViewPalettesTest, NavigatorOutlineAndDrag)
{
    DlgNavigator palette(nullptr);
    // With a margin of 8 on each side this leaves the 200 x 144 area of the mapping test, so one
    // image pixel again covers 3 palette pixels.
    palette.resize(216, 160);
    ASSERT_TRUE(palette.create());
    const XpSharedPtr<BfDocument> document = currentDocument();
    palette.view().notify(internal(document, bfNotificationCurrentDocument));
    EXPECT_EQ(palette.areaRect(), XpRect(8, 8, 208, 152));
    const XpRect outline = palette.outlineRect();
    EXPECT_EQ(outline, XpRect(36, 32, 132, 104));

    // The outline in red on the drawn image, the margin in the button face.
    const QImage shot = palette.grab().toImage();
    xpSaveTestRender(shot, QStringLiteral("h-infopal-navigator.png"));
    EXPECT_EQ(shot.pixel(36, 60), qRgb(255, 0, 0));
    // The right edge of the rectangle is exclusive: with right at 132, the last outlined column is
    // 131.
    EXPECT_EQ(shot.pixel(131, 60), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(80, 32), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(2, 2), palette.palette().color(QPalette::Button).rgb());
    // A point inside the outline must not be red, as only the frame is drawn over the image.
    EXPECT_NE(shot.pixel(80, 60), qRgb(255, 0, 0));

    // A press outside the outline does nothing.
    QTest::mousePress(&palette, Qt::LeftButton, {}, QPoint(20, 120));
    EXPECT_FALSE(palette.isDragging());
    EXPECT_FALSE(palette.view().isDragging());
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(20, 120));

    // Dragged far left and up: stopped at the edges with its size kept,
    // each new rectangle handed on once.
    QTest::mousePress(&palette, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(palette.isDragging());
    EXPECT_EQ(palette.cursorIndex(), 2);
    // Of these moves, the first has no offset and the third repeats the second, so neither gives a
    // new rectangle. Six pixels left are two image pixels, which takes left from 8 to 6.
    QTest::mouseMove(&palette, QPoint(50, 50));
    QTest::mouseMove(&palette, QPoint(44, 50));
    QTest::mouseMove(&palette, QPoint(44, 50));
    QTest::mouseMove(&palette, QPoint(-100, -100));
    QTest::mouseRelease(&palette, Qt::LeftButton, {}, QPoint(-100, -100));
    EXPECT_FALSE(palette.isDragging());
    EXPECT_EQ(palette.cursorIndex(), 1);
    // The release at the last move's position must not add a third entry. ASSERT stops the test
    // here, before the entries are indexed.
    ASSERT_EQ(services.visibleRects.size(), 2u);
    EXPECT_EQ(services.visibleRects[0].rect, XpRect(6, 8, 38, 32));
    // The offset of -150 pixels is -50 in the image, far past the edge, so the rectangle stops at
    // (0, 0) and stays 32 x 24.
    EXPECT_EQ(services.visibleRects[1].rect, XpRect(0, 0, 32, 24));
}

TEST_F(ViewPalettesTest, InformationSizeRowsAndColours)
{
    UiProfile& profile = app->profile();
    // These outlive the block below, because the profile is compared with them only after the
    // palette has been destroyed.
    int32_t width = 0;
    int32_t height = 0;
    {
        DlgInformation palette(nullptr, &profile);
        ASSERT_TRUE(palette.create());
        QTreeWidget* list = palette.list();
        // The height is worked out from the list's own font and header, so it holds whatever font
        // the desktop supplies.
        const int32_t expectedHeight =
            34 * QFontMetrics(list->font()).boundingRect(QStringLiteral("ABC")).height() +
            list->header()->sizeHint().height() + 40;
        EXPECT_EQ(palette.height(), expectedHeight);
        EXPECT_EQ(palette.width(), 316 - 2);

        // Lengths of 100 or less keep the previous one in that direction.
        palette.show();
        // Each direction is judged separately: a width of 80 is refused and stays 314, while the
        // height of 300 from the same call is taken.
        palette.resize(80, 300);
        EXPECT_EQ(palette.size(), QSize(314, 300));
        palette.resize(400, 90);
        EXPECT_EQ(palette.size(), QSize(400, 300));
        // The flag selects which direction the length is for. With kLengthY, 60 is a height and is
        // refused; with 0, 420 is a width and is taken.
        EXPECT_EQ(palette.calcDynamicLayout(60, DlgInformation::kLengthY), QSize(400, 300));
        EXPECT_EQ(palette.calcDynamicLayout(420, 0), QSize(420, 300));
        // The width of 420 differs from the initial 314, so the profile checks at the end cannot
        // be met by the default size.
        palette.resize(420, 300);

        // The rows are the view's, odd ones on their own background.
        const XpSharedPtr<BfDocument> document = currentDocument();
        palette.view().notify(internal(document, bfNotificationCurrentDocument));
        palette.redraw();
        const std::vector<BfInformationRow> rows = palette.view().rows();
        // Two rows are needed because the colours of rows 0 and 1 are sampled below.
        ASSERT_GE(rows.size(), 2u);
        ASSERT_EQ(list->topLevelItemCount(), int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i) {
            EXPECT_EQ(list->topLevelItem(i)->text(0), uiToQString(rows[i].label));
            EXPECT_EQ(list->topLevelItem(i)->text(1), uiToQString(rows[i].value));
        }
        const QImage shot = palette.grab().toImage();
        xpSaveTestRender(shot, QStringLiteral("h-infopal-information.png"));
        const QRect second = list->visualItemRect(list->topLevelItem(1));
        // visualItemRect() is in the viewport's coordinates, but the grabbed image is of the whole
        // palette, so the point has to be mapped before it is looked up.
        const QPoint at = list->viewport()->mapTo(&palette, QPoint(second.left() + 140, second.center().y()));
        EXPECT_EQ(shot.pixel(at), qRgb(230, 230, 240));
        const QRect first = list->visualItemRect(list->topLevelItem(0));
        const QPoint at0 = list->viewport()->mapTo(&palette, QPoint(first.left() + 140, first.center().y()));
        EXPECT_EQ(shot.pixel(at0), qRgb(255, 255, 255));

        // Not live: the list is left alone.
        palette.setLive(false);
        // The list is emptied first, so a redraw that still worked would show itself by bringing
        // the rows back.
        list->clear();
        palette.redraw();
        EXPECT_EQ(list->topLevelItemCount(), 0);
        width = palette.width();
        height = palette.height();
    }
    EXPECT_EQ(profile.getInt(u"WindowPlacement", u"Property_Width", 0), width);
    EXPECT_EQ(profile.getInt(u"WindowPlacement", u"Property_Height", 0), height);
    // A second palette on the same profile must open with the size the first one left behind.
    DlgInformation next(nullptr, &profile);
    ASSERT_TRUE(next.create());
    EXPECT_EQ(next.size(), QSize(width, height));
}

TEST_F(ViewPalettesTest, DisplayControlChecksFromTheDocument)
{
    // The view is created outside the block so that it outlives the palette that uses it; detach()
    // gives it up only after the palette is gone.
    auto* view = new BfViewDevelopment();
    {
        DlgDisplayControl palette(nullptr, view);
        ASSERT_TRUE(palette.create());
        EXPECT_EQ(palette.showHideCommandId(), 32921u);
        XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
        view->setDocument(document);
        struct Case {
            int32_t flags;
            int32_t aspect;
            int checks[4]; // 32816, 32815, 32817, 32896
        };
        // The checks are bit tests. 0x7 lacks 0x8 and still checks 32817, so 0x4 is enough for
        // that command, and 0x2000001 shows that other bits in the aspect mode do not matter.
        const Case cases[] = {
            {0x1, 0, {1, 0, 0, 0}},
            {0x2, 0, {0, 1, 0, 0}},
            {0x4 | 0x8, 0, {0, 0, 1, 0}},
            {0, 0x2000000, {0, 0, 0, 1}},
            {0x7, 0x2000001, {1, 1, 1, 1}},
        };
        for (const Case& c : cases) {
            // The document is changed in place without telling the view, so each update has to
            // read the settings afresh.
            document->viewSettings().setDisplayFlags(c.flags);
            document->imageInformation().setAspectMaskMode(c.aspect);
            for (int i = 0; i < 4; ++i) {
                UiCmdUI item(DlgDisplayControl::kCommands[i]);
                // Disabling the item first makes the check below prove that the update enabled it.
                item.enable(false);
                ASSERT_TRUE(palette.runUpdate(item));
                EXPECT_TRUE(item.isEnabled());
                EXPECT_EQ(item.checkState(), c.checks[i]) << c.flags << " " << i;
            }
        }
        // Without a document: enabled, the check mark left as it was.
        view->setDocument(XpSharedPtr<BfDocument>());
        // The last case had every command checked, so a state of 0 here also shows that the
        // earlier document no longer has an effect.
        UiCmdUI item(32816);
        ASSERT_TRUE(palette.runUpdate(item));
        EXPECT_TRUE(item.isEnabled());
        EXPECT_EQ(item.checkState(), 0);
    }
    view->detach();
}

// The manager takes them as it takes every palette: shown where they were
// placed while palettes are shown, hidden with the others.
TEST_F(ViewPalettesTest, TheManagerRegistersTheViewPalettes)
{
    // Locals are destroyed in reverse order, so the palettes declared further down go before the
    // frame that is their parent.
    UiMdiFrame frame;
    PaletteManager manager;
    // Fixed answers for the document state and the monitor keep the result independent of the
    // machine. The position (100, 100) lies within the monitor given here.
    manager.setDocumentSource([] { return PaletteManager::DocumentState{1, true, 5}; });
    manager.setMonitorSource([] {
        return std::vector<UiMonitor>{UiMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}};
    });
    manager.setMainFrame(&frame);
    DlgHistogram histogram(&frame);
    DlgInformation information(&frame, nullptr);
    DlgNavigator navigator(&frame);
    const QPoint at(100, 100);
    // The element type is spelled out because the three pointers have different types, from which
    // a braced list could not deduce one.
    for (BaseDialogBar* palette : std::initializer_list<BaseDialogBar*>{&histogram, &information, &navigator}) {
        ASSERT_TRUE(palette->create());
        manager.registerPalette(palette, true, &at, PaletteManager::kAllKinds);
    }
    manager.setImageWindowActive(true);
    // Several rounds of event processing, so that events posted while handling earlier ones are
    // handled too before visibility is checked.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(histogram.isVisible() && information.isVisible() && navigator.isVisible());
    manager.setPalettesVisible(false);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(histogram.isVisible() || information.isVisible() || navigator.isVisible());
}

// Repaint requests from other threads reach the palettes on this thread.
TEST_F(ViewPalettesTest, UpdatesFromOtherThreadsReachThePalettes)
{
    DlgHistogram histogram(nullptr);
    DlgInformation information(nullptr, nullptr);
    DlgNavigator navigator(nullptr);
    ASSERT_TRUE(histogram.create() && information.create() && navigator.create());
    const XpSharedPtr<BfDocument> document = currentDocument();
    std::vector<std::thread> threads;
    // The threads capture the palettes and the document by reference, so they must be joined
    // before this function ends.
    threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i)
            navigator.view().notify(internal(document, bfNotificationCurrentDocument));
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i)
            information.view().notify(internal(document, bfNotificationCurrentDocument));
    });
    threads.emplace_back([&] {
        // The histogram's view is asked to repaint through requestUpdate() itself, where the other
        // two threads send a notification.
        for (int i = 0; i < 20; ++i)
            histogram.view().requestUpdate();
    });
    for (std::thread& t : threads)
        t.join();
    // Qt widgets may be touched only on the GUI thread, so the work the views queued is run here.
    // With the threads joined first, they can add nothing more.
    information.runPosted();
    navigator.runPosted();
    histogram.runPosted();
    EXPECT_EQ(information.list()->topLevelItemCount(), int(information.view().rows().size()));
    // This navigator is not resized, so the expected outline relies on its size after create()
    // giving the same scale of 3 as in the drag test.
    EXPECT_EQ(navigator.outlineRect(), XpRect(36, 32, 132, 104));
}

} // namespace

} // namespace view_palettes_test
