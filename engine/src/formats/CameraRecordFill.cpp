/*
 * Converts the numbered fields, gains and curve tables of a camera parameter set into the 16-bit
 * values of a processing record. applyCameraData drives the helpers and needs the record's
 * parameterSet, modelCode and cfaPattern filled in beforehand, since gains, demosaic values and
 * the choice of curve depend on them. The remaining values are constants shared by the models.
 * setDefaultKlvValues is a separate step that reads nothing from the set.
 */
#include "engine/formats/CameraRecordFill.h"

#include <algorithm>

#include "engine/core/CameraParameterSet.h"

namespace vize_moriva {

namespace {

constexpr int16_t kUnitGain = 1024;

// The low 16 bits of a field, shifted left by `shift` on 16 bits.
uint16_t low16(int32_t v, int shift = 0)
{
    // The shift is done unsigned, so negative fields are well defined, and bits above 16 are
    // dropped: 20000 shifted by 2 is 80000, which signed16 returns as 14464.
    return uint16_t(uint32_t(v) << shift);
}
int16_t signed16(int32_t v, int shift = 0)
{
    return int16_t(low16(v, shift));
}

// The low byte of a field as a signed byte, times 8.
int16_t signedByteTimes8(int32_t v)
{
    // Higher bytes are ignored: 0x7F gives 1016, 0x80 gives -1024 and 0xFF gives -8.
    return int16_t(int8_t(uint8_t(v)) * 8);
}

// The low 15 bits of a field, sign-extended from bit 14.
int16_t signed15(int32_t v)
{
    // Bit 15 and above do not count: 0x3FFF stays 16383, 0x4000 becomes -16384 and 0x7FFF becomes
    // -1.
    const int32_t bits = v & 0x7FFF;
    return int16_t((bits & 0x4000) != 0 ? bits - 0x8000 : bits);
}

// Demosaic and sharpening values: the common ones, then those of models
// 0, 1, 2 and 256.
struct DemosaicValues {
    uint16_t crossBoostGain = 64;
    uint16_t crossBoostThreshold = 0;
    uint16_t detailEdgeSlope = 512;
    uint16_t directionBias = 64;
    uint16_t impulseMode = 0;
    uint16_t blendWithAverage = 0;
    uint16_t chromaSuppression = 160;
};

DemosaicValues demosaicValuesOf(int32_t model)
{
    DemosaicValues v;
    // Each case names just what differs from the member defaults; an unlisted model keeps them
    // all.
    switch (model) {
    case 0:
        v.chromaSuppression = 512;
        break;
    case 1:
        v.directionBias = 128;
        v.impulseMode = 2;
        v.blendWithAverage = 1;
        v.chromaSuppression = 512;
        break;
    case 2:
        v.blendWithAverage = 1;
        break;
    case 256:
        v.crossBoostGain = 128;
        v.crossBoostThreshold = 10;
        v.detailEdgeSlope = 256;
        v.directionBias = 128;
        v.impulseMode = 2;
        v.blendWithAverage = 1;
        break;
    default:
        break;
    }
    return v;
}

void setDemosaicValues(CameraProcessingRecord& r)
{
    const DemosaicValues v = demosaicValuesOf(r.modelCode);
    r.edgeBoostGain = 0;
    r.edgeBoostThreshold = 0;
    r.crossBoostGain = v.crossBoostGain;
    r.crossBoostThreshold = v.crossBoostThreshold;
    r.defaultApComGain = 256;
    r.defaultApComThreshold = 0;
    r.detailEdgeSlope = v.detailEdgeSlope;
    r.detailEdgeThreshold = 0;
    r.directionContrast = 512;
    r.directionBias = v.directionBias;
    r.smoothDirectionWeights = 0;
    r.impulseMode = v.impulseMode;
    r.blendWithAverage = v.blendWithAverage;
    r.redSmoothing = 256;
    r.blueSmoothing = 256;
    r.redGreenFactor = 256;
    r.blueGreenFactor = 256;
    r.chromaSuppression = v.chromaSuppression;
}

// The reference site gains follow the colour-filter layout.
void setReferenceSiteGains(CameraProcessingRecord& r, const CameraParameterSet& set)
{
    // Shifting by 2 turns a gain of 256 into 1024, the record's 1.0.
    int16_t g[4];
    for (int32_t i = 0; i < 4; ++i)
        g[i] = signed16(set.cfaGains[i], 2);
    const int32_t* p = r.cfaPattern;
    // The stored gains fit a layout with green first and red second. When red comes first, the two
    // entries of each row are swapped so that the gains stay with their colours. Another layout
    // leaves the unit gains that applyCameraData wrote beforehand.
    const bool greenSecond = (p[0] == 11 || p[0] == 1) && p[1] == 0 && p[2] == 2 && p[3] == 1;
    const bool greenFirst = p[0] == 0 && p[1] == 1 && p[2] == 1 && p[3] == 2;
    if (greenSecond) {
        std::copy_n(g, 4, r.referenceSiteGain);
    } else if (greenFirst) {
        const int16_t swapped[4] = {g[1], g[0], g[3], g[2]};
        std::copy_n(swapped, 4, r.referenceSiteGain);
    }
}

// The camera's first curve over 512 inputs 8 apart, interpolated between
// the segments of values 128 to 224 of the curve source: 32 segments of 8
// inputs, then 16 each of 16, 32, 64 and 128.
void setGammaCurve(CameraProcessingRecord& r, const uint16_t* source)
{
    // s picks the segment and f is the position inside it, scaled so that 128 would be a whole
    // segment. Input 264 gives s = 32 and f = 64, halfway. The last input, 4088, gives s = 95, so
    // the highest entry read is 224, the end of the camera's curve.
    for (int32_t i = 0; i < CameraProcessingValues::kCurveLength; ++i) {
        const int32_t x = 8 * i;
        int32_t s = 0;
        int32_t f = 0;
        if (x < 256) {
            s = x / 8;
            f = (x % 8) * 16;
        } else if (x < 512) {
            s = 32 + (x - 256) / 16;
            f = (x % 16) * 8;
        } else if (x < 1024) {
            s = 48 + (x - 512) / 32;
            f = (x % 32) * 4;
        } else if (x < 2048) {
            s = 64 + (x - 1024) / 64;
            f = (x % 64) * 2;
        } else {
            s = 80 + (x - 2048) / 128;
            f = x % 128;
        }
        const int32_t h0 = source[128 + s];
        const int32_t h1 = source[129 + s];
        // Interpolates at double scale, then rounds to nearest: h0 = 100, h1 = 103 and f = 64 give
        // (3 + 200 + 1) >> 1 = 102.
        const int32_t v = ((((h1 - h0) * f) >> 6) + 2 * h0 + 1) >> 1;
        r.gammaCurve[i] = int16_t(std::min(v, 4095));
    }
}

// The camera's second curve: four steps between each two of the 80 tone
// points, flat at the last one from entry 320 on.
void setToneCurve(CameraProcessingRecord& r, const uint16_t* tone)
{
    // No tone point lies before the first, so entries 0 to 3 climb from 0 in quarters of it.
    const int32_t first = tone[0] >> 2;
    for (int32_t m = 0; m < 4; ++m)
        r.toneCurve[m] = int16_t(m * first);
    for (int32_t j = 1; j < 80; ++j) {
        const int32_t from = tone[j - 1];
        // The step is rounded down, but each group restarts from its exact point, so the error
        // does not build up: points 10 and 21 give 10, 12, 14, 16, then 21.
        const int32_t step = (tone[j] - from) >> 2;
        for (int32_t m = 0; m < 4; ++m)
            r.toneCurve[4 * j + m] = int16_t(from + m * step);
    }
    for (int32_t i = 320; i < CameraProcessingValues::kCurveLength; ++i)
        r.toneCurve[i] = int16_t(tone[79]);
}

void setHueValues(CameraProcessingRecord& r, const CameraParameterSet& set, const int32_t* P)
{
    for (int32_t i = 0; i < 4; ++i) {
        // The first four entries take a signed low byte and the next four a full 16-bit field;
        // both end up times 8.
        r.hueSatBlocks[0][i] = signedByteTimes8(P[62 + 2 * i]);
        r.hueSatBlocks[0][4 + i] = signed16(P[70 + 2 * i], 3);
    }
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t i = 0; i < 8; ++i)
            r.hueSatBlocks[row + 1][i] = signedByteTimes8(set.sectorCoefficients[row][i]);
    for (int32_t i = 0; i < 4; ++i) {
        r.hueSatWeights[0][i] = int16_t(set.mixA[i] >> 4);
        r.hueSatWeights[1][i] = int16_t(set.mixB[i] >> 4);
    }

