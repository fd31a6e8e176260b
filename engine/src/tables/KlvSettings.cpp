#include "engine/tables/KlvSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/XpThread.h"
#include "engine/UserAdjuster.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"

namespace vize_moriva {

namespace {

// The largest gain value the record may give colour and luma, before the
// scale of 16 that makes 256 in the record 1.0 (4096) here.
constexpr uint16_t kGainValueLimit = 2047;
constexpr uint16_t kMixLimit = 511;

uint16_t limitedCode(uint32_t code)
{
    return static_cast<uint16_t>(std::min<uint32_t>(code, kKlvMaxCode));
}

// x moved by shift codes, wrapping as an unsigned 16-bit value before the
// limit, so that a point pushed below 0 ends at the top.
uint16_t shiftedCode(uint16_t x, int32_t shift)
{
    return limitedCode(static_cast<uint16_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(shift)));
}

} // namespace

KlvSettings::KlvSettings() = default;

KlvSettings::~KlvSettings() = default;

bool KlvSettings::equals(const KlvSettings& other) const
{
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return m_cachedKlvHilite == other.m_cachedKlvHilite && m_cachedKlvShadow == other.m_cachedKlvShadow &&
           m_cachedKlvEnable == other.m_cachedKlvEnable && m_changeFlags == other.m_changeFlags &&
           same(m_curveX, other.m_curveX) && same(m_curveY, other.m_curveY) && same(m_curve0, other.m_curve0) &&
           same(m_curve1, other.m_curve1) && m_curveSlope == other.m_curveSlope &&
           m_chromaGain == other.m_chromaGain && m_lumaGain == other.m_lumaGain &&
           same(m_blockTargets, other.m_blockTargets) && m_klvGain == other.m_klvGain &&
           m_raiseMix == other.m_raiseMix && m_lowerMix == other.m_lowerMix &&
           same(m_klvLumaWeights, other.m_klvLumaWeights);
}

int KlvSettings::attach(DevelopmentProcessor* processor)
{
    m_processor = processor;
    return kEngineOk;
}

void KlvSettings::setFromAdjuster(const UserAdjuster& adjuster)
{
    m_changeFlags = 0;
    if (adjuster.userKLVHilite != m_cachedKlvHilite)
        m_changeFlags |= kHighlightChanged;
    if (adjuster.userKLVShadow != m_cachedKlvShadow)
        m_changeFlags |= kShadowChanged;
    if (adjuster.userEnableKLV != m_cachedKlvEnable)
        m_changeFlags |= kEnableChanged;
    m_cachedKlvHilite = adjuster.userKLVHilite;
    m_cachedKlvShadow = adjuster.userKLVShadow;
    m_cachedKlvEnable = adjuster.userEnableKLV;
}

int KlvSettings::rebuild()
{
    const CameraProcessingRecord* record = m_processor ? m_processor->cameraRecord() : nullptr;
    if (m_changeFlags == 0 || !record)
        return kEngineOk;
    const CameraProcessingValues& r = *record;

    m_chromaGain = static_cast<uint16_t>(std::min(r.klvChromaGain, kGainValueLimit) * 16);
    m_lumaGain = static_cast<uint16_t>(std::min(r.klvLumaGain, kGainValueLimit) * 16);

    for (int32_t k = 0; k < kPointCount; ++k) {
        m_curveX[k] = limitedCode(r.klvControlPoints[2 * k]);
        m_curveY[k] = limitedCode(r.klvControlPoints[2 * k + 1]);
    }
    m_curveX[0] = 0;

    // The shadow slider moves points 3 and 4, the highlight slider point 5;
    // 100 moves a point by 4096 codes, one doubling.
    const int32_t shadow = truncToInt32(m_cachedKlvShadow * 0.01 * 4096);
    m_curveX[3] = shiftedCode(m_curveX[3], shadow);
    m_curveX[4] = shiftedCode(m_curveX[4], shadow);
    const int32_t highlight = truncToInt32(m_cachedKlvHilite * 0.01 * 4096);
    m_curveX[5] = shiftedCode(m_curveX[5], -highlight);

    // The curve tool keeps the rise to points 3, 4 and 5 within twice the
    // run (it may move them back) and samples the curve at 256 steps.
    KlvCurveTools tools;
    tools.buildCurve(m_curveX, m_curveY, m_curve0, m_curve1, kPointCount, kCurveLength, 0, 128);

    if (m_curveX[6] == m_curveX[4]) {
        m_curveSlope = 1;
    } else {
        const int32_t rise = (int32_t{m_curveY[6]} - m_curveY[4]) * 4096;
        m_curveSlope = static_cast<uint16_t>(rise / (int32_t{m_curveX[6]} - m_curveX[4]));
    }
    return kEngineOk;
}

