#pragma once
// Where a camera's AsicGam table takes its values from.
//
// Of the 896 values, the camera's files supply three curves (values 129 to
// 224 of data sets 0 to 2) and 80 tone points (values 0 to 79 of data set
// 3); every other value is fixed, the same for every camera, except the
// top of data set 0 (values 225 to 255), whose steps differ between the
// QM2 and the QMT forms.

#include <cstdint>

#include "engine/core/CameraParameterSet.h"

namespace vize_moriva {

inline constexpr int32_t kAsicGamCurveFirst = 129;  // data sets 0 to 2
inline constexpr int32_t kAsicGamCurveLength = 96;
inline constexpr int32_t kAsicGamToneLength = 80;   // data set 3 from value 0

enum class AsicGamTop { Qm2, Qmt };

// Every value of the table that the camera does not supply.
void fillFixedAsicGamValues(AsicGam& table, AsicGamTop top);

} // namespace vize_moriva
