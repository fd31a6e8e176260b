#include "stages/DemosaicVectorForms.h"

#if defined(VIZE_DEMOSAIC_VECTOR_FORMS)

#include <emmintrin.h>

#include <cstring>

namespace vize_moriva::demosaic_vector {

namespace {

using Lanes = __m128i;

// Work-plane rows start on 16 bytes and column -8 is a multiple of 8, so
// every vector of a work plane is loaded and stored aligned.
Lanes load(const int16_t* p)
{
    return _mm_load_si128(reinterpret_cast<const Lanes*>(p));
}

void store(int16_t* p, Lanes v)
{
    _mm_store_si128(reinterpret_cast<Lanes*>(p), v);
}

// Every lane holds the low 16 bits of v.
Lanes splat(int32_t v)
{
    return _mm_set1_epi16(static_cast<int16_t>(v));
}

// The three-tap operations on the neighbours a and c around b.
constexpr auto half3 = [](Lanes a, Lanes b, Lanes c) {
    return _mm_adds_epi16(_mm_srai_epi16(_mm_adds_epi16(a, c), 1), b);
};
constexpr auto bin3 = [](Lanes a, Lanes b, Lanes c) { return _mm_srai_epi16(half3(a, b, c), 1); };
constexpr auto hp3 = [](Lanes a, Lanes b, Lanes c) {
    return _mm_srai_epi16(_mm_subs_epi16(b, _mm_srai_epi16(_mm_adds_epi16(a, c), 1)), 1);
};

// The samples d columns left (right) of `here`, completed from the vector
// before (after) it: neighbours are shifted in, never loaded unaligned.
template <int d>
Lanes leftOf(Lanes before, Lanes here)
{
    return _mm_or_si128(_mm_slli_si128(here, 2 * d), _mm_srli_si128(before, 16 - 2 * d));
}

template <int d>
Lanes rightOf(Lanes here, Lanes after)
{
    return _mm_or_si128(_mm_srli_si128(here, 2 * d), _mm_slli_si128(after, 16 - 2 * d));
}

// sat((a * b) >> shift) lane by lane, the product exact in 32 bits.
template <int shift>
Lanes mulShift(Lanes a, Lanes b)
{
    const Lanes low = _mm_mullo_epi16(a, b);
    const Lanes high = _mm_mulhi_epi16(a, b);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(low, high), shift),
                           _mm_srai_epi32(_mm_unpackhi_epi16(low, high), shift));
}

// sat(|v|): -32768 gives 32767.
Lanes absSat(Lanes v)
{
    return _mm_max_epi16(v, _mm_subs_epi16(_mm_setzero_si128(), v));
}

// Lanes of `yes` where mask is set, of `no` elsewhere.
Lanes select(Lanes mask, Lanes yes, Lanes no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// A horizontal filter: for every row y of firstRow..lastRow and every
// vector of eight columns from -8 to lastColumn, out = combine(before, here,
// after), where here = column(up, mid, down) of the eight samples from
// column c in rows y - d, y and y + d of src, and before and after the same
// eight columns earlier and later. Each column value is computed once and
// slides along the row.
template <int d, class Column, class Combine>
void slideAlongRows(int32_t firstRow, int32_t lastRow, int32_t lastColumn, const PlaneBuffer& src, PlaneBuffer& dst,
                    Column column, Combine combine)
{
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        const int16_t* up = src.row(y - d);
        const int16_t* mid = src.row(y);
        const int16_t* down = src.row(y + d);
        int16_t* out = dst.row(y);
        const auto at = [&](int32_t c) { return column(load(up + c), load(mid + c), load(down + c)); };
        auto before = at(-16);
        auto here = at(-8);
        for (int32_t c = -8; c <= lastColumn; c += 8) {
            auto after = at(c + 8);
            store(out + c, combine(before, here, after));
            before = here;
            here = after;
        }
    }
}

// dst = filter(up, here, down) along columns at distance d, in 32-blocks.
template <int d, class Filter>
void alongColumns(int32_t w, int32_t firstRow, int32_t lastRow, const PlaneBuffer& src, PlaneBuffer& dst, Filter filter)
{
    const int32_t last = lastBlockColumn(w, 32);
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        const int16_t* up = src.row(y - d);
        const int16_t* mid = src.row(y);
        const int16_t* down = src.row(y + d);
        int16_t* out = dst.row(y);
        for (int32_t c = -8; c <= last; c += 8)
            store(out + c, filter(load(up + c), load(mid + c), load(down + c)));
    }
}

