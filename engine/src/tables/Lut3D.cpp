#include "engine/tables/Lut3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "base/XpAbstractFile.h"
#include "base/XpThread.h"
#include "engine/core/EngineResult.h"
#include "engine/core/KernelForms.h"
#include "engine/core/PlaneBuffer.h"
#include "records/FloatToInt.h"
#include "../core/RunOnThreads.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define XP_LUT3D_SSE2 1
#endif
#if XP_AVX2_FORMS
#include <immintrin.h>
#define XP_LUT3D_AVX2 1
#endif

namespace vize_moriva {

namespace {

constexpr int32_t kAxisSize = 65537;
constexpr int32_t kAxisCentre = 32768;
constexpr int32_t kCellValues = 24;
constexpr int32_t kHeaderSize = 41;
constexpr int32_t kNameField = 32;

constexpr int32_t kLumaMask = (1 << Lut3D::kLumaCellBits) - 1;
constexpr int32_t kChromaMask = (1 << Lut3D::kChromaCellBits) - 1;
constexpr int32_t kLumaOne = 1 << Lut3D::kLumaCellBits;
constexpr int32_t kChromaOne = 1 << Lut3D::kChromaCellBits;

// The corners (dy, dr, db) of a cell in the order applyToPlanes reads them.
constexpr int32_t kPlaneCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// Calls visit(iY, iU, iV) for the lowest corner node of every cell: each
// node whose three indices are below the last.
template <class Visit>
void forEachCell(int32_t nY, int32_t nU, int32_t nV, Visit visit)
{
    // Each cell is written from the nodes alone: bands of iU go to the
    // processors.
    auto band = [&](int32_t firstU, int32_t endU) {
        for (int32_t iU = firstU; iU < endU; ++iU)
            for (int32_t iV = 0; iV + 1 < nV; ++iV)
                for (int32_t iY = 0; iY + 1 < nY; ++iY)
                    visit(iY, iU, iV);
    };
    runInBands(nU - 1, engineThreadCount(), band);
}

// Zeroed, so that the cells no lookup reads (those of the last node on an
// axis) compare equal between tables. Large blocks come zeroed from the
// system, so a page costs nothing until it is written. Null when memory
// runs out.
Lut3D::Samples allocateSamples(int64_t count)
{
    auto* samples = static_cast<int16_t*>(std::calloc(static_cast<size_t>(count), sizeof(int16_t)));
    if (!samples)
        return {};
    try {
        return Lut3D::Samples(samples, [](int16_t* p) { std::free(p); });
    } catch (const std::bad_alloc&) {
        // The shared pointer has freed the samples.
        return {};
    }
}

constexpr int64_t kCellArrayValues = int64_t{Lut3D::kNodesPerAxis} * Lut3D::kNodesPerAxis * Lut3D::kNodesPerAxis *
                                     kCellValues;

// The arrays a table reads before it is built: all zero, shared by every
// table and never written. Null when memory ran out.
const Lut3D::Samples& zeroCells()
{
    static const Lut3D::Samples cells = allocateSamples(kCellArrayValues);
    return cells;
}

const Lut3D::Samples& zeroAxis()
{
    static const Lut3D::Samples axis = allocateSamples(kAxisSize);
    return axis;
}

// The latest finished cell arrays, each with a copy of the nodes it was
// made from, and the axis tables of the exponents met. Every array in here
// is finished: no table writes it again. A few entries bound the memory
// (about 2 MB a cell array with its nodes).
class SharedArrays {
public:
    static SharedArrays& instance()
    {
        static SharedArrays arrays;
        return arrays;
    }

    Lut3D::Samples findCells(bool plane, const int16_t* nodes, int64_t nodeValues)
    {
        std::lock_guard lock(m_mutex);
        for (auto entry = m_cells.begin(); entry != m_cells.end(); ++entry) {
            if (entry->plane != plane || entry->nodeValues != nodeValues ||
                std::memcmp(entry->nodes.get(), nodes, static_cast<size_t>(nodeValues) * sizeof(int16_t)) != 0)
                continue;
            Lut3D::Samples cells = entry->cells;
            // The latest used first, so that the oldest leaves first.
            std::rotate(m_cells.begin(), entry, entry + 1);
            return cells;
        }
        return {};
    }

