/*
 * Builds the planes of one level and hands them out by index. Plane 0 is borrowed from the source
 * when size and margin match, and otherwise copied or resampled from it; the rest start zeroed.
 */
#include "engine/core/LevelPlanes.h"

#include "engine/core/EngineResult.h"
#include "engine/core/MosaicResampling.h"

namespace vize_moriva {

int LevelPlanes::create(PlaneBuffer* source, int32_t width, int32_t height, bool withWorkPlanes)
{
    if (!source)
        return kEngineCannotOpen;
    const bool share = source->isValid() && source->width() == width && source->height() == height &&
                       source->margin() == kRawMargin;
    for (int32_t i = share ? 1 : 0; i < kPlaneCount; ++i) {
        if (!withWorkPlanes && i >= 4 && i <= 6)
            continue;
        auto plane = std::make_unique<PlaneBuffer>();
        if (int code = plane->allocateZeroed(width, height, i == 0 ? kRawMargin : kMargin))
            return code;
        m_planes[i] = std::move(plane);
    }
    if (share) {
        // Only the pointer is kept: source must outlive every use of plane 0, and m_planes[0]
        // stays empty.
        m_sharedMosaic = source;
    } else {
        if (int code = copyOrResample(source, m_planes[0].get()))
            return code;
        m_planes[0]->fillMargins();
    }
    m_width = width;
    m_height = height;
    m_withWorkPlanes = withWorkPlanes;
    return kEngineOk;
}

PlaneBuffer* LevelPlanes::plane(int32_t index) const
{
    if (index == 0 && m_sharedMosaic)
        return m_sharedMosaic;
    // Work planes 4 to 6 come back null when create was told to leave them out.
    return index >= 0 && index < kPlaneCount ? m_planes[index].get() : nullptr;
}

} // namespace vize_moriva
