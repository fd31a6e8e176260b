// What the windows ask of a monitor list: how much of a rectangle lies on
// the work areas, whether it meets one, and the primary work area.

#include <gtest/gtest.h>

#include <vector>

#include "ui/UiMonitors.h"

namespace ui_monitors_test {

namespace {

const XpRect kScreen(0, 0, 1920, 1080);
const XpRect kWork(0, 0, 1920, 1040);

TEST(UiMonitorsTest, VisibleFractionAndPrimaryWorkArea)
{
    const std::vector<UiMonitor> monitors = {{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false},
                                             {kScreen, kWork, true}};
    struct Case {
        XpRect rect;
        double fraction;
        bool intersects;
    } cases[] = {
        {{1720, 100, 2120, 300}, 1.0, true},   // across both monitors
        {{-200, 0, 200, 100}, 0.5, true},      // half on the primary
        {{100, 1000, 200, 1080}, 0.5, true},   // half on the task bar
        {{500, 500, 500, 900}, 0.0, false},    // no width
        {{4000, 0, 4100, 100}, 0.0, false},    // off every monitor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top);
        EXPECT_DOUBLE_EQ(visibleFraction(monitors, c.rect), c.fraction);
        EXPECT_EQ(intersectsAny(monitors, c.rect), c.intersects);
    }
    // Overlapping work areas count twice.
    const std::vector<UiMonitor> mirrored = {{kScreen, kWork, false}, {kScreen, kWork, true}};
    EXPECT_DOUBLE_EQ(visibleFraction(mirrored, XpRect(0, 0, 100, 100)), 2.0);
    EXPECT_EQ(primaryIndex(monitors), 1);
    EXPECT_EQ(primaryIndex(mirrored), 1);
    EXPECT_EQ(primaryIndex({}), -1);
    EXPECT_EQ(workArea(monitors, 1), kWork);
    EXPECT_TRUE(workArea(monitors, 2).IsEmpty());
    EXPECT_TRUE(workArea(monitors, -1).IsEmpty());
}

TEST(UiMonitorsTest, ATenthIsATenthWhateverTheRoundingMode)
{
    // The process computes with rounding toward zero; a share of exactly a
    // tenth must still compare equal to 0.1.
    const std::vector<UiMonitor> monitors = {{kScreen, kWork, true}};
    EXPECT_EQ(visibleFraction(monitors, XpRect(1820, 0, 2820, 1000)), 0.1);
    EXPECT_LT(visibleFraction(monitors, XpRect(1830, 0, 2830, 1000)), 0.1);
}

} // namespace

} // namespace ui_monitors_test
