#include "engine/tables/WhiteBalanceGainCalculator.h"

#include <cmath>

#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/ColorLut3DSet.h"

namespace vize_moriva {

namespace {

constexpr int32_t kUnitGain = 1024;
constexpr int32_t kReferenceCount = 5;
// The reference temperatures and the preset triples of the record that hold
// their gains (the thirteenth and fifteenth triples are not references).
constexpr int32_t kReferenceKelvin[kReferenceCount] = {2500, 3200, 4500, 6000, 8500};
constexpr int32_t kReferenceTriple[kReferenceCount] = {9, 10, 11, 13, 15};
// Gain per kelvin over each span between references, as the reciprocals of
// the spans 700, 1300, 1500 and 2500 K in single precision.
constexpr float kPerKelvin[4] = {0.0014285714f, 0.00076923077f, 0.00066666666f, 0.0004f};

// The record's preset triple serving a white-balance mode of 4 to 12.
int32_t presetTriple(int32_t mode)
{
    switch (mode) {
    case 4: return 0;
    case 5: return 1;
    case 11: return 2;
    case 12: return 3;
    case 6: return 4;
    case 7: return 5;
    case 9: return 6;
    case 8: return 7;
    default: return 8; // 10
    }
}

// The reference gains of the record, per channel and reference temperature.
struct References {
    explicit References(const CameraProcessingValues& r)
    {
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t j = 0; j < kReferenceCount; ++j)
                gain[c][j] = r.presetGains[kReferenceTriple[j]][c];
    }

    // The change of channel c's gain per kelvin over span s (0: 2500 to
    // 3200 K ... 3: 6000 to 8500 K). Blue's is kept in single precision.
    double slope(int32_t c, int32_t s) const
    {
        const double v = double(gain[c][s + 1] - gain[c][s]) * double(kPerKelvin[s]);
        return c == 2 ? double(static_cast<float>(v)) : v;
    }

    // Channel c's gain at kelvin, interpolated between the references and
    // extrapolated from the outer spans beyond them.
    double gainAt(int32_t c, int32_t kelvin) const
    {
        const double t = kelvin;
        if (kelvin < 2500)
            return gain[c][0] - slope(c, 0) * (2500 - t);
        if (kelvin < 3200)
            return gain[c][0] + slope(c, 0) * (t - 2500);
        if (kelvin < 4500)
            return gain[c][1] + slope(c, 1) * (t - 3200);
        if (kelvin < 6000)
            return gain[c][2] + slope(c, 2) * (t - 4500);
        if (kelvin < 8500)
            return gain[c][3] + slope(c, 3) * (t - 6000);
        return gain[c][4] + slope(c, 3) * (t - 8500);
    }

    // The temperature at which the red reference gain equals red. Where a
    // span has no width in gain, its upper temperature.
    int32_t temperatureOf(int32_t red) const
    {
        const int32_t* R = gain[0];
        // Span s runs from reference s to s + 1; the extrapolations below
        // the first and above the last reference use the outer spans.
        const auto along = [&](int32_t s, int32_t from, int32_t upperKelvin, int32_t baseKelvin, bool below) {
            const int32_t width = R[s + 1] - R[s];
            if (width == 0)
                return upperKelvin;
            const float span = static_cast<float>(kReferenceKelvin[s + 1] - kReferenceKelvin[s]);
            const double step = double(span) / width * (below ? double(from) - red : double(red) - from);
            const int64_t kelvin = int64_t{baseKelvin} + (below ? -int64_t{truncToInt32(step)} : truncToInt32(step));
            return clampInt32(kelvin, INT32_MIN, INT32_MAX);
        };
        if (red < R[0])
            return along(0, R[0], 2500, 2500, true);
        if (red < R[1])
            return along(0, R[0], 3200, 2500, false);
        if (red < R[2])
            return along(1, R[1], 4500, 3200, false);
        if (red < R[3])
            return along(2, R[2], 6000, 4500, false);
        if (red < R[4])
            return along(3, R[3], 8500, 6000, false);
        return along(3, R[4], 8500, 8500, false);
    }

    // w moved by kelvin along the span of the references that temperature
    // lies in.
    void adjust(int32_t (&w)[3], int32_t temperature, int32_t kelvin) const
    {
        const int32_t s = temperature < 3200 ? 0 : temperature < 4500 ? 1 : temperature < 6000 ? 2 : 3;
        const double offset = static_cast<float>(kelvin);
        for (int32_t c = 0; c < 3; ++c)
            w[c] = wrap32(int64_t{w[c]} + truncToInt32(slope(c, s) * offset));
    }

