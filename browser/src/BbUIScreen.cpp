/*
 * Sets up the pixmap that a view draws into and tracks the rubber band rectangle of a drag, which
 * runs from begin through updates to end.
 */
#include "browser/BbUIScreen.h"

#include <cmath>

#include "browser/BbUIDrawVisitor.h"

namespace browser {

XpResult BbUIScreen::create(int32_t width, int32_t height, double scale)
{
    m_pixmap.reset();
    m_pixmap = std::make_unique<XpPixmapBgrBitmap>();
    m_scale = scale > 0 ? scale : 1.0;
    // Rounds up so that no partial pixel is cut off: 101 at scale 1.25 needs 127. Clearing comes
    // later because it draws into this pixmap.
    const XpResult result = m_pixmap->Allocate(int32_t(std::ceil(width * m_scale)), int32_t(std::ceil(height * m_scale)));
    if (result != XP_OK)
        return result;
    BbUIDrawVisitor clearing(nullptr, nullptr);
    clearing.setScreen(this);
    clearing.clear();
    return XP_OK;
}

void BbUIRubberBand::begin(const XpPoint& point)
{
    m_anchor = point;
    m_rect = XpRect(point.x, point.y, point.x, point.y);
    m_active = true;
}

void BbUIRubberBand::end()
{
    m_anchor = XpPoint();
    m_rect = XpRect();
    m_active = false;
}

bool BbUIRubberBand::update(const XpPoint& point)
{
    if (!m_active)
        return false;
    // Rebuilt from the anchor each time, so the drag may cross it in any direction.
    m_rect = XpRect(m_anchor.x, m_anchor.y, point.x, point.y);
    m_rect.Normalize();
    return true;
}

} // namespace browser
