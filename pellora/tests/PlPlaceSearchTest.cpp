// The search for a palette's place inside its main window, held against
// the plain search that tries every place of the grid, on screens from a
// small laptop's to a 4K one, with the window's menus, bars, thumbnails
// and previews, palettes already placed, and seeded scatterings of
// rectangles (some without area, some given corner first).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QRect>
#include <QSize>

#include "pellora/app/PlPlaceSearch.h"

namespace pl_place_search_test {

using pellora::PlPlaceGrid;

namespace {

// Edges count by pixel: rectangles that merely touch do not intersect, so a place may sit flush
// against an obstacle. An empty list meets nothing, and a null rectangle (no width and no height)
// never intersects.
bool meets(const QRect& place, const std::vector<QRect>& others)
{
    for (const QRect& other : others)
        if (place.intersects(other))
            return true;
    return false;
}

// Every place, right to left, each column top to bottom.
std::optional<QRect> firstClearReference(const PlPlaceGrid& grid, const QSize& size, const std::vector<QRect>& obstacles)
{
    // QRect::right() is the last pixel inside, hence the + 1: in an area from 0 to 1365 a width of
    // 276 starts at x = 1090, flush right. The steps count from there, so with step 8 the last
    // column is x = 2, not the left edge itself. A size wider or taller than the room never enters
    // the loops and gives nullopt.
    for (int32_t x = grid.area.right() + 1 - size.width(); x >= grid.area.left(); x -= grid.step)
        for (int32_t y = grid.top; y + size.height() <= grid.area.bottom() + 1; y += grid.step) {
            const QRect place(QPoint(x, y), size);
            if (!meets(place, obstacles))
                return place;
        }
    return std::nullopt;
}

// Sums the overlap with each area separately, so pixels where two areas overlap count twice.
// Without an overlap QRect::intersected() gives an empty rectangle, which adds 0.
int64_t covered(const QRect& place, const std::vector<QRect>& areas)
{
    int64_t area = 0;
    for (const QRect& other : areas) {
        const QRect common = place.intersected(other);
        area += int64_t(common.width()) * common.height();
    }
    return area;
}

// Places that meet an excluded rectangle are dropped outright; the rest compete on the area they
// cover. The result is nullopt when the size does not fit or every place is excluded.
std::optional<QRect> leastCoveringReference(const PlPlaceGrid& grid, const QSize& size,
                                            const std::vector<QRect>& excluded, const std::vector<QRect>& first,
                                            const std::vector<QRect>& second)
{
    std::optional<QRect> best;
    std::pair<int64_t, int64_t> bestCost;
    for (int32_t x = grid.area.right() + 1 - size.width(); x >= grid.area.left(); x -= grid.step)
        for (int32_t y = grid.top; y + size.height() <= grid.area.bottom() + 1; y += grid.step) {
            const QRect place(QPoint(x, y), size);
            if (meets(place, excluded))
                continue;
            // Pairs compare by their first member, then their second: one pixel less of the first
            // areas outweighs any amount of the second, so (0, 9000) beats (1, 0).
            const std::pair<int64_t, int64_t> cost(covered(place, first), covered(place, second));
            // The strict comparison keeps the earliest place among equals, which is the rightmost
            // column and its highest top. The search under test has to break ties the same way.
            // bestCost is only compared once best is set.
            if (!best || cost < bestCost) {
                best = place;
                bestCost = cost;
            }
        }
    return best;
}

// Results are compared as text, so a failed check prints coordinates, and "none" can be matched
// against "none".
std::string shown(const std::optional<QRect>& place)
{
    if (!place)
        return "none";
    return std::to_string(place->x()) + "," + std::to_string(place->y()) + " " + std::to_string(place->width()) +
           "x" + std::to_string(place->height());
}

// A main window as pellora lays it out: menus and toolbar at the top, the
// preview bar, the thumbnail strip at the left or the bottom, two or four
// previews whose middles are kept clear.
struct Layout {
    QRect window;
    // First row below the menus; the grid of places starts here.
    int32_t clientTop;
    std::vector<QRect> bars;
    // Areas to keep clear if possible: the thumbnail strip and the middle of each preview. They
    // block the first search, but only add cost in the second.
    std::vector<QRect> clear;
    std::vector<QRect> previews;
};

Layout layoutOf(const QRect& window, bool stripLeft, int panes)
{
    Layout l;
    l.window = window;
    l.clientTop = window.top() + 50;
    l.bars = {QRect(window.left(), window.top() + 50, window.width(), 42),
              QRect(window.left(), window.bottom() - 22, window.width(), 23)};
    // What remains between the two bars: 50 + 42 rows are gone at the top and 23 at the bottom. A
    // window 768 high leaves rows 92 to 744, and the lower bar begins at 745.
    const QRect body(window.left(), window.top() + 92, window.width(), window.height() - 92 - 23);
    QRect strip = stripLeft ? QRect(body.left(), body.top(), 180, body.height())
                            : QRect(body.left(), body.bottom() - 150, body.width(), 151);
    l.clear.push_back(strip);
    const QRect panesArea = stripLeft ? QRect(strip.right() + 1, body.top(), body.width() - 180, body.height())
                                      : QRect(body.left(), body.top(), body.width(), body.height() - 151);
    // Four panes make a 2 by 2 grid; one or two stand side by side in a single row.
    const int columns = panes == 4 ? 2 : panes;
    const int rows = panes == 4 ? 2 : 1;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            // The division rounds down, so a leftover pixel stays outside the panes: a height of
            // 653 in two rows gives panes of 326 and one uncovered row at the bottom.
            const QRect pane(panesArea.left() + c * panesArea.width() / columns,
                             panesArea.top() + r * panesArea.height() / rows, panesArea.width() / columns,
                             panesArea.height() / rows);
            l.previews.push_back(pane);
            l.clear.push_back(QRect(pane.left() + pane.width() / 4, pane.top() + pane.height() / 4, pane.width() / 2,
                                    pane.height() / 2));
        }
    return l;
}

struct Screen {
    const char* what;
    QRect screen;
};

// The third screen lies wholly at negative x, from -2560 to -1, so rounding or clamping towards
// zero would show.
const Screen kScreens[] = {
    {"laptop", QRect(0, 0, 1366, 768)},
    {"full HD", QRect(0, 0, 1920, 1080)},
    {"second screen left of the first", QRect(-2560, 0, 2560, 1440)},
    {"4K", QRect(0, 0, 3840, 2160)},
};

// 640x900 does not fit the 768 rows of the laptop, so "none" is among the expected answers. 23x7
// is lower than the grid step of 8.
const QSize kSizes[] = {QSize(276, 178), QSize(300, 520), QSize(300, 100), QSize(640, 900), QSize(23, 7)};

} // namespace