    int32_t gain[3][kReferenceCount];
};

// An as-shot multiplier that cannot divide is taken as neutral.
double divisor(float asShot)
{
    return asShot > 0.0f && std::isfinite(asShot) ? double(asShot) : 1.0;
}

} // namespace

int32_t WhiteBalanceGainCalculator::temperatureOf(const CameraProcessingValues& record, int32_t red)
{
    return References(record).temperatureOf(red);
}

int WhiteBalanceGainCalculator::setAsShotGains(const ColorLut3DSet* set, float red, float green, float blue)
{
    m_lutSet = set;
    m_asShotGains[0] = red;
    m_asShotGains[1] = green;
    m_asShotGains[2] = blue;
    return kEngineOk;
}

int WhiteBalanceGainCalculator::setWhiteBalanceMode(int32_t mode)
{
    m_whiteBalanceMode = mode;
    return kEngineOk;
}

int WhiteBalanceGainCalculator::setColorTemp(int32_t kelvin)
{
    m_colorTemp = kelvin;
    return kEngineOk;
}

int WhiteBalanceGainCalculator::setTempAdjust(int32_t kelvin)
{
    m_tempAdjust = kelvin;
    return kEngineOk;
}

int WhiteBalanceGainCalculator::setColorRendering(int32_t rendering)
{
    m_colorRendering = rendering;
    return kEngineOk;
}

int WhiteBalanceGainCalculator::setGreyPointGains(float red, float green, float blue)
{
    m_greyPointGains[0] = red;
    m_greyPointGains[1] = green;
    m_greyPointGains[2] = blue;
    return kEngineOk;
}

int WhiteBalanceGainCalculator::compute(int16_t (&gains)[3]) const
{
    static const CameraProcessingValues kNoRecord;
    const DevelopmentProcessor* processor = m_lutSet ? m_lutSet->processor() : nullptr;
    const CameraProcessingRecord* record = processor ? processor->cameraRecord() : nullptr;
    const ColorBalanceSettings* balance = processor ? processor->colorBalance() : nullptr;
    const References refs(record ? static_cast<const CameraProcessingValues&>(*record) : kNoRecord);

    int32_t w[3] = {gains[0], gains[1], gains[2]};
    const int32_t mode = m_whiteBalanceMode;
    if (mode == 1) {
        w[0] = w[1] = w[2] = kUnitGain;
        const int32_t asShotRed = truncToInt32(double(m_asShotGains[0]) * kUnitGain);
        refs.adjust(w, refs.temperatureOf(asShotRed), m_tempAdjust);
    } else if (mode >= 4 && mode <= 13) {
        if (mode == 13) {
            w[0] = balance ? truncToInt32(double(balance->referenceRed()) * kUnitGain) : kUnitGain;
            w[1] = kUnitGain;
            w[2] = balance ? truncToInt32(double(balance->referenceBlue()) * kUnitGain) : kUnitGain;
        } else {
            const int16_t* preset = (record ? record->presetGains : kNoRecord.presetGains)[presetTriple(mode)];
            for (int32_t c = 0; c < 3; ++c)
                w[c] = preset[c];
        }
        refs.adjust(w, refs.temperatureOf(w[0]), m_tempAdjust);
        for (int32_t c = 0; c < 3; ++c)
            w[c] = truncToInt32(w[c] / divisor(m_asShotGains[c]));
    } else if (mode == 2) {
        for (int32_t c = 0; c < 3; ++c)
            w[c] = truncToInt32(refs.gainAt(c, m_colorTemp) / divisor(m_asShotGains[c]));
    } else if (mode == 3) {
        for (int32_t c = 0; c < 3; ++c)
            w[c] = truncToInt32(double(m_greyPointGains[c]) / divisor(m_asShotGains[c]) * kUnitGain);
    }

    // Colour rendering: red and blue against green, by up to 1.6 times
    // either way.
    const double x = double(m_colorRendering) * double(0.01f);
    const float a = static_cast<float>(std::fabs(x));
    const double power = std::pow(double(1.6f), double(a));
    const double factor = x >= 0 ? power : 2 - power;
    w[0] = truncToInt32(w[0] * factor);
    w[2] = truncToInt32(w[2] * factor);

    for (int32_t c = 0; c < 3; ++c)
        gains[c] = truncToInt16(w[c]); // limited, never wrapped
    return kEngineOk;
}

} // namespace vize_moriva
