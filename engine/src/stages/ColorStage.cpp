/*
 * Develops three colour planes into luma and two colour differences, and converts these back to
 * red, green and blue on request. run checks its tables and planes, then applies balance and
 * matrix, gamma, the luma split, chroma suppression, a tone curve, a 3D table and a picture
 * effect; from the second step on the work is done in place in the output planes. Their names Cr,
 * Y and Cb hold from the split onwards, and before it they carry red, green and blue. The balance,
 * the split and the way back have SSE2 and AVX2 forms beside the scalar one, chosen by the kernel
 * form of the settings, with a check where results could differ.
 */
#include "engine/stages/ColorStage.h"

#include <algorithm>
#include <cstdlib>

#include "engine/UserAdjuster.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"
#include "engine/core/KernelForms.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define XP_COLOR_STAGE_SSE2 1
#endif
#if XP_AVX2_FORMS
#include <immintrin.h>
// The AVX2 functions are reached from inside the SSE2 ones, so a build with them needs the SSE2
// forms as well.
#define XP_COLOR_STAGE_AVX2 1
#endif
#include "StageChecks.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/ColorLut3DSet.h"
#include "engine/tables/KlvSettings.h"
#include "engine/tables/Lut3D.h"

namespace vize_moriva {

namespace {

// The largest 14-bit value, used as the upper bound of the RGB result and as the pivot of the
// negative effect.
constexpr int32_t kWhite = 16383;
// Fixed luma weights of the colour differences, and their inverse for
// green (0.299 / 0.587 and 0.114 / 0.587), all 8192 = 1.0.
constexpr int32_t kFixedRed = kLumaWeightRedQ13, kFixedGreen = kLumaWeightGreenQ13, kFixedBlue = kLumaWeightBlueQ13;
// Cut down rather than rounded: 0.299 / 0.587 * 8192 is 4172.8. For grey, where both differences
// are 0, green equals luma whatever these are.
constexpr int32_t kGreenFromCr = 4172, kGreenFromCb = 1590;

inline int32_t sat16(int64_t v)
{
    return clampInt32(v, -32768, 32767);
}

// Bounds of the two balance stages: In applies after the channel gains, Out after the matrix. They
// must fit 16 bits, since the vector forms saturate to that width before clamping.
struct Limits {
    int32_t lowIn, highIn, lowOut, highOut;
};

Limits balanceLimits(const ColorStageTables& t)
{
    // With a hue turn the bounds open to nearly the full 16-bit range; otherwise they leave a
    // margin below zero and hold the top near half of kWhite.
    if (t.hueTurn != 0)
        return {-32767, 32767, -32767, 32767};
    return {-3840, 7928, -4096, 8184};
}

// The matrix of the balance step and the channel gains K-scaled by shift.
void balanceCoefficients(const ColorStageTables& t, int32_t shift, int32_t (&matrix)[9], int32_t (&gains)[3])
{
    // The matrix counts 1024 as 1.0, which the shift by 10 after each sum of products takes out
    // again.
    static constexpr int16_t kIdentity[9] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
    const int16_t* m = t.identityMatrix ? kIdentity : t.cameraMatrix;
    for (int32_t i = 0; i < 9; ++i)
        matrix[i] = m[i];
    // klvGain counts 256 as 1.0 and exposureGain 64. With both neutral k is 64, so a balance gain
    // of 1024 stays 1024 at shift 6 and becomes 64 at shift 10. Callers must undo the shift they
    // ask for.
    const int64_t k = (int64_t{t.klvGain} * t.exposureGain) >> 8;
    for (int32_t c = 0; c < 3; ++c)
        gains[c] = clampInt32((int64_t{t.balanceGains[c]} * k) >> shift, INT32_MIN, INT32_MAX);
}

#if XP_COLOR_STAGE_AVX2

// The same steps sixteen pixels at a time. The in-lane unpacks and packs
// keep every pixel in its place, so that each lane computes what the SSE2
// form computes. The steps are function objects rather than lambdas, which
// would not take the target.

template <class Body>
XP_AVX2_TARGET void forEachWideGroup(const InclusiveRect& rect, const PlaneBuffer* const (&in)[3],
                                     PlaneBuffer* const (&out)[3], const Body& body)
{
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        const int16_t* src[3] = {in[0]->row(y), in[1]->row(y), in[2]->row(y)};
        int16_t* dst[3] = {out[0]->row(y), out[1]->row(y), out[2]->row(y)};
        int32_t x = rect.x0;
        // Bounds are inclusive, so a group needs x + 15 inside. For x0 = 0 and x1 = 36, two groups
        // cover 0 .. 31 and five pixels are left over.
        for (; x + 15 <= rect.x1; x += 16) {
            __m256i v[3];
            for (int32_t k = 0; k < 3; ++k)
                v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[k] + x));
            // The three rows are loaded before any is stored, which is what lets the in-place
            // callers pass the same planes as input and output.
            body(v);
            for (int32_t k = 0; k < 3; ++k)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[k] + x), v[k]);
        }
        const int32_t rest = rect.x1 - x + 1;
        if (rest > 0) {
            // The unused lanes hold zeros, are computed along with the rest and are not copied
            // back.
            alignas(32) int16_t tmp[3][16] = {};
            for (int32_t k = 0; k < 3; ++k)
                std::copy(src[k] + x, src[k] + x + rest, tmp[k]);
            __m256i v[3];
            for (int32_t k = 0; k < 3; ++k)
                v[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(tmp[k]));
            body(v);
            for (int32_t k = 0; k < 3; ++k) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(tmp[k]), v[k]);
                std::copy(tmp[k], tmp[k] + rest, dst[k] + x);
            }
        }
    }
}

