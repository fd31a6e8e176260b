#include "pellora/app/PlPlaceSearch.h"

#include <algorithm>
#include <utility>

namespace pellora {

namespace {

// One side of a rectangle as QRect::intersects reads it (a rectangle given
// with its corners swapped counts as the one they span).
struct Span {
    int64_t lo;
    int64_t hi;
};

Span sideOf(int32_t from, int32_t to)
{
    if (to < from - 1)
        return {int64_t(to) + 1, int64_t(from) - 1};
    return {from, to};
}

int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// How many places of `length` the grid holds along one axis.
int64_t placesAlong(int64_t first, int64_t last, int64_t length, int32_t step)
{
    const int64_t room = last + 1 - length - first;
    return room >= 0 ? room / step + 1 : 0;
}

// The coordinates where a place of `length` starts or stops meeting a
// rectangle's side, or where its overlap with it changes slope: between two
// of them, whether a place meets the side is the same and the overlap
// grows or shrinks evenly.
void addEdges(const std::vector<QRect>& rects, int64_t length, bool across, std::vector<int64_t>& edges)
{
    for (const QRect& r : rects) {
        const Span s = across ? sideOf(r.left(), r.right()) : sideOf(r.top(), r.bottom());
        for (const int64_t edge : {s.lo - length, s.lo - length + 1, s.lo - 1, s.lo, s.hi - length,
                                   s.hi - length + 1, s.hi, s.hi + 1})
            edges.push_back(edge);
    }
}

// The grid's indices (0 to count - 1, at origin + direction * step * index)
// on either side of each edge, and the grid's ends, in order. A cost that
// changes evenly between two edges is least at one of the two places next
// to them, and earliest there in the grid's order.
std::vector<int64_t> indicesNear(const std::vector<int64_t>& edges, int64_t origin, int64_t direction, int32_t step,
                                 int64_t count)
{
    std::vector<int64_t> indices;
    if (count <= 0)
        return indices;
    indices = {0, count - 1};
    for (const int64_t edge : edges) {
        const int64_t below = floorDiv((edge - origin) * direction, step);
        for (const int64_t i : {below, below + 1})
            if (i >= 0 && i < count)
                indices.push_back(i);
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

bool meets(const QRect& place, const std::vector<QRect>& others)
{
    return std::any_of(others.begin(), others.end(), [&](const QRect& other) { return place.intersects(other); });
}

int64_t covered(const QRect& place, const std::vector<QRect>& areas)
{
    int64_t area = 0;
    for (const QRect& other : areas) {
        const QRect common = place.intersected(other);
        area += int64_t(common.width()) * common.height();
    }
    return area;
}

// Every place of the grid, for a size without area (never a palette's).
template <class F>
void everyPlace(const PlPlaceGrid& grid, const QSize& size, F&& visit)
{
    for (int32_t x = grid.area.right() + 1 - size.width(); x >= grid.area.left(); x -= grid.step)
        for (int32_t y = grid.top; y + size.height() <= grid.area.bottom() + 1; y += grid.step)
            if (!visit(QRect(QPoint(x, y), size)))
                return;
}

} // namespace

std::optional<QRect> plFirstClearPlace(const PlPlaceGrid& grid, const QSize& size,
                                       const std::vector<QRect>& obstacles)
{
    std::optional<QRect> found;
    if (grid.step <= 0)
        return found;
    if (size.width() <= 0 || size.height() <= 0) {
        everyPlace(grid, size, [&](const QRect& place) {
            if (!meets(place, obstacles))
                found = place;
            return !found;
        });
        return found;
    }
    const int64_t x0 = int64_t(grid.area.right()) + 1 - size.width();
    const int64_t columns = placesAlong(grid.area.left(), grid.area.right(), size.width(), grid.step);
    const int64_t rows = placesAlong(grid.top, grid.area.bottom(), size.height(), grid.step);
    if (rows <= 0)
        return found;
    std::vector<int64_t> edges;
    addEdges(obstacles, size.width(), true, edges);
    // The first column that holds a clear place is one next to an edge
    // (a clear place further in from the edge has one as clear there,
    // earlier); in it, the first clear place is found by stepping past
    // whatever the place meets.
    for (const int64_t i : indicesNear(edges, x0, -1, grid.step, columns)) {
        const int32_t x = int32_t(x0 - grid.step * i);
        for (int64_t j = 0; j < rows;) {
            const QRect place(QPoint(x, int32_t(grid.top + grid.step * j)), size);
            const auto met = std::find_if(obstacles.begin(), obstacles.end(),
                                          [&](const QRect& other) { return place.intersects(other); });
            if (met == obstacles.end())
                return place;
            // Every top up to the obstacle's bottom meets it as well.
            const int64_t past = sideOf(met->top(), met->bottom()).hi + 1 - grid.top;
            j = std::max(j + 1, floorDiv(past + grid.step - 1, grid.step));
        }
    }
    return found;
}

std::optional<QRect> plLeastCoveringPlace(const PlPlaceGrid& grid, const QSize& size,
                                          const std::vector<QRect>& excluded, const std::vector<QRect>& first,
                                          const std::vector<QRect>& second)
{
    std::optional<QRect> best;
    std::pair<int64_t, int64_t> bestCost;
    const auto weigh = [&](const QRect& place) {
        if (meets(place, excluded))
            return true;
        const std::pair<int64_t, int64_t> cost(covered(place, first), covered(place, second));
        if (!best || cost < bestCost) {
            best = place;
            bestCost = cost;
        }
        return true;
    };
    if (grid.step <= 0)
        return best;
    if (size.width() <= 0 || size.height() <= 0) {
        everyPlace(grid, size, weigh);
        return best;
    }
    const int64_t x0 = int64_t(grid.area.right()) + 1 - size.width();
    const int64_t columns = placesAlong(grid.area.left(), grid.area.right(), size.width(), grid.step);
    const int64_t rows = placesAlong(grid.top, grid.area.bottom(), size.height(), grid.step);
    std::vector<int64_t> across;
    std::vector<int64_t> down;
    for (const std::vector<QRect>* rects : {&excluded, &first, &second}) {
        addEdges(*rects, size.width(), true, across);
        addEdges(*rects, size.height(), false, down);
    }
    // Between edges the covered areas grow or shrink evenly in each
    // direction: the first least place lies next to edges in both.
    const std::vector<int64_t> tops = indicesNear(down, grid.top, 1, grid.step, rows);
    for (const int64_t i : indicesNear(across, x0, -1, grid.step, columns))
        for (const int64_t j : tops)
            weigh(QRect(QPoint(int32_t(x0 - grid.step * i), int32_t(grid.top + grid.step * j)), size));
    return best;
}

} // namespace pellora
