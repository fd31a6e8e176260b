// The run mode's options of both programs, and the rectangle pulled onto a
// work area.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/UiMonitors.h"
#include "ui/UiRunOptions.h"

namespace ui_run_options_test {

TEST(UiRunOptionsTest, OptionsAreTakenOutOfTheArguments)
{
    std::vector<std::string> arguments = {"/input", "list", "--screenshot", "shot.png", "--time-limit", "30"};
    // The vector is edited in place: each option goes together with its value, so six entries
    // shrink to the two that are not run options, in their old order.
    const UiRunOptions options = uiTakeRunOptions(arguments, false);
    EXPECT_TRUE(options.error.empty()) << options.error;
    EXPECT_TRUE(options.isRunMode());
    EXPECT_EQ(options.screenshotPath.ToUtf8(), "shot.png");
    EXPECT_EQ(options.timeLimitSeconds, 30);
    EXPECT_EQ(arguments, (std::vector<std::string>{"/input", "list"}));

    struct Case {
        std::vector<std::string> arguments;
        bool acceptsExport;
        bool error;
    };
    // An export is an error only where the caller does not accept it. A missing value, a zero,
    // trailing letters and 86401, one second more than a day, are refused too, while a plain file
    // name is not.
    for (const Case& c : {Case{{"--export", "a.jpg"}, true, false}, Case{{"--export", "a.jpg"}, false, true},
                          Case{{"--screenshot"}, true, true}, Case{{"--time-limit", "0"}, true, true},
                          Case{{"--time-limit", "12x"}, true, true}, Case{{"--time-limit", "86401"}, true, true},
                          Case{{"a.VZK"}, true, false}}) {
        // The call changes its argument, and the case is const, so it works on a copy.
        std::vector<std::string> a = c.arguments;
        EXPECT_EQ(!uiTakeRunOptions(a, c.acceptsExport).error.empty(), c.error) << c.arguments[0];
    }
    std::vector<std::string> none = {"a.VZK"};
    EXPECT_FALSE(uiTakeRunOptions(none).isRunMode());
    EXPECT_EQ(uiTakeRunOptions(none).timeLimitSeconds, UiRunOptions::kDefaultTimeLimitSeconds);
}

TEST(UiRunOptionsTest, RectanglesArePulledOntoTheWorkArea)
{
    // The area is 1280 wide and 770 high (800 - 30). A 1000 x 700 rectangle fits and is only
    // moved.
    const XpRect area(0, 30, 1280, 800);
    const XpRect off = pullOntoWorkArea(XpRect(5000, 5000, 6000, 5700), area);
    EXPECT_EQ(off.Width(), 1000);
    EXPECT_EQ(off.Height(), 700);
    EXPECT_TRUE(off.left >= area.left && off.right <= area.right && off.top >= area.top && off.bottom <= area.bottom);
    // At 3100 x 2100 this one cannot fit, so both sides are cut to the area's.
    const XpRect big = pullOntoWorkArea(XpRect(-100, -100, 3000, 2000), area);
    EXPECT_EQ(big.Width(), area.Width());
    EXPECT_EQ(big.Height(), area.Height());
}

} // namespace ui_run_options_test
