/*
 * Fills a 3D table that maps a luma and two colour differences to rendered ones. Each grid colour
 * is taken back through the inverse tone and gamma tables and the balance matrix to linear light,
 * its nearness to clipping gives a factor that fades the colour differences, and larger model
 * classes then pass through a rendering matrix. The setters keep the caller's pointers, so those
 * arrays must outlive the build, and some setters derive inverse tables or matrices at once. Set
 * the record and the sources before the matrix setters that read them, and call build last.
 */
#include "engine/tables/ColorRenderingBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/EngineArithmetic.h"
#include "engine/core/EngineResult.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/stages/KlvStage.h"
#include "engine/tables/ColorBalanceSettings.h"
#include "engine/tables/KlvSettings.h"
#include "engine/tables/Lut3D.h"
#include "../core/RunOnThreads.h"

namespace vize_moriva {

namespace {

// Tables indexed by a signed 16-bit value store value 0 at this offset, so -32768 sits at index 0
// and 32767 at index 65535. In kUnitFactor, 128 stands for 1.0, which matches the shift by 7 in
// renderNode.
constexpr int32_t kTableZero = 32768;
constexpr int32_t kNodes = Lut3D::kNodesPerAxis;
constexpr int32_t kUnitFactor = 128;

// Keeps the low 16 bits, so a value out of range wraps: 40000 becomes -25536. Use limit16 where
// the value must saturate.
int16_t low16(int64_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
}

int32_t limit16(int32_t v)
{
    return std::clamp(v, -32768, 32767);
}

// The inverse of a rising table read at value + 32768: for v = 0..count-1,
// write (v, x) with x the last input from 0 up whose successor's entry still
// lies below v.
template <class Write>
void scanInverse(const int16_t* table, int32_t count, Write write)
{
    // The index is not reset between values of v, so the whole inverse costs one pass over the
    // table. With entries 0, 2, 4, 6 for inputs 0 to 3, v = 4 gives x = 1 and v = 5 gives x = 2.
    // The limit of 65535 keeps table[i + 1] inside the table and x at 32767 or less.
    int32_t i = kTableZero;
    for (int32_t v = 0; v < count; ++v) {
        while (i < 65535 && table[i + 1] < v)
            ++i;
        write(v, i - kTableZero);
    }
}

// The grid colour of node index n on the luma axis and on a
// colour-difference axis of lut.
int32_t gridLuma(int32_t n)
{
    return n == kNodes - 1 ? 16383 : 512 * n;
}

int32_t gridDifference(const Lut3D& lut, int32_t n)
{
    // Node 16 stands for a difference of 0 and node 0 for -32768. The last node is pinned to
    // 32767, the largest 16-bit value.
    return lut.axisValue(n == kNodes - 1 ? 32767 : (n - 16) * 2048);
}

// The colour-rendering set of the white-balance mode: the as-shot set, or
// the base set plus the mode's set (mode 13: a weighted sum of four sets).
void renderingSet(const CameraProcessingValues& record, int32_t mode, int16_t* out)
{
    const int16_t(&asShot)[9] = record.colorMatrices[0];
    const int16_t(&base)[9] = record.colorMatrices[1];
    const int16_t(&s11)[9] = record.colorMatrices[2];
    const int16_t(&sDefault)[9] = record.colorMatrices[3];
    const int16_t(&s7)[9] = record.colorMatrices[4];
    const int16_t(&s12)[9] = record.colorMatrices[5];
    // The weights are in 1/1024 steps: 512, 512, 0, 0 averages the sets s11 and sDefault. The base
    // set is added after the shift, so the weights do not scale it.
    const int16_t* w = record.colorMatrixWeights[0];
    for (int32_t x = 0; x < 9; ++x) {
        int32_t v;
        if (mode == 1)
            v = asShot[x];
        else if (mode == 13)
            v = base[x] + ((w[0] * s11[x] + w[1] * sDefault[x] + w[2] * s7[x] + w[3] * s12[x]) >> 10);
        else if (mode == 11)
            v = base[x] + s11[x];
        else if (mode == 12)
            v = base[x] + s12[x];
        else if (mode >= 7 && mode <= 10)
            v = base[x] + s7[x];
        else
            v = base[x] + sDefault[x];
        out[x] = low16(v);
    }
}

// One axis of the highlight box: the values at the lower and upper end of
// the interval, blended at x. A zero-length interval holds x only at its
// single point, where both ends give the same corner values.
int64_t blendAxis(int64_t lowerValue, int64_t upperValue, int32_t lower, int32_t upper, int32_t x)
{
    if (x < lower)
        return lowerValue;
    if (x > upper)
        return upperValue;
    const int64_t length = int64_t{upper} - lower;
    if (length == 0)
        return lowerValue;
    // Past the two guards lower <= x <= upper holds, so the length is positive here even if a
    // caller passes the ends reversed. Halfway between 100 and 200, end values of 8192 and 0 give
    // (0 * 50 + 8192 * 50) / 100 = 4096.
    return (upperValue * (int64_t{x} - lower) + lowerValue * (int64_t{upper} - x)) / length;
}

} // namespace

// Channel levels that divide the linear colour range for the highlight fade. A channel at or above
// max counts as clipped. The factors share the scale of cornerValue, where 8192 means that colour
// is kept in full.
struct ColorRenderingBuilder::Thresholds {
    int32_t low[3];  // red, green, blue
    int32_t mid[3];
    int32_t max[3];
    int32_t gFactor;
    int32_t hFactor;
};

// The shape holds zeros until the first prepare fills it.
ColorRenderingBuilder::ColorRenderingBuilder() : m_shape(std::make_unique<int32_t[]>(kShapeLength)) {}

ColorRenderingBuilder::~ColorRenderingBuilder() = default;

int ColorRenderingBuilder::setCameraRecord(const CameraProcessingValues* record)
{
    m_record = record;
    return kEngineOk;
}

int ColorRenderingBuilder::setSources(const KlvSettings* klv, const DevelopmentProcessor* processor)
{
    m_klv = klv;
    m_processor = processor;
    return kEngineOk;
}

int ColorRenderingBuilder::setRenderingMode(int32_t mode)
{
    m_renderingMode = mode;
    return kEngineOk;
}

// Inverts the non-negative half of the gamma and mirrors it to the negative half as an odd
// function. Both tables span the signed 16-bit range, so each needs 65536 entries. If either
// pointer is null nothing is computed, and build refuses to run while the inverse pointer is null.
int ColorRenderingBuilder::setGammaTable(const int16_t* gamma, int16_t* inverseGamma)
{
    m_gamma = gamma;
    m_inverseGamma = inverseGamma;
    if (!gamma || !inverseGamma)
        return kEngineOk;
    // Entry -32768 is left as it is: no positive value maps there.
    scanInverse(gamma, 32768, [inverseGamma](int32_t v, int32_t x) {
        inverseGamma[kTableZero + v] = low16(x);
        inverseGamma[kTableZero - v] = low16(-x);
    });
    return kEngineOk;
}

// The inverse covers non-negative luma alone, so it is indexed by the value itself with no offset.
// Readers clamp luma to 0..kInverseToneLength - 1 first.
int ColorRenderingBuilder::setToneTable(const int16_t* tone, int16_t* inverseTone)
{
    m_tone = tone;
    m_inverseTone = inverseTone;
    if (!tone || !inverseTone)
        return kEngineOk;
    scanInverse(tone, kInverseToneLength, [inverseTone](int32_t v, int32_t x) { inverseTone[v] = low16(x); });
    return kEngineOk;
}

int ColorRenderingBuilder::setLumaWeights(const int16_t* weights)
{
    m_lumaWeights = weights;
    if (!weights)
        return kEngineOk;
    // The green weight divides: a file's 0 or negative weight gives way to
    // the standard one.
    const int32_t green = weights[1] > 0 ? weights[1] : kStandardGreenWeight;
    // The reciprocal is stored with 8192 as 1.0, so linearColor can multiply where it would have
    // to divide. A green weight of 4096 (0.5) gives 8192 / 0.5 = 16384, which is 2.0.
    m_inverseGreenWeight = truncToInt16(8192.0 / (green / 8192.0));
    return kEngineOk;
}

int ColorRenderingBuilder::setExposureGain(int16_t gain)
{
    // Gain counts in 64ths, so the floor of 64 is 1.0 and the gain can brighten the linear colour
    // but not darken it.
    m_exposureGain = gain < 64 ? int16_t{64} : gain;
    return kEngineOk;
}

// Scales each column of the camera matrix by its balance gain, the exposure gain and the KLV gain,
// then writes the inverse of the result to balanceMatrix. linearColor uses that inverse to undo
// the camera matrix. The KLV gain is read here and not at build time, so setSources has to come
// first; without settings it is 256, which is 1.0.
int ColorRenderingBuilder::setCameraMatrix(const int16_t* cameraMatrix, uint16_t exposureGain,
                                           const int16_t* balanceGains, int16_t* balanceMatrix)
{
    m_balanceMatrix = balanceMatrix;
    if (!cameraMatrix || !balanceGains || !balanceMatrix)
        return kEngineOk;
    const int32_t k = m_klv ? m_klv->klvGain() : 256;
    const int32_t e = exposureGain;
    int32_t c[3];
    for (int32_t x = 0; x < 3; ++x)
        c[x] = mul32(balanceGains[x], e) >> 6;
    int32_t t[9];
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t x = 0; x < 3; ++x)
            t[3 * r + x] = low16(mul32(mul32(cameraMatrix[3 * r + x], c[x]) >> 10, k) >> 8);

