#include "engine/stages/NoiseReductionStage.h"

#include <algorithm>
#include <climits>
#include <new>

#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"
#include "engine/core/KernelForms.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define XP_NOISE_REDUCTION_SSE2 1
#endif
#if XP_AVX2_FORMS
#include <immintrin.h>
#define XP_NOISE_REDUCTION_AVX2 1
#endif
#include "StageChecks.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/NoiseReductionTables.h"

namespace vize_moriva {

namespace {

constexpr int32_t kDetailMargin = 22; // img_H, img_L
constexpr int32_t kResultMargin = 12; // img_bsnr and the three chroma planes
constexpr int32_t kSplitReach = 20;   // smooth and detail parts: -20 .. w + 19
constexpr int32_t kUnitGain = 256;

enum Colour : int32_t { kRed = 0, kGreen = 1, kBlue = 2 };

// The colour of site (c, r) relative to the tile origin.
inline int32_t colourAt(int32_t c, int32_t r, int32_t flag)
{
    if ((r & 1) == 0)
        return (c & 1) == 1 - flag ? kRed : kGreen;
    return (c & 1) == flag ? kBlue : kGreen;
}

// Position of site (c, r) in the 2 x 2 cell.
inline int32_t cellPosition(int32_t c, int32_t r)
{
    return (r & 1) * 2 + (c & 1);
}

// Whether the plane holds samples x0 - reach .. x0 + w - 1 + reach and
// likewise for rows.
bool covers(const PlaneBuffer& plane, int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t reach)
{
    if (!plane.origin())
        return false;
    const int64_t m = plane.margin();
    return int64_t{x0} - reach >= -m && int64_t{y0} - reach >= -m &&
           int64_t{x0} + w - 1 + reach < int64_t{plane.width()} + m &&
           int64_t{y0} + h - 1 + reach < int64_t{plane.height()} + m;
}

// The two colours of a row for the per-site kernels: site 0 and every
// second one after it have the first, the others the second.
struct RowColours {
    int32_t table[2];  // the colour's first entry in the sigma and blend tables of all
                       // colours, which hold kTableLength entries per colour
    int32_t gain[2];   // detail gain
    int32_t limit[2];  // detail limit
    int32_t offset[2]; // the smooth part's offset
};

// The chroma pass's sites take the black level and the gain of their place
// in the 2 x 2 cell: along a row, site 0 and every second one after it the
// first pair, the others the second.
struct RowCell {
    int32_t black[2];
    int32_t gain[2];
};

#if XP_NOISE_REDUCTION_SSE2

// Four 16-bit samples from p, widened to 32-bit lanes.
inline __m128i load4(const int16_t* p)
{
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

// Detail and smooth parts of four sites from p, whose colours alternate as
// greenMask says: the scalar step's sums in 32-bit lanes, the green formula
// or the other by the mask.
inline void splitFour(const int16_t* p, int32_t s, __m128i greenMask, __m128i offset, __m128i& detail,
                      __m128i& smooth)
{
    const __m128i v = load4(p);
    const __m128i a2 =
        _mm_add_epi32(_mm_add_epi32(load4(p - 2), load4(p + 2)), _mm_add_epi32(load4(p - 2 * s), load4(p + 2 * s)));
    const __m128i d2 = _mm_add_epi32(_mm_add_epi32(load4(p - 2 * s - 2), load4(p - 2 * s + 2)),
                                     _mm_add_epi32(load4(p + 2 * s - 2), load4(p + 2 * s + 2)));
    const __m128i d1 = _mm_add_epi32(_mm_add_epi32(load4(p - s - 1), load4(p - s + 1)),
                                     _mm_add_epi32(load4(p + s - 1), load4(p + s + 1)));
    // Green: (((8 v - d1) 3 - 2 a2 - d2) 36) >> 10.
    const __m128i t = _mm_sub_epi32(_mm_slli_epi32(v, 3), d1);
    const __m128i u = _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(t, _mm_slli_epi32(t, 1)), _mm_slli_epi32(a2, 1)), d2);
    const __m128i green = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(u, 5), _mm_slli_epi32(u, 2)), 10);
    // Red and blue: (12 v - 2 a2 - d2) >> 4.
    const __m128i twelve = _mm_add_epi32(_mm_slli_epi32(v, 3), _mm_slli_epi32(v, 2));
    const __m128i other = _mm_srai_epi32(_mm_sub_epi32(_mm_sub_epi32(twelve, _mm_slli_epi32(a2, 1)), d2), 4);
    detail = _mm_or_si128(_mm_and_si128(greenMask, green), _mm_andnot_si128(greenMask, other));
    smooth = _mm_add_epi32(_mm_sub_epi32(v, detail), offset);
}

// The low 16 bits of each 32-bit lane, as a cast to int16_t keeps them.
inline __m128i low16(__m128i v)
{
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

// Sites c .. end - 1 of one row, eight at a time while eight fit: the
// detail part as its low 16 bits, the smooth part limited to 0..32767.
// Site c lies at p and is green when firstGreen; the sites alternate
// between its offset and the next one's. Answers the first site not done.
int32_t splitRowSse2(const int16_t* p, int32_t s, int32_t c, int32_t end, bool firstGreen, int32_t firstOffset,
                     int32_t secondOffset, int16_t* outH, int16_t* outL)
{
    const __m128i greenMask = firstGreen ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_setr_epi32(0, -1, 0, -1);
    const __m128i offset = _mm_setr_epi32(firstOffset, secondOffset, firstOffset, secondOffset);
    const __m128i zero = _mm_setzero_si128();
    for (; c + 8 <= end; c += 8, p += 8) {
        __m128i detailLo, smoothLo, detailHi, smoothHi;
        splitFour(p, s, greenMask, offset, detailLo, smoothLo);
        splitFour(p + 4, s, greenMask, offset, detailHi, smoothHi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outH + c), _mm_packs_epi32(low16(detailLo), low16(detailHi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outL + c),
                         _mm_max_epi16(_mm_packs_epi32(smoothLo, smoothHi), zero));
    }
    return c;
}

// The neighbour sums of the sigma filter for sites k .. count - 1 from
// `first`, eight at a time while eight fit, into sums: green sites the
// 25 same-colour taps of the diamond of radius 4 (x 40 >> 10), the others
// the 3 x 3 taps four apart (x 113 >> 10). Smooth parts lie in 0..32767,
// so every sum fits 32-bit lanes. Site 0 is green when firstGreen, colours
// alternate, and k is even. Answers the number of sites done.
int32_t neighbourSumsSse2(const int16_t* first, int32_t stride, int32_t k, int32_t count, bool firstGreen,
                          int32_t* sums)
{
    const __m128i greenMask = firstGreen ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_setr_epi32(0, -1, 0, -1);
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
        const int16_t* centre = first + k;
        __m128i greenLo = zero, greenHi = zero, otherLo = zero, otherHi = zero;
        const auto add = [&](int32_t offset, __m128i& lo, __m128i& hi) {
            const __m128i tap = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + offset));
            lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(tap, zero));
            hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(tap, zero));
        };
        for (int32_t dr = -4; dr <= 4; ++dr) {
            const int32_t reach = 4 - (dr < 0 ? -dr : dr);
            for (int32_t dc = -reach; dc <= reach; ++dc)
                if (((dc + dr) & 1) == 0)
                    add(dr * stride + dc, greenLo, greenHi);
        }
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                add(4 * j * stride + 4 * i, otherLo, otherHi);
        const auto times40 = [](__m128i x) {
            return _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(x, 5), _mm_slli_epi32(x, 3)), 10);
        };
        const auto times113 = [](__m128i x) {
            const __m128i t = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(x, 6), _mm_slli_epi32(x, 5)),
                                            _mm_add_epi32(_mm_slli_epi32(x, 4), x));
            return _mm_srai_epi32(t, 10);
        };
        const __m128i lo = _mm_or_si128(_mm_and_si128(greenMask, times40(greenLo)),
                                        _mm_andnot_si128(greenMask, times113(otherLo)));
        const __m128i hi = _mm_or_si128(_mm_and_si128(greenMask, times40(greenHi)),
                                        _mm_andnot_si128(greenMask, times113(otherHi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k + 4), hi);
    }
    return k;
}

