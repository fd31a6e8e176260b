#pragma once
// The line filters of the old development path.
//
// The pixel chain of the old path (the clocked blocks) produces, per row, a
// line of 8-bit luma values and a line of 8-bit colour differences, Cb and
// Cr alternating (Cb at even positions). These eleven filters turn them
// into a 16-bit luma line (ApertureFilter::output: noise-filtered and
// sharpened, 8-bit scale times 256) and two 16-bit colour-difference lines
// per row (ChromaRegionFilter::colourLine: the pairs at each even position
// and the one after it, adjusted by colour region).
//
// A row chain owns one of each and runs them, once its five-line windows
// are full, in this order: ChromaRegionFilter, LumaLineBuffer,
// RegionFlagSum, LumaColumnFilter, LumaRowCurvature, LumaRowSmoother,
// LevelGainCurve, LumaColumnCurvature, AdaptiveNoiseFilter,
// CurvatureRowSmoother (left out when P[550] is 1, the unsmoothed column
// curvature serving instead) and ApertureFilter. The first two take the
// chain's input lines; every other one reads the lines the filters before
// it hold, handed over as the arguments say.
//
// Lines are indexed by the level's column plus the chain's offset and hold
// kOldEngineLineLength samples; the colour-region lines hold one entry per
// pair of columns. A call processes the positions first .. last and reads
// up to two positions either side (one region entry), so a range is
// accepted only when that reach stays inside the lines
// (oldEngineLineRangeFits); any other range raises engine error 2 and
// changes nothing. Positions outside the range keep what they held: every
// line starts filled with 255, and the first lines of a run read those
// values where nothing has been written yet.
//
// The filters with a ring of five lines (ChromaRegionFilter,
// LumaLineBuffer) write ring line r and then advance r, from 4 back to 0.
// The filters that read LumaLineBuffer's ring (LumaColumnFilter,
// LumaColumnCurvature, AdaptiveNoiseFilter) keep a ring index of their own,
// starting at 0 and advanced once per call, and read window line k as ring
// line (r + k) mod 5: started after four lines of input, their windows hold
// the last five luma lines, oldest first, centred two lines back.
//
// Settings come from the camera's base parameter block (fields P[k]),
// copied once on construction; any values are safe. A filter set belongs to
// one run on one thread.

#include <array>
#include <cstdint>

#include "engine/core/CameraParameterSet.h"
#include "engine/stages/OldEngineFilter.h"

namespace vize_moriva {

inline constexpr int32_t kOldEngineLineLength = 4016;
inline constexpr int32_t kOldEngineRegionLength = kOldEngineLineLength / 2;
inline constexpr int32_t kOldEngineRingLines = 5;

template <class T>
using OldEngineLine = std::array<T, kOldEngineLineLength>;
template <class T>
using OldEngineRegionLine = std::array<T, kOldEngineRegionLength>;

// Positions first .. last, with the two positions read on either side,
// lie inside the lines.
constexpr bool oldEngineLineRangeFits(int32_t first, int32_t last)
{
    return first >= 2 && last <= kOldEngineLineLength - 3;
}

// A level of this width fits the lines together with the old path's margin
// of 8 columns on each side; wider levels take the normal path.
constexpr bool oldEngineSupportsWidth(int32_t width)
{
    return width >= 1 && width <= kOldEngineLineLength - 16;
}

// Classifies each colour pair into one of four regions (by the signs of
// Cb and Cr against split points), measures its distance from the region's
// centre and pulls colours near the centre toward it. Records the class
// (0 far .. 3 near; 0 where the region is not enabled in P[382]) per pair
// in a ring of five flag lines, and writes the adjusted pair, widened to 16
// bits (x * 256 - x / 2), to a ring of five colour lines. With P[384] set
// the colour passes unchanged but is still classified.
class ChromaRegionFilter : public OldEngineFilter {
public:
    explicit ChromaRegionFilter(const CameraParameterBlock& block);

    void process(const OldEngineLine<uint16_t>& colour, int32_t first, int32_t last);