    // The inverse in Q10, with 32-bit products as the camera computes them.
    const int32_t det =
        wrap32(int64_t{mul32(mul32(t[4], t[8]) >> 10, t[0])} - mul32(mul32(t[1], t[8]) >> 10, t[3]) -
               mul32(mul32(t[7], t[5]) >> 10, t[0]) - mul32(mul32(t[4], t[2]) >> 10, t[6]) +
               mul32(mul32(t[7], t[2]) >> 10, t[3]) + mul32(mul32(t[5], t[1]) >> 10, t[6])) >>
        10;
    // The shift above turns a determinant of 0 to 1023 into 0. Such a matrix cannot be divided
    // out, so the identity (1024 on the diagonal, where x % 4 is 0) takes its place.
    if (det == 0) {
        for (int32_t x = 0; x < 9; ++x)
            balanceMatrix[x] = x % 4 == 0 ? 1024 : 0;
        return kEngineOk;
    }
    // A product of two Q10 entries is Q20, and dividing by the Q10 determinant brings it back to
    // Q10. For the identity this is 1024 * 1024 / 1024 = 1024. The dividend is widened to 64 bits,
    // so the most negative 32-bit value over -1 does not overflow.
    auto cofactor = [&](int32_t a, int32_t b, int32_t c2, int32_t d) {
        return low16(int64_t{wrap32(int64_t{mul32(t[a], t[b])} - mul32(t[c2], t[d]))} / det);
    };
    // The entries are written transposed, as an inverse needs, and the minus signs are folded into
    // the order of the two products. Entry 1, for example, is t[7] * t[2] - t[8] * t[1].
    balanceMatrix[0] = cofactor(4, 8, 7, 5);
    balanceMatrix[1] = cofactor(7, 2, 8, 1);
    balanceMatrix[2] = cofactor(5, 1, 4, 2);
    balanceMatrix[3] = cofactor(6, 5, 8, 3);
    balanceMatrix[4] = cofactor(8, 0, 6, 2);
    balanceMatrix[5] = cofactor(3, 2, 5, 0);
    balanceMatrix[6] = cofactor(7, 3, 6, 4);
    balanceMatrix[7] = cofactor(6, 1, 7, 0);
    balanceMatrix[8] = cofactor(4, 0, 3, 1);
    return kEngineOk;
}

