#pragma once
// The constants of the key stream that scrambles the private data of RAW
// files. The engine's KeyStream and the test-fixture writer both take them
// from here, so that a file scrambled by one is unscrambled by the other.
//
// The stream keeps a ring of kKeyStreamRingSize 32-bit words:
//   - seeding: four words by the linear congruential recurrence
//       x = x * kKeyStreamSeedMultiplier + kKeyStreamSeedIncrement
//     starting from the seed (word 0 is the first result, not the seed
//     itself); word 3 then takes bit 31 of (word kKeyStreamMixTapA XOR word
//     kKeyStreamMixTapB) into its own bit 31 by exclusive-or;
//   - the words 4 to 126 follow three at a time: for k = 4, 7, … 124 and
//     j = 0, 1, 2 (computed in that order, each from words already made)
//       w[k + j] = (w[k + j - kKeyStreamFillLagLeft] << 1)
//                ^ (w[k + j - kKeyStreamFillLagRight] >> 1)
//                ^ w[k + j - kKeyStreamFillLagXor];
//   - the position starts at 127, so the first stream word lands in the
//     last ring slot;
//   - each stream word is ring[(p - kKeyStreamFarTap) mod 128] XOR
//     ring[(p - kKeyStreamNearTap) mod 128], stored at ring[p mod 128]
//     before p advances; it is XOR-ed into four bytes, most significant
//     byte first.
//
// Changing any value here makes every scrambled file written before
// unreadable.

#include <cstdint>

namespace vize_moriva {

inline constexpr int32_t kKeyStreamRingSize = 128;

inline constexpr uint32_t kKeyStreamSeedMultiplier = 1664525u;
inline constexpr uint32_t kKeyStreamSeedIncrement = 1013904223u;
inline constexpr int32_t kKeyStreamMixTapA = 0;
inline constexpr int32_t kKeyStreamMixTapB = 2;

inline constexpr int32_t kKeyStreamFillLagLeft = 4;
inline constexpr int32_t kKeyStreamFillLagRight = 3;
inline constexpr int32_t kKeyStreamFillLagXor = 1;

inline constexpr int32_t kKeyStreamFirstPosition = 127;
inline constexpr int32_t kKeyStreamFarTap = 127;
inline constexpr int32_t kKeyStreamNearTap = 31;

} // namespace vize_moriva
