// pellora's palettes after a restart: the Information, Development
// Settings and Histogram palettes left open over a picture come back as
// they went when the program starts again on its workspace (as `main`
// starts it with the workspace's path): shown, at the places they had, and
// ticked and enabled in the View menu, before the user clicks anything;
// the first click on the picture's thumbnail then moves none of them.
// The strip of thumbnails beside and below the previews, one picture of
// each RAW format. Headless, the window filling the screen.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

#include "MainFrameFixture.h"
#include "fixtures/raw/RawFileWriter.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PelloraStartup.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/workspace/WorkspaceManager.h"

namespace main_frame_palettes_restart_test {

using namespace pellora;

namespace {

// The View menu's items of the information, development settings and
// histogram palettes.
constexpr std::array<uint32_t, 3> kItems = {362, 363, 364};

// What a person sees of one palette and of its menu item.
struct PaletteSeen {
    bool shown = false;
    QRect place;
    bool folded = false;
    bool ticked = false;
    bool enabled = false;
    bool operator==(const PaletteSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PaletteSeen& s)
{
    return out << (s.shown ? "shown" : "hidden") << " at " << s.place.x() << "," << s.place.y() << " "
               << s.place.width() << "x" << s.place.height() << (s.folded ? " folded" : "")
               << (s.ticked ? ", ticked" : ", not ticked") << (s.enabled ? ", enabled" : ", greyed");
}

class MainFramePalettesRestartTest : public pellora_test::MainFrameFixture {
protected:
    XpString writeRaw(const std::string& name, xpfixtures::RawFormat format)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : 1;
        options.width = 640;
        options.height = 480;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return WriteBytes(name, raw.bytes);
    }

    static std::array<PlPaletteDialog*, 3> palettes(MainFrame& frame)
    {
        return {frame.informationPalette(), frame.parametersPalette(), frame.histogramPalette()};
    }

    static std::array<PaletteSeen, 3> seen(MainFrame& frame)
    {
        std::array<PaletteSeen, 3> out;
        const std::array<PlPaletteDialog*, 3> all = palettes(frame);
        for (size_t i = 0; i < all.size(); ++i) {
            out[i].shown = all[i] && all[i]->isVisible();
            out[i].place = all[i] && out[i].shown ? all[i]->frameGeometry() : QRect();
            out[i].folded = frame.parametersPalette() == all[i] && frame.parametersPalette()->isFolded();
            const QAction* item = frame.window().commandAction(kItems[i]);
            out[i].ticked = item && item->isChecked();
            out[i].enabled = item && item->isEnabled();
        }
        return out;
    }

    static std::string describe(const std::array<PaletteSeen, 3>& all)
    {
        static const char* const kNames[] = {"Information", "Development Settings", "Histogram"};
        std::string text;
        for (size_t i = 0; i < all.size(); ++i)
            text += std::string("\n  ") + kNames[i] + ": " + ::testing::PrintToString(all[i]);
        return text;
    }

    // The window filling the screen's work area, as the user left it.
    std::unique_ptr<MainFrame> openWindow()
    {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        auto frame = makeFrame();
        frame->window().move(work.topLeft());
        frame->window().resize(work.size());
        frame->window().show();
        pump();
        return frame;
    }

    static bool showsInActivePane(MainFrame& frame, const XpString& path)
    {
        const XpSharedPtr<PreviewPane> pane = frame.previewViewManager().activePane();
        const XpSharedPtr<Preview> preview = pane ? pane->getPreview() : XpSharedPtr<Preview>();
        return preview && preview->getPath() == path && preview->isCompleted();
    }
};

} // namespace

TEST_F(MainFramePalettesRestartTest, PalettesComeBackAsTheyWent)
{
    struct Case {
        const char* what;
        xpfixtures::RawFormat format;
        const char* extension;
        int32_t stripMode;   // the thumbnails beside (0) or below (1) the previews
    };
    const Case cases[] = {
        {"a .VZK picture, the strip below", xpfixtures::RawFormat::Vzk, "VZK", 1},
        {"a .QM2 picture, the strip beside", xpfixtures::RawFormat::Qm2, "QM2", 0},
        {"a .QMT picture, the strip below", xpfixtures::RawFormat::Qmt, "QMT", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string folder = std::string("walk-") + k.extension;
        const XpString picture = writeRaw(folder + "/walk." + k.extension, k.format);
        const XpString other = writeRaw(folder + "/other." + k.extension, k.format);
        const XpString workspace = Path(folder + "/walk.PLW");

        std::array<PaletteSeen, 3> before;
        {
            // A file "to open" keeps the start-up chooser away.
            pendingOpenList() = {XpString(u"pending")};
            auto frame = openWindow();
            frame->configuration().layoutMode() = true;
            frame->configuration().thumbnailMode() = k.stripMode;
            PlWorkspaceChoosers choosers;
            choosers.addFiles = [&] { return std::vector<XpString>{picture, other}; };
            frame->workspaceManager().setChoosers(choosers);
            frame->window().commandAction(210)->trigger();
            ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead({picture, other}) && fileCount(*frame) == 2; }));
            clickFile(*frame, picture, Qt::NoModifier, true);
            ASSERT_TRUE(waitFor([&] { return showsInActivePane(*frame, picture); }));
            // The three palettes turned on through the View menu.
            for (const uint32_t item : kItems) {
                QAction* action = frame->window().commandAction(item);
                ASSERT_TRUE(action && action->isEnabled()) << item;
                if (!action->isChecked())
                    action->trigger();
            }
            ASSERT_TRUE(waitFor([&] {
                for (const PaletteSeen& s : seen(*frame))
                    if (!s.shown || !s.ticked || !s.enabled)
                        return false;
                return true;
            })) << describe(seen(*frame));
            pump(20);
            before = seen(*frame);
            frame->workspaceManager().setSaveAsChooser([workspace] { return workspace; });
            frame->window().commandAction(203)->trigger();
            ASSERT_TRUE(XpFileOperation::FileExists(workspace));
            // The user ends the program.
            frame->window().close();
            pump();
        }

        // The program started again with the workspace, as from its icon.
        const std::vector<XpString> list = {workspace};
        pendingOpenList() = list;
        auto frame = openWindow();
        ASSERT_NE(frame->pipeDispatcher(), nullptr);
        frame->pipeDispatcher()->dispatchPipeMessages(openListMessages(list));
        ASSERT_TRUE(waitFor([&] { return fileCount(*frame) == 2 && showsInActivePane(*frame, picture); }));
        // Every palette as it went, without a click.
        EXPECT_TRUE(waitFor([&] { return seen(*frame) == before; }))
            << "after the restart:" << describe(seen(*frame)) << "\nbefore it:" << describe(before);
        pump(20);
        const std::array<PaletteSeen, 3> restarted = seen(*frame);
        EXPECT_EQ(restarted, before) << "after the restart, settled:" << describe(restarted)
                                     << "\nbefore it:" << describe(before);

        // The first click on the picture's thumbnail moves nothing.
        clickFile(*frame, picture, Qt::NoModifier, true);
        pump(20);
        EXPECT_EQ(seen(*frame), restarted) << "after the first click:" << describe(seen(*frame))
                                           << "\nbefore it:" << describe(restarted);
        frame->window().close();
        frame.reset();
        pendingOpenList().clear();
    }
}

} // namespace main_frame_palettes_restart_test