    void storeCells(bool plane, const int16_t* nodes, int64_t nodeValues, const Lut3D::Samples& cells)
    {
        Lut3D::Samples key = allocateSamples(nodeValues);
        if (!key)
            return;
        std::copy_n(nodes, nodeValues, key.get());
        std::lock_guard lock(m_mutex);
        try {
            m_cells.push_front(CellEntry{std::move(key), nodeValues, plane, cells});
        } catch (const std::bad_alloc&) {
            return;
        }
        if (m_cells.size() > kCellEntries)
            m_cells.pop_back();
    }

    bool findAxes(double exponent, Lut3D::Samples& position, Lut3D::Samples& value)
    {
        std::lock_guard lock(m_mutex);
        for (const AxisEntry& entry : m_axes)
            if (entry.exponent == exponent) {
                position = entry.position;
                value = entry.value;
                return true;
            }
        return false;
    }

    void storeAxes(double exponent, const Lut3D::Samples& position, const Lut3D::Samples& value)
    {
        std::lock_guard lock(m_mutex);
        try {
            m_axes.push_front(AxisEntry{exponent, position, value});
        } catch (const std::bad_alloc&) {
            return;
        }
        if (m_axes.size() > kAxisEntries)
            m_axes.pop_back();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_cells.clear();
        m_axes.clear();
    }

    int32_t cellCount()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int32_t>(m_cells.size());
    }

private:
    static constexpr size_t kCellEntries = Lut3D::kSharedCellArrays;
    static constexpr size_t kAxisEntries = 4;

    struct CellEntry {
        Lut3D::Samples nodes;
        int64_t nodeValues;
        bool plane;
        Lut3D::Samples cells;
    };
    struct AxisEntry {
        double exponent;
        Lut3D::Samples position;
        Lut3D::Samples value;
    };

