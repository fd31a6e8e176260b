#include "ui/UiPalettePlacement.h"

#include <algorithm>

QPoint uiPalettePlacement(const std::vector<UiMonitor>& monitors, const std::optional<QPoint>& stored,
                          const QSize& size)
{
    // A palette without area is placed as if it were one pixel wide and high.
    const int32_t width = std::max(size.width(), 1);
    const int32_t height = std::max(size.height(), 1);
    if (stored) {
        const XpRect at(stored->x(), stored->y(), stored->x() + width, stored->y() + height);
        if (intersectsAny(monitors, at))
            return *stored;
    }
    if (monitors.empty())
        return QPoint(0, 0);
    const int32_t primary = std::max(primaryIndex(monitors), 0);
    const XpRect& screen = monitors[size_t(primary)].monitor;
    return QPoint(screen.right - width, screen.top);
}
