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
// The full-size level's mosaic is the document's raw plane itself when
// that plane has the mosaic's margin (the format readers decode into such a
// plane, and the document fills its margins when the parser is attached):
// nothing develops into plane 0, so the level reads the decoded samples
// where they are. Otherwise
// the mosaic is copied from the raw plane, or reduced from it phase by
// phase (engine/core/MosaicResampling.h). The other planes start at 0
// (nothing developed yet reads as black, never as stale memory); large
// planes come zeroed from the system, so a page costs nothing until a tile
// first writes it. Owned by the document; the planes live until the level
// is replaced or the document dies, and a raw plane taken as plane 0 must
// outlive them.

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
    // plane 0 from source: source itself (whose margins its owner has
    // filled) when it has this size and the margin kRawMargin, else a copy
    // or reduction with its margins filled. 0, or
    // the code of the first failure (3 for memory, 6 without a source, 2
    // for a level larger than the source); call it once, on a fresh object.
    int create(PlaneBuffer* source, int32_t width, int32_t height, bool withWorkPlanes);

    // Null outside 0 .. 7 and for a work plane that was not made.
    PlaneBuffer* plane(int32_t index) const;
    bool workPlanesAllocated() const { return m_withWorkPlanes; }
    // Plane 0 is the source handed to create, not a plane of its own.
    bool sharesSource() const { return m_sharedMosaic != nullptr; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    std::unique_ptr<PlaneBuffer> m_planes[kPlaneCount];
    PlaneBuffer* m_sharedMosaic = nullptr; // plane 0 when it is the source
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_withWorkPlanes = false;
};

} // namespace vize_moriva