int ColorRenderingBuilder::setHighlightWeights(const int16_t* weights)
{
    m_highlightWeights = weights;
    return kEngineOk;
}

// The matrix is worked out here from the record, so a record set later does not reach it until
// this is called again. The integer copy goes to the caller, and the copy divided by 1024 is the
// one applyRenderingMatrix uses.
int ColorRenderingBuilder::setRenderingParameters(int32_t modelClass, int32_t whiteBalanceMode,
                                                  int16_t* renderingMatrix)
{
    m_modelClass = modelClass;
    m_whiteBalanceMode = whiteBalanceMode;
    m_renderingMatrix = renderingMatrix;
    if (!renderingMatrix || !m_record)
        return kEngineOk;
    renderingSet(*m_record, whiteBalanceMode, renderingMatrix);
    for (int32_t x = 0; x < 9; ++x)
        m_renderingMatrixD[x] = renderingMatrix[x] / 1024.0;
    return kEngineOk;
}

// Computes the shared state that the nodes read: the highlight shape, built once and kept for
// later builds, and the channel maxima, refreshed on each call.
void ColorRenderingBuilder::prepare()
{
    if (!m_shapeBuilt) {
        // The highlight shape bends by 64 / t8; a t8 of 0 or less (which
        // would divide by zero or turn the shape over) leaves it straight.
        const int32_t t8 = m_record ? m_record->fixedRegs[13] : 0;
        // With t8 = 32 the exponent is 2, so entry 4096 becomes 0.5 * 0.5 * 8192 = 2048. With t8 =
        // 64 the exponent is 1 and the curve is straight.
        for (int32_t i = 0; i < kShapeLength; ++i)
            m_shape[i] = t8 > 0 ? truncToInt32(std::pow(i / 8192.0, 64.0 / t8) * 8192) : i;
        m_shapeBuilt = true;
    }

    // Channel maxima: where the raw white level lands in each channel.
    int32_t s[4] = {}; // first green, red, blue, second green
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t black = m_record ? m_record->blackLevel[k] : 0;
        // A negative black level would push the difference past 16 bits, hence the cap. The 64-bit
        // product below keeps the scaling from overflowing before its own cap.
        const int32_t d = std::min(kRawWhite - black, 32767);
        const int32_t scale = m_record ? m_record->levelScale : 0;
        s[k] = static_cast<int32_t>(std::min<int64_t>((int64_t{d} * scale) >> 10, 32767));
    }
    const ColorBalanceSettings* balance = m_processor ? m_processor->colorBalance() : nullptr;
    // Gains become whole 256ths, and green takes none because red and blue are balanced relative
    // to it. A red level of 4000 with a gain of 1.5 gives 4000 * 384 >> 8 = 6000.
    const int32_t redGain = truncToInt32(double(balance ? balance->whiteBalanceRed() : 1.0f) * 256);
    const int32_t blueGain = truncToInt32(double(balance ? balance->whiteBalanceBlue() : 1.0f) * 256);
    m_max[0] = static_cast<int32_t>(std::min<int64_t>((int64_t{s[1]} * redGain) >> 8, 32767));
    m_max[2] = static_cast<int32_t>(std::min<int64_t>((int64_t{s[2]} * blueGain) >> 8, 32767));
    m_max[1] = (s[0] + s[3]) >> 1;
    if (m_klv && m_klv->cachedKlvEnable() != 0)
        klvProcessMaxima();
}

