/*
 * Works on tiles of 16-bit samples whose meaning alternates over 2 x 2 sites: black level and
 * gain, splitting into planes, interpolation, directional blending, sharpening and storing the
 * finished tile. A kernel first checks its planes with fits or holds and returns without writing
 * when they do not suit. It then runs its vector form if there is one and the settings ask for it,
 * else scalar loops. Nothing is kept between calls: data moves through planes the caller passes
 * in, scratch planes included, so the order of kernels is the caller's.
 */
#include "engine/stages/DemosaicKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "stages/DemosaicVectorForms.h"

// Runs the vector form of a kernel and returns, when the settings ask for
// it and the build has it. VECTOR_FORM names the form, or is null.
#if defined(VIZE_DEMOSAIC_VECTOR_FORMS)
#define VECTOR_FORM(name) (&demosaic_vector::name)
// The return leaves the kernel that uses the macro, so it suits void functions and has to follow
// the plane checks. The do-while makes it one statement, which colorDifference relies on to put it
// under an if without braces.
#define RUN_VECTOR_FORM(settings, call)      \
    do {                                     \
        if ((settings).useVectorKernels()) { \
            demosaic_vector::call;           \
            return;                          \
        }                                    \
    } while (0)
#else
#define VECTOR_FORM(name) nullptr
#define RUN_VECTOR_FORM(settings, call) static_cast<void>(settings)
#endif