// Whether the references of sites k .. k + n - 1 lie in 0..32767.
inline bool referencesFit16(const int32_t* reference, int32_t k, int32_t n)
{
    return std::all_of(reference + k, reference + k + n, [](int32_t v) { return v >= 0 && v <= 32767; });
}

// The similar taps of sites k .. count - 1, eight at a time while eight
// fit. Taps lie in 0..32767, and so do references made from weights of
// 0..1024, so that their difference fits 16 bits and its square 31 (a
// group with a reference outside, which only a hostile record could make,
// is left to the scalar loop); a threshold is a square of the sigma table
// limited to INT32_MAX, above every square. Answers the first site not done.
int32_t similarTapsSse2(const int16_t* centre, int32_t stride, int32_t k, int32_t count, const int32_t* reference,
                        const int32_t* threshold, int32_t* taken, int32_t* total)
{
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
        if (!referencesFit16(reference, k, 8))
            break;
        const __m128i ref32lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + k));
        const __m128i ref32hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + k + 4));
        const __m128i ref = _mm_packs_epi32(ref32lo, ref32hi);
        const __m128i thrLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + k));
        const __m128i thrHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + k + 4));
        __m128i nLo = zero, nHi = zero, sumLo = zero, sumHi = zero;
        for (int32_t j = -2; j <= 2; ++j) {
            for (int32_t i = -2; i <= 2; ++i) {
                const __m128i tap =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + k + 4 * j * stride + 4 * i));
                const __m128i diff = _mm_sub_epi16(ref, tap);
                const __m128i squareLo =
                    _mm_madd_epi16(_mm_unpacklo_epi16(diff, zero), _mm_unpacklo_epi16(diff, zero));
                const __m128i squareHi =
                    _mm_madd_epi16(_mm_unpackhi_epi16(diff, zero), _mm_unpackhi_epi16(diff, zero));
                __m128i takeLo = _mm_cmpeq_epi32(_mm_cmpgt_epi32(squareLo, thrLo), zero);
                __m128i takeHi = _mm_cmpeq_epi32(_mm_cmpgt_epi32(squareHi, thrHi), zero);
                if (i == 0 && j == 0)
                    takeLo = takeHi = _mm_set1_epi32(-1);
                nLo = _mm_sub_epi32(nLo, takeLo);
                nHi = _mm_sub_epi32(nHi, takeHi);
                sumLo = _mm_add_epi32(sumLo, _mm_and_si128(takeLo, _mm_unpacklo_epi16(tap, zero)));
                sumHi = _mm_add_epi32(sumHi, _mm_and_si128(takeHi, _mm_unpackhi_epi16(tap, zero)));
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(taken + k), nLo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(taken + k + 4), nHi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(total + k), sumLo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(total + k + 4), sumHi);
    }
    return k;
}

// The chroma pass's neighbour test for sites c .. end - 1 of row r, eight
// at a time while eight fit: of the taps two apart on rows r + 2 firstRow
// .. r + 2 lastRow, those whose difference and green lie within the
// thresholds of the site's (the centre always), counted into n[site] and
// summed into total[site]. Every tap of the sites lies inside the filled
// area. Answers the first site not done.
int32_t chromaMeansSse2(const PlaneBuffer& diffs, const PlaneBuffer& greens, int32_t r, int32_t c, int32_t end,
                        int32_t firstRow, int32_t lastRow, int32_t diffThreshold, int32_t greenThreshold,
                        int32_t* n, int32_t* total)
{
    const __m128i thrD = _mm_set1_epi32(diffThreshold);
    const __m128i thrE = _mm_set1_epi32(greenThreshold);
    const auto widen = [](__m128i v, bool high) {
        const __m128i twice = high ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
        return _mm_srai_epi32(twice, 16);
    };
    const auto absolute = [](__m128i v) {
        const __m128i sign = _mm_srai_epi32(v, 31);
        return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    };
    for (; c + 8 <= end; c += 8) {
        const __m128i dCentre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(diffs.pixel(c, r)));
        const __m128i eCentre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(greens.pixel(c, r)));
        for (int half = 0; half < 2; ++half) {
            const __m128i dc = widen(dCentre, half == 1), ec = widen(eCentre, half == 1);
            __m128i count = _mm_setzero_si128(), sum = _mm_setzero_si128();
            for (int32_t j = firstRow; j <= lastRow; ++j)
                for (int32_t i = -2; i <= 2; ++i) {
                    const __m128i d = widen(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(diffs.pixel(c + 2 * i, r + 2 * j))),
                        half == 1);
                    const __m128i e = widen(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(greens.pixel(c + 2 * i, r + 2 * j))),
                        half == 1);
                    __m128i take = _mm_and_si128(_mm_cmplt_epi32(absolute(_mm_sub_epi32(d, dc)), thrD),
                                                 _mm_cmplt_epi32(absolute(_mm_sub_epi32(e, ec)), thrE));
                    if (i == 0 && j == 0)
                        take = _mm_set1_epi32(-1);
                    count = _mm_sub_epi32(count, take);
                    sum = _mm_add_epi32(sum, _mm_and_si128(take, d));
                }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(n + c + 4 * half), count);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(total + c + 4 * half), sum);
        }
    }
    return c;
}

#endif

#if XP_NOISE_REDUCTION_AVX2

// The same kernels sixteen sites at a time, as two groups of eight 32-bit
// lanes, each leaving what is left of its row to the SSE2 kernel. No
// lambdas here: a lambda does not take its function's target.

// Eight 16-bit samples from p, widened to 32-bit lanes.
XP_AVX2_TARGET inline __m256i load8(const int16_t* p)
{
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

XP_AVX2_TARGET inline void splitEight(const int16_t* p, int32_t s, __m256i greenMask, __m256i offset,
                                      __m256i& detail, __m256i& smooth)
{
    const __m256i v = load8(p);
    const __m256i a2 = _mm256_add_epi32(_mm256_add_epi32(load8(p - 2), load8(p + 2)),
                                        _mm256_add_epi32(load8(p - 2 * s), load8(p + 2 * s)));
    const __m256i d2 = _mm256_add_epi32(_mm256_add_epi32(load8(p - 2 * s - 2), load8(p - 2 * s + 2)),
                                        _mm256_add_epi32(load8(p + 2 * s - 2), load8(p + 2 * s + 2)));
    const __m256i d1 = _mm256_add_epi32(_mm256_add_epi32(load8(p - s - 1), load8(p - s + 1)),
                                        _mm256_add_epi32(load8(p + s - 1), load8(p + s + 1)));
    const __m256i t = _mm256_sub_epi32(_mm256_slli_epi32(v, 3), d1);
    const __m256i u = _mm256_sub_epi32(
        _mm256_sub_epi32(_mm256_add_epi32(t, _mm256_slli_epi32(t, 1)), _mm256_slli_epi32(a2, 1)), d2);
    const __m256i green = _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(u, 5), _mm256_slli_epi32(u, 2)), 10);
    const __m256i twelve = _mm256_add_epi32(_mm256_slli_epi32(v, 3), _mm256_slli_epi32(v, 2));
    const __m256i other =
        _mm256_srai_epi32(_mm256_sub_epi32(_mm256_sub_epi32(twelve, _mm256_slli_epi32(a2, 1)), d2), 4);
    detail = _mm256_blendv_epi8(other, green, greenMask);
    smooth = _mm256_add_epi32(_mm256_sub_epi32(v, detail), offset);
}

