#pragma once
// Tone tables and camera settings under which the old path's blocks pass
// their inputs through, for the tests of the blocks, the chains and the
// stage.

#include <cstdint>

#include "engine/core/CameraParameterSet.h"

namespace vize_moriva::test {

// A gamma table whose curves at 128, 384 and 640 are the identity (the 97
// segment starts of each curve hold their own magnitude) and whose luma
// curve at 767 .. 847 is the identity too (16 k at 767 + k).
inline AsicGam identityTable()
{
    AsicGam table{};
    int32_t start = 0;
    for (int32_t j = 0; j <= 96; ++j) {
        for (int32_t base : {128, 384, 640})
            table.values[base + j] = static_cast<uint16_t>(start);
        start += j < 32 ? 8 : j < 48 ? 16 : j < 64 ? 32 : j < 80 ? 64 : 128;
    }
    for (int32_t k = 0; k <= 80; ++k)
        table.values[767 + k] = static_cast<uint16_t>(16 * k);
    return table;
}

// Settings under which the colour matrix, gains, gamma and knees pass the
// inputs of block A unchanged and the luma curve is the identity.
inline CameraParameterBlock plainOutput()
{
    CameraParameterBlock p;
    p.P[216] = p.P[226] = p.P[236] = 1024;   // identity matrix
    p.P[56] = p.P[58] = p.P[60] = 256;       // unit channel gains
    p.P[80] = 63;
    p.P[168] = p.P[170] = p.P[172] = 8;      // luma: the sum of the three, halved twice
    p.P[174] = 1;                            // no detail
    p.P[192] = 128;                          // contrast 1
    p.P[186] = 300;                          // no highlight knee
    p.P[180] = 15;                           // upper limit 1023
    p.P[242] = 255;                          // chroma knees open
    return p;
}

} // namespace vize_moriva::test
