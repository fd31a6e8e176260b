#include <gtest/gtest.h>

#include <Qt>

#include <cmath>
#include <limits>
#include <vector>

#include "pellora/preview/PreviewPaneGeometry.h"

namespace preview_pane_geometry_test {

using namespace pellora;

TEST(PreviewPaneGeometry, VisibleImageRectangleIsClampedAndCentred)
{
    struct Case {
        XpSize image;
        XpPoint scroll;
        XpSize pane;
        double zoom;
        XpRect expected;
    };
    const std::vector<Case> cases = {
        // Smaller than the pane: centred, negative left and top.
        {{300, 200}, {0, 0}, {800, 600}, 1.0, {-250, -200, 550, 400}},
        {{300, 200}, {999, -999}, {800, 600}, 1.0, {-250, -200, 550, 400}},
        // Scrolled past the right edge at 200 %: clamped to the image.
        {{4000, 3000}, {3900, 0}, {800, 600}, 2.0, {3600, 0, 4000, 300}},
        {{4000, 3000}, {-50, -70}, {800, 600}, 2.0, {0, 0, 400, 300}},
        // Half the pane in image pixels at 50 %: an odd surplus truncates.
        {{1001, 3000}, {0, 10}, {800, 600}, 0.5, {-300, 10, 1300, 1210}},
        // No image, a collapsed pane or an unusable ratio: nothing.
        {{0, 0}, {0, 0}, {800, 600}, 1.0, {}},
        {{300, 200}, {0, 0}, {0, 600}, 1.0, {}},
        {{300, 200}, {0, 0}, {800, 600}, 0.0, {}},
        {{300, 200}, {0, 0}, {800, 600}, std::nan(""), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewVisibleImageRect(c.image, c.scroll, c.pane, c.zoom), c.expected)
            << c.image.x << "x" << c.image.y << " zoom " << c.zoom;
}

TEST(PreviewPaneGeometry, FitOffPaintingKeepsScrollPlusDragAndFramesANarrowImage)
{
    // A narrow image: drawn between the black bars of the inner rectangle.
    const PreviewPaintRects narrow =
        previewPaintRectsFitOff({300, 2000}, {40, 100}, {0, 0}, XpRect(0, 0, 800, 600), 1.0);
    EXPECT_EQ(narrow.inner, XpRect(251, 1, 549, 599));  // (250, 0, 550, 600) shrunk by 1
    EXPECT_EQ(narrow.source, XpRect(0, 100, 300, 700));
    EXPECT_EQ(narrow.destination, XpRect(251, 0, 549, 600));
    // The clamped position is kept; scroll + drag offset is unchanged.
    EXPECT_EQ(narrow.scroll, XpPoint(-250, 100));
    EXPECT_EQ(narrow.scroll.x + narrow.dragOffset.x, 40);
    EXPECT_EQ(narrow.scroll.y + narrow.dragOffset.y, 100);

    // A drag past the edge: the surplus stays in the drag offset.
    const PreviewPaintRects edge =
        previewPaintRectsFitOff({4000, 3000}, {3500, 0}, {300, -20}, XpRect(0, 0, 800, 600), 1.0);
    EXPECT_EQ(edge.source, XpRect(3200, 0, 4000, 600));
    EXPECT_EQ(edge.destination, XpRect(0, 0, 800, 600));
    EXPECT_EQ(edge.scroll, XpPoint(3200, 0));
    EXPECT_EQ(edge.dragOffset, XpPoint(600, -20));

    // Nothing to draw: the positions stay and everything is black.
    const PreviewPaintRects none = previewPaintRectsFitOff({0, 0}, {5, 6}, {7, 8}, XpRect(0, 0, 800, 600), 1.0);
    EXPECT_EQ(none.inner, XpRect());
    EXPECT_EQ(none.scroll, XpPoint(5, 6));
    EXPECT_EQ(none.dragOffset, XpPoint(7, 8));
}

TEST(PreviewPaneGeometry, FitRatioAndFittedRectangle)
{
    EXPECT_EQ(previewFittedRect({4000, 3000}, XpRect(0, 0, 800, 800)), XpRect(0, 100, 800, 700));
    EXPECT_DOUBLE_EQ(previewFitRatio({4000, 3000}, {800, 800}), 0.2);
    EXPECT_DOUBLE_EQ(previewFitRatio({100, 100}, {800, 400}), 4.0);
    // A collapsed pane or an empty image: ratio 1, no division.
    EXPECT_DOUBLE_EQ(previewFitRatio({4000, 3000}, {0, 400}), 1.0);
    EXPECT_DOUBLE_EQ(previewFitRatio({0, 3000}, {800, 400}), 1.0);
    EXPECT_EQ(previewFittedRect({0, 0}, XpRect(0, 0, 800, 800)), XpRect());
}

TEST(PreviewPaneGeometry, TilesMapFromTheDevelopedImageOntoTheScreen)
{
    // Source 400 x 300 image pixels shown on 800 x 600 (kx = 0.5), image area at (100, 50).
    const XpRect source(200, 100, 600, 400);
    const XpRect destination(0, 0, 800, 600);
    const auto tile = previewTileDraw(XpRect(256, 0, 512, 256), source, destination, XpPoint(100, 50));
    ASSERT_TRUE(tile);
    // left = trunc((256 - 200) / 0.5 + 0) = 112, right = left + trunc(256 / 0.5 + 0.5) = 624
    EXPECT_EQ(tile->destination, XpRect(112, 0, 624, 312));
    EXPECT_EQ(tile->source, XpRect(356, 150, 612, 306));  // the cut tile in full-image coordinates
    // Fractional scales truncate the left and round the width.
    const auto odd = previewTileDraw(XpRect(0, 0, 100, 100), XpRect(0, 0, 300, 300), XpRect(10, 20, 210, 220),
                                     XpPoint(0, 0));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->destination, XpRect(10, 20, 77, 87));  // 100 / 1.5 + 0.5 = 67.17
    EXPECT_FALSE(previewTileDraw(XpRect(0, 0, 100, 100), source, destination, XpPoint(0, 0)));
    EXPECT_FALSE(previewTileDraw(XpRect(0, 0, 100, 100), XpRect(0, 0, 300, 300), XpRect(), XpPoint(0, 0)));

    // The base picture (a quarter of the image area) stands for the source at its own scale.
    EXPECT_EQ(previewBaseSource(source, {4000, 3000}, {1000, 750}), XpRect(50, 25, 150, 100));
    EXPECT_EQ(previewBaseSource(source, {4000, 3000}, {0, 750}), XpRect());
}

TEST(PreviewPaneGeometry, GridLinesAreAnchoredAtTheImageOrigin)
{
    const XpRect pane(0, 0, 800, 600);
    EXPECT_TRUE(previewGridLines(1, false, pane, XpRect(), XpRect(0, 0, 400, 300), {30, 0}, 2.0).xs.empty());
    // Grid 50 at 200 %, scrolled to image x 30: lines 50 screen pixels apart from 40.
    const XpRect visible = previewVisibleImageRect({4000, 3000}, {30, 0}, {800, 600}, 2.0);
    const PreviewGridLines zoomed = previewGridLines(50, false, pane, XpRect(), visible, {30, 0}, 2.0);
    ASSERT_GE(zoomed.xs.size(), 3u);
    EXPECT_EQ(zoomed.xs[0], -10);  // drawn from outside the pane
    EXPECT_EQ(zoomed.xs[1], 40);
    EXPECT_EQ(zoomed.xs[2], 90);
    EXPECT_EQ(zoomed.ys.front(), 0);
    // A narrow centred image: the grid starts at its left edge.
    const XpRect narrow = previewVisibleImageRect({300, 2000}, {0, 0}, {800, 600}, 1.0);
    const PreviewGridLines centred = previewGridLines(100, false, pane, XpRect(), narrow, {-250, 0}, 1.0);
    EXPECT_EQ(centred.area, XpRect(250, 0, 550, 600));
    EXPECT_EQ(centred.xs, (std::vector<int32_t>{250, 350, 450}));
    // Fit on: the fitted rectangle, phase 0.
    const PreviewGridLines fitted =
        previewGridLines(200, true, pane, XpRect(100, 0, 700, 600), XpRect(), {0, 0}, 1.0);
    EXPECT_EQ(fitted.xs, (std::vector<int32_t>{100, 300, 500}));
}

TEST(PreviewPaneGeometry, ZoomAtTheMouseBringsThePointToTheCentre)
{
    // At 100 %, scrolled to (1000, 500): the mouse at (100, 60) is image point (1100, 560).
    const XpPoint point = previewImagePointAt({100, 60}, {1000, 500}, 1.0);
    EXPECT_EQ(point, XpPoint(1100, 560));
    // After the step to 200 % the pane (800 x 600) centres it: target (900, 410).
    EXPECT_EQ(previewCenterOnStep(point, {1000, 500}, {800, 600}, 2.0), XpPoint(900 - 1000, 410 - 500));
    EXPECT_EQ(previewCenterOnStep(point, {1000, 500}, {800, 600}, 0.0), XpPoint(0, 0));
}

TEST(PreviewPaneGeometry, NavigatorPlacement)
{
    EXPECT_FALSE(previewNavigatorPlace(true, true, true, {4000, 3000}, {800, 600}));
    EXPECT_FALSE(previewNavigatorPlace(false, false, true, {4000, 3000}, {800, 600}));
    EXPECT_FALSE(previewNavigatorPlace(false, true, false, {4000, 3000}, {800, 600}));
    // A collapsed pane or an empty image computes nothing.
    EXPECT_FALSE(previewNavigatorPlace(false, true, true, {4000, 3000}, {0, 0}));
    EXPECT_FALSE(previewNavigatorPlace(false, true, true, {0, 3000}, {800, 600}));
    const auto place = previewNavigatorPlace(false, true, true, {4000, 3000}, {800, 600});
    ASSERT_TRUE(place);
    EXPECT_EQ(place->size, XpSize(120, 90));
    EXPECT_EQ(place->itemRect, XpRect(-128, -98, -8, -8));
    EXPECT_DOUBLE_EQ(place->scale, 116.0 / 4000);
}

TEST(PreviewPaneGeometry, KeysAndWheelScrollByFixedImagePixels)
{
    struct Case {
        int32_t key;
        XpPoint step;
    };
    const std::vector<Case> cases = {
        {Qt::Key_PageUp, {0, -256}},       {Qt::Key_PageDown, {0, 256}},     {Qt::Key_End, {0, 134217728}},
        {Qt::Key_Home, {0, -134217729}},   {Qt::Key_Left, {-32, 0}},          {Qt::Key_Right, {32, 0}},
        {Qt::Key_Up, {0, -32}},            {Qt::Key_Down, {0, 32}},           {Qt::Key_A, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewKeyScrollStep(c.key), c.step) << c.key;
    EXPECT_EQ(previewWheelScrollStep(0, 120), XpPoint(0, -20));
    EXPECT_EQ(previewWheelScrollStep(-240, -120), XpPoint(40, 20));
    EXPECT_EQ(previewWheelScrollStep(0, 7), XpPoint(0, -1));
    // End then Home from anywhere reach the bottom and the top.
    const XpPoint end = previewKeyScrollStep(Qt::Key_End);
    EXPECT_EQ(previewVisibleImageRect({4000, 3000}, {0, 500 + end.y}, {800, 600}, 1.0).bottom, 3000);
    const XpPoint home = previewKeyScrollStep(Qt::Key_Home);
    EXPECT_EQ(previewVisibleImageRect({4000, 3000}, {0, 500 + home.y}, {800, 600}, 1.0).top, 0);
}

} // namespace preview_pane_geometry_test