// Packs two groups of eight 32-bit lanes into sixteen 16-bit ones in
// order (the pack works within 128-bit halves).
XP_AVX2_TARGET inline __m256i packInOrder(__m256i lo, __m256i hi)
{
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
}

XP_AVX2_TARGET int32_t splitRowAvx2(const int16_t* p, int32_t s, int32_t c, int32_t end, bool firstGreen,
                                    int32_t firstOffset, int32_t secondOffset, int16_t* outH, int16_t* outL)
{
    const __m256i greenMask = firstGreen ? _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0)
                                         : _mm256_setr_epi32(0, -1, 0, -1, 0, -1, 0, -1);
    const __m256i offset = _mm256_setr_epi32(firstOffset, secondOffset, firstOffset, secondOffset, firstOffset,
                                             secondOffset, firstOffset, secondOffset);
    const __m256i zero = _mm256_setzero_si256();
    for (; c + 16 <= end; c += 16, p += 16) {
        __m256i detailLo, smoothLo, detailHi, smoothHi;
        splitEight(p, s, greenMask, offset, detailLo, smoothLo);
        splitEight(p + 8, s, greenMask, offset, detailHi, smoothHi);
        const __m256i low16Lo = _mm256_srai_epi32(_mm256_slli_epi32(detailLo, 16), 16);
        const __m256i low16Hi = _mm256_srai_epi32(_mm256_slli_epi32(detailHi, 16), 16);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outH + c), packInOrder(low16Lo, low16Hi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outL + c),
                            _mm256_max_epi16(packInOrder(smoothLo, smoothHi), zero));
    }
    return splitRowSse2(p, s, c, end, firstGreen, firstOffset, secondOffset, outH, outL);
}

// Adds the sixteen taps at p to two sums of eight sites in order.
XP_AVX2_TARGET inline void addTaps(const int16_t* p, __m256i& lo, __m256i& hi)
{
    lo = _mm256_add_epi32(lo, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    hi = _mm256_add_epi32(hi, _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))));
}

// (x 40) >> 10 where green, else (x 113) >> 10.
XP_AVX2_TARGET inline __m256i neighbourMean(__m256i green, __m256i other, __m256i greenMask)
{
    const __m256i g = _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(green, 5), _mm256_slli_epi32(green, 3)), 10);
    const __m256i t = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(other, 6), _mm256_slli_epi32(other, 5)),
                                       _mm256_add_epi32(_mm256_slli_epi32(other, 4), other));
    return _mm256_blendv_epi8(_mm256_srai_epi32(t, 10), g, greenMask);
}

XP_AVX2_TARGET int32_t neighbourSumsAvx2(const int16_t* first, int32_t stride, int32_t k, int32_t count,
                                         bool firstGreen, int32_t* sums)
{
    const __m256i greenMask = firstGreen ? _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0)
                                         : _mm256_setr_epi32(0, -1, 0, -1, 0, -1, 0, -1);
    for (; k + 16 <= count; k += 16) {
        const int16_t* centre = first + k;
        __m256i greenLo = _mm256_setzero_si256(), greenHi = greenLo, otherLo = greenLo, otherHi = greenLo;
        for (int32_t dr = -4; dr <= 4; ++dr) {
            const int32_t reach = 4 - (dr < 0 ? -dr : dr);
            for (int32_t dc = -reach; dc <= reach; ++dc)
                if (((dc + dr) & 1) == 0)
                    addTaps(centre + dr * stride + dc, greenLo, greenHi);
        }
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                addTaps(centre + 4 * j * stride + 4 * i, otherLo, otherHi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k), neighbourMean(greenLo, otherLo, greenMask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k + 8), neighbourMean(greenHi, otherHi, greenMask));
    }
    return neighbourSumsSse2(first, stride, k, count, firstGreen, sums);
}

// The sixteen sites work in the order the in-lane unpacks give: the low
// group holds sites 0-3 and 8-11, the high one 4-7 and 12-15.
XP_AVX2_TARGET int32_t similarTapsAvx2(const int16_t* centre, int32_t stride, int32_t k, int32_t count,
                                       const int32_t* reference, const int32_t* threshold, int32_t* taken,
                                       int32_t* total)
{
    const __m256i zero = _mm256_setzero_si256();
    for (; k + 16 <= count; k += 16) {
        if (!referencesFit16(reference, k, 16))
            break;
        const __m256i ref = packInOrder(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(reference + k)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(reference + k + 8)));
        const __m256i thr0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(threshold + k));
        const __m256i thr1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(threshold + k + 8));
        const __m256i thrLo = _mm256_permute2x128_si256(thr0, thr1, 0x20);
        const __m256i thrHi = _mm256_permute2x128_si256(thr0, thr1, 0x31);
        // The centre is always taken; the other taps count where they are
        // not beyond the threshold.
        const __m256i middle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + k));
        __m256i sumLo = _mm256_unpacklo_epi16(middle, zero), sumHi = _mm256_unpackhi_epi16(middle, zero);
        __m256i beyondLo = zero, beyondHi = zero;
        for (int32_t j = -2; j <= 2; ++j) {
            for (int32_t i = -2; i <= 2; ++i) {
                if (i == 0 && j == 0)
                    continue;
                const __m256i tap =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + k + 4 * j * stride + 4 * i));
                const __m256i diff = _mm256_sub_epi16(ref, tap);
                const __m256i diffLo = _mm256_unpacklo_epi16(diff, zero);
                const __m256i diffHi = _mm256_unpackhi_epi16(diff, zero);
                const __m256i outLo = _mm256_cmpgt_epi32(_mm256_madd_epi16(diffLo, diffLo), thrLo);
                const __m256i outHi = _mm256_cmpgt_epi32(_mm256_madd_epi16(diffHi, diffHi), thrHi);
                beyondLo = _mm256_sub_epi32(beyondLo, outLo);
                beyondHi = _mm256_sub_epi32(beyondHi, outHi);
                sumLo = _mm256_add_epi32(sumLo, _mm256_andnot_si256(outLo, _mm256_unpacklo_epi16(tap, zero)));
                sumHi = _mm256_add_epi32(sumHi, _mm256_andnot_si256(outHi, _mm256_unpackhi_epi16(tap, zero)));
            }
        }
        const __m256i all = _mm256_set1_epi32(25);
        const __m256i nLo = _mm256_sub_epi32(all, beyondLo), nHi = _mm256_sub_epi32(all, beyondHi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taken + k), _mm256_permute2x128_si256(nLo, nHi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taken + k + 8), _mm256_permute2x128_si256(nLo, nHi, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(total + k), _mm256_permute2x128_si256(sumLo, sumHi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(total + k + 8),
                            _mm256_permute2x128_si256(sumLo, sumHi, 0x31));
    }
    return similarTapsSse2(centre, stride, k, count, reference, threshold, taken, total);
}

