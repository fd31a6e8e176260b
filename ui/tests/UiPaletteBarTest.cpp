#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QMainWindow>
#include <QPushButton>

#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiFrame.h"
#include "ui/UiMonitors.h"
#include "ui/UiPaletteBar.h"

namespace ui_palette_bar_test {

namespace {

class MainFrame final : public UiFrame {};

class UiPaletteBarTest : public ::testing::Test {
protected:
    UiPaletteBarTest()
    {
        app.setMainFrame(&mainFrame);
        owner.resize(640, 480);
        owner.show();
    }

    // Follows the reports of a palette.
    void listen(UiPaletteBar& palette, const std::string& name)
    {
        palette.setVisibilityListener([this, name](UiPaletteBar&, bool visible) {
            reports.push_back(name + (visible ? " shown" : " hidden"));
        });
    }

    UiApp app;
    MainFrame mainFrame;
    QMainWindow owner;
    std::vector<std::string> reports;
};

TEST_F(UiPaletteBarTest, FloatsWithItsFrameAtThePoint)
{
    UiPaletteBar palette(&owner, 200);
    palette.resize(120, 80);
    palette.floatAt(QPoint(300, 200));
    EXPECT_TRUE(palette.isVisible());
    EXPECT_TRUE(palette.isWindow());
    EXPECT_EQ(palette.controlId(), 200u);

    const QRect frame = palette.floatingFrameRect();
    EXPECT_EQ(frame.topLeft(), QPoint(300, 200));
    EXPECT_TRUE(frame.contains(palette.geometry()));

    palette.floatAt(QPoint(-50, 20));
    EXPECT_EQ(palette.floatingFrameRect().topLeft(), QPoint(-50, 20));
}

// The window system reports the places asked for one after the other: a
// window seen at a place the palette asked for before its last is no move
// of the user's, a window anywhere else is.
TEST_F(UiPaletteBarTest, AnEarlierPlaceReportedLateIsNoMoveOfTheUsers)
{
    UiPaletteBar palette(&owner, 200);
    palette.resize(120, 80);
    palette.floatAt(QPoint(300, 200));
    // On the screen and settled.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    palette.placeAt(QPoint(340, 260));
    palette.placeAt(QPoint(380, 300));
    // The window where the window system reports it.
    auto reported = [&palette](const QPoint& by) {
        palette.setGeometry(QRect(palette.geometry().topLeft() + by, palette.size()));
    };
    reported(QPoint(-80, -100));
    EXPECT_FALSE(palette.movedByUser()) << "the first place, reported late";
    EXPECT_FALSE(palette.userPlace().has_value());
    reported(QPoint(40, 60));
    EXPECT_FALSE(palette.movedByUser()) << "the second place";
    reported(QPoint(40, 40));
    EXPECT_FALSE(palette.movedByUser()) << "the last place";
    // Where the frame's corner is: a frame taken away as the window was
    // hidden, reported late.
    const QMargins frame = palette.frameMargins();
    reported(-QPoint(frame.left(), frame.top()));
    EXPECT_EQ(palette.movedByUser(), windowPositionsHonoured() && frame.isNull()) << "the frame's corner";
    reported(QPoint(frame.left(), frame.top()) + QPoint(10, 10));
    EXPECT_EQ(palette.movedByUser(), windowPositionsHonoured()) << "where the palette never was";
}

// Where the palette's frame does not fit the work area at its place, the
// window stands as near as it fits (a window manager would move it by its
// own rules, not always telling), its place stays the one given, and the
// window goes there as soon as it fits. A window moved away stays put.
TEST_F(UiPaletteBarTest, AWindowTooLargeForItsPlaceStandsOnTheWorkAreaUntilItFits)
{
    UiPaletteBar palette(&owner, 200);
    const XpRect area(0, 20, 1000, 700);
    palette.setMonitorSource([area] { return std::vector<UiMonitor>{{XpRect(0, 0, 1000, 720), area, true}}; });
    const QPoint place(900, 500);
    palette.resize(150, 300);
    palette.floatAt(place);
    const QMargins frame = palette.frameMargins();
    auto standing = [&palette, &frame] { return palette.geometry().marginsAdded(frame); };
    EXPECT_EQ(standing().bottomRight(), QPoint(999, 699)) << "its right and bottom edges on the work area's";
    EXPECT_EQ(palette.floatingFrameRect().topLeft(), place);
    EXPECT_FALSE(palette.movedByUser());

    palette.resize(80, 120);
    EXPECT_EQ(standing().topLeft(), place) << "small enough now";
    palette.resize(80, 400);
    EXPECT_EQ(standing().bottom(), 699) << "grown, kept on the work area";
    EXPECT_EQ(standing().left(), 900);
    palette.resize(150, 300);
    palette.placeAt(QPoint(-40, 0));
    EXPECT_EQ(standing().topLeft(), QPoint(0, 20)) << "nothing off its left or top edge";

    if (!windowPositionsHonoured())
        return;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    palette.setGeometry(QRect(QPoint(200, 200), palette.size()));
    palette.resize(150, 200);
    EXPECT_EQ(palette.geometry().topLeft(), QPoint(200, 200)) << "where the user put it";
    EXPECT_TRUE(palette.movedByUser());
}

TEST_F(UiPaletteBarTest, OnlyHidesTheUserCausesAreReported)
{
    UiPaletteBar palette(&owner, 201);
    listen(palette, "histogram");
    palette.showBar(true);
    palette.showBar(false);             // the program's: not reported
    palette.showBar(false);             // hidden already: nothing
    palette.floatAt(QPoint(10, 10));
    palette.close();                    // the close box: reported
    palette.showBar(true);
    palette.suppressNextHideNotice();   // announced: not reported
    palette.hide();
    EXPECT_EQ(reports,
              (std::vector<std::string>{"histogram shown", "histogram shown", "histogram hidden", "histogram shown"}));

    // A palette inside a container goes and comes with the container
    // without a report of its own.
    reports.clear();
    UiPaletteBar container(&owner, 1000);
    auto* child = new UiPaletteBar(&owner, 204);
    child->setParent(&container);
    listen(*child, "exposure");
    child->showBar(true);
    container.showBar(true);
    container.showBar(false);
    container.showBar(true);
    EXPECT_EQ(reports, (std::vector<std::string>{"exposure shown"}));
    EXPECT_FALSE(child->isWindow());
    EXPECT_TRUE(child->isVisible());
}

TEST_F(UiPaletteBarTest, OpacityIsThePercentOfFullAlpha)
{
    UiPaletteBar palette(&owner, 202);
    palette.show();
    EXPECT_EQ(palette.opacityAlpha(), 255);
    for (const auto& [percent, alpha] :
         {std::pair{70, 178}, std::pair{100, 255}, std::pair{0, 0}, std::pair{50, 127}}) {
        palette.setOpacity(percent);
        EXPECT_EQ(palette.opacityAlpha(), alpha) << percent;
        EXPECT_EQ(qRound(palette.windowOpacity() * 255), alpha) << percent;
    }
}

TEST_F(UiPaletteBarTest, ControlsGoToThePaletteFirstThenThroughTheChain)
{
    std::vector<std::string> ran;
    UiPaletteBar palette(&owner, 131);
    auto* front = new QPushButton(&palette);    // the palette's own
    auto* toggle = new QPushButton(&palette);   // the main frame's
    auto* both = new QPushButton(&palette);     // both: the palette wins
    auto* orphan = new QPushButton(&palette);   // nobody's
    uiSetId(front, 1127);
    uiSetId(toggle, 32902);
    uiSetId(both, 1113);
    uiSetId(orphan, 1200);
    palette.mapCommand(1127, [&] { ran.push_back("palette 1127"); });
    palette.mapCommand(1113, [&] { ran.push_back("palette 1113"); });
    mainFrame.mapCommand(32902, [&] { ran.push_back("frame 32902"); });
    mainFrame.mapCommand(1113, [&] { ran.push_back("frame 1113"); });
    palette.show();

    app.commandRouter().idleUpdate();
    EXPECT_TRUE(front->isEnabled());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());

    for (QPushButton* button : {front, toggle, both})
        button->click();
    orphan->setEnabled(true);
    orphan->click();
    EXPECT_EQ(ran, (std::vector<std::string>{"palette 1127", "frame 32902", "palette 1113"}));
    EXPECT_EQ(uiFindControl(&palette, 32902), toggle);
    EXPECT_EQ(toggle->objectName(), QStringLiteral("32902"));
}

} // namespace

} // namespace ui_palette_bar_test
