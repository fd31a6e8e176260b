#pragma once
// How a run of file pixels becomes engine samples: one place for the
// readers that fill a level's planes at the open and for the full size of a
// large JPEG widened tile by tile later (BfFullSizeBands), so that both give
// the same samples.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "base/XpResult.h"
#include "imaging/XpPixmap.h"
#include "platform/XpCms.h"
#include "records/ColorConversion.h"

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

// The same from the file's own pixels: with a transform from the file's
// embedded profile they pass through it first, into 16-bit pixels of the
// colour space (`buffer` holds them). The transform converts each pixel on
// its own, so a part of a row gives the samples the whole row gives there.
template <class Sample>
XpResult convertFileRow(const XpPixmapBase& planes, int32_t x, int32_t y, const Sample* pixels, int32_t width,
                        int32_t colorSpace, const XpCmsTransform* fromProfile, std::vector<uint16_t>& buffer)
{
    if (!fromProfile) {
        if constexpr (sizeof(Sample) == 1)
            return convertEngineRow(planes, x, y, pixels, width, colorSpace, vize_moriva::convertRgb8ToWorking);
        else
            return convertEngineRow(planes, x, y, pixels, width, colorSpace, vize_moriva::convertRgb16ToWorking);
    }
    try {
        buffer.resize(size_t(width) * 3);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    fromProfile->ConvertRow(pixels, buffer.data(), width);
    return convertEngineRow(planes, x, y, buffer.data(), width, colorSpace, vize_moriva::convertRgb16ToWorking);
}
