#pragma once
// CameraParameterSet: the camera's own processing registers for one colour
// mode of one RAW file.
//
// The set holds an AsicGam tone table and a CameraParameterBlock of
// registers, each twice. The first pair (asicGam, parameterBlock) keeps what
// the format reader read from the file; the second pair (baseAsicGam,
// baseParameterBlock) is what the old development path reads, derived from
// the first pair and the eleven normalised adjustment values further down,
// so that the user's settings act on the camera's registers in the camera's
// own terms. The format readers create the sets, fill both pairs and the
// scalar values, own them and link each from the camera processing record
// of its colour mode; the camera-data readers fill the first pair, the
// record fill reads it.
//
// recompute derives the second pair from the first and the adjustment
// values only, so it may run any number of times. In the blocks below B is
// parameterBlock and W baseParameterBlock; B.P[k] and W.P[k] their fields.
// A set without its tables or blocks (after a failed copy) recomputes
// nothing.
//
// The set also turns normalised adjustment values into the short texts and
// numbers the palettes show; these touch nothing of the set.
//
// Allocation failures throw std::bad_alloc, which the engine's boundary
// turns into code 3 (engine/core/EngineResult.h). recompute runs under the
// lock that guards the processor's rebuild; the old development path reads
// the second pair during the renders that follow.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace vize_moriva {

// The camera's tone table: 896 unsigned 16-bit values in four data sets,
// data sets 0, 1 and 2 of 256 values each, then data set 3 of 128. A plain
// block of 1792 bytes, copied byte for byte.
struct AsicGam {
    static constexpr int32_t kValueCount = 896;
    static constexpr int32_t kDataSetCount = 4;

    // Data set n (0..3): values 256 n onwards.
    uint16_t* dataSet(int32_t n) { return values + 256 * n; }
    const uint16_t* dataSet(int32_t n) const { return values + 256 * n; }
    // Values in the data set n (256, or 128 for data set 3).
    static constexpr int32_t dataSetLength(int32_t n) { return n == 3 ? 128 : 256; }

    // "\nAsicGam <address>\n", then per data set a heading
    // ("\tdata_set0:\n" ...) and one line "\t\t%3d: 0x%04x\n" per value.
    std::string dumpText() const;
    // Writes dumpText to standard output.
    void dump() const;

    uint16_t values[kValueCount];
};

static_assert(sizeof(AsicGam) == 1792);
static_assert(std::is_trivially_copyable_v<AsicGam>);

// The camera's processing registers: 666 signed 32-bit fields, written P[k].
// The camera-data readers give them their meaning.
class CameraParameterBlock {
public:
    static constexpr int32_t kFieldCount = 666;
    // clear resets the fields below this index; the others are filled by
    // the readers alone.
    static constexpr int32_t kClearedCount = 624;

    // Every field 0.
    CameraParameterBlock() : P{} { clear(); }
    // All 666 fields of other.
    CameraParameterBlock(const CameraParameterBlock& other) = default;
    CameraParameterBlock& operator=(const CameraParameterBlock& other) = default;
    virtual ~CameraParameterBlock() = default;

    // P[0] .. P[623] to 0; P[624] .. P[665] keep their values.
    virtual void clear()
    {
        for (int32_t k = 0; k < kClearedCount; ++k)
            P[k] = 0;
    }

    int32_t P[kFieldCount];
};

// The scalar values of a camera parameter set, copied as a whole.
struct CameraParameterValues {
    static constexpr int32_t kWhiteBalanceGainCount = 16;
    static constexpr int32_t kUnitGain = 256; // white-balance gains: 256 = 1.0

    int32_t modelCode = -1;
    int32_t colorMode = 0;
    int32_t colorModeParameter = -1;
    int32_t cfaGains[4] = {};          // per colour-filter site
    int32_t colorGains[3] = {};        // red, green, blue
    int32_t mixA[4] = {};              // mixing coefficients
    int32_t mixB[4] = {};
    int32_t sectorCoefficients[5][8] = {};
    int32_t effectMode = 0;            // picture effect 1..6
    int32_t whiteBalanceMode = 0;      // the numbers of the settings' white-balance mode

    // The eleven adjustment values, written from the user's settings by the
    // development processor.
    float colorTemperature = 0;        // (K - 6000) / 3000
    float temperatureAdjust = 0;       // kelvin offset / 500
    float colorRendering = 0;          // -1 .. 1
    float saturation = 0;              // -1 .. 1
    float contrast = 0;                // -1 .. 1
    float exposure = 0;                // -1 .. 1: exposure in EV / 2
    float hue = 0;                     // -1 .. 1
    float apComGain = 0;               // -1 .. 1
    float overshoot = 0;               // -1 .. 1
    float undershoot = 0;              // -1 .. 1
    float threshold = 0;               // -1 .. 1

