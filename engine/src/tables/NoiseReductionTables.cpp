#include "engine/tables/NoiseReductionTables.h"

#include <algorithm>
#include <array>
#include <list>
#include <mutex>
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

constexpr size_t kValues = size_t{NoiseReductionTables::kChannelCount} * NoiseReductionTables::kTableLength;

// What the blend weights of the three channels are made of: each channel's
// lower and upper limit.
struct BlendRecipe {
    std::array<int32_t, NoiseReductionTables::kChannelCount> lower{};
    std::array<int32_t, NoiseReductionTables::kChannelCount> upper{};
    bool operator==(const BlendRecipe&) const = default;
};

// What the sigma tables of the three channels are made of: each channel's
// slope and offset, and the noise model's level range.
struct SigmaRecipe {
    std::array<int32_t, NoiseReductionTables::kChannelCount> slope{};
    std::array<int32_t, NoiseReductionTables::kChannelCount> offset{};
    int32_t low = 0;
    int32_t high = 0;
    bool operator==(const SigmaRecipe&) const = default;
};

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

void fillBlendWeights(int32_t* tables, const BlendRecipe& recipe)
{
    for (int32_t c = 0; c < NoiseReductionTables::kChannelCount; ++c)
        fillBlendWeights(tables + c * NoiseReductionTables::kTableLength, recipe.lower[c], recipe.upper[c]);
}

// The filter's range per smooth value: the camera's noise model (an offset
// and a slope over the clamped level) scaled by the channel's strength.
void fillSigmaTables(int32_t* tables, const SigmaRecipe& recipe)
{
    for (int32_t c = 0; c < NoiseReductionTables::kChannelCount; ++c) {
        int32_t* sigma = tables + c * NoiseReductionTables::kTableLength;
        for (int32_t l = 0; l < NoiseReductionTables::kTableLength; ++l) {
            const int32_t level = std::min(std::max(l, recipe.low), recipe.high);
            const int32_t d = wrap32(int64_t{level} - recipe.low);
            const int32_t v = wrap32(int64_t{mul32(d, recipe.slope[c]) >> 12} + recipe.offset[c]);
            sigma[l] = clampInt32(v, 0, NoiseReductionTables::kSigmaLimit);
        }
    }
}

// The tables of the latest recipes met, read-only, shared by every
// instance made from the same recipe. A few sets bound the memory (0.4 MB
// each).
template <class Recipe>
class SharedTables {
public:
    static constexpr size_t kEntries = 4;

    using Tables = std::shared_ptr<const int32_t[]>;

    // The tables of the recipe, made by fill when none are kept; null when
    // memory runs out.
    template <class Fill>
    Tables get(const Recipe& recipe, Fill fill)
    {
        {
            std::lock_guard lock(m_mutex);
            for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
                if (!(entry->first == recipe))
                    continue;
                m_entries.splice(m_entries.begin(), m_entries, entry);
                return entry->second;
            }
        }
        try {
            std::shared_ptr<int32_t[]> made(new int32_t[kValues]);
            fill(made.get(), recipe);
            Tables tables = std::move(made);
            std::lock_guard lock(m_mutex);
            m_entries.emplace_front(recipe, tables);
            if (m_entries.size() > kEntries)
                m_entries.pop_back();
            return tables;
        } catch (const std::bad_alloc&) {
            return {};
        }
    }

private:
    std::mutex m_mutex;
    std::list<std::pair<Recipe, Tables>> m_entries;
};

SharedTables<BlendRecipe>& sharedBlendWeights()
{
    static SharedTables<BlendRecipe> tables;
    return tables;
}

SharedTables<SigmaRecipe>& sharedSigmaTables()
{
    static SharedTables<SigmaRecipe> tables;
    return tables;
}

// What every instance reads before its first build: zeros, never written.
const std::shared_ptr<const int32_t[]>& zeroTables()
{
    static const std::shared_ptr<const int32_t[]> zeros(new int32_t[kValues]());
    return zeros;
}

} // namespace

NoiseReductionTables::NoiseReductionTables() : m_sigmaTables(zeroTables()), m_blendWeights(zeroTables()) {}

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

    BlendRecipe blend;
    SigmaRecipe sigma;
    sigma.low = r.nrNoiseLow;
    sigma.high = r.nrNoiseHigh;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        blend.lower[c] = lower[c];
        blend.upper[c] = upper[c];
        sigma.slope[c] = mul32(mul32(r.nrNoiseSlope, m_noiseStrength[c]), 3) >> 8;
        sigma.offset[c] = mul32(mul32(r.nrNoiseOffset, m_noiseStrength[c]), 3) >> 8;
    }
    // Out of memory, the tables of the last build stay.
    Tables blendTables =
        sharedBlendWeights().get(blend, [](int32_t* tables, const BlendRecipe& b) { fillBlendWeights(tables, b); });
    Tables sigmaTables = sharedSigmaTables().get(sigma, fillSigmaTables);
    const bool tablesMade = blendTables && sigmaTables;
    if (tablesMade) {
        m_blendWeights = std::move(blendTables);
        m_sigmaTables = std::move(sigmaTables);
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
    return tablesMade ? kEngineOk : kEngineOutOfMemory;
}

} // namespace vize_moriva
