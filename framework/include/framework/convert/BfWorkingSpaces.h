#pragma once
// The working colour spaces of the output converters: the Work policies
// that take linear engine values (wide-gamut RGB with the D65 white, Q14)
// into the document's working space, where the tone curves, the histograms
// and the out-of-gamut marks act.
//
//   BfWide65RGBtosRGB_fixed      sRGB (IEC 61966-2-1), encoded with the sRGB
//                                curve made odd-symmetric (working code 1);
//   BfWide65RGBtoAdobeRGB_fixed  Adobe RGB (1998), power 563/256 (code 2);
//   BfWide65RGBtoWide50RGB_fixed the engine's primaries with the D50 white,
//                                power 563/256, reached by the Bradford
//                                adaptation (code 3).
//
// A working value is Enc[(M x linear) >> 13] with the space's Q13 matrix M
// and Q14 encode table Enc, read from its centre with the signed sum and not
// clamped: colours outside the working space keep values below 0 (sRGB only)
// or above 1.0, which the tone step clamps where it indexes its tables.
//
// The policies hold no state; they read the shared tables only.

#include <cstdint>

#include "framework/convert/BfOutputTables.h"
#include "records/ColorConstants.h"

// Engine RGB (linear, D65) to the linear light of each space. The direct
// output conversions use the same integers with a shift of 11.
inline constexpr BfMatrixQ13 kBfWide65ToSrgb = {
    {{kWide65ToSrgbQ13[0][0], kWide65ToSrgbQ13[0][1], kWide65ToSrgbQ13[0][2]},
     {kWide65ToSrgbQ13[1][0], kWide65ToSrgbQ13[1][1], kWide65ToSrgbQ13[1][2]},
     {kWide65ToSrgbQ13[2][0], kWide65ToSrgbQ13[2][1], kWide65ToSrgbQ13[2][2]}}};
inline constexpr BfMatrixQ13 kBfWide65ToAdobeRgb = {{{9790, -1855, 258}, {-1555, 10613, -866}, {-157, -272, 8620}}};
inline constexpr BfMatrixQ13 kBfWide65ToWide50 = {{{7852, 245, 93}, {44, 8255, -108}, {-29, -20, 8242}}};

// Three values of one pixel, red, green, blue.
struct BfRgb {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
};

template <const BfMatrixQ13& Matrix, BfTransfer Encoding>
struct BfWorkingSpace {
    static constexpr const BfMatrixQ13& kMatrix = Matrix;
    // The encoding of the space's values (its Q14 working encoding and its
    // 16-bit decoding and encoding).
    static constexpr BfTransfer kTransfer = Encoding;

    // Working values of linear engine values.
    static BfRgb apply(const BfOutputTables& t, int32_t linR, int32_t linG, int32_t linB)
    {
        return {t.encodeQ14<Encoding>(Matrix.row(0, linR, linG, linB) >> 13),
                t.encodeQ14<Encoding>(Matrix.row(1, linR, linG, linB) >> 13),
                t.encodeQ14<Encoding>(Matrix.row(2, linR, linG, linB) >> 13)};
    }
};

struct BfWide65RGBtosRGB_fixed : BfWorkingSpace<kBfWide65ToSrgb, BfTransfer::Srgb> {};
struct BfWide65RGBtoAdobeRGB_fixed : BfWorkingSpace<kBfWide65ToAdobeRgb, BfTransfer::Gamma> {};
struct BfWide65RGBtoWide50RGB_fixed : BfWorkingSpace<kBfWide65ToWide50, BfTransfer::Gamma> {};
