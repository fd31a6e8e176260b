#pragma once
// TWPixmap: three engine planes (red, green, blue) as a pixmap of the pixmap
// library.
//
// The engine leaves each developed image level as three PlaneBuffers of Q14
// samples; the conversion chain wraps them in a TWPixmap without copying a
// sample (attachPlanes), and the output converters read them through the
// plane views' row(). A pixmap is empty, owning or viewing:
//   - Allocate makes a PlaneBufferSet of its own (margins 0) and holds one
//     share of it; shareFrom lets another pixmap hold a share of the same
//     set; the set and its buffers go when the last share is released.
//   - attachPlanes views buffers owned elsewhere; releasing never frees
//     them.
// The pixmap reports data (the red origin), a byte count of width x height
// x 2, its size, three planes (slot 3 is null) and no bitmap handle or
// header.
//
// Results: 0; 0x8401 when the planes cannot be made; 0x8604 for a size
// without samples. Like every pixmap it has no lock: one thread fills it,
// then several may read it while nobody allocates or releases it.

#include <cstdint>

#include "base/XpResult.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/PlaneBufferSet.h"
#include "engine/core/TWPlane.h"
#include "imaging/XpPixmap.h"

namespace vize_moriva {

class TWPixmap final : public XpPixmapBase {
public:
    static constexpr int32_t kPlaneCount = 3;

    TWPixmap();
    // Releases the planes first.
    ~TWPixmap() override;

    // Releases, then allocates three planes of width x height.
    XpResult Allocate(int32_t width, int32_t height) override;
    // Detaches the views and gives back the share of an owned set.
    void Release() override;
    // A new owning pixmap of the same size with a copy of the samples (the
    // width x height inside each plane); an empty pixmap gives an empty one;
    // null when memory runs out.
    TWPixmap* Clone() const override;
    int32_t GetPlaneCount() const override { return kPlaneCount; }
    // 0 red, 1 green, 2 blue; null for any other index.
    XpPlaneBase* GetPlane(int32_t index) const override
    {
        return index >= 0 && index < 4 ? m_planes[index] : nullptr;
    }

    // Releases, then views the three buffers without owning them, taking
    // the size from the red one. When any of them is null the pixmap stays
    // empty.
    void attachPlanes(PlaneBuffer* red, PlaneBuffer* green, PlaneBuffer* blue);
    // Releases, then shows what source shows: the same buffers, with a share
    // of its set when it owns one. The pixmaps may then be released in
    // either order.
    void shareFrom(const TWPixmap& source);

    TWPlane<TWPixelR>& red() { return m_red; }
    TWPlane<TWPixelG>& green() { return m_green; }
    TWPlane<TWPixelB>& blue() { return m_blue; }
    const TWPlane<TWPixelR>& red() const { return m_red; }
    const TWPlane<TWPixelG>& green() const { return m_green; }
    const TWPlane<TWPixelB>& blue() const { return m_blue; }
    // The set this pixmap holds a share of; null when empty or viewing.
    PlaneBufferSet* bufferSet() const { return m_set; }

private:
    // Views the buffers and takes size, data and byte count from red.
    void show(PlaneBuffer* red, PlaneBuffer* green, PlaneBuffer* blue);

    XpPlaneBase* m_planes[4];
    TWPlane<TWPixelR> m_red;
    TWPlane<TWPixelG> m_green;
    TWPlane<TWPixelB> m_blue;
    PlaneBufferSet* m_set = nullptr;
};

} // namespace vize_moriva
