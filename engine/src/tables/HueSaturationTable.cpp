/*
 * Stores a grid of colour-difference targets with a gain per cell and reads it with bilinear
 * interpolation. A caller allocates the grid, sets the neutral coordinates, overwrites cells with
 * adjusted colours and then looks colours up. The cell accessors need an allocated table and
 * positions inside it, while lookup also works on an empty table and then returns its input.
 */
#include "engine/tables/HueSaturationTable.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/EngineResult.h"
#include "records/FloatToInt.h"

namespace vize_moriva {

namespace {

constexpr int32_t kMaxCells = 4096;

} // namespace

HueSaturationTable::~HueSaturationTable() = default;

// The old grid is dropped first, so a failed call leaves an empty table with zero sizes. Three is
// the smallest size for which (size - 1) / 2 is at least 1 and the centre has a neighbour on both
// sides.
int HueSaturationTable::allocate(int32_t rows, int32_t cols)
{
    m_cells.reset();
    m_rows = m_cols = 0;
    if (rows < 3 || cols < 3 || rows > kMaxCells || cols > kMaxCells)
        return kEngineNotAvailable;
    m_cells.reset(new (std::nothrow) Cell[static_cast<size_t>(int64_t{rows} * cols)]);
    if (!m_cells)
        return kEngineOutOfMemory;
    m_rows = rows;
    m_cols = cols;

    // The hue angle of each grid position around the centre. Positions on
    // the centre row count as angle 0.
    const double hr = (rows - 1) / 2.0;
    const double hc = (cols - 1) / 2.0;
    for (int32_t r = 0; r < rows; ++r) {
        const double x = (r - hr) / hr;
        for (int32_t c = 0; c < cols; ++c) {
            const double y = (c - hc) / hc;
            double angle = std::atan2(y, x);
            if (angle < 0.0)
                angle += 6.283185307179589;
            if (std::fabs(x) < 0.0001)
                angle = 0.0;
            Cell& cell = m_cells[index(r, c)];
            // Scales the angle by 512 / pi, so a full turn is 1024 steps and a quarter turn 256.
            cell.hue = truncToInt16(angle * 512.0 * 0.3183098861837905);
            cell.gain = 1024;
        }
    }
    return kEngineOk;
}

void HueSaturationTable::initCoordinates()
{
    if (!m_cells)
        return;
    const int32_t hr = (m_rows - 1) / 2;
    const int32_t hc = (m_cols - 1) / 2;
    // With 129 rows the half size is 64 and the step 512, the same cell width that lookup assumes.
    // The last row would reach 64 * 512 = 32768, so one is taken off to fit 16 bits.
    const int32_t sr = 32768 / hr;
    const int32_t sc = 32768 / hc;
    for (int32_t r = 0; r < m_rows; ++r)
        for (int32_t c = 0; c < m_cols; ++c) {
            Cell& cell = m_cells[index(r, c)];
            cell.u = static_cast<int16_t>((r - hr) * sr - (r == m_rows - 1 ? 1 : 0));
            cell.v = static_cast<int16_t>((c - hc) * sc - (c == m_cols - 1 ? 1 : 0));
            cell.gain = 1024;
        }
}

HueSaturationTable::Target HueSaturationTable::cell(int32_t row, int32_t col) const
{
    const Cell& cell = m_cells[index(row, col)];
    return {cell.u, cell.v, cell.gain};
}

void HueSaturationTable::setCell(int32_t row, int32_t col, int32_t packed, int16_t gain)
{
    Cell& cell = m_cells[index(row, col)];
    cell.u = static_cast<int16_t>(packed & 0xFFFF);
    cell.v = static_cast<int16_t>((packed >> 16) & 0xFFFF);
    cell.gain = gain;
}

HueSaturationTable::Target HueSaturationTable::lookup(int16_t a, int16_t b) const
{
    if (!m_cells)
        return {a, b, 1024};
    const int32_t p = a + 32768;
    const int32_t q = b + 32768;
    // Stopping at the second-last row and column keeps the r + 1 and c + 1 neighbours inside the
    // grid.
    const int32_t r = std::min(p >> 9, m_rows - 2);
    const int32_t c = std::min(q >> 9, m_cols - 2);
    const int32_t fr = p & 511;
    const int32_t fc = q & 511;
    // The weights add up to at most 8192, which the final shift by 13 divides out. Midway between
    // four cells each weight is 256 * 256 >> 5 = 2048; exactly on a cell w00 is 8192 and its value
    // returns unchanged.
    const int32_t w00 = ((512 - fc) * (512 - fr)) >> 5;
    const int32_t w01 = (fc * (512 - fr)) >> 5;
    const int32_t w10 = ((512 - fc) * fr) >> 5;
    const int32_t w11 = (fc * fr) >> 5;
    const Cell& c00 = m_cells[index(r, c)];
    const Cell& c01 = m_cells[index(r, c + 1)];
    const Cell& c10 = m_cells[index(r + 1, c)];
    const Cell& c11 = m_cells[index(r + 1, c + 1)];
    const auto blend = [&](int16_t Cell::*value) {
        return static_cast<int16_t>((w00 * (c00.*value) + w01 * (c01.*value) + w10 * (c10.*value) +
                                     w11 * (c11.*value)) >> 13);
    };
    return {blend(&Cell::u), blend(&Cell::v), blend(&Cell::gain)};
}

} // namespace vize_moriva