    std::mutex m_mutex;
    std::deque<CellEntry> m_cells; // the latest used first
    std::deque<AxisEntry> m_axes;
};

// Where a colour falls: the lowest corner node of its cell and the
// fractions inside it.
struct CellPosition {
    int32_t iy, ir, ib;
    int32_t fy, fr, fb;
};

inline CellPosition locate(const int16_t* axisPosition, int32_t y, int32_t r, int32_t b)
{
    y = std::clamp(y, 0, 16383);
    const int32_t pr = axisPosition[r + kAxisCentre] + kAxisCentre;
    const int32_t pb = axisPosition[b + kAxisCentre] + kAxisCentre;
    return {y >> Lut3D::kLumaCellBits, pr >> Lut3D::kChromaCellBits, pb >> Lut3D::kChromaCellBits,
            y & kLumaMask,             pr & kChromaMask,             pb & kChromaMask};
}

// One pixel through the plane cells (see kPlaneCorners): the eight corner
// weights in 1/512, corner 0 taking what the others leave of 512, and the
// three sums of weight x node shifted back.
inline void applyCellScalar(const int16_t* cell, const CellPosition& c, int16_t& outY, int16_t& outRY,
                            int16_t& outBY)
{
    const int32_t fy[2] = {kLumaOne - c.fy, c.fy};
    const int32_t fr[2] = {kChromaOne - c.fr, c.fr};
    const int32_t fb[2] = {kChromaOne - c.fb, c.fb};
    int32_t w[8];
    int32_t others = 0;
    for (int32_t j = 1; j < 8; ++j) {
        const int32_t* d = kPlaneCorners[j];
        w[j] = (fb[d[2]] * ((fy[d[0]] * fr[d[1]]) >> 3) + 262144) >> 19;
        others += w[j];
    }
    w[0] = 512 - others;
    int32_t sum[3] = {0, 0, 0};
    for (int32_t j = 0; j < 8; ++j) {
        sum[0] += w[j] * cell[j];
        sum[1] += w[j] * cell[8 + j];
        sum[2] += w[j] * cell[16 + j];
    }
    outY = static_cast<int16_t>(sum[0] >> 9);
    outRY = static_cast<int16_t>(sum[1] >> 9);
    outBY = static_cast<int16_t>(sum[2] >> 9);
}

#if XP_LUT3D_SSE2

// The low 32 bits of a * b in each of four lanes (SSE2 multiplies only two
// 32-bit lanes at a time).
inline __m128i mullo32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// One pixel through the plane cells with the scalar form's arithmetic: the
// eight corner weights in 32-bit lanes (corners 0 to 3 then 4 to 7 of
// kPlaneCorners share their luma and R - Y factors), corner 0 taking what
// the others leave of 512, and the three sums of weight x node as 16-bit
// multiplies added in 32 bits. Integer sums do not depend on their order,
// so the bytes are the scalar form's.
inline void applyCellVector(const int16_t* cell, const CellPosition& c, int16_t& outY, int16_t& outRY,
                            int16_t& outBY)
{
    const int32_t fy0 = kLumaOne - c.fy, fy1 = c.fy;
    const int32_t fr0 = kChromaOne - c.fr, fr1 = c.fr;
    // fy[dy] x fr[dr] for corners 0 to 3: (0,0), (1,0), (1,1), (0,1); each
    // factor lies in 0..2048, so one 16 x 16-bit multiply per 32-bit lane
    // (whose upper halves are 0).
    const __m128i fyPair = _mm_cvtsi64_si128(int64_t(uint64_t(uint32_t(fy1)) << 32 | uint32_t(fy0)));
    const __m128i frPair = _mm_cvtsi64_si128(int64_t(uint64_t(uint32_t(fr1)) << 32 | uint32_t(fr0)));
    const __m128i fy = _mm_shuffle_epi32(fyPair, _MM_SHUFFLE(0, 1, 1, 0));
    const __m128i fr = _mm_shuffle_epi32(frPair, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i p = _mm_srai_epi32(_mm_madd_epi16(fy, fr), 3);
    const __m128i half = _mm_set1_epi32(262144);
    const __m128i wLow = _mm_srai_epi32(_mm_add_epi32(mullo32(_mm_set1_epi32(kChromaOne - c.fb), p), half), 19);
    const __m128i wHigh = _mm_srai_epi32(_mm_add_epi32(mullo32(_mm_set1_epi32(c.fb), p), half), 19);
    __m128i total = _mm_add_epi32(wLow, wHigh);
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
    const int32_t others = _mm_cvtsi128_si32(total) - _mm_cvtsi128_si32(wLow);
    // Every weight lies within 0..512 (corner 0 a little below 0 at most),
    // so the 16-bit packing keeps them.
    const __m128i w = _mm_insert_epi16(_mm_packs_epi32(wLow, wHigh), 512 - others, 0);

    const auto* cells = reinterpret_cast<const __m128i*>(cell);
    const __m128i s0 = _mm_madd_epi16(w, _mm_loadu_si128(cells));
    const __m128i s1 = _mm_madd_epi16(w, _mm_loadu_si128(cells + 1));
    const __m128i s2 = _mm_madd_epi16(w, _mm_loadu_si128(cells + 2));
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(s0, s1), _mm_unpackhi_epi32(s0, s1));
    const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(s2, zero), _mm_unpackhi_epi32(s2, zero));
    const __m128i sums = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 9);
    // The low 16 bits of each sum, as the scalar form's conversion keeps.
    outY = static_cast<int16_t>(_mm_extract_epi16(sums, 0));
    outRY = static_cast<int16_t>(_mm_extract_epi16(sums, 2));
    outBY = static_cast<int16_t>(_mm_extract_epi16(sums, 4));
}

#endif

#if XP_LUT3D_AVX2

// Eight pixels of a row through the plane cells at a time, a pixel in each
// 32-bit lane, with the scalar form's arithmetic: the axis positions and
// the cells' nodes gathered (two neighbouring 16-bit values per 32-bit
// gather, which the table and the cells always hold), the corner weights
// in 32 bits (each product below 2^29), and each pair of corners' weight x
// node added in one 16 x 16-bit multiply-add, the weights lying within
// 16 bits as the SSE2 form says. Answers the pixels done.

// The low 16 bits of each lane, sign-extended.
XP_AVX2_TARGET inline __m256i low16(__m256i v)
{
    return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
}

XP_AVX2_TARGET inline __m256i load8(const int16_t* p)
{
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

XP_AVX2_TARGET inline void store8(int16_t* p, __m256i v)
{
    const __m256i low = low16(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packs_epi32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1)));
}

