#include "ui/UiMonitors.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

XpRect rectOf(const QRect& rect)
{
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
