#include "records/ColorConversion.h"
#include "records/ColorConstants.h"

#include <atomic>
#include <cfenv>
#include <cmath>
#include <mutex>

#include "records/FloatToInt.h"
#include "records/GammaTables.h"

namespace vize_moriva {

namespace {

int16_t g_gammaDecode[kColorTableSize];
int16_t g_gammaEncode[kColorTableSize];
int16_t g_srgbDecode[kColorTableSize];
int16_t g_srgbEncode8[kColorTableSize];
int16_t g_srgbEncodeQ14[kColorTableSize];
uint16_t g_srgbDecode16[kColorTableSize];
uint16_t g_gammaDecode16[kColorTableSize];
uint16_t g_srgbEncode16[kColorTableSize];
uint16_t g_gammaEncode16[kColorTableSize];

std::once_flag g_tablesOnce;
std::atomic<bool> g_tablesReady{false};

// Exponents and constants. The decimal constants are single-precision values
// widened to double; the arithmetic on them is done in double precision.
constexpr double kGamma = 2.19921875;               // 563 / 256
constexpr double kInverseGamma = 0.45470693707466125; // 256 / 563 as a float
constexpr double kSrgbGamma = kSrgbCurveGamma;
constexpr double kSrgbGammaSingle = double(float(kSrgbCurveGamma)); // the 16-bit decoding's exponent
constexpr double kInverseSrgbGamma = double(float(kSrgbCurveExponent));
constexpr double kSrgbDecodeKnee = double(float(kSrgbCurveDecodeKnee));
constexpr double kSrgbEncodeKnee = double(float(kSrgbCurveEncodeKnee));
constexpr double kSrgbOffset = double(float(kSrgbCurveOffset));
constexpr double kSrgbScale = double(0.94786733f); // 1 / 1.055, as the tables were made
constexpr double kSrgbLinearSlope = double(float(1.0 / kSrgbCurveSlope));
constexpr double kSrgbEncodeScale = double(float(kSrgbCurveScale));
constexpr double kSrgbEncodeSlope = double(float(kSrgbCurveSlope));
// The single-precision values these tables were made with.
static_assert(kInverseSrgbGamma == 0.4166666567325592);
static_assert(kSrgbDecodeKnee == double(0.04045f));
static_assert(kSrgbEncodeKnee == double(0.0031308f));
static_assert(kSrgbOffset == double(0.055f));
static_assert(kSrgbLinearSlope == double(0.07739938f));
static_assert(kSrgbEncodeScale == double(1.055f));
static_assert(kSrgbEncodeSlope == double(12.92f));
static_assert(kSrgbGammaSingle == double(2.4f));
constexpr double kQ14 = 16384.0;
constexpr double kFull16 = 65535.0;

// The tables are made with the thread rounding of the programs (toward
// zero), whichever thread happens to build them first.
class TowardZeroScope {
public:
    TowardZeroScope() : m_saved(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
    ~TowardZeroScope() { std::fesetround(m_saved); }
    TowardZeroScope(const TowardZeroScope&) = delete;
    TowardZeroScope& operator=(const TowardZeroScope&) = delete;

private:
    int m_saved;
};

// f(z) x 65535 of a 16-bit table, truncated and kept within 0..65535.
uint16_t entry16(double f)
{
    const int32_t v = truncToInt32(f * kFull16);
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

// The sRGB transfer curve, made odd-symmetric for negative values.
double srgbEncodeCurve(double c)
{
    if (c > kSrgbEncodeKnee)
        return kSrgbEncodeScale * std::pow(c, kInverseSrgbGamma) - kSrgbOffset;
    if (c < -kSrgbEncodeKnee)
        return -(kSrgbEncodeScale * std::pow(-c, kInverseSrgbGamma) - kSrgbOffset);
    return kSrgbEncodeSlope * c;
}

// The 16-bit transfer tables of the output conversions: entry v stands for
// v / 65535 in single precision (exactly 1.0 at 65535).
void build16BitTables()
{
    for (int32_t v = 0; v < kColorTableSize; ++v) {
        const double z = static_cast<double>(static_cast<float>(v) / 65535.0f);
        g_srgbDecode16[v] = entry16(z > kSrgbDecodeKnee ? std::pow((z + kSrgbOffset) * kSrgbScale, kSrgbGammaSingle)
                                                        : kSrgbLinearSlope * z);
        g_gammaDecode16[v] = v == 0 ? 0 : entry16(std::pow(z, kGamma));
        g_srgbEncode16[v] = entry16(srgbEncodeCurve(z));
        g_gammaEncode16[v] = v == 0 ? 0 : entry16(std::pow(z, kInverseGamma));
    }
}

void buildTables()
{
    TowardZeroScope towardZero;
    for (int32_t i = 0; i < kColorTableSize; ++i) {
        // Exact: a 16-bit integer divided by a power of two.
        const double c = static_cast<double>(static_cast<float>(i - kTableCentre) / 16384.0f);

        // The decoding is odd-symmetric, like the sRGB one: the file readers
        // keep colours outside the engine's gamut as samples below 0.
        g_gammaDecode[i] = c > 0.0    ? truncToInt16(std::pow(c, kGamma) * kQ14)
                           : c < 0.0 ? static_cast<int16_t>(-truncToInt16(std::pow(-c, kGamma) * kQ14))
                                     : 0;
        g_gammaEncode[i] = c > 0.0 ? truncToInt16(std::pow(c, kInverseGamma) * kQ14) : 0;

        double linear;
        if (c > kSrgbDecodeKnee)
            linear = std::pow((c + kSrgbOffset) * kSrgbScale, kSrgbGamma);
        else if (c < -kSrgbDecodeKnee)
            linear = -std::pow((kSrgbOffset - c) * kSrgbScale, kSrgbGamma);
        else
            linear = c * kSrgbLinearSlope;
        g_srgbDecode[i] = truncToInt16(linear * kQ14);

        g_srgbEncodeQ14[i] = truncToInt16(srgbEncodeCurve(c) * kQ14);
        int32_t q = g_srgbEncodeQ14[i];
        q = q < 0 ? 0 : (q > 16320 ? 16320 : q);
        g_srgbEncode8[i] = static_cast<int16_t>(q >> 6);
    }
    build16BitTables();
    g_tablesReady.store(true, std::memory_order_release);
}

void ensureTables()
{
    if (!g_tablesReady.load(std::memory_order_acquire))
        initColorConversionTables();
}

// 3 x 3 matrices, 8192 = 1.0, applied to (R, G, B).
using Matrix = int32_t[3][3];

constexpr Matrix kM1 = {{5042, 3234, -84}, {748, 6845, 599}, {115, 595, 7481}};
constexpr Matrix kM1y = {{5042, 3234, -83}, {748, 6844, 598}, {115, 594, 7481}};
constexpr Matrix kM2 = {{7049, 1230, -87}, {1046, 6522, 624}, {161, 228, 7803}};
constexpr Matrix kM2y = {{7049, 1229, -87}, {1045, 6521, 624}, {160, 228, 7803}};
constexpr Matrix kM3 = {{8548, -254, -100}, {-45, 8131, 107}, {30, 19, 8142}};
constexpr const Matrix& kScreen = kWide65ToSrgbQ13;

// Row i of m applied to (r, g, b), shifted right by 13 (arithmetic).
inline int32_t row(const Matrix& m, int32_t i, int32_t r, int32_t g, int32_t b)
{
    return (m[i][0] * r + m[i][1] * g + m[i][2] * b) >> 13;
}

inline int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Entry x of a table read with a signed index. Values outside the signed
// 16-bit range read the end entries instead of memory beside the table.
inline int32_t lookup(const int16_t* table, int32_t x) { return table[clampTo(x, -32768, 32767) + kTableCentre]; }

// The power encoding made odd-symmetric: a linear value below 0 (a colour
// outside the engine's gamut) keeps its sign instead of becoming 0.
inline int32_t encodeSigned(int32_t linear)
{
    return linear >= 0 ? lookup(g_gammaEncode, linear) : -lookup(g_gammaEncode, -linear);
}

bool covers(const SamplePlane& plane, const InclusiveRect& rect)
{
    return plane.origin && rect.x0 >= 0 && rect.y0 >= 0 && rect.x1 < plane.width && rect.y1 < plane.height;
}

inline bool isEmpty(const InclusiveRect& rect) { return rect.x1 < rect.x0 || rect.y1 < rect.y0; }

inline int16_t* at(const SamplePlane& plane, int32_t x, int32_t y)
{
    return plane.origin + static_cast<int64_t>(y) * plane.stride + x;
}

struct FileDecoding {
    const int16_t* decode;
    const Matrix* matrix;
};

bool fileDecoding(int32_t type, FileDecoding& out)
{
    switch (type) {
    case kColorTypeSrgb: out = {g_srgbDecode, &kM1}; return true;
    case kColorTypeAdobeRgb: out = {g_gammaDecode, &kM2}; return true;
    case kColorTypeWideGamut: out = {g_gammaDecode, &kM3}; return true;
    default: return false;
    }
}

// Shared loop of the two file-pixel forms: `toQ14` brings one file sample to
// a Q14 index of 0..16383.
template <class Sample, class ToQ14>
int32_t fileToWorking(int32_t type, const Sample* pixels, int32_t pixelStride, const SamplePlane& red,
                      const SamplePlane& green, const SamplePlane& blue, const InclusiveRect& rect, ToQ14 toQ14)
{
    ensureTables();
    FileDecoding d;
    if (!fileDecoding(type, d))
        return 2;
    if (isEmpty(rect))
        return 0;
    if (!pixels || pixelStride <= rect.x1 || !covers(red, rect) || !covers(green, rect) || !covers(blue, rect))
        return 2;
    const Matrix& m = *d.matrix;
    const SamplePlane* out[3] = {&red, &green, &blue};
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        const Sample* p = pixels + 3 * (static_cast<int64_t>(y) * pixelStride + rect.x0);
        for (int32_t x = rect.x0; x <= rect.x1; ++x, p += 3) {
            const int32_t r = d.decode[toQ14(p[0]) + kTableCentre];
            const int32_t g = d.decode[toQ14(p[1]) + kTableCentre];
            const int32_t b = d.decode[toQ14(p[2]) + kTableCentre];
            // Not clamped to the engine's range: a file colour outside the
            // engine's gamut (a pure sRGB blue has a negative share of the
            // engine's red) keeps its signed samples, which the output
            // conversions take back to the same colour. Clipping here turned
            // pure blues violet.
            for (int32_t i = 0; i < 3; ++i)
                *at(*out[i], x, y) = static_cast<int16_t>(encodeSigned(row(m, i, r, g, b)));
        }
    }
    return 0;
}

} // namespace

void initColorConversionTables()
{
    std::call_once(g_tablesOnce, buildTables);
    // The 16-bit transfer tables of image files are made at start-up too.
    gammaDecodeTable();
}

bool colorConversionTablesReady()
{
    return g_tablesReady.load(std::memory_order_acquire);
}

const int16_t* gammaDecodeQ14()
{
    ensureTables();
    return g_gammaDecode;
}

const int16_t* gammaEncodeQ14()
{
    ensureTables();
    return g_gammaEncode;
}

const int16_t* srgbDecodeQ14()
{
    ensureTables();
    return g_srgbDecode;
}

const int16_t* srgbEncode8()
{
    ensureTables();
    return g_srgbEncode8;
}

const int16_t* srgbEncodeQ14()
{
    ensureTables();
    return g_srgbEncodeQ14;
}

const uint16_t* srgbDecode16()
{
    ensureTables();
    return g_srgbDecode16;
}

const uint16_t* gammaDecode16()
{
    ensureTables();
    return g_gammaDecode16;
}

const uint16_t* srgbEncode16()
{
    ensureTables();
    return g_srgbEncode16;
}

const uint16_t* gammaEncode16()
{
    ensureTables();
    return g_gammaEncode16;
}

int32_t convertRgb16ToWorking(int32_t type, const uint16_t* pixels, int32_t pixelStride, const SamplePlane& red,
                              const SamplePlane& green, const SamplePlane& blue, const InclusiveRect& rect)
{
    return fileToWorking(type, pixels, pixelStride, red, green, blue, rect,
                         [](uint16_t v) { return static_cast<int32_t>(v >> 2); });
}

int32_t convertRgb8ToWorking(int32_t type, const uint8_t* pixels, int32_t pixelStride, const SamplePlane& red,
                             const SamplePlane& green, const SamplePlane& blue, const InclusiveRect& rect)
{
    // 255 becomes 16320, not 16383.
    return fileToWorking(type, pixels, pixelStride, red, green, blue, rect,
                         [](uint8_t v) { return static_cast<int32_t>(v) * 64; });
}

int32_t convertWorkingToScreen(const SamplePlane& red, const SamplePlane& green, const SamplePlane& blue,
                               const InclusiveRect& rect, uint8_t* screen, int32_t screenStride)
{
    ensureTables();
    if (isEmpty(rect))
        return 0;
    if (!screen || static_cast<int64_t>(screenStride) < 4 * (static_cast<int64_t>(rect.x1) + 1) ||
        !covers(red, rect) || !covers(green, rect) || !covers(blue, rect))
        return 2;
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        uint8_t* q = screen + static_cast<int64_t>(y) * screenStride + 4 * static_cast<int64_t>(rect.x0);
        for (int32_t x = rect.x0; x <= rect.x1; ++x, q += 4) {
            const int32_t r = lookup(g_gammaDecode, *at(red, x, y));
            const int32_t g = lookup(g_gammaDecode, *at(green, x, y));
            const int32_t b = lookup(g_gammaDecode, *at(blue, x, y));
            q[0] = static_cast<uint8_t>(lookup(g_srgbEncode8, row(kScreen, 2, r, g, b)));
            q[1] = static_cast<uint8_t>(lookup(g_srgbEncode8, row(kScreen, 1, r, g, b)));
            q[2] = static_cast<uint8_t>(lookup(g_srgbEncode8, row(kScreen, 0, r, g, b)));
        }
    }
    return 0;
}

int32_t convertYccPlanesToWorking(int32_t type, const SamplePlane& crToRed, const SamplePlane& yToGreen,
                                  const SamplePlane& cbToBlue, const InclusiveRect& rect)
{
    ensureTables();
    if (type != kColorTypeSrgb && type != kColorTypeAdobeRgb)
        return 2;
    if (isEmpty(rect))
        return 0;
    if (!covers(crToRed, rect) || !covers(yToGreen, rect) || !covers(cbToBlue, rect))
        return 2;
    const int16_t* decode = type == kColorTypeSrgb ? g_srgbDecode : g_gammaDecode;
    const Matrix& m = type == kColorTypeSrgb ? kM1y : kM2y;
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            int16_t* pr = at(crToRed, x, y);
            int16_t* pg = at(yToGreen, x, y);
            int16_t* pb = at(cbToBlue, x, y);
            const int32_t cr = *pr, luma = *pg, cb = *pb;
            const int32_t r = lookup(decode, luma + ((11485 * cr + 4096) >> 13));
            const int32_t g = lookup(decode, luma + ((-2818 * cb - 5849 * cr + 4096) >> 13));
            const int32_t b = lookup(decode, luma + ((14516 * cb + cr + 4096) >> 13));
            int16_t* out[3] = {pr, pg, pb};
            for (int32_t i = 0; i < 3; ++i) {
                const int32_t encoded = lookup(g_gammaEncode, clampTo(row(m, i, r, g, b), 0, 16383));
                *out[i] = static_cast<int16_t>(encoded < 0 ? 0 : encoded);
            }
        }
    }
    return 0;
}

