#pragma once
// The output policies (Out) of the converters with tone curves: they take
// the three toned channels of the working space (16-bit values 0..65535,
// the outputs of the red, green and blue tone tables) into the output space
// of the destination pixmap and store the pixel.
//
// When the working space is the output space the toned values are stored
// as they are (their high bytes in 8-bit pixels). Otherwise each channel is
// decoded to 16-bit linear light with the working space's 16-bit decoding
// (srgbDecode16, or gammaDecode16 for Adobe RGB and wide-gamut D50),
// converted with a Q13 matrix and >> 13, clamped to 0..65535, and encoded
// with the output space's 16-bit encoding (srgbEncode16, or gammaEncode16).
//
// The matrices between a D65 space (sRGB, Adobe RGB (1998)) and the D50
// wide-gamut space carry the Bradford adaptation between the two whites,
// as the conversions into the working space and the direct conversions do:
// their rows sum to 8192, so a white stays white whether or not the tone
// curves are straight, and the two paths agree for colours inside the
// working space. sRGB and Adobe RGB share their white and need no
// adaptation.
//
// The policies hold no state and read only the shared tables.

#include <cstdint>

#include "framework/convert/BfOutputTables.h"

// Linear light between the output spaces (columns: the working space's
// red, green, blue).
inline constexpr BfMatrixQ13 kBfSrgbToAdobeRgb = {{{5859, 2334, 0}, {0, 8192, 0}, {0, 337, 7854}}};
inline constexpr BfMatrixQ13 kBfSrgbToWide50 = {{{4856, 3313, 23}, {779, 6908, 505}, {96, 570, 7526}}};
inline constexpr BfMatrixQ13 kBfAdobeRgbToSrgb = {{{11454, -3263, 0}, {0, 8192, 0}, {0, -352, 8545}}};
inline constexpr BfMatrixQ13 kBfAdobeRgbToWide50 = {{{6791, 1377, 24}, {1090, 6576, 526}, {134, 209, 7849}}};
inline constexpr BfMatrixQ13 kBfWide50ToSrgb = {{{14968, -7214, 438}, {-1684, 10580, -704}, {-63, -710, 8965}}};
inline constexpr BfMatrixQ13 kBfWide50ToAdobeRgb = {{{10224, -2145, 113}, {-1684, 10580, -704}, {-130, -245, 8567}}};

// The working space is the output space.
template <class PixelT>
struct BfSameSpaceOutput {
    using Pixel = PixelT;
    static constexpr bool kWrites = true;

    static void store(const BfOutputTables&, int32_t r, int32_t g, int32_t b, Pixel& p) { bfStorePixel(r, g, b, p); }
};

// Decode with From, matrix, clamp, encode with To.
template <const BfMatrixQ13& Matrix, BfTransfer From, BfTransfer To, class PixelT>
struct BfSpaceConversion {
    using Pixel = PixelT;
    static constexpr bool kWrites = true;

    static void store(const BfOutputTables& t, int32_t r, int32_t g, int32_t b, Pixel& p)
    {
        const int32_t lr = t.decode16<From>(r);
        const int32_t lg = t.decode16<From>(g);
        const int32_t lb = t.decode16<From>(b);
        bfStorePixel(t.encode16<To>(bfClamp16(Matrix.row(0, lr, lg, lb) >> 13)),
                     t.encode16<To>(bfClamp16(Matrix.row(1, lr, lg, lb) >> 13)),
                     t.encode16<To>(bfClamp16(Matrix.row(2, lr, lg, lb) >> 13)), p);
    }
};

// From the sRGB working space.
template <class Pixel>
struct BfsRGBtosRGB : BfSameSpaceOutput<Pixel> {};
template <class Pixel>
struct BfsRGBtoAdobeRGB : BfSpaceConversion<kBfSrgbToAdobeRgb, BfTransfer::Srgb, BfTransfer::Gamma, Pixel> {};
template <class Pixel>
struct BfsRGBtoWide50RGB : BfSpaceConversion<kBfSrgbToWide50, BfTransfer::Srgb, BfTransfer::Gamma, Pixel> {};

// From the Adobe RGB (1998) working space.
template <class Pixel>
struct BfAdobeRGBtosRGB : BfSpaceConversion<kBfAdobeRgbToSrgb, BfTransfer::Gamma, BfTransfer::Srgb, Pixel> {};
template <class Pixel>
struct BfAdobeRGBtoAdobeRGB : BfSameSpaceOutput<Pixel> {};
template <class Pixel>
struct BfAdobeRGBtoWide50RGB : BfSpaceConversion<kBfAdobeRgbToWide50, BfTransfer::Gamma, BfTransfer::Gamma, Pixel> {};

// From the wide-gamut D50 working space.
template <class Pixel>
struct BfWide50RGBtosRGB : BfSpaceConversion<kBfWide50ToSrgb, BfTransfer::Gamma, BfTransfer::Srgb, Pixel> {};
template <class Pixel>
struct BfWide50RGBtoAdobeRGB : BfSpaceConversion<kBfWide50ToAdobeRgb, BfTransfer::Gamma, BfTransfer::Gamma, Pixel> {};
template <class Pixel>
struct BfWide50RGBtoWide50RGB : BfSameSpaceOutput<Pixel> {};