    // Ring line `slot` (taken modulo 5) of the colour lines and of the flag
    // lines; the next call writes line ringIndex().
    const OldEngineLine<uint16_t>& colourLine(int32_t slot) const { return m_colour[ringSlot(slot)]; }
    const OldEngineRegionLine<uint8_t>& regionFlags(int32_t slot) const { return m_flags[ringSlot(slot)]; }
    int32_t ringIndex() const { return m_ring; }

private:
    static int32_t ringSlot(int32_t slot) { return ((slot % 5) + 5) % 5; }

    int32_t m_invert, m_fixed, m_fixedCb, m_fixedCr; // P[204], P[210], P[212], P[214]
    int32_t m_splitCb, m_splitCr;                    // P[346], P[348]
    int32_t m_gain[4];                               // P[358] .. P[364]
    int32_t m_centre[8];                             // P[366] .. P[380]: Cb of regions 0..3, then Cr
    int32_t m_enabled;                               // P[382]
    int32_t m_bypass;                                // P[384]
    int32_t m_near[4], m_far[4], m_middleSlope[4], m_nearSlope[4]; // A, B, C, D per region

    int32_t m_ring = 0;
    std::array<OldEngineLine<uint16_t>, kOldEngineRingLines> m_colour;
    std::array<OldEngineRegionLine<uint8_t>, kOldEngineRingLines> m_flags;
};

// The ring of the last five luma lines (8-bit values, masked to three bits
// with P[206], complemented with P[208]).
class LumaLineBuffer : public OldEngineFilter {
public:
    explicit LumaLineBuffer(const CameraParameterBlock& block);

    void process(const OldEngineLine<uint16_t>& luma, int32_t first, int32_t last);

    const OldEngineLine<uint8_t>& line(int32_t slot) const { return m_lines[((slot % 5) + 5) % 5]; }
    int32_t ringIndex() const { return m_ring; }

private:
    int32_t m_mask, m_invert; // P[206], P[208]
    int32_t m_ring = 0;
    std::array<OldEngineLine<uint8_t>, kOldEngineRingLines> m_lines;
};

// Per pair of columns, the region classes of the three neighbouring pairs
// in all five flag lines: how much of a 3 x 5 neighbourhood lies near a
// region centre (0 .. 45).
class RegionFlagSum : public OldEngineFilter {
public:
    explicit RegionFlagSum(const CameraParameterBlock& block);

    void process(const ChromaRegionFilter& regions, int32_t first, int32_t last);

    const OldEngineRegionLine<uint16_t>& output() const { return m_sums; }

private:
    OldEngineRegionLine<uint16_t> m_sums;
};

// Vertical smoothing of the luma window (1-2-1 with P[560], centre only
// with P[552], else a five-line filter): two more bits than the input.
class LumaColumnFilter : public OldEngineFilter {
public:
    explicit LumaColumnFilter(const CameraParameterBlock& block);

    void process(const LumaLineBuffer& luma, int32_t first, int32_t last);

    const OldEngineLine<int32_t>& output() const { return m_out; }
    int32_t ringIndex() const { return m_ring; }

private:
    int32_t m_centreOnly, m_short; // P[552], P[560]
    int32_t m_ring = 0;
    OldEngineLine<int32_t> m_out;
};

// Horizontal curvature of the column-filtered luma (neighbours at distance
// 1, or 2 with P[554]), halved: the row detail.
class LumaRowCurvature : public OldEngineFilter {
public:
    explicit LumaRowCurvature(const CameraParameterBlock& block);

    void process(const OldEngineLine<int32_t>& columnFiltered, int32_t first, int32_t last);

    const OldEngineLine<int32_t>& output() const { return m_out; }

private:
    int32_t m_distance2; // P[554]
    OldEngineLine<int32_t> m_out;
};

// Horizontal smoothing of the column-filtered luma back to 8 bits (three
// taps with P[564], else five).
class LumaRowSmoother : public OldEngineFilter {
public:
    explicit LumaRowSmoother(const CameraParameterBlock& block);

    void process(const OldEngineLine<int32_t>& columnFiltered, int32_t first, int32_t last);

    const OldEngineLine<int32_t>& output() const { return m_out; }

private:
    int32_t m_short; // P[564]
    OldEngineLine<int32_t> m_out;
};

// The sharpening gain for each smoothed luma (0 .. 255): 2 P[530] / 2 in
// the mid-tones, falling below the dark knee 4 P[538] with slope
// P[536] + 1 and rising above the bright knee 4 P[534] + 3 with slope
// P[532] + 1.
class LevelGainCurve : public OldEngineFilter {
public:
    explicit LevelGainCurve(const CameraParameterBlock& block);

