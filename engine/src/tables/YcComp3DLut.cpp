/*
 * Builds a 3D table that pulls strongly coloured values back towards a hue-dependent limit while
 * keeping their hue. build turns each grid position into YCbCr through nodeColor, hands it to
 * compensate and stores the result as luma with red and blue differences. compensate tests the
 * chroma against a triangle whose tip is interpolated from the cusp rows, and takes the new
 * lightness and chroma from two shared curves. ycCompColor runs the same step on one colour
 * without the table. Both variants are built together on first use and kept until exit.
 */
#include "engine/tables/YcComp3DLut.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/XpThread.h"
#include "engine/core/EngineResult.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

// Hue (degrees), cusp lightness, cusp chroma of variant 0 and of variant 1,
// every 5 degrees.
constexpr double kCuspTable[72][4] = {
    {0, 0.15885, 0.474737, 0.474737},     {5, 0.18663, 0.460784, 0.460784},
    {10, 0.209646, 0.45293, 0.45293},     {15, 0.23206, 0.448692, 0.448692},
    {20, 0.254225, 0.447908, 0.447908},   {25, 0.276482, 0.450551, 0.450551},
    {30, 0.299177, 0.456725, 0.462434},   {35, 0.322684, 0.466672, 0.478339},
    {40, 0.347424, 0.499, 0.498813},      {45, 0.373922, 0.537582, 0.5247},
    {50, 0.402827, 0.583969, 0.54992},    {55, 0.405199, 0.5746, 0.542532},
    {60, 0.394333, 0.551273, 0.521896},   {65, 0.384166, 0.533535, 0.506457},
    {70, 0.37449, 0.520636, 0.495544},    {75, 0.365129, 0.512047, 0.488688},
    {80, 0.355933, 0.507517, 0.485683},   {85, 0.346758, 0.506852, 0.486374},
    {90, 0.337463, 0.510075, 0.490813},   {95, 0.3279, 0.517351, 0.493611},
    {100, 0.317902, 0.518759, 0.500393},  {105, 0.307277, 0.524334, 0.511536},
    {110, 0.315112, 0.519862, 0.519862},  {115, 0.370846, 0.49875, 0.495148},
    {120, 0.421896, 0.483057, 0.477381},  {125, 0.469507, 0.472005, 0.464352},
    {130, 0.5147, 0.465018, 0.455432},    {135, 0.558293, 0.461766, 0.450244},
    {140, 0.601006, 0.462069, 0.448563},  {145, 0.643504, 0.465888, 0.450304},
    {150, 0.686436, 0.473322, 0.455521},  {155, 0.730487, 0.484622, 0.462016},
    {160, 0.776414, 0.500195, 0.472404},  {165, 0.825081, 0.513605, 0.487118},
    {170, 0.87757, 0.532144, 0.506854},   {175, 0.862862, 0.513688, 0.491382},
    {180, 0.837386, 0.493185, 0.473821},  {185, 0.81337, 0.477519, 0.460784},
    {190, 0.790354, 0.466081, 0.45293},   {195, 0.76794, 0.458451, 0.448692},
    {200, 0.745775, 0.454388, 0.447908},  {205, 0.723518, 0.453786, 0.450551},
    {210, 0.700823, 0.459875, 0.456725},  {215, 0.677316, 0.469759, 0.466672},
    {220, 0.652576, 0.483828, 0.480784},  {225, 0.626078, 0.502738, 0.499715},
    {230, 0.597173, 0.52739, 0.524366},   {235, 0.594801, 0.529007, 0.517948},
    {240, 0.605667, 0.517277, 0.498851},  {245, 0.615834, 0.510138, 0.484681},
    {250, 0.62551, 0.507152, 0.474814},   {255, 0.634871, 0.508051, 0.468815},
    {260, 0.644067, 0.512812, 0.4665},    {265, 0.653242, 0.521458, 0.471587},
    {270, 0.662537, 0.534225, 0.480366},  {275, 0.6721, 0.545575, 0.493127},
    {280, 0.682098, 0.561705, 0.506263},  {285, 0.692723, 0.583265, 0.524205},
    {290, 0.684888, 0.594453, 0.53275},   {295, 0.629154, 0.567807, 0.507435},
    {300, 0.578104, 0.547549, 0.487956},  {305, 0.530493, 0.519665, 0.473409},
    {310, 0.4853, 0.497057, 0.463116},    {315, 0.441707, 0.478978, 0.45666},
    {320, 0.398994, 0.464883, 0.448261},  {325, 0.356496, 0.454398, 0.443315},
    {330, 0.313564, 0.447293, 0.447293},  {335, 0.269513, 0.454845, 0.454845},
    {340, 0.223586, 0.466278, 0.466278},  {345, 0.174919, 0.482051, 0.482051},
    {350, 0.12243, 0.50289, 0.50289},     {355, 0.137138, 0.488813, 0.488813},
};