YccColor splitWorkingColor(int32_t r, int32_t g, int32_t b)
{
    const int32_t s = kLumaWeightRedQ13 * r + kLumaWeightGreenQ13 * g + kLumaWeightBlueQ13 * b;
    const int32_t luma = s >> 13;
    YccColor out;
    out.y = static_cast<int16_t>(s >= (1 << 28) ? 32767 : luma);
    out.ry = static_cast<int16_t>(clampTo(r - luma, -32768, 32767));
    out.by = static_cast<int16_t>(clampTo(b - luma, -32768, 32767));
    return out;
}

int32_t convertYccColorToWorking(int32_t type, const YccColor& in, YccColor& out)
{
    ensureTables();
    if (type != kColorTypeSrgb && type != kColorTypeAdobeRgb)
        return 2;
    const int32_t luma = in.y;
    const int32_t r0 = clampTo(luma + in.ry, -32768, 32767);
    const int32_t g0 = clampTo(luma - ((4172 * in.ry + 1591 * in.by) >> 13), -32768, 32767);
    const int32_t b0 = clampTo(luma + in.by, -32768, 32767);
    const int16_t* decode = type == kColorTypeSrgb ? g_srgbDecode : g_gammaDecode;
    const Matrix& m = type == kColorTypeSrgb ? kM1 : kM2;
    const int32_t r = lookup(decode, r0), g = lookup(decode, g0), b = lookup(decode, b0);
    int32_t encoded[3];
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t v = row(m, i, r, g, b);
        encoded[i] = encodeSigned(v);
    }
    out = splitWorkingColor(encoded[0], encoded[1], encoded[2]);
    return 0;
}

} // namespace vize_moriva
