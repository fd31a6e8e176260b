#pragma once
// Lut3D: the engine's three-dimensional colour look-up table.
//
// It maps a colour given as luma and two colour differences (Y, R - Y,
// B - Y; component 0, 1 and 2) to a new colour of the same form. Y is Q14
// (0..16383), the differences are signed 16-bit values. The grid has 33
// nodes on every axis. It is uniform on the luma axis; on the two
// colour-difference axes it is uniform after a power-law remapping (the
// axis tables), which spends more nodes on small colour differences.
// Between nodes, colours are interpolated trilinearly in fixed point.
//
// The colour 3D-LUT set owns four of these tables, and the two YcComp tables
// are of this class too. A builder allocates the table, builds the axis
// tables, fills the nodes and then runs the finishing operation that its
// readers need: buildLookupCells for lookup, buildPlaneCells for
// applyToPlanes (prepareIdentity runs both). Setting a node invalidates the
// cells until a finishing operation runs again.
//
// Nodes: node (iY, iU, iV) is stored at index (iY + nY (iV + nV iU)) * 3,
// so luma varies fastest, then B - Y, then R - Y.
//
// Threads: lookups only read and may run on any number of threads at once.
// Filling and finishing happen while nothing reads the table.
//
// Tables with the same nodes have the same cells, and every table's axes
// are the same for an exponent: a finished cell array and a built axis
// table are shared, read-only, by every table that needs the same one,
// through a small process-wide store of the latest (a few tables' worth of
// memory), so that opening one file after another builds its tables once.
// A table only ever writes an array that no other table holds.
//
// Stream form (little-endian), written by write and read by read:
//   0  1 byte   'B'
//   1  1 byte   typeIn
//   2  1 byte   typeOut
//   3  3 x u16  nY, nU, nV
//   9  32 bytes the name, zero-padded (at most 31 characters)
//   41 6 nY nU nV bytes: the nodes as signed 16-bit components 0, 1, 2,
//      iY outermost, then iU, then iV innermost.
// A 33 x 33 x 33 table takes 215663 bytes. Only that size is accepted.
//
// Results are engine codes (engine/core/EngineResult.h).

#include <cstdint>
#include <memory>
#include <string>

#include "records/ColorConversion.h"

class XpAbstractFile;

namespace vize_moriva {

class PlaneBuffer;

class Lut3D {
public:
    // Nodes per axis, and the fixed-point layout of a cell they imply.
    static constexpr int32_t kNodesPerAxis = 33;
    static constexpr int32_t kLumaCellBits = 9;     // 512 luma steps per cell
    static constexpr int32_t kChromaCellBits = 11;  // 2048 axis positions per cell
    static constexpr int64_t kStreamSize = 41 + 6 * 33 * 33 * 33;

    // No tables, sizes 0, not ready. typeIn and typeOut are stored and
    // written to the stream but mean nothing to the table itself.
    Lut3D(std::string name, uint8_t typeIn, uint8_t typeOut);
    virtual ~Lut3D();

    Lut3D(const Lut3D&) = delete;
    Lut3D& operator=(const Lut3D&) = delete;

    // Releases all tables and allocates the nodes, both cell arrays and both
    // axis tables, all zero until filled. 0; 4 for any size but
    // 33 x 33 x 33, the only grid the interpolation serves; 3 when memory
    // runs out. On failure the table holds nothing.
    int allocate(int32_t nY, int32_t nU, int32_t nV);
    bool isAllocated() const { return m_nodes != nullptr; }

    // Fills both axis tables for the exponent e (the builders use 1.5). For a
    // colour difference v in -32768..32768 and b = |v| / 32768:
    // axisPosition(v) = sign(v) trunc(b^(1/e) 32768) and
    // axisValue(v) = sign(v) trunc(b^e 32768), each limited to +-32767.
    // Tables already built for e are kept as they are.
    void buildAxisTables(double exponent);
    // Entry v (-32768..32768) of each axis table; no range check.
    int16_t axisPosition(int32_t v) const { return m_axisPosition[v + 32768]; }
    int16_t axisValue(int32_t position) const { return m_axisValue[position + 32768]; }

    // One node; indices 0..32 (unchecked). setNode clears ready.
    YccColor getNode(int32_t iY, int32_t iU, int32_t iV) const;
    void setNode(int32_t iY, int32_t iU, int32_t iV, int16_t c0, int16_t c1, int16_t c2);
    // All nodes at once, in their stored order (nodeValueCount values);
    // nodeData is null before allocate. setNodes clears ready.
    const int16_t* nodeData() const { return m_nodes.get(); }
    int64_t nodeValueCount() const { return nodeCount() * 3; }
    void setNodes(const int16_t* values);