// (c0 a + c1 b + c2 c) >> shift, saturated to 16 bits, as weightedSum.
XP_AVX2_TARGET inline __m256i weightedSumWide(__m256i a, __m256i b, __m256i c, int16_t c0, int16_t c1, int16_t c2,
                                              int32_t shift)
{
    __m256i lo = _mm256_setzero_si256(), hi = lo;
    const __m256i values[3] = {a, b, c};
    const int16_t weights[3] = {c0, c1, c2};
    // The low and high halves of each signed product are interleaved into 32-bit values. The sums
    // wrap at 32 bits, so callers that need exact results must bound weights and inputs
    // beforehand.
    for (int32_t k = 0; k < 3; ++k) {
        const __m256i w = _mm256_set1_epi16(weights[k]);
        const __m256i l = _mm256_mullo_epi16(values[k], w);
        const __m256i h = _mm256_mulhi_epi16(values[k], w);
        lo = _mm256_add_epi32(lo, _mm256_unpacklo_epi16(l, h));
        hi = _mm256_add_epi32(hi, _mm256_unpackhi_epi16(l, h));
    }
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    // The saturating pack undoes the interleaving within each 128-bit lane and so restores the
    // pixel order.
    return _mm256_packs_epi32(_mm256_sra_epi32(lo, cnt), _mm256_sra_epi32(hi, cnt));
}

XP_AVX2_TARGET inline __m256i clampWide(__m256i v, int32_t lo, int32_t hi)
{
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_set1_epi16(static_cast<int16_t>(lo))),
                            _mm256_set1_epi16(static_cast<int16_t>(hi)));
}

// One group of the balance step: gain and clamp for each channel, then matrix and clamp. The casts
// to 16 bits keep the value of a gain only if it fits, which balanceClampedIsExact tests for the
// exact form.
struct BalanceClampedWide {
    int32_t m[9], g[3];
    Limits l;
    XP_AVX2_TARGET void operator()(__m256i (&v)[3]) const
    {
        const __m256i z = _mm256_setzero_si256();
        __m256i s[3];
        for (int32_t k = 0; k < 3; ++k)
            s[k] = clampWide(weightedSumWide(v[k], z, z, static_cast<int16_t>(g[k]), 0, 0, 10), l.lowIn, l.highIn);
        for (int32_t i = 0; i < 3; ++i)
            v[i] = clampWide(weightedSumWide(s[0], s[1], s[2], static_cast<int16_t>(m[3 * i]),
                                             static_cast<int16_t>(m[3 * i + 1]), static_cast<int16_t>(m[3 * i + 2]),
                                             10),
                             l.lowOut, l.highOut);
    }
};

XP_AVX2_TARGET void balanceClampedAvx2(const ColorStageTables& t, const InclusiveRect& rect,
                                       const PlaneBuffer* const (&in)[3], PlaneBuffer* const (&out)[3])
{
    BalanceClampedWide body{};
    balanceCoefficients(t, 6, body.m, body.g);
    body.l = balanceLimits(t);
    forEachWideGroup(rect, in, out, body);
}

// The luma split for one group. y takes the camera's weights, while the differences are taken
// against l, made with the fixed weights that the conversion back assumes.
struct SplitWide {
    int16_t weights[3];
    XP_AVX2_TARGET void operator()(__m256i (&v)[3]) const
    {
        const __m256i r = v[0], gn = v[1], b = v[2];
        const __m256i y = weightedSumWide(r, gn, b, weights[0], weights[1], weights[2], 13);
        const __m256i l = weightedSumWide(r, gn, b, kFixedRed, kFixedGreen, kFixedBlue, 13);
        v[0] = _mm256_subs_epi16(r, l);
        v[1] = y;
        v[2] = _mm256_subs_epi16(b, l);
    }
};

XP_AVX2_TARGET void splitAvx2(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer* const (&planes)[3])
{
    // Input and output are the same planes, so the split happens in place.
    const PlaneBuffer* const in[3] = {planes[0], planes[1], planes[2]};
    forEachWideGroup(rect, in, planes, SplitWide{{t.lumaWeights[0], t.lumaWeights[1], t.lumaWeights[2]}});
}

