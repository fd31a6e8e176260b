/*
 * Describes the screens as rectangles and works out how windows lie on them. uiMonitors takes the
 * list from Qt; the geometry functions work on the list or rectangle they are given, so they can
 * run on any layout.
 */
#include "ui/UiMonitors.h"

#include "base/XpThread.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

XpRect rectOf(const QRect& rect)
{
    // Right and bottom lie one past the last pixel, unlike QRect's own right() and bottom(): a
    // screen 1920 wide at 0 ends at 1920, not 1919.
    return XpRect(rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height());
}

} // namespace

std::vector<UiMonitor> uiMonitors()
{
    std::vector<UiMonitor> monitors;
    if (!QGuiApplication::instance())
        return monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back({rectOf(screen->geometry()), rectOf(screen->availableGeometry()), screen == primary});
    return monitors;
}

bool intersectsAny(const std::vector<UiMonitor>& monitors, const XpRect& rect)
{
    for (const UiMonitor& m : monitors) {
        if (XpRect::Intersects(rect, m.workArea))
            return true;
    }
    return false;
}

double visibleFraction(const std::vector<UiMonitor>& monitors, const XpRect& rect)
{
    // Also keeps the division by the area below from dividing by zero.
    if (rect.IsEmpty())
        return 0.0;
    // Shares such as exactly a tenth compare equal to their literals only
    // when rounded to nearest.
    XpFpuRoundingGuard nearest;
    // 64-bit areas: a rectangle spanning several large screens overflows 32 bits.
    const double area = double(int64_t(rect.Width()) * int64_t(rect.Height()));
    double sum = 0.0;
    for (const UiMonitor& m : monitors) {
        XpRect part;
        if (part.Intersect(rect, m.workArea))
            sum += double(int64_t(part.Width()) * int64_t(part.Height())) / area;
    }
    return sum;
}

int32_t primaryIndex(const std::vector<UiMonitor>& monitors)
{
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary)
            return int32_t(i);
    }
    // workArea answers this index with an empty rectangle.
    return -1;
}

XpRect workArea(const std::vector<UiMonitor>& monitors, int32_t index)
{
    if (index < 0 || size_t(index) >= monitors.size())
        return XpRect();
    return monitors[size_t(index)].workArea;
}

// Shrinks first, so that the later shift to the left or top edge cannot push the far edge out
// again. In an area from 0 to 1920, a window from 1800 to 2100 moves by -180 to 1620 to 1920.
XpRect pullOntoWorkArea(XpRect r, const XpRect& m)
{
    if (r.Width() > m.Width())
        r.right = r.left + m.Width();
    if (r.Height() > m.Height())
        r.bottom = r.top + m.Height();
    if (r.right >= m.right)
        r.Offset(m.right - r.right, 0);
    if (r.left <= m.left)
        r.Offset(m.left - r.left, 0);
    if (r.bottom >= m.bottom)
        r.Offset(0, m.bottom - r.bottom);
    if (r.top <= m.top)
        r.Offset(0, m.top - r.top);
    return r;
}

bool windowPositionsHonoured()
{
    // Wayland gives a program no say over where its top-level windows stand; the prefix also
    // covers platform names such as wayland-egl.
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}
