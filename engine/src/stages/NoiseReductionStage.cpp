#include "engine/stages/NoiseReductionStage.h"

#include <algorithm>
#include <climits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#define XP_NOISE_REDUCTION_SSE2 1
#endif

#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"
#include "engine/core/KernelForms.h"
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
// Site c lies at (x, y) of raw and is green when firstGreen; the sites
// alternate between its offset and the next one's. Answers the first site
// not done.
int32_t splitRowVector(const PlaneBuffer& raw, int32_t x, int32_t y, int32_t c, int32_t end, bool firstGreen,
                       int32_t firstOffset, int32_t secondOffset, int16_t* outH, int16_t* outL)
{
    const int32_t s = raw.stride();
    const __m128i greenMask = firstGreen ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_setr_epi32(0, -1, 0, -1);
    const __m128i offset = _mm_setr_epi32(firstOffset, secondOffset, firstOffset, secondOffset);
    const __m128i zero = _mm_setzero_si128();
    const int16_t* p = raw.pixel(x, y);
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


// The neighbour sums of the sigma filter for sites 0 .. count - 1 from
// `first`, eight at a time while eight fit, into sums: green sites the
// 25 same-colour taps of the diamond of radius 4 (x 40 >> 10), the others
// the 3 x 3 taps four apart (x 113 >> 10). Smooth parts lie in 0..32767,
// so every sum fits 32-bit lanes. Site 0 is green when firstGreen, and
// colours alternate. Answers the number of sites done.
int32_t neighbourSumsVector(const int16_t* first, int32_t stride, int32_t count, bool firstGreen, int32_t* sums)
{
    const __m128i greenMask = firstGreen ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_setr_epi32(0, -1, 0, -1);
    const __m128i zero = _mm_setzero_si128();
    int32_t k = 0;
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
#endif

} // namespace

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
            if (int code = want.plane->allocate(tileSize, tileSize, want.margin); code != kEngineOk)
                return code;
            want.plane->clear();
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
    const bool vector = kernelForm(settings) != KernelForm::Scalar;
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
        filterChannels(in, cancel, w, h, raw, tile.x0, tile.y0, vector);
    } else if (!stageCancelled(cancel)) {
        for (int32_t r = -kResultMargin; r < h + kResultMargin; ++r) {
            const int16_t* src = raw.pixel(tile.x0, tile.y0 + r);
            int16_t* dst = m_planeOut->row(r);
            for (int32_t c = -kResultMargin; c < w + kResultMargin; ++c)
                dst[c] = src[c];
        }
    }

    if (enabled && filterChroma(in, cancel, w, h, work, vector))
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
                                           int32_t* total, bool vector)
{
    int32_t k = 0;
#if XP_NOISE_REDUCTION_SSE2
    // Eight sites a time. Taps lie in 0..32767, and so do references made
    // from weights of 0..1024, so that their difference fits 16 bits and
    // its square 31 (a group with a reference outside, which only a
    // hostile record could make, is left to the scalar loop); a threshold
    // is a square of the sigma table limited to INT32_MAX, above every
    // square.
    if (vector) {
        const __m128i zero = _mm_setzero_si128();
        for (; k + 8 <= count; k += 8) {
            if (!std::all_of(reference + k, reference + k + 8, [](int32_t v) { return v >= 0 && v <= 32767; }))
                break;
            const __m128i ref32lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + k));
            const __m128i ref32hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference + k + 4));
            const __m128i ref = _mm_packs_epi32(ref32lo, ref32hi);
            const __m128i thrLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + k));
            const __m128i thrHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + k + 4));
            __m128i nLo = zero, nHi = zero, sumLo = zero, sumHi = zero;
            for (int32_t j = -2; j <= 2; ++j) {
                for (int32_t i = -2; i <= 2; ++i) {
                    const __m128i tap = _mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(centre + k + 4 * j * stride + 4 * i));
                    const __m128i diff = _mm_sub_epi16(ref, tap);
                    const __m128i squareLo = _mm_madd_epi16(_mm_unpacklo_epi16(diff, zero),
                                                            _mm_unpacklo_epi16(diff, zero));
                    const __m128i squareHi = _mm_madd_epi16(_mm_unpackhi_epi16(diff, zero),
                                                            _mm_unpackhi_epi16(diff, zero));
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
    }
#else
    (void)vector;
