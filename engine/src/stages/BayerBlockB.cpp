/*
 * Derives from ten vertically stacked taps four colour planes, a luma value, a luma detail value
 * and a two-bit level of colour difference, one column per call of step. The four results are
 * computed side by side from the same taps and meet only in sharing the row and column parities,
 * which tell which taps carry which colour. Filters read their histories before the new value goes
 * in, and each history must advance once per step, so step has to be called for the columns in
 * order. The constructor decodes the settings once.
 */
#include "engine/stages/BayerBlockB.h"

#include <algorithm>
#include <utility>

namespace vize_moriva {

using namespace old_engine;

namespace {

int32_t limitRounded(int32_t x, int32_t bound)
{
    return limit(halveRounded(x), -bound, bound);
}

int32_t finish4092(int32_t x)
{
    // The floor at 0 is needed because filters with negative weights can fall below it beside a
    // bright edge.
    return limit(halveRounded(x), 0, 4092);
}

// The left shift of a detail filter's sums before their fixed right shift.
int32_t derivedShift(int32_t setting)
{
    // Settings 0 .. 6 give shifts 6 .. 0, and larger ones give no shift.
    return setting < 7 ? 6 - setting : 0;
}

// A plane value as the output register holds it: above 4092 it saturates;
// a value with bit 13 set (one that went negative) reads 0.
int32_t planeValue(int32_t v)
{
    if (v > 4092)
        return 4092;
    // In two's complement bit 13 is set for -1 down to -8192, so the test relies on v not going
    // lower.
    return (v & 0x2000) ? 0 : v;
}

// A smoothed colour difference as a magnitude 0 .. 255.
int32_t differenceMagnitude(int32_t v)
{
    // -256 passes this test because its ones' complement magnitude is 255, which still fits.
    if (v < -256 || v > 255)
        return 255;
    return onesMagnitude(v);
}

} // namespace

BayerBlockB::BayerBlockB(const CameraParameterBlock& block, const int32_t* l10, const int32_t* l11,
                         const int32_t* l12, const int32_t* l13, const int32_t* l14, const int32_t* l15,
                         const int32_t* l16, const int32_t* l17, const int32_t* l18, const int32_t* l19,
                         const int32_t* l9, const int32_t* l7, int32_t* l24, int32_t* l27, int32_t* l25,
                         int32_t* l26, int32_t* l28, int32_t* l29, int32_t* l30)
    : m_taps{l10, l11, l12, l13, l14, l15, l16, l17, l18, l19},
      m_l9(l9),
      m_l7(l7),
      m_l24(l24),
      m_l27(l27),
      m_l25(l25),
      m_l26(l26),
      m_l28(l28),
      m_l29(l29),
      m_l30(l30)
{
    const int32_t* P = block.P;
    m_verticalMode = P[126];
    m_verticalPhase = P[18];
    m_smoothing = P[128];
    m_planeFilter = P[124];
    m_exchange = P[8];
    m_offset = P[122] != 0 ? 256 : 128;
    // The mask keeps the mode within 0 .. 7, so the default branch of the luma switch in step
    // stands for mode 7.
    m_lumaVertical = P[132] & 7;
    m_plainPairs = P[130];
    m_lumaPhase = P[16] ^ P[26];
    m_lumaHorizontal = P[134];

    m_first.both = P[420];
    m_first.phase = P[20] ^ P[10];
    m_first.verticalShift = derivedShift(P[422]);
    m_first.horizontalShift = derivedShift(P[424]);
    m_second.both = P[426];
    m_second.phase = P[22] ^ P[12];
    m_second.verticalShift = derivedShift(P[428]);
    m_second.horizontalShift = derivedShift(P[430]);
    // Odd and even weights alternate in the block, P[432] for odd[0], P[434] for even[0] and so
    // on. The first filter has its horizontal weights sign-extended, the second its vertical ones.
    for (int32_t k = 0; k < 4; ++k) {
        m_first.even[k] = P[434 + 4 * k];
        m_first.odd[k] = P[432 + 4 * k];
        m_second.even[k] = signed4(P[466 + 4 * k]);
        m_second.odd[k] = signed4(P[464 + 4 * k]);
    }
    for (int32_t k = 0; k < 8; ++k) {
        m_first.horizontal[k] = signed4(P[448 + 2 * k]);
        m_second.horizontal[k] = P[480 + 2 * k];
    }
    m_firstWeight = P[496];
    m_secondWeight = P[498];

    m_bothDifferences = P[282];
    m_differencePhase = P[24] ^ P[14];
    for (int32_t k = 0; k < 4; ++k)
        m_weight[k] = signed3(P[294 + 2 * k]);
    m_differenceShift = P[286];
    m_sumShift = P[288];
    // The smoothing weights 1, 3, 3, 1 add up to 8, so a shift of 3 keeps the level and a shift of
    // 2 doubles it.
    m_pairSmoothShift = P[290] == 0 ? 3 : 2;
    m_sumSmoothShift = P[292] == 0 ? 3 : 2;
    m_flagOn = P[284];
    m_thresholds = {P[302], P[304], P[306], P[308]};
}

int32_t BayerBlockB::levelFlag(int32_t sa, int32_t sb, int32_t sc, const FlagThresholds& t)
{
    // The levels are tried from the top, and a value equal to a threshold does not pass it. With
    // weak 10 and strong 30 the middle is 20: sa = 25 gives 2, 20 gives 1 and 10 gives 0, if sb
    // and sc stay low.
    if (sa > t.strong || sb > t.strong || sc > t.strongSum)
        return 3;
    const int32_t middle = (t.weak + t.strong) >> 1;
    const int32_t middleSum = (t.weakSum + t.strongSum) >> 1;
    if (sa > middle || sb > middle || sc > middleSum)
        return 2;
    if (sa > t.weak || sb > t.weak || sc > t.weakSum)
        return 1;
    return 0;
}

int32_t BayerBlockB::verticalSum(const DetailFilter& f, const int32_t* t, int32_t rowParity, int32_t columnParity)
{
    const int32_t even = f.even[0] * t[2] + f.even[1] * t[4] + f.even[2] * t[6] + f.even[3] * t[8];
    const int32_t odd = f.odd[0] * t[1] + f.odd[1] * t[3] + f.odd[2] * t[5] + f.odd[3] * t[7];
    int32_t r;
    // Without both, one set of taps is used, and for a fixed row the choice changes with the
    // column parity.
    if (f.both != 0)
        r = even + odd;
    else
        r = rowParity == (f.phase ^ columnParity) ? even : odd;
    // The left shift comes first so that low bits survive: a sum of 100 gives 3 with shift 0 and
    // 200 with shift 6.
    return shiftLeft(r, f.verticalShift) >> 5;
}

int32_t BayerBlockB::horizontalSum(DetailFilter& f, int32_t x)
{
    // The new sample takes weight 0 and the seven before it take weights 1 .. 7. The call also
    // advances the filter's history, so it may run just once per step for each filter.
    int32_t sum = f.horizontal[0] * x;
    for (int32_t k = 1; k < 8; ++k)
        sum += f.horizontal[k] * f.history.at(k);
    f.history.push(x);
    return shiftLeft(sum, f.horizontalShift) >> 4;
}

void BayerBlockB::step()
{
    int32_t t[10];
    for (int32_t k = 0; k < 10; ++k)
        t[k] = *m_taps[k];
    const int32_t rho = *m_l9 & 1;
    const int32_t kappa = *m_l7 & 1;

    // Vertical pair.
    int32_t a = 0, h = 0;
    // a is built from odd taps and h from even ones, and in each mode a flat area of 100 gives 200
    // for both. An unlisted mode leaves both at zero.
    switch (m_verticalMode) {
    case 0:
    case 1:
        a = t[3] + t[5];
        h = 2 * t[4];
        break;
    // Modes 2, 3, 6 and 7 weight the taps so that both sums are centred midway between taps 4 and
    // 5; the other modes are centred on tap 4.
    case 2:
    case 3:
        a = (t[3] + 3 * t[5]) >> 1;
        h = (t[6] + 3 * t[4]) >> 1;
        break;
    case 4:
        a = (t[3] + t[5] + t[7] + t[1]) >> 1;
        h = (t[8] + 2 * (t[6] + t[2] + t[4]) + t[0]) >> 2;
        break;
    case 5:
        a = ((t[1] + t[7]) * 3 + (t[3] + t[5]) * 5) >> 3;
        h = ((t[0] + t[8]) * 3 + (t[6] + t[2]) * 8 + 10 * t[4]) >> 4;
        break;
    case 6:
        a = (t[7] + 3 * t[3] + 4 * t[5]) >> 2;
        h = (t[2] + 3 * t[6] + 4 * t[4]) >> 2;
        break;
    case 7:
        a = ((t[9] + 3 * t[1]) * 5 + 26 * t[7] + 44 * t[5] + 38 * t[3]) >> 6;
        h = ((t[0] + 3 * t[8]) * 5 + 26 * t[2] + 44 * t[4] + 38 * t[6]) >> 6;
        break;
    default:
        break;
    }
    // The exchange follows the row parity, so that each colour stays in its own history from row
    // to row.
    if (m_verticalPhase != rho)
        std::swap(a, h);

    // Horizontal smoothing.
    const int32_t u = m_u.push(halveRounded(h));
    const int32_t v = m_v.push(halveRounded(a));
    int32_t w = m_uHistory.at(2);
    int32_t C = m_vHistory.at(2);
    // The weights 5, 6, 5 over 16 keep the level. They are centred on at(2), the value used
    // without smoothing, so switching it does not move the picture.
    if (m_smoothing & 1) {
        w = halveRounded(((u + m_uHistory.at(4)) * 5 + 6 * m_uHistory.at(2)) >> 3);
        C = halveRounded(((v + m_vHistory.at(4)) * 5 + 6 * m_vHistory.at(2)) >> 3);
    }
    m_uHistory.push(u);
    m_vHistory.push(v);

    // Second smoothing.
    int32_t wv = m_w.at(3);
    int32_t cv = m_C.at(3);
    // Here 7, 2, 7 over 16 are centred on at(3), again the unsmoothed choice.
    if ((m_smoothing >> 1) != 0) {
        wv = halveRounded((7 * (m_w.at(1) + m_w.at(5)) + 2 * m_w.at(3)) >> 3);
        cv = halveRounded((7 * (m_C.at(1) + m_C.at(5)) + 2 * m_C.at(3)) >> 3);
    }
    m_w.push(w);
    m_C.push(C);

    // Colour planes: two horizontal phases of each vertical pair.
    const History<6>& W = m_wv;
    const History<6>& V = m_cv;
    int32_t e, d, c, b;
    // This form uses weights 1, 3, 4 on alternate columns, and both phases are centred three and a
    // half columns back; the other form centres both on at(3). In either one a bit of m_exchange,
    // compared with the column parity, keeps each phase on its own output.
    if (m_planeFilter != 0) {
        d = m_plane[0].push(halveRounded((W.at(6) + 3 * W.at(2) + 4 * W.at(4)) >> 2));
        e = m_plane[1].push(halveRounded((W.at(1) + 3 * W.at(5) + 4 * W.at(3)) >> 2));
        if ((m_exchange & 1) != kappa)
            std::swap(d, e);
        b = m_plane[2].push(halveRounded((V.at(6) + 3 * V.at(2) + 4 * V.at(4)) >> 2));
        c = m_plane[3].push(halveRounded((V.at(1) + 3 * V.at(5) + 4 * V.at(3)) >> 2));
        if (((m_exchange >> 1) & 1) != kappa)
            std::swap(b, c);
    } else {
        e = m_plane[0].push(halveRounded((W.at(1) + W.at(5) + 2 * W.at(3)) >> 1));
        d = m_plane[1].push(halveRounded((7 * (W.at(2) + W.at(4)) + W.at(6) + wv) >> 3));
        if (((m_exchange >> 2) & 1) != kappa)
            std::swap(e, d);
        c = m_plane[2].push(halveRounded((V.at(1) + V.at(5) + 2 * V.at(3)) >> 1));
        b = m_plane[3].push(halveRounded((7 * (V.at(2) + V.at(4)) + V.at(6) + cv) >> 3));
        if (((m_exchange >> 3) & 1) != kappa)
            std::swap(c, b);
    }
    m_wv.push(wv);
    m_cv.push(cv);

    *m_l24 = planeValue(m_planeOut[0].push(e)) - m_offset;
    *m_l27 = planeValue(m_planeOut[1].push(d)) - m_offset;
    *m_l25 = planeValue(m_planeOut[2].push(c)) - m_offset;
    *m_l26 = planeValue(m_planeOut[3].push(b)) - m_offset;

    // Luma, vertical.
    const int32_t t3Late = m_t3Late.push(t[3]);
    const int32_t t6Late = m_t6Late.push(t[6]);
    int32_t pairSum, sideP, sideM;
    // The four taps lie on a diagonal, running from tap 6 now to the delayed tap 3, or from tap 3
    // now to the delayed tap 6. The parities pick the direction.
    if ((m_lumaPhase ^ kappa) == rho) {
        pairSum = m_t4.at(2) + m_t5.at(1);
        sideP = t[6];
        sideM = t3Late;
    } else {
        pairSum = m_t5.at(2) + m_t4.at(1);
        sideP = t[3];
        sideM = t6Late;
    }
    m_t4.push(t[4]);
    m_t5.push(t[5]);
    int32_t vertical;
    // Each mode passes a flat area at its own level. Those with negative weights end in
    // finish4092: in mode 0, taps 4 and 5 at 0 beside taps 3 and 6 at 800 give -100, which becomes
    // 0.
    switch (m_lumaVertical) {
    case 0: vertical = finish4092(((t[4] + t[5]) * 9 - t[6] - t[3]) >> 3); break;
    case 1: vertical = finish4092(((t[4] + t[5]) * 5 - t[6] - t[3]) >> 2); break;
    case 2:
        vertical = finish4092((7 * (t[5] + t[3]) + 24 * t[4] + t[7] + t[1] - 4 * t[2] - 4 * t[6]) >> 4);
        break;
    case 3: vertical = halveRounded(t[4] + t[5]); break;
    case 4: vertical = halveRounded(((t[5] + t[3]) >> 1) + t[4]); break;
    case 5: vertical = t[4]; break;
    case 6: vertical = finish4092((9 * pairSum - sideP - sideM) >> 3); break;
    default:
        vertical = m_plainPairs != 0 ? finish4092(pairSum) : finish4092((5 * pairSum - sideP - sideM) >> 2);
        break;
    }

    // Luma, horizontal.
    const int32_t late = m_lumaLate.push(vertical);
    // Both delays are fed in every mode, though modes 6 and 7 alone read the longer one.
    const int32_t later = m_lumaLater.push(late);
    const int32_t N = m_lumaVertical >= 6 ? later : late;
    const History<6>& n = m_N;
    int32_t luma;
    // The listed modes keep a flat level too. Any other gives luma 0, which leaves the output at
    // minus the offset.
    switch (m_lumaHorizontal) {
    case 0: luma = finish4092((9 * (n.at(4) + n.at(3)) - n.at(5) - n.at(2)) >> 3); break;
    case 1: luma = finish4092((5 * (n.at(4) + n.at(3)) - n.at(5) - n.at(2)) >> 2); break;
    case 2:
        luma = finish4092(
            (7 * (n.at(2) + n.at(4)) + n.at(6) + 24 * n.at(3) + N - 4 * n.at(5) - 4 * n.at(1)) >> 4);
        break;
    case 3: luma = halveRounded(n.at(4) + n.at(3)); break;
    case 4: luma = halveRounded(((n.at(2) + n.at(4)) >> 1) + n.at(3)); break;
    case 5: luma = n.at(1); break;
    default: luma = 0; break;
    }
    m_N.push(N);
    *m_l28 = m_lumaOut.push(luma - m_offset);

    // Luma detail from the two filters.
    const int32_t x = std::min(halveRounded(verticalSum(m_first, t, rho, kappa)), 4092);
    // Filtering runs down the taps first and along the row second, with a limit between them that
    // bounds the sums of the second pass.
    const int32_t S1 = limitRounded(horizontalSum(m_first, x), 4092);
    const int32_t y = limitRounded(verticalSum(m_second, t, rho, kappa), 4092);
    const int32_t S2 = limitRounded(horizontalSum(m_second, y), 4088);
    // This shift and the halving in limitRounded make the weights count in quarters: S1 = 100 and
    // S2 = 200 with weights 4 and 4 give 600, then 300.
    const int32_t X = (S2 * m_secondWeight + S1 * m_firstWeight) >> 1;
    *m_l29 = m_detailOut.push(limitRounded(X, 4088));

    // Colour-difference level flag.
    const int32_t psi = m_differencePhase ^ kappa;
    // The odd taps form o and the even taps z. Unless both are asked for, the parities leave one
    // of them at zero, and dc then follows the other alone.
    const int32_t o =
        (m_bothDifferences != 0 || rho != psi) ? 2 * ((t[5] >> 2) * m_weight[2] + (t[3] >> 2) * m_weight[0]) : 0;
    const int32_t z =
        (m_bothDifferences != 0 || rho == psi) ? 2 * ((t[6] >> 2) * m_weight[3] + (t[4] >> 2) * m_weight[1]) : 0;
    const int32_t da = limit(halveRounded(shiftRight(o, m_differenceShift)), -256, 255);
    const int32_t db = limit(halveRounded(shiftRight(z, m_differenceShift)), -256, 255);
    const int32_t dc = limit(halveRounded(shiftRight(z + o, m_sumShift)), -256, 255);
    const auto smooth = [](History<3>& history, int32_t value, int32_t shift) {
        // A steady value of 40 gives 320, so 40 with shift 3 and 80 with shift 2.
        const int32_t s = (value + 3 * history.at(1) + 3 * history.at(2) + history.at(3)) >> shift;
        history.push(value);
        return differenceMagnitude(s);
    };
    const int32_t sa = smooth(m_da, da, m_pairSmoothShift);
    const int32_t sb = smooth(m_db, db, m_pairSmoothShift);
    const int32_t sc = smooth(m_dc, dc, m_sumSmoothShift);
    *m_l30 = m_flagOut.push(m_flagOn != 0 ? levelFlag(sa, sb, sc, m_thresholds) : 0);
}

} // namespace vize_moriva
