/*
 * Fills a hue and saturation table by sending the colour of each grid cell through two steps. The
 * first mixes the colour differences with coefficients chosen by white-balance mode, and the
 * second pulls the result toward the centre of one of four regions. The parameter setters copy
 * their arrays, so the caller may release them afterwards. Sizes, parameters and mode must all be
 * set before build, which derives the coefficients anew on each call.
 */
#include "engine/tables/HueSaturationBuilders.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EngineResult.h"
#include "engine/tables/HueSaturationTable.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

// Clamped to the 16-bit range, then toward zero.
int32_t toChroma(double v)
{
    return truncToInt32(std::clamp(v, -32768.0, 32767.0));
}

// Wraps on overflow where toChroma clamps: 32767 + 1 gives -32768.
int16_t add16(int32_t a, int32_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a + b));
}

} // namespace

int OlderCameraHueSatBuilder::setSizes(int32_t rows, int32_t cols)
{
    m_rows = rows;
    m_cols = cols;
    return kEngineOk;
}

int OlderCameraHueSatBuilder::setParameterBlocks(const int16_t (&blocks)[6][8], const int16_t (&w13)[4],
                                                 const int16_t (&w1)[4], uint8_t asShot)
{
    std::copy_n(&blocks[0][0], 48, &m_blocks[0][0]);
    std::copy_n(w13, 4, m_w13);
    std::copy_n(w1, 4, m_w1);
    m_asShot = asShot;
    return kEngineOk;
}

int OlderCameraHueSatBuilder::setRegionParameters(const int16_t (&values)[22])
{
    Regions& r = m_regions;
    r.regionsOff = values[0];
    r.referenceCb = values[1];
    r.referenceCr = values[2];
    std::copy_n(values + 3, 3, r.radialGain);
    std::copy_n(values + 6, 4, r.strength);
    std::copy_n(values + 10, 4, r.radiusScale);
    // The last eight values are four centre pairs, cb first and then cr: region 3 takes values 20
    // and 21.
    for (int32_t q = 0; q < 4; ++q) {
        r.centre[q][0] = values[14 + 2 * q];
        r.centre[q][1] = values[15 + 2 * q];
    }
    return kEngineOk;
}

int OlderCameraHueSatBuilder::setWhiteBalanceMode(int32_t mode)
{
    m_whiteBalanceMode = mode;
    return kEngineOk;
}

// Block 0 is a complete as-shot set and is used alone. In the other cases block 1 is the base, and
// either one block or a weighted sum of blocks 2 to 5 is added to it, with weights in 1024ths.
void OlderCameraHueSatBuilder::computeCoefficients()
{
    const int16_t(&p)[6][8] = m_blocks;
    const int32_t m = m_whiteBalanceMode;
    if (m == 1 && m_asShot != 0) {
        std::copy_n(p[0], 8, m_k);
        return;
    }
    if (m == 1 || m == 13) {
        const int16_t* w = m == 1 ? m_w1 : m_w13;
        for (int32_t x = 0; x < 8; ++x)
            m_k[x] = add16(p[1][x], (w[0] * p[2][x] + w[1] * p[3][x] + w[2] * p[4][x] + w[3] * p[5][x]) >> 10);
        return;
    }
    int32_t second = 3;
    if (m == 11)
        second = 2;
    else if (m == 12)
        second = 5;
    else if (m >= 7 && m <= 10)
        second = 4;
    for (int32_t x = 0; x < 8; ++x)
        m_k[x] = add16(p[1][x], p[second][x]);
}

void OlderCameraHueSatBuilder::mixChroma(int32_t u, int32_t v, int32_t flag, int32_t& uOut, int32_t& vOut) const
{
    const int16_t* k = m_k;
    const double a = u / 64.0;
    const double b = v / 64.0;
    const double p = 1.509332 * a + 0.194186 * b; // red minus green
    const double q = 0.509332 * a + 1.194186 * b; // blue minus green
    // The coefficient depends on the sign of the other difference, so opposite hues can be tuned
    // apart. With p = 40, q = -20 and k[2] = 512, s1 is 40 - 10 = 30. The gain after it then goes
    // by the sign of s1 itself.
    const double s1 = p + (q < 0 ? k[2] : k[0]) / 1024.0 * q;
    const double s2 = q + (p < 0 ? k[3] : k[1]) / 1024.0 * p;
    double c = (s1 < 0 ? k[7] : k[5]) / 1024.0 * s1;
    double d = (s2 < 0 ? k[6] : k[4]) / 1024.0 * s2;
    if (flag == 0) {
        c = std::clamp(c, -128.0, 127.0);
        d = std::clamp(d, -128.0, 127.0);
    }
    // From here c plays the part of cr and d that of cb, and the factors turn them back into red
    // and blue differences.
    uOut = toChroma((1.401988 * c + 0.000037 * d) * 64);
    vOut = toChroma((1.771978 * d + 0.000135 * c) * 64);
}