// The two colours' values alternating over eight lanes.
XP_AVX2_TARGET inline __m256i alternate(const int32_t (&v)[2])
{
    return _mm256_setr_epi32(v[0], v[1], v[0], v[1], v[0], v[1], v[0], v[1]);
}

// The sigma filter's reference and threshold of sites 0 .. count - 1, eight
// at a time while eight fit, from their smooth parts and neighbour sums:
// the blend weight and the sigma gathered from the colour's tables. Weights
// lie in 0..1024 and smooth parts in 0..32767, so every product fits 32
// bits (a group with a weight outside, which only a hostile record could
// make, is left to the scalar loop); a sigma beyond 46340 gives INT32_MAX,
// as its square is limited to. Answers the first site not done.
XP_AVX2_TARGET int32_t referencesAvx2(const int16_t* smooth, const int32_t* sums, int32_t count,
                                      const int32_t* blendTables, const int32_t* sigmaTables,
                                      const RowColours& colours, int32_t* reference, int32_t* threshold)
{
    const __m256i table = alternate(colours.table);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(NoiseReductionTables::kTableLength - 1);
    const __m256i unit = _mm256_set1_epi32(1024);
    const __m256i largestRoot = _mm256_set1_epi32(46341);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i m = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + k)), zero), top);
        const __m256i b = _mm256_i32gather_epi32(blendTables, _mm256_add_epi32(m, table), 4);
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(zero, b), _mm256_cmpgt_epi32(b, unit));
        if (!_mm256_testz_si256(outside, outside))
            break;
        const __m256i v = load8(smooth + k);
        const __m256i ref = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(v, b), _mm256_mullo_epi32(_mm256_sub_epi32(unit, b), m)), 10);
        const __m256i at = _mm256_add_epi32(_mm256_min_epi32(_mm256_max_epi32(v, zero), top), table);
        const __m256i sigma = _mm256_abs_epi32(_mm256_i32gather_epi32(sigmaTables, at, 4));
        // |sigma| >= 46341 as unsigned, so that the absolute of INT32_MIN counts.
        const __m256i large = _mm256_cmpeq_epi32(_mm256_max_epu32(sigma, largestRoot), sigma);
        const __m256i thr = _mm256_blendv_epi8(_mm256_mullo_epi32(sigma, sigma), _mm256_set1_epi32(INT32_MAX), large);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(reference + k), ref);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(threshold + k), thr);
    }
    return k;
}

// The sigma filter's results of sites 0 .. count - 1, eight at a time:
// the mean of the taps taken, plus the detail part scaled by the gain and
// held within the limit, less the offset, limited to 0..16383. Means stay
// below 2^20; with gains within +-65535, limits within +-2^24 and offsets
// within +-2^30 every step fits 32 bits, and other values (which no camera
// has) leave the row to the scalar loop. Answers the first site not done.
XP_AVX2_TARGET int32_t resultsAvx2(const int16_t* detail, const int32_t* taken, const int32_t* total,
                                   const int32_t* reciprocal, int32_t count, const RowColours& colours, int16_t* out)
{
    for (int32_t i = 0; i < 2; ++i)
        if (colours.gain[i] < -65535 || colours.gain[i] > 65535 || colours.limit[i] < -(1 << 24) ||
            colours.limit[i] > (1 << 24) || colours.offset[i] <= -(1 << 30) || colours.offset[i] >= (1 << 30))
            return 0;
    const __m256i gain = alternate(colours.gain);
    const __m256i limit = alternate(colours.limit);
    const __m256i negativeLimit = _mm256_sub_epi32(_mm256_setzero_si256(), limit);
    const __m256i offset = alternate(colours.offset);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i white = _mm256_set1_epi32(16383);
    const __m256i most = _mm256_set1_epi32(25);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i n =
            _mm256_min_epi32(_mm256_max_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(taken + k)), zero),
                             most);
        const __m256i mean = _mm256_srai_epi32(
            _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(total + k)),
                               _mm256_i32gather_epi32(reciprocal, n, 4)),
            10);
        const __m256i scaled = _mm256_srai_epi32(_mm256_mullo_epi32(gain, load8(detail + k)), 8);
        __m256i held = _mm256_blendv_epi8(scaled, limit, _mm256_cmpgt_epi32(scaled, limit));
        held = _mm256_blendv_epi8(held, negativeLimit, _mm256_cmpgt_epi32(negativeLimit, scaled));
        const __m256i v = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_sub_epi32(_mm256_add_epi32(mean, held), offset), zero), white);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
    return k;
}

// d <= limit in each lane.
XP_AVX2_TARGET inline __m256i atMost(__m256i d, int32_t limit)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(limit + 1), d);
}

// Eight 32-bit lanes of 16-bit values stored as eight samples.
XP_AVX2_TARGET inline void store8(int16_t* p, __m256i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// The chroma pass's first step for sites 0 .. count - 1 of a row, eight at
// a time: each sample less its black level, times its gain >> 8, times the
// level scale >> 7, through the compander. With black levels within
// +-32767, gains of 1..16383 and a scale of 1..512 every step fits 32
// bits; other records (which no camera has) leave the row to the scalar
// loop. Answers the first site not done.
XP_AVX2_TARGET int32_t compandRowAvx2(const int16_t* in, int16_t* out, int32_t count, const RowCell& cell,
                                      int32_t scale)
{
    if (scale < 1 || scale > 512)
        return 0;
    for (int32_t i = 0; i < 2; ++i)
        if (cell.black[i] < -32767 || cell.black[i] > 32767 || cell.gain[i] < 1 || cell.gain[i] > 16383)
            return 0;
    const __m256i black = alternate(cell.black), gain = alternate(cell.gain), s = _mm256_set1_epi32(scale);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i balanced = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(load8(in + k), black), gain), 8);
        const __m256i d = _mm256_srai_epi32(_mm256_mullo_epi32(balanced, s), 7);
        // From the top piece down, each narrower range replacing the wider.
        __m256i f = _mm256_set1_epi32(20266);
        f = _mm256_blendv_epi8(f, _mm256_add_epi32(_mm256_srai_epi32(d, 2), _mm256_set1_epi32(12075)), atMost(d, 32767));
        f = _mm256_blendv_epi8(f, _mm256_add_epi32(_mm256_srai_epi32(d, 1), _mm256_set1_epi32(10050)), atMost(d, 8100));
        f = _mm256_blendv_epi8(f, _mm256_add_epi32(d, _mm256_set1_epi32(7200)), atMost(d, 5700));
        f = _mm256_blendv_epi8(f, _mm256_add_epi32(_mm256_slli_epi32(d, 1), _mm256_set1_epi32(4000)), atMost(d, 3200));
        f = _mm256_blendv_epi8(f, _mm256_slli_epi32(d, 2), atMost(d, 2000));
        f = _mm256_max_epi32(f, _mm256_setzero_si256()); // d < 0 gives 4 d < 0
        store8(out + k, f);
    }
    return k;
}

