// pellora's Histogram palette as the main window drives it: it counts the
// picture the active pane shows however the picture came there (a first
// view, a picture seen before and answered from the preview cache, another
// pane made active, a workspace opened again), it is shown and hidden as
// the development settings beside it are, and it first opens clear of the
// window's toolbars. Headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QWidget>

#include "MainFrameFixture.h"
#include "base/XpFileOperation.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfViewHistogram.h"
#include "imaging/XpHistogram.h"
#include "imaging/XpPixmap.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/MainFrameFragment.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/app/RootPanel.h"
#include "pellora/workspace/WorkspaceManager.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiString.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_histogram_test {

using namespace pellora;

namespace {

// The drawing of the palette's view, as a picture.
QImage drawingOf(const BfViewHistogram& view)
{
    const XpSharedPtr<BfPixmapCache> pixmap = view.histogramPixmap();
    return uiImageOfPixmap(pixmap.get()).copy();
}

// The histogram of the picture, counted here from its pixels (32-bit
// blue-green-red-alpha or 24-bit blue-green-red) and drawn by a view of its
// own of the palette's size: what the palette must show for it.
QImage independentHistogram(const XpPixmapBase& picture, const QSize& size)
{
    XpHistogram counts[4];
    const XpPlaneBase* plane = picture.GetPlane(0);
    if (!plane || (plane->GetBitsPerPixel() != 32 && plane->GetBitsPerPixel() != 24))
        return QImage();
    const int32_t step = plane->GetBitsPerPixel() / 8;
    for (int32_t y = 0; y < plane->GetHeight(); ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(plane->GetData()) + int64_t(y) * plane->GetStride();
        for (int32_t x = 0; x < plane->GetWidth(); ++x) {
            const int r = row[x * step + 2], g = row[x * step + 1], b = row[x * step];
            ++counts[0][size_t(r)];
            ++counts[1][size_t(g)];
            ++counts[2][size_t(b)];
            ++counts[3][size_t(std::min(255, (299 * r + 587 * g + 114 * b + 500) / 1000))];
        }
    }
    BfViewHistogram view;
    view.createHistogramPixmap(size.width(), size.height());
    view.showHistograms(counts);
    return drawingOf(view);
}

class MainFrameHistogramTest : public pellora_test::MainFrameFixture {
protected:
    XpString writeRaw(const std::string& name, int32_t width, int32_t height, xpfixtures::RawFormat format)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : 1;
        options.width = width;
        options.height = height;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return WriteBytes("pictures/" + name, raw.bytes);
    }

    // A blue ramp across the picture.
    XpString writeJpeg(const std::string& name)
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 96;
        recipe.height = 64;
        recipe.pixel = [](int x, int, uint8_t rgb[3]) {
            rgb[0] = uint8_t(20 + x / 2);
            rgb[1] = uint8_t(60 + x);
            rgb[2] = 220;
        };
        return WriteBytes("pictures/" + name, xpfixtures::MakeJpeg(recipe));
    }

    static XpSharedPtr<Preview> shownPreview(MainFrame& frame, int32_t pane)
    {
        const XpSharedPtr<PreviewPane> p = frame.previewViewManager().getPane(pane);
        return p ? p->getPreview() : XpSharedPtr<Preview>();
    }

    // The active pane's picture developed and the palette showing its
    // histogram: the palette's drawing, or a null picture when that did not
    // come.
    static QImage histogramOfActivePane(MainFrame& frame)
    {
        DlgHistogram* palette = frame.histogramPalette();
        QImage drawn;
        const bool shown = waitFor([&] {
            const XpSharedPtr<Preview> preview = frame.previewViewManager().activePane()->getPreview();
            const XpSharedPtr<XpPixmapBase> picture = preview ? preview->getDevelopedImage() : nullptr;
            if (!preview || !preview->isCompleted() || !picture || !palette->isVisible())
                return false;
            drawn = drawingOf(palette->view());
            return !drawn.isNull() && drawn == independentHistogram(*picture, drawn.size());
        });
        if (!shown) {
            const XpSharedPtr<Preview> preview = frame.previewViewManager().activePane()->getPreview();
            ADD_FAILURE() << "no histogram of " << pathOf(preview) << ": complete "
                          << (preview && preview->isCompleted()) << ", developed "
                          << (preview && preview->hasDevelopedImage()) << ", palette shown " << palette->isVisible();
        }
        return shown ? drawn : QImage();
    }

    static std::string pathOf(const XpSharedPtr<Preview>& preview)
    {
        return preview ? preview->getPath().ToUtf8() : std::string("(nothing)");
    }

    // The toolbars of the window where they are on the screen.
    static std::vector<QRect> toolbars(MainFrame& frame)
    {
        const RootPanel& root = frame.rootPanel();
        std::vector<QRect> out;
        for (const XpSharedPtr<LfControl>& bar : {root.parts().mainToolbar, root.parts().previewToolbar,
                                                  XpSharedPtr<LfControl>(root.titlePanel())}) {
            QWidget* widget = bar ? bar->window() : nullptr;
            if (widget && widget->isVisible())
                out.emplace_back(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        }
        return out;
    }
};

} // namespace