// The sample itself, for filters that look along the row only.
constexpr auto sampleOnly = [](Lanes, Lanes mid, Lanes) { return mid; };

// dst = filter(left, here, right) along rows at distance d, in 32-blocks.
template <int d, class Filter>
void alongRows(int32_t w, int32_t firstRow, int32_t lastRow, const PlaneBuffer& src, PlaneBuffer& dst, Filter filter)
{
    slideAlongRows<0>(firstRow, lastRow, lastBlockColumn(w, 32), src, dst, sampleOnly,
                      [filter](Lanes before, Lanes here, Lanes after) {
                          return filter(leftOf<d>(before, here), here, rightOf<d>(here, after));
                      });
}

// The one-pass 3 x 3 binomial of src into out over rows -7..h+6, each
// result passed through finish.
template <class Finish>
void blurInto(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& out, Finish finish)
{
    slideAlongRows<1>(-7, h + 6, lastBlockColumn(w, 32), src, out, bin3,
                      [finish](Lanes before, Lanes here, Lanes after) {
                          return finish(bin3(leftOf<1>(before, here), here, rightOf<1>(here, after)));
                      });
}

// The blur, in place through tmp and the vector copy.
template <class Finish>
void blurPlane(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst, PlaneBuffer& tmp, Finish finish)
{
    if (&src != &dst) {
        blurInto(w, h, src, dst, finish);
        return;
    }
    blurInto(w, h, src, tmp, finish);
    copyPlane(w, h, tmp, dst);
}

// core(v, t): v - t above t, v + t below -t, 0 between.
Lanes core(Lanes v, Lanes t)
{
    const Lanes above = _mm_cmpgt_epi16(v, t);
    const Lanes below = _mm_cmplt_epi16(v, _mm_subs_epi16(_mm_setzero_si128(), t));
    const Lanes lower = _mm_and_si128(below, _mm_adds_epi16(v, t));
    return select(above, _mm_subs_epi16(v, t), lower);
}

} // namespace

void copyPlane(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst)
{
    if (&src == &dst)
        return;
    const int32_t last = lastBlockColumn(w, 32);
    for (int32_t y = -7; y <= h + 6; ++y) {
        const int16_t* s = src.row(y);
        int16_t* out = dst.row(y);
        for (int32_t c = -8; c <= last; c += 8)
            store(out + c, load(s + c));
    }
}

void addPlanes(int32_t w, int32_t h, const PlaneBuffer& a, const PlaneBuffer& b, PlaneBuffer& dst)
{
    const int32_t last = lastBlockColumn(w, 32);
    for (int32_t y = -8; y <= h + 7; ++y) {
        const int16_t* ra = a.row(y);
        const int16_t* rb = b.row(y);
        int16_t* out = dst.row(y);
        for (int32_t c = -8; c <= last; c += 8)
            store(out + c, _mm_adds_epi16(load(ra + c), load(rb + c)));
    }
}

void halfBinomialRows(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst)
{
    alongRows<1>(w, -7, h + 6, src, dst, half3);
}

void halfBinomialColumns(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst)
{
    alongColumns<1>(w, -7, h + 6, src, dst, half3);
}

void binomialColumns(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst)
{
    alongColumns<1>(w, -7, h + 6, src, dst, bin3);
}

void curvatureRows2(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst)
{
    alongRows<2>(w, -6, h + 5, src, dst, hp3);
}

void curvatureColumns2(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst)
{
    alongColumns<2>(w, -6, h + 5, src, dst, hp3);
}

void blur3x3(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst, PlaneBuffer& tmp)
{
    blurPlane(w, h, src, dst, tmp, [](Lanes v) { return v; });
}

void interpolateQuarter(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst, PlaneBuffer& tmp)
{
    // The blur weighs the four samples of a 2 x 2 block by 1/4 in all; the
    // shift by 2 restores their scale (the low two bits are lost).
    blurPlane(w, h, src, dst, tmp, [](Lanes v) { return _mm_slli_epi16(v, 2); });
}

