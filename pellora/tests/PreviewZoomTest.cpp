/*
 * Checks the preview's zoom arithmetic without opening a window: one test feeds single ratios to
 * the validator, the other runs a table of states through the step function. Each call gets all
 * its input as arguments, so the order of tests and rows is free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pellora/preview/PreviewZoom.h"

namespace preview_zoom_test {

using namespace pellora;

TEST(PreviewZoom, RequestsAreClampedAndANumberThatIsNoneIsRefused)
{
    EXPECT_DOUBLE_EQ(previewValidateZoomRatio(5.0, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(previewValidateZoomRatio(0.1, 1.0), 0.25);
    EXPECT_DOUBLE_EQ(previewValidateZoomRatio(0.6, 1.0), 0.6);
    // NaN and both infinities return the second argument; infinity is not clamped to 4.0.
    EXPECT_DOUBLE_EQ(previewValidateZoomRatio(std::nan(""), 0.75), 0.75);
    EXPECT_DOUBLE_EQ(previewValidateZoomRatio(std::numeric_limits<double>::infinity(), 0.75), 0.75);
    EXPECT_DOUBLE_EQ(previewValidateZoomRatio(-std::numeric_limits<double>::infinity(), 2.0), 2.0);
}

TEST(PreviewZoom, StepsSlotTheFitRatioInBetweenTheFixedRatios)
{
    struct Case {
        PreviewZoomState from;
        // While `from.fit` is true, stepping starts at this ratio, not `from.zoom`: from {true,
        // 1.0} with 0.6, larger gives 0.75.
        double fitRatio;
        bool larger;
        PreviewZoomState expected;
    };
    const std::vector<Case> cases = {
        {{true, 1.0}, 0.6, true, {false, 0.75}},
        {{true, 1.0}, 0.6, false, {false, 0.5}},
        {{false, 0.75}, 0.6, false, {true, 0.6}},
        {{true, 1.0}, 0.5, true, {false, 0.75}},
        {{false, 0.75}, 0.5, false, {true, 0.5}},
        {{true, 1.0}, 0.2, false, {true, 1.0}},    // nowhere smaller: nothing
        {{true, 1.0}, 0.2, true, {false, 0.25}},
        {{false, 4.0}, 3.0, true, {false, 4.0}},   // stays at 400 %
        {{false, 4.0}, 5.0, true, {true, 4.0}},    // the fit ratio above 400 %: fit, the ratio clamped
        {{false, 0.25}, 0.3, false, {false, 0.25}},
        {{false, 0.25}, 0.2, false, {true, 0.25}},
        {{false, 1.0}, 0.8, true, {false, 2.0}},
        {{false, 2.0}, 3.0, true, {true, 3.0}},
        {{false, 1.0}, std::nan(""), true, {false, 1.0}},  // no usable fit ratio: nothing
    };
    for (const Case& c : cases) {
        const PreviewZoomState got = previewZoomStep(c.from, c.fitRatio, c.larger);
        // `fit` needs its own check because equal zooms can differ in mode, as {false, 4.0} and
        // {true, 4.0} do.
        EXPECT_EQ(got.fit, c.expected.fit) << c.from.zoom << " f " << c.fitRatio << (c.larger ? " larger" : " smaller");
        EXPECT_DOUBLE_EQ(got.zoom, c.expected.zoom) << c.from.zoom << " f " << c.fitRatio;
    }
}

} // namespace preview_zoom_test
