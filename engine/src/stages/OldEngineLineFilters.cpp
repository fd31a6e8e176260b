/*
 * Turns rows of luma and chroma bytes into 16-bit output lines, one row per process call.
 * ChromaRegionFilter and LumaLineBuffer keep the last five rows in rings, and the luma filters
 * that look up and down read the buffer through a ring index of their own, so they have to run
 * once per row, after the buffer has taken it. The column filter feeds the row smoother and the
 * row curvature, and the smoother feeds the gain curve. ApertureFilter adds the gained detail to
 * the denoised luma, with region sums from the chroma side steering both.
 */
#include "engine/stages/OldEngineLineFilters.h"

#include <algorithm>

#include "engine/core/EngineResult.h"

namespace vize_moriva {

using namespace old_engine;

namespace {

// Runs before a process method touches its output or ring, so a refused range leaves the filter as
// it was.
void checkRange(int32_t first, int32_t last)
{
    if (!oldEngineLineRangeFits(first, last))
        throw error(kEngineNotAvailable);
}

int32_t clamp8(int32_t v)
{
    return limit(v, 0, 255);
}

int32_t clamp16u(int32_t v)
{
    return limit(v, 0, 65535);
}

int32_t advance(int32_t ring)
{
    return ring == kOldEngineRingLines - 1 ? 0 : ring + 1;
}

// Gives a line defined contents before its first row. Positions outside the processed range keep
// this 255, and horizontal taps pick it up near the ends, so the caller's range has to be wider
// than the columns it uses.
template <class Line>
void fill255(Line& line)
{
    line.fill(255);
}

// The five-line window of a luma ring at ring index r: window line k is
// ring line (r + k) mod 5.
struct LumaWindow {
    const LumaLineBuffer& luma;
    // The reading filter's own index, not the buffer's write index: k = 0 is the oldest line and k
    // = 4 the newest only while both advance once per row.
    int32_t ring;
    const OldEngineLine<uint8_t>& operator[](int32_t k) const { return luma.line(ring + k); }
};

// Horizontal smoothing shared by both row smoothers: three taps (1 2 1,
// shifted by shortShift) or five (1 4 6 4 1, shifted by longShift), rounded.
int32_t rowSmooth(const OldEngineLine<int32_t>& in, int32_t i, bool shortFilter, int32_t shortShift,
                  int32_t longShift)
{
    // The taps add up to 4 or 16 and the halving below counts as one more shift, so shifts 3 and 5
    // divide the input scale by 4, while shifts 1 and 3 keep it.
    const int32_t v = shortFilter ? (in[i - 1] + 2 * in[i] + in[i + 1]) >> shortShift
                                  : (6 * in[i] + 4 * (in[i - 1] + in[i + 1]) + in[i - 2] + in[i + 2]) >> longShift;
    return halveRounded(v);
}

} // namespace

// ---------------------------------------------------------------------------
// ChromaRegionFilter

ChromaRegionFilter::ChromaRegionFilter(const CameraParameterBlock& block)
{
    const int32_t* P = block.P;
    m_invert = P[204];
    m_fixed = P[210];
    m_fixedCb = P[212] & 0xFF;
    m_fixedCr = P[214] & 0xFF;
    // Splits and centres are signed, on the scale of the byte minus 128.
    m_splitCb = P[346];
    m_splitCr = P[348];
    for (int32_t k = 0; k < 4; ++k) {
        m_gain[k] = P[358 + 2 * k];
        m_centre[k] = P[366 + 2 * k];
        m_centre[k + 4] = P[374 + 2 * k];
        // The strength curve of region k: B at the far edge of the middle
        // classes, A at the edge of the near class, rising to D + A at the
        // centre.
        const int32_t strength = P[350 + 2 * k];
        m_near[k] = (strength * P[342]) >> 6;
        // Slopes are stored doubled because process halves the product. If the terms with P[342]
        // and P[344] come to 20 and 40, the slope is 40 and w is 20 at t = 16, 30 at t = 8 and 40
        // at t = 0.
        m_nearSlope[k] = ((strength * P[344]) >> 6) * 2 - 2 * m_near[k];
        m_far[k] = (strength * P[340]) >> 6;
        m_middleSlope[k] = shiftLeft(m_near[k] - m_far[k], 1);
    }
    m_enabled = P[382];
    m_bypass = P[384];
    for (auto& line : m_colour)
        fill255(line);
    for (auto& line : m_flags)
        fill255(line);
}

// Writes one Cb, Cr pair and one flag per two positions. OldEngineStage reads Cb from even
// positions, so first has to be even; if last is even too, the pair reaches last + 1.
void ChromaRegionFilter::process(const OldEngineLine<uint16_t>& colour, int32_t first, int32_t last)
{
    checkRange(first, last);
    OldEngineLine<uint16_t>& out = m_colour[m_ring];
    OldEngineRegionLine<uint8_t>& flags = m_flags[m_ring];
    for (int32_t i = first; i <= last; i += 2) {
        int32_t cb = colour[i] & 0xFF;
        int32_t cr = colour[i + 1] & 0xFF;
        if (m_fixed == 1) {
            cb = m_fixedCb;
            cr = m_fixedCr;
        }
        if (m_invert == 1) {
            cb ^= 0xFF;
            cr ^= 0xFF;
        }

        int32_t e = cb - 128;
        int32_t f = cr - 128;
        // Bit 0 means Cb is below its split and bit 1 means Cr is, which gives four regions.
        const int32_t k = 2 * (f < m_splitCr ? 1 : 0) + (e < m_splitCb ? 1 : 0);
        e -= m_centre[k];
        f -= m_centre[k + 4];

        // Distance from the region's centre: about the length of (e, f).
        const int32_t a = onesMagnitude(e);
        const int32_t b = onesMagnitude(f);
        const int32_t s1 = (onesMagnitude(a - b) * 3) >> 1;
        const int32_t s2 = onesMagnitude(2 * a - b);
        const int32_t s3 = onesMagnitude(a - 2 * b);
        // Avoids a square root and comes out near 1.6 times the Euclidean length, a factor the
        // gain can take up: e = 40, f = 0 gives 40 plus half of (60 + 40 + 80) >> 2, about 63.
        const int32_t d = b + halveRounded((s1 + s3 + s2) >> 2) + a;
        const int32_t t = std::min((d * m_gain[k]) >> 5, 1023);

        int32_t cls, w;
        // Far from the centre w = 1 leaves v at 255, almost no pull. The pieces below join up:
        // both formulas give m_far at t = 32 and m_near at t = 16.
        if (t >= 64) {
            cls = 0, w = 1;
        } else if (t >= 32) {
            cls = 1, w = halveRounded(((64 - t) * m_far[k]) >> 4);
        } else if (t >= 16) {
            cls = 2, w = halveRounded(((32 - t) * m_middleSlope[k]) >> 4) + m_far[k];
        } else {
            cls = 3, w = halveRounded(((16 - t) * m_nearSlope[k]) >> 4) + m_near[k];
        }
        // Clears only the class. The weight w is already set, so a region with its bit off still
        // pulls its colour but adds nothing to the region sums.
        if (((m_enabled >> k) & 1) == 0)
            cls = 0;
        flags[i / 2] = static_cast<uint8_t>(cls);

        if (m_bypass == 0) {
            // Scales the offset from the region's centre by v / 256, so a larger w draws the
            // colour closer: w = 64 gives v = 192, and an offset of 40 becomes 30.
            const int32_t v = clamp8(256 - w);
            cb = clamp8(m_centre[k] + ((v * e) >> 8) + 128);
            cr = clamp8(m_centre[k + 4] + ((v * f) >> 8) + 128);
        }
        // Widens the byte to 16 bits, 128 to 32704 and 255 to 65153, the same form ApertureFilter
        // gives the luma.
        out[i] = static_cast<uint16_t>(cb * 256 - (cb >> 1));
        out[i + 1] = static_cast<uint16_t>(cr * 256 - (cr >> 1));
    }
    m_ring = advance(m_ring);
}

// ---------------------------------------------------------------------------
// LumaLineBuffer

LumaLineBuffer::LumaLineBuffer(const CameraParameterBlock& block) : m_mask(block.P[206]), m_invert(block.P[208])
{
    for (auto& line : m_lines)
        fill255(line);
}

void LumaLineBuffer::process(const OldEngineLine<uint16_t>& luma, int32_t first, int32_t last)
{
    checkRange(first, last);
    OldEngineLine<uint8_t>& out = m_lines[m_ring];
    for (int32_t i = first; i <= last; ++i) {
        int32_t x = luma[i] & 0xFF;
        // Masking comes before inversion: 200 is cut to 192, then inverted to 63.
        if (m_mask == 1)
            x &= 0xE0;
        if (m_invert == 1)
            x = 255 - x;
        out[i] = static_cast<uint8_t>(x);
    }
    m_ring = advance(m_ring);
}

// ---------------------------------------------------------------------------
// RegionFlagSum

RegionFlagSum::RegionFlagSum(const CameraParameterBlock& /*block*/)
{
    fill255(m_sums);
}

// Adds three flags across and five lines down, at most 45 once all of them hold classes. Ring
// order does not matter to a sum, but five rows must have passed the chroma filter first, or the
// initial 255s are added in.
void RegionFlagSum::process(const ChromaRegionFilter& regions, int32_t first, int32_t last)
{
    checkRange(first, last);
    for (int32_t i = first; i <= last; ++i) {
        const int32_t j = i / 2;
        int32_t sum = 0;
        for (int32_t line = 0; line < kOldEngineRingLines; ++line) {
            const OldEngineRegionLine<uint8_t>& flags = regions.regionFlags(line);
            sum += flags[j - 1] + flags[j] + flags[j + 1];
        }
        m_sums[j] = static_cast<uint16_t>(sum);
    }
}

// ---------------------------------------------------------------------------
// LumaColumnFilter

LumaColumnFilter::LumaColumnFilter(const CameraParameterBlock& block)
    : m_centreOnly(block.P[552]), m_short(block.P[560])
{
    fill255(m_out);
}

void LumaColumnFilter::process(const LumaLineBuffer& luma, int32_t first, int32_t last)
{
    checkRange(first, last);
    const LumaWindow L{luma, m_ring};
    for (int32_t i = first; i <= last; ++i) {
        // All three forms have a gain of 4, so later filters see one scale whichever is chosen: a
        // flat luma of 100 gives 400.
        if (m_centreOnly == 1)
            m_out[i] = 4 * L[2][i];
        else if (m_short == 1)
            m_out[i] = L[3][i] + 2 * L[2][i] + L[1][i];
        else
            m_out[i] = halveRounded(((L[4][i] + L[0][i]) >> 1) + 2 * (L[3][i] + L[1][i]) + 3 * L[2][i]);
    }
    m_ring = advance(m_ring);
}

// ---------------------------------------------------------------------------
// LumaRowCurvature

LumaRowCurvature::LumaRowCurvature(const CameraParameterBlock& block) : m_distance2(block.P[554])
{
    fill255(m_out);
}

void LumaRowCurvature::process(const OldEngineLine<int32_t>& in, int32_t first, int32_t last)
{
    checkRange(first, last);
    // The shift and the halving in the loop take out the column filter's gain of 4. A lone column
    // of 400 between zeros gives 200, what LumaColumnCurvature gives for a lone line of 100.
    const int32_t step = m_distance2 == 1 ? 2 : 1;
    for (int32_t i = first; i <= last; ++i)
        m_out[i] = halveRounded((2 * in[i] - in[i - step] - in[i + step]) >> 1);
}

// ---------------------------------------------------------------------------
// LumaRowSmoother

LumaRowSmoother::LumaRowSmoother(const CameraParameterBlock& block) : m_short(block.P[564])
{
    fill255(m_out);
}

void LumaRowSmoother::process(const OldEngineLine<int32_t>& in, int32_t first, int32_t last)
{
    // Shifts 3 and 5 bring the column filter's output back to the byte scale on which
    // LevelGainCurve places its knees.
    checkRange(first, last);
    for (int32_t i = first; i <= last; ++i)
        m_out[i] = clamp8(rowSmooth(in, i, m_short == 1, 3, 5));
}

// ---------------------------------------------------------------------------
// LevelGainCurve

LevelGainCurve::LevelGainCurve(const CameraParameterBlock& block)
    : m_base(block.P[530]),
      m_brightSlope(block.P[532]),
      m_brightKnee(block.P[534]),
      m_darkSlope(block.P[536]),
      m_darkKnee(block.P[538])
{
    fill255(m_out);
}

void LevelGainCurve::process(const OldEngineLine<int32_t>& in, int32_t first, int32_t last)
{
    checkRange(first, last);
    for (int32_t i = first; i <= last; ++i) {
        // The gain is m_base where neither knee is passed, and a slope setting of 0 still acts, at
        // half a step per level. With base 64, dark knee 10 and dark slope 1, an input of 30 gives
        // 128 - 2 * 10 = 108, halved to 54.
        const int32_t up = (m_brightSlope + 1) * std::max(in[i] - 4 * m_brightKnee - 3, 0);
        const int32_t low = 2 * m_base - (m_darkSlope + 1) * std::max(4 * m_darkKnee - in[i], 0);
        m_out[i] = clamp8(halveRounded(low + up));
    }
}

// ---------------------------------------------------------------------------
// LumaColumnCurvature

LumaColumnCurvature::LumaColumnCurvature(const CameraParameterBlock& block) : m_distance2(block.P[558])
{
    fill255(m_out);
}

void LumaColumnCurvature::process(const LumaLineBuffer& luma, int32_t first, int32_t last)
{
    checkRange(first, last);
    const LumaWindow L{luma, m_ring};
    const int32_t above = m_distance2 == 1 ? 0 : 1;
    const int32_t below = m_distance2 == 1 ? 4 : 3;
    for (int32_t i = first; i <= last; ++i)
        m_out[i] = 2 * L[2][i] - L[below][i] - L[above][i];
    m_ring = advance(m_ring);
}

// ---------------------------------------------------------------------------
// AdaptiveNoiseFilter

AdaptiveNoiseFilter::AdaptiveNoiseFilter(const CameraParameterBlock& block)
    : m_brightLimits(block.P[310]),
      m_on(block.P[312]),
      m_patternE(block.P[314]),
      m_patternF(block.P[316]),
      m_emptyWeight(block.P[320]),
      m_centreWeight(block.P[322]),
      m_tolerance{block.P[330], block.P[328], block.P[326], block.P[324]},
      m_fixedPattern(block.P[332]),
      m_regionWeight(block.P[334]),
      m_regionShift(block.P[336]),
      m_pattern(block.P[338])
{
    fill255(m_out);
}

void AdaptiveNoiseFilter::process(const OldEngineRegionLine<uint16_t>& regionSums, const LumaLineBuffer& luma,
                                  int32_t first, int32_t last)
{
    checkRange(first, last);
    // The middle three lines of the five-line window.
    const OldEngineLine<uint8_t>& W0 = luma.line(m_ring + 1);
    const OldEngineLine<uint8_t>& W1 = luma.line(m_ring + 2);
    const OldEngineLine<uint8_t>& W2 = luma.line(m_ring + 3);
    const int32_t limits[3] = {m_brightLimits != 0 ? 64 : 32, m_brightLimits != 0 ? 128 : 64,
                               m_brightLimits != 0 ? 192 : 128};

    for (int32_t i = first; i <= last; ++i) {
        const int32_t b = W1[i];
        // Listed in raster order, so neighbours k and 7 - k lie opposite each other; the pairing
        // below relies on it.
        const int32_t nb[8] = {W0[i - 1], W0[i], W0[i + 1], W1[i - 1], W1[i + 1], W2[i - 1], W2[i], W2[i + 1]};

        // Tolerance by the centre's brightness.
        int32_t band = 0;
        // A centre of 100 lands in band 2 with limits 32, 64, 128 and in band 1 with 64, 128, 192.
        while (band < 3 && b >= limits[band])
            ++band;
        const int32_t tolerance = m_tolerance[band];
        bool flag[8];
        // Counted before the pattern rewrites the flags, because the centre weight below also
        // depends on how many neighbours were similar.
        int32_t count = 0;
        for (int32_t k = 0; k < 8; ++k) {
            flag[k] = magnitude(b - nb[k]) <= tolerance;
            count += flag[k] ? 1 : 0;
        }

        // The pattern of neighbours that take part.
        if (m_on == 0) {
            std::fill(flag, flag + 8, false);
        } else if (m_fixedPattern == 1) {
            for (int32_t k = 0; k < 8; ++k)
                flag[k] = ((m_pattern >> k) & 1) != 0;
        } else if (m_patternE != 0 || m_patternF != 0) {
            // The similar neighbours are kept as they are only with m_patternE at 0. If none is
            // similar, the next branch takes the four direct neighbours instead.
            if ((m_patternF & 1) && m_patternE == 0 && count > 0) {
                // the flags stay
            } else if ((m_patternF & 1) && count == 0) {
                for (int32_t k = 0; k < 8; ++k)
                    flag[k] = k == 1 || k == 3 || k == 4 || k == 6;
            } else {
                // A neighbour takes part only if its opposite is similar too, which keeps the mean
                // balanced about the centre.
                for (int32_t k = 0; k < 4; ++k) {
                    const bool both = flag[k] && flag[7 - k];
                    flag[k] = flag[7 - k] = both;
                }
            }
        }

        // Centre weight.
        int32_t H;
        // High region sums lower the centre weight and so smooth more: 45 shifted by 2 takes 11
        // off a weight of 16, leaving 5. The floor of 1 keeps that weight from vanishing.
        if (m_on == 1 && m_patternF == 1 && count == 0)
            H = m_emptyWeight;
        else if (m_regionWeight != 0)
            H = std::max(1, m_centreWeight - shiftRight(regionSums[i / 2] & 0xFF, 4 - m_regionShift));
        else
            H = m_centreWeight;

        int32_t n = H;
        int32_t sum = H * b;
        for (int32_t k = 0; k < 8; ++k)
            if (flag[k]) {
                ++n;
                sum += nb[k];
            }
        // Replaces a division and keeps the fraction by scaling to 256 per level. Weight 6 on 100
        // plus two neighbours of 110 gives sum 820 and n = 8, so 820 * 1024 >> 5 = 26240, which is
        // 102.5 * 256. Totals above 31 give 0.
        const int32_t R = n <= 31 ? reciprocal8192(n) : 0;
        m_out[i] = static_cast<uint16_t>(clamp16u((sum * R) >> 5));
    }
    m_ring = advance(m_ring);
}

// ---------------------------------------------------------------------------
// CurvatureRowSmoother

CurvatureRowSmoother::CurvatureRowSmoother(const CameraParameterBlock& block) : m_short(block.P[556])
{
    fill255(m_out);
}

void CurvatureRowSmoother::process(const OldEngineLine<int32_t>& in, int32_t first, int32_t last)
{
    // Shifts 1 and 3 keep the scale, and the result stays unclamped because curvature is signed.
    checkRange(first, last);
    for (int32_t i = first; i <= last; ++i)
        m_out[i] = rowSmooth(in, i, m_short == 1, 1, 3);
}

// ---------------------------------------------------------------------------
// ApertureFilter

ApertureFilter::ApertureFilter(const CameraParameterBlock& block)
    : m_columnCoeff(block.P[526]),
      m_rowCoeff(block.P[528]),
      m_scalePositive(block.P[540]),
      m_scaleNegative(block.P[542]),
      m_coring(block.P[544]),
      m_kneeShift(block.P[546]),
      m_knee(block.P[548]),
      m_regionDamping(block.P[562]),
      m_regionGain(block.P[566])
{
    fill255(m_out);
}

void ApertureFilter::process(const OldEngineRegionLine<uint16_t>& regionSums, const OldEngineLine<int32_t>& rowDetail,
                             const OldEngineLine<int32_t>& gain, const OldEngineLine<int32_t>& columnDetail,
                             const OldEngineLine<uint16_t>& denoisedLuma, int32_t first, int32_t last)
{
    checkRange(first, last);
    const int32_t coring = m_coring * 256;
    const int32_t knee = m_knee * 512;
    for (int32_t i = first; i <= last; ++i) {
        const int32_t h = coeffMultiply(rowDetail[i], m_rowCoeff) + coeffMultiply(columnDetail[i], m_columnCoeff);
        const int32_t p = h * gain[i];
        // The limits sit where the shift would reach 511 either way, since 32703 >> 6 is still
        // 510, so x stays within +-511.
        const int32_t x = p > 32703 ? 511 : (p < -32640 ? -511 : p >> 6);

        int32_t y;
        if (m_regionDamping == 1) {
            // Detail fades as the region sum grows: q = 512 leaves a factor of 31 against 64
            // undamped, and from q = 1008 nothing is left.
            const int32_t q = regionSums[i / 2] * m_regionGain;
            y = q >= 1024 ? 0 : x * (63 - (q >> 4));
        } else {
            y = x * 64;
        }

        // Coring: toward 0, never across it.
        if (y < 0)
            y = std::min(y + coring, 0);
        else if (y > 0)
            y = std::max(y - coring, 0);

        // Knee: the part beyond +-knee shifted down.
        const int32_t sign = y < 0 ? -1 : (y > 0 ? 1 : 0);
        // With knee 512 and shift 1, y = 1000 has 488 beyond the knee, halved to 244, and ends at
        // 756. For y = 300, z is -212, against the sign, so y comes back unchanged.
        int32_t z = y - sign * knee;
        if ((z < 0 && sign < 0) || (z > 0 && sign > 0))
            z = shiftRight(z, m_kneeShift);
        y = z + sign * knee;

        // Positive and negative detail scale separately: y = 400 becomes 364 for setting 1, 200
        // for 2 and 100 for the default.
        switch (y < 0 ? m_scaleNegative : m_scalePositive) {
        case 0: break;
        case 1: y = (y >> 1) + (y >> 2) + 64; break;
        case 2: y >>= 1; break;
        default: y >>= 2; break;
        }

        // Detail can push v past either end, hence the clamp. Taking off v >> 9 mirrors the chroma
        // widening: 65280 becomes 65153.
        const int32_t v = denoisedLuma[i] + y;
        m_out[i] = static_cast<uint16_t>(clamp16u(v - (v >> 9)));
    }
}

} // namespace vize_moriva
