#pragma once
// The engine's fixed-point colour conversions between its working RGB space
// and the encodings of image files and of the screen.
//
// Working RGB values are signed 16-bit samples in Q14 (16384 = 1.0),
// encoded with the power 256/563, the inverse of the gamma 563/256 =
// 2.19921875. Every conversion is table lookups, integer multiplications and
// arithmetic shifts over tables of 65536 entries; no
// floating point is used once the tables exist.
//
// Callers: the JPEG and TIFF document readers bring 8-bit and 16-bit file
// pixels into the working space; the RAW preview turns developed planes into
// screen pixels; the old development path converts a developed YCbCr tile in
// place; the colour-table builders convert single colours. The routines sit
// below the image libraries and the engine so that both may call them: they
// write plain views of plane memory (SamplePlane), which an engine plane
// hands out with PlaneBuffer::view.
//
// Tables: built once per process by initColorConversionTables, which every
// program calls at start-up before any worker thread runs; each routine also
// builds them on first use. They never change afterwards and are read from
// any thread without a lock. They are computed with rounding toward zero
// whatever the rounding mode of the thread that builds them, so their
// entries are the same on every run. The output converters of the framework
// read the Q14 and 16-bit tables directly.
//
// Input colour types of file pixels, as the readers determine them from the
// file: 1 sRGB-encoded (sRGB decoding, matrix M1), 2 Adobe RGB (power
// decoding, M2), 3 wide-gamut RGB (power decoding, M3). The routines answer
// 0, or 2 (and write nothing) for a type they do not know or a rectangle
// that does not lie inside every plane.

#include <cstdint>

namespace vize_moriva {

// The samples of one plane: sample (x, y) lies at origin + y * stride + x
// for 0 <= x < width and 0 <= y < height. Not owned.
struct SamplePlane {
    int16_t* origin = nullptr;
    int32_t stride = 0; // in samples
    int32_t width = 0;
    int32_t height = 0;
};

// A rectangle whose right column and bottom row belong to it.
struct InclusiveRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = -1;
    int32_t y1 = -1;
};

// A colour as luma and unscaled colour differences (Y, R - Y, B - Y).
struct YccColor {
    int16_t y = 0;
    int16_t ry = 0;
    int16_t by = 0;
};

inline constexpr int32_t kColorTypeSrgb = 1;
inline constexpr int32_t kColorTypeAdobeRgb = 2;
inline constexpr int32_t kColorTypeWideGamut = 3;

// Number of entries of every table; a signed Q14 value x is read at entry
// x + kTableCentre.
inline constexpr int32_t kColorTableSize = 65536;
inline constexpr int32_t kTableCentre = 32768;

// Builds the four tables on the first call, and the 16-bit transfer tables
// of records/GammaTables.h; later calls return at once. Safe from any
// thread.
void initColorConversionTables();
// Whether initColorConversionTables has run in this process.
bool colorConversionTablesReady();

// The tables (built on first use), each of kColorTableSize entries read at
// x + kTableCentre:
// power decode: x^2.19921875, odd-symmetric around 0 (the samples of a
// file colour outside the engine's gamut lie below 0);
const int16_t* gammaDecodeQ14();
// power encode: x^(256/563) for x > 0, else 0;
const int16_t* gammaEncodeQ14();
// sRGB decode, odd-symmetric around 0;
const int16_t* srgbDecodeQ14();
// sRGB encode to 8 bits: 0..255;
const int16_t* srgbEncode8();
// sRGB encode in Q14, odd-symmetric around 0 (within +-22200).
const int16_t* srgbEncodeQ14();

// The 16-bit transfer tables of the output conversions (built with the
// others), kColorTableSize unsigned entries indexed by 0..65535, which
// stands for v / 65535; each entry is the curve times 65535, truncated and
// kept within 0..65535:
// sRGB decode to linear light;
const uint16_t* srgbDecode16();
// power decode: z^2.19921875 (entry 32768 is 14271);
const uint16_t* gammaDecode16();
// sRGB encode from linear light (entry 65535 is 65534);
const uint16_t* srgbEncode16();
// power encode: z^(256/563), the curve of Adobe RGB (1998) and of the
// wide-gamut D50 output.
const uint16_t* gammaEncode16();

// 16-bit RGB file pixels (three 16-bit samples each, host order) to the
// working planes red, green and blue over rect. Pixel (x, y) of the file
// lies at pixels + 3 * (y * pixelStride + x); pixelStride is in pixels.
// The samples are not limited to the engine's 0..16383: a colour outside
// the engine's gamut (pure sRGB and Adobe RGB blues, the wide-gamut file's
// red) keeps samples below 0 or above 16383, encoded odd-symmetrically, so
// that the output conversions give the file's colour back.
int32_t convertRgb16ToWorking(int32_t type, const uint16_t* pixels, int32_t pixelStride, const SamplePlane& red,
                              const SamplePlane& green, const SamplePlane& blue, const InclusiveRect& rect);
// The same for 8-bit RGB file pixels (three bytes each).
int32_t convertRgb8ToWorking(int32_t type, const uint8_t* pixels, int32_t pixelStride, const SamplePlane& red,
                             const SamplePlane& green, const SamplePlane& blue, const InclusiveRect& rect);
// Working planes to 4-byte screen pixels (blue, green, red; the fourth byte
// is left alone). Pixel (x, y) lies at screen + y * screenStride + 4 * x;
// screenStride is in bytes.
int32_t convertWorkingToScreen(const SamplePlane& red, const SamplePlane& green, const SamplePlane& blue,
                               const InclusiveRect& rect, uint8_t* screen, int32_t screenStride);
// Planes holding Cr, Y and Cb (in this order) rewritten in place to hold
// working red, green and blue; type 1 or 2.
int32_t convertYccPlanesToWorking(int32_t type, const SamplePlane& crToRed, const SamplePlane& yToGreen,
                                  const SamplePlane& cbToBlue, const InclusiveRect& rect);
// One colour (Y, R - Y, B - Y) into the working space, type 1 or 2. Unlike
// the plane routines it keeps the sign of colours outside the space.
int32_t convertYccColorToWorking(int32_t type, const YccColor& in, YccColor& out);
// The last step of convertYccColorToWorking: working (R, G, B) as luma and
// differences with the luma weights 2449, 4809 and 934 (8192 = 1.0). A luma
// sum of 2^28 or more gives Y = 32767, while the differences are taken from
// the unlimited luma. Each value lies within +-131071.
YccColor splitWorkingColor(int32_t r, int32_t g, int32_t b);

} // namespace vize_moriva

// The framework's start-up names these without the engine's namespace.
using vize_moriva::colorConversionTablesReady;
using vize_moriva::initColorConversionTables;
