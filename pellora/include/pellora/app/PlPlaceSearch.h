#pragma once
// The search for a palette's place inside its main window. The places
// tried lie on a grid: left edges from the area's right edge leftwards,
// tops from a first top downwards, `step` pixels apart, the palette inside
// the area. The answers are those of trying every place of the grid in
// that order (right to left, and in each column top to bottom), but only
// the places where something can change are looked at: where one of the
// palette's edges meets an edge of a window or bar it must keep clear of
// (or whose cover it weighs), and the grid's ends. A 4K screen takes a few
// hundred places, not hundreds of thousands.
//
// Pure geometry, any thread.

#include <cstdint>
#include <optional>
#include <vector>

#include <QRect>
#include <QSize>

namespace pellora {

struct PlPlaceGrid {
    QRect area;       // the places lie inside it
    int32_t top = 0;  // the first top tried
    int32_t step = 8;
};

// The first place of `size` on the grid that meets none of `obstacles`
// (as QRect::intersects tells), in the grid's order; none when every place
// meets one.
std::optional<QRect> plFirstClearPlace(const PlPlaceGrid& grid, const QSize& size,
                                       const std::vector<QRect>& obstacles);

// Of the places of `size` on the grid that meet none of `excluded`, the
// first in the grid's order that covers least of `first` (the areas of its
// overlaps summed), and among those least of `second`; none when every
// place meets an excluded one.
std::optional<QRect> plLeastCoveringPlace(const PlPlaceGrid& grid, const QSize& size,
                                          const std::vector<QRect>& excluded, const std::vector<QRect>& first,
                                          const std::vector<QRect>& second);

} // namespace pellora
