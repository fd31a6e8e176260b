// What a second start's hand-over does to pellora's windows: the main
// window comes to the front, and the palettes the settings show come back
// with it and go up after it, so that they stand above it. Headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "BrowserTestFiles.h"
#include "MainFrameFixture.h"
#include "base/XpPipeMessage.h"
#include "pellora/app/MainFrame.h"
#include "pellora/app/PipeDispatcher.h"
#include "pellora/app/PlPalettes.h"
#include "pellora/common/LfConfiguration.h"

namespace main_frame_hand_over_test {

using namespace pellora;

namespace {

// Notes which window went up, in order.
class RaiseOrder : public QObject {
public:
    explicit RaiseOrder(std::vector<std::string>& order) : m_order(order) {}
    void watch(QWidget& window, const std::string& name)
    {
        window.setProperty("raiseName", QString::fromStdString(name));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            m_order.push_back(watched->property("raiseName").toString().toStdString());
        return false;
    }

private:
    std::vector<std::string>& m_order;
};

class MainFrameHandOver : public pellora_test::MainFrameFixture {};

} // namespace

// The Information and Histogram palettes ticked and shown in the preview
// layout, then the window minimised, and the palettes with it as a window
// manager minimises them: a second start asks pellora to come to the front,
// and the window comes back with both palettes, which go up after it.
TEST_F(MainFrameHandOver, PalettesStandAboveTheirWindowAfterAHandOver)
{
    const XpString picture = WriteBytes("pics/a.jpg", browsertest::jpegOf(48, 32, 200, 60, 40));
    auto frame = frameWithImported({picture});
    LfConfiguration& c = frame->configuration();
    c.layoutMode() = true;
    c.paletteImageInfo() = true;
    c.paletteHistogramInfo() = true;
    showInPlace(*frame, picture);
    frame->workspaceManager().updateSelectionState();
    frame->updateMenuDisplay();
    QWidget& window = frame->window();
    QWidget* information = frame->informationPalette();
    QWidget* histogram = frame->histogramPalette();
    ASSERT_TRUE(information && histogram);
    ASSERT_TRUE(waitFor([&] { return information->isVisible() && histogram->isVisible(); }));
    settle(*frame);

    for (QWidget* minimised : {&window, information, histogram})
        minimised->setWindowState(minimised->windowState() | Qt::WindowMinimized);
    pump(10);
    std::vector<std::string> order;
    RaiseOrder watcher(order);
    watcher.watch(window, "main window");
    watcher.watch(*information, "information");
    watcher.watch(*histogram, "histogram");
    frame->pipeDispatcher()->dispatchPipeMessages({encodePipeMessage(PipeMessage{XpString(), kPipeCommandActivate, 0})});
    pump(10);

    EXPECT_FALSE(window.isMinimized());
    for (QWidget* palette : {information, histogram})
        EXPECT_TRUE(palette->isVisible() && !palette->isMinimized()) << "ticked, and back with its window";
    // The last time the main window went up, both palettes went up after it.
    const auto last = std::find(order.rbegin(), order.rend(), "main window");
    ASSERT_NE(last, order.rend()) << "the main window comes to the front";
    const std::vector<std::string> after(order.rbegin(), last);
    for (const char* palette : {"information", "histogram"})
        EXPECT_NE(std::find(after.begin(), after.end(), palette), after.end())
            << palette << " is not raised after the main window: " << ::testing::PrintToString(order);
}

} // namespace main_frame_hand_over_test