    // The finishing operations: copy the 8 corner nodes of every cell into
    // the layout each lookup reads. Once both have run after the last
    // setNode, the cells match the nodes and the table is ready.
    void buildLookupCells();
    void buildPlaneCells();

    // Fills the nodes with the identity mapping (luma 0, 512, ..., 16383;
    // colour differences the axis values at positions -32768, -30720, ...,
    // 30720, 32767), runs both finishing operations and sets ready. The
    // axis tables must have been built.
    void prepareIdentity();
    bool isReady() const { return m_ready; }

    // Maps count colours held in three arrays, in place, through the lookup
    // cells. The weights of the 8 corners are not renormalised and may sum
    // to a little less than 512. Luma outside 0..16383 is taken as the
    // nearest end of that range.
    void lookup(int16_t* c0, int16_t* c1, int16_t* c2, int32_t count) const;

    // Maps every pixel of the inclusive rectangle of three planes, in place,
    // through the plane cells; the planes are addressed in their own
    // coordinates. Here the weights always sum to 512. Nothing happens
    // when the rectangle does not lie inside every plane. The cancel byte is
    // not consulted: a tile's colour pass is not interrupted.
    void applyToPlanes(uint8_t cancel, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PlaneBuffer* planeRY,
                       PlaneBuffer* planeY, PlaneBuffer* planeBY) const;

    // True when sizes, nodes, both cell arrays and both axis tables are
    // equal; the name and the type codes are not compared.
    bool equals(const Lut3D& other) const;
    // Copies sizes, ready, nodes, both cell arrays and both axis tables
    // (not the name and type codes), allocating this table first when it
    // does not have the other's sizes. 0, or the code of allocate.
    int assign(const Lut3D& other);

    // The stream form. write: 0; 2 when the table holds no nodes; 7 when the
    // stream refuses the bytes. read: 0; 4 when the stream does not start
    // with 'B', is not 33 x 33 x 33 or ends early, and the table is then
    // unchanged; 3 when memory runs out. read leaves ready cleared and the
    // axis tables and cells unfilled: the caller builds them before any
    // lookup.
    int write(XpAbstractFile& stream) const;
    int read(XpAbstractFile& stream);

    const std::string& name() const { return m_name; }
    uint8_t typeIn() const { return m_typeIn; }
    uint8_t typeOut() const { return m_typeOut; }
    int32_t sizeY() const { return m_nY; }
    int32_t sizeU() const { return m_nU; }
    int32_t sizeV() const { return m_nV; }

    // Empties the process-wide store of finished cells and axis tables
    // (the tables that hold them keep theirs), and how many cell arrays it
    // holds (at most kSharedCellArrays). For tests.
    static constexpr int32_t kSharedCellArrays = 8;
    static void clearSharedArrays();
    static int32_t sharedCellArrayCount();

    // One array of samples; shared between tables once it is finished.
    using Samples = std::shared_ptr<int16_t[]>;

private:
    void release();
    bool buildCells(Samples& cells, bool plane);
    int64_t nodeIndex(int32_t iY, int32_t iU, int32_t iV) const
    {
        return iY + int64_t{m_nY} * (iV + int64_t{m_nV} * iU);
    }
    int64_t nodeCount() const { return int64_t{m_nY} * m_nU * m_nV; }

    Samples m_nodes;        // nodeCount * 3, this table's own
    Samples m_lookupCells;  // nodeCount * 24, per corner c0 c1 c2
    Samples m_planeCells;   // nodeCount * 24, 8 x c0, 8 x c1, 8 x c2
    Samples m_axisPosition; // 65537, colour difference -> axis position
    Samples m_axisValue;    // 65537, axis position -> colour difference
    int32_t m_nY = 0;
    int32_t m_nU = 0;
    int32_t m_nV = 0;
    // Whether the axis tables are built, and for which exponent.
    bool m_axesBuilt = false;
    double m_axisExponent = 0;
    bool m_ready = false;
    bool m_lookupCellsCurrent = false; // the cells were built after the last setNode
    bool m_planeCellsCurrent = false;
    std::string m_name;
    uint8_t m_typeIn = 0;
    uint8_t m_typeOut = 0;
};

} // namespace vize_moriva