void colorDifference256(int32_t w, int32_t h, int32_t site, const PlaneBuffer& colour, const PlaneBuffer& green,
                        PlaneBuffer& dst)
{
    const int32_t last = lastBlockColumn(w, 8);
    const int32_t lastRow = dst.height() + dst.margin() - 1;
    // Which row of each pair holds the site (-1: none does), and the lanes
    // of its column parity (every block starts on an even column).
    const int32_t siteRow = site >= 0 && site <= 3 ? site >> 1 : -1;
    const Lanes keep =
        (site & 1) ? _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0) : _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    const Lanes zero = _mm_setzero_si128();
    for (int32_t pair = -8; pair < h + 8; pair += 2) {
        for (int32_t k = 0; k < 2 && pair + k <= lastRow; ++k) {
            const int32_t y = pair + k;
            int16_t* out = dst.row(y);
            if (k != siteRow) {
                for (int32_t c = -8; c <= last; c += 8)
                    store(out + c, zero);
                continue;
            }
            const int16_t* rc = colour.row(y);
            const int16_t* rg = green.row(y);
            for (int32_t c = -8; c <= last; c += 8)
                store(out + c, _mm_and_si128(keep, _mm_subs_epi16(load(rc + c), load(rg + c))));
        }
    }
}

void detailPlane(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst)
{
    struct Columns {
        Lanes smooth, sharp; // binomial and high pass along the column
    };
    slideAlongRows<1>(
        -7, h + 6, lastBlockColumn(w, 32), src, dst,
        [](Lanes u, Lanes m, Lanes d) {
            return Columns{bin3(u, m, d), hp3(u, m, d)};
        },
        [](const Columns& before, const Columns& here, const Columns& after) {
            const Lanes across =
                hp3(leftOf<1>(before.smooth, here.smooth), here.smooth, rightOf<1>(here.smooth, after.smooth));
            const Lanes along =
                bin3(leftOf<1>(before.sharp, here.sharp), here.sharp, rightOf<1>(here.sharp, after.sharp));
            return _mm_adds_epi16(across, along);
        });
}

void clampToNeighbours(int32_t w, int32_t h, const PlaneBuffer& src, PlaneBuffer& dst, int32_t mode)
{
    struct Columns {
        Lanes up, mid, down;
    };
    const bool inner = mode >= 2;
    slideAlongRows<1>(
        -7, h + 6, lastBlockColumn(w, 8), src, dst,
        [](Lanes u, Lanes m, Lanes d) {
            return Columns{u, m, d};
        },
        [inner](const Columns& before, const Columns& here, const Columns& after) {
            // Sorting network of the four neighbours.
            const Lanes l = leftOf<1>(before.mid, here.mid), r = rightOf<1>(here.mid, after.mid);
            const Lanes lowA = _mm_min_epi16(l, r), highA = _mm_max_epi16(l, r);
            const Lanes lowB = _mm_min_epi16(here.up, here.down), highB = _mm_max_epi16(here.up, here.down);
            const Lanes lowest = _mm_min_epi16(lowA, lowB), highest = _mm_max_epi16(highA, highB);
            Lanes c = _mm_min_epi16(_mm_max_epi16(here.mid, lowest), highest);
            if (inner) {
                const Lanes midA = _mm_max_epi16(lowA, lowB), midB = _mm_min_epi16(highA, highB);
                c = _mm_min_epi16(_mm_max_epi16(c, _mm_min_epi16(midA, midB)), _mm_max_epi16(midA, midB));
            }
            return c;
        });
}

void shapeDetail(int32_t w, int32_t h, PlaneBuffer& plane)
{
    // r = min(16 |v|, (8 |v| - 3276) / 4 + 6553), the second written as
    // 2 |v| + 5734 (3276 = 4 * 819), every step saturating: no magnitude
    // turns over, so large details keep their sign.
    const int32_t last = lastBlockColumn(w, 8);
    const Lanes offset = splat(6553 - 819), zero = _mm_setzero_si128();
    for (int32_t y = -8; y <= h + 7; ++y) {
        int16_t* p = plane.row(y);
        for (int32_t c = -8; c <= last; c += 8) {
            const Lanes v = load(p + c);
            const Lanes magnitude = absSat(v);
            const Lanes twice = _mm_adds_epi16(magnitude, magnitude);
            const Lanes eightTimes = _mm_adds_epi16(_mm_adds_epi16(twice, twice), _mm_adds_epi16(twice, twice));
            const Lanes steep = _mm_adds_epi16(eightTimes, eightTimes);
            const Lanes r = _mm_min_epi16(steep, _mm_adds_epi16(twice, offset));
            store(p + c, select(_mm_cmplt_epi16(v, zero), _mm_subs_epi16(zero, r), r));
        }
    }
}

