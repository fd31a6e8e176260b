#pragma once
// The clocked blocks of the old development path that surround the
// interpolation: RawFrontEnd, LineDelayChain and YcOutputBlock.
//
// The old path's pixel chain feeds a tile's raw mosaic into its blocks one
// sample per step. RawFrontEnd takes the sample with its row and column
// parity and valid flag and applies black level, gain, white balance and
// the camera's gamma curve; LineDelayChain delays that output by one to
// nine rows, giving ten vertically aligned taps; one of the interpolation
// blocks (BayerBlockA, BayerBlockB) turns the taps into colour values and a
// detail signal; YcOutputBlock applies the colour matrix, gamma, luma curve
// and detail, and the colour-difference processing, and emits one word per
// step: the luma byte over a colour-difference byte (blue and red
// differences alternating from column to column).
//
// The blocks talk through the chain's link values, 32-bit integers that the
// chain owns and numbers L1 .. L30: each block is constructed with pointers
// to the values it reads and writes, in the order the constructors list
// them, and the chain steps the blocks in their order (front end, delays,
// interpolation, L8 := L7, output). The pointers must outlive the block.
//
// Each block copies its settings once, on construction, from the camera's
// base parameter block (CameraParameterSet::baseParameterBlock, fields
// P[k]); RawFrontEnd and YcOutputBlock copy the base tone table too
// (baseAsicGam). Every register and delay starts at 0 with the block, so a
// chain constructed for a tile carries nothing from the tile before.
// Settings of any value are safe: the arithmetic wraps at 32 bits, table
// reads stay inside the table and every output stays in its range.

#include <cstdint>
#include <vector>

#include "engine/core/CameraParameterSet.h"
#include "engine/stages/OldEngineFilter.h"

namespace vize_moriva {

// Black level, gain, white balance and the camera's gamma curve (table
// values 128 .. 224). Writes L1 = column parity, L2 = row parity, L3 =
// valid (all three as fed) and L4 = the corrected sample, 0 .. 4092 around
// an offset of 128 (256 when P[148] is set).
class RawFrontEnd : public OldEngineFilter {
public:
    RawFrontEnd(const CameraParameterBlock& block, const AsicGam& table, const int32_t* columnParity,
                const int32_t* rowParity, const int32_t* valid, const int32_t* sample, int32_t* l1, int32_t* l2,
                int32_t* l3, int32_t* l4);

    void step() override;

private:
    AsicGam m_table;
    int32_t m_blackPhaseColumn, m_blackPhaseRow; // P[0], P[2]
    int32_t m_gainPhaseColumn, m_gainPhaseRow;   // P[4], P[6]
    int32_t m_black[4];                          // P[38] .. P[44]
    int32_t m_gain;                              // P[46]
    int32_t m_whiteBalance[4];                   // P[48] .. P[54]
    int32_t m_ceiling;                           // (P[78] << 6) | 0xC3C
    int32_t m_offset;                            // 256 when P[148] is set, else 128

    const int32_t* m_columnParity;
    const int32_t* m_rowParity;
    const int32_t* m_valid;
    const int32_t* m_sample;
    int32_t* m_l1;
    int32_t* m_l2;
    int32_t* m_l3;
    int32_t* m_l4;
};

// Nine line delays of rowLength steps each: L10 is the front end's output
// at the current column, L11 .. L19 the outputs at the same column one to
// nine rows above (rowLength .. 9 rowLength steps earlier). Passes L7 = L1,
// L9 = L2 and L5 = L3. The settings are not used.
class LineDelayChain : public OldEngineFilter {
public:
    // Throws error 2 for a row length below 1.
    LineDelayChain(int32_t rowLength, const CameraParameterBlock& block, const int32_t* l1, const int32_t* l2,
                   const int32_t* l3, const int32_t* l4, int32_t* l7, int32_t* l9, int32_t* l5, int32_t* l10,
                   int32_t* l11, int32_t* l12, int32_t* l13, int32_t* l14, int32_t* l15, int32_t* l16, int32_t* l17,
                   int32_t* l18, int32_t* l19);

    void step() override;

    static constexpr int32_t kLineCount = 9;

private:
    int32_t m_ringLength; // rowLength + 1
    int32_t m_position = 0;
    std::vector<int32_t> m_rings; // kLineCount rings of m_ringLength entries

