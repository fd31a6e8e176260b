// pellora's main window as the program makes it: the controller over the
// real workspace manager, thumbnail browser and root panel, on the headless
// platform; a generated folder imported and shown; commands, placement,
// start and close.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScreen>

#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/XpTempDir.h"
#include "browser/BbUIView.h"
#include "pellora/BrowserViewManager.h"
#include "pellora/LfConfiguration.h"
#include "pellora/MainFrame.h"
#include "pellora/PelloraStartup.h"
#include "pellora/PelloraWinApp.h"
#include "pellora/PlMessageBoxHost.h"
#include "pellora/RootPanel.h"
#include "ui/UiStatusBar.h"
// Last: the JPEG library's header defines FAR.
#include "PelloraRunFolder.h"

using namespace pellora;

namespace {

// Answers every box with one answer and keeps the types.
class AnsweringBoxes : public PlMessageBoxHost {
public:
    int32_t show(int32_t type, const XpString& text) override
    {
        shown.push_back(std::to_string(type) + ":" + text.ToUtf8());
        return answer;
    }
    std::vector<std::string> shown;
    int32_t answer = 8;
};

int distance(QRgb a, uint8_t r, uint8_t g, uint8_t b)
{
    return std::abs(qRed(a) - r) + std::abs(qGreen(a) - g) + std::abs(qBlue(a) - b);
}

class MainFrameTest : public xpfixtures::XpTempDirTest {
protected:
    MainFrameTest()
    {
        pellora_test::copyShippedTables(m_resources, true);
        EXPECT_TRUE(m_app.startServices(XpString::FromUtf8(m_resources.Dir().string())));
        m_previousBoxes = setPlMessageBoxHost(&boxes);
        pendingOpenList().clear();
    }
    ~MainFrameTest() override
    {
        setPlMessageBoxHost(m_previousBoxes);
        pendingOpenList().clear();
        m_app.stopServices();
    }

    static void pump(int rounds = 5)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents();
    }

    // Pumps until the condition holds, at most 30 s.
    template <class F>
    static bool waitFor(F condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::unique_ptr<MainFrame> makeFrame()
    {
        auto frame = std::make_unique<MainFrame>(&m_app, XpString::FromUtf8(Native("settings")));
        frame->setStartupChooser([this] { ++choosers; });
        return frame;
    }

    xpfixtures::ScopedEnv m_config{"XDG_CONFIG_HOME", Native("config")};
    xpfixtures::ScopedEnv m_data{"XDG_DATA_HOME", Native("data")};
    xpfixtures::ScopedEnv m_cache{"XDG_CACHE_HOME", Native("cache")};
    xpfixtures::ScopedEnv m_registry{"XP_REGISTRY_DIR", Native("registry")};
    xpfixtures::XpTempDir m_resources{"PelloraMainFrameResources"};
    PelloraWinApp m_app;
    AnsweringBoxes boxes;
    PlMessageBoxHost* m_previousBoxes = nullptr;
    int choosers = 0;
};

} // namespace

TEST_F(MainFrameTest, ImportedFolderIsShownInBothLayouts)
{
    const std::vector<XpString> paths = pellora_test::writeRunFolder(*this, "pics", "input.plist");
    ASSERT_EQ(paths.size(), 4u);
    pendingOpenList() = paths;
    auto frame = makeFrame();
    frame->window().resize(1100, 760);
    frame->window().show();
    pump();
    for (const XpString& path : paths)
        frame->addPath(path, true, true);
    ASSERT_TRUE(waitFor([&] { return frame->allThumbnailsRead(paths); }));
    pump(20);

    for (const bool previewLayout : {true, false}) {
        SCOPED_TRACE(previewLayout ? "preview layout" : "thumbnail layout");
        frame->configuration().layoutMode() = previewLayout;
        bool allFound = false;
        QImage picture;
        // The view draws on its own timer: wait until every colour shows.
        const bool shown = waitFor([&] {
            frame->rootPanel().invalidate();
            pump();
            picture = frame->window().grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The browser view's part of the window.
            QWidget* view = frame->browserViewManager().getBrowserView()->window();
            const QRect area = view && frame->window().isAncestorOf(view)
                                   ? QRect(view->mapTo(&frame->window(), QPoint(0, 0)), view->size())
                                   : QRect();
            allFound = !area.isEmpty();
            if (area.isEmpty())
                return false;
            for (const pellora_test::RunImage& image : pellora_test::runImages()) {
                bool found = false;
                for (int y = area.top(); y <= area.bottom() && !found; y += 2)
                    for (int x = area.left(); x <= area.right() && !found; x += 2)
                        found = distance(picture.pixel(x, y), image.red, image.green, image.blue) <= 40;
                allFound = allFound && found;
            }
            return allFound;
        });
        xpSaveTestRender(picture, previewLayout ? QStringLiteral("pellora-main-window-preview.png")
                                                : QStringLiteral("pellora-main-window-thumbnails.png"));
        EXPECT_TRUE(shown);
    }
    EXPECT_EQ(choosers, 0) << "files on the command line keep the chooser away";
}