void ColorRenderingBuilder::klvProcessMaxima()
{
    // Each maximum alone on an 8 x 6 plane (one sample a KLV block), the
    // other two channels black, through the KLV stage; the smallest
    // sample left is the maximum the developed picture can reach.
    constexpr int32_t kColumns = KlvSettings::kBlockColumns, kRows = KlvSettings::kBlockRows;
    PlaneBuffer channels[3] = {PlaneBuffer("RMaxRaw"), PlaneBuffer("GMaxRaw"), PlaneBuffer("BMaxRaw")};
    PlaneBuffer zeros[2] = {PlaneBuffer("zeroRaw"), PlaneBuffer("zeroRaw")};
    for (PlaneBuffer& plane : channels)
        if (plane.allocate(kColumns, kRows, 0) != kEngineOk)
            return; // the plain maxima stand
    for (PlaneBuffer& plane : zeros)
        if (plane.allocate(kColumns, kRows, 0) != kEngineOk)
            return;
    const InclusiveRect blocks{0, 0, kColumns - 1, kRows - 1};
    KlvStage stage;
    int32_t processed[3];
    for (int32_t c = 0; c < 3; ++c) {
        // The stage works on the planes in place, so the zero planes are filled again for each
        // channel to remove what the previous pass may have left.
        channels[c].fill(static_cast<int16_t>(m_max[c]));
        zeros[0].fill(0);
        zeros[1].fill(0);
        PlaneBuffer* planes[3];
        for (int32_t k = 0, zero = 0; k < 3; ++k)
            planes[k] = k == c ? &channels[c] : &zeros[zero++];
        if (stage.map(*m_klv, blocks, *planes[0], *planes[1], *planes[2]) != kEngineOk)
            return;
        int32_t smallest = INT32_MAX;
        for (int32_t y = 0; y < kRows; ++y)
            for (int32_t x = 0; x < kColumns; ++x)
                smallest = std::min<int32_t>(smallest, *channels[c].pixel(x, y));
        processed[c] = smallest;
    }
    // The maxima are replaced together, after all three passes have succeeded. An early return
    // above therefore leaves the plain maxima whole, with no mix of processed and unprocessed
    // channels.
    for (int32_t c = 0; c < 3; ++c)
        m_max[c] = processed[c];
}

