#pragma once
// Where pellora's main window goes for a stored rectangle (the settings',
// or a workspace's): at least the smallest window, never larger than the
// primary screen's work area, and pulled onto that work area when less than
// a tenth of it would be seen on the screens. Every size and position is
// worked out in 64 bits, so that any stored rectangle, however far out,
// gives a rectangle within 32 bits.

#include <cstdint>
#include <vector>

#include "base/XpGeometry.h"
#include "ui/UiMonitors.h"

namespace pellora {

XpRect plPlaceWindow(const XpRect& stored, const std::vector<UiMonitor>& monitors, int32_t minimumWidth,
                     int32_t minimumHeight);

} // namespace pellora
