/*
 * Rewrites the red, green and blue planes in place, pixel by pixel, moving each pixel's luma away
 * from or towards a smooth local target and carrying the colour along. Both entry points end in
 * map, which works on halved samples turned into codes: the luma code and the block target each go
 * through one curve, localContrast spreads their difference, and carryColour rebuilds the three
 * codes around the new luma. The decoded result is then mixed with the original. A processor must
 * be attached first, since the settings are read through it on each call.
 */
#include "engine/stages/KlvStage.h"

#include <algorithm>
#include <cmath>

#include "engine/UserAdjuster.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"
#include "StageChecks.h"
#include "engine/tables/KlvSettings.h"

namespace vize_moriva {

namespace {

constexpr int32_t kOne = 4096;

// A step from a towards b by f / 64 (f 0..64), as the camera's hardware
// takes it: a sum of halvings.
uint32_t step64(uint32_t a, uint32_t b, int32_t f)
{
    if (f <= 0)
        return a;
    if (f >= 64)
        return b;
    // The 64 parts of a are one spare part here plus those of the clear bits of f. With f = 16
    // only k = 2 takes b, giving b / 4 and 3 a / 4. Each shift drops its own fraction, so even
    // equal inputs can come out lower: 63 and 63 give 57.
    uint32_t sum = a >> 6;
    for (int32_t k = 1; k <= 6; ++k)
        sum += ((f >> (6 - k)) & 1 ? b : a) >> k;
    return sum;
}

// The quadratic Bezier through the smoothed neighbours of p1 and p2.
uint32_t bezier(const uint32_t (&p)[4], int32_t f)
{
    const uint32_t m1 = (p[0] + 2 * p[1] + p[2]) / 4;
    const uint32_t m2 = (p[1] + p[2]) / 2;
    const uint32_t m3 = (p[1] + 2 * p[2] + p[3]) / 4;
    // At f = 0 this is m1 and at f = 64 it is m3, which is also the next span's m1, so
    // neighbouring spans join without a jump.
    return step64(step64(m1, m2, f), step64(m2, m3, f), f);
}

// floor(a / b) for b > 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// How far code c lies from grey towards black or white, 0..4096.
int64_t fade(int32_t c)
{
    const int64_t end = c < KlvStage::kGreyCode ? KlvStage::kDarkCode : KlvStage::kWhiteCode;
    // Below grey both differences are negative, so the quotient is still positive.
    const int64_t d = (int64_t{c} - KlvStage::kGreyCode) * kOne / (end - KlvStage::kGreyCode);
    return std::min<int64_t>(d, kOne);
}

} // namespace

KlvStage::KlvStage()
{
    initKlvCodeTables();
}

KlvStage::~KlvStage() = default;

int KlvStage::setup(RenderPipeline* pipeline, int32_t)
{
    m_pipeline = pipeline;
    return kEngineOk;
}

void KlvStage::attach(const DevelopmentProcessor* processor)
{
    m_processor = processor;
}

int KlvStage::apply(const char*, const InclusiveRect& rect, PlaneBuffer& red, PlaneBuffer& green,
                    PlaneBuffer& blue)
{
    // Unlike run, this consults neither the cancel flag nor the user's switch.
    const KlvSettings* klv = m_processor ? m_processor->klvSettings() : nullptr;
    if (!klv)
        return kEngineCannotOpen;
    return map(*klv, rect, red, green, blue);
}

int KlvStage::run(const RenderSettings&, const char* cancel, const InclusiveRect& rect, PlaneBuffer& red,
                  PlaneBuffer& green, PlaneBuffer& blue)
{
    if (stageCancelled(cancel))
        return kEngineOk;
    const UserAdjuster* adjuster = m_processor ? m_processor->adjuster() : nullptr;
    const KlvSettings* klv = m_processor ? m_processor->klvSettings() : nullptr;
    // Missing settings are an error even when the user has switched the step off, because the
    // switch is read only afterwards.
    if (!adjuster || !klv)
        return kEngineCannotOpen;
    if (adjuster->userEnableKLV == 0)
        return kEngineOk;
    return map(*klv, rect, red, green, blue);
}

int KlvStage::map(const KlvSettings& klv, const InclusiveRect& rect, PlaneBuffer& red, PlaneBuffer& green,
                  PlaneBuffer& blue)
{
    if (!planeHolds(red, rect) || !planeHolds(green, rect) || !planeHolds(blue, rect))
        return kEngineNotAvailable;
    const KlvCodeTables& codes = klvCodeTables();

    const int32_t width = red.width(), height = red.height();
    // The grid is laid over the whole plane, not rect, so a pixel gets the same target whichever
    // rectangle covers it. Sizes round up (a width of 1001 gives 126) and the offsets centre the
    // grid.
    const int32_t blockWidth = static_cast<int32_t>(std::ceil(width * 0.125));
    const int32_t blockHeight = static_cast<int32_t>(std::ceil(height * (1.0 / 6)));
    const int32_t offsetX = (KlvSettings::kBlockColumns * blockWidth - width) / 2;
    const int32_t offsetY = (KlvSettings::kBlockRows * blockHeight - height) / 2;

    const Curve curve{klv.curve0(), klv.curve1(), KlvSettings::kCurveLength};
    const int32_t weights[3] = {klv.klvLumaWeight(0), klv.klvLumaWeight(1), klv.klvLumaWeight(2)};
    const int64_t raiseMix = klv.raiseMix(), lowerMix = klv.lowerMix();

    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        int16_t* rows[3] = {red.row(y), green.row(y), blue.row(y)};
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            int32_t half[3];
            int64_t luma = 0;
            for (int32_t k = 0; k < 3; ++k) {
                // All three halves are taken before any plane is written, as luma and colour need
                // the original values.
                half[k] = rows[k][x] >> 1;
                luma += (int64_t{weights[k]} * half[k]) >> 8;
            }
            const int32_t m = codes.encode(clampInt32(luma, INT32_MIN, INT32_MAX));
            const int32_t o = blockTarget(x, y, klv.blockTargets(), KlvSettings::kBlockColumns,
                                          KlvSettings::kBlockRows, blockWidth, blockHeight, offsetX, offsetY);
            const int32_t t = curveLookup(m, curve);
            const int32_t u = curveLookup(o, curve);
            const int32_t v = localContrast(t, u, klv.curveSlope(), klv.lumaGain());
            const int32_t in[3] = {codes.encode(half[0]), codes.encode(half[1]), codes.encode(half[2])};
            int32_t out[3];
            carryColour(in, m, v, klv.chromaGain(), out);
            for (int32_t k = 0; k < 3; ++k) {
                const int64_t n = codes.decode(out[k]);
                const int64_t h = half[k];
                const int64_t w = n - h < 0 ? lowerMix : raiseMix;
                // Shifting by 7 instead of 8 undoes the halving: h = 100, n = 120 and w = 128 give
                // 220.
                rows[k][x] = static_cast<int16_t>(clampInt32((w * n + (256 - w) * h) >> 7, -32767, 32767));
            }
        }
    }
    return kEngineOk;
}

