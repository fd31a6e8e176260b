// pellora's View > Show or Hide All Palettes is a round trip: showing all
// brings back exactly the palettes hiding all hid, each under the rule it
// showed by before (the development settings with the active pane's RAW
// picture, also beside a JPEG in the selection; the navigator while the
// fit is off), whether by the menu item or by its keys. Headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "MainFrameFixture.h"
#include "fixtures/raw/RawFileWriter.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/preview/NavigationWindow.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "pellora/workspace/WorkspaceManager.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/JpegMaker.h"

namespace main_frame_palettes_round_trip_test {

using namespace pellora;

namespace {

// What shows of the palettes, and the navigator's setting.
struct Shown {
    bool information = false;
    bool settings = false;
    bool histogram = false;
    bool navigator = false;
    bool navigatorSetting = false;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "information " << s.information << ", settings " << s.settings << ", histogram " << s.histogram
               << ", navigator " << s.navigator << " (setting " << s.navigatorSetting << ")";
}

class MainFramePalettesRoundTripTest : public pellora_test::MainFrameFixture {
protected:
    XpString writeRaw(const std::string& name, xpfixtures::RawFormat format)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : 1;
        options.width = 1600;
        options.height = 1200;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return WriteBytes("pictures/" + name, raw.bytes);
    }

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

    static Shown shown(MainFrame& frame)
    {
        Shown s;
        s.information = frame.informationPalette() && frame.informationPalette()->isVisible();
        s.settings = frame.parametersPalette() && frame.parametersPalette()->isVisible();
        s.histogram = frame.histogramPalette() && frame.histogramPalette()->isVisible();
        const XpSharedPtr<PreviewPane> pane = frame.previewViewManager().activePane();
        s.navigator = pane && pane->navigator() && !pane->navigator()->isHidden();
        s.navigatorSetting = frame.configuration().paletteNavigation().get();
        return s;
    }

    enum class Way { MenuItem, Keys };

    // View > Show or Hide All Palettes, by its item or by Alt+V and its key.
    static void showOrHideAll(MainFrame& frame, Way way)
    {
        if (way == Way::MenuItem) {
            frame.window().commandAction(360)->trigger();
            return;
        }
        ASSERT_TRUE(waitFor([&] {
            if (!frame.window().isActiveWindow())
                frame.window().activateWindow();
            return frame.window().isActiveWindow() && QApplication::focusWidget();
        })) << "the window takes no keys";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
        QMenu* view = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible())
                    view = menu;
            return view != nullptr;
        })) << "Alt+V opened no menu";
        QTest::keyClick(view, Qt::Key_A);
        waitFor([&] { return !view->isVisible(); });
    }
};

} // namespace

TEST_F(MainFramePalettesRoundTripTest, ShowAllBringsBackWhatHideAllHid)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> items; // the View menu's palette items on
        bool withJpeg = false;       // the JPEG selected beside the RAW file
        bool fit = true;
    };
    const Case cases[] = {
        {"histogram and development settings, the RAW file and a JPEG", {364, 363}, true},
        {"histogram and development settings, the RAW file", {364, 363}},
        {"histogram and navigator, fit off", {364, 361}, false, false},
        {"histogram and navigator, fit on", {364, 361}, false, true},
        {"information and development settings, the RAW file and a JPEG", {362, 363}, true},
    };
    const xpfixtures::RawFormat formats[] = {xpfixtures::RawFormat::Vzk, xpfixtures::RawFormat::Qm2,
                                             xpfixtures::RawFormat::Qmt};
    const char* const extensions[] = {"VZK", "QM2", "QMT"};
    std::vector<XpString> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(writeRaw(std::string("scene.") + extensions[i], formats[i]));
    const XpString jpeg = writeJpeg("blue.jpg");
    pictures.push_back(jpeg);
    auto frame = frameWithImported(pictures);
    // The program's window: its keys are the program's.
    m_app.setMainFrame(&frame->window());
    LfConfiguration& c = frame->configuration();
    ASSERT_TRUE(c.layoutMode().get());

    for (int f = 0; f < 3; ++f) {
        const XpString& raw = pictures[size_t(f)];
        for (const Case& k : cases) {
            for (const Way way : {Way::MenuItem, Way::Keys}) {
                SCOPED_TRACE(std::string(extensions[f]) + ": " + k.name +
                             (way == Way::MenuItem ? ", menu item" : ", keys"));
                for (LfConfiguration::BoolValue* palette : {&c.paletteImageInfo(), &c.paletteNavigation(),
                                                            &c.paletteDevelopmentInfo(), &c.paletteHistogramInfo()})
                    *palette = false;
                c.previewMode() = k.fit;
                if (!k.fit)
                    frame->window().commandAction(344)->trigger();
                // The palettes as the user left them (the development
                // settings' item is there for RAW files alone).
                const auto on = [&](uint32_t item) { return std::count(k.items.begin(), k.items.end(), item) > 0; };
                c.paletteImageInfo() = on(362);
                c.paletteDevelopmentInfo() = on(363);
                c.paletteHistogramInfo() = on(364);
                c.paletteNavigation() = on(361);
                // With the JPEG: the JPEG clicked first, the RAW file added,
                // which the pane shows.
                if (k.withJpeg)
                    clickFile(*frame, jpeg, Qt::NoModifier, true);
                clickFile(*frame, raw, k.withJpeg ? Qt::ControlModifier : Qt::NoModifier, true);
                ASSERT_TRUE(waitFor([&] {
                    const XpSharedPtr<Preview> p = frame->previewViewManager().activePane()->getPreview();
                    return p && p->getPath() == raw && p->isCompleted();
                }));
                // The palettes turned on are up, the development settings
                // following the RAW picture in the pane.
                Shown expected;
                expected.information = on(362);
                expected.settings = on(363);
                expected.histogram = on(364);
                expected.navigatorSetting = on(361);
                expected.navigator = on(361) && !k.fit;
                ASSERT_TRUE(waitFor([&] { return shown(*frame) == expected; }))
                    << shown(*frame) << "; expected " << expected;

                showOrHideAll(*frame, way);
                if (HasFatalFailure())
                    return;
                EXPECT_TRUE(waitFor([&] { return shown(*frame) == Shown(); })) << "hidden: " << shown(*frame);
                showOrHideAll(*frame, way);
                if (HasFatalFailure())
                    return;
                EXPECT_TRUE(waitFor([&] { return shown(*frame) == expected; })) << "shown again: " << shown(*frame);
                // The navigator's rule once the fit goes.
                if (k.fit && expected.navigatorSetting) {
                    frame->window().commandAction(344)->trigger();
                    EXPECT_TRUE(waitFor([&] { return shown(*frame).navigator; })) << "no navigator with the fit off";
                }
            }
        }
    }
}

} // namespace main_frame_palettes_round_trip_test
