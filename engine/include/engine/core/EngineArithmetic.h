#pragma once
// The engine's 32-bit fixed-point arithmetic on values that may come from
// files.
//
// The camera's processing computes with 32-bit intermediates. Where a
// camera value read from a file can make such an intermediate overflow,
// signed overflow would be undefined in C++; the code computes in 64 bits
// and keeps the low 32 bits, which is what the 32-bit arithmetic gives.
// Reals are stored through the conversions of records/FloatToInt.h.

#include <cstdint>

#include "records/FloatToInt.h"

namespace vize_moriva {

// v limited to lo..hi.
constexpr int32_t clampInt32(int64_t v, int32_t lo, int32_t hi)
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
