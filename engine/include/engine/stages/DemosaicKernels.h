#pragma once
// DemosaicKernels: the plane kernels that demosaicing and sharpening are
// built from.
//
// Every kernel works on one tile of w x h samples (w and h 1..256) together
// with its margin of 8: (0, 0) is the tile's top-left sample, and the
// site of a sample is p(x, y) = 2 * (y & 1) + (x & 1) (0 and 1 on even rows,
// 2 and 3 on odd rows). Planes are the demosaic stage's work planes:
// PlaneBuffers of 256 x 256 samples with a margin of 8, rows of 288 samples
// (columns -8..279). Only storeTile and applySharpening also touch a
// level's own planes, in level coordinates.
//
// Two forms. With settings[RenderSettings::kVectorKernels] set, the vector
// form works on eight signed 16-bit lanes at a time: every addition and
// subtraction saturates, every halving is an arithmetic shift. Otherwise the
// scalar form computes exactly in integers (division truncates toward zero,
// >> rounds down) and keeps the low 16 bits of each result. The two forms
// differ in the last bits, in overflow and in the rows and columns they
// cover, each exactly as documented below, so that a tile comes out the same
// sample for sample on every machine that has the form asked for. Kernels
// marked "one form" compute the same in both.
//
// Coverage. Scalar forms write columns -8..w+7 of the rows given. Vector
// forms write whole blocks of 32 columns from column -8 while a block starts
// below w + 8 (so up to column 279), or blocks of 8 where marked [8].
// Horizontal filters read one vector (8 samples) before and after each
// block; samples outside the tile area that no earlier kernel wrote keep
// whatever the plane held and only reach the outermost margin samples.
// "rows a..b" are inclusive; a kernel leaves every other row as it was.
//
// Sources and destinations are distinct planes except where a kernel says
// "in place" or "may be"; temporaries are planes the caller owns, whose
// contents the kernel overwrites. No kernel allocates, locks or throws. A
// tile size outside 1..256, or a plane that is not laid out for the tile
// (no allocation, a margin below 8, smaller than w x h, or rows too short
// for whole blocks), makes a kernel do nothing.
//
// Built with the processor's 128-bit vector instructions where the target
// has them (every x86-64); elsewhere vectorFormsBuilt() is false and the
// kernels run their scalar forms whatever the settings say.

#include <cstdint>

#include "engine/core/PlaneBuffer.h"
#include "engine/core/RenderSettings.h"

namespace vize_moriva {

class DemosaicKernels {
public:
    DemosaicKernels() = delete;

    // True when this build carries the vector forms.
    static bool vectorFormsBuilt();

    using Settings = RenderSettings;
    using Plane = PlaneBuffer;

    // The layout rules above, for callers that check their planes once
    // before a chain of kernels: the tile size is 1..256 and the plane is
    // laid out for it; the inclusive rectangle lies inside the plane, its
    // margins included.
    static bool acceptsTile(int32_t w, int32_t h, const Plane& plane);
    static bool holdsRectangle(const Plane& plane, int32_t left, int32_t top, int32_t right, int32_t bottom);

    // --- Point kernels, rows -8..h+7 -------------------------------------

    // dst = src. Vector: rows -7..h+6. Scalar: rows -8..h+7.
    static void copyPlane(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);
    // dst = a + b; dst may be a or b. Vector: saturated. Scalar: wrapped.
    static void addPlanes(const Settings&, int32_t w, int32_t h, const Plane& a, const Plane& b, Plane& dst);
    // In place, one form: v = ((s - black[p]) * gain[p]) >> 10,
    // v = (v * scale) >> 9, saturated. gain 1024 = 1.0, scale 512 = 1.0.
    static void subtractBlackAndBalance(const Settings&, int32_t w, int32_t h, Plane& plane, const int16_t (&gain)[4],
                                        const uint16_t (&black)[4], uint16_t scale);
    // In place, one form: v = ((s - black[p]) * scale) >> 9, saturated.
    static void subtractBlackAndScale(const Settings&, int32_t w, int32_t h, Plane& plane, const uint16_t (&black)[4],
                                      uint16_t scale);
    // One form: outK = src where code[p] == K, else 0 (K = 0, 1, 2).
    static void splitByColor(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& out0, Plane& out1,
                             Plane& out2, const int32_t (&code)[4]);
    // One form: siteK = src where p == K, else 0.
    static void splitBySite(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& site0, Plane& site1,
                            Plane& site2, Plane& site3);