// Recovers the linear colour behind a table colour. The inputs u and v are red and blue minus
// luma, so adding luma gives those two channels, and green follows from solving the weighted luma
// sum for it. The result is in the order green, red, blue, which renderNode relies on when it
// unpacks it.
void ColorRenderingBuilder::linearColor(int32_t y, int32_t u, int32_t v, int32_t (&gbr)[3]) const
{
    const int16_t* w = m_lumaWeights;
    const int32_t y1 = m_inverseTone[std::clamp(y, 0, kInverseToneLength - 1)];
    int32_t c[3]; // red, green, blue before the gamma
    c[0] = y1 + u;
    c[2] = y1 + v;
    c[1] = mul32(y1 - (mul32(w[2], c[2]) >> 13) - (mul32(w[0], c[0]) >> 13), m_inverseGreenWeight) >> 13;
    int32_t lin[3];
    // Limiting to 16 bits before adding the offset keeps the index within 0..65535 for strong
    // colours at the ends of the grid.
    for (int32_t x = 0; x < 3; ++x)
        lin[x] = m_inverseGamma[limit16(c[x]) + kTableZero];
    int32_t out[3];
    for (int32_t r = 0; r < 3; ++r) {
        const int16_t* m = m_balanceMatrix + 3 * r;
        const int32_t sum = (mul32(m[0], lin[0]) >> 10) + (mul32(m[1], lin[1]) >> 10) + (mul32(m[2], lin[2]) >> 10);
        // The matrix sum is halved and held to the raw range, so negative channels count as black
        // and do not disturb the threshold tests.
        out[r] = std::clamp(sum >> 1, 0, kRawWhite);
    }
    gbr[0] = out[1];
    gbr[1] = out[0];
    gbr[2] = out[2];
}

