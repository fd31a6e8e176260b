/*
 * Turns the camera's recorded parameters and the user's settings into the working parameters of
 * the development. The inputs are asicGam and parameterBlock, which the steps only read; the
 * results go to baseAsicGam and baseParameterBlock. recompute runs the steps in a fixed order,
 * because saturation builds on what the effect wrote and the tone thresholds on the exposure
 * register. Most settings are fractions with 0 as neutral and 1 as full travel. The format and
 * value functions at the end turn such fractions into the units shown to the user.
 */
#include "engine/core/CameraParameterSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/XpString.h"
#include "base/XpThread.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/GammaSegmentCurve.h"
#include "engine/tables/ContrastCurves.h"

namespace vize_moriva {

namespace {

template <class T>
std::unique_ptr<T> copyOf(const std::unique_ptr<T>& source)
{
    // A new object each time, so two sets never share a block; a null source stays null.
    return source ? std::make_unique<T>(*source) : nullptr;
}

// v moved towards top by x when x is positive, towards 0 by -x otherwise:
// x = 1 gives top, x = -1 gives 0.
int32_t push(int32_t v, double x, int32_t top)
{
    // With v = 100 and top = 255, x = 0.5 gives 177 (177.5, cut) and x = -0.5 gives 50. x is not
    // limited here, so beyond -1..1 the result can leave 0..top.
    return truncToInt32(x > 0 ? v + x * (top - double(v)) : v + x * v);
}

// A signed byte register (the low byte of c) moved towards 127 by x when x
// is positive, towards -128 by -x otherwise; the result as a byte 0..255.
int32_t signedPush(int32_t c, double x)
{
    // The cast through int8_t restores the sign: 0xF0 becomes -16. With x = 0.5 that moves to 55
    // (55.5, cut); with x = -0.5 it moves to -72, which is returned as 184.
    const int32_t b = static_cast<int8_t>(static_cast<uint8_t>(c));
    const double v = x > 0 ? b + x * (127 - b) : b - x * (-128 - b);
    return truncToInt32(v) & 0xFF;
}

// Upper bound of the red and blue gains; on the scale of mode 3, where 256 is 1.0, it is just
// under 16.
constexpr int32_t kGainLimit = 4095;

// v rounded half away from zero: add 0.5, one less below zero, truncate.
int32_t roundedForDisplay(double v)
{
    // -0.7 becomes -0.2, then -1.2, and is cut to -1; -0.3 becomes 0.2 and is cut to 0.
    double s = v + 0.5;
    if (s < 0)
        s -= 1;
    return truncToInt32(s);
}

float limitedUnit(float x)
{
    return std::clamp(x, -1.0f, 1.0f);
}

// Copies the formatted text into the caller's buffer: at most 32 bytes,
// cut to fit, always ending with a zero byte.
template <class... A>
void writeText(char* text, int32_t length, const char* format, const A&... args)
{
    // Without room for the final zero byte the buffer stays untouched; this also keeps the
    // subtraction for room below from going under zero.
    if (!text || length <= 0)
        return;
    XpStringA formatted;
    {
        // Reals are shown rounded to nearest, whatever the thread computes
        // with.
        XpFpuRoundingGuard nearest;
        formatted.Format(format, args...);
    }
    // One byte is kept for the ending zero, so at most 31 characters are copied.
    const size_t room = static_cast<size_t>(std::min<int32_t>(length, 32)) - 1;
    const size_t n = std::min<size_t>(room, static_cast<size_t>(formatted.GetLength()));
    std::memcpy(text, formatted.GetString(), n);
    text[n] = '\0';
}

} // namespace

std::string AsicGam::dumpText() const
{
    char line[64];
    std::snprintf(line, sizeof line, "\nAsicGam <%p>\n", static_cast<const void*>(this));
    std::string text = line;
    for (int32_t n = 0; n < kDataSetCount; ++n) {
        std::snprintf(line, sizeof line, "\tdata_set%d:\n", static_cast<int>(n));
        text += line;
        const uint16_t* set = dataSet(n);
        for (int32_t i = 0; i < dataSetLength(n); ++i) {
            std::snprintf(line, sizeof line, "\t\t%3d: 0x%04x\n", static_cast<int>(i), static_cast<unsigned>(set[i]));
            text += line;
        }
    }
    return text;
}

void AsicGam::dump() const
{
    std::fputs(dumpText().c_str(), stdout);
}

CameraParameterSet::CameraParameterSet()
    : asicGam(std::make_unique<AsicGam>()),
      parameterBlock(std::make_unique<CameraParameterBlock>()),
      baseAsicGam(std::make_unique<AsicGam>()),
      baseParameterBlock(std::make_unique<CameraParameterBlock>())
{
}

CameraParameterSet::CameraParameterSet(const CameraParameterSet& other) : CameraParameterValues()
{
    *this = other;
}

CameraParameterSet& CameraParameterSet::operator=(const CameraParameterSet& other)
{
    // Without this check the resets below would destroy the source of the copy.
    if (&other == this)
        return *this;
    // The old blocks go before the new ones are made. If an allocation then throws, the set is
    // left with null blocks and default values, a state recompute recognises and skips.
    asicGam.reset();
    parameterBlock.reset();
    baseAsicGam.reset();
    baseParameterBlock.reset();
    static_cast<CameraParameterValues&>(*this) = CameraParameterValues();

    // Made aside first, so that a failure leaves none of them behind.
    auto table = copyOf(other.asicGam);
    auto block = copyOf(other.parameterBlock);
    auto baseTable = copyOf(other.baseAsicGam);
    auto baseBlock = copyOf(other.baseParameterBlock);
    asicGam = std::move(table);
    parameterBlock = std::move(block);
    baseAsicGam = std::move(baseTable);
    baseParameterBlock = std::move(baseBlock);
    // Last, after everything that can throw, so values and blocks arrive together.
    static_cast<CameraParameterValues&>(*this) = other;
    return *this;
}

CameraParameterSet::~CameraParameterSet() = default;

void CameraParameterSet::reset()
{
    // 1 stands for the camera's own choice in both modes: its effect registers are copied and its
    // white-balance gains kept. With the fractions at 0, the pushes then leave the registers at
    // the camera's values.
    effectMode = 1;
    whiteBalanceMode = 1;
    colorTemperature = temperatureAdjust = colorRendering = saturation = contrast = exposure = hue = apComGain =
        overshoot = undershoot = threshold = 0;
    recompute();
}

void CameraParameterSet::recompute()
{
    // Blocks can be missing after a failed assignment; the steps use them unchecked.
    if (!asicGam || !parameterBlock || !baseAsicGam || !baseParameterBlock)
        return;
    // Two orders matter: applyEffect before applySaturation, which changes the registers in place,
    // and applyExposure before applyToneThresholds, which reads the new P[46]. The other steps
    // write separate fields.
    applyContrast();
    applyExposure();
    applyHue();
    applyEffect();
    applySaturation();
    applyWhiteBalance();
    applySharpening();
    applyNoiseFilter();
    applyToneThresholds();
}

void CameraParameterSet::applyContrast()
{
    const uint16_t* d = asicGam->dataSet(3);
    uint16_t* e = baseAsicGam->dataSet(3);
    const double x = contrast;
    // Value i of data set 3 belongs to point i + 1 of the curves.
    const int16_t* curve = x > 0 ? kHighContrastPoints : kLowContrastPoints;
    // Starting at point 1 keeps c, the divisor below, from being 0.
    for (int32_t i = 0; i < kContrastPointCount - 1; ++i) {
        // The straight line of the curves: at contrast 0, v equals c and the entry is unchanged.
        const double c = 16.0 * (i + 1);
        // A blend from the line to the curve. At c = 256 with a curve value of 200, a contrast of
        // half travel gives v = 228, and an entry of 1000 becomes 890 (890.6, cut).
        const double v = c + std::fabs(x) * (curve[i + 1] - c);
        // Limited, not wrapped, where a steep curve meets a high value.
        // v * d / c: a whole v gives the exact quotient.
        e[i] = static_cast<uint16_t>(clampInt32(truncToInt32(v * d[i] / c), 0, UINT16_MAX));
    }
}

void CameraParameterSet::applyExposure()
{
    // Stops below and above are weighted differently: -1..1 becomes
    // -0.75..1, continuously.
    const double a = exposure;
    // The pieces meet: -0.5 gives -0.5 from both sides, 0.5 gives 0.328125 from both sides, and 1
    // gives 1.
    double effective;
    if (a < -0.5)
        effective = (a + 1) * 0.5 - 0.75;
    else if (a < 0)
        effective = a;
    else if (a < 0.5)
        effective = a * 0.65625;
    else
        effective = (a - 0.5) * 1.34375 + 0.328125;
    // Below zero the register scales like a linear gain: -0.5 halves it and -1 leaves a quarter,
    // which fits the -1.00 EV and -2.00 EV of formatExposure. Above zero it nears 511: 256 at a
    // setting of 0.5 becomes 339.
    baseParameterBlock->P[46] = push(parameterBlock->P[46], effective, 511);
}

void CameraParameterSet::applyHue()
{
    const int32_t* b = parameterBlock->P;
    int32_t* w = baseParameterBlock->P;
    const double h = hue;
    // The four registers are signed bytes and move in alternating directions; at hue 0 each keeps
    // its low byte.
    w[62] = signedPush(b[62], h);
    w[64] = signedPush(b[64], -h);
    w[66] = signedPush(b[66], h);
    w[68] = signedPush(b[68], -h);
}

void CameraParameterSet::applyEffect()
{
    const int32_t* b = parameterBlock->P;
    int32_t* w = baseParameterBlock->P;
    static constexpr int32_t kSaturationFields[4] = {70, 72, 74, 76};
    // The camera's saturation registers, or the usual ones where it left
    // them empty.
    int32_t saturation[4] = {b[70], b[72], b[74], b[76]};
    // Only when all four are zero; a single filled register keeps the camera's set, its zeros
    // included.
    if (saturation[0] == 0 && saturation[1] == 0 && saturation[2] == 0 && saturation[3] == 0) {
        saturation[0] = 111;
        saturation[1] = 48;
        saturation[2] = 67;
        saturation[3] = 65;
    }
    // Per effect: saturation from the registers (1), from S above (2), or
    // none (0); then P[248], P[250], P[194], P[196], P[252].
    struct Effect {
        int32_t saturation;
        int32_t fields[5];
    };
    static constexpr Effect kEffects[5] = {
        {1, {0, 0, 0, 0, 0}},   // 2
        {0, {244, 16, 0, 0, 0}}, // 3
        {0, {0, 0, 0, 0, 0}},   // 4
        {1, {0, 0, 1, 0, 0}},   // 5
        {1, {0, 0, 0, 1, 1}},   // 6
    };
    // The order must match the fields of Effect: effect 3 puts 244 into P[248] and 16 into P[250].
    static constexpr int32_t kEffectFields[5] = {248, 250, 194, 196, 252};
    // Effect 1 copies the registers as recorded, so empty saturation registers stay 0 here and do
    // not get the usual values.
    if (effectMode == 1) {
        for (int32_t f : kSaturationFields)
            w[f] = b[f];
        for (int32_t f : kEffectFields)
            w[f] = b[f];
    } else if (effectMode >= 2 && effectMode <= 6) {
        const Effect& effect = kEffects[effectMode - 2];
        for (int32_t k = 0; k < 4; ++k)
            w[kSaturationFields[k]] = effect.saturation ? saturation[k] : 0;
        for (int32_t k = 0; k < 5; ++k)
            w[kEffectFields[k]] = effect.fields[k];
    }
}

void CameraParameterSet::applySaturation()
{
    // These two effects set the saturation registers to 0; a positive slider would push them up
    // from 0 and bring colour back.
    if (effectMode == 3 || effectMode == 4)
        return;
    int32_t* w = baseParameterBlock->P;
    // Reads the working value that applyEffect has just written, not the camera's. 111 at a
    // saturation of 0.5 becomes 183.
    for (int32_t f : {70, 72, 74, 76})
        w[f] = push(w[f], saturation, 255);
}

void CameraParameterSet::applyWhiteBalance()
{
    const int32_t* b = parameterBlock->P;
    // Where the camera keeps the red and blue gains of the old path.
    const int32_t redField = b[152] != 0 ? 56 : 50;
    // P[152] picks the pair of fields, and the same pair is read here and written at the end.
    const int32_t blueField = b[152] != 0 ? 60 : 52;
    // Mode 1, and a mode outside 1..13, go on with these recorded gains.
    double r = b[redField];
    double bl = b[blueField];

    // The triples, read as unsigned 16-bit values: red at 0, blue at 2.
    const auto gain = [this](int32_t triple, int32_t c) {
        return double(static_cast<uint16_t>(whiteBalanceGains[triple][c]));
    };
    // The slope (per kelvin, single precision) between two triples.
    struct Slope {
        float red, blue;
    };
    // perKelvin is one over the distance between the two triples in kelvin. From 6000 to 8500 K
    // that is 1 / 2500 = 0.0004, so a red gain 100 higher gives about 0.04 per kelvin.
    const auto slope = [&](int32_t upper, int32_t lower, double perKelvin) {
        return Slope{static_cast<float>((gain(upper, 0) - gain(lower, 0)) * perKelvin),
                     static_cast<float>((gain(upper, 2) - gain(lower, 2)) * perKelvin)};
    };
    const bool model256 = modelCode == 256;
    // Model 256: triples 9, 8, 7, 5, 3 at 2500, 3200, 4500, 6000, 8500 K.
    // Others: triples 8, 7, 6, 4 at 3200, 4500, 5500, 6500 K.
    const Slope s1 = slope(3, 5, 0.0004), s2 = slope(5, 7, 1.0 / 1500), s3 = slope(7, 8, 1.0 / 1300),
                s4 = slope(8, 9, 1.0 / 700);
    // The distances are 6500 - 5500, 5500 - 4500 and 4500 - 3200 K.
    const Slope t1 = slope(4, 6, 0.001), t2 = slope(6, 7, 0.001), t3 = slope(7, 8, 1.0 / 1300);

    const int32_t mode = whiteBalanceMode;
    if (mode >= 4 && mode <= 12) {
        static constexpr int32_t kPresetTriple[9] = {1, 0, 11, 12, 14, 13, 15, 2, 10};
        // Indexed from mode 4: mode 4 takes triple 1, mode 12 triple 10.
        const int32_t j = kPresetTriple[mode - 4];
        r = gain(j, 0);
        bl = gain(j, 2);
        // A preset has no temperature of its own here, so its red gain, compared with those of the
        // reference triples, picks the span. This relies on the red gain rising with temperature.
        Slope s;
        if (model256)
            s = r > gain(5, 0) ? s1 : r > gain(7, 0) ? s2 : r > gain(8, 0) ? s3 : s4;
        else
            s = r > gain(6, 0) ? t1 : r < gain(7, 0) ? t3 : t2;
        // Full travel is 500 K, and the change is cut to a whole number before it is added: a
        // slope of 0.0625 at an adjustment of 0.5 adds 15 (15.625). Only the preset modes read
        // temperatureAdjust.
        r += truncToInt32(s.red * double(temperatureAdjust) * 500);
        bl += truncToInt32(s.blue * double(temperatureAdjust) * 500);
    } else if (mode == 13) {
        // Red and blue sit at 0 and 2 in colorGains, but at 1 and 2 in cfaGains.
        r = modelCode == 0 ? colorGains[0] : cfaGains[1];
        bl = modelCode == 0 ? colorGains[2] : cfaGains[2];
    } else if (mode == 2) {
        // -1 is 3000 K, 0 is 6000 K and 1 is 9000 K.
        const double t = colorTemperature * 3000.0 + 6000;
        double red, blue;
        // Follows a span's line from the triple at temperature from; t may lie below it or past
        // the span's end, which extrapolates.
        const auto along = [&](int32_t triple, const Slope& s, double from) {
            red = gain(triple, 0) + s.red * (t - from);
            blue = gain(triple, 2) + s.blue * (t - from);
        };
        if (model256) {
            if (t > 6000)
                along(5, s1, 6000);
            else if (t > 4500)
                along(7, s2, 4500);
            else if (t > 3200)
                along(8, s3, 3200);
            else
                along(9, s4, 2500);
        } else {
            // At 4000 K the third branch goes back 500 K from triple 7, along the line to triple
            // 8. Above 6500 K and below 3200 K the outer lines simply continue.
            if (t > 5500)
                along(6, t1, 5500);
            else if (t < 4500)
                along(7, t3, 4500);
            else
                along(7, t2, 4500);
        }
        r = truncToInt32(red);
        bl = truncToInt32(blue);
    } else if (mode == 3) {
        // 256 stands for 1.0: a gain of 1.5 becomes 384, and 20 is held at 4095.
        r = std::min(truncToInt32(grayPointRedGain * 256.0), kGainLimit);
        bl = std::min(truncToInt32(grayPointBlueGain * 256.0), kGainLimit);
    }

    // Extrapolation and the fine adjustment can leave the range, so both gains are limited before
    // the rendering.
    int32_t red = clampInt32(truncToInt32(r), 0, kGainLimit);
    int32_t blue = clampInt32(truncToInt32(bl), 0, kGainLimit);

    // Colour rendering bends both towards 4095 or 0, quadratically.
    const double v = colorRendering;
    // Squared with the sign kept, so small settings act gently: 0.5 gives 0.25 and a gain of 1000
    // becomes 1773, while -0.5 gives -0.25 and 750. Green is not touched, so raising both shifts
    // towards magenta.
    const double w = v * std::fabs(v);
    const auto rendered = [w](int32_t u) { return truncToInt32(w > 0 ? u + w * (kGainLimit - u) : u + w * u); };
    red = rendered(red);
    blue = rendered(blue);

    baseParameterBlock->P[redField] = red;
    baseParameterBlock->P[blueField] = blue;
}

void CameraParameterSet::applySharpening()
{
    const int32_t* b = parameterBlock->P;
    int32_t* w = baseParameterBlock->P;
    for (int32_t f : {270, 272, 274, 276, 278, 280, 526, 528, 532, 534, 536, 538})
        w[f] = b[f];
    for (int32_t f = 546; f <= 560; f += 2)
        w[f] = b[f];
    w[530] = push(b[530], apComGain, 255);
    // Negated: a higher setting lowers the register. A 2 with overshoot 0.5 becomes 1; with
    // overshoot -1 it becomes 3.
    w[540] = push(b[540], -double(overshoot), 3);
    w[542] = push(b[542], -double(undershoot), 3);
    w[544] = push(b[544], threshold, 15);
}

void CameraParameterSet::applyNoiseFilter()
{
    const int32_t* b = parameterBlock->P;
    int32_t* w = baseParameterBlock->P;
    for (int32_t f : {310, 324, 326, 328, 330})
        w[f] = b[f];
    // Set to 1 whatever the camera recorded.
    w[312] = 1;
    // A recorded 0 becomes 1, and values above 23 become 23.
    w[322] = std::clamp(b[322], 1, 23);
}

void CameraParameterSet::applyToneThresholds()
{
    const int32_t* b = parameterBlock->P;
    int32_t* w = baseParameterBlock->P;
    int32_t dataSet;
    if (modelCode == 0 || modelCode == 2 || modelCode == 256) {
        dataSet = 1;
    } else if (modelCode == 1) {
        dataSet = 0;
    } else {
        // No tone curve is known for the model: the thresholds stay the
        // camera's.
        for (int32_t f : {260, 264, 266, 268})
            w[f] = b[f];
        return;
    }
    GammaSegmentCurve curve;
    // The camera's own curve, not the contrast-adjusted copy in baseAsicGam.
    curve.load(asicGam->dataSet(dataSet));

    // The exposure gain against the camera's, 128 = unchanged.
    const double k = b[46] != 0 ? double(w[46]) / b[46] * 128 : 128;
    // 0.0078125 is 1 / 128, so scale is the new exposure register over the old one; a recorded 0
    // counts as unchanged and avoids the division.
    const double scale = k * 0.0078125;
    const auto limited = [](double y) { return std::min(y, 1024.0); };

    // Each threshold goes back through the tone curve, is scaled by the exposure change, held at
    // 1024 and sent forward again, so that it follows the picture's brightness.
    w[260] = curve.forward(truncToInt32(limited(curve.inverse(std::min(b[260], 255)) * scale)));
    w[264] = curve.forward(limited(curve.inverse(b[264]) * scale));
    double y = curve.inverse(b[266]) * scale;
    // This threshold falls faster than the exposure when darkening. At k = 64 the extra factor is
    // 74.67 / 128, about 0.58; at 128 it would be 1, so there is no jump.
    if (k < 128)
        y = y * (128 - (128 - k) * 0.8333333333333333) * 0.0078125;
    w[266] = curve.forward(truncToInt32(limited(y)));
    w[268] = curve.forward(truncToInt32(limited(curve.inverse(b[268]) * scale)));
}

void CameraParameterSet::formatPercent(char* text, int32_t length, float x) const
{
    writeText(text, length, "%+d %%", roundedForDisplay(limitedUnit(x) * 100.0));
}

void CameraParameterSet::formatExposure(char* text, int32_t length, float x) const
{
    writeText(text, length, "%+.2f EV", limitedUnit(x) * 2.0);
}

void CameraParameterSet::formatTemperature(char* text, int32_t length, float x) const
{
    // Not limited to -1..1, unlike the other formats: 1 gives "9000 K" and 1.5 gives "10500 K".
    writeText(text, length, "%d K", roundedForDisplay(x * 3000.0 + 6000));
}

void CameraParameterSet::formatMixPercent(char* text, int32_t length, float x) const
{
    // The letter carries the direction, so the number is shown positive: -0.5 gives "G +50 %".
    const double v = limitedUnit(x);
    if (v > 0)
        writeText(text, length, "M %+d %%", roundedForDisplay(v * 100));
    else if (v < 0)
        writeText(text, length, "G %+d %%", roundedForDisplay(-v * 100));
    else
        writeText(text, length, "  +0 %%");
}

void CameraParameterSet::formatTemperatureAdjust(char* text, int32_t length, float x) const
{
    writeText(text, length, "%+d K", roundedForDisplay(limitedUnit(x) * 500.0));
}

float CameraParameterSet::percentValue(float x) const
{
    // Unlike the text of formatPercent, the value is not rounded to a whole number.
    return static_cast<float>(limitedUnit(x) * 100.0);
}

float CameraParameterSet::exposureValue(float x) const
{
    return static_cast<float>(limitedUnit(x) * 2.0);
}

float CameraParameterSet::temperatureValue(float x) const
{
    return static_cast<float>(x * 3000.0 + 6000);
}

float CameraParameterSet::mixPercentValue(float x) const
{
    // The direction is dropped: -0.5 and 0.5 both give 50.
    return static_cast<float>(std::fabs(limitedUnit(x)) * 100.0);
}

float CameraParameterSet::temperatureAdjustValue(float x) const
{
    return static_cast<float>(limitedUnit(x) * 500.0);
}

} // namespace vize_moriva
