#pragma once
// BayerBlockB: the old development path's interpolation for cameras whose
// P[152] is non-zero.
//
// From the ten vertically aligned taps of LineDelayChain (L10 .. L19: the
// front end's output at the current column of the current row and of the
// nine rows above) it produces, one sample per step:
// - four colour planes at an interpolated position, each filtered
//   vertically and then horizontally (L24, L25, L26, L27);
// - an alternative luma (L28);
// - a luma detail signal from two two-dimensional filters (L29);
// - a colour-difference level flag 0 .. 3 (L30), which raises the chroma
//   suppression of YcOutputBlock.
// The row and column parities (L9, L7) choose between the pair sums that
// meet at each site.
//
// Conventions, construction and lifetime as for the clocked blocks
// (engine/stages/OldEngineClockedBlocks.h): settings copied once from the
// base parameter block, every register 0 at construction, link pointers
// that outlive the block. The chain steps it only while P[152] is non-zero;
// its outputs then stay as they are.

#include <cstdint>

#include "engine/core/CameraParameterSet.h"
#include "engine/stages/OldEngineFilter.h"

namespace vize_moriva {

class BayerBlockB : public OldEngineFilter {
public:
    BayerBlockB(const CameraParameterBlock& block, const int32_t* l10, const int32_t* l11, const int32_t* l12,
                const int32_t* l13, const int32_t* l14, const int32_t* l15, const int32_t* l16,
                const int32_t* l17, const int32_t* l18, const int32_t* l19, const int32_t* l9, const int32_t* l7,
                int32_t* l24, int32_t* l27, int32_t* l25, int32_t* l26, int32_t* l28, int32_t* l29,
                int32_t* l30);

    void step() override;

    // One colour-difference level flag from the three smoothed magnitudes:
    // 3, 2 or 1 as they exceed the strong, middle or weak thresholds.
    struct FlagThresholds {
        int32_t weak, strong;           // P[302], P[304]: the pair differences
        int32_t weakSum, strongSum;     // P[306], P[308]: their sum
    };
    static int32_t levelFlag(int32_t sa, int32_t sb, int32_t sc, const FlagThresholds& thresholds);

private:
    // One of the two detail filters: vertical taps chosen by phase, then
    // eight horizontal taps.
    struct DetailFilter {
        int32_t both;           // both tap sets
        int32_t phase;          // the phase of the even taps (xor of two settings)
        int32_t even[4], odd[4]; // coefficients of t2, t4, t6, t8 and t1, t3, t5, t7
        int32_t verticalShift;  // left shift before >> 5
        int32_t horizontal[8];
        int32_t horizontalShift; // left shift before >> 4
        old_engine::History<7> history;
    };
    static int32_t verticalSum(const DetailFilter& f, const int32_t* t, int32_t rowParity, int32_t columnParity);
    static int32_t horizontalSum(DetailFilter& f, int32_t x);

    // Settings.
    int32_t m_verticalMode;    // P[126]
    int32_t m_verticalPhase;   // P[18]
    int32_t m_smoothing;       // P[128]
    int32_t m_planeFilter;     // P[124]
    int32_t m_exchange;        // P[8]
    int32_t m_offset;          // 256 when P[122] is set, else 128
    int32_t m_lumaVertical;    // P[132] & 7
    int32_t m_plainPairs;      // P[130]
    int32_t m_lumaPhase;       // P[16] xor P[26]
    int32_t m_lumaHorizontal;  // P[134]
    DetailFilter m_first, m_second;
    int32_t m_firstWeight, m_secondWeight; // P[496], P[498]
    int32_t m_bothDifferences;             // P[282]
    int32_t m_differencePhase;             // P[14] xor P[24]
    int32_t m_weight[4];                   // P[294], P[296], P[298], P[300], signed 3-bit
    int32_t m_differenceShift, m_sumShift; // P[286], P[288]
    int32_t m_pairSmoothShift, m_sumSmoothShift; // 3 or 2 by P[290], P[292]
    int32_t m_flagOn;                      // P[284]
    FlagThresholds m_thresholds;

    // Registers and delays.
    old_engine::Delay<2> m_u, m_v;
    old_engine::History<4> m_uHistory, m_vHistory;
    old_engine::History<5> m_w, m_C;
    old_engine::History<6> m_wv, m_cv;
    old_engine::Register m_plane[4];
    old_engine::Delay<3> m_planeOut[4];
    old_engine::History<2> m_t4, m_t5;
    old_engine::Delay<3> m_t3Late, m_t6Late;
    old_engine::Delay<3> m_lumaLate;
    old_engine::Register m_lumaLater;
    old_engine::History<6> m_N;
    old_engine::Delay<8> m_lumaOut;
    old_engine::Delay<11> m_detailOut;
    old_engine::History<3> m_da, m_db, m_dc;
    old_engine::Delay<13> m_flagOut;

    const int32_t* m_taps[10]; // L10 .. L19
    const int32_t* m_l9;
    const int32_t* m_l7;
    int32_t* m_l24;
    int32_t* m_l27;
    int32_t* m_l25;
    int32_t* m_l26;
    int32_t* m_l28;
    int32_t* m_l29;
    int32_t* m_l30;
};

} // namespace vize_moriva