// Reads m_max, so prepare must have run. Low is in 64ths of the channel's own maximum and mid in
// 64ths of the green maximum: a parameter of 48 with a maximum of 8000 gives 6000.
ColorRenderingBuilder::Thresholds ColorRenderingBuilder::thresholds() const
{
    Thresholds t{};
    const int16_t* p = m_record->fixedRegs + 5; // t0 .. t8
    for (int32_t x = 0; x < 3; ++x) {
        t.max[x] = m_max[x];
        t.low[x] = mul32(p[x], m_max[x]) >> 6;
        t.mid[x] = mul32(p[3 + x], m_max[1]) >> 6;
    }
    t.gFactor = int32_t{p[6]} << 7;
    t.hFactor = p[7] >> 7;
    return t;
}

// Gives the colour factor at one corner of the highlight box, with 8192 as full colour. It stays
// full while all channels are at or below low, becomes a fixed factor once a channel clips, and
// ramps in between.
int32_t ColorRenderingBuilder::cornerValue(const Thresholds& t, int32_t r, int32_t g, int32_t b) const
{
    const int32_t c[3] = {r, g, b};
    if (c[0] <= t.low[0] && c[1] <= t.low[1] && c[2] <= t.low[2])
        return 8192;
    int32_t zone[3];
    bool anyClipped = false;
    bool anyUnder = false;
    int32_t zoneSum = 0;
    for (int32_t x = 0; x < 3; ++x) {
        zone[x] = c[x] >= t.max[x] ? 2 : (c[x] >= t.mid[x] ? 1 : 0);
        anyClipped |= zone[x] == 2;
        anyUnder |= zone[x] == 0;
        zoneSum += zone[x];
    }
    // The second factor needs a clipped channel with both others at least at mid. Zones 2, 1, 1
    // qualify, while 2, 2, 0 also sum to 4 but fail because one channel is still under.
    if (anyClipped)
        return zoneSum >= 4 && !anyUnder ? t.hFactor : t.gFactor;
    int64_t sumD = 0;
    int64_t sumN = 0;
    for (int32_t x = 0; x < 3; ++x) {
        if (c[x] <= t.low[x])
            continue;
        const int32_t a = (x + 1) % 3;
        const int32_t b2 = (x + 2) % 3;
        // The ramp aims at gFactor, or at 0 when both other channels have reached mid, since the
        // colour is then close to white.
        const int64_t k = c[a] >= t.mid[a] && c[b2] >= t.mid[b2] ? 0 : t.gFactor;
        sumD += int64_t{t.max[x]} - t.low[x];
        // Each channel above low adds a line that falls from its full range at low to range * k /
        // 8192 at max. With low 4000, max 8000, k 4096 and a level of 6000 the term is 1000 - 6000
        // + 8000 = 3000, and 3000 * 8192 / 4000 = 6144, or 0.75.
        sumN += (((int64_t{c[x]} - t.low[x]) * k) >> 13) - c[x] + t.max[x];
    }
    if (sumD == 0)
        return 8192;
    return static_cast<int32_t>(std::clamp<int64_t>((sumN * 8192) / sumD, INT32_MIN, INT32_MAX));
}