// Two 16-bit weights in each 32-bit lane, the first low.
XP_AVX2_TARGET inline __m256i weightPair(__m256i first, __m256i second)
{
    return _mm256_or_si256(_mm256_and_si256(first, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(second, 16));
}

XP_AVX2_TARGET int32_t planeRowAvx2(const int16_t* axis, const int16_t* cells, int32_t nY, int32_t nV,
                                    int16_t* rowY, int16_t* rowRY, int16_t* rowBY, int32_t count)
{
    const auto* axisWords = reinterpret_cast<const int*>(axis);
    const auto* cellWords = reinterpret_cast<const int*>(cells);
    const __m256i centre = _mm256_set1_epi32(kAxisCentre);
    const __m256i lumaMask = _mm256_set1_epi32(kLumaMask), chromaMask = _mm256_set1_epi32(kChromaMask);
    const __m256i lumaOne = _mm256_set1_epi32(kLumaOne), chromaOne = _mm256_set1_epi32(kChromaOne);
    const __m256i half = _mm256_set1_epi32(262144);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i y = _mm256_min_epi32(_mm256_max_epi32(load8(rowY + x), _mm256_setzero_si256()),
                                           _mm256_set1_epi32(16383));
        const __m256i pr = _mm256_add_epi32(
            low16(_mm256_i32gather_epi32(axisWords, _mm256_add_epi32(load8(rowRY + x), centre), 2)), centre);
        const __m256i pb = _mm256_add_epi32(
            low16(_mm256_i32gather_epi32(axisWords, _mm256_add_epi32(load8(rowBY + x), centre), 2)), centre);
        const __m256i iy = _mm256_srai_epi32(y, Lut3D::kLumaCellBits);
        const __m256i ir = _mm256_srai_epi32(pr, Lut3D::kChromaCellBits);
        const __m256i ib = _mm256_srai_epi32(pb, Lut3D::kChromaCellBits);
        const __m256i fy[2] = {_mm256_sub_epi32(lumaOne, _mm256_and_si256(y, lumaMask)), _mm256_and_si256(y, lumaMask)};
        const __m256i fr[2] = {_mm256_sub_epi32(chromaOne, _mm256_and_si256(pr, chromaMask)),
                               _mm256_and_si256(pr, chromaMask)};
        const __m256i fb[2] = {_mm256_sub_epi32(chromaOne, _mm256_and_si256(pb, chromaMask)),
                               _mm256_and_si256(pb, chromaMask)};
        __m256i w[8];
        __m256i others = _mm256_setzero_si256();
        for (int32_t j = 1; j < 8; ++j) {
            const int32_t* d = kPlaneCorners[j];
            const __m256i p = _mm256_srai_epi32(_mm256_mullo_epi32(fy[d[0]], fr[d[1]]), 3);
            w[j] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(fb[d[2]], p), half), 19);
            others = _mm256_add_epi32(others, w[j]);
        }
        w[0] = _mm256_sub_epi32(_mm256_set1_epi32(512), others);
        const __m256i pairs[4] = {weightPair(w[0], w[1]), weightPair(w[2], w[3]), weightPair(w[4], w[5]),
                                  weightPair(w[6], w[7])};
        // The cell's first value, in 16-bit units.
        const __m256i node = _mm256_add_epi32(
            iy, _mm256_mullo_epi32(_mm256_set1_epi32(nY),
                                   _mm256_add_epi32(ib, _mm256_mullo_epi32(_mm256_set1_epi32(nV), ir))));
        const __m256i first = _mm256_mullo_epi32(node, _mm256_set1_epi32(kCellValues));
        __m256i sums[3];
        for (int32_t ch = 0; ch < 3; ++ch) {
            __m256i sum = _mm256_setzero_si256();
            for (int32_t j = 0; j < 4; ++j) {
                const __m256i at = _mm256_add_epi32(first, _mm256_set1_epi32(8 * ch + 2 * j));
                sum = _mm256_add_epi32(sum, _mm256_madd_epi16(pairs[j], _mm256_i32gather_epi32(cellWords, at, 2)));
            }
            sums[ch] = _mm256_srai_epi32(sum, 9);
        }
        store8(rowY + x, sums[0]);
        store8(rowRY + x, sums[1]);
        store8(rowBY + x, sums[2]);
    }
    return x;
}

#endif

