// Where the Information, Development Settings and Histogram palettes first
// open over a main window that fills a laptop's screen (1366 x 768,
// 1400 x 900) in the preview layout, the strip of thumbnails below or beside
// the previews: opened from the View menu, or left open at the last exit and
// coming up at start in whatever order their windows arrive. On the screen,
// clear of the menus, the toolbars, the information bar, the strip of
// thumbnails with its title row, the middle of the preview and each other;
// the same places whatever the order. The Development Settings palette,
// which finds no such room at its size on these screens, comes up folded to
// its name row; the user unfolds it with the button at the row's end. The
// program's places are not kept as the user's: a later start on a larger
// screen places the palettes anew, the settings unfolded.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/app/RootPanel.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiProfile.h"
#include "uikit/LfAttachedControl.h"
#include "fixtures/raw/RawFileWriter.h"

namespace main_frame_palette_first_places_test {

using namespace pellora;

namespace {

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class MainFramePaletteFirstPlacesTest : public pellora_test::MainFrameFixture {
protected:
    ~MainFramePaletteFirstPlacesTest() override { PlPaletteDialog::setScreenAreaSource({}); }

    // RAW pictures: the Development Settings palette shows a RAW file's.
    std::vector<XpString> writePictures(int32_t count)
    {
        xpfixtures::RawFileOptions options;
        options.format = xpfixtures::RawFormat::Qm2;
        options.modelCode = 1;
        options.width = 96;
        options.height = 64;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        std::vector<XpString> paths;
        for (int32_t i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "pics/p%03d.QM2", int(i));
            paths.push_back(WriteBytes(name, raw.bytes));
        }
        return paths;
    }

    static QRect onScreen(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

    // The work area of a screen of that size, its panel below.
    static QRect workArea(const QSize& screen) { return QRect(QPoint(0, 0), screen - QSize(0, 40)); }

    // The main window as `main` makes it, filling the screen's work area in
    // the preview layout with the strip below (1) or beside (0);
    // `beforeImport` runs once it is on the screen, then the pictures are
    // added and one is selected.
    std::unique_ptr<MainFrame> openFrame(const QRect& work, int32_t stripMode, const std::vector<XpString>& paths,
                                         const std::function<void(MainFrame&)>& beforeImport = {})
    {
        PlPaletteDialog::setScreenAreaSource([work] { return work; });
        pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
        auto frame = makeFrame();
        frame->configuration().layoutMode() = true;
        frame->configuration().thumbnailMode() = stripMode;
        frame->window().move(work.topLeft());
        frame->window().resize(work.size());
        frame->window().show();
        pump();
        frame->window().resize(work.size() - (frame->window().frameGeometry().size() - frame->window().size()));
        pump();
        if (beforeImport)
            beforeImport(*frame);
        frame->importPaths(paths);
        EXPECT_TRUE(waitFor([&] {
            return fileCount(*frame) == int32_t(paths.size()) && frame->configuration().hasSelection().get();
        }));
        pump(20);
        return frame;
    }

    static std::array<PlPaletteDialog*, 3> palettes(MainFrame& frame)
    {
        return {frame.informationPalette(), frame.parametersPalette(), frame.histogramPalette()};
    }

    static bool allShown(MainFrame& frame)
    {
        for (const PlPaletteDialog* palette : palettes(frame))
            if (!palette || !palette->isVisible())
                return false;
        return true;
    }

    // No palette over the menus, a toolbar (the main one, the previews' and
    // their information bar, the thumbnails' title bar), the strip of
    // thumbnails with its title row, the middle third of a preview (as the
    // user looks at the picture) or another palette; each on the screen.
    static void expectClear(MainFrame& frame, const QRect& work)
    {
        const RootPanelParts& parts = frame.rootPanel().parts();
        const QWidget* strip = parts.browserView ? parts.browserView->window() : nullptr;
        ASSERT_TRUE(strip && strip->isVisible());
        std::vector<QRect> middles;
        for (const XpSharedPtr<LfControl>& pane : parts.panes)
            if (const QWidget* widget = pane ? pane->window() : nullptr; widget && widget->isVisible()) {
                const QRect r = onScreen(*widget);
                middles.emplace_back(r.left() + r.width() / 3, r.top() + r.height() / 3,
                                     r.width() - 2 * (r.width() / 3), r.height() - 2 * (r.height() / 3));
            }
        ASSERT_FALSE(middles.empty());
        const QRect menus(frame.window().geometry().topLeft(),
                          QSize(frame.window().width(), frame.window().menuBar()->height()));
        std::vector<QRect> bars;
        for (const XpSharedPtr<LfControl>& bar : {parts.mainToolbar, parts.previewToolbar, parts.infoBar,
                                                  XpSharedPtr<LfControl>(frame.rootPanel().titlePanel())}) {
            const QWidget* widget = bar ? bar->window() : nullptr;
            ASSERT_TRUE(widget && widget->isVisible());
            bars.push_back(onScreen(*widget));
        }
        QRect thumbnails = onScreen(*strip);
        thumbnails.setTop(std::min(thumbnails.top(), bars.back().top()));
        const std::array<PlPaletteDialog*, 3> shown = palettes(frame);
        for (PlPaletteDialog* palette : shown) {
            const QRect place = palette->frameGeometry();
            const std::string name = palette->windowTitle().toStdString() + " at " + describe(place);
            EXPECT_TRUE(work.contains(place)) << name;
            EXPECT_FALSE(place.intersects(menus)) << name << " over the menus";
            for (const QRect& bar : bars)
                EXPECT_FALSE(place.intersects(bar)) << name << " over the toolbar at " << describe(bar);
            EXPECT_FALSE(place.intersects(thumbnails)) << name << " over the thumbnails at " << describe(thumbnails);
            for (const QRect& middle : middles)
                EXPECT_FALSE(place.intersects(middle)) << name << " over the middle at " << describe(middle);
            for (const PlPaletteDialog* other : shown)
                if (other != palette)
                    EXPECT_FALSE(place.intersects(other->frameGeometry()))
                        << name << " over " << other->windowTitle().toStdString();
        }
    }

    // The window with the palettes over it, as a person sees the screen.
    static void saveScreen(MainFrame& frame, const QRect& work, const QString& name)
    {
        QImage screen(work.size(), QImage::Format_RGB32);
        screen.fill(Qt::darkGray);
        QPainter painter(&screen);
        painter.drawPixmap(frame.window().geometry().topLeft() - work.topLeft(), frame.window().grab());
        for (PlPaletteDialog* palette : palettes(frame))
            if (palette->isVisible()) {
                painter.drawPixmap(palette->geometry().topLeft() - work.topLeft(), palette->grab());
                painter.setPen(Qt::red);
                painter.drawRect(palette->frameGeometry().translated(-work.topLeft()).adjusted(0, 0, -1, -1));
            }
        painter.end();
        xpSaveTestRender(screen, name);
    }

    static void clickButton(QToolButton& button)
    {
        const QPoint at = button.rect().center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), QPointF(button.mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&button, &event);
        }
        pump();
    }
};