// Green interpolated at the red and blue sites of 0 .. count - 1 from p
// (the first of them site 0 when firstRedOrBlue), eight at a time: the
// mean of the four neighbours into green, the site less it into diff, both
// as their low 16 bits; green sites keep what the planes held. Answers the
// first site not done.
XP_AVX2_TARGET int32_t greenRowAvx2(const int16_t* p, int32_t stride, int32_t count, bool firstRedOrBlue,
                                    int16_t* green, int16_t* diff)
{
    const __m128i mask = firstRedOrBlue ? _mm_setr_epi16(-1, 0, -1, 0, -1, 0, -1, 0)
                                        : _mm_setr_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const int16_t* q = p + k;
        const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(load8(q - 1), load8(q + 1)),
                                             _mm256_add_epi32(load8(q - stride), load8(q + stride)));
        // Division by 4 toward zero.
        const __m256i g =
            _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_and_si256(_mm256_srai_epi32(sum, 31), _mm256_set1_epi32(3))), 2);
        const __m256i d = _mm256_sub_epi32(load8(q), g);
        const __m256i gl = _mm256_srai_epi32(_mm256_slli_epi32(g, 16), 16);
        const __m256i dl = _mm256_srai_epi32(_mm256_slli_epi32(d, 16), 16);
        const __m128i gp = _mm_packs_epi32(_mm256_castsi256_si128(gl), _mm256_extracti128_si256(gl, 1));
        const __m128i dp = _mm_packs_epi32(_mm256_castsi256_si128(dl), _mm256_extracti128_si256(dl, 1));
        auto* greenAt = reinterpret_cast<__m128i*>(green + k);
        auto* diffAt = reinterpret_cast<__m128i*>(diff + k);
        _mm_storeu_si128(greenAt, _mm_blendv_epi8(_mm_loadu_si128(greenAt), gp, mask));
        _mm_storeu_si128(diffAt, _mm_blendv_epi8(_mm_loadu_si128(diffAt), dp, mask));
    }
    return k;
}

// a / b toward zero, for integers below 2^52 held in doubles: the
// quotient's rounding error stays below its distance to the next integer,
// in any rounding mode.
XP_AVX2_TARGET inline __m256d divideTowardZero(__m256d a, __m256d b)
{
    return _mm256_round_pd(_mm256_div_pd(a, b), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// The chroma pass's last step for sites 0 .. count - 1 of a row, eight at
// a time: through the inverse compander, times 2^7 over the level scale,
// times 2^8 over the gain, plus the black level, limited to 0..32767. The
// divisions run on doubles, which hold every value exactly. The scale and
// gains are at least 1. Answers the first site not done.
XP_AVX2_TARGET int32_t expandRowAvx2(const int16_t* in, int16_t* out, int32_t count, const RowCell& cell,
                                     int32_t scale)
{
    const __m256d s = _mm256_set1_pd(scale);
    const __m256d gain = _mm256_setr_pd(cell.gain[0], cell.gain[1], cell.gain[0], cell.gain[1]);
    const __m256d black = _mm256_setr_pd(cell.black[0], cell.black[1], cell.black[0], cell.black[1]);
    const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(32767);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i f = load8(in + k);
        __m256i y = _mm256_sub_epi32(_mm256_slli_epi32(f, 2), _mm256_set1_epi32(48300));
        y = _mm256_blendv_epi8(y, _mm256_sub_epi32(_mm256_slli_epi32(f, 1), _mm256_set1_epi32(20100)), atMost(f, 14100));
        y = _mm256_blendv_epi8(y, _mm256_sub_epi32(f, _mm256_set1_epi32(7200)), atMost(f, 12900));
        y = _mm256_blendv_epi8(y, _mm256_srai_epi32(_mm256_sub_epi32(f, _mm256_set1_epi32(4000)), 1), atMost(f, 10400));
        y = _mm256_blendv_epi8(y, _mm256_srai_epi32(f, 2), atMost(f, 8000));
        y = _mm256_andnot_si256(_mm256_srai_epi32(f, 31), y); // f < 0 gives 0
        const __m256i scaled = _mm256_slli_epi32(y, 7);       // below 2^17 x 2^7
        __m128i half[2];
        for (int32_t i = 0; i < 2; ++i) {
            const __m256d a = _mm256_cvtepi32_pd(i == 0 ? _mm256_castsi256_si128(scaled)
                                                        : _mm256_extracti128_si256(scaled, 1));
            const __m256d q = divideTowardZero(_mm256_mul_pd(divideTowardZero(a, s), _mm256_set1_pd(256)), gain);
            half[i] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_add_pd(q, black), zero), top));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(half[0], half[1]));
    }
    return k;
}

// |a - b| < threshold of eight sites from 16-bit samples.
XP_AVX2_TARGET inline __m256i within(__m256i a, __m256i b, __m256i threshold)
{
    return _mm256_cmpgt_epi32(threshold, _mm256_abs_epi32(_mm256_sub_epi32(a, b)));
}

XP_AVX2_TARGET int32_t chromaMeansAvx2(const PlaneBuffer& diffs, const PlaneBuffer& greens, int32_t r, int32_t c,
                                       int32_t end, int32_t firstRow, int32_t lastRow, int32_t diffThreshold,
                                       int32_t greenThreshold, int32_t* n, int32_t* total)
{
    const __m256i thrD = _mm256_set1_epi32(diffThreshold);
    const __m256i thrE = _mm256_set1_epi32(greenThreshold);
    for (; c + 16 <= end; c += 16) {
        for (int32_t half = 0; half < 2; ++half) {
            const int32_t site = c + 8 * half;
            const __m256i dc = load8(diffs.pixel(site, r)), ec = load8(greens.pixel(site, r));
            __m256i count = _mm256_set1_epi32(1), sum = dc;
            for (int32_t j = firstRow; j <= lastRow; ++j)
                for (int32_t i = -2; i <= 2; ++i) {
                    if (i == 0 && j == 0)
                        continue;
                    const __m256i d = load8(diffs.pixel(site + 2 * i, r + 2 * j));
                    const __m256i e = load8(greens.pixel(site + 2 * i, r + 2 * j));
                    const __m256i take = _mm256_and_si256(within(d, dc, thrD), within(e, ec, thrE));
                    count = _mm256_sub_epi32(count, take);
                    sum = _mm256_add_epi32(sum, _mm256_and_si256(take, d));
                }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(n + site), count);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(total + site), sum);
        }
    }
    return chromaMeansSse2(diffs, greens, r, c, end, firstRow, lastRow, diffThreshold, greenThreshold, n, total);
}

#endif

} // namespace

struct NoiseReductionStage::VectorKernels {
    int32_t (*splitRow)(const int16_t* p, int32_t s, int32_t c, int32_t end, bool firstGreen, int32_t firstOffset,
                        int32_t secondOffset, int16_t* outH, int16_t* outL);
    int32_t (*neighbourSums)(const int16_t* first, int32_t stride, int32_t k, int32_t count, bool firstGreen,
                             int32_t* sums);
    int32_t (*similarTaps)(const int16_t* centre, int32_t stride, int32_t k, int32_t count,
                           const int32_t* reference, const int32_t* threshold, int32_t* taken, int32_t* total);
    int32_t (*chromaMeans)(const PlaneBuffer& diffs, const PlaneBuffer& greens, int32_t r, int32_t c, int32_t end,
                           int32_t firstRow, int32_t lastRow, int32_t diffThreshold, int32_t greenThreshold,
                           int32_t* n, int32_t* total);
    // Null where the set has none.
    int32_t (*references)(const int16_t* smooth, const int32_t* sums, int32_t count, const int32_t* blendTables,
                          const int32_t* sigmaTables, const RowColours& colours, int32_t* reference,
                          int32_t* threshold);
    int32_t (*results)(const int16_t* detail, const int32_t* taken, const int32_t* total, const int32_t* reciprocal,
                       int32_t count, const RowColours& colours, int16_t* out);
    int32_t (*compandRow)(const int16_t* in, int16_t* out, int32_t count, const RowCell& cell, int32_t scale);
    int32_t (*greenRow)(const int16_t* p, int32_t stride, int32_t count, bool firstRedOrBlue, int16_t* green,
                        int16_t* diff);
    int32_t (*expandRow)(const int16_t* in, int16_t* out, int32_t count, const RowCell& cell, int32_t scale);
};

