/*
 * Keeps the zoom factor within limits and stacks earlier factors; popZoom returns the saved factor
 * but leaves m_zoom unchanged, so the caller has to apply it.
 */
#include "framework/BfViewSettings.h"

#include <cmath>

void BfViewSettings::setZoom(double factor, double floor)
{
    if (std::isnan(factor))
        return;
    m_zoom = factor < floor ? floor : factor > kMaxZoom ? kMaxZoom : factor;
}

void BfViewSettings::pushZoom(double factor)
{
    m_zoomHistory.push_back(m_zoom);
    setZoom(factor);
}

double BfViewSettings::popZoom()
{
    if (m_zoomHistory.empty())
        return 0.0;
    const double factor = m_zoomHistory.back();
    m_zoomHistory.pop_back();
    return factor;
}
