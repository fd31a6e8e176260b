// Where the Information, Development Settings and Histogram palettes first
// open over a main window that fills a laptop's screen (1366 x 768,
// 1400 x 900) in the preview layout, the strip of thumbnails below or beside
// the previews, opened from the View menu: on the screen, clear of the
// menus, the toolbars and each other, and covering as little of the middle
// of the preview as there is room for; the information palette clear of the
// thumbnails too. That place, the program's, is not kept as the user's.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QMenuBar>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/app/RootPanel.h"
#include "ui/UiProfile.h"
#include "uikit/LfAttachedControl.h"
#include "fixtures/raw/RawFileWriter.h"

namespace main_frame_palette_first_places_test {

using namespace pellora;

namespace {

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
};

} // namespace

TEST_F(MainFramePaletteFirstPlacesTest, PalettesFirstOpenClearOfTheStripAndThePreview)
{
    const std::vector<XpString> paths = writePictures(6);
    struct Case {
        QSize screen;
        int32_t stripMode;
    } cases[] = {{{1366, 768}, 1}, {{1400, 900}, 1}, {{1366, 768}, 0}, {{1400, 900}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width()) + " x " + std::to_string(c.screen.height()) + " strip " +
                     std::to_string(c.stripMode));
        // A fresh start each time: no place stored.
        std::filesystem::remove_all(Native("settings"));
        const QRect work(QPoint(0, 0), c.screen - QSize(0, 40));
        PlPaletteDialog::setScreenAreaSource([work] { return work; });
        pendingOpenList() = {XpString::FromUtf8(Native("x.PLW"))};
        auto frame = makeFrame();
        frame->configuration().layoutMode() = true;
        frame->configuration().thumbnailMode() = c.stripMode;
        frame->window().move(work.topLeft());
        frame->window().resize(work.size());
        frame->window().show();
        pump();
        frame->window().resize(work.size() - (frame->window().frameGeometry().size() - frame->window().size()));
        pump();
        frame->importPaths(paths);
        ASSERT_TRUE(waitFor([&] {
            return fileCount(*frame) == int32_t(paths.size()) && frame->configuration().hasSelection().get();
        }));
        pump(20);

        // The user opens the palettes from the View menu.
        for (const uint32_t item : {362u, 363u, 364u})
            frame->window().commandAction(item)->trigger();
        PlPaletteDialog* information = frame->informationPalette();
        PlPaletteDialog* parameters = frame->parametersPalette();
        PlPaletteDialog* histogram = frame->histogramPalette();
        ASSERT_TRUE(information && parameters && histogram);
        ASSERT_TRUE(waitFor([&] { return information->isVisible() && parameters->isVisible() && histogram->isVisible(); }));
        pump(20);

        const RootPanelParts& parts = frame->rootPanel().parts();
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
        const QRect menus(frame->window().geometry().topLeft(),
                          QSize(frame->window().width(), frame->window().menuBar()->height()));
        // The toolbars: the main one, the previews' above and below them,
        // and the thumbnails' title bar with the rating filter.
        std::vector<QRect> bars;
        for (const XpSharedPtr<LfControl>& bar : {parts.mainToolbar, parts.previewToolbar, parts.infoBar,
                                                  XpSharedPtr<LfControl>(frame->rootPanel().titlePanel())}) {
            const QWidget* widget = bar ? bar->window() : nullptr;
            ASSERT_TRUE(widget && widget->isVisible());
            bars.push_back(onScreen(*widget));
        }
        // The information palette, which can be made shorter, and the small
        // histogram find room clear of the middle of the preview. Beside
        // them the Development Settings palette, whose size is fixed, finds
        // none clear of both the middle and the thumbnails on these screens
        // (nor of the middle alone, below the toolbars and above the
        // information bar, with the strip below the previews): it covers as
        // little of the middle as it can, never all of it as it did.
        for (PlPaletteDialog* palette : {information, parameters, histogram}) {
            const QRect place = palette->frameGeometry();
            const std::string name = palette->windowTitle().toStdString();
            EXPECT_TRUE(work.contains(place)) << name;
            EXPECT_FALSE(place.intersects(menus)) << name << " over the menus";
            for (const QRect& bar : bars)
                EXPECT_FALSE(place.intersects(bar)) << name << " over a toolbar";
            for (const QRect& middle : middles) {
                const QRect covered = place.intersected(middle);
                const int64_t area = int64_t(covered.width()) * covered.height();
                if (palette == parameters)
                    EXPECT_LT(3 * area, int64_t(middle.width()) * middle.height()) << name << " over the middle";
                else
                    EXPECT_EQ(area, 0) << name << " over the middle of the preview";
            }
        }
        EXPECT_FALSE(information->frameGeometry().intersects(onScreen(*strip))) << "information over the thumbnails";
        for (const auto& [one, other] : {std::pair(information, parameters), std::pair(information, histogram),
                                         std::pair(parameters, histogram)})
            EXPECT_FALSE(one->frameGeometry().intersects(other->frameGeometry()));
        if (c.stripMode == 1)
            xpSaveTestRender(frame->window().grab().toImage(),
                             QStringLiteral("palette-first-places-%1.png").arg(c.screen.width()));

        // The program's places end with the window: none is kept.
        std::vector<XpString> sections;
        for (PlPaletteDialog* palette : {information, parameters, histogram})
            sections.push_back(palette->section());
        frame.reset();
        for (const XpString& section : sections)
            EXPECT_FALSE(m_app.profile().hasValue(section, u"NormalPosition_Left")) << section.ToUtf8();
    }
}

} // namespace main_frame_palette_first_places_test
