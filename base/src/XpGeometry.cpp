#include "base/XpGeometry.h"

#include <bit>
#include <cmath>

namespace {

int32_t Saturate(int64_t v)
{
    return static_cast<int32_t>(XpGeometryDetail::clamp32(v));
}

// A real converted to an integer with the thread's current rounding mode.
// Values that do not fit (and NaN) give INT32_MIN, as the FPU's store does.
int32_t RoundWithCurrentMode(double v)
{
    const double r = std::nearbyint(v);
    if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX)))
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Both sizes scaled by the same factor: the side where the aspect ratios
// differ picks which of (W, h·W/w) and (w·H/h, H) is the answer. Products are
// formed in 64 bits so that sizes beyond 46,341 pixels do not overflow.
void ScaleSize(int32_t w, int32_t h, int32_t W, int32_t H, bool fill, int32_t& outW, int32_t& outH)
{
    outW = 0;
    outH = 0;
    if (h == 0 || H == 0)
        return;
    const bool taller = int64_t(w) * H < int64_t(h) * W;
    if (taller != fill) {
        outW = Saturate(int64_t(w) * H / h);
        outH = H;
    } else if (w != 0) {
        outW = W;
        outH = Saturate(int64_t(h) * W / w);
    }
}

} // namespace

void xpFitSize(int32_t w, int32_t h, int32_t W, int32_t H, int32_t& outW, int32_t& outH)
{
    ScaleSize(w, h, W, H, false, outW, outH);
}

void xpFillSize(int32_t w, int32_t h, int32_t W, int32_t H, int32_t& outW, int32_t& outH)
{
    ScaleSize(w, h, W, H, true, outW, outH);
}

int32_t XpColor::FromUnit(float f)
{
    // f × 255 is exact in double; only the conversion rounds.
    return RoundWithCurrentMode(double(f) * 255.0);
}

float XpColor::ToUnit(int32_t v)
{
    // 1 / 255 as the nearest single-precision value.
    static constexpr float kInv255 = std::bit_cast<float>(0x3B808081u);
    return float(v) * kInv255;
}

XpColor& XpColor::operator*=(float f)
{
    const double k = f;
    return Apply([k](int32_t a) { return RoundWithCurrentMode(a * k); });
}

XpColor& XpColor::operator/=(float f)
{
    if (f == 0.0f)
        return *this;
    const double k = 1.0 / double(f);
    return Apply([k](int32_t a) { return RoundWithCurrentMode(a * k); });
}
