#include "engine/tables/ToneTableBuilder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"
#include "records/ColorConstants.h"

namespace vize_moriva {

namespace {

constexpr int32_t kZero = ToneTableBuilder::kTableZero;
constexpr int32_t kLast = ToneTableBuilder::kCurveLength - 1;

// The camera ramp of the highlight fit spans 4096 positions; the sRGB ramp
// and the fitted curve 16384.
constexpr int32_t kRampLength = 4097;
constexpr int32_t kFitted = ToneTableBuilder::kFittedLength;
// The sRGB-shaped ramp reaches 860 at position 2044 and is capped at 2044.
constexpr double kRampTop = 2044;
// The search for the point where the camera curve falls under the sRGB
// ramp stops at 2044; without one the two are made to meet at 2400.
constexpr int32_t kCrossingFloor = 2044;
constexpr int32_t kFallbackCrossing = 2400;

// The fixed shoulder the hue-turn tone curve passes through: the identity
// (4 i) up to 170, a roll-off to 1020 at 320, flat above.
constexpr int16_t kShoulderBend[] = {
    685,  689,  693,  697,  701,  705,  710,  714,  718,  722,  726,  730,  734,  738,  742,  746,  750,  754,
    757,  761,  765,  769,  772,  776,  780,  784,  788,  792,  796,  800,  803,  807,  810,  813,  816,  820,
    824,  827,  829,  832,  836,  839,  841,  844,  848,  850,  852,  856,  858,  861,  864,  867,  869,  872,
    875,  877,  880,  882,  884,  888,  890,  893,  896,  898,  901,  904,  906,  909,  911,  914,  916,  919,
    921,  923,  926,  927,  930,  931,  934,  936,  939,  941,  943,  945,  946,  949,  950,  952,  953,  955,
    958,  959,  961,  962,  964,  967,  968,  969,  971,  972,  974,  975,  977,  979,  980,  981,  982,  984,
    985,  987,  988,  989,  991,  992,  993,  993,  994,  995,  997,  998,  998,  999,  1001, 1001, 1003, 1003,
    1004, 1005, 1006, 1007, 1008, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1015, 1016, 1016, 1017, 1018,
    1018, 1019, 1019, 1019, 1019};
constexpr int32_t kShoulderBendStart = 171;
static_assert(kShoulderBendStart + sizeof kShoulderBend / sizeof kShoulderBend[0] == 320);

// A table entry: a camera curve whose values reach past the 16-bit range
// (16 times the curve above 2047) saturates there instead of turning over
// to the other sign. Curves that fit are unchanged.
int16_t entry(int64_t v)
{
    return static_cast<int16_t>(clampInt32(v, -32768, 32767));
}

int16_t shoulderAt(int32_t i)
{
    if (i < kShoulderBendStart)
        return static_cast<int16_t>(4 * i);
    if (i < 320)
        return kShoulderBend[i - kShoulderBendStart];
    return 1020;
}

// Position of knot k (0..95) of the camera ramp: the 96 samples of the
// camera curve lie ever further apart towards the highlights.
int32_t knotPosition(int32_t k)
{
    if (k <= 31)
        return 8 * (k + 1);
    if (k <= 47)
        return 256 + 16 * (k - 31);
    if (k <= 63)
        return 512 + 32 * (k - 47);
    if (k <= 79)
        return 1024 + 64 * (k - 63);
    return 2048 + 128 * (k - 79);
}

// Entry of the camera curve sampled by knot k.
int32_t knotSource(int32_t k)
{
    if (k < 32)
        return k;
    if (k < 48)
        return 32 + 2 * (k - 32);
    if (k < 64)
        return 64 + 4 * (k - 48);
    if (k < 80)
        return 128 + 8 * (k - 64);
    return 256 + 16 * (k - 80);
}

// The natural cubic spline (second derivative 0 at both ends) through n
// knots at xs with values ys; writes the value at every whole position
// from xs[0] up to, not including, xs[n - 1] into out[position].
void smoothWithSpline(const int32_t* xs, const double* ys, int32_t n, double* out)
{
    constexpr int32_t kMaxKnots = 8;
    double h[kMaxKnots], m[kMaxKnots] = {}, c[kMaxKnots] = {}, rhs[kMaxKnots] = {};
    for (int32_t j = 0; j + 1 < n; ++j)
        h[j] = xs[j + 1] - xs[j];
    // Tridiagonal system for the inner second derivatives (Thomas).
    for (int32_t j = 1; j + 1 < n; ++j) {
        const double diag = 2 * (h[j - 1] + h[j]);
        const double r = 6 * ((ys[j + 1] - ys[j]) / h[j] - (ys[j] - ys[j - 1]) / h[j - 1]);
        const double denom = diag - h[j - 1] * c[j - 1];
        c[j] = h[j] / denom;
        rhs[j] = (r - h[j - 1] * rhs[j - 1]) / denom;
    }
    for (int32_t j = n - 2; j >= 1; --j)
        m[j] = rhs[j] - c[j] * m[j + 1];
    for (int32_t j = 0; j + 1 < n; ++j) {
        const double alpha = ys[j];
        const double beta = (ys[j + 1] - ys[j]) / h[j] - h[j] * (2 * m[j] + m[j + 1]) / 6;
        const double gamma = m[j] / 2;
        const double delta = (m[j + 1] - m[j]) / (6 * h[j]);
        for (int32_t i = xs[j]; i < xs[j + 1]; ++i) {
            const double t = i - xs[j];
            out[i] = alpha + beta * t + gamma * t * t + delta * t * t * t;
        }
    }
}

} // namespace

struct ToneTableBuilder::Work {
    std::vector<int16_t> knots96 = std::vector<int16_t>(96);
    std::vector<int16_t> gammaCopy = std::vector<int16_t>(kCurveLength);
    std::vector<uint16_t> fittedGamma = std::vector<uint16_t>(kFittedLength);
    std::vector<int16_t> tone128 = std::vector<int16_t>(128);
    std::vector<int16_t> toneCopy = std::vector<int16_t>(kCurveLength);
    std::vector<int16_t> shoulder = std::vector<int16_t>(kCurveLength);
    std::vector<uint16_t> shapedTone = std::vector<uint16_t>(kShapedLength);