void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t getLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Reads exactly count bytes; false when the stream gives fewer.
bool readExactly(XpAbstractFile& stream, void* buffer, uint64_t count)
{
    uint64_t got = 0;
    return stream.Read(buffer, count, &got) == 0 && got == count;
}

} // namespace

Lut3D::Lut3D(std::string name, uint8_t typeIn, uint8_t typeOut)
    : m_name(std::move(name)), m_typeIn(typeIn), m_typeOut(typeOut)
{
}

Lut3D::~Lut3D() = default;

void Lut3D::release()
{
    m_nodes.reset();
    m_lookupCells.reset();
    m_planeCells.reset();
    m_axisPosition.reset();
    m_axisValue.reset();
    m_nY = m_nU = m_nV = 0;
    m_ready = m_lookupCellsCurrent = m_planeCellsCurrent = false;
    m_axesBuilt = false;
}

int Lut3D::allocate(int32_t nY, int32_t nU, int32_t nV)
{
    release();
    if (nY != kNodesPerAxis || nU != kNodesPerAxis || nV != kNodesPerAxis)
        return kEngineBadFormat;
    const int64_t count = int64_t{nY} * nU * nV;
    m_nodes = allocateSamples(count * 3);
    m_lookupCells = m_planeCells = zeroCells();
    m_axisPosition = m_axisValue = zeroAxis();
    if (!m_nodes || !m_lookupCells || !m_planeCells || !m_axisPosition || !m_axisValue) {
        release();
        return kEngineOutOfMemory;
    }
    m_nY = nY;
    m_nU = nU;
    m_nV = nV;
    return kEngineOk;
}

void Lut3D::buildAxisTables(double exponent)
{
    if (!m_axisPosition)
        return;
    // A table rebuilt after a slider change keeps its axes: they depend on
    // the exponent alone, and 131072 powers are worth skipping.
    if (m_axesBuilt && m_axisExponent == exponent)
        return;
    SharedArrays& shared = SharedArrays::instance();
    if (!shared.findAxes(exponent, m_axisPosition, m_axisValue)) {
        Samples position = allocateSamples(kAxisSize);
        Samples value = allocateSamples(kAxisSize);
        if (!position || !value)
            return; // the axes stay unbuilt
        // The axes are a fixed function of the exponent: computed with
        // rounding to nearest whatever thread builds them, so that exact
        // powers (such as 288 -> 27 for 1.5) land on their integers.
        XpFpuRoundingGuard nearest;
        const double inverse = 1.0 / exponent;
        for (int32_t i = kAxisCentre; i < kAxisSize; ++i) {
            const double b = (i - kAxisCentre) / 32768.0;
            position[i] = truncToInt16(std::pow(b, inverse) * 32768.0);
            value[i] = truncToInt16(std::pow(b, exponent) * 32768.0);
        }
        for (int32_t k = 1; k <= kAxisCentre; ++k) {
            position[kAxisCentre - k] = static_cast<int16_t>(-position[kAxisCentre + k]);
            value[kAxisCentre - k] = static_cast<int16_t>(-value[kAxisCentre + k]);
        }
        shared.storeAxes(exponent, position, value);
        m_axisPosition = std::move(position);
        m_axisValue = std::move(value);
    }
    m_axesBuilt = true;
    m_axisExponent = exponent;
}

YccColor Lut3D::getNode(int32_t iY, int32_t iU, int32_t iV) const
{
    const int16_t* n = &m_nodes[nodeIndex(iY, iU, iV) * 3];
    return YccColor{n[0], n[1], n[2]};
}

void Lut3D::setNode(int32_t iY, int32_t iU, int32_t iV, int16_t c0, int16_t c1, int16_t c2)
{
    int16_t* n = &m_nodes[nodeIndex(iY, iU, iV) * 3];
    n[0] = c0;
    n[1] = c1;
    n[2] = c2;
    m_ready = m_lookupCellsCurrent = m_planeCellsCurrent = false;
}

void Lut3D::setNodes(const int16_t* values)
{
    std::copy_n(values, nodeValueCount(), m_nodes.get());
    m_ready = m_lookupCellsCurrent = m_planeCellsCurrent = false;
}

