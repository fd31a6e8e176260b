/*
 * Turns raw sensor samples into luma and chroma bytes, one sample per step() call. The first block
 * applies black level, gains and a gamma lookup; the second spreads one stream over taps that lie
 * whole rows apart; the third turns colour and detail signals into a packed luma and chroma word.
 * Blocks exchange values through int32_t pointers supplied at construction, so the order in which
 * they are stepped decides whether a block sees a fresh or an earlier input. The arithmetic is
 * integer throughout, and the shifts, roundings and clamps are part of the result. History in the
 * delay members carries over between steps, so no step can be skipped or repeated.
 */
#include "engine/stages/OldEngineClockedBlocks.h"

#include <algorithm>

#include "engine/core/EngineResult.h"

namespace vize_moriva {

using namespace old_engine;

// ---------------------------------------------------------------------------
// RawFrontEnd

RawFrontEnd::RawFrontEnd(const CameraParameterBlock& block, const AsicGam& table, const int32_t* columnParity,
                         const int32_t* rowParity, const int32_t* valid, const int32_t* sample, int32_t* l1,
                         int32_t* l2, int32_t* l3, int32_t* l4)
    : m_table(table),
      m_blackPhaseColumn(block.P[0]),
      m_blackPhaseRow(block.P[2]),
      m_gainPhaseColumn(block.P[4]),
      m_gainPhaseRow(block.P[6]),
      m_black{block.P[38], block.P[40], block.P[42], block.P[44]},
      m_gain(block.P[46]),
      m_whiteBalance{block.P[48], block.P[50], block.P[52], block.P[54]},
      m_ceiling(shiftLeft(block.P[78], 6) | 0xC3C),
      m_offset(block.P[148] != 0 ? 256 : 128),
      m_columnParity(columnParity),
      m_rowParity(rowParity),
      m_valid(valid),
      m_sample(sample),
      m_l1(l1),
      m_l2(l2),
      m_l3(l3),
      m_l4(l4)
{
}

// Uses two's-complement parity bits to pick one of four sites: bit 0 of the index is the column,
// bit 1 the row. The black and white-balance tables have separate phases, so one sample may use
// different indices in the two.
void RawFrontEnd::step()
{
    const int32_t a = *m_rowParity;
    const int32_t b = *m_columnParity;

    // The black level and the white-balance gain of the sample's site.
    const int32_t blackSite = ((b ^ m_blackPhaseColumn) & 1) + 2 * ((a ^ m_blackPhaseRow) & 1);
    const int32_t level = (*m_sample - m_black[blackSite]) * m_gain;
    int32_t d;
    // The bounds are 32767 * 64 and -32769 * 64, the points where level >> 6 would leave the range
    // that halves into -16384 .. 16383. The total division is 128, so an m_gain of 128 leaves the
    // difference unchanged.
    if (level >= 2097088)
        d = 16383;
    else if (level < -2097216)
        d = -16384;
    else
        d = halveRounded(level >> 6);

    const int32_t gainSite = ((b ^ m_gainPhaseColumn) & 1) + 2 * ((a ^ m_gainPhaseRow) & 1);
    // Here the total division is 1024, so a white-balance value of 1024 is unity. The bounds below
    // are 8191 * 512 and -4097 * 512, which hold e within -2048 .. 4095.
    d *= m_whiteBalance[gainSite];
    int32_t e;
    if (d >= 4193792)
        e = 4095;
    else if (d < -2097664)
        e = -2048;
    else
        e = halveRounded(d >> 9);
    // The ceiling has the bits of 0xC3C ORed in: a parameter of 0 gives 3132 and one of 15 gives
    // 4092. Negative values bypass it and go to the gamma lookup as they are.
    if (e >= 0)
        e = std::min(e, m_ceiling);

    *m_l4 = limit(gammaLookup(m_table.values, 128, e) + m_offset, 0, 4092);
    *m_l3 = *m_valid;
    *m_l2 = a;
    *m_l1 = b;
}

// ---------------------------------------------------------------------------
// LineDelayChain

LineDelayChain::LineDelayChain(int32_t rowLength, const CameraParameterBlock& /*block*/, const int32_t* l1,
                               const int32_t* l2, const int32_t* l3, const int32_t* l4, int32_t* l7, int32_t* l9,
                               int32_t* l5, int32_t* l10, int32_t* l11, int32_t* l12, int32_t* l13, int32_t* l14,
                               int32_t* l15, int32_t* l16, int32_t* l17, int32_t* l18, int32_t* l19)
    : m_ringLength(rowLength + 1),
      m_l1(l1),
      m_l2(l2),
      m_l3(l3),
      m_l4(l4),
      m_l7(l7),
      m_l9(l9),
      m_l5(l5),
      m_taps{l10, l11, l12, l13, l14, l15, l16, l17, l18, l19}
{
    // A row length of 0 would make a ring of one entry, whose read position equals its write
    // position, so there would be no delay. Checking before the allocation also keeps a negative
    // length from being cast to size_t.
    if (rowLength < 1)
        throw error(kEngineNotAvailable);
    m_rings.assign(static_cast<size_t>(kLineCount) * static_cast<size_t>(m_ringLength), 0);
}

// Tap k carries the input of k * rowLength steps ago, and zero until that many steps have run,
// because the rings start zeroed. The three other signals are copied through without delay, so
// they stay in step with tap 0.
void LineDelayChain::step()
{
    // Each line writes its input at the common position and, once the
    // position has advanced, reads the entry written rowLength steps ago:
    // that is its output and the next line's input.
    const int32_t next = m_position + 1 == m_ringLength ? 0 : m_position + 1;
    int32_t value = *m_l4;
    *m_taps[0] = value;
    // One position serves all the rings, so it may advance only after the loop. m_taps needs
    // kLineCount + 1 entries, as tap 0 is the undelayed input.
    for (int32_t k = 0; k < kLineCount; ++k) {
        int32_t* ring = m_rings.data() + static_cast<size_t>(k) * static_cast<size_t>(m_ringLength);
        // The write must come before the read and use the old position; value then becomes the
        // input of the next ring within the same step.
        ring[m_position] = value;
        value = ring[next];
        *m_taps[k + 1] = value;
    }
    m_position = next;

    *m_l7 = *m_l1;
    *m_l9 = *m_l2;
    *m_l5 = *m_l3;
}

// ---------------------------------------------------------------------------
// YcOutputBlock

namespace {

// Window masks of the highlight suppression: mask i has the 2i + 1 bits
// centred on bit 7, the flags of 7 - i .. 7 + i steps earlier.
constexpr uint32_t kFlagWindow[8] = {128, 448, 992, 2032, 4088, 8188, 16382, 32767};

// The chroma knees' distance scaling: by 1, 3/4, 1/2 or 1/4 once halved.
int32_t kneeAdjust(int32_t v, int32_t sel)
{
    // The results are at twice the final scale: a distance of 100 gives 200, 150, 100 or 50, and
    // the caller halves it after adding twice the knee. Selector 2 takes the default branch.
    switch (sel) {
    case 0:
        return 2 * v;
    case 1:
        return v + (v >> 1);
    case 3:
        return v >> 1;
    default:
        return v;
    }
}

} // namespace

YcOutputBlock::YcOutputBlock(const CameraParameterBlock& block, const AsicGam& table, const int32_t* l8,
                             const int32_t* /*l6*/, const int32_t* l20, const int32_t* l21, const int32_t* l22,
                             const int32_t* l23, const int32_t* l24, const int32_t* l25, const int32_t* l26,
                             const int32_t* l27, const int32_t* l28, const int32_t* l29, const int32_t* l30,
                             int32_t* lumaByte, int32_t* chromaByte, int32_t* word)
    : m_table(table),
      m_l8(l8),
      m_in{l20, l21, l22, l23, l24, l25, l26, l27, l28, l29, l30},
      m_lumaOut(lumaByte),
      m_chromaOut(chromaByte),
      m_word(word)
{
    // Parameters are copied into members here, so a later change to the block has no effect on
    // these settings.
    const int32_t* P = block.P;
    m_fromBlockB = P[152];
    m_detailFromB = P[150];
    // Twelve coefficients form three rows of four; step() reads row r from index 4 * r.
    for (int32_t k = 0; k < 12; ++k)
        m_matrix[k] = signed15(P[216 + 2 * k]);
    m_channelGain[0] = P[56];
    m_channelGain[1] = P[58];
    m_channelGain[2] = P[60];
    m_ceiling = shiftLeft(P[80], 6) | 0xC3C;
    m_lumaWeight[0] = P[168];
    m_lumaWeight[1] = P[170];
    m_lumaWeight[2] = P[172];
    m_lumaMode = P[176];
    m_lumaSourceC = P[156] & 7;
    m_lumaSourceD = P[154] & 7;
    m_coring = P[518];
    m_noSmoothing = P[524];
    m_detailBase = P[502];
    m_detailSlope = P[504];
    m_detailKnee = P[506];
    m_detailFloor = P[508];
    m_darkShift = P[510];
    m_darkKnee = P[512];
    m_detailLimit = P[522];
    m_detailLimitShift = kneeShift(P[520]);
    m_detailScalePositive = P[514];
    m_detailScaleNegative = P[516];
    m_detailOff = P[174];
    m_pivot = P[190];
    m_slope = P[192];
    m_curveOffset = P[184];
    m_highlightKnee = P[186];
    m_highlightSlope = P[188];
    m_posterise = P[194];
    m_invert = P[196];
    m_upperLimit = P[180];
    m_lowerLimit = P[182];
    m_lumaDelay = P[178];
    m_flagThresholdDetail = P[266];
    m_flagThresholdColour = P[268];
    m_flagOnDetail = P[276];
    m_flagOnColour = P[278];
    m_window[0] = P[270];
    m_window[1] = P[272];
    m_window[2] = P[274];
    m_useColourFlag = P[280];
    m_chromaKneeHighSel = P[240];
    m_chromaKneeHigh = P[242];
    m_chromaKneeLowSel = P[244];
    m_chromaKneeLow = P[246];
    m_chromaMode = P[254];
    // Which of the pairing, smoothing and filter steps of the colour
    // differences run in each chroma mode.
    switch (m_chromaMode) {
    case 2: m_pairing = true, m_smoothing = false, m_filtering = false; break;
    case 3: m_pairing = false, m_smoothing = true, m_filtering = true; break;
    case 4: m_pairing = false, m_smoothing = false, m_filtering = true; break;
    case 5: m_pairing = false, m_smoothing = true, m_filtering = false; break;
    case 6: m_pairing = false, m_smoothing = false, m_filtering = false; break;
    default: m_pairing = true, m_smoothing = true, m_filtering = true; break;
    }
    m_lumaGainOn = P[256];
    m_lumaGainShift = P[258];
    m_lumaGainHigh = P[260];
    m_lumaGainDarkSlope = P[262];
    m_lumaGainDark = P[264];
    m_firstGain[0] = signed8(P[62]);
    m_firstGain[1] = signed8(P[64]);
    m_firstGain[2] = signed8(P[66]);
    m_firstGain[3] = signed8(P[68]);
    m_secondGain[0] = P[70];
    m_secondGain[1] = P[72];
    m_secondGain[2] = P[74];
    m_secondGain[3] = P[76];
    m_chromaOffsetRed = signed8(P[248]);
    m_chromaOffsetBlue = signed8(P[250]);
    m_invertChroma = P[252];
}

// The luma curve (table values 767 .. 847) of a luma s: 0 at 0 and
// T[767 + k] at 16 k, odd in s, at most 2047.
int32_t YcOutputBlock::lumaCurve(int32_t s) const
{
    // The cap is 79 * 16, so the largest index read is 768 + 79 = 847 with a zero fraction.
    const int32_t a = std::min(magnitude(s), 1264);
    const uint16_t* T = m_table.values;
    // Interpolates linearly between entries 16 apart. For a = 40 the index is 2 and the fraction
    // 8, so the result is the mean of T[769] and T[770]. Below 16 the lower end is 0 and T[767] is
    // not read.
    const int32_t lo = a > 15 ? T[767 + (a >> 4)] : 0;
    const int32_t o = std::min(halveRounded((((T[768 + (a >> 4)] - lo) * (a & 15)) >> 3) + 2 * lo), 2047);
    return s < 0 ? -o : o;
}

// Delay, suppression, pairing and smoothing of one colour difference, and
// its gain from the luma.
int32_t YcOutputBlock::chromaPathStep(ChromaPath& path, int32_t difference, int32_t suppression,
                                      int32_t gain) const
{
    // The difference is delayed before suppression is applied, because the flag windows are
    // centred on a sample seven steps back and need to look at both sides of it.
    int32_t v = path.aligned.push(difference);
    switch (suppression) {
    case 1: v >>= 1; break;
    case 2: v >>= 2; break;
    case 3: v = 0; break;
    default: break;
    }
    v = limit(v, -2048, 2047);

    // Each on/off alternative has the same gain, so a mode changes the filtering but not the
    // level: pairing scales by 2, smoothing by 4, and the last stage divides by 8 what it sums. A
    // steady 100 becomes 200, then 800, and stays 800 after the filter. With gain 255, (255 * 800)
    // >> 10 is 199, which halves to about 100, so 255 is close to unity. Delays are read before
    // they are pushed, so moving a push would shift the taps.
    const int32_t pr = m_pairing ? v + path.suppressed.at(1) : 2 * path.suppressed.at(1);
    path.suppressed.push(v);
    const int32_t qs = m_smoothing ? path.paired.at(2) + 2 * path.paired.at(1) + pr : 4 * path.paired.at(1);
    path.paired.push(pr);
    const int32_t smoothed =
        m_filtering ? (3 * (qs + path.smoothed.at(2)) + 2 * path.smoothed.at(1)) >> 3 : path.smoothed.at(1);
    path.smoothed.push(qs);
    return halveRounded((gain * smoothed) >> 10);
}

// Runs the whole output pipeline for one sample. Values in its delays must be read before the
// matching push further down: Y1 and Y2, for instance, are taken long before m_luma.push(Y).
void YcOutputBlock::step()
{
    const int32_t L20 = *m_in[0], L21 = *m_in[1], L22 = *m_in[2], L23 = *m_in[3];
    const int32_t L24 = *m_in[4], L25 = *m_in[5], L26 = *m_in[6], L27 = *m_in[7];
    const int32_t L28 = *m_in[8], L29 = *m_in[9], L30 = *m_in[10];
    // Without block B the fourth component is 0, so the last coefficient of each matrix row has no
    // effect.
    const int32_t c[4] = {m_fromBlockB ? L24 : L20, m_fromBlockB ? L25 : L21, m_fromBlockB ? L26 : L22,
                          m_fromBlockB ? L27 : 0};
    const int32_t d = m_detailFromB ? L29 : L23;
    const int32_t p = *m_l8 & 1;

    // Colour matrix, channel gains and gamma.
    int32_t gamma[3];
    for (int32_t r = 0; r < 3; ++r) {
        const int32_t* k = m_matrix + 4 * r;
        int32_t y = (productShift7(c[0], k[0]) + productShift7(c[1], k[1]) + productShift7(c[2], k[2]) +
                     productShift7(c[3], k[3]) + 4) >>
                    3;
        y = limit(y, -2048, 4092);
        // A channel gain of 256 is unity. The gamma entries used here start at 384 in the same
        // table that serves the other lookups at 128 and 640 and the luma curve above 767.
        int32_t v = limit((y * m_channelGain[r] + 128) >> 8, -2048, 4092);
        v = std::min(v, m_ceiling);
        gamma[r] = gammaLookup(m_table.values, 384, v);
    }

    // Highlight flag and the suppression level around it.
    const int32_t dm = d < 0 ? -(d >> 3) : d >> 3;
    bool raised = false;
    // A threshold of 10 needs value >> 2 above 43, so the flag is raised from 176 on, which is 16
    // * (10 + 1). In the detail test below, the cap at 255 means a threshold of 255 is never
    // exceeded.
    if (m_flagOnColour != 0)
        for (int32_t value : c)
            if ((value < 0 ? 0 : value >> 2) > 4 * m_flagThresholdColour + 3)
                raised = true;
    if (m_flagOnDetail != 0 && m_flagThresholdDetail < std::min(dm, 255))
        raised = true;
    // The newest flag enters at bit 0. The windows are tested from the strongest suppression to
    // the weakest, so the first that holds a flag decides.
    m_flags = 2 * m_flags + (raised ? 1 : 0);
    int32_t suppression = 0;
    if (m_flags & kFlagWindow[m_window[0] & 7])
        suppression = 3;
    else if (m_flags & kFlagWindow[m_window[1] & 7])
        suppression = 2;
    else if (m_flags & kFlagWindow[m_window[2] & 7])
        suppression = 1;
    suppression = std::max(suppression, m_colourFlag.push(m_useColourFlag != 0 ? L30 : 0));

    // Alternative luma sources.
    int32_t lumaC = 0;
    // The weighted choices have unit gain: in case 2 the weights 5, 6 and 5 sum to 16, so three
    // inputs of 100 give 100 again.
    switch (m_lumaSourceC) {
    case 1: lumaC = L28; break;
    case 2: lumaC = ((L22 + L20) * 5 + L21 * 6 + 8) >> 4; break;
    case 3: lumaC = (L22 + 2 * L20 + L21 + 2) >> 2; break;
    case 4: lumaC = (L22 + 2 * L21 + L20 + 2) >> 2; break;
    case 5: lumaC = L20; break;
    case 6: lumaC = L21; break;
    case 7: lumaC = L22; break;
    default: break;
    }
    int32_t lumaD = 0;
    switch (m_lumaSourceD) {
    case 1: lumaD = halveRounded(((L27 + L26 + L25 + L24) >> 1) & 0x3FFF); break;
    case 2: lumaD = halveRounded(((L25 + L27) * 3 + (L26 + L24) * 5) >> 3); break;
    case 3: lumaD = halveRounded(((L27 + 4 * L24 + 2 * L26 + L25) >> 2) & 0x3FFF); break;
    case 4:
    case 6: lumaD = halveRounded(L27 + L25); break;
    case 5: lumaD = L24; break;
    case 7: lumaD = L26; break;
    default: break;
    }
    const int32_t lc = gammaLookup(m_table.values, 640, lumaC);
    const int32_t ld = gammaLookup(m_table.values, 640, lumaD);

    // Luma.
    int32_t Y = halveRounded((((gamma[2] * m_lumaWeight[2]) >> 3) + ((gamma[1] * m_lumaWeight[1]) >> 3) +
                              ((gamma[0] * m_lumaWeight[0]) >> 3)) >>
                             2);
    // The weighted sum is divided by 64 in stages, so luma weights that add up to 64 preserve the
    // level of equal channels.
    Y = limit(Y, -2048, 2047);
    switch (m_lumaMode) {
    case 0: break;
    case 1: Y = limit(Y + lc - ld, -2048, 2047); break;
    case 2: Y = lc; break;
    case 3: Y = ld; break;
    default: Y = 0; break;
    }
    const int32_t Y1 = m_luma.at(1), Y2 = m_luma.at(2);

    // Detail: coring, a gain that falls in the shadows and highlights,
    // shaping. The detail used is the one cored in the step before.
    const int32_t core = 8 * m_coring;
    int32_t cored = 0;
    // Coring removes small detail and shifts the rest toward zero, which avoids a jump at the
    // threshold: with m_coring 2, 10 becomes 0, 20 becomes 4 and -20 becomes -4.
    if (magnitude(d) >= core)
        cored = d >= 0 ? d - core : d + core;
    const int32_t e1 = m_coredDetail.push(cored);

    // Both choices are centred on Y1, the luma to which the detail is later added.
    const int32_t Ys = m_noSmoothing == 0 ? halveRounded(((Y + Y2) >> 1) + Y1) : Y1;
    int32_t q = Ys >> 2;
    int32_t K;
    if (2 * m_darkKnee - q >= 0) {
        // In the shadows the gain falls with the distance below the knee and may reach 0. With
        // base 256, m_darkKnee 10, shift 1 and q = 5, r is 30 and K is 196. At the knee itself r
        // is 0, so K starts from the base.
        const int32_t r = shiftLeft(2 * m_darkKnee - q, m_darkShift);
        K = limit(m_detailBase - 2 * r, 0, 1023);
    } else {
        if (Ys < 0)
            q = 0;
        else if (Ys > 2047)
            q = 511;
        // In the highlights the gain stops at m_detailFloor. With base 256, m_detailKnee 50, slope
        // 4 and q = 117, t is (16 * 4) >> 4 = 4 and K is 252, if the floor is lower.
        const int32_t t = q < 2 * m_detailKnee + 1 ? 0 : ((q - 2 * m_detailKnee - 1) * m_detailSlope) >> 4;
        K = std::max(limit(m_detailBase - t, 0, 1023), m_detailFloor);
    }
    // A K of 512 passes the cored detail at its own size, before the limit.
    const int32_t L = limit(halveRounded((e1 * K) >> 8), -512, 511);
    int32_t v = kneeCompress(L, 8 * m_detailLimit, m_detailLimitShift);
    v = signedStepScale(v, m_detailScalePositive, m_detailScaleNegative);

    // Luma curve, contrast and offset, highlight knee, limits.
    const int32_t J = m_detailOff == 0 ? Y1 + v : Y1;
    const int32_t s = limit(J, -2048, 2047);
    const int32_t O = lumaCurve(s);
    int32_t u = O - 64 * m_pivot;
    // Values below -2048 wrap to 12 bits instead of saturating: -2100 becomes 1996.
    if (u < -2048)
        u &= 4095;
    // Bit 6 acts as the sign of the doubled offset: a parameter of 40 gives 80, which becomes -48.
    int32_t bias = 2 * m_curveOffset;
    if (bias & 64)
        bias -= 128;
    // Contrast turns about 64 * m_pivot. With a slope of 128 the pivot terms cancel and the result
    // is O + 4 * bias, before the clamp.
    const int32_t w = limit(halveRounded(((u * m_slope) >> 6) + 8 * (16 * m_pivot + bias)), 0, 2047);
    const int32_t kneeStart = 4 * m_highlightKnee;
    // Above the knee the slope is (16 - m_highlightSlope) / 16: with a parameter of 8, an excess
    // of 100 adds 50.
    int32_t z = w < kneeStart ? w : kneeStart + halveRounded(((16 - m_highlightSlope) * (w - kneeStart)) >> 3);
    z = limit(z, 0, 1020);
    // Clearing the low seven bits leaves steps of 128, so 500 becomes 384.
    if (m_posterise == 1)
        z &= ~0x7F;
    if (m_invert == 1)
        z ^= 0x3FF;
    // The upper limit runs from 783 to 1023 and the lower from 0 to 240, so the two cannot cross.
    // They apply after the inversion.
    const int32_t upper = 16 * (m_upperLimit & 15) + 783;
    z = z >= upper ? upper : std::max(z, 16 * (m_lowerLimit & 15));

    // Luma byte.
    int32_t delayed;
    switch (m_lumaDelay) {
    case 0: delayed = m_curve.at(1); break;
    case 1: delayed = m_curve.at(2); break;
    case 3: delayed = m_curve.at(4); break;
    default: delayed = m_curve.at(3); break;
    }
    m_curve.push(z);
    // Without the special case 1022 would shift to 511 and round up to 256, which does not fit a
    // byte.
    const int32_t lumaByte = m_lumaByte.push(delayed >= 1018 ? 255 : halveRounded(delayed >> 1));

    // Chroma gain from the luma.
    const int32_t S = m_chromaMode == 3 ? 2 * Y1 : Y + Y1;
    int32_t chromaGain = 255;
    if (m_lumaGainOn != 0) {
        // For steady luma this sum is four times Y, since S is already twice Y, so the knees at 16
        // * parameter correspond to a luma of 4 * parameter.
        const int32_t lumS = halveRounded(m_lumaSum.at(3) + 2 * m_lumaSum.at(2) + m_lumaSum.at(1));
        int32_t h = 0;
        // A shift outside 1 .. 7 leaves h at 0 and disables the highlight reduction. With a shift
        // of 3, an excess of 1600 gives h = 100 and a gain of 155.
        if (m_lumaGainShift >= 1 && m_lumaGainShift <= 7)
            h = std::max(lumS - 16 * m_lumaGainHigh, 0) >> (7 - m_lumaGainShift);
        const int32_t high = h < 256 ? 255 - h : 0;
        const int32_t low =
            limit(255 - ((std::max(16 * m_lumaGainDark - lumS, 0) * m_lumaGainDarkSlope) >> 3), 0, 255);
        chromaGain = std::min(low, high);
    }
    m_lumaSum.push(S);
    const int32_t gain7 = m_chromaGain.push(chromaGain);
    m_luma.push(Y);

    // Chroma knees and the two colour differences.
    const int32_t kneeLow = 16 * m_chromaKneeLow;
    const int32_t kneeHigh = 16 * m_chromaKneeHigh;
    int32_t H[3];
    for (int32_t r = 0; r < 3; ++r) {
        // Between the knees H equals gamma. Beyond them only the distance from the knee is scaled:
        // with kneeHigh 1600 and selector 2, 2000 becomes 1800.
        if (gamma[r] < kneeLow) {
            H[r] = halveRounded(kneeAdjust(gamma[r] - kneeLow, m_chromaKneeLowSel) + 2 * kneeLow);
        } else {
            const int32_t above = gamma[r] - kneeHigh;
            const int32_t scaled = above < 1 ? 2 * above : kneeAdjust(above, m_chromaKneeHighSel);
            H[r] = halveRounded(scaled + 2 * kneeHigh);
        }
    }
    // Both paths run on every step although only one result is interleaved, because their delays
    // must keep advancing together.
    const int32_t Ra = m_resultA.push(chromaPathStep(m_pathA, H[0] - H[1], suppression, gain7));
    const int32_t Rb = m_resultB.push(chromaPathStep(m_pathB, H[2] - H[1], suppression, gain7));

    // Interleave blue (even columns) and red (odd), first gain.
    const int32_t cc = p == 0 ? Rb : Ra;
    const int32_t firstGain = p == 0 ? (cc >= 0 ? m_firstGain[0] : m_firstGain[2])
                                     : (cc >= 0 ? m_firstGain[1] : m_firstGain[3]);
    int32_t t = cc * firstGain;
    // The bounds are 4096 * 64 either way, so a first gain of 64 is unity and t stays within -4096
    // .. 4095.
    t = t < -262144 ? -4096 : (t >= 262144 ? 4095 : t >> 6);
    const int32_t t2 = m_scaled.push(t);
    const int32_t partner = p == 0 ? m_interleaved.at(3) : m_interleaved.at(1);
    m_interleaved.push(cc);
    // The scaled term enters at half weight beside the full partner, which mixes a share of one
    // colour difference into the other.
    int32_t cw = halveRounded(t2 + 2 * partner);

    // Second gain and offset.
    const int32_t secondGain = p == 0 ? (cw >= 0 ? m_secondGain[1] : m_secondGain[3])
                                      : (cw >= 0 ? m_secondGain[0] : m_secondGain[2]);
    const int32_t offset = p == 1 ? m_chromaOffsetRed : m_chromaOffsetBlue;
    // A second gain of 128 is unity, and one unit of offset moves the output byte by one. The
    // limit of 508 keeps the byte in 1 .. 255, with 128 for no colour.
    cw = limit(halveRounded((cw * secondGain) >> 6) + 4 * offset, -508, 508);

    int32_t chromaByte = halveRounded(cw >> 1) + 128;
    if (m_invertChroma == 1)
        chromaByte ^= 255;

    *m_lumaOut = lumaByte;
    *m_chromaOut = chromaByte;
    *m_word = (lumaByte << 8) | chromaByte;
}

} // namespace vize_moriva