    const int32_t* m_l1;
    const int32_t* m_l2;
    const int32_t* m_l3;
    const int32_t* m_l4;
    int32_t* m_l7;
    int32_t* m_l9;
    int32_t* m_l5;
    int32_t* m_taps[kLineCount + 1]; // L10 .. L19
};

// Colour matrix, channel gains and gamma (table values 384 .. 480), luma
// (with alternative sources through the curve at 640 .. 736), detail, the
// luma curve (768 .. 847), highlight suppression and the colour
// differences. Reads the outputs of BayerBlockA (L20 .. L23) or, when
// P[152] is set, of BayerBlockB (L24 .. L30), and L8, the column parity
// that selects the blue (0) or red (1) difference. Writes the output word
// (luma byte << 8 | colour-difference byte, the difference offset by 128)
// and, as two auxiliary values, its luma and its colour-difference byte.
// L6, the interpolation's valid flag, is part of the wiring; the
// arithmetic does not depend on it.
class YcOutputBlock : public OldEngineFilter {
public:
    YcOutputBlock(const CameraParameterBlock& block, const AsicGam& table, const int32_t* l8, const int32_t* l6,
                  const int32_t* l20, const int32_t* l21, const int32_t* l22, const int32_t* l23,
                  const int32_t* l24, const int32_t* l25, const int32_t* l26, const int32_t* l27,
                  const int32_t* l28, const int32_t* l29, const int32_t* l30, int32_t* lumaByte,
                  int32_t* chromaByte, int32_t* word);

    void step() override;

private:
    // One colour difference's own chain of registers (chroma steps 1 to 5).
    struct ChromaPath {
        old_engine::Delay<7> aligned;
        old_engine::History<1> suppressed;
        old_engine::History<2> paired;
        old_engine::History<2> smoothed;
    };
    int32_t chromaPathStep(ChromaPath& path, int32_t difference, int32_t suppression, int32_t gain) const;
    int32_t lumaCurve(int32_t s) const;

    AsicGam m_table;
    // Settings.
    int32_t m_fromBlockB;       // P[152]
    int32_t m_detailFromB;      // P[150]
    int32_t m_matrix[12];       // P[216] .. P[238], signed 15-bit
    int32_t m_channelGain[3];   // P[56], P[58], P[60]
    int32_t m_ceiling;          // (P[80] << 6) | 0xC3C
    int32_t m_lumaWeight[3];    // P[168], P[170], P[172]
    int32_t m_lumaMode;         // P[176]
    int32_t m_lumaSourceC;      // P[156] & 7
    int32_t m_lumaSourceD;      // P[154] & 7
    int32_t m_coring;           // P[518]
    int32_t m_noSmoothing;      // P[524]
    int32_t m_detailBase;       // P[502]
    int32_t m_detailSlope;      // P[504]
    int32_t m_detailKnee;       // P[506]
    int32_t m_detailFloor;      // P[508]
    int32_t m_darkShift;        // P[510]
    int32_t m_darkKnee;         // P[512]
    int32_t m_detailLimit;      // P[522]
    int32_t m_detailLimitShift; // P[520]
    int32_t m_detailScalePositive, m_detailScaleNegative; // P[514], P[516]
    int32_t m_detailOff;        // P[174]
    int32_t m_pivot, m_slope, m_curveOffset;              // P[190], P[192], P[184]
    int32_t m_highlightKnee, m_highlightSlope;            // P[186], P[188]
    int32_t m_posterise, m_invert;                        // P[194], P[196]
    int32_t m_upperLimit, m_lowerLimit;                   // P[180], P[182]
    int32_t m_lumaDelay;                                  // P[178]
    int32_t m_flagThresholdDetail, m_flagThresholdColour; // P[266], P[268]
    int32_t m_flagOnDetail, m_flagOnColour;               // P[276], P[278]
    int32_t m_window[3];                                  // P[270], P[272], P[274]
    int32_t m_useColourFlag;                              // P[280]
    int32_t m_chromaKneeHighSel, m_chromaKneeHigh;        // P[240], P[242]
    int32_t m_chromaKneeLowSel, m_chromaKneeLow;          // P[244], P[246]
    int32_t m_chromaMode;                                 // P[254]
    bool m_pairing, m_smoothing, m_filtering;             // by P[254]
    int32_t m_lumaGainOn, m_lumaGainShift, m_lumaGainHigh; // P[256], P[258], P[260]
    int32_t m_lumaGainDarkSlope, m_lumaGainDark;          // P[262], P[264]
    int32_t m_firstGain[4];     // P[62], P[64], P[66], P[68], signed 8-bit
    int32_t m_secondGain[4];    // P[70], P[72], P[74], P[76]
    int32_t m_chromaOffsetRed, m_chromaOffsetBlue;        // P[248], P[250], signed 8-bit
    int32_t m_invertChroma;     // P[252]

    // Registers.
    old_engine::History<2> m_luma;      // Y
    old_engine::Register m_coredDetail; // e
    uint32_t m_flags = 0;               // bit k: the highlight flag of k steps earlier
    old_engine::Delay<7> m_colourFlag;
    old_engine::History<4> m_curve;     // z
    old_engine::Delay<9> m_lumaByte;
    old_engine::History<3> m_lumaSum;   // S
    old_engine::Delay<7> m_chromaGain;
    ChromaPath m_pathA, m_pathB;
    old_engine::Register m_resultA;
    old_engine::Delay<2> m_resultB;
    old_engine::History<3> m_interleaved; // c
    old_engine::Delay<2> m_scaled;        // t

    const int32_t* m_l8;
    const int32_t* m_in[11]; // L20 .. L30
    int32_t* m_lumaOut;
    int32_t* m_chromaOut;
    int32_t* m_word;
};

} // namespace vize_moriva
