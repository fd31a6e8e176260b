#pragma once
// CameraProcessingRecord: the camera's processing data for one colour mode
// of one RAW file.
//
// Identity values, black levels and white-balance multipliers, the colour-
// filter layout, matrices, two 512-entry curves, the parameter blocks of the
// colour tables, noise-reduction and KLV parameters, and a link to the
// mode's camera parameter set. The format readers create one record per
// colour mode a file carries (plus one for the camera's latest settings),
// fill it from the file's private data and own it; the development processor
// keeps a copy of the record of the current colour mode, which every stage
// and table reads. The record computes nothing.
//
// Fixed-point scales: multipliers and matrices 1024 = 1.0 unless a field
// says otherwise. Fields without a stated default start at 0; the readers
// fill them before use.
//
// Records are written only while a file is parsed and while the processor
// takes one, both under the RAW file's lock; afterwards the stages read the
// processor's copy from several threads without writing it.

#include <cstdint>
#include <string>
#include <type_traits>

namespace vize_moriva {

class CameraParameterSet;

// The values of a record, in the order they are kept; copied as a whole.
struct CameraProcessingValues {
    static constexpr int32_t kCurveLength = 512;
    static constexpr int32_t kFixedRegCount = 17;
    static constexpr int32_t kKlvControlPointCount = 10;
    static constexpr int32_t kKlvBlockCapacity = 1200;
    // Largest KLV block table a file may describe: 40 x 30 = the capacity.
    static constexpr int32_t kMaxKlvBlockColumns = 40;
    static constexpr int32_t kMaxKlvBlockRows = 30;

    uint8_t asShot = 0;               // 1: the record of the camera's latest (as-shot) settings
    int32_t colorMode = 0;            // 0..17
    int32_t colorModeParameter = -1;  // 1 for the Real colour mode; else 0 or the mode's stored value
    int32_t modelCode = -1;           // the old development path serves codes up to 257
    int32_t modelClass = 0;           // 1: the processor drives the camera parameter set

    uint16_t blackLevel[4] = {};      // per site of the 2 x 2 colour-filter cell, raw units
    uint16_t levelScale = 0;
    int16_t referenceSiteGain[4] = {}; // reference white-balance multiplier per site
    int16_t siteGain[4] = {};          // as-shot multiplier per site
    int16_t referenceRgbGain[3] = {};  // reference red, green, blue multipliers
    int16_t rgbGain[3] = {};           // as-shot red, green, blue multipliers

    // Demosaic and sharpening parameters.
    uint16_t edgeBoostGain = 0;
    uint16_t edgeBoostThreshold = 0;
    uint16_t crossBoostGain = 0;
    uint16_t crossBoostThreshold = 0;
    uint16_t defaultApComGain = 0;
    uint16_t defaultApComThreshold = 0;
    uint16_t detailEdgeSlope = 0;
    uint16_t detailEdgeThreshold = 0;
    uint16_t directionContrast = 0;
    uint16_t directionBias = 0;
    uint16_t smoothDirectionWeights = 0;
    uint16_t impulseMode = 0;
    uint16_t blendWithAverage = 0;
    uint16_t redSmoothing = 0;
    uint16_t blueSmoothing = 0;
    uint16_t redGreenFactor = 0;
    uint16_t blueGreenFactor = 0;
    uint16_t chromaSuppression = 0;

    int32_t cfaPattern[4] = {};       // per site in reading order: 0 red, 1 green, 2 blue, 11 a fourth colour
    int32_t effectMode = 0;           // the effect the camera recorded
    int16_t fourColorMatrix[9] = {};  // rows red, green, blue over the red, green and blue sites
    int16_t fourthColorWeights[3] = {}; // the fourth colour's share of red, green and blue
    int16_t lumaWeights[3] = {};      // red, green, blue; shifted left by 7 they are Q13 weights
    int16_t gammaCurve[kCurveLength] = {}; // the camera's first curve
    int16_t toneCurve[kCurveLength] = {};  // the camera's second curve
    int16_t hueSatBlocks[6][8] = {};  // hue-and-saturation blocks of older cameras
    int16_t hueSatWeights[2][4] = {};
    int16_t hueRegionParameters[22] = {}; // six single values, then 4, 4 and 8 values
    int16_t colorMatrices[6][9] = {};
    int16_t colorMatrixWeights[2][4] = {};
    int16_t modeRegisters[4] = {};    // carried and written back; 1..3 are the colour stage's chroma limits
    int16_t presetGains[16][3] = {};  // nine presets (white-balance modes 4..12), then seven reference triples
    int16_t hueTurnBlock = 1;         // the default of the hue-turn flag of the settings
    // Rendering and tone parameters; the sixth to the fourteenth are the
    // highlight and gamma values of the colour rendering.
    int16_t fixedRegs[kFixedRegCount] = {166, 9600, 79, 9728, 25088, 13, 6, 13, 58,
                                         38,  58,   64, 0,    83,    12800, 16320, 64};