// Three pictures viewed, then the first again: the palette draws the same
// histogram as at its first view, the one counted from the picture the
// pane shows. Another pane made active shows its own picture's histogram,
// and an empty one none. A workspace opened again with nothing selected
// shows the histogram of its active pane as it shows the development
// settings of it, the Information palette following the selection alone.
// The palette's first place covers no toolbar.
TEST_F(MainFrameHistogramTest, HistogramFollowsPicturesSeenBefore)
{
    const std::vector<XpString> pictures = {writeRaw("scene.QM2", 128, 96, xpfixtures::RawFormat::Qm2),
                                            writeJpeg("blue.jpg"),
                                            writeRaw("portrait.QM2", 96, 128, xpfixtures::RawFormat::Qm2)};
    auto frame = frameWithImported(pictures);
    LfConfiguration& c = frame->configuration();
    ASSERT_TRUE(c.layoutMode().get());
    c.paletteHistogramInfo() = true;
    c.paletteImageInfo() = true;
    c.paletteDevelopmentInfo() = true;
    DlgHistogram* histogram = frame->histogramPalette();
    ASSERT_NE(histogram, nullptr);

    std::vector<QImage> firstViews;
    QRect firstPlace;
    for (const XpString& picture : pictures) {
        SCOPED_TRACE(picture.ToUtf8());
        clickFile(*frame, picture, Qt::NoModifier, true);
        ASSERT_TRUE(waitFor([&] { return pathOf(shownPreview(*frame, 0)) == picture.ToUtf8(); }));
        firstViews.push_back(histogramOfActivePane(*frame));
        ASSERT_FALSE(firstViews.back().isNull()) << "the histogram of the picture at its first view";
        if (firstPlace.isNull())
            firstPlace = histogram->frameGeometry();
    }
    EXPECT_NE(firstViews[0], firstViews[1]);
    EXPECT_NE(firstViews[1], firstViews[2]);

    // Seen before: the preview answers from the cache, complete at once.
    for (const size_t i : {size_t(0), size_t(1)}) {
        SCOPED_TRACE("again: " + pictures[i].ToUtf8());
        clickFile(*frame, pictures[i], Qt::NoModifier, true);
        ASSERT_TRUE(waitFor([&] { return pathOf(shownPreview(*frame, 0)) == pictures[i].ToUtf8(); }));
        EXPECT_TRUE(histogramOfActivePane(*frame) == firstViews[i]);
    }

    // Two panes: the second made active and empty shows no histogram; a
    // picture in it shows its own; the first made active again, the first
    // pane's.
    frame->window().commandAction(331)->trigger();
    ASSERT_TRUE(waitFor([&] { return frame->previewViewManager().getPane(1) != nullptr; }));
    frame->previewViewManager().getPane(1)->activate();
    EXPECT_TRUE(waitFor([&] { return !histogram->isVisible(); })) << "no picture, no histogram";
    clickFile(*frame, pictures[2], Qt::NoModifier, true);
    ASSERT_TRUE(waitFor([&] { return pathOf(shownPreview(*frame, 1)) == pictures[2].ToUtf8(); }));
    EXPECT_TRUE(histogramOfActivePane(*frame) == firstViews[2]);
    frame->previewViewManager().getPane(0)->activate();
    EXPECT_TRUE(histogramOfActivePane(*frame) == firstViews[1]);

    // The RAW file in the one pane, kept in a workspace, which is then
    // opened again from the history: nothing is selected.
    frame->window().commandAction(330)->trigger();
    clickFile(*frame, pictures[0], Qt::NoModifier, true);
    ASSERT_TRUE(waitFor([&] { return pathOf(shownPreview(*frame, 0)) == pictures[0].ToUtf8(); }));
    ASSERT_FALSE(histogramOfActivePane(*frame).isNull());
    const XpString saved = XpString::FromUtf8(Native("kept.PLW"));
    QAction* recall = saveAsAndRecall(*frame, saved);
    ASSERT_NE(recall, nullptr);
    std::vector<XpSharedPtr<browser::BbUIObjectContents>> before;
    frame->browserViewManager().getTiles(before, true);
    recall->trigger();
    // Listed anew: tiles of the opened workspace's own, none of before.
    ASSERT_TRUE(waitFor([&] {
        std::vector<XpSharedPtr<browser::BbUIObjectContents>> now;
        frame->browserViewManager().getTiles(now, true);
        return fileCount(*frame) == 3 && std::none_of(now.begin(), now.end(), [&](const auto& tile) {
                   return std::find(before.begin(), before.end(), tile) != before.end();
               });
    }));
    ASSERT_TRUE(waitFor([&] { return pathOf(shownPreview(*frame, 0)) == pictures[0].ToUtf8(); }));
    EXPECT_FALSE(c.hasSelection().get());
    EXPECT_TRUE(histogramOfActivePane(*frame) == firstViews[0]) << "the reopened pane's histogram";
    // The histogram, the RAW file's development settings and its
    // information shown, as they were before; and so they stay once the
    // news of the opening (the listing, the selection, the pane read again)
    // is in.
    const auto palettesOfThePane = [&] {
        return histogram->isVisible() && frame->parametersPalette()->isVisible() &&
               frame->informationPalette()->isVisible();
    };
    EXPECT_TRUE(waitFor(palettesOfThePane));
    pump(20);
    EXPECT_TRUE(waitFor(palettesOfThePane)) << "histogram " << histogram->isVisible() << ", settings "
                                            << frame->parametersPalette()->isVisible() << ", information "
                                            << frame->informationPalette()->isVisible();

    // Where the palette first opened: clear of the toolbars.
    const std::vector<QRect> bars = toolbars(*frame);
    ASSERT_GE(bars.size(), 2u);
    for (const QRect& bar : bars)
        EXPECT_FALSE(firstPlace.intersects(bar))
            << "palette at " << firstPlace.x() << "," << firstPlace.y() << " " << firstPlace.width() << "x"
            << firstPlace.height() << " over a bar at " << bar.x() << "," << bar.y() << " " << bar.width() << "x"
            << bar.height();
}

} // namespace main_frame_histogram_test