    int16_t* h = r.hueRegionParameters;
    // The running index ties each field to its place, so the order of these statements and lists
    // is the layout of the 22 parameters. The last list interleaves two runs of fields, 366 to 372
    // and 374 to 380.
    int32_t n = 0;
    h[n++] = signed16(P[384]);
    h[n++] = signed16(P[346], 6);
    h[n++] = signed16(P[348], 6);
    for (int32_t f : {340, 342, 344})
        h[n++] = signed16(P[f], 2);
    for (int32_t f : {350, 352, 354, 356})
        h[n++] = signed16(P[f], 4);
    for (int32_t f : {358, 360, 362, 364})
        h[n++] = signed16(P[f], 5);
    for (int32_t f : {366, 374, 368, 376, 370, 378, 372, 380})
        h[n++] = signed16(P[f], 6);
}

} // namespace

// May be run again on the same record, as is done for the latest pair once its set has received
// new tone data. Without a set or parameter block the record stays as it was.
void applyCameraData(CameraProcessingRecord& r)
{
    const CameraParameterSet* set = r.parameterSet;
    if (!set || !set->parameterBlock)
        return;
    const int32_t* P = set->parameterBlock->P;

    // 256 is a gain of 1.0 before the shift by 2. Model 0 puts its red and blue gains into rgbGain
    // and leaves the sites at 1.0; the other models do the reverse, so the balance is not applied
    // twice.
    int32_t a = 256, b = 256, c = 256, d = 256;
    int32_t curveSet = 1;
    if (r.modelCode == 0) {
        d = P[56];
        c = P[60];
    } else {
        a = P[50];
        b = P[52];
        if (r.modelCode == 1)
            curveSet = 0;
    }

    // Fields 42 and 44 cross over here: entry 2 takes 44 and entry 3 takes 42, which is also the
    // blue level of the chroma values further down.
    r.blackLevel[0] = low16(P[38]);
    r.blackLevel[1] = low16(P[40]);
    r.blackLevel[2] = low16(P[44]);
    r.blackLevel[3] = low16(P[42]);
    r.levelScale = low16(P[46], 1);
    // Must come before setReferenceSiteGains, which writes nothing for a layout it does not know.
    std::fill_n(r.referenceSiteGain, 4, kUnitGain);
    // The red and blue gains go to the red and blue sites of the layout
    // (the second and third of the usual green-first one); green and a
    // fourth colour keep 1.0. Placed by position alone, a red-first layout
    // would have its red gain on a green site and its red left unbalanced.
    for (int32_t k = 0; k < 4; ++k)
        r.siteGain[k] = r.cfaPattern[k] == 0 ? signed16(a, 2) : r.cfaPattern[k] == 2 ? signed16(b, 2) : kUnitGain;
    for (int32_t i = 0; i < 3; ++i)
        r.referenceRgbGain[i] = signed16(set->colorGains[i], 2);
    r.rgbGain[0] = signed16(d, 2);
    r.rgbGain[1] = kUnitGain;
    r.rgbGain[2] = signed16(c, 2);

    setDemosaicValues(r);
    setReferenceSiteGains(r, *set);

    // The fields form three rows of four, starting at 216, 224 and 232; the fourth of each row
    // goes to fourthColorWeights instead.
    constexpr int32_t kMatrixFields[9] = {216, 218, 220, 224, 226, 228, 232, 234, 236};
    for (int32_t i = 0; i < 9; ++i)
        r.fourColorMatrix[i] = signed15(P[kMatrixFields[i]]);
    constexpr int32_t kFourthColorFields[3] = {222, 230, 238};
    for (int32_t i = 0; i < 3; ++i) {
        r.fourthColorWeights[i] = signed15(P[kFourthColorFields[i]]);
        r.lumaWeights[i] = signed16(P[168 + 2 * i]);
    }

    // Without the table both curves keep their former contents.
    if (set->asicGam) {
        setGammaCurve(r, set->asicGam->dataSet(curveSet));
        setToneCurve(r, set->asicGam->dataSet(3));
    }
    setHueValues(r, *set, P);

    constexpr int16_t kModeSteps[8] = {0, 16, 32, 64, 128, 256, 512, 1024};
    // The field is an index, so 3 selects 32; outside 0 to 7 the register is left alone.
    if (P[258] >= 0 && P[258] < 8)
        r.modeRegisters[0] = kModeSteps[P[258]];
    r.modeRegisters[1] = signed16(P[260], 6);
    r.modeRegisters[2] = signed16(P[262], 7);
    r.modeRegisters[3] = signed16(P[264], 6);

    // The presets for white-balance modes 4 to 12, then the references.
    constexpr int32_t kPresetOrder[16] = {1, 0, 2, 10, 11, 12, 13, 14, 15, 9, 8, 7, 6, 5, 4, 3};
    // Row n takes the set's entry kPresetOrder[n], so row 3 takes entry 10; the 16 entries are
    // each used once.
    for (int32_t n = 0; n < 16; ++n)
        for (int32_t k = 0; k < 3; ++k)
            r.presetGains[n][k] = signed16(set->whiteBalanceGains[kPresetOrder[n]][k], 2);

    r.hueTurnBlock = 1;
    constexpr int16_t kFixedRegs[CameraProcessingValues::kFixedRegCount] = {
        102, 9600, 79, 9728, 25088, 13, 6, 13, 58, 38, 58, 32, 0, 83, 17408, 18240, 64};
    std::copy_n(kFixedRegs, CameraProcessingValues::kFixedRegCount, r.fixedRegs);
    // defaultAdjuster reads these flags and hueTurnBlock back as the camera's own switches.
    r.noiseReductionEnable[0] = r.noiseReductionEnable[1] = 1;

    r.nrPedestal = 576;
    r.nrBlackG = r.nrBlackR = r.nrBlackB = r.nrBlackG2 = 0;
    r.nrNoiseLow = 760;
    r.nrNoiseHigh = 3747;
    r.nrNoiseOffset = 180;
    r.nrNoiseSlope = 96;
    std::fill_n(r.nrAmountBase, 3, 70);
    std::fill_n(r.nrEdgeBase, 3, 179);
    std::fill_n(r.nrEdgeLimitBase, 3, 1000);
    std::fill_n(r.nrBlendLower, 4, 2046);
    std::fill_n(r.nrBlendUpper, 4, 0);
    r.chromaBlackR = P[40];
    r.chromaBlackG = P[38];
    r.chromaBlackB = P[42];
    r.nrChromaBase[0] = 500;
    r.nrChromaBase[1] = 500;
    r.nrChromaBase[2] = 512;
}

void setDefaultKlvValues(CameraProcessingRecord& r)
{
    r.klvChromaGain = 256;
    r.klvLumaGain = 256;
    constexpr uint16_t kPoints[CameraProcessingValues::kKlvControlPointCount] = {
        0, 5630, 9726, 19142, 25673, 35357, 47969, 51798, 57344, 61435};
    // Each point fills two neighbouring slots: 5630 goes to entries 2 and 3.
    for (int32_t i = 0; i < CameraProcessingValues::kKlvControlPointCount; ++i)
        r.klvControlPoints[2 * i] = r.klvControlPoints[2 * i + 1] = kPoints[i];
    std::fill_n(r.klvBlockTable, 48, int16_t(0xB86A));
}

} // namespace vize_moriva