// The way back to RGB for one group. The sums saturate at 16 bits, which does no harm because a
// saturated value lies outside 0 .. kWhite and is clamped to the same bound.
struct ToRgbWide {
    XP_AVX2_TARGET void operator()(__m256i (&v)[3]) const
    {
        const __m256i cr = v[0], y = v[1], cb = v[2];
        const __m256i diff = weightedSumWide(cr, cb, _mm256_setzero_si256(), kGreenFromCr, kGreenFromCb, 0, 13);
        v[0] = clampWide(_mm256_adds_epi16(y, cr), 0, kWhite);
        v[1] = clampWide(_mm256_subs_epi16(y, diff), 0, kWhite);
        v[2] = clampWide(_mm256_adds_epi16(y, cb), 0, kWhite);
    }
};

XP_AVX2_TARGET void toRgbAvx2(const InclusiveRect& rect, PlaneBuffer* const (&planes)[3])
{
    const PlaneBuffer* const in[3] = {planes[0], planes[1], planes[2]};
    forEachWideGroup(rect, in, planes, ToRgbWide{});
}

#endif

#if XP_COLOR_STAGE_SSE2

// Runs body over the rectangle, eight pixels at a time, on three input
// rows and three output rows. The last group of a row goes through a copy,
// so that nothing beyond the rectangle is read or written.
template <class Body>
void forEachGroup(const InclusiveRect& rect, const PlaneBuffer* const (&in)[3], PlaneBuffer* const (&out)[3],
                  Body body)
{
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        const int16_t* src[3] = {in[0]->row(y), in[1]->row(y), in[2]->row(y)};
        int16_t* dst[3] = {out[0]->row(y), out[1]->row(y), out[2]->row(y)};
        int32_t x = rect.x0;
        // A group needs x + 7 inside the inclusive bound; what is left over, one to seven pixels,
        // goes through the buffer below.
        for (; x + 7 <= rect.x1; x += 8) {
            __m128i v[3];
            for (int32_t k = 0; k < 3; ++k)
                v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k] + x));
            body(v);
            for (int32_t k = 0; k < 3; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[k] + x), v[k]);
        }
        const int32_t rest = rect.x1 - x + 1;
        if (rest > 0) {
            alignas(16) int16_t tmp[3][8] = {};
            for (int32_t k = 0; k < 3; ++k)
                std::copy(src[k] + x, src[k] + x + rest, tmp[k]);
            __m128i v[3];
            for (int32_t k = 0; k < 3; ++k)
                v[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(tmp[k]));
            body(v);
            for (int32_t k = 0; k < 3; ++k) {
                _mm_store_si128(reinterpret_cast<__m128i*>(tmp[k]), v[k]);
                std::copy(tmp[k], tmp[k] + rest, dst[k] + x);
            }
        }
    }
}

// a * b of eight lanes as two vectors of four 32-bit products.
inline void multiply32(__m128i a, __m128i b, __m128i& lo, __m128i& hi)
{
    // The two halves of a product meet again in the unpack: 300 * 200 = 60000 has the low half
    // 0xEA60 and the high half 0, which together read as 60000 in 32 bits.
    const __m128i l = _mm_mullo_epi16(a, b);
    const __m128i h = _mm_mulhi_epi16(a, b);
    lo = _mm_unpacklo_epi16(l, h);
    hi = _mm_unpackhi_epi16(l, h);
}

// (c0 a + c1 b + c2 c) >> shift, saturated to 16 bits.
inline __m128i weightedSum(__m128i a, __m128i b, __m128i c, int16_t c0, int16_t c1, int16_t c2, int32_t shift)
{
    __m128i lo0, hi0, lo1, hi1, lo2, hi2;
    multiply32(a, _mm_set1_epi16(c0), lo0, hi0);
    multiply32(b, _mm_set1_epi16(c1), lo1, hi1);
    multiply32(c, _mm_set1_epi16(c2), lo2, hi2);
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    // The arithmetic shift rounds towards minus infinity, just as the scalar form's >> does on
    // negative sums.
    const __m128i lo = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(lo0, lo1), lo2), cnt);
    const __m128i hi = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(hi0, hi1), hi2), cnt);
    return _mm_packs_epi32(lo, hi);
}

inline __m128i clamp16(__m128i v, int32_t lo, int32_t hi)
{
    return _mm_min_epi16(_mm_max_epi16(v, _mm_set1_epi16(static_cast<int16_t>(lo))),
                         _mm_set1_epi16(static_cast<int16_t>(hi)));
}