#endif
    for (; k < count; ++k) {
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
                                         const PlaneBuffer& raw, int32_t x0, int32_t y0, bool vector)
{
    if (stageCancelled(cancel))
        return;
    const NoiseReductionTables& t = *in.tables;
    const int32_t flag = in.flag;

    // 1. Smooth and detail parts.
#if XP_NOISE_REDUCTION_SSE2
    // The vector form keeps the sums in 32-bit lanes, which hold every
    // intermediate for 16-bit samples; only offsets beyond +-2^30 (which no
    // camera has) could carry the smooth part's sum out of them.
    const bool splitVector =
        vector && std::all_of(in.offset, in.offset + 3, [](int32_t o) { return o > -(1 << 30) && o < (1 << 30); });
#endif
    for (int32_t r = -kSplitReach; r < h + kSplitReach; ++r) {
        int16_t* outH = m_planeH->row(r);
        int16_t* outL = m_planeL->row(r);
        int32_t c = -kSplitReach;
#if XP_NOISE_REDUCTION_SSE2
        if (splitVector)
            c = splitRowVector(raw, x0 + c, y0 + r, c, w + kSplitReach, colourAt(c, r, flag) == kGreen,
                               in.offset[colourAt(c, r, flag)], in.offset[colourAt(c + 1, r, flag)], outH, outL);
#endif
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
        int32_t summed = 0;
#if XP_NOISE_REDUCTION_SSE2
        if (vector)
            summed = neighbourSumsVector(m_planeL->pixel(-kResultMargin, r), ls, sites,
                                         colourAt(-kResultMargin, r, flag) == kGreen, taken);
#endif
        for (int32_t c = -kResultMargin; c < w + kResultMargin; ++c) {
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
        countSimilarTaps(m_planeL->pixel(-kResultMargin, r), ls, sites, reference, threshold, taken, total, vector);
        const int16_t* rowH = m_planeH->row(r);
        int16_t* out = m_planeOut->row(r);
        for (int32_t c = -kResultMargin; c < w + kResultMargin; ++c) {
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
                                       PlaneBuffer& work, bool vector)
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
    for (int32_t r = -11; r < h + 11; ++r)
        for (int32_t c = -11; c < w + 11; ++c) {
            const int32_t p = cellPosition(c, r);
            const int64_t balanced = ((int64_t{*input.pixel(c, r)} - black[p]) * gain[p]) >> 8;
            *wp0.pixel(c, r) = static_cast<int16_t>(compand((balanced * s) >> 7));
        }

    // 2, 3. Green interpolated at red and blue sites, and the difference.
    const int32_t st = wp0.stride();
    for (int32_t r = -10; r < h + 10; ++r)
        for (int32_t c = -10; c < w + 10; ++c) {
            if (!redOrBlue(c, r))
                continue;
            const int16_t* p = wp0.pixel(c, r);
            const int32_t green = (p[-1] + p[1] + p[-st] + p[st]) / 4;
            *wp1.pixel(c, r) = static_cast<int16_t>(green);
            *wp2.pixel(c, r) = static_cast<int16_t>(p[0] - green);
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
#if XP_NOISE_REDUCTION_SSE2
        // Eight sites a time where every tap of all eight lies inside the
        // filled area (columns -6 .. w + 5); green sites are computed along
        // and not written.
        if (vector) {
            int32_t firstRow = -2, lastRow = 2;
            while (r + 2 * firstRow < -10)
                ++firstRow;
            while (r + 2 * lastRow >= h + 10)
                --lastRow;
            eachSiteUpTo(-6);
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
            for (; c + 8 <= w + 6; c += 8) {
                const __m128i dCentre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wp2.pixel(c, r)));
                const __m128i eCentre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wp1.pixel(c, r)));
                alignas(16) int32_t n[8], total[8];
                for (int half = 0; half < 2; ++half) {
                    const __m128i dc = widen(dCentre, half == 1), ec = widen(eCentre, half == 1);
                    __m128i count = _mm_setzero_si128(), sum = _mm_setzero_si128();
                    for (int32_t j = firstRow; j <= lastRow; ++j)
                        for (int32_t i = -2; i <= 2; ++i) {
                            const __m128i d = widen(
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(wp2.pixel(c + 2 * i, r + 2 * j))),
                                half == 1);
                            const __m128i e = widen(
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(wp1.pixel(c + 2 * i, r + 2 * j))),
                                half == 1);
                            __m128i take = _mm_and_si128(_mm_cmplt_epi32(absolute(_mm_sub_epi32(d, dc)), thrD),
                                                         _mm_cmplt_epi32(absolute(_mm_sub_epi32(e, ec)), thrE));
                            if (i == 0 && j == 0)
                                take = _mm_set1_epi32(-1);
                            count = _mm_sub_epi32(count, take);
                            sum = _mm_add_epi32(sum, _mm_and_si128(take, d));
                        }
                    _mm_store_si128(reinterpret_cast<__m128i*>(n + 4 * half), count);
                    _mm_store_si128(reinterpret_cast<__m128i*>(total + 4 * half), sum);
                }
                for (int32_t k = 0; k < 8; ++k)
                    finish(c + k, n[k], total[k]);
            }
        }
#else
        (void)vector;
#endif
        eachSiteUpTo(w + 8);
    }

    // 5. Back through the inverse compander, the gain and the black level.
    for (int32_t r = -kWorkMargin; r < h + kWorkMargin; ++r) {
        int16_t* out = work.row(r);
        for (int32_t c = -kWorkMargin; c < w + kWorkMargin; ++c) {
            const int32_t p = cellPosition(c, r);
            const int64_t y = expand(*wp0.pixel(c, r));
            const int64_t v = ((((y << 7) / s) << 8) / gain[p]) + black[p];
            out[c] = static_cast<int16_t>(clampInt32(v, 0, 32767));
        }
    }
    return true;
}

} // namespace vize_moriva
