#pragma once
// The maker's three RAW container formats and how the engine tells them
// apart.
//
// All three are TIFF files whose EXIF directory carries a maker note (an
// IFD without a header). The maker note's tag 0xB000 holds the format
// version bytes: (1 or 2, …) a .QM2 file, (3, 0 or less) a .VZK file; .QMT
// files have no such tag and mark themselves with byte 3 of the maker
// note's tag 3. Files of the camera model "VAVO-R420" are refused.

#include <cstdint>

namespace vize_moriva {

// Format types.
inline constexpr int32_t kFormatQmt = 1;
inline constexpr int32_t kFormatQm2 = 2;
inline constexpr int32_t kFormatVzk = 3;

// Results of detectRawFormat besides the format types.
inline constexpr int32_t kDetectNotRaw = 0;          // no RAW image of a known format
inline constexpr int32_t kDetectUnknownVersion = -1; // a format version the engine does not know
inline constexpr int32_t kDetectRefusedModel = -2;   // the refused camera model

// The camera model whose files the engine does not parse.
inline constexpr char kRefusedModelName[] = "VAVO-R420";

// The format of a file image of `size` bytes: 1, 2 or 3, or one of the
// kDetect results. When `type` is 3 (the caller expects a .VZK file), a
// Software text that starts with the refused model name and " v" (in any
// letter case) refuses the file as well. Reads nothing outside the image;
// throws std::bad_alloc only.
int32_t detectRawFormat(const uint8_t* image, int32_t size, int32_t type);

} // namespace vize_moriva