// The balance step with clamps, eight lanes at a time: the gains and the
// matrix held as 16-bit values, every product and sum in 32 bits, the
// results saturated to 16 bits before the clamps.
void balanceClamped(const ColorStageTables& t, const InclusiveRect& rect, const PlaneBuffer* const (&in)[3],
                    PlaneBuffer* const (&out)[3])
{
#if XP_COLOR_STAGE_AVX2
    // The choice is made at run time, since a build that contains the AVX2 form may run on a
    // processor without it.
    if (vectorIsa() == VectorIsa::Avx2) {
        balanceClampedAvx2(t, rect, in, out);
        return;
    }
#endif
    int32_t m[9], g[3];
    balanceCoefficients(t, 6, m, g);
    const Limits l = balanceLimits(t);
    forEachGroup(rect, in, out, [&](__m128i (&v)[3]) {
        __m128i s[3];
        for (int32_t k = 0; k < 3; ++k) {
            const __m128i z = _mm_setzero_si128();
            // With two zero vectors the weighted sum reduces to a single product, so the gain step
            // gets the same shift and saturation as the matrix.
            s[k] = clamp16(weightedSum(v[k], z, z, static_cast<int16_t>(g[k]), 0, 0, 10), l.lowIn, l.highIn);
        }
        for (int32_t i = 0; i < 3; ++i)
            v[i] = clamp16(weightedSum(s[0], s[1], s[2], static_cast<int16_t>(m[3 * i]),
                                       static_cast<int16_t>(m[3 * i + 1]), static_cast<int16_t>(m[3 * i + 2]), 10),
                           l.lowOut, l.highOut);
    });
}

// Whether balanceClamped gives the scalar bytes: every gain fits 16 bits
// (so gain x sample is exact in 32), and no row of the matrix can carry a
// sum of three products out of 32 bits for inputs within the clamps.
bool balanceClampedIsExact(const ColorStageTables& t)
{
    int32_t m[9], g[3];
    balanceCoefficients(t, 6, m, g);
    for (int32_t k = 0; k < 3; ++k)
        if (g[k] < -32768 || g[k] > 32767)
            return false;
    const Limits l = balanceLimits(t);
    // The matrix sees values already clamped, so the larger of the two input bounds is the most a
    // factor can be.
    const int64_t reach = std::max<int64_t>(-int64_t{l.lowIn}, l.highIn);
    for (int32_t i = 0; i < 3; ++i) {
        const int64_t row = int64_t{std::abs(m[3 * i])} + std::abs(m[3 * i + 1]) + std::abs(m[3 * i + 2]);
        // With the narrow bounds the reach is 7928, and a row passes up to an absolute sum of
        // 270873, more than three 16-bit entries can add up to. So the matrix can fail this test
        // only with a hue turn, where the reach is 32767 and the limit 65538.
        if (row * reach > INT32_MAX)
            return false;
    }
    return true;
}

void balanceVector(const ColorStageTables& t, const InclusiveRect& rect, const PlaneBuffer* const (&in)[3],
                   PlaneBuffer* const (&out)[3])
{
    // This form keeps the two-stage clamps only without a hue turn. With one, a single matrix pass
    // follows, with no clamp between gains and matrix, so its results can differ from the scalar
    // ones.
    if (t.hueTurn == 0) {
        balanceClamped(t, rect, in, out);
        return;
    }
    // The gains folded into the matrix.
    int32_t m[9], g[3];
    // Shift 10 makes the gains small enough to multiply into the matrix. In neutral settings g is
    // 64 and a matrix entry of 1024 becomes 1024 * 64 >> 6 = 1024 again.
    balanceCoefficients(t, 10, m, g);
    int16_t c[9];
    // Column j of the matrix takes the gain of input channel j, which equals scaling that channel
    // before the matrix.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            c[3 * i + j] = static_cast<int16_t>(mul32(m[3 * i + j], g[j]) >> 6);
    forEachGroup(rect, in, out, [&](__m128i (&v)[3]) {
        const __m128i r = v[0], gn = v[1], b = v[2];
        for (int32_t i = 0; i < 3; ++i)
            v[i] = weightedSum(r, gn, b, c[3 * i], c[3 * i + 1], c[3 * i + 2], 10);
    });
}

// Whether the luma split's sums of three products stay inside 32 bits for
// every input: the camera's weights, like the fixed ones, add up to less
// than 65536 in absolute value.
bool splitIsExact(const ColorStageTables& t)
{
    // A sum of at most 65535 times a sample of at most 32768 in magnitude gives 2147450880, just
    // inside a signed 32-bit value.
    return int32_t{std::abs(t.lumaWeights[0])} + std::abs(t.lumaWeights[1]) + std::abs(t.lumaWeights[2]) < 65536;
}

