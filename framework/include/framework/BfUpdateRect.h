#pragma once
// BfUpdateRect: what notification 20009 (update rectangle) carries: the zoom
// level whose display pixmap changed, the changed area in that level's
// coordinates, and the same area at full size.

#include <cstdint>

#include "base/XpGeometry.h"
#include "framework/BfObject.h"

class BfUpdateRect final : public BfObject {
public:
    BfUpdateRect(int32_t level, const XpRect& rect, const XpRect& rectAtFullSize)
        : m_level(level), m_rect(rect), m_rectAtFullSize(rectAtFullSize)
    {
    }

    int32_t level() const { return m_level; }
    const XpRect& rect() const { return m_rect; }
    const XpRect& rectAtFullSize() const { return m_rectAtFullSize; }

private:
    const int32_t m_level;
    const XpRect m_rect;
    const XpRect m_rectAtFullSize;
};
