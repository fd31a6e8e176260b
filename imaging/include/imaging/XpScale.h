#pragma once
// Resampling and scaling of pixmaps.
//
// Two scalers, both separable (the width first into a temporary of the new
// width and the old height, then the height):
//
// - The standard scaler picks per axis the cheapest exact method for the
//   ratio: byte copy, pair averaging (1/2), area averaging over exact
//   fractions of pixels (any other reduction; one 32.32 reciprocal per pass,
//   no division per pixel), replication (a source of one pixel), or
//   four-point cubic interpolation with 16.16 weights (enlarging). 1/2 and
//   1/3 in both directions take a single 2 x 2 or 3 x 3 box pass. Works on
//   BGRA, RGB8 and RGB16 pixmaps.
// - The Lanczos-3 scaler resamples BGRA heap pixmaps with a windowed-sinc
//   kernel and precomputed 16.16 weight tables.
//
// All channels (alpha included) are treated alike. Per-pixel work is
// integer arithmetic except the linear interpolation at the two ends of an
// enlarged line; floating point otherwise only builds the weight tables and
// follows the calling thread's rounding mode. Large images are processed in
// row bands on several threads.
//
// Results: 0; 0x8000 for a source without pixels or a target of zero or
// negative size; 0x8401 when a temporary, the result or a table cannot be
// allocated; 0x8604 when the target is too large for a pixmap. A failed
// in-place resize leaves the pixmap as it was.

#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "imaging/XpPixmap.h"

// Resamples the pixmap in place to width x height (standard scaler); 0 at
// once when it already has that size.
XpResult xpResizePixmap(XpPixmapBgra& pixmap, int32_t width, int32_t height);
XpResult xpResizePixmap(XpPixmapBgraBitmap& pixmap, int32_t width, int32_t height);
XpResult xpResizePixmap(XpPixmapRgb8& pixmap, int32_t width, int32_t height);
XpResult xpResizePixmap(XpPixmapRgb16& pixmap, int32_t width, int32_t height);

// Fills the destination, allocated by the caller at the target size, from
// the source (standard scaler). Equal sizes give a byte copy.
XpResult xpScalePixmapInto(XpPixmapBgra& destination, const XpPixmapBgra& source);
XpResult xpScalePixmapInto(XpPixmapBgraBitmap& destination, const XpPixmapBgraBitmap& source);
XpResult xpScalePixmapInto(XpPixmapRgb8& destination, const XpPixmapRgb8& source);
XpResult xpScalePixmapInto(XpPixmapRgb16& destination, const XpPixmapRgb16& source);

// The same with the Lanczos-3 scaler.
XpResult xpResizePixmapLanczos3(XpPixmapBgra& pixmap, int32_t width, int32_t height);
XpResult xpScalePixmapIntoLanczos3(XpPixmapBgra& destination, const XpPixmapBgra& source);

// The Lanczos-3 kernel: 1 at 0, 0 from |x| >= 3, else
// sin(pi x) sin(pi x / 3) / (pi^2 x^2 / 3).
double xpLanczos3(double x);

// The four-point cubic weights (16.16 fixed point) of a position at
// fraction t between source pixels i and i + 1, for the pixels i - 1, i,
// i + 1 and i + 2. Each is truncated toward zero.
void xpCubicWeights(double t, int32_t weights[4]);

// Lanczos-3 weights for resampling a line of one length to another: for
// each destination position the same number of taps, each a source index
// (clamped to the line) and a 16.16 weight.
class XpResampleTable {
public:
    // 0; 0x8604 when a length is below 1; 0x8401 when memory runs out (the
    // table is then empty).
    XpResult Build(int32_t sourceLength, int32_t destinationLength);

    int32_t GetLength() const { return m_length; }
    int32_t GetTaps() const { return m_taps; }
    const int32_t* GetIndices(int32_t position) const { return m_indices.data() + static_cast<size_t>(position) * m_taps; }
    const int32_t* GetWeights(int32_t position) const { return m_weights.data() + static_cast<size_t>(position) * m_taps; }

private:
    int32_t m_length = 0;
    int32_t m_taps = 0;
    std::vector<int32_t> m_indices;
    std::vector<int32_t> m_weights;
};