void splitVector(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer* const (&planes)[3])
{
#if XP_COLOR_STAGE_AVX2
    if (vectorIsa() == VectorIsa::Avx2) {
        splitAvx2(t, rect, planes);
        return;
    }
#endif
    const PlaneBuffer* const in[3] = {planes[0], planes[1], planes[2]};
    forEachGroup(rect, in, planes, [&](__m128i (&v)[3]) {
        const __m128i r = v[0], gn = v[1], b = v[2];
        // Both luma values are computed from r, gn and b before v is overwritten, because the
        // differences still need the original colours.
        const __m128i y = weightedSum(r, gn, b, t.lumaWeights[0], t.lumaWeights[1], t.lumaWeights[2], 13);
        const __m128i l = weightedSum(r, gn, b, kFixedRed, kFixedGreen, kFixedBlue, 13);
        v[0] = _mm_subs_epi16(r, l);
        v[1] = y;
        v[2] = _mm_subs_epi16(b, l);
    });
}

void toRgbVector(const InclusiveRect& rect, PlaneBuffer* const (&planes)[3])
{
#if XP_COLOR_STAGE_AVX2
    if (vectorIsa() == VectorIsa::Avx2) {
        toRgbAvx2(rect, planes);
        return;
    }
#endif
    const PlaneBuffer* const in[3] = {planes[0], planes[1], planes[2]};
    forEachGroup(rect, in, planes, [&](__m128i (&v)[3]) {
        const __m128i cr = v[0], y = v[1], cb = v[2];
        // The sum cannot saturate: 32768 * (4172 + 1590) >> 13 is 23048.
        const __m128i diff = weightedSum(cr, cb, _mm_setzero_si128(), kGreenFromCr, kGreenFromCb, 0, 13);
        v[0] = clamp16(_mm_adds_epi16(y, cr), 0, kWhite);
        v[1] = clamp16(_mm_subs_epi16(y, diff), 0, kWhite);
        v[2] = clamp16(_mm_adds_epi16(y, cb), 0, kWhite);
    });
}

#endif

} // namespace

// Gathers the values from whichever sources the processor has. A missing source leaves its fields
// as they were, so run starts from a fresh ColorStageTables. The lookup set is read last, because
// its effect mode and hue turn take precedence over the adjustment's.
void ColorStageTables::takeFromProcessor(const DevelopmentProcessor& processor)
{
    modelCode = processor.modelCode();
    if (const UserAdjuster* adjuster = processor.adjuster()) {
        effectMode = adjuster->userEffectMode;
        hueTurn = adjuster->userFlagHueTurnBlock;
    }
    if (const KlvSettings* klv = processor.klvSettings())
        klvGain = klv->klvGain();
    if (const ColorBalanceSettings* balance = processor.colorBalance())
        identityMatrix = balance->patternB();
    if (const CameraProcessingRecord* record = processor.cameraRecord()) {
        chromaHigh = record->modeRegisters[1];
        chromaSlope = record->modeRegisters[2];
        chromaLowRatio = record->modeRegisters[3];
        cameraEffectMode = record->effectMode;
    }
    const ColorLut3DSet* set = processor.colorLutSet();
    // Without a set the matrix, the gains and the table pointers keep their initial values, and
    // the steps that find a null table are skipped.
    if (!set)
        return;
    // The set's twelve matrix values are the 3 x 3 matrix and the weights
    // of a fourth colour; the demosaic stage mixes that fourth colour in
    // where the sensor has one, so only the matrix reaches red, green and
    // blue here.
    std::copy(set->cameraMatrix(), set->cameraMatrix() + 9, cameraMatrix);
    exposureGain = set->exposureGain();
    for (int32_t c = 0; c < 3; ++c) {
        balanceGains[c] = set->balanceGains()[c];
        lumaWeights[c] = set->lumaWeights()[c];
    }
    // These are borrowed pointers, not copies, so the set must stay alive and unchanged while a
    // run uses them.
    gammaTable = set->gammaTable();
    toneTable = set->toneTable();
    inverseGammaTable = set->inverseGammaTable();
    mainLut = set->mainLut();
    // The values the tables were built from; the adjustment's until the
    // set has seen one.
    if (set->effectMode() >= 0)
        effectMode = set->effectMode();
    // A negative value means that the set holds no choice of its own, and the adjustment's value
    // stays.
    if (set->hueTurnBlock() >= 0)
        hueTurn = set->hueTurnBlock();
}

bool ColorStage::vectorFormsBuilt()
{
#if XP_COLOR_STAGE_SSE2
    return true;
#else
    return false;
#endif
}

int ColorStage::setup(RenderPipeline* pipeline, int32_t)
{
    m_pipeline = pipeline;
    return kEngineOk;
}

void ColorStage::attach(const ColorStageTables* tables)
{
    // The two attach calls exclude each other: each clears the other's source. These tables are
    // not copied, so the caller must keep them alive for later runs.
    m_tables = tables;
    m_processor = nullptr;
}

void ColorStage::attach(const DevelopmentProcessor* processor)
{
    // Just the processor is remembered here; its values are fetched at the start of each run, so
    // changes between runs take effect.
    m_processor = processor;
    m_tables = nullptr;
}

