#include "engine/tables/ColorAdjustmentBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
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

// What a main table's nodes are made of besides the beginning table and the
// hue plane.
struct NodeRecipe {
    int32_t saturationGain = 0;
    int32_t hue = 0;
    int32_t hueTurnBlock = 0;
    int32_t outputType = 0;
    const YcComp3DLut* ycComp = nullptr; // one of the process's two, or null
    bool readsHuePlane = false;
    int32_t planeRows = 0;
    int32_t planeCols = 0;
    bool operator==(const NodeRecipe&) const = default;
};

// The nodes of the latest main tables, each with copies of the beginning
// nodes and the hue plane they were made from, so that a file opened
// again, or another file of the same camera and settings, takes its main
// table's nodes from here instead of computing each node again. Every node
// depends on these inputs alone, so a table found here is the table a
// build would make. A few entries bound the memory (about 0.6 MB each).
class FinishedNodes {
public:
    static constexpr size_t kEntries = 8;

    static FinishedNodes& instance()
    {
        static FinishedNodes nodes;
        return nodes;
    }

    // Copies the nodes made from these inputs into the table; false when
    // none are held.
    bool fill(const NodeRecipe& recipe, const Lut3D& beginning, const HueSaturationTable& plane, Lut3D& main)
    {
        std::lock_guard lock(m_mutex);
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (!(entry->recipe == recipe) || !matches(*entry, beginning, plane))
                continue;
            main.setNodes(entry->result.data());
            // The latest used first, so that the oldest leaves first.
            m_entries.splice(m_entries.begin(), m_entries, entry);
            return true;
        }
        return false;
    }

    void store(const NodeRecipe& recipe, const Lut3D& beginning, const HueSaturationTable& plane, const Lut3D& main)
    {
        // Out of memory: the nodes are simply not kept.
        try {
            Entry entry{recipe, copyOf(beginning.nodeData(), beginning.nodeValueCount()), {},
                        copyOf(main.nodeData(), main.nodeValueCount())};
            if (recipe.readsHuePlane && plane.cellData())
                entry.plane.assign(plane.cellData(), plane.cellData() + planeCells(recipe));
            std::lock_guard lock(m_mutex);
            m_entries.push_front(std::move(entry));
            if (m_entries.size() > kEntries)
                m_entries.pop_back();
        } catch (const std::bad_alloc&) {
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    struct Entry {
        NodeRecipe recipe;
        std::vector<int16_t> beginning;
        std::vector<HueSaturationTable::Cell> plane;
        std::vector<int16_t> result;
    };

    static std::vector<int16_t> copyOf(const int16_t* values, int64_t count)
    {
        return std::vector<int16_t>(values, values + count);
    }

    static size_t planeCells(const NodeRecipe& recipe)
    {
        return static_cast<size_t>(recipe.planeRows) * static_cast<size_t>(recipe.planeCols);
    }

    static bool matches(const Entry& entry, const Lut3D& beginning, const HueSaturationTable& plane)
    {
        if (entry.beginning.size() != static_cast<size_t>(beginning.nodeValueCount()) ||
            std::memcmp(entry.beginning.data(), beginning.nodeData(), entry.beginning.size() * sizeof(int16_t)) != 0)
            return false;
        if (!entry.recipe.readsHuePlane || !plane.cellData())
            return entry.plane.empty();
        const size_t cells = planeCells(entry.recipe);
        if (entry.plane.size() != cells)
            return false;
        // Cell by cell: the cells' fields are compared, never padding.
        for (size_t c = 0; c < cells; ++c) {
            const HueSaturationTable::Cell& a = entry.plane[c];
            const HueSaturationTable::Cell& b = plane.cellData()[c];
            if (a.u != b.u || a.v != b.v || a.gain != b.gain || a.hue != b.hue)
                return false;
        }
        return true;
    }

    std::mutex m_mutex;
    std::list<Entry> m_entries;
};

} // namespace

void ColorAdjustmentBuilder::clearSharedNodes()
{
    FinishedNodes::instance().clear();
}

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
    const int32_t outputType = m_colorModeParameter == 1 ? kColorTypeAdobeRgb : kColorTypeSrgb;

    // Nodes made before from the same inputs are taken as they are. Only
    // the process's own compression tables are known by their address.
    NodeRecipe recipe{satGain, m_hue, m_hueTurnBlock, outputType, nullptr, m_modelClass <= 256,
                      m_modelClass <= 256 ? huePlane.rows() : 0, m_modelClass <= 256 ? huePlane.cols() : 0};
    bool shareable = true;
    if (m_hueTurnBlock != 0) {
        recipe.ycComp = ycComp;
        shareable = ycComp == &ycCompInstance(0) || ycComp == &ycCompInstance(1);
    }
    FinishedNodes& finished = FinishedNodes::instance();
    if (shareable && finished.fill(recipe, beginningLut, huePlane, mainLut)) {
        mainLut.buildLookupCells();
        mainLut.buildPlaneCells();
        return kEngineOk;
    }

    initColorConversionTables();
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
    runInBands(nY, engineThreadCount(), slab);
    for (int32_t i = 0; i < nY; ++i)
        for (int32_t j = 0; j < nU; ++j)
            for (int32_t k = 0; k < nV; ++k) {
                const YccColor& n = nodes[at(i, j, k)];
                mainLut.setNode(i, j, k, n.y, n.ry, n.by);
            }
    if (shareable)
        finished.store(recipe, beginningLut, huePlane, mainLut);
    mainLut.buildLookupCells();
    mainLut.buildPlaneCells();
    return kEngineOk;
}

} // namespace vize_moriva