const NoiseReductionStage::VectorKernels* NoiseReductionStage::vectorKernels(bool vector)
{
#if XP_NOISE_REDUCTION_SSE2
    static constexpr VectorKernels kSse2{splitRowSse2, neighbourSumsSse2, similarTapsSse2, chromaMeansSse2,
                                         nullptr,      nullptr,         nullptr,         nullptr, nullptr};
#if XP_NOISE_REDUCTION_AVX2
    static constexpr VectorKernels kAvx2{splitRowAvx2,   neighbourSumsAvx2, similarTapsAvx2, chromaMeansAvx2,
                                         referencesAvx2, resultsAvx2,       compandRowAvx2,  greenRowAvx2,
                                         expandRowAvx2};
    if (vector && vectorIsa() == VectorIsa::Avx2)
        return &kAvx2;
#endif
    return vector ? &kSse2 : nullptr;
#else
    (void)vector;
    return nullptr;
#endif
}

struct NoiseReductionStage::Inputs {
    const CameraProcessingRecord* record = nullptr;
    const NoiseReductionTables* tables = nullptr;
    const ColorBalanceSettings* balance = nullptr;
    int32_t flag = 0;
    int32_t offset[3] = {}; // per colour: added to the smooth part, removed again at the end
};

NoiseReductionStage::NoiseReductionStage() = default;
NoiseReductionStage::~NoiseReductionStage() = default;

int NoiseReductionStage::setup(RenderPipeline* pipeline, int32_t tileSize)
{
    if (tileSize < 1)
        return kEngineNotAvailable;
    return guardEngineCall([&] {
        auto h = std::make_unique<PlaneBuffer>("img_H");
        auto l = std::make_unique<PlaneBuffer>("img_L");
        auto out = std::make_unique<PlaneBuffer>("img_bsnr");
        auto w0 = std::make_unique<PlaneBuffer>("wp0");
        auto w1 = std::make_unique<PlaneBuffer>("wp1");
        auto w2 = std::make_unique<PlaneBuffer>("wp2");
        struct Want {
            PlaneBuffer* plane;
            int32_t margin;
        };
        for (Want want : {Want{h.get(), kDetailMargin}, Want{l.get(), kDetailMargin}, Want{out.get(), kResultMargin},
                          Want{w0.get(), kResultMargin}, Want{w1.get(), kResultMargin},
                          Want{w2.get(), kResultMargin}}) {
            if (int code = want.plane->allocateZeroed(tileSize, tileSize, want.margin); code != kEngineOk)
                return code;
        }
        const size_t row = static_cast<size_t>(tileSize) + 2 * kResultMargin;
        m_rowReference = std::make_unique<int32_t[]>(row);
        m_rowThreshold = std::make_unique<int32_t[]>(row);
        m_rowTaken = std::make_unique<int32_t[]>(row);
        m_rowTotal = std::make_unique<int32_t[]>(row);
        m_pipeline = pipeline;
        m_tileSize = tileSize;
        m_planeH = std::move(h);
        m_planeL = std::move(l);
        m_planeOut = std::move(out);
        m_work0 = std::move(w0);
        m_work1 = std::move(w1);
        m_work2 = std::move(w2);
        return kEngineOk;
    });
}

void NoiseReductionStage::attach(const DevelopmentProcessor* processor)
{
    m_processor = processor;
    m_reciprocal[0] = 1024;
    for (int32_t n = 1; n <= 25; ++n)
        m_reciprocal[n] = static_cast<int32_t>(1024.0 / n + 0.5);
}

int32_t NoiseReductionStage::layoutFlag(const int32_t (&p)[4])
{
    return p[0] == 0 && p[1] == 1 && p[2] == 1 && p[3] == 2 ? 1 : 0;
}

int32_t NoiseReductionStage::compand(int64_t d)
{
    if (d < 0)
        return 0;
    if (d <= 2000)
        return static_cast<int32_t>(4 * d);
    if (d <= 3200)
        return static_cast<int32_t>(2 * d + 4000);
    if (d <= 5700)
        return static_cast<int32_t>(d + 7200);
    if (d <= 8100)
        return static_cast<int32_t>((d >> 1) + 10050);
    if (d <= 32767)
        return static_cast<int32_t>((d >> 2) + 12075);
    return 20266;
}

int32_t NoiseReductionStage::expand(int32_t f)
{
    if (f < 0)
        return 0;
    if (f <= 8000)
        return f >> 2;
    if (f <= 10400)
        return (f - 4000) >> 1;
    if (f <= 12900)
        return f - 7200;
    if (f <= 14100)
        return 2 * f - 20100;
    return 4 * f - 48300;
}

int NoiseReductionStage::process(const RenderSettings& settings, const char* cancel, const InclusiveRect& tile,
                                 const PlaneBuffer& raw, PlaneBuffer& work)
{
    // Both forms give the same bytes: the vector one runs unless the exact
    // vector forms are off and the settings do not ask for it.
    const VectorKernels* kernels = vectorKernels(kernelForm(settings) != KernelForm::Scalar);
    const int64_t w64 = int64_t{tile.x1} - tile.x0 + 1;
    const int64_t h64 = int64_t{tile.y1} - tile.y0 + 1;
    if (!m_planeOut || w64 < 1 || h64 < 1 || w64 > m_tileSize || h64 > m_tileSize)
        return kEngineNotAvailable;
    const int32_t w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
    if (!covers(raw, tile.x0, tile.y0, w, h, kRawReach) || !covers(work, 0, 0, w, h, kWorkMargin))
        return kEngineNotAvailable;

    Inputs in;
    if (m_processor) {
        in.record = m_processor->cameraRecord();
        in.tables = m_processor->noiseReductionTables();
        in.balance = m_processor->colorBalance();
    }
    if (!in.record || !in.tables || !in.balance)
        return kEngineCannotOpen;
    const CameraProcessingRecord& rec = *in.record;
    in.flag = layoutFlag(rec.cfaPattern);
    in.offset[kRed] = clampInt32(int64_t{rec.nrPedestal} - rec.nrBlackR, INT32_MIN, INT32_MAX);
    in.offset[kGreen] = clampInt32(int64_t{rec.nrPedestal} - rec.nrBlackG2 - rec.nrBlackG, INT32_MIN, INT32_MAX);
    in.offset[kBlue] = clampInt32(int64_t{rec.nrPedestal} - rec.nrBlackB, INT32_MIN, INT32_MAX);

    const bool enabled = in.tables->enabled();
    if (enabled) {
        filterChannels(in, cancel, w, h, raw, tile.x0, tile.y0, kernels);
    } else if (!stageCancelled(cancel)) {
        for (int32_t r = -kResultMargin; r < h + kResultMargin; ++r) {
            const int16_t* src = raw.pixel(tile.x0, tile.y0 + r);
            int16_t* dst = m_planeOut->row(r);
            for (int32_t c = -kResultMargin; c < w + kResultMargin; ++c)
                dst[c] = src[c];
        }
    }

    if (enabled && filterChroma(in, cancel, w, h, work, kernels))
        return kEngineOk;
    if (stageCancelled(cancel))
        return kEngineOk;
    for (int32_t r = -kWorkMargin; r < h + kWorkMargin; ++r) {
        const int16_t* src = m_planeOut->row(r);
        int16_t* dst = work.row(r);
        for (int32_t c = -kWorkMargin; c < w + kWorkMargin; ++c)
            dst[c] = src[c];
    }
    return kEngineOk;
}