    void process(const OldEngineLine<int32_t>& smoothedLuma, int32_t first, int32_t last);

    const OldEngineLine<int32_t>& output() const { return m_out; }

private:
    int32_t m_base, m_brightSlope, m_brightKnee, m_darkSlope, m_darkKnee; // P[530] .. P[538]
    OldEngineLine<int32_t> m_out;
};

// Vertical curvature of the luma window (neighbours at distance 1, or 2
// with P[558]), not divided: the column detail.
class LumaColumnCurvature : public OldEngineFilter {
public:
    explicit LumaColumnCurvature(const CameraParameterBlock& block);

    void process(const LumaLineBuffer& luma, int32_t first, int32_t last);

    const OldEngineLine<int32_t>& output() const { return m_out; }
    int32_t ringIndex() const { return m_ring; }

private:
    int32_t m_distance2; // P[558]
    int32_t m_ring = 0;
    OldEngineLine<int32_t> m_out;
};

// A 3 x 3 selective mean of the luma around the window's middle line: the
// neighbours within a brightness-dependent tolerance of the centre, in a
// pattern the settings may impose, averaged with the centre at weight H.
// The result is 16-bit (8-bit scale times 256).
class AdaptiveNoiseFilter : public OldEngineFilter {
public:
    explicit AdaptiveNoiseFilter(const CameraParameterBlock& block);

    void process(const OldEngineRegionLine<uint16_t>& regionSums, const LumaLineBuffer& luma, int32_t first,
                 int32_t last);

    const OldEngineLine<uint16_t>& output() const { return m_out; }
    int32_t ringIndex() const { return m_ring; }

private:
    int32_t m_brightLimits;           // P[310]
    int32_t m_on;                     // P[312]
    int32_t m_patternE, m_patternF;   // P[314], P[316]
    int32_t m_emptyWeight;            // P[320]
    int32_t m_centreWeight;           // P[322]
    int32_t m_tolerance[4];           // P[330], P[328], P[326], P[324]: dark to bright
    int32_t m_fixedPattern;           // P[332]
    int32_t m_regionWeight;           // P[334]
    int32_t m_regionShift;            // P[336]
    int32_t m_pattern;                // P[338]
    int32_t m_ring = 0;
    OldEngineLine<uint16_t> m_out;
};

// Horizontal smoothing of the column curvature (three taps with P[556],
// else five).
class CurvatureRowSmoother : public OldEngineFilter {
public:
    explicit CurvatureRowSmoother(const CameraParameterBlock& block);

    void process(const OldEngineLine<int32_t>& columnCurvature, int32_t first, int32_t last);

    const OldEngineLine<int32_t>& output() const { return m_out; }

private:
    int32_t m_short; // P[556]
    OldEngineLine<int32_t> m_out;
};

// Sharpening: the row and column detail weighted by four-bit coefficients,
// scaled by the level gain, damped near colour-region centres (P[562]),
// cored, knee-compressed and scaled by sign, added to the denoised luma;
// the sum scaled by 511/512 into 0 .. 65535.
class ApertureFilter : public OldEngineFilter {
public:
    explicit ApertureFilter(const CameraParameterBlock& block);

    // columnDetail is CurvatureRowSmoother's line, or LumaColumnCurvature's
    // when the chain leaves the smoother out.
    void process(const OldEngineRegionLine<uint16_t>& regionSums, const OldEngineLine<int32_t>& rowDetail,
                 const OldEngineLine<int32_t>& gain, const OldEngineLine<int32_t>& columnDetail,
                 const OldEngineLine<uint16_t>& denoisedLuma, int32_t first, int32_t last);

    const OldEngineLine<uint16_t>& output() const { return m_out; }

private:
    int32_t m_columnCoeff, m_rowCoeff;          // P[526], P[528]
    int32_t m_scalePositive, m_scaleNegative;   // P[540], P[542]
    int32_t m_coring;                           // P[544]
    int32_t m_kneeShift, m_knee;                // P[546], P[548]
    int32_t m_regionDamping, m_regionGain;      // P[562], P[566]
    OldEngineLine<uint16_t> m_out;
};

} // namespace vize_moriva
