#pragma once
// ColorBalanceSettings: the camera's white-balance multipliers and channel
// levels as real factors, the colour-filter layout, and the grey-point
// gains of white-balance mode 3.
//
// rebuild turns the fixed-point values of the processor's camera record
// (multipliers 1024 = 1.0, channel levels 16 = 1.0, level scale 256 = 1.0)
// into single-precision factors (1.0 = 1.0) and recognises the two
// colour-filter layouts that the colour stage treats specially. In
// white-balance mode 3 it also measures the grey point through the
// processor; in any other mode the grey-point gains keep their last values.
// A multiplier, level scale or grey-point gain that comes out 0 or negative
// is replaced by 1.0, so that every factor can safely divide.
//
// The development processor owns one instance and rebuilds it after the
// noise-reduction tables and before the KLV settings and the colour
// look-up tables, which take the as-shot and grey-point gains from it; the
// colour stage reads the layout flags. rebuild runs under the RAW file's
// lock; the stages only read.

#include <cstdint>

namespace vize_moriva {

class DevelopmentProcessor;
class UserAdjuster;

class ColorBalanceSettings {
public:
    ColorBalanceSettings() = default;
    virtual ~ColorBalanceSettings() = default;

    // Compares the values reset clears and the two reserved trailing values;
    // nothing in the engine compares settings.
    virtual bool equals(const ColorBalanceSettings& other) const;
    virtual bool operator==(const ColorBalanceSettings& other) const { return equals(other); }
    virtual bool operator!=(const ColorBalanceSettings& other) const { return !equals(other); }

    // Remembers the processor (not owned). 0.
    virtual int attach(DevelopmentProcessor* processor);
    // Recomputes every value from the processor's camera record and, in
    // white-balance mode 3, its grey point. Without a processor or a record
    // nothing changes.
    virtual void rebuild();
    // The reserved values and the level scale to 0. 0.
    virtual int reset();
    // Nothing: the adjustment is read through the processor.
    virtual void setFromAdjuster(const UserAdjuster& adjuster);

    // Colour-filter cell (1, 0, 2, 1): green, red / blue, green.
    bool patternA() const { return m_patternA != 0; }
    // Colour-filter cell (11, 0, 2, 1): a fourth colour in place of the
    // first green.
    bool patternB() const { return m_patternB != 0; }
    float levelScale() const { return m_levelScale; }
    // Per site of the 2 x 2 cell (k = 0..3): channel level and as-shot
    // multiplier.
    float channelLevel(int32_t k) const { return m_channelLevels[k]; }
    float siteGain(int32_t k) const { return m_siteGains[k]; }
    // As-shot red, green, blue multipliers (c = 0..2).
    float rgbGain(int32_t c) const { return m_rgbGains[c]; }
    // As-shot and reference red and blue multipliers.
    float whiteBalanceRed() const { return m_whiteBalanceRed; }
    float whiteBalanceBlue() const { return m_whiteBalanceBlue; }
    float referenceRed() const { return m_referenceRed; }
    float referenceBlue() const { return m_referenceBlue; }
    // Grey-point gains, 1.0 until the first measurement.
    float grayPointRed() const { return m_grayPointRed; }
    float grayPointBlue() const { return m_grayPointBlue; }

private:
    DevelopmentProcessor* m_processor = nullptr;
    int32_t m_reserved[2] = {};
    int32_t m_patternB = 0;
    int32_t m_patternA = 0;
    float m_levelScale = 0.0f;
    float m_channelLevels[4] = {};
    float m_siteGains[4] = {};
    float m_rgbGains[3] = {};
    float m_whiteBalanceRed = 0.0f;
    float m_whiteBalanceBlue = 0.0f;
    float m_referenceRed = 0.0f;
    float m_referenceBlue = 0.0f;
    float m_grayPointRed = 1.0f;
    float m_grayPointBlue = 1.0f;
    int32_t m_reservedTail = 0;
    float m_reservedTailReal = 0.0f;
};

} // namespace vize_moriva