void NoiseReductionStage::countSimilarTaps(const int16_t* centre, int32_t stride, int32_t count,
                                           const int32_t* reference, const int32_t* threshold, int32_t* taken,
                                           int32_t* total, const VectorKernels* kernels)
{
    const int32_t k0 = kernels ? kernels->similarTaps(centre, stride, 0, count, reference, threshold, taken, total) : 0;
    for (int32_t k = k0; k < count; ++k) {
        const int16_t* L = centre + k;
        int32_t n = 0, sum = 0;
        for (int32_t j = -2; j <= 2; ++j) {
            for (int32_t i = -2; i <= 2; ++i) {
                const int32_t tap = L[4 * j * stride + 4 * i];
                const int64_t diff = int64_t{reference[k]} - tap;
                if ((i == 0 && j == 0) || int64_t{threshold[k]} - diff * diff >= 0) {
                    ++n;
                    sum += tap;
                }
            }
        }
        taken[k] = n;
        total[k] = sum;
    }
}

void NoiseReductionStage::filterChannels(const Inputs& in, const char* cancel, int32_t w, int32_t h,
                                         const PlaneBuffer& raw, int32_t x0, int32_t y0, const VectorKernels* kernels)
{
    if (stageCancelled(cancel))
        return;
    const NoiseReductionTables& t = *in.tables;
    const int32_t flag = in.flag;

    // 1. Smooth and detail parts.
    // The vector form keeps the sums in 32-bit lanes, which hold every
    // intermediate for 16-bit samples; only offsets beyond +-2^30 (which no
    // camera has) could carry the smooth part's sum out of them.
    const bool splitVector =
        kernels && std::all_of(in.offset, in.offset + 3, [](int32_t o) { return o > -(1 << 30) && o < (1 << 30); });
    for (int32_t r = -kSplitReach; r < h + kSplitReach; ++r) {
        int16_t* outH = m_planeH->row(r);
        int16_t* outL = m_planeL->row(r);
        int32_t c = -kSplitReach;
        if (splitVector)
            c = kernels->splitRow(raw.pixel(x0 + c, y0 + r), raw.stride(), c, w + kSplitReach,
                                  colourAt(c, r, flag) == kGreen, in.offset[colourAt(c, r, flag)],
                                  in.offset[colourAt(c + 1, r, flag)], outH, outL);
        for (; c < w + kSplitReach; ++c) {
            const int16_t* p = raw.pixel(x0 + c, y0 + r);
            const int32_t s = raw.stride();
            const int32_t v = p[0];
            const int32_t a2 = p[-2] + p[2] + p[-2 * s] + p[2 * s];
            const int32_t d2 = p[-2 * s - 2] + p[-2 * s + 2] + p[2 * s - 2] + p[2 * s + 2];
            const int32_t colour = colourAt(c, r, flag);
            int32_t detail;
            if (colour == kGreen) {
                const int32_t d1 = p[-s - 1] + p[-s + 1] + p[s - 1] + p[s + 1];
                detail = (((8 * v - d1) * 3 - 2 * a2 - d2) * 36) >> 10;
            } else {
                detail = (12 * v - 2 * a2 - d2) >> 4;
            }
            outH[c] = static_cast<int16_t>(detail);
            outL[c] = static_cast<int16_t>(clampInt32(int64_t{v} - detail + in.offset[colour], 0, 32767));
        }
    }

    // 2. The sigma tables were filled with the noise-reduction tables.

    // 3. The sigma filter over the smooth parts, a row at a time: each
    // site's reference and threshold, the similar taps of all sites, then
    // each site's result.
    const int32_t ls = m_planeL->stride();
    const int32_t sites = w + 2 * kResultMargin;
    int32_t* reference = m_rowReference.get();
    int32_t* threshold = m_rowThreshold.get();
    int32_t* taken = m_rowTaken.get();
    int32_t* total = m_rowTotal.get();
    for (int32_t r = -kResultMargin; r < h + kResultMargin; ++r) {
        // The vector form gathers the neighbour sums of the row first (into
        // `taken`, which the tap count overwrites afterwards).
        const int32_t summed = kernels ? kernels->neighbourSums(m_planeL->pixel(-kResultMargin, r), ls, 0, sites,
                                                                colourAt(-kResultMargin, r, flag) == kGreen, taken)
                                       : 0;
        const int32_t first = colourAt(-kResultMargin, r, flag), second = colourAt(1 - kResultMargin, r, flag);
        const RowColours colours{
            {first * NoiseReductionTables::kTableLength, second * NoiseReductionTables::kTableLength},
            {t.detailGain(first), t.detailGain(second)},
            {t.detailLimit(first), t.detailLimit(second)},
            {in.offset[first], in.offset[second]}};
        int32_t c = -kResultMargin;
        if (kernels && kernels->references)
            c += kernels->references(m_planeL->pixel(-kResultMargin, r), taken, summed, t.blendWeights(0),
                                     t.sigmaTable(0), colours, reference, threshold);
        for (; c < w + kResultMargin; ++c) {
            const int16_t* L = m_planeL->pixel(c, r);
            const int32_t colour = colourAt(c, r, flag);
            const int32_t v = L[0];

            int32_t sum = 0;
            if (c + kResultMargin < summed) {
                sum = taken[c + kResultMargin];
            } else if (colour == kGreen) {
                for (int32_t dr = -4; dr <= 4; ++dr) {
                    const int32_t reach = 4 - (dr < 0 ? -dr : dr);
                    for (int32_t dc = -reach; dc <= reach; ++dc)
                        if (((dc + dr) & 1) == 0)
                            sum += L[dr * ls + dc];
                }
                sum = (sum * 40) >> 10;
            } else {
                for (int32_t j = -1; j <= 1; ++j)
                    for (int32_t i = -1; i <= 1; ++i)
                        sum += L[4 * j * ls + 4 * i];
                sum = (sum * 113) >> 10;
            }
            const int32_t m = std::clamp(sum, 0, NoiseReductionTables::kTableLength - 1);
            const int32_t b = t.blendWeights(colour)[m];
            const int32_t k = c + kResultMargin;
            reference[k] = static_cast<int32_t>((int64_t{v} * b + int64_t{1024 - b} * m) >> 10);
            const int64_t sigma = t.sigmaTable(colour)[std::clamp(v, 0, NoiseReductionTables::kTableLength - 1)];
            threshold[k] = static_cast<int32_t>(std::min<int64_t>(sigma * sigma, INT32_MAX));
        }
        countSimilarTaps(m_planeL->pixel(-kResultMargin, r), ls, sites, reference, threshold, taken, total, kernels);
        const int16_t* rowH = m_planeH->row(r);
        int16_t* out = m_planeOut->row(r);
        c = -kResultMargin;
        if (kernels && kernels->results)
            c += kernels->results(rowH - kResultMargin, taken, total, m_reciprocal, sites, colours,
                                  out - kResultMargin);
        for (; c < w + kResultMargin; ++c) {
            const int32_t colour = colourAt(c, r, flag);
            const int32_t k = c + kResultMargin;
            const int32_t mean = static_cast<int32_t>((int64_t{total[k]} * m_reciprocal[taken[k]]) >> 10);
            const int32_t limit = t.detailLimit(colour);
            const int64_t scaled = (int64_t{t.detailGain(colour)} * rowH[c]) >> 8;
            const int64_t detail = scaled < -int64_t{limit} ? -int64_t{limit} : (scaled > limit ? limit : scaled);
            out[c] = static_cast<int16_t>(clampInt32(mean + detail - in.offset[colour], 0, 16383));
        }
    }
}

