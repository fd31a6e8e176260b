/*
 * Maps values through a piecewise linear curve and back, with segments that widen as the input
 * grows. The constructor fixes the input breakpoints, and load supplies the heights that forward
 * and inverse both interpolate between, so it has to run before either.
 */
#include "engine/core/GammaSegmentCurve.h"

#include <cmath>

#include "engine/core/EngineArithmetic.h"

namespace vize_moriva {

GammaSegmentCurve::GammaSegmentCurve() : m_y{}
{
    // 32 breakpoints 2 apart, then 16 each at steps 4 .. 32, then 8 each at
    // steps 128 .. 1024.
    int32_t k = 0;
    int32_t x = 0;
    const auto run = [&](int32_t count, int32_t step) {
        for (int32_t i = 0; i < count; ++i, x += step)
            m_x[k++] = x;
    };
    run(32, 2);
    for (int32_t step = 4; step <= 32; step *= 2)
        run(16, step);
    for (int32_t step = 128; step <= 1024; step *= 2)
        run(8, step);
    m_x[k] = x; // 16384
}

void GammaSegmentCurve::load(const uint16_t* dataSet)
{
    for (int32_t k = 0; k < kSegmentCount; ++k)
        m_y[k] = dataSet[128 + k] / 4.0;
    // Integer division drops the quarters that the other heights keep: a sum of 4099 gives 1024.
    m_y[kSegmentCount] = (int32_t{dataSet[127]} + int32_t{dataSet[255]}) / 4;
}

int32_t GammaSegmentCurve::forward(double x) const
{
    int32_t k = 0;
    // An x on a breakpoint takes the segment below it; beyond 16384 the last segment is extended,
    // below 0 the first.
    while (k < kSegmentCount - 1 && !(x <= m_x[k + 1]))
        ++k;
    const double slope = (m_y[k + 1] - m_y[k]) / (m_x[k + 1] - m_x[k]);
    return truncToInt32(m_y[k] + slope * (x - m_x[k]) + 0.5);
}

double GammaSegmentCurve::inverse(double y) const
{
    if (y == 0)
        return 0;
    const double m = std::fabs(y);
    int32_t i = 0;
    // Stopping at the first height not below m keeps the divisor further down above zero, even on
    // flat stretches.
    while (i < kSegmentCount && m_y[i] < m)
        ++i;
    double x;
    if (i == 0)
        x = 0; // the curve starts at or above m
    else if (i == kSegmentCount)
        x = 2.0 * m_x[kSegmentCount]; // never reached: beyond every breakpoint
    else
        x = m_x[i - 1] + (m - m_y[i - 1]) / (m_y[i] - m_y[i - 1]) * (m_x[i] - m_x[i - 1]);
    return y < 0 ? -x : x;
}

} // namespace vize_moriva
