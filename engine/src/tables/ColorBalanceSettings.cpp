/*
 * Turns the integer colour balance values of the current camera record into float factors that
 * other stages and table builders read. attach stores the processor, and rebuild then pulls the
 * record and the user's adjuster from it, so rebuild has to run again after either changes.
 * Factors used as multipliers leave rebuild greater than zero.
 */
#include "engine/tables/ColorBalanceSettings.h"

#include "engine/UserAdjuster.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineResult.h"

namespace vize_moriva {

namespace {

// The record holds fixed-point integers: with these scales a gain of 1024, a level scale of 256
// and a black level of 16 each become 1.0.
constexpr float kOneSixteenth = 1.0f / 16;
constexpr float kOne256th = 1.0f / 256;
constexpr float kOne1024th = 1.0f / 1024;

bool codesAre(const int32_t (&codes)[4], int32_t c0, int32_t c1, int32_t c2, int32_t c3)
{
    return codes[0] == c0 && codes[1] == c1 && codes[2] == c2 && codes[3] == c3;
}

// A factor that could not serve as a multiplier becomes neutral.
void neutralUnlessPositive(float& v)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (!(v > 0.0f))
        v = 1.0f;
}

} // namespace

bool ColorBalanceSettings::equals(const ColorBalanceSettings& other) const
{
    // Gains, pattern flags and gray point factors take no part, so objects that differ in those
    // alone compare equal.
    return m_reserved[0] == other.m_reserved[0] && m_reserved[1] == other.m_reserved[1] &&
           m_levelScale == other.m_levelScale && m_reservedTail == other.m_reservedTail &&
           m_reservedTailReal == other.m_reservedTailReal;
}

int ColorBalanceSettings::attach(DevelopmentProcessor* processor)
{
    m_processor = processor;
    return kEngineOk;
}

void ColorBalanceSettings::rebuild()
{
    const CameraProcessingRecord* record = m_processor ? m_processor->cameraRecord() : nullptr;
    // Without a record the values of the last rebuild stay in force.
    if (!record)
        return;
    const CameraProcessingValues& r = *record;

    // The two patterns differ in their first code alone, 1 against 11, so at most one flag is set.
    m_patternA = codesAre(r.cfaPattern, 1, 0, 2, 1) ? 1 : 0;
    m_patternB = codesAre(r.cfaPattern, 11, 0, 2, 1) ? 1 : 0;

    const UserAdjuster* adjuster = m_processor->adjuster();
    // In other modes the gray point factors are not computed anew and keep their earlier values.
    if (adjuster && adjuster->userWhiteBalanceMode == UserAdjuster::kWhiteBalanceGrayPoint)
        m_processor->grayPointGains(adjuster->userGrayPointX0, adjuster->userGrayPointY0, adjuster->userGrayPointX1,
                                    adjuster->userGrayPointY1, m_grayPointRed, m_grayPointBlue);

    m_levelScale = static_cast<float>(r.levelScale) * kOne256th;
    for (int32_t k = 0; k < 4; ++k) {
        m_channelLevels[k] = static_cast<float>(r.blackLevel[k]) * kOneSixteenth;
        m_siteGains[k] = static_cast<float>(r.siteGain[k]) * kOne1024th;
    }
    for (int32_t c = 0; c < 3; ++c)
        m_rgbGains[c] = static_cast<float>(r.rgbGain[c]) * kOne1024th;

    // Red and blue start neutral, so that a cell without a red or a blue
    // site cannot keep a value from another colour mode's record.
    m_whiteBalanceRed = m_whiteBalanceBlue = 1.0f;
    m_referenceRed = m_referenceBlue = 1.0f;
    if (r.gainsPerSite()) {
        r.redAndBlueOfSites(r.siteGain, m_whiteBalanceRed, m_whiteBalanceBlue);
        r.redAndBlueOfSites(r.referenceSiteGain, m_referenceRed, m_referenceBlue);
    } else {
        m_whiteBalanceRed = static_cast<float>(r.rgbGain[0]) * kOne1024th;
        m_whiteBalanceBlue = static_cast<float>(r.rgbGain[2]) * kOne1024th;
        m_referenceRed = static_cast<float>(r.referenceRgbGain[0]) * kOne1024th;
        m_referenceBlue = static_cast<float>(r.referenceRgbGain[2]) * kOne1024th;
    }

    // This comes after all the assignments, so a record gain of 0 reaches readers as 1.0 rather
    // than blacking out a channel.
    for (float* v : {&m_whiteBalanceRed, &m_whiteBalanceBlue, &m_referenceRed, &m_referenceBlue, &m_grayPointRed,
                     &m_grayPointBlue, &m_levelScale})
        neutralUnlessPositive(*v);
    for (float& v : m_siteGains)
        neutralUnlessPositive(v);
    for (float& v : m_rgbGains)
        neutralUnlessPositive(v);
}

int ColorBalanceSettings::reset()
{
    // The gains and pattern flags are left as they are, and so is the attached processor.
    m_reserved[0] = m_reserved[1] = 0;
    m_levelScale = 0.0f;
    return kEngineOk;
}

void ColorBalanceSettings::setFromAdjuster(const UserAdjuster&) {}

} // namespace vize_moriva