bool NoiseReductionStage::filterChroma(const Inputs& in, const char* cancel, int32_t w, int32_t h,
                                       PlaneBuffer& work, const VectorKernels* kernels)
{
    const CameraProcessingRecord& rec = *in.record;
    const int32_t s = rec.levelScale >> 1;
    const int32_t gr = truncToInt32(double(in.balance->whiteBalanceRed()) * kUnitGain);
    const int32_t gb = truncToInt32(double(in.balance->whiteBalanceBlue()) * kUnitGain);
    // Level scales below 2 and white balances below 1/256 would divide by
    // zero when the values are mapped back; such a tile keeps the channel
    // filter's result alone.
    if (s < 1 || gr < 1 || gb < 1)
        return false;
    if (stageCancelled(cancel))
        return true;

    const int32_t flag = in.flag;
    int32_t black[4], gain[4];
    if (flag == 1) {
        const int32_t b[4] = {rec.chromaBlackR, rec.chromaBlackG, rec.chromaBlackG, rec.chromaBlackB};
        const int32_t g[4] = {gr, kUnitGain, kUnitGain, gb};
        std::copy(b, b + 4, black);
        std::copy(g, g + 4, gain);
    } else {
        const int32_t b[4] = {rec.chromaBlackG, rec.chromaBlackR, rec.chromaBlackB, rec.chromaBlackG};
        const int32_t g[4] = {kUnitGain, gr, gb, kUnitGain};
        std::copy(b, b + 4, black);
        std::copy(g, g + 4, gain);
    }
    auto redOrBlue = [flag](int32_t c, int32_t r) { return ((c + r + flag - 1) & 1) == 0; };
    const PlaneBuffer& input = *m_planeOut;
    PlaneBuffer& wp0 = *m_work0;
    PlaneBuffer& wp1 = *m_work1;
    PlaneBuffer& wp2 = *m_work2;

    // 1. Companded, white-balanced values of every site.
    // The black levels and gains of a row's sites from column c on.
    const auto rowCell = [&](int32_t c, int32_t r) {
        const int32_t p = cellPosition(c, r), q = cellPosition(c + 1, r);
        return RowCell{{black[p], black[q]}, {gain[p], gain[q]}};
    };
    for (int32_t r = -11; r < h + 11; ++r) {
        int32_t c = -11;
        if (kernels && kernels->compandRow)
            c += kernels->compandRow(input.pixel(c, r), wp0.pixel(c, r), w + 22, rowCell(c, r), s);
        for (; c < w + 11; ++c) {
            const int32_t p = cellPosition(c, r);
            const int64_t balanced = ((int64_t{*input.pixel(c, r)} - black[p]) * gain[p]) >> 8;
            *wp0.pixel(c, r) = static_cast<int16_t>(compand((balanced * s) >> 7));
        }
    }

    // 2, 3. Green interpolated at red and blue sites, and the difference.
    const int32_t st = wp0.stride();
    for (int32_t r = -10; r < h + 10; ++r) {
        int32_t c = -10;
        if (kernels && kernels->greenRow)
            c += kernels->greenRow(wp0.pixel(c, r), st, w + 20, redOrBlue(c, r), wp1.pixel(c, r), wp2.pixel(c, r));
        for (; c < w + 10; ++c) {
            if (!redOrBlue(c, r))
                continue;
            const int16_t* p = wp0.pixel(c, r);
            const int32_t green = (p[-1] + p[1] + p[-st] + p[st]) / 4;
            *wp1.pixel(c, r) = static_cast<int16_t>(green);
            *wp2.pixel(c, r) = static_cast<int16_t>(p[0] - green);
        }
    }

    // 4. The mean difference of similar neighbours. Positions outside the
    // area steps 2 and 3 filled (the outer two samples of the work margin
    // reach there) are not taken.
    const int32_t diffThreshold = in.tables->chromaThreshold(0);
    const int32_t greenThreshold = in.tables->chromaThreshold(2);
    const auto similarMean = [&](int32_t c, int32_t r, int32_t& n, int32_t& total) {
        const int32_t dCentre = *wp2.pixel(c, r);
        const int32_t eCentre = *wp1.pixel(c, r);
        n = 0;
        total = 0;
        for (int32_t j = -2; j <= 2; ++j) {
            const int32_t rr = r + 2 * j;
            if (rr < -10 || rr >= h + 10)
                continue;
            for (int32_t i = -2; i <= 2; ++i) {
                const int32_t cc = c + 2 * i;
                if (cc < -10 || cc >= w + 10)
                    continue;
                const int32_t d = *wp2.pixel(cc, rr);
                const int32_t e = *wp1.pixel(cc, rr);
                const int32_t dd = d > dCentre ? d - dCentre : dCentre - d;
                const int32_t de = e > eCentre ? e - eCentre : eCentre - e;
                if ((i == 0 && j == 0) || (dd < diffThreshold && de < greenThreshold)) {
                    ++n;
                    total += d;
                }
            }
        }
    };
    // The vector kernels' counts and sums per site, -6 .. w + 5.
    int32_t* siteCounts = m_rowTaken.get() + kResultMargin;
    int32_t* siteTotals = m_rowTotal.get() + kResultMargin;
    for (int32_t r = -8; r < h + 8; ++r) {
        int32_t c = -8;
        const auto finish = [&](int32_t site, int32_t n, int32_t total) {
            if (redOrBlue(site, r))
                *wp0.pixel(site, r) = static_cast<int16_t>(*wp1.pixel(site, r) + total / n);
        };
        // The red and blue sites from c up to end, one at a time.
        const auto eachSiteUpTo = [&](int32_t end) {
            for (; c < end; ++c) {
                if (!redOrBlue(c, r))
                    continue;
                int32_t n, total;
                similarMean(c, r, n, total);
                finish(c, n, total);
            }
        };
        // Eight or sixteen sites a time where every tap of all of them
        // lies inside the filled area (columns -6 .. w + 5); green sites
        // are computed along and not written.
        if (kernels) {
            int32_t firstRow = -2, lastRow = 2;
            while (r + 2 * firstRow < -10)
                ++firstRow;
            while (r + 2 * lastRow >= h + 10)
                --lastRow;
            eachSiteUpTo(-6);
            const int32_t from = c;
            c = kernels->chromaMeans(wp2, wp1, r, c, w + 6, firstRow, lastRow, diffThreshold, greenThreshold,
                                     siteCounts, siteTotals);
            for (int32_t site = from; site < c; ++site)
                finish(site, siteCounts[site], siteTotals[site]);
        }
        eachSiteUpTo(w + 8);
    }

    // 5. Back through the inverse compander, the gain and the black level.
    for (int32_t r = -kWorkMargin; r < h + kWorkMargin; ++r) {
        int16_t* out = work.row(r);
        int32_t c = -kWorkMargin;
        if (kernels && kernels->expandRow)
            c += kernels->expandRow(wp0.pixel(c, r), out + c, w + 2 * kWorkMargin, rowCell(c, r), s);
        for (; c < w + kWorkMargin; ++c) {
            const int32_t p = cellPosition(c, r);
            const int64_t y = expand(*wp0.pixel(c, r));
            const int64_t v = ((((y << 7) / s) << 8) / gain[p]) + black[p];
            out[c] = static_cast<int16_t>(clampInt32(v, 0, 32767));
        }
    }
    return true;
}

} // namespace vize_moriva