    // Sixteen red, green, blue gain triples, every entry 1.0 at first.
    int32_t whiteBalanceGains[kWhiteBalanceGainCount][3] = {
        {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256},
        {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256},
        {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256}};
    uint8_t flagA = 0;                 // set by the format readers and copied; the engine reads neither
    uint8_t flagB = 0;
    // Grey-point gains, 1.0 = neutral; written whenever the white-balance
    // mode becomes 3 (the grey point).
    float grayPointRedGain = 1.0f;
    float grayPointBlueGain = 1.0f;
};

static_assert(std::is_trivially_copyable_v<CameraParameterValues>);

class CameraParameterSet : public CameraParameterValues {
public:
    // Allocates asicGam, parameterBlock, baseAsicGam and baseParameterBlock
    // in this order (the tables zero-filled) and sets the scalar values to
    // their defaults. Throws std::bad_alloc; what was made is freed.
    CameraParameterSet();
    // A deep copy, as operator= makes it.
    CameraParameterSet(const CameraParameterSet& other);
    // A deep copy: drops the set's own tables and blocks and resets the
    // scalar values, then copies both tables into new tables, copies both
    // blocks and every other value. When an allocation fails it throws
    // std::bad_alloc and leaves the set without tables and blocks (null),
    // its scalar values reset. A table or block that other lacks stays
    // absent.
    CameraParameterSet& operator=(const CameraParameterSet& other);
    virtual ~CameraParameterSet();

    virtual int32_t getModelCode() const { return modelCode; }
    virtual int32_t getColorMode() const { return colorMode; }
    virtual int32_t getColorModeParameter() const { return colorModeParameter; }

    // Effect and white balance "as shot" (1), every adjustment value 0,
    // then recompute: the second pair then develops as the camera would.
    virtual void reset();
    // The nine steps below, in the order contrast, exposure, hue, effect,
    // saturation, white balance, sharpening, noise filter, tone thresholds
    // (the effect writes what the saturation scales, the exposure what the
    // thresholds read).
    virtual void recompute();

    // Display texts of a normalised value x. Each writes at most
    // min(length, 32) bytes into text, zero byte included, cutting the text
    // where it does not fit; nothing when length is 0 or less. x is limited
    // to -1..1 except by formatTemperature. Numbers are rounded half away
    // from zero.
    // "+38 %" for 0.375.
    virtual void formatPercent(char* text, int32_t length, float x) const;
    // "+0.75 EV" for 0.375 (x is half the exposure value).
    virtual void formatExposure(char* text, int32_t length, float x) const;
    // "7500 K" for 0.5.
    virtual void formatTemperature(char* text, int32_t length, float x) const;
    // "M +38 %" towards magenta, "G +38 %" towards green, "  +0 %" at 0.
    virtual void formatMixPercent(char* text, int32_t length, float x) const;
    // "+250 K" for 0.5.
    virtual void formatTemperatureAdjust(char* text, int32_t length, float x) const;
    // The numbers of those texts, unrounded; x limited to -1..1 except by
    // temperatureValue.
    virtual float percentValue(float x) const;
    virtual float exposureValue(float x) const;
    virtual float temperatureValue(float x) const;
    virtual float mixPercentValue(float x) const;
    virtual float temperatureAdjustValue(float x) const;

    // The steps of recompute.
    // data set 3 values 0..79 of baseAsicGam: asicGam's bent towards the
    // raised or lowered contrast curve.
    virtual void applyContrast();
    // W.P[46]: the exposure gain, moved towards 511 or 0.
    virtual void applyExposure();
    // W.P[62] .. P[68]: the hue registers, as signed bytes.
    virtual void applyHue();
    // W.P[70] .. P[76], P[194], P[196], P[248] .. P[252]: the picture
    // effect (1 as shot, 2 .. 6 the camera's effects).
    virtual void applyEffect();
    // W.P[70] .. P[76]: the saturation registers, scaled.
    virtual void applySaturation();
    // W.P[50] and P[52], or P[56] and P[60]: the red and blue gains of the
    // old path (256 = 1.0, 0..4095).
    virtual void applyWhiteBalance();
    // The sharpening registers.
    virtual void applySharpening();
    // The noise-filter registers.
    virtual void applyNoiseFilter();
    // W.P[260] .. P[268]: four tone thresholds moved with the exposure gain
    // through the camera's tone curve.
    virtual void applyToneThresholds();

    std::unique_ptr<AsicGam> asicGam;                         // as read from the file
    std::unique_ptr<CameraParameterBlock> parameterBlock;     // as read from the file
    std::unique_ptr<AsicGam> baseAsicGam;                     // what the old path reads
    std::unique_ptr<CameraParameterBlock> baseParameterBlock; // what the old path reads
};

} // namespace vize_moriva
