#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QRect>
#include <QSize>

#include "pellora/app/PlPalettes.h"
#include "pellora/app/PlPlaceSearch.h"

// Where a palette first opens inside a main window that fills a 4K screen
// (3840 x 2160) and leaves no clear place: the search goes through every
// height down to the palette's shortest, then weighs what each place would
// cover. Each search is timed beside trying every place of the grid, the
// way the palettes were placed before; the interface thread waits for it.

namespace {

using pellora::PlPlaceGrid;

constexpr int32_t kStep = 8;
const QRect kScreen(0, 0, 3840, 2160);
const QSize kPalette(300, 520);
constexpr int32_t kShortest = 100;

struct Window {
    QRect frame = kScreen;
    int32_t clientTop = 50;
    std::vector<QRect> bars{QRect(0, 50, 3840, 42), QRect(0, 2137, 3840, 23)};
    // The thumbnail strip and the previews, their middles nearly all of them.
    std::vector<QRect> previews{QRect(180, 92, 1830, 2045), QRect(2010, 92, 1830, 2045)};
    std::vector<QRect> clear{QRect(0, 92, 180, 2045), QRect(280, 188, 1630, 1849), QRect(2110, 188, 1630, 1849)};
    QRect menus() const { return QRect(frame.left(), frame.top(), frame.width(), clientTop - frame.top()); }
    PlPlaceGrid grid() const { return PlPlaceGrid{frame.intersected(kScreen), clientTop, kStep}; }
};

bool meets(const QRect& place, const std::vector<QRect>& others)
{
    for (const QRect& other : others)
        if (place.intersects(other))
            return true;
    return false;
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

// The search as it was: every place of the grid at every height, then
// every place weighed.
std::optional<QRect> everyPlace(const Window& w)
{
    const PlPlaceGrid g = w.grid();
    std::vector<QRect> obstacles{w.menus()};
    obstacles.insert(obstacles.end(), w.bars.begin(), w.bars.end());
    std::vector<QRect> excluded = obstacles;
    obstacles.insert(obstacles.end(), w.clear.begin(), w.clear.end());
    for (int32_t height = kPalette.height(); height >= kShortest; height -= kStep) {
        for (int32_t x = g.area.right() + 1 - kPalette.width(); x >= g.area.left(); x -= kStep)
            for (int32_t y = g.top; y + height <= g.area.bottom() + 1; y += kStep) {
                const QRect place(QPoint(x, y), QSize(kPalette.width(), height));
                if (!meets(place, obstacles))
                    return place;
            }
        if (height > kShortest && height - kStep < kShortest)
            height = kShortest + kStep;
    }
    // What it weighs first: the middles of the previews.
    std::vector<QRect> middles;
    for (const QRect& area : w.clear)
        for (const QRect& pane : w.previews)
            if (pane.contains(area)) {
                middles.push_back(area);
                break;
            }
    std::optional<QRect> best;
    std::pair<int64_t, int64_t> bestCost;
    for (int32_t x = g.area.right() + 1 - kPalette.width(); x >= g.area.left(); x -= kStep)
        for (int32_t y = g.top; y + kShortest <= g.area.bottom() + 1; y += kStep) {
            const QRect place(QPoint(x, y), QSize(kPalette.width(), kShortest));
            if (meets(place, excluded))
                continue;
            const std::pair<int64_t, int64_t> cost(covered(place, middles), covered(place, w.previews));
            if (!best || cost < bestCost) {
                best = place;
                bestCost = cost;
            }
        }
    return best;
}

void BM_PlaceInsideA4kWindow_EveryPlace(benchmark::State& state)
{
    const Window w;
    for (auto _ : state)
        benchmark::DoNotOptimize(everyPlace(w));
}

// The program's own placement, from the places beside the window on.
void BM_PlaceInsideA4kWindow_Bounded(benchmark::State& state)
{
    const Window w;
    const std::optional<QRect> before = everyPlace(w);
    const QRect now = pellora::plPlaceBeside(w.frame, w.clientTop, kPalette, kScreen, kShortest, {}, std::nullopt,
                                             w.bars, w.clear, w.previews);
    if (!before || *before != now) {
        const auto text = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                   std::to_string(r.height());
        };
        state.SkipWithError(("not the place trying every place chooses: " + text(now) + " against " +
                             (before ? text(*before) : std::string("none")))
                                .c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(pellora::plPlaceBeside(w.frame, w.clientTop, kPalette, kScreen, kShortest, {},
                                                        std::nullopt, w.bars, w.clear, w.previews));
}

} // namespace

BENCHMARK(BM_PlaceInsideA4kWindow_EveryPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceInsideA4kWindow_Bounded)->Unit(benchmark::kMillisecond);