int ColorStage::run(const RenderSettings& settings, const char* cancel, const InclusiveRect& rect,
                    const PlaneBuffer& inR, const PlaneBuffer& inG, const PlaneBuffer& inB, PlaneBuffer& outCr,
                    PlaneBuffer& outY, PlaneBuffer& outCb)
{
    if (m_processor) {
        // The reset keeps values of an earlier run from surviving where a source has since gone.
        m_processorTables = ColorStageTables{};
        m_processorTables.takeFromProcessor(*m_processor);
        m_tables = &m_processorTables;
    }
    if (!m_tables)
        return kEngineCannotOpen;
    // All six planes are checked before the first write, so a plane that does not hold the
    // rectangle leaves the outputs untouched.
    const PlaneBuffer* planes[] = {&inR, &inG, &inB, &outCr, &outY, &outCb};
    for (const PlaneBuffer* p : planes)
        if (!planeHolds(*p, rect))
            return kEngineNotAvailable;
    const ColorStageTables& t = *m_tables;
    const KernelForm form = kernelForm(settings);

    // A cancelled run returns kEngineOk too, possibly with the outputs half processed, so the
    // result code alone does not tell a finished run. The flag is looked at between the steps, not
    // inside them.
    if (stageCancelled(cancel))
        return kEngineOk;
    // The input planes are read here and nowhere later; this step is what fills the outputs that
    // the others work on.
    applyBalanceAndMatrix(t, form, rect, inR, inG, inB, outCr, outY, outCb);
    if (stageCancelled(cancel))
        return kEngineOk;
    applyGamma(t, rect, outCr, outY, outCb);
    if (stageCancelled(cancel))
        return kEngineOk;
    splitLumaChroma(t, form, rect, outCr, outY, outCb);
    if (stageCancelled(cancel))
        return kEngineOk;
    // Skipped when a hue turn is set and the model code is not 0. Where it does run it also lifts
    // negative luma to 0 ahead of the tone curve.
    if (t.hueTurn == 0 || t.modelCode == 0)
        suppressChroma(t, rect, outCr, outY, outCb);
    if (stageCancelled(cancel))
        return kEngineOk;
    applyLumaTone(t, rect, outY);
    if (stageCancelled(cancel))
        return kEngineOk;
    if (t.mainLut && t.mainLut->isReady())
        t.mainLut->applyToPlanes(0, rect.x0, rect.y0, rect.x1, rect.y1, &outCr, &outY, &outCb);
    if (stageCancelled(cancel))
        return kEngineOk;
    // Comes last so that the tone curve and the 3D table cannot alter the fixed colours of an
    // effect.
    applyEffect(t, rect, outCr, outY, outCb);
    return kEngineOk;
}

int ColorStage::toRgb(const RenderSettings& settings, const char* cancel, const InclusiveRect& rect,
                      PlaneBuffer& planeCr, PlaneBuffer& planeY, PlaneBuffer& planeCb)
{
    if (!planeHolds(planeCr, rect) || !planeHolds(planeY, rect) || !planeHolds(planeCb, rect))
        return kEngineNotAvailable;
    // When cancelled the planes keep their luma and differences, and the result is still
    // kEngineOk.
    if (!stageCancelled(cancel))
        convertToRgb(kernelForm(settings), rect, planeCr, planeY, planeCb);
    return kEngineOk;
}

void ColorStage::applyBalanceAndMatrix(const ColorStageTables& t, KernelForm form, const InclusiveRect& rect,
                                       const PlaneBuffer& inR, const PlaneBuffer& inG, const PlaneBuffer& inB,
                                       PlaneBuffer& outR, PlaneBuffer& outG, PlaneBuffer& outB)
{
#if XP_COLOR_STAGE_SSE2
    const PlaneBuffer* const in[3] = {&inR, &inG, &inB};
    PlaneBuffer* const out[3] = {&outR, &outG, &outB};
    // The Vector form is taken without a test, whereas ExactVector must first show that no sum can
    // leave 32 bits; if it cannot, the scalar loop does the work.
    if (form == KernelForm::Vector) {
        balanceVector(t, rect, in, out);
        return;
    }
    if (form == KernelForm::ExactVector && balanceClampedIsExact(t)) {
        balanceClamped(t, rect, in, out);
        return;
    }
#else
    (void)form;
#endif
    int32_t m[9], g[3];
    balanceCoefficients(t, 6, m, g);
    const Limits l = balanceLimits(t);
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        const int16_t* src[3] = {inR.row(y), inG.row(y), inB.row(y)};
        int16_t* dst[3] = {outR.row(y), outG.row(y), outB.row(y)};
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            // Held in 64 bits so that large gains and matrix sums cannot overflow. All three
            // channels are read before the first is written, so a pixel may be replaced in place.
            int64_t s[3];
            // With a gain of 1536, a sample of 2000 becomes 3000, while 6000 would become 9000 and
            // is held to 7928 when there is no hue turn.
            for (int32_t k = 0; k < 3; ++k)
                s[k] = clampInt32((int64_t{g[k]} * src[k][x]) >> 10, l.lowIn, l.highIn);
            for (int32_t i = 0; i < 3; ++i)
                dst[i][x] = static_cast<int16_t>(
                    clampInt32((m[3 * i] * s[0] + m[3 * i + 1] * s[1] + m[3 * i + 2] * s[2]) >> 10, l.lowOut,
                               l.highOut));
        }
    }
}

