/*
 * Builds two kinds of lookup data: one shared pair of base-2 log and power tables, and sampled
 * curves through a caller's control points. The tables are made on first use and then handed out
 * by reference. For a curve, buildCurve first moves points 3 to 5 within slope limits, then
 * samples splineAt, which finds the segment by bisection and blends in integers. Control points
 * must have ascending x, or the bisection and the range test lose their meaning.
 */
#include "engine/tables/KlvCurveTools.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/XpThread.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

struct CodeTableStorage {
    int32_t log[kKlvLogTableSize];
    uint16_t exp[kKlvExpTableSize];
};

const KlvCodeTables& builtCodeTables()
{
    static const KlvCodeTables tables = [] {
        // Fixed tables: rounded to nearest whatever thread builds them.
        XpFpuRoundingGuard nearest;
        // Static because the returned KlvCodeTables refers to these arrays after the lambda has
        // ended.
        static CodeTableStorage storage;
        // log2(0) is minus infinity, so entry 0 is set by hand.
        storage.log[0] = 0;
        for (int32_t i = 1; i < kKlvLogTableSize; ++i)
            storage.log[i] = truncToInt32(4096.0 * std::log2(static_cast<double>(i)));
        // The offsets cancel, leaving 2^(i / 4096), the inverse of the log table: log[2] is 4096
        // and exp[4096] is 2.
        for (int32_t i = 0; i < kKlvExpTableSize; ++i)
            storage.exp[i] = static_cast<uint16_t>(truncToInt32(std::pow(2.0, i / 4096.0 - 14.0) * 16384.0));
        return KlvCodeTables{storage.log, storage.exp};
    }();
    return tables;
}

// The rise of the curve from point a to point b, scaled by the slope
// divisor: the least run that keeps the slope within 256 / divisor.
int64_t leastRun(const uint16_t* y, int32_t a, int32_t b, int32_t divisor)
{
    return ((int64_t{y[b]} - y[a]) * divisor) >> 8;
}

uint16_t toCode(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

// The segment j with x[j] <= at <= x[j + 1], by bisection.
int32_t findSegment(const int32_t* x, int32_t count, int32_t at)
{
    // x[lo] <= at <= x[hi] holds throughout. The probe stays below count - 1, so the caller can
    // read x[j + 1] even when at is the last point.
    int32_t lo = 0;
    int32_t hi = count - 1;
    if (hi - lo < 2)
        return lo;
    int32_t probe = count / 2;
    for (;;) {
        if (at == x[probe])
            return probe;
        if (at < x[probe]) {
            hi = probe;
            probe = (probe + lo) / 2;
        } else {
            lo = probe;
            probe = (probe + hi) / 2;
        }
        if (hi - lo < 2)
            return lo;
    }
}

} // namespace

const KlvCodeTables& klvCodeTables()
{
    return builtCodeTables();
}

void initKlvCodeTables()
{
    builtCodeTables();
}

KlvCurveTools::~KlvCurveTools() = default;

int32_t KlvCurveTools::splineAt(const int32_t* x, const int32_t* y, int32_t count, int32_t at)
{
    if (count < 2 || at < x[0] || at > x[count - 1])
        return 0;
    const int32_t j = findSegment(x, count, at);
    // 64-bit products: a 32-bit product of a rise and a run can overflow for
    // points spread over the whole code range.
    const int64_t dx = int64_t{x[j + 1]} - x[j];
    // Position in the segment, 0..4096. Coincident points give 0 rather than a division by zero.
    const int64_t tau = dx == 0 ? 0 : ((int64_t{at} - x[j]) * 4096) / dx;
    const auto nonZero = [](int64_t v) { return v == 0 ? int64_t{1} : v; };

    const int64_t y0 = y[j];
    const int64_t y1 = y[j + 1];
    int64_t a = y0;
    if (j > 0) {
        const int64_t dxPrev = int64_t{x[j]} - x[j - 1];
        // An inner joint is pulled towards its neighbours, so the curve need not pass through the
        // point: x 0, 100, 200 with y 0, 300, 300 gives 250 at 100. The previous segment computes
        // the same value as its d, which keeps the curve continuous.
        a = y0 + ((y[j - 1] - y0) * dx + (y1 - y0) * dxPrev) / (3 * nonZero(dx + dxPrev));
    }
    const int64_t b = y0 + (y1 - y0) / 3;
    const int64_t c = y1 + (y0 - y1) / 3;
    int64_t d = y1;
    if (j + 2 < count) {
        const int64_t dxNext = int64_t{x[j + 2]} - x[j + 1];
        d = y1 + ((y[j + 2] - y1) * dx + (y0 - y1) * dxNext) / (3 * nonZero(dx + dxNext));
    }

    const int64_t omega = 4096 - tau;
    // De Casteljau's steps for a cubic with control values a, b, c, d.
    const auto mix = [omega, tau](int64_t p, int64_t q) { return (omega * p + tau * q) >> 12; };
    const int64_t ab = mix(a, b), bc = mix(b, c), cd = mix(c, d);
    return static_cast<int32_t>(mix(mix(ab, bc), mix(bc, cd)));
}

void KlvCurveTools::buildCurve(uint16_t* x, uint16_t* y, uint16_t* curve0, uint16_t* curve1, int32_t count, int32_t n,
                               int32_t shift, int32_t slopeDivisor)
{
    if (!x || !y || !curve0 || !curve1 || count < 9 || n < 2)
        return;
    const int32_t q = slopeDivisor;
    int64_t x5 = int64_t{x[5]} - shift;
    // Point 5 is settled first because points 3 and 4 are limited against it. Where the two limits
    // conflict, the later min wins. With divisor 128, a rise of 1000 needs a run of 500.
    x5 = std::max(x5, x[1] + leastRun(y, 1, 5, q));
    x5 = std::min(x5, x[8] - leastRun(y, 5, 8, q));
    int64_t x3 = std::max<int64_t>(x[3], x[1] + leastRun(y, 1, 3, q));
    x3 = std::min(x3, x5 - leastRun(y, 3, 5, q));
    int64_t x4 = std::max<int64_t>(x[4], x[1] + leastRun(y, 1, 4, q));
    x4 = std::min(x4, x5 - leastRun(y, 4, 5, q));
    x[3] = toCode(x3);
    x[4] = toCode(x4);
    x[5] = toCode(x5);

    std::vector<int32_t> xs, ys;
    try {
        xs.assign(x, x + count);
        ys.assign(y, y + count);
    } catch (const std::bad_alloc&) {
        // The curves stay unwritten here, but x[3] to x[5] have already moved.
        return;
    }
    const int32_t last = x[count - 1];
    for (int32_t i = 0; i < n; ++i) {
        // The last sample lands exactly on the last point, still inside splineAt's range; samples
        // below x[0] get 0.
        const int32_t at = truncToInt32(static_cast<double>(i) / (n - 1) * last);
        curve0[i] = static_cast<uint16_t>(at);
        curve1[i] = toCode(splineAt(xs.data(), ys.data(), count, at));
    }
}

} // namespace vize_moriva
