#pragma once
// The colour constants that the records, the engine and the framework share,
// each defined once: the luma weights, the matrix from the engine's wide
// gamut to sRGB, and the sRGB curve. Code that needs a constant in another
// form (a float-rounded value, a shift of its own) derives it from these.

#include <cstdint>

// The luma weights of linear RGB (0.299, 0.587, 0.114), 8192 = 1.0.
inline constexpr int32_t kLumaWeightRedQ13 = 2449;
inline constexpr int32_t kLumaWeightGreenQ13 = 4809;
inline constexpr int32_t kLumaWeightBlueQ13 = 934;

// The engine's wide-gamut RGB (linear, D65) to linear sRGB, 8192 = 1.0; row
// i gives output channel i from (R, G, B).
inline constexpr int32_t kWide65ToSrgbQ13[3][3] = {{14306, -6820, 707}, {-1555, 10614, -867}, {-96, -739, 9029}};

// The sRGB curve: encoded = 12.92 x up to the encoding knee, else
// 1.055 x^(1 / 2.4) - 0.055; decoding turns at the decoding knee.
inline constexpr double kSrgbCurveEncodeKnee = 0.0031308;
inline constexpr double kSrgbCurveDecodeKnee = 0.04045;
inline constexpr double kSrgbCurveSlope = 12.92;
inline constexpr double kSrgbCurveScale = 1.055;
inline constexpr double kSrgbCurveOffset = 0.055;
inline constexpr double kSrgbCurveGamma = 2.4;
// 1 / 2.4 as the double nearest to it.
inline constexpr double kSrgbCurveExponent = 0.4166666666666667;
