#include "records/GammaTables.h"
#include "records/ColorConstants.h"

#include <cmath>

#include "base/XpThread.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

struct GammaTables {
    uint16_t decode[kGammaTableSize];
    uint16_t encode[kGammaTableSize];
};

uint16_t toEntry(double v)
{
    const int32_t n = nearestEvenToInt32(v);
    return static_cast<uint16_t>(n < 0 ? 0 : (n > 65535 ? 65535 : n));
}

const GammaTables* buildGammaTables()
{
    // The entries are pinned with the arithmetic rounding to nearest.
    XpFpuRoundingGuard nearest;
    static GammaTables tables;
    constexpr double kStep = 1.5259021896696422e-05; // the double nearest 1 / 65535
    constexpr double kGamma = 2.19921875;             // 563 / 256
    constexpr double kSrgbExponent = kSrgbCurveExponent;
    for (int32_t i = 0; i < kGammaTableSize; ++i) {
        const double x = i * kStep;
        tables.decode[i] = toEntry(std::pow(x, kGamma) * 65535.0);
        tables.encode[i] = toEntry(i <= 205 ? i * kSrgbCurveSlope
                                            : (std::pow(x, kSrgbExponent) * kSrgbCurveScale - kSrgbCurveOffset) * 65535.0);
    }
    return &tables;
}

// Built by the first caller, once, however many threads ask at the same
// time.
const GammaTables& gammaTables()
{
    static const GammaTables* tables = buildGammaTables();
    return *tables;
}

} // namespace

const uint16_t* gammaDecodeTable()
{
    return gammaTables().decode;
}

const uint16_t* srgbEncodeTable()
{
    return gammaTables().encode;
}

} // namespace vize_moriva
