#pragma once
// WhiteBalanceGainCalculator: the three white-balance gains of the colour
// look-up tables, from the user's white-balance settings.
//
// The gains are red, green, blue, 1024 = 1.0, and relative to the camera's
// as-shot multipliers. Four settings act: the white-balance mode (1 as
// shot, 2 a colour temperature, 3 the grey point, 4 to 12 the camera's
// presets, 13 the camera's reference), the colour temperature in kelvin,
// its fine adjustment in kelvin, and the colour rendering, a magenta-green
// shift of red and blue against green (-100..100). The camera record of the
// set's processor supplies reference gains at 2500, 3200, 4500, 6000 and
// 8500 K, between which temperatures are interpolated (and beyond which
// they are extrapolated), and nine preset triples.
//
// The colour look-up table set makes one on the stack for each white-balance
// step of its rebuild: it passes itself and the as-shot gains, the cached
// settings and the grey-point gains, then calls compute with its gains,
// which the calculator overwrites. Single-precision constants of the
// camera's processing are kept as such; intermediate products are double.

#include <cstdint>

namespace vize_moriva {

class ColorLut3DSet;
struct CameraProcessingValues;

class WhiteBalanceGainCalculator {
public:
    WhiteBalanceGainCalculator() = default;
    virtual ~WhiteBalanceGainCalculator() = default;

    // The set (not owned) through whose processor the camera record and the
    // colour balance are read, and the as-shot multipliers (1.0 = 1.0). 0.
    int setAsShotGains(const ColorLut3DSet* set, float red, float green, float blue);
    int setWhiteBalanceMode(int32_t mode);
    int setColorTemp(int32_t kelvin);
    int setTempAdjust(int32_t kelvin);
    int setColorRendering(int32_t rendering);
    // Grey-point gains (1.0 = 1.0). 0.
    int setGreyPointGains(float red, float green, float blue);

    // Writes the red, green and blue gains. A mode outside 1..13 keeps the
    // gains passed in and applies only the colour rendering to them. 0.
    int compute(int16_t (&gains)[3]) const;

    // The colour temperature in kelvin at which the record's red reference
    // gain would be red (1024 = 1.0), interpolated between the references
    // and extrapolated beyond them; where two references that bound a span
    // are equal, the span's upper temperature.
    static int32_t temperatureOf(const CameraProcessingValues& record, int32_t red);

private:
    const ColorLut3DSet* m_lutSet = nullptr;
    float m_asShotGains[3] = {1.0f, 1.0f, 1.0f};
    float m_greyPointGains[3] = {1.0f, 1.0f, 1.0f};
    int32_t m_whiteBalanceMode = 0;
    int32_t m_colorTemp = 0;
    int32_t m_tempAdjust = 0;
    int32_t m_colorRendering = 0;
};

} // namespace vize_moriva
