#pragma once
// The engine's integer conversions of real and wide intermediate values.
//
// The table builders compute in double precision and store their results
// as integers truncated toward zero. In C++ converting a real that does not
// fit the integer (an infinity from a division by a value read from a file,
// a NaN, a huge product) is undefined, so every such conversion goes
// through truncToInt32, which defines those results: toward zero inside the
// range, the nearest limit outside it, 0 for a NaN. Fixed-point code whose
// 32-bit intermediates may overflow on hostile values computes in 64 bits
// and keeps the low 32 bits with wrap32, which is what the 32-bit
// arithmetic of the camera's own processing gives.

#include <cmath>
#include <cstdint>
#include <limits>

namespace vize_moriva {

// v truncated toward zero; INT32_MAX above the range (+infinity included),
// INT32_MIN below it, 0 for a NaN.
inline int32_t truncToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// v limited to lo..hi.
inline int32_t clampInt32(int64_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : static_cast<int32_t>(v));
}

// The low 32 bits of v as a signed value.
constexpr int32_t wrap32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// a * b in 32-bit arithmetic: the low 32 bits of the product.
constexpr int32_t mul32(int32_t a, int32_t b)
{
    return wrap32(int64_t{a} * b);
}

} // namespace vize_moriva