void edgeBoost(int32_t w, int32_t h, int16_t g1, uint16_t t1, int16_t g2, uint16_t t2, const PlaneBuffer& src,
               PlaneBuffer& dst)
{
    struct Columns {
        Lanes here, curvature; // the sample and the curvature along its column
    };
    const Lanes gain1 = splat(g1), gain2 = splat(g2), threshold1 = splat(t1), threshold2 = splat(t2);
    slideAlongRows<2>(
        -6, h + 5, lastBlockColumn(w, 32), src, dst,
        [](Lanes u, Lanes m, Lanes d) {
            return Columns{m, hp3(u, m, d)};
        },
        [=](const Columns& before, const Columns& here, const Columns& after) {
            const Lanes across = hp3(leftOf<2>(before.here, here.here), here.here, rightOf<2>(here.here, after.here));
            const Lanes laplacian = _mm_adds_epi16(across, here.curvature);
            const Lanes cross = hp3(leftOf<2>(before.curvature, here.curvature), here.curvature,
                                    rightOf<2>(here.curvature, after.curvature));
            return _mm_adds_epi16(mulShift<8>(core(laplacian, threshold1), gain1),
                                  mulShift<8>(core(cross, threshold2), gain2));
        });
}

void applySharpening(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t over, int32_t under,
                     int32_t gain, int32_t threshold, const PlaneBuffer& detail, PlaneBuffer& luma)
{
    const Lanes zero = _mm_setzero_si128();
    const Lanes overLanes = splat(over), underLanes = splat(under), gainLanes = splat(gain);
    const Lanes thresholdLanes = splat(threshold), halfScale = splat(512);
    const auto sharpen = [&](Lanes d, Lanes l) {
        const Lanes negative = _mm_cmplt_epi16(d, zero);
        const Lanes weight = select(negative, underLanes, overLanes);
        const Lanes cored = _mm_max_epi16(zero, _mm_subs_epi16(absSat(d), thresholdLanes));
        const Lanes e = mulShift<8>(mulShift<6>(cored, weight), gainLanes);
        // The tent of the luma level: l / 32 rising to 256 at 8192, then
        // 512 - l / 32, never below 0.
        Lanes m = _mm_srai_epi16(l, 5);
        m = _mm_max_epi16(zero, _mm_min_epi16(m, _mm_subs_epi16(halfScale, m)));
        const Lanes step = mulShift<8>(e, m);
        return _mm_adds_epi16(l, select(negative, _mm_subs_epi16(zero, step), step));
    };
    // Level planes promise no alignment, and only the rectangle is written:
    // a last part block goes through a buffer.
    for (int32_t y = top; y <= bottom; ++y) {
        const int16_t* d = detail.row(y);
        int16_t* l = luma.row(y);
        int32_t x = left;
        for (; x + 7 <= right; x += 8) {
            const Lanes out = sharpen(_mm_loadu_si128(reinterpret_cast<const Lanes*>(d + x)),
                                      _mm_loadu_si128(reinterpret_cast<const Lanes*>(l + x)));
            _mm_storeu_si128(reinterpret_cast<Lanes*>(l + x), out);
        }
        if (x <= right) {
            const size_t bytes = static_cast<size_t>(right - x + 1) * 2;
            alignas(16) int16_t partDetail[8] = {};
            alignas(16) int16_t partLuma[8] = {};
            std::memcpy(partDetail, d + x, bytes);
            std::memcpy(partLuma, l + x, bytes);
            store(partLuma, sharpen(load(partDetail), load(partLuma)));
            std::memcpy(l + x, partLuma, bytes);
        }
    }
}

} // namespace vize_moriva::demosaic_vector

#endif