    // Noise reduction.
    uint8_t noiseReductionEnable[2] = {1, 1}; // either non-zero: noise reduction on by default
    int32_t nrPedestal = 576;
    int32_t nrBlackG = 0;
    int32_t nrBlackR = 0;
    int32_t nrBlackB = 0;
    int32_t nrBlackG2 = 0;
    int32_t nrNoiseLow = 760;
    int32_t nrNoiseHigh = 3747;
    int32_t nrNoiseOffset = 180;
    int32_t nrNoiseSlope = 96;
    int32_t nrAmountBase[3] = {70, 70, 70};
    int32_t nrEdgeBase[3] = {179, 179, 179};       // 256 = 1.0
    int32_t nrEdgeLimitBase[3] = {1000, 1000, 1000};
    int32_t nrBlendLower[4] = {};                  // channels 1, 0, 2, then a spare entry
    int32_t nrBlendUpper[4] = {8184, 8184, 8184, 8184};
    int32_t chromaBlackR = 0;
    int32_t chromaBlackG = 0;
    int32_t chromaBlackB = 0;
    int32_t nrChromaBase[3] = {500, 500, 512};

    // The mode's camera parameter set, owned by the format reader, which
    // links it when it hands the record out.
    CameraParameterSet* parameterSet = nullptr;

    // KLV (dynamic-range adjustment).
    uint8_t klvEnable = 0;            // the default of the KLV switch of the settings
    uint16_t klvChromaGain = 256;
    uint16_t klvLumaGain = 256;
    uint16_t klvBlockColumns = 8;
    uint16_t klvBlockRows = 6;
    uint16_t klvGainExponent = 0;
    uint16_t klvRaiseMix = 256;
    uint16_t klvLowerMix = 256;
    uint16_t klvLumaWeights[3] = {54, 183, 19};
    uint16_t klvControlPoints[2 * kKlvControlPointCount] = {}; // x0, y0 ... x9, y9
    int16_t klvBlockTable[kKlvBlockCapacity] = {};  // block targets in row order

    // Whether the white-balance multipliers are kept per site of the
    // colour-filter cell (siteGain, referenceSiteGain) rather than as red,
    // green and blue (rgbGain, referenceRgbGain): every model but 0.
    bool gainsPerSite() const { return modelCode != 0; }

    // The red and blue multipliers (1.0 = 1.0) among four per-site ones: a
    // site of colour 0 gives red, one of colour 2 blue, a later site
    // winning; green sites are skipped, and red or blue keep their value
    // when no site has that colour.
    void redAndBlueOfSites(const int16_t (&gains)[4], float& red, float& blue) const
    {
        for (int32_t k = 0; k < 4; ++k) {
            if (cfaPattern[k] == 0)
                red = static_cast<float>(gains[k]) * (1.0f / 1024);
            else if (cfaPattern[k] == 2)
                blue = static_cast<float>(gains[k]) * (1.0f / 1024);
        }
    }

    // The entries of klvBlockTable in use: columns x rows, never more than
    // the table holds.
    int32_t klvBlockCount() const
    {
        const int32_t n = int32_t{klvBlockColumns} * int32_t{klvBlockRows};
        return n < kKlvBlockCapacity ? n : kKlvBlockCapacity;
    }
};

static_assert(std::is_trivially_copyable_v<CameraProcessingValues>);

class CameraProcessingRecord : public CameraProcessingValues {
public:
    // Every value at its default, with a label such as "File Mode" or
    // "Latest Mode(KADJ:AsShot)" (null: empty).
    explicit CameraProcessingRecord(const char* name = nullptr) : m_name(name ? name : "") {}
    virtual ~CameraProcessingRecord() = default;

    // A record is copied with copy, which keeps its name.
    CameraProcessingRecord(const CameraProcessingRecord&) = delete;
    CameraProcessingRecord& operator=(const CameraProcessingRecord&) = delete;

    // Every value of source, the parameter-set link included; the name
    // stays. Allocates nothing.
    void copy(const CameraProcessingRecord& source)
    {
        static_cast<CameraProcessingValues&>(*this) = source;
    }

    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

} // namespace vize_moriva
