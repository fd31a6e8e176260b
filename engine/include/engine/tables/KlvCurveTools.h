#pragma once
// The logarithmic code domain of the dynamic-range adjustment (KLV), and
// the tool that turns its ten control points into a tone curve.
//
// A code c stands for the linear value 2^(c / 4096): 4096 codes per
// doubling, code 0 = 1 and code 57344 = 16384 (1.0 in Q14). Two tables
// convert between the domains:
//   encode(v) = 0 for v <= 0, else trunc(4096 log2(min(v, 16383)));
//   decode(c) = trunc(2^(c / 4096)) for c limited to 0..65535.
// So encode(2) = 4096, encode(2949) = 47210 (18 % grey), encode(16384) =
// encode(16383) = 57343, and decode(0) = 1, decode(57343) = 16381,
// decode(0xEFFF) = 32762. Codes of colour values are stored limited to
// 0..kKlvMaxCode.
//
// The tables are built once per process, on first use or by
// initKlvCodeTables at start-up, with rounding to nearest whatever thread
// builds them; afterwards any thread reads them without a lock. Code that
// encodes per pixel takes klvCodeTables() once and calls its inline
// members.

#include <cstdint>

namespace vize_moriva {

inline constexpr int32_t kKlvLogTableSize = 16384;
inline constexpr int32_t kKlvExpTableSize = 65536;
inline constexpr int32_t kKlvMaxCode = 0xEFFF;

struct KlvCodeTables {
    const int32_t* log;  // kKlvLogTableSize entries: 0, then trunc(4096 log2(i))
    const uint16_t* exp; // kKlvExpTableSize entries: trunc(2^(i / 4096))

    int32_t encode(int32_t v) const { return v <= 0 ? 0 : log[v < kKlvLogTableSize ? v : kKlvLogTableSize - 1]; }
    int32_t decode(int32_t c) const { return exp[c < 0 ? 0 : (c < kKlvExpTableSize ? c : kKlvExpTableSize - 1)]; }
};

const KlvCodeTables& klvCodeTables();
void initKlvCodeTables();

inline int32_t klvEncode(int32_t v)
{
    return klvCodeTables().encode(v);
}
inline int32_t klvDecode(int32_t c)
{
    return klvCodeTables().decode(c);
}

// The curve tool of the KLV settings: made on the stack for one call.
class KlvCurveTools {
public:
    KlvCurveTools() = default;
    virtual ~KlvCurveTools();

    // Builds the n-entry tone curve of count control points (x[i], y[i]),
    // codes with x ascending; the KLV settings call it with count 10, n 256,
    // shift 0 and slopeDivisor 128. Points 3, 4 and 5 are first moved (and
    // written back) so that the rise from point 1 to points 3, 4 and 5 and
    // from point 5 to point 8 stays within 256 / slopeDivisor of the run,
    // point 5 having been moved shift codes left. Then curve0[i] =
    // trunc(i / (n - 1) x[count - 1]) and curve1[i] = the spline through
    // the points at curve0[i], limited to 0..65535.
    // Nothing is written when count is below 9, n below 2 or memory runs
    // out.
    void buildCurve(uint16_t* x, uint16_t* y, uint16_t* curve0, uint16_t* curve1, int32_t count, int32_t n,
                    int32_t shift, int32_t slopeDivisor);

    // The spline through count points (count >= 2) at position at: 0 outside
    // x[0]..x[count - 1]; otherwise a cubic Bezier over the segment that
    // holds at, whose inner control points lie a third of the way along
    // the segment and whose end points are pulled towards the neighbouring
    // segments, evaluated in 1/4096 steps of the segment. It passes through
    // the first and the last point but not necessarily the inner ones. A
    // segment of zero width takes its start.
    static int32_t splineAt(const int32_t* x, const int32_t* y, int32_t count, int32_t at);
};

} // namespace vize_moriva
