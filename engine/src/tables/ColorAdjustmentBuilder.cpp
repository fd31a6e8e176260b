#include "engine/tables/ColorAdjustmentBuilder.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/core/EngineResult.h"
#include "engine/tables/HueSaturationTable.h"
#include "engine/tables/Lut3D.h"
#include "engine/tables/YcComp3DLut.h"
#include "records/ColorConversion.h"
#include "records/FloatToInt.h"
#include "../core/RunOnThreads.h"

namespace vize_moriva {

namespace {

constexpr double kTwoPi = 6.283185307179589;
constexpr double kOneOverPi = 0.3183098861837905;

int32_t limit16(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int32_t lowSigned16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

} // namespace

int ColorAdjustmentBuilder::setSizes(int32_t nY, int32_t nU, int32_t nV)
{
    m_sizes[0] = nY;
    m_sizes[1] = nU;
    m_sizes[2] = nV;
    return kEngineOk;
}

int ColorAdjustmentBuilder::setSaturation(int32_t saturation)
{
    m_saturation = lowSigned16(saturation);
    return kEngineOk;
}

int ColorAdjustmentBuilder::setHue(int32_t hue)
{
    m_hue = lowSigned16(hue);
    return kEngineOk;
}

int ColorAdjustmentBuilder::setHueTurnBlock(int32_t flag)
{
    m_hueTurnBlock = flag;
    return kEngineOk;
}

int ColorAdjustmentBuilder::setModelClass(int32_t modelClass)
{
    m_modelClass = modelClass;
    return kEngineOk;
}

int ColorAdjustmentBuilder::setColorModeParameter(int32_t parameter)
{
    m_colorModeParameter = parameter;
    return kEngineOk;
}

int32_t ColorAdjustmentBuilder::saturationGain() const
{
    return 1024 + m_saturation * 1024 / 100;
}

void ColorAdjustmentBuilder::rotateHue(int32_t hue, int32_t& u, int32_t& v)
{
    const int32_t s = hue > 0 ? -2 * hue : -hue;
    double theta = 0;
    if (v != 0) {
        theta = std::atan2(v / 64.0, u / 64.0);
        if (theta < 0)
            theta += kTwoPi;
    }
    const double r = std::sqrt((u / 16384.0) * (u / 16384.0) + (v / 16384.0) * (v / 16384.0));
    const int32_t n = truncToInt32(theta * 512 * kOneOverPi) + s;
    double w = n / 1024.0;
    if (w < 0)
        w += 1;
    else if (w > 1)
        w -= 1;
    const double phi = kTwoPi * w;
    double x = r * std::cos(phi);
    const double y = r * std::sin(phi);
    // A colour on the negative R - Y axis counts as angle 0, mirrored.
    if (theta == 0 && u < 0)
        x = -x;
    u = limit16(truncToInt32(x * 16384));
    v = limit16(truncToInt32(y * 16384));
}

int ColorAdjustmentBuilder::build(Lut3D& mainLut, const Lut3D& beginningLut, const HueSaturationTable& huePlane,
                                  const YcComp3DLut* ycComp) const
{
    const int32_t nY = mainLut.sizeY();
    const int32_t nU = mainLut.sizeU();
    const int32_t nV = mainLut.sizeV();
    if (!mainLut.isAllocated() || !beginningLut.isAllocated() || nY != beginningLut.sizeY() ||
        nU != beginningLut.sizeU() || nV != beginningLut.sizeV() || (m_hueTurnBlock != 0 && !ycComp))
        return kEngineNotAvailable;

    const int32_t satGain = saturationGain();
    initColorConversionTables();
    const int32_t outputType = m_colorModeParameter == 1 ? kColorTypeAdobeRgb : kColorTypeSrgb;
    // Every node is computed from its own beginning node alone: slabs of
    // luma go to the processors, each node the same whoever computes it,
    // and the table takes them afterwards.
    std::vector<YccColor> nodes(static_cast<size_t>(nY) * nU * nV);
    const auto at = [&](int32_t i, int32_t j, int32_t k) { return (static_cast<size_t>(i) * nU + j) * nV + k; };
    auto slab = [&](int32_t firstY, int32_t endY) {
        for (int32_t i = firstY; i < endY; ++i) {
            for (int32_t j = 0; j < nU; ++j) {
                for (int32_t k = 0; k < nV; ++k) {
                    const YccColor node = beginningLut.getNode(i, j, k);
                    int32_t u = node.ry;
                    int32_t v = node.by;
                    if (m_modelClass <= 256) {
                        const HueSaturationTable::Target moved =
                            huePlane.lookup(static_cast<int16_t>(u), static_cast<int16_t>(v));
                        u = moved.u;
                        v = moved.v;
                    }
                    if (m_hue != 0)
                        rotateHue(m_hue, u, v);
                    int16_t c0 = node.y;
                    int16_t c1 = static_cast<int16_t>(limit16((int64_t{u} * satGain) >> 10));
                    int16_t c2 = static_cast<int16_t>(limit16((int64_t{v} * satGain) >> 10));
                    if (m_hueTurnBlock != 0)
                        ycComp->lookup(&c0, &c1, &c2, 1);
                    YccColor working;
                    convertYccColorToWorking(outputType, YccColor{c0, c1, c2}, working);
                    nodes[at(i, j, k)] = working;
                }
            }
        }
    };
    runInBands(nY, std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency())), slab);
    for (int32_t i = 0; i < nY; ++i)
        for (int32_t j = 0; j < nU; ++j)
            for (int32_t k = 0; k < nV; ++k) {
                const YccColor& n = nodes[at(i, j, k)];
                mainLut.setNode(i, j, k, n.y, n.ry, n.by);
            }
    mainLut.buildLookupCells();
    mainLut.buildPlaneCells();
    return kEngineOk;
}

} // namespace vize_moriva
