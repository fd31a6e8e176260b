#pragma once
// LevelPlanes: the eight planes of one level of a raw tile document.
//
//   index  margin  made                 holds
//   0      22      always               the level's raw mosaic, margins
//                                       filled by reflection
//   1-3    8       always               the developed result: luminance and
//                                       colour differences after the colour
//                                       stage, then red, green, blue (Q14)
//   4-6    8       with work planes     the full-colour planes of
//                                       demosaicing and KLV, kept between
//                                       renders so that a change of colour
//                                       settings skips the raw work
//   7      8       always               the detail plane sharpening reads
//
// The raw mosaic is copied from the document's full-size raw plane, or
// reduced from it phase by phase (engine/core/MosaicResampling.h). Owned by
// the document; the planes live until the level is replaced or the
// document dies.

#include <cstdint>
#include <memory>

#include "engine/core/PlaneBuffer.h"

namespace vize_moriva {

class LevelPlanes {
public:
    static constexpr int32_t kPlaneCount = 8;
    static constexpr int32_t kRawMargin = 22;
    static constexpr int32_t kMargin = 8;

    LevelPlanes() = default;
    virtual ~LevelPlanes() = default;
    LevelPlanes(const LevelPlanes&) = delete;
    LevelPlanes& operator=(const LevelPlanes&) = delete;

    // Makes the planes for width x height (4 to 6 only withWorkPlanes) and
    // fills plane 0 from source. 0, or the code of the first failure (3 for
    // memory, 6 without a source, 2 for a level larger than the source);
    // call it once, on a fresh object.
    int create(const PlaneBuffer* source, int32_t width, int32_t height, bool withWorkPlanes);

    // Null outside 0 .. 7 and for a work plane that was not made.
    PlaneBuffer* plane(int32_t index) const;
    bool workPlanesAllocated() const { return m_withWorkPlanes; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    std::unique_ptr<PlaneBuffer> m_planes[kPlaneCount];
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_withWorkPlanes = false;
};

} // namespace vize_moriva
