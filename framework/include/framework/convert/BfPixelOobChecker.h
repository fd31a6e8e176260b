#pragma once
// The out-of-gamut policies of the output converters: marks painted over
// display pixels at the edge of the working space.
//
// BfPixelOobCheckerNoCheck<Pixel> marks nothing.

#include <cstdint>

template <class Pixel>
class BfPixelOobCheckerNoCheck {
public:
    static constexpr bool kMarks = false;

    void setFlags(int32_t) {}
    void mark(int32_t, int32_t, int32_t, Pixel&) const {}
};