// Finds the box of threshold intervals around the colour, evaluates cornerValue at its eight
// corners and blends along blue, then green, then red. This keeps the factor continuous inside a
// box, where the corner rule alone would jump.
int32_t ColorRenderingBuilder::highlightFactor(int32_t red, int32_t green, int32_t blue) const
{
    const Thresholds t = thresholds();
    const int32_t c[3] = {red, green, blue};
    int32_t lower[3];
    int32_t upper[3];
    bool anyZone = false;
    for (int32_t x = 0; x < 3; ++x) {
        // Mid depends on the green maximum, so it can fall below a channel's own low. Sorting the
        // two keeps the lower interval bounds in rising order.
        const int32_t lo = std::min(t.low[x], t.mid[x]);
        const int32_t hi = std::max(t.low[x], t.mid[x]);
        const int32_t bounds[4] = {0, lo, hi, t.max[x]};
        const int32_t zone = c[x] >= hi ? 2 : (c[x] >= lo ? 1 : 0);
        anyZone |= zone != 0;
        lower[x] = bounds[zone];
        upper[x] = bounds[zone + 1];
    }
    if (!anyZone)
        return kUnitFactor;
    if (upper[2] == lower[2])
        return kUnitFactor;

    // corner[ri][gi][bi], 0 the lower and 1 the upper end of each interval.
    int64_t corner[2][2][2];
    for (int32_t ri = 0; ri < 2; ++ri)
        for (int32_t gi = 0; gi < 2; ++gi)
            for (int32_t bi = 0; bi < 2; ++bi)
                corner[ri][gi][bi] = cornerValue(t, ri ? upper[0] : lower[0], gi ? upper[1] : lower[1],
                                                 bi ? upper[2] : lower[2]);
    int64_t alongBlue[2][2];
    for (int32_t ri = 0; ri < 2; ++ri)
        for (int32_t gi = 0; gi < 2; ++gi)
            alongBlue[ri][gi] = blendAxis(corner[ri][gi][0], corner[ri][gi][1], lower[2], upper[2], blue);
    int64_t alongGreen[2];
    for (int32_t ri = 0; ri < 2; ++ri)
        alongGreen[ri] = blendAxis(alongBlue[ri][0], alongBlue[ri][1], lower[1], upper[1], green);
    const int64_t result = blendAxis(alongGreen[0], alongGreen[1], lower[0], upper[0], red);
    const int32_t index = static_cast<int32_t>(std::clamp<int64_t>(result, 0, kShapeLength - 1));
    // Turns the 8192 scale into the 128 scale with rounding: (8192 + 32) >> 6 = 128.
    return (m_shape[index] + 32) >> 6;
}

// Rebuilds red, green and blue from luma and the two differences, applies the matrix to get luma,
// cb and cr, and turns cr and cb back into red and blue differences. The table counts 64 steps to
// one level, hence the divisions and multiplications by 64.
void ColorRenderingBuilder::applyRenderingMatrix(int32_t y, int32_t u, int32_t v, int16_t (&out)[3]) const
{
    const double* m = m_renderingMatrixD;
    const double yy = y / 64.0;
    const double red = yy + u / 64.0;
    const double blue = yy + v / 64.0;
    const double green = (yy - 0.299 * red - 0.11399 * blue) * 1.703519471227556;
    const double luma = m[0] * red + m[1] * green + m[2] * blue;
    const double cb = m[3] * red + m[4] * green + m[5] * blue;
    const double cr = m[6] * red + m[7] * green + m[8] * blue;
    out[0] = low16(truncToInt32(luma * 64));
    out[1] = low16(truncToInt32((0.000037 * cb + 1.401988 * cr) * 64));
    out[2] = low16(truncToInt32((1.771978 * cb + 0.000135 * cr) * 64));
}

void ColorRenderingBuilder::renderNode(int32_t y, int32_t u, int32_t v, int16_t (&out)[3]) const
{
    int32_t gbr[3];
    linearColor(y, u, v, gbr);
    const int32_t e = m_exposureGain;
    const int32_t g2 = low16(mul32(e, gbr[0]) >> 6);
    const int32_t r2 = low16(mul32(e, gbr[1]) >> 6);
    const int32_t b2 = low16(mul32(e, gbr[2]) >> 6);
    const int32_t f = highlightFactor(r2, g2, b2);
    const int32_t w = m_highlightWeights[std::clamp(y, 0, kInverseToneLength - 1)];
    // Both colour differences shrink by the same two factors, so hue holds while saturation falls;
    // luma is not touched. With u = 6400, f = 64 and w = 512 the steps are 3200, then 1600.
    const int16_t u1 = low16(mul32(low16(mul32(u, f) >> 7), w) >> 10);
    const int16_t v1 = low16(mul32(low16(mul32(v, f) >> 7), w) >> 10);
    if (m_modelClass > 256) {
        applyRenderingMatrix(y, u1, v1, out);
    } else {
        out[0] = low16(y);
        out[1] = u1;
        out[2] = v1;
    }
}