// Both factors take pi as 3.1416, so converting a hue to degrees and back cancels out. Changing
// only one of them would turn the hue of each moved colour.
constexpr double kDegreesPerRadian = 57.29564553093965; // 180 / 3.1416
constexpr double kRadiansPerDegree = 0.017453333333333335; // 3.1416 / 180
constexpr double kWidening = 1.5 / 0.75;

struct Curves {
    double excess[YcComp3DLut::kCurveSize];
    double shift[YcComp3DLut::kCurveSize];
};

// v rounded to six decimals: the double nearest to the decimal.
double sixDecimals(double v)
{
    return nearestEvenToInt32(v * 1e6) / 1e6;
}

const Curves& curves()
{
    static const Curves built = [] {
        // The curves outlive the call that builds them, so the first caller's rounding mode must
        // not end up in their values.
        XpFpuRoundingGuard nearest;
        Curves c;
        for (int32_t i = 0; i < YcComp3DLut::kCurveSize; ++i) {
            // Slopes 0.85, 0.1 and 0.025 over the three thirds of 0..255.
            double e;
            if (i <= 85)
                e = i / 300.0;
            else if (i <= 170)
                e = 85.0 / 300.0 + (i - 85) / 2550.0;
            else
                e = 85.0 / 300.0 + 85.0 / 2550.0 + (i - 170) / 10200.0;
            // i = 85 gives 0.283333 and i = 255 gives 0.325, the largest excess.
            c.excess[i] = sixDecimals(e);
            c.shift[i] = i <= 127 ? sixDecimals(0.65 * std::pow(2.0 * i / 255.0, 0.4)) : 0.65;
        }
        return c;
    }();
    return built;
}

// An index into a curve for a real position, limited to the curve.
int32_t curveIndex(double x)
{
    return std::clamp(truncToInt32(x), 0, YcComp3DLut::kCurveSize - 1);
}

} // namespace

YcComp3DLut::YcComp3DLut(int32_t variant) : Lut3D("ycComp 3D-LUT", 115, 119)
{
    const int result = build(kNodesPerAxis, kNodesPerAxis, kNodesPerAxis, variant);
    if (result != kEngineOk)
        throw error(result);
}

// The index is not limited here, so i must lie in 0 to kCurveSize - 1.
double YcComp3DLut::excessCurve(int32_t i)
{
    return curves().excess[i];
}

double YcComp3DLut::shiftCurve(int32_t i)
{
    return curves().shift[i];
}

// Here a is the colour's chroma as a multiple of the limit, and b the multiple at which the curve
// ends; b must not be 1, which would divide by zero. With a = 1.2 and b = 2, d is 0.2, x is 51 and
// the result is 1 + 0.17 = 1.17. At a = 2 it reaches 1.325.
double YcComp3DLut::chromaExpansion(double a, double b)
{
    const double* excess = curves().excess;
    double d = (a - 1.0) / (b - 1.0);
    if (d < 0.0)
        d = 1.0;
    const double x = 255.0 * d;
    if (x > 254.0)
        return 1.0 + (b - 1.0) * excess[255];
    const int32_t lo = curveIndex(x);
    const int32_t hi = curveIndex(x + 1.0);
    return 1.0 + (b - 1.0) * ((hi - x) * excess[lo] + (x - hi + 1.0) * excess[hi]);
}

double YcComp3DLut::lightnessShift(double s)
{
    const double* shift = curves().shift;
    if (s < 0.0)
        s = 0.0;
    const double x = 255.0 * s;
    if (x > 255.0)
        return shift[255];
    // F at the lower index while the fraction is below one half, the
    // straight line to the next entry from there on.
    const int32_t lo = curveIndex(x);
    // At x = 10.25, n equals lo and the two weights add up to 1 on shift[10]. At x = 10.75, n is
    // 11 and the weights are 0.25 and 0.75.
    const int32_t n = curveIndex(x + 0.5);
    return (n - x) * shift[lo] + (x - n + 1.0) * shift[n];
}

