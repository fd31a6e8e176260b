#pragma once
// The display monitors of the desktop, for keeping windows and palettes on
// screen.
//
// One record per screen, in the order the desktop lists them: the screen's
// rectangle and its work area (without panels and task bars), both in
// desktop coordinates with the right and bottom edges excluded, and whether
// it is the primary screen. Used on the user-interface thread; the list is
// read anew on each call (screens come and go).

#include <cstdint>
#include <vector>

#include "base/XpGeometry.h"

struct UiMonitor {
    XpRect monitor;
    XpRect workArea;
    bool primary = false;
};

std::vector<UiMonitor> uiMonitors();

// What the windows ask of a monitor list (uiMonitors(), or a list of a
// test's own).

// Whether the rectangle meets the work area of at least one monitor.
bool intersectsAny(const std::vector<UiMonitor>& monitors, const XpRect& rect);
// The share of the rectangle's area that lies on the monitors' work areas:
// the sum over the monitors (overlapping work areas count twice); 0 for a
// rectangle without area.
double visibleFraction(const std::vector<UiMonitor>& monitors, const XpRect& rect);
// The index of the first primary monitor; -1 when none is.
int32_t primaryIndex(const std::vector<UiMonitor>& monitors);
// The work area of monitor `index`; an empty rectangle for an index outside
// the list.
XpRect workArea(const std::vector<UiMonitor>& monitors, int32_t index);
// The rectangle pulled onto the work area: cut to its width and height
// (keeping the left and top edges), then moved inside it.
XpRect pullOntoWorkArea(XpRect rect, const XpRect& area);
// Whether the window system lets the program place its top-level windows
// (a Wayland compositor places them itself).
bool windowPositionsHonoured();