void ColorStage::applyGamma(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer& a, PlaneBuffer& b,
                            PlaneBuffer& c)
{
    if (!t.gammaTable)
        return;
    for (PlaneBuffer* p : {&a, &b, &c})
        for (int32_t y = rect.y0; y <= rect.y1; ++y) {
            int16_t* row = p->row(y);
            // Samples may be negative, so the table is entered at an offset of kTableCentre and
            // must cover the range the balance step leaves, nearly the full 16 bits with a hue
            // turn.
            for (int32_t x = rect.x0; x <= rect.x1; ++x)
                row[x] = t.gammaTable[row[x] + kTableCentre];
        }
}

void ColorStage::splitLumaChroma(const ColorStageTables& t, KernelForm form, const InclusiveRect& rect,
                                 PlaneBuffer& planeCr, PlaneBuffer& planeY, PlaneBuffer& planeCb)
{
#if XP_COLOR_STAGE_SSE2
    // Vector again goes ahead untested, while ExactVector depends on the camera's weights being
    // small enough.
    if (form == KernelForm::Vector || (form == KernelForm::ExactVector && splitIsExact(t))) {
        PlaneBuffer* const planes[3] = {&planeCr, &planeY, &planeCb};
        splitVector(t, rect, planes);
        return;
    }
#else
    (void)form;
#endif
    const int64_t w0 = t.lumaWeights[0], w1 = t.lumaWeights[1], w2 = t.lumaWeights[2];
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        int16_t* cr = planeCr.row(y);
        int16_t* luma = planeY.row(y);
        int16_t* cb = planeCb.row(y);
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            // The planes still hold red, green and blue here; the three values are taken before
            // the same pixels are overwritten.
            const int64_t r = cr[x], gn = luma[x], b = cb[x];
            const int32_t l = sat16((kFixedRed * r + kFixedGreen * gn + kFixedBlue * b) >> 13);
            // The stored luma follows the camera's weights, but the differences below are taken
            // against l. The constants of convertToRgb are ratios of the fixed weights, so they
            // would not fit differences taken from this value.
            luma[x] = static_cast<int16_t>(sat16((w0 * r + w1 * gn + w2 * b) >> 13));
            cr[x] = static_cast<int16_t>(sat16(r - l));
            cb[x] = static_cast<int16_t>(sat16(b - l));
        }
    }
}

bool ColorStage::suppressChroma(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer& planeCr,
                                PlaneBuffer& planeY, PlaneBuffer& planeCb)
{
    // Each of these divides below; a record or a gain of 0 leaves the
    // colour alone.
    if (t.chromaHigh == 0 || t.klvGain <= 0 || t.exposureGain <= 0 || !t.gammaTable || !t.inverseGammaTable)
        return false;
    // The threshold is held to white before it serves as an index.
    const int32_t e = std::clamp(std::min(t.chromaHigh, kWhite), -32768, 32767);
    // The threshold is taken back through the inverse gamma, scaled by the same exposure and klv
    // gains as the picture, and then put through the gamma again. The limits thus follow the
    // brightness the balance step has given the picture.
    const int64_t scaled = ((int64_t(t.inverseGammaTable[e + kTableCentre]) * t.exposureGain >> 6) * t.klvGain) >> 8;
    const int32_t q = clampInt32(scaled, -32768, 32767);
    const int64_t high = t.gammaTable[q + kTableCentre];
    // The lower limit keeps the proportion chromaLowRatio / chromaHigh to the scaled upper one.
    const int64_t low = high * t.chromaLowRatio / t.chromaHigh;
    // A higher gain stretches the tones, so the slope is divided by it. With chromaSlope 1024,
    // klvGain 512 and exposureGain 64 it becomes 512, half of what neutral gains give.
    const int64_t slope = (((int64_t{t.chromaSlope} << 8) / t.klvGain) << 6) / t.exposureGain;

    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        int16_t* cr = planeCr.row(y);
        int16_t* luma = planeY.row(y);
        int16_t* cb = planeCb.row(y);
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            const int64_t v = luma[x];
            // Between the limits the factor is 255 of 256, so colour is slightly reduced even
            // there: 1000 becomes 996. With a slope of 512, a luma 1000 below low loses 125 and
            // gets the factor 130.
            int32_t f = 255;
            if (v < low)
                f = clampInt32(255 - (((low - v) * slope) >> 12), 0, 255);
            else if (v > high)
                f = clampInt32(255 - (((v - high) * slope) >> 12), 0, 255);
            // The factor is worked out from the signed luma first; only then is luma held at 0.
            luma[x] = static_cast<int16_t>(std::max<int64_t>(v, 0));
            cr[x] = static_cast<int16_t>((f * cr[x]) >> 8);
            cb[x] = static_cast<int16_t>((f * cb[x]) >> 8);
        }
    }
    return true;
}

