#pragma once
// How a run of file pixels becomes engine samples: one place for the
// readers that fill a level's planes at the open and for the full size of a
// large JPEG widened tile by tile later (BfFullSizeBands), so that both give
// the same samples.

#include <cstdint>

#include "base/XpResult.h"
#include "records/ColorConversion.h"
#include "imaging/XpPixmap.h"

// Converts `width` file pixels into row y of the engine planes, from column
// x on.
template <class Sample, class Convert>
XpResult convertEngineRow(const XpPixmapBase& planes, int32_t x, int32_t y, const Sample* pixels, int32_t width,
                          int32_t colorSpace, Convert convert)
{
    vize_moriva::SamplePlane rows[3];
    for (int32_t k = 0; k < 3; ++k) {
        const XpPlaneBase* plane = planes.GetPlane(k);
        rows[k].origin = reinterpret_cast<int16_t*>(plane->GetRow(y)) + x;
        rows[k].stride = plane->GetStride() / int32_t(sizeof(int16_t));
        rows[k].width = width;
        rows[k].height = 1;
    }
    const vize_moriva::InclusiveRect rect{0, 0, width - 1, 0};
    return convert(colorSpace, pixels, width, rows[0], rows[1], rows[2], rect) != 0 ? XP_E_FAIL : XP_OK;
}
