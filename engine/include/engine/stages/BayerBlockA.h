#pragma once
// BayerBlockA: the old development path's interpolation for cameras whose
// P[152] is 0.
//
// From seven vertically aligned taps of the corrected mosaic (L11 .. L17,
// the front end's outputs one to seven rows above the current one) it
// interpolates, one sample per step, a green-like value and two values
// built as green plus a colour difference (L21, L20, L22), a luma detail
// signal (L23) and the valid flag of 14 steps earlier (L6). The column and
// row parities (L7, L9) tell which colour each tap holds, so that one
// arithmetic serves every site: the parities only choose between candidate
// signals and swap pairs of them. A direction weight, from horizontal and
// vertical curvature, blends between horizontally and vertically
// interpolated differences; a median clamp and a smallest-magnitude
// selector keep the blend from overshooting.
//
// Conventions, construction and lifetime as for the clocked blocks
// (engine/stages/OldEngineClockedBlocks.h): settings copied once from the
// base parameter block, every register 0 at construction, link pointers
// that outlive the block. The chain steps it only while P[152] is 0; its
// outputs then stay as they are.

#include <cstdint>

#include "engine/core/CameraParameterSet.h"
#include "engine/stages/OldEngineFilter.h"

namespace vize_moriva {

class BayerBlockA : public OldEngineFilter {
public:
    BayerBlockA(const CameraParameterBlock& block, const int32_t* l7, const int32_t* l9, const int32_t* l5,
                const int32_t* l11, const int32_t* l12, const int32_t* l13, const int32_t* l14,
                const int32_t* l15, const int32_t* l16, const int32_t* l17, int32_t* l6, int32_t* l23,
                int32_t* l20, int32_t* l21, int32_t* l22);

    void step() override;

    // The smallest in magnitude of a (the blend) and its two candidates b
    // and c, ties going to a, then to b. Unless signTestOff (P[108] = 1),
    // a candidate whose sign differs from a's (0 counting as positive)
    // gives a quartered (quarterFallback, P[104] = 1) or halved instead.
    static int32_t selectSmallest(int32_t a, int32_t b, int32_t c, bool quarterFallback, bool signTestOff);

    // The weight r (0 .. 255, 128 for no direction) of the horizontal
    // measure kx against the sum of both measures.
    static int32_t directionRatio(int32_t kx, int32_t ky);

    // Four values' second and third smallest.
    struct Middle {
        int32_t second, third;
    };
    static Middle middleOfFour(int32_t a, int32_t b, int32_t c, int32_t d);

private:
    int32_t blend(int32_t a, int32_t b, int32_t c) const;

    // Settings.
    int32_t m_tapsOn;        // P[82]
    int32_t m_detailOn;      // P[386]
    int32_t m_lumaDetailOn;  // P[500]
    int32_t m_singleH;       // P[84]
    int32_t m_smoothH;       // P[88]
    int32_t m_smoothG;       // P[116]
    int32_t m_smoothC;       // P[118]
    int32_t m_smoothDetail;  // P[418]
    int32_t m_smoothVertical; // P[86]
    int32_t m_coeffRow, m_coeffRowCurve, m_coeffColumn, m_coeffColumnSite; // P[388], P[390], P[394], P[392]
    int32_t m_gainBase, m_gainHighSel, m_gainHigh, m_gainLowSel, m_gainLow; // P[396] .. P[404]
    int32_t m_deadZone;      // P[410]
    int32_t m_knee, m_kneeShift; // P[414], P[412]
    int32_t m_scalePositive, m_scaleNegative; // P[406], P[408]
    int32_t m_longSmoothing; // P[416]
    int32_t m_weightSlope, m_verticalFloor, m_horizontalFloor, m_measureBias, m_ratioCentre, m_weightBase;
                             // P[90], P[92], P[94], P[96], P[98], P[100]
    int32_t m_offset;        // 256 when P[102] is set, else 128
    bool m_quarterFallback;  // P[104] = 1
    bool m_selectorOff;      // P[106] = 1
    bool m_signTestOff;      // P[108] = 1
    bool m_medianOff;        // P[110] = 1
    int32_t m_smoothA, m_smoothB; // P[112], P[114]

    // Registers and delays.
    uint32_t m_rowParities = 0;
    uint32_t m_valids = 0;
    old_engine::History<4> m_low;         // lowIn
    old_engine::Register m_gain;
    old_engine::History<6> m_horizontal;  // hIn
    old_engine::History<4> m_vertical;    // z
    old_engine::Register m_verticalSmoothed;
    old_engine::Delay<11> m_lumaDetail;
    old_engine::Register m_detail;
    old_engine::History<6> m_measureH;    // srcH
    old_engine::History<5> m_curvature;   // hp
    old_engine::Register m_measureV;      // Jn
    old_engine::History<1> m_t2, m_t6;
    old_engine::History<4> m_t3, m_t4, m_t5;
    old_engine::Register m_m2, m_m3, m_q2, m_q3;
    old_engine::Register m_green;         // srcG
    old_engine::Register m_colour;        // srcC
    old_engine::Register m_difference;    // srcC[-1] - Y
    old_engine::Register m_differenceBefore; // Z
    old_engine::Delay<2> m_Vd, m_Wd, m_Wh, m_Bd, m_Bh, m_Zd, m_Zh, m_Hd, m_Hh;
    old_engine::Delay<3> m_Y3;
    old_engine::Delay<10> m_out20, m_out21, m_out22;

    const int32_t* m_l7;
    const int32_t* m_l9;
    const int32_t* m_l5;
    const int32_t* m_taps[7]; // L11 .. L17
    int32_t* m_l6;
    int32_t* m_l23;
    int32_t* m_l20;
    int32_t* m_l21;
    int32_t* m_l22;
};

} // namespace vize_moriva
