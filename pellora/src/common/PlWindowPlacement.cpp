/*
 * Turns a stored window rectangle into one that can be shown on the present monitors: the size is
 * limited first, then the position, and a window that is hardly visible moves into the primary
 * work area.
 */
#include "pellora/common/PlWindowPlacement.h"

#include <algorithm>

namespace pellora {

namespace {

// The largest window a window system takes (Qt's).
constexpr int64_t kLargestSide = 16777215;

// The edge that keeps a length within [low, high) where it fits, else at low.
int64_t within(int64_t edge, int64_t length, int64_t low, int64_t high)
{
    return std::max(low, std::min(edge, high - length));
}

} // namespace

XpRect plPlaceWindow(const XpRect& stored, const std::vector<UiMonitor>& monitors, int32_t minimumWidth,
                     int32_t minimumHeight)
{
    // Subtracting in 64 bits keeps extreme stored edges from overflowing. An inverted rectangle
    // gives a negative width and so ends at the minimum.
    int64_t width = std::clamp<int64_t>(int64_t(stored.right) - stored.left, minimumWidth, kLargestSide);
    int64_t height = std::clamp<int64_t>(int64_t(stored.bottom) - stored.top, minimumHeight, kLargestSide);
    const XpRect area = workArea(monitors, primaryIndex(monitors));
    if (!area.IsEmpty()) {
        // The minimum beats the work area: with a minimum of 400, a width of 3000 becomes 1920 on
        // a 1920 wide area, but 400 on one 300 wide.
        width = std::min<int64_t>(width, std::max<int64_t>(int64_t(area.right) - area.left, minimumWidth));
        height = std::min<int64_t>(height, std::max<int64_t>(int64_t(area.bottom) - area.top, minimumHeight));
    }
    // Within 32 bits whole.
    int64_t left = within(stored.left, width, INT32_MIN, INT32_MAX);
    int64_t top = within(stored.top, height, INT32_MIN, INT32_MAX);
    XpRect rect(int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height));
    if (!area.IsEmpty() && visibleFraction(monitors, rect) < 0.1) {
        // In an area from 0 to 1920, a window 800 wide stored at 2500 lands at 1120, flush with
        // the right edge.
        left = within(left, width, area.left, area.right);
        top = within(top, height, area.top, area.bottom);
        rect = XpRect(int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height));
    }
    return rect;
}

} // namespace pellora