bool Lut3D::buildCells(Samples& cells, bool plane)
{
    const int64_t nodeValues = nodeCount() * 3;
    SharedArrays& shared = SharedArrays::instance();
    if (Samples found = shared.findCells(plane, m_nodes.get(), nodeValues)) {
        cells = std::move(found);
        return true;
    }
    // A new array: the one held may be shared with other tables.
    Samples made = allocateSamples(nodeCount() * kCellValues);
    if (!made)
        return false; // the cells stay as they were, not current
    int16_t* out = made.get();
    if (plane) {
        forEachCell(m_nY, m_nU, m_nV, [this, out](int32_t iY, int32_t iU, int32_t iV) {
            int16_t* cell = &out[nodeIndex(iY, iU, iV) * kCellValues];
            for (int32_t j = 0; j < 8; ++j) {
                const int32_t* d = kPlaneCorners[j];
                const int16_t* n = &m_nodes[nodeIndex(iY + d[0], iU + d[1], iV + d[2]) * 3];
                cell[j] = n[0];
                cell[8 + j] = n[1];
                cell[16 + j] = n[2];
            }
        });
    } else {
        forEachCell(m_nY, m_nU, m_nV, [this, out](int32_t iY, int32_t iU, int32_t iV) {
            int16_t* cell = &out[nodeIndex(iY, iU, iV) * kCellValues];
            // Corners (dy, dr, db) in the order 000, 001, 010, ..., 111.
            for (int32_t corner = 0; corner < 8; ++corner) {
                const int16_t* n =
                    &m_nodes[nodeIndex(iY + (corner >> 2), iU + ((corner >> 1) & 1), iV + (corner & 1)) * 3];
                std::memcpy(cell + 3 * corner, n, 3 * sizeof(int16_t));
            }
        });
    }
    shared.storeCells(plane, m_nodes.get(), nodeValues, made);
    cells = std::move(made);
    return true;
}

void Lut3D::buildLookupCells()
{
    if (!m_nodes || !buildCells(m_lookupCells, false))
        return;
    m_lookupCellsCurrent = true;
    m_ready = m_planeCellsCurrent;
}

void Lut3D::buildPlaneCells()
{
    if (!m_nodes || !buildCells(m_planeCells, true))
        return;
    m_planeCellsCurrent = true;
    m_ready = m_lookupCellsCurrent;
}

void Lut3D::clearSharedArrays()
{
    SharedArrays::instance().clear();
}

int32_t Lut3D::sharedCellArrayCount()
{
    return SharedArrays::instance().cellCount();
}

void Lut3D::prepareIdentity()
{
    if (!m_nodes)
        return;
    // Integer divisions, as the grid is laid out: 512 luma steps, and axis
    // positions 2048 apart from -32768; the last node takes 1 less so that it
    // stays inside the range.
    const auto lumaAt = [this](int32_t i) { return i * (16384 / (m_nY - 1)) - (i == m_nY - 1 ? 1 : 0); };
    const auto positionAt = [](int32_t i, int32_t n) {
        const int32_t half = (n - 1) / 2;
        return (32768 / half) * (i - half) - (i == n - 1 ? 1 : 0);
    };
    for (int32_t iU = 0; iU < m_nU; ++iU)
        for (int32_t iV = 0; iV < m_nV; ++iV)
            for (int32_t iY = 0; iY < m_nY; ++iY)
                setNode(iY, iU, iV, static_cast<int16_t>(lumaAt(iY)), axisValue(positionAt(iU, m_nU)),
                        axisValue(positionAt(iV, m_nV)));
    buildLookupCells();
    buildPlaneCells();
    m_ready = true;
}

void Lut3D::lookup(int16_t* c0, int16_t* c1, int16_t* c2, int32_t count) const
{
    if (!m_nodes)
        return;
    const int16_t* axis = m_axisPosition.get();
    for (int32_t i = 0; i < count; ++i) {
        const CellPosition c = locate(axis, c0[i], c1[i], c2[i]);
        const int16_t* cell = &m_lookupCells[nodeIndex(c.iy, c.ir, c.ib) * kCellValues];
        const int32_t fy[2] = {kLumaOne - c.fy, c.fy};
        const int32_t fr[2] = {kChromaOne - c.fr, c.fr};
        const int32_t fb[2] = {kChromaOne - c.fb, c.fb};
        int32_t sum[3] = {0, 0, 0};
        for (int32_t corner = 0; corner < 8; ++corner) {
            const int32_t p = (fy[corner >> 2] * fr[(corner >> 1) & 1]) >> 3;
            const int32_t w = (fb[corner & 1] * p) >> 19;
            for (int32_t k = 0; k < 3; ++k)
                sum[k] += w * cell[3 * corner + k];
        }
        c0[i] = static_cast<int16_t>(sum[0] >> 9);
        c1[i] = static_cast<int16_t>(sum[1] >> 9);
        c2[i] = static_cast<int16_t>(sum[2] >> 9);
    }
}

