#pragma once
// Checks the per-tile stages make before they touch a plane.

#include "engine/core/PlaneBuffer.h"
#include "records/ColorConversion.h"

namespace vize_moriva {

// The render's cancel byte is set (a null byte never is).
inline bool stageCancelled(const char* cancel)
{
    return cancel && *cancel != 0;
}

// The inclusive rectangle is not empty and lies inside the plane's own
// samples (margins not counted).
inline bool planeHolds(const PlaneBuffer& plane, const InclusiveRect& r)
{
    return plane.origin() && r.x0 >= 0 && r.y0 >= 0 && r.x0 <= r.x1 && r.y0 <= r.y1 && r.x1 < plane.width() &&
           r.y1 < plane.height();
}

} // namespace vize_moriva
