#pragma once
// The vector forms of the demosaic kernels (DemosaicKernels.h tells what
// each computes): eight signed 16-bit lanes per step with the processor's
// 128-bit integer instructions, present on every x86-64. Callers have
// checked the tile size and the planes' layout; kernels without a vector
// form of their own are not here.

#include <cstdint>

#include "engine/core/PlaneBuffer.h"

namespace vize_moriva {

// The last column a vector form writes for a tile w samples wide: blocks of
// `block` columns from -8 while a block starts below w + 8.
constexpr int32_t lastBlockColumn(int32_t w, int32_t block)
{
    return -8 + block * ((w + 16 + block - 1) / block) - 1;
}

} // namespace vize_moriva

#if defined(__SSE2__)
#define VIZE_DEMOSAIC_VECTOR_FORMS 1

namespace vize_moriva::demosaic_vector {

void copyPlane(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst);
void addPlanes(int32_t w, int32_t h, const PlaneBuffer& a, const PlaneBuffer& b, PlaneBuffer& dst);
void halfBinomialRows(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst);
void halfBinomialColumns(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst);
void binomialColumns(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst);
void curvatureRows2(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst);
void curvatureColumns2(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst);
void blur3x3(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst, PlaneBuffer& tmp);
void interpolateQuarter(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst, PlaneBuffer& tmp);
void colorDifference256(int32_t w, int32_t h, int32_t site, const PlaneBuffer& colour, const PlaneBuffer& green,
                        PlaneBuffer& dst);
void detailPlane(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst);
void clampToNeighbours(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst, int32_t mode);
void shapeDetail(int32_t w, int32_t h, PlaneBuffer& plane);
void edgeBoost(int32_t w, int32_t h, int16_t g1, uint16_t t1, int16_t g2, uint16_t t2, const PlaneBuffer& src,
               PlaneBuffer& dst);
void applySharpening(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t over, int32_t under,
                     int32_t gain, int32_t threshold, const PlaneBuffer& detail, PlaneBuffer& luma);

} // namespace vize_moriva::demosaic_vector

#endif
