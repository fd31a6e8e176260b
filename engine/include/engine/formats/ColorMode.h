#pragma once
// The colour modes of the maker's cameras: numbers 0 to 17 and their names.
//
// The names stand as texts inside the private data of RAW files (each mode
// block is named), which is why the engine maps both ways. Mode 1
// ("AsShot") stands for the camera's own recorded settings.

#include <cstdint>

namespace vize_moriva {

inline constexpr int32_t kColorModeUnknown = 0;
inline constexpr int32_t kColorModeAsShot = 1;
inline constexpr int32_t kColorModeStandard = 2;
inline constexpr int32_t kColorModeReal = 3;
inline constexpr int32_t kColorModeVivid = 4;
inline constexpr int32_t kColorModeAdobeRgb = 5;
inline constexpr int32_t kColorModeNone = 6;
inline constexpr int32_t kColorModeNeutral = 7;
inline constexpr int32_t kColorModePortrait = 8;
inline constexpr int32_t kColorModeLandscape = 9;
inline constexpr int32_t kColorModeClear = 10;
inline constexpr int32_t kColorModeDeep = 11;
inline constexpr int32_t kColorModeLight = 12;
inline constexpr int32_t kColorModeSunset = 13;
inline constexpr int32_t kColorModeNightview = 14;
inline constexpr int32_t kColorModeAutumnleaves = 15;
inline constexpr int32_t kColorModeBw = 16;
inline constexpr int32_t kColorModeSepia = 17;
inline constexpr int32_t kColorModeCount = 18;

// The number of a name, compared without regard to letter case; "Adobe"
// also names 5. 0 for any other text and for null.
int32_t colorModeFromName(const char* name);

// The name of 1 to 17; "Unknown" for every other number.
const char* colorModeName(int32_t mode);

} // namespace vize_moriva