    // Real-valued curves of the highlight fit and of the tone shaping.
    std::vector<double> cameraRamp = std::vector<double>(kRampLength);
    std::vector<double> srgbRamp = std::vector<double>(kFitted);
    std::vector<double> difference = std::vector<double>(kFitted);
    std::vector<double> toneSteps = std::vector<double>(2048);
    std::vector<double> shoulderSteps = std::vector<double>(2048);
};

ToneTableBuilder::ToneTableBuilder() = default;

ToneTableBuilder::~ToneTableBuilder() = default;

int ToneTableBuilder::allocate()
{
    m_work.reset();
    try {
        m_work = std::make_unique<Work>();
    } catch (const std::bad_alloc&) {
        return kEngineOutOfMemory;
    }
    return kEngineOk;
}

const uint16_t* ToneTableBuilder::fittedGamma() const
{
    return m_work ? m_work->fittedGamma.data() : nullptr;
}

int32_t ToneTableBuilder::contrastAdjusted(int32_t y, int32_t i, const int16_t* lowCurve, const int16_t* highCurve,
                                           int32_t contrast)
{
    // The contrast curves are neutral at 64 i (the set's widened curves
    // hold exactly that from entry 320 on), so the gain is the curve's
    // ratio to 64 i: where a curve is neutral, contrast changes nothing.
    // At entry 0 both curves and the neutral line meet at 0; the value is
    // kept.
    const double b = double(contrast) * double(0.01f);
    const double c = double(i) * 64;
    const double w = b > 0 ? c + b * (highCurve[i] - c) : b < 0 ? c - b * (lowCurve[i] - c) : c;
    const double gain = i > 0 ? w / c : 1.0;
    return std::max(0, truncToInt32(gain * y + 0.5));
}

int ToneTableBuilder::buildGammaTable(int16_t* table) const
{
    if (!m_gammaCurve)
        return kEngineNotAvailable;
    const int16_t* p = m_gammaCurve;
    const auto at = [p](int32_t m) { return int32_t{p[std::min(m, kLast)]}; };
    for (int32_t x = 0; x < kZero; ++x) {
        const int32_t m = x >> 4, k = x & 15;
        const int32_t v = m > kLast ? 16 * at(kLast) : 16 * at(m) + k * (at(m + 1) - at(m));
        table[kZero + x] = entry(v);
        if (x > 0)
            table[kZero - x] = entry(-int64_t{v});
    }
    table[kZero] = entry(-16 * at(0));
    table[0] = table[1];
    return kEngineOk;
}

int ToneTableBuilder::buildGammaTableHueTurn(int16_t* table)
{
    if (!m_gammaCurve)
        return kEngineNotAvailable;
    if (!m_work)
        return kEngineOutOfMemory;
    Work& w = *m_work;
    std::copy(m_gammaCurve, m_gammaCurve + kCurveLength, w.gammaCopy.begin());
    for (int32_t k = 0; k < 96; ++k)
        w.knots96[k] = w.gammaCopy[knotSource(k)];

    fitHighlights();

    const uint16_t* f = w.fittedGamma.data();
    for (int32_t k = 0; k < kFitted - 1; ++k) {
        const int32_t v = 16 * int32_t{f[k]};
        const int32_t between = (v + 16 * int32_t{f[k + 1]}) >> 1;
        table[kZero + 2 * k] = entry(v);
        table[kZero + 2 * k + 1] = entry(between);
        table[kZero - 2 * k] = entry(-int64_t{v});
        table[kZero - 2 * k - 1] = entry(-int64_t{between});
    }
    table[0] = entry(-16 * int64_t{f[kFitted - 1]});
    return kEngineOk;
}

// Fits the highlights of the camera's gamma curve (knots96) to an
// sRGB-shaped ramp: the result follows the camera up to where the two
// meet, runs into the ramp along a straight line ending at 1.6 times the
// meeting point, smoothed over 1800 entries either side, and follows the
// (capped) ramp beyond.
void ToneTableBuilder::fitHighlights()
{
    Work& w = *m_work;
    double* r = w.cameraRamp.data();
    double* u = w.srgbRamp.data();
    double* d = w.difference.data();

    // Camera ramp: straight between the knots, rising from 0 before the
    // first; whole values over the top span.
    int32_t leftPos = 0;
    double leftValue = 0;
    for (int32_t k = 0; k < 96; ++k) {
        const int32_t rightPos = knotPosition(k);
        const double rightValue = w.knots96[k];
        const double step = rightPos - leftPos;
        for (int32_t i = leftPos; i < rightPos; ++i) {
            const double v = leftValue + (rightValue - leftValue) * ((i - leftPos) / step);
            r[i] = leftPos >= 2048 ? std::trunc(v) : v;
        }
        leftPos = rightPos;
        leftValue = rightValue;
    }
    r[kRampLength - 1] = w.knots96[95];

    for (int32_t o = 0; o < kFitted; ++o) {
        const double t = o * 0.0004892367906066536;
        const double s = t < kSrgbCurveEncodeKnee
                             ? kSrgbCurveSlope * t
                             : kSrgbCurveScale * std::pow(t, kSrgbCurveExponent) - kSrgbCurveOffset;
        u[o] = std::min(860 * s, kRampTop);
    }

    // d: how far the camera lies above the ramp; peak: where most (the
    // later of equals; 0 when the camera lies below everywhere).
    int32_t peak = 0;
    const auto compare = [&] {
        std::fill(d, d + kFitted, 0.0);
        peak = 0;
        for (int32_t i = 1; i < kRampLength; ++i) {
            d[i] = r[i] - u[i];
            if (d[i] >= d[peak])
                peak = i;
        }
    };
    compare();

    // Where the camera falls under the ramp for the last time.
    int32_t end = 0;
    for (int32_t i = kRampLength - 1; i >= kCrossingFloor; --i) {
        if (d[i - 1] > 0 && d[i] < 0) {
            end = i;
            break;
        }
    }
    if (end == 0) {
        end = kFallbackCrossing;
        const double scale = r[kFallbackCrossing] / u[kFallbackCrossing];
        for (int32_t i = 1; i < kFitted; ++i)
            u[i] *= scale;
        compare();
    }

    // The straight run-in: from the point between the peak and the
    // crossing that needs the gentlest descent, down to 0 at E.
    const int32_t e = truncToInt32(1.6 * end + 0.5);
    const auto ratioAt = [&](int32_t i) { return -d[i] / (e - i); };
    int32_t from = peak;
    if (from < e) {
        double best = ratioAt(from);
        for (int32_t i = peak; i <= end; ++i) {
            const double ratio = ratioAt(i);
            if (ratio < best) {
                best = ratio;
                from = i;
            }
        }
    }
    const double slope = from < e ? -d[from] / (e - from) : 0.0;
    for (int32_t i = from; i <= e; ++i)
        d[i] = slope * (i - e);
    std::fill(d + e + 1, d + kFitted, 0.0);

    const int32_t knots[6] = {e - 1800, e - 1200, e - 600, e + 600, e + 1200, e + 1800};
    double values[6];
    for (int32_t j = 0; j < 6; ++j)
        values[j] = d[knots[j]];
    smoothWithSpline(knots, values, 6, d);

    for (int32_t i = 0; i < kFitted; ++i)
        w.fittedGamma[i] = static_cast<uint16_t>(truncToInt32(u[i] + d[i] + 0.5));
}

int ToneTableBuilder::buildToneTable(int16_t* table, int16_t* scratch, const int16_t* lowCurve,
                                     const int16_t* highCurve, int32_t contrast) const
{
    if (!m_toneCurve)
        return kEngineNotAvailable;
    for (int32_t i = 0; i < kCurveLength; ++i)
        scratch[i] = entry(contrastAdjusted(m_toneCurve[i], i, lowCurve, highCurve, contrast));
    std::fill(scratch + kCurveLength, scratch + kScratchLength, scratch[kLast]);

    // 64 inputs per curve entry up to entry 319 (input 20480), flat above.
    for (int32_t m = 0; m < 320; ++m) {
        const int32_t s0 = 16 * int32_t{scratch[m]};
        const int32_t s1 = 16 * int32_t{scratch[m + 1]};
        for (int32_t l = 0; l < 64; ++l) {
            const int32_t v = s0 + l * ((s1 - s0) >> 6);
            table[kZero + 64 * m + l] = entry(v);
            table[kZero - 64 * m - l] = entry(-int64_t{v});
        }
    }
    const int32_t top = 16 * int32_t{scratch[319]};
    for (int32_t x = 20480; x < kZero; ++x) {
        table[kZero + x] = entry(top);
        table[kZero - x] = entry(-int64_t{top});
    }
    table[0] = table[1];
    return kEngineOk;
}

int ToneTableBuilder::buildToneTableHueTurn(int16_t* table, int16_t* scratch, const int16_t* lowCurve,
                                            const int16_t* highCurve, int32_t contrast)
{
    if (!m_toneCurve)
        return kEngineNotAvailable;
    if (!m_work)
        return kEngineOutOfMemory;
    Work& w = *m_work;
    std::copy(m_toneCurve, m_toneCurve + kCurveLength, w.toneCopy.begin());
    for (int32_t i = 0; i < 128; ++i)
        w.tone128[i] = w.toneCopy[4 * i];
    for (int32_t i = 0; i < kCurveLength; ++i)
        w.shoulder[i] = shoulderAt(i);

    // The tone curve at 2048 steps, and the shoulder at 2048 steps of a
    // quarter entry; the shaped curve reads the first through the second.
    double* a = w.toneSteps.data();
    double* q = w.shoulderSteps.data();
    a[0] = 0;
    q[0] = 0;
    for (int32_t i = 1; i < 2048; ++i) {
        const int32_t j = std::min(i >> 4, 126);
        a[i] = w.tone128[j] + (w.tone128[j + 1] - w.tone128[j]) * double(i & 15) / 16;
        const int32_t n = std::min(i >> 2, 510);
        q[i] = w.shoulder[n] + (w.shoulder[n + 1] - w.shoulder[n]) * double(i & 3) / 4;
    }
    for (int32_t k = 1; k < 2048; ++k) {
        // A shoulder from the table stays inside 0..1020; limited anyway
        // so that the read of a stays in bounds.
        const double at = std::min(std::max(q[k], 0.0), 2047.0);
        const double lo = std::floor(at), hi = std::ceil(at);
        const double v = lo == hi ? a[int32_t(lo)] : (hi - at) * a[int32_t(lo)] + (at - lo) * a[int32_t(hi)];
        w.shapedTone[k] = static_cast<uint16_t>(truncToInt32(v));
    }
    w.shapedTone[2048] = w.shapedTone[2047];
    w.shapedTone[0] = 0;

    // 512 contrast-adjusted entries, each spread over four scratch entries
    // rounded towards the midpoint of its neighbour.
    int32_t t[kCurveLength];
    for (int32_t i = 0; i < kCurveLength; ++i)
        t[i] = contrastAdjusted(w.shapedTone[4 * i], i, lowCurve, highCurve, contrast);
    for (int32_t i = 0; i < kLast; ++i) {
        const int32_t mid = (t[i] + t[i + 1] + 1) >> 1;
        scratch[4 * i] = entry(t[i]);
        scratch[4 * i + 1] = entry((mid + t[i] + 1) >> 1);
        scratch[4 * i + 2] = entry(mid);
        scratch[4 * i + 3] = entry((mid + t[i + 1] + 1) >> 1);
    }
    std::fill(scratch + 4 * kLast, scratch + kScratchLength, entry(w.shapedTone[2043]));

    for (int32_t j = 0; j < 2048; ++j)
        for (int32_t k = 0; k < 16; ++k)
            table[kZero + 16 * j + k] = entry(16 * int32_t{scratch[j]} + k * (int32_t{scratch[j + 1]} - scratch[j]));
    // Inputs of 0 and below are black.
    std::fill(table, table + kZero + 1, int16_t{0});
    return kEngineOk;
}

} // namespace vize_moriva