int32_t KlvStage::blockTarget(int32_t x, int32_t y, const uint16_t* table, int32_t columns, int32_t rows,
                              int32_t blockWidth, int32_t blockHeight, int32_t offsetX, int32_t offsetY)
{
    // Moving back half a block puts the table's entries at block centres.
    const int64_t xs = int64_t{x} + offsetX - blockWidth / 2;
    const int64_t ys = int64_t{y} + offsetY - blockHeight / 2;
    // Left of the first centre xs is negative; flooring keeps the fraction in 0..63. For blocks of
    // 100, xs = -40 gives column -1 and fx = 38.
    const int64_t column = floorDiv(xs, blockWidth);
    const int64_t row = floorDiv(ys, blockHeight);
    const int32_t fx = static_cast<int32_t>((xs - column * blockWidth) * 64 / blockWidth);
    const int32_t fy = static_cast<int32_t>((ys - row * blockHeight) * 64 / blockHeight);

    auto at = [&](int64_t r, int64_t c) -> uint32_t {
        // Neighbours beyond the grid repeat its edge entry.
        r = std::clamp<int64_t>(r, 0, rows - 1);
        c = std::clamp<int64_t>(c, 0, columns - 1);
        return table[r * columns + c];
    };
    uint32_t rowValues[4];
    for (int32_t j = 0; j < 4; ++j) {
        const uint32_t p[4] = {at(row - 1 + j, column - 1), at(row - 1 + j, column), at(row - 1 + j, column + 1),
                               at(row - 1 + j, column + 2)};
        rowValues[j] = bezier(p, fx);
    }
    return static_cast<int32_t>(bezier(rowValues, fy));
}

int32_t KlvStage::curveLookup(int32_t code, const Curve& curve)
{
    const int32_t last = curve.length - 1;
    const uint32_t xmax = curve.curve0[last];
    if (xmax == 0)
        return code;
    // Codes from the file may lie beyond the curve's last x: they take its
    // end.
    const uint32_t c = static_cast<uint32_t>(std::clamp<int64_t>(code, 0, xmax));
    // Only the last x is used, so entries count as evenly spaced. The position has 8 fraction
    // bits: c = 1000, last = 16 and xmax = 4096 give entry 3 and fraction 232.
    const uint32_t a = static_cast<uint32_t>(uint64_t{c} * last * 256 / xmax);
    const int32_t i = static_cast<int32_t>(a >> 8);
    const int32_t f = static_cast<int32_t>(a & 255);
    const int32_t j = i < last ? i + 1 : i;
    return (int32_t{curve.curve1[i]} * (256 - f) + int32_t{curve.curve1[j]} * f) >> 8;
}

int32_t KlvStage::localContrast(int32_t t, int32_t u, int32_t curveSlope, int32_t lumaGain)
{
    if (curveSlope == 0)
        return t;
    // The extra gain is zero when lumaGain equals curveSlope; it acts fully at grey and fades to
    // nothing at either end.
    const int64_t k = int64_t{lumaGain} * kOne / curveSlope - kOne;
    const int64_t d = fade(t);
    const int64_t gain = ((kOne - d) * k) >> 12;
    return clampInt32(((gain * (int64_t{t} - u)) >> 12) + t, 0, kKlvMaxCode);
}

void KlvStage::carryColour(const int32_t (&codes)[3], int32_t m, int32_t v, int32_t chromaGain, int32_t (&out)[3])
{
    const int64_t d = fade(v);
    if (m == 0) {
        std::copy(codes, codes + 3, out);
        return;
    }
    // The scale runs from chromaGain at grey to 4096, meaning unchanged, at the ends: a gain of
    // 6144 with d = 2048 gives 5120.
    const int64_t s = chromaGain - ((d * (int64_t{chromaGain} - kOne)) >> 12);
    for (int32_t k = 0; k < 3; ++k)
        out[k] = clampInt32((((int64_t{codes[k]} - m) * s) >> 12) + v, 0, kKlvMaxCode);
}

} // namespace vize_moriva