    // --- Three-tap filters (l, c, r: the neighbours along the filter) ----

    // Rows -7..h+6. Vector: sat((sat(l + r) >> 1) + c). Scalar: (l + 2c + r) / 2.
    static void halfBinomialRows(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);
    static void halfBinomialColumns(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);
    // Rows -7..h+6. Vector: the half binomial >> 1. Scalar: (u + 2c + d) / 4.
    static void binomialColumns(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);
    // Scalar only (the vector chains never need them), rows -7..h+6:
    // (l + 2c + r) / 4, (2c - l - r) / 4 and (2c - u - d) / 4.
    static void binomialRows(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);
    static void highPassRows(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);
    static void highPassColumns(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);
    // Curvature at distance 2, rows -6..h+5. Vector: sat(c - (sat(l + r) >> 1)) >> 1.
    // Scalar: (2c - l - r) / 4.
    static void curvatureRows2(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);
    static void curvatureColumns2(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst);

    // --- Composite filters -----------------------------------------------

    // 3 x 3 binomial blur, rows -7..h+6; dst may be src ("in place").
    // Vector: one pass (columns, then rows of the results); in place it
    // writes tmp and copies it back with the vector copyPlane. Scalar: tmp =
    // binomialRows(src), dst = binomialColumns(tmp); the second pass reads
    // tmp rows -8 and h+7, which keep what tmp held.
    static void blur3x3(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst, Plane& tmp);
    // Bilinear fill of a plane with one non-zero sample per 2 x 2 block,
    // rows -7..h+6, dst may be src. Vector: the vector blur3x3 shifted left
    // by 2 (16-bit wrap-around). Scalar: tmp = binomialRows(src), then
    // dst = tmp(y-1) + 2 tmp(y) + tmp(y+1), without division.
    static void interpolateQuarter(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst, Plane& tmp);
    // dst = (|a| + |b|) / 2 over rows -8..h+7 and columns -8..w+7 in both
    // forms (|-32768| stays -32768), then blur3x3(dst -> dst, tmp) in the
    // form the settings select.
    static void edgeEnergy(const Settings&, int32_t w, int32_t h, const Plane& a, const Plane& b, Plane& dst,
                           Plane& tmp);
    // Weight of b's direction, one form, rows -8..h+7: with A = |a|,
    // B = |b|, m = (A + B) / 2, A' = (((A - m) k) >> 8) + m + d and B' the
    // same for B: dst = B' one / (A' + B') limited to 0..one. k = 256 keeps
    // the energies, a larger k exaggerates their difference; a bias d of 0
    // or less is taken as 1. a == b gives one / 2.
    static void directionWeight(const Settings&, int32_t w, int32_t h, const Plane& a, const Plane& b, Plane& dst,
                                uint16_t contrast, int32_t bias, int32_t one);
    // One form, rows -8..h+7: dst = (p (one - weight) + q weight) >> 12.
    static void blendDirections(const Settings&, int32_t w, int32_t h, int32_t one, const Plane& weight, const Plane& p,
                                const Plane& q, Plane& dst);
    // One form, rows -8..h+7: below one / 2 the weight moves from p (at 0)
    // to avg (at one / 2), above it from avg to q (at one); >> 12 as above.
    static void blendDirectionsWithAverage(const Settings&, int32_t w, int32_t h, int32_t one, const Plane& weight,
                                           const Plane& p, const Plane& q, const Plane& avg, Plane& dst);
    // Colour minus scaled green on one site, 0 elsewhere. Scalar (and
    // vector with k != 256): rows -8..h+7, dst = colour - green k / 256
    // (the product divided truncating), wrapped. Vector with k == 256 [8]:
    // rows in pairs from -8 while the pair starts below h + 8 (an odd h
    // also writes row h + 8), dst = sat(colour - green).
    static void colorDifference(const Settings&, int32_t w, int32_t h, int32_t site, int32_t k, const Plane& colour,
                                const Plane& green, Plane& dst);
    // plane += green k / 256 in place, rows -8..h+7; k == 256 is
    // addPlanes(green, plane -> plane) in the selected form.
    static void addScaledGreen(const Settings&, int32_t w, int32_t h, int32_t k, const Plane& green, Plane& plane);
    // Two-direction high-pass of green. Vector, rows -7..h+6: sat(hp along
    // rows of the column binomial + binomial along rows of the column hp),
    // each three-tap step in lanes. Scalar: t1 = binomialColumns(src), t2 =
    // binomialRows(src), t3 = highPassRows(t1), t4 = highPassColumns(t2)
    // (rows -7..h+6), then dst = t3 + t4 over rows -8..h+7 (wrapped).
    static void detailPlane(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst, Plane& t1, Plane& t2,
                            Plane& t3, Plane& t4);
    // One form, rows -8..h+7: where energy >= threshold, detail =
    // detail f / 2048 with f = 2048 - (energy - threshold) (slope / 256),
    // 0 when negative. Slopes below 256 change nothing.
    static void attenuateDetail(const Settings&, int32_t w, int32_t h, uint16_t slope, uint16_t threshold,
                                const Plane& energy, Plane& detail);
    // Rows -7..h+6, same result in both forms, vector [8]: src limited to
    // the range of its four neighbours, with mode >= 2 to their inner two.
    static void clampToNeighbours(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& dst, int32_t mode);
    // Gain curve in place, rows -8..h+7, vector [8]: sign(v) f(8|v|) with
    // f(a) = 2a below 3276, else (a - 3276) / 4 + 6553, limited to 32767:
    // small details times 16, large ones times 2 above the knee, the same
    // in both forms. Large details never turn over into the other sign.
    static void shapeDetail(const Settings&, int32_t w, int32_t h, Plane& plane);
    // Cored Laplacian plus cored cross term at distance 2 of src, with gains
    // g (256 = 1.0, read as signed 16 bits) and coring thresholds t.
    // Vector, rows -6..h+5 only: one pass, the cross term taken along rows
    // of the column curvature. Scalar: rowsTmp = curvatureRows2(src),
    // columnsTmp = curvatureColumns2(src), sum = rowsTmp + columnsTmp,
    // cross = curvatureColumns2(rowsTmp), then dst over rows -8..h+7, rows
    // -8, -7, h+6 and h+7 from what the temporaries held there.
    static void edgeBoost(const Settings&, int32_t w, int32_t h, int16_t g1, uint16_t t1, int16_t g2, uint16_t t2,
                          const Plane& src, Plane& dst, Plane& sum, Plane& cross, Plane& rowsTmp, Plane& columnsTmp);
    // One form, rows -8..h+7, outputs may be the inputs (all four are read
    // first): red' = (m0 red + m1 green + m2 blue + n0 fourth) / 1024, and
    // green', blue' with m3..m5, n1 and m6..m8, n2 (1024 = 1.0).
    static void mixFourColors(const Settings&, int32_t w, int32_t h, const Plane& red, const Plane& green,
                              const Plane& blue, const Plane& fourth, Plane& redOut, Plane& greenOut, Plane& blueOut,
                              const int16_t (&m)[9], const int16_t (&n)[3]);

    // --- Level planes ------------------------------------------------------

    // One form: outK(left + x, top + y) = K(x, y) for 0 <= x < w, 0 <= y < h.
    // Nothing is stored unless that rectangle lies inside each output plane
    // (its margins included).
    static void storeTile(const Settings&, int32_t w, int32_t h, int32_t left, int32_t top, const Plane& a,
                          const Plane& b, const Plane& c, const Plane& d, Plane& outA, Plane& outB, Plane& outC,
                          Plane& outD);
    // Adds the cored, weighted detail to luma over the inclusive rectangle
    // (level coordinates, inside both planes with their margins, else
    // nothing happens), scaled by a tent of the luma level: 0 at 0, largest
    // at 8192, 0 again at 16384. over and under weigh positive and negative
    // detail (64 = 1.0), gain 256 = 1.0. Vector [8] with saturation, scalar
    // wrapped; only the rectangle is written in both forms. w and h are not
    // read: the rectangle says it all.
    static void applySharpening(const Settings&, int32_t w, int32_t h, int32_t left, int32_t top, int32_t right,
                                int32_t bottom, int32_t over, int32_t under, int32_t gain, int32_t threshold,
                                const Plane& detail, Plane& luma);
};

} // namespace vize_moriva
