#pragma once
// The two 16-bit transfer tables of image files: 65536 unsigned entries
// each, indexed by a 16-bit value, 65535 standing for 1.0 on both sides.
//
//   gammaDecodeTable: a value encoded with the power 1/2.19921875 (the
//     exponent 563/256 of Adobe RGB and of the engine's working space) to
//     linear light, nearest((i / 65535)^2.19921875 * 65535);
//   srgbEncodeTable: linear light to the sRGB encoding,
//     nearest(12.92 i) up to entry 205, where the curve's linear segment
//     ends, nearest((1.055 (i / 65535)^(1/2.4) - 0.055) * 65535) from 206.
//
// nearest() takes the nearest integer, ties to even. The tables are computed
// in double precision with rounding to nearest whatever the rounding mode of
// the thread that builds them, so their entries are the same on every run.
// They are built once, on the first call of either accessor (or by
// initColorConversionTables at start-up), from any thread; afterwards they
// never change and every thread reads them without a lock.

#include <cstdint>

namespace vize_moriva {

inline constexpr int32_t kGammaTableSize = 65536;

const uint16_t* gammaDecodeTable();
const uint16_t* srgbEncodeTable();

} // namespace vize_moriva