void OlderCameraHueSatBuilder::pullTowardRegion(int32_t u, int32_t v, int32_t& uOut, int32_t& vOut) const
{
    const Regions& r = m_regions;
    if (r.regionsOff != 0) {
        uOut = u;
        vOut = v;
        return;
    }
    const double a = u / 64.0;
    const double b = v / 64.0;
    const double cb = 0.564341 * b - 0.000054 * a;
    const double cr = 0.713273 * a - 0.000015 * b;
    const double rb = r.referenceCb / 64.0;
    const double rr = r.referenceCr / 64.0;
    // The reference point splits the cb/cr plane into four quadrants, and each has its own centre,
    // strength and radius scale.
    const int32_t q = cb >= rb ? (cr >= rr ? 0 : 2) : (cr >= rr ? 1 : 3);

    const double zb = r.centre[q][0] / 64.0;
    const double zr = r.centre[q][1] / 64.0;
    const double t = r.strength[q] / 1024.0;
    const double k = r.radiusScale[q] / 1024.0;
    const double dist = std::sqrt((cr - zr) * (cr - zr) + (cb - zb) * (cb - zb)) * k;
    const double g0 = r.radialGain[0] / 1024.0;
    const double g1 = r.radialGain[1] / 1024.0;
    const double g2 = r.radialGain[2] / 1024.0;
    // The pull changes linearly between fixed distances: g2 at 0, g1 at 16, g0 at 32 and nothing
    // from 64 on. Neighbouring pieces meet at the same value, so no edge shows. At distance 24
    // with g0 = 0.2 and g1 = 0.4 it is 0.2 + 0.2 * 8 * 0.0625 = 0.3.
    double w = 0;
    if (dist < 16)
        w = g1 + (g2 - g1) * (16 - dist) * 0.0625;
    else if (dist < 32)
        w = g0 + (g1 - g0) * (32 - dist) * 0.0625;
    else if (dist < 64)
        w = (64 - dist) * g0 * 0.03125;
    // Within 0..1 the colour moves toward the centre without passing it or being pushed away. With
    // a centre of 20, a cb of 40 and w = 0.25 the result is 35.
    w = std::clamp(w * t, 0.0, 1.0);

    const double cb2 = (cb - zb) * (1 - w) + zb;
    const double cr2 = (cr - zr) * (1 - w) + zr;
    uOut = toChroma((0.000037 * cb2 + 1.401988 * cr2) * 64);
    vOut = toChroma((1.771978 * cb2 + 0.000135 * cr2) * 64);
}

int OlderCameraHueSatBuilder::build(HueSaturationTable& table, int32_t flag)
{
    if (table.rows() < m_rows || table.cols() < m_cols)
        return kEngineNotAvailable;
    // Each cell's own coordinates are the input of the mapping. Without this reset a second build
    // would map colours that were already mapped.
    table.initCoordinates();
    computeCoefficients();
    for (int32_t i = 0; i < m_rows; ++i) {
        for (int32_t j = 0; j < m_cols; ++j) {
            const HueSaturationTable::Target cell = table.cell(i, j);
            int32_t u1, v1, u2, v2;
            mixChroma(cell.u, cell.v, flag, u1, v1);
            pullTowardRegion(u1, v1, u2, v2);
            // The casts to uint16_t stop a negative u from spilling its sign bits into v: u = -1
            // and v = 2 pack to 0x0002FFFF.
            const uint32_t packed = static_cast<uint16_t>(u2) | (uint32_t{static_cast<uint16_t>(v2)} << 16);
            table.setCell(i, j, static_cast<int32_t>(packed), 0);
        }
    }
    return kEngineOk;
}

int NewerCameraHueSatBuilder::setSizes(int32_t rows, int32_t cols)
{
    m_rows = rows;
    m_cols = cols;
    return kEngineOk;
}

int NewerCameraHueSatBuilder::build(HueSaturationTable&)
{
    return kEngineOk;
}

} // namespace vize_moriva