void Lut3D::applyToPlanes(uint8_t /*cancel*/, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PlaneBuffer* planeRY,
                          PlaneBuffer* planeY, PlaneBuffer* planeBY) const
{
    if (!m_nodes || !planeRY || !planeY || !planeBY || x1 < x0 || y1 < y0 || x0 < 0 || y0 < 0)
        return;
    for (const PlaneBuffer* p : {planeRY, planeY, planeBY})
        if (!p->origin() || x1 >= p->width() || y1 >= p->height())
            return;
    const int16_t* axis = m_axisPosition.get();
    const auto eachPixel = [&](auto applyCell) {
        for (int32_t y = y0; y <= y1; ++y) {
            int16_t* rowRY = planeRY->row(y);
            int16_t* rowY = planeY->row(y);
            int16_t* rowBY = planeBY->row(y);
            for (int32_t x = x0; x <= x1; ++x) {
                const CellPosition c = locate(axis, rowY[x], rowRY[x], rowBY[x]);
                applyCell(&m_planeCells[nodeIndex(c.iy, c.ir, c.ib) * kCellValues], c, rowY[x], rowRY[x], rowBY[x]);
            }
        }
    };
    // Each kernel is passed as a lambda of its own, so that the loop is made
    // once for each and the call inlined.
#if XP_LUT3D_AVX2
    if (exactVectorForms() && vectorIsa() == VectorIsa::Avx2) {
        const int32_t count = x1 - x0 + 1;
        for (int32_t y = y0; y <= y1; ++y) {
            int16_t* rowRY = planeRY->row(y) + x0;
            int16_t* rowY = planeY->row(y) + x0;
            int16_t* rowBY = planeBY->row(y) + x0;
            for (int32_t x = planeRowAvx2(axis, m_planeCells.get(), m_nY, m_nV, rowY, rowRY, rowBY, count);
                 x < count; ++x) {
                const CellPosition c = locate(axis, rowY[x], rowRY[x], rowBY[x]);
                applyCellVector(&m_planeCells[nodeIndex(c.iy, c.ir, c.ib) * kCellValues], c, rowY[x], rowRY[x],
                                rowBY[x]);
            }
        }
        return;
    }
#endif
#if XP_LUT3D_SSE2
    if (exactVectorForms()) {
        eachPixel([](const int16_t* cell, const CellPosition& c, int16_t& y, int16_t& ry, int16_t& by) {
            applyCellVector(cell, c, y, ry, by);
        });
        return;
    }
#endif
    eachPixel([](const int16_t* cell, const CellPosition& c, int16_t& y, int16_t& ry, int16_t& by) {
        applyCellScalar(cell, c, y, ry, by);
    });
}

bool Lut3D::equals(const Lut3D& other) const
{
    if (m_nY != other.m_nY || m_nU != other.m_nU || m_nV != other.m_nV)
        return false;
    if (!m_nodes || !other.m_nodes)
        return !m_nodes && !other.m_nodes;
    const auto same = [](const Samples& a, const Samples& b, int64_t count) {
        return a == b || std::memcmp(a.get(), b.get(), static_cast<size_t>(count) * sizeof(int16_t)) == 0;
    };
    const int64_t count = nodeCount();
    return same(m_nodes, other.m_nodes, count * 3) && same(m_lookupCells, other.m_lookupCells, count * kCellValues) &&
           same(m_planeCells, other.m_planeCells, count * kCellValues) &&
           same(m_axisPosition, other.m_axisPosition, kAxisSize) && same(m_axisValue, other.m_axisValue, kAxisSize);
}