void ColorStage::applyLumaTone(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer& planeY)
{
    if (!t.toneTable)
        return;
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        int16_t* row = planeY.row(y);
        // The table is indexed around its centre as in applyGamma, but on luma alone, so the
        // colour differences do not change with the curve.
        for (int32_t x = rect.x0; x <= rect.x1; ++x)
            row[x] = t.toneTable[row[x] + kTableCentre];
    }
}

void ColorStage::applyEffect(const ColorStageTables& t, const InclusiveRect& rect, PlaneBuffer& planeCr,
                             PlaneBuffer& planeY, PlaneBuffer& planeCb)
{
    // kEffectCamera hands the choice to the mode the camera recorded.
    const int32_t effect = t.effectMode == kEffectCamera ? t.cameraEffectMode : t.effectMode;
    // The range test relies on the four effects being numbered without gaps from sepia to
    // negative, and it lets the default branch below stand for negative.
    if (effect < kEffectSepia || effect > kEffectNegative)
        return;
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        int16_t* cr = planeCr.row(y);
        int16_t* luma = planeY.row(y);
        int16_t* cb = planeCb.row(y);
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            switch (effect) {
            case kEffectSepia: {
                const int32_t v = luma[x];
                // The mid tones get one fixed tint, and luma itself is left as it is.
                if (v >= 1344 && v <= 14912) {
                    cr[x] = 832;
                    cb[x] = -1152;
                } else {
                    // The tint fades towards both ends so that black and white stay nearly
                    // neutral: luma 672 and luma 15616 each get half of it. Both ramps reach full
                    // strength at the edge of the fixed range, so no step shows.
                    const double f = v < 1344 ? 1 - (1344 - v) * (1.0 / 1344) : (16320 - v) * (1.0 / 1408);
                    cr[x] = static_cast<int16_t>(truncToInt32(f * 832));
                    cb[x] = static_cast<int16_t>(truncToInt32(f * -1152));
                }
                break;
            }
            case kEffectMonochrome:
                cr[x] = 0;
                cb[x] = 0;
                break;
            case kEffectPosterise:
                // Clearing the low eleven bits leaves steps of 2048: 5000 becomes 4096, and 0 ..
                // 16383 falls into eight levels.
                luma[x] = static_cast<int16_t>(luma[x] & 0xF800);
                break;
            default: // negative
                luma[x] = static_cast<int16_t>(kWhite - luma[x]);
                // Negating -32768 gives 32768, which does not fit 16 bits, so it saturates to
                // 32767.
                cr[x] = static_cast<int16_t>(sat16(-int32_t{cr[x]}));
                cb[x] = static_cast<int16_t>(sat16(-int32_t{cb[x]}));
                break;
            }
        }
    }
}

void ColorStage::convertToRgb(KernelForm form, const InclusiveRect& rect, PlaneBuffer& planeCr, PlaneBuffer& planeY,
                              PlaneBuffer& planeCb)
{
    // The vector form is exact for every input: the colour-difference sum
    // stays within 16 bits, and a saturated sum lies beyond the clamp
    // anyway.
#if XP_COLOR_STAGE_SSE2
    if (form != KernelForm::Scalar) {
        // Any form other than Scalar comes here without a test of the tables, since the weights
        // are constants.
        PlaneBuffer* const planes[3] = {&planeCr, &planeY, &planeCb};
        toRgbVector(rect, planes);
        return;
    }
#else
    (void)form;
#endif
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        int16_t* cr = planeCr.row(y);
        int16_t* luma = planeY.row(y);
        int16_t* cb = planeCb.row(y);
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            // The three values are copied first because each plane is overwritten with its colour:
            // Cr becomes red, Y green and Cb blue.
            const int32_t v = luma[x], r = cr[x], b = cb[x];
            cr[x] = static_cast<int16_t>(std::clamp(v + r, 0, kWhite));
            // For luma 8000 with differences 1000 and -500 the sum is 3377000 >> 13 = 412, so
            // green is 7588, beside red 9000 and blue 7500.
            luma[x] = static_cast<int16_t>(std::clamp(v - ((kGreenFromCr * r + kGreenFromCb * b) >> 13), 0, kWhite));
            cb[x] = static_cast<int16_t>(std::clamp(v + b, 0, kWhite));
        }
    }
}

} // namespace vize_moriva
