#pragma once
// Conversions of doubles to integers that are defined for every input.
//
// The table builders and format readers compute in double precision and
// store integers. A plain cast is undefined in C++ when the value lies
// outside the target type (and NaN always does), so every such store goes
// through one of these: values beyond the range give the nearest end of the
// range, NaN gives 0. Inside the range they are exactly the cast
// (truncation toward zero) or the nearest integer, ties to even; neither
// depends on the rounding mode of the calling thread.

#include <cmath>
#include <cstdint>

namespace vize_moriva {

// Toward zero, limited to the signed 32-bit range.
inline int32_t truncToInt32(double v)
{
    if (!(v > -2147483649.0))
        return std::isnan(v) ? 0 : INT32_MIN;
    if (v >= 2147483648.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Toward zero, limited to the signed 16-bit range.
inline int16_t truncToInt16(double v)
{
    if (!(v > -32769.0))
        return std::isnan(v) ? 0 : INT16_MIN;
    if (v >= 32768.0)
        return INT16_MAX;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

// The nearest integer, ties to even, limited to the signed 32-bit range.
// floor and the subtraction below are exact, so the rounding mode of the
// thread plays no part.
inline int32_t nearestEvenToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -2147483648.5)
        return INT32_MIN;
    if (v >= 2147483647.5)
        return INT32_MAX;
    const double below = std::floor(v);
    const double fraction = v - below;
    int64_t n = static_cast<int64_t>(below);
    if (fraction > 0.5 || (fraction == 0.5 && (n & 1) != 0))
        ++n;
    return static_cast<int32_t>(n);
}

} // namespace vize_moriva