int ColorRenderingBuilder::build(Lut3D& lut)
{
    // All requirements are checked before the table is written, so a refused build leaves lut as
    // it was. Luma weights, balance matrix and highlight weights are needed just when the
    // rendering mode is on.
    if (!m_record || !lut.isAllocated() || !m_inverseTone || !m_inverseGamma)
        return kEngineNotAvailable;
    const bool renderingOn = m_renderingMode != 0;
    if (renderingOn && (!m_lumaWeights || !m_balanceMatrix || !m_highlightWeights))
        return kEngineNotAvailable;
    if (m_modelClass > 256 && !m_renderingMatrix)
        return kEngineNotAvailable;

    // Has to finish before the threads start, because they read m_max and m_shape without locking.
    prepare();
    // Every node is computed from its grid position alone: slabs of luma go
    // to the processors, each node the same whoever computes it, and the
    // table takes them afterwards.
    struct Node {
        int16_t value[3];
    };
    std::vector<Node> nodes(static_cast<size_t>(kNodes) * kNodes * kNodes);
    const auto at = [](int32_t i, int32_t j, int32_t k) {
        return (static_cast<size_t>(i) * kNodes + static_cast<size_t>(j)) * kNodes + static_cast<size_t>(k);
    };
    auto slab = [&](int32_t firstY, int32_t endY) {
        for (int32_t i = firstY; i < endY; ++i) {
            const int32_t y = gridLuma(i);
            for (int32_t j = 0; j < kNodes; ++j) {
                const int32_t u = gridDifference(lut, j);
                for (int32_t k = 0; k < kNodes; ++k) {
                    const int32_t v = gridDifference(lut, k);
                    int16_t (&node)[3] = nodes[at(i, j, k)].value;
                    if (renderingOn) {
                        renderNode(y, u, v, node);
                    } else {
                        // Through red and blue differences from green and back.
                        const double a = u / 64.0;
                        const double b = v / 64.0;
                        // Here p is red minus green and q is blue minus green. The trip back
                        // returns nearly the same colour: a = 100, b = 0 gives p = 150.93 and q =
                        // 50.93, then 105.81 - 5.81 = 100 for red and about 0 for blue.
                        const double p = 1.509332 * a + 0.194186 * b;
                        const double q = 0.509332 * a + 1.194186 * b;
                        const int32_t u1 = limit16(truncToInt32((0.701012 * p - 0.113991 * q) * 64));
                        const int32_t v1 = limit16(truncToInt32((0.886009 * q - 0.298988 * p) * 64));
                        if (m_modelClass > 256) {
                            applyRenderingMatrix(y, u1, v1, node);
                        } else {
                            node[0] = low16(y);
                            node[1] = low16(u1);
                            node[2] = low16(v1);
                        }
                    }
                }
            }
        }
    };
    // Bands split the luma index, so no two threads write the same node.
    runInBands(kNodes, engineThreadCount(), slab);
    for (int32_t i = 0; i < kNodes; ++i)
        for (int32_t j = 0; j < kNodes; ++j)
            for (int32_t k = 0; k < kNodes; ++k) {
                const int16_t* node = nodes[at(i, j, k)].value;
                lut.setNode(i, j, k, node[0], node[1], node[2]);
            }
    // Runs last because it needs the finished nodes.
    lut.buildPlaneCells();
    return kEngineOk;
}

} // namespace vize_moriva
