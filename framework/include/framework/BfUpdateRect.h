#pragma once
// The payload of the update notification (bfNotificationUpdateRect): a
// rectangle of a display pixmap that a conversion has just filled in.

#include <cstdint>

#include "base/XpGeometry.h"
#include "framework/BfObject.h"

class BfUpdateRect : public BfObject {
public:
    BfUpdateRect(int32_t level_, const XpRect& rect_, const XpRect& rectAtFullSize_)
        : level(level_), rect(rect_), rectAtFullSize(rectAtFullSize_)
    {
    }

    // The zoom level (0 to 3) whose display pixmap changed.
    int32_t level;
    // The changed area in that level's coordinates.
    XpRect rect;
    // The same area at full size (level 3).
    XpRect rectAtFullSize;
};