// Returns true with out holding the input when the colour is within the limit, or the moved colour
// when it is not. Returns false only where the limit has shrunk to zero chroma and the input still
// has some; out is then the grey of the same luma.
bool YcComp3DLut::compensate(double y, double cb, double cr, YcbcrColor& out) const
{
    out = {y, cb, cr};
    const double chroma = std::sqrt(cb * cb + cr * cr);
    double hue = std::atan2(cr, cb) * kDegreesPerRadian;
    // Also for a hue of -180 from a Cr of -0, which has no row.
    if (cr < 0.0 || hue < 0.0)
        hue += 360.0;
    // A tiny negative hue plus 360 can round to exactly 360.
    if (hue == 360.0)
        hue = 0.0;

    int32_t i = 1;
    while (i < kCuspRows && !(hue < m_cusps[i].hue))
        ++i;
    if (i == kCuspRows)
        return true; // no hue (NaN input): nothing to do
    // Rows are 5 degrees apart, hence the factor 0.2. Hue 32 lies between rows 30 and 35, so e is
    // 0.4 and the cusp lightness about 0.3086.
    const double e = (hue - m_cusps[i - 1].hue) * 0.2;
    const double cuspLightness = (1.0 - e) * m_cusps[i - 1].lightness + e * m_cusps[i].lightness;
    const double cuspChroma = (1.0 - e) * m_cusps[i - 1].chroma + e * m_cusps[i].chroma;

    // Measured from black above the cusp, from white below it.
    const bool upper = y >= cuspLightness;
    const double l = upper ? y : 1.0 - y;
    const double lc = upper ? cuspLightness : 1.0 - cuspLightness;

    // The limit falls in a straight line from the cusp chroma at lc to zero at l = 1. With lc =
    // 0.4, cusp chroma 0.5 and l = 0.7 it is 0.25.
    const double edgeChroma = cuspChroma * ((1.0 - l) / (1.0 - lc));
    if (!(edgeChroma < chroma))
        return true;
    if (edgeChroma == 0.0) {
        out = {y, 0.0, 0.0};
        return false;
    }

    const double d = 1.0 - lc;
    const double a = chroma * (1.0 / edgeChroma);
    // As edgeChroma holds the same factors, b comes to kWidening, that is 2, apart from rounding.
    const double b = ((1.0 - l) / d * (kWidening * cuspChroma)) * (1.0 / edgeChroma);
    const double k = chromaExpansion(a, b);
    const double widenedCusp = k * cuspChroma;

    // The second form is the lightness where the line from l = 0 on the grey axis through the
    // colour meets the widened edge. Where that would fall short of the cusp, lc is used; both
    // forms agree at the changeover. Continuing the example with chroma 0.3, widenedCusp is 0.585
    // and the anchor about 0.695.
    const double anchor =
        (l / lc) * widenedCusp < chroma ? lc : (widenedCusp * l) / (d * chroma + widenedCusp * l);
    // The pull towards the anchor is zero at l = 1 and reaches 0.65 about halfway to the cusp.
    const double f = lightnessShift((1.0 - l) / (1.0 - lc));
    const double v = (1.0 - f) * l + f * anchor;
    // Reading the chroma off the widened edge at v puts the result on that edge; in the example
    // chroma 0.3 becomes about 0.296.
    const double newChroma = ((1.0 - v) / d) * widenedCusp;

    const double angle = hue * kRadiansPerDegree;
    out.y = upper ? v : 1.0 - v;
    out.cb = newChroma * std::cos(angle);
    out.cr = newChroma * std::sin(angle);
    return true;
}

// The return value of compensate is dropped, so a colour without room for chroma comes out grey
// here, while build gives its node a marker.
YcbcrColor YcComp3DLut::ycCompColor(double y, double cb, double cr) const
{
    XpFpuRoundingGuard nearest; // as the table was built
    YcbcrColor out;
    compensate(y, cb, cr, out);
    return out;
}