struct Layout {
    QSize screen;
    int32_t stripMode;
};

const Layout kLaptops[] = {{{1366, 768}, 1}, {{1400, 900}, 1}, {{1366, 768}, 0}, {{1400, 900}, 0}};

std::string traceOf(const Layout& layout)
{
    return std::to_string(layout.screen.width()) + " x " + std::to_string(layout.screen.height()) +
           (layout.stripMode == 1 ? ", strip below" : ", strip beside");
}

} // namespace

TEST_F(MainFramePaletteFirstPlacesTest, PalettesFirstOpenClearOfTheStripAndThePreview)
{
    const std::vector<XpString> paths = writePictures(6);
    for (const Layout& layout : kLaptops) {
        SCOPED_TRACE(traceOf(layout));
        // A fresh start each time: no place stored.
        std::filesystem::remove_all(Native("settings"));
        const QRect work = workArea(layout.screen);
        auto frame = openFrame(work, layout.stripMode, paths);

        // The user opens the palettes from the View menu.
        for (const uint32_t item : {362u, 363u, 364u})
            frame->window().commandAction(item)->trigger();
        ASSERT_TRUE(waitFor([&] { return allShown(*frame); }));
        pump(20);
        expectClear(*frame, work);
        // No room for the Development Settings at their size on these
        // screens: folded to the name row.
        EXPECT_TRUE(frame->parametersPalette()->isFolded());
        saveScreen(*frame, work,
                   QStringLiteral("palette-first-places-%1-%2.png").arg(layout.screen.width()).arg(layout.stripMode));

        // The program's places end with the window: none is kept.
        std::vector<XpString> sections;
        for (PlPaletteDialog* palette : palettes(*frame))
            sections.push_back(palette->section());
        frame.reset();
        for (const XpString& section : sections)
            EXPECT_FALSE(m_app.profile().hasValue(section, u"NormalPosition_Left")) << section.ToUtf8();
    }
}

