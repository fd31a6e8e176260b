#pragma once
// HueSaturationTable: a grid over the chroma plane that says where each
// chroma position moves and how much its saturation is scaled.
//
// Each cell holds a target chroma position (u, v; Q15), a gain (1024 = 1.0)
// and the hue angle of the cell's own grid position (1024 = a full turn).
// Rows follow the first input coordinate, columns the second; with 129 rows
// each row covers 512 input steps, row r starting at -32768 + 512 r. The
// colour 3D-LUT set owns one table of 129 x 129 cells: the
// hue-and-saturation builders move its cells, and the colour-adjustment
// builder reads it by bilinear interpolation while it fills the main 3D-LUT.
//
// No lock: the table is filled and read during the table rebuild, which
// the document serialises.

#include <cstdint>
#include <memory>

namespace vize_moriva {

class HueSaturationTable {
public:
    struct Cell {
        int16_t u = 0;
        int16_t v = 0;
        int16_t gain = 1024;
        int16_t hue = 0;
    };
    // What cell and lookup answer.
    struct Target {
        int16_t u = 0;
        int16_t v = 0;
        int16_t gain = 0;
    };

    HueSaturationTable() = default;
    virtual ~HueSaturationTable();

    HueSaturationTable(const HueSaturationTable&) = delete;
    HueSaturationTable& operator=(const HueSaturationTable&) = delete;

    // Releases any cells, then allocates rows x cols cells and writes every
    // cell's hue angle and a gain of 1024; u and v are 0 until
    // initCoordinates or setCell. 0; 2 when a size is below 3 or above 4096;
    // 3 when memory runs out. On failure the table is empty (0 x 0).
    int allocate(int32_t rows, int32_t cols);

    // Every cell to its own grid position with gain 1024: coordinates from
    // -32768 in steps of 32768 / ((n - 1) / 2), the last one 1 less (for
    // 129 cells: -32768, -32256, ..., 32256, 32767).
    void initCoordinates();

    // Cell (row, col) must exist. setCell takes u from the low 16 bits of
    // packed and v from the high 16 bits; the hue angle stays.
    Target cell(int32_t row, int32_t col) const;
    void setCell(int32_t row, int32_t col, int32_t packed, int16_t gain);
    int16_t hue(int32_t row, int32_t col) const { return m_cells[index(row, col)].hue; }

    // Bilinear interpolation of u, v and gain at the input (a, b), in
    // 1/512 steps of the grid; the hue angle is not interpolated. An input
    // beyond the last cell pair of a table smaller than 129 x 129 reads
    // that pair; an empty table answers (a, b, 1024), the identity.
    Target lookup(int16_t a, int16_t b) const;

    int32_t rows() const { return m_rows; }
    // Every cell, row after row (rows x cols); null while empty.
    const Cell* cellData() const { return m_cells.get(); }
    int32_t cols() const { return m_cols; }

private:
    int64_t index(int32_t row, int32_t col) const { return int64_t{row} * m_cols + col; }

    std::unique_ptr<Cell[]> m_cells;
    int32_t m_rows = 0;
    int32_t m_cols = 0;
};

} // namespace vize_moriva
