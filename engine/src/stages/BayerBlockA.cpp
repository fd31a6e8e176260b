/*
 * Turns seven vertically stacked taps of a colour mosaic into three colour outputs per step, with
 * a shaped detail signal added to each. The constructor copies its settings; step then handles one
 * column per call and reads its inputs before it writes an output. Green and the colour
 * differences are each estimated twice, once mainly across columns and once mainly across taps,
 * and a weight drawn from two curvature measures mixes the two estimates. Histories and delay
 * lines carry the state, so calls must follow column order, and a disabled feature still feeds its
 * lines to keep the timing.
 */
#include "engine/stages/BayerBlockA.h"

#include <algorithm>
#include <utility>

namespace vize_moriva {

using namespace old_engine;

namespace {

// The level ramps of the detail gain: a half, one, one and a half or two
// times the positive part of v.
int32_t levelRamp(int32_t v, int32_t sel)
{
    // Input at or below zero gives 0, so a ramp acts only beyond its starting point. For v = 6 the
    // selectors 0, 1, 2 and 3 give 3, 6, 9 and 12.
    const int32_t r = std::max(v, 0);
    switch (sel) {
    case 0:
        return r >> 1;
    case 2:
        return r + (r >> 1);
    case 3:
        return 2 * r;
    default:
        return r;
    }
}

// A curvature measure from a curvature value: its magnitude (4095 for very
// negative values) above a floor, halved with a bias, at most 2047.
int32_t directionMeasure(int32_t curvature, int32_t floor, int32_t bias)
{
    // The floor counts in units of 8. With curvature 100, floor 5 and bias 0, m is 60 and the
    // result is 61 >> 1 = 30; a curvature under the floor leaves 1 plus the bias to be halved.
    const int32_t m = (curvature < -4095 ? 4095 : magnitude(curvature)) - 8 * floor;
    return std::min(((m < 0 ? 1 : m + 1) + bias) >> 1, 2047);
}

// v held between 2 low and 2 high: below the lower bound it takes the lower
// bound, otherwise at most the upper.
int32_t clampToMedians(int32_t v, int32_t low, int32_t high)
{
    // The medians are single samples while v is on the scale of a sum of two, hence the doubling:
    // medians 90 and 110 hold v to 180 .. 220.
    return v < 2 * low ? 2 * low : std::min(v, 2 * high);
}

} // namespace

BayerBlockA::BayerBlockA(const CameraParameterBlock& block, const int32_t* l7, const int32_t* l9, const int32_t* l5,
                         const int32_t* l11, const int32_t* l12, const int32_t* l13, const int32_t* l14,
                         const int32_t* l15, const int32_t* l16, const int32_t* l17, int32_t* l6, int32_t* l23,
                         int32_t* l20, int32_t* l21, int32_t* l22)
    : m_l7(l7),
      m_l9(l9),
      m_l5(l5),
      m_taps{l11, l12, l13, l14, l15, l16, l17},
      m_l6(l6),
      m_l23(l23),
      m_l20(l20),
      m_l21(l21),
      m_l22(l22)
{
    // Settings are read once, up to P[500], so a later change of the block does not reach this
    // object. The signal pointers are kept and followed on each step, so their targets must
    // outlive it.
    const int32_t* P = block.P;
    m_tapsOn = P[82];
    m_detailOn = P[386];
    m_lumaDetailOn = P[500];
    m_singleH = P[84];
    m_smoothH = P[88];
    m_smoothG = P[116];
    m_smoothC = P[118];
    m_smoothDetail = P[418];
    m_smoothVertical = P[86];
    m_coeffRow = P[388];
    m_coeffRowCurve = P[390];
    m_coeffColumnSite = P[392];
    m_coeffColumn = P[394];
    m_gainBase = P[396];
    m_gainHighSel = P[398];
    m_gainHigh = P[400];
    m_gainLowSel = P[402];
    m_gainLow = P[404];
    m_deadZone = P[410];
    m_knee = P[414];
    m_kneeShift = kneeShift(P[412]);
    m_scalePositive = P[406];
    m_scaleNegative = P[408];
    m_longSmoothing = P[416];
    m_weightSlope = P[90];
    m_verticalFloor = P[92];
    m_horizontalFloor = P[94];
    m_measureBias = P[96];
    m_ratioCentre = P[98];
    m_weightBase = P[100];
    m_offset = P[102] != 0 ? 256 : 128;
    m_quarterFallback = P[104] == 1;
    m_selectorOff = P[106] == 1;
    m_signTestOff = P[108] == 1;
    m_medianOff = P[110] == 1;
    m_smoothA = P[112];
    m_smoothB = P[114];
}

int32_t BayerBlockA::selectSmallest(int32_t a, int32_t b, int32_t c, bool quarterFallback, bool signTestOff)
{
    const int32_t ma = magnitude(a), mb = magnitude(b), mc = magnitude(c);
    int32_t chosen;
    // On equal magnitudes c wins over a, b wins over c, and a wins over b.
    if (mc < mb && mc <= ma)
        chosen = c;
    else if (mb < ma)
        chosen = b;
    else
        return a;
    // A winner whose sign differs from a is not used; a reduced a stands in. For a = -40, b = 10,
    // c = 25 the choice is b, the signs differ, and the result is -20, or -10 with the quarter
    // fallback. Zero counts as positive here.
    if (!signTestOff && ((chosen < 0) != (a < 0)))
        return quarterFallback ? a >> 2 : a >> 1;
    return chosen;
}

int32_t BayerBlockA::directionRatio(int32_t kx, int32_t ky)
{
    const int32_t sum = kx + ky;
    // With no curvature either way the ratio is the neutral middle, and no reciprocal of 0 is
    // asked for.
    if (sum == 0)
        return 128;
    const int32_t p = kx * reciprocal8192(sum);
    // From 8176 on, p >> 4 is at least 511, which would round up to 256 when halved, one more than
    // eight bits hold.
    return p < 8176 ? halveRounded(p >> 4) : 255;
}

BayerBlockA::Middle BayerBlockA::middleOfFour(int32_t a, int32_t b, int32_t c, int32_t d)
{
    int32_t v[4] = {a, b, c, d};
    // Sorting and dropping both ends keeps a single outlier from setting a bound: 9, 2, 7, 4 gives
    // 4 and 7.
    std::sort(v, v + 4);
    return {v[1], v[2]};
}

int32_t BayerBlockA::blend(int32_t a, int32_t b, int32_t c) const
{
    return m_selectorOff ? a : selectSmallest(a, b, c, m_quarterFallback, m_signTestOff);
}

void BayerBlockA::step()
{
    // Inputs and histories.
    int32_t T[8] = {};
    // With the taps off, T stays zero and the rest of the step still runs, so the histories fill
    // with zeros.
    if (m_tapsOn != 0)
        for (int32_t k = 1; k <= 7; ++k)
            T[k] = *m_taps[k - 1];
    const int32_t c = *m_l7 != 0 ? 1 : 0;
    const int32_t rowParity = *m_l9 & 1;
    // Both words are shift registers with the current step in bit 0. The valid output takes bit
    // 14, the flag from fourteen steps ago, and rho(k) reads the row parity of k steps ago.
    m_rowParities = (m_rowParities << 1) | static_cast<uint32_t>(rowParity);
    m_valids = (m_valids << 1) | static_cast<uint32_t>(*m_l5 & 1);
    *m_l6 = static_cast<int32_t>((m_valids >> 14) & 1);
    const auto rho = [this](int k) { return static_cast<int32_t>((m_rowParities >> k) & 1); };

    // Vertical signals at the current column.
    const int32_t sV = ((T[2] + T[6]) >> 1) + 3 * T[4];
    // The alternatives used below share one scale, twice a sample. On a flat area of 100, sV is
    // 400, and sVr, dd and s35 are each 200.
    const int32_t sVr = halveRounded(sV);
    const int32_t dd = 2 * T[4];
    const int32_t hp = halveRounded(2 * T[4] - T[6] - T[2]);
    const int32_t s35 = T[5] + T[3];

    // Site-dependent vertical signals.
    const bool e0 = ((c ^ rowParity) & 1) == 0;
    // Both forms have weights that add up to zero, so a flat area gives no vertical detail.
    const int32_t dq = ((e0 ? 2 * T[4] - T[6] - T[2] : T[5] + T[3] - T[7] - T[1]) + 1) >> 1;
    const int32_t hpSite = e0 ? hp : 0;
    const bool x1 = c != rho(1);
    const int32_t srcH = (x1 && m_singleH != 1) ? s35 : (m_smoothH == 1 ? sVr : dd);
    const int32_t srcG = x1 ? s35 : (m_smoothG == 1 ? sVr : dd);
    const int32_t srcC = x1 ? (m_smoothC == 1 ? sVr : dd) : s35;
    const int32_t lowIn = x1 ? halveRounded(s35 >> 1) : halveRounded(sV >> 2);
    const int32_t hIn = x1 ? s35 : (m_smoothDetail == 1 ? sVr : dd);

    // Level, and the detail gain it gives (used one step later).
    const int32_t Sl = m_low.at(3) + m_low.at(1) + ((((lowIn + m_low.at(4)) >> 1) + 3 * m_low.at(2)) >> 1);
    // Pushed after Sl is formed; pushing earlier would move each tap of the sum by one column.
    m_low.push(lowIn);
    // At 4092 the shifted sum reaches 1023, which would round to 512, so the level is held at 511.
    const int32_t lv = Sl < 4092 ? halveRounded(Sl >> 2) : 511;
    // The base is doubled to match the halving. With base 64, lv = 101, m_gainHigh = 20, selector
    // 1 and an idle low ramp, this is (128 + 18) / 2 = 73.
    const int32_t gain = m_gain.push(limit(halveRounded(2 * m_gainBase + levelRamp(lv - 4 * m_gainHigh - 3, m_gainHighSel) -
                                                        levelRamp(4 * m_gainLow - lv, m_gainLowSel)),
                                           0, 255));

    // Horizontal detail.
    const History<6>& y = m_horizontal;
    // The weights -1, -1, 1, 2, 1, -1, -1 are symmetric about y.at(3) and sum to zero; hIn serves
    // as the newest tap.
    const int32_t Ch = y.at(4) + y.at(2) + 2 * y.at(3) - y.at(6) - y.at(5) - y.at(1) - hIn;
    const int32_t hc0 = Ch >= 32764 ? 4095 : (Ch < -32772 ? -4096 : halveRounded(Ch >> 2));
    const int32_t D2 = limit(halveRounded((2 * y.at(3) - y.at(5) - y.at(1)) >> 1), -4096, 4095);
    m_horizontal.push(hIn);
    const int32_t hc = coeffMultiplyRounded(hc0, m_coeffRowCurve);
    const int32_t hd = coeffMultiplyRounded(D2, m_coeffRow);

    // Vertical detail.
    const int32_t z = coeffMultiplyRounded(hpSite, m_coeffColumnSite) + coeffMultiplyRounded(dq, m_coeffColumn);
    const History<4>& zh = m_vertical;
    // Both smoothings are centred on zh.at(2) and return a constant input unchanged, so the
    // setting alters the width but not the level.
    const int32_t vs =
        m_longSmoothing == 1
            ? halveRounded(((((z + zh.at(4)) >> 1) + 3 * zh.at(2)) >> 2) + ((zh.at(1) + zh.at(3)) >> 1))
            : halveRounded(zh.at(2) + ((zh.at(1) + zh.at(3)) >> 1));
    m_vertical.push(z);
    const int32_t vsBefore = m_verticalSmoothed.push(vs);

    // Luma detail.
    int32_t F = hc + vsBefore + hd;
    int32_t ld;
    if (F >= 8192) {
        F = 8191;
        ld = 4095;
    } else if (F < -8192) {
        F = -8192;
        ld = -4096;
    } else {
        ld = limit(F, -4096, 4095);
    }
    *m_l23 = m_lumaDetail.push(m_lumaDetailOn != 0 ? ld : 0);
    // The shaping path is cut tighter than the luma detail output, so gain * F stays within 255 *
    // 2048.
    F = limit(F, -2048, 2047);

    // Detail shaping.
    const int32_t b = limit(halveRounded((gain * F) >> 6), -512, 511);
    const int32_t c4 = 4 * m_deadZone;
    // The threshold is subtracted as well as tested, which avoids a jump at its edge: with c4 =
    // 20, a b of 20 gives 0, 21 gives 1 and -30 gives -10.
    const int32_t bz = magnitude(b) < c4 ? 0 : (b >= 0 ? b - c4 : b + c4);
    int32_t e = kneeCompress(bz, 8 * m_knee, m_kneeShift);
    e = signedStepScale(e, m_scalePositive, m_scaleNegative);
    const int32_t det = m_detail.push(m_detailOn != 0 ? e : 0);

    // Direction measures and weight.
    const int32_t Kh =
        halveRounded((2 * m_measureH.at(4) - m_measureH.at(6) - m_measureH.at(2)) >> 1);
    m_measureH.push(srcH);
    const int32_t Kx = directionMeasure(Kh, m_horizontalFloor, m_measureBias);
    const History<5>& hph = m_curvature;
    int32_t Jn;
    if (c != rho(4))
        Jn = m_smoothVertical == 1 ? halveRounded((((hph.at(1) + hph.at(5)) >> 1) + 3 * hph.at(3)) >> 1)
                                   : hph.at(3);
    else
        Jn = halveRounded(hph.at(4) + hph.at(2));
    m_curvature.push(hp);
    const int32_t Ky = directionMeasure(m_measureV.push(Jn), m_verticalFloor, m_measureBias);
    const int32_t r = directionRatio(Kx, Ky);
    // With base 128, centre 128 and slope 32, a ratio of 160 gives 128 + 32 = 160. For a positive
    // slope, stronger curvature across columns moves the mix towards the estimate taken across
    // taps.
    const int32_t wgt = limit(m_weightBase + halveRounded(((r - m_ratioCentre) * m_weightSlope) >> 4), 0, 255);

    // Four-neighbour medians.
    const Middle m = c == rho(1) ? middleOfFour(T[4], m_t3.at(1), m_t4.at(2), m_t5.at(1))
                                 : middleOfFour(T[3], m_t2.at(1), m_t3.at(2), m_t4.at(1));
    // These are the four neighbours of tap 5 one column back; m does the same for tap 4 or tap 3,
    // depending on the site.
    const Middle q = middleOfFour(m_t4.at(1), T[5], m_t5.at(2), m_t6.at(1));
    const int32_t m2 = m_m2.push(m.second), m3 = m_m3.push(m.third);
    const int32_t q2 = m_q2.push(q.second), q3 = m_q3.push(q.third);

    // Colour sums centred two columns back.
    struct Sums {
        int32_t pair, cA, cB;
    };
    const auto sums = [this, &T](int32_t k, const History<4>& t) {
        const int32_t single = 2 * t.at(2);
        const int32_t smooth = halveRounded(((T[k] + t.at(4)) >> 1) + 3 * t.at(2));
        return Sums{t.at(1) + t.at(3), m_smoothA == 1 ? smooth : single, m_smoothB == 1 ? smooth : single};
    };
    // Taken before the five pushes below, because the smooth form pairs the current tap with
    // t.at(4).
    const Sums s3 = sums(3, m_t3), s4 = sums(4, m_t4), s5 = sums(5, m_t5);
    m_t2.push(T[2]);
    m_t3.push(T[3]);
    m_t4.push(T[4]);
    m_t5.push(T[5]);
    m_t6.push(T[6]);
    int32_t V, W, X, U, sum35;
    // The site decides which samples are green. Either V is a sum of two row neighbours and W the
    // centre, or the reverse; X, U and sum35 follow the same pattern on taps 3 and 5.
    if (c != rho(3)) {
        V = s4.pair, W = s4.cB, X = s3.cA, U = s5.cA, sum35 = s3.pair + s5.pair;
    } else {
        V = s4.cA, W = s4.pair, X = s3.pair, U = s5.pair, sum35 = s3.cB + s5.cB;
    }

    // Median clamp.
    if (!m_medianOff) {
        // While the row parity is steady, the clamp meets the values summed from neighbours, V on
        // one site and X and U on the other, and leaves centre samples alone.
        if (c != rho(2)) {
            V = clampToMedians(V, m2, m3);
        } else {
            X = clampToMedians(X, m2, m3);
            U = clampToMedians(U, q2, q3);
        }
    }

    // Green.
    int32_t Y = m_green.push(srcG);
    if (!m_medianOff && c == rho(1))
        Y = clampToMedians(Y, m.second, m.third);

    // Differences.
    W -= V;
    int32_t dB = halveRounded(sum35 - U - X);
    // The row parity decides which difference belongs to which colour; after the exchange W leads
    // to output l20 and dB to l22.
    if (rho(3) == 1)
        std::swap(W, dB);

    // Second colour path.
    const int32_t srcC1 = m_colour.push(srcC);
    int32_t Z = m_difference.push(srcC1 - Y);
    int32_t dH = halveRounded(m_differenceBefore.push(Z) + srcC1 - Y);
    if (c == 1)
        std::swap(dH, Z);

    // Alignment.
    const int32_t Vd = m_Vd.push(V);
    // The halved copies match the scale of the halved mixtures, so blend compares like with like.
    const int32_t Wd = m_Wd.push(W), Wh = m_Wh.push(halveRounded(W));
    const int32_t Bd = m_Bd.push(dB), Bh = m_Bh.push(halveRounded(dB));
    const int32_t Zd = m_Zd.push(Z), Zh = m_Zh.push(halveRounded(Z));
    const int32_t Hd = m_Hd.push(dH), Hh = m_Hh.push(halveRounded(dH));
    const int32_t Y3 = m_Y3.push(Y);

    // Blending by direction.
    const int32_t mixW = blend(halveRounded(Wd + (((Hd - Wd) * wgt) >> 8)), Wh, Hh);
    const int32_t mixB = blend(halveRounded(Bd + (((Zd - Bd) * wgt) >> 8)), Bh, Zh);
    // With Vd = 400, Y3 = 600 and weight 64, the mix is 450, half of it 225, and an offset of 128
    // leaves 97.
    const int32_t gv = halveRounded(Vd + (((Y3 - Vd) * wgt) >> 8)) - m_offset;

    // Outputs.
    const int32_t s = det + gv;
    *m_l21 = m_out21.push(limit(s, -4096, 4095));
    *m_l22 = m_out22.push(limit(s + mixB, -4096, 4095));
    *m_l20 = m_out20.push(limit(s + mixW, -4096, 4095));
}

} // namespace vize_moriva