int Lut3D::assign(const Lut3D& other)
{
    if (this == &other)
        return kEngineOk;
    if (!other.m_nodes) {
        release();
        return kEngineOk;
    }
    if (!m_nodes || m_nY != other.m_nY || m_nU != other.m_nU || m_nV != other.m_nV) {
        const int result = allocate(other.m_nY, other.m_nU, other.m_nV);
        if (result != kEngineOk)
            return result;
    }
    const int64_t count = nodeCount();
    std::copy_n(other.m_nodes.get(), count * 3, m_nodes.get());
    // Cells and axes are never written once made: held, not copied.
    m_lookupCells = other.m_lookupCells;
    m_planeCells = other.m_planeCells;
    m_axisPosition = other.m_axisPosition;
    m_axisValue = other.m_axisValue;
    m_axesBuilt = other.m_axesBuilt;
    m_axisExponent = other.m_axisExponent;
    m_ready = other.m_ready;
    m_lookupCellsCurrent = other.m_lookupCellsCurrent;
    m_planeCellsCurrent = other.m_planeCellsCurrent;
    return kEngineOk;
}

int Lut3D::write(XpAbstractFile& stream) const
{
    if (!m_nodes)
        return kEngineNotAvailable;
    std::vector<uint8_t> bytes(static_cast<size_t>(kHeaderSize + 6 * nodeCount()));
    bytes[0] = 'B';
    bytes[1] = m_typeIn;
    bytes[2] = m_typeOut;
    putLe16(&bytes[3], static_cast<uint16_t>(m_nY));
    putLe16(&bytes[5], static_cast<uint16_t>(m_nU));
    putLe16(&bytes[7], static_cast<uint16_t>(m_nV));
    std::memcpy(&bytes[9], m_name.data(), std::min<size_t>(m_name.size(), kNameField - 1));
    uint8_t* p = &bytes[kHeaderSize];
    for (int32_t iY = 0; iY < m_nY; ++iY)
        for (int32_t iU = 0; iU < m_nU; ++iU)
            for (int32_t iV = 0; iV < m_nV; ++iV) {
                const int16_t* n = &m_nodes[nodeIndex(iY, iU, iV) * 3];
                for (int32_t k = 0; k < 3; ++k, p += 2)
                    putLe16(p, static_cast<uint16_t>(n[k]));
            }
    uint64_t written = 0;
    if (stream.Write(bytes.data(), bytes.size(), &written) != 0 || written != bytes.size())
        return kEngineWriteFailed;
    return kEngineOk;
}

int Lut3D::read(XpAbstractFile& stream)
{
    // Everything is read and checked before the table is touched, so that a
    // bad stream loses nothing.
    uint8_t header[kHeaderSize];
    if (!readExactly(stream, header, sizeof header) || header[0] != 'B')
        return kEngineBadFormat;
    const int32_t nY = getLe16(&header[3]);
    const int32_t nU = getLe16(&header[5]);
    const int32_t nV = getLe16(&header[7]);
    if (nY != kNodesPerAxis || nU != kNodesPerAxis || nV != kNodesPerAxis)
        return kEngineBadFormat;
    std::vector<uint8_t> body;
    try {
        body.resize(static_cast<size_t>(6 * int64_t{nY} * nU * nV));
    } catch (const std::bad_alloc&) {
        return kEngineOutOfMemory;
    }
    if (!readExactly(stream, body.data(), body.size()))
        return kEngineBadFormat;

    if (!m_nodes || m_nY != nY || m_nU != nU || m_nV != nV) {
        const int result = allocate(nY, nU, nV);
        if (result != kEngineOk)
            return result;
    }
    m_typeIn = header[1];
    m_typeOut = header[2];
    const char* name = reinterpret_cast<const char*>(&header[9]);
    m_name.assign(name, strnlen(name, kNameField));
    const uint8_t* p = body.data();
    for (int32_t iY = 0; iY < m_nY; ++iY)
        for (int32_t iU = 0; iU < m_nU; ++iU)
            for (int32_t iV = 0; iV < m_nV; ++iV, p += 6)
                setNode(iY, iU, iV, static_cast<int16_t>(getLe16(p)), static_cast<int16_t>(getLe16(p + 2)),
                        static_cast<int16_t>(getLe16(p + 4)));
    return kEngineOk;
}

} // namespace vize_moriva