void KlvSettings::setCameraRecord()
{
    const CameraProcessingRecord* record = m_processor ? m_processor->cameraRecord() : nullptr;
    if (!record)
        return;
    const CameraProcessingValues& r = *record;

    readBlockTargets(r);

    // The low 11 bits of the exponent are a signed value in 1/256: the
    // gain 2^p, p limited to -1..1.
    const int32_t bits = r.klvGainExponent & 0x7FF;
    const int32_t v = bits >= 1024 ? bits - 2048 : bits;
    const float p = std::clamp(static_cast<float>(v) / 256.0f, -1.0f, 1.0f);
    double power;
    {
        // The power of two as the library gives it rounding to nearest:
        // whole exponents must give whole gains (2, not 1.999...).
        XpFpuRoundingGuard nearest;
        power = std::pow(2.0, double(p));
    }
    m_klvGain = static_cast<uint16_t>(truncToInt32(power * 256));

    m_raiseMix = std::min(r.klvRaiseMix, kMixLimit);
    m_lowerMix = std::min(r.klvLowerMix, kMixLimit);
    for (int32_t c = 0; c < 3; ++c)
        m_klvLumaWeights[c] = r.klvLumaWeights[c];
}

uint16_t KlvSettings::klvGain() const
{
    return m_cachedKlvEnable != 0 ? m_klvGain : 256;
}

// The record's table of up to 8 x 6 targets, spread by area over the 8 x 6
// blocks: each record value covers 8 / columns by 6 / rows blocks, and a
// block that straddles two values takes their mean.
void KlvSettings::readBlockTargets(const CameraProcessingValues& r)
{
    const int32_t cols = r.klvBlockColumns;
    const int32_t rows = r.klvBlockRows;
    // Codes are unsigned, whatever the record's field type.
    const auto value = [&r](int32_t index) { return int32_t{static_cast<uint16_t>(r.klvBlockTable[index])}; };
    if (cols == 48 && rows == 6) {
        for (int32_t k = 0; k < kBlockCount; ++k)
            m_blockTargets[k] = static_cast<uint16_t>(value(k));
    } else if (cols > 0 && rows > 0) {
        const int32_t gr = std::min(rows, kBlockRows);
        const int32_t gc = std::min(cols, kBlockColumns);
        // On a grid of 6 gr by 8 gc cells, cell (i, j) holds the record
        // value of row i / 6 and column j / 8; each block is the mean of
        // its gr by gc cells.
        for (int32_t y = 0; y < kBlockRows; ++y) {
            for (int32_t x = 0; x < kBlockColumns; ++x) {
                int32_t sum = 0;
                for (int32_t i = y * gr; i < (y + 1) * gr; ++i)
                    for (int32_t j = x * gc; j < (x + 1) * gc; ++j)
                        sum += value((i / kBlockRows) * gc + j / kBlockColumns);
                m_blockTargets[y * kBlockColumns + x] = static_cast<uint16_t>(sum / (gr * gc));
            }
        }
    } else {
        std::fill(m_blockTargets, m_blockTargets + kBlockCount, kDefaultBlockTarget);
    }
    for (uint16_t& target : m_blockTargets)
        target = limitedCode(target);
}

} // namespace vize_moriva
