#include "engine/tables/NoiseReductionTables.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/UserAdjuster.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"

namespace vize_moriva {

namespace {

// A slider moves each value proportionally to its percentage: towards 0
// below 0 and towards the given end above.
constexpr double kPercent = 0.01;
// The chroma thresholds of red and green reach their end at 50 already.
constexpr double kTwicePercent = 0.02;
constexpr int32_t kDetailLimitTop = 8184;

// The blend weights of one channel: 0 up to the lower limit, 1024 above the
// upper one and a straight rise between them.
void fillBlendWeights(int32_t* weights, int32_t lo, int32_t hi)
{
    // A step when the limits are equal or crossed: the rise is never read
    // then, so no slope (and no division by zero) is needed.
    const int32_t slope = hi > lo ? truncToInt32(65536.0 / (double(hi) - double(lo))) : 0;
    for (int32_t i = 0; i < NoiseReductionTables::kTableLength; ++i) {
        if (i < lo)
            weights[i] = 0;
        else if (i > hi)
            weights[i] = NoiseReductionTables::kUnitWeight;
        else
            weights[i] = wrap32(int64_t{slope} * (int64_t{i} - lo)) >> 6;
    }
}

// The filter's range per smooth value: the camera's noise model (an offset
// and a slope over the clamped level) scaled by the channel's strength.
void fillSigmaTable(int32_t* sigma, const CameraProcessingValues& r, int32_t strength)
{
    const int32_t slope = mul32(mul32(r.nrNoiseSlope, strength), 3) >> 8;
    const int32_t offset = mul32(mul32(r.nrNoiseOffset, strength), 3) >> 8;
    for (int32_t l = 0; l < NoiseReductionTables::kTableLength; ++l) {
        const int32_t level = std::min(std::max(l, r.nrNoiseLow), r.nrNoiseHigh);
        const int32_t d = wrap32(int64_t{level} - r.nrNoiseLow);
        const int32_t v = wrap32(int64_t{mul32(d, slope) >> 12} + offset);
        sigma[l] = clampInt32(v, 0, NoiseReductionTables::kSigmaLimit);
    }
}

} // namespace

void NoiseReductionTables::FreeTable::operator()(int32_t* table) const
{
    std::free(table);
}

NoiseReductionTables::Table NoiseReductionTables::zeroTable()
{
    auto* table = static_cast<int32_t*>(std::calloc(size_t{kChannelCount} * kTableLength, sizeof(int32_t)));
    if (!table)
        throw std::bad_alloc();
    return Table(table);
}

NoiseReductionTables::NoiseReductionTables() : m_sigmaTables(zeroTable()), m_blendWeights(zeroTable()) {}

NoiseReductionTables::~NoiseReductionTables() = default;

int NoiseReductionTables::attach(DevelopmentProcessor* processor)
{
    m_processor = processor;
    return kEngineOk;
}

int NoiseReductionTables::setFromAdjuster(const UserAdjuster& adjuster)
{
    m_enabled = adjuster.userEnableNR != 0 ? 1 : 0;
    m_nrAmount = adjuster.userNRAmout;
    m_nrChroma = adjuster.userNRChroma;
    m_nrEdge = adjuster.userNREdge;
    return kEngineOk;
}

int NoiseReductionTables::build()
{
    const CameraProcessingRecord* record = m_processor ? m_processor->cameraRecord() : nullptr;
    if (!record)
        return kEngineOk;
    const CameraProcessingValues& r = *record;

    // The record keeps the limits of green first: entry 0 is channel 1,
    // entry 1 channel 0, entry 2 channel 2.
    static constexpr int32_t kRecordEntry[kChannelCount] = {1, 0, 2};
    int32_t lower[kChannelCount], upper[kChannelCount];
    for (int32_t c = 0; c < kChannelCount; ++c) {
        lower[c] = r.nrBlendLower[kRecordEntry[c]];
        upper[c] = r.nrBlendUpper[kRecordEntry[c]];
    }

    // Noise strength; a negative amount also lowers the blend limits, so
    // that the filter keeps less of each site's own value.
    const double a = m_nrAmount;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        const double l = r.nrAmountBase[c] * 0.03125;
        if (m_nrAmount < 0) {
            m_noiseStrength[c] = truncToInt32((l * kPercent * a + l) * 32);
            const double t = (a + 100) * kPercent;
            lower[c] = truncToInt32(t * lower[c]);
            upper[c] = truncToInt32(t * upper[c]);
        } else {
            m_noiseStrength[c] = truncToInt32(((6.0 - l) * kPercent * a + l) * 32);
        }
    }

    for (int32_t c = 0; c < kChannelCount; ++c) {
        fillBlendWeights(m_blendWeights.get() + c * kTableLength, lower[c], upper[c]);
        fillSigmaTable(m_sigmaTables.get() + c * kTableLength, r, m_noiseStrength[c]);
    }

    // Chroma thresholds.
    const double h = m_nrChroma;
    if (m_nrChroma < 0) {
        for (int32_t c = 0; c < kChannelCount; ++c) {
            const double base = r.nrChromaBase[c];
            m_chromaThreshold[c] = truncToInt32(base * kPercent * h + base);
        }
    } else {
        const double d = r.nrChromaBase[0], e = r.nrChromaBase[1], f = r.nrChromaBase[2];
        m_chromaThreshold[2] = truncToInt32((1500 - f) * kPercent * h + f);
        if (m_nrChroma < 50) {
            m_chromaThreshold[0] = truncToInt32((2500 - d) * kTwicePercent * h + d);
            m_chromaThreshold[1] = truncToInt32((2500 - e) * kTwicePercent * h + e);
        } else {
            m_chromaThreshold[0] = 2500;
            m_chromaThreshold[1] = 2500;
        }
    }

    // Detail: a negative edge slider moves the gain towards 1.0 and the
    // limit towards its top, a positive one the gain towards 0.
    const double k = m_nrEdge;
    const double j = std::min(r.nrEdgeLimitBase[0], kDetailLimitTop);
    const int32_t limit = m_nrEdge < 0 ? truncToInt32((kDetailLimitTop - j) * -kPercent * k + j) : int32_t(j);
    for (int32_t c = 0; c < kChannelCount; ++c) {
        const double gain = r.nrEdgeBase[c] * (1.0 / 256);
        m_detailGain[c] = m_nrEdge < 0 ? truncToInt32(((1 - gain) * -kPercent * k + gain) * 256)
                                       : truncToInt32((gain * -kPercent * k + gain) * 256);
        m_detailLimit[c] = limit;
    }
    return kEngineOk;
}

} // namespace vize_moriva
