#pragma once
// Reduction of a raw colour-filter mosaic to a smaller mosaic.
//
// The raw tile document keeps the raw mosaic at full size and at a fifth
// and a fifteenth of it; the reductions must stay valid mosaics, so that
// every stage treats a reduced raw plane like the full one. Each of the four
// sites of the 2 x 2 colour-filter cell is treated as an image of its own,
// resized with a separable Lanczos kernel of radius 2 whose weights are
// 15-bit fixed-point integers, and put back on the same site of the smaller
// mosaic: sites never mix. Pixel centres are kept aligned: destination site
// sample i of site coordinate c sits at (i + o) * e - o of the source site
// image, with o = (2c + 1) / 4 and e the reduction factor, which is the
// centre mapping (x + 1/2) * E - 1/2 of the whole mosaic.
//
// Results are engine codes (engine/core/EngineResult.h). Every work buffer
// belongs to one call and is freed before it returns, whichever way it
// ends; the source is only read, so several calls may read one source at
// once.

#include <cstdint>

namespace vize_moriva {

class PlaneBuffer;

// The raw plane of a level from the full-size raw plane: 6 when either
// buffer is null; when both have one size a copy of the inner samples and
// 0; otherwise resampleMosaic.
int copyOrResample(const PlaneBuffer* source, PlaneBuffer* destination);

// Writes every inner sample of destination from source, site by site;
// the destination's margins are not touched (its owner fills them). 0; 2
// when the destination is larger than the source along either axis or
// either buffer has no allocation; 3 when a work buffer cannot be
// obtained. On failure the destination may hold the sites finished before
// it and is to be discarded. Samples come out clipped to 0..0x3FFF. The
// lines of each pass are shared among `threadCount` threads (below 1: one
// per processor); the samples are the same for any number.
int resampleMosaic(const PlaneBuffer& source, PlaneBuffer& destination, int32_t threadCount = 0);

// One separable pass along rows (horizontal) or columns, from source into
// destination, which have the same number of lines: destination position
// i takes the source around (i + offset) * e - offset, e being the source
// length over the destination length along the axis (at least 1). Lines
// are read through a copy reflected about both end samples, so taps beyond
// the ends need no tests. Bands of lines go to `threadCount` threads.
// Throws std::bad_alloc when its tables cannot be made.
void resampleAxis(PlaneBuffer& destination, double offset, const PlaneBuffer& source, bool horizontal,
                  int32_t threadCount = 1);

} // namespace vize_moriva
