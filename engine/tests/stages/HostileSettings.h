#pragma once
// Camera settings as a damaged or hostile file could carry them, for the
// tests that run the old path's blocks and filters over any values.

#include <cstdint>
#include <random>

#include "engine/core/CameraParameterSet.h"

namespace vize_moriva::test {

// Round by round: every field any 32-bit value, a small signed value, or a
// value of two bits (which reaches the flags and modes).
inline CameraParameterBlock hostileSettings(std::mt19937& random, int32_t round)
{
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(-300, 300);
    std::uniform_int_distribution<int32_t> bits(0, 3);
    CameraParameterBlock p;
    for (int32_t& field : p.P)
        field = round % 3 == 0 ? any(random) : (round % 3 == 1 ? small(random) : bits(random));
    return p;
}

} // namespace vize_moriva::test
