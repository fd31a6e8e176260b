#pragma once
// YcComp3DLut: the fixed colour table that brings colours lying outside the
// reproducible gamut back to its edge (YCbCr compensation).
//
// It maps a colour in the engine's form (Y, R - Y, B - Y; Q14) to the
// compensated colour in the same form, through Lut3D::lookup. The
// compensation works per hue in JPEG YCbCr terms: lightness Y, chroma and
// hue from Cb and Cr. For each hue a gamut triangle in the lightness-chroma
// plane has the corners black (0, 0), the cusp (cusp lightness, cusp chroma)
// and white (1, 0). A colour whose chroma exceeds the triangle's edge at its
// lightness moves onto the edge of a slightly widened triangle, its
// lightness moving part of the way towards the point where the line from
// the far end of the lightness axis (black for colours at or above the cusp
// lightness, white below it) through the colour meets that edge. Colours
// inside the triangle keep their values, and no colour changes its hue.
//
// Two variants exist, differing only in the cusp chroma of the hues from 30
// to 325 degrees. The colour 3D-LUT set uses variant 1 for camera records
// whose colour-mode parameter is neither 0 nor -1 and variant 0 otherwise,
// passing every node of its main table through it when compensation is on.
//
// The two tables are built once per process, the first time
// ycCompInstance or initYcCompInstances is called (the programs do it at
// start-up), with rounding to nearest whatever thread asks first. They
// never change afterwards and any thread reads them without a lock.

#include <cstdint>

#include "engine/tables/Lut3D.h"

namespace vize_moriva {

// A colour in JPEG YCbCr as doubles: y 0..1, cb and cr about -0.5..0.5 for
// colours inside the RGB cube.
struct YcbcrColor {
    double y = 0;
    double cb = 0;
    double cr = 0;
};

class YcComp3DLut : public Lut3D {
public:
    static constexpr int32_t kCurveSize = 256;

    // Builds the table of the variant (0 or 1; any other value counts as 1)
    // on a 33 x 33 x 33 grid. Raises error 3 when the grid cannot be
    // allocated.
    explicit YcComp3DLut(int32_t variant);

    // Allocates the grid, builds the axis tables (exponent 1.5), sets every
    // node and runs both finishing operations. Computed with rounding to
    // nearest. 0, or the code of allocate (3, or 4 for a size other than
    // 33).
    int build(int32_t nY, int32_t nU, int32_t nV, int32_t variant);
    int32_t variant() const { return m_variant; }

    // The input colour of node (yi, ui, vi) in JPEG YCbCr: Y = 512 yi (16383
    // for the last index), and R - Y, B - Y the axis values at positions
    // 2048 (i - 16) (32767 for the last index).
    YcbcrColor nodeColor(int32_t yi, int32_t ui, int32_t vi) const;

    // Compensates one colour, with rounding to nearest as the table's nodes.
    // A colour with chroma at a lightness whose edge chroma is 0 (black, or
    // white) becomes neutral at its lightness.
    YcbcrColor ycCompColor(double y, double cb, double cr) const;

    // The two steps of the compensation that the curves drive, exposed for
    // the colour builders' checks:
    // the widening k of the cusp chroma for a colour whose chroma is a times
    // the edge chroma, b being the widened edge's chroma over the edge
    // chroma; k runs from 1 to 1 + 0.325 (b - 1) as a grows to b;
    static double chromaExpansion(double a, double b);
    // the weight f (0..0.65) of the anchor in the new lightness, for s the
    // colour's distance from the far end of the lightness axis over the
    // cusp's.
    static double lightnessShift(double s);
    // The chroma-excess curve E and the lightness-shift curve F, 256 entries
    // each, rounded to six decimals.
    static double excessCurve(int32_t i);
    static double shiftCurve(int32_t i);

private:
    struct CuspRow {
        double hue;
        double lightness;
        double chroma; // the working cusp chroma: table chroma x 1.2 x 0.75
    };
    static constexpr int32_t kCuspRows = 81; // -20 .. 380 degrees

    // False when the colour has chroma but its edge chroma is 0.
    bool compensate(double y, double cb, double cr, YcbcrColor& out) const;

    CuspRow m_cusps[kCuspRows] = {};
    int32_t m_variant = 0;
};

// The table of a variant (0 or 1; any other value gives 1), built on the
// first call. Raises error 3 when it cannot be built; a later call tries
// again.
const YcComp3DLut& ycCompInstance(int32_t variant);

// Builds both tables (variant 0 first) unless they exist: 0, or 3 when
// memory runs out, in which case the program should not start.
int initYcCompInstances();

} // namespace vize_moriva