TEST(PlPlaceSearch, ChoosesThePlacesOfTryingEveryPlace)
{
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.what);
        const QRect windows[] = {s.screen,
                                 QRect(s.screen.left() + 40, s.screen.top() + 30, s.screen.width() * 2 / 3,
                                       s.screen.height() * 3 / 4),
                                 // Partly off the screen.
                                 QRect(s.screen.right() - 700, s.screen.top() + 100, 1000, 600)};
        for (const QRect& window : windows)
            for (const bool stripLeft : {true, false})
                for (const int panes : {1, 2, 4}) {
                    const Layout l = layoutOf(window, stripLeft, panes);
                    SCOPED_TRACE(shown(window) + (stripLeft ? " strip left " : " strip below ") +
                                 std::to_string(panes) + " panes");
                    const QRect inner = window.intersected(s.screen);
                    // Places must stay on the visible part of the window and below its menus,
                    // whichever starts lower.
                    const PlPlaceGrid grid{inner, std::max(l.clientTop, inner.top()), 8};
                    const QRect menus(window.left(), window.top(), window.width(), l.clientTop - window.top());
                    const std::vector<QRect> taken = {QRect(inner.right() - 300, inner.top() + 100, 300, 200)};
                    for (const bool withTaken : {false, true}) {
                        std::vector<QRect> obstacles{menus};
                        obstacles.insert(obstacles.end(), l.bars.begin(), l.bars.end());
                        if (withTaken)
                            obstacles.insert(obstacles.end(), taken.begin(), taken.end());
                        // Copied before the areas to keep clear are appended: those must stay out
                        // of excluded, because the second search receives them as its first cost.
                        std::vector<QRect> excluded = obstacles;
                        obstacles.insert(obstacles.end(), l.clear.begin(), l.clear.end());
                        for (const QSize& size : kSizes) {
                            SCOPED_TRACE(shown(QRect(QPoint(), size)));
                            EXPECT_EQ(shown(pellora::plFirstClearPlace(grid, size, obstacles)),
                                      shown(firstClearReference(grid, size, obstacles)));
                            EXPECT_EQ(shown(pellora::plLeastCoveringPlace(grid, size, excluded, l.clear, l.previews)),
                                      shown(leastCoveringReference(grid, size, excluded, l.clear, l.previews)));
                        }
                    }
                }
    }
}

// Scattered rectangles, some without area or with their corners swapped,
// on grids of other steps and odd first tops.
TEST(PlPlaceSearch, HoldsOnScatteredRectangles)
{
    // The fixed seed repeats the same rounds with the same toolchain;
    // std::uniform_int_distribution may give other numbers in another standard library.
    std::mt19937 random(20261217);
    const auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const QRect area(between(-50, 50), between(-50, 50), between(100, 900), between(80, 700));
        // The first top may lie up to 3 rows above the area. Both searches start from grid.top as
        // given, without clamping it.
        const PlPlaceGrid grid{area, area.top() + between(-3, 40), between(1, 13)};
        std::vector<QRect> rects;
        const int count = between(0, 12);
        for (int i = 0; i < count; ++i) {
            QRect r(area.left() + between(-40, area.width()), area.top() + between(-40, area.height()),
                    between(0, area.width() / 2), between(0, area.height() / 2));
            // About one rectangle in ten gets its corners swapped, which makes larger sizes
            // negative: a width of 10 becomes 2 - 10 = -8.
            if (between(0, 9) == 0)
                r = QRect(r.bottomRight(), r.topLeft());
            rects.push_back(r);
        }
        // Splits the list into three consecutive parts, any of which may be empty: 7 rectangles
        // give 2, 2 and 3, a single one goes to second.
        const std::vector<QRect> excluded(rects.begin(), rects.begin() + count / 3);
        const std::vector<QRect> first(rects.begin() + count / 3, rects.begin() + 2 * count / 3);
        const std::vector<QRect> second(rects.begin() + 2 * count / 3, rects.end());
        // Up to the full area, so some rounds have a single column, or no place at all when the
        // first top is too low.
        const QSize size(between(1, area.width()), between(1, area.height()));
        SCOPED_TRACE(shown(area) + " step " + std::to_string(grid.step) + " size " + shown(QRect(QPoint(), size)));
        EXPECT_EQ(shown(pellora::plFirstClearPlace(grid, size, rects)), shown(firstClearReference(grid, size, rects)));
        EXPECT_EQ(shown(pellora::plLeastCoveringPlace(grid, size, excluded, first, second)),
                  shown(leastCoveringReference(grid, size, excluded, first, second)));
    }
}

} // namespace pl_place_search_test