YcbcrColor YcComp3DLut::nodeColor(int32_t yi, int32_t ui, int32_t vi) const
{
    // Axis positions 32768 / 16 = 2048 apart around 0, the last one 32767.
    const auto difference = [this](int32_t i, int32_t n) {
        const int32_t half = (n - 1) / 2;
        return axisValue(i == n - 1 ? 32767 : (i - half) * (32768 / half));
    };
    // With 33 nodes the step is 512 and the last luma 16383, so y stays just below 1.
    const int32_t luma = yi * (16384 / (sizeY() - 1)) - (yi == sizeY() - 1 ? 1 : 0);
    const double y = luma / 16384.0;
    const double r = y + difference(ui, sizeU()) / 16384.0;
    const double b = y + difference(vi, sizeV()) / 16384.0;
    const double t = y - 0.298988373 * r;
    // Green is what remains of the luma after red and blue, divided by its own weight. Equal red,
    // green and blue then give a Cb and Cr of practically zero.
    const double green = (t - 0.113991389 * b) * 1.7035187805569318;
    return {y, 0.5 * b - (0.3313 * green + 0.1687 * r), (0.5 * r - 0.4187 * green) - 0.0813 * b};
}

int YcComp3DLut::build(int32_t nY, int32_t nU, int32_t nV, int32_t variant)
{
    // Built once per process and pinned: the arithmetic rounds to nearest
    // whatever thread builds the table.
    XpFpuRoundingGuard nearest;
    const int result = allocate(nY, nU, nV);
    if (result != kEngineOk)
        return result;
    // Must precede the node loop, since nodeColor gets its colour differences through axisValue.
    buildAxisTables(1.5);

    m_variant = variant == 0 ? 0 : 1;
    for (int32_t k = 0; k < kCuspRows; ++k) {
        const int32_t hue = -20 + 5 * k;
        // The rows start at -20 degrees so that the search has a lower neighbour for hue 0. The
        // remainder wraps the lookup: k = 0 reads the 340 degree row and k = 4 the row for 0.
        const double* row = kCuspTable[((hue + 360) % 360) / 5];
        m_cusps[k] = {static_cast<double>(hue), row[1], row[2 + m_variant] * 1.2 * 0.75};
    }

    for (int32_t yi = 0; yi < nY; ++yi)
        for (int32_t ui = 0; ui < nU; ++ui)
            for (int32_t vi = 0; vi < nV; ++vi) {
                const YcbcrColor in = nodeColor(yi, ui, vi);
                YcbcrColor c;
                if (!compensate(in.y, in.cb, in.cr, c)) {
                    // Reached at luma 0, where the limit is zero, by nodes that still have chroma.
                    setNode(yi, ui, vi, -1, 0, 0);
                    continue;
                }
                const double r = c.y + (0.000037 * c.cb + 1.401988 * c.cr);
                const double b = c.y + (1.771978 * c.cb + 0.000135 * c.cr);
                // The differences are stored in the order of the grid axes, red then blue, at
                // 16384 per unit less one: a luma of 0.5 becomes 8191.
                setNode(yi, ui, vi, truncToInt16(c.y * 16384.0 - 1.0), truncToInt16((r - c.y) * 16384.0 - 1.0),
                        truncToInt16((b - c.y) * 16384.0 - 1.0));
            }
    buildLookupCells();
    buildPlaneCells();
    return kEngineOk;
}

namespace {

struct Instances {
    std::unique_ptr<YcComp3DLut> variant[2];
};

// Both tables, variant 0 first, made by the first caller; a failed build
// is tried again by the next one. Released at exit.
const Instances& instances()
{
    static const Instances built = [] {
        // If the second table throws, this local still owns the first and frees it.
        Instances i;
        i.variant[0] = std::make_unique<YcComp3DLut>(0);
        i.variant[1] = std::make_unique<YcComp3DLut>(1);
        return i;
    }();
    return built;
}

} // namespace

// The first call may build both tables and can throw. The reference stays valid until exit, and
// any non-zero variant selects the second table.
const YcComp3DLut& ycCompInstance(int32_t variant)
{
    return *instances().variant[variant == 0 ? 0 : 1];
}

// Calling this early moves the cost of building, and a failure of it, out of the first
// ycCompInstance call.
int initYcCompInstances()
{
    return guardEngineCall([] {
        instances();
        return kEngineOk;
    });
}

} // namespace vize_moriva
