#pragma once
// The rectangle a mouse drag spans: begun at a point (its anchor), dragged
// to another, ended. The rectangle is the normalised one between anchor and
// the last point, empty while no drag is under way.

#include "base/XpGeometry.h"

namespace tessaro_browser {

class BbUIRubberBand {
public:
    void begin(const XpPoint& point)
    {
        m_anchor = point;
        m_active = true;
        m_rect = XpRect();
    }
    // Does nothing unless begun.
    void drag(const XpPoint& point)
    {
        if (!m_active)
            return;
        m_rect = XpRect(m_anchor.x, m_anchor.y, point.x, point.y);
        m_rect.Normalize();
    }
    void end()
    {
        m_active = false;
        m_rect = XpRect();
    }

    bool isActive() const { return m_active; }
    const XpRect& rect() const { return m_rect; }
    const XpPoint& anchor() const { return m_anchor; }

private:
    XpPoint m_anchor;
    XpRect m_rect;
    bool m_active = false;
};

} // namespace tessaro_browser
