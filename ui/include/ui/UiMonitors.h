#pragma once
// The display monitors of the desktop, for keeping windows and palettes on
// screen.
//
// One record per screen, in the order the desktop lists them: the screen's
// rectangle and its work area (without panels and task bars), both in
// desktop coordinates with the right and bottom edges excluded, and whether
// it is the primary screen. Used on the user-interface thread; the list is
// read anew on each call (screens come and go).

#include <vector>

#include "base/XpGeometry.h"

struct UiMonitor {
    XpRect monitor;
    XpRect workArea;
    bool primary = false;
};

std::vector<UiMonitor> uiMonitors();