namespace vize_moriva {

namespace {

// Samples a plane must hold beyond the tile on each side. The loops spell the far edge out as w +
// 7 and h + 7, and the filters start at row -7 or -6, so a new margin has to change those too.
constexpr int32_t kMargin = 8;
constexpr int32_t kMaxTile = 256;

// What a 16-bit store keeps of v.
int16_t wrap(int64_t v)
{
    return static_cast<int16_t>(v);
}

// v limited to the 16-bit range.
int16_t saturate(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int32_t siteOf(int32_t x, int32_t y)
{
    // The & also works for negative coordinates: column -1 on row 0 is site 1, so the pattern runs
    // on unbroken into the margin.
    return 2 * (y & 1) + (x & 1);
}

// A plane laid out for a tile of w x h: allocated, the margin the kernels
// reach into, and rows long enough for whole vector blocks.
bool laidOutFor(const PlaneBuffer& plane, int32_t w, int32_t h)
{
    // stride - margin - 1 is the last column of a row counted from column 0: a stride of 320 with
    // a margin of 8 ends at column 311.
    return plane.origin() && plane.margin() >= kMargin && plane.width() >= w && plane.height() >= h &&
           lastBlockColumn(w, 32) <= plane.stride() - plane.margin() - 1;
}

// The size must be in 1..256 and each plane must pass. Kernels return nothing, so a refused call
// shows only in an unchanged destination.
template <class... Planes>
bool fits(int32_t w, int32_t h, const Planes&... planes)
{
    return w >= 1 && w <= kMaxTile && h >= 1 && h <= kMaxTile && (laidOutFor(planes, w, h) && ...);
}

// The inclusive rectangle lies inside the plane, margins included.
bool holds(const PlaneBuffer& plane, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const int32_t m = plane.margin();
    return plane.origin() && left <= right && top <= bottom && left >= -m && top >= -m && right < plane.width() + m &&
           bottom < plane.height() + m;
}

// dst(x, y) = value(x, y) over rows first..last, columns -8..w+7, where
// value answers the exact result and the store keeps its low 16 bits.
template <class Value>
void forEachSample(int32_t w, int32_t first, int32_t last, PlaneBuffer& dst, Value value)
{
    // Each value is stored before the next is worked out. A kernel may therefore write over its
    // input if value reads it at (x, y) alone; clampToNeighbours reads around that point and needs
    // two planes.
    for (int32_t y = first; y <= last; ++y) {
        int16_t* out = dst.row(y);
        for (int32_t x = -kMargin; x <= w + 7; ++x)
            out[x] = wrap(value(x, y));
    }
}

// forEachSample for values that depend on the site: value(site, x, y),
// with the site fixed through each inner loop (even columns, then odd).
template <class Value>
void forEachSampleBySite(int32_t w, int32_t first, int32_t last, PlaneBuffer& dst, Value value)
{
    for (int32_t y = first; y <= last; ++y) {
        int16_t* out = dst.row(y);
        for (int32_t parity = 0; parity < 2; ++parity) {
            const int32_t site = 2 * (y & 1) + parity;
            // Starting at parity - 8 keeps x on the wanted parity because the margin is even. For
            // w = 4 the passes visit -8, -6 .. 10 and -7, -5 .. 11.
            for (int32_t x = parity - kMargin; x <= w + 7; x += 2)
                out[x] = wrap(value(site, x, y));
        }
    }
}

// Three-tap filters of the scalar forms at distance d, each result wrapped.
template <class Filter>
void scalarAlongRows(int32_t w, int32_t first, int32_t last, int32_t d, const PlaneBuffer& src, PlaneBuffer& dst,
                     Filter filter)
{
    // src and dst have to differ: s[x - d] is read after out[x - d] is stored, so in place the
    // filter would feed on its own results.
    for (int32_t y = first; y <= last; ++y) {
        const int16_t* s = src.row(y);
        int16_t* out = dst.row(y);
        for (int32_t x = -kMargin; x <= w + 7; ++x)
            out[x] = wrap(filter(s[x - d], s[x], s[x + d]));
    }
}

template <class Filter>
void scalarAlongColumns(int32_t w, int32_t first, int32_t last, int32_t d, const PlaneBuffer& src, PlaneBuffer& dst,
                        Filter filter)
{
    // Rows first - d and last + d are read too, so callers start at -7 for d = 1 and at -6 for d =
    // 2: both reach row -8, the outermost margin row. Here too src and dst have to differ.
    for (int32_t y = first; y <= last; ++y) {
        const int16_t* up = src.row(y - d);
        const int16_t* mid = src.row(y);
        const int16_t* down = src.row(y + d);
        int16_t* out = dst.row(y);
        for (int32_t x = -kMargin; x <= w + 7; ++x)
            out[x] = wrap(filter(up[x], mid[x], down[x]));
    }
}

// The weights add up to 2, which suits planes where every other sample is zero: 100, 0, 100 and 0,
// 100, 0 both give 100. On a full plane a flat 100 gives 200, and flat levels above 16383 wrap.
constexpr auto halfSum = [](int32_t a, int32_t b, int32_t c) { return (a + 2 * b + c) / 2; };
constexpr auto binomial = [](int32_t a, int32_t b, int32_t c) { return (a + 2 * b + c) / 4; };
// Zero on a flat area or an even slope, positive on a peak: 0, 100, 0 gives 50.
constexpr auto highPass = [](int32_t a, int32_t b, int32_t c) { return (2 * b - a - c) / 4; };

using VectorFilter = void (*)(int32_t, int32_t, const PlaneBuffer&, PlaneBuffer&);

// A three-tap filter of src into dst over rows firstRow..h-1-firstRow: the
// vector form when there is one and the settings ask for it, else the
// scalar filter along rows (dx) or columns (dy).
template <class Filter>
void threeTap(const RenderSettings& settings, int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst,
              VectorFilter vector, int32_t firstRow, int32_t dx, int32_t dy, Filter filter)
{
    if (!fits(w, h, src, dst))
        return;
    // The vector form gets neither rows nor distance, so firstRow, dx, dy and filter steer the
    // scalar path alone and have to describe the same operation as the form passed with them.
    if (vector && settings.useVectorKernels()) {
        vector(w, h, src, dst);
        return;
    }
    if (dx)
        scalarAlongRows(w, firstRow, h - 1 - firstRow, dx, src, dst, filter);
    else
        scalarAlongColumns(w, firstRow, h - 1 - firstRow, dy, src, dst, filter);
}

void scalarCopy(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst)
{
    if (&src == &dst)
        return;
    for (int32_t y = -kMargin; y <= h + 7; ++y)
        std::memcpy(dst.row(y) - kMargin, src.row(y) - kMargin, static_cast<size_t>(w + 2 * kMargin) * 2);
}

void scalarAdd(int32_t w, int32_t h, const PlaneBuffer& a, const PlaneBuffer& b, PlaneBuffer& dst)
{
    // dst may be a or b, since both samples are read before the store; addScaledGreen relies on
    // this.
    for (int32_t y = -kMargin; y <= h + 7; ++y) {
        const int16_t* ra = a.row(y);
        const int16_t* rb = b.row(y);
        int16_t* out = dst.row(y);
        for (int32_t x = -kMargin; x <= w + 7; ++x)
            out[x] = wrap(int32_t{ra[x]} + rb[x]);
    }
}

// |v| as a 16-bit store keeps it: -32768 stays -32768.
int32_t abs16(int32_t v)
{
    return wrap(v < 0 ? -v : v);
}

// The sign of v as a factor: 1 for v >= 0, else -1.
int32_t signOf(int32_t v)
{
    return v >= 0 ? 1 : -1;
}

} // namespace

bool DemosaicKernels::vectorFormsBuilt()
{
#if defined(VIZE_DEMOSAIC_VECTOR_FORMS)
    return true;
#else
    return false;
#endif
}

// Lets a caller find out beforehand whether a kernel would refuse the tile.
bool DemosaicKernels::acceptsTile(int32_t w, int32_t h, const Plane& plane)
{
    return fits(w, h, plane);
}

bool DemosaicKernels::holdsRectangle(const Plane& plane, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return holds(plane, left, top, right, bottom);
}

void DemosaicKernels::copyPlane(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    if (!fits(w, h, src, dst))
        return;
    RUN_VECTOR_FORM(settings, copyPlane(w, h, src, dst));
    scalarCopy(w, h, src, dst);
}

void DemosaicKernels::addPlanes(const Settings& settings, int32_t w, int32_t h, const Plane& a, const Plane& b,
                                Plane& dst)
{
    if (!fits(w, h, a, b, dst))
        return;
    RUN_VECTOR_FORM(settings, addPlanes(w, h, a, b, dst));
    scalarAdd(w, h, a, b, dst);
}

void DemosaicKernels::subtractBlackAndBalance(const Settings&, int32_t w, int32_t h, Plane& plane,
                                              const int16_t (&gain)[4], const uint16_t (&black)[4], uint16_t scale)
{
    if (!fits(w, h, plane))
        return;
    // Exact arithmetic: the result is limited to 16 bits at the end, so an
    // extreme gain or scale saturates instead of turning over.
    forEachSampleBySite(w, -kMargin, h + 7, plane, [&](int32_t p, int32_t x, int32_t y) {
        // gain counts in 1/1024 and scale in 1/512. A sample of 1000 with black 64, gain 2048 and
        // scale 1024 becomes 936, then 1872, then 3744. With a positive gain, samples below black
        // stay negative.
        const int64_t v = ((int64_t{*plane.pixel(x, y)} - black[p]) * gain[p]) >> 10;
        return saturate((v * scale) >> 9);
    });
}

void DemosaicKernels::subtractBlackAndScale(const Settings&, int32_t w, int32_t h, Plane& plane,
                                            const uint16_t (&black)[4], uint16_t scale)
{
    if (!fits(w, h, plane))
        return;
    forEachSampleBySite(w, -kMargin, h + 7, plane, [&](int32_t p, int32_t x, int32_t y) {
        return saturate(((int64_t{*plane.pixel(x, y)} - black[p]) * scale) >> 9);
    });
}

void DemosaicKernels::splitByColor(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& out0, Plane& out1,
                                   Plane& out2, const int32_t (&code)[4])
{
    if (!fits(w, h, src, out0, out1, out2))
        return;
    Plane* outs[3] = {&out0, &out1, &out2};
    // Each pass reads all of src, so src must not be an output: the first pass would zero samples
    // the later ones need. A sample lands in the plane its site's code names and leaves 0 in the
    // others; a code outside 0..2 puts it in none.
    for (int32_t k = 0; k < 3; ++k) {
        forEachSampleBySite(w, -kMargin, h + 7, *outs[k],
                            [&](int32_t p, int32_t x, int32_t y) { return code[p] == k ? *src.pixel(x, y) : 0; });
    }
}

void DemosaicKernels::splitBySite(const Settings&, int32_t w, int32_t h, const Plane& src, Plane& site0, Plane& site1,
                                  Plane& site2, Plane& site3)
{
    if (!fits(w, h, src, site0, site1, site2, site3))
        return;
    Plane* outs[4] = {&site0, &site1, &site2, &site3};
    for (int32_t k = 0; k < 4; ++k) {
        forEachSampleBySite(w, -kMargin, h + 7, *outs[k],
                            [&](int32_t p, int32_t x, int32_t y) { return p == k ? *src.pixel(x, y) : 0; });
    }
}

void DemosaicKernels::halfBinomialRows(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    // On a plane with samples in every other column and zeros between, the scalar filter keeps the
    // samples and fills the gaps with the mean of left and right.
    threeTap(settings, w, h, src, dst, VECTOR_FORM(halfBinomialRows), -7, 1, 0, halfSum);
}

void DemosaicKernels::halfBinomialColumns(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    threeTap(settings, w, h, src, dst, VECTOR_FORM(halfBinomialColumns), -7, 0, 1, halfSum);
}

void DemosaicKernels::binomialColumns(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    threeTap(settings, w, h, src, dst, VECTOR_FORM(binomialColumns), -7, 0, 1, binomial);
}

void DemosaicKernels::binomialRows(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    threeTap(settings, w, h, src, dst, nullptr, -7, 1, 0, binomial);
}

void DemosaicKernels::highPassRows(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    threeTap(settings, w, h, src, dst, nullptr, -7, 1, 0, highPass);
}

void DemosaicKernels::highPassColumns(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    threeTap(settings, w, h, src, dst, nullptr, -7, 0, 1, highPass);
}

void DemosaicKernels::curvatureRows2(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    // Samples two apart share a site, so on a mosaic plane the difference compares like with like.
    threeTap(settings, w, h, src, dst, VECTOR_FORM(curvatureRows2), -6, 2, 0, highPass);
}

void DemosaicKernels::curvatureColumns2(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst)
{
    threeTap(settings, w, h, src, dst, VECTOR_FORM(curvatureColumns2), -6, 0, 2, highPass);
}

void DemosaicKernels::blur3x3(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst, Plane& tmp)
{
    if (!fits(w, h, src, dst, tmp))
        return;
    RUN_VECTOR_FORM(settings, blur3x3(w, h, src, dst, tmp));
    // Together the passes weigh the 3 x 3 block 1-2-1, 2-4-2, 1-2-1 over 16. src is finished with
    // before dst is written, so here the two may be one plane; tmp has to be another.
    scalarAlongRows(w, -7, h + 6, 1, src, tmp, binomial);
    scalarAlongColumns(w, -7, h + 6, 1, tmp, dst, binomial);
}

void DemosaicKernels::interpolateQuarter(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst,
                                         Plane& tmp)
{
    if (!fits(w, h, src, dst, tmp))
        return;
    RUN_VECTOR_FORM(settings, interpolateQuarter(w, h, src, dst, tmp));
    // Rows at 1/4, columns at full weight: a 2 x 2 block's samples add up
    // to the block's own scale.
    scalarAlongRows(w, -7, h + 6, 1, src, tmp, binomial);
    // With 100 at one site and 0 elsewhere, the row pass gives 50 along the sampled rows. Here 2 *
    // 50 on a sampled row and 50 + 50 on an empty one both give 100.
    scalarAlongColumns(w, -7, h + 6, 1, tmp, dst, [](int32_t a, int32_t b, int32_t c) { return a + 2 * b + c; });
}

void DemosaicKernels::edgeEnergy(const Settings& settings, int32_t w, int32_t h, const Plane& a, const Plane& b,
                                 Plane& dst, Plane& tmp)
{
    if (!fits(w, h, a, b, dst, tmp))
        return;
    forEachSample(w, -kMargin, h + 7, dst,
                  [&](int32_t x, int32_t y) { return (abs16(*a.pixel(x, y)) + abs16(*b.pixel(x, y))) / 2; });
    // dst is filled first, margin included, so the blur finds neighbours at the tile's edges. It
    // then runs in place, with tmp between its passes.
    blur3x3(settings, w, h, dst, dst, tmp);
}

void DemosaicKernels::directionWeight(const Settings&, int32_t w, int32_t h, const Plane& a, const Plane& b, Plane& dst,
                                      uint16_t contrast, int32_t bias, int32_t one)
{
    if (!fits(w, h, a, b, dst))
        return;
    // A bias of at least 1 keeps the denominator positive whatever the
    // contrast: the two shifted terms lose at most 1 between them.
    const int64_t d = std::max(bias, 1);
    forEachSample(w, -kMargin, h + 7, dst, [&](int32_t x, int32_t y) {
        const int64_t energyA = std::abs(int32_t{*a.pixel(x, y)});
        const int64_t energyB = std::abs(int32_t{*b.pixel(x, y)});
        const int64_t m = (energyA + energyB) / 2;
        // A contrast of 256 keeps each energy's distance from the mean, and more widens it.
        // Energies 30 and 10 with contrast 256 and d = 1 give m = 20 and spreads of 31 and 11.
        const int64_t spreadA = (((energyA - m) * contrast) >> 8) + m + d;
        const int64_t spreadB = (((energyB - m) * contrast) >> 8) + m + d;
        // The weight falls as a's energy grows: spreads 31 and 11 with one = 4096 give 11 * 4096 /
        // 42 = 1072, while equal energies give half of one. A contrast above 256 can push a spread
        // below zero, hence the clamp.
        return std::clamp<int64_t>(spreadB * one / (spreadA + spreadB), 0, one);
    });
}

void DemosaicKernels::blendDirections(const Settings&, int32_t w, int32_t h, int32_t one, const Plane& weight,
                                      const Plane& p, const Plane& q, Plane& dst)
{
    if (!fits(w, h, weight, p, q, dst))
        return;
    forEachSample(w, -kMargin, h + 7, dst, [&](int32_t x, int32_t y) {
        const int64_t k = *weight.pixel(x, y);
        // k is q's share. The shift divides by 4096, so levels are kept when one is 4096: p = 100,
        // q = 200 and k = 1024 give (307200 + 204800) / 4096 = 125.
        return (*p.pixel(x, y) * (one - k) + *q.pixel(x, y) * k) >> 12;
    });
}

void DemosaicKernels::blendDirectionsWithAverage(const Settings&, int32_t w, int32_t h, int32_t one,
                                                 const Plane& weight, const Plane& p, const Plane& q, const Plane& avg,
                                                 Plane& dst)
{
    if (!fits(w, h, weight, p, q, avg, dst))
        return;
    const int64_t half = one / 2;
    forEachSample(w, -kMargin, h + 7, dst, [&](int32_t x, int32_t y) {
        const int64_t k = *weight.pixel(x, y);
        const bool towardP = k < half;
        // u is 0 at a weight of half, where avg alone counts, and grows to one at either end. With
        // one = 4096, k = 1024 gives u = 2048, an even mix of p and avg.
        const int64_t u = towardP ? 2 * (half - k) : 2 * (k - half);
        const int64_t direction = towardP ? *p.pixel(x, y) : *q.pixel(x, y);
        return (direction * u + *avg.pixel(x, y) * (one - u)) >> 12;
    });
}

void DemosaicKernels::colorDifference(const Settings& settings, int32_t w, int32_t h, int32_t site, int32_t k,
                                      const Plane& colour, const Plane& green, Plane& dst)
{
    if (!fits(w, h, colour, green, dst))
        return;
    if (k == 256)
        RUN_VECTOR_FORM(settings, colorDifference256(w, h, site, colour, green, dst));
    forEachSample(w, -kMargin, h + 7, dst, [&](int32_t x, int32_t y) -> int64_t {
        if (siteOf(x, y) != site)
            return 0;
        // The scaled green is truncated before the subtraction: colour 500, green 400 and k = 128
        // give 500 - 200 = 300. addScaledGreen with the same green and k undoes this exactly, even
        // after a wrap.
        return *colour.pixel(x, y) - int64_t{*green.pixel(x, y)} * k / 256;
    });
}

void DemosaicKernels::addScaledGreen(const Settings& settings, int32_t w, int32_t h, int32_t k, const Plane& green,
                                     Plane& plane)
{
    if (!fits(w, h, green, plane))
        return;
    // The factor k / 256 is 1 here, so a plain addition will do, and addPlanes may run its vector
    // form.
    if (k == 256) {
        addPlanes(settings, w, h, green, plane, plane);
        return;
    }
    forEachSample(w, -kMargin, h + 7, plane,
                  [&](int32_t x, int32_t y) { return *plane.pixel(x, y) + int64_t{*green.pixel(x, y)} * k / 256; });
}

void DemosaicKernels::detailPlane(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst,
                                  Plane& t1, Plane& t2, Plane& t3, Plane& t4)
{
    if (!fits(w, h, src, dst, t1, t2, t3, t4))
        return;
    RUN_VECTOR_FORM(settings, detailPlane(w, h, src, dst));
    // Each second difference is taken on a plane smoothed across its direction, then the two are
    // added. Flat areas give 0; a lone 160 among zeros becomes 80 in t1 and t2, 40 in t3 and t4,
    // and 80 in dst.
    scalarAlongColumns(w, -7, h + 6, 1, src, t1, binomial);
    scalarAlongRows(w, -7, h + 6, 1, src, t2, binomial);
    scalarAlongRows(w, -7, h + 6, 1, t1, t3, highPass);
    scalarAlongColumns(w, -7, h + 6, 1, t2, t4, highPass);
    scalarAdd(w, h, t3, t4, dst);
}

void DemosaicKernels::attenuateDetail(const Settings&, int32_t w, int32_t h, uint16_t slope, uint16_t threshold,
                                      const Plane& energy, Plane& detail)
{
    if (!fits(w, h, energy, detail))
        return;
    // Whole steps only: a slope below 256 gives 0 and leaves the detail unchanged.
    const int32_t steps = slope / 256;
    forEachSample(w, -kMargin, h + 7, detail, [&](int32_t x, int32_t y) {
        const int32_t v = *detail.pixel(x, y);
        const int32_t e = *energy.pixel(x, y);
        if (e < threshold)
            return v;
        // 2048 stands for full detail. Slope 512 gives 2 steps, so an energy 512 over the
        // threshold halves the detail and 1024 over removes it.
        const int32_t f = std::max(2048 - (e - threshold) * steps, 0);
        return v * f / 2048;
    });
}

void DemosaicKernels::clampToNeighbours(const Settings& settings, int32_t w, int32_t h, const Plane& src, Plane& dst,
                                        int32_t mode)
{
    if (!fits(w, h, src, dst))
        return;
    RUN_VECTOR_FORM(settings, clampToNeighbours(w, h, src, dst, mode));
    forEachSample(w, -7, h + 6, dst, [&](int32_t x, int32_t y) {
        // The four neighbours sorted by a network of minima and maxima.
        const int32_t left = *src.pixel(x - 1, y), right = *src.pixel(x + 1, y);
        const int32_t up = *src.pixel(x, y - 1), down = *src.pixel(x, y + 1);
        const int32_t lowA = std::min(left, right), highA = std::max(left, right);
        const int32_t lowB = std::min(up, down), highB = std::max(up, down);
        const int32_t c = std::clamp<int32_t>(*src.pixel(x, y), std::min(lowA, lowB), std::max(highA, highB));
        if (mode < 2)
            return c;
        // Left 10, right 40, up 20, down 30 give the middle pair 20 and 30. The pair can come out
        // reversed: 10, 20, 30, 40 in the same order give 30 and 20, and std::clamp needs its
        // bounds in order.
        const int32_t middleA = std::max(lowA, lowB), middleB = std::min(highA, highB);
        return std::clamp(c, std::min(middleA, middleB), std::max(middleA, middleB));
    });
}

void DemosaicKernels::shapeDetail(const Settings& settings, int32_t w, int32_t h, Plane& plane)
{
    if (!fits(w, h, plane))
        return;
    RUN_VECTOR_FORM(settings, shapeDetail(w, h, plane));
    forEachSample(w, -kMargin, h + 7, plane, [&](int32_t x, int32_t y) {
        const int32_t v = *plane.pixel(x, y);
        const int32_t a = 8 * std::abs(v);
        // Values grow by 16 up to a knee and by 2 beyond it: 409 gives 6544, 410 gives 6554 and
        // 1000 gives 7734. The constants belong together, or the curve jumps at the knee.
        const int32_t r = a < 3276 ? 2 * a : (a - 3276) / 4 + 6553;
        return signOf(v) * std::min(r, 32767);
    });
}

void DemosaicKernels::edgeBoost(const Settings& settings, int32_t w, int32_t h, int16_t g1, uint16_t t1, int16_t g2,
                                uint16_t t2, const Plane& src, Plane& dst, Plane& sum, Plane& cross, Plane& rowsTmp,
                                Plane& columnsTmp)
{
    if (!fits(w, h, src, dst, sum, cross, rowsTmp, columnsTmp))
        return;
    RUN_VECTOR_FORM(settings, edgeBoost(w, h, g1, t1, g2, t2, src, dst));
    scalarAlongRows(w, -6, h + 5, 2, src, rowsTmp, highPass);
    scalarAlongColumns(w, -6, h + 5, 2, src, columnsTmp, highPass);
    scalarAdd(w, h, rowsTmp, columnsTmp, sum);
    // Filters the row differences down the columns, so rowsTmp has to stay intact until here.
    scalarAlongColumns(w, -6, h + 5, 2, rowsTmp, cross, highPass);
    // Coring: the part of |v| above the threshold, with v's sign, weighed.
    const auto cored = [](int32_t v, int32_t t, int32_t g) {
        // v = -50, t = 10 and g = 128 give 40 * 128 / 256 = 20, so -20. The sign goes on after the
        // shift, so v and -v give exactly opposite results.
        return signOf(v) * ((std::max(0, std::abs(v) - t) * g) >> 8);
    };
    forEachSample(w, -kMargin, h + 7, dst, [&](int32_t x, int32_t y) {
        return saturate(cored(*sum.pixel(x, y), t1, g1) + cored(*cross.pixel(x, y), t2, g2));
    });
}

void DemosaicKernels::mixFourColors(const Settings&, int32_t w, int32_t h, const Plane& red, const Plane& green,
                                    const Plane& blue, const Plane& fourth, Plane& redOut, Plane& greenOut,
                                    Plane& blueOut, const int16_t (&m)[9], const int16_t (&n)[3])
{
    if (!fits(w, h, red, green, blue, fourth, redOut, greenOut, blueOut))
        return;
    for (int32_t y = -kMargin; y <= h + 7; ++y) {
        const int16_t *rowR = red.row(y), *rowG = green.row(y), *rowB = blue.row(y), *rowF = fourth.row(y);
        int16_t *outR = redOut.row(y), *outG = greenOut.row(y), *outB = blueOut.row(y);
        for (int32_t x = -kMargin; x <= w + 7; ++x) {
            // All four inputs are read before the stores, so an output plane may also be an input.
            // Four products of 16-bit values can exceed 32 bits.
            const int64_t r = rowR[x], g = rowG[x], b = rowB[x], f = rowF[x];
            // Coefficients count in 1/1024, with three of m for each output. m[0] = 1536, m[1] =
            // -512 and zeros for the rest turn r = 1000, g = 400 into 1300.
            outR[x] = wrap((m[0] * r + m[1] * g + m[2] * b + n[0] * f) / 1024);
            outG[x] = wrap((m[3] * r + m[4] * g + m[5] * b + n[1] * f) / 1024);
            outB[x] = wrap((m[6] * r + m[7] * g + m[8] * b + n[2] * f) / 1024);
        }
    }
}

void DemosaicKernels::storeTile(const Settings&, int32_t w, int32_t h, int32_t left, int32_t top, const Plane& a,
                                const Plane& b, const Plane& c, const Plane& d, Plane& outA, Plane& outB, Plane& outC,
                                Plane& outD)
{
    if (!fits(w, h, a, b, c, d))
        return;
    const Plane* ins[4] = {&a, &b, &c, &d};
    Plane* outs[4] = {&outA, &outB, &outC, &outD};
    // All four outputs are checked before the first copy, so the tile is stored in every plane or
    // in none.
    for (const Plane* out : outs) {
        if (!holds(*out, left, top, left + w - 1, top + h - 1))
            return;
    }
    for (int32_t k = 0; k < 4; ++k) {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(outs[k]->pixel(left, top + y), ins[k]->row(y), static_cast<size_t>(w) * 2);
    }
}

void DemosaicKernels::applySharpening(const Settings& settings, int32_t, int32_t, int32_t left, int32_t top,
                                      int32_t right, int32_t bottom, int32_t over, int32_t under, int32_t gain,
                                      int32_t threshold, const Plane& detail, Plane& luma)
{
    // The inclusive rectangle takes the place of a tile size here, so the limit of 256 does not
    // apply.
    if (!holds(detail, left, top, right, bottom) || !holds(luma, left, top, right, bottom))
        return;
    RUN_VECTOR_FORM(settings, applySharpening(left, top, right, bottom, over, under, gain, threshold, detail, luma));
    for (int32_t y = top; y <= bottom; ++y) {
        const int16_t* d = detail.row(y);
        int16_t* l = luma.row(y);
        for (int32_t x = left; x <= right; ++x) {
            const int32_t s = signOf(d[x]);
            const int64_t k = d[x] < 0 ? under : over;
            const int64_t cored = std::max(0, std::abs(int32_t{d[x]}) - threshold);
            // A k of 64 and a gain of 256 are neutral: detail 100 with threshold 20 then gives e =
            // 80.
            const int64_t e = (((k * cored) >> 6) * gain) >> 8;
            // The tent of the luma level: l / 32 rising to 256 at 8192, then
            // 512 - l / 32, never below 0.
            int32_t m = l[x] / 32;
            if (l[x] > 8192)
                m = 512 - m;
            m = std::max(m, 0);
            // m = 256 is full strength: e = 80 moves a luma of 8192 by 80 and one of 4096, where m
            // is 128, by 40. Levels below 32 or from 16384 up stay as they are.
            l[x] = wrap(l[x] + s * ((m * e) >> 8));
        }
    }
}

} // namespace vize_moriva
