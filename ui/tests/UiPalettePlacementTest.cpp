#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/UiPalettePlacement.h"

namespace ui_palette_placement_test {

namespace {

UiMonitor monitor(int32_t left, int32_t right, bool primary)
{
    UiMonitor m;
    m.monitor = XpRect(left, 0, right, 1080);
    m.workArea = XpRect(left, 0, right, 1040);
    m.primary = primary;
    return m;
}

TEST(UiPalettePlacementTest, StoredCornerComesBackOnlyOnAScreen)
{
    // The primary screen is the second one, right of a smaller one.
    const std::vector<UiMonitor> screens = {monitor(-1280, 0, false), monitor(0, 1920, true)};
    const QSize size(350, 600);
    struct Case {
        std::optional<QPoint> stored;
        QPoint expected;
    };
    const Case cases[] = {
        {std::nullopt, QPoint(1920 - 350, 0)},        // never stored: top right of the primary screen
        {QPoint(100, 200), QPoint(100, 200)},         // on the primary screen
        {QPoint(-1000, 10), QPoint(-1000, 10)},       // on the other screen
        {QPoint(1900, 500), QPoint(1900, 500)},       // partly off, still reachable
        {QPoint(4000, 100), QPoint(1920 - 350, 0)},   // on a screen that is gone
        {QPoint(100, -700), QPoint(1920 - 350, 0)},   // above every screen
        {QPoint(-1280 - 350, 0), QPoint(1920 - 350, 0)}, // just left of the left edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiPalettePlacement(screens, c.stored, size), c.expected)
            << (c.stored ? c.stored->x() : -1) << "," << (c.stored ? c.stored->y() : -1);

    // Without a primary screen the first one serves; without screens, the origin.
    EXPECT_EQ(uiPalettePlacement({monitor(0, 1024, false)}, std::nullopt, size), QPoint(1024 - 350, 0));
    EXPECT_EQ(uiPalettePlacement({}, QPoint(50, 50), size), QPoint(0, 0));
}

} // namespace

} // namespace ui_palette_placement_test