// Palettes left open at the last exit come up at start one by one, as their
// windows arrive: in every order the same places, each clear of the strip,
// the middle of the preview, the bars and the others.
TEST_F(MainFramePaletteFirstPlacesTest, PalettesLeftOpenGetTheSamePlacesInWhateverOrderTheyArrive)
{
    const std::vector<XpString> paths = writePictures(3);
    // 0 information, 1 development settings, 2 histogram.
    std::array<int32_t, 3> order = {0, 1, 2};
    std::vector<std::array<int32_t, 3>> orders;
    do
        orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));

    for (const Layout& layout : kLaptops) {
        SCOPED_TRACE(traceOf(layout));
        const QRect work = workArea(layout.screen);
        std::vector<QRect> first;
        for (const std::array<int32_t, 3>& arrival : orders) {
            SCOPED_TRACE("arriving " + std::to_string(arrival[0]) + std::to_string(arrival[1]) +
                         std::to_string(arrival[2]));
            std::filesystem::remove_all(Native("settings"));
            auto frame = openFrame(work, layout.stripMode, paths, [&](MainFrame& f) {
                // Open at the last exit: their settings on as the start
                // reads them, their windows arriving in this order.
                LfConfiguration& c = f.configuration();
                c.paletteImageInfo() = true;
                c.paletteDevelopmentInfo() = true;
                c.paletteHistogramInfo() = true;
                for (const int32_t which : arrival) {
                    palettes(f)[size_t(which)]->show();
                    pump();
                }
            });
            ASSERT_TRUE(waitFor([&] { return allShown(*frame); }));
            pump(20);
            expectClear(*frame, work);
            EXPECT_TRUE(frame->parametersPalette()->isFolded());
            std::vector<QRect> places;
            for (const PlPaletteDialog* palette : palettes(*frame))
                places.push_back(palette->frameGeometry());
            if (first.empty())
                first = places;
            for (size_t i = 0; i < places.size(); ++i)
                EXPECT_EQ(places[i], first[i]) << i << ": " << describe(places[i]) << " not " << describe(first[i]);
        }
    }
}

// The user unfolds the Development Settings the program folded: they open
// whole on the screen where they stood. Neither that place nor the fold
// is kept: the next start, on a larger screen, finds the palettes room
// clear of the strip and the middle, the settings unfolded.
TEST_F(MainFramePaletteFirstPlacesTest, UnfoldedByTheUserAndPlacedAnewOnALargerScreen)
{
    const std::vector<XpString> paths = writePictures(3);
    const auto openAll = [](MainFrame& f) {
        LfConfiguration& c = f.configuration();
        c.paletteImageInfo() = true;
        c.paletteDevelopmentInfo() = true;
        c.paletteHistogramInfo() = true;
    };
    const QRect small = workArea({1366, 768});
    auto frame = openFrame(small, 1, paths, openAll);
    ASSERT_TRUE(waitFor([&] { return allShown(*frame); }));
    pump(20);
    DlgParametersView* parameters = frame->parametersPalette();
    ASSERT_TRUE(parameters->isFolded());
    const QRect folded = parameters->frameGeometry();
    EXPECT_FALSE(parameters->foldButton()->toolTip().isEmpty());

    clickButton(*parameters->foldButton());
    EXPECT_FALSE(parameters->isFolded());
    EXPECT_GT(parameters->height(), parameters->foldedHeight());
    EXPECT_TRUE(small.contains(parameters->frameGeometry())) << describe(parameters->frameGeometry());
    EXPECT_EQ(parameters->x(), folded.x());
    EXPECT_TRUE(parameters->list()->isVisible());
    // Another palette's window coming again leaves the unfolded one alone.
    frame->histogramPalette()->hide();
    frame->histogramPalette()->show();
    pump();
    EXPECT_FALSE(parameters->isFolded());
    EXPECT_FALSE(parameters->frameGeometry().intersects(frame->histogramPalette()->frameGeometry()));
    saveScreen(*frame, small, QStringLiteral("palette-unfolded-1366.png"));
    frame.reset();
    for (const char16_t* section : {u"DialogInformation", u"DialogParameter", u"DialogHistogram"})
        EXPECT_FALSE(m_app.profile().hasValue(section, u"NormalPosition_Left"));

    const QRect large = workArea({1920, 1200});
    frame = openFrame(large, 1, paths, openAll);
    ASSERT_TRUE(waitFor([&] { return allShown(*frame); }));
    pump(20);
    expectClear(*frame, large);
    EXPECT_FALSE(frame->parametersPalette()->isFolded());
    saveScreen(*frame, large, QStringLiteral("palette-first-places-1920.png"));
}

} // namespace main_frame_palette_first_places_test
